// Screenshots: the file numbering, the private "Screens" folder, the JPEG
// and 24-bit bitmap files read back by Pillow, a write that fails leaving
// nothing behind, and a whole shot from the device's back buffer with the
// settings restored.
#include "game/ui/uishot.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "game/agentview/agentview.h"
#include "game/comm/commcli.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/ui/uitest.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Checks screenshot numbering, picture writing and the Begin/Take sequence on a recording graphics
// device, with HOME pointed at a test directory so that files land there. The fixture keeps the
// screenshot folder as a POSIX path in m_screens, and the tests arrange and inspect that folder
// directly. Reports arrive through an observer that copies coded lines into s_uishotLines, which
// is emptied before each shot whose report is checked. Written pictures are decoded by a separate
// Python process, so the check does not lean on the code that encoded them.
struct CUishotLine
{
    int32_t commType;
    std::u16string coded;
};
// At namespace scope because the observer lambda captures nothing and so cannot reach the fixture.
// It outlives each test, hence the clear in SetUp.
std::vector<CUishotLine> s_uishotLines;

// The preference store's event context and the frame system on a device
// of the recording back end.
class UiShotTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        // A fatal assertion in the nested SetUp returns from that function only; this check stops
        // the fixture from going on with a half-built environment.
        ASSERT_FALSE(HasFatalFailure());
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
        FrameInitialize(m_device);
        char16_t folder[MAX_PATH];
        InGetUserDataPath(folder, MAX_PATH);
        char posix[OS_POSIX_PATH_BYTES];
        ASSERT_TRUE(OsPathToPosix(posix, folder, sizeof(posix)));
        m_screens = (std::filesystem::path(posix) / "Screens").lexically_normal().string();
        // Keeps the tests out of a real home folder: rfind with position 0 matches only at the
        // start, so the folder must lie under the test directory.
        ASSERT_EQ(m_screens.rfind(m_dir.Posix(), 0), 0u) << m_screens;
        s_uishotLines.clear();
        CommCliSetUiObserver([](uint32_t, const void* data) {
            const auto* rec = static_cast<const CommCliCodedTextRec*>(data);
            // The text is copied into a string of its own, so it can be compared after the
            // callback has returned.
            s_uishotLines.push_back({rec->commType, rec->codedText});
        });
    }
    void TearDown() override
    {
        // The observer goes first, so nothing sent during shutdown is recorded. The rest undoes
        // SetUp in reverse: the frame system before the device it was given, the environment last.
        CommCliSetUiObserver(nullptr);
        FrameShutdown();
        HandleClose(m_device);
        m_env.TearDown();
    }

    // Numbering looks at names only, so one byte of content will do. An existing folder is no
    // error for create_directories.
    void Touch(const char* name)
    {
        std::filesystem::create_directories(m_screens);
        std::ofstream(m_screens + "/" + name) << "x";
    }

    // Picks a name without writing or reserving it. A failure gives an empty string, which matches
    // no expected file name.
    std::string NextName()
    {
        char16_t path[MAX_PATH];
        if (!UiScreenshotMakePath(MAX_PATH, path))
            return "";
        char posix[OS_POSIX_PATH_BYTES];
        EXPECT_TRUE(OsPathToPosix(posix, path, sizeof(posix)));
        return std::filesystem::path(posix).filename().string();
    }

    // What Pillow reads: "MODE WIDTH HEIGHT R,G,B R,G,B ..." of the given
    // pixels (x, y from the top left).
    static std::string Pillow(const std::string& file, const std::vector<std::pair<int, int>>& at)
    {
        std::string script = "from PIL import Image; im = Image.open('" + file +
                             "'); px = im.convert('RGB').load(); print(im.format, im.mode, "
                             "im.size[0], im.size[1], ' '.join('%d,%d,%d' % px[x, y] for x, y "
                             "in [";
        // Builds a Python list literal such as [(8,8),(56,8),]; Python accepts the trailing comma.
        for (const auto& [x, y] : at)
            script += "(" + std::to_string(x) + "," + std::to_string(y) + "),";
        script += "]))";
        // Error output is joined to the normal output, so a Python failure comes back as the
        // result and appears in the test's message.
        FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\" 2>&1").c_str(), "r");
        std::string out;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        if (pipe)
            pclose(pipe);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Members are constructed in declaration order: the directory must exist before m_home takes
    // its path.
    CTestDir m_dir;
    CEnvOverride m_home{"HOME", m_dir.Posix().c_str()};
    CEnvOverride m_xdg{"XDG_CONFIG_HOME", nullptr};
    CUiPrefEnv m_env;
    HGrDevice m_device = nullptr;
    std::string m_screens;
};

