// Shared fixture of the UI root's tests: the preference store over a test
// archive in a real event context (CUiPrefEnv), the frame system on a 1024 x 768 screen
// over a device of the recording back end, and a log capture.
#pragma once

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "engine/text/text.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "tests/game/ui/uiprefenv.h"
#include "engine/gr/record/grddirecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UiTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_env.SetUp();
        if (HasFatalFailure())
            return;
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceValidate(m_device);
        FrRootCreate();
        FrRectComputeScale(1024, 768);
        FrRectResolveAll();
        LogRepeatClear();
        Lines().clear();
        LogAddSink(Sink);
    }

    void TearDown() override
    {
        LogRemoveSink(Sink);
        FrRootDestroy();
        FrMsgRecycleIds();
        FrModelFlushCache();
        HandleClose(m_device);
        m_env.TearDown();
    }

    void Step(float seconds = 1.0f / 60)
    {
        FrMsgRecycleIds();
        FrTextDeliverLiteral();
        float time[2] = {seconds, seconds};
        FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
        FrTimersAdvance(seconds);
        FrRectUpdatePass();
        FrContentUpdate(seconds);
        FrCacheRender(seconds);
        GrDeviceFlush(m_device);
        TextBufferRecycle();
    }

    // Steps the event context and the frames until done() holds; false
    // after waitMs of real time (the peer is a server on another thread).
    bool StepUntil(const std::function<bool()>& done, unsigned waitMs = 20000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_env.Context(), ExeTimeGetMs());
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Log lines holding the text.
    static unsigned Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        unsigned n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_lines;
        return s_lines;
    }

    static std::mutex& Mutex()
    {
        static std::mutex s_mutex;
        return s_mutex;
    }

    static void Sink(int, const char16_t* text)
    {
        std::string narrow;
        for (const char16_t* p = text; *p; ++p)
            narrow += *p < 128 ? char(*p) : '?';
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(narrow);
    }

    CUiPrefEnv m_env;
    HGrDevice m_device = nullptr;
};

// The coded text as a comparable string.
inline std::u16string UiTestCoded(const char16_t* coded)
{
    return coded ? std::u16string(coded) : std::u16string(u"(null)");
}

// Text styles 0 to `last` told apart by their font height (style N is N + 10
// units high; an index past the last draws in the last), so that a test reads
// a frame's text style with FrameGetFontHeight. The UI tests register no
// styles otherwise; the table is emptied again on destruction.
class CUiTestTextStyles
{
  public:
    explicit CUiTestTextStyles(int32_t last)
    {
        FrFontResetTable();
        FrTextStyleReset();
        for (int32_t style = 0; style <= last; ++style) {
            FrFontAdd(0, 0, uint32_t(style), 0, GrDims{8, uint32_t(style) + 10}, 0, nullptr,
                      nullptr);
            FrTextStyleRegister(style, uint32_t(style), 0, 0xFFFFFFFF, nullptr);
        }
    }
    ~CUiTestTextStyles()
    {
        FrFontResetTable();
        FrTextStyleReset();
    }
    CUiTestTextStyles(const CUiTestTextStyles&) = delete;
    CUiTestTextStyles& operator=(const CUiTestTextStyles&) = delete;
};
