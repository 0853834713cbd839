// The animated selection frame (a band whose texture crawls around the
// frame) and the shy text (a static text that fades while the mouse is over
// a watched sibling).
#include "game/ui/controls/uictlselframe.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

#include <cmath>

namespace {

// Two controls share this code. The first builds one band model for a unit square when it is
// created, stretches it to the client size each time content is built, and on each timer tick
// moves the texture offset and asks for new content. The second compares where the mouse was and
// is with a watched sibling and fades its own opacity when that answer changes. The sibling is
// looked up from its child code on each use, so no frame id is kept between messages.
const uint32_t SELFRAME_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const unsigned SELFRAME_TEX_OP = GR_TEXOP_ADD_ALPHA;
// With the bits 0x100 and 0x200, which the graphics layer leaves unnamed.
const uint32_t SELFRAME_LAYER_FLAGS = 0x300 | UI_CTL_IMAGE_FLAGS_TINTED;
const uint32_t SELFRAME_MATERIAL_FLAGS = 480;
const unsigned SELFRAME_SORT = 15;
const unsigned SELFRAME_TIMER = 0;

// The field order is the vertex format: three floats of position, then two of texture coordinates,
// as GR_FVF_POSITION_TEX1 expects. Reordering or adding a field would misread the whole buffer.
struct CSelFrameBandVertex
{
    float x, y, z, u, v;
};

// One half of the band: a ring of four quads between the rectangle and the
// rectangle moved inwards by the inset, the texture running once around it
// (outer v, inner v).
HGrGeoset SelFrameBuildBandGeoset(const float rect[4], float inset, float depth, float vOuter,
                                  float vInner)
{
    // Inwards is towards the other edge, whichever way the rectangle runs.
    const float dx = rect[2] >= rect[0] ? inset : -inset;
    // The unit rectangle {0, 1, 1, 0} has its top at 1 and its bottom at 0, so dy is negative
    // there: with an inset of 0.13 the inner top is 0.87 and the inner bottom 0.13.
    const float dy = rect[3] >= rect[1] ? inset : -inset;
    // The first corner is repeated as a fifth point so that the last side can run from u 0.75 to
    // 1. Sharing the first vertex would make it run from 0.75 back to 0 and squeeze the texture in
    // reverse.
    const float outer[5][2] = {{rect[0], rect[1]},
                               {rect[2], rect[1]},
                               {rect[2], rect[3]},
                               {rect[0], rect[3]},
                               {rect[0], rect[1]}};
    const float inner[5][2] = {{rect[0] + dx, rect[1] + dy},
                               {rect[2] - dx, rect[1] + dy},
                               {rect[2] - dx, rect[3] - dy},
                               {rect[0] + dx, rect[3] - dy},
                               {rect[0] + dx, rect[1] + dy}};
    CSelFrameBandVertex vertices[10];
    for (unsigned k = 0; k < 5; ++k) {
        const float u = 0.25f * float(k);
        vertices[k] = {outer[k][0], outer[k][1], depth, u, vOuter};
        vertices[5 + k] = {inner[k][0], inner[k][1], depth, u, vInner};
    }
    // Vertices 0 to 4 are the outer ring and 5 to 9 the inner one. Side k joins k and k + 1 with
    // their inner partners, so side 3 is 3, 4, 9 and 3, 9, 8.
    uint16_t indices[24];
    for (unsigned k = 0; k < 4; ++k) {
        const auto o = uint16_t(k), i = uint16_t(5 + k);
        const uint16_t quad[6] = {o, uint16_t(o + 1), uint16_t(i + 1), o, uint16_t(i + 1), i};
        for (unsigned n = 0; n < 6; ++n)
            indices[k * 6 + n] = quad[n];
    }
    return GrGeosetCreate(10, GR_FVF_POSITION_TEX1, vertices, 24, indices, 0);
}

// Owns the band model from OnCreate to OnDestroy. Resizing needs no new model, since
// OnBuildContent only changes its transform.
class CSelFrameAnimSelection : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnTimer(void* msg) override;

    // Kept in [0, 1) by OnTimer, and read directly by UiCtlAnimSelectionProc to answer the offset
    // message.
    float m_offset = 0;

