/*
 * Encodes a terrain in the Stripped and the Bloated stage, and visibility data in a form of its
 * own. The input grids are row-major; both terrain writers rearrange them into chunks of 32 x 32
 * samples, so dimensions should be multiples of 32. Stripped heights pass through a block
 * transform and a Huffman code, while the Bloated writer stores the heights that come back from
 * the inverse transform. Tile lists, variants and shadows follow the same rules in both, so a
 * change to one writer usually needs its counterpart in the other.
 */
#include "tools/mapfile/mapterrain.h"

#include "engine/map/services/mstag.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnshadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

void PutBloatTag(MapBytes* out, unsigned tag, uint32_t bytes)
{
    MapFilePutU8(out, uint8_t(tag));
    MapFilePutU32(out, bytes);
}

// Most significant bit first.
class BitOut
{
  public:
    explicit BitOut(MapBytes* out) : m_out(out) {}
    // Writes the low `bits` bits of value, highest first. A byte reaches the output only when
    // full, so a sequence must end with Align: Put(3, 5) and Align give 0xA0.
    void Put(unsigned bits, uint32_t value)
    {
        for (unsigned i = bits; i-- > 0;) {
            m_byte = uint8_t(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8) {
                m_out->push_back(m_byte);
                m_count = 0;
                m_byte = 0;
            }
        }
    }
    // Fills the current byte with zero bits; on a byte boundary it writes nothing.
    void Align()
    {
        if (m_count)
            Put(8 - m_count, 0);
    }

  private:
    MapBytes* m_out;
    uint8_t m_byte = 0;
    unsigned m_count = 0;
};

// Bits needed to hold `range`, at least 1: 0 gives 1, 255 gives 8 and 256 gives 9. The limit of 32
// also avoids an undefined shift by the full width.
unsigned BitsFor(uint32_t range)
{
    unsigned bits = 1;
    while (bits < 32 && (range >> bits))
        ++bits;
    return bits;
}

// Splits four samples into their mean, half the difference of the two pair means, and half the
// difference within each pair. 1, 3, 5, 7 becomes 4, 2, 1, 1; the pair means are then 4 - 2 and 4
// + 2, from which the samples can be restored.
void Forward1(const double in[4], double out[4])
{
    out[0] = (in[0] + in[1] + in[2] + in[3]) / 4;
    out[1] = (in[2] + in[3] - in[0] - in[1]) / 4;
    out[2] = (in[1] - in[0]) / 2;
    out[3] = (in[3] - in[2]) / 2;
}

// Heights of one chunk (rows of 32) out of a row-major terrain.
void ChunkHeights(const MapFileTerrain& t, unsigned cx, unsigned cy, float out[1024])
{
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            // Samples beyond the end of a short height list count as 0, as TerrainByte does for
            // the byte grids.
            size_t i = size_t(32 * cy + y) * t.dimsX + 32 * cx + x;
            out[32 * y + x] = i < t.heights.size() ? t.heights[i] : 0.0f;
        }
}

void ChunkCoefficients(const float heights[1024], int32_t out[64][16])
{
    for (unsigned b = 0; b < 64; ++b) {
        float block[16];
        // Block b lies in block column b % 8 and block row b / 8: block 10 covers rows 4 to 7 and
        // columns 8 to 11.
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                block[4 * i + j] = heights[(4 * (b / 8) + i) * 32 + 4 * (b % 8) + j];
        MapFileHeightForward(block, out[b]);
    }
}

uint8_t TerrainByte(const std::vector<uint8_t>& v, size_t i)
{
    return i < v.size() ? v[i] : 0;
}

// The values of a row-major byte grid in chunk order.
MapBytes ChunkOrder(const MapFileTerrain& t, const std::vector<uint8_t>& rows)
{
    MapBytes out;
    // The division drops incomplete chunks. On a terrain 64 wide, output byte 1024 is the first
    // sample of the second chunk, row-major index 32.
    for (unsigned cy = 0; cy < t.dimsY / 32; ++cy)
        for (unsigned cx = 0; cx < t.dimsX / 32; ++cx)
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x)
                    out.push_back(TerrainByte(rows, size_t(32 * cy + y) * t.dimsX + 32 * cx + x));
    return out;
}

