// Per-frame work on an instance's lights and clouds: light animation
// numbers (the last light included), light tracks, lights placed on their
// bone by the pose pass and switched by visibility tracks, clouds stepped
// at most every 5 ms with emitters gated by their attach slot, submodel
// colours, animated material constants, cloths, lightning and streaks.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/cloth/clothint.h"
#include "engine/gr/effect/greffectint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float MFR_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

template <typename T>
void MfrPut(std::vector<uint8_t>* out, T value)
{
    const size_t at = out->size();
    out->resize(at + sizeof(value));
    std::memcpy(out->data() + at, &value, sizeof(value));
}

template <size_t N, typename T>
void MfrSet(std::array<uint8_t, N>* record, size_t offset, T value)
{
    std::memcpy(record->data() + offset, &value, sizeof(value));
}

// A light record: kind, colour bytes, intensity, the two range values and
// its position.
std::array<uint8_t, 28> MfrLight(uint8_t kind, float intensity, float x)
{
    std::array<uint8_t, 28> light{};
    light[0] = kind;
    light[1] = 10;
    light[2] = 20;
    light[3] = 30;
    MfrSet(&light, 4, intensity);
    MfrSet(&light, 8, 1.0f);
    MfrSet(&light, 12, 2.0f);
    MfrSet(&light, 16, x);
    return light;
}

// Colour track 0xC1: bytes (0, 100, 200, 255) at 0 to (100, 0, 200, 55) at
// 1 s.
MwTrack MfrColourTrack()
{
    MwTrack track;
    track.m_hash = 0xC1;
    track.m_times = {0, 100000};
    track.m_values = {0, 100, 200, 255, 100, 0, 200, 55};
    return track;
}

CIGrLight* MfrLightOf(HGrLight light)
{
    return dynamic_cast<CIGrLight*>(HandleLookup(light, HANDLE_KEY_GR_LIGHT));
}

class MdlFrameTest : public CMdlArchiveTest
{
  protected:
    void TearDown() override
    {
        ModelFlushUnused();
        CMdlArchiveTest::TearDown();
    }
    HModel Load(uint32_t id, const MwFile& file)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        EXPECT_TRUE(out);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        HModel model = ModelLoadDefault(name, MFR_ORIGIN);
        EXPECT_TRUE(ModelIsLoaded(model));
        return model;
    }
};

} // namespace

TEST(MdlFrameLights, AnimationNumbersNameLightsFromOneToTheCount)
{
    std::vector<uint8_t> lights;
    for (float intensity : {1.0f, 5.0f}) {
        const auto light = MfrLight(0, intensity, 0.0f);
        lights.insert(lights.end(), light.begin(), light.end());
    }
    // Light n: an intensity track from 1.0 at 100 to 3.0 at 200, a colour
    // track of one key (plays as none) and no range tracks.
    auto record = [](uint32_t number) {
        std::vector<uint8_t> r;
        for (uint32_t word : {number, 0u, 1u, 2u, 0u, 0u})
            MfrPut(&r, word);
        MfrPut(&r, int32_t(0));
        r.insert(r.end(), {99, 99, 99});
        for (int32_t t : {100, 200})
            MfrPut(&r, t);
        for (float v : {1.0f, 3.0f})
            MfrPut(&r, v);
        return r;
    };
    const struct
    {
        uint32_t number;
        bool accepted;
        unsigned light;
    } cases[] = {{0, false, 0}, {1, true, 0}, {2, true, 1}, {3, false, 0}};
    for (const auto& c : cases) {
        MdlLightValues values{};
        const std::vector<uint8_t> r = record(c.number);
        EXPECT_EQ(MdlFrameEvalLightAnim(r.data(), lights.data(), 2, 150, &values), c.accepted)
            << c.number;
        if (!c.accepted)
            continue;
        EXPECT_EQ(values.m_light, c.light);
        EXPECT_FLOAT_EQ(values.m_intensity, 2.0f);
        EXPECT_EQ(values.m_colour[0], 10);
        EXPECT_EQ(values.m_colour[2], 30);
        EXPECT_FLOAT_EQ(values.m_range[1], 2.0f);
    }
    // Times that do not increase leave the light's own value.
    std::vector<uint8_t> flat = record(2);
    const int32_t same = 100;
    std::memcpy(flat.data() + 24 + 7 + 4, &same, 4);
    MdlLightValues values{};
    ASSERT_TRUE(MdlFrameEvalLightAnim(flat.data(), lights.data(), 2, 150, &values));
    EXPECT_FLOAT_EQ(values.m_intensity, 5.0f);
}

