// Start-up and shut-down: the early steps in-process, and the program
// itself started as a player starts it against the test realm's file
// server on loopback.
#include "game/main/main.h"
#include "game/main/mainhooks.h"
#include "game/main/mainsettings.h"
#include "game/ui/uilogin.h"
#include "engine/agent/agent.h"
#include "game/char/cli/charcliapi.h"

#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/osinput.h"
#include "base/services/url.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathext.h"
#include "engine/event/evtint.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndreverb.h"
#include "game/const/programmer/constkey.h"
#include "platform/sndkit/sndmixer.h"
#include "tests/base/rtl/logcapture.h"
#include "net/filecli/fcapi.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlprop.h"
#include "game/const/constmisc.h"
#include "game/download/dnarchive.h"
#include "game/download/dnctl.h"
#include "game/download/dnhooks.h"
#include "game/param/param.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/game/main/mainscreen.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmfile.h"
#include "tests/support/wait/testwait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool WatchdogRuns()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "ExeDeadlock")
            return true;
    }
    return false;
}

} // namespace

TEST(MainInit, WithExitLogsTheVersionAndAsksTheProgramToEnd)
{
    // A reader from the head sees what start-up logged.
    LogQueueReader* reader = LogQueueOpen(0);
    ExeInitialize(); // the layer runs: only a quit request ends ExeRun
    ParamParseLine(u"-exit");
    MainInit();
    int severity = -1;
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Embervale build 37440");
    EXPECT_EQ(severity, 0);
    // The deadlock watchdog runs from start-up on (it names itself once running).
    auto end = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (!WatchdogRuns() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(WatchdogRuns());

    // The quit request stands: the run loop returns at once.
    ExeRun();
    MainShutdown();
    LogQueueClose(reader);
}

// The start event as the event layer queues it: the record the start-up
// hands the UI is the one it made, not the event's head, and the secrets it
// wipes are the record's.
TEST(MainStart, TheLoginRecordFollowsTheStartEventsHead)
{
    MainLoginRecord record{};
    std::memcpy(record.email, u"player@tallowin.test", sizeof(u"player@tallowin.test"));
    std::memcpy(record.password, u"secret", sizeof(u"secret"));
    std::memcpy(record.securityCharacterName, u"Wren", sizeof(u"Wren"));
    record.postProcess = 1;
    record.volMaster = 80;
    record.soundQuality = 2;
    EventContext* context = EventContextInit(0, nullptr, sizeof(record), &record, nullptr, nullptr);
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->m_queue);
    unsigned id = 0, bytes = 0;
    bool source = false;
    const void* data = nullptr;
    ASSERT_TRUE(EventQueueReaderPop(&reader, &id, &bytes, &source, &data));
    EventHdr header{0, id, bytes, nullptr, nullptr};
    ASSERT_EQ(bytes, MAIN_START_HEAD_BYTES + MAIN_LOGIN_RECORD_BYTES);
    const MainLoginRecord* got = MainStartLoginRecord(&header, data);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::u16string(got->email), u"player@tallowin.test");
    EXPECT_EQ(std::u16string(got->password), u"secret");
    EXPECT_EQ(std::u16string(got->securityCharacterName), u"Wren");
    EXPECT_EQ(got->postProcess, 1u);
    EXPECT_EQ(got->volMaster, 80u);
    EXPECT_EQ(got->soundQuality, 2u);
    // Too short to hold a record behind the head, or another event: none.
    for (const auto& [eventId, eventBytes] :
         {std::pair{unsigned(EVENT_START), MAIN_LOGIN_RECORD_BYTES},
          std::pair{unsigned(EVENT_START), MAIN_START_HEAD_BYTES + MAIN_LOGIN_RECORD_BYTES - 1},
          std::pair{unsigned(EVENT_KEY_DOWN), bytes}}) {
        header.id = eventId;
        header.bytes = eventBytes;
        EXPECT_EQ(MainStartLoginRecord(&header, data), nullptr) << eventId << " " << eventBytes;
    }
    EventQueueReaderFinish(&reader);
    EventContextEnd(context);
}

