// The UI's start and end: the UI context, the display device, the frame
// system and the saved preferences pushed into the subsystems; the root
// frame; the frame-rate cap; the tables of the mapped preference values.
#pragma once

#include "engine/gr/gr.h"
#include "game/main/main.h"
#include "game/pref/pref.h"

#include <cstdint>

struct LogQueueReader;

// The UI's fixed content files: the forms, the mark-up text's icon sheet
// (16 x 16 cells) and the six cursor shapes (32 x 32; shape 1 the default
// arrow).
const uint32_t UI_FORMS_FILE_ID = 900130;
const uint32_t UI_ICON_SHEET_FILE_ID = 900131;
const uint32_t UI_CURSOR_FILE_ID_FIRST = 900132;
const unsigned UI_CURSOR_SHAPES = 6;

// The UI context: one per client context, from UiInitialize to UiDestroy.
const unsigned UI_ACCOUNT_KEY_WORDS = 4;
struct UiContext
{
    uint32_t accountKey[UI_ACCOUNT_KEY_WORDS]; // zero until log-in
    uint32_t playStart;                        // minutes (TimeGetMinutes)
    uint32_t lastReminder;                     // minutes
};

void UiContextCreate();
void UiContextDestroy();
UiContext* UiContextGet();
// A new account (another key): its state starts afresh.
void UiContextSetAccount(const uint32_t key[UI_ACCOUNT_KEY_WORDS]);

// Keeps a copy of the log-in record and starts the UI; false when it
// cannot (the failure was reported and the event context asked to stop).
bool UiInitialize(LogQueueReader** startupLog, const void* loginRecord);
// Creates the display device with the preferences' modes and validates it
// (full screen unless windowed is asked, then smaller modes); the handle is
// returned in any case (null when creation failed), true when validated.
bool UiCreateDevice(HGrDevice* device, bool safeStart);
// The UI fonts (the constant font table's 120), the text styles, the mark-up
// text's icon sheet and the forms file, handed to the frame system.
void UiRegisterFrameContent();
// The file of a font row's character range (of the 13); a range the row
// has no file for comes from the row of its set nearest in cell height that
// has one (0 when none has), so that no font draws a script as boxes that
// its set covers.
uint32_t UiFontGetFile(unsigned row, unsigned range);
const char* UiGetInitError();
bool UiIsInitialized();
void UiCreateRoot();
void UiDestroy();
// The log-in record kept at start (null before UiInitialize).
const MainLoginRecord* UiGetLoginRecord();
// Keeps a copy of the record (UiInitialize's first step).
void UiKeepLoginRecord(const void* loginRecord);
// Wipes the password and security character name of the kept record.
void UiWipeLoginSecrets();

// Whether a display adapter is to be warned about: the always-warn rows at
// every start; otherwise a device not stored in *lastDevice is stored there
// and warned when its vendor is unknown or a new-adapter row matches.
bool UiAdapterNeedsWarning(uint32_t vendor, uint32_t device, uint32_t* lastDevice);

// The requested frames a second (0: no request) after the command line's
// fps value or the preference FpsLimit; kept within 15..400 and handed to
// the event system; no cap when vertical sync already paces at the rate.
void UiSetFrameRate(unsigned requested);
// The rate UiSetFrameRate chooses for a request, the fps option (0 none),
// the FpsLimit preference, the display's refresh rate and vertical sync.
unsigned UiComputeFrameRate(unsigned requested, unsigned fpsOption, unsigned fpsLimit,
                            unsigned refresh, bool deviceSyncs);

// The {value, stored code} pairs of a mapped preference value; false for
// a preference that is not mapped.
bool UiPrefGetMapping(unsigned pref, const PrefMapping** table, unsigned* count);
