// The observer's request about a map marker it clicked on the map window.
#pragma once

#include <cstdint>

// Sends character request 0x57 (four bytes, no fields): the server takes
// the marker the observer aims at.
void CharCliMarkerActivate(uint32_t markerId);
