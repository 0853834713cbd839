// The log-in page against the test realm on loopback: the portal service
// and the log-in server with their fixture accounts, the client's portal
// library from the archive, the password typed and Enter pressed.
#include "game/ui/uilogin.h"

#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "game/net/cli/gcportal.h"
#include "game/pref/pref.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/uierror.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uimotd.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uilogintest.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmportal.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const char16_t REALM_PASSWORD[] = u"fixture-Pass9";
const unsigned REALM_WAIT_MS = 20000;
const uint32_t REALM_TERRITORY = 2; // the client's address is in Europe

std::u16string Number(unsigned n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Typed keys and characters from the context's queue to the frames, as
// the program's frame system takes them.
FrameKeyRec RealmKeyOf(const void* data)
{
    FrameKeyRec rec;
    std::memcpy(&rec, data, sizeof(rec));
    return rec;
}
void RealmOnKeyDown(const EventHdr*, const void* data)
{
    FrameOnKeyDown(RealmKeyOf(data));
}
void RealmOnKeyUp(const EventHdr*, const void* data)
{
    FrameOnKeyUp(RealmKeyOf(data));
}
void RealmOnChar(const EventHdr*, const void* data)
{
    FrameOnChar(RealmKeyOf(data));
}

} // namespace

class ActLoginRealmTest : public ActLoginPageTest
{
  protected:
    void SetUp() override
    {
        ActLoginPageTest::SetUp();
        if (HasFatalFailure())
            return;
        // The portal library's private runtime folder.
        m_runtime = m_dir.Posix("run");
        ASSERT_EQ(mkdir(m_runtime.c_str(), 0700), 0);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        std::ifstream in(TL_BINARY_DIR "/libtlportal.so", std::ios::binary);
        const std::string library{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(library.size(), 1000u);
        unsigned error = 0;
        HFile file = FileOpenStream(m_env.Archive(), GC_PORTAL_FILE_ID, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, library.data(), uint32_t(library.size()));
        HandleClose(file);

        RealmAccountsAddFixtures(&m_accounts, REALM_PASSWORD);
        m_portal = std::make_unique<CRealmPortalService>(&m_accounts);
        ASSERT_TRUE(m_portal->Start());
        RealmAuthOptions options;
        options.sessionValue = REALM_TERRITORY;
        options.serverData = RealmServerDataPack(RealmDemoMotd());
        m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        EventSetHandler(EVENT_MESSAGE, FrameOnMessage, -1);
        GcApiSetPortalAddress((u"127.0.0.1:" + Number(m_portal->Port())).c_str());
        ASSERT_TRUE(GcApiSetAuthHost(u"127.0.0.1"));
        ASSERT_TRUE(GcApiInit(m_auth->Port()));
        m_started = true;
    }

    void TearDown() override
    {
        if (m_recording) {
            EventClearHandler(EVENT_KEY_DOWN, RealmOnKeyDown);
            EventClearHandler(EVENT_KEY_UP, RealmOnKeyUp);
            EventClearHandler(EVENT_CHAR, RealmOnChar);
            EventContext* context = m_env.Context();
            context->m_recordFilename[0] = 0;
            EventRecordBufferClear(&context->m_record);
            EventSetContextHooks(m_hooks);
        }
        if (m_started)
            GcApiClose();
        m_auth.reset();
        m_portal.reset();
        ActLoginPageTest::TearDown();
        if (m_oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }

    // Runs the client's context and the frames until the condition holds.
    bool Until(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(REALM_WAIT_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            EventContextStep(m_env.Context(), ExeTimeGetMs());
            Frames(1);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The client's context records from here on, as -record makes it.
    void StartRecording()
    {
        m_hooks = EventGetContextHooks();
        EventRecordInstallHooks();
        StrCopy(m_env.Context()->m_recordFilename, m_dir.Path(u"run.evt").c_str(), MAX_PATH);
        EventSetHandler(EVENT_KEY_DOWN, RealmOnKeyDown, -1);
        EventSetHandler(EVENT_KEY_UP, RealmOnKeyUp, -1);
        EventSetHandler(EVENT_CHAR, RealmOnChar, -1);
        m_recording = true;
    }

    // The recording so far, as its file holds it.
    std::string Recording()
    {
        EXPECT_TRUE(EventRecordSave(&m_env.Context()->m_record, m_dir.Path(u"copy.evt").c_str()));
        std::ifstream in(m_dir.Posix("copy.evt"), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    }

    // A key typed through the context's queue, as the keyboard delivers it.
    void TypeQueued(const std::u16string& text)
    {
        EventContext* context = m_env.Context();
        for (char16_t c : text) {
            const uint32_t key = uint32_t(c); // digits and letters: their own codes
            const EventKeyData down{key, 0, 0};
            const EventCharData ch{uint16_t(c), 0, 0, 0};
            EventQueueAppend(&context->m_queue, EVENT_KEY_DOWN, sizeof(down), &down);
            EventQueueAppend(&context->m_queue, EVENT_CHAR, sizeof(ch), &ch);
            EventQueueAppend(&context->m_queue, EVENT_KEY_UP, sizeof(down), &down);
        }
    }

    CTestDir m_dir;
    std::string m_runtime, m_oldRuntime;
    EventContextHooks m_hooks{};
    bool m_recording = false;
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmPortalService> m_portal;
    std::unique_ptr<CRealmAuthServer> m_auth;
    bool m_started = false;
};

TEST_F(ActLoginRealmTest, TheDemoAccountLogsInWithItsTypedPasswordAndEnter)
{
    // The session start tells the client territory; the message of the day
    // arrives as server data and its announcement for Europe shows.
    uint32_t territory = 0;
    ASSERT_TRUE(Until([&] { return GcApiGetClientTerritory(&territory) == 0; }));
    EXPECT_EQ(territory, REALM_TERRITORY);
    ASSERT_TRUE(OpenPage());
    const uint32_t motd = FrameGetChild(m_frame, ACT_FR_LOGIN_MOTD);
    ASSERT_TRUE(motd);
    const uint32_t list = FrameGetChild(motd, ACT_MOTD_CHILD_LIST);
    ASSERT_TRUE(Until([&] { return CtlFrameListGetItemFrameId(list, 1) != 0; }));
    EXPECT_TRUE(Until([&] { return FrameGetOpacity(motd) == 1.0f; }));

    TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_DEMO);
    TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
    Press(CTL_KEY_ENTER);
    ASSERT_TRUE(Until([&] { return !Received(ACT_FR_LOGIN_NOTIFY_DONE).empty(); }))
        << "the log-in ended in " << Notices().size() << " notices";
    const auto* record =
        reinterpret_cast<const GcLoginResult*>(Received(ACT_FR_LOGIN_NOTIFY_DONE)[0].data);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->error, 0u);
    EXPECT_EQ(std::u16string(record->accountName), REALM_ACCOUNT_DEMO);
    // The demo's fixture: two characters, two extra slots, one paid rename.
    EXPECT_EQ(GcApiGetCharacterCount(), 2u);
    EXPECT_EQ(GcApiGetAccountValue(1), 2u);
    EXPECT_EQ(GcApiGetAccountValue(89), 1u);
    // The credentials went nowhere else: the password box is empty again.
    char16_t left[GC_PASSWORD_CHARS] = {};
    CtlEditGetText(Field(ACT_CTL_LOGIN_PASSWORD), GC_PASSWORD_CHARS, left);
    EXPECT_EQ(std::u16string(left), u"") << "cleared when the page was disabled";
    // Neither the password nor the account's name reached the log.
    EXPECT_EQ(Logged("fixture-Pass9"), 0u);
    EXPECT_EQ(Logged("demo@tallowin"), 0u);
}

TEST_F(ActLoginRealmTest, TheFixturesCarryTheirStatusesAndTheOffersAnswer)
{
    ASSERT_TRUE(OpenPage());
    // An address the mail service refused: the validation notice first.
    TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_UNCHECKED);
    TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
    Press(CTL_KEY_ENTER);
    ASSERT_TRUE(Until([&] {
        return FrameGetChild(m_frame, ACT_FR_LOGIN_DIALOG_FIRST + DLG_VALIDATION_ERROR) != 0;
    }));
    EXPECT_FALSE(FrameIsShown(Login()));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());

    // The rename account's first character must be renamed before play.
    GcApiLogout();
    GcApiLogin(REALM_ACCOUNT_RENAME, REALM_PASSWORD, u"");
    ASSERT_TRUE(Until([] { return GcApiGetCharacterCount() == 2; }));
    GcCharacter character = {};
    ASSERT_TRUE(GcApiGetCharacterByName(REALM_CHARACTER_RENAME, &character));
    EXPECT_EQ(character.value, 107u);

    // The offers request answers with the realm's flags.
    GcApiRequestOffers();
    EXPECT_TRUE(m_auth->WaitFor(53, 1, REALM_WAIT_MS));
}

TEST_F(ActLoginRealmTest, TheMatrixCardIsAnsweredFromTheKeypadAndTheRealmChecksIt)
{
    ASSERT_TRUE(OpenPage());
    TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_MATRIX);
    TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
    Press(CTL_KEY_ENTER);
    ASSERT_TRUE(Until([&] { return Dialog(DLG_MATRIX_CARD) != 0; }));
    const uint32_t dialog = Dialog(DLG_MATRIX_CARD);
    const uint32_t card = FrameGetChild(dialog, ACT_MATRIX_CARD);
    // Cells 3, 40 and 77 below the header row and right of the header column.
    for (uint32_t index : {14u, 55u, 96u})
        EXPECT_EQ(FrameGetUserData(FrameGetChild(card, index)), 2u) << index;
    // A wrong answer: an error box; closing it logs out.
    const uint32_t keypad = FrameGetChild(dialog, ACT_MATRIX_KEYPAD);
    for (uint32_t digit : {5u, 1u, 8u})
        CtlBtnClick(FrameGetChild(keypad, digit));
    CtlBtnClick(FrameGetChild(dialog, ACT_MATRIX_SUBMIT));
    ASSERT_TRUE(Until([&] { return FrameGetChild(m_frame, ACT_FR_LOGIN_MATRIX_ERROR) != 0; }));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());
    FrameNotifyParent(FrameGetChild(m_frame, ACT_FR_LOGIN_MATRIX_ERROR), UI_ERROR_NOTIFY_CLOSED, 0,
                      0);
    Frames(1);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(FrameIsShown(Login()));

    // Again, with the card's answer: the log-in ends.
    TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
    Press(CTL_KEY_ENTER);
    ASSERT_TRUE(Until([&] { return Dialog(DLG_MATRIX_CARD) != 0; }));
    for (uint32_t digit : {5u, 1u, 7u})
        CtlBtnClick(
            FrameGetChild(FrameGetChild(Dialog(DLG_MATRIX_CARD), ACT_MATRIX_KEYPAD), digit));
    CtlBtnClick(FrameGetChild(Dialog(DLG_MATRIX_CARD), ACT_MATRIX_SUBMIT));
    ASSERT_TRUE(Until([&] { return !Received(ACT_FR_LOGIN_NOTIFY_DONE).empty(); }));
    EXPECT_EQ(Logged("517"), 0u) << "the answer is not logged";
}

