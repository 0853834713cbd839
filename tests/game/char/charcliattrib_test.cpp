// The attributes: the player's raises and lowerings shown at once, the
// server's values with the pending changes on top, acknowledgements in
// order, the shown list by profession, and bad server values dropped.
#include "game/char/charcliattrib.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliattribint.h"
#include "tests/game/char/charclitest.h"

#include "game/const/constattrib.h"

namespace {

// An attribute of no profession: the agents here have no profession
// record, so only these may be raised.
const unsigned ATTRIB = 27;

class CharCliAttribTest : public CCharCliTest
{
  protected:
    void SetUp() override
    {
        CCharCliTest::SetUp();
        CharCliAttribReset();
        ASSERT_EQ(ConstAttribGetProfession(ATTRIB), CHAR_PROFESSION_UNKNOWN);
    }
    void TearDown() override
    {
        CharCliAttribReset();
        CCharCliTest::TearDown();
    }
    // Agent 5 with the points and one attribute at a rank.
    void Start(unsigned points, unsigned rank)
    {
        Send("send 0x37 5 " + std::to_string(points) + " 0");
        Send("send 0x3b 5 " + std::to_string(ATTRIB) + " " + std::to_string(rank) + " " +
             std::to_string(rank));
    }
    static uint32_t Rank() { return CharCliAttribGet(5, ATTRIB)->baseValue; }
    static uint32_t Points() { return CharCliAttribGetPointsAvail(5); }
};

} // namespace

// Rank 7 costs 9: with 10 points the raise shows rank 8 and 1 point at
// once, and the next (11) is refused. The server's rank and points then
// come with the pending raise on top until it is acknowledged, which ends
// on the server's values.
TEST_F(CharCliAttribTest, ARaiseIsShownAtOnceAndEndsOnTheServersValues)
{
    Start(10, 7);
    EXPECT_EQ(CharCliAttribGet(5, ATTRIB)->raiseCost, 9);
    EXPECT_EQ(CharCliAttribGet(5, ATTRIB)->refund, 7u);
    Clear();
    CharCliAttribIncrease(5, ATTRIB);
    EXPECT_EQ(Rank(), 8u);
    EXPECT_EQ(CharCliAttribGet(5, ATTRIB)->level, 8u);
    EXPECT_EQ(Points(), 1u);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_ATTRIB_POINTS, {5, 1}));
    EXPECT_EQ(Count(CHAR_UI_MSG_ATTRIB_ENTRY), 1u);
    CharCliAttribIncrease(5, ATTRIB);
    EXPECT_EQ(Rank(), 8u);
    EXPECT_EQ(Points(), 1u);

    Send("send 0x3b 5 27 8 8");
    EXPECT_EQ(Rank(), 9u); // the raise is still pending
    Send("send 0x38 5 1");
    EXPECT_EQ(Points(), 0u);
    Send("send 0x36 5 0");
    EXPECT_EQ(Rank(), 8u);
    EXPECT_EQ(Points(), 1u);
}

// Points the server gives below a pending raise's cost show 0, and the
// raise is kept as costing what was there: its acknowledgement gives
// those back.
TEST_F(CharCliAttribTest, PointsBelowAPendingCostAreReduced)
{
    Start(10, 7);
    CharCliAttribIncrease(5, ATTRIB);
    Send("send 0x38 5 5");
    EXPECT_EQ(Points(), 0u);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_ATTRIB_POINTS, {5, 0}));
    Send("send 0x36 5 0");
    EXPECT_EQ(Points(), 5u);

    // Lowering refunds the rank's cost; at rank 0 nothing happens.
    Send("send 0x3b 5 27 0 0");
    CharCliAttribDecrease(5, ATTRIB);
    EXPECT_EQ(Points(), 5u);
    Send("send 0x3b 5 27 3 3");
    CharCliAttribDecrease(5, ATTRIB);
    EXPECT_EQ(Rank(), 2u);
    EXPECT_EQ(Points(), 8u);
}

