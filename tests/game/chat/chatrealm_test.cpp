// The friend table and the chat log against the test realm's log-in server
// on loopback: friends, statuses and whispers pushed after the log-in and
// later, the message-of-the-day file's chat filter, stored messages and the
// server's notices.
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/friend/friendignore.h"
#include "game/friend/friendtable.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "tests/game/chat/chattest.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"

#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// The limit for one wait, not for a whole test. It only has to be long enough for a slow machine,
// as a wait ends as soon as its condition holds.
const unsigned CHATREALM_WAIT_MS = 30000;

// A message-of-the-day file with a chat-filter section (UTF-16).
std::string ChatrealmMotd()
{
    const std::u16string text = u"[Welcome]\r\nheader=Hi\r\n"
                                u"[ChatFilter]\r\ndarn=Censor,Word\r\n";
    // The mark's bytes are FF FE, little-endian. The text is appended in the machine's own byte
    // order, so mark and text agree only on a little-endian machine.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return bytes;
}

// Looks through all lines posted so far, so the order in which the notices arrive does not matter.
// Type and coded text must both match exactly.
bool ChatrealmPosted(int32_t commType, const std::u16string& coded)
{
    for (const ChattestLine& line : s_chattestLines)
        if (line.commType == commType && line.coded == coded)
            return true;
    return false;
}

// Runs the client's log-in connection against a server in the same process. SetUp prepares the
// client and the accounts but starts no server; each test calls LogIn with the options it needs.
class ChatRealmTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        m_accounts.AddAccount(u"ann@example.org", u"secret", {u"Ann Bell"});
        m_accounts.AddPortalUser(u"ann", u"pw", {u"ann@example.org"});
        // An empty procedure takes the place of the whisper sound, so an arriving whisper has no
        // sound to play.
        ChatLogSetSoundProc([](const char16_t*, uint32_t) {});
        FriendInit();
        ChatLogCreate();
        ChatEditActivate();
        ChatLogEnableWhispers();
    }
    // Undoes SetUp from the chat modules down. The client's connection is closed before the server
    // is destroyed, and the environment goes last because its event context drives the client.
    void TearDown() override
    {
        ChatEditDeactivate();
        ChatLogDestroy();
        FriendShutdown();
        ChatLogSetSoundProc(nullptr);
        GcApiClose();
        m_auth.reset();
        m_env.TearDown();
    }

    // The assertions leave only this function when they fail, so callers have to check
    // HasFatalFailure before they go on.
    void LogIn(const RealmAuthOptions& base)
    {
        RealmAuthOptions options = base;
        options.ip = 0x7F000006;
        m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.6"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        // The portal log-in fills in the user id, which is then needed to issue the token. The
        // client logs in with both.
        ASSERT_TRUE(m_accounts.PortalLogin(u"ann", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, u"ann@example.org", token));
        GcApiLoginWithToken(u"ann@example.org", userId, token);
        // Being connected is not enough: the wait also needs a character count above zero. The
        // account has one character, so this holds once the character list has arrived.
        ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected() && GcApiGetCharacterCount(); }));
    }

    // Steps the event context on the calling thread until the condition holds, and returns false
    // when time runs out. A condition that is already true returns at once without a step.
    bool StepUntil(const std::function<bool()>& done)
    {
        // The deadline uses the steady clock and not TimeGetMs, whose time the tests can move.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CHATREALM_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_env.Context(), TimeGetMs());
            // A short pause between steps keeps the wait from spinning at full load.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    CChatTestEnv m_env;
    CRealmAccounts m_accounts;
    // Holds a pointer to m_accounts. Being declared after it, the server is also destroyed before
    // it.
    std::unique_ptr<CRealmAuthServer> m_auth;
};

} // namespace

