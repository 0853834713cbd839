// The summary record: the current version written and read back, and the
// older versions upgraded step by step on reading.
#include "game/char/summaryrecord.h"

#include "base/rtl/byteorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record of an older version: version, value E, value F, id, key, and
// entries of the first and second value; version 3 puts a dropped word
// before the key and the entries right after the count.
std::vector<uint8_t> SummaryOld(unsigned version, uint32_t bits, uint32_t id,
                                std::vector<std::pair<uint16_t, uint16_t>> entries)
{
    // The version 3 head ends right after the count byte at offset 32, giving 33 bytes. In the
    // other layouts the entries start at 37, and offsets 33 to 36 stay zero.
    std::vector<uint8_t> b(version == 3 ? 33 : 37, 0);
    ByteStoreLe16(&b[0], version);
    ByteStoreLe16(&b[2], 0x1234);
    ByteStoreLe32(&b[4], 0xCAFEF00D);
    ByteStoreLe32(&b[8], id);
    // The key takes 16 bytes: offsets 16 to 31 in version 3, and 12 to 27 otherwise, where the
    // bits word follows at 28. Both layouts therefore reach the count at the same offset.
    const unsigned keyAt = version == 3 ? 16 : 12;
    if (version == 3)
        ByteStoreLe32(&b[12], 0xDEADBEEF);
    for (unsigned i = 0; i < 4; ++i)
        ByteStoreLe32(&b[keyAt + 4 * i], 0x11111111u * (i + 1));
    if (version != 3)
        ByteStoreLe32(&b[28], bits);
    b[32] = uint8_t(entries.size());
    for (auto [first, second] : entries) {
        // The offsets are worked out again from the new size after each resize, since growing the
        // vector may move its storage.
        b.resize(b.size() + 4);
        ByteStoreLe16(&b[b.size() - 4], first);
        ByteStoreLe16(&b[b.size() - 2], second);
    }
    // A version 3 record without entries has 33 bytes and is padded to 37. One entry already
    // brings it to 37, so longer records are left as they are.
    if (b.size() < 37)
        b.resize(37, 0);
    return b;
}

} // namespace

TEST(SummaryRecordCodec, VersionSixRoundTrips)
{
    SummaryRecord r = {};
    r.id = 0x12345678;
    r.kind = 15;
    for (unsigned i = 0; i < 4; ++i)
        r.key[i] = 0xA0000000u + i;
    r.count = 5;
    // The values need the full width of their fields: 16 bits for the first and second, 8 bits for
    // the third. That makes five bytes per entry.
    for (unsigned i = 0; i < 5; ++i)
        r.first[i] = 0xFFFF - i, r.second[i] = 0x8000 + i, r.third[i] = 0xF0 + i;
    r.valueD = 31;
    r.valueE = 65535;
    r.valueF = 0xFFFFFFFF;
    r.flagG = 1;
    r.valueH = 15;
    r.flagI = 1;
    TArray<uint8_t> bytes;
    SummaryRecordPack(r, &bytes);
    // The head takes 37 bytes and the five entries take 25, so 62 bytes in all.
    ASSERT_EQ(bytes.Count(), 37u + 25u);
    SummaryRecord back;
    // Starts as true, so the check for false below proves that the unpacking wrote it.
    bool upgraded = true;
    ASSERT_TRUE(SummaryRecordUnpack(bytes.Count(), bytes.Ptr(), &back, &upgraded));
    EXPECT_FALSE(upgraded);
    // Compares the whole object as raw bytes, any padding included. The target starts
    // uninitialised, so a byte the unpacking left unset could make this fail.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    // A count of 6, or one entry short, is refused.
    bytes[32] = 6;
    EXPECT_FALSE(SummaryRecordUnpack(bytes.Count(), bytes.Ptr(), &back, &upgraded));
    // The right count goes back in, so that the missing last byte is the one thing wrong with the
    // next call.
    bytes[32] = 5;
    EXPECT_FALSE(SummaryRecordUnpack(bytes.Count() - 1, bytes.Ptr(), &back, &upgraded));
}

