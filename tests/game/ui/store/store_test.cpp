// The store window: its session with the log-in server's results, the page
// states, checkout availability, the navigation bar and cart summary, the
// backdrop's smoothing and the hold on secrets.
#include "game/ui/store/store.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeerror.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/dialog/dlgmsg.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uilang.h"
#include "engine/event/evtint.h"
#include "game/ui/uishot.h"
#include "tests/game/ui/store/storetest.h"
#include "tests/game/ui/uitest.h"
#include "tests/support/secret/freedscan.h"
#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "platform/dbghelp/dbghelp.h"
#include "base/os/win32/osclip.h"
#include "engine/controls/ctlbase.h"
#include "tools/content/contentstore.h"
#include "tools/content/contentui.h"
#include "engine/gr/record/grddidraws.h"
#include "base/rtl/handle.h"
#include "base/os/win32/osansi.h"
#include "game/ui/ui.h"
#include "game/ui/uitext.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace {

// Child code of each frame that sent STORE_NOTIFY_CLOSED, in order of arrival. StoreTestParentProc
// fills this list and the next, and SetUp empties both, so a test reads just its own store's
// reports.
std::vector<uintptr_t> s_storeTestClosed;
// The value each STORE_MSG_PURCHASE_DONE carried: 0 after a failed purchase, 1 after a completed
// one.
std::vector<uint32_t> s_storeTestPurchase;

// Plays the window that owns the store. Notifications end here with 0 even when they are not
// recorded, and messages it does not know go on to the base procedure.
int32_t StoreTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == STORE_NOTIFY_CLOSED)
            s_storeTestClosed.push_back(rec->childCode);
        return 0;
    }
    if (hdr->msgId == STORE_MSG_PURCHASE_DONE) {
        s_storeTestPurchase.push_back(StoreMsgValue(msg));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// A file of this process's own in the temporary folder (the suites of this
// binary run side by side in processes of their own), opened for writing.
std::string StoreTestTempFile(const char* stem, int* fd)
{
    // mkstemp writes the chosen name over the six X characters in place, so the returned path is
    // the real file. The caller closes the descriptor and removes the file.
    std::string path = testing::TempDir() + stem + "-XXXXXX";
    *fd = mkstemp(path.data());
    // A failure is recorded but does not stop the function, so the caller goes on with a
    // descriptor of -1 and its own checks fail as well.
    EXPECT_GE(*fd, 0) << path;
    return path;
}

// The UI's forms (the store's pages are placed by them), loaded once: the
// frame system keeps forms for the process.
void StoreTestLoadForms()
{
    // The flag lives as long as the process, not the fixture, so SetUp can call this for each test
    // and only the first call does the work.
    static bool s_loaded;
    if (s_loaded)
        return;
    // Set before the work starts, so a load that fails is reported once and not tried again by
    // later tests.
    s_loaded = true;
    for (const ContentArtFile& file : ContentUiBuild())
        if (file.fileId == UI_FORMS_FILE_ID) {
            // The frame system loads forms by file name, so the built bytes take a detour through
            // a temporary file.
            int fd = -1;
            const std::string path = StoreTestTempFile("storetestforms", &fd);
            EXPECT_EQ(write(fd, file.bytes.data(), file.bytes.size()), ssize_t(file.bytes.size()));
            // Closed before the load, so the loader opens a file that is completely written.
            close(fd);
            char16_t name[MAX_PATH];
            OsPathFromPosix(name, path.c_str(), MAX_PATH);
            FrameLoadFormFile(name);
            std::remove(path.c_str());
        }
}

// The coded texts the store's controls decode: string 4 (a number) as its
// digits, anything else as itself; answered when the test steps.
struct StoreTestDecode
{
    // A copy of the text, so the ask does not depend on the control's buffer until it is answered.
    std::u16string coded;
    FrameTextResultFunc func;
    // Handed back to func with the answer. Together with func it also identifies the ask when it
    // is cancelled.
    void* param;
};
std::vector<StoreTestDecode> s_storeTestDecodes;

// Only queues the ask. The answer comes from StoreTestDecodeAnswer in a later frame, so the
// controls are tested against a decoder that does not reply at once.
void StoreTestDecodeAsk(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    s_storeTestDecodes.push_back({coded, func, param});
}

// Withdraws each queued ask with the same function and parameter. One left behind would later call
// func with a parameter its owner has given up.
void StoreTestDecodeCancel(FrameTextResultFunc func, void* param)
{
    std::erase_if(s_storeTestDecodes, [&](const StoreTestDecode& ask) {
        return ask.func == func && ask.param == param;
    });
}

// Answers the asks queued so far. Numbers are recognised by comparing whole coded strings: the
// coded form of 250 is found in the table and answered as "250", while 1000 is past the table's
// end and comes back as its coded text.
void StoreTestDecodeAnswer()
{
    static std::map<std::u16string, std::u16string> s_numbers;
    // Filled on the first call and kept for the process, since encoding a thousand numbers for
    // each frame would be wasted work.
    if (s_numbers.empty())
        for (uint32_t n = 0; n < 1000; ++n) {
            char16_t digits[8];
            StrPrintf(digits, 8, u"%u", n);
            s_numbers[TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, n, TEXT_PARAM_END)] = digits;
        }
    // The queue is taken over before any callback runs. A callback may ask for another text, which
    // would grow the vector during the loop; such an ask now waits for the next frame.
    const std::vector<StoreTestDecode> asked = std::move(s_storeTestDecodes);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    s_storeTestDecodes.clear();
    for (const StoreTestDecode& ask : asked) {
        const auto found = s_numbers.find(ask.coded);
        ask.func(ask.param, found == s_numbers.end() ? ask.coded.c_str() : found->second.c_str());
    }
}

