// The archive container: loading and validating the tables, the file-id
// index, entries, changes and commits.
#include "base/rtl/exe/arcint.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace {

// These size the index in IndexSize: the extra slots and nodes leave room for new names before the
// next growth, and the node total is rounded up to a multiple of INDEX_NODE_BLOCK.
const unsigned INDEX_BUCKETS_MIN = 16;
const unsigned INDEX_SLOTS_EXTRA = 512;
const unsigned INDEX_NODES_EXTRA = 256;
const unsigned INDEX_NODE_BLOCK = 512;
const unsigned LIST_RESERVE_EXTRA = 65536;

// Both flags are required: a later stream of a file is used but lacks FLAG_FIRST_STREAM, and a
// directory slot may not name such an entry.
bool IsUsedFirst(const ArcEntry& entry)
{
    return (entry.flags & ARC_FLAGS_FIRST) == ARC_FLAGS_FIRST;
}

bool IsUsed(const ArcEntry& entry)
{
    return (entry.flags & FLAG_ENTRY_USED) != 0;
}

// A byte buffer from the tracked allocator, freed when it goes out of scope.
class CArcBuffer
{
  public:
    // A request for 0 bytes still allocates one, so an empty directory or an unneeded copy takes
    // the same path as any other buffer.
    explicit CArcBuffer(size_t bytes) : m_data(static_cast<uint8_t*>(MEM_ALLOC(bytes ? bytes : 1)))
    {
    }
    ~CArcBuffer() { MEM_FREE(m_data); }
    CArcBuffer(const CArcBuffer&) = delete;
    CArcBuffer& operator=(const CArcBuffer&) = delete;
    uint8_t* Data() { return m_data; }

  private:
    uint8_t* m_data;
};

// While a table loads, the extents of entries that become free carry this
// bit in their size.
const uint64_t EXTENT_FREED = uint64_t(1) << 63;

// On a little-endian machine the records of the table and of the directory
// are laid out in memory exactly as on the disk: they are read in place.
constexpr bool DISK_LAYOUT_IN_MEMORY =
    std::endian::native == std::endian::little && sizeof(ArcEntry) == ARC_ENTRY_BYTES &&
    offsetof(ArcEntry, offset) == 0 && offsetof(ArcEntry, size) == 8 &&
    offsetof(ArcEntry, extraBytes) == 12 && offsetof(ArcEntry, flags) == 14 &&
    offsetof(ArcEntry, stream) == 15 && offsetof(ArcEntry, nextStream) == 16 &&
    offsetof(ArcEntry, crc) == 20 && sizeof(ArcSlot) == ARC_SLOT_BYTES &&
    offsetof(ArcSlot, fileId) == 0 && offsetof(ArcSlot, mftIndex) == 4;

// ArcEntryDecode, inline for the loader's loop over every entry.
inline void DecodeEntry(ArcEntry* entry, const uint8_t* in)
{
    // The field offsets have to stay equal to those of ArcEntryEncode, which writes the table.
    entry->offset = ArcRead64(in + 0);
    entry->size = ArcRead32(in + 8);
    entry->extraBytes = ArcRead16(in + 12);
    entry->flags = in[14];
    entry->stream = in[15];
    entry->nextStream = ArcRead32(in + 16);
    entry->crc = ArcRead32(in + 20);
}

