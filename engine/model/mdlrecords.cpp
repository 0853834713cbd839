// The records an instance build reads: the loader keeps a parsed runtime
// geometry and skeleton chunk whole, and this module locates the geosets,
// lights, cloths, lightnings, streaks and clouds in the geometry and the
// texture animations and tracks in the skeleton. The sections the graphics
// layer would assert on (non-positive lifetimes, periods and masses, empty
// or reversed ranges, half-filled flipbooks, too many lightning targets,
// cloth records that do not hold together) are refused with their load
// codes here.
#include "engine/model/mdlint.h"

#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlfvf.h"
#include "engine/gr/grfvf.h"

#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps a copy of each runtime geometry and skeleton chunk and notes where its sections lie. A
// cursor walks the chunk in file order, so even a section nobody reads must be stepped over by its
// exact size for the next one to be found. The noted pointers lead into the kept chunk and live
// just as long as the records object. Geometry checks return a load code at the first bad value,
// while the skeleton walk relies on checks made before it. The highest transform index met on the
// way gives the transform count of the geometry.
float MdlRecFloat(const uint8_t* p)
{
    return MdlRead<float>(p);
}

// A positive, finite value.
bool MdlRecPositive(float value)
{
    // A NaN fails the comparison, and infinity is refused by the second test.
    return value > 0.0f && std::isfinite(value);
}

// A range the graphics layer's random draws accept.
bool MdlRecRange(const uint8_t* p)
{
    // Reads two floats, low then high; equal ends are allowed.
    const float lo = MdlRecFloat(p), hi = MdlRecFloat(p + 4);
    return std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
}

// A cursor that takes arrays by count and element size and gives null, without moving, when they
// do not fit in what is left.
struct MdlRecCursor
{
    MdlCursor m_cursor;
    const uint8_t* Take(uint64_t count, uint64_t size)
    {
        const uint64_t bytes = count * size;
        // Dividing back shows whether the product wrapped: a count of 2 to the power 61 with size
        // 8 gives 0 bytes, and 0 / 8 is not the count. A size of zero skips the test, which would
        // divide by zero.
        if (size && bytes / size != count)
            return nullptr;
        if (bytes > m_cursor.Left())
            return nullptr;
        return m_cursor.Take(size_t(bytes));
    }
};

// Load code for damaged streak sections, returned in the same way as the MDL_LOAD codes.
const unsigned MDLREC_CODE_STREAKS = 29;
// Transform indices are stored as bytes.
const uint32_t MDLREC_MAX_TRANSFORM = 255;
// Cells of a cloud's flipbook sheet.
const uint64_t MDLREC_MAX_FLIPBOOK_CELLS = 4096;
const unsigned MDLREC_CODE_VIS_LISTS = 28;

// The lightning systems, their sources and targets.
unsigned MdlRecCheckLightnings(const MdlGeomRecords& r, unsigned materialCount, uint32_t sources,
                               uint32_t targets)
{
    // Bolts and branches of all systems lie in two running arrays, so these pointers go on from
    // system to system and are never set back. With bolt counts 2 and 3, the second system starts
    // at bolt 2.
    const uint8_t* bolt = r.m_bolts;
    const uint8_t* branch = r.m_branches;
    for (unsigned i = 0; i < r.m_lightningCount; ++i) {
        const uint8_t* rec = r.m_lightnings + i * 48;
        const uint32_t segments = MdlRead<uint32_t>(rec + 20);
        const uint32_t bolts = MdlRead<uint32_t>(rec + 40);
        const uint32_t branches = MdlRead<uint32_t>(rec + 44);
        // Refuses a material index out of range, a bad range at offset 8, no segments or too many,
        // and too many branches.
        if (MdlRead<uint32_t>(rec + 4) >= materialCount || !MdlRecRange(rec + 8) || !segments ||
            segments > GR_LIGHTNING_MAX_SEGMENTS || branches > GR_LIGHTNING_MAX_TARGETS)
            return MDL_LOAD_LIGHTNINGS;
        for (uint32_t b = 0; b < bolts; ++b, bolt += 24) {
            if (!MdlRecPositive(MdlRecFloat(bolt + 8)) || !MdlRecRange(bolt + 12))
                return MDL_LOAD_LIGHTNINGS;
        }
        for (uint32_t b = 0; b < branches; ++b, branch += 16) {
            if (!MdlRecRange(branch + 8))
                return MDL_LOAD_LIGHTNINGS;
        }
    }
    (void)sources;
    (void)targets;
    return MDL_LOAD_OK;
}

