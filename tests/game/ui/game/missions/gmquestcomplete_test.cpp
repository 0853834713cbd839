// The quest-complete window: the trophy of every kind of completion (and
// none for what the table lacks), the rewards box and its chat lines, the
// notes checked before they are shown, and the clean-up once all is over.
#include "base/rtl/file.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/model/model.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclitext.h"
#include "game/comm/commcli.h"
#include "game/ui/game/missions/gmquestcomplete.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contenttrophy.h"

namespace {

// Holds the chat lines of the running test. SetUp empties it, and a test that broadcasts several
// completions clears it between them, so the sizes it checks count one completion's lines.
std::vector<std::u16string> s_questcompleteChat;

// Plays the chat window's part: lines of comm type 10 are kept in the order they arrive, coded
// texts of other types are swallowed with 0, and other messages go on to the base proc. A
// coded-text message with a null record falls through to the base as well.
int32_t QuestcompleteTestChatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == COMM_UI_MSG_CODED_TEXT && msg) {
        const auto* rec = static_cast<const CommCliCodedTextRec*>(msg);
        if (rec->commType == 10)
            s_questcompleteChat.push_back(rec->codedText);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Gives a missing box the value "(none)", so that a box that was never made can be told from one
// that exists with no text in it.
std::u16string QuestcompleteTestBox(uint32_t window, uint32_t code)
{
    const uint32_t box = FrameGetChild(window, code);
    if (!box)
        return u"(none)";
    TArray<char16_t> coded;
    CtlTextMlGetCoded(box, &coded);
    // The string is built from a bare pointer, which needs a terminator. If the array already ends
    // in one, the extra zero does no harm, as the conversion stops at the first.
    coded.Push(0);
    return coded.Ptr();
}

} // namespace

namespace {

const uint32_t QUESTCOMPLETE_TEST_P = COMPLETION_FLAG_PRIMARY;
const uint32_t QUESTCOMPLETE_TEST_S = COMPLETION_FLAG_SECONDARY;

// Every case of the table: the model and the sequence it plays.
struct QuestcompleteTestRow
{
    // The fields after the message id are the mission kind, whether it was done in a party, the
    // medal, the completion flags had before and the flags gained now.
    QuestCompleteCase c;
    uint32_t model, sequence;
};
// In a party the order of the two objectives makes no difference: secondary then primary and
// primary then secondary both give 0x36375250. Alone they differ, 0xcb8a2e7f against 0xb23844d1.
// The content test at the end walks this same table, so a new row also needs a trophy file that
// carries its sequence.
const QuestcompleteTestRow QUESTCOMPLETE_TEST_ROWS[] = {
    {{QUEST_COMPLETE_UI_QUEST, 0, false, 0, 0, 0}, 301094, 0x35e6ae29},
    {{QUEST_COMPLETE_UI_QUEST_2, 3, true, 0, 0, 0}, 301107, 0x35e6ae29},
    {{CHAR_UI_MSG_FACTION, 0, false, 0, 0, 0}, 293044, 0xd08981e2},
    // Medals in a party mission (kinds 2, 4, 5).
    {{QUEST_COMPLETE_UI_MEDAL, 2, true, 1, 0, 0}, 293044, 0xeed59343},
    {{QUEST_COMPLETE_UI_MEDAL, 4, true, 2, 0, 0}, 293044, 0x36375250},
    {{QUEST_COMPLETE_UI_MEDAL, 5, true, 3, 0, 0}, 293044, 0x3000a470},
    // Medals alone: kind 2, then kinds 4 and 5.
    {{QUEST_COMPLETE_UI_MEDAL, 2, false, 1, 0, 0}, 175190, 0x31e4da33},
    {{QUEST_COMPLETE_UI_MEDAL, 2, false, 2, 0, 0}, 175190, 0x36375250},
    {{QUEST_COMPLETE_UI_MEDAL, 2, false, 3, 0, 0}, 175190, 0x3000a470},
    {{QUEST_COMPLETE_UI_MEDAL, 4, false, 1, 0, 0}, 229493, 0x31e4da33},
    {{QUEST_COMPLETE_UI_MEDAL, 5, false, 3, 0, 0}, 229493, 0x3000a470},
    // Non-medal missions in a party: by the flags had or gained.
    {{QUEST_COMPLETE_UI_MISSION, 0, true, 0, 0, QUESTCOMPLETE_TEST_P}, 293044, 0xeed59343},
    {{QUEST_COMPLETE_UI_MISSION, 1, true, 0, QUESTCOMPLETE_TEST_S, QUESTCOMPLETE_TEST_P},
     293044,
     0x36375250},
    {{QUEST_COMPLETE_UI_MISSION, 0, true, 0, QUESTCOMPLETE_TEST_P, QUESTCOMPLETE_TEST_S},
     293044,
     0x36375250},
    {{QUEST_COMPLETE_UI_MISSION, 1, true, 0, 0, QUESTCOMPLETE_TEST_S}, 293044, 0xeffc3528},
    // Alone: by the flag gained and what was had before.
    {{QUEST_COMPLETE_UI_MISSION, 0, false, 0, 0, QUESTCOMPLETE_TEST_P}, 9179, 0xeed59343},
    {{QUEST_COMPLETE_UI_MISSION, 0, false, 0, QUESTCOMPLETE_TEST_S, QUESTCOMPLETE_TEST_P},
     9179,
     0xcb8a2e7f},
    {{QUEST_COMPLETE_UI_MISSION, 1, false, 0, 0, QUESTCOMPLETE_TEST_S}, 9179, 0xeffc3528},
    {{QUEST_COMPLETE_UI_MISSION, 1, false, 0, QUESTCOMPLETE_TEST_P, QUESTCOMPLETE_TEST_S},
     9179,
     0xb23844d1},
};

} // namespace

