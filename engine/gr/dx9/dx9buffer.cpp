// Vertex and index buffers: one allocator per device context packs ranges
// into shared 256 KB buffers (dedicated buffers for large ranges), keeps
// per-frame ranges apart from lasting ones, recycles once per frame and
// discards idle or fragmented buffers. On top of it: the geosets' cached
// ranges, software transformation of matrix groups, triangle sorting and the
// per-draw ranges of dynamic geometry.
#include <algorithm>
#include <bit>
#include <new>
#include <unordered_map>

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// A range of this size or more gets a buffer of its own. As the limit lies below
// BUFFER_SHARED_SIZE, every smaller range is sure to fit a new, empty shared buffer.
const uint32_t CLASS_LIMIT = BUFFER_SHARED_SIZE * 2 / 3; // 174,762
// Lock passes the discard and no-overwrite hints, which Direct3D 9 accepts on dynamic buffers
// only. Write-only means the contents can't be read back through a lock.
const uint32_t USAGE = D3D9_USAGE_WRITEONLY | D3D9_USAGE_DYNAMIC;

// Scratch storage of the triangle sort, shared by every context.
// A triangle of the sort's scratch copy.
struct SortTriangle
{
    // Must stay exactly three 16-bit indices without padding, since IDxBufferSortTriangles copies
    // the index list straight into an array of these.
    uint16_t v[3];
};
// Per triangle, in order: the depth key (descending) above the triangle's place
// among the geoset's triangles ordered by their indices, so that one integer
// compare gives the whole order.
TArray<uint64_t> s_sortKeys;

// The depth as a word that orders like the depth, larger depths first. Both
// zeros count as one; a NaN (from bad vertex data) sorts at depth 0, as an
// index past the vertices does, rather than breaking the order of the rest.
// Integer steps without branches, so that the loop over the vertices runs
// in vectors.
uint32_t SortDepthWord(float depth)
{
    // Worked through: 2.0 is 0x40000000 and ends as 0x3FFFFFFF, 1.0 is 0x3F800000 and ends as
    // 0x407FFFFF, zero ends as 0x7FFFFFFF, and -1.0 ends as 0xBF800000. An ascending sort of the
    // words therefore puts the larger depth first.
    uint32_t bits = std::bit_cast<uint32_t>(depth);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // The subtraction wraps a zero magnitude to 0xFFFFFFFF, so one unsigned compare rejects both
    // zeros and NaNs, whose magnitudes lie above 0x7F800000. Infinity is exactly 0x7F800000 and is
    // kept.
    bits = (magnitude - 1u < 0x7F800000u) ? bits : 0u; // NaNs and -0 become +0
    // Negative floats grow in magnitude as they fall, so all their bits are flipped; for the
    // others just the sign bit is set, which puts them above every negative.
    bits ^= uint32_t(int32_t(bits) >> 31) | 0x80000000u; // ascending
    return ~bits;                                        // descending
}

bool SortIndicesLess(const SortTriangle& x, const SortTriangle& y)
{
    if (x.v[0] != y.v[0])
        return x.v[0] < y.v[0];
    if (x.v[1] != y.v[1])
        return x.v[1] < y.v[1];
    return x.v[2] < y.v[2];
}

// Packs the three indices so that one compare gives the same order as SortIndicesLess: (1, 2, 3)
// becomes 0x000100020003. The two must stay in step, as one tests whether a list is in order and
// the other sorts it.
uint64_t SortIndicesKey(const SortTriangle& t)
{
    return uint64_t(t.v[0]) << 32 | uint64_t(t.v[1]) << 16 | t.v[2];
}

// These arrays are overwritten by each sorted draw and shared by every context, so two sorted
// draws must not be prepared at the same time.
TArray<uint16_t> s_sortIndices;
TArray<float> s_depths;
TArray<uint32_t> s_depthWords;

// What a sorted draw (a geoset of a model's submodel in a view) had last:
// the indices it was given, its triangles ordered by their indices (and
// the same with indices past the vertices clamped to the entry of depth
// 0), the depth words of its vertices, and its order: the triangles'
// places, farthest first, and the indices written in that order. The next
// frame builds its keys in that order, so that an insertion sort only
// moves what the camera or the model changed; when neither the indices
// nor the depths changed, the indices written last are the answer. Orders
// not used between two frames are dropped.
struct SortOrderKey
{
    // The depths depend on the view and on the model's placement as well as on the geoset, so each
    // combination keeps its own order.
    uint32_t geoset, view, model, submodel;
    bool operator==(const SortOrderKey&) const = default;
};

struct SortOrderKeyHash
{
    size_t operator()(const SortOrderKey& k) const
    {
        uint64_t h = (uint64_t(k.geoset) << 32 | k.model) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(k.view) << 32 | k.submodel) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        // Folds high bits into the low ones, which would otherwise be lost to the cast where
        // size_t has 32 bits.
        return size_t(h ^ (h >> 29));
    }
};

struct SortOrder
{
    // No sort mode has this value (they run from 0 to 2), so a newly made entry never passes for
    // the previous input and always gets a full sort.
    int key = -1;
    unsigned vertexCount = 0;
    // Kept as it was given, before sorting, so that the next draw can compare its own indices with
    // it.
    TArray<uint16_t> input;
    TArray<SortTriangle> triangles;
    TArray<SortTriangle> clamped;
    TArray<uint32_t> words;
    // Always a permutation of 0 to count - 1, indexing both triangles and clamped.
    TArray<uint32_t> order;
    TArray<uint16_t> output;
    bool used = false;
};

std::unordered_map<SortOrderKey, SortOrder, SortOrderKeyHash> s_sortOrders;

