// The skill list control, its groupings and its menus.
#include "game/ui/controls/uictlskilllist.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlinstance.h"
#include "engine/text/text.h"
#include "game/const/constattrib.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/uiservices.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/char/charcliprof.h"
#include "game/pref/pref.h"

#include <algorithm>
#include <cmath>

namespace {

// The three values here mean that nothing is chosen yet. Each lies outside the range of real
// choices, so the first real one counts as a change and the tests against the counts treat the
// list as having no kind, method or mode.
const uint32_t SKLIST_PREF_TYPE_NONE = 5;
const uint32_t SKLIST_SORT_NONE = 8;
const uint32_t SKLIST_VIEW_NONE = 3;

// ---------------------------------------------------------------------------
// Groupings

const char16_t* SklistNumberText(uint32_t id, uint32_t number)
{
    return TextEncode(id, TEXT_PARAM_NUMBER_1, number, TEXT_PARAM_END);
}

GmSkillRow SklistRow(unsigned skillId)
{
    GmSkillRow row;
    // The list's own paths compare the id with SKILLS before they call a grouping, so the row
    // lookup gets an id inside the table.
    GmSkillGetRow(skillId, &row);
    return row;
}

// Indexed by sort method, so the order is fixed by the values in the preference and in
// SKMENU_SORT: value 3 picks the elite grouping in both. Moving an entry changes what a stored
// choice means.
const SkillListGroupFunc SKLIST_STRATEGIES[SKILL_LIST_SORT_METHODS] = {
    SkillListGroupByAttribute, SkillListGroupByChapter,    SkillListGroupByCost,
    SkillListGroupByElite,     SkillListGroupByProfession, SkillListGroupByRecharge,
    SkillListGroupByType,      SkillListGroupByActivation,
};

// ---------------------------------------------------------------------------
// The list

class CList : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    // Called from the procedure, not as an operation: what the list passes
    // on to its parent may take the list down.
    void ChildNotify(const FrameNotifyRec* rec);

    // Zero means no agent. The profession grouping then titles its groups without a primary or
    // secondary, and toggled groups keep their open state in the list itself.
    uint32_t m_agentId = 0;
    uint32_t m_flags = 0xFFFFFFFF;
    // Null until the first sort method is taken in OnCreate. Removing and selecting return early
    // on null, while adding asserts.
    SkillListGroupFunc m_strategy = nullptr;
    // Together with the agent and the sort method this picks the stored open state of a group. A
    // value of GM_CTL_SKILL_LIST_PREF_TYPES or more has no stored state to toggle.
    uint32_t m_prefType = SKLIST_PREF_TYPE_NONE;
    uint32_t m_sortMethod = SKLIST_SORT_NONE;
    uint32_t m_viewMode = SKLIST_VIEW_NONE;
};

uint32_t SklistView(const CList* l)
{
    return FrameGetChild(l->m_frameId, GM_CTL_SKILL_LIST_CHILD_VIEW);
}

uint32_t SklistGroups(const CList* l)
{
    // The page inside the scrolling view is the frame list whose items are the groups. Calls that
    // add, find, select or clear groups go to this frame, not to the view.
    return CtlViewGetPage(SklistView(l));
}

uint32_t SklistGroupFrame(const CList* l, uint32_t code)
{
    // Gives zero when no group has this code, which callers use as the test for whether the group
    // exists.
    return CtlFrameListGetItemFrameId(SklistGroups(l), code);
}

template <class F>
void SklistForEachGroup(const CList* l, F f)
{
    // The walk steps on from the code of the item just visited, so f should leave that group in
    // the list. SklistRegroup therefore collects first and clears after the walk.
    const uint32_t groups = SklistGroups(l);
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(groups, CTLFRAMELIST_AFTER, code, &code))
        f(item, code);
}

void SklistUpdateCard(const CList* l, const GmCtlSkillEntry& entry)
{
    // A list created with the NO_CARD style has no such child, and the update then does nothing.
    if (const uint32_t card = FrameGetChild(l->m_frameId, GM_CTL_SKILL_LIST_CHILD_CARD)) {
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, FrameWord(entry.skillId), nullptr);
        // The card gets just the low three bits of the flags: an entry with flags 13 is shown with
        // 5.
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, FrameWord(entry.flags & 7), nullptr);
    }
}

GmCtlSkillEntry SklistSelection(const CList* l)
{
    uint32_t code = 0;
    const uint32_t groups = SklistGroups(l);
    // The selection is held in two places: the frame list knows the selected group's code, and
    // that group knows its selected entry. Without a selected group the answer is an entry with
    // skill id 0, which callers test for.
    if (CtlFrameListGetSelection(groups, &code))
        if (const uint32_t group = CtlFrameListGetItemFrameId(groups, code))
            return FrameAsk<GmCtlSkillEntry>(group, GM_CTL_SKILL_GROUP_MSG_GET_SELECTION);
    return GmCtlSkillEntry{0, 0};
}

void SklistReapplyOpen(const CList* l)
{
    // Needed after the agent or the list's kind changes, because the stored states depend on both.
    // A new sort method needs no such pass: regrouping creates the groups anew and SklistAdd looks
    // up the state of each.
    SklistForEachGroup(l, [&](uint32_t group, uint32_t code) {
        const bool open =
            SkillListContext::Get().IsGroupOpen(l->m_agentId, l->m_prefType, l->m_sortMethod, code);
        FrameSendMessage(group, GM_CTL_SKILL_GROUP_MSG_SET_OPEN, FrameWord(open), nullptr);
    });
}

