// Frames found by name: only shown ones count, under any parent, in depth
// order, whatever the case of the name.
#include "engine/frame/frfind.h"
#include "tests/engine/frame/frtestutil.h"

TEST_F(FrameTest, ShownFramesAreFoundByName)
{
    const uint32_t page = Create(0, 0, 1, u"Page");
    const uint32_t button = Create(page, 0, 1, u"BtnLogin");
    const uint32_t dialog = Create(0, 0, 2, u"Dialog");
    const uint32_t other = Create(dialog, 0, 1, u"BtnLogin");
    // Frames without a place lie outside the screen.
    for (uint32_t frame : {page, button, dialog, other})
        FrameSetRect(frame, FramePoint{10, 10}, FramePoint{100, 40});
    Step();

    uint32_t found = 0;
    EXPECT_EQ(FrameFindShownByName(u"btnlogin", &found), 2u);
    EXPECT_TRUE(found == button || found == other);
    // A hidden frame, or one under a hidden parent, is not found.
    FrameShow(dialog, 0);
    EXPECT_EQ(FrameFindShownByName(u"BtnLogin", &found), 1u);
    EXPECT_EQ(found, button);
    FrameShow(button, 0);
    EXPECT_EQ(FrameFindShownByName(u"BtnLogin", &found), 0u);
    EXPECT_EQ(found, 0u);
    FrameShow(dialog, 1);
    EXPECT_EQ(FrameFindShownByName(u"BtnLogin", &found), 1u);
    EXPECT_EQ(found, other);
    // No name, or an unknown one.
    EXPECT_EQ(FrameFindShownByName(u"", &found), 0u);
    EXPECT_EQ(FrameFindShownByName(u"Nothing", nullptr), 0u);
}
