// The friends window over the friend table: groups, the add boxes' limits,
// moves between groups, the groups' open state, the rename check, and the
// re-authentication panel while the log-in link is down.
#include "game/ui/game/windows/gmfriendslist.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frrecord.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliint.h"
#include "game/friend/friendtable.h"
#include "game/net/cli/gctrans.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>

// Drives the friends window against the shared friend table. A test first fills the table, then
// Open builds the group list from it; later changes reach the window through a status notification
// or a broadcast message. Frames are found by child code, so the helpers turn a group index and a
// record id into codes. The table and the groups' open state outlive a window, which is why they
// are reset around each test.
class GmFriendsTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        FriendClear();
    }
    void TearDown() override
    {
        // The window goes before the table is cleared, so it never stands over records that are no
        // longer there.
        if (m_content)
            FrameDestroy(m_content);
        FriendClear();
        // Sets one bit for each group, so all are open again. Without this a group collapsed by
        // one test would start collapsed in the next.
        FriendsSetExpanded((1u << FRIENDS_GROUPS) - 1);
        GmMsgTest::TearDown();
    }
    // Call it after adding the records the window should start with. It overwrites m_content, so a
    // test that opens twice must destroy the first window itself. The height of 2000 leaves the
    // groups ample room without a scrolling view.
    void Open()
    {
        m_content = FrameCreate(m_listener, 0, 1, FriendsListContentProc, nullptr, u"Friends");
        ASSERT_TRUE(m_content);
        FrameSetRect(m_content, FramePoint{0, 0}, FramePoint{300, 2000});
    }
    uint32_t Group(unsigned group) const
    {
        return FrameGetChild(m_content, FRIENDS_CONTENT_CHILD_GROUP_FIRST + group);
    }
    bool Listed(unsigned group, const FriendRecord* record) const { return Listed(group, record->id); }
    // An entry's child code is the first entry code plus the record's id, so this works from the
    // id alone, even after the record has left the table.
    bool Listed(unsigned group, uint32_t id) const
    {
        return FrameGetChild(Group(group), FRIENDS_GROUP_CHILD_ENTRY_FIRST + id) != 0;
    }
    uint32_t AddBox(unsigned group, uint32_t code) const { return FrameGetChild(Group(group), code); }
    // The log-in server's status notification of a friend.
    static void Status(const char16_t* name, uint32_t status)
    {
        // The status takes the first 4 bytes, and the name is written at byte 20 and again at 60.
        // Each name has 40 bytes, and the zero fill ends it, so at most 19 UTF-16 units fit with
        // their terminator; "Ann Tallow" uses 20 bytes.
        uint8_t bytes[100] = {};
        std::memcpy(bytes, &status, 4);
        std::memcpy(bytes + 20, name, std::char_traits<char16_t>::length(name) * 2);
        std::memcpy(bytes + 60, name, std::char_traits<char16_t>::length(name) * 2);
        FriendNotifyHandler(FRIEND_NOTIFY_STATUS, bytes, sizeof(bytes));
    }
    uint32_t m_content = 0;
};

