// The small tables, the text tables and the loader hook.
#include "engine/text/text.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constmisc.h"
#include "game/const/constskill.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constcostume.h"
#include "game/const/tool/constcomposite.h"
#include "tests/game/const/codedread.h"

#include <gtest/gtest.h>

#include <string>

// Probes the small constant tables mostly at their edges, where some lookups fall back to row 0,
// some answer null or zero, and others stop the process. Formatted texts are parsed back into an
// id and parameters, so the tests compare those and not the raw coded string. Costume keys are
// checked by a round trip from part to key and back. The loader test writes to the live tables, so
// it puts the skill row back for the tests that follow.
TEST(ConstTables, ClampingAndNullAccessors)
{
    EXPECT_EQ(ConstEmblemCount(), 174u);
    EXPECT_EQ(ConstEmblemCountUsable(), 172u);
    // Valid emblems are 0 to 173. Index 200 falls back to emblem 0, so the next line checks that
    // the last real emblem is not caught by that fallback too.
    EXPECT_EQ(ConstEmblemGetFile(200), ConstEmblemGetFile(0));
    EXPECT_NE(ConstEmblemGetFile(173), ConstEmblemGetFile(0));
    EXPECT_EQ(ConstPatternGetFiles(9), ConstPatternGetFiles(0));
    EXPECT_EQ(ConstEmblemBgGetFile(32), ConstEmblemBgGetFile(0));
    EXPECT_EQ(std::u16string(ConstCountryGetCode(0)), u"AF");
    EXPECT_EQ(std::u16string(ConstCountryGetCode(2)), u"DZ");
    EXPECT_NE(ConstCountryGetCode(195), nullptr);
    // Countries end at 195. Past the end the answer is null and not the first row, so a caller has
    // to check for it.
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetName(196), nullptr);
    EXPECT_TRUE(TextValidateCoded(ConstCountryGetName(195)));
    EXPECT_EQ(std::u16string(ConstStateGetCode(1)), u"AK");
    EXPECT_EQ(ConstStateGetCode(61), nullptr);
    // The categories with a text are not one unbroken run: 24 has one, 25 has none and 102 has one
    // again.
    EXPECT_EQ(ConstObserveGetCategoryText(0), CONST_TEXT_NONE);
    EXPECT_NE(ConstObserveGetCategoryText(24), CONST_TEXT_NONE);
    EXPECT_EQ(ConstObserveGetCategoryText(25), CONST_TEXT_NONE);
    EXPECT_NE(ConstObserveGetCategoryText(102), CONST_TEXT_NONE);
    EXPECT_EQ(ConstObserveGetCategoryText(103), CONST_TEXT_NONE);
    TextBufferRecycle();
}

