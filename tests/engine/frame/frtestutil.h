// Shared fixture of the frame system's tests: a root frame on a 1024 x 768
// screen over the recording graphics layer, a message procedure that logs what
// it receives and lets each test script a frame's answers, and one frame-system
// step (ids, timers, placement, content, drawing).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/gr/record/grrecord.h"

struct LoggedMsg {
    uint32_t frameId;
    uint32_t msgId;
    uintptr_t msg; // the msg pointer as a value (messages that carry a value)
};

typedef std::function<int32_t(const FrameMsgHdr*, void*, void*)> Handler;

namespace FrTest {

// Every message TestProc received, in order.
extern std::vector<LoggedMsg> g_log;
// Per frame id: the test's answer to a message; return a value, or call
// FrameCallBaseProc to pass it on.
extern std::map<uint32_t, Handler> g_handlers;

// A procedure whose base is FrameDefProc; it logs and hands messages to the
// frame's handler.
int32_t TestProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Messages of one id that a frame received.
unsigned Count(uint32_t frameId, uint32_t msgId);
std::vector<uint32_t> FramesThatGot(uint32_t msgId);

} // namespace FrTest

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One rendered frame of the frame system.
    void Step(float seconds = 1.0f / 60);
    uint32_t Create(uint32_t parent, uint32_t styles = 0, uint32_t code = 0,
                    const char16_t* name = nullptr);
    // A child of `parent` placed by its left and bottom edges.
    uint32_t CreateAt(uint32_t parent, float x, float y, float w, float h, uint32_t styles = 0,
                      uint32_t code = 0);
    FrameRect Rect(uint32_t frameId) { return FrameLookup(frameId)->rect.m_frame; }
    FrameRect Client(uint32_t frameId) { return FrameLookup(frameId)->rect.m_client; }
    std::vector<uint32_t> DrawOrder();
};
