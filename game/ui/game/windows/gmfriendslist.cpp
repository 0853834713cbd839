// The friends window, its status row, groups, entries and rename dialog.
#include "game/ui/game/windows/gmfriendslist.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/comm/commcli.h"
#include "game/friend/friendtable.h"
#include "game/friend/friendui.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gctrans.h"
#include "game/ui/account/actedit.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <cstring>

namespace {

// One row per group, indexed by the group number FriendsGetGroup returns: the text id of the
// header and a set of bits that decides the action menu, the double click and the add box.
struct FriendsGroupRow
{
    uint32_t header;
    uint32_t flags;
};
// Read the flags bit by bit: 0x6D is 0x40 + 0x2D, so group 0 has the add-friend box, action mask
// 0x2D and, with bit 0 set, a live double click. 0xB2 is 0x80 + 0x32: the add-ignored box, mask
// 0x32, no double click. The order of the rows must match FriendsGetGroup and
// FriendsGetGroupCategory.
const FriendsGroupRow FRIENDS_GROUP_ROWS[FRIENDS_GROUPS] = {
    {486, 0x6D}, {487, 0x2C}, {488, 0xB2}, {59771, 0x0B}, {59772, 0x0B},
};
// The double-click bit lies inside the 0x3F action mask, so setting it for a group also sets bit 0
// of the mask its entries hand to the action control. The two add bits lie above the mask and
// never reach it.
const uint32_t FRIENDS_FLAG_DOUBLE_CLICK = 0x01, FRIENDS_FLAG_ADD_FRIEND = 0x40,
               FRIENDS_FLAG_ADD_IGNORED = 0x80, FRIENDS_FLAG_ACTIONS = 0x3F;
const uint32_t FRIENDS_TEXT_HINT_FRIEND = 497, FRIENDS_TEXT_HINT_IGNORED = 498;
const uint32_t FRIENDS_TEXT_BOTH_NAMES = 489;
// Shown at the right end of an entry: the first for status 2, the second for status 3. Other
// statuses have no text.
const uint32_t FRIENDS_TEXT_STATUS_A = 496, FRIENDS_TEXT_STATUS_B = 495;
const uint32_t FRIENDS_TEXT_STATUS_LABEL = 490;
// Texts of the four status choices in list order; position i stands for the status
// FRIENDS_STATUS_OF_ITEM[i].
const uint32_t FRIENDS_STATUS_ITEMS[4] = {494, 491, 492, 493};
// The two tables are inverses of each other and must be changed together: item 1 gives status 3,
// and status 3 gives back item 1. A mismatch would make the list show another status than the one
// it sets.
const uint32_t FRIENDS_STATUS_OF_ITEM[4] = {1, 3, 2, 0};
const uint32_t FRIENDS_ITEM_OF_STATUS[4] = {3, 0, 2, 1};
const uint32_t FRIENDS_TEXT_BAD_CHARS = 715, FRIENDS_TEXT_FILTERED = 1275;
const uint32_t FRIENDS_EDIT_STYLES = CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD |
                                     CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_UPPERCASE |
                                     CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_ALPHA;
// The scrolling view of the groups: its bar on the right, filling the window.
const uint32_t FRIENDS_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_FILL_PARENT;
const unsigned FRIENDS_FILTER_LEVEL = 1;

// Bit g is set while group g is expanded; (1 << 5) - 1 = 31 starts all five groups open. It lives
// outside the window, so a window opened again finds the groups as they were left.
uint32_t s_friendsExpanded = (1u << FRIENDS_GROUPS) - 1;
// Counts the live friends windows for the checks in FriendsProc: up on create, down on destroy.
unsigned s_friendsInstances = 0;

uint32_t FriendsFirstChild(uint32_t frame)
{
    return FrameGetRelative(frame, FRAME_REL_FIRST_CHILD, 0);
}

uint32_t FriendsNextSibling(uint32_t frame)
{
    // The step goes through the parent, so the frame must still be its child when this is called.
    // A loop that destroys children has to fetch the next one first.
    return FrameGetRelative(FrameGetParent(frame), FRAME_REL_NEXT_SIBLING, frame);
}

// The record of an index, null when it is gone (an entry may outlive its
// record until the table's message arrives).
const FriendRecord* FriendsFind(uint32_t index)
{
    // A linear walk over the whole table for each lookup, matching on the record's id and not on
    // its position.
    unsigned cursor = 0;
    while (const FriendRecord* record = FriendEnum(&cursor))
        if (record->id == index)
            return record;
    return nullptr;
}

float FriendsLine(uint32_t frame)
{
    // At least 1, so that a frame without a usable font height still gets a row that takes up
    // space.
    return std::max(FrameGetFontHeight(frame), 1.0f);
}

// Creates a text child and fills it. Colour 0 means "leave the control's own colour", so 0 cannot
// be asked for as a colour.
uint32_t FriendsText(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t color,
                     uint32_t styles = 0)
{
    const uint32_t text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    CtlTextSetCoded(text, coded);
    if (color)
        CtlTextSetColor(text, color);
    return text;
}

uint32_t FriendsButton(uint32_t parent, uint32_t code, uint32_t textId)
{
    const uint32_t button =
        FrameCreate(parent, FRAME_STYLE_PARENT_RELAYOUT, code,
                    UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCoded(button, TextEncodeId(textId));
    return button;
}

// Takes 0 for a missing child, so callers can pass the result of FrameGetChild straight in.
// FriendsShow does the same.
void FriendsEnable(uint32_t frame, bool enable)
{
    if (frame)
        FrameEnable(frame, enable);
}

void FriendsShow(uint32_t frame, bool show)
{
    if (frame)
        FrameShow(frame, show);
}

// The height a row of the window takes: what it measures, but at least
// the line of its own text style and of each of its children's (a header's
// name and an entry's name draw in larger styles than their rows).
float FriendsRowHeight(uint32_t row, float width)
{
    // Width is passed on with height 0, which asks the row how tall it gets at that width.
    // Example: a row measuring 16 with a line of 14 and a child whose line is 22 becomes 22 high.
    float height = std::max(FrameMeasure(row, FramePoint{width, 0}).y, FriendsLine(row));
    for (uint32_t child = FriendsFirstChild(row); child; child = FriendsNextSibling(child))
        height = std::max(height, FriendsLine(child));
    return height;
}

// Children stacked from the top in child order, each as wide as the frame.
float FriendsStack(uint32_t frame, FramePoint size, bool place, float gap)
{
    // Rectangles are placed from the bottom left with y growing upwards, so the stack starts at
    // size.y and counts down. To measure, callers pass a height of 0 and place = false: children
    // of 20 and 30 with gap 2 take y to -20, -22, -52, -54, and 54 is returned. The gap after the
    // last child is included.
    float y = size.y;
    for (uint32_t child = FriendsFirstChild(frame); child; child = FriendsNextSibling(child)) {
        // A hidden child takes neither height nor gap, so hiding a group closes the space it held.
        if (!FrameIsShown(child))
            continue;
        const FramePoint want = FrameMeasure(child, FramePoint{size.x, 0});
        y -= want.y;
        if (place)
            FrameSetRect(child, FramePoint{0, y}, FramePoint{size.x, want.y});
        y -= gap;
    }
    return size.y - y;
}

} // namespace

// Maps a record to its group. Friends are split by status: 1 to 3 go to group 0, any other status
// to group 1. A category without a group gives FRIENDS_GROUPS, which is no valid index, so the
// caller must test for it before using the result.
unsigned FriendsGetGroup(const FriendRecord& record)
{
    switch (record.category) {
        case FRIEND_CATEGORY_FRIEND:
            return record.status >= 1 && record.status <= 3 ? 0 : 1;
        case FRIEND_CATEGORY_IGNORED:
            return 2;
        case FRIEND_CATEGORY_LOCAL_A:
            return 3;
        case FRIEND_CATEGORY_LOCAL_B:
            return 4;
        default:
            return FRIENDS_GROUPS;
    }
}

// The category a name typed into the group's add box is filed under. Groups 0 and 1 share category
// 1, since what separates them is the status and not the category; the way back from category to
// group therefore needs the whole record.
uint32_t FriendsGetGroupCategory(unsigned group)
{
    static const uint32_t CATEGORIES[FRIENDS_GROUPS] = {1, 1, 2, 3, 4};
    ASSERT_MSG(group < FRIENDS_GROUPS, "group < FRIENDS_GROUPS");
    return CATEGORIES[group];
}

// Whether the group's add box may be used: its category must still be below its limit. A group
// without a box answers false. The group number is not checked here and must be below
// FRIENDS_GROUPS.
bool FriendsAddAllowed(unsigned group)
{
    const uint32_t flags = FRIENDS_GROUP_ROWS[group].flags;
    if (flags & FRIENDS_FLAG_ADD_FRIEND)
        return FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_MAX_FRIENDS;
    if (flags & FRIENDS_FLAG_ADD_IGNORED)
        return FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIENDS_MAX_IGNORED;
    return false;
}

uint32_t FriendsGetExpanded()
{
    return s_friendsExpanded;
}

// Replaces the bits of all groups at once. Groups already on screen are not told: they read the
// bits at their next FriendsGroupUpdate, and their headers got the open state when they were
// created.
void FriendsSetExpanded(uint32_t bits)
{
    s_friendsExpanded = bits;
}

// Runs the typed name through the chat text check and the built-in filter, then compares the
// outcome with the input character by character. A position that changed is marked: a
// four-character name altered at its third gives marks {0, 0, 1, 0}. With no difference the marks
// stay empty and the warning 0. An empty or null name also comes back without a warning, so the
// caller has to reject emptiness itself.
FriendsNameCheck FriendsCheckName(const char16_t* typed)
{
    FriendsNameCheck check{{}, 0};
    char16_t name[FRIEND_NAME_CHARS + 1] = {};
    // Copies at most FRIEND_NAME_CHARS characters into a zeroed buffer one longer, so the copy is
    // terminated even if the input is longer.
    for (unsigned i = 0; typed && typed[i] && i < FRIEND_NAME_CHARS; ++i)
        name[i] = typed[i];
    char16_t result[FRIEND_NAME_CHARS + 1] = {};
    unsigned failures = 0;
    GmChatTextCheck(result, name, FRIEND_NAME_CHARS + 1, GcApiGetTerritory(), true, &failures);
    ChatFilterApplyBuiltin(result, FRIENDS_FILTER_LEVEL);
    const unsigned length = unsigned(std::char_traits<char16_t>::length(name));
    const unsigned resultLength = unsigned(std::char_traits<char16_t>::length(result));
    bool differs = false;
    std::vector<uint32_t> marks(length, 0);
    // A result shorter than the name counts as a difference too: the characters past its end are
    // all marked.
    for (unsigned i = 0; i < length; ++i)
        if (i >= resultLength || name[i] != result[i])
            marks[i] = 1, differs = true;
    if (!differs)
        return check;
    check.marks = std::move(marks);
    // Both steps can alter the same name; a failure in the text check takes precedence, and the
    // filter's warning is given only when that check counted none.
    check.warning = failures ? FRIENDS_TEXT_BAD_CHARS : FRIENDS_TEXT_FILTERED;
    return check;
}

// ---------------------------------------------------------------- entry

namespace {

// A piece of the window whose children's notices are answered in its
// procedure, outside the binding: the answer may end the window.
class CFriendsPiece : public UiCtlInstance
{
  public:
    // Answers a notice from a child. The answer may destroy the frame and this object with it, so
    // an implementation must not touch its members after a step that can do so.
    virtual void Notify(void* msg) = 0;
};

// The procedure of a piece: its notices to Notify, the rest to the binding.
template <class T>
int32_t FriendsPieceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Notices return at once after Notify, with no further use of the instance, because it may be
    // gone by then.
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        UiCtlInstanceOf<T>(hdr)->Notify(msg);
        return 0;
    }
    return UiCtlBoundProc<T>(hdr, msg, out);
}

