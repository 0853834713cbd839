/*
 * Tests the mark-up parser below the control, both its value converters and a whole pass over a
 * text. Run hands Markup two callbacks and a state that travels as a void pointer: the snippet
 * callback lays out each piece of text and notes its style and bounds, and the image callback
 * notes each placement. Complaints about bad mark-up are caught by a log sink that SetUp adds and
 * TearDown removes. Boxes have their top at 200 and y falls from line to line, so later lines have
 * smaller tops.
 */
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextml.h"
#include "tests/engine/controls/ctltestutil.h"

namespace {

std::vector<std::u16string> s_markupLog;

// The sink gets no context pointer, so the lines go into a file-wide list that SetUp empties.
void MarkupTestSink(int, const char16_t* text)
{
    s_markupLog.emplace_back(text);
}

struct MarkupRun
{
    std::u16string text;
    uint32_t color;
    uint32_t flags;
    int32_t link;
    FrameRect bounds;
};

struct MarkupTestState
{
    uint32_t frameId;
    std::vector<MarkupRun> runs;
    std::vector<CtlTextMl::MarkupImage> images;
};

// Stands in the place where the pass lays out text. The real layout has to run first: it fills in
// the bounds and says how many characters it used, and only those are recorded. Returning that
// count tells the pass how far the text was taken.
unsigned MarkupTestSnippet(const CtlTextMl::MarkupStyle& style, const FrameRect& rect,
                           FramePoint* lineOffset, FrameRect* bounds, const char16_t* text,
                           unsigned count, void* param)
{
    auto* state = static_cast<MarkupTestState*>(param);
    const unsigned used = CtlTextMl::MarkupLayoutSnippet(state->frameId, style, rect, lineOffset,
                                                         bounds, text, count, nullptr);
    // A run outside any link is noted as -2, because -1 is already the value of a link that was
    // given none.
    state->runs.push_back(MarkupRun{std::u16string(text, used), CtlTextMl::MarkupTextColor(style),
                                    style.textFlags, style.linkFlag ? style.linkValue : -2,
                                    *bounds});
    return used;
}

void MarkupTestImage(const CtlTextMl::MarkupImage& image, void* param)
{
    static_cast<MarkupTestState*>(param)->images.push_back(image);
}

class CtlMarkupTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_markupLog.clear();
        LogRepeatClear();
        LogAddSink(MarkupTestSink);
        m_frame = Make(Parent(), CtlTest::ParentProc, 0, 0, 0, 400, 400);
        Step();
    }
    void TearDown() override
    {
        // Undoes the LogAddSink of SetUp; otherwise each test would add the sink once more.
        LogRemoveSink(MarkupTestSink);
        CtlFixture::TearDown();
    }
    // A pass in a 200 x 200 box; the lines of the test font are 20 high.
    MarkupTestState Run(const char16_t* text, float width = 200, unsigned imageCount = 0)
    {
        MarkupTestState state{m_frame, {}, {}};
        // Null materials are enough, since only their number matters for placement. It sets the
        // valid indices: with 2 these are 0 and 1.
        std::vector<HGrMaterial> materials(imageCount, nullptr);
        // Each pass overwrites m_bounds, so a test has to check them before its next Run.
        CtlTextMl::Markup(CtlTextMl::MarkupDefaultStyle(), 20, FrameRect{0, 0, width, 200},
                          &m_bounds, text, materials.data(), imageCount, MarkupTestImage,
                          MarkupTestSnippet, &state);
        return state;
    }
    // Looks through every line since SetUp, so a message logged early in a test also satisfies a
    // later check for it. The lines are narrowed character by character, which suits the ASCII
    // pieces searched for.
    static bool Logged(const char* piece)
    {
        const std::string want(piece);
        for (const std::u16string& line : s_markupLog) {
            if (std::string(line.begin(), line.end()).find(want) != std::string::npos)
                return true;
        }
        return false;
    }

    uint32_t m_frame = 0;
    FrameRect m_bounds{0, 0, 0, 0};
};

