// Party search, the minion roster and the battle guide in the game view's
// test world, the party and character clients fed through their receive
// stubs: the search window's buttons against the map's party limit, the
// own advertisement, the category sections (filter, titles, sizes, order,
// moves), the hero and henchman lists, the two groups of team agents, the
// battle list, and the malformed server values that are logged and dropped.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/lang/lang.h"
#include "game/net/cli/gcapi.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/party/partysearch.h"
#include "game/pref/pref.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/ptsearch.h"
#include "game/ui/game/party/ptutil.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contentenglish.h"
#include "tools/realm/realmchar.h"
#include "tests/support/realm/realmrows.h"

#include <string>
#include <vector>

namespace {

// The own party 5 of players 7 (the local player, leader) and 8.
const char* const PTSEARCHTEST_OWN = "send 0x1d1 5\n"
                                     "send 0x1ca 5 7 2\n"
                                     "send 0x1ca 5 8 0\n"
                                     "send 0x1d2 5\n"
                                     "send 0x1b1 5 1\n";

int32_t PtSearchTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

// A listing line: id, district, language, members, second count, category,
// flags, message, leader, professions, level, sort value.
std::string PtSearchTestListing(uint32_t id, uint32_t category, uint32_t members,
                                uint32_t language = 0, uint32_t sort = 0, uint32_t second = 0,
                                const char* message = "")
{
    return "send 0x1dc " + std::to_string(id) + " 1 " + std::to_string(language) + " " +
           std::to_string(members) + " " + std::to_string(second) + " " +
           std::to_string(category) + " 0 \"" + message + "\" \"Lead" + std::to_string(id) +
           "\" 1 2 20 " + std::to_string(sort) + "\n";
}

class PtSearchTest : public GmMsgTest
{
  protected:
    using Records = GmChanTest::Records;
    void SetUp() override
    {
        GmMsgTest::SetUp();
        PartyCliReset();
        GcApiSetTerritory(0);
        PrefSetFlag(43, 0);
        for (unsigned flag = 38; flag <= 42; ++flag)
            PrefSetFlag(flag, 0);
        m_parent = FrameCreate(0, 0, 902, PtSearchTestParentProc, nullptr, u"SearchParent");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{800, 600});
    }
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        GcApiSetTerritory(0);
        PrefSetFlag(43, 0);
        PartyCliReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }

    // Into the party, character and agent clients' rows.
    static void Dispatch(const std::string& bytes)
    {
        RealmRowsDispatch(bytes, {{PARTY_RECV_ROWS, PARTY_RECV_ROW_COUNT},
                                  {CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT},
                                  {AGENT_RECV_ROWS, AGENT_RECV_ROW_COUNT}});
    }
    static void Play(const std::string& lines) { RealmRowsEach(lines, Dispatch); }

    // An outpost of the given map type whose row lets parties advertise.
    static void EnterOutpost(uint32_t mapType = 0)
    {
        const uint32_t mapId = FindMap([mapType](const ConstMissionClientData& row) {
            if (mapType)
                return row.mapType == mapType;
            return row.mapType != 4 && row.mapType != 15 && row.values[1] >= 4 &&
                   row.values[1] <= 12 && row.values[2] >= 4 && !(row.flags & (1u << 26));
        });
        ASSERT_LT(mapId, MISSIONS);
        MissionCliContext* mission = MissionCliGetContext();
        mission->map = MISSION_MAP_OUTPOST;
        mission->mapId = mapId;
        mission->district = 1;
        mission->districtLanguage = 0;
    }

    uint32_t OpenSearch()
    {
        const uint32_t window =
            FrameCreate(m_parent, 0, 40, PartySearchProc, nullptr, u"PartySearch");
        FrameSetRect(window, FramePoint{0, 0}, FramePoint{800, 600});
        return window;
    }
    uint32_t OpenList()
    {
        return FrameCreate(m_parent, 0, 41, PartySearchListProc, nullptr, u"PartyList");
    }
    static uint32_t Section(uint32_t list, uint32_t category)
    {
        return CtlFrameListGetItemFrameId(
            CtlViewGetPage(FrameGetChild(list, PT_SEARCH_LIST_CHILD_VIEW)), category);
    }
    static uint32_t SectionList(uint32_t list, uint32_t category)
    {
        return FrameGetChild(Section(list, category), PT_CATEGORY_CHILD_LIST);
    }
    static std::u16string Title(uint32_t section)
    {
        const char16_t* title = FrameAsk<const char16_t*>(section, PT_CATEGORY_MSG_GET_TITLE);
        return title ? title : u"";
    }
    static uint32_t Count(uint32_t section, uint32_t msgId = PT_CATEGORY_MSG_COUNT)
    {
        return FrameAsk<uint32_t>(section, msgId, 99);
    }
    static std::vector<uint32_t> Order(uint32_t frameList)
    {
        std::vector<uint32_t> codes;
        for (uint32_t item = FrameGetRelative(frameList, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(frameList, FRAME_REL_NEXT_SIBLING, item))
            codes.push_back(FrameGetCode(item));
        return codes;
    }
    static void Masks(uint32_t window, uint32_t* shown, uint32_t* enabled)
    {
        uint32_t masks[2] = {};
        FrameSendMessage(window, PT_SEARCH_MSG_GET_MASKS, nullptr, masks);
        *shown = masks[0];
        *enabled = masks[1];
    }
    static uint32_t Bit(uint32_t child)
    {
        for (unsigned i = 0; i < PT_SEARCH_BUTTONS; ++i)
            if (PT_SEARCH_BUTTON_CHILD[i] == child)
                return 1u << i;
        return 0;
    }
    // Selects a party in the window's party page as a click on its row does.
    static void SelectParty(uint32_t window, uint32_t id)
    {
        const uint32_t page =
            CtlPageGetPageFrame(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_PARTIES);
        const PartySearchListing* l = PartyCliGetListing(id);
        ASSERT_TRUE(l);
        const uint32_t row = CtlFrameListGetItemFrameId(SectionList(page, l->countA), id);
        ASSERT_TRUE(row);
        // As a click on the row reports it.
        FrameNotifyParent(row, PT_SEARCH_ENTRY_NOTIFY_PRESS, id, 0);
    }

    uint32_t m_parent = 0;
};

} // namespace

