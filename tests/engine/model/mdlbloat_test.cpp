// Rebuilding stored models written by the project's writer into a real
// archive: runtime chunks read back section by section, detail levels,
// merged sequences, sound events, type-5 files, refused names, broken
// chunks, geometry the loader would refuse and a seeded mutation run.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/modeltool/modelinfo.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

std::mutex s_mbLogLock;
std::vector<std::u16string> s_mbLogLines;

void MbLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_mbLogLock);
    s_mbLogLines.push_back(text);
}

typedef std::vector<std::pair<uint32_t, std::vector<uint8_t>>> MbChunks;

class MdlBloatTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        {
            std::lock_guard<std::mutex> hold(s_mbLogLock);
            s_mbLogLines.clear();
        }
        LogRepeatClear();
        LogAddSink(MbLogSink);
    }
    void TearDown() override
    {
        LogRemoveSink(MbLogSink);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }

    void Put(uint32_t id, unsigned stream, const MwBytes& bytes)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    MwBytes Get(uint32_t id, unsigned stream)
    {
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, stream, FILE_OPEN_READ, &error);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        MwBytes out(data, data + bytes);
        FileRelease(file, data);
        HandleClose(file);
        return out;
    }
    // Stores the file as stream 0 and rebuilds it in one call.
    bool Store(uint32_t id, const MwFile& file)
    {
        const MwBytes bytes = MwBuildFile(file);
        Put(id, 0, bytes);
        return MdlBloatFile(id, uint32_t(bytes.size()), bytes.data(), nullptr);
    }
    MbChunks Runtime(uint32_t id) { return MiReadChunks(Get(id, MDL_STREAM_RUNTIME)); }
    unsigned LogCount(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_mbLogLock);
        unsigned n = 0;
        for (const std::u16string& line : s_mbLogLines)
            n += line.find(part) != std::u16string::npos;
        return n;
    }
    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
};

MiSkeleton MbSkeleton(const MbChunks& chunks)
{
    const std::vector<uint8_t>* k = MiFindChunk(chunks, MDL_CHUNK_SKELETON);
    return k ? MiReadSkeleton(k->data(), k->size()) : MiSkeleton();
}

MiGeometry MbGeometry(const MbChunks& chunks)
{
    const std::vector<uint8_t>* g = MiFindChunk(chunks, MDL_CHUNK_GEOMETRY);
    return g ? MiReadGeometry(g->data(), g->size()) : MiGeometry();
}

// The first layered material of a file.
MwLayeredMaterial& MbMaterial(MwFile* f)
{
    return f->m_geometry.m_layeredMaterials.at(0);
}

// The file's stored geometry chunk with one byte changed after the writer.
void MbPokeGeometry(MwFile* f, size_t at, uint8_t value)
{
    MwBytes bytes = MwBuildGeometry(f->m_geometry);
    bytes.at(at) = value;
    f->m_rawChunks = {{MDL_CHUNK_GEOMETRY_STORED, bytes}};
}

// An animation file of the character's skeleton with its own sequences.
MwFile MbAnimFile(std::vector<MwSequence> sequences, std::vector<std::u16string> list = {})
{
    MwFile f;
    f.m_hasSkeleton = true;
    f.m_skeleton = MwMakeCharacter(0, 1, 2).m_skeleton;
    f.m_skeleton.m_soundEvents.clear();
    f.m_skeleton.m_soundKeys.clear();
    f.m_skeleton.m_seqTimes.clear();
    for (unsigned i = 0; i < 2 * sequences.size(); ++i)
        f.m_skeleton.m_seqTimes.push_back({int32_t(i * 1000), uint8_t(100 + i)});
    for (size_t i = 0; i < sequences.size(); ++i) {
        sequences[i].m_first = uint8_t(2 * i);
        sequences[i].m_last = uint8_t(2 * i + 2);
    }
    f.m_skeleton.m_sequences = sequences;
    f.m_animFiles = list;
    return f;
}

} // namespace