// Gives each test a parent window, a decoder and fixed language answers, but no store. A test
// calls Open, then plays the server with OpenResult and Catalogue, and works the controls by
// sending the notifications they would send.
class StoreTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before frames are created on a broken base.
        if (HasFatalFailure())
            return;
        s_storeTestClosed.clear();
        s_storeTestPurchase.clear();
        StoreTestLoadForms();
        s_storeTestDecodes.clear();
        FrameSetTextDecoder(StoreTestDecodeAsk, StoreTestDecodeCancel);
        // Fixed answers make the language and territory the same on each machine. The lambdas
        // capture nothing, so they have no lifetime to look after.
        UiLanguageEnv env = {};
        env.getUiState = [] { return 6u; };
        env.getInstallTerritory = [] { return 0; };
        env.getAccountTerritory = [] { return 0u; };
        UiLanguageSetEnv(env);
        m_parent = FrameCreate(0, 0, 903, StoreTestParentProc, nullptr, u"StoreParent");
        // The parent and the store Open creates both cover 1024 x 768 from the origin. The
        // positions expected in the tests are worked out from that size.
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{1024, 768});
        FrameRegisterMessage(m_parent, STORE_MSG_PURCHASE_DONE);
    }
    void TearDown() override
    {
        // The frames go first, while the decoder is still installed, so a cancel sent by a dying
        // control still reaches StoreTestDecodeCancel.
        FrameDestroy(m_parent);
        FrameSetTextDecoder(nullptr, nullptr);
        s_storeTestDecodes.clear();
        // The admitted rows are not part of the fixture, so they are put back here and a test's
        // choice cannot reach the next one.
        StoreCartSetAdmittedRows(nullptr, 0);
        UiLanguageSetEnv(UiLanguageEnv{});
        UiTest::TearDown();
    }

    // Creates the store as child 4 of the parent, the code that later shows up in
    // s_storeTestClosed, and runs two frames. No server result has arrived at this point, so the
    // store is still waiting when this returns.
    uint32_t Open(uint32_t promoFlags = 0)
    {
        StoreCreateRec create{7, promoFlags, 0};
        m_store = FrameCreate(m_parent, 64, 4, StoreProc, &create, u"Store");
        FrameSetRect(m_store, FramePoint{0, 0}, FramePoint{1024, 768});
        Steps(2);
        return m_store;
    }
    // Frames with their render tick, which the bar and the buttons follow.
    void Steps(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            float seconds = 1.0f / 60;
            // Answers come at the start of a frame, so a text asked for in one frame is delivered
            // in the next. A test that reads a decoded text must allow for that extra frame.
            StoreTestDecodeAnswer();
            // The render tick carries the same sixtieth of a second as the Step after it, so both
            // clocks advance together: Steps(30) is half a second, Steps(300) five.
            FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
            Step(seconds);
        }
    }
    // Plays one notification from the server: broadcasts it with its payload and then runs a
    // single frame. That frame has no render tick and no decoded answers, unlike those of Steps.
    void Event(uint32_t code, const void* data, uint32_t bytes)
    {
        FrameEventMessageRec rec{0, code, bytes, data};
        FrMsgBroadcast(FRAME_MSG_EVENT_MESSAGE, &rec, nullptr);
        Step();
    }
    // Sends the four-byte result of opening the session. 0 is success; other codes lead to no
    // account, a refusal or an error with a retry.
    void OpenResult(uint32_t code) { Event(GC_NOTIFY_STORE_VALUE, &code, 4); }
    // Sends a catalogue with one row. The defaults are one the store accepts; a nonzero result
    // stands for a failed request, and currency 4 for contents the store refuses.
    void Catalogue(uint32_t currency = 1, uint32_t discount = 0, uint32_t result = 0)
    {
        uint32_t head[4] = {result, currency, discount, 1};
        // The message is the four header words with the row packed directly behind them, so its
        // size is 16 bytes plus one GcStoreRow.
        std::vector<uint8_t> bytes(sizeof(head) + sizeof(GcStoreRow));
        GcStoreRow row{};
        row.value = 40;
        const float prices[4] = {4.99f, 4.99f, 4.49f, 2.99f};
        // Copies the bytes of the four floats, 16 in all, as they are; no number is converted on
        // the way.
        std::memcpy(row.ids[0], prices, 16);
        std::memcpy(bytes.data(), head, sizeof(head));
        std::memcpy(bytes.data() + sizeof(head), &row, sizeof(row));
        Event(GC_NOTIFY_STORE, bytes.data(), uint32_t(bytes.size()));
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_store, code); }
    // Looks the bar up again at each call, so a test never holds on to the frame of an earlier
    // bar.
    uint32_t NavChild(uint32_t code) const
    {
        return FrameGetChild(Child(STORE_CHILD_NAV_BAR), code);
    }

    uint32_t m_parent = 0;
    // Overwritten by each Open. A test that opens the store twice destroys the first one itself
    // before it loses the id.
    uint32_t m_store = 0;
};

} // namespace

// Follows the normal start: the session result takes the wait away, the catalogue brings the first
// page, and the category message and the logo move between pages.
TEST_F(StoreTest, TheStoreWaitsForItsCatalogueThenShowsTheStartPage)
{
    Open();
    EXPECT_TRUE(Child(STORE_CHILD_NET_WAIT));
    // The codes below STORE_PAGES are the pages' child codes, so this loop looks for each page the
    // store could show.
    for (uint32_t code = 0; code < STORE_PAGES; ++code)
        EXPECT_FALSE(Child(code)) << "no page before the catalogue: " << code;
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);

    OpenResult(0);
    EXPECT_FALSE(Child(STORE_CHILD_NET_WAIT));
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_OPEN);
    // An open session alone shows no page; the store needs the catalogue as well before it leaves
    // its first state.
    Catalogue();
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    for (uint32_t code : {STORE_CHILD_NAV_BAR, STORE_CHILD_START_PAGE, STORE_CHILD_TOP_BAR})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_FALSE(Child(STORE_CHILD_LOGO)) << "the start page has no logo";
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_EQ(StoreGetCart(m_store)->currency, 1u);
    // The forms place the chrome: the bar at the top right over the top bar,
    // the start page in the middle.
    Step();
    FramePoint pos{}, size{};
    FrameGetGeometry(Child(STORE_CHILD_NAV_BAR), &pos, &size, nullptr, nullptr);
    // The bar's right edge is 16 inside the window: 1024 - 16 = 1008.
    EXPECT_EQ(pos.x + size.x, 1008.0f);
    EXPECT_EQ(pos.y + size.y, 752.0f) << "16 below the top, frame units upward";
    FrameGetGeometry(Child(STORE_CHILD_START_PAGE), &pos, &size, nullptr, nullptr);
    // The page is 944 wide in a window of 1024, which leaves 80 for both sides together.
    EXPECT_EQ(size.x, 944.0f);
    // Positions count from the bottom, so this is the gap below the page.
    EXPECT_EQ(pos.y, 80.0f);

    // Category 1 shows the browsing page and its logo; the logo leads back.
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(1), nullptr);
    Step();
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_STORE_LAST);
    const uint32_t category = FrameBroadcastAsk<uint32_t>(STORE_MSG_GET_CATEGORY, 9);
    EXPECT_EQ(category, 1u);
    ASSERT_TRUE(Child(STORE_CHILD_LOGO));
    // Sends what the logo would send on a click; the store changes state within the call, with no
    // frame in between.
    FrameNotifyParent(Child(STORE_CHILD_LOGO), STORE_LOGO_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    EXPECT_TRUE(Child(STORE_CHILD_STORE)) << "a hidden page keeps its frame";
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_STORE)));
}

