// storeshot: the store window opened from character select, against an
// in-process log-in server of the test realm that prices store.conf's rows.
// The scene logs in to the server through the network client, makes the
// "Game" frame (its pre-game on the character select page) and sends the
// select page's notification 12; the store waits for the server (its wait
// dialog), meets a failed open whose dialog offers a retry, retries, and
// shows its start page once the catalogue arrives. Exit with an empty cart
// closes the store at once; the store is opened again, two rows go into the
// cart (the cart summary unrolls, the cart button glows, checkout is
// enabled), a quantity of 0 turns the entry's name red and 1,000 is held to
// the row's 250, and Exit with items asks first. The cart is then emptied,
// the skill pack of row 53 opened as the banner or a tile would (its
// category, then its row): the browsing page shows its details with the
// pack's picture, description, price and add-to-cart, whose click flies the
// picture to the cart button and unrolls the summary with the one entry.
// storeshot records the run
// (the network client's traffic is part of the recording) and replays it
// against the trace's golden file; storeshotgl replays it through the real
// graphics layer and writes the screenshot of the last step: the browsing
// page with the pack's details and the cart summary unrolled.
//
// --scene picks another way through the store after its start page (the
// same scene for the record, the replay and the GL run): "checkout" puts two
// rows in the cart, goes to checkout and, once the server priced the order,
// fills the card and billing address with fixture data (the purchase is
// never sent); "account" opens the store for an account without a store
// account, goes to checkout, chooses to create one and fills the new
// account's details until every requirement line is met. Both happen on a
// fixed day. "phone" pays row 63 by phone: the page's method tiles come up,
// the call method is chosen and its number panel, with the server's "GB"
// service, rises to the middle.
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storeaccount.h"
#include "game/ui/store/storebrowse.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storeskilllist.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storenav.h"
#include "game/ui/store/storephone.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/ui.h"
#include "game/ui/uigame.h"
#include "game/ui/uierror.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uilang.h"
#include "game/ui/uipregame.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"
#include "tools/content/contentcharsel.h"
#include "tools/content/contentstore.h"
#include "tools/content/contentstrings.h"
#include "tools/content/contentui.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/ctlsandbox/sandboxrec.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/realm/realmaccounts.h"
#include "tools/realm/realmauth.h"
#include "tools/realmsrv/realmsrvconfig.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The scene ends near frame 260, later where the server was slow to answer
// (a record run's frames pass while it waits); the rest is slack.
const unsigned STORESHOT_STEPS = 300;
const char* const STORESHOT_ARCHIVE = "storeshot.arc";
// A record run waits at most this long for each answer of the server.
const unsigned STORESHOT_WAIT_MS = 10000;
// The first store open fails with this code (dialog 27, which offers a
// retry); every later one finds the account's store session.
const uint32_t STORESHOT_OPEN_ERROR = 7;
// Frames each step of the scene lets pass before the next.
const unsigned STORESHOT_PAUSE = 12;
const unsigned STORESHOT_UNROLL = 30;
// Frames the scene's last step lets its fades run before the trace takes
// the store's tree (at the earliest: the cart summary comes to rest first):
// counted from the step, not from the start, so the tree is the same however
// many frames the waits for the server took.
const unsigned STORESHOT_SETTLE = 41;
const char16_t STORESHOT_USER[] = u"demo";
const char16_t STORESHOT_PASSWORD[] = u"unused";
const char16_t STORESHOT_ACCOUNT[] = u"demo@realm.invalid";

// The way through the store the run takes.
enum StoreShotScene : unsigned {
    STORESHOT_SCENE_BROWSE,
    STORESHOT_SCENE_CHECKOUT,
    STORESHOT_SCENE_ACCOUNT,
    STORESHOT_SCENE_PHONE,
};
StoreShotScene s_scene = STORESHOT_SCENE_BROWSE;
// The checkout and account scenes end sooner.
const unsigned STORESHOT_FORM_STEPS = 220;
// The row the phone scene pays by phone, and the frames its panel takes to
// come to rest.
const uint32_t STORESHOT_PHONE_ROW = 63;
const unsigned STORESHOT_PHONE_SLIDE = 150;
// Frames after which the checkout page has asked for its prices.
const unsigned STORESHOT_PRICE_FRAMES = 75;
// The day of the checkout and account scenes: the expiry years start in
// its year, the birth years end 13 years before it.
const OsDate STORESHOT_TODAY{2026, 6, 15, 1, 12, 0, 0};

CRealmAccounts* s_accounts;
unsigned s_authPort;
HArchive s_archive;
uint32_t s_game;
std::vector<uint32_t> s_rows;