TEST_F(MdlFrameTest, LightsFollowTheirBoneAndTheirVisibilityTrack)
{
    MwFile arm = MwMakeArm();
    // The forearm carries a point light at the hand; track 0 (the hand's
    // track) also switches the light.
    arm.m_skeleton.m_geoAnims[1].m_flags |= 0x4000000u;
    arm.m_geometry.m_lights = {MfrLight(0, 1.0f, 10.0f)};
    arm.m_geometry.m_visLists[0].push_back({1, 0});
    HModel model = Load(0x53101, arm);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_parts->m_lights.size(), 1u);
    CIGrLight* light = MfrLightOf(m->m_parts->m_lights[0]);
    ASSERT_TRUE(light);
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    for (float step : {0.0f, 0.3f, 0.35f}) {
        ModelAnimate(model, step);
        const MdlAttachSlot& hand = m->m_actionPoints[0];
        EXPECT_NEAR(light->m_position.x, hand.m_position[0], 1e-3f) << step;
        EXPECT_NEAR(light->m_position.y, hand.m_position[1], 1e-3f) << step;
        EXPECT_NEAR(light->m_position.z, hand.m_position[2], 1e-3f) << step;
        // Track 0 turns on at 0.6 s.
        EXPECT_EQ(light->m_enabled, step == 0.35f ? 1u : 0u) << step;
        EXPECT_EQ(light->m_enabled, hand.m_visible) << step;
    }
    EXPECT_GT(light->m_position.x * light->m_position.x + light->m_position.y * light->m_position.y,
              1.0f);
    HandleClose(model);
}

