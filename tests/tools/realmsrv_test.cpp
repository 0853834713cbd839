// The realm launcher as the run command starts it: one process with the
// file, log-in (with the portal service) and game servers from one
// configuration, the files it writes for the client, its realm file, bad
// configurations and a clean end on SIGTERM.
#include "tests/tools/tooltest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

bool RealmsrvHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// True once done() holds; false after two minutes (a guard, not a timing).
bool RealmsrvWaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether a TCP connection to ip:port is accepted.
bool RealmsrvConnects(const char* ip, unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// The "key = value" lines of a printed configuration.
std::map<std::string, std::string> RealmsrvKeys(const std::string& text)
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find(" = ");
        if (equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 3);
    }
    return keys;
}

mode_t RealmsrvMode(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class RealmsrvTool : public CToolTest
{
  protected:
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CToolTest::TearDown();
    }

    // Content with the build's portal library, a config of every server.
    void WriteRealm(const std::string& extra = "")
    {
        ASSERT_EQ(ToolRun("content", {"--out", Path("content.dat"), "--files", "4", "--manifest",
                                      "0", "--portal-library", TL_BINARY_DIR "/libtlportal.so"}),
                  0);
        Write("realm.conf", "# every server\nservers = file auth game\ncontent = " +
                                Path("content.dat") + "\naccounts = " + Path("accounts.realm") +
                                "\npath-library = " + TL_BINARY_DIR "/libtlpathlib.so\n" + extra);
    }

    // Starts the launcher in the background, its output into out.txt.
    void Spawn()
    {
        std::vector<std::string> strings = {TL_BINARY_DIR "/tools/realmsrv",
                                            "--config",
                                            Path("realm.conf"),
                                            "--out",
                                            Path("run"),
                                            "--seconds",
                                            "600"};
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, Path("out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits for the realm to be up (its port file) or to have ended; the port.
    unsigned WaitUp()
    {
        int status = 0;
        const bool up = RealmsrvWaitUntil([&] {
            if (!Read("run/realm.port").empty())
                return true;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            return false;
        });
        EXPECT_TRUE(up);
        return unsigned(std::strtoul(Read("run/realm.port").c_str(), nullptr, 10));
    }

    // Sends SIGTERM and waits for the exit; its exit code (-1: not normal).
    int Terminate()
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Password()
    {
        const std::string text = Read("accounts.realm");
        const size_t at = text.find("password = ");
        return at == std::string::npos ? "" : text.substr(at + 11, text.find('\n', at) - at - 11);
    }

    pid_t m_pid = -1;
};

} // namespace

TEST_F(RealmsrvTool, RunsEveryServerOnOnePortWritesTheClientsFilesAndStopsOnSigterm)
{
    WriteRealm("store.rows = 63 84 17\n");
    Spawn();
    const unsigned port = WaitUp();
    ASSERT_NE(port, 0u) << Read("out.txt");

    // One port on three addresses, the portal service on its own.
    EXPECT_TRUE(RealmsrvConnects("127.0.0.2", port));
    EXPECT_TRUE(RealmsrvConnects("127.0.0.3", port));
    EXPECT_TRUE(RealmsrvConnects("127.0.0.4", port));
    const std::string settings = Read("run/settings.ini");
    EXPECT_TRUE(RealmsrvHas(settings, "Domain=realm.test\n")) << settings;
    EXPECT_TRUE(
        RealmsrvHas(settings, "Hosts=File1.realm.test=127.0.0.2 Auth1.realm.test=127.0.0.3\n"))
        << settings;
    EXPECT_TRUE(RealmsrvHas(settings, "FilePort=" + std::to_string(port) + "\n")) << settings;
    EXPECT_TRUE(RealmsrvHas(settings, "[Map]\nPathLibrary=" TL_BINARY_DIR "/libtlpathlib.so\n"))
        << settings;
    EXPECT_TRUE(RealmsrvHas(settings, "[Store]\nAdmittedRows=63 84 17\n")) << settings;

    // The argument file: UTF-16 with its mark, the portal's address and the
    // demo account, never its password; the owner's alone, like the realm
    // file.
    const std::string password = Password();
    ASSERT_EQ(password.size(), 20u);
    const std::string wide = Read("run/options.txt");
    ASSERT_GE(wide.size(), 2u);
    EXPECT_EQ(wide.substr(0, 2), "\xff\xfe");
    std::string options;
    for (size_t i = 2; i + 1 < wide.size(); i += 2)
        options += wide[i];
    EXPECT_TRUE(RealmsrvHas(options, "-portal 127.0.0.3:")) << options;
    const unsigned portalPort =
        unsigned(std::strtoul(options.substr(options.find(':') + 1).c_str(), nullptr, 10));
    EXPECT_TRUE(RealmsrvConnects("127.0.0.3", portalPort));
    EXPECT_TRUE(RealmsrvHas(options, "-email demo@tallowin.test")) << options;
    EXPECT_FALSE(RealmsrvHas(options, "-password")) << options;
    EXPECT_FALSE(RealmsrvHas(options, password)) << options;
    EXPECT_EQ(RealmsrvMode(Path("run/options.txt")), mode_t(0600));
    EXPECT_EQ(RealmsrvMode(Path("accounts.realm")), mode_t(0600));

    // The connections above are in the log once they ended.
    EXPECT_TRUE(RealmsrvWaitUntil([&] {
        return RealmsrvHas(Read("run/realm.log"), "game server: connection 1 ended");
    })) << Read("run/realm.log");
    ASSERT_EQ(Terminate(), 0);
    const std::string log = Read("run/realm.log");
    EXPECT_TRUE(RealmsrvHas(log, "made the realm file")) << log;
    EXPECT_TRUE(RealmsrvHas(log, "log-in server: connection 1 opened")) << log;
    EXPECT_TRUE(RealmsrvHas(log, "stopping on a signal\n")) << log;
    EXPECT_EQ(log.substr(log.size() - 8), "stopped\n") << log;
    EXPECT_FALSE(RealmsrvHas(log, password));
    EXPECT_FALSE(RealmsrvHas(Read("out.txt"), password));

    EXPECT_TRUE(Read("run/realm.port").empty());

    // Made once: the next run reads the same file and password.
    Spawn();
    ASSERT_NE(WaitUp(), 0u) << Read("out.txt");
    EXPECT_TRUE(RealmsrvHas(Read("run/realm.log"), "read the realm file"));
    EXPECT_EQ(Password(), password);
    EXPECT_EQ(Terminate(), 0);
}

TEST_F(RealmsrvTool, TheBaseSetBringsTheRealFilesTheProgramReads)
{
    // The portal library, the English strings, the controls' art and a
    // folder's files: one replacing a generated item (4242), one added. The
    // base set's items start at 4178: the first 72 hold 4242.
    ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
    Write("real/4242", "replaced");
    Write("real/99999", "added");
    ASSERT_EQ(ToolRun("content", {"--out", Path("content.dat"), "--files", "72", "--manifest", "0",
                                  "--portal-library", TL_BINARY_DIR "/libtlportal.so", "--strings",
                                  "--art", "--files-from", Path("real")}),
              0);
    Write("realm.conf", "servers = file\ncontent = " + Path("content.dat") + "\n");
    Spawn();
    const unsigned port = WaitUp();
    ASSERT_NE(port, 0u) << Read("out.txt");
    // No log-in server: neither its host nor an argument file's portal.
    EXPECT_TRUE(RealmsrvHas(Read("run/settings.ini"), "Hosts=File1.realm.test=127.0.0.2\n"));
    EXPECT_FALSE(RealmsrvHas(Read("run/settings.ini"), "Auth1"));

    // The first base-set item (base id 4178) needs every real file. Some
    // 870 files: on a loaded machine that takes minutes, and the test waits
    // for the fetch to end, not for a time (ctest's timeout stops a hang).
    std::string out;
    ASSERT_EQ(ToolRun("fetch",
                      {"--archive", Path("cli.dat"), "--port", std::to_string(port), "--hosts",
                       "File1.realm.test=127.0.0.2", "--seconds", "1200", "4178", "4242"},
                      &out),
              0)
        << out;
    EXPECT_EQ(Terminate(), 0);
    std::string list;
    ASSERT_EQ(ToolRun("arctool", {"list", Path("cli.dat")}, &list), 0);
    // Real files' versions take file ids from 0x40000000 on.
    for (const char* baseId :
         {"0x0005be89 0x4", "0x00020001 0x4", "0x00020e36 0x4", "0x0001869f 0x4"})
        EXPECT_TRUE(RealmsrvHas(list, baseId)) << baseId << "\n" << list;
    const auto get = [&](const char* id) {
        EXPECT_EQ(ToolRun("arctool", {"get", Path("cli.dat"), id, Path("got")}), 0) << id;
        return Read("got");
    };
    std::ifstream built(TL_BINARY_DIR "/libtlportal.so", std::ios::binary);
    const std::string library((std::istreambuf_iterator<char>(built)),
                              std::istreambuf_iterator<char>());
    EXPECT_TRUE(!library.empty() && get("376457") == library);
    EXPECT_EQ(get("4242"), "replaced");
    EXPECT_EQ(get("99999"), "added");
    // String 171 of the first English file, the log-in page's account
    // label, in plain UTF-16; an id that nothing names keeps its placeholder.
    const std::u16string text = u"Account";
    const std::u16string placeholder = u"Text 176";
    EXPECT_TRUE(
        RealmsrvHas(get("131073"), std::string(reinterpret_cast<const char*>(placeholder.data()),
                                               placeholder.size() * 2)));
    EXPECT_TRUE(RealmsrvHas(
        get("131073"), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)));
    // String 1416 of the second file, the keep-or-undo countdown: the
    // question and the seconds left both show.
    const std::u16string countdown = u"%str1% (%num1% seconds left)";
    EXPECT_TRUE(
        RealmsrvHas(get("131075"), std::string(reinterpret_cast<const char*>(countdown.data()),
                                               countdown.size() * 2)));

    // The table follows the real files: a client that holds an earlier one
    // fetches it again and, with it, a changed file.
    const auto tableOf = [&](const std::string& archive) {
        std::string listed;
        EXPECT_EQ(ToolRun("arctool", {"list", archive}, &listed), 0);
        const size_t at = listed.find("0x00001001 ");
        return at == std::string::npos ? std::string() : listed.substr(at + 11, 10);
    };
    const std::string table = tableOf(Path("content.dat"));
    EXPECT_EQ(table.substr(0, 5), "0x003") << table;
    Write("real/99999", "changed");
    ASSERT_EQ(ToolRun("content", {"--out", Path("changed.dat"), "--files", "72", "--manifest", "0",
                                  "--files-from", Path("real")}),
              0);
    const std::string changed = tableOf(Path("changed.dat"));
    EXPECT_EQ(changed.substr(0, 5), "0x003") << changed;
    EXPECT_NE(changed, table);

    // Another library than the pinned one is refused.
    Write("other.so", "not the library");
    EXPECT_EQ(
        ToolRun("content", {"--out", Path("other.dat"), "--portal-library", Path("other.so")}), 1);
}

