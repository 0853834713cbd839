// Two list items of the party roster: the henchman entry (one henchman's
// status bar) and the invitation entry (another party that asked us or that
// we asked: its leader, its size and a tooltip of all its members).
#include "game/ui/game/party/party.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avselect.h"
#include "game/char/cli/charcliapi.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <string>

namespace {

// Stands in for the bar's own height when OnMeasure finds no bar, as after a creation without a
// henchman record.
const float PTMEMBER_BAR_HEIGHT = 20;
const uint32_t PTMEMBER_TEXT_COUNT = 1221;
const uint32_t PTMEMBER_TEXT_HERO = 50540;
const uint32_t PTMEMBER_NAME_STYLES = AGENT_LABEL_STYLE_CHARACTER;
const uint32_t PTMEMBER_COUNT_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT;
// The select-player broadcast of a click on an entry: a double click
// interacts with the leader, a single one only selects.
const uint32_t PTMEMBER_SELECT_DOUBLE = GM_SELECT_FLAG_DUE_TO_CLICK | GM_SELECT_FLAG_DBL_CLICK;
const uint32_t PTMEMBER_SELECT_CLICK = GM_SELECT_FLAG_DUE_TO_CLICK | GM_SELECT_FLAG_NO_INTERACT;
// The row is 22 high: 2 above the text, 18 of text, 2 below. In the form with a count the name
// runs from 2 to 192 and the count from 196 to 236. Without a count the name runs from 2 to 238. A
// change of the width here has to be carried into both tables below.
const GrDims PTMEMBER_FORM_SIZE = {240, 22};
const FrameFormControl PTMEMBER_FORM[] = {
    {PT_INVITE_CHILD_SELECTION, 0, 0, 240, 22,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {PT_INVITE_CHILD_NAME, 2, 2, 190, 18, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
    {PT_INVITE_CHILD_COUNT, 196, 2, 40, 18, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};
// Has no row for the count child, so Refresh hides that child before it applies this form;
// otherwise the count would stay over the widened name.
const FrameFormControl PTMEMBER_FORM_NO_COUNT[] = {
    {PT_INVITE_CHILD_SELECTION, 0, 0, 240, 22,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {PT_INVITE_CHILD_NAME, 2, 2, 236, 18, FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0,
     0},
};
// The messages a member tooltip asks to hear, each about a change in who belongs to a party.
// OnMessage then narrows them down to the one party shown.
const uint32_t PTMEMBER_TIP_MSGS[] = {
    PARTY_UI_MSG_HENCHMAN_ADD, PARTY_UI_MSG_HENCHMAN_REMOVE, PARTY_UI_MSG_HENCHMEN_CLEAR,
    PARTY_UI_MSG_HERO_ADD,     PARTY_UI_MSG_HERO_REMOVE,     PARTY_UI_MSG_PLAYER_ADD,
    PARTY_UI_MSG_PLAYER_REMOVE};

// A name for the tooltip: the coded name, or "No one" when it is empty.
std::u16string PtmemberName(const char16_t* name)
{
    // Tests the pointer before the first character, so a null name and an empty one give the same
    // text.
    return name && name[0] ? std::u16string(name) : std::u16string(TextEncodeId(UI_TEXT_NO_NAME));
}

// Appends one line of the member list, and the separator unless it is the
// last of all.
void PtmemberAppend(std::u16string* text, uint32_t textId, uint32_t agentId, const char16_t* name,
                    unsigned* index, unsigned total)
{
    // Agent id 0 means there is no agent to ask, so the profession stays empty and the coded empty
    // text fills its place below. Both strings are kept in locals because the append call takes
    // bare pointers into them.
    const std::u16string prof = agentId ? GmFormatAgentProfessionText(agentId, true) : u"";
    const std::u16string shown = PtmemberName(name);
    *text = TextEncodeAppend(text->c_str(), textId, TEXT_PARAM_CODED_1,
                             prof.empty() ? TextEncodeId(UI_TEXT_EMPTY) : prof.c_str(),
                             TEXT_PARAM_CODED_2, shown.c_str(), TEXT_PARAM_END);
    // The index is raised first and then compared, so it counts the lines written so far. With a
    // total of 3 the first two calls add a break (1 < 3, 2 < 3) and the third does not (3 < 3
    // fails).
    if (++*index < total)
        *text = TextEncodeAppendId(text->c_str(), UI_TEXT_LINE_BREAK);
}

} // namespace

// The member list of a party, one member a line: each player followed by
// the heroes that player brought, then the henchmen.
std::u16string PartyMemberListText(uint32_t party)
{
    // Begins as a coded empty text, not an empty string, because every later step appends to an
    // already coded text.
    std::u16string text = TextEncodeId(UI_TEXT_EMPTY);
    const unsigned players = PartyCliGetPlayerCount(party);
    const unsigned heroes = PartyCliGetHeroCount(party);
    const unsigned henchmen = PartyCliGetHenchmanCount(party);
    // Has to be known before the first line is written, since PtmemberAppend uses it to tell
    // whether another line follows.
    const unsigned total = players + heroes + henchmen;
    unsigned index = 0;
    for (unsigned p = 0; p < players; ++p) {
        const PartyCliPlayer* player = PartyCliGetPlayer(party, p);
        if (!player)
            continue;
        PtmemberAppend(&text, PT_UTIL_TEXT_MEMBER, CharCliPlayerGetAgent(player->playerId),
                       CharCliPlayerGetName(player->playerId), &index, total);
        // Scans all heroes of the party again for each player, so the hero list need not be sorted
        // by owner. With players A and B and heroes owned by B, A, B, the lines come out as A,
        // second hero, B, first hero, third hero.
        for (unsigned h = 0; h < heroes; ++h) {
            const PartyCliHero* hero = PartyCliGetHero(party, h);
            if (hero && hero->ownerPlayerId == player->playerId)
                PtmemberAppend(&text, PTMEMBER_TEXT_HERO, hero->agentId,
                               CharCliAgentGetName(hero->agentId), &index, total);
        }
    }
    // Henchmen are not matched to a player here, so they follow as one block in the order the
    // party holds them.
    for (unsigned h = 0; h < henchmen; ++h) {
        const PartyCliHenchman* henchman = PartyCliGetHenchman(party, h);
        if (henchman)
            PtmemberAppend(&text, PT_UTIL_TEXT_MEMBER, henchman->agentId,
                           CharCliAgentGetName(henchman->agentId), &index, total);
    }
    return text;
}

namespace {

// Keeps the party's id rather than a finished text, so the list is built from the current members
// each time it is asked for. The factory below allocates the object and Destroy frees it, so it
// must come from MEM_NEW and must not be touched after Destroy.
class CPtMemberTip : public IUiTipText
{
  public:
    explicit CPtMemberTip(uint32_t party) : m_party(party) {}
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    // The pointer returned leads into m_text. It holds until the next call rebuilds the string or
    // the tip is destroyed, which is why the text is a member and not a local.
    const char16_t* GetCodedText() override
    {
        m_text = PartyMemberListText(m_party);
        return m_text.c_str();
    }
    // Reads the first word of the message data as the party id, so any message added to
    // PTMEMBER_TIP_MSGS must begin with one. Null data answers false before it is read.
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        return msg && *static_cast<const uint32_t*>(msg) == m_party &&
               (PtUtilIsPartyMessage(hdr->msgId) || hdr->msgId == PARTY_UI_MSG_HENCHMEN_CLEAR);
    }
    void GetMessages(TArray<uint32_t>* msgIds) override
    {
        for (uint32_t id : PTMEMBER_TIP_MSGS)
            msgIds->Push(id);
    }

  private:
    uint32_t m_party;
    std::u16string m_text;
};

// The first argument is the party id that CPtInvite::Refresh put into its UiTipFactoryRec; the
// second is unused.
IUiTipText* PtmemberTipFactory(uintptr_t party, uintptr_t)
{
    return MEM_NEW(CPtMemberTip, uint32_t(party));
}

// Reports clicks on its status bar upwards but does not mark itself as chosen. The mark is set
// when PT_ENTRY_MSG_SELECT comes back down to PartyHenchmanEntryProc.
class CPtHenchman : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* rec = FrameCreateParam<PartyCliEntryRec>(msg);
        // The entry pointer carries no type of its own, so whoever creates this item must pass a
        // PartyCliHenchman. Without one the item stays alive with agent id 0 and no bar, a state
        // that OnSize and OnMeasure allow for.
        const auto* henchman = rec ? static_cast<const PartyCliHenchman*>(rec->entry) : nullptr;
        if (!henchman) {
            LOG_AT(1, "Party: henchman entry without its record");
            return;
        }
        // Only the id is kept, so nothing here goes back to the henchman record after creation.
        m_agentId = henchman->agentId;
        PtUtilMakeEntryBar(m_frameId, m_agentId);
    }
    void OnDestroy() override { KeepFromBase(); }

    // Looked up on each use instead of being stored; callers take 0 to mean that there is no bar.
    uint32_t Bar() const { return FrameGetChild(m_frameId, PT_ENTRY_CHILD_BAR); }

    void OnEnable(void* msg) override
    {
        // The message argument is itself the flag, not a pointer to one: any nonzero value enables
        // the entry.
        PtUtilEnableEntry(m_frameId, uintptr_t(msg) != 0);
    }
    // A click on the bar selects the henchman.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == PT_ENTRY_CHILD_BAR && rec->notifyId == AGENT_STATUS_NOTIFY_SELECTED) {
            // Lives on the stack, so a receiver that wants to keep the selection must copy it
            // during the notification.
            const PtSelection sel{PT_MEMBER_HENCHMAN, 1, m_agentId};
            FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&sel), 0);
        }
    }
    void OnSize(void* msg) override
    {
        if (const uint32_t bar = Bar())
            FrameSetRect(bar, FramePoint{0, 0}, FrameRectChangedSize(msg));
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        const uint32_t bar = Bar();
        // The bar decides the row's height for the width on offer.
        FrameAnswerMeasureRow(msg, bar ? FrameMeasure(bar, FramePoint{rec->maxWidth, 0}).y
                                       : PTMEMBER_BAR_HEIGHT);
        KeepFromBase(1);
    }

    uint32_t m_agentId = 0;
};

