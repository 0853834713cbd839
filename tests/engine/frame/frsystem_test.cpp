/*
 * Drives the frame system through its event entry points: time update, frame, screen size, message
 * and input method events. A listener frame adds a word to one trace string for the messages it
 * knows, and the recording graphics layer keeps the draw commands, so a test can compare their
 * order as text. The fixture starts the frame system before each test and shuts it down
 * afterwards. Nothing is drawn until a screen size with a height has arrived, so tests that look
 * at rendering call ScreenSize first. The input method test uses the shared TestProc and its
 * handler table instead of the listener.
 */
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string s_systemTrace;
// The seconds carried by the latest render message. A step that renders nothing leaves the older
// value in place.
float s_render;

int32_t Listener(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_TIME:
            s_systemTrace += "time;";
            break;
        case FRAME_MSG_UPDATE:
            s_systemTrace += "update;";
            break;
        case FRAME_MSG_TIMER:
            s_systemTrace += "timer;";
            break;
        case FRAME_MSG_RENDER:
            s_render = *static_cast<float*>(msg);
            s_systemTrace += "render;";
            break;
        case FRAME_MSG_POST_RENDER:
            s_systemTrace += "post;";
            break;
        case FRAME_MSG_EVENT_MESSAGE:
            // The count traced is the one in the record, which covers only the bytes behind the
            // head: a 15-byte event with a 12-byte head gives "message3;".
            s_systemTrace +=
                "message" + std::to_string(static_cast<FrameEventMessageRec*>(msg)->bytes) + ";";
            break;
        default:
            break;
    }
    // This query is answered here and not passed on, because its answer names the procedure that
    // FrameCallBaseProc hands the other messages to.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

class FrameSystemTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_systemTrace.clear();
        EventInputResetState();
        GrRecord::ClearCommands();
        // The handle is the number 1 cast to the handle type. No device is created, so there is
        // none to release.
        FrameInitialize(reinterpret_cast<HGrDevice>(uintptr_t(1)));
        m_frame = FrameCreate(0, 0, 0, Listener, nullptr, nullptr);
        // These messages reach a frame only if it registers for them. The timer message is missing
        // from the list because it goes straight to the frame that set the timer.
        for (uint32_t id : {FRAME_MSG_TIME, FRAME_MSG_UPDATE, FRAME_MSG_RENDER,
                            FRAME_MSG_POST_RENDER, FRAME_MSG_EVENT_MESSAGE})
            FrameLookup(m_frame)->msg.RegisterMessage(id);
    }
    void TearDown() override { FrameShutdown(); }

    void Update(uint32_t ms)
    {
        EventHdr hdr = {0, EVENT_UPDATE, 4, nullptr, nullptr};
        FrameUpdateTime(&hdr, &ms);
    }
    void Frame()
    {
        // A frame event carries two result words in the last field of its header; the other events
        // sent by this fixture leave that field null.
        uint32_t result[2] = {};
        EventHdr hdr = {0, EVENT_FRAME, 4, nullptr, result};
        uint32_t ms = 0;
        FrameUpdateAndRender(&hdr, &ms);
    }
    void ScreenSize(uint32_t width, uint32_t height)
    {
        uint32_t size[2] = {width, height};
        EventHdr hdr = {0, EVENT_WINDOW_SIZE, 8, nullptr, nullptr};
        FrameOnScreenSize(&hdr, size);
    }
    std::string Commands()
    {
        std::string kinds;
        for (const GrRecord::Command& c : GrRecord::Commands())
            kinds += c.kind == GrRecord::CMD_CLEAR     ? "clear;"
                     : c.kind == GrRecord::CMD_PRESENT ? "present;"
                                                       : "";
        // Reading empties the list, so each call reports just the commands since the one before.
        // Kinds other than clear and present add nothing to the string.
        GrRecord::ClearCommands();
        return kinds;
    }

    uint32_t m_frame = 0;
};

} // namespace

