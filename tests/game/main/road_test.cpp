// The player's road from end to end: the test realm (tools/realmsrv with
// the run command's content and world), the program on the display, the
// password typed and the buttons clicked through the X server's test
// extension (tools/sessx), character select, Play, the loading screen and
// the world, each screen read back and checked by a few pixel rules, on an
// Xvfb of its own of the sessions' screen size. It takes minutes in a
// sanitizer build: it runs with the scripted sessions (TL_ROAD=1, which the
// sessions' test sets), and is skipped otherwise or without Xvfb.
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/main/mainscreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fstream>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const unsigned ROAD_WAIT_SECONDS = 240;
// Making the content takes minutes in a sanitizer build.
const unsigned ROAD_CONTENT_SECONDS = 900;
// The session suite's screen (the program's window fills it).
const int ROAD_SCREEN_W = 1024, ROAD_SCREEN_H = 768;
// The displays the test's X server may take (one another server holds is
// passed over), above those of the sessions; TL_ROAD_DISPLAY names the first.
const int ROAD_DISPLAY_FIRST = 100, ROAD_DISPLAYS = 40;
const char* const ROAD_XVFB = "/usr/bin/Xvfb";
// The log-in button and the Play button of that screen.
const int ROAD_LOGIN_X = 656, ROAD_LOGIN_Y = 510;
const int ROAD_PLAY_X = 513, ROAD_PLAY_Y = 716;
// The program's line for a log-in the portal refused, and the tries.
const char* const ROAD_LOGIN_REFUSED = "OnAccountLogin err=242";
const unsigned ROAD_LOGIN_ATTEMPTS = 3;
// The screen has settled when grabs 0.15 s apart differ in at most this
// many pixels (a caret blinks) by more than the tolerance, this many times
// in a row.
const unsigned ROAD_SETTLED_PIXELS = 400, ROAD_SETTLED_GRABS = 3;
const int ROAD_CHANNEL_TOLERANCE = 24;

std::string RoadBuild()
{
    return TL_BINARY_DIR;
}

