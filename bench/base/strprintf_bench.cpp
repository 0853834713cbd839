// The string library's printf engine against the C++ standard library on the
// same inputs: the C library's snprintf / swprintf, and std::format where the
// standard library has it. Build without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
#include "base/rtl/rtlstr.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>
#if __has_include(<format>)
#include <format>
// Set only where the header exists. It gates the std::format benchmarks at the end, together with
// their registration.
#define TL_HAVE_STD_FORMAT 1
#endif

namespace {

// Counted in characters, not bytes: the char16_t buffer takes 512 bytes. Apart from the truncation
// pair, which has its own 16-byte buffers, the outputs fit with room to spare.
const unsigned BUF_CHARS = 256;

// The inputs: a typical log line, integers, floating values, padded strings.
const char* const s_module = "ArchiveMgr";
// The same ten letters in each character type, so that the wide runs print the same text as the
// narrow ones.
const char16_t* const s_moduleW = u"ArchiveMgr";
const wchar_t* const s_moduleWc = L"ArchiveMgr";
// Has six hex digits, so %08x must add two zeros: 001a2b3c.
const unsigned s_fileId = 0x1A2B3C;
// Negative, so that the sign is part of the work.
const int s_count = -12345;
// One value for each conversion, in this order: %.3f gives 3.142, %g gives 0.000123456 and %e
// gives 6.022141e+23.
const double s_values[3] = {3.14159265, 0.000123456, 6.02214076e23};

// The line printed is "(42) ArchiveMgr: file 001a2b3c has -12345 streams" and a line end, 51
// characters in all. The other log line benchmarks produce the same text, so their times compare
// directly.
void BM_LogLine_Str(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = StrPrintfA(buf, BUF_CHARS, "(%u) %s: file %08x has %d streams\r\n", 42u, s_module,
                           s_fileId, s_count);
        // Both the length and the buffer are marked as used. Without that the compiler may drop or
        // simplify a standard formatting call whose output is never read.
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_LogLine_Snprintf(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = std::snprintf(buf, BUF_CHARS, "(%u) %s: file %08x has %d streams\r\n", 42u,
                              s_module, s_fileId, s_count);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Integers_Str(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        // 4000000000 is above the largest 32-bit int and so needs %u, and the last value needs 64
        // bits and so %lld. The same file id is printed bare as 1a2b3c and then padded in capitals
        // as 001A2B3C.
        int n = StrPrintfA(buf, BUF_CHARS, "%d %u %x %08X %lld", s_count, 4000000000u, s_fileId,
                           s_fileId, -1234567890123LL);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Integers_Snprintf(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = std::snprintf(buf, BUF_CHARS, "%d %u %x %08X %lld", s_count, 4000000000u, s_fileId,
                              s_fileId, -1234567890123LL);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Floats_Str(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = StrPrintfA(buf, BUF_CHARS, "%.3f %g %e", s_values[0], s_values[1], s_values[2]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Floats_Snprintf(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = std::snprintf(buf, BUF_CHARS, "%.3f %g %e", s_values[0], s_values[1], s_values[2]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// The ten-letter name is padded to 20 on the right, then on the left, then cut to "Arch" by the
// precision. With brackets and bars that makes 48 characters.
void BM_Padded_Str(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = StrPrintfA(buf, BUF_CHARS, "[%-20s|%20s|%.4s]", s_module, s_module, s_module);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Padded_Snprintf(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        int n = std::snprintf(buf, BUF_CHARS, "[%-20s|%20s|%.4s]", s_module, s_module, s_module);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// Wide output: UTF-16 here, the C library's 32-bit wchar_t there.
void BM_Wide_Str(benchmark::State& state)
{
    char16_t buf[BUF_CHARS];
    for (auto _ : state) {
        // In a wide format the engine's %s takes char16_t text, so the wide name is passed.
        int n = StrPrintf(buf, BUF_CHARS, u"(%u) %s: file %08x has %d streams\r\n", 42u, s_moduleW,
                          s_fileId, s_count);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Wide_Swprintf(benchmark::State& state)
{
    wchar_t buf[BUF_CHARS];
    for (auto _ : state) {
        // Standard C reads %s as narrow text even in a wide format, so the wide name needs %ls.
        // Unlike snprintf, swprintf returns a negative value when the buffer is too small, but 51
        // characters fit easily in 256.
        int n = std::swprintf(buf, BUF_CHARS, L"(%u) %ls: file %08x has %d streams\r\n", 42u,
                              s_moduleWc, s_fileId, s_count);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// A wide text printed from a narrow format (the log's "(%u) %S\r\n").
void BM_CrossWidth_Str(benchmark::State& state)
{
    char buf[BUF_CHARS];
    // Through a plain pointer: the compiler's C printf check does not know
    // the engine's narrow %S (wide text).
    int (*printNarrow)(char*, unsigned, const char*, ...) = StrPrintfA;
    for (auto _ : state) {
        int n = printNarrow(buf, BUF_CHARS, "(%u) %S\r\n", 7u, s_moduleW);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_CrossWidth_Snprintf(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        // %ls converts each wide character to the multibyte encoding of the current locale. The
        // name is plain ASCII, so it comes out one byte per letter.
        int n = std::snprintf(buf, BUF_CHARS, "(%u) %ls\r\n", 7u, s_moduleWc);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// Text longer than the buffer: both cut it.
void BM_Truncated_Str(benchmark::State& state)
{
    // The full text has 39 characters. A 16-byte buffer holds 15 and the terminator, "ArchiveMgr
    // Arch", so the cut falls inside the second name and the number lies wholly beyond it.
    char buf[16];
    for (auto _ : state) {
        int n = StrPrintfA(buf, sizeof(buf), "%s %s %s %d", s_module, s_module, s_module, s_count);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Truncated_Snprintf(benchmark::State& state)
{
    char buf[16];
    size_t size = sizeof(buf); // not a constant, so the compiler does not warn of the cut
    benchmark::DoNotOptimize(size);
    for (auto _ : state) {
        // snprintf still returns the full length, 39, and not the 15 characters stored.
        int n = std::snprintf(buf, size, "%s %s %s %d", s_module, s_module, s_module, s_count);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// Benchmarks run in the order of registration, so each engine run is reported directly beside its
// C library counterpart.
BENCHMARK(BM_LogLine_Str);
BENCHMARK(BM_LogLine_Snprintf);
BENCHMARK(BM_Integers_Str);
BENCHMARK(BM_Integers_Snprintf);
BENCHMARK(BM_Floats_Str);
BENCHMARK(BM_Floats_Snprintf);
BENCHMARK(BM_Padded_Str);
BENCHMARK(BM_Padded_Snprintf);
BENCHMARK(BM_Wide_Str);
BENCHMARK(BM_Wide_Swprintf);
BENCHMARK(BM_CrossWidth_Str);
BENCHMARK(BM_CrossWidth_Snprintf);
BENCHMARK(BM_Truncated_Str);
BENCHMARK(BM_Truncated_Snprintf);

#ifdef TL_HAVE_STD_FORMAT
void BM_LogLine_StdFormat(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        // format_to_n writes no terminator. The limit of 255 keeps one place free, so the zero
        // stored through r.out, just past the last character written, stays inside the buffer even
        // when the text is cut.
        auto r = std::format_to_n(buf, BUF_CHARS - 1, "({}) {}: file {:08x} has {} streams\r\n",
                                  42u, s_module, s_fileId, s_count);
        *r.out = 0;
        // r.size is the length before any cut, the counterpart of snprintf's return value.
        benchmark::DoNotOptimize(r.size);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Integers_StdFormat(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        // The types come from the arguments, so neither the unsigned nor the 64-bit value needs a
        // length or sign letter. The text equals that of the printf versions.
        auto r = std::format_to_n(buf, BUF_CHARS - 1, "{} {} {:x} {:08X} {}", s_count, 4000000000u,
                                  s_fileId, s_fileId, -1234567890123LL);
        *r.out = 0;
        benchmark::DoNotOptimize(r.size);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Floats_StdFormat(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        auto r = std::format_to_n(buf, BUF_CHARS - 1, "{:.3f} {:g} {:e}", s_values[0], s_values[1],
                                  s_values[2]);
        *r.out = 0;
        benchmark::DoNotOptimize(r.size);
        benchmark::DoNotOptimize(buf);
    }
}

void BM_Padded_StdFormat(benchmark::State& state)
{
    char buf[BUF_CHARS];
    for (auto _ : state) {
        // < and > stand for printf's %-20s and %20s. The right alignment must be spelled out,
        // because std::format aligns strings to the left by default.
        auto r = std::format_to_n(buf, BUF_CHARS - 1, "[{:<20}|{:>20}|{:.4}]", s_module, s_module,
                                  s_module);
        *r.out = 0;
        benchmark::DoNotOptimize(r.size);
        benchmark::DoNotOptimize(buf);
    }
}

// Registered inside the conditional block, since these functions exist only there. They run after
// the printf benchmarks.
BENCHMARK(BM_LogLine_StdFormat);
BENCHMARK(BM_Integers_StdFormat);
BENCHMARK(BM_Floats_StdFormat);
BENCHMARK(BM_Padded_StdFormat);
#endif

} // namespace
