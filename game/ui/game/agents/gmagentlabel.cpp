// The agent label.
#include "game/ui/game/agents/gmagentlabel.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/programmer/constchar.h"
#include "game/gadget/gadgetcli.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Shows an agent or a player as two text lines, professions with level and then the name, and also
// formats that profession text for other callers. AgentLabelProc takes the requests: a new agent
// or player first clears the label, then its ids are stored, and the two refresh functions fetch
// the texts and hand them to the child lines. Because the ids stay in the CGmAgentLabel, later
// level, profession and name messages can be matched against them. Layout goes the other way: the
// lines are measured for the owner first and placed once the label has its size.
const uint32_t GMAGENTLABEL_TEXT_LEVEL = 705;
const uint32_t GMAGENTLABEL_TEXT_PRIMARY = 825;
const uint32_t GMAGENTLABEL_TEXT_PAIR = 826;
const uint32_t GMAGENTLABEL_CHILD_NAME = 0;
const uint32_t GMAGENTLABEL_CHILD_PROFESSION = 1;
const float GMAGENTLABEL_GAP = 6;
const uint32_t GMAGENTLABEL_UI_MSGS[] = {AV_MSG_CHAR_CREATED, AV_MSG_LEVEL, AV_MSG_PROFESSIONS};

class CGmAgentLabel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t agent = 0;
    uint32_t player = 0;
    bool hidden = false;
    uint32_t styles = 0; // the style word at create
    uint32_t color = 0;
};

// A player or the character style settles the question before the agent view is asked, so such a
// label counts as a character whatever AvGetType answers. Without either, the agent must be set
// and have the character type.
bool GmagentlabelIsCharacter(const CGmAgentLabel& label)
{
    return label.player || (label.styles & AGENT_LABEL_STYLE_CHARACTER) ||
           (label.agent && AvGetType(label.agent) == AV_TYPE_CHAR);
}

// A label created without a name has no such child, so callers may set either line without
// checking the styles first.
void GmagentlabelSetLine(uint32_t frame, uint32_t code, const char16_t* coded)
{
    if (const uint32_t line = FrameGetChild(frame, code))
        CtlTextMlSetCoded(line, coded);
}

// Picks the source by what the label holds: the player id wins over the agent, and an agent's type
// chooses between the character, gadget and item clients. It does nothing while the label is
// hidden; AGENT_LABEL_MSG_SET_SHOWN catches up later.
void GmagentlabelRefreshName(const CGmAgentLabel& label)
{
    if (label.hidden || !FrameGetChild(label.m_frameId, GMAGENTLABEL_CHILD_NAME))
        return;
    const char16_t* name = nullptr;
    if (label.player)
        name = CharCliPlayerGetName(label.player);
    else if (!label.agent)
        name = nullptr;
    else if (GmagentlabelIsCharacter(label))
        name = CharCliAgentGetName(label.agent);
    else if (AvGetType(label.agent) == AV_TYPE_GADGET)
        name = GadgetCliAgentGetName(label.agent);
    else if (AvGetType(label.agent) == AV_TYPE_ITEM)
        name = ItemCliGetName(AvItemGetId(label.agent), 255, 0);
    // A null or empty name leaves the line as it was. The old agent's name cannot linger through
    // this, because the set messages run GmagentlabelReset before they refresh.
    if (name && name[0])
        GmagentlabelSetLine(label.m_frameId, GMAGENTLABEL_CHILD_NAME, name);
    FrameUpdateRect(label.m_frameId);
}

void GmagentlabelRefreshProfession(const CGmAgentLabel& label)
{
    if (label.hidden)
        return;
    // Unlike the name, this line is always written: a gadget, an item or a player without an agent
    // gets the empty text.
    const char16_t* text =
        label.agent && GmagentlabelIsCharacter(label)
            ? GmFormatAgentProfessionText(label.agent, !(label.styles & AGENT_LABEL_STYLE_NO_LEVEL))
            : TextEncodeId(UI_TEXT_EMPTY);
    GmagentlabelSetLine(label.m_frameId, GMAGENTLABEL_CHILD_PROFESSION, text);
    FrameUpdateRect(label.m_frameId);
}

