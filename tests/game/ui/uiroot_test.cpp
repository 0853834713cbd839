// "Root": its children, the web pages it opens and refuses, the boxes that
// ask before leaving and quitting, and the chat lines it logs.
#include "game/ui/uiroot.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliint.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/mission/missiontravel.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/ui.h"
#include "game/ui/uigame.h"
#include "game/ui/uilang.h"
#include "game/ui/uiservices.h"
#include "game/agentview/agentview.h"
#include "engine/gr/grmodelint.h"
#include "tests/game/ui/uitest.h"

#include <cstring>

namespace {

// Drives the root frame with broadcast messages, key events, button clicks and direct calls, then
// reads the effects back: opened addresses from s_uirootTestOpened, chat lines through
// UirootTestLog and warnings through Logged. The fixture creates the context and then the root,
// and takes them down in the opposite order, with a recording function in place of the real
// opener. Most chat tests broadcast a play state first, because that creates the log; whispers
// then wait in a queue until the agent-reported message arrives. The reminder text and the screen
// scale are plain functions, tested without the fixture.
std::vector<std::string> s_uirootTestOpened;

bool UirootTestOpener(const char* url)
{
    // Addresses are kept in call order, so back() is the latest one opened. Returning true reports
    // success, which leaves a false from UiRootOpenUrl to mean that the address was refused.
    s_uirootTestOpened.push_back(url);
    return true;
}

// The chat log's lines, oldest first, each with its channel in front.
std::vector<std::u16string> UirootTestLog()
{
    std::vector<std::u16string> lines;
    unsigned position = 0;
    int32_t channel = 0;
    // ChatLogGetEntry moves position on by itself and ends the loop with null. The channel becomes
    // one character counted from '0', so channels past 9 leave the digits: 10 reads as ':' and 11
    // as ';'.
    while (const char16_t* text = ChatLogGetEntry(&position, &channel, nullptr))
        lines.push_back(std::u16string(1, char16_t(u'0' + channel)) + text);
    return lines;
}

// A whisper as the log-in server's notification carries it.
void UirootTestWhisper(const char16_t* sender, const char16_t* message)
{
    // Four bytes that stay zero, then 40 for the sender's name, which is 20 two-byte units. The
    // message is appended behind them.
    std::vector<uint8_t> bytes(4 + 40);
    // Copying stops after 19 units, so the twentieth stays zero and ends even a longer name.
    for (unsigned i = 0; sender[i] && i < 19; ++i)
        std::memcpy(&bytes[4 + 2 * i], &sender[i], 2);
    for (const char16_t* p = message;; ++p) {
        // Low byte first. The test for the end comes after both pushes, so the terminating zero is
        // part of the message.
        bytes.push_back(uint8_t(*p));
        bytes.push_back(uint8_t(*p >> 8));
        if (!*p)
            break;
    }
    ChatNotifyHandler(CHAT_NOTIFY_WHISPER, bytes.data(), unsigned(bytes.size()));
}

} // namespace

class UiRootTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_uirootTestOpened.clear();
        UiRootSetUrlOpener(UirootTestOpener);
        MainLoginRecord record = {};
        UiKeepLoginRecord(&record);
        UiContextCreate();
        UiRootCreate();
        // The tests need the root's frame id, which is found here as child 0 of frame 0.
        m_root = FrameGetChild(0, 0);
        Step();
    }

    void TearDown() override
    {
        // The step runs while the context and the opener are still in place, so whatever the
        // root's destruction leaves pending can still reach them.
        FrameDestroy(m_root);
        Step();
        UiContextDestroy();
        UiRootSetUrlOpener(nullptr);
        // Leaving the game asked the mission client to disconnect.
        MissionCliTakeRequests();
        UiTest::TearDown();
    }

    // A test that replaces the root must store the new id here, because TearDown destroys whatever
    // this names.
    uint32_t m_root = 0;
};

