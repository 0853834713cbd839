#include "base/compress/cmpapi.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Compress(const Bytes& data, const Bytes* old = nullptr)
{
    Bytes out(data.size());
    uint32_t bytes = 0xdeadbeef;
    CmpCompress(out.data(), &bytes, data.data(), uint32_t(data.size()), old ? old->data() : nullptr,
                old ? uint32_t(old->size()) : 0, 0);
    EXPECT_LE(bytes, data.size());
    out.resize(bytes);
    return out;
}

bool Decompress(Bytes* out, size_t size, const Bytes& stream, const Bytes* old = nullptr)
{
    out->assign(size, 0xcc);
    return CmpDecompress(out->data(), uint32_t(size), stream.data(), uint32_t(stream.size()),
                         old && !old->empty() ? old->data() : nullptr,
                         old ? uint32_t(old->size()) : 0);
}

Bytes RandomBytes(size_t size, uint32_t seed, unsigned range = 256)
{
    std::mt19937 rng(seed);
    Bytes data(size);
    for (uint8_t& b : data)
        b = uint8_t(rng() % range);
    return data;
}

Bytes Text(size_t size)
{
    static const char* const words[] = {"the ",    "archive ", "stream ", "of ",    "content ",
                                        "player ", "walks ",   "into ",   "a ",     "map ",
                                        "and ",    "reads ",   "files\n", "by id ", "quickly "};
    std::mt19937 rng(7);
    std::string text;
    while (text.size() < size)
        text += words[rng() % 15];
    return Bytes(text.begin(), text.begin() + size);
}

// Records of fixed-width fields with slowly changing values, like a table.
Bytes Binary(size_t size)
{
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        const uint32_t record = uint32_t(i / 16);
        switch (i % 16) {
            case 0:
            case 1:
            case 2:
            case 3:
                data[i] = uint8_t((record * 3) >> (8 * (i % 4)));
                break;
            case 4:
            case 5:
                data[i] = uint8_t(record % 7);
                break;
            default:
                data[i] = uint8_t((record ^ (i % 16)) & 0x1f);
                break;
        }
    }
    return data;
}

void ExpectRoundTrip(const Bytes& data, const Bytes* old = nullptr)
{
    const Bytes stream = Compress(data, old);
    Bytes out;
    ASSERT_TRUE(Decompress(&out, data.size(), stream, old));
    EXPECT_TRUE(out == data);
}

// Builds coded streams by hand for the reader's edge cases.
class StreamBuilder
{
  public:
    StreamBuilder() : m_data(4096) { m_writer.Init(m_data.data(), uint32_t(m_data.size())); }

    void Bits(unsigned bits, uint32_t value) { m_writer.Write(bits, value); }

    // A table in which each listed symbol occurs with the given frequency.
    void Table(std::initializer_list<std::pair<unsigned, uint32_t>> freqs,
               CmpEncodeTable* out = nullptr)
    {
        uint32_t all[CMP_MAX_SYMBOLS] = {};
        for (auto [symbol, freq] : freqs)
            all[symbol] = freq;
        Table(all, out);
    }
    void Table(const uint32_t* freqs, CmpEncodeTable* out)
    {
        CmpEncodeTable table;
        CmpHuffBuildEncoder(&table, freqs, CMP_MAX_SYMBOLS);
        CmpHuffWriteTable(table, &m_writer);
        if (out)
            *out = table;
    }

    void Symbol(const CmpEncodeTable& table, unsigned symbol)
    {
        CmpHuffWriteSymbol(table, &m_writer, symbol);
    }

    Bytes Finish()
    {
        m_writer.Flush();
        EXPECT_FALSE(m_writer.Overflowed());
        return Bytes(m_data.begin(), m_data.begin() + m_writer.BytesWritten());
    }

  private:
    Bytes m_data;
    CCmpBitWriter m_writer;
};

// A plain stream (minimum 3) of literals and one window match.
Bytes LiteralsThenMatch(const std::string& literals, unsigned lengthSymbol, unsigned distance)
{
    StreamBuilder b;
    CmpEncodeTable lengths, distances;
    uint32_t lengthFreqs[CMP_MAX_SYMBOLS] = {}, distanceFreqs[CMP_MAX_SYMBOLS] = {};
    for (char c : literals)
        lengthFreqs[uint8_t(c)] = 1;
    lengthFreqs[lengthSymbol] = 1;
    distanceFreqs[distance] = 1;
    distanceFreqs[0] = 1;
    b.Bits(4, 0);
    b.Bits(4, 2);
    b.Table(lengthFreqs, &lengths);
    b.Table(distanceFreqs, &distances);
    b.Bits(4, 0);
    for (char c : literals)
        b.Symbol(lengths, uint8_t(c));
    b.Symbol(lengths, lengthSymbol);
    b.Symbol(distances, distance);
    return b.Finish();
}

} // namespace

