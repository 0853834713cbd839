// The quest log in the game view's test world, the character client fed
// through its receive rows: the objectives' task segments, the entries'
// groups and their order, the collapse states kept across a reopen, the
// abandon button and its confirmation, the active quest requests and the
// malformed server values that are logged and dropped.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charclitextint.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/quest/quest.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/realm/realmscript.h"

#include <string>
#include <vector>

namespace {

// A coded name of a literal text short enough for the client's name fields.
std::string QuestTestName(const char16_t* literal)
{
    // The encoded text is quoted so that it stands as one argument in a script line, where
    // AddQuest and AddObjective put it between space-separated numbers.
    return RealmScriptQuoted(
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, literal, TEXT_PARAM_END));
}

// A decoder that gives the literal of a "%str1%" text (any other text as it
// is coded), answered when the test asks.
struct QuestTestAsk
{
    std::u16string coded;
    FrameTextResultFunc func;
    void* param;
};
// Asks waiting for an answer: QuestTestDecode appends, QuestTestCancel removes, and
// QuestTestAnswer takes the whole batch.
std::vector<QuestTestAsk> s_questTestAsked;

// Calls nothing back, so a frame that asks for a text has to live without it until QuestTestAnswer
// runs. The coded text is copied into the ask, which therefore doesn't depend on the caller's
// buffer.
void QuestTestDecode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    s_questTestAsked.push_back({coded, func, param});
}

// Function and parameter together identify the asker. Each waiting ask with that pair goes,
// however many there are, so a later answer doesn't reach a frame that has withdrawn.
void QuestTestCancel(FrameTextResultFunc func, void* param)
{
    std::erase_if(s_questTestAsked, [&](const QuestTestAsk& ask) {
        return ask.func == func && ask.param == param;
    });
}

void QuestTestAnswer()
{
    // The batch is moved out before any callback runs: a callback may ask for another text, and
    // that push would otherwise invalidate the loop's iterators. Such new asks wait for the next
    // call.
    const std::vector<QuestTestAsk> asked = std::move(s_questTestAsked);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    s_questTestAsked.clear();
    for (const QuestTestAsk& ask : asked) {
        std::u16string text = ask.coded;
        // A coded literal is two lead units, the text and a closing 1. "Go" is five units long,
        // and substr(2, 5 - 3) gives the two in the middle. The size check keeps the subtraction
        // from wrapping; exactly three units give an empty text.
        if (text.size() >= 3 && text[0] == 0x108 && text[1] == 0x107 && text.back() == 1)
            text = text.substr(2, text.size() - 3);
        ask.func(ask.param, text.c_str());
    }
}

// The notifications a quest list gives its parent, with the tags.
std::vector<std::pair<uint32_t, QuestTag>> s_questTestNotes;

int32_t QuestTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Names FrameDefProc as the base, which the messages not handled here are passed on to.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // The notification carries its parameter as a number that is really a pointer to a tag, so
        // the tag itself is copied here. A zero parameter is recorded as QUEST_TAG_NONE instead of
        // being read through.
        s_questTestNotes.emplace_back(rec->notifyId,
                                      rec->param ? *reinterpret_cast<const QuestTag*>(rec->param)
                                                 : QUEST_TAG_NONE);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The character client's quests and objectives are kept apart from its
// other state: each reset on its own.
void QuestTestResetClient()
{
    CharCliReset();
    CharCliChallengeReset();
    CharCliTextReset();
}

