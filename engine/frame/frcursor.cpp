// The mouse cursor: the art of the frame under the mouse (or a system
// cursor), shown through the device's hardware cursor or, without one, as a
// model drawn over the UI; the show counter; and the drag frame that follows
// the mouse during drag and drop.
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"

#include <cmath>
#include <limits>

namespace {

// Keeps one cursor art active and puts it on screen by one of two routes. Frame setters and focus
// changes lead to SetActive or Show. With a software model in place these rebuild the quad at once
// for FrCursorDraw; otherwise they set the art's changed flag, and FrCursorUpdate passes the
// texture to the device. FrCursorCreate counts frames in and CursorDestroy counts them out: the
// first one in builds the system arts, the last one out frees them, the model and the file table.
// FrCursorStart has to run before the first FrCursorCreate, which asks the device for its
// capabilities.
struct CursorArt
{
    GrPos hot;
    // Made by PutOnModel when first needed, and dropped when the art gets a new texture handle.
    HGrMaterial material;
    HGrTexture texture;
    // Non-zero while the device still has to be given this art; FrCursorUpdate clears it. The
    // software path does not read it.
    uint32_t changed;
};

// One cursor file, kept until the last frame goes. A null texture records a failed load, so the
// file is neither tried nor logged again while the entry lives.
struct CFileEntry
{
    char16_t* m_name;
    HGrTexture m_texture;
    CHashLink m_hashLink;
};

const unsigned CURSOR_PIXELS = 32;
const uint32_t CURSOR_TEXTURE_FLAGS = 68;
const uint32_t HARDWARE_CURSOR_CAP = 0x40;
// An alpha-blended, filled quad: the layer flag 0x400000 would make its pass
// draw wireframe, only the quad's edges.
const uint32_t CURSOR_LAYER_FLAGS = 0x312;

// The built-in arrow, 11 by 21 pixels with its tip at the top-left pixel:
// B black outline, W white fill, blank transparent.
const char* const ARROW[] = {
    "B          ", "BB         ", "BWB        ", "BWWB       ", "BWWWB      ", "BWWWWB     ",
    "BWWWWWB    ", "BWWWWWWB   ", "BWWWWWWWB  ", "BWWWWWWWWB ", "BWWWWWWWWWB", "BWWWWWWBBBB",
    "BWWWBWWB   ", "BWWBBWWB   ", "BWB  BWWB  ", "BB   BWWB  ", "B     BWWB ", "      BWWB ",
    "       BWWB", "       BWWB", "        BB ",
};

HGrDevice s_device;
// Frames between FrCursorCreate and CursorDestroy; the system arts have textures only while this
// is non-zero.
unsigned s_cursorCount;
CursorArt s_sysArt[FRAME_CURSORS];
CursorArt* s_active;
// The frame the cursor was activated for, null when the default cursor shows. It is set even when
// that frame has no art of its own and shows system art 0.
Frame* s_activePart;
bool s_activeWithPart;
// Index into s_sysArt. It outlives the last frame, so a default set before any frame exists is
// picked up by FrCursorCreate.
unsigned s_default;
// The cursor shows while this is 0 or more. Two hides take it to -2, so it needs two shows to come
// back.
int32_t s_show;
HGrModel s_swModel;
// The last mouse event, with x and y as fractions of the screen size. Infinity means that no
// position is known yet, and drawing and drag placement test for it.
FrameMouseEvent s_last = {
    0, 0, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0};
Frame* s_dragFrame;
FramePoint s_dragHot;
FramePoint s_dragSize;
THashTable<CFileEntry, int> s_files(LINK_OFFSET(CFileEntry, m_hashLink));

// Returns a reference into the frame's own cursor field, so callers can both read the art and
// replace it.
CursorArt*& ArtOf(Frame* frame)
{
    return reinterpret_cast<CursorArt*&>(frame->cursor);
}

HGrTexture BuildArrow()
{
    const GrDims dims{CURSOR_PIXELS, CURSOR_PIXELS};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto* texels = static_cast<uint32_t*>(bits[0]);
    for (unsigned y = 0; y < CURSOR_PIXELS; ++y) {
        for (unsigned x = 0; x < CURSOR_PIXELS; ++x) {
            char c = ' ';
            // The arrow covers 11 by 21 of the 32 by 32 texels; outside it c stays blank, which
            // gives a fully transparent texel and keeps the read inside ARROW.
            if (y < arrsize(ARROW) && x < 11)
                c = ARROW[y][x];
            texels[y * CURSOR_PIXELS + x] = c == 'B' ? 0xFF000000 : c == 'W' ? 0xFFFFFFFF : 0;
        }
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, CURSOR_TEXTURE_FLAGS);
    GrImageFree(bits);
    return texture;
}

// Leaves the struct itself usable: the handles go back to null, so a system art can be filled
// again by a later FrCursorCreate.
void FreeArt(CursorArt* art)
{
    if (art->material)
        HandleClose(art->material);
    if (art->texture)
        HandleClose(art->texture);
    art->material = nullptr;
    art->texture = nullptr;
}

// The art's texture becomes a copy of the source's image.
void CopyTexture(CursorArt* art, HGrTexture source)
{
    // Copying into the existing texture keeps its handle, so the material built on it stays right.
    // A duplicate is a new handle, and a material made earlier would still refer to the old one.
    if (art->texture) {
        GrTextureCopy(art->texture, GrPos{0, 0}, source, 0);
    } else {
        art->texture = GrTextureDuplicate(source);
        if (art->material) {
            HandleClose(art->material);
            art->material = nullptr;
        }
    }
    art->changed = 1;
}

// The texture returned still belongs to the file table or to system art 0. Callers copy from it
// and must not close it.
HGrTexture LoadFile(const char16_t* fileName)
{
    const uint32_t hash = StrHashI(fileName);
    CFileEntry* entry = s_files.FindIf(
        hash, [fileName](const CFileEntry* e) { return !StrCmpI(e->m_name, fileName); });
    if (!entry) {
        entry = MEM_NEW(CFileEntry);
        entry->m_name = StrDup(fileName);
        entry->m_texture = GrTextureCreateFromFile(fileName, CURSOR_TEXTURE_FLAGS);
        if (!entry->m_texture)
            LogMsgAtW(1, __FILE__, __LINE__,
                      u"Frame: cursor file '%s' is missing; the arrow shows instead", fileName);
        s_files.Add(entry, hash);
    }
    // A missing file shows the built-in arrow.
    return entry->m_texture ? entry->m_texture : s_sysArt[0].texture;
}

// Rebuilds the software quad for this art. The hot spot and pixel size are baked into the
// geometry, so a change to either needs another call.
void PutOnModel(CursorArt* art)
{
    if (!s_swModel && !s_cursorCount)
        return;
    if (!art->material)
        art->material = FrCursorMaterial(art->texture);
    // The cache reference is released before the handle is closed, the reverse of the order in
    // which they are taken below.
    if (s_swModel) {
        GrModelsCacheRelease(1, &s_swModel);
        HandleClose(s_swModel);
    }
    // Puts the centre of the hot pixel at the model's origin. The y term is flipped because hot.y
    // counts from the image's top while model y goes up. With hot {0, 0} and a pixel unit of 1,
    // size is 32, ox is -0.5 and oy is -31.5, so the quad spans -0.5 to 31.5 across and -31.5 to
    // 0.5 up.
    const float size = float(CURSOR_PIXELS) * FrameGetPixelUnit();
    const float ox = -(float(art->hot.x) + 0.5f) / float(CURSOR_PIXELS) * size;
    const float oy = -(1 - (float(art->hot.y) + 0.5f) / float(CURSOR_PIXELS)) * size;
    s_swModel = FrModelQuad(FrameRect{ox, oy, ox + size, oy + size}, FramePoint{0, 0},
                            FramePoint{1, 1}, art->material);
    GrModelsCacheAddRef(1, &s_swModel);
}

// The model's existence is the mode switch: FrCursorCreate builds the first one only when the
// device reports no hardware cursor.
bool Software()
{
    return s_swModel != nullptr;
}

void Show(CursorArt* art)
{
    if (Software())
        PutOnModel(art);
    else
        art->changed = 1;
}

void SetActive(CursorArt* art, Frame* part)
{
    // Recorded before the early return, because the cursor can pass between two frames that both
    // show system art 0.
    s_activePart = part;
    s_activeWithPart = part != nullptr;
    if (art == s_active)
        return;
    s_active = art;
    Show(art);
}

// The frame's own art, made from system art 0 when it has none.
CursorArt* MakeArt(Frame* frame, bool fillFromArrow, bool* hadArt)
{
    CursorArt*& art = ArtOf(frame);
    *hadArt = art != nullptr;
    if (!art) {
        art = MEM_NEW(CursorArt);
        *art = CursorArt{GrPos{0, 0}, nullptr, nullptr, 0};
        // For callers that supply an image but no hot spot. Art that exists already keeps the hot
        // spot it has.
        if (fillFromArrow) {
            art->hot = s_sysArt[0].hot;
            CopyTexture(art, s_sysArt[0].texture);
        }
    }
    return art;
}

void AfterFrameArt(Frame* frame, CursorArt* art, bool hadArt)
{
    // A frame that just got its first art was showing system art 0, so it has to be activated
    // again. If its art was already the active one, the pointer is unchanged and only the image
    // needs showing.
    if (s_activeWithPart && s_activePart == frame) {
        if (!hadArt)
            FrCursorActivate(frame);
        else if (s_active == art)
            Show(art);
    }
}

void CursorDestroy(Frame* frame)
{
    if (frame == s_dragFrame)
        s_dragFrame = nullptr;
    if (s_activeWithPart && s_activePart == frame) {
        s_activePart = nullptr;
        s_activeWithPart = false;
        // Cleared so that SetActive does not return early. The switch to the default comes before
        // the frame's art is freed and while s_cursorCount is still non-zero.
        s_active = nullptr;
        SetActive(&s_sysArt[s_default], nullptr);
    }
    if (CursorArt* art = ArtOf(frame)) {
        ArtOf(frame) = nullptr;
        if (s_active == art)
            s_active = nullptr;
        FreeArt(art);
        MEM_DELETE(art);
    }
    ASSERT_MSG(s_cursorCount, "s_cursorCount");
    // What follows is shared by all frames and goes with the last of them.
    if (--s_cursorCount)
        return;
    if (s_swModel) {
        GrModelsCacheRelease(1, &s_swModel);
        HandleClose(s_swModel);
        s_swModel = nullptr;
    }
    for (CursorArt& art : s_sysArt)
        FreeArt(&art);
    while (CFileEntry* entry = s_files.Head()) {
        s_files.Remove(entry);
        if (entry->m_texture)
            HandleClose(entry->m_texture);
        MEM_FREE(entry->m_name);
        MEM_DELETE(entry);
    }
    s_active = nullptr;
    s_activePart = nullptr;
    s_activeWithPart = false;
}

void PlaceDragFrame()
{
    if (!s_dragFrame || std::isinf(s_last.x) || std::isinf(s_last.y))
        return;
    const FramePoint screen = FrameGetScreenSize();
    // The fraction is scaled to the screen and the grab offset taken off: x 0.5 on a screen 1000
    // wide with s_dragHot.x 20 puts the frame at 480.
    FrameSetRect(s_dragFrame->msg.m_frameId,
                 FramePoint{s_last.x * screen.x - s_dragHot.x, s_last.y * screen.y - s_dragHot.y},
                 s_dragSize);
}

} // namespace

