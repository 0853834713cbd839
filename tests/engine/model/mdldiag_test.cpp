// Diagnostic views: DXT mip levels recoloured (read back through the image
// library and decoded by libsquish), part-count colours, collision faces
// clipped from plane sets, and the overlay models of a model written by the
// model tool's writer.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdldiag.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex s_mdLogLock;
std::vector<std::u16string> s_mdLogLines;

void MdlDiagTestLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mdLogLock);
    s_mdLogLines.push_back(text);
}

const uint32_t MD_MODEL_ID = 0x57001;
const uint32_t MD_TEXTURE_ID = 0x57002;
const uint32_t MD_PLAIN_ID = 0x57003;
const uint32_t MD_ODD_ID = 0x57004;
const unsigned MD_DXT1 = 15;

class MdlDiagTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mdLogLock);
            s_mdLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MdlDiagTestLogSink);
    }
    void TearDown() override
    {
        ModelFlushUnused();
        LogRemoveSink(MdlDiagTestLogSink);
        CMdlArchiveTest::TearDown();
    }
    void Put(uint32_t id, const MwFile& file)
    {
        const MwBytes bytes = MwBuildFile(file);
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_mdLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_mdLogLines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
};

void MdPutImage(HArchive archive, uint32_t id, const char16_t* kind, GrImageBits bits,
                unsigned format, GrDims dims, unsigned levels)
{
    TArray<uint8_t> bytes;
    ASSERT_TRUE(GrImageSaveToMemory(&bytes, kind, bits, nullptr, format, dims, levels));
    unsigned error = 0;
    HFile out = FileOpenStream(archive, id, 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(out);
    FileWrite(out, bytes.Ptr(), bytes.Count());
    HandleClose(out);
}

// RGBA of a 256 x 256 picture: a diagonal gradient with a stripe, so that
// squish picks varied end points.
std::vector<uint8_t> MdGradient(unsigned size)
{
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(x * 255 / size);
            p[1] = uint8_t(y * 255 / size);
            p[2] = uint8_t((x / 8) % 2 ? 200 : 40);
            p[3] = 255;
        }
    return rgba;
}

// Writes a DXT1 DDS file with every level down to 1 x 1 into the archive.
void MdWriteDxt1(HArchive archive, uint32_t id, unsigned size, unsigned* levelsOut)
{
    unsigned levels = 1;
    while ((size >> (levels - 1)) > 1)
        ++levels;
    GrImageBits bits = GrImageAlloc(MD_DXT1, GrDims{size, size}, levels, nullptr);
    ASSERT_TRUE(bits);
    for (unsigned l = 0; l < levels; ++l) {
        const unsigned s = std::max(size >> l, 1u);
        squish::CompressImage(MdGradient(s).data(), int(s), int(s), bits[l], squish::kDxt1);
    }
    MdPutImage(archive, id, u"x.dds", bits, MD_DXT1, GrDims{size, size}, levels);
    GrImageFree(bits);
    *levelsOut = levels;
}

// The RGBA of one level of DXT1 bits.
std::vector<uint8_t> MdDecode(const void* blocks, unsigned size)
{
    const unsigned s = std::max(size, 4u);
    std::vector<uint8_t> rgba(size_t(s) * s * 4);
    squish::DecompressImage(rgba.data(), int(size), int(size), blocks, squish::kDxt1);
    rgba.resize(size_t(size) * size * 4);
    return rgba;
}

// A 16-byte path point: flags, kind, two pad bytes, position.
std::array<uint8_t, 16> MdPathPoint(uint8_t flags, uint8_t kind, float x, float y, float z)
{
    std::array<uint8_t, 16> record{};
    record[0] = flags;
    record[1] = kind;
    const float pos[3] = {x, y, z};
    std::memcpy(record.data() + 4, pos, 12);
    return record;
}

unsigned MdSubmodels(HGrModel model)
{
    return unsigned(IGrModelFromHandle(model)->m_submodel.size());
}

} // namespace

