/*
 * Keeps the process-wide table of handle records and the reference counts of the objects behind
 * them. Creating a handle adds a reference and takes a record from a free list or a new chunk;
 * look-ups check the record's key without locking; closing drops the reference, then returns the
 * record. The lock guards the lists and counters, not the records in use, so a handle must not be
 * closed while another thread is using it. When the last handle closes, all chunks are freed.
 */
#include "base/rtl/handle.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlstr.h"

#include <new>

namespace {

const uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

struct HandleChunk
{
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink<HandleChunk> link;
};

#define marrsize(type, field) (sizeof(type::field) / sizeof(type::field[0]))

// The table, guarded by the handle lock. It is made on first use and never
// torn down, so handles may still be closed by exit-time destructors.
struct CHandleTable
{
    CHandleTable() : m_chunkList(LINK_OFFSET(HandleChunk, link)) { CritSectInit(&m_lock); }

    CritSect m_lock;
    TList<HandleChunk> m_chunkList;
    unsigned m_chunkCount = 0;
    unsigned m_allocCount = 0;
    HandleRec* m_freeList[2] = {};
    unsigned m_freeSelect = 0; // the list that receives closed records
};

CHandleTable& Table()
{
    alignas(CHandleTable) static unsigned char s_storage[sizeof(CHandleTable)];
    // Built in static storage by placement new, so no destructor is ever registered for it; the
    // language makes the first call initialise it once, even with several threads.
    static CHandleTable* s_table = new (s_storage) CHandleTable;
    return *s_table;
}

// While a record is free its type-name word links the free list.
inline HandleRec* FreeNext(const HandleRec* rec)
{
    return reinterpret_cast<HandleRec*>(const_cast<char*>(rec->typeName));
}

inline void FreePush(HandleRec** list, HandleRec* rec)
{
    // The null object is what makes HandleLookup stop on a stale handle while the record is free.
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    rec->typeName = reinterpret_cast<const char*>(*list);
    *list = rec;
}

inline HandleRec* FreePop(HandleRec** list)
{
    HandleRec* rec = *list;
    if (rec)
        *list = FreeNext(rec);
    return rec;
}

// Takes a free record, allocating a chunk when both free lists are empty.
HandleRec* RecordAlloc(CHandleTable& table)
{
    // Records are taken from one list while closed ones go to the other, so a closed record is not
    // reused until the first list runs dry and the two swap roles.
    HandleRec** source = &table.m_freeList[table.m_freeSelect ^ 1];
    if (HandleRec* rec = FreePop(source))
        return rec;
    table.m_freeSelect ^= 1;
    source = &table.m_freeList[table.m_freeSelect ^ 1];
    if (HandleRec* rec = FreePop(source))
        return rec;

    // With both lists empty every record must be in use: two chunks mean 512 handles. The caller
    // raises the count only afterwards.
    ASSERT_MSG(table.m_allocCount == table.m_chunkCount * marrsize(HandleChunk, rec),
               "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    HandleChunk* chunk = MEM_NEW(HandleChunk);
    table.m_chunkList.LinkTail(chunk);
    ++table.m_chunkCount;
    // Record 0 goes straight to the caller; the other 255 are pushed, so record 255 is handed out
    // next.
    for (unsigned i = 1; i < HANDLE_CHUNK_RECORDS; ++i)
        FreePush(source, &chunk->rec[i]);
    return &chunk->rec[0];
}

void HandleCloseRecord(HandleRec* rec)
{
    ASSERT_MSG(rec->object, "rec->object");
    CRefObj* object = rec->object;
    // Runs outside the lock, since this may destroy the object, and a destructor may close handles
    // of its own. This record still counts as in use, so such a close cannot free the chunk it
    // lies in.
    object->DecRef();

    HandleCloseProc closeProc = rec->closeProc;
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    // The procedure sees a record with no object, but one not yet on a free list, so it cannot be
    // reused meanwhile.
    if (closeProc)
        closeProc(rec);

    CHandleTable& table = Table();
    CCritSectLock lock(&table.m_lock);
    FreePush(&table.m_freeList[table.m_freeSelect], rec);
    ASSERT_MSG(table.m_allocCount, "s_allocCount");
    if (--table.m_allocCount)
        return;
    // The last handle closed: every chunk goes.
    table.m_chunkCount = 0;
    while (HandleChunk* chunk = table.m_chunkList.Head()) {
        table.m_chunkList.Unlink(chunk);
        MEM_DELETE(chunk);
    }
    // Both lists pointed into the chunks just freed.
    table.m_freeList[0] = table.m_freeList[1] = nullptr;
}

} // namespace

// ----- Reference-counted objects -----

CRefObj::~CRefObj()
{
    ASSERT_MSG(!m_refCount, "!m_refCount");
}

void CRefObj::IncRef()
{
    m_refCount.fetch_add(1);
}

void CRefObj::DecRef()
{
    // The subtraction returns the old value, so exactly one thread sees 1 and deletes; an old
    // value of 0 is one release too many.
    uint32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT_MSG(prevCount, "prevCount");
    if (prevCount == 1)
        delete this;
}

void* CRefObj::operator new(size_t bytes)
{
    return MEM_ALLOC(bytes);
}

void CRefObj::operator delete(void* block)
{
    MEM_FREE(block);
}

// ----- Handles -----

HandleRec* HandleCreate(CRefObj* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc)
{
    ASSERT_MSG(object, "object");
    object->IncRef();

    HandleRec* rec;
    {
        CHandleTable& table = Table();
        CCritSectLock lock(&table.m_lock);
        // Once off the free list the record belongs to this call alone, so its fields are filled
        // in after the lock is released.
        rec = RecordAlloc(table);
        ++table.m_allocCount;
        ASSERT_MSG(table.m_allocCount, "s_allocCount");
    }

    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->object = object;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObj* HandleLookup(HandleRec* handle, uint32_t accessKey)
{
    if (!handle)
        return nullptr;
    HandleRec* rec = handle;
    ASSERT_MSG(rec->object, "rec->object");
    // A record made with HANDLE_KEY_FILE has key 0x66696C65, so a look-up with any other key ends
    // in ErrAssert; a record with key 0 accepts all.
    if (rec->accessKey && rec->accessKey != accessKey) {
        char text[80];
        StrPrintfA(text, ArraySize(text),
                   "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)", accessKey,
                   rec->accessKey, unsigned(uintptr_t(rec->object)));
        ErrAssert(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(HandleRec* handle)
{
    ASSERT_MSG(handle, "handle");
    HandleCloseRecord(handle);
}

void HandleCloseSafe(HandleRec* handle)
{
    if (handle)
        HandleCloseRecord(handle);
}

HandleRec* HandleDuplicate(HandleRec* handle)
{
    ASSERT_MSG(handle, "handle");
    HandleRec* rec = handle;
    ASSERT_MSG(rec->object, "rec->object");
    HandleRec* duplicate = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc,
                                        rec->duplicateProc);
    // Called last, when the new record is complete and holds its own reference.
    if (rec->duplicateProc)
        rec->duplicateProc(rec, duplicate);
    return duplicate;
}

void HandleGetCounts(unsigned* chunkCount, unsigned* allocCount)
{
    CHandleTable& table = Table();
    CCritSectLock lock(&table.m_lock);
    if (chunkCount)
        *chunkCount = table.m_chunkCount;
    if (allocCount)
        *allocCount = table.m_allocCount;
}