// Sorts keys that are mostly in order already: an insertion sort, which
// hands over to a full sort once the moves show the order changed too much.
void SortNearlySorted(uint64_t* keys, unsigned count)
{
    // Allows about four moves per key before the insertion sort is given up, which keeps its cost
    // linear in the count; 100 keys may make 400 moves.
    size_t budget = size_t(count) * 4;
    for (unsigned i = 1; i < count; ++i) {
        const uint64_t v = keys[i];
        if (keys[i - 1] <= v)
            continue;
        unsigned j = i;
        for (; j > 0 && keys[j - 1] > v; --j) {
            keys[j] = keys[j - 1];
            if (!budget--) {
                // At this point the key just moved stands in two places and v in none. Writing v
                // into the gap makes the array complete again before the full sort, or one
                // triangle would be drawn twice and another lost.
                keys[j - 1] = v;
                std::sort(keys, keys + count);
                return;
            }
        }
        keys[j] = v;
    }
}

bool SameBytes(const void* a, const void* b, size_t bytes)
{
    return !bytes || MemCmp(a, b, bytes) == 0;
}

// Callbacks are fetched through this on each use rather than held here.
const DdiCallbacks& Cb()
{
    return DxCallbacks();
}

// Callback slots are stored under one generic function type. T must be the slot's real signature,
// because the cast can't be checked by the compiler.
template <class T>
T Slot(DdiUnfilledProc proc)
{
    ASSERT_MSG(proc, "callback");
    return reinterpret_cast<T>(proc);
}

// A node alone in its ring points at itself. This lets RingLeave run on a node that has already
// left, which Tick relies on after DestroyBuffer has emptied the ring.
void RingInit(DxBufferAlloc* node)
{
    node->ringNext = node->ringPrev = node;
}

// Adds at the tail, just before the head that is embedded in the buffer. The range must be in no
// ring at this point, as its old neighbours are not updated.
void RingJoin(DxBuffer* buffer, DxBufferAlloc* alloc)
{
    DxBufferAlloc* head = &buffer->ring;
    alloc->ringPrev = head->ringPrev;
    alloc->ringNext = head;
    head->ringPrev->ringNext = alloc;
    head->ringPrev = alloc;
    alloc->buffer = buffer;
}

void RingLeave(DxBufferAlloc* alloc)
{
    alloc->ringPrev->ringNext = alloc->ringNext;
    alloc->ringNext->ringPrev = alloc->ringPrev;
    RingInit(alloc);
}

// Every member loses its buffer; the ring is left empty.
void RingReset(DxBuffer* buffer)
{
    DxBufferAlloc* head = &buffer->ring;
    while (head->ringNext != head) {
        DxBufferAlloc* member = head->ringNext;
        RingLeave(member);
        // The null buffer is how owners learn of the loss: IDxBufferPrepareGeoset tests it and
        // builds the range again. The range itself stays allocated until it is queued and freed by
        // Tick.
        member->buffer = nullptr;
    }
}

// Counts on each dedicated list's index coming directly after that of the shared list of the same
// kind.
unsigned ListIndex(bool isVertex, bool dedicated)
{
    return (isVertex ? DX_BUFFER_LIST_SHARED_VB : DX_BUFFER_LIST_SHARED_IB) + (dedicated ? 1 : 0);
}

// A buffer holds either a vertex or an index object, never both, so whichever pointer is set also
// tells its kind.
D3d9Result LockBuffer(DxBuffer* buffer, uint32_t offset, uint32_t bytes, void** data,
                      uint32_t flags)
{
    if (buffer->vertex)
        return buffer->vertex->Lock(offset, bytes, data, flags);
    return buffer->index->Lock(offset, bytes, data, flags);
}

} // namespace

// ---------------------------------------------------------------------------
// Allocator

DxBufferAllocator::DxBufferAllocator()
{
    BlockPoolInit(&pool);
}

DxBufferAllocator::~DxBufferAllocator()
{
    // Buffers go first, while the ranges in their rings still exist to be unlinked. The pool goes
    // last because it holds the memory of the ranges.
    while (DxBuffer* buffer = allBuffers.Head())
        DestroyBuffer(buffer);
    while (DxBufferAlloc* alloc = allAllocs.Head()) {
        alloc->guardValue = BUFFER_GUARD_FREED;
        // The loop takes the list's head anew each time, so it ends only because destroying a
        // range also takes it out of allAllocs.
        alloc->~DxBufferAlloc();
        BlockPoolFree(&pool, alloc);
    }
    BlockPoolDestroy(&pool);
}

// Returns a buffer linked into allBuffers but not yet into a class list, which is left to Alloc,
// or null on failure. It tries default memory, then default memory again after evicting managed
// resources, then system memory.
DxBuffer* DxBufferAllocator::CreateBuffer(DxContext* context, bool isVertex, uint32_t capacity,
                                          bool temporary)
{
    auto* buffer = MEM_NEW(DxBuffer);
    buffer->index = nullptr;
    buffer->vertex = nullptr;
    buffer->appendPos = buffer->bytesInUse = 0;
    buffer->lastBoundFrame = buffer->lastLockedFrame = 0;
    buffer->capacity = capacity;
    buffer->temporary = temporary;
    RingInit(&buffer->ring);
    buffer->ring.buffer = buffer;
    allBuffers.LinkTail(buffer);

    uint32_t usage =
        USAGE | (context->softwareVertexProcessing ? D3D9_USAGE_SOFTWAREPROCESSING : 0);
    const uint32_t pools[3] = {D3D9_POOL_DEFAULT, D3D9_POOL_DEFAULT, D3D9_POOL_SYSTEMMEM};
    D3d9Result result = D3D9_OK;
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            context->device->EvictManagedResources();
        if (isVertex)
            result = context->device->CreateVertexBuffer(capacity, usage, 0, pools[attempt],
                                                         &buffer->vertex);
        else
            result = context->device->CreateIndexBuffer(capacity, usage, D3D9_FMT_INDEX16,
                                                        pools[attempt], &buffer->index);
        // An internal driver error ends the attempts at once, since neither eviction nor another
        // pool would help; it is reported to the device below.
        if (!D3d9Failed(result) || result == D3D9_ERR_DRIVER_INTERNAL)
            break;
    }
    if (!D3d9Failed(result))
        return buffer;
    // Cleared so that DestroyBuffer doesn't release whatever a failed creation may have left in
    // the pointers.
    buffer->vertex = nullptr;
    buffer->index = nullptr;
    DestroyBuffer(buffer);
    if (result == D3D9_ERR_DRIVER_INTERNAL)
        IDxDeviceRaiseInternalError(context);
    else if (result == D3D9_ERR_OUT_OF_MEMORY)
        MemFatalOutOfMemory(__FILE__, __LINE__);
    return nullptr;
}