// Sorts extents by offset; the first `fixedCount` are those of the fixed
// entries. Tables are mostly in order already, but for the fixed entries: the
// directory and the table itself are written after the files. Then the few
// fixed extents are merged into the files' in place. Otherwise the offsets in
// blocks are sorted a byte at a time (radix), which takes a few passes over
// the extents where a comparison sort takes many.
void SortByOffset(TArray<ArcExtent>* extents, uint32_t blockSize, unsigned fixedCount)
{
    ArcExtent* first = extents->Ptr();
    ArcExtent* last = extents->Term();
    auto less = [](const ArcExtent& a, const ArcExtent& b) { return a.offset < b.offset; };
    if (std::is_sorted(first, last, less))
        return;
    ASSERT(fixedCount <= INDEX_FIRST_FILE && fixedCount <= extents->Count());
    // Only the files' part has to be in order here; the fixed extents are sorted on their own in a
    // small copy, which also frees their places at the front for the merge.
    if (std::is_sorted(first + fixedCount, last, less)) {
        ArcExtent fixed[INDEX_FIRST_FILE];
        std::copy(first, first + fixedCount, fixed);
        std::sort(fixed, fixed + fixedCount, less);
        // Forward merge: the write position never passes the next file
        // extent still to be read.
        const ArcExtent* file = first + fixedCount;
        ArcExtent* out = first;
        unsigned f = 0;
        while (f < fixedCount) {
            // When the fixed extents run out, exactly as many places have been written as extents
            // were taken from both sides, so the write position has caught up with the next file
            // extent and the rest needs no move.
            if (file != last && file->offset < fixed[f].offset)
                *out++ = *file++;
            else
                *out++ = fixed[f++];
        }
        return; // the file extents left are in place already
    }
    // Offsets were checked to be multiples of the block size, so their low bits are zero and can
    // be dropped to save passes. With 512-byte blocks, two passes of 8 bits cover offsets below
    // 65536 * 512 = 32 MiB.
    const unsigned shift = MathHighBitPos(blockSize);
    // An OR of all the keys, not their maximum; it has the same top bit, which is all the loop
    // needs to know when to stop.
    uint64_t highest = 0;
    for (const ArcExtent* e = first; e != last; ++e)
        highest |= e->offset >> shift;
    const unsigned count = extents->Count();
    TArray<ArcExtent> spare;
    spare.SetCount(count);
    ArcExtent* from = first;
    ArcExtent* to = spare.Ptr();
    for (unsigned bits = 0; bits < 64 && (highest >> bits); bits += 8) {
        // Counts are stored one place up so that the running sum turns them into start positions.
        // Keys 2, 0, 2 give starts[1] = 1 and starts[3] = 2; after the sum, key 0 starts at place
        // 0 and key 2 at place 1.
        unsigned starts[257] = {};
        for (unsigned i = 0; i < count; ++i)
            ++starts[((from[i].offset >> shift >> bits) & 0xFF) + 1];
        if (starts[((from[0].offset >> shift >> bits) & 0xFF) + 1] == count)
            continue; // every key has this byte in common
        for (unsigned b = 1; b <= 256; ++b)
            starts[b] += starts[b - 1];
        // Extents with equal bytes keep their order. Each pass relies on that, or it would undo
        // the order made by the lower bytes.
        for (unsigned i = 0; i < count; ++i)
            to[starts[(from[i].offset >> shift >> bits) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Each pass that moves extents swaps the two arrays, so after an odd number of them the result
    // lies in the spare array and has to be copied back.
    if (from != first)
        MemCopy(first, from, size_t(count) * sizeof(ArcExtent));
}

// Visits the extents of a table (entries with a nonzero size from 1 up) in
// order of offset, when the file entries from 16 up are in that order
// already: the usual case, as files are mostly written one after another and
// the few fixed extents (the directory and the table itself, written last)
// are merged in. False, after visiting a part, when they are not in order.
template <class Visit>
bool VisitExtentsInOrder(const ArcEntry* entries, uint32_t count, Visit&& visit)
{
    ArcExtent fixed[INDEX_FIRST_FILE];
    unsigned fixedCount = 0;
    // Entries 1 to 15 give at most 15 extents, which fit the array. Used flags are not looked at,
    // so an unused entry that still has a size is visited too.
    for (uint32_t i = 1; i < count && i < INDEX_FIRST_FILE; ++i) {
        if (entries[i].size)
            fixed[fixedCount++] = ArcExtent{entries[i].offset, entries[i].size};
    }
    std::sort(fixed, fixed + fixedCount,
              [](const ArcExtent& a, const ArcExtent& b) { return a.offset < b.offset; });
    unsigned f = 0;
    uint64_t last = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const ArcEntry& e = entries[i];
        if (!e.size)
            continue;
        // Equal offsets pass as ordered; the visitor has to detect the overlap, as the one in
        // LoadMft does.
        if (e.offset < last)
            return false;
        last = e.offset;
        // Fixed extents at or before this file's offset go first. With fixed extents at 0 and 4096
        // and files at 512 and 1024, the order is 0, 512, 1024, 4096.
        for (; f < fixedCount && fixed[f].offset <= e.offset; ++f)
            visit(fixed[f]);
        visit(ArcExtent{e.offset, e.size});
    }
    for (; f < fixedCount; ++f)
        visit(fixed[f]);
    return true;
}

} // namespace

ArchiveContext::ArchiveContext() = default;

ArchiveContext::~ArchiveContext()
{
    // The node blocks are raw allocations held by pointer, so the array of pointers alone would
    // not release them.
    IndexClear();
}

//===========================================================================
// The index: file id -> MFT index, with the names of every MFT index.
//===========================================================================

void ArchiveContext::IndexClear()
{
    for (unsigned i = 0; i < m_nodeBlocks.Count(); ++i)
        MEM_FREE(m_nodeBlocks[i]);
    m_nodeBlocks.Clear();
    m_buckets.Clear();
    m_hashUnusedList = nullptr;
    m_freshNodes = nullptr;
    m_freshCount = 0;
    m_nodeTotal = 0;
    m_nameCount = 0;
    // An empty index counts as built, so lookups go to the buckets, find none and report nothing.
    // Only LoadSortedDirectory clears this.
    m_indexBuilt = true;
    m_named.Clear();
    m_namedTwice.Clear();
}

// Grows the buckets and the stock of nodes to suit the number of slots; it never shrinks either.
// Existing nodes are relinked, not moved, so pointers to them stay valid.
void ArchiveContext::IndexSize()
{
    unsigned slotCount = m_slots.Count();
    // Rounds down to a power of two, because a bucket is picked with the mask count - 1. For 1000
    // slots, 1512 becomes 1024 buckets.
    unsigned want = 1u << MathHighBitPos(slotCount + INDEX_SLOTS_EXTRA);
    if (want < INDEX_BUCKETS_MIN)
        want = INDEX_BUCKETS_MIN;
    unsigned have = m_buckets.Count();
    if (want > have) {
        TArray<ArcNode*> buckets;
        buckets.SetCount(want);
        MemZero(buckets.Ptr(), buckets.Bytes());
        // The mask has changed, so each node is put into the bucket that its id now selects.
        for (unsigned b = 0; b < have; ++b) {
            for (ArcNode* node = m_buckets[b]; node;) {
                ArcNode* next = node->nextInBucket;
                ArcNode** head = &buckets[node->fileId & (want - 1)];
                node->nextInBucket = *head;
                *head = node;
                node = next;
            }
        }
        m_buckets = static_cast<TArray<ArcNode*>&&>(buckets);
    }
    // Each node in use has a slot of its own, so the slot count is never below the nodes in use,
    // and the extra ones ensure that a call with no node left adds some. 1000 slots and 1024
    // buckets give 1280, rounded up to 1536.
    unsigned total = std::max(m_buckets.Count(), slotCount) + INDEX_NODES_EXTRA;
    total = (total + INDEX_NODE_BLOCK - 1) / INDEX_NODE_BLOCK * INDEX_NODE_BLOCK;
    if (total > m_nodeTotal) {
        // New nodes are handed out from the block in order; nothing is
        // written to them before then.
        unsigned count = total - m_nodeTotal;
        ArcNode* block = static_cast<ArcNode*>(MEM_ALLOC(size_t(count) * sizeof(ArcNode)));
        m_nodeBlocks.Push(block);
        // The fresh range can describe only one block, so nodes left in the old block move to the
        // unused list before it is replaced.
        for (; m_freshCount; --m_freshCount) {
            m_freshNodes->nextInBucket = m_hashUnusedList;
            m_hashUnusedList = m_freshNodes++;
        }
        m_freshNodes = block;
        m_freshCount = count;
        m_nodeTotal = total;
    }
}

// Returned nodes hold old or unset contents; the caller has to fill in every field. Recycled nodes
// are used before fresh ones.
ArcNode* ArchiveContext::IndexNewNode()
{
    if (!m_hashUnusedList && !m_freshCount)
        IndexSize();
    if (ArcNode* node = m_hashUnusedList) {
        m_hashUnusedList = node->nextInBucket;
        return node;
    }
    --m_freshCount;
    return m_freshNodes++;
}

// Loading: a name from the directory, whose slot is already filled in and
// whose table entry has its place in m_mftArray. False when the id is
// already named.
bool ArchiveContext::IndexLinkNew(uint32_t fileId, uint32_t mftIndex, uint32_t slot)
{
    // IndexSize has to have run by now: without buckets the mask would wrap and select a bucket
    // that does not exist.
    ArcNode** bucket = &m_buckets[fileId & (m_buckets.Count() - 1)];
    for (ArcNode* node = *bucket; node; node = node->nextInBucket) {
        if (node->fileId == fileId)
            return false;
    }
    ArcNode* node = IndexNewNode();
    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;
    node->nextInBucket = *bucket;
    *bucket = node;

    ArcMftRef& ref = m_mftArray[mftIndex];
    // New names go to the head of the entry's list, and a null prevInMft marks the head for
    // IndexRemove.
    node->prevInMft = nullptr;
    node->nextInMft = ref.head;
    if (ref.head)
        ref.head->prevInMft = node;
    ref.head = node;
    ++ref.refCount;
    ++m_nameCount;
    return true;
}

ArcNode* ArchiveContext::IndexFind(uint32_t fileId) const
{
    ASSERT(m_indexBuilt);
    // Checked first because a count of 0 would make the mask all ones.
    if (!m_buckets.Count())
        return nullptr;
    for (ArcNode* node = m_buckets[fileId & (m_buckets.Count() - 1)]; node;
         node = node->nextInBucket) {
        if (node->fileId == fileId)
            return node;
    }
    return nullptr;
}

uint32_t ArchiveContext::NameCount(uint32_t mftIndex) const
{
    ASSERT(m_indexBuilt);
    // The array grows only when an entry is named, so an entry beyond its end simply has no names
    // yet.
    return mftIndex < m_mftArray.Count() ? m_mftArray[mftIndex].refCount : 0;
}

// Writes the name into an existing slot, then links its node into two lists: the bucket, for
// lookups by id, and the list of all names of the MFT entry. The slot and the node have to agree,
// since IndexRemove finds the slot through the node and Commit writes the slots.
void ArchiveContext::IndexAddAtSlot(uint32_t fileId, uint32_t mftIndex, uint32_t slot)
{
    ASSERT_MSG(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    ASSERT_MSG(!IndexFind(fileId), "curr->fileId != fileId");
    ArcNode* node = IndexNewNode();

    m_slots[slot].fileId = fileId;
    m_slots[slot].mftIndex = mftIndex;
    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;

    ArcNode** bucket = &m_buckets[fileId & (m_buckets.Count() - 1)];
    node->nextInBucket = *bucket;
    *bucket = node;

    // A new file's entry may lie past the array. The added references are zeroed so that their
    // lists start empty with a count of 0.
    if (m_mftArray.Count() <= mftIndex) {
        unsigned old = m_mftArray.Count();
        m_mftArray.SetCount(mftIndex + 1);
        MemZero(m_mftArray.Ptr() + old, size_t(mftIndex + 1 - old) * sizeof(ArcMftRef));
    }
    ArcMftRef& ref = m_mftArray[mftIndex];
    node->prevInMft = nullptr;
    node->nextInMft = ref.head;
    if (ref.head)
        ref.head->prevInMft = node;
    ref.head = node;
    ++ref.refCount;
    ++m_nameCount;
}

void ArchiveContext::IndexAdd(uint32_t fileId, uint32_t mftIndex)
{
    ASSERT_MSG(!IndexFind(fileId), "curr->fileId != fileId");
    // Right after IndexClear there are neither nodes nor buckets, so the first name added passes
    // through here and the buckets exist before IndexAddAtSlot selects one.
    if (!m_hashUnusedList && !m_freshCount)
        IndexSize();
    uint32_t slot;
    if (m_freeSlots.Count()) {
        slot = m_freeSlots.Pop();
    } else {
        slot = m_slots.Count();
        *m_slots.New() = ArcSlot{0, 0};
    }
    IndexAddAtSlot(fileId, mftIndex, slot);
}

// Takes the id out of its bucket, its slot and the entry's list of names. *lastMftIndex is nonzero
// only when this was the entry's last name; the caller then has to delete the chain, which nothing
// here touches.
bool ArchiveContext::IndexRemove(uint32_t fileId, uint32_t* lastMftIndex)
{
    *lastMftIndex = 0;
    if (!m_buckets.Count())
        return false;
    // Follows the address of each link instead of the node, so that removing the first node of a
    // bucket needs no special case.
    ArcNode** link = &m_buckets[fileId & (m_buckets.Count() - 1)];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->nextInBucket;
    ArcNode* node = *link;
    if (!node)
        return false;
    *link = node->nextInBucket;

    uint32_t slot = node->slot;
    m_slots[slot] = ArcSlot{0, 0};
    // Only the slot being removed can be cut off the end; others are zeroed and kept for reuse.
    // The free list therefore never holds a slot past the end of the table.
    if (slot + 1 == m_slots.Count())
        m_slots.Truncate(slot);
    else
        m_freeSlots.Push(slot);

    ArcMftRef& ref = m_mftArray[node->mftIndex];
    if (node->prevInMft)
        node->prevInMft->nextInMft = node->nextInMft;
    else
        ref.head = node->nextInMft;
    if (node->nextInMft)
        node->nextInMft->prevInMft = node->prevInMft;
    if (!--ref.refCount)
        *lastMftIndex = node->mftIndex;
    --m_nameCount;

    node->nextInBucket = m_hashUnusedList;
    m_hashUnusedList = node;
    return true;
}

// Drops every name of the entry, taking the head of its list until none is left. The chain itself
// stays allocated, so freeing it is up to the caller.
void ArchiveContext::IndexRemoveAll(uint32_t mftIndex)
{
    IndexBuild();
    uint32_t last;
    while (NameCount(mftIndex))
        IndexRemove(m_mftArray[mftIndex].head->fileId, &last);
}

//===========================================================================
// Entries.
//===========================================================================

void ArchiveContext::ResetTables()
{
    m_entries.Reset();
    m_freeEntries.Truncate(0);
    m_slots.Reset();
    m_freeSlots.Truncate(0);
    m_mftArray.Truncate(0);
    IndexClear();
    m_descriptor = ArcDescriptor{};
}

void ArchiveContext::ResetFixedEntry(uint32_t mftIndex)
{
    m_entries[mftIndex] = ArcEntry{};
    m_entries[mftIndex].flags = ARC_FLAGS_FIRST;
}

// Makes an entry for a stream: the start of a new file when firstIndex is 0, otherwise a further
// stream of that file. The file must not have the stream yet. The entry has no extent until
// AllocEntry gives it one.
uint32_t ArchiveContext::NewEntry(uint32_t firstIndex, unsigned stream)
{
    if (firstIndex) {
        for (uint32_t i = firstIndex; i; i = m_entries[i].nextStream)
            ASSERT_MSG(m_entries[i].stream != stream, "curr->alloc.stream != stream");
    }
    uint32_t index;
    if (m_freeEntries.Count()) {
        index = m_freeEntries.Pop();
    } else {
        index = m_entries.Count();
        m_entries.New();
    }
    // Taken only after the table has grown, since growing may move the entries and leave an
    // earlier reference dangling.
    ArcEntry& entry = m_entries[index];
    entry = ArcEntry{};
    entry.flags = firstIndex ? FLAG_ENTRY_USED : ARC_FLAGS_FIRST;
    entry.stream = uint8_t(stream);
    if (firstIndex) {
        // Inserted right behind the first entry, which stays the start that directory names point
        // to. Adding 30 to the chain 20, 25 gives 20, 30, 25.
        entry.nextStream = m_entries[firstIndex].nextStream;
        m_entries[firstIndex].nextStream = index;
    }
    return index;
}

// Index 0 is the descriptor, so it serves both as the end of a chain and as "not found". Passing
// 0, the result of a failed IndexLookup, also returns 0.
uint32_t ArchiveContext::FindStreamEntry(uint32_t firstIndex, unsigned stream) const
{
    for (uint32_t i = firstIndex; i; i = m_entries[i].nextStream) {
        if (m_entries[i].stream == stream)
            return i;
    }
    return 0;
}

// Replaces the entry's extent and describes the new one; no data is written here. An entry of size
// 0 gets offset 0 and owns no blocks. Flags, stream and chain link are left alone.
void ArchiveContext::AllocEntry(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc)
{
    ASSERT_MSG(extraBytes <= size, "extraBytes <= size");
    ArcEntry& entry = m_entries[mftIndex];
    if (entry.size)
        m_space.Free(entry.offset, entry.size);
    entry.offset = size ? m_space.Alloc(size) : 0;
    // An entry at a fixed location has to come out at offset 0, which holds for the header because
    // Create allocates it first, from an empty space. Such an entry carries no CRC either.
    ASSERT_MSG(!IsFixedLocation(mftIndex) || !entry.offset,
               "!IsFixedLocation(mftIndex) || !entry.alloc.offset");
    ASSERT_MSG(!IsFixedLocation(mftIndex) || !crc, "!IsFixedLocation(mftIndex) || !crc");
    entry.size = size;
    entry.extraBytes = uint16_t(extraBytes);
    entry.crc = crc;
}

// The caller has to unlink the entry first: names or chain links that point here are not changed.
void ArchiveContext::FreeEntry(uint32_t mftIndex)
{
    ASSERT(mftIndex >= INDEX_FIRST_FILE);
    ArcEntry& entry = m_entries[mftIndex];
    if (entry.size)
        m_space.Free(entry.offset, entry.size);
    entry = ArcEntry{};
    // Cutting only the entry being freed keeps the free list valid, as no index already on it can
    // fall past the end.
    if (mftIndex + 1 == m_entries.Count())
        m_entries.Truncate(mftIndex);
    else
        m_freeEntries.Push(mftIndex);
}

void ArchiveContext::DeleteChain(uint32_t firstIndex)
{
    for (uint32_t i = firstIndex; i;) {
        // Read before FreeEntry, which clears the link and may cut the entry off the table.
        uint32_t next = m_entries[i].nextStream;
        FreeEntry(i);
        i = next;
    }
}

//===========================================================================
// Loading.
//===========================================================================

// Maps a table of `bytes` at `offset` in place of reading it, where the owner
// can and the records lie in the file as in memory.
template <class T>
bool ArchiveContext::MapTable(TArcTable<T>* table, uint64_t offset, uint32_t bytes)
{
    // The mapped bytes are used directly as records of type T, so the offset has to suit the
    // type's alignment as well. On false nothing has been adopted, and the caller reads the table
    // instead.
    if (!DISK_LAYOUT_IN_MEMORY || !m_procs.map || !m_procs.unmap || !bytes || offset % alignof(T))
        return false;
    void* mapped = m_procs.map(m_user, offset, bytes);
    if (!mapped)
        return false;
    // The table receives the unmap callback too, together with the byte length and user value that
    // belong to the mapping.
    table->Adopt(static_cast<T*>(mapped), bytes / unsigned(sizeof(T)), bytes, m_procs.unmap,
                 m_user);
    return true;
}

// Loads and checks the table in stages: fixed entries, CRC, extents and links, overlaps. Only then
// are unused entries turned into free ones. After false the tables may be partly filled, so the
// caller must not use them. On success StartSpace has to follow before anything allocates or frees
// an extent.
bool ArchiveContext::LoadMft(uint64_t offset, uint32_t size, uint32_t* generation)
{
    ResetTables();
    m_loadedExtents.Truncate(0);
    m_loadedInOrder = false;
    const uint64_t fileSize = m_fileSize;
    const uint32_t blockSize = m_header.blockSize;
    // The 16 fixed entries have to be there: the smallest table has 16 * 24 = 384 bytes.
    if (size % ARC_ENTRY_BYTES || size / ARC_ENTRY_BYTES < INDEX_FIRST_FILE)
        return false;
    // Written as a subtraction, after offset itself has been checked, so that a huge offset cannot
    // wrap round and pass.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    const uint32_t count = size / ARC_ENTRY_BYTES;

    // The fixed entries first, so that a wrong table is refused before the
    // rest of it is read.
    const uint32_t fixedBytes = INDEX_FIRST_FILE * ARC_ENTRY_BYTES;
    const bool mapped = MapTable(&m_entries, offset, size);
    CArcBuffer copy(DISK_LAYOUT_IN_MEMORY ? 0 : size);
    if (!mapped)
        m_entries.SetCount(count);
    // With the disk layout in memory, this points into m_entries itself, and whatever is changed
    // there also changes the bytes the CRC is taken over.
    uint8_t* const table =
        DISK_LAYOUT_IN_MEMORY ? reinterpret_cast<uint8_t*>(m_entries.Ptr()) : copy.Data();
    if (!mapped)
        m_procs.readNow(m_user, offset, table, fixedBytes);
    ArcDescriptor descriptor;
    ArcDescriptorDecode(&descriptor, table);
    if (descriptor.signature != ARC_SIGNATURE || descriptor.zero || descriptor.count != count)
        return false;
    // Entries 1 to 3 have to be single-stream starts without a trailer. The header entry has to
    // cover bytes 0 to 31, and entry 3 has to name the very table being read.
    for (uint32_t i = INDEX_HEADER; i <= INDEX_MFT; ++i) {
        ArcEntry entry;
        ArcEntryDecode(&entry, table + i * ARC_ENTRY_BYTES);
        if (entry.extraBytes || (entry.flags & ARC_FLAGS_FIRST) != ARC_FLAGS_FIRST ||
            entry.stream || entry.nextStream)
            return false;
        if (i == INDEX_HEADER && (entry.offset || entry.size != ARC_HEADER_BYTES))
            return false;
        if (i == INDEX_MFT && (entry.offset != offset || entry.size != size))
            return false;
    }
    if (size > fixedBytes && !mapped)
        m_procs.readNow(m_user, offset + fixedBytes, table + fixedBytes, size - fixedBytes);
    // The expected CRC is the crc field of entry 3, at byte 72 + 20 = 92. That entry is outside
    // the sum, because it cannot contain a CRC of itself.
    if (ArcMftCalcCrc(table, count) != ArcRead32(table + INDEX_MFT * ARC_ENTRY_BYTES + 20))
        return false;

    // One pass decodes the entries, checks their extents (on block
    // boundaries, inside the file, trailer inside the data) and their links.
    // Every link goes to a used entry at 16 or above that is not the start of
    // a file, and no entry has two predecessors; so chains are disjoint
    // paths, and any loop left is a ring without a start.
    if (!DISK_LAYOUT_IN_MEMORY) {
        const uint8_t* in = table + ARC_ENTRY_BYTES;
        for (uint32_t i = 1; i < count; ++i, in += ARC_ENTRY_BYTES)
            DecodeEntry(&m_entries[i], in);
    }
    // Must come after the CRC check, as this may overwrite the bytes just summed. In memory the
    // descriptor is not an entry; clearing it leaves index 0 empty, and its contents live on in
    // m_descriptor.
    m_entries[INDEX_DESCRIPTOR] = ArcEntry{};
    m_descriptor = descriptor;
    // One bit an entry: it is the next stream of an entry already seen.
    TArray<uint32_t> hasPrev;
    hasPrev.SetCount((count + 31) / 32);
    MemZero(hasPrev.Ptr(), hasPrev.Bytes());
    auto bit = [&hasPrev](uint32_t i) -> bool { return hasPrev[i / 32] >> (i % 32) & 1; };
    uint32_t used = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const ArcEntry& e = m_entries[i];
        // Below index 16 only the extents are checked; chains, counts and the used flag concern
        // files alone.
        const bool isUsed = i >= INDEX_FIRST_FILE && IsUsed(e);
        if (e.size) {
            // The size is compared with what remains after the offset, so the sum of both is never
            // formed and cannot overflow.
            if (e.offset % blockSize || e.offset > fileSize || e.size > fileSize - e.offset)
                return false;
            if (e.extraBytes > e.size)
                return false;
        } else if (isUsed && e.extraBytes) {
            return false; // a trailer in an empty stream
        }
        if (!isUsed)
            continue;
        ++used;
        if (const uint32_t next = e.nextStream) {
            if (next < INDEX_FIRST_FILE || next >= count)
                return false;
            const ArcEntry& n = m_entries[next];
            // A second link to the same entry is refused here, so two files can never share a
            // stream entry.
            if (!IsUsed(n) || (n.flags & FLAG_FIRST_STREAM) || bit(next))
                return false;
            hasPrev[next / 32] |= 1u << (next % 32);
        }
    }
    // Walked from their starts, the chains reach every used entry unless
    // there is a ring.
    uint32_t reached = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!IsUsed(m_entries[i]) || bit(i))
            continue;
        // This ends because each chain begins at an entry without predecessor and no entry has
        // two. In a ring such as 20 to 21 and back to 20, both have a predecessor, so neither is
        // counted and reached falls short of used by 2.
        for (uint32_t j = i; j; j = m_entries[j].nextStream)
            ++reached;
    }
    if (reached != used)
        return false; // a loop

    // No two extents overlap, counting each as a whole number of blocks. The
    // extents are in order in the table itself as a rule; otherwise they are
    // copied and sorted.
    auto blockEnd = [blockSize](const ArcExtent& e) {
        // Rounds up to the next block: offset 512 and size 700 with 512-byte blocks end at 1212,
        // which becomes 1536.
        return (e.offset + e.size + blockSize - 1) & ~uint64_t(blockSize - 1);
    };
    uint64_t end = 0;
    bool overlap = false;
    m_loadedInOrder = VisitExtentsInOrder(m_entries.Ptr(), count, [&](const ArcExtent& e) {
        overlap |= e.offset < end;
        end = blockEnd(e);
    });
    // The overlap result counts only when the visit was complete; after an early stop the sorted
    // copy below decides.
    if (m_loadedInOrder && overlap)
        return false;
    TArray<ArcExtent>& extents = m_loadedExtents;
    if (!m_loadedInOrder) {
        // While the extents are sorted, those of entries that become free
        // carry a mark in their size.
        extents.Reserve(count);
        unsigned fixedExtents = 0; // the extents of the fixed entries come first
        for (uint32_t i = 1; i < count; ++i) {
            // Everything collected before entry 16 belongs to the fixed entries, and SortByOffset
            // needs that number to split the array.
            if (i == INDEX_FIRST_FILE)
                fixedExtents = extents.Count();
            const ArcEntry& e = m_entries[i];
            if (e.size) {
                const bool freed = i >= INDEX_FIRST_FILE && !IsUsed(e);
                *extents.New() = ArcExtent{e.offset, e.size | (freed ? EXTENT_FREED : 0)};
            }
        }
        // With exactly 16 entries the loop never reaches index 16, so the number is taken here.
        if (count <= INDEX_FIRST_FILE)
            fixedExtents = extents.Count();
        SortByOffset(&extents, blockSize, fixedExtents);
        end = 0;
        for (unsigned i = 0; i < extents.Count(); ++i) {
            if (extents[i].offset < end)
                return false;
            // The mark is bit 63 of the size and has to be removed before the end is computed.
            end = blockEnd(ArcExtent{extents[i].offset, extents[i].size & ~EXTENT_FREED});
        }
    }

    // Walks backwards so that the lowest free index ends up last on the list and is handed out
    // first. Cleared entries also lose their size, so StartSpace no longer sees their extents.
    for (uint32_t i = count; i-- > INDEX_FIRST_FILE;) {
        if (!IsUsed(m_entries[i])) {
            m_entries[i] = ArcEntry{};
            m_freeEntries.Push(i);
        }
    }
    // What stays in use, in order, is what the free space starts from.
    unsigned kept = 0;
    // Compacts in place and keeps the order. When the table was in order, the array is empty and
    // nothing happens.
    for (unsigned i = 0; i < extents.Count(); ++i) {
        if (!(extents[i].size & EXTENT_FREED))
            extents[kept++] = extents[i];
    }
    extents.Truncate(kept);
    *generation = descriptor.generation;
    return true;
}