enum : uint32_t
{
    FRIENDS_ENTRY_CHILD_ACTION = 0,
    FRIENDS_ENTRY_CHILD_NAME = 1,
    FRIENDS_ENTRY_CHILD_STATUS = 2,
};

// Create parameter of an entry. The record is borrowed for the duration of the creation; the entry
// copies what it needs from it.
struct FriendsEntryCreate
{
    const FriendRecord* record;
    unsigned group;
};

// One name in a group. Its texts are built once, at creation, and never refreshed: when a record
// changes, the content removes the entry and has a new one made. It keeps the record's id instead
// of a pointer, since the record can vanish before the entry does.
class CFriendsEntry : public CFriendsPiece
{
  public:
    void OnCreate(void* msg) override;
    void Notify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Id of the record. The entry's own child code is FRIENDS_GROUP_CHILD_ENTRY_FIRST plus this
    // number.
    uint32_t m_index = 0;
    unsigned m_group = 0;
    // One longer than the name and zeroed, so the copy of FRIEND_NAME_CHARS characters in
    // FriendsEntryBuild leaves a terminator.
    char16_t m_friendName[FRIEND_NAME_CHARS + 1] = {};
};

void FriendsEntryBuild(CFriendsEntry* entry, const FriendRecord& record, unsigned group)
{
    const uint32_t frame = entry->m_frameId;
    entry->m_index = record.id;
    entry->m_group = group;
    std::copy(record.friendName, record.friendName + FRIEND_NAME_CHARS, entry->m_friendName);
    CharActionCreate action{};
    // Masks off the add-box bits, which belong to the group and mean nothing to the action
    // control.
    action.actionMask = FRIENDS_GROUP_ROWS[group].flags & FRIENDS_FLAG_ACTIONS;
    std::copy(record.friendName, record.friendName + FRIEND_NAME_CHARS, action.name);
    FrameCreate(frame, 0, FRIENDS_ENTRY_CHILD_ACTION, CharActionProc, &action, nullptr);
    // Groups 0, 3 and 4 also show the character name and the map. Group 1 and the ignored names
    // show the friend name alone.
    const bool detailed = group == 0 || group == 3 || group == 4;
    CTextBuffer name;
    if (detailed && record.characterName[0] &&
        std::u16string_view(record.characterName) != std::u16string_view(record.friendName))
        TextBufferAppend(&name, FRIENDS_TEXT_BOTH_NAMES, TEXT_PARAM_LITERAL_1, entry->m_friendName,
                         TEXT_PARAM_LITERAL_2, record.characterName, TEXT_PARAM_END);
    else
        TextBufferAppend(&name, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, entry->m_friendName,
                         TEXT_PARAM_END);
    // Map 0 counts as no map, and a map without client data is skipped. The place is appended to
    // the same buffer, so name and map draw as one line of text.
    if (detailed && record.mapId) {
        const ConstMissionClientData* row = ConstMissionGetClientData(record.mapId);
        if (row)
            TextBufferAppend(&name, UI_TEXT_BRACKETED, TEXT_PARAM_LITERAL_1, u"",
                             TEXT_PARAM_RESOLVE_2, row->name, TEXT_PARAM_END);
    }
    const uint32_t color = group == 0 ? UI_COLOR_LABEL : group == 1 ? UI_COLOR_DIM : UI_COLOR_TEXT;
    // One line, centred in the row; disabled where a double click does nothing.
    const uint32_t nameStyles =
        CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE |
        ((FRIENDS_GROUP_ROWS[group].flags & FRIENDS_FLAG_DOUBLE_CLICK) ? 0 : FRAME_STYLE_DISABLED);
    FriendsText(frame, FRIENDS_ENTRY_CHILD_NAME, name.Ptr(), color, nameStyles);
    // Chosen by the status alone, whatever the group. With no text to show, the child is not
    // created at all, which is why OnSize tests for it.
    const uint32_t status = record.status == 2   ? FRIENDS_TEXT_STATUS_A
                            : record.status == 3 ? FRIENDS_TEXT_STATUS_B
                                                 : 0;
    if (status)
        FriendsText(frame, FRIENDS_ENTRY_CHILD_STATUS, TextEncodeId(status), UI_COLOR_TEXT);
}

} // namespace