// Needs no frames, so it runs without the fixture. The names stand in the order of the states, and
// a state added without a name here would leave a null pointer in the array and fail the
// comparison.
TEST(StoreStateNames, EveryStateHasItsOwnNameInWords)
{
    const char* const expected[STORE_STATES] = {
        "checkout",       "confirmation",   "log-in creation", "account creation",
        "account choice", "account log-in", "phone payment",   "promotion",
        "start page",     "first category", "second category"};
    for (uint32_t state = 0; state < STORE_STATES; ++state)
        EXPECT_STREQ(StoreStateName(state), expected[state]) << state;
    EXPECT_STREQ(StoreStateName(STORE_NEXT_READY), "ready");
    EXPECT_STREQ(StoreStateName(STORE_NEXT_NONE), "none");
    // One value past the named ones shows that an unexpected state still gets a printable name for
    // the log.
    EXPECT_STREQ(StoreStateName(12), "unknown");
}

TEST_F(StoreTest, TheLogNamesEachPageTheStoreShows)
{
    Open();
    OpenResult(0);
    Catalogue();
    // The first page shown has no "from" part, while the later changes name the page they leave.
    EXPECT_EQ(Logged("Store page: start page"), 1u);
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(1), nullptr);
    Step();
    EXPECT_EQ(Logged("Store page: second category (from start page)"), 1u);
    // A build that keeps the page (the cart's next state changes) says
    // nothing more; checkout names the page it leads to.
    const unsigned pages = Logged("Store page:");
    StoreCartAdd(StoreGetCart(m_store), 63);
    Step();
    // Makes sure the cart really changed the next state. Without that, the unchanged count of log
    // lines below would prove nothing.
    ASSERT_EQ(StoreGetNextState(m_store), STORE_STATE_CHECKOUT);
    EXPECT_EQ(Logged("Store page:"), pages);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    EXPECT_EQ(Logged("Store page: checkout (from second category)"), 1u);
}

// Sends the open results one after another to the same store, so each check also shows what the
// result before it left in place.
TEST_F(StoreTest, OpenResultsChooseTheSessionAndTheErrorDialog)
{
    Open();
    OpenResult(STORE_OPEN_NO_ACCOUNT);
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_NONE);

    OpenResult(STORE_OPEN_REFUSED);
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_LOGIN));
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_NONE) << "unchanged";
    // Closing the refusal gives the player the store back, unlike closing the retry dialog below,
    // which ends the store.
    FrameNotifyParent(Child(STORE_CHILD_ERROR_LOGIN), UI_ERROR_NOTIFY_CLOSED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));

    // Any other code offers a retry; dismissed in state 4 it closes.
    OpenResult(59);
    ASSERT_TRUE(Child(STORE_CHILD_ERROR_OPEN));
    // In this dialog the cancelled notification is the "try again" button, and the closed one is a
    // dismissal.
    FrameNotifyParent(Child(STORE_CHILD_ERROR_OPEN), UI_ERROR_NOTIFY_CANCELLED, 0, 0);
    EXPECT_TRUE(Child(STORE_CHILD_NET_WAIT)) << "try again reopens the session";
    OpenResult(59);
    FrameNotifyParent(Child(STORE_CHILD_ERROR_OPEN), UI_ERROR_NOTIFY_CLOSED, 0, 0);
    // The 4 is the store's child code given in Open, not the state in which the dialog was
    // dismissed.
    EXPECT_EQ(s_storeTestClosed, std::vector<uintptr_t>{4});
    EXPECT_FALSE(FrameIsEnabled(m_store));
}

// Covers the two ways a catalogue can fail: a good result code with contents the store cannot use,
// and a bad result code.
TEST_F(StoreTest, ACatalogueOutsideTheStoresTablesIsAFailedRequest)
{
    Open();
    OpenResult(0);
    LogRepeatClear();
    // The result code is 0 here, so it is the check of the currency that turns the catalogue down.
    // The state stays where it was and the reason goes to the log.
    Catalogue(4);
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_CATALOGUE));
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);
    EXPECT_EQ(Logged("Store catalogue refused"), 1u);
    // A failed request code too; try again asks once more.
    Catalogue(0, 0, 9);
    ASSERT_TRUE(Child(STORE_CHILD_ERROR_CATALOGUE));
    FrameNotifyParent(Child(STORE_CHILD_ERROR_CATALOGUE), UI_ERROR_NOTIFY_CANCELLED, 0, 0);
    Catalogue();
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
}

// Takes one row through the cart and watches what depends on it: the unrolling summary, the
// quantity field, the checkout buttons, the next state and the question asked on leaving.
TEST_F(StoreTest, TheCartDrivesTheNavigationBarAndCheckout)
{
    // Starts with no restriction on the rows, since row 63 has to be accepted by the cart.
    StoreCartSetAdmittedRows(nullptr, 0);
    Open();
    OpenResult(STORE_OPEN_NO_ACCOUNT);
    Catalogue();
    StoreCart* cart = StoreGetCart(m_store);
    ASSERT_TRUE(cart);
    // The cart can also be reached without a store frame, and both ways must give the same object.
    EXPECT_EQ(StoreCartQuery(), cart);
    ASSERT_TRUE(NavChild(STORE_NAV_CHECKOUT));
    EXPECT_FALSE(FrameIsEnabled(NavChild(STORE_NAV_CHECKOUT)));

    // The empty cart closes at once; with items the player is asked.
    StoreCartAdd(cart, 63);
    // Half a second of frames with render ticks, enough for the panel to come past 0.9 of its way
    // to 1.
    Steps(30);
    float position = 0, target = 0;
    ASSERT_TRUE(StoreNavGetPanel(Child(STORE_CHILD_NAV_BAR), &position, &target));
    EXPECT_EQ(target, 1.0f) << "the summary unrolls";
    EXPECT_GT(position, 0.9f);
    EXPECT_TRUE(StoreButtonGetGlow(NavChild(STORE_NAV_CART), nullptr));
    EXPECT_TRUE(FrameIsEnabled(NavChild(STORE_NAV_CHECKOUT)));
    EXPECT_EQ(StoreGetNextState(m_store), STORE_STATE_LINK_EXISTING) << "no session: log in first";

    const uint32_t summary = NavChild(STORE_NAV_SUMMARY);
    // The summary's child 0 is a scrolling view. The entries are children of the view's page, not
    // of the view, and with one row in the cart the first child is the entry for row 63.
    const uint32_t list = CtlViewGetPage(FrameGetChild(summary, 0));
    const uint32_t entry = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
    ASSERT_TRUE(entry);
    const uint32_t edit = FrameGetChild(entry, STORE_ENTRY_QUANTITY);
    // Three digits at most; the cart keeps the row's maximum.
    ASSERT_EQ(ConstStoreGet(63)->value, 250u);
    // Two limits act in turn. "1000" is cut to three digits and gives 100, below the maximum;
    // "999" fits the field but is more than 250, so the cart keeps 250.
    CtlEditSetText(edit, u"1000");
    // The test sends the change notification itself after setting the text, as typing would.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(cart, 63), 100u);
    CtlEditSetText(edit, u"999");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(cart, 63), 250u);
    // The field is given its corrected text by the following frame, so one has to run before it is
    // read.
    Steps(1);
    uint32_t shown[8] = {};
    CtlEditGetText(edit, 8, reinterpret_cast<char16_t*>(shown));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(shown)), u"250");
    // A quantity of 0 does not take the row out. The entry stays in the list with its name in red,
    // and checkout is blocked until the quantity is changed.
    CtlEditSetText(edit, u"0");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(StoreCartQuantityOf(cart, 63), 0u);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(entry, STORE_ENTRY_NAME)), 0xFFFF0000u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(summary, 1))) << "a quantity of 0 stops checkout";
    EXPECT_EQ(StoreGetNextState(m_store), STORE_NEXT_NONE);

    // The cart still holds its entry, although with quantity 0, so leaving has to ask first.
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_EXIT, 0, 0);
    ASSERT_TRUE(Child(STORE_CHILD_LEAVE));
    EXPECT_TRUE(s_storeTestClosed.empty());
    // Button 6 is the answer that agrees to leave; it empties the cart and lets the store close.
    FrameNotifyParent(Child(STORE_CHILD_LEAVE), DLG_MSG_NOTIFY_BTN_6, 0, 0);
    Steps(2);
    EXPECT_EQ(cart->entries.Count(), 0u);
    EXPECT_EQ(s_storeTestClosed, std::vector<uintptr_t>{4}) << "emptied, then closed by the bar";
}