TEST_F(UiRootTest, HoldsTheWindowButtonsAndTheGameFrame)
{
    ASSERT_TRUE(FrameHasClass(m_root, UiRootProc));
    for (uint32_t code : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MINIMIZE})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(m_root, code), UiWindowButtonProc)) << code;
    const uint32_t game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
    EXPECT_TRUE(FrameHasClass(game, UiGameProc));
    EXPECT_TRUE(FrameGetChild(game, CONTROL_PREGAME));
    // The buttons sit in the top right corner, side by side.
    FramePoint exitPos, minPos, size;
    FrameGetGeometry(FrameGetChild(m_root, UI_ROOT_CHILD_EXIT), &exitPos, &size, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(m_root, UI_ROOT_CHILD_MINIMIZE), &minPos, nullptr, nullptr,
                     nullptr);
    EXPECT_GT(exitPos.x, minPos.x);
    EXPECT_GT(exitPos.x + size.x, 1000.0f);
    EXPECT_LE(exitPos.x + size.x, 1024.0f);
    // The top edge is y plus the height, so y grows upwards. An edge above 740 and up to 768 lies
    // at the top of the 1024 by 768 screen.
    EXPECT_GT(exitPos.y + size.y, 740.0f);
    EXPECT_LE(exitPos.y + size.y, 768.0f);
    EXPECT_GE(minPos.x, 900.0f);
}

TEST_F(UiRootTest, ThePlaceholderColourGivesWayToAFrameOverTheWholeScreen)
{
    // The root's one model: its colour behind the screens.
    HGrModel colour = nullptr;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS && !colour; ++layer) {
        unsigned count = 0;
        const HGrModel* models = FrContentGetLayer(FrameLookup(m_root), layer, &count);
        // A layer may hold no models, so the first one is read only when the count says it exists.
        // The loop ends at the first layer that has one.
        if (count)
            colour = models[0];
    }
    ASSERT_TRUE(colour);
    // Looks the model up anew on each call, so one lambda can follow the colour being hidden and
    // shown.
    auto drawn = [&] { return IGrModelFromHandle(colour)->m_submodel[0].enable != 0; };
    EXPECT_TRUE(drawn());
    // A window button covers a corner only; the game frame the whole screen.
    UiRootSetScreenCovered(FrameGetChild(m_root, UI_ROOT_CHILD_EXIT));
    EXPECT_TRUE(drawn());
    UiRootSetScreenCovered(FrameGetChild(m_root, UI_ROOT_CHILD_GAME));
    EXPECT_FALSE(drawn());
    // Zero names no covering frame, which brings the colour back.
    UiRootSetScreenCovered(0);
    EXPECT_TRUE(drawn());
}

TEST_F(UiRootTest, OpensOnlyWebPagesAndAsksFirstWhenThePlayerWantsIt)
{
    // Straight through the opener: http and https only.
    EXPECT_TRUE(UiRootOpenUrl("https://example.invalid/news"));
    EXPECT_TRUE(UiRootOpenUrl("http://example.invalid/"));
    // The scheme must match exactly: capitals or a leading space are enough for a refusal, even in
    // front of an otherwise ordinary address.
    for (const char* refused : {"file:///etc/passwd", "embervale://run", "javascript:alert(1)",
                                "HTTPS://EXAMPLE.INVALID", " https://example.invalid"})
        EXPECT_FALSE(UiRootOpenUrl(refused)) << refused;
    // The refused addresses are absent, so the check comes before the opener is called.
    EXPECT_EQ(s_uirootTestOpened, (std::vector<std::string>{"https://example.invalid/news",
                                                            "http://example.invalid/"}));
    EXPECT_GE(Logged("Refused to open"), 1u);

    // Content asks: with the warnings off the page opens at once; a refused
    // address is dropped whatever the flags.
    s_uirootTestOpened.clear();
    // Wiki pages and other pages have a warning flag each. Setting them differently shows which
    // one a given address obeys.
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 1);
    UiOpenUrl("https://example.invalid/a");
    UiOpenUrl("file:///tmp/x");
    EXPECT_EQ(s_uirootTestOpened, (std::vector<std::string>{"https://example.invalid/a"}));
    EXPECT_FALSE(FrameGetChild(m_root, UI_ROOT_CHILD_URL_BOX));

    // A wiki page asks first; accepted with the check box, the next wiki
    // page opens at once while other pages still open at once too.
    UiOpenUrl("https://wiki.example.invalid/Page");
    Step();
    uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_URL_BOX);
    ASSERT_TRUE(box);
    // Still one entry: the wiki address waits for the answer and has not reached the opener.
    EXPECT_EQ(s_uirootTestOpened.size(), 1u);
    // The tick takes effect when the box is accepted: it clears the wiki flag, which is why the
    // second wiki page below opens without a step or a box.
    DlgMsgSetChecked(box, true);
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_BTN_5));
    Step();
    EXPECT_EQ(s_uirootTestOpened.back(), "https://wiki.example.invalid/Page");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 0);
    UiOpenUrl("https://wiki.example.invalid/Other");
    EXPECT_EQ(s_uirootTestOpened.back(), "https://wiki.example.invalid/Other");

    // Declined: nothing opens.
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 1);
    UiOpenUrl("https://example.invalid/b");
    Step();
    box = FrameGetChild(m_root, UI_ROOT_CHILD_URL_BOX);
    ASSERT_TRUE(box);
    // Button 2 declines where button 5 accepted. The latest opened address stays the wiki page
    // from before, and the warning stays on.
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_BTN_2));
    Step();
    EXPECT_EQ(s_uirootTestOpened.back(), "https://wiki.example.invalid/Other");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), 1);
}

