// Block coders of the texture file's coded section: one bit stream per
// level in which blocks of a few simple kinds (clear blocks, blocks of one
// alpha value, blocks of one colour) are replaced by run-length codes. The
// encoders decide exactly as the file format requires, so that one image
// always gives the same bytes.
#pragma once

#include <cstdint>

// Level flags of the texture file (imgttex.h) that the coders set.
const uint32_t TTEX_FLAG_CLEAR = 1;    // clear-block section (DXT1)
const uint32_t TTEX_FLAG_ALPHA4 = 2;   // solid explicit-alpha section (DXT2, DXT3)
const uint32_t TTEX_FLAG_ALPHA8 = 4;   // solid interpolated-alpha section (DXT4, DXT5, DXTA, DXTL)
const uint32_t TTEX_FLAG_COLOR = 8;    // solid-colour section (formats with a colour part)
const uint32_t TTEX_FLAG_BORDERS = 16; // the tile-border blocks are not stored
const uint32_t TTEX_FLAGS_CODED = 15;  // flags of the coded section

// Runs of the run-length code are 1 to this many blocks long.
const uint32_t TTEX_RUN_MAX = 18;

// Writes the coded section: 32-bit little-endian words, each filled from its
// most significant bit down; a value may straddle two words.
class CTtexBitWriter
{
  public:
    CTtexBitWriter(uint8_t* start, uint8_t* end);
    // Writes the low bitCount bits (1 to 31) of value, the highest first.
    void Write(uint32_t value, uint32_t bitCount);
    // Stores a partly filled last word with its remaining bits 0 and returns
    // the bytes written (whole words).
    uint32_t Flush();
    uint32_t BitsWritten() const { return m_bitsWritten; }

  private:
    void StoreWord();

    uint8_t* m_start;
    uint8_t* m_pos;
    uint8_t* m_end;
    uint32_t m_word = 0;
    uint32_t m_wordBits = 0;
    uint32_t m_bitsWritten = 0;
};

// Reads the coded section; past its end it supplies zero bits.
class CTtexBitReader
{
  public:
    CTtexBitReader(const uint8_t* start, const uint8_t* end);
    // The top bitCount bits (1 to 31) of the window, without consuming them.
    uint32_t Peek(uint32_t bitCount) const;
    void Skip(uint32_t bitCount);
    uint32_t Read(uint32_t bitCount);
    // Whole words holding the bits consumed so far.
    uint32_t WordsUsed() const { return (m_bitsUsed + 31) / 32; }

  private:
    uint32_t LoadWord();

    const uint8_t* m_next;
    const uint8_t* m_end;
    uint32_t m_rackData0; // the next 32 unread bits, the first at the top
    uint32_t m_rackData1; // the bits after them, the first at the top
    uint32_t m_rackBits1; // how many bits of m_rackData1 are valid
    uint32_t m_bitsUsed = 0;
};

// The blocks of one level as the coders see them: the first block's part
// concerned (alpha part or colour part), the block stride in 32-bit words (2
// for 8-byte blocks, 4 for 16-byte blocks), the block count and the two sets
// of completion marks (one bit a block, bit i & 31 of word i >> 5).
struct TtexBlocks
{
    uint32_t* part;
    uint32_t stride;
    uint32_t count;
    uint32_t* alphaMarks;
    uint32_t* colorMarks;
};

inline bool TtexMarkTest(const uint32_t* marks, uint32_t index)
{
    return (marks[index >> 5] >> (index & 31)) & 1;
}
inline void TtexMarkSet(uint32_t* marks, uint32_t index)
{
    marks[index >> 5] |= 1u << (index & 31);
}

// Solid values of block parts. A clear block is a colour part in
// three-colour order with every index on the transparent colour; the other
// three return true and the value when the part is solid.
bool ImgTtexIsClearBlock(const uint32_t colorPart[2]);
bool ImgTtexSolidAlpha4(const uint32_t alphaPart[2], uint32_t* value);
bool ImgTtexSolidAlpha8(const uint32_t alphaPart[2], uint32_t* value);
// The colour as ARGB 8888 (blue in the low byte, alpha 0 for the transparent
// colour of three-colour order).
bool ImgTtexSolidColor(const uint32_t colorPart[2], uint32_t* color);

// The section encoders: each either declines (writes nothing, changes
// nothing) or adds its flag to *flags, writes its section and sets the marks
// of the blocks it covered. blocks.part is the colour part for the clear and
// colour sections and the alpha part for the alpha sections.
void ImgTtexEncodeClear(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags);
void ImgTtexEncodeAlpha4(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags);
void ImgTtexEncodeAlpha8(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags);
void ImgTtexEncodeColor(const TtexBlocks& blocks, CTtexBitWriter* writer, uint32_t* flags,
                        bool allowThreeColour);

// The decoders: rebuild the coded blocks' parts and set their marks.
void ImgTtexDecodeClear(const TtexBlocks& blocks, CTtexBitReader* reader);
void ImgTtexDecodeAlpha4(const TtexBlocks& blocks, CTtexBitReader* reader);
void ImgTtexDecodeAlpha8(const TtexBlocks& blocks, CTtexBitReader* reader);
void ImgTtexDecodeColor(const TtexBlocks& blocks, CTtexBitReader* reader, bool allowThreeColour);