// Sends three purchase results in a row from the same checkout page: an error code, a strange
// currency and a success.
TEST_F(StoreTest, CheckoutAndPurchaseResults)
{
    Open();
    OpenResult(0);
    Catalogue();
    StoreCart* cart = StoreGetCart(m_store);
    StoreCartAdd(cart, 63);
    Step();
    // With an open session the next step is checkout itself; without one it would be the account
    // choice.
    EXPECT_EQ(StoreGetNextState(m_store), STORE_STATE_CHECKOUT);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    ASSERT_TRUE(Child(STORE_CHILD_CHECKOUT_NEXT));
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)));
    // The page reports that its fields are complete with the value 1, and the Next button follows
    // that report.
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_NOTIFY_READY, 1, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)));

    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    // The whole store is disabled while the answer is awaited, so a second click cannot send a
    // second purchase.
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_TRUE(Child(STORE_CHILD_PURCHASE_WAIT));
    // Word 0 is the error code and word 2 the currency. 44 is nonzero, so the purchase failed
    // although the currency is a valid one.
    uint32_t result[9] = {44, 0, 1};
    Event(GC_NOTIFY_PURCHASE, result, sizeof(result));
    EXPECT_FALSE(Child(STORE_CHILD_PURCHASE_WAIT));
    EXPECT_TRUE(Child(STORE_CHILD_ERROR_PURCHASE));
    // The owner of the store hears of failures too, as the value 0.
    EXPECT_EQ(s_storeTestPurchase, std::vector<uint32_t>{0});
    FrameNotifyParent(Child(STORE_CHILD_ERROR_PURCHASE), UI_ERROR_NOTIFY_CANCELLED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store)) << "try again returns to the page";
    EXPECT_FALSE(Child(STORE_CHILD_PURCHASE_WAIT)) << "nothing is sent again";

    // A currency outside the tables fails like an error code.
    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    // The error code says success, but currency 7 has no table entry. The store must not show a
    // confirmation for an amount it cannot write.
    uint32_t strange[9] = {0, 0, 7};
    Event(GC_NOTIFY_PURCHASE, strange, sizeof(strange));
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    // The dialog is dismissed so that the page can be used for the third try.
    FrameNotifyParent(Child(STORE_CHILD_ERROR_PURCHASE), UI_ERROR_NOTIFY_CLOSED, 0, 0);

    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    uint32_t done[9] = {0, 0, 1};
    const float charged = 4.99f;
    // The charged amount is a float inside an array of integers, so its bytes are copied; an
    // assignment would turn 4.99 into 4.
    std::memcpy(&done[6], &charged, 4);
    Event(GC_NOTIFY_PURCHASE, done, sizeof(done));
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_CONFIRM);
    EXPECT_EQ(StoreGetNextState(m_store), STORE_NEXT_READY);
    EXPECT_EQ(cart->purchased, 1u);
    // Only the last report is checked, because the failures before it are in the list as well.
    EXPECT_EQ(s_storeTestPurchase.back(), 1u);
    // Continue shopping empties the cart and returns to the start page.
    FrameNotifyParent(Child(STORE_CHILD_CONFIRM), STORE_CONFIRM_NOTIFY_CONTINUE, 0, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
    EXPECT_EQ(cart->entries.Count(), 0u);
}

TEST_F(StoreTest, EmptyingTheCartAtCheckoutGoesBack)
{
    Open();
    OpenResult(0);
    Catalogue();
    // Leaves the start page first, so the test can tell going back to the previous page from going
    // back to the start page.
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(0), nullptr);
    StoreCart* cart = StoreGetCart(m_store);
    StoreCartAdd(cart, 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    // Nothing is left to pay for, and the store leaves checkout during the call, without waiting
    // for a frame.
    StoreCartRemove(cart, 63);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_STORE_START);
    EXPECT_EQ(StoreGetNextState(m_store), STORE_NEXT_NONE);
}

// Compares the number of handles before and after a complete visit to the checkout page.
TEST_F(StoreTest, TheCheckoutPageLeavesNoHandleBehind)
{
    unsigned chunks = 0, before = 0, after = 0;
    // The first visit fills what the art and text caches keep.
    for (unsigned visit = 0; visit < 2; ++visit) {
        // Counted after the first visit, so what the caches keep for good is in both numbers and
        // does not look like a leak.
        if (visit == 1)
            HandleGetCounts(&chunks, &before);
        Open();
        OpenResult(0);
        Catalogue();
        StoreCartAdd(StoreGetCart(m_store), 63);
        FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        ASSERT_TRUE(Child(STORE_CHILD_CHECKOUT));
        // Destroyed here because the next Open replaces m_store, and because the final count must
        // not include a living store.
        FrameDestroy(m_store);
        // Lets two frames pass before the count, so work put off until a later frame is done.
        Steps(2);
    }
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(after, before) << "the page's pictures keep no reference of their own";
}

