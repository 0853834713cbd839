#include "base/rtl/rtlcrc.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Table t[k][b]: the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in at a time.
struct CCrcTables
{
    uint32_t m_table[8][256];

    constexpr CCrcTables() : m_table()
    {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t crc = b;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
            m_table[0][b] = crc;
        }
        for (int k = 1; k < 8; ++k) {
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t prev = m_table[k - 1][b];
                m_table[k][b] = (prev >> 8) ^ m_table[0][prev & 0xFF];
            }
        }
    }
};

constexpr CCrcTables s_crc;

// Eight bytes at a time through the tables.
uint32_t CrcTables(uint32_t previous, const uint8_t* p, size_t bytes)
{
    const auto& t = s_crc.m_table;
    uint32_t crc = ~previous;
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint32_t lo = ByteLoadLe32(p) ^ crc;
        uint32_t hi = ByteLoadLe32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; bytes; --bytes, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return ~crc;
}

#if defined(__x86_64__)

// Long blocks by carry-less multiplication: four 16-byte lanes are folded
// forward 64 bytes at a time, then into one lane, which is folded over the
// remaining 16-byte blocks. The lane left is a 16-byte message with the same
// remainder as everything before it, so the tables finish it and the tail.
// The constants are x^k mod P (bit-reflected, shifted by one) for the fold
// distances: 512 +- 32 bits for four lanes, 128 +- 32 for one.
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_FOLD_TARGET inline __m128i CrcFold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

CRC_FOLD_TARGET inline __m128i CrcLoad(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

CRC_FOLD_TARGET uint32_t CrcFolded(uint32_t previous, const uint8_t* p, size_t bytes)
{
    const __m128i four = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i one = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x0 = _mm_xor_si128(CrcLoad(p), _mm_cvtsi32_si128(int(~previous)));
    __m128i x1 = CrcLoad(p + 16), x2 = CrcLoad(p + 32), x3 = CrcLoad(p + 48);
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; bytes -= 64, p += 64) {
        x0 = CrcFold(x0, four, CrcLoad(p));
        x1 = CrcFold(x1, four, CrcLoad(p + 16));
        x2 = CrcFold(x2, four, CrcLoad(p + 32));
        x3 = CrcFold(x3, four, CrcLoad(p + 48));
    }
    __m128i x = CrcFold(x0, one, x1);
    x = CrcFold(x, one, x2);
    x = CrcFold(x, one, x3);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x = CrcFold(x, one, CrcLoad(p));
    alignas(16) uint8_t lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
    return CrcTables(CrcTables(0xFFFFFFFFu, lane, 16), p, bytes);
}

const bool s_folded = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();

#endif

} // namespace

uint32_t CrcCompute(uint32_t previous, const void* data, size_t bytes)
{
    ASSERT_MSG(data || !bytes, "data || !bytes");
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (bytes >= 128 && s_folded)
        return CrcFolded(previous, p, bytes);
#endif
    return CrcTables(previous, p, bytes);
}
