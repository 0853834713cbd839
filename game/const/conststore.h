// The in-game store's entries and the categories that its pages list.
#pragma once

#include "game/const/const.h"

const unsigned STORE_ENTRIES = 100;

struct ConstStoreEntry
{
    uint32_t entryId; // equals the row index
    uint8_t category; // 0 or 1
    uint8_t value;    // 1, 4, 8, 26 or 250
    uint8_t zero[2];
    uint32_t value2; // 0..6
    uint32_t title;
    uint32_t text2;
    uint32_t previewKind; // 0..3
    uint32_t text3;
    uint32_t files[4];
};

// A category: its first and last slot (both inclusive) of the sorted array.
struct ConstStoreCategory
{
    const ConstStoreEntry* const* first;
    const ConstStoreEntry* const* last;
};

const ConstStoreEntry* ConstStoreGet(unsigned index);
const ConstStoreCategory* ConstStoreGetCategory(unsigned category);
unsigned ConstStoreGetCategoryCount();
unsigned ConstStoreMapType(unsigned mode, unsigned type);

// Builds the categories of `count` rows: `slots` receives the rows sorted by
// category (the tables' quicksort), `categories` up to count + 1 records, the
// last {null, null}. Returns the number of categories.
unsigned ConstStoreBuildCategories(const ConstStoreEntry* rows, unsigned count,
                                   const ConstStoreEntry** slots, ConstStoreCategory* categories);
