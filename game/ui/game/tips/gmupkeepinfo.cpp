// The upkeep tooltip: three lines stacked from the top on the game tooltip.
#include "game/ui/game/tips/gmupkeepinfo.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uitext.h"

namespace {

const uint32_t UPKEEPINFO_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// Used for measuring and for placing alike, so the measured size matches the later layout.
const uint32_t UPKEEPINFO_PLACE = 0x114;
const uint32_t UPKEEPINFO_CLASS_FLAG = 0x20;
const uint32_t UPKEEPINFO_TEXT_HINT = 1114;

// The code given here is the one UpkeepinfoPlace later looks the line up by, and it also sets the
// line's position in the stack.
void UpkeepinfoLine(uint32_t frameId, uint32_t code, uint32_t color, const char16_t* coded)
{
    const uint32_t text =
        FrameCreate(frameId, UPKEEPINFO_TEXT_STYLES, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, 0);
    CtlTextSetColor(text, color);
    CtlTextSetCoded(text, coded ? coded : u"");
}

void UpkeepinfoCreate(uint32_t frameId, const UpkeepInfoCreateParam& param)
{
    const ConstSkill* skill = ConstSkillGet(param.skill);
    UpkeepinfoLine(frameId, 0, 0xffffff80, skill ? TextEncodeId(skill->name) : u"");
    // A name is asked for character agents alone. Other agents, and characters whose name is null
    // or empty, get UI_TEXT_NO_NAME.
    const char16_t* name = nullptr;
    if (AvGetType(param.agent) == UPKEEP_INFO_AGENT_TYPE_CHARACTER)
        name = CharCliAgentGetName(param.agent);
    UpkeepinfoLine(frameId, 1, 0xffffffff,
                   name && name[0] ? name : TextEncodeId(UI_TEXT_NO_NAME));
    UpkeepinfoLine(frameId, 2, 0xffffffff, TextEncodeId(UPKEEPINFO_TEXT_HINT));
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
}

// One walk serves both passes, so they cannot drift apart. The margins carry the space left from
// line to line; the occupied size is filled when measuring and stays zero when placing.
FramePoint UpkeepinfoPlace(uint32_t frameId, float width, float height, bool measure)
{
    FrameRect margins{0, 0, width, height};
    FramePoint occupied{0, 0};
    // Covers codes 0 to 2 from UpkeepinfoCreate; a further line needs a higher bound. A child that
    // is not there is skipped and takes no space.
    for (uint32_t code = 0; code < 3; ++code) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child)
            continue;
        if (measure)
            FrameMeasurePlace(child, UPKEEPINFO_PLACE, &margins, &occupied);
        else
            FramePlace(child, UPKEEPINFO_PLACE, &margins);
    }
    return occupied;
}

} // namespace

int32_t UpkeepInfoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // The class flag is added to the flags already set, leaving those in place.
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseFlags |= UPKEEPINFO_CLASS_FLAG;
            return FrameAnswerBase(msg, UiCtlTipProc);
        case FRAME_MSG_CREATE: {
            const auto* param =
                FrameCreateParam<UpkeepInfoCreateParam>(msg);
            // The record is required, since it is dereferenced on the next line.
            ASSERT_MSG(param, "msg.createParam");
            UpkeepinfoCreate(hdr->frameId, *param);
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const FramePoint size = FrameRectChangedSize(msg);
            UpkeepinfoPlace(hdr->frameId, size.x, size.y, false);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FrameAnswerMeasure(msg,
                               UpkeepinfoPlace(hdr->frameId, rec->maxWidth, rec->maxHeight, true));
            // Returns at once so the base procedure does not handle the measure as well; create
            // and resize do go on to it.
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
