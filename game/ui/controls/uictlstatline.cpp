// The stat line: a name and a value side by side.
#include "game/ui/controls/uictlstatline.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <cstdlib>

namespace {

// Builds a line from two text children, a name on the left and a value on the right, and keeps its
// content in those children, not in the bound object. UiCtlStatProc writes names, texts and
// numbers straight into the child concerned and leaves the other messages to CUiCtlStat, which
// creates, measures and places the children. Setting a text therefore needs the children that
// OnCreate makes.
const uint32_t STAT_NAME_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t STAT_VALUE_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// Consuming the width takes the placed child's share out of the margins, so the child placed next
// gets what is left.
const uint32_t STAT_PLACE_VALUE =
    FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH;
const uint32_t STAT_PLACE_NAME =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_WIDTH;
const float STAT_BORDER = 2;

class CUiCtlStat : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnGetBorder(void* out) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

  private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
};

void CUiCtlStat::OnCreate(void* /*msg*/)
{
    // The child codes given here are how the layout and the set messages find the two texts again.
    const uint32_t name = FrameCreate(m_frameId, STAT_NAME_STYLES, UI_CTL_STAT_CHILD_NAME,
                                      CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(name, UI_COLOR_LABEL);
    FrameSetMouseFlags(name, 0, UI_CTL_MOUSE_ALL);
    const uint32_t value = FrameCreate(m_frameId, STAT_VALUE_STYLES, UI_CTL_STAT_CHILD_VALUE,
                                       UiCtlStatValueProc, nullptr, nullptr);
    FrameSetMouseFlags(value, 0, UI_CTL_MOUSE_ALL);
    KeepFromBase();
}

void CUiCtlStat::OnGetBorder(void* out)
{
    ASSERT_MSG(out, "clientBorder");
    UiCtlSetBorder(out, 0, STAT_BORDER, 0, STAT_BORDER);
    KeepFromBase();
}

void CUiCtlStat::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    // Order matters, since both calls work on the same margins: the value takes the width it needs
    // first and the name has to do with the rest.
    FramePlace(Child(UI_CTL_STAT_CHILD_VALUE), STAT_PLACE_VALUE, &margins);
    FramePlace(Child(UI_CTL_STAT_CHILD_NAME), STAT_PLACE_NAME, &margins);
}

void CUiCtlStat::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameRect margins{0, 0, rec->maxWidth, rec->maxHeight};
    // Starts at nothing and is passed through each step below, so that it ends as the size of the
    // whole line. The value comes first, as in OnSize, so the name is measured against the width
    // left over.
    FramePoint occupied{0, 0};
    FrameMeasurePlace(Child(UI_CTL_STAT_CHILD_VALUE), STAT_PLACE_VALUE, &margins, &occupied);
    FrameMarginsInsetMeasure(UI_CTL_STAT_VALUE_GAP, FRAME_MARGINS_RIGHT, &margins, &occupied);
    FrameMeasurePlace(Child(UI_CTL_STAT_CHILD_NAME), STAT_PLACE_NAME, &margins, &occupied);
    FrameAnswerMeasure(msg, occupied);
    KeepFromBase();
}

} // namespace

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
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
            // The number is the message pointer itself. A null msg is simply 0, which is why there
            // is no assertion here as there is for the two texts.
            const int32_t number = int32_t(intptr_t(msg));
            // Negating in unsigned arithmetic keeps the lowest number valid: -2147483648 gives
            // 2147483648, which a signed negation could not hold. For -5 the result is 5, and the
            // sign comes from the choice of text below.
            const uint32_t magnitude = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
            CtlTextSetCoded(FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE),
                            TextEncode(number < 0 ? UI_TEXT_NEGATIVE_NUMBER : UI_TEXT_NUMBER,
                                       TEXT_PARAM_NUMBER_1, unsigned(magnitude), TEXT_PARAM_END));
            return 0;
        }
        default:
            return UiCtlBoundProc<CUiCtlStat>(hdr, msg, out);
    }
}
