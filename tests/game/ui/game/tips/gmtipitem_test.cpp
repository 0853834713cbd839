// Item tooltips on the frame system with the literal text decoder: the
// texts each procedure fills, the stack line, the refresh on item changes
// and the 400-pixel width limit.
#include "game/ui/game/tips/gmtipitem.h"

#include "engine/controls/ctltextmlctl.h"
#include "game/item/itemcli.h"
#include "game/item/itemclinames.h"
#include "game/item/itemclireset.h"
#include "game/ui/uitext.h"
#include "tests/game/ui/uitest.h"

#include <string>

namespace {

const uint32_t GMTIPITEM_TEST_ITEM = 30;
const uint32_t GMTIPITEM_TEST_OTHER = 31;
// These flags go into each item record and into the direct ItemCli calls, so the tip's text and
// the expected text are built from the same inputs.
const uint32_t GMTIPITEM_TEST_FLAGS = 0xff;

// Returns the coded text a text frame holds, not its decoded form. An array with no elements
// becomes an empty string, because its pointer cannot be read as terminated text.
std::u16string GmtipitemCoded(uint32_t frame)
{
    TArray<char16_t> coded;
    CtlTextMlGetCoded(frame, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

} // namespace

class GmTipItemTest : public UiTest
{
  protected:
    // The tip goes before the item data it shows: it is destroyed, a step runs, and only then is
    // the item client reset.
    void TearDown() override
    {
        if (m_tip)
            FrameDestroy(m_tip);
        Step();
        ItemCliReset();
        UiTest::TearDown();
    }

    // Registers an item with the item client. The ASSERT leaves only this helper when it fails;
    // the calling test runs on.
    static void Define(uint32_t id, uint32_t quantity, const char16_t* name)
    {
        ItemCliDefinition def;
        def.itemId = id;
        def.fileId = 0x100 + id;
        def.type = 11;
        ItemCliDetails details;
        details.quantity = quantity;
        // The name is wrapped as a literal parameter of a coded text, since baseName takes coded
        // text and not plain characters.
        details.baseName = TextEncode(5000, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
    }

    // The create parameter is the address of the record. Callers pass a temporary that dies when
    // their statement ends, so a refill after Open cannot read the record through that address.
    template <class T>
    void Open(FrameProc proc, const T& record)
    {
        const T* param = &record;
        m_tip = FrameCreate(0, 0, 1, proc, const_cast<T*>(param), u"Tip");
        ASSERT_TRUE(m_tip);
        Step();
    }

    std::u16string Coded(uint32_t code) const { return GmtipitemCoded(FrameGetChild(m_tip, code)); }

    // Asks the item client for the title as it stands now and returns a copy. Expected values
    // therefore follow a rename when this is called after it.
    static std::u16string Title(uint32_t item)
    {
        const char16_t* title = nullptr;
        ItemCliGetDescription(item, GMTIPITEM_TEST_FLAGS, 0, 0, &title, nullptr);
        return title;
    }

    // Zero means that no tip is open. A test that destroys its tip must zero this, or TearDown
    // destroys the same frame again.
    uint32_t m_tip = 0;
};

// Only whole stacks count: 250 in stacks of 100 gives 2 and the remaining 50 goes unmentioned, 100
// gives exactly 1, and 50 gives none and selects the other text.
TEST_F(GmTipItemTest, StackLineCountsWholeStacks)
{
    struct Case
    {
        uint32_t quantity, stackSize;
        bool stacks;
        uint32_t count;
    } cases[] = {{250, 100, true, 2}, {100, 100, true, 1}, {50, 100, false, 0}};
    for (const Case& c : cases) {
        Define(GMTIPITEM_TEST_ITEM, c.quantity, u"Iron");
        Open(GmTipItemStackProc,
             GmTipItemStack{GMTIPITEM_TEST_ITEM, c.stackSize, GMTIPITEM_TEST_FLAGS});
        const char16_t* name = ItemCliGetName(GMTIPITEM_TEST_ITEM, GMTIPITEM_TEST_FLAGS, 0);
        // The two texts number their parameters differently: with whole stacks, number 1 is the
        // count and number 2 the stack size; without them, number 1 is the stack size.
        const std::u16string want =
            c.stacks
                ? TextEncode(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                             c.count, TEXT_PARAM_NUMBER_2, c.stackSize, TEXT_PARAM_END)
                : TextEncode(GM_TIP_ITEM_TEXT_STACK, TEXT_PARAM_CODED_1, name, TEXT_PARAM_NUMBER_1,
                             c.stackSize, TEXT_PARAM_END);
        EXPECT_EQ(Coded(GM_TIP_ITEM_TEXT2), want) << c.quantity;
        EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE), Title(GMTIPITEM_TEST_ITEM));
        // Each case reuses the same item id with a new quantity, so the tip and the item data are
        // cleared before the next Define.
        FrameDestroy(m_tip);
        m_tip = 0;
        Step();
        ItemCliReset();
    }
}

TEST_F(GmTipItemTest, OnlyTheShownItemsChangesRefill)
{
    Define(GMTIPITEM_TEST_ITEM, 1, u"Sword");
    Define(GMTIPITEM_TEST_OTHER, 1, u"Shield");
    Open(GmTipItemCompareProc,
         GmTipItemCompare{GMTIPITEM_TEST_ITEM, GMTIPITEM_TEST_OTHER, GMTIPITEM_TEST_FLAGS});
    EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE), Title(GMTIPITEM_TEST_ITEM));
    EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE2), Title(GMTIPITEM_TEST_OTHER));
    // Another item's change leaves the texts alone; the second item's own
    // change refills its pair.
    Define(32, 1, u"Bow");
    ItemCliSetCustomName(GMTIPITEM_TEST_OTHER, u"Aegis");
    const std::u16string renamed = Title(GMTIPITEM_TEST_OTHER);
    // Copied after the rename and before the broadcast, so the comparison covers only what the
    // message for item 32 does.
    const std::u16string before = Coded(GM_TIP_ITEM_TITLE);
    // The changed item's id is the first element of the message data.
    uint32_t other[1] = {32};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_CHANGED, other, nullptr);
    EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE), before);
    uint32_t second[1] = {GMTIPITEM_TEST_OTHER};
    FrameBroadcastMessage(ITEM_UI_MSG_ITEM_CHANGED, second, nullptr);
    EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE2), renamed);
}

