// The store account pages' rules, and the way through them against the test
// realm's log-in server on loopback: a refused and a good store log-in, an
// account creation, then a card purchase whose card data the server finds
// only in the encrypted block.
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storeshopcart.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/event/evtint.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/ui/uierror.h"
#include "game/ui/uilang.h"
#include "tests/game/ui/store/storetest.h"
#include "tests/game/ui/uitest.h"
#include "tests/support/secret/freedscan.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmclientlogin.h"

#include <memory>
#include <string>
#include <tuple>

// The log-in page's field rules called as plain functions, with no frames and no server. A name
// may not be as short as three letters or begin with a digit. The password table varies one thing
// per row against "secret12", so a failing row points at the rule that moved.
TEST(StoreAccountRules, LogInNamesPasswordsAndQuestions)
{
    EXPECT_TRUE(StoreLoginNameValid(u"fiona"));
    EXPECT_FALSE(StoreLoginNameValid(u"fio"));
    EXPECT_FALSE(StoreLoginNameValid(u"1fiona"));
    struct Case
    {
        const char16_t *password, *confirmation;
        bool valid;
    } cases[] = {
        {u"secret12", u"secret12", true},  {u"secretab", u"secretab", false}, // letters only
        {u"1secret2", u"1secret2", false},                                    // a digit first
        {u"secr1", u"secr1", false},                                          // too short
        {u"Secret12", u"secret12", false}, // the confirmation differs in case
        {u"secret12", u"secret13", false},
    };
    for (const Case& c : cases) {
        // The UTF-16 password is narrowed character by character for the failure message, which
        // holds because the table is plain ASCII.
        const std::u16string p = c.password;
        EXPECT_EQ(StorePasswordValid(c.password, c.confirmation), c.valid)
            << std::string(p.begin(), p.end());
    }
    EXPECT_TRUE(StoreQuestionValid(u"Pet?", u"Rex"));
    EXPECT_FALSE(StoreQuestionValid(u"Pe", u"Rex"));
    EXPECT_FALSE(StoreQuestionValid(u"Pet?", u""));
}

// The year difference counts in full only once the month and day have been reached. From 15 June
// 2026 a birth on 15 June 2013 gives 13, while 16 June gives 2026 - 2013 - 1 = 12. The 1900 row
// checks the far end in the same way: 126 - 1 = 125, since 31 December is still to come.
TEST(StoreAccountRules, TheAgeTurnsThirteenOnTheBirthday)
{
    const OsDate today{2026, 6, 15, 1, 12, 0, 0};
    EXPECT_EQ(StoreAge(today, 2013, 6, 15), 13);
    EXPECT_EQ(StoreAge(today, 2013, 6, 16), 12);
    EXPECT_EQ(StoreAge(today, 2013, 7, 1), 12);
    EXPECT_EQ(StoreAge(today, 2013, 5, 31), 13);
    EXPECT_EQ(StoreAge(today, 1900, 12, 31), 125);
}

TEST(StoreAccountRules, ThePhoneKeepsDigitsAndTheUsualSigns)
{
    // The filter edits the text in place and returns whether it dropped anything; the digits are
    // counted on what is left. In the third row "abc" goes while "X" and "/" stay, so
    // "5550100X9/1" has 7 + 1 + 1 = 9 digits. The last row ends in the letter O, not a zero, and
    // loses it.
    struct Case
    {
        const char16_t *typed, *kept;
        unsigned digits;
        bool changed;
    } cases[] = {
        {u"+44 (0)20-7946 0000", u"+44 (0)20-7946 0000", 13, false},
        {u"555-0100 x12", u"555-0100 x12", 9, false},
        {u"abc5550100X9/1", u"5550100X9/1", 9, true},
        {u"01632 96O", u"01632 96", 7, true},
    };
    for (const Case& c : cases) {
        // Twenty is an exact fit: the longest row, "+44 (0)20-7946 0000", has 19 characters and
        // its terminator. A longer row needs a larger buffer and a larger count in the copy.
        char16_t text[20] = {};
        StrCopy(text, c.typed, 20);
        EXPECT_EQ(StorePhoneFilter(text), c.changed);
        EXPECT_EQ(std::u16string(text), c.kept);
        EXPECT_EQ(StorePhoneDigits(text), c.digits);
    }
}

