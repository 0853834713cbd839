// The geometry half of combining: vertex groups of at most four bones,
// runs of copied vertices, seam vertices welded by key and texture
// coordinates, each combo's vertex buffer, palette and three index lists,
// and the merged particle clouds with their emitters.
#include "engine/model/mdlcombineint.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

#include <algorithm>
#include <cstring>

namespace {

// Offset of a component: the sizes of the components below it.
unsigned McgOffset(uint32_t fvf, uint32_t bit)
{
    // Subtracting one from a single-bit flag masks everything below it: for bit 0x4 the mask is
    // 0x3. The stride of a vertex made of just those components is therefore the offset, so `bit`
    // must be a single flag.
    return GrFvfGetStride(fvf & (bit - 1) & 0xFF);
}

// In a source vertex this word indexes the geoset's own group list. WriteGeosets replaces it in
// the output with the combo's group number.
uint32_t McgGroupWord(const McGeosetView& v, uint32_t vertex)
{
    return MdlRead<uint32_t>(v.m_vertices + size_t(vertex) * v.m_stride +
                             McgOffset(v.m_fvf, GR_FVF_GROUP));
}

// The pair is packed without loss, so two seams share a key exactly when both halves match: (1, 2)
// becomes 0x0000000100000002. Widening before the shift keeps the upper half.
uint64_t McgSeamKey(uint32_t key1, uint32_t key2)
{
    return uint64_t(key1) << 32 | key2;
}

// Appends the four bytes in host order. The copy goes through memcpy because the end of the buffer
// need not be aligned.
void McgPut32(std::vector<uint8_t>* out, uint32_t value)
{
    const size_t at = out->size();
    out->resize(at + 4);
    std::memcpy(out->data() + at, &value, 4);
}

} // namespace

// Finds or creates the combo's group for a set of bones. The bones are sorted first, so {7, 3} and
// {3, 7} give the same group. A new group gets no flag here; callers set one when something needs
// the group, and a group left without flags is not written.
McGroup* McPass::GetGroup(McCombo* combo, unsigned count, const uint32_t* transforms)
{
    // An empty group is refused as well as one over the limit, since `sorted` has a fixed size.
    ASSERT_MSG(count && count <= MDL_COMBINE_MAX_TRANSFORMS,
               "transformCount <= MAX_TRANSFORM_IDS");
    uint32_t sorted[MDL_COMBINE_MAX_TRANSFORMS];
    std::copy(transforms, transforms + count, sorted);
    std::sort(sorted, sorted + count);
    uint32_t hash = 0;
    for (unsigned i = 0; i < count; ++i)
        hash = McRotl3(hash ^ sorted[i]);
    auto range = combo->m_groupHash.equal_range(hash);
    // The hash just narrows the search. Equal count and equal bones decide, so colliding sets stay
    // separate groups.
    for (auto it = range.first; it != range.second; ++it) {
        McGroup* group = it->second;
        if (group->m_count == count && std::equal(sorted, sorted + count, group->m_transforms))
            return group;
    }
    // Groups are referred to by pointer from the hash, the order list and the callers, so the pool
    // must keep its elements in place as it grows. The order list records creation order, which
    // later fixes the output numbering independently of the hash.
    McGroup& group = m_groupPool.emplace_back();
    group.m_count = count;
    std::copy(sorted, sorted + count, group.m_transforms);
    combo->m_groupHash.emplace(hash, &group);
    combo->m_groupOrder.push_back(&group);
    return &group;
}

// Flags a bone as needed by the combined model. The assignment replaces the earlier flags, and
// MergeSeamGroups compares against exactly this value.
void McPass::MarkUsed(uint32_t geoAnim)
{
    ASSERT(geoAnim < m_remap.size());
    m_remap[geoAnim].m_boneFlags = MC_BONE_USED;
}

