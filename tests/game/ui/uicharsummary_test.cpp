// Character summaries: the packed form, its short forms and the change-only
// update.
#include "game/ui/uicharsummary.h"

#include "base/rtl/byteorder.h"
#include "game/char/summaryrecord.h"
#include "game/const/constmission.h"
#include "tools/realm/realmaccounts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A packed record written field by field, as the log-in server keeps it.
std::vector<uint8_t> UicharsummaryTestBytes(unsigned count, unsigned version = 6)
{
    // The fixed part takes 37 bytes and each item 5, so counts 0, 2 and 5 give 37, 47 and 62
    // bytes. Bytes 33 to 36 are not written below and stay zero.
    std::vector<uint8_t> b(37 + 5 * count, 0);
    ByteStoreLe16(&b[0], version);
    ByteStoreLe16(&b[2], 123);        // map id
    ByteStoreLe32(&b[4], 0x41424344); // map code
    ByteStoreLe32(&b[8], 0x00012345); // appearance
    // Four words, 0x10 to 0x13, fill offsets 12 to 27. The word after them packs to 3 + 320 + 512
    // + 9216 + 16384 = 0x6743, with the level starting at bit 4 and the secondary profession at
    // bit 10.
    for (unsigned i = 0; i < 4; ++i)
        ByteStoreLe32(&b[12 + 4 * i], 0x10 + i);
    // chapter 3, level 20, pvp, secondary profession 9, flag 14
    ByteStoreLe32(&b[28], 3 | (20 << 4) | (1 << 9) | (9 << 10) | (1 << 14));
    b[32] = uint8_t(count);
    // An item is a 16-bit id, a 16-bit dye and a flags byte. Item 1 starts at offset 42 and holds
    // 1001, 0xBEE1 and 0x81.
    for (unsigned i = 0; i < count; ++i) {
        ByteStoreLe16(&b[37 + 5 * i], 1000 + i);
        ByteStoreLe16(&b[39 + 5 * i], 0xBEE0 + i);
        b[41 + 5 * i] = uint8_t(0x80 + i);
    }
    return b;
}

} // namespace

TEST(UiCharSummary, DecodesEveryFieldAndEncodesTheSameBytes)
{
    // No items, some items, and 5, the largest count the decoder takes; the next test has 6
    // refused.
    for (unsigned count : {0u, 2u, 5u}) {
        const std::vector<uint8_t> bytes = UicharsummaryTestBytes(count);
        UiCharSummary s;
        // Starts true so that the check below proves the decoder wrote false.
        bool invalid = true;
        ASSERT_TRUE(UiCharSummaryDecode(&s, unsigned(bytes.size()), bytes.data(), &invalid));
        EXPECT_FALSE(invalid);
        EXPECT_EQ(s.mapId, 123u);
        EXPECT_EQ(s.mapCode, 0x41424344u);
        EXPECT_EQ(s.appearance, 0x00012345u);
        EXPECT_EQ(s.locationId[3], 0x13u);
        EXPECT_TRUE(UiCharSummaryHasLocationId(s));
        EXPECT_EQ(s.chapter, 3u);
        EXPECT_EQ(s.level, 20u);
        EXPECT_EQ(s.pvp, 1u);
        EXPECT_EQ(s.secondaryProfession, 9u);
        EXPECT_EQ(s.flag14, 1u);
        ASSERT_EQ(s.items.Count(), count);
        uint32_t id, dye, flags;
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_TRUE(UiCharSummaryGetItem(s.items, i, &id, &dye, &flags));
            EXPECT_EQ(id, 1000 + i);
            EXPECT_EQ(dye, 0xBEE0 + i);
            EXPECT_EQ(flags, 0x80 + i);
        }
        // The index one past the end must fail and zero all three outputs, which the OR checks at
        // once. With count 0 the loop above does not run, so the zeros come from this call.
        EXPECT_FALSE(UiCharSummaryGetItem(s.items, count, &id, &dye, &flags));
        EXPECT_EQ(id | dye | flags, 0u);

        TArray<uint8_t> encoded;
        UiCharSummaryEncode(s, &encoded);
        // Must stop the test on a mismatch: std::equal takes its length from bytes alone and would
        // read past a shorter encoding.
        ASSERT_EQ(encoded.Count(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), encoded.Ptr()));
    }
}

