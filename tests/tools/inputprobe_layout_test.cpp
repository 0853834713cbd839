// Real key presses on a virtual X server with a French layout reach the
// probe as the key codes of the United States positions, with the layout's
// characters. The test starts its own server, so that changing its layout
// touches nothing else; it is skipped where Xvfb or setxkbmap is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: the X headers define macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdoutFd = -1, bool quiet = true)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads from fd into *text until it holds `what` or the time runs out.
bool ReadUntil(int fd, std::string* text, const std::string& what, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text->find(what) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            return false;
        text->append(buf, size_t(n));
    }
    return true;
}

std::vector<std::string> Environment(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) && std::strncmp(*e, "SDL_VIDEODRIVER=", 16))
            env.push_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    return env;
}

} // namespace

TEST(InputProbeLayout, FrenchKeysGiveUnitedStatesPositions)
{
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    // Without -noreset the server would forget the layout when setxkbmap
    // disconnects.
    const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-noreset",
                              "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                             Environment(""));
    close(displayPipe[1]);
    if (xvfb < 0) {
        close(displayPipe[0]);
        GTEST_SKIP() << "no Xvfb";
    }
    std::string number;
    const bool started = ReadUntil(displayPipe[0], &number, "\n", 30);
    close(displayPipe[0]);
    const std::string display = ":" + number.substr(0, number.find('\n'));
    std::string output;
    pid_t probe = -1;
    int outPipe[2] = {-1, -1};
    Display* x = nullptr;

    if (!started) {
        ADD_FAILURE() << "Xvfb did not start";
    } else if (const pid_t layout =
                   Spawn({"setxkbmap", "-display", display, "fr"}, Environment(display));
               layout < 0 || Wait(layout) != 0) {
        kill(xvfb, SIGTERM);
        Wait(xvfb);
        GTEST_SKIP() << "no setxkbmap or no French layout";
    } else {
        ASSERT_EQ(pipe(outPipe), 0);
        probe = Spawn({TL_BINARY_DIR "/tools/inputprobe", "--seconds", "60", "--lookup"},
                      Environment(display), outPipe[1]);
        close(outPipe[1]);
        ASSERT_GT(probe, 0);
        // The window has the keyboard focus once event 36 is printed.
        EXPECT_TRUE(ReadUntil(outPipe[0], &output, "event 36 ", 30)) << output;
        x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        int eventBase, errorBase, major, minor;
        ASSERT_TRUE(XTestQueryExtension(x, &eventBase, &errorBase, &major, &minor));
        // Key codes of the positions of Q and A on the server's keyboard.
        for (unsigned keycode : {24u, 38u}) {
            XTestFakeKeyEvent(x, keycode, True, 0);
            XTestFakeKeyEvent(x, keycode, False, 0);
        }
        XFlush(x);
        EXPECT_TRUE(ReadUntil(outPipe[0], &output, "event 26 KEY_UP key=65", 30)) << output;
    }

    if (x)
        XCloseDisplay(x);
    if (probe > 0) {
        kill(probe, SIGTERM);
        Wait(probe);
    }
    if (outPipe[0] >= 0)
        close(outPipe[0]);
    kill(xvfb, SIGTERM);
    Wait(xvfb);

    const char* expected[] = {
        "lookup 81 U+0041\n", // the Q position shows A
        "lookup 65 U+0051\n", // the A position shows Q
        "event 25 KEY_DOWN key=81 flag=0 modifiers=0\n",
        "event 3 CHAR char=U+0061 modifiers=0\n", // typed: a
        "event 25 KEY_DOWN key=65 flag=0 modifiers=0\n",
        "event 3 CHAR char=U+0071 modifiers=0\n", // typed: q
    };
    for (const char* line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n--- output:\n" << output;
}
