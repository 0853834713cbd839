/*
 * Checks big-number arithmetic against a table of precomputed results and against small cases
 * worked by hand. Values travel as hex text: Num parses a string into bytes for BignumSetBytes,
 * and its Hex method turns a result back into text without leading zeros, so both sides compare as
 * strings. Several tests repeat a call with an input as the output, after the plain call, because
 * the second call overwrites the operand. Death tests match the text of the failed assertion, so
 * rewording such a condition means changing the pattern here too.
 */
#include "base/crypt/bignum.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A number that frees itself.
struct Num
{
    Bignum n;
    Num() { BignumInit(&n); }
    // Delegating to Num() completes construction first, so the destructor still runs if Set throws
    // on a string that is not hex.
    explicit Num(const std::string& hex) : Num() { Set(hex); }
    ~Num() { BignumDestroy(&n); }
    Num(const Num&) = delete;

    // Cuts the string into digit pairs from the end, which yields the lowest byte first. An odd
    // digit is left for the top byte: "123" gives 0x23, then 0x01. An empty string gives no bytes.
    void Set(const std::string& hex)
    {
        std::vector<uint8_t> bytes;
        for (size_t end = hex.size(); end > 0; end = end >= 2 ? end - 2 : 0) {
            const size_t begin = end >= 2 ? end - 2 : 0;
            bytes.push_back(uint8_t(std::stoul(hex.substr(begin, end - begin), nullptr, 16)));
            if (!begin)
                break;
        }
        BignumSetBytes(&n, unsigned(bytes.size()), bytes.data());
    }

    // The data arrives lowest byte first and in whole words, so it is read backwards and the
    // padding zeros are stripped: 9 is spelled "00000009" and returned as "9". Zero has no bytes
    // at all and becomes "0".
    std::string Hex() const
    {
        unsigned bytes;
        const uint8_t* data = (const uint8_t*)BignumGetData(n, &bytes);
        std::string hex;
        static const char digits[] = "0123456789abcdef";
        for (unsigned i = bytes; i-- > 0;) {
            hex += digits[data[i] >> 4];
            hex += digits[data[i] & 15];
        }
        const size_t first = hex.find_first_not_of('0');
        return first == std::string::npos ? "0" : hex.substr(first);
    }
};

} // namespace

// Results computed with Python's integers (tests/base/crypt/data/bignum_cases.py).
TEST(Bignum, AgreesWithTheGeneratedTable)
{
    std::ifstream file(TL_SOURCE_DIR "/tests/base/crypt/data/bignum_cases.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    unsigned cases = 0;
    while (std::getline(file, line)) {
        // A line holds the operation, its operands and then the expected results. Operations with
        // fewer fields leave the last strings empty.
        std::istringstream in(line);
        std::string op, a, b, c, d;
        in >> op >> a >> b >> c >> d;
        SCOPED_TRACE(line.substr(0, 200));
        Num x(a), out, out2;
        if (op == "mul") {
            Num y(b);
            BignumMultiply(&out.n, x.n, y.n);
            EXPECT_EQ(out.Hex(), c);
            BignumMultiply(&x.n, x.n, y.n); // the result may be an input
            EXPECT_EQ(x.Hex(), c);
        } else if (op == "sqr") {
            BignumSquare(&out.n, x.n);
            EXPECT_EQ(out.Hex(), b);
            BignumMultiply(&out2.n, x.n, x.n);
            EXPECT_EQ(out2.Hex(), b);
        } else if (op == "div") {
            Num y(b);
            // The remainder comes before the quotient in the argument list: out2 is checked
            // against d, out against c.
            BignumDivide(x.n, y.n, &out2.n, &out.n);
            EXPECT_EQ(out.Hex(), c);
            EXPECT_EQ(out2.Hex(), d);
            BignumDivide(x.n, y.n, &x.n, nullptr); // remainder into the numerator
            EXPECT_EQ(x.Hex(), d);
        } else if (op == "shl" || op == "shr") {
            // The shift count is decimal, unlike the hex operands.
            const unsigned bits = unsigned(std::stoul(b));
            (op == "shl" ? BignumShiftLeft : BignumShiftRight)(&out.n, x.n, bits);
            EXPECT_EQ(out.Hex(), c);
        } else if (op == "modexp") {
            Num e(b), m(c);
            BignumModExp(&out.n, x.n, e.n, m.n);
            EXPECT_EQ(out.Hex(), d);
            BignumModExp(&x.n, x.n, e.n, m.n); // the base as the result
            EXPECT_EQ(x.Hex(), d);
        } else {
            // FAIL returns from the test, so the rest of the table is not run.
            FAIL() << "unknown operation " << op;
        }
        ++cases;
    }
    // Catches a truncated table, which would otherwise pass with few or no comparisons.
    EXPECT_GT(cases, 2000u);
}

TEST(Bignum, BytesInAndOut)
{
    Num a;
    const uint8_t five[] = {1, 0, 0, 0, 2};
    BignumSetBytes(&a.n, 5, five);
    // Five bytes fill one word and start a second, whose missing upper bytes must read as zero.
    ASSERT_EQ(a.n.Count(), 2u);
    EXPECT_EQ(a.n[0], 1u);
    EXPECT_EQ(a.n[1], 2u);
    unsigned bytes;
    const uint8_t* data = (const uint8_t*)BignumGetData(a.n, &bytes);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));

    const uint8_t zeros[4] = {};
    // Zero is held as no words, so leading zero words have to be trimmed on input.
    BignumSetBytes(&a.n, 4, zeros);
    EXPECT_EQ(a.n.Count(), 0u);
    BignumGetData(a.n, &bytes);
    EXPECT_EQ(bytes, 0u);
}

