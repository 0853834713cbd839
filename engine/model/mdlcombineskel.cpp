// The skeleton half of combining: the skeleton's action points and the
// pieces' emitters become one action-point list ordered by bone, each
// visibility track lists the combined objects it shows and hides, and the
// bones nothing uses are dropped from the model's private skeleton and its
// lineage (bones that only carry action points or lead to used bones stay,
// without a matrix). Also the private skeleton copies of composite models.
#include "engine/model/mdlcombineint.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

#include <algorithm>

namespace {

// Bits of a geo-anim flag word kept through combining: the billboard flags.
const uint32_t MCS_KEPT_FLAGS = MDL_GEOANIM_BILLBOARD | MDL_GEOANIM_BILLBOARD_UPRIGHT;
// Action points one geo-anim can carry.
const uint32_t MCS_MAX_POINTS = 30;

// One action point on its way into the combined list. The sign of m_marker tells its source:
// skeleton point 0 becomes -1 and point 2 becomes -3, while emitters count up from 0, so the two
// ranges never meet.
struct McsPoint
{
    MdlActionPoint m_point;
    int64_t m_marker; // emitter running number, or -(skeleton index + 1)
};

// Copies the data of `parent` into `copy` (its lineage too, as copies).
void McsCopyData(CModelSkel* copy, const CModelSkel* parent, bool withLineage)
{
    // The old contents go first, which lets the same routine fill a new copy and refill a used
    // one. The caller sets m_parent and takes the reference on it; neither happens here.
    copy->FreeContents();
    copy->m_skeletonFlags = parent->m_skeletonFlags;
    copy->m_modelSignature = parent->m_modelSignature;
    copy->m_visSignature = parent->m_visSignature;
    copy->m_classFlags = parent->m_classFlags;
    std::copy(parent->m_cylinders, parent->m_cylinders + 3, copy->m_cylinders);
    copy->m_sequences = parent->m_sequences;
    copy->m_soundPaths = parent->m_soundPaths;
    copy->m_soundEventSeqs = parent->m_soundEventSeqs;
    copy->m_soundEvents = parent->m_soundEvents;
    copy->m_soundFileKeys = parent->m_soundFileKeys;
    copy->m_eventModelNames = parent->m_eventModelNames;
    copy->m_actionPoints = parent->m_actionPoints;
    copy->m_geoAnimCount = parent->m_geoAnimCount;
    copy->m_visTrackCount = parent->m_visTrackCount;
    copy->m_skeletonValue = parent->m_skeletonValue;
    copy->m_skeletonFactor = parent->m_skeletonFactor;
    copy->m_impostorDistance = parent->m_impostorDistance;
    // Tracks and sequence times keep pointing into the parent, which the
    // copy holds.
    copy->m_anim = parent->m_anim;
    // The records are duplicated rather than shared because FilterTexAnims compacts their arrays
    // in place, which would otherwise change the parent too.
    copy->m_records = parent->m_records ? new MdlSkelRecords(*parent->m_records) : nullptr;
    if (!withLineage)
        return;
    copy->m_lineageNames = parent->m_lineageNames;
    for (CModelSkel* entry : parent->m_lineage) {
        ASSERT_MSG(entry, "m_lineage[i]");
        ASSERT_MSG(!entry->m_parent, "!m_lineage[i]->m_parent");
        // Each lineage entry gets its own copy, since RemapTransforms rewrites the bones of the
        // whole lineage. The copy holds a reference on the entry it came from, because its tracks
        // still point there.
        auto* kin = new CModelSkel(entry->m_name.c_str());
        kin->m_parent = entry;
        ModelObjectAddRef(entry);
        // Passing false ends the recursion after one level: a lineage copy carries no lineage of
        // its own.
        McsCopyData(kin, entry, false);
        ModelObjectAddRef(kin);
        copy->m_lineage.push_back(kin);
    }
}

// Rebuilds the deformer records of a skeleton with renumbered geo-anims.
void McsRenumberDeformers(MdlSkelAnim* anim, const std::vector<McTransformRemap>& remap)
{
    // The new numbers are gathered completely before they replace m_numbers, because the
    // m_geoAnims pointers read in this loop may lead into the old list.
    std::vector<uint32_t> numbers;
    for (const MdlDeformerRecord& d : anim->m_deformers) {
        for (uint32_t k = 0; k < d.m_count; ++k) {
            const uint32_t old = d.m_geoAnims[k];
            // Deformers name bones from 1, with 0 for none. A bone with new index 2 is written as
            // 3; a dropped bone has index -1 and so becomes 0, as does a number past the table.
            numbers.push_back(old && old <= remap.size() ? uint32_t(remap[old - 1].m_newIndex + 1)
                                                         : 0);
        }
    }
    anim->m_numbers = std::move(numbers);
    // The pointers are set in a second pass, once m_numbers has its final storage. Each record
    // takes the next m_count entries, in the order the first pass pushed them.
    size_t at = 0;
    for (MdlDeformerRecord& d : anim->m_deformers) {
        d.m_geoAnims = d.m_count ? anim->m_numbers.data() + at : nullptr;
        at += d.m_count;
    }
}

} // namespace

