/*
 * Checks fonts, interface scale, line layout, text styles, layer text and decoded text on the
 * recording graphics layer. A test registers fonts by set, level and index, then lays out or
 * measures text and compares the result with exact numbers that follow from the cell size. The
 * Lines helper turns a whole layout into one string, so one comparison covers line breaks,
 * positions and the character count. The font and style tables do not belong to a frame, so the
 * fixture resets them before and after each test.
 */
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using FrTest::g_handlers;

namespace {

const char16_t* const FONT_FILE[] = {u"font"};
const uint32_t FONT_RANGE[][2] = {{33, 127}};

// Fonts of the recording layer advance cell width / cell height times the
// height per character: a cell of 10 x 20 gives 20-unit lines and 10-unit
// characters on the 1024 x 768 screen (one unit a pixel).
class FrameTextTest : public FrameTest
{
  protected:
    void SetUp() override
    {
        // The tables are emptied before the base set-up because that already runs a first step.
        FrFontResetTable();
        FrTextStyleReset();
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        // The base part goes first: it destroys the frames and flushes the cached fonts while the
        // tables still stand. The scale is computed again at the end, as a test may have changed
        // the level.
        FrameTest::TearDown();
        FrFontResetTable();
        FrTextStyleReset();
        FrRectComputeScale(1024, 768);
    }
    void AddFont(uint32_t set, int32_t level, uint32_t index, GrDims cell, uint32_t flags = 0)
    {
        FrFontAdd(set, level, index, flags, cell, 1, FONT_FILE, FONT_RANGE);
    }
    float Height(uint32_t index)
    {
        HGrFont font = nullptr;
        float height = 0;
        FrFontGet(index, &font, &height, nullptr);
        // The caller owns the handle it gets. Closing it leaves the cache as the only holder, so
        // the live font counts in the tests are those of the cache.
        HandleClose(font);
        return height;
    }
    // The lines of a layout as "drawn/consumed@x,y" separated by spaces.
    std::string Lines(uint32_t frame, const char16_t* text, const FrameRect& rect,
                      uint32_t layoutFlags = 0, FramePoint* flow = nullptr)
    {
        TArray<FrameTextLine> lines;
        uint32_t chars = 0;
        // Flow is requested only when the caller passes a position, which the layout then reads
        // and updates.
        FrameTextParams params{FRAME_TEXT_WANT_LINES | FRAME_TEXT_WANT_CHARS |
                                   (flow ? FRAME_TEXT_FLOW : 0u),
                               nullptr, &chars, &lines, flow};
        FrameLayoutText(frame, text, StrLen(text), rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT, 0,
                        0, &params, nullptr);
        std::string out;
        for (unsigned i = 0; i < lines.Count(); ++i) {
            const FrameTextLine& l = lines[i];
            // Positions are cut to whole units. The number after "=" at the end counts the
            // characters consumed, blanks and line feeds included, so "5/6" and "5/5" give "=11".
            out += std::to_string(l.drawn) + "/" + std::to_string(l.consumed) + "@" +
                   std::to_string(int(l.x0)) + "," + std::to_string(int(l.y0)) + " ";
        }
        return out + "=" + std::to_string(chars);
    }
};

} // namespace

TEST_F(FrameTextTest, FontsFallBackToDefinedIndexesAndShareOneGraphicsFont)
{
    // Nothing registered: the default font, 14 units high, for every index.
    EXPECT_EQ(Height(0), 14.0f);
    EXPECT_EQ(Height(5), 14.0f);
    EXPECT_EQ(GrRecord::LiveFonts(), 1u);
    FrFontFlush();
    EXPECT_EQ(GrRecord::LiveFonts(), 0u);

    // Index 1 is left out on purpose: it lies between two defined indexes and must take the
    // 20-unit font of index 0.
    AddFont(0, 0, 0, GrDims{10, 20});
    AddFont(0, 0, 2, GrDims{12, 30});
    EXPECT_EQ(Height(1), 20.0f) << "an undefined index uses the next lower one";
    EXPECT_EQ(Height(0), 20.0f);
    EXPECT_EQ(GrRecord::LiveFonts(), 1u) << "indexes 0 and 1 share one font";
    EXPECT_EQ(Height(7), 30.0f) << "above the highest: the highest";
    EXPECT_EQ(GrRecord::LiveFonts(), 2u);

    // A set without data behaves like set 0.
    FrameSetFontSet(3, 0);
    // The chosen set is reported as given. Only the font lookup falls back to set 0.
    EXPECT_EQ(FrameGetFontSet(), 3u);
    EXPECT_EQ(Height(2), 30.0f);
}

