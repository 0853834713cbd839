/*
 * Keeps the store's cart and works out what each catalogue row costs. A server catalogue passes
 * through StoreCatalogueParse, which only points into the caller's buffer, and then
 * StoreCartSetPrices, which copies the amounts into one static table shared by all carts. Changes
 * to the cart's rows are broadcast, so listeners can follow without holding the cart.
 * StoreCartEntryPrice joins the table with the cart's promotion flags, discount and primary
 * campaign row. StoreCartInit comes before any other use of a cart, and prices read 0 until a
 * catalogue is set. The totals panel at the end shows amounts sent to it and does not read the
 * cart.
 */
#include "game/ui/store/storeshopcart.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/net/cli/gcapi.h"

#include <algorithm>
#include <cstring>

namespace {

// The server's product id of each catalogue row.
const uint8_t STORESHOPCART_PRODUCT[STORE_ENTRIES] = {
    1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  // 0-9
    2,  2,  2,  16, 13, 17, 23, 21, 32, 3,  // 10-19
    4,  5,  6,  7,  8,  9,  10, 11, 12, 14, // 20-29
    22, 18, 18, 18, 18, 18, 18, 19, 19, 19, // 30-39
    19, 19, 19, 20, 20, 20, 20, 20, 20, 24, // 40-49
    25, 26, 27, 28, 29, 30, 33, 35, 38, 39, // 50-59
    36, 37, 41, 40, 42, 43, 44, 45, 46, 47, // 60-69
    48, 50, 49, 51, 52, 53, 54, 55, 56, 57, // 70-79
    59, 61, 62, 64, 58, 60, 63, 65, 66, 67, // 80-89
    68, 69, 70, 71, 72, 73, 75, 74, 76, 77, // 90-99
};

// The campaign rows, first wins when more than one is in the cart.
const uint32_t STORESHOPCART_CAMPAIGN[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};

// Three tables of 100 rows by 4 currencies: price, first and second phone price.
float s_storePrices[3][STORE_ENTRIES][NET_SHOP_CURS];

// All false at start, so no row is admitted until a list has been set.
bool s_storeAdmitted[STORE_ENTRIES];

// Must name the same 13 rows as STORESHOPCART_CAMPAIGN. A row known only here could be on sale but
// never be found as a campaign row in the cart.
bool StoreshopcartIsCampaign(uint32_t row)
{
    return (row >= 7 && row <= 12) || row == 14 || (row >= 31 && row <= 36);
}

// The table's order decides, not the order in the cart: with rows 31 and 8 in the cart the answer
// is 8. STORE_ROW_NONE as skip leaves no row out.
uint32_t StoreshopcartFirstCampaignInCart(const StoreCart* cart, uint32_t skip)
{
    for (uint32_t row : STORESHOPCART_CAMPAIGN)
        if (row != skip && StoreCartIndexOf(cart, row) != uint32_t(-1))
            return row;
    return STORE_ROW_NONE;
}

// For callers that index the entries with the result: the row has to be in the cart already.
uint32_t StoreshopcartEntryIndex(const StoreCart* cart, uint32_t row)
{
    const uint32_t index = StoreCartIndexOf(cart, row);
    ASSERT_MSG(index != uint32_t(-1), "index != (unsigned)-1");
    return index;
}

void StoreshopcartBroadcast(uint32_t msgId, void* msg)
{
    FrameBroadcastMessage(msgId, msg, nullptr);
}

uint32_t StoreshopcartRowIndex(const ConstStoreEntry* entry)
{
    return entry->entryId;
}

} // namespace

// Several rows can stand for one product, as rows 0 to 5 do for product 1. Prices and region
// remapping rely on this to find equivalent rows.
uint32_t StoreProductId(uint32_t row)
{
    return row < STORE_ENTRIES ? STORESHOPCART_PRODUCT[row] : STORE_PRODUCT_UNKNOWN;
}

uint32_t StoreRegionKind()
{
    return ConstStoreMapType(GcApiGetAccountTerritory(), TextGetLanguage());
}

