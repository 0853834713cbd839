#include "game/main/mainhooks.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osinstance.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtrec.h"
#include "engine/frame/frame.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndreverb.h"
#include "game/const/programmer/constkey.h"
#include "engine/text/text.h"
#include "game/download/dnapi.h"
#include "game/alert/alert.h"
#include "game/download/dnhooks.h"
#include "game/main/mainreg.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/registry/registry.h"
#include "platform/sdl/sdlwnd.h"
#include "platform/sndkit/sndmixer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Set by the signal handler, read by the event threads: a lock-free atomic
// serves both.
std::atomic<int> s_quitAsked;
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> s_raiseAsked;
int s_listenFd = -1;
int s_stopPipe[2] = {-1, -1};
std::thread s_listener;
std::string s_socketPath;

void OnQuitSignal(int)
{
    s_quitAsked = 1;
}

// The device window, which an alert minimises before it opens a web page.
OsWndId DeviceWindow()
{
    if (!GrDeviceExists())
        return 0;
    return OsWndId(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(nullptr)));
}

void StderrSink(int severity, const char16_t* text)
{
    char utf8[LOG_MSG_CHARS * 3];
    StrToUtf8(utf8, text, sizeof(utf8));
    std::fprintf(stderr, "[%d] %s\n", severity, utf8);
}

// The socket's path: the user's runtime folder (private to the user), else
// a folder of the user's own under the temporary folder.
bool SocketPath(const char16_t* title, std::string* path)
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = runtime;
    } else {
        folder = "/tmp/tallowin-" + std::to_string(getuid());
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 0077))
            return false;
    }
    char name[256];
    StrToUtf8(name, title, sizeof(name));
    for (char* c = name; *c; ++c) {
        if (*c == '/' || *c == ' ')
            *c = '_';
    }
    *path = folder + "/TL-Instance-" + name;
    return path->size() < sizeof(sockaddr_un{}.sun_path);
}