TEST(MainSettings, OneProfileSetsTheServersOfTheRealm)
{
    CTestDir dir;
    dir.WriteFile("settings.ini", "[Servers]\nDomain=realm.test\n"
                                  "Hosts=File1.realm.test=127.0.0.2 Auth1.realm.test=127.0.0.3\n"
                                  "FilePort=7001\n[Mail]\nReportServer=bad host\n"
                                  "[Map]\nPathLibrary=/opt/tallowin/libtlpathlib.so\n"
                                  "[Agents]\nIdLimit=4096\n"
                                  "[Characters]\nPlayerIdLimit=300\nMonsterClassLimit=900\n"
                                  "[Security]\nDeriveAddends=1,2,3,4,5\nDeriveMasks=6,7,8\n"
                                  "[Login]\nSuffix3=@north.realm.test\nSuffix4=no-at-sign\n");
    const CryptDeriveConstants before = CryptGetDeriveConstants();
    EXPECT_TRUE(MainApplySettingsFrom(dir.Path(u"settings.ini").c_str()));
    EXPECT_EQ(ExeLookupFindHostOverride("file1.realm.test"), 0x7F000002u);
    EXPECT_EQ(ExeLookupFindHostOverride("Auth1.realm.test."), 0x7F000003u);
    EXPECT_STREQ(DnsGetDomain(0), "realm.test");
    EXPECT_EQ(ErrMailGetServer(), nullptr); // refused, left unset
    // Three masks of five: refused, the constants stay.
    EXPECT_EQ(CryptGetDeriveConstants().addends[0], before.addends[0]);
    EXPECT_EQ(PeGetLibraryPath(), "/opt/tallowin/libtlpathlib.so");
    // A suffix is an at-sign and a domain; another is refused.
    EXPECT_EQ(std::u16string(ActCtlLoginGetSuffix(3)), u"@north.realm.test");
    EXPECT_EQ(std::u16string(ActCtlLoginGetSuffix(4)), u"@region4.invalid");
    // The library is loaded by an absolute path only: a bare name is refused.
    dir.WriteFile("relative.ini", "[Map]\nPathLibrary=libtlpathlib.so\n");
    EXPECT_TRUE(MainApplySettingsFrom(dir.Path(u"relative.ini").c_str()));
    EXPECT_EQ(PeGetLibraryPath(), "/opt/tallowin/libtlpathlib.so");
    EXPECT_EQ(AgentGetIdLimit(), 4096u);
    // An agent id limit of none or past what the tables may grow to is refused.
    dir.WriteFile("limits.ini", "[Agents]\nIdLimit=0\n");
    EXPECT_TRUE(MainApplySettingsFrom(dir.Path(u"limits.ini").c_str()));
    dir.WriteFile("limits.ini", "[Agents]\nIdLimit=4000000000\n");
    EXPECT_TRUE(MainApplySettingsFrom(dir.Path(u"limits.ini").c_str()));
    EXPECT_EQ(AgentGetIdLimit(), 4096u);
    EXPECT_EQ(CharCliGetPlayerIdLimit(), 300u);
    EXPECT_EQ(CharCliGetMonsterClassLimit(), 900u);
    dir.WriteFile("limits.ini", "[Characters]\nPlayerIdLimit=0\nMonsterClassLimit=4000000000\n");
    EXPECT_TRUE(MainApplySettingsFrom(dir.Path(u"limits.ini").c_str()));
    EXPECT_EQ(CharCliGetPlayerIdLimit(), 300u);
    EXPECT_EQ(CharCliGetMonsterClassLimit(), 900u);
    ActCtlLoginSetSuffix(3, u"@region3.invalid");
    CharCliSetPlayerIdLimit(CHAR_PLAYER_ID_LIMIT_DEFAULT);
    CharCliSetMonsterClassLimit(CHAR_MONSTER_CLASS_LIMIT_DEFAULT);
    AgentSetIdLimit(AGENT_ID_LIMIT_DEFAULT);
    PeSetLibraryPath(nullptr);
    EXPECT_FALSE(MainApplySettingsFrom(dir.Path(u"missing.ini").c_str()));
    ExeLookupSetHostOverride("");
}

