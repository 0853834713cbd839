// Inside the archive container: shared by the container (archive.cpp) and
// its repair (arcrepair.cpp). Nothing outside these two includes it.
#pragma once

#include "base/rtl/btree.h"
#include "base/rtl/exe/archive.h"

// An extent of the file; sizes here are multiples of the block size.
struct ArcExtent
{
    uint64_t offset;
    uint64_t size;
};

struct ArcExtentRec
{
    ArcExtent extent;
    ArcExtentRec* next;
};

// A first-in first-out list of extent records.
struct ArcExtentList
{
    ArcExtentRec* head = nullptr;
    ArcExtentRec* tail = nullptr;

    bool Empty() const { return !head; }
    void PushTail(ArcExtentRec* rec);
    ArcExtentRec* PopHead();
    // Moves every record of `other` to the end of this list.
    void AppendList(ArcExtentList* other);
};

// The free-space manager: free extents below the top in two ordered sets,
// and the extents waiting for a commit to become free.
class CArcSpace
{
  public:
    CArcSpace() = default;
    CArcSpace(const CArcSpace&) = delete;
    CArcSpace& operator=(const CArcSpace&) = delete;
    ~CArcSpace();

    // Empty: nothing free, top 0.
    void Reset(uint32_t blockSize);
    uint64_t RoundUp(uint64_t bytes) const;
    uint64_t Top() const { return m_top; }
    uint32_t BlockSize() const { return m_blockSize; }

    // Best fit for `bytes` (nonzero), else at the top.
    uint64_t Alloc(uint64_t bytes);
    // Puts the extent on the pending list.
    void Free(uint64_t offset, uint64_t bytes);
    // The pending list goes to the end of the committing list.
    void BeginCommit();
    // The committing list becomes free space (its commit has completed).
    void ReleaseCommitting();
    // The committing list goes back to the front of the pending list (its
    // commit did not land).
    void RestoreCommitting();
    // Starts from the used extents of a loaded table, sorted by offset: the
    // gaps between them become free; the top is the end of the last.
    void Start(const ArcExtent* extents, unsigned count);
    // Start in steps: the used extents one at a time in order of offset (on
    // an empty manager), then the finish.
    void StartAdd(const ArcExtent& extent);
    void StartFinish();

    // The free extents in order of offset (diagnostics).
    void GetFreeExtents(TArray<ArcExtent>* extents) const;

  private:
    ArcExtentRec* NewRec(uint64_t offset, uint64_t size);
    void SpareRec(ArcExtentRec* rec);
    void InsertFree(const ArcExtent& extent);
    void RemoveFree(const ArcExtent& extent);
    void ReleaseOne(const ArcExtent& extent);
    void ClearLists();

    uint32_t m_blockSize = ARC_BLOCK_SIZE_NEW;
    uint64_t m_top = 0;
    CBTree m_bySize;
    CBTree m_byOffset;
    bool m_treesReady = false;
    ArcExtentList m_pending;
    ArcExtentList m_committing;
    ArcExtentRec* m_spare = nullptr;
    unsigned m_spareCount = 0;
};

// One name of a file in the index.
struct ArcNode
{
    ArcNode* prevInMft;
    ArcNode* nextInMft;
    ArcNode* nextInBucket;
    uint32_t fileId;
    uint32_t slot;
    uint32_t mftIndex;
};

// The names of one MFT index.
struct ArcMftRef
{
    ArcNode* head;
    uint32_t refCount;
};

struct ArcSlot
{
    uint32_t fileId;
    uint32_t mftIndex;
};

// A table of records (the MFT's entries, the directory's slots) that is read
// in place: at first a private mapping of the file's bytes, so that a load
// allocates and copies nothing for each record; copied into memory of its own
// (Own) before the table grows and before the container first changes the
// file, whose writes could otherwise show through the pages of the mapping
// that were never written.
template <class T>
class TArcTable
{
  public:
    explicit TArcTable(unsigned growStep) : m_own(growStep) {}
    ~TArcTable() { Unmap(); }
    TArcTable(const TArcTable&) = delete;
    TArcTable& operator=(const TArcTable&) = delete;

    unsigned Count() const { return m_mapped ? m_mappedCount : m_own.Count(); }
    unsigned Bytes() const { return Count() * unsigned(sizeof(T)); }
    T* Ptr() { return m_mapped ? m_mapped : m_own.Ptr(); }
    const T* Ptr() const { return m_mapped ? m_mapped : m_own.Ptr(); }
    T* Term() { return Ptr() + Count(); }
    const T* Term() const { return Ptr() + Count(); }
    T& operator[](unsigned index)
    {
        ASSERT_MSG(index < Count(), "index < m_count");
        return Ptr()[index];
    }
    const T& operator[](unsigned index) const
    {
        ASSERT_MSG(index < Count(), "index < m_count");
        return Ptr()[index];
    }
    bool IsMapped() const { return m_mapped != nullptr; }

    T* New()
    {
        Own();
        return m_own.New();
    }
    // New records are not initialised.
    void SetCount(unsigned count)
    {
        if (m_mapped && count <= m_mappedCount) {
            m_mappedCount = count;
            return;
        }
        Own();
        m_own.SetCount(count);
    }
    void Truncate(unsigned count) { SetCount(count < Count() ? count : Count()); }
    // Empty, the mapping let go of.
    void Reset()
    {
        Unmap();
        m_own.Truncate(0);
    }

