// The overlays of the skill image.
#include "game/ui/controls/uictlskilleffect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/uiart.h"
#include "game/ui/uicolor.h"
#include "game/ui/uigmclock.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <cmath>

namespace {

// Provides the frame procedures for the layers laid over a skill picture, and a table that finds
// one by child code. Plain overlays share one template that draws a fixed image; the others keep
// an instance with their state, changed by messages and drawn when the frame asks for content.
// Image lists belong to the class: they are opened at class init, before an instance exists, and
// shared by its frames. Moving overlays register for time or render messages, step their state and
// invalidate a layer only when the picture changes, except the capture effect, which moves its
// models directly and destroys its own frame at the end.
const float ANIM_STEP = 1.0f / 16;
const unsigned ANIM_IMAGES = 16;

// A static overlay: one image of its list in layer 0.
template <HFrameImageList* LIST, unsigned IMAGE, bool INVALIDATE_ON_CREATE, uint32_t MODEL_COLOR>
class CStaticOverlay : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        if (INVALIDATE_ON_CREATE)
            FrameInvalidateContent(m_frameId);
    }

    void OnBuildContent(void* msg) override
    {
        // Bit n of invalidLayers stands for layer n, and this overlay uses only layer 0. Other
        // layers being rebuilt leave it alone.
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        if (!(rec->invalidLayers & 0x1))
            return;
        // A model handle is asked for only when a colour has to be set on it; this code owns that
        // handle and closes it below.
        HGrModel model = nullptr;
        FrameSetLayerImage(m_frameId, rec->clientRect, *LIST, IMAGE, 0,
                           MODEL_COLOR ? &model : nullptr);
        if (model) {
            GrModelSetColor(model, MODEL_COLOR);
            HandleClose(model);
        }
    }
};

// The overlays have no base: their objects answer every frame message.
template <HFrameImageList* LIST, const UiCtlImageArt* DESC, unsigned IMAGE,
          bool INVALIDATE_ON_CREATE, uint32_t MODEL_COLOR = 0>
int32_t StaticOverlayProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Class messages are answered here because they concern the shared list, not one frame's
        // instance.
        case FRAME_MSG_CLASS_INIT:
            if constexpr (MODEL_COLOR != 0) {
                // The list is empty; its one image comes from a texture.
                ASSERT_MSG(!*LIST, "!sm_imageList");
                *LIST = FrameImageListCreate(DESC->format, DESC->stageValue, DESC->stageFlags,
                                             DESC->imgDims);
                HGrTexture texture = UiCtlArtTexture(DESC->fileId, GR_TEXTURE_SINGLE_LEVEL);
                // The image index is taken even when the texture is missing, so drawing that index
                // still names an entry of the list, one without a picture.
                const unsigned index = FrameImageListAllocIndex(*LIST);
                if (texture) {
                    FrameImageListSetImage(*LIST, index, texture, GrPos{0, 0}, 0, 0);
                    HandleClose(texture);
                }
            } else {
                UiCtlImageListOpen(LIST, *DESC);
            }
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiCtlRelease(LIST);
            return 0;
        default:
            return UiCtlBoundProc<CStaticOverlay<LIST, IMAGE, INVALIDATE_ON_CREATE, MODEL_COLOR>>(
                hdr, msg, out);
    }
}

// One shared image list per overlay procedure, made with its class.
HFrameImageList sm_disabledList, sm_inUseList, sm_unusableList, sm_frameList, sm_downloadList,
    sm_hoverList, sm_idleList, sm_selectedList, sm_adrenalineList, sm_pendingList, sm_keyList;
HFrameImageList sm_providedComboLinkImageList, sm_requiredComboLinkImageList,
    sm_requiredWeaponTypeImageList, sm_requirementsFailedImageList;

// The adrenaline fill and the key marks take the frame's colour but not its
// alpha; the hover, pending and idle glows are luminance art.
const uint32_t ADRENALINE_FLAGS =
    UI_CTL_LAYER_FLAGS_PLAIN | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT;
const uint32_t KEY_FLAGS = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT;
const uint32_t GLOW_FLAGS = UI_CTL_LAYER_FLAGS_PLAIN | GR_TEXFLAG_DXTL;
// Most overlays: blended by their alpha, tinted and faded with the frame.
constexpr UiCtlImageArt OverlayArt(unsigned format, GrDims imgDims, GrDims artDims, uint32_t fileId,
                                   unsigned count)
{
    return {format, GR_TEXOP_BLEND_ALPHA, UI_CTL_LAYER_FLAGS_TINTED, imgDims, artDims, fileId,
            count};
}
// A 64 by 64 picture cut into 32 by 32 cells gives the 4 images. The disabled and the in-use
// overlay both use this art, images 3 and 1, each through a list of its own.
const UiCtlImageArt DISABLED_DESC =
    OverlayArt(GR_FORMAT_ARGB8888, {32, 32}, {64, 64}, UI_ART_CHECK_MARKS, 4);
