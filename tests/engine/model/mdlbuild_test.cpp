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
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_mbdLogLock;
std::vector<std::u16string> s_mbdLogLines;

void MbdLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mbdLogLock);
    s_mbdLogLines.push_back(text);
}

unsigned MbdLogCount(const std::u16string& text)
{
    std::lock_guard<std::mutex> hold(s_mbdLogLock);
    unsigned n = 0;
    for (const std::u16string& line : s_mbdLogLines)
        n += line.find(text) != std::u16string::npos;
    return n;
}

const float MBD_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

template <size_t N>
void MbdSet(std::array<uint8_t, N>* record, size_t offset, uint32_t value)
{
    std::memcpy(record->data() + offset, &value, 4);
}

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
    const MwGeoset grid = MwMakeGrid(2, 20.0f);
    const size_t vertices = grid.m_positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        c.m_vertices.insert(c.m_vertices.end(), grid.m_positions.begin() + long(v * 3),
                            grid.m_positions.begin() + long(v * 3 + 3));
        c.m_vertices.push_back(grid.m_uvs[v * 2]);
        c.m_vertices.push_back(grid.m_uvs[v * 2 + 1]);
    }
    c.m_texSets = 1;
    c.m_indices = grid.m_indices;
    c.m_lockCount = 3;
    c.m_flags = MDL_CLOTH_FLAG_NO_REDUCED;
    c.m_binding.assign(softLock ? vertices : 3, 0);
    if (softLock) {
        c.m_flags |= MDL_CLOTH_FLAG_SOFT_LOCK;
        c.m_weights = {{4, 255}, {8, 51}};
    }
    return c;
}

class MdlBuildTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        TimeSetContextTime(TimeFromSeconds(100), 1000);
        {
            std::lock_guard<std::mutex> hold(s_mbdLogLock);
            s_mbdLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MbdLogSink);
        ModelSetKeepUnused(true);
    }
    void TearDown() override
    {
        ModelFlushUnused();
        ModelSetKeepUnused(false);
        LogRemoveSink(MbdLogSink);
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }

    std::u16string Store(uint32_t id, const MwFile& file)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        EXPECT_TRUE(out);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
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

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};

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
    for (uint8_t type : {0, 1, 7}) {
        light[0] = type;
        file.m_geometry.m_lights.push_back(light);
    }
    const std::u16string name = Store(0x53001, file);
    HModel first = ModelLoadDefault(name.c_str(), MBD_ORIGIN);
    HModel second = ModelLoadDefault(name.c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(first));
    CModel* a = ModelResolve(first, "first");
    CModel* b = ModelResolve(second, "second");
    const MdlGeomRecords* records = MdlGeomGetRecords(a->m_geom);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->m_lodGeosets.size(), 6u);
    for (HGrGeoset geoset : records->m_lodGeosets)
        EXPECT_TRUE(geoset);

    // Both instances draw the geometry's level-0 geosets.
    for (CModel* model : {a, b}) {
        CIGrModel* gr = IGrModelFromHandle(model->m_grModel);
        ASSERT_EQ(gr->m_submodel.size(), 2u);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(gr->m_submodel[i].color, 0xFF66667Fu);
            EXPECT_EQ(static_cast<CIGrIdObj*>(gr->m_submodel[i].geoset),
                      IGrModelGetSubmodelGeometry(gr, i));
        }
        EXPECT_EQ(gr->m_tag, 0x53001u | 0xF0000000u);
        // No texture animations: identity at slot 0, projection at slot 1.
        ASSERT_EQ(gr->m_texTransforms.size(), 2u);
        EXPECT_FLOAT_EQ(gr->m_texTransforms[0].m[0][0], 1.0f);
        EXPECT_FLOAT_EQ(gr->m_texTransforms[1].m[0][0], 0.5f);
        EXPECT_FLOAT_EQ(gr->m_texTransforms[1].m[1][1], -0.5f);
        EXPECT_EQ(MdlInstanceGetParts(model)->m_lights.size(), 3u);
        // The character's event of no sequence plays as an ambient sound.
        EXPECT_EQ(MdlInstanceGetParts(model)->m_ambientSounds.size(), 1u);
        EXPECT_TRUE(model->m_flags & 0x400000);
    }
    EXPECT_EQ(IGrModelGetSubmodelGeometry(MbdGrModel(first), 0),
              IGrModelGetSubmodelGeometry(MbdGrModel(second), 0));
    HandleClose(first);
    HandleClose(second);

    // Creation flag 4: no ambient sounds.
    HModel quiet = ModelLoad(name.c_str(), MBD_ORIGIN, 0x4, nullptr);
    EXPECT_TRUE(MdlInstanceGetParts(ModelResolve(quiet, "quiet"))->m_ambientSounds.empty());
    EXPECT_FALSE(ModelResolve(quiet, "quiet")->m_flags & 0x400000);
    HandleClose(quiet);
}

TEST_F(MdlBuildTest, AModelWithoutComponentsIsAWhiteCylinder)
{
    MwFile file = Character();
    file.m_geometry.m_geosets.clear();
    file.m_geometry.m_lights.push_back({});
    HModel model = ModelLoadDefault(Store(0x53002, file).c_str(), MBD_ORIGIN);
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
    file.m_geometry.m_layeredMaterials = {MbdMaterial()};
    HModel model = ModelLoadDefault(Store(0x53003, file).c_str(), MBD_ORIGIN);
    ASSERT_TRUE(ModelIsLoaded(model));
    const MdlInstanceParts* parts = MdlInstanceGetParts(ModelResolve(model, "model"));
    ASSERT_EQ(parts->m_componentMaterials.size(), 2u);
    EXPECT_EQ(parts->m_componentMaterials[0], 0u);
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
    ASSERT_EQ(gr->m_submodel.size(), 4u);
    // The cloths draw as dynamic geometry.
    EXPECT_FALSE(gr->m_submodel[2].geoset);
    EXPECT_TRUE(gr->m_submodel[2].dynamic);
    EXPECT_TRUE(gr->m_submodel[3].dynamic);
    // Each expanded record is sized on its own and the two fill the section.
    const MdlGeomRecords* records = MdlGeomGetRecords(record->m_geom);
    const uint32_t size = MdlClothRecordSize(records->m_cloths, records->m_clothBytes);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size + MdlClothRecordSize(records->m_cloths + size, records->m_clothBytes - size),
              records->m_clothBytes);
    EXPECT_EQ(MdlClothRecordSize(records->m_cloths, size - 1), 0u);
    HandleClose(model);
}
