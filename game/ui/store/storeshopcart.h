// The store's cart, its price tables and sale rules, and the order totals
// panel. The cart lives in the store window's object; pages reach it with
// STORE_MSG_GET_CART and follow it through the store-local UI messages below.
// Prices are the catalogue's binary32 amounts; they are only shown, never
// summed here (the server computes every total).
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "game/const/conststore.h"

#include <cstdint>

const unsigned NET_SHOP_CURS = 4;
const unsigned NET_SHOP_DISCOUNTS = 4;
const unsigned NET_SHOP_ITEMS = 78;
const uint32_t STORE_ROW_NONE = 100;
// The product id of a row outside the catalogue.
const uint32_t STORE_PRODUCT_UNKNOWN = 31;
// More units than this in the whole cart and nothing more may be added.
const unsigned STORE_CART_UNITS_MAX = 127;

// Store-local UI messages. They mean something only while the store window
// exists (character creation reuses the numbers). A scalar parameter travels
// as the msg pointer's value; a query writes its answer through `out`.
enum : uint32_t {
    STORE_MSG_CART_ADDED = 0x20000000,     // row: a new cart entry
    STORE_MSG_CATEGORY = 0x20000001,       // category index shown
    STORE_MSG_PURCHASE_DONE = 0x20000002,  // 1 purchase succeeded, 0 failed
    STORE_MSG_BROWSE_RESET = 0x20000003,   // none
    STORE_MSG_GET_CART = 0x20000004,       // out: StoreCart**
    STORE_MSG_GET_CATEGORY = 0x20000005,   // out: uint32_t*
    STORE_MSG_FILE_READY = 0x20000006,     // content file id
    STORE_MSG_SHOW_ROW = 0x20000007,       // catalogue row (the theme follows it)
    STORE_MSG_PHONE_ROW = 0x20000008,      // row of the phone purchase
    STORE_MSG_PHONE_SENT = 0x20000009,     // none
    STORE_MSG_CART_REMOVED = 0x2000000a,   // row, or -1 after a clear
    STORE_MSG_CART_QUANTITY = 0x2000000b,  // StoreCartQuantityRec*
    STORE_MSG_SET_CATEGORY = 0x2000000c,   // category index asked for
    STORE_MSG_SHOW_PROMO = 0x2000000d,     // none
    STORE_MSG_CART_REMAPPED = 0x2000000e,  // StoreCartRemapRec*
    STORE_MSG_REMAP_DONE = 0x2000000f,     // none
    STORE_MSG_LINK_SHOWN = 0x20000010,     // none
};
const uint32_t STORE_MSG_FIRST = STORE_MSG_CART_ADDED;
const uint32_t STORE_MSG_LAST = STORE_MSG_LINK_SHOWN;

inline uint32_t StoreMsgValue(const void* msg)
{
    return uint32_t(reinterpret_cast<uintptr_t>(msg));
}
inline void* StoreMsgParam(uint32_t value)
{
    return reinterpret_cast<void*>(uintptr_t(value));
}

struct StoreCartQuantityRec
{
    uint32_t row;
    uint32_t quantity;
};
struct StoreCartRemapRec
{
    uint32_t oldRow;
    uint32_t newRow;
};

// A price as the price texts show it: one amount per currency, the currency
// shown and the regular price before a sale (0: none).
struct StorePriceRec
{
    float price[NET_SHOP_CURS];
    uint32_t currency;
    float regular;
};

struct StoreCartEntry
{
    const ConstStoreEntry* row;
    uint32_t quantity;
};

struct StoreCart
{
    TArray<StoreCartEntry> entries{32};
    uint32_t currency = 0;
    uint32_t discount = 0;
    uint32_t promoFlags = 0;
    uint32_t primary = STORE_ROW_NONE;
    uint32_t purchased = 0;
    uint32_t phoneRow = STORE_ROW_NONE;
};

// The catalogue reply as the log-in server sent it (notification 56): the
// header, then `count` rows. Checked by StoreCatalogueParse.
struct StoreCatalogue
{
    uint32_t result;
    uint32_t currency;
    uint32_t discount;
    uint32_t count;
    const struct GcStoreRow* rows;
};

