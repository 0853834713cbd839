// The log-in page: the fields' rules (validity, address check, suffixes),
// the dialog's handling of log-in results, and the frame's steps after a
// log-in, on frames over the recording back end.
#include "game/ui/uilogin.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmodelint.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/uierror.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uilogintest.h"

#include <algorithm>
#include <cstring>

namespace {

std::u16string Str(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

// The box {x1, y1, x2, y2} round the geometry of a frame's content layer,
// in the frame's units; and how many models the layer holds.
FrameRect LayerBox(uint32_t frameId, unsigned layer, unsigned* count)
{
    const HGrModel* models = FrContentGetLayer(FrameLookup(frameId), layer, count);
    FrameRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (unsigned i = 0; i < *count; ++i)
        for (const GrSubmodel& sub : IGrModelFromHandle(models[i])->m_submodel) {
            const GrBounds& b = sub.bound;
            r.left = std::min(r.left, b.m_center.x - b.m_boxExtent.x);
            r.right = std::max(r.right, b.m_center.x + b.m_boxExtent.x);
            r.bottom = std::min(r.bottom, b.m_center.y - b.m_boxExtent.y);
            r.top = std::max(r.top, b.m_center.y + b.m_boxExtent.y);
        }
    return r;
}

} // namespace

TEST(ActLoginRulesTest, ABackslashAccountNeedsNoPasswordAndPassesTheAddressCheck)
{
    struct Case
    {
        const char16_t* account;
        const char16_t* password;
        bool valid;
    } cases[] = {
        {u"", u"", false},           {u"", u"secret", false},  {u"ann@x", u"", false},
        {u"ann@x", u"secret", true}, {u"dom\\ann", u"", true}, {u"dom\\ann", u"secret", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActCtlLoginIsValid(c.account, c.password), c.valid)
            << Str(c.account).size() << " " << Str(c.password).size();

    // The address check: no dot needed, the backslash counts as the
    // at-sign, refused characters come back marked.
    struct Check
    {
        const char16_t* account;
        int result;
        const char16_t* marked;
    } checks[] = {
        {u"ann@example", 0, u"ann@example"},
        {u"Ann@Example.org", 0, u"ann@example.org"},
        {u"dom\\ann", 0, u"dom\\ann"},
        {u"ann", 27, nullptr},
        {u"a!n@x", 28, u"a#n@x"},
        {u"ann@x@y", 28, nullptr},
    };
    for (const Check& c : checks) {
        char16_t marked[GC_ACCOUNT_CHARS] = {};
        EXPECT_EQ(ActDlgLoginCheckAccount(c.account, marked), c.result) << Str(c.account).size();
        if (c.marked) {
            EXPECT_EQ(Str(marked), Str(c.marked));
        }
    }
}

TEST(ActLoginRulesTest, SuffixesFollowTheChoiceThenTheLanguageThenTheClientTerritory)
{
    struct Case
    {
        unsigned index, language;
        int32_t client;
        unsigned code;
    } cases[] = {
        {2, 0, 0, 6}, {1, 1, 1, 5}, {0, 1, 0, 1}, {3, 6, 0, 3},  {3, 8, -1, 4}, {3, 0, 1, 1},
        {3, 0, 3, 3}, {3, 0, 4, 4}, {3, 0, 5, 7}, {3, 0, -1, 7}, {0, 0, 2, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActCtlLoginSuffixCode(c.index, c.language, c.client), c.code)
            << c.index << " " << c.language << " " << c.client;

    // Settings with placeholders; a value that is no "@domain" is refused.
    EXPECT_EQ(Str(ActCtlLoginGetSuffix(5)), u"@region5.invalid");
    EXPECT_EQ(ActCtlLoginGetSuffix(2), nullptr);
    EXPECT_EQ(ActCtlLoginGetSuffix(7), nullptr);
    EXPECT_FALSE(ActCtlLoginSetSuffix(5, u"region5.test"));
    EXPECT_FALSE(ActCtlLoginSetSuffix(5, u"@a@b"));
    EXPECT_FALSE(ActCtlLoginSetSuffix(5, u"@a b"));
    EXPECT_FALSE(ActCtlLoginSetSuffix(7, u"@none.test"));
    ASSERT_TRUE(ActCtlLoginSetSuffix(5, u"@region5.test"));
    EXPECT_EQ(Str(ActCtlLoginGetSuffix(5)), u"@region5.test");
    ASSERT_TRUE(ActCtlLoginSetSuffix(5, u"@region5.invalid"));
}

class ActLoginTest : public ActLoginPageTest
{
  protected:
    void SetUp() override
    {
        ActLoginPageTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(OpenPage());
        Frames(2);
    }

    uint32_t LoginButton() const { return FrameGetChild(Login(), ACT_DLG_LOGIN_BTN_LOGIN); }

    void Type(const char16_t* account, const char16_t* password)
    {
        TypeInto(ACT_CTL_LOGIN_ACCOUNT, account);
        TypeInto(ACT_CTL_LOGIN_PASSWORD, password);
        if (!password[0]) // an emptied box tells its change like a typed one
            FrameNotifyParent(Field(ACT_CTL_LOGIN_PASSWORD), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        Frames(1);
    }

    std::u16string Text(uint32_t code) const
    {
        char16_t text[GC_PASSWORD_CHARS] = {};
        CtlEditGetText(Field(code), GC_PASSWORD_CHARS, text);
        return text;
    }

    ActLoginCredentials Read()
    {
        ActLoginCredentials credentials;
        std::memset(&credentials, 0x55, sizeof(credentials));
        FrameSendMessage(Login(), ACT_DLG_LOGIN_MSG_READ, &credentials, nullptr);
        return credentials;
    }

    // The network client's event as the frames that listen receive it.
    void Event(uint32_t code, const void* data, uint32_t bytes)
    {
        FrameEventMessageRec rec{0, code, bytes, data};
        FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &rec, nullptr);
        Frames(1);
    }

    void Result(uint32_t error, const char16_t* account = u"ann@example.org")
    {
        GcLoginResult record = {};
        record.error = error;
        record.byteValue = 24; // the licence version accepted
        std::memcpy(record.accountName, account,
                    (std::char_traits<char16_t>::length(account) + 1) * 2);
        Event(GC_NOTIFY_LOGIN, &record, sizeof(record));
    }

    // A log-in from the fields as far as the server's answer.
    void Submit(const char16_t* account, const char16_t* password)
    {
        Type(account, password);
        ASSERT_TRUE(FrameIsEnabled(LoginButton()));
        CtlBtnClick(LoginButton());
        Frames(1);
        ASSERT_FALSE(FrameIsEnabled(Login())) << "the dialog waits for the answer";
        ASSERT_TRUE(FrameGetChild(Login(), ACT_DLG_LOGIN_NET_WAIT));
    }

    // The dialog's success as the frame receives it.
    void LoginDone(const GcLoginResult& record, uint32_t emailStatus)
    {
        const ActLoginDone done{&record, emailStatus};
        FrameNotifyParent(Login(), ACT_DLG_LOGIN_NOTIFY_DONE, 0, uintptr_t(&done));
        Frames(1);
    }
};

TEST_F(ActLoginTest, ThePageShowsItsPartsAndTheFieldsDecideTheLogInButton)
{
    EXPECT_EQ(UiScreenFind(UI_PREGAME_PAGE_LOGIN), ActFrLoginProc);
    for (uint32_t code :
         {ACT_FR_LOGIN_BOTTOM_BAR, ACT_FR_LOGIN_HIDE_UI, ACT_FR_LOGIN_MOTD, ACT_FR_LOGIN_OPTIONS})
        EXPECT_TRUE(FrameGetChild(m_frame, code)) << code;
    ASSERT_TRUE(Login());
    for (uint32_t i = 0; i < DIALOGS; ++i)
        EXPECT_EQ(Dialog(i) != 0, i == DLG_LOGIN) << i;
    EXPECT_FALSE(FrameGetChild(m_frame, ACT_FR_LOGIN_RATING));

    EXPECT_FALSE(FrameIsEnabled(LoginButton()));
    Type(u"ann@example.org", u"");
    EXPECT_FALSE(FrameIsEnabled(LoginButton()));
    Type(u"ann@example.org", u"secret");
    EXPECT_TRUE(FrameIsEnabled(LoginButton()));
    Type(u"dom\\ann", u"");
    EXPECT_TRUE(FrameIsEnabled(LoginButton())) << "a backslash account needs no password";

    // The focus moving within the dialog keeps the password; leaving it
    // takes the password.
    Type(u"ann@example.org", u"secret");
    FrameSetFocus(Field(ACT_CTL_LOGIN_ACCOUNT));
    Frames(2);
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"secret");
    FrameSetFocus(Field(ACT_CTL_LOGIN_PASSWORD));
    FrameSetFocus(0);
    Frames(2);
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"");
    EXPECT_FALSE(FrameIsEnabled(LoginButton()));

    // Hiding the dialog takes the password with it.
    Type(u"ann@example.org", u"secret");
    FrameShow(Login(), 0);
    Frames(1);
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"");
    EXPECT_EQ(Text(ACT_CTL_LOGIN_ACCOUNT), u"ann@example.org");
}

