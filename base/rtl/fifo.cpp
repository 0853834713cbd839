/*
 * Manages the memory and positions of a ring buffer whose elements are handled as plain bytes.
 * Changes of count or capacity go through FifoSetCapacityBase, which picks the capacity, drops the
 * oldest elements, grows the block and only then adds new ones. In that order growth moves only
 * elements that stay, and new ones always find room. The write position is derived from the read
 * position and the count, so both must be right before it is placed.
 */
#include "base/rtl/fifo.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>

CFifoBase::~CFifoBase()
{
    FifoClearBase(this);
}

namespace {

// The first block gets exactly what is asked. Later ones double while the request stays below 64:
// capacity 8 gives 16 for a request of 9, but 20 for 20. A request of 64 or more fixes the grow
// step, and ArrayCalcAlloc decides from then on.
unsigned FifoCalcAlloc(CFifoBase* fifo, unsigned elementBytes, unsigned wanted)
{
    const unsigned capacity = fifo->m_alloc;
    if (wanted <= capacity)
        return capacity;
    if (!capacity)
        return wanted;
    (void)elementBytes;
    if (!fifo->m_growStep) {
        if (wanted < FIFO_GROW_ELEMENTS)
            return std::max(wanted, 2 * capacity);
        fifo->m_growStep = FIFO_GROW_ELEMENTS;
    }
    return ArrayCalcAlloc(wanted, capacity, &fifo->m_growStep);
}

// Copies the bytes from the last one down: the destination may overlap the
// source at higher addresses.
void FifoCopyBackwardBytes(uint8_t* destination, const uint8_t* source, size_t bytes)
{
    while (bytes--)
        destination[bytes] = source[bytes];
}

// Sets the write position one past the newest element.
void PlaceWrite(CFifoBase* fifo, unsigned elementBytes)
{
    size_t size = size_t(fifo->m_end - fifo->m_begin);
    size_t offset = size_t(fifo->m_read - fifo->m_begin) + size_t(fifo->m_count) * elementBytes;
    // One subtraction is enough, since the read position lies inside the block and the count never
    // exceeds the capacity. In a full ring the write position equals the read position.
    if (offset >= size)
        offset -= size;
    fifo->m_write = fifo->m_begin + offset;
}

void Grow(CFifoBase* fifo, unsigned elementBytes, unsigned capacity)
{
    const size_t bytes = size_t(capacity) * elementBytes;
    if (!fifo->m_begin) {
        fifo->m_begin = static_cast<uint8_t*>(MEM_ALLOC(bytes));
        fifo->m_read = fifo->m_write = fifo->m_begin;
        fifo->m_end = fifo->m_begin + bytes;
        fifo->m_alloc = capacity;
        return;
    }

    const size_t held = size_t(fifo->m_count) * elementBytes;
    // Bytes held between the read position and the old end; any remainder has wrapped to the
    // block's begin.
    const size_t tail = std::min(held, size_t(fifo->m_end - fifo->m_read));
    if (MemRealloc(fifo->m_begin, bytes, MEM_FLAG_INPLACE, __FILE__, __LINE__)) {
        // Grown in place: a wrapped-around run from the read position to the
        // old end moves to the new end.
        uint8_t* newEnd = fifo->m_begin + bytes;
        // Growing 32 bytes to 64 with the read position at 24 and 20 bytes held moves 8 bytes to
        // 56, while the 12 wrapped bytes stay at the begin. Without a wrap nothing has to move.
        if (held > tail) {
            uint8_t* newRead = newEnd - tail;
            FifoCopyBackwardBytes(newRead, fifo->m_read, tail);
            fifo->m_read = newRead;
        }
        fifo->m_end = newEnd;
    } else {
        // A new block receives the elements in order from the read position.
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(bytes));
        MemCopy(block, fifo->m_read, tail);
        MemCopy(block + tail, fifo->m_begin, held - tail);
        MEM_FREE(fifo->m_begin);
        fifo->m_begin = fifo->m_read = block;
        fifo->m_end = block + bytes;
    }
    fifo->m_alloc = capacity;
    PlaceWrite(fifo, elementBytes);
}

} // namespace

void FifoSetCapacityBase(CFifoBase* fifo, unsigned elementBytes, unsigned capacity, unsigned count)
{
    ASSERT(fifo);
    ASSERT(elementBytes);
    const unsigned newAlloc = FifoCalcAlloc(fifo, elementBytes, std::max(capacity, count));

    // Only the read position moves; the newest element stays put, so the write position remains
    // valid.
    if (count < fifo->m_count) {
        // Drop the oldest elements; landing exactly on the end wraps too.
        size_t offset =
            size_t(fifo->m_read - fifo->m_begin) + size_t(fifo->m_count - count) * elementBytes;
        size_t size = size_t(fifo->m_end - fifo->m_begin);
        if (offset >= size)
            offset -= size;
        fifo->m_read = fifo->m_begin + offset;
        fifo->m_count = count;
    }

    if (newAlloc != fifo->m_alloc)
        Grow(fifo, elementBytes, newAlloc);

    if (count > fifo->m_count) {
        fifo->m_count = count;
        PlaceWrite(fifo, elementBytes);
    }
}

// The grow step is kept, so a fifo that has reached stepwise growth does not return to doubling.
void FifoClearBase(CFifoBase* fifo)
{
    ASSERT(fifo);
    MEM_FREE(fifo->m_begin);
    fifo->m_begin = fifo->m_read = fifo->m_write = fifo->m_end = nullptr;
    fifo->m_count = 0;
    fifo->m_alloc = 0;
}

void FifoPtrSetCapacity(CFifoPtr* fifo, unsigned capacity, unsigned count)
{
    FifoSetCapacityBase(fifo, unsigned(sizeof(void*)), capacity, count);
}

void FifoPtrCopyBackward(void** destination, void* const* source, unsigned n)
{
    while (n--)
        destination[n] = source[n];
}
