/*
 * Manages the storage of growable arrays through an untyped record and an element size, so that
 * the typed templates share one implementation. A resize asks ArrayCalcAlloc for a new capacity
 * only when the present one is too small; ArraySetCapacityBase then gets a block from ArrayRealloc
 * and moves the elements if the address changed. Lowering the count alone keeps the storage. Pair
 * arrays follow their own path, because each element owns a block that has to be copied or freed
 * with it.
 */
#include "base/rtl/array.h"

#include <algorithm>

unsigned ArrayCalcAlloc(unsigned requestedCount, unsigned capacity, unsigned* growStep)
{
    ASSERT(growStep);
    // The sums are done in 64 bits so that doubling a large capacity cannot wrap before the range
    // check at the end.
    const uint64_t n = requestedCount;
    const uint64_t c = capacity;
    uint64_t s = *growStep;
    uint64_t result;
    if (!c)
        result = n;
    else if (n >= std::max(s, 2 * c))
        result = n;
    else if (n < s)
        result = std::max(2 * c, n);
    else {
        // Only counts from the step up to below twice the capacity get here, and a step of 0 would
        // divide by zero. With capacity 100 and step 64, a request for 170 gives 192 and one for
        // 101 gives 164. With capacity 1000, a request for 1030 first doubles the step to 128 and
        // gives 1128.
        ASSERT_MSG(s, "growStep");
        if (n >= c + s)
            result = (n + s - 1) / s * s;
        else {
            if (n >= 16 * s) {
                s *= 2;
                ASSERT(s <= 0xFFFFFFFFu);
                *growStep = unsigned(s);
            }
            result = c + s;
        }
    }
    ASSERT_MSG(result <= 0xFFFFFFFFu, "capacity <= 0xFFFFFFFF");
    return unsigned(result);
}

void* ArrayRealloc(void* data, size_t bytes)
{
    if (!bytes)
        return nullptr;
    if (data) {
        if (void* inPlace = MemRealloc(data, bytes, MEM_FLAG_INPLACE, __FILE__, __LINE__))
            return inPlace;
    }
    return MEM_ALLOC(bytes);
}

CArrayBase::~CArrayBase()
{
    ArrayClearBase(this);
}

void CArrayBase::Swap(CArrayBase& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_alloc, other.m_alloc);
    std::swap(m_count, other.m_count);
    std::swap(m_growStep, other.m_growStep);
}

void ArraySetCapacityBase(CArrayBase* array, unsigned elementBytes, unsigned capacity)
{
    ASSERT(array);
    ASSERT(elementBytes);
    if (capacity == array->m_alloc)
        return;
    void* old = array->m_data;
    void* data = ArrayRealloc(old, size_t(capacity) * elementBytes);
    const unsigned keep = std::min(array->m_count, capacity);
    // Capacity 0 yields a null block, so nothing is copied and the old storage is just freed.
    if (data != old) {
        if (data)
            MemCopy(data, old, size_t(keep) * elementBytes);
        MEM_FREE(old);
    }
    array->m_data = data;
    array->m_alloc = capacity;
    array->m_count = keep;
}

void ArrayResizeBase(CArrayBase* array, unsigned elementBytes, unsigned capacity, unsigned count)
{
    ASSERT(array);
    // A count above the requested capacity raises it, and a capacity below the present one does
    // not shrink the storage.
    capacity = std::max(capacity, count);
    if (capacity > array->m_alloc) {
        unsigned newAlloc = ArrayCalcAlloc(capacity, array->m_alloc, &array->m_growStep);
        ArraySetCapacityBase(array, elementBytes, newAlloc);
    }
    array->m_count = count;
}

void ArrayClearBase(CArrayBase* array)
{
    ASSERT(array);
    MEM_FREE(array->m_data);
    array->m_data = nullptr;
    array->m_alloc = 0;
    array->m_count = 0;
}

void ArrayResize1(CArrayBase* array, unsigned capacity, unsigned count)
{
    ArrayResizeBase(array, 1, capacity, count);
}

void ArrayResize2(CArrayBase* array, unsigned capacity, unsigned count)
{
    ArrayResizeBase(array, 2, capacity, count);
}

void ArrayResize4(CArrayBase* array, unsigned capacity, unsigned count)
{
    ArrayResizeBase(array, 4, capacity, count);
}

void ArrayResizeExact4(CArrayBase* array, unsigned count)
{
    ArraySetCapacityBase(array, 4, count);
    // Setting the capacity can only lower the count, so growth needs this assignment; the added
    // elements are uninitialised.
    array->m_count = count;
}

void ArrayReserveMore2(CArrayBase* array, unsigned count)
{
    ASSERT(array);
    ASSERT(uint64_t(array->m_count) + count <= 0xFFFFFFFFu);
    ArrayResizeBase(array, 2, array->m_count + count, array->m_count);
}

void ArrayResizePairs(TArray<ArrayPair>* array, unsigned capacity, unsigned count)
{
    ASSERT(array);
    ASSERT_MSG(count <= capacity, "count <= capacity");
    ArrayPair* pairs = array->Ptr();
    if (array->m_count > count) {
        // The dropped blocks must be freed while their entries still exist, since a smaller
        // capacity would lose the pointers.
        for (unsigned i = array->m_count; i-- > count;)
            MEM_FREE(pairs[i].block);
        array->m_count = count;
    }
    if (capacity != array->m_alloc) {
        void* old = array->m_data;
        ArrayPair* dest =
            static_cast<ArrayPair*>(ArrayRealloc(old, size_t(capacity) * sizeof(ArrayPair)));
        // Storage resized in place keeps the blocks at their addresses; after a move, pointers to
        // them held elsewhere are stale.
        if (dest != old) {
            ArrayPair* source = static_cast<ArrayPair*>(old);
            const unsigned n = array->m_count;
            ASSERT_MSG(!dest || !source || dest + n <= source || source + n <= dest,
                       "(dest + count <= source) || (source + count <= dest)");
            for (unsigned i = 0; i < n; ++i) {
                dest[i].value = source[i].value;
                dest[i].block = nullptr;
                // A block whose reported size is 0 becomes null in the new storage.
                const size_t bytes = source[i].block ? MemSize(source[i].block) : 0;
                if (bytes)
                    dest[i].block = MEM_ALLOC_COPY(source[i].block, bytes);
            }
            for (unsigned i = n; i-- > 0;)
                MEM_FREE(source[i].block);
            MEM_FREE(old);
        }
        array->m_data = dest;
        array->m_alloc = capacity;
    }
    if (array->m_count < count) {
        pairs = array->Ptr();
        // Null marks an entry without a block; dropping the entry later passes this pointer to
        // MEM_FREE.
        for (unsigned i = array->m_count; i < count; ++i)
            pairs[i].block = nullptr;
        array->m_count = count;
    }
}