TEST_F(CtlMarkupTest, ValuesOfEveryForm)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        uint32_t value;
        unsigned used;
    };
    // The used count stops before the '>' and includes the prefix, so #32F00d uses 7. Six hex
    // digits give an opaque colour: FF is put in front.
    const Case cases[] = {
        {u"42>", true, 42, 2},
        {u"0x1F>", true, 0x1F, 4},
        {u"#32F00d>", true, 0xFF32F00D, 7},
        {u"@ItemRare>", true, 0xFFFFD24F, 9},
        {u"@warning>", true, 0xFFED0002, 8},
        {u"@Nope>", false, 0, 0},
        {u"#12G456>", false, 0, 0},
        {u"x>", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        unsigned used = 0;
        EXPECT_EQ(CtlTextMl::ConvertParamUnsigned(c.text, &value, &used), c.ok);
        // After a refusal the outputs are not looked at; callers should go by the returned bool.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(used, c.used);
        }
    }
    EXPECT_TRUE(Logged("six hex digits"));

    // A digit separator stops the number and warns.
    uint32_t value = 0;
    unsigned used = 0;
    // Still counts as a success, with the part before the comma as the value.
    EXPECT_TRUE(CtlTextMl::ConvertParamUnsigned(u"1,000>", &value, &used));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(Logged("[nosep]"));

    float pair[2] = {0, 0};
    // Spaces are allowed around both numbers, but the parentheses and the comma are required, as
    // the two refusals below show.
    EXPECT_TRUE(CtlTextMl::ConvertParamCoordinateFloat(u"( 200 , 100 )", pair, &used));
    EXPECT_EQ(pair[0], 200);
    EXPECT_EQ(pair[1], 100);
    EXPECT_FALSE(CtlTextMl::ConvertParamCoordinateFloat(u"200,100", pair, &used));
    EXPECT_TRUE(Logged("must begin with a left parenthesis"));
    EXPECT_FALSE(CtlTextMl::ConvertParamCoordinateFloat(u"(200 100)", pair, &used));
    EXPECT_TRUE(Logged("dimension delimeter"));
}

TEST_F(CtlMarkupTest, ParameterSeries)
{
    CtlTextMl::TagParams params;
    // The bare "=3" at the start is the tag's own value. The text parameter runs up to the '>',
    // its space included.
    const char16_t* text = u" =3 halign=right size=(32,16) color=@Quest text=Hi there>rest";
    const unsigned used = CtlTextMl::ConvertParamSeries(text, &params);
    // The used count goes past the '>', unlike that of a single value, so the caller can carry on
    // right behind the tag.
    EXPECT_EQ(std::u16string(text + used), u"rest");
    EXPECT_EQ(params.value, 3u);
    EXPECT_EQ(params.halign, 3u);
    EXPECT_EQ(params.size[0], 32);
    EXPECT_EQ(params.color, 0xFF00FF00u);
    EXPECT_EQ(std::u16string(params.text), u"Hi there");
    // Five parameters were given, so five bits are set.
    EXPECT_EQ(params.specifiedParams, (1u << 10) | 1u | (1u << 5) | (1u << 4) | (1u << 11));

    CtlTextMl::ConvertParamSeries(u" =1 =2 bogus=3 halign=middle>", &params);
    // The first of two equal parameters wins. None of the errors ends the series: the bad name is
    // skipped and the alignment after it is still read.
    EXPECT_EQ(params.value, 1u);
    EXPECT_TRUE(Logged("Redundant tag parameter"));
    EXPECT_TRUE(Logged("Invalid parameter name"));
    EXPECT_TRUE(Logged("Unknown alignment name"));
}

TEST_F(CtlMarkupTest, StylesQuotesAndAnchors)
{
    const MarkupTestState state =
        Run(u"a<c=@ItemRare>b<b>c</c>d</b><c=#32F00d>e</c><c>f</c><u><s>g</s></u>"
            u"<quote=5><b>hi<b>j</b><a=7 text=go>k</a></x></c>l");
    std::u16string texts;
    for (const MarkupRun& run : state.runs)
        texts += run.text + u"|";
    // The quote of 5 passes "<b>hi" on as plain characters, and the next <b> is a tag again. The
    // unknown </x> makes no run and is only logged.
    EXPECT_EQ(texts, u"a|b|c|d|e|f|g|<b>hi|j|k|l|");
    ASSERT_EQ(state.runs.size(), 11u);
    EXPECT_EQ(state.runs[1].color, 0xFFFFD24Fu);
    EXPECT_EQ(state.runs[2].color, 0xFFFFD24Fu);
    EXPECT_EQ(state.runs[2].flags, CtlTextMl::STYLE_FLAG_BOLD);
    // "d" follows the </c>, which took the colour away although the <b> opened inside it was still
    // open.
    EXPECT_EQ(state.runs[3].color, 0u); // the text style's colour
    EXPECT_EQ(state.runs[4].color, 0xFF32F00Du);
    EXPECT_EQ(state.runs[5].color, 0xFFFFFFFFu); // <c> without a value: opaque white
    EXPECT_EQ(state.runs[6].flags, CtlTextMl::STYLE_FLAG_UNDERLINE | CtlTextMl::STYLE_FLAG_STRIKE);
    EXPECT_EQ(state.runs[7].flags, 0u); // quoted: no tag
    EXPECT_EQ(state.runs[8].flags, CtlTextMl::STYLE_FLAG_BOLD);
    EXPECT_EQ(state.runs[9].link, 7);
    EXPECT_EQ(state.runs[10].link, -2);
    EXPECT_TRUE(Logged("Invalid tag name detected. Context: \"</x>\""));
    // One line: every run flows on from the last.
    EXPECT_EQ(state.runs[10].bounds.top, 200);
    // The 11 runs hold 15 characters, five of them the quoted "<b>hi", so the line is 150 wide and
    // fits the 200.
    EXPECT_EQ(m_bounds.right - m_bounds.left, 10 * 15);
}

