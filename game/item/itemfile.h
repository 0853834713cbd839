// Three small stores hanging off the item messages: the file table (content
// files items need, asked of the downloader, with the UI told which items'
// files arrived while watching), book entries (short texts per book and
// entry) and market lists (entries collected in batches and published as
// numbered lists). Indexes from the server never size a table: books below
// ITEM_BOOK_ROWS, market lists below ITEM_MARKET_LISTS, entries below
// ITEM_BOOK_ENTRIES.
#pragma once

#include <cstdint>

const uint32_t ITEM_UI_MSG_MARKET_LIST = 0x100000F3; // {list}
const uint32_t ITEM_UI_MSG_FILE_READY = 0x10000105;  // {item id}
const unsigned ITEM_BOOK_ROWS = 33;
const unsigned ITEM_BOOK_ENTRIES = 256;
const unsigned ITEM_BOOK_TEXT_CHARS = 8; // terminator included
const unsigned ITEM_MARKET_LISTS = 6;

// File table.
void ItemCliFileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
void ItemCliRequestCompositeFiles(uint32_t compositeId);
void ItemCliEnableFileWatch();
void ItemCliFileTableReset();
bool ItemCliFileIsReady(uint32_t fileId); // false when unknown

// Book entries (message 0x137); out-of-range books or entries are dropped.
bool ItemCliSetBookEntry(uint32_t book, uint32_t entry, const char16_t* const texts[4]);
// The entry's four texts (null when the row or entry does not exist).
bool ItemCliBookGetEntry(uint32_t book, uint32_t entry, const char16_t* texts[4]);
// The same for a live, detailed item's book (modifier 647, row 33 when none).
bool ItemCliGetBookEntry(uint32_t itemId, uint32_t entry, const char16_t* texts[4]);
void ItemCliBooksDestroy();

// Market lists.
struct ItemCliMarketEntry
{
    uint32_t itemId;
    uint32_t a;
    uint32_t b;
    uint32_t time;
};
void ItemCliMarketAdd(uint32_t itemId, uint32_t a, uint32_t b, uint32_t age);
// False (nothing changes) for a list index of ITEM_MARKET_LISTS or more.
bool ItemCliMarketPublish(uint32_t list, uint32_t value);
void ItemCliMarketDropItem(uint32_t itemId);
void ItemCliMarketClear();
// The list's entries and value; false when the list does not exist.
bool ItemCliMarketGetList(uint32_t list, const ItemCliMarketEntry** entries, uint32_t* count,
                          uint32_t* value);
