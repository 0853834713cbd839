#include "base/rtl/btree.h"
#include "base/rtl/rtlmem.h"

namespace {

const char BTREE_KEY_TAG[] = "BTreeSpare";

inline bool IsLeaf(const CBTreeNode* node)
{
    return !node->m_child[0];
}

CBTreeNode* NodeCreate()
{
    return static_cast<CBTreeNode*>(MEM_ALLOC_ZERO(sizeof(CBTreeNode)));
}

// The largest position i (1..count) with key i <= key, or 0 when the key is
// below key 1; *found tells whether key i equals the key.
unsigned NodeSearch(const CBTreeNode* node, const void* key, BTreeCompareProc compare,
                    void* userData, bool* found)
{
    for (unsigned i = node->m_count; i >= 1; --i) {
        int result = compare(key, node->m_key[i], userData);
        if (result >= 0) {
            *found = !result;
            return i;
        }
    }
    *found = false;
    return 0;
}

// Puts `key` into slot `position` with `right` as the child after it; later
// keys and children move up by one.
void NodeInsertAt(CBTreeNode* node, unsigned position, void* key, CBTreeNode* right)
{
    ASSERT(node->m_count <= BTREE_KEYS_MAX);
    ASSERT(position >= 1 && position <= node->m_count + 1);
    for (unsigned i = node->m_count + 1; i > position; --i) {
        node->m_key[i] = node->m_key[i - 1];
        node->m_child[i] = node->m_child[i - 1];
    }
    node->m_key[position] = key;
    node->m_child[position] = right;
    ++node->m_count;
}

// Takes out key `position` and the child after it; later ones move down.
void NodeRemoveAt(CBTreeNode* node, unsigned position)
{
    for (unsigned i = position; i < node->m_count; ++i) {
        node->m_key[i] = node->m_key[i + 1];
        node->m_child[i] = node->m_child[i + 1];
    }
    node->m_key[node->m_count] = nullptr;
    node->m_child[node->m_count] = nullptr;
    --node->m_count;
}

// Splits a node of 17 keys: the first 8 stay, the last 8 move to the new
// right sibling, and the middle key is handed up.
CBTreeNode* NodeSplit(CBTreeNode* node, void** middle)
{
    ASSERT(node->m_count == BTREE_KEYS_MAX + 1);
    const unsigned keep = BTREE_KEYS_MIN;
    CBTreeNode* right = NodeCreate();
    *middle = node->m_key[keep + 1];
    right->m_child[0] = node->m_child[keep + 1];
    for (unsigned i = 1; i <= BTREE_KEYS_MAX - keep; ++i) {
        right->m_key[i] = node->m_key[keep + 1 + i];
        right->m_child[i] = node->m_child[keep + 1 + i];
    }
    right->m_count = BTREE_KEYS_MAX - keep;
    for (unsigned i = keep + 1; i <= BTREE_KEYS_MAX + 1; ++i) {
        node->m_key[i] = nullptr;
        node->m_child[i] = nullptr;
    }
    node->m_count = keep;
    return right;
}

// Inserts below `node`; returns the new right sibling when `node` split,
// with its separating key in *middle.
CBTreeNode* InsertRec(CBTree* tree, CBTreeNode* node, void* key, void** middle)
{
    bool found;
    unsigned position = NodeSearch(node, key, tree->m_compare, nullptr, &found);
    if (IsLeaf(node)) {
        NodeInsertAt(node, position + 1, key, nullptr);
    } else {
        void* up;
        CBTreeNode* right = InsertRec(tree, node->m_child[position], key, &up);
        if (!right)
            return nullptr;
        NodeInsertAt(node, position + 1, up, right);
    }
    return node->m_count > BTREE_KEYS_MAX ? NodeSplit(node, middle) : nullptr;
}

// Moves the separating key `index` of `parent` and the whole of the child
// after it into the child before it.
void MergeChildren(CBTreeNode* parent, unsigned index)
{
    CBTreeNode* left = parent->m_child[index - 1];
    CBTreeNode* right = parent->m_child[index];
    ASSERT(left->m_count + 1 + right->m_count <= BTREE_KEYS_MAX);
    unsigned at = left->m_count + 1;
    left->m_key[at] = parent->m_key[index];
    left->m_child[at] = right->m_child[0];
    for (unsigned i = 1; i <= right->m_count; ++i) {
        left->m_key[at + i] = right->m_key[i];
        left->m_child[at + i] = right->m_child[i];
    }
    left->m_count = at + right->m_count;
    NodeRemoveAt(parent, index);
    MEM_FREE(right);
}

// Repairs child `index` of `parent` when it holds fewer than 8 keys: one key
// rotates through the parent from a sibling with 9 or more, else the child,
// the separating key and the sibling merge.
void RepairChild(CBTreeNode* parent, unsigned index)
{
    CBTreeNode* child = parent->m_child[index];
    if (child->m_count >= BTREE_KEYS_MIN)
        return;
    bool useLeft = index == parent->m_count ||
                   (index > 0 && parent->m_child[index - 1]->m_count > BTREE_KEYS_MIN);
    if (useLeft) {
        ASSERT(index > 0); // a parent holds at least one key
        CBTreeNode* sibling = parent->m_child[index - 1];
        if (sibling->m_count > BTREE_KEYS_MIN) {
            // The separator comes down in front; the sibling's last key goes up.
            NodeInsertAt(child, 1, parent->m_key[index], child->m_child[0]);
            child->m_child[0] = sibling->m_child[sibling->m_count];
            parent->m_key[index] = sibling->m_key[sibling->m_count];
            sibling->m_key[sibling->m_count] = nullptr;
            sibling->m_child[sibling->m_count] = nullptr;
            --sibling->m_count;
        } else {
            MergeChildren(parent, index);
        }
    } else {
        CBTreeNode* sibling = parent->m_child[index + 1];
        if (sibling->m_count > BTREE_KEYS_MIN) {
            // The separator comes down at the end; the sibling's first key goes up.
            ++child->m_count;
            child->m_key[child->m_count] = parent->m_key[index + 1];
            child->m_child[child->m_count] = sibling->m_child[0];
            parent->m_key[index + 1] = sibling->m_key[1];
            sibling->m_child[0] = sibling->m_child[1];
            NodeRemoveAt(sibling, 1);
        } else {
            MergeChildren(parent, index + 1);
        }
    }
}

// Removes one key equal to `key` below `node` (the smallest key when `key` is
// null) and hands back its block, or null when none is equal.
void* BTreeRemoveKey(CBTree* tree, CBTreeNode* node, const void* key)
{
    unsigned position = 0;
    bool found = false;
    if (key)
        position = NodeSearch(node, key, tree->m_compare, nullptr, &found);
    else
        found = IsLeaf(node); // the smallest key: slot 1 of the leftmost leaf
    if (!key && found)
        position = 1;

    void* block;
    if (found && IsLeaf(node)) {
        block = node->m_key[position];
        NodeRemoveAt(node, position);
        return block;
    }
    if (IsLeaf(node))
        return nullptr;

    unsigned childIndex = position;
    if (found) {
        // Exchange with the successor, the first key of the leftmost leaf
        // under the child to the right, and remove it from that leaf.
        CBTreeNode* leaf = node->m_child[position];
        while (!IsLeaf(leaf))
            leaf = leaf->m_child[0];
        void* swap = node->m_key[position];
        node->m_key[position] = leaf->m_key[1];
        leaf->m_key[1] = swap;
        block = BTreeRemoveKey(tree, node->m_child[position], nullptr);
    } else {
        block = BTreeRemoveKey(tree, node->m_child[childIndex], key);
    }
    if (block)
        RepairChild(node, childIndex);
    return block;
}

void FreeNodes(CBTreeNode* node)
{
    if (!node)
        return;
    if (!IsLeaf(node)) {
        for (unsigned i = 0; i <= node->m_count; ++i)
            FreeNodes(node->m_child[i]);
    }
    MEM_FREE(node);
}

inline void CheckNoIterator(const CBTree* tree)
{
    ASSERT_MSG(!tree->m_iterators, "!m_iterators");
}

// Pushes the path from `node` down its last children; the current key is
// the last key of the leaf reached.
void* PushRightmost(CBTreeIter* iter, CBTreeNode* node)
{
    for (;;) {
        ASSERT(iter->m_depth < BTREE_DEPTH_MAX);
        iter->m_stack[iter->m_depth++] = {node, node->m_count};
        if (IsLeaf(node))
            return node->m_key[node->m_count];
        node = node->m_child[node->m_count];
    }
}

} // namespace

