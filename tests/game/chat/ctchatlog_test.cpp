// The chat log: 512 lines, the dump file's numbers and content, whispers
// (filtered, queued, shown in order, the sound once per conversation, the
// sender check) and the server's notices.
#include "game/chat/ctapi.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctsocial.h"
#include "game/friend/friendtable.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "tests/game/chat/chattest.h"

#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::u16string> s_chatlogSounds;
unsigned s_chatlogLogins;
std::vector<uint32_t> s_chatlogUi;

// Builds an expected line with no, one or two literals. The encoding differs by count, because a
// text without parameters is encoded from its id alone.
std::u16string ChatlogCoded(uint32_t id, std::initializer_list<const char16_t*> literals)
{
    const char16_t* a = literals.size() > 0 ? literals.begin()[0] : nullptr;
    const char16_t* b = literals.size() > 1 ? literals.begin()[1] : nullptr;
    if (b)
        return TextEncode(id, TEXT_PARAM_LITERAL_1, a, TEXT_PARAM_LITERAL_2, b, TEXT_PARAM_END);
    if (a)
        return TextEncode(id, TEXT_PARAM_LITERAL_1, a, TEXT_PARAM_END);
    return TextEncodeId(id);
}

// A whisper's line: the sender's name quoted, then the message.
std::u16string ChatlogWhisperLine(const char16_t* sender, const char16_t* message)
{
    // The quoted name is a temporary. It lives until the end of this statement, which is long
    // enough for the encoding to read it.
    return ChatlogCoded(CHAT_TEXT_WHISPER, {ChatQuoteText(sender).c_str(), message});
}

// 45: {value, sender (20 units), message}.
void ChatlogWhisper(const char16_t* sender, const char16_t* message)
{
    // Four bytes of value and 40 bytes of name, zero at first, so a shorter name is padded. A name
    // must fit into the 20 units.
    std::string data(4 + 40, '\0');
    std::memcpy(data.data() + 4, sender, StrLen(sender) * 2);
    // The message is copied with its closing zero, so the length of the whole notification depends
    // on the message.
    data.append(reinterpret_cast<const char*>(message), (StrLen(message) + 1) * 2);
    ChatNotifyHandler(CHAT_NOTIFY_WHISPER, data.data(), unsigned(data.size()));
}

// 46: {code, number, text 1 (512 units), text 2 (512 units)}.
void ChatlogNotice(uint32_t code, uint32_t number, const char16_t* text1)
{
    // Eight bytes for the two numbers and 1024 for each text. The second text stays empty.
    std::string data(2056, '\0');
    std::memcpy(data.data(), &code, 4);
    std::memcpy(data.data() + 4, &number, 4);
    std::memcpy(data.data() + 8, text1, StrLen(text1) * 2);
    ChatNotifyHandler(CHAT_NOTIFY_SERVER_NOTICE, data.data(), unsigned(data.size()));
}

// Records what the log gives off besides chat lines: sounds, messages to the interface and log-in
// requests. A newly created log holds whispers back, so tests that want them shown must call
// ChatLogEnableWhispers.
class ChatLogTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        FriendClear();
        s_chatlogSounds.clear();
        s_chatlogUi.clear();
        s_chatlogLogins = 0;
        ChatLogSetSoundProc([](const char16_t* name, uint32_t flags) {
            EXPECT_EQ(flags, CHAT_WHISPER_SOUND_FLAGS);
            s_chatlogSounds.emplace_back(name);
        });
        // Candidate broadcasts are left out, because recording a whisper name causes them and they
        // would get in among the notices checked here.
        ChatSetUiObserver([](uint32_t msgId, const void*) {
            if (msgId != CHAT_EDIT_UI_MSG_CANDIDATES)
                s_chatlogUi.push_back(msgId);
        });
        EventSetHandler(
            EVENT_MESSAGE,
            [](const EventHdr*, const void* data) {
                // The code follows a first word of four bytes. Copying it out makes no demand on
                // the alignment of the data.
                uint32_t code;
                std::memcpy(&code, static_cast<const uint8_t*>(data) + 4, 4);
                s_chatlogLogins += code == GC_NOTIFY_LOGIN;
            },
            0);
        ChatLogCreate();
        ChatEditActivate();
    }
    // The sound procedure, the observer and the sources are set for the whole process, so they are
    // taken back before the environment goes.
    void TearDown() override
    {
        ChatEditDeactivate();
        ChatLogDestroy();
        ChatLogSetSoundProc(nullptr);
        ChatSetUiObserver(nullptr);
        ChatSetSocialSources({});
        FriendClear();
        m_env.TearDown();
    }

    std::vector<int32_t> PostedTypes() const
    {
        std::vector<int32_t> types;
        for (const ChattestLine& line : s_chattestLines)
            types.push_back(line.commType);
        return types;
    }
    // Runs the event context once at the test clock's time, so that waiting events reach their
    // handlers.
    void Step() { EventContextStep(m_env.Context(), TimeGetMs()); }
    std::string DumpFolder() const { return m_env.UserData("ChatDumps"); }

    CChatTestEnv m_env;
};

} // namespace

