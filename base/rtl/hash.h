// Open hash tables built from intrusive lists, and the byte hash.
//
// Every node embeds a CHashLink; the table keeps all nodes in a full list
// (insertion order) and each node also in the list of its slot, the slot
// being the node's hash masked with m_slotMask. Tables never own their nodes.
//
//     struct CEntry : THashKeyVal<unsigned> { CHashLink m_hashLink; ... };
//     static HASHTABLE_DECLARE(CEntry, THashKeyVal<unsigned>, m_hashLink) s_table;
//     s_table.Add(entry);                       // hash from entry->GetHash()
//     CEntry* e = s_table.Find(THashKeyVal<unsigned>(id));
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlstr.h"

#include <type_traits>

// The slot count a table starts with, and the largest it grows to by itself.
const unsigned HASH_SLOT_COUNT_INITIAL = 8;
const unsigned HASH_SLOT_COUNT_LIMIT = 1024;
// A slot that would hold more than this many nodes doubles the slot count.
const unsigned HASH_SLOT_NODES_MAX = 4;

// The fixed table of 256 pseudo-random words behind HashBuffer (shared with
// the compressor's match finder).
extern const uint32_t HASH_BYTE_TABLE[256];
const uint32_t HASH_BUFFER_SEED = 0x325D1EAE;

// 32-bit hash over raw bytes: h = 0x325D1EAE; for each byte v,
// h += T[h >> 24] ^ T[v] ^ (h >> 6).
uint32_t HashBuffer(const void* data, size_t byteCount);
// HashBuffer over the 4 and 8 bytes of a key in memory order.
uint32_t HashKey32(uint32_t key);
uint32_t HashKey64(uint64_t key);

// The hash link a node embeds.
struct CHashLink
{
    uint32_t m_hash = 0;
    CBaseLink m_linkToFull;
    CBaseLink m_linkToSlot;
};

class CHashTableBase
{
  public:
    // A table without its link offset; Initialize makes it.
    CHashTableBase();
    // A table made at once with HASH_SLOT_COUNT_INITIAL slots.
    explicit CHashTableBase(size_t hashLinkOffset);
    CHashTableBase(const CHashTableBase&) = delete;
    CHashTableBase& operator=(const CHashTableBase&) = delete;
    ~CHashTableBase();

    // Makes an empty table whose nodes hold their hash link at
    // `hashLinkOffset`, with HASH_SLOT_COUNT_INITIAL slots.
    void Initialize(size_t hashLinkOffset);

    unsigned SlotCount() const { return m_slotListArray.Count(); }
    CHashLink* GetHashLink(const void* node) const;
    void* FindFirstInSlot(uint32_t hash) const;
    void* FindNextInSlot(const void* node) const;
    void RemoveNode(void* node);

    CBaseList m_fullList;
    size_t m_hashLinkOffset = LINK_OFFSET_UNINIT;
    TArray<CBaseList> m_slotListArray;
    unsigned m_slotMask = 0;
    unsigned m_slotMaxCount = HASH_SLOT_COUNT_LIMIT;
};

inline CHashLink* CHashTableBase::GetHashLink(const void* node) const
{
    ASSERT_MSG(m_hashLinkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    ASSERT(node);
    return reinterpret_cast<CHashLink*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(node)) +
                                        m_hashLinkOffset);
}

inline void* CHashTableBase::FindFirstInSlot(uint32_t hash) const
{
    if (!m_slotListArray.Count())
        return nullptr;
    return m_slotListArray.Ptr()[hash & m_slotMask].HeadNode();
}

inline void* CHashTableBase::FindNextInSlot(const void* node) const
{
    return GetHashLink(node)->m_linkToSlot.NextNode();
}

// Stores `hash` in the node, grows the slot array when the node's slot would
// hold more than HASH_SLOT_NODES_MAX nodes (up to the slot limit) and links
// the node at the tail of the full list and of its slot's list.
void HashTableAdd(CHashTableBase* table, void* node, uint32_t hash);
// Remakes the slot array with `count` slots (a power of two, at least 2) and
// relinks every node in full-list order; nothing happens when unchanged.
void HashTableSetSlotCount(CHashTableBase* table, unsigned count);
// Frees the slot array and empties the lists without freeing nodes.
void HashTableDestroy(CHashTableBase* table);

