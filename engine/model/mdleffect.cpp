// Effects attached to models: each instance build makes its own particle
// clouds, lightnings and streaks from the geometry's effect records, with
// the scale and colour ramps of the skeleton's tracks; their handles become
// submodels of the instance's render model after the geosets.
#include "engine/model/mdlint.h"

#include "base/rtl/rtllog.h"

#include <cstring>
#include <vector>

namespace {

GrVec3 MdlFxVec3(const uint8_t* p)
{
    return GrVec3{MdlRead<float>(p), MdlRead<float>(p + 4), MdlRead<float>(p + 8)};
}

GrRange MdlFxRange(const uint8_t* p)
{
    return GrRange{MdlRead<float>(p), MdlRead<float>(p + 4)};
}

// Key times of a track in seconds, and its values.
struct MdlFxRamp
{
    std::vector<float> m_times;
    std::vector<uint32_t> m_values;
};

// Key times are integers in units of 0.00001 second, so a stored 50000 becomes 0.5. Values are
// copied as raw 32-bit words, which suits the four-byte colour keys the callers pass. A track
// without keys gives two empty vectors; the callers test the key count first.
void MdlFxTrackRamp(const MdlTrack& track, MdlFxRamp* out)
{
    out->m_times.resize(track.m_keyCount);
    out->m_values.resize(track.m_keyCount);
    for (uint32_t i = 0; i < track.m_keyCount; ++i) {
        out->m_times[i] = float(MdlRead<int32_t>(track.m_times + i * 4)) * 0.00001f;
        out->m_values[i] = MdlRead<uint32_t>(track.m_values + i * 4);
    }
}

// The colour track bound to a material (marked animated), or null.
const MdlTrack* MdlFxMaterialColourTrack(const CModel* model, uint32_t material)
{
    const CModelGeom* geom = model->m_geom;
    const MdlGeomRecords* r = geom->m_records;
    const MdlSkelRecords* sr = model->m_skel->m_records;
    if (!sr || material >= r->m_materialColourTracks.size())
        return nullptr;
    const size_t layered = geom->m_layeredMaterials.size();
    // Material numbers run through the layered materials first and the binary ones after them:
    // with 3 layered materials, number 4 is binary material 1.
    const uint8_t flags = material < layered ? geom->m_layeredMaterials[material].m_flags
                                             : geom->m_binaryMaterials[material - layered].m_flags;
    const uint32_t track = r->m_materialColourTracks[material];
    // Track numbers start at 1 and 0 means none, so a number equal to the track count is still
    // valid. A bound track is ignored unless flag bit 0 is set.
    if (!(flags & 0x1) || !track || track > sr->m_colourTracks.size())
        return nullptr;
    return &sr->m_colourTracks[track - 1];
}

// Graphics cloud shapes of the stored emitter shape codes.
unsigned MdlFxCloudShape(uint32_t code)
{
    // Codes 0 to 2 pass through unchanged, 4 is the rectangle, and 3 or anything above 4 ends up
    // as a sphere, so an unknown code still gives a shape.
    switch (code) {
        case 0:
        case 1:
        case 2:
            return code;
        case 4:
            return GR_CLOUD_SHAPE_RECT;
        default:
            return GR_CLOUD_SHAPE_SPHERE;
    }
}

unsigned MdlFxLightningShape(uint32_t type)
{
    return type < GR_LIGHTNING_SHAPES ? type : 0;
}

// Builds the clouds in two passes: the first creates and configures them from the 88-byte records,
// the second hands out the emitters. The cloud, component and material lists grow by one entry per
// record in the same step, so their new entries stay in the same order.
void MdlFxBuildClouds(CModel* model, std::vector<HGrGeoset>* components,
                      std::vector<uint32_t>* materials)
{
    const CModelGeom* geom = model->m_geom;
    const MdlGeomRecords* r = geom->m_records;
    const MdlSkelRecords* sr = model->m_skel->m_records;
    MdlInstanceParts* parts = model->m_parts;
    const unsigned count = geom->m_cloudCount;
    if (!r->m_clouds)
        return;
    const uint8_t* planes = r->m_cloudPlanes;
    // The plane block is three arrays in a row, not one array of records: 16 bytes of plane per
    // entry, then 4 of damping, then 4 of type. With 3 planes the dampings start at byte 48 and
    // the types at byte 60.
    const uint8_t* drags = planes + size_t(r->m_cloudPlaneCount) * 16;
    const uint8_t* types = drags + size_t(r->m_cloudPlaneCount) * 4;
    unsigned key = 0;
    const size_t first = parts->m_clouds.size();
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* c = r->m_clouds + size_t(i) * 88;
        const int32_t attach = MdlRead<int32_t>(c + 4);
        // A negative attachment selects the slot after the bones, which holds the model's own
        // frame; MdlFramePlaceCloudEmitters must make the same choice.
        const unsigned transform = attach < 0 ? r->m_transformCount : unsigned(attach);
        HGrCloud cloud = GrCloudCreate(transform, MdlRead<float>(c + 16), MdlFxVec3(c + 28),
                                       MdlFxVec3(c + 40), MdlRead<float>(c + 24),
                                       MdlFxRange(c + 52), 0.0f, nullptr, MdlRead<uint32_t>(c));
        ASSERT_MSG(cloud, "iClouds[i]");

        // Size over particle life from the skeleton's scale track.
        const uint32_t scaleHash = MdlRead<uint32_t>(c + 12);
        // A zero hash means the cloud has no scale track. A hash that matches nothing is logged,
        // while a matching track without keys leaves the ramp unset silently.
        if (scaleHash) {
            const MdlTrack* track = nullptr;
            if (sr) {
                for (const MdlTrack& candidate : sr->m_scaleTracks) {
                    if (candidate.m_hash == scaleHash) {
                        track = &candidate;
                        break;
                    }
                }
            }
            if (track && track->m_keyCount) {
                std::vector<float> times(track->m_keyCount), scales(track->m_keyCount);
                for (uint32_t k = 0; k < track->m_keyCount; ++k) {
                    times[k] = float(MdlRead<int32_t>(track->m_times + k * 4)) * 0.00001f;
                    scales[k] = MdlRead<float>(track->m_values + k * 4);
                }
                GrCloudSetScaleRamp(cloud, track->m_keyCount, times.data(), scales.data());
            } else if (!track) {
                const std::u16string& name = model->m_skel->m_name;
                const uint32_t id = FileIdFromName(name.c_str());
                if (id)
                    LogMsg(2, "%#08x: missing cloud scale anim", unsigned(id));
                else
                    LogMsgW(2, u"%s: missing cloud scale anim", name.c_str());
            }
        }

        // Obstacle planes: this cloud's keys follow those of the clouds before.
        const uint32_t keys = MdlRead<uint32_t>(c + 84);
        // The slices are copied into vectors so the call gets properly aligned float and integer
        // arrays. The key cursor then moves past the planes taken: clouds with 2, 0 and 3 planes
        // start at 0, 2 and 2.
        if (keys) {
            std::vector<float> planeValues(size_t(keys) * 4), dampings(keys);
            std::vector<uint32_t> planeTypes(keys);
            std::memcpy(planeValues.data(), planes + size_t(key) * 16, size_t(keys) * 16);
            std::memcpy(dampings.data(), drags + size_t(key) * 4, size_t(keys) * 4);
            std::memcpy(planeTypes.data(), types + size_t(key) * 4, size_t(keys) * 4);
            GrCloudSetObstacles(cloud, keys,
                                reinterpret_cast<const float(*)[4]>(planeValues.data()),
                                planeTypes.data(), dampings.data());
            key += keys;
        }

        const uint32_t across = MdlRead<uint32_t>(c + 60);
        if (across)
            GrCloudSetTextureAnimation(cloud, across, MdlRead<uint32_t>(c + 64),
                                       MdlRead<uint32_t>(c + 68), MdlRead<uint32_t>(c + 72),
                                       MdlRead<float>(c + 76));

        const uint32_t material = MdlRead<uint32_t>(c + 8);
        if (const MdlTrack* track = MdlFxMaterialColourTrack(model, material)) {
            if (track->m_keyCount) {
                MdlFxRamp ramp;
                MdlFxTrackRamp(*track, &ramp);
                GrCloudSetColorRamp(cloud, track->m_keyCount, ramp.m_times.data(),
                                    ramp.m_values.data());
            }
        }
        // The first member is the cloud's on switch: it starts at 1, MdlFrameSetVisible changes it
        // and ModelUpdateClouds reads it.
        parts->m_clouds.push_back({1, cloud});
        components->push_back(IGrGeometryHandle(cloud));
        materials->push_back(material);
    }
    // Emitters, handed out to the clouds in order.
    unsigned emitter = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t own = MdlRead<uint32_t>(r->m_clouds + size_t(i) * 88 + 80);
        HGrCloud cloud = parts->m_clouds[first + i].second;
        // The emitter index runs on across clouds, so clouds with 2 and 3 emitters take records 0
        // to 1 and 2 to 4. Adding them in record order matters, because the per-frame code
        // addresses an emitter by its position within its cloud.
        for (uint32_t k = 0; k < own; ++k, ++emitter) {
            const uint8_t* e = r->m_cloudEmitters + size_t(emitter) * 80;
            GrCloudAddEmitter(cloud, MdlFxCloudShape(MdlRead<uint32_t>(e + 20)),
                              MdlRead<float>(e + 24), MdlFxRange(e + 28), MdlFxVec3(e + 36),
                              MdlFxRange(e + 48), MdlFxRange(e + 56), MdlFxRange(e + 64),
                              MdlFxRange(e + 72));
        }
    }
}

