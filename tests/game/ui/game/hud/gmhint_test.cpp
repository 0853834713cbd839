// Hint items on the frame system's clock (the test steps it): fade-in, the
// time shown and the fade-out, the server's hint message played through the
// character client; the experience bar's progress, size rule and hint button.
#include "game/ui/game/hud/gmhint.h"

#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/char/charcliattrib.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/hud/gmlevel.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uiqueue.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/uitest.h"

namespace {

std::vector<uint32_t> s_gmhintTestShown;
uint32_t s_gmhintTestQueue;

// Hears the hints shown and, as the game view does, queues every hint
// message's record as a hint item (child code: the hint id).
int32_t GmhintTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GM_HINT_UI_MSG_SHOWN && msg) {
        s_gmhintTestShown.push_back(*static_cast<const uint32_t*>(msg));
        return 0;
    }
    if (hdr->msgId == GM_MSG_HINT && msg && s_gmhintTestQueue) {
        const auto* rec = static_cast<const GmHintCreate*>(msg);
        UiFrameQueueEnqueue(s_gmhintTestQueue, 0, rec->id, GmHintProc, msg);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The coded text of the item's text child; "(none)" without one.
std::u16string GmhintTestText(uint32_t item)
{
    const uint32_t text = FrameGetChild(item, GM_HINT_CHILD_TEXT);
    if (!text)
        return u"(none)";
    const TArray<char16_t> shown = FrameAsk<TArray<char16_t>>(text, CTLTEXTML_MSG_GET_CODED);
    return shown.Count() ? std::u16string(shown.Ptr()) : std::u16string();
}

} // namespace

class GmHintTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_gmhintTestShown.clear();
        m_listener =
            FrameCreate(0, FRAME_STYLE_HIDDEN, 900, GmhintTestListenerProc, nullptr, u"Listener");
        FrameRegisterMessage(m_listener, GM_HINT_UI_MSG_SHOWN);
        FrameRegisterMessage(m_listener, GM_MSG_HINT);
        m_queue = FrameCreate(0, 0, 95, UiFrameQueueProc, nullptr, u"Hint");
        FrameSetRect(m_queue, FramePoint{700, 300}, FramePoint{300, 60});
        s_gmhintTestQueue = m_queue;
    }

    void TearDown() override
    {
        s_gmhintTestQueue = 0;
        FrameDestroy(m_queue);
        FrameDestroy(m_listener);
        Step();
        UiTest::TearDown();
    }

    // Steps the clock to `seconds` after the start, a quarter second a step.
    void StepTo(float seconds)
    {
        while (m_clock + 0.125f < seconds) {
            Step(0.25f);
            m_clock += 0.25f;
        }
    }

    uint32_t m_listener = 0;
    uint32_t m_queue = 0;
    float m_clock = 0;
};