    // Takes `count` records mapped at `records` (the owner's map procedure
    // made the mapping of `bytes`, and unmap lets go of it).
    void Adopt(T* records, unsigned count, uint32_t bytes,
               void (*unmap)(void* user, void* address, uint32_t bytes), void* user)
    {
        Unmap();
        m_own.Truncate(0);
        m_mapped = records;
        m_mappedCount = count;
        m_mappedBytes = bytes;
        m_unmap = unmap;
        m_user = user;
    }
    void Own()
    {
        if (!m_mapped)
            return;
        m_own.SetCount(m_mappedCount);
        MemCopy(m_own.Ptr(), m_mapped, size_t(m_mappedCount) * sizeof(T));
        Unmap();
    }

  private:
    void Unmap()
    {
        if (m_mapped)
            m_unmap(m_user, m_mapped, m_mappedBytes);
        m_mapped = nullptr;
        m_mappedCount = 0;
    }

    TArray<T> m_own;
    T* m_mapped = nullptr;
    unsigned m_mappedCount = 0;
    uint32_t m_mappedBytes = 0;
    void (*m_unmap)(void* user, void* address, uint32_t bytes) = nullptr;
    void* m_user = nullptr;
};

// Write states.
const unsigned STATE_READY = 0;
const unsigned STATE_FLUSHING = 1; // table written, waiting for the first flush
const unsigned STATE_MARKING = 2;  // header written, waiting for the marker

struct ArchiveContext
{
    ArchiveContext();
    ~ArchiveContext();
    ArchiveContext(const ArchiveContext&) = delete;
    ArchiveContext& operator=(const ArchiveContext&) = delete;

    // Loading (validation rules of the format).
    bool LoadMft(uint64_t offset, uint32_t size, uint32_t* generation);
    bool LoadDirectory();
    bool LoadDirectoryIfUsed();
    bool HasUsedFiles() const;
    void StartSpace();
    bool Repair(bool full, ArchiveProgressProc progress);
    void Create();

    // Entries.
    bool IsFixedLocation(uint32_t mftIndex) const { return mftIndex == INDEX_HEADER; }
    uint32_t NewEntry(uint32_t firstIndex, unsigned stream);
    uint32_t FindStreamEntry(uint32_t firstIndex, unsigned stream) const;
    void AllocEntry(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc);
    void DeleteChain(uint32_t firstIndex);
    void FreeEntry(uint32_t mftIndex);
    void ResetTables();
    void ResetFixedEntry(uint32_t mftIndex);

    // The index. Until IndexBuild, after the load of a sorted directory, only
    // IndexLookup and IsNamedOnce answer (from the slots and two bitmaps).
    bool LoadSortedDirectory(const uint8_t* bytes);
    void IndexBuild();
    uint32_t IndexLookup(uint32_t fileId) const; // the MFT index, or 0
    bool IsNamedOnce(uint32_t mftIndex) const;
    ArcNode* IndexFind(uint32_t fileId) const;
    void IndexAdd(uint32_t fileId, uint32_t mftIndex);
    void IndexAddAtSlot(uint32_t fileId, uint32_t mftIndex, uint32_t slot);
    bool IndexRemove(uint32_t fileId, uint32_t* lastMftIndex);
    void IndexRemoveAll(uint32_t mftIndex);
    void IndexSize();
    void IndexClear();
    ArcNode* IndexNewNode();
    bool IndexLinkNew(uint32_t fileId, uint32_t mftIndex, uint32_t slot);
    uint32_t NameCount(uint32_t mftIndex) const;

    // Tables read in place.
    template <class T>
    bool MapTable(TArcTable<T>* table, uint64_t offset, uint32_t bytes);
    // Copies the tables out of their mappings: before the first change.
    void OwnTables();

    // Changes and commits.
    void MarkDirty();
    void Commit();
    void CommitIfReady();
    void CommitStep(unsigned code);
    void AbandonCommit();
    void WriteHeaderTail();

    ArcHeader m_header{};
    ArcDescriptor m_descriptor{};
    TArcTable<ArcEntry> m_entries{10};
    TArray<uint32_t> m_freeEntries{64};
    TArcTable<ArcSlot> m_slots{32};
    TArray<uint32_t> m_freeSlots{64};
    TArray<ArcMftRef> m_mftArray{32};
    TArray<ArcNode*> m_buckets;
    TArray<ArcNode*> m_nodeBlocks;
    ArcNode* m_hashUnusedList = nullptr;
    // Nodes of the newest block not handed out yet (never on the unused list).
    ArcNode* m_freshNodes = nullptr;
    unsigned m_freshCount = 0;
    unsigned m_nodeTotal = 0;
    unsigned m_nameCount = 0;
    bool m_indexBuilt = true;
    // Before IndexBuild: one bit an MFT index, set when a slot names it, and
    // when a second slot names it.
    TArray<uint32_t> m_named;
    TArray<uint32_t> m_namedTwice;
    CArcSpace m_space;
    // The used extents of the table LoadMft loaded last, by offset, for
    // StartSpace; unless the table itself had them in order.
    TArray<ArcExtent> m_loadedExtents;
    bool m_loadedInOrder = false;

    ArchiveProcs m_procs{};
    void* m_user = nullptr;
    uint64_t m_fileSize = 0;
    bool m_writable = false;
    bool m_autoCommit = true;
    bool m_dirty = false;
    bool m_ioFailed = false;
    unsigned m_writeState = STATE_READY;
    // Where the header on disk names the table (the last commit that landed).
    uint64_t m_committedMftOffset = 0;
    uint32_t m_committedMftSize = 0;
};
