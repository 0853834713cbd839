// The crash-report mail: a minimal SMTP exchange with the report server on a
// thread of its own.
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/errdump/eddialog.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

// Mails one finished crash report by talking SMTP over a blocking IPv4 socket. ErrMailSend fills
// an ErrMail block and runs the exchange on a new thread or on the caller's; the outcome lands in
// an atomic that callers poll or wait on, and ErrMailClose stops the thread and frees the block.
// CErrCrashSend drives this for the dialog: Start once, Tick repeatedly for the countdown, then
// Stop. The server and the reply address are process-wide settings under one lock.
const char ERR_MAIL_SENDER[] = "client@reports.tallowin.example";
const char ERR_MAIL_RECIPIENTS[] = "crash@reports.tallowin.example";
const char ERR_MAIL_DOMAIN[] = "client.tallowin.example";

// One mail, shared by the caller and the mail thread. The plain fields are filled before the
// thread starts and only read by it afterwards; the atomics are what the two sides exchange while
// it runs.
struct ErrMail
{
    // Borrowed, not copied: the text has to stay readable until ErrMailClose has returned.
    const char* text;
    unsigned port;
    char host[ERR_MAIL_ADDRESS_CHARS];
    char reply[ERR_MAIL_ADDRESS_CHARS];
    char subject[ERR_MAIL_SUBJECT_CHARS];
    char notes[ERR_MAIL_NOTES_BYTES];

    std::atomic<int> result;
    // The connected socket, or -1 while there is none to shut down.
    std::atomic<int> fd;
    std::atomic<bool> cancel;
    pthread_t thread;
    // True only when thread holds a started thread that has to be joined.
    bool threaded;
};

namespace {

const unsigned REPLY_BUFFER_BYTES = 1460;
const unsigned MAX_ADDRESSES = 8;
const unsigned SERVER_CHARS = 256;
const uint8_t NON_SMTP_PORT_PREFIX = 0x08;

std::mutex s_settingsLock;
char s_reply[ERR_MAIL_ADDRESS_CHARS];
char s_server[SERVER_CHARS];

// Refuses an empty address, spaces, control characters and the characters that delimit addresses
// in mail. Bytes from 0x80 up pass, so UTF-8 is accepted, and no "@" is required.
bool ValidAddress(const char* address)
{
    if (!address[0])
        return false;
    for (const char* p = address; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',' || c == ';')
            return false;
    }
    return true;
}

// "host" or "host:port": the host is letters, digits, "-" and "."; the port
// 1 to 65535 (25 when absent).
bool SplitServer(const char* server, char* host, unsigned hostChars, unsigned* port)
{
    const char* colon = StrChrA(server, ':');
    unsigned hostLength = colon ? unsigned(colon - server) : StrLenA(server);
    if (!hostLength || hostLength >= hostChars)
        return false;
    for (unsigned i = 0; i < hostLength; ++i) {
        char c = server[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    *port = ERR_MAIL_DEFAULT_PORT;
    if (colon) {
        const char* end;
        // The digit is checked here so that a sign or a space never reaches the number parser; the
        // test of *end below then refuses anything after the number, such as "25x".
        if (!colon[1] || colon[1] < '0' || colon[1] > '9')
            return false;
        uint32_t value = StrToUnsignedA(colon + 1, &end, 10);
        if (*end || value < 1 || value > 65535)
            return false;
        *port = value;
    }
    // The size counts the terminator, so just the host is copied: "mail.example:2525" has its
    // colon at 12, and 13 bytes hold "mail.example" and the zero.
    StrCopyA(host, server, hostLength + 1);
    return true;
}

// Text for a header line: control characters become spaces.
void HeaderSafe(char* text)
{
    for (char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) < ' ')
            *p = ' ';
    }
}

// Sends with a small buffer; the body goes through Stuff, which ends every
// line with CR LF and doubles a "." at the start of a line.
struct Sender
{
    int fd;
    bool ok;
    bool lineStart;
    bool lastCr;
    unsigned used;
    char buffer[4096];