// A picture of four quadrants: red, green / blue, white.
std::vector<uint32_t> UishotQuadrants(unsigned w, unsigned h)
{
    // Rows are packed with the top one first, so pixel (x, y) sits at y * w + x. The values are
    // opaque ARGB: 0xFFFF0000 is red.
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = y < h / 2 ? (x < w / 2 ? 0xFFFF0000 : 0xFF00FF00)
                                                  : (x < w / 2 ? 0xFF0000FF : 0xFFFFFFFF);
    return pixels;
}

} // namespace

TEST(UiShotNumbers, TheNextNumberOrTheLowestFree)
{
    // used[n] stands for number n, hence the extra element; 0 is not a valid number.
    bool used[UI_SHOT_NUMBERS + 1] = {};
    EXPECT_EQ(UiScreenshotPickNumber(used, 0), 1u);
    used[998] = true;
    // The number after the highest one wins, although 1 to 997 are free.
    EXPECT_EQ(UiScreenshotPickNumber(used, 998), 999u);
    used[999] = used[1] = true;
    // Nothing follows 999, so the lowest free number is taken: 1 is in use, which leaves 2.
    EXPECT_EQ(UiScreenshotPickNumber(used, 999), 2u);
    for (bool& u : used)
        u = true;
    // With each number taken the result is 0, which callers must treat as a failure.
    EXPECT_EQ(UiScreenshotPickNumber(used, 999), 0u);
}

TEST_F(UiShotTest, NamesComeFromTheFilesInTheFolder)
{
    EXPECT_EQ(NextName(), "zv001.jpg");
    struct stat st = {};
    ASSERT_EQ(stat(m_screens.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Touch("zv998.jpg");
    EXPECT_EQ(NextName(), "zv999.jpg");
    // A number counts as taken whatever the picture's extension, so a bitmap at 999 sends the
    // search back to 1.
    Touch("zv999.bmp");
    EXPECT_EQ(NextName(), "zv001.jpg");
    Touch("zv001.jpg");
    // A name outside the numbering pattern must not affect the pick.
    Touch("notes.txt");
    EXPECT_EQ(NextName(), "zv002.jpg");
}

TEST_F(UiShotTest, JpegAndBitmapFilesHoldThePicture)
{
    const unsigned w = 64, h = 32;
    const std::vector<uint32_t> pixels = UishotQuadrants(w, h);
    // The points lie 8 pixels from the border at y = 16 and 24 from the one at x = 32, clear of
    // the colour blending JPEG causes there.
    const std::vector<std::pair<int, int>> at = {{8, 8}, {56, 8}, {8, 24}, {56, 24}};
    for (bool bitmap : {false, true}) {
        char16_t path[MAX_PATH];
        ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
        // The path is changed in place: MakePath offers a .jpg name, and for a bitmap the writer
        // puts .bmp in the same buffer. The second pass gets number 2 because the first picture
        // exists by then.
        ASSERT_TRUE(UiScreenshotWritePixels(pixels.data(), w, h, bitmap, MAX_PATH, path));
        char posix[OS_POSIX_PATH_BYTES];
        ASSERT_TRUE(OsPathToPosix(posix, path, sizeof(posix)));
        const std::string read = Pillow(posix, at);
        if (bitmap) {
            EXPECT_EQ(std::filesystem::path(posix).filename(), "zv002.bmp");
            EXPECT_EQ(read, "BMP RGB 64 32 255,0,0 0,255,0 0,0,255 255,255,255");
        } else {
            EXPECT_EQ(std::filesystem::path(posix).filename(), "zv001.jpg");
            // JPEG is lossy: each quadrant's colour within a few steps.
            int r[4][3] = {};
            char format[8] = {}, mode[8] = {};
            int fw = 0, fh = 0;
            // Sixteen fields: two words, two sizes and four times three colour values. The width 7
            // leaves room for the terminator in the 8-byte buffers.
            ASSERT_EQ(std::sscanf(read.c_str(), "%7s %7s %d %d %d,%d,%d %d,%d,%d %d,%d,%d %d,%d,%d",
                                  format, mode, &fw, &fh, &r[0][0], &r[0][1], &r[0][2], &r[1][0],
                                  &r[1][1], &r[1][2], &r[2][0], &r[2][1], &r[2][2], &r[3][0],
                                  &r[3][1], &r[3][2]),
                      16)
                << read;
            EXPECT_STREQ(format, "JPEG");
            EXPECT_EQ(fw, 64);
            EXPECT_EQ(fh, 32);
            const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            for (unsigned q = 0; q < 4; ++q)
                for (unsigned c = 0; c < 3; ++c)
                    EXPECT_NEAR(r[q][c], expected[q][c], 8) << q << "/" << c;
        }
    }
    // Only the two pictures: no temporary file is left.
    unsigned files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_screens))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST_F(UiShotTest, AFailedWriteLeavesNothing)
{
    char16_t path[MAX_PATH];
    ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
    // Something took the name after it was chosen: the picture is written
    // in full and then cannot take its name.
    std::filesystem::create_directory(m_screens + "/zv001.jpg");
    const std::vector<uint32_t> pixels = UishotQuadrants(8, 8);
    EXPECT_FALSE(UiScreenshotWritePixels(pixels.data(), 8, 8, false, MAX_PATH, path));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_screens))
        left.push_back(entry.path().filename().string());
    // The single entry is the directory made above, so the finished temporary file must have been
    // removed when it could not be renamed over it.
    EXPECT_EQ(left, std::vector<std::string>{"zv001.jpg"});
    EXPECT_TRUE(std::filesystem::is_directory(m_screens + "/zv001.jpg"));
}

