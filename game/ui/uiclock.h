// "StClock": a clock text showing the local time or the game server's time,
// as the player chose in the options (preference value 40), or nothing.
// Redrawn once a second, and at once when the choice changes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t StClockProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Preference value of the clock's mode: 1 local time, 2 server time, other
// values no clock.
const unsigned STCLOCK_PREF_MODE = 40;
const unsigned STCLOCK_MODE_LOCAL = 1;
const unsigned STCLOCK_MODE_SERVER = 2;

// The clock's sources; tests replace them. Null restores the client's.
struct StClockSources
{
    uint64_t (*localTime)();       // system time (100 ns since 1601)
    uint64_t (*serverTime)();      // local time with the server's clock offset
    unsigned (*timeFormatFlags)(); // OS_TIME_FORMAT_* of the user's locale
};
void StClockSetSources(const StClockSources* sources);
