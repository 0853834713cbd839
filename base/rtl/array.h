// Growable arrays: {data, capacity, count, grow step} over one tracked
// allocation of capacity x element size bytes.
//
// Elements are moved bytewise when the storage moves and are neither
// constructed nor destroyed by the array: use it for plain records.
#pragma once

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmem.h"

#include <type_traits>

// Grow step of arrays that do not choose one.
const unsigned ARRAY_GROW_STEP_DEFAULT = 64;

// The new capacity for `requestedCount` elements (the growth policy):
//   capacity 0                       -> requestedCount
//   n >= max(step, 2 x capacity)     -> n
//   n < step                         -> max(2 x capacity, n)  (small arrays double)
//   n >= capacity + step             -> n raised to a multiple of step
//   otherwise                        -> capacity + step, the step doubling
//                                       first (stored back) when n >= 16 x step
unsigned ArrayCalcAlloc(unsigned requestedCount, unsigned capacity, unsigned* growStep);

// Storage for `bytes`: null for 0 bytes; the same block when the allocator can
// resize it in place, else a new block. The caller moves the elements and
// frees the old block when a new one is returned.
void* ArrayRealloc(void* data, size_t bytes);

// The untyped array record.
class CArrayBase
{
  public:
    constexpr CArrayBase() = default;
    constexpr explicit CArrayBase(unsigned growStep) : m_growStep(growStep) {}
    CArrayBase(const CArrayBase&) = delete;
    CArrayBase& operator=(const CArrayBase&) = delete;
    ~CArrayBase();

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_alloc; }
    unsigned GrowStep() const { return m_growStep; }
    void SetGrowStep(unsigned growStep) { m_growStep = growStep; }
    void Swap(CArrayBase& other);

    void* m_data = nullptr;
    unsigned m_alloc = 0;
    unsigned m_count = 0;
    unsigned m_growStep = ARRAY_GROW_STEP_DEFAULT;
};

// Capacity grows by the policy when below `capacity`; the count becomes
// `count` (elements beyond it are dropped, new ones are not initialised).
void ArrayResizeBase(CArrayBase* array, unsigned elementBytes, unsigned capacity, unsigned count);
// Sets the capacity to exactly `capacity` (the count is cut to fit).
void ArraySetCapacityBase(CArrayBase* array, unsigned elementBytes, unsigned capacity);
// Frees the storage; capacity and count become 0.
void ArrayClearBase(CArrayBase* array);

// The sized instances of resize.
void ArrayResize1(CArrayBase* array, unsigned capacity, unsigned count);
void ArrayResize2(CArrayBase* array, unsigned capacity, unsigned count);
void ArrayResize4(CArrayBase* array, unsigned capacity, unsigned count);
// Capacity and count become exactly `count`.
void ArrayResizeExact4(CArrayBase* array, unsigned count);
// Room for `count` more 2-byte elements; the count is unchanged.
void ArrayReserveMore2(CArrayBase* array, unsigned count);

template <class T>
class TArray : public CArrayBase
{
  public:
    constexpr TArray() = default;
    constexpr explicit TArray(unsigned growStep) : CArrayBase(growStep) {}
    TArray(TArray&& other) { Swap(other); }
    TArray& operator=(TArray&& other)
    {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }

    T* Ptr() { return static_cast<T*>(m_data); }
    const T* Ptr() const { return static_cast<const T*>(m_data); }
    // One past the last element.
    T* Term() { return Ptr() + m_count; }
    const T* Term() const { return Ptr() + m_count; }
    unsigned Bytes() const { return m_count * unsigned(sizeof(T)); }

    T& operator[](unsigned index)
    {
        ASSERT_MSG(index < m_count, "index < m_count");
        return Ptr()[index];
    }
    const T& operator[](unsigned index) const
    {
        ASSERT_MSG(index < m_count, "index < m_count");
        return Ptr()[index];
    }

    void Resize(unsigned capacity, unsigned count)
    {
        ArrayResizeBase(this, unsigned(sizeof(T)), capacity, count);
    }
    void SetCount(unsigned count) { Resize(count, count); }
    void Reserve(unsigned capacity) { Resize(capacity, m_count); }
    // Capacity and count become exactly `count`.
    void ResizeExact(unsigned count)
    {
        ArraySetCapacityBase(this, unsigned(sizeof(T)), count);
        m_count = count;
    }
    // Drops the elements from `count` on; the storage stays.
    void Truncate(unsigned count)
    {
        ASSERT_MSG(count <= this->m_count, "count <= this->m_count");
        m_count = count;
    }
    // Frees the storage.
    void Clear() { ArrayClearBase(this); }

    // Appends one uninitialised element and returns its address.
    T* New()
    {
        Resize(m_count + 1, m_count + 1);
        return Ptr() + m_count - 1;
    }
    // Appends a copy of `value` and returns its index.
    unsigned Push(const T& value)
    {
        T copy = value; // `value` may live in this array's storage
        *New() = copy;
        return m_count - 1;
    }
    T& Top()
    {
        ASSERT_MSG(m_count, "m_count");
        return Ptr()[m_count - 1];
    }
    T Pop()
    {
        ASSERT_MSG(m_count, "m_count");
        return Ptr()[--m_count];
    }

    // Appends `count` elements copied from `source` (outside this array).
    void Append(const T* source, unsigned count)
    {
        if (!count)
            return;
        ASSERT(source);
        unsigned at = m_count;
        Resize(at + count, at + count);
        CopyIn(at, source, count);
    }
    // Replaces the contents with `count` elements copied from `source`.
    void Assign(const T* source, unsigned count)
    {
        m_count = 0;
        Append(source, count);
    }
    // Inserts `value` at `index`, moving the later elements up.
    void Insert(unsigned index, const T& value)
    {
        ASSERT_MSG(index <= m_count, "index <= m_count");
        T copy = value;
        New();
        MoveElements(index + 1, index, m_count - 1 - index);
        Ptr()[index] = copy;
    }
    // Removes the element at `index`, moving the later ones down in order.
    void RemoveAt(unsigned index)
    {
        ASSERT_MSG(index < m_count, "index < m_count");
        MoveElements(index, index + 1, m_count - 1 - index);
        --m_count;
    }

  private:
    void CopyIn(unsigned at, const T* source, unsigned count);
    void MoveElements(unsigned to, unsigned from, unsigned count);
};

template <class T>
void TArray<T>::CopyIn(unsigned at, const T* source, unsigned count)
{
    MemCopy(Ptr() + at, source, size_t(count) * sizeof(T));
}

template <class T>
void TArray<T>::MoveElements(unsigned to, unsigned from, unsigned count)
{
    MemMove(Ptr() + to, Ptr() + from, size_t(count) * sizeof(T));
}

// An element of a pair array: a value and a tracked memory block that the
// element owns (freed with it; null for none).
struct ArrayPair
{
    uint32_t value;
    void* block;
};

// Resizes a pair array to exactly `capacity` and to `count` elements. Dropped
// elements free their blocks, last first. When the storage moves, every
// surviving element gets its own copy of its block (of the old block's usable
// size) and the old blocks are freed. New elements get a null block and an
// unset value.
void ArrayResizePairs(TArray<ArrayPair>* array, unsigned capacity, unsigned count);