TEST_F(ChatLogTest, TheLogKeepsTheLatestLinesButNeverChannelSeven)
{
    // Adds one line more than the log holds, on channels 0 to 6. The first, with id 1000, must
    // make room for the last.
    for (uint32_t i = 0; i <= CHAT_LOG_LINES; ++i)
        ChatLogAdd(TextEncodeId(1000 + i), int32_t(i % 7));
    ChatLogAdd(TextEncodeId(5), CHAT_COMM_TYPE_UNLOGGED);

    unsigned position = 0, count = 0;
    int32_t type = -1;
    uint64_t time = 1;
    // Position 0 starts at the oldest line, and each call moves it on. The oldest is now id 1001,
    // which was added on channel 1.
    const char16_t* first = ChatLogGetEntry(&position, &type, &time);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::u16string(first), std::u16string(TextEncodeId(1001)));
    EXPECT_EQ(type, 1);
    EXPECT_NE(time, 0u);
    // The first line has been read already, so the count starts at one. The loop ends when the
    // call returns null.
    for (count = 1; ChatLogGetEntry(&position, &type, &time); ++count)
        EXPECT_NE(type, CHAT_COMM_TYPE_UNLOGGED);
    EXPECT_EQ(count, CHAT_LOG_LINES);
    // The call that finds no more lines still sets its outputs: the type to COMM_TYPES and the
    // time to zero.
    EXPECT_EQ(type, COMM_TYPES);
    EXPECT_EQ(time, 0u);

    // From here on there is no log. TearDown destroys it once more, so a second call has to be
    // harmless.
    ChatLogDestroy();
    position = 0;
    EXPECT_EQ(ChatLogGetEntry(&position, &type, &time), nullptr);
    ChatLogAdd(TextEncodeId(5), 1); // no log: ignored
    ChatLogDump();
    ChatLogQueueWhispers();
}

TEST_F(ChatLogTest, ADumpOfHiddenChannelsOnlyWritesNothing)
{
    // Hides channel 0 through its preference flag. The one line added below is on that channel, so
    // the dump has nothing to write.
    PrefSetFlag(ChatGetChannelPref(0), 1);
    EXPECT_EQ(ChatIsChannelHidden(0), 1);
    EXPECT_EQ(ChatGetChannelPref(2), PREF_FLAGS);
    ChatLogAdd(TextEncodeId(1000), 0);
    ChatLogDump();
    EXPECT_TRUE(s_chattestLines.empty());
    // Not even the folder is made when there is nothing to dump.
    EXPECT_NE(access(DumpFolder().c_str(), F_OK), 0);
}