// Fixture that keeps server state and window apart: Play feeds messages to the character client
// whether or not the window exists, Open and Close make and destroy the window on a plain parent
// frame, and the getters read the result back from the frames. A test can thus check both a window
// built from existing state and one that follows live messages.
class QuestLogTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        QuestTestResetClient();
        m_parent = FrameCreate(0, 0, 903, FrameDefProc, nullptr, u"QuestParent");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{400, 600});
    }
    // Frames go from the inside out, the window before its parent, and the client state is reset
    // after both. Close does nothing to a window that was never opened, so tests without one end
    // here too.
    void TearDown() override
    {
        Close();
        FrameDestroy(m_parent);
        Step();
        QuestTestResetClient();
        GmMsgTest::TearDown();
    }

    // Runs script lines as if the server had sent them: each parsed step is handed to the receive
    // row registered for its message id. A parse failure ends Play alone, since ASSERT returns
    // from the enclosing function, but the test is still marked as failed.
    static void Play(const std::string& lines)
    {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(lines, &steps, &error)) << error;
        for (const RealmStep& step : steps) {
            uint32_t id;
            // The id is the first four bytes of the record. It is copied out because a string's
            // bytes need not be aligned for a uint32_t.
            std::memcpy(&id, step.bytes.data(), 4);
            std::string record = step.bytes;
            // Short records are padded with zeros to 1024 bytes, so that a handler reading a
            // fixed-size message stays inside the buffer. Longer ones keep their length: 40 bytes
            // become 1024, 1500 stay 1500.
            record.resize(std::max<size_t>(record.size(), 1024));
            bool found = false;
            // The search ends at the first row that returns 1. A row with the right id but another
            // result counts as not found, and the next rows are still tried.
            for (const MsgRecvRow& row : CHAR_RECV_ROWS)
                if (!found && row.cmds[0] == id)
                    found = row.dispatch(record.data(), nullptr) == 1;
            EXPECT_TRUE(found) << "message " << id;
        }
    }
    // A quest without a marker: 0x4f {flags, id, group, name, third, map}.
    static void AddQuest(uint32_t id, uint32_t flags, const char16_t* group, const char16_t* name,
                         uint32_t map = 877)
    {
        Play("send 0x4f " + std::to_string(flags) + " " + std::to_string(id) + " " +
             QuestTestName(group) + " " + QuestTestName(name) + " \"\" " + std::to_string(map) +
             "\n");
    }
    static void AddObjective(uint32_t id, uint32_t flags, const char16_t* text)
    {
        // Here the id comes before the flags, the reverse of the order in AddQuest.
        Play("send 0xba " + std::to_string(id) + " " + std::to_string(flags) + " " +
             QuestTestName(text) + "\n");
    }

    // Overwrites m_window, so an open window has to be closed first or TearDown would no longer
    // know it.
    void Open()
    {
        m_window = FrameCreate(m_parent, 0, 1, QuestProc, nullptr, u"Quest");
        ASSERT_TRUE(m_window);
        FrameSetRect(m_window, FramePoint{0, 0}, FramePoint{300, 500});
        Step();
        Step();
    }
    void Close()
    {
        if (m_window)
            FrameDestroy(m_window);
        m_window = 0;
        Step();
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    uint32_t Groups() const
    {
        // The list child is a view; the groups hang under its page, not under the view itself.
        return FrameGetChild(CtlViewGetPage(Child(QUEST_CHILD_LIST)), QUEST_LIST_CHILD_GROUPS);
    }
    uint32_t Group(uint32_t code) const { return CtlFrameListGetItemFrameId(Groups(), code); }
    uint32_t Entries(uint32_t groupCode) const
    {
        return FrameGetChild(Group(groupCode), QUEST_GROUP_CHILD_ENTRIES);
    }
    // The classes of the groups, top to bottom.
    std::vector<uint32_t> GroupClasses() const
    {
        std::vector<uint32_t> classes;
        for (uint32_t g = FrameGetRelative(Groups(), FRAME_REL_FIRST_CHILD, 0); g;
             g = FrameGetRelative(Groups(), FRAME_REL_NEXT_SIBLING, g)) {
            // The expected classes run from 0 to 3, so the fallback 9 can't pass for a real
            // answer.
            const uint32_t c = FrameAsk<uint32_t>(g, QUEST_GROUP_MSG_GET_CLASS, 9);
            classes.push_back(c);
        }
        return classes;
    }
    // The tags of a group's entries, top to bottom.
    std::vector<uint32_t> EntryIds(uint32_t groupCode) const
    {
        std::vector<uint32_t> ids;
        const uint32_t list = Entries(groupCode);
        for (uint32_t e = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); e;
             e = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, e)) {
            const QuestTag tag = FrameAsk<QuestTag>(e, QUEST_ENTRY_MSG_GET_TAG, QUEST_TAG_NONE);
            // The tag's type is dropped here, so a comparison of these ids can't tell a mission
            // entry from a quest.
            ids.push_back(tag.id);
        }
        return ids;
    }
    // What the list holds as selected. Shown asks the detail pane instead, and the tests compare
    // both to see that the pane followed the list.
    QuestTag Selected() const
    {
        return FrameAsk<QuestTag>(Child(QUEST_CHILD_LIST), QUEST_LIST_MSG_GET_SELECTED,
                                  QUEST_TAG_NONE);
    }
    QuestTag Shown() const
    {
        return FrameAsk<QuestTag>(Child(QUEST_CHILD_DETAIL), QUEST_DETAIL_MSG_GET_TAG,
                                  QUEST_TAG_NONE);
    }
    // The page's children depend on what is shown: a quest has QUEST_DETAIL_CHILD_TASKS, the
    // mission QUEST_MISSION_DETAIL_CHILD_VIEW. Select the right entry before looking for either.
    uint32_t Detail() const { return CtlViewGetPage(Child(QUEST_CHILD_DETAIL)); }
    // Takes the entry's code, as made by Code(), and not the quest id.
    void Click(uint32_t groupCode, uint32_t entryCode)
    {
        const uint32_t entry = CtlFrameListGetItemFrameId(Entries(groupCode), entryCode);
        ASSERT_TRUE(entry);
        // What a press on the entry tells its list.
        FrameNotifyParent(entry, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    // Sent() hands over the messages gathered so far and starts afresh, so a count also discards
    // messages with other ids. To check several ids from one action, take Sent() once and look
    // through the result.
    unsigned SentCount(uint32_t id)
    {
        unsigned n = 0;
        for (const auto& words : Sent())
            n += !words.empty() && words[0] == id;
        return n;
    }
    static uint32_t Code(uint32_t questId) { return questId - QUEST_ENTRY_CODE_FIRST; }
    // Hashes the coded form, not the bare literal, so it has to encode the text just as
    // QuestTestName does. It fits the groups keyed by their text; the mission group and the fixed
    // group have the codes 0 and 1.
    static uint32_t GroupCode(const char16_t* group)
    {
        return StrHash(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, group, TEXT_PARAM_END));
    }

    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

} // namespace

