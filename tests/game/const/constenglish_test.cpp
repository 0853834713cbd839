// Every string the program names has an English text in the realm's content
// (tools/content/contentenglish.cpp): the text constants of the code and the
// constant-table rows a screen shows.
#include "game/const/constattrib.h"
#include "game/const/constmisc.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/uitext.h"
#include "tests/game/const/codedread.h"
#include "tools/content/contentenglish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct EnglishTextConstant
{
    std::string name;
    std::string file;
    uint32_t id;
};

// Names of the *_TEXT_* constants that hold something else than a string id
// (sizes, styles, colours, flags, child codes, message ids, preference flags,
// the first id of a numbered range), by their words or their module.
bool EnglishIsOtherConstant(const std::string& name)
{
    static const std::regex s_other(
        "^(FRAME|KIT|FONT|EDIT|CONST|CTL|CONTROL)_TEXT_.*|^CONTROL_.*|.*_(MSG|PREF)_.*|.*STYLE.*|"
        ".*_(CHARS|COLOR|FLAGS|CHILD|WIDTH|BYTES|MAX|FONT|LAYER|SECONDS|GAP|DISABLED|FIRST|"
        "BASE)$");
    return std::regex_match(name, s_other);
}

// The string-id constants of game/ and engine/: every constant
// NAME_TEXT_WORDS whose value (or list of values) is written as numbers, except those that are
// not string ids and those that name the start-up texts built into the
// program (ConstTxtEmbGet), which carry their English themselves.
std::vector<EnglishTextConstant> EnglishScanTextConstants()
{
    static const std::regex s_constant(
        R"(\b([A-Z][A-Z0-9_]*_TEXT_[A-Z0-9_]+)\s*(\[[A-Z0-9_]*\])?\s*=\s*(\{[^}]*\}|0x[0-9A-Fa-f]+|\d+))");
    static const std::regex s_number(R"(0x[0-9A-Fa-f]+|\d+)");
    std::vector<EnglishTextConstant> found;
    std::set<std::string> embedded;
    for (const char* dir : {"game", "engine"}) {
        const std::filesystem::path root = std::filesystem::path(TL_SOURCE_DIR) / dir;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string path = entry.path().string();
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(path);
            static const std::regex s_embedded(R"(ConstTxtEmbGet\(\s*([A-Z][A-Z0-9_]*))");
            const std::sregex_iterator end;
            for (std::string line; std::getline(in, line);) {
                if (line.find("ConstTxtEmbGet(") != std::string::npos) {
                    for (std::sregex_iterator it(line.begin(), line.end(), s_embedded); it != end;
                         ++it)
                        embedded.insert((*it)[1]);
                }
                // Constants, not enumerators (child codes) nor uses.
                if (line.find("_TEXT_") == std::string::npos ||
                    line.find("const") == std::string::npos)
                    continue;
                for (std::sregex_iterator it(line.begin(), line.end(), s_constant); it != end;
                     ++it) {
                    const std::string name = (*it)[1];
                    const std::string values = (*it)[3];
                    for (std::sregex_iterator v(values.begin(), values.end(), s_number); v != end;
                         ++v)
                        found.push_back({name, path.substr(std::string(TL_SOURCE_DIR).size() + 1),
                                         uint32_t(std::stoul(v->str(), nullptr, 0))});
                }
            }
        }
    }
    std::vector<EnglishTextConstant> ids;
    for (const EnglishTextConstant& c : found) {
        if (!EnglishIsOtherConstant(c.name) && !embedded.count(c.name) && c.id &&
            c.id < CONST_TEXT_NONE)
            ids.push_back(c);
    }
    return ids;
}

// The string id of a coded string and whether the English text fills the
// numbers the coded string carries.
void EnglishExpectRow(const char16_t* coded, const std::string& what)
{
    const CodedRead read = CodedParse(coded);
    const char* text = ContentEnglishText(read.id);
    if (!text) {
        ADD_FAILURE() << what << ": string " << read.id << " has no English text";
        return;
    }
    for (const auto& number : read.numbers) {
        const std::string slot = "%num" + std::to_string(number.first) + "%";
        EXPECT_NE(std::string(text).find(slot), std::string::npos)
            << what << ": string " << read.id << " \"" << text << "\" lacks " << slot;
    }
}

void EnglishExpectId(uint32_t id, const std::string& what)
{
    EXPECT_NE(ContentEnglishText(id), nullptr) << what << ": string " << id;
}