// Locates the cloud, emitter and plane arrays in the block and checks them against each other. The
// three counts must fill the block exactly: 2 clouds, 3 emitters and 4 planes need 176 + 240 + 96
// = 512 bytes. Clouds without emitters, or emitters without clouds, are refused.
unsigned MdlRecCheckClouds(MdlGeomRecords* r, const uint8_t* h, const uint8_t* block,
                           unsigned materialCount)
{
    const uint32_t size = MdlRead<uint32_t>(h + 52);
    const uint32_t clouds = MdlRead<uint32_t>(h + 56);
    const uint32_t emitters = MdlRead<uint32_t>(h + 60);
    const uint32_t planes = MdlRead<uint32_t>(h + 64);
    if (!clouds || !emitters ||
        uint64_t(clouds) * 88 + uint64_t(emitters) * 80 + uint64_t(planes) * 24 != size)
        return MDL_LOAD_CLOUD_TRACKS;
    r->m_clouds = block;
    r->m_cloudEmitters = block + size_t(clouds) * 88;
    r->m_cloudPlanes = r->m_cloudEmitters + size_t(emitters) * 80;
    r->m_cloudPlaneCount = planes;
    // Summed in 64 bits, so that large counts in damaged records cannot wrap round to the expected
    // totals.
    uint64_t owned = 0, keys = 0;
    for (uint32_t i = 0; i < clouds; ++i) {
        const uint8_t* c = r->m_clouds + size_t(i) * 88;
        const float scale = MdlRecFloat(c + 16);
        const bool flipbook = MdlRead<uint32_t>(c + 60) != 0;
        const bool flipbookRest = MdlRead<uint32_t>(c + 64) || MdlRead<uint32_t>(c + 68) ||
                                  MdlRead<uint32_t>(c + 72) || MdlRead<uint32_t>(c + 76);
        // The scale test is written as a negation so that a NaN is refused too. The range at
        // offset 52 must also start above zero, and a cloud without a flipbook must have its other
        // flipbook fields at zero.
        if (!(scale >= 0.0f) || !std::isfinite(scale) ||
            MdlRead<uint32_t>(c + 8) >= materialCount || !MdlRecRange(c + 52) ||
            !MdlRecPositive(MdlRecFloat(c + 52)) || (!flipbook && flipbookRest))
            return MDL_LOAD_CLOUD_TRACKS;
        // A flipbook steps through cells of its sheet.
        if (flipbook) {
            const uint64_t cells =
                uint64_t(MdlRead<uint32_t>(c + 60)) * MdlRead<uint32_t>(c + 64);
            // For a sheet of 4 by 4, which has 16 cells, the value at offset 68 may be at most 15
            // and the one at 72 at most 16. A zero in the second dimension gives no cells and is
            // refused.
            if (!cells || cells > MDLREC_MAX_FLIPBOOK_CELLS ||
                MdlRead<uint32_t>(c + 68) >= cells || MdlRead<uint32_t>(c + 72) > cells)
                return MDL_LOAD_CLOUD_TRACKS;
        }
        owned += MdlRead<uint32_t>(c + 80);
        keys += MdlRead<uint32_t>(c + 84);
    }
    // Every emitter belongs to a cloud and every key to one.
    if (owned != emitters || keys != planes)
        return MDL_LOAD_CLOUD_TRACKS;
    for (uint32_t i = 0; i < emitters; ++i) {
        const uint8_t* e = r->m_cloudEmitters + size_t(i) * 80;
        // The value at offset 24 and the low end of the range at 72 must be above zero; the other
        // ranges need only be finite and in order.
        if (!MdlRecPositive(MdlRecFloat(e + 24)) || !MdlRecRange(e + 28) || !MdlRecRange(e + 48) ||
            !MdlRecRange(e + 56) || !MdlRecRange(e + 64) || !MdlRecRange(e + 72) ||
            !MdlRecPositive(MdlRecFloat(e + 72)))
            return MDL_LOAD_CLOUD_TRACKS;
    }
    // Plane types beyond the known ones read as the first.
    uint8_t* types = const_cast<uint8_t*>(r->m_cloudPlanes) + size_t(planes) * 20;
    // The types are an array of their own behind the 20-byte plane entries, which makes up the 24
    // bytes per plane. The correction is written into the kept copy of the chunk, not into the
    // caller's data.
    for (uint32_t i = 0; i < planes; ++i) {
        if (MdlRead<uint32_t>(types + i * 4) >= GR_CLOUD_OBSTACLES)
            std::memset(types + i * 4, 0, 4);
    }
    return MDL_LOAD_OK;
}

