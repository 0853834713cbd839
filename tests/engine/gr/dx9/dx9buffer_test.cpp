// The buffer allocator and the geoset, sort and dynamic ranges on top of it.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include <cstring>
#include <limits>
#include <vector>
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

class Dx9Buffer : public Fixture
{
  protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_context = MakeDevice();
        m_context->bufferAllocator = MEM_NEW(DxBufferAllocator);
        m_alloc = m_context->bufferAllocator;
        D3d9Record::ClearCalls();
    }
    void TearDown() override
    {
        DestroyDevice();
        Fixture::TearDown();
    }

    DxBufferAlloc* Vertex(uint32_t stride, uint32_t count, bool temporary = false)
    {
        DxBufferAlloc* alloc = m_alloc->Alloc(m_context, true, stride, count, temporary);
        if (alloc)
            alloc->fvf = D3D9_FVF_XYZ;
        return alloc;
    }

    DxContext* m_context = nullptr;
    DxBufferAllocator* m_alloc = nullptr;
};

TEST_F(Dx9Buffer, LargeRequestsGetBuffersOfTheirOwn)
{
    DxBufferAlloc* dedicated = Vertex(1, 174762);
    DxBufferAlloc* shared = Vertex(1, 174761);
    EXPECT_EQ(D3d9Record::CallsStartingWith("CreateVertexBuffer("),
              (std::vector<std::string>{"CreateVertexBuffer(174762, 0x208, 0x0, 0)",
                                        "CreateVertexBuffer(262144, 0x208, 0x0, 0)"}));
    EXPECT_EQ(dedicated->buffer->appendPos, 0u);
    EXPECT_EQ(shared->buffer->appendPos, 174761u);
    // Freeing the only range of a dedicated buffer destroys it at the tick.
    m_alloc->QueueFree(dedicated);
    m_alloc->Tick();
    EXPECT_EQ(D3d9Record::CountCalls("ReleaseVB("), 1u);
    EXPECT_NE(shared->buffer, nullptr);
}

TEST_F(Dx9Buffer, RangesAreAlignedToTheirStride)
{
    DxBufferAlloc* a = Vertex(12, 10);
    DxBufferAlloc* b = Vertex(32, 4);
    EXPECT_EQ(a->buffer, b->buffer);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 128u);
    EXPECT_EQ(b->size, 136u); // the 8 skipped bytes count
    EXPECT_EQ(b->buffer->bytesInUse, 256u);
    uint32_t first, count;
    IDxBufferGetRange(b, &first, &count);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(count, 4u);
    // Index ranges live in index buffers.
    DxBufferAlloc* indices = m_alloc->Alloc(m_context, false, 2, 6, false);
    EXPECT_EQ(D3d9Record::CountCalls("CreateIndexBuffer(262144, 0x208, 8, 0)"), 1u);
    EXPECT_NE(indices->buffer, a->buffer);
}