TEST_F(ChatLogTest, DumpsTakeTheNextNumberThenTheFirstFree)
{
    ChatDumpWrite(nullptr, u"first\nsecond");
    // The file layer writes in the background.
    const std::u16string expected = u"first\r\nsecond";
    // The file holds the text with its line break turned into two characters, and the closing zero
    // as well: 14 units, 28 bytes, with no byte-order mark.
    const std::string wanted(reinterpret_cast<const char*>(expected.c_str()),
                             (expected.size() + 1) * 2);
    std::string bytes;
    // Waits up to about ten seconds. The whole file is read again each time, since an early read
    // may find it absent or incomplete.
    for (int i = 0; i < 1000 && bytes != wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(DumpFolder() + "/zv001.txt", std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    EXPECT_EQ(bytes, wanted);
    // A dump that worked tells the player so with a single notice.
    ASSERT_EQ(s_chattestLines.size(), 1u);
    EXPECT_EQ(s_chattestLines[0].commType, CHAT_COMM_TYPE_NOTICE);

    // 001 and 999 in use: after 999 the first free number, 000.
    std::ofstream(DumpFolder() + "/zv999.txt") << "x";
    std::ofstream(DumpFolder() + "/zvabc.txt") << "x"; // reads as 000 (in use)
    // With 999 in use the search starts again at the lowest number. The odd name blocks 000 and
    // the first dump holds 001, so this one gets 002.
    ChatDumpWrite(nullptr, u"third");
    // The file exists as soon as the call returns, even though its content is written later, so no
    // wait is needed.
    EXPECT_EQ(access((DumpFolder() + "/zv002.txt").c_str(), F_OK), 0);
    ASSERT_EQ(remove((DumpFolder() + "/zvabc.txt").c_str()), 0);
    ASSERT_EQ(remove((DumpFolder() + "/zv002.txt").c_str()), 0);
    // With the odd name removed 000 is free, and it is taken because 999 still rules out a higher
    // number.
    ChatDumpWrite(nullptr, u"fourth");
    EXPECT_EQ(access((DumpFolder() + "/zv000.txt").c_str(), F_OK), 0);

    // Every number in use: the full-folder text, nothing written.
    for (unsigned i = 0; i < CHAT_DUMP_NUMBERS; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "/zv%03u.txt", i);
        std::ofstream(DumpFolder() + name) << "x";
    }
    // Drops the notices of the earlier dumps, so that the one left comes from the full folder.
    s_chattestLines.clear();
    ChatDumpWrite(nullptr, u"fifth");
    ASSERT_EQ(s_chattestLines.size(), 1u);
    char16_t folder[MAX_PATH];
    // The notice shows the folder in the client's own path form, so the expected path is built
    // with the client's functions and not from DumpFolder.
    InGetUserDataPath(folder, MAX_PATH);
    char16_t dumps[MAX_PATH];
    PathAddFilename(dumps, folder, u"ChatDumps", MAX_PATH);
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogCoded(CHAT_TEXT_DUMP_FULL, {dumps}));
}

