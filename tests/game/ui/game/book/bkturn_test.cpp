// Page turning of the two-page book on an injected time step and clock:
// the spring, the hit table, drag thresholds, chained turns and where the
// parts of a turning leaf lie.
#include "game/ui/game/book/bkcontrols.h"
#include "game/ui/game/book/bkturn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float BKTURN_DT = 1.0f / 60;

std::vector<uint32_t> BkturnSounds(BookTurn* turn)
{
    std::vector<uint32_t> sounds(turn->sounds, turn->sounds + turn->soundCount);
    turn->soundCount = 0;
    return sounds;
}

BookTurn BkturnAt(int32_t front, int32_t count = 19)
{
    BookTurn turn;
    turn.m_pageCount = count;
    turn.Turn(front, true);
    return turn;
}

// Runs until the turn rests; answers the number of leaves completed.
int BkturnSettle(BookTurn* turn)
{
    int leaves = 0;
    for (int i = 0;
         i < 600 && (turn->m_pageFront != turn->m_pageTarget || turn->x != turn->targetX); ++i) {
        const int32_t front = turn->m_pageFront;
        turn->Step(BKTURN_DT);
        leaves += turn->m_pageFront != front;
    }
    return leaves;
}

} // namespace

TEST(BookTurnTest, SpringFollowsTheCriticallyDampedClosedForm)
{
    for (float smoothing : {BOOK_SMOOTH_TURN, BOOK_SMOOTH_DRAG}) {
        float x = 512, v = 0;
        const float w = 2 / smoothing;
        int steps = 0;
        for (; x != 0 && steps < 600; ++steps) {
            BookSpringStep(&x, 0, &v, smoothing, BKTURN_DT);
            const float t = float(steps + 1) * BKTURN_DT;
            const float exact = 512 * (1 + w * t) * std::exp(-w * t);
            if (x != 0) {
                EXPECT_NEAR(x, exact, 1.0f) << smoothing << " at " << t;
            }
        }
        // Snapped to the target once within a unit; never overshoots.
        EXPECT_EQ(x, 0.0f);
        EXPECT_LT(float(steps) * BKTURN_DT, 8 * smoothing);
    }
    float x = 3, v = 0;
    BookSpringStep(&x, 3, &v, BOOK_SMOOTH_TURN, BKTURN_DT);
    EXPECT_EQ(x, 3.0f);
}