// Translates each geoset's group table into combo groups and must run before CollectVertices,
// which looks groups up by source index. Bones of geoset groups are not marked here, because a
// group that no vertex uses should not keep its bones alive.
void McPass::BuildGroups()
{
    for (McCombo* combo : m_ordered) {
        combo->m_geosetGroups.resize(combo->m_geosets.size());
        for (size_t g = 0; g < combo->m_geosets.size(); ++g) {
            const McGeosetView& v = combo->m_geosets[g];
            // `at` walks the flat bone list. With counts {2, 1} and bones {5, 9, 4}, group 0 is
            // {5, 9}, `at` becomes 2, and group 1 is {4}.
            uint32_t at = 0;
            for (uint32_t i = 0; i < v.m_groupCount; ++i) {
                const uint32_t n = MdlRead<uint32_t>(v.m_groupCounts + i * 4);
                uint32_t transforms[MDL_COMBINE_MAX_TRANSFORMS];
                for (uint32_t t = 0; t < n; ++t)
                    transforms[t] = MdlRead<uint32_t>(v.m_transforms + (at + t) * 4);
                at += n;
                // An entry is added even when the group already existed, so positions here keep
                // matching the group words in the source vertices.
                combo->m_geosetGroups[g].push_back(GetGroup(combo, n, transforms));
            }
            ASSERT_MSG(at == v.m_transformCount, "transforms==transTerm");
        }
        // A cloud needs no vertex group, but WriteClouds needs a matrix for the bone it hangs on.
        // A negative value means no attachment.
        for (const McCloud& cloud : combo->m_clouds) {
            const int32_t attach = MdlRead<int32_t>(cloud.m_record + 4);
            if (attach >= 0)
                MarkUsed(uint32_t(attach));
        }
    }
}

// Registers the bones named by the cloth records. Unlike geoset groups, these are marked used and
// flagged at once, so they get a number and a palette entry even if no vertex lies in them.
void McPass::BuildClothGroups()
{
    for (McCombo* combo : m_ordered) {
        for (size_t c = 0; c < combo->m_cloths.size(); ++c) {
            const uint8_t* record = combo->m_cloths[c];
            const MdlClothBoneLists& bones = combo->m_clothBones[c];
            uint32_t at = 0;
            for (uint32_t g = 0; g < bones.m_groupCount; ++g) {
                const uint32_t n = MdlRead<uint32_t>(record + bones.m_groups + g * 4);
                uint32_t transforms[MDL_COMBINE_MAX_TRANSFORMS];
                for (uint32_t t = 0; t < n; ++t) {
                    transforms[t] = MdlRead<uint32_t>(record + bones.m_transforms + (at + t) * 4);
                    MarkUsed(transforms[t]);
                }
                at += n;
                GetGroup(combo, n, transforms)->m_flags |= MC_GROUP_CLOTH;
            }
            ASSERT_MSG(at == bones.m_transformCount, "transCount==cloth.transCount");
            // Attachment entries are 36 bytes apart and begin with their bone. Each one becomes a
            // group of a single bone.
            for (uint32_t k = 0; k < bones.m_attachmentCount; ++k) {
                const uint32_t bone = MdlRead<uint32_t>(record + bones.m_attachments + k * 36);
                MarkUsed(bone);
                GetGroup(combo, 1, &bone)->m_flags |= MC_GROUP_CLOTH;
            }
        }
    }
}

// Copies the cloth records whole and patches the copies, leaving the piece data unchanged. The
// matrix numbers in m_remap must be assigned by then. The total size and the record count come
// first and are written as zeros when there is no cloth.
void McPass::WriteCloths(std::vector<uint8_t>* out)
{
    std::vector<uint8_t> block;
    uint32_t count = 0;
    for (const McCombo* combo : m_ordered) {
        for (size_t c = 0; c < combo->m_cloths.size(); ++c) {
            const MdlClothBoneLists& bones = combo->m_clothBones[c];
            const size_t at = block.size();
            block.insert(block.end(), combo->m_cloths[c], combo->m_cloths[c] + bones.m_size);
            // Taken after the insert and valid for this record alone, since the next insert may
            // move the block.
            uint8_t* copy = block.data() + at;
            // Replaces a bone index by its matrix index in place: bone 12 with matrix 3 becomes 3.
            // The bone is lost afterwards, so each word may be converted just once.
            auto remap = [&](uint32_t offset) {
                const uint32_t bone = MdlRead<uint32_t>(copy + offset);
                const int32_t matrix = m_remap[bone].m_transform;
                ASSERT(matrix >= 0);
                std::memcpy(copy + offset, &matrix, 4);
            };
            for (uint32_t t = 0; t < bones.m_transformCount; ++t)
                remap(bones.m_transforms + t * 4);
            for (uint32_t k = 0; k < bones.m_attachmentCount; ++k)
                remap(bones.m_attachments + k * 36);
            const uint32_t material = uint32_t(combo->m_index);
            std::memcpy(copy + 8, &material, 4);
            ++count;
        }
    }
    McgPut32(out, uint32_t(block.size()));
    McgPut32(out, count);
    out->insert(out->end(), block.begin(), block.end());
}