TEST_F(UiRootTest, TheLeaveBoxAsksAndTheAnswerIsKept)
{
    uint32_t leave = 1;
    FrameBroadcastMessage(UI_MSG_LEAVE_REQUEST, &leave, nullptr);
    Step();
    const uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_LEAVE_BOX);
    ASSERT_TRUE(box);
    // The request already counts as a yes while the box is still open.
    uint32_t answer = FrameBroadcastAsk<uint32_t>(UI_MSG_GET_LEAVE);
    EXPECT_EQ(answer, 1u);
    leave = 0;
    FrameBroadcastMessage(UI_MSG_LEAVE_REQUEST, &leave, nullptr);
    answer = FrameBroadcastAsk<uint32_t>(UI_MSG_GET_LEAVE, answer);
    EXPECT_EQ(answer, 0u);
    // The request with 0 took the answer back but left this box usable. Accepting it raises the
    // answer to 1 again.
    CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_BTN_5));
    Step();
    answer = FrameBroadcastAsk<uint32_t>(UI_MSG_GET_LEAVE, answer);
    EXPECT_EQ(answer, 1u);
}

TEST_F(UiRootTest, TheStartMenusQuitItemOpensTheQuitBox)
{
    // Past the log-in page (no pre-game page left), where the box may open.
    FrameDestroy(FrameGetChild(FrameGetChild(m_root, UI_ROOT_CHILD_GAME), CONTROL_PREGAME));
    Step();
    // Makes sure that the box found at the end comes from the message and was not there already.
    EXPECT_FALSE(FrameGetChild(m_root, UI_ROOT_CHILD_QUIT));
    FrameBroadcastMessage(UI_MSG_SHOW_QUIT, nullptr, nullptr);
    Step();
    EXPECT_TRUE(FrameGetChild(m_root, UI_ROOT_CHILD_QUIT));
}

