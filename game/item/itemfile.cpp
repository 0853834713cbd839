/*
 * Keeps three independent stores in one state per thread: downloadable files, book texts and
 * market lists. Files are requested when first seen and become ready together when the downloader
 * reports idle. Book rows grow on demand up to fixed limits. Market entries gather in a pending
 * batch until a publish moves them into a numbered list, and changes to a list are broadcast to
 * the UI after they are made.
 */
#include "game/item/itemfile.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtltime.h"
#include "game/composite/compositedata.h"
#include "game/download/dnapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const uint32_t ITEMFILE_REQUEST_FLAGS = 20;
const uint32_t ITEMFILE_COMPOSITE_REQUEST_FLAGS = 16;
// Entries waiting for a market list; beyond this the server's batch is cut.
const unsigned ITEMFILE_MARKET_PENDING_MAX = 4096;

struct ItemFileBookEntry
{
    std::array<std::u16string, 4> texts;
    // Tells a stored entry from a gap that growing the row left behind.
    bool set = false;
};

struct ItemFileMarketList
{
    std::vector<ItemCliMarketEntry> entries;
    uint32_t value = 0;
};

struct ItemFileState
{
    std::unordered_map<uint32_t, bool> files; // file id -> ready
    std::vector<uint32_t> pending;            // item ids announced when the downloader idles
    // True while ItemFileOnIdle is registered with the downloader, so that it is not registered
    // twice.
    bool callbackSet = false;
    bool watch = false;
    std::vector<std::vector<ItemFileBookEntry>> books;
    std::vector<ItemCliMarketEntry> marketPending;
    std::array<std::unique_ptr<ItemFileMarketList>, ITEM_MARKET_LISTS> market;
};

ItemFileState& ItemFileGet()
{
    thread_local ItemFileState state;
    return state;
}

// Turns every known file ready at once, whichever item asked for it. Clearing callbackSet lets the
// next ItemCliFileTableAdd register the callback again.
void ItemFileOnIdle(unsigned)
{
    ItemFileState& state = ItemFileGet();
    if (state.watch) {
        for (uint32_t itemId : state.pending) {
            ItemCliBroadcast(ITEM_UI_MSG_FILE_READY, {itemId});
        }
    }
    for (auto& file : state.files)
        file.second = true;
    state.callbackSet = false;
    state.pending.clear();
}

void ItemFileMarketChanged(uint32_t list)
{
    ItemCliBroadcast(ITEM_UI_MSG_MARKET_LIST, {list});
}

} // namespace

void ItemCliFileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds)
{
    ItemFileState& state = ItemFileGet();
    bool added = false;
    // emplace reports true for a new id only. If 5 is known and 6 is new, the list {5, 6} is
    // requested whole; if both are known, or count is 0, nothing is requested and the item is not
    // queued for an announcement.
    for (uint32_t i = 0; i < count; ++i)
        added |= state.files.emplace(fileIds[i], false).second;
    if (!added)
        return;
    DownloadRequest(count, fileIds, ITEMFILE_REQUEST_FLAGS);
    if (!state.watch)
        return;
    // The item id and callbackSet must be in place before the callback is registered, because the
    // callback may run inside that call. Setting the flag afterwards would leave it true with
    // nothing registered, and later items would never be announced.
    state.pending.push_back(itemId);
    if (!state.callbackSet) {
        state.callbackSet = true;
        // The downloader calls at once when nothing is running.
        DownloadAddCallback(ItemFileOnIdle, true);
    }
}

// These files bypass the file table, so this request does not make ItemCliFileIsReady know them.
void ItemCliRequestCompositeFiles(uint32_t compositeId)
{
    std::vector<uint32_t> files;
    CompositeEnumFiles(1, &compositeId, &files);
    if (!files.empty())
        DownloadRequest(unsigned(files.size()), files.data(), ITEMFILE_COMPOSITE_REQUEST_FLAGS);
}

void ItemCliEnableFileWatch()
{
    ItemFileGet().watch = true;
}

bool ItemCliFileIsReady(uint32_t fileId)
{
    const ItemFileState& state = ItemFileGet();
    const auto it = state.files.find(fileId);
    return it != state.files.end() && it->second;
}

// Forgets the files, which makes their ids count as new again, and withdraws a callback still
// outstanding. Books and market lists stay.
void ItemCliFileTableReset()
{
    ItemFileState& state = ItemFileGet();
    state.files.clear();
    if (state.callbackSet) {
        DownloadRemoveCallback(ItemFileOnIdle);
        state.callbackSet = false;
    }
    state.watch = false;
    state.pending.clear();
}