TEST_F(ActLoginRealmTest, ThePortalAsksForASecondAuthenticationAndChecksTheCode)
{
    ASSERT_TRUE(OpenPage());
    auto logIn = [&] {
        TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_SECURE);
        TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
        Press(CTL_KEY_ENTER);
        return Until([&] { return Dialog(DLG_SECONDARY_AUTH) != 0; });
    };
    auto submit = [&](const std::u16string& code) {
        const uint32_t dialog = Dialog(DLG_SECONDARY_AUTH);
        EXPECT_FALSE(CtlBtnGetChecked(FrameGetChild(dialog, ACT_SECOND_AUTH_REMEMBER)))
            << "remembering the computer is never the default";
        CtlEditSetText(FrameGetChild(dialog, ACT_SECOND_AUTH_CODE), code.c_str());
        CtlBtnClick(FrameGetChild(dialog, ACT_SECOND_AUTH_SUBMIT));
    };
    ASSERT_TRUE(logIn());
    EXPECT_FALSE(FrameIsShown(Login()));
    // A wrong code: refused; the dialog goes and the log-in dialog is back.
    submit(u"11111");
    ASSERT_TRUE(Until([&] { return Dialog(DLG_SECONDARY_AUTH) == 0; }));
    EXPECT_TRUE(FrameIsShown(Login()));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());
    if (const uint32_t box = FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR)) {
        FrameNotifyParent(box, UI_ERROR_NOTIFY_CLOSED, 0, 0);
        Frames(1);
    }

    ASSERT_TRUE(logIn());
    submit(REALM_SECOND_AUTH_CODE);
    ASSERT_TRUE(Until([&] { return !Received(ACT_FR_LOGIN_NOTIFY_DONE).empty(); }));
    EXPECT_EQ(Logged("24680"), 0u) << "the code is not logged";
}