TEST(GmFriendsGroupTest, RecordsGoToTheirGroups)
{
    // For category 1 the status decides: 1, 2 and 3 give group 0, while 0 and 4 give group 1.
    // Categories 2, 3 and 4 go to the group of the same number. Category 0 yields FRIENDS_GROUPS,
    // one past the last group, meaning the record is listed nowhere.
    const struct
    {
        uint32_t category, status;
        unsigned group;
    } cases[] = {
        {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 0, 1}, {1, 4, 1},
        {2, 1, 2}, {3, 0, 3}, {4, 1, 4}, {0, 1, FRIENDS_GROUPS},
    };
    for (const auto& c : cases) {
        FriendRecord record{};
        record.category = c.category;
        record.status = c.status;
        EXPECT_EQ(FriendsGetGroup(record), c.group) << c.category << "/" << c.status;
    }
    EXPECT_EQ(FriendsGetGroupCategory(1), FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(FriendsGetGroupCategory(2), FRIEND_CATEGORY_IGNORED);
}

TEST_F(GmFriendsTest, GroupsFollowTheTable)
{
    // Category 1 with status 1 belongs in group 0; the next record, of category 2, belongs in
    // group 2 whatever its status.
    const FriendRecord* ann = FriendTableAdd(1, 1, nullptr, u"Ann Tallow", u"Ann Tallow");
    const FriendRecord* bo = FriendTableAdd(2, 0, nullptr, u"Bo Reed", u"Bo Reed");
    Open();
    EXPECT_TRUE(Listed(0, ann));
    EXPECT_TRUE(Listed(2, bo));
    // Empty groups without an add box are hidden.
    EXPECT_FALSE(FrameIsShown(Group(3)));
    EXPECT_TRUE(FrameIsShown(Group(1)) == false);
    EXPECT_TRUE(FrameIsShown(Group(0)));

    // Going offline moves the entry to the offline group.
    Status(u"Ann Tallow", 0);
    EXPECT_FALSE(Listed(0, ann));
    EXPECT_TRUE(Listed(1, ann));
    EXPECT_TRUE(FrameIsShown(Group(1)));

    // Removing empties the group.
    const uint32_t id = bo->id;
    FriendTableRemove(id);
    // FriendTableRemove is called directly here, so the test itself sends the message that tells
    // the window.
    FrameBroadcastMessage(FRIEND_UI_MSG_REMOVED, const_cast<uint32_t*>(&id), nullptr);
    EXPECT_FALSE(FrameGetChild(Group(2), FRIENDS_GROUP_CHILD_ENTRY_FIRST + id));
}

// An entry's name is a one-line text centred in its row; in a group without
// the double-click action it is disabled.
TEST_F(GmFriendsTest, AnEntrysNameIsOneCentredLine)
{
    const FriendRecord* ann = FriendTableAdd(1, 1, nullptr, u"Ann Tallow", u"Ann Tallow");
    const FriendRecord* bo = FriendTableAdd(2, 0, nullptr, u"Bo Reed", u"Bo Reed");
    Open();
    for (const auto& [group, record, enabled] :
         {std::tuple{0u, ann, true}, std::tuple{2u, bo, false}}) {
        const uint32_t entry =
            FrameGetChild(Group(group), FRIENDS_GROUP_CHILD_ENTRY_FIRST + record->id);
        const uint32_t name = FrameGetChild(entry, 1);
        ASSERT_TRUE(name) << group;
        const uint32_t line = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
        // Comparing with the whole mask requires both styles; a plain non-zero test would pass
        // with just one of them.
        EXPECT_EQ(FrameTestStyles(name, line), line) << group;
        EXPECT_EQ(FrameIsEnabled(name), enabled) << group;
    }
}

TEST_F(GmFriendsTest, TheAddBoxesStopAtTheirLimits)
{
    std::u16string names[FRIENDS_MAX_FRIENDS];
    for (unsigned i = 0; i < FRIENDS_MAX_FRIENDS; ++i) {
        // Two letters keep the names distinct past 26: index 7 gives "Friend Ah" and index 27
        // gives "Friend Bb".
        names[i] = u"Friend " + std::u16string(1, char16_t(u'A' + i / 26)) +
                   std::u16string(1, char16_t(u'a' + i % 26));
        FriendTableAdd(1, 0, nullptr, names[i].c_str(), names[i].c_str());
    }
    // One short of the limit, so the ignored box must still be enabled until one more name is
    // added below.
    for (unsigned i = 0; i < FRIENDS_MAX_IGNORED - 1; ++i) {
        const std::u16string name = u"Foe " + std::u16string(1, char16_t(u'a' + i));
        FriendTableAdd(2, 0, nullptr, name.c_str(), name.c_str());
    }
    Open();
    // These friends all have status 0 and so sit in group 1, yet the box in group 0 is disabled:
    // the limit counts friends of both groups.
    EXPECT_FALSE(FrameIsEnabled(AddBox(0, FRIENDS_GROUP_CHILD_ADD_FRIEND)));
    EXPECT_TRUE(FrameIsEnabled(AddBox(2, FRIENDS_GROUP_CHILD_ADD_IGNORED)));

    const uint32_t id = FriendFindByFriendName(names[7].c_str())->id;
    FriendTableRemove(id);
    FrameBroadcastMessage(FRIEND_UI_MSG_REMOVED, const_cast<uint32_t*>(&id), nullptr);
    EXPECT_TRUE(FrameIsEnabled(AddBox(0, FRIENDS_GROUP_CHILD_ADD_FRIEND)));

    const FriendRecord* twentieth = FriendTableAdd(2, 0, nullptr, u"Foe Last", u"Foe Last");
    // Unlike the removal message, this one carries the record itself.
    FrameBroadcastMessage(FRIEND_UI_MSG_ADDED, const_cast<FriendRecord*>(twentieth), nullptr);
    EXPECT_FALSE(FrameIsEnabled(AddBox(2, FRIENDS_GROUP_CHILD_ADD_IGNORED)));
    EXPECT_TRUE(Listed(2, twentieth));
}

TEST_F(GmFriendsTest, ATypedIgnoredNameMovesToTheFriends)
{
    // Only the id is kept, since the record is removed during the test and a pointer to it would
    // dangle.
    const uint32_t id = FriendTableAdd(2, 0, nullptr, u"Bo Reed", u"Bo Reed")->id;
    Open();
    ASSERT_TRUE(Listed(2, id));
    const uint32_t box = AddBox(0, FRIENDS_GROUP_CHILD_ADD_FRIEND);
    // The stray spaces and the different case must still match "Bo Reed".
    CtlEditSetText(box, u"  bo   REED ");
    FrameNotifyParent(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // The client's own record leaves the ignored players while the server
    // is asked to list it as a friend; its removal answers the box, which
    // takes the next name.
    EXPECT_FALSE(Listed(2, id));
    EXPECT_EQ(FriendFindByFriendName(u"Bo Reed"), nullptr);
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_EQ(CtlEditGetTextLength(box), 0u);

    // A name the server refuses is kept for another try.
    CtlEditSetText(box, u"Cy Moss");
    FrameNotifyParent(box, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // This name is not in the table, so nothing answers the box at once and it stays disabled
    // until the reply.
    EXPECT_FALSE(FrameIsEnabled(box));
    FrameBroadcastMessage(FRIEND_UI_MSG_REFUSED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(box));
    // All 7 units of "Cy Moss" are still there, whereas the successful name above left the box
    // empty.
    EXPECT_EQ(CtlEditGetTextLength(box), 7u);
}

TEST_F(GmFriendsTest, ACollapsedGroupStaysCollapsed)
{
    const FriendRecord* ann = FriendTableAdd(1, 1, nullptr, u"Ann Tallow", u"Ann Tallow");
    Open();
    const uint32_t entry = FrameGetChild(Group(0), FRIENDS_GROUP_CHILD_ENTRY_FIRST + ann->id);
    EXPECT_TRUE(FrameIsShown(entry));
    // Notification 6 from the header collapses the group; the entry's frame remains but is hidden.
    FrameNotifyParent(FrameGetChild(Group(0), FRIENDS_GROUP_CHILD_HEADER), 6, 0, 0);
    EXPECT_FALSE(FrameIsShown(entry));
    // Destroyed by hand because Open replaces m_content, and TearDown would then know only the
    // second window.
    FrameDestroy(m_content);
    Open();
    // Bit 0 stands for group 0, and it stays cleared though the window that cleared it is gone.
    EXPECT_EQ(FriendsGetExpanded() & 1, 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(0), FRIENDS_GROUP_CHILD_ENTRY_FIRST + ann->id)));
}

TEST_F(GmFriendsTest, RenameMarksWhatTheChecksChange)
{
    EXPECT_TRUE(FriendsCheckName(u"Ann Tallow").marks.empty());
    EXPECT_EQ(FriendsCheckName(u"Ann Tallow").warning, 0u);
    // A control character is refused outright.
    const FriendsNameCheck control = FriendsCheckName(u"Ann\x01Tallow");
    // The escape ends before the T, which is no hex digit, so the name has 3 + 1 + 6 = 10 units
    // with the control character at index 3. There is one mark per unit; the size is asserted
    // first because the next lines index into the marks.
    ASSERT_EQ(control.marks.size(), 10u);
    EXPECT_EQ(control.marks[3], 1u);
    EXPECT_EQ(control.marks[0], 0u);
    EXPECT_EQ(control.warning, 715u);
}

TEST_F(GmFriendsTest, TheReauthenticationPanelWhileTheLinkIsDown)
{
    // Kept in a local, not in m_content, so the test must destroy it itself.
    const uint32_t window = FrameCreate(m_listener, 0, 2, FriendsProc, nullptr, u"Friends");
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_CHILD_REAUTH));
    EXPECT_FALSE(FrameGetChild(window, FRIENDS_CHILD_CONTENT));
    const uint32_t active = 1;
    const FrameEventMessageRec rec{0, GC_NOTIFY_SESSION_STATE, sizeof(active), &active};
    // A session state of 1 makes the window swap the panel for the friend list; the two are not
    // present together.
    FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, const_cast<FrameEventMessageRec*>(&rec), nullptr);
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_CHILD_CONTENT));
    EXPECT_FALSE(FrameGetChild(window, FRIENDS_CHILD_REAUTH));
    FrameDestroy(window);
}

