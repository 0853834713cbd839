// Bit input and output of the compressed stream format: 32-bit little-endian
// words whose bits are taken from the most significant bit down.
#pragma once

#include "base/rtl/rtlcore.h"

class CCmpBitReader
{
  public:
    // Only whole words are read; a trailing 1-3 bytes are ignored and bits
    // past the last word read as 0.
    void Init(const void* data, uint32_t bytes)
    {
        m_data = (const uint8_t*)data;
        m_wordCount = bytes / 4;
        m_nextWord = 0;
        m_rack = 0;
        m_rackBits = 0;
        Fill();
    }

    // The next 32 bits without taking them.
    uint32_t Peek32() const { return uint32_t(m_rack >> 32); }

    void Skip(unsigned bits)
    {
        m_rack <<= bits;
        m_rackBits -= bits;
        Fill();
    }

    // Reads bits (0 to 32) as an unsigned number, first bit most significant.
    uint32_t Read(unsigned bits)
    {
        if (!bits)
            return 0;
        uint32_t value = uint32_t(m_rack >> (64 - bits));
        Skip(bits);
        return value;
    }

  private:
    // Keeps more than 32 bits in the rack, left-aligned.
    void Fill()
    {
        while (m_rackBits <= 32) {
            uint32_t word = 0;
            if (m_nextWord < m_wordCount) {
                const uint8_t* p = m_data + 4 * size_t(m_nextWord++);
                word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24;
            }
            m_rack |= uint64_t(word) << (32 - m_rackBits);
            m_rackBits += 32;
        }
    }

    const uint8_t* m_data = nullptr;
    uint32_t m_wordCount = 0;
    uint32_t m_nextWord = 0;
    uint64_t m_rack = 0;
    unsigned m_rackBits = 0;
};

class CCmpBitWriter
{
  public:
    // Writes at most capacityBytes / 4 words into data.
    void Init(void* data, uint32_t capacityBytes)
    {
        m_data = (uint8_t*)data;
        m_wordCapacity = capacityBytes / 4;
        m_wordCount = 0;
        m_rack = 0;
        m_rackBits = 0;
        m_overflow = false;
    }

    // Appends the low bits (0 to 32) of value, most significant first.
    void Write(unsigned bits, uint32_t value)
    {
        if (!bits)
            return;
        m_rack |= (uint64_t(value) & ((uint64_t(1) << bits) - 1)) << (64 - m_rackBits - bits);
        m_rackBits += bits;
        if (m_rackBits >= 32) {
            PutWord(uint32_t(m_rack >> 32));
            m_rack <<= 32;
            m_rackBits -= 32;
        }
    }

    // Writes the last partial word, its remaining low bits 0.
    void Flush()
    {
        if (m_rackBits) {
            PutWord(uint32_t(m_rack >> 32));
            m_rack = 0;
            m_rackBits = 0;
        }
    }

    // True once the output ran out of room; everything after is dropped.
    bool Overflowed() const { return m_overflow; }
    uint32_t BytesWritten() const { return 4 * m_wordCount; }

  private:
    void PutWord(uint32_t word)
    {
        if (m_wordCount >= m_wordCapacity) {
            m_overflow = true;
            return;
        }
        uint8_t* p = m_data + 4 * size_t(m_wordCount++);
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        p[2] = uint8_t(word >> 16);
        p[3] = uint8_t(word >> 24);
    }

    uint8_t* m_data = nullptr;
    uint32_t m_wordCapacity = 0;
    uint32_t m_wordCount = 0;
    uint64_t m_rack = 0;
    unsigned m_rackBits = 0;
    bool m_overflow = false;
};
