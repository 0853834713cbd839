// An item's names and descriptions from its record: cached texts for the
// usual flags, new compositions otherwise, the custom-name line.
#include "game/item/itemclinames.h"
#include "tests/game/item/itemtest.h"

#include "engine/text/text.h"

namespace {

using ItemCliNamesTest = ItemTest;

TEST_F(ItemCliNamesTest, CachedAndComposedTexts)
{
    Define(1, 2, 0, {(580u << 20) | (7u << 8)}, 5);
    ItemCliItem* item = ItemCliFindItem(1);
    ASSERT_TRUE(item);
    item->baseName = TextEncodeId(5000);
    ItemCliRebuildTexts(item);
    const std::u16string base = TextEncodeId(5000);
    const std::u16string stack = TextEncode(2357, TEXT_PARAM_NUMBER_1, 5u, TEXT_PARAM_CODED_1,
                                            base.c_str(), TEXT_PARAM_END);
    // Without colours the texts are plain; 0xFD flags give the cached ones.
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliGetDescription(1, 0x2, 0, 0, &name, &description);
    EXPECT_EQ(std::u16string(name), stack);
    EXPECT_EQ(std::u16string(description),
              std::u16string(TextEncode(2464, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END)));
    ItemCliGetDescription(1, 0xFF, 0, 0, &name, &description);
    EXPECT_EQ(std::u16string(name), item->name);
    ItemCliGetDescription(1, 0x0, 1, 0, &name, &description);
    EXPECT_EQ(std::u16string(name), base);

    // The custom name line follows the description after a separator.
    item->customName = u"Ann";
    ItemCliGetDescription(1, 0x4, 0, 0, &name, &description);
    CTextBuffer expected;
    TextBufferAppendCoded(&expected, TextEncode(2464, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END));
    TextBufferAppendId(&expected, 2);
    TextBufferAppendCoded(&expected, TextEncode(2503, TEXT_PARAM_LITERAL_1, u"Ann", TEXT_PARAM_END));
    EXPECT_EQ(std::u16string(description), std::u16string(expected.Ptr()));
    EXPECT_EQ(std::u16string(ItemCliGetItemInfo(1, 0x4, 0)), std::u16string(expected.Ptr()));

    // Unknown items give empty texts.
    EXPECT_EQ(std::u16string(ItemCliGetDescription(0xFFFFFFF0, 0xFF, 0, 0, &name, &description)),
              u"");
    EXPECT_EQ(std::u16string(ItemCliGetElementName(99)), u"");
}

} // namespace
