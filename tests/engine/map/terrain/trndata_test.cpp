// The terrain chunk: Stripped payloads from the map tool bloat to the tool's
// Bloated bytes and import into the grids; corrupt payloads fail cleanly.
#include "base/rtl/rtllog.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mstag.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trndata.h"
#include "tools/mapfile/mapterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

namespace {

// Guards s_trnDataLog while the sink appends to it and while LogCaptureEnd copies it out.
std::mutex s_trnDataLogLock;
std::string s_trnDataLog;

// Each UTF-16 unit is narrowed to one char, which is enough for the ASCII phrases the tests search
// for. The newline keeps consecutive messages apart, so a search cannot match across two of them.
void TrnDataLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> hold(s_trnDataLogLock);
    for (; *text; ++text)
        s_trnDataLog.push_back(char(*text));
    s_trnDataLog.push_back('\n');
}

void LogCaptureBegin()
{
    // Cleared before the sink is added, so the text holds only what is logged between this call
    // and LogCaptureEnd.
    s_trnDataLog.clear();
    LogRepeatClear();
    LogAddSink(TrnDataLogSink);
}

// Returns a copy, so the caller's text outlives the clear in the next LogCaptureBegin. Each
// LogCaptureBegin needs this call, or the sink stays registered for the tests that follow.
std::string LogCaptureEnd()
{
    LogRemoveSink(TrnDataLogSink);
    std::lock_guard<std::mutex> hold(s_trnDataLogLock);
    return s_trnDataLog;
}

// A path list holding nothing but its terminator, for imports that do not look at textures.
const char16_t s_trnDataNoPaths[1] = {0};

// The map rectangle that fits the dimensions at 96 units a sample, starting away from the origin.
// For 64 x 96 samples it is {-1000, 500, 5144, 9716}. Bloating compares it with the dimensions in
// the payload, so a changed dimsX or dimsY alone is enough to provoke a mismatch.
TrnWorldRect TrnDataRect(const MapFileTerrain& t)
{
    return {-1000, 500, -1000 + 96.0f * float(t.dimsX), 500 + 96.0f * float(t.dimsY)};
}

// Builds a repeatable terrain: the standard fixes the mt19937 sequence, so a seed gives the same
// draws everywhere. Both dimensions must be multiples of 32, because the chunk count comes from
// whole divisions; 64 x 96 gives 2 * 3 = 6 chunks.
MapFileTerrain TrnDataSample(unsigned dimsX, unsigned dimsY, unsigned seed)
{
    MapFileTerrain t;
    t.dimsX = dimsX;
    t.dimsY = dimsY;
    t.elevation = 90;
    t.shadowColor = 0x1234;
    std::mt19937 random(seed);
    size_t n = size_t(dimsX) * dimsY;
    t.heights.resize(n);
    t.tileIds.resize(n);
    t.variants.resize(n);
    for (unsigned y = 0; y < dimsY; ++y)
        for (unsigned x = 0; x < dimsX; ++x) {
            size_t i = size_t(y) * dimsX + x;
            // Smooth hills of up to 400 units with whole-number noise of 0 to 8 on top, so
            // neighbouring heights differ irregularly.
            t.heights[i] = -400.0f * std::sin(float(x) / 9.0f) * std::cos(float(y) / 13.0f) +
                           float(random() % 9);
            // Patches of 5 x 7 samples with ids 0 to 2, which stay below the three tile types set
            // further down.
            t.tileIds[i] = uint8_t((x / 5 + y / 7) % 3);
            // Variants must fit two bits, since the map packs four of them into a byte.
            t.variants[i] = uint8_t(random() % 4);
        }
    t.tileTypes = {2, 0, 1};
    t.tileValues = {4, 8, 0x7C};
    unsigned chunks = (dimsX / 32) * (dimsY / 32);
    t.shadowMasks.resize(chunks);
    t.quadMasks.resize(chunks);
    for (unsigned c = 0; c < chunks; ++c) {
        t.shadowMasks[c].assign(TRN_SHADOW_MASK_BYTES, 0);
        // A block of set bits whose position and pattern depend on the chunk: it starts one row
        // lower for each chunk, and the byte goes 0xF0, 0x78, 0x3C, 0x1E. A mask stored under the
        // wrong chunk then fails to compare. Each mask row is 34 bytes.
        for (unsigned row = 20 + c; row < 90 + c; ++row)
            for (unsigned b = 3; b < 20; ++b)
                t.shadowMasks[c][row * 34 + b] = uint8_t(0xF0 >> (c % 4));
        t.quadMasks[c].fill(0);
        // One marked byte at the chunk's own index, so swapped quad masks show up as well.
        t.quadMasks[c][c % 128] = 0x81;
    }
    return t;
}

