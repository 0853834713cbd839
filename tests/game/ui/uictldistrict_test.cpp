// The district selector over the real district counts, territory rules and
// preferences: the list it builds for the district the player is in, the
// refresh of missing or stale counts before it opens, choices with and
// without the travel style (confirmation, travel broadcast, the wait for
// the answer), the selection dialog's lists, and territories from outside
// the tables.
#include "game/ui/controls/uictldistrict.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constmission.h"
#include "game/lang/lang.h"
#include "game/ui/uidistrict.h"
#include "game/party/partycli.h"
#include "game/ui/uigame.h"
#include "tests/game/ui/uitest.h"

#include <vector>

namespace {

uint32_t s_ctlDistrictNow;
unsigned s_ctlDistrictQueries;
unsigned s_ctlDistrictAccount;
District s_ctlDistrictPlayer;
std::vector<District> s_ctlDistrictChosen;
std::vector<District> s_ctlDistrictTravels;

// The parent: records the chosen districts; also hears the travel requests.
bool s_ctlDistrictCancelAtOnce;

int32_t CtlDistrictParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN)
                s_ctlDistrictChosen.push_back(*reinterpret_cast<const District*>(rec->param));
            return 0;
        }
        case UI_MSG_DISTRICT_TRAVEL:
            s_ctlDistrictTravels.push_back(*static_cast<const District*>(msg));
            // A travel the UI state refuses at once ends during the request.
            if (s_ctlDistrictCancelAtOnce)
                FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// A mission whose row has the map type (and, for type 0, is no special map).
uint32_t CtlDistrictMissionOfType(uint32_t mapType)
{
    for (uint32_t m = 1; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m)->mapType == mapType)
            return m;
    return MISSIONS;
}

uint32_t Any(int32_t territory, uint32_t language)
{
    return UiCtlDistrictEntryValue(territory, language, DISTRICT_ENTRY_ANY, 0);
}
uint32_t Number(int32_t territory, uint32_t language, uint32_t n)
{
    return UiCtlDistrictEntryValue(territory, language, DISTRICT_ENTRY_INSTANCE, n);
}

class UiCtlDistrictTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        s_ctlDistrictNow = 1000;
        s_ctlDistrictQueries = 0;
        s_ctlDistrictAccount = 0;
        s_ctlDistrictChosen.clear();
        s_ctlDistrictTravels.clear();
        s_ctlDistrictCancelAtOnce = false;
        DistrictCountsEnv counts = {};
        counts.getTimeMs = [] { return s_ctlDistrictNow; };
        counts.sendQuery = [](uint32_t, uint32_t, uint32_t) { ++s_ctlDistrictQueries; };
        DistrictCountsSetEnv(counts);
        DistrictCountsCreate();
        // The client's queries, with the account, the player's district
        // and the UI language the test's.
        UiCtlDistrictEnv env = UiCtlDistrictClientEnv();
        env.accountTerritory = [] { return s_ctlDistrictAccount; };
        env.playerDistrict = [] { return s_ctlDistrictPlayer; };
        env.uiLanguage = []() -> unsigned { return 2; };
        UiCtlDistrictSetEnv(&env);
        m_mission = CtlDistrictMissionOfType(0);
        ASSERT_LT(m_mission, MISSIONS);
        s_ctlDistrictPlayer = District{m_mission, 0, 0, 3};
        m_parent =
            FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, CtlDistrictParentProc, nullptr, nullptr);
        FrameRegisterMessage(m_parent, UI_MSG_DISTRICT_TRAVEL);
    }
    void TearDown() override
    {
        if (m_parent)
            FrameDestroy(m_parent);
        UiCtlDistrictSetEnv(nullptr);
        DistrictCountsDestroy();
        DistrictCountsSetEnv(DistrictCountsEnv{});
        UiTest::TearDown();
    }

    void Make(uint32_t styles, const District& current)
    {
        m_control = FrameCreate(m_parent, styles, 2, UiCtlDistrictProc, nullptr, u"District");
        FrameSetRect(m_control, FramePoint{100, 100}, FramePoint{300, 30});
        District set = current;
        FrameSendMessage(m_control, UI_CTL_DISTRICT_MSG_SET, &set, nullptr);
        Step();
    }
    uint32_t List() const { return FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_LIST); }
    static std::vector<uint32_t> Values(uint32_t list)
    {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemData(list, i));
        return values;
    }
    static uint32_t Selected(uint32_t list)
    {
        const uint32_t index = CtlDropListGetSelection(list);
        return index == 0xFFFFFFFF ? index : CtlDropListGetItemData(list, index);
    }
    // The player picks the entry of the value in a drop list.
    static void Pick(uint32_t list, uint32_t value)
    {
        const std::vector<uint32_t> values = Values(list);
        for (uint32_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                CtlDropListSetSelection(list, i);
                FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, i, 0);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << std::hex << value;
    }
    static void Press(uint32_t button) { FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0); }
    void Open() { FrameNotifyParent(List(), CTL_DROPLIST_NOTIFY_OPENED, 0, 0); }
    // The log-in server's answer: `count` districts for every language but
    // `empty`, which has none.
    void Answer(int32_t territory, uint32_t count, unsigned empty = DISTRICT_LANGUAGES)
    {
        DistrictCountsReply reply = {0, m_mission, uint32_t(territory), {}};
        for (unsigned i = 0; i < DISTRICT_LANGUAGES; ++i)
            reply.counts[i] = i == empty ? 0 : count;
        DistrictCountsOnReply(reply);
    }

    uint32_t m_mission = MISSIONS;
    uint32_t m_parent = 0;
    uint32_t m_control = 0;
};

} // namespace

