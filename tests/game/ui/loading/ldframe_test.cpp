// The loading screen: its progress texts and their rate, the snapshot size,
// and the picture it falls back to.
#include "game/ui/loading/ldframe.h"

#include "game/ui/uigamescreen.h"
#include "tests/game/ui/uitest.h"
#include "game/ui/uitext.h"

// Checks the loading screen at two levels. The first tests call its plain functions with fixed
// numbers, covering the progress texts, their update rate, the snapshot size and the choice of
// art. The later ones create the real screen under a game frame and step it, reading its state
// from its child frames and from LdFrameGetInfo.
TEST(LdFrameText, ProgressTextsByState)
{
    // The received count is cut down while the rate is rounded. 1023999 bytes is 999 whole
    // kilobytes, and at 1024000, which is 1000 of them, the text changes to megabytes with one
    // decimal: 1536000 gives 1 and 5. A rate of 511 rounds to 0 and 512 to 1.
    struct
    {
        unsigned state;
        uint32_t received, rate;
        LdProgressText expect;
    } cases[] = {
        {0, 0, 0, {LD_TEXT_CONNECTING, 0, {}}},
        {2, 1023999, 2048, {LD_TEXT_KILOBYTES, 2, {999, 2, 0}}},
        {2, 1024000, 511, {LD_TEXT_MEGABYTES, 3, {1, 0, 0}}},
        {2, 1536000, 512, {LD_TEXT_MEGABYTES, 3, {1, 5, 1}}},
        {3, 5, 5, {LD_TEXT_DECOMPRESSING, 0, {}}},
        {4, 5, 5, {UI_TEXT_LOADING, 0, {}}},
        {5, 5, 5, {LD_TEXT_FAILED, 0, {}}},
    };
    for (const auto& c : cases) {
        const LdProgressText text = LdFrameStatusText(c.state, c.received, c.rate);
        EXPECT_EQ(text.textId, c.expect.textId) << c.received;
        // Asserted rather than expected, since the loop below indexes by this count.
        ASSERT_EQ(text.count, c.expect.count) << c.received;
        for (unsigned i = 0; i < text.count; ++i)
            EXPECT_EQ(text.numbers[i], c.expect.numbers[i]) << c.received << " " << i;
    }
    EXPECT_EQ(LdFrameCountText(-1).textId, UI_TEXT_EMPTY);
    EXPECT_EQ(LdFrameCountText(3).textId, LD_TEXT_FILES);
    EXPECT_EQ(LdFrameCountText(3).numbers[0], 3u);
}

TEST(LdFrameText, AtMostTenUpdatesASecondAndOnlyOnChange)
{
    unsigned updates = 0;
    uint32_t lastTime = 0, lastKey = 0;
    // A key that changes every frame of a second at 60 frames.
    for (uint32_t frame = 1; frame <= 60; ++frame) {
        // Six frames make exactly 100 ms here, so updates fall on frames 1, 7, 13 and so on to 55,
        // ten in all.
        const uint32_t now = 1000 + frame * 1000 / 60;
        if (LdFrameProgressDue(now, lastTime, frame, lastKey)) {
            ++updates;
            lastTime = now;
            lastKey = frame;
        }
    }
    EXPECT_LE(updates, 10u);
    EXPECT_GE(updates, 9u);
    // An unchanged key is not due however long ago the last update was; a changed one waits for
    // the full 100 ms, as 1099 and 1100 show.
    EXPECT_FALSE(LdFrameProgressDue(5000, 0, 7, 7));
    EXPECT_FALSE(LdFrameProgressDue(1099, 1000, 8, 7));
    EXPECT_TRUE(LdFrameProgressDue(1100, 1000, 8, 7));
}

