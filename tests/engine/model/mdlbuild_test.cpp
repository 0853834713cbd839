// Instance building over models written by the project's writer and
// rebuilt on first load: the render model's submodels, colours, tag and
// texture-transform slots, the shared level-of-detail geosets, lights,
// ambient sounds, cloths, clouds, lightnings and streaks, the placeholder
// of a model without components, and the effect records the loader refuses.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/effect/greffectint.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// Guards s_mbdLogLines, which the sink appends to while the tests clear it and count its lines.
std::mutex s_mbdLogLock;
std::vector<std::u16string> s_mbdLogLines;

// Ignores the first argument and copies the text into its own string, so a line stays readable
// after the caller's buffer is gone.
void MbdLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mbdLogLock);
    s_mbdLogLines.push_back(text);
}

// Counts lines, not occurrences: a line that holds the text twice adds one. An empty text would
// match every line.
unsigned MbdLogCount(const std::u16string& text)
{
    std::lock_guard<std::mutex> hold(s_mbdLogLock);
    unsigned n = 0;
    for (const std::u16string& line : s_mbdLogLines)
        n += line.find(text) != std::u16string::npos;
    return n;
}

const float MBD_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

// Writes four raw bytes at a byte offset, in the host's byte order. memcpy lets the offset be
// unaligned; nothing checks the bounds, so offset + 4 must not exceed N. Signed fields are passed
// through a cast, such as uint32_t(-5).
template <size_t N>
void MbdSet(std::array<uint8_t, N>* record, size_t offset, uint32_t value)
{
    std::memcpy(record->data() + offset, &value, 4);
}

// Stores the float's bit pattern. MbdSet would convert the number instead: given 1.0f it writes
// the integer 1, while this writes 0x3F800000.
template <size_t N>
void MbdSetF(std::array<uint8_t, N>* record, size_t offset, float value)
{
    std::memcpy(record->data() + offset, &value, 4);
}

// A layered material of one plain layer.
MwLayeredMaterial MbdMaterial(uint8_t flags = 0, uint32_t word = 0)
{
    MwLayeredMaterial m;
    m.m_flags = flags;
    m.m_word = word;
    m.m_shader = 2;
    MwLayer layer;
    layer.m_op = 0;
    m.m_layers.push_back(layer);
    return m;
}

// A 3 x 3 cloth of one texture set with its top row locked; with soft lock
// every vertex has a binding and the lower rows weights.
MwCloth MbdCloth(bool softLock)
{
    MwCloth c;
    // Two cells a side give three vertices a side, nine in all.
    const MwGeoset grid = MwMakeGrid(2, 20.0f);
    const size_t vertices = grid.m_positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        // Each vertex is packed as five floats, x, y, z, u and v, from the grid's separate
        // position and texture coordinate arrays.
        c.m_vertices.insert(c.m_vertices.end(), grid.m_positions.begin() + long(v * 3),
                            grid.m_positions.begin() + long(v * 3 + 3));
        c.m_vertices.push_back(grid.m_uvs[v * 2]);
        c.m_vertices.push_back(grid.m_uvs[v * 2 + 1]);
    }
    c.m_texSets = 1;
    c.m_indices = grid.m_indices;
    c.m_lockCount = 3;
    c.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    // The bindings cover just the three locked vertices in the plain form, and all nine with soft
    // lock.
    c.m_binding.assign(softLock ? vertices : 3, 0);
    if (softLock) {
        c.m_flags |= MDL_CLOTH_FLAG_SOFT_LOCK;
        c.m_weights = {{4, 255}, {8, 51}};
    }
    return c;
}

