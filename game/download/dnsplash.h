// Two start-up steps of the downloader. The splash asks, when the program
// runs from a copy other than the installed one, what to do with the
// installed copy. The update driver runs at the start of the client
// context: it waits for a file server to name the current program file,
// handles an outdated program, seeds the archive from the discs and
// downloads the base set of content (manifest 0) while a dialog shows
// progress.
//
// An outdated program is only ever replaced by a downloaded image whose
// detached signature verifies (the self-patch's key); otherwise the player
// is told that an update is available and the start-up goes on.
#pragma once

#include <cstdint>

enum DriverState : unsigned
{
    DRIVER_CHECK_PROGRAM = 0,
    DRIVER_FETCH_PROGRAM = 1,
    DRIVER_WRITE_PROGRAM = 2,
    DRIVER_SEED = 3,
    DRIVER_FETCH_MANIFEST = 4,
    DRIVER_DONE = 5,
    DRIVER_FAILED = 6,
};

// Splash choices.
const unsigned SPLASH_RUN_INSTALLED = 0;
const unsigned SPLASH_REINSTALL = 1;
const unsigned SPLASH_UNINSTALL = 2;
const unsigned SPLASH_QUIT = 3;

unsigned DownloadSplashRun(const char16_t* installedPath, bool uninstallOption, bool patchMode);

// 1: the start-up goes on; 0: it stops.
unsigned DownloadUpdateDriver(bool installMode, bool imageMode, bool repairOrUpdate,
                              unsigned writerFlag);
// 1 when the program was written (and started), 0 when not.
unsigned DownloadWritePatch(uint32_t programFileId, unsigned writerFlag);
void DownloadCloseDialog();
// The update dialog while it exists.
class DownloadWindow;
DownloadWindow* DownloadGetDialog();

// The program's own build file id, compared with the file server's program
// file id (a setting; 0: unknown, the program counts as current).
void DownloadSetBuildFileId(uint32_t fileId);
uint32_t DownloadGetBuildFileId();

// The notice shown when a newer program exists that cannot be applied.
extern const char* const DOWNLOAD_UPDATE_NOTICE;
