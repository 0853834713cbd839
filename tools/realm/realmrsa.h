// The test realm's private credential key: the other half of the client's
// built-in credential key (net/services/vrlencrypt). A test key, made by
// make-rsa-test-key.py and readable by anyone here: it
// protects nothing and belongs to the test servers only.
#pragma once

#include <cstdint>
#include <string>

extern const uint32_t REALM_RSA_PRIVATE[64]; // little-endian words

// Decrypts a 256-byte credential block (RSAES-OAEP, SHA-1) with the realm's
// private key and the client's current public modulus; splits the text at
// its first colon. False for a block that does not decode.
bool RealmDecryptCredentials(const uint8_t block[256], std::string* first, std::string* second);
