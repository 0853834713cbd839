// The checkout page: the cart's entries, the payment block, the billing
// address block and the order totals. It asks the log-in server for the
// cart's prices and payment options, keeps a four-bit completeness mask
// that enables the purchase, fills the purchase record and gives up after
// ten minutes without input. Card and address fields are wiped from the
// edits whenever a transaction ends or the player leaves the page.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/store/store.h"

#include <cstdint>
#include <initializer_list>

// Payment (card) types: 0 none, 1 to 11 cards with an expiry (8 and 9 with
// a start date and issue number), 12 a bank transfer, 13 an information
// line only.
const uint32_t STORE_CARD_INVALID = 0;
const uint32_t STORE_CARD_BANK = 12;
const uint32_t STORE_CARD_INFO = 13;
const uint32_t STORE_CARD_TYPES = 14;
const unsigned STORE_SUBTOTAL_OPTIONS = 16;
const unsigned STORE_SUBTOTAL_OPTIONS_MAX = 13;

// The price query's answer (168 bytes).
struct StoreSubtotal
{
    uint32_t result;
    uint32_t value;
    uint32_t currency;
    uint32_t value2;
    float amounts[5];
    uint32_t optionCount;
    uint32_t optionTypes[STORE_SUBTOTAL_OPTIONS];
    uint32_t optionValues[STORE_SUBTOTAL_OPTIONS];
};
static_assert(sizeof(StoreSubtotal) == 168);
// Reads an answer; false (logged) when it is cut short or its currency or
// option count lies outside the store's tables: a failed price query.
bool StoreSubtotalParse(const void* data, unsigned bytes, StoreSubtotal* out);

// What a payment type asks of the player.
enum : uint32_t
{
    STORE_PAY_CARD = 0x1,         // name, card number, security code
    STORE_PAY_EXPIRY = 0x2,       // expiry month and year
    STORE_PAY_START = 0x4,        // start date and issue number
    STORE_PAY_NO_START_BOX = 0x8, // the "no start date" box
    STORE_PAY_BANK = 0x10,        // the three bank fields
    STORE_PAY_INFO = 0x20,        // the information line
};
uint32_t StorePaymentNeeds(uint32_t cardType);

// The options of a subtotal as the option list offers them: the options in
// the subtotal's order and, per list entry, the option it stands for (types
// 3 and 5 get no entry, types outside 1 to 13 are skipped with a log).
struct StorePaymentOptions
{
    uint32_t types[STORE_CARD_TYPES];
    uint32_t values[STORE_CARD_TYPES];
    unsigned count;
    unsigned entryOption[STORE_CARD_TYPES];
    unsigned entries;
    int32_t preselected; // list entry, -1 none
};
void StorePaymentOptionsBuild(const StoreSubtotal& subtotal, StorePaymentOptions* out);

// The payment block's fields as the player left them.
struct StorePaymentFields
{
    bool chosen;
    uint32_t cardType;
    const char16_t* name;
    const char16_t* cardNumber;
    const char16_t* securityCode;
    const char16_t* bank1;
    const char16_t* bank2;
    const char16_t* bank3;
    const char16_t* issueNumber;
    unsigned expiryMonth; // 1 to 12
    const char16_t* expiryYear;
    unsigned startMonth; // 1 to 12
    const char16_t* startYear;
    bool noStartDate;
};
bool StorePaymentComplete(const StorePaymentFields& fields);
// Writes only what the chosen type needs into the record.
void StorePaymentCollect(const StorePaymentFields& fields, StoreCheckoutRecord* record);

// The billing address as the player left it (country and state: the lists'
// chosen codes, null until chosen).
struct StoreAddressFields
{
    const char16_t* line1;
    const char16_t* line2;
    const char16_t* city;
    const char16_t* postalCode;
    const char16_t* otherState;
    const char16_t* otherCountry;
    const char16_t* country;
    const char16_t* state;
};
bool StoreAddressStateShown(const char16_t* country);
bool StoreAddressOtherStateShown(const char16_t* country, const char16_t* state);
bool StoreAddressOtherCountryShown(const char16_t* country);
bool StoreAddressComplete(const StoreAddressFields& fields);
// countryCode and stateCode: the lists' selected entries.
void StoreAddressCollect(const StoreAddressFields& fields, const char16_t* countryCode,
                         const char16_t* stateCode, StoreCheckoutRecord* record);

// The country and state lists: "__" (countries only) and the table, in the
// shared order. Item values: country 0 "__", i + 1 the table's row i;
// state: the table's row.
void StoreFillCountryList(uint32_t list, bool withNone);
void StoreFillStateList(uint32_t list);
const char16_t* StoreCountryCodeOf(uint32_t value);
const char16_t* StoreStateCodeOf(uint32_t value);
// The player picked entry `index` of a country (or state) list: its code
// goes to *code; an index past the entries leaves *code as it is.
void StorePickCode(uint32_t list, bool country, uint32_t index, const char16_t** code);
// The entry whose code is `code`, or `fallback`.
uint32_t StoreFindCode(uint32_t list, bool country, const char16_t* code, uint32_t fallback);