// Bolt and branch records lie in two shared arrays, and each lightning takes the next run of both.
// The cursors therefore must advance by exactly the counts in the record, or later lightnings
// would get the wrong ends.
void MdlFxBuildLightnings(CModel* model, std::vector<HGrGeoset>* components,
                          std::vector<uint32_t>* materials)
{
    const MdlGeomRecords* r = model->m_geom->m_records;
    MdlInstanceParts* parts = model->m_parts;
    const uint8_t* bolt = r->m_bolts;
    const uint8_t* branch = r->m_branches;
    for (unsigned i = 0; i < r->m_lightningCount; ++i) {
        const uint8_t* rec = r->m_lightnings + size_t(i) * 48;
        HGrLightning lightning =
            GrLightningCreate(r->m_transformCount, MdlFxRange(rec + 8), MdlRead<float>(rec + 16),
                              MdlRead<uint32_t>(rec + 20), MdlRead<float>(rec + 24),
                              MdlRead<float>(rec + 28), MdlRead<float>(rec + 32),
                              MdlRead<float>(rec + 36), (MdlRead<uint32_t>(rec) >> 2) & 1);
        ASSERT_MSG(lightning, "iLightnings[i]");
        const uint32_t bolts = MdlRead<uint32_t>(rec + 40);
        // The sources start at x -100 and the targets below at x +100; these are starting points
        // that ModelUpdateLightning replaces with positions from the attachment slots or the
        // material params.
        for (uint32_t b = 0; b < bolts; ++b, bolt += 24)
            GrLightningAddSource(lightning, MdlFxLightningShape(MdlRead<uint32_t>(bolt + 4)),
                                 MdlRead<float>(bolt + 8), MdlFxRange(bolt + 12),
                                 GrVec3{-100.0f, 0.0f, 0.0f}, MdlRead<uint32_t>(bolt + 20));
        const uint32_t branches = MdlRead<uint32_t>(rec + 44);
        for (uint32_t b = 0; b < branches; ++b, branch += 16)
            GrLightningAddTarget(lightning, MdlFxLightningShape(MdlRead<uint32_t>(branch + 4)),
                                 MdlFxRange(branch + 8), GrVec3{100.0f, 0.0f, 0.0f});
        const uint32_t material = MdlRead<uint32_t>(rec + 4);
        if (const MdlTrack* track = MdlFxMaterialColourTrack(model, material)) {
            if (track->m_keyCount) {
                MdlFxRamp ramp;
                MdlFxTrackRamp(*track, &ramp);
                GrLightningSetColorRamp(lightning, track->m_keyCount, ramp.m_times.data(),
                                        ramp.m_values.data());
            }
        }
        parts->m_lightnings.push_back(lightning);
        components->push_back(IGrGeometryHandle(lightning));
        materials->push_back(material);
    }
}

