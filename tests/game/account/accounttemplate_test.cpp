// The template store on a private user-data folder: saving, listing with
// folder filters, renaming and deleting; names that need cleaning; and what
// a scan finds among nested folders, oversize, binary and corrupt files,
// hidden files and symbolic links.
#include "game/account/accountcli.h"

#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "game/const/constskill.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Message ids and parameters in order of arrival. The observer is a plain function with no object
// to write to, so the list lives at file level and outlasts a test; SetUp empties it.
std::vector<std::pair<uint32_t, uintptr_t>> s_accounttemplateUi;

// For added, changed and removed messages the pointer's value is the template id itself, not an
// address to read, so it is stored as an integer.
void AccounttemplateOnUi(uint32_t msgId, const void* param)
{
    s_accounttemplateUi.push_back({msgId, reinterpret_cast<uintptr_t>(param)});
}

// With skill 0 the slot stays empty, which suits tests that need a valid build but not its
// contents.
AccountTemplateDataSkill AccounttemplateSkill(uint32_t primary, uint32_t skill)
{
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    data.skill[0] = skill;
    return data;
}

std::string AccounttemplateCode(const AccountTemplateDataSkill& data)
{
    TArray<char16_t> text;
    AccountCliTemplateSkillToCode(data, &text);
    // Count includes the terminating zero, which is dropped here because template files hold the
    // bare code.
    return std::string(text.Ptr(), text.Ptr() + text.Count() - 1);
}

// Runs each test on its own user-data folder with a live event context. Files are written directly
// through Write and checked through Read, while List, Dirs and FindAny show what the store has of
// them.
class AccountTemplateTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_context = EventContextInit(
            EVENT_CONTEXT_INTERACTIVE, [](const EventHdr*, const void*) {}, 0, nullptr, nullptr,
            nullptr);
        // The context's properties are made current before any template call; TearDown resets them
        // once the context has finished.
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        s_accounttemplateUi.clear();
        AccountCliSetUiObserver(AccounttemplateOnUi);
        char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        char posix[OS_POSIX_PATH_BYTES];
        ASSERT_TRUE(OsPathToPosix(posix, folder, sizeof(posix)));
        m_skills = posix;
        // rfind with position 0 tests for a prefix. If the store's folder lay outside the private
        // directory, this fatal failure in SetUp would keep the test body from running and
        // touching real user files.
        ASSERT_EQ(m_skills.rfind(m_dir.Posix(), 0), 0u) << m_skills;
    }
    void TearDown() override
    {
        // The observer goes first, so messages sent while the context shuts down are not recorded.
        AccountCliSetUiObserver(nullptr);
        EventContextPostQuit();
        // Steps until the context reports that it has ended, with its properties still set for
        // work done on the way out.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }

    // A file below the skill templates' folder, its folders made.
    void Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_skills + "/" + name;
        std::string folder = path.substr(0, path.rfind('/'));
        // mkdir -p accepts folders that exist already. A failure here leaves Write but not the
        // calling test, which goes on with a recorded failure.
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next call. Existing contents are replaced, and binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream file(m_skills + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // Copying through rdbuf leaves the state of file alone, so this tests whether it could be
        // opened. An empty file gives an empty string, not "(missing)".
        return file ? text.str() : "(missing)";
    }

    // The full names of the templates directly in a folder.
    static std::vector<std::u16string> List(const char16_t* filter)
    {
        std::vector<std::u16string> names;
        // The enumeration starts from 0 and moves id on with each call until it returns false, so
        // the loop header needs no step of its own.
        for (unsigned id = 0; AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id);)
            names.push_back(AccountCliTemplateGetFullName(id));
        return names;
    }
    static std::vector<std::u16string> Dirs(const char16_t* filter)
    {
        std::vector<std::u16string> paths;
        for (unsigned id = 0; AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id);)
            paths.push_back(AccountCliTemplateDirGetPath(id));
        return paths;
    }
    // Any template of the type, by full name.
    static unsigned FindAny(const std::u16string& fullName)
    {
        // Keeps the trailing backslash that folder filters use: "PvP\Support" gives "PvP\".
        // Without a backslash rfind returns npos, npos + 1 wraps to 0, and the empty filter
        // selects the top level.
        const std::u16string folder = fullName.substr(0, fullName.rfind(u'\\') + 1);
        for (unsigned id = 0;
             AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, folder.c_str(), &id);)
            if (AccountCliTemplateGetFullName(id) == fullName)
                return id;
        // Callers rely on 0 never being the id of a listed template.
        return 0;
    }
    void Reload()
    {
        // Loading a type that is already loaded does nothing, so it must be unloaded first for the
        // folder to be scanned again.
        AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
        ASSERT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the variables point to it, and they are restored before it goes.
    CTestDir m_dir;
    CEnvOverride m_home{"HOME", m_dir.Posix().c_str()};
    CEnvOverride m_config{"XDG_CONFIG_HOME", m_dir.Posix("config").c_str()};
    EventContext* m_context = nullptr;
    std::string m_skills;
};

} // namespace