void ListenLoop()
{
    for (;;) {
        pollfd fds[2] = {{s_listenFd, POLLIN, 0}, {s_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(s_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only the same user reaches the socket (its folder is private); the
        // one request understood is "raise".
        pollfd in = {fd, POLLIN, 0};
        char request[8] = {};
        if (poll(&in, 1, 1000) > 0 && recv(fd, request, sizeof(request) - 1, 0) > 0 &&
            !std::strncmp(request, "raise", 5)) {
            s_raiseAsked = true;
            (void)!send(fd, "ok", 2, MSG_NOSIGNAL);
        }
        close(fd);
    }
}

} // namespace

void MainInstallLogSink()
{
    static bool s_installed;
    if (!s_installed) {
        s_installed = true;
        LogAddSink(StderrSink);
    }
}

void MainInstallHooks()
{
    EventInputInstallHooks();
    EventRecordInstallHooks();
    // Frames decode the coded strings that servers and content hand them.
    FrameSetTextDecoder(TextDecodeChecked, TextDecodeCancel);
    InSetRegStore(MainGetRegStore());
    // The crash dialog has no window procedure yet: standard error stays.
    // The message box and the folder browser are installed by the client
    // context, whose thread shows the downloader's windows.
    OsSetInstanceWindowProc(MainRaiseOtherInstance);
    DownloadInstallHooks();
    // A quit signal ends the downloader's waits (the update dialog, its
    // error windows, the disc prompts) as closing their window does.
    DownloadHooks hooks = DownloadGetHooks();
    hooks.quitAsked = MainQuitAsked;
    DownloadSetHooks(&hooks);
    // ... and a replay's, which quits at no one's request but its recording's.
    EventSetReplayQuitProc(MainQuitAsked);
    // An alert left open ends on it too.
    AlertSetQuitProc(MainQuitAsked);
    // The sound kit plays through the audio device; without one its mixer
    // renders in real time and discards the blocks.
    SndKitSetOutput(SNDMIX_SINK_AUDIO, nullptr, true);
    char16_t musicPath[260] = {};
    uint32_t number = 0;
    if (RegStoreReadValue(REG_ROOT_CURRENT_USER, u"Software\\Tallowin\\Embervale", u"MusicPath",
                          musicPath, 260, &number) == REG_TYPE_SZ) {
        char folder[260 * 3];
        StrToUtf8(folder, musicPath, sizeof(folder));
        SndSetPluginFolder(folder);
    }
    MainInstallGraphics();
    // Key names follow the player's keyboard layout.
    ConstKeySetLookup(OsInputLookupKey);
    // Walls between the listener and a sound muffle it.
    const SndSightHooks sight = {MapIsCreated, MapQueryLineOfSight};
    SndSetSightHooks(&sight);
}

bool MainStartSound(void* window)
{
    if (!window && SndGetDeviceKind() != SND_DEVICE_NONE) {
        LogMsg(1, "Sound: no game window; the sound is muted");
        SndSetDeviceKind(SND_DEVICE_MUTE);
    }
    // The devices bind to the game window.
    SndSetWindow(window);
    if (!SndInit(0))
        return false;
    if (SndIsOff()) {
        LogMsg(0, "Sound: off");
        return true;
    }
    SndMixOutputInfo info;
    SndMixGetOutputInfo(&info);
    const CSndDevice* device = SndGetDevice();
    if (device == SndGetMuteDevice())
        LogMsg(0, "Sound: started on the mute device");
    else
        LogMsg(0, "Sound: started on %s (audio driver %s)", SndGetDevice()->GetDeviceName(),
               info.sink == SNDMIX_SINK_AUDIO && info.driver[0] ? info.driver : "none");
    return true;
}

void MainInstallQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool MainQuitAsked()
{
    return s_quitAsked != 0;
}

void MainQuitIfAsked()
{
    // A replay ends on it at its next step (the replay asks MainQuitAsked).
    if (!s_quitAsked || EventContextIsPlayback())
        return;
    s_quitAsked = 0;
    LogMsg(0, "Asked to end");
    EventQuit();
}

void MainRemoveHooks()
{
    MainStopInstanceListener();
    ErrSetMessageBoxProc(nullptr);
    InSetBrowseForFolderProc(nullptr);
    InSetRegStore(nullptr);
    FrameSetTextDecoder(nullptr, nullptr);
    AlertSetDeviceWindowProc(nullptr);
    AlertSetQuitProc(nullptr);
    ConstKeySetLookup(nullptr);
    SndSetSightHooks(nullptr);
    EventSetReplayQuitProc(nullptr);
    // The downloader's hooks reach the archive DownloadShutdown released.
    DownloadSetHooks(nullptr);
}

void MainInstallGraphics()
{
    // The Direct3D 9 back end draws through our layer over OpenGL, in device
    // windows of the SDL window layer.
    D3d9GlInstall();
    Dx9Install();
    AlertSetDeviceWindowProc(DeviceWindow);
}

bool MainStartInstanceListener(const char16_t* title)
{
    if (s_listenFd >= 0 || !SocketPath(title, &s_socketPath))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, s_socketPath.c_str(), sizeof(address.sun_path) - 1);
    // This copy holds the instance lock: a socket left by a copy that
    // crashed is stale.
    unlink(s_socketPath.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(s_socketPath.c_str(), 0600) != 0 || listen(fd, 4) != 0 ||
        pipe2(s_stopPipe, O_CLOEXEC) != 0) {
        LogMsg(1, "Instance socket %s not available", s_socketPath.c_str());
        close(fd);
        return false;
    }
    s_listenFd = fd;
    s_listener = std::thread(ListenLoop);
    return true;
}

void MainStopInstanceListener()
{
    if (s_listenFd < 0)
        return;
    (void)!write(s_stopPipe[1], "x", 1);
    s_listener.join();
    close(s_listenFd);
    close(s_stopPipe[0]);
    close(s_stopPipe[1]);
    s_listenFd = s_stopPipe[0] = s_stopPipe[1] = -1;
    unlink(s_socketPath.c_str());
}

void MainRaiseIfAsked()
{
    if (!s_raiseAsked.exchange(false))
        return;
    LogMsg(0, "Another copy asked this one to come forward");
    if (GrDeviceExists()) {
        if (const OsWndId window = OsWndId(uintptr_t(GrDeviceGetWindow(nullptr))))
            OsWindowRestore(window);
    }
    if (const OsWndId window = OsWindowGetCurrent())
        OsWindowRestore(window);
}

bool MainRaiseOtherInstance(const char16_t* title)
{
    std::string path;
    if (SocketPath(title, &path)) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bool raised = false;
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            send(fd, "raise", 5, MSG_NOSIGNAL) == 5) {
            pollfd in = {fd, POLLIN, 0};
            char reply[4] = {};
            raised = poll(&in, 1, 2000) > 0 && recv(fd, reply, 2, 0) == 2 &&
                     !std::memcmp(reply, "ok", 2);
        }
        if (fd >= 0)
            close(fd);
        if (raised)
            return true;
    }
    return OsWndFindInstance(title);
}
