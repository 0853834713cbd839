// Runs an event context at 60 steps a second and reports how evenly it was
// paced: the step count, the mean period and the 99th percentile of the
// jitter (how far a period strays from 1/60 s).
//
//     eventpace [--seconds N] [--rate R] [--check]
//
// With --check the exit status is 1 when the steps came faster than the rate
// allows (by more than 2%) or half as slow again as it asks.
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "engine/event/event.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint64_t> s_stepCounts; // counter value at each frame event
uint32_t s_runMs;
uint32_t s_firstMs;

void OnFrame(const EventHdr*, const void*)
{
    s_stepCounts.push_back(ExeTimeGetCounter());
    uint32_t now = ExeTimeGetMs();
    if (s_stepCounts.size() == 1)
        s_firstMs = now;
    else if (ExeTimeDiff(now, s_firstMs) >= int32_t(s_runMs))
        EventQuit();
}

void OnStart(const EventHdr*, const void*)
{
    EventSetHandler(EVENT_FRAME, OnFrame, 0);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    unsigned rate = 60;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = unsigned(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--check"))
            check = true;
        else {
            std::fprintf(stderr, "usage: eventpace [--seconds N] [--rate R] [--check]\n");
            return 2;
        }
    }
    if (seconds <= 0 || !rate || rate > 10000) {
        std::fprintf(stderr, "eventpace: seconds must be positive and the rate 1 to 10000\n");
        return 2;
    }
    s_runMs = uint32_t(seconds * 1000);

    EventSetFrameRate(rate);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    ExeRun();

    if (s_stepCounts.size() < 3) {
        std::fprintf(stderr, "eventpace: only %zu steps ran\n", s_stepCounts.size());
        return 1;
    }
    const double frequency = double(ExeTimeGetCounterFrequency());
    const double targetMs = 1000.0 / rate;
    std::vector<double> periods, jitter;
    for (size_t i = 1; i < s_stepCounts.size(); ++i) {
        double ms = double(s_stepCounts[i] - s_stepCounts[i - 1]) * 1000.0 / frequency;
        periods.push_back(ms);
        jitter.push_back(std::fabs(ms - targetMs));
    }
    double total = double(s_stepCounts.back() - s_stepCounts.front()) * 1000.0 / frequency;
    double mean = total / double(periods.size());
    std::sort(jitter.begin(), jitter.end());
    double p99 = jitter[std::min(jitter.size() - 1, size_t(double(jitter.size()) * 0.99))];
    double expectedSteps = double(s_runMs) / targetMs + 1;

    std::printf("steps: %zu\n", s_stepCounts.size());
    std::printf("mean period: %.3f ms (target %.3f ms)\n", mean, targetMs);
    std::printf("99th percentile jitter: %.3f ms\n", p99);

    if (check) {
        // The rate is a limit: steps never come faster than it allows. On a
        // busy machine they may come later, so only a far slower pace (a
        // period lost every step) fails.
        const double count = double(s_stepCounts.size());
        bool meanOk = mean >= targetMs * 0.98 && mean <= targetMs * 1.5;
        bool countOk = count <= expectedSteps * 1.02 && count >= expectedSteps / 1.5;
        if (!meanOk || !countOk) {
            std::fprintf(stderr, "eventpace: pacing out of tolerance\n");
            return 1;
        }
    }
    return 0;
}
