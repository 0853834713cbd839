// The image-list and image controls.
#include "engine/controls/ctlimage.h"

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grgeom.h"

namespace {

// State behind CtlImageListProc: one image list and an index into it. Drawing and measuring both
// need a list and an index other than -1, so a control created without a record stays blank and
// measures 0 by 0 until CTLIMAGELIST_MSG_SET_IMAGE arrives.
class CImageList : public CtlInstance<CImageList>
{
  public:
    ~CImageList() override
    {
        if (m_imageList)
            HandleClose(m_imageList);
    }
    // Takes its own duplicate of the list, so the caller keeps its handle and still has to close
    // it. The list must not be null; an index of -1 is the way to show nothing.
    void Set(const CtlImageRecord& image)
    {
        ASSERT_MSG(image.imageList, "image.imageList");
        // Duplicate before closing: if the caller passes the very handle held here, closing first
        // would leave nothing valid to duplicate.
        HFrameImageList dup = HandleDuplicate(image.imageList);
        if (m_imageList)
            HandleClose(m_imageList);
        m_imageList = dup;
        m_index = image.imageIndex;
        FrameInvalidateLayers(m_frameId, 1u << CTLIMG_LAYER);
    }

    HFrameImageList m_imageList = nullptr;
    int32_t m_index = -1;
};

// State behind CtlImgProc. Set replaces the material and its geometry, BuildImage turns them into
// a layer and records where the picture landed, and the two coordinate messages read that record.
class CImg : public CtlInstance<CImg>
{
  public:
    ~CImg() override
    {
        if (m_material)
            HandleClose(m_material);
    }
    // Unlike the image-list control, this one accepts a null material, which drops the held one.
    // The other fields are stored even then, so imageDims still decides the measured size.
    void Set(const CtlImgMaterialRec& rec)
    {
        // The new handle is taken before the old one is closed, so that setting the same material
        // again works.
        HGrMaterial dup = rec.material ? HandleDuplicate(rec.material) : nullptr;
        if (m_material)
            HandleClose(m_material);
        m_material = dup;
        m_uvSize = rec.uvSize;
        m_uvOrigin = rec.uvOrigin;
        m_imageDims = rec.imageDims;
        FrameInvalidateContent(m_frameId);
        // m_imageDims is the basis of the answer to FRAME_MSG_MEASURE, so a new picture can change
        // the frame's size as well as its content.
        FrameUpdateRect(m_frameId);
    }