// The groups scroll in their view: a long list gets a bar, a short one none.
TEST_F(GmFriendsTest, ALongListScrolls)
{
    const uint32_t active = 1;
    const FrameEventMessageRec rec{0, GC_NOTIFY_SESSION_STATE, sizeof(active), &active};
    const std::pair<unsigned, bool> cases[] = {{1, false}, {40, true}};
    // Lives outside the loop because the table keeps its records between rounds: the second round
    // adds 39 friends to the first one.
    unsigned added = 0;
    for (const auto& c : cases) {
        for (; added < c.first; ++added) {
            const std::u16string name = u"Friend " + std::u16string(1, char16_t(u'a' + added % 26)) +
                                        std::u16string(1, char16_t(u'a' + added / 26));
            FriendTableAdd(1, 0, nullptr, name.c_str(), name.c_str());
        }
        const uint32_t window = FrameCreate(m_listener, 0, 2, FriendsProc, nullptr, u"Friends");
        // The window starts without its content, so the session event must come before the view
        // can be looked up.
        FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, const_cast<FrameEventMessageRec*>(&rec), nullptr);
        FrameSetRect(window, FramePoint{0, 0}, FramePoint{300, 300});
        Step();
        const uint32_t view = FrameGetChild(window, FRIENDS_CHILD_CONTENT);
        ASSERT_TRUE(view);
        EXPECT_TRUE(FrameGetChild(CtlViewGetPage(view), FRIENDS_CONTENT_CHILD_GROUP_FIRST + 1));
        const uint32_t bar = FrameGetChild(view, CTL_VIEW_CODE_VSCROLL);
        // A bar that was never created and one that is hidden both count as no bar.
        EXPECT_EQ(bar != 0 && FrameIsShown(bar), c.second) << c.first << " friends";
        FrameDestroy(window);
    }
}

