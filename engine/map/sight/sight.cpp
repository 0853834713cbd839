// The sight object: the sight chunk's import and conversion, and segment
// queries against the placed solids.
#include "engine/map/sight/sight.h"

#include "base/rtl/rtllog.h"
#include "engine/map/services/mstag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// Loads a sight chunk into a CSight and answers segment queries from it. Import copies the tree,
// placement and model records and checks the offsets and indexes that queries follow, because the
// query code guards them with no more than asserts. A query walks the 2-D tree with the segment,
// takes it into the model space of each listed placement, and clips it against the planes of the
// solids, keeping the smallest hit fraction. Each query writes the stamps and counter in CSight,
// so two queries on one object must not overlap. Placement states switch some solids on or off
// between queries.
const float SIGHT_EPSILON = 1e-8f;
const unsigned SIGHT_NODE_BYTES = 16;

uint32_t SightU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return MsGetU32(bytes.data() + at);
}

float SightF32(const std::vector<uint8_t>& bytes, size_t at)
{
    return MsGetF32(bytes.data() + at);
}

// True when a model at `offset` with its solids and planes lies inside the
// models record.
bool SightValidModel(const std::vector<uint8_t>& models, uint32_t offset)
{
    const size_t size = models.size();
    // The size test comes first because size - 4 is unsigned and would wrap to a huge value for a
    // record shorter than four bytes.
    if (size < 4 || offset > size - 4)
        return false;
    const uint32_t solids = SightU32(models, offset);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 20 bytes
    // in the record and offset 8, (20 - 8 - 4) / 4 allows at most 2 solid offsets.
    if (solids > (size - offset - 4) / 4)
        return false;
    for (uint32_t s = 0; s < solids; ++s) {
        // Solid offsets count from the start of the models record, not from the model. Each leads
        // to flags and a plane count, 8 bytes in all, and then 16 bytes per plane.
        const uint32_t solid = SightU32(models, offset + 4 + 4 * size_t(s));
        if (size < 8 || solid > size - 8)
            return false;
        const uint32_t planes = SightU32(models, solid + 4);
        if (planes > (size - solid - 8) / 16)
            return false;
    }
    return true;
}

// Checks every node reachable from the root: inside the tree record, with
// children after their parent (so the walk ends) and placement indexes in
// range.
bool SightValidTree(const std::vector<uint8_t>& tree, size_t placementCount)
{
    if (tree.empty())
        return true;
    // Every node is reached once: shared children would make a walk of
    // the tree exponential.
    std::unordered_set<uint32_t> reached{0};
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        if (tree.size() < SIGHT_NODE_BYTES || at > tree.size() - SIGHT_NODE_BYTES)
            return false;
        // A node holds two child offsets, the split and the placement count in 16 bytes, then one
        // 4-byte index per placement: a node at 0 with 3 placements ends at byte 28.
        const uint32_t count = SightU32(tree, at + 12);
        if (count > (tree.size() - at - SIGHT_NODE_BYTES) / 4)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (SightU32(tree, at + SIGHT_NODE_BYTES + 4 * size_t(i)) >= placementCount)
                return false;
        }
        for (unsigned c = 0; c < 2; ++c) {
            const uint32_t child = SightU32(tree, at + 4 * c);
            // Offset 0 is the root, which can be no node's child, so 0 is free to mean that there
            // is no child.
            if (!child)
                continue;
            if (child <= at || !reached.insert(child).second)
                return false;
            stack.push_back(child);
        }
    }
    return true;
}

// Copies the payload that follows the tag and leaves the cursor at the next tag. When the tag
// cannot be read, out keeps its old contents.
bool SightReadRecord(const uint8_t** cursor, const uint8_t* end, unsigned tag,
                     std::vector<uint8_t>* out)
{
    uint32_t bytes = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &bytes))
        return false;
    out->assign(*cursor, *cursor + bytes);
    *cursor += bytes;
    return true;
}

void SightTransform(const float m[3][4], const float p[3], float out[3])
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
}