TEST_F(UiCtlDistrictTest, TheListOffersTheDistrictsLanguagesAndAnotherDistrict)
{
    const uint32_t more = DISTRICT_ENTRY_MORE_VALUE;
    struct Case
    {
        const char* name;
        unsigned account;
        District current;
        uint32_t count; // 0: no counts yet
        uint32_t homeTerritory, homeLanguage;
        std::vector<uint32_t> values;
    };
    const uint32_t m = m_mission;
    const std::vector<Case> cases = {
        {"no counts yet: one district; district 3 beyond it",
         0,
         {m, 0, 0, 3},
         0,
         0,
         0,
         {Any(0, 0), Number(0, 0, 1), Number(0, 0, 3), Any(-2, 0), more}},
        {"district 7 beyond a count of 3",
         0,
         {m, 0, 0, 7},
         3,
         0,
         0,
         {Any(0, 0), Number(0, 0, 1), Number(0, 0, 2), Number(0, 0, 3), Number(0, 0, 7), Any(-2, 0),
          more}},
        {"the UI's language of a territory of many",
         2,
         {m, 2, 0, 1},
         0,
         0,
         0,
         {Any(2, 0), Number(2, 0, 1), Any(2, 2), Any(-2, 0), more}},
        {"a language the counts do not hold counts as unknown",
         0,
         {m, 0, 17, 2},
         3,
         0,
         0,
         {Any(0, 17), Number(0, 17, 1), Number(0, 17, 2), Any(0, 0), Any(-2, 0), more}},
        {"territory 5 has no international district and no other",
         5,
         {m, 5, 0, 1},
         0,
         0,
         0,
         {Any(5, 0), Number(5, 0, 1)}},
        {"territory 6 likewise",
         6,
         {m, 6, 0, 2},
         0,
         0,
         0,
         {Any(6, 0), Number(6, 0, 1), Number(6, 0, 2)}},
        {"from the international districts the home district last visited",
         0,
         {m, -2, 0, 1},
         0,
         2,
         3,
         {Any(-2, 0), Number(-2, 0, 1), Any(2, 3), more}},
        {"a home district the account may not enter gives the account's",
         0,
         {m, -2, 0, 1},
         0,
         5,
         0,
         {Any(-2, 0), Number(-2, 0, 1), Any(0, 0), more}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_ctlDistrictAccount = c.account;
        PrefSetValue(6, c.homeTerritory);
        PrefSetValue(5, c.homeLanguage);
        if (c.count) {
            DistrictCountsRequest(m, uint32_t(c.current.territory));
            Answer(c.current.territory, c.count);
        }
        Make(0, c.current);
        EXPECT_EQ(Values(List()), c.values);
        // The current district is chosen.
        EXPECT_EQ(Selected(List()),
                  Number(c.current.territory, c.current.language, c.current.instance));
        FrameDestroy(m_control);
        DistrictCountsClear();
    }

    // A shared map offers no other territory to an account that may enter
    // the international districts.
    m_mission = CtlDistrictMissionOfType(19);
    ASSERT_LT(m_mission, MISSIONS);
    s_ctlDistrictAccount = 0;
    Make(0, District{m_mission, 0, 0, 1});
    EXPECT_EQ(Values(List()), (std::vector<uint32_t>{Any(0, 0), Number(0, 0, 1)}));
}

TEST_F(UiCtlDistrictTest, CountsMissingOrStaleAreAskedForBeforeTheListOpens)
{
    Make(0, District{m_mission, 0, 0, 1});
    Open();
    // No counts yet: the list closes, the counts are asked for and the list
    // waits for them.
    EXPECT_FALSE(CtlDropListIsOpen(List()));
    EXPECT_EQ(s_ctlDistrictQueries, 1u);
    EXPECT_FALSE(FrameIsEnabled(List()));
    // Counts of another map change nothing.
    DistrictCountsRequest(m_mission + 1, 0);
    DistrictCountsReply other = {0, m_mission + 1, 0, {5}};
    DistrictCountsOnReply(other);
    EXPECT_FALSE(FrameIsEnabled(List()));
    s_ctlDistrictQueries = 1;
    Answer(0, 2);
    EXPECT_TRUE(FrameIsEnabled(List()));
    EXPECT_TRUE(CtlDropListIsOpen(List()));
    EXPECT_EQ(Values(List()), (std::vector<uint32_t>{Any(0, 0), Number(0, 0, 1), Number(0, 0, 2),
                                                     Any(-2, 0), DISTRICT_ENTRY_MORE_VALUE}));
    CtlDropListClose(List());

    // Fresh counts: the list is rebuilt and opens at once.
    Open();
    EXPECT_TRUE(CtlDropListIsOpen(List()));
    EXPECT_EQ(s_ctlDistrictQueries, 1u);
    CtlDropListClose(List());

    // Counts past the freshness limit are asked for again; the new ones show.
    s_ctlDistrictNow += DISTRICT_COUNTS_FRESH_MS + 1;
    Open();
    EXPECT_FALSE(CtlDropListIsOpen(List()));
    EXPECT_EQ(s_ctlDistrictQueries, 2u);
    Answer(0, 4);
    EXPECT_TRUE(CtlDropListIsOpen(List()));
    EXPECT_EQ(Values(List()).size(), 7u);
}

TEST_F(UiCtlDistrictTest, AChoiceGoesToTheParentWithInstance0WhereTheCountIs0)
{
    DistrictCountsRequest(m_mission, 2);
    Answer(2, 3, 3);
    s_ctlDistrictAccount = 2;
    Make(0, District{m_mission, 2, 0, 1});
    Pick(List(), Number(2, 0, 2));
    // A language whose count is 0 is sent as "any district".
    District german{m_mission, 2, 3, 1};
    FrameSendMessage(m_control, UI_CTL_DISTRICT_MSG_SET, &german, nullptr);
    Pick(List(), Number(2, 3, 1));
    ASSERT_EQ(s_ctlDistrictChosen.size(), 2u);
    EXPECT_EQ(s_ctlDistrictChosen[0], (District{m_mission, 2, 0, 2}));
    EXPECT_EQ(s_ctlDistrictChosen[1], (District{m_mission, 2, 3, 0}));
    EXPECT_TRUE(s_ctlDistrictTravels.empty());
}

TEST_F(UiCtlDistrictTest, TravelAsksForConfirmationAndWaitsForTheAnswer)
{
    Make(UI_CTL_DISTRICT_STYLE_TRAVEL, s_ctlDistrictPlayer);
    // The district the player is in: nothing happens.
    Pick(List(), Number(0, 0, 3));
    EXPECT_EQ(FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_CONFIRM), 0u);

    // Another one is confirmed first; "no" goes back to the current one.
    Pick(List(), Any(-2, 0));
    uint32_t confirm = FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    EXPECT_FALSE(FrameIsEnabled(List()));
    Press(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_4));
    Step();
    EXPECT_FALSE(FrameIsValid(confirm));
    EXPECT_TRUE(FrameIsEnabled(List()));
    EXPECT_EQ(Selected(List()), Number(0, 0, 3));
    EXPECT_TRUE(s_ctlDistrictTravels.empty());

    // "Yes" asks the UI state for the travel and waits for its answer.
    Pick(List(), Any(-2, 0));
    confirm = FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    Press(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_6));
    Step();
    ASSERT_EQ(s_ctlDistrictTravels.size(), 1u);
    EXPECT_EQ(s_ctlDistrictTravels[0], (District{m_mission, -2, 0, 0}));
    EXPECT_FALSE(FrameIsEnabled(List()));
    EXPECT_EQ(Selected(List()), Any(-2, 0));
    // A travel that ends without travelling (or a party refusal) shows the
    // current district again; a game that starts keeps the wait.
    uint32_t started = 1;
    FrameBroadcastMessage(PARTY_UI_MSG_GAME_STATE, &started, nullptr);
    EXPECT_FALSE(FrameIsEnabled(List()));
    FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(List()));
    EXPECT_EQ(Selected(List()), Number(0, 0, 3));
}

