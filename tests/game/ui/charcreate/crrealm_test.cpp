// Character creation against the test realm on loopback: the log-in server
// answers the client's travel for creation with a creation ticket, so the
// game server plays its creation scenario on that connection (and its world
// script on any other); it allows the creation and answers the profession
// and colour requests; Create sends the name and the look, the server adds
// the character to the account, and the log-in server's play answer lets
// creation hand the new character to "Game". A name another character
// holds is refused: the error shows and the pages stay.
#include "game/ui/game/charcreate/charcreate.h"

#include "base/os/win32/exe/exeaddr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crservices.h"
#include "game/ui/uigame.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uitest.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmcreate.h"
#include "tools/realm/realmscript.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

const char16_t* const CRREALM_ACCOUNT = u"empty@example.org";

struct CrrealmWorld
{
    bool allowed = false;
    std::vector<uint32_t> notifications;
    std::u16string played;
};

CrrealmWorld& Crrealm()
{
    static CrrealmWorld s_world;
    return s_world;
}

void CrrealmOnMessage(const EventHdr* header, const void* data)
{
    FrameOnMessage(header, data);
}

// "Game" with the pre-game scene in it: records the creation allowance and
// creation's notifications.
int32_t CrrealmGameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case MISSION_UI_MSG_CREATE_ALLOWED:
            Crrealm().allowed = true;
            return 0;
        case UI_PREGAME_MSG_GET_CREATE_SLOT:
            *static_cast<uint32_t*>(out) = 0;
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
            if (rec.childCode == CONTROL_CHAR_CREATE && rec.notifyId >= FRAME_NOTIFY_EX) {
                Crrealm().notifications.push_back(rec.notifyId);
                if (rec.notifyId == CR_NOTIFY_PLAY && rec.data)
                    Crrealm().played = reinterpret_cast<const UiPlayCharacterRec*>(rec.data)->name;
            }
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
                return 0;
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class CrRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        Crrealm() = CrrealmWorld();
        m_accounts.AddAccount(CRREALM_ACCOUNT, u"secret", {});
        m_accounts.AddPortalUser(u"emma", u"pw", {CRREALM_ACCOUNT});
        EventSetHandler(EVENT_MESSAGE, CrrealmOnMessage, -1);
        MissionCliRegisterEvents();
    }

    void TearDown() override
    {
        if (m_game)
            FrameDestroy(m_game);
        Step();
        MissionCliShutdown();
        GcApiClose();
        m_gameServer.reset();
        m_auth.reset();
        m_creations.reset();
        UiTest::TearDown();
    }

    void Start(const RealmCreateOptions& options = {})
    {
        m_creations = std::make_unique<CRealmCreations>(&m_accounts, options);
        RealmAuthOptions authOptions;
        authOptions.ip = 0x7F000003;
        authOptions.creations = m_creations.get();
        m_auth = std::make_unique<CRealmAuthServer>(authOptions, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        RealmGameOptions gameOptions;
        gameOptions.ip = 0x7F000004;
        gameOptions.port = m_auth->Port();
        // Any other connection plays the world's demo script.
        gameOptions.script = RealmGameDemoScript();
        gameOptions.creations = m_creations.get();
        m_gameServer = std::make_unique<CRealmGameServer>(gameOptions);
        ASSERT_TRUE(m_gameServer->Start());
        ExeAddr address;
        ExeAddrSet(&address, 0x7F000004, m_gameServer->Port());
        m_auth->SetGameAddress(address);
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.3"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        uint8_t userId[16], token[16];
        uint16_t error = 0;
        ASSERT_TRUE(m_accounts.PortalLogin(u"emma", u"pw", userId, &error));
        ASSERT_TRUE(m_accounts.IssueToken(userId, CRREALM_ACCOUNT, token));
        GcApiLoginWithToken(CRREALM_ACCOUNT, userId, token);
        ASSERT_TRUE(StepUntil([] { return GcApiIsAuthConnected(); }));

        m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, CrrealmGameProc, nullptr, u"Game");
        FrameRegisterMessage(m_game, MISSION_UI_MSG_CREATE_ALLOWED);
        // A PvE character: the log-in server sends the client to the game
        // server, which allows the creation.
        MissionCliTravelDefault(0);
        ASSERT_TRUE(StepUntil([] { return Crrealm().allowed; }));
        CharCreateParam param{0, m_game};
        m_create = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, CONTROL_CHAR_CREATE, CharCreateProc,
                               &param, u"CharCreate");
        m_context = CharCreateGetContext(m_create);
        ASSERT_TRUE(m_context);
    }

    std::vector<std::string> Received(unsigned id)
    {
        std::vector<std::string> out;
        for (const CRealmGameServer::Message& m : m_gameServer->Messages())
            if (m.id == id)
                out.push_back(m.record);
        return out;
    }

    // The profession request reached the server and its answer came back.
    // The test has no agent world, so the character client drops the
    // agent's report: its profession is handed on as the frame would.
    void AnswerProfession(uint32_t profession)
    {
        ASSERT_TRUE(StepUntil([&] { return !Received(REALM_CREATE_MSG_PROFESSION).empty(); }));
        if (m_context->IsRequestPending())
            m_context->OnProfessionChanged(profession);
    }

    void TypeName(const char16_t* name)
    {
        const uint32_t page = FrameGetChild(m_create, CR_PAGE_NAME);
        ASSERT_TRUE(page);
        const uint32_t entry = FrameGetChild(page, 1);
        const uint32_t edit = FrameGetChild(entry, NAME_CHILD_EDIT);
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, name);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        ASSERT_TRUE(StepUntil([&] { return m_context->IsReady(); }));
    }

    void Create()
    {
        FrameNotifyParent(FrameGetChild(m_create, CR_PAGE_STATE_CREATE), CTLBTN_NOTIFY_CLICKED, 0,
                          0);
        Step();
    }

    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmCreations> m_creations;
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_gameServer;
    uint32_t m_game = 0, m_create = 0;
    CrContext* m_context = nullptr;
};

