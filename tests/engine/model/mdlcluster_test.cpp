// Cluster models for zones' ground cover, written by the project's writer:
// the geoset, shared texture entry and flags of single-geoset files, and the
// files refused with a log line.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards s_mclLogLines in the sink, in the counting and in the clearing between tests.
std::mutex s_mclLogLock;
std::vector<std::pair<int, std::u16string>> s_mclLogLines;

void MclLogSink(int severity, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mclLogLock);
    s_mclLogLines.emplace_back(severity, text);
}

// Counts lines, not occurrences: the severity must be equal, while the text may stand anywhere in
// the line. Tests can therefore look for a fixed part of a message without knowing the file name
// in it.
unsigned MclLogCount(int severity, const std::u16string& text)
{
    std::lock_guard<std::mutex> hold(s_mclLogLock);
    unsigned n = 0;
    for (const auto& line : s_mclLogLines)
        n += line.first == severity && line.second.find(text) != std::u16string::npos;
    return n;
}

std::u16string MclIdName(uint32_t id)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(id, name);
    return name;
}

// One geoset drawn with one alpha-blended layer, culling off.
MwFile MclGroundCover(const std::u16string& texture)
{
    MwFile file = MwMakeCharacter(1, 2, 1);
    MwLayeredMaterial material;
    material.m_flags = uint8_t(GR_MATERIAL_DISABLE_CULLING);
    material.m_shader = 2;
    MwLayer layer;
    layer.m_op = uint8_t(GR_TEXOP_BLEND_ALPHA);
    material.m_layers.push_back(layer);
    // Assigning a whole list replaces the materials that came with the character, so exactly one
    // is left.
    file.m_geometry.m_layeredMaterials = {material};
    file.m_textures = {texture};
    return file;
}

class MdlClusterTest : public CMdlArchiveTest
{
  protected:
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on. The recorded lines live at file scope and would otherwise carry over
    // into the counts of the next test.
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> hold(s_mclLogLock);
            s_mclLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MclLogSink);
    }
    void TearDown() override
    {
        // The flush runs while the sink is still attached, so lines logged by it are recorded too.
        // The base class is taken down last, in the reverse of SetUp's order.
        ModelFlushUnused();
        LogRemoveSink(MclLogSink);
        CMdlArchiveTest::TearDown();
    }

    // Writes the file into the archive under the id and returns the name made from that id, which
    // the tests then pass to the loading calls.
    std::u16string Store(uint32_t id, const MwFile& file)
    {
        unsigned error;
        HFile out = FileOpenStream(m_archive, id, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        EXPECT_TRUE(out);
        const MwBytes bytes = MwBuildFile(file);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        return MclIdName(id);
    }

    // The runtime form of a file, written to a path in the test folder.
    std::u16string StoreAtPath(uint32_t id, const MwFile& file, const std::string& path)
    {
        // The file goes through the archive first, because the runtime form is read back from
        // there under the id's name. The id must therefore be one that no other file in the test
        // uses.
        const std::u16string name = Store(id, file);
        HFile runtime = MdlOpenRuntimeStream(name.c_str(), 0);
        EXPECT_TRUE(runtime);
        // The expectation above does not stop the function, so a failed open has to leave here
        // before the stream is read.
        if (!runtime)
            return u"";
        uint32_t bytes = 0;
        const void* data = FileReadAll(runtime, &bytes);
        FILE* out = fopen(m_dir.Posix(path).c_str(), "wb");
        EXPECT_TRUE(out);
        if (out) {
            fwrite(data, 1, bytes, out);
            fclose(out);
        }
        // The buffer is released through the stream that supplied it, so this comes before the
        // stream is closed.
        FileRelease(runtime, data);
        HandleClose(runtime);
        std::u16string wide;
        // Folders are separated by backslashes in the returned path. Widening one char at a time
        // is right for plain ASCII paths only.
        for (char c : path)
            wide.push_back(c == '/' ? u'\\' : char16_t(c));
        return m_dir.Path(wide);
    }

    // Owns the handles a call delivers and closes them when the test ends. Refused files and
    // unused texture slots leave null entries, which go to HandleCloseSafe as well.
    struct Result
    {
        std::vector<HGrGeoset> m_geosets;
        std::vector<unsigned> m_indices;
        std::vector<HGrTexture> m_textures;
        std::vector<uint32_t> m_flags;
        unsigned m_textureCount = 0;
        ~Result()
        {
            for (HGrGeoset g : m_geosets)
                HandleCloseSafe(g);
            for (HGrTexture t : m_textures)
                HandleCloseSafe(t);
        }
    };

    // Fills parallel arrays with one slot per name. The texture array has the same size, which is
    // enough even if each file brings a texture of its own.
    void Get(const std::vector<std::u16string>& names, Result* out)
    {
        // These pointers borrow the strings in names, which stay alive for the whole call.
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        const size_t n = names.size();
        out->m_geosets.assign(n, nullptr);
        // No test expects 99, so an index or flag entry the call leaves unwritten shows up as a
        // mismatch.
        out->m_indices.assign(n, 99);
        // Junk in the texture slots shows which ones the call sets.
        out->m_textures.assign(n, nullptr);
        out->m_flags.assign(n, 99);
        GetClusterInfo(unsigned(n), pointers.data(), out->m_geosets.data(), &out->m_textureCount,
                       out->m_indices.data(), out->m_textures.data(), out->m_flags.data());
    }
};

} // namespace

