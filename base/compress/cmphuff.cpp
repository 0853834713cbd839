/*
 * Turns code lengths into canonical Huffman codes for both directions of the compressed stream.
 * CmpHuffBuildEncoder makes lengths and codes from frequencies, and CmpHuffWriteTable sends the
 * lengths as run entries. CmpHuffReadTable decodes those entries, sorts the symbols by length and
 * hands them to CmpHuffBuildDecoder. The entries have a fixed code of their own, built on first
 * use and shared by reader and writer. The codes are not sent, so both sides must count them down
 * in the same order.
 */
#include "base/compress/cmphuff.h"

#include <cstring>

namespace {

// The fixed code of the table entries: entry bytes in rank order, grouped by
// code length (3 to 15 bits); the 160 bytes not listed get 16 bits.
const uint8_t s_rankedEntries[] = {
    0x08, 0x09, 0x0A,                                           // 3
    0x00, 0x07, 0x0B, 0x0C,                                     // 4
    0x06, 0x29, 0x2A, 0xE0,                                     // 5
    0x04, 0x05, 0x20, 0x28, 0x2B, 0x2C, 0x40, 0x4A,             // 6
    0x03, 0x0D, 0x25, 0x26, 0x27, 0x48, 0x49,                   // 7
    0x24, 0x47, 0x4B, 0x4C, 0x69, 0x6A,                         // 8
    0x23, 0x46, 0x60, 0x63, 0x67, 0x68, 0x88, 0x89, 0xA0, 0xE8, // 9
    0x01, 0x02, 0x2D, 0x43, 0x44, 0x45, 0x65, 0x66, 0x80, 0x87, 0x8A, 0xA8, 0xA9,
    0xC0, 0xC9, 0xE9,                                                             // 10
    0x0E, 0x4D, 0x64, 0x6B, 0x6C, 0x84, 0x85, 0x8B, 0xA4, 0xA5, 0xAA, 0xC8, 0xE5, // 11
    0x83, 0x86, 0xA6, 0xA7, 0xC7, 0xCA, 0xE7,                                     // 12
    0x22, 0x2E, 0x8C, 0xC4, 0xE4, 0xE6,                                           // 13
    0x4E, 0x6D, 0xC6, 0xEC,                                                       // 14
    0x0F, 0x10, 0x11, 0x8D, 0xAB, 0xAC, 0xCC, 0xEA,                               // 15
};
const uint8_t s_rankGroupSizes[] = {3, 4, 4, 8, 7, 6, 10, 16, 13, 7, 6, 4, 8};
const unsigned FIXED_FIRST_BITS = 3;
const unsigned FIXED_LAST_BITS = 16;

struct CmpFixedCode
{
    CmpDecodeTable decoder;
    uint8_t lengths[256];
    uint32_t codes[256];
};

// Canonical codes in the given order: the order of the symbols of one length
// is the order in which they appear.
void AssignCodes(const uint16_t* symbols, const uint8_t* lengths, unsigned count, uint32_t* codes)
{
    // v + 1 is the number of codes still free at the current length, and the step to the next
    // length doubles it. Lengths 1, 2, 2 give the codes 1, 01 and 00 and leave v at -1, which 2 *
    // v + 1 keeps at -1: a full code stays full.
    int64_t v = 0;
    unsigned index = 0;
    for (unsigned bits = 1; bits <= CMP_MAX_CODE_BITS; ++bits) {
        v = 2 * v + 1;
        for (; index < count && lengths[index] == bits; ++index) {
            ASSERT(v >= 0);
            codes[symbols[index]] = uint32_t(v--);
        }
    }
    ASSERT(index == count);
}

// The result has static storage because FixedCode keeps the pointer. Listed entries take their
// lengths in group order and the rest follow in byte order, so the lengths come out sorted as
// CmpHuffBuildDecoder needs them.
CmpFixedCode* FixedCodeBuild()
{
    static CmpFixedCode s_fixed;
    uint16_t symbols[256];
    uint8_t lengths[256];
    bool listed[256] = {};
    unsigned count = 0;
    unsigned bits = FIXED_FIRST_BITS;
    for (uint8_t groupSize : s_rankGroupSizes) {
        for (unsigned i = 0; i < groupSize; ++i, ++count) {
            uint8_t entry = s_rankedEntries[count];
            listed[entry] = true;
            symbols[count] = entry;
            lengths[count] = uint8_t(bits);
        }
        ++bits;
    }
    for (unsigned entry = 0; entry < 256; ++entry) {
        if (!listed[entry]) {
            symbols[count] = uint16_t(entry);
            lengths[count++] = FIXED_LAST_BITS;
        }
    }
    ASSERT(count == 256);
    bool built = CmpHuffBuildDecoder(&s_fixed.decoder, symbols, lengths, count);
    ASSERT(built);
    AssignCodes(symbols, lengths, count, s_fixed.codes);
    for (unsigned i = 0; i < count; ++i)
        s_fixed.lengths[symbols[i]] = lengths[i];
    return &s_fixed;
}

const CmpFixedCode& FixedCode()
{
    // The static local runs FixedCodeBuild once, on the first call; C++ makes concurrent first
    // callers wait until it is done.
    static const CmpFixedCode* s_code = FixedCodeBuild();
    return *s_code;
}

} // namespace