// Cuts every geoset into copies: runs of ordinary vertices with one group word, and single seam
// vertices. With ten vertices, a seam at 4 and a group change at 7, the pieces are 0-3, 4, 5-6 and
// 7-9. Ordinary vertices mark their bones used; seam vertices do not, leaving that to
// MergeSeamGroups.
void McPass::CollectVertices()
{
    for (McCombo* combo : m_ordered) {
        for (size_t g = 0; g < combo->m_geosets.size(); ++g) {
            const McGeosetView& v = combo->m_geosets[g];
            const unsigned normal = McgOffset(v.m_fvf, GR_FVF_NORMAL);
            uint32_t seam = 0;
            uint32_t vertex = 0;
            while (vertex < v.m_vertexCount) {
                // Only the next seam entry is compared, so the list must be in ascending vertex
                // order. An entry is 12 bytes: vertex index, then two key words. After the last
                // entry UINT32_MAX stands in, which no vertex below the count can equal.
                const uint32_t nextSeam = seam < v.m_seamCount
                                              ? MdlRead<uint32_t>(v.m_seams + seam * 12)
                                              : UINT32_MAX;
                const uint32_t word = McgGroupWord(v, vertex);
                McGroup* group = combo->m_geosetGroups[g][word];
                const uint8_t* first = v.m_vertices + size_t(vertex) * v.m_stride;
                McCopy& copy = m_copyPool.emplace_back();
                copy.m_first = first;
                copy.m_sourceIndex = vertex;
                copy.m_geoset = unsigned(g);
                copy.m_count = 1;
                if (vertex != nextSeam) {
                    for (unsigned t = 0; t < group->m_count; ++t)
                        MarkUsed(group->m_transforms[t]);
                    // A run must stop at a change of group word because all vertices of a copy
                    // receive the same output group number.
                    while (vertex + copy.m_count < v.m_vertexCount &&
                           vertex + copy.m_count != nextSeam &&
                           McgGroupWord(v, vertex + copy.m_count) == word)
                        ++copy.m_count;
                    group->m_copies.push_back(&copy);
                    group->m_flags |= MC_GROUP_VERTICES;
                    vertex += copy.m_count;
                    continue;
                }
                const uint32_t key1 = MdlRead<uint32_t>(v.m_seams + seam * 12 + 4);
                const uint32_t key2 = MdlRead<uint32_t>(v.m_seams + seam * 12 + 8);
                McSeamVertex* seamVertex = nullptr;
                // The seam hash spans all combos and geosets, so vertices of different pieces meet
                // here through their keys.
                auto range = m_seamHash.equal_range(McgSeamKey(key1, key2));
                if (range.first != range.second)
                    seamVertex = range.first->second;
                McSeamCopyCmd* command = nullptr;
                if (!seamVertex) {
                    // The first vertex found with a key supplies the position and normal for all
                    // others with it. WriteGeosets stamps them on every written copy, so the
                    // pieces join without a gap or a lighting edge.
                    seamVertex = &m_seamPool.emplace_back();
                    seamVertex->m_key[0] = key1;
                    seamVertex->m_key[1] = key2;
                    std::memcpy(seamVertex->m_position, first, 12);
                    std::memcpy(seamVertex->m_normal, first + normal, 12);
                    m_seamHash.emplace(McgSeamKey(key1, key2), seamVertex);
                    m_seamVertices.push_back(seamVertex);
                } else {
                    // Welding needs the same combo, since each has its own vertex buffer, and
                    // equal texture coordinates. Otherwise the vertex is written separately but
                    // still shares position and normal.
                    for (McSeamCopyCmd* c : seamVertex->m_commands) {
                        if (c->m_combo == combo &&
                            MdlFvfTexCoordsEqual(v.m_fvf, v.m_stride, c->m_written->m_first,
                                                 first)) {
                            command = c;
                            break;
                        }
                    }
                }
                // Recorded for welded vertices too, so that their bones take part in the merged
                // group.
                seamVertex->m_groups.push_back(group);
                // A welded copy is kept out of the group's copy list and so adds no output vertex.
                // WriteGeosets maps its source index to the command's written vertex.
                if (command) {
                    command->m_verts.push_back(&copy);
                    ++m_welded;
                } else {
                    command = &m_commandPool.emplace_back();
                    command->m_written = &copy;
                    command->m_group = group;
                    command->m_combo = combo;
                    copy.m_seam = seamVertex;
                    copy.m_command = command;
                    seamVertex->m_commands.push_back(command);
                    group->m_copies.push_back(&copy);
                    group->m_flags |= MC_GROUP_VERTICES;
                }
                ++seam;
                ++vertex;
            }
            ASSERT_MSG(vertex == v.m_vertexCount, "srcVertexIndex == geoHdr.vertexCount");
            ASSERT_MSG(seam == v.m_seamCount, "seamTerm==currSeamVert");
        }
    }
}

