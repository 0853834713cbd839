/*
 * Installs and uninstalls a small script in a temporary home folder and checks the files,
 * launchers and registry values left behind. The fixture points the home and XDG variables into
 * that folder, replaces the registry by a map in memory and catches message boxes as text. The
 * tests then compare file lists and the map with what a user-only, machine-wide, failed or removed
 * installation should leave. Registry store, desktop folder and box procedure are process-wide, so
 * TearDown puts them back.
 */
#include "base/os/win32/install/ininstall.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/install/ospatch.h"
#include "base/rtl/rtlstr.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// The registry store in memory: (root, key) -> values. The machine root can
// refuse writes, like a store without rights for it.
struct Key
{
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, uint32_t> numbers;
};
// Key names are stored in the form Lower gives them, so every lookup has to pass through it too.
// The root is part of the map key, which lets a test see whether the user's or the machine's root
// was written.
std::map<std::pair<unsigned, std::u16string>, Key> s_keys;
bool s_machineWritable = false;

// Folds ASCII case and drops trailing backslashes, so that "Software\Tallowin\" and
// "software\tallowin" name the same key.
std::u16string Lower(const char16_t* text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = CharToLowerAscii(c);
    while (!out.empty() && out.back() == u'\\')
        out.pop_back();
    return out;
}

Key* Find(unsigned root, const char16_t* key)
{
    auto it = s_keys.find({root, Lower(key)});
    return it == s_keys.end() ? nullptr : &it->second;
}