TEST_F(FrameTextTest, ScaleFactorFollowsTheLevelAndFontSetChangesBroadcast)
{
    AddFont(0, 0, 0, GrDims{10, 20});
    AddFont(0, 1, 0, GrDims{12, 25});
    AddFont(0, 2, 0, GrDims{15, 30});
    FrameSetUiScale(2);
    // The factor is the font height of the level over that of level 0: 30 / 20 = 1.5.
    EXPECT_EQ(FrameGetUiScaleFactor(), 1.5f);
    EXPECT_EQ(FrameRefreshUiScale(), 2);
    EXPECT_FALSE(FrameIsAutoUiScale());
    FrameSetUiScale(-2);
    EXPECT_FLOAT_EQ(FrameGetUiScaleFactor(), 0.8f);
    FrameSetUiScale(7);
    EXPECT_EQ(FrameGetUiScaleFactor(), 1.5f) << "levels beyond the table use the last";
    FrameSetUiScale(0);
    EXPECT_EQ(FrameGetUiScaleFactor(), 1.0f);

    uint32_t listener = Create(0);
    FrameLookup(listener)->msg.RegisterMessage(FRAME_MSG_FONTS);
    // Neither value is expected below, so a message that never arrives shows up as 9.
    uint32_t got[2] = {9, 9};
    g_handlers[listener] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_FONTS)
            std::memcpy(got, msg, sizeof(got));
        return FrameCallBaseProc(hdr, msg, out);
    };
    // Loads a font into the cache, so that the two counts below can tell a kept cache from a
    // flushed one.
    Height(0);
    const unsigned fonts = GrRecord::LiveFonts();
    // The message names set 6 although the set in use stays 0. Its second word is 1 with
    // FRAME_FONTS_FLAG and 0 without it.
    FrameSetFontSet(6, FRAME_FONTS_NO_CHANGE | FRAME_FONTS_FLAG);
    EXPECT_EQ(got[0], 6u);
    EXPECT_EQ(got[1], 1u);
    EXPECT_EQ(FrameGetFontSet(), 0u) << "flag 0x1 keeps the set";
    EXPECT_EQ(GrRecord::LiveFonts(), fonts) << "and the cache";
    FrameSetFontSet(1, 0);
    EXPECT_EQ(got[1], 0u);
    EXPECT_EQ(GrRecord::LiveFonts(), 0u) << "a change flushes the cache";
    FrameSetFontSet(0, 0);
    // The handler refers to a local array. TearDown destroys the frames before it clears the
    // table, so the handler has to go while the array still exists.
    g_handlers.erase(listener);
}

