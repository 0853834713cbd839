// The credits: entries split at ";", a lone pairs entry shown as a name,
// the roll that closes once its end has passed (on a clock the test sets),
// and the browsed chapters.
#include "game/ui/game/credits/credits.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/const/constmisc.h"
#include "tests/game/ui/uitest.h"

namespace {

uint32_t s_creditsTestNow = 0;

uint32_t CreditsTestClock()
{
    return s_creditsTestNow;
}

} // namespace

TEST(CreditsEntries, SplitAtSemicolons)
{
    EXPECT_TRUE(CreditsSplit(u"").empty());
    EXPECT_EQ(CreditsSplit(u"Ann"), std::vector<std::u16string>{u"Ann"});
    EXPECT_EQ(CreditsSplit(u"Ann;Bob;;Cy"),
              (std::vector<std::u16string>{u"Ann", u"Bob", u"", u"Cy"}));
}

TEST(CreditsEntries, ALonePairsEntryWithoutNamesIsAName)
{
    EXPECT_EQ(CreditsFirstCode(false, true, 3), CREDITS_CODE_NAMES);
    EXPECT_EQ(CreditsFirstCode(true, false, 1), CREDITS_CODE_NAMES);
    EXPECT_EQ(CreditsFirstCode(true, true, 1), CREDITS_CODE_PAIRS);
    EXPECT_EQ(CreditsFirstCode(true, false, 2), CREDITS_CODE_PAIRS);
}

class CreditsRollTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_creditsTestNow = 1000;
        CreditsSetClock(CreditsTestClock);
    }
    void TearDown() override
    {
        CreditsSetClock(nullptr);
        UiTest::TearDown();
    }
};

// A window 1,600 high over an empty chapter ends where 1,000 of list in 600
// of window would: after 1,600 / 16 = 100 seconds.
TEST_F(CreditsRollTest, TheRollClosesAfterItsEndHasPassed)
{
    const uint32_t credits = FrameCreate(0, 0, 2, CreditsProc, nullptr, u"Credits");
    ASSERT_TRUE(credits);
    FrameSetRect(credits, FramePoint{0, 0}, FramePoint{600, 1600});
    uint32_t chapter = 99;
    FrameSendMessage(credits, CREDITS_MSG_SHOW_CHAPTER, &chapter, nullptr);
    Step();
    s_creditsTestNow += 99000;
    Step();
    EXPECT_TRUE(FrameIsValid(credits));
    s_creditsTestNow += 1100;
    Step();
    EXPECT_FALSE(FrameIsValid(credits));
}

// Browsing, the chapter the player picks in the list replaces the categories
// shown: one item for each of the chapter's credits, in their order.
TEST_F(CreditsRollTest, APickedChapterShowsItsCategories)
{
    const uint32_t credits =
        FrameCreate(0, CREDITS_STYLE_BROWSE, 2, CreditsProc, nullptr, u"Credits");
    ASSERT_TRUE(credits);
    FrameSetRect(credits, FramePoint{0, 0}, FramePoint{600, 800});
    const uint32_t chapters = FrameGetChild(credits, CREDITS_CHILD_CHAPTERS);
    const uint32_t list = CtlViewGetPage(FrameGetChild(credits, CREDITS_CHILD_LIST));
    ASSERT_TRUE(chapters);
    ASSERT_TRUE(list);
    ASSERT_EQ(CtlDropListGetCount(chapters), CREDITS_CHAPTERS);

    auto rows = [](unsigned chapter) {
        unsigned cursor = 0, count = 0;
        while (ConstCreditsFind(chapter, &cursor))
            ++count;
        return count;
    };
    auto shown = [&] {
        unsigned count = 0;
        while (CtlFrameListGetItemFrameId(list, count + 1))
            ++count;
        return count;
    };
    ASSERT_GT(rows(2), 0u);
    uint32_t first = 1;
    FrameSendMessage(credits, CREDITS_MSG_SHOW_CHAPTER, &first, nullptr);
    Step();
    EXPECT_EQ(CtlDropListGetSelection(chapters), 0u);
    EXPECT_EQ(shown(), rows(1));

    for (uint32_t chapter = 2; chapter <= CREDITS_CHAPTERS; ++chapter) {
        CtlDropListSetSelection(chapters, chapter - 1);
        FrameNotifyParent(chapters, CTL_DROPLIST_NOTIFY_SELECTION, chapter - 1, 0);
        Step();
        EXPECT_EQ(shown(), rows(chapter)) << chapter;
        EXPECT_TRUE(FrameIsValid(credits));
    }
    FrameDestroy(credits);
}