const InRegStore s_store = {
    [](unsigned root, const char16_t* key) {
        if (root == IN_ROOT_MACHINE && !s_machineWritable)
            return false;
        // Indexing the map creates an empty key if there is none and leaves the values of an
        // existing one alone.
        s_keys[{root, Lower(key)}];
        return true;
    },
    [](unsigned root, const char16_t* key, const char16_t* name, const char16_t* value) {
        Key* k = Find(root, key);
        // The comma makes the expression true once the value is stored. A key that was never
        // created gives false and is not made here.
        return k && (k->strings[Lower(name)] = value, true);
    },
    [](unsigned root, const char16_t* key, const char16_t* name, uint32_t value) {
        Key* k = Find(root, key);
        return k && (k->numbers[Lower(name)] = value, true);
    },
    [](unsigned root, const char16_t* key, const char16_t* name, char16_t* dest, unsigned chars) {
        Key* k = Find(root, key);
        if (!k || !k->strings.count(Lower(name)))
            return false;
        StrCopy(dest, k->strings[Lower(name)].c_str(), chars);
        return true;
    },
    [](unsigned root, const char16_t* key, const char16_t* name, uint32_t* value) {
        Key* k = Find(root, key);
        if (!k || !k->numbers.count(Lower(name)))
            return false;
        *value = k->numbers[Lower(name)];
        return true;
    },
    [](unsigned root, const char16_t* key, const char16_t* name) {
        Key* k = Find(root, key);
        // Adding the two counts runs both erases; with a logical or, a number of the same name
        // would survive when a string was found.
        return k && (k->strings.erase(Lower(name)) + k->numbers.erase(Lower(name))) > 0;
    },
    [](unsigned root, const char16_t* key) {
        std::u16string prefix = Lower(key);
        bool any = false;
        for (auto it = s_keys.begin(); it != s_keys.end();) {
            const std::u16string& name = it->first.second;
            // Matches the key itself and the keys below it. The added backslash keeps a neighbour
            // safe: deleting "a\b" takes "a\b\c" but not "a\bc".
            if (it->first.first == root && (name == prefix || name.rfind(prefix + u"\\", 0) == 0)) {
                // Erasing returns the next position, so the iterator is advanced by hand only when
                // the entry stays. The reference name dies with the entry and is not used after
                // this.
                it = s_keys.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    },
};

// The texts are found by position, so their order must match the string indexes of the installer.
const char* const INSTALL_TEXTS[IN_STRINGS] = {
    "Embervale",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Embervale Web Site",
    "Embervale Support Web Site",
    "https://www.tallowin.example/",
    "https://support.tallowin.example/",
    "There is not enough free disk space: %u MB needed, %u MB available.",
    "Uninstall Successful",
};
const uint8_t GUID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string s_lastBox;
void CaptureBox(const char* text, const char* caption, unsigned)
{
    s_lastBox = std::string(caption) + "|" + text;
}

// Every file (not folder) below a folder, as paths relative to it.
void ListFiles(const std::string& root, const std::string& prefix, std::set<std::string>* out)
{
    // A folder that cannot be opened adds nothing, so an absent one looks empty. Folders
    // themselves are not listed, which is why the tests check for leftover folders separately.
    DIR* dir = opendir((root + "/" + prefix).c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat info;
        stat((root + "/" + relative).c_str(), &info);
        if (S_ISDIR(info.st_mode))
            ListFiles(root, relative, out);
        else
            out->insert(relative);
    }
    closedir(dir);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Stands in for the program image. When run, it writes its arguments to a file named after its own
// path with ".ran" added, which proves that the installed copy was started.
const std::string PROGRAM = "#!/bin/sh\necho \"$@\" > \"$0.ran\"\n";

class InInstallTest : public testing::Test
{
  protected:
    InInstallTest()
        : m_home("HOME", m_dir.Posix("home").c_str()),
          m_data("XDG_DATA_HOME", m_dir.Posix("home/.local/share").c_str()),
          m_runtime("XDG_RUNTIME_DIR", m_dir.Posix("run").c_str())
    {
    }
    void SetUp() override
    {
        // The self-patch's lock lives in the runtime folder, outside home.
        m_dir.MakeDir("run");
        // The XDG rules require that only the owner can enter the runtime folder.
        chmod(m_dir.Posix("run").c_str(), 0700);
        m_dir.MakeDir("home");
        m_dir.MakeDir("home/Desktop");
        s_keys.clear();
        s_machineWritable = false;
        // Clears the folder remembered from an earlier test before the new texts and GUID are set.
        InResetRegistryFolder();
        InSetRegistryFolder(INSTALL_TEXTS, GUID);
        InSetRegStore(&s_store);
        InSetDesktopFolder(m_dir.Path(u"home\\Desktop").c_str());
        ErrSetMessageBoxProc(CaptureBox);
        s_lastBox.clear();
    }
    void TearDown() override
    {
        ErrSetMessageBoxProc(nullptr);
        InSetDesktopFolder(nullptr);
        InSetRegStore(nullptr);
        InResetRegistryFolder();
        OsPatchReleaseLock();
    }
    std::u16string Target() const { return m_dir.Path(u"home\\Games\\Embervale\\tallowin"); }
    std::u16string UserValue(const char16_t* key, const char16_t* name)
    {
        Key* k = Find(IN_ROOT_USER, key);
        return k && k->strings.count(Lower(name)) ? k->strings[Lower(name)] : u"";
    }

    // Must stay declared before the environment overrides: members are built in this order, and
    // the overrides take their paths from it.
    CTestDir m_dir;
    CEnvOverride m_home, m_data, m_runtime;
};

} // namespace

TEST_F(InInstallTest, InstallThenUninstallPerUser)
{
    m_dir.WriteFile("home/notes.txt", "the user's own file");
    std::set<std::string> before;
    ListFiles(m_dir.Posix("home"), "", &before);

    ASSERT_TRUE(
        InInstallProgramTo(PROGRAM.data(), unsigned(PROGRAM.size()), Target().c_str(), false));
    // The installed copy was started.
    std::string marker = m_dir.Posix("home/Games/Embervale/tallowin.ran");
    // The program runs as a separate process, so its marker can appear some time after the
    // installer has returned.
    TestWaitUntil([&] { return Exists(marker); }, std::chrono::milliseconds(10));
    ASSERT_TRUE(Exists(marker));
    // Removed so that the file list below holds what the installer made and not what the program
    // wrote.
    unlink(marker.c_str());

    std::set<std::string> installed;
    ListFiles(m_dir.Posix("home"), "", &installed);
    // The user's own file stays in the expected set, so the comparison catches missing, extra and
    // lost files alike.
    std::set<std::string> expected = before;
    for (const char* file :
         {"Games/Embervale/tallowin", "Desktop/Embervale.desktop",
          ".local/share/applications/Embervale/Embervale.desktop",
          ".local/share/applications/Embervale/Embervale Web Site.desktop",
          ".local/share/applications/Embervale/Embervale Support Web Site.desktop"})
        expected.insert(file);
    EXPECT_EQ(installed, expected);
    EXPECT_EQ(ReadWholeFile(m_dir.Posix("home/Games/Embervale/tallowin")), PROGRAM);
    std::string launcher = ReadWholeFile(m_dir.Posix("home/Desktop/Embervale.desktop"));
    EXPECT_NE(launcher.find("Type=Application\nName=Embervale\nExec=\"" +
                            m_dir.Posix("home/Games/Embervale/tallowin") + "\"\n"),
              std::string::npos)
        << launcher;
    std::string link = ReadWholeFile(
        m_dir.Posix("home/.local/share/applications/Embervale/Embervale Web Site.desktop"));
    EXPECT_NE(link.find("Type=Link\nName=Embervale Web Site\nURL=https://www.tallowin.example/\n"),
              std::string::npos);

    // Recorded for the user only: the machine's root refused the first key.
    EXPECT_EQ(UserValue(u"Software\\Tallowin\\Embervale", u"Path"), Target());
    EXPECT_EQ(UserValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Embervale",
                        u"UninstallString"),
              u"\"" + Target() + u"\" -uninstall");
    EXPECT_EQ(UserValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Embervale",
                        u"DisplayName"),
              u"Embervale");
    // Goes over the whole store, so a single key left under the machine's root would fail.
    for (const auto& entry : s_keys)
        EXPECT_EQ(entry.first.first, IN_ROOT_USER);

    // Values written later go where the installation is recorded.
    EXPECT_EQ(InGetTerritory(), -1);
    InWriteTerritory(5);
    // A chapter is kept as a string value named after its number, here "Chapter 2" with the text
    // "1".
    InWriteChapter(2);
    EXPECT_EQ(InGetTerritory(), 5);
    EXPECT_EQ(UserValue(u"Software\\Tallowin\\Embervale", u"Chapter 2"), u"1");
    char16_t folder[MAX_PATH];
    InGetDefaultInstallDir(MAX_PATH, folder);
    // The recorded path names the program file, while the default folder is that path without its
    // last part.
    EXPECT_EQ(std::u16string(folder), m_dir.Path(u"home\\Games\\Embervale"));

    // The archive, temporary image and logs go with the program.
    for (const char* file : {"home/Games/Embervale/tallowin.dat",
                             "home/Games/Embervale/tallowin.tmp", "home/Games/Embervale/a.log"})
        m_dir.WriteFile(file, "x");
    InUninstall();
    EXPECT_EQ(s_lastBox, "Embervale|Uninstall Successful");
    std::set<std::string> after;
    ListFiles(m_dir.Posix("home"), "", &after);
    // Equal lists mean that the program, launchers and extra files are gone while notes.txt
    // remains. The checks that follow cover the folders: the program's own goes, the desktop that
    // was there before stays.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Exists(m_dir.Posix("home/Games/Embervale")));
    EXPECT_TRUE(Exists(m_dir.Posix("home/Desktop")));
    EXPECT_TRUE(s_keys.empty());
    EXPECT_EQ(InGetTerritory(), -1);
}