    // Repeats the send until everything held has gone out, as one call may take only part of it.
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE. After an error
    // the held bytes are dropped and used still returns to 0, so Put always has room.
    void Flush()
    {
        unsigned done = 0;
        while (ok && done < used) {
            ssize_t put = send(fd, buffer + done, used - done, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                ok = false;
            else
                done += unsigned(put);
        }
        used = 0;
    }
    void Put(char c)
    {
        if (used == sizeof(buffer))
            Flush();
        buffer[used++] = c;
    }
    void Raw(const char* text)
    {
        for (; *text; ++text)
            Put(*text);
    }
    // The state carries over between calls, so a line may be split across them. For "a\n.b" the
    // newline becomes CR LF and sets lineStart, and the dot is then sent twice: "a", CR LF, "..b".
    void Stuff(const char* text)
    {
        for (; *text; ++text) {
            char c = *text;
            if (c == '\n') {
                if (!lastCr)
                    Put('\r');
                Put('\n');
                lineStart = true;
                lastCr = false;
                continue;
            }
            if (lastCr) { // a carriage return alone ends a line too
                Put('\n');
                lineStart = true;
            }
            lastCr = c == '\r';
            if (lineStart && c == '.')
                Put('.');
            Put(c);
            lineStart = false;
        }
    }
    // Completes a carriage return that was the last character stuffed. Stuff adds the line feed
    // only when it sees the next character, and Raw knows nothing of a pending one.
    void EndStuffing()
    {
        if (lastCr) {
            Put('\n');
            lineStart = true;
            lastCr = false;
        }
    }
};

void SendLine(int fd, const char* a, const char* b = "", const char* c = "")
{
    Sender s;
    s.fd = fd;
    s.ok = true;
    s.used = 0;
    s.Raw(a);
    s.Raw(b);
    s.Raw(c);
    s.Flush();
}

void SendMessage(int fd, const ErrMail* mail)
{
    Sender s;
    s.fd = fd;
    s.ok = true;
    s.used = 0;
    // The headers end with an empty line, so the body begins at a line start and a leading "." in
    // the report is doubled too.
    s.lineStart = true;
    s.lastCr = false;
    s.Raw("From: ");
    s.Raw(ERR_MAIL_SENDER);
    s.Raw(" <");
    s.Raw(ERR_MAIL_SENDER);
    s.Raw(">\r\nTo: ");
    s.Raw(ERR_MAIL_RECIPIENTS);
    s.Raw("\r\nSubject: ");
    s.Raw(mail->subject);
    s.Raw("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    s.Stuff(mail->text);
    s.EndStuffing();
    s.Stuff("\r\n*--> Email from <--*\r\n");
    s.Stuff(mail->reply);
    s.Stuff("\r\n\r\n");
    s.Stuff(mail->notes);
    s.EndStuffing();
    // Sent raw because this dot is the end-of-data mark; Stuff would double it and the server
    // would go on waiting for more text.
    s.Raw("\r\n.\r\n");
    s.Flush();
}

// Prefix match in which "?" stands for one character of any kind. The rest of the line, including
// the carriage return before the newline, is ignored.
bool Matches(const char* line, const char* pattern)
{
    for (; *pattern; ++pattern, ++line) {
        if (!*line || (*pattern != '?' && *pattern != *line))
            return false;
    }
    return true;
}

// Tries the resolved addresses in turn and returns the first socket that connects, or -1. The
// caller owns the socket.
int ConnectAny(const ErrMail* mail)
{
    uint32_t addrs[MAX_ADDRESSES];
    unsigned count = ExeApiGet().hostResolve(mail->host, addrs, MAX_ADDRESSES);
    for (unsigned i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // The timeouts are set before connect so that they bound the connection attempt as well as
        // later sends and receives. A receive that times out ends the exchange.
        timeval timeout = {time_t(ERR_MAIL_TIMEOUT_MS / 1000), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(mail->port));
        // Stored unconverted, unlike the port, so hostResolve has to deliver addresses in network
        // byte order.
        address.sin_addr.s_addr = addrs[i];
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

// The exchange; true when the server accepted the message.
bool Exchange(ErrMail* mail)
{
    int fd = ConnectAny(mail);
    if (fd < 0)
        return false;
    // The socket is published before cancel is read, while ErrMailClose sets cancel before it
    // reads the socket. Whichever comes first, one side notices the other, and a close cannot
    // leave the exchange waiting on a fresh connection.
    mail->fd = fd;
    if (mail->cancel.load()) {
        mail->fd = -1;
        close(fd);
        return false;
    }
    // On any port but the default one, this single byte goes out ahead of the SMTP dialogue.
    if (mail->port != ERR_MAIL_DEFAULT_PORT) {
        char prefix = char(NON_SMTP_PORT_PREFIX);
        send(fd, &prefix, 1, MSG_NOSIGNAL);
    }

    char buffer[REPLY_BUFFER_BYTES + 1];
    unsigned held = 0;
    unsigned step = 0;
    bool accepted = false;
    const char* recipient = ERR_MAIL_RECIPIENTS;
    for (;;) {
        // Act on every complete line held.
        char* line = buffer;
        for (;;) {
            char* end = static_cast<char*>(memchr(line, '\n', held - unsigned(line - buffer)));
            if (!end)
                break;
            *end = 0;
            // The space after the code matters: the continued lines of a long reply, such as
            // "250-", match neither pattern, so a step is taken only on the final line. Step 4
            // follows "data" and needs 354, the go-ahead for the message.
            const char* pattern = step == 4 ? "354 " : "2?? ";
            bool failed = (line[0] == '4' || line[0] == '5') && Matches(line, "??? ");
            char* next = end + 1;
            if (failed) {
                // A final error reply: the message will not be taken.
                SendLine(fd, "quit\r\n");
                held = 0;
                goto done;
            }
            if (Matches(line, pattern)) {
                switch (step) {
                    case 0:
                        SendLine(fd, "helo ", ERR_MAIL_DOMAIN, "\r\n");
                        step = 1;
                        break;
                    case 1:
                        SendLine(fd, "mail from:<", ERR_MAIL_SENDER, ">\r\n");
                        step = 2;
                        break;
                    // Stays in step 2 while recipients remain. For "a;b" the first reply sends "a"
                    // and moves past the semicolon, the next sends "b" and goes on to step 3.
                    case 2: {
                        while (*recipient == ' ')
                            ++recipient;
                        const char* semicolon = StrChrA(recipient, ';');
                        unsigned length =
                            semicolon ? unsigned(semicolon - recipient) : StrLenA(recipient);
                        char one[ERR_MAIL_ADDRESS_CHARS];
                        StrCopyA(one, recipient,
                                 length + 1 < sizeof(one) ? length + 1 : unsigned(sizeof(one)));
                        SendLine(fd, "rcpt to:<", one, ">\r\n");
                        if (semicolon)
                            recipient = semicolon + 1;
                        else
                            step = 3;
                        break;
                    }
                    case 3:
                        SendLine(fd, "data\r\n");
                        step = 4;
                        break;
                    case 4:
                        SendMessage(fd, mail);
                        step = 5;
                        break;
                    // The answer to "quit" arrives here as well; accepted keeps it from triggering
                    // a second "quit". The loop then runs until the server closes the connection
                    // or the receive times out.
                    default:
                        // The reply to the end of the data: the message is taken.
                        if (!accepted) {
                            accepted = true;
                            SendLine(fd, "quit\r\n");
                        }
                        break;
                }
            }
            line = next;
        }
        // Keep the partial line for the next receive.
        held -= unsigned(line - buffer);
        memmove(buffer, line, held);
        // Without the reset the next receive would ask for zero bytes, get 0 back and be taken for
        // the end of the connection.
        if (held == REPLY_BUFFER_BYTES)
            held = 0; // a line longer than the buffer is dropped
        ssize_t got = recv(fd, buffer + held, REPLY_BUFFER_BYTES - held, 0);
        if (got < 0 && errno == EINTR && !mail->cancel.load())
            continue;
        if (got <= 0)
            break;
        held += unsigned(got);
    }
done:
    // Withdrawn before the close, because the system may hand the same number to another file once
    // it is closed.
    mail->fd = -1;
    close(fd);
    return accepted;
}

void* MailThread(void* param)
{
    ErrMail* mail = static_cast<ErrMail*>(param);
    bool sent = Exchange(mail);
    // Stored only after the exchange is completely over, so a waiter still sees ERR_MAIL_RUNNING
    // while the connection winds down.
    mail->result = sent ? ERR_MAIL_SENT : ERR_MAIL_FAILED;
    return nullptr;
}

// The mail's own thread, with its alternate signal stack.
void* MailThreadStart(void* param)
{
    ErrThreadAltStack altStack;
    ErrThreadAltStackInstall(&altStack);
    MailThread(param);
    ErrThreadAltStackRemove(&altStack);
    return nullptr;
}

} // namespace

// Sets the reply address for later mails. Returns false and keeps the old one when the new one is
// empty, malformed or too long.
bool ErrMailSetSender(const char16_t* address)
{
    ASSERT(address);
    char narrow[ERR_MAIL_ADDRESS_CHARS];
    StrToUtf8(narrow, address, sizeof(narrow));
    // The full UTF-8 length is measured as well, since the converted copy in narrow may have been
    // cut and would still look valid.
    if (StrUtf8Bytes(address) >= sizeof(narrow) || !ValidAddress(narrow))
        return false;
    std::lock_guard<std::mutex> lock(s_settingsLock);
    StrCopyA(s_reply, narrow, sizeof(s_reply));
    return true;
}

// Null or an empty string clears the server, which turns sending off for CErrCrashSend. A refused
// value leaves the previous server in place.
bool ErrMailSetServer(const char* server)
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    if (!server || !server[0]) {
        s_server[0] = 0;
        return true;
    }
    char host[ERR_MAIL_ADDRESS_CHARS];
    unsigned port;
    if (StrLenA(server) >= SERVER_CHARS || !SplitServer(server, host, sizeof(host), &port)) {
        LogMsg(2, "Crash report server refused: %s", server);
        return false;
    }
    StrCopyA(s_server, server, sizeof(s_server));
    return true;
}

// Hands out the buffers themselves without taking the lock. Unset values appear as empty strings,
// not as null.
void ErrMailPeekSettings(const char** server, const char** reply)
{
    *server = s_server;
    *reply = s_reply;
}

const char* ErrMailGetServer()
{
    std::lock_guard<std::mutex> lock(s_settingsLock);
    return s_server[0] ? s_server : nullptr;
}

// Returns null when there is no server or text, the block cannot be mapped or the server does not
// parse. Otherwise the caller owns the result and must pass it to ErrMailClose, even if the thread
// could not be started. A synchronous send returns with the outcome already set.
ErrMail* ErrMailSend(const char* programName, const char* server, const char* kind,
                     const char* path, unsigned line, const char* notes, const char* text,
                     bool synchronous, bool includeReply)
{
    if (!server || !text)
        return nullptr;
    // The block comes straight from the system, like the report's.
    void* block =
        mmap(nullptr, sizeof(ErrMail), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    ErrMail* mail = new (block) ErrMail;
    if (!SplitServer(server, mail->host, sizeof(mail->host), &mail->port)) {
        mail->~ErrMail();
        munmap(block, sizeof(ErrMail));
        return nullptr;
    }
    mail->text = text;
    {
        std::lock_guard<std::mutex> lock(s_settingsLock);
        StrCopyA(mail->reply, includeReply && s_reply[0] ? s_reply : ERR_MAIL_SENDER,
                 sizeof(mail->reply));
    }
    const char* file = path ? StrRChrA(path, '/') : nullptr;
    // The later of the two separators wins, so "a/b\c.cpp" gives "c.cpp". Without a separator the
    // whole path is used.
    if (const char* back = path ? StrRChrA(path, '\\') : nullptr; back && (!file || back > file))
        file = back;
    file = file ? file + 1 : (path ? path : "");
    bool hasNotes = notes && notes[0];
    StrPrintfA(mail->subject, sizeof(mail->subject), "Error:%s %s (%s:%u)%s", kind ? kind : "",
               programName ? programName : "", file, line, hasNotes ? " (notes)" : "");
    // A line break in the kind, name or file would otherwise end the Subject header early.
    HeaderSafe(mail->subject);
    mail->notes[0] = 0;
    if (hasNotes)
        StrPrintfA(mail->notes, sizeof(mail->notes), "User notes:\r\n%s\r\n", notes);
    // These are set before the thread exists; afterwards they could overwrite what it has already
    // stored.
    mail->result = ERR_MAIL_RUNNING;
    mail->fd = -1;
    mail->cancel = false;
    mail->threaded = false;

    if (synchronous) {
        MailThread(mail);
        return mail;
    }
    if (pthread_create(&mail->thread, nullptr, MailThreadStart, mail) != 0) {
        mail->result = ERR_MAIL_FAILED;
        return mail;
    }
    mail->threaded = true;
    return mail;
}

int ErrMailGetResult(ErrMail* mail)
{
    return mail ? mail->result.load() : ERR_MAIL_FAILED;
}

// Checks about every 10 ms for up to ms milliseconds. It may still return ERR_MAIL_RUNNING, and
// with ms 0 it just reads the current state.
int ErrMailWait(ErrMail* mail, unsigned ms)
{
    if (!mail)
        return ERR_MAIL_FAILED;
    for (unsigned waited = 0; mail->result.load() == ERR_MAIL_RUNNING && waited < ms; waited += 10)
        poll(nullptr, 0, 10);
    return mail->result.load();
}

// Blocks until the mail thread has ended, because that thread uses the block up to its last store.
// Only then may the block, and the caller's text, be released.
void ErrMailClose(ErrMail* mail)
{
    if (!mail)
        return;
    if (mail->threaded) {
        // A mail still running is stopped: its connection is shut down, which
        // ends the exchange at its next receive.
        mail->cancel = true;
        int fd = mail->fd.load();
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
        pthread_join(mail->thread, nullptr);
    }
    mail->~ErrMail();
    munmap(mail, sizeof(ErrMail));
}

// Works once per object. True means only that the attempt was made: if ErrMailSend gave null, the
// next Tick reports the failure. Without a server nothing is marked, so a later call can still
// start.
bool CErrCrashSend::Start(const ErrCrashDialog* dialog, const char* notes, bool includeReply,
                          uint32_t nowMs)
{
    ASSERT(dialog);
    const char* server = ErrMailGetServer();
    if (m_started || !server)
        return false;
    m_started = true;
    // Whole characters only: the cut never splits a UTF-8 sequence.
    char cut[ERR_NOTES_UTF8_BYTES + 1];
    unsigned length = 0;
    for (const char* p = notes ? notes : ""; *p;) {
        unsigned bytes = 1;
        // Counts the continuation bytes after the lead byte; the terminating zero is not one, so
        // the scan stops at the end. A three-byte character with two bytes of room left is dropped
        // whole.
        while ((static_cast<unsigned char>(p[bytes]) & 0xc0) == 0x80)
            ++bytes;
        if (length + bytes > ERR_NOTES_UTF8_BYTES)
            break;
        for (unsigned i = 0; i < bytes; ++i)
            cut[length++] = p[i];
        p += bytes;
    }
    cut[length] = 0;
    // The notes are copied into the mail, so the local buffer may go away, but dialog->mailText is
    // kept by pointer and has to last until Stop.
    m_mail = ErrMailSend(dialog->caption, server, dialog->kind, dialog->path, dialog->line, cut,
                         dialog->mailText, false, includeReply);
    m_result = m_mail ? ERR_MAIL_RUNNING : ERR_MAIL_FAILED;
    m_deadline = nowMs + ERR_MAIL_TIMEOUT_MS;
    // A value the countdown cannot reach, so the first Tick with the mail still running reports a
    // change.
    m_seconds = ~0u;
    return true;
}

// Once a final result is returned it sticks, even if the mail thread finishes differently after
// the deadline. The button text is written on every running call, but changed is set only when the
// shown second differs.
int CErrCrashSend::Tick(uint32_t nowMs, char* buttonText, unsigned bytes, bool* changed)
{
    if (changed)
        *changed = false;
    if (m_result != ERR_MAIL_RUNNING)
        return m_result;
    int result = ErrMailGetResult(m_mail);
    // The signed difference survives a wrap of the millisecond clock: deadline 0x10 and now
    // 0xFFFFFFF0 give 32 ms left.
    int32_t left = int32_t(m_deadline - nowMs);
    if (result == ERR_MAIL_RUNNING && left <= 0)
        result = ERR_MAIL_FAILED; // the thread goes on until the dialog goes
    if (result != ERR_MAIL_RUNNING) {
        m_result = result;
        return result;
    }
    unsigned seconds = unsigned(left) / 1000;
    if (seconds != m_seconds) {
        m_seconds = seconds;
        if (changed)
            *changed = true;
    }
    if (buttonText)
        StrPrintfA(buttonText, bytes, ErrGetDialogText(ERR_TEXT_CANCEL_SEND), m_seconds);
    return ERR_MAIL_RUNNING;
}

// May wait for the mail thread to end. Repeating it is harmless, as ErrMailClose ignores null, but
// m_started stays set and Start will not send again.
void CErrCrashSend::Stop()
{
    ErrMailClose(m_mail);
    m_mail = nullptr;
}
