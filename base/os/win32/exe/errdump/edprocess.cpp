// The crash dialog's own process: starting it from the crash path with
// async-signal-safe calls only, and the record that carries the dialog, its
// texts and the mail settings to it.
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/errdump/ederror.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Hands a crash dialog to a newly started program over a socket pair and rebuilds it there.
// ErrSetCrashDialogProgram must fill the static argument buffers beforehand;
// ErrRunCrashDialogProcess then forks, executes, writes the record and waits for the exit code.
// The reader takes the fields in exactly the writer's order, so a layout change must be made on
// both sides. It also applies the mail settings and dialog texts to its own process, and keeps the
// strings in one block that ErrFreeCrashDialog releases.
extern char** environ;

namespace {

const uint32_t RECORD_MAGIC = 0x44434c54u; // "TLCD"
const uint32_t RECORD_VERSION = 1;
// Texts of the record: caption, kind, path, server, reply address, the
// dialog texts, the report and the text to mail.
const unsigned RECORD_SHORT_TEXTS = 5 + ERR_DIALOG_TEXTS;
const unsigned RECORD_TEXTS = RECORD_SHORT_TEXTS + 2;
const uint32_t RECORD_SHORT_TEXT_MAX = 64 * 1024;
const unsigned OPTION_BYTES = 64;

char s_program[PATH_MAX];
char s_option[OPTION_BYTES];
// s_argv[0] doubles as the ready mark: while it is null, no process is started.
char* s_argv[3];

// Everything below the record's writer runs inside a signal handler: no
// locks, no allocation, only system calls.
unsigned Length(const char* text)
{
    unsigned n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// A call may take fewer bytes than offered: if 4 of 10 are taken, p moves by 4 and the loop sends
// the other 6.
bool SendAll(int fd, const void* data, unsigned bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes) {
        // MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE; a
        // descriptor that is no socket falls back to write.
        ssize_t put = send(fd, p, bytes, MSG_NOSIGNAL);
        if (put < 0 && errno == ENOTSOCK)
            put = write(fd, p, bytes);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        bytes -= unsigned(put);
    }
    return true;
}

bool SendU32(int fd, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return SendAll(fd, bytes, 4);
}

bool SendText(int fd, const char* text, uint32_t limit)
{
    // The reader rejects a text above the same limit, so an overlong one is cut here rather than
    // losing the whole record. A null text goes out as length 0.
    unsigned length = Length(text);
    if (length > limit)
        length = limit;
    return SendU32(fd, length) && SendAll(fd, text ? text : "", length);
}

bool ReadAll(int fd, void* data, unsigned bytes)
{
    char* p = static_cast<char*>(data);
    while (bytes) {
        ssize_t got = read(fd, p, bytes);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the stream ended early, so a record that stops half way is refused.
        if (got <= 0)
            return false;
        p += got;
        bytes -= unsigned(got);
    }
    return true;
}

bool ReadU32(int fd, uint32_t* value)
{
    uint8_t b[4];
    if (!ReadAll(fd, b, 4))
        return false;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

} // namespace

bool ErrSetCrashDialogProgram(const char* program, const char* option)
{
    ASSERT(option && StrLenA(option) < OPTION_BYTES);
    // Cleared first and set last, so a failure leaves the dialog process disabled, even after an
    // earlier success.
    s_argv[0] = nullptr;
    if (program) {
        if (StrLenA(program) >= sizeof(s_program))
            return false;
        StrCopyA(s_program, program, sizeof(s_program));
    } else {
        // readlink adds no final zero; one byte is kept back for it.
        ssize_t n = readlink("/proc/self/exe", s_program, sizeof(s_program) - 1);
        if (n <= 0)
            return false;
        s_program[n] = 0;
    }
    // execve does not search PATH, and a relative path would depend on the working directory at
    // the time of the crash.
    if (s_program[0] != '/' || access(s_program, X_OK) != 0)
        return false;
    StrCopyA(s_option, option, sizeof(s_option));
    s_argv[1] = s_option;
    s_argv[2] = nullptr;
    s_argv[0] = s_program;
    return true;
}

bool ErrWriteCrashDialog(int fd, const ErrCrashDialog* dialog)
{
    const char* server;
    const char* reply;
    ErrMailPeekSettings(&server, &reply);
    if (!SendU32(fd, RECORD_MAGIC) || !SendU32(fd, RECORD_VERSION) || !SendU32(fd, dialog->line) ||
        !SendU32(fd, dialog->capacity))
        return false;
    const char* shortTexts[RECORD_SHORT_TEXTS] = {dialog->caption, dialog->kind, dialog->path,
                                                  server, reply};
    for (unsigned i = 0; i < ERR_DIALOG_TEXTS; ++i)
        shortTexts[5 + i] = ErrGetDialogText(i);
    for (const char* text : shortTexts) {
        if (!SendText(fd, text, RECORD_SHORT_TEXT_MAX))
            return false;
    }
    return SendText(fd, dialog->text, ERR_REPORT_TEXT_CAPACITY) &&
           SendText(fd, dialog->mailText, ERR_REPORT_TEXT_CAPACITY);
}

bool ErrRunCrashDialogProcess(const ErrCrashDialog* dialog)
{
    if (!s_argv[0])
        return false;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    // The raw system call: the library's fork runs handlers registered by
    // other code, which are not safe here.
    pid_t pid = pid_t(syscall(SYS_fork));
    if (pid < 0) {
        close(sockets[0]);
        close(sockets[1]);
        return false;
    }
    if (pid == 0) {
        // Both ends were opened close-on-exec. dup2 onto the same number does nothing and would
        // leave that flag set, so it is cleared by hand; a real dup2 copy starts without it.
        if (sockets[1] == ERR_CRASH_DIALOG_FD)
            fcntl(sockets[1], F_SETFD, 0);
        else if (dup2(sockets[1], ERR_CRASH_DIALOG_FD) < 0)
            _exit(127);
        // The crash signal is blocked in its handler; the new program starts
        // with nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(s_argv[0], s_argv, environ);
        // Reached only when execve failed. _exit skips the exit handlers inherited from the
        // crashed process, and 127 makes the parent return false.
        _exit(127);
    }
    // If the parent kept this end open, a dead child would cause no send error, and a send into a
    // full buffer could block for ever.
    close(sockets[1]);
    ErrWriteCrashDialog(sockets[0], dialog);
    // Gives the reader an end of stream, so a record cut short by a failed write is refused
    // instead of waited for.
    shutdown(sockets[0], SHUT_WR);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    close(sockets[0]);
    // Exit code 0: the dialog was shown and closed.
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ErrReadCrashDialog(int fd, ErrCrashDialogRecord* record)
{
    ASSERT(record);
    // Cleared before anything can fail, so a refused record can still be passed to
    // ErrFreeCrashDialog.
    std::memset(record, 0, sizeof(*record));
    uint32_t magic, version, line, capacity;
    if (!ReadU32(fd, &magic) || !ReadU32(fd, &version) || !ReadU32(fd, &line) ||
        !ReadU32(fd, &capacity) || magic != RECORD_MAGIC || version != RECORD_VERSION)
        return false;
    TArray<char> block;
    uint32_t offsets[RECORD_TEXTS];
    for (unsigned i = 0; i < RECORD_TEXTS; ++i) {
        uint32_t length;
        const uint32_t limit =
            i < RECORD_SHORT_TEXTS ? RECORD_SHORT_TEXT_MAX : ERR_REPORT_TEXT_CAPACITY;
        if (!ReadU32(fd, &length) || length > limit)
            return false;
        // Offsets, not pointers, since SetCount may move the block. Texts "ab" and "xyz" start at
        // 0 and 3, each followed by its zero, and the count becomes 7.
        offsets[i] = block.Count();
        block.SetCount(block.Count() + length + 1);
        char* text = block.Ptr() + offsets[i];
        if (!ReadAll(fd, text, length))
            return false;
        text[length] = 0;
        if (StrLenA(text) != length) // no zero bytes inside a text
            return false;
    }
    char* copy = static_cast<char*>(MEM_ALLOC_COPY(block.Ptr(), block.Count()));
    const char* texts[RECORD_TEXTS];
    for (unsigned i = 0; i < RECORD_TEXTS; ++i)
        texts[i] = copy + offsets[i];

    const char* server = texts[3];
    const char* reply = texts[4];
    // Settings are applied only once the whole record has been read, so a refused record changes
    // none of them.
    if (!ErrMailSetServer(server))
        ErrMailSetServer(nullptr);
    if (reply[0]) {
        char16_t wide[ERR_MAIL_ADDRESS_CHARS];
        StrFromUtf8(wide, reply, ERR_MAIL_ADDRESS_CHARS);
        ErrMailSetSender(wide);
    }
    for (unsigned i = 0; i < ERR_DIALOG_TEXTS; ++i) {
        if (texts[5 + i][0])
            ErrSetDialogText(i, texts[5 + i]);
    }
    record->block = copy;
    ErrCrashDialog& d = record->dialog;
    d.caption = texts[0];
    d.kind = texts[1];
    d.path = texts[2];
    d.line = line;
    d.capacity = capacity;
    d.text = texts[RECORD_SHORT_TEXTS];
    d.mailText = texts[RECORD_SHORT_TEXTS + 1];
    // Not taken from the sender's dialog: it depends on whether this process ended up with a
    // server.
    d.mailEnabled = ErrMailGetServer() != nullptr;
    return true;
}

void ErrFreeCrashDialog(ErrCrashDialogRecord* record)
{
    ASSERT(record);
    if (record->block)
        MEM_FREE(record->block);
    std::memset(record, 0, sizeof(*record));
}
