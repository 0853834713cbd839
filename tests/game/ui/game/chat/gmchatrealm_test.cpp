// The chat box against the test realm's game server on loopback: lines
// typed into the box go out as 0x62 with their designator or whisper name,
// the words the box runs itself stay home, and the realm's chat echo comes
// back into the chat log through the UI root.
#include "game/ui/game/chat/gmchat.h"

#include "base/os/win32/exe/exetime.h"
#include "engine/controls/ctledit.h"
#include "engine/event/evtint.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "game/ui/ui.h"
#include "game/ui/uigame.h"
#include "game/ui/uiroot.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/uitest.h"
#include "tools/realm/realmchat.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <cstring>
#include <memory>

namespace {

const uint32_t GMCHATREALM_KEY_ENTER = 20;

// Stands in for the real URL opener: it reports success without opening anything, so the /wiki
// step cannot launch a browser.
bool GmchatrealmOpener(const char*)
{
    return true;
}

// The text of a 0x62 record.
std::u16string GmchatrealmLine(const std::string& record)
{
    // The record starts out all zero, so one shorter than the struct leaves zeros behind its text,
    // and these end the string. The copy is bounded by the smaller of the two sizes.
    CommMsgSendText msg = {};
    std::memcpy(&msg, record.data(), std::min(record.size(), sizeof(msg)));
    return std::u16string(msg.text, std::char_traits<char16_t>::length(msg.text));
}

// True when a single log entry has both the wanted channel and the wanted text; a match on another
// channel does not count. The log is read from position 0 on each call, so it can be polled from
// StepUntil.
bool GmchatrealmLogHas(const std::u16string& part, int32_t channel)
{
    unsigned position = 0;
    int32_t type = 0;
    while (const char16_t* text = ChatLogGetEntry(&position, &type, nullptr))
        if (type == channel && std::u16string(text).find(part) != std::u16string::npos)
            return true;
    return false;
}

} // namespace

// Runs a real client connection against an in-process realm server. Type drives the box through
// key events, Sent reads what the server received, and the scripted echo travels back into the
// chat log.
class GmChatRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked before building on it.
        if (HasFatalFailure())
            return;
        UiRootSetUrlOpener(GmchatrealmOpener);
        MainLoginRecord record = {};
        UiKeepLoginRecord(&record);
        UiContextCreate();
        UiRootCreate();
        m_root = FrameGetChild(0, 0);
        UiPlayStateRec play = {1, 0};
        FrameBroadcastMessage(UI_MSG_PLAY_STATE, &play, nullptr);

        GcSrvInit();
        GcGameChannelRegister();
        CommCliRegisterTables();
        std::vector<RealmStep> steps;
        std::string error;
        // The name given with 0x57 is the speaker the test later looks for in the log. The closing
        // loop adds 2000 delays of 10, so the script does not end right after turning the echo on.
        ASSERT_TRUE(RealmScriptParse("send 0x57 1 \"Ada Stone\"\necho-chat\nrepeat 2000\n"
                                     "  delay 10\nend\n",
                                     &steps, &error))
            << error;
        RealmGameOptions options;
        options.script = steps;
        m_server = std::make_unique<CRealmGameServer>(options);
        ASSERT_TRUE(m_server->Start());
        // The port is read from the server after Start, and the address below uses the same one
        // with 0x7F000001, which is 127.0.0.1.
        GcConnInit(m_server->Port());
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000001, m_server->Port());
        uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
        GcGameConnect(0x1234, &address, sizeof(handOff), handOff);
        // Both conditions matter: a connection must exist and the connect must no longer be
        // pending before the box is used.
        ASSERT_TRUE(
            StepUntil([] { return GcApiGetGameConnection() && !GcGameIsConnectPending(); }));

        // Set before the box is created. On this tab a line without a designator goes out with
        // '!', which the test relies on for "hello realm".
        PrefSetValue(GM_CHAT_PREF_TAB, GM_CHAT_TAB_ALL);
        m_chat = FrameCreate(0, 0, 12, ChatProc, nullptr, u"Chat");
        FrameSetRect(m_chat, FramePoint{8, 8}, FramePoint{360, 180});
        FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        Step();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, so the frames and the
        // server are checked before use.
        if (m_chat)
            FrameDestroy(m_chat);
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        // The leave and close take effect while stepping, so this waits for the connection to go
        // before the network layers shut down. The server is stopped only after the client side is
        // finished.
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        GcConnShutdown();
        GcSrvShutdown();
        GcConnWaitIdle();
        GcGameChannelUnregister();
        if (m_server)
            m_server->Stop();
        m_server.reset();
        if (m_root)
            FrameDestroy(m_root);
        Step();
        UiContextDestroy();
        UiRootSetUrlOpener(nullptr);
        UiTest::TearDown();
    }

    // Types the text into the message line and presses Enter.
    void Type(const char16_t* text)
    {
        const uint32_t message = FrameGetChild(m_chat, GM_CHAT_CHILD_EDIT_MESSAGE);
        // Opened before every line, so a call does not depend on how the previous Enter left the
        // box. The focus follows, because the key events name no frame.
        FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        FrameSetFocus(message);
        CtlEditSetText(message, text);
        FrameOnKeyDown(FrameKeyRec{GMCHATREALM_KEY_ENTER, 0, 0});
        FrameOnKeyUp(FrameKeyRec{GMCHATREALM_KEY_ENTER, 0, 0});
    }

    // Rebuilt from the server's whole message list, so the count grows over a test: five lines,
    // then six after the wiki step.
    std::vector<std::u16string> Sent()
    {
        std::vector<std::u16string> lines;
        for (const CRealmGameServer::Message& m : m_server->Messages())
            if (m.id == COMM_MSG_SEND_TEXT)
                lines.push_back(GmchatrealmLine(m.record));
        return lines;
    }

    std::unique_ptr<CRealmGameServer> m_server;
    uint32_t m_root = 0;
    uint32_t m_chat = 0;
};

