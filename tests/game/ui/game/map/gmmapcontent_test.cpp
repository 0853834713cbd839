// The map windows' test content (`content --map`) read through the map
// view's and the map window's own readers: the test map's chunk tiles, the
// parchment and the satellite of the test world, the divided world's
// frontier, the map image, the flags and the arrow, with nothing refused
// or logged on the way.
#include "tests/game/ui/game/map/gmmapviewtest.h"
#include "tests/game/ui/game/map/gmmapwindowtest.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "tools/content/contentmap.h"

#include <mutex>
#include <string>

namespace {

// Collects the warnings and errors logged while the content is read.
class CMapContentLog
{
  public:
    CMapContentLog()
    {
        Lines().clear();
        LogRepeatClear();
        LogAddSink(Sink);
    }
    ~CMapContentLog() { LogRemoveSink(Sink); }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string all;
        for (const std::u16string& line : Lines()) {
            std::string utf8(StrUtf8Bytes(line.c_str()) + 1, '\0');
            utf8.resize(StrToUtf8(utf8.data(), line.c_str(), unsigned(utf8.size())));
            all += utf8 + "\n";
        }
        return all;
    }

  private:
    static std::mutex& Mutex()
    {
        static std::mutex s_mutex;
        return s_mutex;
    }
    static std::vector<std::u16string>& Lines()
    {
        static std::vector<std::u16string> s_lines;
        return s_lines;
    }
    static void Sink(int severity, const char16_t* text)
    {
        if (severity < 2)
            return;
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(text);
    }
};

// The content, made once for every test of the binary.
const std::vector<ContentArtFile>& MapContentFiles()
{
    static const std::vector<ContentArtFile> s_files = ContentMapBuild();
    return s_files;
}

void MapContentWrite(HArchive archive)
{
    for (const ContentArtFile& file : MapContentFiles()) {
        unsigned error = 0;
        HFile out = FileOpenStream(archive, file.fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << file.fileId << ": " << error;
        FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
        HandleClose(out);
    }
}

class MapContent : public CMapViewTest
{
  protected:
    void SetUp() override
    {
        CMapViewTest::SetUp();
        MapContentWrite(m_archive);
    }
};

class MapContentWindow : public MapWindowTest
{
  protected:
    void SetUp() override
    {
        MapWindowTest::SetUp();
        MapContentWrite(m_env.Archive());
    }
};

} // namespace

// The test world under the test map (480, 600 to 544, 664, half explored):
// both chunk tiles are built at the first look, the parchment shows, and the
// satellite keeps the content's colour under the fog.
TEST_F(MapContent, TheTestWorldLoadsThroughTheView)
{
    CMapContentLog log;
    const ConstWorldData* world = ConstWorldGet(CONTENT_MAP_WORLD);
    const uint32_t S = world->chunkCX * MAP_CHUNK_PIXELS / 8 / world->satelliteCX;
    MapTestExplore(S / 4, S / 4 * world->satelliteCY, {{14, 18}, {14, 21}, {11, 18}, {11, 21}});
    m_view = MapViewCreate(CONTENT_MAP_WORLD, 0);
    MapViewSetVisibleRect(m_view, 480, 600, 544, 664);
    for (uint32_t x = 0; x < 2; ++x) {
        const MapChunk* tile = MapTileCacheFind(&m_view->tileCache, x, 1);
        ASSERT_TRUE(tile) << x;
        EXPECT_TRUE(tile->model) << "chunk " << x << ", 1";
    }
    EXPECT_EQ(m_view->tileCache.m_materialFlags, MAP_MATERIAL_VALID);
    EXPECT_TRUE(m_view->parchmentModel);
    Update(0.1f);
    MapViewRender(m_view);
    MapViewRenderMarker(m_view);
    GrDeviceFlush(m_device);

    // The satellite's colour halves are the content's, the fog's alpha
    // nonzero only around the explored blocks.
    const std::vector<ContentArtFile>& files = MapContentFiles();
    for (uint32_t t = 0; t < world->satelliteCY; ++t) {
        SCOPED_TRACE(t);
        const uint32_t fileId =
            ConstWorldMapGetSatelliteFile(CONTENT_MAP_WORLD, ConstWorldChunk{0, t});
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&](const ContentArtFile& f) { return f.fileId == fileId; });
        ASSERT_NE(file, files.end());
        const std::vector<uint64_t> source = BlocksOfDds(file->bytes);
        const std::vector<uint64_t> blocks = SatelliteBlocks(t);
        ASSERT_EQ(blocks.size(), size_t(S / 4) * (S / 4) * 2);
        ASSERT_EQ(source.size(), blocks.size());
        unsigned colours = 0, revealed = 0;
        for (size_t b = 0; b < blocks.size(); b += 2) {
            EXPECT_EQ(blocks[b + 1], source[b + 1]);
            colours += blocks[b + 1] != 0;
            revealed += blocks[b] != 0;
        }
        EXPECT_EQ(colours, blocks.size() / 2);
        EXPECT_EQ(revealed != 0, t == 0) << "the explored blocks lie in the upper texture";
    }
    EXPECT_EQ(log.Text(), "");
}