// The first fraction at which the model-space segment S to E meets the
// solid whose planes start at `planes`, grown by radius; false for no hit.
// A thin segment that starts inside the solid is not blocked by it; one
// with a radius is blocked at once.
bool SightTestSolid(const uint8_t* planes, uint32_t planeCount, const float S[3], const float E[3],
                    float radius, float* hit)
{
    float entry = -1.0f, exit = 1.0f;
    bool startOut = false, endOut = false;
    for (uint32_t i = 0; i < planeCount; ++i) {
        const uint8_t* p = planes + 16 * size_t(i);
        const float nx = MsGetF32(p), ny = MsGetF32(p + 4), nz = MsGetF32(p + 8);
        // For a unit normal, taking the radius off d moves the plane outward by that distance, so
        // the grown solid can be tested with a thin segment.
        const float d = MsGetF32(p + 12) - radius;
        const float a = nx * S[0] + ny * S[1] + nz * S[2] + d;
        const float b = nx * E[0] + ny * E[1] + nz * E[2] + d;
        // A positive distance is outside. With both ends outside one plane, the whole segment is
        // outside the convex solid.
        if (a > 0 && b > 0)
            return false;
        if (a > 0)
            startOut = true;
        if (!(a < 0 && b < 0)) {
            if (a > b) {
                // Going inward gives an entry, and the latest one counts; going outward gives an
                // exit, and the earliest counts. For a solid from x = -1 to 1 and a segment from x
                // = 3 to -3, the right plane has a = 2 and b = -4, so entry is about 0.333; the
                // left plane has a = -4 and b = 2, so exit is about 0.667.
                const float t = (a - SIGHT_EPSILON) / (a - b);
                if (t > entry)
                    entry = t;
            } else if (a < b) {
                const float t = (a + SIGHT_EPSILON) / (a - b);
                if (t < exit)
                    exit = t;
            }
        }
        if (b > 0)
            endOut = true;
    }
    if (!startOut) {
        if (radius > 0) {
            *hit = 0;
            return true;
        }
        return false;
    }
    // Only a segment that also ends outside can miss by leaving through one plane before it has
    // entered through another. One that ends inside has surely entered.
    if (endOut && !(entry < exit))
        return false;
    // The epsilon can push the entry of a start that barely lies outside below 0, which the next
    // step clamps to 0. An entry of -1 or less counts as no hit.
    if (!(entry > -1.0f))
        return false;
    *hit = entry > 0 ? entry : 0;
    return true;
}

// The state of one query. start and end stay in world space, and fraction begins at 1 and only
// goes down as nearer hits are found.
struct SightQuery
{
    CSight* sight;
    const CSightData* data;
    float start[3], end[3];
    uint32_t mask;
    float radius;
    float fraction;
};

void SightTestNode(SightQuery* q, uint32_t node)
{
    const CSightData& data = *q->data;
    const uint32_t count = SightU32(data.tree, node + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = SightU32(data.tree, node + SIGHT_NODE_BYTES + 4 * size_t(i));
        // The build lists a placement in every node it straddles, so the walk can meet it several
        // times. The stamp makes the later meetings cost one comparison.
        if (q->sight->stamps[index] == q->sight->counter)
            continue;
        q->sight->stamps[index] = q->sight->counter;
        const StPlacement& placement = data.placements[index];
        ASSERT_MSG(placement.model < data.models.size(), "placement->model < data->models.Count()");
        float S[3], E[3];
        // The transform is affine, so a fraction along the model-space segment is the same
        // fraction along the world segment, and hits from different models can be compared
        // directly.
        SightTransform(placement.transform, q->start, S);
        SightTransform(placement.transform, q->end, E);
        const uint32_t state = q->sight->states[index];
        const uint32_t solids = SightU32(data.models, placement.model);
        for (uint32_t s = 0; s < solids; ++s) {
            const uint32_t solid = SightU32(data.models, placement.model + 4 + 4 * size_t(s));
            ASSERT_MSG(solid < data.models.size(), "model->solids[s] < data->models.Count()");
            const uint32_t flags = SightU32(data.models, solid);
            if (!(flags & q->mask & SIGHT_KIND_MASK))
                continue;
            // A solid with flags 0x9 is of kind B and counts only in state 1. States start at 0,
            // so such solids block nothing until SightSetPlacementState is called.
            if ((flags & SIGHT_SOLID_STATE1) && state != 1)
                continue;
            if ((flags & SIGHT_SOLID_STATE2) && state != 2)
                continue;
            float hit = 1.0f;
            if (SightTestSolid(data.models.data() + solid + 8, SightU32(data.models, solid + 4), S,
                               E, q->radius, &hit) &&
                hit < q->fraction)
                q->fraction = hit;
        }
    }
}

// A part of the segment still to be tested against a subtree. axis is the one the node splits on,
// 0 for x and 1 for y; it is not stored in the tree and must alternate from x at the root, as in
// the build.
struct SightPiece
{
    uint32_t node;
    unsigned axis;
    float p[3], q[3];
};

