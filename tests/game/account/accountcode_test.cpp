// Template codes: the worked examples, the widths the encoder picks, the
// decoders' validity rules and the secondary-profession checks.
#include "game/account/accountcode.h"

#include "base/rtl/bitstream.h"
#include "game/const/constattrib.h"
#include "game/const/constskill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The string is built from the pointer alone, so it ends at the encoder's terminating zero and
// compares directly with a literal.
std::u16string AccountcodeSkillCode(const AccountTemplateDataSkill& data)
{
    TArray<char16_t> text;
    AccountCliTemplateSkillToCode(data, &text);
    return text.Ptr();
}

std::u16string AccountcodeEquipCode(const AccountTemplateDataEquip& data)
{
    TArray<char16_t> text;
    AccountCliTemplateEquipToCode(data, &text);
    return text.Ptr();
}

// A code written field by field: {bits, value} pairs.
std::u16string AccountcodeFromFields(const std::vector<std::pair<unsigned, uint32_t>>& fields)
{
    // Fields are packed one after another with no gaps, so a test can set parts of a code that the
    // records do not carry, such as the version or a width larger than the values need. Each value
    // has to fit its bit count.
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    for (const auto& [bits, value] : fields)
        BitWriterWrite(&writer, bits, value);
    // The last field may end inside a byte, so the writer is flushed before its bytes are turned
    // into text.
    BitWriterFlush(&writer);
    TArray<char> text;
    AccountCodeBitsToText(bytes, &text);
    return std::u16string(text.Ptr(), text.Ptr() + text.Count());
}

// The fields of a skill code up to the skill width code: {attribute width
// code, skill width code}.
std::pair<unsigned, unsigned> AccountcodeSkillWidths(const std::u16string& code)
{
    // The text decoder takes 8-bit characters. Code letters are ASCII, so narrowing each char16_t
    // loses nothing.
    std::string narrow(code.begin(), code.end());
    TArray<uint8_t> bytes;
    EXPECT_TRUE(AccountCodeTextToBits(narrow.c_str(), unsigned(narrow.size()), 256, &bytes));
    BitReader reader;
    BitReaderInitArray(&reader, bytes);
    // Skips the 4-bit type and the 4-bit version, so this helper fits only codes that carry a
    // version.
    BitReaderRead(&reader, 8);
    // The 2-bit code gives the width of one profession field: 0 means 4 bits, 3 means 10. The next
    // read skips primary and secondary together, 8 bits in the usual case.
    const unsigned prof = 2 * BitReaderRead(&reader, 2) + 4;
    BitReaderRead(&reader, 2 * prof);
    const unsigned count = BitReaderRead(&reader, 4);
    const unsigned a = BitReaderRead(&reader, 4);
    // Each attribute takes an id of a + 4 bits and a 4-bit value, hence a + 8. With a = 1 that is
    // a 5-bit id and 9 bits in all. The skill width code can be read only after all of them are
    // passed.
    for (unsigned i = 0; i < count; ++i)
        BitReaderRead(&reader, a + 8);
    return {a, BitReaderRead(&reader, 4)};
}

// Slot 2, item 5, one unlock with id 7. Colour is left to the caller because the decoder accepts
// some values and refuses others; 0 and 3 are good, 1 is not.
AccountTemplateDataEquip AccountcodeOneItem(uint32_t color)
{
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    equip.item[0] = {2, 5, 1, {7, 0, 0}, color};
    return equip;
}

} // namespace