// Shows one other party as a row. Refresh covers whatever depends on the party's size, SetLeader
// the name, and OnSelect the highlight. Clicks and target changes go through Choose, which only
// notifies the parent; the highlight changes when the parent's answer reaches OnSelect.
class CPtInvite : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* party = FrameCreateParam<uint32_t>(msg);
        m_party = party ? *party : 0;
        const uint32_t selection = FrameCreate(m_frameId, 0, PT_INVITE_CHILD_SELECTION,
                                               GmCtlSelectionProc, nullptr, u"Selection");
        // The selection frame spans the whole row and so overlaps the name and the count, hence a
        // depth of its own.
        FrameSetDepth(selection, -1);
        FrameCreate(m_frameId, PTMEMBER_NAME_STYLES, PT_INVITE_CHILD_NAME, AgentLabelProc, nullptr,
                    u"NameProf");
        FrameCreate(m_frameId, PTMEMBER_COUNT_STYLES, PT_INVITE_CHILD_COUNT, CtlTextProc, nullptr,
                    u"TxtCount");
        // Comes after the three children are created, because it looks up the count and applies a
        // form that places them by their codes.
        Refresh();
        SetLeader();
        // A target may have been picked before this entry existed. Without this check the entry
        // would not learn of it until the next AV_MSG_TARGETS.
        if (const uint32_t target = AvGetTarget())
            CheckTarget(target);
        FrameRegisterMessage(m_frameId, AV_MSG_TARGETS);
        PtUtilRegisterPartyMessages(m_frameId);
    }
    void OnDestroy() override { KeepFromBase(); }

    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        if (msg)
            OnClick(*static_cast<const FrameMouseRec*>(msg));
    }
    // The tooltip opens on the side of the screen the entry is not on.
    void OnMove(void* msg) override
    {
        const auto* rect = static_cast<const float*>(msg);
        // Takes the middle of the new rectangle, read as x, y, width and height, and converts it
        // from the parent's coordinates. On a screen 1000 wide a centre at 700 counts as right and
        // one at 300 as left; a centre at exactly 500 counts as left. The two placement values
        // swap accordingly.
        const FramePoint centre =
            FrameConvertPoint(FrameGetParent(m_frameId),
                              FramePoint{rect[0] + rect[2] / 2, rect[1] + rect[3] / 2}, 0);
        const bool right = centre.x > FrameGetScreenSize().x / 2;
        FrameSetTooltipPlacement(m_frameId, right ? 10 : 12, right ? 12 : 10, FramePoint{0, 0});
    }
    void OnMeasure(void* msg) override
    {
        // The height is the same with and without a count, so a change in party size does not move
        // the rows below.
        FrameAnswerMeasureRow(msg, float(PTMEMBER_FORM_SIZE.y));
        KeepFromBase(1);
    }

    // The direction comes from the frame's style and not from the party, so it is fixed by whoever
    // creates the entry. It goes with the party id in each selection, since the id alone does not
    // tell an incoming entry from an outgoing one.
    uint32_t MemberType() const
    {
        return FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY) ? PT_MEMBER_INVITE_IN
                                                                         : PT_MEMBER_INVITE_OUT;
    }

    void SetLeader()
    {
        // Player 0 of the party is taken as its leader. If there is no such player the label keeps
        // what it showed before.
        if (const PartyCliPlayer* leader = PartyCliGetPlayer(m_party, 0))
            FrameSendMessage(FrameGetChild(m_frameId, PT_INVITE_CHILD_NAME),
                             AGENT_LABEL_MSG_SET_PLAYER,
                             reinterpret_cast<void*>(uintptr_t(leader->playerId)), nullptr);
    }

    void Refresh()
    {
        const unsigned n = PtUtilGetPartySize(m_party);
        const uint32_t count = FrameGetChild(m_frameId, PT_INVITE_CHILD_COUNT);
        // A party of one has nothing to add to the leader's name: no tooltip, no count, and the
        // name gets 236 units. From two members on, the count appears and the name shrinks to 190.
        // Both branches undo the other's settings, so the size may cross the limit in either
        // direction.
        if (n < 2) {
            FrameClearTooltip(m_frameId);
            FrameShow(count, 0);
            FrameDefineForm(m_frameId, u"PartyEntry-NoCount", PTMEMBER_FORM_SIZE,
                            sizeof(PTMEMBER_FORM_NO_COUNT) / sizeof(PTMEMBER_FORM_NO_COUNT[0]),
                            PTMEMBER_FORM_NO_COUNT);
            return;
        }
        // One tooltip is enough for as long as the party has two or more members, as it builds its
        // text anew and listens for member changes by itself.
        if (!FrameHasTooltip(m_frameId)) {
            UiTipFactoryRec tip = {PtmemberTipFactory, {m_party, 0}};
            FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        }
        FrameShow(count, 1);
        CtlTextSetCoded(count, TextEncode(PTMEMBER_TEXT_COUNT, TEXT_PARAM_NUMBER_1, n,
                                          TEXT_PARAM_END));
        FrameDefineForm(m_frameId, u"PartyEntry", PTMEMBER_FORM_SIZE,
                        sizeof(PTMEMBER_FORM) / sizeof(PTMEMBER_FORM[0]), PTMEMBER_FORM);
    }

    void OnSelect(const PtSelection& rec)
    {
        // Both the party and the direction must match, so a selection meant for another entry
        // leaves this one untouched.
        if (rec.code != m_party || rec.memberType != MemberType())
            return;
        FrameSendMessage(FrameGetChild(m_frameId, PT_INVITE_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(uintptr_t(rec.selected)), nullptr);
        // Name and count take the same colour, and deselecting puts the plain text colour back on
        // both.
        const uint32_t color = rec.selected ? UI_COLOR_LABEL : UI_COLOR_TEXT;
        FrameSendMessage(FrameGetChild(m_frameId, PT_INVITE_CHILD_NAME), AGENT_LABEL_MSG_SET_COLOR,
                         reinterpret_cast<void*>(uintptr_t(color)), nullptr);
        CtlTextSetColor(FrameGetChild(m_frameId, PT_INVITE_CHILD_COUNT), color);
    }

    void Choose()
    {
        const PtSelection sel{MemberType(), 1, m_party};
        FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&sel), 0);
    }

    void CheckTarget(uint32_t agentId)
    {
        // Any member of the party will do, not just the leader. An agent that yields player id 0
        // is ignored, so targeting a creature chooses no party. Losing the target does not
        // deselect the entry here.
        const uint32_t playerId = AvCharGetPlayerId(agentId);
        if (playerId && PartyCliFindPlayer(m_party, playerId, nullptr))
            Choose();
    }

    void OnClick(const FrameMouseRec& mouse)
    {
        // Other mouse buttons neither select the leader nor choose the entry.
        if (mouse.button != 0)
            return;
        if (const PartyCliPlayer* leader = PartyCliGetPlayer(m_party, 0)) {
            GmMsgSelectRec rec = {mouse.doubleClick ? PTMEMBER_SELECT_DOUBLE
                                                    : PTMEMBER_SELECT_CLICK,
                                  leader->playerId};
            FrameBroadcastMessage(GM_MSG_SELECT_PLAYER, &rec, nullptr);
        }
        // Runs even when no leader is found, so the entry can still be chosen.
        Choose();
    }

    uint32_t m_party = 0;
};

} // namespace

