// The minion roster: the party's team agents (summoned or controlled
// creatures) in two groups under collapsible headers, in a window of its
// own ("PartyMinions") that sizes itself like the party window.
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/ptsearch.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/party/ptrosterproc.h"
#include "game/ui/game/party/ptutil.h"

#include <algorithm>

namespace {

const uint32_t PTMINION_TEXT_GROUP_1 = 88052;
const uint32_t PTMINION_TEXT_GROUP_2 = 94075;
// Either this bit or the group 2 bit gets an agent into the roster, and the group 2 bit alone
// picks the group. Flags 0x100 lead to group 1, 0x4000 and 0x4100 to group 2, and flags with
// neither bit to no entry.
const uint32_t PTMINION_DISPLAY_LISTED = 0x100;
const uint32_t PTMINION_DISPLAY_GROUP_2 = 0x4000;
const uint32_t PTMINION_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_FILL_PARENT |
                                      FRAME_STYLE_PARENT_RELAYOUT;
// Order from top to bottom, each header above its list. Layout and Measure share it; the order in
// which OnCreate makes the children differs and does not matter to it.
const uint32_t PTMINION_LAYOUT[] = {PT_MINION_CHILD_HEADER_1, PT_MINION_CHILD_LIST_1,
                                    PT_MINION_CHILD_HEADER_2, PT_MINION_CHILD_LIST_2};

// An agent without a display record gets flags 0, which Add turns away and Remove treats as group
// 1 for its first look.
uint32_t PtminionFlags(uint32_t agentId)
{
    return CharCliAgentHasDisplay(agentId)
               ? CharCliAgentGetDisplay(agentId)->word[CHAR_CLASS_WORD_FLAGS]
               : 0;
}

// Lists and headers run in parallel: index 0 is the first group, index 1 the second. Add and
// Remove pass that index, so the two rows must keep the same order.
const CPtRosterBase::AgentGroups PTMINION_GROUPS = {
    {PT_MINION_CHILD_LIST_1, PT_MINION_CHILD_LIST_2},
    {PT_MINION_CHILD_HEADER_1, PT_MINION_CHILD_HEADER_2}};

// Fills itself from the party's agents once and then follows add and remove messages. At most one
// entry is selected across both lists; m_selection remembers which, and Select is the place where
// it moves from one entry to another.
class CPtMinionRoster : public CPtRosterBase
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* party = FrameCreateParam<uint32_t>(msg);
        m_party = party ? *party : 0;
        // With this style the roster gets no lists or headers and does not register for the minion
        // messages either.
        if (FrameTestStyles(m_frameId, PT_MINION_STYLE_NO_CHILDREN))
            return;
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    PT_MINION_CHILD_LIST_1, CtlFrameListProc, nullptr, u"List1");
        Header(PT_MINION_CHILD_HEADER_1, PTMINION_TEXT_GROUP_1);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    PT_MINION_CHILD_LIST_2, CtlFrameListProc, nullptr, u"List2");
        Header(PT_MINION_CHILD_HEADER_2, PTMINION_TEXT_GROUP_2);
        for (unsigned i = 0; i < PartyCliGetOtherCount(m_party); ++i) {
            const uint32_t* agent = PartyCliGetMinion(m_party, i);
            // A gap in the records costs only that one agent; the loop goes on with the next
            // index.
            if (!agent) {
                LOG_AT(1, "Party: team agent %u of party %u has no record", i, m_party);
                continue;
            }
            Add(*agent);
        }
        FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MINION_ADD);
        FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MINION_REMOVE);
    }

    void Header(uint32_t code, uint32_t textId)
    {
        const uint32_t header = FrameCreate(
            m_frameId,
            UI_CTL_GROUP_HEADER_STYLE_NAME_MUTE | FRAME_STYLE_PARENT_QUEUE |
                FRAME_STYLE_PARENT_UPDATE,
            code, UiCtlGroupHeaderProc, const_cast<char16_t*>(TextEncodeId(textId)), u"Header");
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(1),
                         nullptr);
        // Hidden at first because both groups are still empty when the headers are made, before
        // OnCreate adds any agent.
        FrameShow(header, 0);
    }

    // A roster created with party 0 stands for the player's own party, whatever index that has
    // now. If the own party is 7, such a roster accepts messages for 0 and for 7 but not for 3. A
    // roster created for party 5 accepts 5 alone.
    bool OurParty(uint32_t index) const
    {
        return index == m_party || (m_party == 0 && index == PartyCliGetPlayerPartyId());
    }

    void Add(uint32_t agentId)
    {
        const uint32_t flags = PtminionFlags(agentId);
        if (!(flags & (PTMINION_DISPLAY_LISTED | PTMINION_DISPLAY_GROUP_2)))
            return;
        // Applies only to rosters with this style; others list agents without the shown bit as
        // well.
        if (FrameTestStyles(m_frameId, PT_MINION_STYLE_SHOWN_ONLY) &&
            !(flags & PT_UTIL_DISPLAY_SHOWN))
            return;
        // Points at this function's own parameter, so the record is good only until Add returns.
        const PartyCliEntryRec rec{m_party, &agentId};
        AddAgent(PTMINION_GROUPS, (flags & PTMINION_DISPLAY_GROUP_2) ? 1 : 0,
                 FrameTestStyles(m_frameId, PT_UTIL_ENTRY_STYLE_MASK) & PT_UTIL_ENTRY_STYLE_MASK, rec);
    }

    void Remove(uint32_t agentId)
    {
        // The agent's display record may have changed since it was added:
        // look in its group first, then in the other.
        const bool second = PtminionFlags(agentId) & PTMINION_DISPLAY_GROUP_2;
        // Forgetting the removed agent keeps Select from later sending a deselection for an entry
        // that is gone.
        if (RemoveAgent(PTMINION_GROUPS, second ? 1 : 0, agentId) && m_selection.code == agentId)
            m_selection = {};
    }

    // Moves the selection. With agent 11 selected, choosing 22 sends 11 its deselection, stores
    // 22, sends 22 its selection and then notifies the parent. Deselecting 11 empties the stored
    // selection, and the parent receives that empty record. Deselecting 22 while 11 is selected
    // does nothing.
    void Select(const PtSelection& rec)
    {
        const bool same = rec.code == m_selection.code && rec.memberType == m_selection.memberType;
        if (!rec.selected && !same)
            return;
        if (m_selection.selected) {
            // Works on a copy because the entry must receive its own type and code with only the
            // selected word cleared.
            PtSelection old = m_selection;
            old.selected = 0;
            Deliver(old);
        }
        m_selection = rec.selected ? rec : PtSelection{};
        if (rec.selected)
            Deliver(rec);
        FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&m_selection), 0);
    }
    void Deliver(const PtSelection& rec)
    {
        // Tries both lists, since the selection record does not say which group the agent is in. A
        // list without that agent gives 0 and is passed over.
        for (uint32_t code : {PT_MINION_CHILD_LIST_1, PT_MINION_CHILD_LIST_2})
            if (const uint32_t item = CtlFrameListGetItemFrameId(Child(code), rec.code))
                FrameSendMessage(item, PT_ENTRY_MSG_SELECT, const_cast<PtSelection*>(&rec),
                                 nullptr);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Header notifications are dealt with first and end here; only the rest are examined as
        // coming from a list item.
        if (OnGroupHeader(rec, PT_MINION_CHILD_HEADER_1, PT_MINION_CHILD_LIST_1,
                          PT_MINION_CHILD_HEADER_2, PT_MINION_CHILD_LIST_2))
            return;
        const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
        if (item && item->notifyId == PT_NOTIFY_SELECTION && item->param)
            Select(*reinterpret_cast<const PtSelection*>(item->param));
    }

    void OnUiMessage(uint32_t msgId, const void* msg) override
    {
        // Both message records begin with the party index, so it can be checked before the message
        // id settles which record type to read.
        if (!msg || !OurParty(*static_cast<const uint32_t*>(msg)))
            return;
        if (msgId == PARTY_UI_MSG_MINION_ADD) {
            const auto* rec = static_cast<const PartyCliEntryRec*>(msg);
            if (rec->entry)
                Add(*static_cast<const uint32_t*>(rec->entry));
            else
                LOG_AT(1, "Party: team agent added without its agent; dropped");
        } else if (msgId == PARTY_UI_MSG_MINION_REMOVE) {
            Remove(static_cast<const PartyCliIdRec*>(msg)->id);
        }
    }

    void OnEnable(void* msg) override
    {
        EnableEntries(uintptr_t(msg) != 0, {PT_MINION_CHILD_LIST_1, PT_MINION_CHILD_LIST_2});
    }

  private:
    void Layout(float width, float height) override { Stack(PTMINION_LAYOUT, 0, width, height); }
    // Must use the same child order as Layout, or the height reported would not fit what is
    // stacked.
    float Measure(float width) const override { return StackHeight(PTMINION_LAYOUT, width); }
};