// The join button against the map's party limit: shown and enabled when the
// parties fit, shown but disabled when they do not; the own advertisement
// shows the whisper button disabled and never the leader-name button; an
// incoming request shows accept (disabled when too big) and decline.
TEST_F(PtSearchTest, ButtonMasksFollowTheSelectionAndThePartyLimit)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    const uint32_t limit = PtUtilGetMapPartyLimit();
    const uint32_t own = PtUtilGetPartySizeNoHenchmen(0);
    ASSERT_EQ(own, 2u);
    Play(PtSearchTestListing(3, 1, limit - own) + PtSearchTestListing(4, 1, limit - own + 1) +
         PtSearchTestListing(6, 2, 1) + "send 0x1dd 6\n" + PtSearchTestListing(9, 2, limit) +
         "send 0x1da 9 6\n");
    ASSERT_TRUE(PartyCliListingIsAsking(9));
    const uint32_t window = OpenSearch();
    ASSERT_TRUE(window);
    uint32_t shown = 0, enabled = 0;
    const uint32_t join = Bit(PT_SEARCH_CHILD_JOIN), whisper = Bit(PT_SEARCH_CHILD_WHISPER),
                   name = Bit(PT_SEARCH_CHILD_LEADER_NAME), accept = Bit(PT_SEARCH_CHILD_ACCEPT),
                   decline = Bit(PT_SEARCH_CHILD_DECLINE);

    SelectParty(window, 3); // fits exactly
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown, join | whisper | name);
    EXPECT_EQ(enabled, join | whisper | name);

    SelectParty(window, 4); // one too many
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown, join | whisper | name);
    EXPECT_EQ(enabled, whisper | name);

    SelectParty(window, 6); // the own advertisement
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown, whisper);
    EXPECT_EQ(enabled, 0u);

    SelectParty(window, 9); // asks us, too big to take in
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown, accept | decline | whisper | name);
    EXPECT_EQ(enabled, decline | whisper | name);
    Sent();
    CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_DECLINE));
    EXPECT_EQ(Sent(), (Records{Rec(0xab, 9)}));

    // A party in another district cannot have its leader's name passed on.
    Play("send 0x1dc 4 3 0 1 0 1 0 \"\" \"Lead4\" 1 2 20 0\n");
    SelectParty(window, 4);
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown & name, name);
    EXPECT_EQ(enabled & name, 0u);
    CtlBtnClick(FrameGetChild(window, PT_SEARCH_CHILD_JOIN));
    EXPECT_EQ(Sent(), (Records{Rec(0xaa, 4)})); // advertising already: a join request
}

