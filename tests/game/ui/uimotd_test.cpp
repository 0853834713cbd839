// The message of the day: flag tokens and the client's mask, the file's
// sections, the calendar windows, the weekly picks and the panel.
#include "game/ui/uimotd.h"

#include "engine/controls/ctlframelist.h"
#include "tests/game/ui/uicardtest.h"

namespace {

// Seconds since 2001-01-01 UTC of some instants (worked out independently).
const uint32_t AT_2027_01_24_2000 = 822513600;
// Day 9496 of the epoch at noon: 26 years of 365 days plus the 6 leap days from 2004 to 2024, and
// then 43200 seconds. The next constant is exactly 86400 less, so the pair straddles the new year.
const uint32_t AT_2027_01_01_1200 = 820497600;
const uint32_t AT_2026_12_31_1200 = 820411200;
const uint32_t AT_2027_12_12_2000 = 850334400;
// Exactly 21 days after the constant above. The two are the bounds of calendar row 3 for 2027, and
// this one is also where row 4 of 2028 ends.
const uint32_t AT_2028_01_02_2000 = 852148800;
const uint32_t AT_2028_02_29_0000 = 857088000;

// Picks that select no weekly row.
const uint32_t NO_PICK = 1;

// Calendar and weekly rows carry a text id as their header, so the ids in order are enough to tell
// which rows were collected.
std::vector<uint32_t> HeaderIds(const std::vector<ActMotdItem>& items)
{
    std::vector<uint32_t> ids;
    for (const ActMotdItem& item : items)
        ids.push_back(item.headerId);
    return ids;
}

// Keeps only the items whose header is literal text from the file. Rows that name a text id are
// skipped, so the file's sections can be compared alone.
std::vector<std::u16string> Headers(const std::vector<ActMotdItem>& items)
{
    std::vector<std::u16string> headers;
    for (const ActMotdItem& item : items)
        if (item.headerId == ACT_MOTD_TEXT_AS_IS)
            headers.push_back(item.header);
    return headers;
}

// One section for each rule: no flags, all tokens required (exact), one token enough (partial,
// here split by a tab), the chatfilter section that stays out although it has no flags, and a
// misspelled token that drops its section.
const char16_t MOTD_FILE[] = u"[All]\n"
                             u"header=For everybody\n"
                             u"text=Hello\n"
                             u"[GermanEurope]\n"
                             u"exact=LangGerman LocEurope\n"
                             u"header=German in Europe\n"
                             u"[AmericaOrEurope]\n"
                             u"partial=LocAmerica\tLocEurope\n"
                             u"header=America or Europe\n"
                             u"[chatfilter]\n"
                             u"header=Not shown\n"
                             u"[Misspelled]\n"
                             u"exact=LangGerman LocEurop\n"
                             u"header=Dropped\n";

} // namespace

class UiMotdTest : public UiCardTest
{
};

TEST_F(UiMotdTest, FlagTokensParseInAnyCaseAndAnUnknownOneFailsTheValue)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        // Language n is bit n and territory n is bit 16 + n, so LangGerman (3) with LocEurope (2)
        // gives 0x8 | 0x40000 = 0x40008. Read only when ok is true.
        uint32_t mask;
    } cases[] = {
        {u"", true, 0},
        {u"  \t ", true, 0},
        {u"LangEnglish", true, 0x1},
        {u"langgerman\tLOCEUROPE", true, 0x40008},
        {u"LangRussian LocCHN LangCHS", true, 0x400480},
        {u"LangEnglish LangKlingon", false, 0},
    };
    for (const Case& c : cases) {
        // A nonzero start value, so that a successful parse of an empty text has to write the 0
        // itself.
        uint32_t mask = 0xdead;
        EXPECT_EQ(ActMotdParseFlags(c.text, &mask), c.ok);
        if (c.ok) {
            EXPECT_EQ(mask, c.mask);
        }
    }
    EXPECT_EQ(Logged("Unknown flag token 'LangKlingon' in MotD file"), 1u);
}

TEST_F(UiMotdTest, TheMaskTakesOnlyTerritoriesZeroToSixAndLanguagesZeroToTen)
{
    uint32_t mask = 0;
    ASSERT_TRUE(ActMotdClientMask(2, 3, &mask));
    EXPECT_EQ(mask, 0x40008u);
    ASSERT_TRUE(ActMotdClientMask(-1, 0, &mask)) << "an unknown territory counts as 0";
    // Territory 0 is bit 16 and language 0 is bit 0.
    EXPECT_EQ(mask, 0x10001u);
    ASSERT_TRUE(ActMotdClientMask(6, 10, &mask));
    EXPECT_EQ(mask, 0x400400u);
    // No shift past bit 31 and no language bit on a territory bit.
    for (auto [territory, language] :
         {std::pair{7, 0u}, {16, 0u}, {40, 0u}, {-2, 0u}, {0, 11u}, {0, 16u}, {0, 40u}}) {
        EXPECT_FALSE(ActMotdClientMask(territory, language, &mask)) << territory << " " << language;
        // The mask still holds 0x400400 from the call above, so the first refusal shows that a
        // failed call clears it. Territory 16 would need bit 32, and language 16 would land on
        // territory 0's bit.
        EXPECT_EQ(mask, 0u);
    }
}

