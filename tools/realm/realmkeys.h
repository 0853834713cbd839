// The test realm's private key-exchange value: the other half of the public
// value in the client's default key-exchange setting. A test key, made by
// make-test-keys.py and readable by anyone here: it protects nothing and
// belongs to the test servers only.
#pragma once

#include <cstdint>

extern const uint32_t REALM_DH_PRIVATE[16]; // little-endian words

// The portal service's private key for the game-token exchange: the other
// half of the portal library's built-in service key (PORTAL_BOX_SERVICE_KEY).
// A test key like the one above.
extern const uint8_t REALM_PORTAL_PRIVATE[32];