TEST_F(ChatLogTest, QueuedWhispersAreShownInOrderWithOneSoundPerConversation)
{
    ChatlogWhisper(u"Ann", u"hello");
    ChatlogWhisper(u"Bo", u"hi");
    ChatlogWhisper(u"Ann", u"again");
    // The whispers wait unseen until they are enabled, and that call then shows them at once in
    // the order of arrival.
    EXPECT_EQ(ChatLogGetQueuedCount(), 3u);
    EXPECT_TRUE(s_chattestLines.empty());

    ChatLogEnableWhispers();
    EXPECT_EQ(ChatLogGetQueuedCount(), 0u);
    ASSERT_EQ(s_chattestLines.size(), 3u);
    EXPECT_EQ(PostedTypes(), std::vector<int32_t>(3, CHAT_COMM_TYPE_WHISPER));
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogWhisperLine(u"Ann", u"hello"));
    EXPECT_EQ(s_chattestLines[2].coded, ChatlogWhisperLine(u"Ann", u"again"));
    // Three whispers but two sounds: the second one from the same sender belongs to a conversation
    // that has already sounded.
    EXPECT_EQ(s_chatlogSounds.size(), 2u); // Ann and Bo
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");

    // Shown at once now; a sender quiet for three minutes sounds again.
    TimeAdvance(CHAT_WHISPER_QUIET_MS - 1);
    // One millisecond short of the quiet time, so the line is shown without a sound.
    ChatlogWhisper(u"Ann", u"still here");
    EXPECT_EQ(s_chatlogSounds.size(), 2u);
    // A full quiet time after that sender's latest whisper, so the next one sounds.
    TimeAdvance(CHAT_WHISPER_QUIET_MS);
    ChatlogWhisper(u"Ann", u"back");
    EXPECT_EQ(s_chatlogSounds.size(), 3u);
    EXPECT_EQ(s_chattestLines.size(), 5u);

    // A name with mark-up characters shows as it is: its tags are quoted,
    // never read as the line's own.
    ChatlogWhisper(u"<c=#f00>Eve</c>", u"hi");
    ASSERT_EQ(s_chattestLines.size(), 6u);
    // The tag's length, 15, counts the mark-up characters of the name too. It is written out here
    // rather than built by ChatQuoteText, so the quoting itself is tested.
    EXPECT_EQ(s_chattestLines[5].coded,
              ChatlogCoded(CHAT_TEXT_WHISPER, {u"<quote=15><c=#f00>Eve</c>", u"hi"}));

    // Goes back to holding whispers, so the next one waits instead of being shown.
    ChatLogQueueWhispers();
    ChatlogWhisper(u"Cy", u"queued");
    EXPECT_EQ(ChatLogGetQueuedCount(), 1u);
}

TEST_F(ChatLogTest, FilteredWhispersAreCensoredOrDropped)
{
    // The first rule drops a whole whisper, and the second replaces the word with dashes.
    m_env.WriteUtf16("ChatFilter.ini", u"[ChatFilter]\r\nspam=Suppress\r\nheck=Censor,Word\r\n",
                     1000000);
    ChatLogEnableWhispers();
    ChatlogWhisper(u"Ann", u"buy spam");
    // The rule for "spam" also applies to the sender's name. It matches inside a longer word and
    // regardless of case.
    ChatlogWhisper(u"Spammer", u"fine words"); // the name is suppressed
    EXPECT_TRUE(s_chattestLines.empty());
    // A dropped whisper must not sound either.
    EXPECT_TRUE(s_chatlogSounds.empty());
    // The same sender gets through with another message, so dropping one whisper does not shut out
    // its sender. The word's four letters become four dashes.
    ChatlogWhisper(u"Ann", u"oh heck");
    ASSERT_EQ(s_chattestLines.size(), 1u);
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogWhisperLine(u"Ann", u"oh ----"));
}

TEST_F(ChatLogTest, OnlyFriendsAndPartyWhisperWhenThePlayerAsksForIt)
{
    PrefSetFlag(CHAT_PREF_WHISPER_FRIENDS_ONLY, 1);
    // The third source answers yes for a single name, which lets that sender through although it
    // is not in the friend category.
    ChatSetSocialSources(
        {nullptr, nullptr, [](const char16_t* name) { return !StrCmp(name, u"Trader"); }});
    FriendTableAdd(FRIEND_CATEGORY_FRIEND, 1, nullptr, u"Pal", u"Pal");
    FriendTableAdd(FRIEND_CATEGORY_IGNORED, 1, nullptr, u"Foe", u"Foe");
    FriendTableAdd(FRIEND_CATEGORY_LOCAL_B, 1, nullptr, u"Trader", u"Trader");
    // In the same local category as the sender before it, but without the source's yes. Being in
    // that category is therefore not enough.
    FriendTableAdd(FRIEND_CATEGORY_LOCAL_B, 1, nullptr, u"Other", u"Other");
    ChatLogEnableWhispers();
    for (const char16_t* sender : {u"Stranger", u"Pal", u"Foe", u"Trader", u"Other"})
        ChatlogWhisper(sender, u"psst");
    // The stranger, the ignored player and the other local entry are left out; the two lines keep
    // the order of sending.
    ASSERT_EQ(s_chattestLines.size(), 2u);
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogWhisperLine(u"Pal", u"psst"));
    EXPECT_EQ(s_chattestLines[1].coded, ChatlogWhisperLine(u"Trader", u"psst"));
}

