/*
 * Packs bit grids into run bytes and unpacks them again. Each row is coded on its own: the encoder
 * closes the last run at the row's end, and the decoder starts every row with clear bits. Both
 * count bits from the top of each byte, so they must change together.
 */
#include "engine/map/terrain/trnshadow.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"

namespace {

// Bit 10 is in byte 1, shifted down by 5.
bool GetBit(const uint8_t* row, unsigned bit)
{
    return (row[bit >> 3] >> (7 - (bit & 7))) & 1;
}

struct RunOut
{
    uint8_t* cursor;
    uint8_t* limit;
    unsigned written;

    // Bytes past the limit are neither stored nor counted.
    void Put(uint8_t byte)
    {
        if (cursor < limit) {
            *cursor++ = byte;
            ++written;
        }
    }
    void Run(unsigned length)
    {
        if (length > 254) {
            // Rounded so that 1 to 254 bits remain, as only a byte other than 255 ends a run: 254
            // gives 254, 255 gives 255 and 1, 508 gives 255 and 254.
            unsigned full = (length - 255) / 254 + 1;
            for (unsigned i = 0; i < full; ++i)
                Put(255);
            length -= 254 * full;
        }
        Put(uint8_t(length));
    }
};

} // namespace

unsigned TrnShadowEncode(const uint8_t* grid, unsigned rows, unsigned bits, unsigned rowBytes,
                         uint8_t* out, uint8_t* limit)
{
    RunOut runs = {out, limit, 0};
    for (unsigned r = 0; r < rows; ++r) {
        const uint8_t* row = grid + size_t(r) * rowBytes;
        if (!bits)
            continue;
        bool value = GetBit(row, 0);
        // The empty clear run keeps the alternation right for the decoder.
        if (value)
            runs.Put(0);
        unsigned length = 1;
        for (unsigned b = 1; b < bits; ++b) {
            bool bit = GetBit(row, b);
            if (bit == value) {
                ++length;
                continue;
            }
            runs.Run(length);
            value = bit;
            length = 1;
        }
        runs.Run(length);
    }
    return runs.written;
}

bool TrnShadowDecode(const uint8_t* runs, unsigned count, uint8_t* grid, unsigned bits,
                     unsigned rowBytes, unsigned rows)
{
    ASSERT(bits <= rowBytes * 8);
    unsigned used = 0;
    for (unsigned r = 0; r < rows; ++r) {
        uint8_t* row = grid + size_t(r) * rowBytes;
        for (unsigned i = 0; i < rowBytes; ++i)
            row[i] = 0;
        bool value = false;
        unsigned written = 0;
        while (written < bits && used < count) {
            unsigned byte = runs[used++];
            unsigned length = byte == 255 ? 254 : byte;
            // Checked before any bit is set, so a run cannot spill past its row. On failure the
            // grid stays partly filled.
            if (written + length > bits)
                return false;
            if (value)
                for (unsigned b = written; b < written + length; ++b)
                    row[b >> 3] |= uint8_t(0x80 >> (b & 7));
            written += length;
            if (byte != 255)
                value = !value;
        }
        if (written != bits)
            return false;
    }
    return true;
}
