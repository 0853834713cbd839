// Intrusive doubly linked lists.
//
// A node embeds a link at a fixed offset; the list head records that offset
// and owns a terminator link that acts as the link of a pseudo-node sitting
// m_linkOffset bytes before it. A `next` word whose bit 0 is set is the
// tagged terminator, so a node can be unlinked without knowing its list.
// Lists never own their nodes and never lock.
//
//     struct CItem { unsigned m_id; TLink<CItem> m_link; };
//     static LIST_DECLARE(CItem, m_link) s_items;
//     s_items.LinkTail(item);
//     for (CItem* i = s_items.Head(); i; i = s_items.Next(i)) ...
#pragma once

#include "base/rtl/rtlcore.h"

typedef uintptr_t unsigned_ptr;

// Link offset of a list head that has not been given one yet.
const size_t LINK_OFFSET_UNINIT = 0xDDDDDDDD;

// Link types of ListLink and ListSplice.
const unsigned LIST_LINK_AFTER = 1;
const unsigned LIST_LINK_BEFORE = 2;

// Byte offset of a link member inside its node, also for node classes that
// are not standard-layout (the link itself is never inside a virtual base).
// clang-format off
#define LINK_OFFSET(T, field)                                                          \
    ([]() constexpr {                                                                  \
        _Pragma("GCC diagnostic push")                                                 \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                       \
        return size_t(offsetof(T, field));                                             \
        _Pragma("GCC diagnostic pop")                                                  \
    }())
// clang-format on

inline bool TermCheck(const void* ptr)
{
    return (unsigned_ptr(ptr) & 1) != 0;
}

class CBaseList;

// The untyped link: {address of the previous link; address of the next node,
// or the tagged terminator}.
class CBaseLink
{
  public:
    CBaseLink() { InitTerminated(0); }
    // A copied node starts unlinked; assigning keeps the target's links.
    CBaseLink(const CBaseLink&) : CBaseLink() {}
    CBaseLink& operator=(const CBaseLink&) { return *this; }
    // A node unlinks itself when it is destroyed.
    ~CBaseLink() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; }

    // Joins the neighbours and leaves this link unlinked (pointing at itself).
    void Unlink();

    // The offset of this link inside its node, read from the previous link.
    size_t CalcLinkOffset() const;

    // Resets to the unlinked state for a node with the given link offset.
    void InitTerminated(size_t linkOffset);

    CBaseLink* PrevLink() const { return m_prevLink; }
    CBaseLink* NextLink(size_t linkOffset) const;
    // The next node, or null when the next word is the terminator.
    void* NextNode() const { return TermCheck(m_nextNode) ? nullptr : m_nextNode; }
    // The previous node, or null when the previous link is the terminator.
    void* PrevNode() const;

  private:
    friend class CBaseList;
    friend void ListSpliceBase(CBaseList*, CBaseList*, void*, void*, unsigned, void*);
    friend void ListLinkBase(CBaseList*, void*, unsigned, void*);
    void LinkBefore(CBaseLink* existing, void* node);

    CBaseLink* m_prevLink;
    void* m_nextNode;
};

// Typed view of a link; no data of its own.
template <class T>
class TLink : public CBaseLink
{
  public:
    T* Next() const { return static_cast<T*>(NextNode()); }
    T* Prev() const { return static_cast<T*>(PrevNode()); }
};

// The untyped list head.
class CBaseList
{
  public:
    explicit CBaseList(size_t linkOffset = LINK_OFFSET_UNINIT);
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;
    // Unlinks every node (freeing none) and then the terminator.
    ~CBaseList();

    // Sets the link offset; the list must be empty.
    void SetLinkOffset(size_t linkOffset);
    size_t LinkOffset() const { return m_linkOffset; }

    void* HeadNode() const;
    void* TailNode() const;
    void* NextNode(const void* node) const;
    void* PrevNode(const void* node) const;
    bool Empty() const { return !HeadNode(); }

    CBaseLink* GetLink(const void* node) const;
    CBaseLink* Terminator() { return &m_terminator; }

    size_t m_linkOffset;

  private:
    friend void ListSpliceBase(CBaseList*, CBaseList*, void*, void*, unsigned, void*);
    CBaseLink m_terminator;
};

