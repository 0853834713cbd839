/*
 * Hashes runs of bytes and manages the slot array of the intrusive hash tables. A node sits in two
 * lists at once through its CHashLink: the full list, which decides membership and order, and one
 * slot list picked by the stored hash. Adding a node may double the slot array, which is then
 * rebuilt from the full list and the stored hashes, so no key is hashed again. The link offset
 * must be set by Initialize before nodes are added; it survives HashTableDestroy, after which the
 * next add makes new slots.
 */
#include "base/rtl/hash.h"

#include <new>

const uint32_t HASH_BYTE_TABLE[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xA8E86E2A, 0xB1D348C8, 0x5412FF75, 0xF05F7E4C,
    0x8F6E73C4, 0x0D05B01D, 0x4A7BBE16, 0x1F89E02E, 0x28F0E221, 0x6B637746, 0xE0C0D863, 0x6078AA40,
    0xF0571101, 0x8F33280F, 0x60679CC4, 0xC923AEF3, 0xBA4F04C4, 0x34220C26, 0x41A1E28E, 0xCC864F59,
    0x332862F9, 0x77F3132E, 0x339CA69C, 0x03A5D859, 0xFEC5F603, 0x0D193BB6, 0x104B57FD, 0x4E93F651,
    0x68CF88A0, 0x3B42B61C, 0x1924EA35, 0x7E993605, 0x7961F2E8, 0xF08AC45F, 0xAF910274, 0x576480CB,
    0x4EF28B44, 0x57AF8587, 0xE34CD874, 0xB1F3AAD1, 0x878A34B8, 0xC7AC2D95, 0x1FA1C5D4, 0x44FE022F,
    0xE58E80A2, 0x0075274F, 0xA55BC441, 0x631D47A4, 0x7346DB17, 0x71C784E0, 0x7045CD6C, 0xDE332F0B,
    0xE8C75C47, 0xE09EEFE8, 0xA16AEE55, 0x4B61148D, 0xC064C0F0, 0x90008130, 0x3C7E6FC3, 0xD6275B9B,
    0x37C759CA, 0xE616729A, 0xAA36F6CD, 0x75DB451D, 0xA1221EC5, 0x23494B41, 0xC41C4CED, 0xADCAD869,
    0x3FC8CBB7, 0xD1AF50F0, 0x230C71C5, 0x96F10A17, 0x1CC8127B, 0x00D51E42, 0x51FA14DB, 0x764839BD,
    0xA588F2D2, 0x15914351, 0x504AE68C, 0xEB4A26EE, 0x72828564, 0x2D8E618E, 0x8938043E, 0xFD3C7A87,
    0x2A2802D2, 0xF30B3DF4, 0xF2A77A1E, 0xDC5D03FE, 0x2ED2CBB8, 0x487C2A39, 0xEC0D725E, 0x85FD4A6E,
    0x688B0A6A, 0x69C1579B, 0x0D8851EE, 0xF451EAB1, 0xB957706A, 0x7EBC0D9A, 0xE260C0FF, 0x244C22F0,
    0x33DF68C7, 0x47EE4D7F, 0x7D5A7EEC, 0x0C21C99E, 0xB4CB66EC, 0x36E1A9F0, 0xEFD0FF13, 0x841F7FDE,
    0x5868A02A, 0x6B8F869B, 0x1F18F1DC, 0x35A79123, 0xEA01376F, 0x6E07E935, 0xB8287729, 0xA63F411B,
    0x230A4B8C, 0x3A990C51, 0x549560B2, 0x1FDC46CF, 0x863D005E, 0xDEA25F24, 0xBBE02591, 0xAE850547,
    0x03FE9519, 0x9B797D64, 0x3219D39F, 0xD7958FCA, 0xD3E6CFAC, 0x233B6A89, 0x50D637EF, 0xD111C12B,
    0x48204E9D, 0xB3B183F7, 0x779FB804, 0xE185EC4B, 0x82D062A7, 0x4E2854B2, 0x20641415, 0x6975C0CA,
    0x4D9AEF1A, 0x4969C7D5, 0xAB5C3F0E, 0x80CE0C38, 0x29A2956D, 0x40C16206, 0xB859822E, 0x2B6728E2,
    0xA4170496, 0x18E74C32, 0xFD5E3BC4, 0x8425000D, 0x150C847F, 0x19ACCD61, 0xC835B4F6, 0x25DDCAEE,
    0x3A0AC22F, 0x9EE4D990, 0xB1C93DA2, 0x7E0CEC8C, 0xCA9C574B, 0x2879D838, 0xA2AE162B, 0x62C609EA,
    0xEF4B9126, 0x64D26155, 0x1E1E90AC, 0x9FF2711D, 0x58D198B0, 0xF8842F44, 0x5130B1A1, 0x5A6A991D,
    0x97E4DDB6, 0x17E9CA2D, 0x8E54CF3D, 0x35BE41B4, 0xF8248EA5, 0xCE70BDCE, 0x2EC07C88, 0x73ECF8B1,
    0x810C18DB, 0xDAA6EF2A, 0x297395DB, 0x2470CDA3, 0x83C02137, 0xEE7FD941, 0x6C21FE35, 0x2E13ED73,
    0x98EB198E, 0xB88BE5A0, 0x41204B09, 0xAAE8E99B, 0x8A36D062, 0x53EC319F, 0x2D4E4335, 0x3A4E29AB,
    0xF9E69BCD, 0xEE73606B, 0x7474A26A, 0xB7969B10, 0xAF6DCB06, 0xCA9DC7B4, 0xF10F037E, 0x3524B6EB,
    0xEB78A5DB, 0x0591EA45, 0x45BB7FA9, 0x70015B81, 0x6E6EFF00, 0xD7E7A05E, 0x370B11C1, 0x940262D0,
    0x57D61660, 0x20CEBD3F, 0xB31E0635, 0x07C37907, 0xD50299F4, 0x4D6C4A16, 0x02B7A6D0, 0xEC3606B2,
    0x2CC859CC, 0x5BBF449E, 0x43F28641, 0x436EAF2F, 0x92D36E8B, 0x92B9E1BF, 0xC7D43427, 0xCCAEA894,
    0x815D86D8, 0x14C8BEF3, 0x75D26F7B, 0x622E7F43, 0xC6E2F69E, 0x34EB99DD, 0x1B73A531, 0xB672706D,
    0xABB430D6, 0x732B3FD5, 0xCEB437AD, 0xF3817BC1, 0x5FCA895E, 0xAEE0202E, 0x39DF0DEC, 0x60F2583E,
    0x2BF6780C, 0x2FBE719D, 0x77632020, 0x8717FDC8, 0x6BABF432, 0xF065B106, 0x37AB9607, 0xFE23282B,
};