void SklistAdd(CList* l, const GmCtlSkillEntry& entry)
{
    // Skill id 0 marks an empty selection elsewhere in this control, so it can't be a real entry.
    ASSERT_MSG(entry.skillId, "entry.skillId");
    // An id past the table is logged and dropped before the strategy can look up its row.
    if (entry.skillId >= SKILLS) {
        LOG_AT(1, "Skill list %u: skill id %u is outside the skill table", l->m_frameId,
               entry.skillId);
        return;
    }
    ASSERT_MSG(l->m_strategy, "m_strategy");
    // The strategy answers three things: the code that identifies the group in the list, the key
    // that orders it among the groups, and its title.
    const GmCtlSkillGroup group = l->m_strategy(entry.skillId, l->m_agentId);
    const uint32_t groups = SklistGroups(l);
    uint32_t groupFrame = CtlFrameListGetItemFrameId(groups, group.code);
    bool first = false;
    if (!groupFrame) {
        // Asked before the group is added, since the list is no longer empty afterwards.
        first = CtlFrameListIsEmpty(groups);
        // The title lives in the text buffers until the next recycle: copy it.
        TArray<char16_t> title;
        // The length takes in the terminator, so the copy can be passed on as a plain string. A
        // null title leaves the array empty and the group is created with a null title.
        if (group.title)
            title.Assign(group.title, StrLen(group.title) + 1);
        GmCtlSkillGroupCreate create{group.key, title.Count() ? title.Ptr() : nullptr,
                                     SkillListCompareEntries};
        const bool open = SkillListContext::Get().IsGroupOpen(l->m_agentId, l->m_prefType,
                                                              l->m_sortMethod, group.code);
        // A list without a card has nowhere to show a selected skill, so its groups are created as
        // not selectable.
        groupFrame =
            CtlFrameListAddItem(groups,
                                FrameTestStyles(l->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD)
                                    ? GM_CTL_SKILL_GROUP_STYLE_NO_SELECT
                                    : 0,
                                group.code, GmCtlSkillListGroupProc, &create);
        // A new group starts without the list's state, so the agent, view mode and open state are
        // sent before its first entry goes in.
        FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_SET_AGENT, FrameWord(l->m_agentId),
                         nullptr);
        FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_SET_VIEW, FrameWord(l->m_viewMode),
                         nullptr);
        FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_SET_OPEN, FrameWord(open), nullptr);
    }
    // The message takes a pointer that isn't const, so the group gets a local copy and the
    // caller's entry stays untouched.
    GmCtlSkillEntry copy = entry;
    FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_ADD, &copy, nullptr);
    // Selecting waits until the entry is in, because ChildNotify answers a selected group by
    // telling it to select its first entry, and an empty group would have none.
    if (first)
        CtlFrameListSelect(groups, group.code);
}

void SklistRemove(CList* l, uint32_t skillId)
{
    if (skillId >= SKILLS || !l->m_strategy)
        return;
    // The group is found by running the strategy again. That works even after the agent has
    // changed, because the codes come from the skill's row alone; the agent affects just the key
    // and title of the profession groups.
    const GmCtlSkillGroup group = l->m_strategy(skillId, l->m_agentId);
    const uint32_t groupFrame = SklistGroupFrame(l, group.code);
    // The caller must remove a skill that is in the list: one whose group doesn't exist trips this
    // assertion, whereas SklistSelect quietly ignores it.
    ASSERT_MSG(groupFrame, "groupFrameId");
    FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_REMOVE, FrameWord(skillId), nullptr);
    // A group that has lost its last entry is taken out too. The list's own IS_EMPTY answer counts
    // groups, not entries, so an empty group left behind would make it wrong.
    const uint32_t empty = FrameAsk<uint32_t>(groupFrame, GM_CTL_SKILL_GROUP_MSG_IS_EMPTY);
    if (empty)
        CtlFrameListRemoveItem(SklistGroups(l), group.code);
}

void SklistSelect(CList* l, uint32_t skillId)
{
    if (skillId >= SKILLS || !l->m_strategy)
        return;
    const GmCtlSkillGroup group = l->m_strategy(skillId, l->m_agentId);
    const uint32_t groupFrame = SklistGroupFrame(l, group.code);
    if (!groupFrame)
        return;
    FrameSendMessage(groupFrame, GM_CTL_SKILL_GROUP_MSG_SELECT, FrameWord(skillId), nullptr);
    // The selection is read back rather than built from skillId, because the card also needs the
    // entry's flags, which just the group knows.
    SklistUpdateCard(l, SklistSelection(l));
}

void SklistRegroup(CList* l)
{
    // Saved first, because clearing the list below destroys the groups that hold the selection.
    const GmCtlSkillEntry selected = SklistSelection(l);
    TArray<GmCtlSkillEntry> entries(100);
    entries.Reserve(100);
    SklistForEachGroup(l, [&](uint32_t group, uint32_t) {
        // The groups are all handed the same array and add to it in turn, so that it ends up
        // holding the entries of the whole list.
        FrameSendMessage(group, GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES, &entries, nullptr);
    });
    // Once the entries are collected the old groups can go. Adding the entries back builds new
    // groups with the current strategy, agent and view mode, and selects the first group created.
    CtlFrameListClear(SklistGroups(l));
    for (unsigned i = 0; i < entries.Count(); ++i)
        SklistAdd(l, entries[i]);
    // Puts the former selection back in place of the one made while adding. With nothing selected
    // before, the selection made by SklistAdd stands.
    if (selected.skillId) {
        SklistSelect(l, selected.skillId);
        // SklistSelect finds the entry by its id alone, so the saved entry is shown once more to
        // keep the flags the card had.
        SklistUpdateCard(l, selected);
    }
}

// Takes a choice of one of `count` (the sort method or the view mode) and
// shows it in its menu. An unknown one, a stored preference from elsewhere,
// keeps a known current choice, or else falls back to the first. False when
// the choice stays as it was.
bool SklistTakeChoice(CList* l, uint32_t* current, uint32_t* value, uint32_t count,
                      const char* what, uint32_t menu, uint32_t menuMsg)
{
    // The corrected choice is written back through value, so callers must read it after the call.
    // For example, a new list has sort method 8; a stored 12 becomes 0, the current method goes
    // from 8 to 0, and the result is true. Had the current method been 4, it would stay 4 and the
    // result would be false.
    if (*value >= count) {
        LOG_AT(1, "Skill list %s %u is not known", what, *value);
        if (*current < count)
            return false;
        *value = 0;
    }
    if (!UiCtlChange(current, *value))
        return false;
    // The menu has to exist by now, and the value must be one of its entries, since SkmenuFind
    // ends in FATAL on any other. The range check above sees to that: the sort table covers 0 to 7
    // and the view table 0 to 2.
    FrameSendMessage(FrameGetChild(l->m_frameId, menu), menuMsg, FrameWord(*value), nullptr);
    return true;
}