TEST_F(FrameTextTest, LinesBreakAtBlanksLineFeedsAndTheWidth)
{
    AddFont(0, 0, 0, GrDims{10, 20});
    const uint32_t frame = CreateAt(0, 0, 0, 200, 200);
    // Room for nine characters of 10 units. The first line starts at 100 - 20 = 80 and each
    // further one is 22 lower, at 58 and 36.
    const FrameRect nine{0, 0, 90, 100};
    // The space is consumed, not drawn; lines step by the height plus 2.
    EXPECT_EQ(Lines(frame, u"Hello world", nine), "5/6@0,80 5/5@0,58 =11");
    // A word longer than the line is cut where the width ends.
    EXPECT_EQ(Lines(frame, u"abcdefghijkl", nine), "9/9@0,80 3/3@0,58 =12");
    // Line feeds end lines and are not drawn; two leave an empty line.
    EXPECT_EQ(Lines(frame, u"ab\n\ncd", nine), "2/3@0,80 0/1@0,58 2/2@0,36 =6");
    // One line only: cut at the width, line feeds measured with the rest.
    EXPECT_EQ(Lines(frame, u"ab\ncdefghijk", nine, FRAME_TEXT_SINGLE_LINE), "9/9@0,80 =9");
    // Text beyond the line limit is left; the count says where it stopped.
    EXPECT_EQ(Lines(frame, u"aa bb cc", FrameRect{0, 0, 20, 40}), "2/3@0,20 2/3@0,-2 =6");
    // Right alignment and the block at the bottom edge.
    EXPECT_EQ(Lines(frame, u"ab", nine, FRAME_TEXT_RIGHT | FRAME_TEXT_BOTTOM), "2/2@70,0 =2");
    // Japanese: breaks between wide characters, never before a small kana or
    // after an opening bracket.
    EXPECT_EQ(Lines(frame, u"\x3042\x3044\x3046\x3048\x304a\x304b\x304d\x304f\x3063\x3053", nine),
              "9/9@0,80 1/1@0,58 =10")
        << "between two wide characters";
    // Nine characters would fit, but the tenth is the small tsu. The break moves back by one,
    // which leaves eight on the first line and three on the second.
    EXPECT_EQ(
        Lines(frame, u"\x3042\x3044\x3046\x3048\x304a\x304b\x304d\x304f\x3051\x3063\x3053", nine),
        "8/8@0,80 3/3@0,58 =11")
        << "the small tsu does not begin the line";
    // Here the bracket is the ninth character. It would fit, but a break behind it is not allowed,
    // so it moves down with the two after it.
    EXPECT_EQ(
        Lines(frame, u"\x3042\x3044\x3046\x3048\x304a\x304b\x304d\x304f\x300c\x3051\x3053", nine),
        "8/8@0,80 3/3@0,58 =11")
        << "the opening bracket does not end the line";
}

TEST_F(FrameTextTest, FlowIndentMovesALongWordToTheNextLine)
{
    AddFont(0, 0, 0, GrDims{10, 20});
    const uint32_t frame = CreateAt(0, 0, 0, 200, 200);
    // Starting at 50 leaves 40 units, enough for four characters. The word needs 80, which a full
    // line of 90 can hold, so the first line stays empty and the word is not cut. Afterwards x is
    // 8 * 10 = 80 and y is one line step down, -22.
    FramePoint flow{50, 0};
    EXPECT_EQ(Lines(frame, u"abcdefgh", FrameRect{0, 0, 90, 100}, 0, &flow),
              "0/0@50,80 8/8@0,58 =8");
    EXPECT_EQ(flow.x, 80.0f) << "the next run starts after this one";
    EXPECT_EQ(flow.y, -22.0f);
}

TEST_F(FrameTextTest, StylesFallBackToTheNearestDefinedStyleBelow)
{
    AddFont(0, 0, 0, GrDims{10, 20});
    AddFont(0, 0, 1, GrDims{10, 40});
    for (int32_t style : {0, 1, 2, 3, 4})
        FrTextStyleRegister(style, 0, 0, 0xFF000000 | uint32_t(style), nullptr);
    // The second argument is the font index, so style 5 has the 40-unit font and style 9 the
    // 20-unit one. The height alone then tells which style served a missing number.
    FrTextStyleRegister(5, 1, 0, 0xFF000005, u"Title");
    FrTextStyleRegister(9, 0, 0, 0xFF000009, u"body");
    EXPECT_EQ(FrameTextStyleGetHeight(7), 40.0f) << "style 7 is served by style 5";
    EXPECT_EQ(FrameTextStyleGetHeight(99), 20.0f) << "beyond the last: the last";
    // Tags are found without regard to case: "TITLE" finds the style registered as "Title".
    EXPECT_EQ(FrTextStyleFindByTag(u"TITLE"), 5);
    EXPECT_EQ(FrTextStyleFindByTag(u"Body"), 9);
    EXPECT_EQ(FrTextStyleFindByTag(u"none"), -1);

    const uint32_t frame = CreateAt(0, 0, 0, 200, 200);
    FrameSetTextStyle(frame, 5);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_TEXT_STYLE), 1u);
    EXPECT_EQ(FrameGetFontHeight(frame), 40.0f);
    const uint32_t child = Create(frame);
    EXPECT_EQ(FrameGetFontHeight(child), 40.0f) << "a new frame takes its parent's style";

    // An empty text lays out nothing.
    EXPECT_EQ(FrameMeasureText(frame, u"", 0, FrameRect{0, 0, 100, 100}, 0,
                               FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                  .x,
              0.0f);
    // Style 0 is given explicitly and wins over the frame's style 5, so the height is 20 and not
    // 40. Three characters make the width of 30.
    const FramePoint size =
        FrameMeasureText(frame, u"abc", 3, FrameRect{0, 0, 100, 100}, 0, 0, 0x01 | 0x40, nullptr);
    EXPECT_EQ(size.x, 30.0f);
    EXPECT_EQ(size.y, 20.0f);
}

