// Character creation against the test realm on loopback: the log-in server
// sends the client to the game server, whose creation scenario allows the
// creation and answers the profession requests; Create sends the name and
// the look, the server creates the character (the realm's glue adds it to
// the account), and the log-in server's play answer lets creation hand the
// new character to "Game". A refusal shows its error and keeps the pages.
#include "game/ui/game/charcreate/charcreate.h"

#include "base/os/win32/exe/exeaddr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmsg.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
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
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
            return 0;
        case UI_MSG_CHAR_CREATE_ALLOWED:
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
        UiTest::TearDown();
    }

    void Start(const RealmCreateOptions& options)
    {
        RealmAuthOptions authOptions;
        authOptions.ip = 0x7F000003;
        m_auth = std::make_unique<CRealmAuthServer>(authOptions, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        RealmGameOptions gameOptions;
        gameOptions.ip = 0x7F000004;
        gameOptions.port = m_auth->Port();
        gameOptions.script = RealmCreateScript(options);
        ASSERT_FALSE(gameOptions.script.empty());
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
        FrameRegisterMessage(m_game, UI_MSG_CHAR_CREATE_ALLOWED);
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
    std::unique_ptr<CRealmAuthServer> m_auth;
    std::unique_ptr<CRealmGameServer> m_gameServer;
    uint32_t m_game = 0, m_create = 0;
    CrContext* m_context = nullptr;
};

TEST_F(CrRealmTest, CreatesAndPlaysTheNewCharacter)
{
    RealmCreateOptions options;
    options.professions = {1};
    Start(options);
    ASSERT_TRUE(m_context);
    AnswerProfession(1);
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    TypeName(u"Nova Reed");
    const uint32_t appearance = m_context->GetAppearance();
    // The realm's glue: the game server makes the character on the account
    // as it answers the request, before the client asks to play it.
    ASSERT_TRUE(
        RealmCreateAddCharacter(&m_accounts, CRREALM_ACCOUNT, u"Nova Reed", options.summary));
    Create();

    ASSERT_TRUE(StepUntil([&] { return !Received(REALM_CREATE_MSG_REQUEST).empty(); }));
    std::u16string name;
    uint32_t sent = 0;
    ASSERT_TRUE(RealmCreateReadRequest(Received(REALM_CREATE_MSG_REQUEST)[0], &name, &sent));
    EXPECT_EQ(name, u"Nova Reed");
    EXPECT_EQ(sent, appearance);

    ASSERT_TRUE(StepUntil([] { return !Crrealm().notifications.empty(); }));
    EXPECT_EQ(Crrealm().notifications, std::vector<uint32_t>{CR_NOTIFY_PLAY});
    EXPECT_EQ(Crrealm().played, u"Nova Reed");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"\x01");
}

TEST_F(CrRealmTest, RefusedNameKeepsThePages)
{
    RealmCreateOptions options;
    options.refuseCode = 29;
    Start(options);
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
