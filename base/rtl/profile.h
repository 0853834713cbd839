// Profiles: in-memory stores of sections, keys and lists of text values,
// read from and written to INI-style UTF-16 text files. Names are looked up
// without regard to the case of A-Z and kept in the order they were first
// seen. Paths go through the file layer, so a file-id name reads or writes a
// file of the default archive.
//
// The text: a byte-order mark, then lines of "[section]" and
// "key=value,value,..."; values may be quoted and may be empty; ";" after a
// blank or right after a header starts a comment; keys before any header
// belong to the section with the empty name.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

HProfile ProfileCreate();
// Adds a file to be parsed at the next access: 1, or 0 when it cannot be
// opened (the profile is unchanged).
int ProfileAddSourceFile(HProfile profile, const char16_t* path);
// Reads a file into the profile now: 1, or 0 when it cannot be opened.
// Writes nothing.
int ProfileLoad(HProfile profile, const char16_t* path);
// Reads text held in memory into the profile now: UTF-16 ending with a zero
// character, with or without its byte-order mark (as FileReadAllEx gives a
// file's content).
void ProfileLoadText(HProfile profile, const char16_t* text);

// The value text when the section, the key and the value exist and the value
// is not empty; else the default. The pointer stays valid until the value is
// replaced or the profile is destroyed.
const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr,
                                 const char16_t* keyStr, const char16_t* defaultStr,
                                 unsigned index);
int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, unsigned index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, unsigned index);
float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, unsigned index);

// Stores a copy of the value at the index, creating the section and key as
// needed. Refused (logged, nothing stored) when a save would not give back
// what was set: a section name holding "]" or a line end; a key that is
// empty, holds "=" after its first character or a line end, starts with ";"
// or "[", has blanks at an end or holds a ";" after a blank; a value holding
// a quote character or a carriage return (the text has no escape for them).
// Names and values of any length are kept whole.
void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, unsigned index);
void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                        uint32_t value, unsigned index);

// Writes the whole profile to the path: 1, or 0 when it cannot be opened.
// A value is written in double quotes when it holds a comma, a semicolon, a
// line end, or blanks at either end, so that loading gives back what was
// saved. Nothing is cut, however long.
int ProfileSave(HProfile profile, const char16_t* path);
// The text ProfileSave writes (byte-order mark first, no zero character).
void ProfileFormat(HProfile profile, TArray<char16_t>* out);

// Enumerators hold the profile alive; close them with HandleClose.
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t* sectionStr);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