TEST(CmpCompress, RoundTripsAcrossKindsAndSizes)
{
    const size_t sizes[] = {0, 1, 7, 8, 9, 100, 4096, 70000, 300000};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        ExpectRoundTrip(RandomBytes(size, 1));
        ExpectRoundTrip(RandomBytes(size, 2, 4)); // few distinct bytes: short codes
        ExpectRoundTrip(Bytes(size, 0));
        ExpectRoundTrip(Text(size));
        ExpectRoundTrip(Binary(size));
    }
}

TEST(CmpCompress, CompressesRedundantDataWell)
{
    EXPECT_LT(Compress(Text(100000)).size(), 100000u / 2);
    EXPECT_LT(Compress(Binary(100000)).size(), 100000u / 4);
    // Incompressible data is stored raw.
    const Bytes noise = RandomBytes(50000, 3);
    const Bytes stream = Compress(noise);
    EXPECT_EQ(stream.size(), noise.size());
    EXPECT_TRUE(stream == noise);
}

TEST(CmpCompress, DistinctBytesAreStoredRaw)
{
    const Bytes data = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const Bytes stream = Compress(data);
    EXPECT_TRUE(stream == data);
    Bytes out;
    ASSERT_TRUE(Decompress(&out, data.size(), stream));
    EXPECT_TRUE(out == data);
}

TEST(CmpCompress, OneRepeatedByteMakesAShortStream)
{
    const Bytes data(1 << 20, 0x5a);
    const Bytes stream = Compress(data);
    EXPECT_LT(stream.size(), 1024u);
    Bytes out;
    ASSERT_TRUE(Decompress(&out, data.size(), stream));
    EXPECT_TRUE(out == data);
}

TEST(CmpCompress, DeltaAgainstAnOldVersion)
{
    // A new version: the old one with edits, insertions and a moved part.
    const Bytes old = Text(200000);
    Bytes data = old;
    for (size_t i = 0; i < data.size(); i += 997)
        data[i] ^= 0x55;
    data.insert(data.begin() + 5000, old.begin() + 150000, old.begin() + 160000);
    data.erase(data.begin() + 90000, data.begin() + 91000);
    const Bytes random = RandomBytes(3000, 9);
    data.insert(data.begin() + 120000, random.begin(), random.end());

    const Bytes plain = Compress(data);
    const Bytes delta = Compress(data, &old);
    EXPECT_EQ(delta[3] >> 4, 1); // the delta method nibble: the first word's top bits
    EXPECT_LT(delta.size() * 6, plain.size());
    Bytes out;
    ASSERT_TRUE(Decompress(&out, data.size(), delta, &old));
    EXPECT_TRUE(out == data);

    // Random data against itself shrinks only through delta matches.
    const Bytes noise = RandomBytes(100000, 4);
    Bytes changed = noise;
    changed[500] ^= 1;
    const Bytes noiseDelta = Compress(changed, &noise);
    EXPECT_LT(noiseDelta.size(), 1000u);
    ASSERT_TRUE(Decompress(&out, changed.size(), noiseDelta, &noise));
    EXPECT_TRUE(out == changed);
}

TEST(CmpCompress, DeltaEdgeSizes)
{
    const Bytes tiny = {1, 2, 3};
    ExpectRoundTrip(Text(5), &tiny);
    ExpectRoundTrip(Bytes(4, 1), &tiny);
    const Bytes old = Binary(10000);
    ExpectRoundTrip(Binary(19000), &old); // nearly twice the old size
    ExpectRoundTrip(Binary(30000), &old); // too different in size: plain
}

