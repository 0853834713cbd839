// What a game's load time is made of: opening the content archive, reading
// small files at random and in order, and committing one changed file, at
// 10,000, 100,000 and 300,000 files of about 1 KiB (the archive then holds
// about 10, 105 and 315 MB). SQLite (one table of blobs keyed by id, its
// defaults) does the same work on the same content beside it. The content is
// built once per size in a temporary folder and removed at exit. Build
// without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
//   --benchmark_filter=Load
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/exe/arcmgr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t CONTENT_BYTES = 1000;

std::vector<uint8_t> Content(uint32_t id)
{
    std::vector<uint8_t> data(CONTENT_BYTES + id % 97);
    std::mt19937 rng(id);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    return data;
}

struct CLoadFiles
{
    std::string folder;
    std::string archivePosix;
    std::string databasePosix;
    char16_t archivePath[MAX_PATH];
};

std::map<uint32_t, CLoadFiles>& Built()
{
    static std::map<uint32_t, CLoadFiles> s_built;
    return s_built;
}

void RemoveBuilt()
{
    for (auto& [count, files] : Built())
        std::filesystem::remove_all(files.folder);
}

bool BuildArchive(CLoadFiles* files, uint32_t count)
{
    unsigned error;
    CArcFileObj* archive = ArchiveMgrOpenArchive(files->archivePath,
                                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    ArchiveMgrSetOption(archive, false);
    for (uint32_t id = 1; id <= count; ++id) {
        const std::vector<uint8_t> data = Content(id);
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(archive, id, 0, data.data(), uint32_t(data.size()), true, &opened);
        ArchiveMgrCloseFile(archive, id, 0, &opened);
    }
    ArchiveMgrSetOption(archive, true);
    ArchiveMgrWaitIdle(archive);
    ArchiveMgrCloseArchive(archive);
    return true;
}

bool BuildDatabase(const CLoadFiles& files, uint32_t count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(files.databasePosix.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "CREATE TABLE files(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO files VALUES(?, ?)", -1, &insert, nullptr);
    for (uint32_t id = 1; id <= count; ++id) {
        const std::vector<uint8_t> data = Content(id);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_blob(insert, 2, data.data(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The archive and the database of `count` files, built on first use.
const CLoadFiles* Files(benchmark::State& state, uint32_t count)
{
    auto found = Built().find(count);
    if (found != Built().end())
        return &found->second;
    char folder[] = "/tmp/tl-load-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return nullptr;
    }
    if (Built().empty())
        atexit(RemoveBuilt);
    CLoadFiles& files = Built()[count];
    files.folder = folder;
    files.archivePosix = files.folder + "/content.dat";
    files.databasePosix = files.folder + "/content.db";
    char16_t wide[MAX_PATH];
    OsPathFromPosix(wide, files.archivePosix.c_str(), MAX_PATH);
    PathFromString(files.archivePath, wide, MAX_PATH);
    if (!BuildArchive(&files, count) || !BuildDatabase(files, count)) {
        state.SkipWithError("cannot build the content");
        return nullptr;
    }
    return &files;
}

CArcFileObj* OpenArchive(const CLoadFiles& files, unsigned flags)
{
    unsigned error;
    return ArchiveMgrOpenArchive(files.archivePath, flags, &error, nullptr);
}

// One whole read of a file: open, wait for the content, give it back, close.
size_t ReadOne(CArcFileObj* archive, uint32_t id)
{
    CArcStream* opened = nullptr;
    if (!ArchiveMgrOpenFile(archive, id, 0, FILE_OPEN_READ, &opened))
        return 0;
    uint32_t bytes = 0;
    void* data = ArchiveMgrReadFile(archive, id, 0, &bytes, opened);
    benchmark::DoNotOptimize(data);
    ArchiveMgrReleaseData(data);
    ArchiveMgrCloseFile(archive, id, 0, &opened);
    return bytes;
}

size_t SqlReadOne(sqlite3_stmt* select, uint32_t id)
{
    sqlite3_bind_int64(select, 1, id);
    size_t bytes = 0;
    if (sqlite3_step(select) == SQLITE_ROW) {
        const void* data = sqlite3_column_blob(select, 0);
        benchmark::DoNotOptimize(data);
        bytes = size_t(sqlite3_column_bytes(select, 0));
    }
    sqlite3_reset(select);
    return bytes;
}

sqlite3* SqlOpen(const CLoadFiles& files, sqlite3_stmt** select)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(files.databasePosix.c_str(), &db) != SQLITE_OK)
        return nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM files WHERE id = ?", -1, select, nullptr);
    return db;
}

void Finish(benchmark::State& state, size_t bytes)
{
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_Load_ArchiveOpen(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    std::mt19937 rng(1);
    size_t bytes = 0;
    for (auto _ : state) {
        CArcFileObj* archive = OpenArchive(*files, FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
        if (!archive) {
            state.SkipWithError("cannot open the archive");
            return;
        }
        bytes += ReadOne(archive, 1 + rng() % count);
        ArchiveMgrCloseArchive(archive);
    }
    Finish(state, bytes);
}

void BM_Load_SqliteOpen(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    std::mt19937 rng(1);
    size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3* db = SqlOpen(*files, &select);
        bytes += SqlReadOne(select, 1 + rng() % count);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    Finish(state, bytes);
}

// range(1): 0 reads at random, 1 in order of id.
void BM_Load_ArchiveRead(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    CArcFileObj* archive = OpenArchive(*files, FILE_OPEN_READ | FILE_OPEN_SHARED_READ);
    if (!archive) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    const bool sequential = state.range(1) != 0;
    std::mt19937 rng(2);
    uint32_t next = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        next = sequential ? next % count + 1 : 1 + rng() % count;
        bytes += ReadOne(archive, next);
    }
    ArchiveMgrCloseArchive(archive);
    Finish(state, bytes);
}

void BM_Load_SqliteRead(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    sqlite3_stmt* select = nullptr;
    sqlite3* db = SqlOpen(*files, &select);
    const bool sequential = state.range(1) != 0;
    std::mt19937 rng(2);
    uint32_t next = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        next = sequential ? next % count + 1 : 1 + rng() % count;
        bytes += SqlReadOne(select, next);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    Finish(state, bytes);
}

// One changed file and the commit that records it, on the disk.
void BM_Load_ArchiveCommit(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    CArcFileObj* archive = OpenArchive(*files, FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    std::mt19937 rng(3);
    for (auto _ : state) {
        const uint32_t id = 1 + rng() % count;
        const std::vector<uint8_t> data = Content(id);
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(archive, id, 0, data.data(), uint32_t(data.size()), true, &opened);
        ArchiveMgrCloseFile(archive, id, 0, &opened);
        ArchiveMgrWaitIdle(archive);
    }
    ArchiveMgrCloseArchive(archive);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Load_SqliteCommit(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    sqlite3* db = nullptr;
    sqlite3_open(files->databasePosix.c_str(), &db);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE files SET data = ? WHERE id = ?", -1, &update, nullptr);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const uint32_t id = 1 + rng() % count;
        const std::vector<uint8_t> data = Content(id);
        sqlite3_bind_blob(update, 1, data.data(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, id);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

const int64_t SIZES[] = {10000, 100000, 300000};

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t count : SIZES)
        b->Arg(count);
}

void SizesAndOrders(benchmark::internal::Benchmark* b)
{
    for (int64_t count : SIZES) {
        b->Args({count, 0});
        b->Args({count, 1});
    }
}

} // namespace

BENCHMARK(BM_Load_ArchiveOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_ArchiveRead)->Apply(SizesAndOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteRead)->Apply(SizesAndOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Load_ArchiveCommit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteCommit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