TEST_F(AccountTemplateTest, SaveListRenameAndDelete)
{
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    ASSERT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    const AccountTemplateDataSkill healer = AccounttemplateSkill(3, 20);
    const AccountTemplateDataSkill other = AccounttemplateSkill(1, 0);
    unsigned error = 99;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"PvP\\Healer\\Support", healer, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"PvP\\Support", other, nullptr));
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Top", other, nullptr));
    // Backslashes in the name become folders on disk, and .txt is added to the last part.
    EXPECT_EQ(Read("PvP/Healer/Support.txt"), AccounttemplateCode(healer));
    EXPECT_EQ(s_accounttemplateUi.size(), 4u); // ready, then three added
    EXPECT_EQ(s_accounttemplateUi[1].first, ACCOUNT_UI_MSG_TEMPLATE_ADDED);

    // Saving under a name that exists (in another case) replaces the data.
    s_accounttemplateUi.clear();
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"pvp\\support", healer, nullptr));
    ASSERT_EQ(s_accounttemplateUi.size(), 1u);
    EXPECT_EQ(s_accounttemplateUi[0].first, ACCOUNT_UI_MSG_TEMPLATE_CHANGED);
    // The message carries the id of the existing record, which keeps its first spelling,
    // "PvP\Support".
    EXPECT_EQ(s_accounttemplateUi[0].second, FindAny(u"PvP\\Support"));

    // A fresh scan finds the folders and files; the filter lists one level.
    Reload();
    EXPECT_EQ(List(u""), std::vector<std::u16string>{u"Top"});
    EXPECT_EQ(List(u"PvP\\"), std::vector<std::u16string>{u"PvP\\Support"});
    EXPECT_EQ(List(u"pvp\\healer\\"), std::vector<std::u16string>{u"PvP\\Healer\\Support"});
    EXPECT_EQ(Dirs(u""), std::vector<std::u16string>{u"PvP"});
    EXPECT_EQ(Dirs(u"PvP\\"), std::vector<std::u16string>{u"PvP\\Healer"});
    const unsigned support = FindAny(u"PvP\\Healer\\Support");
    ASSERT_TRUE(support);
    EXPECT_EQ(std::u16string(AccountCliTemplateGetName(support)), u"Support");
    EXPECT_EQ(AccountCliTemplateGetType(support), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AccountCliTemplateGetStore(support), ACCOUNT_TEMPLATE_STORE_LOCAL);

    // Renaming an unread template reads its file first: the contents move.
    EXPECT_FALSE(AccountCliTemplateRename(support, u"PvP\\Healer\\Support", &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_FALSE(AccountCliTemplateRename(support, u"top", &error)); // taken
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    s_accounttemplateUi.clear();
    ASSERT_TRUE(AccountCliTemplateRename(support, u"Healer", &error));
    const unsigned renamed = FindAny(u"Healer");
    ASSERT_TRUE(renamed);
    // A rename makes a new record with a new id and then removes the old one. Anything holding the
    // old id has to switch on these messages, which come in this order.
    EXPECT_EQ(s_accounttemplateUi, (std::vector<std::pair<uint32_t, uintptr_t>>{
                                       {ACCOUNT_UI_MSG_TEMPLATE_ADDED, renamed},
                                       {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, support}}));
    EXPECT_EQ(Read("Healer.txt"), AccounttemplateCode(healer));
    EXPECT_EQ(Read("PvP/Healer/Support.txt"), "(missing)");
    // The scan drops what memory held, so the build compared below comes from the moved file.
    Reload();
    AccountTemplateDataSkill back;
    ASSERT_TRUE(AccountCliTemplateGetSkill(FindAny(u"Healer"), &back, &error));
    EXPECT_EQ(std::memcmp(&back, &healer, sizeof(back)), 0);

    // Deleting removes the file and the record.
    s_accounttemplateUi.clear();
    // The id is fetched first, since the name can no longer be looked up after the delete but the
    // message still has to carry it.
    const unsigned top = FindAny(u"Top");
    ASSERT_TRUE(AccountCliTemplateDelete(top, &error));
    EXPECT_EQ(Read("Top.txt"), "(missing)");
    EXPECT_EQ(s_accounttemplateUi, (std::vector<std::pair<uint32_t, uintptr_t>>{
                                       {ACCOUNT_UI_MSG_TEMPLATE_REMOVED, top}}));
    EXPECT_EQ(List(u""), std::vector<std::u16string>{u"Healer"});

    // A second load of a loaded type does nothing.
    s_accounttemplateUi.clear();
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(s_accounttemplateUi.empty());
}

TEST_F(AccountTemplateTest, NamesAreCleanedAndStayInTheirFolder)
{
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const AccountTemplateDataSkill data = AccounttemplateSkill(1, 0);
    // Each part between backslashes is cleaned by itself. Forbidden characters vanish, so "b/c"
    // becomes "bc" and makes no folder; a part of dots alone disappears and does not climb, so
    // "a\..\..\b/c" is saved as "a\bc". A name with nothing left is refused.
    const struct
    {
        const char16_t* name;
        const char16_t* saved; // null: refused with error 1
        const char* file;
    } cases[] = {
        {u"..My:Build?", u"MyBuild", "MyBuild.txt"},
        {u"..\\..\\escape", u"escape", "escape.txt"},
        {u"a\\..\\..\\b/c", u"a\\bc", "a/bc.txt"},
        {u" \t<Pipe|> \"x\"* ", u"Pipe x", "Pipe x.txt"},
        {u"  . .. ", nullptr, nullptr},
        {u"...", nullptr, nullptr},
        {u"\\\\", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        unsigned error = 99;
        const bool saved = AccountCliTemplateSaveSkill(0, c.name, data, &error);
        EXPECT_EQ(saved, c.saved != nullptr) << "case";
        if (!c.saved) {
            EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
            continue;
        }
        EXPECT_TRUE(FindAny(c.saved)) << "case";
        EXPECT_EQ(Read(c.file), AccounttemplateCode(data)) << c.file;
    }
    // Nothing was written outside the skill templates' folder.
    EXPECT_EQ(system(("test -z \"$(find '" + m_dir.Posix() + "' -name '*.txt' -not -path '" +
                      m_skills + "/*')\"")
                         .c_str()),
              0);
}

TEST_F(AccountTemplateTest, ScansKeepUnreadableFilesListedAndFollowNoLinks)
{
    const std::string good = AccounttemplateCode(AccounttemplateSkill(3, 20));
    // The line end must not spoil the code, as decoding stops at the first character outside the
    // alphabet.
    Write("Deep/er/Build.txt", good + "\r\n");
    Write("a.b.txt", good);
    Write("Corrupt.txt", "not a code");
    // The length is given because the text begins with a zero byte. It counts eight bytes and the
    // literal's own terminating zero. The valid equipment code in the middle must not be picked
    // out.
    Write("Binary.txt", std::string("\0\xff\x01PkJA\x80", 9));
    // One byte over the limit. It is still listed, but reading it gives the file error and not the
    // corrupt one.
    Write("Oversize.txt", std::string(ACCOUNT_TEMPLATE_FILE_MAX_BYTES + 1, 'A'));
    Write(".Hidden.txt", good);
    Write("Notes.doc", good);
    // Links: a folder that leads back to its parent (a loop), one that leads
    // out of the folder, and a linked file.
    Write("../../../outside/Secret.txt", good);
    const std::string outside = m_skills + "/../../../outside";
    // The target "." is relative to the link's own folder, so a scan that followed Loop would
    // enter the skills folder again without end.
    ASSERT_EQ(symlink(".", (m_skills + "/Loop").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (m_skills + "/Away").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/Secret.txt").c_str(), (m_skills + "/Linked.txt").c_str()), 0);

    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    ASSERT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    std::vector<std::u16string> top = List(u"");
    // Sorted so that the check does not depend on scan order; capitals come before small letters,
    // which puts "ab" last.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::u16string>{u"Binary", u"Corrupt", u"Oversize", u"ab"}));
    EXPECT_EQ(Dirs(u""), (std::vector<std::u16string>{u"Deep"}));
    EXPECT_EQ(List(u"Deep\\er\\"), std::vector<std::u16string>{u"Deep\\er\\Build"});

    const struct
    {
        const char16_t* name;
        bool read;
        unsigned error;
    } reads[] = {
        {u"Deep\\er\\Build", true, ACCOUNT_TEMPLATE_ERROR_NONE},
        {u"ab", true, ACCOUNT_TEMPLATE_ERROR_NONE}, // read from a.b.txt
        {u"Corrupt", false, ACCOUNT_TEMPLATE_ERROR_CORRUPT},
        {u"Binary", false, ACCOUNT_TEMPLATE_ERROR_CORRUPT},
        {u"Oversize", false, ACCOUNT_TEMPLATE_ERROR_FILE},
    };
    // The second round shows that a failed read neither drops the record nor changes the answer of
    // the next one.
    for (int round = 0; round < 2; ++round) {
        for (const auto& r : reads) {
            const unsigned id = FindAny(r.name);
            ASSERT_TRUE(id);
            AccountTemplateDataSkill data;
            unsigned error = 99;
            EXPECT_EQ(AccountCliTemplateGetSkill(id, &data, &error), r.read);
            EXPECT_EQ(error, r.error);
            // data has no initialiser, so 0 here means that a failed read cleared it.
            EXPECT_EQ(data.profPrimary, r.read ? 3u : 0u);
        }
    }
    // A corrupt template reads once its file is replaced.
    Write("Corrupt.txt", good);
    AccountTemplateDataSkill data;
    EXPECT_TRUE(AccountCliTemplateGetSkill(FindAny(u"Corrupt"), &data, nullptr));

    // A save through a linked folder is refused, and a linked file is not
    // written through.
    unsigned error = 99;
    EXPECT_FALSE(AccountCliTemplateSaveSkill(0, u"Away\\Secret", data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    // The scan left Linked out of the list, so no record has this name and the save meets the link
    // itself.
    EXPECT_FALSE(AccountCliTemplateSaveSkill(0, u"Linked", data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    std::ifstream secret(outside + "/Secret.txt");
    std::string text;
    secret >> text;
    EXPECT_EQ(text, good);
}

TEST_F(AccountTemplateTest, ASkillThatBecameUnusableLeavesItsSlotEmpty)
{
    // Skill 20 (profession 3) loses its row's name: no template may hold it.
    const std::string code = AccounttemplateCode(AccounttemplateSkill(3, 20));
    // The code is made while skill 20 is still valid; the row changes afterwards.
    Write("Old.txt", code);
    ConstSkill row = *ConstSkillGet(20);
    const ConstSkill saved = row;
    row.name = CONST_TEXT_NONE;
    ConstTableLoad(CONST_TABLE_SKILL, 20, 1, &row, sizeof(row));
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountTemplateDataSkill data;
    unsigned error = 99;
    // Results are kept and checked after the row is restored. A fatal check before that would
    // return early and leave the changed skill table to later tests.
    const bool read = AccountCliTemplateGetSkill(FindAny(u"Old"), &data, &error);
    AccountTemplateDataSkill shared;
    const std::u16string wide(code.begin(), code.end());
    const bool decoded = AccountCliTemplateCodeToSkill(wide.c_str(), &shared, nullptr);
    ConstTableLoad(CONST_TABLE_SKILL, 20, 1, &saved, sizeof(saved));
    ASSERT_TRUE(read);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(data.profPrimary, 3u);
    // A stored template loses just the unusable skill and keeps its profession, while the same
    // text decoded as a shared code is refused whole.
    EXPECT_EQ(data.skill[0], 0u);
    // A shared code naming it is refused.
    EXPECT_FALSE(decoded);
}

TEST_F(AccountTemplateTest, UnloadingRemovesEveryTemplateOfTheType)
{
    Write("One.txt", AccounttemplateCode(AccounttemplateSkill(1, 0)));
    Write("Two/Two.txt", AccounttemplateCode(AccounttemplateSkill(1, 0)));
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The second type is loaded to show that unloading one leaves the other ready.
    AccountCliTemplatesLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    s_accounttemplateUi.clear();
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
    // One message for each of the two templates; the folder "Two" sends none.
    EXPECT_EQ(s_accounttemplateUi.size(), 2u);
    for (const auto& [msg, id] : s_accounttemplateUi)
        EXPECT_EQ(msg, ACCOUNT_UI_MSG_TEMPLATE_REMOVED) << id;
    EXPECT_TRUE(List(u"").empty());
    EXPECT_TRUE(Dirs(u"").empty());
}