HGrMaterial FrCursorMaterial(HGrTexture texture)
{
    const unsigned texOp = GR_TEXOP_BLEND_ALPHA;
    const uint32_t layerFlags = CURSOR_LAYER_FLAGS;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                            GR_MATERIAL_FLAGS_SCREEN, 0);
}

void FrCursorInstallHooks()
{
    FrGetPartHooks()->cursorDestroy = CursorDestroy;
}

void FrCursorStart(HGrDevice device)
{
    s_device = device;
}

void FrCursorCreate(Frame* frame)
{
    ArtOf(frame) = nullptr;
    // Only the first frame goes on to build the shared state.
    if (s_cursorCount++)
        return;
    HGrTexture arrow = BuildArrow();
    // Each system art gets its own copy of the arrow, so redefining one leaves the others alone.
    for (CursorArt& art : s_sysArt) {
        art = CursorArt{GrPos{0, 0}, nullptr, nullptr, 0};
        CopyTexture(&art, arrow);
    }
    HandleClose(arrow);
    const unsigned mode = GrDeviceGetMode(s_device);
    // An out-of-range mode yields no capabilities and so leads to the software cursor.
    const uint32_t caps =
        mode < GR_MODES ? GrDeviceGetModeMetric(s_device, mode, GR_METRIC_CAPS) : 0;
    s_active = nullptr;
    if (!(caps & HARDWARE_CURSOR_CAP))
        PutOnModel(&s_sysArt[s_default]);
    // With s_active null, SetActive is sure to show the default: by rebuilding the model, or by
    // marking the art for the next FrCursorUpdate.
    s_active = nullptr;
    SetActive(&s_sysArt[s_default], nullptr);
}