// The own advertisement: an unchanged description with a new category only
// changes the category; nothing changed sends nothing; a new description
// advertises again.
TEST_F(PtSearchTest, CategoryOnlyChangeOfTheAdvertisement)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    Play(PtSearchTestListing(6, 1, 2, 0, 0, 0, "Hunt") + "send 0x1dd 6\n");
    const uint32_t window = OpenSearch();
    const uint32_t desc = FrameGetChild(window, PT_SEARCH_CHILD_DESCRIPTION);
    const uint32_t edit = FrameGetChild(desc, PT_DESC_CHILD_EDIT);
    // The window opens on the advertised description and category.
    char16_t text[33] = {};
    CtlEditGetText(edit, 33, text);
    EXPECT_EQ(std::u16string(text), u"Hunt");
    const uint32_t category = FrameAsk<uint32_t>(desc, PT_DESC_MSG_GET_CATEGORY);
    EXPECT_EQ(category, 1u);
    EXPECT_TRUE(CtlBtnGetChecked(FrameGetChild(window, PT_SEARCH_CHILD_ADVERTISE)));

    auto pick = [&](uint32_t c) {
        FrameSendMessage(FrameGetChild(desc, PT_DESC_CHILD_CATEGORY),
                         CTL_DROPLIST_MSG_SET_SELECTION,
                         reinterpret_cast<void*>(uintptr_t(PtUtilFindSearchCategory(c))), nullptr);
        // As the drop list's choice reports it.
        FrameNotifyParent(desc, PT_DESC_NOTIFY_CATEGORY, c, 0);
    };
    Sent();
    pick(1);
    EXPECT_TRUE(Sent().empty());
    pick(3);
    EXPECT_EQ(Sent(), (Records{Rec(0xac, 3)}));
    CtlEditSetText(edit, u"Vanquish");
    pick(3);
    EXPECT_EQ(Sent(), (Records{Rec(0xa8, 3, u"Vanquish", 0)}));
}

// Sections in territory 2: a party of another language is hidden unless a
// request links it to ours, and the title shows shown and total counts;
// with preference flag 43 every party shows under the single-count title.
TEST_F(PtSearchTest, SectionsFilterOtherLanguagesInTerritoryTwo)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    GcApiSetTerritory(2);
    Play(PtSearchTestListing(3, 1, 1) + PtSearchTestListing(4, 1, 1, 5) +
         PtSearchTestListing(5, 1, 1, 5) + PtSearchTestListing(6, 2, 1) + "send 0x1dd 6\n" +
         "send 0x1da 5 6\n");
    const uint32_t list = OpenList();
    const uint32_t section = Section(list, 1);
    const std::u16string name = TextEncodeId(57784);
    EXPECT_EQ(Count(section), 2u);
    EXPECT_EQ(Count(section, PT_CATEGORY_MSG_GET_TOTAL), 3u);
    EXPECT_EQ(Title(section), std::u16string(TextEncode(57885, TEXT_PARAM_CODED_1, name.c_str(),
                                                        TEXT_PARAM_NUMBER_1, 2, TEXT_PARAM_NUMBER_2,
                                                        3, TEXT_PARAM_END)));
    EXPECT_FALSE(CtlFrameListIsItemShown(SectionList(list, 1), 4));
    EXPECT_TRUE(CtlFrameListIsItemShown(SectionList(list, 1), 5));

    // The request goes: party 5 hides too. Removing a hidden party
    // lowers only the total.
    Play("send 0x1db 5 6\n");
    EXPECT_EQ(Count(section), 1u);
    Play("send 0x1de 4\n");
    EXPECT_EQ(Count(section), 1u);
    EXPECT_EQ(Count(section, PT_CATEGORY_MSG_GET_TOTAL), 2u);

    PrefSetFlag(43, 1);
    FrameSendMessage(list, PT_SEARCH_PAGE_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(Count(section), 2u);
    EXPECT_EQ(Title(section), std::u16string(TextEncode(57884, TEXT_PARAM_CODED_1, name.c_str(),
                                                        TEXT_PARAM_NUMBER_1, 2, TEXT_PARAM_END)));
    // Outside territory 2 nothing is filtered.
    PrefSetFlag(43, 0);
    GcApiSetTerritory(1);
    FrameSendMessage(list, PT_SEARCH_PAGE_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(Count(section), 2u);
}

// The size text: row by how the parties fit (the own advertisement always
// row 0), column by the second count and the form.
TEST_F(PtSearchTest, SizeTextTable)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    const uint32_t d = PtUtilGetMapPartyLimit();
    Play(PtSearchTestListing(3, 1, d - 3) + PtSearchTestListing(4, 1, d - 2) +
         PtSearchTestListing(5, 1, d - 1, 0, 0, 2) + PtSearchTestListing(6, 1, d, 0, 0, 1) +
         "send 0x1dd 6\n");
    struct Case
    {
        uint32_t id;
        bool tip;
        uint32_t text;
    } cases[] = {{3, false, 52271}, {4, false, 52272}, {5, false, 57792},
                 {5, true, 57791},  {6, false, 57788}, {6, true, 57787}};
    for (const Case& c : cases) {
        const PartySearchListing* l = PartyCliGetListing(c.id);
        ASSERT_TRUE(l);
        std::u16string expected =
            TextEncode(c.text, TEXT_PARAM_NUMBER_1, l->valueD, TEXT_PARAM_NUMBER_2, d,
                       TEXT_PARAM_NUMBER_3, l->valueE, TEXT_PARAM_END);
        if (c.tip)
            expected = TextEncode(57778, TEXT_PARAM_CODED_1, expected.c_str(), TEXT_PARAM_END);
        EXPECT_EQ(std::u16string(PtSearchSizeText(c.id, c.tip)), expected) << c.id << c.tip;
    }
}