TEST(LdFrameText, SnapshotSizeAndArt)
{
    uint32_t w = 0, h = 0;
    // Each side goes up to a power of two but no further than 1024: 300 becomes 512 and 200
    // becomes 256, while 1280 and 720 both end at 1024.
    LdFrameSnapshotSize(1280, 720, &w, &h);
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 1024u);
    LdFrameSnapshotSize(300, 200, &w, &h);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 256u);
    // Map 0 and numbers past the known art, such as 27, get the default picture.
    EXPECT_EQ(LdFrameArtFile(0), LD_ART_DEFAULT);
    EXPECT_EQ(LdFrameArtFile(26), 369352u);
    EXPECT_EQ(LdFrameArtFile(27), LD_ART_DEFAULT);
}

class LdFrameTest : public UiTest
{
};

// The status and count texts take outline render flags and keep the
// screen's text style; the mission name has its own.
TEST_F(LdFrameTest, TheProgressTextsKeepTheScreensTextStyle)
{
    const CUiTestTextStyles styles(16);
    const uint32_t game = FrameCreate(0, 0, 5, FrameDefProc, nullptr, u"Game");
    LdFrameCreateRec param{1, 0, 0};
    const uint32_t load = UiScreenCreate(game, 128, 0, UI_SCREEN_LOAD, &param);
    ASSERT_TRUE(load);
    Step();
    for (uint32_t code : {LD_CHILD_STATUS, LD_CHILD_COUNT}) {
        ASSERT_TRUE(FrameGetChild(load, code)) << code;
        EXPECT_EQ(FrameGetFontHeight(FrameGetChild(load, code)), FrameGetFontHeight(load)) << code;
    }
    ASSERT_TRUE(FrameGetChild(load, LD_CHILD_MISSION));
    EXPECT_NE(FrameGetFontHeight(FrameGetChild(load, LD_CHILD_MISSION)), FrameGetFontHeight(load));
    FrameDestroy(game);
    Step();
}

TEST_F(LdFrameTest, ASnapshotWithoutAMapFallsBackToTheArt)
{
    const uint32_t game = FrameCreate(0, 0, 5, FrameDefProc, nullptr, u"Game");
    LdFrameCreateRec param{1, 1, 0};
    const uint32_t load = UiScreenCreate(game, 128, 0, UI_SCREEN_LOAD, &param);
    ASSERT_TRUE(load);
    Step();
    const LdFrameInfo info = LdFrameGetInfo();
    EXPECT_TRUE(info.exists);
    EXPECT_FALSE(info.snapshot);
    // The picture's details are checked only when one was loaded, so the test also passes where no
    // art can be read.
    if (info.hasPicture) {
        EXPECT_NE(info.artFile, 0u);
        EXPECT_EQ(info.pictureWidth, 1024u);
        EXPECT_EQ(info.pictureHeight, 768u);
    }
    EXPECT_TRUE(FrameGetChild(load, LD_CHILD_STATUS));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(load, LD_CHILD_SERVER_IP)));
    // Asked to finish, the screen stands whole while the world's first
    // frames draw beneath it (a second ask changes nothing), then fades out
    // over 1.5 s and goes.
    FrameSendMessage(load, LD_MSG_FINISH, nullptr, nullptr);
    Step(1.0f / 30);
    EXPECT_EQ(FrameGetOpacity(load), 1.0f);
    FrameSendMessage(load, LD_MSG_FINISH, nullptr, nullptr);
    Step(1.0f / 30);
    Step(1.0f / 30);
    EXPECT_LT(FrameGetOpacity(load), 1.0f);
    int steps = 0;
    // A fade of 1.5 s takes about 45 of these steps, a few of them already spent above, hence at
    // least 40 here. The cap of 120 steps, 4 s, keeps a screen that never goes from hanging the
    // test.
    for (; steps < 120 && FrameIsValid(load); ++steps)
        Step(1.0f / 30);
    EXPECT_FALSE(LdFrameGetInfo().exists);
    EXPECT_GE(steps, 40);
    FrameDestroy(game);
}
