// The dependency table: loading, the dependency sort and id lists.
#include "net/filecli/fcdep.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Builds small dependency tables as word arrays and checks how they load, sort and turn into id
// lists. This helper writes a leading version word of 0, then each record as file id, base id and
// dependencies, closed by a 0. Load stores a table for the whole process and SortBases sorts
// against it, so a table must be loaded first, and the fixture frees it after each test. Id lists
// are read straight from the words without storing anything.
std::vector<uint32_t> Table(std::initializer_list<std::vector<uint32_t>> records)
{
    std::vector<uint32_t> words = {0};
    for (const auto& r : records) {
        words.insert(words.end(), r.begin(), r.end());
        words.push_back(0);
    }
    return words;
}

unsigned Load(const std::vector<uint32_t>& words)
{
    // The size is passed in bytes, four per word.
    return FcDepLoad(uint32_t(words.size() * 4), words.data());
}

std::vector<uint32_t> SortBases(std::initializer_list<uint32_t> bases, bool noDeps,
                                unsigned* result = nullptr)
{
    TArray<FcDepEntry> entries;
    // The file id is left at 0, since the sort fills it in from the table.
    for (uint32_t b : bases)
        entries.Push({0, b});
    FcDepSortContext* context = nullptr;
    unsigned r = FcDepSort(&entries, &context, noDeps);
    // The context is released after a failed sort as well.
    FcDepSortFree(context);
    if (result)
        *result = r;
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < entries.Count(); ++i)
        out.push_back(entries[i].baseId);
    return out;
}

class FcDepTest : public testing::Test
{
  protected:
    void TearDown() override { FcDepFree(); }
};

TEST_F(FcDepTest, LoadErrors)
{
    struct Case
    {
        std::vector<uint32_t> words;
        unsigned bytes; // 0: all words
        unsigned result;
    } cases[] = {
        {{0}, 0, FCDEP_OK},
        {{0}, 3, FCDEP_ERROR_SHORT},
        {{1}, 0, FCDEP_ERROR_VERSION},
        {{0, 5}, 0, FCDEP_ERROR_SHORT},
        {{0, 0, 0x2000, 0}, 0, FCDEP_ERROR_FILE_ID},
        {{0, 0x3000, 0, 0}, 0, FCDEP_ERROR_BASE_ID},
        {{0, 0x3000, 0x2000, 0x2001}, 0, FCDEP_ERROR_TERMINATOR},
        {{0, 0x3000, 0x2000, 0, 0x3001, 0x2000, 0}, 0, FCDEP_ERROR_DUPLICATE},
    };
    // The cases break one rule each. Three bytes are too few for the version word, {0, 5} stops
    // inside a record, and the list ending in 0x2001 lacks its closing 0.
    for (const Case& c : cases) {
        unsigned bytes = c.bytes ? c.bytes : unsigned(c.words.size() * 4);
        EXPECT_EQ(FcDepLoad(bytes, c.words.data()), c.result) << c.words.size();
        // Frees whatever was loaded, so the next case starts from an empty table.
        FcDepFree();
    }
}

TEST_F(FcDepTest, DependenciesComeFirstAndOnce)
{
    // A needs B, B needs C; D needs A and C.
    ASSERT_EQ(
        Load(Table({{0x10A, 0xA, 0xB}, {0x10B, 0xB, 0xC}, {0x10C, 0xC}, {0x10D, 0xD, 0xA, 0xC}})),
        FCDEP_OK);
    // A pulls in B and B pulls in C, which gives C, B, A. C was also asked for, but it is already
    // placed and is not repeated.
    EXPECT_EQ(SortBases({0xA, 0xC}, false), (std::vector<uint32_t>{0xC, 0xB, 0xA}));
    // Without dependencies the entries keep the order in which they were asked for.
    EXPECT_EQ(SortBases({0xA, 0xC}, true), (std::vector<uint32_t>{0xA, 0xC}));
    EXPECT_EQ(SortBases({0xD}, false), (std::vector<uint32_t>{0xC, 0xB, 0xA, 0xD}));
    // Unknown base ids are dropped.
    EXPECT_EQ(SortBases({0x99, 0xB}, false), (std::vector<uint32_t>{0xC, 0xB}));

    TArray<FcDepEntry> entries;
    FcDepSortContext* context = nullptr;
    entries.Push({0, 0xB});
    ASSERT_EQ(FcDepSort(&entries, &context, false), FCDEP_OK);
    ASSERT_EQ(entries.Count(), 2u);
    EXPECT_EQ(entries[1].fileId, 0x10Bu); // file ids come from the table
    // The context is reused.
    entries.Clear();
    entries.Push({0, 0xC});
    ASSERT_EQ(FcDepSort(&entries, &context, false), FCDEP_OK);
    // C was already placed in the first sort; a context that still remembered it would give 0
    // entries here instead of 1.
    EXPECT_EQ(entries.Count(), 1u);
    FcDepSortFree(context);

    TArray<FcDepEntry> all;
    FcDepGetAll(&all);
    ASSERT_EQ(all.Count(), 4u);
    EXPECT_EQ(all[0].baseId, 0xAu);
    EXPECT_EQ(all[3].baseId, 0xDu);
}