// Tells the space manager which extents are taken, in order of offset. It has to run before
// LoadDirectory, which may free the chains of files without a name.
void ArchiveContext::StartSpace()
{
    m_space.Reset(m_header.blockSize);
    if (m_loadedInOrder) {
        // The entries that became free at the load are zero now.
        VisitExtentsInOrder(m_entries.Ptr(), m_entries.Count(),
                            [this](const ArcExtent& e) { m_space.StartAdd(e); });
        m_space.StartFinish();
    } else {
        m_space.Start(m_loadedExtents.Ptr(), m_loadedExtents.Count());
    }
    // The list served only this start; from here on m_space keeps track of the extents.
    m_loadedExtents.Clear();
}

bool ArchiveContext::HasUsedFiles() const
{
    for (uint32_t i = INDEX_FIRST_FILE; i < m_entries.Count(); ++i) {
        if (IsUsed(m_entries[i]))
            return true;
    }
    return false;
}

// An archive without files needs no directory, and one it may have is not read. If there are files
// but no directory, the result is false and ArchiveOpen goes on to a full repair.
bool ArchiveContext::LoadDirectoryIfUsed()
{
    if (!HasUsedFiles()) {
        IndexSize();
        return true;
    }
    if (!m_entries[INDEX_DIRECTORY].size || m_entries[INDEX_DIRECTORY].extraBytes)
        return false;
    return LoadDirectory();
}