TEST_F(ActLoginTest, TheChosenTerritorysSuffixJoinsANameWithoutAnAtSign)
{
    Type(u"ann", u"secret");
    ActLoginCredentials read = Read();
    EXPECT_EQ(Str(read.account), u"ann");
    EXPECT_EQ(Str(read.password), u"secret");

    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(1),
                     nullptr);
    Frames(1);
    EXPECT_TRUE(FrameGetChild(Field(ACT_CTL_LOGIN_ACCOUNT), ACT_CTL_LOGIN_SUFFIX));
    EXPECT_EQ(Str(Read().account), u"ann@region5.invalid");
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(2),
                     nullptr);
    EXPECT_EQ(Str(Read().account), u"ann@region6.invalid");

    Type(u"ann@example.org", u"secret");
    EXPECT_FALSE(FrameGetChild(Field(ACT_CTL_LOGIN_ACCOUNT), ACT_CTL_LOGIN_SUFFIX));
    EXPECT_EQ(Str(Read().account), u"ann@example.org");
    FrameSendMessage(Control(), ACT_CTL_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(0),
                     nullptr);
    Type(u"ann", u"secret");
    EXPECT_EQ(Str(Read().account), u"ann");
}

TEST_F(ActLoginTest, AnAccountThatIsNoAddressIsRefusedBeforeAnythingIsSent)
{
    Type(u"a!n@x", u"secret");
    CtlBtnClick(LoginButton());
    Frames(1);
    EXPECT_TRUE(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR));
    EXPECT_FALSE(FrameGetChild(Login(), ACT_DLG_LOGIN_NET_WAIT)) << "nothing sent";
    EXPECT_FALSE(FrameIsEnabled(Login()));
    // Closing the box gives the dialog back, without the password.
    FrameNotifyParent(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR), UI_ERROR_NOTIFY_CLOSED, 0, 0);
    Frames(1);
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"");
}

