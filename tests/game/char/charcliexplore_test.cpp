// The world-map records played from the realm's scripts into the character
// client.
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliexploreint.h"
#include "tests/game/char/charcliplay.h"

#include "engine/text/text.h"
#include "game/download/dnapi.h"

namespace {

// Flat record of the request calls. It outlives a test, so a test that reads it has to clear it
// first.
std::vector<uint32_t> s_requested;

// Matches the `request` hook of DownloadFileCliOps, a plain function pointer with no context
// argument, so it can only report through the file-level vector.
uint32_t CharcliexploreTestRequest(const uint32_t* ids, unsigned count, uint32_t flags)
{
    // The ids go in first and the call's flags after them, so a call with one id leaves a pair:
    // id, flags.
    s_requested.insert(s_requested.end(), ids, ids + count);
    s_requested.push_back(flags);
    return 1;
}

class CharCliExplore : public CCharCliPlayTest
{
  protected:
    // The base fixture runs this reset before and after each test, so no map, marker or title
    // carries over to the next one.
    CharCliExplore() : CCharCliPlayTest(CharCliExploreReset) {}
};

} // namespace

// Two whole bands of 16 rows decode; the bits of a word a band leaves
// unfinished and the rows past the last whole band stay 0; the cells at the
// corners are marked 3 x 3, cut at the edges.
TEST_F(CharCliExplore, ExplorationBandsAndMarks)
{
    CharCliPlayFile("char-explore-map.txt");
    const CharCliMapDims dims = CharCliGetAccumMapDims();
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 40u);
    unsigned count = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&count);
    // A row of 64 cells takes two 32-bit words, and 40 rows make 80. Cell (x, y) is bit x % 32 of
    // word y * 2 + x / 32.
    ASSERT_EQ(count, 80u);
    std::vector<uint32_t> expected(80, 0);
    expected[0] = 0x8 | 0x3; // the one bit of band 0, and (0, 0), (1, 0)
    expected[2] = 0x3;       // (0, 1), (1, 1)
    // Words 32 and 33 are row 16, the first row of the second band, with all 64 cells set.
    expected[32] = expected[33] = 0xFFFFFFFF;
    // Row 38 starts at word 76, so columns 32 to 63 are in word 77, where bits 30 and 31 are
    // columns 62 and 63.
    expected[77] = expected[79] = 0xC0000000; // (62, 38), (63, 38), (62, 39), (63, 39)
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + count), expected);
    EXPECT_EQ(CharCliPlayUiOf(CHAR_UI_MSG_CELLS_EXPLORED).size(),
              2u); // not the one before the header
}

TEST_F(CharCliExplore, ProgressMarkersTitlesAndFactions)
{
    CharCliPlayFile("char-explore-map.txt");
    EXPECT_EQ(CharCliMapTestVisited(0), 3u);
    EXPECT_EQ(CharCliMapTestVisited(876), 2u);
    EXPECT_EQ(CharCliMapTestCompleted(1), 1u);
    EXPECT_EQ(CharCliMapTestCompleted(40), 2u);
    EXPECT_EQ(CharCliMapTestCompleted(5000), 0u);
    EXPECT_EQ(CharCliGetProgressBits(4), (std::vector<uint32_t>{0, 0, 0, 0x10}));
    // An empty set replaces the stored one, so map 0 drops from 3 to 0.
    CharCliPlay("send 0x94 0 0");
    EXPECT_EQ(CharCliMapTestVisited(0), 0u);

    CharCliMarker marker;
    ASSERT_TRUE(CharCliMarkerGet(3, &marker));
    EXPECT_EQ(marker.x, 1.5f);
    EXPECT_EQ(marker.plane, 7u);
    EXPECT_EQ(marker.byteValue, 4u);
    EXPECT_EQ(marker.value1, 100u);
    EXPECT_EQ(marker.value2, 300u);
    EXPECT_EQ(std::u16string(marker.name), u"\u0105");
    EXPECT_FALSE(CharCliMarkerGet(6, &marker));
    // The record still held marker 3, so the 0 shows that a failed lookup clears it.
    EXPECT_EQ(marker.markerId, 0u);
    EXPECT_FALSE(CharCliMarkerGet(100000, &marker));
    unsigned iter = 0;
    ASSERT_TRUE(CharCliMarkerEnum(&iter, &marker));
    EXPECT_EQ(marker.markerId, 3u);
    EXPECT_FALSE(CharCliMarkerEnum(&iter, &marker));
    // This counts announcements, not markers: five were sent although the enumeration above finds
    // only marker 3.
    EXPECT_EQ(CharCliPlayUiOf(CHAR_UI_MSG_MARKER_CHANGED).size(), 5u); // not for marker 5

    EXPECT_EQ(CharCliTitleGetProgress(2), 9u);
    EXPECT_EQ(CharCliTitleGetProgress(7), 0u);
    EXPECT_EQ(CharCliTitleFindNext(0), 2);
    // -1 means no title is left from that index on.
    EXPECT_EQ(CharCliTitleFindNext(3), -1);
    EXPECT_EQ(std::u16string(CharCliTitleGetRankName(2)), u"\u0106");
    EXPECT_EQ(CharCliTitleGetProgressName(0), nullptr);
    EXPECT_EQ(CharCliPlayUiOf(0x10000065).size(), 2u);
    EXPECT_EQ(std::u16string(CharCliTitleGetName(2, 0, false)), u"\u0105");
    const std::u16string ranked = CharCliTitleGetName(2, 0, true);
    EXPECT_TRUE(TextValidateCoded(ranked.c_str()));
    EXPECT_NE(ranked, CharCliTitleGetName(2, 1, true));

    EXPECT_EQ(CharCliGetFactionBits(), (std::vector<uint32_t>{3, 0x100}));
    EXPECT_EQ(CharCliPlayUiOf(0x10000154).size(), 1u);
}

// A file the server asks for twice is requested once.
TEST_F(CharCliExplore, FileRequestsAreKeptOnce)
{
    DownloadFileCliOps ops = {};
    ops.request = CharcliexploreTestRequest;
    DownloadSetFileCliOps(&ops);
    s_requested.clear();
    CharCliPlay("send 0x69 9\nsend 0x69 5\nsend 0x69 9\n");
    // `ops` is a local, so the hook is taken out before it goes out of scope.
    DownloadSetFileCliOps(nullptr);
    // The kept list is in ascending order, while the requests below went out in order of arrival,
    // 9 before 5.
    EXPECT_EQ(CharCliGetFileRequests(), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{9, 2 | FILECLI_FLAG_NO_DEPENDENCIES, 5,
                                                  2 | FILECLI_FLAG_NO_DEPENDENCIES}));
}

TEST_F(CharCliExplore, BadValuesAreDropped)
{
    CharCliPlayFile("char-explore-bad.txt");
    const CharCliMapDims dims = CharCliGetAccumMapDims();
    // The size stays at 32 x 16 after the bad messages, yet no cell is announced as explored.
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 16u);
    EXPECT_TRUE(CharCliPlayUiOf(CHAR_UI_MSG_CELLS_EXPLORED).empty());
    EXPECT_EQ(CharCliTitleGetCount(), 0u);
    EXPECT_EQ(CharCliTitleGetEntryCount(), 0u);
    EXPECT_TRUE(CharCliGetProgressBits(0).empty());
    EXPECT_TRUE(CharCliGetProgressBits(4).empty());
    CharCliMarker marker;
    EXPECT_TRUE(CharCliMarkerGet(1, &marker));
    EXPECT_FALSE(CharCliMarkerGet(4096, &marker));
}
