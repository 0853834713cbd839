// Glyph coding, glyph tables, kerning and coverage histograms.
#include "engine/gr/fnt/fntglyph.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtlcore.h"

// Decodes the nibble-coded glyph stream and derives blits, kerning profiles and coverage
// histograms from it. FontGlyphCheck and FontRangeCheck walk raw bytes with a bounded copy of the
// coding; CFontRleReader keeps no end pointer, so data has to pass those checks before a reader is
// opened on it. Glyph operations each open their own reader at the glyph's offset and share no
// decoding state. The glyph table finds records by character code, and the profiles stored in them
// drive CFontPen, where Place chooses a glyph's x and Advance then moves the zone edges past it.
const uint8_t FONT_LEVELS[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                 198, 206, 214, 222, 231, 239, 247, 255};

// ---------------------------------------------------------------------------
// Reader

uint32_t CFontRleReader::ReadNibble()
{
    uint32_t v;
    // The low nibble of a byte comes first. m_pos moves on only after the high nibble, so m_half
    // means the byte at m_pos is half used.
    if (!m_half) {
        v = *m_pos & 0xF;
        m_half = true;
    } else {
        v = *m_pos >> 4;
        m_half = false;
        ++m_pos;
    }
    return v;
}

// Values below 8 take one nibble. Otherwise the first nibble gives the low three bits and the
// second the bits above them: nibbles 9 and 2 give 1 | 16 = 17. The largest value is 127, which
// keeps width and height within 128 once Open adds one.
uint32_t CFontRleReader::ReadShort()
{
    const uint32_t n = ReadNibble();
    if (n < 8)
        return n;
    return (n & 7) | (ReadNibble() << 3);
}

// Nibbles 0 to 14 mean runs of 1 to 15. A 15 starts the total at 16 and further nibbles are added
// until one is not 15: 15, 15, 3 gives 16 + 15 + 3 = 34, and 15, 0 gives 16.
uint32_t CFontRleReader::ReadRun()
{
    uint32_t a = ReadNibble();
    if (a < 15)
        return a + 1;
    uint32_t total = 16;
    do {
        a = ReadNibble();
        total += a;
    } while (a == 15);
    return total;
}

void CFontRleReader::ReadSpan()
{
    // Type 1 names a level for each span, but only the two end levels carry a run length; a level
    // in between covers a single pixel.
    if (m_rleType == 1) {
        const uint32_t i = ReadNibble();
        m_value = FONT_LEVELS[i];
        m_spanCount = (i == 0 || i == 15) ? ReadRun() : 1;
        return;
    }
    // The other types store no levels after the header: the first span takes 0 or 255 from the
    // type, and each later span is the complement of the one before.
    m_value = m_first ? FONT_LEVELS[m_rleType] : uint8_t(~m_value);
    m_first = false;
    m_spanCount = ReadRun();
}

// The header order is top, width, height, type. The first span is read here too, so m_value and
// m_spanCount are ready before the first pixel is asked for; width and height are at least 1, so
// there is a first span.
void CFontRleReader::Open(const uint8_t* data)
{
    m_pos = data;
    m_half = false;
    m_first = true;
    m_top = ReadShort();
    m_width = ReadShort() + 1;
    m_height = ReadShort() + 1;
    m_rleType = ReadNibble();
    ASSERT_MSG(m_rleType == 0 || m_rleType == 1 || m_rleType == 15, "m_rleType == 0x1");
    m_remaining = m_width * m_height;
    ReadSpan();
}

int CFontRleReader::NextPixel(uint8_t* value)
{
    if (!m_remaining)
        return 0;
    *value = m_value;
    --m_spanCount;
    --m_remaining;
    // The next span is read only while pixels remain. Reading on after the last pixel would eat
    // nibbles of the following glyph and make End() wrong.
    if (!m_spanCount && m_remaining)
        ReadSpan();
    return 1;
}

