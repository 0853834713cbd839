// The downloader's windows: a kit window that also hears close requests,
// the install dialog (connecting, folder choice, downloading) and the plain
// dialog (loading, connect failure) that the update driver shows.
#pragma once

#include "game/alert/alert.h"
#include "net/filecli/fcapi.h"

#include <cstdint>

// A downloader window. Without a derived class it remembers the last
// command and whether closing was asked for (the repair and seeding
// windows read them).
class DownloadWindow : public KitWindow
{
  public:
    DownloadWindow();
    ~DownloadWindow() override;

    void Command(unsigned id) override { m_command = id; }
    void CloseRequest() override { m_closeRequested = true; }
    bool AcceptsClose() const override { return true; }

    // One round of the dialog: the file client's state and progress; false
    // when the window was closed (the start-up stops).
    virtual bool Update(EFileCliState state, const FileCliProgress& progress)
    {
        (void)state;
        (void)progress;
        return true;
    }
    // The driver may go on (the program may be written).
    virtual bool IsReady() const { return true; }

    unsigned m_command = 0;
    bool m_closeRequested = false;
};

DownloadWindow* DownloadWindowCreate();
void DownloadWindowDestroy(DownloadWindow* window);

// Page words of the install dialog.
enum InstallPage : unsigned
{
    INSTALL_PAGE_NEW = 0,
    INSTALL_PAGE_CONNECTING = 1,
    INSTALL_PAGE_FOLDER = 2,
    INSTALL_PAGE_CHECK_FOLDER = 3,
    INSTALL_PAGE_DOWNLOADING = 4,
    INSTALL_PAGE_CONNECT_ERROR = 5,
    INSTALL_PAGE_INSTALL_ERROR = 6,
    INSTALL_PAGE_CLOSED = 7,
};

// Page words of the plain dialog.
enum PlainPage : unsigned
{
    PLAIN_PAGE_NEW = 0,
    PLAIN_PAGE_LOADING = 1,
    PLAIN_PAGE_CONNECT_ERROR = 2,
    PLAIN_PAGE_CLOSED = 3,
};

// The install folder the dialog shows and changes (260 characters).
const unsigned DOWNLOAD_PATH_CHARS = 260;

// Both dialogs restart progress tracking when created and stop it when
// destroyed.
DownloadWindow* DownloadInstallDialogCreate(char16_t* installFolder);
DownloadWindow* DownloadPlainDialogCreate();
void DownloadDialogDestroy(DownloadWindow* dialog);
unsigned DownloadDialogGetPage(const DownloadWindow* dialog);
// Shows the install error page (after a failed install).
void DownloadInstallDialogFail(DownloadWindow* dialog);
// Shows a notice line on the plain dialog's loading page.
void DownloadPlainDialogSetNotice(DownloadWindow* dialog, const char* text);