// What the scene saw, in order; the trace prints it.
std::string s_seen;
// The network client's log-in: the session value asked for it, and its
// result (-1 before it).
bool s_session;
int s_login = -1;
// A record run waits for the server while this is set.
bool s_waitingForServer;

void Seen(const char* line)
{
    s_seen += line;
    s_seen += '\n';
}

bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(STORESHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    auto put = [&](uint32_t fileId, const std::vector<uint8_t>& bytes) {
        ArcLibPut(archive, fileId, 0, bytes.data(), uint32_t(bytes.size()), false);
    };
    for (const ContentArtFile& file : ContentArtBuild())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentCharSelArtBuild())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentUiBuild())
        put(file.fileId, file.bytes);
    for (const ContentArtFile& file : ContentStoreBuild())
        put(file.fileId, file.bytes);
    // The English string files, as the realm's content has them: the
    // store's coded strings (names, prices, buttons, tabs, the quantity box)
    // read as words.
    for (const ContentArtFile& file : ContentEnglishStringFiles())
        put(file.fileId, file.bytes);
    for (const MwContentFile& file : MwMakePregameContent())
        put(file.fileId, file.bytes);
    ArcLibClose(archive);
    char16_t name[MAX_PATH];
    OsPathFromPosix(name, STORESHOT_ARCHIVE, MAX_PATH);
    s_archive = FileOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!s_archive)
        return false;
    FileSetDefaultArchive(s_archive);
    return true;
}

// The log-in of the network client, on its messages (the record run's live
// ones and the replay's recorded ones alike).
void StoreShotOnMessage(const EventHdr* hdr, const void* data)
{
    uint32_t head[4] = {};
    if (hdr->bytes >= 12)
        std::memcpy(head, data, hdr->bytes >= 16 ? 16 : 12);
    if (head[1] == GC_NOTIFY_SESSION_VALUE && !s_session) {
        s_session = true;
        uint8_t userId[16] = {}, token[16] = {};
        uint16_t error = 0;
        if (s_accounts->PortalLogin(STORESHOT_USER, STORESHOT_PASSWORD, userId, &error) &&
            s_accounts->IssueToken(userId, STORESHOT_ACCOUNT, token))
            GcApiLoginWithToken(STORESHOT_ACCOUNT, userId, token);
    } else if (head[1] == GC_NOTIFY_LOGIN && hdr->bytes >= 16 && s_login < 0) {
        s_login = int(head[3]);
    }
    FrameOnMessage(hdr, data);
}

// The "Game" frame and the network client end with the event context.
void StoreShotOnQuit(const EventHdr*, const void*)
{
    if (s_game && FrameIsValid(s_game))
        FrameDestroy(s_game);
    s_game = 0;
    GcApiClose();
}

// The pre-game of the scene opens on the character select page: the log-in
// was made before the "Game" frame came.
int32_t StoreShotPregameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE && msg)
        *static_cast<void**>(msg) = nullptr;
    return UiPregameProc(hdr, msg, out);
}

uint32_t Store()
{
    const uint32_t store = s_game ? FrameGetChild(s_game, CONTROL_STORE) : 0;
    return store && !FrameIsDestroying(store) ? store : 0;
}

uint32_t NavChild(uint32_t code)
{
    const uint32_t nav = FrameGetChild(Store(), STORE_CHILD_NAV_BAR);
    return nav ? FrameGetChild(nav, code) : 0;
}

// The cart summary's entry of a row.
uint32_t Entry(uint32_t row)
{
    const uint32_t view = FrameGetChild(NavChild(STORE_NAV_SUMMARY), 0);
    const uint32_t list = view ? CtlViewGetPage(view) : 0;
    for (uint32_t item = list ? FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item)) {
        uint32_t shown = STORE_ROW_NONE;
        FrameSendMessage(item, STORE_ENTRY_MSG_GET_ROW, nullptr, &shown);
        if (shown == row)
            return item;
    }
    return 0;
}

// The select page's store notification (the pre-game passes it on as its
// notification 10, which opens the store over it).
void OpenStore()
{
    const uint32_t pregame = FrameGetChild(s_game, CONTROL_PREGAME);
    const uint32_t select = pregame ? FrameGetChild(pregame, UI_PREGAME_CHILD_SELECT) : 0;
    static const uint32_t words[3] = {7, 0, 0};
    if (select)
        FrameNotifyParent(select, UI_SELECT_NOTIFY_12, 0, uintptr_t(words));
    else
        Seen("no character select page");
}