TEST_F(UiRootTest, ChatLinesOfEachSenderAreLoggedAndBadOnesDropped)
{
    // The log does not come with the root; the play state below creates it.
    EXPECT_FALSE(ChatLogIsCreated());
    UiPlayStateRec play = {1, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &play, nullptr);
    ASSERT_TRUE(ChatLogIsCreated());

    const std::u16string text = TextEncodeId(100);
    const CommCliCodedTextRec coded = {10, text.c_str()};
    FrameBroadcastMessage(COMM_UI_MSG_CODED_TEXT, const_cast<CommCliCodedTextRec*>(&coded),
                          nullptr);
    const std::u16string agentName = TextEncodeId(200);
    const CharCliChatAgentUi agent = {5, 11, agentName.c_str(), text.c_str()};
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_AGENT, const_cast<CharCliChatAgentUi*>(&agent), nullptr);
    const CharCliChatNamedUi named = {u"Ann", u"", 3, text.c_str()};
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_NAMED, const_cast<CharCliChatNamedUi*>(&named), nullptr);
    const CharCliChatPlayerUi player = {0, 9, text.c_str()};
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_PLAYER, const_cast<CharCliChatPlayerUi*>(&player),
                          nullptr);
    const std::vector<std::u16string> lines = UirootTestLog();
    ASSERT_EQ(lines.size(), 4u);
    // A coded line has no sender, so its text is logged unchanged behind ':' for channel 10. The
    // agent's line below carries channel 11, hence ';'.
    EXPECT_EQ(lines[0], u":" + text);
    EXPECT_EQ(lines[1][0], u';');
    EXPECT_NE(lines[1].find(agentName), std::u16string::npos);
    EXPECT_EQ(lines[2][0], u'3');
    EXPECT_NE(lines[2].find(u"Ann"), std::u16string::npos);
    EXPECT_EQ(lines[3][0], u'9');

    const char16_t broken[] = {0x8123, 0}; // a number without its end
    const CommCliCodedTextRec bad = {10, broken};
    FrameBroadcastMessage(COMM_UI_MSG_CODED_TEXT, const_cast<CommCliCodedTextRec*>(&bad), nullptr);
    // COMM_TYPES is itself no valid channel, so this line is dropped although its text is good.
    const CommCliCodedTextRec badChannel = {COMM_TYPES, text.c_str()};
    FrameBroadcastMessage(COMM_UI_MSG_CODED_TEXT, const_cast<CommCliCodedTextRec*>(&badChannel),
                          nullptr);
    FrameBroadcastMessage(COMM_UI_MSG_CODED_TEXT, nullptr, nullptr);
    const CharCliChatPlayerUi badPlayer = {0, 9, nullptr};
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_PLAYER, const_cast<CharCliChatPlayerUi*>(&badPlayer),
                          nullptr);
    // Broken text, a bad channel, a null record and a null text add nothing, so the count stays at
    // the four good lines.
    EXPECT_EQ(UirootTestLog().size(), 4u);
    EXPECT_GE(Logged("dropped"), 3u); // repeats of one place are rate-limited
}

TEST_F(UiRootTest, APlayersLineCarriesTheCodedNameAsCodedText)
{
    UiPlayStateRec play = {1, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &play, nullptr);
    CharCliContext* context = CharCliContextGet();
    CharCliPlayerSetName(context, CharCliPlayerAt(context, 4, 0), u"Ann");
    // The stored name is plain, but this call returns it as coded text. The copy keeps it for
    // building expected lines further down.
    const std::u16string name = CharCliPlayerGetName(4);
    ASSERT_TRUE(TextValidateCoded(name.c_str()));
    const std::u16string text = TextEncodeId(100);
    const CharCliChatPlayerUi line = {4, 3, text.c_str()};
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_PLAYER, const_cast<CharCliChatPlayerUi*>(&line),
                          nullptr);
    // The name's words nest as a coded parameter; as literal text they
    // would show as stray characters before it.
    std::vector<std::u16string> lines = UirootTestLog();
    ASSERT_EQ(lines.size(), 1u);
    // In coded text a parameter begins with one word, its id added to WORD_VALUE_BASE. Finding
    // that word directly before the name tells whether the name went in as coded or as literal
    // text.
    const char16_t coded[] = {char16_t(WORD_VALUE_BASE + TEXT_PARAM_CODED_1), 0};
    const char16_t literal[] = {char16_t(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_1), 0};
    EXPECT_NE(lines[0].find(coded + name), std::u16string::npos);
    // Skips the channel character that UirootTestLog puts in front, which is no part of the coded
    // text.
    EXPECT_TRUE(TextValidateCoded(lines[0].c_str() + 1));

    // The local player's name as the server gave it is no coded text: the
    // line keeps the plain name instead, quoted for the chat log's mark-up.
    context->localPlayerId = 4;
    context->controlledName = u"Ann";
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_PLAYER, const_cast<CharCliChatPlayerUi*>(&line),
                          nullptr);
    lines = UirootTestLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(std::u16string(literal) + u"<quote=3>Ann"), std::u16string::npos);
    EXPECT_TRUE(TextValidateCoded(lines[1].c_str() + 1));
    // Player 4 must be an ordinary sender again before the format checks, or their lines would
    // carry the plain local name and not the coded one.
    context->localPlayerId = 0;
    context->controlledName.clear();

    // Channel 1 has a sender format of its own; the others share the general one.
    const struct
    {
        uint32_t channel, format;
    } formats[] = {{1, 36304}, {3, 1643}, {11, 1643}};
    for (const auto& c : formats) {
        const CharCliChatPlayerUi other = {4, c.channel, text.c_str()};
        FrameBroadcastMessage(CHAR_UI_MSG_CHAT_PLAYER, const_cast<CharCliChatPlayerUi*>(&other),
                              nullptr);
        lines = UirootTestLog();
        // The expected line is the format with the name as its first coded parameter and the
        // message as its second. Comparing it whole also catches a wrong order of the two.
        const std::u16string expected = TextEncode(c.format, TEXT_PARAM_CODED_1, name.c_str(),
                                                   TEXT_PARAM_CODED_2, text.c_str(), 0);
        EXPECT_EQ(lines.back(), char16_t(u'0' + c.channel) + expected) << c.channel;
    }
    // The character context comes from CharCliContextGet and is not built by SetUp, so player 4 is
    // removed here and cannot turn up in a later test.
    context->players.clear();
}

