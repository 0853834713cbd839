// The per-user registry store: keys of values (strings and 32-bit numbers)
// under two roots, kept in one text file in the user's configuration folder
// ("Tallowin/registry" below OsGetUserFolder(OS_FOLDER_CONFIG)).
//
// Every change rewrites the file as a whole into a temporary file beside it
// and renames that over the store, so a crash at any moment leaves either the
// old or the new store. Processes take turns through a lock file. A value
// whose line cannot be parsed is refused (logged, reads as missing) and kept
// in the file as it was.
//
// The file, UTF-8 with LF line ends:
//   [HKCU\Software\Tallowin]
//   "Path"=sz:"C:\\Games\\Tallowin"
//   "Territory"=dword:00000002
// Names and strings are quoted with \\, \", \n, \r and \t escaped.
#pragma once

#include <cstdint>

enum ERegRoot : int
{
    REG_ROOT_LOCAL_MACHINE = 0, // "HKLM"
    REG_ROOT_CURRENT_USER = 1,  // "HKCU"
};

enum ERegType : int
{
    REG_TYPE_NONE = 0, // missing, or refused as unparsable
    REG_TYPE_SZ = 1,
    REG_TYPE_DWORD = 4,
};

// The store's file; null restores the default. For tests and tools.
void RegStoreSetFile(const char16_t* path);

// Keys are paths of names separated by backslashes, compared without regard
// to ASCII case.
bool RegStoreKeyExists(int root, const char16_t* path);
// Creates the key and its parents; false when the store cannot be written.
bool RegStoreCreateKey(int root, const char16_t* path);
// Refuses (false) a key that has subkeys or does not exist.
bool RegStoreDeleteKey(int root, const char16_t* path);

// The value's type, and its data: a string into dest (cut to `chars` - 1
// characters and terminated) or a number into *number.
int RegStoreReadValue(int root, const char16_t* path, const char16_t* name, char16_t* dest,
                      unsigned chars, uint32_t* number);
// The key must exist. False when the store cannot be written.
bool RegStoreWriteString(int root, const char16_t* path, const char16_t* name,
                         const char16_t* text);
bool RegStoreWriteDword(int root, const char16_t* path, const char16_t* name, uint32_t value);
bool RegStoreDeleteValue(int root, const char16_t* path, const char16_t* name);

// Called after the new store is written to its temporary file and before it
// replaces the old one (tests of a crash in between).
void RegStoreSetBeforeReplaceHook(void (*hook)());