// The writer's match choice is part of what it stores: streams already in
// archives and on the file servers are compared by CRC, so a faster match
// search must pick exactly the same matches. Sizes and CRCs of the streams
// the writer has always produced for inputs that exercise long hash chains,
// the candidate limits and delta matches.
TEST(CmpCompress, StreamsStayByteForByteTheSame)
{
    const Bytes old = Text(200000);
    Bytes edited = old;
    for (size_t i = 0; i < edited.size(); i += 997)
        edited[i] ^= 0x55;
    edited.insert(edited.begin() + 5000, old.begin() + 150000, old.begin() + 160000);
    edited.erase(edited.begin() + 90000, edited.begin() + 91000);
    Bytes sparse(150000, 0);
    for (size_t i = 0; i < sparse.size(); i += 37)
        sparse[i] = uint8_t(i / 37);

    struct Case
    {
        const char* name;
        Bytes data;
        const Bytes* old;
        uint32_t size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"text", Text(300000), nullptr, 48740, 166155404u},
        {"records", Binary(200000), nullptr, 46100, 3746496077u},
        {"four symbols", RandomBytes(200000, 5, 4), nullptr, 61144, 216257716u},
        {"sixteen symbols", RandomBytes(100000, 6, 16), nullptr, 57772, 2433794272u},
        {"sparse", sparse, nullptr, 1908, 3705357751u},
        {"delta", edited, &old, 1132, 1475041074u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = Compress(c.data, c.old);
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(CrcCompute(0, stream.data(), stream.size()), c.crc);
    }
}

TEST(CmpDecompress, StreamOfWholeWordsOnly)
{
    const Bytes data = Text(5000);
    Bytes stream = Compress(data);
    ASSERT_LT(stream.size(), data.size());
    stream.push_back(0xff); // 1-3 bytes past the last word are ignored
    stream.push_back(0xff);
    Bytes out;
    ASSERT_TRUE(Decompress(&out, data.size(), stream));
    EXPECT_TRUE(out == data);
}

TEST(CmpDecompress, SingleSymbolTableCostsNoBits)
{
    // Plain, minimum 3; literal table with only 'A' (the top symbol), no
    // distance codes; one block; no symbol bits at all.
    StreamBuilder b;
    b.Bits(4, 0);
    b.Bits(4, 2);
    b.Table({{'A', 1}});
    b.Table({});
    b.Bits(4, 0);
    const Bytes stream = b.Finish();
    Bytes out;
    ASSERT_TRUE(Decompress(&out, 300, stream));
    EXPECT_TRUE(out == Bytes(300, 'A'));
}

TEST(CmpDecompress, HeaderMinimumsAreHonoured)
{
    // Literals x, y, then length code 0 with distance value 1 (two back),
    // then z. The bits past the end read as 0, which here codes the same
    // match again, now repeating "xz". Length code 0 is the minimum length,
    // so the output must end on a match boundary.
    for (unsigned minimum : {3u, 5u}) {
        StreamBuilder b;
        CmpEncodeTable lengths, distances;
        b.Bits(4, 0);
        b.Bits(4, minimum - 1);
        b.Table({{'x', 2}, {'y', 1}, {'z', 1}, {256, 1}}, &lengths);
        b.Table({{1, 2}, {0, 1}}, &distances);
        b.Bits(4, 0);
        b.Symbol(lengths, 'x');
        b.Symbol(lengths, 'y');
        b.Symbol(lengths, 256);
        b.Symbol(distances, 1);
        b.Symbol(lengths, 'z');
        ASSERT_EQ(lengths.codes[256], 0u);
        ASSERT_EQ(distances.codes[1], 0u);
        ASSERT_EQ(distances.lengths[1], 1u);
        const Bytes stream = b.Finish();

        // The output ends where a match ends: 12 more matches.
        std::string expect = minimum == 3 ? "xyxyxz" : "xyxyxyxz";
        for (unsigned i = 0; i < 12 * minimum; ++i)
            expect += expect[expect.size() - 2];
        Bytes out;
        ASSERT_TRUE(Decompress(&out, expect.size(), stream));
        EXPECT_EQ(std::string(out.begin(), out.end()), expect);
    }
}