TEST_F(MdlFrameTest, CloudsStepEveryFiveMillisecondsWithEmittersGatedByTheirSlot)
{
    MwFile arm = MwMakeArm();
    MwCloud cloud;
    // Drawn in the upper arm's transform slot.
    MfrSet(&cloud.m_record, 4, int32_t(0));
    MfrSet(&cloud.m_record, 16, 1.0f);
    MfrSet(&cloud.m_record, 52, 1.0f);
    MfrSet(&cloud.m_record, 56, 2.0f);
    // One emitter at the hand (attach slot 0), shown by track 0 from 0.6 s.
    std::array<uint8_t, 80> emitter{};
    MfrSet(&emitter, 16, uint32_t(0));
    MfrSet(&emitter, 20, uint32_t(3));
    MfrSet(&emitter, 24, 0.1f);
    for (size_t at : {28, 32, 72, 76})
        MfrSet(&emitter, at, 1.0f);
    cloud.m_emitters = {emitter};
    arm.m_geometry.m_clouds = {cloud};
    // The cloud draws with a material of one plain layer.
    MwLayeredMaterial material;
    material.m_shader = 2;
    material.m_layers.push_back(MwLayer{});
    material.m_layers[0].m_op = 0;
    arm.m_geometry.m_layeredMaterials = {material};
    // Track 1 (on until 1.5 s) carries the cloud's active flag.
    arm.m_geometry.m_visLists[1].push_back({2, 0});
    HModel model = Load(0x53102, arm);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_parts->m_clouds.size(), 1u);
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);

    // Hand hidden: below 5 ms the clouds report active without a step; the
    // step itself finds no emitter enabled and no particle.
    ModelAnimate(model, 0.0f);
    ASSERT_EQ(m->m_actionPoints[0].m_visible, 0u);
    EXPECT_TRUE(ModelUpdateClouds(m, 300));
    EXPECT_EQ(m->m_parts->m_cloudTime, 300);
    EXPECT_FALSE(ModelUpdateClouds(m, 200));
    EXPECT_EQ(m->m_parts->m_cloudTime, 0);

    // Hand shown and cloud active: the emitter gives births.
    ModelAnimate(model, 0.65f);
    ASSERT_EQ(m->m_actionPoints[0].m_visible, 1u);
    // The pose pass put the emitter at the hand, in the upper arm's frame.
    const GrMatrix& at = IGrCloudFromHandle(m->m_parts->m_clouds[0].second)->m_emitters[0].world;
    GrMatrix upperInverse = m->m_pose.at(0);
    GrMatrixInvert(&upperInverse);
    const float* hand = m->m_actionPoints[0].m_position;
    const GrVec3 expected =
        GrMatrixTransformPoint(upperInverse, GrVec3{hand[0], hand[1], hand[2]});
    EXPECT_NEAR(at.m[0][3], expected.x, 1e-3f);
    EXPECT_NEAR(at.m[1][3], expected.y, 1e-3f);
    EXPECT_NEAR(at.m[2][3], expected.z, 1e-3f);
    EXPECT_GT(std::fabs(expected.x) + std::fabs(expected.y), 1.0f);
    EXPECT_EQ(m->m_parts->m_clouds[0].first, 1u);
    EXPECT_TRUE(ModelUpdateClouds(m, 2000));

    // Track 1 switches the cloud off after 1.5 s; its particles live on
    // until their life (at most 2 s) ends.
    ModelPlaySequence(model, 0x20, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.6f);
    EXPECT_EQ(m->m_parts->m_clouds[0].first, 0u);
    bool ended = false;
    for (unsigned i = 0; i < 40 && !ended; ++i)
        ended = !ModelUpdateClouds(m, 10000);
    EXPECT_TRUE(ended);
    HandleClose(model);
}

TEST_F(MdlFrameTest, SubmodelColoursFollowTheirMaterialsTrack)
{
    MwFile file = MwMakeCharacter(2, 3, 3); // geosets name materials 0 and 1
    MwLayeredMaterial plain;
    plain.m_shader = 2;
    plain.m_layers.push_back(MwLayer{});
    MwLayeredMaterial tracked = plain;
    tracked.m_flags = 0x1 | 0x4; // a colour track at the slot's time
    tracked.m_word = 0xC1;
    file.m_geometry.m_layeredMaterials = {plain, tracked};
    file.m_skeleton.m_colourTracks = {MfrColourTrack()};
    HModel model = Load(0x53103, file);
    CModel* m = ModelResolve(model, "model");
    const CIGrModel* gr = IGrModelFromHandle(m->m_grModel);
    ASSERT_EQ(gr->m_submodel.size(), 2u);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_COLOR_ANIMATED);
    m->m_slotA.m_time = 50000;
    m->m_currentAlpha = 128;
    m->m_flags |= MODEL_FLAG_COLOR_CHANGED;
    ModelUpdateColors(m);
    // Halfway: bytes (50, 50, 200) and alpha trunc(0.502 x 155).
    EXPECT_EQ(gr->m_submodel[1].color, (77u << 24) | (200u << 16) | (50u << 8) | 50u);
    EXPECT_EQ(gr->m_submodel[0].color, MdlInstanceColour(m));
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_COLOR_CHANGED);
    // Fixed colours are left alone.
    m->m_flags |= MODEL_FLAG_TINT;
    m->m_slotA.m_time = 0;
    ModelUpdateColors(m);
    EXPECT_EQ(gr->m_submodel[1].color, (77u << 24) | (200u << 16) | (50u << 8) | 50u);
    HandleClose(model);
}

