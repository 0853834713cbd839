// The space manager: a table of every buffer by address and a queue of the
// given-back ones, largest on top, under one lock. The queue's heap array
// grows in the containers' default step of 64.
#include "base/rtl/space.h"

#include "base/os/win32/oscritsect.h"
#include "base/rtl/hash.h"
#include "base/rtl/priq.h"
#include "base/rtl/rtlmem.h"

namespace {

struct CSpace : THashKeyVal<uintptr_t>
{
    CHashLink m_hashLink;
    // The queue orders smallest first; the negated size puts the largest
    // buffer on top (sizes stay below 2^31, so the signed order holds).
    TPriority<uint32_t> m_released;
    void* m_data = nullptr;
    unsigned m_bytes = 0;
};

uint32_t HashData(const void* data)
{
    return HashKey64(uint64_t(uintptr_t(data)));
}

class CSpaceMgr
{
  public:
    ~CSpaceMgr();

    void Add(CSpace* space)
    {
        space->SetValue(uintptr_t(space->m_data));
        m_table.Add(space, HashData(space->m_data));
    }
    CSpace* Find(const void* data) const
    {
        return m_table.Find(HashData(data), THashKeyVal<uintptr_t>(uintptr_t(data)));
    }
    static uint32_t Priority(unsigned bytes) { return 0u - bytes; }

    CritSect m_lock;
    HASHTABLE_DECLARE(CSpace, THashKeyVal<uintptr_t>, m_hashLink) m_table;
    PRIQ_DECLARE(CSpace, m_released) m_released;
};

CSpaceMgr::~CSpaceMgr()
{
    for (CSpace* space = m_table.Head(); space; space = m_table.Next(space))
        ASSERT_MSG(space->m_released.IsLinked(), "spaceReleased");
    m_released.Clear();
    while (CSpace* space = m_table.Head()) {
        m_table.Remove(space);
        MEM_FREE(space->m_data);
        MEM_DELETE(space);
    }
    m_table.Destroy();
}

CSpaceMgr& GetMgr()
{
    // Made on first use, so that static initialisers may already allocate;
    // destroyed at exit after everything made later.
    static CSpaceMgr s_mgr;
    return s_mgr;
}

} // namespace

void* SpaceAlloc(unsigned bytes, bool zero)
{
    ASSERT_MSG(bytes > 0, "bytes > 0");
    CSpaceMgr& mgr = GetMgr();
    void* data;
    {
        CCritSectLock lock(&mgr.m_lock);
        CSpace* space = bytes <= SPACE_KEEP_BYTES ? mgr.m_released.Dequeue() : nullptr;
        if (space && space->m_bytes < bytes) {
            // Every kept buffer is smaller: grow the largest (its contents
            // are not kept), in place when the allocator can.
            mgr.m_table.Remove(space);
            void* grown = ArrayRealloc(space->m_data, bytes);
            if (grown != space->m_data)
                MEM_FREE(space->m_data);
            space->m_data = grown;
            space->m_bytes = bytes;
            mgr.Add(space);
        } else if (!space) {
            space = MEM_NEW(CSpace);
            space->m_data = MEM_ALLOC(bytes);
            space->m_bytes = bytes;
            mgr.Add(space);
        }
        data = space->m_data;
    }
    if (zero)
        MemZero(data, bytes);
    return data;
}

void SpaceFree(void* data)
{
    CSpaceMgr& mgr = GetMgr();
    CCritSectLock lock(&mgr.m_lock);
    CSpace* space = mgr.Find(data);
    ASSERT_MSG(space, "space");
    ASSERT_MSG(!space->m_released.IsLinked(), "!spaceReleased");
    if (space->m_bytes <= SPACE_KEEP_BYTES) {
        mgr.m_released.SetPriority(space, CSpaceMgr::Priority(space->m_bytes));
        mgr.m_released.Insert(space);
        return;
    }
    mgr.m_table.Remove(space);
    MEM_FREE(space->m_data);
    MEM_DELETE(space);
}

void SpaceGetCounts(unsigned* buffers, unsigned* kept, size_t* keptBytes)
{
    CSpaceMgr& mgr = GetMgr();
    CCritSectLock lock(&mgr.m_lock);
    unsigned count = 0;
    size_t bytes = 0;
    for (CSpace* space = mgr.m_table.Head(); space; space = mgr.m_table.Next(space)) {
        ++count;
        if (space->m_released.IsLinked())
            bytes += space->m_bytes;
    }
    if (buffers)
        *buffers = count;
    if (kept)
        *kept = mgr.m_released.Count();
    if (keptBytes)
        *keptBytes = bytes;
}
