// The creation context: request spacing and coalescing on a fake clock, the
// profession a chapter asks for, PvP colour requests and readiness events.
#include "game/ui/game/charcreate/crcontext.h"

#include "game/param/param.h"
#include "game/ui/game/charcreate/crservices.h"
#include "tests/game/ui/charcreate/crtest.h"

#include <vector>

namespace {

class CrContextTest : public CrTestBase
{
  protected:
    // A PvE context in chapter 1 whose first profession request (with its
    // colours) was answered, and whose head slot holds item 501.
    void MakeSettled(bool pvp = false)
    {
        m_context = std::make_unique<CrContext>(0);
        pvp ? m_context->SetPvp() : m_context->SetPve();
        m_context->SetChapter(1);
        m_context->OnProfessionChanged(1);
        CrTest().itemSlots[501] = 4;
        m_context->OnItemAdded(501);
        CrTest().requests.clear();
        CrTest().events.clear();
        CrTest().now += 100;
    }

    // Ticks every 10 ms up to the time.
    void RunUntil(uint32_t time)
    {
        while (CrTest().now < time) {
            CrTest().now += 10;
            m_context->OnTick();
        }
    }

    std::unique_ptr<CrContext> m_context;
};

TEST_F(CrContextTest, ColourChangesCoalesceIntoOneRequestAfterTheLast)
{
    MakeSettled();
    const uint32_t start = CrTest().now;
    for (unsigned i = 0; i < 5; ++i) {
        RunUntil(start + i * 100);
        m_context->SetSlotColor(1, CrStarterColor(i + 1));
        EXPECT_TRUE(m_context->IsSlotBusy(1));
    }
    RunUntil(start + 400 + 490);
    EXPECT_TRUE(Sent('c').empty());
    RunUntil(start + 400 + 600);
    const auto colours = Sent('c');
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].a, 2u); // creation slot 1 is equipment slot 2
    EXPECT_EQ(colours[0].b, CrStarterColor(5));
    EXPECT_EQ(colours[0].time, start + 900);
    // Answered: the slot is free again.
    CrTest().itemSlots[502] = 2;
    m_context->OnItemAdded(502);
    EXPECT_FALSE(m_context->IsSlotBusy(1));
    EXPECT_EQ(m_context->GetSlotItem(1), 502u);
}

TEST_F(CrContextTest, ProfessionChosenDuringAColourRequestGoesAfterTheAnswer)
{
    MakeSettled();
    m_context->SetSlotColor(0, CrStarterColor(3));
    RunUntil(CrTest().now + 500);
    ASSERT_EQ(Sent('c').size(), 1u);
    ASSERT_TRUE(m_context->IsRequestPending());

    const uint32_t chosen = CrTest().now;
    m_context->RequestProfession(4);
    RunUntil(chosen + 20);
    EXPECT_TRUE(Sent('p').empty());
    m_context->OnItemAdded(501); // the colour's answer
    m_context->OnTick();
    EXPECT_TRUE(Sent('p').empty()); // not yet 50 ms after the choice
    RunUntil(chosen + 100);
    const auto professions = Sent('p');
    ASSERT_EQ(professions.size(), 1u);
    EXPECT_EQ(professions[0].b, 4u);
    EXPECT_EQ(professions[0].a, 1u); // the chapter
    EXPECT_GE(professions[0].time, chosen + 50);
    // The colours of every equipment slot go with the profession.
    EXPECT_EQ(Sent('c').size(), 1u + 7u);
}

TEST_F(CrContextTest, PvpColourOfASlotWithoutItemSendsNothing)
{
    MakeSettled(true);
    m_context->SetNameValid(true);
    m_context->SetSlotColor(2, CrStarterColor(4)); // legs: no item
    EXPECT_FALSE(m_context->IsSlotBusy(2));
    EXPECT_TRUE(m_context->IsReady());
    RunUntil(CrTest().now + 2000);
    EXPECT_TRUE(Sent('c').empty());
    // The head holds an item: its colour is sent.
    m_context->SetSlotColor(0, CrStarterColor(4));
    RunUntil(CrTest().now + 600);
    ASSERT_EQ(Sent('c').size(), 1u);
    EXPECT_EQ(Sent('c')[0].a, 4u);
}

