// Match finders of the compressor: hash chains over the data itself (the
// window) and over an older version of the data (delta matches).
#pragma once

#include "base/compress/cmpint.h"

struct CmpMatch
{
    uint32_t length; // 0: none
    uint32_t from;   // window: distance back (1 to 32,768); delta: position in the old data
};

class CCmpWindowFinder
{
  public:
    CCmpWindowFinder(const uint8_t* data, uint32_t bytes);
    ~CCmpWindowFinder();
    CCmpWindowFinder(const CCmpWindowFinder&) = delete;
    CCmpWindowFinder& operator=(const CCmpWindowFinder&) = delete;

    // Best match of at least the minimum length at pos, among earlier positions.
    CmpMatch Find(uint32_t pos) const;
    // Enters pos into the chains (positions must be entered in increasing order).
    void Insert(uint32_t pos);

  private:
    const uint8_t* m_data;
    uint32_t m_bytes;
    int32_t* m_head;  // 32,768 positions by hash
    int32_t* m_chain; // previous position of the same hash, by position & 0x7fff
};

class CCmpDeltaFinder
{
  public:
    // Enters every old position from which at least seven bytes remain.
    CCmpDeltaFinder(const uint8_t* data, uint32_t bytes, const uint8_t* old, uint32_t oldBytes);
    ~CCmpDeltaFinder();
    CCmpDeltaFinder(const CCmpDeltaFinder&) = delete;
    CCmpDeltaFinder& operator=(const CCmpDeltaFinder&) = delete;

    // Best match at pos; the old position expected from the matches so far
    // (hint) is tried before the hash chain.
    CmpMatch Find(uint32_t pos, int64_t hint) const;

  private:
    const uint8_t* m_data;
    uint32_t m_bytes;
    const uint8_t* m_old;
    uint32_t m_oldBytes;
    int32_t* m_head;  // 262,144 old positions by hash
    int32_t* m_chain; // previous old position of the same hash, by old position
};
