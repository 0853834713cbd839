#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/frame/frame.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string s_trace;
float s_render;

int32_t Listener(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_TIME:
            s_trace += "time;";
            break;
        case FRAME_MSG_UPDATE:
            s_trace += "update;";
            break;
        case FRAME_MSG_TIMER:
            s_trace += "timer;";
            break;
        case FRAME_MSG_RENDER:
            s_render = *static_cast<float*>(msg);
            s_trace += "render;";
            break;
        case FRAME_MSG_POST_RENDER:
            s_trace += "post;";
            break;
        case FRAME_MSG_EVENT_MESSAGE:
            s_trace +=
                "message" + std::to_string(static_cast<FrameEventMessageRec*>(msg)->bytes) + ";";
            break;
        default:
            break;
    }
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        *static_cast<FrameGetBaseRec*>(msg)->baseProc = FrameDefProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class FrameSystemTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_trace.clear();
        EventInputResetState();
        GrRecord::ClearCommands();
        FrameInitialize(reinterpret_cast<HGrDevice>(uintptr_t(1)));
        m_frame = FrameCreate(0, 0, 0, Listener, nullptr, nullptr);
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
        GrRecord::ClearCommands();
        return kinds;
    }

    uint32_t m_frame = 0;
};

} // namespace

TEST_F(FrameSystemTest, StepsRunInOrderAndDrawingWaitsForTheScreenSize)
{
    FrameSetTimer(m_frame, 1, 0);
    // No screen size yet: time and update, nothing drawn.
    Update(16);
    Frame();
    Update(16);
    Frame();
    EXPECT_EQ(s_trace, "time;update;timer;time;update;") << "timers run after the update";
    EXPECT_EQ(Commands(), "");

    s_trace.clear();
    ScreenSize(800, 600);
    Update(16);
    Frame();
    EXPECT_EQ(s_trace, "time;update;render;post;");
    EXPECT_EQ(Commands(), "clear;present;");
    // The first render gets the time gathered while nothing was drawn.
    EXPECT_GT(s_render, 0.003f);
    EXPECT_LE(s_render, 1.0f);

    // A zero height stops drawing again.
    s_trace.clear();
    ScreenSize(800, 0);
    Update(16);
    Frame();
    EXPECT_EQ(s_trace, "time;update;");
    EXPECT_EQ(Commands(), "");
}

TEST_F(FrameSystemTest, FrameTimeIsSmoothedAndAddsUpToTheRawTime)
{
    ScreenSize(800, 600);
    float smoothedSum = 0;
    const uint32_t steps[] = {16, 16, 16, 0, 40, 16, 300, 16};
    for (uint32_t ms : steps) {
        s_trace.clear();
        Update(ms);
        EXPECT_EQ(s_trace, "time;") << ms << " ms still advances the smoothed time";
        uint32_t result[2] = {};
        EventHdr hdr = {0, EVENT_FRAME, 4, nullptr, result};
        FrameUpdateAndRender(&hdr, &ms);
        smoothedSum += s_render;
    }
    // The carry is paid back by the long step: the sums agree closely.
    EXPECT_NEAR(smoothedSum, (16 * 5 + 40 + 300) / 1000.0f, 0.02f);
}

TEST_F(FrameSystemTest, MessageEventsAreForwardedWhenTheirCountMatches)
{
    uint8_t record[12 + 3] = {};
    uint32_t words[3] = {1, 2, 3};
    std::memcpy(record, words, sizeof(words));
    EventHdr hdr = {0, EVENT_MESSAGE, sizeof(record), nullptr, nullptr};
    FrameOnMessage(&hdr, record);
    words[2] = 200; // more than the record holds
    std::memcpy(record, words, sizeof(words));
    FrameOnMessage(&hdr, record);
    EXPECT_EQ(s_trace, "message3;");
}
