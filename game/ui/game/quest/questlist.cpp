// The quest log's list: its entries sorted into titled, collapsible groups
// (the current mission's, a fixed one, one per quest group name) with one
// selection across all groups; a group's collapsed state is kept by its
// title for the rest of the run.
#include "game/ui/game/quest/quest.h"
#include "game/ui/game/quest/questplaced.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlframelist.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <map>

namespace {

// Text ids for the group titles that QuestGroupKeyOf builds. The mission, named and plain ones are
// encoded with a coded name as their first parameter, while the fixed one is encoded alone.
const uint32_t QUESTLIST_TEXT_MISSION_GROUP = 1123;
const uint32_t QUESTLIST_TEXT_FIXED_GROUP = 1124;
const uint32_t QUESTLIST_TEXT_NAMED_GROUP = 71288;
const uint32_t QUESTLIST_TEXT_GROUP = 1125;
const uint32_t QUESTLIST_GROUPS_STYLES =
    FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RELAYOUT;
// Limit handed to StrCmp: two names that differ only after their first 100 characters count as
// equal and get no order from their text.
const unsigned QUESTLIST_COMPARE_CHARS = 100;
// A group header holds its expand button and its title's larger text.
const float QUESTLIST_HEADER_HEIGHT = 22;
// Notifications of a group to the list.
const uint32_t QUESTLIST_NOTIFY_GROUP_SELECTED = 7;
// The entry notifications carry a pointer to a QuestTag in their parameter. CQuestList passes that
// pointer on unchanged to its own parent under its own notification ids.
const uint32_t QUESTLIST_NOTIFY_ENTRY_DESELECTED = 8;
const uint32_t QUESTLIST_NOTIFY_ENTRY_SELECTED = 9;
// Sent once a header has decoded its title. The group was sorted before its text was known, so the
// list has to sort it again.
const uint32_t QUESTLIST_NOTIFY_TITLE_READY = 10;

// Creation parameter of a group. The title is borrowed from the caller's QuestGroupKey, and the
// group copies it in OnCreate, so the key must live until the creating call returns.
struct QuestGroupCreate
{
    const char16_t* title;
    uint32_t groupClass;
};

// The expanded state of every group title seen in this run.
std::map<std::u16string, bool>& QuestlistStaticData()
{
    // Built on first use and not reset when a quest log closes, so a group created again under the
    // same title finds its earlier state. The key is the coded title, not the decoded text on
    // screen.
    static std::map<std::u16string, bool> s_staticData;
    return s_staticData;
}

int QuestlistCompare(const std::u16string& a, const std::u16string& b)
{
    return StrCmp(a.c_str(), b.c_str(), QUESTLIST_COMPARE_CHARS);
}

// Sort handler for the entries of a group. It returns 1 when itemA belongs after itemB and 0
// otherwise, which covers equal entries too.
int QuestlistSortEntries(uint32_t itemA, uint32_t itemB)
{
    const uint32_t guideA = FrameAsk<uint32_t>(itemA, QUEST_ENTRY_MSG_IS_GUIDE);
    const uint32_t guideB = FrameAsk<uint32_t>(itemB, QUEST_ENTRY_MSG_IS_GUIDE);
    // The guide flag outranks the name. With guideA 0 and guideB 1 the result is 1, so a guide
    // entry comes ahead of the others whatever they are called.
    if (guideA != guideB)
        return guideB ? 1 : 0;
    const std::u16string nameA = FrameAsk<std::u16string>(itemA, QUEST_ENTRY_MSG_GET_NAME);
    const std::u16string nameB = FrameAsk<std::u16string>(itemB, QUEST_ENTRY_MSG_GET_NAME);
    return QuestlistCompare(nameA, nameB) > 0 ? 1 : 0;
}

// Sort handler for the groups: ascending class first, decoded title second. A class 2 group named
// "Z" therefore still precedes a class 3 group named "A".
int QuestlistSortGroups(uint32_t itemA, uint32_t itemB)
{
    const uint32_t classA = FrameAsk<uint32_t>(itemA, QUEST_GROUP_MSG_GET_CLASS);
    const uint32_t classB = FrameAsk<uint32_t>(itemB, QUEST_GROUP_MSG_GET_CLASS);
    if (classA != classB)
        return classA > classB ? 1 : 0;
    // The titles come from the headers and are empty until decoded, so an order found here may be
    // provisional. QUESTLIST_NOTIFY_TITLE_READY leads to another sort when the text arrives.
    const std::u16string titleA = FrameAsk<std::u16string>(itemA, QUEST_GROUP_MSG_GET_TITLE);
    const std::u16string titleB = FrameAsk<std::u16string>(itemB, QUEST_GROUP_MSG_GET_TITLE);
    return QuestlistCompare(titleA, titleB) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// A group: its header and its selectable list of entries.

class CQuestEntryGroup : public CQuestPlaced
{
  public:
    // Builds the header and the entries' list, then brings both to the state remembered for this
    // title. The title and class are stored first because the header and the lookup below use
    // them.
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* param = FrameCreateParam<QuestGroupCreate>(msg);
        ASSERT_MSG(param, "createParam");
        const auto& create = *param;
        m_title = create.title;
        m_class = create.groupClass;
        FrameCreate(m_frameId, 0, QUEST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                    const_cast<char16_t*>(m_title.c_str()), u"Header");
        const uint32_t list = FrameCreate(m_frameId, 0, QUEST_GROUP_CHILD_ENTRIES,
                                          CtlFrameListSelProc, nullptr, u"Entries");
        CtlFrameListSetSortHandler(list, QuestlistSortEntries);
        // A title not seen before reads as expanded, and writing the answer back records it under
        // that title. The header's button and the list's visibility are then set from the same
        // value so that they agree.
        const bool expanded = QuestGroupIsExpanded(m_title);
        QuestGroupSetExpanded(m_title, expanded);
        FrameSendMessage(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(expanded ? 1 : 0)), nullptr);
        FrameShow(list, expanded ? 1 : 0);
    }

