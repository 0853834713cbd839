// The crash dialog's texts and layout, and the hand-over to the window
// layer's dialog (or to standard error).
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/errdump/ederror.h"

#include "base/os/win32/osansi.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// Gives a finished crash report its way to the user. ErrShowCrashDialog tries the installed
// procedure first, then the separate dialog process, and falls back to a short summary on standard
// error; ErrMessageBox makes the same choice without the process. The two procedures sit in
// atomics, so a failing thread can read them without a lock. The text table has no such
// protection: replacements belong at start-up, before another thread may read it. Its entries
// stand in the order of the ERR_TEXT_ indexes.
const char* s_dialogTexts[ERR_DIALOG_TEXTS] = {
    "&Send report to Tallowin",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Tallowin. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tallowin. Your help is appreciated!",
    "An error prevented your email from being sent to Tallowin!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// The details box spans 121 + 126 = 247 units, past the dialog's height of 122, so the window must
// grow to show it. ERR_DIALOG_TEXTS marks an edit box and must not be passed to ErrGetDialogText,
// which asserts on it.
const ErrDialogControl s_controls[ERR_DIALOG_CONTROLS] = {
    {ERR_ID_EXPLAIN, ERR_TEXT_EXPLAIN, 10, 3, 399, 24},
    {ERR_ID_ASSURANCE, ERR_TEXT_ASSURANCE, 10, 30, 399, 16},
    {ERR_ID_DETAILS, ERR_TEXT_DETAILS, 10, 49, 66, 14},
    {ERR_ID_SEND, ERR_TEXT_SEND, 212, 49, 120, 14},
    {ERR_ID_DONT_SEND, ERR_TEXT_DONT_SEND, 339, 49, 70, 14},
    {ERR_ID_INCLUDE_REPLY, ERR_TEXT_INCLUDE_REPLY, 212, 64, 185, 10},
    {ERR_ID_NOTES_LABEL, ERR_TEXT_NOTES, 10, 73, 399, 8},
    {ERR_ID_NOTES, ERR_DIALOG_TEXTS, 10, 84, 399, 33},
    {ERR_ID_DETAILS_TEXT, ERR_DIALOG_TEXTS, 10, 121, 399, 126},
};

std::atomic<ErrCrashDialogProc> s_dialogProc{nullptr};
std::atomic<ErrMessageBoxProc> s_messageBoxProc{nullptr};

void WriteAll(int fd, const char* text, unsigned bytes)
{
    // A write may take only part of the text, so the rest is offered again; an error or a zero
    // count ends the output.
    while (bytes) {
        ssize_t put = write(fd, text, bytes);
        if (put <= 0)
            return;
        text += put;
        bytes -= unsigned(put);
    }
}

} // namespace

// Without a window: the report's heading (the lines before the system
// block) and where the report went, on standard error.
void ErrShowCrashDialogOnStderr(const ErrCrashDialog* dialog)
{
    const char* text = dialog->text ? dialog->text : "";
    const char* start = StrStrA(text, "<--*\r\n");
    // The marker is 6 characters long, so start lands on the first line after the "Crash" heading.
    // Without a marker the whole text is used.
    start = start ? start + 6 : text;
    const char* end = StrStrA(start, "App: ");
    if (!end)
        end = start + StrLenA(start);
    char line[1024];
    StrPrintfA(line, sizeof(line), "%s failed: ", dialog->kind ? dialog->kind : "");
    WriteAll(2, line, StrLenA(line));
    // "Assertion: expression" loses its first word, which is the kind.
    if (const char* colon = StrChrA(start, ':', unsigned(end - start)); colon && colon[1] == ' ')
        start = colon + 2;
    // Drops carriage returns and indents following lines: "Assertion: n > 0", then "a.cpp(12)",
    // prints as "Assertion failed: n > 0" with "  a.cpp(12)" below. The last line feed gets no
    // indent.
    for (const char* p = start; p < end; ++p) {
        if (*p == '\r')
            continue;
        WriteAll(2, p, 1);
        if (*p == '\n' && p + 1 < end)
            WriteAll(2, "  ", 2);
    }
    char16_t logPath[ERR_REPORT_LOG_PATH_CHARS];
    ErrGetLogPath(logPath, ERR_REPORT_LOG_PATH_CHARS);
    char posix[OS_POSIX_PATH_BYTES];
    if (OsPathToPosix(posix, logPath, sizeof(posix))) {
        StrPrintfA(line, sizeof(line), "The crash report was appended to %s\n", posix);
        WriteAll(2, line, StrLenA(line));
    }
}

void ErrSetDialogText(unsigned index, const char* text)
{
    if (index >= ERR_DIALOG_TEXTS || !text)
        return;
    // Keeps the pointer, not a copy. Entry 8 is a format, so its replacement needs the one "%u"
    // too.
    s_dialogTexts[index] = text;
}

const char* ErrGetDialogText(unsigned index)
{
    ASSERT(index < ERR_DIALOG_TEXTS);
    return s_dialogTexts[index];
}

const ErrDialogControl* ErrDialogGetControls()
{
    return s_controls;
}

void ErrSetCrashDialogProc(ErrCrashDialogProc proc)
{
    s_dialogProc.store(proc);
}

void ErrShowCrashDialog(const ErrCrashDialog* dialog)
{
    ASSERT(dialog);
    if (ErrCrashDialogProc proc = s_dialogProc.load())
        proc(dialog);
    else if (!ErrRunCrashDialogProcess(dialog))
        ErrShowCrashDialogOnStderr(dialog);
}

void ErrSetMessageBoxProc(ErrMessageBoxProc proc)
{
    s_messageBoxProc.store(proc);
}

void ErrMessageBox(const char* text, const char* caption, unsigned flags)
{
    ASSERT(text && caption);
    // Loaded once, so the pointer tested is the pointer called.
    if (ErrMessageBoxProc proc = s_messageBoxProc.load()) {
        proc(text, caption, flags);
        return;
    }
    // The fallback prints "caption: text" and has no use for the flags.
    WriteAll(2, caption, StrLenA(caption));
    WriteAll(2, ": ", 2);
    WriteAll(2, text, StrLenA(text));
    WriteAll(2, "\n", 1);
}