namespace {

// The limit in milliseconds for the client's log-in and for every wait made through Until; a wait
// ends as soon as its condition holds, so the figure costs time only when something fails.
const unsigned ACCOUNT_TEST_WAIT_MS = 20000;
const char16_t ACCOUNT_TEST_ACCOUNT[] = u"buyer@realm.invalid";
const char16_t ACCOUNT_TEST_LOGIN[] = u"fiona";
const char16_t ACCOUNT_TEST_PASSWORD[] = u"fixture12";
const char16_t ACCOUNT_TEST_CARD[] = u"4111111111111111";
const char16_t ACCOUNT_TEST_CODE[] = u"737";

// Sets up a realm account with a store log-in, a log-in server on loopback and the store frame,
// all sharing m_accounts. A test fills in its options and calls Start, then checks
// HasFatalFailure, because a failed ASSERT inside a helper leaves only the helper and the test
// would run on without a store.
class StoreAccountRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both territories are fixed at 0, so the language choice does not follow the machine the
        // test runs on. TearDown puts an empty environment back for the tests that come after.
        UiLanguageEnv env = {};
        env.getInstallTerritory = [] { return 0; };
        env.getAccountTerritory = [] { return 0u; };
        UiLanguageSetEnv(env);
        m_accounts.AddAccount(ACCOUNT_TEST_ACCOUNT, u"unused", {u"Ann Bell"});
        // The store log-in is kept as one "name:password" string, here "fiona:fixture12". It is
        // separate from the portal user "buyer", with whom Start logs the client in.
        m_accounts.With(ACCOUNT_TEST_ACCOUNT, [](RealmAccount& a) {
            a.storeLogin = std::u16string(ACCOUNT_TEST_LOGIN) + u":" + ACCOUNT_TEST_PASSWORD;
        });
        m_accounts.AddPortalUser(u"buyer", u"unused", {ACCOUNT_TEST_ACCOUNT});
    }
    void TearDown() override
    {
        // The order runs from the user of the connection down to its server: the store frame goes
        // first, then the client API, then the server. The purchase test destroys the store
        // itself, which is why the frame is checked for validity as well as for null.
        if (m_store && FrameIsValid(m_store))
            FrameDestroy(m_store);
        if (m_started)
            GcApiClose();
        m_auth.reset();
        UiLanguageSetEnv(UiLanguageEnv{});
        UiTest::TearDown();
    }
    // Brings the client up to the store. Without an account it goes on to the link page with row
    // 63 in the cart; with one it stops at the start page with nothing added. The open result, the
    // rows and the payment options are overwritten here, so a test's own values for those three
    // have no effect.
    void Start(RealmAuthOptions options, bool withAccount = false)
    {
        options.storeOpenResult = withAccount ? 0 : STORE_OPEN_NO_ACCOUNT;
        options.storeRows = RealmStoreRows();
        options.paymentOptions = {{1, 0xFFFFFFFFu}, {13, 30}};
        m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        // Set before the client logs in, so TearDown closes the client API even when the log-in
        // fails, and leaves it alone when the server did not start.
        m_started = true;
        ASSERT_TRUE(RealmClientLogIn(&m_accounts, m_auth->Port(), u"buyer", u"unused",
                                     ACCOUNT_TEST_ACCOUNT, m_env.Context(), ACCOUNT_TEST_WAIT_MS));
        EventSetHandler(EVENT_MESSAGE, FrameOnMessage, -1);
        StoreCreateRec create{7, 0, 0};
        m_store = FrameCreate(0, 64, 4, StoreProc, &create, u"Store");
        FrameSetRect(m_store, FramePoint{0, 0}, FramePoint{1024, 768});
        ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_START_PAGE; }));
        if (withAccount)
            return;
        // The cart gets a row before the checkout notice is sent. The notice is handled within the
        // call, so the state can be read straight after it, with no wait.
        StoreCartAdd(StoreGetCart(m_store), 63);
        FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        ASSERT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);
    }
    bool Until(const std::function<bool()>& done) { return StepUntil(done, ACCOUNT_TEST_WAIT_MS); }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_store, code); }
    static void Type(uint32_t page, uint32_t code, const char16_t* text)
    {
        StoreTestType(page, code, text);
    }
    // The edit is child 0 of the frame that carries the field's code, hence the two lookups. The
    // buffer holds 79 characters and a terminator, well above the texts typed in these tests.
    static std::u16string Text(uint32_t page, uint32_t code)
    {
        char16_t text[80] = {};
        CtlEditGetText(FrameGetChild(FrameGetChild(page, code), 0), 80, text);
        return text;
    }
    static void Pick(uint32_t page, uint32_t code, uint32_t index)
    {
        StoreTestPick(page, code, index);
    }
    // Checks the button and then sends the page the checked notice by hand, as a click would. The
    // page answers inside the call, so callers read its new state without stepping.
    static void Choose(uint32_t page, uint32_t code)
    {
        const uint32_t button = FrameGetChild(page, code);
        CtlBtnSetChecked(button, true);
        FrameNotifyParent(button, CTLBTN_NOTIFY_CHECKED, 0, 0);
    }
    void Press(uint32_t code) { StoreTestPress(m_store, code); }
    // Fills the checkout page with a fixture card and address and buys.
    void Buy()
    {
        const uint32_t page = Child(STORE_CHILD_CHECKOUT);
        ASSERT_TRUE(page);
        // The bit comes from stepping, not from the typing below, so it is waited for before the
        // card is entered. When the first price answer is busy, this wait also spans the second
        // query.
        ASSERT_TRUE(Until([&] { return (StoreCheckoutGetMask(page) & 0x4) != 0; }));
        // The payment frame is looked up before the purchase so that its number edit can be read
        // again once the store shows the confirmation.
        const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT);
        StoreTestFillCheckout(page, u"Fiona Fixture", ACCOUNT_TEST_CARD, ACCOUNT_TEST_CODE);
        Press(STORE_CHILD_CHECKOUT_NEXT);
        ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CONFIRM; }));
        EXPECT_EQ(Text(payment, STORE_PAY_NUMBER), u"") << "the card is gone from its edit";
    }

    // Declared before m_auth, which holds a pointer to it: members are destroyed in reverse order,
    // so the accounts outlive the server even if TearDown did not release it.
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    bool m_started = false;
    uint32_t m_store = 0;
};

} // namespace