void SeenCart(const char* what)
{
    char line[200];
    const StoreCart* cart = StoreGetCart(Store());
    float position = 0, target = 0;
    StoreNavGetPanel(FrameGetChild(Store(), STORE_CHILD_NAV_BAR), &position, &target);
    std::snprintf(line, sizeof(line),
                  "%s: entries %u, summary %s, cart button %s, checkout %s, next state %s", what,
                  cart ? cart->entries.Count() : 0, target > 0.5f ? "unrolled" : "rolled up",
                  StoreButtonGetGlow(NavChild(STORE_NAV_CART), nullptr) ? "glows" : "plain",
                  FrameIsEnabled(NavChild(STORE_NAV_CHECKOUT)) ? "enabled" : "disabled",
                  StoreStateName(StoreGetNextState(Store())));
    Seen(line);
}

void SeenEntry(uint32_t row)
{
    char line[160];
    const uint32_t entry = Entry(row);
    const StoreCart* cart = StoreGetCart(Store());
    std::snprintf(line, sizeof(line), "row %u: quantity %u, name colour %08X, summary checkout %s",
                  row, cart ? StoreCartQuantityOf(cart, row) : 0,
                  entry ? CtlTextGetColor(FrameGetChild(entry, STORE_ENTRY_NAME)) : 0,
                  FrameIsEnabled(FrameGetChild(NavChild(STORE_NAV_SUMMARY), 1)) ? "enabled"
                                                                                : "disabled");
    Seen(line);
}

// The skill pack the scene opens (a row of store.conf).
const uint32_t STORESHOT_PACK = 53;

// The browsing page's front details page.
uint32_t Details()
{
    StoreBrowseState state{};
    const uint32_t browse = FrameGetChild(Store(), STORE_CHILD_STORE);
    if (!browse || !StoreBrowseGetState(browse, &state))
        return 0;
    const uint32_t panel = FrameGetChild(browse, state.front);
    return panel ? CtlViewGetPage(panel) : 0;
}

void SeenDetails(const char* what)
{
    char line[220];
    const uint32_t details = Details();
    const uint32_t skills = FrameGetChild(details, STORE_DETAILS_SKILLS);
    std::snprintf(
        line, sizeof(line),
        "%s: state %s, row %u, add %s, price %s, notice %s, skill list toggle %s, %u items", what,
        StoreStateName(StoreGetState(Store())), StoreDetailsGetRow(details),
        FrameIsEnabled(FrameGetChild(details, STORE_DETAILS_ADD)) ? "enabled" : "disabled",
        FrameIsShown(FrameGetChild(details, STORE_DETAILS_PRICE)) ? "shown" : "hidden",
        FrameIsShown(FrameGetChild(details, STORE_DETAILS_NOTICE)) ? "shown" : "hidden",
        FrameIsShown(FrameGetChild(details, STORE_DETAILS_SKILLS_TOGGLE)) ? "shown" : "hidden",
        StoreSkillListGetItems(skills));
    Seen(line);
}

// The scene's steps, one a frame, each when what it waits for is there.
enum StoreShotPhase : unsigned {
    STORESHOT_LOGIN,
    STORESHOT_SELECT,
    STORESHOT_OPEN_FAILS,
    STORESHOT_RETRIED,
    STORESHOT_EXIT_EMPTY,
    STORESHOT_CLOSED,
    STORESHOT_REOPENED,
    STORESHOT_FILL,
    STORESHOT_QUANTITY_ZERO,
    STORESHOT_QUANTITY_LARGE,
    STORESHOT_EXIT_ITEMS,
    STORESHOT_KEEP,
    STORESHOT_BROWSE,
    STORESHOT_ADD,
    STORESHOT_TO_CHECKOUT,
    STORESHOT_FILL_CHECKOUT,
    STORESHOT_FILL_ACCOUNT,
    STORESHOT_PHONE,
    STORESHOT_PHONE_INFO,
    STORESHOT_PHONE_REST,
    STORESHOT_DONE,
};

unsigned s_phase;
unsigned s_frames; // frames in the phase
// The store as the scene left it, once its fades had their time.
std::string s_end;

std::string StoreTree();

void Next(unsigned phase)
{
    s_phase = phase;
    s_frames = 0;
}