TEST_F(MdlFrameTest, ClothsStepAsTheirSubmodelAndSkipABadRigidness)
{
    MwFile file = MwMakeCharacter(2, 3, 3);
    MwLayeredMaterial plain;
    plain.m_shader = 2;
    plain.m_layers.push_back(MwLayer{});
    file.m_geometry.m_layeredMaterials = {plain, plain};
    // A 3 x 3 cloth hanging from its top row.
    MwCloth cloth;
    const MwGeoset grid = MwMakeGrid(2, 20.0f);
    const size_t vertices = grid.m_positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        cloth.m_vertices.insert(cloth.m_vertices.end(), grid.m_positions.begin() + long(v * 3),
                                grid.m_positions.begin() + long(v * 3 + 3));
        cloth.m_vertices.push_back(grid.m_uvs[v * 2]);
        cloth.m_vertices.push_back(grid.m_uvs[v * 2 + 1]);
    }
    cloth.m_texSets = 1;
    cloth.m_indices = grid.m_indices;
    cloth.m_lockCount = 3;
    cloth.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    cloth.m_binding.assign(3, 0);
    cloth.m_scale = 2.0f;
    file.m_geometry.m_cloths = {cloth, cloth};
    HModel model = Load(0x53104, file);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_parts->m_cloths.size(), 2u);
    ASSERT_EQ(m->m_parts->m_clothRecords.size(), 2u);
    // The second record's rigidness is out of range: it does not move.
    const_cast<uint8_t*>(m->m_parts->m_clothRecords[1])[17] = 0;
    ModelAnimate(model, 0.0f);
    const CIGrCloth* first = IGrClothFromHandle(m->m_parts->m_cloths[0]);
    const CIGrCloth* second = IGrClothFromHandle(m->m_parts->m_cloths[1]);
    ASSERT_EQ(first->m_resetPending, 1u);
    m->m_renderFlags = (m->m_renderFlags & ~MODEL_RENDER_LEVEL_MASK) | 2;
    for (unsigned i = 0; i < 4; ++i)
        ModelUpdateCloth(m, 3334, true);
    EXPECT_EQ(first->m_resetPending, 0u);
    EXPECT_EQ(second->m_resetPending, 1u);
    // Level 2 asks for the reduced cloth (these have none).
    EXPECT_TRUE(m->m_renderFlags & MODEL_RENDER_CLOTH_LOW);
    HandleClose(model);
}

namespace {

MwTrack MfrTrack(uint32_t hash, std::vector<int32_t> times, std::vector<float> values)
{
    MwTrack track;
    track.m_hash = hash;
    track.m_times = std::move(times);
    track.m_values.resize(values.size() * 4);
    std::memcpy(track.m_values.data(), values.data(), track.m_values.size());
    return track;
}

// The value of a submodel's material constant, or null.
const float* MfrConstant(const CModel* m, unsigned submodel, const char* name)
{
    const auto& list = IGrModelFromHandle(m->m_grModel)->m_submodel.at(submodel).constants;
    for (const auto& entry : list)
        if (entry.id == GrMatConstRegister(name))
            return entry.values;
    return nullptr;
}

// A layered material of one plain layer, for effects.
MwLayeredMaterial MfrPlainMaterial()
{
    MwLayeredMaterial material;
    material.m_shader = 2;
    material.m_layers.push_back(MwLayer{});
    return material;
}

// The arm with a plain material whose marker bone keeps no transform slot,
// so that the slot after the geosets' bones is the model's own frame.
MwFile MfrArmWithRootFrame()
{
    MwFile arm = MwMakeArm();
    arm.m_geometry.m_layeredMaterials = {MfrPlainMaterial()};
    arm.m_skeleton.m_geoAnims.back().m_flags |= MDL_GEOANIM_NO_SLOT;
    return arm;
}

} // namespace