TEST_F(MdlBloatTest, CharacterRebuildsSectionBySection)
{
    const MwFile character = MwMakeCharacter(2, 10, 5);
    ASSERT_TRUE(Store(0x1234, character));
    const MbChunks chunks = Runtime(0x1234);

    const MiGeometry geometry = MbGeometry(chunks);
    ASSERT_TRUE(geometry.m_ok);
    ASSERT_EQ(geometry.m_geosets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const MiGeoset& g = geometry.m_geosets[i];
        const MwGeoset& w = character.m_geometry.m_geosets[i];
        EXPECT_EQ(g.m_n0, w.m_indices.size());
        EXPECT_EQ(g.m_ib0, w.m_indices);
        EXPECT_EQ(g.m_vertexCount, w.m_positions.size() / 3);
        EXPECT_EQ(g.m_material, i);
        // Kept levels are below 0.9 x N0; the second is not above the first.
        EXPECT_TRUE(g.m_n1 == g.m_n0 || g.m_n1 < 0.9 * g.m_n0);
        EXPECT_LT(g.m_n2, 0.9 * g.m_n0);
        EXPECT_LE(g.m_n2, g.m_n1);
        // Position, normal and texture set 0 (one group: no group index).
        EXPECT_EQ(g.m_fvf, 0x15u);
        float p[3], n[3], uv[2];
        const unsigned v = 7, stride = 12 + 12 + 8;
        ASSERT_EQ(g.m_vertices.size(), stride * g.m_vertexCount);
        std::memcpy(p, &g.m_vertices[v * stride], 12);
        std::memcpy(n, &g.m_vertices[v * stride + 12], 12);
        std::memcpy(uv, &g.m_vertices[v * stride + 24], 8);
        EXPECT_EQ(p[0], w.m_positions[3 * v]);
        EXPECT_EQ(p[2], w.m_positions[3 * v + 2]);
        EXPECT_NEAR(n[2], 1.0f, 1e-3f);
        EXPECT_NEAR(uv[0], w.m_uvs[2 * v], 1e-4f);
        EXPECT_NEAR(uv[1], w.m_uvs[2 * v + 1], 1e-4f);
    }

    const MiSkeleton skeleton = MbSkeleton(chunks);
    ASSERT_TRUE(skeleton.m_ok);
    EXPECT_EQ(skeleton.m_geoAnimCount, 4u);
    ASSERT_EQ(skeleton.m_rotTimes.size(), 4u);
    EXPECT_EQ(skeleton.m_rotTimes[1], (std::vector<uint32_t>{0, 3333, 6666, 9999, 13332}));
    ASSERT_EQ(skeleton.m_sequences.size(), 3u);
    EXPECT_EQ(skeleton.m_sequences[1].m_id, 0x200u);
    EXPECT_EQ(skeleton.m_sequences[1].m_source, 0);
    EXPECT_EQ(skeleton.m_sequences[1].m_a, 2.0f); // A and B swapped back
    // Sound events: indexes 1, 0 and none stored as 0, 1, 0x10000.
    ASSERT_EQ(skeleton.m_soundEvents.size(), 3u);
    EXPECT_EQ(skeleton.m_soundEvents[0].m_sequence, 0u);
    EXPECT_EQ(skeleton.m_soundEvents[0].m_time, 100);
    EXPECT_EQ(skeleton.m_soundEvents[1].m_sequence, 1u);
    EXPECT_EQ(skeleton.m_soundEvents[2].m_sequence, MDL_SOUND_NO_SEQUENCE);
    EXPECT_EQ(skeleton.m_soundEvents[2].m_time, 0);

    EXPECT_FALSE(MiFindChunk(chunks, MDL_CHUNK_LINEAGE));
    const std::vector<uint8_t>* textures = MiFindChunk(chunks, MDL_CHUNK_TEXTURES);
    ASSERT_TRUE(textures);
    EXPECT_EQ(textures->size(), 4u + 2 * 9);
    const MbChunks collision = MiReadChunks(Get(0x1234, MDL_STREAM_COLLISION));
    EXPECT_TRUE(MiFindChunk(collision, MDL_CHUNK_CLASS_FLAGS));
    const std::vector<uint8_t>* cylinders = MiFindChunk(collision, MDL_CHUNK_CYLINDERS);
    ASSERT_TRUE(cylinders);
    EXPECT_EQ(cylinders->size(), 8u + 16);
    EXPECT_TRUE(Get(0x1234, MDL_STREAM_UI_IMAGE).empty());
}

