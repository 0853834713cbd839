// The model combiner: compiles the program that turns a model's world
// transforms into one combined transform per vertex group, runs it when the
// transforms changed and keeps the bounds in world space.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/rtl/rtllog.h"
#include "engine/gr/grmodelint.h"

namespace {

// IGrCombinerCompile gives each vertex group a storage slot, finds a slot for each world transform
// and writes the averaging program. IGrCombinerRecombine runs that program in place when
// m_combinedDirty is set, then moves the group bounds into world space and merges them per
// submodel. World transforms share slots with the results, so a run overwrites some of them. The
// save and restore pair carries them across a change of layout by world index.
const uint32_t END = 0xFFFFFFFF;

// Scratch arrays of the layer (interactive thread only).
std::vector<uint32_t> s_best;
// Filled by IGrCombinerSaveWorld in world transform order. There is one buffer for all combiners,
// so a save must be restored before the next save.
std::vector<GrMatrix> s_saved;

// Groups of all submodels in slot order: slot, transform count, indices.
struct GroupRef
{
    unsigned slot;
    unsigned count;
    const uint32_t* indices;
    unsigned available; // indices the geometry really has from `indices` on
};

void CollectGroups(unsigned count, const GrSubmodel* submodels, std::vector<GroupRef>* out)
{
    out->clear();
    unsigned slot = 0;
    for (unsigned i = 0; i < count; ++i) {
        const GrSubmodel& s = submodels[i];
        const uint32_t *counts, *indices;
        unsigned groups, indexTotal;
        if (s.dynamic) {
            IGrDynamicGetGroupTransforms(s.dynamic, &counts, &indices);
            groups = s.dynamic->m_groupCount;
            indexTotal = s.dynamic->m_transformIndex.Count();
        } else {
            IGrGeosetGetGroupTransforms(s.geoset, &counts, &indices);
            groups = IGrGeosetGetGroupCount(s.geoset);
            indexTotal = s.geoset->m_data->m_transformIndex.Count();
        }
        unsigned at = 0;
        for (unsigned g = 0; g < groups; ++g) {
            unsigned n = counts[g];
            // The declared counts may exceed the index array, so the pointer is clamped and the
            // rest recorded: counts 2 and 3 over 4 indices leave the second group 2 available, and
            // IndexOf reads its third as 0.
            out->push_back({slot++, n, indices + std::min(at, indexTotal),
                            at < indexTotal ? indexTotal - at : 0});
            at += n;
        }
    }
}

uint32_t IndexOf(const GroupRef& g, unsigned k)
{
    return k < g.available ? g.indices[k] : 0;
}

unsigned TransformsNeeded(const GrSubmodel& s)
{
    return s.dynamic ? s.dynamic->m_transformsNeeded : IGrGeosetGetTransformsNeeded(s.geoset);
}

void Average(GrMatrix* dest, const GrMatrix* const* sources, unsigned n, float scale)
{
    // Summed in a local matrix because dest may also be one of the sources.
    GrMatrix r = {};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            float sum = 0;
            for (unsigned s = 0; s < n; ++s)
                sum += sources[s]->m[i][j];
            r.m[i][j] = sum * scale;
        }
    for (unsigned s = 0; s < n; ++s)
        r.flags |= sources[s]->flags;
    *dest = r;
}

// Runs the program; false at the first instruction naming a slot beyond
// the storage (its word position in *bad).
bool Execute(GrCombiner* c, unsigned* bad)
{
    // The program has four sections, for 4, 3, 2 and 1 sources, each closed by END. An instruction
    // is the destination slot followed by its source slots.
    const std::vector<uint32_t>& p = c->m_program;
    const size_t slots = c->m_storage.size();
    size_t at = 0;
    const float scales[] = {0.25f, 0.33333334f, 0.5f, 1.0f};
    for (unsigned section = 0; section < 4; ++section) {
        const unsigned n = 4 - section;
        while (at < p.size() && p[at] != END) {
            if (at + n >= p.size()) {
                *bad = unsigned(at);
                return false;
            }
            const GrMatrix* sources[4];
            for (unsigned k = 0; k <= n; ++k)
                if (p[at + k] >= slots) {
                    *bad = unsigned(at);
                    return false;
                }
            for (unsigned k = 0; k < n; ++k)
                sources[k] = &c->m_storage[p[at + 1 + k]];
            if (n == 1)
                c->m_storage[p[at]] = *sources[0];
            else
                Average(&c->m_storage[p[at]], sources, n, scales[section]);
            at += n + 1;
        }
        if (at >= p.size()) {
            *bad = unsigned(at);
            // Running out of words is accepted only in the last section, exactly at the end of the
            // program.
            return section == 3 && at == p.size();
        }
        ++at; // the section's terminator
    }
    return true;
}

} // namespace

