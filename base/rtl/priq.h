// Priority queues: a min-heap of node pointers kept in a growable array.
//
// Each node embeds a priority record {owning queue (null when not queued),
// heap position, priority value}; the queue records the record's offset.
// Children of position i sit at 2i+1 and 2i+2. A 32-bit priority a comes
// before b when the signed difference a - b is negative, so times compare
// correctly across the wrap of the millisecond clock.
//
//     struct CTimer { TPriority<uint32_t> m_priority; ... };
//     static PRIQ_DECLARE(CTimer, m_priority) s_timers;
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <type_traits>

// A priority with a tie-breaker: ordered by value first (signed difference),
// then by the tie-breaker (unsigned) when the values are equal.
struct CPriqPair
{
    uint32_t m_value;
    uint32_t m_tieBreak;
    bool operator==(const CPriqPair& other) const = default;
};

inline bool PriqBefore(uint32_t a, uint32_t b)
{
    return int32_t(a - b) < 0;
}

inline bool PriqBefore(const CPriqPair& a, const CPriqPair& b)
{
    if (a.m_value != b.m_value)
        return int32_t(a.m_value - b.m_value) < 0;
    return a.m_tieBreak < b.m_tieBreak;
}

inline bool PriqBefore(float a, float b)
{
    return a < b;
}

template <class V>
struct TPriority
{
    typedef V Value;
    void* m_queue = nullptr;
    unsigned m_index = 0;
    V m_value{};

    TPriority() = default;
    // A copied node is not queued.
    TPriority(const TPriority& other) : m_value(other.m_value) {}
    TPriority& operator=(const TPriority& other)
    {
        m_value = other.m_value;
        return *this;
    }
    bool IsLinked() const { return m_queue != nullptr; }
};

template <class T, class V = uint32_t>
class TPriorityQueue
{
  public:
    explicit TPriorityQueue(size_t linkOffset = LINK_OFFSET_UNINIT) : m_linkOffset(linkOffset) {}
    TPriorityQueue(const TPriorityQueue&) = delete;
    TPriorityQueue& operator=(const TPriorityQueue&) = delete;
    ~TPriorityQueue() { Clear(); }

    void SetLinkOffset(size_t linkOffset)
    {
        ASSERT(!m_array.Count());
        m_linkOffset = linkOffset;
    }

    unsigned Count() const { return m_array.Count(); }
    // The first node, or null when the queue is empty.
    T* Top() const { return m_array.Count() ? m_array[0] : nullptr; }
    // The node at a heap position.
    T* At(unsigned index) const { return m_array[index]; }
    TPriority<V>* GetPriority(const T* node) const
    {
        ASSERT_MSG(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
        ASSERT(node);
        return reinterpret_cast<TPriority<V>*>(
            const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(node)) + m_linkOffset);
    }

    void Insert(T* node)
    {
        TPriority<V>* priority = GetPriority(node);
        ASSERT_MSG(!priority->IsLinked(), "!priority->IsLinked()");
        priority->m_queue = this;
        priority->m_index = m_array.Count();
        m_array.Push(node);
        SiftUp(priority->m_index);
    }

    // Removes the node at heap position `index`.
    void RemoveAt(unsigned index)
    {
        ASSERT_MSG(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
        ASSERT_MSG(index < m_array.Count(), "index < m_count");
        TPriority<V>* removed = GetPriority(m_array[index]);
        removed->m_queue = nullptr;
        removed->m_index = 0;
        T* last = m_array.Pop();
        if (index == m_array.Count())
            return;
        Place(last, index);
        if (index &&
            PriqBefore(GetPriority(last)->m_value, GetPriority(m_array[(index - 1) / 2])->m_value))
            SiftUp(index);
        else
            SiftDown(index);
    }

    void Remove(T* node)
    {
        TPriority<V>* priority = GetPriority(node);
        ASSERT_MSG(priority->m_queue == this, "priority->m_queue == this");
        RemoveAt(priority->m_index);
    }

    // Removes and returns the first node, or null when the queue is empty.
    T* Dequeue()
    {
        T* top = Top();
        if (top)
            RemoveAt(0);
        return top;
    }

    // Sets the node's priority; a queued node whose value changes is removed
    // and inserted again.
    void SetPriority(T* node, const V& value)
    {
        TPriority<V>* priority = GetPriority(node);
        if (priority->IsLinked() && !(priority->m_value == value)) {
            ASSERT_MSG(priority->m_queue == this, "priority->m_queue == this");
            RemoveAt(priority->m_index);
            priority->m_value = value;
            Insert(node);
        } else {
            priority->m_value = value;
        }
    }

    // Marks every node unqueued and frees the heap array.
    void Clear()
    {
        for (unsigned i = 0; i < m_array.Count(); ++i) {
            TPriority<V>* priority = GetPriority(m_array[i]);
            priority->m_queue = nullptr;
            priority->m_index = 0;
        }
        m_array.Clear();
    }

  private:
    void Place(T* node, unsigned index)
    {
        m_array[index] = node;
        GetPriority(node)->m_index = index;
    }

    void SiftUp(unsigned index)
    {
        T* node = m_array[index];
        const V& value = GetPriority(node)->m_value;
        while (index) {
            unsigned parent = (index - 1) / 2;
            if (!PriqBefore(value, GetPriority(m_array[parent])->m_value))
                break;
            Place(m_array[parent], index);
            index = parent;
        }
        Place(node, index);
    }

    void SiftDown(unsigned index)
    {
        T* node = m_array[index];
        const V& value = GetPriority(node)->m_value;
        const unsigned count = m_array.Count();
        for (;;) {
            unsigned child = 2 * index + 1;
            if (child >= count)
                break;
            if (child + 1 < count && PriqBefore(GetPriority(m_array[child + 1])->m_value,
                                                GetPriority(m_array[child])->m_value))
                ++child;
            if (PriqBefore(value, GetPriority(m_array[child])->m_value))
                break;
            Place(m_array[child], index);
            index = child;
        }
        Place(node, index);
    }

    size_t m_linkOffset;
    TArray<T*> m_array;
};

template <class T, class V, size_t OFFSET>
class TPriorityQueueDeclare : public TPriorityQueue<T, V>
{
  public:
    TPriorityQueueDeclare() : TPriorityQueue<T, V>(OFFSET) {}
};

#define PRIQ_DECLARE(T, field)                                                                     \
    TPriorityQueueDeclare<T, typename decltype(T::field)::Value, LINK_OFFSET(T, field)>

// Removes the node at heap position `index`.
template <class T, class V>
void PriqRemoveAt(TPriorityQueue<T, V>* queue, unsigned index)
{
    ASSERT(queue);
    queue->RemoveAt(index);
}
