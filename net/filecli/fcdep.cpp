/*
 * Parses dependency tables into a hash of records keyed by base id and orders requested base ids
 * so that dependencies come out first. Loading puts the dependency ids of the records into one
 * shared array, and each record keeps its slice of it as an index and a count. The sort walks
 * those slices with an explicit stack and collects its output in a caller-held context that later
 * calls can reuse. The record table, the id array and the sort marks in the records are shared
 * state, touched only under one lock. Reading a plain id list goes through the same parser but
 * stores nothing in that state.
 */
#include "net/filecli/fcdep.h"

#include "base/os/win32/oscritsect.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"

#include <cstring>

namespace {

// Keyed by base id. Its dependencies are the m_depCount words of s_depIds from index m_depFirst;
// an index stays valid when a later load makes the array grow, where a pointer might not.
struct LookupFileDepend : THashKeyVal<uint32_t>
{
    CHashLink m_hashLink;
    uint32_t m_fileId;
    uint32_t m_depCount;
    uint32_t m_depFirst;
    uint32_t m_sortState; // 1 while the sort walks below this record
};

// A finished entry of one sort, keyed by base id. It copies both ids, so it can be read after the
// table lock is released.
struct SortFileDepend : THashKeyVal<uint32_t>
{
    CHashLink m_hashLink;
    uint32_t m_fileId;
};

HASHTABLE_DECLARE(LookupFileDepend, THashKeyVal<uint32_t>, m_hashLink) s_fileDeps;
TArray<uint32_t> s_depIds;

CritSect& DepLock()
{
    // Built on first use, so the lock is initialised before any caller can enter it, whatever the
    // order of static construction.
    static CritSect* s_lock = [] {
        static CritSect lock;
        CritSectInit(&lock);
        return &lock;
    }();
    return *s_lock;
}

uint32_t FcdepWord(const uint8_t* data, uint32_t index)
{
    uint32_t value;
    // Copied bytewise because the caller's buffer need not be aligned for a 32-bit read.
    std::memcpy(&value, data + size_t(index) * 4, 4);
    return value;
}

// Walks a table file; calls add(fileId, baseId, firstDep, depCount) for
// every record, the dependency ids being words of the file.
template <class ADD>
unsigned ParseTable(uint32_t bytes, const void* data, ADD add)
{
    if (bytes < 4)
        return FCDEP_ERROR_SHORT;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (FcdepWord(p, 0) != 0)
        return FCDEP_ERROR_VERSION;
    // One to three bytes after the last whole word are ignored.
    const uint32_t words = bytes / 4;
    uint32_t at = 1;
    while (at < words) {
        if (words - at < 2)
            return FCDEP_ERROR_SHORT;
        const uint32_t fileId = FcdepWord(p, at);
        const uint32_t baseId = FcdepWord(p, at + 1);
        if (!fileId)
            return FCDEP_ERROR_FILE_ID;
        if (!baseId)
            return FCDEP_ERROR_BASE_ID;
        // The words 0, 7, 5, 3, 0 hold one record: file 7, base 5. The scan starts at word 3 and
        // stops at word 4, which gives one dependency (3) and puts the next record at word 5, the
        // end.
        uint32_t end = at + 2;
        while (end < words && FcdepWord(p, end))
            ++end;
        if (end == words)
            return FCDEP_ERROR_TERMINATOR;
        unsigned result = add(fileId, baseId, p + size_t(at + 2) * 4, end - at - 2);
        if (result)
            return result;
        at = end + 1;
    }
    return FCDEP_OK;
}

} // namespace

struct FcDepSortContext
{
    TArray<uintptr_t> m_stack;
    HASHTABLE_DECLARE(SortFileDepend, THashKeyVal<uint32_t>, m_hashLink) m_visited;
};

