// The store window against the test realm's log-in server on loopback: the
// open, catalogue, store log-in and purchase results as the network client
// delivers them, with the log-in and checkout pages filled as a player
// fills them.
#include "game/ui/store/store.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storebrowse.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storeshopcart.h"

#include "base/os/win32/exe/exetime.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/event/evtint.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/ui/uilang.h"
#include "tests/game/ui/store/storetest.h"
#include "tests/game/ui/uitest.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realm/realmclientlogin.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One limit for the client log-in and for each Until wait. It caps a single wait, so a test with
// several waits may take longer in all.
const unsigned STOREREALM_WAIT_MS = 20000;
// SetUp registers this pair as the account's store log-in and the purchase test types the same
// pair into the log-in page, so both sides must use these constants.
const char16_t STOREREALM_LOGIN[] = u"shopper";
const char16_t STOREREALM_PASSWORD[] = u"fixture-pass";

// Runs one store window against one realm server. SetUp only prepares accounts; each test fills in
// its RealmAuthOptions and calls Start itself, because the server takes its options when it is
// constructed.
class StoreRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before going on.
        if (HasFatalFailure())
            return;
        // Fixes both territories at 0, so that results don't depend on the machine. TearDown puts
        // an empty environment back.
        UiLanguageEnv env = {};
        env.getInstallTerritory = [] { return 0; };
        env.getAccountTerritory = [] { return 0u; };
        UiLanguageSetEnv(env);
        m_accounts.AddAccount(u"store@realm.invalid", u"unused", {u"Ann Bell"});
        m_accounts.With(u"store@realm.invalid", [](RealmAccount& a) {
            // Name and password are joined by a colon, here "shopper:fixture-pass".
            a.storeLogin = std::u16string(STOREREALM_LOGIN) + u":" + STOREREALM_PASSWORD;
        });
        m_accounts.AddPortalUser(u"store", u"unused", {u"store@realm.invalid"});
    }
    void TearDown() override
    {
        // m_store is still 0 when Start failed early. The window goes first, while the client and
        // the server it talks to still exist.
        if (m_store && FrameIsValid(m_store))
            FrameDestroy(m_store);
        // m_started is set before the log-in, so a log-in that fails halfway still gets its client
        // closed.
        if (m_started)
            GcApiClose();
        // Done here rather than left to the destructor, so the server is gone before the base
        // fixture is torn down. It works on m_accounts, which must outlive it.
        m_auth.reset();
        UiLanguageSetEnv(UiLanguageEnv{});
        UiTest::TearDown();
    }
    // Takes the options by value, since it overwrites one of them. A failed ASSERT leaves only
    // this function, with m_store still 0.
    void Start(RealmAuthOptions options)
    {
        // Replaces whatever payment options the test set, so Buy finds the same offer in each
        // test.
        options.paymentOptions = {{1, 0xFFFFFFFFu}};
        m_auth = std::make_unique<CRealmAuthServer>(options, &m_accounts);
        ASSERT_TRUE(m_auth->Start());
        m_started = true;
        ASSERT_TRUE(RealmClientLogIn(&m_accounts, m_auth->Port(), u"store", u"unused",
                                     u"store@realm.invalid", m_env.Context(),
                                     STOREREALM_WAIT_MS));
        EventSetHandler(EVENT_MESSAGE, FrameOnMessage, -1);
        StoreCreateRec create{7, 0, 0};
        m_store = FrameCreate(0, 64, 4, StoreProc, &create, u"Store");
        FrameSetRect(m_store, FramePoint{0, 0}, FramePoint{1024, 768});
    }
    // Gives false when the limit passes first, so callers wrap it in ASSERT_TRUE.
    bool Until(const std::function<bool()>& done) { return StepUntil(done, STOREREALM_WAIT_MS); }
    // Looks the child up anew on each call, as pages come and go with the store's state; 0 means
    // there is no such child.
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_store, code); }
    void Press(uint32_t code) { StoreTestPress(m_store, code); }
    // Pays for the cart on the checkout page as a player does: the card the
    // realm offers, a card number and an address, then the purchase button.
    void Buy()
    {
        const uint32_t page = Child(STORE_CHILD_CHECKOUT);
        ASSERT_TRUE(page);
        // The page is filled only once bit 0x4 of its mask is set.
        ASSERT_TRUE(Until([&] { return (StoreCheckoutGetMask(page) & 0x4) != 0; }));
        StoreTestFillCheckout(page, u"Ann Bell", u"4111111111111111", u"737");
        Press(STORE_CHILD_CHECKOUT_NEXT);
    }
    // The products and quantities of the purchases the realm received.
    std::vector<std::pair<uint32_t, uint32_t>> Ordered()
    {
        std::vector<std::pair<uint32_t, uint32_t>> ordered;
        for (const auto& m : m_auth->Messages()) {
            // Purchases are appended to one list in the order received, so comparing it with a
            // single pair also proves that nothing was ordered twice.
            if (m.id != GC_AUTH_SEND_STORE_PURCHASE)
                continue;
            unsigned idBytes = 0, quantityBytes = 0;
            // Fields 21 and 23 are parallel arrays of 4-byte numbers: the id at one offset belongs
            // to the quantity at the same offset.
            const uint8_t* ids = GcAuthRecordField(true, m.record.data(), 21, &idBytes);
            const uint8_t* quantities =
                GcAuthRecordField(true, m.record.data(), 23, &quantityBytes);
            // Stops at the shorter array: 8 bytes of ids with 4 bytes of quantities give one pair.
            for (unsigned at = 0; at + 4 <= idBytes && at + 4 <= quantityBytes; at += 4) {
                uint32_t id = 0, quantity = 0;
                // Copied bytewise because the field may start at an unaligned address in the
                // record.
                std::memcpy(&id, ids + at, 4);
                std::memcpy(&quantity, quantities + at, 4);
                ordered.emplace_back(id, quantity);
            }
        }
        return ordered;
    }

    // Declared before m_auth, so it is destroyed after the server that points to it.
    CRealmAccounts m_accounts;
    std::unique_ptr<CRealmAuthServer> m_auth;
    bool m_started = false;
    uint32_t m_store = 0;
};

} // namespace