TEST_F(FrameSystemTest, StepsRunInOrderAndDrawingWaitsForTheScreenSize)
{
    // With no delay the timer is due in the first frame, and as it fires once, the second frame
    // shows no "timer;".
    FrameSetTimer(m_frame, 1, 0);
    // No screen size yet: time and update, nothing drawn.
    Update(16);
    Frame();
    Update(16);
    Frame();
    EXPECT_EQ(s_systemTrace, "time;update;timer;time;update;") << "timers run after the update";
    EXPECT_EQ(Commands(), "");

    s_systemTrace.clear();
    ScreenSize(800, 600);
    Update(16);
    Frame();
    EXPECT_EQ(s_systemTrace, "time;update;render;post;");
    EXPECT_EQ(Commands(), "clear;present;");
    // The first render gets the time gathered while nothing was drawn.
    EXPECT_GT(s_render, 0.003f);
    EXPECT_LE(s_render, 1.0f);

    // A zero height stops drawing again.
    s_systemTrace.clear();
    // The width stays at 800, so the height alone is enough to stop the drawing.
    ScreenSize(800, 0);
    Update(16);
    Frame();
    EXPECT_EQ(s_systemTrace, "time;update;");
    EXPECT_EQ(Commands(), "");
}

TEST_F(FrameSystemTest, FrameTimeIsSmoothedAndAddsUpToTheRawTime)
{
    ScreenSize(800, 600);
    float smoothedSum = 0;
    // The zero step and the 300 ms step are the hard cases: one still has to send a time message,
    // the other is far from the steady 16 ms. The raw total is 5 * 16 + 40 + 300 = 420 ms.
    const uint32_t steps[] = {16, 16, 16, 0, 40, 16, 300, 16};
    for (uint32_t ms : steps) {
        s_systemTrace.clear();
        Update(ms);
        EXPECT_EQ(s_systemTrace, "time;") << ms << " ms still advances the smoothed time";
        uint32_t result[2] = {};
        // Frame() passes 0 ms, but here the frame event must carry the same time as the update, so
        // the header is built by hand.
        EventHdr hdr = {0, EVENT_FRAME, 4, nullptr, result};
        FrameUpdateAndRender(&hdr, &ms);
        smoothedSum += s_render;
    }
    // The carry is paid back by the long step: the sums agree closely.
    EXPECT_NEAR(smoothedSum, (16 * 5 + 40 + 300) / 1000.0f, 0.02f);
}

TEST_F(FrameSystemTest, MessageEventsAreForwardedWhenTheirCountMatches)
{
    // Twelve bytes of head and three bytes behind it. The third head word is that count, so 3
    // matches the record and 200 does not; the second event must leave no trace.
    uint8_t record[12 + 3] = {};
    uint32_t words[3] = {1, 2, 3};
    std::memcpy(record, words, sizeof(words));
    EventHdr hdr = {0, EVENT_MESSAGE, sizeof(record), nullptr, nullptr};
    FrameOnMessage(&hdr, record);
    words[2] = 200; // more than the record holds
    std::memcpy(record, words, sizeof(words));
    FrameOnMessage(&hdr, record);
    EXPECT_EQ(s_systemTrace, "message3;");
}

