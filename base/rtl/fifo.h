// First-in first-out queues in a ring buffer held in one growable block:
// {element count, capacity, grow step, block begin, read position, write
// position, block end}. The held elements run from the read position,
// wrapping from the block end to its begin.
#pragma once

#include "base/rtl/rtlcore.h"

#include <type_traits>

// Elements that replace a grow step of 0 once a request reaches that many:
// below it the block doubles, from it on it grows by this many elements.
const unsigned FIFO_GROW_ELEMENTS = 64;

class CFifoBase
{
  public:
    constexpr CFifoBase() = default;
    CFifoBase(const CFifoBase&) = delete;
    CFifoBase& operator=(const CFifoBase&) = delete;
    ~CFifoBase();

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_alloc; }

    unsigned m_count = 0;
    unsigned m_alloc = 0;
    unsigned m_growStep = 0;
    uint8_t* m_begin = nullptr;
    uint8_t* m_read = nullptr;
    uint8_t* m_write = nullptr;
    uint8_t* m_end = nullptr;
};

// Makes room for at least `capacity` elements (the block never shrinks) and
// sets the count: a lower count drops the oldest elements, a higher one adds
// elements (not initialised) at the write end.
void FifoSetCapacityBase(CFifoBase* fifo, unsigned elementBytes, unsigned capacity, unsigned count);
// Frees the block; the fifo becomes empty with capacity 0.
void FifoClearBase(CFifoBase* fifo);

template <class T>
class TFifo : public CFifoBase
{
    static_assert(std::is_trivially_copyable_v<T>, "fifo elements move bytewise");

  public:
    void SetCapacity(unsigned capacity, unsigned count)
    {
        FifoSetCapacityBase(this, unsigned(sizeof(T)), capacity, count);
    }

    void Push(const T& value)
    {
        T copy = value;
        SetCapacity(m_count + 1, m_count + 1);
        At(m_count - 1) = copy;
    }

    // Takes the oldest element.
    T Pop()
    {
        ASSERT_MSG(m_count, "m_count");
        T value = *reinterpret_cast<T*>(m_read);
        SetCapacity(m_alloc, m_count - 1);
        return value;
    }

    // The oldest element.
    T& Peek()
    {
        ASSERT_MSG(m_count, "m_count");
        return *reinterpret_cast<T*>(m_read);
    }

    // The element `index` places after the oldest.
    T& operator[](unsigned index)
    {
        ASSERT_MSG(index < m_count, "index < m_count");
        return At(index);
    }

    void Clear() { FifoClearBase(this); }

  private:
    T& At(unsigned index)
    {
        size_t offset = size_t(m_read - m_begin) + size_t(index) * sizeof(T);
        size_t size = size_t(m_end - m_begin);
        if (offset >= size)
            offset -= size;
        return *reinterpret_cast<T*>(m_begin + offset);
    }
};

// The pointer fifo: the queue of pointer-sized entries that the path
// finding, the mission client and the compass keep. Callers push with
// FifoPtrSetCapacity(fifo, count + 1, count + 1) and pop with
// FifoPtrSetCapacity(fifo, capacity, count - 1).
typedef TFifo<void*> CFifoPtr;
void FifoPtrSetCapacity(CFifoPtr* fifo, unsigned capacity, unsigned count);
// Copies n entries, the last one first (the destination may overlap the
// source at higher addresses).
void FifoPtrCopyBackward(void** destination, void* const* source, unsigned n);
