// Name, e-mail, password, chat-text and territory rules, table-driven.
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// GmNameCheck, GmGuildNameCheck and GmGuildTagCheck share this signature, so one table can drive
// all three. The arguments are the destination, the source, the destination's capacity, the mode,
// and two outputs: the failure mask and the vacant count.
typedef void (*CheckProc)(char16_t*, const char16_t*, unsigned, unsigned, unsigned*, unsigned*);

struct CNameCase
{
    const char* label;
    CheckProc check;
    // Selects the writing rules: the rows use 0 and 1 for Chinese, 2 for English, 3 for Japanese
    // and 4 for Korean.
    unsigned mode;
    std::u16string src;
    // Counts the terminator: with 6, "Abcde Fghij" is cut to the five characters "Abcde". It must
    // not exceed the 64 elements of the buffer in the loop below.
    unsigned cchMaxDst;
    // A mask that can combine reasons. In the rows, 0x01 goes with too long, 0x02 too short, 0x04
    // no character of the required script, 0x08 a missing second word, 0x10 a character that is
    // foreign or badly placed, 0x20 a refused digit and 0x40 a refused space.
    unsigned failed;
    // A refused character is replaced by '#' at its own position and the rest is still copied.
    // Failures of the name as a whole (0x02, 0x04, 0x08) leave the text as it was typed.
    std::u16string dst;
};

const char16_t IDEO = 0x4E00; // class byte 0x5F: usable in every mode
const char16_t KANA = 0x3042;
const char16_t DOT = 0x30FB;
const char16_t LONG = 0x30FC;
const char16_t HANGUL = 0xAC00;

// Builds runs of one character for the length rows, where ideographs weigh double in names: nine
// of them in mode 3 weigh 18 against a maximum of 16, so eight are kept and the ninth becomes '#'.
std::u16string Rep(char16_t ch, unsigned n)
{
    return std::u16string(n, ch);
}

} // namespace

