/*
 * Starts built tools as child processes and gives each test its own folder for their files.
 * ToolSpawn does the work for every runner: it routes the child's output, reads it to the end and
 * collects the exit code. A server tool blocks in ToolRun on its own thread, and the test reaches
 * it through two files, one bringing the port back and one asking it to end.
 */
#include "tests/tools/tooltest.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

void CToolTest::SetUp()
{
    char dir[] = "/tmp/tooltest-XXXXXX";
    // On failure this returns with m_dir still empty, which TearDown checks before removing
    // anything.
    ASSERT_TRUE(mkdtemp(dir));
    m_dir = dir;
}

void CToolTest::TearDown()
{
    std::error_code error;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, error);
}

void CToolTest::Write(const std::string& name, const std::string& data) const
{
    std::ofstream(Path(name), std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

std::string CToolTest::Read(const std::string& name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned CServerToolTest::StartServer(const std::string& tool, std::vector<std::string> args)
{
    const std::vector<std::string> own = {"--port",      "0",          "--seconds",   "300",
                                          "--port-file", Path("port"), "--stop-file", Path("stop")};
    args.insert(args.end(), own.begin(), own.end());
    // Captures by value because the thread outlives this call. The thread writes m_serverOut and
    // m_serverResult without a lock, so read them only after StopServer has joined it.
    m_server = std::thread([this, tool, args] {
        m_serverResult = ToolRun(tool, args, &m_serverOut);
        m_serverEnded = true;
    });
    // Waits for the port (or for the server to have failed), however slow the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Read("port").empty() && !m_serverEnded && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return unsigned(std::strtoul(Read("port").c_str(), nullptr, 10));
}

void CServerToolTest::StopServer()
{
    // Nothing to do when no server was started or the test has stopped it already, since TearDown
    // calls this again.
    if (!m_server.joinable())
        return;
    Write("stop", "");
    m_server.join();
}

void CServerToolTest::TearDown()
{
    // The server must be joined first: its stop file lives in the folder removed next, and
    // destroying a joinable std::thread ends the process.
    StopServer();
    CToolTest::TearDown();
}

namespace {

int ToolSpawn(const std::string& tool, const std::vector<std::string>& args, std::string* output,
              bool withErrors)
{
    std::vector<std::string> strings = args;
    strings.insert(strings.begin(), TL_BINARY_DIR "/tools/" + tool);
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps a tool spawned meanwhile on another thread from inheriting the write end
    // and holding back end-of-file here; the dup2 copies do not carry the flag.
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (output && withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    if (output) {
        // The child has its own copies; while this one stayed open, read would never report the
        // end.
        close(pipeFds[1]);
        output->clear();
        char buffer[4096];
        ssize_t n;
        // Drains the pipe before waitpid, since a child blocked on a full pipe would never exit.
        while (!spawned && (n = read(pipeFds[0], buffer, sizeof(buffer))) != 0) {
            if (n > 0)
                output->append(buffer, size_t(n));
            else if (errno != EINTR)
                break;
        }
        close(pipeFds[0]);
    }
    if (spawned)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int ToolRun(const std::string& tool, const std::vector<std::string>& args, std::string* output)
{
    return ToolSpawn(tool, args, output, false);
}

int ToolRunWithErrors(const std::string& tool, const std::vector<std::string>& args,
                      std::string* output)
{
    return ToolSpawn(tool, args, output, true);
}

int ToolRunReplay(std::vector<std::string> args, const std::string& archive, std::string* output)
{
    if (archive.empty()) {
        args.insert(args.end(), {"--rect", "-3000", "-3000", "3000", "3000"});
    } else {
        // A failed map write gives -1, the same as a replay that did not start.
        if (ToolRun("mapfile", {"write", archive, "0x24690", "--size", "6144", "6144", "--paths",
                                "--stage", "bloat", "--stream", "1"}) != 0)
            return -1;
        args.insert(args.end(), {"--archive", archive, "--map", "0x24690"});
    }
    return ToolRunWithErrors("gamereplay", args, output);
}