// The server's product id of a catalogue row (31 for any other value).
uint32_t StoreProductId(uint32_t row);
// The region kind of the account's territory and the text language.
uint32_t StoreRegionKind();
// Whether a row is sold in a region kind (its own kind, or 0 = everywhere).
bool StoreRowInRegion(const ConstStoreEntry* row, uint32_t regionKind);

// The one test the pages ask before they show or offer a row: it refuses
// every row but those the settings admit ([Store] AdmittedRows, empty by
// default).
bool StoreCartIsRowAdmitted(uint32_t row);
// Replaces the admitted rows (rows of 100 and above are refused with a log).
void StoreCartSetAdmittedRows(const uint32_t* rows, unsigned count);
// The same from a text of row numbers separated by blanks or commas; false
// (and nothing admitted) when a word is no row.
bool StoreCartSetAdmittedRowsText(const char16_t* text);

// Reads and checks a catalogue reply of `bytes` bytes. False (logged) when it
// is cut short or its currency, discount or row count lies outside the
// store's tables: such a reply is a failed request.
bool StoreCatalogueParse(const void* data, unsigned bytes, StoreCatalogue* out);

void StoreCartInit(StoreCart* cart);
void StoreCartFree(StoreCart* cart);
void StoreCartSetPromoFlags(StoreCart* cart, uint32_t flags);
uint32_t StoreCartHasPromo(const StoreCart* cart, uint32_t mask);
void StoreCartAdd(StoreCart* cart, uint32_t row);
void StoreCartRemove(StoreCart* cart, uint32_t row);
void StoreCartSetQuantity(StoreCart* cart, uint32_t row, uint32_t quantity);
void StoreCartClear(StoreCart* cart);
uint32_t StoreCartIndexOf(const StoreCart* cart, uint32_t row);
uint32_t StoreCartQuantityOf(const StoreCart* cart, uint32_t row);
// 5: more than 127 units in the cart; 0: the row may take one more; 1: not.
uint32_t StoreCartCanAdd(const StoreCart* cart, uint32_t row);
int32_t StoreCartRemaining(const StoreCart* cart, uint32_t row, bool countCart);
// True when the cart has entries and none has a quantity of 0.
bool StoreCartReady(const StoreCart* cart);

// Fills the price tables from a checked catalogue reply.
void StoreCartSetPrices(StoreCart* cart, const StoreCatalogue& catalogue);
void StoreCartGetPrices(uint32_t row, float price[NET_SHOP_CURS]);
void StoreCartGetHalfPrices(uint32_t row, float price[NET_SHOP_CURS]);
void StoreCartSetPhoneRow(StoreCart* cart, uint32_t row);
uint32_t StoreCartGetPhoneRow(const StoreCart* cart);
uint32_t StoreCartGetPhoneProduct(const StoreCart* cart);
void StoreCartGetPhonePricesFirst(const StoreCart* cart, float price[NET_SHOP_CURS]);
void StoreCartGetPhonePricesSecond(const StoreCart* cart, float price[NET_SHOP_CURS]);
// A purchase result (36 bytes: result, then eight words; the seventh word
// of the record is the charged amount, a binary32).
void StoreCartOnPurchaseResult(StoreCart* cart, const void* result, unsigned bytes);

bool StoreCartIsOnSale(const StoreCart* cart, uint32_t row, bool useCart);
float StoreCartRegularPrice(const StoreCart* cart, float price);
// The price record the cart summary shows for a row in the cart.
StorePriceRec StoreCartEntryPrice(const StoreCart* cart, uint32_t row);
void StoreCartRemapRegion(StoreCart* cart);

// The cart behind STORE_MSG_GET_CART, or null when no store answers.
StoreCart* StoreCartQuery();

// Order totals panel: control message 70 with a StoreOrderTotals* shows it.
const uint32_t STORE_TOTALS_MSG_SHOW = 70;
struct StoreOrderTotals
{
    uint32_t result;
    uint32_t value;
    uint32_t currency;
    uint32_t value2;
    // In the panel's row order: the first and last always shown, the three
    // between only when positive.
    float amounts[5];
};
int32_t StoreOrderTotalsProc(const FrameMsgHdr* hdr, void* msg, void* out);
