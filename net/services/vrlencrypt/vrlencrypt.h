// Credential encryption: two texts joined by a colon ("account:password"),
// encrypted with the log-in server's RSA public key (RSAES-OAEP with SHA-1,
// MGF1-SHA-1 and an empty label). The public key is a setting.
#pragma once

#include <cstdint>

const unsigned VRL_MODULUS_BYTES = 256; // a 2,048-bit key
const unsigned VRL_HASH_BYTES = 20;
// The longest joined text (UTF-8 bytes) one block can carry.
const unsigned VRL_MAX_TEXT_BYTES = VRL_MODULUS_BYTES - 2 * VRL_HASH_BYTES - 2;
const uint32_t VRL_DEFAULT_EXPONENT = 65537;

// Replaces the public key: a modulus of exactly 2,048 bits (little-endian
// bytes) that is odd, and an odd exponent of at least 3 below the modulus.
// False, nothing changed and logged, for any other key.
bool VrlSetPublicKey(const uint8_t modulus[VRL_MODULUS_BYTES], uint32_t exponent);
// Back to the built-in key (the test realm's).
void VrlResetPublicKey();
void VrlGetPublicKey(uint8_t modulus[VRL_MODULUS_BYTES], uint32_t* exponent);
// True while the key is the built-in one (the test realm's, whose private
// half is no secret): it serves loopback addresses only.
bool VrlIsBuiltInKey();

// Encrypts "account:password" (UTF-8) into dst: always 256 bytes, the
// ciphertext big-endian and left-padded with zeros. 0 (dst untouched) when
// dstBytes is below 256 or the joined text is longer than 214 bytes.
unsigned VrlEncryptCredentials(unsigned dstBytes, void* dst, const char16_t* account,
                               const char16_t* password);
// XORs the MGF1-SHA-1 mask of seed into target.
void Mgf1Sha1Mask(const void* seed, unsigned seedBytes, void* target, unsigned targetBytes);
