// The installer's folder browser drawn with the window kit: sub-folders
// listed by name in pages, navigation into a folder and back up.
#include "game/alert/alert.h"
#include "game/alert/alertfolder.h"

#include "base/os/win32/install/ininstall.h"
#include "base/rtl/rtlstr.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Turns backslashes into slashes, so that a folder from the window can be compared with a
// std::filesystem path.
std::string Utf8(const char16_t* s)
{
    char buffer[1024];
    StrToUtf8(buffer, s, sizeof(buffer));
    std::string out = buffer;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// A missing control and an empty one both give "", so the tests check for absence with
// KitFindControl instead.
std::string FolderTextOf(KitWindow* w, unsigned id)
{
    KitControl* c = KitFindControl(w, id);
    return c ? c->Text() : "";
}

class AlertFolderTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }
    void SetUp() override
    {
        static const char* const texts[IN_STRINGS] = {"Embervale", "", "",   "Select a folder",
                                                      "",          "", "OK", "Cancel"};
        const uint8_t guid[16] = {2};
        InSetRegistryFolder(texts, guid);
        m_root =
            std::filesystem::temp_directory_path() / ("kitfolders-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left, which would otherwise
        // show up as extra rows.
        std::filesystem::remove_all(m_root);
        // Fourteen folders in mixed case, and a file that is not listed.
        for (char c = 'a'; c < 'a' + 14; ++c)
            std::filesystem::create_directories(m_root / std::string(1, c % 2 ? char(c - 32) : c) /
                                                "inner");
        FILE* f = std::fopen((m_root / "file.txt").c_str(), "w");
        std::fclose(f);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_root);
        InResetRegistryFolder();
    }
    // Holds A, b, C, d and so on to M, n: letters with an odd character code are made upper case.
    // Each has one sub-folder, "inner".
    std::filesystem::path m_root;
};

} // namespace

TEST_F(AlertFolderTest, SubFoldersAreListedInPagesAndCanBeEnteredAndLeft)
{
    char16_t start[512];
    StrFromUtf8(start, m_root.c_str(), 512);
    KitWindow* w = AlertFolderWindowCreate(start);
    // Sorted without case: A b C d ... ; twelve on the first page.
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW), "A");
    // Sorting by character code would put C here, since all capitals come before the small
    // letters.
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW + 1), "b");
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW + 11), "l");
    EXPECT_EQ(KitFindControl(w, ALERT_FOLDER_ID_PREVIOUS), nullptr);
    ASSERT_NE(KitFindControl(w, ALERT_FOLDER_ID_NEXT), nullptr);
    w->Command(ALERT_FOLDER_ID_NEXT);
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW), "M");
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW + 1), "n");
    // The second page has only 14 - 12 = 2 rows, and the first page's other rows must be gone. The
    // file would have been a third row here if files were listed.
    EXPECT_EQ(KitFindControl(w, ALERT_FOLDER_ID_FIRST_ROW + 2), nullptr);
    EXPECT_EQ(KitFindControl(w, ALERT_FOLDER_ID_NEXT), nullptr);
    w->Command(ALERT_FOLDER_ID_PREVIOUS);
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW), "A");

    // A row's id is also its command, so this enters the second folder of the current page, "b".
    w->Command(ALERT_FOLDER_ID_FIRST_ROW + 1);
    EXPECT_EQ(Utf8(AlertFolderWindowGetFolder(w)), (m_root / "b").string());
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW), "inner");
    w->Command(ALERT_FOLDER_ID_UP);
    EXPECT_EQ(Utf8(AlertFolderWindowGetFolder(w)), m_root.string());
    // Going up lists the parent again from its first page.
    EXPECT_EQ(FolderTextOf(w, ALERT_FOLDER_ID_FIRST_ROW), "A");
    AlertFolderWindowDestroy(w);
}

TEST_F(AlertFolderTest, AFolderThatDoesNotExistYetListsNothingAndCanBeLeft)
{
    char16_t start[512];
    StrFromUtf8(start, (m_root / "New Game").c_str(), 512);
    KitWindow* w = AlertFolderWindowCreate(start);
    EXPECT_EQ(KitFindControl(w, ALERT_FOLDER_ID_FIRST_ROW), nullptr);
    // OK is still offered, so a folder that is yet to be made can be chosen.
    ASSERT_NE(KitFindControl(w, ALERT_FOLDER_ID_OK), nullptr);
    w->Command(ALERT_FOLDER_ID_UP);
    // Up drops the last part of the path, which works although that folder was never on disk.
    EXPECT_EQ(Utf8(AlertFolderWindowGetFolder(w)), m_root.string());
    AlertFolderWindowDestroy(w);
}
