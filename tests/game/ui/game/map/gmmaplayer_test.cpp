// The map window's layers: the map image cut into DXT1 tiles, marker atlas
// pages and cells, the flags' near rule and the observer's agent dots.
#include "tests/game/ui/game/map/gmmapwindowtest.h"

#include "base/rtl/file.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgtga.h"
#include "game/agentview/avrecord.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"

#include <cstring>

namespace {

// The record of a hero's flag message (0x1000009e).
struct MapLayerTestHeroFlag
{
    uint32_t agent;
    float x, y;
    uint32_t plane, word;
};

// A DXT1 image whose every block holds its own non-zero bytes.
std::vector<uint8_t> MapLayerTestImage(unsigned width, unsigned height)
{
    const unsigned bw = width / 4, bh = (height + 3) / 4;
    std::vector<uint8_t> image(size_t(bw) * bh * MAP_IMAGE_BLOCK_BYTES);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(1 + (i * 7 + i / MAP_IMAGE_BLOCK_BYTES) % 251);
    return image;
}

} // namespace

// A 300 x 300 image makes 2 x 2 tiles: each block is the source's block at
// its place, and zero blocks lie only beyond the image's right and bottom
// edge, in the last tile column and row.
TEST(MapImageTiles, ZeroBlocksOnlyBeyondTheImage)
{
    const unsigned size = 300, blocks = size / 4; // 75 blocks
    const std::vector<uint8_t> image = MapLayerTestImage(size, size);
    ASSERT_EQ(MapImageTileCount(size), 2u);
    ASSERT_EQ(MapImageTileCount(256), 1u);
    std::vector<uint8_t> tile(MAP_IMAGE_TILE_BLOCKS * MAP_IMAGE_TILE_BLOCKS *
                              MAP_IMAGE_BLOCK_BYTES);
    const uint8_t zero[MAP_IMAGE_BLOCK_BYTES] = {};
    for (unsigned row = 0; row < 2; ++row) {
        for (unsigned column = 0; column < 2; ++column) {
            MapImageCutTile(image.data(), size, size, column, row, tile.data());
            unsigned zeroBlocks = 0;
            for (unsigned by = 0; by < MAP_IMAGE_TILE_BLOCKS; ++by) {
                for (unsigned bx = 0; bx < MAP_IMAGE_TILE_BLOCKS; ++bx) {
                    const uint8_t* block =
                        &tile[(by * MAP_IMAGE_TILE_BLOCKS + bx) * MAP_IMAGE_BLOCK_BYTES];
                    const unsigned sx = column * 64 + bx, sy = row * 64 + by;
                    if (sx < blocks && sy < blocks) {
                        ASSERT_EQ(std::memcmp(block,
                                              &image[(sy * blocks + sx) * MAP_IMAGE_BLOCK_BYTES],
                                              MAP_IMAGE_BLOCK_BYTES),
                                  0)
                            << column << "," << row << " " << bx << "," << by;
                    } else {
                        ASSERT_EQ(std::memcmp(block, zero, MAP_IMAGE_BLOCK_BYTES), 0);
                        ++zeroBlocks;
                    }
                }
            }
            // 64 x 64 blocks, of which 11 x 11 hold image in the last tile.
            const unsigned kept = (column ? 11 : 64) * (row ? 11 : 64);
            EXPECT_EQ(zeroBlocks, 64 * 64 - kept) << column << "," << row;
        }
    }
}

