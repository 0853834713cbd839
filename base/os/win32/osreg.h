// Registry keys and values, kept in the per-user registry store
// (platform/registry). The machine-wide root is part of the same per-user
// store: nothing here needs or asks for elevated rights.
#pragma once

#include <cstdint>

struct OsRegKey;

// The predefined roots.
extern OsRegKey* const OS_HKEY_LOCAL_MACHINE;
extern OsRegKey* const OS_HKEY_CURRENT_USER;

// Access rights.
const unsigned OS_KEY_READ = 0x20019;
const unsigned OS_KEY_WRITE = 0x20006;
const unsigned OS_KEY_ALL_ACCESS = 0xf003f;

// The key below `root` (a root or an opened key), or null. Close it with
// OsRegCloseKey. A null key makes every operation do nothing.
OsRegKey* OsRegOpenKey(OsRegKey* root, const char16_t* keyName, unsigned access);
// As OsRegOpenKey, creating the key and its parents when missing.
OsRegKey* OsRegCreateKey(OsRegKey* root, const char16_t* keyName, unsigned access);
void OsRegCloseKey(OsRegKey* key);

// A string value into dest (cut and terminated at its last character); an
// empty string when the value is missing or not a string.
void OsRegReadString(OsRegKey* key, const char16_t* valueName, unsigned chars, char16_t* dest);
// True and the value for a number; false and 0 otherwise.
bool OsRegReadDword(OsRegKey* key, const char16_t* valueName, uint32_t* result);
void OsRegWriteString(OsRegKey* key, const char16_t* valueName, const char16_t* string);
void OsRegWriteDword(OsRegKey* key, const char16_t* valueName, uint32_t value);
void OsRegDeleteValue(OsRegKey* key, const char16_t* valueName);
// Refuses keys that still have subkeys.
void OsRegDeleteKey(OsRegKey* root, const char16_t* keyName);

// The string value of "Software\<programName>" under the machine root, else
// under the user's; empty when neither key exists.
void OsRegGetString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                    unsigned chars);
