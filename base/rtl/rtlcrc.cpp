#include "base/rtl/rtlcrc.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"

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

} // namespace

uint32_t CrcCompute(uint32_t previous, const void* data, size_t bytes)
{
    ASSERT_MSG(data || !bytes, "data || !bytes");
    const uint8_t* p = static_cast<const uint8_t*>(data);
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