TEST_F(MdlBloatTest, DetailLevelsKeptOnlyWhenSmallEnough)
{
    MwFile f;
    f.m_hasGeometry = true;
    MwGeoset hill = MwMakeCharacter(1, 12, 1).m_geometry.m_geosets[0];
    MwGeoset flat = MwMakeGrid(8, 8.0f);
    flat.m_texSets = 0;
    flat.m_uvs.clear();
    MwBindToTransform(&flat, 0);
    f.m_geometry.m_geosets = {hill, hill, flat};
    f.m_geometry.m_geosets[1].m_flags = 0x2 | 0x4; // both levels off
    f.m_geometry.m_reduce1 = 1e-9f;                // almost nothing collapses on the hill
    f.m_geometry.m_reduce2 = 100.0f;
    ASSERT_TRUE(Store(0x1300, f));
    const MiGeometry g = MbGeometry(Runtime(0x1300));
    ASSERT_TRUE(g.m_ok);
    ASSERT_EQ(g.m_geosets.size(), 3u);
    EXPECT_EQ(g.m_geosets[0].m_n1, g.m_geosets[0].m_n0);
    EXPECT_TRUE(g.m_geosets[0].m_ib1.empty());
    EXPECT_LT(g.m_geosets[0].m_n2, 0.9 * g.m_geosets[0].m_n0);
    EXPECT_EQ(g.m_geosets[0].m_ib2.size(), g.m_geosets[0].m_n2);
    EXPECT_EQ(g.m_geosets[1].m_n1, g.m_geosets[1].m_n0);
    EXPECT_EQ(g.m_geosets[1].m_n2, g.m_geosets[1].m_n0);
    // The flat grid collapses at zero cost at both levels.
    EXPECT_LT(g.m_geosets[2].m_n1, g.m_geosets[2].m_n0 / 4);
}