// Gives all written vertices of a seam the same bones, so that they move together. It gathers the
// distinct used bones of every contributing group: {3, 7} and {7, 9} with 9 unused give {3, 7}.
// CollectVertices must have finished, as the used marks depend on all geosets.
void McPass::MergeSeamGroups()
{
    bool logged = false;
    for (McSeamVertex* seam : m_seamVertices) {
        uint32_t collected[MDL_COMBINE_MAX_TRANSFORMS];
        unsigned count = 0;
        for (const McGroup* group : seam->m_groups) {
            for (unsigned t = 0; t < group->m_count; ++t) {
                const uint32_t bone = group->m_transforms[t];
                if (m_remap[bone].m_boneFlags != MC_BONE_USED ||
                    std::find(collected, collected + count, bone) != collected + count)
                    continue;
                // Bones are taken in the order met, and those beyond the limit are dropped. The
                // message appears once per call, however many seams overflow.
                if (count == MDL_COMBINE_MAX_TRANSFORMS) {
                    if (!logged)
                        LogMsg(2, "too many seam groups for combine");
                    logged = true;
                    continue;
                }
                collected[count++] = bone;
            }
        }
        // With no used bone to choose from, the vertices keep their original groups and those
        // bones become used. This can affect seams handled later, so the order of the seam list
        // matters.
        if (!count) {
            for (const McGroup* group : seam->m_groups)
                for (unsigned t = 0; t < group->m_count; ++t)
                    MarkUsed(group->m_transforms[t]);
            continue;
        }
        // Groups belong to one combo, so the same bone set is looked up in each command's own
        // combo. This may append new groups, which is why numbering has to come later.
        for (McSeamCopyCmd* command : seam->m_commands) {
            McGroup* group = GetGroup(command->m_combo, count, collected);
            if (group == command->m_group)
                continue;
            McGroup* old = command->m_group;
            auto it = std::find(old->m_copies.begin(), old->m_copies.end(), command->m_written);
            ASSERT(it != old->m_copies.end());
            old->m_copies.erase(it);
            // A group emptied of vertices loses just this flag. If cloth also uses it, it remains
            // flagged and is still written.
            if (old->m_copies.empty())
                old->m_flags &= ~MC_GROUP_VERTICES;
            group->m_copies.push_back(command->m_written);
            group->m_flags |= MC_GROUP_VERTICES;
            command->m_group = group;
        }
    }
}

// Numbers the flagged groups densely in creation order: flagged, unflagged, flagged gives 0, none,
// 1. All flags must be final, since WriteGeosets skips the same groups and relies on each number
// matching the group's place in its tables.
void McPass::NumberGroups()
{
    for (McCombo* combo : m_ordered) {
        int32_t index = 0;
        for (McGroup* group : combo->m_groupOrder) {
            if (!group->m_flags)
                continue;
            group->m_index = index++;
            // `index` already counts the group just numbered, so this triggers on the 256th group
            // of a combo. The member flag limits the message to one combo, and numbering
            // continues.
            if (index == 256 && !m_tooManyGroups) {
                m_tooManyGroups = true;
                LogMsgW(2, u"Too many groups for '%s'", m_skel->m_name.c_str());
            }
        }
    }
}