TEST_F(MdlDiagTest, DxtMipLevelsShowSolidColours)
{
    unsigned levels = 0;
    MdWriteDxt1(m_archive, MD_TEXTURE_ID, 256, &levels);
    ASSERT_EQ(levels, 9u);
    HGrTexture texture =
        MdlTexLoadMipDebugTexture(Name(MD_MODEL_ID).c_str(), Name(MD_TEXTURE_ID).c_str());
    ASSERT_TRUE(texture);
    GrDims dims{};
    unsigned count = 0, format = 0;
    GrTextureGetInfo(texture, &dims, &count, &format);
    EXPECT_EQ(dims.x, 256u);
    EXPECT_EQ(format, MD_DXT1);
    const std::u16string saved = m_dir.Path(u"saved.dds");
    ASSERT_TRUE(GrTextureSave(texture, saved.c_str()));
    HandleClose(texture);

    GrImageBits original = nullptr, coloured = nullptr;
    unsigned originalLevels = 0, colouredLevels = 0;
    ASSERT_TRUE(GrImageLoadFromFile(Name(MD_TEXTURE_ID).c_str(), &original, nullptr, &format, &dims,
                                    &originalLevels));
    ASSERT_TRUE(
        GrImageLoadFromFile(saved.c_str(), &coloured, nullptr, &format, &dims, &colouredLevels));
    ASSERT_GE(colouredLevels, 8u);
    // Level 0 is unchanged; levels 1 to 6 are solid red, green, then blue;
    // level 7 (2 x 2, under 16 pixels) keeps its colours.
    const uint8_t expected[7][3] = {{0, 0, 0},   {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                    {0, 0, 255}, {0, 0, 255}, {0, 0, 255}};
    for (unsigned l = 0; l < 8; ++l) {
        const unsigned s = 256 >> l;
        const std::vector<uint8_t> before = MdDecode(original[l], s);
        const std::vector<uint8_t> after = MdDecode(coloured[l], s);
        if (l == 0 || l == 7) {
            EXPECT_EQ(before, after) << "level " << l;
            continue;
        }
        bool solid = true;
        for (size_t p = 0; p < after.size(); p += 4) {
            // The end points differ by a step of the level's own colour and
            // carry nothing of the others.
            for (unsigned c = 0; c < 3; ++c)
                solid &= std::abs(int(after[p + c]) - int(expected[l][c])) <= 8;
        }
        EXPECT_TRUE(solid) << "level " << l;
    }
    GrImageFree(original);
    GrImageFree(coloured);
}

TEST_F(MdlDiagTest, Dxt1BlocksKeepTheirModeAndOtherFormatsAreWhite)
{
    // Two 8 x 8 levels... a 16 x 16 picture: level 1 is one 8 x 8 level of
    // four blocks; the first in three-colour mode, the others four-colour.
    uint8_t level0[16 * 8] = {};
    uint8_t level1[4 * 8] = {};
    const uint16_t threeColour[2] = {0x1000, 0x2000}, fourColour[2] = {0x2000, 0x1000};
    std::memcpy(level1, threeColour, 4);
    for (unsigned b = 1; b < 4; ++b)
        std::memcpy(level1 + b * 8, fourColour, 4);
    void* bits[2] = {level0, level1};
    ASSERT_TRUE(MdlTexColorMipLevels(bits, MD_DXT1, GrDims{16, 16}, 2));
    uint16_t ends[2];
    std::memcpy(ends, level1, 4);
    EXPECT_EQ(ends[0], 0xf000);
    EXPECT_EQ(ends[1], 0xf800);
    std::memcpy(ends, level1 + 8, 4);
    EXPECT_EQ(ends[0], 0xf800);
    EXPECT_EQ(ends[1], 0xf000);
    EXPECT_FALSE(MdlTexColorMipLevels(bits, 23, GrDims{16, 16}, 2));

    // An uncompressed texture, a missing one and a bad size show white.
    GrImageBits plain = GrImageAlloc(3, GrDims{8, 8}, 1, nullptr);
    MdPutImage(m_archive, MD_PLAIN_ID, u"x.tga", plain, 3, GrDims{8, 8}, 1);
    GrImageBits odd = GrImageAlloc(3, GrDims{12, 8}, 1, nullptr);
    MdPutImage(m_archive, MD_ODD_ID, u"x.tga", odd, 3, GrDims{12, 8}, 1);
    GrImageFree(plain);
    GrImageFree(odd);
    GrDims whiteDims{};
    unsigned whiteLevels = 0, whiteFormat = 0;
    GrTextureGetInfo(MdlTexGetBuiltin(MDL_TEX_WHITE), &whiteDims, &whiteLevels, &whiteFormat);
    const std::u16string names[] = {Name(MD_PLAIN_ID), Name(0x57fff), Name(MD_ODD_ID), u""};
    for (const std::u16string& name : names) {
        HGrTexture texture = MdlTexLoadMipDebugTexture(Name(MD_MODEL_ID).c_str(), name.c_str());
        ASSERT_TRUE(texture);
        GrDims dims{};
        unsigned levels = 0, format = 0;
        GrTextureGetInfo(texture, &dims, &levels, &format);
        EXPECT_EQ(dims.x, whiteDims.x);
        EXPECT_EQ(dims.y, whiteDims.y);
        EXPECT_EQ(format, whiteFormat);
        HandleClose(texture);
    }
    // A texture named by path from a model in the archive is refused.
    HGrTexture refused = MdlTexLoadMipDebugTexture(Name(MD_MODEL_ID).c_str(), u"bark.dds");
    ASSERT_TRUE(refused);
    HandleClose(refused);
    EXPECT_EQ(LogCount(u"MdlTex: texture name refused"), 1u);
    EXPECT_EQ(LogCount(u"MdlTex: can't load texture"), 1u);
    EXPECT_EQ(LogCount(u"MdlTex: Invalid texture dimensions for"), 1u);
}

TEST(MdlDiagColors, PartCountsAndCollisionShapes)
{
    const struct
    {
        unsigned parts;
        uint32_t color;
    } parts[] = {{0, 0xffffffff},  {3, 0xff66ff66},  {5, 0xff00ff00},  {8, 0xff99ff00},
                 {10, 0xffffff00}, {12, 0xffff9900}, {15, 0xffff0000}, {40, 0xffff0000}};
    for (const auto& c : parts)
        EXPECT_EQ(MdlDiagPartCountColor(c.parts), c.color) << c.parts;
    // The kinds of the collision reader, and none.
    const struct
    {
        uint32_t flags;
        uint32_t color;
    } shapes[] = {{12, 0x60cf6060}, {13, 0x6000ff00}, {14, 0x600000ff},
                  {4, 0x60ffff00},  {8, 0x6000ffff},  {0, 0xff000000}};
    for (const auto& c : shapes)
        EXPECT_EQ(MdlDiagCollisionColor(c.flags), c.color) << c.flags;
}

TEST_F(MdlDiagTest, CollisionShapesAreClippedPlanesAndBadPlanesAreSkipped)
{
    // A cube of half-size 10: each face a quad, two triangles.
    std::vector<std::array<float, 4>> cube = {{1, 0, 0, -10},  {-1, 0, 0, -10}, {0, 1, 0, -10},
                                              {0, -1, 0, -10}, {0, 0, 1, -10},  {0, 0, -1, -10}};
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    MdlDiagCollisionFaces(reinterpret_cast<const float(*)[4]>(cube.data()), 6, u"cube", &vertices,
                          &indices);
    ASSERT_EQ(vertices.size(), 24u * 8);
    ASSERT_EQ(indices.size(), 36u);
    for (size_t v = 0; v < vertices.size(); v += 8) {
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(std::fabs(vertices[v + c]), 10.0f, 0.05f);
        // Each vertex lies on the plane of its own normal.
        const float along = vertices[v] * vertices[v + 3] + vertices[v + 1] * vertices[v + 4] +
                            vertices[v + 2] * vertices[v + 5];
        EXPECT_NEAR(along, 10.0f, 0.05f);
        EXPECT_EQ(vertices[v + 6], 0.0f);
    }
    // A plane whose normal is not unit length is skipped with a log line
    // (it would cut the cube in two were it used).
    cube.push_back({0, 0, 2, -4});
    MdlDiagCollisionFaces(reinterpret_cast<const float(*)[4]>(cube.data()), 7, u"cube", &vertices,
                          &indices);
    EXPECT_EQ(indices.size(), 36u);
    EXPECT_EQ(LogCount(u"collision plane 6 of"), 1u);
    // A plane that leaves nothing inside empties the shape.
    cube.back() = {0, 0, -1, 20};
    MdlDiagCollisionFaces(reinterpret_cast<const float(*)[4]>(cube.data()), 7, u"cube", &vertices,
                          &indices);
    EXPECT_TRUE(indices.empty());
    EXPECT_FALSE(
        MdlDiagBuildCollisionGeoset(reinterpret_cast<const float(*)[4]>(cube.data()), 7, u"cube"));
}

TEST_F(MdlDiagTest, OverlaysAreBuiltSetAndRemoved)
{
    MwFile file = MwMakeCharacter(1, 2, 2);
    file.m_planes.push_back({0,
                             {{1, 0, 0, -10},
                              {-1, 0, 0, -10},
                              {0, 1, 0, -10},
                              {0, -1, 0, -10},
                              {0, 0, 1, -10},
                              {0, 0, -1, -10}}});
    file.m_planes.push_back({1,
                             {{1, 0, 0, -5},
                              {-1, 0, 0, -5},
                              {0, 1, 0, -5},
                              {0, -1, 0, -5},
                              {0, 0, 1, -5},
                              {0, 0, -1, -5}}});
    // A run of two kind-0 segments, a kind-1 segment, a lone point and a
    // run that never ends.
    file.m_collision = {MdPathPoint(0, 0, 0, 0, 0),     MdPathPoint(0, 0, 100, 0, 0),
                        MdPathPoint(2, 0, 100, 100, 0), MdPathPoint(0, 1, 0, 50, 0),
                        MdPathPoint(2, 1, 50, 50, 0),   MdPathPoint(1, 0, 20, 20, 0),
                        MdPathPoint(0, 0, 0, 0, 0)};
    MwSoundEvent event;
    event.m_pos[0] = 30;
    event.m_value = 0;
    file.m_skeleton.m_soundEvents.push_back(event);
    Put(MD_MODEL_ID, file);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelLoadDefault(Name(MD_MODEL_ID).c_str(), origin);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* m = ModelResolve(model, "model");

    ModelSetOverlay(model, MDL_OVERLAY_COLLISION);
    ASSERT_TRUE(m->m_overlayModel);
    EXPECT_EQ(MdSubmodels(m->m_overlayModel), 2u);
    EXPECT_EQ(m->m_overlayType, MDL_OVERLAY_COLLISION);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY);
    // Rebuilt on refresh; the cylinder and the sound events replace it.
    ModelRefreshOverlay(model);
    EXPECT_TRUE(m->m_overlayModel);
    // The model's geoset and path walls of the two kinds, with the volumes
    // for type 3; the flat outline adds the lone points.
    ModelSetOverlay(model, MDL_OVERLAY_PATHS);
    ASSERT_TRUE(m->m_overlayModel);
    EXPECT_EQ(MdSubmodels(m->m_overlayModel), 3u);
    EXPECT_EQ(IGrModelFromHandle(m->m_overlayModel)->m_submodel[0].geosetId,
              IGrModelFromHandle(m->m_grModel)->m_submodel[0].geosetId);
    ModelSetOverlay(model, MDL_OVERLAY_PATHS_COLLISION);
    ASSERT_TRUE(m->m_overlayModel);
    EXPECT_EQ(MdSubmodels(m->m_overlayModel), 5u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_OVERLAY);
    ModelSetOverlay(model, MDL_OVERLAY_FLAT_PATHS);
    ASSERT_TRUE(m->m_overlayModel);
    EXPECT_EQ(MdSubmodels(m->m_overlayModel), 3u);
    EXPECT_EQ(LogCount(u"ends inside a run"), 3u);
    ModelSetOverlay(model, MDL_OVERLAY_CYLINDER_1);
    EXPECT_TRUE(m->m_overlayModel);
    ModelSetOverlay(model, MDL_OVERLAY_SOUNDS);
    ASSERT_TRUE(m->m_overlayModel);
    // A box and a cylinder per sound event (the writer's character has its own).
    EXPECT_EQ(MdSubmodels(m->m_overlayModel), 2 * unsigned(m->m_skel->m_soundEvents.size() / 18));
    EXPECT_GE(m->m_skel->m_soundEvents.size(), 18u);
    // No lights: no light marker.
    ModelSetOverlay(model, MDL_OVERLAY_LIGHTS);
    EXPECT_FALSE(m->m_overlayModel);
    EXPECT_EQ(m->m_overlayType, MDL_OVERLAY_LIGHTS);
    // Type 0 removes the overlay; unknown types are refused.
    ModelSetOverlay(model, MDL_OVERLAY_SOUNDS);
    ModelSetOverlay(model, MDL_OVERLAY_NONE);
    EXPECT_FALSE(m->m_overlayModel);
    ModelSetOverlay(model, 99);
    EXPECT_EQ(m->m_overlayType, MDL_OVERLAY_NONE);
    EXPECT_EQ(LogCount(u"overlay type 99 refused"), 1u);
    HandleClose(model);
}