TEST_F(UiShotTest, AShotReadsTheBackBufferReportsAndRestoresTheSettings)
{
    GrDeviceSetModeMetric(m_device, 0, GR_METRIC_WIDTH, 96);
    GrDeviceSetModeMetric(m_device, 0, GR_METRIC_HEIGHT, 64);
    GrDeviceSetMode(m_device, 0);
    const uint32_t width = GrDeviceGetMetric(m_device, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT);
    ASSERT_EQ(width, 96u);
    ASSERT_EQ(height, 64u);
    const std::vector<uint32_t> back = UishotQuadrants(width, height);
    // Supplies what a read of the back buffer returns; a row is 96 * 4 = 384 bytes. It is
    // withdrawn after the shot, before the vector goes away.
    DdiRecord::SetReadBackSource(back.data(), GR_FORMAT_ARGB8888, width, height,
                                 int32_t(width * 4));
    // Starting from 1 makes both the rise to 3 during the shot and the return to 1 visible.
    MapSetPref(MAP_PREF_REFLECTIONS, 1);
    AvSetPref(0, 1);
    const bool shown = FrameIsInterfaceShown();

    UiScreenshotBegin(false);
    EXPECT_TRUE(UiScreenshotIsPending());
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(AvGetPref(0), 3u);
    EXPECT_FALSE(FrameIsInterfaceShown());
    UiScreenshotBegin(true); // ignored while a shot waits
    UiScreenshotTake();
    DdiRecord::SetReadBackSource(nullptr, 0, 0, 0, 0);

    EXPECT_FALSE(UiScreenshotIsPending());
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 1u);
    EXPECT_EQ(AvGetPref(0), 1u);
    EXPECT_EQ(FrameIsInterfaceShown(), shown);
    // One line shows that the second Begin queued no shot of its own, and the .jpg name below that
    // its bitmap request did not replace the first.
    ASSERT_EQ(s_uishotLines.size(), 1u);
    EXPECT_EQ(s_uishotLines[0].coded,
              UiTestCoded(TextEncode(
                  UI_SHOT_TEXT_WRITTEN, TEXT_PARAM_LITERAL_1,
                  (u"" + std::filesystem::path(m_screens + "/zv001.jpg").u16string()).c_str(),
                  TEXT_PARAM_END)));
    // The top left quadrant of the back buffer is red.
    const std::string read = Pillow(m_screens + "/zv001.jpg", {{24, 16}});
    // The prefix is 15 characters long, so the colour values are parsed from offset 15.
    EXPECT_EQ(read.substr(0, 15), "JPEG RGB 96 64 ") << read;
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(read.c_str() + 15, "%d,%d,%d", &r, &g, &b), 3) << read;
    EXPECT_GT(r, 240);
    EXPECT_LT(g + b, 16);

    // A write that fails is reported like no folder, and leaves no file.
    s_uishotLines.clear();
    // A directory under the temporary name blocks the write. The expected failure relies on two
    // things: the .part entry does not use up number 2, and a bitmap also goes through the
    // .jpg.part name.
    std::filesystem::create_directory(m_screens + "/zv002.jpg.part");
    UiScreenshotBegin(true);
    UiScreenshotTake();
    ASSERT_EQ(s_uishotLines.size(), 1u);
    EXPECT_EQ(s_uishotLines[0].coded, UiTestCoded(TextEncodeId(UI_SHOT_TEXT_FAILED)));
    EXPECT_FALSE(std::filesystem::exists(m_screens + "/zv002.jpg"));
    EXPECT_FALSE(std::filesystem::exists(m_screens + "/zv002.bmp"));

    // No folder: reported as no shot, the settings restored all the same.
    s_uishotLines.clear();
    std::filesystem::remove_all(m_screens);
    // With a plain file at this path the folder can be neither created nor written into.
    std::ofstream(m_screens) << "a file where the folder goes";
    UiScreenshotBegin(true);
    UiScreenshotTake();
    ASSERT_EQ(s_uishotLines.size(), 1u);
    EXPECT_EQ(s_uishotLines[0].coded, UiTestCoded(TextEncodeId(UI_SHOT_TEXT_FAILED)));
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 1u);
}