    // The header opens and closes the group; the entries' list reports its
    // selection and sorts an entry whose name has been decoded. A
    // notification may end in the list destroying this group: nothing of
    // the object is read after one is sent.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        Notified(*static_cast<const FrameNotifyRec*>(msg));
    }

    uint32_t Header() const { return FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER); }
    uint32_t List() const { return FrameGetChild(m_frameId, QUEST_GROUP_CHILD_ENTRIES); }

    // Adds an entry for the tag, built by the procedure that fits its type. A tag without a valid
    // code or one already in the list changes nothing, so repeated adds are harmless.
    void Add(const QuestTag& tag)
    {
        uint32_t code = 0;
        if (!QuestEntryCodeOf(tag, &code) || CtlFrameListGetItemFrameId(List(), code))
            return;
        CtlFrameListAddItem(List(), 0, code,
                            tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengeEntryProc
                                                                  : QuestMissionEntryProc,
                            const_cast<QuestTag*>(&tag));
        // The group's height depends on its entries, so its rectangle has to be updated after an
        // add, as after a removal.
        FrameUpdateRect(m_frameId);
    }

    // A tag this group does not hold is ignored without a log line. CQuestList::Remove relies on
    // that, because it sends the same tag to all its groups.
    void Remove(const QuestTag& tag)
    {
        uint32_t code = 0;
        if (QuestEntryCodeOf(tag, &code) && CtlFrameListGetItemFrameId(List(), code)) {
            CtlFrameListRemoveItem(List(), code);
            FrameUpdateRect(m_frameId);
        }
    }

    // The list control holds the selection, and the tag is worked out from the selected code.
    // QUEST_TAG_NONE means that no entry here is selected.
    QuestTag Selected() const
    {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? QuestTagOfEntryCode(code)
                                                       : QUEST_TAG_NONE;
    }

    // Sorts notifications by the child that sent them. Those of the entries' list are split again
    // into ones forwarded from an entry and ones of the list itself.
    void Notified(const FrameNotifyRec& rec)
    {
        if (rec.childCode == QUEST_GROUP_CHILD_HEADER) {
            if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
                // Opening or closing changes the group's height, so besides showing or hiding the
                // list and remembering the state, the group's rectangle is updated and its parent
                // is invalidated.
                FrameShow(List(), rec.param ? 1 : 0);
                QuestGroupSetExpanded(m_title, rec.param != 0);
                FrameUpdateRect(m_frameId);
                FrameInvalidate(FrameGetParent(m_frameId));
            } else if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_DECODED) {
                FrameNotifyParent(m_frameId, QUESTLIST_NOTIFY_TITLE_READY, 0, 0);
            }
            return;
        }
        if (rec.childCode != QUEST_GROUP_CHILD_ENTRIES)
            return;
        // A non-null result is a notification from an entry inside the list, with its code in
        // childCode. The code is looked up before sorting so that an entry no longer listed is
        // left alone.
        if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec)) {
            if (item->notifyId == QUEST_ENTRY_NOTIFY_NAME_READY &&
                CtlFrameListGetItemFrameId(List(), item->childCode))
                CtlFrameListSortItem(List(), item->childCode);
        } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
            // The tag lives on this stack frame and its address goes up through CQuestList to its
            // parent. Receivers must copy it if they need it after the notification returns.
            const QuestTag tag = QuestTagOfEntryCode(uint32_t(rec.param));
            FrameNotifyParent(m_frameId, QUESTLIST_NOTIFY_ENTRY_DESELECTED,
                              reinterpret_cast<uintptr_t>(&tag), 0);
        } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
            // Both values are copied before the first notification, since that one may destroy the
            // group. The group reports itself first and the entry second, and the second is sent
            // only if the frame still exists.
            const uint32_t frameId = m_frameId;
            const QuestTag tag = QuestTagOfEntryCode(uint32_t(rec.param));
            FrameNotifyParent(frameId, QUESTLIST_NOTIFY_GROUP_SELECTED, 0, 0);
            if (FrameIsValid(frameId))
                FrameNotifyParent(frameId, QUESTLIST_NOTIFY_ENTRY_SELECTED,
                                  reinterpret_cast<uintptr_t>(&tag), 0);
        }
    }

    // Lays out the group for a width and returns its total height; with apply false it only
    // measures. A header measuring 18 and a shown list measuring 60 give 22 + 60 = 82, with the
    // header placed at offset 60. When collapsed the list counts as 0, so the header sits at 0 and
    // the total is 22.
    float Place(float width, bool apply) override
    {
        const uint32_t header = Header();
        const float headerHeight =
            std::max(FrameMeasure(header, FramePoint{width, QUEST_MEASURE_HEIGHT}).y,
                     QUESTLIST_HEADER_HEIGHT);
        const uint32_t list = List();
        const float listHeight =
            FrameIsShown(list) ? FrameMeasure(list, FramePoint{width, QUEST_MEASURE_HEIGHT}).y : 0;
        if (apply) {
            FrameSetRect(header, FramePoint{0, listHeight}, FramePoint{width, headerHeight});
            if (FrameIsShown(list))
                FrameSetRect(list, FramePoint{0, 0}, FramePoint{width, listHeight});
        }
        return headerHeight + listHeight;
    }

    // Coded title, used as the key of the remembered expanded state. Sorting uses the header's
    // decoded text instead.
    std::u16string m_title;
    // Primary sort key among the groups, from 0 to 3 as assigned by QuestGroupKeyOf.
    uint32_t m_class = 0;
};

