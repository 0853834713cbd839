// Zones chunk: the Stripped to Bloated conversion, the import, the checks
// that refuse bad payloads, and the definitions' derived values.
#include "engine/map/zones/zonesint.h"
#include "tools/mapfile/mapzones.h"

#include "base/rtl/rtllog.h"
#include "engine/map/services/mstag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// These tests take a zone description through its two stored stages, Stripped and Bloated, and
// import the result, often after changing bytes in between. A refused import gives null and a
// refused conversion gives an empty payload or false, so most checks need no more than the return
// value. Accepted payloads are examined through the fields of the CZones object. The fixture
// collects log lines in a shared list for the case where the import succeeds but drops a zone.
// Definitions and models are also built directly, without a payload, to check derived values.
const float s_zcRect[4] = {-6144, -6144, 6144, 6144};

// Guards s_zcLog in the sink and in Logged. SetUp clears the list without it, before the sink is
// registered.
std::mutex s_zcLogLock;
std::vector<std::u16string> s_zcLog;

void ZcLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_zcLogLock);
    s_zcLog.push_back(text);
}

// An empty list still yields one zero, so the import gets a valid, ended list without names.
std::u16string ZcNameList(const std::vector<std::u16string>& names)
{
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

CZones* ZcImport(const MapBytes& bloated, const std::vector<std::u16string>& names)
{
    std::u16string list = ZcNameList(names);
    return ZonesImport(s_zcRect, 0, unsigned(bloated.size()), bloated.data(), list.c_str());
}

// Probability and flags run parallel to the models. Their length is taken from layer.models, since
// the parameter has been moved from by then.
MapFileZoneLayer ZcLayer(float radius, uint32_t fadeClass, std::vector<std::u16string> models)
{
    MapFileZoneLayer layer;
    layer.radius = radius;
    layer.fadeClass = fadeClass;
    layer.models = std::move(models);
    layer.probability.assign(layer.models.size(), 1.0f);
    layer.flags.assign(layer.models.size(), 0x1);
    return layer;
}

// Definition 0 stands for a zone without definition, which the import accepts.
MapFileZone ZcSquare(uint32_t def, float x0, float y0, float side, uint16_t levelCode = 0)
{
    MapFileZone zone;
    zone.def = def;
    zone.levelCode = levelCode;
    zone.vertices = {x0, y0, x0, y0 + side, x0 + side, y0 + side, x0 + side, y0};
    return zone;
}

// Offset of the first zone record of a Bloated payload.
size_t ZcFirstZoneOffset(const MapBytes& b)
{
    // Eight bytes hold signature and version. Each record then has a tag byte, a u32 size and its
    // body; two are skipped. A first record of 49 bytes, for example, puts the second at 8 + 5 +
    // 49 = 62.
    size_t at = 8;
    for (unsigned record = 0; record < 2; ++record)
        at += 5 + MsGetU32(&b[at + 1]);
    // Past the third record's tag and size, and the four bytes that come before its first zone.
    return at + 5 + 4;
}

class ZonesChunkTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Lines of an earlier test must not satisfy Logged in this one.
        s_zcLog.clear();
        LogAddSink(ZcLogSink);
    }
    void TearDown() override { LogRemoveSink(ZcLogSink); }
    static bool Logged(const std::u16string& part)
    {
        std::lock_guard<std::mutex> hold(s_zcLogLock);
        for (const std::u16string& line : s_zcLog)
            if (line.find(part) != std::u16string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(ZonesChunkTest, EmptyPayloadsImportIntoObjectsThatPlaceNothing)
{
    // No payload at all is valid and gives an object, unlike a payload that is cut short.
    CZones* none = ZonesImport(s_zcRect, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(none);
    ZonesDestroy(none);

    MapFileZonesDesc empty;
    MapBytes bloated = MapFileZonesBloatPayload(empty, s_zcRect);
    // Even an empty description converts to a payload with content.
    ASSERT_FALSE(bloated.empty());
    CZones* zones = ZcImport(bloated, {});
    ASSERT_TRUE(zones);
    std::vector<ZonePlacementRecord> records;
    ZonesGetPlacements(zones, 0, false, &records);
    EXPECT_TRUE(records.empty());
    ZonesDestroy(zones);
}

TEST_F(ZonesChunkTest, ConversionWidensTheVersionDropsNamesAndDecodesLevels)
{
    MapFileZonesDesc desc;
    MapFileZoneDef def;
    def.id = 3;
    def.name = u"A long definition name";
    def.layers = {ZcLayer(20, 1, {u"a.mdl"})};
    desc.defs = {def};
    // Codes 0 and 65535 are the two ends of the level range. A step is 50000 / 65536, about 0.763,
    // so the top code gives 24999.237 and not 25000.
    desc.zones = {ZcSquare(3, 0, 0, 500, 0), ZcSquare(0, 1000, 1000, 500, 65535)};
    MapBytes strip = MapFileZonesStripPayload(desc);
    EXPECT_EQ(strip[4], ZONES_VERSION); // u8 in the Stripped stage
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zcRect);
    ASSERT_GE(bloated.size(), 8u);
    EXPECT_EQ(MsGetU32(&bloated[0]), ZONES_SIGNATURE);
    EXPECT_EQ(MsGetU32(&bloated[4]), ZONES_VERSION); // u32 in the Bloated stage
    // Tag 1: id, n, m, then the body; no name.
    EXPECT_EQ(bloated[8], 1);
    // 12 bytes for id, n and m, 25 for the one layer and 8 for its one model, after 4 leading
    // bytes: 49 in all. The name would make it longer.
    EXPECT_EQ(MsGetU32(&bloated[9]), 4u + 12u + 25u + 8u);
    EXPECT_EQ(MsGetU32(&bloated[17]), 3u);
    size_t zone = ZcFirstZoneOffset(bloated);
    EXPECT_EQ(MsGetF32(&bloated[zone + 5]), -25000.0f);
    // A zone with four vertices takes 13 + 32 + 20 = 65 bytes; its level is the float at offset 5.
    size_t second = zone + 13 + 4 * 8 + 20;
    EXPECT_FLOAT_EQ(MsGetF32(&bloated[second + 5]), 24999.237f);

    // A Bloated-style u32 version in a Stripped payload, and the reverse,
    // are refused.
    MapBytes wide = strip;
    // Three zero bytes after the version byte turn it into a little-endian u32; the erase further
    // down does the reverse.
    wide.insert(wide.begin() + 5, {0, 0, 0});
    TArray<uint8_t> out;
    EXPECT_FALSE(ZonesBloat(s_zcRect, 0, unsigned(wide.size()), wide.data(), &out));
    MapBytes narrow = bloated;
    narrow.erase(narrow.begin() + 5, narrow.begin() + 8);
    EXPECT_EQ(ZcImport(narrow, {u"a.mdl"}), nullptr);

    CZones* zones = ZcImport(bloated, {u"a.mdl"});
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->m_zones.size(), 2u);
    // Definitions are found by id, so id 3 sits at index 3.
    EXPECT_EQ(zones->m_zones[0]->def, zones->m_defArray[3]);
    EXPECT_TRUE(zones->m_defArray[3]->name.empty());
    // The stored 24999.237 is rounded to a whole number on import.
    EXPECT_EQ(zones->m_zones[1]->level, 24999.0f);
    ZonesDestroy(zones);
}

TEST_F(ZonesChunkTest, LevelsRoundHalvesToEven)
{
    MapFileZonesDesc desc;
    desc.zones = {ZcSquare(0, 0, 0, 500)};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zcRect);
    const size_t level = ZcFirstZoneOffset(bloated) + 5;
    const struct
    {
        float stored, loaded;
    } cases[] = {{12.5f, 12}, {13.5f, 14}, {-12.5f, -12}, {-25000, -25000}, {7.49f, 7}};
    for (const auto& c : cases) {
        // Level codes step by about 0.763 and cannot express 12.5, so the float is written into
        // the Bloated bytes.
        MapBytes b = bloated;
        std::memcpy(&b[level], &c.stored, 4);
        CZones* zones = ZcImport(b, {});
        ASSERT_TRUE(zones);
        // Both 12.5 and -12.5 go to the even 12 and -12, while 13.5 goes up to 14. Rounding halves
        // away from zero would give 13 and -13.
        EXPECT_EQ(zones->m_zones[0]->level, c.loaded) << c.stored;
        ZonesDestroy(zones);
    }
    // Levels outside the rounding range, and not-a-number, fail the import.
    for (float bad : {3.0e6f, -3.0e6f, std::nanf("")}) {
        MapBytes b = bloated;
        std::memcpy(&b[level], &bad, 4);
        EXPECT_EQ(ZcImport(b, {}), nullptr);
    }
}