TEST_F(FrameTextTest, LayerTextAndTextRecordsPutOneModelPerLineIntoTheLayer)
{
    AddFont(0, 0, 0, GrDims{10, 20});
    FrTextStyleRegister(0, 0, 0, 0xFF112233, nullptr);
    const uint32_t frame = CreateAt(0, 0, 0, 200, 200);
    TArray<HGrModel> kept;
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
            // Layer content is set from inside the message that the next step sends. A width of 40
            // holds four characters, so "one two" breaks at the blank into two lines and gives two
            // models in layer 3.
            FrameSetLayerText(frame, u"one two", 7, FrameRect{0, 0, 40, 100}, 0,
                              FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr, 3);
            // The record goes to FRAME_TEXT_LAYER, not to layer 3, and its last field asks for the
            // model to be added to the caller's list as well.
            FrameTextRec rec{u"abc", 3, FrameRect{0, 0, 100, 100}, 0, 0, 0, nullptr, &kept};
            FrameSetTextRecord(frame, rec);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(frame), 3, &count);
    EXPECT_EQ(count, 2u) << "two lines";
    FrContentGetLayer(FrameLookup(frame), FRAME_TEXT_LAYER, &count);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(kept.Count(), 1u) << "the caller's list keeps its own model";
    // The list's handle is the test's to close; left open, it would fail the check for live
    // graphics objects in TearDown.
    HandleClose(kept[0]);
    g_handlers.erase(frame);

    // A text message carries the record.
    uint32_t seen = 0;
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_EX + 3)
            seen = static_cast<FrameTextRec*>(msg)->count;
        return FrameCallBaseProc(hdr, msg, out);
    };
    FrameSendTextMessage(frame, FRAME_MSG_EX + 3, u"hello", 5, FrameRect{0, 0, 1, 1}, 0, 0, 0,
                         nullptr, nullptr);
    EXPECT_EQ(seen, 5u);
    g_handlers.erase(frame);
}

TEST_F(FrameTextTest, DecodedTextArrivesAtTheNextStepAndNeverAfterTheFrameIsGone)
{
    const uint32_t frame = Create(0);
    const uint32_t doomed = Create(0);
    std::u16string text;
    uint32_t key = 0;
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_TEXT_DECODED) {
            key = static_cast<FrameTextDecodedRec*>(msg)->key;
            // Copies the text into a string of the test, so the comparison below does not depend
            // on the message's memory.
            text = static_cast<FrameTextDecodedRec*>(msg)->text;
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    FrTextDecodeCoded(frame, u"first", 7);
    // Same frame and same key as the call before, so only this text is delivered, and the message
    // count stays at 1.
    FrTextDecodeCoded(frame, u"second", 7); // replaces the first
    FrTextDecodeCoded(doomed, u"lost", 1);
    // The frame goes away while its text is still waiting. Delivery must skip it, which the list
    // of receiving frames at the end confirms.
    FrameDestroy(doomed);
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_TEXT_DECODED), 0u) << "not inside the call";
    // Delivery is started by hand here and not through Step, so the counts before and after it can
    // be compared.
    FrTextDeliverLiteral();
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_TEXT_DECODED), 1u);
    EXPECT_EQ(text, u"second");
    EXPECT_EQ(key, 7u);
    EXPECT_TRUE(FrTest::FramesThatGot(FRAME_MSG_TEXT_DECODED) == std::vector<uint32_t>{frame});
    g_handlers.erase(frame);
}
