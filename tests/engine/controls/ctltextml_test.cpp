// Tag stack, text style and link list of the mark-up text control.
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltextml.h"

#include <gtest/gtest.h>

#include <string>

using namespace CtlTextMl;

namespace {

// The mask says which fields count as given; all others are zero, and a zero whose bit is not set
// is not taken as a value.
TagParams Params(uint32_t given = 0)
{
    TagParams params = {};
    params.specifiedParams = given;
    return params;
}

TagParams Value(uint32_t value)
{
    TagParams params = Params(TAG_PARAM_VALUE);
    params.value = value;
    return params;
}

class MarkupTags : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The open tags are kept outside the fixture, so tags left open by one test would style
        // the runs of the next.
        MarkupTagsClear();
        m_base = {};
        // Here -1 means no value of its own. The link colours and the 77 are distinct so that a
        // test can tell whether they passed through unchanged.
        m_base.linkValue = -1;
        m_base.linkColor = 0xFF102030;
        m_base.reserved = 77;
        m_base.linkHoverColor = 0xFF405060;
        m_base.color = -1;
        m_base.font = -1;
    }
    // Works the style out from the base and the tags open at the moment of the call, so it has to
    // be called again after each open or close.
    const MarkupStyle& Run() { return *MarkupStyleForRun(m_base); }

    MarkupStyle m_base;
};

} // namespace

TEST_F(MarkupTags, ClosingTagRemovesItsMostRecentOpeningWherever)
{
    MarkupTagOpen(TAG_B, Params());
    EXPECT_EQ(Run().textFlags, 0x1u);
    MarkupTagOpen(TAG_U, Params());
    EXPECT_EQ(Run().textFlags, 0x101u);
    EXPECT_TRUE(MarkupTagClose(TAG_B));
    // The underline was opened later but stays: closing removes the bold from below it, 0x101 to
    // 0x100.
    EXPECT_EQ(Run().textFlags, 0x100u);
    EXPECT_TRUE(MarkupTagClose(TAG_U));
    EXPECT_FALSE(MarkupTagClose(TAG_U)); // unmatched
    EXPECT_EQ(Run().textFlags, 0u);
    MarkupTagOpen(TAG_S, Params());
    EXPECT_EQ(Run().textFlags, 0x80u);
    EXPECT_EQ(Run().reserved, 77u);
}

TEST_F(MarkupTags, InnermostColourAndFontDecide)
{
    MarkupTagOpen(TAG_C, Value(0x112233));
    MarkupTagOpen(TAG_C, Value(0x445566));
    MarkupTagOpen(TAG_FONT, Value(4));
    EXPECT_EQ(Run().color, 0x445566);
    EXPECT_EQ(Run().font, 4);
    MarkupTagOpen(TAG_C, Params()); // no value: the control's own colour
    EXPECT_EQ(Run().color, -1);
    MarkupTagClose(TAG_C);
    MarkupTagClose(TAG_C);
    // The first close removed the tag without a value, the second 0x445566, which leaves the
    // outermost colour.
    EXPECT_EQ(Run().color, 0x112233);
}

TEST_F(MarkupTags, IndentAndListItemsAddLevels)
{
    m_base.indentDepth = 0;
    MarkupTagOpen(TAG_INDENT, Params());
    MarkupTagOpen(TAG_LI, Params());
    MarkupTagOpen(TAG_INDENT, Params());
    EXPECT_EQ(Run().indentDepth, 3u);
    MarkupTagClose(TAG_LI);
    EXPECT_EQ(Run().indentDepth, 2u);
}

TEST_F(MarkupTags, LinksTakeValueColoursAndText)
{
    TagParams link = Params(TAG_PARAM_COLOR | TAG_PARAM_VALUE);
    link.color = 0x8010E2C8;
    link.value = 12;
    MarkupTagOpen(TAG_A, link);
    const MarkupStyle& style = Run();
    EXPECT_EQ(style.linkFlag, 1u);
    EXPECT_EQ(style.linkValue, 12);
    EXPECT_EQ(style.linkColor, 0x8010E2C8u);
    // Without a hover colour one is made from the link colour by adding 0x1E to each channel: 10
    // becomes 2E, C8 becomes E6, and E2 would pass FF and stops there. The alpha of 80 stays.
    EXPECT_EQ(style.linkHoverColor, 0x802EFFE6u);
    EXPECT_EQ(style.linkText[0], 0);

    MarkupTagsClear();
    link.specifiedParams |= TAG_PARAM_HOVER_COLOR | TAG_PARAM_TEXT;
    link.hoverColor = 0xFF000001;
    const std::u16string longText(200, u'x');
    StrCopy(link.text, longText.c_str(), TAG_TEXT_CHARS);
    MarkupTagOpen(TAG_A, link);
    EXPECT_EQ(Run().linkHoverColor, 0xFF000001u);
    // Of the 200 characters the first 127 arrive, followed by a terminator.
    EXPECT_EQ(std::u16string(Run().linkText), longText.substr(0, 127));

    // Without a colour the base style's link colours stay.
    MarkupTagsClear();
    MarkupTagOpen(TAG_A, Params());
    EXPECT_EQ(Run().linkColor, 0xFF102030u);
    EXPECT_EQ(Run().linkHoverColor, 0xFF405060u);
    EXPECT_EQ(Run().linkValue, -1);
}

TEST_F(MarkupTags, LinkCollectorCopiesRunsInsideLinks)
{
    TArray<ArrayPair> links(2);
    MarkupCollectLink(&links, Run(), u"plain", 5); // not in a link
    EXPECT_EQ(links.Count(), 0u);
    MarkupTagOpen(TAG_A, Value(3));
    // The count of 4 cuts "link text" to "link", and the copy must be terminated, since it is read
    // back below from its pointer alone.
    for (unsigned i = 0; i < 5; ++i)
        MarkupCollectLink(&links, Run(), u"link text", 4);
    ASSERT_EQ(links.Count(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(links[i].value, 3u);
        EXPECT_EQ(std::u16string(static_cast<char16_t*>(links[i].block)), u"link");
    }
    // The entries hold bare pointers to text blocks, so they are cleared by the mark-up function
    // first; the array's own Clear then finds none left.
    MarkupLinksClear(&links);
    EXPECT_EQ(links.Count(), 0u);
    links.Clear();
}