// Gives each test an archive to store models in and a capture of the log. A test describes a model
// as an MwFile, Store writes it under an id and returns its name, and loading that name runs the
// build. The log lines start empty for each test, so MbdLogCount can be compared with exact
// numbers.
class MdlBuildTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        // A fatal failure in the base SetUp merely returns from that function, so it has to be
        // checked here before the setup goes on.
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mbdLogLock);
            s_mbdLogLines.clear();
        }
        // Clears the log's record of repeats, so that a message already logged by an earlier test
        // is counted afresh.
        LogRepeatClear();
        LogAddSink(MbdLogSink);
        // Models without an open handle are kept from here on, which is why tests use a different
        // id or path for each model they store, and why TearDown has to flush.
        ModelSetKeepUnused(true);
    }
    void TearDown() override
    {
        // Flushes the kept models before the base fixture takes down the archive they were loaded
        // from.
        ModelFlushUnused();
        ModelSetKeepUnused(false);
        LogRemoveSink(MbdLogSink);
        CMdlArchiveTest::TearDown();
    }

    // Writes the model as the stored stream of the given id and returns the name that loads it. An
    // id should be used once per test, because an already loaded model may be kept under its name.
    std::u16string Store(uint32_t id, const MwFile& file)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_TRUE(out);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        // The stream is closed here so that the load that follows opens a finished file.
        HandleClose(out);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }

    // A character of two geosets and two materials.
    static MwFile Character()
    {
        MwFile file = MwMakeCharacter(2, 3, 3);
        file.m_geometry.m_layeredMaterials = {MbdMaterial(), MbdMaterial()};
        return file;
    }
};

// Reaches the render model behind a model handle. The pointer is borrowed: read it while the
// handle is still open. The resolved record is not checked for null, so the handle must be valid.
CIGrModel* MbdGrModel(HModel model)
{
    return IGrModelFromHandle(ModelResolve(model, "model")->m_grModel);
}

} // namespace

TEST_F(MdlBuildTest, GeosetsShareTheirDetailLevelsAndTheModelGetsColoursTagAndSlots)
{
    MwFile file = Character();
    // Reserve the identity and the projection texture-transform slots.
    file.m_geometry.m_extraFlags |= 0x8000 | 0x10000;
    std::array<uint8_t, 28> light{};
    // The first byte of a light record is its type. Three records go in and both instances are
    // expected to hold three lights, so type 7 counts like the others.
    for (uint8_t type : {0, 1, 7}) {
        light[0] = type;
        file.m_geometry.m_lights.push_back(light);
    }
    const std::u16string name = Store(0x53001, file);
    HModel first = ModelLoadDefault(name.c_str(), MBD_ORIGIN);
    // The second load of the same name gives a separate instance, so that the two can be compared
    // for shared geometry.
    HModel second = ModelLoadDefault(name.c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(first));
    CModel* a = ModelResolve(first, "first");
    CModel* b = ModelResolve(second, "second");
    const MdlGeomRecords* records = MdlGeomGetRecords(a->m_geom);
    ASSERT_TRUE(records);
    // Two geosets with three detail levels each make six entries.
    ASSERT_EQ(records->m_lodGeosets.size(), 6u);
    for (HGrGeoset geoset : records->m_lodGeosets)
        EXPECT_TRUE(geoset);

    // Both instances draw the geometry's level-0 geosets.
    for (CModel* model : {a, b}) {
        CIGrModel* gr = IGrModelFromHandle(model->m_grModel);
        ASSERT_EQ(gr->m_submodel.size(), 2u);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(gr->m_submodel[i].color, 0xFF66667Fu);
            // The cast brings the submodel's geoset to the type the getter returns, so that the
            // two pointers can be compared.
            EXPECT_EQ(static_cast<CIGrIdObj*>(gr->m_submodel[i].geoset),
                      IGrModelGetSubmodelGeometry(gr, i));
        }
        // The tag is the file id with the top four bits set: 0x53001 becomes 0xF0053001.
        EXPECT_EQ(gr->m_tag, 0x53001u | 0xF0000000u);
        // No texture animations: identity at slot 0, projection at slot 1.
        ASSERT_EQ(gr->m_texTransforms.size(), 2u);
        EXPECT_FLOAT_EQ(gr->m_texTransforms[0].m[0][0], 1.0f);
        // The projection transform halves x and halves and flips y, so a coordinate range of -1 to
        // 1 comes out one unit wide.
        EXPECT_FLOAT_EQ(gr->m_texTransforms[1].m[0][0], 0.5f);
        EXPECT_FLOAT_EQ(gr->m_texTransforms[1].m[1][1], -0.5f);
        EXPECT_EQ(MdlInstanceGetParts(model)->m_lights.size(), 3u);
        // The character's event of no sequence plays as an ambient sound.
        EXPECT_EQ(MdlInstanceGetParts(model)->m_ambientSounds.size(), 1u);
        EXPECT_TRUE(model->m_flags & 0x400000);
    }
    // Equal pointers show that the instances share one geoset rather than holding equal copies.
    EXPECT_EQ(IGrModelGetSubmodelGeometry(MbdGrModel(first), 0),
              IGrModelGetSubmodelGeometry(MbdGrModel(second), 0));
    HandleClose(first);
    HandleClose(second);

    // Creation flag 4: no ambient sounds.
    HModel quiet = ModelLoad(name.c_str(), MBD_ORIGIN, 0x4, nullptr);
    EXPECT_TRUE(MdlInstanceGetParts(ModelResolve(quiet, "quiet"))->m_ambientSounds.empty());
    // Flag 0x400000 goes with the ambient sounds: set on the instances above that have one, clear
    // when creation leaves them out.
    EXPECT_FALSE(ModelResolve(quiet, "quiet")->m_flags & 0x400000);
    HandleClose(quiet);
}

