// Writes string files of the text archive for tests, benchmarks and the
// demo content: records of 1,024 strings a file, each plain UTF-16 or packed
// codes of a chosen bit width and character base, optionally enciphered
// under a 64-bit key with the text module's stream cipher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const unsigned STRFILE_STRINGS_PER_FILE = 1024;

// One string record: header and payload.
typedef std::vector<uint8_t> StrFileRecord;

// Plain UTF-16 text (base 0, 16 bits).
StrFileRecord StrFileRecordPlain(const std::u16string& text);
// Packed codes of `bits` bits: the characters of the fixed alphabet as
// codes 1 to 31, any other character c as c - base + 32. False when a
// character does not fit.
bool StrFileRecordPacked(const std::u16string& text, unsigned bits, int16_t base,
                         StrFileRecord* record);
// A record of raw fields (for broken records in tests).
StrFileRecord StrFileRecordRaw(uint16_t size, int16_t base, uint8_t bits,
                               const std::vector<uint8_t>& payload);
// Enciphers the payload under the key (the string's protection key).
void StrFileProtect(StrFileRecord* record, uint64_t key);

// A string file: the records of string ids first to first + 1,023 back to
// back; missing ones are empty (header only).
std::vector<uint8_t> StrFileBuild(const std::vector<StrFileRecord>& records);

// Writes string files of a language into a folder as 0.str, 1.str ... from
// strings by id; returns the number of files, 0 when a file cannot be
// written.
struct StrFileString
{
    uint32_t id;
    std::u16string text;
    unsigned bits = 16; // 16 with base 0: plain
    int16_t base = 0;
    uint64_t key = 0; // non-zero: protected
};
unsigned StrFileWriteFolder(const std::string& folder, const std::vector<StrFileString>& strings);