TEST_F(ChatLogTest, TheWhisperQueueDropsItsOldest)
{
    // Sends one whisper more than the queue holds. The number of x's tells them apart: "line x" is
    // lost and "line xx" is the first one shown.
    for (unsigned i = 0; i <= CHAT_WHISPER_QUEUE_MAX; ++i)
        ChatlogWhisper(u"Ann", std::u16string(u"line " + std::u16string(i + 1, u'x')).c_str());
    EXPECT_EQ(ChatLogGetQueuedCount(), CHAT_WHISPER_QUEUE_MAX);
    ChatLogEnableWhispers();
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogWhisperLine(u"Ann", u"line xx"));
}

TEST_F(ChatLogTest, ServerNoticesPostTheirTextsAndActions)
{
    ChatlogNotice(118, 4, u"Dee");
    ChatlogNotice(2, 0, u"Eve");
    ChatlogNotice(231, 0, u"");
    ChatlogNotice(9999, 0, u"no text"); // no text id: nothing
    // The first two of the four lines both come from code 118: its own text, and the general text
    // for the code with the number and the name filled in.
    ASSERT_EQ(s_chattestLines.size(), 4u);
    EXPECT_EQ(PostedTypes(), std::vector<int32_t>(4, CHAT_COMM_TYPE_NOTICE));
    EXPECT_EQ(s_chattestLines[0].coded, ChatlogCoded(CHAT_TEXT_NOTICE_118, {u"Dee"}));
    EXPECT_EQ(s_chattestLines[1].coded,
              std::u16string(TextEncode(CommCliGetCodeTextId(118), TEXT_PARAM_NUMBER_1, 4,
                                        TEXT_PARAM_LITERAL_1, u"Dee", TEXT_PARAM_LITERAL_2, u"",
                                        TEXT_PARAM_END)));
    // Codes 118 and 2 both set the last whisper name, and the later one counts.
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Eve");
    // Code 231 also sends a message to the interface, the only one of these notices to do so.
    EXPECT_EQ(s_chatlogUi, std::vector<uint32_t>{CHAT_UI_MSG_NOTICE_231});

    // Stored messages: an unknown one shows nothing; many waiting add a hint.
    const uint8_t unknown[16] = {9};
    ChatNotifyHandler(CHAT_NOTIFY_STORED_MESSAGE, unknown, 16);
    // Reaching CHAT_STORED_MANY exactly is enough for the hint. The count and the hint make two
    // lines, taking the total from four to six, so the unknown message added none.
    const uint32_t waiting = CHAT_STORED_MANY;
    ChatNotifyHandler(CHAT_NOTIFY_STORED_COUNT, &waiting, 4);
    ASSERT_EQ(s_chattestLines.size(), 6u);
    EXPECT_EQ(s_chattestLines[5].coded, std::u16string(TextEncodeId(CHAT_TEXT_STORED_MANY)));
    ChatNotifyHandler(CHAT_NOTIFY_STORED_COUNT, &waiting, 2); // short: dropped
    EXPECT_EQ(s_chattestLines.size(), 6u);
}

TEST_F(ChatLogTest, TheServersLogInRequestActsOnceAMinute)
{
    // Two requests at the same clock time may cause only one log-in.
    ChatlogNotice(123, 0, u"");
    ChatlogNotice(123, 0, u"");
    // The log-in request is counted by the event handler from SetUp, so the context is stepped
    // before the count is read.
    Step();
    EXPECT_EQ(s_chatlogLogins, 1u);
    // Exactly one interval later a request is acted on again; the clock is moved, so nothing has
    // to wait.
    TimeAdvance(CHAT_RELOGIN_INTERVAL_MS);
    ChatlogNotice(123, 0, u"");
    Step();
    EXPECT_EQ(s_chatlogLogins, 2u);
    // This code works without any text in the chat window.
    EXPECT_TRUE(s_chattestLines.empty());
}
