// The edit box under the scripted input method: the input method's notices
// travel through the input queue and the event queue to the focused box, and
// the box's requests, queued on the (recording) graphics device, are carried
// out against the input method as the window's thread would.
#include <string>
#include <vector>

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osgamewnd.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "platform/ime/imelayer.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/support/sdl/sdlevents.h"

namespace {

class CtlEditImeFlowTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        SdlTestUseDummyDriver();
        m_window = OsGameWindowCreate("edit box input method", 320, 200, 0);
        ASSERT_NE(m_window, 0u) << SDL_GetError();
        EventQueueInit(&m_queue);
        ImeScriptSetLayout(IME_LAYER_LANG_JAPANESE | (IME_LAYER_LANG_JAPANESE << 16));
        m_box = Make(Parent(), CtlEditProc, CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_ENABLE_IME,
                     100, 100, 128, 94);
        Step();
    }
    void TearDown() override
    {
        ImeScriptCloseCandidates();
        ImeScriptCancel();
        Pump();
        EventQueueDestroy(&m_queue);
        if (m_window)
            OsWndDestroy(m_window);
        int quit = 0;
        while (OsInputPumpMessages(&quit)) {
        }
        OsMsg msg = {};
        while (OsInputGetNextMsg(&msg)) {
            MEM_FREE(msg.data);
            msg = OsMsg{};
        }
        CtlFixture::TearDown();
    }

    // The box's requests go to the input method; its notices come back as
    // events for the focus.
    std::string Pump()
    {
        std::string ops;
        for (int round = 0; round < 4; ++round) {
            const std::vector<GrRecord::ImeCommand> commands = GrRecord::ImeCommands();
            GrRecord::ClearCommands();
            for (const GrRecord::ImeCommand& cmd : commands) {
                ops += (ops.empty() ? "" : " ") + std::to_string(cmd.subCommand);
                ImeCommand(m_window, cmd.subCommand, cmd.arg0, cmd.arg1);
            }
            OsInputToEvents(&m_queue);
            EventQueueReader reader;
            EventQueueReaderAttach(&reader, &m_queue);
            unsigned id, bytes;
            bool source;
            const void* data;
            while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
                EventTrackState(id, data);
                if (id >= EVENT_IME_CAND_REFRESH && id <= EVENT_IME_COMPOSITION &&
                    id != EVENT_IME_CHAR)
                    FrKeyboardOnImeEvent(id, bytes, data);
            }
            EventQueueReaderFinish(&reader);
            if (GrRecord::ImeCommands().empty())
                break;
        }
        return ops;
    }
    static std::u16string Text(uint32_t id)
    {
        char16_t buffer[256];
        CtlEditGetText(id, 256, buffer);
        return buffer;
    }

    OsWndId m_window = 0;
    EventQueue m_queue{};
    uint32_t m_box = 0;
};

} // namespace

TEST_F(CtlEditImeFlowTest, ComposesConvertsAndCompletesThroughTheInputMethod)
{
    CtlEditSetText(m_box, u"ab");
    FrameSetFocus(m_box);
    Key(CTL_KEY_END, CTL_MOD_CONTROL);
    EXPECT_EQ(Pump(), "1");
    EXPECT_TRUE(ImeIsEnabled());
    ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
    Pump();

    // Two clauses, the first one being converted.
    const uint8_t attrs[] = {IME_ATTR_TARGET_CONVERTED, IME_ATTR_INPUT};
    const uint32_t clauses[] = {0, 1, 2};
    ImeScriptCompose(u"\u304b\u306a", 1, attrs, clauses, 3);
    Pump();
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306a");
    Step();
    EXPECT_EQ(Layer(m_box, 4).size(), 2u); // one rectangle per attribute range
    EXPECT_EQ(Layer(m_box, 8).size(), 1u); // the target clause shows selected

    // The reading window (while no list is open) and the candidate list open
    // as children; choosing a candidate reaches the input method.
    ImeScriptShowReading(u"ka", -1, false);
    Pump();
    EXPECT_NE(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING), 0u);
    ImeScriptCloseReading();
    Pump();
    EXPECT_EQ(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_READING), 0u);
    const char16_t* const candidates[] = {u"\u4eee", u"\u8377", u"\u79d1"};
    ImeScriptShowCandidates(candidates, 3, 0, 0, 3);
    Pump();
    const uint32_t list = FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES);
    ASSERT_NE(list, 0u);
    FrameNotifyParent(FrameGetChild(list, 2 + 1), CTLSELTEXT_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(Pump(), "3 2");
    EXPECT_EQ(FrameGetChild(m_box, CTL_EDIT_CHILD_IME_CANDIDATES), 0u);

    // A press in the box completes the composition and does nothing else:
    // the input method commits it where it stands, and typing goes on
    // after it.
    Click(104 + 5, 104 + 80);
    EXPECT_EQ(Pump(), "6");
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306a");
    FrameOnKeyDown(FrameKeyRec{50, 0, 0});
    FrameOnChar(FrameKeyRec{u'z', 0, 0});
    FrameOnKeyUp(FrameKeyRec{50, 0, 0});
    EXPECT_EQ(Pump(), "");
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306az");

    // A composition cut short by losing focus is cancelled in the input
    // method, which is disabled; the box keeps the characters as they stood.
    ImeScriptCompose(u"\u3055", 1, nullptr, nullptr, 0);
    Pump();
    CtlTest::g_notices.clear();
    FrameSetFocus(0);
    EXPECT_EQ(Pump(), "5 0");
    EXPECT_FALSE(ImeIsEnabled());
    EXPECT_EQ(Text(m_box), u"ab\u304b\u306az\u3055");
    EXPECT_EQ(CtlTest::NoticesOf(m_box), "6 8");
}