// Must run before the new ids are stored, as it zeroes both. It also ends a hidden state, so the
// refreshes that follow a new agent or player are not skipped. The colour is kept.
void GmagentlabelReset(CGmAgentLabel* label)
{
    label->agent = 0;
    label->player = 0;
    label->hidden = false;
    for (uint32_t code : {GMAGENTLABEL_CHILD_NAME, GMAGENTLABEL_CHILD_PROFESSION})
        GmagentlabelSetLine(label->m_frameId, code, TextEncodeId(UI_TEXT_EMPTY));
}

void GmagentlabelCreate(CGmAgentLabel* label)
{
    const uint32_t frame = label->m_frameId;
    FrameCreate(frame, CTLTEXTML_STYLE_SINGLE_LINE, GMAGENTLABEL_CHILD_PROFESSION, CtlTextMlProc,
                nullptr, nullptr);
    // Without a name line the name refresh returns early, which is also why the name message is
    // not registered further down.
    if (!(label->styles & AGENT_LABEL_STYLE_NO_NAME))
        FrameCreate(frame, CTLTEXTML_STYLE_SINGLE_LINE, GMAGENTLABEL_CHILD_NAME, CtlTextMlProc,
                    nullptr, nullptr);
    for (uint32_t code : {GMAGENTLABEL_CHILD_NAME, GMAGENTLABEL_CHILD_PROFESSION})
        if (const uint32_t line = FrameGetChild(frame, code))
            FrameSetMouseFlags(line, 0, UI_CTL_MOUSE_ALL);
    if (label->styles & AGENT_LABEL_STYLE_HALF_OPAQUE)
        FrameSetOpacity(frame, 0.5f);
    for (uint32_t id : GMAGENTLABEL_UI_MSGS)
        FrameRegisterMessage(frame, id);
    if (!(label->styles & AGENT_LABEL_STYLE_NO_NAME))
        FrameRegisterMessage(frame, GM_AGENT_UI_MSG_NAME);
    FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
    GmagentlabelReset(label);
}

// A line that does not exist or is not shown takes no room, so OnMeasure needs no case of its own
// for labels without a name.
FramePoint GmagentlabelLineSize(uint32_t line, FramePoint limits)
{
    return line && FrameIsShown(line) ? FrameMeasure(line, limits) : FramePoint{0, 0};
}

} // namespace

const char16_t* GmFormatProfessionText(uint32_t primary, uint32_t secondary, int32_t level)
{
    // Professions outside the table are none.
    primary = primary < CHAR_PROFESSIONS ? primary : 0;
    // An index at or past CHAR_PROFESSIONS would be looked up as a text, so it becomes 0 like the
    // primary. A secondary counts only beside a primary: with primary 0 and secondary 3 the result
    // falls through to the level alone.
    secondary = secondary < CHAR_PROFESSIONS ? secondary : 0;
    if (primary && secondary) {
        const char16_t* a = TextEncodeId(ConstCharGetProfessionText(primary));
        const char16_t* b = TextEncodeId(ConstCharGetProfessionText(secondary));
        // Any level from 0 up is passed as the number; a negative one leaves the parameter out but
        // uses the same text. Professions 1 and 2 at level 20 give text 826 with both names and
        // 20.
        return level >= 0
                   ? TextEncode(GMAGENTLABEL_TEXT_PAIR, TEXT_PARAM_CODED_1, a, TEXT_PARAM_CODED_2,
                                b, TEXT_PARAM_NUMBER_1, uint32_t(level), TEXT_PARAM_END)
                   : TextEncode(GMAGENTLABEL_TEXT_PAIR, TEXT_PARAM_CODED_1, a, TEXT_PARAM_CODED_2,
                                b, TEXT_PARAM_END);
    }
    if (primary) {
        const char16_t* a = TextEncodeId(ConstCharGetProfessionText(primary));
        return level >= 0
                   ? TextEncode(GMAGENTLABEL_TEXT_PRIMARY, TEXT_PARAM_CODED_1, a,
                                TEXT_PARAM_NUMBER_1, uint32_t(level), TEXT_PARAM_END)
                   : TextEncode(GMAGENTLABEL_TEXT_PRIMARY, TEXT_PARAM_CODED_1, a, TEXT_PARAM_END);
    }
    if (level >= 0)
        return TextEncode(GMAGENTLABEL_TEXT_LEVEL, TEXT_PARAM_NUMBER_1, uint32_t(level),
                          TEXT_PARAM_END);
    return TextEncodeId(UI_TEXT_EMPTY);
}