// Cells of 64 in a 256 by 256 picture make 4 rows of 4. The count must stay equal to ANIM_IMAGES,
// since the animation's image index runs through 0 to 15.
const UiCtlImageArt ADRENALINE_DESC{
    GR_FORMAT_DXT1, GR_TEXOP_MODULATE, ADRENALINE_FLAGS, {64, 64}, {256, 256}, 143772, 16};
// Takes the texture path of StaticOverlayProc, which reads only the image size, so the art size is
// left at zero.
const UiCtlImageArt UNUSABLE_DESC = OverlayArt(GR_FORMAT_DXT1, {56, 56}, {0, 0}, 122685, 1);
const UiCtlImageArt FRAME_DESC{GR_FORMAT_ARGB4444,
                               GR_TEXOP_BLEND_ALPHA,
                               UI_CTL_LAYER_FLAGS_PLAIN,
                               {56, 56},
                               {64, 64},
                               265557,
                               1};
// The 22 images match GmCtlSkillEffectKeyImage, whose highest answer is 43 - 32 + 10 = 21.
const UiCtlImageArt KEY_DESC{
    GR_FORMAT_DXT3, GR_TEXOP_BLEND_ALPHA, KEY_FLAGS, {24, 24}, {128, 128}, 143032, 22};
const UiCtlImageArt DOWNLOAD_DESC = OverlayArt(GR_FORMAT_DXT5, {56, 56}, {64, 64}, 257172, 1);
const UiCtlImageArt HOVER_DESC{
    GR_FORMAT_DXTL, GR_TEXOP_MODULATE_2X, GLOW_FLAGS, {64, 64}, {64, 64}, 144753, 1};
const UiCtlImageArt PENDING_DESC{
    GR_FORMAT_DXTL, GR_TEXOP_MODULATE_2X, GLOW_FLAGS, {64, 64}, {256, 256}, 143774, 16};
const UiCtlImageArt IDLE_DESC{
    GR_FORMAT_DXTL, GR_TEXOP_MODULATE_2X, GLOW_FLAGS, {64, 64}, {64, 64}, 143776, 1};
const UiCtlImageArt SELECTED_DESC = OverlayArt(GR_FORMAT_ARGB4444, {56, 56}, {64, 64}, 265562, 1);
const UiCtlImageArt PROVIDED_DESC = OverlayArt(GR_FORMAT_ARGB8888, {32, 32}, {128, 64}, 164476, 6);
const UiCtlImageArt REQUIRED_DESC = OverlayArt(GR_FORMAT_ARGB8888, {32, 32}, {128, 64}, 164477, 6);
// Six cells of width 21 fit in a row of 128 and two rows of 64 fit in its height, which leaves
// room for the 9 images.
const UiCtlImageArt WEAPON_DESC = OverlayArt(GR_FORMAT_DXT5, {21, 64}, {128, 128}, 158160, 9);
const UiCtlImageArt FAILED_DESC = OverlayArt(GR_FORMAT_ARGB8888, {56, 56}, {64, 64}, 158162, 1);

// ---------------------------------------------------------------------------
// Animated overlays

class CAdrenaline : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnBuildContent(void* msg) override;

    // From 0 to 1, kept in range by the message that sets it. A new overlay is drawn full until
    // told otherwise.
    float m_fill = 1.0f;
    GmCtlSkillAnim m_anim{};
    GmCtlSkillFlash m_flash;
};

class CPending : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnBuildContent(void* msg) override;

  private:
    GmCtlSkillAnim m_anim{};
};

// A random start image and phase, so that overlays shown together do not
// animate in step (a small generator of its own: no thread context needed).
GmCtlSkillAnim RandomAnim()
{
    // The seed is shared and moves on twice per call, so overlays made one after the other get
    // different starts.
    static uint32_t s_animSeed = 0x2545F491;
    s_animSeed = s_animSeed * 1664525u + 1013904223u;
    // The image comes from the top byte, reduced to 0 to 15.
    const unsigned image = (s_animSeed >> 24) % ANIM_IMAGES;
    s_animSeed = s_animSeed * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give a phase from 0 to just under 1, so the timer starts
    // below one full step.
    const float phase = float(s_animSeed >> 8) / float(1u << 24);
    return GmCtlSkillAnim{image, phase * ANIM_STEP};
}