// Turns the parent number in the low bits of each word (from 1, 0 for a root) into the count of
// stack entries to pop before that bone is pushed. Parents 0, 1, 2, 1 become pops 0, 0, 0, 2, and
// lastPop receives the 2 entries still open. The words are changed in place, so after a false
// return the earlier ones are already converted.
bool MdlParentsToPopCounts(std::vector<uint32_t>* flags, uint32_t* lastPop)
{
    std::vector<uint32_t> stack;
    for (size_t i = 0; i < flags->size(); ++i) {
        uint32_t& word = (*flags)[i];
        const uint32_t parent = word & MDL_GEOANIM_POP_MASK;
        // Entry i has number i + 1, so a parent above i would be the bone itself or a later one.
        if (parent > i)
            return false;
        uint32_t pops = 0;
        // A root has parent 0, which is never on the stack, so it pops everything.
        while (!stack.empty() && stack.back() != parent) {
            stack.pop_back();
            ++pops;
        }
        // The parent exists but its branch was already closed: the bones are not in depth-first
        // order and pop counts cannot express them.
        if (parent && stack.empty())
            return false;
        word = (word & ~MDL_GEOANIM_POP_MASK) | pops;
        stack.push_back(uint32_t(i + 1));
    }
    if (stack.size() > MDL_GEOANIM_POP_MASK)
        return false;
    *lastPop = (*lastPop & ~MDL_GEOANIM_POP_MASK) | uint32_t(stack.size());
    return true;
}

// The inverse of MdlParentsToPopCounts: replays the pops and takes whatever is left on top as the
// parent, numbered from 1. Pops 0, 0, 0, 2 give parents 0, 1, 2, 1. A count larger than the stack
// just empties it and yields a root.
std::vector<uint32_t> MdlPopCountsToParents(const std::vector<MdlGeoAnim>& geoAnims)
{
    std::vector<uint32_t> parents(geoAnims.size(), 0), stack;
    for (size_t i = 0; i < geoAnims.size(); ++i) {
        for (uint32_t pop = geoAnims[i].m_flags & MDL_GEOANIM_POP_MASK; pop && !stack.empty();
             --pop)
            stack.pop_back();
        parents[i] = stack.empty() ? 0 : stack.back();
        stack.push_back(uint32_t(i + 1));
    }
    return parents;
}