// A false return leaves the table partly filled, so it must not be decoded with. With a count of 0
// the two arrays are not read and may be null.
bool CmpHuffBuildDecoder(CmpDecodeTable* table, const uint16_t* symbols, const uint8_t* lengths,
                         unsigned count)
{
    for (uint32_t& entry : table->fast)
        entry = CMP_FAST_LONG;
    table->longCount = 0;
    table->symbolCount = count;
    table->zeroBits = false;

    int64_t v = 0;
    unsigned index = 0;
    for (unsigned bits = 1; bits <= CMP_MAX_CODE_BITS; ++bits) {
        v = 2 * v + 1;
        const int64_t first = v;
        const unsigned start = index;
        for (; index < count && lengths[index] == bits; ++index) {
            if (v < 0)
                return false; // more codes of this length than it allows
            const uint32_t code = uint32_t(v--);
            const unsigned symbol = symbols[index];
            table->symbols[index] = uint16_t(symbol);
            if (bits <= 8) {
                const uint32_t entry = symbol | bits << 16;
                const unsigned shift = 8 - bits;
                // The code fills all look-up slots that begin with it: code 7 of 3 bits has a
                // shift of 5 and takes slots 224 to 255, so the bits after a short code do not
                // matter.
                for (uint32_t fill = code << shift; fill < (code + 1) << shift; ++fill)
                    table->fast[fill] = entry;
            }
        }
        if (bits > 8 && index > start) {
            // Within a length positions rise as codes fall, so base - code is the position. In the
            // fixed code, length 9 starts at position 32 with code 23: base is 55 and code 14
            // leads to position 41. Records go from short to long and minLeft falls, so the
            // decoder can take the first record whose minLeft is not above its next 32 bits.
            CmpDecodeTable::LongRec& rec = table->longRecs[table->longCount++];
            rec.minLeft = uint32_t(v + 1) << (32 - bits);
            rec.base = uint32_t(start + first);
            rec.bits = bits;
        }
    }
    ASSERT(index == count);
    return true;
}

bool CmpHuffReadTable(CmpDecodeTable* table, CCmpBitReader* reader, unsigned maxSymbols)
{
    const unsigned n = reader->Read(16);
    if (n > maxSymbols)
        return false;

    // Lengths from the highest symbol down, in runs of up to 8 symbols.
    uint8_t lengths[CMP_MAX_SYMBOLS] = {};
    const CmpDecodeTable& fixed = FixedCode().decoder;
    for (unsigned remaining = n; remaining;) {
        unsigned entry;
        if (!CmpHuffDecode(fixed, reader, &entry))
            return false;
        // The top 3 bits hold the run less one and the low 5 the length: 0x29 gives two symbols
        // length 9. Each round takes at least one symbol, so the loop ends even when the reader
        // has run out and supplies zero bits.
        const unsigned run = (entry >> 5) + 1;
        if (run > remaining)
            return false;
        for (unsigned i = 0; i < run; ++i)
            lengths[--remaining] = uint8_t(entry & 31);
    }

    // Order the symbols by length, then by symbol.
    unsigned perLength[CMP_MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < n; ++s)
        ++perLength[lengths[s]];
    unsigned next[CMP_MAX_CODE_BITS + 1];
    unsigned used = 0;
    for (unsigned bits = 1; bits <= CMP_MAX_CODE_BITS; ++bits) {
        // next[bits] is the position of the first symbol of that length. The later pass over
        // rising symbols keeps them in order within a length and leaves out those of length 0.
        next[bits] = used;
        used += perLength[bits];
    }
    if (!used) {
        // No code lengths: the top symbol (if any) is the only one, with a
        // code of no bits. An empty table matches no bit pattern.
        CmpHuffBuildDecoder(table, nullptr, nullptr, 0);
        // This has to follow the build, which resets zeroBits and symbolCount.
        if (n) {
            table->zeroBits = true;
            table->symbolCount = 1;
            table->symbols[0] = uint16_t(n - 1);
        }
        return true;
    }
    uint16_t ordered[CMP_MAX_SYMBOLS];
    uint8_t orderedLengths[CMP_MAX_SYMBOLS];
    for (unsigned s = 0; s < n; ++s) {
        if (const unsigned bits = lengths[s]) {
            ordered[next[bits]] = uint16_t(s);
            orderedLengths[next[bits]++] = uint8_t(bits);
        }
    }
    return CmpHuffBuildDecoder(table, ordered, orderedLengths, used);
}

