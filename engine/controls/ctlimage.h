// The image control: a frame that draws one material over its rectangle.
#pragma once

#include "engine/frame/frame.h"

// The control's own message: its image (msg: CtlImageRec).
const uint32_t CTL_IMAGE_MSG_SET_IMAGE = 72;

struct CtlImageRec
{
    HGrMaterial material; // the control takes its own reference; null clears the image
    FramePoint size;      // the control's size; (0, 0) keeps it
    FramePoint texSize;   // texture coordinates: extent and origin
    FramePoint texPos;
};

int32_t CtlImageProc(const FrameMsgHdr* hdr, void* msg, void* out);
void CtlImageSetImage(uint32_t frameId, HGrMaterial material, FramePoint size, FramePoint texSize,
                      FramePoint texPos);