void SightWalk(SightQuery* q)
{
    const std::vector<uint8_t>& tree = q->data->tree;
    // The walk's stack stays with the thread: the camera asks every frame.
    thread_local std::vector<SightPiece> t_stack;
    std::vector<SightPiece>& stack = t_stack;
    stack.clear();
    SightPiece root{0, 0, {}, {}};
    std::memcpy(root.p, q->start, sizeof(root.p));
    std::memcpy(root.q, q->end, sizeof(root.q));
    stack.push_back(root);
    while (!stack.empty()) {
        // This must be a copy: the pushes below can reallocate the stack.
        const SightPiece piece = stack.back();
        stack.pop_back();
        // Inner nodes hold placements too, so each visited node is tested, not just the leaves.
        // The order of visits does not matter, as the smallest fraction is kept.
        SightTestNode(q, piece.node);
        const uint32_t low = SightU32(tree, piece.node);
        const uint32_t high = SightU32(tree, piece.node + 4);
        const float split = SightF32(tree, piece.node + 8);
        const float tP = piece.p[piece.axis] - split;
        const float tQ = piece.q[piece.axis] - split;
        auto push = [&](uint32_t child, const float* a, const float* b) {
            if (!child)
                return;
            SightPiece next{child, 1u - piece.axis, {}, {}};
            std::memcpy(next.p, a, sizeof(next.p));
            std::memcpy(next.q, b, sizeof(next.q));
            stack.push_back(next);
        };
        // The piece is not cut here and may go to both children: with radius 1, split 4 and x from
        // 2 to 3.5, tQ is -0.5, which is above -1, so the high child is visited too.
        if (q->radius > 0) {
            // With a radius a child gets the whole piece when the piece comes
            // within the radius of its side.
            if (tP > -q->radius || tQ > -q->radius)
                push(high, piece.p, piece.q);
            if (tP <= q->radius || tQ <= q->radius)
                push(low, piece.p, piece.q);
        } else if (tP > 0 && tQ > 0) {
            push(high, piece.p, piece.q);
        } else if (tP <= 0 && tQ <= 0) {
            push(low, piece.p, piece.q);
        } else {
            float c[3];
            // One end is above the split and the other is not, so the divisor is not zero. With
            // split 4 and x from 2 to 10, tP = -2 and tQ = 6, t is 0.25 and the cut falls at x =
            // 4.
            const float t = tP / (tP - tQ);
            for (unsigned k = 0; k < 3; ++k)
                c[k] = piece.p[k] + t * (piece.q[k] - piece.p[k]);
            if (tP < tQ) {
                push(high, c, piece.q);
                push(low, piece.p, c);
            } else {
                push(high, piece.p, c);
                push(low, c, piece.q);
            }
        }
    }
}

} // namespace

// Makes an empty sight object, which blocks nothing. A null identity or bounds leaves zeros. The
// caller owns the result and frees it with SightDestroy.
CSight* SightCreate(const uint32_t identity[4], const float bounds[4])
{
    CSight* sight = new CSight;
    sight->data = std::make_shared<CSightData>();
    if (identity)
        std::memcpy(sight->data->identity, identity, sizeof(sight->data->identity));
    if (bounds)
        std::memcpy(sight->data->bounds, bounds, sizeof(sight->data->bounds));
    return sight;
}

CSight* SightImport(const uint32_t identity[4], const float bounds[4], const void* bloatData,
                    unsigned bloatDataLength)
{
    ASSERT_MSG(bloatData || !bloatDataLength, "bloatData");
    const uint8_t* p = static_cast<const uint8_t*>(bloatData);
    const uint8_t* end = p + bloatDataLength;
    // The length test must come first, so that a short or null chunk is rejected before its header
    // is read.
    if (bloatDataLength < SIGHT_HEADER_BYTES || MsGetU32(p) != SIGHT_SIGNATURE ||
        MsGetU32(p + 4) != SIGHT_VERSION) {
        LOG_AT(2, "Sight: chunk header is not a sight chunk of version %u", SIGHT_VERSION);
        return nullptr;
    }
    p += SIGHT_HEADER_BYTES;
    CSight* sight = SightCreate(identity, bounds);
    CSightData& data = *sight->data;
    std::vector<uint8_t> placements;
    uint32_t endBytes = 0;
    bool ok = SightReadRecord(&p, end, SIGHT_TAG_TREE, &data.tree) &&
              SightReadRecord(&p, end, SIGHT_TAG_PLACEMENTS, &placements) &&
              placements.size() % sizeof(StPlacement) == 0 &&
              SightReadRecord(&p, end, SIGHT_TAG_MODELS, &data.models) &&
              MsChunkReadTag(MAP_STAGE_BLOAT, &p, end, MS_TAG_END, &endBytes);
    if (ok) {
        // The bytes become StPlacement values as they are, so the struct must keep the order in
        // which CSightBuilder::Write puts them: model offset, 12 floats, key, which makes 4 + 48 +
        // 4 = 56 bytes.
        data.placements.resize(placements.size() / sizeof(StPlacement));
        if (!placements.empty())
            std::memcpy(data.placements.data(), placements.data(), placements.size());
        // A placement or tree node outside the records would be read
        // blindly by every query: the chunk is refused.
        std::unordered_set<uint32_t> checked;
        for (const StPlacement& placement : data.placements) {
            if (checked.insert(placement.model).second &&
                !SightValidModel(data.models, placement.model))
                ok = false;
        }
        ok = ok && SightValidTree(data.tree, data.placements.size());
    }
    if (!ok) {
        LOG_AT(2, "Sight: chunk is malformed");
        SightDestroy(sight);
        return nullptr;
    }
    // If a key occurs twice, the later placement takes the entry and the earlier one can no longer
    // be reached by key.
    for (unsigned i = 0; i < data.placements.size(); ++i) {
        if (data.placements[i].key != SIGHT_NO_KEY)
            data.lookup[data.placements[i].key] = i;
    }
    // Both arrays run parallel to data.placements and are indexed without checks, so they must
    // have its size.
    sight->stamps.assign(data.placements.size(), 0);
    sight->states.assign(data.placements.size(), 0);
    return sight;
}