void FrCursorActivate(Frame* focus)
{
    if (!s_cursorCount)
        return;
    if (focus) {
        CursorArt* own = ArtOf(focus);
        // A frame without its own art shows system art 0, not the default set by
        // FrCursorSetDefault; that one is for a null focus.
        SetActive(own ? own : &s_sysArt[0], focus);
    } else {
        SetActive(&s_sysArt[s_default], nullptr);
    }
}

void FrCursorSetDefault(unsigned cursor)
{
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    s_default = cursor;
    // While a frame holds the cursor only the index changes, and the new default appears once the
    // focus is null.
    if (s_cursorCount && !s_activeWithPart)
        SetActive(&s_sysArt[cursor], nullptr);
}

void FrCursorMouseMoved(const FrameMouseEvent& evt)
{
    s_last = evt;
    PlaceDragFrame();
}

void FrCursorUpdate()
{
    // While the cursor is hidden the changed flag stays set, so the art is handed over at the
    // first update after it is shown.
    if (Software() || s_show < 0 || !s_active || !s_active->changed)
        return;
    ASSERT_MSG(s_active->texture, "m_texture");
    GrDeviceSetCursor(s_device, s_active->texture, s_active->hot);
    s_active->changed = 0;
}

void FrCursorDraw()
{
    if (!s_swModel || s_show < 0 || std::isinf(s_last.x) || std::isinf(s_last.y) ||
        !FrameIsValid(0))
        return;
    const FramePoint screen = FrameGetScreenSize();
    Frame* root = FrGetRoot();
    const FrameRect& c = root->rect.m_client;
    FrRectSetContentTransforms(root, true);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The model has its hot spot at the origin, so this moves the hot spot to the mouse, measured
    // from the left and bottom of the root's client area.
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         GrVec3{s_last.x * screen.x - c.left, s_last.y * screen.y - c.bottom, 0});
    GrModelSetTransform(s_swModel, 0);
    GrModelCaptureTransforms(s_swModel);
    GrDeviceSetViewport(s_device, GrRect{0, 0, 1, 1});
    GrDeviceRenderModels(s_device, 1, &s_swModel, 1);
}