// Has to run before BuildVisibilityLists, which reads the positions found here, and before
// RemapTransforms, which needs the bone marks and point counts. Bones are still named by their old
// indexes at this stage.
void McPass::BuildActionPoints()
{
    std::vector<McsPoint> points;
    const std::vector<MdlActionPoint>& own = m_skel->m_actionPoints;
    const bool keepOwn = !(m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE);
    // UINT32_MAX marks a point with no place in the new list; BuildVisibilityLists skips it
    // because it lies past the end.
    m_skelPointPositions.assign(own.size(), UINT32_MAX);
    if (keepOwn) {
        for (size_t i = 0; i < own.size(); ++i)
            points.push_back({own[i], -int64_t(i) - 1});
    }
    int64_t running = 0;
    for (const McCombo* combo : m_ordered) {
        for (const McCloud& cloud : combo->m_clouds) {
            for (const uint8_t* emitter : cloud.m_emitters) {
                MdlActionPoint point = {};
                // An emitter record starts with its bone index, followed by three floats of
                // position.
                std::memcpy(point.m_position, emitter + 4, 12);
                point.m_geoAnim = MdlRead<uint32_t>(emitter);
                points.push_back({point, running++});
            }
        }
    }
    m_emitterActionPoints.assign(size_t(running), 0);

    // Points on bones the skeleton lacks, or past what one bone carries,
    // cannot be placed: the skeleton's own are left out with a log line, and
    // an emitter on a full bone shares that bone's last point.
    std::vector<McsPoint> kept, overflow;
    for (const McsPoint& p : points) {
        const uint32_t bone = p.m_point.m_geoAnim;
        // The count is tested before it is raised, so the thirtieth point on a bone is still
        // accepted and the next one is not.
        if (bone >= m_remap.size() || m_remap[bone].m_actionPointCount >= MCS_MAX_POINTS) {
            LogMsgW(2, u"Model: action point on bone %u of '%s' left out", bone,
                    m_skel->m_name.c_str());
            if (p.m_marker >= 0)
                overflow.push_back(p);
            continue;
        }
        McTransformRemap& remap = m_remap[bone];
        // Only an unused bone is raised to kept; a used one must stay used or it would lose its
        // matrix.
        if (remap.m_boneFlags == MC_BONE_UNUSED)
            remap.m_boneFlags = MC_BONE_KEPT;
        ++remap.m_actionPointCount;
        kept.push_back(p);
    }
    // The bone's flag word stores just how many points it has, so the points must lie in bone
    // order. The stable sort also keeps the skeleton's own points ahead of the emitters on the
    // same bone.
    std::stable_sort(kept.begin(), kept.end(), [](const McsPoint& a, const McsPoint& b) {
        return a.m_point.m_geoAnim < b.m_point.m_geoAnim;
    });
    std::vector<MdlActionPoint> list;
    for (const McsPoint& p : kept) {
        const uint32_t position = uint32_t(list.size());
        list.push_back(p.m_point);
        if (p.m_marker >= 0)
            m_emitterActionPoints[size_t(p.m_marker)] = position;
        else
            m_skelPointPositions[size_t(-p.m_marker - 1)] = position;
    }
    // The last match wins, giving the bone's final point. If the list has no point on that bone,
    // the emitter is given position 0.
    for (const McsPoint& p : overflow) {
        uint32_t position = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].m_geoAnim == p.m_point.m_geoAnim)
                position = uint32_t(i);
        }
        m_emitterActionPoints[size_t(p.m_marker)] = position;
    }
    m_skel->m_actionPoints = std::move(list);
}

// Fills one list per visibility track with pairs of object kind and output number. Track numbers
// count from 1, and 0 means no track. Requires the final m_ordered and the list left by
// BuildActionPoints.
void McPass::BuildVisibilityLists()
{
    const uint32_t tracks = m_skel->m_visTrackCount;
    m_visLists.assign(tracks, {});
    if (!(m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_COMBINE)) {
        for (size_t i = 0; i < m_skelPointPositions.size(); ++i) {
            const uint32_t position = m_skelPointPositions[i];
            if (position >= m_skel->m_actionPoints.size())
                continue;
            const MdlActionPoint& point = m_skel->m_actionPoints[position];
            if (!point.m_key || !point.m_visibility)
                continue;
            if (point.m_visibility - 1 >= tracks) {
                LogMsgW(2, u"Model: action point of '%s' names a missing visibility track",
                        m_skel->m_name.c_str());
                continue;
            }
            m_visLists[point.m_visibility - 1].push_back({MDL_VIS_ACTION_POINT, position});
        }
    }
    uint32_t geoset = 0, cloud = 0, cloth = 0;
    for (const McCombo* combo : m_ordered) {
        // A combo counts as one geoset however many source geosets it gathers.
        const bool hasGeoset = !combo->m_geosets.empty();
        if (combo->m_visibility && combo->m_visibility - 1 < tracks) {
            std::vector<std::array<uint32_t, 2>>& list = m_visLists[combo->m_visibility - 1];
            if (hasGeoset)
                list.push_back({MDL_VIS_GEOSET, geoset});
            for (uint32_t c = 0; c < combo->m_cloths.size(); ++c)
                list.push_back({MDL_VIS_CLOTH, cloth + c});
            for (uint32_t c = 0; c < combo->m_clouds.size(); ++c)
                list.push_back({MDL_VIS_CLOUD, cloud + c});
        }
        // The running numbers advance for combos without a track as well, because they must match
        // the position of each object in the output. Two clouds in an untracked first combo make
        // the next combo's first cloud number 2.
        geoset += hasGeoset ? 1 : 0;
        cloud += uint32_t(combo->m_clouds.size());
        cloth += uint32_t(combo->m_cloths.size());
    }
}