// Rows from the top of a margins rectangle: a label in the label column
// and a control to its right, or a control across the width (with an
// optional frame at the right end). Hidden rows take no room; `used` sums
// the rows' heights and gaps.
struct StoreRows
{
    uint32_t parent;
    FrameRect m;
    float gap;
    float column;
    bool measureOnly = false;
    float used = 0;

    void Row(uint32_t label, uint32_t control, bool across = false, uint32_t beside = 0);
};
// The widest shown label of the children (a labelled edit's own label).
float StoreLabelColumn(uint32_t parent, std::initializer_list<uint32_t> codes);
FrameRect StoreRect(float left, float bottom, float right, float top);

// The account and checkout pages' country and state codes: "US" the one
// country with states, "Ot" another country or state, "__" no country.
const char16_t STORE_CODE_US[] = u"US";
const char16_t STORE_CODE_OTHER[] = u"Ot";
const char16_t STORE_CODE_NONE[] = u"__";
// The code is `what`; false for a null code.
bool StoreCodeIs(const char16_t* code, const char16_t* what);

// Children of the account and checkout pages: a text of a text id, a drop
// list 160 wide, filled with the month names (values 1 to 12) or with the
// years first to last (values the years).
uint32_t StoreCreateText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId);
uint32_t StoreCreateList(uint32_t parent, uint32_t styles, uint32_t code);
void StoreFillMonths(uint32_t list);
void StoreFillYears(uint32_t list, int first, int last);
// The gap between the pages' rows: half the frame's font height.
float StoreRowGap(uint32_t frameId);

// The secret edits of the pages: wiped on every change, never recorded.
uint32_t StoreCreateLabelledEdit(uint32_t parent, uint32_t code, uint32_t frameStyles,
                                 uint32_t editStyles, uint32_t label, unsigned chars, bool secret);
void StoreEditRead(uint32_t parent, uint32_t code, unsigned chars, char16_t* buffer);
void StoreEditClear(uint32_t parent, uint32_t code);

// The idle time-out of the checkout page.
const float STORE_CHECKOUT_IDLE_SECONDS = 600;
// Control messages of the payment and address blocks.
const uint32_t STORE_BLOCK_MSG_RESET = 70;
const uint32_t STORE_BLOCK_MSG_COLLECT = 71;
const uint32_t STORE_BLOCK_MSG_OPTIONS = 72;
const uint32_t STORE_ADDRESS_MSG_COLLECT = 70;
// Notification of the payment and address blocks to the checkout page.
const uint32_t STORE_BLOCK_NOTIFY_COMPLETE = 6; // param: 1 the block is complete, else 0
// Notifications of the checkout page to the store window.
const uint32_t STORE_CHECKOUT_NOTIFY_READY = 6; // param: 1 the purchase may go, else 0
const uint32_t STORE_CHECKOUT_NOTIFY_IDLE = 7;  // the idle time-out ran out
int32_t StoreCheckoutPaymentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t StoreCheckoutAddressProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Child codes of the checkout page and of its blocks.
enum : uint32_t
{
    STORE_CHECKOUT_LIST = 0,
    STORE_CHECKOUT_PAYMENT = 1,
    STORE_CHECKOUT_ADDRESS = 2,
    STORE_CHECKOUT_TOTALS = 3,
    STORE_CHECKOUT_LABEL = 4,
    STORE_CHECKOUT_ERROR = 6,
};
enum : uint32_t
{
    STORE_PAY_NAME = 0,
    STORE_PAY_NUMBER = 1,
    STORE_PAY_CODE = 2,
    STORE_PAY_BANK1 = 3,
    STORE_PAY_BANK2 = 4,
    STORE_PAY_BANK3 = 5,
    STORE_PAY_ISSUE = 6,
    STORE_PAY_HEADER = 7,
    STORE_PAY_EXPIRY_LABEL = 8,
    STORE_PAY_INFO_LINE = 9,
    STORE_PAY_START_LABEL = 10,
    STORE_PAY_EXPIRY_MONTH = 11,
    STORE_PAY_EXPIRY_YEAR = 12,
    STORE_PAY_START_MONTH = 13,
    STORE_PAY_START_YEAR = 14,
    STORE_PAY_NO_START = 15,
    STORE_PAY_CODE_IMAGE = 16,
    STORE_PAY_CARD_IMAGE = 17,
    STORE_PAY_OPTIONS = 18,
};
enum : uint32_t
{
    STORE_ADDR_LINE1 = 0,
    STORE_ADDR_LINE2 = 1,
    STORE_ADDR_CITY = 2,
    STORE_ADDR_OTHER_STATE = 3,
    STORE_ADDR_OTHER_COUNTRY = 4,
    STORE_ADDR_POSTAL = 5,
    STORE_ADDR_HEADER = 6,
    STORE_ADDR_COUNTRY_LABEL = 7,
    STORE_ADDR_STATE_LABEL = 8,
    STORE_ADDR_COUNTRY = 9,
    STORE_ADDR_STATE = 10,
};

// The page's completeness mask (tests); 0 for a frame that is no checkout.
uint32_t StoreCheckoutGetMask(uint32_t page);
// The option a payment block's list entry stands for (tests); -1 none.
int32_t StorePaymentGetEntryType(uint32_t block, uint32_t entry);