// Builds each combo's vertices group by group, recording where every source vertex went, then
// rewrites the indices through those maps. Groups must be numbered and matrices assigned
// beforehand. A combo without geosets, holding just clouds or cloths, writes nothing here and is
// not counted.
void McPass::WriteGeosets(std::vector<uint8_t>* out, uint8_t header[84])
{
    uint32_t geosets = 0;
    for (McCombo* combo : m_ordered) {
        if (combo->m_geosets.empty())
            continue;
        ++geosets;
        const unsigned stride = combo->m_stride;
        const unsigned position = 0;
        const unsigned normal = McgOffset(combo->m_fvf, GR_FVF_NORMAL);
        const unsigned groupWord = McgOffset(combo->m_fvf, GR_FVF_GROUP);
        combo->m_vertexMaps.resize(combo->m_geosets.size());
        // UINT32_MAX marks a source vertex not yet placed; the check after the group loop expects
        // none to remain.
        for (size_t g = 0; g < combo->m_geosets.size(); ++g)
            combo->m_vertexMaps[g].assign(combo->m_geosets[g].m_vertexCount, UINT32_MAX);
        // The count before welding is an upper bound, as welding can only reduce the number
        // written.
        combo->m_verts.reserve(size_t(combo->m_vertexCount) * stride);
        uint32_t written = 0;
        std::vector<uint32_t> groupCounts, transforms;
        for (McGroup* group : combo->m_groupOrder) {
            if (!group->m_flags)
                continue;
            // Cloth groups without vertices are listed too, so that positions in these tables
            // equal the group numbers.
            groupCounts.push_back(group->m_count);
            for (unsigned t = 0; t < group->m_count; ++t) {
                const int32_t matrix = m_remap[group->m_transforms[t]].m_transform;
                ASSERT_MSG(matrix >= 0,
                           "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
                transforms.push_back(uint32_t(matrix));
            }
            const uint32_t index = uint32_t(group->m_index);
            for (McCopy* copy : group->m_copies) {
                const size_t at = combo->m_verts.size();
                combo->m_verts.insert(combo->m_verts.end(), copy->m_first,
                                      copy->m_first + size_t(copy->m_count) * stride);
                std::vector<uint32_t>& map = combo->m_vertexMaps[copy->m_geoset];
                // Source vertices of a copy stay consecutive: a run starting at 5 with three
                // vertices and `written` at 20 maps 5, 6, 7 to 20, 21, 22. The group word still
                // holds the source index and is overwritten on each vertex.
                for (unsigned k = 0; k < copy->m_count; ++k) {
                    std::memcpy(combo->m_verts.data() + at + size_t(k) * stride + groupWord,
                                &index, 4);
                    map[copy->m_sourceIndex + k] = written + k;
                }
                // Replaces position and normal by the seam's shared values; the other components
                // remain the vertex's own.
                if (copy->m_seam) {
                    ASSERT_MSG(copy->m_count == 1, "1==cv->vertexCount");
                    std::memcpy(combo->m_verts.data() + at + position,
                                copy->m_seam->m_position, 12);
                    std::memcpy(combo->m_verts.data() + at + normal, copy->m_seam->m_normal,
                                12);
                    // Every vertex welded to this one is directed to the same output index.
                    for (McCopy* same : copy->m_command->m_verts) {
                        ASSERT_MSG(same->m_count == 1, "1==scv->vertexCount");
                        ASSERT_MSG(!same->m_seam, "!scv->seamVert");
                        combo->m_vertexMaps[same->m_geoset][same->m_sourceIndex] = written;
                    }
                }
                written += copy->m_count;
            }
        }
        ASSERT_MSG(combo->m_verts.size() <= size_t(combo->m_vertexCount) * stride,
                   "dstVert <= combo.verts.Term()");
        for (const std::vector<uint32_t>& map : combo->m_vertexMaps)
            for (uint32_t target : map)
                ASSERT_MSG(target != UINT32_MAX, "every source vertex is written");

        // Indices are local to their geoset in the source. Each passes through that geoset's map,
        // and the geosets' lists are joined in order.
        for (unsigned d = 0; d < 3; ++d) {
            if (!combo->m_indexCounts[d])
                continue;
            for (size_t g = 0; g < combo->m_geosets.size(); ++g) {
                const McGeosetView& v = combo->m_geosets[g];
                for (uint32_t i = 0; i < v.m_counts[d]; ++i)
                    combo->m_tris[d].push_back(uint16_t(
                        combo->m_vertexMaps[g][MdlRead<uint16_t>(v.m_indices[d] + i * 2)]));
            }
        }

        const uint32_t counts[3] = {uint32_t(combo->m_tris[0].size()),
                                    uint32_t(combo->m_tris[1].size()),
                                    uint32_t(combo->m_tris[2].size())};
        // Zeroed first, so bytes 2-3 and 32-35, which no field below covers, are written as zero.
        uint8_t head[36] = {};
        const uint16_t material = uint16_t(combo->m_index);
        std::memcpy(head, &material, 2);
        std::memcpy(head + 4, counts, 12);
        std::memcpy(head + 16, &written, 4);
        std::memcpy(head + 20, &combo->m_fileFvf, 4);
        const uint32_t groups = uint32_t(groupCounts.size());
        const uint32_t transformCount = uint32_t(transforms.size());
        std::memcpy(head + 24, &groups, 4);
        std::memcpy(head + 28, &transformCount, 4);
        out->insert(out->end(), head, head + 36);
        auto putIndices = [&](const std::vector<uint16_t>& list) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(list.data());
            out->insert(out->end(), p, p + list.size() * 2);
        };
        putIndices(combo->m_tris[0]);
        // A list as long as the one before it is left out, which the counts in the head reveal:
        // {300, 300, 120} stores the first and third lists.
        if (counts[1] != counts[0])
            putIndices(combo->m_tris[1]);
        if (counts[2] != counts[1])
            putIndices(combo->m_tris[2]);
        out->insert(out->end(), combo->m_verts.begin(), combo->m_verts.end());
        for (uint32_t n : groupCounts)
            McgPut32(out, n);
        for (uint32_t t : transforms)
            McgPut32(out, t);
    }
    std::memcpy(header + 68, &geosets, 4);
}

