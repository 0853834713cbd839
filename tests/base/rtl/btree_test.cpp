/*
 * Exercises the B-tree through small typed wrappers and compares its node layout or its key
 * sequence with a known answer. CheckTree walks the whole tree, tests the shape rules on the way
 * and returns the keys in order, so a test can compare them with a list or with a multiset given
 * the same operations. Exact layouts are checked for splits, borrows and merges. The last tests
 * cover iterators: while one is registered, changes to the tree end the process.
 */
#include "base/rtl/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Compares instead of subtracting: an unsigned difference would wrap, and 1 - 2 would look like a
// large positive number.
int CompareU32(const void* a, const void* b, void*)
{
    uint32_t x = *static_cast<const uint32_t*>(a);
    uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Key slots count from 1 and child slots from 0, so key i lies between child i-1 and child i.
uint32_t Key(const CBTreeNode* node, unsigned slot)
{
    return *static_cast<const uint32_t*>(node->m_key[slot]);
}

std::vector<uint32_t> Keys(const CBTreeNode* node)
{
    std::vector<uint32_t> keys;
    for (unsigned i = 1; i <= node->m_count; ++i)
        keys.push_back(Key(node, i));
    return keys;
}

// Checks order, fill and equal leaf depth; appends the keys in order.
void CheckNode(const CBTreeNode* node, bool root, unsigned depth, unsigned* leafDepth,
               std::vector<uint32_t>* out)
{
    ASSERT_LE(node->m_count, BTREE_KEYS_MAX);
    // The root is exempt from the minimum fill because a split can leave it with one key.
    ASSERT_GE(node->m_count, root ? 1u : BTREE_KEYS_MIN);
    bool leaf = !node->m_child[0];
    if (leaf) {
        // ~0u means that no leaf has been reached yet; the first one sets the depth that the
        // others must match.
        if (*leafDepth == ~0u)
            *leafDepth = depth;
        ASSERT_EQ(*leafDepth, depth);
    }
    // A node with n keys has n+1 children, so the loop runs once more than there are keys.
    // Visiting child i before key i+1 yields sorted order.
    for (unsigned i = 0; i <= node->m_count; ++i) {
        ASSERT_EQ(!node->m_child[i], leaf);
        if (!leaf)
            CheckNode(node->m_child[i], false, depth + 1, leafDepth, out);
        if (i < node->m_count)
            out->push_back(Key(node, i + 1));
    }
}

std::vector<uint32_t> CheckTree(const CBTree& tree)
{
    std::vector<uint32_t> keys;
    if (tree.m_root) {
        unsigned leafDepth = ~0u;
        CheckNode(tree.m_root, true, 0, &leafDepth, &keys);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    return keys;
}

void Insert(CBTree* tree, uint32_t key)
{
    BTreeInsert(tree, &key); // the key's storage is temporary
}

void Remove(CBTree* tree, uint32_t key)
{
    BTreeRemove(tree, &key);
}

// Returns a pointer to the key held in the tree, or null when no key compares equal.
uint32_t* Find(const CBTree& tree, uint32_t key)
{
    return static_cast<uint32_t*>(BTreeFind(&tree, &key, CompareU32, nullptr));
}

TEST(BTree, SeventeenIncreasingKeysSplitTheRoot)
{
    CBTree tree;
    BTreeInit(&tree, CompareU32, sizeof(uint32_t));
    for (uint32_t k = 1; k <= 16; ++k)
        Insert(&tree, k);
    EXPECT_EQ(tree.m_root->m_count, 16u);
    EXPECT_EQ(tree.m_root->m_child[0], nullptr);
    // The full node of 16 has no room for 17: the middle key 9 moves up into a new root, with 1-8
    // to its left and 10-17 to its right.
    Insert(&tree, 17);
    const CBTreeNode* root = tree.m_root;
    ASSERT_EQ(root->m_count, 1u);
    EXPECT_EQ(Key(root, 1), 9u);
    EXPECT_EQ(Keys(root->m_child[0]), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Keys(root->m_child[1]), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    for (uint32_t k = 1; k <= 17; ++k)
        ASSERT_EQ(*Find(tree, k), k);
    EXPECT_EQ(Find(tree, 0), nullptr);
    EXPECT_EQ(Find(tree, 18), nullptr);
}

TEST(BTree, RemovalBorrowsThenMergesAndTheHeightFalls)
{
    CBTree tree;
    BTreeInit(&tree, CompareU32, sizeof(uint32_t));
    for (uint32_t k = 1; k <= 18; ++k)
        Insert(&tree, k);
    // Root [9]; left leaf 1-8; right leaf 10-18 (nine keys).
    ASSERT_EQ(Keys(tree.m_root), (std::vector<uint32_t>{9}));
    ASSERT_EQ(tree.m_root->m_child[1]->m_count, 9u);

    // The first child borrows from its right sibling through the parent.
    Remove(&tree, 1);
    // Without key 1 the left leaf has seven keys, one below the minimum. The separator 9 comes
    // down into it and the sibling's smallest key, 10, takes its place in the root.
    EXPECT_EQ(Keys(tree.m_root), (std::vector<uint32_t>{10}));
    EXPECT_EQ(Keys(tree.m_root->m_child[0]), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(tree.m_root->m_child[1]->m_count, 8u);

    // Now the sibling holds 8: the two leaves and the separator merge into one
    // node of 16 keys, the root empties and the tree loses a level.
    Remove(&tree, 2);
    // Seven keys, the separator 10 and the sibling's eight make 16, which just fits into one node.
    EXPECT_EQ(tree.m_root->m_child[0], nullptr);
    EXPECT_EQ(Keys(tree.m_root),
              (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));

    // The last child borrows from its left sibling.
    BTreeClear(&tree);
    for (uint32_t k = 1; k <= 17; ++k)
        Insert(&tree, k);
    Insert(&tree, 0); // left leaf 0-8 (nine keys)
    Remove(&tree, 17);
    // The mirror case: the right leaf falls to seven keys, takes the separator 9 at its front, and
    // the left leaf's largest key, 8, moves up.
    EXPECT_EQ(Keys(tree.m_root), (std::vector<uint32_t>{8}));
    EXPECT_EQ(Keys(tree.m_root->m_child[1]),
              (std::vector<uint32_t>{9, 10, 11, 12, 13, 14, 15, 16}));

    // A key of an interior node is exchanged with its successor.
    Remove(&tree, 8);
    // Sixteen keys are left. Two levels need at least 1 + 8 + 8 = 17, so the tree must be a single
    // node again.
    EXPECT_EQ(Find(tree, 8), nullptr);
    EXPECT_EQ(CheckTree(tree),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Removing a key that is not there changes nothing.
    Remove(&tree, 100);
    EXPECT_EQ(CheckTree(tree).size(), 16u);
}

TEST(BTree, EqualKeysAndFindWithOtherComparison)
{
    struct CExtent
    {
        uint32_t m_offset;
        uint32_t m_size;
    };
    // Ordered by size, then offset: the archive's free extents by size.
    auto bySize = [](const void* a, const void* b, void*) {
        const CExtent* x = static_cast<const CExtent*>(a);
        const CExtent* y = static_cast<const CExtent*>(b);
        // Size decides first, so extents of one size lie next to each other in the tree. That is
        // what lets a comparison by size alone find one of them.
        if (x->m_size != y->m_size)
            return x->m_size < y->m_size ? -1 : 1;
        return x->m_offset < y->m_offset ? -1 : (x->m_offset > y->m_offset ? 1 : 0);
    };
    CBTree tree;
    BTreeInit(&tree, bySize, sizeof(CExtent));
    for (uint32_t i = 0; i < 50; ++i) {
        // Gives ten extents of each of five sizes, 512 to 2560; 1536 belongs to those with i % 5
        // == 2.
        CExtent e = {i * 512, (i % 5 + 1) * 512};
        BTreeInsert(&tree, &e);
    }
    // A look-up with its own comparison and user data: any extent of a size.
    auto sizeOnly = [](const void* a, const void* b, void* userData) {
        // The wanted key arrives as the first argument and the tree's key as the second, so the
        // two may have different types.
        uint32_t wanted = *static_cast<const uint32_t*>(a);
        uint32_t size = static_cast<const CExtent*>(b)->m_size;
        ++*static_cast<int*>(userData);
        return wanted < size ? -1 : (wanted > size ? 1 : 0);
    };
    int calls = 0;
    uint32_t wanted = 1536;
    auto* hit = static_cast<CExtent*>(BTreeFind(&tree, &wanted, sizeOnly, &calls));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_size, 1536u);
    EXPECT_GT(calls, 0);
    wanted = 100;
    EXPECT_EQ(BTreeFind(&tree, &wanted, sizeOnly, &calls), nullptr);

    // A key inserted twice is found once per removal.
    CBTree twice;
    BTreeInit(&twice, CompareU32, sizeof(uint32_t));
    for (uint32_t k = 0; k < 40; ++k)
        Insert(&twice, k);
    Insert(&twice, 7);
    ASSERT_NE(Find(twice, 7), nullptr);
    Remove(&twice, 7);
    ASSERT_NE(Find(twice, 7), nullptr);
    Remove(&twice, 7);
    EXPECT_EQ(Find(twice, 7), nullptr);
    EXPECT_EQ(CheckTree(twice).size(), 39u);
}

TEST(BTree, RandomOperationsMatchAMultiset)
{
    CBTree tree;
    BTreeInit(&tree, CompareU32, sizeof(uint32_t));
    std::multiset<uint32_t> model;
    uint32_t seed = 99;
    // A linear congruential generator with a fixed seed, so a failing run can be repeated. Its low
    // bits repeat after short periods, which is why the key below is taken from the bits above the
    // lowest eight.
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    for (int step = 0; step < 6000; ++step) {
        uint32_t key = (next() >> 8) % 700;
        if (next() % 3) {
            Insert(&tree, key);
            model.insert(key);
        } else {
            Remove(&tree, key);
            // Erases through an iterator: erasing by value would drop every equal key, while
            // BTreeRemove takes out one.
            auto it = model.find(key);
            if (it != model.end())
                model.erase(it);
        }
        if (step % 250 == 0) {
            ASSERT_EQ(CheckTree(tree), std::vector<uint32_t>(model.begin(), model.end()));
        }
    }
    ASSERT_EQ(CheckTree(tree), std::vector<uint32_t>(model.begin(), model.end()));
    while (!model.empty()) {
        Remove(&tree, *model.begin());
        model.erase(model.begin());
    }
    EXPECT_EQ(tree.m_root, nullptr);
}

TEST(BTree, IteratorStartsAtTheLargestKey)
{
    CBTree tree;
    BTreeInit(&tree, CompareU32, sizeof(uint32_t));
    CBTreeIter iter;
    // Beginning on an empty tree returns null and registers nothing, so the insertion below is
    // allowed without BTreeIterEnd.
    EXPECT_EQ(BTreeIterBegin(&iter, &tree), nullptr);
    EXPECT_EQ(tree.m_iterators, 0u);
    Insert(&tree, 1); // no iterator registered

    for (uint32_t k = 2; k <= 300; ++k)
        Insert(&tree, (k * 37) % 301);
    void* key = BTreeIterBegin(&iter, &tree);
    EXPECT_EQ(tree.m_iterators, 1u);
    std::vector<uint32_t> seen;
    for (; key; key = BTreeIterNext(&iter))
        seen.push_back(*static_cast<uint32_t*>(key));
    std::vector<uint32_t> expected = CheckTree(tree);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    BTreeIterEnd(&iter);
    EXPECT_EQ(tree.m_iterators, 0u);
    Insert(&tree, 5);
}

TEST(BTreeDeathTest, ChangesWhileAnIteratorIsRegistered)
{
    CBTree tree;
    BTreeInit(&tree, CompareU32, sizeof(uint32_t));
    Insert(&tree, 1);
    CBTreeIter iter;
    BTreeIterBegin(&iter, &tree);
    // Each of these statements runs in a child process, so here the tree keeps its one key and the
    // iterator stays registered for the next check.
    EXPECT_EXIT(Insert(&tree, 2), testing::ExitedWithCode(1), "!m_iterators");
    EXPECT_EXIT(Remove(&tree, 1), testing::ExitedWithCode(1), "!m_iterators");
    EXPECT_EXIT(BTreeClear(&tree), testing::ExitedWithCode(1), "!m_iterators");
    BTreeIterEnd(&iter);
}

} // namespace