// The minions' window: the roster of the own party in a scrolling view,
// sized like the party window.
class CPtMinions : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // Party 0 makes the roster follow the player's own party, see OurParty. The roster's
        // creation parameter is a pointer to the id, and static storage keeps that address good
        // after OnCreate returns.
        static uint32_t s_ownParty = 0;
        CtlViewCreateRec page = {0, PartyMinionRosterProc, &s_ownParty};
        FrameCreate(m_frameId, PTMINION_VIEW_STYLES, PARTY_CHILD_ROSTER, UiCtlViewProc, &page,
                    u"Minions");
        PtUtilRegisterPartyMessages(m_frameId);
        // Comes after the view is created, because OnMeasure takes the window's size from that
        // view.
        PartyFrameUpdateSize(m_frameId);
    }

    // A close request is the owner's to answer (out: the veto word).
    void OnCloseRequest(void* veto) override
    {
        KeepFromBase();
        FrameNotifyParent(m_frameId, PT_MINION_NOTIFY_CLOSE, uintptr_t(veto), 0);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode != PARTY_CHILD_ROSTER || rec->notifyId != CTLVIEW_NOTIFY_PAGE_SIZE)
            return;
        // A page size notice alone does not resize the window; the roster page is asked first
        // whether it has changed.
        const uint32_t changed =
            FrameAsk<uint32_t>(CtlViewGetPage(Roster()), PT_MINION_MSG_TAKE_CHANGED);
        if (changed)
            PartyFrameUpdateSize(m_frameId);
    }

    void OnSize(void* msg) override
    {
        FrameSetRect(Roster(), FramePoint{0, 0}, FrameRectChangedSize(msg));
    }

    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // Passes on both limits, so the view can take the height on offer into account as well as
        // the width.
        FrameAnswerMeasure(msg, FrameMeasure(Roster(), FramePoint{rec->maxWidth, rec->maxHeight}));
        KeepFromBase(1);
    }

    uint32_t Roster() const { return FrameGetChild(m_frameId, PARTY_CHILD_ROSTER); }
};

} // namespace

int32_t PartyMinionRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The shared roster procedure receives this roster's own ids for the selection and the change
    // query, the latter being what CPtMinions asks with.
    return PtRosterProc<CPtMinionRoster>(hdr, msg, out, PT_MINION_MSG_SELECTION, PT_MINION_MSG_TAKE_CHANGED);
}

int32_t PartyMinionsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Party messages end here and never reach the class. The party id is not checked, so news of
    // any party leads to a size update; the entries themselves are kept up to date by the roster's
    // own registrations.
    if (PtUtilIsPartyMessage(hdr->msgId)) {
        PartyFrameUpdateSize(hdr->frameId);
        return 0;
    }
    return UiCtlBoundProc<CPtMinions, FrameDefProc>(hdr, msg, out);
}
