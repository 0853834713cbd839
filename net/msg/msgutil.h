// The cryptography of message connections: the key exchange that gives each
// connection its 20-byte key, the RC4 stream cipher of both directions, the
// random pool for key seeds and nonces, and the two SHA-1 computations of
// the log-in requests.
#pragma once

#include "base/crypt/bignum.h"
#include "base/crypt/cryptrc4.h"

#include <cstdint>

// Key-exchange parameter block: {format 1, generator, 64-byte prime modulus,
// 64-byte server public value}, integers little-endian.
const unsigned MSG_DH_PARAM_BYTES = 136;
const unsigned MSG_DH_FORMAT = 1;
const unsigned MSG_DH_VALUE_BYTES = 64;
const unsigned MSG_DH_EXPONENT_BITS = 512;
// The connection key: the low 20 bytes of the shared value.
const unsigned MSG_CONN_KEY_BYTES = 20;

// The block every connection uses; bytes is set to MSG_DH_PARAM_BYTES.
const uint8_t* MsgDhGetParams(unsigned* bytes);
// Replaces the block (a setting: the group and the server's public value
// must match the servers'). False, nothing changed and logged, for a block
// that MsgDhCheckParams refuses.
bool MsgDhSetParams(unsigned bytes, const void* params);
// True while the block is the built-in one (the test realm's, whose private
// values are no secret): it serves loopback addresses only.
bool MsgDhIsBuiltInParams();
// A usable block: the length, format 1, a generator of at least 2, an odd
// modulus of at least 256 bits, and a public value in 2 .. modulus - 2.
bool MsgDhCheckParams(unsigned bytes, const void* params);
// The client's side: exponent x = a 512-bit number drawn from the seed;
// shared = server public ^ x mod p, publicValue = g ^ x mod p. False (both
// outputs zero) for a block MsgDhCheckParams refuses.
bool MsgDhCompute(unsigned paramBytes, const void* params, unsigned seedBytes, const void* seed,
                  Bignum* shared, Bignum* publicValue);
// The 20 low-order bytes of a shared value, little-endian, zero-filled.
void MsgDhGetConnKey(const Bignum& shared, uint8_t key[MSG_CONN_KEY_BYTES]);

// One direction's stream cipher.
struct MsgCipher
{
    CryptRc4 m_rc4;
};

// Keys the cipher: at most 20 key bytes go into a zeroed 20-byte block that
// the key-mixing steps of CryptDeriveKeyBytes (with the constants of
// CryptSetDeriveConstants) turn into the RC4 key.
void MsgCipherInit(MsgCipher* cipher, unsigned keyBytes, const void* key);
// RC4 over bytes; in and out may be the same buffer.
void MsgCipherProcess(MsgCipher* cipher, unsigned bytes, const void* in, void* out);

// XORs fresh random bytes into the buffer; its old content is mixed into the
// pool first. The pool is stirred with the clocks and with the operating
// system's random source. Not locked: the client's event context uses it.
void RandPoolFill(unsigned bytes, void* buffer);
void RandPoolDword(uint32_t* value);

// SHA-1 of the password (at most 100 characters) then the account name (at
// most 63 characters, A-Z lower-cased), both UTF-16LE without terminators.
void PasswordHashCompute(const char16_t* accountName, const char16_t* password, uint8_t hash[20]);
// SHA-1 of {nonceA, nonceB, hash} with the integers little-endian.
void PasswordProofCompute(uint32_t nonceA, uint32_t nonceB, const uint8_t hash[20],
                          uint8_t proof[20]);