void SklistSetSortMethod(CList* l, uint32_t value)
{
    if (!SklistTakeChoice(l, &l->m_sortMethod, &value, SKILL_LIST_SORT_METHODS, "sort method",
                          GM_CTL_SKILL_LIST_CHILD_SORT_MENU, GM_CTL_SKILL_LIST_MENU_MSG_SORT))
        return;
    // SklistTakeChoice has brought value below the count, so it can index the table.
    const SkillListGroupFunc strategy = SKLIST_STRATEGIES[value];
    if (UiCtlChange(&l->m_strategy, strategy))
        SklistRegroup(l);
}

void SklistSetViewMode(CList* l, uint32_t value)
{
    if (!SklistTakeChoice(l, &l->m_viewMode, &value, SKILL_LIST_VIEW_MODES, "view mode",
                          GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_MENU_MSG_VIEW))
        return;
    // The view mode changes how a group shows its entries, not which group they belong to, so the
    // groups are kept and just told the new mode.
    SklistForEachGroup(l, [&](uint32_t group, uint32_t) {
        FrameSendMessage(group, GM_CTL_SKILL_GROUP_MSG_SET_VIEW, FrameWord(value), nullptr);
    });
}

uint32_t SklistPrefValue(unsigned pref)
{
    const UiSkillEnv& env = UiSkillGetEnv();
    // Without a preference hook the answer is 0, which makes the list start with the first sort
    // method and view mode.
    return env.prefGetValue ? env.prefGetValue(pref) : 0;
}

void SklistSetPrefValue(unsigned pref, uint32_t value)
{
    // Writing the preference doesn't touch the list. The list follows when PREF_MSG_VALUE_CHANGED
    // arrives.
    const UiSkillEnv& env = UiSkillGetEnv();
    if (env.prefSetValue)
        env.prefSetValue(pref, value);
}

void CList::OnCreate(void*)
{
    // The order matters: the view and its page must exist before the first sort method is set,
    // because that regroups through them, and the menus must exist because they are told the
    // choice.
    CList* l = this;
    const uint32_t frameId = m_frameId;
    CtlViewCreateRec page{CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    const uint32_t view = FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                      GM_CTL_SKILL_LIST_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
    FrameSubclass(view, UiCtlPanelProc, 0);
    CtlViewSetLineStep(view, 64);
    // Set before any group is added, so that groups are placed by key and then by title from the
    // start.
    CtlFrameListSetSortHandler(CtlViewGetPage(view), SkillListCompareGroups);
    const UiSkillEnv& env = UiSkillGetEnv();
    // The option menu exists on some maps only. Without a map hook, map 0 is asked about. Code
    // that uses this child must allow for its absence, as SklistLayout does.
    if (GmCtlSkillListHasOptionMenu(env.mapId ? env.mapId() : 0)) {
        const uint32_t option = FrameCreate(frameId, FRAME_STYLE_PARENT_QUEUE,
                                            GM_CTL_SKILL_LIST_CHILD_OPTION_MENU,
                                            GmCtlSkillListMenuProc, nullptr, nullptr);
        // The sort and view menus get their value from the preferences below. This one has none
        // read for it here, so it is set to its entry with value 0, which also gives it its mode.
        FrameSendMessage(option, GM_CTL_SKILL_LIST_MENU_MSG_OPTION, FrameWord(0), nullptr);
    }
    FrameCreate(frameId, FRAME_STYLE_PARENT_QUEUE, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                GmCtlSkillListMenuProc, nullptr, nullptr);
    FrameCreate(frameId, FRAME_STYLE_PARENT_QUEUE, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU,
                GmCtlSkillListMenuProc, nullptr, nullptr);
    if (!FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD))
        FrameCreate(frameId, 0, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkillCardProc, nullptr, nullptr);
    const uint32_t text = FrameCreate(frameId, CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE,
                                      GM_CTL_SKILL_LIST_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, 8);
    // Regrouping an empty list is harmless here; the point is to leave m_strategy set, which
    // SklistAdd requires.
    SklistSetSortMethod(l, SklistPrefValue(GM_CTL_SKILL_LIST_PREF_SORT_METHOD));
    SklistSetViewMode(l, SklistPrefValue(GM_CTL_SKILL_LIST_PREF_VIEW_MODE));
    // These messages don't come from the parent or a child, so the frame has to register for them.
    // GmCtlSkillListProc handles them among the list's own messages.
    for (uint32_t id :
         {CHAR_UI_MSG_PROF_CHANGED, PREF_MSG_VALUE_CHANGED, UI_MSG_SKILL_LIST_GROUP_OPEN})
        FrameRegisterMessage(frameId, id);
}

void SklistLayout(CList* l, float w, float h)
{
    const uint32_t frameId = l->m_frameId;
    // Heights are measured from the bottom, so top starts at h. The menus are placed one after
    // another in the same rectangle, and the text then gets what they leave.
    FrameRect margins{0, 0, w, h};
    float menuHeight = 0;
    for (uint32_t code : {GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                          GM_CTL_SKILL_LIST_CHILD_OPTION_MENU}) {
        const uint32_t menu = FrameGetChild(frameId, code);
        if (!menu)
            continue;
        FrameMarginsParams params;
        FramePlace(menu, 0x98, &margins, &params);
        // The tallest menu sets the height of the top row; with no menus it stays 0.
        menuHeight = std::max(menuHeight, params.outHeight);
    }
    FrameMarginsInset(4, FRAME_MARGINS_TOP, &margins);
    FramePlace(FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_TEXT), 0x14, &margins);
    // Starts again from the full area, since the menus were placed in the previous rectangle. The
    // view and card get the full width below the menu row and a gap of 2.
    margins = FrameRect{0, 0, w, h};
    FrameMarginsInset(menuHeight, FRAME_MARGINS_TOP, &margins);
    FrameMarginsInset(2, FRAME_MARGINS_TOP, &margins);
    if (const uint32_t card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD)) {
        const FrameRect before = margins;
        // Shown again on every layout, because an earlier, smaller size may have hidden it.
        FrameShow(card, 1);
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::HEIGHT_EXACT;
        params.height = 145;
        FramePlace(card, 0x121, &margins, &params);
        FrameMarginsInset(3, FRAME_MARGINS_BOTTOM, &margins);
        // The card gives way when the groups would get less than 60. With h 300 and menus 24 high,
        // 274 remain; the card takes 145 and the gap 3, which leaves 126, so it stays. With h 230,
        // 204 remain and would shrink to 56, so the card is hidden and the view gets the 204 back.
        if (margins.top - margins.bottom < 60) {
            margins = before;
            FrameShow(card, 0);
        }
    }
    FramePlace(SklistView(l), 0x60, &margins);
}

