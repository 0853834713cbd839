#include "game/main/mainsession.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/event/evtrec.h"
#include "engine/frame/frame.h"
#include "engine/frame/frfind.h"
#include "game/main/mainhooks.h"
#include "game/param/param.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A question longer than this is dropped.
const size_t MAINSESSION_LINE_BYTES = 256;

// The largest wait a session may ask for.
const unsigned MAINSESSION_MAX_STEPS = 1000;
// The longest frame step a session may ask for (a long server timer waited
// out in a few frames).
const unsigned MAINSESSION_MAX_FRAME_STEP_MS = 60000;
// How long a held step rests on the pipe before the worker calls again.
const int MAINSESSION_HOLD_REST_MS = 5;

// How a live run draws its frames while a session drives it.
enum class EMainSessionPace
{
    FREE,      // at its own pace
    HOLD_NEXT, // one more frame, then held
    HELD,      // no frame until asked
    STEPS,     // s_mainsessionSteps more frames, then held
};

int s_mainsessionFd = -1;
// Steps left of an asked wait; 0 when none is asked.
unsigned s_mainsessionSteps;
EMainSessionPace s_mainsessionPace = EMainSessionPace::FREE;
unsigned s_mainsessionHolds;
bool s_mainsessionChecked;
std::string s_mainsessionPending;
// Marks set (a live run) or passed (a replay), and a replay's hold.
unsigned s_mainsessionMarks;
bool s_mainsessionHeld;
bool s_mainsessionReleased;

// The pipe of a session, once: only for a run that records or replays, and
// only a pipe (never a terminal, a socket or a file named by accident).
int MainSessionFd()
{
    if (s_mainsessionChecked)
        return s_mainsessionFd;
    s_mainsessionChecked = true;
    const char* text = std::getenv("TALLOWIN_SESSION_FD");
    if (!text || !text[0])
        return -1;
    if (!ParamGetString(PARAM_STRING_RECORD)[0] && !ParamGetString(PARAM_STRING_PLAYBACK)[0]) {
        LogMsg(2, "Session questions are taken only with -record or -playback");
        return -1;
    }
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    struct stat info;
    if (*end || fd <= 2 || fd > 1024 || fstat(int(fd), &info) != 0 || !S_ISFIFO(info.st_mode) ||
        fcntl(int(fd), F_SETFL, fcntl(int(fd), F_GETFL) | O_NONBLOCK) != 0) {
        LogMsg(2, "Session questions: TALLOWIN_SESSION_FD names no pipe");
        return -1;
    }
    fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    s_mainsessionFd = int(fd);
    return s_mainsessionFd;
}

void MainSessionAnswerFrame(const char* name)
{
    char16_t wide[64];
    StrFromUtf8(wide, name, 64);
    uint32_t frameId = 0;
    const unsigned shown = FrameFindShownByName(wide, &frameId);
    if (shown != 1) {
        LogMsg(0, "Session frame %s: %u shown", name, shown);
        return;
    }
    const FrameRect rect = FrameGetVisibleRect(frameId);
    const FramePoint screen = FrameGetScreenSize();
    const float unit = FrameGetPixelUnit();
    const long x = std::lround((rect.left + rect.right) / 2 / unit);
    const long y = std::lround((screen.y - (rect.bottom + rect.top) / 2) / unit);
    LogMsg(0, "Session frame %s: at %ld %ld", name, x, y);
}

// The first input key the key table binds to a key command, or none.
void MainSessionAnswerKey(unsigned long action)
{
    unsigned index = 0;
    uint32_t key = 0;
    if (FrameEnumKeyRemap(uint32_t(action), &index, &key))
        LogMsg(0, "Session key %lu: %u", action, unsigned(key));
    else
        LogMsg(0, "Session key %lu: unbound", action);
}