// Typed table of nodes T looked up by keys K. A node matches a key when its
// stored hash equals the key's hash and `*node == key` holds.
template <class T, class K>
class THashTable : public CHashTableBase
{
  public:
    THashTable() = default;
    explicit THashTable(size_t hashLinkOffset) : CHashTableBase(hashLinkOffset) {}

    // Iteration over the full list, in insertion order.
    T* Head() const { return static_cast<T*>(m_fullList.HeadNode()); }
    T* Tail() const { return static_cast<T*>(m_fullList.TailNode()); }
    T* Next(const T* node) const { return static_cast<T*>(m_fullList.NextNode(node)); }
    T* Prev(const T* node) const { return static_cast<T*>(m_fullList.PrevNode(node)); }

    void Add(T* node, uint32_t hash) { HashTableAdd(this, node, hash); }
    void Add(T* node) { HashTableAdd(this, node, node->GetHash()); }
    void Remove(T* node) { RemoveNode(node); }
    void SetSlotCount(unsigned count) { HashTableSetSlotCount(this, count); }
    void Destroy() { HashTableDestroy(this); }

    T* Find(uint32_t hash, const K& key) const
    {
        return FindIf(hash, [&key](const T* node) { return *node == key; });
    }
    T* Find(const K& key) const { return Find(key.GetHash(), key); }
    // The next node after `node` (found by Find) that matches the same key.
    T* FindNext(const T* node, const K& key) const
    {
        const uint32_t hash = GetHashLink(node)->m_hash;
        for (T* n = static_cast<T*>(FindNextInSlot(node)); n;
             n = static_cast<T*>(FindNextInSlot(n))) {
            if (GetHashLink(n)->m_hash == hash && *n == key)
                return n;
        }
        return nullptr;
    }
    // The first node of `hash`'s slot with that hash for which pred(node) holds.
    template <class Pred>
    T* FindIf(uint32_t hash, Pred pred) const
    {
        for (T* n = static_cast<T*>(FindFirstInSlot(hash)); n;
             n = static_cast<T*>(FindNextInSlot(n))) {
            if (GetHashLink(n)->m_hash == hash && pred(static_cast<const T*>(n)))
                return n;
        }
        return nullptr;
    }
};

template <class T, class K, size_t OFFSET>
class THashTableDeclare : public THashTable<T, K>
{
  public:
    THashTableDeclare() : THashTable<T, K>(OFFSET) {}
};

#define HASHTABLE_DECLARE(T, K, field) THashTableDeclare<T, K, LINK_OFFSET(T, field)>

// Key of a number: the number is its own hash.
template <class V>
class THashKeyVal
{
  public:
    static_assert(std::is_integral_v<V> || std::is_enum_v<V>, "number keys only");
    THashKeyVal() = default;
    explicit THashKeyVal(V value) : m_value(value) {}
    uint32_t GetHash() const { return uint32_t(m_value); }
    V GetValue() const { return m_value; }
    void SetValue(V value) { m_value = value; }
    bool operator==(const THashKeyVal& other) const { return m_value == other.m_value; }

  protected:
    V m_value{};
};

// Key of a name held by pointer (the node keeps the text alive). The hash and
// the comparison are the string library's: exact, or folding only A-Z.
template <class C, uint32_t (*HASH)(const C*, unsigned), int (*CMP)(const C*, const C*, unsigned)>
class THashKeyStr
{
  public:
    THashKeyStr() = default;
    explicit THashKeyStr(const C* str) : m_str(str) {}
    uint32_t GetHash() const { return HASH(m_str, STR_UNBOUNDED); }
    const C* GetString() const { return m_str; }
    void SetString(const C* str) { m_str = str; }
    bool operator==(const THashKeyStr& other) const
    {
        return !CMP(m_str, other.m_str, STR_UNBOUNDED);
    }

  protected:
    const C* m_str = nullptr;
};

typedef THashKeyStr<char16_t, StrHash, StrCmp> CHashKeyStr;
typedef THashKeyStr<char16_t, StrHashI, StrCmpI> CHashKeyStrI;
typedef THashKeyStr<char, StrHashA, StrCmpA> CHashKeyStrA;