TEST_F(Dx9Buffer, TemporaryAndStaticRangesNeverShare)
{
    DxBufferAlloc* lasting = Vertex(4, 10);
    DxBufferAlloc* frame = Vertex(4, 10, true);
    EXPECT_NE(lasting->buffer, frame->buffer);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexBuffer("), 2u);
    // The temporary range is gone after the tick, its buffer rewound.
    DxBuffer* buffer = frame->buffer;
    m_alloc->Tick();
    EXPECT_EQ(buffer->appendPos, 0u);
    EXPECT_TRUE(m_alloc->releaseList.Empty());
}

TEST_F(Dx9Buffer, LockFlags)
{
    DxBufferAlloc* frame = Vertex(4, 10, true);
    DxBufferAlloc* lasting = Vertex(4, 10);
    for (DxBufferAlloc* alloc : {frame, frame, lasting}) {
        ASSERT_NE(m_alloc->Lock(m_context, alloc), nullptr);
        m_alloc->Unlock(alloc);
    }
    m_context->adapter.compatFlags |= COMPAT_NO_LOCK_HINTS;
    m_alloc->Lock(m_context, lasting);
    m_alloc->Unlock(lasting);
    std::vector<std::string> locks = D3d9Record::CallsStartingWith("LockVB(");
    ASSERT_EQ(locks.size(), 4u);
    // The first lock of a frame discards a temporary buffer.
    EXPECT_NE(locks[0].find(", 0, 40, 0x2800)"), std::string::npos);
    EXPECT_NE(locks[1].find(", 0, 40, 0x1800)"), std::string::npos);
    EXPECT_NE(locks[2].find(", 0, 40, 0x1800)"), std::string::npos);
    EXPECT_NE(locks[3].find(", 0, 40, 0x0)"), std::string::npos);
}

TEST_F(Dx9Buffer, IdleBuffersAreDestroyedAfter600Frames)
{
    m_alloc->frameCounter = 1000;
    DxBufferAlloc* alloc = Vertex(4, 10);
    m_alloc->Touch(alloc);
    m_alloc->frameCounter = 1600;
    m_alloc->Tick(); // 600 frames idle: kept
    EXPECT_NE(alloc->buffer, nullptr);
    m_alloc->Tick(); // 601
    EXPECT_EQ(alloc->buffer, nullptr);
    EXPECT_EQ(D3d9Record::CountCalls("ReleaseVB("), 1u);

    // A buffer never bound counts from frame 0.
    DxBufferAlloc* unbound = Vertex(4, 10);
    EXPECT_NE(unbound->buffer, nullptr);
    m_alloc->Tick();
    EXPECT_EQ(unbound->buffer, nullptr);

    // The counter skips 0 when it wraps.
    m_alloc->frameCounter = 0xFFFFFFFF;
    m_alloc->Tick();
    EXPECT_EQ(m_alloc->frameCounter, 1u);
}

TEST_F(Dx9Buffer, FragmentedStaticBuffersAreDiscarded)
{
    DxBufferAlloc* freed = Vertex(1, 140000);
    DxBufferAlloc* kept = Vertex(1, 60000);
    DxBuffer* buffer = kept->buffer;
    ASSERT_EQ(freed->buffer, buffer);
    m_alloc->QueueFree(freed);
    m_alloc->Tick();
    EXPECT_EQ(kept->buffer, nullptr);
    EXPECT_EQ(buffer->appendPos, 0u);
    EXPECT_EQ(buffer->bytesInUse, 0u);
    EXPECT_EQ(D3d9Record::CallsStartingWith("LockVB(").size(), 1u);
    EXPECT_NE(D3d9Record::CallsStartingWith("LockVB(")[0].find(", 0, 0, 0x2000)"),
              std::string::npos);
    // Below a quarter in use but not past three quarters appended: kept.
    DxBufferAlloc* a = Vertex(1, 150000);
    DxBufferAlloc* b = Vertex(1, 10000);
    m_alloc->QueueFree(a);
    m_alloc->Tick();
    EXPECT_NE(b->buffer, nullptr);
    m_alloc->QueueFree(kept);
    m_alloc->QueueFree(b);
}

TEST_F(Dx9Buffer, CreationRetriesAndFailures)
{
    D3d9Record::Fail("CreateVertexBuffer", D3D9_ERR_OUT_OF_VIDEO_MEMORY, 2);
    EXPECT_NE(Vertex(4, 4), nullptr);
    std::vector<std::string> creates = D3d9Record::CallsStartingWith("CreateVertexBuffer(");
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_NE(creates[1].find(", 0)"), std::string::npos);
    EXPECT_NE(creates[2].find(", 2)"), std::string::npos); // system memory
    EXPECT_EQ(D3d9Record::CountCalls("EvictManagedResources("), 1u);

    D3d9Record::ClearCalls();
    D3d9Record::Fail("CreateVertexBuffer", D3D9_ERR_OUT_OF_VIDEO_MEMORY, 3);
    EXPECT_EQ(Vertex(1, 200000), nullptr);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexBuffer("), 3u);
    EXPECT_FALSE(m_context->devInternalError);

    // A driver error ends the tries at once and marks the device.
    D3d9Record::ClearCalls();
    D3d9Record::Fail("CreateVertexBuffer", D3D9_ERR_DRIVER_INTERNAL, 1);
    EXPECT_EQ(Vertex(1, 200000), nullptr);
    EXPECT_EQ(D3d9Record::CountCalls("CreateVertexBuffer("), 1u);
    EXPECT_TRUE(m_context->devInternalError);

    // And so does a driver error from a lock.
    m_context->devInternalError = 0;
    DxBufferAlloc* alloc = Vertex(4, 4);
    D3d9Record::Fail("Lock", D3D9_ERR_DRIVER_INTERNAL, 1);
    EXPECT_EQ(m_alloc->Lock(m_context, alloc), nullptr);
    EXPECT_TRUE(m_context->devInternalError);
    m_context->devInternalError = 0;
}

TEST_F(Dx9Buffer, GeosetRangesAreCachedUntilFreed)
{
    AddGeoset(7, GR_FVF_POSITION | GR_FVF_NORMAL | 0x0100, 4, {0, 1, 2, 0, 2, 3});
    DxBufferPrepared first, second;
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(7), &first);
    ASSERT_NE(first.vertex, nullptr);
    ASSERT_NE(first.index, nullptr);
    EXPECT_EQ(first.fvf, 0x112u);
    EXPECT_EQ(first.vertexCount, 4u);
    EXPECT_FALSE(first.software);
    EXPECT_EQ(L().marked, std::vector<uint32_t>{7});
    EXPECT_EQ(L().counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 4u);

    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(7), &second);
    EXPECT_EQ(second.vertex, first.vertex);
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(L().converts, 1u);
    EXPECT_EQ(L().marked.size(), 1u);

    // The vertices reached the buffer.
    float z;
    auto* data = static_cast<uint8_t*>(m_alloc->Lock(m_context, first.vertex));
    std::memcpy(&z, data + 3 * 32 + 8, 4);
    m_alloc->Unlock(first.vertex);
    EXPECT_EQ(z, 3.0f);

    // Freeing the geoset (and one beyond the caches) through the executor.
    Run1(1, DdiCmdFreeId{{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, DDI_ID_GEOSET, 7});
    Run1(1, DdiCmdFreeId{{sizeof(DdiCmdFreeId), DDI_CMD_FREE_ID}, DDI_ID_GEOSET, 999});
    EXPECT_EQ(m_context->geosetVb[7].vertex, nullptr);
    EXPECT_EQ(m_context->geosetIb[7].index, nullptr);
    m_alloc->Tick();
    EXPECT_TRUE(m_alloc->allAllocs.Empty());
}

TEST_F(Dx9Buffer, DiscardedGeosetRangesAreRebuilt)
{
    AddGeoset(2, GR_FVF_POSITION, 3, {0, 1, 2});
    DxBufferPrepared ranges;
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(2), &ranges);
    m_alloc->frameCounter = 5000; // never bound: idle
    m_alloc->Tick();
    EXPECT_EQ(ranges.vertex->buffer, nullptr);
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(2), &ranges);
    ASSERT_NE(ranges.vertex->buffer, nullptr);
    EXPECT_EQ(L().converts, 2u);
    m_alloc->Tick(); // the old records go
}