uint32_t HashBuffer(const void* data, size_t byteCount)
{
    ASSERT(data || !byteCount);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // An empty buffer returns this seed unchanged. For the first byte, h >> 24 is 0x32, so table
    // entry 50 is mixed with the byte's own entry and with h >> 6 = 0x00C9747A; the sum wraps at
    // 32 bits.
    uint32_t h = HASH_BUFFER_SEED;
    for (size_t i = 0; i < byteCount; ++i)
        h += HASH_BYTE_TABLE[h >> 24] ^ HASH_BYTE_TABLE[bytes[i]] ^ (h >> 6);
    return h;
}

uint32_t HashKey32(uint32_t key)
{
    return HashBuffer(&key, sizeof(key));
}

uint32_t HashKey64(uint64_t key)
{
    // All eight bytes go in, zero ones too, so a small value hashes differently here than through
    // HashKey32.
    return HashBuffer(&key, sizeof(key));
}

namespace {

inline size_t SlotLinkOffset(size_t hashLinkOffset)
{
    return hashLinkOffset + offsetof(CHashLink, m_linkToSlot);
}

inline size_t FullLinkOffset(size_t hashLinkOffset)
{
    return hashLinkOffset + offsetof(CHashLink, m_linkToFull);
}

void DestroySlots(CHashTableBase* table)
{
    TArray<CBaseList>& slots = table->m_slotListArray;
    for (unsigned i = 0; i < slots.Count(); ++i) {
        ListUnlinkAllBase(&slots[i]);
        // The lists were built by placement new in HashTableSetSlotCount, so their destructor is
        // called by hand before the storage is cleared.
        slots[i].~CBaseList();
    }
    slots.Clear();
    table->m_slotMask = 0;
}

} // namespace

CHashTableBase::CHashTableBase() = default;

CHashTableBase::CHashTableBase(size_t hashLinkOffset)
{
    Initialize(hashLinkOffset);
}

CHashTableBase::~CHashTableBase()
{
    // Runs before the members are destroyed, while the slot array and the full list can still be
    // walked. It also copes with a table that never got its link offset.
    HashTableDestroy(this);
}

