/*
 * Tests the frame system inside a real event context: a playback run saves its drawn frames as
 * bitmaps, and start-up registers a fixed set of event handlers. PlaybackFrames enters the test's
 * folder, opens the context, makes its properties current and only then initializes the frames.
 * Step and ScreenSize call the event handlers directly with hand-made headers. Shutdown goes in
 * reverse, and the working folder and property context are reset because they would outlast the
 * run.
 */
#include "base/rtl/rtlprop.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One tick: the update event goes first, then the frame event, both carrying the same elapsed
// milliseconds as their 4-byte data.
void Step(uint32_t ms)
{
    EventHdr update = {0, EVENT_UPDATE, 4, nullptr, nullptr};
    FrameUpdateTime(&update, &ms);
    uint32_t result[2] = {};
    EventHdr frame = {0, EVENT_FRAME, 4, nullptr, result};
    FrameUpdateAndRender(&frame, &ms);
}

void ScreenSize(uint32_t width, uint32_t height)
{
    uint32_t size[2] = {width, height};
    EventHdr hdr = {0, EVENT_WINDOW_SIZE, 8, nullptr, nullptr};
    FrameOnScreenSize(&hdr, size);
}

// Runs a few frames of the frame system in a playback context whose working
// folder is `dir`; the folder's files afterwards.
std::vector<std::string> PlaybackFrames(const CTestDir& dir, unsigned frames)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Posix());
    EventInputResetState();
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK,
                                             nullptr, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    FrameInitialize(reinterpret_cast<HGrDevice>(uintptr_t(1)));
    Step(16); // nothing drawn before the screen size is known
    ScreenSize(800, 600);
    for (unsigned i = 0; i < frames; ++i)
        Step(16);
    FrameShutdown();
    PropContextSet(nullptr);
    EventContextEnd(context);
    PropContextSet(nullptr);
    std::filesystem::current_path(saved);
    std::vector<std::string> names;
    if (std::filesystem::exists(dir.Posix("Capture"))) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Posix("Capture")))
            names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before a test compares
    // them.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FrameCaptureTest, APlaybackRunWritesEachDrawnFrameAsANumberedBitmap)
{
    CTestDir dir;
    dir.MakeDir("Capture");
    const std::vector<std::string> names = PlaybackFrames(dir, 3);
    // The three steps of the loop give three files. The step before ScreenSize adds none, so the
    // numbers start at zero with the first drawn frame.
    ASSERT_EQ(names, (std::vector<std::string>{"00000000.bmp", "00000001.bmp", "00000002.bmp"}));
    for (const std::string& name : names) {
        std::ifstream file(dir.Posix("Capture/" + name), std::ios::binary);
        uint8_t header[54] = {};
        file.read(reinterpret_cast<char*>(header), sizeof(header));
        uint32_t width, height, size;
        // The fields are copied out because offsets 2, 18 and 22 are not multiples of four.
        std::memcpy(&size, header + 2, 4);
        std::memcpy(&width, header + 18, 4);
        std::memcpy(&height, header + 22, 4);
        EXPECT_EQ(header[0], 'B');
        // The bitmap has the size of the hidden device mode checked below, not the 800 by 600
        // reported as the screen size.
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        EXPECT_EQ(header[28], 24) << "24-bit pixels";
        // A row is 640 * 3 = 1920 bytes, already a multiple of four, so rows need no padding: 54 +
        // 921600 = 921654.
        EXPECT_EQ(size, 54u + 640 * 480 * 3);
        EXPECT_EQ(std::filesystem::file_size(dir.Posix("Capture/" + name)), size);
    }
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_HIDDEN);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_HIDDEN, GR_METRIC_WIDTH), 640u);
    GrDeviceSetMode(nullptr, GR_MODE_NONE);
}

TEST(FrameCaptureTest, WithoutACaptureFolderNothingIsWritten)
{
    CTestDir dir;
    EXPECT_TRUE(PlaybackFrames(dir, 2).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Posix("Capture")));
}

TEST(FrameStartTest, StartUpRegistersTheHandlersOfTheFrameSystemsEvents)
{
    EventInputResetState();
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, nullptr, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    FrameInitialize(reinterpret_cast<HGrDevice>(uintptr_t(1)));
    // Collects, in rising order, the id of each event with at least one handler, so a handler
    // added or dropped changes the string.
    std::string ids;
    for (unsigned id = 0; id < EVENTS; ++id) {
        if (context->m_handler[id].Head())
            ids += std::to_string(id) + " ";
    }
    EXPECT_EQ(ids, "1 2 3 5 10 11 12 13 14 15 16 17 18 19 20 21 22 23 25 26 28 29 30 31 32 33 "
                   "35 37 ");
    FrameShutdown();
    PropContextSet(nullptr);
    EventContextEnd(context);
    PropContextSet(nullptr);
}
