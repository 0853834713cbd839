// grtrace: runs the graphics layer over the recording back end through a
// device's life (creation, validation, clear-and-present frames with the
// frame-time graph and a graph of its own, the release of that graph and the
// device's end) and prints the records of each flush, queue by queue.
//
// Usage: grtrace [--frames N]   (N clear-and-present frames, 2 by default)
//
// Exit code 0 when the back end saw only well-formed records, 1 otherwise
// (the problems are listed after the trace), 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gr/grdev.h"
#include "engine/gr/record/grddirecord.h"

namespace {

size_t s_printed;

// Prints the calls recorded since the last print; queue calls of one device
// in rising queue order make one flush.
void PrintNew(const char* step)
{
    const std::vector<DdiRecord::Call>& calls = DdiRecord::Calls();
    printf("%s\n", step);
    int lastQueue = int(GR_QUEUES);
    uint32_t lastDevice = 0;
    unsigned flush = 0;
    for (size_t i = s_printed; i < calls.size(); ++i) {
        const DdiRecord::Call& call = calls[i];
        if (call.queue == DdiRecord::QUEUE_DIRECT) {
            printf("  direct to device %u, result %u\n", call.deviceId, call.result);
            lastQueue = int(GR_QUEUES);
        } else {
            if (call.queue <= lastQueue || call.deviceId != lastDevice)
                printf("  flush %u of device %u\n", ++flush, call.deviceId);
            printf("    queue %d, result %u\n", call.queue, call.result);
            lastQueue = call.queue;
            lastDevice = call.deviceId;
        }
        const char* indent = call.queue == DdiRecord::QUEUE_DIRECT ? "    " : "      ";
        for (const DdiRecord::Record& record : call.records)
            printf("%s%s\n", indent, DdiRecord::FormatRecord(record).c_str());
    }
    if (s_printed == calls.size())
        printf("  (nothing reached the back end)\n");
    s_printed = calls.size();
}

} // namespace

int main(int argc, char** argv)
{
    unsigned frames = 2;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            char* end;
            unsigned long n = strtoul(argv[++i], &end, 10);
            if (*end || n > 100) {
                fprintf(stderr, "grtrace: --frames takes a number up to 100\n");
                return 2;
            }
            frames = unsigned(n);
        } else {
            fprintf(stderr, "usage: grtrace [--frames N]\n");
            return 2;
        }
    }

    DdiRecord::Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        fprintf(stderr, "grtrace: the device could not be created\n");
        return 1;
    }
    PrintNew("create device");

    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetTitle(device, u"grtrace");
    GrDeviceValidate(device);
    PrintNew("validate");

    const char16_t* series[] = {u"Load"};
    const uint32_t colors[] = {0xFF00FF00};
    const float range[2] = {0, 100};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Trace", 1, series, colors, range, 0, nullptr);
    const uint32_t color = 0xFF203040;
    for (unsigned frame = 0; frame < frames; ++frame) {
        if (frame == 1) {
            // The graph the device built goes: its id is freed there first.
            HandleClose(graph);
            graph = nullptr;
        }
        GrDeviceSetViewport(device, {0, 0, 1, 1});
        GrDeviceClear(device, 0x3, &color);
        if (graph) {
            const float sample = 10.0f * float(frame + 1);
            GrPerfGraphAddSample(graph, &sample);
        }
        GrDevicePresent(device);
        std::string step = "frame " + std::to_string(frame + 1) + ": clear and present";
        PrintNew(step.c_str());
    }
    HandleCloseSafe(graph);

    HandleClose(device);
    PrintNew("close device");

    if (!DdiRecord::Errors().empty()) {
        printf("back-end problems:\n");
        for (const std::string& error : DdiRecord::Errors())
            printf("  %s\n", error.c_str());
        return 1;
    }
    return 0;
}
