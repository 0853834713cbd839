// The sealed answer of the portal's game-token exchange, shared by the
// portal library and the test realm's portal service. The library makes a
// key pair for each log-in (the session key, whose public half goes with
// the log-in request) and one for each token request, whose public half
// goes with that request; the service answers with a fresh public half of
// its own and the token encrypted and authenticated under keys that need
// the fresh secrets, the service's own private key and the session's
// secret (X25519, HKDF-SHA-256, an HMAC-SHA-256 key stream and tag): only
// the library that logged in opens it, and only unchanged. Nothing here
// depends on more than the C++ library and the SHA-256 of base/crypt.
#pragma once

#include <cstddef>
#include <cstdint>

const unsigned PORTAL_BOX_KEY_BYTES = 32;
const unsigned PORTAL_BOX_TOKEN_BYTES = 16;
const unsigned PORTAL_BOX_TAG_BYTES = 32;
const unsigned PORTAL_BOX_SEALED_BYTES = PORTAL_BOX_TOKEN_BYTES + PORTAL_BOX_TAG_BYTES;

// The portal service's public key: the test realm's (its private half is in
// tools/realm/realmkeys.cpp). The library talks to loopback services only.
extern const uint8_t PORTAL_BOX_SERVICE_KEY[PORTAL_BOX_KEY_BYTES];

// out = X25519(scalar, point) (RFC 7748); false when the result is all
// zeros (a point of small order: no shared secret).
bool PortalBoxX25519(uint8_t out[PORTAL_BOX_KEY_BYTES], const uint8_t scalar[PORTAL_BOX_KEY_BYTES],
                     const uint8_t point[PORTAL_BOX_KEY_BYTES]);
// The public half of a secret scalar.
void PortalBoxPublic(uint8_t out[PORTAL_BOX_KEY_BYTES], const uint8_t secret[PORTAL_BOX_KEY_BYTES]);
// HMAC-SHA-256 (RFC 2104) of the concatenated parts.
void PortalBoxHmac(uint8_t out[32], const uint8_t* key, size_t keyBytes, unsigned parts,
                   const void* const* data, const size_t* bytes);
// A wipe the compiler keeps.
void PortalBoxWipe(void* data, size_t bytes);

// What binds a sealed token to its exchange: the user id and the account
// name asked for.
struct PortalBoxContext
{
    const uint8_t* userId; // 16 bytes
    const void* account;
    size_t accountBytes;
};

// The service: seals the token for the request's and the session's public
// halves with its own private key and a fresh secret (whose public half
// goes to servicePublic). False when a half is not a usable point.
bool PortalBoxSeal(uint8_t sealed[PORTAL_BOX_SEALED_BYTES],
                   uint8_t servicePublic[PORTAL_BOX_KEY_BYTES],
                   const uint8_t serviceKey[PORTAL_BOX_KEY_BYTES],
                   const uint8_t freshSecret[PORTAL_BOX_KEY_BYTES],
                   const uint8_t libraryPublic[PORTAL_BOX_KEY_BYTES],
                   const uint8_t sessionPublic[PORTAL_BOX_KEY_BYTES],
                   const uint8_t token[PORTAL_BOX_TOKEN_BYTES], const PortalBoxContext& context);
// The library: opens a sealed token with the request's and the session's
// secrets; false (token zeroed) when the answer was not sealed by the
// holder of the service key for this exchange and session, or was changed
// on the way.
bool PortalBoxOpen(uint8_t token[PORTAL_BOX_TOKEN_BYTES],
                   const uint8_t sealed[PORTAL_BOX_SEALED_BYTES],
                   const uint8_t servicePublic[PORTAL_BOX_KEY_BYTES],
                   const uint8_t librarySecret[PORTAL_BOX_KEY_BYTES],
                   const uint8_t sessionSecret[PORTAL_BOX_KEY_BYTES],
                   const uint8_t serviceKeyPublic[PORTAL_BOX_KEY_BYTES],
                   const PortalBoxContext& context);
