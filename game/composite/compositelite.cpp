// The composite data file's queries in their least form.
#include "game/composite/compositelite.h"

#include "base/rtl/rtlcore.h"
#include "game/composite/compositemodel.h"

#include <vector>

namespace {

// A static inside the function is built on first use, so the table exists whenever a caller first
// asks for it.
std::vector<CompositeLiteRow>& CompositeliteRows()
{
    static std::vector<CompositeLiteRow> s_rows;
    return s_rows;
}

// A linear search in which the first of duplicate ids wins. The pointer is into the table, so it
// goes stale once CompositeLiteSetRows replaces the rows.
const CompositeLiteRow* CompositeliteFind(uint32_t compositeId)
{
    if (!compositeId)
        return nullptr;
    for (const CompositeLiteRow& row : CompositeliteRows()) {
        if (row.id == compositeId)
            return &row;
    }
    return nullptr;
}

const uint32_t COMPOSITELITE_FIRST_ITEM_TYPE = 14;

} // namespace

// The rows are copied, so the caller's array may go away afterwards.
void CompositeLiteSetRows(const CompositeLiteRow* rows, unsigned count)
{
    ASSERT(rows || !count);
    CompositeliteRows().assign(rows, rows + count);
}

uint32_t CompositeGetType(uint32_t compositeId)
{
    const CompositeLiteRow* row = CompositeliteFind(compositeId);
    return row ? row->type : COMPOSITE_KIND_NONE;
}

bool CompositeIsItem(uint32_t compositeId)
{
    const CompositeLiteRow* row = CompositeliteFind(compositeId);
    return row && row->type >= COMPOSITELITE_FIRST_ITEM_TYPE;
}

bool CompositeMatches(uint32_t compositeId, uint32_t profession, uint32_t type)
{
    const CompositeLiteRow* row = CompositeliteFind(compositeId);
    // The test below 32 comes first because a shift by 32 or more is undefined. A row with
    // profession bits 0x6 matches professions 1 and 2.
    return row && row->type == type && profession < 32 && (row->professions & (1u << profession));
}

void CompositeEnumFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files)
{
    ASSERT(files && (ids || !count));
    // Unknown ids and rows without a file are skipped, so fewer files than ids may be appended.
    for (unsigned i = 0; i < count; ++i) {
        if (const CompositeLiteRow* row = CompositeliteFind(ids[i]); row && row->fileId)
            files->Push(row->fileId);
    }
}
