// The downloader's archive: expansion by file type, the archive's reference
// count, and seeding from disc archives described by CDROM.ini.
#include "game/download/dnarchive.h"
#include "game/download/dnbloat.h"

#include "base/os/win32/install/ininstall.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "game/const/consttxtemb.h"
#include "game/download/dndlg.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// Checks how downloaded data is classified by its leading bytes, then exercises the downloader's
// archive in a temporary folder. The fixture replaces the registry store, points the archive at
// that folder and holds one reference for the length of each test. Seeding tests build a disc
// folder with a real archive and a CDROM.ini, run the seeding, and read the results back through
// the archive and the recorded registry values.
std::string Chunk(unsigned type, const std::string& body = "body")
{
    std::string data = "fflt";
    // The type follows the mark as a raw byte, not a digit: Chunk(2) is "fflt", the byte 2 and
    // "body", nine bytes in all.
    data.push_back(char(type));
    return data + body;
}

} // namespace

TEST(DownloadBloat, TypesFromTheData)
{
    struct Case
    {
        std::string data;
        EDownloadBloatType type;
        unsigned failed;
    } cases[] = {
        {"plain text", DOWNLOAD_BLOAT_NONE, 0},
        {"TTT", DOWNLOAD_BLOAT_NONE, 0},
        {Chunk(0), DOWNLOAD_BLOAT_NONE, 0},
        {Chunk(9), DOWNLOAD_BLOAT_NONE, 0},
        {Chunk(1), DOWNLOAD_BLOAT_SERVER_MAP, 1},
        {Chunk(2), DOWNLOAD_BLOAT_MODEL, 0},
        {Chunk(3), DOWNLOAD_BLOAT_MAP, 1}, // a map chunk file without its chunks
        {Chunk(4), DOWNLOAD_BLOAT_REFUSED, 1},
        {Chunk(5), DOWNLOAD_BLOAT_MODEL_ALT, 0},
        {Chunk(6), DOWNLOAD_BLOAT_REFUSED, 1},
        {Chunk(7), DOWNLOAD_BLOAT_REFUSED, 1},
        {Chunk(8), DOWNLOAD_BLOAT_CHUNK_PLAIN, 0},
        {"TTTX and the rest", DOWNLOAD_BLOAT_TERRAIN_TEX, 0},
        {"TTEX but not a texture", DOWNLOAD_BLOAT_TEXTURE, 1},
    };
    for (const Case& c : cases) {
        const uint32_t bytes = uint32_t(c.data.size());
        EXPECT_EQ(DownloadBloatGetType(bytes, c.data.data()), c.type) << c.data;
        // Of all these types only a map asks for flags, even when its expansion fails.
        EXPECT_EQ(DownloadBloatFlags(bytes, c.data.data()), c.type == DOWNLOAD_BLOAT_MAP ? 3u : 0u);
        // Starts at a value that is neither result, so a call that leaves it unset is noticed.
        unsigned failed = 7;
        TArray<uint8_t> out;
        void* state = nullptr;
        DownloadBloat(0x123, bytes, c.data.data(), &failed, &out, &state);
        EXPECT_EQ(failed, c.failed) << c.data;
        EXPECT_EQ(state, nullptr);
        if (!c.failed) {
            EXPECT_EQ(out.Count(), 0u) << c.data; // kept as downloaded
        }
    }
}

class DownloadArchiveTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_values.clear();
        InResetRegistryFolder();
        // The installer's strings are consecutive embedded texts from id 27 on, so index 8 is text
        // 35, "C:\Program Files".
        const char* texts[IN_STRINGS];
        for (unsigned i = 0; i < IN_STRINGS; ++i)
            texts[i] = ConstTxtEmbGet(int(27 + i));
        static const uint8_t guid[16] = {1};
        InSetRegistryFolder(texts, guid);
        // From here on registry calls go to the functions below, before the archive is opened.
        InSetRegStore(&s_store);
        DownloadArchiveSetFolder(m_dir.Path().c_str());
        ASSERT_EQ(DownloadArchiveOpen(true), 1u);
    }
    void TearDown() override
    {
        // Gives back the reference taken in SetUp. The archive must close now, so a test that
        // opens it again has to release it as often.
        DownloadArchiveRelease();
        EXPECT_FALSE(DownloadArchiveIsOpen());
        DownloadArchiveSetFolder(nullptr);
        InSetRegStore(nullptr);
        InResetRegistryFolder();
    }

    // A disc: its description beside the folder and its archive inside.
    void MakeDisc(const std::string& folder, unsigned disc, unsigned discs, unsigned chapter,
                  const std::map<uint32_t, std::string>& files)
    {
        m_dir.MakeDir(folder);
        m_dir.MakeDir(folder + "/data");
        std::ofstream ini(m_dir.Posix(folder + "/CDROM.ini"), std::ios::binary);
        ini << "[CDROM]\nBytes=1000,2000\nDisc=" << disc << "," << discs << "\nChapter=" << chapter
            << "\n";
        ini.close();
        // The first disc's archive has no number: disc 1 gives Zv.dat and disc 2 gives Zv2.dat.
        // Adding to '0' works for a single digit only.
        const std::u16string name =
            disc == 1 ? u"Zv.dat" : u"Zv" + std::u16string(1, char16_t(u'0' + disc)) + u".dat";
        // Widens the name character by character, which suits plain ASCII folder names only.
        const std::u16string path =
            m_dir.Path(std::u16string(folder.begin(), folder.end()) + u"\\data\\" + name);
        unsigned error = 0;
        HArchive archive =
            FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(archive) << error;
        for (const auto& f : files) {
            HFile file = FileOpenStream(archive, f.first, 0, FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(file);
            FileWrite(file, f.second.data(), uint32_t(f.second.size()));
            HandleClose(file);
        }
        // Closed here, so the seeding opens the disc's archive itself.
        HandleClose(archive);
    }
    std::u16string DiscFolder(const std::string& folder) const
    {
        // Names the data folder inside the disc folder; CDROM.ini lies one level above it.
        return m_dir.Path(std::u16string(folder.begin(), folder.end()) + u"\\data");
    }
    std::string Read(uint32_t fileId)
    {
        unsigned error = 0;
        HFile file = FileOpenById(fileId, FILE_OPEN_READ, &error);
        // A file that cannot be opened reads as empty text, so a comparison with the expected
        // content fails.
        if (!file)
            return "";
        uint32_t bytes = 0;
        void* data = FileReadAll(file, &bytes);
        // Copies the bytes before the buffer is released, with their length, as the data need not
        // end in a zero.
        std::string text(static_cast<const char*>(data), bytes);
        FileRelease(file, data);
        HandleClose(file);
        return text;
    }

    // Values written during a test, by name alone; the root and key are ignored. It is static
    // because the store takes plain functions, so SetUp has to clear it.
    static std::map<std::u16string, std::u16string> s_values;
    static bool SetString(unsigned, const char16_t*, const char16_t* name, const char16_t* value)
    {
        s_values[name] = value ? value : u"";
        return true;
    }
    static bool Yes(unsigned, const char16_t*) { return true; }
    static bool SetNumber(unsigned, const char16_t*, const char16_t*, uint32_t) { return true; }
    // An installation is recorded (the chapter is written only then).
    static bool GetString(unsigned root, const char16_t*, const char16_t* name, char16_t* dest,
                          unsigned chars)
    {
        // Only the user's "Path" value exists. The path has five characters and a terminator, so a
        // buffer of eight is enough.
        if (root != IN_ROOT_USER || std::u16string(name) != u"Path" || chars < 8)
            return false;
        std::u16string path = u"C:\\Zv";
        std::copy(path.begin(), path.end(), dest);
        dest[path.size()] = 0;
        return true;
    }
    static bool GetNumber(unsigned, const char16_t*, const char16_t*, uint32_t*) { return false; }
    static bool DeleteValue(unsigned, const char16_t*, const char16_t*) { return true; }
    // No display: the seeding runs without its window, as on a machine
    // without one.
    CEnvOverride m_display{"DISPLAY", nullptr};
    CEnvOverride m_wayland{"WAYLAND_DISPLAY", nullptr};
    // Asks for x11 by name, because the video layer's own choice could fall back to an invisible
    // window.
    CEnvOverride m_videoDriver{"SDL_VIDEODRIVER", "x11"};
    // Filled by position: Yes serves as both the first and the last function.
    static constexpr InRegStore s_store = {Yes,       SetString,   SetNumber, GetString,
                                           GetNumber, DeleteValue, Yes};
    CTestDir m_dir;
};
std::map<std::u16string, std::u16string> DownloadArchiveTest::s_values;

