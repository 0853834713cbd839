// The screen flash: one material of a single-colour texture over the frame.
#include "game/ui/game/gmscreenflash.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"

namespace {

const unsigned SCREENFLASH_LAYER = 8;
const uint32_t SCREENFLASH_STYLES = 0x80;
const int32_t SCREENFLASH_DEPTH = 1;

// Returns null when either the texture or the material can't be made. The texture handle is closed
// in both outcomes of the material call, so the caller has just the returned material to close.
HGrMaterial ScreenflashMaterial(uint32_t color)
{
    HGrTexture texture = GrBuildColorTexture(color);
    if (!texture)
        return nullptr;
    const unsigned op = 7;
    const uint32_t stage = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3e0, 0);
    HandleClose(texture);
    return material;
}

} // namespace

int32_t ScreenFlashProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The message points at the creation parameter, which is itself the record pointer,
            // hence the double indirection. Without a record the frame still exists but holds no
            // material and draws nothing.
            const auto* rec = msg ? *static_cast<const GmScreenFlashRec* const*>(msg) : nullptr;
            FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
            *hdr->param = rec ? ScreenflashMaterial(rec->color) : nullptr;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (*hdr->param)
                HandleClose(static_cast<HGrMaterial>(*hdr->param));
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            // The material is set again only when this layer is among the invalidated ones: layer
            // 8 is bit 0x100. The base procedure runs afterwards either way.
            if (*hdr->param && (rec->invalidLayers & (1u << SCREENFLASH_LAYER)))
                FrameSetLayerMaterial(hdr->frameId, rec->clientRect,
                                      static_cast<HGrMaterial>(*hdr->param), FramePoint{1, 1},
                                      FramePoint{0, 0}, SCREENFLASH_LAYER, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

uint32_t GmScreenFlashShow(uint32_t view, const GmScreenFlashRec* rec)
{
    if (!rec) {
        LOG_AT(2, "Screen flash without its record; dropped");
        return 0;
    }
    // A view has one flash at a time. The old one goes first because both use the same child id.
    if (const uint32_t old = FrameGetChild(view, GM_SCREEN_FLASH_CHILD))
        FrameDestroy(old);
    const uint32_t flash =
        FrameCreate(view, SCREENFLASH_STYLES, GM_SCREEN_FLASH_CHILD, ScreenFlashProc,
                    const_cast<GmScreenFlashRec*>(rec), u"ScreenFlash");
    if (!flash)
        return 0;
    FrameSetDepth(flash, SCREENFLASH_DEPTH);
    // The fade runs down to opacity 0 and its destroy flag then removes the frame, whose destroy
    // message closes the material. The caller need not destroy the returned frame.
    FrameFadeOpacity(flash, GM_SCREEN_FLASH_OPACITY, 0, GM_SCREEN_FLASH_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    return flash;
}
