// What a game's load time is made of: opening the content archive, reading
// small files at random and in order, and committing one changed file, at
// 10,000, 100,000 and 300,000 files of about 1 KiB (the archive then holds
// about 10, 105 and 315 MB). SQLite (one table of blobs keyed by id, its
// defaults) does the same work on the same content beside it. The content is
// built once per size in a temporary folder and removed at exit. Build
// The first open of the content in a fresh process (what a player waits for
// at start) is timed in a child process of this program, beside SQLite's. Build
// without the sanitizers for real numbers:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF
//   cmake --build build-bench --target bench_base && build-bench/bench_base
//   --benchmark_filter=Load
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/exe/arcmgr.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

// Runs the archive and SQLite through the same work on the same content: an open with one read,
// that open in a fresh process, reads from an open store, and commits of one change. Files builds
// both stores of a size on first request and keeps them in Built until exit, so the benchmarks of
// that size share them. For the fresh process, ColdOpenSeconds starts this program again with two
// environment variables set; their presence registers ColdOpenChild before main, and the child
// prints its time into a pipe that the parent reads.
extern char** environ;

namespace {

const uint32_t CONTENT_BYTES = 1000;

// The id alone decides size and bytes, since it seeds the generator, so a check can compute what a
// file should hold instead of storing it. Sizes run from 1000 to 1096 bytes: id 100 gives 1000 +
// 100 % 97 = 1003.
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

// A map keeps its elements in place as others are added, so the pointers Files hands out stay
// valid when a further size is built.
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
    // The option is off for the whole run of writes and goes back on before the wait for idle; the
    // archive is closed only after that wait.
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
    // One transaction holds all the inserts. Without it each insert would be a commit of its own,
    // and building 300,000 rows would take far longer.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO files VALUES(?, ?)", -1, &insert, nullptr);
    for (uint32_t id = 1; id <= count; ++id) {
        const std::vector<uint8_t> data = Content(id);
        sqlite3_bind_int64(insert, 1, id);
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The binding outlives this pass of the
        // loop, because sqlite3_reset does not clear it, while the vector is freed at the end of
        // the pass.
        sqlite3_bind_blob(insert, 2, data.data(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // The statement goes before the connection: sqlite3_close refuses to close while a prepared
    // statement is left.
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
    // A writable array and not a pointer to a literal, because mkdtemp writes the chosen name over
    // the X's.
    char folder[] = "/tmp/tl-load-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return nullptr;
    }
    // Registered just before the first entry goes in, so the handler runs once. The call to Built
    // in the condition has by then constructed the map, and exit undoes things in reverse order,
    // so RemoveBuilt still finds the map alive.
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
    // A file that does not open counts as 0 bytes. Content never makes fewer than 1000, so the
    // callers that compare sizes see this as a failure.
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
        // The length is taken before the reset below, which ends the life of the row and its blob
        // pointer. The reset also readies the statement for the next id.
        bytes = size_t(sqlite3_column_bytes(select, 0));
    }
    sqlite3_reset(select);
    return bytes;
}

// The caller owns both results and must finalize the statement before closing the connection.
// Preparing the select is also part of the cost of opening, as SQLite puts off reading the schema
// until a statement needs it.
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
    // BM_Load_SqliteOpen uses the same seed, so both stores are asked for the same sequence of
    // ids, each from 1 to count.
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

// The first open in a fresh process: a child of this program (started with
// the environment below) opens the content once, reads one file and prints
// how long that took; the benchmark times nothing else.
const char* const COLD_PATH_ENV = "TL_LOAD_BENCH_COLD_PATH";
const char* const COLD_KIND_ENV = "TL_LOAD_BENCH_COLD_KIND"; // "archive" or "sqlite"
// Marks the child's line, so the parent can find it among whatever the benchmark library prints to
// the same output.
const char* const COLD_REPORT = "tl-load-bench-cold";
// Serves both as the registered name and as the parent's filter, which is anchored at both ends so
// that the child runs this benchmark alone.
const char* const COLD_CHILD = "Load_ColdOpenChild";

// Never returns to the benchmark library and never iterates its state: the work is done once, by
// hand, and the process ends here. Both environment variables have to be set, as ColdOpenSeconds
// does.
void ColdOpenChild(benchmark::State&)
{
    const char* posix = std::getenv(COLD_PATH_ENV);
    const bool sqlite = std::strcmp(std::getenv(COLD_KIND_ENV), "sqlite") == 0;
    char16_t wide[MAX_PATH], path[MAX_PATH];
    OsPathFromPosix(wide, posix, MAX_PATH);
    PathFromString(path, wide, MAX_PATH);
    // The process id varies the file from child to child. The result is from 1 to 1000, which
    // exists in every size: process 4321 reads file 322.
    const uint32_t id = 1 + uint32_t(getpid()) % 1000;
    size_t bytes = 0;
    // The clock starts after the path conversions and stops after the close, so process start and
    // setup are left out for both stores.
    const auto start = std::chrono::steady_clock::now();
    if (sqlite) {
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        if (sqlite3_open(posix, &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT data FROM files WHERE id = ?", -1, &select, nullptr) ==
                SQLITE_OK)
            bytes = SqlReadOne(select, id);
        // If the open or the prepare failed, select is still null, which sqlite3_finalize accepts;
        // bytes then stays 0 and the child exits with 1.
        sqlite3_finalize(select);
        sqlite3_close(db);
    } else {
        unsigned error;
        if (CArcFileObj* archive = ArchiveMgrOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ,
                                                         &error, nullptr)) {
            bytes = ReadOne(archive, id);
            ArchiveMgrCloseArchive(archive);
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("%s %lld %zu\n", COLD_REPORT,
                (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(), bytes);
    // _exit does not flush stdio, so without this the report would be lost in the buffer of the
    // pipe.
    std::fflush(stdout);
    // Status 0 means the file came back at its full size; the parent takes any other status as a
    // failed run. _exit also skips the exit handlers.
    _exit(bytes == Content(id).size() ? 0 : 1);
}

// Evaluated during static initialization, so the benchmark is registered before main runs. In a
// normal run the path variable is unset, the right side is skipped, and the child benchmark does
// not exist.
[[maybe_unused]] const bool s_coldChild =
    std::getenv(COLD_PATH_ENV) && benchmark::RegisterBenchmark(COLD_CHILD, ColdOpenChild);

// Runs one child on `posix`; the seconds it reports, or a negative number
// when it failed.
double ColdOpenSeconds(const std::string& posix, const char* kind)
{
    int out[2];
    if (pipe(out))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; its error output goes to
    // /dev/null below, so only standard output reaches the parser.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(COLD_PATH_ENV) + "=" + posix);
    env.push_back(std::string(COLD_KIND_ENV) + "=" + kind);
    // The pointers are collected only once env has stopped growing. A push_back can move the
    // strings, and short ones hold their text inside themselves, so pointers taken earlier could
    // dangle. The list must end in a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--benchmark_filter=^") + COLD_CHILD + "$";
    // The first argument is only a name for display; the program started is the running one,
    // through /proc/self/exe, which ties this to Linux.
    char* argv[] = {const_cast<char*>("bench_base"), filter.data(), nullptr};
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its own copy of the write end. While it stays open, read never
    // reports the end of the data and the loop below would hang.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // The pipe is drained before the wait. In the other order, a child that filled the pipe would
    // block on writing while the parent waited for it to exit.
    for (ssize_t got; (got = read(out[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status))
        return -1;
    const size_t at = text.find(COLD_REPORT);
    if (at == std::string::npos)
        return -1;
    // strtod skips the space after the marker and stops at the one after the nanoseconds, so the
    // byte count is ignored: a line with 2500000 gives 0.0025 s.
    return std::strtod(text.c_str() + at + std::strlen(COLD_REPORT), nullptr) * 1e-9;
}

void ColdOpen(benchmark::State& state, bool sqlite)
{
    const uint32_t count = uint32_t(state.range(0));
    // The content is built here in the parent, before any child starts, so a child only opens
    // files that are already complete.
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    const std::string& posix = sqlite ? files->databasePosix : files->archivePosix;
    for (auto _ : state) {
        const double seconds = ColdOpenSeconds(posix, sqlite ? "sqlite" : "archive");
        if (seconds < 0) {
            state.SkipWithError("the first open failed");
            break;
        }
        // Only the child's own figure is recorded; the cost of starting the process and reading
        // the pipe stays out.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Load_ArchiveFirstOpen(benchmark::State& state)
{
    ColdOpen(state, false);
}

void BM_Load_SqliteFirstOpen(benchmark::State& state)
{
    ColdOpen(state, true);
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
        // In order, next goes from 0 to 1, 2 and so on up to count, then wraps: with 10,000 files,
        // 10000 % 10000 + 1 is 1 again. Both ways stay within the ids that were built.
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
    // The same seed as in BM_Load_ArchiveRead, so the random runs ask both stores for the same ids
    // in the same order.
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
    // Opened for reading as well as writing, because the checks before and after the timed loop
    // read a file back.
    CArcFileObj* archive = OpenArchive(*files, FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    // Writes the bytes the file was built with, so sizes in the shared content stay as they were.
    // The wait for idle puts the commit itself inside the timed part, and the size returned is
    // what the read-back has to match.
    auto commit = [archive](uint32_t id) {
        const std::vector<uint8_t> data = Content(id);
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(archive, id, 0, data.data(), uint32_t(data.size()), true, &opened);
        ArchiveMgrCloseFile(archive, id, 0, &opened);
        ArchiveMgrWaitIdle(archive);
        return data.size();
    };
    // A committed change reads back whole, before timing and after it.
    if (commit(1) != ReadOne(archive, 1))
        state.SkipWithError("the change did not commit");
    std::mt19937 rng(3);
    // Declared outside the loop so that the check after it can read back the last file committed.
    uint32_t id = 1;
    for (auto _ : state) {
        id = 1 + rng() % count;
        commit(id);
    }
    if (ReadOne(archive, id) != Content(id).size())
        state.SkipWithError("the change did not commit");
    ArchiveMgrCloseArchive(archive);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Load_SqliteCommit(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const CLoadFiles* files = Files(state, count);
    if (!files)
        return;
    // Like the archive, each commit is on the disk before the next one: every
    // statement commits on its own with a full sync.
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    if (sqlite3_open(files->databasePosix.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "UPDATE files SET data = ? WHERE id = ?", -1, &update, nullptr) !=
            SQLITE_OK)
        state.SkipWithError("cannot open the database");
    std::mt19937 rng(3);
    for (auto _ : state) {
        const uint32_t id = 1 + rng() % count;
        const std::vector<uint8_t> data = Content(id);
        // The data is parameter 1 and the id parameter 2, the reverse of the insert in
        // BuildDatabase.
        sqlite3_bind_blob(update, 1, data.data(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, id);
        const int result = sqlite3_step(update);
        sqlite3_reset(update);
        // An UPDATE that matches no row also ends in SQLITE_DONE, so the count of changed rows is
        // needed to show that the id was there.
        if (result != SQLITE_DONE || sqlite3_changes(db) != 1) {
            state.SkipWithError("the update did not commit");
            break;
        }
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

// Gives each size two runs, random and then in order, as the second argument that the read
// benchmarks take from range(1).
void SizesAndOrders(benchmark::internal::Benchmark* b)
{
    for (int64_t count : SIZES) {
        b->Args({count, 0});
        b->Args({count, 1});
    }
}

} // namespace

// Real time is reported because waiting for the disk uses no processor time and would otherwise go
// uncounted.
BENCHMARK(BM_Load_ArchiveOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseManualTime makes the library report the seconds given to SetIterationTime. The fixed count
// limits each size to 20 child processes; left to itself, the library would go on until the short
// times added up.
BENCHMARK(BM_Load_ArchiveFirstOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_Load_SqliteFirstOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_Load_ArchiveRead)->Apply(SizesAndOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteRead)->Apply(SizesAndOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The commits are registered last and so run last by default, after the opens and reads have been
// measured on the stores as they were built.
BENCHMARK(BM_Load_ArchiveCommit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load_SqliteCommit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
