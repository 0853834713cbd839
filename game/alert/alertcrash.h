// The crash dialog drawn with the window kit. It runs in the program's
// crash-dialog process: the crashed program writes its report, then starts
// its own file with ALERT_CRASH_DIALOG_OPTION and sends the dialog to it
// (ErrSetCrashDialogProgram); this process shows the explanation, the
// report on request and a notes box, and mails the report when the player
// presses Send and a report server is set.
#pragma once

#include "base/os/win32/exe/errdump/eddialog.h"

#include <cstdint>

const char ALERT_CRASH_DIALOG_OPTION[] = "-crashdialog";

// The crash-dialog process: reads the dialog from fd, shows it and returns
// the process's exit code (0 when shown, 2 when nothing usable came).
int AlertCrashDialogMain(int fd);
// Shows the dialog and returns when it has been closed; without a display
// the report's heading goes to standard error.
void AlertShowCrashDialog(const ErrCrashDialog* dialog);

// The dialog without its loop (tests drive its window directly).
class CAlertCrashDialog;
class KitWindow;
CAlertCrashDialog* AlertCrashDialogCreate(const ErrCrashDialog* dialog);
void AlertCrashDialogDestroy(CAlertCrashDialog* dialog);
// The window now: showing the details makes a taller one.
KitWindow* AlertCrashDialogGetWindow(CAlertCrashDialog* dialog);
// Carries out what the window's input asked for and ticks a mail in
// progress; false once the dialog has closed.
bool AlertCrashDialogStep(CAlertCrashDialog* dialog, uint32_t nowMs);
// The notes as typed (UTF-8, line breaks "\r\n").
const char* AlertCrashDialogGetNotes(CAlertCrashDialog* dialog);
bool AlertCrashDialogIsSending(CAlertCrashDialog* dialog);

// Window sizes in pixels: the dialog, and its height with the details.
const unsigned ALERT_CRASH_WIDTH = 720;
const unsigned ALERT_CRASH_HEIGHT = 302;
const unsigned ALERT_CRASH_DETAILS_HEIGHT = 576;
