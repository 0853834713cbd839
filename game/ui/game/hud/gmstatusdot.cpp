// The agent status dot.
#include "game/ui/game/hud/gmstatusdot.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "game/agentview/agentview.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/view/gmmsg.h"

#include <algorithm>

namespace {

// Shows an agent's status as a strip of small icons that closes up from the right. The control
// remembers one agent id; setting it, or receiving one of the two agent-view messages, changes
// which of the five children are shown. The status itself is not stored: it lives in the
// children's shown state and in the combo child's image index. Measuring and layout both read that
// shown state, so a change to it is followed by a relayout. The two image lists are shared by
// every control of the class.
const uint32_t STATUSDOT_ART_DOTS = 143004;
const uint32_t STATUSDOT_ART_COMBO = 164481;
const float STATUSDOT_SIDE = 16;

HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

void StatusdotRelayout(uint32_t frameId)
{
    FrameUpdateRect(frameId);
    FrameInvalidate(frameId);
}

void StatusdotShow(uint32_t frameId, uint32_t code, bool show)
{
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameShow(child, show ? 1 : 0);
}

void StatusdotSetFlags(uint32_t frameId, uint32_t flags)
{
    // The table ties each dot to its own bit, in no numeric order: flags 0x82 show dots 1 and 2
    // and hide dots 3 and 4.
    for (unsigned i = 0; i < AGENT_STATUS_DOTS; ++i)
        StatusdotShow(frameId, AGENT_STATUS_DOT_CHILD_FIRST_DOT + i,
                      (flags & AGENT_STATUS_DOT_BITS[i]) != 0);
    StatusdotRelayout(frameId);
}

// State 0 means no image, so states 1 to 3 use images 0 to 2 of the list. Without a combo child
// only the relayout is left to do.
void StatusdotSetCombo(uint32_t frameId, uint32_t state)
{
    const uint32_t child = FrameGetChild(frameId, AGENT_STATUS_DOT_CHILD_COMBO);
    if (state >= CHAR_COMBO_STATES) {
        // The agent view reports what the server sent: no image stands for
        // it, so none shows.
        LOG_AT(1, "Combo state %u has no image; the combo image is hidden", unsigned(state));
        state = 0;
    }
    if (child) {
        FrameShow(child, state ? 1 : 0);
        if (state)
            CtlImageListSetIndex(child, int32_t(state - 1));
    }
    StatusdotRelayout(frameId);
}

void StatusdotLayout(uint32_t frameId, float width, float height)
{
    // Places are handed out from the right end and hidden children take none. In a strip of 100 by
    // 20 the side is 16 and y is 2; with the combo image and dot 2 shown, they get x 84 and x 68.
    const float side = std::min(height, STATUSDOT_SIDE);
    const float y = (height - side) / 2;
    float x = width;
    for (uint32_t code = 0; code <= AGENT_STATUS_DOTS; ++code) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (!child || !FrameIsShown(child))
            continue;
        x -= side;
        FrameSetRect(child, FramePoint{x, y}, FramePoint{side, side});
    }
}

unsigned StatusdotShownCount(uint32_t frameId)
{
    // Must walk the same child codes as StatusdotLayout, or the measured width would not match the
    // places handed out.
    unsigned count = 0;
    for (uint32_t code = 0; code <= AGENT_STATUS_DOTS; ++code) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child && FrameIsShown(child))
            ++count;
    }
    return count;
}

void StatusdotCreateChild(uint32_t frameId, uint32_t code, HFrameImageList list, int32_t index)
{
    CtlImageRecord image{list, index};
    const uint32_t child = FrameCreate(frameId, 0, code, CtlImageListProc, &image, nullptr);
    if (child) {
        FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
        // Hidden until a status says otherwise, so a strip without an agent measures zero wide.
        FrameShow(child, 0);
    }
}

class CStatusDot : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void SetAgent(uint32_t agent);
    uint32_t Agent() const { return m_agentId; }

  private:
    uint32_t m_agentId = 0;
};

