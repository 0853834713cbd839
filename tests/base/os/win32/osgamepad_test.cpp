/*
 * Checks how raw stick and trigger values are scaled, and how text passes through the clipboard
 * and is cut to a limit. The clipboard test needs the window layer, so it picks the dummy driver
 * before starting that layer and shuts it down at the end.
 */
#include "base/os/win32/osclip.h"
#include "base/os/win32/osgamepad.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <string>

TEST(OsGamepad, SticksHaveARadialDeadZone)
{
    // Lengths from 0.24 to 1 are stretched over 0 to 1, so a stick at half way gives 0.26 / 0.76,
    // about 0.34. The pair 11585, 11585 has the same length, about 16384, and shares that result
    // between both axes.
    const float half = (0.5f - 0.24f) / 0.76f;
    struct Case
    {
        int16_t x, y;
        float ex, ey;
    } cases[] = {
        {0, 0, 0.0f, 0.0f},
        {-1, -1, 0.0f, 0.0f},
        {7000, 0, 0.0f, 0.0f}, // inside 0.24
        {32767, 0, 1.0f, 0.0f},
        {-32768, 0, -1.0f, 0.0f},
        {0, 32767, 0.0f, 1.0f},
        {16384, 0, half, 0.0f},
        {11585, 11585, half * 0.7071f, half * 0.7071f},
        {32767, 32767, 0.7071f, 0.7071f}, // the corner is cut to the circle
    };
    for (const Case& c : cases) {
        float x = 9, y = 9;
        OsGamepadConvertStick(c.x, c.y, &x, &y);
        EXPECT_NEAR(x, c.ex, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.ey, 0.01f) << c.x << "," << c.y;
    }
    float x, y;
    OsGamepadConvertStick(0, 0, &x, &y);
    EXPECT_EQ(x, 0.0f); // exactly
    EXPECT_EQ(y, 0.0f);
}

TEST(OsGamepad, TriggerBytes)
{
    EXPECT_EQ(OsGamepadTriggerByte(0), 0u);
    EXPECT_EQ(OsGamepadTriggerByte(-5), 0u);
    // 129 * 255 / 32767 is just over 1.
    EXPECT_EQ(OsGamepadTriggerByte(129), 1u);
    EXPECT_EQ(OsGamepadTriggerByte(32767), 255u);
    OsGamepadState state;
    EXPECT_FALSE(OsGetGamepadState(OS_INPUT_MAX_GAMEPADS, &state));
}

TEST(OsClipboard, TextRoundTripsAndIsCut)
{
    SdlTestUseDummyDriver();
    ASSERT_TRUE(OsWndInit()) << SDL_GetError();
    OsClipboardSetText(u"caf\u00e9 \U0001F600!");
    TArray<char16_t> text;
    OsClipboardGetText(100, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"caf\u00e9 \U0001F600!");
    // The emoji takes two units, so there are 8 of text and the terminator.
    EXPECT_EQ(text.Count(), 9u);

    struct Case
    {
        // Counts the terminator: 6 leaves room for 5 units, and 7 would end on the first half of
        // the emoji, so it gives the same text.
        unsigned max;
        std::u16string expected;
    } cases[] = {
        {1, u""}, {3, u"ca"}, {6, u"caf\u00e9 "}, {7, u"caf\u00e9 "}, // never half a surrogate pair
    };
    for (const Case& c : cases) {
        TArray<char16_t> cut;
        OsClipboardGetText(c.max, &cut);
        EXPECT_EQ(std::u16string(cut.Ptr()), c.expected) << c.max;
        EXPECT_EQ(cut.Count(), c.expected.size() + 1);
    }

    OsClipboardSetText(u"");
    TArray<char16_t> empty;
    OsClipboardGetText(10, &empty);
    // Even empty text comes with its terminator, so the array can be read as a string.
    EXPECT_EQ(empty.Count(), 1u);
    EXPECT_EQ(empty[0], 0);
    OsWndQuit();
}