void MainSessionAnswer(const std::string& line)
{
    // A frame's name: letters, digits and '_'.
    const bool name = line.compare(0, 6, "frame ") == 0 && line.size() > 6 && line.size() < 70 &&
                      line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789_",
                                             6) == std::string::npos;
    if (name) {
        MainSessionAnswerFrame(line.c_str() + 6);
        return;
    }
    if (line == "mark") {
        if (EventContextIsPlayback()) {
            LogMsg(2, "Session mark: a replay sets no mark");
            return;
        }
        EventContextPostMark();
        LogMsg(0, "Session mark %u", ++s_mainsessionMarks);
        return;
    }
    if (line == "release") {
        s_mainsessionReleased = true;
        return;
    }
    if (line == "hold") {
        // Held already (an awaited line came first): nothing more to say,
        // the hold was answered.
        if (s_mainsessionPace != EMainSessionPace::HELD)
            s_mainsessionPace = EMainSessionPace::HOLD_NEXT;
        return;
    }
    if (line == "run") {
        s_mainsessionPace = EMainSessionPace::FREE;
        return;
    }
    char* end = nullptr;
    if (line.compare(0, 11, "frame-step ") == 0) {
        const unsigned long ms = std::strtoul(line.c_str() + 11, &end, 10);
        if (line.size() > 11 && line.size() < 17 && end && !*end && ms &&
            ms <= MAINSESSION_MAX_FRAME_STEP_MS) {
            EventSetFixedStep(uint32_t(ms));
            LogMsg(0, "Session frame step %lu ms", ms);
            return;
        }
    }
    if (line.compare(0, 4, "key ") == 0) {
        const unsigned long action = std::strtoul(line.c_str() + 4, &end, 10);
        if (line.size() > 4 && line.size() < 10 && end && !*end && action < 0x10000) {
            MainSessionAnswerKey(action);
            return;
        }
    }
    const unsigned long steps =
        line.compare(0, 6, "steps ") == 0 ? std::strtoul(line.c_str() + 6, &end, 10) : 0;
    if (steps && steps <= MAINSESSION_MAX_STEPS && end && !*end) {
        s_mainsessionSteps = unsigned(steps);
        // A held run draws that many frames and is held again.
        if (s_mainsessionPace != EMainSessionPace::FREE)
            s_mainsessionPace = EMainSessionPace::STEPS;
    } else
        LogMsg(2, "Session question not understood");
}

// Answers the lines that arrived on the pipe.
void MainSessionRead(int fd)
{
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The session closed its end.
                close(fd);
                s_mainsessionFd = -1;
            }
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                if (s_mainsessionPending.size() <= MAINSESSION_LINE_BYTES)
                    s_mainsessionPending += buffer[i];
                continue;
            }
            if (s_mainsessionPending.size() <= MAINSESSION_LINE_BYTES)
                MainSessionAnswer(s_mainsessionPending);
            else
                LogMsg(2, "Session question too long: dropped");
            s_mainsessionPending.clear();
        }
    }
}

void MainSessionHold()
{
    s_mainsessionPace = EMainSessionPace::HELD;
    s_mainsessionSteps = 0;
    LogMsg(0, "Session held %u", ++s_mainsessionHolds);
}

} // namespace

void MainSessionPoll()
{
    const int fd = MainSessionFd();
    if (fd < 0)
        return;
    // A step has passed since the last poll, its frame drawn (a held run
    // counts its steps in MainSessionHolds).
    if (s_mainsessionPace == EMainSessionPace::FREE && s_mainsessionSteps &&
        !--s_mainsessionSteps)
        LogMsg(0, "Session steps done");
    MainSessionRead(fd);
}

void MainSessionInstallPace()
{
    if (MainSessionFd() < 0 || EventContextIsPlayback())
        return;
    EventSetHoldProc(MainSessionHolds);
}

bool MainSessionHolds()
{
    int fd = MainSessionFd();
    if (fd >= 0)
        MainSessionRead(fd);
    fd = MainSessionFd();
    // A session that closed its pipe drives nothing more; a quit request
    // goes through whatever the session asked.
    if (fd < 0 || MainQuitAsked()) {
        s_mainsessionPace = EMainSessionPace::FREE;
        return false;
    }
    switch (s_mainsessionPace) {
        case EMainSessionPace::FREE:
            return false;
        case EMainSessionPace::HOLD_NEXT:
            MainSessionHold();
            break;
        case EMainSessionPace::STEPS:
            if (!s_mainsessionSteps)
                MainSessionHold();
            else
                --s_mainsessionSteps;
            break;
        case EMainSessionPace::HELD:
            break;
    }
    if (s_mainsessionPace != EMainSessionPace::HELD)
        return false;
    pollfd in = {fd, POLLIN, 0};
    poll(&in, 1, MAINSESSION_HOLD_REST_MS);
    return true;
}

bool MainSessionAtMark()
{
    const int fd = MainSessionFd();
    if (fd >= 0 && !s_mainsessionHeld) {
        s_mainsessionHeld = true;
        s_mainsessionReleased = false;
        LogMsg(0, "Session held at mark %u", s_mainsessionMarks + 1);
    }
    if (fd >= 0)
        MainSessionRead(fd);
    // A session that closed its pipe asks nothing more: the replay goes on.
    if (MainSessionFd() >= 0 && !s_mainsessionReleased)
        return false;
    s_mainsessionHeld = false;
    s_mainsessionReleased = false;
    ++s_mainsessionMarks;
    return true;
}