// The image layer reads the map image from the content archive: a DXT1
// image of 300 x 300 becomes 2 x 2 tiles under one grid model; an image in
// another format, or none, gives a layer that draws nothing.
TEST_F(MapWindowTest, TheImageLayerTilesADxt1MapImage)
{
    const std::vector<uint8_t> blocks = MapLayerTestImage(300, 300);
    const uint8_t* levels[1] = {blocks.data()};
    TArray<uint8_t> dds, tga;
    ASSERT_TRUE(ImgDdsWrite(levels, nullptr, GR_FORMAT_DXT1, ImgDims{300, 300}, 1, &dds));
    const std::vector<uint8_t> argb(64 * 64 * 4, 0x80);
    const uint8_t* argbLevels[1] = {argb.data()};
    ImgTgaWrite(argbLevels, nullptr, GR_FORMAT_ARGB8888, ImgDims{64, 64}, 1, &tga);
    const struct
    {
        uint32_t fileId;
        const TArray<uint8_t>* bytes;
    } files[] = {{0x7A300, &dds}, {0x7A301, &tga}};
    for (const auto& file : files) {
        unsigned error = 0;
        HFile out = FileOpenStream(m_env.Archive(), file.fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, file.bytes->Ptr(), file.bytes->Count());
        HandleClose(out);
    }
    CMapWindowCamera camera(0, Place());
    {
        CMapImageLayer layer(&camera, 0x7A300);
        EXPECT_EQ(layer.m_columns, 2u);
        EXPECT_EQ(layer.m_rows, 2u);
        EXPECT_TRUE(layer.m_tiles);
        EXPECT_TRUE(layer.m_border);
    }
    for (const uint32_t fileId : {0x7A301u, 0u}) {
        CMapImageLayer layer(&camera, fileId);
        EXPECT_FALSE(layer.m_tiles) << fileId;
    }
}

// The 17th marker opens a second atlas page; a marker removed and put back
// keeps its cell, hidden meanwhile; a huge marker id costs one record.
TEST_F(MapWindowTest, MarkersFillAtlasPagesOfSixteen)
{
    CMapWindowPlace place = Place();
    CMapWindowCamera camera(0, place);
    for (uint32_t id = 1; id <= 16; ++id)
        PutMarker(id, float(id) * 96, 0);
    CMapMarkerLayer layer(&camera);
    EXPECT_EQ(layer.m_pages.size(), 1u);
    PutMarker(17, 0, 0);
    layer.MarkerChanged(17);
    ASSERT_EQ(layer.m_pages.size(), 2u);
    EXPECT_EQ(layer.m_records.at(17).slot, 16u);
    layer.Update(0);
    ASSERT_TRUE(layer.m_model);
    EXPECT_TRUE(layer.m_pages[0].geoset && layer.m_pages[1].geoset);

    const uint32_t slot = layer.m_records.at(3).slot;
    RemoveMarker(3);
    layer.MarkerChanged(3);
    EXPECT_FALSE(layer.m_records.at(3).shown);
    EXPECT_FALSE(layer.m_pages[0].geoset); // the page is rebuilt
    EXPECT_TRUE(layer.m_pages[1].geoset);
    layer.Update(0);
    PutMarker(3, 96, 96);
    layer.MarkerChanged(3);
    EXPECT_EQ(layer.m_records.at(3).slot, slot);
    EXPECT_TRUE(layer.m_records.at(3).shown);

    PutMarker(4000, 0, 0);
    layer.MarkerChanged(4000);
    EXPECT_EQ(layer.m_records.size(), 18u);
    EXPECT_EQ(layer.m_records.at(4000).slot, 17u);
}

// The marker layer follows the character client's marker messages through
// the window's registration.
TEST_F(MapWindowTest, MarkerMessagesReachTheLayer)
{
    CMapWindow* window = Open();
    auto* layer = dynamic_cast<CMapMarkerLayer*>(window->m_layers.back());
    ASSERT_TRUE(layer);
    // Delivered as the frame system delivers a UI message to the window.
    PutMarker(7, 0, 0);
    const uint32_t id = 7;
    window->OnUiMessage(CHAR_UI_MSG_MARKER_CHANGED, &id);
    ASSERT_EQ(layer->m_records.count(7), 1u);
    MapWindowUpdate(window, 0.01f);
    EXPECT_TRUE(layer->m_model);
}

// A flag within 384 game units of a shown marker takes the art's second
// row; away from it, or without one, the first.
TEST_F(MapWindowTest, FlagsNearAShownMarkerUseTheSecondRow)
{
    CMapWindowCamera camera(0, Place());
    PutMarker(1, 1000, 1000);
    CMapFlagLayer layer(&camera);
    EXPECT_FALSE(layer.m_flags[0].near); // no party flag: hidden
    struct Case
    {
        float x, y;
        bool near;
    } cases[] = {{1000, 1000, true}, {1383, 1000, true}, {1000, 1384, false}, {-500, 0, false}};
    for (const Case& c : cases) {
        layer.SetFlag(0, c.x, c.y);
        EXPECT_EQ(layer.m_flags[0].near, c.near) << c.x << ", " << c.y;
    }
    // The party flag message moves flag 0.
    const float point[4] = {1100, 1000, 0, 0};
    layer.UiMessage(CHAR_UI_MSG_MAP_POINT, point);
    EXPECT_TRUE(layer.m_flags[0].near);
    EXPECT_EQ(layer.m_flags[0].point[0], 1100);
    // A hero flag for a hero not in the (empty) table moves flag 1.
    const MapLayerTestHeroFlag hero = {77, 5000, 5000, 0, 0};
    layer.UiMessage(CHAR_UI_MSG_HERO_FLAG, &hero);
    EXPECT_EQ(layer.m_flags[1].point[0], 5000);
    EXPECT_FALSE(layer.m_flags[1].near);
}