TEST_F(MdlBuildTest, AGeosetThatShrinksToNothingKeepsItsFirstLevel)
{
    // A geoset whose triangles all stand on one point keeps them at level 0,
    // and the reduced levels hold no triangles at all: their empty index
    // arrays are read as such (the sanitizer stops a copy into an empty
    // array's missing storage).
    MwFile file = Character();
    ASSERT_EQ(file.m_geometry.m_geosets.size(), 2u);
    std::vector<float>& positions = file.m_geometry.m_geosets[0].m_positions;
    // Moves every vertex to the origin but leaves the indexes alone, so the triangles still exist
    // and have no area.
    std::fill(positions.begin(), positions.end(), 0.0f);
    const std::u16string name = Store(0x530a0, file);
    HModel model = ModelLoadDefault(name.c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    const MdlGeomRecords* records = MdlGeomGetRecords(ModelResolve(model, "model")->m_geom);
    ASSERT_TRUE(records);
    // The table keeps its full size of two geosets by three levels. Just the first two entries are
    // required to hold a geoset; the other four are left unchecked.
    ASSERT_EQ(records->m_lodGeosets.size(), 6u);
    EXPECT_TRUE(records->m_lodGeosets[0]);
    EXPECT_TRUE(records->m_lodGeosets[1]);
    HandleClose(model);
}

TEST_F(MdlBuildTest, AModelWithoutComponentsIsAWhiteCylinder)
{
    MwFile file = Character();
    file.m_geometry.m_geosets.clear();
    // The light is there to show that the placeholder takes nothing from the file: the instance
    // must end up with no lights.
    file.m_geometry.m_lights.push_back({});
    // The string Store returns is a temporary that lives to the end of this statement, long enough
    // for the load call to read the name.
    HModel model = ModelLoadDefault(Store(0x53002, file).c_str(), MBD_ORIGIN);
    // The model counts as not loaded, yet its handle resolves and has a render model with one
    // submodel, so callers still have something to draw.
    EXPECT_FALSE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    ASSERT_TRUE(record->m_grModel);
    EXPECT_EQ(MbdGrModel(model)->m_submodel.size(), 1u);
    EXPECT_TRUE(MdlInstanceGetParts(record)->m_lights.empty());
    EXPECT_TRUE(MdlInstanceGetParts(record)->m_ambientSounds.empty());
    HandleClose(model);
}

TEST_F(MdlBuildTest, MaterialIndexesWithoutAMaterialDrawTheErrorMaterial)
{
    MwFile file = MwMakeCharacter(2, 3, 3); // geosets name materials 0 and 1
    // With one material, index 0 is valid and index 1 is the first one past the end.
    file.m_geometry.m_layeredMaterials = {MbdMaterial()};
    HModel model = ModelLoadDefault(Store(0x53003, file).c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    const MdlInstanceParts* parts = MdlInstanceGetParts(ModelResolve(model, "model"));
    ASSERT_EQ(parts->m_componentMaterials.size(), 2u);
    EXPECT_EQ(parts->m_componentMaterials[0], 0u);
    // A component without a material is marked with 0xFFFFFFFF, and the model still loads. The
    // problem is logged once.
    EXPECT_EQ(parts->m_componentMaterials[1], uint32_t(-1));
    EXPECT_EQ(MbdLogCount(u"name no material"), 1u);
    HandleClose(model);
}

TEST_F(MdlBuildTest, ClothsBecomeSubmodelsAfterTheGeosets)
{
    MwFile file = Character();
    file.m_geometry.m_cloths = {MbdCloth(false), MbdCloth(true)};
    HModel model = ModelLoadDefault(Store(0x53004, file).c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    const MdlInstanceParts* parts = MdlInstanceGetParts(record);
    ASSERT_EQ(parts->m_cloths.size(), 2u);
    CIGrModel* gr = MbdGrModel(model);
    // Two geosets take submodels 0 and 1, so the cloths are at 2 and 3.
    ASSERT_EQ(gr->m_submodel.size(), 4u);
    // The cloths draw as dynamic geometry.
    EXPECT_FALSE(gr->m_submodel[2].geoset);
    EXPECT_TRUE(gr->m_submodel[2].dynamic);
    EXPECT_TRUE(gr->m_submodel[3].dynamic);
    // Each expanded record is sized on its own and the two fill the section.
    const MdlGeomRecords* records = MdlGeomGetRecords(record->m_geom);
    // The expanded records lie back to back without a stored count. The size of the first gives
    // the start of the second, and the two sizes must add up to the whole section.
    const uint32_t size = MdlClothRecordSize(records->m_cloths, records->m_clothBytes);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size + MdlClothRecordSize(records->m_cloths + size, records->m_clothBytes - size),
              records->m_clothBytes);
    // One byte less than the record needs gives 0, so 0 means that no complete record fits in the
    // bytes given.
    EXPECT_EQ(MdlClothRecordSize(records->m_cloths, size - 1), 0u);
    HandleClose(model);
}

namespace {

// Builds a colour track of two keys, with values stored lowest byte first. The second key inverts
// the low 24 bits and keeps the top byte: 0xFF0000FF is followed by 0xFFFFFF00, stored as 00 FF FF
// FF.
MwTrack MbdTrack(uint32_t hash, uint32_t value)
{
    MwTrack track;
    track.m_hash = hash;
    track.m_times = {0, 50000};
    for (uint32_t v : {value, value ^ 0x00FFFFFFu})
        for (unsigned k = 0; k < 4; ++k)
            track.m_values.push_back(uint8_t(v >> (8 * k)));
    return track;
}

// Builds an emitter the loader accepts. The period at offset 24 and the particle mass at offset 72
// must not be zero; the refusal test zeroes them one at a time.
std::array<uint8_t, 80> MbdEmitter(uint32_t shape)
{
    std::array<uint8_t, 80> e{};
    MbdSet(&e, 20, shape);
    MbdSetF(&e, 24, 0.1f);
    for (size_t at : {28, 32, 72, 76})
        MbdSetF(&e, at, 1.0f);
    return e;
}

// A character with two clouds, a lightning and a streak, the colour tracks
// they name and a cloud scale track.
MwFile MbdEffects()
{
    MwFile file = MwMakeCharacter(2, 3, 3);
    // The second material names colour track 0xA2. Effects that use material 1 get their colours
    // from that track, while material 0 names none.
    file.m_geometry.m_layeredMaterials = {MbdMaterial(), MbdMaterial(0x1, 0xA2)};
    file.m_skeleton.m_colourTracks = {MbdTrack(0xA1, 0xFF0000FF), MbdTrack(0xA2, 0xFF00FF00),
                                      MbdTrack(0xA3, 0xFFFF0000)};
    MwTrack scale;
    scale.m_hash = 0xB1;
    scale.m_times = {0, 100000};
    for (float s : {1.0f, 2.0f}) {
        uint8_t bytes[4];
        // Track values are raw bytes, so the floats are copied in bit by bit rather than
        // converted.
        std::memcpy(bytes, &s, 4);
        scale.m_values.insert(scale.m_values.end(), bytes, bytes + 4);
    }
    file.m_skeleton.m_scaleTracks = {scale};

    MwCloud first;
    // A negative transform index attaches the cloud to the model's own frame.
    MbdSet(&first.m_record, 4, uint32_t(-5));
    MbdSet(&first.m_record, 8, 1);
    MbdSet(&first.m_record, 12, 0xB1);
    MbdSetF(&first.m_record, 16, 1.0f);
    MbdSetF(&first.m_record, 52, 1.0f);
    MbdSetF(&first.m_record, 56, 2.0f);
    first.m_emitters = {MbdEmitter(3), MbdEmitter(4)};
    // Planes, drags and types are parallel arrays: entry i of each describes obstacle i, so they
    // need equal lengths.
    first.m_planes = {{0, 0, 1, 0}, {0, 1, 0, 0}};
    first.m_drags = {0.5f, 0.25f};
    first.m_types = {1, 7};
    // Starts as a copy, so the scale at offset 16 and the lifetime at offset 52 carry over; the
    // fields set below differ.
    MwCloud second = first;
    MbdSet(&second.m_record, 4, 2);
    MbdSet(&second.m_record, 8, 0);
    // No track has this hash. The cloud is still built, and the loader logs the absent scale
    // animation once.
    MbdSet(&second.m_record, 12, 0xBEEF);
    // Offsets 60 to 76 describe the flipbook and are filled together. The first cloud leaves them
    // zero and has no animation; setting offset 72 alone there gets the record refused.
    MbdSet(&second.m_record, 60, 4);
    MbdSet(&second.m_record, 64, 4);
    MbdSet(&second.m_record, 68, 1);
    MbdSet(&second.m_record, 72, 8);
    MbdSetF(&second.m_record, 76, 10.0f);
    second.m_emitters = {MbdEmitter(9)};
    second.m_planes = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}};
    second.m_drags = {0.1f, 0.2f, 0.3f};
    second.m_types = {2, 3, 1};
    file.m_geometry.m_clouds = {first, second};

    MwLightning lightning;
    MbdSet(&lightning.m_record, 4, 1);
    // Offsets 8 and 12 are the shortest and longest bolt lifetime, and the first must not exceed
    // the second.
    MbdSetF(&lightning.m_record, 8, 0.1f);
    MbdSetF(&lightning.m_record, 12, 0.2f);
    MbdSet(&lightning.m_record, 20, 8);
    std::array<uint8_t, 24> bolt{};
    MbdSet(&bolt, 4, 7);
    MbdSetF(&bolt, 8, 0.5f);
    MbdSetF(&bolt, 12, 1.0f);
    MbdSetF(&bolt, 16, 2.0f);
    // The target mask: 3 has bits 0 and 1 set, matching the two branches added below.
    MbdSet(&bolt, 20, 3);
    lightning.m_bolts = {bolt};
    std::array<uint8_t, 16> branch{};
    for (uint32_t type : {1, 2}) {
        MbdSet(&branch, 4, type);
        lightning.m_branches.push_back(branch);
    }
    file.m_geometry.m_lightnings = {lightning};

    std::array<uint8_t, 16> streak{};
    MbdSet(&streak, 8, uint32_t(-1));
    file.m_geometry.m_streakSystems = {streak};
    std::array<uint8_t, 84> emitter{};
    MbdSetF(&emitter, 68, 1.0f);
    MbdSetF(&emitter, 72, 0.1f);
    MbdSet(&emitter, 80, 0xA3);
    file.m_geometry.m_streakEmitters = {emitter};
    // The same record is pushed again with its colour track cleared, giving one emitter with a
    // track and one without.
    MbdSet(&emitter, 80, 0);
    file.m_geometry.m_streakEmitters.push_back(emitter);
    return file;
}

} // namespace