TEST_F(Dx9Buffer, SortedGeosetsNeverUseTheCachedIndices)
{
    AddGeoset(3, GR_FVF_POSITION, 6, {0, 1, 2, 3, 4, 5});
    DxBufferPrepared cached, sorted;
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(3), &cached);
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(3, DX_ITEM_SORT_MAX), &sorted);
    EXPECT_NE(sorted.index, cached.index);
    EXPECT_EQ(sorted.vertex, cached.vertex);
    EXPECT_EQ(m_context->geosetIb[3].index, nullptr);
    EXPECT_TRUE(sorted.index->buffer->temporary);
    // The nearer triangle comes last.
    auto* data = static_cast<uint16_t*>(m_alloc->Lock(m_context, sorted.index));
    EXPECT_EQ(std::vector<uint16_t>(data, data + 6), (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
    m_alloc->Unlock(sorted.index);
}

// A layer without depth planes: each sorted draw is left out with a log
// line; unsorted draws go on.
TEST_F(Dx9Buffer, SortedDrawsWithoutDepthPlanesAreLeftOut)
{
    DestroyDevice();
    DdiCallbacks callbacks = *Callbacks();
    callbacks.transformGetModelDepthPlanes = nullptr;
    DdiCmdCreateDevice create = CreateCmd();
    create.callbacks = &callbacks;
    ASSERT_EQ(Run1(1, create), DDI_RESULT_OK);
    ASSERT_EQ(Run1(1, ValidateCmd(0x7FFFF)), DDI_RESULT_OK);
    m_context = IDx9::DxContextGet(1);
    m_context->bufferAllocator = MEM_NEW(DxBufferAllocator);
    m_alloc = m_context->bufferAllocator;

    static unsigned s_skipped;
    s_skipped = 0;
    const LogSinkProc sink = [](int, const char16_t* text) {
        s_skipped += std::u16string(text).find(u"sorted draw of geoset 3 skipped") !=
                     std::u16string::npos;
    };
    LogAddSink(sink);
    LogRepeatClear();
    AddGeoset(3, GR_FVF_POSITION, 6, {0, 1, 2, 3, 4, 5});
    for (uint32_t sort : {DX_ITEM_SORT_MIN, DX_ITEM_SORT_SUM, DX_ITEM_SORT_MAX}) {
        DxBufferPrepared sorted;
        IDxBufferPrepareGeoset(m_context, 0, GeosetItem(3, sort), &sorted);
        EXPECT_EQ(sorted.vertex, nullptr) << std::hex << sort;
        EXPECT_EQ(sorted.index, nullptr) << std::hex << sort;
    }
    LogRemoveSink(sink);
    EXPECT_GE(s_skipped, 1u);
    DxBufferPrepared plain;
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(3), &plain);
    EXPECT_NE(plain.vertex, nullptr);
    EXPECT_NE(plain.index, nullptr);
}