bool ItemCliSetBookEntry(uint32_t book, uint32_t entry, const char16_t* const texts[4])
{
    // The range check comes before both resizes, which bounds the store at 33 rows of 256 entries.
    if (book >= ITEM_BOOK_ROWS || entry >= ITEM_BOOK_ENTRIES) {
        ItemCliDrop("Item: book entry %u:%u out of range dropped", book, entry);
        return false;
    }
    auto& books = ItemFileGet().books;
    if (books.size() <= book)
        books.resize(book + 1);
    auto& row = books[book];
    if (row.size() <= entry)
        row.resize(entry + 1);
    ItemFileBookEntry& slot = row[entry];
    for (unsigned i = 0; i < 4; ++i) {
        // A null text is stored as empty. A text of 12 units is cut to 7, leaving room for the
        // terminator.
        std::u16string text = texts[i] ? texts[i] : u"";
        if (text.size() >= ITEM_BOOK_TEXT_CHARS)
            text.resize(ITEM_BOOK_TEXT_CHARS - 1);
        slot.texts[i] = std::move(text);
    }
    slot.set = true;
    return true;
}

// The texts point into the stored strings, so they hold only until the entry is rewritten, its row
// grows or the books are destroyed.
bool ItemCliBookGetEntry(uint32_t book, uint32_t entry, const char16_t* texts[4])
{
    const auto& books = ItemFileGet().books;
    std::fill(texts, texts + 4, nullptr);
    if (book >= books.size() || entry >= books[book].size() || !books[book][entry].set)
        return false;
    for (unsigned i = 0; i < 4; ++i)
        texts[i] = books[book][entry].texts[i].c_str();
    return true;
}

bool ItemCliGetBookEntry(uint32_t itemId, uint32_t entry, const char16_t* texts[4])
{
    const ItemCliItem* item = ItemCliFindItem(itemId);
    if (!item || !item->IsDetailed()) {
        std::fill(texts, texts + 4, nullptr);
        return false;
    }
    // An item without modifier 647 yields row 33, one past the last row that can exist, so the
    // lookup fails.
    return ItemCliBookGetEntry(item->GetModifierValue18(647, ITEM_BOOK_ROWS), entry, texts);
}

void ItemCliBooksDestroy()
{
    ItemFileGet().books.clear();
}

void ItemCliMarketAdd(uint32_t itemId, uint32_t a, uint32_t b, uint32_t age)
{
    auto& pending = ItemFileGet().marketPending;
    if (pending.size() >= ITEMFILE_MARKET_PENDING_MAX) {
        ItemCliDrop("Item: market batch beyond %u entries cut", ITEMFILE_MARKET_PENDING_MAX);
        return;
    }
    // The age becomes a point in time: at second 1000 an age of 40 is stored as 960.
    pending.push_back({itemId, a, b, TimeGetSeconds() - age});
}

bool ItemCliMarketPublish(uint32_t list, uint32_t value)
{
    // A refused list leaves the pending batch untouched, so its entries go out with the next valid
    // publish.
    if (list >= ITEM_MARKET_LISTS) {
        ItemCliDrop("Item: market list %u out of range dropped", list);
        return false;
    }
    ItemFileState& state = ItemFileGet();
    if (!state.market[list])
        state.market[list] = std::make_unique<ItemFileMarketList>();
    // The batch replaces the old list entirely, and an empty batch gives a list that exists with
    // no entries. The clear afterwards puts the moved-from vector into a known empty state.
    state.market[list]->entries = std::move(state.marketPending);
    state.marketPending.clear();
    state.market[list]->value = value;
    ItemFileMarketChanged(list);
    return true;
}

// Removes the first match in each list by moving the last entry into its place, so order is not
// kept: dropping a from {a, b, c} leaves {c, b}. The pending batch is not searched.
void ItemCliMarketDropItem(uint32_t itemId)
{
    ItemFileState& state = ItemFileGet();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!state.market[list])
            continue;
        auto& entries = state.market[list]->entries;
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const ItemCliMarketEntry& e) { return e.itemId == itemId; });
        if (it == entries.end())
            continue;
        *it = entries.back();
        entries.pop_back();
        ItemFileMarketChanged(list);
    }
}

void ItemCliMarketClear()
{
    ItemFileState& state = ItemFileGet();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!state.market[list])
            continue;
        state.market[list].reset();
        ItemFileMarketChanged(list);
    }
    state.marketPending.clear();
    state.marketPending.shrink_to_fit();
}

// The entries pointer leads into the list's own storage and holds until that list is published
// again, loses an item or is cleared. All three out pointers are written unconditionally and must
// not be null.
bool ItemCliMarketGetList(uint32_t list, const ItemCliMarketEntry** entries, uint32_t* count,
                          uint32_t* value)
{
    ItemFileState& state = ItemFileGet();
    *entries = nullptr;
    *count = *value = 0;
    if (list >= ITEM_MARKET_LISTS || !state.market[list])
        return false;
    *entries = state.market[list]->entries.data();
    *count = uint32_t(state.market[list]->entries.size());
    *value = state.market[list]->value;
    return true;
}