// Packs four 2-bit variants into a byte, the first in the lowest bits: 1, 2, 3, 0 become 0x39.
MapBytes VariantBytes(const MapFileTerrain& t)
{
    MapBytes samples = ChunkOrder(t, t.variants);
    MapBytes out(samples.size() / 4);
    for (size_t i = 0; i < samples.size(); ++i)
        out[i / 4] |= uint8_t((samples[i] & 3) << (2 * (i % 4)));
    return out;
}

// For each chunk writes the length of the encoded mask, the encoded runs and the quad mask. A
// missing or empty shadow mask counts as clear, and a missing quad mask becomes 128 zero bytes.
MapBytes ShadowTable(const MapFileTerrain& t)
{
    MapBytes out;
    unsigned chunks = (t.dimsX / 32) * (t.dimsY / 32);
    std::vector<uint8_t> clear(TRN_SHADOW_MASK_BYTES, 0);
    for (unsigned i = 0; i < chunks; ++i) {
        const std::vector<uint8_t>& mask =
            i < t.shadowMasks.size() && !t.shadowMasks[i].empty() ? t.shadowMasks[i] : clear;
        // The encoder gets a bare pointer and the fixed dimensions, so a mask of another size must
        // be refused before the call.
        if (mask.size() != TRN_SHADOW_MASK_BYTES)
            throw std::invalid_argument("shadow mask size");
        std::vector<uint8_t> runs(TRN_SHADOW_BITS * TRN_SHADOW_BITS);
        unsigned bytes =
            TrnShadowEncode(mask.data(), TRN_SHADOW_BITS, TRN_SHADOW_BITS, TRN_SHADOW_ROW_BYTES,
                            runs.data(), runs.data() + runs.size());
        MapFilePutU32(&out, bytes);
        out.insert(out.end(), runs.begin(), runs.begin() + bytes);
        if (i < t.quadMasks.size())
            out.insert(out.end(), t.quadMasks[i].begin(), t.quadMasks[i].end());
        else
            out.insert(out.end(), 128, 0);
    }
    return out;
}

// Writes an 8-bit count, a 3-bit width and the values at that width. The values 16, 8, 28 need 5
// bits each, 26 bits in all, padded to 4 bytes. An empty list is the count alone, without a width.
void PackedList(const std::vector<uint8_t>& values, MapBytes* out)
{
    BitOut bits(out);
    bits.Put(8, uint32_t(values.size()));
    if (!values.empty()) {
        uint8_t top = *std::max_element(values.begin(), values.end());
        // The width field has 3 bits, so 7 is the limit and higher bits of a value are lost.
        unsigned width = std::min(7u, BitsFor(top));
        bits.Put(3, width);
        for (uint8_t v : values)
            bits.Put(width, v & ((1u << width) - 1));
    }
    bits.Align();
}

} // namespace

MapFileTerrain MapFileTerrainHills(uint32_t dimsX, uint32_t dimsY)
{
    MapFileTerrain t;
    t.dimsX = dimsX;
    t.dimsY = dimsY;
    size_t n = size_t(dimsX) * dimsY;
    t.heights.resize(n);
    t.tileIds.resize(n);
    t.variants.resize(n);
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            size_t i = size_t(y) * dimsX + x;
            float h = -600.0f - 400.0f * std::sin(float(x) / 11.0f) * std::cos(float(y) / 7.0f);
            // Smaller heights are higher ground, so subtracting raises the ridge and adding digs
            // the pit. For dimsX = 96 the ridge covers x 32 to 63.
            if (x * 3 / dimsX == 1 && y > dimsY / 4)
                h -= 2500.0f; // a ridge across the middle third
            float px = float(x) - float(dimsX) * 0.25f, py = float(y) - float(dimsY) * 0.7f;
            if (px * px + py * py < float(dimsX * dimsX) / 64.0f)
                h += 500.0f; // a pit
            t.heights[i] = std::round(h);
            t.tileIds[i] = uint8_t(h < -2000 ? 2 : h > -500 ? 1 : 0);
            t.variants[i] = uint8_t((x ^ y) & 3);
        }
    t.tileTypes = {0, 1, 2};
    t.tileValues = {4 << 2, 2 << 2, 7 << 2};
    unsigned chunks = (dimsX / 32) * (dimsY / 32);
    t.shadowMasks.resize(chunks);
    // Every second chunk gets a block of shadow over rows 40 to 119 and bytes 5 to 11; the others
    // keep an empty mask, which exercises the clear case in ShadowTable.
    for (unsigned c = 0; c < chunks; c += 2) {
        t.shadowMasks[c].assign(TRN_SHADOW_MASK_BYTES, 0);
        for (unsigned row = 40; row < 120; ++row)
            for (unsigned b = 5; b < 12; ++b)
                t.shadowMasks[c][row * TRN_SHADOW_ROW_BYTES + b] = 0xFF;
    }
    return t;
}

