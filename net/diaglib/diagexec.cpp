// Outside programs of the diagnostics: started with posix_spawnp and an
// argument list (no shell), their output read through pipes.
#include "net/diaglib/diaglib.h"

#include "base/os/win32/exe/exetime.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs one child program with its output and errors merged into one pipe, and appends what arrives
// to the caller's text. NetDiagExec starts the child, reads the pipe until it ends, a cancel or
// the time-out, then closes it and reaps the child. Append caps the captured output; the status
// lines NetDiagExec adds itself are not capped.
extern char** environ;

namespace {

void Append(std::string* text, const char* data, size_t bytes, size_t maxBytes)
{
    // The text may already be longer than maxBytes, and the subtraction below would then wrap.
    // With maxBytes 10 and 8 bytes held, a piece of 5 adds 2.
    if (text->size() >= maxBytes)
        return;
    text->append(data, bytes < maxBytes - text->size() ? bytes : maxBytes - text->size());
}

} // namespace

bool NetDiagExec(const char* const* argv, unsigned timeoutMs, const volatile bool* cancel,
                 std::string* text, size_t maxBytes)
{
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        *text +=
            "CreatePipe() failed " + std::to_string(errno) + "\n" + std::strerror(errno) + "\n";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 do not inherit O_CLOEXEC, so they survive the exec while the pipe's
    // own descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report the end of the output.
    close(out[1]);
    if (error) {
        close(out[0]);
        *text += "Exec() failed " + std::to_string(error) + "\n" + std::strerror(error) + "\n";
        return false;
    }
    const uint32_t start = ExeTimeGetMs();
    bool timedOut = false, canceled = false;
    for (;;) {
        pollfd fd = {out[0], POLLIN, 0};
        // Waking every 100 ms lets a silent child still be cancelled or timed out.
        const int ready = poll(&fd, 1, 100);
        if (ready > 0) {
            char buffer[8192];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n > 0) {
                Append(text, buffer, size_t(n), maxBytes);
                continue;
            }
            if (n == 0)
                break; // every writer has closed
        }
        if (cancel && *cancel) {
            canceled = true;
            break;
        }
        if (ExeTimeGetMs() - start > timeoutMs) {
            timedOut = true;
            break;
        }
    }
    close(out[0]);
    int status = 0;
    if (canceled || timedOut) {
        kill(pid, SIGKILL);
        if (timedOut)
            *text += std::string("'") + argv[0] + "' failed to end\n";
    }
    // Runs on every path after a successful start, so no zombie stays behind; a signal only
    // restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code: it adds no line here, but the result is still
    // false.
    if (!canceled && !timedOut && WIFEXITED(status) && WEXITSTATUS(status))
        *text += std::string("'") + argv[0] + "' exit code " + std::to_string(WEXITSTATUS(status)) +
                 "\n";
    return !canceled && !timedOut && WIFEXITED(status) && !WEXITSTATUS(status);
}
