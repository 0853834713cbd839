// The store window: the full-screen child 4 of the "Game" frame in which the
// player browses the store, fills the cart, logs in to a store account and
// pays. It owns the cart, the page states and the pages (children 0 to 20),
// talks to the log-in server through the store transactions and draws the
// backdrop behind its pages.
#pragma once

#include "base/rtl/rtlmath.h"
#include "engine/frame/frame.h"
#include "game/ui/store/storeshopcart.h"

#include <cstdint>

// Page states.
enum : uint32_t {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK_EXISTING = 4,
    STORE_STATE_LOGIN = 5,
    STORE_STATE_PHONE_PAYMENT = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,
    STORE_STATE_STORE_LAST = 10,
    STORE_STATES = 11,
};
// A state's next of 11: the page is complete (its action buttons enable).
const uint32_t STORE_NEXT_READY = 11;
const uint32_t STORE_NEXT_NONE = 0xffffffff;
// The English name of a page state, as the log and the tools' traces show
// it ("start page", "checkout"); a next of STORE_NEXT_READY reads "ready",
// STORE_NEXT_NONE "none" and any other number "unknown".
const char* StoreStateName(uint32_t state);

// Child codes: the pages (rows of the page table) and the window's dialogs.
enum : uint32_t {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE_PAYMENT = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_STORE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_PAGES = 21,
    STORE_CHILD_LEAVE = 22,
    STORE_CHILD_PURCHASE_WAIT = 23,
    STORE_CHILD_ACCOUNT_WAIT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_TIMEOUT = 26,
    STORE_CHILD_ERROR_OPEN = 27,
    STORE_CHILD_ERROR_CATALOGUE = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_LOGIN = 30,
    STORE_CHILD_ERROR_PHONE = 31,
};

// The window tells its parent when it closes (it fades out and goes).
const uint32_t STORE_NOTIFY_CLOSED = 6;
// The logo page's notification to the window: it was clicked.
const uint32_t STORE_LOGO_NOTIFY_CLICKED = 6;

// Session states.
enum : uint32_t {
    STORE_SESSION_NONE = 0,
    STORE_SESSION_PENDING = 1,
    STORE_SESSION_OPEN = 2,
};

// Results of the store open transaction.
const uint32_t STORE_OPEN_NO_ACCOUNT = 176;
const uint32_t STORE_OPEN_REFUSED = 11;

// The create parameter of the window.
struct StoreCreateRec
{
    uint32_t sessionValue;
    uint32_t promoFlags;
    uint32_t showPromo;
};

// Messages the window sends its pages: the checkout and account pages fill
// the record given as `out` (70, 71 the log-in page); 71 to the checkout page
// refreshes its subtotal; 70 to the browsing page resets it; 70 to the log-in
// page clears its password. The confirmation page takes 70 the other way: it
// shows the purchase result given as `msg` (a StoreOrderTotals).
const uint32_t STORE_PAGE_MSG_FILL = 70;
const uint32_t STORE_PAGE_MSG_FILL_LOGIN = 71;
const uint32_t STORE_PAGE_MSG_REFRESH = 71;
const uint32_t STORE_PAGE_MSG_RESET = 70;
// Every page clears the secret fields it holds (card, names, addresses,
// passwords, answers): after every transaction and before the window goes.
const uint32_t STORE_PAGE_MSG_CLEAR_SECRETS = 90;
// The navigation bar's control messages used by the window.
const uint32_t STORE_NAV_MSG_GET_CART_RECT = 71;
const uint32_t STORE_NAV_MSG_EXIT = 72;
const uint32_t STORE_NAV_MSG_GLOW = 73;

// The purchase record the checkout page fills (message 70). Wide texts end
// in a zero.
struct StoreCheckoutRecord
{
    uint32_t count;
    uint32_t productIds[STORE_ENTRIES];
    uint32_t quantities[STORE_ENTRIES];
    uint32_t cardType;
    char16_t securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    char16_t name[64];
    char16_t address[64];
    char16_t city[28];
    char16_t stateCode[3];
    char16_t otherState[28];
    char16_t countryCode[3];
    char16_t otherCountry[28];
    char16_t cardNumber[64];
    char16_t postalCode[12];
    char16_t expiry[64];
    char16_t bank1[64];
    char16_t bank2[64];
    char16_t bank3[10];
};

// The store account record the account pages fill (message 70).
struct StoreAccountRecord
{
    uint32_t birthYear, birthMonth, birthDay;
    uint32_t newsOption;
    char16_t loginName[36];
    char16_t password[16];
    char16_t securityQuestion[256];
    char16_t securityAnswer[32];
    char16_t firstName[28];
    char16_t lastName[28];
    char16_t address1[32];
    char16_t address2[32];
    char16_t city[28];
    char16_t stateCode[32];
    char16_t otherState[32];
    char16_t countryCode[28];
    char16_t reserved[28];
    char16_t postalCode[12];
    char16_t phone[20];
    char16_t email[64];
    uint32_t loginOption;
};

// The log-in record the log-in page fills (message 71).
struct StoreLoginRecord
{
    char16_t name[36];
    char16_t password[16];
};

int32_t StoreProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Read-outs for tests and the demo (0 / none for a frame that is no store).
uint32_t StoreGetState(uint32_t storeFrame);
uint32_t StoreGetNextState(uint32_t storeFrame);
uint32_t StoreGetSessionState(uint32_t storeFrame);
StoreCart* StoreGetCart(uint32_t storeFrame);
uint32_t StoreGetThemeBackdrop(uint32_t storeFrame);
void StoreGetColor(uint32_t storeFrame, float color[3]);

// The theme of a page state and of a catalogue row (false: the row has no
// theme of its own): backdrop index, colour and music key.
struct StoreTheme
{
    uint32_t backdrop;
    float color[3];
    uint32_t music; // 0: leave the music alone
};
StoreTheme StoreThemeOfState(uint32_t state);
bool StoreThemeOfRow(uint32_t row, StoreTheme* theme);