TEST_F(StoreAccountRealmTest, ALogInRefusedThenGrantedLeadsToAPurchaseWithTheCardOnlyInTheBlock)
{
    RealmAuthOptions options;
    // The code with which the server answers a wrong store log-in. This one brings up the log-in
    // error box; the code 2 used in a later test brings up the open error box instead.
    options.storeLoginRefused = STORE_OPEN_REFUSED;
    options.priceFirst = {34}; // busy: the page asks again a second later
    Start(options);
    if (HasFatalFailure())
        return;
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    ASSERT_TRUE(link);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(link, STORE_LINK_NAME))) << "grey until chosen";
    Choose(link, STORE_LINK_LOGIN);
    // Choosing to log in changes the state at once and unlocks the fields on the same page.
    // Choosing to create an account, in the next test, sets just the next state and waits for the
    // Next button.
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LOGIN);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(link, STORE_LINK_NAME)));
    Type(link, STORE_LINK_NAME, ACCOUNT_TEST_LOGIN);
    // A name alone is not enough to go on; the button waits for the password too.
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
    Type(link, STORE_LINK_PASSWORD, u"wrong-pass1");
    Press(STORE_CHILD_LOGIN_NEXT);
    ASSERT_TRUE(Until([&] { return Child(STORE_CHILD_ERROR_LOGIN) != 0; }));
    EXPECT_EQ(Text(link, STORE_LINK_PASSWORD), u"") << "the refused password is not kept";
    // The error box's closing is reported by hand, and the store must take input again afterwards,
    // or the second try below could not be typed.
    FrameNotifyParent(Child(STORE_CHILD_ERROR_LOGIN), UI_ERROR_NOTIFY_CLOSED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));

    Type(link, STORE_LINK_NAME, ACCOUNT_TEST_LOGIN);
    Type(link, STORE_LINK_PASSWORD, ACCOUNT_TEST_PASSWORD);
    Press(STORE_CHILD_LOGIN_NEXT);
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CHECKOUT; }));
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_OPEN);

    // The scan begins before the card is typed, so every block freed while buying is searched for
    // it. The password was typed earlier, but copies of it still held at this point are caught
    // when they are freed.
    FreedScanStart({ACCOUNT_TEST_CARD, ACCOUNT_TEST_PASSWORD});
    Buy();
    if (HasFatalFailure())
        return;
    // The server's own record of the purchase, read after the confirmation. The payment string
    // holds the number and the code as the server got them out of the encrypted block; the words
    // and texts travelled beside it.
    RealmStoreRecord kept = RealmTakeStoreRecord(&m_accounts, ACCOUNT_TEST_ACCOUNT);
    EXPECT_EQ(kept.payment, "4111111111111111:737");
    ASSERT_EQ(kept.purchaseWords.size(), 5u);
    EXPECT_EQ(kept.purchaseWords[1], 1u) << "the card type chosen";
    ASSERT_EQ(kept.purchaseTexts.size(), 13u);
    EXPECT_EQ(kept.purchaseTexts[0], u"1111");
    EXPECT_EQ(kept.purchaseTexts[1], u"Fiona Fixture");
    // No plain text may hold the first eight digits of the card. The last four, "1111", are sent
    // openly and pass, as they are shorter than the run searched for. The code is compared with
    // whole texts, because three digits could turn up inside some other field by chance.
    for (const std::u16string& text : kept.purchaseTexts) {
        EXPECT_EQ(text.find(u"41111111"), std::u16string::npos);
        EXPECT_NE(text, ACCOUNT_TEST_CODE);
    }
    // Destroying the store and stepping once happen inside the scan, so the buffers the pages held
    // until the end are searched as they are freed. Stopping the scan earlier would miss them.
    FrameDestroy(m_store);
    Step();
    const unsigned freed = FreedScanStop();
    for (const char* secret : {"4111111111111111", "fixture12", "Fiona"})
        EXPECT_EQ(Logged(secret), 0u) << secret;
    // The server's copies of the records (with the log-in's password) are
    // read only after the scan.
    unsigned queries = 0;
    // Each match adds one. The first query is answered busy, so a working retry leaves at least
    // two; the count has no upper bound, since the page may ask again for other reasons.
    for (const auto& m : m_auth->Messages())
        queries += m.id == GC_AUTH_SEND_PRICE_QUERY;
    EXPECT_GE(queries, 2u) << "the busy answer was asked again";
    // The skip stands this late so that the checks above run in every build. Only the count of
    // freed blocks depends on the allocation hooks.
    if (!FreedScanAvailable())
        GTEST_SKIP() << "no allocation hooks to watch the freed copies (a build without the "
                        "address sanitizer)";
    EXPECT_EQ(freed, 0u) << "a freed block still held the card or the password";
}

