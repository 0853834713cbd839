// The crash dialog and the report mail.
//
// After a crash report has been written, the user sees a native dialog that
// explains what happened, shows the report on request, takes notes and
// offers to mail the report to the report server. The dialog itself is a
// native window of the window layer, installed with ErrSetCrashDialogProc;
// without one the report's heading goes to standard error and nothing is
// mailed (nobody was asked).
//
// Mail goes out only when a report server has been set (none by default)
// and the player pressed Send; what is mailed leaves out the raw memory of
// the report, which stays in the local log file.
#pragma once

#include <cstdint>

// Dialog texts, indexes 0 to 9 (start-up hands in the embedded texts 42 to
// 51 of the user's language).
const unsigned ERR_DIALOG_TEXTS = 10;
const unsigned ERR_TEXT_SEND = 0;
const unsigned ERR_TEXT_DONT_SEND = 1;
const unsigned ERR_TEXT_EXPLAIN = 2;
const unsigned ERR_TEXT_ASSURANCE = 3;
const unsigned ERR_TEXT_NOTES = 4;
const unsigned ERR_TEXT_INCLUDE_REPLY = 5;
const unsigned ERR_TEXT_SENT = 6;
const unsigned ERR_TEXT_SEND_FAILED = 7;
const unsigned ERR_TEXT_CANCEL_SEND = 8; // "%u": whole seconds left
const unsigned ERR_TEXT_DETAILS = 9;

// Stores the text for an index (10 and up are ignored). The text must stay
// valid for the life of the process.
void ErrSetDialogText(unsigned index, const char* text);
const char* ErrGetDialogText(unsigned index);

// Control ids and dialog-unit rectangles of the dialog, for the window
// layer that draws it (420 x 122 units, font "MS Shell Dlg" 8, topmost,
// centred; the caption is the program file's name).
struct ErrDialogControl
{
    unsigned id;
    unsigned textIndex; // ERR_DIALOG_TEXTS for none (the edit boxes)
    int x, y, width, height;
};
const unsigned ERR_DIALOG_WIDTH = 420;
const unsigned ERR_DIALOG_HEIGHT = 122;
const unsigned ERR_DIALOG_CONTROLS = 9;
const unsigned ERR_ID_SEND = 1;
const unsigned ERR_ID_DONT_SEND = 2;
const unsigned ERR_ID_EXPLAIN = 1000;
const unsigned ERR_ID_ASSURANCE = 1001;
const unsigned ERR_ID_NOTES_LABEL = 1002;
const unsigned ERR_ID_DETAILS_TEXT = 1003;
const unsigned ERR_ID_NOTES = 1004;
const unsigned ERR_ID_INCLUDE_REPLY = 1005; // starts unticked
const unsigned ERR_ID_DETAILS = 1006;
const unsigned ERR_NOTES_CHARS = 512;
const unsigned ERR_NOTES_UTF8_BYTES = 1536;
const ErrDialogControl* ErrDialogGetControls(); // ERR_DIALOG_CONTROLS entries

// What the crash dialog shows.
struct ErrCrashDialog
{
    const char* caption; // the program file's name
    const char* kind;    // "Assertion" or "Exception"
    const char* path;    // source path of the report
    unsigned line;
    unsigned capacity;    // text capacity
    const char* text;     // the full report, for the details box
    const char* mailText; // what Send mails (no raw memory)
    bool mailEnabled;     // a report server is set: offer Send
};

// The window layer's dialog: returns when the user has closed it. Its Send
// button drives a CErrCrashSend (below) on a 50 ms timer. Null: standard
// error.
typedef void (*ErrCrashDialogProc)(const ErrCrashDialog* dialog);
void ErrSetCrashDialogProc(ErrCrashDialogProc proc);

// Shows the dialog: through the installed dialog procedure, else in the
// dialog process (below) when one is set up, else on standard error.
void ErrShowCrashDialog(const ErrCrashDialog* dialog);
// The report's heading and where the report went, on standard error.
void ErrShowCrashDialogOnStderr(const ErrCrashDialog* dialog);

// The crash dialog in a process of its own. A report is made on the failing
// thread, often inside a signal handler, where drawing a window (memory
// allocation, fonts, the display connection) is unsafe; so the report hands
// the dialog to a fresh copy of the program started in its crash-dialog
// mode. ErrSetCrashDialogProgram, called at start-up, finds the program's
// file and prepares the arguments; at the crash only async-signal-safe
// calls start the process (fork, execve) and pass it the dialog, its texts
// and the mail settings over a socket, which the new process finds as
// descriptor ERR_CRASH_DIALOG_FD. The report waits until that process ends.
const int ERR_CRASH_DIALOG_FD = 3;
// program: the file to start, null for the running program's own file;
// option: its one argument. False when the file cannot be found.
bool ErrSetCrashDialogProgram(const char* program, const char* option);
// Starts the dialog process and waits for it; false when none is set up or
// it could not start (the caller then uses standard error).
bool ErrRunCrashDialogProcess(const ErrCrashDialog* dialog);
// Sends the dialog to fd, field by field (safe inside a signal handler).
bool ErrWriteCrashDialog(int fd, const ErrCrashDialog* dialog);