// Order within a section: both requests, then outgoing, then incoming, then
// none; within a class by the sort value. A request that arrives re-sorts
// its row; a category change moves the row and hides an emptied section.
TEST_F(PtSearchTest, RequestFlagsSortAndCategoryMoves)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    Play(PtSearchTestListing(2, 0, 1, 0, 1) + PtSearchTestListing(3, 0, 1, 0, 9) +
         PtSearchTestListing(4, 0, 1, 0, 5) + PtSearchTestListing(5, 0, 1, 0, 7) +
         PtSearchTestListing(6, 3, 1) + "send 0x1dd 6\n" + "send 0x1da 6 3\nsend 0x1da 3 6\n" +
         "send 0x1da 6 4\n");
    const uint32_t list = OpenList();
    EXPECT_EQ(Order(SectionList(list, 0)), (std::vector<uint32_t>{3, 4, 2, 5}));
    Play("send 0x1da 5 6\n"); // incoming for 5
    EXPECT_EQ(Order(SectionList(list, 0)), (std::vector<uint32_t>{3, 4, 5, 2}));

    // Party 2 moves to category 4; category 3 (the own) empties when the
    // own advertisement moves to category 4 too.
    EXPECT_FALSE(FrameIsShown(Section(list, 4)));
    Play("send 0x1dc 2 1 0 1 0 4 0 \"\" \"Lead2\" 1 2 20 1\n");
    EXPECT_TRUE(FrameIsShown(Section(list, 4)));
    EXPECT_EQ(Count(Section(list, 0)), 3u);
    Play("send 0x1e0 6 4 0\n");
    EXPECT_FALSE(FrameIsShown(Section(list, 3)));
    EXPECT_EQ(Order(SectionList(list, 4)).size(), 2u);

    // Without listings every section hides and nothing is selected.
    for (uint32_t id : {2u, 3u, 4u, 5u, 6u})
        Play("send 0x1de " + std::to_string(id) + "\n");
    for (uint32_t c = 0; c < 5; ++c)
        EXPECT_FALSE(FrameIsShown(Section(list, c)));
    const uint32_t selected = FrameAsk<uint32_t>(list, PT_SEARCH_PAGE_MSG_SELECTION, 1);
    EXPECT_EQ(selected, 0u);
}