TEST_F(FcDepTest, CorruptTablesFailTheSortInsteadOfLooping)
{
    // A missing dependency record, and a cycle A -> B -> A.
    ASSERT_EQ(Load(Table({{0x10A, 0xA, 0xB}, {0x10B, 0xB, 0xA}, {0x10E, 0xE, 0x77}, {0x10F, 0xF}})),
              FCDEP_OK);
    unsigned result = 0;
    EXPECT_TRUE(SortBases({0xE}, false, &result).empty());
    // A dependency without a record is an error, unlike an unknown id in the request, which is
    // dropped.
    EXPECT_EQ(result, FCDEP_ERROR_MISSING);
    // F alone would sort, but the cycle behind A fails the whole request and leaves the list
    // empty.
    EXPECT_TRUE(SortBases({0xF, 0xA}, false, &result).empty());
    EXPECT_EQ(result, FCDEP_ERROR_CYCLE);
    // Nothing stays marked: the healthy part still sorts.
    EXPECT_EQ(SortBases({0xF}, false, &result), (std::vector<uint32_t>{0xF}));
    EXPECT_EQ(result, FCDEP_OK);
    // A diamond is no cycle.
    FcDepFree();
    ASSERT_EQ(Load(Table({{1, 0xA, 0xB, 0xC}, {2, 0xB, 0xD}, {3, 0xC, 0xD}, {4, 0xD}})), FCDEP_OK);
    // D is reached through both B and C yet appears once. C comes before B although it is listed
    // after it, so the test also fixes the order among dependencies.
    EXPECT_EQ(SortBases({0xA}, false, &result), (std::vector<uint32_t>{0xD, 0xC, 0xB, 0xA}));
}

TEST_F(FcDepTest, IdListIsSortedByBaseId)
{
    std::vector<uint32_t> words = Table({{1, 0x50}, {2, 0x10, 0x50}, {3, 0x30}, {4, 0x20}});
    TArray<FcDepEntry> list;
    ASSERT_EQ(FcDepReadIdList(uint32_t(words.size() * 4), words.data(), &list), FCDEP_OK);
    // Four records and an end entry with base id 0xFFFFFFFF, which sorts last. The dependency 0x50
    // of the second record adds no entry.
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list[0].baseId, 0x10u);
    EXPECT_EQ(list[0].fileId, 2u);
    EXPECT_EQ(list[3].baseId, 0x50u);
    EXPECT_EQ(list[4].baseId, 0xFFFFFFFFu);
    EXPECT_TRUE(FcDepIsEmpty()); // nothing stored
    // The words end right after a file id. On failure the list is emptied, so the earlier entries
    // do not survive.
    std::vector<uint32_t> bad = {0, 1};
    EXPECT_EQ(FcDepReadIdList(8, bad.data(), &list), FCDEP_ERROR_SHORT);
    EXPECT_EQ(list.Count(), 0u);

    // Larger lists with repeats sort too.
    std::vector<FcDepEntry> many;
    for (uint32_t i = 0; i < 500; ++i)
        many.push_back({i, (i * 7919u) % 97u});
    FcDepSortIdList(many.data(), unsigned(many.size()));
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_LE(many[i - 1].baseId, many[i].baseId);
}

} // namespace