TEST_F(StoreRealmTest, AStoreLogInLeadsThroughTheCatalogueToAPurchase)
{
    RealmAuthOptions options;
    // The start page still opens and can be browsed, but the session state stays at none until the
    // player logs in.
    options.storeOpenResult = STORE_OPEN_NO_ACCOUNT;
    options.storeRows = RealmStoreRows();
    Start(options);
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_START_PAGE; }));
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_NONE);
    float prices[4];
    // The four prices are indexed by currency, whichever one the cart uses: index 1 is read for
    // row 63 and index 2 for row 84.
    StoreCartGetPrices(63, prices);
    EXPECT_EQ(prices[1], 4.99f);
    StoreCartGetPrices(84, prices);
    EXPECT_EQ(prices[2], 6.74f);

    StoreCart* cart = StoreGetCart(m_store);
    StoreCartAdd(cart, 63);
    // Without a session, checkout leads to the log-in page; with one, as in the browsing test, it
    // goes straight to the checkout page.
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);
    const uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
    const uint32_t logIn = FrameGetChild(link, STORE_LINK_LOGIN);
    CtlBtnSetChecked(logIn, true);
    // Sent by hand, as a player's click would, so that the page learns of the choice.
    FrameNotifyParent(logIn, CTLBTN_NOTIFY_CHECKED, 0, 0);
    StoreTestType(link, STORE_LINK_NAME, STOREREALM_LOGIN);
    StoreTestType(link, STORE_LINK_PASSWORD, STOREREALM_PASSWORD);
    Press(STORE_CHILD_LOGIN_NEXT);
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_PENDING);
    // Result 55 keeps the session pending; the catalogue (56) that follows
    // opens it and moves to checkout.
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CHECKOUT; }));
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_OPEN);
    EXPECT_TRUE(FrameIsEnabled(m_store));

    Buy();
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CONFIRM; }));
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_EQ(StoreGetNextState(m_store), STORE_NEXT_READY);
    // The order carries product ids, not row numbers: row 63 sells product 40.
    EXPECT_EQ(Ordered(), (std::vector<std::pair<uint32_t, uint32_t>>{{40, 1}})) << "row 63";
}

TEST_F(StoreRealmTest, ACatalogueInAStrangeCurrencyIsRefused)
{
    RealmAuthOptions options;
    options.storeRows = RealmStoreRows();
    // Currencies run from 0 to 3, so 4 is the first value the catalogue parser refuses.
    options.storeCurrency = 4;
    Start(options);
    ASSERT_TRUE(Until([&] { return Child(STORE_CHILD_ERROR_CATALOGUE) != 0; }));
    // The refused catalogue must not lead to the start page.
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);
    EXPECT_GE(Logged("Store catalogue refused"), 1u);
}