// Needs no fixture, as the splitter works on text alone. {s} starts an open task and {sc} a
// completed one. In the third case the unknown {x} also ends the running segment: "Take " keeps
// its trailing space, and "{x} and" follows as another open line.
TEST(QuestTasks, SplitsObjectivesIntoTaskLines)
{
    const struct
    {
        const char16_t* text;
        std::vector<std::pair<std::u16string, bool>> tasks;
    } cases[] = {
        {u"{s}Find the ford{sc}Cross it", {{u"Find the ford", false}, {u"Cross it", true}}},
        // Text before the first token is an open task of its own.
        {u"Listen{s}Go", {{u"Listen", false}, {u"Go", false}}},
        // A brace sequence outside the token table is kept as text.
        {u"{s}Take {x} and{sc}Done", {{u"Take ", false}, {u"{x} and", false}, {u"Done", true}}},
        // A token at the very end adds no empty line.
        {u"{sc}Only{s}", {{u"Only", true}}},
        {u"{sc}", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        std::vector<QuestTaskSegment> segments;
        QuestSplitTasks(c.text, &segments);
        std::vector<std::pair<std::u16string, bool>> got;
        for (const QuestTaskSegment& s : segments)
            got.emplace_back(s.text, s.completed);
        // Narrows the text unit by unit so that a failure prints it readably; this loses nothing
        // because the cases are plain ASCII.
        EXPECT_EQ(got, c.tasks) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

// The three "Rd" quests are added as 4 Bay, 5 Zed, 6 Ash. The guide flag lifts 5 to the top
// although Zed sorts last, then Ash precedes Bay, which gives 5, 6, 4. Neither the ids nor the
// order of adding would produce that result.
TEST_F(QuestLogTest, GroupsByKeyClassAndTitleGuideQuestsFirst)
{
    AddQuest(1, QUEST_FLAG_MISSION_GROUP, u"M", u"Mis");
    AddQuest(2, QUEST_FLAG_FIXED_GROUP, u"F", u"Fix");
    AddQuest(3, QUEST_FLAG_NAMED_GROUP, u"Sto", u"Tal");
    AddQuest(4, 0, u"Rd", u"Bay");
    AddQuest(5, QUEST_FLAG_GUIDE, u"Rd", u"Zed");
    AddQuest(6, 0, u"Rd", u"Ash");
    AddObjective(20, 1, u"Win");

    const std::u16string mission = TextEncodeId(ConstMissionGetClientData(1)->name);
    const std::u16string sto =
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Sto", TEXT_PARAM_END);
    const std::u16string rd =
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Rd", TEXT_PARAM_END);
    // The group texts "M" and "F" appear in no expected title: the flags of quests 1 and 2 replace
    // the server's group by the mission's name and by a fixed text. Quests 3 and 4 keep theirs, as
    // hash for the code and as parameter of the title.
    const struct
    {
        QuestTag tag;
        uint32_t groupClass, code;
        std::u16string title;
    } keys[] = {
        {QUEST_TAG_MISSION, 0, 0,
         TextEncode(1123, TEXT_PARAM_CODED_1, mission.c_str(), TEXT_PARAM_END)},
        {{QUEST_TYPE_CHALLENGE, 1}, 0, 0,
         TextEncode(1123, TEXT_PARAM_CODED_1, mission.c_str(), TEXT_PARAM_END)},
        {{QUEST_TYPE_CHALLENGE, 2}, 1, 1, TextEncodeId(1124)},
        {{QUEST_TYPE_CHALLENGE, 3}, 2, StrHash(sto.c_str()),
         TextEncode(71288, TEXT_PARAM_CODED_1, sto.c_str(), TEXT_PARAM_END)},
        {{QUEST_TYPE_CHALLENGE, 4}, 3, StrHash(rd.c_str()),
         TextEncode(1125, TEXT_PARAM_CODED_1, rd.c_str(), TEXT_PARAM_END)},
    };
    for (const auto& k : keys) {
        QuestGroupKey key;
        ASSERT_TRUE(QuestGroupKeyOf(k.tag, &key)) << k.tag.id;
        EXPECT_EQ(key.groupClass, k.groupClass) << k.tag.id;
        EXPECT_EQ(key.code, k.code) << k.tag.id;
        EXPECT_EQ(key.title, k.title) << k.tag.id;
    }

    // The quests came before the window, so it has to build its list from the client's state. The
    // removal further down reaches it live.
    Open();
    EXPECT_EQ(GroupClasses(), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The mission group holds the mission entry and the quest of flag bit 4.
    EXPECT_EQ(EntryIds(0).size(), 2u);
    // The guide quest first, then by name.
    EXPECT_EQ(EntryIds(GroupCode(u"Rd")), (std::vector<uint32_t>{5, 6, 4}));

    // Removing the last quest of a group removes the group.
    Play("send 0x51 3\n");
    EXPECT_FALSE(Group(GroupCode(u"Sto")));
    EXPECT_EQ(GroupClasses(), (std::vector<uint32_t>{0, 1, 3}));
}

// Two groups are used so that one serves as the control: "Gb" staying open shows that the state is
// kept per group. Close destroys the frames, so the state has to live outside the window.
TEST_F(QuestLogTest, CollapsedGroupsStayCollapsedAfterAReopen)
{
    AddQuest(4, 0, u"Ga", u"Bay");
    AddQuest(5, 0, u"Gb", u"Ash");
    Open();
    const uint32_t header = FrameGetChild(Group(GroupCode(u"Ga")), QUEST_GROUP_CHILD_HEADER);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0); // the player closed it
    EXPECT_FALSE(FrameIsShown(Entries(GroupCode(u"Ga"))));
    Close();
    Open();
    // The fallback is 1, open, so a header that gives no answer fails the check for 0.
    const uint32_t open =
        FrameAsk<uint32_t>(FrameGetChild(Group(GroupCode(u"Ga")), QUEST_GROUP_CHILD_HEADER),
                           UI_CTL_GROUP_HEADER_MSG_GET_OPEN, 1);
    EXPECT_EQ(open, 0u);
    EXPECT_FALSE(FrameIsShown(Entries(GroupCode(u"Ga"))));
    EXPECT_TRUE(FrameIsShown(Entries(GroupCode(u"Gb"))));
    // Opened again, it stays open next time.
    FrameNotifyParent(FrameGetChild(Group(GroupCode(u"Ga")), QUEST_GROUP_CHILD_HEADER), 6, 1, 0);
    Close();
    Open();
    EXPECT_TRUE(FrameIsShown(Entries(GroupCode(u"Ga"))));
}

// QuestAbandonStateOf is first checked without a window. A quest flagged against abandoning gives
// the same tip on both maps, so the flag outranks the map; a quest of the mission group has no
// button at all, hence no tip either.
TEST_F(QuestLogTest, AbandonButtonMatrix)
{
    AddQuest(1, 0, u"G", u"Q");
    AddQuest(2, QUEST_FLAG_NO_ABANDON, u"G", u"Q");
    AddQuest(3, QUEST_FLAG_MISSION_GROUP, u"G", u"Q");
    const struct
    {
        QuestTag tag;
        uint32_t map;
        QuestAbandonState state;
    } cases[] = {
        {{QUEST_TYPE_CHALLENGE, 1}, MISSION_MAP_OUTPOST, {true, true, 0}},
        {{QUEST_TYPE_CHALLENGE, 1}, MISSION_MAP_GAME, {true, false, 1119}},
        {{QUEST_TYPE_CHALLENGE, 2}, MISSION_MAP_OUTPOST, {true, false, 73947}},
        {{QUEST_TYPE_CHALLENGE, 2}, MISSION_MAP_GAME, {true, false, 73947}},
        {{QUEST_TYPE_CHALLENGE, 3}, MISSION_MAP_OUTPOST, {false, false, 0}},
        {{QUEST_TYPE_CHALLENGE, 9}, MISSION_MAP_OUTPOST, {false, false, 0}}, // not listed
        {QUEST_TAG_MISSION, MISSION_MAP_OUTPOST, {false, false, 0}},
        {QUEST_TAG_NONE, MISSION_MAP_OUTPOST, {false, false, 0}},
    };
    for (const auto& c : cases) {
        // The map is written straight into the mission context, so no map has to be loaded for the
        // case.
        MissionCliGetContext()->map = c.map;
        const QuestAbandonState got = QuestAbandonStateOf(c.tag);
        EXPECT_EQ(got.shown, c.state.shown) << c.tag.questType << " " << c.tag.id << " " << c.map;
        EXPECT_EQ(got.enabled, c.state.enabled) << c.tag.id << " " << c.map;
        EXPECT_EQ(got.tipText, c.state.tipText) << c.tag.id << " " << c.map;
    }
    // The window's button follows the selection.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    Open();
    const uint32_t button = Child(QUEST_CHILD_ABANDON);
    EXPECT_FALSE(FrameIsShown(button)); // nothing selected
    // Quest 2 is the flagged one: its button has to be visible yet disabled, with a tooltip to
    // give the reason.
    Click(GroupCode(u"G"), Code(2));
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_TRUE(FrameHasTooltip(button));
}

TEST_F(QuestLogTest, AbandoningInAnOutpostAsksFirst)
{
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    AddQuest(1, 0, u"G", u"Q");
    AddQuest(2, 0, u"G", u"R");
    Open();
    // Discards what opening the window sent, so that the counts below start at the click.
    Sent();
    Click(GroupCode(u"G"), Code(1));
    EXPECT_EQ(SentCount(0x12), 1u); // made the active quest
    EXPECT_TRUE(FrameIsEnabled(Child(QUEST_CHILD_ABANDON)));
    FrameNotifyParent(Child(QUEST_CHILD_ABANDON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    const uint32_t box = Child(QUEST_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    // Pressing the button must send nothing yet. The count also empties the record, so the message
    // found after the confirmation is the only one since then.
    EXPECT_EQ(SentCount(0x0f), 0u);
    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The abandon request is the message id followed by the quest id.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{0x0f, 1}));
    Step();

    // A quest that leaves the log closes the question about it, not
    // another one.
    Click(GroupCode(u"G"), Code(2));
    FrameNotifyParent(Child(QUEST_CHILD_ABANDON), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_TRUE(Child(QUEST_CHILD_CONFIRM));
    Play("send 0x51 1\n");
    EXPECT_TRUE(Child(QUEST_CHILD_CONFIRM));
    Play("send 0x51 2\n");
    EXPECT_FALSE(Child(QUEST_CHILD_CONFIRM));
    // A question closed because its quest went away counts as a refusal: no abandon request leaves
    // the client.
    EXPECT_EQ(SentCount(0x0f), 0u);
}

// The mission's objective is present in both halves, so it is the active quest's marker that
// decides: without one the mission is selected, with one the quest.
TEST_F(QuestLogTest, OpeningSelectsTheActiveQuestOrTheMission)
{
    // An explorable area with objectives; the active quest has no marker.
    AddObjective(20, 1, u"Win");
    AddQuest(1, 0, u"G", u"Q");
    Play("send 0x52 1 3.0 4.0 0 5\n"); // now active, with a marker
    Play("send 0x50 1 inf inf 0 877\n"); // the marker gone again
    Sent();
    Open();
    EXPECT_EQ(Selected(), QUEST_TAG_MISSION);
    EXPECT_EQ(Shown(), QUEST_TAG_MISSION);
    EXPECT_EQ(SentCount(0x11), 1u); // the mission entry clears the active quest
    Close();

    // Selecting the mission cleared the active quest, so this message has to make quest 1 active
    // again as well as give it a marker.
    Play("send 0x52 1 3.0 4.0 0 5\n");
    Sent();
    Open();
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 1}));
    EXPECT_EQ(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 1}));
    EXPECT_EQ(SentCount(0x12), 0u); // already the active quest
    EXPECT_EQ(SentCount(0x11), 0u);
}

