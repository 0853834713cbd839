#include "engine/map/terrain/trnlod.h"

#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/terrain.h"

#include <cmath>
#include <cstring>

namespace {

float s_lodFactor = 1.0f;

} // namespace

void TrnSetLodScale(CTerrain* terrain, float scale)
{
    s_lodFactor = 1.0f / (scale > 0.1f ? scale : 0.1f);
    if (terrain)
        terrain->updateMgr.m_flags |= UPD_REFRESH;
}

float TrnGetLodFactor()
{
    return s_lodFactor;
}

float TrnLodMetric(const float c[3], const float p[3])
{
    float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    float d = MathFastSqrt(d2);
    return (d + 1e-13f * d2 * d2) * MathFastRecip(5000.0f * s_lodFactor);
}

unsigned TrnLodSelectBoxes(CBoxMap* current, const CBoxMap& previous, const TrnLodChunkInput& chunk,
                           const float camera[3], bool* changed)
{
    const TrnLodTables& t = g_trnLod;
    const float p00[3] = {chunk.x0c, chunk.y0c, chunk.corners[0]};
    const float p10[3] = {chunk.x0c + 3072, chunk.y0c, chunk.corners[1]};
    const float p11[3] = {chunk.x0c + 3072, chunk.y0c - 3072, chunk.corners[3]};
    const float p01[3] = {chunk.x0c, chunk.y0c - 3072, chunk.corners[2]};
    float m00 = TrnLodMetric(camera, p00), m10 = TrnLodMetric(camera, p10);
    float m11 = TrnLodMetric(camera, p11), m01 = TrnLodMetric(camera, p01);

    current->Reset(current->m_chain.m_allocator);
    unsigned edgeMask = 0;
    uint16_t stack[TRN_SPLIT_BOXES];
    unsigned top = 0;
    stack[top++] = 0;
    auto error = [&](unsigned box) -> unsigned {
        return box < TRN_SPLIT_BOXES ? chunk.errors[box] : 0;
    };
    while (top) {
        unsigned b = stack[--top];
        unsigned boxSize = t.boxSize[b];
        ASSERT_MSG(boxSize >= 2, "boxSize >= 2");
        float u = float(t.boxOrigin[b][0]) / 32, w = float(t.boxOrigin[b][1]) / 32;
        float topM = m00 + (m10 - m00) * u;
        float bottomM = m01 + (m11 - m01) * u;
        float v = (topM + (bottomM - topM) * w) * 2 / 3;
        float fv = std::floor(v);
        // Any wanted size of 64 or more is the box itself.
        unsigned n = fv >= 64 ? 129 : 2 * unsigned(fv > 0 ? fv : 0) + 1;
        unsigned c = 1;
        while (c * 2 <= n)
            c *= 2;
        unsigned box = b;
        if (c > boxSize)
            c = boxSize;
        if (c < boxSize) {
            for (unsigned s = boxSize; s > c; s /= 2)
                box = 4 * box + 1;
            // Coarsen while the parent's error is no more than 6 above each
            // of its children's.
            while (c < boxSize) {
                unsigned parent = (box - 1) / 4;
                unsigned ep = error(parent);
                bool even = true;
                for (unsigned k = 1; k <= 4; ++k)
                    if (uint32_t(ep - error(4 * parent + k)) > 6)
                        even = false;
                if (!even)
                    break;
                box = parent;
                c *= 2;
            }
        }
        if (c == boxSize && error(box) > 40)
            c /= 2;
        if (c < boxSize) {
            current->Split(b);
            if (!previous.IsSplit(b))
                edgeMask |= t.edgeBits[b];
            if (boxSize > 2)
                for (unsigned k = 4; k >= 1; --k)
                    stack[top++] = uint16_t(4 * b + k);
        } else if (b < TRN_SPLIT_BOXES && previous.IsSplit(b)) {
            edgeMask |= t.edgeBits[b];
        }
    }
    *changed = !current->SameAs(previous);
    return edgeMask;
}