TEST_F(InInstallTest, FailureRollsBackAndStartsNothing)
{
    // No store at all: neither root can record the installation.
    InSetRegStore(nullptr);
    std::u16string target = m_dir.Path(u"home\\New\\Deep\\tallowin");
    EXPECT_FALSE(
        InInstallProgramTo(PROGRAM.data(), unsigned(PROGRAM.size()), target.c_str(), false));
    // Neither New nor Deep existed before, so the rollback has to remove both folders and not just
    // the copied file.
    EXPECT_FALSE(Exists(m_dir.Posix("home/New")));
    std::set<std::string> files;
    ListFiles(m_dir.Posix("home"), "", &files);
    EXPECT_TRUE(files.empty());
}

TEST_F(InInstallTest, MachineWideWhenTheMachineRootAcceptsIt)
{
    s_machineWritable = true;
    ASSERT_TRUE(
        InInstallProgramTo(PROGRAM.data(), unsigned(PROGRAM.size()), Target().c_str(), false));
    // The first alternative decided: every record is the machine's.
    ASSERT_FALSE(s_keys.empty());
    // The default s_machineWritable is false; with it true the machine's root takes the first key
    // and the user's root must stay empty.
    for (const auto& entry : s_keys)
        EXPECT_EQ(entry.first.first, IN_ROOT_MACHINE);
    // Launchers are the user's and optional: they were skipped.
    EXPECT_FALSE(Exists(m_dir.Posix("home/Desktop/Embervale.desktop")));
}

TEST_F(InInstallTest, FolderChecks)
{
    char16_t folder[MAX_PATH] = u"";
    EXPECT_FALSE(InShowInstallError(nullptr, MAX_PATH, folder));
    // A result of 0 from rfind with start 0 means that the text begins with this prefix; the rest
    // of the message is left open.
    EXPECT_EQ(s_lastBox.rfind("Invalid folder name|Invalid folder name ", 0), 0u) << s_lastBox;
    EXPECT_NE(s_lastBox.find("(3)"), std::string::npos);

    // A folder below a file cannot be made.
    m_dir.WriteFile("home/file");
    StrCopy(folder, m_dir.Path(u"home\\file\\sub").c_str(), MAX_PATH);
    EXPECT_FALSE(InShowInstallError(nullptr, MAX_PATH, folder));
    EXPECT_EQ(s_lastBox.rfind("Invalid folder name|Error: unable to create folder. ", 0), 0u);

    // A usable new folder: the check leaves no folder behind.
    s_lastBox.clear();
    // The path is tidied in place: a\b\..\c comes back as a\c in the same buffer. To leave nothing
    // behind, the check must also remove the parent folder a.
    StrCopy(folder, m_dir.Path(u"home\\a\\b\\..\\c").c_str(), MAX_PATH);
    bool usable = InShowInstallError(nullptr, MAX_PATH, folder);
    EXPECT_FALSE(Exists(m_dir.Posix("home/a")));
    if (usable)
        EXPECT_EQ(std::u16string(folder), m_dir.Path(u"home\\a\\c"));
    else // a machine with little free space
        EXPECT_NE(s_lastBox.find("not enough free disk space"), std::string::npos) << s_lastBox;

    char16_t created[MAX_PATH];
    StrCopy(folder, m_dir.Path(u"home\\x\\y").c_str(), MAX_PATH);
    EXPECT_EQ(InCheckFolder(MAX_PATH, folder, created), 0u);
    // Neither x nor y exists, and the call reports the topmost folder it had to make, x, rather
    // than the requested one. Removing from there would undo the whole new branch.
    EXPECT_EQ(std::u16string(created), m_dir.Path(u"home\\x"));
    EXPECT_FALSE(Exists(m_dir.Posix("home/x/y/_temp$.dat")));
}