TEST(AccountCode, WorkedExamplesEncodeAndDecodeExactly)
{
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    // The 30 bits before the skills and eight 8-bit skill ids make 94 bits, which need 16
    // characters of 6 bits. O is 14, the type in the low four bits; the upper bits of Q hold the
    // start of primary profession 1.
    EXPECT_EQ(AccountcodeSkillCode(skill), u"OQAAAAAAAAAAAAAA");
    AccountTemplateDataSkill skillBack;
    unsigned error = 99;
    ASSERT_TRUE(AccountCliTemplateCodeToSkill(u"OQAAAAAAAAAAAAAA", &skillBack, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    // The comparison covers the whole record, unused slots included. skillBack starts without an
    // initialiser, so the decoder has to zero what the code does not fill.
    EXPECT_EQ(std::memcmp(&skill, &skillBack, sizeof(skill)), 0);
    EXPECT_EQ(AccountCliTemplateCodeGetType(u"OQAAAAAAAAAAAAAA"), ACCOUNT_TEMPLATE_CODE_SKILL);

    const AccountTemplateDataEquip empty = {};
    const AccountTemplateDataEquip one = AccountcodeOneItem(3);
    // The empty code is 4 + 4 + 4 + 4 + 3 = 19 bits, so 4 characters. One item adds slot 3, id 9,
    // unlock count 2, colour 4 and one 9-bit unlock, giving 46 bits and 8 characters.
    for (const auto& [equip, code] :
         {std::pair{empty, std::u16string(u"PkJA")}, std::pair{one, std::u16string(u"PkZUBaOA")}}) {
        EXPECT_EQ(AccountcodeEquipCode(equip), code);
        AccountTemplateDataEquip back;
        ASSERT_TRUE(AccountCliTemplateCodeToEquip(code.c_str(), &back, nullptr)) << "code";
        EXPECT_EQ(std::memcmp(&equip, &back, sizeof(equip)), 0);
        EXPECT_EQ(AccountCliTemplateCodeGetType(code.c_str()), ACCOUNT_TEMPLATE_CODE_EQUIP);
    }
}

TEST(AccountCode, WidthsFollowTheLargestValues)
{
    // Skill 3432 is of profession 4, skill 255 of 8; attribute 16 of 3.
    const struct
    {
        uint32_t primary, secondary, attrib, skill;
        unsigned a, s;
    } cases[] = {
        {4, 0, 51, 3432, 0, 4}, // 12-bit skill ids
        {8, 0, 51, 255, 0, 0},  // 8-bit skill ids
        {3, 8, 16, 255, 1, 0},  // 5-bit attribute ids
        {3, 0, 13, 20, 0, 0},
    };
    for (const auto& c : cases) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = c.primary;
        data.profSecondary = c.secondary;
        // Attribute 51 in a case means no attribute: the list stays empty, and the attribute width
        // code is expected to fall to 0.
        if (c.attrib < CHAR_ATTRIBS) {
            data.attribCount = 1;
            data.attrib[0] = c.attrib;
            data.attribValue[0] = 12;
        }
        // The last slot is used, so the round trip fails if the decoder goes wrong on the width of
        // any earlier slot.
        data.skill[7] = c.skill;
        const std::u16string code = AccountcodeSkillCode(data);
        // Skill ids take 8 bits plus the code: 3432 needs 12 bits, so 4, while 255 just fits with
        // 0. Attribute ids take 4 bits plus the code: 16 needs 5 bits, so 1, while 13 fits with 0.
        EXPECT_EQ(AccountcodeSkillWidths(code), std::make_pair(c.a, c.s)) << c.skill;
        AccountTemplateDataSkill back;
        ASSERT_TRUE(AccountCliTemplateCodeToSkill(code.c_str(), &back, nullptr)) << c.skill;
        EXPECT_EQ(std::memcmp(&data, &back, sizeof(data)), 0) << c.skill;
    }
}

TEST(AccountCode, InvalidCodesAreRefusedWithAClearedRecord)
{
    using F = std::vector<std::pair<unsigned, uint32_t>>;
    // A skill body: e = 0, primary, secondary, no attributes unless given.
    auto skillCode = [](uint32_t version, uint32_t primary, F attribs, uint32_t skill) {
        // An attribute is passed as two fields, id then value, so the count written is half the
        // number of fields.
        F fields = {{4, 14}, {4, version}, {2, 0}, {4, primary}, {4, 0}, {4, attribs.size() / 2}};
        fields.push_back({4, 2}); // 6-bit attribute ids
        fields.insert(fields.end(), attribs.begin(), attribs.end());
        fields.push_back({4, 4});
        // The id under test goes in the first slot; the other seven are empty. Code 4 above makes
        // each id 12 bits wide, enough for 3433.
        for (int i = 0; i < 8; ++i)
            fields.push_back({12, i ? 0 : skill});
        return AccountcodeFromFields(fields);
    };
    // This accepted code is the control: the bad ones differ from it in few fields, so a refusal
    // is not caused by the shared layout. It holds 40 bits up to the skills and 8 x 12 bits of
    // skills, 136 in all.
    const std::u16string good = skillCode(0, 3, {{6, 13}, {4, 12}}, 20);
    AccountTemplateDataSkill skill;
    ASSERT_TRUE(AccountCliTemplateCodeToSkill(good.c_str(), &skill, nullptr));
    const std::u16string bad[] = {
        skillCode(1, 3, {}, 0),                 // version 1
        skillCode(0, 0, {}, 0),                 // no primary profession
        skillCode(0, 11, {}, 0),                // profession out of range
        skillCode(0, 3, {{6, 13}, {4, 13}}, 0), // attribute value 13
        skillCode(0, 3, {{6, 51}, {4, 1}}, 0),  // attribute id 51
        skillCode(0, 3, {{6, 26}, {4, 1}}, 0),  // an attribute of no profession
        skillCode(0, 4, {{6, 13}, {4, 1}}, 0),  // of another profession
        skillCode(0, 3, {}, 3433),              // skill id out of range
        skillCode(0, 3, {}, 3432),              // a skill of profession 4
        good.substr(0, good.size() - 2),        // too few bits (one character less
                                                // only drops the zero padding)
        std::u16string(300, u'A'),              // longer than any code
        u"",
    };
    for (const std::u16string& code : bad) {
        // The record is filled with 0xff and the error set to 99, so the checks below pass only if
        // the decoder writes both on failure.
        std::memset(&skill, 0xff, sizeof(skill));
        unsigned error = 99;
        EXPECT_FALSE(AccountCliTemplateCodeToSkill(code.c_str(), &skill, &error)) << "code";
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_CORRUPT);
        const AccountTemplateDataSkill zero = {};
        EXPECT_EQ(std::memcmp(&skill, &zero, sizeof(skill)), 0);
        EXPECT_EQ(AccountCliTemplateCodeGetType(code.c_str()), ACCOUNT_TEMPLATE_CODE_INVALID);
    }
    // A primary-only attribute (16, profession 3) belongs to the primary.
    AccountTemplateDataSkill secondaryOnly = {};
    // Profession 3 is present here, but as the secondary, so the refusal shows that attribute 16
    // needs more than a matching profession.
    secondaryOnly.profPrimary = 8;
    secondaryOnly.profSecondary = 3;
    secondaryOnly.attribCount = 1;
    secondaryOnly.attrib[0] = 16;
    EXPECT_FALSE(AccountCliTemplateCodeToSkill(AccountcodeSkillCode(secondaryOnly).c_str(), &skill,
                                               nullptr));

    // Equipment: colour 1 and a PvP item past the table are invalid.
    AccountTemplateDataEquip equip;
    // Colour 0 is the control: the same item decodes, so the colour alone explains the refusal of
    // 1.
    EXPECT_TRUE(AccountCliTemplateCodeToEquip(AccountcodeEquipCode(AccountcodeOneItem(0)).c_str(),
                                              &equip, nullptr));
    EXPECT_FALSE(AccountCliTemplateCodeToEquip(AccountcodeEquipCode(AccountcodeOneItem(1)).c_str(),
                                               &equip, nullptr));
    // A 9-bit field holds up to 511, so 340 here and unlock 390 below arrive uncut and are refused
    // for their value.
    const std::u16string farItem = AccountcodeFromFields(
        {{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 0}, {9, 340}, {2, 0}, {4, 0}});
    EXPECT_FALSE(AccountCliTemplateCodeToEquip(farItem.c_str(), &equip, nullptr));
    const std::u16string farUnlock = AccountcodeFromFields(
        {{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 0}, {9, 5}, {2, 1}, {4, 0}, {9, 390}});
    EXPECT_FALSE(AccountCliTemplateCodeToEquip(farUnlock.c_str(), &equip, nullptr));
}