TEST(QuestCompleteTable, EveryRowPicksItsModelAndSequence)
{
    const uint32_t P = COMPLETION_FLAG_PRIMARY, S = COMPLETION_FLAG_SECONDARY;
    const auto& rows = QUESTCOMPLETE_TEST_ROWS;
    for (const auto& row : rows) {
        uint32_t model = 0, sequence = 0;
        EXPECT_TRUE(QuestCompleteChooseModel(row.c, &model, &sequence)) << std::hex << row.c.msgId;
        EXPECT_EQ(model, row.model) << std::hex << row.c.msgId << " kind " << row.c.missionKind;
        EXPECT_EQ(sequence, row.sequence) << std::hex << row.c.msgId << " medal " << row.c.medal;
    }
    // Outside the table: no trophy.
    const QuestCompleteCase outside[] = {
        {QUEST_COMPLETE_UI_MEDAL, 2, false, 0, 0, 0},
        {QUEST_COMPLETE_UI_MEDAL, 2, true, 4, 0, 0},
        {QUEST_COMPLETE_UI_MEDAL, 0, false, 1, 0, 0},
        {QUEST_COMPLETE_UI_MEDAL, 3, true, 1, 0, 0},
        {QUEST_COMPLETE_UI_MISSION, 2, false, 0, 0, P},
        {QUEST_COMPLETE_UI_MISSION, 0, false, 0, P | S, 0},
    };
    // The refused cases lie just beyond the table: medals 0 and 4, medal missions of kinds 0 and
    // 3, a flag mission of kind 2, and both flags had before with none gained.
    for (const QuestCompleteCase& c : outside) {
        // Starting from 7 shows that a refusal writes 0 to the model; an untouched output would
        // still read 7.
        uint32_t model = 7, sequence = 7;
        EXPECT_FALSE(QuestCompleteChooseModel(c, &model, &sequence)) << std::hex << c.msgId;
        EXPECT_EQ(model, 0u);
    }
}

