// The idle game window: the program of this build against an in-process
// realm file server, on the display that DISPLAY names, left alone once its
// client has started. The processor time it takes over a few idle seconds,
// scaled to a minute, is the figure (the counter "cpu_s_per_idle_minute").
#include "game/const/constmisc.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Measures the processor time a running game program uses while nobody touches it. The benchmark
// builds realm content, serves it from a file server in this process, and starts a copy of the
// program in a temporary folder with its own settings and environment. It reads the program's
// stderr through a pipe until the start message appears, then compares the CPU times in /proc
// before and after a sleep. The server has to be started before the settings are written, because
// they contain its port.
extern char** environ;

namespace {

const unsigned MAINIDLE_SECONDS = 5;

// The processor seconds (user and system) a process has used.
double MainidleCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ')', so splitting
    // starts after the last one. The + 2 below skips the parenthesis and the space.
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = end + 2;
    while (at < text.size()) {
        const size_t next = text.find(' ', at);
        fields.push_back(text.substr(at, next - at));
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    // utime and stime are the 14th and 15th fields (11th and 12th after the name).
    if (fields.size() < 13)
        return 0;
    // The kernel counts in clock ticks: at 100 ticks a second, 150 user and 50 system ticks make 2
    // seconds.
    return double(std::stoull(fields[11]) + std::stoull(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

void BM_MainIdleMinute(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) {
        state.SkipWithError("no display (DISPLAY)");
        return;
    }
    unsigned count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    RealmContentOptions contentOptions;
    contentOptions.files = 8;
    contentOptions.maxBytes = 1024;
    contentOptions.baseIds.assign(manifest, manifest + count);
    const RealmContent content = RealmContentBuild(contentOptions);
    RealmFileOptions fileOptions;
    fileOptions.ip = 0x7F000002;
    fileOptions.programFileId = content.programFileId;
    fileOptions.dependsFileId = content.dependsFileId;
    fileOptions.content = content.files;
    CRealmFileServer server(fileOptions);
    if (!server.Start()) {
        state.SkipWithError("the realm's file server did not start");
        return;
    }
    char folder[] = "/tmp/tl_idle_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    std::filesystem::create_directories(dir + "/prog");
    std::filesystem::copy_file(TL_BINARY_DIR "/tallowin", dir + "/prog/tallowin");
    std::ofstream(dir + "/settings.ini")
        << "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\nFilePort="
        << server.Port() << "\n";
    // The child gets only these variables plus PATH and XAUTHORITY, so the user's own home and
    // settings don't influence the figure.
    std::vector<std::string> env = {"HOME=" + dir,
                                    "XDG_RUNTIME_DIR=" + dir,
                                    "TALLOWIN_SETTINGS=" + dir + "/settings.ini",
                                    std::string("DISPLAY=") + display};
    for (char** e = environ; *e; ++e)
        if (!std::strncmp(*e, "PATH=", 5) || !std::strncmp(*e, "XAUTHORITY=", 11))
            env.push_back(*e);
    // These pointers lead into the strings of env, so env must be complete before this and stay
    // unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = dir + "/prog/tallowin", nosound = "-nosound", windowed = "-windowed";
    char* argv[] = {program.data(), nosound.data(), windowed.data(), nullptr};
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, read returns 0 once the child has gone, and
    // the wait below ends early.
    close(pipeFds[1]);
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (spawned == 0 && output.find("Client started") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        // The 200 ms limit brings the loop back to its deadline check even when the program prints
        // nothing.
        pollfd fd = {pipeFds[0], POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        // Output is gathered rather than searched per read, so a message split over two reads is
        // still found.
        output.append(buffer, size_t(n));
    }
    if (output.find("Client started") == std::string::npos) {
        state.SkipWithError("the program did not start its client");
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // settles
        double used = 0;
        for (auto _ : state) {
            const double before = MainidleCpuSeconds(pid);
            std::this_thread::sleep_for(std::chrono::seconds(MAINIDLE_SECONDS));
            used = MainidleCpuSeconds(pid) - before;
        }
        // 0.5 s used over the 5 s window gives 0.5 * 60 / 5 = 6 s per minute.
        state.counters["cpu_s_per_idle_minute"] = used * 60.0 / MAINIDLE_SECONDS;
    }
    // A pid of -1 must not reach kill, which would then signal every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Closed only after the program has exited, since writing to a pipe without a reader raises
    // SIGPIPE.
    close(pipeFds[0]);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MainIdleMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