TEST_F(UiRootTest, WhispersWaitForTheGameViewAndTheLogGoesWithTheRoot)
{
    // A sound function that does nothing, so the whispers stay silent during the test.
    ChatLogSetSoundProc([](const char16_t*, uint32_t) {});
    UiPlayStateRec play = {1, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &play, nullptr);
    UirootTestWhisper(u"Ann", u"hello");
    // The whisper is held in the queue and is not in the log yet; the agent-reported message moves
    // it from one to the other.
    EXPECT_EQ(ChatLogGetQueuedCount(), 1u);
    EXPECT_TRUE(UirootTestLog().empty());
    FrameBroadcastMessage(UI_MSG_AGENT_REPORTED, nullptr, nullptr);
    EXPECT_EQ(ChatLogGetQueuedCount(), 0u);
    ASSERT_EQ(UirootTestLog().size(), 1u);
    EXPECT_EQ(UirootTestLog()[0][0], u'0' + CHAT_COMM_TYPE_WHISPER);
    // Shown at once while the game view is up, held again once it goes.
    UirootTestWhisper(u"Ann", u"again");
    EXPECT_EQ(UirootTestLog().size(), 2u);
    UiGameLeavingRec leaving = {1, 1};
    FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &leaving, nullptr);
    UirootTestWhisper(u"Bob", u"later");
    // One again: only the whisper sent after leaving is held, while the two before it went to the
    // log.
    EXPECT_EQ(ChatLogGetQueuedCount(), 1u);
    // The log goes at once, without a step in between and with a whisper still queued.
    FrameDestroy(m_root);
    EXPECT_FALSE(ChatLogIsCreated());
    ChatLogSetSoundProc(nullptr);
    // TearDown destroys m_root, so the test has to leave a live root behind.
    UiRootCreate();
    m_root = FrameGetChild(0, 0);
}

TEST_F(UiRootTest, AGameViewWithoutAPlayStateStillGetsALog)
{
    // No play state is sent here, so the marker message alone has to create the log.
    FrameBroadcastMessage(AV_MSG_MARKER, nullptr, nullptr);
    EXPECT_TRUE(ChatLogIsCreated());
}

TEST(UiRootReminder, AtMostHourlyAndTheLongTextAfterTwoHours)
{
    // Well above the largest number of minutes subtracted below, so the unsigned differences
    // cannot wrap.
    const uint32_t now = 100000;
    // The minutes since the last reminder decide whether a text is due, from 60 on; the minutes
    // played choose which. At 120 played it is still the short text and at 121 the long one, while
    // 180 played with 59 since the last gives none.
    const struct
    {
        uint32_t played, sinceLast, text;
    } cases[] = {
        {59, 59, 0},
        {60, 60, UI_TEXT_PLAY_REMINDER},
        {120, 60, UI_TEXT_PLAY_REMINDER},
        {121, 60, UI_TEXT_PLAY_REMINDER_LONG},
        {180, 59, 0},
        {300, 61, UI_TEXT_PLAY_REMINDER_LONG},
    };
    for (const auto& c : cases) {
        UiContext context = {{}, now - c.played, now - c.sinceLast};
        EXPECT_EQ(UiRootReminderText(now, context), c.text) << c.played << " " << c.sinceLast;
    }
}