TEST_F(UiMotdTest, SectionsShowByTheirTokensInFileOrderAndTheFirstItemStartsExpanded)
{
    // A time outside every calendar window, no weekly pick.
    const uint32_t now = AT_2028_02_29_0000;
    struct Case
    {
        int32_t territory;
        unsigned language;
        std::vector<std::u16string> shown;
    } cases[] = {
        {2, 3, {u"For everybody", u"German in Europe", u"America or Europe"}},
        {2, 0, {u"For everybody", u"America or Europe"}},
        {0, 3, {u"For everybody", u"America or Europe"}},
        {1, 3, {u"For everybody"}},
    };
    for (const Case& c : cases) {
        uint32_t mask = 0;
        ASSERT_TRUE(ActMotdClientMask(c.territory, c.language, &mask));
        std::vector<ActMotdItem> items;
        ActMotdCollect(MOTD_FILE, mask, now, NO_PICK, NO_PICK, &items);
        // With territory 0 and language 3 the mask is 0x10008: LangGerman matches but LocEurope
        // does not, so the exact section is left out, while LocAmerica alone satisfies the partial
        // one.
        EXPECT_EQ(Headers(items), c.shown) << c.territory << " " << c.language;
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(items[0].expanded);
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(items[i].expanded);
    }
    // The file is parsed anew on each collect, so the bad token is logged once for each of the
    // four cases.
    EXPECT_EQ(Logged("Unknown flag token 'LocEurop' in MotD file"), 4u);

    // Without the file the calendar and the weekly rows remain.
    std::vector<ActMotdItem> items;
    // Picks 24 and 9 each select a weekly row, and the time lies in a calendar window, so both
    // kinds appear and their order shows: calendar first, then the weekly rows.
    ActMotdCollect(nullptr, 0x10001, AT_2027_01_01_1200, 24, 9, &items);
    EXPECT_EQ(HeaderIds(items), (std::vector<uint32_t>{99859, 100075, 100065}));
    EXPECT_TRUE(items[0].expanded);
}

TEST_F(UiMotdTest, CalendarWindowsExcludeTheirBoundsAndSpanTheNewYear)
{
    uint32_t start = 0, end = 0;
    // The row's month, day and hour are placed in the year passed in, so the same row gives other
    // seconds for another year.
    ActMotdCalendarWindow(0, 2027, &start, &end);
    EXPECT_EQ(start, AT_2027_01_24_2000);
    ActMotdCalendarWindow(3, 2027, &start, &end);
    EXPECT_EQ(start, AT_2027_12_12_2000);
    EXPECT_EQ(end, AT_2028_01_02_2000) << "the year-end row ends in the next year";
    EXPECT_EQ(ActMotdYearOf(AT_2026_12_31_1200), 2026u);
    EXPECT_EQ(ActMotdYearOf(AT_2027_01_01_1200), 2027u);

    struct Case
    {
        // The windows are worked out for the year of this time. Early January is therefore covered
        // by row 4 and late December by row 3; both show header 99859, so the turn of the year has
        // no gap.
        uint32_t now;
        std::vector<uint32_t> headers;
    } cases[] = {
        {AT_2027_01_01_1200, {99859}},     // row 4
        {AT_2026_12_31_1200, {99859}},     // row 3
        {AT_2027_01_24_2000, {}},          // row 0's start
        {AT_2027_01_24_2000 + 1, {99835}}, // just inside
        {AT_2028_01_02_2000 - 1, {99859}}, // row 4 of 2028
        {AT_2028_01_02_2000, {}},          // row 4's end
        {AT_2028_02_29_0000, {}},          // no window
    };
    for (const Case& c : cases) {
        std::vector<ActMotdItem> items;
        ActMotdCollect(nullptr, 0x10001, c.now, NO_PICK, NO_PICK, &items);
        // Both bounds are outside: at row 0's start nothing shows, one second later 99835 does.
        EXPECT_EQ(HeaderIds(items), c.headers) << c.now;
    }
}

TEST_F(UiMotdTest, TheWeeklyPicksAddTheirRowsFirstPickFirst)
{
    struct Case
    {
        // The first pick's row comes first whatever the ids: 24 and 9 give 100075 before 100065.
        uint32_t pickA, pickB;
        std::vector<uint32_t> headers;
    } cases[] = {
        {24, 9, {100075, 100065}},
        {132, 30, {100083, 100061}},
        {12, NO_PICK, {100069}},
        {NO_PICK, 6, {100059}},
        {9, 24, {}}, // each pick reads only its own table
    };
    for (const Case& c : cases) {
        std::vector<ActMotdItem> items;
        // The time lies outside the calendar windows and there is no file, so what is collected
        // comes from the picks alone.
        ActMotdCollect(nullptr, 0x10001, AT_2028_02_29_0000, c.pickA, c.pickB, &items);
        EXPECT_EQ(HeaderIds(items), c.headers) << c.pickA << " " << c.pickB;
        // A weekly row's body text directly follows its header in the text ids, for example 100075
        // and 100076.
        for (const ActMotdItem& item : items)
            EXPECT_EQ(item.bodyId, item.headerId + 1);
    }
}

TEST_F(UiMotdTest, ThePanelStaysEmptyAndInvisibleUntilTheTerritoryIsKnown)
{
    const uint32_t panel = FrameCreate(m_parent, 0, 4, ActMotdProc, nullptr, u"Motd");
    ASSERT_TRUE(panel);
    // Enough frames for a panel that wrongly filled or faded in to show it before the checks
    // below.
    Frames(30);
    EXPECT_TRUE(FrameGetChild(panel, ACT_MOTD_CHILD_ANNOUNCE));
    const uint32_t list = FrameGetChild(panel, ACT_MOTD_CHILD_LIST);
    // The list must exist before its emptiness means anything; a panel that failed to build its
    // children would otherwise look the same.
    ASSERT_TRUE(list);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    EXPECT_EQ(FrameGetOpacity(panel), 0.0f);
}