TEST(BookTurnTest, PageElementHitTable)
{
    struct Case
    {
        float x, y;
        uint32_t element;
    };
    const Case cases[] = {
        {0, 0, 0},
        {63.9f, 63.9f, 0},
        {64, 0, 4},
        {448, 0, 1},
        {511, 63, 1},
        {0, 386, 2},
        {0, 385, 4},
        {448, 449, 3},
        {255, 200, 4},
        {256, 200, 5},
        {512, 200, PAGE_ELEMENTS},
        {100, 450, PAGE_ELEMENTS},
        {-1, 10, PAGE_ELEMENTS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookPageElementAt(c.x, c.y), c.element) << c.x << ", " << c.y;
}

TEST(BookTurnTest, DragCommitsOrFallsBackByThresholds)
{
    struct Case
    {
        float pressX, releaseX;
        uint32_t ms;
        int32_t target;
        uint32_t sound;
    };
    const Case cases[] = {
        {400, 340, 100, 5, BOOK_SOUND_FALL_BACK}, // forward, not far enough
        {400, 330, 100, 6, BOOK_SOUND_TURN},
        {400, 330, 1500, 6, BOOK_SOUND_FALL_BACK}, // committed slowly
        {100, 170, 100, 5, BOOK_SOUND_FALL_BACK},  // backward
        {100, 180, 100, 4, BOOK_SOUND_TURN},
    };
    for (const Case& c : cases) {
        BookTurn turn = BkturnAt(5);
        turn.Press(c.pressX, 200, 1000);
        ASSERT_TRUE(turn.IsPressed());
        turn.Move(c.releaseX);
        EXPECT_EQ(turn.targetX, c.releaseX);
        turn.Release(c.releaseX, 200, 1000 + c.ms);
        EXPECT_EQ(turn.m_pageTarget, c.target) << c.pressX << " -> " << c.releaseX;
        EXPECT_EQ(BkturnSounds(&turn), std::vector<uint32_t>{c.sound});
        BkturnSettle(&turn);
        EXPECT_EQ(turn.m_pageFront, c.target);
    }
    // A click on a corner turns; a quick one with the single-turn sound.
    for (uint32_t ms : {500u, 1500u}) {
        BookTurn turn = BkturnAt(5);
        turn.Press(480, 20, 0);
        turn.Release(480, 20, ms);
        EXPECT_EQ(turn.m_pageTarget, 6);
        EXPECT_EQ(BkturnSounds(&turn),
                  std::vector<uint32_t>{ms < 1000 ? BOOK_SOUND_TURN : BOOK_SOUND_FALL_BACK});
    }
    // Nothing to turn to: the right of the last spread, the left of the
    // contents; no press while a turn runs.
    BookTurn last = BkturnAt(18);
    last.Press(400, 200, 0);
    EXPECT_FALSE(last.IsPressed());
    BookTurn first = BkturnAt(0);
    first.Press(100, 200, 0);
    EXPECT_FALSE(first.IsPressed());
    first.Turn(2, false);
    first.Press(400, 200, 0);
    EXPECT_FALSE(first.IsPressed());
}

TEST(BookTurnTest, ChainedTurnsAndTheLimitedJump)
{
    // From spread 9 to the contents: a leap to spread 3, then three leaves
    // under one riffle.
    BookTurn far = BkturnAt(9);
    far.TurnLimited(0);
    EXPECT_EQ(far.m_pageFront, 3);
    EXPECT_EQ(far.nextPage, 2);
    EXPECT_EQ(BkturnSounds(&far), std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
    EXPECT_EQ(BkturnSettle(&far), 3);
    EXPECT_EQ(far.m_pageFront, 0);
    EXPECT_EQ(far.nextPage, -1);
    EXPECT_TRUE(BkturnSounds(&far).empty());
    // From spread 2: two leaves, a single-turn sound at each.
    BookTurn near = BkturnAt(2);
    near.TurnLimited(0);
    EXPECT_EQ(near.m_pageFront, 2);
    EXPECT_EQ(BkturnSettle(&near), 2);
    EXPECT_EQ(BkturnSounds(&near), (std::vector<uint32_t>{BOOK_SOUND_TURN, BOOK_SOUND_TURN}));
    // Forward the same way.
    BookTurn forward = BkturnAt(1);
    forward.TurnLimited(12);
    EXPECT_EQ(forward.m_pageFront, 9);
    EXPECT_EQ(BkturnSettle(&forward), 3);
    // The spread at rest: the single-turn sound, nothing moves.
    BookTurn still = BkturnAt(5);
    still.TurnLimited(5);
    EXPECT_EQ(BkturnSounds(&still), std::vector<uint32_t>{BOOK_SOUND_TURN});
    EXPECT_EQ(BkturnSettle(&still), 0);
    EXPECT_EQ(still.x, still.targetX);
}

TEST(BookTurnTest, LeafPlacement)
{
    struct Case
    {
        float x;
        uint32_t side;
        bool shown;
        float leftX, rightX, width, opacity;
    };
    const Case cases[] = {
        {500, BOOK_SIDE_FORWARD, false, 500, 506, 6, 0},
        {0, BOOK_SIDE_FORWARD, true, 0, 256, 256, 0},
        {256, BOOK_SIDE_FORWARD, true, 256, 384, 128, 1},
        {440, BOOK_SIDE_FORWARD, true, 440, 476, 36, 0.8125f},
        {300, BOOK_SIDE_BACKWARD, true, 0, 150, 150, 1},
        {60, BOOK_SIDE_BACKWARD, true, 0, 30, 30, 0.625f},
    };
    for (const Case& c : cases) {
        const BookLeaf leaf = BookLeafPlace(c.x, false, c.side);
        EXPECT_FALSE(leaf.hidden);
        EXPECT_EQ(leaf.leftShown, c.shown) << c.x;
        EXPECT_EQ(leaf.rightShown, c.shown) << c.x;
        EXPECT_FLOAT_EQ(leaf.leftX, c.leftX) << c.x;
        EXPECT_FLOAT_EQ(leaf.rightX, c.rightX) << c.x;
        EXPECT_FLOAT_EQ(leaf.width, c.width) << c.x;
        EXPECT_FLOAT_EQ(leaf.contentShift, c.width - 256) << c.x;
        EXPECT_FLOAT_EQ(leaf.opacity, c.opacity) << c.x;
        EXPECT_FLOAT_EQ(leaf.stripWidth, std::min(c.width, 128.0f)) << c.x;
    }
    const BookLeaf resting = BookLeafPlace(123, true, BOOK_SIDE_FORWARD);
    EXPECT_TRUE(resting.leftShown && resting.rightShown);
    EXPECT_EQ(resting.rightX, 256);
    EXPECT_EQ(resting.width, 256);
    EXPECT_TRUE(BookLeafPlace(123, false, BOOK_SIDE_NONE).hidden);
}

TEST(BookTurnTest, ContentsRangesAndStateImages)
{
    struct Range
    {
        uint32_t count, leftMin, leftMax, rightMin, rightMax;
    };
    for (const Range& r : {Range{6, 1, 6, 6, 6}, Range{19, 1, 10, 10, 19}, Range{1, 1, 1, 1, 1}}) {
        const BookTocRange left = BookTocLeftRange(r.count), right = BookTocRightRange(r.count);
        EXPECT_EQ(left.min, r.leftMin);
        EXPECT_EQ(left.max, r.leftMax);
        EXPECT_EQ(right.min, r.rightMin);
        EXPECT_EQ(right.max, r.rightMax);
        EXPECT_EQ(right.right, 1u);
    }
    // A filled page: image 9 even under the mouse; the state column by the
    // button's state; a missing page's disabled button draws nothing (17).
    EXPECT_EQ(BookPageButtonImage(0, BOOK_STATE_ROW_FILLED, true, false, true), 9u);
    EXPECT_EQ(BookPageButtonImage(3, BOOK_STATE_ROW_INSERT, false, false, false), 12u);
    EXPECT_EQ(BookPageButtonImage(3, BOOK_STATE_ROW_INSERT, false, false, true), 13u);
    EXPECT_EQ(BookPageButtonImage(3, BOOK_STATE_ROW_INSERT, false, true, true), 14u);
    EXPECT_EQ(BookPageButtonImage(3, BOOK_STATE_ROW_MISSING, true, false, false), 17u);
}
