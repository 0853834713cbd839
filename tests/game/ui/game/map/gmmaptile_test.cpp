// The tile cache and the fog: tiles of the visible chunks loaded at once on
// the first look and streamed with a fade later, waiting for content that
// has not arrived, evicted 10 seconds out of view; the fog's corner shares
// and the satellite layer's DXT3 alpha, written without touching a colour
// bit (read back and decoded with libsquish).
#include "tests/game/ui/game/map/gmmapviewtest.h"

#include <squish.h>

namespace {

class MapTile : public CMapViewTest
{
  protected:
    void Open(float x0, float y0, float x1, float y1)
    {
        m_view = MapViewCreate(MAPVIEW_TEST_WORLD, 0);
        MapViewSetVisibleRect(m_view, x0, y0, x1, y1);
    }
    unsigned TileCount() const
    {
        unsigned n = 0;
        for (MapChunk* t = m_view->tileCache.tiles.Head(); t; t = m_view->tileCache.tiles.Next(t))
            ++n;
        return n;
    }
    const MapChunk* Tile(uint32_t x, uint32_t y) const
    {
        return MapTileCacheFind(&m_view->tileCache, x, y);
    }
};

// The alpha nibble of texel (i, j) of a block's explicit alpha.
unsigned Nibble(uint64_t alpha, unsigned i, unsigned j)
{
    return unsigned(alpha >> (4 * (4 * i + j)) & 15);
}

} // namespace