TEST_F(MdlDiagTest, MaterialModesSwapTheInstancesMaterialSet)
{
    unsigned levels = 0;
    MdWriteDxt1(m_archive, MD_TEXTURE_ID, 64, &levels);
    MwFile file = MwMakeCharacter(2, 2, 2);
    file.m_textures = {Name(MD_TEXTURE_ID), Name(0x57fff)};
    Put(MD_MODEL_ID, file);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelLoadDefault(Name(MD_MODEL_ID).c_str(), origin);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* m = ModelResolve(model, "model");
    const int32_t ownKey = m->m_materialSet ? m->m_materialSet->m_key : 0;

    // The mip-level view loads one texture per name (the missing one white).
    ASSERT_TRUE(ModelSetDebugMaterialMode(model, 1));
    ASSERT_TRUE(m->m_materialSet);
    EXPECT_EQ(m->m_materialSet->m_key, MDL_MTLSET_KEY_DIAGNOSTIC_MIP);
    EXPECT_EQ(m->m_materialSet->m_materials.size(),
              m->m_geom->m_layeredMaterials.size() + m->m_geom->m_binaryMaterials.size());
    ASSERT_EQ(m->m_geom->m_mipDebugTextures.size(), 2u);
    GrDims dims{};
    unsigned count = 0, format = 0;
    GrTextureGetInfo(m->m_geom->m_mipDebugTextures[0], &dims, &count, &format);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(format, MD_DXT1);
    EXPECT_EQ(LogCount(u"MdlTex: can't load texture"), 1u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_TINT);

    // Plain materials coloured by part count; colours driven while on.
    ASSERT_TRUE(ModelSetDebugMaterialMode(model, 2));
    EXPECT_EQ(m->m_materialSet->m_key, MDL_MTLSET_KEY_DIAGNOSTIC_PLAIN);
    EXPECT_EQ(m->m_materialMode, 2u);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_TINT);
    // Another mode changes nothing.
    EXPECT_FALSE(ModelSetDebugMaterialMode(model, 3));
    EXPECT_EQ(m->m_materialMode, 2u);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_TINT);
    // Mode 0 returns to the instance's own materials.
    ASSERT_TRUE(ModelSetDebugMaterialMode(model, 0));
    EXPECT_EQ(m->m_materialSet->m_key, ownKey);
    EXPECT_EQ(m->m_materialMode, 0u);
    HandleClose(model);
}

