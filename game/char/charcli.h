// The character client's services to the preference store.
#pragma once

#include <cstdint>

// Hands the character preference record to the character client, which
// sends it to the game server only while a character is in play.
void CharCliUploadPrefs(unsigned bytes, const void* data);