// Ranges still in the buffer outlive it with a null buffer pointer, so cached geoset entries stay
// readable and are replaced at their next draw.
void DxBufferAllocator::DestroyBuffer(DxBuffer* buffer)
{
    if (buffer->index)
        buffer->index->Release();
    if (buffer->vertex)
        buffer->vertex->Release();
    RingReset(buffer);
    MEM_DELETE(buffer); // the links leave their lists
}

// Finds room for count elements by first fit in the shared buffers of the same kind and lifetime,
// or creates a buffer. Returns null if that creation fails. The contents are undefined until the
// caller has locked and filled the range.
DxBufferAlloc* DxBufferAllocator::Alloc(DxContext* context, bool isVertex, uint32_t stride,
                                        uint32_t count, bool temporary)
{
    auto* alloc =
        new (BlockPoolAlloc(&pool, sizeof(DxBufferAlloc), "IDx9::DxBufferAlloc")) DxBufferAlloc{};
    RingInit(alloc);
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    uint32_t bytes = count * stride;
    // What the caller asked for, without alignment padding; size, set further down, includes the
    // padding and is what the buffer's accounting uses.
    alloc->used = bytes;
    allAllocs.LinkTail(alloc);
    // A temporary range is queued for release as soon as it exists: it lives until the next Tick
    // and needs no freeing by the caller.
    if (temporary)
        releaseList.LinkTail(alloc);

    bool dedicated = bytes >= CLASS_LIMIT;
    auto& list = classLists[ListIndex(isVertex, dedicated)];
    if (!dedicated) {
        for (DxBuffer* buffer = list.Head(); buffer; buffer = list.Next(buffer)) {
            // Temporary and lasting ranges never share a buffer, because Tick rewinds temporary
            // buffers as a whole and Lock discards their contents.
            if (bool(buffer->temporary) != temporary)
                continue;
            uint32_t free = buffer->capacity - buffer->appendPos;
            if (free < bytes)
                continue;
            // Rounds the offset up to a multiple of the stride, since draws address ranges in
            // whole elements. With appendPos 100 and stride 32, the remainder is 4, the padding 28
            // and the offset 128; at a multiple the outer modulo gives 0 instead of a full stride.
            uint32_t pad = (stride - buffer->appendPos % stride) % stride;
            if (free < bytes + pad)
                continue;
            RingJoin(buffer, alloc);
            alloc->size = bytes + pad;
            alloc->offset = buffer->appendPos + pad;
            buffer->bytesInUse += alloc->size;
            buffer->appendPos += alloc->size;
            return alloc;
        }
    }
    DxBuffer* buffer =
        CreateBuffer(context, isVertex, dedicated ? bytes : BUFFER_SHARED_SIZE, temporary);
    if (!buffer) {
        // The range is destroyed here rather than queued. It may already be in releaseList, and
        // its destructor must take it out before the memory returns to the pool.
        alloc->guardValue = BUFFER_GUARD_FREED;
        alloc->~DxBufferAlloc();
        BlockPoolFree(&pool, alloc);
        return nullptr;
    }
    list.LinkTail(buffer);
    RingJoin(buffer, alloc);
    alloc->offset = 0;
    alloc->size = bytes;
    buffer->bytesInUse = bytes;
    // Left at 0 for a dedicated buffer, so that Tick's test for fragmentation, which needs
    // appendPos above three quarters of the capacity, never picks one.
    buffer->appendPos = dedicated ? 0 : bytes;
    return alloc;
}

// Returns write access to the used part of the range, or null on failure, in which case the caller
// must not call Unlock.
void* DxBufferAllocator::Lock(DxContext* context, DxBufferAlloc* alloc)
{
    ASSERT_MSG(alloc, "alloc");
    DxBuffer* buffer = alloc->buffer;
    ASSERT_MSG(buffer, "buffer");
    uint32_t flags;
    // The first lock of a temporary buffer in a frame discards last frame's contents, so the
    // driver need not wait for draws still reading them. Later locks promise not to overwrite data
    // in use, which holds because Alloc only appends within a frame.
    if (buffer->temporary && buffer->lastLockedFrame != frameCounter)
        flags = D3D9_LOCK_DISCARD | D3D9_LOCK_NOSYSLOCK;
    else
        flags = D3D9_LOCK_NOOVERWRITE | D3D9_LOCK_NOSYSLOCK;
    // Adapters marked this way get a plain lock, which may wait for the GPU but needs no promise
    // about the contents.
    if (context->adapter.compatFlags & COMPAT_NO_LOCK_HINTS)
        flags = 0;
    void* data = nullptr;
    D3d9Result result = LockBuffer(buffer, alloc->offset, alloc->used, &data, flags);
    if (result == D3D9_ERR_DRIVER_INTERNAL) {
        IDxDeviceRaiseInternalError(context);
        return nullptr;
    }
    if (D3d9Failed(result))
        return nullptr;
    // Recorded only on success, so that after a failed first lock the next one still asks for a
    // discard.
    buffer->lastLockedFrame = frameCounter;
    return data;
}

