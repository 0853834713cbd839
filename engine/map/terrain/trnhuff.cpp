/*
 * Decodes symbols with a Huffman code whose table is stored as a count per code length followed by
 * the symbols in code order. Read takes both from the stream and lets Build derive the codes, the
 * fast table and the per-length ranges. Decode needs a Read that returned true, since it indexes
 * m_symbols through those tables.
 */
#include "engine/map/terrain/trnhuff.h"

#include "base/rtl/rtllog.h"

CTrnHuffman::CTrnHuffman(unsigned symbols, unsigned maxLength)
    : m_symbolCount(symbols), m_maxLength(maxLength)
{
    // The largest symbol, 0xFFFF, still fits the 16-bit symbol lists.
    ASSERT(symbols >= 2 && symbols <= 0x10000);
    ASSERT(maxLength >= 1 && maxLength <= TRN_HUFF_MAX_LENGTH);
}

bool CTrnHuffman::Read(CTrnBitReader* reader, unsigned widthBits)
{
    unsigned width = reader->Read(widthBits) + 1;
    // Counts of 32 bits or more cannot be read; no real table needs them.
    if (width > 31)
        return false;
    m_total = 0;
    m_count[0] = 0;
    // 64 bits, because up to 24 counts of 31 bits can overflow 32.
    uint64_t total = 0;
    for (unsigned length = 1; length <= m_maxLength; ++length) {
        m_count[length] = reader->Read(width);
        total += m_count[length];
    }
    if (reader->Exhausted() || total > m_symbolCount)
        return false;
    m_total = unsigned(total);
    unsigned symbolBits = 0;
    while ((1u << symbolBits) < m_symbolCount)
        ++symbolBits;
    m_symbols.SetCount(m_total);
    for (unsigned i = 0; i < m_total; ++i) {
        uint32_t symbol = reader->Read(symbolBits);
        // With 300 symbols each entry takes 9 bits, so 300 to 511 can be read but are refused.
        if (symbol >= m_symbolCount)
            return false;
        m_symbols[i] = uint16_t(symbol);
    }
    return Build();
}

bool CTrnHuffman::Build()
{
    // Kraft's inequality: more codes than the lengths allow would overflow
    // the code space (and the fast table).
    uint64_t kraft = 0;
    for (unsigned length = 1; length <= m_maxLength; ++length)
        kraft += uint64_t(m_count[length]) << (m_maxLength - length);
    if (kraft > (uint64_t(1) << m_maxLength))
        return false;

    m_codes.SetCount(m_total);
    for (unsigned i = 0; i < 256; ++i)
        m_fastLength[i] = 0;
    uint32_t code = 0;
    unsigned index = 0;
    // Codes of one length are consecutive, and the shift moves on to the next length. Counts 1, 1,
    // 2 for lengths 1 to 3 give 0, 10, 110 and 111.
    for (unsigned length = 1; length <= m_maxLength; ++length) {
        if (m_count[length]) {
            m_firstIndex[length] = index;
            m_firstCode[length] = int32_t(code);
        }
        for (unsigned n = 0; n < m_count[length]; ++n, ++index, ++code) {
            m_codes[index] = code;
            if (length <= 8) {
                // Every byte that starts with the code gets its entry: code 10 fills 128 to 191.
                unsigned first = code << (8 - length);
                unsigned last = ((code + 1) << (8 - length)) - 1;
                if (last >= 256)
                    return false;
                for (unsigned v = first; v <= last; ++v) {
                    m_fastLength[v] = uint8_t(length);
                    m_fastSymbol[v] = m_symbols[index];
                }
            }
        }
        // -1 marks an unused length, as 0 is a valid last code.
        m_lastCode[length] = m_count[length] ? int32_t(code - 1) : -1;
        code <<= 1;
    }
    return true;
}

unsigned CTrnHuffman::Decode(CTrnBitReader* reader) const
{
    uint32_t v = reader->Peek(8);
    if (m_fastLength[v]) {
        reader->Consume(m_fastLength[v]);
        return m_fastSymbol[v];
    }
    // No short code matched, so all eight bits belong to a longer one.
    reader->Consume(8);
    for (unsigned length = 9; length <= m_maxLength; ++length) {
        v = (v << 1) | reader->Read(1);
        if (m_lastCode[length] != -1 && int32_t(v) <= m_lastCode[length] &&
            int32_t(v) >= m_firstCode[length])
            return m_symbols[m_firstIndex[length] + v - uint32_t(m_firstCode[length])];
    }
    return 0;
}