// Acknowledged sequence numbers are used again, the last freed first; an
// acknowledgement that is not of the oldest change is dropped.
TEST_F(CharCliAttribTest, SequencesAreReusedTheLastFreedFirst)
{
    Start(100, 0);
    for (int i = 0; i < 3; ++i)
        CharCliAttribIncrease(5, ATTRIB); // 0, 1, 2
    Send("send 0x36 5 0");
    Send("send 0x36 5 1");
    CharCliAttribIncrease(5, ATTRIB); // 1
    CharCliAttribIncrease(5, ATTRIB); // 0
    const uint32_t points = Points();
    Send("send 0x36 5 0"); // out of order: the oldest is 2
    EXPECT_EQ(Points(), points);
    for (const char* ack : {"send 0x36 5 2", "send 0x36 5 1", "send 0x36 5 0"})
        Send(ack);
    // Every change was taken back: the server's rank and points remain.
    EXPECT_EQ(Rank(), 0u);
    EXPECT_EQ(Points(), 100u);
    Send("send 0x36 5 3"); // none pending
    EXPECT_EQ(Points(), 100u);
}

// 0x3a replaces every entry and retires the pending changes; the shown
// list then follows the professions: another profession's attribute
// without ranks leaves, one with ranks stays, and the attributes of no
// profession appear.
TEST_F(CharCliAttribTest, AListReplacesEntriesAndTheShownListFollows)
{
    Start(50, 2);
    CharCliAttribIncrease(5, ATTRIB);
    Clear();
    // attributes 20, 21, 27; bases 0, 2, 4; levels 0, 3, 5
    Send("send 0x3a 5 " + CharCliTestHex({20, 21, 27, 0, 2, 4, 0, 3, 5}));
    EXPECT_TRUE(Saw(CHAR_UI_MSG_ATTRIB_POINTS, {5, 50}));
    EXPECT_EQ(Rank(), 4u);
    EXPECT_EQ(CharCliAttribGet(5, ATTRIB)->level, 5u);
    EXPECT_EQ(CharCliAttribGet(5, 21)->raiseCost, CHAR_ATTRIB_NO_RAISE);
    EXPECT_TRUE(Saw(CHAR_UI_MSG_ATTRIB_HIDDEN, {5, 20}));
    std::vector<uint32_t> shown;
    unsigned cursor = 0;
    while (const CharCliAttrib* a = CharCliAttribEnumShown(5, &cursor))
        shown.push_back(a->attrib);
    EXPECT_EQ(shown, (std::vector<uint32_t>{21, 26, 27, 28, 45, 46, 47, 48, 49, 50}));
}

// Bad values: a second 0x37, attributes of 51 or more, a list that is no
// list of triples, agents without attributes. Each is dropped.
TEST_F(CharCliAttribTest, BadValuesAreDropped)
{
    Start(10, 7);
    Send("send 0x37 5 99 0");
    EXPECT_EQ(Points(), 10u);
    Send("send 0x3b 5 51 3 3");
    Send("send 0x3a 5 " + CharCliTestHex({27, 1, 1, 9}));
    Send("send 0x3a 5 " + CharCliTestHex({60, 1, 1}));
    EXPECT_EQ(Rank(), 7u);
    for (const char* line : {"send 0x38 6 1", "send 0x39 6 1", "send 0x36 6 0",
                             "send 0x3b 6 27 1 1", "send 0x37 0 1 1"})
        Send(line);
    EXPECT_EQ(CharCliAttribGet(6, ATTRIB), nullptr);
    EXPECT_EQ(CharCliAttribGet(0, ATTRIB), nullptr);
    Send("send 0x39 5 17");
    EXPECT_EQ(CharCliAttribGetLevel(5), 17u);
    CharCliAttribForget(5);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 0u);
}