TEST_F(ZonesChunkTest, ZonesOfMoreThanHundredVerticesAreSkipped)
{
    auto polygon = [](unsigned n) {
        MapFileZone zone;
        for (unsigned i = 0; i < n; ++i) {
            float a = -6.2831853f * float(i) / float(n);
            zone.vertices.push_back(1000 * std::cos(a));
            zone.vertices.push_back(1000 * std::sin(a));
        }
        return zone;
    };
    MapFileZonesDesc desc;
    // The triangle comes after the zone that is too large, so it loads correctly only if the
    // import steps over all of the skipped zone's data. A count of 100 is still accepted.
    desc.zones = {polygon(100), polygon(101), polygon(3)};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zcRect);
    ASSERT_FALSE(bloated.empty());
    CZones* zones = ZcImport(bloated, {});
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->m_zones.size(), 2u);
    EXPECT_EQ(zones->m_zones[0]->vertexCount, 100u);
    EXPECT_EQ(zones->m_zones[1]->vertexCount, 3u);
    EXPECT_TRUE(Logged(u"Zone vertex count exceeded 100"));
    ZonesDestroy(zones);
}

TEST_F(ZonesChunkTest, GroundCoverListSizesOrdinalsAndRepeats)
{
    uint32_t w, h;
    // Odd codes double the width first: the width is 8 << ((code + 1) / 2) and the height 8 <<
    // (code / 2). Code 3 gives 32 by 16.
    const uint32_t expected[][3] = {{0, 8, 8},   {1, 16, 8},       {2, 16, 16},
                                    {3, 32, 16}, {14, 1024, 1024}, {15, 2048, 1024}};
    for (const auto& e : expected) {
        ZoneSizeFromCode(e[0], &w, &h);
        EXPECT_EQ(w, e[1]);
        EXPECT_EQ(h, e[2]);
    }
    MapFileZonesDesc desc;
    MapFileZoneDef a, b;
    a.id = 1;
    a.layers = {ZcLayer(2, 1, {u"Grass.mdl", u"Flower.mdl"})};
    b.id = 2;
    b.layers = {ZcLayer(2, 1, {u"GRASS.mdl"}), ZcLayer(50, 1, {u"Tree.mdl"})};
    desc.defs = {a, b};
    // Grass twice (by two spellings), then flower: the first entry stays.
    desc.groundCover = {{0, 15}, {2, 3}, {1, 1}};
    MapBytes bloated = MapFileZonesBloatPayload(desc, s_zcRect);
    // Names follow the models of the definitions and keep repeats: Grass 0, Flower 1, GRASS 2,
    // Tree 3. The first number of a ground-cover pair is such an index, the second a size code.
    std::vector<std::u16string> names = MapFileZonesNames(desc);
    CZones* zones = ZcImport(bloated, names);
    ASSERT_TRUE(zones);
    ZoneListModel* grass = ZoneListModelFind(zones, u"grass.MDL");
    ZoneListModel* flower = ZoneListModelFind(zones, u"Flower.mdl");
    ASSERT_TRUE(grass && flower);
    // Ordinals start at 1. The repeated grass entry takes none and its 32 by 16 size is ignored,
    // so flower is 2, not 3.
    EXPECT_EQ(grass->ordinal, 1u);
    EXPECT_EQ(grass->width, 2048u);
    EXPECT_EQ(grass->height, 1024u);
    EXPECT_EQ(flower->ordinal, 2u);
    EXPECT_EQ(flower->width, 16u);
    EXPECT_EQ(ZoneListModelFind(zones, u"Tree.mdl"), nullptr);
    std::vector<std::u16string> cover;
    ZoneDefsCollectGroundCover(zones, false, &cover);
    // The repeat is listed once, in the spelling of the first entry.
    EXPECT_EQ(cover, (std::vector<std::u16string>{u"Grass.mdl", u"Flower.mdl"}));
    cover.clear();
    ZoneDefsCollectGroundCover(zones, true, &cover); // no zone refers to them
    EXPECT_TRUE(cover.empty());
    ZonesDestroy(zones);

    // A list entry past the names taken fails the import.
    desc.groundCover = {{4, 0}};
    // Four names were taken, so index 4 is the first one out of range.
    EXPECT_EQ(ZcImport(MapFileZonesBloatPayload(desc, s_zcRect), names), nullptr);
}

