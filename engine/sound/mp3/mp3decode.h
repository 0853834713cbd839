// The decoder's frame layer: start-up of the shared tables, the frame search
// and header checks, the side information, the bit reservoir and the Layer III
// frame routine.
#pragma once

#include "engine/sound/mp3/mp3api.h"

// True between Mp3Startup and Mp3Shutdown.
bool Mp3IsStarted();

// Searches the next acceptable Layer III frame header, from startPos or (with
// -1) from where the stream stands, and reads the frame's CRC and side
// information. False when none is found within the search limit or the input.
bool Mp3SyncFrame(Mp3Decoder* mp, int32_t startPos);

// Parses the side information held in the header buffer and works out the
// frame's values (rates, lengths, channels, granules).
void Mp3ReadSideInfo(Mp3Decoder* mp);

// Decodes the current frame's granules into the PCM buffer.
void Mp3DecodeFrameL3(Mp3Decoder* mp);
