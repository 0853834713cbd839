/*
 * Turns the simple blocks of one texture level into run-length codes in a bit stream and rebuilds
 * them from it. Each section encoder supplies a function that gives every block a mode, 0 meaning
 * that the block is left alone, and EncodeSection weighs the cost, writes the runs and sets the
 * marks. Each decoder reads the section's value, if it has one, and DecodeSection walks the runs
 * and calls back for the blocks to rebuild. The completion marks are the state shared between
 * sections: marked blocks take no part in later runs, so a decoder must start with the same marks
 * as its encoder did, and sections must be read in the order they were written.
 */
#include "engine/gr/img/imgttexblock.h"

#include "engine/gr/img/imgargb.h"
#include "engine/gr/img/imgbyteorder.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgrtl.h"

// ---------------------------------------------------------------------------
// Bit stream

CTtexBitWriter::CTtexBitWriter(uint8_t* start, uint8_t* end)
    : m_start(start), m_pos(start), m_end(end)
{
}

// Called when the word is full or when Flush pads it. The caller must have given the writer a
// buffer with room for whole words, since the end is checked only by the assertion.
void CTtexBitWriter::StoreWord()
{
    ASSERT(m_end - m_pos >= 4);
    ImgStoreLe32(m_pos, m_word);
    m_pos += 4;
    m_word = 0;
    m_wordBits = 0;
}

// The count stops at 31 because a shift by 32 would be undefined. Stray bits above bitCount would
// be ORed into bits already in the word, so they must be clear.
void CTtexBitWriter::Write(uint32_t value, uint32_t bitCount)
{
    ASSERT_MSG(bitCount && bitCount < 8 * sizeof(value), "bitCount < 8 * sizeof(value)");
    ASSERT_MSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    m_bitsWritten += bitCount;
    // Between 1 and 32, as a full word is stored at once and m_wordBits never stays at 32.
    const uint32_t room = 32 - m_wordBits;
    if (bitCount < room) {
        m_word |= value << (room - bitCount);
        m_wordBits += bitCount;
        return;
    }
    // Fill the word with the top bits, the rest starts the next word.
    const uint32_t rest = bitCount - room;
    // With 30 bits in the word, writing the 6 bits 101101 gives room 2 and rest 4: 10 completes
    // this word and 1101 goes to the top of the next one.
    m_word |= value >> rest;
    StoreWord();
    if (rest) {
        m_word = (value & ((1u << rest) - 1)) << (32 - rest);
        m_wordBits = rest;
    }
}

uint32_t CTtexBitWriter::Flush()
{
    // A word that was just filled has already been stored, so nothing is added on a word boundary,
    // and a stream without bits gives 0 bytes.
    if (m_wordBits)
        StoreWord();
    return uint32_t(m_pos - m_start);
}

CTtexBitReader::CTtexBitReader(const uint8_t* start, const uint8_t* end) : m_next(start), m_end(end)
{
    // Both racks are filled up front so that Peek finds 32 bits ready without loading anything.
    // For a short stream the missing words are zeros that count as valid bits.
    m_rackData0 = LoadWord();
    m_rackData1 = LoadWord();
    m_rackBits1 = 32;
}

// The next word of the stream; bytes past the end read as 0.
uint32_t CTtexBitReader::LoadWord()
{
    if (m_end - m_next >= 4) {
        uint32_t w = ImgLoadLe32(m_next);
        m_next += 4;
        return w;
    }
    // At most three bytes are left here. They keep their little-endian places and the missing high
    // bytes become 0; with no bytes left the word is 0, however often it is called.
    uint8_t tail[4] = {0, 0, 0, 0};
    for (unsigned i = 0; m_next < m_end; ++i)
        tail[i] = *m_next++;
    return ImgLoadLe32(tail);
}

uint32_t CTtexBitReader::Peek(uint32_t bitCount) const
{
    ASSERT_MSG(bitCount && bitCount < 8 * sizeof(m_rackData0),
               "bitCount < 8 * sizeof(m_rackData0)");
    return m_rackData0 >> (32 - bitCount);
}