TEST_F(ZonesChunkTest, LayersDeriveLevelAndFadeStart)
{
    // Radius 9.6 is the lower limit of level 1. Radii 76.8 and 80 share level 4 and the same fade
    // start, so the start follows the level and not the exact radius. At levels 1 and 2 alike,
    // class 0 starts 1500 units later than class 2.
    const struct
    {
        float radius;
        uint32_t fadeClass;
        unsigned scale;
        uint32_t level;
        float fadeStart;
    } cases[] = {
        {9.6f, 0, 1, 1, 3916}, {9.59f, 1, 1, 0, 960}, {80, 1, 1, 4, 14360},
        {20, 2, 1, 2, 5296},   {20, 0, 1, 2, 6796},   {20, 2, 2, 2, 12592},
        {10, 2, 1, 1, 2416},   {10, 7, 1, 1, 3416},   {76.8f, 1, 1, 4, 14360},
    };
    for (const auto& c : cases) {
        // The scale is not tied to a zones object and must be set before the definition is
        // created, because fadeStart is derived there.
        ZonesSetDistanceScale(c.scale);
        CZones* zones = ZonesCreate(s_zcRect, 0);
        // One layer with one model, so the address of a single value serves for each array.
        uint32_t count = 1, flags = 0;
        float prob = 1, clearance = 0, density = 1, scale = 0;
        uint8_t pattern = 0;
        std::u16string name = u"m.mdl";
        ZoneDef* def = ZoneDefCreate(zones, 1, nullptr, 1, &c.fadeClass, &c.radius, &clearance,
                                     &density, &scale, &pattern, &count, &prob, &flags, &name);
        EXPECT_EQ(def->layers[0].level, c.level) << c.radius;
        EXPECT_EQ(def->layers[0].fadeStart, c.fadeStart) << c.radius << " " << c.fadeClass;
        ZonesDestroy(zones);
    }
    // The setting outlives this test, so it is put back to 0 for the others.
    ZonesSetDistanceScale(0);
}