TEST_F(MdlBloatTest, TracksLayersPlanesSeamsAndWideSoundEvents)
{
    MwFile f = MwMakeCharacter(1, 8, 2);
    MwGeoset& g = f.m_geometry.m_geosets[0];
    g.m_texSets = 0;
    g.m_uvs.clear();
    for (size_t v = 0; v < g.m_positions.size(); v += 3)
        g.m_positions[v + 2] = 0; // flat: everything but locked vertices may go
    g.m_seams = {{40, 1, 2}, {41, 3, 4}};
    f.m_geometry.m_lights.push_back({});
    f.m_geometry.m_collisionLayers.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    f.m_skeleton.m_wideSoundEvents = true;
    f.m_skeleton.m_soundEvents = {{7, 0x300, 0}, {8, 0x100, 0}};
    f.m_skeleton.m_colourTracks.push_back({0xABC, {0, 100}, {1, 2, 3, 4, 5, 6, 7, 8}});
    f.m_skeleton.m_visTracks.push_back({0, 1, {10, 20, 30}});
    f.m_collision.push_back({1, 2, 3});
    f.m_planes.push_back({2, {{0, 0, 1, 5}, {1, 0, 0, 2}}});
    ASSERT_TRUE(Store(0x1320, f));

    const MbChunks chunks = Runtime(0x1320);
    const MiGeometry geometry = MbGeometry(chunks);
    ASSERT_TRUE(geometry.m_ok);
    EXPECT_EQ(geometry.m_lights, 1u);
    EXPECT_EQ(geometry.m_collisionLayers, 1u);
    const MiGeoset& s = geometry.m_geosets[0];
    EXPECT_EQ(s.m_seams, 2u);
    ASSERT_LT(s.m_n1, s.m_n0);
    // The seam vertices hold their place at the lower levels.
    for (uint16_t seam : {40, 41}) {
        EXPECT_NE(std::find(s.m_ib1.begin(), s.m_ib1.end(), seam), s.m_ib1.end()) << seam;
    }
    const MiSkeleton skeleton = MbSkeleton(chunks);
    ASSERT_TRUE(skeleton.m_ok);
    EXPECT_EQ(skeleton.m_visTracks, 1u);
    ASSERT_EQ(skeleton.m_soundEvents.size(), 2u);
    EXPECT_EQ(skeleton.m_soundEvents[0].m_sequence, 0u);
    EXPECT_EQ(skeleton.m_soundEvents[1].m_sequence, 2u);
    EXPECT_EQ(skeleton.m_soundEvents[1].m_time, 7);

    const MbChunks collision = MiReadChunks(Get(0x1320, MDL_STREAM_COLLISION));
    const std::vector<uint8_t>* records = MiFindChunk(collision, MDL_CHUNK_COLLISION);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 8u + 16);
    EXPECT_EQ((*records)[9], 2);
    const std::vector<uint8_t>* planes = MiFindChunk(collision, MDL_CHUNK_PLANES);
    ASSERT_TRUE(planes);
    EXPECT_EQ(planes->size(), 8u + 8 + 2 * 16);

    // A plane kind beyond 4 fails that chunk alone.
    f.m_planes[0].first = 9;
    EXPECT_FALSE(Store(0x1321, f));
    EXPECT_FALSE(MiFindChunk(MiReadChunks(Get(0x1321, MDL_STREAM_COLLISION)), MDL_CHUNK_PLANES));
    EXPECT_TRUE(MiFindChunk(MiReadChunks(Get(0x1321, MDL_STREAM_COLLISION)), MDL_CHUNK_COLLISION));
}

TEST_F(MdlBloatTest, ALevelTooLargeToStoreFailsTheChunk)
{
    // 22,050 triangles on a hill that a tiny threshold barely reduces: the
    // level keeps 65,535 indices or more and cannot be stored.
    MwFile f;
    f.m_hasGeometry = true;
    MwGeoset big = MwMakeGrid(105, 105.0f);
    big.m_texSets = 0;
    big.m_uvs.clear();
    for (size_t v = 0; v < big.m_positions.size(); v += 3)
        big.m_positions[v + 2] = std::sin(big.m_positions[v]) * std::cos(big.m_positions[v + 1]);
    f.m_geometry.m_geosets = {big};
    f.m_geometry.m_reduce1 = 1e-12f;
    EXPECT_FALSE(Store(0x1310, f));
    EXPECT_FALSE(MiFindChunk(Runtime(0x1310), MDL_CHUNK_GEOMETRY));
    EXPECT_EQ(LogCount(u"Model geoset level 1 keeps"), 1u);
}

