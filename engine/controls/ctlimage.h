// Two picture controls. The image-list control shows one image of a frame
// image list; the image control shows a material stretched, letterboxed
// (contain) or cropped (cover) to the frame, with optional texture-coordinate
// transforms. Both take no mouse input until their owner sets mouse flags,
// and then report presses to their parent.
#pragma once

#include "engine/controls/ctlbase.h"

// Image-list control messages.
enum : uint32_t
{
    CTLIMAGELIST_MSG_GET_IMAGE = 70, // out: CtlImageRecord (a new duplicate of the list)
    CTLIMAGELIST_MSG_GET_INDEX = 71, // out: uint32_t
    CTLIMAGELIST_MSG_SET_INDEX = 72, // msg: the index as a value
    CTLIMAGELIST_MSG_SET_IMAGE = 73, // msg: const CtlImageRecord*
};

// Image control messages.
enum : uint32_t
{
    CTLIMG_MSG_IMAGE_TO_FRAME = 70, // msg, out: FramePoint
    CTLIMG_MSG_FRAME_TO_IMAGE = 71, // msg, out: FramePoint
    CTLIMG_MSG_SET_IMAGE = 72,      // msg: const CtlImgMaterialRec*
    CTLIMG_MSG_SET_TRANSFORMS = 73, // msg: const CtlImgTransformsRec*
};

// Image control styles; with none of them the picture is stretched.
const uint32_t CTLIMG_STYLE_COVER = 0x2000;        // cover, centred
const uint32_t CTLIMG_STYLE_COVER_ORIGIN = 0x4000; // cover, anchored at the origin
const uint32_t CTLIMG_STYLE_CONTAIN = 0x8000;      // letterbox

// Notifications of both controls to their parent.
const uint32_t CTLIMG_NOTIFY_FOCUS = 6;    // value: the gained flag
const uint32_t CTLIMG_NOTIFY_PRESSED = 7;  // value: the mouse record
const uint32_t CTLIMG_NOTIFY_DRAG_END = 8; // value: the drag record

const unsigned CTLIMG_LAYER = 5;

// What the image-list control shows; index -1 shows nothing.
struct CtlImageRecord
{
    HFrameImageList imageList;
    int32_t imageIndex;
};

struct CtlImgMaterialRec
{
    HGrMaterial material; // null shows nothing
    FramePoint uvSize;
    FramePoint uvOrigin;
    FramePoint imageDims; // the picture's natural size
};

struct CtlImgTransform
{
    uint32_t stage;
    float rows[3][4];
};

struct CtlImgTransformsRec
{
    unsigned count;
    const CtlImgTransform* transforms;
};

// Create parameters: a CtlImageRecord* and a CtlImgMaterialRec*, or null.
int32_t CtlImageListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlImgProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The caller closes the returned list.
HFrameImageList CtlImageListGetImage(uint32_t frameId, int32_t* imageIndex);
void CtlImageListGetImageRecord(uint32_t frameId, CtlImageRecord* image);
int32_t CtlImageListGetIndex(uint32_t frameId);
void CtlImageListSetIndex(uint32_t frameId, int32_t imageIndex);
void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, int32_t imageIndex);

FramePoint CtlImgImageToFrame(uint32_t frameId, FramePoint uv);
FramePoint CtlImgFrameToImage(uint32_t frameId, FramePoint point);
void CtlImgSetImage(uint32_t frameId, HGrMaterial material, FramePoint imageDims, FramePoint uvSize,
                    FramePoint uvOrigin);
void CtlImgSetTransforms(uint32_t frameId, unsigned count, const CtlImgTransform* transforms);