// Keeps m_rackData0 full by moving bits up from the second rack, which is refilled from the stream
// only when it holds fewer bits than are needed.
void CTtexBitReader::Skip(uint32_t bitCount)
{
    ASSERT_MSG(bitCount && bitCount < 8 * sizeof(m_rackData0),
               "bitCount < 8 * sizeof(m_rackData0)");
    uint64_t rack = uint64_t(m_rackData1) << 32;
    uint32_t valid = m_rackBits1;
    if (valid < bitCount) {
        // The new word goes directly below the valid bits. With 3 valid bits and a skip of 6 it is
        // shifted by 29, which makes 35 valid bits, of which 29 remain afterwards. The 64-bit rack
        // is needed to hold both pieces at once.
        rack |= uint64_t(LoadWord()) << (32 - valid);
        valid += 32;
    }
    m_rackData0 = (m_rackData0 << bitCount) | uint32_t(rack >> (64 - bitCount));
    rack <<= bitCount;
    m_rackData1 = uint32_t(rack >> 32);
    m_rackBits1 = valid - bitCount;
    // Counts consumed bits only. The reader loads words ahead, so m_next cannot tell where the
    // coded section ends, and WordsUsed relies on this count instead.
    m_bitsUsed += bitCount;
}

uint32_t CTtexBitReader::Read(uint32_t bitCount)
{
    uint32_t v = Peek(bitCount);
    Skip(bitCount);
    return v;
}

// ---------------------------------------------------------------------------
// Solid values

namespace {

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255 and 16
// becomes 132.
inline uint32_t Expand5(uint32_t x)
{
    return (x << 3) | (x >> 2);
}
inline uint32_t Expand6(uint32_t x)
{
    return (x << 2) | (x >> 4);
}

// The index value of an interpolated alpha part whose sixteen indices are all
// index.
uint32_t InterpAlphaValue(uint32_t alpha0, uint32_t alpha1, uint32_t index)
{
    if (index == 0)
        return alpha0;
    if (index == 1)
        return alpha1;
    // The order of the end points selects the table. For 200 and 100, index 2 gives (6 * 200 + 100
    // + 3) / 7 = 186; for 100 and 200 it gives (4 * 100 + 200 + 2) / 5 = 120, and indices 6 and 7
    // stand for the constants 0 and 255.
    if (alpha0 > alpha1)
        return ((8 - index) * alpha0 + (index - 1) * alpha1 + 3) / 7;
    if (index == 6)
        return 0;
    if (index == 7)
        return 255;
    return ((6 - index) * alpha0 + (index - 1) * alpha1 + 2) / 5;
}

const uint64_t INDEX_FIELD_ONES = 0x249249249249ull; // index 1 in all sixteen 3-bit places

} // namespace

// The first end point is the low half of the word. It must not exceed the second, because
// otherwise index 3 would be an interpolated opaque colour.
bool ImgTtexIsClearBlock(const uint32_t colorPart[2])
{
    return colorPart[1] == 0xFFFFFFFF && (colorPart[0] >> 16) >= (colorPart[0] & 0xFFFF);
}

bool ImgTtexSolidAlpha4(const uint32_t alphaPart[2], uint32_t* value)
{
    // Multiplying by 0x11111111 copies the lowest nibble to all eight places, so 0xA must match
    // 0xAAAAAAAA in both words.
    const uint32_t v = alphaPart[0] & 0xF;
    if (alphaPart[0] != alphaPart[1] || alphaPart[0] != v * 0x11111111u)
        return false;
    *value = v;
    return true;
}

// Solid here means that all sixteen indices are equal. A block with equal end points but mixed
// indices is reported as not solid, and value is then left untouched.
bool ImgTtexSolidAlpha8(const uint32_t alphaPart[2], uint32_t* value)
{
    // The low 16 bits of the first word are the two end points; the 48 index bits are its upper
    // half followed by the second word.
    const uint64_t field = uint64_t(alphaPart[0] >> 16) | (uint64_t(alphaPart[1]) << 16);
    const uint32_t index = uint32_t(field & 7);
    if (field != index * INDEX_FIELD_ONES)
        return false;
    *value = InterpAlphaValue(alphaPart[0] & 0xFF, (alphaPart[0] >> 8) & 0xFF, index);
    return true;
}

