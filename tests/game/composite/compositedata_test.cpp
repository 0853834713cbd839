// The composite data file: files written by the content tool's writer,
// parsed and queried; broken ones refused, and a corrupt one in the archive
// deleted so that it is fetched again.
#include "game/composite/compositedata.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/handle.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/content/contentcomposite.h"
#include "tools/realm/realmcontent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool CompositeTestParse(const std::string& bytes)
{
    return CompositeDataParse(bytes.data(), bytes.size());
}

std::vector<uint16_t> CompositeTestIds(unsigned type, unsigned race, unsigned profession)
{
    unsigned count = 99;
    const uint16_t* ids = CompositeDataGetIds(type, race, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>();
}

// Two sets; rows: 1 a face of set 0 (both sexes' geometry and skin), 2 an
// item (type 15, profession 3) with shared geometry and a texture pair, 3
// a development item, 4 a row without files, 5 an item of type 19.
ContentCompositeData CompositeTestData()
{
    ContentCompositeData data;
    data.sets = 2;
    data.lists[{0, 1, 2}] = {1};
    data.lists[{1, 7, 3}] = {4, 1};
    data.lists[{1, 9, 5}] = {2};
    data.rows.resize(6);
    data.rows[1] = {ContentCompositeWord(2, 0, 0x029), {0x100, 0x110, 0x200}};
    data.rows[2] = {ContentCompositeWord(15, 3, 0x406, 0x4000), {0x300, 0x310, 0x320}};
    data.rows[3] = {ContentCompositeWord(16, 0, 0x400, 0x20000), {0x400}};
    data.rows[4] = {ContentCompositeWord(7, 0, 0), {}};
    data.rows[5] = {ContentCompositeWord(19, 10, 0x002), {0x500}};
    return data;
}

class CompositeDataTest : public testing::Test
{
  protected:
    void TearDown() override { CompositeDataClear(); }
};

} // namespace

TEST_F(CompositeDataTest, RowsAndQueries)
{
    ASSERT_TRUE(CompositeTestParse(ContentCompositeWrite(CompositeTestData())));
    EXPECT_EQ(CompositeDataGetSetCount(), 2u);
    unsigned rows = 0;
    const CompositeDataItem* items = CompositeDataGetItems(&rows);
    ASSERT_EQ(rows, 6u);
    EXPECT_EQ(items[1].file[0], 0x100u);
    EXPECT_EQ(items[1].file[3], 0x110u);
    EXPECT_EQ(items[1].file[5], 0x200u);
    EXPECT_EQ(items[1].file[1], 0u);
    EXPECT_EQ(CompositeDataGetItem(4)->word,
              ContentCompositeWord(7, 0, 0)); // no files, still a row
    EXPECT_EQ(CompositeDataGetItem(2)->file[10], 0x320u);

    const struct
    {
        unsigned id, type;
        bool item;
    } types[] = {{0, 20, false}, {1, 2, false},  {2, 15, true},     {3, 16, true},
                 {5, 19, true},  {6, 20, false}, {60000, 20, false}};
    for (const auto& t : types) {
        EXPECT_EQ(CompositeGetType(t.id), t.type) << t.id;
        EXPECT_EQ(CompositeIsItem(t.id), t.item) << t.id;
    }
    EXPECT_TRUE(CompositeMatches(2, 3, 15));
    EXPECT_FALSE(CompositeMatches(2, 4, 15));
    EXPECT_FALSE(CompositeMatches(2, 3, 14));
    EXPECT_FALSE(CompositeMatches(0, 0, 20));
    EXPECT_FALSE(CompositeMatches(9, 0, 20));

    EXPECT_DEATH(CompositeDataGetItem(0), "id != 0");
    EXPECT_DEATH(CompositeDataGetItem(6), "id < s_items.Count");
    EXPECT_DEATH(CompositeDataFileHasHalfSize(11), "file < arrsize");
    unsigned count;
    EXPECT_DEATH(CompositeDataGetIds(0, 0, 11, &count), "profession <");
}

TEST_F(CompositeDataTest, TypeListsFallBackToTheRaceOfTheProfessionsChapter)
{
    ASSERT_TRUE(CompositeTestParse(ContentCompositeWrite(CompositeTestData())));
    const struct
    {
        unsigned type, race, profession;
        std::vector<uint16_t> ids;
    } cases[] = {
        {2, 0, 1, {1}},    {2, 1, 1, {1}}, // empty for race 1; profession 1 has chapter 0: race 0
        {3, 0, 7, {4, 1}},                 // empty for race 0; profession 7 has chapter 2: race 1
        {3, 1, 7, {4, 1}}, {5, 1, 9, {2}},
        {5, 0, 9, {}}, // chapter 3 would be race 2, not a set of this file: race 0
        {2, 2, 1, {}}, // no such race
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompositeTestIds(c.type, c.race, c.profession), c.ids)
            << c.type << " " << c.race << " " << c.profession;
}