// A row with value2 of 0 belongs to every region.
bool StoreRowInRegion(const ConstStoreEntry* row, uint32_t regionKind)
{
    return row->value2 == 0 || row->value2 == regionKind;
}

bool StoreCartIsRowAdmitted(uint32_t row)
{
    return row < STORE_ENTRIES && s_storeAdmitted[row];
}

// Replaces the whole list. Rows outside the catalogue are logged and skipped while the others
// still count; a count of 0 admits nothing.
void StoreCartSetAdmittedRows(const uint32_t* rows, unsigned count)
{
    std::memset(s_storeAdmitted, 0, sizeof(s_storeAdmitted));
    for (unsigned i = 0; i < count; ++i) {
        if (rows[i] < STORE_ENTRIES)
            s_storeAdmitted[rows[i]] = true;
        else
            LOG_AT(2, "Store row %u is not a catalogue row", rows[i]);
    }
}

// Takes row numbers parted by spaces, commas or tabs, such as "12, 7", all or nothing: one bad
// entry empties the admitted list and returns false. An empty text also admits nothing but returns
// true.
bool StoreCartSetAdmittedRowsText(const char16_t* text)
{
    uint32_t rows[STORE_ENTRIES];
    unsigned count = 0;
    const char16_t* at = text;
    while (*at) {
        if (*at == u' ' || *at == u',' || *at == u'\t') {
            ++at;
            continue;
        }
        uint32_t value = 0;
        unsigned digits = 0;
        // Four digits at most keep the value from overflowing. A fifth digit stays unread and then
        // fails the separator test, so "00012" is refused.
        while (*at >= u'0' && *at <= u'9' && digits < 4) {
            value = value * 10 + uint32_t(*at - u'0');
            ++at;
            ++digits;
        }
        const bool separated = !*at || *at == u' ' || *at == u',' || *at == u'\t';
        // The count is tested before the write below, so the array cannot overrun; repeated rows
        // use up places too. Requiring a digit also guarantees that the loop moves on.
        if (!digits || !separated || value >= STORE_ENTRIES || count == STORE_ENTRIES) {
            LOG_AT(2, "Store admitted rows are not a list of catalogue rows");
            StoreCartSetAdmittedRows(nullptr, 0);
            return false;
        }
        rows[count++] = value;
    }
    StoreCartSetAdmittedRows(rows, count);
    return true;
}

// The record is four words (result, currency, discount, row count) followed by the rows. True
// means it could be read, not that the request succeeded: callers still have to look at result,
// and for a nonzero one the other fields stay 0.
bool StoreCatalogueParse(const void* data, unsigned bytes, StoreCatalogue* out)
{
    std::memset(out, 0, sizeof(*out));
    uint32_t head[4];
    if (!data || bytes < sizeof(head)) {
        LOG_AT(2, "Store catalogue of %u bytes is cut short", bytes);
        return false;
    }
    std::memcpy(head, data, sizeof(head));
    out->result = head[0];
    if (head[0] != 0)
        return true; // a failed request: only its code is read
    // The row count is bounded before it is multiplied, so the size cannot overflow, and the
    // record must match that size exactly, with no bytes to spare.
    if (head[1] >= NET_SHOP_CURS || head[2] >= NET_SHOP_DISCOUNTS || head[3] > NET_SHOP_ITEMS ||
        bytes != sizeof(head) + head[3] * sizeof(GcStoreRow)) {
        LOG_AT(2, "Store catalogue refused: currency %u, discount %u, %u rows in %u bytes",
               head[1], head[2], head[3], bytes);
        return false;
    }
    out->currency = head[1];
    out->discount = head[2];
    out->count = head[3];
    // The rows are not copied: data must outlive the parsed catalogue.
    out->rows = reinterpret_cast<const GcStoreRow*>(static_cast<const uint8_t*>(data) + sizeof(head));
    return true;
}

// Resets this cart only; the shared price table and the admitted rows stay as they are.
void StoreCartInit(StoreCart* cart)
{
    cart->entries.Clear();
    cart->entries.SetGrowStep(32);
    cart->currency = 0;
    cart->discount = 0;
    cart->promoFlags = 0;
    cart->primary = STORE_ROW_NONE;
    cart->purchased = 0;
    cart->phoneRow = STORE_ROW_NONE;
}