const char16_t* GmFormatAgentProfessionText(uint32_t agent, bool withLevel)
{
    // Both start at 0, which GmFormatProfessionText reads as no profession.
    uint32_t primary = 0, secondary = 0;
    AvCharGetProfessions(agent, &primary, &secondary);
    // An agent whose level is not known shows none, never the neutral 255.
    const uint32_t level = withLevel ? AvCharGetLevel(agent) : AV_LEVEL_NONE;
    return GmFormatProfessionText(primary, secondary,
                                  level == AV_LEVEL_NONE ? -1 : int32_t(level));
}

uint32_t AgentLabelGetColor(uint32_t frameId)
{
    return FrameAsk<uint32_t>(frameId, AGENT_LABEL_MSG_GET_COLOR);
}

void CGmAgentLabel::OnCreate(void*)
{
    // The style word is read before GmagentlabelCreate, which decides from it whether there is a
    // name line and which messages to register.
    styles = FrameTestStyles(m_frameId, ~0u);
    GmagentlabelCreate(this);
    KeepFromBase();
}

void CGmAgentLabel::OnChildNotify(void* msg)
{
    // A line decoded after it was set: the owner places the label again.
    if (static_cast<const FrameNotifyRec*>(msg)->notifyId == CTLTEXTML_NOTIFY_DECODED) {
        FrameUpdateRect(m_frameId);
        KeepFromBase();
    }
}

void CGmAgentLabel::OnSize(void* msg)
{
    KeepFromBase();
    if (!msg)
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    // The box has the label's full size but is shifted by -1 in y: a 100 x 20 label gives {0, -1,
    // 100, 19}.
    FrameRect margins{0, -1, size.x, size.y - 1};
    for (uint32_t code : {GMAGENTLABEL_CHILD_PROFESSION, GMAGENTLABEL_CHILD_NAME}) {
        const uint32_t line = FrameGetChild(m_frameId, code);
        if (!line)
            continue;
        // Each placed line takes its width from the left of the margins, so the order of the codes
        // is the order on screen: professions first, then the name after the gap.
        FramePlace(line, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_WIDTH,
                   &margins);
        FrameMarginsInset(GMAGENTLABEL_GAP, FRAME_MARGINS_LEFT, &margins);
    }
}

void CGmAgentLabel::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const FramePoint limits{rec->maxWidth, rec->maxHeight};
    const FramePoint a =
        GmagentlabelLineSize(FrameGetChild(m_frameId, GMAGENTLABEL_CHILD_PROFESSION), limits);
    const FramePoint b =
        GmagentlabelLineSize(FrameGetChild(m_frameId, GMAGENTLABEL_CHILD_NAME), limits);
    FrameAnswerMeasure(msg, FramePoint{a.x + GMAGENTLABEL_GAP + b.x, std::max(a.y, b.y)});
    KeepFromBase();
}