TEST_F(CtlMarkupTest, BreaksIndentsAndWrapping)
{
    const MarkupTestState state = Run(u"one<br>two<p>three<indent>four</indent><br>five\nsix");
    // Only tags split the text into runs. The line break inside "five\nsix" does not, so there are
    // five runs and not six.
    ASSERT_EQ(state.runs.size(), 5u);
    EXPECT_EQ(state.runs[0].bounds.top, 200);
    EXPECT_EQ(state.runs[1].bounds.top, 178); // a line is 20 + 2
    // Two lines of 22 below 178.
    EXPECT_EQ(state.runs[2].bounds.top, 134); // a paragraph is two lines
    // The indent moves the margin by three line heights; the run flows on.
    EXPECT_EQ(state.runs[3].bounds.top, 134);
    EXPECT_EQ(state.runs[3].bounds.left, 60);
    EXPECT_EQ(state.runs[3].bounds.right, 60 + 50 + 40);
    // "five\nsix" is one run over two lines, back at the left edge.
    EXPECT_EQ(state.runs[4].bounds.left, 0);
    // One <br> below 134, so 22 less. The run's second line then starts at 90 and ends at 70.
    EXPECT_EQ(state.runs[4].bounds.top, 112);
    EXPECT_EQ(state.runs[4].bounds.bottom, 112 - 20 - 22);

    // A long run wraps at the width; a text past the bottom stops the pass.
    const MarkupTestState wrapped = Run(u"aaaa bbbb cccc dddd", 100);
    ASSERT_EQ(wrapped.runs.size(), 1u);
    // "aaaa bbbb" takes 90 of the 100 units, so the other two words go to a second line: the first
    // line's 20 and then 22 more.
    EXPECT_EQ(m_bounds.top - m_bounds.bottom, 20 + 22);
    const MarkupTestState full = Run(u"<p><p><p><p>x<br>y<br>z<br>w");
    // Four paragraphs of 44 bring the line top from 200 down to 24, where a line of 20 just fits.
    // Four runs would mean that the pass went on below the box.
    EXPECT_LE(full.runs.size(), 3u);
}

TEST_F(CtlMarkupTest, ImagesPlacedAndWrapped)
{
    // Of the seven image tags the first three are placed. The others each break one rule: an index
    // past the two images, no index, no size, and a width of zero.
    const MarkupTestState state =
        Run(u"<img=0 size=(40,30)>beside the image text<img=1 size=(20,20) halign=center>"
            u"<img=1 size=(20,20) halign=right consumeV=1>after<img=5 size=(1,1)><img size=(1,1)>"
            u"<img=0><img=0 size=(0,4)>",
            200, 2);
    ASSERT_EQ(state.images.size(), 3u);
    EXPECT_EQ(state.images[0].rect.left, 0);
    EXPECT_EQ(state.images[0].rect.top, 200);
    EXPECT_EQ(state.images[0].rect.bottom, 170);
    // The text starts beside the left image.
    ASSERT_FALSE(state.runs.empty());
    // The image is 40 wide and 30 high, so the first line of text starts to its right and not
    // below it.
    EXPECT_EQ(state.runs[0].bounds.left, 40);
    // Centred in the full width: (200 - 20) / 2.
    EXPECT_EQ(state.images[1].rect.left, 90);
    EXPECT_EQ(state.images[2].rect.right, 200);
    EXPECT_TRUE(Logged("The image index of an image tag is 5, but only 2 image filenames"));
    EXPECT_TRUE(Logged("Either the image index or file ID"));
    EXPECT_TRUE(Logged("placement size of an image tag must be specified"));
    EXPECT_TRUE(Logged("greater than zero"));
}

} // namespace