// Bloats against the rectangle derived from t, which may deliberately differ from the payload. The
// output is copied on failure too, so callers must look at the result before using the bytes.
// Without outHeights the bloat gets a null heights array.
bool TrnDataBloatBytes(const MapFileTerrain& t, const MapBytes& stripped, MapBytes* out,
                       std::vector<float>* outHeights = nullptr)
{
    Progress progress;
    progress.Init(nullptr, nullptr);
    TArray<uint8_t> buffer;
    TArray<float> heights;
    // Three stale entries stand in for an earlier result; a failed bloat that left the array alone
    // would hand back three heights instead of none.
    heights.SetCount(3); // dropped whatever the result
    bool ok = TrnDataBloat(TrnDataRect(t), stripped.data(), unsigned(stripped.size()), &progress,
                           &buffer, outHeights ? &heights : nullptr);
    out->assign(buffer.Ptr(), buffer.Ptr() + buffer.Count());
    if (outHeights)
        outHeights->assign(heights.Ptr(), heights.Ptr() + heights.Count());
    return ok;
}

// Returns null when the import fails. Otherwise the caller owns the terrain and must pass it to
// TrnDestroy.
CTerrain* TrnDataImportBytes(const MapFileTerrain& t, const MapBytes& bloated, uint32_t flags = 0,
                             const char16_t* paths = s_trnDataNoPaths)
{
    Progress progress;
    progress.Init(nullptr, nullptr);
    return TrnCreate(TrnDataRect(t), flags, unsigned(bloated.size()), bloated.data(), paths,
                     &progress);
}

// Offset of the payload of the n-th Bloated record (after the signature).
size_t TrnDataRecord(const MapBytes& bloated, unsigned index)
{
    // The walk starts behind the 8 signature bytes and steps over one whole record at a time.
    const uint8_t* p = bloated.data() + 8;
    for (unsigned i = 0; i < index; ++i)
        EXPECT_TRUE(MsChunkSkipRecord(MAP_STAGE_BLOAT, &p, bloated.data() + bloated.size()));
    // The 5 bytes are the record's own header, so the payload of record 0 starts at offset 13.
    return size_t(p - bloated.data()) + 5;
}

} // namespace

