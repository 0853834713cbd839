// Store entries and their categories.
#include "game/const/conststore.h"
#include "base/rtl/rtlmem.h"
#include "game/const/constint.h"

#include "game/const/data/store.inc"

// Serves the store rows by index and groups them by category. At static initialisation, pointers
// to the rows are sorted by category and each run of equal categories is recorded as a pair of
// pointers into the sorted array. Loading new rows overwrites the table and repeats that step in
// place, so row and category pointers handed out earlier then show the new content.
static const ConstStoreEntry* s_storeSorted[STORE_ENTRIES];
static ConstStoreCategory s_categoryTable[STORE_ENTRIES + 1];
static unsigned s_categories;

unsigned ConstStoreBuildCategories(const ConstStoreEntry* rows, unsigned count,
                                   const ConstStoreEntry** slots, ConstStoreCategory* categories)
{
    ASSERT(rows && slots && categories);
    if (!count) {
        categories[0] = {nullptr, nullptr};
        return 0;
    }
    for (unsigned i = 0; i < count; ++i)
        slots[i] = &rows[i];
    ConstSortPointers(slots, count, [](const ConstStoreEntry* row) { return row->category; });
    unsigned records = 0;
    categories[0].first = &slots[0];
    for (unsigned i = 1; i < count; ++i) {
        // Equal categories are adjacent after the sort, so a change of value ends a run.
        // Categories 0, 0, 1 give the records slots 0 to 1 and slot 2 to 2, and a count of 2.
        if (slots[i]->category != (*categories[records].first)->category) {
            categories[records].last = &slots[i - 1];
            categories[++records].first = &slots[i];
        }
    }
    categories[records].last = &slots[count - 1];
    categories[++records] = {nullptr, nullptr};
    return records;
}

static bool ConstStoreInit()
{
    s_categories =
        ConstStoreBuildCategories(s_store, STORE_ENTRIES, s_storeSorted, s_categoryTable);
    return true;
}

static const bool s_storeInit = ConstStoreInit();

const ConstStoreEntry* ConstStoreGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_store), "index < arrsize(s_store)");
    return &s_store[index];
}

const ConstStoreCategory* ConstStoreGetCategory(unsigned category)
{
    (void)s_storeInit;
    // The index counts the runs found and is not compared with the category field of the entries.
    ASSERT_MSG(category < s_categories, "category < s_categories");
    return &s_categoryTable[category];
}

unsigned ConstStoreGetCategoryCount()
{
    return s_categories;
}

unsigned ConstStoreMapType(unsigned mode, unsigned type)
{
    if (mode != 2)
        return 1;
    switch (type) {
        case 2:
            return 3;
        case 3:
            return 5;
        case 4:
            return 4;
        case 5:
            return 6;
        default:
            return 2;
    }
}

// The sort must follow the copy because the new rows may have other categories.
void ConstStoreLoadRows(unsigned first, unsigned count, const void* rows)
{
    MemCopy(&s_store[first], rows, size_t(count) * sizeof(ConstStoreEntry));
    ConstStoreInit();
}