TEST_F(StoreTest, ALogInMovesStraightToCheckoutWhenTheCatalogueArrives)
{
    Open();
    OpenResult(STORE_OPEN_NO_ACCOUNT);
    Catalogue();
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    // Without a session the checkout button leads to the account choice.
    ASSERT_EQ(StoreGetState(m_store), STORE_STATE_LINK_EXISTING);
    // The value 1 reports a usable choice, and the store moves on to the log-in page by itself.
    FrameNotifyParent(Child(STORE_CHILD_LINK_EXISTING), STORE_LINK_NOTIFY_VALID, 1, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_LOGIN);
    ASSERT_TRUE(Child(STORE_CHILD_LOGIN_NEXT));
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
    FrameNotifyParent(Child(STORE_CHILD_LOGIN_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_PENDING);
    // The session opened at once on this result in the plain start. During a log-in it stays
    // pending until the catalogue for that account has come.
    OpenResult(0);
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_PENDING) << "until the catalogue";
    Catalogue();
    // The player had asked for checkout before logging in, so the catalogue leads straight there
    // instead of to the start page.
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_CHECKOUT);
    EXPECT_EQ(StoreGetSessionState(m_store), STORE_SESSION_OPEN);
    // Going back skips the log-in pages, which have no purpose once the session is open.
    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(StoreGetState(m_store), STORE_STATE_START_PAGE);
}

// Checks the colour's path against the formula for the spring, then which backdrop the state and
// the shown row select.
TEST_F(StoreTest, TheThemeColourFollowsACriticallyDampedSpring)
{
    Open();
    OpenResult(0);
    Catalogue();
    ASSERT_EQ(StoreGetThemeBackdrop(m_store), 0u);
    // Start page colour (77, 37, 26) from (1, 0, 0) at rest: x(t) = t + (x0 - t)(1 + w t) e^(-w t)
    // with w = 2 / 1 s.
    float color[3];
    // The start is read from the store, not assumed, since the frames run by Open and the two
    // events have already moved it.
    StoreGetColor(m_store, color);
    const float start[3] = {color[0], color[1], color[2]};
    const float target[3] = {77, 37, 26};
    float elapsed = 0;
    // Thirty frames are half a second, so w t = 1 and the factor (1 + 1) e^-1 is about 0.74. Red
    // going from 1 to 77 should be near 21 by now, far from both ends.
    for (unsigned i = 0; i < 30; ++i) {
        Step(1.0f / 60);
        elapsed += 1.0f / 60;
    }
    StoreGetColor(m_store, color);
    // The step is the spring's exact solution only from rest; the start was
    // taken one frame in, so compare loosely but far from both ends.
    for (unsigned c = 0; c < 3; ++c) {
        const double w = 2.0;
        const double exact =
            target[c] + (start[c] - target[c]) * (1 + w * elapsed) * std::exp(-w * elapsed);
        // The tolerance is 8 % of the whole distance, about 6 for red, and makes up for the speed
        // the colour already had at the start.
        EXPECT_NEAR(color[c], exact, std::fabs(target[c] - start[c]) * 0.08) << c;
        // A colour that never moved could come near the formula in a channel with a short way to
        // go, so some movement is required too.
        EXPECT_GT(std::fabs(color[c] - start[c]), 1.0f) << c;
    }
    // A row of a group in a store state takes the group's backdrop; the
    // start page keeps its own.
    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(14), nullptr);
    // Row 14 belongs to a group with its own backdrop, but that has no effect until a store state
    // is shown.
    EXPECT_EQ(StoreGetThemeBackdrop(m_store), 0u);
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(0), nullptr);
    // The row shown earlier was remembered: entering the first category now takes backdrop 3 from
    // its group, without the row being sent again.
    EXPECT_EQ(StoreGetThemeBackdrop(m_store), 3u);
    FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(18), nullptr);
    EXPECT_EQ(StoreGetThemeBackdrop(m_store), 1u) << "no group: the state's theme";
}

// The backdrop clears the window to the theme's colour, its bytes in
// memory order (red, green, blue, 255: the start page's (77, 37, 26) is the
// device colour 0xFF1A254D), and draws the content tool's models of the
// chosen backdrop only.
TEST_F(StoreTest, TheBackdropClearsToTheThemeColourAndDrawsTheChosenModels)
{
    // Writes the built models under their file ids. This has to come before Open, so that the
    // store finds them when it loads its backdrop.
    for (const ContentArtFile& file : ContentStoreBuild()) {
        unsigned error = 0;
        HFile out = FileOpenById(file.fileId, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, file.bytes.data(), unsigned(file.bytes.size()));
        // Closed at once, so the file is finished before anything opens it for reading.
        HandleClose(out);
    }
    Open();
    OpenResult(0);
    Catalogue();
    // Five seconds bring the spring to rest: (1 + 10) e^-10 is about 0.0005, so what is left of
    // the way is too small to show in a colour byte.
    Steps(300);
    // Records exactly one frame and returns the colour of its last clear together with the number
    // of draws. The interface's own draws are in that number, so only a comparison between frames
    // says something about the backdrops.
    auto frame = [&] {
        DdiRecord::Reset();
        Steps(1);
        uint32_t clear = 0;
        for (const DdiRecord::Record& record : DdiRecord::RecordsOfType(DDI_CMD_CLEAR))
            clear = record.Word(3);
        unsigned draws = 0;
        for (const DdiRecord::Record& batch : DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH))
            DdiRecord::ForEachDraw(batch, [&](uint32_t) { ++draws; });
        return std::make_pair(clear, draws);
    };
    const auto [clear, draws] = frame();
    EXPECT_EQ(clear, 0xFF1A254Du);
    // Backdrop 0 (three panels) gives way to backdrop 1 (three bars) and the
    // store state's colour (95, 66, 22); a quarter second later only the
    // new one is drawn, as many draws as before.
    FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(0), nullptr);
    // Six frames and the recorded one are about 0.12 seconds, in the middle of the quarter-second
    // fade.
    Steps(6);
    const auto [fadingClear, fading] = frame();
    EXPECT_GT(fading, draws) << "both backdrops while they cross-fade";
    Steps(300);
    const auto [storeClear, settled] = frame();
    // The bytes are 0x5F = 95, 0x42 = 66 and 0x16 = 22 from the low end: red, green and blue of
    // the store state's theme.
    EXPECT_EQ(storeClear, 0xFF16425Fu);
    EXPECT_LT(settled, fading);
    (void)fadingClear;
}