    FramePoint m_imageDims{0, 0};
    // Where the whole picture lies in frame coordinates, as left, bottom, right, top. With a cover
    // style it reaches beyond the frame, because it includes the cropped parts. It stays all zero
    // until the first build with a material.
    FrameRect m_drawn{0, 0, 0, 0};
    HGrMaterial m_material = nullptr;
    FramePoint m_uvSize{0, 0};
    FramePoint m_uvOrigin{0, 0};
    TArray<CtlImgTransform> m_transforms{4};
};

// Messages both controls handle the same way; true when handled.
void CommonInput(const FrameMsgHdr* hdr, void* msg)
{
    switch (hdr->msgId) {
        case FRAME_MSG_BUTTON_DOWN:
            FrameNotifyParent(hdr->frameId, CTLIMG_NOTIFY_PRESSED, uintptr_t(msg), 0);
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            FrameNotifyParent(hdr->frameId, CTLIMG_NOTIFY_FOCUS, uintptr_t(msg), 0);
            break;
        case FRAME_MSG_DRAG_END:
            FrameNotifyParent(hdr->frameId, CTLIMG_NOTIFY_DRAG_END, uintptr_t(msg), 0);
            break;
        default:
            break;
    }
}

// Picks the quad to draw and the part of the texture to put on it from the styles. Cover keeps the
// quad at frame size and narrows the texture range; contain keeps the range and shrinks the quad.
// Leaving early keeps the previous m_drawn.
void BuildImage(CImg* img, const FrameMsgHdr* hdr, const FrameContentBuiltRec* rec)
{
    if (!img->m_material || !(rec->invalidLayers & (1u << CTLIMG_LAYER)))
        return;
    const float w = rec->clientWidth;
    const float h = rec->clientHeight;
    // An aspect ratio of 0 marks an empty frame or picture. Both fitted modes then drop out, which
    // keeps the divisions by fa and ia below away from zero, and the picture is stretched.
    const float fa = h > 0 ? w / h : 0;
    const float ia = img->m_imageDims.y > 0 ? img->m_imageDims.x / img->m_imageDims.y : 0;
    FrameRect quad{0, 0, w, h};
    FramePoint uvSize = img->m_uvSize;
    FramePoint uvOrigin = img->m_uvOrigin;
    const uint32_t styles = hdr->styles;
    const bool cover = (styles & (CTLIMG_STYLE_COVER | CTLIMG_STYLE_COVER_ORIGIN)) != 0;
    if (fa > 0 && ia > 0 && cover) {
        // s is the visible share of the picture on each axis. A 100x100 frame with a 200x100
        // picture has fa 1 and ia 2, so s is {0.5, 1}: half the width shows.
        const FramePoint s = fa <= ia ? FramePoint{fa / ia, 1} : FramePoint{1, ia / fa};
        // The size of the whole picture at the drawn scale: 100 / 0.5 gives 200x100 in the example
        // above.
        const FramePoint size{w / s.x, h / s.y};
        if (styles & CTLIMG_STYLE_COVER) {
            // Centring puts half the overhang on each side: the example gives left -50 and, below,
            // right 150. The texture origin moves in by a quarter of uvSize.x to match. This style
            // wins when both cover styles are set.
            img->m_drawn = FrameRect{-(size.x - w) / 2, -(size.y - h) / 2, 0, 0};
            uvOrigin = FramePoint{uvOrigin.x + uvSize.x * 0.5f * (1 - s.x),
                                  uvOrigin.y + uvSize.y * 0.5f * (1 - s.y)};
        } else {
            img->m_drawn = FrameRect{0, 0, 0, 0};
        }
        img->m_drawn.right = img->m_drawn.left + size.x;
        img->m_drawn.top = img->m_drawn.bottom + size.y;
        uvSize = FramePoint{uvSize.x * s.x, uvSize.y * s.y};
    } else if (fa > 0 && ia > 0 && (styles & CTLIMG_STYLE_CONTAIN)) {
        // Here s is the share of the frame that the picture fills. A 200x100 picture in a 100x100
        // frame gives {1, 0.5}, so y is 25 and the picture covers heights 25 to 75.
        const FramePoint s = fa <= ia ? FramePoint{1, fa / ia} : FramePoint{ia / fa, 1};
        const float x = w / 2 * (1 - s.x);
        const float y = h / 2 * (1 - s.y);
        img->m_drawn = FrameRect{x, y, x + w * s.x, y + h * s.y};
        quad = img->m_drawn;
    } else {
        img->m_drawn = quad;
    }
    HGrModel model = nullptr;
    FrameSetLayerMaterial(hdr->frameId, quad, img->m_material, uvSize, uvOrigin, CTLIMG_LAYER,
                          &model);
    if (!model)
        return;
    // The transforms belong to the model that was just made, so they are applied again on each
    // build. The matrix restarts from identity for each entry; otherwise one stage's transform
    // would carry over into the next.
    for (unsigned i = 0; i < img->m_transforms.Count(); ++i) {
        const CtlImgTransform& t = img->m_transforms[i];
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, t.rows[0], t.rows[1], t.rows[2]);
        GrModelSetTextureTransform(model, t.stage);
    }
    // The model handle handed out by FrameSetLayerMaterial is this function's to close.
    HandleClose(model);
}

} // namespace