// ---------------------------------------------------------------------------
// The list of groups.

class CQuestList : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        const uint32_t groups = FrameCreate(m_frameId, QUESTLIST_GROUPS_STYLES,
                                            QUEST_LIST_CHILD_GROUPS, CtlFrameListSelProc, nullptr,
                                            u"Groups");
        CtlFrameListSetSortHandler(groups, QuestlistSortGroups);
    }

    void OnDestroy() override { KeepFromBase(); }

    // The list is as tall as its groups need within the offered size, so the answer is simply the
    // measured height of the groups' control.
    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        FrameAnswerMeasureRow(msg,
                              FrameMeasure(Groups(), FramePoint{rec->maxWidth, rec->maxHeight}).y);
    }

    // The groups fill the list.
    void Placed(FramePoint size) { FrameSetRect(Groups(), FramePoint{0, 0}, size); }

    // A group's selection or its decoded title; the base never sees them.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        Notified(*static_cast<const FrameNotifyRec*>(msg));
    }

    uint32_t Groups() const { return FrameGetChild(m_frameId, QUEST_LIST_CHILD_GROUPS); }

    // Finds the tag's group by code, creates it if there is none, and hands the tag over.
    // QuestGroupKeyOf has already checked the entry code, so a malformed tag is refused before an
    // empty group could be created for it.
    void Add(const QuestTag& tag)
    {
        QuestGroupKey key;
        if (!QuestGroupKeyOf(tag, &key))
            return;
        uint32_t group = CtlFrameListGetItemFrameId(Groups(), key.code);
        if (!group) {
            // The title pointer refers to key, which outlives the AddItem call. An existing group
            // skips this step and keeps the title it was created with.
            QuestGroupCreate create = {key.title.c_str(), key.groupClass};
            group = CtlFrameListAddItem(Groups(), 0, key.code, QuestEntryGroupProc, &create);
        }
        if (group)
            FrameSendMessage(group, QUEST_GROUP_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }

    // Asks the groups themselves instead of computing the tag's key. A quest that has already left
    // the character's list has no key any more, yet its entry must still be found and removed.
    void Remove(const QuestTag& tag)
    {
        // Codes of emptied groups are gathered during the walk and removed after it. Removing a
        // group inside the loop would take away the frame from which the next sibling is looked
        // up.
        std::vector<uint32_t> empty;
        for (uint32_t item = FrameGetRelative(Groups(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(Groups(), FRAME_REL_NEXT_SIBLING, item)) {
            FrameSendMessage(item, QUEST_GROUP_MSG_REMOVE, const_cast<QuestTag*>(&tag), nullptr);
            const uint32_t isEmpty = FrameAsk<uint32_t>(item, QUEST_GROUP_MSG_IS_EMPTY);
            if (isEmpty)
                empty.push_back(FrameGetCode(item));
        }
        for (uint32_t code : empty)
            CtlFrameListRemoveItem(Groups(), code);
    }

    // Selects an entry through its group, or clears the groups' selection for a tag of type none.
    // A tag with no key or no group leaves the current selection as it was; the request is not
    // kept for later.
    void Select(const QuestTag& tag)
    {
        if (tag.questType == QUEST_TYPE_NONE) {
            CtlFrameListClearSelection(Groups());
            return;
        }
        QuestGroupKey key;
        if (!QuestGroupKeyOf(tag, &key))
            return;
        const uint32_t group = CtlFrameListGetItemFrameId(Groups(), key.code);
        if (!group) {
            LOG_AT(2, "Quest log: selection of a quest tag {%u, %u} that is not listed dropped",
                   tag.questType, tag.id);
            return;
        }
        FrameSendMessage(group, QUEST_GROUP_MSG_SELECT_ENTRY, const_cast<QuestTag*>(&tag),
                         nullptr);
    }

    // The selection has two levels: the selected group is found here, then asked for its own
    // selected entry. If either is missing the answer is QUEST_TAG_NONE.
    QuestTag Selected() const
    {
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Groups(), &code))
            if (const uint32_t group = CtlFrameListGetItemFrameId(Groups(), code))
                return FrameAsk<QuestTag>(group, QUEST_GROUP_MSG_GET_SELECTED, QUEST_TAG_NONE);
        return QUEST_TAG_NONE;
    }

    // Handles notifications that groups send through the groups' control. Entry selection changes
    // go to the parent, a decoded title causes a sort, and QUESTLIST_NOTIFY_GROUP_SELECTED falls
    // to the default case.
    void Notified(const FrameNotifyRec& rec)
    {
        if (rec.childCode != QUEST_LIST_CHILD_GROUPS)
            return;
        const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
        if (!item)
            return;
        switch (item->notifyId) {
            case QUESTLIST_NOTIFY_ENTRY_DESELECTED:
                FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_NONE, item->param, 0);
                break;
            case QUESTLIST_NOTIFY_ENTRY_SELECTED:
                FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_SELECTED, item->param, 0);
                break;
            case QUESTLIST_NOTIFY_TITLE_READY:
                // Only the group whose title was decoded is moved, and only while its code still
                // names a listed item.
                if (CtlFrameListGetItemFrameId(Groups(), item->childCode))
                    CtlFrameListSortItem(Groups(), item->childCode);
                break;
            default:
                break;
        }
    }
};