TEST_F(QuestLogTest, DetailsArriveLateAndFillTheTaskLines)
{
    // Installed before Open, so that the window's texts already go through the queue.
    FrameSetTextDecoder(QuestTestDecode, QuestTestCancel);
    // The asks left unanswered belong to this test's frames: none outlives it.
    struct Restore
    {
        // As a destructor this runs however the test body is left, and before TearDown destroys
        // the frames.
        ~Restore()
        {
            FrameSetTextDecoder(nullptr, nullptr);
            s_questTestAsked.clear();
        }
    } restore;
    AddQuest(1, 0, u"G", u"Q");
    Open();
    Sent();
    Click(GroupCode(u"G"), Code(1));
    EXPECT_EQ(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 1}));
    EXPECT_EQ(SentCount(0x10), 1u); // the details asked for
    // The frame id is taken before the texts arrive and used again after, so the check also shows
    // that the same list is filled in place.
    const uint32_t tasks = FrameGetChild(Detail(), QUEST_DETAIL_CHILD_TASKS);
    EXPECT_TRUE(CtlFrameListIsEmpty(tasks));

    const std::string desc = RealmScriptQuoted(
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Go north.", TEXT_PARAM_END));
    const std::string objectives = RealmScriptQuoted(TextEncode(
        UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"{s}Find the ford{sc}Cross it", TEXT_PARAM_END));
    Play("send 0x4b 1 " + desc + " " + objectives + "\n");
    // The message brings coded texts only. The {s} and {sc} tokens can be split once the decoded
    // text is there, so the answer has to come before the lines are read.
    QuestTestAnswer();
    Step();
    std::vector<uint32_t> done;
    for (uint32_t line = FrameGetRelative(tasks, FRAME_REL_FIRST_CHILD, 0); line;
         line = FrameGetRelative(tasks, FRAME_REL_NEXT_SIBLING, line)) {
        const uint32_t d = FrameAsk<uint32_t>(line, QUEST_TASK_MSG_GET_DONE, 9);
        done.push_back(d);
    }
    // "Find the ford" follows {s} and gives 0; "Cross it" follows {sc} and gives 1.
    EXPECT_EQ(done, (std::vector<uint32_t>{0, 1}));
    // No map and no third text: no place line.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(), QUEST_DETAIL_CHILD_PLACE)));
    // Once the texts have arrived, the details must not be asked for a second time.
    EXPECT_EQ(SentCount(0x10), 0u);
}