bool ImgTtexSolidColor(const uint32_t colorPart[2], uint32_t* color)
{
    const uint32_t indices = colorPart[1];
    // These are the four words in which one 2-bit index fills all sixteen places.
    if (indices != 0 && indices != 0x55555555u && indices != 0xAAAAAAAAu && indices != 0xFFFFFFFFu)
        return false;
    const uint32_t index = indices & 3;
    const uint32_t e0 = colorPart[0] & 0xFFFF, e1 = colorPart[0] >> 16;
    const uint32_t c0[3] = {Expand5(e0 >> 11), Expand6((e0 >> 5) & 63), Expand5(e0 & 31)};
    const uint32_t c1[3] = {Expand5(e1 >> 11), Expand6((e1 >> 5) & 63), Expand5(e1 & 31)};
    uint32_t c[3];
    uint32_t alpha = 255;
    for (unsigned k = 0; k < 3; ++k) {
        switch (index) {
            case 0:
                c[k] = c0[k];
                break;
            case 1:
                c[k] = c1[k];
                break;
            case 2:
                // With red 0xF800 and blue 0x001F as end points in four-colour order, index 2
                // gives red (2 * 255 + 0 + 1) / 3 = 170 and blue (0 + 255 + 1) / 3 = 85.
                c[k] = e0 > e1 ? (2 * c0[k] + c1[k] + 1) / 3 : (c0[k] + c1[k] + 1) / 2;
                break;
            default:
                c[k] = e0 > e1 ? (c0[k] + 2 * c1[k] + 1) / 3 : (c0[k] + c1[k] + 1) / 2;
                // The transparent index still reports the midpoint as its colour, so callers must
                // look at the alpha to tell it from an opaque block.
                if (e0 <= e1)
                    alpha = 0;
                break;
        }
    }
    *color = ImgArgbMake(alpha, c[0], c[1], c[2]);
    return true;
}

// ---------------------------------------------------------------------------
// Runs

