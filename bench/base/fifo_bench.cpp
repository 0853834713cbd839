// The pointer fifo's push and pop beside std::deque<void*>: a queue that
// stays short (push one, pop one) and one that fills to 4,096 entries and
// drains. Build without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
//   --benchmark_filter=Fifo
#include "base/rtl/fifo.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace {

const unsigned FIFOBENCH_FILL = 4096;

void* FifobenchValue(uintptr_t i)
{
    return reinterpret_cast<void*>(i);
}

void FifobenchPush(CFifoPtr* fifo, void* value)
{
    FifoPtrSetCapacity(fifo, fifo->Count() + 1, fifo->Count() + 1);
    (*fifo)[fifo->Count() - 1] = value;
}

void* FifobenchPop(CFifoPtr* fifo)
{
    void* value = fifo->Peek();
    FifoPtrSetCapacity(fifo, fifo->Capacity(), fifo->Count() - 1);
    return value;
}

void BM_FifoPtrShort(benchmark::State& state)
{
    CFifoPtr fifo;
    uintptr_t i = 0;
    for (auto _ : state) {
        FifobenchPush(&fifo, FifobenchValue(++i));
        benchmark::DoNotOptimize(FifobenchPop(&fifo));
    }
}
BENCHMARK(BM_FifoPtrShort);

void BM_FifoDequeShort(benchmark::State& state)
{
    std::deque<void*> deque;
    uintptr_t i = 0;
    for (auto _ : state) {
        deque.push_back(FifobenchValue(++i));
        benchmark::DoNotOptimize(deque.front());
        deque.pop_front();
    }
}
BENCHMARK(BM_FifoDequeShort);

void BM_FifoPtrFillDrain(benchmark::State& state)
{
    for (auto _ : state) {
        CFifoPtr fifo;
        for (uintptr_t i = 0; i < FIFOBENCH_FILL; ++i)
            FifobenchPush(&fifo, FifobenchValue(i));
        while (fifo.Count())
            benchmark::DoNotOptimize(FifobenchPop(&fifo));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FIFOBENCH_FILL);
}
BENCHMARK(BM_FifoPtrFillDrain);

void BM_FifoDequeFillDrain(benchmark::State& state)
{
    for (auto _ : state) {
        std::deque<void*> deque;
        for (uintptr_t i = 0; i < FIFOBENCH_FILL; ++i)
            deque.push_back(FifobenchValue(i));
        while (!deque.empty()) {
            benchmark::DoNotOptimize(deque.front());
            deque.pop_front();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FIFOBENCH_FILL);
}
BENCHMARK(BM_FifoDequeFillDrain);

} // namespace