void StoreCartFree(StoreCart* cart)
{
    cart->entries.Clear();
}

void StoreCartSetPromoFlags(StoreCart* cart, uint32_t flags)
{
    cart->promoFlags = flags;
}

// Returns the matching bits themselves, not 0 or 1.
uint32_t StoreCartHasPromo(const StoreCart* cart, uint32_t mask)
{
    return cart->promoFlags & mask;
}

// Searches from the front and returns uint32_t(-1) if the row is absent. The index holds only
// until the next removal, which reorders the entries.
uint32_t StoreCartIndexOf(const StoreCart* cart, uint32_t row)
{
    for (unsigned i = 0; i < cart->entries.Count(); ++i)
        if (StoreshopcartRowIndex(cart->entries[i].row) == row)
            return i;
    return uint32_t(-1);
}

uint32_t StoreCartQuantityOf(const StoreCart* cart, uint32_t row)
{
    const uint32_t index = StoreCartIndexOf(cart, row);
    return index == uint32_t(-1) ? 0 : cart->entries[index].quantity;
}

// Adding a row already in the cart raises its quantity and sends the quantity message instead of
// the added one. No limit is applied here; StoreCartCanAdd answers that question.
void StoreCartAdd(StoreCart* cart, uint32_t row)
{
    ASSERT_MSG(row < STORE_ENTRIES, "row < STORE_ENTRIES");
    const uint32_t index = StoreCartIndexOf(cart, row);
    if (index != uint32_t(-1)) {
        StoreCartQuantityRec rec{row, ++cart->entries[index].quantity};
        StoreshopcartBroadcast(STORE_MSG_CART_QUANTITY, &rec);
        return;
    }
    cart->entries.Push(StoreCartEntry{ConstStoreGet(row), 1});
    // The first campaign row becomes primary. Once there is one, the campaign table decides again:
    // with 31 primary, adding 8 makes 8 primary. The entry has to be pushed before this, or the
    // search would miss it.
    if (StoreshopcartIsCampaign(row))
        cart->primary = cart->primary == STORE_ROW_NONE
                            ? row
                            : StoreshopcartFirstCampaignInCart(cart, STORE_ROW_NONE);
    StoreshopcartBroadcast(STORE_MSG_CART_ADDED, StoreMsgParam(row));
}

void StoreCartRemove(StoreCart* cart, uint32_t row)
{
    const uint32_t index = StoreshopcartEntryIndex(cart, row);
    // The last entry fills the gap, so the order of the entries is not kept. The primary row is
    // chosen again only after the truncation, when the removed row can no longer be found.
    cart->entries[index] = cart->entries.Top();
    cart->entries.Truncate(cart->entries.Count() - 1);
    if (cart->primary == row)
        cart->primary = StoreshopcartFirstCampaignInCart(cart, STORE_ROW_NONE);
    StoreshopcartBroadcast(STORE_MSG_CART_REMOVED, StoreMsgParam(row));
}

void StoreCartSetQuantity(StoreCart* cart, uint32_t row, uint32_t quantity)
{
    const uint32_t index = StoreshopcartEntryIndex(cart, row);
    // The row's own quantity is left out, as it is about to be replaced. With a limit of 5, asking
    // for 9 stores 5.
    const int32_t remaining = StoreCartRemaining(cart, row, false);
    // The sign is tested before the cast, since a negative remainder would become a huge unsigned
    // limit. A stored 0 keeps the entry in the cart, and StoreCartReady then answers false.
    const uint32_t stored = remaining <= 0 ? 0 : (quantity < uint32_t(remaining) ? quantity : uint32_t(remaining));
    cart->entries[index].quantity = stored;
    StoreCartQuantityRec rec{row, stored};
    StoreshopcartBroadcast(STORE_MSG_CART_QUANTITY, &rec);
}