TEST_F(UiCtlDistrictTest, ATravelRefusedDuringItsRequestLeavesTheListUsable)
{
    s_ctlDistrictCancelAtOnce = true;
    Make(UI_CTL_DISTRICT_STYLE_TRAVEL, s_ctlDistrictPlayer);
    Pick(List(), Any(-2, 0));
    const uint32_t confirm = FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    Press(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_6));
    Step();
    EXPECT_EQ(s_ctlDistrictTravels.size(), 1u);
    EXPECT_TRUE(FrameIsEnabled(List()));
    EXPECT_EQ(Selected(List()), Number(0, 0, 3));
}

TEST_F(UiCtlDistrictTest, TheDialogChoosesRegionLanguageAndDistrict)
{
    Make(0, District{m_mission, 0, 0, 1});
    Pick(List(), DISTRICT_ENTRY_MORE_VALUE);
    const uint32_t dialog = FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_NE(dialog, 0u);
    Step();
    EXPECT_FALSE(FrameIsEnabled(List()));
    const uint32_t regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    const uint32_t languages = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    const uint32_t instances = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    // Regions of the account's territories in their order, the current
    // one chosen; its one language; "any" and district 1 without counts.
    EXPECT_EQ(Values(regions), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(Selected(regions), 0u);
    EXPECT_EQ(Values(languages), std::vector<uint32_t>{0});
    EXPECT_FALSE(FrameIsEnabled(languages));
    EXPECT_EQ(Values(instances), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Selected(instances), 0u);

    // Region 3: the languages of territories 1, 3 and 4; a choice shows in
    // the control's list.
    Pick(regions, 3);
    EXPECT_EQ(Values(languages), (std::vector<uint32_t>{1, 6, 8}));
    EXPECT_TRUE(FrameIsEnabled(languages));
    Pick(languages, 6);
    EXPECT_EQ(Selected(List()), Any(3, 0));
    // The international region has no language list.
    Pick(regions, 5);
    EXPECT_FALSE(FrameIsShown(languages));
    Pick(regions, 4);
    EXPECT_TRUE(FrameIsShown(languages));
    EXPECT_EQ(Values(languages), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    Pick(languages, 9);

    // Opening the district numbers asks for the counts of the territory.
    FrameNotifyParent(instances, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_EQ(s_ctlDistrictQueries, 1u);
    EXPECT_FALSE(FrameIsEnabled(regions));
    Answer(2, 3);
    EXPECT_TRUE(FrameIsEnabled(regions));
    EXPECT_TRUE(CtlDropListIsOpen(instances));
    EXPECT_EQ(Values(instances), (std::vector<uint32_t>{0, 1, 2, 3}));
    Pick(instances, 2);
    CtlDropListClose(instances);

    Press(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_OK));
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameIsEnabled(List()));
    ASSERT_EQ(s_ctlDistrictChosen.size(), 1u);
    EXPECT_EQ(s_ctlDistrictChosen[0], (District{m_mission, 2, 9, 2}));
    EXPECT_EQ(Selected(List()), Number(2, 9, 2));

    // Cancel goes back to the current district.
    Pick(List(), DISTRICT_ENTRY_MORE_VALUE);
    const uint32_t again = FrameGetChild(m_control, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG);
    ASSERT_NE(again, 0u);
    Press(FrameGetChild(again, UI_CTL_DISTRICT_DLG_CHILD_CANCEL));
    Step();
    EXPECT_FALSE(FrameIsValid(again));
    EXPECT_EQ(Selected(List()), Number(0, 0, 1));
    EXPECT_EQ(s_ctlDistrictChosen.size(), 1u);
}

TEST_F(UiCtlDistrictTest, AnAccountOfTerritory5SeesOnlyItsOwnRegion)
{
    s_ctlDistrictAccount = 5;
    s_ctlDistrictPlayer = District{m_mission, 5, 0, 1};
    Make(0, s_ctlDistrictPlayer);
    // Without another district there is no way to the dialog.
    EXPECT_EQ(Values(List()), (std::vector<uint32_t>{Any(5, 0), Number(5, 0, 1)}));
    const uint32_t dialog = FrameCreate(m_control, 0, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG,
                                        UiCtlDistrictDlgProc, nullptr, nullptr);
    FrameSendMessage(dialog, UI_CTL_DISTRICT_DLG_MSG_SET, &s_ctlDistrictPlayer, nullptr);
    const uint32_t regions = FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    EXPECT_EQ(Values(regions), std::vector<uint32_t>{2});
    EXPECT_FALSE(FrameIsEnabled(regions));
    EXPECT_EQ(Values(FrameGetChild(dialog, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES)),
              std::vector<uint32_t>{7});
}

TEST_F(UiCtlDistrictTest, ATerritoryFromOutsideTheTablesShowsAnEmptyRegionName)
{
    // The log-in server named territory 9: logged, shown without a region.
    Make(0, District{m_mission, 9, 0, 1});
    EXPECT_GE(Logged("territory 9 has no region"), 1u);
    const std::vector<uint32_t> values = Values(List());
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0], Any(9, 0));
    const std::u16string expected =
        TextEncode(UI_CTL_DISTRICT_TEXT_PLACE, TEXT_PARAM_LITERAL_1, u"", TEXT_PARAM_CODED_2,
                   TextEncodeId(LangGetNameTextId(0)), TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(UiCtlDistrictRegionLanguageText(9, 0)), expected);
    EXPECT_EQ(UiCtlDistrictRegionNameText(DISTRICT_REGIONS), 0u);
}