TEST(GmName, ChecksByModeAndKind)
{
    // The length rows sit on both sides of a limit. In mode 2, 19 characters pass and the
    // twentieth turns into '#' with 0x01; "A B" passes with three characters, while "Ab" is both
    // too short and a single word, hence 0x02 | 0x08.
    const CNameCase cases[] = {
        // English character names.
        {"two words", GmNameCheck, 2, u"Ann Bell", 20, 0, u"Ann Bell"},
        {"lower first", GmNameCheck, 2, u"ann Bell", 20, 0x10, u"#nn Bell"},
        {"one word", GmNameCheck, 2, u"Annabel", 20, 0x08, u"Annabel"},
        {"two spaces", GmNameCheck, 2, u"Ann  Bell", 20, 0x10, u"Ann #Bell"},
        {"trailing space", GmNameCheck, 2, u"Ann Bell ", 20, 0x10, u"Ann Bell#"},
        {"digit", GmNameCheck, 2, u"Ann B3ll", 20, 0x20, u"Ann B#ll"},
        {"too short", GmNameCheck, 2, u"A B", 20, 0, u"A B"},
        {"two letters", GmNameCheck, 2, u"Ab", 20, 0x02 | 0x08, u"Ab"},
        {"empty", GmNameCheck, 2, u"", 20, 0x02 | 0x08, u""},
        {"over maximum", GmNameCheck, 2, u"Abcdefghij Klmnopqr", 32, 0, u"Abcdefghij Klmnopqr"},
        {"twenty", GmNameCheck, 2, u"Abcdefghij Klmnopqrs", 32, 0x01, u"Abcdefghij Klmnopqr#"},
        {"no terminator", GmNameCheck, 2, u"Abcde Fghij", 6, 0x01 | 0x10, u"Abcde"},
        {"foreign", GmNameCheck, 2, u"Ann B\u00e9ll", 20, 0x10, u"Ann B#ll"},
        // English guild names go to 31 characters; tags allow capitals anywhere
        // and no spaces.
        {"guild name", GmGuildNameCheck, 2, u"Abcdefghij Klmnopqrstu", 32, 0,
         u"Abcdefghij Klmnopqrstu"},
        {"guild tag", GmGuildTagCheck, 2, u"ABcd", 8, 0, u"ABcd"},
        {"tag space", GmGuildTagCheck, 2, u"AB C", 8, 0x40, u"AB#C"},
        {"tag long", GmGuildTagCheck, 2, u"ABCDE", 8, 0x01, u"ABCD#"},
        // Chinese: ideographs count twice; Latin letters may follow them.
        {"chs", GmNameCheck, 0, Rep(IDEO, 2), 20, 0, Rep(IDEO, 2)},
        {"chs latin only", GmNameCheck, 0, u"Abcd", 20, 0x04, u"Abcd"},
        {"chs space", GmNameCheck, 1, std::u16string{IDEO, u' ', IDEO}, 20, 0x40,
         std::u16string{IDEO, u'#', IDEO}},
        {"chs letter after ideograph", GmNameCheck, 0, std::u16string{IDEO, u'a', IDEO}, 20, 0,
         std::u16string{IDEO, u'a', IDEO}},
        {"chs short", GmNameCheck, 0, Rep(IDEO, 1), 20, 0x02, Rep(IDEO, 1)},
        {"chs hangul", GmNameCheck, 0, std::u16string{IDEO, IDEO, HANGUL}, 20, 0x10,
         std::u16string{IDEO, IDEO, u'#'}},
        // Japanese: kana, the middle dot only after a letter, the trailing dot.
        {"jpn kana", GmNameCheck, 3, std::u16string{KANA, LONG, IDEO}, 20, 0,
         std::u16string{KANA, LONG, IDEO}},
        {"jpn dot first", GmNameCheck, 3, std::u16string{DOT, KANA, KANA}, 20, 0x10,
         std::u16string{u'#', KANA, KANA}},
        {"jpn dot last", GmNameCheck, 3, std::u16string{KANA, KANA, DOT}, 20, 0x10,
         std::u16string{KANA, KANA, u'#'}},
        {"jpn nine ideographs", GmNameCheck, 3, Rep(IDEO, 9), 20, 0x01, Rep(IDEO, 8) + u"#"},
        {"jpn tag single width", GmGuildTagCheck, 3, Rep(IDEO, 4), 8, 0, Rep(IDEO, 4)},
        // Korean: digits and spaces are kept, Hangul is required.
        {"kor", GmNameCheck, 4, std::u16string{HANGUL, u'1', HANGUL}, 20, 0,
         std::u16string{HANGUL, u'1', HANGUL}},
        {"kor latin", GmNameCheck, 4, u"Abc", 20, 0x04, u"Abc"},
        {"kor trailing space", GmNameCheck, 4, std::u16string{HANGUL, HANGUL, HANGUL, u' '}, 20,
         0x10, std::u16string{HANGUL, HANGUL, HANGUL, u'#'}},
        {"kor tag digit", GmGuildTagCheck, 4, std::u16string{HANGUL, u'1'}, 8, 0x20,
         std::u16string{HANGUL, u'#'}},
    };
    for (const CNameCase& c : cases) {
        char16_t dst[64];
        // A value no row expects, so a check that leaves the mask unwritten, or only adds bits to
        // it, fails the comparison.
        unsigned failed = 0xdead;
        unsigned vacant = 0;
        c.check(dst, c.src.c_str(), c.cchMaxDst, c.mode, &failed, &vacant);
        EXPECT_EQ(failed, c.failed) << c.label;
        EXPECT_EQ(std::u16string(dst), c.dst) << c.label;
    }
}

TEST(GmName, VacantCountAndTables)
{
    char16_t dst[32];
    unsigned failed, vacant;
    GmNameCheck(dst, u"Ann Bell", 32, 2, &failed, &vacant);
    // The room left under the mode's maximum, not in the buffer: 19 - 8 = 11 for "Ann Bell".
    EXPECT_EQ(vacant, 11u);
    GmNameCheck(dst, std::u16string{IDEO, IDEO, KANA}.c_str(), 32, 3, &failed, &vacant);
    // Two ideographs and one kana weigh two each, so 16 - 6 = 10 remain.
    EXPECT_EQ(vacant, 10u);

    unsigned lo, hi;
    GmNameGetLimits(2, &lo, &hi);
    // Both limits are packed into one number: 319 means 3 to 19, and below 331 means 3 to 31 and
    // 204 means 2 to 4.
    EXPECT_EQ(lo * 100 + hi, 319u);
    GmGuildNameGetLimits(4, &lo, &hi);
    EXPECT_EQ(lo * 100 + hi, 331u);
    GmGuildTagGetLimits(1, &lo, &hi);
    EXPECT_EQ(lo * 100 + hi, 204u);
    GmNameGetLimits(5, &lo, &hi);
    // A mode past the last one gives zero limits, and the rules lookup for mode 9 likewise gives
    // 0.
    EXPECT_EQ(lo + hi, 0u);
    EXPECT_EQ(GmNameGetRules(4), 0x17u);
    EXPECT_EQ(GmNameGetRules(9), 0u);
    EXPECT_EQ(GmGuildTagGetRules(2), 0x73u);

    unsigned count;
    const unsigned* modes = GmNameGetModes(4, &count);
    // Asserted, not expected, because the next line reads the second entry, which a shorter list
    // would not have.
    ASSERT_EQ(count, 2u);
    // The order matters: 32 stands for mode 3 first, then mode 2.
    EXPECT_EQ(modes[0] * 10 + modes[1], 32u);
    modes = GmGuildTagGetModes(5, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 0u);
    modes = GmNameGetModes(99, &count);
    // 12 stands for one entry holding mode 2: an unknown index still yields a usable list.
    EXPECT_EQ(count * 10 + modes[0], 12u);
}