// Draws the fill as two pieces of one image that meet at height h. With a frame 64 high and a fill
// of 0.25, h is 16: the lower piece shows a quarter of the image's rows and the upper piece covers
// 16 to 64.
void DrawAdrenaline(const CAdrenaline* a, uint32_t frameId, const FrameRect& r)
{
    FramePoint texDims{}, texPos{};
    HGrMaterial material =
        FrameImageListGetImage(sm_adrenalineList, a->m_anim.imageIndex, &texDims, &texPos);
    if (!material)
        return;
    // The flash's solid phase puts h at 0, so the stretched row covers the whole frame whatever
    // the fill is. Heights count from 0, the bottom of the client area.
    const float h = a->m_flash.solid ? 0 : (r.top - r.bottom) * a->m_fill;
    // Above the fill: the image's first texel row stretched; below it the
    // part of the image nearest that row at its own scale.
    FrameSetLayerMaterial(frameId, FrameRect{r.left, h, r.right, r.top}, material,
                          FramePoint{texDims.x, 0}, texPos, 0, nullptr);
    FrameSetLayerMaterial(frameId, FrameRect{r.left, r.bottom, r.right, h}, material,
                          FramePoint{texDims.x, a->m_fill * texDims.y}, texPos, 0, nullptr);
    HandleClose(material);
}

// ---------------------------------------------------------------------------
// Key label

class CKey : public UiCtlInstance
{
  public:
    void OnMeasure(void* msg) override;
    void OnBuildContent(void* msg) override;

    // KEYS is both the starting value and the highest value the set message accepts.
    uint32_t m_key = KEYS;
};

// ---------------------------------------------------------------------------
// Download, recharge, requirements, capture

// The effect bar: a flat progress bar counting down.
class CBar : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
};

class CDownload : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnTimer(void* msg) override;
    void OnBuildContent(void* msg) override;

  private:
    // The file being waited for; OnCreate requires it to be non-zero.
    uint32_t m_pendingFileId = 0;
};

class CRecharge : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    // Called from the procedure, not as an operation: the parent may take
    // the dial down when told that it ran out.
    void Advance(float dt);
    void Set(const GmCtlSkillCountdown& countdown);

  private:
    GmClock m_clock;
    // Owned by the overlay: replaced through ReplaceModel and closed in OnDestroy.
    HGrModel m_model = nullptr;
    // The dial's size when last drawn.
    float m_width = 0, m_height = 0;
};

// Link 6 and weapon kind 9 mean that the marker is not shown. The failed mark is on from the
// start, until a set message clears it.
class CRequirements : public UiCtlInstance
{
  public:
    void OnBuildContent(void* msg) override;

    uint32_t m_providedLink = 6;
    uint32_t m_requiredLink = 6;
    uint32_t m_weaponKind = 9;
    uint32_t m_failed = 1;
};

// Three squares, each its own model so that each turns and scales on its own.
const unsigned CAPTURE_SQUARES = 3;

class CCapture : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;

    // Owned handles, one per square. An entry may be null if its model could not be made, so users
    // of the array test for that.
    HGrModel m_models[CAPTURE_SQUARES] = {};
    float m_elapsed = 0;
};

const float CAPTURE_SCALE_SPIN[3] = {1.0f, -0.6f, 0.5f};

// Closes the handle the slot owns and takes over the new one; with nullptr it only frees. The
// argument is built before the call, so the old model lives until its successor is ready.
void ReplaceModel(HGrModel* slot, HGrModel model)
{
    HandleCloseSafe(*slot);
    *slot = model;
}

// The dial is rendered into a unit square, which OnBuildContent then scales to the client size.
// The caller owns the handle.
HGrModel BuildRechargeModel(GmClock* clock)
{
    const float unit[4] = {0, 0, 1, 1};
    return clock->Render(unit);
}

// Square `square` of the capture effect: squares 0 and 1 show one part of
// the texture, square 2 another (in 1/128 of the texture).
HGrModel BuildCaptureModel(unsigned square)
{
    HGrTexture texture = UiCtlArtTexture(85012);
    // Given as u0, v0, u1, v1. Square 0 thus spans u from -1/128 to 51/128 and v from 3/128 to
    // 55/128.
    const float uv[CAPTURE_SQUARES][4] = {{-1, 3, 51, 55}, {-1, 3, 51, 55}, {50, 48, 130, 128}};
    const float u0 = uv[square][0] / 128, v0 = uv[square][1] / 128, u1 = uv[square][2] / 128,
                v1 = uv[square][3] / 128;
    // The quad reaches from -1 to 1 about the origin, so the animation can turn it about its
    // centre and its scale is half a side. The v values are swapped because the rectangle is given
    // bottom before top, while v grows downwards.
    HGrGeoset geoset = UiCtlQuadGeoset(FrameRect{-1, -1, 1, 1}, FrameRect{u0, v1, u1, v0});
    const unsigned texOp = GR_TEXOP_ADD_ALPHA;
    const uint32_t texFlags = UI_CTL_LAYER_FLAGS_TINTED;
    // Without the texture the squares become plain white, so the effect still has models to
    // animate.
    HGrMaterial material = texture
                               ? GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr,
                                                  GR_MATERIAL_FLAGS_SCREEN, 0)
                               : GrBuildColorMaterialEx(0xFFFFFFFF, GR_MATERIAL_FLAGS_SCREEN, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model)
        GrModelSetSort(model, 6);
    // The parts are closed once the model is made; only the model's handle goes to the caller.
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    return model;
}