TEST_F(StoreAccountRealmTest, ANewAccountIsCreatedFromBothPagesThenCheckoutOpens)
{
    const OsDate today{2026, 6, 15, 1, 12, 0, 0};
    // Set before the page exists, so that its year list and its age check both work from 15 June
    // 2026. The list then ends at 2026 - 13 = 2013, the year the checks below rely on.
    StoreSetToday(&today);
    Start(RealmAuthOptions{});
    if (HasFatalFailure())
        return;
    Choose(Child(STORE_CHILD_LINK_EXISTING), STORE_LINK_CREATE);
    EXPECT_EQ(StoreGetNextState(m_store), STORE_STATE_CREATE_NEW);
    Press(STORE_CHILD_BTN_NEXT);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CREATE_NEW);
    const uint32_t details = Child(STORE_CHILD_CREATE_NEW);
    ASSERT_TRUE(details);
    Type(details, STORE_NEW_FIRST, u"Fiona");
    Type(details, STORE_NEW_LAST, u"Fixture");
    EXPECT_EQ(StoreAccountGetMask(details), 0x1u);
    // The year list ends 13 years back: its last entry with today's month
    // and a later day is too young.
    const uint32_t years = FrameGetChild(details, STORE_NEW_YEAR);
    const uint32_t lastYear = CtlDropListGetCount(years) - 1;
    EXPECT_EQ(CtlDropListGetItemData(years, lastYear), 2013u);
    // The lists are picked by index from 0: month 5 is June and day 15 is the 16th. With the year
    // 2013 that makes a player who turns thirteen tomorrow, so bit 0x2 stays clear. Day index 14
    // is the 15th, today, and sets it.
    Pick(details, STORE_NEW_MONTH, 5);
    Pick(details, STORE_NEW_DAY, 15);
    Pick(details, STORE_NEW_YEAR, lastYear);
    EXPECT_EQ(StoreAccountGetMask(details) & 0x2, 0u);
    Pick(details, STORE_NEW_DAY, 14);
    EXPECT_EQ(StoreAccountGetMask(details) & 0x2, 0x2u) << "thirteen today";
    Type(details, STORE_NEW_LINE1, u"1 Test Row");
    Type(details, STORE_NEW_CITY, u"Sampletown");
    Type(details, STORE_NEW_POSTAL, u"ZZ1 1ZZ");
    Pick(details, STORE_NEW_COUNTRY, 1);
    Type(details, STORE_NEW_PHONE, u"+44 (0)1632 960000");
    Type(details, STORE_NEW_EMAIL, u"fiona@example.com");
    // 31 is 1 + 2 + 4 + 8 + 16: five groups of fields are now valid. With one of them missing the
    // Next button would not lead on to the log-in page.
    EXPECT_EQ(StoreAccountGetMask(details), 31u);
    EXPECT_EQ(StoreGetNextState(m_store), STORE_STATE_CREATE_LOGIN);
    Press(STORE_CHILD_BTN_NEXT);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CREATE_LOGIN);

    const uint32_t login = Child(STORE_CHILD_CREATE_LOGIN);
    ASSERT_TRUE(login);
    Type(login, STORE_LOGIN_NAME, u"fiona2");
    Type(login, STORE_LOGIN_PASSWORD, u"fixture12");
    Type(login, STORE_LOGIN_CONFIRM, u"FIXTURE12");
    Type(login, STORE_LOGIN_QUESTION, u"Pet?");
    Type(login, STORE_LOGIN_ANSWER, u"Rex");
    // 0x5 is 0x1 + 0x4, so bit 0x2 belongs to the password and its confirmation. "FIXTURE12"
    // differs in case alone, and typing it in the right case completes the mask to 0x7.
    EXPECT_EQ(StoreAccountGetMask(login), 0x5u) << "the confirmation must match exactly";
    Type(login, STORE_LOGIN_CONFIRM, u"fixture12");
    EXPECT_EQ(StoreAccountGetMask(login), 0x7u);
    Press(STORE_CHILD_NEW_NEXT);
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CHECKOUT; }));
    // The pages are still there once the checkout opens, but what was typed has been wiped. The
    // handles taken earlier are used to read both the page in front and the one before it.
    EXPECT_EQ(Text(login, STORE_LOGIN_PASSWORD), u"");
    EXPECT_EQ(Text(details, STORE_NEW_EMAIL), u"");
    const RealmStoreRecord kept = RealmTakeStoreRecord(&m_accounts, ACCOUNT_TEST_ACCOUNT);
    // The billing record is a fixed row of 16 texts read by position: the log-in name and password
    // lead, the first name is at 4 and the e-mail closes it at 15. A field added in the middle
    // would shift these indices.
    ASSERT_EQ(kept.billing.size(), 16u);
    EXPECT_EQ(kept.billing[0], u"fiona2");
    EXPECT_EQ(kept.billing[1], u"fixture12");
    EXPECT_EQ(kept.billing[4], u"Fiona");
    EXPECT_EQ(kept.billing[15], u"fiona@example.com");
    // Drops the fixed date, which is shared by the whole process, so later tests are not left with
    // it.
    StoreSetToday(nullptr);
}

namespace {

// The account pages after the store wiped what was typed into them.
class StoreAccountTest : public StoreAccountRealmTest
{
  protected:
    // The names of the store log-ins the realm received.
    std::vector<std::u16string> LogInsSent()
    {
        std::vector<std::u16string> names;
        // Field 1 of the record is read as a zero-ended UTF-16 string. Repeated names are kept in
        // the order received, so two tries with one name give two entries and the test can count
        // the sends.
        for (const auto& m : m_auth->Messages())
            if (m.id == GC_AUTH_SEND_STORE_LOGIN)
                names.emplace_back(reinterpret_cast<const char16_t*>(
                    GcAuthRecordField(true, m.record.data(), 1)));
        return names;
    }
    // The new account's typed details (the lists keep their choices).
    static void TypeDetails(uint32_t details)
    {
        const std::pair<uint32_t, const char16_t*> fields[] = {
            {STORE_NEW_FIRST, u"Fiona"},          {STORE_NEW_LAST, u"Fixture"},
            {STORE_NEW_LINE1, u"1 Test Row"},     {STORE_NEW_CITY, u"Sampletown"},
            {STORE_NEW_POSTAL, u"ZZ1 1ZZ"},       {STORE_NEW_PHONE, u"01632 960000"},
            {STORE_NEW_EMAIL, u"fiona@example.com"}};
        for (const auto& [code, text] : fields)
            Type(details, code, text);
    }
};

} // namespace

// This error wipes the name as well as the password, so trying again must start from an empty form
// with its button off. The wipe must also reach what the page would send, not just what the edits
// show.
TEST_F(StoreAccountTest, TryAgainAfterAFailedLogInAsksForTheFieldsAgain)
{
    RealmAuthOptions options;
    options.storeLoginRefused = 2; // an error that offers to try again
    Start(options);
    if (HasFatalFailure())
        return;
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    Choose(link, STORE_LINK_LOGIN);
    Type(link, STORE_LINK_NAME, ACCOUNT_TEST_LOGIN);
    Type(link, STORE_LINK_PASSWORD, u"wrong-pass1");
    Press(STORE_CHILD_LOGIN_NEXT);
    ASSERT_TRUE(Until([&] { return Child(STORE_CHILD_ERROR_OPEN) != 0; }));
    EXPECT_EQ(Text(link, STORE_LINK_NAME), u"");
    EXPECT_EQ(Text(link, STORE_LINK_PASSWORD), u"");

    // The cancelled notice is what this box sends for trying again: it returns the store to the
    // log-in state instead of leaving the page.
    FrameNotifyParent(Child(STORE_CHILD_ERROR_OPEN), UI_ERROR_NOTIFY_CANCELLED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LOGIN);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT))) << "nothing to log in with";
    Type(link, STORE_LINK_NAME, ACCOUNT_TEST_LOGIN);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT))) << "the password too";
    Type(link, STORE_LINK_PASSWORD, ACCOUNT_TEST_PASSWORD);
    Press(STORE_CHILD_LOGIN_NEXT);
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CHECKOUT; }));
    // Exactly two sends, the failed one and the good one. A third would mean that the emptied form
    // had been sent in between.
    EXPECT_EQ(LogInsSent(), (std::vector<std::u16string>{ACCOUNT_TEST_LOGIN, ACCOUNT_TEST_LOGIN}));
}

