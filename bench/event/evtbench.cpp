// Event throughput: posting messages into a context's queue and dispatching
// them to a handler; and the round trip of a task through the worker threads.
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

uint64_t s_handled;

void OnMessage(const EventHdr*, const void*)
{
    ++s_handled;
}

void OnStart(const EventHdr*, const void*)
{
    EventSetHandler(EVENT_MESSAGE, OnMessage, 0);
}

// Posts a batch of messages and drains it through the context's handlers.
void BM_EventPostAndDispatch(benchmark::State& state)
{
    EventContext* context =
        EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
    PropContextSet(context->m_property);
    EventDispatchQueue(context); // runs the start handler
    const unsigned batch = unsigned(state.range(0));
    const unsigned bytes = unsigned(state.range(1));
    std::string payload(bytes, 'p');
    s_handled = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < batch; ++i)
            EventPostMessage(context, 1, i, payload.data(), bytes);
        EventDispatchQueue(context);
    }
    state.SetItemsProcessed(int64_t(s_handled));
    EventQueueAppend(&context->m_queue, EVENT_QUIT, 0, nullptr);
    EventDispatchQueue(context);
    EventContextEnd(context);
    PropContextSet(nullptr);
}
BENCHMARK(BM_EventPostAndDispatch)->Args({1, 16})->Args({64, 16})->Args({64, 1024});

void Notify(ExeFile*, unsigned, ExeIoCompletion*, void**)
{
}

// Queues a completion marker and waits until a worker has run it.
void BM_TaskRoundTrip(benchmark::State& state)
{
    char folder[] = "/tmp/tl_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string posix = std::string(folder) + "/tasks.bin";
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, posix.c_str(), MAX_PATH);
    unsigned error;
    ExeFile* file = ExeFileOpen(path, Notify, &error, EXE_FILE_OPEN_CREATE, nullptr, nullptr,
                                nullptr);
    for (auto _ : state) {
        unsigned key = ExeFileFlush(file, 1, nullptr);
        ExeWaitTask(file, key, EXE_INFINITE);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    unlink(posix.c_str());
    rmdir(folder);
}
BENCHMARK(BM_TaskRoundTrip)->UseRealTime();

} // namespace
