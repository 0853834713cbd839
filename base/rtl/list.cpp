/*
 * Implements the intrusive lists and the circular member rings. A list is a ring closed by the
 * head's terminator, and its links are asymmetric: the previous word holds the address of a link,
 * the next word the address of a node. Turning one into the other takes the link offset, which
 * callers pass in or which is recovered from the previous link. Bit 0 of a next word marks the
 * terminator, so nodes must have even addresses. An unlinked link forms a ring of its own, which
 * lets it be unlinked again without harm.
 */
#include "base/rtl/list.h"

namespace {

inline uint8_t* Untag(const void* ptr)
{
    return reinterpret_cast<uint8_t*>(unsigned_ptr(ptr) & ~unsigned_ptr(1));
}

inline void* Tag(const void* ptr)
{
    return reinterpret_cast<void*>(unsigned_ptr(ptr) | 1);
}

inline void CheckLinkOffset(size_t linkOffset)
{
    ASSERT_MSG(linkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
}

} // namespace

// ----- Links -----

void CBaseLink::InitTerminated(size_t linkOffset)
{
    ASSERT_MSG(!(unsigned_ptr(this) & 3), "!((unsigned_ptr)this & 3)");
    m_prevLink = this;
    // The pseudo-node stands before this link, outside any object: its
    // address is reckoned as a number, never as a pointer moved out of bounds.
    m_nextNode = Tag(reinterpret_cast<const void*>(unsigned_ptr(this) - linkOffset));
}

size_t CBaseLink::CalcLinkOffset() const
{
    // The previous link's next word holds this link's node, so the difference is the offset: a
    // link at 0x1010 in a node at 0x1000 gives 0x10. Untagging makes it work for a terminator as
    // well.
    return size_t(reinterpret_cast<const uint8_t*>(this) - Untag(m_prevLink->m_nextNode));
}

CBaseLink* CBaseLink::NextLink(size_t linkOffset) const
{
    return reinterpret_cast<CBaseLink*>(Untag(m_nextNode) + linkOffset);
}

void* CBaseLink::PrevNode() const
{
    // Goes back two links and reads forward one, which yields the previous node without the
    // offset. In a list A, B this gives A for B; for A it reads B's tagged next word and returns
    // null.
    void* node = m_prevLink->m_prevLink->m_nextNode;
    return TermCheck(node) ? nullptr : node;
}

void CBaseLink::Unlink()
{
    if (!IsLinked())
        return;
    // Must be read before the neighbours are joined, since it relies on the previous link still
    // naming this node.
    size_t linkOffset = CalcLinkOffset();
    CBaseLink* next = NextLink(linkOffset);
    m_prevLink->m_nextNode = m_nextNode;
    next->m_prevLink = m_prevLink;
    InitTerminated(linkOffset);
}

// Links this link (belonging to `node`) just before `existing`.
void CBaseLink::LinkBefore(CBaseLink* existing, void* node)
{
    Unlink();
    m_prevLink = existing->m_prevLink;
    // Copies the word that named the node of `existing`, including the tag if that is the
    // terminator, so no offset is needed. It has to be read before the next line overwrites it.
    m_nextNode = existing->m_prevLink->m_nextNode;
    existing->m_prevLink->m_nextNode = node;
    existing->m_prevLink = this;
}

// Overwrites the links without leaving any list, so neither may be linked. Offset 0 will do,
// because linking takes its next word from the neighbour.
void ListPairInit(CBaseLink* links)
{
    ASSERT(links);
    links[0].InitTerminated(0);
    links[1].InitTerminated(0);
}

// ----- List heads -----

CBaseList::CBaseList(size_t linkOffset) : m_linkOffset(linkOffset)
{
    // Without an offset the terminator still becomes a valid ring of one; SetLinkOffset redoes it
    // with the real offset.
    m_terminator.InitTerminated(linkOffset == LINK_OFFSET_UNINIT ? 0 : linkOffset);
}

CBaseList::~CBaseList()
{
    // Nodes may outlive the head, so their links are reset rather than left pointing at a dead
    // terminator.
    if (m_linkOffset != LINK_OFFSET_UNINIT)
        ListUnlinkAllBase(this);
    m_terminator.Unlink();
}

void CBaseList::SetLinkOffset(size_t linkOffset)
{
    ASSERT_MSG(m_linkOffset == LINK_OFFSET_UNINIT || !HeadNode(), "!Head()");
    CheckLinkOffset(linkOffset);
    m_linkOffset = linkOffset;
    m_terminator.InitTerminated(linkOffset);
}

void* CBaseList::TailNode() const
{
    CheckLinkOffset(m_linkOffset);
    const CBaseLink* last = m_terminator.PrevLink();
    // In an empty list the previous link is the terminator itself, and subtracting the offset
    // would yield the pseudo-node instead of null.
    if (last == &m_terminator)
        return nullptr;
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(last)) - m_linkOffset;
}

void* CBaseList::PrevNode(const void* node) const
{
    return GetLink(node)->PrevNode();
}

// ----- Operations -----

