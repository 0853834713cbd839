// The character client's services to the preference store. Until the
// character client exists no character is ever in play, so the character
// record it is handed is not sent anywhere.
#pragma once

#include <cstdint>

// Hands the character preference record to the character client, which
// sends it only while a character is in play.
inline void CharCliUploadPrefs(unsigned /*bytes*/, const void* /*data*/) {}