// The status row shows the player's own name once: a coded name nested as
// coded text, a plain one as literal text, never a coded name as the
// letters of a literal (its marks showed before the name).
TEST_F(GmFriendsTest, TheStatusRowShowsTheOwnName)
{
    CharCliContext* context = CharCliContextGet();
    context->localPlayerId = PLAYER;
    // This serves twice: as the coded own name in the first case, and as the text expected for the
    // plain name in the second.
    const std::u16string coded =
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Ann Tallow", TEXT_PARAM_END);
    const struct
    {
        std::u16string own, shown;
    } cases[] = {
        {coded, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_CODED_1, coded.c_str(), TEXT_PARAM_END)},
        {u"Ann Tallow", coded},
    };
    for (const auto& c : cases) {
        context->controlledName = c.own;
        const uint32_t row = FrameCreate(m_listener, 0, 2, FriendsListStatusRowProc, nullptr, nullptr);
        TArray<char16_t> text;
        CtlTextGetCoded(FrameGetChild(row, FRIENDS_STATUS_CHILD_NAME), &text);
        EXPECT_EQ(std::u16string(text.Ptr()), c.shown);
        FrameDestroy(row);
    }
    // The context is shared beyond this test, so the name and player id are put back to empty.
    context->controlledName.clear();
    context->localPlayerId = 0;
}