// The sound engine starts on the game window and plays through the audio
// device (SDL's "dummy" driver here); without a window or without an audio
// device it starts muted, saying so in one line.
TEST(MainSound, StartsOnTheWindowAndPlaysATestSoundToTheEnd)
{
    CEnvOverride driver("SDL_AUDIODRIVER", "dummy");
    // The client context's services (its random numbers among them).
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    SndKitSetOutput(SNDMIX_SINK_AUDIO, nullptr, true);
    int window = 0; // the devices only keep the window
    {
        CLogCapture log;
        ASSERT_TRUE(MainStartSound(&window));
        // One of the two faces of the software mixer.
        EXPECT_TRUE(SndGetDevice() == SndGetDsDevice() || SndGetDevice() == SndGetFmodDevice());
        SndMixOutputInfo info;
        SndMixGetOutputInfo(&info);
        EXPECT_EQ(info.sink, SNDMIX_SINK_AUDIO);
        EXPECT_STREQ(info.driver, "dummy");
        EXPECT_EQ(log.Count("Sound: started on"), 1u);
        EXPECT_EQ(log.Count("audio driver dummy"), 1u);
    }
    // A fifth of a second of a square wave, played to its end by the device.
    std::vector<int16_t> pcm(4410);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (i / 25) % 2 ? 4000 : -4000;
    const SndWaveFormat format = {1, 1, 22050, 44100, 2, 16, 0};
    SndBuffer* buffer =
        SndGetDevice()->CreateSound(0, format, uint32_t(pcm.size() * 2), pcm.data());
    ASSERT_TRUE(buffer);
    SndInfo play;
    SndGetDevice()->Play(play, format, buffer);
    EXPECT_TRUE(SndGetDevice()->IsPlaying(buffer));
    const auto end = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (SndGetDevice()->IsPlaying(buffer) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(SndGetDevice()->IsPlaying(buffer));
    uint32_t position = 0;
    SndGetDevice()->GetPlayPosition(buffer, &position);
    SndGetDevice()->ReleaseBuffer(buffer);
    SndShutdown();

    {
        // No game window: the mute device, and one line.
        CLogCapture log;
        SndSetDeviceKind(SND_DEVICE_AUTO);
        ASSERT_TRUE(MainStartSound(nullptr));
        EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
        EXPECT_EQ(log.Count("no game window"), 1u);
        SndShutdown();
    }
    {
        // No audio device: the mute device; the mixer's line is said once
        // per run (an earlier test of the run may have said it).
        CEnvOverride none("SDL_AUDIODRIVER", "no-such-driver");
        CLogCapture log;
        SndSetDeviceKind(SND_DEVICE_AUTO);
        ASSERT_TRUE(MainStartSound(&window));
        EXPECT_EQ(SndGetDevice(), SndGetMuteDevice());
        EXPECT_LE(log.Count("the sound is not played"), 1u);
        EXPECT_EQ(log.Count("Sound: started on the mute device"), 1u);
        SndShutdown();
    }
    SndSetDeviceKind(SND_DEVICE_AUTO);
    SndKitSetOutput(SNDMIX_SINK_NONE, nullptr, true);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// Start-up connects the hooks the lower layers leave open: the key names
// ask the platform's keyboard layout, the sound's occlusion asks the map's
// line of sight.
TEST(MainHooks, KeyNamesAndOcclusionAskThePlatformAndTheMap)
{
    MainInstallHooks();
    const SndSightHooks sight = SndGetSightHooks();
    EXPECT_EQ(sight.query, &MapQueryLineOfSight);
    EXPECT_EQ(sight.mapExists, &MapIsCreated);
    std::vector<std::u16string> installed;
    for (unsigned key = 0; key < 91; ++key)
        installed.push_back(ConstKeyGetName(key));
    ConstKeySetLookup(OsInputLookupKey);
    for (unsigned key = 0; key < 91; ++key)
        EXPECT_EQ(installed[key], std::u16string(ConstKeyGetName(key))) << key;
    EXPECT_EQ(DownloadGetHooks().archiveSetOption, &DownloadArchiveSetOption);
    MainRemoveHooks();
    EXPECT_EQ(SndGetSightHooks().query, nullptr);
    EXPECT_NE(DownloadGetHooks().archiveSetOption, &DownloadArchiveSetOption);
}

// The program, copied into a folder of its own (its archive lives beside
// it), started with the realm's settings against an in-process file server.
class ProgramTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_dir.MakeDir("prog");
        m_dir.MakeDir("home");
        m_dir.MakeDir("run");
        chmod(m_dir.Posix("run").c_str(), 0700);
        std::filesystem::copy_file(TL_BINARY_DIR "/tallowin", m_dir.Posix("prog/tallowin"));
        chmod(m_dir.Posix("prog/tallowin").c_str(), 0755);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            close(m_err);
    }

    void Start(const std::vector<std::string>& args, const std::string& settings,
               const std::vector<std::string>& extraEnv = {})
    {
        std::ofstream(m_dir.Posix("settings.ini")) << settings;
        std::vector<std::string> env = extraEnv;
        std::vector<std::string> base = {
            "HOME=" + m_dir.Posix("home"),
            "XDG_CONFIG_HOME=" + m_dir.Posix("home/.config"),
            "XDG_DATA_HOME=" + m_dir.Posix("home/.local/share"),
            "XDG_RUNTIME_DIR=" + m_dir.Posix("run"),
            "TALLOWIN_SETTINGS=" + m_dir.Posix("settings.ini"),
            // Without a display: no window opens, nothing waits for a player.
            "SDL_VIDEODRIVER=x11",
        };
        env.insert(env.end(), base.begin(), base.end());
        for (char** e = environ; *e; ++e) {
            for (const char* keep :
                 {"PATH=", "ASAN_OPTIONS=", "LSAN_OPTIONS=", "UBSAN_OPTIONS=", "TMPDIR="})
                if (!std::strncmp(*e, keep, std::strlen(keep)))
                    env.push_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore = {m_dir.Posix("prog/tallowin")};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        ASSERT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_err = pipeFds[0];
    }

    // Reads standard error until a line holds the text (or it ends, or the
    // time runs out); true when found.
    bool WaitFor(const std::string& text, unsigned seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd = {m_err, POLLIN, 0};
            if (poll(&fd, 1, int(left.count() < 500 ? left.count() : 500)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(m_err, buffer, sizeof(buffer));
            if (n <= 0)
                return m_output.find(text) != std::string::npos;
            m_output.append(buffer, size_t(n));
        }
        return true;
    }

    // Reads what standard error holds now, without waiting.
    void Drain()
    {
        pollfd fd = {m_err, POLLIN, 0};
        char buffer[4096];
        while (poll(&fd, 1, 0) > 0) {
            const ssize_t n = read(m_err, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            m_output.append(buffer, size_t(n));
        }
    }

    int Wait(unsigned seconds)
    {
        WaitFor("\x01 never", seconds); // drains the output until it ends
        int status = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The realm's file server on 127.0.0.2 with a base set of that many
    // files, slowed by the latency.
    static std::unique_ptr<CRealmFileServer> BaseSetServer(unsigned files, unsigned maxBytes,
                                                           unsigned latencyMs = 0,
                                                           RealmContent* served = nullptr)
    {
        unsigned count = 0;
        const uint32_t* manifest = ConstManifestGet(0, &count);
        RealmContentOptions contentOptions;
        contentOptions.files = files;
        contentOptions.maxBytes = maxBytes;
        contentOptions.baseIds.assign(manifest, manifest + count);
        contentOptions.compositeData = true; // the client ends without it
        const RealmContent content = RealmContentBuild(contentOptions);
        RealmFileOptions fileOptions;
        fileOptions.ip = 0x7F000002;
        fileOptions.programFileId = content.programFileId;
        fileOptions.dependsFileId = content.dependsFileId;
        fileOptions.content = content.files;
        fileOptions.latencyMs = latencyMs;
        if (served)
            *served = content;
        return std::make_unique<CRealmFileServer>(fileOptions);
    }

    // The realm's file server on 127.0.0.2 taking connections and never
    // saying hello, and the settings that name a file server there.
    static std::unique_ptr<CRealmFileServer> SilentServer()
    {
        RealmFileOptions fileOptions;
        fileOptions.ip = 0x7F000002;
        auto server = std::make_unique<CRealmFileServer>(fileOptions);
        server->SetFault(REALM_FILE_FAULT_SILENT);
        return server;
    }
    static std::string FileServerSettings(unsigned port)
    {
        return "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\nFilePort=" +
               std::to_string(port) + "\n";
    }

    // The environment of a run on the display.
    static std::vector<std::string> DisplayEnv(const char* display)
    {
        std::vector<std::string> env = {std::string("DISPLAY=") + display};
        if (const char* authority = std::getenv("XAUTHORITY"))
            env.push_back(std::string("XAUTHORITY=") + authority);
        return env;
    }

    CTestDir m_dir;
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_output;
};

// A playback file that cannot be replayed whole ends the program at once
// with 2 and a line that says what is wrong with it.
TEST_F(ProgramTest, APlaybackFileThatCannotBeReplayedEndsTheProgramWithTwo)
{
    auto word = [](uint32_t value) { return std::string(reinterpret_cast<char*>(&value), 4); };
    const std::string header = word(0x65767472) + word(ProductGetBuild());
    // A start record {id 4 with the source bit, 16-bit size, 16-byte head}
    // with no log-in record behind its head.
    const std::string shortStart = std::string("\x84\x10\x00", 3) + std::string(16, '\0');
    const struct
    {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"missing.rec", "", "cannot be opened"},
        {"garbage.rec", "not a recording at all", "is no record file"},
        {"other.rec", word(0x65767472) + word(ProductGetBuild() + 1),
         "was recorded by another build: found build"},
        {"cut.rec", header + "\x84\x10", "is cut short at byte 8"},
        {"bad.rec", header + "\x7f", "is damaged at byte 8"},
        {"short.rec", header + shortStart, "does not begin with the start of a run"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            std::ofstream(m_dir.Posix(c.name), std::ios::binary) << c.bytes;
        m_output.clear();
        Start({"-playback", m_dir.Posix(c.name)}, "");
        EXPECT_EQ(Wait(60), 2) << c.name << "\n" << m_output;
        EXPECT_NE(m_output.find("The playback file '" + m_dir.Posix(c.name) + "' " + c.says),
                  std::string::npos)
            << c.name << "\n"
            << m_output;
        EXPECT_EQ(m_output.find("UI: initialised"), std::string::npos) << c.name;
        close(m_err);
        m_err = -1;
    }
}

TEST_F(ProgramTest, DownloadsTheBaseSetReachesTheUiAndShutsDownInOrder)
{
    const unsigned files = 40;
    RealmContent content;
    const auto served = BaseSetServer(files, 4096, 0, &content);
    CRealmFileServer& server = *served;
    ASSERT_TRUE(server.Start());

    Start({"-nosound"}, "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\n"
                        "FilePort=" +
                            std::to_string(server.Port()) + "\n");
    ASSERT_TRUE(WaitFor("Client started", 240)) << m_output;
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(120), 0) << m_output;

    // Paths in the log are the player's (POSIX) paths.
    EXPECT_NE(m_output.find("Settings read from " + m_dir.Posix("settings.ini") + "\n"),
              std::string::npos)
        << m_output;
    EXPECT_EQ(m_output.find('\\'), std::string::npos) << m_output;

    // The order of start-up and shut-down: UI up before the client counts as
    // started, then the shut-down steps one after the other.
    const char* order[] = {
        "UI: initialised",           "Client started",        "Shut-down: preferences",
        "Shut-down: user interface", "UI: destroyed",         "Shut-down: agents",
        "Shut-down: network client", "Shut-down: composites", "Shut-down: models",
        "Shut-down: sound"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = m_output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << m_output;
        at = found;
    }

    // The fresh archive beside the program holds the base set and the local
    // profile.
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(m_dir.Path(u"prog\\Zv.dat").c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(archive) << error;
    unsigned present = 0, wanted = 0;
    for (const RealmContentItem& item : content.items) {
        if (item.baseId == BASE_ID_PROGRAM) // fetched only for an update
            continue;
        uint32_t lowest = 0, highest = 0;
        EXPECT_TRUE(FileArchiveGetIdRange(archive, item.baseId, &lowest, &highest))
            << std::hex << item.baseId;
        present += FileArchiveQueryStream(archive, item.fileId, 0);
        ++wanted;
    }
    // Every item: the generated files, the composite data file and the
    // figure's models and textures it names.
    EXPECT_GT(wanted, files + 1);
    EXPECT_EQ(present, wanted);
    EXPECT_TRUE(FileArchiveQueryStream(archive, 3, 0)); // the local profile
    HandleClose(archive);
}

// On a display the program opens its game window and draws its frames
// there (the root's placeholder colour behind the screens).
TEST_F(ProgramTest, OnADisplayTheGameWindowShowsItsFrames)
{
    const char* display = std::getenv("DISPLAY");
    uint32_t rgb = 0;
    if (!display || !display[0] || !MainTestScreenPixel(0, 0, &rgb))
        GTEST_SKIP() << "no X display here";
    const auto server = BaseSetServer(8, 1024);
    ASSERT_TRUE(server->Start());
    // The sound starts on the game window, through SDL's "dummy" driver.
    std::vector<std::string> env = DisplayEnv(display);
    env.push_back("SDL_AUDIODRIVER=dummy");
    Start({"-windowed"},
          "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\nFilePort=" +
              std::to_string(server->Port()) + "\n",
          env);
    ASSERT_TRUE(WaitFor("Client started", 240)) << m_output;
    ASSERT_NE(m_output.find("UI: display device ready"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("(audio driver dummy)"), std::string::npos) << m_output;
    EXPECT_EQ(m_output.find("Sound failed to init"), std::string::npos) << m_output;
    // The window covers the top left of the screen; wait for a frame there:
    // the root's placeholder colour, drawn as a quad, or the pre-game
    // scene's fog once the scene covers it (within a step of rounding on
    // each channel). With post-processing on (the display's hardware
    // default) the pre-game's bloom (0.5, smooth add) lifts the fog 0x111523
    // by its own glow: c x L(c) = (1, 2, 3) / 255 after the 8-bit bloom
    // target, 1 - (1 - c)(1 - 0.996 x bloom) = 0x121726.
    auto nearScreenColor = [](uint32_t c) {
        for (const uint32_t want : {0x1C2838u, 0x111523u, 0x121726u}) {
            bool near = true;
            for (int shift : {0, 8, 16}) {
                const int a = int((c >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
                near = near && a - b <= 2 && b - a <= 2;
            }
            if (near)
                return true;
        }
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (!(MainTestScreenPixel(8, 8, &rgb) && nearScreenColor(rgb)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(nearScreenColor(rgb)) << std::hex << rgb;
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(120), 0) << m_output;
}

// On a display the download window's bar follows a slowed download from the
// start to the end: read off the screen (the window is centred), with the
// three moments written as images.
TEST_F(ProgramTest, OnADisplayTheDownloadBarGrowsFromStartToEnd)
{
    const char* display = std::getenv("DISPLAY");
    uint32_t rgb = 0;
    if (!display || !display[0] || !MainTestScreenPixel(0, 0, &rgb))
        GTEST_SKIP() << "no X display here";
    const auto server = BaseSetServer(400, 4096, 5); // the download lasts a few seconds
    ASSERT_TRUE(server->Start());
    // Slow throughout, so that a busy machine that draws seldom still shows
    // the bar near its beginning, in the middle and full.
    server->SetLatency(100);
    const std::vector<std::string> env = DisplayEnv(display);

    // The window (512 x 360) in the middle of the screen; its bar at
    // (28, 254)-(484, 278), filled from the left in the frame's colour.
    // Whatever an earlier window left there is painted over first.
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(MainTestScreenSize(&screenWidth, &screenHeight));
    const int left = (screenWidth - int(DOWNLOAD_WINDOW_WIDTH)) / 2;
    const int top = (screenHeight - int(DOWNLOAD_WINDOW_HEIGHT)) / 2;
    ASSERT_TRUE(MainTestScreenClear(left, top, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT));
    Start({"-nosound", "-windowed"},
          "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\nFilePort=" +
              std::to_string(server->Port()) + "\n",
          env);
    const uint32_t barColour = 0x464646;
    struct Shot
    {
        double filled;
        std::vector<uint32_t> pixels;
    };
    std::vector<Shot> shots;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (m_output.find("Client started") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        std::vector<uint32_t> pixels;
        if (!MainTestScreenGrab(left, top, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT, &pixels))
            break;
        auto at = [&](int x, int y) { return pixels[size_t(y) * DOWNLOAD_WINDOW_WIDTH + x]; };
        // The loading page: the bar's frame at both ends.
        if (at(28, 266) != barColour || at(483, 266) != barColour || at(28, 254) != barColour)
            continue;
        int filled = 0;
        for (int x = 30; x < 482; ++x)
            filled += at(x, 258) == barColour; // above the percentage text
        shots.push_back({double(filled) / 452.0, pixels});
    }
    ASSERT_TRUE(WaitFor("Client started", 240)) << m_output;
    ASSERT_GE(shots.size(), 3u) << m_output;
    const Shot* middle = nullptr;
    for (size_t i = 0; i < shots.size(); ++i) {
        if (i) {
            EXPECT_GE(shots[i].filled + 0.005, shots[i - 1].filled) << i; // never shrinks
        }
        if (!middle && shots[i].filled > 0.25 && shots[i].filled < 0.75)
            middle = &shots[i];
    }
    // The three moments go to the test's own folder, or where TL_SHOT_DIR
    // says when someone wants to look at them.
    const char* shotDir = std::getenv("TL_SHOT_DIR");
    const std::string folder =
        shotDir && shotDir[0] ? std::string(shotDir) + "/" : m_dir.Posix() + "/";
    MainTestWritePpm(folder + "download_start.ppm", shots.front().pixels, DOWNLOAD_WINDOW_WIDTH,
                     DOWNLOAD_WINDOW_HEIGHT);
    MainTestWritePpm(folder + "download_end.ppm", shots.back().pixels, DOWNLOAD_WINDOW_WIDTH,
                     DOWNLOAD_WINDOW_HEIGHT);
    EXPECT_LT(shots.front().filled, 0.1);
    ASSERT_TRUE(middle) << "no frame between a quarter and three quarters";
    MainTestWritePpm(folder + "download_middle.ppm", middle->pixels, DOWNLOAD_WINDOW_WIDTH,
                     DOWNLOAD_WINDOW_HEIGHT);
    EXPECT_GT(shots.back().filled, 0.99);
    kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(120), 0) << m_output;
}

// A quit signal ends the program at once while its start-up download waits
// for a file server that takes the connection and never answers, with the
// update window open and without a display.
TEST_F(ProgramTest, ASignalEndsTheStartUpWhileItWaitsForTheFileServer)
{
    const auto silent = SilentServer();
    CRealmFileServer& server = *silent;
    ASSERT_TRUE(server.Start());
    const std::string settings = FileServerSettings(server.Port());
    const char* display = std::getenv("DISPLAY");
    uint32_t rgb = 0;
    const bool haveDisplay = display && display[0] && MainTestScreenPixel(0, 0, &rgb);
    const struct
    {
        int signal;
        bool onDisplay;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        if (c.onDisplay && !haveDisplay)
            continue;
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " display " << c.onDisplay);
        m_output.clear();
        const unsigned sessions = server.Sessions();
        Start({"-nosound", "-windowed"}, settings,
              c.onDisplay ? DisplayEnv(display) : std::vector<std::string>{});
        // The start-up download has reached the server and waits for its
        // hello (the client gives such a server up only after seconds).
        ASSERT_TRUE(TestWaitUntil([&] {
            Drain();
            return server.Sessions() > sessions;
        }));
        kill(m_pid, c.signal);
        EXPECT_EQ(Wait(120), 0) << m_output;
        EXPECT_NE(m_output.find("Asked to end"), std::string::npos) << m_output;
        EXPECT_NE(m_output.find("Shut-down: sound"), std::string::npos) << m_output;
        EXPECT_EQ(m_output.find("Unable To Connect"), std::string::npos) << m_output;
        close(m_err);
        m_err = -1;
    }
}

// With no file server that answers, the start-up says so: on a display the
// update window shows the connect error until the player (or a signal)
// ends it; without one the message goes to standard error. Either way the
// run ends with 1 and the log says why.
TEST_F(ProgramTest, NoFileServerThatAnswersEndsTheStartUpWithTheConnectError)
{
    const auto silent = SilentServer();
    CRealmFileServer& server = *silent;
    ASSERT_TRUE(server.Start());
    const char* display = std::getenv("DISPLAY");
    uint32_t rgb = 0;
    const bool onDisplay = display && display[0] && MainTestScreenPixel(0, 0, &rgb);
    int left = 0, top = 0;
    if (onDisplay) {
        int screenWidth = 0, screenHeight = 0;
        ASSERT_TRUE(MainTestScreenSize(&screenWidth, &screenHeight));
        left = (screenWidth - int(DOWNLOAD_WINDOW_WIDTH)) / 2;
        top = (screenHeight - int(DOWNLOAD_WINDOW_HEIGHT)) / 2;
        ASSERT_TRUE(MainTestScreenClear(left, top, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT));
    }
    Start({"-nosound", "-windowed"}, FileServerSettings(server.Port()),
          onDisplay ? DisplayEnv(display) : std::vector<std::string>{});
    if (onDisplay) {
        ASSERT_TRUE(WaitFor("the connect error waits for the player", 240)) << m_output;
        // The error page's red frame, at its left edge.
        const uint32_t frame = 0xC02040;
        EXPECT_TRUE(TestWaitUntil([&] {
            return MainTestScreenPixel(left + 20, top + 260, &rgb) && rgb == frame;
        })) << std::hex
            << rgb;
        kill(m_pid, SIGTERM);
    }
    EXPECT_EQ(Wait(240), 1) << m_output;
    if (!onDisplay) {
        EXPECT_NE(m_output.find("Unable To Connect"), std::string::npos) << m_output;
    }
    // The server took each attempt and was given up for its silence.
    EXPECT_NE(m_output.find("File server: no answer on port " + std::to_string(server.Port())),
              std::string::npos)
        << m_output;
    EXPECT_NE(m_output.find("Start-up ends after the update step"), std::string::npos) << m_output;
}

TEST_F(ProgramTest, ExitAndDiagnosticsOptionsEndAtOnce)
{
    Start({"-exit"}, "");
    EXPECT_EQ(Wait(60), 0) << m_output;
    EXPECT_EQ(m_output.find("Settings"), std::string::npos); // nothing after the parse

    m_output.clear();
    Start({"/diag"}, "[Servers]\nDomain=realm.test\n");
    EXPECT_EQ(Wait(120), 0) << m_output;
    std::ifstream report(m_dir.Posix("home/Documents/Embervale/NetworkDiag.log"));
    std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Tallowin diagnostic utility [37440]\r\n"), std::string::npos);
    EXPECT_NE(text.find("File1.realm.test - address lookup failed"), std::string::npos);
    EXPECT_NE(text.find("Test complete\r\n<EOF>\r\n"), std::string::npos) << text;
}

// The diagnostics check the file servers' port of the settings (the realm's
// file server answers there), and a signal ends them while their window is
// open.
TEST_F(ProgramTest, DiagnosticsReachTheRealmsFileServerAndEndOnASignal)
{
    RealmFileOptions fileOptions;
    fileOptions.ip = 0x7F000002;
    CRealmFileServer server(fileOptions);
    ASSERT_TRUE(server.Start());
    const char* display = std::getenv("DISPLAY");
    std::vector<std::string> env;
    if (display && display[0])
        env = DisplayEnv(display);
    Start({"-diag"},
          "[Servers]\nDomain=realm.test\nHosts=File1.realm.test=127.0.0.2\nFilePort=" +
              std::to_string(server.Port()) + "\n",
          env);
    const std::string report = m_dir.Posix("home/Documents/Embervale/NetworkDiag.log");
    auto read = [&] {
        std::ifstream in(report);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(WaitFor("Network diagnostics running", 60)) << m_output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (read().find("<EOF>") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // On a display the window waits for the player once the report is
    // written: a signal ends it (without one the run has ended by itself).
    if (!env.empty())
        kill(m_pid, SIGTERM);
    EXPECT_EQ(Wait(120), 0) << m_output;
    const std::string text = read();
    const std::string port = std::to_string(server.Port());
    EXPECT_NE(text.find("File1.realm.test\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.2:" + port + " - connect succeeded"), std::string::npos) << text;
    // No other port of the file server's address was tried (the report's
    // system section may hold addresses of its own that end in ":80").
    EXPECT_EQ(text.find("127.0.0.2:6112 "), std::string::npos) << text;
    EXPECT_EQ(text.find("127.0.0.2:80 "), std::string::npos) << text;
    EXPECT_NE(m_output.find("written to " + report), std::string::npos) << m_output;
}

TEST(MainInstance, ASecondCopyAsksTheFirstToComeForward)
{
    CTestDir dir;
    ASSERT_EQ(chmod(dir.Posix().c_str(), 0700), 0);
    CEnvOverride runtime("XDG_RUNTIME_DIR", dir.Posix().c_str());
    ASSERT_TRUE(MainStartInstanceListener(u"Instance Test"));
    struct stat st;
    ASSERT_EQ(stat(dir.Posix("TL-Instance-Instance_Test").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second copy's window procedure reaches the first over the socket.
    EXPECT_TRUE(MainRaiseOtherInstance(u"Instance Test"));
    MainStopInstanceListener();
    EXPECT_NE(stat(dir.Posix("TL-Instance-Instance_Test").c_str(), &st), 0);
    // Nobody listens now, and no X server knows the title: not found.
    CEnvOverride display("DISPLAY", nullptr);
    EXPECT_FALSE(MainRaiseOtherInstance(u"Instance Test"));
}