// Decides which bones survive, renumbers them and rewrites the skeleton and its lineage. It needs
// one m_remap entry per bone, with all use marks and action-point counts already in place.
void McPass::RemapTransforms()
{
    std::vector<MdlGeoAnim>& anims = m_skel->m_anim.m_geoAnims;
    const std::vector<uint32_t> parents = MdlPopCountsToParents(anims);
    // Whole ancestor chains of kept bones stay.
    for (size_t i = anims.size(); i-- > 0;) {
        // Parents precede their children, so going backwards carries a mark up a whole chain in
        // one pass. Only unused parents are raised; a used parent keeps its matrix.
        McTransformRemap& remap = m_remap[i];
        if (remap.m_boneFlags == MC_BONE_UNUSED) {
            remap.m_transform = -1;
            continue;
        }
        const uint32_t parent = parents[i];
        if (parent && m_remap[parent - 1].m_boneFlags == MC_BONE_UNUSED)
            m_remap[parent - 1].m_boneFlags = MC_BONE_KEPT;
    }
    // The stack holds old bone numbers, since parents[] uses them. New indexes count every
    // surviving bone, matrices only the used ones: used, unused, kept, used gives indexes 0, -1,
    // 1, 2 and matrices 0, -1, -1, 1.
    std::vector<uint32_t> stack;
    int32_t matrix = 0, index = 0;
    for (size_t i = 0; i < anims.size(); ++i) {
        McTransformRemap& remap = m_remap[i];
        uint32_t flags = 0;
        switch (remap.m_boneFlags) {
        case MC_BONE_UNUSED:
            remap.m_newIndex = -1;
            remap.m_transform = -1;
            continue;
        case MC_BONE_USED:
            remap.m_transform = matrix++;
            break;
        case MC_BONE_KEPT:
            remap.m_transform = -1;
            flags |= MDL_GEOANIM_NO_SLOT;
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'BoneFlags'");
        }
        remap.m_newIndex = index++;
        const uint32_t parent = parents[i];
        // Pop counts are worked out afresh because dropped bones are no longer pushed. If bone 4
        // is a child of 1 and follows the chain 1, 2, 3, it popped two; with 3 dropped it pops
        // one.
        uint32_t pops = 0;
        while (!stack.empty() && stack.back() != parent) {
            stack.pop_back();
            ++pops;
        }
        ASSERT_MSG(!stack.empty() || !parent, "(matrixIdTop >= 0) || !parentId");
        ASSERT_MSG(pops <= MDL_GEOANIM_POP_MASK, "MDLEXP_GEOANIMFLAG_POPCOUNTMASK");
        ASSERT_MSG(remap.m_actionPointCount <= MCS_MAX_POINTS,
                   "(*transformRemap)[src].actionPtCount<MDLEXP_MAX_ANIM_ACTIONPOINTS");
        // The word is rebuilt from nothing: apart from the billboard flags, no bit of the old one
        // survives.
        remap.m_newFlags = flags | pops | remap.m_actionPointCount << MDL_GEOANIM_POINTS_SHIFT |
                           (anims[i].m_flags & MCS_KEPT_FLAGS);
        stack.push_back(uint32_t(i + 1));
    }
    ASSERT_MSG(stack.size() <= MDL_GEOANIM_POP_MASK, "MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK");
    m_keptCount = uint32_t(index);
    m_matrixCount = uint32_t(matrix);

    // Lineage members take the flag words computed for the main skeleton, which fits only if they
    // have the same bones in the same order; the size is what is checked. This runs after the
    // loops above because it replaces the array `anims` refers to.
    auto rewrite = [&](CModelSkel* skel) {
        MdlSkelAnim& anim = skel->m_anim;
        if (anim.m_geoAnims.size() != m_remap.size()) {
            LogMsgW(2, u"Model: lineage of '%s' has other bones; not renumbered",
                    m_skel->m_name.c_str());
            return;
        }
        std::vector<MdlGeoAnim> kept;
        for (size_t i = 0; i < anim.m_geoAnims.size(); ++i) {
            if (m_remap[i].m_newIndex < 0)
                continue;
            MdlGeoAnim g = anim.m_geoAnims[i];
            g.m_flags = m_remap[i].m_newFlags;
            kept.push_back(g);
        }
        anim.m_geoAnims = std::move(kept);
        anim.m_lastPop = (anim.m_lastPop & ~MDL_GEOANIM_POP_MASK) | uint32_t(stack.size());
        skel->m_geoAnimCount = m_keptCount;
        McsRenumberDeformers(&anim, m_remap);
    };
    rewrite(m_skel);
    for (CModelSkel* kin : m_skel->m_lineage) {
        if (kin)
            rewrite(kin);
    }
}

