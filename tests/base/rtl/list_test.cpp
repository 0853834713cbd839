/*
 * Checks doubly linked lists whose links live inside the nodes, and the simpler circular links
 * that share an owner. A list head knows only the offset of the link it uses, so one node can be
 * in several lists through different links. Both ends of a list lead to a tagged terminator in the
 * head, which lets a node unlink itself without being told its list. Lists never own their nodes:
 * the tests use local objects and check that destroying either side leaves the other usable.
 */
#include "base/rtl/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two links let the same node be in a CNodeList and a COtherList at the same time, each list
// touching its own link only.
struct CNode
{
    explicit CNode(int id = 0) : m_id(id) {}
    int m_id;
    TLink<CNode> m_link;
    TLink<CNode> m_other;
};

typedef LIST_DECLARE(CNode, m_link) CNodeList;
typedef LIST_DECLARE(CNode, m_other) COtherList;

// The ids read forwards, checked against the ids read backwards.
template <class L>
std::vector<int> Ids(const L& list)
{
    std::vector<int> forward, backward;
    for (CNode* n = list.Head(); n; n = list.Next(n))
        forward.push_back(n->m_id);
    // Each id goes in at the front, so a sound list gives the same order both ways. A wrong back
    // link fails here even when the forward walk looks right.
    for (CNode* n = list.Tail(); n; n = list.Prev(n))
        backward.insert(backward.begin(), n->m_id);
    EXPECT_EQ(forward, backward);
    return forward;
}

TEST(List, LinkAfterAndBeforeWithAndWithoutExistingNode)
{
    CNode a(1), b(2), c(3), d(4);
    CNodeList list;
    EXPECT_FALSE(list.Head());
    EXPECT_FALSE(a.m_link.IsLinked());

    list.LinkTail(&b);                         // BEFORE the terminator: last
    list.LinkHead(&a);                         // AFTER the terminator: first
    // The list grows as {2}, {1, 2}, {1, 2, 4} and then {1, 2, 3, 4}.
    ListLink(&list, &d, LIST_LINK_AFTER, &b);  // after b
    ListLink(&list, &c, LIST_LINK_BEFORE, &d); // before d
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(c.m_link.IsLinked());
    EXPECT_EQ(c.m_link.Next(), &d);
    EXPECT_EQ(c.m_link.Prev(), &b);
    // At either end the neighbour is the terminator, which callers get to see as null.
    EXPECT_EQ(a.m_link.Prev(), nullptr);
    EXPECT_EQ(d.m_link.Next(), nullptr);
    EXPECT_EQ(ListGetNext(&list, &d), nullptr);

    // Linking a node that is already in the list moves it.
    ListLink(&list, &a, LIST_LINK_AFTER, &c);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1, 4}));
    // The moved node already follows c, so the two links point at each other: {2, 3, 1, 4} must
    // become {2, 1, 3, 4} without losing either node.
    ListLink(&list, &a, LIST_LINK_BEFORE, &c); // next to its own neighbour
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 1, 3, 4}));
    list.LinkTail(&b);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4, 2}));

    // Unlinking needs no list: the tagged terminator finds the neighbours.
    c.m_link.Unlink();
    EXPECT_FALSE(c.m_link.IsLinked());
    EXPECT_EQ(c.m_link.Next(), nullptr);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 4, 2}));
    list.Unlink(&b);
    list.Unlink(&a);
    list.Unlink(&d);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    c.m_link.Unlink(); // unlinking twice does nothing
}

TEST(List, NodeInTwoListsAndDestroyedNodeUnlinksItself)
{
    CNodeList first;
    COtherList second;
    CNode a(1), b(2);
    {
        // Leaves its scope while still in both lists, so its destructor has to repair the
        // neighbours in each.
        CNode c(3);
        for (CNode* n : {&a, &b, &c}) {
            first.LinkTail(n);
            second.LinkHead(n);
        }
        EXPECT_EQ(Ids(first), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Ids(second), (std::vector<int>{3, 2, 1}));
    }
    EXPECT_EQ(Ids(first), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(second), (std::vector<int>{2, 1}));

    // A copied node starts unlinked.
    CNode copy = a;
    EXPECT_FALSE(copy.m_link.IsLinked());
    EXPECT_TRUE(a.m_link.IsLinked());
}

TEST(List, UnlinkAllAndHeadDestructorFreeNothing)
{
    CNode nodes[4] = {CNode(0), CNode(1), CNode(2), CNode(3)};
    CNodeList list;
    for (CNode& n : nodes)
        list.LinkTail(&n);
    // The nodes are array elements on the stack, so the list may only unlink them and must not
    // free them. The scoped head below does the same when it is destroyed.
    ListUnlinkAll(&list);
    EXPECT_EQ(list.Head(), nullptr);
    for (CNode& n : nodes)
        EXPECT_FALSE(n.m_link.IsLinked());

    {
        CNodeList scoped;
        for (CNode& n : nodes)
            scoped.LinkTail(&n);
    }
    for (CNode& n : nodes)
        EXPECT_FALSE(n.m_link.IsLinked());
    // The nodes can join another list afterwards.
    list.LinkTail(&nodes[2]);
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
}