void StoreCartClear(StoreCart* cart)
{
    // Rows are announced from a copy: a listener may look at the cart.
    TArray<StoreCartEntry> entries;
    // After the swap the cart is already empty while the rows are announced. The grow step is set
    // again because the cart now holds the fresh array.
    entries.Swap(cart->entries);
    cart->entries.SetGrowStep(32);
    for (unsigned i = 0; i < entries.Count(); ++i)
        StoreshopcartBroadcast(STORE_MSG_CART_REMOVED,
                               StoreMsgParam(StoreshopcartRowIndex(entries[i].row)));
    entries.Clear();
    // Row -1 closes the series and is sent even if the cart was empty.
    StoreshopcartBroadcast(STORE_MSG_CART_REMOVED, StoreMsgParam(uint32_t(-1)));
    // The primary row is dropped only after the broadcasts, so listeners still see the old one.
    // Unless something was purchased, the discount becomes 2, with which StoreCartIsOnSale offers
    // the sale to any campaign row while none is primary.
    if (cart->primary != STORE_ROW_NONE) {
        cart->primary = STORE_ROW_NONE;
        if (!cart->purchased)
            cart->discount = 2;
    }
}

// The listed rows and those outside the catalogue have nothing left to add, and the range is
// tested before the lookup. With countCart the result can be negative if the cart holds more than
// the row's limit.
int32_t StoreCartRemaining(const StoreCart* cart, uint32_t row, bool countCart)
{
    if ((row >= 20 && row <= 26) || row == 30 || (row >= 84 && row <= 86) || row >= STORE_ENTRIES)
        return 0;
    const int32_t most = ConstStoreGet(row)->value;
    return most - (countCart ? int32_t(StoreCartQuantityOf(cart, row)) : 0);
}

// 0 means the row can be added, 1 that its own limit is reached, 5 that the cart holds too many
// units. The 64-bit sum keeps large quantities from wrapping round.
uint32_t StoreCartCanAdd(const StoreCart* cart, uint32_t row)
{
    uint64_t units = 0;
    for (unsigned i = 0; i < cart->entries.Count(); ++i)
        units += cart->entries[i].quantity;
    if (units > STORE_CART_UNITS_MAX)
        return 5;
    return StoreCartRemaining(cart, row, true) > 0 ? 0 : 1;
}

bool StoreCartReady(const StoreCart* cart)
{
    if (!cart->entries.Count())
        return false;
    for (unsigned i = 0; i < cart->entries.Count(); ++i)
        if (!cart->entries[i].quantity)
            return false;
    return true;
}

void StoreCartSetPrices(StoreCart* cart, const StoreCatalogue& catalogue)
{
    ASSERT_MSG(catalogue.currency < NET_SHOP_CURS, "currency < NET_SHOP_CURS");
    ASSERT_MSG(catalogue.discount < NET_SHOP_DISCOUNTS, "discount < NET_SHOP_DISCOUNTS");
    ASSERT_MSG(catalogue.count <= NET_SHOP_ITEMS, "count <= NET_SHOP_ITEMS");
    cart->currency = catalogue.currency;
    // Old prices are wiped first, so a product the new catalogue leaves out costs 0 instead of
    // keeping its former price.
    std::memset(s_storePrices, 0, sizeof(s_storePrices));
    for (uint32_t i = 0; i < catalogue.count; ++i) {
        GcStoreRow item;
        // Copied out because the rows point into the raw record, which need not be aligned for
        // them.
        std::memcpy(&item, &catalogue.rows[i], sizeof(item));
        for (uint32_t row = 0; row < STORE_ENTRIES; ++row) {
            // The search goes on after a match, since one product fills all its rows: product 1
            // sets rows 0 to 5. If a product is listed twice, the later item wins.
            if (StoreProductId(row) != item.value)
                continue;
            for (unsigned table = 0; table < 3; ++table)
                std::memcpy(s_storePrices[table][row], item.ids[table],
                            sizeof(s_storePrices[table][row]));
        }
    }
    cart->discount = catalogue.discount;
}

void StoreCartGetPrices(uint32_t row, float price[NET_SHOP_CURS])
{
    ASSERT_MSG(row < STORE_ENTRIES, "row < STORE_ENTRIES");
    std::memcpy(price, s_storePrices[0][row], sizeof(float) * NET_SHOP_CURS);
}

