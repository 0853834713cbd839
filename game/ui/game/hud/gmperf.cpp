// The performance overlay: a text child per overlay, one shared graph of
// the sound statistics and one shared event timer for the text.
#include "game/ui/game/hud/gmperf.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "net/msg/msgperf.h"

#include <algorithm>
#include <vector>

namespace {

// Feeds performance overlays from shared state: a list of overlay frames, one sound graph and one
// text timer. PerfProc adds a frame to the list on creation and takes it out on destruction; the
// first one starts graph and timer, the last one ends both. The timer callback rewrites the text
// of each overlay and sets itself again, while render messages add samples to the graph.
const float PERF_REFRESH_SECONDS = 1.0f;
const uint32_t PERF_TEXT_STYLES = FRAME_STYLE_FILL_PARENT;

struct PerfOverlay
{
    uint32_t frameId;
};

std::vector<PerfOverlay> s_perfOverlays;
// Exists while the overlay list is not empty; PerfCreateGraph asserts that it is null beforehand.
HGrPerfGraph s_perfGraph;

void PerfOnTimer(const EventHdr*, const void*);

void PerfRefresh()
{
    // The busier direction is shown, not the sum: 300 received and 120 sent give 300.
    const uint32_t net = std::max(MsgPerfGetRate(MSG_PERF_RECEIVED), MsgPerfGetRate(MSG_PERF_SENT));
    const char16_t* text =
        TextEncode(GM_PERF_TEXT, TEXT_PARAM_NUMBER_1,
                   GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST_FRAME),
                   TEXT_PARAM_NUMBER_2, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW),
                   TEXT_PARAM_NUMBER_3, net, TEXT_PARAM_END);
    for (const PerfOverlay& overlay : s_perfOverlays)
        CtlTextSetCoded(FrameGetChild(overlay.frameId, 0), text);
}

void PerfOnTimer(const EventHdr*, const void*)
{
    PerfRefresh();
    // Each run sets the next one, so the chain goes on until the last overlay kills the timer.
    // PerfRefreshNow calls PerfRefresh directly and leaves the timer as it is.
    EventTimerSet(PERF_REFRESH_SECONDS, PerfOnTimer, 0);
}

void PerfCreateGraph()
{
    ASSERT_MSG(!s_perfGraph, "!s_perfGraph");
    // Names, colours and the samples in PerfSample belong together by index; a new curve needs an
    // entry in all three and a higher count in the create call.
    static const char16_t* const names[] = {u"Sounds", u"Streams", u"Scripts", u"Memory",
                                            u"Cache Misses"};
    static const uint32_t colors[] = {0xff00ff00, 0xffffff40, 0xff8080ff, 0xffff0000, 0xffff00ff};
    const float range[2] = {0, 100};
    s_perfGraph = GrPerfGraphCreate(u"Sounds", 5, names, colors, range, 0, nullptr);
    // No delay for the first run, so a new overlay does not stay without text for a whole second.
    EventTimerSet(0, PerfOnTimer, 0);
}

void PerfSample()
{
    if (!s_perfGraph)
        return;
    // The cache size is turned from bytes into units of 1 << 20 to suit the 0 to 100 range:
    // 5242880 bytes become 5.
    const float samples[5] = {float(SndGetStat(SND_STAT_SOUNDS)),
                              float(SndGetStat(SND_STAT_STREAMS)),
                              float(SndGetStat(SND_STAT_SCRIPTS)),
                              float(SndGetStat(SND_STAT_CACHE_BYTES)) / float(1 << 20),
                              float(SndGetStat(SND_STAT_DECODES))};
    GrPerfGraphAddSample(s_perfGraph, samples);
}

} // namespace

int32_t PerfProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_RENDER);
            const uint32_t text =
                FrameCreate(hdr->frameId, PERF_TEXT_STYLES, 0, CtlTextProc, nullptr, nullptr);
            FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
            s_perfOverlays.push_back({hdr->frameId});
            // Tested after the push, so a size of 1 means that this is the first overlay.
            if (s_perfOverlays.size() == 1)
                PerfCreateGraph();
            return 0;
        }
        case FRAME_MSG_DESTROY: {
            const auto found =
                std::find_if(s_perfOverlays.begin(), s_perfOverlays.end(),
                             [&](const PerfOverlay& o) { return o.frameId == hdr->frameId; });
            // Guards the erase, which must not be given the end iterator.
            ASSERT_MSG(found != s_perfOverlays.end(), "frameId == prop->frameId");
            s_perfOverlays.erase(found);
            if (s_perfOverlays.empty()) {
                // Same callback and parameter as in EventTimerSet, so this ends the running chain.
                // The handle is set to null below so that the next first overlay can create a
                // graph again.
                EventTimerKill(PerfOnTimer, 0);
                HandleCloseSafe(s_perfGraph);
                s_perfGraph = nullptr;
            }
            return 0;
        }
        case FRAME_MSG_RENDER:
            PerfSample();
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

bool PerfHasGraph()
{
    return s_perfGraph != nullptr;
}

unsigned PerfGetOverlayCount()
{
    return unsigned(s_perfOverlays.size());
}

void PerfRefreshNow()
{
    PerfRefresh();
}