void AnimateCapture(CCapture* c, float dt)
{
    c->m_elapsed += dt;
    // Progress from 0 to 1. It is capped for drawing only: m_elapsed runs on, which is how the
    // procedure notices the end.
    const float p = std::min(c->m_elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1.0f);
    // Fades in over the first tenth, holds, and fades out over the last tenth. At p = 0.05, a is
    // 0.5.
    float a = p <= 0.1f ? p / 0.1f : p <= 0.9f ? 1.0f : 1.0f - (p - 0.9f) / 0.1f;
    a = std::clamp(a, 0.0f, 1.0f);
    const uint32_t byte = uint32_t(std::floor(a * 255));
    // The same byte goes into alpha and the three colours, so the squares dim evenly: a = 0.5
    // gives 127, or 0x7F7F7F7F.
    for (HGrModel model : c->m_models)
        if (model)
            GrModelSetColor(model, byte * 0x01010101u);
    FramePoint size{};
    FrameGetGeometry(c->m_frameId, nullptr, &size, nullptr, nullptr);
    const float pi = 3.14159265f;
    // Squares 0 and 1 shrink from 1 to 0.75 and square 2 from 1.5 to 0.75, so the three end at one
    // size.
    const float scales[3] = {1 - p / 4, 1 - p / 4, ((1 - p) * 0.5f + 0.5f) * 1.5f};
    // Over the whole effect the squares turn by 180, -108 and 90 degrees, the second against the
    // others.
    const float angles[3] = {p * pi, -0.6f * p * pi, 0.5f * p * pi};
    for (unsigned i = 0; i < CAPTURE_SQUARES; ++i) {
        if (!c->m_models[i])
            continue;
        // Half the square's side: in a frame of 64 by 64 a scale of 1 gives 51.2, so the square is
        // larger than the frame at first.
        const float k = (size.x + size.y) / 2 * 0.8f * scales[i];
        // Scaled by k about the origin, turned by the angle about -z and
        // moved to the frame's centre.
        const float cs = k * std::cos(angles[i]), sn = k * std::sin(angles[i]);
        const float row0[4] = {cs, sn, 0, size.x / 2};
        const float row1[4] = {-sn, cs, 0, size.y / 2};
        const float row2[4] = {0, 0, k, 0};
        // The model takes its transform from the world matrix, so that is reset for each square;
        // otherwise one square's turn and shift would carry over to the next.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
        GrModelSetTransform(c->m_models[i], 0);
    }
}