TEST_F(MdlFrameTest, AnimatedConstantsFollowTheirTracksByKind)
{
    MwFile file = MwMakeCharacter(2, 2, 2); // geosets name materials 0 and 1
    char16_t materialName[FILE_ID_NAME_CHARS];
    FileIdToName(0x53190, materialName);
    file.m_materials = {materialName};
    MwBinaryMaterial first;
    first.m_slots = {{0, 0, 0, 0xFF}};
    // Byte, float, colour and vector tracks at the slot's time, and a
    // constant whose track is missing.
    first.m_constants = {"mfrByte", "mfrFloat", "mfrColour", "mfrVector", "mfrNone"};
    first.m_constantWords = {{0x7, 0xB1}, {0x3, 0xF1}, {0x5, 0xC1}, {0x1, 0xE1}, {0x1, 0xD1}};
    MwBinaryMaterial second = first;
    // The second material's constant is clock-driven.
    second.m_constants = {"mfrClock"};
    second.m_constantWords = {{0x2, 0xF2}};
    file.m_geometry.m_binaryMaterials = {first, second};
    MwTrack bytes;
    bytes.m_hash = 0xB1;
    bytes.m_times = {0, 100000};
    bytes.m_values = {0, 255};
    file.m_skeleton.m_byteTracks = {bytes};
    file.m_skeleton.m_floatTracks = {MfrTrack(0xF1, {0, 100000}, {1.0f, 3.0f}),
                                     MfrTrack(0xF2, {0, 100}, {0.0f, 10.0f})};
    file.m_skeleton.m_colourTracks = {MfrColourTrack()};
    file.m_skeleton.m_vectorTracks = {MfrTrack(0xE1, {0, 100000}, {1, 2, 3, 4, 3, 4, 5, 6})};
    HModel model = Load(0x53110, file);
    CModel* m = ModelResolve(model, "model");
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_BINARY_MATERIALS);
    m->m_slotA.m_time = 50000;
    ModelUpdateMaterials(m);

    const struct
    {
        const char* name;
        std::array<float, 4> value;
    } cases[] = {
        {"mfrByte", {127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}},
        {"mfrFloat", {2, 2, 2, 2}},
        // Key bytes (50, 50, 200, 155) give (b2, b1, b0, b3) / 255.
        {"mfrColour", {200 / 255.0f, 50 / 255.0f, 50 / 255.0f, 155 / 255.0f}},
        {"mfrVector", {2, 3, 4, 5}},
        {"mfrNone", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const float* value = MfrConstant(m, 0, c.name);
        ASSERT_TRUE(value) << c.name;
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(value[k], c.value[k], 1e-5f) << c.name << " " << k;
        // Each material has its own constants only.
        EXPECT_FALSE(MfrConstant(m, 1, c.name)) << c.name;
    }
    const float* clock = MfrConstant(m, 1, "mfrClock");
    ASSERT_TRUE(clock);
    EXPECT_NEAR(clock[0], float(ModelClockGet() % 100) / 10.0f, 1e-4f);

    // Below full alpha the translucent set's constants are set.
    m->m_currentAlpha = 128;
    m->m_slotA.m_time = 100000;
    ModelUpdateMaterials(m);
    EXPECT_FLOAT_EQ(MfrConstant(m, 0, "mfrFloat")[0], 3.0f);
    HandleClose(model);
}