void CFriendsEntry::OnCreate(void* msg)
{
    const auto* create = FrameCreateParam<FriendsEntryCreate>(msg);
    ASSERT_MSG(create && create->record, "msg.createParam");
    FriendsEntryBuild(this, *create->record, create->group);
}

void CFriendsEntry::Notify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == FRIENDS_ENTRY_CHILD_ACTION &&
        rec->notifyId == CHAR_ACTION_NOTIFY_CHOSEN) {
        // Passes {record id, chosen action} up to the group, which looks the record up again. The
        // send comes last because the action can lead to this entry being removed.
        const uint32_t action[2] = {m_index, uint32_t(rec->param)};
        FrameSendMessage(FrameGetParent(m_frameId), FRIENDS_GROUP_MSG_ACTION,
                         const_cast<uint32_t*>(action), nullptr);
    }
}

// Action control on the left, status on the right, the name in what remains with 2 units free on
// each side. Example: width 200, action 16, status 40 puts the name at 18 with width 200 - 16 - 40
// - 4 = 140, ending at 158 where the status starts at 160. In a row too narrow the name's width
// stops at 0.
void CFriendsEntry::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const uint32_t action = FrameGetChild(m_frameId, FRIENDS_ENTRY_CHILD_ACTION);
    const uint32_t name = FrameGetChild(m_frameId, FRIENDS_ENTRY_CHILD_NAME);
    const uint32_t status = FrameGetChild(m_frameId, FRIENDS_ENTRY_CHILD_STATUS);
    const FramePoint a = action ? FrameMeasure(action, size) : FramePoint{0, 0};
    const FramePoint s = status ? FrameMeasure(status, size) : FramePoint{0, 0};
    if (action)
        FrameSetRect(action, FramePoint{0, 0}, FramePoint{a.x, size.y});
    if (status)
        FrameSetRect(status, FramePoint{size.x - s.x, 0}, FramePoint{s.x, size.y});
    if (name)
        FrameSetRect(name, FramePoint{a.x + 2, 0},
                     FramePoint{std::max(size.x - a.x - s.x - 4, 0.0f), size.y});
}

void CFriendsEntry::OnMeasure(void* msg)
{
    // One line of the entry's own style plus 4 units of air. The name may need more;
    // FriendsRowHeight in the group's layout raises the row for that.
    FrameAnswerMeasureRow(msg, FriendsLine(m_frameId) + 4);
    KeepFromBase();
}

int32_t FriendsListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return FriendsPieceProc<CFriendsEntry>(hdr, msg, out);
}

// ---------------------------------------------------------------- rename dialog