TEST(UiCharSummary, RefusesBadRecordsAndResetsToTheEmptyValues)
{
    // Count 6 in 67 bytes, exactly 37 + 5 * 6, so the length agrees with the count and only the
    // count is out of range.
    std::vector<uint8_t> tooMany = UicharsummaryTestBytes(5);
    tooMany[32] = 6;
    tooMany.resize(37 + 30);
    const std::vector<uint8_t> full = UicharsummaryTestBytes(3);
    // 51 of 52 bytes: the last item lacks its flags byte.
    const std::vector<uint8_t> cut(full.begin(), full.end() - 1);
    // One byte short of the 37-byte fixed part.
    const std::vector<uint8_t> header(full.begin(), full.begin() + 36);
    // Well formed apart from version 7.
    const std::vector<uint8_t> newer = UicharsummaryTestBytes(0, 7);
    // A single byte is accepted as a short form when it is 0, but not when it is 6.
    const std::vector<uint8_t> one = {6};
    const std::vector<uint8_t>* cases[] = {&tooMany, &cut, &header, &newer, &one};
    for (const std::vector<uint8_t>* bytes : cases) {
        UiCharSummary s;
        // Fills the summary first, so the checks show a refusal wiping old data: chapter 3, level
        // 20 and two items must give way to the empty values.
        const std::vector<uint8_t> good = UicharsummaryTestBytes(2);
        ASSERT_TRUE(UiCharSummaryDecode(&s, unsigned(good.size()), good.data(), nullptr));
        bool invalid = true;
        EXPECT_FALSE(UiCharSummaryDecode(&s, unsigned(bytes->size()), bytes->data(), &invalid));
        // The return value reports the refusal; the flag is written false in all five cases, so it
        // cannot stand in for the result.
        EXPECT_FALSE(invalid);
        EXPECT_EQ(s.appearance, 0u);
        EXPECT_EQ(s.chapter, 1u);
        EXPECT_EQ(s.level, 0u);
        EXPECT_EQ(s.mapId, 0u);
        EXPECT_EQ(s.mapCode, UI_CHAR_SUMMARY_MAP_CODE_NONE);
        EXPECT_EQ(s.secondaryProfession, 0u);
        EXPECT_FALSE(UiCharSummaryHasLocationId(s));
        EXPECT_EQ(s.items.Count(), 0u);
    }
}

TEST(UiCharSummary, ShortFormsCarryTheAppearanceAlone)
{
    const std::vector<uint8_t> good = UicharsummaryTestBytes(2);
    UiCharSummary s;
    ASSERT_TRUE(UiCharSummaryDecode(&s, unsigned(good.size()), good.data(), nullptr));
    // In the 8-byte form the appearance comes first, low byte first, where a full record has its
    // version and map id. The trailing 9s must not turn up as a map.
    const uint8_t eight[8] = {0x78, 0x56, 0x34, 0x12, 9, 9, 9, 9};
    ASSERT_TRUE(UiCharSummaryDecode(&s, 8, eight, nullptr));
    EXPECT_EQ(s.appearance, 0x12345678u);
    EXPECT_EQ(s.mapId, 0u);
    EXPECT_EQ(s.mapCode, UI_CHAR_SUMMARY_MAP_CODE_NONE);
    EXPECT_FALSE(UiCharSummaryHasLocationId(s));
    EXPECT_EQ(s.level, 20u); // the other fields keep theirs
    EXPECT_EQ(s.items.Count(), 2u);
    const uint8_t zero = 0;
    ASSERT_TRUE(UiCharSummaryDecode(&s, 1, &zero, nullptr));
    EXPECT_EQ(s.appearance, 0u);
}

