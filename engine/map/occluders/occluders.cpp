/*
 * Reads a map's occluder quads from a chunk payload and answers which of them lie near the eye.
 * Occluders collect in a flat array, and adding one only marks the tree stale; the next query
 * drops the old nodes and inserts every occluder again. The tree stores array indexes, not copies,
 * so it is valid only for the array it was built from. Queries walk it with distance tests on
 * centres and append quad points to the caller's array. The map functions at the end tie one set
 * to a map's lifetime.
 */
#include "engine/map/occluders/occluders.h"

#include "base/rtl/rtllog.h"
#include "engine/map/mapkind.h"

#include <cmath>

struct OccluderNode
{
    // Occluder indexes of slots A and B (-1 when empty), the radius of each
    // slot's subtree and each slot's child node (-1 when none).
    int slot[2];
    // Largest distance from the slot's centre to a centre in its child subtree; the query relies
    // on it to skip whole subtrees.
    float radius[2];
    int child[2];
};

namespace {

const unsigned OCCLUDERS_HEADER_BYTES = 8;

float Distance(const GrVec3& a, const GrVec3& b)
{
    // Subtracting in double keeps precision for centres far from the origin.
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

int NewNode(COccluders* occluders)
{
    OccluderNode* node = new OccluderNode{{-1, -1}, {0, 0}, {-1, -1}};
    return int(occluders->nodes.Push(node));
}

// Frees the nodes only; the occluders stay, so the tree can be built again from them.
void ClearTree(COccluders* occluders)
{
    for (unsigned i = 0; i < occluders->nodes.Count(); ++i)
        delete occluders->nodes[i];
    occluders->nodes.SetCount(0);
}

// Walks down from the root without recursion: a row of occluders makes the
// tree as deep as their count.
void Insert(COccluders* occluders, int index)
{
    if (!occluders->nodes.Count())
        NewNode(occluders);
    const GrVec3& centre = occluders->occluders[unsigned(index)].centre;
    int at = 0;
    for (;;) {
        OccluderNode* node = occluders->nodes[unsigned(at)];
        ASSERT_MSG(node->slot[0] >= 0 || node->slot[1] < 0, "m_planes[0]");
        if (node->slot[0] < 0) {
            node->slot[0] = index;
            return;
        }
        if (node->slot[1] < 0) {
            node->slot[1] = index;
            return;
        }
        float d[2];
        for (unsigned s = 0; s < 2; ++s)
            d[s] = Distance(centre, occluders->occluders[unsigned(node->slot[s])].centre);
        // The occluder goes below the nearer slot, and a tie goes to slot B.
        unsigned side = d[0] < d[1] ? 0 : 1;
        if (node->child[side] < 0) {
            int child = NewNode(occluders);
            node = occluders->nodes[unsigned(at)];
            node->child[side] = child;
        }
        // Widened on the way down, before the occluder has its place, so that the radius covers
        // all centres below. With centres at distances 300 and then 500 it ends at 500.
        if (node->radius[side] < d[side])
            node->radius[side] = d[side];
        at = node->child[side];
    }
}

// On false, occluders read so far may already be in the set, so the caller has to discard it.
bool ReadRecords(COccluders* occluders, const uint8_t* p, const uint8_t* end)
{
    if (size_t(end - p) < OCCLUDERS_HEADER_BYTES || MsGetU32(p) != OCCLUDERS_SIGNATURE ||
        MsGetU32(p + 4) != OCCLUDERS_VERSION)
        return false;
    p += OCCLUDERS_HEADER_BYTES;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, 0, nullptr) || end - p < 2)
        return false;
    unsigned count = MsGetU16(p);
    p += 2;
    unsigned skipped = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (end - p < 5)
            return false;
        unsigned n = p[0];
        uint32_t id = MsGetU32(p + 1);
        p += 5;
        // A record is 5 bytes (point count, id) and 12 per point: a quad takes 5 + 48 = 53.
        // Checking the size before the count test lets the skip below step over 12 * n bytes
        // without passing the end.
        if (size_t(end - p) < size_t(n) * 12)
            return false;
        if (n != OCCLUDER_POINTS) {
            ++skipped;
            p += size_t(n) * 12;
            continue;
        }
        Occluder occluder = {};
        occluder.id = id;
        double sum[3] = {};
        for (unsigned k = 0; k < n; ++k, p += 12) {
            GrVec3& point = occluder.points[k];
            point = GrVec3{MsGetF32(p), MsGetF32(p + 4), MsGetF32(p + 8)};
            // One infinite or NaN coordinate rejects the whole payload, since distances to such a
            // centre could not order the tree.
            if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
                return false;
            sum[0] += point.x, sum[1] += point.y, sum[2] += point.z;
        }
        occluder.centre = GrVec3{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
        OccludersAdd(occluders, occluder);
    }
    if (skipped)
        LogMsg(2, "Occluders: skipped %u records that are not quads", skipped);
    return MsChunkReadTag(MAP_STAGE_STRIP, &p, end, MS_TAG_END, nullptr);
}

} // namespace