// A recorded log-in with a second authentication: the typed code is
// recorded as stand-ins, the game-entry key of the log-in stands nowhere in
// the recording, and the client holds no copy of it after the log-out.
TEST_F(ActLoginRealmTest, ARecordingKeepsNeitherTheSecondCodeNorTheGameEntryKey)
{
    ASSERT_TRUE(OpenPage());
    StartRecording();
    TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_SECURE);
    TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
    Press(CTL_KEY_ENTER);
    ASSERT_TRUE(Until([&] { return Dialog(DLG_SECONDARY_AUTH) != 0; }));
    const uint32_t dialog = Dialog(DLG_SECONDARY_AUTH);
    const uint32_t box = FrameGetChild(dialog, ACT_SECOND_AUTH_CODE);
    ASSERT_TRUE(FrameHasFocus(box));
    EXPECT_FALSE(FrameTestStyles(box, CTL_EDIT_STYLE_PASSWORD)) << "the code keeps its look";
    const std::u16string code = REALM_SECOND_AUTH_CODE;
    TypeQueued(code);
    ASSERT_TRUE(Until([&] { return CtlEditGetTextLength(box) == code.size(); }));
    CtlBtnClick(FrameGetChild(dialog, ACT_SECOND_AUTH_SUBMIT));
    ASSERT_TRUE(Until([&] { return !Received(ACT_FR_LOGIN_NOTIFY_DONE).empty(); }))
        << "the typed code is the right one";
    uint8_t key[16];
    GcApiGetLoginKey(key);
    EXPECT_EQ(std::memcmp(key, REALM_GAME_ENTRY_KEY, 16), 0) << "the live log-in holds its key";

    const std::string file = Recording();
    std::u16string typed;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + 8;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(file.data()) + file.size();
    unsigned id = 0, bytes = 0;
    while (const uint8_t* data = EventRecordParse(&p, end, &id, &bytes, nullptr))
        if (id == EVENT_CHAR)
            typed += char16_t(data[0] | data[1] << 8);
    EXPECT_EQ(typed, std::u16string(code.size(), EVENT_RECORD_MASKED_CHAR));
    const std::string entry(reinterpret_cast<const char*>(REALM_GAME_ENTRY_KEY), 16);
    EXPECT_EQ(file.find(entry), std::string::npos) << "the game-entry key is recorded";

    GcApiLogout();
    GcApiGetLoginKey(key);
    EXPECT_EQ(std::memcmp(key, std::string(16, '\0').data(), 16), 0) << "kept past the log-out";
}