// The divided world: the content's control points and frontier textures
// give frontier models, and its parchment and satellite load.
TEST_F(MapContent, TheDividedWorldHasAFrontier)
{
    CMapContentLog log;
    const ConstWorldData* world = ConstWorldGet(2);
    const uint32_t S = world->chunkCX * MAP_CHUNK_PIXELS / 8 / world->satelliteCX;
    MapTestExplore(S / 4 * world->satelliteCX, S / 4 * world->satelliteCY, {{40, 40}});
    m_view = MapViewCreate(2, 0);
    MapViewSetVisibleRect(m_view, 0, 0, 2048, 2048);
    EXPECT_GT(m_view->frontierModels.Count(), 0u);
    Update(0.1f);
    MapViewRender(m_view);
    GrDeviceFlush(m_device);
    EXPECT_EQ(log.Text(), "");
}

// The map window over the test map, the layer of the map that shows its own
// image (map 102) and the flags' art: nothing refused.
TEST_F(MapContentWindow, TheWindowsArtLoads)
{
    CMapContentLog log;
    CMapWindowPlace place = Place();
    const uint32_t rect[4] = {480, 600, 544, 664};
    std::copy_n(rect, 4, place.mapRect);
    Open(false, place);
    MapWindowUpdate(m_window.get(), 0.1f);
    CMapWindowCamera camera(0, place);
    const uint32_t imageFile = ConstMissionGetClientData(102)->file;
    ASSERT_NE(imageFile, 0u);
    CMapImageLayer image(&camera, imageFile);
    EXPECT_EQ(image.m_columns, 2u);
    EXPECT_EQ(image.m_rows, 2u);
    EXPECT_TRUE(image.m_tiles);
    CMapFlagLayer flags(&camera);
    EXPECT_EQ(log.Text(), "");
}

// Overlays B and C multiply the map by the inverse of their colour: their
// art must stay dark, or the map under them turns black.
TEST(MapContentArt, InverseOverlaysStayDark)
{
    for (const uint32_t fileId : {MAP_FILE_OVERLAY_B, MAP_FILE_OVERLAY_C}) {
        SCOPED_TRACE(fileId);
        const auto file =
            std::find_if(MapContentFiles().begin(), MapContentFiles().end(),
                         [&](const ContentArtFile& f) { return f.fileId == fileId; });
        ASSERT_NE(file, MapContentFiles().end());
        GrImageBits bits = nullptr;
        unsigned format = 0, levels = 0;
        GrDims dims{};
        ASSERT_TRUE(GrImageLoadFromMemory(uint32_t(file->bytes.size()), file->bytes.data(), &bits,
                                          nullptr, &format, &dims, &levels));
        ASSERT_EQ(format, unsigned(GR_FORMAT_ARGB8888));
        const auto* texels = static_cast<const uint32_t*>(bits[0]);
        uint32_t brightest = 0;
        for (size_t i = 0; i < size_t(dims.x) * dims.y; ++i)
            for (unsigned shift : {0u, 8u, 16u})
                brightest = std::max(brightest, texels[i] >> shift & 0xFF);
        GrImageFree(bits);
        EXPECT_LE(brightest, 64u);
    }
}

