// Screenshots of the download dialog: its pages drawn by the window kit are
// compared with golden images kept beside this test. The goldens come from
// this test itself: run it with TL_WRITE_GOLDEN=1 to write them anew (a
// binary PPM image, packed with the project's compressor, its size first).
// A failing comparison leaves both images as PPM files in the build folder.
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"

#include "base/compress/cmpapi.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Draws pages of the download dialog into memory and compares them with stored images, or writes
// those images when asked to. The window subclass keeps a copy of what was last painted and turns
// it into a PPM image. The pack and unpack helpers convert between such an image and the golden
// file's form. The test builds a page, pumps messages, forces a paint and then counts the pixels
// that differ clearly.
class CShotWindow : public DownloadWindow
{
  public:
    void Paint(uint8_t* pixels, unsigned width) override
    {
        DownloadWindow::Paint(pixels, width);
        // Three bytes per pixel, copied so that they outlast the paint call.
        m_painted.assign(pixels, pixels + size_t(width) * GetHeight() * 3);
        m_width = width;
    }
    // The painted rows as a binary PPM (red, green, blue).
    std::string Ppm() const
    {
        // Before the first paint the width is 0; dividing by 1 instead gives a height of 0.
        const unsigned height = unsigned(m_painted.size() / 3 / (m_width ? m_width : 1));
        std::string out =
            "P6\n" + std::to_string(m_width) + " " + std::to_string(height) + "\n255\n";
        for (size_t i = 0; i + 2 < m_painted.size(); i += 3) {
            // The painted bytes are in the order blue, green, red, and PPM wants red first.
            out += char(m_painted[i + 2]);
            out += char(m_painted[i + 1]);
            out += char(m_painted[i]);
        }
        return out;
    }
    std::vector<uint8_t> m_painted;
    unsigned m_width = 0;
};

std::string DnShotRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string DnShotPack(const std::string& image)
{
    // The first four bytes are room for the size; the compressed data follows them.
    std::string packed(image.size() + 4, '\0');
    uint32_t bytes = 0;
    CmpCompress(&packed[4], &bytes, image.data(), uint32_t(image.size()), nullptr, 0, 0);
    const uint32_t size = uint32_t(image.size());
    // Lowest byte first: a size of 0x12345 is stored as 45 23 01 00.
    for (unsigned i = 0; i < 4; ++i)
        packed[i] = char(size >> (8 * i));
    packed.resize(4 + bytes);
    return packed;
}

bool DnShotUnpack(const std::string& packed, std::string* image)
{
    // Also catches a golden file that cannot be read, which arrives here as an empty string.
    if (packed.size() < 4)
        return false;
    uint32_t size = 0;
    // The cast to uint8_t keeps bytes of 0x80 and above from being sign-extended into the higher
    // bits.
    for (unsigned i = 0; i < 4; ++i)
        size |= uint32_t(uint8_t(packed[i])) << (8 * i);
    // Limits the image to 16 MiB before memory is taken, so a damaged size field cannot ask for
    // gigabytes.
    if (size > 16u << 20)
        return false;
    image->assign(size, '\0');
    return CmpDecompress(image->data(), size, packed.data() + 4, uint32_t(packed.size() - 4),
                         nullptr, 0);
}

struct DnShotCase
{
    const char* name;
    std::function<void(KitWindow*)> build;
};

} // namespace

TEST(DownloadScreenshot, PagesMatchTheirGoldenImages)
{
    // Comes before any window is made, so the windows below use the dummy driver.
    SdlTestUseDummyDriver();
    const DnShotCase cases[] = {
        {"dnshot_loading",
         [](KitWindow* w) {
             DownloadPageLoading(w);
             // Fixed values, so that the page looks the same in each run.
             KitSetControlValue(w, DOWNLOAD_ID_LOAD_PERCENT, 40);
             KitSetControlText(w, DOWNLOAD_ID_LOAD_STATUS, "Downloading 120KB (16KB/sec)");
             KitSetControlText(w, DOWNLOAD_ID_LOAD_FILES, "12 of 40");
         }},
        {"dnshot_connect_failure", [](KitWindow* w) { DownloadPageConnectFailure(w); }},
    };
    // Only the variable's presence counts: TL_WRITE_GOLDEN=0 writes the images too.
    const bool write = std::getenv("TL_WRITE_GOLDEN") != nullptr;
    for (const DnShotCase& c : cases) {
        CShotWindow window;
        if (!window.GetWindow())
            GTEST_SKIP() << "no window";
        c.build(&window);
        for (int i = 0; i < 5; ++i)
            OsWindowPumpMessages(0);
        // Marks the window as dirty, so it paints even if the messages above already drew it.
        window.m_redraw = true;
        window.PaintIfDirty();
        // Also fails if no paint took place, since the copy is then empty.
        ASSERT_EQ(window.m_painted.size(),
                  size_t(DOWNLOAD_WINDOW_WIDTH) * DOWNLOAD_WINDOW_HEIGHT * 3);
        const std::string shot = window.Ppm();
        const std::string goldenPath =
            std::string(TL_SOURCE_DIR) + "/tests/game/download/" + c.name + ".golden";
        if (write) {
            std::ofstream(goldenPath, std::ios::binary) << DnShotPack(shot);
            continue;
        }
        std::string golden;
        ASSERT_TRUE(DnShotUnpack(DnShotRead(goldenPath), &golden)) << goldenPath;
        // Equal sizes keep the indexing of golden in the loop below within bounds.
        ASSERT_EQ(golden.size(), shot.size()) << c.name;
        // Pixels may differ a little where a font renders differently; the
        // layout, colours and bars may not.
        const size_t header =
            shot.size() - size_t(DOWNLOAD_WINDOW_WIDTH) * DOWNLOAD_WINDOW_HEIGHT * 3;
        // The header, with the image's width and height, must match exactly.
        EXPECT_EQ(shot.substr(0, header), golden.substr(0, header));
        size_t differing = 0;
        for (size_t i = header; i + 2 < shot.size(); i += 3) {
            for (unsigned k = 0; k < 3; ++k) {
                // A channel may be off by up to 48: 100 against 148 passes, 100 against 149 does
                // not.
                if (std::abs(int(uint8_t(shot[i + k])) - int(uint8_t(golden[i + k]))) > 48) {
                    ++differing;
                    // Counts a pixel once, however many of its channels differ.
                    break;
                }
            }
        }
        const size_t pixels = size_t(DOWNLOAD_WINDOW_WIDTH) * DOWNLOAD_WINDOW_HEIGHT;
        // Allows half a percent of the pixels, so 500 in an image of 100000. The check does not
        // end the test, so the images below are still written.
        EXPECT_LE(differing, pixels / 200) << c.name << ": " << differing << " pixels differ";
        if (differing > pixels / 200) {
            std::ofstream(std::string(TL_BINARY_DIR) + "/" + c.name + "_actual.ppm",
                          std::ios::binary)
                << shot;
            std::ofstream(std::string(TL_BINARY_DIR) + "/" + c.name + "_expected.ppm",
                          std::ios::binary)
                << golden;
        }
    }
}