TEST(MdlDiagColors, BoneCountsColourVertices)
{
    const uint32_t expected[] = {0xffffffffu, 0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (uint32_t bones = 1; bones <= 4; ++bones)
        EXPECT_EQ(MdlDiagBoneCountColor(bones), expected[bones - 1]) << bones;
}

TEST_F(MdlDiagTest, NormalAndBoneOverlaysReplaceTheGeosetsOfACopy)
{
    // Two geosets; the second blends two bones in its one group.
    MwFile file = MwMakeCharacter(2, 2, 2);
    file.m_geometry.m_geosets[1].m_groupTransforms = {2};
    file.m_geometry.m_geosets[1].m_transforms = {0, 1};
    Put(MD_MODEL_ID, file);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelLoadDefault(Name(MD_MODEL_ID).c_str(), origin);
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel* m = ModelResolve(model, "model");
    const CIGrModel* own = IGrModelFromHandle(m->m_grModel);
    ASSERT_EQ(own->m_submodel.size(), 2u);
    auto vertices = [](const GrSubmodel& s, unsigned* count, const uint8_t** data, uint32_t* fvf) {
        const void* bytes = nullptr;
        DdiGeosetGetVertices(s.geosetId, count, &bytes, fvf);
        *data = static_cast<const uint8_t*>(bytes);
    };
    unsigned ownCount = 0;
    const uint8_t* ownData = nullptr;
    uint32_t ownFvf = 0;
    vertices(own->m_submodel[0], &ownCount, &ownData, &ownFvf);
    ASSERT_TRUE(ownFvf & GR_FVF_NORMAL);

    // Normals: one line (two vertices) per vector the format has, 4 long.
    ModelSetOverlay(model, MDL_OVERLAY_NORMALS);
    ASSERT_TRUE(m->m_overlayModel);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_OVERLAY);
    const CIGrModel* overlay = IGrModelFromHandle(m->m_overlayModel);
    ASSERT_EQ(overlay->m_submodel.size(), 2u);
    unsigned count = 0;
    const uint8_t* data = nullptr;
    uint32_t fvf = 0;
    vertices(overlay->m_submodel[0], &count, &data, &fvf);
    EXPECT_EQ(fvf, ownFvf);
    const unsigned lines =
        1 + ((fvf & GR_FVF_TANGENT) ? 1 : 0) + ((fvf & GR_FVF_BITANGENT) ? 1 : 0);
    EXPECT_EQ(count, ownCount * lines * 2);
    const unsigned stride = GrFvfGetStride(fvf);
    float a[3], b[3];
    std::memcpy(a, data, 12);
    std::memcpy(b, data + stride, 12);
    EXPECT_NEAR(std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                          (b[2] - a[2]) * (b[2] - a[2])),
                4.0f, 1e-4f);
    EXPECT_NE(overlay->m_submodel[0].material, own->m_submodel[0].material);

    // Bones: position, group and colour; the blended geoset shows red.
    ModelSetOverlay(model, MDL_OVERLAY_BONES);
    ASSERT_TRUE(m->m_overlayModel);
    overlay = IGrModelFromHandle(m->m_overlayModel);
    for (unsigned i = 0; i < 2; ++i) {
        vertices(overlay->m_submodel[i], &count, &data, &fvf);
        ASSERT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE) << i;
        uint32_t colour = 0;
        std::memcpy(&colour, data + 16, 4);
        EXPECT_EQ(colour, i ? 0xffff0000u : 0xffffffffu) << i;
    }
    // Another overlay type ends the shared submodels.
    ModelSetOverlay(model, MDL_OVERLAY_FLAT_PATHS);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_OVERLAY);
    HandleClose(model);
}