  private:
    float m_speed = UI_CTL_ANIM_SELECTION_SPEED;
    HGrModel m_model = nullptr;
};

void CSelFrameAnimSelection::OnCreate(void*)
{
    const bool slow = FrameTestStyles(m_frameId, UI_CTL_ANIM_SELECTION_STYLE_SLOW);
    m_speed = slow ? UI_CTL_ANIM_SELECTION_SPEED_SLOW : UI_CTL_ANIM_SELECTION_SPEED;
    // The band over the unit rectangle, scaled to the frame when built.
    const float unit[4] = {0, 1, 1, 0};
    // The two layer flags belong to the two halves of the band. Only the second carries
    // GR_TEXFLAG_TRANSFORM, the flag for the texture transform that OnTimer sets.
    const UiCtlBandLook look = {SELFRAME_TEX_OP,
                                {SELFRAME_LAYER_FLAGS, SELFRAME_LAYER_FLAGS | GR_TEXFLAG_TRANSFORM},
                                SELFRAME_MATERIAL_FLAGS,
                                SELFRAME_SORT};
    m_model = UiCtlBuildSelectionBand(
        unit, slow ? UI_CTL_ANIM_SELECTION_THICKNESS_SLOW : UI_CTL_ANIM_SELECTION_THICKNESS, 0,
        look);
    FrameSetTimer(m_frameId, SELFRAME_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
}

void CSelFrameAnimSelection::OnDestroy()
{
    HandleCloseSafe(m_model);
}

void CSelFrameAnimSelection::OnBuildContent(void* msg)
{
    // An empty client area, or a band that could not be built, leaves the layer unset.
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (!m_model || rec->clientWidth <= 0 || rec->clientHeight <= 0)
        return;
    // The thickness is a fraction of each axis, so the band stretches with the frame: at 100 by 50
    // the normal band is about 13 wide at the sides and 6.5 high at the top and bottom.
    UiCtlSetModelTransform(m_model, GrVec3{rec->clientWidth, rec->clientHeight, 1});
    FrameSetLayerModels(m_frameId, 1, &m_model, UI_CTL_ANIM_SELECTION_LAYER);
}

void CSelFrameAnimSelection::OnTimer(void* msg)
{
    const auto* rec = static_cast<const FrameTimerRec*>(msg);
    if (!rec || rec->timerId != SELFRAME_TIMER)
        return;
    // The timer is set again on each tick; without this call the animation would depend on a
    // single tick.
    FrameSetTimer(m_frameId, SELFRAME_TIMER, UI_CTL_ANIM_SELECTION_PERIOD);
    // The step uses the elapsed time, not the nominal period, so late ticks do not slow the crawl.
    // At 0.5 a circuit takes 2 s, at 0.2 it takes 5 s.
    const float turned = m_speed * rec->elapsed + m_offset;
    // Only the fraction is kept, so 0.995 plus a step of 0.008 becomes 0.003. The check below
    // holds the upper bound even if rounding yields exactly 1.
    m_offset = turned - std::floor(turned);
    if (m_offset >= 1)
        m_offset = 0;
    if (m_model) {
        // The texture transform is built from identity each time, so the full offset is applied
        // once and does not add up over the ticks.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{-m_offset, 0, 0});
        GrModelSetTextureTransform(m_model, 0);
    }
    FrameInvalidateContent(m_frameId);
}

// The watched frame of a shy text (0 without one).
uint32_t ShyWatched(uint32_t frameId, int32_t code)
{
    if (code < 0)
        return 0;
    // A text at the top of the tree watches a sibling under the root (id 0).
    return FrameGetChild(FrameGetParent(frameId), uint32_t(code));
}

bool ShyInside(uint32_t watched, uint32_t frameId)
{
    // Either id may be 0, for no watched frame or no frame under the mouse; both count as outside.
    return watched && frameId && FrameIsAncestor(watched, frameId);
}

// Fades out when the mouse entered the watched frame, back in when it left.
void ShyFade(uint32_t frameId, bool wasOver, bool isOver)
{
    // Moving between two children of the watched frame gives true on both sides, so the fade is
    // not started again.
    if (wasOver == isOver)
        return;
    if (isOver)
        FrameFadeOpacity(frameId, 1.0f, UI_CTL_TEXT_SHY_OPACITY, UI_CTL_TEXT_SHY_FADE_OUT, 0);
    else
        FrameFadeOpacity(frameId, UI_CTL_TEXT_SHY_OPACITY, 1.0f, UI_CTL_TEXT_SHY_FADE_IN, 0);
}

class CSelFrameTextShy : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { FrameRegisterMessage(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED); }

    // The hover moved: ids[0] the frame now under the mouse, ids[1] the one before.
    void HoverChanged(const uint32_t* ids)
    {
        const uint32_t watched = ShyWatched(m_frameId, m_watchedCode);
        if (!watched)
            return;
        ShyFade(m_frameId, ShyInside(watched, ids[1]), ShyInside(watched, ids[0]));
    }

    // Changing the watched frame can change the answer without any mouse movement, so the current
    // hover is tested against the old and the new frame. The old code must stay in place until
    // both have been looked up.
    void SetWatched(int32_t code)
    {
        if (code == m_watchedCode)
            return;
        const uint32_t hover = FrameGetHover();
        const uint32_t before = ShyWatched(m_frameId, m_watchedCode);
        const uint32_t after = ShyWatched(m_frameId, code);
        ShyFade(m_frameId, ShyInside(before, hover), ShyInside(after, hover));
        m_watchedCode = code;
    }

  private:
    // Negative means nothing is watched; 0 is an ordinary child code.
    int32_t m_watchedCode = -1;
};

} // namespace

