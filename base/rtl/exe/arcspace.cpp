// The archive's free-space manager: best-fit allocation from free extents
// kept in two ordered sets (by size, by offset), and the two lists of extents
// that wait for a commit before they become free.
#include "base/rtl/exe/arcint.h"

namespace {

// Upper limit on idle records kept for reuse; SpareRec frees a record that would exceed it.
const unsigned SPARE_RECS_MAX = 16;

// Offset breaks ties, so extents of equal size stay distinct keys and Alloc settles on the lowest
// offset among them.
int CompareBySize(const void* keyA, const void* keyB, void*)
{
    const ArcExtent* a = static_cast<const ArcExtent*>(keyA);
    const ArcExtent* b = static_cast<const ArcExtent*>(keyB);
    if (a->size != b->size)
        return a->size < b->size ? -1 : 1;
    if (a->offset != b->offset)
        return a->offset < b->offset ? -1 : 1;
    return 0;
}

int CompareByOffset(const void* keyA, const void* keyB, void*)
{
    const ArcExtent* a = static_cast<const ArcExtent*>(keyA);
    const ArcExtent* b = static_cast<const ArcExtent*>(keyB);
    if (a->offset != b->offset)
        return a->offset < b->offset ? -1 : 1;
    if (a->size != b->size)
        return a->size < b->size ? -1 : 1;
    return 0;
}

// Ignores the size, so ReleaseOne can find an extent from its start alone. This works in the
// m_byOffset tree because offset is the first criterion of that tree's order.
int CompareOffsetOnly(const void* keyA, const void* keyB, void*)
{
    const ArcExtent* a = static_cast<const ArcExtent*>(keyA);
    const ArcExtent* b = static_cast<const ArcExtent*>(keyB);
    if (a->offset != b->offset)
        return a->offset < b->offset ? -1 : 1;
    return 0;
}

// Bound searches: a look-up compares, at every level of its path, the keys
// on both sides of the bound, so the nearest key beyond the bound is among
// the keys compared. The procedures never report equality; they remember
// the best key seen.
struct CSearch
{
    ArcExtent bound;
    // Meaningful only once found is true.
    ArcExtent best;
    bool found;
};

// The smallest key (by size, then offset) not below the bound.
int SearchAtLeastBySize(const void*, const void* stored, void* user)
{
    CSearch* search = static_cast<CSearch*>(user);
    const ArcExtent* e = static_cast<const ArcExtent*>(stored);
    if (CompareBySize(e, &search->bound, nullptr) >= 0) {
        if (!search->found || CompareBySize(e, &search->best, nullptr) < 0) {
            search->best = *e;
            search->found = true;
        }
        // This key qualifies, so the look-up turns towards smaller keys for a tighter fit.
        return -1;
    }
    return 1;
}

// The key with the largest offset below the bound's offset.
int SearchBelowByOffset(const void*, const void* stored, void* user)
{
    CSearch* search = static_cast<CSearch*>(user);
    const ArcExtent* e = static_cast<const ArcExtent*>(stored);
    if (e->offset < search->bound.offset) {
        if (!search->found || e->offset > search->best.offset) {
            search->best = *e;
            search->found = true;
        }
        // This key lies below the bound, so the look-up turns towards higher offsets for a closer
        // one.
        return 1;
    }
    return -1;
}

} // namespace

void ArcExtentList::PushTail(ArcExtentRec* rec)
{
    rec->next = nullptr;
    if (tail)
        tail->next = rec;
    else
        head = rec;
    tail = rec;
}

ArcExtentRec* ArcExtentList::PopHead()
{
    ArcExtentRec* rec = head;
    if (rec) {
        head = rec->next;
        // Without this the next PushTail would link its record behind one that has left the list.
        if (!head)
            tail = nullptr;
    }
    return rec;
}