// Objective 20 exists before the window and 21 is added to the open one, which covers both ways
// into the list. Flag 1 gives the line a bullet, flag 0 none.
TEST_F(QuestLogTest, MissionObjectivesFollowTheirMessages)
{
    AddObjective(20, 1, u"Win");
    Open();
    AddObjective(21, 0, u"Hold");
    const uint32_t list =
        CtlViewGetPage(FrameGetChild(Detail(), QUEST_MISSION_DETAIL_CHILD_VIEW));
    const uint32_t bulleted = CtlFrameListGetItemFrameId(list, 20);
    const uint32_t plain = CtlFrameListGetItemFrameId(list, 21);
    ASSERT_TRUE(bulleted && plain);
    EXPECT_TRUE(FrameGetChild(bulleted, QUEST_TASK_CHILD_BULLET));
    EXPECT_FALSE(FrameGetChild(plain, QUEST_TASK_CHILD_BULLET));
    Play("send 0xbb 21\n");
    // Asks the frame found before the message, so the line has to be updated in place and not
    // replaced.
    const uint32_t d = FrameAsk<uint32_t>(plain, QUEST_TASK_MSG_GET_DONE);
    EXPECT_EQ(d, 1u);
}

TEST_F(QuestLogTest, MalformedServerValuesAreLoggedAndDropped)
{
    AddQuest(1, 0, u"G", u"Q");
    Open();
    // A quest id the list cannot give a code, announced as added and active.
    AddQuest(0x7fffffff, 0, u"H", u"Bad");
    Play("send 0x52 2147483647 1.0 1.0 0 5\n");
    EXPECT_GE(Logged("at or above the limit"), 1u);
    EXPECT_FALSE(Group(GroupCode(u"H")));
    EXPECT_NE(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 0x7fffffff}));
    // An unknown tag type.
    QuestGroupKey key;
    EXPECT_FALSE(QuestGroupKeyOf({7, 1}, &key));
    const QuestTag bad = {7, 1};
    // Sent straight to the list, past the client. The cast is there because the message parameter
    // isn't const; the tag is meant as input.
    FrameSendMessage(Child(QUEST_CHILD_LIST), QUEST_LIST_MSG_SELECT, const_cast<QuestTag*>(&bad),
                     nullptr);
    EXPECT_GE(Logged("unknown type 7"), 1u);
    // Detail texts announced for the shown quest, yet missing.
    Click(GroupCode(u"G"), Code(1));
    // Announces texts for quest 1 although no 0x4b message ever delivered them, so the client has
    // none to give. The window has to stay on quest 1 and log this once.
    const CharCliChallengeUi ui = {1, {0, 0, 0, 0}, 877, 0};
    FrameBroadcastMessage(CHAR_UI_MSG_CHALLENGE_DESCRIPTION, const_cast<CharCliChallengeUi*>(&ui),
                          nullptr);
    EXPECT_EQ(Logged("detail texts of quest 1 announced but missing"), 1u);
    EXPECT_TRUE(FrameIsValid(m_window));
    EXPECT_EQ(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 1}));
}