TEST(List, SpliceRunsBetweenBounds)
{
    CNode n[6] = {CNode(0), CNode(1), CNode(2), CNode(3), CNode(4), CNode(5)};
    CNodeList source, dest;
    for (int i = 0; i < 4; ++i)
        source.LinkTail(&n[i]);
    dest.LinkTail(&n[4]);
    dest.LinkTail(&n[5]);

    // An empty run (adjacent bounds) changes nothing.
    ListSplice<CNode>(&dest, &source, &n[1], &n[2], LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(Ids(source), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Ids(dest), (std::vector<int>{4, 5}));

    // The nodes strictly between 0 and 3, placed after 4.
    ListSplice<CNode>(&dest, &source, &n[0], &n[3], LIST_LINK_AFTER, &n[4]);
    EXPECT_EQ(Ids(source), (std::vector<int>{0, 3}));
    EXPECT_EQ(Ids(dest), (std::vector<int>{4, 1, 2, 5}));

    // Both bounds null move the whole source, here before the terminator.
    ListSplice<CNode>(&dest, &source, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    EXPECT_EQ(source.Head(), nullptr);
    EXPECT_EQ(Ids(dest), (std::vector<int>{4, 1, 2, 5, 0, 3}));

    // From the source start up to a node, to the front of the destination.
    ListSplice<CNode>(&source, &dest, nullptr, &n[2], LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(Ids(source), (std::vector<int>{4, 1}));
    EXPECT_EQ(Ids(dest), (std::vector<int>{2, 5, 0, 3}));
    // Moved nodes still unlink without their list.
    n[1].m_link.Unlink();
    EXPECT_EQ(Ids(source), (std::vector<int>{4}));
}

TEST(List, StaticStyleHeadIsGivenItsOffsetLater)
{
    // A bare TList does not know which link to use until it is given an offset, and any use before
    // that stops the process, as the death test shows.
    TList<CNode> list;
    EXPECT_EQ(list.LinkOffset(), LINK_OFFSET_UNINIT);
    list.SetLinkOffset(LINK_OFFSET(CNode, m_other));
    CNode a(7);
    list.LinkTail(&a);
    // The offset alone decides which link is used: m_other is linked and m_link is untouched.
    EXPECT_TRUE(a.m_other.IsLinked());
    EXPECT_FALSE(a.m_link.IsLinked());
    EXPECT_EQ(list.Head(), &a);
}

TEST(ListDeathTest, Misuse)
{
    CNode a(1), b(2);
    TList<CNode> uninit;
    EXPECT_EXIT(uninit.LinkTail(&a), testing::ExitedWithCode(1),
                "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_EXIT(uninit.Head(), testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");

    CNodeList list;
    list.LinkTail(&a);
    EXPECT_EXIT(ListLink(&list, &a, LIST_LINK_BEFORE, &a), testing::ExitedWithCode(1),
                "node != existingNode");
    EXPECT_EXIT(ListLink(&list, &b, 3u, &a), testing::ExitedWithCode(1),
                "No valid case for switch variable 'linkType'");
    // With a node linked, a new offset would make the list look for its links in the wrong place,
    // so the list has to be empty first.
    EXPECT_EXIT(list.SetLinkOffset(0), testing::ExitedWithCode(1), "!Head\\(\\)");
    // The lowest bit marks a terminator, so a pointer that carries it is not a node to step from.
    EXPECT_EXIT(list.Next(reinterpret_cast<CNode*>(reinterpret_cast<uintptr_t>(&a) | 1)),
                testing::ExitedWithCode(1), "!TermCheck\\(ptr\\)");
    // Linking next to a node that is in no list.
    EXPECT_EXIT(ListLink(&list, &a, LIST_LINK_AFTER, &b), testing::ExitedWithCode(1),
                "IsLinked\\(\\)");

    CNodeList other;
    COtherList offsetOther;
    // The two lists use different links of the same node type, so nodes moved between them would
    // be linked through the wrong member.
    EXPECT_EXIT(ListSplice<CNode>(&offsetOther, &list, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
                testing::ExitedWithCode(1), "m_linkOffset == list->m_linkOffset");
    // A run whose end lies before its start.
    list.LinkTail(&b);
    // The order is a, b, so a walk forward from b reaches the end of the list without meeting a.
    EXPECT_EXIT(ListSplice<CNode>(&other, &list, &b, &a, LIST_LINK_AFTER, nullptr),
                testing::ExitedWithCode(1), "afterNode precedes beforeNode");
}

TEST(CircList, ResetAndSetOwner)
{
    CCircLink owner, m1, m2;
    int who = 0;
    // A link on its own is a ring of one that points to itself, so the ring code needs no null
    // checks.
    CircListInit(&owner, &who);
    CircListInit(&m1, nullptr);
    CircListInit(&m2, nullptr);
    // Insertion puts the new link just before owner, at the end of the ring, so the order is
    // owner, m1, m2 and back to owner.
    CircListInsert(&owner, &m1);
    CircListInsert(&owner, &m2);
    EXPECT_EQ(owner.m_next, &m1);
    EXPECT_EQ(m1.m_next, &m2);
    EXPECT_EQ(m2.m_next, &owner);
    EXPECT_EQ(owner.m_prev, &m2);

    int other = 0;
    // The new owner has to reach each link of the ring, not just the one passed in.
    CircListSetOwner(&owner, &other);
    for (CCircLink* e : {&owner, &m1, &m2})
        EXPECT_EQ(e->m_owner, &other);

    CircListRemove(&m1);
    EXPECT_EQ(owner.m_next, &m2);
    // A removed link becomes a ring of one again, which lets it be inserted once more below.
    EXPECT_EQ(m1.m_next, &m1);

    CircListInsert(&owner, &m1);
    // Takes the whole ring apart: each link ends up pointing to itself, and the two members lose
    // their owner.
    CircListReset(&owner);
    for (CCircLink* e : {&owner, &m1, &m2}) {
        EXPECT_EQ(e->m_next, e);
        EXPECT_EQ(e->m_prev, e);
    }
    EXPECT_EQ(m1.m_owner, nullptr);
    EXPECT_EQ(m2.m_owner, nullptr);
}

} // namespace
