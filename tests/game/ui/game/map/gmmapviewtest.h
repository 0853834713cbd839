// The map view's fixture: a device of the recording back end, a scratch
// archive with the test world's chunk and satellite images written by the
// image library's writers, and the character client's explored blocks.
#pragma once

#include "game/ui/game/map/gmmapviewint.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/game/ui/game/map/gmmaptest.h"

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// World 1: 4 x 8 chunks, parchment 1 x 2, satellite 1 x 2 textures of 256
// texels; its accumulated map is 64 blocks wide.
const uint32_t MAPVIEW_TEST_WORLD = 1;
const uint32_t MAPVIEW_TEST_SATELLITE = 256;
const uint32_t MAPVIEW_TEST_BLOCKS_X = 64;
const uint32_t MAPVIEW_TEST_BLOCKS_Y = 128;

class CMapViewTest : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        MapTestResetClients();
        m_device = MakeDevice();
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
        GrTextureSetModificationLimit(false);
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        s_requested.clear();
        MapTileSetDownloadFunc([](uint32_t fileId) { s_requested.push_back(fileId); });
    }
    void TearDown() override
    {
        if (m_view)
            MapViewDestroy(m_view);
        MapViewSetDrawObserver(nullptr);
        MapTileSetDownloadFunc(nullptr);
        GrTextureSetModificationLimit(true);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        MapTestResetClients();
        CGrTest::TearDown();
    }

    void WriteFile(uint32_t fileId, const std::vector<uint8_t>& bytes)
    {
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    // A one-level DDS image of blocks filled from a seed.
    static std::vector<uint8_t> Dds(unsigned format, uint32_t size, uint32_t seed)
    {
        GrImageBits bits = GrImageAlloc(format, GrDims{size, size}, 1, nullptr);
        const size_t bytes = size_t(size / 4) * (size / 4) * (format == GR_FORMAT_DXT1 ? 8 : 16);
        auto* p = static_cast<uint8_t*>(bits[0]);
        uint32_t x = seed * 2654435761u + 1;
        for (size_t i = 0; i < bytes; ++i) {
            x = x * 1103515245u + 12345u;
            p[i] = uint8_t(x >> 16);
        }
        TArray<uint8_t> out;
        EXPECT_TRUE(
            GrImageSaveToMemory(&out, u"image.dds", bits, nullptr, format, GrDims{size, size}, 1));
        GrImageFree(bits);
        return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
    }
    static uint32_t ChunkFile(uint32_t x, uint32_t y)
    {
        return ConstWorldMapGetChunkFile(MAPVIEW_TEST_WORLD, ConstWorldChunk{x, y});
    }
    void WriteChunk(uint32_t x, uint32_t y)
    {
        WriteFile(ChunkFile(x, y), Dds(GR_FORMAT_DXT1, MAP_CHUNK_PIXELS, x + 16 * y));
    }
    // The satellite image of texture (0, y), DXT3 with random blocks.
    std::vector<uint8_t> WriteSatellite(uint32_t y)
    {
        std::vector<uint8_t> dds = Dds(GR_FORMAT_DXT3, MAPVIEW_TEST_SATELLITE, 100 + y);
        WriteFile(ConstWorldMapGetSatelliteFile(MAPVIEW_TEST_WORLD, ConstWorldChunk{0, y}), dds);
        return dds;
    }
    // The level-0 blocks of a satellite texture as the device would get them.
    std::vector<uint64_t> SatelliteBlocks(unsigned index)
    {
        const std::u16string path = m_dir.Path(u"sat" + std::u16string(1, u'0' + index) + u".dds");
        EXPECT_TRUE(GrTextureSave(m_view->satelliteTextures[index], path.c_str()));
        return Blocks(path.c_str());
    }
    static std::vector<uint64_t> Blocks(const char16_t* path)
    {
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims{};
        if (!GrImageLoadFromFile(path, &bits, nullptr, &format, &dims, &levels))
            return {};
        EXPECT_EQ(format, unsigned(GR_FORMAT_DXT3));
        std::vector<uint64_t> blocks(size_t(dims.x / 4) * (dims.y / 4) * 2);
        std::memcpy(blocks.data(), bits[0], blocks.size() * 8);
        GrImageFree(bits);
        return blocks;
    }
    static std::vector<uint64_t> BlocksOfDds(const std::vector<uint8_t>& dds)
    {
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims{};
        if (!GrImageLoadFromMemory(uint32_t(dds.size()), dds.data(), &bits, nullptr, &format,
                                   &dims, &levels))
            return {};
        std::vector<uint64_t> blocks(size_t(dims.x / 4) * (dims.y / 4) * 2);
        std::memcpy(blocks.data(), bits[0], blocks.size() * 8);
        GrImageFree(bits);
        return blocks;
    }
    void Update(float seconds)
    {
        MapViewUpdate(m_view, seconds);
        GrDeviceFlush(m_device);
    }
    // Updates without time passing until the tile of chunk (x, y) is built
    // (its file's read runs on the archive's thread); false after 5 s.
    bool UpdateUntilBuilt(uint32_t x, uint32_t y)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            Update(0.0f);
            const MapChunk* tile = MapTileCacheFind(&m_view->tileCache, x, y);
            if (tile && tile->model)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
    CMapView* m_view = nullptr;
    static inline std::vector<uint32_t> s_requested;
};