int32_t CtlImageListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return 0; // no base; the class messages of the procedure itself
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
            CImageList* list = CImageList::Create(hdr, msg);
            FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
            // For the create message msg points to the parameter pointer, not to the record
            // itself. Either level may be null, and the control then starts empty.
            if (void* param = msg ? *static_cast<void**>(msg) : nullptr)
                list->Set(*static_cast<const CtlImageRecord*>(param));
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(hdr->param && *hdr->param, "obj");
            // Deletes the object and with it the list handle, so this case must return before
            // CImageList::Ptr is reached below.
            CImageList::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CImageList* list = CImageList::Ptr(hdr);
    CommonInput(hdr, msg);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
            if (list->m_imageList && list->m_index != -1)
                FrameSetLayerImage(
                    hdr->frameId, FrameRect{0, 0, rec->clientWidth, rec->clientHeight},
                    list->m_imageList, unsigned(list->m_index), CTLIMG_LAYER, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The size comes from the list as a whole, not from the index, and is not fitted to
            // the limits in the measure record.
            FrameAnswerMeasure(msg, list->m_imageList && list->m_index != -1
                                        ? FrameImageListGetDims(list->m_imageList)
                                        : FramePoint{0, 0});
            break;
        }
        case CTLIMAGELIST_MSG_GET_IMAGE: {
            ASSERT_MSG(out, "image");
            auto* rec = static_cast<CtlImageRecord*>(out);
            rec->imageList = list->m_imageList ? HandleDuplicate(list->m_imageList) : nullptr;
            rec->imageIndex = list->m_index;
            return 0;
        }
        case CTLIMAGELIST_MSG_GET_INDEX:
            ASSERT_MSG(out, "imageIndex");
            *static_cast<int32_t*>(out) = list->m_index;
            return 0;
        case CTLIMAGELIST_MSG_SET_INDEX:
            // An index means nothing without a list, so an image must have been set first, at
            // creation or by message.
            ASSERT_MSG(list->m_imageList, "m_imageList");
            list->m_index = int32_t(intptr_t(msg));
            FrameInvalidateLayers(hdr->frameId, 1u << CTLIMG_LAYER);
            return 0;
        case CTLIMAGELIST_MSG_SET_IMAGE:
            list->Set(*static_cast<const CtlImageRecord*>(msg));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t CtlImgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return 0; // no base; the class messages of the procedure itself
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            CImg* img = CImg::Create(hdr, msg);
            FrameSetMouseFlags(hdr->frameId, 0, 0xffffffff);
            if (void* param = msg ? *static_cast<void**>(msg) : nullptr)
                img->Set(*static_cast<const CtlImgMaterialRec*>(param));
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CImg::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    CImg* img = CImg::Ptr(hdr);
    CommonInput(hdr, msg);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            BuildImage(img, hdr, static_cast<const FrameContentBuiltRec*>(msg));
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FramePoint size = img->m_imageDims;
            // Shrinks to the width limit and then to the height limit, keeping proportions and
            // never enlarging. A 400x300 picture within 200x100 becomes 200x150, then about
            // 133x100. The second step can only reduce the width, so the first limit still holds.
            if (size.x > rec->maxWidth && size.x > 0) {
                size.y *= rec->maxWidth / size.x;
                size.x = rec->maxWidth;
            }
            if (size.y > rec->maxHeight && size.y > 0) {
                size.x *= rec->maxHeight / size.y;
                size.y = rec->maxHeight;
            }
            FrameAnswerMeasure(msg, size);
            break;
        }
        case CTLIMG_MSG_IMAGE_TO_FRAME: {
            const auto* uv = static_cast<const FramePoint*>(msg);
            // Texture coordinates run downwards and frame coordinates upwards, hence 1 - y. With a
            // picture drawn at {0, 25, 100, 75}, the point (0.5, 0) maps to (50, 75), the middle
            // of its top edge.
            const FrameRect& r = img->m_drawn;
            *static_cast<FramePoint*>(out) = FramePoint{
                r.left + uv->x * (r.right - r.left), r.bottom + (1 - uv->y) * (r.top - r.bottom)};
            return 0;
        }
        case CTLIMG_MSG_FRAME_TO_IMAGE: {
            const auto* p = static_cast<const FramePoint*>(msg);
            const FrameRect& r = img->m_drawn;
            const float w = r.right - r.left;
            const float h = r.top - r.bottom;
            *static_cast<FramePoint*>(out) =
                w == 0 || h == 0 ? FramePoint{0, 0}
                                 : FramePoint{(p->x - r.left) / w, 1 - (p->y - r.bottom) / h};
            return 0;
        }
        case CTLIMG_MSG_SET_IMAGE:
            img->Set(*static_cast<const CtlImgMaterialRec*>(msg));
            return 0;
        case CTLIMG_MSG_SET_TRANSFORMS: {
            const auto* rec = static_cast<const CtlImgTransformsRec*>(msg);
            // The new set replaces the old one, so a count of 0 removes the transforms. The
            // entries are stored by value.
            img->m_transforms.SetCount(0);
            img->m_transforms.Append(rec->transforms, rec->count);
            FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

HFrameImageList CtlImageListGetImage(uint32_t frameId, int32_t* imageIndex)
{
    // These values remain if the frame does not answer. List and index come from one message, so
    // they belong together.
    CtlImageRecord rec{nullptr, -1};
    CtlImageListGetImageRecord(frameId, &rec);
    if (imageIndex)
        *imageIndex = rec.imageIndex;
    return rec.imageList;
}

void CtlImageListGetImageRecord(uint32_t frameId, CtlImageRecord* image)
{
    ASSERT(frameId);
    ASSERT_MSG(image, "image");
    FrameSendMessage(frameId, CTLIMAGELIST_MSG_GET_IMAGE, nullptr, image);
}

int32_t CtlImageListGetIndex(uint32_t frameId)
{
    ASSERT(frameId);
    return FrameAsk<int32_t>(frameId, CTLIMAGELIST_MSG_GET_INDEX, -1);
}

void CtlImageListSetIndex(uint32_t frameId, int32_t imageIndex)
{
    ASSERT(frameId);
    // The index travels as a pointer-sized value; going through intptr_t on both sides brings -1
    // back intact.
    FrameSendMessage(frameId, CTLIMAGELIST_MSG_SET_INDEX,
                     reinterpret_cast<void*>(intptr_t(imageIndex)), nullptr);
}

void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, int32_t imageIndex)
{
    ASSERT(frameId);
    CtlImageRecord rec{imageList, imageIndex};
    FrameSendMessage(frameId, CTLIMAGELIST_MSG_SET_IMAGE, &rec, nullptr);
}