// With two or more used symbols the code is complete. Frequencies 5, 2, 1, 1 give the lengths 1,
// 2, 3, 3 and the codes 1, 01, 001, 000.
void CmpHuffBuildEncoder(CmpEncodeTable* table, const uint32_t* freqs, unsigned symbols)
{
    ASSERT(symbols <= CMP_MAX_SYMBOLS);
    unsigned count = symbols;
    while (count && !freqs[count - 1])
        --count;
    table->count = count;
    memset(table->lengths, 0, sizeof(table->lengths));
    memset(table->codes, 0, sizeof(table->codes));

    // Used symbols by decreasing frequency, equal frequencies by symbol.
    uint16_t sorted[CMP_MAX_SYMBOLS];
    unsigned used = 0;
    for (unsigned s = 0; s < count; ++s) {
        if (!freqs[s])
            continue;
        unsigned at = used++;
        while (at && freqs[sorted[at - 1]] < freqs[s]) {
            sorted[at] = sorted[at - 1];
            --at;
        }
        sorted[at] = uint16_t(s);
    }
    if (used < 2)
        return; // a single symbol has a code of no bits

    // Huffman tree with two queues: leaves by increasing weight, then the
    // combined nodes in the order they are made (also increasing).
    uint64_t weight[2 * CMP_MAX_SYMBOLS];
    uint16_t parent[2 * CMP_MAX_SYMBOLS];
    for (unsigned i = 0; i < used; ++i)
        weight[i] = freqs[sorted[used - 1 - i]];
    unsigned leaf = 0;
    unsigned node = used;
    for (unsigned made = used; made < 2 * used - 1; ++made) {
        uint64_t sum = 0;
        for (unsigned pick = 0; pick < 2; ++pick) {
            unsigned taken;
            // The queue of combined nodes is empty when node has reached made. On equal weights
            // the leaf goes first, which keeps the tree shallower.
            if (leaf < used && (node >= made || weight[leaf] <= weight[node]))
                taken = leaf++;
            else
                taken = node++;
            parent[taken] = uint16_t(made);
            sum += weight[taken];
        }
        weight[made] = sum;
    }
    const unsigned root = 2 * used - 2;
    uint16_t depth[2 * CMP_MAX_SYMBOLS];
    depth[root] = 0;
    unsigned perLength[2 * CMP_MAX_SYMBOLS] = {};
    unsigned maxDepth = 0;
    // A parent has a higher index than its children, so on the way down from the root its depth is
    // already set.
    for (unsigned i = root; i-- > 0;) {
        depth[i] = uint16_t(depth[parent[i]] + 1);
        if (i < used) {
            ++perLength[depth[i]];
            if (depth[i] > maxDepth)
                maxDepth = depth[i];
        }
    }

    // Limit the lengths to 31 bits: move pairs of the deepest symbols up and
    // split a shorter code to make room.
    for (unsigned bits = maxDepth; bits > CMP_MAX_CODE_BITS; --bits) {
        while (perLength[bits]) {
            // One of the deepest pair takes their parent's place at bits - 1, the other shares the
            // split shorter code. The code space in use stays the same: two codes of 32 bits and
            // one of 30 become three of 31.
            unsigned shorter = bits - 2;
            while (!perLength[shorter])
                --shorter;
            perLength[bits] -= 2;
            perLength[bits - 1] += 1;
            perLength[shorter + 1] += 2;
            perLength[shorter] -= 1;
        }
    }

    // Shortest codes to the most frequent symbols.
    unsigned bits = 1;
    for (unsigned i = 0; i < used; ++i) {
        while (!perLength[bits])
            ++bits;
        --perLength[bits];
        table->lengths[sorted[i]] = uint8_t(bits);
    }

    // Counts down as AssignCodes does, with the symbols of a length in rising order, the order
    // CmpHuffReadTable restores.
    int64_t v = 0;
    for (unsigned len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
        v = 2 * v + 1;
        for (unsigned s = 0; s < count; ++s) {
            if (table->lengths[s] == len) {
                ASSERT(v >= 0);
                table->codes[s] = uint32_t(v--);
            }
        }
    }
}

void CmpHuffWriteTable(const CmpEncodeTable& table, CCmpBitWriter* writer)
{
    const CmpFixedCode& fixed = FixedCode();
    writer->Write(16, table.count);
    for (unsigned remaining = table.count; remaining;) {
        const uint8_t bits = table.lengths[remaining - 1];
        unsigned run = 1;
        // A run has 3 bits in the entry, hence the limit of 8. If symbol 9 is the only one used,
        // count is 10 and the lengths are all 0: runs of 8 and 2, written as 0xE0 and 0x20.
        while (run < 8 && run < remaining && table.lengths[remaining - 1 - run] == bits)
            ++run;
        const unsigned entry = (run - 1) << 5 | bits;
        writer->Write(fixed.lengths[entry], fixed.codes[entry]);
        remaining -= run;
    }
}
