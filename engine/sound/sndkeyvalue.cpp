/*
 * Keeps 32-bit values in hash tables whose nodes come from one shared block pool, and resets the
 * envelope arrays of start records. Setting a value looks the key up first and takes a new node
 * from the pool just when none is found, so a key set this way keeps a single node. A node must be
 * unlinked from its table before its block goes back.
 */
#include "engine/sound/sndkeyvalue.h"

#include "base/rtl/blockpool.h"
#include "base/rtl/rtlcore.h"
#include "engine/sound/artistry/sndplugin.h"

#include <new>

// Never destroyed: tables that outlive the engine (static records) may still
// unlink their nodes at exit.
static CBlockPool& KeyValuePool()
{
    static CBlockPool* pool = new CBlockPool;
    return *pool;
}

KeyValue* SndKeyValueInit(void* node, uint32_t key, int32_t value)
{
    ASSERT(node);
    ASSERT_MSG(!(uintptr_t(node) & 3), "!((unsigned_ptr)this & 3)");
    ASSERT_MSG(!TermCheck(node), "!TermCheck(ptr)");
    KeyValue* kv = new (node) KeyValue;
    kv->key = key;
    kv->value = value;
    return kv;
}

void* SndKeyValueAlloc()
{
    return BlockPoolAlloc(&KeyValuePool(), unsigned(sizeof(KeyValue)), "KeyValue");
}

void SndKeyValueFree(KeyValue* node)
{
    ASSERT(node);
    ASSERT(!node->m_hashLink.m_linkToFull.IsLinked() && !node->m_hashLink.m_linkToSlot.IsLinked());
    node->~KeyValue();
    BlockPoolFree(&KeyValuePool(), node);
}

void* SndKeyTableFind(const CHashTableBase* table, const uint32_t* key)
{
    ASSERT(table && key);
    const uint32_t hash = *key;
    if (!table->SlotCount())
        return nullptr;
    const unsigned slot = hash & table->m_slotMask;
    ASSERT_MSG(slot < table->SlotCount(), "index < m_count");
    // Keys that differ can share a slot: with a mask of 7, keys 13 and 21 both land in slot 5. The
    // stored hash and the key itself are therefore compared.
    for (void* node = table->FindFirstInSlot(hash); node; node = table->FindNextInSlot(node)) {
        if (table->GetHashLink(node)->m_hash == hash && *static_cast<const uint32_t*>(node) == hash)
            return node;
    }
    return nullptr;
}

void SndKeyTableSet(SndKeyTable* table, uint32_t key, int32_t value)
{
    if (KeyValue* node = static_cast<KeyValue*>(SndKeyTableFind(table, &key))) {
        node->value = value;
        return;
    }
    table->Add(SndKeyValueInit(SndKeyValueAlloc(), key, value), key);
}

int32_t SndKeyTableGet(const SndKeyTable* table, uint32_t key)
{
    const KeyValue* node = static_cast<const KeyValue*>(SndKeyTableFind(table, &key));
    return node ? node->value : 0;
}

void SndKeyTableClear(SndKeyTable* table)
{
    while (KeyValue* node = table->Head()) {
        // SndKeyValueFree asserts that both links are unlinked, so removal comes first.
        table->Remove(node);
        SndKeyValueFree(node);
    }
}

SndInfo* SndInfoInit(SndInfo* info)
{
    ASSERT(info);
    // Swapping with an empty temporary gives the storage back, which clear() would not do.
    for (std::vector<SndEnvKey>* keys : {&info->volumeKeys, &info->pitchKeys, &info->panKeys})
        std::vector<SndEnvKey>().swap(*keys);
    return info;
}

void SndInfoDestroy(SndInfo* info)
{
    ASSERT(info);
    for (std::vector<SndEnvKey>* keys : {&info->panKeys, &info->pitchKeys, &info->volumeKeys})
        std::vector<SndEnvKey>().swap(*keys);
}

int SndGetMusicPluginState()
{
    return SndPluginGetState();
}