TEST_F(MdlFrameTest, LightningEndsFollowTheirSlotsOrTheOverridePoints)
{
    MwFile arm = MfrArmWithRootFrame();
    MwLightning lightning;
    MfrSet(&lightning.m_record, 8, 0.5f); // bolt life 0.5 .. 0.6 s
    MfrSet(&lightning.m_record, 12, 0.6f);
    MfrSet(&lightning.m_record, 20, uint32_t(4));
    MfrSet(&lightning.m_record, 28, 10.0f);
    MfrSet(&lightning.m_record, 32, 1.0f);
    MfrSet(&lightning.m_record, 40, uint32_t(1));
    MfrSet(&lightning.m_record, 44, uint32_t(1));
    // A source at the hand (slot 0) of mode 1 firing every 0.1 s at target
    // 0, a target at the hand of mode 7 (read as 0).
    std::array<uint8_t, 24> bolt{};
    MfrSet(&bolt, 4, uint32_t(1));
    MfrSet(&bolt, 8, 0.1f);
    MfrSet(&bolt, 20, uint32_t(1));
    std::array<uint8_t, 16> branch{};
    MfrSet(&branch, 4, uint32_t(7));
    MfrSet(&branch, 12, 5.0f);
    lightning.m_bolts = {bolt};
    lightning.m_branches = {branch};
    arm.m_geometry.m_lightnings = {lightning};
    HModel model = Load(0x53111, arm);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_parts->m_lightnings.size(), 1u);
    CIGrLightning* gr = IGrLightningFromHandle(m->m_parts->m_lightnings[0]);
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);

    // Hand hidden: the ends follow it but nothing fires.
    ModelAnimate(model, 0.0f);
    ASSERT_EQ(m->m_actionPoints[0].m_visible, 0u);
    ModelUpdateLightning(m, 50000);
    EXPECT_EQ(gr->m_bolts.Count(), 0u);
    // Hand shown: bolts fire from and to the hand (the lightning draws in
    // the model's frame, which holds world positions).
    ModelAnimate(model, 0.65f);
    ASSERT_EQ(m->m_actionPoints[0].m_visible, 1u);
    ModelUpdateLightning(m, 50000);
    EXPECT_GT(gr->m_bolts.Count(), 0u);
    const float* hand = m->m_actionPoints[0].m_position;
    EXPECT_NEAR(gr->m_sources[0].position.x, hand[0], 1e-3f);
    EXPECT_NEAR(gr->m_sources[0].position.y, hand[1], 1e-3f);
    EXPECT_NEAR(gr->m_targets[0].position.z, hand[2], 1e-3f);
    EXPECT_EQ(gr->m_sources[0].shape, 1u);
    EXPECT_EQ(gr->m_targets[0].shape, 0u);
    EXPECT_FLOAT_EQ(gr->m_sources[0].period, 0.1f);

    // Flags bit 1: the ends are material params 1 and 2; bit 0 alone keeps
    // the slot's x and y at param 2's height.
    const float source[4] = {100, 200, 300, 0}, target[4] = {-5, -6, -7, 0};
    ModelSetMaterialParam(model, 1, source);
    ModelSetMaterialParam(model, 2, target);
    uint8_t* flags = const_cast<uint8_t*>(m->m_geom->m_records->m_lightnings);
    flags[0] = 0x2;
    ModelUpdateLightning(m, 1000);
    EXPECT_FLOAT_EQ(gr->m_sources[0].position.z, 300.0f);
    EXPECT_FLOAT_EQ(gr->m_targets[0].position.x, -5.0f);
    flags[0] = 0x1;
    ModelUpdateLightning(m, 1000);
    EXPECT_NEAR(gr->m_sources[0].position.x, hand[0], 1e-3f);
    EXPECT_NEAR(gr->m_targets[0].position.x, hand[0], 1e-3f);
    EXPECT_FLOAT_EQ(gr->m_targets[0].position.z, -7.0f);
    HandleClose(model);
}

