// The vendor pages' reward points display.
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"

namespace {

// Shows either the player's reward points or a cost in such points, as the frame's style decides.
// In the first mode the number follows the player's stat; in the second the owner sends the cost
// and its kind and may ask whether the player can afford it. After a change the text is rebuilt
// and then coloured, and a stat change reaches both modes.
const uint32_t VNPOINTS_TEXT_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VNPOINTS_TEXT_COST_SKILL = 1075;
const uint32_t VNPOINTS_TEXT_COST_OTHER = 1081;

class CVnRewardPoints : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        FrameCreate(m_frameId, VNPOINTS_TEXT_STYLES | FRAME_STYLE_FILL_PARENT, 0, CtlTextProc,
                    nullptr, u"Text");
        if (ShowsAvailable())
            value = CharCliGetStat(VN_REWARD_POINTS_STAT);
        Rebuild();
        Recolor();
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
    }

    // Holds the player's balance in the available mode and the cost in the other, so it must not
    // be compared with the stat without knowing the mode.
    uint32_t value = 0;
    // Used only for costs. While it is REWARD_POINTS_KIND_NONE no cost is shown and nothing counts
    // as affordable.
    uint32_t kind = REWARD_POINTS_KIND_NONE;

    bool ShowsAvailable() const
    {
        return FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL) != 0;
    }
    // Reads the stat afresh, so the answer does not depend on when the text was last built.
    // Exactly enough points is enough: 50 against a cost of 50 is true.
    bool CanAfford() const
    {
        return kind != REWARD_POINTS_KIND_NONE && CharCliGetStat(VN_REWARD_POINTS_STAT) >= value;
    }
    void Rebuild() const
    {
        const uint32_t text = FrameGetChild(m_frameId, 0);
        if (ShowsAvailable()) {
            CtlTextSetCoded(text, TextEncode(VENDOR_TEXT_REWARD_POINTS, TEXT_PARAM_NUMBER_1, value,
                                             TEXT_PARAM_END));
        } else if (kind == REWARD_POINTS_KIND_NONE) {
            CtlTextSetCoded(text, TextEncodeId(UI_TEXT_NONE));
        } else {
            ASSERT_MSG(kind < REWARD_POINTS_KIND_NONE, "TEXTSTRS != costTextStr");
            // Kinds 0 and 1 share one text and the higher kinds the other; both take the cost as
            // their number.
            const uint32_t id = kind < 2 ? VNPOINTS_TEXT_COST_SKILL : VNPOINTS_TEXT_COST_OTHER;
            CtlTextSetCoded(text, TextEncode(id, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_END));
        }
    }
    // Without the colour style the text keeps the label colour. With it, the warning colour marks
    // a balance of 0, or a cost that CanAfford refuses, which includes a cost with no kind.
    void Recolor() const
    {
        uint32_t color = UI_COLOR_LABEL;
        if (FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_COLOR)) {
            const bool none =
                ShowsAvailable() ? CharCliGetStat(VN_REWARD_POINTS_STAT) == 0 : !CanAfford();
            if (none)
                color = UI_COLOR_WARNING;
        }
        CtlTextSetColor(FrameGetChild(m_frameId, 0), color);
    }
    // The cost messages make sense only in the cost mode; in the available mode a set cost would
    // overwrite the balance held in value.
    void CheckCostDisplay() const
    {
        ASSERT_MSG(!ShowsAvailable(),
                   "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
    }
};


} // namespace

int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case REWARD_POINTS_MSG_CAN_AFFORD: {
            const CVnRewardPoints* p = UiCtlInstanceOf<CVnRewardPoints>(hdr);
            p->CheckCostDisplay();
            ASSERT_MSG(out, "canBeAfforded");
            *static_cast<uint32_t*>(out) = p->CanAfford();
            return 0;
        }
        case REWARD_POINTS_MSG_SET_COST:
        case REWARD_POINTS_MSG_SET_KIND: {
            CVnRewardPoints* p = UiCtlInstanceOf<CVnRewardPoints>(hdr);
            p->CheckCostDisplay();
            const uint32_t v = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // Cost and kind come in separate messages and in either order, so each one redraws. A
            // cost that arrives before its kind is kept but still reads as none.
            uint32_t& field = hdr->msgId == REWARD_POINTS_MSG_SET_COST ? p->value : p->kind;
            if (field != v) {
                field = v;
                p->Rebuild();
                p->Recolor();
            }
            return 0;
        }
        case GM_MSG_STAT_CHANGED: {
            if (!msg || *static_cast<const uint32_t*>(msg) != VN_REWARD_POINTS_STAT)
                return 0;
            CVnRewardPoints* p = UiCtlInstanceOf<CVnRewardPoints>(hdr);
            // A shown cost does not change with the player's points, only whether it can be
            // afforded, so that mode needs just the new colour.
            if (p->ShowsAvailable()) {
                p->value = CharCliGetStat(VN_REWARD_POINTS_STAT);
                p->Rebuild();
            }
            p->Recolor();
            return 0;
        }
        default:
            return UiCtlBoundProc<CVnRewardPoints>(hdr, msg, out);
    }
}