// The maps of the test realm: those its game scripts enter (0x1a3, the
// map's second value) and those its configurations play a script for
// (game.script.MAP, a travel's map).
std::set<unsigned> EnglishRealmMaps()
{
    std::set<unsigned> maps;
    static const std::regex s_enter(R"(^send\s+0x1a3\s+\d+\s+(\d+)\b)");
    static const std::regex s_travel(R"(^game\.script\.(\d+)\s*=)");
    for (const char* dir : {"tools/realm", "tools/realmsrv"}) {
        const std::filesystem::path root = std::filesystem::path(TL_SOURCE_DIR) / dir;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".txt" && ext != ".conf")
                continue;
            std::ifstream in(entry.path());
            std::smatch m;
            for (std::string line; std::getline(in, line);) {
                if (std::regex_search(line, m, s_enter) || std::regex_search(line, m, s_travel))
                    maps.insert(unsigned(std::stoul(m[1])));
            }
        }
    }
    return maps;
}

} // namespace

TEST(ConstEnglish, EveryTextConstantOfTheCodeHasItsText)
{
    const std::vector<EnglishTextConstant> constants = EnglishScanTextConstants();
    // The scan finds the constants (the log-in page's account label among them).
    ASSERT_GT(constants.size(), 200u);
    bool account = false;
    for (const EnglishTextConstant& c : constants) {
        account |= c.name == "ACTLOGIN_TEXT_ACCOUNT" && c.id == 171;
        EXPECT_NE(ContentEnglishText(c.id), nullptr)
            << c.name << " = " << c.id << " (" << c.file << ") has no English text";
    }
    EXPECT_TRUE(account);
    EXPECT_STREQ(ContentEnglishText(171), "Account");
}

TEST(ConstEnglish, TableRowsThatScreensShowHaveTheirTexts)
{
    // Key names from the table, not from the keyboard layout's characters.
    ConstKeySetLookup([](unsigned) { return char16_t(0); });
    for (unsigned key = 0; key < CONST_INPUT_KEYS; ++key)
        EnglishExpectRow(ConstKeyGetName(key), "key " + std::to_string(key));
    ConstKeySetLookup(nullptr);
    for (unsigned command = CONST_KEY_FIRST; command < CONST_KEY_TERM; ++command) {
        EnglishExpectRow(ConstKeyGetName(command), "command " + std::to_string(command));
        EnglishExpectRow(ConstKeyGetLongName(command),
                         "long name of command " + std::to_string(command));
        TextBufferRecycle();
    }
    EXPECT_STREQ(ContentEnglishText(CodedParse(ConstKeyGetName(32)).id), "F%num1%");
    EXPECT_STREQ(ContentEnglishText(CodedParse(ConstKeyGetLongName(173)).id), "Move Forward");
    TextBufferRecycle();

    for (unsigned profession = 0; profession < 11; ++profession) {
        const std::string what = "profession " + std::to_string(profession);
        EnglishExpectId(ConstCharGetProfessionText(profession), what);
        EnglishExpectId(ConstCharGetProfessionTextB(profession), what);
        EnglishExpectId(ConstCharGetProfessionAbbrev(profession), what);
    }
    for (unsigned chapter = 0; chapter < CHAPTERS; ++chapter) {
        const std::string what = "chapter " + std::to_string(chapter);
        EnglishExpectId(ConstChapterGetA(chapter), what);
        EnglishExpectId(ConstChapterGetB(chapter), what);
        EnglishExpectId(ConstChapterGetC(chapter), what);
    }
    for (unsigned title = 0; title < TITLES; ++title)
        EnglishExpectId(ConstTitleGet(title)->text, "title " + std::to_string(title));
    // The skills on the world scenario's skill bar.
    for (unsigned skill : {4u, 7u, 8u, 29u}) {
        const ConstSkill* row = ConstSkillGet(skill);
        for (uint32_t text : {row->name, row->shortDescription, row->description})
            EnglishExpectId(text, "skill " + std::to_string(skill));
    }
    // The rows the realm's store sells (tools/realmsrv/store.conf).
    for (unsigned row : {17u, 63u, 84u})
        EnglishExpectId(ConstStoreGet(row)->title, "store row " + std::to_string(row));
    // The country lists of the address blocks.
    for (unsigned country = 0; ConstCountryGetCode(country); ++country) {
        const std::u16string code = ConstCountryGetCode(country);
        EnglishExpectRow(ConstCountryGetName(country),
                         "country " + std::string(code.begin(), code.end()));
        TextBufferRecycle();
    }
    // The state list of the address blocks: the states, the territories
    // and the armed forces' codes by name, "Other" last.
    for (unsigned state = 0; ConstStateGetCode(state); ++state) {
        const std::u16string code = ConstStateGetCode(state);
        EnglishExpectRow(ConstStateGetName(state), "state " + std::string(code.begin(), code.end()));
        TextBufferRecycle();
    }
    EXPECT_STREQ(ContentEnglishText(CodedParse(ConstStateGetName(12)).id), "District of Columbia");
    EXPECT_STREQ(ContentEnglishText(CodedParse(ConstStateGetName(CONST_STATES - 1)).id), "Other");
    // The maps the realm's scenarios enter, and those a travel hands the
    // client on to, by name (the loading screen shows it); the world map's
    // places with their descriptions too.
    for (unsigned map : EnglishRealmMaps()) {
        const ConstMissionClientData* row = ConstMissionGetClientData(map);
        ASSERT_NE(row, nullptr) << "map " << map;
        EnglishExpectId(row->name, "map " + std::to_string(map));
    }
    for (unsigned map : {0u, 1u, 100u, 101u, 102u, 205u, 305u})
        EnglishExpectId(ConstMissionGetClientData(map)->description, "map " + std::to_string(map));
    // The outpost of the party and quest scenarios (its description row is
    // the shared "unknown" text).
    EnglishExpectId(ConstMissionGetClientData(303)->name, "map 303");
}