TEST_F(ActLoginTest, ResultsCancelledShownAsAnotherErrorAndFailedReEnableTheDialog)
{
    // 1: cancelled by the player: only re-enabled, the password cleared.
    Submit(u"ann@example.org", u"secret");
    Result(1);
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_FALSE(FrameGetChild(Login(), ACT_DLG_LOGIN_NET_WAIT));
    EXPECT_FALSE(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR));
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"");
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());

    // 3039 is shown as error 247, in its own box.
    Submit(u"ann@example.org", u"secret");
    Result(3039);
    EXPECT_TRUE(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR_3039));
    EXPECT_FALSE(FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR));
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_EQ(Logged("OnAccountLogin err=3039"), 1u);

    // 8 logs out first; any failure waits for its box to close.
    Submit(u"ann@example.org", u"secret");
    Result(8);
    const uint32_t box = FrameGetChild(Login(), ACT_DLG_LOGIN_ERROR);
    ASSERT_TRUE(box);
    EXPECT_FALSE(FrameIsEnabled(Login()));
    EXPECT_FALSE(GcApiIsAuthConnected());
    FrameNotifyParent(box, UI_ERROR_NOTIFY_CLOSED, 0, 0);
    Frames(1);
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_EQ(Text(ACT_CTL_LOGIN_PASSWORD), u"");
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());
}