TEST_F(GmChatRealmTest, TypedLinesReachTheServerAndComeBack)
{
    Type(u"/report spam");     // an argument: sent
    Type(u"/.chatDump");       // a game master's word from a player: sent
    Type(u"hello realm");      // on the box's tab
    Type(u"%to the alliance"); // its own designator
    // Puts the box on the whisper tab with this name. The next line, "psst", therefore goes out as
    // a quote, the name, a comma and the text.
    FrameSendMessage(m_chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(u"Ann Bell"), nullptr);
    Type(u"psst");
    const uint32_t tab = [this] {
        uint32_t t = 0;
        GmChatGetState(m_chat, &t);
        return t;
    }();
    EXPECT_EQ(tab, GM_CHAT_TAB_WHISPER);
    ASSERT_TRUE(StepUntil([this] { return Sent().size() >= 5; }));
    // One snapshot serves all the checks below, and its size is asserted before it is indexed.
    const std::vector<std::u16string> sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], u"/report spam");
    EXPECT_EQ(sent[1], u"/.chatDump");
    EXPECT_EQ(sent[2], u"!hello realm");
    EXPECT_EQ(sent[3], u"%to the alliance");
    EXPECT_EQ(sent[4], u"\"Ann Bell,psst");
    // The echo: Ada Stone's chat on each line's channel, in the log.
    EXPECT_TRUE(StepUntil([] {
        // The designator picks the channel: '!' comes back on 3, '%' on 0 and a whisper on 14.
        return GmchatrealmLogHas(u"hello realm", 3) && GmchatrealmLogHas(u"to the alliance", 0) &&
               GmchatrealmLogHas(u"psst", 14);
    }));
    EXPECT_TRUE(GmchatrealmLogHas(u"Ada Stone", 3));
    // The wiki word opens a page (the root asks first) and sends nothing.
    Type(u"/wiki");
    const uint32_t box = FrameGetChild(m_root, UI_ROOT_CHILD_URL_BOX);
    ASSERT_TRUE(box);
    // The question box is removed before typing goes on in the chat box.
    FrameDestroy(box);
    Type(u"after");
    // Silence cannot be waited for, so a later line gives the test something to await. The box is
    // still whispering to Ann Bell.
    ASSERT_TRUE(StepUntil([this] { return Sent().size() >= 6; }));
    EXPECT_EQ(Sent().back(), u"\"Ann Bell,after");
}