TEST(ConstTables, FixedTextsAndFiles)
{
    // Index and letter choose the text together: at index 3, 'Q' gives 88083 and 'R' gives 88082.
    EXPECT_EQ(ConstAccountPromotionGetTextB(0, 'O'), 82766u);
    EXPECT_EQ(ConstAccountPromotionGetTextB(3, 'Q'), 88083u);
    EXPECT_EQ(ConstAccountPromotionGetTextB(3, 'R'), 88082u);
    EXPECT_EQ(ConstAccountPromotionGetTextA(99, 'O'), 82764u); // before the range check
    EXPECT_EQ(ConstAccountPromotionFormatActive('N'), 82404u);
    EXPECT_EQ(ConstAccountPromotionFormatActive('P'), 82405u);
    EXPECT_EQ(ConstAccountPromotionFormatActive(98), 81955u);
    EXPECT_EQ(ConstAccountPromotionFormatUpcoming('N'), 82799u);
    EXPECT_EQ(ConstAccountPromotionFormatEnded('O'), 81954u);
    EXPECT_EQ(ConstAccountPromotionGetFile('R'), 359265u);
    // A letter may have texts but no file; 'N' has both an active and an upcoming text, yet its
    // file is 0.
    EXPECT_EQ(ConstAccountPromotionGetFile('N'), 0u);
    EXPECT_EQ(ConstSplashGetFile(), 381425u);

    // The first argument chooses the text id, 73500 for 2, while 5 and 7 travel as the two number
    // parameters.
    CodedRead match = CodedParse(ConstObserveFormatMatch(2, 5, 7));
    EXPECT_EQ(match.id, 73500u);
    EXPECT_EQ(match.numbers[TEXT_PARAM_NUMBER_1], 5u);
    EXPECT_EQ(match.numbers[TEXT_PARAM_NUMBER_2], 7u);
    EXPECT_EQ(CodedParse(ConstObserveFormatMatch(9, 0, 0)).id, 73496u);
    EXPECT_EQ(CodedParse(ConstTournamentFormatText(0, 1, 2)).id, 73504u);

    const ConstTextStyle* style = ConstTextStyleGet(9);
    EXPECT_EQ(style->font, 6u);
    EXPECT_EQ(style->flags, 16u);
    EXPECT_EQ(style->green, 215u);
    EXPECT_EQ(std::u16string(style->name), u"BannerSub");
    EXPECT_EQ(std::u16string(ConstTextStyleGet(14)->name), u"");
    EXPECT_EQ(ConstTextStyleGet(14)->blue, 71u);

    const ConstStreakClass* streak = ConstStreakGetClass(9);
    EXPECT_EQ(streak->segments, 128u);
    EXPECT_FLOAT_EQ(streak->fadeTime, 1.5f);
    EXPECT_EQ(streak->file, 9192u);
    EXPECT_EQ(streak->hue, -120);
    EXPECT_EQ(streak->alpha, 200);
    EXPECT_EQ(ConstStreakGetClass(0)->segments, 0u);

    EXPECT_EQ(ConstCompositeGetComponent(0), 8u);
    EXPECT_EQ(ConstCompositeGetComponent(19), 1u);
    EXPECT_EQ(ConstCompositeGetDims(1)->height, 512u);
    EXPECT_EQ(ConstCompositeGetDims(5)->width, 0u);
    EXPECT_EQ(ConstCompositeGetFormat(0), 15u);
    EXPECT_EQ(ConstCompositeGetFormat(2), 19u);
    // Starts at 99 so that the 0 expected below can only come from the call itself.
    unsigned count = 99;
    ConstCompositeGetBlit(10, 1, 5, 7, &count);
    EXPECT_EQ(count, 0u);
}

TEST(ConstTables, TextFilesAndProtectedStrings)
{
    for (unsigned slot = 0; slot < CONST_TEXT_LANGUAGES; ++slot) {
        const ConstFileRef* files = ConstTextGetFileIds(slot);
        // Slots 11 to 16 hold no files. In the other slots each file id must be set, so a single
        // missing file fails the test.
        const bool empty = slot >= 11 && slot <= 16;
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
            EXPECT_EQ(files[i].file == 0, empty);
            EXPECT_EQ(files[i].zero, 0u);
        }
    }
    const uint32_t* bits = ConstTextGetFileTable();
    unsigned set = 0;
    // The table packs 32 bits into a word, and adding 31 rounds up so that a partly used last word
    // is counted too: 33 bits would take (33 + 31) / 32 = 2 words.
    for (unsigned word = 0; word < (CONST_TEXT_NONE + 31) / 32; ++word)
        set += __builtin_popcount(bits[word]);
    EXPECT_EQ(set, 8u);
    EXPECT_EQ(ConstFontGetTable(), ConstFontGet(0));
    EXPECT_LE(ConstFontGet(119)->group, 8u);
}

TEST(ConstTables, EnumerationsAndManifests)
{
    const unsigned sizes[3] = {4703, 3659, 109};
    for (unsigned m = 0; m < 3; ++m) {
        unsigned count = 0;
        const uint32_t* files = ConstManifestGet(m, &count);
        ASSERT_EQ(count, sizes[m]);
        // Strictly ascending ids leave no room for a file listed twice.
        for (unsigned i = 1; i < count; ++i)
            ASSERT_LT(files[i - 1], files[i]);
    }
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(ConstEulaGet(i)->territory, i);
        EXPECT_EQ(ConstEulaGet(i)->value, 24u);
    }
    unsigned credits = 0;
    for (unsigned category = 0; category < 20; ++category) {
        // The cursor carries the position of the search from call to call, so each category has to
        // start again from 0. Null ends the search.
        unsigned cursor = 0;
        while (const ConstCredit* credit = ConstCreditsFind(category, &cursor)) {
            EXPECT_EQ(credit->category, category);
            ++credits;
        }
    }
    EXPECT_EQ(credits, 209u);

    // Costume parts found back by their keys.
    const uint32_t bodyKey = ConstCostumeGetBodyPart(5, 3, 4);
    EXPECT_EQ(ConstCostumeGetProfessionA(bodyKey, 4), 5u);
    EXPECT_EQ(ConstCostumeGetProfessionA(bodyKey, 3), 0u);
    const uint32_t hatKey = ConstCostumeGetHatPart(59, 10);
    EXPECT_EQ(ConstCostumeGetProfessionB(hatKey, 10), 59u);

    uint32_t second = 0;
    EXPECT_NE(ConstItemGetStarter(5, 10, 5, &second), 0u);
    EXPECT_NE(second, 0u);
    const ConstItemFormula* formula = ConstItemGetFormula(1497);
    EXPECT_GE(formula->materialCount, 1u);
    EXPECT_NE(formula->materials, nullptr);
    const ConstItemBook* book = ConstItemGetBook(32);
    EXPECT_LT(book->listStart, book->listEnd);
    uint32_t price = 0;
    // The starter lookup left a nonzero value in second, so the 0 expected below has to be written
    // by this call.
    ConstGuildGetServicePrice(14, &price, &second);
    EXPECT_NE(price, 0u);
    EXPECT_EQ(second, 0u);
    uint32_t kind, key;
    // Only shows that index 22 is accepted; kind and key are not looked at.
    ConstMusicGet(22, &kind, &key);
    for (unsigned i = 0; i < EFFECTS; ++i)
        ASSERT_EQ(ConstEffectGet(i)->effectId, i);
}