// Values the server should not send are logged and dropped, the windows
// stay: a listing of a category outside the five, a request change for a
// party a section does not hold, a henchman that goes without being
// listed.
TEST_F(PtSearchTest, MalformedSearchValuesAreDropped)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    Play(PtSearchTestListing(3, 7, 1) + PtSearchTestListing(4, 1, 1));
    const uint32_t window = OpenSearch();
    const uint32_t list =
        CtlPageGetPageFrame(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), PT_SEARCH_LIST_PARTIES);
    ASSERT_TRUE(list);
    uint32_t total = 0;
    for (uint32_t c = 0; c < 5; ++c)
        total += Count(Section(list, c), PT_CATEGORY_MSG_GET_TOTAL);
    EXPECT_EQ(total, 1u);
    Play(PtSearchTestListing(5, 9, 1)); // added later, still out of range
    Play("send 0x1de 3\n");              // never listed: nothing to remove
    PtSearchRequestRec rec{77, 1, PT_SEARCH_REQUEST_IN, PT_SEARCH_REQUEST_IN};
    const uint32_t listed = FrameAsk<uint32_t>(Section(list, 1), PT_CATEGORY_MSG_REQUEST, 1, &rec);
    EXPECT_EQ(listed, 0u);
    uint32_t agent = 300;
    FrameBroadcastMessage(CHAR_UI_MSG_AGENT_UNWATCHED, &agent, nullptr);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_EQ(Count(Section(list, 1)), 1u);
}

// Heroes are listed grouped by profession 1 to 10; a hero of another
// profession is not listed. Henchmen on offer are listed and marked while
// in the own party.
TEST_F(PtSearchTest, HeroesByProfessionAndHenchmenOnOffer)
{
    EnterOutpost();
    Play(PTSEARCHTEST_OWN);
    Play("send 0x72 1 20 3 0 0 0 0 0\nsend 0x72 2 20 1 0 0 0 0 0\nsend 0x72 3 20 2 4 0 0 0 0\n"
         "send 0x72 4 20 11 0 0 0 0 0\nsend 0x72 5 20 1 3 0 0 0 0\n"
         "send 0x70 300\nsend 0x70 301\n");
    const uint32_t window = OpenSearch();
    const uint32_t pages = FrameGetChild(window, PT_SEARCH_CHILD_PAGES);
    const uint32_t heroes = CtlPageGetPageFrame(pages, PT_SEARCH_LIST_HEROES);
    const uint32_t henchmen = CtlPageGetPageFrame(pages, PT_SEARCH_LIST_HENCHMEN);
    ASSERT_TRUE(heroes && henchmen);
    EXPECT_EQ(Order(CtlViewGetPage(FrameGetChild(heroes, 0))),
              (std::vector<uint32_t>{2, 5, 3, 1}));
    const uint32_t hench = CtlViewGetPage(FrameGetChild(henchmen, 0));
    EXPECT_EQ(Order(hench), (std::vector<uint32_t>{300, 301}));
    auto flags = [&](uint32_t agent) {
        uint32_t state[2] = {};
        FrameSendMessage(CtlFrameListGetItemFrameId(hench, agent), PT_SEARCH_ENTRY_MSG_GET_STATE,
                         nullptr, state);
        return state[0] & PT_MEMBER_ENTRY_FLAG_IN_PARTY;
    };
    Play("send 0x1be 5 301 \"Merc\" 1 2\n");
    EXPECT_EQ(flags(301), PT_MEMBER_ENTRY_FLAG_IN_PARTY);
    EXPECT_EQ(flags(300), 0u);
    // Another party's henchman leaves our marks alone.
    Play("send 0x1d1 9\nsend 0x1ca 9 20 0\nsend 0x1be 9 300 \"Far\" 1 2\nsend 0x1d2 9\n");
    EXPECT_EQ(flags(300), 0u);

    // The henchmen page shows add for one not in the party, remove for one
    // that is.
    CtlPageSelect(pages, PT_SEARCH_LIST_HENCHMEN);
    FrameNotifyParent(pages, CTLPAGE_NOTIFY_SELECTED, PT_SEARCH_LIST_HENCHMEN, 0);
    FrameNotifyParent(CtlFrameListGetItemFrameId(hench, 301), PT_SEARCH_ENTRY_NOTIFY_PRESS, 301, 0);
    uint32_t shown = 0, enabled = 0;
    Masks(window, &shown, &enabled);
    EXPECT_EQ(shown, Bit(PT_SEARCH_CHILD_ADD_HENCHMAN) | Bit(PT_SEARCH_CHILD_REMOVE));
    EXPECT_EQ(enabled, Bit(PT_SEARCH_CHILD_REMOVE));
}