TEST(SummaryRecordCodec, OlderVersionsAreUpgraded)
{
    // Version 3 carries no bits word, so its kind is expected from the id: the number from bit 20
    // upwards gives kind 2 for 7 and 8, and kind 1 for 9.
    const struct
    {
        unsigned version;
        // Kind sits in bits 0 to 3, value D in 4 to 8, flag G in bit 9 and value H in 10 to 13.
        // The version 4 word is 0xFFFF0F15, which reads as 5, 17, 1 and 3; the version 5 word is
        // 0x5009, which reads as 9, 0, 0 and 4.
        uint32_t bits; // versions 4 and 5
        uint32_t id;
        uint32_t kind, valueD, flagG, valueH;
    } cases[] = {
        {3, 0, 8u << 20 | 0x55, 2, 0, 0, 0}, // profession 8: kind 2
        {3, 0, 7u << 20, 2, 0, 0, 0},
        {3, 0, 9u << 20, 1, 0, 0, 0},
        // bit 14 is not defined in version 4; bits above it are dropped.
        {4, 0xFFFF0000u | 3u << 10 | 1u << 9 | 17u << 4 | 5, 1, 5, 17, 1, 3},
        {5, 4u << 10 | 1u << 14 | 9, 1, 9, 0, 0, 4},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> b = SummaryOld(c.version, c.bits, c.id, {{7, 8}, {0xFFFF, 1}});
        SummaryRecord r;
        bool upgraded = false;
        ASSERT_TRUE(SummaryRecordUnpack(unsigned(b.size()), b.data(), &r, &upgraded)) << c.version;
        EXPECT_TRUE(upgraded);
        EXPECT_EQ(r.valueE, 0x1234u);
        EXPECT_EQ(r.valueF, 0xCAFEF00Du);
        EXPECT_EQ(r.id, c.id);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(r.key[i], 0x11111111u * (i + 1)) << c.version;
        EXPECT_EQ(r.kind, c.kind) << c.version << " " << c.id;
        EXPECT_EQ(r.valueD, c.valueD);
        EXPECT_EQ(r.flagG, c.flagG);
        EXPECT_EQ(r.valueH, c.valueH);
        // Only the version 5 word sets bit 14. The records of versions 3 and 4 must come out with
        // the flag set even though they do not carry it.
        EXPECT_EQ(r.flagI, 1u);
        // Stops the test here on a wrong count, before entries that may not have been filled are
        // read.
        ASSERT_EQ(r.count, 2u);
        EXPECT_EQ(r.first[0], 7u);
        EXPECT_EQ(r.second[0], 8u);
        EXPECT_EQ(r.first[1], 0xFFFFu);
        EXPECT_EQ(r.second[1], 1u);
        // Old entries have no third value. The OR is zero only when both are zero.
        EXPECT_EQ(r.third[0] | r.third[1], 0u);
    }
}

TEST(SummaryRecordCodec, BadRecordsAreRefused)
{
    // Both records are 45 bytes long: 37 plus two entries here, and 33 plus three entries for
    // version 3. The cases cut a single byte, which is enough to leave the last entry incomplete.
    const std::vector<uint8_t> v5 = SummaryOld(5, 0, 1, {{1, 2}, {3, 4}});
    std::vector<uint8_t> v3 = SummaryOld(3, 0, 1, {{1, 2}, {3, 4}, {5, 6}});
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte", {6}},
        {"version 7", {7, 0, 0, 0}},
        {"version 2", SummaryOld(3, 0, 1, {}) /* patched below */},
        {"version 5 one entry short", {v5.begin(), v5.end() - 1}},
        {"version 3 one entry short", {v3.begin(), v3.end() - 1}},
        {"version 3 shorter than its head", {v3.begin(), v3.begin() + 36}},
        {"version 4 counting six",
         SummaryOld(4, 0, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}})},
    };
    // The version 4 case holds all six of its entries, 61 bytes, so its length agrees with its
    // count and the count itself has to be refused.
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // The table is const, so the version's low byte is changed in the copy. The comparison
        // goes through std::string to compare the text and not the pointers.
        if (std::string(c.what) == "version 2")
            bytes[0] = 2;
        SummaryRecord r;
        bool upgraded = true;
        EXPECT_FALSE(SummaryRecordUnpack(unsigned(bytes.size()), bytes.data(), &r, &upgraded))
            << c.what;
    }
}