// Requirement marker images.
unsigned ProvidedImage(uint32_t link)
{
    static const unsigned MAP[6] = {3, 0, 1, 2, 4, 5};
    if (link >= 6)
        FATAL("No valid case for switch variable 'link'");
    return MAP[link];
}
// Maps kinds 0 to 8 to their pictures, for example kind 8 to image 1. Kind 9, no marker, must not
// get this far.
unsigned WeaponImage(uint32_t kind)
{
    static const unsigned MAP[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    if (kind >= 9)
        FATAL("No valid case for switch variable 'kind'");
    return MAP[kind];
}
// Accepts links 0 to 4 only, one fewer than ProvidedImage; a higher link is fatal.
unsigned RequiredImage(uint32_t link)
{
    static const unsigned MAP[5] = {3, 0, 1, 2, 4};
    if (link >= 5)
        FATAL("No valid case for switch variable 'link'");
    return MAP[link];
}

void DrawRequirements(const CRequirements* r, uint32_t frameId, const FrameContentBuiltRec* rec)
{
    const FrameRect& rect = rec->clientRect;
    // The failed mark lies in layer 0 and the markers in layer 5, bit 0x20, so each part is
    // redrawn only when its own layer is invalid.
    if ((rec->invalidLayers & 0x1) && r->m_failed)
        FrameSetLayerImage(frameId, rect, sm_requirementsFailedImageList, 0, 0, nullptr);
    if (!(rec->invalidLayers & 0x20))
        return;
    ASSERT_MSG(rect.left <= rect.right && rect.bottom <= rect.top, "MathRectIsValid(rect)");
    const float w = rect.right - rect.left, h = rect.top - rect.bottom;
    const float x1 = rect.right, y1 = rect.top;
    // The sizes are in sevenths so that a 56 by 56 frame shows the art unscaled: 4/7 of 56 is 32,
    // the side of a link image, set into the top right corner.
    if (r->m_providedLink != 6)
        FrameSetLayerImage(frameId, FrameRect{x1 - 4 * w / 7, y1 - 4 * h / 7, x1, y1},
                           sm_providedComboLinkImageList, ProvidedImage(r->m_providedLink), 5,
                           nullptr);
    // In a 56 by 56 frame this is 0.375 * 56 = 21 wide and 8/7 * 56 = 64 high, the size of a
    // weapon image. It hangs from the top edge and reaches 8 units below the frame's bottom.
    if (r->m_weaponKind != 9)
        FrameSetLayerImage(frameId, FrameRect{0, y1 - 8 * h / 7, 0.375f * w, y1},
                           sm_requiredWeaponTypeImageList, WeaponImage(r->m_weaponKind), 5,
                           nullptr);
    if (r->m_requiredLink != 6)
        FrameSetLayerImage(frameId, FrameRect{0, y1 - 4 * h / 7, 4 * w / 7, y1},
                           sm_requiredComboLinkImageList, RequiredImage(r->m_requiredLink), 5,
                           nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Animation steps

bool GmCtlSkillAnim::Step(float dt)
{
    frameTimer += dt;
    if (frameTimer < ANIM_STEP)
        return false;
    imageIndex = (imageIndex + 1) % ANIM_IMAGES;
    frameTimer = 0;
    return true;
}

// Starts a countdown that stays calm until 4 seconds are left; a shorter one starts flashing at
// the first step. A negative or NaN time becomes 0, which means not running.
void GmCtlSkillFlash::SetTimer(float seconds)
{
    timeLeft = std::max(0.0f, seconds);
    nextFlash = std::min(timeLeft, 4.0f);
    solid = false;
}

// Returns true when the solid state may have changed and the overlay must be redrawn.
bool GmCtlSkillFlash::Step(float dt)
{
    if (!(timeLeft > 0))
        return false;
    timeLeft -= dt;
    // Once the time is up the overlay stays solid, until SetTimer starts again.
    if (timeLeft <= 0) {
        solid = true;
        return true;
    }
    if (timeLeft > nextFlash)
        return false;
    solid = !solid;
    // Flashes come faster towards the end: an eighth of the time left, between 1/16 and 1/3 of a
    // second. With 4 seconds left the step is 1/3, with 2 seconds 1/4, and from half a second down
    // 1/16.
    const float step = std::clamp(timeLeft * 0.125f, 1.0f / 16, 1.0f / 3);
    nextFlash = std::max(0.0f, timeLeft - step);
    return true;
}

// Turns a key value into an image index, or -1 where the key has no image. Two ranges share the
// first nine images, so 50 and 97 both give 1; 48 and 95 share image 9, and 32 to 43 follow as
// images 10 to 21.
int GmCtlSkillEffectKeyImage(uint32_t key)
{
    if (key >= 49 && key <= 57)
        return int(key - 49);
    if (key >= 96 && key <= 104)
        return int(key - 96);
    if (key == 48 || key == 95)
        return 9;
    if (key >= 32 && key <= 43)
        return int(key - 32 + 10);
    return -1;
}

// ---------------------------------------------------------------------------
// Procedures

int32_t GmCtlSkillEffectDisabledProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StaticOverlayProc<&sm_disabledList, &DISABLED_DESC, 3, false>(hdr, msg, out);
}
int32_t GmCtlSkillEffectInUseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StaticOverlayProc<&sm_inUseList, &DISABLED_DESC, 1, false>(hdr, msg, out);
}
int32_t GmCtlSkillEffectFrameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StaticOverlayProc<&sm_frameList, &FRAME_DESC, 0, false>(hdr, msg, out);
}
int32_t GmCtlSkillEffectIdleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StaticOverlayProc<&sm_idleList, &IDLE_DESC, 0, false>(hdr, msg, out);
}
int32_t GmCtlSkillEffectSelectedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StaticOverlayProc<&sm_selectedList, &SELECTED_DESC, 0, false>(hdr, msg, out);
}
int32_t GmCtlSkillEffectHoverProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The one static overlay that also invalidates its content when it is created.
    return StaticOverlayProc<&sm_hoverList, &HOVER_DESC, 0, true>(hdr, msg, out);
}
int32_t GmCtlSkillEffectUnusableProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The only user of the colour parameter, and so of the path that fills the list from a single
    // texture and colours the model.
    return StaticOverlayProc<&sm_unusableList, &UNUSABLE_DESC, 0, false, UI_COLOR_FADED>(hdr, msg,
                                                                                         out);
}

void CAdrenaline::OnCreate(void*)
{
    m_anim = RandomAnim();
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
}

void CAdrenaline::OnFrameTime(void* msg)
{
    const float dt = *static_cast<const float*>(msg);
    bool changed = m_anim.Step(dt);
    // The flash is stepped first in the expression. The other way round, a new image would skip
    // the call and the flash would lose that frame's time.
    changed = m_flash.Step(dt) || changed;
    if (changed)
        FrameInvalidateLayers(m_frameId, 0x1);
}

void CAdrenaline::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (rec->invalidLayers & 0x1)
        DrawAdrenaline(this, m_frameId, rec->clientRect);
}