TEST_F(ActLoginTest, TheWaitsCancelIsPressedOnceAndTheCancelledLogInGivesTheDialogBack)
{
    Submit(u"ann@example.org", u"secret");
    const uint32_t wait = FrameGetChild(Login(), ACT_DLG_LOGIN_NET_WAIT);
    FrameNotifyParent(wait, DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    Frames(1);
    EXPECT_FALSE(FrameIsEnabled(wait)) << "pressed once";
    // The cancelled log-in's answer gives the dialog back.
    Result(1);
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_FALSE(FrameGetChild(Login(), ACT_DLG_LOGIN_NET_WAIT));
}

TEST_F(ActLoginTest, SuccessStoresTheAddressOnlyWhileRememberIsTicked)
{
    struct Case
    {
        bool remember;
        const char16_t* stored;
    } cases[] = {{false, u""}, {true, u"ann@example.org"}};
    for (const Case& c : cases) {
        PrefSetString(PREF_STRING_EMAIL, u"old@example.org");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Old Name");
        const uint32_t remember = Field(ACT_CTL_LOGIN_REMEMBER);
        ASSERT_TRUE(remember);
        CtlBtnSetChecked(remember, !c.remember);
        CtlBtnClick(remember); // the player ticks or unticks it
        Frames(1);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) != 0, c.remember);
        Submit(u"ann@example.org", u"secret");
        const uint32_t goodAddress = 0;
        Event(15, &goodAddress, 4);
        Result(0);
        EXPECT_EQ(Str(PrefGetString(PREF_STRING_EMAIL)), c.stored);
        EXPECT_EQ(Str(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"");
        // The demo's path: accepted licence, no matrix card, a good address.
        ASSERT_EQ(Received(ACT_FR_LOGIN_NOTIFY_DONE).size(), 1u) << c.remember;
        FrameDestroy(m_frame);
        Notices().clear();
        OpenPage();
        Frames(2);
    }
}

TEST_F(ActLoginTest, AfterALogInTheValidationNoticeThenTheLicenceThenTheMatrixCardComeFirst)
{
    // The record: an older licence version, a matrix card required.
    GcLoginResult record = {};
    std::memcpy(record.accountName, u"ann@example.org", 32);
    record.byteValue = 3;
    record.extraFlag = 1;
    LoginDone(record, 2);
    EXPECT_TRUE(Dialog(DLG_VALIDATION_ERROR));
    EXPECT_FALSE(FrameIsShown(Login()));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, ACT_FR_LOGIN_MOTD)));

    // Going on from the notice: the licence of the account's territory.
    FrameNotifyParent(Dialog(DLG_VALIDATION_ERROR), ACT_VALIDATION_NOTIFY_GO_ON, 0, 0);
    Frames(1);
    EXPECT_FALSE(Dialog(DLG_VALIDATION_ERROR));
    ASSERT_TRUE(Dialog(DLG_EULA));

    // Accepted: the matrix card.
    FrameNotifyParent(Dialog(DLG_EULA), ACT_DLG_EULA_NOTIFY_ACCEPTED, 24, 0);
    Frames(1);
    EXPECT_FALSE(Dialog(DLG_EULA));
    ASSERT_TRUE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());

    // A refused answer keeps it with an error box; an accepted one ends the
    // log-in with the stored record.
    const uint32_t refused = 12, accepted = 0;
    Event(191, &refused, 4);
    EXPECT_TRUE(Dialog(DLG_MATRIX_CARD));
    EXPECT_TRUE(FrameGetChild(m_frame, ACT_FR_LOGIN_MATRIX_ERROR));
    Event(191, &accepted, 4);
    EXPECT_FALSE(Dialog(DLG_MATRIX_CARD));
    const auto done = Received(ACT_FR_LOGIN_NOTIFY_DONE);
    ASSERT_EQ(done.size(), 1u);
    const auto* stored = reinterpret_cast<const GcLoginResult*>(done[0].data);
    ASSERT_TRUE(stored);
    EXPECT_EQ(Str(stored->accountName), u"ann@example.org");
    EXPECT_FALSE(FrameIsEnabled(m_frame));
}