namespace {

// Bits of the run-length code of a run of 1 to 18 blocks.
inline uint32_t RunCodeBits(uint32_t length)
{
    return length == 1 ? 1 : length == TTEX_RUN_MAX ? 2 : 6;
}

// The codes are 1 for a single block, 01 for a run of 18 and 00xxxx for the rest, where xxxx is 17
// - length: 15 for length 2, down to 0 for length 17. No code is the start of another, so the
// decoder needs no separators.
void WriteRunCode(CTtexBitWriter* writer, uint32_t length)
{
    if (length == 1)
        writer->Write(1, 1);
    else if (length == TTEX_RUN_MAX)
        writer->Write(1, 2);
    else
        writer->Write(17 - length, 6);
}

// The decoder's table by the top 6 bits: code length and run length.
struct RunCode
{
    uint8_t codeBits;
    uint8_t length;
};

// The inverse of WriteRunCode. Bits after a short code belong to what follows it, so 32 entries
// map to the single block and 16 to the run of 18.
constexpr RunCode RunCodeOf(uint32_t top6)
{
    return top6 < 16   ? RunCode{6, uint8_t(17 - top6)}
           : top6 < 32 ? RunCode{2, uint8_t(TTEX_RUN_MAX)}
                       : RunCode{1, 1};
}

struct RunTable
{
    RunCode code[64];
};

constexpr RunTable BuildRunTable()
{
    RunTable t{};
    for (uint32_t i = 0; i < 64; ++i)
        t.code[i] = RunCodeOf(i);
    return t;
}

constexpr RunTable s_runTable = BuildRunTable();

// Mode code bits: the three-mode sections spend one bit on mode 0 and two on
// modes 1 and 2; the two-mode sections one bit on either.
inline uint32_t ModeCodeBits(uint32_t mode, bool threeModes)
{
    return threeModes && mode ? 2 : 1;
}

// With three modes the codes are 0, 10 and 11, which DecodeSection reads back as one bit and, if
// that is set, a second one.
void WriteModeCode(CTtexBitWriter* writer, uint32_t mode, bool threeModes)
{
    if (!threeModes)
        writer->Write(mode, 1);
    else if (!mode)
        writer->Write(0, 1);
    else
        writer->Write(mode == 1 ? 2 : 3, 2);
}

// Calls emit(length, mode) for each run over the blocks whose mark is clear:
// maximal stretches of one mode, cut after 18 blocks.
template <class MODE, class EMIT>
void ForEachRun(const TtexBlocks& blocks, const uint32_t* marks, MODE mode, EMIT emit)
{
    uint32_t runMode = 0, runLength = 0;
    for (uint32_t i = 0; i < blocks.count; ++i) {
        // A marked block does not end a run: if block 2 is marked and blocks 0, 1 and 3 share a
        // mode, they form one run of 3.
        if (TtexMarkTest(marks, i))
            continue;
        const uint32_t m = mode(i);
        // The length cap splits 40 equal blocks into runs of 18, 18 and 4.
        if (runLength && (m != runMode || runLength == TTEX_RUN_MAX)) {
            emit(runLength, runMode);
            runLength = 0;
        }
        runMode = m;
        ++runLength;
    }
    if (runLength)
        emit(runLength, runMode);
}

// The common encoder: estimates the section's cost in bits against the words
// its coded blocks save and codes it only when that pays. mode(i) gives the
// mode of block i; mark(i) sets the completion marks of a coded block.
template <class MODE, class MARK>
bool EncodeSection(const TtexBlocks& blocks, const uint32_t* marks, bool threeModes, uint32_t value,
                   uint32_t valueBits, MODE mode, MARK mark, CTtexBitWriter* writer)
{
    // Each coded block saves two words, 64 bits. Take a 24-bit value and 100 unmarked blocks of
    // which only the one after the first 50 is coded: the runs 18, 18, 14, 1, 18, 18, 13 cost 28
    // bits, so 52 bits against 64 pays. A tie declines, and so does a section with no block to
    // code.
    uint64_t cost = valueBits, savedWords = 0;
    ForEachRun(blocks, marks, mode, [&](uint32_t length, uint32_t m) {
        cost += RunCodeBits(length) + ModeCodeBits(m, threeModes);
        if (m)
            savedWords += 2 * uint64_t(length);
    });
    if (!(cost < 32 * savedWords))
        return false;
    if (valueBits)
        writer->Write(value, valueBits);
    ForEachRun(blocks, marks, mode, [&](uint32_t length, uint32_t m) {
        WriteRunCode(writer, length);
        WriteModeCode(writer, m, threeModes);
    });
    // The marks are set only after both passes over the runs, since a mark set earlier would
    // change the runs of the second pass.
    for (uint32_t i = 0; i < blocks.count; ++i)
        if (!TtexMarkTest(marks, i) && mode(i))
            mark(i);
    return true;
}

// The common decoder: runs over the blocks whose mark is clear; apply(i,
// mode) rebuilds a block of mode 1 or 2. Stops when the last block is passed.
template <class APPLY>
void DecodeSection(const TtexBlocks& blocks, const uint32_t* marks, bool threeModes,
                   CTtexBitReader* reader, APPLY apply)
{
    uint32_t i = 0;
    for (;;) {
        // Skipping marked blocks before reading a code means that no code is read once the last
        // unmarked block is passed, as the encoder wrote none there. It also puts i on an unmarked
        // block, so each run advances.
        while (i < blocks.count && TtexMarkTest(marks, i))
            ++i;
        if (i >= blocks.count)
            return;
        // The look-ahead may reach beyond this section, but only the code's own bits are consumed.
        // Past the end of the data the zeros read as runs of 17 blocks of mode 0, so the loop
        // still ends and those blocks stay unmarked.
        const RunCode code = s_runTable.code[reader->Peek(6)];
        reader->Skip(code.codeBits);
        uint32_t mode = reader->Read(1);
        if (threeModes && mode)
            mode = 1 + reader->Read(1);
        // Counts unmarked blocks only, in step with ForEachRun, and also stops at the last block
        // if the run claims more than are left.
        for (uint32_t left = code.length; left && i < blocks.count; ++i) {
            if (TtexMarkTest(marks, i))
                continue;
            if (mode)
                apply(i, mode);
            --left;
        }
    }
}

inline uint32_t* PartOf(const TtexBlocks& blocks, uint32_t index)
{
    return blocks.part + size_t(index) * blocks.stride;
}

// The value of the explicit or interpolated alpha section: the non-zero solid
// value with the most blocks, the first to reach the final count winning.
template <uint32_t VALUES, class SOLID>
uint32_t BestSolidValue(const TtexBlocks& blocks, SOLID solid)
{
    // Zero is not counted because it has a mode of its own. The result is 0 when no unmarked block
    // has another solid value.
    uint32_t counts[VALUES] = {};
    uint32_t best = 0, bestCount = 0;
    for (uint32_t i = 0; i < blocks.count; ++i) {
        uint32_t v;
        if (TtexMarkTest(blocks.alphaMarks, i) || !solid(PartOf(blocks, i), &v) || !v)
            continue;
        if (++counts[v] > bestCount) {
            bestCount = counts[v];
            best = v;
        }
    }
    return best;
}

template <class SOLID>
void EncodeAlpha(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags, uint32_t flag,
                 uint32_t valueBits, SOLID solid, uint32_t best)
{
    auto mode = [&](uint32_t i) -> uint32_t {
        uint32_t v;
        if (!solid(PartOf(blocks, i), &v))
            return 0;
        // Mode 1 is alpha 0, mode 2 the chosen value and mode 0 everything else, including solid
        // blocks of other values. The comparison is on the decoded value, so interpolated blocks
        // with different end points can share mode 2.
        return v == 0 ? 1 : (best && v == best) ? 2 : 0;
    };
    auto mark = [&](uint32_t i) { TtexMarkSet(blocks.alphaMarks, i); };
    if (EncodeSection(blocks, blocks.alphaMarks, true, best, valueBits, mode, mark, writer))
        *flags |= flag;
}

} // namespace