// Applies Forward1 to the rows and then to the columns. Values stay in double until the end, so
// rounding happens once. Coefficient 0 is the block's mean: a flat block at -600 gives -600 and
// fifteen zeros.
void MapFileHeightForward(const float heights[16], int32_t coefficients[16])
{
    double rows[16], cols[16];
    for (unsigned i = 0; i < 4; ++i) {
        double in[4] = {heights[4 * i], heights[4 * i + 1], heights[4 * i + 2], heights[4 * i + 3]};
        Forward1(in, rows + 4 * i);
    }
    for (unsigned j = 0; j < 4; ++j) {
        double in[4] = {rows[j], rows[4 + j], rows[8 + j], rows[12 + j]};
        double out[4];
        Forward1(in, out);
        for (unsigned k = 0; k < 4; ++k)
            cols[4 * k + j] = out[k];
    }
    for (unsigned k = 0; k < 16; ++k)
        coefficients[k] = int32_t(std::lround(cols[k]));
}

// Returns a code length per symbol, 0 for unused ones; the caller assigns the codes. Frequencies
// 5, 1, 1 give lengths 1, 2, 2. A tree deeper than maxLength throws instead of being rebalanced.
std::vector<uint8_t> MapFileHuffmanLengths(const std::vector<uint32_t>& frequencies,
                                           unsigned maxLength)
{
    struct Node
    {
        uint64_t weight;
        int left, right;
    };
    std::vector<Node> nodes;
    std::vector<int> live;
    for (size_t s = 0; s < frequencies.size(); ++s)
        if (frequencies[s]) {
            // A leaf is marked by left = -1 and keeps its symbol in `right`.
            nodes.push_back({frequencies[s], -1, int(s)});
            live.push_back(int(nodes.size() - 1));
        }
    std::vector<uint8_t> lengths(frequencies.size(), 0);
    if (live.empty())
        return lengths;
    // A lone symbol would sit at depth 0 and get no bits, so it is given length 1.
    if (live.size() == 1) {
        lengths[size_t(nodes[size_t(live[0])].right)] = 1;
        return lengths;
    }
    while (live.size() > 1) {
        // The lightest nodes end up at the back, where they are popped. Ties go to the lower
        // index, which makes the lengths repeatable and merges older nodes first.
        std::sort(live.begin(), live.end(), [&](int a, int b) {
            return nodes[size_t(a)].weight > nodes[size_t(b)].weight ||
                   (nodes[size_t(a)].weight == nodes[size_t(b)].weight && a > b);
        });
        int a = live.back();
        live.pop_back();
        int b = live.back();
        live.pop_back();
        nodes.push_back({nodes[size_t(a)].weight + nodes[size_t(b)].weight, a, b});
        live.push_back(int(nodes.size() - 1));
    }
    // Depth of each leaf.
    std::vector<std::pair<int, unsigned>> stack = {{live[0], 0}};
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        const Node& node = nodes[size_t(index)];
        if (node.left < 0) {
            if (depth > maxLength)
                throw std::runtime_error("code too long");
            lengths[size_t(node.right)] = uint8_t(depth);
        } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
        }
    }
    return lengths;
}