// What the dialog process received. Reading it sets the dialog texts, the
// report server and the reply address of this process; the record must
// then live as long as the process (the texts point into it).
struct ErrCrashDialogRecord
{
    ErrCrashDialog dialog;
    char* block; // every text of the record, owned
};
// False (and nothing set) when the data is cut short or malformed.
bool ErrReadCrashDialog(int fd, ErrCrashDialogRecord* record);
void ErrFreeCrashDialog(ErrCrashDialogRecord* record);

// Message boxes of the platform layer ("Disk full!", the installer's
// messages): the window layer's native box when installed, else standard
// error. Flags as the box's buttons and icon.
const unsigned ERR_MB_OK = 0x0;
const unsigned ERR_MB_ICONERROR = 0x10;
const unsigned ERR_MB_SYSTEMMODAL = 0x1000;
typedef void (*ErrMessageBoxProc)(const char* text, const char* caption, unsigned flags);
void ErrSetMessageBoxProc(ErrMessageBoxProc proc);
// Shows the box and returns when it has been closed.
void ErrMessageBox(const char* text, const char* caption, unsigned flags);

// Report mail settings.
const unsigned ERR_MAIL_ADDRESS_CHARS = 128;
const unsigned ERR_MAIL_SUBJECT_CHARS = 512;
const unsigned ERR_MAIL_NOTES_BYTES = 1554;
const unsigned ERR_MAIL_TIMEOUT_MS = 60000;
const unsigned ERR_MAIL_DEFAULT_PORT = 25;
extern const char ERR_MAIL_SENDER[];     // the fixed sender address
extern const char ERR_MAIL_RECIPIENTS[]; // ";"-separated
extern const char ERR_MAIL_DOMAIN[];     // said after "helo"

// The reply address the user may include (converted to UTF-8, at most 127
// bytes). Addresses with control characters, spaces, "<" or ">" are refused.
bool ErrMailSetSender(const char16_t* address);
// The report server, "host" or "host:port" (port 25 when absent). A host of
// letters, digits, "-" and "." and a port 1 to 65535; anything else is
// refused and leaves the setting as it was. Null or empty clears it.
bool ErrMailSetServer(const char* server);
// The server set, or null when none.
const char* ErrMailGetServer();
// The server and reply address as stored ("" when unset), read without
// the settings lock: for the crash path, which cannot take locks.
void ErrMailPeekSettings(const char** server, const char** reply);

// A mail in progress.
struct ErrMail;
const int ERR_MAIL_RUNNING = -1;
const int ERR_MAIL_SENT = 0;
const int ERR_MAIL_FAILED = 1;

// Prepares the mail (subject "Error:%s %s (%s:%u)%s" from the kind, the
// program name, the file-name part of the path, the line and " (notes)"
// when notes were written) and runs the exchange with the server on a
// thread of its own, or on the calling thread when synchronous. Returns
// null when no server is set or the server text is invalid.
ErrMail* ErrMailSend(const char* programName, const char* server, const char* kind,
                     const char* path, unsigned line, const char* notes, const char* text,
                     bool synchronous, bool includeReply);
// ERR_MAIL_RUNNING, ERR_MAIL_SENT or ERR_MAIL_FAILED.
int ErrMailGetResult(ErrMail* mail);
// Waits up to ms for the mail to end; its result.
int ErrMailWait(ErrMail* mail, unsigned ms);
// Stops a mail still running (its connection is shut down) and frees it.
void ErrMailClose(ErrMail* mail);

// The dialog's sending, apart from its window: one attempt per dialog, a
// countdown on the Send button and the deadline of the report server.
class CErrCrashSend
{
  public:
    CErrCrashSend() = default;
    ~CErrCrashSend() { Stop(); }
    CErrCrashSend(const CErrCrashSend&) = delete;
    CErrCrashSend& operator=(const CErrCrashSend&) = delete;

    // Starts the one attempt (notes as UTF-8, cut to ERR_NOTES_UTF8_BYTES);
    // false when an attempt was made already or no server is set.
    bool Start(const ErrCrashDialog* dialog, const char* notes, bool includeReply, uint32_t nowMs);
    bool IsSending() const { return m_mail && m_result == ERR_MAIL_RUNNING; }
    // The timer tick: ERR_MAIL_RUNNING while sending (buttonText is the
    // countdown "Cancel send:%u", changed says whether its seconds changed),
    // else the result: ERR_MAIL_SENT (show dialog text 6) or ERR_MAIL_FAILED
    // (text 7; also when the deadline passed).
    int Tick(uint32_t nowMs, char* buttonText, unsigned bytes, bool* changed);
    // The dialog goes: a mail still running is stopped.
    void Stop();

  private:
    ErrMail* m_mail = nullptr;
    bool m_started = false;
    int m_result = ERR_MAIL_RUNNING;
    uint32_t m_deadline = 0;
    unsigned m_seconds = ~0u;
};