TEST_F(Dx9Buffer, TriangleSortKeysAndTies)
{
    // Depth = vertex index.
    AddGeoset(4, GR_FVF_POSITION, 8, {});
    struct Case
    {
        uint32_t flags;
        std::vector<uint16_t> in, out;
    } cases[] = {
        {DX_ITEM_SORT_MIN, {0, 7, 7, 1, 2, 3}, {1, 2, 3, 0, 7, 7}},
        {DX_ITEM_SORT_MAX, {0, 7, 7, 1, 2, 3}, {0, 7, 7, 1, 2, 3}},
        {DX_ITEM_SORT_SUM, {0, 1, 6, 2, 2, 2, 0, 0, 5}, {0, 1, 6, 2, 2, 2, 0, 0, 5}},
        // Equal keys: by the index triples.
        {DX_ITEM_SORT_SUM,
         {3, 0, 0, 1, 2, 0, 0, 2, 1, 0, 3, 0},
         {0, 2, 1, 0, 3, 0, 1, 2, 0, 3, 0, 0}},
        // Fewer than 6 indices: left as they are.
        {DX_ITEM_SORT_MAX, {0, 1, 2, 7}, {0, 1, 2, 7}},
        // An index past the vertices sorts at depth 0.
        {DX_ITEM_SORT_MAX, {0, 0, 900, 1, 1, 1}, {1, 1, 1, 0, 0, 900}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> indices = c.in;
        IDxBufferSortTriangles(4, 0, 0, 0, c.flags, 8, unsigned(indices.size()), indices.data());
        EXPECT_EQ(indices, c.out) << std::hex << c.flags;
    }
}

TEST_F(Dx9Buffer, TriangleSortOfSignedZeroAndNanDepths)
{
    // Depths by vertex: -2, -0, +0, NaN, 3, -2. Both zeros tie, a NaN sorts at
    // depth 0, and the triangles come in out of index order.
    AddGeoset(5, GR_FVF_POSITION, 6, {});
    const float depths[6] = {-2.0f, -0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                             3.0f,  -2.0f};
    const unsigned size = IDx9::IDxFvfVertexSize(GR_FVF_POSITION);
    for (unsigned v = 0; v < 6; ++v)
        std::memcpy(L().geosets[5].vertices.data() + v * size + 8, &depths[v], 4);
    std::vector<uint16_t> indices = {2, 2, 2, 5, 5, 5, 3, 3, 3, 0, 0, 0, 4, 4, 4, 1, 1, 1};
    IDxBufferSortTriangles(5, 0, 0, 0, DX_ITEM_SORT_MAX, 6, unsigned(indices.size()),
                           indices.data());
    EXPECT_EQ(indices,
              (std::vector<uint16_t>{4, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 5, 5, 5}));
}

// A sorted draw starts from its order of the frame before: frame after
// frame, whether a few triangles moved, the whole order turned round or
// depths tie, it comes out as a sort from scratch does (farthest first,
// ties by the index triples); another model's draw of the same geoset keeps
// its own order.
TEST_F(Dx9Buffer, TriangleSortFromTheLastOrderMatchesAFreshSort)
{
    const unsigned n = 40;
    AddGeoset(6, GR_FVF_POSITION, n, {});
    const unsigned size = IDx9::IDxFvfVertexSize(GR_FVF_POSITION);
    std::vector<uint16_t> listed;
    for (unsigned v = 0; v < n; ++v)
        listed.insert(listed.end(), {uint16_t(v), uint16_t(v), uint16_t(v)});
    std::vector<std::vector<float>> frames;
    std::vector<float> depths(n);
    for (unsigned v = 0; v < n; ++v)
        depths[v] = float(v);
    frames.push_back(depths);
    std::swap(depths[3], depths[30]);
    std::swap(depths[10], depths[11]);
    frames.push_back(depths); // two triangles moved far, two swapped
    std::reverse(depths.begin(), depths.end());
    frames.push_back(depths); // turned round
    for (unsigned v = 0; v < n; ++v)
        depths[v] = float(v % 5);
    frames.push_back(depths); // ties
    for (size_t f = 0; f < frames.size(); ++f) {
        for (unsigned v = 0; v < n; ++v)
            std::memcpy(L().geosets[6].vertices.data() + v * size + 8, &frames[f][v], 4);
        std::vector<uint16_t> want(n);
        for (unsigned v = 0; v < n; ++v)
            want[v] = uint16_t(v);
        std::stable_sort(want.begin(), want.end(), [&](uint16_t a, uint16_t b) {
            return frames[f][a] > frames[f][b];
        });
        // Model 7 draws twice a frame: the second draw finds nothing changed.
        for (uint32_t model : {7u, 7u, 8u}) {
            if (model == 8 && f % 2)
                continue; // model 8 skips frames: its order is older
            std::vector<uint16_t> indices = listed;
            IDxBufferSortTriangles(6, 0, model, 0, DX_ITEM_SORT_MAX, n, 3 * n, indices.data());
            for (unsigned t = 0; t < n; ++t)
                ASSERT_EQ(indices[3 * t], want[t]) << "frame " << f << " model " << model;
        }
        if (f == 1)
            IDxBufferTick(m_context);
    }
}

// One draw, depths unchanged (depth = vertex index), called again and again:
// the same call gives the same order, and a change of the key or of the
// indices gives the order of a fresh sort, not the one kept.
TEST_F(Dx9Buffer, TriangleSortOfTheSameDrawFollowsItsInputs)
{
    AddGeoset(4, GR_FVF_POSITION, 8, {});
    struct Call
    {
        uint32_t flags;
        unsigned vertexCount;
        std::vector<uint16_t> in, out;
    } calls[] = {
        {DX_ITEM_SORT_MAX, 8, {0, 7, 7, 1, 2, 3}, {0, 7, 7, 1, 2, 3}},
        {DX_ITEM_SORT_MAX, 8, {0, 7, 7, 1, 2, 3}, {0, 7, 7, 1, 2, 3}},
        {DX_ITEM_SORT_MIN, 8, {0, 7, 7, 1, 2, 3}, {1, 2, 3, 0, 7, 7}},
        {DX_ITEM_SORT_MIN, 8, {0, 6, 6, 1, 2, 3}, {1, 2, 3, 0, 6, 6}},
        {DX_ITEM_SORT_MIN, 8, {0, 6, 6, 1, 2, 3, 5}, {1, 2, 3, 0, 6, 6, 5}},
        {DX_ITEM_SORT_MIN, 8, {0, 6, 6, 1, 2, 3, 4}, {1, 2, 3, 0, 6, 6, 4}},
        // Fewer vertices: vertex 7 is past them, at depth 0.
        {DX_ITEM_SORT_MAX, 8, {0, 0, 7, 1, 1, 1}, {0, 0, 7, 1, 1, 1}},
        {DX_ITEM_SORT_MAX, 7, {0, 0, 7, 1, 1, 1}, {1, 1, 1, 0, 0, 7}},
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        const Call& c = calls[i];
        std::vector<uint16_t> indices = c.in;
        IDxBufferSortTriangles(4, 0, 0, 0, c.flags, c.vertexCount, unsigned(indices.size()),
                               indices.data());
        EXPECT_EQ(indices, c.out) << "call " << i;
    }
}

TEST_F(Dx9Buffer, MatrixGroupsBeyondTheShaderConstantsAreTransformedInSoftware)
{
    const uint32_t format = GR_FVF_POSITION | GR_FVF_GROUP;
    AddGeoset(9, format, 3, {0, 1, 2});
    uint32_t matrix = m_context->boneMatrixCount; // one past the last that fits
    std::memcpy(L().geosets[9].vertices.data() + 2 * 16 + 12, &matrix, 4);
    DxBufferPrepared ranges;
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(9), &ranges);
    EXPECT_TRUE(ranges.software);
    EXPECT_EQ(ranges.fvf, D3D9_FVF_XYZ);
    EXPECT_TRUE(ranges.vertex->buffer->temporary);
    EXPECT_EQ(m_context->geosetVb[9].vertex, nullptr);
    EXPECT_NE(m_context->geosetIb[9].index, nullptr);
    EXPECT_EQ(L().counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM], 3u);

    // Within the constants the group stays for the hardware.
    matrix = 0;
    std::memcpy(L().geosets[9].vertices.data() + 2 * 16 + 12, &matrix, 4);
    IDxBufferFreeGeosetIndices(m_context, 9);
    IDxBufferPrepareGeoset(m_context, 0, GeosetItem(9), &ranges);
    EXPECT_FALSE(ranges.software);
    EXPECT_EQ(ranges.fvf, 0x8006u);
}