unsigned FcDepLoad(uint32_t bytes, const void* data)
{
    CCritSectLock lock(&DepLock());
    // An upper bound: it counts every word after the version as a dependency id.
    if (bytes >= 4)
        s_depIds.Reserve(s_depIds.Count() + (bytes - 4) / 4);
    unsigned result = ParseTable(
        bytes, data, [](uint32_t fileId, uint32_t baseId, const uint8_t* deps, uint32_t count) {
            // Checked before anything is stored, so a refused record leaves no ids behind. Records
            // of earlier loads count as duplicates too.
            if (s_fileDeps.Find(THashKeyVal<uint32_t>(baseId)))
                return FCDEP_ERROR_DUPLICATE;
            LookupFileDepend* rec = MEM_NEW(LookupFileDepend);
            rec->SetValue(baseId);
            rec->m_fileId = fileId;
            rec->m_depCount = count;
            rec->m_depFirst = s_depIds.Count();
            rec->m_sortState = 0;
            for (uint32_t i = 0; i < count; ++i)
                s_depIds.Push(FcdepWord(deps, i));
            s_fileDeps.Add(rec);
            return FCDEP_OK;
        });
    s_depIds.ResizeExact(s_depIds.Count());
    return result;
}

unsigned FcDepSort(TArray<FcDepEntry>* entries, FcDepSortContext** context, bool noDependencies)
{
    if (!*context)
        *context = MEM_NEW(FcDepSortContext);
    FcDepSortContext* sort = *context;
    // Records are aligned to at least four bytes, so the low bit of their address is free to mark
    // a stack item whose dependencies are already dealt with.
    const uintptr_t EMIT = 1;
    unsigned result = FCDEP_OK;
    TArray<LookupFileDepend*> walked; // records whose state must be cleared
    {
        CCritSectLock lock(&DepLock());
        // Pushed backwards so that the first entry is popped first.
        for (unsigned i = entries->Count(); i-- > 0;) {
            LookupFileDepend* rec = s_fileDeps.Find(THashKeyVal<uint32_t>((*entries)[i].baseId));
            if (rec)
                sort->m_stack.Push(uintptr_t(rec) | (noDependencies ? EMIT : 0));
        }
        auto emit = [sort](LookupFileDepend* rec) {
            if (sort->m_visited.Find(THashKeyVal<uint32_t>(rec->GetValue())))
                return;
            SortFileDepend* node = MEM_NEW(SortFileDepend);
            node->SetValue(rec->GetValue());
            node->m_fileId = rec->m_fileId;
            sort->m_visited.Add(node);
        };
        while (sort->m_stack.Count() && result == FCDEP_OK) {
            const uintptr_t top = sort->m_stack.Pop();
            LookupFileDepend* rec = reinterpret_cast<LookupFileDepend*>(top & ~EMIT);
            if (top & EMIT) {
                rec->m_sortState = 0;
                emit(rec);
                continue;
            }
            // Needs no mark or second visit; emit itself drops repeats.
            if (!rec->m_depCount) {
                emit(rec);
                continue;
            }
            if (sort->m_visited.Find(THashKeyVal<uint32_t>(rec->GetValue())))
                continue; // already emitted with everything it needs
            // The mark lasts until the record's EMIT item is popped, and everything above that
            // item was pushed on its behalf. Meeting a marked record again therefore means it was
            // reached from itself.
            if (rec->m_sortState) {
                LOG_AT(2, "File dependencies: base id %#x needs itself", rec->GetValue());
                result = FCDEP_ERROR_CYCLE;
                break;
            }
            rec->m_sortState = 1;
            walked.Push(rec);
            // Goes below the dependencies, so it is popped after them. If 5 needs 3, the stack
            // holds 5 with EMIT, then 3; 3 is emitted first, then 5.
            sort->m_stack.Push(top | EMIT);
            for (uint32_t d = 0; d < rec->m_depCount; ++d) {
                const uint32_t depId = s_depIds[rec->m_depFirst + d];
                LookupFileDepend* dep = s_fileDeps.Find(THashKeyVal<uint32_t>(depId));
                if (!dep) {
                    LOG_AT(2, "FcDep (%#x, %#x:%#x)", depId, rec->m_fileId, rec->GetValue());
                    result = FCDEP_ERROR_MISSING;
                    break;
                }
                sort->m_stack.Push(uintptr_t(dep));
            }
        }
        // After an error some records are still marked. They outlive this call, and a leftover
        // mark would make a later sort report a cycle that is not there.
        for (unsigned i = 0; i < walked.Count(); ++i)
            walked[i]->m_sortState = 0;
    }
    sort->m_stack.Clear();
    entries->Clear();
    // Draining runs on failure too, so the context is empty for its next use. The output order
    // relies on the table listing nodes in the order they were added. This runs outside the lock,
    // so one context must not serve two sorts at once.
    while (SortFileDepend* node = sort->m_visited.Head()) {
        if (result == FCDEP_OK)
            entries->Push({node->m_fileId, node->GetValue()});
        sort->m_visited.Remove(node);
        MEM_DELETE(node);
    }
    return result;
}