void ArcExtentList::AppendList(ArcExtentList* other)
{
    // Going on with an empty source would overwrite tail with null while this list still holds
    // records.
    if (!other->head)
        return;
    if (tail)
        tail->next = other->head;
    else
        head = other->head;
    tail = other->tail;
    other->head = other->tail = nullptr;
}

CArcSpace::~CArcSpace()
{
    // ClearLists can park records on the spare list, so it has to run before that list is freed.
    ClearLists();
    while (m_spare) {
        ArcExtentRec* next = m_spare->next;
        MEM_FREE(m_spare);
        m_spare = next;
    }
}

// Drops the waiting extents without releasing them: neither the trees nor m_top change.
void CArcSpace::ClearLists()
{
    while (ArcExtentRec* rec = m_pending.PopHead())
        SpareRec(rec);
    while (ArcExtentRec* rec = m_committing.PopHead())
        SpareRec(rec);
}

void CArcSpace::Reset(uint32_t blockSize)
{
    // RoundUp masks with blockSize - 1, which rounds correctly only for a power of two.
    ASSERT(blockSize && !(blockSize & (blockSize - 1)));
    m_blockSize = blockSize;
    m_top = 0;
    ClearLists();
    if (m_treesReady) {
        BTreeClear(&m_bySize);
        BTreeClear(&m_byOffset);
    } else {
        BTreeInit(&m_bySize, CompareBySize, sizeof(ArcExtent));
        BTreeInit(&m_byOffset, CompareByOffset, sizeof(ArcExtent));
        m_treesReady = true;
    }
}

// With 512-byte blocks, 513 becomes 1024 and 1024 stays 1024. Widening before the complement keeps
// the mask's upper 32 bits set; otherwise they would be cleared from the result.
uint64_t CArcSpace::RoundUp(uint64_t bytes) const
{
    return (bytes + m_blockSize - 1) & ~uint64_t(m_blockSize - 1);
}

ArcExtentRec* CArcSpace::NewRec(uint64_t offset, uint64_t size)
{
    ArcExtentRec* rec = m_spare;
    if (rec) {
        m_spare = rec->next;
        --m_spareCount;
    } else {
        rec = static_cast<ArcExtentRec*>(MEM_ALLOC(sizeof(ArcExtentRec)));
    }
    rec->extent.offset = offset;
    rec->extent.size = size;
    rec->next = nullptr;
    return rec;
}

void CArcSpace::SpareRec(ArcExtentRec* rec)
{
    if (m_spareCount >= SPARE_RECS_MAX) {
        MEM_FREE(rec);
        return;
    }
    rec->next = m_spare;
    m_spare = rec;
    ++m_spareCount;
}

// Both trees must hold the same extents, since Alloc searches one and ReleaseOne the other.
void CArcSpace::InsertFree(const ArcExtent& extent)
{
    BTreeInsert(&m_bySize, &extent);
    BTreeInsert(&m_byOffset, &extent);
}

void CArcSpace::RemoveFree(const ArcExtent& extent)
{
    BTreeRemove(&m_bySize, &extent);
    BTreeRemove(&m_byOffset, &extent);
}

// Takes the smallest free extent that fits, or extends the used area at m_top when none does. For
// 1024 bytes from a 4096-byte extent at 8192, it returns 8192 and keeps 3072 bytes at 9216 free.
uint64_t CArcSpace::Alloc(uint64_t bytes)
{
    ASSERT(bytes);
    uint64_t n = RoundUp(bytes);
    CSearch search{};
    search.bound.size = n;
    BTreeFind(&m_bySize, &search.bound, SearchAtLeastBySize, &search);
    if (!search.found) {
        uint64_t offset = m_top;
        m_top += n;
        return offset;
    }
    RemoveFree(search.best);
    if (search.best.size > n)
        InsertFree(ArcExtent{search.best.offset + n, search.best.size - n});
    return search.best.offset;
}