// An effect's attach transform: a negative index is the model's own frame;
// false for an index past the ones a model can have.
bool MdlRecAttach(CModelGeom* geom, MdlGeomRecords* r, int32_t index)
{
    if (index < 0) {
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ROOT_EFFECTS;
        // The model's own frame counts as one transform, so a model with nothing but such effects
        // still has a count of 1.
        r->m_transformCount = std::max(r->m_transformCount, 1u);
        return true;
    }
    if (uint32_t(index) > MDLREC_MAX_TRANSFORM)
        return false;
    // The count is one more than the highest index: index 7 raises it to at least 8, and a lower
    // index never brings it down.
    r->m_transformCount = std::max(r->m_transformCount, uint32_t(index) + 1);
    return true;
}

} // namespace

MdlGeomRecords* MdlGeomGetRecords(const CModelGeom* geom)
{
    return geom ? geom->m_records : nullptr;
}

MdlSkelRecords* MdlSkelGetRecords(const CModelSkel* skel)
{
    return skel ? skel->m_records : nullptr;
}

// Replaces the geometry's records by those of a new chunk and returns a load code, MDL_LOAD_OK if
// all holds. The material lists must be filled beforehand, because material indices are checked
// against their sizes.
unsigned MdlKeepGeometry(CModelGeom* geom, const uint8_t* data, unsigned bytes)
{
    MdlFreeGeomRecords(geom);
    auto* r = new MdlGeomRecords;
    // Attached before any check, so that after a refusal the geometry still owns the half-filled
    // records and frees them later.
    geom->m_records = r;
    // The pointers noted from here on lead into this copy, so the caller may drop its data, but
    // the vector must not be resized.
    r->m_chunk.assign(data, data + bytes);
    const uint8_t* h = r->m_chunk.data();
    const uint32_t flags = MdlRead<uint32_t>(h + 8);
    const bool option = MdlRead<uint32_t>(h + 32) != 0;
    const unsigned materialCount =
        unsigned(geom->m_layeredMaterials.size() + geom->m_binaryMaterials.size());
    // The sections start behind a header of 84 bytes, whose fields are read through h.
    MdlRecCursor s{MdlCursor{h + 84, h + bytes}};

    // The sections before the streaks were checked by the loader's walk.
    r->m_lightCount = h[48];
    r->m_lights = s.Take(h[48], 28);
    r->m_lightAnimCount = MdlRead<uint16_t>(h + 80);
    for (unsigned i = 0; i < r->m_lightAnimCount; ++i) {
        const uint8_t* head = s.Take(1, 24);
        r->m_lightAnims.push_back(head);
        // Results that nobody keeps are still taken, since the step moves the cursor to the next
        // section.
        s.Take(MdlRead<uint32_t>(head + 8), 7);
        s.Take(uint64_t(MdlRead<uint32_t>(head + 12)) + MdlRead<uint32_t>(head + 16) +
                   MdlRead<uint32_t>(head + 20),
               8);
    }
    if (h[24]) {
        s.Take(h[24], 8);
        // With the option word set, each of these entries is one byte longer: 10 instead of 9
        // here, and 4 instead of 3 in the section below.
        s.Take(h[28], 9 + (option ? 1 : 0));
    }
    if (h[25]) {
        const unsigned constants = MdlRead<uint16_t>(h + 26);
        s.Take(h[25], 9);
        s.Take(h[29], 3 + (option ? 1 : 0));
        // Animated constants: all flag words, all track hashes, then the
        // names.
        r->m_constCount = constants;
        r->m_constWords = s.Take(constants, 8);
        for (unsigned i = 0; i < constants; ++i) {
            r->m_constNames.push_back(reinterpret_cast<const char*>(s.m_cursor.m_pos));
            // Steps over the name and its closing zero byte, so the cursor stands on the next
            // name.
            while (*s.Take(1, 1)) {
            }
        }
        s.Take(MdlRead<uint16_t>(h + 30), 8);
    }
    if (flags & 0x20) {
        const uint8_t* head = s.Take(1, 8);
        r->m_clothBytes = MdlRead<uint32_t>(head);
        r->m_clothCount = MdlRead<uint32_t>(head + 4);
        r->m_cloths = s.Take(r->m_clothBytes, 1);
        // Each expanded record must hold together and the records fill the
        // section exactly.
        uint32_t at = 0;
        for (uint32_t i = 0; i < r->m_clothCount; ++i) {
            const uint32_t size = MdlClothRecordSize(r->m_cloths + at, r->m_clothBytes - at);
            if (!size)
                return MDL_LOAD_CLOTHS;
            at += size;
        }
        if (at != r->m_clothBytes)
            return MDL_LOAD_CLOTHS;
    }
    r->m_lightningCount = MdlRead<uint16_t>(h + 82);
    if (r->m_lightningCount) {
        r->m_lightnings = s.Take(r->m_lightningCount, 48);
        // All bolts lie before all branches, so both totals are needed to find where the branches
        // start.
        uint32_t sources = 0, targets = 0;
        for (unsigned i = 0; i < r->m_lightningCount; ++i) {
            sources += MdlRead<uint32_t>(r->m_lightnings + i * 48 + 40);
            targets += MdlRead<uint32_t>(r->m_lightnings + i * 48 + 44);
        }
        r->m_bolts = s.Take(sources, 24);
        r->m_branches = s.Take(targets, 16);
        if (const unsigned code = MdlRecCheckLightnings(*r, materialCount, sources, targets))
            return code;
        // Lightnings hang on the model's own frame.
        MdlRecAttach(geom, r, -1);
    }
    const uint32_t geosets = MdlRead<uint32_t>(h + 68);
    for (uint32_t i = 0; i < geosets; ++i) {
        const uint8_t* head = s.Take(1, 36);
        r->m_geosets.push_back(head);
        const uint32_t n0 = MdlRead<uint32_t>(head + 4), n1 = MdlRead<uint32_t>(head + 8),
                       n2 = MdlRead<uint32_t>(head + 12);
        s.Take(n0, 2);
        // A list is stored only if its count differs from that of the list before. Counts 300,
        // 300, 100 take 600 and 200 bytes, the second list having no data of its own; counts 300,
        // 100, 300 store all three.
        if (n1 != n0)
            s.Take(n1, 2);
        if (n2 != n1)
            s.Take(n2, 2);
        // The size of a vertex follows from its format, so a wrong stride here would shift every
        // section behind it.
        s.Take(MdlRead<uint32_t>(head + 16),
               GrFvfGetStride(MdlConvertFileFvf(MdlRead<uint32_t>(head + 20))));
        const uint32_t groups = MdlRead<uint32_t>(head + 24);
        const uint8_t* groupCounts = s.Take(groups, 4);
        const uint32_t transforms = MdlRead<uint32_t>(head + 28);
        const uint8_t* indices = s.Take(transforms, 4);
        // The transform counts of the groups must agree with the indices stored for them before
        // these are used.
        if (!MdlFvfGroupsFit(groupCounts, groups, 4, transforms))
            return MDL_LOAD_GEOSETS;
        for (uint32_t t = 0; t < transforms; ++t) {
            // Stored as bytes: a wider index is damage.
            const uint32_t index = MdlRead<uint32_t>(indices + t * 4);
            if (index > MDLREC_MAX_TRANSFORM)
                return MDL_LOAD_GEOSETS;
            r->m_transformCount = std::max(r->m_transformCount, index + 1);
        }
        s.Take(MdlRead<uint32_t>(head + 32), 12);
    }
    // Two runs of layers follow each other, with their counts at header offsets 76 and 78.
    for (unsigned pass = 0; pass < 2; ++pass) {
        const uint16_t layers = MdlRead<uint16_t>(h + (pass ? 78 : 76));
        for (unsigned i = 0; i < layers; ++i) {
            const uint8_t* counts = s.Take(1, 8);
            s.Take(MdlRead<uint32_t>(counts), 2);
            s.Take(MdlRead<uint32_t>(counts + 4), 12);
        }
    }

    // Streaks: systems need emitters; every emitter names a system.
    r->m_streakCount = h[49];
    r->m_streakEmitterCount = h[50];
    if (r->m_streakCount || r->m_streakEmitterCount) {
        if (!r->m_streakCount || !r->m_streakEmitterCount)
            return MDLREC_CODE_STREAKS;
        r->m_streaks = s.Take(r->m_streakCount, 16);
        // From the streaks on, sizes are checked here, so each result is tested before it is read
        // through.
        r->m_streakEmitters = r->m_streaks ? s.Take(r->m_streakEmitterCount, 84) : nullptr;
        if (!r->m_streakEmitters)
            return MDLREC_CODE_STREAKS;
        // A negative index hangs the streak on the model's own frame; one above 255 refuses the
        // file.
        for (unsigned i = 0; i < r->m_streakCount; ++i) {
            if (!MdlRecAttach(geom, r, MdlRead<int32_t>(r->m_streaks + i * 16 + 8)))
                return MDLREC_CODE_STREAKS;
        }
        for (unsigned i = 0; i < r->m_streakEmitterCount; ++i) {
            const uint8_t* e = r->m_streakEmitters + i * 84;
            if (MdlRead<uint32_t>(e + 4) >= r->m_streakCount ||
                !MdlRecPositive(MdlRecFloat(e + 68)) || !MdlRecPositive(MdlRecFloat(e + 72)))
                return MDLREC_CODE_STREAKS;
        }
    }
    const uint32_t visLists = MdlRead<uint32_t>(h + 72);
    for (uint32_t i = 0; i < visLists; ++i) {
        const uint8_t* n = s.Take(1, 4);
        if (!n || !s.Take(MdlRead<uint32_t>(n), 8))
            return MDLREC_CODE_VIS_LISTS;
    }
    // Either count alone opens the section, so that a file with clouds but no emitters, or the
    // reverse, reaches the check and is refused.
    if (MdlRead<uint32_t>(h + 56) || MdlRead<uint32_t>(h + 60)) {
        const uint8_t* block = s.Take(MdlRead<uint32_t>(h + 52), 1);
        if (!block)
            return MDL_LOAD_CLOUD_TRACKS;
        if (const unsigned code = MdlRecCheckClouds(r, h, block, materialCount))
            return code;
        // Comes after the check, which has made sure that the cloud records lie within the block.
        for (uint32_t i = 0; i < MdlRead<uint32_t>(h + 56); ++i) {
            if (!MdlRecAttach(geom, r, MdlRead<int32_t>(r->m_clouds + i * 88 + 4)))
                return MDL_LOAD_CLOUD_TRACKS;
        }
    }
    // Bytes left over mean that some size was read wrongly, so the chunk is refused even though
    // every section seemed to fit.
    if (s.m_cursor.Left())
        return MDL_LOAD_LEFTOVER;
    return MDL_LOAD_OK;
}