TEST_F(MdlBloatTest, MergesAnimationFilesDepthFirst)
{
    // B lists C; C lists B again (a cycle); D is made for another skeleton.
    ASSERT_TRUE(Store(0x2002, MbAnimFile({{0x500, 0, 10}, {0x100, 0, 10}}, {Name(0x2001)})));
    ASSERT_TRUE(Store(0x2001, MbAnimFile({{0x100, 0, 10}, {0x400, 0, 20}}, {Name(0x2002)})));
    MwFile other = MbAnimFile({{0x600, 0, 10}});
    other.m_skeleton.m_modelSignature = 0x99;
    ASSERT_TRUE(Store(0x2003, other));
    // C was rebuilt before B existed: rebuild it again now that B is there.
    ASSERT_TRUE(Store(0x2002, MbAnimFile({{0x500, 0, 10}, {0x100, 0, 10}}, {Name(0x2001)})));

    const unsigned failedBefore = LogCount(u"failed to combine skeleton");
    MwFile model = MwMakeCharacter(1, 4, 2);
    model.m_animFiles = {Name(0x2001), Name(0x2003)};
    model.m_skeleton.m_soundEvents.push_back({5, 0x500});
    ASSERT_TRUE(Store(0x1400, model));

    const MbChunks chunks = Runtime(0x1400);
    const MiSkeleton s = MbSkeleton(chunks);
    ASSERT_TRUE(s.m_ok);
    std::vector<std::pair<uint32_t, unsigned>> seqs;
    for (const MiSequence& q : s.m_sequences)
        seqs.push_back({q.m_id, q.m_source});
    // Sorted by id; the model's 0x100 wins; B is source 1, C source 2.
    EXPECT_EQ(seqs, (std::vector<std::pair<uint32_t, unsigned>>{
                        {0x100, 0}, {0x200, 0}, {0x300, 0}, {0x400, 1}, {0x500, 2}}));
    // Times follow the kept sequences: the model's (2, 1, 1), then 2 and 2.
    ASSERT_EQ(s.m_times.size(), 8u);
    EXPECT_EQ(s.m_sequences[3].m_first, 4);
    EXPECT_EQ(s.m_sequences[3].m_last, 6);
    EXPECT_EQ(s.m_timeValues[4], 102); // B's second sequence starts at its third time
    EXPECT_EQ(s.m_timeValues[6], 100); // C's 0x500 is its first
    // The sound event of 0x500 resolves to the merged index 4.
    bool found = false;
    for (const MiSoundEvent& e : s.m_soundEvents)
        found |= e.m_sequence == 4 && e.m_time == 5;
    EXPECT_TRUE(found);

    const std::vector<uint8_t>* lineage = MiFindChunk(chunks, MDL_CHUNK_LINEAGE);
    ASSERT_TRUE(lineage);
    uint32_t count;
    std::memcpy(&count, lineage->data(), 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(LogCount(u"MdlBloat: Model signatures differ"), 1u);
    EXPECT_EQ(LogCount(u"failed to combine skeleton") - failedBefore, 1u);
}

TEST_F(MdlBloatTest, RefusesPathNamesAndMissingSequences)
{
    for (const char16_t* name : {u"anim.mdl", u"../anim.mdl", u"/abs/anim.mdl"}) {
        MwFile model = MwMakeCharacter(0, 1, 2);
        model.m_animFiles = {name};
        EXPECT_FALSE(Store(0x1500, model));
        EXPECT_FALSE(MiFindChunk(Runtime(0x1500), MDL_CHUNK_SKELETON));
    }
    EXPECT_GE(LogCount(u"Model Decomp failed"), 3u);

    MwFile model = MwMakeCharacter(0, 1, 2);
    model.m_skeleton.m_soundEvents = {{0, 0x777, 0}, {0, 0x100, 1}, {3, 0x100, 0}};
    ASSERT_TRUE(Store(0x1501, model));
    const MiSkeleton s = MbSkeleton(Runtime(0x1501));
    ASSERT_EQ(s.m_soundEvents.size(), 1u);
    EXPECT_EQ(s.m_soundEvents[0].m_time, 3);
    EXPECT_EQ(LogCount(u"Sound effect missing sequence"), 2u);
}

TEST_F(MdlBloatTest, BrokenChunksFailAloneAndLogTheirChecksum)
{
    struct
    {
        const char* m_what;
        uint32_t m_chunk;
        MwBytes m_bytes;
        bool m_ok;
        uint32_t m_runtimeChunk;
    } cases[] = {
        {"sound list version 2", 3004, {2, 0, 0, 0, 0, 0, 0, 0}, false, 4006},
        {"tiny geometry", 3000, {1, 2, 3, 4}, true, 4000},
        {"tiny skeleton", 3001, {1, 2, 3}, true, 4001},
        {"collision version 1", 3002, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"short collision", 3002, {2, 0, 0}, true, 0},
    };
    for (const auto& c : cases) {
        MwFile model = MwMakeCharacter(1, 2, 2);
        model.m_rawChunks = {{c.m_chunk, c.m_bytes}};
        EXPECT_EQ(Store(0x1600, model), c.m_ok) << c.m_what;
        const MbChunks chunks = Runtime(0x1600);
        if (c.m_runtimeChunk) {
            EXPECT_FALSE(MiFindChunk(chunks, c.m_runtimeChunk)) << c.m_what;
        }
        // The other chunks still convert.
        if (c.m_chunk != 3000) {
            EXPECT_TRUE(MiFindChunk(chunks, MDL_CHUNK_GEOMETRY)) << c.m_what;
        }
        if (c.m_chunk != 3001) {
            EXPECT_TRUE(MiFindChunk(chunks, MDL_CHUNK_SKELETON)) << c.m_what;
        }
    }
    EXPECT_EQ(LogCount(u"Model Decomp failed"), 2u);
    EXPECT_EQ(LogCount(u"checksum"), 2u);

    // Content that used to reach assertions: a sequence id of 0, a second
    // collision layer, a geoset index beyond its vertices.
    MwFile zero = MwMakeCharacter(0, 1, 2);
    zero.m_skeleton.m_sequences[0].m_id = 0;
    EXPECT_FALSE(Store(0x1601, zero));
    MwFile layers = MwMakeCharacter(1, 2, 2);
    layers.m_geometry.m_secondLayers.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    EXPECT_FALSE(Store(0x1602, layers));
    MwFile index = MwMakeCharacter(1, 2, 2);
    index.m_geometry.m_geosets[0].m_indices[4] = 999;
    EXPECT_FALSE(Store(0x1603, index));
    EXPECT_FALSE(MiFindChunk(Runtime(0x1603), MDL_CHUNK_GEOMETRY));

    // Groups the loader refuses: a group of no transform or of five, groups
    // that leave a transform unused. The rebuild refuses them too, so that
    // no runtime geometry is written that the loader cannot read.
    for (const std::vector<uint8_t>& counts :
         {std::vector<uint8_t>{0}, std::vector<uint8_t>{5}, std::vector<uint8_t>{1, 1}}) {
        MwFile groups = MwMakeCharacter(1, 2, 2);
        MwGeoset& geoset = groups.m_geometry.m_geosets[0];
        geoset.m_groupTransforms = counts;
        geoset.m_groupSizes.assign(counts.size(), 0);
        geoset.m_groupSizes[0] = uint16_t(geoset.m_positions.size() / 3);
        geoset.m_transforms.assign(counts.size() + 1, 0);
        EXPECT_FALSE(Store(0x1604, groups)) << int(counts[0]);
        EXPECT_FALSE(MiFindChunk(Runtime(0x1604), MDL_CHUNK_GEOMETRY)) << int(counts[0]);
    }
    EXPECT_EQ(LogCount(u"Model geoset groups do not fit"), 3u);
}

TEST_F(MdlBloatTest, MaterialsTheLoaderRefusesAreNotWritten)
{
    // The material records and layers are copied as stored; each case breaks
    // one of the loader's rules for them in the writer's block.
    const struct
    {
        const char* m_what;
        void (*m_change)(MwFile*);
    } cases[] = {
        {"pixel program id 3", [](MwFile* f) { MbMaterial(f).m_pixelShader = 3; }},
        {"a sort order past the last",
         [](MwFile* f) { MbMaterial(f).m_shader = uint8_t(GR_SORTS); }},
        {"a material of 16 layers", [](MwFile* f) { MbMaterial(f).m_layers.resize(16); }},
        {"an effect operation",
         [](MwFile* f) { MbMaterial(f).m_layers[0].m_op = uint8_t(GR_TEXOP_FIRST_EFFECT); }},
        {"both colour sources",
         [](MwFile* f) {
             MbMaterial(f).m_layers[0].m_flags =
                 uint16_t(GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_MASK);
         }},
        {"a colour source without an argument operation",
         [](MwFile* f) {
             MbMaterial(f).m_layers[0].m_flags = uint16_t(GR_TEXFLAG_ARG_COLOR_VERTEX);
         }},
        // Byte 7 of the first record (after the 48-byte header): its layer
        // count, no longer the header's layer total.
        {"layer counts that do not add up", [](MwFile* f) { MbPokeGeometry(f, 48 + 7, 2); }},
        {"binary texture slots that do not add up",
         [](MwFile* f) {
             f->m_geometry.m_layeredMaterials.clear();
             MwBinaryMaterial binary;
             binary.m_slots = {{0, 0, 0, 0xFF}};
             f->m_geometry.m_binaryMaterials = {binary};
             f->m_materials = {u"plain.mat"};
             MbPokeGeometry(f, 48 + 6, 2); // the record's slot count
         }},
    };
    for (const auto& c : cases) {
        MwFile f = MwMakeBlock(1.0f, 1.0f);
        c.m_change(&f);
        EXPECT_FALSE(Store(0x1605, f)) << c.m_what;
        const MbChunks chunks = Runtime(0x1605);
        EXPECT_FALSE(MiFindChunk(chunks, MDL_CHUNK_GEOMETRY)) << c.m_what;
        EXPECT_TRUE(MiFindChunk(chunks, MDL_CHUNK_SKELETON)) << c.m_what;
    }
    // The loader's check gave its materials code on every rebuilt chunk.
    EXPECT_EQ(LogCount(u"Model geometry would not load (11)"), std::size(cases));
    EXPECT_EQ(LogCount(u"Model Decomp failed on"), std::size(cases));

    // The rebuild used to write the records as they came: the block's chunk
    // with the first case's byte is one the loader refuses.
    ASSERT_TRUE(Store(0x1606, MwMakeBlock(1.0f, 1.0f)));
    const MbChunks good = Runtime(0x1606);
    ASSERT_TRUE(MiFindChunk(good, MDL_CHUNK_GEOMETRY));
    std::vector<uint8_t> copied = *MiFindChunk(good, MDL_CHUNK_GEOMETRY);
    EXPECT_EQ(MdlCheckGeometry(copied.data(), unsigned(copied.size())), MDL_LOAD_OK);
    copied.at(84 + 6) = 3; // the pixel program id of the first runtime record
    EXPECT_EQ(MdlCheckGeometry(copied.data(), unsigned(copied.size())), MDL_LOAD_MATERIALS);
}

TEST_F(MdlBloatTest, GeosetsWithoutGroupsAreNotWritten)
{
    // The writer's grid and cube carry no blend group or transform: the
    // codecs take them, the loader does not.
    for (const MwGeoset& bare : {MwMakeGrid(2, 4.0f), MwMakeCube(true)}) {
        MwFile f = MwMakeBlock(1.0f, 1.0f);
        f.m_geometry.m_geosets.push_back(bare);
        EXPECT_FALSE(Store(0x1607, f));
        const MbChunks chunks = Runtime(0x1607);
        EXPECT_FALSE(MiFindChunk(chunks, MDL_CHUNK_GEOMETRY));
        EXPECT_TRUE(MiFindChunk(chunks, MDL_CHUNK_SKELETON));
    }
    EXPECT_EQ(LogCount(u"Model geometry would not load (14)"), 2u);
    EXPECT_EQ(LogCount(u"Model Decomp failed on"), 2u);

    // The rebuild used to write them: the block's chunk with its geoset's
    // group and transform counts at 0 is one the loader refuses.
    ASSERT_TRUE(Store(0x1608, MwMakeBlock(1.0f, 1.0f)));
    const MbChunks good = Runtime(0x1608);
    ASSERT_TRUE(MiFindChunk(good, MDL_CHUNK_GEOMETRY));
    std::vector<uint8_t> copied = *MiFindChunk(good, MDL_CHUNK_GEOMETRY);
    EXPECT_EQ(MdlCheckGeometry(copied.data(), unsigned(copied.size())), MDL_LOAD_OK);
    // The geoset's header follows the 84-byte header, the material record
    // and its one layer; its counts of groups and transforms are at 24, 28.
    const size_t geoset = 84 + 8 + 9;
    std::fill(copied.begin() + geoset + 24, copied.begin() + geoset + 32, 0);
    EXPECT_EQ(MdlCheckGeometry(copied.data(), unsigned(copied.size())), MDL_LOAD_GEOSETS);
}

TEST_F(MdlBloatTest, TypeFiveTakesTwoCalls)
{
    MwFile f = MwMakeCharacter(1, 3, 2);
    f.m_type = 5;
    f.m_uiImage = {'U', 'I', '1'};
    f.m_uiImage2 = {'U', 'I', '2', '!'};
    const MwBytes bytes = MwBuildFile(f);
    Put(0x1700, 0, bytes);
    void* state = nullptr;
    ASSERT_TRUE(MdlBloatFile(0x1700, uint32_t(bytes.size()), bytes.data(), &state));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(Get(0x1700, MDL_STREAM_UI_IMAGE).empty());
    ASSERT_TRUE(MdlBloatFile(0x1700, uint32_t(bytes.size()), bytes.data(), &state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(Get(0x1700, MDL_STREAM_UI_IMAGE), f.m_uiImage);
    EXPECT_EQ(Get(0x1700, MDL_STREAM_UI_IMAGE2), f.m_uiImage2);
    const MbChunks runtime = Runtime(0x1700);
    EXPECT_TRUE(MbGeometry(runtime).m_ok);
    EXPECT_EQ(Get(0x1700, MDL_STREAM_RUNTIME)[4], 5);
    EXPECT_EQ(Get(0x1700, MDL_STREAM_COLLISION)[4], 2);

    // The stand-in's entry point is the rebuild; a type-2 file finishes in
    // one call even with a state pointer.
    const MwBytes plain = MwBuildFile(MwMakeCharacter(1, 3, 2));
    state = nullptr;
    EXPECT_EQ(ModelBloat(0x1701, uint32_t(plain.size()), plain.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(MbGeometry(Runtime(0x1701)).m_ok);
    EXPECT_TRUE(Get(0x1701, MDL_STREAM_UI_IMAGE).empty());
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(0x1700));
}

TEST_F(MdlBloatTest, MutatedFilesNeverCrash)
{
    MwFile f = MwMakeCharacter(1, 3, 3);
    MwCloth cloth;
    cloth.m_bending = true;
    cloth.m_lockCount = 3;
    const MwGeoset grid = MwMakeGrid(2, 4.0f);
    cloth.m_vertices = grid.m_positions;
    cloth.m_indices = grid.m_indices;
    cloth.m_binding.assign(3, 7);
    f.m_geometry.m_cloths.push_back(cloth);
    f.m_collision.push_back({});
    f.m_planes.push_back({1, {{0, 0, 1, 0}}});
    f.m_animFiles = {Name(0x1801)};
    const MwBytes original = MwBuildFile(f);
    std::mt19937 random(35);
    for (unsigned round = 0; round < 300; ++round) {
        MwBytes bytes = original;
        if (round % 3 == 0) {
            bytes.resize(5 + random() % (bytes.size() - 5));
        } else {
            const unsigned flips = 1 + random() % 4;
            for (unsigned i = 0; i < flips; ++i) {
                const size_t at = 5 + random() % (bytes.size() - 5);
                bytes[at] ^= uint8_t(1u << (random() % 8));
            }
        }
        HRiff in = RiffOpen(0, unsigned(bytes.size()), bytes.data());
        if (!in)
            continue;
        HRiff out = RiffCreate(2), coll = RiffCreate(2);
        MdlBloatChunks(Name(0x1800).c_str(), in, out, coll);
        TArray<uint8_t> image;
        RiffSerialize(out, &image);
        HandleClose(in);
        HandleClose(out);
        HandleClose(coll);
    }
}