namespace {

// The dialog that gives a friend another name. Each change of the text runs FriendsRenameCheck,
// which governs the OK button and the warning. OK locks the controls and sends the request; the
// dialog then waits for FRIEND_UI_MSG_RENAMED, which either closes it or opens the text box again.
class CFriendsRename : public CFriendsPiece
{
  public:
    void OnCreate(void* msg) override;
    void Notify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_index = 0;
    // The friend name at the time the dialog opened. OK uses it to find the record again, so no
    // pointer into the table is held while the dialog is open.
    char16_t m_key[FRIEND_NAME_CHARS + 1] = {};
    // The warning the last text check wrote, 0 before the first one. It decides whether the next
    // check has to write the text again.
    uint32_t m_lastWarning = 0;
};

// Checks the text in the new-name box and brings marks, warning and OK button in line with it.
void FriendsRenameCheck(CFriendsRename* rename)
{
    const uint32_t box = FrameGetChild(rename->m_frameId, FRIENDS_RENAME_CHILD_NEW_NAME);
    char16_t typed[FRIEND_NAME_CHARS + 1] = {};
    CtlEditGetText(box, FRIEND_NAME_CHARS + 1, typed);
    const FriendsNameCheck check = FriendsCheckName(typed);
    // Sent after every check, with a count of 0 when the name passes.
    CtlEditSetCharMarks(box, uint32_t(check.marks.size()), check.marks.data());
    const uint32_t warning = FrameGetChild(rename->m_frameId, FRIENDS_RENAME_CHILD_WARNING);
    const uint32_t ok = FrameGetChild(rename->m_frameId, FRIENDS_RENAME_CHILD_OK);
    if (!check.warning) {
        FriendsShow(warning, false);
        // FriendsCheckName lets an empty name pass without a warning, so emptiness is tested here
        // to keep OK disabled.
        FriendsEnable(ok, typed[0] != 0);
    } else {
        FriendsEnable(ok, false);
        // The text stays as it is when the warning already shows and neither the last nor the new
        // result is the filter's: 715 followed by 715 keeps it, 1275 followed by 1275 encodes it
        // anew with the name now typed.
        if (!FrameIsShown(warning) || rename->m_lastWarning == FRIENDS_TEXT_FILTERED ||
            check.warning == FRIENDS_TEXT_FILTERED) {
            CtlTextSetCoded(warning,
                            TextEncode(check.warning, TEXT_PARAM_LITERAL_1, typed, TEXT_PARAM_END));
            rename->m_lastWarning = check.warning;
        }
        FriendsShow(warning, true);
    }
    // OnSize leaves out a hidden warning, so the places of the children depend on what was just
    // shown or hidden.
    FrameInvalidate(rename->m_frameId);
}

// Builds the dialog's children. The codes 2, 3 and 4 are plain numbers that OnSize lists again,
// and it stacks the children in that order; renumbering one means changing both places.
void FriendsRenameCreate(CFriendsRename* rename, const FriendRecord& record)
{
    const uint32_t frame = rename->m_frameId;
    rename->m_index = record.id;
    std::copy(record.friendName, record.friendName + FRIEND_NAME_CHARS, rename->m_key);
    FriendsText(frame, 2, TextEncodeId(UI_TEXT_CURRENT_NAME), 0);
    const uint32_t old =
        FrameCreate(frame, FRIENDS_EDIT_STYLES, 3, UiCtlEditProc, nullptr, nullptr);
    CtlEditSetText(old, rename->m_key);
    // The old name sits in an edit box for its looks alone; disabling it keeps it from being typed
    // in.
    FrameEnable(old, 0);
    FriendsText(frame, 4, TextEncodeId(UI_TEXT_NEW_NAME), 0);
    const uint32_t box = FrameCreate(frame, FRIENDS_EDIT_STYLES, FRIENDS_RENAME_CHILD_NEW_NAME,
                                     UiCtlEditProc, nullptr, nullptr);
    // One character below FRIEND_NAME_CHARS, so what can be typed fits the buffers of
    // FRIEND_NAME_CHARS + 1 used to read it.
    CtlEditSetMaxChars(box, FRIEND_NAME_CHARS - 1);
    FrameSetFocus(box);
    const uint32_t warning = FriendsText(frame, FRIENDS_RENAME_CHILD_WARNING,
                                         TextEncodeId(UI_TEXT_NONE), UI_COLOR_WARNING);
    FrameShow(warning, 0);
    // OK starts disabled because the box starts empty; the first text that passes the check
    // enables it.
    FrameEnable(FriendsButton(frame, FRIENDS_RENAME_CHILD_OK, UI_TEXT_RENAME), 0);
    FriendsButton(frame, FRIENDS_RENAME_CHILD_CANCEL, UI_TEXT_RENAME_CANCEL);
    // The answer to a rename arrives as a UI message, which this frame receives because it
    // registers for it. Without it the dialog would stay locked after OK.
    FrameRegisterMessage(frame, FRIEND_UI_MSG_RENAMED);
}

} // namespace

void CFriendsRename::OnCreate(void* msg)
{
    const auto* record = FrameCreateParam<FriendRecord>(msg);
    ASSERT_MSG(record, "record");
    FriendsRenameCreate(this, *record);
}

void CFriendsRename::Notify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == FRIENDS_RENAME_CHILD_NEW_NAME &&
        rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        FriendsRenameCheck(this);
    } else if (rec->childCode == FRIENDS_RENAME_CHILD_CANCEL &&
               rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        FrameDestroy(m_frameId);
    } else if (rec->childCode == FRIENDS_RENAME_CHILD_OK &&
               rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        // The record may have been removed or renamed while the dialog was open. With nothing left
        // to rename the dialog closes, and returns at once since the instance may be gone.
        const FriendRecord* record = FriendFindByFriendName(m_key);
        if (!record) {
            FrameDestroy(m_frameId);
            return;
        }
        char16_t typed[FRIEND_NAME_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(m_frameId, FRIENDS_RENAME_CHILD_NEW_NAME),
                       FRIEND_NAME_CHARS + 1, typed);
        // Locks the dialog until the answer, so that a second request cannot be sent meanwhile. It
        // happens before FriendRename: if the answer came within that call, locking afterwards
        // would undo the unlocking done for it.
        for (uint32_t code :
             {FRIENDS_RENAME_CHILD_NEW_NAME, FRIENDS_RENAME_CHILD_CANCEL, FRIENDS_RENAME_CHILD_OK})
            FriendsEnable(FrameGetChild(m_frameId, code), false);
        FriendRename(record->id, typed);
    }
}

// Stacks the shown children from the top down in a column 250 wide, then puts the two buttons at
// the bottom, two lines high: OK from 20 to 130 and Cancel from 130 to 240.
void CFriendsRename::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float buttons = FriendsLine(m_frameId) * 2;
    float y = size.y;
    for (uint32_t code : {2u, 3u, 4u, 5u, 6u}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child || !FrameIsShown(child))
            continue;
        const FramePoint want = FrameMeasure(child, FramePoint{250, 0});
        y -= want.y;
        FrameSetRect(child, FramePoint{0, y}, FramePoint{250, want.y});
        // A wider gap after the old name sets it apart from the new one. Example: in a height of
        // 200 a label of 14 lies at 186, the old box of 20 at 182 - 20 = 162, and the next child
        // ends at 152.
        y -= code == 3 ? 10 : 4;
    }
    FrameSetRect(FrameGetChild(m_frameId, FRIENDS_RENAME_CHILD_OK), FramePoint{20, 0},
                 FramePoint{110, buttons});
    FrameSetRect(FrameGetChild(m_frameId, FRIENDS_RENAME_CHILD_CANCEL), FramePoint{130, 0},
                 FramePoint{110, buttons});
}

void CFriendsRename::OnMeasure(void* msg)
{
    const float line = FriendsLine(m_frameId);
    // A fixed size: the width OnSize works with, and ten lines of height whether or not the
    // warning shows.
    FrameAnswerMeasure(msg, FramePoint{250, line * 10});
    KeepFromBase();
}

int32_t FriendsListRenameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRIEND_UI_MSG_RENAMED: {
            const auto* result = static_cast<const FriendUiRenamed*>(msg);
            // A nonzero result is an error code: the dialog stays open with the code's text as its
            // warning. Zero, or no message data, means the rename is done and closes it.
            if (result && result->result) {
                // OK is left disabled on purpose: the name now in the box was just refused, and
                // the next change of the text runs the check that can enable it.
                for (uint32_t code : {FRIENDS_RENAME_CHILD_NEW_NAME, FRIENDS_RENAME_CHILD_CANCEL})
                    FriendsEnable(FrameGetChild(hdr->frameId, code), true);
                const uint32_t warning = FrameGetChild(hdr->frameId, FRIENDS_RENAME_CHILD_WARNING);
                CtlTextSetCoded(
                    warning, TextEncode(CommCliGetCodeTextId(result->result), TEXT_PARAM_LITERAL_1,
                                        result->newName ? result->newName : u"", TEXT_PARAM_END));
                FriendsShow(warning, true);
                FrameInvalidate(hdr->frameId);
            } else {
                FrameDestroy(hdr->frameId);
            }
            return 0;
        }
        default:
            return FriendsPieceProc<CFriendsRename>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- group

