// Content layers: the graphics models a frame shows, in ten layers that are
// built once and kept until something invalidates them; the frame's opacity
// with its timed fades; the blinking caret layer of the keyboard focus; and the
// dark backdrop that fades in behind modal frames.
#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

namespace {

// The default colour of each layer, drawn when a draw request reaches
// FrameDefProc unhandled. The background request that a rebuild makes for
// layer 0 is the exception: a frame whose classes draw no background shows
// what lies behind it.
const uint32_t s_layerColor[FRAME_CONTENT_LAYERS] = {
    0xff000000, 0xff202020, 0xff808080, 0xffffffff, 0xff808080,
    0xff808080, 0xffffffff, 0xffffffff, 0x20000000, 0x20000000,
};

const unsigned CARET_LAYER = 7;
const float CARET_BLINK_SECONDS = 0.5f;
const float BACKDROP_FADE_SECONDS = 0.25f;
// The backdrop's colour carries its dimming (20 % black): a colour material
// of an opaque colour draws opaque whatever the model's alpha, and would hide
// everything behind the modal frame.
const uint32_t BACKDROP_COLOR = 0x33000000;
const uint32_t ALL_LAYERS = 0xFFFFFFFF;
// Layers placed in the frame rectangle; the others in the client rectangle.
const uint32_t FRAME_RECT_LAYERS = 0x20F;
// Bits 4 to 8, while 0x20F holds bits 0 to 3 and 9. The two masks share no bit and together make
// 0x3FF, so CapturePlacement places each of the ten layers exactly once.
const uint32_t CLIENT_RECT_LAYERS = 0x1F0;

} // namespace

// The dimming quad behind one modal frame. The frame's content part owns it, from
// FrContentClassChainBuilt until FrContentDestroy.
class CFrBackdrop {
public:
    // Kept apart from the model's alpha, so that a quad rebuilt halfway through the fade starts at
    // the right dimming.
    float m_elapsed = 0;
    // Null until the first rebuild of layer 0 while the frame is visible. It is not in m_layers,
    // so ReleaseLayers and CapturePlacement do not reach it.
    HGrModel m_model = nullptr;
    // Linked only while the fade runs; the backdrop itself outlives its place in the list.
    TLink<CFrBackdrop> m_link;
};