TEST_F(Dx9Buffer, DynamicGeometryRangesLiveOneFrame)
{
    L().dynamics[1] = {GR_FVF_POSITION | GR_FVF_DIFFUSE, 5, 6};
    DxCmdDrawItem item = GeosetItem(1);
    item.hdr.type = DDI_CMD_DRAW_DYNAMIC;
    DxBufferPrepared ranges;
    IDxBufferPrepareDynamic(m_context, item, &ranges);
    ASSERT_NE(ranges.vertex, nullptr);
    ASSERT_NE(ranges.index, nullptr);
    EXPECT_TRUE(ranges.software);
    EXPECT_EQ(ranges.vertexCount, 5u);
    EXPECT_EQ(ranges.vertex->used, 5u * 16);
    EXPECT_EQ(D3d9Record::CountCalls("UnlockVB("), 1u);
    EXPECT_EQ(D3d9Record::CountCalls("UnlockIB("), 1u);
    m_alloc->Tick();
    EXPECT_TRUE(m_alloc->allAllocs.Empty());
}

TEST_F(Dx9Buffer, BindingSkipsWhatIsAlreadyBound)
{
    DxBufferAlloc* a = Vertex(12, 4);
    DxBufferAlloc* b = Vertex(12, 4);
    DxBufferAlloc* c = Vertex(16, 4);
    DxDrawState state = {};
    for (DxBufferAlloc* alloc : {a, b, c})
        IDxBufferSetStreamSource(m_context, &state, alloc);
    EXPECT_EQ(D3d9Record::CountCalls("SetStreamSource("), 2u); // a and b share buffer and stride
    EXPECT_EQ(a->buffer->lastBoundFrame, m_alloc->frameCounter);
    EXPECT_EQ(m_alloc->allBuffers.Tail(), c->buffer);
}

} // namespace