// Handles the selection message itself, as it needs the instance's agent id, and leaves all the
// others to the bound class.
int32_t PartyHenchmanEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECT: {
            const CPtHenchman* entry = UiCtlInstanceOf<CPtHenchman>(hdr);
            const auto* rec = static_cast<const PtSelection*>(msg);
            // Member type and agent id must both match. The selected word is passed on as it is,
            // so the same path sets and clears the bar's mark.
            if (rec && rec->memberType == PT_MEMBER_HENCHMAN && rec->code == entry->m_agentId)
                FrameSendMessage(entry->Bar(), AGENT_STATUS_MSG_SET_TARGETED,
                                 reinterpret_cast<void*>(uintptr_t(rec->selected)), nullptr);
            return 0;
        }
        default:
            return UiCtlBoundProc<CPtHenchman, FrameDefProc>(hdr, msg, out);
    }
}

int32_t PartyInviteEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECT:
            if (msg)
                UiCtlInstanceOf<CPtInvite>(hdr)->OnSelect(*static_cast<const PtSelection*>(msg));
            return 0;
        case AV_MSG_TARGETS:
            if (msg)
                UiCtlInstanceOf<CPtInvite>(hdr)->CheckTarget(
                    static_cast<const AvTargetMsg*>(msg)->primary);
            return 0;
        default:
            // Null data is ruled out before its first word is read as the party id. News of other
            // parties falls through to the class procedure and does not redraw this row.
            if (PtUtilIsPartyMessage(hdr->msgId) && msg &&
                *static_cast<const uint32_t*>(msg) == UiCtlInstanceOf<CPtInvite>(hdr)->m_party) {
                CPtInvite* entry = UiCtlInstanceOf<CPtInvite>(hdr);
                entry->Refresh();
                // The player who left may have been the leader, in which case another player now
                // stands at index 0 and the label must be set again.
                if (hdr->msgId == PARTY_UI_MSG_PLAYER_REMOVE)
                    entry->SetLeader();
                return 0;
            }
            return UiCtlBoundProc<CPtInvite, FrameDefProc>(hdr, msg, out);
    }
}