// The minion roster: team agents with display flag 0x4000 form the second
// group, those with 0x100 the first, others are not listed; a group's
// header shows while it has an agent; an agent added twice and messages of
// another party change nothing.
TEST_F(PtSearchTest, MinionRosterGroups)
{
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    Play(PTSEARCHTEST_OWN);
    const uint32_t flagWords[3] = {0x100, 0x4000, 0x400};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t words[5] = {0, 0, 0, 0, flagWords[i]};
        Dispatch(RealmStepCharMonsterClass(i + 1, words, 0, 7, u"Pet").bytes);
        Dispatch(RealmStepCharCreate(30 + i, CHAR_CLASS_MONSTER_BASE + i + 1, 0, 0, 0, 0).bytes);
    }
    AgentAdvanceTime(0);
    for (uint32_t i = 0; i < 3; ++i)
        Play("send 0xa9 " + std::to_string(30 + i) + " 0 5\n");
    static uint32_t s_party = 0;
    const uint32_t roster =
        FrameCreate(m_parent, 0, 3, PartyMinionRosterProc, &s_party, u"MinionRoster");
    const uint32_t first = FrameGetChild(roster, PT_MINION_CHILD_LIST_1);
    const uint32_t second = FrameGetChild(roster, PT_MINION_CHILD_LIST_2);
    EXPECT_EQ(Order(first), (std::vector<uint32_t>{30}));
    EXPECT_EQ(Order(second), (std::vector<uint32_t>{31}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_MINION_CHILD_HEADER_2)));

    uint32_t agent = 31;
    PartyCliEntryRec twice{5, &agent};
    FrameBroadcastMessage(PARTY_UI_MSG_MINION_ADD, &twice, nullptr);
    EXPECT_EQ(Order(second).size(), 1u);
    PartyCliIdRec other{9, 31};
    FrameBroadcastMessage(PARTY_UI_MSG_MINION_REMOVE, &other, nullptr);
    EXPECT_EQ(Order(second).size(), 1u);
    // The selected agent leaves: the selection goes with it.
    const PtSelection chosen{0, 1, 31};
    FrameNotifyParent(CtlFrameListGetItemFrameId(second, 31), PT_NOTIFY_SELECTION,
                      uintptr_t(&chosen), 0);
    PtSelection selection = FrameAsk<PtSelection>(roster, PT_MINION_MSG_SELECTION);
    EXPECT_EQ(selection.code, 31u);
    PartyCliIdRec gone{5, 31};
    FrameBroadcastMessage(PARTY_UI_MSG_MINION_REMOVE, &gone, nullptr);
    EXPECT_TRUE(Order(second).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_MINION_CHILD_HEADER_2)));
    selection = FrameAsk<PtSelection>(roster, PT_MINION_MSG_SELECTION, selection);
    EXPECT_EQ(selection.selected, 0u);
    EXPECT_EQ(selection.code, 0u);
    const uint32_t changed = FrameAsk<uint32_t>(roster, PT_MINION_MSG_TAKE_CHANGED);
    EXPECT_EQ(changed, 1u);
}

// The advertisements' language: every offered language has its name (the
// tooltip) and its short label (the list) in the realm's English texts.
TEST(PtSearchEntry, OfferedLanguagesHaveNamesAndLabels)
{
    for (unsigned i = 0; i < LangGetCount(); ++i) {
        const unsigned language = LangEnumGet(i);
        EXPECT_NE(ContentEnglishText(LangGetNameTextId(language)), nullptr) << language;
        EXPECT_NE(ContentEnglishText(LangGetLabelTextId(language)), nullptr) << language;
    }
}

// The window's title, from its dialog row, names the window in the realm's
// English; the key's description is no title.
TEST(PtSearchWindow, TitleNamesTheWindow)
{
    const GmDialogRow& row = GmDialogGetRow(GM_DLG_PARTY_SEARCH);
    EXPECT_EQ(std::u16string(row.name), u"PartySearch");
    EXPECT_EQ(row.title, 52266u);
    const char* title = ContentEnglishText(row.title);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Party Search");
}