int32_t GmCtlSkillEffectAdrenalineProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Answers the class messages for the shared list; they must not reach the code below, which
    // expects an instance.
    if (UiCtlClassImageLists(hdr, {{&sm_adrenalineList, ADRENALINE_DESC}}))
        return 0;
    switch (hdr->msgId) {
        case GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_FILL: {
            ASSERT_MSG(msg, "msg");
            CAdrenaline* a = UiCtlInstanceOf<CAdrenaline>(hdr);
            float fill = *static_cast<const float*>(msg);
            // NaN needs its own test, because clamp would pass it through and the drawing would
            // compute with it.
            fill = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
            // Redraws only when the fill really changed, so setting the same value again costs
            // nothing.
            if (UiCtlChange(&a->m_fill, fill))
                FrameInvalidateLayers(hdr->frameId, 0x1);
            return 0;
        }
        case GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_TIMER:
            ASSERT_MSG(msg, "msg");
            UiCtlInstanceOf<CAdrenaline>(hdr)->m_flash.SetTimer(*static_cast<const float*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CAdrenaline>(hdr, msg, out);
    }
}

void CPending::OnCreate(void*)
{
    m_anim = RandomAnim();
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
}

void CPending::OnFrameTime(void* msg)
{
    // The bar needs no redraw between images, so the layer is invalidated only when the step
    // reports a new one.
    if (m_anim.Step(*static_cast<const float*>(msg)))
        FrameInvalidateLayers(m_frameId, 0x1);
}

void CPending::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (rec->invalidLayers & 0x1)
        FrameSetLayerImage(m_frameId, rec->clientRect, sm_pendingList, m_anim.imageIndex, 0,
                           nullptr);
}

int32_t GmCtlSkillEffectPendingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&sm_pendingList, PENDING_DESC}}))
        return 0;
    return UiCtlBoundProc<CPending>(hdr, msg, out);
}

void CBar::OnCreate(void*)
{
    const uint32_t bar = FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, 0,
                                     UiCtlProgressFlatProc, nullptr, nullptr);
    FrameSetMouseFlags(bar, 0, UI_CTL_MOUSE_ALL);
    CtlProgressSetMax(bar, GM_CTL_SKILL_EFFECT_BAR_MAX);
    CtlProgressSetCurrent(bar, 0);
}

// Places the bar at 85 percent of the frame's width, centred, with its own measured height. In a
// frame 64 wide it is 54.4 wide and starts at 4.8.
void CBar::OnSize(void* msg)
{
    const uint32_t bar = FrameGetChild(m_frameId, 0);
    const FramePoint size = FrameRectChangedSize(msg);
    const float width = size.x, height = size.y;
    const FramePoint measured = FrameMeasureUnbounded(bar);
    const float unit = FrameGetPixelUnit();
    // The gap below the bar is 4 percent of the height, rounded down to whole pixels so that the
    // edge stays sharp: for a height of 64 and a unit of 1, 2.56 becomes 2. A zero unit gives no
    // gap, which avoids the division.
    const float y = unit > 0 ? std::floor(0.04f * height / unit) * unit : 0;
    FrameSetRect(bar, FramePoint{width / 2 - 0.85f * width / 2, y},
                 FramePoint{0.85f * width, measured.y});
}

int32_t GmCtlSkillEffectBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COLOR:
            FrameSendMessage(FrameGetChild(hdr->frameId, 0), UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR,
                             msg, nullptr);
            return 0;
        case GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COUNTDOWN: {
            ASSERT_MSG(msg, "msg");
            const uint32_t bar = FrameGetChild(hdr->frameId, 0);
            const auto* c = static_cast<const GmCtlSkillCountdown*>(msg);
            const uint32_t max = CtlProgressGetMax(bar);
            uint32_t value;
            float rate;
            // An endless effect keeps a full, still bar. This is tested before the total, which
            // then does not matter.
            if (std::isinf(c->remaining) && c->remaining > 0) {
                value = max;
                rate = 0;
            } else if (!(c->total > 0) || !std::isfinite(c->total)) {
                CtlProgressSetCurrent(bar, 0);
                CtlProgressSetIncrementsPerSecond(bar, 0);
                return 0;
            } else {
                // With 5 of 20 seconds left and a maximum of 1000, the value is 250 and the rate
                // -50 a second, so the bar runs empty by itself after 5 seconds.
                const float fraction = std::clamp(c->remaining / c->total, 0.0f, 1.0f);
                value = uint32_t(std::floor(fraction * float(max)));
                rate = -float(max) / c->total;
            }
            // A rise means that the effect was renewed or prolonged, which the bar marks with a
            // flash. The old value must be read before the new one is set.
            if (CtlProgressGetCurrent(bar) < value)
                FrameSendMessage(bar, UI_CTL_PROGRESS_FLAT_MSG_FLASH, nullptr, nullptr);
            CtlProgressSetCurrent(bar, value);
            CtlProgressSetIncrementsPerSecond(bar, rate);
            return 0;
        }
        default:
            return UiCtlBoundProc<CBar>(hdr, msg, out);
    }
}