void IGrCombinerCompile(GrCombiner* c, unsigned count, GrSubmodel* submodels)
{
    unsigned N = 0;
    for (unsigned i = 0; i < count; ++i)
        N = std::max(N, TransformsNeeded(submodels[i]));

    // Running totals of groups: submodels with 2 and 3 groups give 0, 2, 5, so submodel i owns the
    // slots from m_offsets[i] up to m_offsets[i + 1].
    c->m_offsets.assign(count + 1, 0);
    for (unsigned i = 0; i < count; ++i) {
        const GrSubmodel& s = submodels[i];
        unsigned groups = s.dynamic ? s.dynamic->m_groupCount : IGrGeosetGetGroupCount(s.geoset);
        c->m_offsets[i + 1] = c->m_offsets[i] + groups;
    }
    const unsigned R = c->m_offsets[count];
    ASSERT_MSG(R, "combinedTransformRange");

    std::vector<GroupRef> groups;
    CollectGroups(count, submodels, &groups);
    s_best.assign(N, 0xFFFFFFFF);
    c->m_worldToCombined.assign(N, 0xFFFFFFFF);
    unsigned total = 0;
    for (const GroupRef& g : groups) {
        total += g.count;
        for (unsigned k = 0; k < g.count; ++k) {
            uint32_t x = IndexOf(g, k);
            // The smallest key wins: fewer transforms first, then the higher slot. That is the
            // last group to run among those using x, because the sections go from 4 sources down
            // to 1 and slots ascend within a section. x can therefore live in that group's slot
            // and be overwritten once nobody needs it any more.
            uint32_t key = (uint32_t(g.count) << 24) - g.slot;
            if (x < N && key < s_best[x]) {
                s_best[x] = key;
                c->m_worldToCombined[x] = g.slot;
            }
        }
    }

    // Slots from R on hold world transforms that cannot share a group's slot.
    unsigned next = R, direct = 0;
    for (unsigned x = N; x-- > 0;) {
        // A key this small means a group of one transform: the world transform already is the
        // result and needs no instruction.
        if (s_best[x] <= (1u << 24)) {
            ++direct;
        } else if (c->m_worldToCombined[x] == 0xFFFFFFFF) {
            c->m_worldToCombined[x] = next++;
        } else {
            // Two transforms may have chosen the same group, as when one group {0, 1} is the sole
            // user of both. The lowest index keeps the slot and the others move behind the groups.
            for (unsigned y = 0; y < x; ++y)
                if (c->m_worldToCombined[y] == c->m_worldToCombined[x]) {
                    c->m_worldToCombined[x] = next++;
                    break;
                }
        }
    }
    c->m_storage.assign(next, GrMatrix{});
    ASSERT_MSG(R >= direct, "combinedTransformRange >= directPlacements");
    ASSERT_MSG(total >= R, "totalTransformCount >= combinedTransformRange");

    c->m_program.clear();
    // A group costs one word plus its sources, a direct one saves two, and there are four
    // terminators. Groups {0, 1} and {0} have R = 2, total = 3 and direct = 1, giving 7 words:
    // END, END, 0, 1, 0, END, END.
    c->m_program.reserve(R + total - 2 * direct + 4);
    for (unsigned k = 4; k >= 1; --k) {
        for (const GroupRef& g : groups) {
            ASSERT_MSG(g.count, "transformCount");
            ASSERT_MSG(g.count <= 4, "transformCount <= 4");
            if (g.count != k)
                continue;
            uint32_t first = IndexOf(g, 0);
            // The transform already sits in this group's slot. Another group of the same single
            // transform still gets a copy instruction.
            if (k == 1 && first < N && c->m_worldToCombined[first] == g.slot)
                continue;
            c->m_program.push_back(g.slot);
            for (unsigned j = 0; j < k; ++j) {
                uint32_t x = IndexOf(g, j);
                c->m_program.push_back(x < N ? c->m_worldToCombined[x] : END);
            }
        }
        // Written for empty sections too, since Execute counts terminators to know the number of
        // sources.
        c->m_program.push_back(END);
    }

    c->m_combinedBound.assign(R, GrBounds{});
    c->m_combinedTransformedBound.assign(R, GrSphere{});
    c->m_dynasetToBound.clear();
    for (unsigned i = 0; i < count; ++i) {
        const GrSubmodel& s = submodels[i];
        GrBounds* out = &c->m_combinedBound[c->m_offsets[i]];
        if (s.dynamic) {
            IGrDynamicGetGroupBounds(s.dynamic, out);
            // Remembered so that IGrCombinerRecombine can fetch the current bounds of dynamic
            // geometry.
            c->m_dynasetToBound.emplace_back(s.dynamic, c->m_offsets[i]);
        } else {
            IGrGeosetComputeGroupBounds(s.geoset, out);
        }
    }
    c->m_combinedDirty = true;
}