// Runs the whole path twice, without and with the shiny block: the stripped payload is bloated,
// compared byte for byte with the tool's output, imported, and then read back from the grids,
// chunk ranges and texture settings.
TEST(TrnData, StrippedTerrainBloatsToTheToolsBloatedBytesAndImports)
{
    for (bool shiny : {false, true}) {
        SCOPED_TRACE(shiny);
        MapFileTerrain t = TrnDataSample(64, 96, 1);
        t.shiny = shiny;
        t.shinyParams[1] = 12.5f;
        MapBytes bloated;
        std::vector<float> rows;
        ASSERT_TRUE(TrnDataBloatBytes(t, MapFileTerrainStripped(t), &bloated, &rows));
        ASSERT_EQ(bloated, MapFileTerrainBloated(t));
        // The heights handed on are the stored ones, row by row.
        EXPECT_EQ(rows, MapFileTerrainExpectedHeights(t));

        // The list is a run of zero-terminated names, closed by the literal's own extra zero. The
        // first name is the shiny texture and the other three belong to the three tiles.
        const char16_t paths[] = u"shine.dds\0grass.dds\0rock.dds\0sand.dds\0";
        CTerrain* terrain = TrnDataImportBytes(t, bloated, 0x08, paths);
        ASSERT_TRUE(terrain);
        EXPECT_EQ(terrain->dims.x, 64u);
        EXPECT_EQ(terrain->dims.y, 96u);
        EXPECT_EQ(terrain->m_gridDims.y, 3u);
        const CMapMgr& map = terrain->mapMgr;
        std::vector<float> expected = MapFileTerrainExpectedHeights(t);
        // The loops include 96 and 64 because the grids hold one more row and column than the
        // terrain has samples.
        for (unsigned y = 0; y <= 96; ++y)
            for (unsigned x = 0; x <= 64; ++x) {
                // The extra row and column repeat the edge.
                unsigned sx = x < 64 ? x : 63, sy = y < 96 ? y : 95;
                ASSERT_EQ(map.heights.Cell(x, y), expected[sy * 64 + sx]) << x << "," << y;
                ASSERT_EQ(map.tileIds.Cell(x, y), t.tileIds[sy * 64 + sx]);
                // Variants have no extra row or column, so only real samples are compared.
                if (x < 64 && y < 96) {
                    // Four variants share a byte, lowest bits first, and a row of 64 takes 16
                    // bytes. Sample (6, 1) is in byte 1 * 16 + 1 = 17, shifted down by 4.
                    ASSERT_EQ(map.tileVariants[y * 16 + x / 4] >> (2 * (x % 4)) & 3,
                              t.variants[y * 64 + x])
                        << x << "," << y;
                }
            }
        EXPECT_EQ(map.GetTileCount(), 3u);
        // Sample (5, 0) has tile id (5 / 5 + 0) % 3 = 1, and tileValues[1] is 8.
        EXPECT_EQ(TrnMapGetTileValue(terrain, 5, 0), 8u);
        EXPECT_EQ(map.tileTypes[0], 2);
        for (unsigned c = 0; c < 6; ++c) {
            uint8_t mask[TRN_SHADOW_MASK_BYTES];
            // Chunks are numbered row by row, two across, so chunk 3 is at (1, 1).
            ASSERT_TRUE(map.DecodeChunkShadow(c % 2, c / 2, mask));
            EXPECT_EQ(std::vector<uint8_t>(mask, mask + TRN_SHADOW_MASK_BYTES), t.shadowMasks[c]);
            EXPECT_EQ(map.m_shadows[c].quadMask[c % 128], 0x81);
        }
        // The chunk's range covers its 33 x 33 samples.
        float low = 1e9f, high = -1e9f;
        // Chunk 3 starts at sample (32, 32). Its last row, 64, is shared with the chunk below,
        // while its last column, 64, is the repeated edge.
        for (unsigned y = 32; y <= 64; ++y)
            for (unsigned x = 32; x <= 64; ++x) {
                low = std::min(low, map.heights.Cell(x, y));
                high = std::max(high, map.heights.Cell(x, y));
            }
        EXPECT_EQ(map.ranges[3].minimum, low);
        EXPECT_EQ(map.ranges[3].maximum, high);
        EXPECT_EQ(terrain->texMgr.haveShiny, shiny);
        // The parameter is set in the sample both times, but reaches the texture manager only if
        // the terrain is shiny.
        EXPECT_EQ(terrain->texMgr.shiny[1], shiny ? 12.5f : 0.0f);
        // Counts include the terminators: "shine.dds" takes 10, and the three tile names take 10 +
        // 9 + 9 = 28. The shiny path is split off even when the terrain is not shiny.
        EXPECT_EQ(terrain->texMgr.shinyPath.Count(), 10u);
        EXPECT_EQ(terrain->texMgr.texturePaths.Count(), 28u);
        // The 16-bit colour 0x1234 is repeated in both halves of the 32-bit value.
        EXPECT_EQ(terrain->texMgr.shadowColor, 0x12341234u);
        EXPECT_EQ(terrain->updateMgr.m_viewRange, 8u);
        // Writing the shadow records back gives the table again.
        TArray<uint8_t> records;
        map.WriteShadowRecords(&records);
        // Record 7 carries the shadow table. The comparison covers as many bytes as were written
        // back.
        size_t at = TrnDataRecord(bloated, 7);
        EXPECT_EQ(
            MapBytes(records.Ptr(), records.Term()),
            MapBytes(bloated.begin() + long(at), bloated.begin() + long(at + records.Count())));
        TrnDestroy(terrain);
    }
}

