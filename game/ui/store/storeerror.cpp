/*
 * Builds a status line from two child frames, an icon with id 0 and a text with id 1. The frame's
 * procedure adds both once the base has handled creation; after that, size and measure requests
 * share one layout function, and the set message only swaps the icon's image. The lines share one
 * image list.
 */
#include "game/ui/store/storeerror.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

HFrameImageList sm_imageList = nullptr;

// Works in two modes. With desired set it only measures: the text gets what the icon and a gap of
// half a font height leave, never below zero, so an icon 32 wide, a gap of 8 and a maxWidth of 200
// leave 160. With desired null it places both children, and maxWidth is unused.
void StoreerrorLayout(uint32_t frameId, FramePoint* desired, float maxWidth, const void* rectMsg)
{
    const float h = FrameGetFontHeight(frameId) / 2;
    const uint32_t icon = FrameGetChild(frameId, 0);
    const uint32_t text = FrameGetChild(frameId, 1);
    const FramePoint iconSize = FrameMeasureUnbounded(icon);
    if (desired) {
        const FramePoint textSize = FrameMeasure(text, FramePoint{std::max(0.0f, maxWidth - iconSize.x - h), 0});
        *desired = FramePoint{iconSize.x + textSize.x + h, std::max(iconSize.y, textSize.y)};
        return;
    }
    FrameRect margins = StoreClientRect(frameId, rectMsg);
    // The icon consumes its width, so the text's left edge starts after it.
    FramePlace(icon, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_WIDTH,
               &margins);
    FrameMarginsInset(h, FRAME_MARGINS_LEFT, &margins);
    FramePlace(text, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins);
}

// The status line: its icon and text are laid out on every size and
// measured without the base.
class CStoreStatusLine : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override { StoreerrorLayout(m_frameId, nullptr, 0, msg); }

    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        if (rec && rec->size)
            StoreerrorLayout(m_frameId, rec->size, rec->maxWidth, nullptr);
        KeepFromBase();
    }
};

} // namespace

int32_t StoreStatusLineImage(uint32_t frameId)
{
    const uint32_t icon = FrameGetChild(frameId, 0);
    return icon ? CtlImageListGetIndex(icon) : -1;
}

int32_t StoreStatusLineProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (UiCtlClassImageLists(hdr,
                             {{&sm_imageList, UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32},
                                                              {64, 64}, UI_ART_CHECK_MARKS, 4)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The children follow the base's own creation.
            const int32_t result = UiCtlBoundProc<CStoreStatusLine, FrameDefProc>(hdr, msg, out);
            // Image 1 is also what a zero flag selects later, so a new line starts in the unset
            // state.
            CtlImageRecord image{sm_imageList, 1};
            FrameCreate(hdr->frameId, 0, 0, CtlImageListProc, &image, nullptr);
            const char16_t* text = FrameCreateParam<char16_t>(msg);
            FrameCreate(hdr->frameId, STORE_STYLE_CHILD, 1, CtlTextProc,
                        const_cast<char16_t*>(text), nullptr);
            return result;
        }
        case STORE_STATUS_MSG_SET:
            // msg itself is the flag and is not dereferenced.
            CtlImageListSetImage(FrameGetChild(hdr->frameId, 0), sm_imageList, msg ? 3 : 1);
            return 0;
        default:
            return UiCtlBoundProc<CStoreStatusLine, FrameDefProc>(hdr, msg, out);
    }
}