void ListLinkBase(CBaseList* list, void* node, unsigned linkType, void* existingNode)
{
    ASSERT(list);
    CBaseLink* link = list->GetLink(node);
    ASSERT_MSG(node != existingNode, "node != existingNode");
    CBaseLink* existing = existingNode ? list->GetLink(existingNode) : list->Terminator();
    ASSERT_MSG(!existingNode || existing->IsLinked(), "IsLinked()");
    // The node leaves its old place first, so `existing` may be its neighbour.
    link->Unlink();
    switch (linkType) {
        case LIST_LINK_AFTER:
            // The next link is looked up after the unlink. Linking B after A in the list A, B
            // would otherwise find B itself as the place to insert.
            link->LinkBefore(existing->NextLink(list->m_linkOffset), node);
            break;
        case LIST_LINK_BEFORE:
            link->LinkBefore(existing, node);
            break;
            DEFAULT_FATAL(linkType);
    }
}

void ListUnlinkAllBase(CBaseList* list)
{
    ASSERT(list);
    CheckLinkOffset(list->m_linkOffset);
    CBaseLink* terminator = list->Terminator();
    for (CBaseLink* link = terminator->PrevLink(); link != terminator;) {
        // Saved first, because InitTerminated makes the link point at itself.
        CBaseLink* prev = link->PrevLink();
        link->InitTerminated(list->m_linkOffset);
        link = prev;
    }
    terminator->InitTerminated(list->m_linkOffset);
}

// Splicing A, B, C, D with afterNode A and beforeNode D moves B and C and leaves A, D. Null for
// both ends moves the whole list. The cost grows with the length of the run, which is walked to
// find its last link and to check the order of the two ends.
void ListSpliceBase(CBaseList* destination, CBaseList* source, void* afterNode, void* beforeNode,
                    unsigned linkType, void* existingNode)
{
    ASSERT(destination && source);
    ASSERT_MSG(destination->m_linkOffset == source->m_linkOffset,
               "m_linkOffset == list->m_linkOffset");
    ASSERT(destination != source);
    ASSERT_MSG(linkType == LIST_LINK_AFTER || linkType == LIST_LINK_BEFORE,
               "No valid case for switch variable 'linkType'");
    const size_t offset = source->m_linkOffset;
    CBaseLink* afterLink = afterNode ? source->GetLink(afterNode) : source->Terminator();
    CBaseLink* beforeLink = beforeNode ? source->GetLink(beforeNode) : source->Terminator();
    ASSERT(afterLink->IsLinked() || afterLink == source->Terminator());
    ASSERT(beforeLink->IsLinked() || beforeLink == source->Terminator());

    CBaseLink* first = afterLink->NextLink(offset);
    // Nothing lies between the two ends; this also covers an empty source with both ends null.
    if (first == beforeLink)
        return;
    // The run must reach beforeNode without passing the source's terminator.
    CBaseLink* last = first;
    for (;;) {
        ASSERT_MSG(last != source->Terminator(), "afterNode precedes beforeNode");
        CBaseLink* next = last->NextLink(offset);
        if (next == beforeLink)
            break;
        last = next;
    }

    // Close the gap in the source.
    afterLink->m_nextNode = last->m_nextNode;
    beforeLink->m_prevLink = afterLink;

    // Insert first..last before `target` in the destination.
    CBaseLink* existing =
        existingNode ? destination->GetLink(existingNode) : destination->Terminator();
    CBaseLink* target = linkType == LIST_LINK_AFTER ? existing->NextLink(offset) : existing;
    CBaseLink* prev = target->m_prevLink;
    // Takes over the word naming the target's node or terminator, so it must come before prev's
    // next word is replaced.
    last->m_nextNode = prev->m_nextNode;
    first->m_prevLink = prev;
    // The next word needs a node address, so the offset is subtracted from the link.
    prev->m_nextNode = reinterpret_cast<uint8_t*>(first) - offset;
    target->m_prevLink = last;
}

// ----- Circular member lists -----

void CircListInit(CCircLink* entry, void* owner)
{
    ASSERT(entry);
    entry->m_prev = entry;
    entry->m_next = entry;
    entry->m_owner = owner;
}

void CircListInsert(CCircLink* ring, CCircLink* member)
{
    ASSERT(ring && member);
    ASSERT(ring != member);
    // Lets the member come straight from another ring. It follows the member's pointers, so
    // CircListInit must have run on it before.
    CircListRemove(member);
    member->m_prev = ring->m_prev;
    member->m_next = ring;
    // Uses the old last entry, so it must run before ring's m_prev changes. Repeated inserts keep
    // their order in the ring, and m_owner is left alone.
    ring->m_prev->m_next = member;
    ring->m_prev = member;
}

void CircListRemove(CCircLink* member)
{
    ASSERT(member);
    // In a ring of one these writes only store the same pointers again. The owner field is kept,
    // unlike in CircListReset.
    member->m_prev->m_next = member->m_next;
    member->m_next->m_prev = member->m_prev;
    member->m_prev = member;
    member->m_next = member;
}

void CircListReset(CCircLink* owner)
{
    ASSERT(owner);
    for (CCircLink* member = owner->m_next; member != owner;) {
        // Read before the member is pointed at itself, or the walk would never reach the owner.
        // The owner entry keeps its own m_owner.
        CCircLink* next = member->m_next;
        member->m_prev = member;
        member->m_next = member;
        member->m_owner = nullptr;
        member = next;
    }
    owner->m_prev = owner;
    owner->m_next = owner;
}

void CircListSetOwner(CCircLink* owner, void* value)
{
    ASSERT(owner);
    CCircLink* entry = owner;
    // The starting entry is also the stop mark, so the test comes after the step; a ring of one is
    // set once.
    do {
        entry->m_owner = value;
        entry = entry->m_next;
    } while (entry != owner);
}
