// The cost of an archive commit with 100,000 files: the container rewriting
// its directory and table (in memory, writes counted and dropped), and the
// whole path through the file manager onto a real file (the two flushes to
// the disk included). Build without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
//   --benchmark_filter=Archive
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/exe/arcmgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>

namespace {

const uint32_t FILES = 100000;

// An owner that keeps no data: reads give zeros, writes are counted, and
// completions wait in a queue until pumped.
struct CNullOwner
{
    std::deque<unsigned> queue;
    uint64_t bytesWritten = 0;
    ArchiveContext* context = nullptr;

    static CNullOwner* Self(void* user) { return static_cast<CNullOwner*>(user); }
    static void Read(void*, uint64_t, void* buffer, uint32_t bytes) { memset(buffer, 0, bytes); }
    static void Write(void* user, uint64_t, const void*, uint32_t bytes)
    {
        Self(user)->bytesWritten += bytes;
    }
    static void Flush(void* user) { Self(user)->queue.push_back(ARCHIVE_STEP_FLUSHED); }
    static void Marker(void* user) { Self(user)->queue.push_back(ARCHIVE_STEP_MARKER); }

    void Pump()
    {
        while (!queue.empty()) {
            unsigned code = queue.front();
            queue.pop_front();
            ArchiveCommitStep(context, code);
        }
    }
};

void BM_ArchiveCommit100kFilesInMemory(benchmark::State& state)
{
    CNullOwner owner;
    ArchiveProcs procs{CNullOwner::Read,  CNullOwner::Read,  CNullOwner::Write,
                       CNullOwner::Write, CNullOwner::Flush, CNullOwner::Marker};
    owner.context = ArchiveOpen(0, true, procs, &owner, nullptr);
    owner.Pump();
    ArchiveSetAutoCommit(owner.context, false);
    const uint8_t byte = 1;
    for (uint32_t id = 1; id <= FILES; ++id)
        ArchiveWriteStream(owner.context, id, 0, &byte, 1, 0);
    ArchiveSetAutoCommit(owner.context, true);
    owner.Pump();

    uint32_t id = 1;
    for (auto _ : state) {
        // One change, and the commit that records it.
        owner.bytesWritten = 0;
        ArchiveWriteStream(owner.context, id, 0, &byte, 1, 0);
        owner.Pump();
        id = id % FILES + 1;
    }
    state.counters["bytes_per_commit"] = double(owner.bytesWritten);
    ArchiveClose(owner.context);
}
BENCHMARK(BM_ArchiveCommit100kFilesInMemory)->Unit(benchmark::kMillisecond);

void BM_ArchiveCommit100kFilesOnDisk(benchmark::State& state)
{
    char folder[] = "/tmp/tl-archive-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string posix = std::string(folder) + "/bench.dat";
    char16_t wide[MAX_PATH], full[MAX_PATH];
    OsPathFromPosix(wide, posix.c_str(), MAX_PATH);
    PathFromString(full, wide, MAX_PATH);
    unsigned error;
    CArcFileObj* archive =
        ArchiveMgrOpenArchive(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    ArchiveMgrSetOption(archive, false);
    const uint8_t byte = 1;
    for (uint32_t id = 1; id <= FILES; ++id) {
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(archive, id, 0, &byte, 1, true, &opened);
        ArchiveMgrCloseFile(archive, id, 0, &opened);
    }
    ArchiveMgrSetOption(archive, true);
    ArchiveMgrWaitIdle(archive);

    uint32_t id = 1;
    for (auto _ : state) {
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(archive, id, 0, &byte, 1, true, &opened);
        ArchiveMgrCloseFile(archive, id, 0, &opened);
        ArchiveMgrWaitIdle(archive);
        id = id % FILES + 1;
    }
    ArchiveMgrCloseArchive(archive);
    unlink(posix.c_str());
    rmdir(folder);
}
BENCHMARK(BM_ArchiveCommit100kFilesOnDisk)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