namespace {

// One group: a header, perhaps an add box, and one child per record. Messages from the content add
// and remove entries and switch the box; each of those ends in FriendsGroupUpdate, which derives
// the visible state afresh from the entry count, the box and the expanded bit. Layout and
// measuring share FriendsGroupLayout.
class CFriendsGroup : public CFriendsPiece
{
  public:
    void OnCreate(void* msg) override;
    void Notify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Index into FRIENDS_GROUP_ROWS and bit number in s_friendsExpanded; checked once in OnCreate
    // and relied on from then on.
    unsigned m_group = 0;
    // The number of entry children. FriendsGroupAdd and FriendsGroupRemove keep it in step with
    // the frames; if it drifted, an empty group would stay visible or a filled one would vanish.
    unsigned m_entries = 0;
    bool m_addEnabled = false;
};

uint32_t FriendsGroupChild(const CFriendsGroup& group, uint32_t code)
{
    return FrameGetChild(group.m_frameId, code);
}

// The add box of the group, or 0 for a group that has none. It reads the same flags
// FriendsGroupCreate used to make the box.
uint32_t FriendsGroupAddBox(const CFriendsGroup& group)
{
    const uint32_t flags = FRIENDS_GROUP_ROWS[group.m_group].flags;
    if (flags & FRIENDS_FLAG_ADD_FRIEND)
        return FriendsGroupChild(group, FRIENDS_GROUP_CHILD_ADD_FRIEND);
    if (flags & FRIENDS_FLAG_ADD_IGNORED)
        return FriendsGroupChild(group, FRIENDS_GROUP_CHILD_ADD_IGNORED);
    return 0;
}

// The group shows while it has entries or a usable add box; its items
// only while it is expanded.
void FriendsGroupUpdate(CFriendsGroup* group)
{
    const bool expanded = (s_friendsExpanded >> group->m_group) & 1;
    const uint32_t box = FriendsGroupAddBox(*group);
    const bool boxEnabled = box && FrameIsEnabled(box);
    // Example: group 0 with nobody in it stays visible while its box is enabled, so a name can be
    // added, and disappears once the friends' limit disables the box.
    FrameShow(group->m_frameId, group->m_entries > 0 || boxEnabled);
    for (uint32_t child = FriendsFirstChild(group->m_frameId); child;
         child = FriendsNextSibling(child)) {
        const uint32_t code = FrameGetCode(child);
        // The header must stay when the group is collapsed, or nothing would be left to open it
        // again. The rename dialog is a popup and does not follow the group's state.
        if (code == FRIENDS_GROUP_CHILD_HEADER || code == FRIENDS_GROUP_CHILD_RENAME)
            continue;
        // Disabled children are hidden as well, so a box that may not be used takes no room in the
        // layout.
        FrameShow(child, expanded && FrameIsEnabled(child));
    }
    if (const uint32_t content = FrameGetParent(group->m_frameId)) {
        // The content's new height reaches the scrolling view around it.
        FrameUpdateRect(content);
        FrameInvalidate(content);
    }
    FrameInvalidate(group->m_frameId);
}

// Switches the add box and, when asked to clear, empties it and gives up the focus if the box
// holds it. Focus elsewhere is left alone. Groups without a box ignore the call.
void FriendsGroupEnableBox(CFriendsGroup* group, bool enable, bool clear)
{
    const uint32_t box = FriendsGroupAddBox(*group);
    if (!box)
        return;
    FrameEnable(box, enable);
    if (clear) {
        CtlEditSetText(box, u"");
        if (FrameGetFocus() == box)
            FrameSetFocus(0);
    }
}

void FriendsGroupCreate(CFriendsGroup* group)
{
    const uint32_t frame = group->m_frameId;
    const FriendsGroupRow& row = FRIENDS_GROUP_ROWS[group->m_group];
    const uint32_t header = FrameCreate(frame, 0, FRIENDS_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                        const_cast<char16_t*>(TextEncodeId(row.header)), nullptr);
    // The expanded bits can differ from the header's starting state, since they outlast the
    // window, so the header is told explicitly.
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                     reinterpret_cast<void*>(uintptr_t((s_friendsExpanded >> group->m_group) & 1)),
                     nullptr);
    const struct
    {
        uint32_t flag, code, hint;
    } boxes[] = {
        {FRIENDS_FLAG_ADD_FRIEND, FRIENDS_GROUP_CHILD_ADD_FRIEND, FRIENDS_TEXT_HINT_FRIEND},
        {FRIENDS_FLAG_ADD_IGNORED, FRIENDS_GROUP_CHILD_ADD_IGNORED, FRIENDS_TEXT_HINT_IGNORED}};
    // Makes the box whose bit the group's flags hold. In the table as it stands that is group 0
    // for friends and group 2 for ignored names; the other groups get none.
    for (const auto& b : boxes) {
        if (!(row.flags & b.flag))
            continue;
        const uint32_t box =
            FrameCreate(frame, FRIENDS_EDIT_STYLES, b.code, UiCtlEditProc, nullptr, nullptr);
        CtlEditSetHint(box, TextEncodeId(b.hint));
        // The same limit as in the rename dialog, one below FRIEND_NAME_CHARS.
        CtlEditSetMaxChars(box, FRIEND_NAME_CHARS - 1);
    }
}

void FriendsGroupAdd(CFriendsGroup* group, const FriendRecord& record)
{
    const uint32_t code = FRIENDS_GROUP_CHILD_ENTRY_FIRST + record.id;
    // A record that already has an entry is left out, so adding twice neither makes a second frame
    // nor raises the count.
    if (FriendsGroupChild(*group, code))
        return;
    // Lives on the stack and is read while the entry is being created.
    FriendsEntryCreate create{&record, group->m_group};
    if (FrameCreate(group->m_frameId, 0, code, FriendsListEntryProc, &create, nullptr))
        ++group->m_entries;
}

// Does nothing when the record has no entry here. The content relies on that: it sends a removal
// to every group.
void FriendsGroupRemove(CFriendsGroup* group, uint32_t index)
{
    if (const uint32_t entry = FriendsGroupChild(*group, FRIENDS_GROUP_CHILD_ENTRY_FIRST + index)) {
        FrameDestroy(entry);
        --group->m_entries;
    }
}

// Carries out an action chosen in an entry's menu. The entries are not touched here; they move or
// go when the content receives the friend table's messages. An id whose record is gone, or an
// action not listed, is ignored.
void FriendsGroupAction(CFriendsGroup* group, uint32_t index, uint32_t action)
{
    const FriendRecord* record = FriendsFind(index);
    if (!record)
        return;
    switch (action) {
        case FRIENDS_ACTION_MESSAGE:
            FrameBroadcastMessage(GM_MSG_WHISPER,
                                  const_cast<char16_t*>(record->characterName), nullptr);
            break;
        case FRIENDS_ACTION_TO_FRIENDS:
            FriendSetCategory(index, FRIEND_CATEGORY_FRIEND);
            break;
        case FRIENDS_ACTION_TO_IGNORED:
            FriendSetCategory(index, FRIEND_CATEGORY_IGNORED);
            break;
        case FRIENDS_ACTION_REMOVE:
        case FRIENDS_ACTION_REMOVE_IGNORED:
            FriendRemove(index);
            break;
        case FRIENDS_ACTION_RENAME:
            // There is one rename dialog per group at most: all use the same child code, so an
            // open one is destroyed before the next is created.
            if (const uint32_t old = FriendsGroupChild(*group, FRIENDS_GROUP_CHILD_RENAME))
                FrameDestroy(old);
            FrameCreate(group->m_frameId, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP_ROOT,
                        FRIENDS_GROUP_CHILD_RENAME, FriendsListRenameProc,
                        const_cast<FriendRecord*>(record), nullptr);
            break;
        default:
            break;
    }
}

