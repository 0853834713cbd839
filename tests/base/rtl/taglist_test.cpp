/*
 * Exercises a doubly linked list that takes its entries from chunks and reuses removed ones.
 * Insert returns the entry, which later calls take as a position or as the one to remove.
 */
#include "base/rtl/taglist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef TTagList<int> CInts;

// Walks the list from both ends, so a wrong link in either direction makes the two sequences
// differ.
std::vector<int> Values(const CInts& list)
{
    std::vector<int> forward, backward;
    for (CInts::CEntry* e = list.Head(); e; e = CInts::Next(e))
        forward.push_back(e->m_value);
    for (CInts::CEntry* e = list.Tail(); e; e = CInts::Prev(e))
        backward.insert(backward.begin(), e->m_value);
    EXPECT_EQ(forward, backward);
    return forward;
}

TEST(TagList, InsertAfterRemoveAndReuse)
{
    CInts list;
    CInts::CEntry* one = list.Insert(1);
    CInts::CEntry* three = list.Insert(3);
    list.Insert(2, one);
    list.Insert(4, three);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
    list.Remove(one);
    list.Remove(three);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 4}));
    // Removed entries are reused before a new chunk is taken.
    CInts::CEntry* again = list.Insert(5);
    EXPECT_TRUE(again == one || again == three);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 4, 5}));
    list.Clear();
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
}

TEST(TagList, ChunksGrowFrom21To2730)
{
    CInts list;
    std::vector<int> expected;
    std::vector<unsigned> chunks;
    for (int i = 0; i < 10000; ++i) {
        unsigned before = list.LastChunkCount();
        list.Insert(i);
        expected.push_back(i);
        // Sees a new chunk only when its size changes. The sizes double from 21 to 2688, 5355
        // entries in all; a first 2730 makes 8085, and the second, needed for 10,000, adds no
        // element here.
        if (list.LastChunkCount() != before)
            chunks.push_back(list.LastChunkCount());
    }
    EXPECT_EQ(Values(list), expected);
    // 10,000 entries need a second chunk at the cap, which keeps 2730.
    EXPECT_EQ(chunks, (std::vector<unsigned>{21, 42, 84, 168, 336, 672, 1344, 2688, 2730}));
    EXPECT_EQ(list.LastChunkCount(), 2730u);
}

} // namespace