COccluders* OccludersCreate()
{
    return new COccluders;
}

COccluders* OccludersImport(unsigned dataBytes, const void* data)
{
    if (!data)
        return nullptr;
    COccluders* occluders = OccludersCreate();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!ReadRecords(occluders, p, p + dataBytes)) {
        OccludersDestroy(occluders);
        return nullptr;
    }
    return occluders;
}

void OccludersDestroy(COccluders* occluders)
{
    if (!occluders)
        return;
    ClearTree(occluders);
    delete occluders;
}

void OccludersAdd(COccluders* occluders, const Occluder& occluder)
{
    occluders->occluders.Push(occluder);
    occluders->rebuild = true;
}

void OccludersQuery(COccluders* occluders, const GrVec3& eye, TArray<GrVec3>* points,
                    unsigned* outCount)
{
    *outCount = 0;
    // Many adds cost one rebuild, at the first query after them.
    if (occluders->rebuild) {
        occluders->rebuild = false;
        ClearTree(occluders);
        for (unsigned i = 0; i < occluders->occluders.Count(); ++i)
            Insert(occluders, int(i));
    }
    if (!occluders->nodes.Count())
        return;
    // Slot A, then slot A's subtree, then slot B and its subtree: the order
    // of a recursive walk, kept on an explicit stack.
    struct Frame
    {
        int node;
        unsigned slot;
    };
    TArray<Frame> stack;
    stack.Push({0, 0});
    while (stack.Count()) {
        Frame& frame = stack.Top();
        if (frame.slot == 2) {
            stack.Pop();
            continue;
        }
        // Advanced before the child is pushed, so the walk resumes at the next slot once the
        // child's frame is popped. The frame is not used after the push, which may move the
        // stack's storage.
        unsigned s = frame.slot++;
        const OccluderNode* node = occluders->nodes[unsigned(frame.node)];
        if (node->slot[s] < 0)
            continue;
        const Occluder& occluder = occluders->occluders[unsigned(node->slot[s])];
        float d = Distance(eye, occluder.centre);
        if (d <= OCCLUDERS_QUERY_RANGE) {
            points->Append(occluder.points, OCCLUDER_POINTS);
            ++*outCount;
        }
        // By the triangle inequality nothing below can be in range beyond this sum. With the eye
        // 22500 from the slot's centre and a radius of 3000, the slot's own quad is left out, but
        // the child is visited because 22500 <= 23000.
        if (node->child[s] >= 0 && d <= OCCLUDERS_QUERY_RANGE + node->radius[s])
            stack.Push({node->child[s], 0});
    }
}

void OccludersShowPlanes()
{
    LogMsg(0, "Occlusion plane rendering is only enabled for Dev. build versions.");
}

void OccludersRender(COccluders*, TArray<HGrModel>*)
{
}

void MapOccludersCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->occluders, "!map->occluders");
    map->occluders = OccludersCreate();
}

bool MapOccludersLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned bytes,
                      const void* data, const char16_t*, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->occluders, "!map->occluders");
    // A payload that fails to read leaves the pointer null and makes the load return false.
    map->occluders = OccludersImport(bytes, data);
    return map->occluders != nullptr;
}

void MapOccludersDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->occluders, "map->occluders");
    OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}