// A directory whose ids ascend, each naming the start of a file, is looked
// up in place (a binary search of the slots) until the first change builds
// the index: an open then allocates nothing for each file. False, leaving the
// rest to the general load, for any other directory.
bool ArchiveContext::LoadSortedDirectory(const uint8_t* bytes)
{
    const uint32_t slotCount = m_slots.Count();
    const uint32_t count = m_entries.Count();
    // Two bits for each entry replace the lists of names: one says the entry is named, the other
    // that it is named more than once.
    m_named.SetCount((count + 31) / 32);
    MemZero(m_named.Ptr(), m_named.Bytes());
    m_namedTwice.SetCount(m_named.Count());
    MemZero(m_namedTwice.Ptr(), m_namedTwice.Bytes());
    uint32_t previous = FILE_ID_UNUSED;
    const uint8_t* in = bytes;
    for (uint32_t s = 0; s < slotCount; ++s, in += ARC_SLOT_BYTES) {
        const ArcSlot slot{ArcRead32(in), ArcRead32(in + 4)};
        // Starting from FILE_ID_UNUSED and requiring each id to be greater than the one before
        // refuses duplicates and empty slots alike, so an accepted directory has no free slots to
        // collect.
        if (slot.fileId <= previous || slot.mftIndex < INDEX_FIRST_FILE || slot.mftIndex >= count ||
            !IsUsedFirst(m_entries[slot.mftIndex])) {
            // The general load builds the real index instead, and the partly filled bits would
            // mean nothing there.
            m_named.Clear();
            m_namedTwice.Clear();
            return false;
        }
        previous = slot.fileId;
        if (!DISK_LAYOUT_IN_MEMORY)
            m_slots[s] = slot;
        const uint32_t word = slot.mftIndex / 32;
        const uint32_t mask = 1u << (slot.mftIndex % 32);
        if (m_named[word] & mask)
            m_namedTwice[word] |= mask;
        m_named[word] |= mask;
    }
    // From now on IndexLookup searches the slots and IsNamedOnce reads the bits, until IndexBuild
    // switches both to the nodes.
    m_indexBuilt = false;
    m_nameCount = slotCount;
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        if (IsUsedFirst(m_entries[i]) && !(m_named[i / 32] >> (i % 32) & 1)) {
            LogMsgW(2, u"Entry %u exists in mft but not directory", i);
            DeleteChain(i);
        }
    }
    return true;
}