TEST_F(GmHintTest, AHintWithItsTimeFadesInStaysAndFadesOut)
{
    GmHintCreate rec = {0, 0, 0, 4000, 3};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 7, GmHintProc, &rec);
    ASSERT_TRUE(item);
    Step(0);
    EXPECT_EQ(s_gmhintTestShown, std::vector<uint32_t>{3});
    StepTo(0.5f);
    EXPECT_GT(FrameGetOpacity(item), 0.2f);
    EXPECT_LT(FrameGetOpacity(item), 0.8f);
    // The timer runs the time and the fade-in's second: 5 s.
    StepTo(4.75f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    StepTo(5.5f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_LT(FrameGetOpacity(item), 0.8f);
    StepTo(6.5f);
    EXPECT_FALSE(FrameIsValid(item));
}

TEST_F(GmHintTest, AHintWithoutItsTimeTakesItFromItsText)
{
    // 40 characters to read: 0.075 s each and a second, 4 s.
    EXPECT_FLOAT_EQ(GmTextDisplaySeconds(std::u16string(40, u'a').c_str()), 4.0f);
    // A coded text of 40 words: the string id, the literal's kind, 37
    // characters and the literal's end.
    const std::u16string literal(37, u'a');
    const std::u16string coded =
        TextEncode(1, TEXT_PARAM_LITERAL_1, literal.c_str(), TEXT_PARAM_END);
    ASSERT_EQ(coded.size() + 1, 41u); // with the final word
    GmHintCreate first = {0, coded.c_str(), 0, 0, 14};
    GmHintCreate second = {0, coded.c_str(), 0, 0, 15};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 8, GmHintProc, &first);
    const uint32_t waiting = UiFrameQueueEnqueue(m_queue, 0, 9, GmHintProc, &second);
    ASSERT_TRUE(item && waiting);
    EXPECT_EQ(FrameGetOpacity(item), 0.0f);
    // Laid out a step later, the current item starts; the one behind it
    // waits for the queue.
    Step(0);
    Step(0);
    EXPECT_EQ(s_gmhintTestShown, std::vector<uint32_t>{14});
    StepTo(4.75f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    EXPECT_EQ(FrameGetOpacity(waiting), 0.0f);
    StepTo(6.5f);
    EXPECT_FALSE(FrameIsValid(item));
    EXPECT_EQ(s_gmhintTestShown, (std::vector<uint32_t>{14, 15}));
    // Dismissed by the queue, the other fades out and goes.
    const uint32_t hide = FrameAsk<uint32_t>(waiting, UI_QUEUE_ITEM_MSG_REMOVE, 1);
    EXPECT_EQ(hide, 0u);
    StepTo(8);
    EXPECT_FALSE(FrameIsValid(waiting));
}

// The server's hint message: its record reaches the item whole, a broken
// text is left out and the hint still goes in its time.
TEST_F(GmHintTest, TheServersHintShowsItsTextPictureAndKindForItsTime)
{
    //                       hint text        seconds picture  kind
    CharCliPlay("send 0x79 1    \"\\u09c3\" 6       0x7b100  14\n"
                "send 0x79 2    \"\\u0001x\" 2       0        15\n");
    const uint32_t item = UiPlacementContainerGetItem(m_queue, 1);
    const uint32_t broken = UiPlacementContainerGetItem(m_queue, 2);
    ASSERT_TRUE(item && broken);
    EXPECT_EQ(GmhintTestText(item), u"\u09c3");
    EXPECT_EQ(GmhintTestText(broken), u"(none)");
    EXPECT_EQ(Logged("Hint 2: its text is not a coded text"), 1u);
    // The picture is the file sent (not in the tests' archive: a stand-in
    // until it arrives); the second hint has none.
    EXPECT_TRUE(FrameGetChild(item, GM_HINT_CHILD_PICTURE));
    EXPECT_FALSE(FrameGetChild(broken, GM_HINT_CHILD_PICTURE));
    EXPECT_EQ(Logged("'0x07b100' file not found"), 1u);
    Step(0);
    Step(0);
    EXPECT_EQ(s_gmhintTestShown, std::vector<uint32_t>{14});
    // 6 s and the half second the client adds, the fade-in's second, then
    // the fade-out's.
    StepTo(7.25f);
    ASSERT_TRUE(FrameIsValid(item));
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    StepTo(9);
    EXPECT_FALSE(FrameIsValid(item));
    // The second: 2.5 s and its fades.
    EXPECT_EQ(s_gmhintTestShown, (std::vector<uint32_t>{14, 15}));
    StepTo(13);
    EXPECT_FALSE(FrameIsValid(broken));
}

// Neither a time nor a text to time it by: the hint does not hold its queue.
TEST_F(GmHintTest, AHintWithNeitherTimeNorTextGoesAfterASecond)
{
    GmHintCreate rec = {0, nullptr, 0, 0, 14};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 8, GmHintProc, &rec);
    Step(0);
    EXPECT_EQ(s_gmhintTestShown, std::vector<uint32_t>{14});
    StepTo(4);
    EXPECT_FALSE(FrameIsValid(item));
}

// The text stands in the hint frame's client area, inside its border, and
// asks for the width of its whole line.
TEST_F(GmHintTest, TheTextFillsTheClientAreaOnOneLine)
{
    const std::u16string coded =
        TextEncode(1, TEXT_PARAM_LITERAL_1, u"a hint of a few words", TEXT_PARAM_END);
    GmHintCreate rec = {0, coded.c_str(), 0, 4000, 14};
    const uint32_t item = UiFrameQueueEnqueue(m_queue, 0, 7, GmHintProc, &rec);
    Step(0);
    Step(0);
    const uint32_t text = FrameGetChild(item, GM_HINT_CHILD_TEXT);
    ASSERT_TRUE(text);
    const FrameRect margins = FrameGetMargins(item);
    ASSERT_GT(margins.left + margins.right, 0.0f);
    const FramePoint line = FrameMeasure(text, FramePoint{0, 0});
    ASSERT_GT(line.x, 0.0f);
    EXPECT_GE(FrameMeasure(item, FramePoint{1000, 0}).x, line.x + margins.left + margins.right);
    FramePoint pos, size, itemPos, itemSize;
    FrameGetGeometry(item, &itemPos, &itemSize, nullptr, nullptr);
    FrameGetGeometry(text, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.x, itemSize.x - margins.left - margins.right);
    EXPECT_FLOAT_EQ(size.y, itemSize.y - margins.bottom - margins.top);
}