TEST_F(GmTipItemTest, TextsWrapAtFourHundredWhateverTheCallerAllows)
{
    std::u16string longName;
    // Sixty times six characters makes 360, with a space after each word where a line can break.
    for (int i = 0; i < 60; ++i)
        longName += u"wordy ";
    Define(GMTIPITEM_TEST_ITEM, 1, longName.c_str());
    Open(GmTipItemInfoProc, GmTipItemInfo{GMTIPITEM_TEST_ITEM, GMTIPITEM_TEST_FLAGS});
    Step();
    const FramePoint wide = FrameMeasure(m_tip, FramePoint{1000, 2000});
    // The lower bound shows that lines really use the width; a text broken far too early would
    // also pass the 400-pixel check alone.
    EXPECT_GT(wide.x, 300.0f);
    EXPECT_LE(wide.x, GM_TIP_ITEM_MAX_WIDTH);
    // The smaller limit wins: an allowance of 1000 is cut to 400, while one of 200 stays 200 and
    // costs height instead.
    const FramePoint narrow = FrameMeasure(m_tip, FramePoint{200, 2000});
    EXPECT_LE(narrow.x, 200.0f);
    EXPECT_GT(narrow.y, wide.y); // more lines
    // The maximum height clips.
    EXPECT_LE(FrameMeasure(m_tip, FramePoint{1000, 20}).y, 20.0f);
}

TEST_F(GmTipItemTest, ElementsAndEmptyDescriptions)
{
    // The element's id is the create parameter itself.
    m_tip = FrameCreate(0, 0, 1, GmTipItemProc, reinterpret_cast<void*>(uintptr_t(3)), u"Tip");
    Step();
    EXPECT_EQ(Coded(GM_TIP_ITEM_TITLE), ItemCliGetElementName(3));
    const std::u16string text = Coded(GM_TIP_ITEM_TEXT);
    // Either of two neighbouring texts is accepted, so this check does not pin down which one
    // element 3 gets.
    EXPECT_TRUE(text == TextEncodeId(GM_TIP_ITEM_TEXT_ELEMENT_BASE) ||
                text == TextEncodeId(GM_TIP_ITEM_TEXT_ELEMENT_BASE + 1));
    FrameDestroy(m_tip);
    m_tip = 0;
    Step();
    // An item without a description shows text 1.
    Define(GMTIPITEM_TEST_ITEM, 1, u"Plain");
    Open(GmTipItemValueProc, GmTipItemValue{GMTIPITEM_TEST_ITEM, 0, GMTIPITEM_TEST_FLAGS});
    const char16_t* description = nullptr;
    ItemCliGetDescription(GMTIPITEM_TEST_ITEM, GMTIPITEM_TEST_FLAGS, 0, 0, nullptr, &description);
    // The expectation follows the item client: a description that starts with its terminator
    // counts as empty and calls for the UI_TEXT_EMPTY text.
    EXPECT_EQ(Coded(GM_TIP_ITEM_TEXT), *description ? std::u16string(description)
                                                    : std::u16string(TextEncodeId(UI_TEXT_EMPTY)));
}