std::string RoadRead(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A child process with its standard output and error in a pipe that a
// thread of its own keeps reading: a child that writes more than a pipe
// holds must not stall while the test waits on another one. Ended with
// SIGTERM, then SIGKILL.
class RoadProcess
{
  public:
    pid_t pid = -1;
    int in = -1; // write end of its input, or -1

    RoadProcess() = default;
    RoadProcess(const RoadProcess&) = delete;
    RoadProcess& operator=(const RoadProcess&) = delete;
    ~RoadProcess() { Stop(); }

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               bool pipeIn, const std::string& cwd = "")
    {
        Stop();
        std::vector<std::string> store = args;
        std::vector<char*> argv, envp;
        for (std::string& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore = env;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int outFds[2], inFds[2] = {-1, -1};
        if (pipe(outFds) != 0)
            return false;
        if (pipeIn && pipe(inFds) != 0) {
            close(outFds[0]);
            close(outFds[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, outFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, outFds[0]);
        if (pipeIn) {
            posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
            posix_spawn_file_actions_addclose(&actions, inFds[1]);
        }
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(outFds[1]);
        if (pipeIn) {
            close(inFds[0]);
            in = inFds[1];
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_output.clear();
            m_ended = false;
        }
        m_stop = false;
        m_reader = std::thread([this, out = outFds[0]] { Read(out); });
        if (rc != 0)
            pid = -1;
        return rc == 0;
    }

    // Waits until its output holds the text; false when the time runs out
    // or the output ends first.
    bool WaitFor(const std::string& text, unsigned seconds)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(seconds),
                           [&] { return m_ended || m_output.find(text) != std::string::npos; });
        return m_output.find(text) != std::string::npos;
    }

    // What it has written so far (since the last Clear).
    std::string Output() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_output;
    }

    bool Has(const std::string& text) const { return Output().find(text) != std::string::npos; }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_output.clear();
    }

    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (unsigned i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
        // A process it started may still hold the pipe: the reader is told
        // to stop rather than waited on for the pipe's end.
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (in >= 0)
            close(in);
        in = -1;
    }

  private:
    void Read(int out)
    {
        char buffer[4096];
        while (!m_stop) {
            pollfd fd = {out, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            const ssize_t n = read(out, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard<std::mutex> lock(m_lock);
            if (n <= 0) {
                m_ended = true;
                m_changed.notify_all();
                break;
            }
            m_output.append(buffer, size_t(n));
            m_changed.notify_all();
        }
        close(out);
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_ended = false;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

// Share of the pixels of the rectangle for which the rule holds.
template <typename Rule>
double RoadShare(const std::vector<uint32_t>& pixels, int width, int x0, int y0, int x1, int y1,
                 Rule rule)
{
    unsigned hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const uint32_t c = pixels[size_t(y) * unsigned(width) + unsigned(x)];
            hits += rule(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
        }
    return all ? double(hits) / all : 0;
}

} // namespace

class RoadTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        const char* road = std::getenv("TL_ROAD");
        if (!road || std::strcmp(road, "1"))
            GTEST_SKIP() << "the road runs with the scripted sessions (TL_ROAD=1)";
        if (access(ROAD_XVFB, X_OK) != 0)
            GTEST_SKIP() << "the road needs Xvfb";
        for (const char* folder : {"prog", "home", "run", "realm", "fonts"})
            m_dir.MakeDir(folder);
        chmod(m_dir.Posix("run").c_str(), 0700);
        ASSERT_NO_FATAL_FAILURE(StartDisplay());
    }

    void TearDown() override
    {
        m_sessx.Stop();
        m_program.Stop();
        m_realm.Stop();
        m_xvfb.Stop();
        if (m_oldDisplay)
            setenv("DISPLAY", m_oldDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // An X server of the sessions' screen size on the first free display of
    // the range; the screen reads of this process go to it too.
    void StartDisplay()
    {
        if (const char* old = std::getenv("DISPLAY"))
            m_oldDisplay = std::make_unique<std::string>(old);
        int first = ROAD_DISPLAY_FIRST;
        if (const char* named = std::getenv("TL_ROAD_DISPLAY"))
            first = std::atoi(named);
        const std::string screen =
            std::to_string(ROAD_SCREEN_W) + "x" + std::to_string(ROAD_SCREEN_H) + "x24";
        for (int n = first; n < first + ROAD_DISPLAYS; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            const std::string display = ":" + std::to_string(n);
            ASSERT_TRUE(
                m_xvfb.Start({ROAD_XVFB, display, "-screen", "0", screen, "-nolisten", "tcp"},
                             BaseEnv(), false));
            // Ready when a client can open it; a server that ends first lost
            // the display to another one.
            setenv("DISPLAY", display.c_str(), 1);
            int w = 0, h = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!MainTestScreenSize(&w, &h) && std::chrono::steady_clock::now() < end) {
                if (waitpid(m_xvfb.pid, nullptr, WNOHANG) != 0) {
                    m_xvfb.pid = -1; // ended (and reaped)
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (w == ROAD_SCREEN_W && h == ROAD_SCREEN_H) {
                m_display = display;
                return;
            }
            m_xvfb.Stop();
        }
        FAIL() << "no free display from :" << first;
    }

    std::vector<std::string> BaseEnv() const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            for (const char* keep : {"PATH=", "TMPDIR=", "ASAN_OPTIONS=", "LSAN_OPTIONS=",
                                     "UBSAN_OPTIONS=", "LP_", "MESA_", "GALLIVM_"})
                if (!std::strncmp(*e, keep, std::strlen(keep)))
                    env.push_back(*e);
        }
        return env;
    }

    // The run command's content: the base set with the real files, the
    // fonts baked, and the world.
    void MakeContent()
    {
        const std::string build = RoadBuild();
        // The scripted sessions' content of this build, when they made it.
        const std::string cached = build + "/sessions/content/content.dat";
        std::error_code error;
        const auto made = std::filesystem::last_write_time(cached, error);
        if (!error && made > std::filesystem::last_write_time(build + "/tools/content", error) &&
            !error) {
            m_content = cached;
            return;
        }
        m_content = m_dir.Posix("content.dat");
        RoadProcess fonts;
        ASSERT_TRUE(fonts.Start({build + "/tools/fontbake", "uifonts", m_dir.Posix("fonts")},
                                BaseEnv(), false));
        fonts.WaitFor("\x01 never", ROAD_CONTENT_SECONDS);
        fonts.Stop();
        RoadProcess content;
        ASSERT_TRUE(content.Start({build + "/tools/content", "--out", m_content, "--manifest", "0",
                                   "--files", "8192", "--max-bytes", "4096", "--portal-library",
                                   build + "/libtlportal.so", "--strings", "--art", "--ui",
                                   "--world", "--files-from", m_dir.Posix("fonts")},
                                  BaseEnv(), false));
        ASSERT_TRUE(content.WaitFor("content:", ROAD_CONTENT_SECONDS)) << content.Output();
        content.Stop();
    }

    void StartRealm()
    {
        // The run command's configuration as the realm reads it (over its
        // folder's defaults), with this test's files.
        RoadProcess print;
        ASSERT_TRUE(print.Start({RoadBuild() + "/tools/realmsrv", "--config",
                                 TL_SOURCE_DIR "/tools/realmsrv/demo.conf", "--print"},
                                BaseEnv(), false));
        print.WaitFor("\x01 never", ROAD_WAIT_SECONDS);
        print.Stop();
        std::string config = print.Output();
        ASSERT_NE(config.find("content = "), std::string::npos) << config;
        config = std::regex_replace(config, std::regex("content = .*"), "content = " + m_content);
        config = std::regex_replace(config, std::regex("accounts = .*"),
                                    "accounts = " + m_dir.Posix("realm/accounts.realm"));
        config = std::regex_replace(config, std::regex("path-library = build/"),
                                    "path-library = " + RoadBuild() + "/");
        config = std::regex_replace(config, std::regex("game.script = "),
                                    "game.script = " TL_SOURCE_DIR "/");
        std::ofstream(m_dir.Posix("realm.conf")) << config;
        ASSERT_TRUE(m_realm.Start({RoadBuild() + "/tools/realmsrv", "--config",
                                   m_dir.Posix("realm.conf"), "--out", m_dir.Posix("realm")},
                                  BaseEnv(), false));
        ASSERT_TRUE(m_realm.WaitFor("up on port", ROAD_WAIT_SECONDS)) << m_realm.Output();
    }

    void StartProgram()
    {
        const auto overwrite = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(RoadBuild() + "/tallowin", m_dir.Posix("prog/tallowin"),
                                   overwrite);
        // The archive of the sessions' first start, when there is one: the
        // base set is not downloaded again.
        const std::string archive = RoadBuild() + "/sessions/content/Zv.dat";
        if (std::filesystem::exists(archive))
            std::filesystem::copy_file(archive, m_dir.Posix("prog/Zv.dat"), overwrite);
        chmod(m_dir.Posix("prog/tallowin").c_str(), 0755);
        std::vector<std::string> env = BaseEnv();
        env.push_back("HOME=" + m_dir.Posix("home"));
        env.push_back("XDG_CONFIG_HOME=" + m_dir.Posix("home/.config"));
        env.push_back("XDG_DATA_HOME=" + m_dir.Posix("home/.local/share"));
        env.push_back("XDG_RUNTIME_DIR=" + m_dir.Posix("run"));
        env.push_back("TALLOWIN_SETTINGS=" + m_dir.Posix("realm/settings.ini"));
        env.push_back("DISPLAY=" + m_display);
        env.push_back("SDL_AUDIODRIVER=dummy");
        if (const char* authority = std::getenv("XAUTHORITY"))
            env.push_back(std::string("XAUTHORITY=") + authority);
        ASSERT_TRUE(m_program.Start(
            {m_dir.Posix("prog/tallowin"), "@" + m_dir.Posix("realm/options.txt"), "-windowed"},
            env, false, m_dir.Posix("prog")));
        ASSERT_TRUE(
            m_sessx.Start({RoadBuild() + "/tools/sessx", "--display", m_display}, BaseEnv(), true));
    }

    // One command to sessx; true when it answers "ok".
    bool Act(const std::string& command)
    {
        const std::string line = command + "\n";
        m_sessx.Clear();
        if (write(m_sessx.in, line.data(), line.size()) != ssize_t(line.size()))
            return false;
        return m_sessx.WaitFor("\n", 30) && m_sessx.Output().rfind("ok", 0) == 0;
    }

    // The demo account's password, into a file of its owner's alone that
    // sessx types from (it never stands on a command line).
    std::string PasswordFile()
    {
        std::istringstream accounts(RoadRead(m_dir.Posix("realm/accounts.realm")));
        std::string line;
        const std::string path = m_dir.Posix("run/password");
        while (std::getline(accounts, line)) {
            if (line.rfind("password = ", 0) == 0) {
                std::ofstream(path) << line.substr(11) << "\n";
                chmod(path.c_str(), 0600);
                break;
            }
        }
        return path;
    }

    // Waits until the screen stands.
    void Settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ROAD_WAIT_SECONDS);
        std::vector<uint32_t> last, now;
        ASSERT_TRUE(MainTestScreenGrab(0, 0, ROAD_SCREEN_W, ROAD_SCREEN_H, &last));
        for (unsigned still = 0; still < ROAD_SETTLED_GRABS;) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the screen did not settle";
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ASSERT_TRUE(MainTestScreenGrab(0, 0, ROAD_SCREEN_W, ROAD_SCREEN_H, &now));
            unsigned changed = 0;
            for (size_t i = 0; i < now.size() && i < last.size(); ++i)
                for (unsigned shift : {0u, 8u, 16u})
                    if (std::abs(int(now[i] >> shift & 0xFF) - int(last[i] >> shift & 0xFF)) >
                        ROAD_CHANNEL_TOLERANCE) {
                        ++changed;
                        break;
                    }
            still = changed <= ROAD_SETTLED_PIXELS ? still + 1 : 0;
            last.swap(now);
        }
    }

    std::vector<uint32_t> Grab()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(MainTestScreenGrab(0, 0, ROAD_SCREEN_W, ROAD_SCREEN_H, &pixels));
        if (const char* folder = std::getenv("TL_SHOT_DIR"))
            MainTestWritePpm(std::string(folder) + "/road_" + std::to_string(m_shots++) + ".ppm",
                             pixels, ROAD_SCREEN_W, ROAD_SCREEN_H);
        return pixels;
    }

    CTestDir m_dir;
    std::string m_display;
    std::string m_content;
    RoadProcess m_realm, m_program, m_sessx, m_xvfb;
    std::unique_ptr<std::string> m_oldDisplay;
    unsigned m_shots = 0;
};