namespace {

// Parts waiting for the next FrContentUpdate. A hidden part leaves the list with its invalid mask
// still set, and a later Invalidate has to link it again.
TList<CFrContent> s_rebuildList(LINK_OFFSET(CFrContent, m_rebuildLink));
TList<CFrContent> s_fadeList(LINK_OFFSET(CFrContent, m_fadeLink));
// Shares m_fadeLink with s_fadeList, so a part is in one of the two at most: linking it here ends
// its fade, and starting a new fade takes it off this list.
TList<CFrContent> s_destroyList(LINK_OFFSET(CFrContent, m_fadeLink));
TList<CFrBackdrop> s_backdropList(LINK_OFFSET(CFrBackdrop, m_link));
// The layers the running RebuildPart has emptied and wants filled; zero again once it ends.
// AddModels asserts against it.
uint32_t s_layerInvalid;

// One colour material shared by all backdrops, made with the first and closed with the last, as
// counted by s_backdropCount.
HGrMaterial s_material;
unsigned s_backdropCount;

Frame* s_caretFrame;
// The current blink phase. AddModels reads it too, so that a caret layer rebuilt during the dark
// phase stays dark.
bool s_caretShown;
float s_caretTime;

// Clamps before scaling, so the result stays within 0 to 255: 0.2 gives 51, and 1.5 gives 255.
unsigned AlphaOf(float opacity)
{
    return unsigned(MathRoundToUnsigned(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

// Eases out from 0 to 0.2: at 0 s t is 1 and the result 0, at 0.125 s t is 0.5 and the result
// 0.15, from 0.25 s on it is 0.2. The factor 4 is 1 / BACKDROP_FADE_SECONDS and has to change with
// it.
float BackdropOpacity(float elapsed)
{
    const float t = std::max(0.0f, (BACKDROP_FADE_SECONDS - elapsed) * 4);
    return 0.2f - 0.2f * t * t;
}

// The flag sits on the models, not on the layer. A layer without models remembers nothing, which
// is why AddModels hides new caret models again.
void SetLayerShown(Frame* frame, unsigned layer, bool shown)
{
    unsigned count = 0;
    const HGrModel* models = FrContentGetLayer(frame, layer, &count);
    for (unsigned i = 0; i < count; ++i)
        GrModelSetSubmodelFlag(models[i], shown ? 1 : 0);
}

// Only collects bits and queues the part; models stay as they are until FrContentUpdate. Repeated
// calls before that add up to a single rebuild.
void Invalidate(Frame* frame, uint32_t mask)
{
    frame->content.m_invalidLayers |= mask;
    s_rebuildList.LinkTail(&frame->content);
}

// The whole subtree is marked because showing or hiding a frame changes what its descendants show,
// although their own state bits stay the same.
void InvalidateTree(Frame* frame)
{
    Invalidate(frame, ALL_LAYERS);
    for (Frame* child = FrRelationGetRelative(frame, FRAME_REL_FIRST_CHILD, nullptr); child;
         child = FrRelationGetRelative(frame, FRAME_REL_NEXT_SIBLING, child))
        InvalidateTree(child);
}

// Closes the models of the layers in `mask`. The cache lets go of the models
// first: a model may not be closed while a draw cache holds it.
void ReleaseLayers(Frame* frame, uint32_t mask)
{
    TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
    bool any = false;
    // Looks for a model first, so that the draw cache is not disturbed when there is nothing to
    // close. Mask bits beyond the layer array are ignored, which lets ALL_LAYERS be passed for a
    // frame with few layers.
    for (unsigned layer = 0; layer < layers.Count(); ++layer)
        any = any || ((mask >> layer & 1) && layers[layer].Count());
    if (!any)
        return;
    FrCacheContentChanged();
    for (unsigned layer = 0; layer < layers.Count(); ++layer) {
        if (!(mask >> layer & 1))
            continue;
        TArray<HGrModel>& models = layers[layer];
        // Empties the list but keeps its slot, so the layer count does not shrink here.
        while (models.Count())
            HandleClose(models.Pop());
    }
}

// Works in two passes, one per rectangle, because the models capture whatever transforms are set
// at that moment: first those of the frame rectangle, then those of the client rectangle.
void CapturePlacement(Frame* frame, uint32_t mask)
{
    for (int pass = 0; pass < 2; ++pass) {
        const bool client = pass == 1;
        const uint32_t layersOfPass = mask & (client ? CLIENT_RECT_LAYERS : FRAME_RECT_LAYERS);
        if (!layersOfPass)
            continue;
        bool transformsSet = false;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            if (!(layersOfPass >> layer & 1))
                continue;
            unsigned count = 0;
            const HGrModel* models = FrContentGetLayer(frame, layer, &count);
            if (!count)
                continue;
            // Set at the first layer that has models, then shared by the rest of the pass; a pass
            // over empty layers sets nothing.
            if (!transformsSet) {
                FrRectSetContentTransforms(frame, client);
                transformsSet = true;
            }
            GrModelsCaptureTransforms(count, models);
        }
    }
}

// Applies the effective opacity `o` to a frame and its subtree; false when a
// frame destroyed itself meanwhile.
void ApplyOpacity(Frame* frame, float o)
{
    // Handlers run below may free the frame, so its life is tested through the id and not through
    // the pointer.
    const uint32_t frameId = frame->msg.m_frameId;
    const unsigned alpha = AlphaOf(o);
    const bool transparent = alpha == 0;
    // The negations turn both sides into plain booleans, so a state change goes out only when the
    // frame crosses alpha 0. The rounded alpha decides: an opacity of 0.001 already counts as
    // transparent.
    if (!frame->state.Test(FRAME_STATE_TRANSPARENT) != !transparent) {
        if (transparent)
            FrameStateChange(frame, FRAME_STATE_TRANSPARENT, 0, 0);
        else
            FrameStateChange(frame, 0, FRAME_STATE_TRANSPARENT, 0);
    }
    // Such a frame is told its effective opacity and applies it itself; its models keep their
    // alpha, and AddModels leaves them alone by the same test.
    if (frame->state.Test(FRAME_STATE_DRAWS_OPACITY)) {
        frame->msg.Send(FRAME_MSG_OPACITY, &o, nullptr);
        if (!FrameIsValid(frameId))
            return;
    } else {
        TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
        for (unsigned layer = 0; layer < layers.Count(); ++layer) {
            for (unsigned i = 0; i < layers[layer].Count(); ++i)
                GrModelSetAlpha(layers[layer][i], alpha);
        }
    }
    // Children may come and go while the walk sends messages; a marker keeps
    // the place in the sibling order.
    CFrRelation marker;
    for (Frame* child = FrRelationStepMarker(frame, FRAME_REL_FIRST_CHILD, &marker); child;
         child = FrRelationStepMarker(frame, FRAME_REL_NEXT_SIBLING, &marker)) {
        // A top-level frame starts an opacity chain of its own, matching where
        // FrContentGetEffectiveOpacity stops climbing.
        if (child->styles & FRAME_STYLE_TOP_LEVEL)
            continue;
        // Opacities multiply down the tree: a child at 0.5 under an effective 0.5 is drawn at
        // 0.25.
        ApplyOpacity(child, child->content.m_opacity * o);
        if (!FrameIsValid(frameId))
            return;
    }
    marker.m_childLink.Unlink();
}

void ApplyEffectiveOpacity(Frame* frame)
{
    ApplyOpacity(frame, FrContentGetEffectiveOpacity(frame));
}

// Sends messages through ApplyOpacity, so the frame may be gone on return; callers that go on
// using it must check its id first.
void SetOpacity(Frame* frame, float opacity)
{
    frame->content.m_opacity = opacity;
    ApplyEffectiveOpacity(frame);
}

// Adds models to a layer that is being rebuilt. With `duplicate` the caller
// keeps its own references; otherwise the layer takes them over.
void AddModels(Frame* frame, unsigned layer, unsigned count, const HGrModel* models,
               bool duplicate)
{
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERT_MSG(count, "modelCount");
    ASSERT_MSG(models, "models");
    // Models are accepted only while their layer is being rebuilt. The list is appended to, so at
    // any other time they would pile up on those already there.
    ASSERT_MSG(s_layerInvalid & 1 << layer, "s_layerInvalid & 1 << layer");
    TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
    // Creates the lists below the wanted layer as well: a first model in layer 5 makes lists 0 to
    // 5, five of them empty.
    while (layers.Count() <= layer)
        new (layers.New()) TArray<HGrModel>(64);
    TArray<HGrModel>& list = layers[layer];
    // Marks where the new models begin, since several calls may fill one layer during a rebuild
    // and the earlier models already have their alpha.
    const unsigned first = list.Count();
    for (unsigned i = 0; i < count; ++i)
        list.Push(duplicate ? HandleDuplicate(models[i]) : models[i]);

    if (!frame->state.Test(FRAME_STATE_DRAWS_OPACITY)) {
        const unsigned alpha = AlphaOf(FrContentGetEffectiveOpacity(frame));
        if (alpha != 255) {
            for (unsigned i = first; i < list.Count(); ++i)
                GrModelSetAlpha(list[i], alpha);
        }
    }
    FrCacheContentChanged();
    // New caret models must not light up in a frame without the focus or in the dark half of a
    // blink.
    if (layer == CARET_LAYER && !(frame == s_caretFrame && s_caretShown))
        SetLayerShown(frame, CARET_LAYER, false);
}

// Adds one model made by the caller: with an out pointer the caller gets it
// and the layer keeps a reference of its own, otherwise the layer takes it.
void AddModel(Frame* frame, unsigned layer, HGrModel model, HGrModel* modelOut)
{
    AddModels(frame, layer, 1, &model, modelOut != nullptr);
    if (modelOut)
        *modelOut = model;
}

// Snaps each edge by itself rather than a corner and a size, so rectangles sharing an edge still
// share it afterwards. A thin rectangle may become empty.
FrameRect SnapRect(const FrameRect& r)
{
    return FrameRect{FrRectSnapToPixel(r.left), FrRectSnapToPixel(r.bottom),
                     FrRectSnapToPixel(r.right), FrRectSnapToPixel(r.top)};
}

// Id 0 is the root frame, which the layer operations do not accept.
Frame* LookupLayerFrame(uint32_t frameId, unsigned layer)
{
    ASSERT(frameId);
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    return FrameLookup(frameId);
}

// Art must have power-of-two sides and be at least as wide as high: 256 x 128 passes, 128 x 256
// does not.
void CheckArt(const char16_t* artFilename, GrDims artDims)
{
    ASSERT_MSG(MathIsPow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERT_MSG(MathIsPow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERT_MSG(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    ASSERT_MSG(artFilename, "artFilename");
}

// Empties the invalid layers, lets the frame's message handlers fill them again through AddModels,
// then places the new models. Any hook or message on the way may destroy the frame, hence the
// repeated id checks.
void RebuildPart(CFrContent* part)
{
    Frame* frame = part->m_owner;
    const uint32_t frameId = frame->msg.m_frameId;
    const FrPartHooks* hooks = FrGetPartHooks();
    // Runs before the rectangles are copied below, so the rebuild works with any change the hook
    // makes to them.
    if (hooks->nonClientLayout)
        hooks->nonClientLayout(frame);
    if (!FrameIsValid(frameId))
        return;
    const FrameRect r = frame->rect.m_frame;
    const FrameRect c = frame->rect.m_client;
    // A frame that shows nothing holds no models. The part is already off the rebuild list;
    // InvalidateTree or a resize brings it back.
    if (!FrIsVisible(frame) || FrRectIsEmpty(r)) {
        ReleaseLayers(frame, ALL_LAYERS);
        return; // the invalid mask stays for when it shows again
    }
    const uint32_t mask = part->m_invalidLayers;
    ReleaseLayers(frame, mask);
    // Opens exactly these layers for AddModels. The part's own mask is cleared before any handler
    // runs, so bits found in it afterwards come from invalidations during this rebuild.
    s_layerInvalid = mask;
    part->m_invalidLayers = 0;

    const float cw = c.right - c.left;
    const float ch = c.top - c.bottom;
    // The frame rectangle measured from the client's lower left corner: with the frame's left edge
    // at 10 and the client's at 14, left becomes -4.
    const FrameRect frameInClient{r.left - c.left, r.bottom - c.bottom, r.right - c.left,
                                  r.top - c.bottom};
    if (mask & 1) {
        if (CFrBackdrop* backdrop = part->m_backdrop) {
            if (backdrop->m_model) {
                FrCacheContentChanged();
                HandleClose(backdrop->m_model);
                backdrop->m_model = nullptr;
            }
            // The quad spans the root's frame rectangle, not the modal frame's, so everything
            // behind the modal frame is dimmed.
            Frame* root = FrGetRoot();
            const FrameRect& rr = root->rect.m_frame;
            const FrameRect& rc = root->rect.m_client;
            backdrop->m_model = FrModelQuad(
                FrameRect{rr.left - rc.left, rr.bottom - rc.bottom, rr.right - rc.left,
                          rr.top - rc.bottom},
                FramePoint{0, 0}, FramePoint{1, 1}, s_material);
            GrModelSetAlpha(backdrop->m_model, AlphaOf(BackdropOpacity(backdrop->m_elapsed)));
            // The quad is given in the root's client coordinates, so it captures the root's
            // transforms and not those of the modal frame.
            FrRectSetContentTransforms(root, true);
            GrModelCaptureTransforms(backdrop->m_model);
            FrCacheContentChanged();
        }
        // Only the background is requested by a draw message of its own, as element 0 in layer 0;
        // the message below reports the whole mask for the other layers.
        FrameDrawRec draw{0, 0, frameInClient, 0, nullptr};
        frame->msg.Send(FRAME_MSG_DRAW, &draw, nullptr);
    }
    if (FrameIsValid(frameId)) {
        FrameContentBuiltRec built{mask, cw, ch, FrameRect{0, 0, cw, ch}, frameInClient};
        frame->msg.Send(FRAME_MSG_CONTENT_BUILT, &built, nullptr);
    }
    if (FrameIsValid(frameId)) {
        // Comes last because the models to be placed exist only after the handlers have run.
        CapturePlacement(frame, mask);
        // A handler invalidated layers of the frame it was just filling. Invalidate has queued the
        // part again, so the same would happen at every update.
        if (part->m_invalidLayers) {
            // Once in ten seconds at most: a cycle repeats every frame.
            LOG_AT(1, "Frame: Cyclical model invalidation detected (layers:%u)",
                   part->m_invalidLayers);
        }
    }
    // Reset even when the frame is gone: the mask is shared by all frames, not part of this one.
    s_layerInvalid = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The content part

CFrContent::CFrContent(Frame* frame) : m_owner(frame)
{
    // A new part queues itself, so the next update takes it up without a call to Invalidate.
    s_rebuildList.LinkTail(this);
}

CFrContent::~CFrContent() = default;

void FrContentClassChainBuilt(Frame* frame)
{
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    auto* backdrop = MEM_NEW(CFrBackdrop);
    frame->content.m_backdrop = backdrop;
    s_backdropList.LinkTail(backdrop);
    // The count is tested before it grows, so only the first modal frame makes the shared
    // material.
    if (!s_backdropCount++)
        s_material = GrBuildColorMaterialEx(BACKDROP_COLOR, 0, 0);
}

// Closes everything the part owns and takes it out of the update lists, which would otherwise
// point into a freed record. The part lives inside the frame and must still be whole here.
void FrContentDestroy(Frame* frame)
{
    CFrContent& part = frame->content;
    ReleaseLayers(frame, ALL_LAYERS);
    if (CFrBackdrop* backdrop = part.m_backdrop) {
        if (backdrop->m_model) {
            FrCacheContentChanged();
            HandleClose(backdrop->m_model);
        }
        MEM_DELETE(backdrop);
        part.m_backdrop = nullptr;
        ASSERT_MSG(s_material, "s_material");
        if (!--s_backdropCount) {
            HandleClose(s_material);
            s_material = nullptr;
        }
    }
    part.m_fadeLink.Unlink();
    part.m_rebuildLink.Unlink();
    for (unsigned layer = 0; layer < part.m_layers.Count(); ++layer)
        part.m_layers[layer].Clear();
    part.m_layers.Clear();
    // The blink in FrContentUpdate uses this pointer without a validity check, so it must not
    // outlive the frame.
    if (s_caretFrame == frame)
        s_caretFrame = nullptr;
}

// The result points into the layer's own array and holds only until models are added or released.
// A layer beyond the array gives null and a count of 0.
const HGrModel* FrContentGetLayer(const Frame* frame, unsigned layer, unsigned* count)
{
    const TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
    if (layer >= layers.Count()) {
        *count = 0;
        return nullptr;
    }
    *count = layers[layer].Count();
    return layers[layer].Ptr();
}

void FrContentPrefetchLayerArray(const Frame* frame)
{
    // Merely a hint to the processor, which does not fault on a bad address, so an empty array
    // needs no check.
    __builtin_prefetch(frame->content.m_layers.Ptr());
}

void FrContentPrefetchLayers(const Frame* frame)
{
    const TArray<TArray<HGrModel>>& layers = frame->content.m_layers;
    // Unlike the prefetch itself, finding its address really reads the first list, so there must
    // be one.
    if (!layers.Count())
        return;
    __builtin_prefetch(layers.Ptr()[0].Ptr());
}

// One more than the highest layer ever filled, including empty lists below it; not the number of
// layers with models.
unsigned FrContentGetLayerCount(const Frame* frame)
{
    return frame->content.m_layers.Count();
}

HGrModel FrContentGetBackdropModel(const Frame* frame)
{
    return frame->content.m_backdrop ? frame->content.m_backdrop->m_model : nullptr;
}

float FrContentGetEffectiveOpacity(const Frame* frame)
{
    float o = 1;
    // Multiplies in the top-level frame's own opacity before stopping at it, so a frame at 0.5 in
    // a window at 0.5 yields 0.25 whatever lies above the window.
    for (Frame* f = const_cast<Frame*>(frame); f; f = FrGetParent(f)) {
        o *= f->content.m_opacity;
        if (f->styles & FRAME_STYLE_TOP_LEVEL)
            break;
    }
    return std::clamp(o, 0.0f, 1.0f);
}

void FrContentStateChanged(Frame* frame, uint32_t newState, uint32_t changed)
{
    if (FrStateVisibilityChanged(newState, changed))
        InvalidateTree(frame);
    if (changed & FRAME_STATE_FOCUS) {
        if (newState & FRAME_STATE_FOCUS) {
            s_caretFrame = frame;
            // The caret lights up at once and gets a full half second before its first blink.
            s_caretShown = true;
            s_caretTime = 0;
            SetLayerShown(frame, CARET_LAYER, true);
        } else {
            SetLayerShown(frame, CARET_LAYER, false);
            // Another frame may have taken the focus before this one hears of losing it; its claim
            // must stand.
            if (s_caretFrame == frame)
                s_caretFrame = nullptr;
        }
    }
}

// A resize needs new geometry and so a rebuild of all layers. A move keeps the models and only
// captures fresh transforms for the layers placed in the rectangle that moved.
void FrContentRectChanged(Frame* frame, unsigned kind, uint32_t layerMask)
{
    switch (kind) {
    case FR_CONTENT_FRAME_RESIZED:
    case FR_CONTENT_CLIENT_RESIZED:
        Invalidate(frame, ALL_LAYERS);
        break;
    case FR_CONTENT_FRAME_MOVED:
        CapturePlacement(frame, FRAME_RECT_LAYERS);
        break;
    case FR_CONTENT_CLIENT_MOVED:
        CapturePlacement(frame, CLIENT_RECT_LAYERS);
        break;
    case FR_CONTENT_LAYERS:
        Invalidate(frame, layerMask);
        break;
        DEFAULT_FATAL(element);
    }
}

// Runs in a fixed order: rebuilds, destructions left by finished fades, caret blink, fades,
// backdrops. A frame whose fade ends here with FRAME_FADE_DESTROY therefore lives until the next
// update.
void FrContentUpdate(float elapsed)
{
    // Rebuilds: parts invalidated meanwhile wait for the next update.
    TList<CFrContent> rebuild(LINK_OFFSET(CFrContent, m_rebuildLink));
    ListSplice<CFrContent>(&rebuild, &s_rebuildList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (CFrContent* part = rebuild.Head()) {
        // Unlinked before the rebuild, so that an Invalidate from a handler puts the part in
        // s_rebuildList and not back into this loop.
        part->m_rebuildLink.Unlink();
        RebuildPart(part);
    }

    while (CFrContent* part = s_destroyList.Head()) {
        // FrameFree may return without freeing the frame; still linked, the part would stay at the
        // head and the loop would not end.
        part->m_fadeLink.Unlink();
        FrameFree(part->m_owner);
    }

    if (s_caretFrame) {
        s_caretTime += elapsed;
        if (s_caretTime > CARET_BLINK_SECONDS) {
            SetLayerShown(s_caretFrame, CARET_LAYER, !s_caretShown);
            s_caretShown = !s_caretShown;
            // Starts again from zero instead of carrying the rest over, so a very long update
            // causes one flip, not several.
            s_caretTime = 0;
        }
    }

    TList<CFrContent> fading(LINK_OFFSET(CFrContent, m_fadeLink));
    ListSplice<CFrContent>(&fading, &s_fadeList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (CFrContent* part = fading.Head()) {
        // Moved back before its step, so each part is stepped once per update and a running fade
        // is already in place for the next. Fades that handlers start meanwhile wait there too.
        s_fadeList.LinkTail(part);
        Frame* frame = part->m_owner;
        const uint32_t frameId = frame->msg.m_frameId;
        part->m_fadeElapsed += elapsed;
        // A duration of 0 goes straight to the target instead of dividing by it. Otherwise 0.5 s
        // into a 2 s fade gives t = 0.25.
        const float t = part->m_fadeDuration > 0
                            ? std::min(part->m_fadeElapsed / part->m_fadeDuration, 1.0f)
                            : 1.0f;
        SetOpacity(frame, part->m_fadeSource + (part->m_fadeTarget - part->m_fadeSource) * t);
        // The id comes first: the part lies inside the frame and may not be read once the frame is
        // gone.
        if (!FrameIsValid(frameId) || part->m_fadeElapsed < part->m_fadeDuration)
            continue;
        if ((part->m_fadeFlags & FRAME_FADE_FOCUS) && FrGetPartHooks()->setFocus) {
            FrGetPartHooks()->setFocus(frame);
            if (!FrameIsValid(frameId))
                continue;
        }
        if (part->m_fadeFlags & FRAME_FADE_DESTROY)
            s_destroyList.LinkTail(part);
        else
            part->m_fadeLink.Unlink();
    }

    CFrBackdrop* backdrop = s_backdropList.Head();
    while (backdrop) {
        // Fetched before the step, since a finished backdrop leaves the list below.
        CFrBackdrop* next = s_backdropList.Next(backdrop);
        backdrop->m_elapsed += elapsed;
        if (backdrop->m_model)
            GrModelSetAlpha(backdrop->m_model, AlphaOf(BackdropOpacity(backdrop->m_elapsed)));
        if (backdrop->m_elapsed >= BACKDROP_FADE_SECONDS)
            backdrop->m_link.Unlink();
        backdrop = next;
    }
}

// ---------------------------------------------------------------------------
// Public operations

void FrameSetLayerModels(uint32_t frameId, unsigned count, const HGrModel* models, unsigned layer)
{
    Frame* frame = LookupLayerFrame(frameId, layer);
    // Zero models is allowed and does nothing. Otherwise the layer takes duplicates, and the
    // caller still has to close its own handles.
    ASSERT_MSG(!count || models, "!modelCount || models");
    if (count)
        AddModels(frame, layer, count, models, true);
}

void FrameSetLayerMaterial(uint32_t frameId, const FrameRect& rect, HGrMaterial material,
                           FramePoint texExtent, FramePoint texOrigin, unsigned layer,
                           HGrModel* modelOut)
{
    Frame* frame = LookupLayerFrame(frameId, layer);
    // texExtent is a size, turned here into the far corner: origin 0.25 with extent 0.5 ends at
    // 0.75.
    HGrModel model = FrModelQuad(SnapRect(rect), texOrigin,
                                 FramePoint{texOrigin.x + texExtent.x, texOrigin.y + texExtent.y},
                                 material);
    AddModel(frame, layer, model, modelOut);
}

void FrameSetLayerImage(uint32_t frameId, const FrameRect& rect, HFrameImageList imageList,
                        unsigned index, unsigned layer, HGrModel* modelOut)
{
    Frame* frame = LookupLayerFrame(frameId, layer);
    FramePoint texDims, texPos;
    HGrMaterial material = FrameImageListGetImage(imageList, index, &texDims, &texPos);
    ASSERT(material);
    HGrModel model = FrModelQuad(SnapRect(rect), texPos,
                                 FramePoint{texPos.x + texDims.x, texPos.y + texDims.y}, material);
    // The image list handed out a reference, returned once the quad is built.
    // FrameSetLayerMaterial leaves its material open, as that one belongs to the caller.
    HandleClose(material);
    AddModel(frame, layer, model, modelOut);
}

namespace {

// The checks and the empty-rectangle rule of the art operations; the model
// comes from `make` with the snapped rectangle.
template <class Make>
void AddArtModel(uint32_t frameId, const FrameRect& rect, const char16_t* artFilename,
                 GrDims artDims, unsigned layer, HGrModel* modelOut, Make make)
{
    Frame* frame = LookupLayerFrame(frameId, layer);
    CheckArt(artFilename, artDims);
    const FrameRect snapped = SnapRect(rect);
    // Tested after snapping, which can itself collapse a thin rectangle. Nothing is added then,
    // and a caller asking for the model must be ready for null.
    if (FrRectIsEmpty(snapped)) {
        if (modelOut)
            *modelOut = nullptr;
        return;
    }
    AddModel(frame, layer, make(snapped), modelOut);
}

} // namespace

void FrameSetLayerArt(uint32_t frameId, const FrameRect& rect, const char16_t* artFilename,
                      GrDims artDims, GrPos sourcePos, GrDims sourceSize, unsigned texOp,
                      uint32_t materialFlags, unsigned layer, HGrModel* modelOut)
{
    AddArtModel(frameId, rect, artFilename, artDims, layer, modelOut, [&](const FrameRect& r) {
        return FrModelArt(r, artFilename, artDims, sourcePos, sourceSize, texOp, materialFlags);
    });
}

void FrameContentAddArt(uint32_t frameId, const FrameRect& rect, const FrameRect& borders,
                        const char16_t* artFilename, GrDims artDims, unsigned texOp,
                        uint32_t materialFlags, unsigned layer, HGrModel* modelOut)
{
    AddArtModel(frameId, rect, artFilename, artDims, layer, modelOut, [&](const FrameRect& r) {
        return FrModelBorder(r, borders, artFilename, artDims, texOp, materialFlags);
    });
}

void FrameSetLayerBorderArt(uint32_t frameId, const FrameRect& rect, const char16_t* artFilename,
                            GrDims artDims, unsigned texOp, uint32_t materialFlags,
                            unsigned layer, HGrModel* modelOut)
{
    // Each border is a third of the art with the fraction kept: 64 x 32 gives borders of 21.33 and
    // 10.67.
    const float w = float(artDims.x) / 3, h = float(artDims.y) / 3;
    FrameContentAddArt(frameId, rect, FrameRect{w, h, w, h}, artFilename, artDims, texOp,
                       materialFlags, layer, modelOut);
}

int32_t FrameSendDraw(uint32_t frameId, uint32_t element, uint32_t value, const FrameRect& rect,
                      unsigned layer, HGrModel* modelOut)
{
    ASSERT(frameId);
    // The handler returns its model through modelOut in this record. If no class handles the
    // request, FrameDefProc draws a plain quad, which still requires the layer to be under
    // rebuild.
    FrameDrawRec draw{element, value, rect, layer, modelOut};
    return FrameLookup(frameId)->msg.Send(FRAME_MSG_DRAW, &draw, nullptr);
}

void FrameInvalidateContent(uint32_t frameId)
{
    ASSERT(frameId);
    Invalidate(FrameLookup(frameId), ALL_LAYERS);
}

void FrameInvalidateLayers(uint32_t frameId, uint32_t layerMask)
{
    ASSERT(frameId);
    ASSERT_MSG(layerMask, "flags");
    Invalidate(FrameLookup(frameId), layerMask);
}

void FrameSetOpacity(uint32_t frameId, float opacity)
{
    ASSERT(frameId);
    ASSERT_MSG(opacity >= 0, "opacity >= 0");
    ASSERT_MSG(opacity <= 1, "opacity <= 1");
    Frame* frame = FrameLookup(frameId);
    CFrContent& part = frame->content;
    if (part.m_opacity == opacity)
        return;
    // Moves a running fade to the point where it would have the new opacity, so it continues from
    // there: in a fade from 0 to 1 over 2 s, setting 0.25 makes the elapsed time 0.5 s.
    if (part.m_fadeLink.IsLinked() && part.m_fadeDuration > 0 &&
        part.m_fadeSource != part.m_fadeTarget)
        part.m_fadeElapsed = part.m_fadeDuration * (opacity - part.m_fadeSource) /
                             (part.m_fadeTarget - part.m_fadeSource);
    SetOpacity(frame, opacity);
}

float FrameGetOpacity(uint32_t frameId)
{
    ASSERT(frameId);
    // The frame's own factor, without those of its ancestors.
    return FrameLookup(frameId)->content.m_opacity;
}

void FrameFadeOpacity(uint32_t frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t fadeFlags)
{
    ASSERT(frameId);
    ASSERT_MSG(sourceOpacity >= 0, "sourceOpacity >= 0");
    ASSERT_MSG(sourceOpacity <= 1, "sourceOpacity <= 1");
    ASSERT_MSG(targetOpacity >= 0, "targetOpacity >= 0");
    ASSERT_MSG(targetOpacity <= 1, "targetOpacity <= 1");
    ASSERT_MSG(seconds >= 0, "seconds >= 0");
    Frame* frame = FrameLookup(frameId);
    CFrContent& part = frame->content;
    // Without this flag the fade picks up at the present opacity and takes only the remaining
    // time: from 0 to 1 in 2 s, starting at 0.5, has 1 s left.
    if ((fadeFlags & FRAME_FADE_FROM_SOURCE) && part.m_opacity != sourceOpacity) {
        SetOpacity(frame, sourceOpacity);
        if (!FrameIsValid(frameId))
            return;
    }
    part.m_fadeDuration = seconds;
    part.m_fadeFlags = fadeFlags;
    part.m_fadeSource = sourceOpacity;
    part.m_fadeTarget = targetOpacity;
    // With no time or no distance the division is impossible; the fade counts as finished, and the
    // next update still sets the target and honours the focus and destroy flags.
    if (seconds > 0 && targetOpacity != sourceOpacity)
        part.m_fadeElapsed =
            seconds * (part.m_opacity - sourceOpacity) / (targetOpacity - sourceOpacity);
    else
        part.m_fadeElapsed = seconds;
    s_fadeList.LinkTail(&part);
}

// ---------------------------------------------------------------------------

int32_t FrameDefProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId != FRAME_MSG_DRAW)
        return FrameCallBaseProc(hdr, msg, out);
    const FrameDrawRec& add = *static_cast<const FrameDrawRec*>(msg);
    ASSERT_MSG(add.layer < arrsize(s_layerColor), "add.layer < arrsize(s_layerColor)");
    // Answers the background request without a model, so nothing is added. Another element in
    // layer 0 does get the default colour.
    if (add.element == 0 && add.layer == 0) {
        if (add.modelOut)
            *add.modelOut = nullptr;
        return 0;
    }
    HGrMaterial material = GrBuildColorMaterialEx(s_layerColor[add.layer], 0, 0);
    ASSERT_MSG(hdr->frameId, "frameId");
    Frame* frame = LookupLayerFrame(hdr->frameId, add.layer);
    HGrModel model = FrModelQuad(SnapRect(add.rect), FramePoint{0, 0}, FramePoint{1, 1}, material);
    ASSERT(model);
    AddModel(frame, add.layer, model, add.modelOut);
    // Only this function's reference to the material is closed, after the quad has been built with
    // it.
    HandleClose(material);
    return 0;
}