// Each settled backdrop model draws at 40 % (colour alpha 102) with a
// material that blends by that alpha: the content tool's backdrop models
// are made translucent.
TEST_F(StoreTest, TheBackdropModelsDrawTranslucentAtFortyPercent)
{
    for (const ContentArtFile& file : ContentStoreBuild()) {
        unsigned error = 0;
        HFile out = FileOpenById(file.fileId, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, file.bytes.data(), unsigned(file.bytes.size()));
        HandleClose(out);
    }
    Open();
    OpenResult(0);
    Catalogue();
    // Waits until no fade is running; during one, the alpha would differ from the settled value
    // searched for below.
    Steps(300);
    DdiRecord::Reset();
    Steps(1);
    // The draws of each batch under the material set before them.
    const uint32_t translucent = 0x4000000;
    unsigned backdrop = 0, blended = 0;
    for (const DdiRecord::Record& batch : DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH)) {
        // Starts at 0 for each batch, so a draw is never credited with a material from the batch
        // before it.
        uint32_t shaderFlags = 0;
        // Walks the commands packed behind the batch header. Each begins with its size in bytes
        // and its type, so positions are counted in words and the loop needs two readable words to
        // go on.
        for (size_t at = sizeof(DdiCmdDrawBatch) / 4; at + 1 < batch.words.size();) {
            const unsigned size = batch.Word(unsigned(at)) / 4, type = batch.Word(unsigned(at + 1));
            // A size of zero would leave the position where it is and the loop would never end.
            if (!size)
                break;
            if (type == DDI_CMD_SET_MATERIAL)
                shaderFlags = batch.Word(unsigned(at + 3));
            if ((type == DDI_CMD_DRAW_STATIC || type == DDI_CMD_DRAW_DYNAMIC) &&
                batch.Word(unsigned(at + 7)) >> 24 == 102) {
                ++backdrop;
                blended += (shaderFlags & translucent) ? 1 : 0;
            }
            at += size;
        }
    }
    // Without this check the comparison below would also hold with 0 on both sides, when no
    // backdrop was drawn at all.
    EXPECT_GT(backdrop, 0u);
    EXPECT_EQ(blended, backdrop);
}

TEST_F(StoreTest, TheSummaryUnrollsBelowTheBar)
{
    FramePoint pos, size;
    // Half unrolled, the panel is 185 high, so 370 in full. It hangs from -61 and grows downwards:
    // -61 - 185 = -246. Its left edge is 385 inside the bar's right end, at 119.
    StoreNavSummaryRect(504, 0.5f, &pos, &size);
    EXPECT_EQ(size.y, 185.0f);
    EXPECT_EQ(pos.y, -246.0f);
    EXPECT_EQ(pos.x, 504 - 385.0f);
    // Rolled up, it has no height and its lower edge is back at -61.
    StoreNavSummaryRect(504, 0, &pos, &size);
    EXPECT_EQ(size.y, 0.0f);
    EXPECT_EQ(pos.y, -61.0f);
}

// Drives the totals panel on its own, without a store, through its one message.
TEST_F(StoreTest, TheOrderTotalsShowOnlyTheLinesThatCount)
{
    const uint32_t panel = FrameCreate(m_parent, 0, 1, StoreOrderTotalsProc, nullptr, u"Totals");
    FrameSetRect(panel, FramePoint{0, 0}, FramePoint{300, 200});
    // Two of the five amounts are positive; the two zeros and the -1 belong to lines that must
    // stay hidden.
    StoreOrderTotals totals{0, 0, 2, 0, {9.98f, 0, 0, -1.0f, 9.98f}};
    FrameSendMessage(panel, STORE_TOTALS_MSG_SHOW, &totals, nullptr);
    Step();
    // Rows by label code: 7 and 9 always, 6, 5 and 8 only when positive.
    const struct
    {
        uint32_t label, amount;
        bool shown;
    } rows[] = {{7, 2, true}, {6, 1, false}, {5, 0, false}, {8, 3, false}, {9, 4, true}};
    for (const auto& row : rows) {
        // The label and the amount of a line are separate children, so both are checked: one
        // without the other would look broken.
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, row.label)), row.shown) << row.label;
        EXPECT_EQ(FrameIsShown(FrameGetChild(panel, row.amount)), row.shown) << row.amount;
    }
    TArray<char16_t> coded;
    // Compares the coded text, which does not depend on the decoder or on a frame having run.
    CtlTextMlGetCoded(FrameGetChild(panel, 2), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), UiTestCoded(StoreAmountText(2, 9.98f)));
    // Currency 0: one plain amount, not a pair.
    totals.currency = 0;
    FrameSendMessage(panel, STORE_TOTALS_MSG_SHOW, &totals, nullptr);
    CtlTextMlGetCoded(FrameGetChild(panel, 4), &coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), UiTestCoded(StoreAmountText(0, 9.98f)));
    // A currency outside the tables is refused.
    LogRepeatClear();
    // The first currency past the tables. The panel says so in the log instead of looking up an
    // entry that does not exist.
    totals.currency = 4;
    FrameSendMessage(panel, STORE_TOTALS_MSG_SHOW, &totals, nullptr);
    EXPECT_EQ(Logged("Order totals in currency 4 refused"), 1u);
    FrameDestroy(panel);
}

