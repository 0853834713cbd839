#include "base/compress/cmpdict.h"
#include "base/rtl/hash.h"

#include <bit>
#include <cstring>

namespace {

const unsigned WINDOW_HASH_SLOTS = 0x8000;
const unsigned WINDOW_HASH_BYTES = 3;
const unsigned WINDOW_MAX_LENGTH = CMP_WINDOW_MIN + CMP_MAX_MATCH_EXTRA; // 258
const unsigned DELTA_HASH_SLOTS = 0x40000;
const unsigned DELTA_HASH_BYTES = 6;
const unsigned DELTA_MAX_LENGTH = CMP_DELTA_MIN + CMP_MAX_MATCH_EXTRA; // 261
const unsigned MAX_CANDIDATES = 256;
const int32_t EMPTY = INT32_MIN; // far out of any window
const unsigned LONG_BYTES = 8;
// The three-byte heads outnumber the chain slots four to one, so that a head
// seldom holds another triple (incompressible data then walks no chain).
const unsigned TRIPLE_HEAD_EXTRA_BITS = 2;

// Sum of the HashBuffer table's words over the bytes.
inline uint32_t HashBytes(const uint8_t* p, unsigned bytes)
{
    uint32_t sum = 0;
    for (unsigned i = 0; i < bytes; ++i)
        sum += HASH_BYTE_TABLE[p[i]];
    return sum;
}

// Candidates walked before giving up: every 64 candidates the walk ends when
// the best match is already longer than goodLength.
inline bool WalkEnds(unsigned candidates, uint32_t best, unsigned goodLength)
{
    if (candidates >= MAX_CANDIDATES)
        return true;
    return !(candidates & 63) && best > goodLength;
}

inline uint32_t AtMost(uint32_t value, uint32_t limit)
{
    return value < limit ? value : limit;
}

// Bytes a and b have in common, at most limit: eight at a time while eight
// remain.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t length = 0;
    for (; length + 8 <= limit; length += 8) {
        uint64_t x, y;
        memcpy(&x, a + length, 8);
        memcpy(&y, b + length, 8);
        if (const uint64_t differ = x ^ y) {
            if constexpr (std::endian::native == std::endian::little)
                return length + unsigned(std::countr_zero(differ)) / 8;
            else
                return length + unsigned(std::countl_zero(differ)) / 8;
        }
    }
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

inline uint32_t Load3(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Multiplicative hash of three bytes (or four), its top `bits` bits:
// different triples rarely share it.
inline uint32_t TripleHash(uint32_t triple, unsigned bits)
{
    return (triple * 0x9E3779B1u) >> (32 - bits);
}

inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

inline uint32_t Load4(const uint8_t* p)
{
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}

inline uint64_t Load8(const uint8_t* p)
{
    uint64_t value;
    memcpy(&value, p, 8);
    return value;
}

inline uint32_t LongHash(uint64_t eight, unsigned bits)
{
    return uint32_t((eight * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// The walk over the sum-hash chain takes candidates in order and stops after
// the 256th, or after the 64th, 128th or 192nd when the best length is then
// above 9. A candidate of rank `rank` in that chain (1: the newest) is
// reached only when no such stop fell after the previous candidate weighed
// (rank `previous`), since the best length has not changed in between.
inline bool WindowWalkReaches(uint32_t rank, uint32_t previous, uint32_t best)
{
    if (rank > MAX_CANDIDATES)
        return false;
    return !previous || best <= 9 || (rank - 1) / 64 == (previous - 1) / 64;
}

} // namespace

CCmpWindowFinder::CCmpWindowFinder(const uint8_t* data, uint32_t bytes)
    : m_data(data), m_bytes(bytes)
{
    // Small inputs get small tables: their setup is much of their cost.
    uint32_t slots = 1024;
    while (slots < CMP_WINDOW_SIZE && slots < bytes)
        slots *= 2;
    m_chainMask = slots - 1;
    m_headBits = unsigned(std::countr_zero(slots));
    const uint32_t heads = slots;
    m_head = (int32_t*)MEM_ALLOC((heads << TRIPLE_HEAD_EXTRA_BITS) * sizeof(int32_t));
    m_chain = (int32_t*)MEM_ALLOC(slots * sizeof(int32_t));
    m_longHead = (int32_t*)MEM_ALLOC(heads * sizeof(int32_t));
    m_longChain = (int32_t*)MEM_ALLOC(slots * sizeof(int32_t));
    m_quadHead = (int32_t*)MEM_ALLOC(heads * sizeof(int32_t));
    m_quadChain = (int32_t*)MEM_ALLOC(slots * sizeof(int32_t));
    m_number = (uint16_t*)MEM_ALLOC(slots * sizeof(uint16_t));
    m_entered = (uint16_t*)MEM_ALLOC(WINDOW_HASH_SLOTS * sizeof(uint16_t));
    for (unsigned i = 0; i < heads; ++i)
        m_longHead[i] = m_quadHead[i] = EMPTY;
    for (unsigned i = 0; i < heads << TRIPLE_HEAD_EXTRA_BITS; ++i)
        m_head[i] = EMPTY;
    memset(m_entered, 0, WINDOW_HASH_SLOTS * sizeof(uint16_t));
}

CCmpWindowFinder::~CCmpWindowFinder()
{
    MEM_FREE(m_head);
    MEM_FREE(m_chain);
    MEM_FREE(m_longHead);
    MEM_FREE(m_longChain);
    MEM_FREE(m_quadHead);
    MEM_FREE(m_quadChain);
    MEM_FREE(m_number);
    MEM_FREE(m_entered);
}

void CCmpWindowFinder::Insert(uint32_t pos)
{
    if (pos + WINDOW_HASH_BYTES >= m_bytes)
        return; // the last three positions stay out
    const uint8_t* p = m_data + pos;
    const uint32_t hash = TripleHash(Load3(p), m_headBits + TRIPLE_HEAD_EXTRA_BITS);
    const uint32_t sum = HashBytes(p, WINDOW_HASH_BYTES) & (WINDOW_HASH_SLOTS - 1);
    m_chain[pos & m_chainMask] = m_head[hash];
    m_head[hash] = int32_t(pos);
    m_number[pos & m_chainMask] = m_entered[sum]++;
    if (pos + LONG_BYTES <= m_bytes) {
        const uint32_t quadHash = TripleHash(Load4(p), m_headBits);
        m_quadChain[pos & m_chainMask] = m_quadHead[quadHash];
        m_quadHead[quadHash] = int32_t(pos);
        const uint32_t longHash = LongHash(Load8(p), m_headBits);
        m_longChain[pos & m_chainMask] = m_longHead[longHash];
        m_longHead[longHash] = int32_t(pos);
    }
    // The next position's table slots, scattered over the tables, are asked
    // for before they are needed.
    if (pos + 1 + LONG_BYTES <= m_bytes) {
        Prefetch(&m_head[TripleHash(Load3(p + 1), m_headBits + TRIPLE_HEAD_EXTRA_BITS)]);
        Prefetch(&m_longHead[LongHash(Load8(p + 1), m_headBits)]);
        Prefetch(&m_quadHead[TripleHash(Load4(p + 1), m_headBits)]);
        Prefetch(&m_entered[HashBytes(p + 1, WINDOW_HASH_BYTES) & (WINDOW_HASH_SLOTS - 1)]);
    }
}

// A match of eight bytes or more is with a candidate that has the same eight
// bytes: when the walk would reach one, the best match is among those, and
// the chains of eight bytes (far shorter) find it. Otherwise every candidate
// matches fewer than eight bytes and the walk of three-byte candidates
// stops at the first that matches seven.
CmpMatch CCmpWindowFinder::Find(uint32_t pos) const
{
    CmpMatch best = {0, 0};
    const uint32_t limit = AtMost(m_bytes - pos, WINDOW_MAX_LENGTH);
    if (limit < CMP_WINDOW_MIN)
        return best;

    // The newest candidate first: without one there is nothing to walk.
    const uint8_t* here = m_data + pos;
    const int64_t oldest = int64_t(pos) - CMP_WINDOW_SIZE;
    const uint32_t triple = Load3(here);
    int32_t first = m_head[TripleHash(triple, m_headBits + TRIPLE_HEAD_EXTRA_BITS)];
    while (first != EMPTY && first >= oldest && Load3(m_data + first) != triple)
        first = m_chain[first & m_chainMask]; // another triple with the same hash
    if (first == EMPTY || first < oldest)
        return best;

    const uint16_t entered =
        m_entered[HashBytes(here, WINDOW_HASH_BYTES) & (WINDOW_HASH_SLOTS - 1)];
    uint32_t bestLength = CMP_WINDOW_MIN - 1;
    uint32_t previous = 0;
    uint32_t longest = limit; // no candidate matches more
    if (limit >= LONG_BYTES) {
        const uint64_t eight = Load8(here);
        bestLength = LONG_BYTES - 1;
        for (int32_t cand = m_longHead[LongHash(eight, m_headBits)];
             cand != EMPTY && cand >= oldest; cand = m_longChain[cand & m_chainMask]) {
            const uint8_t* there = m_data + cand;
            if (Load8(there) != eight)
                continue;
            const uint32_t rank = uint16_t(entered - m_number[cand & m_chainMask]);
            if (!WindowWalkReaches(rank, previous, best.length))
                break;
            previous = rank;
            if (there[bestLength] == here[bestLength]) {
                const uint32_t length = LONG_BYTES + MatchLength(there + LONG_BYTES,
                                                                 here + LONG_BYTES,
                                                                 limit - LONG_BYTES);
                if (length > bestLength) {
                    bestLength = length;
                    best.length = length;
                    best.from = pos - uint32_t(cand);
                    if (length >= limit)
                        break;
                }
            }
        }
        if (best.length)
            return best;
        // Every candidate then matches fewer than eight bytes; with its best
        // length at most seven the walk reaches exactly the candidates of
        // rank 256 or less (ranks grow with age along a chain). When any of
        // them matches four bytes, the best is among those with the same four
        // bytes; otherwise the newest, `first`, matches three.
        const uint32_t quad = Load4(here);
        bestLength = 3;
        for (int32_t cand = m_quadHead[TripleHash(quad, m_headBits)];
             cand != EMPTY && cand >= oldest; cand = m_quadChain[cand & m_chainMask]) {
            const uint8_t* there = m_data + cand;
            if (Load4(there) != quad)
                continue; // another four bytes with the same hash
            if (uint16_t(entered - m_number[cand & m_chainMask]) > MAX_CANDIDATES)
                break;
            const uint32_t length = 4 + MatchLength(there + 4, here + 4, LONG_BYTES - 1 - 4);
            if (length > bestLength) {
                bestLength = length;
                best.length = length;
                best.from = pos - uint32_t(cand);
                if (length == LONG_BYTES - 1)
                    break;
            }
        }
        if (!best.length && uint16_t(entered - m_number[first & m_chainMask]) <= MAX_CANDIDATES) {
            best.length = CMP_WINDOW_MIN;
            best.from = pos - uint32_t(first);
        }
        return best;
    }

    for (int32_t cand = first; cand != EMPTY && cand >= oldest;
         cand = m_chain[cand & m_chainMask]) {
        const uint8_t* there = m_data + cand;
        if (Load3(there) != triple)
            continue; // another triple with the same hash: not in the sum-hash walk
        const uint32_t rank = uint16_t(entered - m_number[cand & m_chainMask]);
        if (!WindowWalkReaches(rank, previous, best.length))
            break;
        previous = rank;
        if (there[bestLength] == here[bestLength]) {
            const uint32_t length = MatchLength(there, here, longest);
            if (length > bestLength) {
                bestLength = length;
                best.length = length;
                best.from = pos - uint32_t(cand);
                if (length >= longest)
                    break;
            }
        }
    }
    return best;
}

CCmpDeltaFinder::CCmpDeltaFinder(const uint8_t* data, uint32_t bytes, const uint8_t* old,
                                 uint32_t oldBytes)
    : m_data(data), m_bytes(bytes), m_old(old), m_oldBytes(oldBytes)
{
    m_head = (int32_t*)MEM_ALLOC(DELTA_HASH_SLOTS * sizeof(int32_t));
    m_chain = (int32_t*)MEM_ALLOC((oldBytes ? oldBytes : 1) * sizeof(int32_t));
    for (unsigned i = 0; i < DELTA_HASH_SLOTS; ++i)
        m_head[i] = EMPTY;
    for (uint32_t pos = 0; pos + DELTA_HASH_BYTES < oldBytes; ++pos) {
        const uint32_t hash = HashBytes(old + pos, DELTA_HASH_BYTES) & (DELTA_HASH_SLOTS - 1);
        m_chain[pos] = m_head[hash];
        m_head[hash] = int32_t(pos);
    }
}

CCmpDeltaFinder::~CCmpDeltaFinder()
{
    MEM_FREE(m_head);
    MEM_FREE(m_chain);
}

CmpMatch CCmpDeltaFinder::Find(uint32_t pos, int64_t hint) const
{
    CmpMatch best = {0, 0};
    const uint32_t limit = AtMost(m_bytes - pos, DELTA_MAX_LENGTH);
    if (limit < CMP_DELTA_MIN)
        return best;

    const uint8_t* here = m_data + pos;
    uint32_t bestLength = CMP_DELTA_MIN - 1;
    // A changed file mostly continues where its last match left off.
    if (hint >= 0 && hint < int64_t(m_oldBytes)) {
        const uint32_t hintLimit = AtMost(m_oldBytes - uint32_t(hint), limit);
        const uint32_t length = MatchLength(m_old + hint, here, hintLimit);
        if (length > bestLength) {
            bestLength = length;
            best = {length, uint32_t(hint)};
            if (length >= limit)
                return best;
        }
    }

    const uint32_t hash = HashBytes(here, DELTA_HASH_BYTES) & (DELTA_HASH_SLOTS - 1);
    unsigned candidates = 0;
    for (int32_t cand = m_head[hash]; cand != EMPTY; cand = m_chain[cand]) {
        const uint8_t* there = m_old + cand;
        const uint32_t candLimit = AtMost(m_oldBytes - uint32_t(cand), limit);
        if (bestLength < candLimit && there[bestLength] == here[bestLength] &&
            MatchLength(there, here, CMP_DELTA_MIN) == CMP_DELTA_MIN) {
            const uint32_t length = MatchLength(there, here, candLimit);
            if (length > bestLength) {
                bestLength = length;
                best = {length, uint32_t(cand)};
                if (length >= limit)
                    break;
            }
        }
        if (WalkEnds(++candidates, best.length, 12))
            break;
    }
    return best;
}
