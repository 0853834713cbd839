// Small records the sound engine builds on: the key-value node of its keyed
// tables (global sound variables, script context variables), the look-up in
// those tables, the construction and destruction of the information record
// a sound starts with, and the state of the interactive-music plug-in.
#pragma once

#include "base/rtl/hash.h"
#include "engine/sound/sndapi.h"

#include <cstdint>

// A node of a keyed table of 32-bit values. Records of other keyed tables
// may share the layout of its first fields: the key first, then the hash
// link (stored hash and two links).
struct KeyValue
{
    uint32_t key;
    CHashLink m_hashLink;
    int32_t value;
};

// A keyed table of KeyValue nodes, hashed by their key.
typedef THashTable<KeyValue, THashKeyVal<uint32_t>> SndKeyTable;

// Stores the key and the value; both links unlinked (the table writes the
// stored hash when the node is added).
KeyValue* SndKeyValueInit(void* node, uint32_t key, int32_t value);
// A block for one KeyValue from the process-wide pool.
void* SndKeyValueAlloc();
// Returns an unlinked node's block to the pool.
void SndKeyValueFree(KeyValue* node);
// The node of the table whose key equals the record's first word (a table of
// any record that begins with the key and whose hash is the key); null when
// there is none.
void* SndKeyTableFind(const CHashTableBase* table, const uint32_t* key);

// Sets a keyed value: replaces the value of the key's node, or adds one.
void SndKeyTableSet(SndKeyTable* table, uint32_t key, int32_t value);
// The value of the key, 0 when absent.
int32_t SndKeyTableGet(const SndKeyTable* table, uint32_t key);
// Unlinks and frees every node.
void SndKeyTableClear(SndKeyTable* table);

// Constructs the envelope key arrays of a start record (empty, no storage);
// the flags and the settings are left as they are.
SndInfo* SndInfoInit(SndInfo* info);
// Frees the envelope key arrays (the last first); the record stays usable.
void SndInfoDestroy(SndInfo* info);

// The interactive-music plug-in: 0 none (not configured, or unloaded), 1
// configured but failed to load or start, 2 loaded and silent, 3 playing.
int SndGetMusicPluginState();