// Tests three small controls by themselves: the store button, the status line and the filter laid
// over an edit field.
TEST_F(StoreTest, StoreButtonsLookStatusLinesAndTheEditFilter)
{
    EXPECT_EQ(StoreButtonImageIndex(STORE_BUTTON_STYLE_LEFT, false, true, true), 0u);
    EXPECT_EQ(StoreButtonImageIndex(STORE_BUTTON_STYLE_LEFT, true, true, true), 1u);
    // The same three flags pick image 2 for a tab and image 0 for the cart button, so the style
    // decides which images a button can use.
    EXPECT_EQ(StoreButtonImageIndex(STORE_BUTTON_STYLE_TAB, true, false, true), 2u);
    EXPECT_EQ(StoreButtonImageIndex(STORE_BUTTON_STYLE_CART, true, false, true), 0u);
    // The first flag decides first: false gives grey whatever the second says, and the second then
    // chooses between white and a lighter grey.
    EXPECT_EQ(StoreButtonLabelColor(false, true), 0xFF808080u);
    EXPECT_EQ(StoreButtonLabelColor(true, true), 0xFFFFFFFFu);
    EXPECT_EQ(StoreButtonLabelColor(true, false), 0xFFDCDCDCu);

    // The glow restarts at 0 whenever it is switched on again.
    const uint32_t button = FrameCreate(m_parent, STORE_BUTTON_STYLE_CART, 2, StoreButtonProc,
                                        const_cast<char16_t*>(TextEncodeId(32947)), nullptr);
    FrameSendMessage(button, STORE_BUTTON_MSG_GLOW, StoreMsgParam(1), nullptr);
    // The glow follows the render tick, so these must be frames of Steps rather than of Step.
    Steps(10);
    float value = 0;
    ASSERT_TRUE(StoreButtonGetGlow(button, &value));
    EXPECT_GT(value, 0.1f);
    FrameSendMessage(button, STORE_BUTTON_MSG_GLOW, StoreMsgParam(0), nullptr);
    EXPECT_FALSE(StoreButtonGetGlow(button, &value));
    FrameSendMessage(button, STORE_BUTTON_MSG_GLOW, StoreMsgParam(1), nullptr);
    EXPECT_TRUE(StoreButtonGetGlow(button, &value));
    // Read before another frame runs, so 0 shows a fresh start; a glow that went on from where it
    // stopped would be above 0.1.
    EXPECT_EQ(value, 0.0f);
    FrameDestroy(button);

    const uint32_t line = FrameCreate(m_parent, 0, 3, StoreStatusLineProc,
                                      const_cast<char16_t*>(TextEncodeId(34880)), nullptr);
    EXPECT_EQ(StoreStatusLineImage(line), 1);
    FrameSendMessage(line, STORE_STATUS_MSG_SET, StoreMsgParam(1), nullptr);
    EXPECT_EQ(StoreStatusLineImage(line), 3);
    FrameDestroy(line);

    const uint32_t edit = FrameCreate(m_parent, 0, 4, CtlEditProc, nullptr, nullptr);
    FrameSetRect(edit, FramePoint{10, 10}, FramePoint{200, 28});
    // The filter sits over the edit procedure and sees the characters first, so "a<b>c" arrives as
    // "abc" without the edit control knowing of the rule.
    FrameSubclass(edit, StoreEditFilterProc, 0);
    Step();
    // Typed keys go to the focused frame, so the focus is set after the frame has its place and
    // one step has run.
    FrameSetFocus(edit);
    // Characters reach the focus while a key is down.
    for (char16_t ch : std::u16string(u"a<b>c")) {
        // The key number is the same for each character; it only has to be down while the
        // character arrives.
        FrameOnKeyDown(FrameKeyRec{50, 0, 0});
        FrameOnChar(FrameKeyRec{ch, 0, 0});
        FrameOnKeyUp(FrameKeyRec{50, 0, 0});
    }
    char16_t text[16] = {};
    CtlEditGetText(edit, 16, text);
    EXPECT_EQ(std::u16string(text), u"abc");
    FrameDestroy(edit);
}

namespace {

// The payment details that the tests below type or paste and afterwards search for in freed memory
// and in the log. The card number has 16 characters, the length the paste test expects.
const char16_t STORE_TEST_CARD[] = u"4111111111111111";
const char16_t STORE_TEST_CODE[] = u"9071";
const char16_t STORE_TEST_NAME[] = u"Fiona Fixture";

} // namespace

// Takes made-up card details through a failed purchase and looks for them in the places they could
// stay: the fields, the log and freed memory.
TEST_F(StoreTest, PaymentDetailsLeaveNoTrace)
{
    Open();
    // The hold is a flag on the event context, set while a store exists, and is checked again at
    // the end after the store is destroyed.
    EventContext* context = m_env.Context();
    EXPECT_TRUE(context->m_flags & EVENT_CONTEXT_PRIVATE_HOLD) << "typed input is masked";
    UiScreenshotBegin(true);
    EXPECT_FALSE(UiScreenshotIsPending()) << "no screenshots while the store is open";
    OpenResult(0);
    Catalogue();
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    const uint32_t page = Child(STORE_CHILD_CHECKOUT);
    ASSERT_TRUE(page);
    // The page asks for its prices; the answer offers a card.
    Steps(90);
    const StoreSubtotal subtotal = StoreTestCardSubtotal();
    Event(GC_NOTIFY_PRICES, &subtotal, sizeof(subtotal));
    const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT);
    // A payment field is a frame around its edit control, which is child 0, so it takes two
    // lookups to reach the text.
    const auto edit = [](uint32_t block, uint32_t code) {
        return FrameGetChild(FrameGetChild(block, code), 0);
    };
    // The scan starts before the first character is typed, so buffers that are given up while the
    // text grows are examined too.
    FreedScanStart({STORE_TEST_CARD, STORE_TEST_CODE, STORE_TEST_NAME});
    StoreTestFillCheckout(page, STORE_TEST_NAME, STORE_TEST_CARD, STORE_TEST_CODE);
    ASSERT_TRUE(FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)));

    FrameNotifyParent(Child(STORE_CHILD_CHECKOUT_NEXT), CTLBTN_NOTIFY_CLICKED, 0, 0);
    Step();
    // A failure is used because it keeps the checkout page, so the emptied fields can still be
    // read.
    uint32_t failed[9] = {44, 0, 1};
    Event(GC_NOTIFY_PURCHASE, failed, sizeof(failed));
    // The outcome clears the typed details.
    for (uint32_t code : {STORE_PAY_NAME, STORE_PAY_NUMBER, STORE_PAY_CODE})
        EXPECT_EQ(CtlEditGetTextLength(edit(payment, code)), 0u) << code;
    // The transactions are cancelled and the store destroyed while the scan still runs, so the
    // memory they free is examined as well.
    GcApiCancelTransactions(0x80000020);
    GcApiCancelTransactions(0x80000023);
    Steps(2);
    FrameDestroy(m_store);
    Steps(2);
    const unsigned freed = FreedScanStop();
    for (const char* secret : {"4111111111111111", "9071", "Fiona"})
        EXPECT_EQ(Logged(secret), 0u) << secret;
    EXPECT_FALSE(context->m_flags & EVENT_CONTEXT_PRIVATE_HOLD) << "released with the store";
    // The scan needs allocation hooks. The checks above do not, so they have already run in each
    // build when the test is skipped here.
    if (!FreedScanAvailable())
        GTEST_SKIP() << "no allocation hooks to watch the freed copies (a build without the "
                        "address sanitizer)";
    EXPECT_EQ(freed, 0u) << "a freed block still held a payment detail";
}

