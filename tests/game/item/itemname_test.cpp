// Item names and descriptions against coded strings made with the text
// encoder: gold amounts, stacks, prefixes and suffixes, line groups and
// colours, PvP rows, and modifier words whose arguments name no table row.
#include "game/item/itemname.h"

#include "engine/text/text.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const unsigned N1 = TEXT_PARAM_NUMBER_1, N2 = TEXT_PARAM_NUMBER_2;
const unsigned T1 = TEXT_PARAM_CODED_1, T2 = TEXT_PARAM_CODED_2, T3 = TEXT_PARAM_CODED_3;

template <class... A> std::u16string Enc(uint32_t text, A... params)
{
    return TextEncode(text, params..., TEXT_PARAM_END);
}
std::u16string Id(uint32_t text)
{
    return TextEncodeId(text);
}
uint32_t Word(uint32_t id, uint32_t a1, uint32_t a2 = 0)
{
    return (id << 20) | (a1 << 8) | a2;
}
const uint32_t LAST = 0x80000; // last word of a group

struct Composed
{
    std::u16string name, singular, description;
};

Composed Compose(uint32_t type, uint32_t quantity, uint32_t requestFlags,
                 std::vector<uint32_t> words, uint32_t itemFlags = 0, uint32_t goldValue = 0)
{
    static const std::u16string base = Id(5000);
    ItemNameRequest request;
    request.baseName = base.c_str();
    request.type = type;
    request.quantity = quantity;
    request.requestFlags = requestFlags;
    request.itemFlags = itemFlags;
    request.goldValue = goldValue;
    words.push_back(ITEM_CODE_TERMINATOR_WORD);
    request.modifierCount = uint32_t(words.size());
    request.modifiers = words.data();
    const ItemNameResult result = ItemNameCompose(request);
    return {result.name, result.singularName, result.description};
}

TEST(ItemName, GoldAmounts)
{
    EXPECT_EQ(std::u16string(ItemNameFormatGold(999, false)), Enc(2498, N1, 999u));
    EXPECT_EQ(std::u16string(ItemNameFormatGold(1000, false)), Enc(2499, N1, 1u));
    EXPECT_EQ(std::u16string(ItemNameFormatGold(1500, true)), Enc(2500, N1, 1u, N2, 500u));
    EXPECT_EQ(std::u16string(ItemNameFormatGold(1500, false)), Enc(2501, N1, 1u, N2, 500u));
    // The gold value line and the name's mark.
    const Composed gold = Compose(2, 1, ITEM_NAME_REQ_GOLD_VALUE, {}, 0, 1500);
    EXPECT_EQ(gold.description, Enc(2442, T1, Id(71728).c_str(), T2, Enc(2500, N1, 1u, N2, 500u).c_str()));
    EXPECT_EQ(gold.name, std::u16string(TextConcatCoded(Id(5000).c_str(), Id(71729).c_str())));
}

TEST(ItemName, StacksPrefixesAndSuffixes)
{
    const std::u16string base = Id(5000);
    const Composed stack = Compose(2, 5, 0, {});
    EXPECT_EQ(stack.name, Enc(2357, N1, 5u, T1, base.c_str()));
    EXPECT_EQ(stack.singular, base);
    EXPECT_EQ(stack.description, u"");
    // With colours and no automatic-colour line the name is wrapped in 2365.
    EXPECT_EQ(Compose(2, 1, ITEM_NAME_REQ_COLORS, {}).name, Enc(2365, T1, base.c_str()));

    // Attribute parts: bit 0 a suffix, else a prefix (row in bits 16-1).
    const uint32_t prefixRow = 3, suffixRow = 4;
    const std::u16string prefix = Id(ConstItemGetAttribute(prefixRow));
    const std::u16string suffix = Id(ConstItemGetAttribute(suffixRow));
    const std::vector<uint32_t> parts = {(7u << 20) | (prefixRow << 1),
                                         (7u << 20) | (suffixRow << 1) | 1 | LAST};
    const Composed named = Compose(2, 1, 0, parts);
    EXPECT_EQ(named.name, Enc(2353, T1, base.c_str(), T2, prefix.c_str(), T3, suffix.c_str()));
    EXPECT_EQ(Compose(2, 3, 0, parts).name,
              Enc(2359, N1, 3u, T1, base.c_str(), T2, prefix.c_str(), T3, suffix.c_str()));
    EXPECT_EQ(Compose(2, 1, 0, {parts[0]}).name, Enc(2352, T1, base.c_str(), T2, prefix.c_str()));
    EXPECT_EQ(Compose(2, 1, 0, {parts[1]}).name, Enc(2355, T1, base.c_str(), T2, suffix.c_str()));
    // Asked to skip attribute parts, the name stays plain.
    EXPECT_EQ(Compose(2, 1, ITEM_NAME_REQ_SKIP_PARTS, parts).name, base);
    // Item flag 0x10 without 0x10000000 takes no parts.
    EXPECT_EQ(Compose(2, 1, 0, parts, 0x10).name, base);
}