// Drops the texture animations that no written material names. Only the main skeleton is filtered,
// not its lineage.
void McPass::FilterTexAnims()
{
    // Texture transform ids the written materials name: layer transform
    // words, and the words of uv animations (kept whole: a record that
    // names one stays).
    std::vector<uint32_t> named;
    for (const McCombo* combo : m_ordered) {
        for (const MdlLayer& layer : combo->m_layers) {
            if (layer.m_transformHash)
                named.push_back(layer.m_transformHash);
        }
        for (const std::array<uint8_t, 8>& uv : combo->m_data.m_uvAnims) {
            named.push_back(MdlRead<uint32_t>(uv.data()));
            named.push_back(MdlRead<uint32_t>(uv.data() + 4));
        }
    }
    MdlSkelAnim& anim = m_skel->m_anim;
    MdlSkelRecords* records = m_skel->m_records;
    // The record arrays are compacted in step only when both match the animations one to one;
    // otherwise their entries cannot be paired and they stay as they are.
    const bool parallel = records && records->m_texAnimHashes.size() == anim.m_texAnims.size() &&
                          records->m_texAnimFlags.size() == anim.m_texAnims.size();
    size_t kept = 0;
    for (size_t i = 0; i < anim.m_texAnims.size(); ++i) {
        if (std::find(named.begin(), named.end(), anim.m_texAnims[i].m_hash) == named.end())
            continue;
        // `kept` never runs ahead of `i`, so moving entries down within the same array overwrites
        // nothing still to be read.
        anim.m_texAnims[kept] = anim.m_texAnims[i];
        if (parallel) {
            records->m_texAnimHashes[kept] = records->m_texAnimHashes[i];
            records->m_texAnimFlags[kept] = records->m_texAnimFlags[i];
        }
        ++kept;
    }
    anim.m_texAnims.resize(kept);
    if (parallel) {
        records->m_texAnimHashes.resize(kept);
        records->m_texAnimFlags.resize(kept);
    }
}

// Makes a private skeleton that may be edited while the parent stays as it is. The reference keeps
// the parent alive for the tracks the copy points into. The parent must not be a copy itself.
CModelSkel* MdlSkelCreateCopy(CModelSkel* parent)
{
    ASSERT_MSG(!parent->m_parent, "!m_parent");
    auto* copy = new CModelSkel(parent->m_name.c_str());
    copy->m_parent = parent;
    ModelObjectAddRef(parent);
    McsCopyData(copy, parent, true);
    return copy;
}

// Undoes earlier edits by filling the copy from its parent again. The parent link stays and no
// further reference is taken.
void MdlSkelResetCopy(CModelSkel* copy)
{
    ASSERT_MSG(copy->m_parent, "m_parent");
    McsCopyData(copy, copy->m_parent, true);
}
