// Identity of the machine, the user and the program: GUIDs, the computer
// and user names, the data folder where logs and crash dumps go, the
// application flags word that crash reports print, and the access of files
// the program writes.
#pragma once

#include <cstdint>

struct OsGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// A new random (version 4) GUID and 1; an all-zero GUID and 0 when the
// system's random source fails.
int OsCreateGuid(OsGuid* guid);

// The computer name (the host name, at most 15 characters) and the user's
// login name; empty on failure.
const unsigned OS_COMPUTER_NAME_CHARS = 16;
void OsGetComputerName(char16_t* buffer, unsigned chars);
void OsGetUserName(char16_t* buffer, unsigned chars);

// Makes a file the program wrote readable and writable by its owner. The
// file is never opened to other users: a file anyone may write could be
// swapped for code that the program later runs.
void OsSetFileOpenSecurity(const char16_t* path);

// The data folder, set once per process (later calls change nothing) and
// created with its missing parents. Until it is set, the program's folder
// becomes it on first read.
void OsSetDataDir(const char16_t* dir);
void OsGetDataDir(char16_t* buffer, unsigned chars);

// The product name and flags word that crash reports print ("Flags:").
void OsSetAppName(const char16_t* name, uint32_t flags);
const char16_t* OsGetAppName(); // empty until set
uint32_t OsGetAppFlags();       // 0 until set
