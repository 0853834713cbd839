/*
 * Turns a buffer into a compact stream of Huffman-coded literals and matches, and turns such a
 * stream back into the buffer. When compressing, Encode asks the match finders for candidates and
 * passes its choices through EmitLiteral and EmitMatch to AddSymbol, which gathers symbols and
 * their frequencies until WriteBlock codes them as one block. Decoding runs the other way: Decode
 * reads the header and DecodeBlock rebuilds the tables, then replays literals and matches into the
 * output. Both sides keep a cursor into the old data and the position of the last delta match;
 * these are not stored, so the two sides must update them by identical rules or later delta
 * matches land elsewhere.
 */
#include "base/compress/cmpapi.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"

#include <cstring>

// Smallest length above the minimum that each length code stands for; the extra bits are added to
// it. An excess of 13 is code 10: base 12 plus an extra bit of 1.
const uint8_t g_cmpLengthBase[CMP_LENGTH_CODES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,  24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};
const uint8_t g_cmpLengthExtra[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};

namespace {

//===========================================================================
// Decoding
//===========================================================================

struct CmpDecoder
{
    CCmpBitReader reader;
    uint8_t* out;
    uint32_t outBytes;
    // Doubles as the index of the next output byte; it stays at or below outBytes.
    uint32_t written;
    const uint8_t* old;
    uint32_t oldBytes;
    bool delta;
    unsigned windowMin;
    unsigned deltaMin;
    // Signed and 64 bits wide, because window matches and literals push it on without regard to
    // the size of the old data.
    int64_t cursor;     // old-data cursor
    int64_t lastOldPos; // old position of the previous delta match
    CmpDecodeTable lengthTable;
    CmpDecodeTable windowTable;
    CmpDecodeTable deltaTable;
};

// Adds base, extra bits and the block format's minimum, then refuses a length that would run past
// the output. Since written never exceeds outBytes, the subtraction cannot wrap. Callers must not
// copy anything when this returns false.
bool ReadLength(CmpDecoder* d, unsigned lengthCode, unsigned minimum, uint32_t* length)
{
    *length = g_cmpLengthBase[lengthCode] + d->reader.Read(g_cmpLengthExtra[lengthCode]) + minimum;
    return *length <= d->outBytes - d->written;
}

bool DecodeWindowMatch(CmpDecoder* d, unsigned lengthCode)
{
    uint32_t length;
    if (!ReadLength(d, lengthCode, d->windowMin, &length))
        return false;
    unsigned code;
    if (!CmpHuffDecode(d->windowTable, &d->reader, &code) || code >= CMP_WINDOW_DIST_CODES)
        return false;
    const uint32_t distance = CmpDistBase(code) + d->reader.Read(CmpDistExtra(code));
    // The stored distance is one less than the real one, so 0 means the byte just written. With 5
    // bytes written, 4 is the largest valid value and points at the first output byte.
    if (distance >= d->written)
        return false;

    // Byte by byte: an overlapping match repeats what it has just produced.
    uint8_t* dst = d->out + d->written;
    const uint8_t* src = dst - distance - 1;
    for (uint32_t i = 0; i < length; ++i)
        dst[i] = src[i];
    d->written += length;
    // The cursor moves with the output even when the old data is not used, so that it keeps
    // pointing at the old bytes expected to correspond.
    d->cursor += length;
    return true;
}

bool DecodeDeltaMatch(CmpDecoder* d, unsigned lengthCode)
{
    uint32_t length;
    if (!ReadLength(d, lengthCode, d->deltaMin, &length))
        return false;
    unsigned symbol;
    if (!CmpHuffDecode(d->deltaTable, &d->reader, &symbol))
        return false;
    // The low bit of the symbol is the direction (set: backwards from the cursor) and the rest is
    // the distance code. Symbol 15 is code 7, backwards.
    const unsigned code = symbol / 2;
    const int64_t magnitude = CmpDistBase(code) + d->reader.Read(CmpDistExtra(code));
    const int64_t oldPos = d->cursor + ((symbol & 1) ? -magnitude : magnitude);
    // The sum is done in signed 64 bits, so a position before the old data shows up as negative
    // and one near its end cannot wrap past the check.
    if (oldPos < 0 || oldPos + length > d->oldBytes)
        return false;

    memcpy(d->out + d->written, d->old + oldPos, length);
    d->written += length;
    // A match near the previous one moves the cursor to its end; a distant one counts as an
    // excursion and the cursor only advances by the length. With a minimum of 6 the limit is 261:
    // after a match at 1000, one of length 10 at 1200 sets the cursor to 1210, while one at 5000
    // just adds 10.
    const int64_t jump = oldPos - d->lastOldPos;
    if (jump > int64_t(d->deltaMin) + CMP_MAX_MATCH_EXTRA ||
        -jump > int64_t(d->deltaMin) + CMP_MAX_MATCH_EXTRA)
        d->cursor += length;
    else
        d->cursor = oldPos + length;
    // Updated after distant matches too, so a second match close to the first distant one does
    // pull the cursor over.
    d->lastOldPos = oldPos;
    return true;
}

// Reads the tables in the order WriteBlock stores them: lengths, window distances, then delta
// distances in a delta stream only.
bool DecodeBlock(CmpDecoder* d)
{
    const unsigned lengthSymbols = d->delta ? CMP_DELTA_SYMBOLS : CMP_PLAIN_SYMBOLS;
    if (!CmpHuffReadTable(&d->lengthTable, &d->reader, lengthSymbols) ||
        !CmpHuffReadTable(&d->windowTable, &d->reader, CMP_WINDOW_DIST_SYMBOLS))
        return false;
    if (d->delta && !CmpHuffReadTable(&d->deltaTable, &d->reader, CMP_DELTA_DIST_SYMBOLS))
        return false;

    // The nibble holds the number of units less one. The encoder rounds a last partial block up,
    // so the loop also ends when the output is full: 5,000 symbols are stored as 1, read as 8,192,
    // and decoding stops after the 5,000th.
    uint32_t symbols = (d->reader.Read(4) + 1) * CMP_BLOCK_UNIT;
    for (; symbols && d->written < d->outBytes; --symbols) {
        unsigned symbol;
        if (!CmpHuffDecode(d->lengthTable, &d->reader, &symbol))
            return false;
        if (symbol < CMP_LITERALS) {
            d->out[d->written++] = uint8_t(symbol);
            ++d->cursor;
        } else if (symbol < CMP_PLAIN_SYMBOLS) {
            if (!DecodeWindowMatch(d, symbol - CMP_LITERALS))
                return false;
        } else if (d->delta && symbol < CMP_DELTA_SYMBOLS) {
            if (!DecodeDeltaMatch(d, symbol - CMP_PLAIN_SYMBOLS))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool Decode(CmpDecoder* d)
{
    const unsigned method = d->reader.Read(4);
    if (method != CMP_METHOD_PLAIN && method != CMP_METHOD_DELTA)
        return false;
    d->delta = method == CMP_METHOD_DELTA;
    // Minimums are stored less one, so they are at least 1 here. Each decoded symbol therefore
    // produces at least one byte, and each successful block brings the loop below closer to its
    // end.
    d->windowMin = d->reader.Read(4) + 1;
    d->deltaMin = d->delta ? d->reader.Read(4) + 1 : 0;
    while (d->written < d->outBytes) {
        if (!DecodeBlock(d))
            return false;
    }
    return true;
}

// Treats both ranges as half-open: adjacent buffers do not overlap, and an empty one overlaps
// nothing.
inline bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes)
{
    const uintptr_t pa = uintptr_t(a);
    const uintptr_t pb = uintptr_t(b);
    return aBytes && bBytes && pa < pb + bBytes && pb < pa + aBytes;
}

//===========================================================================
// Encoding
//===========================================================================

struct CmpSymbol
{
    uint16_t symbol;     // literal/length symbol
    uint8_t distCode;    // window or delta distance symbol of a match
    uint8_t lengthExtra; // at most 5 bits
    uint32_t distExtra;
};
// A block of symbols is stored and then read back when it is coded: eight
// bytes a symbol keep that traffic small.
static_assert(sizeof(CmpSymbol) == 8);
// distCode is a single byte and must hold the largest delta distance symbol.
static_assert(CMP_DELTA_DIST_SYMBOLS <= 256);

struct CmpEncoder
{
    CCmpBitWriter writer;
    const uint8_t* src;
    uint32_t srcBytes;
    bool delta;
    int64_t cursor;
    int64_t lastOldPos;
    // Lags the position in Encode by one byte while a match is pending.
    uint32_t emitted; // source bytes covered by the symbols so far

    CmpSymbol* block; // CMP_BLOCK_MAX symbols
    uint32_t blockCount;
    uint32_t blockMatches;
    // blockMatches at the previous check in AddSymbol; 0 at the start of a block.
    uint32_t lastCheckMatches;
    uint32_t lengthFreqs[CMP_DELTA_SYMBOLS];
    uint32_t windowFreqs[CMP_WINDOW_DIST_SYMBOLS];
    uint32_t deltaFreqs[CMP_DELTA_DIST_SYMBOLS];
    CmpEncodeTable lengthTable;
    CmpEncodeTable windowTable;
    CmpEncodeTable deltaTable;
};

// Length codes by length - minimum (0 to 255).
struct CmpLengthCodes
{
    uint8_t code[CMP_MAX_MATCH_EXTRA + 1];
    CmpLengthCodes()
    {
        for (unsigned j = 0; j < CMP_LENGTH_CODES; ++j) {
            const unsigned end = j + 1 < CMP_LENGTH_CODES
                                     ? g_cmpLengthBase[j] + (1u << g_cmpLengthExtra[j])
                                     : CMP_MAX_MATCH_EXTRA + 1;
            for (unsigned v = g_cmpLengthBase[j]; v < end && v <= CMP_MAX_MATCH_EXTRA; ++v)
                code[v] = uint8_t(j);
        }
        // 255 can be written as code 27 (224 plus 31) or as the last code. The last code is used,
        // as it needs no extra bits.
        code[CMP_MAX_MATCH_EXTRA] = CMP_LENGTH_CODES - 1;
    }
};
const CmpLengthCodes s_lengthCodes;

// Values below 4 are their own code. Above that, each power of two is split into halves, chosen by
// the bit below the highest: 8 to 11 give code 6 and 12 to 15 give code 7. The result must agree
// with CmpDistBase and CmpDistExtra, which the callers use for the remainder.
inline unsigned DistCode(uint32_t value)
{
    if (value < 4)
        return value;
    const unsigned high = MathHighBitPos(value);
    return 2 * high + ((value >> (high - 1)) & 1);
}

// Builds the codes from the frequencies AddSymbol counted, so those must cover exactly the symbols
// in the block. The tables go out before the symbols because DecodeBlock needs them first.
// Everything counted per block is then cleared for the next one, while the cursor and lastOldPos
// carry over.
void WriteBlock(CmpEncoder* e)
{
    CmpHuffBuildEncoder(&e->lengthTable, e->lengthFreqs,
                        e->delta ? CMP_DELTA_SYMBOLS : CMP_PLAIN_SYMBOLS);
    CmpHuffBuildEncoder(&e->windowTable, e->windowFreqs, CMP_WINDOW_DIST_SYMBOLS);
    CmpHuffWriteTable(e->lengthTable, &e->writer);
    CmpHuffWriteTable(e->windowTable, &e->writer);
    if (e->delta) {
        CmpHuffBuildEncoder(&e->deltaTable, e->deltaFreqs, CMP_DELTA_DIST_SYMBOLS);
        CmpHuffWriteTable(e->deltaTable, &e->writer);
    }
    e->writer.Write(4, (e->blockCount + CMP_BLOCK_UNIT - 1) / CMP_BLOCK_UNIT - 1);

    // After an overflow the stream is thrown away by CmpCompress, so there is no point in coding
    // the rest.
    for (uint32_t i = 0; i < e->blockCount && !e->writer.Overflowed(); ++i) {
        const CmpSymbol& s = e->block[i];
        CmpHuffWriteSymbol(e->lengthTable, &e->writer, s.symbol);
        if (s.symbol < CMP_LITERALS)
            continue;
        const bool deltaMatch = s.symbol >= CMP_PLAIN_SYMBOLS;
        const unsigned lengthCode = s.symbol - (deltaMatch ? CMP_PLAIN_SYMBOLS : CMP_LITERALS);
        // The extra length bits come before the distance symbol, since the decoder finishes the
        // length in ReadLength before it looks at the distance.
        e->writer.Write(g_cmpLengthExtra[lengthCode], s.lengthExtra);
        if (deltaMatch) {
            CmpHuffWriteSymbol(e->deltaTable, &e->writer, s.distCode);
            e->writer.Write(CmpDistExtra(s.distCode / 2), s.distExtra);
        } else {
            CmpHuffWriteSymbol(e->windowTable, &e->writer, s.distCode);
            e->writer.Write(CmpDistExtra(s.distCode), s.distExtra);
        }
    }

    e->blockCount = 0;
    e->blockMatches = 0;
    e->lastCheckMatches = 0;
    memset(e->lengthFreqs, 0, sizeof(e->lengthFreqs));
    memset(e->windowFreqs, 0, sizeof(e->windowFreqs));
    memset(e->deltaFreqs, 0, sizeof(e->deltaFreqs));
}

// Stores and counts one symbol, and may write out the whole block before returning. A full block
// is written at once, so there is room for the next symbol on entry.
void AddSymbol(CmpEncoder* e, const CmpSymbol& s)
{
    e->block[e->blockCount++] = s;
    ++e->lengthFreqs[s.symbol];
    if (s.symbol >= CMP_PLAIN_SYMBOLS) {
        ++e->deltaFreqs[s.distCode];
        ++e->blockMatches;
    } else if (s.symbol >= CMP_LITERALS) {
        ++e->windowFreqs[s.distCode];
        ++e->blockMatches;
    }

    // Every 4,096 symbols: end the block when it is full or when matches
    // come in faster than before.
    if (e->blockCount % CMP_BLOCK_UNIT)
        return;
    // The sum is the block's matches plus those of the latest unit. With 2,000 matches in each
    // unit the first check gives 4,000 and goes on; the second gives 8,000 - 2,000 = 6,000 and
    // ends the block after 8,192 symbols.
    if (e->blockCount == CMP_BLOCK_MAX || 2 * e->blockMatches - e->lastCheckMatches >= 5 * 1024)
        WriteBlock(e);
    else
        e->lastCheckMatches = e->blockMatches;
}

void EmitLiteral(CmpEncoder* e, uint8_t value)
{
    AddSymbol(e, {value, 0, 0, 0});
    ++e->cursor;
    ++e->emitted;
}

struct CmpPending
{
    uint32_t length; // 0: nothing pending
    // Distance back for a window match, position in the old data for a delta match, as in
    // CmpMatch.
    uint32_t from;
    bool delta;
};

// Splits a match into codes and extra bits, and moves the cursor as the decoder will. The length
// must be at least the minimum of its kind, or the unsigned excess wraps and indexes outside the
// code table. A window match of 16 bytes has an excess of 13: length code 10, extra 1.
void EmitMatch(CmpEncoder* e, const CmpPending& m)
{
    CmpSymbol s;
    if (!m.delta) {
        const unsigned extra = m.length - CMP_WINDOW_MIN;
        const unsigned lengthCode = s_lengthCodes.code[extra];
        const uint32_t distance = m.from - 1;
        const unsigned distCode = DistCode(distance);
        s = {uint16_t(CMP_LITERALS + lengthCode), uint8_t(distCode),
             uint8_t(extra - g_cmpLengthBase[lengthCode]), distance - CmpDistBase(distCode)};
        e->cursor += m.length;
    } else {
        const unsigned extra = m.length - CMP_DELTA_MIN;
        const unsigned lengthCode = s_lengthCodes.code[extra];
        const int64_t oldPos = m.from;
        // Must be taken before the cursor moves below, as the decoder applies it to the old
        // cursor. A change of -13 gives code 7 and symbol 15; a change of 0 takes the backward
        // symbol, which decodes to the same position.
        const int64_t change = oldPos - e->cursor;
        const uint32_t magnitude = uint32_t(change > 0 ? change : -change);
        const unsigned code = DistCode(magnitude);
        s = {uint16_t(CMP_PLAIN_SYMBOLS + lengthCode), uint8_t(2 * code + (change <= 0)),
             uint8_t(extra - g_cmpLengthBase[lengthCode]), magnitude - CmpDistBase(code)};
        // Mirrors the cursor rule in DecodeDeltaMatch, and has to change together with it.
        const int64_t jump = oldPos - e->lastOldPos;
        const int64_t near = CMP_DELTA_MIN + CMP_MAX_MATCH_EXTRA;
        if (jump > near || -jump > near)
            e->cursor += m.length;
        else
            e->cursor = oldPos + m.length;
        e->lastOldPos = oldPos;
    }
    e->emitted += m.length;
    AddSymbol(e, s);
}

void Encode(CmpEncoder* e, const uint8_t* old, uint32_t oldBytes)
{
    CCmpWindowFinder window(e->src, e->srcBytes);
    CCmpDeltaFinder* deltaFinder =
        e->delta ? MEM_NEW(CCmpDeltaFinder, e->src, e->srcBytes, old, oldBytes) : nullptr;

    e->writer.Write(4, e->delta ? CMP_METHOD_DELTA : CMP_METHOD_PLAIN);
    e->writer.Write(4, CMP_WINDOW_MIN - 1);
    if (e->delta)
        e->writer.Write(4, CMP_DELTA_MIN - 1);

    // Lazy matching: a match found at one position waits one position to see
    // whether the next one starts a longer match.
    CmpPending pending = {0, 0, false};
    uint32_t pos = 0;
    while (pos < e->srcBytes && !e->writer.Overflowed()) {
        // The search comes before the insertion of pos, which would otherwise be found as its own
        // match at distance 0.
        CmpMatch found = window.Find(pos);
        CmpPending best = {found.length, found.from, false};
        if (deltaFinder) {
            // The hint is where the cursor would stand at pos: one further on when a match is
            // pending, as the byte before pos has not been emitted yet.
            CmpMatch deltaMatch = deltaFinder->Find(pos, e->cursor + (pos - e->emitted));
            // On equal lengths the window match is kept.
            if (deltaMatch.length > best.length)
                best = {deltaMatch.length, deltaMatch.from, true};
        }
        window.Insert(pos);

        // The pending match started at pos - 1 and wins ties. Bytes it covers still enter the
        // window so that later matches can refer to them; pos itself is already in. For a match of
        // 6 at 100, seen from 101, the loop enters 102 to 105 and the search resumes at 106.
        if (pending.length && pending.length >= best.length) {
            EmitMatch(e, pending);
            const uint32_t end = pos - 1 + pending.length;
            for (++pos; pos < end; ++pos)
                window.Insert(pos);
            pending.length = 0;
            continue;
        }
        // A longer match starts here, so the pending one is dropped and only its first byte goes
        // out, as a literal. The new match then waits in its turn.
        if (pending.length)
            EmitLiteral(e, e->src[pos - 1]);
        else if (!best.length)
            EmitLiteral(e, e->src[pos]);
        pending = best;
        ++pos;
    }
    if (pending.length)
        EmitMatch(e, pending);
    // The last block is usually partial; nothing is left when AddSymbol has just written a full
    // one.
    if (e->blockCount)
        WriteBlock(e);
    e->writer.Flush();

    MEM_DELETE(deltaFinder);
}

} // namespace

// Tries to code the data and falls back to a raw copy. Old data is used only within the size
// limits: for 1,000 bytes of source it must have 500 to 2,000 bytes. Otherwise the stream is a
// plain one, and the caller is not told which was chosen.
void CmpCompress(void* output, uint32_t* outputBytesOut, const void* source, uint32_t sourceBytes,
                 const void* oldSource, uint32_t oldSourceBytes, unsigned flags)
{
    ASSERT(output || !sourceBytes);
    ASSERT(outputBytesOut);
    ASSERT(source || !sourceBytes);
    ASSERT(oldSource || !oldSourceBytes);
    ASSERT(!flags);
    // Blocks are written to output while source is still being read, and the raw fallback reads
    // source again from the start.
    ASSERT(!Overlaps(output, sourceBytes, source, sourceBytes));
    ASSERT(!Overlaps(output, sourceBytes, oldSource, oldSourceBytes));

    // Only a coded stream at least 4 bytes smaller than the data is kept.
    if (sourceBytes >= 8) {
        CmpEncoder* e = (CmpEncoder*)MEM_ALLOC(sizeof(CmpEncoder));
        memset((void*)e, 0, sizeof(*e));
        // The writer's capacity enforces the saving: a stream that does not fit in sourceBytes - 4
        // overflows and is dropped.
        e->writer.Init(output, sourceBytes - 4);
        e->src = (const uint8_t*)source;
        e->srcBytes = sourceBytes;
        // Delta distances reach 2^31 - 1: both sizes stay below 2^30.
        e->delta = oldSource && oldSourceBytes && oldSourceBytes < 0x40000000 &&
                   sourceBytes < 0x40000000 && 2 * oldSourceBytes >= sourceBytes &&
                   2 * sourceBytes >= oldSourceBytes;
        e->block = (CmpSymbol*)MEM_ALLOC(CMP_BLOCK_MAX * sizeof(CmpSymbol));
        Encode(e, (const uint8_t*)oldSource, oldSourceBytes);
        const bool coded = !e->writer.Overflowed();
        const uint32_t codedBytes = e->writer.BytesWritten();
        MEM_FREE(e->block);
        MEM_FREE(e);
        if (coded) {
            *outputBytesOut = codedBytes;
            return;
        }
    }
    // Replaces whatever an overflowed attempt left in output. A coded stream is always shorter
    // than the data, so a size equal to sourceBytes is enough to mark it as raw.
    if (sourceBytes)
        memcpy(output, source, sourceBytes);
    *outputBytesOut = sourceBytes;
}

// Tells raw from coded by size alone, so outputBytes must be the exact original size. The old data
// must also be the same bytes the encoder had: the stream carries no check of them here, and
// different contents would decode to different output without an error.
bool CmpDecompress(void* output, uint32_t outputBytes, const void* compressed,
                   uint32_t compressedBytes, const void* oldSource, uint32_t oldSourceBytes)
{
    ASSERT(output || !outputBytes);
    ASSERT_MSG(oldSource || !oldSourceBytes, "oldSourceData || !oldSourceBytes");
    ASSERT(!Overlaps(output, outputBytes, compressed, compressedBytes));
    ASSERT(!Overlaps(output, outputBytes, oldSource, oldSourceBytes));

    bool ok;
    if (compressedBytes > outputBytes || (compressedBytes && !compressed)) {
        // Sizes come from files and the network: a bad one is bad data.
        ok = false;
    } else if (compressedBytes == outputBytes) {
        if (outputBytes)
            memcpy(output, compressed, outputBytes);
        ok = true;
    } else {
        CmpDecoder* d = (CmpDecoder*)MEM_ALLOC(sizeof(CmpDecoder));
        // The output count, cursor and last delta position must start at 0, as they do in the
        // encoder.
        memset((void*)d, 0, sizeof(*d));
        d->reader.Init(compressed, compressedBytes);
        d->out = (uint8_t*)output;
        d->outBytes = outputBytes;
        d->old = (const uint8_t*)oldSource;
        d->oldBytes = oldSourceBytes;
        ok = Decode(d);
        MEM_FREE(d);
    }
    if (!ok)
        LOG_AT(2, "CmpDecompress(): corrupt data");
    return ok;
}
