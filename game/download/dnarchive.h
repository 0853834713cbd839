// The content archive of the downloader: opened at start-up, kept open while
// anybody holds a reference, and seeded from the installation discs.
#pragma once

#include <cstdint>

class CArcFileObj;

// Takes a reference; with open set and no archive open, opens the archive
// (the program's folder, the product's short name with ".dat"), created
// when missing. 1 when the archive is open (or only the reference was
// asked for), 0 when it could not be opened.
unsigned DownloadArchiveOpen(bool open);
// Drops a reference; the last one writes pending changes and closes it.
void DownloadArchiveRelease();
// The archive object (the file client's handle on the archive).
CArcFileObj* DownloadArchiveGet();
bool DownloadArchiveIsOpen();
// The default archive's option word (1: write pending changes when idle).
void DownloadArchiveSetOption(uint32_t value);

// The archive's path: the program's folder unless a folder is set
// (DownloadArchiveSetFolder, tests and tools).
void DownloadArchiveGetPath(char16_t* path, unsigned chars);
void DownloadArchiveSetFolder(const char16_t* folder); // null: the program's folder

// Seeds the archive from the installation discs named by the installer's
// disc folder: 1 done or nothing to do, 0 cancelled.
unsigned DownloadSeedFromDisc();
// The same from a given disc folder.
unsigned DownloadSeedFromFolder(const char16_t* discFolder);

// The disc description "CDROM.ini" beside the disc folder, section "CDROM".
struct DownloadDiscInfo
{
    uint32_t discBytes;   // "Bytes" 0: this disc's part
    uint32_t seriesBytes; // "Bytes" 1: the whole series
    uint32_t disc;        // "Disc" 0
    uint32_t discCount;   // "Disc" 1
    uint32_t chapter;     // "Chapter" 0
};
// False when the description cannot be read or holds values out of range
// (a wrong disc).
bool DownloadReadDiscInfo(const char16_t* discFolder, DownloadDiscInfo* info);