void StoreCartGetHalfPrices(uint32_t row, float price[NET_SHOP_CURS])
{
    StoreCartGetPrices(row, price);
    for (unsigned c = 0; c < NET_SHOP_CURS; ++c)
        price[c] *= 0.5f;
}

// The row is stored unchecked. The two phone price getters assert that it is a catalogue row, so
// it has to be set before they are called.
void StoreCartSetPhoneRow(StoreCart* cart, uint32_t row)
{
    cart->phoneRow = row;
    StoreshopcartBroadcast(STORE_MSG_PHONE_ROW, StoreMsgParam(row));
}

uint32_t StoreCartGetPhoneRow(const StoreCart* cart)
{
    return cart->phoneRow;
}

uint32_t StoreCartGetPhoneProduct(const StoreCart* cart)
{
    return StoreProductId(cart->phoneRow);
}

void StoreCartGetPhonePricesFirst(const StoreCart* cart, float price[NET_SHOP_CURS])
{
    ASSERT_MSG(cart->phoneRow < STORE_ENTRIES, "phoneRow < STORE_ENTRIES");
    std::memcpy(price, s_storePrices[1][cart->phoneRow], sizeof(float) * NET_SHOP_CURS);
}

void StoreCartGetPhonePricesSecond(const StoreCart* cart, float price[NET_SHOP_CURS])
{
    ASSERT_MSG(cart->phoneRow < STORE_ENTRIES, "phoneRow < STORE_ENTRIES");
    std::memcpy(price, s_storePrices[2][cart->phoneRow], sizeof(float) * NET_SHOP_CURS);
}

// Reads the charged amount from the seventh word, at byte 24, so a record under 28 bytes is
// ignored. Nothing here clears purchased again except StoreCartInit.
void StoreCartOnPurchaseResult(StoreCart* cart, const void* result, unsigned bytes)
{
    float charged = 0;
    if (!result || bytes < 7 * sizeof(uint32_t))
        return;
    std::memcpy(&charged, static_cast<const uint8_t*>(result) + 6 * sizeof(uint32_t), 4);
    if (charged > 0)
        cart->purchased = 1;
}

bool StoreCartIsOnSale(const StoreCart* cart, uint32_t row, bool useCart)
{
    const uint32_t p = cart->promoFlags;
    if (StoreshopcartIsCampaign(row)) {
        if (p & 0x10)
            return true;
        if (!(p & 4))
            return false;
        // Without the cart, flag 4 alone puts the campaign rows on sale.
        if (!useCart)
            return true;
        const uint32_t primary = cart->primary;
        // With discount 2 the sale belongs to a single campaign row: the primary one, or any as
        // long as there is none.
        if (cart->discount == 2)
            return primary == row || primary == STORE_ROW_NONE;
        // With another discount the primary row pays in full and the sale goes to a further
        // campaign row. With 8 primary and 31 also in the cart, 31 is on sale and 9 is not; with 8
        // alone, every other campaign row is.
        if (primary == row)
            return false;
        const uint32_t first = StoreshopcartFirstCampaignInCart(cart, primary);
        if (first != STORE_ROW_NONE)
            return first == row;
        return primary != STORE_ROW_NONE;
    }
    switch (row) {
        case 17:
        case 63:
            return (p & 0x10) != 0;
        case 19:
            return (p & 0x2000) != 0;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 87:
            return (p & 0x800) != 0;
        case 61:
            return (p & (8 | 0x2000)) != 0;
        case 70:
        case 79:
        case 98:
            return (p & 0x1000) != 0;
        default:
            return false;
    }
}

// Finds the regular price behind a sale price: in currency 2 both 4.49 and 6.74 give 8.99. An
// unlisted price gives 0, so a new sale price in the catalogue needs an entry here.
float StoreCartRegularPrice(const StoreCart* cart, float price)
{
    // The sale prices are the catalogue's binary32 values, compared exactly.
    switch (cart->currency) {
        case 0:
        case 1:
            if (price == 4.95f)
                return 9.95f;
            if (price == 4.99f || price == 7.49f)
                return 9.99f;
            return 0;
        case 2:
            return price == 4.49f || price == 6.74f ? 8.99f : 0;
        case 3:
            return price == 2.99f || price == 4.49f ? 5.99f : 0;
        default:
            return 0;
    }
}