// With a single chunk, the last real row and column and their repeats all come from the same 32 x
// 32 samples.
TEST(TrnData, SmallestTerrainRepeatsItsEdges)
{
    MapFileTerrain t = TrnDataSample(32, 32, 2);
    MapBytes bloated;
    ASSERT_TRUE(TrnDataBloatBytes(t, MapFileTerrainStripped(t), &bloated));
    CTerrain* terrain = TrnDataImportBytes(t, bloated);
    ASSERT_TRUE(terrain);
    const CMapMgr& map = terrain->mapMgr;
    EXPECT_EQ(map.m_shadows.Count(), 1u);
    for (unsigned i = 0; i <= 32; ++i) {
        // At i = 32 this compares the corner (32, 32) with (31, 32), itself a repeat of row 31, so
        // the row index is clamped as well.
        EXPECT_EQ(map.heights.Cell(32, i), map.heights.Cell(31, i < 32 ? i : 31));
        EXPECT_EQ(map.intensities.Cell(i, 32), map.intensities.Cell(i < 32 ? i : 31, 31));
    }
    TrnDestroy(terrain);
}

// Overwrites dimensions and light elevation in an otherwise good header. The records behind it
// still describe 32 x 32 samples, and the logged text tells which check stopped the import.
TEST(TrnData, HeaderLimits)
{
    MapFileTerrain t = TrnDataSample(32, 32, 3);
    MapBytes good = MapFileTerrainBloated(t);
    struct Case
    {
        const char* name;
        uint32_t dimsX, dimsY;
        uint8_t elevation;
        const char* failure; // null: the header is accepted
    };
    // 4096 x 4096 passes the dimension check and fails only at the heights, which are too few for
    // it. One more row of chunks, 4096 + 32 = 4128, is already refused as a dimension, and 48 is
    // one and a half chunks.
    const Case cases[] = {
        {"a right angle", 32, 32, 254, nullptr},
        {"beyond a right angle", 32, 32, 255, "bad light"},
        {"0x1000000 samples", 4096, 4096, 10, "heights corrupt"},
        {"a chunk row more", 4096, 4128, 10, "bad dimensions"},
        {"not whole chunks", 48, 32, 10, "bad dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapBytes bytes = good;
        // Record 0 is the header: the width at offset 0, the height at 4 and the elevation as a
        // float at 12, all written here in little-endian order.
        size_t at = TrnDataRecord(bytes, 0);
        for (unsigned b = 0; b < 4; ++b) {
            bytes[at + b] = uint8_t(c.dimsX >> (8 * b));
            bytes[at + 4 + b] = uint8_t(c.dimsY >> (8 * b));
        }
        // 45720 is 254 * 180, so step 254 gives 282.743 / 180 = 1.5707964, a right angle, and step
        // 255 gives about 1.577, just beyond it.
        float elevation = float(double(c.elevation) * 282.74334716796875 / 45720.0);
        uint32_t bits;
        std::memcpy(&bits, &elevation, 4);
        for (unsigned b = 0; b < 4; ++b)
            bytes[at + 12 + b] = uint8_t(bits >> (8 * b));
        if (c.elevation == 254) {
            EXPECT_EQ(elevation, 1.5707964f);
        }
        LogCaptureBegin();
        CTerrain* terrain = TrnDataImportBytes(t, bytes);
        // The capture ends before the checks, because a failing ASSERT returns from the test and
        // would leave the sink registered.
        std::string log = LogCaptureEnd();
        if (!c.failure) {
            ASSERT_TRUE(terrain);
            // The cosine of the rounded right angle is tiny but not exactly zero, hence the
            // tolerance; the sine does round to 1.
            EXPECT_NEAR(terrain->texMgr.lightDir[0], 0.0f, 1e-6f);
            EXPECT_EQ(terrain->texMgr.lightDir[2], 1.0f);
            TrnDestroy(terrain);
        } else {
            EXPECT_FALSE(terrain);
            EXPECT_NE(log.find(c.failure), std::string::npos) << log;
            EXPECT_NE(log.find("Terrain: Failed to import data."), std::string::npos);
        }
    }
}

TEST(TrnData, CorruptPayloadsFailWithoutReadingPastThem)
{
    MapFileTerrain t = TrnDataSample(64, 32, 4);
    MapBytes stripped = MapFileTerrainStripped(t);
    MapBytes out;
    // Every truncation fails (the end record is the last byte), and hands
    // on no heights, also when they were decoded before the cut.
    std::vector<float> rows;
    // Tries each length up to 16 and then widens the step by a sixteenth of the length, so long
    // payloads stay quick; at 160 bytes the step is 11.
    for (size_t keep = 0; keep < stripped.size(); keep += 1 + keep / 16) {
        MapBytes cut(stripped.begin(), stripped.begin() + long(keep));
        EXPECT_FALSE(TrnDataBloatBytes(t, cut, &out, &rows)) << keep;
        EXPECT_TRUE(rows.empty()) << keep;
    }
    // Dimensions that disagree with the map rectangle.
    MapFileTerrain wide = t;
    // Only the rectangle is made from this copy; the payload still says 64.
    wide.dimsX = 96;
    LogCaptureBegin();
    EXPECT_FALSE(TrnDataBloatBytes(wide, stripped, &out));
    EXPECT_NE(LogCaptureEnd().find("disagree"), std::string::npos);
    // Shadow run bytes beyond their bound: the first chunk claims them all.
    {
        MapFileTerrain clear = t;
        clear.shadowMasks.clear();
        MapBytes bytes = MapFileTerrainStripped(clear);
        // Counts back from the end: one end byte, then two chunk entries of 4 + 544 + 128 = 676
        // bytes each. This lands on the first chunk's run length, right behind the tag.
        size_t shadowAt = bytes.size() - 1 - 2 * (4 + 2 * 272 + 128);
        ASSERT_EQ(bytes[shadowAt - 1], TRN_TAG_SHADOWS);
        ASSERT_EQ(bytes[shadowAt] | bytes[shadowAt + 1] << 8, 2 * 272);
        // The untouched payload must bloat, so that the failure below can only come from the
        // changed length.
        ASSERT_TRUE(TrnDataBloatBytes(clear, bytes, &out));
        // The first chunk's runs reach into the second chunk's entry.
        bytes[shadowAt] = uint8_t(2 * 272 + 200);
        // 744 is 0x02E8, which is 200 bytes more than the 544 the chunk has.
        bytes[shadowAt + 1] = uint8_t((2 * 272 + 200) >> 8);
        EXPECT_FALSE(TrnDataBloatBytes(clear, bytes, &out));
    }
    // A tile id at or beyond the tile count fails the import.
    MapFileTerrain bad = t;
    // Valid ids are 0 to 2. Bloating passes the id through, and the import is what refuses it.
    bad.tileIds[77] = 3;
    MapBytes bloated;
    ASSERT_TRUE(TrnDataBloatBytes(bad, MapFileTerrainStripped(bad), &bloated));
    EXPECT_FALSE(TrnDataImportBytes(bad, bloated));
    // Bloated records cut anywhere fail the import.
    MapBytes good = MapFileTerrainBloated(t);
    // The cuts fall right behind the signature, early in the records, in the middle, near the end,
    // and one byte short.
    for (size_t keep :
         {size_t(8), size_t(40), good.size() / 2, good.size() - 300, good.size() - 1}) {
        MapBytes cut(good.begin(), good.begin() + long(keep));
        EXPECT_FALSE(TrnDataImportBytes(t, cut)) << keep;
    }
}

TEST(TrnData, TileLists)
{
    // W = 1 and N = 255: (11 + 255 + 7) / 8 = 34 bytes.
    MapFileTerrain t = TrnDataSample(32, 32, 5);
    // 255 types, all 0 or 1, so that one bit per type is enough in the stripped list.
    t.tileTypes.assign(255, 0);
    for (unsigned i = 0; i < 255; i += 3)
        t.tileTypes[i] = 1;
    t.tileValues.assign(255, 0x44);
    MapBytes stripped = MapFileTerrainStripped(t);
    size_t height = MapFileHeightChunk(std::vector<float>(1024).data()).size();
    (void)height;
    // The heights start behind the 8-byte signature, 10 bytes of header record and their own tag
    // byte.
    size_t at = 8 + 10 + 1;
    const uint8_t* cursor = stripped.data() + at;
    std::vector<float> heights(1024);
    // The height data has no fixed length, so it is decoded just to move the cursor to its end.
    ASSERT_TRUE(
        TrnHeightDecode(&cursor, stripped.data() + stripped.size(), 32, 32, heights.data()));
    // Steps over one tag byte and one byte for each of the 32 x 32 samples.
    at = size_t(cursor - stripped.data()) + 1 + 1024;
    ASSERT_EQ(stripped[at], TRN_TAG_TILE_TYPES);
    EXPECT_EQ(stripped[at + 1 + 34], TRN_TAG_TILE_VALUES);
    MapBytes bloated;
    ASSERT_TRUE(TrnDataBloatBytes(t, stripped, &bloated));
    // In the bloated form the list is a count byte followed by one byte per type: 255, then 1 and
    // 0 for the first two tiles.
    size_t types = TrnDataRecord(bloated, 3);
    EXPECT_EQ(bloated[types], 255);
    EXPECT_EQ(bloated[types + 1], 1);
    EXPECT_EQ(bloated[types + 2], 0);

    // Surface values keep their low 7 bits.
    size_t values = TrnDataRecord(bloated, 4);
    // The first value follows the count byte; 0xFF must come back as 0x7F, and its neighbour 0x44
    // must stay as it was.
    bloated[values + 1] = 0xFF;
    CTerrain* terrain = TrnDataImportBytes(t, bloated);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->mapMgr.tileValues[0], 0x7Fu);
    EXPECT_EQ(terrain->mapMgr.tileValues[1], 0x44u);
    unsigned count = 0;
    TrnMapGetTiles(terrain, &count);
    EXPECT_EQ(count, 255u);
    TrnDestroy(terrain);
}