// Common check for messages that carry a tag: a null parameter is an error of the sender. The
// result points at the sender's tag and is not a copy.
const QuestTag* QuestlistTag(void* msg)
{
    ASSERT_MSG(msg, "questTag");
    return static_cast<const QuestTag*>(msg);
}

} // namespace

bool QuestGroupIsExpanded(const std::u16string& title)
{
    // Uses find because operator[] would insert false for an unknown title, which would make new
    // groups start collapsed. A missing title counts as expanded.
    const auto found = QuestlistStaticData().find(title);
    return found == QuestlistStaticData().end() || found->second;
}

void QuestGroupSetExpanded(const std::u16string& title, bool expanded)
{
    QuestlistStaticData()[title] = expanded;
}

// Gives the code that stands for a tag inside a group's list. On false, *code has not been
// written, so callers must test the result before using it.
bool QuestEntryCodeOf(const QuestTag& tag, uint32_t* code)
{
    switch (tag.questType) {
        // The mission has a single entry with the fixed code 0; the tag's id plays no part.
        case QUEST_TYPE_MISSION:
            *code = 0;
            return true;
        case QUEST_TYPE_CHALLENGE:
            // The limit itself is refused too: an id equal to QUEST_ID_LIMIT is logged and
            // dropped.
            if (tag.id >= QUEST_ID_LIMIT) {
                LOG_AT(2, "Quest log: quest id %u at or above the limit 0x%x dropped", tag.id,
                       QUEST_ID_LIMIT);
                return false;
            }
            *code = tag.id - QUEST_ENTRY_CODE_FIRST;
            return true;
        default:
            LOG_AT(2, "Quest log: quest tag of unknown type %u dropped", tag.questType);
            return false;
    }
}

