// The stat line: a name and a value side by side.
#include "game/ui/controls/uictlstatline.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"

#include <cstdlib>

namespace {

const uint32_t STAT_NAME_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_PARENT_UPDATE;
const uint32_t STAT_VALUE_STYLES = FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_PARENT_UPDATE;
const uint32_t STAT_PLACE_VALUE = 0x8A; // right edge, centred, consumes its width
const uint32_t STAT_PLACE_NAME = 0x86;  // left edge, centred, consumes its width
const float STAT_BORDER = 2;

class CUiCtlStat : public CtlInstance<CUiCtlStat>
{
  public:
    void OnCreate(const FrameMsgHdr*, void*) override
    {
        const uint32_t name = FrameCreate(m_frameId, STAT_NAME_STYLES, UI_CTL_STAT_CHILD_NAME,
                                          CtlTextProc, nullptr, nullptr);
        CtlTextSetColor(name, UI_CTL_TEXT_COLOR_HOT);
        FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        const uint32_t value = FrameCreate(m_frameId, STAT_VALUE_STYLES, UI_CTL_STAT_CHILD_VALUE,
                                           UiCtlStatValueProc, nullptr, nullptr);
        FrameSetMouseFlags(value, 0, 0xFFFFFFFF);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

} // namespace

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            CUiCtlStat::Create(hdr, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            CUiCtlStat::Destroy(hdr);
            return 0;
        case FRAME_MSG_GET_MARGINS:
            ASSERT_MSG(out, "clientBorder");
            UiCtlSetBorder(out, 0, STAT_BORDER, 0, STAT_BORDER);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            const CUiCtlStat* stat = CUiCtlStat::Ptr(hdr);
            FrameRect margins{0, 0, size[0], size[1]};
            FramePlace(stat->Child(UI_CTL_STAT_CHILD_VALUE), STAT_PLACE_VALUE, &margins);
            FramePlace(stat->Child(UI_CTL_STAT_CHILD_NAME), STAT_PLACE_NAME, &margins);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const CUiCtlStat* stat = CUiCtlStat::Ptr(hdr);
            FrameRect margins{0, 0, rec->maxWidth, rec->maxHeight};
            FramePoint occupied{0, 0};
            FrameMeasurePlace(stat->Child(UI_CTL_STAT_CHILD_VALUE), STAT_PLACE_VALUE, &margins,
                              &occupied);
            FrameMarginsInsetMeasure(UI_CTL_STAT_VALUE_GAP, FRAME_MARGINS_RIGHT, &margins,
                                     &occupied);
            FrameMeasurePlace(stat->Child(UI_CTL_STAT_CHILD_NAME), STAT_PLACE_NAME, &margins,
                              &occupied);
            *rec->size = occupied;
            return 0;
        }
        case UI_CTL_STAT_MSG_SET_NAME:
            ASSERT_MSG(msg, "codedName");
            CtlTextSetCoded(FrameGetChild(frameId, UI_CTL_STAT_CHILD_NAME),
                            static_cast<const char16_t*>(msg));
            return 0;
        case UI_CTL_STAT_MSG_SET_TEXT:
            ASSERT_MSG(msg, "codedText");
            CtlTextSetCoded(FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE),
                            static_cast<const char16_t*>(msg));
            return 0;
        case UI_CTL_STAT_MSG_SET_NUMBER: {
            const int32_t number = int32_t(intptr_t(msg));
            const uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
            CtlTextSetCoded(
                FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE),
                TextEncode(number < 0 ? UI_CTL_STAT_TEXT_NEGATIVE : UI_CTL_STAT_TEXT_NUMBER,
                           TEXT_PARAM_NUMBER_1, unsigned(magnitude), TEXT_PARAM_END));
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
