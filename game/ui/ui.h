// The UI root's services to start-up and the preference store: the UI's
// start and end, its root frame, the frame-rate cap and the tables of the
// mapped preference values.
#pragma once

#include "engine/gr/gr.h"
#include "game/pref/pref.h"

#include <cstdint>

struct LogQueueReader;

// Keeps a copy of the log-in record (MAIN_LOGIN_RECORD_BYTES) and starts
// the UI; false when it cannot (UiGetInitError then names the reason).
bool UiInitialize(LogQueueReader** startupLog, const void* loginRecord);
// Creates the display device with the preferences' modes and validates it
// (full screen unless windowed is asked, then smaller modes); the handle is
// returned in any case (null when creation failed), true when validated.
bool UiCreateDevice(HGrDevice* device, bool safeStart);
const char* UiGetInitError();
bool UiIsInitialized();
void UiCreateRoot();
void UiDestroy();
// 0 lets the preference FpsLimit decide; the result is kept within
// 15..400 and handed to the event system.
void UiSetFrameRateCap(unsigned rate);
// The {value, stored code} pairs of a mapped preference value; false for
// a preference that is not mapped.
bool UiPrefGetMapping(unsigned pref, const PrefMapping** table, unsigned* count);