// Accepts null. The caller's pointer is not reset, so it must be nulled before being passed to
// FcDepSort again.
void FcDepSortFree(FcDepSortContext* context)
{
    if (!context)
        return;
    while (SortFileDepend* node = context->m_visited.Head()) {
        context->m_visited.Remove(node);
        MEM_DELETE(node);
    }
    context->m_visited.Destroy();
    MEM_DELETE(context);
}

void FcDepGetAll(TArray<FcDepEntry>* entries)
{
    CCritSectLock lock(&DepLock());
    for (LookupFileDepend* rec = s_fileDeps.Head(); rec; rec = s_fileDeps.Next(rec))
        entries->Push({rec->m_fileId, rec->GetValue()});
}

bool FcDepIsEmpty()
{
    // The answer holds only while the lock is held; another thread may load or free records right
    // after.
    CCritSectLock lock(&DepLock());
    return !s_fileDeps.Head();
}

void FcDepSortIdList(FcDepEntry* entries, unsigned count)
{
    // Quicksort with an explicit stack, the middle element as pivot.
    struct Range
    {
        int lo, hi;
    };
    TArray<Range> stack;
    if (count > 1)
        stack.Push({0, int(count) - 1});
    while (stack.Count()) {
        Range r = stack.Pop();
        // Kept by value, since the swaps below can move the pivot element. For base ids 5, 2, 9
        // the pivot is 2: 5 and 2 are swapped, i ends at 1 and j at 0, and only the range 1 to 2
        // is left to sort.
        const uint32_t pivot = entries[(r.lo + r.hi) / 2].baseId;
        int i = r.lo, j = r.hi;
        while (i <= j) {
            while (entries[i].baseId < pivot)
                ++i;
            while (entries[j].baseId > pivot)
                --j;
            // Elements equal to the pivot are swapped as well, which keeps both scans inside the
            // range but does not preserve the order of equal base ids.
            if (i <= j) {
                FcDepEntry t = entries[i];
                entries[i] = entries[j];
                entries[j] = t;
                ++i;
                --j;
            }
        }
        if (r.lo < j)
            stack.Push({r.lo, j});
        if (i < r.hi)
            stack.Push({i, r.hi});
    }
}

unsigned FcDepReadIdList(uint32_t bytes, const void* data, TArray<FcDepEntry>* entries)
{
    entries->Clear();
    // Unlike a load, this keeps repeated base ids as separate entries.
    unsigned result = ParseTable(
        bytes, data, [entries](uint32_t fileId, uint32_t baseId, const uint8_t*, uint32_t) {
            entries->Push({fileId, baseId});
            return FCDEP_OK;
        });
    if (result) {
        LOG_AT(2, "FcDep2: dependency table unreadable (%u)", result);
        entries->Clear();
        return result;
    }
    FcDepSortIdList(entries->Ptr(), entries->Count());
    // Added after the sort, as the largest possible base id, so the list stays in order. A table
    // without records yields this entry alone.
    entries->Push({0xFFFFFFFFu, 0xFFFFFFFFu});
    return FCDEP_OK;
}

void FcDepFree()
{
    CCritSectLock lock(&DepLock());
    while (LookupFileDepend* rec = s_fileDeps.Head()) {
        s_fileDeps.Remove(rec);
        MEM_DELETE(rec);
    }
    // Cleared together with the records, whose m_depFirst values index into it.
    s_depIds.Clear();
}