// The list runs here without the quest window, under a parent that records its notifications. The
// two quests sit in different groups, so the selection has to move from one entry list to another.
TEST_F(QuestLogTest, ListReportsTheDeselectionBeforeTheNewTag)
{
    AddQuest(1, 0, u"Ga", u"Q");
    AddQuest(2, 0, u"Gb", u"R");
    const uint32_t parent = FrameCreate(0, 0, 904, QuestTestParentProc, nullptr, u"ListParent");
    const uint32_t list = FrameCreate(parent, 0, 3, QuestListProc, nullptr, u"QuestList");
    FrameSetRect(list, FramePoint{0, 0}, FramePoint{200, 300});
    for (uint32_t id : {1u, 2u}) {
        const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
        // The tag lives for one pass of the loop, so the pointer is good only during the send.
        FrameSendMessage(list, QUEST_LIST_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }
    Step();
    const auto entry = [&](const char16_t* group, uint32_t id) {
        // The groups are a direct child here: this list was created bare, without the view that
        // Groups() has to go through.
        const uint32_t groups = FrameGetChild(list, QUEST_LIST_CHILD_GROUPS);
        const uint32_t g = CtlFrameListGetItemFrameId(groups, GroupCode(group));
        return CtlFrameListGetItemFrameId(FrameGetChild(g, QUEST_GROUP_CHILD_ENTRIES), Code(id));
    };
    FrameNotifyParent(entry(u"Ga", 1), CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    // Drops the notes of the adding and the first selection, leaving those of the switch from
    // quest 1 to quest 2.
    s_questTestNotes.clear();
    FrameNotifyParent(entry(u"Gb", 2), CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    // The order matters: first the old tag is reported as deselected, then the new one as
    // selected. A parent that clears its detail on the first note would otherwise wipe out the new
    // quest.
    const std::vector<std::pair<uint32_t, QuestTag>> expected = {
        {QUEST_LIST_NOTIFY_NONE, {QUEST_TYPE_CHALLENGE, 1}},
        {QUEST_LIST_NOTIFY_SELECTED, {QUEST_TYPE_CHALLENGE, 2}}};
    EXPECT_EQ(s_questTestNotes, expected);
    const QuestTag selected = FrameAsk<QuestTag>(list, QUEST_LIST_MSG_GET_SELECTED, QUEST_TAG_NONE);
    EXPECT_EQ(selected, (QuestTag{QUEST_TYPE_CHALLENGE, 2}));
    // The fixture doesn't know this parent, so the test destroys it itself.
    FrameDestroy(parent);
}