TEST_F(ActLoginTest, DecliningTheLicenceLogsOutAndGivesTheLogInDialogBack)
{
    GcLoginResult record = {};
    LoginDone(record, 0);
    ASSERT_TRUE(Dialog(DLG_EULA));
    // Taller than the log-in dialog above it, the licence stays on the page
    // with its buttons.
    Frames(1);
    FramePoint pos{}, size{}, loginPos{}, loginSize{};
    FrameGetGeometry(Dialog(DLG_EULA), &pos, &size, nullptr, nullptr);
    FrameGetGeometry(Login(), &loginPos, &loginSize, nullptr, nullptr);
    EXPECT_GT(size.y, loginSize.y);
    EXPECT_GE(pos.y, 0.0f);
    FrameNotifyParent(Dialog(DLG_EULA), ACT_DLG_EULA_NOTIFY_DECLINED, 0, 0);
    Frames(1);
    EXPECT_FALSE(Dialog(DLG_EULA));
    EXPECT_TRUE(FrameIsShown(Login()));
    EXPECT_TRUE(FrameIsEnabled(Login()));
    EXPECT_TRUE(Received(ACT_FR_LOGIN_NOTIFY_DONE).empty());
}

// The licence and the matrix card, taller than the log-in dialog, stand
// above the bottom bar and below the page's top, on the form's screen and
// on a wide one.
TEST_F(ActLoginTest, TallFollowUpDialogsStandAboveTheBottomBar)
{
    const FramePoint screens[] = {{1024, 768}, {1920, 1080}};
    for (const FramePoint& screen : screens) {
        SCOPED_TRACE(screen.x);
        FrRectComputeScale(unsigned(screen.x), unsigned(screen.y));
        FrRectResolveAll();
        FrameDestroy(m_frame);
        Notices().clear();
        OpenPage();
        Frames(2);
        auto check = [&](uint32_t dialog) {
            ASSERT_TRUE(dialog);
            Frames(1);
            FramePoint pos{}, size{}, page{}, barPos{}, barSize{};
            FrameGetGeometry(dialog, &pos, &size, &page, nullptr);
            FrameGetGeometry(FrameGetChild(m_frame, ACT_FR_LOGIN_BOTTOM_BAR), &barPos, &barSize,
                             nullptr, nullptr);
            EXPECT_GT(barSize.y, 0.0f);
            EXPECT_GE(pos.y, barPos.y + barSize.y) << "the dialog runs under the bar";
            EXPECT_LE(pos.y + size.y, page.y) << "the dialog leaves the page at its top";
        };
        GcLoginResult record = {};
        record.extraFlag = 1; // a matrix card after the licence
        LoginDone(record, 0);
        check(Dialog(DLG_EULA));
        FrameNotifyParent(Dialog(DLG_EULA), ACT_DLG_EULA_NOTIFY_ACCEPTED, 24, 0);
        Frames(1);
        check(Dialog(DLG_MATRIX_CARD));
    }
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
}

// Each link's mark (its only art) stands left of its text and on its line:
// centred on the text's height, not hanging below it.
TEST_F(ActLoginTest, TheLinksMarksStandBesideTheirTexts)
{
    for (uint32_t code :
         {ACT_DLG_LOGIN_BTN_CREATE, ACT_DLG_LOGIN_BTN_FORGOT, ACT_DLG_LOGIN_BTN_NET_DIAG}) {
        SCOPED_TRACE(code);
        const uint32_t link = FrameGetChild(Login(), code);
        ASSERT_TRUE(link);
        unsigned marks = 0, glyphs = 0;
        const FrameRect mark = LayerBox(link, 0, &marks);
        const FrameRect line = LayerBox(link, FRAME_TEXT_LAYER, &glyphs);
        ASSERT_EQ(marks, 1u);
        ASSERT_GT(glyphs, 0u);
        EXPECT_NEAR(mark.right - mark.left, 16.0f, 0.01f);
        EXPECT_NEAR(mark.top - mark.bottom, 16.0f, 0.01f);
        EXPECT_LE(mark.right, line.left + 0.01f) << "the mark runs into the text";
        EXPECT_GE(mark.right, line.left - 8) << "the mark stands apart from its text";
        EXPECT_NEAR((mark.bottom + mark.top) / 2, (line.bottom + line.top) / 2, 1.5f)
            << "mark " << mark.bottom << ".." << mark.top << ", text " << line.bottom << ".."
            << line.top;
    }
}