// Returns a model the caller must close, or null when either geoset could not be made. Both halves
// cover the same ring: the first maps v 0.5 to 1 from the outer edge inwards, the second 0 to 0.5.
HGrModel UiCtlBuildSelectionBand(const float rect[4], float inset, float depth,
                                 const UiCtlBandLook& look)
{
    HGrTexture texture = UiCtlArtTexture(UI_CTL_ANIM_SELECTION_ART, SELFRAME_TEXTURE_FLAGS);
    HGrGeoset geosets[2] = {SelFrameBuildBandGeoset(rect, inset, depth, 0.5f, 1.0f),
                            SelFrameBuildBandGeoset(rect, inset, depth, 0.0f, 0.5f)};
    HGrMaterial materials[2] = {};
    for (unsigned half = 0; half < 2; ++half) {
        const unsigned op = look.texOp;
        const uint32_t flags = look.layerFlags[half];
        const int coords = 0, transform = 0;
        materials[half] = GrMaterialCreate(1, &texture, &op, &flags, &coords, &transform,
                                           look.materialFlags, look.sort);
    }
    HGrModel model =
        geosets[0] && geosets[1] ? GrModelCreate(2, geosets, materials, nullptr, nullptr) : nullptr;
    // The local handles are closed on success and failure alike; only the model handle leaves the
    // function.
    for (unsigned half = 0; half < 2; ++half) {
        HandleCloseSafe(geosets[half]);
        HandleCloseSafe(materials[half]);
    }
    HandleCloseSafe(texture);
    return model;
}

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_CTL_ANIM_SELECTION_MSG_GET_OFFSET) {
        FrameAnswerValue<float>(out, UiCtlInstanceOf<CSelFrameAnimSelection>(hdr)->m_offset);
        return 0;
    }
    return UiCtlBoundProc<CSelFrameAnimSelection>(hdr, msg, out);
}

float UiCtlAnimSelectionGetOffset(uint32_t frameId)
{
    return FrameAsk<float>(frameId, UI_CTL_ANIM_SELECTION_MSG_GET_OFFSET);
}

int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The watched code travels in the msg pointer itself, so -1 survives the cast, while the mouse
    // message points to two frame ids. Both are answered here and do not reach the static text
    // base.
    switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
            if (msg)
                UiCtlInstanceOf<CSelFrameTextShy>(hdr)->HoverChanged(
                    static_cast<const uint32_t*>(msg));
            return 0;
        case UI_CTL_TEXT_SHY_MSG_SET_WATCHED:
            UiCtlInstanceOf<CSelFrameTextShy>(hdr)->SetWatched(int32_t(intptr_t(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CSelFrameTextShy, CtlTextProc>(hdr, msg, out);
    }
}