// Typed into a labelled edit of a page, chosen from one of its lists.
void Type(uint32_t page, uint32_t code, const char16_t* text)
{
    const uint32_t edit = FrameGetChild(FrameGetChild(page, code), 0);
    if (!edit)
        return;
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

void Pick(uint32_t page, uint32_t code, uint32_t index)
{
    const uint32_t list = FrameGetChild(page, code);
    if (!list)
        return;
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
}

// The fixture card and billing address (a sandbox test card number).
void FillCheckout(uint32_t page)
{
    const uint32_t payment = FrameGetChild(page, STORE_CHECKOUT_PAYMENT);
    const uint32_t address = FrameGetChild(page, STORE_CHECKOUT_ADDRESS);
    Pick(payment, STORE_PAY_OPTIONS, 0);
    Type(payment, STORE_PAY_NAME, u"Fiona Fixture");
    Type(payment, STORE_PAY_NUMBER, u"4111111111111111");
    Type(payment, STORE_PAY_CODE, u"737");
    Pick(payment, STORE_PAY_EXPIRY_MONTH, 8);
    Pick(payment, STORE_PAY_EXPIRY_YEAR, 3);
    Type(address, STORE_ADDR_LINE1, u"1 Test Row");
    Type(address, STORE_ADDR_CITY, u"Sampletown");
    Type(address, STORE_ADDR_POSTAL, u"ZZ1 1ZZ");
    Pick(address, STORE_ADDR_COUNTRY, 1);
}

// The new account's fixture details: every requirement met.
void FillAccount(uint32_t page)
{
    Type(page, STORE_NEW_FIRST, u"Fiona");
    Type(page, STORE_NEW_LAST, u"Fixture");
    Pick(page, STORE_NEW_MONTH, 2);
    Pick(page, STORE_NEW_DAY, 9);
    Pick(page, STORE_NEW_YEAR, 90); // 1990
    Type(page, STORE_NEW_LINE1, u"1 Test Row");
    Type(page, STORE_NEW_CITY, u"Sampletown");
    Type(page, STORE_NEW_POSTAL, u"ZZ1 1ZZ");
    Pick(page, STORE_NEW_COUNTRY, 1);
    Type(page, STORE_NEW_PHONE, u"+44 (0)1632 960000");
    Type(page, STORE_NEW_EMAIL, u"fiona@example.com");
    // No newsletter.
    if (const uint32_t no = FrameGetChild(page, STORE_NEW_NEWS_NO)) {
        CtlBtnSetChecked(no, true);
        FrameNotifyParent(no, CTLBTN_NOTIFY_CHECKED, 0, 0);
    }
}

void Drive()
{
    ++s_frames;
    const uint32_t store = Store();
    switch (s_phase) {
        case STORESHOT_LOGIN:
            s_waitingForServer = s_login < 0;
            if (s_login == 0) {
                Seen("logged in to the realm's log-in server");
                s_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, UiGameProc, nullptr, u"Game");
                Next(STORESHOT_SELECT);
            } else if (s_login > 0) {
                Seen("the log-in failed");
                Next(STORESHOT_DONE);
            }
            break;
        case STORESHOT_SELECT:
            if (s_frames == STORESHOT_PAUSE) {
                OpenStore();
                if (Store() && FrameGetChild(Store(), STORE_CHILD_NET_WAIT))
                    Seen("notification 12: the store waits for the server (dialog 25)");
                s_waitingForServer = true;
                Next(s_scene == STORESHOT_SCENE_BROWSE ? STORESHOT_OPEN_FAILS : STORESHOT_RETRIED);
            }
            break;
        case STORESHOT_OPEN_FAILS:
            if (const uint32_t dialog = FrameGetChild(store, STORE_CHILD_ERROR_OPEN)) {
                s_waitingForServer = false;
                if (s_frames < STORESHOT_PAUSE)
                    break;
                Seen("a failed open: dialog 27 offers a retry; retried");
                FrameNotifyParent(dialog, UI_ERROR_NOTIFY_CANCELLED, 0, 0);
                s_waitingForServer = true;
                Next(STORESHOT_RETRIED);
            }
            break;
        case STORESHOT_RETRIED:
            if (StoreGetState(store) == STORE_STATE_START_PAGE) {
                s_waitingForServer = false;
                char line[120];
                std::snprintf(line, sizeof(line), "the catalogue: state %s, session state %u",
                              StoreStateName(StoreGetState(store)), StoreGetSessionState(store));
                Seen(line);
                Next(s_scene == STORESHOT_SCENE_BROWSE  ? STORESHOT_EXIT_EMPTY
                     : s_scene == STORESHOT_SCENE_PHONE ? STORESHOT_PHONE
                                                        : STORESHOT_TO_CHECKOUT);
            }
            break;
        case STORESHOT_EXIT_EMPTY:
            if (s_frames == STORESHOT_PAUSE) {
                FrameSendMessage(FrameGetChild(store, STORE_CHILD_NAV_BAR), STORE_NAV_MSG_EXIT,
                                 nullptr, nullptr);
                const uint32_t pregame = FrameGetChild(s_game, CONTROL_PREGAME);
                Seen(!FrameIsEnabled(store) && !FrameGetChild(store, STORE_CHILD_LEAVE) &&
                             pregame && FrameIsEnabled(pregame)
                         ? "exit with an empty cart: the store closes at once"
                         : "exit with an empty cart: the store stays");
                Next(STORESHOT_CLOSED);
            }
            break;
        case STORESHOT_CLOSED:
            if (!FrameGetChild(s_game, CONTROL_STORE) && s_frames >= STORESHOT_PAUSE) {
                OpenStore();
                s_waitingForServer = true;
                Next(STORESHOT_REOPENED);
            }
            break;
        case STORESHOT_REOPENED:
            if (StoreGetState(store) == STORE_STATE_START_PAGE) {
                s_waitingForServer = false;
                Seen("notification 12 again: the start page");
                Next(STORESHOT_FILL);
            }
            break;
        case STORESHOT_FILL:
            if (s_frames == STORESHOT_PAUSE) {
                SeenCart("before");
                StoreCart* cart = StoreGetCart(store);
                for (uint32_t row : s_rows)
                    if (cart && StoreCartCanAdd(cart, row) == 0 && cart->entries.Count() < 2)
                        StoreCartAdd(cart, row);
            } else if (s_frames == STORESHOT_PAUSE + STORESHOT_UNROLL) {
                SeenCart("two rows added");
                Next(STORESHOT_QUANTITY_ZERO);
            }
            break;
        case STORESHOT_QUANTITY_ZERO:
            if (s_frames == 1 && !s_rows.empty()) {
                // Typed into the entry's quantity box.
                const uint32_t edit = FrameGetChild(Entry(s_rows[0]), STORE_ENTRY_QUANTITY);
                CtlEditSetText(edit, u"0");
                FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
            } else if (s_frames == STORESHOT_PAUSE) {
                SeenEntry(s_rows[0]);
                SeenCart("a quantity of 0");
                Next(STORESHOT_QUANTITY_LARGE);
            }
            break;
        case STORESHOT_QUANTITY_LARGE:
            if (s_frames == 1) {
                StoreCartSetQuantity(StoreGetCart(store), s_rows[0], 1000);
            } else if (s_frames == STORESHOT_PAUSE) {
                SeenEntry(s_rows[0]);
                SeenCart("a quantity of 1,000");
                Next(STORESHOT_EXIT_ITEMS);
            }
            break;
        case STORESHOT_EXIT_ITEMS:
            if (s_frames == 1) {
                FrameSendMessage(FrameGetChild(store, STORE_CHILD_NAV_BAR), STORE_NAV_MSG_EXIT,
                                 nullptr, nullptr);
                Seen(Store() && FrameGetChild(store, STORE_CHILD_LEAVE)
                         ? "exit with items: the store asks first (dialog 22)"
                         : "exit with items: no question");
            } else if (s_frames == STORESHOT_PAUSE) {
                // The player keeps the cart and stays.
                FrameNotifyParent(FrameGetChild(store, STORE_CHILD_LEAVE), DLG_MSG_NOTIFY_BTN_4, 0,
                                  0);
                Next(STORESHOT_KEEP);
            }
            break;
        case STORESHOT_KEEP:
            if (s_frames == STORESHOT_PAUSE) {
                SeenCart(FrameGetChild(store, STORE_CHILD_LEAVE) ? "kept, still asking" : "kept");
                Next(STORESHOT_BROWSE);
            }
            break;
        case STORESHOT_BROWSE:
            if (s_frames == 1) {
                StoreCartClear(StoreGetCart(store));
                FrameBroadcastMessage(STORE_MSG_SET_CATEGORY,
                                      StoreMsgParam(ConstStoreGet(STORESHOT_PACK)->category), nullptr);
                FrameBroadcastMessage(STORE_MSG_SHOW_ROW, StoreMsgParam(STORESHOT_PACK), nullptr);
            } else if (s_frames == STORESHOT_UNROLL) {
                SeenDetails("the pack's details");
                Next(STORESHOT_ADD);
            }
            break;
        case STORESHOT_ADD:
            if (s_frames == 1) {
                FrameNotifyParent(FrameGetChild(Details(), STORE_DETAILS_ADD),
                                  CTLBTN_NOTIFY_CLICKED, 0, 0);
                Seen(FrameGetChild(FrameGetChild(store, STORE_CHILD_STORE), STORE_BROWSE_FLY)
                         ? "added: the picture flies to the cart button"
                         : "added: nothing flies");
            } else if (s_frames == STORESHOT_UNROLL) {
                SeenDetails("after the add");
                SeenCart("one row added");
                Next(STORESHOT_DONE);
            }
            break;
        case STORESHOT_TO_CHECKOUT:
            if (s_frames == STORESHOT_PAUSE) {
                StoreCart* cart = StoreGetCart(store);
                for (uint32_t row : s_rows)
                    if (cart && StoreCartCanAdd(cart, row) == 0 && cart->entries.Count() < 2)
                        StoreCartAdd(cart, row);
                FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR),
                                  STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
                char line[120];
                std::snprintf(line, sizeof(line), "checkout with %u rows: state %s",
                              cart ? cart->entries.Count() : 0,
                              StoreStateName(StoreGetState(store)));
                Seen(line);
                if (s_scene == STORESHOT_SCENE_CHECKOUT) {
                    Next(STORESHOT_FILL_CHECKOUT);
                } else {
                    // No store account: create one.
                    const uint32_t link = FrameGetChild(store, STORE_CHILD_LINK_EXISTING);
                    const uint32_t create = link ? FrameGetChild(link, STORE_LINK_CREATE) : 0;
                    if (create) {
                        CtlBtnSetChecked(create, true);
                        FrameNotifyParent(create, CTLBTN_NOTIFY_CHECKED, 0, 0);
                        FrameNotifyParent(FrameGetChild(store, STORE_CHILD_BTN_NEXT),
                                          CTLBTN_NOTIFY_CLICKED, 0, 0);
                    }
                    std::snprintf(line, sizeof(line), "create a new account: state %s",
                                  StoreStateName(StoreGetState(store)));
                    Seen(line);
                    Next(STORESHOT_FILL_ACCOUNT);
                }
            }
            break;
        case STORESHOT_FILL_CHECKOUT: {
            // The order is priced once the server answered.
            // The page asks for the prices on its timer, which runs on the
            // frames: the scene waits for the server only once the question
            // is surely out.
            const uint32_t page = FrameGetChild(store, STORE_CHILD_CHECKOUT);
            s_waitingForServer = s_frames > STORESHOT_PRICE_FRAMES;
            if (!page || !(StoreCheckoutGetMask(page) & 0x4))
                break;
            s_waitingForServer = false;
            FillCheckout(page);
            const uint32_t next = FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT);
            char line[120];
            std::snprintf(line, sizeof(line), "checkout filled: mask 0x%X, purchase %s",
                          StoreCheckoutGetMask(page),
                          next && FrameIsEnabled(next) ? "enabled" : "disabled");
            Seen(line);
            Next(STORESHOT_DONE);
            break;
        }
        case STORESHOT_FILL_ACCOUNT:
            if (s_frames == STORESHOT_PAUSE) {
                const uint32_t page = FrameGetChild(store, STORE_CHILD_CREATE_NEW);
                if (page)
                    FillAccount(page);
                char line[120];
                std::snprintf(line, sizeof(line), "account details filled: mask %u, next state %s",
                              page ? StoreAccountGetMask(page) : 0,
                              StoreStateName(StoreGetNextState(store)));
                Seen(line);
                Next(STORESHOT_DONE);
            }
            break;
        case STORESHOT_PHONE:
            if (s_frames == STORESHOT_PAUSE) {
                StoreCartSetPhoneRow(StoreGetCart(store), STORESHOT_PHONE_ROW);
                const uint32_t page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
                const uint32_t tile = page ? FrameGetChild(page, STORE_PHONE_TILE0) : 0;
                char line[120];
                std::snprintf(line, sizeof(line), "pay row %u by phone: state %s, tiles %s",
                              STORESHOT_PHONE_ROW, StoreStateName(StoreGetState(store)),
                              tile && FrameIsShown(tile) ? "shown" : "hidden");
                Seen(line);
            } else if (s_frames == STORESHOT_PAUSE + STORESHOT_UNROLL) {
                // The call method, as a click on its tile chooses it.
                const uint32_t page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
                if (const uint32_t tile = page ? FrameGetChild(page, STORE_PHONE_TILE0) : 0)
                    FrameNotifyParent(tile, STORE_PHONE_TILE_NOTIFY_CLICKED, 0, 0);
                s_waitingForServer = true;
                Next(STORESHOT_PHONE_INFO);
            }
            break;
        case STORESHOT_PHONE_INFO: {
            const uint32_t page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
            const uint32_t panel = page ? FrameGetChild(page, STORE_PHONE_PANEL0) : 0;
            if (!panel || !FrameIsShown(panel) || !FrameIsEnabled(page))
                break;
            s_waitingForServer = false;
            Next(STORESHOT_PHONE_REST);
            break;
        }
        case STORESHOT_PHONE_REST: {
            // Counted from the information's arrival, so the slides are at
            // rest however long the server took.
            if (s_frames < STORESHOT_PHONE_SLIDE)
                break;
            const uint32_t page = FrameGetChild(store, STORE_CHILD_PHONE_PAYMENT);
            const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL0);
            const std::u16string service = StorePhonePanelService(panel);
            char line[120];
            const bool logo = FrameIsShown(FrameGetChild(panel, STORE_PHONE_LOGO_GB));
            std::snprintf(line, sizeof(line), "the call method's panel: service \"%s\", %s",
                          std::string(service.begin(), service.end()).c_str(),
                          logo ? "with the GB logo" : "without the GB logo");
            Seen(line);
            Next(STORESHOT_DONE);
            break;
        }
        case STORESHOT_DONE: {
            // The cart summary's panel may still be unrolling: the tree is
            // taken once it rests, whenever the server's answers let it start.
            float position = 0, target = 0;
            const bool rests =
                StoreNavGetPanel(FrameGetChild(store, STORE_CHILD_NAV_BAR), &position, &target) &&
                position == target;
            if (s_end.empty() && s_frames >= STORESHOT_SETTLE && rests)
                s_end = StoreTree();
            break;
        }
        default:
            break;
    }
}