// Checks flat ground at three light elevations, then a slope lit from opposite sides. The first
// and last samples are read because they lie in corners, where neighbours are missing.
TEST(TrnData, IntensityFromTheLightElevation)
{
    TrnDims dims = {32, 32};
    std::vector<float> flat(1024, -250.0f);
    std::vector<uint8_t> out(1024);
    struct Case
    {
        double degrees;
        uint8_t intensity;
    };
    for (Case c : {Case{40, 251}, Case{90, 255}, Case{0, 0}}) {
        double radians = c.degrees * 3.14159265358979 / 180;
        float dir[3] = {float(std::cos(radians)), 0, float(std::sin(radians))};
        TrnComputeIntensity(dims, dir, flat.data(), out.data());
        EXPECT_EQ(out[0], c.intensity) << c.degrees;
        EXPECT_EQ(out[1023], c.intensity) << c.degrees;
    }
    // A slope facing the light is brighter than one facing away.
    std::vector<float> slope(1024);
    // Heights rise by 40 with each column and are equal along a column, so only the x part of the
    // light matters.
    for (unsigned i = 0; i < 1024; ++i)
        slope[i] = float(i % 32) * 40.0f;
    float dir[3] = {float(std::cos(0.7)), 0, float(std::sin(0.7))};
    TrnComputeIntensity(dims, dir, slope.data(), out.data());
    std::vector<uint8_t> back(1024);
    // Turning just the x part around keeps the elevation, so any difference comes from the slope.
    float away[3] = {-dir[0], 0, dir[2]};
    TrnComputeIntensity(dims, away, slope.data(), back.data());
    EXPECT_NE(out[5 * 32 + 5], back[5 * 32 + 5]);
}