// Entries sorted by friend name, ignoring the case of A to Z.
bool FriendsCompareNames(uint32_t a, uint32_t b)
{
    const FriendRecord* ra = FriendsFind(a);
    const FriendRecord* rb = FriendsFind(b);
    if (!ra || !rb)
        return a < b;
    // 'A' to 'Z' are moved by 32 to 'a' to 'z', so "anna" sorts before "Bob"; every other
    // character compares by its code. Two names that differ only in such case count as equal.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return std::lexicographical_compare(
        ra->friendName, ra->friendName + std::char_traits<char16_t>::length(ra->friendName),
        rb->friendName, rb->friendName + std::char_traits<char16_t>::length(rb->friendName),
        [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
}

// Lays the group out from the top: header, add box, entries by name. With place = false it moves
// nothing and just returns the height used, so OnMeasure and OnSize agree as long as both go
// through here.
float FriendsGroupLayout(const CFriendsGroup& group, FramePoint size, bool place)
{
    std::vector<uint32_t> order;
    for (uint32_t code : {FRIENDS_GROUP_CHILD_HEADER, FRIENDS_GROUP_CHILD_ADD_FRIEND,
                          FRIENDS_GROUP_CHILD_ADD_IGNORED})
        if (const uint32_t child = FriendsGroupChild(group, code))
            order.push_back(child);
    // Holds record ids, not frames, because FriendsCompareNames works on ids; after sorting each
    // id is turned back into its frame through the child code.
    std::vector<uint32_t> entries;
    for (uint32_t child = FriendsFirstChild(group.m_frameId); child;
         child = FriendsNextSibling(child))
        if (FrameGetCode(child) >= FRIENDS_GROUP_CHILD_ENTRY_FIRST)
            entries.push_back(FrameGetCode(child) - FRIENDS_GROUP_CHILD_ENTRY_FIRST);
    std::sort(entries.begin(), entries.end(), FriendsCompareNames);
    for (uint32_t index : entries)
        order.push_back(FriendsGroupChild(group, FRIENDS_GROUP_CHILD_ENTRY_FIRST + index));
    float y = size.y;
    for (uint32_t child : order) {
        // Collapsed entries and an unusable box are hidden by FriendsGroupUpdate and drop out of
        // the height here, so a collapsed group shrinks to its header.
        if (!FrameIsShown(child))
            continue;
        // No row is lower than one line of the group. Measured from height 0, a header of 20 and
        // two entries of 18 bring y to -56, and 56 is returned.
        const float h = std::max(FriendsRowHeight(child, size.x), FriendsLine(group.m_frameId));
        y -= h;
        if (place)
            FrameSetRect(child, FramePoint{0, y}, FramePoint{size.x, h});
    }
    // The dialog is put below the last row at its own size. It does not move y, so opening it
    // leaves the group's height as it was.
    if (place)
        if (const uint32_t rename = FriendsGroupChild(group, FRIENDS_GROUP_CHILD_RENAME)) {
            const FramePoint want = FrameMeasure(rename, FramePoint{size.x, 0});
            FrameSetRect(rename, FramePoint{0, y - want.y}, want);
        }
    return size.y - y;
}

} // namespace

void CFriendsGroup::OnCreate(void* msg)
{
    const auto* number = FrameCreateParam<unsigned>(msg);
    ASSERT_MSG(number && *number < FRIENDS_GROUPS, "group < FRIENDS_GROUPS");
    // Copied because the parameter points to the content's loop variable. It must be set before
    // the two calls below, which both use it as an index.
    m_group = *number;
    FriendsGroupCreate(this);
    FriendsGroupUpdate(this);
}

void CFriendsGroup::Notify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == FRIENDS_GROUP_CHILD_HEADER &&
        rec->notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
        // A nonzero parameter means opened, zero closed. The bit is changed first, since
        // FriendsGroupUpdate reads it to show or hide the rows.
        if (rec->param)
            s_friendsExpanded |= 1u << m_group;
        else
            s_friendsExpanded &= ~(1u << m_group);
        FriendsGroupUpdate(this);
    } else if (rec->childCode == FRIENDS_GROUP_CHILD_ADD_FRIEND ||
               rec->childCode == FRIENDS_GROUP_CHILD_ADD_IGNORED) {
        if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER) {
            char16_t name[FRIEND_NAME_CHARS + 1] = {};
            CtlEditGetText(rec->childId, FRIEND_NAME_CHARS + 1, name);
            GmNameFormat(name);
            // A name with nothing left after formatting is dropped, and the box stays usable.
            if (!name[0])
                return;
            // The box is locked until the content sends FRIENDS_GROUP_MSG_ADD_ANSWERED or
            // FRIENDS_GROUP_MSG_ALLOW_ADD, so the same name is not sent twice. It is locked before
            // the notice because an answer within that call would otherwise be overwritten.
            FrameEnable(rec->childId, 0);
            // The notice carries the category as param and a pointer to the local name as data.
            // The pointer is good just for the length of the call.
            FrameNotifyParent(m_frameId, FRIENDS_GROUP_NOTIFY_ADD, FriendsGetGroupCategory(m_group),
                              reinterpret_cast<uintptr_t>(name));
        } else if (rec->notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
            // Escape throws the text away and leaves the box; Tab below leaves it but keeps the
            // text.
            CtlEditSetText(rec->childId, u"");
            FrameSetFocus(0);
        } else if (rec->notifyId == CTL_EDIT_NOTIFY_TAB) {
            FrameSetFocus(0);
        }
    }
}

void CFriendsGroup::OnSize(void* msg)
{
    FriendsGroupLayout(*this, FrameRectChangedSize(msg), true);
}

void CFriendsGroup::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // The height of 0 makes the layout count down from 0, so what comes back is the height needed
    // at the offered width.
    FrameAnswerMeasureRow(msg, FriendsGroupLayout(*this, FramePoint{rec->maxWidth, 0}, false));
    KeepFromBase();
}

