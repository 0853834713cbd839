/*
 * Implements the logging procedure and the fixed sequences behind the frame tests. TestProc logs a
 * message before anything else, then gives it to the frame's handler, or to the base procedure if
 * there is none. The log and the handler table are global, so SetUp empties both before the root
 * frame exists.
 */
#include "tests/engine/frame/frtestutil.h"

namespace FrTest {

std::vector<LoggedMsg> g_log;
std::map<uint32_t, Handler> g_handlers;

int32_t TestProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    g_log.push_back(LoggedMsg{hdr->frameId, hdr->msgId, uintptr_t(msg)});
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    auto it = g_handlers.find(hdr->frameId);
    // Id 0 goes to the base procedure even if the table has an entry for it.
    if (hdr->frameId && it != g_handlers.end()) {
        Handler handler = it->second; // the handler may replace itself
        return handler(hdr, msg, out);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

unsigned Count(uint32_t frameId, uint32_t msgId)
{
    unsigned n = 0;
    for (const LoggedMsg& m : g_log)
        n += m.frameId == frameId && m.msgId == msgId;
    return n;
}

// In order of arrival; a frame that got the message twice is listed twice.
std::vector<uint32_t> FramesThatGot(uint32_t msgId)
{
    std::vector<uint32_t> frames;
    for (const LoggedMsg& m : g_log) {
        if (m.msgId == msgId)
            frames.push_back(m.frameId);
    }
    return frames;
}

} // namespace FrTest

void FrameTest::SetUp()
{
    FrTest::g_log.clear();
    FrTest::g_handlers.clear();
    GrRecord::ClearCommands();
    FrRootCreate();
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
    Step();
}

void FrameTest::TearDown()
{
    FrRootDestroy();
    FrMsgRecycleIds();
    // The caches hold graphics objects of their own, so they are emptied before the live objects
    // are counted.
    FrModelFlushCache();
    FrFontFlush();
    FrTest::g_handlers.clear();
    EXPECT_EQ(GrRecord::LiveObjects(), 0u) << "graphics objects leaked";
    // The text is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(GrRecord::Errors().empty()) << GrRecord::Errors().front();
}

void FrameTest::Step(float seconds)
{
    FrMsgRecycleIds();
    FrTimersAdvance(seconds);
    FrRectUpdatePass();
    FrContentUpdate(seconds);
    FrCacheRender(seconds);
}

uint32_t FrameTest::Create(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* name)
{
    return FrameCreate(parent, styles, code, FrTest::TestProc, nullptr, name);
}

uint32_t FrameTest::CreateAt(uint32_t parent, float x, float y, float w, float h, uint32_t styles,
                             uint32_t code)
{
    uint32_t id = Create(parent, styles, code);
    FrameSetRect(id, FramePoint{x, y}, FramePoint{w, h});
    return id;
}

std::vector<uint32_t> FrameTest::DrawOrder()
{
    unsigned count = 0;
    Frame* const* order = FrCacheGetOrder(&count);
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(order[i]->msg.m_frameId);
    return ids;
}