int32_t StoreShotDriverProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_UPDATE) {
        // The string cache delivers the strings it read, as the game's
        // root does every frame.
        const auto* update = static_cast<const FrameUpdateRec*>(msg);
        TextCacheUpdate(update ? uint32_t(std::lround(update->raw * 1000)) : 0);
        Drive();
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    ParamParseLine(u"");
    PrefLoad();
    // No file server: the content is in the scene's archive.
    DownloadEnable(false);
    char16_t forms[FILE_ID_NAME_CHARS];
    FileIdToName(UI_FORMS_FILE_ID, forms);
    static bool s_formsLoaded;
    if (!s_formsLoaded) {
        s_formsLoaded = true;
        FrameLoadFormFile(forms);
    }
    // Coded strings decode from the archive's English string files, as in
    // the game.
    FrameSetTextDecoder(TextDecodeChecked, TextDecodeCancel);
    UiLanguageRegisterTextFiles();
    StoreCartSetAdmittedRows(s_rows.data(), unsigned(s_rows.size()));
    if (s_scene != STORESHOT_SCENE_BROWSE)
        StoreSetToday(&STORESHOT_TODAY);
    UiLanguageEnv env = {};
    env.getInstallTerritory = [] { return 0; };
    env.getAccountTerritory = [] { return 0u; };
    UiLanguageSetEnv(env);
    UiScreenRegister(UI_SCREEN_PREGAME, StoreShotPregameProc);
    s_seen.clear();
    s_end.clear();
    s_session = false;
    s_login = -1;
    s_game = 0;
    Next(STORESHOT_LOGIN);
    s_waitingForServer = true;
    EventClearHandler(EVENT_MESSAGE, FrameOnMessage);
    EventSetHandler(EVENT_MESSAGE, StoreShotOnMessage, -1);
    EventSetHandler(EVENT_QUIT, StoreShotOnQuit, -1);
    GcApiSetAuthHost(u"127.0.0.1");
    GcApiInit(s_authPort);
    const uint32_t driver =
        FrameCreate(0, FRAME_STYLE_HIDDEN, 90, StoreShotDriverProc, nullptr, u"Driver");
    FrameRegisterMessage(driver, FRAME_MSG_UPDATE);
}