StorePriceRec StoreCartEntryPrice(const StoreCart* cart, uint32_t row)
{
    StorePriceRec rec{};
    StoreCartGetPrices(row, rec.price);
    rec.currency = cart->currency;
    if (!StoreCartIsOnSale(cart, row, true) || cart->currency >= NET_SHOP_CURS)
        return rec;
    const float current = rec.price[cart->currency];
    // For these rows the table holds the full price, which becomes regular and is halved: 9.99 is
    // shown as 4.995. For other rows on sale the table already holds the sale price, such as 7.49,
    // and regular is looked up from it.
    if (StoreshopcartIsCampaign(row) || row == 17 || row == 63) {
        rec.regular = current;
        for (float& value : rec.price)
            value *= 0.5f;
    } else {
        rec.regular = StoreCartRegularPrice(cart, current);
    }
    return rec;
}

void StoreCartRemapRegion(StoreCart* cart)
{
    const uint32_t kind = StoreRegionKind();
    // The first entry stands for the whole cart: if it already belongs to the region, nothing is
    // changed and not even the closing message is sent.
    if (cart->entries.Count() && cart->entries[0].row->value2 == kind)
        return;
    for (unsigned i = 0; i < cart->entries.Count(); ++i) {
        const ConstStoreEntry* old = cart->entries[i].row;
        const ConstStoreCategory* category = ConstStoreGetCategory(old->category);
        if (!category || !category->first)
            continue;
        const uint32_t product = StoreProductId(old->entryId);
        // The category's last pointer is included in the range. The first row of the same product
        // that fits the region replaces the old one in place, keeping its quantity; an entry
        // without such a row stays as it is.
        for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
            if (StoreProductId((*at)->entryId) != product || !StoreRowInRegion(*at, kind))
                continue;
            StoreCartRemapRec rec{old->entryId, (*at)->entryId};
            cart->entries[i].row = *at;
            // The primary row follows before the broadcast, so listeners never see it name the
            // replaced row.
            if (cart->primary == rec.oldRow)
                cart->primary = rec.newRow;
            StoreshopcartBroadcast(STORE_MSG_CART_REMAPPED, &rec);
            break;
        }
    }
    StoreshopcartBroadcast(STORE_MSG_REMAP_DONE, nullptr);
}

// Asks by broadcast for whoever holds the cart. The result can be null, so callers check it.
StoreCart* StoreCartQuery()
{
    return FrameBroadcastAsk<StoreCart*>(STORE_MSG_GET_CART);
}

// ---------------------------------------------------------------------------
// Order totals panel