// The hot paths of iteration, inline.
inline CBaseLink* CBaseList::GetLink(const void* node) const
{
    ASSERT_MSG(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    ASSERT(node);
    ASSERT_MSG(!TermCheck(node), "!TermCheck(ptr)");
    return reinterpret_cast<CBaseLink*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(node)) +
                                        m_linkOffset);
}

inline void* CBaseList::HeadNode() const
{
    ASSERT_MSG(m_linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    return m_terminator.NextNode();
}

inline void* CBaseList::NextNode(const void* node) const
{
    return GetLink(node)->NextNode();
}

void ListLinkBase(CBaseList* list, void* node, unsigned linkType, void* existingNode);
void ListUnlinkAllBase(CBaseList* list);
void ListSpliceBase(CBaseList* destination, CBaseList* source, void* afterNode, void* beforeNode,
                    unsigned linkType, void* existingNode);
// Resets two links side by side (a node that sits in two lists) to unlinked.
void ListPairInit(CBaseLink* links);

// Typed list head over nodes of type T.
template <class T>
class TList : public CBaseList
{
  public:
    explicit TList(size_t linkOffset = LINK_OFFSET_UNINIT) : CBaseList(linkOffset) {}

    T* Head() const { return static_cast<T*>(HeadNode()); }
    T* Tail() const { return static_cast<T*>(TailNode()); }
    T* Next(const T* node) const { return static_cast<T*>(NextNode(node)); }
    T* Prev(const T* node) const { return static_cast<T*>(PrevNode(node)); }

    void Link(T* node, unsigned linkType, T* existingNode)
    {
        ListLinkBase(this, node, linkType, existingNode);
    }
    void LinkHead(T* node) { ListLinkBase(this, node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T* node) { ListLinkBase(this, node, LIST_LINK_BEFORE, nullptr); }
    void Unlink(T* node) { GetLink(node)->Unlink(); }
    void UnlinkAll() { ListUnlinkAllBase(this); }
};

// A list head whose link offset is fixed by its type.
template <class T, size_t OFFSET>
class TListDeclare : public TList<T>
{
  public:
    TListDeclare() : TList<T>(OFFSET) {}
};

#define LIST_DECLARE(T, field) TListDeclare<T, LINK_OFFSET(T, field)>

// Unlinks `node` from wherever it is, then links it after (LIST_LINK_AFTER) or
// before (LIST_LINK_BEFORE) `existingNode`; a null existing node is the
// terminator, so AFTER links first and BEFORE links last.
template <class T>
void ListLink(TList<T>* list, T* node, unsigned linkType, T* existingNode)
{
    ListLinkBase(list, node, linkType, existingNode);
}

// Unlinks every node, last to first, and empties the head.
template <class T>
void ListUnlinkAll(TList<T>* list)
{
    ListUnlinkAllBase(list);
}

// Moves the nodes strictly between afterNode and beforeNode of `source` (null:
// the source's terminator) into `destination` after or before existingNode
// (null: the destination's terminator).
template <class T>
void ListSplice(TList<T>* destination, TList<T>* source, T* afterNode, T* beforeNode,
                unsigned linkType, T* existingNode)
{
    ListSpliceBase(destination, source, afterNode, beforeNode, linkType, existingNode);
}

// The node after `node`, or null at the end.
template <class T>
T* ListGetNext(const TList<T>* list, const T* node)
{
    ASSERT(node);
    return list->Next(node);
}

// Circular member list: members {prev, next, owner} joined in a ring that
// contains the owner's own entry.
struct CCircLink
{
    CCircLink* m_prev;
    CCircLink* m_next;
    void* m_owner;
};

// Makes `entry` a ring of one with the given owner.
void CircListInit(CCircLink* entry, void* owner);
// Links `member` into the ring of `ring` just before `ring` (at the ring's end).
void CircListInsert(CCircLink* ring, CCircLink* member);
// Takes `member` out of its ring; it becomes a ring of one.
void CircListRemove(CCircLink* member);
// Unlinks every member of the ring: each points to itself, owner cleared.
void CircListReset(CCircLink* owner);
// Sets the owner field of every entry of the ring, the owner's own included.
void CircListSetOwner(CCircLink* owner, void* value);