TEST_F(MdlFrameTest, StreakEmittersTakeTheirSlotsDirectionsAndColour)
{
    MwFile arm = MfrArmWithRootFrame();
    std::array<uint8_t, 16> system{};
    MfrSet(&system, 8, int32_t(-1));
    arm.m_geometry.m_streakSystems = {system};
    // Both edges at the hand; directions (1, 0, 0) and (0, 1, 0); colour
    // from track 0xC1 at the slot's time (flags bit 3).
    std::array<uint8_t, 84> emitter{};
    MfrSet(&emitter, 0, uint32_t(0x8));
    MfrSet(&emitter, 20, 1.0f);
    MfrSet(&emitter, 36, 1.0f);
    MfrSet(&emitter, 68, 1.0f);
    MfrSet(&emitter, 72, 0.05f);
    MfrSet(&emitter, 76, 1.0f);
    MfrSet(&emitter, 80, uint32_t(0xC1));
    arm.m_geometry.m_streakEmitters = {emitter};
    arm.m_skeleton.m_colourTracks = {MfrColourTrack()};
    HModel model = Load(0x53112, arm);
    CModel* m = ModelResolve(model, "model");
    ASSERT_EQ(m->m_parts->m_streaks.size(), 1u);
    ASSERT_EQ(m->m_parts->m_streakStates.size(), 1u);
    ModelPlaySequence(model, 0x10, MODEL_SEQFLAG_CUT);
    ModelAnimate(model, 0.5f);

    // The pose pass turned the second direction as the hand's slot
    // direction (0, 1, 0).
    float directions[6];
    std::memcpy(directions, m->m_parts->m_streakStates[0].data() + 1, sizeof(directions));
    const MdlAttachSlot& hand = m->m_actionPoints[0];
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_NEAR(directions[3 + k], hand.m_direction[k], 1e-4f) << k;
    EXPECT_NEAR(directions[0] * directions[0] + directions[1] * directions[1] +
                    directions[2] * directions[2],
                1.0f, 1e-4f);

    const CIGrStreak* gr = IGrStreakFromHandle(m->m_parts->m_streaks[0]);
    m->m_currentAlpha = 255;
    m->m_slotA.m_time = 50000;
    for (unsigned i = 0; i < 4; ++i)
        ModelUpdateStreaks(m, 5000);
    const GrStreakEmitter& e = gr->m_emitters.at(0);
    EXPECT_NEAR(e.lastFirst.x, hand.m_position[0], 1e-3f);
    EXPECT_NEAR(e.lastSecond.y, hand.m_position[1], 1e-3f);
    // Halfway through the track: bytes (50, 50, 200) and alpha 155.
    EXPECT_EQ(e.color, (155u << 24) | (200u << 16) | (50u << 8) | 50u);
    HandleClose(model);
}

TEST_F(MdlFrameTest, EffectRecordsChooseTheAnimatedConstantsTheySet)
{
    // The effect file of key 5 names the material's constant 1 and one past
    // the file's constants (read as constant 0); constant 2 is left out.
    MwEffectFile effects;
    effects.m_nameIds = {0x53191};
    effects.m_constNames = {"mfrFixed"};
    effects.m_constValues = {{1, 2, 3, 4}};
    MwEffectBinary binary;
    binary.m_replacementId = 0x53192;
    binary.m_constants = {MwEffectConstant{0, 4, 1}, MwEffectConstant{0, 4, 9}};
    MwEffectKey five;
    five.m_key = 5;
    five.m_binary = {binary};
    effects.m_keys = {five};
    unsigned error = 0;
    HFile out = FileOpenStream(m_archive, 0x53193, 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(out);
    const MwBytes bytes = MwBuildEffectFile(effects);
    FileWrite(out, bytes.data(), uint32_t(bytes.size()));
    HandleClose(out);
    ModelEffectsReload(0x53193, nullptr);

    MwFile file = MwMakeCharacter(1, 2, 2);
    char16_t materialName[FILE_ID_NAME_CHARS];
    FileIdToName(0x53191, materialName);
    file.m_materials = {materialName};
    MwBinaryMaterial material;
    material.m_slots = {{0, 0, 0, 0xFF}};
    material.m_constants = {"mfrA", "mfrB", "mfrC"};
    material.m_constantWords = {{0x3, 0xF1}, {0x3, 0xF1}, {0x3, 0xF1}};
    file.m_geometry.m_binaryMaterials = {material};
    file.m_skeleton.m_floatTracks = {MfrTrack(0xF1, {0, 100000}, {1.0f, 3.0f})};
    HModel model = Load(0x53113, file);
    CModel* m = ModelResolve(model, "model");
    ModelAddEffect(model, 5);
    ASSERT_TRUE(m->m_materialSet->m_effectRecords.at(0));
    m->m_slotA.m_time = 100000;
    ModelUpdateMaterials(m);
    EXPECT_TRUE(MfrConstant(m, 0, "mfrA"));
    ASSERT_TRUE(MfrConstant(m, 0, "mfrB"));
    EXPECT_FLOAT_EQ(MfrConstant(m, 0, "mfrB")[3], 3.0f);
    EXPECT_FALSE(MfrConstant(m, 0, "mfrC"));
    HandleClose(model);
    ModelEffectsReload(0, nullptr);
}