TEST(RealmChatEcho, DesignatedLinesComeBackOnTheirChannel)
{
    const struct
    {
        const char16_t* line;
        size_t records; // fragments and the chat message
    } cases[] = {
        {u"!hello", 2}, {u"\"Ann,hi", 2}, {u"/dance", 0}, {u"!", 0}, {u"\"no comma", 0},
    };
    for (const auto& c : cases) {
        CommMsgSendText msg = {COMM_MSG_SEND_TEXT, 0, {}};
        // Copies no terminator; the zeros from the initialiser end the text.
        std::char_traits<char16_t>::copy(msg.text, c.line,
                                         std::char_traits<char16_t>::length(c.line));
        EXPECT_EQ(RealmChatEchoRecords(&msg, sizeof(msg)).size(), c.records)
            << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    }
    // A line of 137 characters takes two fragments.
    CommMsgSendText msg = {COMM_MSG_SEND_TEXT, 0, {}};
    // The loop stops one short of the array's end, leaving the last element zero as the
    // terminator. Two fragments and the chat message make the three records expected.
    msg.text[0] = u'!';
    for (unsigned i = 1; i < COMM_TEXT_CHARS - 1; ++i)
        msg.text[i] = u'a';
    EXPECT_EQ(RealmChatEchoRecords(&msg, sizeof(msg)).size(), 3u);
    EXPECT_TRUE(RealmChatEchoRecords(nullptr, 0).empty());

    // The mark-up's brackets and escape come back as the client's encoder
    // writes a literal, not as mark-up.
    CommMsgSendText marked = {COMM_MSG_SEND_TEXT, 0, {}};
    const std::u16string typed = u"a [b] \\c";
    marked.text[0] = u'!';
    // Placed behind the '!', which the echo drops: the expected text is encoded from the typed
    // words alone.
    std::char_traits<char16_t>::copy(marked.text + 1, typed.data(), typed.size());
    const std::vector<std::string> records = RealmChatEchoRecords(&marked, sizeof(marked));
    ASSERT_EQ(records.size(), 2u);
    char16_t fragment[122] = {};
    // The text starts four bytes into the record. The zeroed buffer ends it when the fragment is
    // shorter.
    std::memcpy(fragment, records[0].data() + 4, std::min(records[0].size() - 4, sizeof(fragment)));
    EXPECT_EQ(std::u16string(fragment),
              std::u16string(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, typed.c_str(),
                                        TEXT_PARAM_END)));
}

TEST(RealmChatEcho, ATravelLineNamesItsMap)
{
    // Either '!' or '#' may lead, and the number must be whole and fit 16 bits: 65535 passes,
    // 65536 does not. A missing number, trailing letters, a minus sign, no designator or a capital
    // T are refused.
    const struct
    {
        const char16_t* line;
        bool travel;
        uint32_t map;
    } cases[] = {
        {u"!travel 101", true, 101},  {u"#travel 0", true, 0},   {u"!travel 65535", true, 65535},
        {u"!travel 65536", false, 0}, {u"!travel", false, 0},    {u"!travel 10x", false, 0},
        {u"!travel -1", false, 0},    {u"travel 101", false, 0}, {u"!Travel 101", false, 0},
    };
    for (const auto& c : cases) {
        CommMsgSendText msg = {COMM_MSG_SEND_TEXT, 0, {}};
        std::char_traits<char16_t>::copy(msg.text, c.line,
                                         std::char_traits<char16_t>::length(c.line));
        // A value no row expects, which shows that a refused line leaves the output alone:
        // "!travel 65536" returns false and map is still 7, while "#travel 0" really writes 0.
        uint32_t map = 7;
        EXPECT_EQ(RealmChatTravelMap(&msg, sizeof(msg), &map), c.travel)
            << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        EXPECT_EQ(map, c.travel ? c.map : 7u);
    }
}