// Turns the sorted directory into the linked index before the first change or walk over names.
// Functions that use IndexFind, NameCount or the lists of names have to call this first; once the
// index is built, the call costs nothing.
void ArchiveContext::IndexBuild()
{
    if (m_indexBuilt)
        return;
    m_indexBuilt = true;
    m_named.Clear();
    m_namedTwice.Clear();
    // Reset because IndexLinkNew counts every name again.
    m_nameCount = 0;
    IndexSize();
    m_mftArray.SetCount(m_entries.Count());
    MemZero(m_mftArray.Ptr(), m_mftArray.Bytes());
    for (uint32_t s = 0; s < m_slots.Count(); ++s) {
        // Cannot fail for a directory accepted by LoadSortedDirectory, whose ids all differ.
        const bool linked = IndexLinkNew(m_slots[s].fileId, m_slots[s].mftIndex, s);
        ASSERT(linked);
    }
}

// Returns the index of the file's first entry, or 0 for an unknown id. Works in both states of the
// index and never builds it, so plain lookups stay free of allocations.
uint32_t ArchiveContext::IndexLookup(uint32_t fileId) const
{
    if (m_indexBuilt) {
        const ArcNode* node = IndexFind(fileId);
        return node ? node->mftIndex : 0;
    }
    const ArcSlot* first = m_slots.Ptr();
    const ArcSlot* last = m_slots.Term();
    // Finds the first slot whose id is not below fileId: with ids 3, 7, 9 a search for 8 stops at
    // 9, which differs, and gives 0.
    const ArcSlot* found = std::lower_bound(
        first, last, fileId, [](const ArcSlot& slot, uint32_t id) { return slot.fileId < id; });
    return found != last && found->fileId == fileId ? found->mftIndex : 0;
}

bool ArchiveContext::IsNamedOnce(uint32_t mftIndex) const
{
    if (m_indexBuilt)
        return NameCount(mftIndex) == 1;
    // Named, but not named twice. An entry with the ids 5 and 9 has both bits set and gives 0.
    return (m_named[mftIndex / 32] & ~m_namedTwice[mftIndex / 32]) >> (mftIndex % 32) & 1;
}

