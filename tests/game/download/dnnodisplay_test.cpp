// The program without a display and without a reachable file server: the
// connect error cannot be shown, so it goes to standard error and the run
// ends with exit code 1 instead of waiting for a player who is not there.
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// One run of the program in a folder of its own; videoDriver empty leaves
// the video layer to pick its own (no display: its invisible fallback).
class CNoDisplayRun
{
  public:
    CNoDisplayRun(const std::string& videoDriver, unsigned port)
    {
        m_dir.MakeDir("prog");
        m_dir.MakeDir("home");
        m_dir.MakeDir("run");
        chmod(m_dir.Posix("run").c_str(), 0700);
        std::filesystem::copy_file(TL_BINARY_DIR "/tallowin", m_dir.Posix("prog/tallowin"));
        chmod(m_dir.Posix("prog/tallowin").c_str(), 0755);
        std::ofstream(m_dir.Posix("settings.ini"))
            << "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.1\nFilePort=" << port
            << "\n";
        std::vector<std::string> env = {"HOME=" + m_dir.Posix("home"),
                                        "XDG_CONFIG_HOME=" + m_dir.Posix("home/.config"),
                                        "XDG_DATA_HOME=" + m_dir.Posix("home/.local/share"),
                                        "XDG_RUNTIME_DIR=" + m_dir.Posix("run"),
                                        "TALLOWIN_SETTINGS=" + m_dir.Posix("settings.ini")};
        if (!videoDriver.empty())
            env.push_back("SDL_VIDEODRIVER=" + videoDriver);
        for (char** e = environ; *e; ++e) {
            if (!std::strncmp(*e, "PATH=", 5) || !std::strncmp(*e, "ASAN_OPTIONS=", 13) ||
                !std::strncmp(*e, "UBSAN_OPTIONS=", 14) || !std::strncmp(*e, "TMPDIR=", 7))
                env.push_back(*e); // no DISPLAY, no WAYLAND_DISPLAY
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = m_dir.Posix("prog/tallowin");
        std::string option = "-nosound";
        char* argv[] = {program.data(), option.data(), nullptr};
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_err = fds[0];
    }
    ~CNoDisplayRun()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            close(m_err);
    }
    // Reads standard error to its end and waits for the exit; -1 when the
    // program still runs after the time given.
    int Finish(unsigned seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return -1;
            pollfd fd = {m_err, POLLIN, 0};
            if (poll(&fd, 1, 500) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(m_err, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_output.append(buffer, size_t(n));
        }
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    CTestDir m_dir;
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_output;
};

} // namespace

TEST(DownloadNoDisplay, AnUnreachableServerEndsTheRunWithTheConnectError)
{
    // A port that refuses connections: bound here without listening, so
    // that nothing else (not even a connection to itself) can take it.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);

    // Both at once: a display library asked for by name that finds no
    // display, and the video layer's own choice, which falls back to an
    // invisible window.
    CNoDisplayRun named("x11", port);
    CNoDisplayRun fallback("", port);
    ASSERT_GT(named.m_pid, 0);
    ASSERT_GT(fallback.m_pid, 0);
    for (CNoDisplayRun* run : {&named, &fallback}) {
        EXPECT_EQ(run->Finish(180), 1) << run->m_output;
        EXPECT_NE(run->m_output.find("Embervale: Unable To Connect"), std::string::npos)
            << run->m_output;
        EXPECT_NE(run->m_output.find("Shut-down: sound"), std::string::npos) << run->m_output;
    }
    close(fd);
}