int32_t FriendsListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRIENDS_GROUP_MSG_ADD: {
            auto* group = UiCtlInstanceOf<CFriendsGroup>(hdr);
            // The message is a pointer to the record. Without one the group still updates its
            // visible state.
            if (msg)
                FriendsGroupAdd(group, *static_cast<const FriendRecord*>(msg));
            FriendsGroupUpdate(group);
            return 0;
        }
        case FRIENDS_GROUP_MSG_ALLOW_ADD: {
            auto* group = UiCtlInstanceOf<CFriendsGroup>(hdr);
            // The message is a yes or no, not a pointer: null forbids adding, anything else allows
            // it. The typed text is kept.
            FriendsGroupEnableBox(group, msg != nullptr, false);
            FriendsGroupUpdate(group);
            return 0;
        }
        case FRIENDS_GROUP_MSG_REMOVE: {
            auto* group = UiCtlInstanceOf<CFriendsGroup>(hdr);
            // The record id travels as the pointer's value, so 0 is an id like any other and must
            // not be treated as missing.
            FriendsGroupRemove(group, uint32_t(uintptr_t(msg)));
            FriendsGroupUpdate(group);
            return 0;
        }
        case FRIENDS_GROUP_MSG_ADD_ANSWERED: {
            auto* group = UiCtlInstanceOf<CFriendsGroup>(hdr);
            // A non-null message means the request went through and empties the box; null means
            // refused, and the typed name stays to be corrected. Whether the box is usable again
            // depends on the category's room in both cases.
            FriendsGroupEnableBox(group, FriendsAddAllowed(group->m_group), msg != nullptr);
            FriendsGroupUpdate(group);
            return 0;
        }
        case FRIENDS_GROUP_MSG_ACTION:
            if (msg) {
                const auto* action = static_cast<const uint32_t*>(msg);
                // The action is {record id, action}, as sent by the entry. The group is not used
                // afterwards.
                FriendsGroupAction(UiCtlInstanceOf<CFriendsGroup>(hdr), action[0], action[1]);
            }
            return 0;
        default:
            return FriendsPieceProc<CFriendsGroup>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- status row

