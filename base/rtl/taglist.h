// Tag lists: a doubly linked list of {value, next, prev} entries that come
// from chunks owned by the list. When the spare chain is empty a chunk of k
// entries is allocated, k doubling from chunk to chunk between
// TAGLIST_CHUNK_MIN and TAGLIST_CHUNK_MAX; removed entries return to the
// spare chain, and chunks are freed only with the whole list.
#pragma once

#include "base/rtl/rtlcore.h"

#include <algorithm>
#include <type_traits>

const unsigned TAGLIST_CHUNK_MIN = 21;
const unsigned TAGLIST_CHUNK_MAX = 2730;

template <class V>
class TTagList
{
    static_assert(std::is_trivially_copyable_v<V>, "tag list values are plain data");

  public:
    struct CEntry
    {
        V m_value;
        CEntry* m_next;
        CEntry* m_prev;
    };

    TTagList() = default;
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;
    ~TTagList() { Clear(); }

    CEntry* Head() const { return m_head; }
    CEntry* Tail() const { return m_tail; }
    // Entries in the most recent chunk.
    unsigned LastChunkCount() const { return m_lastChunkCount; }
    static CEntry* Next(const CEntry* entry) { return entry->m_next; }
    static CEntry* Prev(const CEntry* entry) { return entry->m_prev; }

    // Links a new entry holding `value` after `afterEntry`, or at the end
    // when none is given.
    CEntry* Insert(const V& value, CEntry* afterEntry = nullptr)
    {
        if (!m_spare)
            AddChunk();
        CEntry* entry = m_spare;
        m_spare = entry->m_next;
        entry->m_value = value;
        CEntry* after = afterEntry ? afterEntry : m_tail;
        entry->m_prev = after;
        entry->m_next = after ? after->m_next : m_head;
        if (entry->m_next)
            entry->m_next->m_prev = entry;
        else
            m_tail = entry;
        if (after)
            after->m_next = entry;
        else
            m_head = entry;
        return entry;
    }

    // Unlinks `entry` and returns it to the spare chain.
    void Remove(CEntry* entry)
    {
        ASSERT(entry);
        if (entry->m_prev)
            entry->m_prev->m_next = entry->m_next;
        else {
            ASSERT(m_head == entry);
            m_head = entry->m_next;
        }
        if (entry->m_next)
            entry->m_next->m_prev = entry->m_prev;
        else {
            ASSERT(m_tail == entry);
            m_tail = entry->m_prev;
        }
        entry->m_prev = nullptr;
        entry->m_next = m_spare;
        m_spare = entry;
    }

    // Frees every chunk; the list is empty afterwards.
    void Clear()
    {
        while (m_chunkList) {
            CChunk* next = m_chunkList->m_next;
            MEM_FREE(m_chunkList);
            m_chunkList = next;
        }
        m_head = m_tail = m_spare = nullptr;
        m_lastChunkCount = 0;
    }

  private:
    struct alignas(CEntry) CChunk
    {
        CChunk* m_next;
    };

    void AddChunk()
    {
        unsigned count = std::clamp(2 * m_lastChunkCount, TAGLIST_CHUNK_MIN, TAGLIST_CHUNK_MAX);
        CChunk* chunk =
            static_cast<CChunk*>(MEM_ALLOC(sizeof(CChunk) + size_t(count) * sizeof(CEntry)));
        chunk->m_next = m_chunkList;
        m_chunkList = chunk;
        m_lastChunkCount = count;
        CEntry* entries = reinterpret_cast<CEntry*>(chunk + 1);
        for (unsigned i = count; i--;) {
            entries[i].m_next = m_spare;
            m_spare = &entries[i];
        }
    }

    CEntry* m_head = nullptr;
    CEntry* m_tail = nullptr;
    CEntry* m_spare = nullptr;
    CChunk* m_chunkList = nullptr;
    unsigned m_lastChunkCount = 0;
};
