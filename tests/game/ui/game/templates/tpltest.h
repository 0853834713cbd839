// Shared fixture of the template windows' tests: the game view's test world
// with the controlled character (agent 21 of player 7) and hero agent 30,
// their professions, attributes and skill bars fed through the character
// client's handlers, and a temporary home for the template files.
#pragma once

#include "base/os/win32/osansi.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/comm/commcli.h"
#include "game/const/constskill.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/ui/game/templates/tplcheck.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <fstream>

#include <filesystem>
#include <string>
#include <vector>

// The clients, the template store and the two recording lists are global, so whatever SetUp
// changes in them has to be undone or cleared for the next test. The static helpers can be called
// at any time after SetUp.
class TplTest : public GmMsgTest
{
  protected:
    static constexpr uint32_t HERO = 30;

    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        AddAgent(HERO, 0, 50, 50);
        // Owned by the fixture: the context only gets the raw pointer, and TearDown clears that
        // before the delete.
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContext* context = CharCliContextGet();
        context->playerControlledChar = m_controlled;
        // The agent, the player and the controlled character have to agree in the player record
        // and in the context, since code under test may start from any of them.
        CharCliPlayerAt(context, PLAYER, 0)->agent = AGENT;
        context->localPlayerId = PLAYER;
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        // Both lists are function statics that outlive a test, so they are emptied before the
        // observer and the frame below can add to them.
        Chat().clear();
        Inserted().clear();
        CommCliSetUiObserver(OnComm);
        // A bare frame that registers for the chat's insert message, so text linked from a
        // template window ends up in Inserted().
        m_inserts = FrameCreate(0, 0, 901, InsertProc, nullptr, u"Inserts");
        FrameRegisterMessage(m_inserts, GM_CHAT_UI_MSG_INSERT_TEXT);
        char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
        AccountCliTemplateGetFolder(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
        char posix[OS_POSIX_PATH_BYTES];
        ASSERT_TRUE(OsPathToPosix(posix, folder, sizeof(posix)));
        m_skills = posix;
        // rfind with start 0 can match only at the front, which makes this a prefix test. It
        // proves that the store follows the overridden HOME before a test writes or deletes a
        // template.
        ASSERT_EQ(m_skills.rfind(m_home.Posix(), 0), 0u) << m_skills;
    }