void SklistGroupNotify(CList* l, const FrameNotifyRec* group)
{
    const uint32_t frameId = l->m_frameId;
    // Turns what a group reports into the list's own notifications. The parent is told last in
    // each case, because it may take the list down, and l must not be used after that.
    switch (group->notifyId) {
        case GM_CTL_SKILL_GROUP_NOTIFY_CLEARED: {
            SklistUpdateCard(l, GmCtlSkillEntry{0, 0});
            // The parent gets the address of a local, here and in the selection case below, so it
            // must copy the entry if it wants it after the call.
            GmCtlSkillEntry none{0, 0};
            FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION,
                              reinterpret_cast<uintptr_t>(&none), 0);
            break;
        }
        case GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE:
            FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, group->param,
                              group->data);
            break;
        case GM_CTL_SKILL_GROUP_NOTIFY_DRAG_ALLOW:
            FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW, group->param,
                              group->data);
            break;
        // With a known kind, agent and sort method the toggle goes to the shared context and no
        // message is sent to the group here. The list sets a group's state when
        // UI_MSG_SKILL_LIST_GROUP_OPEN arrives, so lists showing the same groups can stay in step.
        case GM_CTL_SKILL_GROUP_NOTIFY_TOGGLED:
            if (l->m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES && l->m_agentId &&
                l->m_sortMethod < SKILL_LIST_SORT_METHODS)
                SkillListContext::Get().ToggleGroup(l->m_agentId, l->m_prefType, l->m_sortMethod,
                                                    group->childCode);
            else if (const uint32_t g = SklistGroupFrame(l, group->childCode)) {
                // A list of no kind keeps its groups' states itself.
                const uint32_t header = FrameGetChild(g, GM_CTL_SKILL_GROUP_CHILD_HEADER);
                // Here the header has the current state, and it is passed on to the group as a
                // whole.
                const uint32_t open =
                    FrameAsk<uint32_t>(header, UI_CTL_GROUP_HEADER_MSG_GET_OPEN, 1);
                FrameSendMessage(g, GM_CTL_SKILL_GROUP_MSG_SET_OPEN, FrameWord(open), nullptr);
            }
            break;
        case GM_CTL_SKILL_GROUP_NOTIFY_RESORT:
            // Moves just the reporting group to its place under SkillListCompareGroups, with no
            // regrouping.
            CtlFrameListSortItem(SklistGroups(l), group->childCode);
            break;
        case GM_CTL_SKILL_GROUP_NOTIFY_SELECTION: {
            const auto* entry = reinterpret_cast<const GmCtlSkillEntry*>(group->param);
            // An empty selection is reported as CLEARED, so this notification must carry a real
            // skill.
            ASSERT_MSG(entry && entry->skillId, "selection.skillId");
            SklistUpdateCard(l, *entry);
            GmCtlSkillEntry copy = *entry;
            FrameNotifyParent(frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION,
                              reinterpret_cast<uintptr_t>(&copy), 0);
            break;
        }
        default:
            break;
    }
}

void CList::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // A frame with no area is left as it was laid out; the next real size lays it out again.
    if (size.x > 0 && size.y > 0)
        SklistLayout(this, size.x, size.y);
}

void CList::OnMeasure(void* msg)
{
    FrameAnswerMeasureAll(msg);
}

void CList::ChildNotify(const FrameNotifyRec* rec)
{
    CList* l = this;
    switch (rec->childCode) {
        case GM_CTL_SKILL_LIST_CHILD_VIEW:
            // The view passes on two kinds of notification: those of a group, wrapped as an
            // item's, and those of the frame list itself. When the frame list reports a newly
            // selected group, the group is told to select its first entry, which in turn reports
            // the selection that fills the card.
            if (const FrameNotifyRec* item = CtlFrameListItemNotify(*rec))
                SklistGroupNotify(l, item);
            else if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTED)
                if (const uint32_t g = SklistGroupFrame(l, uint32_t(rec->param)))
                    FrameSendMessage(g, GM_CTL_SKILL_GROUP_MSG_SELECT_FIRST, nullptr, nullptr);
            break;
        case GM_CTL_SKILL_LIST_CHILD_OPTION_MENU:
            if (rec->notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_OPTION) {
                // The record holds two preference values, then five preference flags, and the
                // chosen option last. It is local, so receivers of the broadcast can't keep its
                // address.
                uint32_t record[8] = {SklistPrefValue(34), SklistPrefValue(35),
                                      uint32_t(UiPrefGetFlag(73)), uint32_t(UiPrefGetFlag(74)),
                                      uint32_t(UiPrefGetFlag(75)), uint32_t(UiPrefGetFlag(76)),
                                      uint32_t(UiPrefGetFlag(77)), uint32_t(rec->param)};
                FrameBroadcastMessage(UI_MSG_SKILL_LIST_OPTION, record, nullptr);
            }
            break;
        // The choice is stored as a preference, not applied here. It comes back as
        // PREF_MSG_VALUE_CHANGED, so other lists that registered for that message follow the same
        // choice. The view menu below works the same way.
        case GM_CTL_SKILL_LIST_CHILD_SORT_MENU:
            if (rec->notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT)
                SklistSetPrefValue(GM_CTL_SKILL_LIST_PREF_SORT_METHOD, uint32_t(rec->param));
            break;
        case GM_CTL_SKILL_LIST_CHILD_VIEW_MENU:
            if (rec->notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW)
                SklistSetPrefValue(GM_CTL_SKILL_LIST_PREF_VIEW_MODE, uint32_t(rec->param));
            break;
        // The card uses the list's own drag notification ids, so these two pass to the parent
        // unchanged.
        case GM_CTL_SKILL_LIST_CHILD_CARD:
            if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE ||
                rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW)
                FrameNotifyParent(l->m_frameId, rec->notifyId, rec->param, rec->data);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Menus