TEST(CmpDecompress, CorruptStreamsReturnFalse)
{
    Bytes out;
    // Method nibble 2.
    {
        StreamBuilder b;
        b.Bits(4, 2);
        b.Bits(28, 0);
        EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
    }
    // A window distance equal to the number of bytes written; a window
    // distance code of 30; a match running past the output's end.
    EXPECT_FALSE(Decompress(&out, 100, LiteralsThenMatch("ab", 256, 2)));
    EXPECT_FALSE(Decompress(&out, 100, LiteralsThenMatch("a", 256, 30)));
    const Bytes longMatch = LiteralsThenMatch("a", 284, 0); // 'a', then 258 bytes
    EXPECT_FALSE(Decompress(&out, 258, longMatch));
    ASSERT_TRUE(Decompress(&out, 259, longMatch));
    EXPECT_TRUE(out == Bytes(259, 'a'));
    // Table counts above their alphabets (16-bit counts from the data).
    for (unsigned count : {286u, 65535u}) {
        StreamBuilder b;
        b.Bits(4, 0);
        b.Bits(4, 2);
        b.Bits(16, count);
        b.Bits(32, 0);
        EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
    }
    {
        StreamBuilder b;
        b.Bits(4, 0);
        b.Bits(4, 2);
        b.Table({{'a', 1}});
        b.Bits(16, 33); // window distances: at most 32
        EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
    }
    // A run of lengths passing below symbol 0: count 3, entry 0xe0 (8 symbols).
    {
        StreamBuilder b;
        b.Bits(4, 0);
        b.Bits(4, 2);
        b.Bits(16, 3);
        b.Bits(5, 0x8);
        EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
    }
    // A compressed size above the output size is bad data, not a crash.
    EXPECT_FALSE(Decompress(&out, 10, Bytes(11, 0)));
    // Literal symbols from an empty table.
    {
        StreamBuilder b;
        b.Bits(4, 0);
        b.Bits(4, 2);
        b.Table({});
        b.Table({});
        b.Bits(4, 0);
        EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
    }
}

TEST(CmpDecompress, CorruptDataIsLoggedOnceInTenSeconds)
{
    LogRepeatClear();
    LogQueueReader* reader = LogQueueOpen(0);
    Bytes out;
    const Bytes bad = {0x00, 0x00, 0x00, 0x20}; // method nibble 2
    EXPECT_FALSE(Decompress(&out, 100, bad));
    EXPECT_FALSE(Decompress(&out, 100, bad));
    int severity = -1;
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text), u"CmpDecompress(): corrupt data");
    EXPECT_EQ(severity, 2);
    EXPECT_FALSE(LogQueueRead(reader, &severity)); // the repeat was dropped
    LogQueueClose(reader);
}

TEST(CmpDecompress, DeltaStreamNeedsItsOldData)
{
    const Bytes old = Text(50000);
    Bytes data = old;
    data[100] = '#';
    const Bytes stream = Compress(data, &old);
    Bytes out;
    EXPECT_FALSE(Decompress(&out, data.size(), stream));
    const Bytes shortOld(old.begin(), old.begin() + 40000);
    EXPECT_FALSE(Decompress(&out, data.size(), stream, &shortOld));
    ASSERT_TRUE(Decompress(&out, data.size(), stream, &old));
    EXPECT_TRUE(out == data);
}

TEST(CmpDecompress, PlainStreamRefusesDeltaSymbols)
{
    StreamBuilder b;
    CmpEncodeTable lengths;
    b.Bits(4, 0);
    b.Bits(4, 2);
    b.Table({{'a', 1}, {285, 1}}, &lengths);
    b.Table({});
    b.Bits(4, 0);
    Bytes out;
    EXPECT_FALSE(Decompress(&out, 100, b.Finish()));
}

// Damaged streams of every kind end in false or in some output, never in a
// crash, an assertion or a read outside the buffers (the sanitizers watch).
TEST(CmpDecompress, SurvivesRandomTruncatedAndFlippedInput)
{
    std::mt19937 rng(12345);
    const Bytes old = Text(6000);
    Bytes changed = old;
    changed[3000] = '!';
    struct Sample
    {
        Bytes data;
        Bytes stream;
        const Bytes* old;
    };
    std::vector<Sample> samples;
    for (const Bytes& data : {Text(6000), Binary(5000), RandomBytes(4000, 5, 8)})
        samples.push_back({data, Compress(data), nullptr});
    samples.push_back({changed, Compress(changed, &old), &old});

    Bytes out;
    for (const Sample& s : samples) {
        ASSERT_LT(s.stream.size(), s.data.size());
        for (int round = 0; round < 400; ++round) {
            Bytes damaged = s.stream;
            switch (round % 4) {
                case 0: // truncated
                    damaged.resize(rng() % damaged.size());
                    break;
                case 1: // a few flipped bits
                    for (int k = 1 + int(rng() % 3); k > 0; --k)
                        damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
                    break;
                case 2: // a random byte run
                    for (size_t i = rng() % damaged.size(), n = 1 + rng() % 16;
                         n && i < damaged.size(); --n, ++i)
                        damaged[i] = uint8_t(rng());
                    break;
                default: // noise of the same size
                    damaged = RandomBytes(damaged.size(), rng());
                    break;
            }
            const size_t outSize =
                round % 8 == 7 ? s.data.size() / 2 + rng() % s.data.size() : s.data.size();
            if (damaged.size() > outSize)
                damaged.resize(outSize);
            out.assign(outSize, 0);
            CmpDecompress(out.data(), uint32_t(outSize), damaged.data(), uint32_t(damaged.size()),
                          s.old ? s.old->data() : nullptr, s.old ? uint32_t(s.old->size()) : 0);
        }
    }
}