// The steps share one summary, and each relies on what the one before it stored, so their order
// matters.
TEST(UiCharSummary, UpdateStoresOnlyChanges)
{
    UiCharSummary s;
    const uint32_t ids[2] = {7, 8}, dyes[2] = {1, 2}, flags[2] = {0, 4};
    const uint32_t where[4] = {1, 2, 3, 4};
    const uint32_t map = UI_CHAR_SUMMARY_MAP_ALWAYS + 5;
    EXPECT_TRUE(UiCharSummaryUpdate(&s, 0, true, map, 0x61626364, where, 0x333, 2, 2, ids, dyes,
                                    flags, 4, 12, 0));
    EXPECT_EQ(s.mapId, map);
    EXPECT_EQ(s.locationId[2], 3u);
    // The same data again: nothing to upload.
    EXPECT_FALSE(UiCharSummaryUpdate(&s, 0, true, map, 0x61626364, where, 0x333, 2, 2, ids, dyes,
                                     flags, 4, 12, 0));
    // Location fields count only while valid.
    EXPECT_FALSE(
        UiCharSummaryUpdate(&s, 0, false, 9, 0, nullptr, 0x333, 2, 2, ids, dyes, flags, 4, 12, 0));
    EXPECT_EQ(s.mapId, map);
    // One dye differs.
    const uint32_t dyes2[2] = {1, 3};
    // The second dye goes from 2 to 3, which is enough to report a change. The zero map and null
    // location are ignored because the location is marked not valid.
    EXPECT_TRUE(
        UiCharSummaryUpdate(&s, 0, false, 0, 0, nullptr, 0x333, 2, 2, ids, dyes2, flags, 4, 12, 0));
    EXPECT_EQ(s.items[1].dye, 3u);
    // A PvP character of chapter 1 is stored without a chapter; once stored,
    // the same call changes nothing.
    EXPECT_TRUE(UiCharSummaryUpdate(&s, 1, false, 0, 0, nullptr, 0x333, 1, 0, nullptr, nullptr,
                                    nullptr, 4, 12, 0));
    // The caller passes chapter 1 but 0 is stored, so the repeat below must be compared in its
    // stored form; comparing 1 with 0 would report a change on every call.
    EXPECT_EQ(s.chapter, 0u);
    EXPECT_EQ(s.items.Count(), 0u);
    EXPECT_FALSE(UiCharSummaryUpdate(&s, 1, false, 0, 0, nullptr, 0x333, 1, 0, nullptr, nullptr,
                                     nullptr, 4, 12, 0));

    // A map whose row says so keeps the old location.
    const TConstView<ConstMissionClientData> table = ConstMissionGetClientTable();
    for (unsigned m = 0; m < table.count; ++m) {
        if (!(table[m].flags & UI_CHAR_SUMMARY_MAP_NOT_STORED))
            continue;
        const uint32_t other[4] = {9, 9, 9, 9};
        // The location is marked valid here, so only the row's flag keeps the old map. The
        // appearance still goes from 0x333 to 0x444, showing that the rest of the update goes
        // through.
        UiCharSummaryUpdate(&s, 1, true, m, 1, other, 0x444, 1, 0, nullptr, nullptr, nullptr, 4, 12,
                            0);
        EXPECT_EQ(s.mapId, map);
        EXPECT_EQ(s.appearance, 0x444u);
        break;
    }
}

TEST(SummaryRecord, PacksTheCurrentVersionOnly)
{
    SummaryRecord r = {};
    r.id = 5;
    r.kind = 0x1f; // only 4 bits are kept
    r.count = 1;
    r.first[0] = 0x12345; // 16 bits
    TArray<uint8_t> bytes;
    SummaryRecordPack(r, &bytes);
    // 37 fixed bytes plus 5 for the one entry, the same size rule as the records above.
    ASSERT_EQ(bytes.Count(), 42u);
    SummaryRecord back;
    // Starts true so that the false below must come from the unpack.
    bool upgraded = true;
    ASSERT_TRUE(SummaryRecordUnpack(bytes.Count(), bytes.Ptr(), &back, &upgraded));
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(back.kind, 0xfu);
    // Packing drops the high bits without failing: 0x12345 comes back as 0x2345, just as kind 0x1f
    // comes back as 0xf.
    EXPECT_EQ(back.first[0], 0x2345u);
    EXPECT_FALSE(SummaryRecordUnpack(1, bytes.Ptr(), &back, &upgraded));
}

// The realm's fixture characters carry summaries the client reads as they
// are: no "invalid summary" at character select, and each its own
// profession.
TEST(UiCharSummaryRealm, TheRealmsCharactersCarryValidSummaries)
{
    for (unsigned index = 0; index < 4; ++index) {
        // The string is a container of raw bytes, so its size is passed along and zero bytes
        // inside it do not end it.
        const std::string bytes = RealmCharacterSummary(index);
        UiCharSummary summary;
        bool invalid = true;
        ASSERT_TRUE(UiCharSummaryDecode(&summary, unsigned(bytes.size()), bytes.data(), &invalid));
        EXPECT_FALSE(invalid);
        // Indexes 0 to 3 must give professions 1 to 4 in that order.
        EXPECT_EQ(UiCharSummaryGetProfession(summary), 1 + index);
        EXPECT_NE(summary.secondaryProfession, UiCharSummaryGetProfession(summary));
        EXPECT_EQ(summary.chapter, 1u);
        // A reset summary also has chapter 1, but its level is 0, so this check tells a real
        // character from the empty values.
        EXPECT_GT(summary.level, 0u);
        EXPECT_EQ(summary.mapId, REALM_CHARACTER_MAP);
    }
}