TEST(GmName, FormatEmailAndPassword)
{
    // A writable array, since GmNameFormat edits in place. It trims both ends, shrinks each run of
    // blanks, tabs and line breaks to one space, and sets the capitals of each word.
    char16_t name[] = u"  aNN \t\r\n  bELL  ";
    EXPECT_EQ(GmNameFormat(name), 0);
    EXPECT_EQ(std::u16string(name), u"Ann Bell");
    char16_t one[] = u" x ";
    EXPECT_EQ(GmNameFormat(one), 27);

    struct
    {
        std::u16string src;
        // In the rows, 2 accepts a domain without a dot and 4 accepts a backslash where the '@'
        // would be.
        unsigned flags;
        unsigned cch;
        // 27 means the address lacks a needed part and is copied unchanged, 28 that a character
        // was replaced by '#', and 30 that the buffer was too small: a capacity of 8 keeps the
        // seven characters "ann@exa".
        int result;
        std::u16string dst;
    } emails[] = {
        {u"ann.bell@example.org", 0, 64, 0, u"ann.bell@example.org"},
        {u"Ann@Example.org", 0, 64, 0, u"ann@example.org"},
        {u"ann@example", 0, 64, 27, u"ann@example"},
        {u"ann@example", 2, 64, 0, u"ann@example"},
        {u"annexample.org", 0, 64, 27, u"annexample.org"},
        {u"ann@@example.org", 0, 64, 28, u"ann@#example.org"},
        {u"ann@ex@ample.org", 0, 64, 28, u"ann@ex#ample.org"},
        {u"an..n@example.org", 0, 64, 28, u"an.#n@example.org"},
        {u"ann+x@example.org", 0, 64, 0, u"ann+x@example.org"},
        {u"ann@ex+ample.org", 0, 64, 28, u"ann@ex#ample.org"},
        {u"ann@example.org.", 0, 64, 28, u"ann@example.org#"},
        {u"an n@example.org", 0, 64, 28, u"an#n@example.org"},
        {u"@example.org", 0, 64, 27, u"@example.org"},
        {u"ann\\example.org", 4, 64, 0, u"ann\\example.org"},
        {u"ann@example.org", 0, 8, 30, u"ann@exa"},
    };
    for (const auto& e : emails) {
        char16_t dst[64];
        EXPECT_EQ(GmEmailCheck(dst, e.src.c_str(), e.cch, e.flags), e.result)
            << std::string(e.src.begin(), e.src.end());
        EXPECT_EQ(std::u16string(dst), e.dst) << std::string(e.src.begin(), e.src.end());
    }
    EXPECT_FALSE(ValidateEmailChar(u'A', 0));
    EXPECT_FALSE(ValidateEmailChar(u';', 0));
    EXPECT_TRUE(ValidateEmailChar(u';', 4));

    // The boundary lies between six and seven characters.
    EXPECT_FALSE(GmPasswordIsLongEnough(u"123456"));
    EXPECT_TRUE(GmPasswordIsLongEnough(u"1234567"));
}