// The quad was sized with the pixel unit of the time, so the software model is rebuilt.
void FrCursorScreenChanged()
{
    if (Software() && s_active)
        PutOnModel(s_active);
}

bool FrCursorIsDragFrame(const Frame* frame)
{
    // The null test matters: with no drag under way s_dragFrame is null and a null frame would
    // otherwise match.
    return frame && frame == s_dragFrame;
}

void FrameShowCursor(uint32_t show)
{
    const int32_t old = s_show;
    s_show += show ? 1 : -1;
    if (Software() || !s_cursorCount)
        return;
    // Only crossing zero does anything. Coming back to 0 waits for FrCursorUpdate, while dropping
    // below 0 removes the device cursor at once.
    if (old < 0 && s_show == 0 && s_active)
        s_active->changed = 1;
    else if (old == 0 && s_show < 0)
        GrDeviceSetCursor(s_device, nullptr, GrPos{0, 0});
}

void FrameDefineSystemCursor(unsigned cursor, const char16_t* filename, GrPos hotSpot)
{
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERT_MSG(cursor < arrsize(s_sysArt), "cursor < arrsize(s_sysArt)");
    ASSERT_MSG(filename, "filename");
    ASSERT_MSG(s_cursorCount, "s_cursorCount");
    CursorArt* art = &s_sysArt[cursor];
    CopyTexture(art, LoadFile(filename));
    // Set before Show, which builds the hot spot into the software quad.
    art->hot = hotSpot;
    if (s_active == art)
        Show(art);
}