bool ArchiveContext::LoadDirectory()
{
    const ArcEntry dir = m_entries[INDEX_DIRECTORY];
    if (dir.size % ARC_SLOT_BYTES)
        return false;
    const uint32_t slotCount = dir.size / ARC_SLOT_BYTES;
    const bool mapped = MapTable(&m_slots, dir.offset, dir.size);
    CArcBuffer copy(DISK_LAYOUT_IN_MEMORY ? 0 : dir.size);
    if (!mapped)
        m_slots.SetCount(slotCount);
    uint8_t* const bytes =
        DISK_LAYOUT_IN_MEMORY ? reinterpret_cast<uint8_t*>(m_slots.Ptr()) : copy.Data();
    if (dir.size && !mapped)
        m_procs.readNow(m_user, dir.offset, bytes, dir.size);
    // Checked before LoadSortedDirectory, which may already free entries on the strength of what
    // the slots say.
    if (CrcCompute(0, bytes, dir.size) != dir.crc)
        return false;
    if (LoadSortedDirectory(bytes))
        return true;

    // One pass fills the slots and the index. A name of anything but the
    // start of a file is dropped (after the whole directory has been checked
    // for an id named twice, which makes it invalid); a file without a name
    // is freed.
    const uint32_t count = m_entries.Count();
    // Follows the sizing of m_slots, because the number of buckets and nodes is derived from the
    // slot count.
    IndexSize();
    m_mftArray.SetCount(count);
    MemZero(m_mftArray.Ptr(), m_mftArray.Bytes());
    TArray<ArcSlot> missing;
    const uint8_t* in = bytes;
    for (uint32_t s = 0; s < slotCount; ++s, in += ARC_SLOT_BYTES) {
        ArcSlot slot{ArcRead32(in), ArcRead32(in + 4)};
        // Clearing the id here lets the next test treat such a slot like one that was empty on
        // disk.
        if (!slot.mftIndex || slot.mftIndex > ARC_SLOT_INDEX_MAX)
            slot.fileId = FILE_ID_UNUSED; // ignored
        if (!slot.fileId) {
            m_slots[s] = ArcSlot{0, 0};
            continue;
        }
        if (slot.mftIndex >= INDEX_FIRST_FILE && slot.mftIndex < count &&
            IsUsedFirst(m_entries[slot.mftIndex])) {
            m_slots[s] = slot;
            // False makes ArchiveOpen run a full repair, as the directory does not tell which of
            // the two names is right.
            if (!IndexLinkNew(slot.fileId, slot.mftIndex, s))
                return false; // an id named twice
        } else {
            m_slots[s] = ArcSlot{0, 0};
            *missing.New() = ArcSlot{slot.fileId, slot.mftIndex};
        }
    }
    if (missing.Count()) {
        // Sorting by id puts duplicates among the dropped names side by side; IndexFind catches
        // those that also have a valid name, whichever came first in the directory.
        std::sort(missing.Ptr(), missing.Term(),
                  [](const ArcSlot& a, const ArcSlot& b) { return a.fileId < b.fileId; });
        for (unsigned i = 0; i < missing.Count(); ++i) {
            if (IndexFind(missing[i].fileId) ||
                (i && missing[i].fileId == missing[i - 1].fileId))
                return false; // an id named twice
        }
        // Sorted again by entry so that several names for the same missing entry produce one log
        // line.
        std::sort(missing.Ptr(), missing.Term(),
                  [](const ArcSlot& a, const ArcSlot& b) { return a.mftIndex < b.mftIndex; });
        for (unsigned i = 0; i < missing.Count(); ++i) {
            if (!i || missing[i].mftIndex != missing[i - 1].mftIndex)
                LogMsgW(2, u"Entry %u exists in directory but not mft", missing[i].mftIndex);
        }
    }
    // Backwards, so that the lowest free slot is reused first.
    for (uint32_t s = slotCount; s-- > 0;) {
        if (!m_slots[s].fileId)
            m_freeSlots.Push(s);
    }
    // The count is read anew each time round, because DeleteChain can shorten the table.
    for (uint32_t i = INDEX_FIRST_FILE; i < m_entries.Count(); ++i) {
        if (IsUsedFirst(m_entries[i]) && !NameCount(i)) {
            LogMsgW(2, u"Entry %u exists in mft but not directory", i);
            DeleteChain(i);
        }
    }
    return true;
}

//===========================================================================
// Changes and commits.
//===========================================================================

void ArchiveContext::WriteHeaderTail()
{
    // Rewrites only the table's location and the flags. The header's CRC does not cover these 16
    // bytes, so the first half can stay as it is.
    uint8_t tail[ARC_HEADER_TAIL_BYTES];
    ArcHeaderEncodeTail(m_header, tail);
    m_procs.write(m_user, ARC_HEADER_TAIL_OFFSET, tail, ARC_HEADER_TAIL_BYTES);
}

void ArchiveContext::OwnTables()
{
    m_entries.Own();
    m_slots.Own();
}

// Called before a change when nothing is pending yet. With no commit running, the header on disk
// is marked as being modified; during a commit that flag is still set, so only m_dirty has to
// record the new change.
void ArchiveContext::MarkDirty()
{
    ASSERT_MSG(!m_dirty, "!m_dirty");
    OwnTables();
    m_dirty = true;
    if (m_writeState != STATE_READY)
        return;
    ASSERT_MSG(!m_header.IsModificationInProgress(), "!header.IsModificationInProgress()");
    m_header.flags |= ARC_HEADER_FLAG_MODIFYING;
    WriteHeaderTail();
}

// Writes directory and table to newly allocated extents and asks for a flush. The header is
// changed in memory only; CommitStep writes it once the flush is reported, so until then the
// header on disk still names the previous table.
void ArchiveContext::Commit()
{
    ASSERT_MSG(m_dirty, "m_dirty");
    ASSERT_MSG(m_writeState == STATE_READY, "m_writeState == STATE_READY");
    ASSERT_MSG(m_header.IsModificationInProgress(),
               "m_context.GetHeader().IsModificationInProgress()");
    // Cleared at the start, so that a change made while the commit runs sets it again and the
    // final step can tell that more work is waiting.
    m_dirty = false;
    m_space.BeginCommit();

    // The directory.
    const uint32_t slotCount = m_slots.Count();
    // Keeps slotCount * 8 within 32 bits, the width of an entry's size.
    ASSERT(slotCount <= 0xFFFFFFFFu / ARC_SLOT_BYTES);
    const uint32_t dirBytes = slotCount * ARC_SLOT_BYTES;
    {
        CArcBuffer dir(dirBytes);
        for (uint32_t s = 0; s < slotCount; ++s) {
            ArcWrite32(dir.Data() + s * 8, m_slots[s].fileId);
            ArcWrite32(dir.Data() + s * 8 + 4, m_slots[s].mftIndex);
        }
        // Has to precede the encoding of the table, which contains the directory's new offset,
        // size and CRC.
        AllocEntry(INDEX_DIRECTORY, dirBytes, 0,
                   dirBytes ? CrcCompute(0, dir.Data(), dirBytes) : 0);
        if (dirBytes)
            m_procs.write(m_user, m_entries[INDEX_DIRECTORY].offset, dir.Data(), dirBytes);
    }

    // The table, with the generation advanced.
    ASSERT_MSG(m_descriptor.signature == ARC_SIGNATURE,
               "descriptor.descriptor.signature == SIGNATURE");
    const uint32_t count = m_entries.Count();
    ASSERT(count <= 0xFFFFFFFFu / ARC_ENTRY_BYTES);
    m_descriptor.generation = ArcNextGeneration(m_descriptor.generation);
    m_descriptor.count = count;
    const uint32_t mftBytes = count * ARC_ENTRY_BYTES;
    CArcBuffer table(mftBytes);
    ArcDescriptorEncode(m_descriptor, table.Data());
    // Entry 3 is still the old one here. That does no harm, as the CRC leaves it out and it is
    // encoded again below.
    for (uint32_t i = 1; i < count; ++i)
        ArcEntryEncode(m_entries[i], table.Data() + size_t(i) * ARC_ENTRY_BYTES);
    AllocEntry(INDEX_MFT, mftBytes, 0, ArcMftCalcCrc(table.Data(), count));
    // The table's offset and CRC are known only after AllocEntry, so its own entry is filled in
    // last, just before the write.
    ArcEntryEncode(m_entries[INDEX_MFT], table.Data() + INDEX_MFT * ARC_ENTRY_BYTES);
    m_procs.write(m_user, m_entries[INDEX_MFT].offset, table.Data(), mftBytes);

    m_header.mftOffset = m_entries[INDEX_MFT].offset;
    m_header.mftSize = mftBytes;
    // Set before the call, so that a flush reporting back at once would find the state that
    // CommitStep expects.
    m_writeState = STATE_FLUSHING;
    m_procs.flush(m_user);
}

// While a commit runs nothing is started; its last step sees m_dirty and commits again if
// m_autoCommit is on.
void ArchiveContext::CommitIfReady()
{
    if (m_writeState == STATE_READY && m_autoCommit)
        Commit();
}