void DxBufferAllocator::Unlock(DxBufferAlloc* alloc)
{
    DxBuffer* buffer = alloc->buffer;
    ASSERT_MSG(buffer, "buffer");
    if (buffer->vertex)
        buffer->vertex->Unlock();
    else
        buffer->index->Unlock();
}

// Marks the buffer as used in this frame, which keeps Tick from destroying it as idle, and moves
// it to the tail of allBuffers. A range that has lost its buffer is ignored.
void DxBufferAllocator::Touch(DxBufferAlloc* alloc)
{
    DxBuffer* buffer = alloc->buffer;
    if (!buffer)
        return;
    buffer->lastBoundFrame = frameCounter;
    allBuffers.Unlink(buffer);
    allBuffers.LinkTail(buffer);
}

// Release waits for the next Tick, so draws already prepared with the range can still use it.
// Queuing twice does no harm, nor does queuing a temporary range, which Alloc has queued already.
void DxBufferAllocator::QueueFree(DxBufferAlloc* alloc)
{
    ASSERT_MSG(alloc, "alloc");
    if (!alloc->releaseLink.IsLinked())
        releaseList.LinkTail(alloc);
}

// Works in a fixed order: queued ranges are freed first so that bytesInUse is right, then the
// buffers are judged by it, and the frame number moves on last.
void DxBufferAllocator::Tick()
{
    while (DxBufferAlloc* alloc = releaseList.Head()) {
        ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE,
                   "alloc->guardValue == BUFFER_GUARD_VALUE");
        if (DxBuffer* buffer = alloc->buffer) {
            // A range in a shared buffer is always smaller than the buffer, because larger
            // requests went to dedicated ones, so equal sizes identify a dedicated buffer.
            if (buffer->capacity == alloc->size)
                DestroyBuffer(buffer); // a dedicated buffer dies with its range
            else
                buffer->bytesInUse -= alloc->size;
        }
        alloc->guardValue = BUFFER_GUARD_FREED;
        // Harmless if DestroyBuffer has already taken the range out of its ring: it then links
        // only to itself.
        RingLeave(alloc);
        alloc->~DxBufferAlloc();
        BlockPoolFree(&pool, alloc);
    }
    for (DxBuffer* buffer = allBuffers.Head(); buffer;) {
        // Read ahead, since the buffer may be deleted in this step.
        DxBuffer* next = allBuffers.Next(buffer);
        if (frameCounter - buffer->lastBoundFrame > BUFFER_IDLE_FRAMES) {
            // Lasting ranges in an idle buffer go with it; the geosets that used them build new
            // ones when next drawn.
            DestroyBuffer(buffer);
        } else if (buffer->temporary) {
            // Its ranges were all queued when made and have just been freed by the loop above, so
            // the whole buffer can be filled again from the start.
            buffer->appendPos = buffer->bytesInUse = 0;
        } else if (buffer->appendPos > buffer->capacity * 3 / 4 &&
                   buffer->bytesInUse < buffer->capacity / 4) {
            // Badly fragmented: drop every range and start the buffer afresh.
            RingReset(buffer);
            // For a shared buffer of 262,144 bytes this takes more than 196,608 bytes appended and
            // fewer than 65,536 still in use. Freed gaps are not reused one by one, so starting
            // over is the way to regain them.
            buffer->appendPos = buffer->bytesInUse = 0;
            void* data = nullptr;
            // A lock of size 0 covers the whole buffer. Nothing is written: the lock serves only
            // to discard the old contents, so that later no-overwrite locks can't touch data that
            // pending draws still read.
            if (!D3d9Failed(LockBuffer(buffer, 0, 0, &data, D3D9_LOCK_DISCARD))) {
                if (buffer->index)
                    buffer->index->Unlock();
                else
                    buffer->vertex->Unlock();
            }
        }
        buffer = next;
    }
    // On wrapping, 0 is skipped because new buffers start with lastLockedFrame 0. A frame numbered
    // 0 would make a new temporary buffer look already locked, and its first lock would not
    // discard.
    if (!++frameCounter)
        frameCounter = 1;
}

// ---------------------------------------------------------------------------
// Context-level operations

namespace {

// Made on first use, so a context that has prepared no draws has none; IDxBufferTick allows for
// that.
DxBufferAllocator* Allocator(DxContext* context)
{
    if (!context->bufferAllocator)
        context->bufferAllocator = MEM_NEW(DxBufferAllocator);
    return context->bufferAllocator;
}

// New entries are zeroed, which the geoset caches read as "nothing cached", so T must be a type
// for which all zero bytes mean empty. Growing may move the array, so references into it must be
// taken afterwards.
template <class T>
void GrowZeroed(TArray<T>& array, unsigned count)
{
    unsigned old = array.Count();
    if (old >= count)
        return;
    array.SetCount(count);
    MemZero(array.Ptr() + old, (count - old) * sizeof(T));
}

} // namespace