// A record run gives the server the time it needs: while the scene waits
// for an answer, a step starts only once the network client has posted
// something.
void Script(EventQueue* queue, unsigned step)
{
    if (step == 0) {
        const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
        EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
        return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(STORESHOT_WAIT_MS);
    while (s_waitingForServer && EventQueueIsEmpty(queue) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The store's state and frame tree as the trace ends with it.
std::string StoreTree()
{
    const uint32_t store = Store();
    if (!store)
        return "no store\n";
    char line[160];
    const StoreCart* cart = StoreGetCart(store);
    std::snprintf(line, sizeof(line), "state %s, next %s, session %u, entries %u\n",
                  StoreStateName(StoreGetState(store)), StoreStateName(StoreGetNextState(store)),
                  StoreGetSessionState(store), cart ? cart->entries.Count() : 0);
    std::string tree;
    Sandbox::Tree(&tree, store, 1);
    // Positions and sizes to the pixel: the cart summary's panel comes to
    // rest a fraction of a pixel apart from run to run, with when the
    // server's answers came.
    std::string out = line;
    for (size_t i = 0; i < tree.size();) {
        const bool number = std::isdigit(static_cast<unsigned char>(tree[i])) &&
                            (i == 0 || (!std::isdigit(static_cast<unsigned char>(tree[i - 1])) &&
                                        tree[i - 1] != '.'));
        size_t end = i;
        while (number && end < tree.size() &&
               (std::isdigit(static_cast<unsigned char>(tree[end])) || tree[end] == '.'))
            ++end;
        if (end == i || tree.find('.', i) >= end) {
            out.append(tree, i, std::max(end, i + 1) - i);
            i = std::max(end, i + 1);
            continue;
        }
        char rounded[32];
        std::snprintf(rounded, sizeof(rounded), "%g",
                      std::round(std::strtod(tree.c_str() + i, nullptr)));
        out += std::strcmp(rounded, "-0") ? rounded : "0";
        i = end;
    }
    return out;
}

std::string Trace()
{
    if (s_phase == STORESHOT_DONE && !s_end.empty())
        return s_seen + s_end;
    return s_seen + "the scene did not end\n" + StoreTree();
}

bool ReadRows(const char* path)
{
    RealmSrvConfig config;
    std::string why;
    if (!RealmSrvConfigLoad(path, &config, &why)) {
        std::fprintf(stderr, "storeshot: %s\n", why.c_str());
        return false;
    }
    if (config.storeRows.empty()) {
        std::fprintf(stderr, "storeshot: %s sells no catalogue rows (store.rows)\n", path);
        return false;
    }
    s_rows = config.storeRows;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // --rows FILE (a realm configuration with store.rows) is this program's
    // own; the rest go to the sandbox.
    std::vector<char*> args;
    const char* conf = STORESHOT_CONF;
    for (int i = 0; i < argc; ++i) {
        if (i && std::string(argv[i]) == "--rows" && i + 1 < argc) {
            conf = argv[++i];
        } else if (i && std::string(argv[i]) == "--scene" && i + 1 < argc) {
            const std::string scene = argv[++i];
            if (scene == "checkout") {
                s_scene = STORESHOT_SCENE_CHECKOUT;
            } else if (scene == "account") {
                s_scene = STORESHOT_SCENE_ACCOUNT;
            } else if (scene == "phone") {
                s_scene = STORESHOT_SCENE_PHONE;
            } else if (scene != "browse") {
                std::fprintf(stderr, "storeshot: --scene browse, checkout, account or phone\n");
                return 2;
            }
        } else
            args.push_back(argv[i]);
    }
    if (!ReadRows(conf))
        return 2;
    const Sandbox::Program program{
        "storeshot", OnStart, Script,
        s_scene == STORESHOT_SCENE_BROWSE || s_scene == STORESHOT_SCENE_PHONE
            ? STORESHOT_STEPS
            : STORESHOT_FORM_STEPS,
        Trace, nullptr, nullptr};
    if (!OpenContent()) {
        std::fprintf(stderr, "storeshot: cannot make %s\n", STORESHOT_ARCHIVE);
        return 2;
    }
    CRealmAccounts accounts;
    accounts.AddAccount(STORESHOT_ACCOUNT, STORESHOT_PASSWORD, {u"Ann Bell", u"Cor Dale"});
    accounts.AddPortalUser(STORESHOT_USER, STORESHOT_PASSWORD, {STORESHOT_ACCOUNT});
    s_accounts = &accounts;
    RealmAuthOptions options;
    options.storeRows = RealmStoreRows();
    if (s_scene == STORESHOT_SCENE_BROWSE)
        options.storeOpenFirst = {STORESHOT_OPEN_ERROR};
    if (s_scene == STORESHOT_SCENE_ACCOUNT)
        options.storeOpenResult = STORE_OPEN_NO_ACCOUNT;
    // Two payment options: a card and the account's credit (preselected).
    if (s_scene != STORESHOT_SCENE_BROWSE)
        options.paymentOptions = {{1, 0xFFFFFFFFu}, {13, 30}};
    auto auth = std::make_unique<CRealmAuthServer>(options, &accounts);
    if (!auth->Start()) {
        std::fprintf(stderr, "storeshot: the in-process log-in server did not start\n");
        return 2;
    }
    s_authPort = auth->Port();
    const int code = Sandbox::Main(int(args.size()), args.data(), program);
    DownloadEnable(false);
    Sandbox::CloseRecordingDevice();
    auth.reset();
    s_accounts = nullptr;
    UiLanguageSetEnv(UiLanguageEnv{});
    FrameSetTextDecoder(nullptr, nullptr);
    StoreCartSetAdmittedRows(nullptr, 0);
    StoreSetToday(nullptr);
    FileSetDefaultArchive(nullptr);
    HandleClose(s_archive);
    return code;
}
