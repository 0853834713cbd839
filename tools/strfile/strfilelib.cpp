/*
 * Turns strings into binary records and lays these out in numbered files. A record is a 6-byte
 * header (size, base, bits) followed by a payload of UTF-16 units or packed codes.
 * StrFileWriteFolder drives the rest: it encodes each string, enciphers the payload if there is a
 * key, sorts the records into files by id, and has StrFileBuild join each file's records. No id is
 * stored, so a string is found only by its file number and its place in the file.
 */
#include "tools/strfile/strfilelib.h"

#include "base/crypt/crypt.h"

#include <cstdio>
#include <map>

// Codes 1 to 31 of packed records.
static const char16_t s_alphabet[] = u"0123456strnum()[]<>%#/:-'\" ,.!\n";

// Multi-byte fields go low byte first. The size counts the header too, so an empty plain record is
// 06 00 00 00 10 00.
static void PutHeader(StrFileRecord* record, unsigned size, int16_t base, unsigned bits)
{
    (*record)[0] = uint8_t(size);
    (*record)[1] = uint8_t(size >> 8);
    (*record)[2] = uint8_t(uint16_t(base));
    (*record)[3] = uint8_t(uint16_t(base) >> 8);
    (*record)[4] = uint8_t(bits);
    (*record)[5] = 0;
}

StrFileRecord StrFileRecordPlain(const std::u16string& text)
{
    StrFileRecord record(6 + 2 * text.size());
    PutHeader(&record, unsigned(record.size()), 0, 16);
    for (size_t i = 0; i < text.size(); ++i) {
        record[6 + 2 * i] = uint8_t(text[i]);
        record[7 + 2 * i] = uint8_t(text[i] >> 8);
    }
    return record;
}

bool StrFileRecordPacked(const std::u16string& text, unsigned bits, int16_t base,
                         StrFileRecord* record)
{
    if (bits < 1 || bits > 16)
        return false;
    std::vector<uint8_t> payload;
    // Bits waiting for output, lowest first. At most 7 remain between characters, so a 16-bit code
    // makes 23 and fits. At 5 bits "str" has codes 8, 9 and 10 and gives the bytes 28 29.
    uint32_t held = 0;
    unsigned heldBits = 0;
    for (char16_t ch : text) {
        unsigned code = 0;
        for (unsigned i = 0; i < 31; ++i) {
            if (s_alphabet[i] == ch) {
                code = i + 1;
                break;
            }
        }
        // Code 0 means not in the alphabet. Other characters start at 32, clear of the alphabet
        // codes: with base 97 and 6 bits, 'e' becomes 101 - 97 + 32 = 36, and only characters 97
        // to 128 fit.
        if (!code) {
            const int value = int(ch) - base + 32;
            if (value < 32 || value >= (1 << bits))
                return false;
            code = unsigned(value);
        }
        // Matters below 5 bits, where part of the alphabet is out of reach: 3 bits allow codes 1
        // to 7, the digits 0 to 6.
        if (code >= (1u << bits))
            return false;
        held |= code << heldBits;
        heldBits += bits;
        while (heldBits >= 8) {
            payload.push_back(uint8_t(held));
            held >>= 8;
            heldBits -= 8;
        }
    }
    if (heldBits)
        payload.push_back(uint8_t(held));
    // A plain-looking header (base 0, 16 bits, even payload) would be read as
    // UTF-16: such texts are written plain.
    if (base == 0 && bits == 16 && !(payload.size() & 1))
        return false;
    *record = StrFileRecordRaw(uint16_t(6 + payload.size()), base, uint8_t(bits), payload);
    return true;
}

// Stores the size as given, without comparing it to the payload, so the two may disagree.
StrFileRecord StrFileRecordRaw(uint16_t size, int16_t base, uint8_t bits,
                               const std::vector<uint8_t>& payload)
{
    StrFileRecord record(6);
    PutHeader(&record, size, base, bits);
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// Changes the payload in place and leaves the header readable. A new cipher key is made on each
// call, so a record's key stream does not depend on the records before it.
void StrFileProtect(StrFileRecord* record, uint64_t key)
{
    if (record->size() <= 6)
        return;
    uint8_t seed[8];
    for (unsigned i = 0; i < 8; ++i)
        seed[i] = uint8_t(key >> (8 * i));
    TArray<uint8_t> cipherKey;
    CryptKeyDerive(CRYPT_RC4, sizeof(seed), seed, &cipherKey);
    HCryptKey cryptKey = CryptKeyCreate(CRYPT_RC4, cipherKey.Count(), cipherKey.Ptr());
    TArray<uint8_t> out;
    CryptKeyApply(cryptKey, &out, unsigned(record->size() - 6), record->data() + 6);
    HandleClose(cryptKey);
    std::copy(out.Ptr(), out.Ptr() + out.Count(), record->begin() + 6);
}

std::vector<uint8_t> StrFileBuild(const std::vector<StrFileRecord>& records)
{
    std::vector<uint8_t> file;
    for (unsigned i = 0; i < STRFILE_STRINGS_PER_FILE; ++i) {
        // Every slot must yield a record, or all later strings would move to a wrong id. Slots
        // past the end of the list or shorter than a header become empty records; records beyond
        // 1,024 are ignored.
        if (i < records.size() && records[i].size() >= 6)
            file.insert(file.end(), records[i].begin(), records[i].end());
        else {
            const StrFileRecord empty = StrFileRecordPlain(u"");
            file.insert(file.end(), empty.begin(), empty.end());
        }
    }
    return file;
}

// All strings are encoded before the first file is opened, so one that does not fit leaves the
// folder as it was. A failed write, however, leaves the files already written.
unsigned StrFileWriteFolder(const std::string& folder, const std::vector<StrFileString>& strings)
{
    std::map<uint32_t, std::vector<StrFileRecord>> files;
    for (const StrFileString& s : strings) {
        StrFileRecord record;
        if (s.bits == 16 && s.base == 0)
            record = StrFileRecordPlain(s.text);
        else if (!StrFileRecordPacked(s.text, s.bits, s.base, &record))
            return 0;
        if (s.key)
            StrFileProtect(&record, s.key);
        // Id 2047 goes to file 1, slot 1023. When an id comes twice, the later string replaces the
        // earlier.
        std::vector<StrFileRecord>& file = files[s.id / STRFILE_STRINGS_PER_FILE];
        file.resize(STRFILE_STRINGS_PER_FILE);
        file[s.id % STRFILE_STRINGS_PER_FILE] = record;
    }
    // Runs to the highest file number used. For a number without strings, files[n] adds an empty
    // list, and a file of 1,024 empty records is written, so the numbering has no gaps.
    const unsigned count = files.empty() ? 0 : files.rbegin()->first + 1;
    for (unsigned n = 0; n < count; ++n) {
        const std::vector<uint8_t> bytes = StrFileBuild(files[n]);
        const std::string path = folder + "/" + std::to_string(n) + ".str";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return 0;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // fclose comes first in the test so that the file is closed even after a short write. It
        // can also report an error in data that was still buffered.
        if (std::fclose(out) != 0 || !ok)
            return 0;
    }
    return count;
}