struct CMenuEntry
{
    // The value is what the menu reports and what its set messages take, so it must be unique
    // within a table.
    uint32_t value;
    // An index into ICONS in SkmenuIcon, not an image number.
    unsigned icon;
    uint32_t text, tip;
};

// The order of the rows is the order in which the menu shows them, not that of the values: this
// menu opens with 2, 1, 0. Lookups go by value, so rows can be moved freely.
const CMenuEntry SKMENU_RARITY[] = {{2, 2, 57742, 57743}, {1, 1, 57740, 57741}, {0, 0, 57738, 57739}};
const CMenuEntry SKMENU_ON_OFF[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
// The values are indices into SKLIST_STRATEGIES. They must cover every sort method, because a
// method without a row here ends in FATAL when the menu is told of it.
const CMenuEntry SKMENU_SORT[] = {
    {0, 5, 901, 57811},     {4, 8, 57816, 57817},   {6, 10, 57825, 57826}, {2, 7, 57814, 57815},
    {7, 11, 57827, 57828},  {5, 9, 57823, 57824},   {3, 2, 59867, 59868},  {1, 6, 57812, 57813},
};
const CMenuEntry SKMENU_VIEW[] = {{2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754}};
const CMenuEntry SKMENU_OPTION[] = {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}};

struct CMenuMode
{
    const CMenuEntry* entries;
    // Must match the length of the table, as the loops over the entries have no other bound.
    unsigned count;
    uint32_t notify;
};
// Indexed by m_mode. Mode 0 is a menu not set up yet and has no entries; modes 1 to 5 follow the
// order of the menu's set messages.
const CMenuMode SKMENU_MODES[6] = {
    {nullptr, 0, 0},
    {SKMENU_RARITY, 3, GM_CTL_SKILL_LIST_MENU_NOTIFY_RARITY},
    {SKMENU_ON_OFF, 2, GM_CTL_SKILL_LIST_MENU_NOTIFY_ON_OFF},
    {SKMENU_SORT, 8, GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT},
    {SKMENU_VIEW, 3, GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW},
    {SKMENU_OPTION, 2, GM_CTL_SKILL_LIST_MENU_NOTIFY_OPTION},
};

class CMenu : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnEnable(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;
    void OnChildNotify(void* msg) override;

    // Stays 0 until one of the set messages arrives, and until then the menu ignores its drop
    // menu's notifications.
    uint32_t m_mode = 0;
    // Icon 17 is one past the end of ICONS, so a set message has to replace this entry before the
    // button is drawn.
    CMenuEntry m_current{0, 17, 100298, 100298};
};

const CMenuEntry* SkmenuFind(uint32_t mode, uint32_t value)
{
    const CMenuMode& m = SKMENU_MODES[mode];
    for (unsigned i = 0; i < m.count; ++i)
        if (m.entries[i].value == value)
            return &m.entries[i];
    // The value must be in the mode's table. The list checks its sort and view values against
    // their counts before sending them.
    FATAL("No valid case for switch variable 'value'");
}

void SkmenuRefresh(CMenu* menu)
{
    const uint32_t drop = FrameGetChild(menu->m_frameId, 0);
    FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_SET_BUTTON, FrameWord(menu->m_current.icon),
                     nullptr);
    const uint32_t button = UiCtlDropMenuGetButton(drop);
    // An enabled menu shows the tip of its current entry. A disabled one explains itself instead,
    // with a text of its own for the rarity and on/off modes and a common one for the others.
    const uint32_t tip = FrameIsEnabled(menu->m_frameId) ? menu->m_current.tip
                         : (menu->m_mode == 1 || menu->m_mode == 2) ? 58762
                                                                     : 3;
    const char16_t* coded = TextEncodeId(tip);
    if (button)
        UiTipSetText(button, coded);
}

// Shared by the menu buttons: GmCtlSkillListMenuButtonProc hands their addresses to
// UiCtlClassImageLists and draws from them.
HFrameImageList sm_backgroundImageList, sm_iconImageList, sm_highlightImageList;

unsigned SkmenuIcon(uint32_t value, bool enabled, uint32_t part)
{
    static const unsigned ICONS[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
    if (enabled) {
        ASSERT_MSG(value < 17, "skillMenuIconIndex");
        // Each icon has two neighbouring images, and element 4 uses the second. Icon 5 is image
        // 18, or 19 when drawn as element 4.
        return ICONS[value] + (part == 4 ? 1 : 0);
    }
    // Just the rarity and on/off icons, 0 to 4, can be drawn disabled. The three rarity icons
    // share image 11 and the two on/off icons image 6, neither of which belongs to an enabled
    // pair.
    ASSERT_MSG(value <= 4, "skillMenuIconIndex");
    return value >= 3 ? 6 : 11;
}

} // namespace

// ---------------------------------------------------------------------------
// Groupings

GmCtlSkillGroup SkillListGroupByAttribute(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    // CHAR_ATTRIBS and 48 are the values for no attribute and no title, each one past the last
    // valid number.
    const bool hasAttribute = row.attribute != CHAR_ATTRIBS;
    const bool hasTitle = row.title != 48;
    if (hasAttribute && hasTitle) {
        // A row of the table with both: grouped by its attribute.
        LOG_AT(1, "Skill %u has both an attribute and a title", skillId);
    }
    // Attribute groups have key 0, titles 1 and the rest 2, so they come in that order. Within one
    // key SkillListCompareGroups falls back to the title text.
    if (hasAttribute)
        return {row.attribute, 0, GmSkillGetAttributeName(skillId)};
    if (hasTitle) {
        const ConstTitle* title = row.title < 48 ? ConstTitleGet(row.title) : nullptr;
        // The offset keeps title codes clear of the attribute codes and of 51, the code for skills
        // with neither: title 0 becomes 52 and title 5 becomes 57.
        return {row.title + 52, 1, TextEncodeId(title ? title->text : UI_TEXT_EMPTY)};
    }
    return {51, 2, TextEncodeId(886)};
}