// Gathers clouds, emitters, planes, drags and types in separate blocks, so each kind is contiguous
// across all combos. One plane count serves the last three. The emitters' action points must
// already be known. Without clouds the header fields and the output stay untouched.
void McPass::WriteClouds(std::vector<uint8_t>* out, uint8_t header[84])
{
    std::vector<uint8_t> clouds, emitters, planes, drags, types;
    uint32_t cloudCount = 0, emitterCount = 0, planeCount = 0;
    unsigned running = 0;
    for (McCombo* combo : m_ordered) {
        for (const McCloud& cloud : combo->m_clouds) {
            uint8_t record[88];
            std::memcpy(record, cloud.m_record, 88);
            const int32_t attach = MdlRead<int32_t>(record + 4);
            // The source bone becomes its matrix index; a negative value is kept as it is.
            if (attach >= 0) {
                const int32_t matrix = m_remap[uint32_t(attach)].m_transform;
                std::memcpy(record + 4, &matrix, 4);
            }
            const uint32_t material = uint32_t(combo->m_index);
            std::memcpy(record + 8, &material, 4);
            clouds.insert(clouds.end(), record, record + 88);
            ++cloudCount;
            // The bone pass places a cloud's emitters in action-point order.
            std::vector<std::array<uint8_t, 80>> own;
            for (const uint8_t* emitter : cloud.m_emitters) {
                std::array<uint8_t, 80> e;
                std::memcpy(e.data(), emitter, 80);
                ASSERT(running < m_emitterActionPoints.size());
                // `running` counts emitters across all clouds, so the action-point list must have
                // been filled in this same combo, cloud and emitter order. The lookup therefore
                // has to precede the sort.
                const uint32_t point = m_emitterActionPoints[running++];
                std::memcpy(e.data() + 16, &point, 4);
                own.push_back(e);
            }
            // Sorting stays within one cloud, so its emitters remain together: points 7, 2, 5 are
            // written as 2, 5, 7. Emitters with equal points keep their source order.
            std::stable_sort(own.begin(), own.end(),
                             [](const std::array<uint8_t, 80>& a, const std::array<uint8_t, 80>& b) {
                                 return MdlRead<uint32_t>(a.data() + 16) <
                                        MdlRead<uint32_t>(b.data() + 16);
                             });
            for (const std::array<uint8_t, 80>& e : own)
                emitters.insert(emitters.end(), e.begin(), e.end());
            emitterCount += uint32_t(own.size());
            planes.insert(planes.end(), cloud.m_planes, cloud.m_planes + size_t(cloud.m_planeCount) * 16);
            drags.insert(drags.end(), cloud.m_drags, cloud.m_drags + size_t(cloud.m_planeCount) * 4);
            types.insert(types.end(), cloud.m_types, cloud.m_types + size_t(cloud.m_planeCount) * 4);
            planeCount += cloud.m_planeCount;
        }
    }
    // Every action point must have been consumed, which confirms that both passes visited the same
    // emitters.
    ASSERT_MSG(running == m_emitterActionPoints.size(), "j==emitterActPtMap.Count()");
    if (!cloudCount)
        return;
    const uint32_t size = uint32_t(clouds.size() + emitters.size() + planes.size() +
                                   drags.size() + types.size());
    std::memcpy(header + 52, &size, 4);
    std::memcpy(header + 56, &cloudCount, 4);
    std::memcpy(header + 60, &emitterCount, 4);
    std::memcpy(header + 64, &planeCount, 4);
    for (const std::vector<uint8_t>* part : {&clouds, &emitters, &planes, &drags, &types})
        out->insert(out->end(), part->begin(), part->end());
}