// Works from the number alone, without looking at a list, so it can also name an entry whose
// selection has just been cleared. Code 0 is tested first because it is reserved for the mission.
QuestTag QuestTagOfEntryCode(uint32_t code)
{
    return code == 0 ? QUEST_TAG_MISSION
                     : QuestTag{QUEST_TYPE_CHALLENGE, code + QUEST_ENTRY_CODE_FIRST};
}

// Decides which group a tag belongs to and fills in its class, code and title. On false, *out is
// left unwritten. The result depends on the character's quest list and the current map, so the
// same tag can give another key later.
bool QuestGroupKeyOf(const QuestTag& tag, QuestGroupKey* out)
{
    uint32_t entryCode = 0;
    if (!QuestEntryCodeOf(tag, &entryCode))
        return false;
    // This default stands for mission tags, which have no challenge info to read and so land in
    // the mission group. Challenge tags replace it with their own flags.
    uint32_t flags = QUEST_FLAG_MISSION_GROUP;
    const char16_t* groupName = nullptr;
    if (tag.questType == QUEST_TYPE_CHALLENGE) {
        if (!QuestIsListed(tag.id)) {
            LOG_AT(2, "Quest log: quest %u is not in the character's quest list; dropped", tag.id);
            return false;
        }
        CharCliChallengeInfo info = {};
        CharCliChallengeGetInfo(tag.id, &info);
        flags = info.flags;
        // A name that is null or fails validation as coded text is discarded here, before it can
        // be embedded in an encoded title.
        groupName = info.name && TextValidateCoded(info.name) ? info.name : nullptr;
    }
    // Quests without a usable group name all get the same placeholder text. Their names therefore
    // hash alike, and they gather in one group instead of being dropped.
    const std::u16string name = groupName && groupName[0]
                                    ? std::u16string(groupName)
                                    : std::u16string(TextEncodeId(UI_TEXT_NONE));
    // The order of the tests matters when several flags are set: the mission group wins over the
    // fixed one, and the fixed one over a named group.
    if (flags & QUEST_FLAG_MISSION_GROUP) {
        // The map id is checked against MISSIONS before the table lookup, and the placeholder name
        // is used when there is no row. As the title contains the mission's name, the collapsed
        // state is remembered separately for differently named missions.
        const ConstMissionClientData* row = MissionCliGetMapId() < MISSIONS
                                                ? ConstMissionGetClientData(MissionCliGetMapId())
                                                : nullptr;
        const std::u16string mission = TextEncodeId(row ? row->name : UI_TEXT_NONE);
        *out = {0, 0,
                TextEncode(QUESTLIST_TEXT_MISSION_GROUP, TEXT_PARAM_CODED_1, mission.c_str(),
                           TEXT_PARAM_END)};
    } else if (flags & QUEST_FLAG_FIXED_GROUP) {
        *out = {1, 1, TextEncodeId(QUESTLIST_TEXT_FIXED_GROUP)};
    } else {
        // The flag picks class 2 or 3 and the matching title text. The code is the hash of the
        // coded name, so quests with the same group name find the same group without comparing
        // titles.
        const bool named = (flags & QUEST_FLAG_NAMED_GROUP) != 0;
        *out = {named ? 2u : 3u, StrHash(name.c_str()),
                TextEncode(named ? QUESTLIST_TEXT_NAMED_GROUP : QUESTLIST_TEXT_GROUP,
                           TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_END)};
    }
    return true;
}

