// Match finders of the compressor: hash chains over the data itself (the
// window) and over an older version of the data (delta matches).
#pragma once

#include "base/compress/cmpint.h"

struct CmpMatch
{
    uint32_t length; // 0: none
    uint32_t from;   // window: distance back (1 to 32,768); delta: position in the old data
};

// The writer's choice of matches is fixed: the candidates it weighs are the
// positions whose three bytes have the same sum hash (a sum of HashBuffer
// table words, which many different byte triples share), walked newest
// first, with the walk limits counted over all of them. This finder keeps
// its chains by the bytes themselves, so that it visits only positions that
// can match, and numbers the positions of each sum-hash chain so that it
// knows where each candidate stands in that chain: it takes exactly the
// matches a walk of the sum-hash chain would take.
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
    unsigned m_headBits;  // head slots: 2 to this power (as many as chain slots)
    uint32_t m_chainMask; // chain slots - 1
    int32_t* m_head;      // newest position by hash of the three bytes
    int32_t* m_chain;     // previous position of the same hash, by position & m_chainMask
    int32_t* m_longHead;  // the same by a hash of eight bytes (positions with eight left)
    int32_t* m_longChain;
    int32_t* m_quadHead; // the same by a hash of four bytes (positions with eight left)
    int32_t* m_quadChain;
    // Positions entered so far by sum hash, and that count for each position
    // when it went in, both modulo 65,536: fewer positions than that lie in
    // the window, so differences of counts are exact.
    uint16_t* m_entered;
    uint16_t* m_number;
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
