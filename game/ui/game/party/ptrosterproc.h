// What the party's member lists (the roster and the minions' roster) share:
// the bound object's party, selection and changed flag, the re-layout of a
// change, the groups under collapsible headers and the team agents' two
// groups, adding a member's entry only once, enabling every listed entry,
// the stacking of their children, and the procedure that answers the two
// messages that read the selection and take the changed flag (ids of each
// list's own) and hands the party's UI messages to OnUiMessage. Everything
// runs on the UI thread.
#pragma once

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/ptutil.h"

#include <cstdint>
#include <initializer_list>

class CPtRosterBase : public CPtMeasured
{
  public:
    // A party UI message (registered by the list).
    virtual void OnUiMessage(uint32_t msgId, const void* msg) = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A change re-lays the list and, where it is the page of a scrolling
    // view (its parent is the view's clip), the view, which then tells its
    // owner of the page's new size.
    void Changed()
    {
        m_changed = true;
        FrameInvalidate(m_frameId);
        if (const uint32_t clip = FrameGetParent(m_frameId))
            if (const uint32_t view = FrameGetParent(clip))
                FrameInvalidate(view);
    }

    // A group header that opened (param 1) or closed shows or hides its
    // list; true when the notification came from one of the headers.
    bool OnGroupHeader(const FrameNotifyRec& rec, uint32_t header1, uint32_t list1,
                       uint32_t header2, uint32_t list2)
    {
        if (rec.childCode != header1 && rec.childCode != header2)
            return false;
        if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            FrameShow(Child(rec.childCode == header1 ? list1 : list2), rec.param ? 1 : 0);
            Changed();
        }
        return true;
    }

    // Adds the record's entry under its id to the list (one of its kind is
    // counted as member) unless the id is listed there already, which is
    // logged and dropped; the new entry, or 0.
    uint32_t AddEntry(uint32_t listCode, uint32_t styles, uint32_t id, const char* kind,
                      FrameProc proc, const PartyCliEntryRec& rec)
    {
        const uint32_t list = Child(listCode);
        if (!list)
            return 0;
        if (CtlFrameListGetItemFrameId(list, id)) {
            LOG_AT(1, "Party: %s %u listed twice; dropped", kind, id);
            return 0;
        }
        return CtlFrameListAddItem(list, styles, id, proc, const_cast<PartyCliEntryRec*>(&rec));
    }

    // The team agents' two lists, each under its header.
    struct AgentGroups
    {
        uint32_t list[2];
        uint32_t header[2];
    };
    // Adds the agent's entry to the group (0 or 1) unless either group lists
    // it already (logged and dropped); the entry is enabled as the list is
    // and the group's header shows.
    void AddAgent(const AgentGroups& groups, unsigned group, uint32_t styles,
                  const PartyCliEntryRec& rec)
    {
        const uint32_t agentId = *static_cast<const uint32_t*>(rec.entry);
        const uint32_t list = Child(groups.list[group]);
        if (!list)
            return;
        if (CtlFrameListGetItemFrameId(Child(groups.list[0]), agentId) ||
            CtlFrameListGetItemFrameId(Child(groups.list[1]), agentId)) {
            LOG_AT(1, "Party: team agent %u listed twice; dropped", agentId);
            return;
        }
        const uint32_t item = CtlFrameListAddItem(list, styles, agentId, PartyTeamAgentProc,
                                                  const_cast<PartyCliEntryRec*>(&rec));
        if (!item)
            return;
        FrameEnable(item, FrameIsEnabled(m_frameId) ? 1 : 0);
        FrameShow(Child(groups.header[group]), 1);
        Changed();
    }
    // Removes the agent's entry from the group that lists it, looking in
    // group first before the other; a group left empty hides its header.
    // False when neither lists it.
    bool RemoveAgent(const AgentGroups& groups, unsigned first, uint32_t agentId)
    {
        for (unsigned group : {first, 1 - first}) {
            const uint32_t list = Child(groups.list[group]);
            if (!list || !CtlFrameListGetItemFrameId(list, agentId))
                continue;
            CtlFrameListRemoveItem(list, agentId);
            if (CtlFrameListIsEmpty(list))
                FrameShow(Child(groups.header[group]), 0);
            Changed();
            return true;
        }
        return false;
    }

    // The list's mouse flags (all cleared when disabled) and every entry of
    // the lists with it.
    void EnableEntries(bool enabled, std::initializer_list<uint32_t> lists)
    {
        FrameSetMouseFlags(m_frameId, enabled ? PT_UTIL_MOUSE_FLAGS : 0,
                           enabled ? 0 : UI_CTL_MOUSE_ALL);
        for (uint32_t code : lists) {
            const uint32_t list = Child(code);
            for (uint32_t item = list ? FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
                 item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
                FrameEnable(item, enabled ? 1 : 0);
        }
    }

    // The children stacked from the top down, from top on; the new top.
    template <size_t N>
    float Stack(const uint32_t (&codes)[N], float top, float width, float height) const
    {
        for (uint32_t code : codes)
            top = PartyStack(Child(code), 0, top, width, height);
        return top;
    }
    // Their heights added to h.
    template <size_t N>
    float StackHeight(const uint32_t (&codes)[N], float width, float h = 0) const
    {
        for (uint32_t code : codes)
            h += PartyMeasureHeight(Child(code), width);
        return h;
    }

    uint32_t m_party = 0;
    bool m_changed = false;
    PtSelection m_selection = {};
};

// The procedure of a member list of class T (a CPtRosterBase).
template <class T>
int32_t PtRosterProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t selectionMsgId,
                     uint32_t takeChangedMsgId)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == selectionMsgId) {
        FrameAnswerValue<PtSelection>(out, UiCtlInstanceOf<T>(hdr)->m_selection);
        return 0;
    }
    if (hdr->msgId == takeChangedMsgId) {
        T* roster = UiCtlInstanceOf<T>(hdr);
        FrameAnswerValue<uint32_t>(out, roster->m_changed ? 1 : 0);
        roster->m_changed = false;
        return 0;
    }
    return PtUtilUiBoundProc<T>(hdr, msg, out);
}