void MdlFxBuildStreaks(CModel* model, std::vector<HGrGeoset>* components,
                       std::vector<uint32_t>* materials)
{
    const MdlGeomRecords* r = model->m_geom->m_records;
    const MdlSkelRecords* sr = model->m_skel->m_records;
    MdlInstanceParts* parts = model->m_parts;
    // Streak emitters index this list directly by streak number, without an offset for earlier
    // entries, so it has to start empty.
    ASSERT_MSG(parts->m_streaks.empty(), "iStreaks&&!*iStreaks");
    if (!r->m_streakCount)
        return;
    for (unsigned i = 0; i < r->m_streakCount; ++i) {
        const uint8_t* rec = r->m_streaks + size_t(i) * 16;
        const int32_t attach = MdlRead<int32_t>(rec + 8);
        HGrStreak streak = GrStreakCreate(attach < 0 ? r->m_transformCount : unsigned(attach));
        ASSERT_MSG(streak, "grStreaks[i]");
        parts->m_streaks.push_back(streak);
        components->push_back(IGrGeometryHandle(streak));
        // The word after the flags names the streak's material.
        materials->push_back(MdlRead<uint32_t>(rec + 4));
    }
    // Runs after the streak loop because an emitter names its streak by number, and that streak
    // must exist by then.
    for (unsigned i = 0; i < r->m_streakEmitterCount; ++i) {
        const uint8_t* e = r->m_streakEmitters + size_t(i) * 84;
        GrStreakAddEmitter(parts->m_streaks[MdlRead<uint32_t>(e + 4)], MdlRead<float>(e + 68),
                           MdlRead<float>(e + 72), MdlRead<float>(e + 76),
                           MdlRead<uint32_t>(e) & 7);
        // Word 0 is the colour track's number from 1, with 0 for none. Words 1 to 6 hold the bits
        // of two world directions that MdlFramePlaceStreakEmitters fills in, zero until then.
        std::array<uint32_t, 7> state{};
        const uint32_t hash = MdlRead<uint32_t>(e + 80);
        if (hash && sr) {
            for (size_t t = 0; t < sr->m_colourTracks.size(); ++t) {
                if (sr->m_colourTracks[t].m_hash == hash) {
                    state[0] = uint32_t(t + 1);
                    break;
                }
            }
        }
        // Pushed for an emitter without a track as well, so state i belongs to emitter record i.
        parts->m_streakStates.push_back(state);
    }
}

} // namespace

// Appends to both lists in step, first clouds, then lightnings, then streaks. This order becomes
// the submodel order, and ModelUpdateColors counts on the streaks coming last so that it can leave
// them out.
void MdlBuildEffects(CModel* model, std::vector<HGrGeoset>* components,
                     std::vector<uint32_t>* materials)
{
    MdlFxBuildClouds(model, components, materials);
    MdlFxBuildLightnings(model, components, materials);
    MdlFxBuildStreaks(model, components, materials);
}