// Message entry point of a group. It answers the quest messages itself and passes the rest to
// QuestPlacedProc, which serves creation, notifications and layout through the class above.
int32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_GROUP_MSG_DESELECT:
            CtlFrameListClearSelection(UiCtlInstanceOf<CQuestEntryGroup>(hdr)->List());
            return 0;
        // Selecting a group must leave one of its entries selected. An existing selection is kept,
        // otherwise the first entry is taken, and an empty group stays without one.
        case QUEST_GROUP_MSG_SELECT: {
            CQuestEntryGroup* group = UiCtlInstanceOf<CQuestEntryGroup>(hdr);
            uint32_t code = 0;
            if (CtlFrameListGetSelection(group->List(), &code))
                return 0;
            if (!CtlFrameListGetRelativeItem(group->List(), CTLFRAMELIST_FIRST, 0, &code))
                return 0;
            CtlFrameListSelect(group->List(), code);
            return 0;
        }
        case QUEST_GROUP_MSG_ADD:
            UiCtlInstanceOf<CQuestEntryGroup>(hdr)->Add(*QuestlistTag(msg));
            return 0;
        case QUEST_GROUP_MSG_IS_EMPTY:
            ASSERT_MSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) =
                CtlFrameListIsEmpty(UiCtlInstanceOf<CQuestEntryGroup>(hdr)->List());
            return 0;
        case QUEST_GROUP_MSG_GET_TITLE: {
            ASSERT_MSG(out, "decodedNameText");
            // Reads the decoded text from the header. An empty array means there is no text yet
            // and gives an empty string, which the sort handler can compare as usual.
            const TArray<char16_t> name = FrameAsk<TArray<char16_t>>(
                UiCtlInstanceOf<CQuestEntryGroup>(hdr)->Header(), UI_CTL_GROUP_HEADER_MSG_GET_NAME);
            *static_cast<std::u16string*>(out) = name.Count() ? name.Ptr() : u"";
            return 0;
        }
        case QUEST_GROUP_MSG_GET_SELECTED:
            ASSERT_MSG(out, "questTag");
            *static_cast<QuestTag*>(out) = UiCtlInstanceOf<CQuestEntryGroup>(hdr)->Selected();
            return 0;
        case QUEST_GROUP_MSG_GET_CLASS:
            ASSERT_MSG(out, "sortCode");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CQuestEntryGroup>(hdr)->m_class;
            return 0;
        case QUEST_GROUP_MSG_REMOVE:
            UiCtlInstanceOf<CQuestEntryGroup>(hdr)->Remove(*QuestlistTag(msg));
            return 0;
        // Selects one particular entry, then reports the group as selected. The entry comes first
        // so that a QUEST_GROUP_MSG_SELECT reaching the group afterwards finds a selection and
        // does not replace it with the first entry.
        case QUEST_GROUP_MSG_SELECT_ENTRY: {
            // Copied so that the code below does not depend on the sender's tag staying unchanged.
            const QuestTag tag = *QuestlistTag(msg);
            CQuestEntryGroup* group = UiCtlInstanceOf<CQuestEntryGroup>(hdr);
            uint32_t code = 0;
            if (!QuestEntryCodeOf(tag, &code) || !CtlFrameListGetItemFrameId(group->List(), code)) {
                LOG_AT(2, "Quest log: selection of an entry {%u, %u} its group lacks dropped",
                       tag.questType, tag.id);
                return 0;
            }
            CtlFrameListSelect(group->List(), code);
            // Selecting the entry sends notifications that may destroy this group. From here on
            // only the frame id from the header is used, and only after checking it.
            if (FrameIsValid(hdr->frameId))
                FrameNotifyParent(hdr->frameId, QUESTLIST_NOTIFY_GROUP_SELECTED, 0, 0);
            return 0;
        }
        default:
            return QuestPlacedProc<CQuestEntryGroup>(hdr, msg, out);
    }
}

// Message entry point of the whole list: the four quest list messages go to CQuestList's methods
// and the others to QuestPlacedProc. Callers pass tags and never need to know about groups or item
// codes.
int32_t QuestListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case QUEST_LIST_MSG_ADD:
            UiCtlInstanceOf<CQuestList>(hdr)->Add(*QuestlistTag(msg));
            return 0;
        case QUEST_LIST_MSG_GET_SELECTED:
            ASSERT_MSG(out, "questTag");
            *static_cast<QuestTag*>(out) = UiCtlInstanceOf<CQuestList>(hdr)->Selected();
            return 0;
        case QUEST_LIST_MSG_REMOVE:
            UiCtlInstanceOf<CQuestList>(hdr)->Remove(*QuestlistTag(msg));
            return 0;
        case QUEST_LIST_MSG_SELECT:
            UiCtlInstanceOf<CQuestList>(hdr)->Select(*QuestlistTag(msg));
            return 0;
        default:
            return QuestPlacedProc<CQuestList>(hdr, msg, out);
    }
}