// ---------------------------------------------------------------------------
// Clear blocks

void ImgTtexEncodeClear(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags)
{
    auto mode = [&](uint32_t i) -> uint32_t { return ImgTtexIsClearBlock(PartOf(blocks, i)); };
    // Both sets are marked because a clear block settles alpha and colour together, so no later
    // section covers it again.
    auto mark = [&](uint32_t i) {
        TtexMarkSet(blocks.alphaMarks, i);
        TtexMarkSet(blocks.colorMarks, i);
    };
    if (EncodeSection(blocks, blocks.colorMarks, false, 0, 0, mode, mark, writer))
        *flags |= TTEX_FLAG_CLEAR;
}

void ImgTtexDecodeClear(const TtexBlocks& blocks, CTtexBitReader* reader)
{
    DecodeSection(blocks, blocks.colorMarks, false, reader, [&](uint32_t i, uint32_t) {
        uint32_t* part = PartOf(blocks, i);
        // End points 0xFFFE and 0xFFFF are in three-colour order, and every index is 3, so the
        // block passes ImgTtexIsClearBlock. The end points the block had before coding are not
        // kept.
        part[0] = 0xFFFFFFFE;
        part[1] = 0xFFFFFFFF;
        TtexMarkSet(blocks.alphaMarks, i);
        TtexMarkSet(blocks.colorMarks, i);
    });
}

// ---------------------------------------------------------------------------
// Solid alpha

void ImgTtexEncodeAlpha4(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags)
{
    const uint32_t best = BestSolidValue<16>(blocks, ImgTtexSolidAlpha4);
    ASSERT_MSG(best <= 0x0f, "bestAlpha <= 0x0f");
    EncodeAlpha(blocks, writer, flags, TTEX_FLAG_ALPHA4, 4, ImgTtexSolidAlpha4, best);
}

void ImgTtexEncodeAlpha8(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags)
{
    const uint32_t best = BestSolidValue<256>(blocks, ImgTtexSolidAlpha8);
    EncodeAlpha(blocks, writer, flags, TTEX_FLAG_ALPHA8, 8, ImgTtexSolidAlpha8, best);
}

void ImgTtexDecodeAlpha4(const TtexBlocks& blocks, CTtexBitReader* reader)
{
    // The value is present even when no run uses mode 2, so it must be read before the runs.
    const uint32_t best = reader->Read(4);
    DecodeSection(blocks, blocks.alphaMarks, true, reader, [&](uint32_t i, uint32_t mode) {
        uint32_t* part = PartOf(blocks, i);
        part[0] = part[1] = mode == 1 ? 0 : best * 0x11111111u;
        TtexMarkSet(blocks.alphaMarks, i);
    });
}

void ImgTtexDecodeAlpha8(const TtexBlocks& blocks, CTtexBitReader* reader)
{
    const uint32_t best = reader->Read(8);
    DecodeSection(blocks, blocks.alphaMarks, true, reader, [&](uint32_t i, uint32_t mode) {
        uint32_t* part = PartOf(blocks, i);
        // Both end points get the value and all indices are 0, so 0x80 gives the word 0x00008080.
        // Other codings of the same alpha come back in this one form.
        part[0] = mode == 1 ? 0 : best | (best << 8);
        part[1] = 0;
        TtexMarkSet(blocks.alphaMarks, i);
    });
}

// ---------------------------------------------------------------------------
// Solid colour