// Supplies the vertex and index ranges for one geoset draw. Cached ranges are reused while their
// buffer lives; otherwise the data is fetched through the callbacks and written to new ranges.
// Software-transformed vertices and sorted indices are made afresh for every draw.
void IDx9::IDxBufferPrepareGeoset(DxContext* context, uint32_t drawFlags, const DxCmdDrawItem& item,
                                  DxBufferPrepared* out)
{
    *out = {};
    uint32_t id = item.geometryId;
    const uint32_t sortMode = item.flags & DX_ITEM_SORT_MASK;
    // Sorting needs the layer's vertices, depth planes and plane distances:
    // without them the draw is left out rather than drawn in a wrong order.
    if (sortMode && (!Cb().geosetGetVertices || !Cb().transformGetModelDepthPlanes ||
                     !Cb().fvfComputePlaneDistances)) {
        LOG_AT(2, "Direct3D: sorted draw of geoset %u skipped: no depth planes", unsigned(id));
        return;
    }
    DxBufferAllocator* allocator = Allocator(context);
    GrowZeroed(context->geosetIb, id + 1);
    GrowZeroed(context->geosetVb, id + 1);

    bool buildVertices = true;
    DxGeosetVb& vb = context->geosetVb[id];
    if (DxBufferAlloc* vbAlloc = vb.vertex) {
        ASSERT_MSG(vbAlloc->guardValue == BUFFER_GUARD_VALUE,
                   "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_MSG(vbAlloc->fvf != 0, "vbAlloc->fvf != 0");
        // Tick may have dropped the buffer since the last draw while the entry stayed. In that
        // case the entry is emptied, the old range queued and a new one built below.
        if (vbAlloc->buffer) {
            out->vertex = vbAlloc;
            out->fvf = vb.fvf;
            out->software = vb.software;
            buildVertices = false;
        } else {
            vb = {};
            allocator->QueueFree(vbAlloc);
        }
    }
    bool buildIndices = true;
    DxGeosetIb& ib = context->geosetIb[id];
    if (DxBufferAlloc* ibAlloc = ib.index) {
        ASSERT_MSG(ibAlloc->guardValue == BUFFER_GUARD_VALUE,
                   "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT_MSG(ibAlloc->fvf == 0, "ibAlloc->fvf == 0");
        // A sorted draw can't use the stored order, so it also gives up the cached indices; the
        // next unsorted draw builds them again.
        if (ibAlloc->buffer && !sortMode) {
            out->index = ibAlloc;
            out->vertexCount = ib.vertexCount;
            buildIndices = false;
        } else {
            ib = {};
            allocator->QueueFree(ibAlloc);
        }
    }
    if (!buildVertices && !buildIndices)
        return;

    const uint16_t* indices = nullptr;
    unsigned drawVertexCount = 0;
    // Also needed when only the vertices are rebuilt, because the software path takes its vertex
    // count from here.
    unsigned indexCount =
        Slot<DdiGeosetGetIndicesProc>(Cb().geosetGetIndices)(id, &indices, &drawVertexCount);
    out->vertexCount = drawVertexCount;
    bool cacheChanged = false;

    if (buildVertices) {
        const void* vertices = nullptr;
        uint32_t sourceFormat = 0;
        unsigned storedCount =
            Slot<DdiGeosetGetVerticesProc>(Cb().geosetGetVertices)(id, &vertices, &sourceFormat);
        uint32_t destFormat = sourceFormat;
        if ((drawFlags & 0x80000) && !(sourceFormat & GR_FVF_DIFFUSE))
            destFormat |= GR_FVF_NORMAL;
        if (drawFlags & 0x100000)
            destFormat |= GR_FVF_NORMAL;
        const uint32_t vectors = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        // Replaces the normal, tangent and bitangent with a tangent frame, unless the source
        // already has a frame and lacks at least one of the three vectors.
        if ((drawFlags & 0x200000) &&
            (!(sourceFormat & GR_FVF_TANGENT_FRAME) || (sourceFormat & vectors) == vectors))
            destFormat = (destFormat & ~vectors) | GR_FVF_TANGENT_FRAME;

        uint32_t highestMatrix = 0;
        if ((sourceFormat & GR_FVF_GROUP) && storedCount) {
            unsigned size = IDxFvfVertexSize(sourceFormat);
            // Only the last vertex is read, which gives the highest index provided that the
            // vertices are stored in rising order of matrix. The index follows the three position
            // floats, hence offset 12, or comes first if there is no position.
            const auto* last = static_cast<const uint8_t*>(vertices) + size * (storedCount - 1);
            MemCopy(&highestMatrix, last + ((sourceFormat & GR_FVF_POSITION) ? 12 : 0), 4);
        }
        bool dynamicVertices = false;
        // Indices count from 0, so a highest index equal to boneMatrixCount is already one too
        // many: with 52 matrices, index 51 still fits and 52 forces the software path.
        if ((destFormat & GR_FVF_GROUP) &&
            ((context->adapter.compatFlags & COMPAT_NO_MATRIX_PALETTE) ||
             highestMatrix >= context->boneMatrixCount)) {
            dynamicVertices = true;
            destFormat &= ~GR_FVF_GROUP;
        }
        const float* matrices = nullptr;
        bool software = (sourceFormat & GR_FVF_GROUP) && !(destFormat & GR_FVF_GROUP);
        if (software) {
            ASSERT_MSG(dynamicVertices, "dynamicVertices");
            matrices = Slot<DdiTransformGetMatricesProc>(Cb().modelGetTransforms)(item.modelId,
                                                                                  item.submodel);
        }
        uint32_t fvf = IDxFvfFromGr(destFormat);
        ASSERT_MSG(fvf, "fvf");
        unsigned stride = IDxFvfVertexSize(destFormat);
        // The software path writes one vertex per drawn vertex, already transformed, while the
        // other path converts the vertices as they are stored.
        unsigned count = software ? drawVertexCount : storedCount;
        bool filled = false;
        // Software vertices are temporary because they hold the pose of this one draw.
        DxBufferAlloc* alloc = allocator->Alloc(context, true, stride, count, software);
        if (alloc) {
            alloc->fvf = fvf;
            out->fvf = fvf;
            out->vertex = alloc;
            if (void* dest = allocator->Lock(context, alloc)) {
                Slot<DdiFvfConvertProc>(Cb().fvfConvert)(dest, destFormat, vertices, sourceFormat,
                                                         count, matrices);
                allocator->Unlock(alloc);
                filled = true;
            }
        }
        out->software = software;
        // Only vertices independent of the model's matrices, and really written, may be cached;
        // later draws reuse the entry without checking its contents.
        if (!software && filled) {
            vb = {alloc, fvf, 0};
            cacheChanged = true;
        } else {
            ASSERT_MSG(!vb.vertex, "!geosetVb.vertex");
        }
    }

    if (buildIndices) {
        const uint16_t* source = indices;
        if (sortMode) {
            // Sorting works in place, so it is given a copy: the geoset's own indices are
            // read-only here and serve unsorted draws too.
            s_sortIndices.SetCount(indexCount);
            MemCopy(s_sortIndices.Ptr(), indices, indexCount * sizeof(uint16_t));
            IDxBufferSortTriangles(id, item.viewId, item.modelId, item.submodel, item.flags,
                                   drawVertexCount, indexCount, s_sortIndices.Ptr());
            source = s_sortIndices.Ptr();
        }
        bool filled = false;
        DxBufferAlloc* alloc = allocator->Alloc(context, false, 2, indexCount, sortMode != 0);
        out->index = alloc;
        if (alloc) {
            alloc->fvf = 0;
            if (void* dest = allocator->Lock(context, alloc)) {
                MemCopy(dest, source, indexCount * sizeof(uint16_t));
                allocator->Unlock(alloc);
                filled = true;
            }
        }
        if (!sortMode && filled) {
            ASSERT_MSG(alloc->fvf == 0, "geosetIb.index->fvf == 0");
            ib = {alloc, drawVertexCount};
            cacheChanged = true;
        } else {
            ASSERT_MSG(!ib.index, "!geosetIb.index");
        }
    }

    // Reported only when a new range entered the cache, not for reuse or for per-draw ranges.
    if (cacheChanged)
        Cb().idMarkResident(context->deviceIndex, DDI_ID_GEOSET, id);
    if (out->vertex)
        Cb().perfAddCounter(out->software ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                          : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                            out->vertex->used / out->vertex->stride);
}

// Supplies ranges for geometry that is produced anew for each draw. Both ranges are temporary, so
// they are valid until the next Tick and nothing is cached. An index count of 0 is allowed and
// leaves out->index null.
void IDx9::IDxBufferPrepareDynamic(DxContext* context, const DxCmdDrawItem& item,
                                   DxBufferPrepared* out)
{
    *out = {};
    DxBufferAllocator* allocator = Allocator(context);
    uint32_t id = item.geometryId;
    uint32_t format = Slot<DdiDynamicGetProc>(Cb().dynamicGetFvf)(id);
    unsigned vertexCount = Slot<DdiDynamicGetProc>(Cb().dynamicGetVertexCount)(id);
    out->vertexCount = vertexCount;
    uint32_t fvf = IDxFvfFromGr(format);
    ASSERT_MSG(fvf, "fvf");
    unsigned stride = IDxFvfVertexSize(format);

    void* vertices = nullptr;
    DxBufferAlloc* vbAlloc = allocator->Alloc(context, true, stride, vertexCount, true);
    if (vbAlloc) {
        vbAlloc->fvf = fvf;
        out->fvf = fvf;
        out->vertex = vbAlloc;
        vertices = allocator->Lock(context, vbAlloc);
    }
    const float* matrices =
        Slot<DdiTransformGetMatricesProc>(Cb().modelGetTransforms)(item.modelId, item.submodel);
    unsigned indexCount = Slot<DdiDynamicGetProc>(Cb().dynamicGetIndexCount)(id);
    void* indices = nullptr;
    DxBufferAlloc* ibAlloc = nullptr;
    if (indexCount) {
        ibAlloc = allocator->Alloc(context, false, 2, indexCount, true);
        out->index = ibAlloc;
        if (ibAlloc)
            indices = allocator->Lock(context, ibAlloc);
    }
    // The callback fills vertices and indices in one call, so it runs only if every range the draw
    // needs is locked. Both locks can be open together because vertices and indices never share a
    // buffer.
    if (vertices && (!indexCount || indices)) {
        uint32_t software = 0;
        Slot<DdiDynamicFillProc>(Cb().dynamicOutput)(vertexCount, vertices, format, indexCount,
                                                     static_cast<uint16_t*>(indices), id,
                                                     item.viewId, matrices, &software, item.flags);
        out->software = software;
    }
    // Tested separately, since one lock may have succeeded where the other failed.
    if (indices)
        allocator->Unlock(ibAlloc);
    if (vertices)
        allocator->Unlock(vbAlloc);
}

// Binds the range's whole buffer at stream offset 0; the draw itself must add the range's start,
// which IDxBufferGetRange supplies.
void IDx9::IDxBufferSetStreamSource(DxContext* context, DxDrawState* state, DxBufferAlloc* alloc)
{
    ASSERT_MSG(context->bufferAllocator, "context->bufferAllocator");
    DxBuffer* vertexBuffer = alloc->buffer;
    ASSERT_MSG(vertexBuffer, "vertexBuffer");
    ASSERT_MSG(vertexBuffer->vertex, "vertexBuffer->vertex");
    ASSERT_MSG(alloc->fvf, "alloc->fvf");
    // The stride is compared as well, because one shared buffer can hold ranges of different
    // strides.
    if (state->vertexBuffer != vertexBuffer->vertex || state->stride != alloc->stride) {
        DX_CHECK(context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride));
        state->vertexBuffer = vertexBuffer->vertex;
        state->stride = alloc->stride;
    }
    // Done even when the binding was already current; otherwise a buffer that stays bound for many
    // frames would be taken for idle.
    context->bufferAllocator->Touch(alloc);
}

void IDx9::IDxBufferSetIndices(DxContext* context, DxDrawState* state, DxBufferAlloc* alloc)
{
    ASSERT_MSG(context->bufferAllocator, "context->bufferAllocator");
    ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE,
               "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    DxBuffer* indexBuffer = alloc->buffer;
    ASSERT_MSG(indexBuffer, "indexBuffer");
    // No stride to compare here: every index buffer holds 16-bit indices.
    if (state->indexBuffer != indexBuffer->index) {
        DX_CHECK(context->device->SetIndices(indexBuffer->index));
        state->indexBuffer = indexBuffer->index;
    }
    context->bufferAllocator->Touch(alloc);
}

// Converts the byte range to elements: offset 128, used 320 and stride 32 give first 4 and count
// 10. It divides used, not size, because size may include padding that is no whole element.
void IDx9::IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count)
{
    ASSERT_MSG((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERT_MSG((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

// Index ranges carry 0 here, which the asserts use to tell them from vertex ranges.
uint32_t IDx9::IDxBufferGetFvf(const DxBufferAlloc* alloc)
{
    return alloc->fvf;
}

// Drops the cached indices of one geoset. An id past the array was never cached, so there is
// nothing to do; the range itself stays valid until the next Tick.
void IDx9::IDxBufferFreeGeosetIndices(DxContext* context, uint32_t geosetId)
{
    if (geosetId >= context->geosetIb.Count())
        return;
    DxGeosetIb& entry = context->geosetIb[geosetId];
    if (!entry.index)
        return;
    ASSERT_MSG(context->bufferAllocator, "context->bufferAllocator");
    context->bufferAllocator->QueueFree(entry.index);
    entry = {};
}

// The counterpart for vertices, with the same delayed release. Clearing the entry makes the next
// draw convert the vertices again.
void IDx9::IDxBufferFreeGeosetVertices(DxContext* context, uint32_t geosetId)
{
    if (geosetId >= context->geosetVb.Count())
        return;
    DxGeosetVb& entry = context->geosetVb[geosetId];
    if (!entry.vertex)
        return;
    ASSERT_MSG(context->bufferAllocator, "context->bufferAllocator");
    context->bufferAllocator->QueueFree(entry.vertex);
    entry = {};
}

void IDx9::IDxBufferTick(DxContext* context)
{
    if (context->bufferAllocator)
        context->bufferAllocator->Tick();
    // An order not used since the last pass is erased; the others lose their mark and must earn it
    // again. The orders are shared by all contexts, so every context's tick ages them. Losing one
    // costs a full sort, not a wrong result.
    for (auto it = s_sortOrders.begin(); it != s_sortOrders.end();) {
        if (!it->second.used) {
            it = s_sortOrders.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// The geoset caches are cleared along with the allocator because their ranges lived in its pool.
// The draw state is reset so that a new buffer at an old address isn't mistaken for one already
// bound.
void IDx9::IDxBufferDestroyAllocator(DxContext* context)
{
    ASSERT_MSG(!context->drawInBatch, "!context->drawInBatch");
    MEM_DELETE(context->bufferAllocator);
    context->bufferAllocator = nullptr;
    context->geosetIb.Clear();
    context->geosetVb.Clear();
    context->drawState.fvf = 0;
    context->drawState.vertexBuffer = nullptr;
    context->drawState.stride = 0;
    context->drawState.indexBuffer = nullptr;
}

// Reorders whole triangles in place, farthest first, by the smallest, summed or largest depth of
// their corners. Depths come from the model's depth planes; equal depths fall back to index order,
// so the result is the same from frame to frame.
void IDx9::IDxBufferSortTriangles(uint32_t geosetId, uint32_t viewId, uint32_t modelId,
                                  unsigned submodel, uint32_t flags, unsigned vertexCount,
                                  unsigned indexCount, uint16_t* indices)
{
    const void* vertices = nullptr;
    uint32_t format = 0;
    Slot<DdiGeosetGetVerticesProc>(Cb().geosetGetVertices)(geosetId, &vertices, &format);
    const float* planes = Slot<DdiTransformGetDepthPlanesProc>(Cb().transformGetModelDepthPlanes)(
        viewId, modelId, submodel);
    s_depths.SetCount(vertexCount);
    Slot<DdiFvfComputeDepthsProc>(Cb().fvfComputePlaneDistances)(s_depths.Ptr(), vertices, format,
                                                                 vertexCount, planes);

    // If several flags are set, the smallest depth wins over the sum, and the sum over the
    // largest; with none set the call is fatal.
    int key;
    if (flags & DX_ITEM_SORT_MIN)
        key = 0;
    else if (flags & DX_ITEM_SORT_SUM)
        key = 1;
    else if (flags & DX_ITEM_SORT_MAX)
        key = 2;
    else
        FATAL("func");
    // Fewer than two whole triangles have no order to change.
    if (indexCount < 6)
        return;
    const unsigned count = indexCount / 3;

    // Per vertex, the depth and its word; a NaN (bad vertex data) counts as
    // depth 0, as does an index past the vertices (the entry after the
    // last). The words order the depths from the largest down.
    float* depths = s_depths.Ptr();
    s_depthWords.SetCount(vertexCount + 1);
    uint32_t* words = s_depthWords.Ptr();
    for (unsigned v = 0; v < vertexCount; ++v)
        words[v] = SortDepthWord(depths[v]);
    words[vertexCount] = SortDepthWord(0.0f);

    // Creates an empty entry on the first draw of this combination, which then fails the
    // comparison below and takes the full path.
    SortOrder& last = s_sortOrders[SortOrderKey{geosetId, viewId, modelId, submodel}];
    last.used = true;
    const bool sameInput = last.key == key && last.vertexCount == vertexCount &&
                           last.input.Count() == indexCount &&
                           SameBytes(last.input.Ptr(), indices, indexCount * sizeof(uint16_t));
    // Comparing words is enough even for summed depths: apart from NaN and -0, which both count as
    // 0, each depth has a word of its own.
    if (sameInput && last.words.Count() == vertexCount + 1 &&
        SameBytes(last.words.Ptr(), words, (vertexCount + 1) * sizeof(uint32_t))) {
        MemCopy(indices, last.output.Ptr(), indexCount * sizeof(uint16_t));
        return;
    }

    if (!sameInput) {
        last.key = key;
        last.vertexCount = vertexCount;
        last.input.SetCount(indexCount);
        MemCopy(last.input.Ptr(), indices, indexCount * sizeof(uint16_t));
        // Equal depths keep the order of the indices. Most geosets list
        // their triangles in that order already; the others are put in it
        // first.
        last.triangles.SetCount(count);
        SortTriangle* triangles = last.triangles.Ptr();
        MemCopy(triangles, indices, size_t(count) * sizeof(SortTriangle));
        bool inOrder = true;
        // Equal neighbours count as in order, so repeated triangles don't cause a sort.
        for (unsigned t = 1; t < count && inOrder; ++t)
            inOrder = SortIndicesKey(triangles[t - 1]) <= SortIndicesKey(triangles[t]);
        if (!inOrder)
            std::sort(triangles, triangles + count, SortIndicesLess);
        // Indices are 16 bits: when there are more vertices than that, no
        // index is past them.
        const uint16_t past = uint16_t(std::min(vertexCount, 0xFFFFu));
        last.clamped.SetCount(count);
        SortTriangle* clamped = last.clamped.Ptr();
        // With 100 vertices, index 250 becomes 100, the extra entry of depth 0, so the key loops
        // need no range check. The unclamped triangles are kept for the output.
        for (unsigned t = 0; t < count; ++t)
            for (unsigned k = 0; k < 3; ++k)
                clamped[t].v[k] = std::min(triangles[t].v[k], past);
        // Starts from the identity, since an order made for other indices would mean nothing here.
        last.order.SetCount(count);
        for (unsigned t = 0; t < count; ++t)
            last.order[t] = t;
        last.output.SetCount(indexCount);
        // The indices after the last whole triangle stay where they are.
        MemCopy(last.output.Ptr() + count * 3, indices + count * 3,
                (indexCount - count * 3) * sizeof(uint16_t));
    }
    last.words.SetCount(vertexCount + 1);
    MemCopy(last.words.Ptr(), words, (vertexCount + 1) * sizeof(uint32_t));

    // The keys in the order this draw had last (a triangle's key word above
    // its place), sorted; the new order is kept for the next frame.
    uint32_t* order = last.order.Ptr();
    const SortTriangle* clamped = last.clamped.Ptr();
    s_sortKeys.SetCount(count);
    uint64_t* keys = s_sortKeys.Ptr();
    auto fill = [&](auto keyWord) {
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t t = order[i];
            const SortTriangle& tri = clamped[t];
            // The place in the low half makes every key unique, so equal depths follow index order
            // whichever sort runs. Triangle 5 with word 0x3FFFFFFF gets the key
            // 0x3FFFFFFF00000005.
            keys[i] = uint64_t(keyWord(tri.v[0], tri.v[1], tri.v[2])) << 32 | t;
        }
    };
    if (key == 2) // the largest depth: the smallest word
        fill([words](unsigned a, unsigned b, unsigned c) {
            return std::min(std::min(words[a], words[b]), words[c]);
        });
    else if (key == 0)
        fill([words](unsigned a, unsigned b, unsigned c) {
            // Words fall as depths rise, so the largest word belongs to the smallest depth.
            // Corners at 1.0 and 2.0 have words 0x407FFFFF and 0x3FFFFFFF, and the first is taken.
            return std::max(std::max(words[a], words[b]), words[c]);
        });
    else {
        // Only NaN differs from itself. Words can't be added as depths can, so the sum works on
        // the floats and needs its own cleaning, or one bad corner would spoil the whole
        // triangle's sum.
        for (unsigned v = 0; v < vertexCount; ++v)
            depths[v] = depths[v] != depths[v] ? 0.0f : depths[v];
        fill([depths, vertexCount](unsigned a, unsigned b, unsigned c) {
            auto d = [depths, vertexCount](unsigned v) { return v < vertexCount ? depths[v] : 0.0f; };
            return SortDepthWord((d(a) + d(b)) + d(c));
        });
    }
    // With unchanged indices the keys were filled in last frame's order and are nearly sorted
    // already. After new input they stand in index order, which says nothing about depth.
    if (sameInput)
        SortNearlySorted(keys, count);
    else
        std::sort(keys, keys + count);
    const SortTriangle* triangles = last.triangles.Ptr();
    uint16_t* output = last.output.Ptr();
    for (unsigned i = 0; i < count; ++i) {
        // The cast keeps the low 32 bits, which hold the triangle's place.
        const uint32_t t = uint32_t(keys[i]);
        order[i] = t;
        const SortTriangle& tri = triangles[t];
        output[i * 3] = tri.v[0];
        output[i * 3 + 1] = tri.v[1];
        output[i * 3 + 2] = tri.v[2];
    }
    // Covers any indices left after the last whole triangle too; output has held them since the
    // input was stored.
    MemCopy(indices, output, indexCount * sizeof(uint16_t));
}