// Codes the 64 block means as fixed-width offsets from their minimum and the other 960
// coefficients with one Huffman code for the chunk. Coefficients outside -512 to 510 share the
// escape symbol and follow it as raw offsets.
MapBytes MapFileHeightChunk(const float heights[1024])
{
    int32_t c[64][16];
    ChunkCoefficients(heights, c);
    int32_t dcMin = c[0][0], dcMax = c[0][0];
    bool haveEscape = false;
    int32_t escMin = 0, escMax = 0;
    std::vector<uint32_t> frequencies(TRN_HEIGHT_SYMBOLS, 0);
    for (auto& block : c) {
        dcMin = std::min(dcMin, block[0]);
        dcMax = std::max(dcMax, block[0]);
        for (unsigned k = 1; k < 16; ++k) {
            int32_t v = block[k];
            if (v >= -512 && v <= 510) {
                ++frequencies[size_t(v + 512)];
            } else {
                ++frequencies[TRN_HEIGHT_ESCAPE];
                // The first escaped value sets both bounds; starting from 0 would widen the range
                // for nothing.
                escMin = haveEscape ? std::min(escMin, v) : v;
                escMax = haveEscape ? std::max(escMax, v) : v;
                haveEscape = true;
            }
        }
    }
    // The minima are written as signed 16-bit numbers and the widths in 4 bits as width - 1, so
    // offsets can take at most 16 bits.
    if (dcMin < -32768 || dcMin > 32767 || dcMax - dcMin > 0xFFFF || escMin < -32768 ||
        escMin > 32767 || escMax - escMin > 0xFFFF)
        throw std::invalid_argument("heights out of the codec's range");
    unsigned dcWidth = BitsFor(uint32_t(dcMax - dcMin));
    unsigned escWidth = BitsFor(uint32_t(escMax - escMin));
    std::vector<uint8_t> lengths = MapFileHuffmanLengths(frequencies, TRN_HEIGHT_MAX_CODE);

    // Canonical codes: by length, then symbol.
    std::vector<uint32_t> counts(TRN_HEIGHT_MAX_CODE + 1, 0);
    std::vector<unsigned> order;
    for (unsigned s = 0; s < TRN_HEIGHT_SYMBOLS; ++s)
        if (lengths[s]) {
            ++counts[lengths[s]];
            order.push_back(s);
        }
    // Symbols were added in rising order, and the stable sort keeps that order within a length, as
    // the canonical code requires.
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
    std::vector<uint32_t> codes(TRN_HEIGHT_SYMBOLS, 0);
    uint32_t code = 0;
    size_t next = 0;
    // Codes count up within a length and are doubled when it grows: lengths 1, 2, 2 give 0, 10, 11
    // in binary.
    for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length) {
        for (uint32_t n = 0; n < counts[length]; ++n)
            codes[order[next++]] = code++;
        code <<= 1;
    }
    uint32_t maxCount = *std::max_element(counts.begin(), counts.end());
    unsigned countWidth = BitsFor(maxCount);

    MapBytes out;
    BitOut bits(&out);
    bits.Put(16, uint16_t(int16_t(dcMin)));
    bits.Put(4, dcWidth - 1);
    bits.Put(16, uint16_t(int16_t(escMin)));
    bits.Put(4, escWidth - 1);
    bits.Align();
    bits.Put(8, countWidth - 1);
    // The counts per length and the ordered symbols are enough to rebuild the codes, so the codes
    // themselves are not written.
    for (unsigned length = 1; length <= TRN_HEIGHT_MAX_CODE; ++length)
        bits.Put(countWidth, counts[length]);
    for (unsigned s : order)
        bits.Put(10, s);
    for (auto& block : c) {
        // With a minimum of -1000, a mean of -996 is written as 4.
        bits.Put(dcWidth, uint32_t(block[0] - dcMin));
        for (unsigned k = 1; k < 16; ++k) {
            int32_t v = block[k];
            unsigned symbol = v >= -512 && v <= 510 ? unsigned(v + 512) : TRN_HEIGHT_ESCAPE;
            bits.Put(lengths[symbol], codes[symbol]);
            if (symbol == TRN_HEIGHT_ESCAPE)
                bits.Put(escWidth, uint32_t(v - escMin));
        }
    }
    // Flushes the last partial byte, so the next chunk starts on a byte boundary.
    bits.Align();
    return out;
}

// Runs the transform and the engine's inverse on each block, which reproduces the rounding loss of
// the Stripped heights. The Huffman step is left out because it loses nothing. The result is
// row-major again.
std::vector<float> MapFileTerrainExpectedHeights(const MapFileTerrain& t)
{
    std::vector<float> out(size_t(t.dimsX) * t.dimsY);
    for (unsigned cy = 0; cy < t.dimsY / 32; ++cy)
        for (unsigned cx = 0; cx < t.dimsX / 32; ++cx) {
            float heights[1024];
            ChunkHeights(t, cx, cy, heights);
            int32_t c[64][16];
            ChunkCoefficients(heights, c);
            for (unsigned b = 0; b < 64; ++b) {
                int32_t h[16];
                TrnHeightInverseBlock(c[b], h);
                for (unsigned i = 0; i < 4; ++i)
                    for (unsigned j = 0; j < 4; ++j)
                        out[size_t(32 * cy + 4 * (b / 8) + i) * t.dimsX + 32 * cx + 4 * (b % 8) +
                            j] = float(h[4 * i + j]);
            }
        }
    return out;
}