TEST_F(CrRealmTest, CreatesAndPlaysTheNewCharacter)
{
    Start();
    ASSERT_TRUE(m_context);
    // The creation connection plays the creation scenario, not the world's.
    EXPECT_TRUE(m_creations->Ticket(m_gameServer->ConnectData()));
    AnswerProfession(1);
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    TypeName(u"Nova Reed");
    const uint32_t appearance = m_context->GetAppearance();
    Create();

    ASSERT_TRUE(StepUntil([&] { return !Received(REALM_CREATE_MSG_REQUEST).empty(); }));
    std::u16string name;
    uint32_t sent = 0;
    ASSERT_TRUE(RealmCreateReadRequest(Received(REALM_CREATE_MSG_REQUEST)[0], &name, &sent));
    EXPECT_EQ(name, u"Nova Reed");
    EXPECT_EQ(sent, appearance);

    // The log-in server plays the character the game server made.
    ASSERT_TRUE(StepUntil([] { return !Crrealm().notifications.empty(); }));
    EXPECT_EQ(Crrealm().notifications, std::vector<uint32_t>{CR_NOTIFY_PLAY});
    EXPECT_EQ(Crrealm().played, u"Nova Reed");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"\x01");
    std::vector<std::u16string> list;
    m_accounts.With(CRREALM_ACCOUNT, [&](const RealmAccount& a) {
        for (const RealmCharacter& c : a.characters)
            list.push_back(c.name);
    });
    EXPECT_EQ(list, std::vector<std::u16string>{u"Nova Reed"});

    // From the creation server to the world: the new game connection
    // completes its handshake although the creation connection was still
    // open when it started.
    const unsigned handshakes = m_gameServer->Handshakes();
    RedirectMission(3, 0, -3, 0, uint32_t(-1));
    ASSERT_TRUE(StepUntil([&] { return m_gameServer->Handshakes() > handshakes; }));
    EXPECT_TRUE(GcApiGetGameConnection());
}

TEST_F(CrRealmTest, TakenNameKeepsThePages)
{
    m_accounts.AddAccount(u"other@example.org", u"secret", {u"Taken Name"});
    Start();
    ASSERT_TRUE(m_context);
    AnswerProfession(1);
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    TypeName(u"Taken Name");
    Create();
    ASSERT_TRUE(StepUntil([&] { return FrameGetChild(m_create, CR_CHILD_CREATE_ERROR) != 0; }));
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_NAME);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_create, CR_PAGE_NAME)));
    EXPECT_TRUE(Crrealm().notifications.empty());
    m_accounts.With(CRREALM_ACCOUNT,
                    [](const RealmAccount& a) { EXPECT_TRUE(a.characters.empty()); });
}

} // namespace