// Replaces the skeleton's records by those of a new chunk. The walk starts at the offset given by
// tracks and returns no code, so the chunk must have been checked before the call.
void MdlKeepSkeleton(CModelSkel* skel, const uint8_t* data, unsigned bytes, unsigned tracks)
{
    MdlFreeSkelRecords(skel);
    auto* r = new MdlSkelRecords;
    skel->m_records = r;
    r->m_chunk.assign(data, data + bytes);
    const uint8_t* h = r->m_chunk.data();
    MdlRecCursor s{MdlCursor{h + tracks, h + bytes}};
    // The loader has checked every size read here.
    const uint32_t texAnims = MdlRead<uint32_t>(h + 72);
    const uint8_t* heads = s.Take(texAnims, 20);
    // The 20-byte heads of all texture animations come first, then the data of each one: two
    // 16-bit counts and 16 bytes for each key they add up to. Counts 2 and 3 take 4 + 80 bytes.
    for (uint32_t i = 0; i < texAnims; ++i) {
        r->m_texAnimFlags.push_back(MdlRead<uint32_t>(heads + i * 20 + 12));
        r->m_texAnimHashes.push_back(MdlRead<uint32_t>(heads + i * 20 + 16));
        const uint8_t* counts = s.Take(1, 4);
        s.Take(uint64_t(MdlRead<uint16_t>(counts)) + MdlRead<uint16_t>(counts + 2), 16);
    }
    // Reads tracks that lie one after another, each with an 8-byte head, then all its times, then
    // all its values. Three keys of 16-byte values take 8 + 12 + 48 = 68 bytes.
    auto list = [&](unsigned count, unsigned valueBytes, std::vector<MdlTrack>* out) {
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t* head = s.Take(1, 8);
            const uint32_t keys = MdlRead<uint32_t>(head + 4);
            const uint8_t* times = s.Take(keys, 4);
            const uint8_t* values = s.Take(keys, valueBytes);
            out->push_back({MdlRead<uint32_t>(head), keys, times, values});
        }
    };
    // These calls follow the order of the lists in the chunk; swapping two would read one list
    // with the value size of another.
    list(MdlRead<uint16_t>(h + 80), 4, &r->m_colourTracks);
    list(h[84], 4, &r->m_scaleTracks);
    list(h[85], 4, &r->m_floatTracks);
    list(h[86], 1, &r->m_byteTracks);
    list(h[87], 16, &r->m_vectorTracks);
}

// Closes the geoset handles the records own before deleting them. The pointer is set to null, so a
// second call does nothing.
void MdlFreeGeomRecords(const CModelGeom* geom)
{
    CModelGeom* g = const_cast<CModelGeom*>(geom);
    if (!g->m_records)
        return;
    for (HGrGeoset geoset : g->m_records->m_lodGeosets)
        HandleCloseSafe(geoset);
    delete g->m_records;
    g->m_records = nullptr;
}

// Deleting null does nothing, so this also serves a skeleton that has no records yet.
void MdlFreeSkelRecords(const CModelSkel* skel)
{
    CModelSkel* s = const_cast<CModelSkel*>(skel);
    delete s->m_records;
    s->m_records = nullptr;
}