TEST_F(StoreAccountTest, AccountPagesLeftForTheStoreAreFilledAgain)
{
    Start(RealmAuthOptions{});
    if (HasFatalFailure())
        return;
    Choose(Child(STORE_CHILD_LINK_EXISTING), STORE_LINK_CREATE);
    Press(STORE_CHILD_BTN_NEXT);
    const uint32_t details = Child(STORE_CHILD_CREATE_NEW);
    ASSERT_TRUE(details);
    // The lists are picked apart from TypeDetails because wiping the page leaves them as they are.
    // The second filling below types the texts alone, and that has to be enough.
    Pick(details, STORE_NEW_MONTH, 0);
    Pick(details, STORE_NEW_DAY, 0);
    Pick(details, STORE_NEW_YEAR, 80);
    Pick(details, STORE_NEW_COUNTRY, 1);
    TypeDetails(details);
    Press(STORE_CHILD_BTN_NEXT);
    const uint32_t login = Child(STORE_CHILD_CREATE_LOGIN);
    ASSERT_TRUE(login);
    Type(login, STORE_LOGIN_NAME, u"fiona2");
    Type(login, STORE_LOGIN_PASSWORD, u"fixture12");
    Type(login, STORE_LOGIN_CONFIRM, u"fixture12");
    Type(login, STORE_LOGIN_QUESTION, u"Pet?");
    Type(login, STORE_LOGIN_ANSWER, u"Rex");
    ASSERT_TRUE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT)));

    // Back to the store: both pages are wiped; coming back, neither lets
    // the player on before it is filled again.
    Press(STORE_CHILD_BTN_PREV);
    Press(STORE_CHILD_BTN_PREV);
    // The two steps back lead from the new log-in through the details to the link page, and Cancel
    // there returns to the start page.
    Press(STORE_CHILD_BTN_CANCEL);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    // Only bit 0x1, the names, is checked on the details page, since the date lists keep their
    // choices and their bit may remain. The log-in page holds nothing but typed texts, so its
    // whole mask must be 0.
    EXPECT_EQ(StoreAccountGetMask(details) & 0x1u, 0u);
    EXPECT_EQ(StoreAccountGetMask(login), 0u);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    // The choice to create an account is still set on the link page, so Next works without
    // choosing again.
    Press(STORE_CHILD_BTN_NEXT);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CREATE_NEW);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT))) << "the details are empty";
    TypeDetails(details);
    Press(STORE_CHILD_BTN_NEXT);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CREATE_LOGIN);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT))) << "the log-in is empty";
    for (const auto& m : m_auth->Messages())
        EXPECT_NE(m.id, GC_AUTH_SEND_STORE_BILLING) << "nothing was sent";
}

TEST(StorePhoneRules, LinkSlotsAndProviderPages)
{
    // Rows with a provider's link map to a slot, and several rows may share one, as 37 and 42
    // share 0. A row without a link gives -1, which the address function below answers with an
    // empty string.
    struct Case
    {
        uint32_t row;
        int slot;
    } slots[] = {{19, 1}, {37, 0}, {42, 0}, {55, 2}, {49, 3}, {53, 7}, {63, -1}, {43, -1}};
    for (const Case& c : slots)
        EXPECT_EQ(StorePhoneLinkSlot(c.row), c.slot) << c.row;
    // The base is given without a closing slash and the addresses still have one before the page
    // name. The first argument picks the page: 0 is privacy, 1 support and 2 terms.
    ASSERT_TRUE(StorePhoneSetProviderBase(u"https://pay.example.invalid"));
    EXPECT_EQ(StorePhoneLinkUrl(0, 1, 0, 0),
              "https://pay.example.invalid/privacy.aspx?ProviderID=921");
    EXPECT_EQ(StorePhoneLinkUrl(1, 1, 0, 1),
              "https://pay.example.invalid/support.aspx?ProviderID=911");
    EXPECT_EQ(StorePhoneLinkUrl(2, 1, 1, 0),
              "https://pay.example.invalid/terms.aspx?ProviderID=941&langID=2");
    EXPECT_EQ(StorePhoneLinkUrl(0, 2, 0, 0), "") << "slot 2 has no page for method 0";
    EXPECT_EQ(StorePhoneLinkUrl(0, -1, 0, 0), "");
    // Only https addresses are taken.
    EXPECT_FALSE(StorePhoneSetProviderBase(u"http://pay.example.invalid/"));
    EXPECT_FALSE(StorePhoneSetProviderBase(u"https://pay.example.invalid/ x"));
    // Neither refused address has replaced the base: the one accepted at the start is still in
    // use.
    EXPECT_EQ(StorePhoneLinkUrl(0, 0, 0, 0),
              "https://pay.example.invalid/privacy.aspx?ProviderID=922");
    // The base belongs to the process, not to a page, so the test does not leave its own address
    // behind. This one also shows that a closing slash is accepted.
    ASSERT_TRUE(StorePhoneSetProviderBase(u"https://payments.provider.invalid/"));

    StorePhoneInfo info{};
    StorePhoneInfo out;
    StrCopy(info.country, u"DE", 4);
    EXPECT_TRUE(StorePhoneInfoParse(&info, sizeof(info), &out));
    // The record must have its full size; one byte less is refused before the contents can matter.
    EXPECT_FALSE(StorePhoneInfoParse(&info, sizeof(info) - 1, &out));
    info.currency = 4;
    EXPECT_FALSE(StorePhoneInfoParse(&info, sizeof(info), &out));
    // The currency goes back to an accepted value first, so that the last refusal can come only
    // from the text that fills its array without a terminator.
    info.currency = 0;
    std::fill(std::begin(info.service1), std::end(info.service1), u'7');
    EXPECT_FALSE(StorePhoneInfoParse(&info, sizeof(info), &out)) << "an unended service text";
}