TEST_F(CrContextTest, ChapterChoiceRequestsAProfessionOfThatChapter)
{
    struct Case
    {
        uint32_t profession, chapter, requested;
    };
    const Case cases[] = {
        {7, 3, 1}, // a chapter-2 profession in chapter 3
        {7, 2, 7}, // kept in its own chapter
        {3, 1, 1}, // professions of every chapter are replaced too
        {6, 2, 1}, {9, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "profession " << c.profession << " chapter " << c.chapter);
        MakeSettled();
        m_context->SetChapter(ConstCharGetProfessionChapter(c.profession) ?: 1);
        m_context->OnProfessionChanged(c.profession);
        CrTest().requests.clear();
        CrTest().now += 1000;
        m_context->SetChapter(c.chapter);
        const auto professions = Sent('p');
        ASSERT_EQ(professions.size(), 1u);
        EXPECT_EQ(professions[0].a, c.chapter);
        EXPECT_EQ(professions[0].b, c.requested);
        EXPECT_EQ(m_context->GetRace(), c.chapter - 1);
        EXPECT_EQ(m_context->GetAppearanceProperty(CHAR_APPEARANCE_RACE), c.chapter - 1);
    }
}

TEST_F(CrContextTest, ChapterChoiceWhileARequestIsPendingIsDeferred)
{
    MakeSettled();
    m_context->RequestProfession(2);
    ASSERT_TRUE(m_context->IsRequestPending());
    CrTest().requests.clear();
    m_context->SetChapter(2);
    EXPECT_TRUE(Sent('p').empty());
    m_context->OnProfessionChanged(2);
    RunUntil(CrTest().now + 60);
    ASSERT_EQ(Sent('p').size(), 1u);
    EXPECT_EQ(Sent('p')[0].b, 1u);
}

TEST_F(CrContextTest, ReadinessIsBroadcastOnlyWhenItChanges)
{
    MakeSettled();
    std::vector<bool> seen;
    auto record = [&] {
        while (Events(CR_EVENT_READY) > seen.size())
            seen.push_back(m_context->IsReady());
    };
    m_context->SetNameValid(true);
    record();
    m_context->SetNameValid(true);
    record();
    m_context->RequestProfession(5);
    record();
    m_context->OnProfessionChanged(5);
    record();
    m_context->SetSlotColor(3, CrStarterColor(6));
    record();
    RunUntil(CrTest().now + 600);
    record();
    CrTest().itemSlots[503] = 6;
    m_context->OnItemAdded(503);
    record();
    m_context->SetNameValid(false);
    record();
    m_context->SetNameValid(false);
    record();
    // Every broadcast tells a change: the values alternate.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_TRUE(seen[0]);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]) << "broadcast " << i;
    EXPECT_FALSE(seen.back());
}

TEST_F(CrContextTest, NothingIsSentOnceTheCreationIsSent)
{
    MakeSettled();
    m_context->SetCreateSent();
    m_context->RequestProfession(3);
    m_context->SetSlotColor(0, CrStarterColor(7));
    RunUntil(CrTest().now + 2000);
    EXPECT_TRUE(CrTest().requests.empty());
}

TEST_F(CrContextTest, LooksAreKeptPerProfessionAndSex)
{
    MakeSettled();
    m_context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 3);
    EXPECT_EQ(m_context->GetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE), 3u);
    EXPECT_EQ(Events(CR_EVENT_APPEARANCE), 1u);
    const uint32_t word = m_context->GetAppearance();
    m_context->SetSex(1 - m_context->GetSex());
    m_context->SetSex(1 - m_context->GetSex());
    EXPECT_EQ(m_context->GetAppearance(), word);
    m_context->SetAppearanceProperty(CHAR_APPEARANCE_HAIR_STYLE, 3);
    EXPECT_EQ(Events(CR_EVENT_APPEARANCE), 1u); // unchanged: no event
    m_context->SetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE, uint32_t(-3));
    EXPECT_EQ(int32_t(m_context->GetAppearanceProperty(CHAR_APPEARANCE_BODY_SCALE) << 28) >> 28,
              -3);
}

} // namespace

// With -seed a creation's random looks are the same in every run (a scripted
// run shows the same figures); another seed gives other looks.
TEST(CrSeedRandomTest, TheSeedOptionFixesTheLooks)
{
    auto draw = [] {
        CrSeedRandom();
        std::vector<uint32_t> numbers;
        for (int i = 0; i < 8; ++i)
            numbers.push_back(CrDefaultServices().random());
        return numbers;
    };
    ParamParseLine(u"-seed 7");
    const std::vector<uint32_t> first = draw();
    EXPECT_EQ(draw(), first);
    ParamParseLine(u"-seed 8");
    EXPECT_NE(draw(), first);
    ParamParseLine(u"");
}