// Corner shares of the four blocks meeting at each corner, and the nibbles
// they give across a block.
TEST(MapFog, CornersAndNibbles)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        float corners[4];
        unsigned rows[4]; // nibbles of each row, j = 0..3, as 0xABCD
    };
    const Case cases[] = {
        {"nothing revealed", 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"all revealed", 0x1FF, {1, 1, 1, 1}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        // revealed with unrevealed neighbours on its right only
        {"right side unrevealed", 0xDB, {1, 0.5f, 1, 0.5f}, {0xFDB9, 0xFDB9, 0xFDB9, 0xFDB9}},
        {"the block alone", 0x10, {0.25f, 0.25f, 0.25f, 0.25f}, {0x3333, 0x3333, 0x3333, 0x3333}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float corners[4];
        MapFogCorners(c.mask, corners);
        EXPECT_EQ(std::vector<float>(corners, corners + 4),
                  std::vector<float>(c.corners, c.corners + 4));
        const uint64_t alpha = MapFogBlockAlpha(c.mask);
        for (unsigned i = 0; i < 4; ++i) {
            unsigned row = 0;
            for (unsigned j = 0; j < 4; ++j)
                row = row << 4 | Nibble(alpha, i, j);
            EXPECT_EQ(row, c.rows[i]) << "row " << i;
        }
    }
}

// Neighbourhood masks: bit k is block (bx - 1 + k % 3, by - 1 + k / 3);
// blocks off the grid are unrevealed and no bits give 0.
TEST(MapFog, NeighbourBits)
{
    std::vector<uint32_t> bits(2, 0); // 32 x 2 blocks
    bits[0] = 1u << 0 | 1u << 1;      // (0, 0), (1, 0)
    bits[1] = 1u << 0;                // (0, 1)
    EXPECT_EQ(MapAccumNeighbourBits(bits.data(), 2, 32, 2, 0, 0), 0x10u | 0x20u | 0x80u);
    EXPECT_EQ(MapAccumNeighbourBits(bits.data(), 2, 32, 2, 1, 1), 0x1u | 0x2u | 0x8u);
    EXPECT_EQ(MapAccumNeighbourBits(bits.data(), 2, 32, 2, 33, 0), 0u);
    EXPECT_EQ(MapAccumNeighbourBits(nullptr, 0, 32, 2, 0, 0), 0u);
}

// A view's first look builds the tiles whose content is at hand at once, at
// full alpha; a chunk whose file has not arrived is asked of the file
// servers and waits; once it arrives it is built and fades in over 0.25 s.
TEST_F(MapTile, FirstLookAtOnceThenStreamedWithAFade)
{
    WriteChunk(0, 0);
    WriteChunk(1, 0);
    Open(0, 0, 1000, 400); // chunks 0..2 of rows 0..1
    const MapChunk* first = Tile(0, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->model);
    EXPECT_EQ(first->fadeTime, 0.0f);
    EXPECT_TRUE(Tile(1, 0)->model);
    ASSERT_TRUE(Tile(2, 0));
    EXPECT_FALSE(Tile(2, 0)->model);
    EXPECT_EQ(TileCount(), 6u);
    EXPECT_NE(std::find(s_requested.begin(), s_requested.end(), ChunkFile(2, 0)),
              s_requested.end());

    Update(0.1f);
    EXPECT_FALSE(Tile(2, 0)->model) << "waits for its content";
    WriteChunk(2, 0);
    ASSERT_TRUE(UpdateUntilBuilt(2, 0));
    EXPECT_EQ(Tile(2, 0)->fadeTime, MAP_TILE_FADE_SECONDS);
    Update(0.1f);
    EXPECT_FLOAT_EQ(Tile(2, 0)->fadeTime, 0.15f);
    EXPECT_EQ(m_view->tileCache.fadeList.Head(), Tile(2, 0));
    Update(0.2f);
    EXPECT_FALSE(m_view->tileCache.fadeList.Head()) << "faded in";
}

// Chunks off the world's grid get no records; a tile out of view is kept for
// 10 seconds, then released and loaded again when it comes back.
TEST_F(MapTile, GridEdgesAndEviction)
{
    WriteChunk(0, 0);
    Open(-1500, -1500, 100, 100); // chunks -3..1 of rows -3..1
    EXPECT_EQ(TileCount(), 4u);
    for (MapChunk* t = m_view->tileCache.tiles.Head(); t; t = m_view->tileCache.tiles.Next(t))
        EXPECT_TRUE(t->x <= 1 && t->y <= 1) << t->x << ", " << t->y;
    ASSERT_TRUE(Tile(0, 0));
    EXPECT_TRUE(Tile(0, 0)->model);

    MapViewSetVisibleRect(m_view, 1100, 2100, 1200, 2200); // chunks (2..3, 4..5)
    Update(9.9f);
    EXPECT_TRUE(Tile(0, 0)) << "kept within 10 seconds";
    Update(0.1f);
    EXPECT_FALSE(Tile(0, 0));
    MapViewSetVisibleRect(m_view, 0, 0, 100, 100);
    ASSERT_TRUE(Tile(0, 0));
    EXPECT_FALSE(Tile(0, 0)->model) << "streamed again, not at once";
    EXPECT_TRUE(UpdateUntilBuilt(0, 0));
}

// A device that cannot draw the tile material switches tiles off for the
// view: no tile is built or created after it.
TEST_F(MapTile, RefusedMaterialStopsStreaming)
{
    WriteChunk(0, 0);
    WriteChunk(1, 0);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 1);
    Open(0, 0, 100, 100);
    DdiRecord::ForceResult(DDI_CMD_VALIDATE_SHADER, 0);
    EXPECT_EQ(m_view->tileCache.m_materialFlags, MAP_MATERIAL_REFUSED);
    EXPECT_FALSE(Tile(0, 0)->model);
    MapViewSetVisibleRect(m_view, 600, 0, 700, 100);
    Update(0.1f);
    EXPECT_FALSE(Tile(1, 0));
}