// Takes a snapshot of the system art; a later FrameDefineSystemCursor does not reach this frame.
void FrameSetSystemCursor(uint32_t frameId, unsigned cursor)
{
    ASSERT(frameId);
    ASSERT_MSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    Frame* frame = FrameLookup(frameId);
    bool hadArt;
    CursorArt* art = MakeArt(frame, false, &hadArt);
    CopyTexture(art, s_sysArt[cursor].texture);
    art->hot = s_sysArt[cursor].hot;
    AfterFrameArt(frame, art, hadArt);
}

void FrameSetCursorFile(uint32_t frameId, const char16_t* filename)
{
    ASSERT(frameId);
    ASSERT_MSG(filename, "filename");
    Frame* frame = FrameLookup(frameId);
    bool hadArt;
    CursorArt* art = MakeArt(frame, true, &hadArt);
    CopyTexture(art, LoadFile(filename));
    AfterFrameArt(frame, art, hadArt);
}

void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture)
{
    ASSERT(frameId);
    ASSERT_MSG(texture, "texture");
    Frame* frame = FrameLookup(frameId);
    bool hadArt;
    CursorArt* art = MakeArt(frame, true, &hadArt);
    CopyTexture(art, texture);
    AfterFrameArt(frame, art, hadArt);
}

// Makes the frame's art active straight away, whichever frame held the cursor before. The other
// setters touch the display only if this frame already holds it.
void FrameSetCursorArt(uint32_t frameId, const char16_t* filename, GrPos hotSpot)
{
    ASSERT(frameId);
    ASSERT_MSG(filename, "filename");
    Frame* frame = FrameLookup(frameId);
    bool hadArt;
    CursorArt* art = MakeArt(frame, false, &hadArt);
    CopyTexture(art, LoadFile(filename));
    art->hot = hotSpot;
    if (s_active == art)
        s_active = nullptr; // shown anew
    SetActive(art, frame);
}

void FrameClearCursor(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    CursorArt* art = ArtOf(frame);
    if (!art)
        return;
    ArtOf(frame) = nullptr;
    // Noted before the art is freed. The frame's pointer is already null, so FrCursorActivate
    // falls back to system art 0.
    const bool wasActive = s_active == art;
    if (wasActive)
        s_active = nullptr;
    FreeArt(art);
    MEM_DELETE(art);
    if (wasActive || (s_activeWithPart && s_activePart == frame))
        FrCursorActivate(frame);
}

uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, void* createParam,
                              FramePoint size, FramePoint hotOffset)
{
    ASSERT_MSG(frameProc && !s_dragFrame, "frameProc && !s_dragFrame");
    const uint32_t frameId = FrameCreateInternal(FrGetRoot(), styles | FRAME_STYLE_POPUP_ROOT,
                                                 FRAME_CODE_DRAG, frameProc, createParam, nullptr);
    if (!FrameIsValid(frameId))
        return 0;
    FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
    s_dragFrame = FrameLookup(frameId);
    s_dragHot = hotOffset;
    s_dragSize = size;
    // With no mouse position yet, the frame is placed as if the mouse were at 0, 0.
    if (std::isinf(s_last.x) || std::isinf(s_last.y))
        FrameSetRect(frameId, FramePoint{-hotOffset.x, -hotOffset.y}, size);
    else
        PlaceDragFrame();
    return frameId;
}

void FrameDestroyDragFrame()
{
    if (Frame* frame = s_dragFrame) {
        // Cleared before the frame is freed, so CursorDestroy and FrCursorIsDragFrame no longer
        // see a drag frame during the teardown.
        s_dragFrame = nullptr;
        FrameFree(frame);
    }
}