CBTree::~CBTree()
{
    BTreeDestroy(this);
}

CBTreeIter::~CBTreeIter()
{
    BTreeIterEnd(this);
}

void BTreeInit(CBTree* tree, BTreeCompareProc compare, unsigned keySize)
{
    ASSERT(tree);
    ASSERT(compare);
    ASSERT(keySize);
    CheckNoIterator(tree);
    ASSERT(!tree->m_root);
    tree->m_compare = compare;
    tree->m_keySize = keySize;
    BlockPoolInit(&tree->m_keyPool);
}

void BTreeInsert(CBTree* tree, const void* key)
{
    ASSERT(tree);
    ASSERT(key);
    ASSERT(tree->m_compare);
    CheckNoIterator(tree);
    void* block = BlockPoolAlloc(&tree->m_keyPool, tree->m_keySize, BTREE_KEY_TAG);
    MemCopy(block, key, tree->m_keySize);

    if (!tree->m_root) {
        tree->m_root = NodeCreate();
        NodeInsertAt(tree->m_root, 1, block, nullptr);
        return;
    }
    void* middle;
    CBTreeNode* right = InsertRec(tree, tree->m_root, block, &middle);
    if (right) {
        CBTreeNode* root = NodeCreate();
        root->m_child[0] = tree->m_root;
        NodeInsertAt(root, 1, middle, right);
        tree->m_root = root;
    }
}