void CKey::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Asks for 24 by 24, the size of a key image, or less where the limits are tighter.
    FrameAnswerMeasure(msg,
                       FramePoint{std::min(rec->maxWidth, 24.0f), std::min(rec->maxHeight, 24.0f)});
}

void CKey::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    const int image = GmCtlSkillEffectKeyImage(m_key);
    // A key without an image draws nothing.
    if ((rec->invalidLayers & 0x1) && image >= 0)
        FrameSetLayerImage(m_frameId, rec->clientRect, sm_keyList, unsigned(image), 0, nullptr);
}

int32_t GmCtlSkillEffectKeyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&sm_keyList, KEY_DESC}}))
        return 0;
    switch (hdr->msgId) {
        case GM_CTL_SKILL_EFFECT_KEY_MSG_SET_KEY: {
            CKey* k = UiCtlInstanceOf<CKey>(hdr);
            // The key travels in the message pointer itself, so it must not be dereferenced.
            const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(msg));
            ASSERT_MSG(key <= KEYS, "key <= KEYS");
            if (UiCtlChange(&k->m_key, key))
                FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CKey>(hdr, msg, out);
    }
}

void CDownload::OnCreate(void* msg)
{
    const auto* fileId = FrameCreateParam<uint32_t>(msg);
    ASSERT_MSG(fileId && *fileId, "m_pendingFileId");
    m_pendingFileId = *fileId;
    FrameSetTimer(m_frameId, 0, 1.0f);
}

// Looks for the file once a second. The timer is set again only while the file is absent, so
// polling ends when the fade of 1.5 seconds begins.
void CDownload::OnTimer(void*)
{
    if (UiSkillFileInArchive(m_pendingFileId))
        FrameFadeOpacity(m_frameId, 1.0f, 0.0f, 1.5f, 0); // stays, transparent
    else
        FrameSetTimer(m_frameId, 0, 1.0f);
}

void CDownload::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (rec->invalidLayers & 0x1)
        FrameSetLayerImage(m_frameId, rec->clientRect, sm_downloadList, 0, 0, nullptr);
}

int32_t GmCtlSkillEffectDownloadProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&sm_downloadList, DOWNLOAD_DESC}}))
        return 0;
    return UiCtlBoundProc<CDownload>(hdr, msg, out);
}

void CRecharge::OnCreate(void*)
{
    m_clock.Init(0);
    m_model = BuildRechargeModel(&m_clock);
}

void CRecharge::OnDestroy()
{
    ReplaceModel(&m_model, nullptr);
    m_clock.Release();
}

// Takes the time left and the total: 5 left of 20 puts the dial at 15 elapsed. Registering for
// time messages here also restarts a dial that had run out.
void CRecharge::Set(const GmCtlSkillCountdown& c)
{
    float elapsed = c.total - c.remaining;
    // When both are infinite their difference is NaN, and a remaining time above the total gives a
    // negative one; either way the dial starts at 0.
    if (c.remaining == c.total || !(elapsed >= 0))
        elapsed = 0;
    m_clock.SetTime(elapsed, c.total);
    FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    FrameInvalidateLayers(m_frameId, 0x1);
}

void CRecharge::Advance(float dt)
{
    // The dial is drawn again only when its sweep's edge moved to another
    // unit: a new model every frame before.
    const uint32_t frameId = m_frameId;
    int32_t before[2], after[2];
    // Both places are taken at the size last drawn, so they tell whether the picture on screen is
    // out of date.
    m_clock.SweepPlace(m_width, m_height, before);
    const bool remains = m_clock.Advance(dt);
    m_clock.SweepPlace(m_width, m_height, after);
    if (before[0] != after[0] || before[1] != after[1])
        FrameInvalidateLayers(frameId, 0x1);
    // The notification comes last and uses the local frame id, since the parent may destroy this
    // object during the call. Time messages are stopped before it, so a dial that is kept does not
    // report its end again every frame.
    if (!remains) {
        FrameUnregisterMessage(frameId, FRAME_MSG_TIME);
        FrameNotifyParent(frameId, GM_CTL_SKILL_EFFECT_RECHARGE_NOTIFY_DONE, 0, 0);
    }
}

void CRecharge::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (!(rec->invalidLayers & 0x1))
        return;
    // The dial shows the time now: its model is made again.
    m_width = rec->clientWidth;
    // The size is kept for Advance, which has no client size of its own to measure the sweep with.
    m_height = rec->clientHeight;
    ReplaceModel(&m_model, BuildRechargeModel(&m_clock));
    if (!m_model)
        return;
    FrameSetLayerModels(m_frameId, 1, &m_model, 0);
    UiCtlSetModelTransform(m_model, GrVec3{rec->clientWidth, rec->clientHeight, 1});
}

int32_t GmCtlSkillEffectRechargeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CTL_SKILL_EFFECT_RECHARGE_MSG_SET:
            ASSERT_MSG(msg, "msg");
            UiCtlInstanceOf<CRecharge>(hdr)->Set(*static_cast<const GmCtlSkillCountdown*>(msg));
            return 0;
        case FRAME_MSG_TIME:
            UiCtlInstanceOf<CRecharge>(hdr)->Advance(*static_cast<const float*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CRecharge>(hdr, msg, out);
    }
}

void CRequirements::OnBuildContent(void* msg)
{
    DrawRequirements(this, m_frameId, static_cast<const FrameContentBuiltRec*>(msg));
}

int32_t GmCtlSkillEffectRequirementsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr, {{&sm_providedComboLinkImageList, PROVIDED_DESC},
                                   {&sm_requiredComboLinkImageList, REQUIRED_DESC},
                                   {&sm_requiredWeaponTypeImageList, WEAPON_DESC},
                                   {&sm_requirementsFailedImageList, FAILED_DESC}}))
        return 0;
    switch (hdr->msgId) {
        case GM_CTL_SKILL_EFFECT_REQ_MSG_GET_FAILED:
            ASSERT_MSG(out, "requirementsFailed");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CRequirements>(hdr)->m_failed;
            return 0;
        case GM_CTL_SKILL_EFFECT_REQ_MSG_SET: {
            ASSERT_MSG(msg, "msg");
            CRequirements* r = UiCtlInstanceOf<CRequirements>(hdr);
            const uint32_t* v = static_cast<const uint32_t*>(msg);
            // Link values are not checked here but when they are drawn; the weapon kind may equal
            // the number of types, meaning no marker.
            ASSERT_MSG(v[2] <= SKILL_STIPULATIONS_WEAPON_TYPES,
                       "weaponKind <= SKILL_STIPULATIONS_WEAPON_TYPES");
            // The message holds four words: provided link, required link, weapon kind and failed.
            // The answer tells the sender whether one of them differed.
            const bool changed = v[0] != r->m_providedLink || v[1] != r->m_requiredLink ||
                                 v[2] != r->m_weaponKind || v[3] != r->m_failed;
            if (changed) {
                r->m_providedLink = v[0];
                r->m_requiredLink = v[1];
                r->m_weaponKind = v[2];
                r->m_failed = v[3];
                FrameInvalidateContent(hdr->frameId);
            }
            FrameAnswerValue<uint32_t>(out, changed ? 1 : 0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CRequirements>(hdr, msg, out);
    }
}

void CCapture::OnCreate(void*)
{
    for (unsigned i = 0; i < CAPTURE_SQUARES; ++i)
        m_models[i] = BuildCaptureModel(i);
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
}

void CCapture::OnDestroy()
{
    for (HGrModel& model : m_models)
        ReplaceModel(&model, nullptr);
}

void CCapture::OnBuildContent(void*)
{
    // The array is handed over as a whole, so the effect is shown only if the three models exist.
    if (m_models[0] && m_models[1] && m_models[2])
        FrameSetLayerModels(m_frameId, CAPTURE_SQUARES, m_models, 4);
}

int32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A render message without a time advances the effect by nothing but still places the squares.
    if (hdr->msgId == FRAME_MSG_RENDER) {
        // Answered here, not by an operation: the effect ends by destroying
        // its own frame.
        CCapture* c = UiCtlInstanceOf<CCapture>(hdr);
        AnimateCapture(c, msg ? *static_cast<const float*>(msg) : 0.0f);
        // The effect is over once its uncapped time passes the limit. The test keeps a frame
        // already going down from being destroyed twice, and the instance must not be touched
        // after FrameDestroy.
        if (c->m_elapsed > GM_CTL_SKILL_CAPTURE_SECONDS && !FrameIsDestroying(hdr->frameId))
            FrameDestroy(hdr->frameId);
        return 0;
    }
    return UiCtlBoundProc<CCapture>(hdr, msg, out);
}

// The table is indexed by child code, so its order is fixed by the codes: 0 gives the disabled
// overlay, 12 the recharge dial. A new overlay needs its entry in the matching place and both
// counts of 15 raised.
FrameProc GmCtlSkillEffectGetProc(uint32_t childCode)
{
    static const FrameProc PROCS[15] = {
        GmCtlSkillEffectDisabledProc, GmCtlSkillEffectAdrenalineProc, GmCtlSkillCaptureProc,
        GmCtlSkillEffectBarProc,      GmCtlSkillEffectUnusableProc,   GmCtlSkillEffectFrameProc,
        GmCtlSkillEffectKeyProc,      GmCtlSkillEffectDownloadProc,   GmCtlSkillEffectHoverProc,
        GmCtlSkillEffectPendingProc,  GmCtlSkillEffectInUseProc,      GmCtlSkillEffectIdleProc,
        GmCtlSkillEffectRechargeProc, GmCtlSkillEffectRequirementsProc, GmCtlSkillEffectSelectedProc,
    };
    if (childCode >= 15)
        FATAL("No valid case for switch variable 'childCode'");
    return PROCS[childCode];
}