TEST(ConstEnglish, TextsAreWellFormed)
{
    size_t count = 0;
    const ContentEnglishString* rows = ContentEnglishStrings(&count);
    std::map<uint32_t, unsigned> seen;
    // A percent sign starts a slot the decoder fills (or %% for the sign).
    static const std::regex s_slots(R"(([^%]|%%|%(num[1-6]|str[1-3])%)*)");
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(++seen[rows[i].id], 1u) << "string " << rows[i].id << " twice";
        EXPECT_LT(rows[i].id, CONST_TEXT_NONE);
        ASSERT_NE(rows[i].text, nullptr) << rows[i].id;
        EXPECT_TRUE(std::regex_match(rows[i].text, s_slots))
            << rows[i].id << " \"" << rows[i].text << "\"";
    }
    EXPECT_EQ(ContentEnglishText(CONST_TEXT_NONE), nullptr);
}

// The texts windows put together from their parameters read as the windows
// pass them: a negative number is given its magnitude, a literal its text.
TEST(ConstEnglish, PiecesOfTextTakeTheParametersTheirUsersPass)
{
    const struct
    {
        uint32_t id;
        const char* text;
    } rows[] = {{UI_TEXT_EMPTY, ""},
                {UI_TEXT_LINE_BREAK, "\n"},
                {UI_TEXT_NONE, "-"},
                {UI_TEXT_NUMBER, "%num1%"},
                {UI_TEXT_NEGATIVE_NUMBER, "-%num1%"},
                {UI_TEXT_LITERAL, "%str1%"}};
    for (const auto& row : rows)
        EXPECT_STREQ(ContentEnglishText(row.id), row.text) << row.id;
}

TEST(ConstEnglish, CreditsReadAsDepartmentsOfInventedPeople)
{
    // A name: two capitalised words of letters.
    static const std::regex s_person("[A-Z][a-z]+ [A-Z][a-z]+");
    const auto split = [](const std::string& text) {
        std::vector<std::string> entries;
        size_t start = 0;
        for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
            entries.push_back(text.substr(start, end - start));
        entries.push_back(text.substr(start));
        return entries;
    };
    const unsigned expected[6] = {0, 0, 41, 85, 83, 0};
    unsigned lone = 0;
    for (unsigned chapter = 1; chapter <= 5; ++chapter) {
        unsigned rows = 0, cursor = 0;
        while (const ConstCredit* row = ConstCreditsFind(chapter, &cursor)) {
            ++rows;
            for (uint32_t text : row->text)
                if (text != CONST_TEXT_NONE)
                    EnglishExpectId(text, "credits row of chapter " + std::to_string(chapter));
            if (row->text[2] != CONST_TEXT_NONE) {
                for (const std::string& name : split(ContentEnglishText(row->text[2])))
                    EXPECT_TRUE(std::regex_match(name, s_person)) << name;
            }
            if (row->text[3] != CONST_TEXT_NONE) {
                const std::vector<std::string> pairs = split(ContentEnglishText(row->text[3]));
                if (pairs.size() == 1) {
                    lone += row->text[2] == CONST_TEXT_NONE;
                    continue;
                }
                ASSERT_EQ(pairs.size() % 2, 0u);
                for (size_t i = 1; i < pairs.size(); i += 2)
                    EXPECT_TRUE(std::regex_match(pairs[i], s_person)) << pairs[i];
            }
        }
        EXPECT_EQ(rows, expected[chapter]) << chapter;
    }
    EXPECT_GT(lone, 0u);
}