    void TearDown() override
    {
        // The view goes first, while the character and the client state that its windows read
        // still exist.
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        // The next test has a new temporary home, so lists read from this one must not stay
        // loaded.
        for (unsigned type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
            AccountCliTemplatesUnload(type);
        CommCliSetUiObserver(nullptr);
        FrameDestroy(m_inserts);
        // The timer and the context both refer to the character, so both let go of it before it is
        // deleted.
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        CharCliSatellitesReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }

    static void Observe(bool on)
    {
        // Only the observer bit changes; the other player flags keep their values.
        uint32_t& flags = MissionCliGetContext()->playerFlags;
        flags = on ? flags | PLAYER_FLAG_OBSERVER : flags & ~PLAYER_FLAG_OBSERVER;
    }
    static void Professions(uint32_t agent, uint32_t primary, uint32_t secondary,
                            uint32_t unlocked = 0)
    {
        // Each record starts with its message id, as the handlers expect. In the second, bit n
        // unlocks profession n, so 1u << 5 unlocks profession 5. The bits are sent on every call,
        // so leaving the argument out sets them to none.
        const uint32_t set[5] = {0xb6, agent, primary, secondary, 0};
        CharCliOnProfessionSet(set, nullptr);
        const uint32_t bits[3] = {0xb5, agent, unlocked};
        CharCliOnProfessionBits(bits, nullptr);
    }
    // The agent's attributes as (attribute, ranks bought) pairs.
    static void Attributes(uint32_t agent, std::vector<std::pair<uint32_t, uint32_t>> pairs)
    {
        // The agent's attribute block is created before the replacement fills it.
        const uint32_t create[4] = {0x37, agent, 0, 0};
        CharCliOnAttribCreate(create, nullptr);
        // After the header come three runs of equal length: the attributes, then the ranks twice.
        // The pairs (17, 12) and (19, 3) give a count of 6 and the words 17, 19, 12, 3, 12, 3.
        std::vector<uint32_t> rec = {0x3a, agent, uint32_t(3 * pairs.size())};
        for (const auto& p : pairs)
            rec.push_back(p.first);
        for (const auto& p : pairs)
            rec.push_back(p.second);
        for (const auto& p : pairs)
            rec.push_back(p.second);
        // Zeros fill the record up to a fixed 64 words. Three header words and three per pair
        // leave room for at most 20 pairs.
        rec.resize(64);
        CharCliOnAttribReplace(rec.data(), nullptr);
    }
    static void Bar(uint32_t agent, std::vector<uint32_t> skills)
    {
        // Words 3 to 10 hold the eight slots, and slots not given stay 0, so an empty list
        // describes an empty bar.
        uint32_t rec[21] = {0xd9, agent, uint32_t(skills.size())};
        for (size_t i = 0; i < skills.size() && i < 8; ++i)
            rec[3 + i] = skills[i];
        rec[11] = 0;
        rec[20] = 1;
        CharCliOnSkillBarLoad(rec, nullptr);
    }
    // A skill template of the given professions and skills.
    static AccountTemplateDataSkill Skills(uint32_t primary, uint32_t secondary,
                                           std::vector<uint32_t> skills = {})
    {
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        data.profSecondary = secondary;
        for (size_t i = 0; i < skills.size() && i < 8; ++i)
            data.skill[i] = skills[i];
        return data;
    }
    // The first skill row of the profession (elite or not).
    static uint32_t SkillOf(uint32_t profession, uint32_t skip = 0)
    {
        // skip stands last in the condition, so it counts down only on skills that match: 0
        // returns the first match, 1 the second. The result is 0 when there are too few.
        for (uint32_t id = 1; id < SKILLS; ++id) {
            const ConstSkill* row = ConstSkillGet(id);
            if (row && row->profession == profession && AccountCliTemplateSkillIsUsable(id) &&
                skip-- == 0)
                return id;
        }
        return 0;
    }

    // The string ids of the chat notices posted, in order.
    static std::vector<uint32_t>& Chat()
    {
        // A static inside a static method, because OnComm is a plain callback without a fixture to
        // store into.
        static std::vector<uint32_t> s_ids;
        return s_ids;
    }
    // The texts put into the chat's input line.
    static std::vector<std::u16string>& Inserted()
    {
        static std::vector<std::u16string> s_texts;
        return s_texts;
    }
    static void OnComm(uint32_t msgId, const void* data)
    {
        if (msgId != COMM_UI_MSG_CODED_TEXT || !data)
            return;
        uint32_t id = 0;
        // The text starts with its string id as digits of radix TEXT_NUMBER_RADIX, highest first;
        // WORD_BIT_MORE marks a digit that another follows. Digits a and b give a *
        // TEXT_NUMBER_RADIX + b. Stopping at the first digit without the bit leaves the text's
        // parameters out.
        for (const char16_t* p = static_cast<const CommCliCodedTextRec*>(data)->codedText; *p;
             ++p) {
            id = id * TEXT_NUMBER_RADIX + uint32_t((*p & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
            if (!(*p & WORD_BIT_MORE))
                break;
        }
        Chat().push_back(id);
    }
    static int32_t InsertProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == GM_CHAT_UI_MSG_INSERT_TEXT) {
            Inserted().push_back(static_cast<const char16_t*>(msg));
            return 0;
        }
        // The frame names FrameDefProc as its base, and messages it does not handle are passed on
        // below.
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }

    // A skill template file written by the store.
    static void SaveSkill(const char16_t* name, const AccountTemplateDataSkill& data)
    {
        unsigned error = 0;
        ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name, data, &error));
    }
    // Raw bytes below the skill templates' folder.
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_skills + "/" + name;
        // The name may contain subfolders, so the parent is created first. The path stands in
        // single quotes for the shell and must not contain one itself.
        ASSERT_EQ(system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    uint32_t Window(uint32_t kind) { return Dialog(GmViewTemplatesDialog(kind)); }
    static void Click(uint32_t parent, uint32_t code)
    {
        // The message goes straight to the button, and nothing here asks whether it is enabled;
        // tests check that with Enabled().
        FrameSendMessage(FrameGetChild(parent, code), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    static bool Enabled(uint32_t parent, uint32_t code)
    {
        // False also when the button is missing or hidden, so an EXPECT_FALSE on this does not
        // prove that it is there and greyed out.
        const uint32_t child = FrameGetChild(parent, code);
        return child && FrameIsEnabled(child) && FrameIsShown(child);
    }
    static std::u16string EditText(uint32_t parent, uint32_t code)
    {
        // The limit of 299 leaves the last of the zeroed characters as the terminator.
        char16_t text[300] = {};
        CtlEditGetText(FrameGetChild(parent, code), 299, text);
        return text;
    }
    // The list's entries as names ("." + name for folders) in order.
    static std::vector<std::u16string> Entries(uint32_t list)
    {
        uint32_t codes[64];
        unsigned count = 0;
        TemplatesListGetCodes(list, codes, &count, 64);
        std::vector<std::u16string> names;
        for (unsigned i = 0; i < count; ++i) {
            // The low bit of a code tells a template from a folder, and the rest is the id: 11 is
            // template 5, 10 is folder 5, and 0 is the entry that leads to the parent.
            const uint32_t id = codes[i] >> 1;
            if (codes[i] & 1) {
                names.push_back(AccountCliTemplateGetName(id));
            } else if (!id) {
                names.push_back(u"..");
            } else {
                std::u16string path = AccountCliTemplateDirGetPath(id);
                // A top-level folder has no backslash; rfind then gives npos, which plus 1 wraps
                // to 0 and keeps the whole path.
                names.push_back(u"." + path.substr(path.rfind(u'\\') + 1));
            }
        }
        return names;
    }
    static TemplatesListSelection Selection(uint32_t list)
    {
        return FrameAsk<TemplatesListSelection>(list, TEMPLATES_LIST_MSG_GET_SELECTION, {0, 1});
    }
    // The id of the folder of that path, or of the template of that name.
    static uint32_t DirId(unsigned type, const char16_t* path)
    {
        // The enumeration advances id itself, hence the loop without a step. The comparison is
        // case-sensitive, and 0 means not found.
        for (unsigned id = 0; AccountCliTemplateDirEnum(type, u"", &id);)
            if (std::u16string(AccountCliTemplateDirGetPath(id)) == path)
                return id;
        return 0;
    }
    static uint32_t TemplateId(unsigned type, const char16_t* fullName)
    {
        const std::u16string name = fullName;
        const size_t slash = name.rfind(u'\\');
        // The filter keeps its trailing backslash: "PvP\Bar" is searched below "PvP\", and a name
        // without a folder below the empty root.
        const std::u16string filter =
            slash == std::u16string::npos ? u"" : name.substr(0, slash + 1);
        for (unsigned id = 0; AccountCliTemplateEnum(type, filter.c_str(), &id);)
            if (name == AccountCliTemplateGetFullName(id))
                return id;
        return 0;
    }

    CharCliChar* m_controlled = nullptr;
    uint32_t m_inserts = 0;
    CTestDir m_home;
    // Declared after m_home because its initialiser needs that path. Members are destroyed in
    // reverse, so the override ends before the directory object does.
    CEnvOverride m_homeEnv{"HOME", m_home.Posix().c_str()};
    std::string m_skills;
};