void CHashTableBase::Initialize(size_t hashLinkOffset)
{
    // The offset is tested first because HeadNode itself asserts that the full list has one.
    ASSERT_MSG(m_fullList.m_linkOffset == LINK_OFFSET_UNINIT || !m_fullList.HeadNode(),
               "!m_fullList.Head()");
    ASSERT_MSG(!m_slotListArray.Count(), "!m_slotListArray.Count()");
    ASSERT_MSG(!m_slotMask, "!m_slotMask");
    ASSERT_MSG(hashLinkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    m_hashLinkOffset = hashLinkOffset;
    // Both offsets must be set before the slots are made: HashTableSetSlotCount asserts the hash
    // link offset and walks the full list.
    m_fullList.SetLinkOffset(FullLinkOffset(hashLinkOffset));
    HashTableSetSlotCount(this, HASH_SLOT_COUNT_INITIAL);
}

// Needs no slot lookup, since a link can leave its list without knowing the head. Removing a node
// that is in no list does nothing, and the slot array never shrinks.
void CHashTableBase::RemoveNode(void* node)
{
    CHashLink* link = GetHashLink(node);
    link->m_linkToFull.Unlink();
    link->m_linkToSlot.Unlink();
}

void HashTableSetSlotCount(CHashTableBase* table, unsigned count)
{
    ASSERT(table);
    // Masking with count - 1 reaches every slot only for a power of two: 8 & 7 is 0, but 12 & 11
    // is 8. Counts 0 and 1 pass this test and are stopped by the next one.
    ASSERT_MSG(!(count & (count - 1)), "!(count & (count - 1))");
    ASSERT_MSG(count >= 2, "count >= 2");
    ASSERT_MSG(table->m_hashLinkOffset != LINK_OFFSET_UNINIT, "m_linkOffset != LINK_OFFSET_UNINIT");
    if (count == table->m_slotListArray.Count())
        return;

    // Make the new slots while the old ones still hold the nodes: linking a
    // node into its new slot unlinks it from the old one.
    TArray<CBaseList> slots;
    slots.ResizeExact(count);
    const size_t slotLinkOffset = SlotLinkOffset(table->m_hashLinkOffset);
    for (unsigned i = 0; i < count; ++i)
        new (&slots[i]) CBaseList(slotLinkOffset);
    const unsigned mask = count - 1;
    // Only slot links change here, so stepping through the full list stays valid. Each node goes
    // to the tail of its slot, which keeps insertion order within slots. A node with hash 0x1D
    // moves from slot 5 of 8 (0x1D & 7) to slot 13 of 16 (0x1D & 15).
    for (void* node = table->m_fullList.HeadNode(); node; node = table->m_fullList.NextNode(node)) {
        CBaseList* slot = &slots[table->GetHashLink(node)->m_hash & mask];
        ListLinkBase(slot, node, LIST_LINK_BEFORE, nullptr);
    }

    // Every node has moved by now, so the old lists are empty. This call also zeroes m_slotMask,
    // so the new mask has to be stored after it.
    DestroySlots(table);
    // The nodes already point at terminators inside the new storage, so that storage must change
    // hands without its elements moving.
    table->m_slotListArray.Swap(slots);
    table->m_slotMask = mask;
}

void HashTableAdd(CHashTableBase* table, void* node, uint32_t hash)
{
    ASSERT(table);
    CHashLink* link = table->GetHashLink(node);
    // Stored before any growth, because a rebuild places nodes by m_hash and this node may already
    // be in the table.
    link->m_hash = hash;
    // A destroyed table starts over with its first slot count.
    if (!table->m_slotListArray.Count())
        HashTableSetSlotCount(table, HASH_SLOT_COUNT_INITIAL);

    CBaseList* slot = &table->m_slotListArray[hash & table->m_slotMask];
    const unsigned slotCount = table->m_slotListArray.Count();
    // Growth stops at m_slotMaxCount: with the default of 1024, a table of 512 slots may still
    // double, one of 1024 may not and its slots just get longer.
    if (2 * slotCount <= table->m_slotMaxCount) {
        unsigned nodes = 0;
        for (void* n = slot->HeadNode(); n && nodes < HASH_SLOT_NODES_MAX; n = slot->NextNode(n)) {
            // A node being added again is not counted, as it leaves its old place before it is
            // linked.
            if (n != node)
                ++nodes;
        }
        if (nodes >= HASH_SLOT_NODES_MAX) {
            // One doubling per add, without a recount. Nodes with equal hashes stay together, so
            // the fifth such node takes 8 slots to 16, the sixth to 32, and so on up to the limit.
            HashTableSetSlotCount(table, 2 * slotCount);
            // The rebuild destroyed the array that slot pointed into, so the slot is looked up
            // again with the new mask.
            slot = &table->m_slotListArray[hash & table->m_slotMask];
        }
    }
    ListLinkBase(&table->m_fullList, node, LIST_LINK_BEFORE, nullptr);
    ListLinkBase(slot, node, LIST_LINK_BEFORE, nullptr);
}

void HashTableDestroy(CHashTableBase* table)
{
    ASSERT(table);
    // Slot links are reset too, so a node removed later touches no freed slot.
    DestroySlots(table);
    // ListUnlinkAllBase asserts a link offset, which a table that was never initialized lacks.
    if (table->m_fullList.m_linkOffset != LINK_OFFSET_UNINIT)
        ListUnlinkAllBase(&table->m_fullList);
}