TEST(ConstTables, LoaderReplacesRowsAndRebuildsTheIndex)
{
    ConstSkill skill = *ConstSkillGet(100);
    // Kept aside because the load below overwrites row 100 of the table that the other tests read.
    const ConstSkill saved = skill;
    skill.name = 4242;
    ConstTableLoad(CONST_TABLE_SKILL, 100, 1, &skill, sizeof(skill));
    EXPECT_EQ(ConstSkillGet(100)->name, 4242u);
    ConstTableLoad(CONST_TABLE_SKILL, 100, 1, &saved, sizeof(saved));

    // Attribute 26 moved from no profession to profession 1: found last of 1.
    ConstAttrib attrib = {1, 26, 1, 2, 0};
    // Loading the row also renews the index by profession; without that the walk below would miss
    // attribute 26 under its new profession.
    ConstTableLoad(CONST_TABLE_ATTRIB, 26, 1, &attrib, sizeof(attrib));
    unsigned cursor = 0, found = 0, last = 0;
    // CHAR_ATTRIBS is the answer when nothing is left, so it ends the walk and is not counted.
    for (unsigned id; (id = ConstAttribFind(1, &cursor)) != CHAR_ATTRIBS; ++found)
        last = id;
    EXPECT_EQ(found, 6u);
    (void)last;
    attrib.profession = 11;
    ConstTableLoad(CONST_TABLE_ATTRIB, 26, 1, &attrib, sizeof(attrib));
    // The walk above left the cursor at its end, and a new search has to start from 0.
    cursor = 0;
    // Attribute 27 comes first although 26 now has the same profession, so the order of a walk
    // need not follow the ids.
    EXPECT_EQ(ConstAttribFind(11, &cursor), 27u);
}

TEST(ConstTablesDeathTest, BrokenArguments)
{
    unsigned count;
    EXPECT_DEATH(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_DEATH(ConstEulaGet(7), "index < arrsize\\(s_eula\\)");
    EXPECT_DEATH(ConstChapterGetB(6), "chapter < CHAPTERS");
    EXPECT_DEATH(ConstItemGetStarter(0, 1, 1, nullptr), "chapter");
    EXPECT_DEATH(ConstItemGetStarter(6, 1, 1, nullptr), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_DEATH(ConstItemGetColorMaterial(14, 0), "color < ITEM_COLORS");
    // Sets count from 1. For set 0 the unsigned 0 - 1 wraps round to the largest value and fails
    // the same check that refuses a set that is too high.
    EXPECT_DEATH(ConstCostumeGetBody(0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_DEATH(ConstCostumeGetHatPart(60, 0), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_DEATH(ConstCompositeGetBlit(0, 0, 0, 0, nullptr), "count");
    EXPECT_DEATH(ConstTextGetFileIds(18), "index < arrsize\\(s_fileId\\)");
    // The row of skill 5 is offered for index 6 and is refused, as each row must land at its own
    // id.
    ConstSkill skill = *ConstSkillGet(5);
    EXPECT_DEATH(ConstTableLoad(CONST_TABLE_SKILL, 6, 1, &skill, sizeof(skill)),
                 "row id == row index");
    // Rows end at 3432: 3433 + 1 = 3434 is more than the 3433 there are.
    EXPECT_DEATH(ConstTableLoad(CONST_TABLE_SKILL, 3433, 1, &skill, sizeof(skill)),
                 "first \\+ count <= rows");
}