TEST_F(StoreRealmTest, BrowsingShowsOnlyAdmittedRowsPricedByTheRealmThenAnOrderIsConfirmed)
{
    RealmAuthOptions options;
    options.storeRows = RealmStoreRows();
    Start(options);
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_START_PAGE; }));
    // The default rule: category 1 shows no featured row and no tile.
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(1), nullptr);
    // The pages move on the render tick.
    auto rendered = [&](unsigned frames) {
        // Each frame gives the windows and the client the same 1/60 second, so 30 frames are half
        // a second and 60 a full one.
        for (unsigned i = 0; i < frames; ++i) {
            float seconds = 1.0f / 60;
            FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
            Step(seconds);
        }
    };
    rendered(30);
    StoreBrowseState state{};
    ASSERT_TRUE(StoreBrowseGetState(Child(STORE_CHILD_STORE), &state));
    EXPECT_EQ(state.listTarget, 0.0f);
    // -1 stands for no featured row.
    EXPECT_EQ(state.row, uint32_t(-1));
    uint32_t rows[4] = {};
    const uint32_t list = FrameGetChild(Child(STORE_CHILD_STORE), STORE_BROWSE_LIST);
    EXPECT_EQ(StoreItemListGetRows(list, rows, 4), 0u);

    // Admitted rows: category 0 features row 63 at the realm's price; the
    // skill pack of category 1 shows its details and price too.
    const uint32_t admitted[] = {63, 53};
    StoreCartSetAdmittedRows(admitted, 2);
    // The category is sent again so that the page picks its row under the new admission list.
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(0), nullptr);
    ASSERT_TRUE(StoreBrowseGetState(Child(STORE_CHILD_STORE), &state));
    EXPECT_EQ(state.row, 63u);
    StoreCart* cart = StoreGetCart(m_store);
    EXPECT_EQ(StoreDetailsPrice(cart, 63).price[cart->currency], 4.99f);
    // The featured row changes at once, but the list is read only after a second of frames.
    rendered(60);
    ASSERT_EQ(StoreItemListGetRows(list, rows, 4), 1u);
    EXPECT_EQ(rows[0], 63u);
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(1), nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(53), nullptr);
    // Read again after the row is shown, because state.front names the panel now in front and the
    // details are taken from it.
    ASSERT_TRUE(StoreBrowseGetState(Child(STORE_CHILD_STORE), &state));
    const uint32_t panel = FrameGetChild(Child(STORE_CHILD_STORE), state.front);
    const uint32_t details = CtlViewGetPage(panel);
    EXPECT_EQ(StoreDetailsGetRow(details), 53u);
    EXPECT_EQ(StoreDetailsPrice(cart, 53).price[cart->currency], 9.99f);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_SKILLS_TOGGLE)));
    // Opening the skill list, then another row: the list hides, the toggle
    // unchecks.
    const uint32_t toggle = FrameGetChild(details, STORE_DETAILS_SKILLS_TOGGLE);
    FrameNotifyParent(toggle, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_SKILLS)));
    // The message names row 53 again, so the skill list closes even when the row stays the same.
    FrameSendMessage(details, STORE_DETAILS_MSG_SHOW, StoreMsgParam(53), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_SKILLS)));
    EXPECT_FALSE(CtlBtnGetChecked(toggle));

    // Added from the details, bought, confirmed: continue shopping returns
    // to the start page with an empty cart.
    FrameNotifyParent(FrameGetChild(details, STORE_DETAILS_ADD), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(cart, 53), 1u);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    Buy();
    ASSERT_TRUE(Until([&] { return StoreGetState(m_store) == STORE_STATE_CONFIRM; }));
    EXPECT_EQ(Ordered(), (std::vector<std::pair<uint32_t, uint32_t>>{{28, 1}}))
        << "the skill pack of row 53";
    TArray<char16_t> coded;
    // Child 2 of the page holds the order number. Coded texts are compared, so the expectation
    // needs no translated string.
    CtlTextGetCoded(FrameGetChild(Child(STORE_CHILD_CONFIRM), 2), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncode(34894, TEXT_PARAM_LITERAL_1, u"3", TEXT_PARAM_END)))
        << "the realm's order number";
    FrameNotifyParent(FrameGetChild(Child(STORE_CHILD_CONFIRM), 0), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    // The cart pointer taken earlier still serves: the cart is emptied, not replaced.
    EXPECT_EQ(cart->entries.Count(), 0u);
}