void ArchiveContext::AbandonCommit()
{
    LogMsg(2, "Archive commit abandoned: a write or flush failed; the last committed state "
              "stays and the next open verifies every stream");
    m_space.RestoreCommitting();
    // Only a failure before the header was written rolls the location back. In STATE_MARKING the
    // committed pair already names the new table, which has been flushed.
    if (m_writeState == STATE_FLUSHING) {
        m_header.mftOffset = m_committedMftOffset;
        m_header.mftSize = m_committedMftSize;
    }
    m_header.flags |= ARC_HEADER_FLAG_REPAIR;
    m_writeState = STATE_READY;
    m_ioFailed = false;
    // The changes are still in memory but not durably committed, so they count as pending; the
    // next call that commits writes fresh tables. No new commit is started here.
    m_dirty = true;
    WriteHeaderTail();
}

// Advances a running commit. The first step, after data and tables are flushed, points the header
// on disk at the new table; the second, after the marker, ends the commit. A code that does not
// fit the current state is ignored.
void ArchiveContext::CommitStep(unsigned code)
{
    if (m_writeState == STATE_FLUSHING && code == ARCHIVE_STEP_FLUSHED) {
        if (m_ioFailed) {
            AbandonCommit();
            return;
        }
        m_committedMftOffset = m_header.mftOffset;
        m_committedMftSize = m_header.mftSize;
        // This write switches the file to the new table. Done before the flush was reported, it
        // could name a table that is not yet on disk.
        WriteHeaderTail();
        m_writeState = STATE_MARKING;
        // The step reported for this flush matches no branch in STATE_MARKING; the commit goes on
        // only with the marker requested next.
        m_procs.flush(m_user);
        m_procs.marker(m_user);
    } else if (m_writeState == STATE_MARKING && code == ARCHIVE_STEP_MARKER) {
        if (m_ioFailed) {
            AbandonCommit();
            return;
        }
        // Waits for the marker, when the header write has been flushed as well. Releasing earlier
        // could let new data overwrite blocks that the previous table still describes.
        m_space.ReleaseCommitting();
        m_writeState = STATE_READY;
        // Changes came in during the commit. The modifying flag stays set for them, which Commit
        // also asserts, and is cleared only when nothing is pending.
        if (m_dirty) {
            if (m_autoCommit)
                Commit();
        } else {
            m_header.flags &= ~ARC_HEADER_FLAG_MODIFYING;
            WriteHeaderTail();
        }
    }
}

//===========================================================================
// Open and create.
//===========================================================================

void ArchiveContext::Create()
{
    ResetTables();
    m_space.Reset(ARC_BLOCK_SIZE_NEW);
    ArcHeaderInitNew(&m_header);
    m_entries.SetCount(INDEX_FIRST_FILE);
    MemZero(m_entries.Ptr(), m_entries.Bytes());
    m_descriptor = ArcDescriptor{ARC_SIGNATURE, 0, 0, INDEX_FIRST_FILE};
    ResetFixedEntry(INDEX_HEADER);
    ResetFixedEntry(INDEX_MFT);
    ResetFixedEntry(INDEX_DIRECTORY);
    // The first allocation from the empty space, so the header gets offset 0.
    AllocEntry(INDEX_HEADER, ARC_HEADER_BYTES, 0, 0);

    uint8_t bytes[ARC_HEADER_BYTES];
    ArcHeaderEncode(m_header, bytes);
    // Written at once, with a table size of 0. If the process ends before the first commit lands,
    // ArchiveOpen finds a valid header without a table and takes the full repair path.
    m_procs.writeNow(m_user, 0, bytes, ARC_HEADER_BYTES);
    m_committedMftOffset = 0;
    m_committedMftSize = 0;

    IndexSize();
    // Set directly instead of through MarkDirty, which asserts that the modifying flag is off,
    // while ArcHeaderInitNew has just set it. The commit runs whatever m_autoCommit says and
    // brings the generation from 0 to 1.
    m_dirty = true;
    m_writeState = STATE_READY;
    Commit();
}

ArchiveContext* ArchiveOpen(uint64_t fileSize, bool writable, const ArchiveProcs& procs, void* user,
                            ArchiveProgressProc progress)
{
    ASSERT(procs.readNow && procs.readStream);
    ASSERT(!writable || (procs.write && procs.writeNow && procs.flush && procs.marker));
    ArchiveContext* context = MEM_NEW(ArchiveContext);
    context->m_procs = procs;
    context->m_user = user;
    context->m_writable = writable;
    context->m_fileSize = fileSize;

    bool opened = false;
    if (fileSize >= ARC_HEADER_BYTES) {
        uint8_t bytes[ARC_HEADER_BYTES];
        procs.readNow(user, 0, bytes, ARC_HEADER_BYTES);
        ArcHeader& header = context->m_header;
        ArcHeaderDecode(&header, bytes);
        if (ArcHeaderIsValid(header)) {
            // Taken from the flags before they are cleared below. The modifying flag alone asks
            // for no repair, because the header names the new table only after that table has been
            // flushed.
            bool repair = (header.flags & ARC_HEADER_FLAG_REPAIR) || header.mftOffset > fileSize ||
                          header.mftSize > fileSize - header.mftOffset;
            header.flags &= ~(ARC_HEADER_FLAG_MODIFYING | ARC_HEADER_FLAG_REPAIR);
            context->m_committedMftOffset = header.mftOffset;
            context->m_committedMftSize = header.mftSize;
            context->m_space.Reset(header.blockSize);

            // Stays true unless both table and directory load; the repair then has no usable
            // tables to start from.
            bool full = true;
            uint32_t generation;
            if (header.mftSize && context->LoadMft(header.mftOffset, header.mftSize, &generation)) {
                // Between the two loads, since the directory load may free extents and needs
                // m_space to know them.
                context->StartSpace();
                full = !context->LoadDirectoryIfUsed();
            }
            if (full)
                opened = context->Repair(true, progress);
            else
                opened = !repair || context->Repair(false, progress);
        }
    }
    // Neither loading nor repair gave an archive. A read-only caller gets null; a writable open
    // starts a new archive at the beginning of the file.
    if (!opened) {
        if (!writable) {
            MEM_DELETE(context);
            return nullptr;
        }
        context->Create();
    }
    return context;
}

// Starts no commit, even with changes pending, so the caller has to finish committing first. The
// top is read before the context that holds it is deleted.
uint64_t ArchiveClose(ArchiveContext* context)
{
    ASSERT(context);
    uint64_t top = context->m_space.Top();
    MEM_DELETE(context);
    return top;
}

//===========================================================================
// Operations.
//===========================================================================

bool ArchiveFindStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                       uint32_t* uniqueStreamId, uint32_t* size, uint32_t* extraBytes)
{
    ASSERT(context);
    ASSERT_MSG(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    // An unknown id gives 0, which passes through the chain search as 0, so a missing file and a
    // missing stream look the same. The stream's identifier is its index in the table.
    const uint32_t index = context->FindStreamEntry(context->IndexLookup(fileId), stream);
    *uniqueStreamId = index;
    if (size)
        *size = index ? context->m_entries[index].size : 0;
    if (extraBytes)
        *extraBytes = index ? context->m_entries[index].extraBytes : 0;
    return index != 0;
}

bool ArchiveQueryStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                        uint32_t* uniqueStreamId)
{
    return ArchiveFindStream(context, fileId, stream, uniqueStreamId, nullptr, nullptr);
}

bool ArchiveIsStreamUsed(ArchiveContext* context, uint32_t uniqueStreamId)
{
    ASSERT(context);
    // Indexes below 16 are refused even though those entries carry the used flag, because they
    // describe the archive itself.
    return uniqueStreamId >= INDEX_FIRST_FILE && uniqueStreamId < context->m_entries.Count() &&
           IsUsed(context->m_entries[uniqueStreamId]);
}

uint64_t ArchiveGetStreamOffset(ArchiveContext* context, uint32_t uniqueStreamId)
{
    ASSERT(ArchiveIsStreamUsed(context, uniqueStreamId));
    return context->m_entries[uniqueStreamId].offset;
}

