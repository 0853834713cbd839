// The credits: entries split at ";", a lone pairs entry shown as a name, and
// the roll that closes once its end has passed (on a clock the test sets).
#include "game/ui/game/credits/credits.h"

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
