/*
 * Checks the checksum, memory and product-constant helpers against fixed expected results.
 * Arguments that must be refused run as death tests, which expect exit code 1 and match the failed
 * condition's text as a regular expression. The checksum is also compared with a bitwise loop
 * written out in the test.
 */
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlproduct.h"

#include <gtest/gtest.h>

#include <string>

TEST(CrcCompute, CheckValueAndPieces)
{
    const char* digits = "123456789";
    EXPECT_EQ(CrcCompute(0, digits, 9), 0xCBF43926u);
    // The first result seeds the second call, so "1234" followed by "56789" must equal the nine
    // digits in one call.
    EXPECT_EQ(CrcCompute(CrcCompute(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    // With no bytes the seed comes back unchanged, and a null pointer is accepted.
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(0x1234, nullptr, 0), 0x1234u);
    EXPECT_EXIT(CrcCompute(0, nullptr, 1), testing::ExitedWithCode(1), "data \\|\\| !bytes");

    // Folded 64 and 16 bytes at a time (long blocks), eight at a time and one
    // at a time agree with the bit-by-bit definition, wherever a buffer is
    // split.
    uint8_t data[700];
    for (unsigned i = 0; i < sizeof(data); ++i)
        data[i] = uint8_t(i * 37 + 11);
    // The reference inverts at start and end itself; CrcCompute is given a plain 0 instead.
    uint32_t bitwise = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        bitwise ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            bitwise = (bitwise >> 1) ^ ((bitwise & 1) ? 0xEDB88320u : 0);
    }
    bitwise = ~bitwise;
    // Splits 0 and 700 leave one piece empty.
    for (unsigned split = 0; split <= sizeof(data); ++split)
        ASSERT_EQ(CrcCompute(CrcCompute(0, data, split), data + split, sizeof(data) - split),
                  bitwise)
            << split;
}

TEST(Mem, CompareCopyAndFill)
{
    const uint8_t a[] = {1, 2, 0x80};
    const uint8_t b[] = {1, 2, 0x01};
    EXPECT_EQ(MemCmp(a, b, 3), 1); // bytes compare unsigned
    EXPECT_EQ(MemCmp(b, a, 3), -1);
    EXPECT_EQ(MemCmp(a, b, 2), 0);
    EXPECT_EQ(MemCmp(nullptr, nullptr, 0), 0);

    char buf[8] = "abcdef";
    // The ranges overlap by three bytes, so a naive forward copy would smear the first 'a'.
    MemMove(buf + 1, buf, 4);
    EXPECT_STREQ(buf, "aabcdf");
    MemCopy(buf, "xy", 2);
    EXPECT_STREQ(buf, "xybcdf");
    EXPECT_EXIT(MemCopy(buf + 1, buf, 4), testing::ExitedWithCode(1),
                "\\(dest \\+ count <= source\\) \\|\\| \\(source \\+ count <= dest\\)");
    MemSet(buf, 'z', 3);
    EXPECT_STREQ(buf, "zzzcdf");
    MemZero(buf + 3, 5);
    EXPECT_STREQ(buf, "zzz");

    void* block = MemAllocSimple(32);
    ASSERT_NE(block, nullptr);
    MemFreeSimple(block);
}

TEST(Product, IdentityConstants)
{
    EXPECT_EQ(ProductGetProgramId(), 1u);
    EXPECT_EQ(ProductGetBuild(), 37440u);
    EXPECT_EQ(std::u16string(ProductGetShortId()), u"zv1");
    EXPECT_EQ(std::u16string(ProductGetShortName()), u"Zv");
    EXPECT_EQ(std::u16string(ProductGetName()), u"Embervale");
}