namespace {

// Sorts by the low 24 bits, least significant byte first; temp holds count
// entries.
void RadixSort24(uint32_t* values, uint32_t* temp, uint32_t count)
{
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t start[256] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++start[(values[i] >> shift) & 0xFF];
        // Turns the counts into the position of each byte value's first entry; the next loop
        // advances that position as it places entries.
        uint32_t sum = 0;
        for (uint32_t& s : start) {
            uint32_t n = s;
            s = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; ++i)
            temp[start[(values[i] >> shift) & 0xFF]++] = values[i];
        for (uint32_t i = 0; i < count; ++i)
            values[i] = temp[i];
    }
}

// An encode and decode of a colour block changes a colour at most a few
// times before it settles; this bounds the search all the same.
const uint32_t STORED_COLOR_TRIES = 16;

} // namespace

void ImgTtexEncodeColor(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags,
                        bool allowThreeColour)
{
    // The candidate: the most frequent colour of the opaque solid blocks,
    // the smaller colour on equal counts.
    uint32_t* list =
        static_cast<uint32_t*>(MEM_ALLOC(size_t(blocks.count) * 2 * sizeof(uint32_t) + 4));
    uint32_t listCount = 0;
    for (uint32_t i = 0; i < blocks.count; ++i) {
        uint32_t color;
        if (!TtexMarkTest(blocks.colorMarks, i) && ImgTtexSolidColor(PartOf(blocks, i), &color) &&
            ImgArgbA(color))
            list[listCount++] = color;
    }
    // Without an opaque solid block there is no candidate, and the section is declined before
    // anything is written.
    if (!listCount) {
        MEM_FREE(list);
        return;
    }
    // The second half of the allocation is the scratch space. At most blocks.count colours are
    // listed, so the halves do not overlap.
    RadixSort24(list, list + blocks.count, listCount);
    uint32_t candidate = list[0], bestLength = 0;
    for (uint32_t i = 0; i < listCount;) {
        uint32_t j = i + 1;
        while (j < listCount && (list[j] & 0xFFFFFF) == (list[i] & 0xFFFFFF))
            ++j;
        if (j - i > bestLength) {
            bestLength = j - i;
            candidate = list[i];
        }
        i = j;
    }
    MEM_FREE(list);

    // The colour stored is one that survives an encode and decode unchanged.
    uint32_t stored = candidate, block[2], decoded = 0;
    // The candidate may be an interpolated colour that the encoder cannot reproduce exactly, so
    // the decoded result is tried next until it repeats. Alpha is left out of the comparison
    // because only 24 bits are stored.
    for (uint32_t tries = 0; tries < STORED_COLOR_TRIES; ++tries) {
        ImgDxtEncodeSolidColor(block, stored, allowThreeColour);
        ImgTtexSolidColor(block, &decoded);
        if ((decoded & 0xFFFFFF) == (stored & 0xFFFFFF))
            break;
        stored = decoded;
    }

    auto mode = [&](uint32_t i) -> uint32_t {
        uint32_t color;
        // Blocks are matched against the candidate, not the stored colour, which may differ
        // slightly from what the blocks hold. Comparing alpha too keeps out transparent blocks
        // with the same colour bits.
        return ImgTtexSolidColor(PartOf(blocks, i), &color) && color == candidate;
    };
    auto mark = [&](uint32_t i) { TtexMarkSet(blocks.colorMarks, i); };
    // The mask drops the alpha byte, which Write would reject as bits above the 24 it is given.
    if (EncodeSection(blocks, blocks.colorMarks, false, stored & 0xFFFFFF, 24, mode, mark, writer))
        *flags |= TTEX_FLAG_COLOR;
}

void ImgTtexDecodeColor(const TtexBlocks& blocks, CTtexBitReader* reader, bool allowThreeColour)
{
    const uint32_t color = reader->Read(24);
    uint32_t block[2];
    // The colour is encoded once and copied to each block of the runs. allowThreeColour must be
    // the value the encoder used, as the stored colour was settled with it.
    ImgDxtEncodeSolidColor(block, color, allowThreeColour);
    DecodeSection(blocks, blocks.colorMarks, false, reader, [&](uint32_t i, uint32_t) {
        uint32_t* part = PartOf(blocks, i);
        part[0] = block[0];
        part[1] = block[1];
        TtexMarkSet(blocks.colorMarks, i);
    });
}