TEST(GmLevel, ProgressWithinTheLevelAndOneOfOneOutsideIt)
{
    const struct
    {
        uint32_t xp, start, next, value, max;
    } cases[] = {
        {1500, 1000, 2000, 500, 1000},
        {2000, 1000, 2000, 1000, 1000}, // the next level's requirement: full
        {1000, 1000, 2000, 0, 1000},
        {999, 1000, 2000, 1, 1},
        {2001, 1000, 2000, 1, 1},
        {5, 5, 5, 1, 1},
    };
    for (const auto& c : cases) {
        uint32_t value = 0, max = 0;
        GmLevelProgress(c.xp, c.start, c.next, &value, &max);
        EXPECT_EQ(value, c.value) << c.xp;
        EXPECT_EQ(max, c.max) << c.xp;
    }
}

TEST(GmLevel, TheShortSideIsAtMostAFraction)
{
    const struct
    {
        float width, height, wantWidth, wantHeight;
    } cases[] = {
        {600, 40, 600, 40}, {600, 100, 600, 48}, {30, 30, 30, 4},
        {40, 600, 40, 600}, {100, 600, 48, 600},
    };
    for (const auto& c : cases) {
        float width = 0, height = 0;
        GmLevelMeasure(c.width, c.height, &width, &height);
        EXPECT_FLOAT_EQ(width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(height, c.wantHeight) << c.width << "x" << c.height;
    }
}

TEST_F(GmHintTest, TheLevelHintStandsOnTheSideFacingTheMiddle)
{
    // The preference store tells the frames of its changes.
    const PrefFrameProcs procs = {FrameBroadcastMessage, nullptr};
    PrefSetFrameProcs(&procs);
    PrefSetFlag(GM_LEVEL_PREF_TIP, 1);
    const struct
    {
        float y;
        bool below;
    } cases[] = {{700, true}, {40, false}};
    for (const auto& c : cases) {
        const uint32_t level = FrameCreate(0, 0, 79, LevelProgressProc, nullptr, u"LevelProgress");
        FrameSetRect(level, FramePoint{262, c.y}, FramePoint{500, 10});
        Step();
        const uint32_t tip = FrameGetChild(level, GM_LEVEL_CHILD_TIP);
        ASSERT_TRUE(tip);
        FramePoint pos, size;
        FrameGetGeometry(tip, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(pos.y < 0, c.below) << c.y;
        EXPECT_FLOAT_EQ(size.x, 500) << c.y; // as wide as the bar
        const uint32_t bar = FrameGetChild(level, GM_LEVEL_CHILD_BAR);
        ASSERT_TRUE(bar);
        EXPECT_GE(CtlProgressGetMax(bar), 1u);
        FrameDestroy(level);
        Step();
    }
    PrefSetFlag(GM_LEVEL_PREF_TIP, 0);
    const uint32_t level = FrameCreate(0, 0, 79, LevelProgressProc, nullptr, u"LevelProgress");
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    uint32_t stat = 9;
    FrameBroadcastMessage(GM_MSG_STAT_CHANGED, &stat, nullptr);
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_TIP), 1);
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    // The character client's points of an agent: the tip goes when the
    // controlled character (none here: agent 0) has none left to spend.
    const uint32_t controlled = CharCliAgentGetControlled();
    CharCliAttribUiValue left{controlled, 3}, otherSpent{controlled + 9, 0}, spent{controlled, 0};
    FrameBroadcastMessage(CHAR_UI_MSG_ATTRIB_POINTS, &left, nullptr);
    FrameBroadcastMessage(CHAR_UI_MSG_ATTRIB_POINTS, &otherSpent, nullptr);
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_TIP), 1);
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    FrameBroadcastMessage(CHAR_UI_MSG_ATTRIB_POINTS, &spent, nullptr);
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_TIP), 0);
    EXPECT_FALSE(FrameGetChild(level, GM_LEVEL_CHILD_TIP));
    FrameDestroy(level);
    PrefSetFrameProcs(nullptr);
}