TEST(GmChatText, ScriptsByTerritory)
{
    struct
    {
        const char* label;
        std::u16string src;
        unsigned territory;
        bool unrestricted;
        // In the rows, 8 marks a script the territory does not admit and 2 a control or unassigned
        // character, which is refused whatever the territory. The unrestricted switch lifts the
        // script rule.
        unsigned flags;
        std::u16string dst;
    } cases[] = {
        {"latin-1 in 0", u"caf\u00e9!", 0, false, 0, u"caf\u00e9!"},
        {"hangul in 0", u"a\uac00b", 0, false, 8, u"a#b"},
        {"hangul in 1", u"a\uac00b", 1, false, 0, u"a\uac00b"},
        {"ideograph in 0", u"\u4e00", 0, false, 8, u"#"},
        {"ideograph in 5", u"\u4e00", 5, false, 0, u"\u4e00"},
        {"control", u"a\tb", 0, false, 2, u"a#b"},
        {"unassigned", u"a\u0300b", 7, false, 2, u"a#b"},
        {"unrestricted", u"\uac00\u4e00", 0, true, 0, u"\uac00\u4e00"},
        {"territory above 7", u"\uac00", 9, false, 8, u"#"},
    };
    for (const auto& c : cases) {
        char16_t dst[16];
        unsigned flags = 0xdead;
        // The result only tells whether any flag was set; the reason is in the flags.
        EXPECT_EQ(GmChatTextCheck(dst, c.src.c_str(), 16, c.territory, c.unrestricted, &flags),
                  c.flags ? CHAT_TEXT_FAILED : 0u)
            << c.label;
        EXPECT_EQ(flags, c.flags) << c.label;
        EXPECT_EQ(std::u16string(dst), c.dst) << c.label;
    }
    char16_t dst[4];
    unsigned flags;
    // Four elements hold three characters and the terminator. The overflow is reported as flag 1,
    // yet the part that fits is still written and terminated.
    EXPECT_EQ(GmChatTextCheck(dst, u"abcdef", 4, 0, false, &flags), CHAT_TEXT_FAILED);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(std::u16string(dst), u"abc");
}

TEST(GmChatText, Territories)
{
    EXPECT_TRUE(TerritoryIsCompatible(0, 4));
    EXPECT_FALSE(TerritoryIsCompatible(0, 5));
    EXPECT_FALSE(TerritoryIsCompatible(5, 6));
    EXPECT_TRUE(TerritoryIsCompatible(6, 6));
    // Equality is not enough: 6 is compatible with itself, 7 is not even with itself.
    EXPECT_FALSE(TerritoryIsCompatible(7, 7));
    EXPECT_FALSE(TerritoryIsCompatible(1, 7));
    EXPECT_TRUE(TerritoryIsCompatible(3, TERRITORY_ANY));
    // TERRITORY_ANY is no wildcard for every territory: 3 accepts it, 5 does not.
    EXPECT_FALSE(TerritoryIsCompatible(5, TERRITORY_ANY));
    EXPECT_EQ(TerritoryGetLanguage(2, 9), 9u);
    // A language that is not granted is answered with 0 instead of an error; 9 above is granted to
    // territory 2 and comes back as is.
    EXPECT_EQ(TerritoryGetLanguage(2, 1), 0u);
    EXPECT_EQ(TerritoryGetLanguage(1, 1), 0u);
    unsigned count;
    const unsigned* list = TerritoryGetLanguages(2, &count);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(list[6], 10u);
    list = TerritoryGetLanguages(4, &count);
    // 10 stands for a single entry, language 0.
    EXPECT_EQ(count * 10 + list[0], 10u);
}

TEST(GmChatText, BuiltinFilterByLevel)
{
    struct
    {
        std::u16string text;
        // Levels 1 to 3 match ever more loosely, and some words join only later: "heck" is
        // untouched at 1 and masked at 2. Levels 0 and 4 change nothing.
        unsigned level;
        std::u16string out;
    } cases[] = {
        {u"well darn it", 0, u"well darn it"},
        {u"well darn it", 4, u"well darn it"},
        {u"well Darn it", 1, u"well ---- it"},
        {u"darned", 1, u"darned"}, // level 1: whole words only
        {u"darned", 2, u"----ed"}, // level 2: from a word start
        {u"xdarn", 2, u"xdarn"},
        {u"xdarn", 3, u"x----"},     // level 3: anywhere
        {u"d a r n", 3, u"- - - -"}, // spread out by spaces
        {u"d a r n", 1, u"d a r n"},
        {u"\uff24\uff21\uff32\uff2e!", 1, u"----!"}, // full-width letters
        {u"oh heck", 1, u"oh heck"},
        {u"oh heck", 2, u"oh ----"},
        {u"\u30af\u30bd", 1, u"--"}, // katakana matches the hiragana word
        {u"\uff78\uff7f", 1, u"--"}, // so does half-width katakana
        {u"frakfrak", 1, u"--------"},
    };
    for (const auto& c : cases) {
        // The filter overwrites its argument, so each row works on a copy. Masking puts one '-'
        // per matched character and keeps spaces between spread letters, so the length never
        // changes and the whole string can be compared.
        std::u16string text = c.text;
        ChatFilterApplyBuiltin(text.data(), c.level);
        EXPECT_EQ(text, c.out) << std::string(c.text.begin(), c.text.end()) << " " << c.level;
    }
}
