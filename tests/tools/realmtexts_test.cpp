// The texts the test realm's scenarios send: a coded text that names a
// string of the realm's content (a character's, an item's or a marker's name,
// a line of speech) names one with its English text, so that no window,
// target bar or chat line shows a string's stand-in "Text N"; and every
// character class is named in coded text.
#include "engine/text/text.h"
#include "tools/content/contentenglish.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The quoted fields of one script line, outside its comment, in UTF-16 with
// the script's escapes undone (\uXXXX, \", \\, \n, \t); nullopt for a quote
// left open.
std::optional<std::vector<std::u16string>> RealmtextsQuoted(const std::string& line)
{
    std::vector<std::u16string> fields;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#')
            break;
        if (line[i] != '"')
            continue;
        std::u16string text;
        for (++i;; ++i) {
            if (i >= line.size())
                return std::nullopt;
            const char c = line[i];
            if (c == '"')
                break;
            if (c != '\\') {
                // The scenarios' texts are ASCII but for their \u escapes.
                text.push_back(char16_t(static_cast<unsigned char>(c)));
                continue;
            }
            if (++i >= line.size())
                return std::nullopt;
            if (line[i] == 'u' && i + 4 < line.size()) {
                text.push_back(char16_t(std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16)));
                i += 4;
            } else {
                text.push_back(line[i] == 'n' ? u'\n' : line[i] == 't' ? u'\t' : char16_t(line[i]));
            }
        }
        fields.push_back(text);
    }
    return fields;
}

// The string a coded text starts with, or nullopt for a plain text (a
// player's name, a guild's) whose first unit is a character.
std::optional<uint32_t> RealmtextsFirstString(const std::u16string& text)
{
    uint32_t id = 0;
    for (const char16_t unit : text) {
        const uint32_t digit = uint32_t(unit & ~WORD_BIT_MORE);
        if (digit < WORD_VALUE_BASE)
            return std::nullopt;
        id = id * TEXT_NUMBER_RADIX + (digit - WORD_VALUE_BASE);
        if (!(unit & WORD_BIT_MORE))
            return id;
    }
    return std::nullopt;
}

} // namespace

TEST(RealmTexts, EveryStringTheScenariosNameHasItsEnglishText)
{
    // The scenarios the realm's configurations play (tools/realm/*.txt); the
    // scripts of tools/realm/scripts/ send bad texts on purpose.
    unsigned scenarios = 0, named = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TL_SOURCE_DIR "/tools/realm")) {
        if (entry.path().extension() != ".txt")
            continue;
        ++scenarios;
        std::ifstream in(entry.path());
        std::string line;
        for (unsigned number = 1; std::getline(in, line); ++number) {
            const std::string where = entry.path().filename().string() + ":" + std::to_string(number);
            const auto fields = RealmtextsQuoted(line);
            ASSERT_TRUE(fields) << where << ": a quote left open";
            // A monster class's name (0x55, its last field) is always coded:
            // a plain one shows as no name at all.
            if (line.rfind("send 0x55 ", 0) == 0) {
                ASSERT_FALSE(fields->empty()) << where;
                EXPECT_TRUE(RealmtextsFirstString(fields->back()))
                    << where << ": a class name in plain text";
            }
            for (const std::u16string& text : *fields) {
                const std::optional<uint32_t> id = RealmtextsFirstString(text);
                if (!id)
                    continue;
                ++named;
                EXPECT_NE(ContentEnglishText(*id), nullptr)
                    << where << ": string " << *id << " has no English text";
            }
        }
    }
    // The folder was read and its scenarios name their characters and items.
    EXPECT_GT(scenarios, 20u);
    EXPECT_GT(named, 100u);
}
