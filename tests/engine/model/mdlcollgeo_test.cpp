// The collision layer geometry under a point: world-space triangles of a
// model's layer, remade only when they change.
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grgeoint.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint32_t MCG_MODEL_ID = 0x52071;

class ModelCollisionGeosetTest : public testing::Test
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
    }
    void TearDown() override
    {
        ModelFlushUnused();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }

    // A character whose collision layer 1 is a 200 x 200 square at z = -50
    // (two triangles facing up, -z) about the model's origin.
    HModel Load()
    {
        MwFile file = MwMakeCharacter(1, 3, 3);
        file.m_geometry.m_collisionLayers.push_back(
            {{0, 2, 1, 2, 3, 1},
             {-100, -100, -50, 100, -100, -50, -100, 100, -50, 100, 100, -50}});
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(MCG_MODEL_ID, name);
        unsigned error;
        HFile stream = FileOpenStream(m_archive, MCG_MODEL_ID, MDL_STREAM_STORED,
                                      FILE_OPEN_WRITE, &error);
        EXPECT_TRUE(stream);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(stream, bytes.data(), uint32_t(bytes.size()));
        HandleClose(stream);
        const float position[3] = {1000, 0, 0};
        return ModelLoadDefault(name, position);
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(ModelCollisionGeosetTest, TrianglesUnderThePointInWorldSpace)
{
    HModel model = Load();
    ASSERT_TRUE(ModelIsLoaded(model));
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    bool changed = false;
    // Over the square's first triangle (the lower left half) only.
    const float point[3] = {1000 - 80, -80, 0};
    ModelGetCollisionGeoset(model, point, 1, 5, &geoset, &checksum, &changed);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(geoset);
    EXPECT_NE(checksum, 0u);
    const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
    ASSERT_EQ(data->m_vertexCount, 3u);
    const float* v = reinterpret_cast<const float*>(data->m_vertex.Ptr());
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_GE(v[3 * i], 900.0f);
        EXPECT_LE(v[3 * i], 1100.0f);
        EXPECT_EQ(v[3 * i + 2], -50.0f);
    }

    // The same triangles again: the geoset stays.
    const HGrGeoset before = geoset;
    ModelGetCollisionGeoset(model, point, 1, 5, &geoset, &checksum, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(geoset, before);

    // Over both triangles: a new geoset of six vertices.
    const float middle[3] = {1000, 0, 0};
    ModelGetCollisionGeoset(model, middle, 1, 30, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->m_data->m_vertexCount, 6u);

    // Away from the layer: none, and that counts as a change every time.
    const float away[3] = {0, 0, 0};
    ModelGetCollisionGeoset(model, away, 1, 5, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(checksum, 0u);
    ModelGetCollisionGeoset(model, away, 1, 5, &geoset, &checksum, &changed);
    EXPECT_TRUE(changed);

    EXPECT_DEATH(ModelGetCollisionGeoset(model, away, 2, 5, &geoset, &checksum, &changed),
                 "layer < m_collisionCount");
    EXPECT_DEATH(ModelGetCollisionGeoset(model, away, 0, 5, &geoset, &checksum, &changed),
                 "layer");
    HandleClose(model);
}