TEST(AccountCode, TypesAndTextAroundTheCode)
{
    // A code beginning with P (type 15) is no skill code, but the type
    // decoder knows it as equipment.
    AccountTemplateDataSkill skill;
    EXPECT_FALSE(AccountCliTemplateCodeToSkill(u"PkZUBaOA", &skill, nullptr));
    AccountTemplateDataEquip equip;
    EXPECT_FALSE(AccountCliTemplateCodeToEquip(u"OQAAAAAAAAAAAAAA", &equip, nullptr));
    // Older codes carry no version: type 1 is equipment, others a skill body.
    const std::u16string oldEquip = AccountcodeFromFields({{4, 1}, {4, 9}, {4, 9}, {3, 0}});
    EXPECT_EQ(AccountCliTemplateCodeGetType(oldEquip.c_str()), ACCOUNT_TEMPLATE_CODE_EQUIP);
    EXPECT_TRUE(AccountCliTemplateCodeToEquip(oldEquip.c_str(), &equip, nullptr));
    // Type 0, profession width code 0, primary 1, no secondary, no attributes and both width codes
    // 0. Eight 8-bit skills follow, for 90 bits.
    std::vector<std::pair<unsigned, uint32_t>> oldSkill = {{4, 0}, {2, 0}, {4, 1}, {4, 0},
                                                           {4, 0}, {4, 0}, {4, 0}};
    for (int i = 0; i < 8; ++i)
        oldSkill.push_back({8, 0});
    const std::u16string oldSkillCode = AccountcodeFromFields(oldSkill);
    EXPECT_EQ(AccountCliTemplateCodeGetType(oldSkillCode.c_str()), ACCOUNT_TEMPLATE_CODE_SKILL);
    EXPECT_TRUE(AccountCliTemplateCodeToSkill(oldSkillCode.c_str(), &skill, nullptr));
    EXPECT_EQ(skill.profPrimary, 1u);
    // Decoding stops at the first character outside the alphabet.
    for (const char16_t* text : {u"PkZUBaOA\r\n", u"PkZUBaOA rest", u"PkZUBaOA\u00e9AAAA"}) {
        ASSERT_TRUE(AccountCliTemplateCodeToEquip(text, &equip, nullptr));
        EXPECT_EQ(equip.item[0].unlock[0], 7u);
    }
}

TEST(AccountCode, TheSecondaryProfessionIsKeptOnlyWhenUsed)
{
    AccountTemplateDataSkill data = {};
    data.profPrimary = 4;
    data.profSecondary = 3;
    EXPECT_FALSE(AccountCliTemplateSkillUsesSecondary(data));
    data.skill[0] = 20; // profession 3
    EXPECT_TRUE(AccountCliTemplateSkillUsesSecondary(data));
    // Skill 20 still needs profession 3, so the call must leave the secondary alone.
    AccountCliTemplateSkillClearSecondary(&data);
    EXPECT_EQ(data.profSecondary, 3u);
    // The skill goes first, so the attribute is the one thing left that can count as use.
    data.skill[0] = 0;
    data.attribCount = 1;
    data.attrib[0] = 13; // profession 3
    EXPECT_TRUE(AccountCliTemplateSkillUsesSecondary(data));
    // attrib[0] still holds 13. Entries at or past attribCount must be ignored, or the secondary
    // would be kept.
    data.attribCount = 0;
    AccountCliTemplateSkillClearSecondary(&data);
    EXPECT_EQ(data.profSecondary, 0u);
    EXPECT_FALSE(AccountCliTemplateSkillUsesSecondary(data));
}