namespace {

// A line of the panel: the child codes of its label and amount. The amount's code is not its place
// in the record: amounts[0] is shown by child 2.
struct StoreTotalsRow
{
    uint32_t label;
    uint32_t labelText;
    uint32_t amount;
    bool optional;
};

// In layout order, top down; the record's amounts follow the same order.
const StoreTotalsRow STORE_TOTALS_ROWS[5] = {
    {7, 34880, 2, false}, {6, 34885, 1, true}, {5, 34893, 0, true},
    {8, 34883, 3, true},  {9, 34881, 4, false},
};

// Does two jobs, so that measuring and placing share the same sums: with desired set it only
// reports the size wanted, with null it places the rows.
void StoreshopcartTotalsLayout(uint32_t frameId, FramePoint* desired, const void* rectMsg)
{
    const float h = FrameGetFontHeight(frameId) / 2;
    float amountWidth = 0;
    // The widest amount sets one column for all rows, which keeps the amounts lined up.
    for (uint32_t code = 0; code < 5; ++code)
        amountWidth = std::max(amountWidth, FrameMeasureUnbounded(FrameGetChild(frameId, code)).x);
    FrameRect margins = StoreClientRect(frameId, rectMsg);
    const float width = margins.right - margins.left;
    float widest = 0, height = h;
    for (const StoreTotalsRow& row : STORE_TOTALS_ROWS) {
        const uint32_t label = FrameGetChild(frameId, row.label);
        const uint32_t amount = FrameGetChild(frameId, row.amount);
        const FramePoint labelSize = FrameMeasureUnbounded(label);
        const FramePoint amountSize = FrameMeasureUnbounded(amount);
        const float line = std::max(labelSize.y, amountSize.y);
        widest = std::max(widest, labelSize.x + amountSize.x);
        height += line + h;
        if (desired)
            continue;
        const FrameRect saved = margins;
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::WIDTH_EXACT;
        // The label takes what the amount column and a gap leave: 300 wide, with amounts of 60 and
        // a gap of 8, gives 232.
        params.width = std::max(0.0f, width - amountWidth - h);
        FramePlace(label, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &margins, &params);
        FrameMarginsInset(params.width + h, FRAME_MARGINS_LEFT, &margins);
        FramePlace(amount, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &margins);
        // The amount was placed in a narrowed area; the sides go back to full width before the
        // next row moves down.
        margins.left = saved.left;
        margins.right = saved.right;
        FrameMarginsInset(line + h, FRAME_MARGINS_TOP, &margins);
    }
    if (desired)
        *desired = FramePoint{widest + 3 * h, height};
}

void StoreshopcartTotalsShow(uint32_t frameId, const StoreOrderTotals& totals)
{
    for (unsigned i = 0; i < 5; ++i) {
        const StoreTotalsRow& row = STORE_TOTALS_ROWS[i];
        float amount = totals.amounts[i];
        // Optional rows disappear at 0 or below, label and amount together, while the others show
        // even an amount of 0.
        const bool shown = !row.optional || amount > 0;
        if (!shown)
            amount = 0;
        // One plain amount per line, in the order's currency; currency 0
        // gets the plain form too (its price texts would pair two other
        // currencies' amounts, which the order does not carry).
        StorePriceRec price{};
        price.currency = totals.currency == 0 ? 1 : totals.currency;
        price.price[price.currency] = amount;
        const uint32_t amountFrame = FrameGetChild(frameId, row.amount);
        FrameSendMessage(amountFrame, STORE_PRICE_MSG_SET, &price, nullptr);
        FrameShow(amountFrame, shown ? 1 : 0);
        FrameShow(FrameGetChild(frameId, row.label), shown ? 1 : 0);
    }
}

// The order's totals: their rows are laid out on every size and measured
// without the base.
class CStoreTotalsPanel : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override { StoreshopcartTotalsLayout(m_frameId, nullptr, msg); }

    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        if (rec && rec->size)
            StoreshopcartTotalsLayout(m_frameId, rec->size, nullptr);
        KeepFromBase();
    }
};

} // namespace

int32_t StoreOrderTotalsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The rows follow the base's own creation.
            const int32_t result = UiCtlBoundProc<CStoreTotalsPanel, FrameDefProc>(hdr, msg, out);
            for (uint32_t code = 0; code < 5; ++code)
                FrameCreate(hdr->frameId, 0, code, StorePriceTextProc, nullptr, nullptr);
            for (const StoreTotalsRow& row : STORE_TOTALS_ROWS)
                FrameCreate(hdr->frameId, CTLTEXT_STYLE_RIGHT | STORE_STYLE_CHILD, row.label,
                            CtlTextProc, const_cast<char16_t*>(TextEncodeId(row.labelText)),
                            nullptr);
            return result;
        }
        case STORE_TOTALS_MSG_SHOW:
            if (msg) {
                const auto& totals = *static_cast<const StoreOrderTotals*>(msg);
                // The currency later indexes the price record's array, so a value outside it is
                // refused here and the panel keeps what it showed before.
                if (totals.currency >= NET_SHOP_CURS) {
                    LOG_AT(2, "Order totals in currency %u refused", totals.currency);
                    return 0;
                }
                StoreshopcartTotalsShow(hdr->frameId, totals);
            }
            return 0;
        default:
            return UiCtlBoundProc<CStoreTotalsPanel, FrameDefProc>(hdr, msg, out);
    }
}
