// In-memory B-tree: an ordered set of fixed-size keys under a caller-supplied
// comparison. Keys are copied into blocks of the tree's own block pool, so the
// caller's key storage may be temporary. Equal keys are allowed; a new key
// equal to stored ones goes after them.
//
// Nodes hold 1-16 keys (every node but the root at least 8); key slots are
// numbered 1-16 and child i holds the keys between key i and key i + 1.
#pragma once

#include "base/rtl/blockpool.h"
#include "base/rtl/rtlcore.h"

const unsigned BTREE_KEYS_MAX = 16;
const unsigned BTREE_KEYS_MIN = 8;
const unsigned BTREE_DEPTH_MAX = 16;

// Negative, 0 or positive as keyA orders before, with or after keyB.
typedef int (*BTreeCompareProc)(const void* keyA, const void* keyB, void* userData);

struct CBTreeNode
{
    unsigned m_count;
    // One slot more than a node keeps, for the moment before a split.
    CBTreeNode* m_child[BTREE_KEYS_MAX + 2];
    void* m_key[BTREE_KEYS_MAX + 2]; // slots 1..m_count; slot 0 unused
};

struct CBTree
{
    CBTree() = default;
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;
    ~CBTree();

    CBTreeNode* m_root = nullptr;
    BTreeCompareProc m_compare = nullptr;
    CBlockPool m_keyPool;
    unsigned m_keySize = 0;
    unsigned m_iterators = 0;
};

struct CBTreeIter
{
    CBTreeIter() = default;
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;
    // An iterator still registered ends itself.
    ~CBTreeIter();

    struct CStep
    {
        CBTreeNode* m_node;
        unsigned m_position;
    };
    unsigned m_forward = 0; // 0: from the largest key down
    CBTree* m_tree = nullptr;
    unsigned m_depth = 0;
    CStep m_stack[BTREE_DEPTH_MAX];
};

// Makes an empty tree of keys of `keySize` bytes.
void BTreeInit(CBTree* tree, BTreeCompareProc compare, unsigned keySize);
// Copies `keySize` bytes of `key` into a new key block and inserts it.
void BTreeInsert(CBTree* tree, const void* key);
// The stored key block equal to `key` under `compare` (called with userData),
// or null.
void* BTreeFind(const CBTree* tree, const void* key, BTreeCompareProc compare, void* userData);
// Removes one stored key equal to `key` and returns its block to the pool;
// nothing happens when none is equal.
void BTreeRemove(CBTree* tree, const void* key);
// Free every node and every key block; the tree stays usable.
void BTreeClear(CBTree* tree);
void BTreeDestroy(CBTree* tree);

// Registers the iterator with the tree and returns the largest key (null, and
// nothing registered, for an empty tree). While an iterator is registered the
// tree must not change.
void* BTreeIterBegin(CBTreeIter* iter, CBTree* tree);
// The next smaller key, or null after the smallest.
void* BTreeIterNext(CBTreeIter* iter);
// Unregisters the iterator.
void BTreeIterEnd(CBTreeIter* iter);
