/*
 * Builds a table from 5:6:5 colours to palette indices without comparing each colour with all 256
 * entries. The colour cube is cut into 15 x 15 x 15 cells, and each candidate entry is linked into
 * the lists of the cells around it; a cell left empty gets one nearest entry. Only then can the
 * table be filled, since each colour searches just its own cell's list. The working memory is
 * freed before returning, while the table is the caller's to release with ImgPalFreeInverse.
 */
#include "engine/gr/img/imgpal.h"

#include "base/rtl/rtlcore.h"

namespace {

const uint32_t CELLS_PER_CHANNEL = 15;
const uint32_t CELLS = CELLS_PER_CHANNEL * CELLS_PER_CHANNEL * CELLS_PER_CHANNEL;
const uint32_t NO_NODE = 0xFFFFFFFF;

struct CandidateNode
{
    uint32_t entry;
    uint32_t next;
};

// Working structures of one build, freed at its end.
struct InverseWork
{
    uint32_t sqDiff[256 * 256]; // (a - b)^2 at [a << 8 | b]
    uint32_t head[CELLS];
    // Enough for the worst case: an entry joins at most 2 * 2 * 2 = 8 cells, and each cell may
    // need one fallback node.
    CandidateNode nodes[256 * 8 + CELLS];
    uint32_t nodeCount;
};

// Cell k of a channel covers 16k + 8 to 16k + 23; the first and last cells
// are wider (0 to 23 and 232 to 255).
inline uint32_t CellOf(uint32_t v)
{
    // 24 gives 32 >> 4 = 2, less 1, so cell 1; 255 gives 16 - 1 - 1 = 14, the last cell.
    return ((v + 8) >> 4) - (v > 7 ? 1 : 0) - (v > 247 ? 1 : 0);
}

inline uint32_t CellIndex(uint32_t r, uint32_t g, uint32_t b)
{
    return b + CELLS_PER_CHANNEL * g + CELLS_PER_CHANNEL * CELLS_PER_CHANNEL * r;
}

// Puts the entry at the head of the cell's list, so a list filled in rising entry order is walked
// from the highest index down.
void AddCandidate(InverseWork* w, uint32_t cell, uint32_t entry)
{
    CandidateNode& n = w->nodes[w->nodeCount];
    n.entry = entry;
    n.next = w->head[cell];
    w->head[cell] = w->nodeCount++;
}

inline uint32_t Channel(uint32_t color, unsigned shift)
{
    return (color >> shift) & 0xFF;
}

inline uint32_t SqDist(const InverseWork* w, uint32_t a, uint32_t b)
{
    return w->sqDiff[(Channel(a, 16) << 8) | Channel(b, 16)] +
           w->sqDiff[(Channel(a, 8) << 8) | Channel(b, 8)] +
           w->sqDiff[(Channel(a, 0) << 8) | Channel(b, 0)];
}

} // namespace

uint8_t* ImgPalBuildInverse(const uint32_t palette[256])
{
    InverseWork* w = static_cast<InverseWork*>(MEM_ALLOC(sizeof(InverseWork)));
    // The unsigned difference may wrap, but its square is still right modulo 2^32: 3 - 5 squared
    // gives 4.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            w->sqDiff[(a << 8) | b] = (a - b) * (a - b);
    for (uint32_t& h : w->head)
        h = NO_NODE;
    w->nodeCount = 0;

    // Candidates are the mostly opaque entries; a palette without any takes
    // every entry, so that the table never names an index at random.
    uint32_t candidateAlpha = 0x80;
    bool anyOpaque = false;
    for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i)
        anyOpaque |= (palette[i] >> 24) >= 0x80;
    if (!anyOpaque)
        candidateAlpha = 0;
    auto isCandidate = [&](uint32_t i) { return (palette[i] >> 24) >= candidateAlpha; };

    // Each candidate joins the cells around its colour (one or two per channel).
    for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i) {
        if (!isCandidate(i))
            continue;
        uint32_t lo[3], hi[3];
        for (unsigned ch = 0; ch < 3; ++ch) {
            uint32_t v = Channel(palette[i], 16 - 8 * ch);
            // Value 200 joins cells 11 and 12 (184 to 199 and 200 to 215). The corrections keep
            // values below 16 in cell 0 alone and values from 240 up in cell 14 alone.
            lo[ch] = v / 16 - (v > 15 ? 1 : 0);
            hi[ch] = v / 16 - (v >= 240 ? 1 : 0);
        }
        for (uint32_t r = lo[0]; r <= hi[0]; ++r)
            for (uint32_t g = lo[1]; g <= hi[1]; ++g)
                for (uint32_t b = lo[2]; b <= hi[2]; ++b)
                    AddCandidate(w, CellIndex(r, g, b), i);
    }

    // A cell without candidates takes the one nearest its reference colour.
    for (uint32_t r = 0; r < CELLS_PER_CHANNEL; ++r) {
        for (uint32_t g = 0; g < CELLS_PER_CHANNEL; ++g) {
            for (uint32_t b = 0; b < CELLS_PER_CHANNEL; ++b) {
                uint32_t cell = CellIndex(r, g, b);
                if (w->head[cell] != NO_NODE)
                    continue;
                // 16k + 16 is the middle of a regular cell's range of 16k + 8 to 16k + 23.
                uint32_t ref = ((16 * r + 16) << 16) | ((16 * g + 16) << 8) | (16 * b + 16);
                uint32_t best = 0, bestDist = 0xFFFFFFFF;
                for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i) {
                    if (!isCandidate(i))
                        continue;
                    uint32_t d = SqDist(w, ref, palette[i]);
                    // With <= in a rising scan, the highest index wins a tie.
                    if (d <= bestDist) {
                        bestDist = d;
                        best = i;
                    }
                }
                AddCandidate(w, cell, best);
            }
        }
    }

    uint8_t* inverse = static_cast<uint8_t*>(MEM_ALLOC(IMG_PAL_INVERSE_BYTES));
    for (uint32_t c = 0; c < IMG_PAL_INVERSE_COLORS; ++c) {
        uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
        // Repeating the top bits below spreads the values over the full range: 31 becomes 248 | 7
        // = 255.
        uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
        uint32_t color = (r << 16) | (g << 8) | b;
        uint32_t best = 0, bestDist = 0xFFFFFFFF;
        for (uint32_t n = w->head[CellIndex(CellOf(r), CellOf(g), CellOf(b))]; n != NO_NODE;
             n = w->nodes[n].next) {
            uint32_t d = SqDist(w, color, palette[w->nodes[n].entry]);
            // The list runs from high to low indices, so here <= lets the lowest index win a tie.
            if (d <= bestDist) {
                bestDist = d;
                best = w->nodes[n].entry;
            }
        }
        inverse[c] = uint8_t(best);
    }

    // The strict comparison keeps the first entry of lowest alpha; if all alphas are equal, that
    // is index 0.
    uint32_t lowest = 0;
    for (uint32_t i = 1; i < IMG_PAL_ENTRIES; ++i)
        if ((palette[i] >> 24) < (palette[lowest] >> 24))
            lowest = i;
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = uint8_t(lowest);

    MEM_FREE(w);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse)
{
    ASSERT(inverse);
    MEM_FREE(inverse);
}

bool ImgPalHasAlpha(const uint32_t palette[256])
{
    for (uint32_t i = 0; i < IMG_PAL_ENTRIES; ++i)
        if ((palette[i] >> 24) != 0xFF)
            return true;
    return false;
}