// Puts a recording chat frame beside the game view. The quest-complete window is not made here: a
// broadcast completion brings it up below m_view, and it leaves again by itself.
class QuestCompleteTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        s_questcompleteChat.clear();
        // The frame has no parent, so it is not part of the game view and must be created,
        // registered and destroyed by this fixture. It is in place before Create() so that no chat
        // line can be missed.
        m_chat = FrameCreate(0, FRAME_STYLE_HIDDEN, 901, QuestcompleteTestChatProc, nullptr,
                             u"Chat");
        FrameRegisterMessage(m_chat, COMM_UI_MSG_CODED_TEXT);
        Create();
    }
    void TearDown() override
    {
        FrameDestroy(m_chat);
        GmMsgTest::TearDown();
    }
    // Looked up afresh on each call, because the window comes and goes during a test. The result
    // is 0 while there is none.
    uint32_t Window() const { return FrameGetChild(m_view, QUEST_COMPLETE_CHILD); }
    // Steps until the window is gone; the seconds it took.
    float Lifespan()
    {
        float t = 0;
        // The limit of 30 seconds keeps a window that never closes from hanging the test; the
        // caller's upper bound then fails. The answer is exact to one step of a quarter second.
        while (Window() && t < 30) {
            Step(0.25f);
            t += 0.25f;
        }
        return t;
    }
    uint32_t m_chat = 0;
};

TEST_F(QuestCompleteTest, ThreeMedalsMakeOneBoxOfThreeLinesAndThreeChatLines)
{
    // A map of kind 2 played alone with medal 1 is the table row with model 175190 and sequence
    // 0x31e4da33, which the checks below expect. FindMap yields MISSIONS when no row fits, hence
    // the assertion.
    MissionCliGetContext()->mapId =
        FindMap([](const ConstMissionClientData& row) { return row.gameKind == 2; });
    ASSERT_LT(MissionCliGetMapId(), MISSIONS);
    const CharCliRewardEntry rewards[] = {
        {1, 10, 20, 30, {}}, {2, 11, 21, 31, {}}, {3, 12, 22, 32, {}}};
    // The record holds the notes (none here), the number of rewards, the list itself and the medal
    // in braces. The count must match the array, since the list carries no length.
    const CharCliCompletionUi ui = {nullptr, 3, rewards, {1}, 0};
    FrameBroadcastMessage(QUEST_COMPLETE_UI_MEDAL, const_cast<CharCliCompletionUi*>(&ui), nullptr);
    ASSERT_TRUE(Window());
    QuestCompleteState state = {};
    ASSERT_TRUE(QuestCompleteGetState(Window(), &state));
    EXPECT_TRUE(state.hasModel && state.hasLight);
    EXPECT_EQ(state.modelFile, 175190u);
    EXPECT_EQ(state.sequence, 0x31e4da33u);

    // Builds the expected box by hand: the heading 33631, then for each reward a line break and
    // text 33630 with its three numbers and the name of its kind. The names do not follow the
    // order of the kinds: kind 2 takes 33635 and kind 3 takes 33634.
    CTextBuffer box;
    TextEncodeIdToBuffer(&box, 33631);
    for (const CharCliRewardEntry& r : rewards) {
        TextBufferAppendId(&box, UI_TEXT_LINE_BREAK);
        TextBufferAppend(&box, 33630, TEXT_PARAM_NUMBER_1, r.a, TEXT_PARAM_NUMBER_2, r.b,
                         TEXT_PARAM_NUMBER_3, r.c, TEXT_PARAM_CODED_1,
                         TextEncodeId(r.kind == 1 ? 33633 : r.kind == 2 ? 33635 : 33634),
                         TEXT_PARAM_END);
    }
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_REWARDS),
              std::u16string(box.Ptr()));
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_NOTES), u"(none)");
    ASSERT_EQ(s_questcompleteChat.size(), 3u);
    // Compares the first code unit alone, which is enough to tell the chat's text 33632 from the
    // box's texts; the numbers behind it are not checked.
    EXPECT_EQ(s_questcompleteChat[0].substr(0, 1), std::u16string(TextEncodeId(33632)).substr(0, 1));
}