MapBytes MapFileTerrainStripped(const MapFileTerrain& t)
{
    MapBytes out;
    MapFilePutU32(&out, TRN_DATA_SIGNATURE);
    MapFilePutU32(&out, TRN_DATA_VERSION);
    MapFilePutU8(&out, TRN_TAG_HEADER);
    // Chunk counts are stored less one in the two upper bytes, so each dimension must be at least
    // 32: 96 x 64 gives 2 for x and 1 for y. The view range is cut to 6 bits.
    MapFilePutU32(&out, uint32_t(t.viewRange & 0x3F) | 0x80u | 96u << 8 | (t.dimsY / 32 - 1) << 16 |
                     (t.dimsX / 32 - 1) << 24);
    MapFilePutU8(&out, t.elevation);
    MapFilePutU16(&out, t.shadowColor);
    MapFilePutU8(&out, t.ambient);
    MapFilePutU8(&out, t.diffuse);
    MapFilePutU8(&out, TRN_TAG_HEIGHTS);
    for (unsigned cy = 0; cy < t.dimsY / 32; ++cy)
        for (unsigned cx = 0; cx < t.dimsX / 32; ++cx) {
            float heights[1024];
            ChunkHeights(t, cx, cy, heights);
            // A chunk has no stored length; a reader has to decode it to find the next.
            MapBytes chunk = MapFileHeightChunk(heights);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    MapFilePutU8(&out, TRN_TAG_TILE_IDS);
    MapBytes ids = ChunkOrder(t, t.tileIds);
    out.insert(out.end(), ids.begin(), ids.end());
    MapFilePutU8(&out, TRN_TAG_TILE_TYPES);
    PackedList(t.tileTypes, &out);
    MapFilePutU8(&out, TRN_TAG_TILE_VALUES);
    PackedList(t.tileValues, &out);
    MapFilePutU8(&out, TRN_TAG_VARIANTS);
    MapBytes variants = VariantBytes(t);
    out.insert(out.end(), variants.begin(), variants.end());
    MapFilePutU8(&out, TRN_TAG_SHADOWS);
    MapBytes shadows = ShadowTable(t);
    out.insert(out.end(), shadows.begin(), shadows.end());
    if (t.shiny) {
        MapFilePutU8(&out, TRN_TAG_SHINY);
        MapFilePutU8(&out, 0);
        for (float v : t.shinyParams)
            MapFilePutF32(&out, v);
    }
    MapFilePutU8(&out, MS_TAG_END);
    return out;
}

MapBytes MapFileTerrainBloated(const MapFileTerrain& t)
{
    MapBytes out;
    MapFilePutU32(&out, TRN_DATA_SIGNATURE);
    MapFilePutU32(&out, TRN_DATA_VERSION);
    PutBloatTag(&out, TRN_TAG_HEADER, TRN_BLOAT_HEADER_BYTES);
    MapFilePutU32(&out, t.dimsX);
    MapFilePutU32(&out, t.dimsY);
    MapFilePutF32(&out, float(t.viewRange & 0x3F) * 3072.0f);
    // Converts the byte to radians, as the cosine and sine below need: 254 is a quarter turn and
    // 127 half of that.
    float elevation = float(double(t.elevation) * 282.74334716796875 / 45720.0);
    MapFilePutF32(&out, elevation);
    MapFilePutU16(&out, t.shadowColor);
    MapFilePutF32(&out, float(t.ambient) * 2.0f / 255.0f);
    MapFilePutF32(&out, float(t.diffuse) * 2.0f / 255.0f);

    size_t samples = size_t(t.dimsX) * t.dimsY;
    // Uses the decoded heights rather than t.heights, so that this payload agrees with the
    // Stripped one after decoding.
    std::vector<float> rows = MapFileTerrainExpectedHeights(t);
    std::vector<float> heights;
    for (unsigned cy = 0; cy < t.dimsY / 32; ++cy)
        for (unsigned cx = 0; cx < t.dimsX / 32; ++cx)
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x)
                    heights.push_back(rows[size_t(32 * cy + y) * t.dimsX + 32 * cx + x]);
    PutBloatTag(&out, TRN_TAG_HEIGHTS, uint32_t(samples * 4));
    for (float h : heights)
        MapFilePutF32(&out, h);
    PutBloatTag(&out, TRN_TAG_TILE_IDS, uint32_t(samples));
    MapBytes ids = ChunkOrder(t, t.tileIds);
    out.insert(out.end(), ids.begin(), ids.end());
    for (unsigned tag : {TRN_TAG_TILE_TYPES, TRN_TAG_TILE_VALUES}) {
        const std::vector<uint8_t>& list = tag == TRN_TAG_TILE_TYPES ? t.tileTypes : t.tileValues;
        uint8_t top = list.empty() ? 0 : *std::max_element(list.begin(), list.end());
        // The same mask as the bit width in PackedList, so both stages hold equal values even when
        // high bits are dropped.
        unsigned mask = (1u << std::min(7u, BitsFor(top))) - 1;
        PutBloatTag(&out, tag, uint32_t(list.size() + 1));
        MapFilePutU8(&out, uint8_t(list.size()));
        for (uint8_t v : list)
            MapFilePutU8(&out, uint8_t(v & mask));
    }
    MapBytes variants = VariantBytes(t);
    PutBloatTag(&out, TRN_TAG_VARIANTS, uint32_t(variants.size()));
    out.insert(out.end(), variants.begin(), variants.end());
    std::vector<uint8_t> intensity(samples);
    float dir[3] = {std::cos(elevation), 0, std::sin(elevation)};
    // The intensities are derived data that the Stripped stage does not carry. They are computed
    // from the chunk-ordered decoded heights, so this must follow the reordering above.
    TrnComputeIntensity({t.dimsX, t.dimsY}, dir, heights.data(), intensity.data());
    PutBloatTag(&out, TRN_TAG_INTENSITY, uint32_t(samples));
    out.insert(out.end(), intensity.begin(), intensity.end());
    MapBytes shadows = ShadowTable(t);
    PutBloatTag(&out, TRN_TAG_SHADOWS, uint32_t(shadows.size()));
    out.insert(out.end(), shadows.begin(), shadows.end());
    if (t.shiny) {
        PutBloatTag(&out, TRN_TAG_SHINY, TRN_SHINY_BYTES);
        MapFilePutU8(&out, 0);
        for (float v : t.shinyParams)
            MapFilePutF32(&out, v);
    }
    PutBloatTag(&out, MS_TAG_END, 0);
    return out;
}