int32_t FriendsListStatusRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The player's own name with the status list below it. The row has no object of its own: it
    // reads the status from the friend table once at creation and writes a choice back to it.
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The own name is a coded text and nests as one; a plain name
            // (or none) goes in as literal text.
            const char16_t* own = CharCliPlayerGetName(MissionCliGetPlayerId());
            // A null name is tested first and ends up as an empty literal.
            const bool coded = own && TextValidateCoded(own);
            const uint32_t name = FriendsText(
                hdr->frameId, FRIENDS_STATUS_CHILD_NAME,
                TextEncode(UI_TEXT_LITERAL, coded ? TEXT_PARAM_CODED_1 : TEXT_PARAM_LITERAL_1,
                           own ? own : u"", TEXT_PARAM_END),
                UI_COLOR_LABEL);
            FrameSetTextStyle(name, 8);
            FriendsText(hdr->frameId, FRIENDS_STATUS_CHILD_LABEL,
                        TextEncodeId(FRIENDS_TEXT_STATUS_LABEL), 0);
            const uint32_t list = FrameCreate(hdr->frameId, 0, FRIENDS_STATUS_CHILD_LIST,
                                              UiCtlDropListProc, nullptr, nullptr);
            for (unsigned i = 0; i < 4; ++i)
                CtlDropListAddItem(list, TextEncodeId(FRIENDS_STATUS_ITEMS[i]), i);
            const uint32_t status = FriendGetPlayerStatus();
            // A status outside the table leaves the list without a selection made here.
            if (status < 4)
                CtlDropListSetSelection(list, FRIENDS_ITEM_OF_STATUS[status]);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The bound on param protects the table lookup: a selection notice with any other
            // value is ignored.
            if (rec->childCode == FRIENDS_STATUS_CHILD_LIST &&
                rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION && rec->param < 4)
                FriendSetPlayerStatus(FRIENDS_STATUS_OF_ITEM[rec->param]);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The name on top in its own style's line, the label and the
            // list below it.
            const FramePoint size = FrameRectChangedSize(msg);
            const uint32_t name = FrameGetChild(hdr->frameId, FRIENDS_STATUS_CHILD_NAME);
            // Limited to the row's height so that the rest cannot turn negative. Example: a row of
            // 60 with a name line of 24 puts the name at 36 and leaves 36 below for label and
            // list.
            const float top = std::min(FriendsLine(name), size.y);
            const float rest = size.y - top;
            FrameSetRect(name, FramePoint{0, rest}, FramePoint{size.x, top});
            const uint32_t label = FrameGetChild(hdr->frameId, FRIENDS_STATUS_CHILD_LABEL);
            const FramePoint l = FrameMeasure(label, FramePoint{size.x, rest});
            FrameSetRect(label, FramePoint{0, 0}, FramePoint{l.x, rest});
            // The list starts 5 units after the label and takes the remaining width, or 0 when the
            // label already fills the row.
            FrameSetRect(FrameGetChild(hdr->frameId, FRIENDS_STATUS_CHILD_LIST),
                         FramePoint{l.x + 5, 0},
                         FramePoint{std::max(size.x - l.x - 5, 0.0f), rest});
            break;
        }
        case FRAME_MSG_MEASURE: {
            const float line = FriendsLine(hdr->frameId);
            // The counterpart of the layout: the name's own line on top and two lines of the row's
            // style for label and list.
            FrameAnswerMeasureRow(
                msg,
                FriendsLine(FrameGetChild(hdr->frameId, FRIENDS_STATUS_CHILD_NAME)) + 2 * line);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------- content

namespace {

uint32_t FriendsGroupFrame(uint32_t content, unsigned group)
{
    return FrameGetChild(content, FRIENDS_CONTENT_CHILD_GROUP_FIRST + group);
}

void FriendsContentAdd(uint32_t content, const FriendRecord& record)
{
    // A record whose category belongs to no group is not shown.
    const unsigned group = FriendsGetGroup(record);
    if (group < FRIENDS_GROUPS)
        FrameSendMessage(FriendsGroupFrame(content, group), FRIENDS_GROUP_MSG_ADD,
                         const_cast<FriendRecord*>(&record), nullptr);
}

void FriendsContentRemove(uint32_t content, uint32_t index)
{
    // Asks every group, because the group cannot be worked out from the record: by the time a
    // change is reported, the record already holds its new status or category. Groups without the
    // entry ignore it.
    for (unsigned group = 0; group < FRIENDS_GROUPS; ++group)
        FrameSendMessage(FriendsGroupFrame(content, group), FRIENDS_GROUP_MSG_REMOVE,
                         reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

// Tells the groups with an add box whether their category still has room. With answered set it
// also ends a pending add, which empties the box.
void FriendsContentCapacity(uint32_t content, bool answered)
{
    for (unsigned group = 0; group < FRIENDS_GROUPS; ++group) {
        if (!(FRIENDS_GROUP_ROWS[group].flags &
              (FRIENDS_FLAG_ADD_FRIEND | FRIENDS_FLAG_ADD_IGNORED)))
            continue;
        const uint32_t frame = FriendsGroupFrame(content, group);
        FrameSendMessage(frame, FRIENDS_GROUP_MSG_ALLOW_ADD,
                         reinterpret_cast<void*>(uintptr_t(FriendsAddAllowed(group))), nullptr);
        if (answered)
            FrameSendMessage(frame, FRIENDS_GROUP_MSG_ADD_ANSWERED, reinterpret_cast<void*>(1),
                             nullptr);
    }
}

} // namespace

int32_t FriendsListContentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The content owns the status row and the groups and links them with the friend table. It is
    // filled once from the table, then kept current by the table's four messages, each sorted to
    // the groups through FriendsGetGroup. In the other direction, a group's add notice ends here
    // and becomes a request to the table.
    const uint32_t content = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            FrameCreate(content, 0, FRIENDS_CONTENT_CHILD_STATUS, FriendsListStatusRowProc, nullptr,
                        nullptr);
            // The address of the loop variable is passed as create parameter; each group copies
            // the number during its creation, before the loop moves on.
            for (unsigned group = 0; group < FRIENDS_GROUPS; ++group)
                FrameCreate(content, 0, FRIENDS_CONTENT_CHILD_GROUP_FIRST + group,
                            FriendsListGroupProc, &group, nullptr);
            unsigned cursor = 0;
            while (const FriendRecord* record = FriendEnum(&cursor))
                FriendsContentAdd(content, *record);
            // Runs after the entries are in, and without the answered flag since no request is
            // pending.
            FriendsContentCapacity(content, false);
            for (uint32_t id : {FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_REFUSED, FRIEND_UI_MSG_REMOVED,
                                FRIEND_UI_MSG_CHANGED})
                FrameRegisterMessage(content, id);
            return 0;
        }
        case FRIEND_UI_MSG_ADDED:
            if (msg)
                FriendsContentAdd(content, *static_cast<const FriendRecord*>(msg));
            FriendsContentCapacity(content, true);
            return 0;
        // Nothing was added, so the null message unlocks the boxes and keeps the name in them.
        // Groups without a box merely update.
        case FRIEND_UI_MSG_REFUSED:
            for (unsigned group = 0; group < FRIENDS_GROUPS; ++group)
                FrameSendMessage(FriendsGroupFrame(content, group), FRIENDS_GROUP_MSG_ADD_ANSWERED,
                                 nullptr, nullptr);
            return 0;
        case FRIEND_UI_MSG_REMOVED:
            if (msg)
                FriendsContentRemove(content, *static_cast<const uint32_t*>(msg));
            FriendsContentCapacity(content, true);
            return 0;
        case FRIEND_UI_MSG_CHANGED: {
            const auto* changed = static_cast<const FriendUiChanged*>(msg);
            if (changed && changed->record) {
                // Removed before it is added again: in the other order, a record staying in its
                // group would be skipped as already present and then removed. Example: a friend
                // whose status goes from 0 to 1 leaves group 1 and gets a new entry in group 0.
                FriendsContentRemove(content, changed->record->id);
                FriendsContentAdd(content, *changed->record);
            }
            FriendsContentCapacity(content, true);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            // A name typed into a group's add box: {category, name}.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Lets through just the add notices of the groups that carry a name.
            if (rec->childCode < FRIENDS_CONTENT_CHILD_GROUP_FIRST ||
                rec->notifyId != FRIENDS_GROUP_NOTIFY_ADD || !rec->data)
                return 0;
            const uint32_t category = uint32_t(rec->param);
            ASSERT_MSG(category != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE");
            const auto* name = reinterpret_cast<const char16_t*>(rec->data);
            // A name the table already knows is moved to the group's category, so an ignored name
            // typed into the friends' box does not become a second record. A new name serves as
            // both names passed to FriendAdd.
            if (const FriendRecord* record = FriendFindByFriendName(name))
                FriendSetCategory(record->id, category);
            else
                FriendAdd(name, name, category);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The gap of 2 must be the same here and in the measuring below, or the content would
            // be given a height that does not fit its children.
            FriendsStack(content, FrameRectChangedSize(msg), true, 2);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FrameAnswerMeasureRow(msg,
                                  FriendsStack(content, FramePoint{rec->maxWidth, 0}, false, 2));
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------- window

namespace {

// Fills the window with either the scrolling groups or the prompt to sign in again. Whatever was
// there is destroyed first, so exactly one of the two children exists afterwards; FriendsProc
// tells the current state from that.
void FriendsBuild(uint32_t frame, bool connected)
{
    for (uint32_t code : {FRIENDS_CHILD_CONTENT, FRIENDS_CHILD_REAUTH})
        if (const uint32_t child = FrameGetChild(frame, code))
            FrameDestroy(child);
    if (connected) {
        // The groups scroll: a long list keeps the window's size.
        CtlViewCreateRec page{0, FriendsListContentProc, nullptr};
        // The window's child is the view; the content frame lives inside it and is made by
        // FriendsListContentProc from the page record.
        FrameCreate(frame, FRIENDS_VIEW_STYLES, FRIENDS_CHILD_CONTENT, UiCtlViewProc, &page,
                    nullptr);
    } else
        FrameCreate(frame, 0, FRIENDS_CHILD_REAUTH, UiReauthPromptProc, nullptr, nullptr);
    FrameInvalidate(frame);
}

} // namespace

// The window itself. It keeps no state beyond its child: the session's state at creation decides
// what FriendsBuild makes, and a later session message swaps it.
int32_t FriendsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // A second window would show the same table twice.
            ASSERT_MSG(!s_friendsInstances++, "!s_instanceCount++");
            FriendsBuild(hdr->frameId, GcApiIsAuthConnected());
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_EVENT_MESSAGE);
            return 0;
        case FRAME_MSG_DESTROY:
            // The count must be above zero here; it is lowered so that the next window passes the
            // check on create.
            ASSERT_MSG(s_friendsInstances, "!--s_instanceCount");
            --s_friendsInstances;
            return 0;
        case FRAME_MSG_EVENT_MESSAGE: {
            const auto* rec = static_cast<const FrameEventMessageRec*>(msg);
            // Both the presence and the length of the data are checked, since the next step reads
            // four bytes from it.
            if (rec && rec->messageCode == GC_NOTIFY_SESSION_STATE && rec->data &&
                rec->bytes >= sizeof(uint32_t)) {
                uint32_t active = 0;
                std::memcpy(&active, rec->data, sizeof(active));
                const bool shown = FrameGetChild(hdr->frameId, FRIENDS_CHILD_CONTENT) != 0;
                // Rebuilt just when the state really changes. A repeated message with the same
                // state would otherwise throw away the scroll position and any name being typed.
                if (shown != (active != 0))
                    FriendsBuild(hdr->frameId, active != 0);
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // One of the two exists at a time, and it gets the whole area.
            for (uint32_t code : {FRIENDS_CHILD_CONTENT, FRIENDS_CHILD_REAUTH})
                if (const uint32_t child = FrameGetChild(hdr->frameId, code))
                    FrameSetRect(child, FramePoint{0, 0}, FrameRectChangedSize(msg));
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // Takes all that is offered but asks for at least 300 by 400: an offer of 250 by 600
            // is answered with 300 by 600.
            FrameAnswerMeasure(
                msg, FramePoint{std::max(rec->maxWidth, 300.0f), std::max(rec->maxHeight, 400.0f)});
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