void CStatusDot::SetAgent(uint32_t agent)
{
    // Kept before the checks, so that later messages for this id still match when the agent cannot
    // be read yet.
    m_agentId = agent;
    if (agent && AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR) {
        StatusdotSetFlags(m_frameId, AvCharGetFlags(agent));
        // The combo state arrives by its UI message; none is known yet.
        StatusdotSetCombo(m_frameId, 0);
        return;
    }
    for (uint32_t code = 0; code <= AGENT_STATUS_DOTS; ++code)
        StatusdotShow(m_frameId, code, false);
    StatusdotRelayout(m_frameId);
}

void CStatusDot::OnCreate(void* msg)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    for (unsigned i = 0; i < AGENT_STATUS_DOTS; ++i)
        StatusdotCreateChild(m_frameId, AGENT_STATUS_DOT_CHILD_FIRST_DOT + i, s_dotImageList,
                             int32_t(i));
    // Without the list there is no combo child; the functions that look it up get 0 and pass over
    // it.
    if (s_comboImageList)
        StatusdotCreateChild(m_frameId, AGENT_STATUS_DOT_CHILD_COMBO, s_comboImageList, 0);
    // The create parameter is the agent id itself in a pointer-sized word, not the address of one.
    const uint32_t agent = msg ? uint32_t(uintptr_t(*static_cast<void* const*>(msg))) : 0;
    if (agent)
        SetAgent(agent);
    FrameRegisterMessage(m_frameId, AV_MSG_CHAR_STATUS);
    FrameRegisterMessage(m_frameId, AV_MSG_STATUS_DOT);
    KeepFromBase();
}

void CStatusDot::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    StatusdotLayout(m_frameId, size.x, size.y);
}

void CStatusDot::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // With a height limit of 12 and two children shown the answer is 24 by 12; above 16 the side
    // stops growing.
    const float side = std::min(rec->maxHeight, STATUSDOT_SIDE);
    FrameAnswerMeasure(msg, FramePoint{side * float(StatusdotShownCount(m_frameId)), side});
    KeepFromBase();
}

} // namespace

int32_t AgentStatusDotProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The combo list has one image fewer than there are states, because state 0 shows nothing.
    if (UiCtlClassImageLists(
            hdr,
            {{&s_dotImageList, UiCtlBlendedArt(GR_FORMAT_ARGB4444, {16, 16}, {32, 32},
                                               STATUSDOT_ART_DOTS, AGENT_STATUS_DOTS)},
             {&s_comboImageList, UiCtlBlendedArt(GR_FORMAT_DXT1, {16, 16}, {32, 32},
                                                 STATUSDOT_ART_COMBO, CHAR_COMBO_STATES - 1)}}))
        return 0;
    switch (hdr->msgId) {
        case AGENT_STATUS_DOT_MSG_SET_AGENT:
            UiCtlInstanceOf<CStatusDot>(hdr)->SetAgent(uint32_t(uintptr_t(msg)));
            return 0;
        case AV_MSG_CHAR_STATUS: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            const uint32_t agent = UiCtlInstanceOf<CStatusDot>(hdr)->Agent();
            // The third word tells which bits changed. A change that touches none of the four
            // shown bits is passed over, sparing a relayout; otherwise the full flags in the
            // second word are applied.
            if (rec && agent && rec[0] == agent && (rec[2] & AGENT_STATUS_DOT_MASK))
                StatusdotSetFlags(hdr->frameId, rec[1]);
            return 0;
        }
        case AV_MSG_STATUS_DOT: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec)
                return 0;
            const uint32_t agent = UiCtlInstanceOf<CStatusDot>(hdr)->Agent();
            if (agent && rec[0] == agent) {
                StatusdotSetCombo(hdr->frameId, rec[1]);
            } else {
                // A record for another agent, or one that comes while no agent is set, hides the
                // combo image instead of being ignored.
                StatusdotShow(hdr->frameId, AGENT_STATUS_DOT_CHILD_COMBO, false);
                StatusdotRelayout(hdr->frameId);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CStatusDot>(hdr, msg, out);
    }
}
