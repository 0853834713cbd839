// evtreplay: replays an event record file through a playback context and
// prints the events its handlers see, one line each; compares the trace with
// a golden file. --record makes a record file of a short live run with the
// program's own recorder.
//
//   evtreplay FILE [--golden TRACE] [--write-golden TRACE]
//   evtreplay --record FILE [--steps N]
//
// Exit codes: 0 the trace matched (or was written), 1 it differs from the
// golden file, 2 usage or file errors.
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "engine/event/evtrec.h"
#include "base/os/win32/osansi.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string s_trace;

void Trace(const EventHdr* header, const void* data)
{
    char line[96];
    std::snprintf(line, sizeof(line), "event %u bytes %u%s%s", header->id, header->bytes,
                  (header->flags & EVENT_HDR_REPLAYED) ? " replayed" : "",
                  (header->flags & EVENT_HDR_SOURCE) ? " source" : "");
    s_trace += line;
    if (header->id == EVENT_DIVERGED) {
        const uint32_t* results = static_cast<const uint32_t*>(data);
        std::snprintf(line, sizeof(line), " recorded %08x%08x live %08x%08x", results[0],
                      results[1], results[2], results[3]);
        s_trace += line;
    }
    s_trace += "\n";
}

// The step result is the count of frames handled so far.
uint32_t s_frames;
void OnFrame(const EventHdr* header, const void* data)
{
    Trace(header, data);
    uint32_t* result = static_cast<uint32_t*>(header->out);
    result[0] = ++s_frames;
}

void OnStart(const EventHdr* header, const void* data)
{
    Trace(header, data);
    for (unsigned id = 0; id < EVENTS; ++id) {
        if (id != EVENT_TIMER && id != EVENT_START)
            EventSetHandler(id, id == EVENT_FRAME ? OnFrame : Trace, 0);
    }
}

void ToSystemPath(char16_t* dest, const char* path)
{
    OsPathFromPosix(dest, path, MAX_PATH);
}

int Record(const char* path, unsigned steps)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, name);
    uint32_t t = context->m_now;
    for (unsigned i = 0; i < steps; ++i) {
        // A key and a message in every other step.
        if (i % 2) {
            const uint32_t key[3] = {i, 0, 0};
            EventQueueAppend(&context->m_queue, EVENT_KEY_DOWN, sizeof(key), key);
            EventPostMessage(context, 1, i, "msg", 3);
        }
        EventContextStep(context, t += 16);
    }
    PropContextSet(context->m_property);
    EventContextPostQuit();
    EventContextStep(context, t + 16);
    PropContextSet(nullptr);
    return 0;
}

int Replay(const char* path)
{
    char16_t name[MAX_PATH];
    ToSystemPath(name, path);
    EventContext* context = EventContextInit(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK |
                                                 EVENT_CONTEXT_END_QUITS,
                                             OnStart, 0, nullptr, EventPlaybackOpen(name), nullptr);
    uint32_t t = context->m_now;
    while (EventContextStep(context, t += 16)) {
    }
    PropContextSet(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    EventRecordInstallHooks();
    const char* file = nullptr;
    const char* golden = nullptr;
    const char* writeGolden = nullptr;
    const char* record = nullptr;
    unsigned steps = 6;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--golden" && i + 1 < argc)
            golden = argv[++i];
        else if (arg == "--write-golden" && i + 1 < argc)
            writeGolden = argv[++i];
        else if (arg == "--record" && i + 1 < argc)
            record = argv[++i];
        else if (arg == "--steps" && i + 1 < argc)
            steps = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (!file && arg[0] != '-')
            file = argv[i];
        else {
            std::fprintf(stderr, "evtreplay: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (record)
        return Record(record, steps);
    if (!file) {
        std::fprintf(stderr, "usage: evtreplay FILE [--golden TRACE] [--write-golden TRACE]\n"
                             "       evtreplay --record FILE [--steps N]\n");
        return 2;
    }
    Replay(file);
    std::fputs(s_trace.c_str(), stdout);
    if (writeGolden) {
        std::ofstream out(writeGolden, std::ios::binary);
        out << s_trace;
        return out ? 0 : 2;
    }
    if (golden) {
        std::ifstream in(golden, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "evtreplay: cannot read '%s'\n", golden);
            return 2;
        }
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        if (expected != s_trace) {
            std::fprintf(stderr, "evtreplay: the trace differs from '%s'\n", golden);
            return 1;
        }
    }
    return 0;
}