TEST_F(ZonesChunkTest, BadContentFailsTheImportOrTheConversion)
{
    MapFileZonesDesc good;
    MapFileZoneDef def;
    def.id = 1;
    def.layers = {ZcLayer(20, 1, {u"a.mdl"})};
    good.defs = {def};
    good.zones = {ZcSquare(1, 0, 0, 800)};
    // The unedited description has to load first; otherwise the failures below would not show that
    // the edit caused them.
    CZones* loaded = ZcImport(MapFileZonesBloatPayload(good, s_zcRect), {u"a.mdl"});
    ASSERT_TRUE(loaded);
    ZonesDestroy(loaded);

    struct Case
    {
        const char* what;
        void (*edit)(MapFileZonesDesc*);
        // Tells which stage refuses the content. The two vertex cases stop at conversion; the
        // others convert and are refused by the import.
        bool bloatFails;
    };
    const Case cases[] = {
        {"scale above 0.5", [](MapFileZonesDesc* d) { d->defs[0].layers[0].scale = 0.6f; }, false},
        {"negative scale", [](MapFileZonesDesc* d) { d->defs[0].layers[0].scale = -0.1f; }, false},
        {"pattern 5", [](MapFileZonesDesc* d) { d->defs[0].layers[0].pattern = 5; }, false},
        {"id in use", [](MapFileZonesDesc* d) { d->defs.push_back(d->defs[0]); }, false},
        {"id 0", [](MapFileZonesDesc* d) { d->defs[0].id = 0; }, false},
        {"zone names no definition", [](MapFileZonesDesc* d) { d->zones[0].def = 9; }, false},
        {"two vertices", [](MapFileZonesDesc* d) { d->zones[0].vertices.resize(4); }, true},
        {"vertex not a number",
         [](MapFileZonesDesc* d) { d->zones[0].vertices[0] = std::nanf(""); }, true},
        {"radius not a number",
         [](MapFileZonesDesc* d) { d->defs[0].layers[0].radius = std::nanf(""); }, false},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so edits do not add up.
        MapFileZonesDesc desc = good;
        c.edit(&desc);
        MapBytes bloated = MapFileZonesBloatPayload(desc, s_zcRect);
        EXPECT_EQ(bloated.empty(), c.bloatFails) << c.what;
        if (!bloated.empty()) {
            EXPECT_EQ(ZcImport(bloated, MapFileZonesNames(desc)), nullptr) << c.what;
        }
    }

    // Every truncation of a good payload fails cleanly, and so does a
    // dependency list short of names.
    MapBytes bloated = MapFileZonesBloatPayload(good, s_zcRect);
    // Starts at 1 because a size of 0 is a valid empty import. The Stripped loop below starts at
    // 0, since conversion refuses even that.
    for (size_t n = 1; n < bloated.size(); ++n) {
        MapBytes cut(bloated.begin(), bloated.begin() + ptrdiff_t(n));
        EXPECT_EQ(ZcImport(cut, {u"a.mdl"}), nullptr) << n;
    }
    // The payload has one model, and there is no name left to take for it.
    EXPECT_EQ(ZcImport(bloated, {}), nullptr);
    MapBytes strip = MapFileZonesStripPayload(good);
    for (size_t n = 0; n < strip.size(); ++n) {
        TArray<uint8_t> out;
        EXPECT_FALSE(ZonesBloat(s_zcRect, 0, unsigned(n), strip.data(), &out)) << n;
    }
    // A coverage rectangle that reaches past the bitmap is refused.
    size_t rect = ZcFirstZoneOffset(bloated) + 13 + 4 * 8 + 4;
    MapBytes wide = bloated;
    // The rectangle is four u32 values at the end of the zone, and this raises the last of them.
    MsSetU32(&wide[rect + 12], MsGetU32(&wide[rect + 12]) + 1000);
    EXPECT_EQ(ZcImport(wide, {u"a.mdl"}), nullptr);
}