TEST_F(RealmsrvTool, RefusesBadConfigurationsAndAnOpenRealmFile)
{
    const std::string content = "content = " + Path("none.dat") + "\n";
    const std::string accounts = "accounts = " + Path("accounts.realm") + "\n";
    const struct
    {
        std::string config;
        const char* says;
    } cases[] = {
        {"", "no servers named"},
        {"servers = file auth\nsevers = game\n" + content + accounts, "line 2: unknown key"},
        {"servers = file world\n" + content, "\"world\" is no server"},
        {"servers = game\nport = 70000\n", "line 2: bad value for port"},
        {"servers = game\ngame.address = 10.0.0.4\n", "10.0.0.4 is not a loopback address"},
        {"servers = game\nport = 1\nport = 2\n", "line 3: port is given twice"},
        {"servers = file\n", "needs its content archive"},
        {"servers = auth\n", "needs the realm file"},
        {"servers = auth game\ngame.address = 127.0.0.3\n" + accounts, "share an address"},
        {"servers = game\njust words\n", "line 2: not a \"key = value\" line"},
        {"servers = game\ngame.script.one = a.txt\n", "line 2: bad value for game.script.one"},
        {"servers = game\ngame.script.65536 = a.txt\n", "line 2: bad value for game.script.65536"},
        {"servers = game\nstore.rows = 63 100\n", "line 2: bad value for store.rows"},
    };
    for (const auto& c : cases) {
        Write("realm.conf", c.config);
        std::string out;
        EXPECT_EQ(ToolRunWithErrors("realmsrv",
                                    {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
                  2)
            << c.config;
        EXPECT_TRUE(RealmsrvHas(out, c.says)) << out;
        EXPECT_TRUE(Read("run/realm.port").empty());
    }
    // A script with a bad line names it; the game server does not start.
    Write("bad.txt", "send nothing-like-this\n");
    Write("realm.conf", "servers = game\ngame.script = " + Path("bad.txt") + "\n");
    std::string out;
    EXPECT_EQ(
        ToolRunWithErrors("realmsrv", {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
        2);
    EXPECT_TRUE(RealmsrvHas(out, "bad.txt:1:")) << out;
    // So does a notices file of the log-in server.
    Write("notices.txt", "friend 1 Ann\nstatus one Ann Bo\n");
    Write("realm.conf",
          "servers = auth\n" + accounts + "auth.notices = " + Path("notices.txt") + "\n");
    EXPECT_EQ(
        ToolRunWithErrors("realmsrv", {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
        2);
    EXPECT_TRUE(RealmsrvHas(out, "notices.txt:2:")) << out;
    // So does a map's script.
    Write("good.txt", "send 12\n");
    Write("realm.conf", "servers = game\ngame.script = " + Path("good.txt") +
                            "\ngame.script.101 = " + Path("bad.txt") + "\n");
    EXPECT_EQ(
        ToolRunWithErrors("realmsrv", {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
        2);
    EXPECT_TRUE(RealmsrvHas(out, "bad.txt:1:")) << out;

    // A realm file others may read is refused, without a word of its password.
    Write("accounts.realm", "user = demo\npassword = Zq8secretWord\naccount = d@x.test\n");
    chmod(Path("accounts.realm").c_str(), 0644);
    Write("realm.conf", "servers = auth\n" + accounts);
    EXPECT_EQ(
        ToolRunWithErrors("realmsrv", {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
        1);
    EXPECT_TRUE(RealmsrvHas(out, "(mode 0600, it is 0644)")) << out;
    EXPECT_FALSE(RealmsrvHas(out, "Zq8secretWord"));
    // A malformed one too.
    chmod(Path("accounts.realm").c_str(), 0600);
    Write("accounts.realm", "user = demo\npassword = Zq8secretWord\n");
    EXPECT_EQ(
        ToolRunWithErrors("realmsrv", {"--config", Path("realm.conf"), "--out", Path("run")}, &out),
        1);
    EXPECT_TRUE(RealmsrvHas(out, "needs a user, a password and an account")) << out;
    EXPECT_FALSE(RealmsrvHas(out, "Zq8secretWord"));
}

TEST_F(RealmsrvTool, AConfigurationReadsItsFoldersDefaultsFirst)
{
    ASSERT_EQ(mkdir(Path("realms").c_str(), 0755), 0);
    Write("realms/defaults.conf", "# shared\nservers = file auth game\nport = 0\n"
                                  "content = build/c.dat\naccounts = build/a.realm\n"
                                  "game.script = world.txt\n");
    // The file's keys replace the defaults' (servers names the whole set
    // anew); the rest stands.
    Write("realms/one.conf", "# one\nservers = game auth\nport = 7\n"
                             "game.script.305 = travel.txt\nstore.rows = 63 17\n");
    std::string out;
    ASSERT_EQ(ToolRunWithErrors("realmsrv", {"--config", Path("realms/one.conf"), "--print"}, &out),
              0)
        << out;
    auto keys = RealmsrvKeys(out);
    EXPECT_EQ(keys["servers"], "auth game");
    EXPECT_EQ(keys["port"], "7");
    EXPECT_EQ(keys["game.script"], "world.txt");
    EXPECT_EQ(keys["game.script.305"], "travel.txt");
    EXPECT_EQ(keys["store.rows"], "63 17");
    EXPECT_EQ(keys["accounts"], "build/a.realm");
    EXPECT_EQ(keys["content"], "build/c.dat");
    EXPECT_EQ(keys["domain"], "realm.test");
    // The printed text stands alone: read again from a folder without
    // defaults, it prints the same.
    Write("alone.conf", out);
    std::string again;
    ASSERT_EQ(ToolRun("realmsrv", {"--config", Path("alone.conf"), "--print"}, &again), 0);
    EXPECT_EQ(again, out);

    // An error names the file it is in; a key twice in one file stays one.
    const struct
    {
        const char* defaults;
        const char* config;
        const char* says;
    } cases[] = {
        {"servers = game\nport = 1\nport = 2\n", "", "defaults.conf: line 3: port is given twice"},
        {"servers = game\n", "port = 1\nport = 1\n", "one.conf: line 2: port is given twice"},
        {"servers = game\n", "servers = file\n", "one.conf: the file server needs its content"},
    };
    for (const auto& c : cases) {
        Write("realms/defaults.conf", c.defaults);
        Write("realms/one.conf", c.config);
        EXPECT_EQ(
            ToolRunWithErrors("realmsrv", {"--config", Path("realms/one.conf"), "--print"}, &out),
            2);
        EXPECT_TRUE(RealmsrvHas(out, c.says)) << out;
    }
}

// Every configuration of the test realm, as the run command and the sessions
// start it: every server, the run command's content, scripts that exist, and
// a row of its own in the realm's page.
TEST_F(RealmsrvTool, EveryRealmConfigurationLoads)
{
    const std::filesystem::path source(TL_SOURCE_DIR);
    std::ifstream pageFile(source / "docs/realm.md");
    const std::string page((std::istreambuf_iterator<char>(pageFile)),
                           std::istreambuf_iterator<char>());
    unsigned configurations = 0;
    for (const auto& entry : std::filesystem::directory_iterator(source / "tools/realmsrv")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".conf" || name == "defaults.conf")
            continue;
        ++configurations;
        EXPECT_TRUE(RealmsrvHas(page, "| `" + name + "` |"))
            << name << " has no row in docs/realm.md";
        std::string out;
        ASSERT_EQ(
            ToolRunWithErrors("realmsrv", {"--config", entry.path().string(), "--print"}, &out), 0)
            << name << ": " << out;
        const auto keys = RealmsrvKeys(out);
        EXPECT_EQ(keys.at("servers"), "file auth game") << name;
        EXPECT_EQ(keys.at("content"), "build/realm/content.dat") << name;
        EXPECT_EQ(keys.at("accounts"), "build/realm/accounts.realm") << name;
        EXPECT_EQ(keys.at("path-library"), "build/libtlpathlib.so") << name;
        ASSERT_TRUE(keys.count("game.script")) << name;
        for (const auto& [key, value] : keys) {
            if (key.rfind("game.script", 0) == 0 || key.rfind("auth.notices", 0) == 0) {
                EXPECT_TRUE(std::filesystem::is_regular_file(source / value))
                    << name << ": " << key << " = " << value;
            }
        }
    }
    EXPECT_GE(configurations, 1u);
}