// A hero's flag goes to the hero's place in the hero table plus one; a flag
// message for a hero not in the table, while two heroes are listed, moves
// flag 3; with three listed it would be flag 4, which does not exist.
TEST_F(MapWindowTest, HeroFlagsFollowTheHeroTable)
{
    for (const uint32_t hero : {4u, 5u}) {
        const uint32_t add[9] = {0x72, hero, 20, 1, 2, 100, 200, 3, 0};
        CharCliOnHeroDataAdd(add, nullptr);
        const uint32_t activate[5] = {0x71, hero, 26 + hero, 33, 1};
        CharCliOnHeroActivate(activate, nullptr);
    }
    ASSERT_EQ(CharCliHeroGetCount(), 2u);
    CMapWindowCamera camera(0, Place());
    CMapFlagLayer layer(&camera);
    MapLayerTestHeroFlag flag = {31, 100, 200, 0, 0};
    layer.UiMessage(CHAR_UI_MSG_HERO_FLAG, &flag);
    EXPECT_EQ(layer.m_flags[2].point[0], 100);
    flag = {99, 300, 400, 0, 0};
    layer.UiMessage(CHAR_UI_MSG_HERO_FLAG, &flag);
    EXPECT_EQ(layer.m_flags[3].point[0], 300);
    EXPECT_TRUE(std::isinf(layer.m_flags[1].point[0]));
    CharCliHeroReset();
}

// Every collected agent gets one quad of four vertices, once for each
// category whose filter it passes.
TEST_F(MapWindowTest, AgentDotsAreFourVerticesAnAgent)
{
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    CMapWindowCamera camera(0, Place());
    CMapAgentLayer layer(&camera);
    layer.Update(0.01f);
    EXPECT_EQ(layer.m_vertexCount, 0u);
    AddAgents(); // two characters
    layer.Update(0.01f);
    // A character view passes five of the seven category filters.
    EXPECT_EQ(layer.m_agents.size(), 10u);
    EXPECT_EQ(layer.m_vertexCount, 40u);
    // The second character stands 100 game units east of the first.
    EXPECT_NEAR(layer.m_boundsMax[0] - layer.m_boundsMin[0], 100.0f / 96, 1e-4);
}

// A click or hover picks the nearest point within the radius (the later of
// two as near) and nothing beyond it; the radius is on the screen, so a
// closer zoom narrows it on the map.
TEST_F(MapWindowTest, APickTakesTheNearestPointWithinTheRadius)
{
    CMapWindowCamera camera(0, Place()); // looks at (1050, 2050)
    const float cx = 1050, cy = 2050;
    CMapLayerPick pick(camera, 0, 0, 10);
    pick.Offer(1, cx + 8, cy);
    pick.Offer(2, cx, cy - 6);
    pick.Offer(3, cx + 1, cy + 11);
    EXPECT_EQ(pick.Found(), 2u);
    pick.Offer(4, cx + 6, cy);
    EXPECT_EQ(pick.Found(), 4u);

    CMapLayerPick beyond(camera, 0, 0, 10);
    beyond.Offer(5, cx + 7.1f, cy + 7.1f);
    EXPECT_EQ(beyond.Found(), 0u);

    GmContextGet()->mapZoom = 2;
    CMapLayerPick zoomed(camera, 0, 0, 10);
    zoomed.Offer(6, cx + 6, cy);
    EXPECT_EQ(zoomed.Found(), 0u);
    zoomed.Offer(7, cx + 4, cy);
    EXPECT_EQ(zoomed.Found(), 7u);
}