// The space only joins the pending list, so Alloc cannot hand it out until BeginCommit and
// ReleaseCommitting have both run.
void CArcSpace::Free(uint64_t offset, uint64_t bytes)
{
    ASSERT(bytes);
    m_pending.PushTail(NewRec(offset, RoundUp(bytes)));
}

void CArcSpace::BeginCommit()
{
    m_committing.AppendList(&m_pending);
}

// Puts the committing extents back in front of the pending ones, so they wait for the next
// BeginCommit. Going through m_committing keeps the older extents first.
void CArcSpace::RestoreCommitting()
{
    m_committing.AppendList(&m_pending);
    m_pending.AppendList(&m_committing);
}

// Keeps two rules: free extents never touch each other, and none ends at m_top. Releasing 1024
// bytes at 1024 between free extents {0, 1024} and {2048, 1024} leaves the single extent {0,
// 3072}.
void CArcSpace::ReleaseOne(const ArcExtent& released)
{
    uint64_t end = released.offset + released.size;
    ASSERT(end <= m_top);
    if (end < m_top) {
        ArcExtent merged = released;
        CSearch below{};
        below.bound.offset = released.offset;
        BTreeFind(&m_byOffset, &below.bound, SearchBelowByOffset, &below);
        if (below.found && below.best.offset + below.best.size == released.offset) {
            RemoveFree(below.best);
            merged.offset = below.best.offset;
            merged.size += below.best.size;
        }
        ArcExtent key{end, 0};
        if (void* after = BTreeFind(&m_byOffset, &key, CompareOffsetOnly, nullptr)) {
            // Copied first, because the found key lies in the tree that RemoveFree is about to
            // change.
            ArcExtent next = *static_cast<ArcExtent*>(after);
            RemoveFree(next);
            merged.size += next.size;
        }
        InsertFree(merged);
        return;
    }
    // The extent was the last one, so the used area shrinks instead of gaining a free extent. One
    // look at the highest free extent is enough, as free extents never touch: with m_top at 8192
    // and {4096, 2048} free, releasing {6144, 2048} lowers m_top to 6144, then to 4096.
    m_top = released.offset;
    CBTreeIter iter;
    void* highest = BTreeIterBegin(&iter, &m_byOffset);
    ArcExtent last{};
    bool lowers = false;
    if (highest) {
        last = *static_cast<ArcExtent*>(highest);
        lowers = last.offset + last.size == m_top;
        BTreeIterEnd(&iter);
    }
    if (lowers) {
        m_top = last.offset;
        RemoveFree(last);
    }
}

void CArcSpace::ReleaseCommitting()
{
    while (ArcExtentRec* rec = m_committing.PopHead()) {
        ReleaseOne(rec->extent);
        SpareRec(rec);
    }
}

void CArcSpace::Start(const ArcExtent* extents, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        StartAdd(extents[i]);
    StartFinish();
}

// Extents must come in ascending offset order without overlap. With 512-byte blocks, {0, 100}
// moves m_top to 512; {4096, 10} then records the gap {512, 3584} and moves m_top to 4608. Gaps
// wait in m_pending because ReleaseOne requires an extent to end at or below m_top.
void CArcSpace::StartAdd(const ArcExtent& extent)
{
    ASSERT(m_committing.Empty() && extent.offset >= m_top);
    if (extent.offset > m_top)
        m_pending.PushTail(NewRec(m_top, extent.offset - m_top));
    m_top = extent.offset + RoundUp(extent.size);
}

void CArcSpace::StartFinish()
{
    BeginCommit();
    ReleaseCommitting();
}

// The iterator starts at the highest offset, so inserting each key at the front yields ascending
// order.
void CArcSpace::GetFreeExtents(TArray<ArcExtent>* extents) const
{
    extents->Truncate(0);
    CBTreeIter iter;
    for (void* key = BTreeIterBegin(&iter, const_cast<CBTree*>(&m_byOffset)); key;
         key = BTreeIterNext(&iter))
        extents->Insert(0, *static_cast<ArcExtent*>(key));
}