int CFontRleReader::NextSpan(uint8_t* value, uint32_t* count)
{
    if (!m_remaining)
        return 0;
    ASSERT_MSG(m_remaining >= m_spanCount, "m_remaining >= m_spanCount");
    *value = m_value;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    if (m_remaining)
        ReadSpan();
    return 1;
}

// Moves span by span, not pixel by pixel. A glyph has at most 128 x 128 = 16384 pixels, so a count
// of 0xFFFFFFFF runs to its end and returns 0.
int CFontRleReader::Skip(uint32_t n)
{
    while (n) {
        if (!m_remaining)
            return 0;
        ASSERT_MSG(m_spanCount, "m_spanCount");
        const uint32_t advance = std::min(n, m_spanCount);
        ASSERT_MSG(advance <= m_remaining, "advance <= m_remaining");
        m_spanCount -= advance;
        m_remaining -= advance;
        n -= advance;
        if (!m_spanCount && m_remaining)
            ReadSpan();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Checking untrusted data

namespace {

// The reader's coding over a bounded buffer; any read past the end fails.
struct CheckedStream
{
    const uint8_t* pos;
    const uint8_t* term;
    bool half = false;
    // Stays set once a read has failed. Failed reads yield 0, so a caller can read several fields
    // and test this once.
    bool bad = false;

    uint32_t Nibble()
    {
        if (pos >= term) {
            bad = true;
            return 0;
        }
        uint32_t v;
        if (!half) {
            v = *pos & 0xF;
            half = true;
        } else {
            v = *pos >> 4;
            half = false;
            ++pos;
        }
        return v;
    }
    uint32_t Short()
    {
        const uint32_t n = Nibble();
        return n < 8 ? n : ((n & 7) | (Nibble() << 3));
    }
    uint32_t Run()
    {
        uint32_t a = Nibble();
        if (a < 15)
            return a + 1;
        uint32_t total = 16;
        do {
            a = Nibble();
            total += a;
        } while (a == 15 && !bad);
        return total;
    }
};

} // namespace

bool FontGlyphCheck(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t* size)
{
    if (offset >= bytes)
        return false;
    CheckedStream s{data + offset, data + bytes};
    s.Short(); // top
    const uint32_t width = s.Short() + 1;
    const uint32_t height = s.Short() + 1;
    const uint32_t type = s.Nibble();
    if (s.bad || (type != 0 && type != 1 && type != 15))
        return false;
    // At most 128 x 128, so the product cannot overflow.
    uint32_t remaining = width * height;
    while (remaining) {
        uint32_t count;
        if (type == 1) {
            const uint32_t i = s.Nibble();
            count = (i == 0 || i == 15) ? s.Run() : 1;
        } else {
            count = s.Run();
        }
        // A count is at least 1, so every accepted span shrinks remaining and the loop ends. A
        // longer count would wrap the subtraction below.
        if (s.bad || count > remaining)
            return false;
        remaining -= count;
    }
    // Glyphs start on whole bytes: a half-used last byte belongs to this glyph, the same rounding
    // as CFontRleReader::End().
    const uint8_t* end = s.half ? s.pos + 1 : s.pos;
    *size = uint32_t(end - (data + offset));
    return true;
}

// An empty range passes with a count of 0. The limit is tested before each further glyph, so
// exactly maxGlyphs are accepted, and *glyphCount is written only on success.
bool FontRangeCheck(const uint8_t* data, uint32_t bytes, uint32_t maxGlyphs, uint32_t* glyphCount)
{
    uint32_t count = 0;
    uint32_t offset = 0;
    while (offset < bytes) {
        uint32_t size;
        if (count >= maxGlyphs || !FontGlyphCheck(data, bytes, offset, &size))
            return false;
        offset += size;
        ++count;
    }
    *glyphCount = count;
    return true;
}

// ---------------------------------------------------------------------------
// Glyph operations

uint32_t FontGlyphGetSize(const uint8_t* data, uint32_t offset, uint32_t range, FontGlyph* glyph)
{
    glyph->offset = offset;
    glyph->range = range;
    CFontRleReader reader;
    reader.Open(data + offset);
    // The stream stores no byte length, so the size is found by decoding to the last pixel.
    reader.Skip(0xFFFFFFFF);
    return uint32_t(reader.End() - (data + offset));
}

FontGlyphDims FontGlyphGetDims(const FontGlyph& glyph, const uint8_t* data)
{
    CFontRleReader reader;
    reader.Open(data + glyph.offset);
    return {reader.Top(), reader.Width(), reader.Height()};
}

void FontGlyphBlit(const FontGlyph& glyph, uint8_t* dest, const uint8_t* data, uint32_t destStride,
                   const FontBlitClip& clip)
{
    CFontRleReader reader;
    reader.Open(data + glyph.offset);
    const uint32_t width = reader.Width();
    const uint32_t top = reader.Top();
    const uint32_t c0 = clip.leftSkip;
    const uint32_t c1 = std::max(std::min(clip.rightLimit, width), c0);
    // Rows are counted from the cell top. With top 5, height 10, topRow 8 and rowLimit 12, rows 8
    // to 11 are drawn: three glyph rows are skipped and row 8 lands on buffer row 0.
    const uint32_t r0 = std::max(clip.topRow, top);
    const uint32_t r1 = std::max(std::min(clip.rowLimit, top + reader.Height()), r0);
    if (c0 >= c1 || r0 >= r1)
        return;
    reader.Skip((r0 - top) * width + c0);
    uint8_t* row = dest + size_t(r0 - clip.topRow) * destStride;
    for (uint32_t r = r0; r < r1; ++r) {
        for (uint32_t c = c0; c < c1; ++c) {
            uint8_t v = 0;
            reader.NextPixel(&v);
            // Keeping the larger coverage lets glyphs overlap without an empty pixel of one
            // erasing ink of another.
            uint8_t* p = row + (c - c0);
            *p = std::max(*p, v);
        }
        // Pixels run on from row to row, so one skip covers the right rest of this row and the
        // left cut of the next: width 10 with columns 2 to 7 drawn skips 10 - 8 + 2 = 4.
        if (r + 1 < r1)
            reader.Skip(width - c1 + c0);
        row += destStride;
    }
}

bool FontIsKernLetter(uint32_t ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0xC0 && ch <= 0x17F);
}

void FontGlyphComputeProfile(FontGlyph* glyph, const uint8_t* data, uint32_t cellHeight,
                             uint8_t threshold, bool isLetter)
{
    CFontRleReader reader;
    reader.Open(data + glyph->offset);
    const uint32_t width = reader.Width();
    FontKernProfile& p = glyph->profile;
    // Other characters get their full width in every zone and valid 0, which the pen takes as a
    // plain box.
    if (!isLetter) {
        for (uint32_t z = 0; z < FONT_KERN_ZONES; ++z) {
            p.left[z] = 0;
            p.width[z] = width;
        }
        p.valid = 0;
        return;
    }
    const uint32_t top = reader.Top();
    // A glyph taller than the cell still maps its rows into zones 0-3.
    const uint32_t cell = std::max(cellHeight, top + reader.Height());
    // Starting with lo above hi marks a zone without ink. Its width becomes 0 while left stays
    // 0xFFFFFFFF, so users of a profile must test width before left.
    uint32_t lo[FONT_KERN_ZONES] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t hi[FONT_KERN_ZONES] = {0, 0, 0, 0};
    for (uint32_t r = 0; r < reader.Height(); ++r) {
        // With a cell of 21 rows, row 5 falls in zone 20 / 21 = 0 and row 6 in zone 24 / 21 = 1.
        const uint32_t z = 4 * (top + r) / cell;
        for (uint32_t c = 0; c < width; ++c) {
            uint8_t v = 0;
            reader.NextPixel(&v);
            if (v >= threshold) {
                lo[z] = std::min(lo[z], c);
                hi[z] = std::max(hi[z], c);
            }
        }
    }
    for (uint32_t z = 0; z < FONT_KERN_ZONES; ++z) {
        p.left[z] = lo[z];
        p.width[z] = hi[z] < lo[z] ? 0 : hi[z] - lo[z] + 1;
    }
    p.valid = 1;
}

// ---------------------------------------------------------------------------
// Glyph table

uint32_t CFontGlyphTable::MaskFor(uint32_t n)
{
    if (n <= 1)
        return 0;
    // n = 100 raises p to 128 and gives 127; n = 64 gives 63.
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p - 1;
}

// The first m_mask + 1 records are hash buckets; colliding records are appended after them and
// linked through next. The mask has to be set before the first insert, since it fixes both the
// bucket count and where codes are looked up.
void CFontGlyphTable::Insert(uint16_t code, const FontGlyph& glyph)
{
    ASSERT_MSG(code, "ch");
    if (!m_records.Count() && m_mask != 0xFFFFFFFF) {
        m_records.SetCount(m_mask + 1);
        memset(m_records.Ptr(), 0, m_records.Bytes());
    }
    const uint32_t h = code & m_mask;
    // The newcomer takes the bucket and the old record moves to the end with its link intact, so a
    // code inserted twice finds the newer glyph. With mask 2047, codes 5 and 2053 share bucket 5.
    // The bucket is indexed anew after New(), so no reference has to survive growth.
    if (m_records[h].character) {
        const FontGlyph old = m_records[h];
        const unsigned index = m_records.Count();
        *m_records.New() = old;
        m_records[h].next = index;
    }
    FontGlyph& slot = m_records[h];
    slot.offset = glyph.offset;
    slot.profile = glyph.profile;
    slot.range = glyph.range;
    slot.character = code;
}

// Code 0 marks an empty bucket and is therefore never found. Moved records sit behind the buckets,
// so their index is not 0 and a next of 0 can end the chain.
FontGlyph* CFontGlyphTable::Find(uint32_t code)
{
    if (!code || !m_records.Count())
        return nullptr;
    uint32_t i = code & m_mask;
    for (;;) {
        FontGlyph& g = m_records[i];
        if (g.character == code)
            return &g;
        if (!g.next)
            return nullptr;
        i = g.next;
    }
}

// Goes in storage order, buckets first and then moved records, not in code order. previous must
// point into this table.
FontGlyph* CFontGlyphTable::Next(const FontGlyph* previous, uint16_t* code)
{
    unsigned i = previous ? unsigned(previous - m_records.Ptr()) + 1 : 0;
    for (; i < m_records.Count(); ++i) {
        if (m_records[i].character) {
            *code = m_records[i].character;
            return &m_records[i];
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Kerning pen

void CFontPen::Set(uint32_t x)
{
    m_x = x;
    for (uint32_t& e : m_edge)
        e = x;
}

// Returns the glyph's x and leaves the zone edges alone; Advance works from the m_x set here, so
// it comes second.
uint32_t CFontPen::Place(const FontKernProfile& profile, uint32_t extra, bool afterProfile)
{
    if (!profile.valid && !afterProfile) {
        m_x = std::max(m_x, m_edge[0]) + extra;
        return m_x;
    }
    uint32_t reach = 0;
    for (uint32_t z = 0; z < FONT_KERN_ZONES; ++z) {
        if (!profile.width[z])
            continue;
        // The x at which the glyph's ink meets the edge in this zone; the largest over the zones
        // wins. Edges 10 and 12 with lefts 1 and 4 give 9 and 8, so x is at least 9. A left beyond
        // the edge would wrap the subtraction, so the edge itself is used.
        const uint32_t c = profile.left[z] > m_edge[z] ? m_edge[z] : m_edge[z] - profile.left[z];
        m_x = std::max(m_x, c);
        reach = std::max(reach, profile.left[z] + profile.width[z]);
    }
    m_x += extra;
    // Limits how far a glyph may slide under earlier ink to a third of its reach, also in zones
    // where it has none itself. Reach 12 and an edge at 20 keep x at 16 or more.
    const uint32_t s = reach / 3;
    for (uint32_t z = 0; z < FONT_KERN_ZONES; ++z) {
        if (m_edge[z] >= s)
            m_x = std::max(m_x, m_edge[z] - s);
    }
    return m_x;
}

uint32_t CFontPen::Advance(const FontKernProfile& profile, uint32_t extra)
{
    m_x += extra;
    if (!profile.valid) {
        const uint32_t x = std::max(m_x + profile.width[0], m_edge[0] + extra);
        for (uint32_t& e : m_edge)
            e = x;
        return x;
    }
    uint32_t result = m_x;
    for (uint32_t z = 0; z < FONT_KERN_ZONES; ++z) {
        const uint32_t v = profile.width[z] ? m_x + profile.left[z] + profile.width[z] : m_x;
        // An edge does not fall back behind earlier ink. With extra 0, x 10, left 2 and width 6
        // the edge becomes 18, or stays at 20 if it was there already.
        m_edge[z] = std::max(v, m_edge[z] + extra);
        result = std::max(result, m_edge[z]);
    }
    return result;
}

// Returns the right end of the text before the space, not the new pen. All zones restart at one x,
// so the shape of the glyph before the space no longer matters.
uint32_t CFontPen::Space(uint32_t spaceWidth)
{
    uint32_t m = m_x;
    for (uint32_t e : m_edge)
        m = std::max(m, e);
    Set(m + spaceWidth);
    return m;
}

// ---------------------------------------------------------------------------
// Histograms

void FontHistBuild(uint32_t* histogram, const uint8_t* begin, const uint8_t* end)
{
    memset(histogram, 0, FONT_HIST_VALUES * sizeof(uint32_t));
    const uint8_t* p = begin;
    // Glyphs lie back to back, so the end of one is the start of the next.
    while (p < end) {
        CFontRleReader reader;
        reader.Open(p);
        uint8_t value;
        uint32_t count;
        while (reader.NextSpan(&value, &count))
            histogram[value] += count;
        p = reader.End();
        ASSERT_MSG(p <= end, "compressed <= compressedTerm");
    }
}

uint8_t FontHistPeak(const uint32_t* histogram, uint8_t first, uint8_t last)
{
    ASSERT_MSG(first <= last, "first <= last");
    uint32_t best = first;
    for (uint32_t v = first; v <= last; ++v) {
        // The strict comparison keeps the lowest value on a tie, and first when the histogram is
        // empty.
        if (histogram[v] > histogram[best])
            best = v;
    }
    return uint8_t(best);
}

uint8_t FontHistPercentile(const uint32_t* histogram, uint8_t first, uint8_t last, uint32_t percent)
{
    ASSERT_MSG(first <= last, "first <= last");
    uint32_t n = 0;
    for (uint32_t v = first; v <= last; ++v)
        n += histogram[v];
    if (!n)
        return first;
    // Above this count the product could pass 32 bits at 100 percent, so the division comes first
    // at a small loss of precision.
    uint32_t d = n < 42949672 ? percent * n / 100 : percent * (n / 100);
    // Finds the value whose running count first exceeds d. Counts 2, 3, 5 for values 10 to 12 at
    // 50 percent give d = 5, which drops to 3, then 0, and returns 12. At 100 percent d outlasts
    // every count and last is returned.
    for (uint32_t v = first; v <= last; ++v) {
        if (d < histogram[v])
            return uint8_t(v);
        d -= histogram[v];
    }
    return last;
}