TEST(Bignum, SmallOperations)
{
    Num a, b;
    // Sets 34 bits from bit 3 up, bits 3 to 36, so the run crosses a word edge.
    BignumSetBits(&a.n, 3, 34);
    EXPECT_EQ(a.Hex(), "1ffffffff8");
    BignumSetBits(&a.n, 5, 0);
    EXPECT_EQ(a.n.Count(), 0u);
    BignumSetWord(&a.n, 7);
    BignumFromInt(&b.n, 9);
    EXPECT_EQ(BignumCompare(a.n, b.n), -1);
    EXPECT_EQ(BignumCompare(b.n, a.n), 1);
    BignumCopy(&a.n, b.n);
    EXPECT_EQ(BignumCompare(a.n, b.n), 0);
    BignumCopy(&a.n, a.n);
    EXPECT_EQ(a.Hex(), "9");
    BignumShiftLeft(&a.n, a.n, 0);
    EXPECT_EQ(a.Hex(), "9");
}

TEST(Bignum, BorrowedStorageIsNeverFreed)
{
    Val buffer[2] = {};
    Bignum a;
    BignumInitBuffer(&a, buffer, 2);
    BignumSetWord(&a, 5);
    EXPECT_EQ(a.m_data, buffer);
    // Sixteen bytes need four words, and the buffer has two.
    Num big("1234567890abcdef1234567890abcdef");
    BignumCopy(&a, big.n); // does not fit: moves to storage of its own
    EXPECT_NE(a.m_data, buffer);
    EXPECT_EQ(BignumCompare(a, big.n), 0);
    BignumDestroy(&a);
}

TEST(Bignum, DivisionMisuseIsFatal)
{
    Num a("1234"), zero, r;
    // Zero has no words, so the check for a nonzero top word fails.
    EXPECT_DEATH(BignumDivide(a.n, zero.n, &r.n, nullptr),
                 "b.Count\\(\\) && b\\[b.Count\\(\\) - 1\\]");
    EXPECT_DEATH(BignumDivide(a.n, a.n, &r.n, &r.n), "instance != remainder");
    // With 4-byte words the largest shift accepted here is 31.
    EXPECT_DEATH(BignumShiftLeft(&r.n, a.n, 32), "b < 8 \\* sizeof\\(Val\\)");
}

TEST(Bignum, RandomFollowsItsSeed)
{
    Num seed1("0123456789abcdeffedcba9876543210"), seed2("0123456789abcdeffedcba9876543210");
    Num r1, r2;
    BignumRandom(&r1.n, 33, &seed1.n);
    // 33 bits are one full word and one bit, so a second word can only be 1. It is absent when
    // that bit is zero.
    EXPECT_LE(r1.n.Count(), 2u);
    if (r1.n.Count() == 2) {
        EXPECT_LT(r1.n[1], 2u);
    }
    BignumRandom(&r2.n, 33, &seed2.n);
    EXPECT_EQ(r1.Hex(), r2.Hex());
    EXPECT_EQ(seed1.Hex(), seed2.Hex());

    // The seed advances: the next number differs, and again matches for the
    // same history. Two words used of four: the seed is rotated by two.
    const std::string before = seed1.Hex();
    BignumRandom(&r1.n, 512, &seed1.n);
    BignumRandom(&r2.n, 512, &seed2.n);
    EXPECT_EQ(r1.Hex(), r2.Hex());
    EXPECT_NE(seed1.Hex(), before);
    EXPECT_LE(r1.n.Count(), 16u);
    // Two words of slack, since top words that come out zero are not counted.
    EXPECT_GE(r1.n.Count(), 14u);

    // An empty seed is grown to one word first.
    Num empty, r3;
    BignumRandom(&r3.n, 64, &empty.n);
    EXPECT_EQ(empty.n.Count(), 1u);
    BignumRandom(&r3.n, 0, &empty.n);
    EXPECT_EQ(r3.n.Count(), 0u);

    Num same;
    EXPECT_DEATH(BignumRandom(&same.n, 32, &same.n), "seed != this");
}

TEST(Bignum, SystemSeedsAreFreshAndFullLength)
{
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        Num seed, exponent;
        BignumSeedFromSystem(&seed.n, 512);
        EXPECT_EQ(seed.n.Count(), 16u);
        EXPECT_NE(seed.n[15], 0u);
        BignumRandom(&exponent.n, 512, &seed.n);
        // insert reports false for a value already present, so a repeated number fails.
        EXPECT_TRUE(seen.insert(exponent.Hex()).second);
    }
}