TEST_F(MdlBuildTest, CloudsLightningsAndStreaksFollowTheirRecords)
{
    HModel model = ModelLoadDefault(Store(0x53010, MbdEffects()).c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* record = ModelResolve(model, "model");
    const MdlInstanceParts* parts = MdlInstanceGetParts(record);
    const MdlGeomRecords* records = MdlGeomGetRecords(record->m_geom);
    EXPECT_TRUE(record->m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_EFFECTS);
    ASSERT_EQ(parts->m_clouds.size(), 2u);
    ASSERT_EQ(parts->m_lightnings.size(), 1u);
    ASSERT_EQ(parts->m_streaks.size(), 1u);
    // Geosets, clouds, lightning, streak.
    EXPECT_EQ(MbdGrModel(model)->m_submodel.size(), 6u);
    // One material index per submodel, in submodel order: geosets 0 and 1, clouds 1 and 0,
    // lightning 1, streak 0.
    EXPECT_EQ(parts->m_componentMaterials, (std::vector<uint32_t>{0, 1, 1, 0, 1, 0}));

    // Cloud 0: attached to the model frame, shapes 3 and 4 swapped, a type
    // beyond the known ones read as 0, and the colour of material 1.
    const CIGrCloud* first = IGrCloudFromHandle(parts->m_clouds[0].second);
    // The stored -5 becomes the transform count, the index just past the last of the model's own
    // transforms.
    EXPECT_EQ(first->m_transformIndex[0], records->m_transformCount);
    ASSERT_EQ(first->m_emitters.size(), 2u);
    EXPECT_EQ(first->m_emitters[0].shape, GR_CLOUD_SHAPE_SPHERE);
    EXPECT_EQ(first->m_emitters[1].shape, GR_CLOUD_SHAPE_RECT);
    ASSERT_EQ(first->m_obstacles.Count(), 2u);
    EXPECT_EQ(first->m_obstacles[0].type, 1u);
    EXPECT_FLOAT_EQ(first->m_obstacles[0].damping, 0.5f);
    EXPECT_EQ(first->m_obstacles[1].type, 0u);
    EXPECT_GT(first->m_colorTable.Count(), 0u);
    EXPECT_GT(first->m_sizeTable.Count(), 0u);
    // Cloud 1: its keys start at the third plane; a flipbook; shape code 9.
    const CIGrCloud* second = IGrCloudFromHandle(parts->m_clouds[1].second);
    EXPECT_EQ(second->m_transformIndex[0], 2u);
    ASSERT_EQ(second->m_emitters.size(), 1u);
    EXPECT_EQ(second->m_emitters[0].shape, GR_CLOUD_SHAPE_SPHERE);
    ASSERT_EQ(second->m_obstacles.Count(), 3u);
    EXPECT_FLOAT_EQ(second->m_obstacles[0].normal.x, 1.0f);
    EXPECT_EQ(second->m_obstacles[0].type, 2u);
    ASSERT_TRUE(second->m_animation);
    EXPECT_EQ(second->m_animation->columns, 4u);
    EXPECT_EQ(second->m_animation->frameCount, 8u);
    // The second cloud uses material 0, which names no colour track, so it needs fewer colour keys
    // than the first.
    EXPECT_LT(second->m_colorTable.Count(), first->m_colorTable.Count());
    EXPECT_EQ(MbdLogCount(u"missing cloud scale anim"), 1u);

    // The bolt of type 7 passes as 0; branches keep their types.
    const CIGrLightning* lightning = IGrLightningFromHandle(parts->m_lightnings[0]);
    EXPECT_EQ(lightning->m_params.numSegments, 8u);
    ASSERT_EQ(lightning->m_sources.Count(), 1u);
    EXPECT_EQ(lightning->m_sources[0].shape, 0u);
    EXPECT_EQ(lightning->m_sources[0].targetMask, 3u);
    ASSERT_EQ(lightning->m_targets.Count(), 2u);
    EXPECT_EQ(lightning->m_targets[0].shape, 1u);
    EXPECT_EQ(lightning->m_targets[1].shape, 2u);
    EXPECT_GT(lightning->m_colorTable.Count(), 0u);

    // The streak emitter naming the third colour track stores 3.
    ASSERT_EQ(parts->m_streakStates.size(), 2u);
    // The state holds the track's index plus one. 0xA3 is at index 2 and gives 3, which leaves 0
    // to mean no track, as in the second emitter.
    EXPECT_EQ(parts->m_streakStates[0][0], 3u);
    EXPECT_EQ(parts->m_streakStates[1][0], 0u);
    EXPECT_EQ(IGrStreakFromHandle(parts->m_streaks[0])->m_emitters.size(), 2u);
    HandleClose(model);
}

TEST_F(MdlBuildTest, EffectRecordsTheGraphicsLayerWouldAssertOnAreRefused)
{
    // One way to spoil a good model: a label for failure messages, the change to make, and the
    // bracketed code expected in the log.
    struct Case
    {
        const char* name;
        std::function<void(MwFile*)> mutate;
        const char16_t* code;
    };
    // Clouds are refused with code 15, lightnings with 27 and streaks with 29. Several cases sit
    // right at a limit: material 2 is the first index past the two materials, and streak 1 the
    // first past the single streak.
    const Case cases[] = {
        {"negative cloud scale",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_clouds[0].m_record, 16, -1.0f); }, u"(15)"},
        {"half-filled flipbook",
         [](MwFile* f) { MbdSet(&f->m_geometry.m_clouds[0].m_record, 72, 3); }, u"(15)"},
        {"zero particle lifetime",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_clouds[0].m_record, 52, 0.0f); }, u"(15)"},
        {"zero emitter period",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_clouds[1].m_emitters[0], 24, 0.0f); }, u"(15)"},
        {"zero particle mass",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_clouds[1].m_emitters[0], 72, 0.0f); }, u"(15)"},
        {"cloud material out of range",
         [](MwFile* f) { MbdSet(&f->m_geometry.m_clouds[0].m_record, 8, 2); }, u"(15)"},
        {"33 lightning branches",
         [](MwFile* f) {
             auto& l = f->m_geometry.m_lightnings[0];
             // Grows the list from two branches to 33 with copies of the first. That is one more
             // than a 32-bit mask has bits.
             l.m_branches.resize(33, l.m_branches[0]);
         },
         u"(27)"},
        {"reversed bolt lifetime",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_lightnings[0].m_record, 8, 5.0f); }, u"(27)"},
        {"zero streak period",
         [](MwFile* f) { MbdSetF(&f->m_geometry.m_streakEmitters[0], 72, 0.0f); }, u"(29)"},
        {"streak emitter of no streak",
         [](MwFile* f) { MbdSet(&f->m_geometry.m_streakEmitters[1], 4, 1); }, u"(29)"},
    };
    uint32_t id = 0x53100;
    for (const Case& c : cases) {
        // Every case starts from a freshly built model, so its own change is the sole reason for
        // the refusal.
        MwFile file = MbdEffects();
        c.mutate(&file);
        {
            std::lock_guard<std::mutex> hold(s_mbdLogLock);
            s_mbdLogLines.clear();
        }
        // Several cases expect the same code, so the repeat record is cleared along with the
        // lines; otherwise a later case might not see its message.
        LogRepeatClear();
        // The id is raised before use, so the ten cases take 0x53101 to 0x5310A and none meets a
        // model kept from an earlier one.
        HModel model = ModelLoadDefault(Store(++id, file).c_str(), MBD_ORIGIN);
        EXPECT_EQ(MbdLogCount(c.code), 1u) << c.name;
        EXPECT_FALSE(ModelIsLoaded(model)) << c.name;
        // A refused model still has a render model, like the placeholder of a model without
        // components.
        EXPECT_TRUE(ModelResolve(model, "model")->m_grModel) << c.name;
        HandleClose(model);
    }
}