GmCtlSkillGroup SkillListGroupByChapter(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    // A chapter of 6 or more is treated as 0 and shares its group and title.
    const uint32_t chapter = row.chapter < 6 ? row.chapter : 0;
    return {chapter, chapter, TextEncodeId(chapter ? ConstChapterGetB(chapter) : 888)};
}

GmCtlSkillGroup SkillListGroupByCost(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    // The offsets keep equal numbers of energy and adrenaline apart and set the order: free skills
    // first, then adrenaline, then energy. An energy cost of 10 gives 0x2000A. A skill with both
    // is grouped by its energy.
    if (const uint32_t e = GmSkillGetEnergyCost(row))
        return {0x20000 + e, 0x20000 + e, SklistNumberText(58916, e)};
    if (row.adrenaline) {
        // Adrenaline is counted in steps of 25, rounded up: 100 gives 4 and 110 gives 5.
        const uint32_t a = (row.adrenaline + 24) / 25;
        return {0x10000 + a, 0x10000 + a, SklistNumberText(58915, a)};
    }
    return {0, 0, TextEncodeId(892)};
}

GmCtlSkillGroup SkillListGroupByElite(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    if (row.flags & SKILL_FLAG_ELITE)
        return {0, 0, TextEncodeId(59869)};
    return {1, 1, TextEncodeId(59870)};
}

GmCtlSkillGroup SkillListGroupByProfession(unsigned skillId, uint32_t agentId)
{
    const GmSkillRow row = SklistRow(skillId);
    const UiSkillEnv& env = UiSkillGetEnv();
    // The key orders the groups and also picks the title: 0 for no profession, 1 for the agent's
    // primary, 2 for the secondary, 3 for another, 4 when there is no agent. A missing profession
    // hook counts as no match, so such skills fall through to 3.
    uint32_t key;
    if (!row.profession)
        key = 0;
    else if (!agentId)
        key = 4;
    else if (env.profPrimary && row.profession == env.profPrimary(agentId))
        key = 1;
    else if (env.profSecondary && row.profession == env.profSecondary(agentId))
        key = 2;
    else
        key = 3;
    static const uint32_t TEXTS[5] = {57818, 57820, 57822, 57819, 57821};
    // The limit of 10 applies to the name lookup alone; the group's code keeps the row's own
    // number.
    const char16_t* name = TextEncodeId(ConstCharGetProfessionText(std::min(row.profession, 10u)));
    TArray<char16_t> copy;
    // The name lies in the text buffers that the TextEncode call below also uses, so it is copied
    // before it is passed as a parameter.
    copy.Assign(name, StrLen(name) + 1);
    return {row.profession, key, TextEncode(TEXTS[key], TEXT_PARAM_CODED_1, copy.Ptr(), TEXT_PARAM_END)};
}

GmCtlSkillGroup SkillListGroupByRecharge(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    const uint32_t r = row.recharge;
    if (!r)
        return {r, r, SklistNumberText(58917, 0)};
    // The marker for no recharge has a title of its own but still sorts by its raw value, like the
    // other recharge times.
    if (r == GM_SKILL_RECHARGE_NONE)
        return {r, r, SklistNumberText(58918, 0)};
    return {r, r, SklistNumberText(58919, r)};
}

GmCtlSkillGroup SkillListGroupByType(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    // Types 16 and 10 share one group.
    uint32_t t = row.type == 16 ? 10 : row.type;
    // The defaults for types that aren't divided further. Type 6 is split by flag bit 23, type 14
    // by its link and weapon requirement, and type 22 by profession.
    uint32_t b = 11, c = 4, d = 0;
    if (row.type == 6)
        d = (row.flags >> 23) & 1;
    else if (row.type == 14) {
        c = row.providedLink;
        d = row.weaponReq;
    } else if (row.type == 22)
        b = row.profession;
    // Packs the parts into one code so that groups differing in any of them stay apart. Type 16
    // gives 0x40000A0B; type 6 with its flag set gives 0x4001060B. The key is 0 throughout, so
    // these groups are ordered by title.
    const uint32_t code = (c << 28) + (d << 16) + (t << 8) + b;
    return {code, 0, GmSkillGetTypeName(skillId)};
}

GmCtlSkillGroup SkillListGroupByActivation(unsigned skillId, uint32_t)
{
    const GmSkillRow row = SklistRow(skillId);
    // A time that is infinite or not a number counts as 0, since rounding it to an integer would
    // have no defined result.
    const float seconds = std::isfinite(row.activation) ? row.activation : 0.0f;
    // The code is in whole milliseconds, so that fractions stay distinct and sort by length: 0.75
    // seconds gives 750. Negative times become 0.
    const uint32_t code = uint32_t(std::lround(std::max(0.0f, seconds) * 1000));
    if (seconds > 0)
        return {code, code,
                TextEncode(58921, TEXT_PARAM_CODED_1, GmFormatFraction(seconds), TEXT_PARAM_END)};
    return {code, code, TextEncodeId(58920)};
}

SkillListGroupFunc SkillListGetStrategy(unsigned sortMethod)
{
    ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    return SKLIST_STRATEGIES[sortMethod];
}

int SkillListCompareGroups(uint32_t groupA, uint32_t groupB)
{
    const uint32_t keyA = FrameAsk<uint32_t>(groupA, GM_CTL_SKILL_GROUP_MSG_GET_KEY);
    const uint32_t keyB = FrameAsk<uint32_t>(groupB, GM_CTL_SKILL_GROUP_MSG_GET_KEY);
    // The result is 1 when group A belongs after group B and 0 otherwise, equal groups included;
    // it is never negative. Keys 2 and 1 give 1, keys 1 and 2 give 0.
    if (keyA != keyB)
        return keyA > keyB;
    const TArray<char16_t> titleA =
        FrameAsk<TArray<char16_t>>(groupA, GM_CTL_SKILL_GROUP_MSG_GET_TITLE);
    const TArray<char16_t> titleB =
        FrameAsk<TArray<char16_t>>(groupB, GM_CTL_SKILL_GROUP_MSG_GET_TITLE);
    // A title without characters is replaced by a literal, so that StrCmp isn't given the pointer
    // of an empty array.
    return StrCmp(titleA.Count() ? titleA.Ptr() : u"", titleB.Count() ? titleB.Ptr() : u"",
                  STR_UNBOUNDED) > 0;
}