TEST_F(QuestCompleteTest, SimpleRewardsAndTheirTexts)
{
    // The first number decides whether there is a reward at all: with 0 there, the two fives are
    // ignored and text 3 shows. Otherwise the second and third are each optional, and each of the
    // four combinations has its own text, so {7, 0, 9} passes 9 as the second parameter of 64899.
    const struct
    {
        uint32_t a, b, c;
        std::u16string text;
    } cases[] = {
        {0, 5, 5, TextEncodeId(3)},
        {7, 0, 0, TextEncode(1237, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END)},
        {7, 8, 0,
         TextEncode(61802, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_NUMBER_2, 8u, TEXT_PARAM_END)},
        {7, 0, 9,
         TextEncode(64899, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_NUMBER_2, 9u, TEXT_PARAM_END)},
        {7, 8, 9,
         TextEncode(61803, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_NUMBER_2, 8u, TEXT_PARAM_NUMBER_3,
                    9u, TEXT_PARAM_END)},
    };
    for (const auto& c : cases) {
        s_questcompleteChat.clear();
        const CharCliRewardEntry reward = {CHAR_REWARD_SIMPLE, c.a, c.b, c.c, {}};
        CharCliCompletionUi ui = {nullptr, 1, &reward, {0}, 0};
        // The window of the previous case is still up, so this also proves that a new completion
        // replaces the old box instead of adding to it.
        FrameBroadcastMessage(QUEST_COMPLETE_UI_QUEST_2, &ui, nullptr);
        EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_REWARDS), c.text) << c.a;
        ASSERT_EQ(s_questcompleteChat.size(), 1u);
        EXPECT_EQ(s_questcompleteChat[0], c.text);
    }
    // The first kind of quest writes no rewards to the chat.
    s_questcompleteChat.clear();
    const CharCliRewardEntry reward = {CHAR_REWARD_SIMPLE, 7, 0, 0, {}};
    CharCliCompletionUi ui = {nullptr, 1, &reward, {0}, 0};
    FrameBroadcastMessage(QUEST_COMPLETE_UI_QUEST, &ui, nullptr);
    EXPECT_TRUE(s_questcompleteChat.empty());
    // The faction record: its kinds and two values.
    const uint32_t four = 4;
    // One kind, 4, with the values 7 and 8 gives the same text 61802 as the simple reward {7, 8,
    // 0} above.
    CharCliFactionUi faction = {0, 1, &four, {7, 8}};
    FrameBroadcastMessage(CHAR_UI_MSG_FACTION, &faction, nullptr);
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_REWARDS),
              std::u16string(TextEncode(61802, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_NUMBER_2, 8u,
                                        TEXT_PARAM_END)));
}

TEST_F(QuestCompleteTest, ServerStatesOutsideTheTableDegrade)
{
    // A medal of 0: no trophy; broken notes: none shown or written; a simple
    // reward among medals: a line of its own; an unknown kind: left out.
    const char16_t broken[] = {0x8101, 0};
    const CharCliRewardEntry rewards[] = {
        {1, 10, 20, 30, {}}, {CHAR_REWARD_SIMPLE, 7, 0, 0, {}}, {9, 1, 1, 1, {}}};
    CharCliCompletionUi ui = {broken, 3, rewards, {0}, 0};
    FrameBroadcastMessage(QUEST_COMPLETE_UI_MEDAL, &ui, nullptr);
    ASSERT_TRUE(Window());
    QuestCompleteState state = {};
    ASSERT_TRUE(QuestCompleteGetState(Window(), &state));
    EXPECT_FALSE(state.hasModel);
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_NOTES), u"(none)");
    EXPECT_EQ(Logged("Mission completed with medal 0; no trophy"), 1u);
    EXPECT_EQ(Logged("Completion notes with a broken coded text; dropped"), 1u);
    // The log says 2 rewards although 3 were sent: the entry of kind 9 has already been left out
    // when the rewards are counted.
    EXPECT_EQ(Logged("A simple reward among 2 rewards; shown as a line of its own"), 1u);
    EXPECT_EQ(Logged("a reward of unknown kind 9; left out"), 1u);
    // Two reward lines (the medal, the simple reward): no notes line.
    EXPECT_EQ(s_questcompleteChat.size(), 2u);
    const std::u16string box = QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_REWARDS);
    EXPECT_NE(box.find(TextEncode(1237, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END)),
              std::u16string::npos);
    // A count without its list shows nothing.
    ui = {nullptr, 2, nullptr, {1}, 0};
    // The box of the broadcast before is still showing at this point, so "(none)" means that it
    // was taken down, not merely that no new one was made.
    FrameBroadcastMessage(QUEST_COMPLETE_UI_QUEST_2, &ui, nullptr);
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_REWARDS), u"(none)");
}