uint32_t ArchiveReadStream(ArchiveContext* context, uint32_t uniqueStreamId, void* buffer)
{
    ASSERT(context);
    ASSERT(uniqueStreamId >= INDEX_FIRST_FILE && uniqueStreamId < context->m_entries.Count());
    const ArcEntry& entry = context->m_entries[uniqueStreamId];
    ASSERT(IsUsed(entry) && entry.size);
    // Reads all stored bytes, trailer included, so the buffer needs room for entry.size. The CRC
    // returned is the recorded one; comparing it with the data is left to the caller.
    context->m_procs.readStream(context->m_user, entry.offset, buffer, entry.size);
    return entry.crc;
}

// Creates or replaces one stream. Ids that share a file share its chain, so a write through one of
// them is seen through all. The returned index can be used as the stream's identifier.
uint32_t ArchiveWriteStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                            const void* bytes, uint32_t size, uint32_t extraBytes)
{
    ASSERT(context);
    ASSERT(context->m_writable);
    ASSERT_MSG(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    ASSERT(stream < 256);
    ASSERT_MSG(extraBytes <= size, "extraBytes <= size");
    ASSERT(bytes || !size);
    if (!context->m_dirty)
        context->MarkDirty();
    context->IndexBuild();
    uint32_t index;
    if (ArcNode* node = context->IndexFind(fileId)) {
        index = context->FindStreamEntry(node->mftIndex, stream);
        if (!index)
            index = context->NewEntry(node->mftIndex, stream);
    } else {
        index = context->NewEntry(0, stream);
        context->IndexAdd(fileId, index);
    }
    // Replaces the old extent when the stream existed. An empty stream keeps its entry, with
    // offset and CRC 0, and writes nothing.
    context->AllocEntry(index, size, extraBytes, size ? CrcCompute(0, bytes, size) : 0);
    if (size)
        context->m_procs.write(context->m_user, context->m_entries[index].offset, bytes, size);
    // Comes after the data has been handed to the write callback, so the flush a commit asks for
    // follows the data its table describes.
    context->CommitIfReady();
    return index;
}

bool ArchiveLinkFile(ArchiveContext* context, uint32_t linkFileId, uint32_t existingFileId)
{
    ASSERT(context);
    ASSERT(context->m_writable);
    ASSERT_MSG(linkFileId != FILE_ID_UNUSED && existingFileId != FILE_ID_UNUSED,
               "fileId != FILE_ID_UNUSED");
    context->IndexBuild();
    ArcNode* existing = context->IndexFind(existingFileId);
    if (!existing)
        return false;
    if (linkFileId == existingFileId)
        return true;
    // Copied before names are removed. If linkFileId already names this same file, the removal
    // leaves existingFileId in place, so last is 0 and the chain is kept.
    const uint32_t index = existing->mftIndex;
    uint32_t last;
    if (context->IndexRemove(linkFileId, &last) && last)
        context->DeleteChain(last);
    context->IndexAdd(linkFileId, index);
    if (!context->m_dirty)
        context->MarkDirty();
    context->CommitIfReady();
    return true;
}

// Removes one name; the streams go only with the last one. Deleting id 5 of a file named 5 and 9
// leaves the data reachable through 9.
bool ArchiveDeleteFile(ArchiveContext* context, uint32_t fileId)
{
    ASSERT(context);
    ASSERT(context->m_writable);
    ASSERT_MSG(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    context->IndexBuild();
    uint32_t last;
    if (!context->IndexRemove(fileId, &last))
        return false;
    if (last)
        context->DeleteChain(last);
    if (!context->m_dirty)
        context->MarkDirty();
    context->CommitIfReady();
    return true;
}

bool ArchiveGetIdRange(ArchiveContext* context, uint32_t fileId, uint32_t* lowest,
                       uint32_t* highest)
{
    ASSERT(context);
    ASSERT_MSG(fileId != FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    const uint32_t mftIndex = context->IndexLookup(fileId);
    if (!mftIndex)
        return false;
    // The usual case, answered without building the index, so this query stays cheap on an
    // unchanged archive.
    if (context->IsNamedOnce(mftIndex)) {
        *lowest = fileId;
        *highest = fileId;
        return true;
    }
    context->IndexBuild();
    ArcNode* node = context->IndexFind(fileId);
    uint32_t low = fileId;
    uint32_t high = fileId;
    for (ArcNode* n = context->m_mftArray[node->mftIndex].head; n; n = n->nextInMft) {
        low = std::min(low, n->fileId);
        high = std::max(high, n->fileId);
    }
    *lowest = low;
    *highest = high;
    return true;
}

void ArchiveSetAutoCommit(ArchiveContext* context, bool on)
{
    ASSERT(context);
    context->m_autoCommit = on;
    // Pending changes are committed for either value of on, so switching the setting off also
    // writes what has gathered so far.
    if (context->m_dirty && context->m_writeState == STATE_READY)
        context->Commit();
}

// Appends one record for each stream of each file, in bucket order and not by id. It builds the
// index even though nothing changes.
void ArchiveListFiles(ArchiveContext* context, TArray<ArchiveFileRec>* list)
{
    ASSERT(context);
    ASSERT(list);
    context->IndexBuild();
    list->Reserve(list->Count() + LIST_RESERVE_EXTRA);
    for (unsigned b = 0; b < context->m_buckets.Count(); ++b) {
        for (ArcNode* node = context->m_buckets[b]; node; node = node->nextInBucket) {
            uint32_t low = node->fileId;
            uint32_t high = node->fileId;
            for (ArcNode* n = context->m_mftArray[node->mftIndex].head; n; n = n->nextInMft) {
                low = std::min(low, n->fileId);
                high = std::max(high, n->fileId);
            }
            // A file with several names is met once for each; only the highest id lists it. For
            // ids 5 and 9 the node of 5 is skipped.
            if (high != node->fileId)
                continue;
            for (uint32_t i = node->mftIndex; i; i = context->m_entries[i].nextStream) {
                const ArcEntry& e = context->m_entries[i];
                ArchiveFileRec* rec = list->New();
                rec->offset = e.offset;
                rec->bytes = e.size + e.extraBytes;
                rec->stream = e.stream;
                rec->copyFlags = 0;
                rec->zero = 0;
                rec->lowestId = low;
                rec->highestId = high;
            }
        }
    }
}

void ArchiveRequestRepair(ArchiveContext* context)
{
    ASSERT(context);
    ASSERT(context->m_writable);
    context->m_header.flags |= ARC_HEADER_FLAG_REPAIR;
    // During a commit the flag waits in memory and goes out with the header write that the commit
    // still makes.
    if (context->m_writeState == STATE_READY)
        context->WriteHeaderTail();
}

void ArchiveCommitStep(ArchiveContext* context, unsigned code)
{
    ASSERT(context);
    context->CommitStep(code);
}

void ArchiveIoFailed(ArchiveContext* context)
{
    ASSERT(context);
    LOG_AT(2, "Archive write failed; the next open verifies every stream");
    // Whatever the failed write held, the next open checks every stream.
    context->m_header.flags |= ARC_HEADER_FLAG_REPAIR;
    // With nothing pending and no commit running there is no later step to catch the failure, so
    // the header is written again now, with the repair flag.
    if (context->m_writeState == STATE_READY && !context->m_dirty) {
        // Every change is committed: what failed was a header write.
        context->WriteHeaderTail();
        return;
    }
    // The running or the next commit may name what failed: it must not land.
    context->m_ioFailed = true;
}

// True from the start of a commit until its marker step or its abandonment.
bool ArchiveIsCommitting(const ArchiveContext* context)
{
    return context->m_writeState != STATE_READY;
}

// False during a commit unless new changes came in, so a caller waiting for everything to be on
// disk has to check ArchiveIsCommitting as well.
bool ArchiveIsDirty(const ArchiveContext* context)
{
    return context->m_dirty;
}

// Advances when a commit starts, not when it ends, and an abandoned commit does not set it back.
uint32_t ArchiveGetGeneration(const ArchiveContext* context)
{
    return context->m_descriptor.generation;
}

uint64_t ArchiveGetTop(const ArchiveContext* context)
{
    return context->m_space.Top();
}