int SkillListCompareEntries(uint32_t entryA, uint32_t entryB)
{
    const TArray<char16_t> nameA =
        FrameAsk<TArray<char16_t>>(entryA, GM_CTL_SKILL_ENTRY_MSG_GET_NAME);
    const TArray<char16_t> nameB =
        FrameAsk<TArray<char16_t>>(entryB, GM_CTL_SKILL_ENTRY_MSG_GET_NAME);
    // Entries are ordered by name alone and, as with the groups, the result just says whether A
    // goes after B. SklistAdd hands this function to each group it creates.
    return StrCmp(nameA.Count() ? nameA.Ptr() : u"", nameB.Count() ? nameB.Ptr() : u"",
                  STR_UNBOUNDED) > 0;
}

bool GmCtlSkillListHasOptionMenu(uint32_t mapId)
{
    return ConstSealedIsMapSetA(mapId);
}

bool SkillListPrefEnumValues(unsigned enumeration, const PrefMapping** table, unsigned* count)
{
    static const PrefMapping RARITY[] = {{2, 2}, {0, 0}, {1, 1}};
    // Each column holds the numbers 0 to 7 exactly once, so the mapping can be followed in both
    // directions. The columns agree for 0 to 2 and differ from 3 on, so the two numberings must
    // not be mixed.
    static const PrefMapping SORT[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7},
                                       {4, 3}, {5, 4}, {6, 5}, {7, 6}};
    static const PrefMapping VIEW[] = {{2, 2}, {0, 0}, {1, 1}};
    switch (enumeration) {
        case 16:
            *table = RARITY;
            *count = 3;
            return true;
        case 17:
            *table = SORT;
            *count = 8;
            return true;
        case 18:
            *table = VIEW;
            *count = 3;
            return true;
        // An unknown enumeration still writes both outputs, as a null table and a count of 0, so
        // the caller doesn't read old values.
        default:
            *table = nullptr;
            *count = 0;
            return false;
    }
}

// ---------------------------------------------------------------------------
// Procedures

int32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The list has no base: its object answers every frame message.
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        // The list may be gone when this returns, so nothing after it uses the instance.
        UiCtlInstanceOf<CList>(hdr)->ChildNotify(static_cast<const FrameNotifyRec*>(msg));
        return 0;
    }
    // Frame messages go to the virtual methods of the instance; the list's own messages and the
    // registered ones are handled below.
    if (hdr->msgId < FRAME_MSG_EX)
        return UiCtlBoundProc<CList>(hdr, msg, out);
    CList* l = UiCtlInstanceOf<CList>(hdr);
    // Many of the messages carry a number in the pointer itself. Those that carry a record use msg
    // instead.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR:
            CtlFrameListClear(SklistGroups(l));
            return 0;
        case GM_CTL_SKILL_LIST_MSG_ADD:
            ASSERT_MSG(msg, "entry");
            SklistAdd(l, *static_cast<const GmCtlSkillEntry*>(msg));
            return 0;
        case GM_CTL_SKILL_LIST_MSG_REMOVE:
            SklistRemove(l, word);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
            ASSERT_MSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = CtlFrameListIsEmpty(SklistGroups(l)) ? 1 : 0;
            return 0;
        case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
            ASSERT_MSG(out, "selection");
            *static_cast<GmCtlSkillEntry*>(out) = SklistSelection(l);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT: {
            ASSERT_MSG(out, "copyCount");
            ASSERT_MSG(l->m_strategy, "m_strategy");
            *static_cast<uint32_t*>(out) = 0;
            // The answer is already 0 here, so a skill outside the table, or one whose group
            // doesn't exist, reads as no copies.
            if (word >= SKILLS)
                return 0;
            if (const uint32_t g = SklistGroupFrame(l, l->m_strategy(word, l->m_agentId).code))
                FrameSendMessage(g, GM_CTL_SKILL_GROUP_MSG_GET_COUNT, msg, out);
            return 0;
        }
        case GM_CTL_SKILL_LIST_MSG_SELECT:
            SklistSelect(l, word);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
            // An unchanged agent is ignored, which spares the groups a needless update.
            if (UiCtlChange(&l->m_agentId, word)) {
                if (const uint32_t card = FrameGetChild(hdr->frameId, GM_CTL_SKILL_LIST_CHILD_CARD))
                    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, msg, nullptr);
                SklistForEachGroup(l, [&](uint32_t group, uint32_t) {
                    FrameSendMessage(group, GM_CTL_SKILL_GROUP_MSG_SET_AGENT, msg, nullptr);
                });
                // Just the profession grouping depends on the agent. Its codes stay the same but
                // its keys and titles change, and SklistAdd sets those only when it creates a
                // group, so the groups are built again.
                if (l->m_strategy == SkillListGroupByProfession)
                    SklistRegroup(l);
                // The open states are stored per agent, so groups that were kept still show those
                // of the former one.
                SklistReapplyOpen(l);
            }
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_FLAGS:
            l->m_flags = word;
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
            // The count itself is allowed and means a list of no kind.
            ASSERT_MSG(word <= GM_CTL_SKILL_LIST_PREF_TYPES, "prefType <= GM_CTL_SKILL_LIST_PREF_TYPES");
            if (UiCtlChange(&l->m_prefType, word))
                SklistReapplyOpen(l);
            return 0;
        case GM_CTL_SKILL_LIST_MSG_SET_TEXT:
            CtlTextSetCoded(FrameGetChild(hdr->frameId, GM_CTL_SKILL_LIST_CHILD_TEXT),
                            static_cast<const char16_t*>(msg));
            return 0;
        case CHAR_UI_MSG_PROF_CHANGED:
            // The message reaches the list for any agent, so another agent's change is skipped, as
            // is a grouping that doesn't look at professions.
            if (msg && *static_cast<const uint32_t*>(msg) == l->m_agentId &&
                l->m_strategy == SkillListGroupByProfession)
                SklistRegroup(l);
            return 0;
        case PREF_MSG_VALUE_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The record holds the preference first and its new value second. Other preferences
            // are ignored.
            if (rec && rec[0] == GM_CTL_SKILL_LIST_PREF_SORT_METHOD)
                SklistSetSortMethod(l, rec[1]);
            else if (rec && rec[0] == GM_CTL_SKILL_LIST_PREF_VIEW_MODE)
                SklistSetViewMode(l, rec[1]);
            return 0;
        }
        case UI_MSG_SKILL_LIST_GROUP_OPEN: {
            const auto* rec = static_cast<const SkillListGroupOpenRec*>(msg);
            // The message is addressed by content: a list reacts when agent, kind and sort method
            // all match its own, and a list without that group does nothing.
            if (rec && rec->agentId == l->m_agentId && rec->prefType == l->m_prefType &&
                rec->sortMethod == l->m_sortMethod)
                if (const uint32_t g = SklistGroupFrame(l, rec->groupValue))
                    FrameSendMessage(g, GM_CTL_SKILL_GROUP_MSG_SET_OPEN, FrameWord(rec->open),
                                     nullptr);
            return 0;
        }
        default:
            return 0;
    }
}

