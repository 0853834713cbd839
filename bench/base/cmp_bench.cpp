// Compression and decompression throughput of the compressed stream format
// against zlib (level 6, its default, and level 1) on the same corpus: text
// generated from a few words, fixed-width binary records, incompressible
// noise and real text (the project's own), each 1 MiB, plus a
// changed version of the text compressed as a delta against the original.
// The counter "ratio" is compressed / original size. Build without the
// sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base --benchmark_filter=Cmp
#include "base/compress/cmpapi.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;
const size_t CORPUS_BYTES = 1 << 20;

Bytes Text()
{
    static const char* const words[] = {
        "the ",     "archive ", "stream ",  "of ",   "content ", "player ",   "walks ",
        "into ",    "a ",       "map ",     "and ",  "reads ",   "files\n",   "by id ",
        "quickly ", "while ",   "servers ", "send ", "their ",   "messages ", "; ",
        "guild ",   "trade ",   "skill ",   "bar ",  "with ",    "texture ",  "model "};
    std::mt19937 rng(7);
    std::string text;
    while (text.size() < CORPUS_BYTES)
        text += words[rng() % (sizeof(words) / sizeof(words[0]))];
    return Bytes(text.begin(), text.begin() + long(CORPUS_BYTES));
}

Bytes Records()
{
    Bytes data(CORPUS_BYTES);
    std::mt19937 rng(8);
    for (size_t i = 0; i < data.size(); i += 16) {
        const uint32_t id = uint32_t(i / 16) * 3 + (rng() % 3);
        for (unsigned b = 0; b < 4; ++b)
            data[i + b] = uint8_t(id >> (8 * b));
        for (unsigned b = 4; b < 16; ++b)
            data[i + b] = uint8_t(b < 8 ? rng() % 4 : (id ^ b) & 0x1f);
    }
    return data;
}

Bytes Noise()
{
    Bytes data(CORPUS_BYTES);
    std::mt19937 rng(9);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    return data;
}

// Real text: the project's own prose and sources (its Markdown files, then
// the sources of base/, engine/ and game/ by path), 1 MiB of them. Generated
// text of a few repeated words flatters every coder's match search.
Bytes RealText()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    const fs::path root = TL_SOURCE_DIR;
    for (const char* dir : {"base", "engine", "game"})
        for (const auto& entry : fs::recursive_directory_iterator(root / dir))
            if (entry.is_regular_file() &&
                (entry.path().extension() == ".cpp" || entry.path().extension() == ".h"))
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<fs::path> prose;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        // Build folders and hidden ones hold no prose of the project's.
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0))
            it.disable_recursion_pending();
        else if (it->is_regular_file() && it->path().extension() == ".md")
            prose.push_back(it->path());
    }
    std::sort(prose.begin(), prose.end());
    files.insert(files.begin(), prose.begin(), prose.end());
    Bytes text;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        text.insert(text.end(), std::istreambuf_iterator<char>(in), {});
        if (text.size() >= CORPUS_BYTES)
            break;
    }
    text.resize(CORPUS_BYTES, ' ');
    return text;
}

const Bytes& Corpus(int which)
{
    static const Bytes s_corpus[4] = {Text(), Records(), Noise(), RealText()};
    return s_corpus[which];
}

const char* const s_corpusNames[4] = {"text", "records", "noise", "real text"};

void Finish(benchmark::State& state, size_t original, size_t compressed)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(original));
    state.counters["ratio"] = double(compressed) / double(original);
    state.SetLabel(s_corpusNames[state.range(0)]);
}

void BM_Cmp_Compress(benchmark::State& state)
{
    const Bytes& data = Corpus(int(state.range(0)));
    Bytes out(data.size());
    uint32_t bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
        benchmark::DoNotOptimize(bytes);
    }
    Finish(state, data.size(), bytes);
}

void BM_Cmp_Decompress(benchmark::State& state)
{
    const Bytes& data = Corpus(int(state.range(0)));
    Bytes stream(data.size()), out(data.size());
    uint32_t bytes = 0;
    CmpCompress(stream.data(), &bytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    for (auto _ : state) {
        const bool ok =
            CmpDecompress(out.data(), uint32_t(out.size()), stream.data(), bytes, nullptr, 0);
        benchmark::DoNotOptimize(ok);
    }
    Finish(state, data.size(), bytes);
}

void BM_Cmp_Compress_Zlib(benchmark::State& state)
{
    const Bytes& data = Corpus(int(state.range(0)));
    Bytes out(compressBound(uLong(data.size())));
    uLongf bytes = 0;
    for (auto _ : state) {
        bytes = uLongf(out.size());
        compress2(out.data(), &bytes, data.data(), uLong(data.size()), int(state.range(1)));
        benchmark::DoNotOptimize(bytes);
    }
    Finish(state, data.size(), bytes);
}

void BM_Cmp_Decompress_Zlib(benchmark::State& state)
{
    const Bytes& data = Corpus(int(state.range(0)));
    Bytes stream(compressBound(uLong(data.size()))), out(data.size());
    uLongf bytes = uLongf(stream.size());
    compress2(stream.data(), &bytes, data.data(), uLong(data.size()), int(state.range(1)));
    for (auto _ : state) {
        uLongf outBytes = uLongf(out.size());
        uncompress(out.data(), &outBytes, stream.data(), bytes);
        benchmark::DoNotOptimize(outBytes);
    }
    Finish(state, data.size(), bytes);
}

// A new version of the text: edits every 4 KiB and an inserted block.
void BM_Cmp_CompressDelta(benchmark::State& state)
{
    const Bytes& old = Corpus(0);
    Bytes data = old;
    for (size_t i = 0; i < data.size(); i += 4096)
        data[i] ^= 0x20;
    data.insert(data.begin() + 300000, old.begin() + 700000, old.begin() + 720000);
    Bytes out(data.size());
    uint32_t bytes = 0;
    for (auto _ : state) {
        CmpCompress(out.data(), &bytes, data.data(), uint32_t(data.size()), old.data(),
                    uint32_t(old.size()), 0);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = double(bytes) / double(data.size());
}

} // namespace

BENCHMARK(BM_Cmp_Compress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmp_Compress_Zlib)->ArgsProduct({{0, 1, 2, 3}, {1, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmp_Decompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmp_Decompress_Zlib)->ArgsProduct({{0, 1, 2, 3}, {6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmp_CompressDelta)->Unit(benchmark::kMillisecond);