TEST_F(UiRootTest, TheReminderTimerWritesAnHourlyLineWhilePlaying)
{
    UiPlayStateRec play = {1, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, &play, nullptr);
    FrameBroadcastMessage(UI_MSG_AGENT_REPORTED, nullptr, nullptr);
    UiContext* context = UiContextGet();
    const uint32_t now = TimeGetMinutes();
    // One minute short of due. Step(300) fires the frame timers but must not move TimeGetMinutes
    // by five minutes, or 59 would become 64 and a line would appear.
    context->playStart = context->lastReminder = now - 59;
    Step(300);
    EXPECT_TRUE(UirootTestLog().empty());
    context->playStart = context->lastReminder = now - 61;
    Step(300);
    EXPECT_EQ(UirootTestLog().size(), 1u);
    // Just reminded: the next one waits for the next hour.
    Step(300);
    EXPECT_EQ(UirootTestLog().size(), 1u);
    // The reminder stored its own time, which is why the step before this added no second line.
    // now was read earlier, so the stored minute may be later but not smaller.
    EXPECT_GE(context->lastReminder, now);
}

TEST(UiRootScale, SmallScreensTakeTheSmallestScale)
{
    // Either side alone forces -1: a width up to 800 or a height up to 600. So 800x768 fails by
    // its width and 1024x600 by its height, while 801x601 keeps the preferred scale.
    const struct
    {
        float width, height;
        int32_t preferred, scale;
    } cases[] = {
        {800, 600, 2, -1}, {800, 768, 0, -1},  {1024, 600, 1, -1},
        {801, 601, 2, 2},  {1280, 1024, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiRootScaleForScreen(c.width, c.height, c.preferred), c.scale)
            << c.width << "x" << c.height;
}

namespace {

// A fixed answer keeps the language test independent of the machine it runs on.
int UirootTestInstallTerritory()
{
    return 0;
}

} // namespace

TEST_F(UiRootTest, HoldingTheLanguageKeyShowsEnglishUntilReleased)
{
    UiLanguageEnv env = {};
    env.getInstallTerritory = UirootTestInstallTerritory;
    UiLanguageSetEnv(env);
    unsigned reason = 0;
    // Language 3 differs from the 0 that the held key gives, so both the switch and the return can
    // be seen.
    ASSERT_TRUE(UiLanguageSet(3, LANGUAGE_USE_TEXT, &reason)) << reason;
    FrameOnKeyDown({UI_LANGUAGE_KEY_ACTION, 0, 0});
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0u);
    FrameOnKeyUp({UI_LANGUAGE_KEY_ACTION, 0, 0});
    EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 3u);
    // Clears the chosen language and then the environment, so the pointer to this test's territory
    // function does not stay behind.
    UiLanguageShutdown();
    UiLanguageSetEnv(UiLanguageEnv{});
}

TEST_F(UiRootTest, EveryLetterAndDigitTypesIntoAFocusedFieldWithTheDefaultBindings)
{
    // The root takes some key actions before any other frame; none of them
    // may sit on a key that types.
    uint32_t bindings[FRAME_KEY_CODES];
    const int32_t* defaults = ConstKeyGetDefaultBindings();
    // The defaults are signed and the remap table is unsigned, so each entry is converted on its
    // own.
    for (unsigned i = 0; i < FRAME_KEY_CODES; ++i)
        bindings[i] = uint32_t(defaults[i]);
    FrameSetKeyRemapTable(FRAME_KEY_CODES, bindings);
    const uint32_t field = FrameCreate(m_root, 0, 0x7000, CtlEditProc, nullptr, nullptr);
    ASSERT_TRUE(field);
    FrameSetFocus(field);
    Step();
    std::u16string typed;
    auto type = [&](uint32_t key, char16_t c) {
        // Each key goes through down, character and up, as in real typing, and typed collects what
        // the field should hold. A key taken by the root would leave the two texts different.
        FrameOnKeyDown({key, 0, 0});
        FrameOnChar({c, 0, 0});
        FrameOnKeyUp({key, 0, 0});
        typed += c;
    };
    for (uint32_t key = 'A'; key <= 'Z'; ++key)
        type(key, char16_t(key - 'A' + 'a'));
    for (uint32_t key = '0'; key <= '9'; ++key)
        type(key, char16_t(key));
    // The 26 letters and 10 digits with a terminator need 37 units, so the text is not cut short.
    char16_t text[64] = {};
    CtlEditGetText(field, 64, text);
    EXPECT_EQ(std::u16string(text), typed);
    FrameDestroy(field);
}