TEST_F(FrameSystemTest, InputMethodEventsReachTheFocusAndModeChangesBroadcast)
{
    std::string seen;
    // This fixture does not derive from FrameTest, so nobody else empties the table. A handler
    // left by another test could otherwise match an id used here.
    FrTest::g_handlers.clear();
    const uint32_t edit = FrameCreate(0, 0, 0, FrTest::TestProc, nullptr, nullptr);
    FrameSetFocus(edit);
    // The input mode is broadcast and needs a registration. The other input method messages reach
    // this frame because it has the focus.
    FrameLookup(edit)->msg.RegisterMessage(FRAME_MSG_INPUT_MODE);
    FrTest::g_handlers[edit] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_IME_COMPOSITION) {
            auto* rec = static_cast<FrameImeCompositionRec*>(msg);
            // The UTF-16 text is narrowed to single bytes, which keeps only plain ASCII such as
            // the "hi" used here.
            seen += "comp:" + std::to_string(rec->textLength) + ":" +
                    std::string(rec->text, rec->text + rec->textLength) +
                    (rec->runs ? ":runs;" : ":none;");
        } else if (hdr->msgId == FRAME_MSG_IME_STATE) {
            seen += "state:" + std::to_string(static_cast<uint32_t*>(msg)[1]) + ";";
        } else if (hdr->msgId == FRAME_MSG_INPUT_MODE) {
            auto* modes = static_cast<int32_t*>(msg);
            seen += "mode:" + std::to_string(modes[0]) + ">" + std::to_string(modes[1]) + ";";
        } else if (hdr->msgId == FRAME_MSG_IME_SELECTION) {
            seen += "sel:" + std::to_string(static_cast<uint32_t*>(msg)[2]) + ";";
        } else if (hdr->msgId == FRAME_MSG_IME_CAND_CLOSE) {
            seen += "close;";
        }
        return FrameCallBaseProc(hdr, msg, out);
    };

    // A composition: eight head words and the count behind the header, then
    // the text and its runs.
    auto composition = [](uint32_t runCount, uint32_t textBytes, uint32_t runBytes, uint32_t sum) {
        std::vector<uint8_t> data(36 + textBytes + runBytes, 0);
        const uint32_t words[9] = {1, 2, 3, 4, 5, runCount, textBytes, runBytes, sum};
        std::memcpy(data.data(), words, sizeof(words));
        const char16_t text[2] = {u'h', u'i'};
        std::memcpy(data.data() + 36, text, std::min<uint32_t>(textBytes, 4));
        return data;
    };
    std::vector<uint8_t> good = composition(1, 4, 2, 6);
    FrKeyboardOnImeEvent(EVENT_IME_COMPOSITION, unsigned(good.size()), good.data());
    std::vector<uint8_t> plain = composition(0, 4, 0, 4);
    FrKeyboardOnImeEvent(EVENT_IME_COMPOSITION, unsigned(plain.size()), plain.data());
    // The sum is consistent, 400 + 2 = 402, so only the event length gives the record away: 42
    // bytes leave 6 behind the head.
    std::vector<uint8_t> damaged = composition(1, 400, 2, 402); // claims more than it has
    FrKeyboardOnImeEvent(EVENT_IME_COMPOSITION, 42, damaged.data());
    const uint32_t selection[3] = {1, 1, 3};
    FrKeyboardOnImeEvent(EVENT_IME_SELECTION, sizeof(selection), selection);
    FrKeyboardOnImeEvent(EVENT_IME_CAND_CLOSE, 0, nullptr);

    const EventImeStateData state = {1, 1, 3};
    EventHdr hdr = {0, EVENT_IME_STATE, sizeof(state), nullptr, nullptr};
    // Both calls send the state to the focus frame. Only the first changes the mode, from 0 to 3,
    // and its broadcast follows the state message.
    FrameOnImeState(&hdr, &state);
    FrameOnImeState(&hdr, &state);
    EXPECT_EQ(seen, "comp:2:hi:runs;comp:2:hi:none;sel:3;close;state:3;mode:0>3;state:3;")
        << "the damaged record is dropped; an unchanged mode is not broadcast";
    // The handler refers to the local string, and TearDown shuts the frame system down after that
    // string is gone, so it must be removed here.
    FrTest::g_handlers.clear();
}

TEST_F(FrameSystemTest, ShutdownForgetsTheTextStylesAndTheirTags)
{
    FrTextStyleRegister(0, 0, 0, 0xFF000000, u"body");
    FrTextStyleRegister(3, 1, 0, 0xFF000003, u"Title");
    ASSERT_EQ(FrTextStyleFindByTag(u"title"), 3);
    // TearDown shuts down once more after this, so a second shutdown in a row has to be harmless.
    FrameShutdown();
    EXPECT_EQ(FrTextStyleFindByTag(u"body"), -1);
    EXPECT_EQ(FrTextStyleFindByTag(u"Title"), -1);
}
