#include "base/compress/cmpdict.h"
#include "base/rtl/hash.h"

namespace {

const unsigned WINDOW_HASH_SLOTS = 0x8000;
const unsigned WINDOW_HASH_BYTES = 3;
const unsigned WINDOW_MAX_LENGTH = CMP_WINDOW_MIN + CMP_MAX_MATCH_EXTRA; // 258
const unsigned DELTA_HASH_SLOTS = 0x40000;
const unsigned DELTA_HASH_BYTES = 6;
const unsigned DELTA_MAX_LENGTH = CMP_DELTA_MIN + CMP_MAX_MATCH_EXTRA; // 261
const unsigned MAX_CANDIDATES = 256;
const int32_t EMPTY = INT32_MIN; // far out of any window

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

inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t length = 0;
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

} // namespace

CCmpWindowFinder::CCmpWindowFinder(const uint8_t* data, uint32_t bytes)
    : m_data(data), m_bytes(bytes)
{
    m_head = (int32_t*)MEM_ALLOC(WINDOW_HASH_SLOTS * sizeof(int32_t));
    m_chain = (int32_t*)MEM_ALLOC(CMP_WINDOW_SIZE * sizeof(int32_t));
    for (unsigned i = 0; i < WINDOW_HASH_SLOTS; ++i)
        m_head[i] = EMPTY;
}

CCmpWindowFinder::~CCmpWindowFinder()
{
    MEM_FREE(m_head);
    MEM_FREE(m_chain);
}

void CCmpWindowFinder::Insert(uint32_t pos)
{
    if (pos + WINDOW_HASH_BYTES >= m_bytes)
        return; // the last three positions stay out
    const uint32_t hash = HashBytes(m_data + pos, WINDOW_HASH_BYTES) & (WINDOW_HASH_SLOTS - 1);
    m_chain[pos & (CMP_WINDOW_SIZE - 1)] = m_head[hash];
    m_head[hash] = int32_t(pos);
}

CmpMatch CCmpWindowFinder::Find(uint32_t pos) const
{
    CmpMatch best = {0, 0};
    const uint32_t limit = AtMost(m_bytes - pos, WINDOW_MAX_LENGTH);
    if (limit < CMP_WINDOW_MIN)
        return best;

    const uint8_t* here = m_data + pos;
    const int64_t oldest = int64_t(pos) - CMP_WINDOW_SIZE;
    const uint32_t hash = HashBytes(here, WINDOW_HASH_BYTES) & (WINDOW_HASH_SLOTS - 1);
    uint32_t bestLength = CMP_WINDOW_MIN - 1;
    unsigned candidates = 0;
    for (int32_t cand = m_head[hash]; cand != EMPTY && cand >= oldest;
         cand = m_chain[cand & (CMP_WINDOW_SIZE - 1)]) {
        const uint8_t* there = m_data + cand;
        if (there[bestLength] == here[bestLength] && there[0] == here[0] && there[1] == here[1] &&
            there[2] == here[2]) {
            const uint32_t length = MatchLength(there, here, limit);
            if (length > bestLength) {
                bestLength = length;
                best.length = length;
                best.from = pos - uint32_t(cand);
                if (length >= limit)
                    break;
            }
        }
        if (WalkEnds(++candidates, best.length, 9))
            break;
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