TEST(ItemName, LinesGroupsAndColours)
{
    const std::u16string line580 = Enc(2464, N1, 7u);
    EXPECT_EQ(Compose(2, 1, 0, {Word(580, 7)}).description, line580);
    EXPECT_EQ(Compose(2, 1, ITEM_NAME_REQ_COLORS, {Word(580, 7)}).description,
              Enc(2363, T1, line580.c_str()));
    // Type 17 shows no modifier lines.
    EXPECT_EQ(Compose(17, 1, 0, {Word(580, 7)}).description, u"");
    // Two 556 words in one group give one line, for the last one; a
    // negative argument takes the other text.
    EXPECT_EQ(Compose(2, 1, 0, {Word(556, 4), Word(556, 0x3FE) | LAST}).description,
              Enc(2430, T1, Id(2071).c_str(), N1, 2u));
    // Type 7 shows a triple line once with three times the amount; other
    // types three lines with notes.
    EXPECT_EQ(Compose(7, 1, 0, {Word(620, 0, 4)}).description,
              Enc(2436, T1, Id(2383).c_str(), N1, 12u));
    const Composed triple = Compose(2, 1, 0, {Word(620, 0, 4)});
    std::u16string joined;
    // Rebuild with the separators where the builder puts them.
    {
        CTextBuffer buffer;
        bool first = true;
        for (auto [n, note] : {std::pair{12u, 51815u}, {8u, 51816u}, {4u, 51817u}}) {
            if (!first)
                TextBufferAppendId(&buffer, 2);
            first = false;
            TextBufferAppendCoded(&buffer, Enc(2436, T1, Id(2383).c_str(), N1, n).c_str());
            TextBufferAppendCoded(&buffer, Enc(2472, T1, Id(note).c_str()).c_str());
        }
        joined = buffer.Ptr();
    }
    EXPECT_EQ(triple.description, joined);
    // Groups 1 and 2 follow group 0, separated.
    CTextBuffer both;
    TextBufferAppendCoded(&both, line580.c_str());
    TextBufferAppendId(&both, 2);
    TextBufferAppendCoded(&both, Enc(2466, N1, 9u).c_str());
    EXPECT_EQ(Compose(2, 1, 0, {Word(555, 0, 9) | LAST, Word(580, 7)}).description,
              std::u16string(both.Ptr()));
}

TEST(ItemName, PvpRows)
{
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    EXPECT_FALSE(ItemNamePvpItem(ITEM_PVP_ITEM_COUNT, 0, &name, &description));
    EXPECT_EQ(std::u16string(name), u"");
    EXPECT_FALSE(ItemNamePvpUnlock(ITEM_PVP_UNLOCK_COUNT, 0, 0, nullptr, &name, &description));
    const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(0);
    ASSERT_TRUE(ItemNamePvpUnlock(0, 0, 0, nullptr, &name, &description));
    EXPECT_EQ(std::u16string(name), Id(row->text));
    EXPECT_EQ(std::u16string(description), u"");
    const uint32_t words[] = {Word(580, 3)};
    ASSERT_TRUE(ItemNamePvpUnlock(0, 0, 1, words, &name, &description));
    EXPECT_EQ(std::u16string(description), Enc(2464, N1, 3u));
    uint32_t attribute = 0, value = 0;
    ItemNamePvpItemAttribute(ITEM_PVP_ITEM_COUNT, &attribute, &value);
    EXPECT_EQ(attribute, 51u);
}

// Every modifier id with its arguments at the extremes, alone and after
// words that set carried values, composes a valid coded text: a lookup out
// of its table skips the word.
TEST(ItemName, OutOfTableArgumentsAreSkipped)
{
    for (uint32_t id = 0; id < 1024; ++id) {
        for (uint32_t args : {0x3FFFFu, 0x0u, 0x3FF00u | 0xFFu, 0x20000u | 0x1FFu}) {
            const std::vector<uint32_t> words = {Word(633, 0x3FF, 0xFF), Word(579, 0x3FF, 0xFF),
                                                 Word(8, 0x3FF), (id << 20) | args,
                                                 (id << 20) | args | LAST};
            for (uint32_t type : {2u, 8u, 46u}) {
                const Composed c = Compose(type, 2, 0x7FF, words, 0xFFFFFFFF, 1);
                ASSERT_TRUE(TextValidateCoded(c.name.c_str())) << id << " " << type;
                if (!c.description.empty()) {
                    ASSERT_TRUE(TextValidateCoded(c.description.c_str())) << id << " " << type;
                }
            }
        }
    }
}

} // namespace
