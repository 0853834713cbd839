// The screen flash: one material of a single-colour texture over the frame.
#include "game/ui/game/view/gmscreenflash.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

// Lays one colour over a parent frame and lets it fade away. GmScreenFlashShow destroys a flash
// still under the view, creates a new child with the caller's record as create parameter, and
// starts a fade that ends in the frame's destruction. The frame's class builds its material from
// the colour on creation, attaches it to a layer when content is built, and releases it on
// destruction.
const unsigned SCREENFLASH_LAYER = 8;
const uint32_t SCREENFLASH_STYLES = FRAME_STYLE_FILL_PARENT;
const int32_t SCREENFLASH_DEPTH = 1;

HGrMaterial ScreenflashMaterial(uint32_t color)
{
    HGrTexture texture = GrBuildColorTexture(color);
    if (!texture)
        return nullptr;
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t stage = UI_CTL_IMAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, GR_MATERIAL_FLAGS_SCREEN, 0);
    // The texture handle is closed whether or not the material was created, so the material is the
    // one thing the caller has to release.
    HandleClose(texture);
    return material;
}

} // namespace

namespace {

class CScreenFlash : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* rec = FrameCreateParam<GmScreenFlashRec>(msg);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        m_material = rec ? ScreenflashMaterial(rec->color) : nullptr;
        KeepFromBase();
    }

    void OnDestroy() override
    {
        UiCtlRelease(&m_material);
        KeepFromBase();
    }

    void OnBuildContent(void* msg) override
    {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        // The invalid layers come as a bit mask, so layer 8 is tested as 1 << 8 = 0x100.
        if (m_material && (rec->invalidLayers & (1u << SCREENFLASH_LAYER)))
            FrameSetLayerMaterial(m_frameId, rec->clientRect, m_material, FramePoint{1, 1},
                                  FramePoint{0, 0}, SCREENFLASH_LAYER, nullptr);
    }

  private:
    HGrMaterial m_material = nullptr;
};

} // namespace

int32_t ScreenFlashProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CScreenFlash>(hdr, msg, out);
}

uint32_t GmScreenFlashShow(uint32_t view, const GmScreenFlashRec* rec)
{
    if (!rec) {
        LOG_AT(2, "Screen flash without its record; dropped");
        return 0;
    }
    // The flash has one child code per view, so the old frame must go before a new one takes the
    // code.
    if (const uint32_t old = FrameGetChild(view, GM_SCREEN_FLASH_CHILD))
        FrameDestroy(old);
    const uint32_t flash =
        FrameCreate(view, SCREENFLASH_STYLES, GM_SCREEN_FLASH_CHILD, ScreenFlashProc,
                    const_cast<GmScreenFlashRec*>(rec), u"ScreenFlash");
    if (!flash)
        return 0;
    FrameSetDepth(flash, SCREENFLASH_DEPTH);
    FrameFadeOpacity(flash, GM_SCREEN_FLASH_OPACITY, 0, GM_SCREEN_FLASH_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    return flash;
}