void* BTreeFind(const CBTree* tree, const void* key, BTreeCompareProc compare, void* userData)
{
    ASSERT(tree);
    ASSERT(compare);
    for (const CBTreeNode* node = tree->m_root; node;) {
        bool found;
        unsigned position = NodeSearch(node, key, compare, userData, &found);
        if (found)
            return node->m_key[position];
        node = node->m_child[position];
    }
    return nullptr;
}

void BTreeRemove(CBTree* tree, const void* key)
{
    ASSERT(tree);
    ASSERT(key);
    CheckNoIterator(tree);
    if (!tree->m_root)
        return;
    void* block = BTreeRemoveKey(tree, tree->m_root, key);
    if (!block)
        return;
    BlockPoolFree(&tree->m_keyPool, block);
    if (!tree->m_root->m_count) {
        CBTreeNode* old = tree->m_root;
        tree->m_root = old->m_child[0];
        MEM_FREE(old);
    }
}

void BTreeClear(CBTree* tree)
{
    ASSERT(tree);
    CheckNoIterator(tree);
    FreeNodes(tree->m_root);
    tree->m_root = nullptr;
    BlockPoolDestroy(&tree->m_keyPool);
}

void BTreeDestroy(CBTree* tree)
{
    BTreeClear(tree);
}

void* BTreeIterBegin(CBTreeIter* iter, CBTree* tree)
{
    ASSERT(iter);
    ASSERT(tree);
    ASSERT(!iter->m_tree);
    iter->m_forward = 0;
    iter->m_depth = 0;
    if (!tree->m_root)
        return nullptr;
    iter->m_tree = tree;
    ++tree->m_iterators;
    return PushRightmost(iter, tree->m_root);
}

void* BTreeIterNext(CBTreeIter* iter)
{
    ASSERT(iter);
    if (!iter->m_depth)
        return nullptr;
    CBTreeIter::CStep* top = &iter->m_stack[iter->m_depth - 1];
    if (!IsLeaf(top->m_node)) {
        // From an interior key down to the largest key of the child before it.
        --top->m_position;
        return PushRightmost(iter, top->m_node->m_child[top->m_position]);
    }
    if (top->m_position > 1)
        return top->m_node->m_key[--top->m_position];
    // Up to the first ancestor entered through a child other than its first.
    while (--iter->m_depth) {
        top = &iter->m_stack[iter->m_depth - 1];
        if (top->m_position)
            return top->m_node->m_key[top->m_position];
    }
    return nullptr;
}

void BTreeIterEnd(CBTreeIter* iter)
{
    ASSERT(iter);
    if (iter->m_tree) {
        ASSERT(iter->m_tree->m_iterators);
        --iter->m_tree->m_iterators;
        iter->m_tree = nullptr;
    }
    iter->m_depth = 0;
}