// Checks the path by calculation at its two ends, then runs the real frame until it has faded and
// destroyed itself.
TEST_F(StoreTest, TheFlyingPictureEndsOnTheCartThenFadesAway)
{
    // Goes from (100, 200) at 64 x 48 to (800, 700) at 32 x 32.
    const StoreFlyRecord record{0x30101, 100, 200, 64, 48, 800, 700, 0, 32};
    FramePoint pos, size;
    StoreFlyPlace(record, 0, &pos, &size);
    EXPECT_NEAR(pos.x, 100, 1e-3);
    EXPECT_NEAR(size.x, 64, 1e-3);
    EXPECT_NEAR(size.y, 48, 1e-3);
    StoreFlyPlace(record, 1, &pos, &size);
    EXPECT_NEAR(pos.x, 800, 1e-3);
    EXPECT_NEAR(pos.y, 700, 1e-3);
    EXPECT_EQ(size.x, 32.0f);
    EXPECT_EQ(size.y, 32.0f);

    const uint32_t fly = FrameCreate(m_parent, 0x20, 5, StoreFlyPictureProc,
                                     const_cast<StoreFlyRecord*>(&record), nullptr);
    float progress = 0;
    unsigned frames = 0;
    // Validity is tested before the progress is read, since the frame destroys itself. The limit
    // of 600 frames, ten seconds, ends the loop if the picture never arrives.
    while (FrameIsValid(fly) && StoreFlyGetProgress(fly, &progress) && progress <= 0.98f &&
           frames < 600) {
        Steps(1);
        ++frames;
    }
    EXPECT_GT(progress, 0.98f);
    EXPECT_TRUE(FrameIsValid(fly)) << "fading, not gone yet";
    // Twenty frames are a third of a second, a little more than the quarter-second fade.
    Steps(20);
    EXPECT_FALSE(FrameIsValid(fly)) << "destroyed when the quarter-second fade ends";

    const uint32_t badge = FrameCreate(m_parent, 0, 6, StoreBadgeProc, StoreMsgParam(1), nullptr);
    EXPECT_EQ(FrameMeasureUnbounded(badge).x, 128.0f);
    FrameDestroy(badge);
}

// The badge's text is outlined, a render flag: it is in the badge's text style.
TEST_F(StoreTest, TheBadgesTextIsInTheBadgesTextStyle)
{
    // Provides the text styles for as long as this object lives, so it is declared before the
    // badge that uses them.
    const CUiTestTextStyles styles(10);
    const uint32_t badge = FrameCreate(m_parent, 0, 6, StoreBadgeProc, StoreMsgParam(1), nullptr);
    // Equal font heights show that the text child takes the badge's style and not a default of its
    // own.
    EXPECT_EQ(FrameGetFontHeight(FrameGetChild(badge, 0)), FrameGetFontHeight(badge));
    FrameDestroy(badge);
}

namespace {

// Adds a crash dump of the running test to the store fixture, so the dump's contents can be
// searched as plain bytes.
class StorePrivacyTest : public StoreTest
{
  protected:
    // A minidump of this thread as a crash would write it, with a register
    // pointing at `pointee`.
    static std::string Dump(const void* pointee)
    {
        DbgContext context{};
        // The stack pointer is that of the present call, so the dump covers a real part of this
        // thread's stack.
        context.rsp = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
        // A crash dump can take in memory that registers point at. This register leads it to the
        // text that must stay out.
        context.rbx = reinterpret_cast<uint64_t>(pointee);
        context.rip = reinterpret_cast<uint64_t>(&StoreProc);
        int fd = -1;
        const std::string path = StoreTestTempFile("storeprivacy", &fd);
        EXPECT_TRUE(DbgWriteMiniDump(fd, uint32_t(gettid()), &context, nullptr));
        close(fd);
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::remove(path.c_str());
        return bytes.str();
    }
    static unsigned Ranges(const CMiniDump& dump)
    {
        // The memory list begins with a 32-bit count of its ranges, so reading the first word is
        // enough. A dump without that stream counts as 0 ranges.
        const CMiniDump::Stream* list = dump.Find(DBG_STREAM_MEMORY_LIST);
        return list ? dump.U32(list->rva) : 0;
    }
};

} // namespace

TEST_F(StorePrivacyTest, ADumpWhileTheStoreIsOpenHoldsNoTypedMemory)
{
    // What the player typed, where a crashing function would hold it.
    const std::u16string typed = u"4111111111111111 Fiona Fixture";
    // The same text as raw bytes, two for each character, because the dump is searched byte by
    // byte: 30 characters make 60 bytes.
    const std::string secret(reinterpret_cast<const char*>(typed.data()), typed.size() * 2);
    Open();
    const CMiniDump held(Dump(typed.data()));
    ASSERT_TRUE(held.valid);
    EXPECT_EQ(held.bytes.find(secret), std::string::npos);
    EXPECT_EQ(Ranges(held), 1u) << "the stack alone";
    // The stack stays in the dump, so a crash in the store can still be traced.
    EXPECT_TRUE(held.HoldsMemory(reinterpret_cast<uint64_t>(__builtin_frame_address(0))));

    FrameDestroy(m_store);
    Steps(2);
    // The same register and the same text, now without a store. Finding the text proves that the
    // search works and that the absence above was the hold's doing.
    const CMiniDump closed(Dump(typed.data()));
    EXPECT_NE(closed.bytes.find(secret), std::string::npos) << "the store gone, memory is kept";
}

TEST_F(StorePrivacyTest, APastedCardNumberLeavesNoCopyBehind)
{
    // The dummy driver gives SDL a clipboard on machines without a display. The hint is read
    // during initialisation, so it has to be set first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no SDL video driver for the clipboard";
    Open();
    OpenResult(0);
    Catalogue();
    StoreCartAdd(StoreGetCart(m_store), 63);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
    Steps(90);
    const StoreSubtotal subtotal = StoreTestCardSubtotal();
    Event(GC_NOTIFY_PRICES, &subtotal, sizeof(subtotal));
    const uint32_t payment = FrameGetChild(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_PAYMENT);
    const uint32_t number = FrameGetChild(FrameGetChild(payment, STORE_PAY_NUMBER), 0);
    ASSERT_TRUE(number);
    FrameSetFocus(number);
    // Filled before the scan starts, so copies made while setting the clipboard are not counted
    // against the store.
    OsClipboardSetText(STORE_TEST_CARD);

    FreedScanStart({STORE_TEST_CARD});
    FrameOnKeyDown(FrameKeyRec{'V', 0, CTL_MOD_CONTROL});
    FrameOnKeyUp(FrameKeyRec{'V', 0, CTL_MOD_CONTROL});
    // Shows that the paste really happened; an empty field would pass the scan without testing
    // anything.
    EXPECT_EQ(CtlEditGetTextLength(number), 16u) << "pasted";
    FrameDestroy(m_store);
    Steps(2);
    const unsigned freed = FreedScanStop();
    // Emptied after the scan has stopped, since the clipboard's own copy of the number is freed
    // here and would be counted.
    OsClipboardSetText(u"");
    // Shut down before the possible skip, which returns from the test, so both ways out leave SDL
    // as it was.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!FreedScanAvailable())
        GTEST_SKIP() << "no allocation hooks to watch the freed copies (a build without the "
                        "address sanitizer)";
    EXPECT_EQ(freed, 0u) << "a freed block still held the pasted card number";
}