TEST_F(ZonesChunkTest, ModelRecordsFromBoundEntries)
{
    // An entry is 16 bytes: kind, two floats and a zero word. Several entries follow each other
    // without a gap.
    auto entry = [](uint32_t kind, float a, float b) {
        TArray<uint8_t> bytes;
        MsPutU32(&bytes, kind);
        MsPutF32(&bytes, a);
        MsPutF32(&bytes, b);
        MsPutU32(&bytes, 0);
        return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + 16);
    };
    ZoneModel small;
    std::vector<uint8_t> e = entry(0, 100, 50); // 200 x 6.7876 = 1357.5, raised
    ZoneModelApplyBounds(&small, 0, e.data(), 1);
    EXPECT_EQ(small.height, 50.0f);
    EXPECT_EQ(small.drawDistance, 3000.0f);
    EXPECT_EQ(small.collisionRadius, 0.0f);
    EXPECT_FALSE(small.noFade);
    ZoneModel large;
    e = entry(0, 2000, 10);
    ZoneModelApplyBounds(&large, 0x40, e.data(), 1);
    // 4000 x 6.7876 is about 27150, which is cut to the upper limit of 16000. Bit 0x40 sets
    // noFade.
    EXPECT_EQ(large.drawDistance, 16000.0f);
    EXPECT_TRUE(large.noFade);
    ZoneModel mid;
    std::vector<uint8_t> two = entry(1, 35, 120);
    std::vector<uint8_t> more = entry(0, 500, 300);
    two.insert(two.end(), more.begin(), more.end());
    // The kind 1 entry gives the collision radius and height, and the kind 0 entry gives the size
    // for the draw distance: 2 x 500 x 6.7876, about 6788, between both limits.
    ZoneModelApplyBounds(&mid, 0, two.data(), 2);
    EXPECT_EQ(mid.collisionRadius, 35.0f);
    EXPECT_EQ(mid.height, 120.0f); // kind 0 keeps a height already set
    EXPECT_NEAR(mid.drawDistance, 1000 * 5.2083335f / 0.767327f, 0.01f);
    // A model without collision data keeps the defaults.
    CZones* zones = ZonesCreate(s_zcRect, 0);
    ZoneModel* none = ZoneModelGet(zones, u"Models/NoSuchModel.mdl");
    EXPECT_EQ(none->collisionRadius, 0.0f);
    EXPECT_EQ(none->drawDistance, 3000.0f);
    // Lookup ignores case and returns the record made by the first call, not a second one.
    EXPECT_EQ(ZoneModelGet(zones, u"models/nosuchmodel.MDL"), none);
    ZonesDestroy(zones);
}