TEST(CmpHuff, FixedEntryCodeFollowsItsRankTable)
{
    // Rank 0 (byte 0x08: length 8, one symbol) is 111; rank 3 (0x00: length
    // 0) is 1001; the last 16-bit entry (0xff: length 31, eight symbols) is
    // the all-zero pattern of the complete code.
    struct Case
    {
        unsigned count, bits;
        uint32_t code;
        bool ok;
        unsigned symbolCount;
        bool zeroBits;
    };
    const Case cases[] = {
        {1, 3, 0x7, true, 1, false},
        {1, 4, 0x9, true, 1, true},
        {1, 16, 0x0, false, 0, false}, // eight symbols do not fit in one
        {8, 16, 0x0, true, 8, false},
        {3, 5, 0x8, false, 0, false}, // 0xe0: a run of 8 passes below symbol 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StreamBuilder b;
        b.Bits(16, c.count);
        b.Bits(c.bits, c.code);
        const Bytes data = b.Finish();
        CCmpBitReader reader;
        reader.Init(data.data(), uint32_t(data.size()));
        CmpDecodeTable table;
        ASSERT_EQ(CmpHuffReadTable(&table, &reader, CMP_MAX_SYMBOLS), c.ok);
        if (c.ok) {
            EXPECT_EQ(table.symbolCount, c.symbolCount);
            EXPECT_EQ(table.zeroBits, c.zeroBits);
        }
    }
}

TEST(CmpHuff, CanonicalCodesAreComplementsOfTheUsualOnes)
{
    // Lengths A 1, B 2, C 2 give A = 1, B = 01, C = 00.
    const uint32_t freqs[3] = {10, 5, 4};
    CmpEncodeTable table;
    CmpHuffBuildEncoder(&table, freqs, 3);
    EXPECT_EQ(table.lengths[0], 1);
    EXPECT_EQ(table.lengths[1], 2);
    EXPECT_EQ(table.lengths[2], 2);
    EXPECT_EQ(table.codes[0], 1u);
    EXPECT_EQ(table.codes[1], 1u);
    EXPECT_EQ(table.codes[2], 0u);
}

TEST(CmpHuff, LengthsStayWithin31Bits)
{
    // Fibonacci frequencies make the deepest possible tree.
    uint32_t freqs[40];
    freqs[0] = freqs[1] = 1;
    for (int i = 2; i < 40; ++i)
        freqs[i] = freqs[i - 1] + freqs[i - 2];
    CmpEncodeTable table;
    CmpHuffBuildEncoder(&table, freqs, 40);
    double kraft = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_GE(table.lengths[i], 1);
        ASSERT_LE(table.lengths[i], 31);
        kraft += 1.0 / double(1u << table.lengths[i]);
    }
    EXPECT_LE(kraft, 1.0);

    // The table reads back into a decoder that finds every symbol.
    Bytes data(1024);
    CCmpBitWriter writer;
    writer.Init(data.data(), uint32_t(data.size()));
    CmpHuffWriteTable(table, &writer);
    for (unsigned s = 0; s < 40; ++s)
        CmpHuffWriteSymbol(table, &writer, s);
    writer.Flush();
    CCmpBitReader reader;
    reader.Init(data.data(), writer.BytesWritten());
    CmpDecodeTable decoder;
    ASSERT_TRUE(CmpHuffReadTable(&decoder, &reader, CMP_MAX_SYMBOLS));
    for (unsigned s = 0; s < 40; ++s) {
        unsigned symbol;
        ASSERT_TRUE(CmpHuffDecode(decoder, &reader, &symbol));
        EXPECT_EQ(symbol, s);
    }
}
