// The party roster: the members of one party in lists by kind (players with
// their heroes, henchmen, team agents in two titled groups, the invitations
// of an outpost), one selection across them, and counters of the listed
// members. It reads the party client when it is made and then follows its
// UI messages; a message that does not fit what it lists is logged and
// dropped.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/party/ptrosterproc.h"
#include "game/ui/game/party/ptutil.h"

#include <vector>

namespace {

const uint32_t PTROSTER_TEXT_OTHERS = 56559;
const uint32_t PTROSTER_TEXT_AGENTS = 51862;
const uint32_t PTROSTER_DISPLAY_HIDDEN = 0x4100;
const float PTROSTER_TEXT_GAP = 2;
const float PTROSTER_TEXT_FADED = 0.7f;
const uint32_t PTROSTER_LAYOUT[] = {
    PT_ROSTER_CHILD_PLAYERS,       PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN,
    PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS,   PT_ROSTER_CHILD_OTHERS_HEADER,
    PT_ROSTER_CHILD_OTHERS,        PT_ROSTER_CHILD_INVITES_OUT};
const uint32_t PTROSTER_MEMBER_MSGS[] = {
    PARTY_UI_MSG_HENCHMAN_ADD,  PARTY_UI_MSG_HENCHMAN_REMOVE, PARTY_UI_MSG_HENCHMEN_CLEAR,
    PARTY_UI_MSG_PLAYER_ADD,    PARTY_UI_MSG_PLAYER_REMOVE,   PARTY_UI_MSG_MINION_ADD,
    PARTY_UI_MSG_MINION_REMOVE};
// The commandable team agents, then the others.
const CPtRosterBase::AgentGroups PTROSTER_AGENT_GROUPS = {
    {PT_ROSTER_CHILD_AGENTS, PT_ROSTER_CHILD_OTHERS},
    {PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_OTHERS_HEADER}};

class CPtRoster : public CPtRosterBase
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* party = FrameCreateParam<uint32_t>(msg);
        m_party = party ? *party : 0;
        const bool incomingOnly = IncomingOnly();
        if (!incomingOnly) {
            List(PT_ROSTER_CHILD_PLAYERS);
            List(PT_ROSTER_CHILD_HENCHMEN);
            List(PT_ROSTER_CHILD_AGENTS);
            Header(PT_ROSTER_CHILD_AGENTS_HEADER, PTROSTER_TEXT_AGENTS);
            List(PT_ROSTER_CHILD_OTHERS);
            Header(PT_ROSTER_CHILD_OTHERS_HEADER, PTROSTER_TEXT_OTHERS);
        }
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_PARTY_TEXT)) {
            const uint32_t text =
                FrameCreate(m_frameId, 0, PT_ROSTER_CHILD_TEXT, CtlTextProc, nullptr, u"PartyText");
            if (const char16_t* name = PtUtilGetPartyNameText(m_party))
                CtlTextSetCoded(text, name);
            if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_TEXT_FADED))
                FrameSetOpacity(text, PTROSTER_TEXT_FADED);
        }
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST) {
            List(incomingOnly ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT);
            std::vector<uint32_t> ids;
            if (incomingOnly)
                PartyCliCollectIncoming(&ids);
            else
                PartyCliCollectOutgoing(&ids);
            for (uint32_t id : ids)
                AddInvite(incomingOnly ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT, id);
            if (incomingOnly)
                SelectFirstInvite();
            FrameRegisterMessage(m_frameId, incomingOnly ? PARTY_UI_MSG_INCOMING_ADD
                                                         : PARTY_UI_MSG_OUTGOING_ADD);
            FrameRegisterMessage(m_frameId, PARTY_UI_MSG_UNLINK);
        }
        if (incomingOnly)
            return;
        for (unsigned i = 0; i < PartyCliGetPlayerCount(m_party); ++i) {
            const PartyCliEntryRec rec{m_party, PartyCliGetPlayer(m_party, i)};
            AddPlayer(rec);
        }
        for (unsigned i = 0; i < PartyCliGetHenchmanCount(m_party); ++i) {
            const PartyCliEntryRec rec{m_party, PartyCliGetHenchman(m_party, i)};
            AddHenchman(rec);
        }
        for (unsigned i = 0; i < PartyCliGetOtherCount(m_party); ++i) {
            const PartyCliEntryRec rec{m_party, PartyCliGetMinion(m_party, i)};
            AddTeamAgent(rec);
        }
        for (uint32_t id : PTROSTER_MEMBER_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    bool IncomingOnly() const
    {
        return FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_ONLY) != 0;
    }
    uint32_t ItemStyles() const
    {
        return FrameTestStyles(m_frameId, PT_UTIL_ENTRY_STYLE_MASK) & PT_UTIL_ENTRY_STYLE_MASK;
    }

    void List(uint32_t code)
    {
        FrameCreate(m_frameId, 0, code, CtlFrameListProc, nullptr, nullptr);
    }
    void Header(uint32_t code, uint32_t textId)
    {
        const uint32_t header = FrameCreate(m_frameId, 0, code, UiCtlGroupHeaderProc,
                                            const_cast<char16_t*>(TextEncodeId(textId)), nullptr);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(1),
                         nullptr);
        FrameShow(header, 0);
    }

    // Counts an added item of a counted type.
    void Counted(uint32_t type, uint32_t item)
    {
        FrameEnable(item, FrameIsEnabled(m_frameId) ? 1 : 0);
        ++m_count[type];
        if (m_totalCount++ == 0)
            FrameNotifyParent(m_frameId, PT_NOTIFY_COUNT, 1, 0);
        Changed();
    }
    void Uncounted(uint32_t type, unsigned count)
    {
        if (m_count[type] < count || m_totalCount < count) {
            LOG_AT(1, "Party: roster count of member type %u would go below zero; kept at zero",
                   type);
            count = std::min(m_count[type], m_totalCount);
        }
        m_count[type] -= count;
        m_totalCount -= count;
        if (count && m_totalCount == 0)
            FrameNotifyParent(m_frameId, PT_NOTIFY_COUNT, 0, 0);
        Changed();
    }

    void AddPlayer(const PartyCliEntryRec& rec)
    {
        const auto* player = static_cast<const PartyCliPlayer*>(rec.entry);
        if (!player)
            return;
        if (const uint32_t item = AddEntry(PT_ROSTER_CHILD_PLAYERS, ItemStyles(), player->playerId,
                                           "player", PartyPlayerEntryProc, rec))
            Counted(PT_MEMBER_PLAYER, item);
    }
    void AddHenchman(const PartyCliEntryRec& rec)
    {
        const auto* henchman = static_cast<const PartyCliHenchman*>(rec.entry);
        if (!henchman)
            return;
        if (const uint32_t item = AddEntry(PT_ROSTER_CHILD_HENCHMEN, ItemStyles(),
                                           henchman->agentId, "henchman",
                                           PartyHenchmanEntryProc, rec))
            Counted(PT_MEMBER_HENCHMAN, item);
    }
    void AddInvite(uint32_t type, uint32_t partyId)
    {
        const uint32_t list =
            Child(type == PT_MEMBER_INVITE_IN ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT);
        if (!list || CtlFrameListGetItemFrameId(list, partyId))
            return;
        uint32_t param = partyId;
        const uint32_t item = CtlFrameListAddItem(
            list, type == PT_MEMBER_INVITE_IN ? PT_ROSTER_STYLE_INCOMING_ONLY : 0, partyId,
            PartyInviteEntryProc, &param);
        if (!item)
            return;
        Counted(type, item);
        if (type == PT_MEMBER_INVITE_IN && m_count[type] == 1)
            Select(PtSelection{PT_MEMBER_INVITE_IN, 1, partyId});
    }

    void AddTeamAgent(const PartyCliEntryRec& rec)
    {
        const auto* agentPtr = static_cast<const uint32_t*>(rec.entry);
        if (!agentPtr)
            return;
        const uint32_t agentId = *agentPtr;
        const uint32_t flags = CharCliAgentHasDisplay(agentId)
                                   ? CharCliAgentGetDisplay(agentId)->word[CHAR_CLASS_WORD_FLAGS]
                                   : 0;
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_DISPLAYED_ONLY) &&
            !(flags & PT_UTIL_DISPLAY_SHOWN))
            return;
        CharCliPet summary;
        const bool commandable = CharCliAgentGetSummary(agentId, &summary);
        if (!commandable && (flags & PTROSTER_DISPLAY_HIDDEN))
            return;
        AddAgent(PTROSTER_AGENT_GROUPS, commandable ? 0 : 1, ItemStyles(), rec);
    }
    void RemoveTeamAgent(uint32_t agentId)
    {
        if (!RemoveAgent(PTROSTER_AGENT_GROUPS, 1, agentId))
            LOG_AT(1, "Party: removal of team agent %u that is not listed; dropped", agentId);
    }

    static uint32_t ListOf(uint32_t type)
    {
        switch (type) {
            case PT_MEMBER_HENCHMAN:
                return PT_ROSTER_CHILD_HENCHMEN;
            case PT_MEMBER_HERO:
            case PT_MEMBER_PLAYER:
                return PT_ROSTER_CHILD_PLAYERS;
            case PT_MEMBER_INVITE_IN:
                return PT_ROSTER_CHILD_INVITES_IN;
            case PT_MEMBER_INVITE_OUT:
                return PT_ROSTER_CHILD_INVITES_OUT;
            default:
                return UINT32_MAX;
        }
    }

    void Remove(uint32_t type, uint32_t code)
    {
        const uint32_t list = Child(ListOf(type));
        if (!list || !CtlFrameListGetItemFrameId(list, code)) {
            LOG_AT(1, "Party: removal of member %u (type %u) that is not listed; dropped", code,
                   type);
            return;
        }
        const bool wasSelected = m_selection.memberType == type && m_selection.code == code;
        // An incoming invitation that goes passes the selection on to its
        // neighbour, found while it is still listed.
        uint32_t neighbour = 0;
        if (wasSelected && type == PT_MEMBER_INVITE_IN && IncomingOnly() &&
            !CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &neighbour))
            CtlFrameListGetRelativeItem(list, CTLFRAMELIST_BEFORE, code, &neighbour);
        CtlFrameListRemoveItem(list, code);
        if (wasSelected) {
            m_selection = {};
            if (neighbour)
                Select(PtSelection{PT_MEMBER_INVITE_IN, 1, neighbour});
            else
                NotifySelection();
        }
        Uncounted(type, 1);
    }

    void ClearHenchmen()
    {
        const uint32_t list = Child(PT_ROSTER_CHILD_HENCHMEN);
        if (!list)
            return;
        CtlFrameListClear(list);
        if (m_selection.memberType == PT_MEMBER_HENCHMAN) {
            m_selection = {};
            NotifySelection();
        }
        Uncounted(PT_MEMBER_HENCHMAN, m_count[PT_MEMBER_HENCHMAN]);
    }

    // Delivers a selection record to the item it names; false when there
    // is no such item.
    bool Deliver(const PtSelection& rec)
    {
        const uint32_t listCode = ListOf(rec.memberType);
        if (listCode == UINT32_MAX) {
            LOG_AT(1, "Party: selection of unknown member type %u; dropped", rec.memberType);
            return false;
        }
        uint32_t code = rec.code;
        if (rec.memberType == PT_MEMBER_HERO)
            PtUtilSplitHeroKey(rec.code, &code, nullptr);
        const uint32_t item = CtlFrameListGetItemFrameId(Child(listCode), code);
        if (!item)
            return false;
        FrameSendMessage(item, PT_ENTRY_MSG_SELECT, const_cast<PtSelection*>(&rec), nullptr);
        return true;
    }

    void NotifySelection()
    {
        FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&m_selection), 0);
    }

    void Select(const PtSelection& rec)
    {
        if (ListOf(rec.memberType) == UINT32_MAX) {
            LOG_AT(1, "Party: selection of unknown member type %u; dropped", rec.memberType);
            return;
        }
        if (!rec.selected &&
            (rec.memberType != m_selection.memberType || rec.code != m_selection.code))
            return;
        if (m_selection.selected) {
            PtSelection old = m_selection;
            old.selected = 0;
            Deliver(old);
        }
        if (rec.selected && Deliver(rec))
            m_selection = rec;
        else
            m_selection = {};
        NotifySelection();
    }

    // The incoming-only roster selects its first invitation.
    void SelectFirstInvite()
    {
        const uint32_t list = Child(PT_ROSTER_CHILD_INVITES_IN);
        if (!list || m_selection.selected)
            return;
        if (const uint32_t first = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0))
            Select(PtSelection{PT_MEMBER_INVITE_IN, 1, FrameGetCode(first)});
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (OnGroupHeader(rec, PT_ROSTER_CHILD_AGENTS_HEADER, PT_ROSTER_CHILD_AGENTS,
                          PT_ROSTER_CHILD_OTHERS_HEADER, PT_ROSTER_CHILD_OTHERS))
            return;
        const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
        if (!item)
            return;
        if (item->notifyId == PT_NOTIFY_SELECTION && item->param) {
            Select(*reinterpret_cast<const PtSelection*>(item->param));
        } else if (item->notifyId == PT_AGENT_NOTIFY_COMMANDABLE &&
                   rec.childCode == PT_ROSTER_CHILD_OTHERS) {
            // The agent's summary arrived: it moves to the commandable group.
            const uint32_t agentId = item->childCode;
            RemoveTeamAgent(agentId);
            const PartyCliEntryRec again{m_party, &agentId};
            AddTeamAgent(again);
        }
    }

    void OnUiMessage(uint32_t msgId, const void* msg) override
    {
        if (!msg)
            return;
        const uint32_t first = *static_cast<const uint32_t*>(msg);
        switch (msgId) {
            case PARTY_UI_MSG_INCOMING_ADD:
                AddInvite(PT_MEMBER_INVITE_IN, first);
                return;
            case PARTY_UI_MSG_OUTGOING_ADD:
                AddInvite(PT_MEMBER_INVITE_OUT, first);
                return;
            case PARTY_UI_MSG_UNLINK: {
                const auto* rec = static_cast<const PartyCliIdRec*>(msg);
                if (rec->id > 3)
                    return;
                const bool outgoing = rec->id == 1 || rec->id == 3;
                if (Child(outgoing ? PT_ROSTER_CHILD_INVITES_OUT : PT_ROSTER_CHILD_INVITES_IN))
                    Remove(outgoing ? PT_MEMBER_INVITE_OUT : PT_MEMBER_INVITE_IN, rec->index);
                return;
            }
            default:
                break;
        }
        if (first != m_party && !(first == PartyCliGetPlayerPartyId() && m_party == 0))
            return;
        switch (msgId) {
            case PARTY_UI_MSG_HENCHMAN_ADD:
                AddHenchman(*static_cast<const PartyCliEntryRec*>(msg));
                break;
            case PARTY_UI_MSG_HENCHMAN_REMOVE:
                Remove(PT_MEMBER_HENCHMAN, static_cast<const PartyCliIdRec*>(msg)->id);
                break;
            case PARTY_UI_MSG_HENCHMEN_CLEAR:
                ClearHenchmen();
                break;
            case PARTY_UI_MSG_PLAYER_ADD:
                AddPlayer(*static_cast<const PartyCliEntryRec*>(msg));
                break;
            case PARTY_UI_MSG_PLAYER_REMOVE:
                Remove(PT_MEMBER_PLAYER, static_cast<const PartyCliIdRec*>(msg)->id);
                break;
            case PARTY_UI_MSG_MINION_ADD:
                AddTeamAgent(*static_cast<const PartyCliEntryRec*>(msg));
                break;
            case PARTY_UI_MSG_MINION_REMOVE:
                RemoveTeamAgent(static_cast<const PartyCliIdRec*>(msg)->id);
                break;
            default:
                break;
        }
    }

    void OnEnable(void* msg) override
    {
        const bool enabled = uintptr_t(msg) != 0;
        EnableEntries(enabled,
                      {PT_ROSTER_CHILD_PLAYERS, PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN,
                       PT_ROSTER_CHILD_AGENTS, PT_ROSTER_CHILD_OTHERS, PT_ROSTER_CHILD_INVITES_OUT});
        if (const uint32_t text = Child(PT_ROSTER_CHILD_TEXT))
            FrameEnable(text, enabled ? 1 : 0);
    }

    unsigned m_count[PT_MEMBER_TYPES] = {};
    unsigned m_totalCount = 0;

  private:
    // The party's name, when the roster shows it, above the lists.
    void Layout(float width, float height) override
    {
        float top = 0;
        if (const uint32_t text = Child(PT_ROSTER_CHILD_TEXT)) {
            top = PartyStack(text, 0, top, width, height);
            if (FrameIsShown(text))
                top += PTROSTER_TEXT_GAP;
        }
        Stack(PTROSTER_LAYOUT, top, width, height);
    }
    float Measure(float width) const override
    {
        float h = 0;
        if (const uint32_t text = Child(PT_ROSTER_CHILD_TEXT))
            h += PartyMeasureHeight(text, width) + (FrameIsShown(text) ? PTROSTER_TEXT_GAP : 0);
        return StackHeight(PTROSTER_LAYOUT, width, h);
    }
};

} // namespace

int32_t PartyRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return PtRosterProc<CPtRoster>(hdr, msg, out, PT_ROSTER_MSG_GET_SELECTION, PT_ROSTER_MSG_TAKE_DIRTY);
}