TEST_F(RoadTest, LogInSelectPlayLoadAndSeeTheWorld)
{
    ASSERT_NO_FATAL_FAILURE(MakeContent());
    ASSERT_NO_FATAL_FAILURE(StartRealm());
    // A loaded machine may lose a typed key on the way to the program: the
    // portal then refuses the log-in, and a new program tries again.
    for (unsigned attempt = 1;; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(m_program.WaitFor("UI state: login", ROAD_WAIT_SECONDS)) << m_program.Output();
        // The password field has the focus once the client's data is loaded
        // and the page stands.
        ASSERT_TRUE(m_realm.WaitFor("message 35", ROAD_WAIT_SECONDS)) << m_realm.Output();
        ASSERT_NO_FATAL_FAILURE(Settle());
        const std::string password = PasswordFile();
        ASSERT_TRUE(Act("text-file " + password));
        std::filesystem::remove(password);
        ASSERT_TRUE(
            Act("click " + std::to_string(ROAD_LOGIN_X) + " " + std::to_string(ROAD_LOGIN_Y)));
        const bool in = m_program.WaitFor("UI state: charselect", ROAD_WAIT_SECONDS);
        if (in)
            break;
        const bool refused = m_program.Has(ROAD_LOGIN_REFUSED);
        ASSERT_TRUE(refused && attempt < ROAD_LOGIN_ATTEMPTS) << m_program.Output();
        std::printf("road: the log-in was refused (a typed key was lost); run %u of %u\n",
                    attempt + 1, ROAD_LOGIN_ATTEMPTS);
        m_sessx.Stop();
        m_program.Stop();
        m_program.Clear();
        m_realm.Clear();
    }
    ASSERT_TRUE(Act("click " + std::to_string(ROAD_PLAY_X) + " " + std::to_string(ROAD_PLAY_Y)));
    ASSERT_TRUE(m_program.WaitFor("UI state: loading", ROAD_WAIT_SECONDS))
        << m_program.Output() << "\nthe realm:\n"
        << m_realm.Output();
    // The loading screen: its picture over most of the screen, its dark
    // band with the progress bar along the bottom.
    const std::vector<uint32_t> loading = Grab();
    if (!m_program.Has("UI state: game")) {
        EXPECT_GT(RoadShare(loading, ROAD_SCREEN_W, 0, 720, ROAD_SCREEN_W, 768,
                            [](int r, int g, int b) { return r < 48 && g < 48 && b < 48; }),
                  0.5);
        EXPECT_LT(RoadShare(loading, ROAD_SCREEN_W, 100, 100, 900, 600,
                            [](int r, int g, int b) { return r < 24 && g < 24 && b < 24; }),
                  0.5);
    }
    ASSERT_TRUE(m_program.WaitFor("UI state: game", ROAD_WAIT_SECONDS))
        << m_program.Output() << "\nthe realm:\n"
        << m_realm.Output();
    // The world from behind the character: sky above the horizon, the
    // green ground below it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ROAD_WAIT_SECONDS);
    double sky = 0, ground = 0;
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<uint32_t> world = Grab();
        sky = RoadShare(world, ROAD_SCREEN_W, 300, 10, 700, 60,
                        [](int r, int, int b) { return b > r + 20 && b > 150; });
        ground = RoadShare(world, ROAD_SCREEN_W, 300, 450, 700, 560,
                           [](int r, int g, int b) { return g > r + 20 && g > b + 20; });
        if (sky > 0.8 && ground > 0.8)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GT(sky, 0.8);
    EXPECT_GT(ground, 0.8);
}