FramePoint CtlImgImageToFrame(uint32_t frameId, FramePoint uv)
{
    ASSERT(frameId);
    return FrameAsk<FramePoint>(frameId, CTLIMG_MSG_IMAGE_TO_FRAME, {}, &uv);
}

FramePoint CtlImgFrameToImage(uint32_t frameId, FramePoint point)
{
    ASSERT(frameId);
    return FrameAsk<FramePoint>(frameId, CTLIMG_MSG_FRAME_TO_IMAGE, {}, &point);
}

void CtlImgSetImage(uint32_t frameId, HGrMaterial material, FramePoint imageDims, FramePoint uvSize,
                    FramePoint uvOrigin)
{
    ASSERT(frameId);
    // Filled by position, and the record's order differs from the parameters': imageDims comes
    // last here. All three points have one type, so the compiler would not notice a swap.
    CtlImgMaterialRec rec{material, uvSize, uvOrigin, imageDims};
    FrameSendMessage(frameId, CTLIMG_MSG_SET_IMAGE, &rec, nullptr);
}

void CtlImgSetTransforms(uint32_t frameId, unsigned count, const CtlImgTransform* transforms)
{
    ASSERT(frameId);
    ASSERT(transforms || !count);
    CtlImgTransformsRec rec{count, transforms};
    FrameSendMessage(frameId, CTLIMG_MSG_SET_TRANSFORMS, &rec, nullptr);
}