TEST_F(ChatRealmTest, FriendsAndWhispersFollowTheLogInServer)
{
    RealmAuthOptions options;
    options.serverData = RealmServerDataPack(ChatrealmMotd());
    // Handed to the server before the log-in, so the friend, the whisper and the stored message
    // come without a later push.
    options.notices = {RealmNoticeFriend(1, u"Pal"), RealmNoticeFriendStatus(1, u"Pal", u"Pal Char"),
                       RealmNoticeWhisper(u"Pal Char", u"darn it"),
                       RealmNoticeStoredMessage(u"Old Friend", u"see you"),
                       RealmNoticeStoredEnd()};
    LogIn(options);
    if (HasFatalFailure())
        return;

    // The whisper is censored by the server's list and names its sender.
    const std::u16string whisper =
        TextEncode(CHAT_TEXT_WHISPER, TEXT_PARAM_LITERAL_1, u"<quote=8>Pal Char",
                   TEXT_PARAM_LITERAL_2, u"---- it", TEXT_PARAM_END);
    // The quote tag carries the length of the sender's name, 8 for "Pal Char". The four letters of
    // the filtered word become four dashes, which shows that the filter section of the packed file
    // reached the client.
    ASSERT_TRUE(StepUntil([&] { return ChatrealmPosted(CHAT_COMM_TYPE_WHISPER, whisper); }));
    EXPECT_EQ(GcApiGetServerDataState(), 0);
    const FriendRecord* pal = FriendFindByFriendName(u"Pal");
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->category, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(pal->status, 1u);
    // Both lookups must lead to the same record, found once by friend name and once by character
    // name.
    EXPECT_EQ(FriendFindByCharacterName(u"Pal Char"), pal);
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Pal Char");

    // The stored message and the count of waiting ones.
    ASSERT_TRUE(StepUntil([&] {
        return ChatrealmPosted(CHAT_COMM_TYPE_NOTICE,
                               TextEncode(CHAT_TEXT_STORED_COUNT, TEXT_PARAM_NUMBER_1, 1,
                                          TEXT_PARAM_END));
    }));
    // No further wait is needed: the message was listed before the end notice, and the count line
    // has already been seen.
    EXPECT_TRUE(ChatrealmPosted(CHAT_COMM_TYPE_NOTICE,
                                TextEncode(CHAT_TEXT_STORED_MESSAGE, TEXT_PARAM_LITERAL_1,
                                           u"Old Friend", TEXT_PARAM_END)));

    // Later pushes: the friend goes away, a notice names a whisperer, an
    // ignored player is added.
    m_auth->Push(RealmNoticeFriendLocation(248, u"Pal"));
    // Code 118 makes the named player the last whisperer, which is checked below once the pushes
    // have come in.
    m_auth->Push(RealmNoticeServer(118, 0, u"Dee"));
    m_auth->Push(RealmNoticeFriend(2, u"Foe"));
    // Waits for the last of the three pushes. The location and the notice were sent ahead of it,
    // so their effects can be checked straight afterwards.
    ASSERT_TRUE(StepUntil([] { return FriendFindByFriendName(u"Foe") != nullptr; }));
    EXPECT_EQ(pal->mapId, 248u);
    EXPECT_TRUE(FriendIsIgnored(u"Foe"));
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Dee");
    // Status 0 takes the friend offline, and the friend notice with category 0 then removes the
    // entry. The pointer kept in pal must not be used after that.
    m_auth->Push(RealmNoticeFriendStatus(0, u"Pal", u"Pal Char"));
    m_auth->Push(RealmNoticeFriend(0, u"Pal"));
    ASSERT_TRUE(StepUntil([] { return FriendFindByFriendName(u"Pal") == nullptr; }));
    // The ignored player is still in the table but belongs to another category, so the friend
    // count drops to zero.
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 0u);
}

TEST_F(ChatRealmTest, FriendRequestsGoToTheServerButClientOnlyRenamesDoNot)
{
    LogIn(RealmAuthOptions());
    if (HasFatalFailure())
        return;
    // The character name comes first and the friend name second. The local category makes this an
    // entry that the client keeps by itself.
    const FriendRecord* local = FriendAdd(u"Kept Here", u"Kept", FRIEND_CATEGORY_LOCAL_A);
    ASSERT_TRUE(local);
    FriendRename(local->id, u"Renamed");
    // Moving it to the friends asks the server, which answers with the
    // added friend.
    FriendSetCategory(local->id, FRIEND_CATEGORY_FRIEND);
    // Message 26 is the request to add a friend. The rename was made before it, so once 26 has
    // arrived, a rename request sent on the same connection would be in the list too.
    ASSERT_TRUE(m_auth->WaitFor(26, 1, CHATREALM_WAIT_MS));
    for (const CRealmAuthServer::Message& m : m_auth->Messages())
        EXPECT_NE(m.id, 27u) << "a rename went out";
    // The entry was renamed before it was moved, so nothing may answer to the old friend name.
    EXPECT_EQ(FriendFindByFriendName(u"Kept"), nullptr);
}

TEST_F(ChatRealmTest, TheLogInConnectionOpensAgainOnDemand)
{
    RealmAuthOptions options;
    options.closeAfter = 26; // the first friend request closes the connection
    LogIn(options);
    if (HasFatalFailure())
        return;
    GcApiEnsureAuthConnection(); // open already: nothing new
    FriendAdd(u"Pal Char", u"Pal", FRIEND_CATEGORY_FRIEND);
    ASSERT_TRUE(m_auth->WaitFor(26, 1, CHATREALM_WAIT_MS));
    // The server closes the connection, but the client notices it only while its events are
    // stepped, so the test keeps stepping until the state changes.
    ASSERT_TRUE(StepUntil([] { return !GcApiIsAuthConnected(); }));
    // One session number across all messages shows that the call made while connected opened no
    // second connection.
    const unsigned first = m_auth->Messages().front().session;
    for (const CRealmAuthServer::Message& m : m_auth->Messages())
        EXPECT_EQ(m.session, first);

    GcApiEnsureAuthConnection();
    ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected(); }));
    // The newest message carries another session number, so it came over a new connection and not
    // the closed one.
    EXPECT_NE(m_auth->Messages().back().session, first);
}