TEST(TrnData, DamagedPayloadsNeverReadPastThemselves)
{
    // Random damage to real payloads: each bloat or import either succeeds
    // or fails, within its bytes (the sanitizers watch the reads).
    MapFileTerrain t = TrnDataSample(64, 32, 6);
    MapBytes stripped = MapFileTerrainStripped(t);
    MapBytes bloated = MapFileTerrainBloated(t);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(11);
    MapBytes out;
    for (unsigned round = 0; round < 100; ++round) {
        MapBytes s = stripped;
        // Flips one to four single bits. Two flips may cancel each other or hit harmless data, so
        // the result is not checked.
        for (unsigned n = 1 + random() % 4; n--;)
            s[random() % s.size()] ^= uint8_t(1u << (random() % 8));
        // The copies hold exactly the payload: no slack to read into.
        TrnDataBloatBytes(t, MapBytes(s.begin(), s.end()), &out);

        MapBytes b = bloated;
        // Offsets 8 to 67, leaving the signature alone here; the extra flip below may land
        // anywhere.
        for (unsigned n = 1 + random() % 4; n--;)
            b[8 + random() % 60] ^= uint8_t(1u << (random() % 8)); // the header and heights
        b[random() % b.size()] ^= uint8_t(1u << (random() % 8));
        // Damage can still leave an importable payload, and that terrain has to be freed.
        if (CTerrain* terrain = TrnDataImportBytes(t, b))
            TrnDestroy(terrain);
    }
}
