#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <string>

using FrTest::g_handlers;

namespace {

class FrameKeyboardTest : public FrameTest
{
  protected:
    void TearDown() override
    {
        FrameSetFocus(0);
        FrameTest::TearDown();
    }

    // A frame whose key messages are written to m_keys as "name:kind key".
    uint32_t Keyed(const std::string& name, uint32_t parent = 0, uint32_t styles = 0)
    {
        uint32_t frame = Create(parent, styles);
        g_handlers[frame] = [this, name](const FrameMsgHdr* hdr, void* msg, void* out) {
            const char* kind = hdr->msgId == FRAME_MSG_KEY_DOWN ? "down"
                               : hdr->msgId == FRAME_MSG_KEY_UP ? "up"
                               : hdr->msgId == FRAME_MSG_CHAR   ? "char"
                                                                : nullptr;
            if (kind) {
                m_keys += name + ":" + kind + " " +
                          std::to_string(static_cast<FrameKeyRec*>(msg)->key) + ";";
            }
            return FrameCallBaseProc(hdr, msg, out);
        };
        return frame;
    }

    // Press, type and release a key.
    void Type(uint32_t key, uint32_t modifiers = 0)
    {
        FrameOnKeyDown({key, 0, modifiers});
        FrameOnChar({'a', 0, modifiers});
        FrameOnKeyUp({key, 0, modifiers});
    }

    std::string Take()
    {
        std::string keys = m_keys;
        m_keys.clear();
        return keys;
    }

    std::string m_keys;
};

} // namespace

TEST_F(FrameKeyboardTest, HotkeysRankAgainstTheFocus)
{
    uint32_t focus = Keyed("F");
    uint32_t hot = Keyed("H");
    FrameSetFocus(focus);
    EXPECT_EQ(FrameGetFocus(), focus);

    FrameRegisterHotkey(hot, 50, 0);
    FrameRegisterHotkey(hot, 33, 0); // F2
    Type(50);
    EXPECT_EQ(Take(), "F:down 50;F:char 97;F:up 50;") << "the focus keeps ordinary keys";
    Type(33);
    EXPECT_EQ(Take(), "H:down 33;H:up 33;") << "function keys go to hotkeys; no character";

    FrameRegisterHotkey(hot, 50, FRAME_KEY_PRIORITY);
    Type(50);
    EXPECT_EQ(Take(), "H:down 50;H:up 50;");
    Type(50, 0x2); // Control held: no registration matches
    EXPECT_EQ(Take(), "F:down 50;F:char 97;F:up 50;");

    // Any-key registrations see characters before the focus.
    FrameClearHotkeys(hot);
    FrameRegisterAnyKey(hot, 0);
    Type(50);
    EXPECT_EQ(Take(), "F:down 50;H:char 97;F:up 50;");
    FrameUnregisterAnyKey(hot);

    // Without a focus or registration, nothing is delivered or kept.
    FrameSetFocus(0);
    Type(50);
    Type(50);
    EXPECT_EQ(Take(), "");
    g_handlers.erase(focus);
    g_handlers.erase(hot);
}

TEST_F(FrameKeyboardTest, AReleaseGoesToTheFrameThatGotThePress)
{
    uint32_t a = Keyed("A");
    uint32_t b = Keyed("B");
    FrameSetFocus(a);
    FrameOnKeyDown({60, 0, 0});
    FrameSetFocus(b);
    FrameOnKeyDown({60, 1, 0}); // a repeat reaches only the focus
    FrameOnKeyUp({60, 0, 0});
    EXPECT_EQ(Take(), "A:down 60;B:down 60;A:up 60;");

    // A second press without a release is dropped.
    FrameOnKeyDown({61, 0, 0});
    FrameOnKeyDown({61, 0, 0});
    // Disabling the frame releases its held keys at once; the real release
    // then finds nothing.
    FrameEnable(b, 0);
    FrameOnKeyUp({61, 0, 0});
    EXPECT_EQ(Take(), "B:down 61;B:up 61;");

    // Remapping: a hotkey on the remapped key gets it, press and release.
    uint32_t table[FRAME_KEY_CODES];
    FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
    table[70] = 71;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    FrameRegisterHotkey(a, 71, FRAME_KEY_PRIORITY);
    FrameOnKeyDown({70, 0, 0});
    FrameOnKeyUp({70, 0, 0});
    EXPECT_EQ(Take(), "A:down 71;A:up 71;");
    unsigned index = 0;
    uint32_t osKey = 0;
    EXPECT_EQ(FrameEnumKeyRemap(71, &index, &osKey), 1);
    EXPECT_EQ(osKey, 70u);
    EXPECT_EQ(FrameEnumKeyRemap(71, &index, &osKey), 1);
    EXPECT_EQ(osKey, 71u);
    EXPECT_EQ(FrameEnumKeyRemap(71, &index, &osKey), 0);
    table[70] = 70;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    g_handlers.erase(a);
    g_handlers.erase(b);
}

TEST_F(FrameKeyboardTest, AModalFrameTakesTheKeysAndGivesTheFocusBack)
{
    uint32_t outside = Keyed("O");
    FrameSetFocus(outside);
    FrameRegisterHotkey(outside, 33, FRAME_KEY_PRIORITY);
    uint32_t modal = Keyed("M", 0, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(outside));
    uint32_t inner = Keyed("I", modal);
    FrameRegisterHotkey(inner, 33, 0);
    Type(33);
    EXPECT_EQ(Take(), "I:down 33;I:up 33;");

    // Outside the modal frame, even the focus gets nothing.
    FrameSetFocus(outside);
    FrameSetFocus(0);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), outside);
    EXPECT_TRUE(FrameHasFocus(outside));
    Type(33);
    EXPECT_EQ(Take(), "O:down 33;O:char 97;O:up 33;");

    // The saved focus destroyed meanwhile: none comes back.
    modal = Create(0, FRAME_STYLE_MODAL);
    FrameDestroy(outside);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), 0u);
    g_handlers.erase(inner);
    g_handlers.erase(outside);
}

TEST_F(FrameKeyboardTest, HidingTheFocusDropsIt)
{
    uint32_t parent = Create(0);
    uint32_t child = Keyed("C", parent);
    EXPECT_EQ(FrameSetFocus(child), 1);
    EXPECT_EQ(FrameSetFocus(child), 0);
    FrameShow(parent, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameSetFocus(child), 0) << "an invisible frame takes no focus";
    g_handlers.erase(child);
}
