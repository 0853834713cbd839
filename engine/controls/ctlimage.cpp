// The image control.
#include "engine/controls/ctlimage.h"

namespace {

struct CtlImage
{
    HGrMaterial material = nullptr;
    FramePoint texSize{1, 1};
    FramePoint texPos{0, 0};
};

} // namespace

int32_t CtlImageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            *hdr->param = MEM_NEW(CtlImage);
            return 0;
        case FRAME_MSG_DESTROY:
            if (auto* image = static_cast<CtlImage*>(*hdr->param)) {
                if (image->material)
                    HandleClose(image->material);
                MEM_DELETE(image);
                *hdr->param = nullptr;
            }
            return 0;
        case FRAME_MSG_DRAW: {
            auto* image = static_cast<CtlImage*>(*hdr->param);
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            if (image && image->material && draw->layer == 0)
                FrameSetLayerMaterial(hdr->frameId, draw->rect, image->material, image->texSize,
                                      image->texPos, draw->layer, draw->modelOut);
            return 0;
        }
        case CTL_IMAGE_MSG_SET_IMAGE: {
            auto* image = static_cast<CtlImage*>(*hdr->param);
            const auto* rec = static_cast<const CtlImageRec*>(msg);
            if (!image)
                return 0;
            if (image->material)
                HandleClose(image->material);
            image->material = rec->material ? HandleDuplicate(rec->material) : nullptr;
            image->texSize = rec->texSize;
            image->texPos = rec->texPos;
            if (rec->size.x > 0 && rec->size.y > 0)
                FrameSetOffset(hdr->frameId, rec->size);
            FrameInvalidateContent(hdr->frameId);
            return 1;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

void CtlImageSetImage(uint32_t frameId, HGrMaterial material, FramePoint size, FramePoint texSize,
                      FramePoint texPos)
{
    ASSERT(frameId);
    CtlImageRec rec{material, size, texSize, texPos};
    FrameSendMessage(frameId, CTL_IMAGE_MSG_SET_IMAGE, &rec, nullptr);
}