void CMenu::OnCreate(void*)
{
    // Names the procedure for the drop menu's button. It is static and the same for all menus, so
    // it must not be changed for one of them.
    static UiCtlDropMenuCreate create{GmCtlSkillListMenuButtonProc, nullptr};
    FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE, 0,
                UiCtlDropMenuProc, &create, nullptr);
}

void CMenu::OnEnable(void* msg)
{
    // The refresh comes last because the tip depends on whether the menu is enabled.
    FrameEnable(FrameGetChild(m_frameId, 0), msg ? 1 : 0);
    SkmenuRefresh(this);
}

void CMenu::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FrameMeasureUnbounded(FrameGetChild(m_frameId, 0)));
}

void CMenu::OnSize(void* msg)
{
    FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CMenu::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Without a mode there is no table to fill the menu from and no notification to send.
    if (!m_mode || rec->childCode != 0)
        return;
    const uint32_t drop = FrameGetChild(m_frameId, 0);
    const CMenuMode& mode = SKMENU_MODES[m_mode];
    if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
        // The entries are added when the menu opens, so they follow the current mode. Each takes
        // its icon along as the creation parameter of its button.
        for (unsigned i = 0; i < mode.count; ++i) {
            const CMenuEntry& e = mode.entries[i];
            UiCtlDropMenuEntry entry{
                e.value,
                {nullptr, GmCtlSkillListMenuButtonProc, FrameWord(e.icon), TextEncodeId(e.text)}};
            UiCtlDropMenuAdd(drop, entry, true);
        }
    } else if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
        const uint32_t value = uint32_t(rec->param);
        // The button shows the choice before the parent hears of it. The parent is told last, with
        // the notification id of the mode, so that it can tell the kinds of menu apart.
        m_current = *SkmenuFind(m_mode, value);
        SkmenuRefresh(this);
        FrameNotifyParent(m_frameId, mode.notify, value, 0);
    }
}

// The menu has no base: its object answers every frame message.
int32_t GmCtlSkillListMenuProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MENU_MSG_RARITY:
        case GM_CTL_SKILL_LIST_MENU_MSG_ON_OFF:
        case GM_CTL_SKILL_LIST_MENU_MSG_SORT:
        case GM_CTL_SKILL_LIST_MENU_MSG_VIEW:
        case GM_CTL_SKILL_LIST_MENU_MSG_OPTION: {
            CMenu* menu = UiCtlInstanceOf<CMenu>(hdr);
            // Relies on the five messages having consecutive ids in the order of SKMENU_MODES: the
            // sort message is the third, so it gives mode 3.
            menu->m_mode = hdr->msgId - GM_CTL_SKILL_LIST_MENU_MSG_RARITY + 1;
            menu->m_current = *SkmenuFind(menu->m_mode, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            SkmenuRefresh(menu);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMenu>(hdr, msg, out);
    }
}

int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A true result means the message has been dealt with as part of keeping the image lists, and
    // it goes no further.
    if (UiCtlClassImageLists(hdr, {{&sm_backgroundImageList,
                                    UiCtlBlendedArt(GR_FORMAT_DXT5, {24, 24}, {64, 64}, 293022, 3)},
                                   {&sm_iconImageList, UiCtlBlendedArt(GR_FORMAT_DXT5, {24, 24},
                                                                       {256, 128}, 277156, 36)},
                                   {&sm_highlightImageList,
                                    {GR_FORMAT_DXTL,
                                     GR_TEXOP_MODULATE_2X,
                                     GR_TEXFLAG_DXTL,
                                     {32, 32},
                                     {32, 32},
                                     152636,
                                     1}}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, FramePoint{23, 23});
            return 0;
        }
        case FRAME_MSG_ENABLE:
            // The images differ between enabled and disabled, so the button must be drawn again
            // before the base handles the change.
            FrameInvalidateContent(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW: {
            auto* draw = static_cast<FrameDrawRec*>(msg);
            // Elements 0 to 5 are drawn here: 3 is the highlight, 4 and 5 the icon, the others the
            // background. Higher ones are left to the base button.
            if (draw->element > 5)
                return FrameCallBaseProc(hdr, msg, out);
            const bool enabled = FrameIsEnabled(hdr->frameId);
            if (draw->element == 3) {
                FrameSetLayerImage(hdr->frameId, draw->rect, sm_highlightImageList, 0, draw->layer,
                                   draw->modelOut);
            } else if (draw->element == 4 || draw->element == 5) {
                // The value of a menu entry's icon comes with its frame;
                // the menu's own button shows the drop menu's value.
                FrameSetLayerImage(hdr->frameId, draw->rect, sm_iconImageList,
                                   SkmenuIcon(draw->value, enabled, draw->element), draw->layer,
                                   draw->modelOut);
            } else {
                // A disabled button uses image 0 for any background element. An enabled one uses
                // image 2 for element 1 and image 1 for elements 0 and 2.
                const unsigned image = !enabled ? 0 : draw->element == 1 ? 2 : 1;
                FrameSetLayerImage(hdr->frameId, draw->rect, sm_backgroundImageList, image,
                                   draw->layer, draw->modelOut);
            }
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