TEST_F(StoreAccountRealmTest, ThePhonePageShowsTheServiceAndSendsTheCode)
{
    // The styles must stand before the page is made and stay for the whole test, because the
    // price's font height is compared with that of style 7 below.
    const CUiTestTextStyles styles(10);
    RealmAuthOptions options;
    options.phoneCountry = u"DE";
    Start(options, true);
    if (HasFatalFailure())
        return;
    StoreCart* cart = StoreGetCart(m_store);
    // A row the row check refuses is never paid by phone.
    StoreCartSetPhoneRow(cart, 63);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    const uint32_t admitted = 63;
    // Row 63 is admitted just for the next call and the list is cleared right after it. The list
    // is shared by the process and points at a local variable here, so it must not outlast the
    // test.
    StoreCartSetAdmittedRows(&admitted, 1);
    StoreCartSetPhoneRow(cart, 63); // the store turns to the phone payment
    StoreCartSetAdmittedRows(nullptr, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_PHONE_PAYMENT);
    const uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
    ASSERT_TRUE(page);
    // The page was made while the row was admitted: both method tiles; the
    // text method is chosen.
    const uint32_t tile = FrameGetChild(page, STORE_PHONE_TILE1);
    ASSERT_TRUE(FrameIsShown(tile));
    // Each tile asks the page whether its method is the chosen one.
    auto chosen = [&](uint32_t code) {
        // Starts at 7, which is neither answer, so a page that ignores the question fails both
        // comparisons instead of passing as "not chosen".
        uint32_t answer = 7;
        FrameNotifyParent(FrameGetChild(page, code), STORE_PHONE_TILE_NOTIFY_IS_CHOSEN, 0,
                          reinterpret_cast<uintptr_t>(&answer));
        return answer;
    };
    EXPECT_EQ(chosen(STORE_PHONE_TILE0), 0u);
    EXPECT_EQ(chosen(STORE_PHONE_TILE1), 0u) << "no method before a click";
    FrameNotifyParent(tile, STORE_PHONE_TILE_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(chosen(STORE_PHONE_TILE0), 0u);
    EXPECT_EQ(chosen(STORE_PHONE_TILE1), 1u);
    const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL1);
    // The panel's information comes from the server, so both conditions are waited for: the panel
    // is up and the page takes input again.
    ASSERT_TRUE(Until([&] { return FrameIsShown(panel) && FrameIsEnabled(page); }));
    EXPECT_EQ(StorePhonePanelService(panel), u"Text line service");
    // The price draws in text style 7, as the row's name and the instructions do.
    EXPECT_EQ(FrameGetFontHeight(FrameGetChild(panel, 7)), FrameTextStyleGetHeight(7));
    const uint32_t send = FrameGetChild(panel, STORE_PHONE_SEND);
    EXPECT_FALSE(FrameIsEnabled(send));
    const uint32_t code = FrameGetChild(panel, STORE_PHONE_CODE);
    // Setting the text does not stand in for typing, so the change notice is sent by hand; the
    // panel checks the code on that notice and unlocks the Send button.
    CtlEditSetText(code, u"123456789");
    FrameNotifyParent(code, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(send));
    FrameNotifyParent(send, CTLBTN_NOTIFY_CLICKED, 0, 0);
    // The button goes off within the click, so the code cannot be sent a second time while the
    // answer is on its way.
    EXPECT_FALSE(FrameIsEnabled(send));
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CONFIRM; }));
    bool sent = false;
    for (const auto& m : m_auth->Messages())
        sent |= m.id == 51;
    EXPECT_TRUE(sent);
}