TEST_F(CompositeDataTest, EdgesOfTheFile)
{
    // One byte 0: no sets, no rows; every list is empty.
    ASSERT_TRUE(CompositeTestParse(std::string(1, '\0')));
    unsigned rows = 9;
    CompositeDataGetItems(&rows);
    EXPECT_EQ(rows, 0u);
    EXPECT_TRUE(CompositeTestIds(0, 0, 0).empty());
    EXPECT_EQ(CompositeGetType(1), 20u);

    const std::string good = ContentCompositeWrite(CompositeTestData());
    for (unsigned stray = 1; stray <= 3; ++stray) {
        EXPECT_TRUE(CompositeTestParse(good + std::string(stray, '\x7f'))) << stray;
        CompositeDataGetItems(&rows);
        EXPECT_EQ(rows, 6u);
    }
    const struct
    {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"empty", ContentCompositeBreakBytes(good, CONTENT_COMPOSITE_EMPTY)},
        {"list cut", ContentCompositeBreakBytes(good, CONTENT_COMPOSITE_LIST_CUT)},
        {"row cut", ContentCompositeBreakBytes(good, CONTENT_COMPOSITE_ROW_CUT)},
        {"sets without lists", std::string(1, '\x03')},
    };
    for (const auto& b : broken) {
        ASSERT_TRUE(CompositeTestParse(good));
        EXPECT_FALSE(CompositeTestParse(b.bytes)) << b.name;
        // Nothing of the earlier file stays.
        CompositeDataGetItems(&rows);
        EXPECT_EQ(rows, 0u) << b.name;
        EXPECT_EQ(CompositeDataGetSetCount(), 0u) << b.name;
    }
}

TEST_F(CompositeDataTest, ManifestFilesSkipUnknownAndDevelopmentRows)
{
    ASSERT_TRUE(CompositeTestParse(ContentCompositeWrite(CompositeTestData())));
    // A face is logged but handled; 0, 3 (development) and ids past the
    // rows add nothing.
    const uint32_t ids[] = {2, 0, 3, 1, 6, 0xffffffffu, 5};
    std::vector<uint32_t> files = {7};
    CompositeEnumFiles(arrsize(ids), ids, &files);
    EXPECT_EQ(files, (std::vector<uint32_t>{7, 0x300, 0x310, 0x320, 0x100, 0x110, 0x200, 0x500}));

    // Every row but the development one, half-size versions where a slot
    // has one.
    files.clear();
    CompositeEnumAllFiles(&files);
    EXPECT_EQ(files, (std::vector<uint32_t>{0x100, 0x111, 0x200, 0x301, 0x311, 0x320, 0x501}));
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(CompositeDataFileHasHalfSize(slot), slot % 5 != 0 ? 1u : 0u) << slot;
}

class CompositeArchiveTest : public CMdlArchiveTest
{
  protected:
    void TearDown() override
    {
        CompositeDataClear();
        CMdlArchiveTest::TearDown();
    }
};

TEST_F(CompositeArchiveTest, ACorruptFileIsDeletedFromTheArchive)
{
    auto store = [](const std::string& bytes) {
        unsigned err = 0;
        HFile file = FileOpenById(COMPOSITE_DATA_FILE_ID, FILE_OPEN_WRITE, &err);
        ASSERT_TRUE(file) << err;
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    };
    char16_t name[FILE_ID_NAME_CHARS];
    CompositeFileIdToName(COMPOSITE_DATA_FILE_ID, name, FILE_ID_NAME_CHARS);

    const char* reason = nullptr;
    EXPECT_FALSE(CompositeStartup(&reason));
    EXPECT_STREQ(reason, "Failed to open composite data file");

    const std::string good = ContentCompositeWrite(ContentCompositeSample(200, 3));
    store(good);
    EXPECT_TRUE(CompositeStartup(&reason));
    unsigned rows = 0;
    CompositeDataGetItems(&rows);
    EXPECT_EQ(rows, 200u);

    store(ContentCompositeBreakBytes(good, CONTENT_COMPOSITE_ROW_CUT));
    EXPECT_FALSE(CompositeStartup(&reason));
    EXPECT_STREQ(reason, "Failed to parse composite data file (corrupt)");
    EXPECT_FALSE(FileExists(name));
    CompositeDataGetItems(&rows);
    EXPECT_EQ(rows, 0u);
}

// The realm's content carries a file the client parses, also where the
// content's base set names the file's base id itself (the program's base
// set does): the generated item of that id takes the file's bytes.
TEST(CompositeRealmContent, TheBaseSetsItemCarriesAParsableFile)
{
    for (const std::vector<uint32_t>& baseIds :
         {std::vector<uint32_t>{}, std::vector<uint32_t>{100, COMPOSITE_DATA_FILE_ID, 200}}) {
        RealmContentOptions options;
        options.compositeData = true;
        options.files = 3;
        options.baseIds = baseIds;
        const RealmContent content = RealmContentBuild(options);
        unsigned found = 0;
        for (const RealmContentItem& item : content.items) {
            if (item.baseId != COMPOSITE_DATA_FILE_ID)
                continue;
            ++found;
            const std::string& bytes = content.files.at(item.fileId);
            EXPECT_TRUE(CompositeDataParse(bytes.data(), bytes.size()));
        }
        EXPECT_EQ(found, 1u);
        CompositeDataClear();
    }
}