void IGrCombinerRecombine(GrCombiner* c, unsigned count, GrSubmodel* submodels, uint32_t modelTag)
{
    // There must be something to do: changed transforms, or dynamic geometry whose bounds may have
    // moved.
    ASSERT_MSG(c->m_combinedDirty || c->m_dynasetToBound.size(),
               "m_combinedDirty || m_dynasetToBound.Count()");
    if (c->m_combinedDirty) {
        // Cleared before the run, because the recompile after a failure sets it again and that
        // must last.
        c->m_combinedDirty = false;
        unsigned bad = 0;
        if (!Execute(c, &bad)) {
            const std::vector<uint32_t>& p = c->m_program;
            LogMsg(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", bad,
                   unsigned(p.size()), modelTag);
            std::string line;
            char word[16];
            if (p.size() < 8) {
                line = "GrCombiner: All instructions: ";
                for (uint32_t w : p) {
                    snprintf(word, sizeof(word), "%08x ", w);
                    line += word;
                }
            } else {
                line = "GrCombiner: Instructions: ";
                for (size_t i = bad; i < p.size() && i < size_t(bad) + 8; ++i) {
                    snprintf(word, sizeof(word), "%08x ", p[i]);
                    line += word;
                }
            }
            LogMsg(2, "%s", line.c_str());
            // Compiling also resets the storage, so the world transforms have to be written again.
            // The bounds below keep their earlier state for this call.
            IGrCombinerCompile(c, count, submodels);
            return;
        }
    }
    for (const auto& [dynamic, slot] : c->m_dynasetToBound)
        c->m_combinedBound[slot] = dynamic->m_bounds;

    ASSERT_MSG(c->m_combinedTransformedBound.size(), "m_combinedTransformedBound.Count()");
    ASSERT_MSG(c->m_combinedTransformedBound.size() == c->m_combinedBound.size(),
               "m_combinedTransformedBound.Count() == m_combinedBound.Count()");
    for (size_t slot = c->m_combinedBound.size(); slot-- > 0;) {
        const GrBounds& b = c->m_combinedBound[slot];
        const GrMatrix& m = c->m_storage[slot];
        GrSphere& out = c->m_combinedTransformedBound[slot];
        // Without rotation or scale the centre just moves by the last column and the radius holds.
        // Otherwise the radius grows by the largest scale, so the sphere still covers the group.
        if (!(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            out = {b.m_center.x + m.m[0][3], b.m_center.y + m.m[1][3], b.m_center.z + m.m[2][3],
                   b.m_sphereRadius};
        } else {
            GrVec3 p = GrMatrixTransformPoint(m, b.m_center);
            out = {p.x, p.y, p.z, b.m_sphereRadius * GrMatrixGetMaxScale(m)};
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        unsigned first = c->m_offsets[i], n = c->m_offsets[i + 1] - first;
        const GrMatrix& m = c->m_storage[first];
        // One group that is merely moved keeps its exact box. Otherwise the box is rebuilt around
        // spheres and gets looser: extents 3, 4, 12 with radius 13 become 13 on each axis with
        // radius about 22.5.
        if (n == 1 && !(m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE))) {
            GrBounds b = c->m_combinedBound[first];
            b.m_center = {b.m_center.x + m.m[0][3], b.m_center.y + m.m[1][3],
                          b.m_center.z + m.m[2][3]};
            submodels[i].bound = b;
        } else if (n) {
            GrBoundsFromSpheres(&submodels[i].bound, n, &c->m_combinedTransformedBound[first]);
        }
    }
}

// Must run while the slots still hold world transforms, since a run of the program replaces the
// shared ones with averages.
void IGrCombinerSaveWorld(const GrCombiner* c)
{
    s_saved.clear();
    for (uint32_t slot : c->m_worldToCombined)
        s_saved.push_back(slot < c->m_storage.size() ? c->m_storage[slot] : GrMatrix{});
}

void IGrCombinerRestoreWorld(GrCombiner* c)
{
    // The number of world transforms may differ after a recompile; those beyond the saved ones
    // keep what the storage holds.
    size_t n = std::min(s_saved.size(), c->m_worldToCombined.size());
    for (size_t x = 0; x < n; ++x) {
        uint32_t slot = c->m_worldToCombined[x];
        if (slot < c->m_storage.size())
            c->m_storage[slot] = s_saved[x];
    }
    // The restored values replaced group results in shared slots, so the program has to run again.
    c->m_combinedDirty = true;
}

void IGrCombinerGetSubmodelTransforms(const GrCombiner* c, unsigned submodel, unsigned* count,
                                      const GrMatrix** first)
{
    // A submodel's slots are adjacent, so a pointer and a count describe them. The pointer goes
    // stale when a compile reassigns the storage, and the matrices are the combined ones only
    // after IGrCombinerRecombine has run.
    unsigned offset = c->m_offsets[submodel];
    unsigned n = c->m_offsets[submodel + 1] - offset;
    ASSERT_MSG(offset + n <= c->m_combinedBound.size(),
               "offset + count <= m_combinedBound.Count()");
    *count = n;
    *first = c->m_storage.data() + offset;
}