namespace {

// Side of the chunk a node's hypotenuse lies on (0 left, 1 right, 2 top,
// 3 bottom), or 4 inside.
struct TrnHypSides
{
    uint8_t side[TRN_TRI_NODES];
    TrnHypSides()
    {
        TrnLodTablesInit();
        for (unsigned n = 0; n < TRN_TRI_NODES; ++n) {
            const uint8_t* a = g_trnLod.vertexPos[g_trnLod.triVerts[n][1]];
            const uint8_t* b = g_trnLod.vertexPos[g_trnLod.triVerts[n][2]];
            side[n] = a[0] == 0 && b[0] == 0     ? 0
                      : a[0] == 32 && b[0] == 32 ? 1
                      : a[1] == 0 && b[1] == 0   ? 2
                      : a[1] == 32 && b[1] == 32 ? 3
                                                 : 4;
        }
    }
};

const TrnHypSides& HypSides()
{
    static const TrnHypSides s_sides;
    return s_sides;
}

unsigned TriParent(unsigned node)
{
    return (node - 2) / 2;
}

bool TriExists(const TrnTriChunk* c, unsigned node)
{
    return node < 2 || c->IsSplit(TriParent(node));
}

void TriSplit(TrnTriChunk* c, unsigned node);

void TriEnsure(TrnTriChunk* c, unsigned node)
{
    if (TriExists(c, node))
        return;
    unsigned parent = TriParent(node);
    TriEnsure(c, parent);
    TriSplit(c, parent);
}

// Splits an existing node together with its base neighbour, first creating
// the neighbour when it is coarser.
void TriSplit(TrnTriChunk* c, unsigned node)
{
    if (c->IsSplit(node))
        return;
    ASSERT_MSG(TrnTriLevel(node) < 10, "node above the finest level");
    c->split[node >> 3] |= uint8_t(1u << (node & 7));
    unsigned side = HypSides().side[node];
    TrnTriChunk* other = side < 4 ? c->neighbours[side] : c;
    if (!other)
        return;
    unsigned base = g_trnLod.baseNeighbour[node];
    TriEnsure(other, base);
    TriSplit(other, base);
}

void TriEmit(const TrnTriChunk& c, unsigned node, TArray<uint16_t>* out, unsigned* span)
{
    if (TrnTriLevel(node) < 10 && c.IsSplit(node)) {
        TriEmit(c, 2 * node + 2, out, span);
        TriEmit(c, 2 * node + 3, out, span);
        return;
    }
    for (unsigned k = 0; k < 3; ++k) {
        uint16_t v = g_trnLod.triVerts[node][k];
        out->Push(v);
        if (v + 1u > *span)
            *span = v + 1u;
    }
}

} // namespace

void TrnLodTriangulate(TrnTriChunk* chunk)
{
    ASSERT_MSG(chunk->boxes, "chunk->boxes");
    chunk->boxes->m_chain.ForEach([&](unsigned box) {
        for (unsigned k = 0; k < 2; ++k)
            TriEnsure(chunk, g_trnLod.boxPath[box][k]);
    });
}

unsigned TrnLodEmitIndices(const TrnTriChunk& chunk, TArray<uint16_t>* out)
{
    out->Truncate(0);
    unsigned span = 0;
    chunk.boxes->m_chain.ForEach([&](unsigned box) {
        for (unsigned k = 0; k < 2; ++k)
            TriEmit(chunk, g_trnLod.boxPath[box][k], out, &span);
    });
    return span ? span : 1;
}

void TrnLodRetriangulate(TrnTriChunk* chunk)
{
    std::memset(chunk->split, 0, sizeof chunk->split);
    const TrnHypSides& sides = HypSides();
    for (unsigned side = 0; side < 4; ++side) {
        TrnTriChunk* n = chunk->neighbours[side];
        if (!n)
            continue;
        // Nodes of the neighbour on the shared edge.
        for (unsigned node = 0; node < TRN_TRI_NODES; ++node)
            if (sides.side[node] == (side ^ 1) && n->IsSplit(node)) {
                unsigned base = g_trnLod.baseNeighbour[node];
                TriEnsure(chunk, base);
                TriSplit(chunk, base);
            }
    }
    TrnLodTriangulate(chunk);
}
