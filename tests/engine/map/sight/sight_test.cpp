// Line of sight over sight chunks built from props and zone placements
// whose models (convex solids) come from the project's model writer: the
// tree's shape, door states, kind masks, segments checked against a dense
// sampling of the solids, thin and with a radius, and malformed chunks.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/riff.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mstag.h"
#include "engine/map/sight/sight.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tools/mapfile/mapprops.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace {

const uint32_t SIGHT_TEST_BOX = 0x64001;   // cube of half size 50, both kinds
const uint32_t SIGHT_TEST_DOOR = 0x64002;  // the cube, counted in state 1 only
const uint32_t SIGHT_TEST_KINDA = 0x64003; // the cube, kind bit 2 only
const uint32_t SIGHT_TEST_BIG = 0x64004;   // cube of half size 150
const uint32_t SIGHT_TEST_SLAB = 0x64005;  // 50 x 10 x 50 with a slanted cut

typedef std::array<float, 4> SightTestPlane;

std::vector<SightTestPlane> SightTestBox(float hx, float hy, float hz)
{
    return {{1, 0, 0, -hx},  {-1, 0, 0, -hx}, {0, 1, 0, -hy},
            {0, -1, 0, -hy}, {0, 0, 1, -hz},  {0, 0, -1, -hz}};
}

struct SightTestNode
{
    uint32_t children[2];
    float split;
    std::vector<uint32_t> placements;
};

SightTestNode SightTestReadNode(const TArray<uint8_t>& tree, uint32_t at)
{
    SightTestNode node;
    node.children[0] = MsGetU32(tree.Ptr() + at);
    node.children[1] = MsGetU32(tree.Ptr() + at + 4);
    node.split = MsGetF32(tree.Ptr() + at + 8);
    const uint32_t count = MsGetU32(tree.Ptr() + at + 12);
    for (uint32_t i = 0; i < count; ++i)
        node.placements.push_back(MsGetU32(tree.Ptr() + at + 16 + 4 * i));
    return node;
}

class SightTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        PutModel(SIGHT_TEST_BOX, 0, SightTestBox(50, 50, 50));
        PutModel(SIGHT_TEST_DOOR, 1, SightTestBox(50, 50, 50));
        PutModel(SIGHT_TEST_KINDA, 3, SightTestBox(50, 50, 50));
        PutModel(SIGHT_TEST_BIG, 0, SightTestBox(150, 150, 150));
        std::vector<SightTestPlane> slab = SightTestBox(50, 10, 50);
        const float k = 1.0f / std::sqrt(2.0f);
        slab.push_back({k, 0, k, -40 * k});
        PutModel(SIGHT_TEST_SLAB, 0, slab);
        m_names = Name(SIGHT_TEST_BOX) + u'\0' + Name(SIGHT_TEST_DOOR) + u'\0' +
                  Name(SIGHT_TEST_KINDA) + u'\0' + Name(SIGHT_TEST_BIG) + u'\0' +
                  Name(SIGHT_TEST_SLAB) + u'\0' + u'\0';
    }
    void TearDown() override
    {
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }

    static std::u16string Name(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        return name;
    }
    void PutModel(uint32_t id, uint32_t kind, const std::vector<SightTestPlane>& planes)
    {
        MwFile model = MwMakeCharacter(1, 1, 1);
        model.m_planes.push_back({kind, planes});
        const MwBytes bytes = MwBuildFile(model);
        unsigned error;
        HFile file = FileOpenStream(m_archive, id, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    CProps* Props(const MapFilePropsDesc& desc)
    {
        const MapBytes bytes = MapFilePropsBloatPayload(desc);
        const float rect[4] = {0, 0, 1, 1};
        return PropsImport(rect, unsigned(bytes.size()), bytes.data(), m_names.c_str(), false);
    }
    // Builds the records and imports them as a sight object.
    CSight* Build(const CProps* props, const std::vector<SightZonePlacement>& zones,
                  const float bounds[4])
    {
        m_tree.Clear();
        m_placements.Clear();
        m_models.Clear();
        SightBuild(props, zones, bounds, &m_tree, &m_placements, &m_models);
        const MapBytes chunk =
            MapFileSightBloatPayload(MapBytes(m_tree.Ptr(), m_tree.Term()),
                                     MapBytes(m_placements.Ptr(), m_placements.Term()),
                                     MapBytes(m_models.Ptr(), m_models.Term()));
        const uint32_t identity[4] = {1, 2, 3, 4};
        return SightImport(identity, bounds, chunk.data(), unsigned(chunk.size()));
    }
    static MapFileProp Prop(uint16_t name, float x, float y, float z = 0)
    {
        MapFileProp p;
        p.name = name;
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        p.scaleCode = 128;
        return p;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    std::u16string m_names;
    TArray<uint8_t> m_tree, m_placements, m_models;
};

TEST_F(SightTest, SixthInsertionSplitsTheRootAndTiesGoToOneSide)
{
    MapFilePropsDesc desc;
    for (unsigned i = 0; i < 6; ++i)
        desc.props.push_back(Prop(0, 100 + 120 * float(i), 300));
    CProps* props = Props(desc);
    ASSERT_TRUE(props);
    const float bounds[4] = {0, 0, 1000, 1000};
    CSight* five = nullptr;
    {
        MapFilePropsDesc first5 = desc;
        first5.props.resize(5);
        CProps* p5 = Props(first5);
        five = Build(p5, {}, bounds);
        ASSERT_TRUE(five);
        const SightTestNode root = SightTestReadNode(m_tree, 0);
        EXPECT_EQ(root.placements.size(), 5u);
        EXPECT_EQ(root.children[0], 0u);
        PropsDestroy(p5);
        SightDestroy(five);
    }
    // Zones with a scale of exactly 1: one whose max x is the split value,
    // one whose min x is.
    const std::u16string box = Name(SIGHT_TEST_BOX);
    std::vector<SightZonePlacement> zones = {
        {box.c_str(), {450, 800, 0}, {0, 0, -1}, 1.0f},
        {box.c_str(), {550, 800, 0}, {0, 0, -1}, 1.0f},
    };
    CSight* sight = Build(props, zones, bounds);
    ASSERT_TRUE(sight);
    const SightTestNode root = SightTestReadNode(m_tree, 0);
    EXPECT_TRUE(root.placements.empty());
    ASSERT_NE(root.children[0], 0u);
    ASSERT_NE(root.children[1], 0u);
    EXPECT_EQ(root.split, 500.0f);
    const SightTestNode low = SightTestReadNode(m_tree, root.children[0]);
    const SightTestNode high = SightTestReadNode(m_tree, root.children[1]);
    EXPECT_EQ(low.split, 500.0f); // the centre of the other axis
    // Props at 100..700 step 120 (width about 100): 100, 220, 340 and 460
    // (up to 510) on the low side, 460 and 580, 700 on the high side.
    EXPECT_EQ(low.placements.size() + high.placements.size(), 6u + 1u + 2u);
    // The placement of the zone at 450 is listed only on the low side, the
    // one at 550 only on the high side; the prop at 460 on both.
    auto lists = [&](const SightTestNode& node, float x) {
        for (uint32_t index : node.placements) {
            StPlacement p;
            std::memcpy(&p, m_placements.Ptr() + 56 * index, 56);
            if (std::fabs(-p.transform[0][3] - x) < 1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(lists(low, 450));
    EXPECT_FALSE(lists(high, 450));
    EXPECT_TRUE(lists(high, 550));
    EXPECT_FALSE(lists(low, 550));
    // The placement across the split is tested once and blocks.
    float fraction = 0;
    const float a[3] = {460, 100, 0}, b[3] = {460, 500, 0};
    EXPECT_TRUE(SightQueryLine(sight, a, b, 0, &fraction, 0));
    EXPECT_NEAR(fraction, (300 - 50 * 1.0039f - 100) / 400, 1e-3);
    SightDestroy(sight);
    PropsDestroy(props);
}

TEST_F(SightTest, LargeInstancesStayInTheirNodeAndSharedModelsAreWrittenOnce)
{
    MapFilePropsDesc desc;
    for (unsigned i = 0; i < 5; ++i)
        desc.props.push_back(Prop(0, 40 + 70 * float(i), 50));
    desc.props.push_back(Prop(0, 50, 350));  // the sixth splits the root
    desc.props.push_back(Prop(3, 200, 250)); // about 301 x 301 of a 400 x 400 map
    CProps* props = Props(desc);
    // The same model file under names differing in case: read once.
    const std::u16string path = m_dir.Path(u"box.mdl");
    {
        HRiff riff = RiffCreate(2);
        MwBytes planes;
        auto put = [&](const void* v, size_t n) {
            planes.insert(planes.end(), (const uint8_t*)v, (const uint8_t*)v + n);
        };
        const uint32_t head[4] = {1, 1, 0, 6};
        put(head, sizeof(head));
        for (const SightTestPlane& plane : SightTestBox(50, 50, 50))
            put(plane.data(), 16);
        RiffChunkBeginWrite(riff, 4011)->Append(planes.data(), unsigned(planes.size()));
        RiffChunkEndWrite(riff, 4011);
        TArray<uint8_t> file;
        RiffSerialize(riff, &file);
        HandleClose(riff);
        unsigned error = 0;
        HFile out = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, file.Ptr(), file.Count());
        HandleClose(out);
    }
    std::u16string upper = path;
    for (char16_t& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 32);
    }
    const std::vector<SightZonePlacement> zones = {{path.c_str(), {300, 350, 0}, {0, 0, -1}, 1},
                                                   {upper.c_str(), {350, 350, 0}, {0, 0, -1}, 1}};
    const float bounds[4] = {0, 0, 400, 400};
    CSight* sight = Build(props, zones, bounds);
    ASSERT_TRUE(sight);
    const SightTestNode root = SightTestReadNode(m_tree, 0);
    ASSERT_NE(root.children[0], 0u);
    ASSERT_EQ(root.placements.size(), 1u); // the big one
    StPlacement big;
    std::memcpy(&big, m_placements.Ptr() + 56 * root.placements[0], 56);
    // Three models in record 2 (the archive's box, the big box and the box
    // file on disk), each 4 + 4 + 8 + 6 x 16 bytes.
    EXPECT_EQ(m_models.Count(), 3u * (4 + 4 + 8 + 6 * 16));
    EXPECT_EQ(m_placements.Count(), 56u * 9);
    float fraction = 0;
    const float a[3] = {0, 250, 0}, b[3] = {400, 250, 0};
    EXPECT_TRUE(SightQueryLine(sight, a, b, 0, &fraction, 0));
    EXPECT_NEAR(fraction, (200 - 150 * 1.0039f) / 400, 1e-3);
    const float c[3] = {300, 250, 0}, d[3] = {300, 400, 0};
    EXPECT_TRUE(SightQueryLine(sight, c, d, 0, &fraction, 0)); // starts inside the big box
    EXPECT_NEAR(fraction, (350 - 50 - 250) / 150.0f, 1e-3);
    SightDestroy(sight);
    PropsDestroy(props);
}

TEST_F(SightTest, DoorStatesKindMasksAndSegmentsStartingOrEndingInside)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(1, 200, 500), Prop(2, 400, 500), Prop(0, 600, 500)};
    desc.props[2].flags = PROP_FLAG_NO_SIGHT; // left out of the build
    desc.ids = {{21, 0}};
    CProps* props = Props(desc);
    const float bounds[4] = {0, 0, 1000, 1000};
    CSight* sight = Build(props, {}, bounds);
    ASSERT_TRUE(sight);
    EXPECT_EQ(m_placements.Count(), 56u * 2);
    float fraction = 0;
    auto blocked = [&](float x0, float x1, uint32_t mask, float radius) {
        const float a[3] = {x0, 500, 0}, b[3] = {x1, 500, 0};
        return SightQueryLine(sight, a, b, mask, &fraction, radius);
    };
    // The door counts in state 1 only.
    EXPECT_FALSE(blocked(100, 300, 0, 0));
    SightSetPlacementState(sight, 21, 2);
    EXPECT_FALSE(blocked(100, 300, 0, 0));
    SightSetPlacementState(sight, 21, 1);
    EXPECT_TRUE(blocked(100, 300, 0, 0));
    EXPECT_NEAR(fraction, (200 - 50 * 1.0039f - 100) / 200, 1e-4);
    SightSetPlacementState(sight, 99, 0); // unknown key: nothing changes
    EXPECT_TRUE(blocked(100, 300, 0, 0));
    // Kind bit 2 only: ignored by the default mask, counted with mask 4.
    EXPECT_FALSE(blocked(300, 500, 0, 0));
    EXPECT_TRUE(blocked(300, 500, SIGHT_KIND_A, 0));
    // The prop left out of the build never blocks.
    EXPECT_FALSE(blocked(500, 700, SIGHT_KIND_MASK, 0));
    // Starting inside: not blocked thin, blocked at once with a radius.
    EXPECT_FALSE(blocked(400, 800, SIGHT_KIND_A, 0));
    EXPECT_TRUE(blocked(400, 800, SIGHT_KIND_A, 5));
    EXPECT_EQ(fraction, 0.0f);
    // Ending inside: blocked where the segment enters.
    EXPECT_TRUE(blocked(300, 400, SIGHT_KIND_A, 0));
    EXPECT_NEAR(fraction, (400 - 50 * 1.0039f - 300) / 100, 1e-4);
    SightDestroy(sight);
    PropsDestroy(props);

    // A map without sight data never blocks.
    const uint32_t identity[4] = {};
    CSight* empty = SightCreate(identity, bounds);
    const float a[3] = {0, 0, 0}, b[3] = {1000, 1000, 0};
    EXPECT_FALSE(SightQueryLine(empty, a, b, 0, &fraction, 3));
    SightDestroy(empty);
}

// Dense sampling of the solids: the first sample inside any solid (grown by
// `grow`), skipping solids the start lies inside when the line is thin.
struct SightTestSolid
{
    float rows[3][4]; // model to world
    float scale;
    std::vector<SightTestPlane> planes;
};

bool SightTestInside(const SightTestSolid& s, const float w[3], float grow)
{
    float m[3];
    for (unsigned i = 0; i < 3; ++i) {
        m[i] = 0;
        for (unsigned r = 0; r < 3; ++r)
            m[i] += s.rows[r][i] * (w[r] - s.rows[r][3]);
        m[i] /= s.scale * s.scale;
    }
    for (const SightTestPlane& p : s.planes) {
        if (p[0] * m[0] + p[1] * m[1] + p[2] * m[2] + p[3] - grow > 0)
            return false;
    }
    return true;
}

// The sampled first hit, or 2 for none.
float SightTestOracle(const std::vector<SightTestSolid>& solids, const float a[3], const float b[3],
                      float radius, float grow)
{
    const unsigned samples = 4000;
    float best = 2;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    for (const SightTestSolid& s : solids) {
        // Only the stretch of the segment inside the solid's bounding sphere
        // is sampled.
        const float r = std::fabs(s.scale) * 50 * 1.7321f + radius + grow + 1;
        const float f[3] = {a[0] - s.rows[0][3], a[1] - s.rows[1][3], a[2] - s.rows[2][3]};
        const float qa = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const float qb = 2 * (f[0] * d[0] + f[1] * d[1] + f[2] * d[2]);
        const float qc = f[0] * f[0] + f[1] * f[1] + f[2] * f[2] - r * r;
        const float disc = qb * qb - 4 * qa * qc;
        if (disc < 0)
            continue;
        const float t0 = (-qb - std::sqrt(disc)) / (2 * qa),
                    t1 = (-qb + std::sqrt(disc)) / (2 * qa);
        if (t1 < 0 || t0 > 1)
            continue;
        const bool startInside = SightTestInside(s, a, radius + grow);
        if (startInside) {
            if (radius > 0)
                best = 0;
            continue;
        }
        const unsigned first = t0 > 0 ? unsigned(t0 * samples) : 1;
        const unsigned last = t1 < 1 ? unsigned(t1 * samples) + 1 : samples;
        for (unsigned i = std::max(first, 1u); i <= last; ++i) {
            const float t = float(i) / samples;
            const float w[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
            if (SightTestInside(s, w, radius + grow)) {
                best = std::min(best, t);
                break;
            }
        }
    }
    return best;
}

TEST_F(SightTest, SegmentsAgreeWithDenseSamplingThinAndWithARadius)
{
    std::mt19937 rng(46);
    std::uniform_real_distribution<float> pos(100, 1900), height(-60, 60);
    std::uniform_int_distribution<int> angle(0, 255), model(0, 1);
    MapFilePropsDesc desc;
    std::vector<SightTestSolid> solids;
    for (unsigned i = 0; i < 30; ++i) {
        MapFileProp p = Prop(model(rng) ? 0 : 4, pos(rng), pos(rng), height(rng));
        p.angles[0] = uint8_t(angle(rng) % 32);
        p.angles[2] = uint8_t(angle(rng));
        p.scaleCode = uint8_t(100 + angle(rng) % 100);
        desc.props.push_back(p);
        SightTestSolid s;
        float up[3], forward[3];
        MapFilePropAxes(p.angles, up, forward);
        s.scale = PropScaleFromCode(p.scaleCode);
        ModelBuildOrientationMatrix(p.position, forward, up, s.scale, s.rows[0], s.rows[1],
                                    s.rows[2]);
        s.planes = SightTestBox(50, p.name == 0 ? 50 : 10, 50);
        if (p.name == 4) {
            const float k = 1.0f / std::sqrt(2.0f);
            s.planes.push_back({k, 0, k, -40 * k});
        }
        solids.push_back(s);
    }
    // A zone placement mirrored by a negative scale and turned on its side.
    const std::u16string slab = Name(SIGHT_TEST_SLAB);
    std::vector<SightZonePlacement> zones = {{slab.c_str(), {1000, 1000, 0}, {1, 0, 0}, -1.0f}};
    {
        SightTestSolid s;
        const float position[3] = {1000, 1000, 0}, forward[3] = {0, 1, 0}, up[3] = {1, 0, 0};
        ModelBuildOrientationMatrix(position, forward, up, -1.0f, s.rows[0], s.rows[1], s.rows[2]);
        s.scale = -1.0f;
        s.planes = SightTestBox(50, 10, 50);
        const float k = 1.0f / std::sqrt(2.0f);
        s.planes.push_back({k, 0, k, -40 * k});
        solids.push_back(s);
    }
    CProps* props = Props(desc);
    ASSERT_TRUE(props);
    const float bounds[4] = {0, 0, 2000, 2000};
    CSight* sight = Build(props, zones, bounds);
    ASSERT_TRUE(sight);

    // The mirrored slab: world (x, z) = (1000 - model z, model x), so at
    // z = 45 the cut leaves world x 1005 to 1050.
    float fraction = 0;
    const float m0[3] = {900, 1000, 45}, m1[3] = {1100, 1000, 45};
    EXPECT_TRUE(SightQueryLine(sight, m0, m1, 0, &fraction, 0));
    EXPECT_NEAR(fraction, 0.525f, 1e-3);

    unsigned hits = 0;
    for (unsigned n = 0; n < 600; ++n) {
        const float radius = n < 300 ? 0.0f : 8.0f;
        const float a[3] = {pos(rng), pos(rng), height(rng)};
        const float b[3] = {pos(rng), pos(rng), height(rng)};
        const float grown = SightTestOracle(solids, a, b, radius, 0.5f);
        const float shrunk = SightTestOracle(solids, a, b, radius, -0.5f);
        // A start on the edge of a solid is left out: either answer is fine.
        if ((grown == 0) != (shrunk == 0) || (radius == 0 && grown > shrunk))
            continue;
        const bool blocked = SightQueryLine(sight, a, b, 0, &fraction, radius);
        if (shrunk <= 1) {
            EXPECT_TRUE(blocked) << n;
        }
        if (grown > 1) {
            EXPECT_FALSE(blocked) << n;
        }
        if (blocked) {
            ++hits;
            EXPECT_GE(fraction + 1e-3f, std::min(grown, 1.0f) - 1.0f / 4000) << n;
            EXPECT_LE(fraction, shrunk + 1e-3f) << n;
        }
    }
    EXPECT_GT(hits, 30u);
    SightDestroy(sight);
    PropsDestroy(props);
}

TEST_F(SightTest, BloatedChunksImportAndMalformedOnesAreRefused)
{
    MapFilePropsDesc desc;
    desc.props = {Prop(0, 200, 200), Prop(0, 300, 300)};
    desc.ids = {{5, 1}};
    CProps* props = Props(desc);
    const float bounds[4] = {0, 0, 1000, 1000};
    const MapBytes strip = MapFileSightStripPayload();
    TArray<uint8_t> chunk;
    ASSERT_TRUE(SightBloat(strip.data(), unsigned(strip.size()), bounds, props, {}, &chunk));
    const uint32_t identity[4] = {};
    CSight* sight = SightImport(identity, bounds, chunk.Ptr(), chunk.Count());
    ASSERT_TRUE(sight);
    float fraction = 0;
    const float a[3] = {100, 200, 0}, b[3] = {400, 200, 0};
    EXPECT_TRUE(SightQueryLine(sight, a, b, 0, &fraction, 0));
    EXPECT_EQ(sight->data->lookup.at(5), 1u);
    // Coordinates that are not numbers block nothing.
    const float notANumber[3] = {NAN, 200, 0};
    EXPECT_FALSE(SightQueryLine(sight, notANumber, b, 0, &fraction, 4));
    EXPECT_EQ(fraction, 1.0f);
    SightDestroy(sight);

    // A node reached twice (two children sharing one node) is refused.
    CSight* built = Build(props, {}, bounds);
    ASSERT_TRUE(built);
    SightDestroy(built);
    MapBytes shared;
    for (uint32_t v : {16u, 16u, 0u, 0u, 0u, 0u, 0u, 0u})
        MapFilePutU32(&shared, v);
    const MapBytes dag =
        MapFileSightBloatPayload(shared, MapBytes(m_placements.Ptr(), m_placements.Term()),
                                 MapBytes(m_models.Ptr(), m_models.Term()));
    EXPECT_FALSE(SightImport(identity, bounds, dag.data(), unsigned(dag.size())));
    shared[4] = 0; // one child only: a tree again
    const MapBytes single =
        MapFileSightBloatPayload(shared, MapBytes(m_placements.Ptr(), m_placements.Term()),
                                 MapBytes(m_models.Ptr(), m_models.Term()));
    CSight* fine = SightImport(identity, bounds, single.data(), unsigned(single.size()));
    EXPECT_TRUE(fine);
    if (fine)
        SightDestroy(fine);
    PropsDestroy(props);

    // A bad Stripped header fails the bloat.
    MapBytes badStrip = strip;
    badStrip[4] = 3;
    TArray<uint8_t> out;
    EXPECT_FALSE(SightBloat(badStrip.data(), unsigned(badStrip.size()), bounds, nullptr, {}, &out));

    // Records laid out as tree (0), placements (13), models (13 + 8 + 56).
    const MapBytes good(chunk.Ptr(), chunk.Term());
    const size_t tree = 8 + 5, placements = tree + 16 + 8 + 5, models = placements + 112 + 5;
    ASSERT_EQ(MsGetU32(good.data() + tree - 4), 24u); // one node of two placements
    auto patched = [&](size_t at, uint32_t value) {
        MapBytes bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const std::vector<MapBytes> bad = {
        patched(0, 0x12345678),                 // signature
        patched(4, 3),                          // version
        patched(tree + 16, 2),                  // placement index out of range
        patched(tree, 1000),                    // a child past the tree
        patched(tree + 12, 3),                  // placement count past the node
        patched(placements, 4000),              // model offset past record 2
        patched(models + 4, 9999),              // solid offset past record 2
        patched(models + 4 + 4 + 4, 999),       // plane count past record 2
        patched(placements - 4, 57 * 2),        // placement record length
        MapBytes(good.begin(), good.end() - 1), // no end record
    };
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(SightImport(identity, bounds, bad[i].data(), unsigned(bad[i].size()))) << i;
}

} // namespace