TEST_F(QuestCompleteTest, NotesAndRewardsLastSevenSecondsAndTheWindowThenGoes)
{
    const std::u16string notes = TextEncode(1, TEXT_PARAM_LITERAL_1, u"Well done", TEXT_PARAM_END);
    const CharCliRewardEntry reward = {CHAR_REWARD_SIMPLE, 7, 0, 0, {}};
    CharCliCompletionUi ui = {notes.c_str(), 1, &reward, {0}, 0};
    FrameBroadcastMessage(QUEST_COMPLETE_UI_QUEST, &ui, nullptr);
    ASSERT_TRUE(Window());
    EXPECT_EQ(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_NOTES), notes);
    // One line and not two: this kind of quest writes its notes to the chat but keeps its reward
    // to the window.
    ASSERT_EQ(s_questcompleteChat.size(), 1u);
    EXPECT_EQ(s_questcompleteChat[0], notes);
    // A second completion restarts the texts.
    Step(5);
    FrameBroadcastMessage(QUEST_COMPLETE_UI_QUEST, &ui, nullptr);
    Step(5);
    // Ten seconds have passed since the first completion, beyond its seven, but only five since
    // the second. The notes can still be here only if their time was started again.
    EXPECT_NE(QuestcompleteTestBox(Window(), QUEST_COMPLETE_CHILD_NOTES), u"(none)");
    // The model file is not in the archive: it is closed at the latest
    // 10 s after it was asked for; the window goes within a second of the
    // last of the three.
    const float left = Lifespan();
    // The bounds count from the second broadcast, five seconds ago. Ten seconds for its model
    // leave five, the window's own second makes six, and the last half second allows for the
    // steps.
    EXPECT_GE(left, 3.0f);
    EXPECT_LE(left, 6.5f);
    EXPECT_FALSE(Window());
}

// The realm's content carries every trophy the window asks for, each with
// every sequence the window plays on it.
TEST_F(QuestCompleteTest, TheContentTrophiesCarryEverySequenceTheWindowPlays)
{
    // Puts the trophy files into the archive under their ids, so that ModelLoad can find them by
    // name further down. Each is closed before the loading begins.
    for (const ContentArtFile& file : ContentTrophyBuild()) {
        unsigned error = 0;
        HFile out = FileOpenById(file.fileId, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, file.bytes.data(), unsigned(file.bytes.size()));
        HandleClose(out);
    }
    for (const QuestcompleteTestRow& row : QUESTCOMPLETE_TEST_ROWS) {
        SCOPED_TRACE(testing::Message() << row.model << " " << std::hex << row.sequence);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(row.model, name);
        const float origin[3] = {0, 0, 0};
        HModel model = ModelLoad(name, origin, 18, nullptr);
        ASSERT_TRUE(model);
        // Loading goes on while the world steps, so the test waits for it, for at most 100 steps
        // of 0.05 s, or five seconds.
        for (unsigned i = 0; i < 100 && !ModelIsLoaded(model); ++i)
            Step(0.05f);
        ASSERT_TRUE(ModelIsLoaded(model));
        uint32_t count = 0, start = 0;
        ModelGetSequences(model, row.sequence, &count, &start);
        EXPECT_GE(count, 1u);
        ModelSequenceInfo info = {};
        // The start index from ModelGetSequences picks the first sequence of that name. It must
        // run longer than a second, so that a stub without real length does not pass.
        ModelQuerySequence(model, start, &info);
        EXPECT_GT(info.seconds, 1.0f);
        HandleClose(model);
    }
}