TEST(CrRealmScript, ScriptFileIsTheDefaultScenario)
{
    std::vector<RealmStep> file;
    std::string error;
    ASSERT_TRUE(RealmScriptLoad(std::string(TL_SOURCE_DIR) + "/tools/realm/scripts/char-create.txt",
                                &file, &error))
        << error;
    const std::vector<RealmStep> built = RealmCreateScript(RealmCreateOptions());
    ASSERT_EQ(file.size(), built.size());
    for (size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(file[i].kind, built[i].kind) << "step " << i;
        EXPECT_EQ(file[i].bytes, built[i].bytes) << "step " << i;
        EXPECT_EQ(file[i].id, built[i].id) << "step " << i;
    }
}

// The realm's side alone: which connection is a creation, and the answers
// to its requests.
TEST(CrRealmCreations, TicketsAndAnswers)
{
    CRealmAccounts accounts;
    accounts.AddAccount(u"a@example.org", u"pw", {});
    accounts.AddAccount(u"b@example.org", u"pw", {u"Old Hand"});
    CRealmCreations creations(&accounts);
    const uint32_t ticket = creations.Issue(u"a@example.org");
    std::string connect(64, '\0');
    EXPECT_EQ(creations.Ticket(connect), 0u);
    const uint32_t plain = 9;
    std::memcpy(&connect[REALM_CREATE_TICKET_OFFSET], &plain, 4);
    EXPECT_EQ(creations.Ticket(connect), 0u);
    std::memcpy(&connect[REALM_CREATE_TICKET_OFFSET], &ticket, 4);
    EXPECT_EQ(creations.Ticket(connect), ticket);
    const uint32_t unissued = ticket + 1;
    std::memcpy(&connect[REALM_CREATE_TICKET_OFFSET], &unissued, 4);
    EXPECT_EQ(creations.Ticket(connect), 0u);

    auto words = [](std::initializer_list<uint32_t> list) {
        std::string bytes;
        for (uint32_t w : list)
            bytes.append(reinterpret_cast<const char*>(&w), 4);
        return bytes;
    };
    auto request = [](const std::u16string& name) {
        std::string record(4 + 40 + 8, '\0');
        const uint32_t id = REALM_CREATE_MSG_REQUEST;
        std::memcpy(&record[0], &id, 4);
        std::memcpy(&record[4], name.data(), name.size() * 2);
        return record;
    };
    auto firstWord = [](const std::vector<std::string>& answers) {
        uint32_t id = 0;
        if (!answers.empty() && answers[0].size() >= 4)
            std::memcpy(&id, answers[0].data(), 4);
        return id;
    };
    // A profession in range is taken; one out of range is not answered.
    EXPECT_EQ(firstWord(creations.Answer(ticket, REALM_CREATE_MSG_PROFESSION,
                                         words({REALM_CREATE_MSG_PROFESSION, 1, 4}))),
              0xb6u);
    EXPECT_TRUE(creations
                    .Answer(ticket, REALM_CREATE_MSG_PROFESSION,
                            words({REALM_CREATE_MSG_PROFESSION, 1, 11}))
                    .empty());
    EXPECT_EQ(firstWord(creations.Answer(ticket, REALM_CREATE_MSG_COLOR,
                                         words({REALM_CREATE_MSG_COLOR, 2, 5}))),
              0x15au);
    // Another account's character's name is refused; a new one is made on
    // the ticket's account, once.
    EXPECT_EQ(firstWord(creations.Answer(ticket, REALM_CREATE_MSG_REQUEST, request(u"Old Hand"))),
              0x18au);
    EXPECT_EQ(firstWord(creations.Answer(ticket, REALM_CREATE_MSG_REQUEST, request(u"New Hand"))),
              0x187u);
    EXPECT_EQ(firstWord(creations.Answer(ticket, REALM_CREATE_MSG_REQUEST, request(u"New Hand"))),
              0x18au);
    unsigned made = 0;
    accounts.With(u"a@example.org",
                  [&](const RealmAccount& a) { made = unsigned(a.characters.size()); });
    EXPECT_EQ(made, 1u);
}