TEST_F(MdlBuildTest, MutatedModelsWithEffectsBuildOrFailCleanly)
{
    MwFile file = MbdEffects();
    file.m_geometry.m_cloths = {MbdCloth(true)};
    file.m_geometry.m_lights.push_back({});
    const std::u16string name = Store(0x53200, file);
    // This load is made for its side effect: it builds the runtime stream that is read back below,
    // so it has to come first.
    HandleClose(ModelLoadDefault(name.c_str(), MBD_ORIGIN));
    unsigned error = 0;
    HFile in = FileOpenStream(m_archive, 0x53200, MDL_STREAM_RUNTIME, FILE_OPEN_READ, &error);
    ASSERT_TRUE(in);
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(in, &bytes));
    // Copies the bytes, because the buffer from FileReadAll is given back before the file is
    // closed.
    const MwBytes runtime(data, data + bytes);
    FileRelease(in, data);
    HandleClose(in);
    // The geometry's effect records lie after its geosets: damage the last
    // third of the file most.
    std::mt19937 random(381);
    for (unsigned round = 0; round < 200; ++round) {
        MwBytes copy = runtime;
        const unsigned edits = 1 + random() % 6;
        for (unsigned e = 0; e < edits; ++e) {
            // Odd rounds may hit any byte, even rounds just the last third. For 900 bytes an even
            // round has a span of 300 and edits offsets 600 to 899.
            const size_t span = round % 2 ? copy.size() : copy.size() / 3;
            // Edits may land on the same byte or write the value already there, so a round can
            // change fewer bytes than it has edits.
            copy[copy.size() - 1 - random() % span] = uint8_t(random());
        }
        // Two letters give each round its own path: round 27 becomes fxbb.mdl, and round 199 ends
        // in h. Without that, a kept model could be returned in place of the new file.
        const std::u16string path =
            m_dir.Path(u"fx" + std::u16string(1, char16_t(u'a' + round % 26)) +
                       std::u16string(1, char16_t(u'a' + round / 26)) + u".mdl");
        HFile out = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, copy.data(), uint32_t(copy.size()));
        HandleClose(out);
        HModel model = ModelLoadDefault(path.c_str(), MBD_ORIGIN);
        // Whether the model loaded is not checked, since an edit may leave it valid. Either way
        // the handle must resolve to a record with a render model.
        EXPECT_TRUE(ModelResolve(model, "model")->m_grModel);
        HandleClose(model);
    }
}