TEST_F(ActLoginRealmTest, APortalUserWithSeveralGameAccountsChoosesOne)
{
    const CUiTestTextStyles styles(16);
    ASSERT_TRUE(OpenPage());
    auto logIn = [&] {
        TypeInto(ACT_CTL_LOGIN_ACCOUNT, REALM_ACCOUNT_SEVERAL);
        TypeInto(ACT_CTL_LOGIN_PASSWORD, REALM_PASSWORD);
        Press(CTL_KEY_ENTER);
        return Until([&] { return Dialog(DLG_CHOOSE_ACCOUNT) != 0; });
    };
    ASSERT_TRUE(logIn());
    EXPECT_FALSE(FrameIsShown(Login()));
    EXPECT_EQ(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR), 0u) << "the choice is no error";
    // Cancelled: the log-in dialog is back and usable; the next try asks again.
    CtlBtnClick(FrameGetChild(Dialog(DLG_CHOOSE_ACCOUNT), ACT_CHOOSE_ACCT_CANCEL));
    ASSERT_TRUE(Until([&] { return Dialog(DLG_CHOOSE_ACCOUNT) == 0; }));
    EXPECT_TRUE(FrameIsShown(Login()));
    EXPECT_TRUE(FrameIsEnabled(Login()));
    ASSERT_TRUE(logIn());
    // The three accounts, sorted, the first selected; the second is taken.
    // The names take soft-shadow render flags in the list's text style.
    const uint32_t list = FrameGetChild(Dialog(DLG_CHOOSE_ACCOUNT), ACT_CHOOSE_ACCT_LIST);
    ASSERT_NE(CtlFrameListGetItemFrameId(list, 2), 0u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(FrameGetFontHeight(CtlFrameListGetItemFrameId(list, i)), FrameGetFontHeight(list))
            << i;
    // A press on the second name selects it.
    const uint32_t second = CtlFrameListGetItemFrameId(list, 1);
    FramePoint pos{}, size{};
    FrameGetGeometry(second, &pos, &size, nullptr, nullptr);
    const FramePoint centre = FrameConvertPoint(
        FrameGetParent(second), FramePoint{pos.x + size.x / 2, pos.y + size.y / 2}, 0);
    const FramePoint screen = FrameGetScreenSize();
    const float x = centre.x / screen.x, y = centre.y / screen.y;
    FrameOnMouseMove(FrameMouseEvent{0, 0, x, y, 0, 0});
    FrameOnMouseDown(FrameMouseEvent{0, 0, x, y, 1, 0});
    FrameOnMouseUp(FrameMouseEvent{0, 0, x, y, 0, 0});
    uint32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &selected));
    EXPECT_EQ(selected, 1u);
    CtlBtnClick(FrameGetChild(Dialog(DLG_CHOOSE_ACCOUNT), ACT_CHOOSE_ACCT_OK));
    ASSERT_TRUE(Until([&] { return !Received(ACT_FR_LOGIN_NOTIFY_DONE).empty(); }));
    EXPECT_EQ(Dialog(DLG_CHOOSE_ACCOUNT), 0u);
    char16_t account[64];
    GcApiGetAccountName(account, 64);
    EXPECT_EQ(std::u16string(account), u"several-b@tallowin.test");
}