void SightDestroy(CSight* sight)
{
    ASSERT_MSG(sight, "sight");
    delete sight;
}

// Of the stripped chunk only the header and end tag are used. A bad header leaves the buffer
// untouched, but a missing end tag is found after the records were appended, so the buffer is of
// no use when this returns false.
bool SightBloat(const void* stripData, unsigned stripDataLength, const float bounds[4],
                const CProps* props, const std::vector<SightZonePlacement>& zones,
                TArray<uint8_t>* buffer)
{
    ASSERT_MSG(stripData || !stripDataLength, "stripData");
    ASSERT_MSG(buffer, "buffer");
    const uint8_t* p = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = p + stripDataLength;
    if (stripDataLength < SIGHT_HEADER_BYTES || MsGetU32(p) != SIGHT_SIGNATURE ||
        MsGetU32(p + 4) != SIGHT_VERSION)
        return false;
    p += SIGHT_HEADER_BYTES;
    MsPutU32(buffer, SIGHT_SIGNATURE);
    MsPutU32(buffer, SIGHT_VERSION);
    TArray<uint8_t> records[3];
    SightBuild(props, zones, bounds, &records[0], &records[1], &records[2]);
    // The index serves as the tag too, so records must stay in the order tree, placements, models,
    // which is also the order SightImport reads.
    for (unsigned tag = 0; tag < 3; ++tag) {
        MsChunkWriteTag(MAP_STAGE_BLOAT, tag, records[tag].Count(), nullptr, buffer);
        buffer->Append(records[tag].Ptr(), records[tag].Count());
    }
    uint32_t bytes = 0;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, MS_TAG_END, &bytes))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_TAG_END, 0, nullptr, buffer);
    return true;
}

bool SightQueryLine(CSight* sight, const float start[3], const float end[3], uint32_t mask,
                    float* fraction, float radius)
{
    ASSERT_MSG(sight, "sight");
    ASSERT_MSG(fraction, "fraction");
    const CSightData* data = sight->data.get();
    *fraction = 1.0f;
    if (data->tree.empty())
        return false;
    for (unsigned k = 0; k < 3; ++k) {
        if (!std::isfinite(start[k]) || !std::isfinite(end[k]) || !std::isfinite(radius))
            return false;
    }
    // Moving the counter on makes all old stamps stale at once, with no need to clear them for
    // each query.
    ++sight->counter;
    if (!sight->counter) {
        // The stamps start over when the counter wraps.
        std::fill(sight->stamps.begin(), sight->stamps.end(), 0);
        sight->counter = 1;
    }
    // Mask bits outside SIGHT_KIND_MASK select nothing, and a negative radius is taken as a thin
    // line.
    SightQuery q{sight, data, {}, {}, mask ? mask : SIGHT_KIND_B, radius > 0 ? radius : 0.0f, 1.0f};
    std::memcpy(q.start, start, sizeof(q.start));
    std::memcpy(q.end, end, sizeof(q.end));
    SightWalk(&q);
    *fraction = q.fraction;
    return q.fraction < 1.0f;
}

// Any value is stored as given. Values other than 1 and 2 switch off both sorts of state-bound
// solids.
void SightSetPlacementState(CSight* sight, uint32_t key, uint32_t value)
{
    ASSERT_MSG(sight, "sight");
    auto it = sight->data->lookup.find(key);
    if (it != sight->data->lookup.end())
        sight->states[it->second] = value;
}