// Battle presentation: the sort codes of types 0 to 7 (another type logs
// and sorts with 0), which types a type-4 and a type-15 outpost show.
TEST(PtBattle, SortCodesAndTexts)
{
    const uint32_t codes[] = {2, 3, 5, 4, 7, 6, 0, 1, 0, 0, 0};
    for (uint32_t type = 0; type < 11; ++type)
        EXPECT_EQ(PtBattleSortCode(type), codes[type]) << type;
    uint32_t title = 0, desc = 0;
    EXPECT_FALSE(PtBattleTexts(1, 4, &title, &desc));
    EXPECT_TRUE(PtBattleTexts(1, 15, &title, &desc));
    EXPECT_EQ(title, 59892u);
    for (uint32_t type : {8u, 9u, 11u})
        EXPECT_FALSE(PtBattleTexts(type, 15, &title, &desc));
    EXPECT_TRUE(PtBattleTexts(10, 4, &title, &desc));
    EXPECT_EQ(desc, 63136u);
    EXPECT_FALSE(PtBattleTexts(0, 7, &title, &desc));
}

// The battle guide in a type-4 outpost: battles a type-4 outpost cannot
// show (type 1, types 8 and 9) are skipped, the rest sorted by code; the
// enter button's caption and state follow the selection (a named battle
// needs a name, a closed tournament's battle cannot be entered); the name
// typed is kept for the outpost type.
TEST_F(PtSearchTest, BattleGuideListsEnablesAndRemembersTheName)
{
    EnterOutpost(4);
    Play(PTSEARCHTEST_OWN);
    Play("send 0x1b2 1 0 \"\" 0 0 0\nsend 0x1b2 2 1 \"\" 0 0 0\nsend 0x1b2 3 3 \"\" 0 0 0\n"
         "send 0x1b2 4 8 \"\" 0 0 0\nsend 0x1b2 5 9 \"\" 0 0 0\nsend 0x1b2 6 10 \"\" 0 0 0\n"
         "send 0x1b2 7 4 \"Keep\" 3 0 0\n");
    GmContextGet()->battleType = 3;
    uint32_t guide = FrameCreate(m_parent, 0, 42, PartyBattleProc, nullptr, u"PartyBattle");
    const uint32_t list = CtlViewGetPage(FrameGetChild(guide, PT_BATTLE_CHILD_LIST));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{6, 1, 3, 7}));
    const uint32_t enter = FrameGetChild(guide, PT_BATTLE_CHILD_ENTER);
    const uint32_t edit = FrameGetChild(guide, PT_BATTLE_CHILD_NAME);
    // The remembered type-3 battle is selected: the name row shows and an
    // empty name keeps the button off.
    EXPECT_TRUE(FrameIsShown(edit));
    EXPECT_FALSE(FrameIsEnabled(enter));
    CtlEditSetText(edit, u"Tigers");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(enter));

    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 6), PT_BATTLE_ENTRY_NOTIFY_SELECT, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(enter));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(guide, PT_BATTLE_CHILD_TOURNAMENT)));
    EXPECT_FALSE(FrameIsShown(edit));

    FrameDestroy(guide);
    EXPECT_EQ(GmContextGet()->battleType, 10u);
    guide = FrameCreate(m_parent, 0, 42, PartyBattleProc, nullptr, u"PartyBattle");
    char16_t text[33] = {};
    CtlEditGetText(FrameGetChild(guide, PT_BATTLE_CHILD_NAME), 33, text);
    EXPECT_EQ(std::u16string(text), u"Tigers");
    // With the battle request active, entering sends the join and closes
    // the window without the leave a close box sends.
    Play("send 0x1b8\n");
    FrameNotifyParent(
        CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(guide, PT_BATTLE_CHILD_LIST)), 1),
        PT_BATTLE_ENTRY_NOTIFY_SELECT, 0, 0);
    Sent();
    CtlBtnClick(FrameGetChild(guide, PT_BATTLE_CHILD_ENTER));
    EXPECT_FALSE(FrameIsValid(guide));
    EXPECT_EQ(Sent(), (Records{Rec(0xa2, 1, u"")})); // battle 1 takes no name

    PartyCliReset();
    Play(PTSEARCHTEST_OWN);
    Play("send 0x1b2 1 0 \"\" 0 0 0\nsend 0x1b8\n");
    guide = FrameCreate(m_parent, 0, 42, PartyBattleProc, nullptr, u"PartyBattle");
    Sent();
    FrameClose(guide);
    EXPECT_EQ(Sent(), (Records{Rec(0x97)}));
}