TEST_F(DownloadArchiveTest, ReferencesKeepTheArchiveOpen)
{
    EXPECT_TRUE(DownloadArchiveIsOpen());
    // The count goes to 2 here and back to 1 with the release below, so the archive stays open
    // until TearDown.
    EXPECT_EQ(DownloadArchiveOpen(true), 1u); // counted only
    EXPECT_NE(DownloadArchiveGet(), nullptr);
    DownloadArchiveRelease();
    EXPECT_TRUE(DownloadArchiveIsOpen());
    EXPECT_TRUE(FileHasDefaultArchive());
    struct stat st;
    // Opening has created the archive file in the chosen folder.
    EXPECT_EQ(stat(m_dir.Posix("Zv.dat").c_str(), &st), 0);
}

TEST_F(DownloadArchiveTest, AOneDiscSeriesIsCopiedAndItsChapterStored)
{
    MakeDisc("disc1", 1, 1, 3, {{0x2000, "first"}, {0x2001, "second"}});
    EXPECT_EQ(DownloadSeedFromFolder(DiscFolder("disc1").c_str()), 1u);
    EXPECT_EQ(Read(0x2000), "first");
    EXPECT_EQ(Read(0x2001), "second");
    // The value's name is built from the chapter number in CDROM.ini.
    EXPECT_EQ(s_values[u"Chapter 3"], u"1");
    // No disc folder: nothing to do.
    EXPECT_EQ(DownloadSeedFromFolder(u""), 1u);
}

TEST_F(DownloadArchiveTest, AWrongSecondDiscIsAskedForAgainAndNobodyAnswersWithoutADisplay)
{
    // Without a display the prompt cannot be answered: the seeding stops.
    DownloadWindow* probe = DownloadWindowCreate();
    // An earlier test in this process may already have started video, which the environment
    // overrides cannot undo, so a real window is tried.
    const bool windowed = probe->GetWindow() != 0;
    DownloadWindowDestroy(probe);
    if (windowed)
        GTEST_SKIP() << "a display is already in use in this process";
    // Disc 1 of a two-disc series: after it, the drive still holds disc 1
    // where disc 2 belongs.
    MakeDisc("set", 1, 2, 3, {{0x2000, "first"}});
    EXPECT_EQ(DownloadSeedFromFolder(DiscFolder("set").c_str()), 0u);
    // The files of disc 1 stay in the archive although the seeding as a whole reports failure.
    EXPECT_EQ(Read(0x2000), "first");
    EXPECT_TRUE(s_values.empty()); // the chapter is not stored
    // A description with values out of range is a wrong disc.
    m_dir.MakeDir("bad");
    m_dir.MakeDir("bad/data");
    // The first Bytes number is above the second here, while MakeDisc writes 1000,2000.
    m_dir.WriteFile("bad/CDROM.ini", "[CDROM]\nBytes=5000,2000\nDisc=1,1\n");
    DownloadDiscInfo info = {};
    EXPECT_FALSE(DownloadReadDiscInfo(DiscFolder("bad").c_str(), &info));
}