TEST_F(MdlClusterTest, SingleGeosetFilesGetTheirGeosetASharedTextureAndFlags)
{
    const std::u16string grass = MclIdName(0x54101), fern = MclIdName(0x54102);
    MwFile swaying = MclGroundCover(grass);
    // The only difference between this file and the second one. It accounts for flags of 3 here
    // against 2 there.
    swaying.m_geometry.m_extraFlags |= 0x1000;
    const std::u16string a = Store(0x54001, swaying);
    const std::u16string b = Store(0x54002, MclGroundCover(grass));
    const std::u16string c = Store(0x54003, MclGroundCover(fern));
    const std::u16string missing = MclIdName(0x54009);
    // No texture coordinates: the texture still comes from the material.
    MwFile bare = MclGroundCover(fern);
    // The set mask and the coordinates are cleared together, so the geoset does not announce data
    // it lacks.
    bare.m_geometry.m_geosets[0].m_texSets = 0;
    bare.m_geometry.m_geosets[0].m_uvs.clear();
    const std::u16string d = Store(0x54004, bare);

    Result r;
    // The missing file sits in the middle to show that the entries after it still land in their
    // own slots.
    Get({a, missing, b, c, a, d}, &r);
    EXPECT_EQ(r.m_textureCount, 2u);
    EXPECT_TRUE(r.m_geosets[0]);
    EXPECT_FALSE(r.m_geosets[1]);
    EXPECT_TRUE(r.m_geosets[2]);
    EXPECT_TRUE(r.m_geosets[3]);
    // The same file twice: the same level-0 geoset.
    EXPECT_EQ(IGrGeosetFromHandle(r.m_geosets[4]), IGrGeosetFromHandle(r.m_geosets[0]));
    // Grass comes first and gets entry 0, fern gets entry 1. The missing file's index is 0 too, so
    // only its null geoset tells it apart.
    EXPECT_EQ(r.m_indices, (std::vector<unsigned>{0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(r.m_flags[0], 3u);
    EXPECT_EQ(r.m_flags[2], 2u);
    EXPECT_EQ(r.m_flags[3], 2u);
    EXPECT_TRUE(r.m_geosets[5]);
    // This file differs from the third one, whose flags are 2, only in having no texture
    // coordinates.
    EXPECT_EQ(r.m_flags[5], 0u);
    EXPECT_TRUE(r.m_textures[0]);
    EXPECT_TRUE(r.m_textures[1]);
    EXPECT_NE(r.m_textures[0], r.m_textures[1]);
    // Slots past the distinct textures are none.
    for (size_t i = r.m_textureCount; i < r.m_textures.size(); ++i)
        EXPECT_FALSE(r.m_textures[i]) << i;
    // A file that does not exist is skipped without the failure line that a refused file gets.
    EXPECT_EQ(MclLogCount(2, u"GetClusterInfo failed"), 0u);
    // The geometries were released at once.
    EXPECT_FALSE(MdlIsFileLoaded(a.c_str()));
    EXPECT_FALSE(MdlIsFileLoaded(c.c_str()));
}

TEST_F(MdlClusterTest, FilesThatAreNotOnePlainGeosetAreRefusedWithALogLine)
{
    const std::u16string grass = MclIdName(0x54201);
    // Each case makes one change to a file that would otherwise be accepted, so a refusal can only
    // come from that change. The lambdas capture nothing and so convert to plain function
    // pointers.
    struct Case
    {
        const char* m_what;
        void (*m_change)(MwFile*);
    };
    const Case cases[] = {
        {"two geosets",
         [](MwFile* f) { f->m_geometry.m_geosets.push_back(f->m_geometry.m_geosets[0]); }},
        {"two materials",
         [](MwFile* f) {
             f->m_geometry.m_layeredMaterials.push_back(f->m_geometry.m_layeredMaterials[0]);
         }},
        {"material option", [](MwFile* f) { f->m_geometry.m_materialOption = 1; }},
        {"material flag", [](MwFile* f) { f->m_geometry.m_layeredMaterials[0].m_flags |= 0x10; }},
        {"operation",
         [](MwFile* f) {
             f->m_geometry.m_layeredMaterials[0].m_layers[0].m_op = uint8_t(GR_TEXOP_LOAD);
         }},
        {"layer flag",
         [](MwFile* f) {
             f->m_geometry.m_layeredMaterials[0].m_layers[0].m_flags =
                 uint16_t(GR_TEXFLAG_TRANSFORM);
         }},
        {"no texture", [](MwFile* f) { f->m_textures.clear(); }},
    };
    std::vector<std::u16string> names;
    // Each case is stored under its own id, counting up from here, so that no file replaces
    // another.
    uint32_t id = 0x54210;
    for (const Case& c : cases) {
        MwFile file = MclGroundCover(grass);
        c.m_change(&file);
        names.push_back(Store(id++, file));
    }
    // A good file last: its texture is the first entry.
    names.push_back(Store(id++, MclGroundCover(grass)));

    Result r;
    Get(names, &r);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(r.m_geosets[i]) << cases[i].m_what;
        // Refused files still have their index and flags written: 0 takes the place of the 99 set
        // beforehand.
        EXPECT_EQ(r.m_indices[i], 0u) << cases[i].m_what;
        EXPECT_EQ(r.m_flags[i], 0u) << cases[i].m_what;
    }
    EXPECT_TRUE(r.m_geosets.back());
    EXPECT_EQ(r.m_textureCount, 1u);
    // One line for each of the seven refused files, and none for the good one.
    EXPECT_EQ(MclLogCount(2, u"GetClusterInfo failed"), unsigned(std::size(cases)));
    // The material flag case adds its bit with an or, so the culling flag stays set and no file
    // here earns this warning.
    EXPECT_EQ(MclLogCount(1, u"GR_MATERIAL_DISABLE_CULLING"), 0u);
}

TEST_F(MdlClusterTest, CullingMaterialIsLoggedOnceAndStillDeliveredBesideAnInstance)
{
    MwFile file = MclGroundCover(MclIdName(0x54301));
    // Clearing the flags drops GR_MATERIAL_DISABLE_CULLING, which brings a warning but no refusal.
    file.m_geometry.m_layeredMaterials[0].m_flags = 0;
    const std::u16string name = Store(0x54300, file);
    // An instance of the file keeps its geometry past the call.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelLoadDefault(name.c_str(), origin);
    Result r;
    Get({name}, &r);
    // Here the geometry outlives the call because the model still uses it, unlike in the first
    // test, where nothing else held the files.
    EXPECT_TRUE(MdlIsFileLoaded(name.c_str()));
    EXPECT_TRUE(ModelIsLoaded(model));
    HandleClose(model);
    EXPECT_TRUE(r.m_geosets[0]);
    EXPECT_EQ(r.m_textureCount, 1u);
    // Severity 1 is the warning, as opposed to the 2 of refusals. Its start and its end are looked
    // for separately, so the file name between them need not be spelled out.
    EXPECT_EQ(MclLogCount(1, u"ClusterModel '"), 1u);
    EXPECT_EQ(MclLogCount(1, u"doesn't use GR_MATERIAL_DISABLE_CULLING"), 1u);
}

TEST_F(MdlClusterTest, TexturesAreSharedPerFolderIgnoringCase)
{
    // Both folders must exist before StoreAtPath writes into them, since fopen creates files but
    // no folders.
    m_dir.MakeDir("meadow");
    m_dir.MakeDir("marsh");
    const std::u16string a = StoreAtPath(0x54401, MclGroundCover(u"Grass.dds"), "meadow/tuft.mdl");
    const std::u16string b = StoreAtPath(0x54402, MclGroundCover(u"grass.DDS"), "meadow/clump.mdl");
    const std::u16string c = StoreAtPath(0x54403, MclGroundCover(u"grass.dds"), "marsh/reed.mdl");
    ModelFlushUnused();
    Result r;
    Get({a, b, c}, &r);
    for (HGrGeoset g : r.m_geosets)
        EXPECT_TRUE(g);
    EXPECT_EQ(r.m_textureCount, 2u);
    // The two meadow files name one texture in different case and share entry 0. The marsh file
    // uses the same name in another folder and gets entry 1.
    EXPECT_EQ(r.m_indices, (std::vector<unsigned>{0, 0, 1}));
    // Three files with two distinct textures leave the last slot empty.
    EXPECT_FALSE(r.m_textures[2]);
}