// The number panel's pictures: the banner, the two rules, the provider's
// logo and the "GB" logo, which only the call method's panel shows and
// only for a "GB" service.
TEST_F(StoreAccountRealmTest, ThePhonePanelsPicturesAndWhereTheyStand)
{
    Start(RealmAuthOptions{}, true);
    if (HasFatalFailure())
        return;
    const uint32_t admitted = 63;
    StoreCartSetAdmittedRows(&admitted, 1);
    StoreCartSetPhoneRow(StoreGetCart(m_store), 63);
    StoreCartSetAdmittedRows(nullptr, 0);
    const uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
    ASSERT_TRUE(page);
    // No store form places the page in this test, so it gets the window's size by hand; the panel
    // is laid out inside it on the next step.
    FrameSetRect(page, FramePoint{0, 0}, FramePoint{1024, 768});
    Step();
    FrameNotifyParent(FrameGetChild(page, STORE_PHONE_TILE0), STORE_PHONE_TILE_NOTIFY_CLICKED, 0,
                      0);
    const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL0);
    ASSERT_TRUE(Until([&] { return FrameIsShown(panel) && FrameIsEnabled(page); }));
    Step();
    // Positions are the lower left corner and y grows upwards, so the rectangle reads left,
    // bottom, right, top, and "under" in the checks below means a smaller y.
    auto box = [&](uint32_t code) {
        FramePoint pos{}, size{};
        FrameGetGeometry(FrameGetChild(panel, code), &pos, &size, nullptr, nullptr);
        return FrameRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    // Asked of a child, the third output is the client size of its parent, here the panel. The
    // pictures keep 25 units from each edge: a panel 500 wide would leave 25 to 475 for them.
    FramePoint client{};
    FrameGetGeometry(FrameGetChild(panel, STORE_PHONE_BANNER), nullptr, nullptr, &client, nullptr);
    const FrameRect inner{25, 25, client.x - 25, client.y - 25};

    const FrameRect banner = box(STORE_PHONE_BANNER);
    EXPECT_NEAR(banner.left, inner.left, 0.5f);
    EXPECT_NEAR(banner.top, inner.top, 0.5f);
    EXPECT_NEAR(banner.right - banner.left, 128, 0.5f);
    EXPECT_NEAR(banner.top - banner.bottom, 44, 0.5f);
    const FrameRect ruleTop = box(STORE_PHONE_RULE_TOP);
    const FrameRect ruleBottom = box(STORE_PHONE_RULE_BOTTOM);
    for (const FrameRect& rule : {ruleTop, ruleBottom}) {
        EXPECT_NEAR(rule.left, inner.left, 0.5f);
        EXPECT_NEAR(rule.right, inner.right, 0.5f) << "a rule runs across the panel";
        EXPECT_NEAR(rule.top - rule.bottom, 16, 0.5f);
    }
    // From the top down the panel runs banner, upper rule, instructions and code, logos, lower
    // rule, links. These comparisons hold the order without fixing the gaps, so spacing may change
    // but nothing may overlap.
    EXPECT_LE(ruleTop.top, banner.bottom);
    EXPECT_GE(ruleBottom.bottom, box(STORE_PHONE_TERMS).top) << "the links lie under the rule";
    EXPECT_NEAR(box(STORE_PHONE_TERMS).bottom, inner.bottom, 0.5f);
    const FrameRect logo = box(STORE_PHONE_LOGO);
    const FrameRect logoGb = box(STORE_PHONE_LOGO_GB);
    EXPECT_NEAR(logo.left, inner.left, 0.5f);
    EXPECT_NEAR(logo.right - logo.left, 128, 0.5f);
    EXPECT_NEAR(logo.top - logo.bottom, 128, 0.5f);
    EXPECT_NEAR(logoGb.right, inner.right, 0.5f);
    EXPECT_NEAR(logoGb.right - logoGb.left, 222, 0.5f);
    EXPECT_NEAR(logoGb.top - logoGb.bottom, 27, 0.5f);
    EXPECT_GE(logo.bottom, ruleBottom.top);
    EXPECT_NEAR(logoGb.bottom, logo.bottom, 0.5f);
    // The instructions, the code and the help link between the logos and
    // the upper rule.
    for (uint32_t code : {STORE_PHONE_INSTRUCTIONS, STORE_PHONE_CODE, STORE_PHONE_HELP_LINK}) {
        EXPECT_GE(box(code).bottom, logo.top) << code;
        EXPECT_LE(box(code).top, ruleTop.bottom) << code;
    }
    EXPECT_LE(box(STORE_PHONE_CODE).top, box(STORE_PHONE_INSTRUCTIONS).bottom);
    // The row's name heads the panel.
    TArray<char16_t> name;
    // The name is compared in its coded form, by text id, so the check does not depend on the
    // translated title.
    CtlTextMlGetCoded(FrameGetChild(panel, 8), &name);
    EXPECT_EQ(std::u16string(name.Ptr()), UiTestCoded(TextEncodeId(ConstStoreGet(63)->title)));

    // A method tile holds its picture, price and name.
    const uint32_t tile = FrameGetChild(page, STORE_PHONE_TILE0);
    FramePoint tileSize{};
    FrameGetGeometry(tile, nullptr, &tileSize, nullptr, nullptr);
    EXPECT_GE(tileSize.x, 128);
    for (uint32_t code = 0; code < 3; ++code) {
        FramePoint pos{}, size{}, client{};
        FrameGetGeometry(FrameGetChild(tile, code), &pos, &size, &client, nullptr);
        EXPECT_GT(size.x * size.y, 0) << code;
        EXPECT_TRUE(pos.x >= 0 && pos.y >= 0 && pos.x + size.x <= client.x &&
                    pos.y + size.y <= client.y)
            << "tile child " << code << " at " << pos.x << "," << pos.y << " size " << size.x
            << "x" << size.y;
    }

    // The "GB" logo by panel and the service's country; a country that is
    // neither keeps the last one.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_LOGO_GB)));
    // The rows must run in this order, as a panel remembers its last state: "FR" leaves the logo
    // hidden after "DE" and shown after "GB". The information is sent straight to the panel, with
    // no server in between.
    struct Case
    {
        uint32_t panel;
        const char16_t* country;
        bool shown;
    } cases[] = {
        {STORE_PHONE_PANEL0, u"DE", false}, {STORE_PHONE_PANEL0, u"FR", false},
        {STORE_PHONE_PANEL0, u"GB", true},  {STORE_PHONE_PANEL0, u"FR", true},
        {STORE_PHONE_PANEL1, u"GB", false},
    };
    for (const Case& c : cases) {
        StorePhoneInfo info{};
        StrCopy(info.country, c.country, 4);
        const uint32_t target = FrameGetChild(page, c.panel);
        FrameSendMessage(target, STORE_PHONE_PANEL_MSG_INFO, &info, nullptr);
        EXPECT_EQ(FrameIsShown(FrameGetChild(target, STORE_PHONE_LOGO_GB)), c.shown)
            << c.panel << " " << char(c.country[0]) << char(c.country[1]);
    }
}

namespace {

// Counts the placements of the frames it subclasses: the frame system asks
// a frame for its margins whenever it measures it or sets it in place
// again, moved or not.
unsigned s_phonePlacements = 0;
int32_t PhoneRectCountProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_MARGINS)
        ++s_phonePlacements;
    // Each message still goes to the frame's own procedure; without that the margins would not be
    // answered and the frame would stop working as a tile or panel.
    return FrameCallBaseProc(hdr, msg, out);
}

} // namespace

