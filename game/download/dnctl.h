// The pages of the downloader's windows (512 x 360): every page begins with
// the grey striped pattern and the background picture, then its own
// controls. Bars take values 0..4096 (KIT_BAR_MAX), percent bars 0..100.
#pragma once

#include "game/alert/alert.h"

#include <cstdint>

const unsigned DOWNLOAD_WINDOW_WIDTH = 512;
const unsigned DOWNLOAD_WINDOW_HEIGHT = 360;

// Control ids of the pages.
const unsigned DOWNLOAD_ID_REPAIR_BAR = 1;       // bar, repair page
const unsigned DOWNLOAD_ID_SEED_PERCENT = 2;     // percent bar, seeding page
const unsigned DOWNLOAD_ID_DISC_OK = 1;          // command, disc prompt
const unsigned DOWNLOAD_ID_SWEEP = 1;            // sweep of the connecting page
const unsigned DOWNLOAD_ID_CHANGE_FOLDER = 2;    // command, folder page
const unsigned DOWNLOAD_ID_FOLDER_OK = 3;        // command, folder page
const unsigned DOWNLOAD_ID_INSTALL_ERROR_OK = 4; // command, install dialog error pages
const unsigned DOWNLOAD_ID_INSTALL_BAR = 5;      // bar, connecting and downloading pages
const unsigned DOWNLOAD_ID_LOAD_PERCENT = 2;     // percent bar, loading page
const unsigned DOWNLOAD_ID_LOAD_STATUS = 3;      // text, loading page
const unsigned DOWNLOAD_ID_LOAD_FILES = 4;       // text, loading page
const unsigned DOWNLOAD_ID_LOAD_ERROR_OK = 6;    // command, connect failure page
const unsigned DOWNLOAD_ID_NOTICE = 7;           // text, loading page: update notice
const unsigned DOWNLOAD_ID_ERROR_OK = 1;         // command, error window

// The pictures (program data; any pictures of these sizes serve).
const KitPicture* DownloadPictureBackground();
const KitPicture* DownloadPictureLogo();
const KitPicture* DownloadPictureFolder();
const KitPicture* DownloadPictureBand();

// The pattern and background picture every page starts with; the pattern
// covers the rectangle given (the whole window by default).
void DownloadPageBegin(KitWindow* window);
KitControl* DownloadCreateStripes(const KitRect& rect);

void DownloadPageRepair(KitWindow* window);
void DownloadPageSeeding(KitWindow* window);
// Added over the seeding page: asks for disc n (OK is DOWNLOAD_ID_DISC_OK).
void DownloadPageDiscPrompt(KitWindow* window, unsigned disc);
void DownloadPageConnecting(KitWindow* window);
void DownloadPageFolder(KitWindow* window, const char16_t* folder);
void DownloadPageDownloading(KitWindow* window);
void DownloadPageConnectError(KitWindow* window);
void DownloadPageInstallError(KitWindow* window);
void DownloadPageLoading(KitWindow* window);
void DownloadPageConnectFailure(KitWindow* window);
// The error window's page: a message with OK (command okId).
void DownloadPageError(KitWindow* window, const char* text, unsigned okId);
// A page that waits for the player cannot be answered without a display:
// true (after the reason went to the log and standard error, and the run's
// exit code became 1) when the window has no display.
bool DownloadEndWithoutDisplay(KitWindow* window, const char* reason);
// The texts of the error pages.
const char* DownloadConnectErrorText();
const char* DownloadInstallErrorText();