// The satellite layer takes the fog as alpha only: every colour half stays
// the satellite file's bit for bit, every alpha half is the block's fog; an
// independent decoder reads the nibbles as alpha.
TEST_F(MapTile, SatelliteFogKeepsTheColour)
{
    const std::vector<uint64_t> source0 = BlocksOfDds(WriteSatellite(0));
    const std::vector<uint64_t> source1 = BlocksOfDds(WriteSatellite(1));
    MapTestExplore(MAPVIEW_TEST_BLOCKS_X, MAPVIEW_TEST_BLOCKS_Y, {{10, 10}, {20, 70}});
    m_view = MapViewCreate(MAPVIEW_TEST_WORLD, 0);
    unsigned wordCount = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&wordCount);
    const uint32_t side = MAPVIEW_TEST_SATELLITE / 4;
    for (unsigned t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const std::vector<uint64_t> blocks = SatelliteBlocks(t);
        const std::vector<uint64_t>& source = t ? source1 : source0;
        ASSERT_EQ(blocks.size(), source.size());
        unsigned revealed = 0;
        for (uint32_t by = 0; by < side; ++by) {
            for (uint32_t bx = 0; bx < side; ++bx) {
                const size_t b = 2 * (size_t(by) * side + bx);
                ASSERT_EQ(blocks[b + 1], source[b + 1]) << "colour of block " << bx << ", " << by;
                const uint32_t mask = MapAccumNeighbourBits(bits, wordCount, MAPVIEW_TEST_BLOCKS_X,
                                                            MAPVIEW_TEST_BLOCKS_Y, int32_t(bx),
                                                            int32_t(by + t * side));
                ASSERT_EQ(blocks[b], MapFogBlockAlpha(mask)) << "alpha of " << bx << ", " << by;
                revealed += mask != 0;
            }
        }
        EXPECT_GT(revealed, 0u);
    }
    // Block (12, 10) is revealed with unrevealed blocks on its right only:
    // decoded, its rows run 15, 13, 11, 9 sixteenths... of 255.
    const std::vector<uint64_t> blocks = SatelliteBlocks(0);
    uint8_t rgba[16 * 4];
    squish::Decompress(rgba, &blocks[2 * (10 * side + 11)], squish::kDxt3);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(rgba[4 * (4 * i + j) + 3], (15 - 2 * j) * 17) << i << ", " << j;
}

// A refresh of a rectangle 12 texels wide is written 16 wide: the block
// beyond the rectangle takes its fog too.
TEST_F(MapTile, UpdateGrowsToAPowerOfTwo)
{
    WriteSatellite(0);
    WriteSatellite(1);
    MapTestExplore(MAPVIEW_TEST_BLOCKS_X, MAPVIEW_TEST_BLOCKS_Y, {});
    m_view = MapViewCreate(MAPVIEW_TEST_WORLD, 0);
    EXPECT_EQ(SatelliteBlocks(0)[2 * 3], 0u);
    CharCliPlay("send 0x8b 1 1"); // blocks (0..2, 0..2)
    MapViewUpdateSatelliteAlpha(m_view, 0, 0, 12, 4);
    const std::vector<uint64_t> blocks = SatelliteBlocks(0);
    unsigned wordCount = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&wordCount);
    const auto fog = [&](int32_t bx, int32_t by) {
        return MapFogBlockAlpha(MapAccumNeighbourBits(bits, wordCount, MAPVIEW_TEST_BLOCKS_X,
                                                      MAPVIEW_TEST_BLOCKS_Y, bx, by));
    };
    const size_t side = MAPVIEW_TEST_SATELLITE / 4;
    EXPECT_EQ(blocks[2 * 2], fog(2, 0));
    EXPECT_NE(fog(3, 0), 0u);
    EXPECT_EQ(blocks[2 * 3], fog(3, 0)) << "block 3 (texels 12 to 15) written as well";
    EXPECT_EQ(blocks[2 * (side + 3)], 0u) << "the next block row is outside";
}

// Chunk files go through the image library's checked readers: content that
// does not decode, or an image the device cannot take as a texture, is
// logged and leaves its tile empty.
TEST_F(MapTile, BadChunkImagesAreRefused)
{
    CGrLogCapture log;
    WriteFile(ChunkFile(0, 0), std::vector<uint8_t>(64, 0x5A));
    WriteFile(ChunkFile(1, 0), Dds(GR_FORMAT_DXT1, 12, 1));
    WriteChunk(2, 0);
    Open(0, 0, 1100, 100);
    EXPECT_FALSE(Tile(0, 0)->model);
    EXPECT_FALSE(Tile(0, 0)->file) << "closed after the failed decode";
    EXPECT_FALSE(Tile(1, 0)->model);
    EXPECT_TRUE(Tile(2, 0)->model);
    EXPECT_EQ(log.Count("cannot be decoded"), 1u);
    EXPECT_EQ(log.Count("chunk image of 12 x 12 refused"), 1u);
}