TEST_F(StoreAccountRealmTest, ThePhonePanelsSlideInAndTheHelpFadesInAndOut)
{
    Start(RealmAuthOptions{}, true);
    if (HasFatalFailure())
        return;
    const uint32_t admitted = 63;
    StoreCartSetAdmittedRows(&admitted, 1);
    StoreCartSetPhoneRow(StoreGetCart(m_store), 63);
    StoreCartSetAdmittedRows(nullptr, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_PHONE_PAYMENT);
    const uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
    ASSERT_TRUE(page);
    // Plays time in steps of a sixtieth of a second, so tick(2) is about 120 render messages, each
    // followed by a step of the same length. The slides and fades advance with these, so a
    // position read before a tick is the starting one.
    auto tick = [&](float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            float dt = 1.0f / 60;
            FrMsgBroadcast(FRAME_MSG_RENDER, &dt, nullptr);
            Step(dt);
        }
    };
    auto at = [](uint32_t frame) {
        FramePoint pos{}, size{};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return std::pair{pos, size};
    };
    // The store's forms place the page over the window (no forms here).
    FrameSetRect(page, FramePoint{0, 0}, FramePoint{1024, 768});
    Step();
    const FramePoint pageSize = at(page).second;
    // Makes sure the page really took the size given above, as the expected places below are
    // computed from it.
    ASSERT_GT(pageSize.x, 600);
    const uint32_t tile0 = FrameGetChild(page, STORE_PHONE_TILE0);
    const uint32_t panel0 = FrameGetChild(page, STORE_PHONE_PANEL0);
    const uint32_t panel1 = FrameGetChild(page, STORE_PHONE_PANEL1);
    // Runs through the codes from the first tile to the last panel as one unbroken range, so both
    // tiles and both panels are counted. Renumbering these codes would change what is measured.
    for (uint32_t code = STORE_PHONE_TILE0; code <= STORE_PHONE_PANEL1; ++code)
        FrameSubclass(FrameGetChild(page, code), PhoneRectCountProc, 0);
    // The children's placements over some seconds of render ticks.
    auto moves = [&](float seconds) {
        s_phonePlacements = 0;
        tick(seconds);
        return s_phonePlacements;
    };

    // The tiles rise from below the page to its middle, a third of the way
    // across; the panels wait above the page.
    EXPECT_LT(at(tile0).first.y, 0);
    // Two seconds let the slide finish. The tile is then judged by its centre, its position plus
    // half its size: on a page 1024 wide that is 0.33 * 1024, about 338.
    tick(2);
    auto [tilePos, tileSize] = at(tile0);
    EXPECT_NEAR(tilePos.x + tileSize.x / 2, 0.33f * pageSize.x, 1);
    EXPECT_NEAR(tilePos.y + tileSize.y / 2, pageSize.y / 2, 1);
    EXPECT_GE(at(panel0).first.y, pageSize.y);
    EXPECT_EQ(moves(1), 0u) << "the tiles at rest are not set in place every tick";

    // The call method's information: its panel comes up from far below to
    // the centre, the tiles go to the left edge, the other panel stays up.
    FrameNotifyParent(tile0, STORE_PHONE_TILE_NOTIFY_CLICKED, 0, 0);
    ASSERT_TRUE(Until([&] { return FrameIsShown(panel0) && FrameIsEnabled(page); }));
    // Read before any tick, so this is where the slide begins. A tenth of a second later the panel
    // must still be below the page's lower edge at 0.
    EXPECT_LT(at(panel0).first.y, -1000);
    tick(0.1f);
    EXPECT_LT(at(panel0).first.y, 0) << "the panel slides, it does not jump";
    tick(2);
    auto [panelPos, panelSize] = at(panel0);
    EXPECT_NEAR(panelPos.x, (pageSize.x - panelSize.x) / 2, 1);
    EXPECT_NEAR(panelPos.y, (pageSize.y - panelSize.y) / 2, 1);
    EXPECT_NEAR(at(tile0).first.x, 10, 1);
    EXPECT_GE(at(panel1).first.y, pageSize.y);
    EXPECT_EQ(StorePhonePanelService(panel0), u"Per message");
    EXPECT_EQ(moves(1), 0u);

    // A new page size sets them going again, towards their new places.
    FrameSetRect(page, FramePoint{0, 0}, FramePoint{900, 700});
    EXPECT_GT(moves(2), 0u);
    EXPECT_EQ(moves(1), 0u);
    std::tie(panelPos, panelSize) = at(panel0);
    EXPECT_NEAR(panelPos.x, (900 - panelSize.x) / 2, 1);
    EXPECT_NEAR(panelPos.y, (700 - panelSize.y) / 2, 1);
    EXPECT_NEAR(at(tile0).first.x, 10, 1);

    // The help link opens the overlay once, fading in; its button fades it
    // out and it goes away.
    const uint32_t link = FrameGetChild(panel0, STORE_PHONE_HELP_LINK);
    ASSERT_TRUE(FrameIsShown(link));
    FrameNotifyParent(link, CTLTEXTML_NOTIFY_CLICKED, 0, 0);
    const uint32_t help = FrameGetChild(panel0, STORE_PHONE_HELP);
    ASSERT_TRUE(help);
    // Nothing has ticked since the click, so the overlay exists but is still almost invisible.
    // Half a second is enough for the whole fade, in either direction.
    EXPECT_LT(FrameGetOpacity(help), 0.01f);
    FrameNotifyParent(link, CTLTEXTML_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(FrameGetChild(panel0, STORE_PHONE_HELP), help) << "one overlay at a time";
    tick(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(help), 1);
    TArray<char16_t> first;
    CtlTextMlGetCoded(FrameGetChild(help, 7), &first);
    EXPECT_EQ(std::u16string(first.Ptr()),
              UiTestCoded(TextEncode(63377, TEXT_PARAM_LITERAL_1, u"Per message", 0)))
        << "the first step names the service";
    FrameNotifyParent(FrameGetChild(help, 14), CTLBTN_NOTIFY_CLICKED, 0, 0);
    tick(0.5f);
    // The lookup gives 0 once the overlay has faded out, so it is destroyed and not merely hidden,
    // and the help link can open a new one.
    EXPECT_FALSE(FrameGetChild(panel0, STORE_PHONE_HELP));
}
