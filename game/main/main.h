// The program's start-up and shut-down: the steps on the main thread before
// the first event context exists (MainInit), the first handler of the
// client's event context (ClientStart) with the handlers it keeps, and the
// steps after the event system has ended (MainShutdown). Every subsystem is
// started from here in a fixed order: later steps read what earlier ones
// set.
#pragma once

#include "engine/event/event.h"

#include <cstddef>
#include <cstdint>

// The log-in record handed from start-up to the UI inside the first event
// context's create event (1,140 bytes, little-endian).
const unsigned MAIN_EMAIL_CHARS = 256;
const unsigned MAIN_PASSWORD_CHARS = 256;
const unsigned MAIN_CHARACTER_CHARS = 20;
struct MainLoginRecord
{
    uint32_t flags; // reserved, 0
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    char16_t email[MAIN_EMAIL_CHARS];
    uint32_t modifierKeys; // Alt, Control and Shift held at start
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    char16_t password[MAIN_PASSWORD_CHARS];
    char16_t securityCharacterName[MAIN_CHARACTER_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
const unsigned MAIN_LOGIN_RECORD_BYTES = 1140;
static_assert(sizeof(MainLoginRecord) == MAIN_LOGIN_RECORD_BYTES);
static_assert(offsetof(MainLoginRecord, email) == 12);
static_assert(offsetof(MainLoginRecord, modifierKeys) == 524);
static_assert(offsetof(MainLoginRecord, password) == 540);
static_assert(offsetof(MainLoginRecord, securityCharacterName) == 1052);
static_assert(offsetof(MainLoginRecord, reflections) == 1092);
static_assert(offsetof(MainLoginRecord, soundQuality) == 1136);

// Runs the start-up; returns once the game runs, or after it has asked the
// program to end.
void MainInit();
// Tears down what MainInit built, after the run loop has returned.
void MainShutdown();

// The create handler of the client's event context: the log-in record
// follows the head of the event's data.
void ClientStart(const EventHdr* header, const void* data);
// The start event's data begins with its head (system time, start clock,
// count of the bytes behind the head); the log-in record follows it, in a
// live run and in a playback file alike.
const unsigned MAIN_START_HEAD_BYTES = 16;
// The log-in record a start event carries, or null when the event is no
// start event or holds no whole record.
MainLoginRecord* MainStartLoginRecord(const EventHdr* header, const void* data);
// Event 6: takes the client's subsystems down in order.
void ClientShutdown(const EventHdr* header, const void* data);
// False when the program must end now (the install window chose so).
bool MainInstallCheck(unsigned mode);
void MainFillLoginRecord(MainLoginRecord* record);
void ClientSetForeground(bool active);
bool ClientIsForeground();
// Whether the running copy counts as the installed one.
bool MainIsInstalledCopy();

// The name of the network diagnostics report in the data folder.
const char16_t* const MAIN_DIAG_REPORT = u"NetworkDiag.log";