// The data starts with a table of one 32-bit offset per chunk, followed by the chunks: base, scale
// and 256 run-coded values.
MapBytes MapFileVisDataPayload(float objectHeight, unsigned columns, unsigned rows,
                               const std::vector<MapFileVisChunk>& chunks)
{
    MapBytes data;
    size_t table = size_t(columns) * rows * 4;
    data.resize(table);
    for (size_t i = 0; i < size_t(columns) * rows; ++i) {
        int32_t offset = -1;
        if (i < chunks.size() && !chunks[i].values.empty()) {
            // Offsets count from the start of the table: with 2 x 2 chunks the first stored chunk
            // is at 16. A chunk without values keeps -1.
            offset = int32_t(data.size());
            MapFilePutF32(&data, chunks[i].base);
            MapFilePutF32(&data, chunks[i].scale);
            const std::vector<uint8_t>& v = chunks[i].values;
            for (size_t k = 0; k < 256;) {
                uint8_t value = k < v.size() ? v[k] : 0;
                size_t run = 1;
                // Values beyond the end of a short list count as 0, and a run stops at 256 so that
                // its further count fits a byte.
                while (k + run < 256 && run < 256 && (k + run < v.size() ? v[k + run] : 0) == value)
                    ++run;
                if (run == 1) {
                    MapFilePutU8(&data, value);
                } else {
                    // A repeated byte is followed by the count of further blocks.
                    size_t further = std::min<size_t>(run - 1, 255);
                    MapFilePutU8(&data, value);
                    MapFilePutU8(&data, value);
                    MapFilePutU8(&data, uint8_t(further));
                    // Five values of 7 are written as 7, 7, 4. Runs are taken as long as possible,
                    // so two equal bytes in a row mark a run and a single value needs no mark.
                    run = further + 1;
                }
                k += run;
            }
        }
        // The table entry is filled in by index, lowest byte first, since appending may have moved
        // the buffer; -1 becomes four 0xFF bytes.
        for (unsigned b = 0; b < 4; ++b)
            data[4 * i + b] = uint8_t(uint32_t(offset) >> (8 * b));
    }
    MapBytes out = {'V', 'I', 'S', 'D'};
    MapFilePutU32(&out, 0);
    MapFilePutF32(&out, objectHeight);
    MapFilePutU32(&out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