int32_t AgentLabelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The default procedure draws the frame's plain layers.
    if (hdr->msgId == FRAME_MSG_DRAW)
        return FrameDefProc(hdr, msg, out);
    // Until an instance is bound to the frame there is no label to work on, so early messages go
    // straight to the bound procedure.
    if (!UiCtlBoundOrNull(hdr))
        return UiCtlBoundProc<CGmAgentLabel>(hdr, msg, out);
    auto* label = UiCtlInstanceOf<CGmAgentLabel>(hdr);
    const uint32_t frame = hdr->frameId;
    // Several messages carry a number in the pointer itself; those that carry a real pointer use
    // msg instead.
    const uint32_t value = uint32_t(uintptr_t(msg));
    switch (hdr->msgId) {
        case AGENT_LABEL_MSG_SET_AGENT:
            GmagentlabelReset(label);
            label->agent = value;
            GmagentlabelRefreshName(*label);
            GmagentlabelRefreshProfession(*label);
            return 0;
        case AGENT_LABEL_MSG_SET_COLOR:
            // Stored for AGENT_LABEL_MSG_GET_COLOR; the shared loop below then tells the two
            // messages apart by their id. The style message changes the lines' text flags and not
            // the label's own styles.
            label->color = value;
            [[fallthrough]];
        case AGENT_LABEL_MSG_SET_STYLE:
            for (uint32_t code : {GMAGENTLABEL_CHILD_NAME, GMAGENTLABEL_CHILD_PROFESSION})
                if (const uint32_t line = FrameGetChild(frame, code)) {
                    if (hdr->msgId == AGENT_LABEL_MSG_SET_COLOR)
                        CtlTextMlSetTextColor(line, value);
                    else
                        CtlTextMlSetTextFlags(line, value);
                }
            return 0;
        case AGENT_LABEL_MSG_SET_SHOWN: {
            const bool hidden = !value;
            // Only the change from hidden to shown refreshes, since the refresh functions skipped
            // their work in between. Showing a label that is already shown does nothing.
            const bool shown = label->hidden && !hidden;
            label->hidden = hidden;
            if (shown) {
                GmagentlabelRefreshName(*label);
                GmagentlabelRefreshProfession(*label);
            }
            return 0;
        }
        case AGENT_LABEL_MSG_SET_PLAYER:
            GmagentlabelReset(label);
            // The agent is looked up so that professions can be shown and agent messages matched,
            // while the name comes from the player id.
            label->agent = value ? CharCliPlayerGetAgent(value) : 0;
            label->player = value;
            GmagentlabelRefreshName(*label);
            GmagentlabelRefreshProfession(*label);
            return 0;
        case AGENT_LABEL_MSG_SET_TEXT:
            // The text goes to the line without being stored, so a later name refresh replaces it.
            if (msg)
                GmagentlabelSetLine(frame, GMAGENTLABEL_CHILD_NAME,
                                    static_cast<const char16_t*>(msg));
            return 0;
        case AGENT_LABEL_MSG_GET_COLOR:
            FrameAnswerValue<uint32_t>(out, label->color);
            return 0;
        case AGENT_LABEL_MSG_SET_PROFESSIONS:
            if (const auto* rec = static_cast<const AgentLabelProfessions*>(msg))
                GmagentlabelSetLine(
                    frame, GMAGENTLABEL_CHILD_PROFESSION,
                    GmFormatProfessionText(rec->primary, rec->secondary, rec->level));
            return 0;
        case AV_MSG_CHAR_CREATED:
        case AV_MSG_LEVEL:
        case AV_MSG_PROFESSIONS:
        case GM_AGENT_UI_MSG_NAME: {
            const auto* agent = static_cast<const uint32_t*>(msg);
            // These messages reach each registered label whichever agent they are about, so a
            // label drops those for other agents, and all of them while it has no agent.
            if (!agent || !label->agent || *agent != label->agent)
                return 0;
            GmagentlabelRefreshName(*label);
            if (hdr->msgId != GM_AGENT_UI_MSG_NAME)
                GmagentlabelRefreshProfession(*label);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CGmAgentLabel>(hdr, msg, out);
}