namespace {

std::vector<uint32_t>& PlayResults()
{
    static std::vector<uint32_t> s_results;
    return s_results;
}

// Records the results of play requests.
int32_t PlayResultProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_EVENT_MESSAGE) {
        const auto* rec = static_cast<const FrameEventMessageRec*>(msg);
        uint32_t result = 0;
        if (rec->messageCode == GC_NOTIFY_CHAR_PLAY && rec->bytes >= 4) {
            std::memcpy(&result, rec->data, 4);
            PlayResults().push_back(result);
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

// The account screens' accounts: each kind account logs in with its kind
// (the editor's menus); the reauth account's play is answered "log in
// again" until the account logs in once more; the concise account's stored
// preference record, read by the client's own reader, has the concise
// skill text offer pending.
TEST_F(ActLoginRealmTest, AccountScreenFixturesCarryKindsRenewalAndTheOfferFlag)
{
    auto logIn = [&](const std::u16string& account, unsigned characters = 1) {
        GcApiLogout();
        GcApiLogin(account.c_str(), REALM_PASSWORD, u"");
        return Until(
            [&] { return GcApiGetCharacterCount() == characters && GcApiHasAccountPrefs(); });
    };
    for (uint32_t kind : REALM_ACCOUNT_KINDS) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(logIn(RealmKindAccount(kind)));
        EXPECT_TRUE(Until([&] { return GcApiGetAccountKind() == kind; }));
    }

    const uint32_t recorder =
        FrameCreate(0, FRAME_STYLE_HIDDEN, 77, PlayResultProc, nullptr, nullptr);
    FrameRegisterMessage(recorder, FRAME_MSG_EVENT_MESSAGE);
    PlayResults().clear();
    auto play = [&] {
        const size_t before = PlayResults().size();
        GcApiCharacterPlay(u"Ned Renew");
        return Until([&] { return PlayResults().size() > before; }) ? PlayResults().back()
                                                                    : 0xffffffffu;
    };
    ASSERT_TRUE(logIn(REALM_ACCOUNT_REAUTH, 2));
    EXPECT_EQ(play(), REALM_RESULT_LOG_IN_AGAIN);
    EXPECT_EQ(play(), REALM_RESULT_LOG_IN_AGAIN) << "until the account logs in again";
    ASSERT_TRUE(logIn(REALM_ACCOUNT_REAUTH, 2));
    EXPECT_NE(play(), REALM_RESULT_LOG_IN_AGAIN);
    FrameDestroy(recorder);

    const unsigned offerPending = 37;
    ASSERT_TRUE(logIn(REALM_ACCOUNT_CONCISE));
    uint8_t record[GC_ACCOUNT_PREFS_BYTES];
    unsigned bytes = 0;
    GcApiGetAccountPrefs(record, &bytes);
    PrefResetAccount();
    EXPECT_EQ(PrefGetFlag(offerPending), 0);
    PrefApplyAccountRecord(bytes, record);
    EXPECT_EQ(PrefGetFlag(offerPending), 1);
    PrefResetAccount();
}
