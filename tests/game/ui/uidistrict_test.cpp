// District counts: one query while an answer is awaited or fresh, stale
// answers keep serving, a failed answer frees the record for the next
// request, trims and the broadcast of new counts; replies arrive as the
// log-in client's notifications on a real event context. Also the district
// a map is entered in by default.
#include "game/ui/uidistrict.h"

#include "base/os/win32/exe/exetime.h"
#include "engine/event/event.h"
#include "game/const/constmission.h"
#include "game/pref/pref.h"
#include "tests/game/ui/uiprefenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t s_districtNow;
std::vector<std::string> s_districtQueries;
unsigned s_districtConnects;
bool s_districtConnected;

class UiDistrictTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_districtNow = 1000;
        s_districtQueries.clear();
        s_districtConnects = 0;
        s_districtConnected = true;
        m_env.SetUp();
        m_context = m_env.Context();
        DistrictCountsEnv env = {};
        env.isAuthConnected = [] { return s_districtConnected; };
        env.selectServerKind = [](uint32_t map) -> unsigned { return map == 7 ? 2 : 0; };
        env.getTimeMs = [] { return s_districtNow; };
        env.sendQuery = [](uint32_t kind, uint32_t map, uint32_t territory) {
            s_districtQueries.push_back(std::to_string(kind) + " " + std::to_string(map) + " " +
                                        std::to_string(territory));
        };
        env.connect = [] { ++s_districtConnects; };
        DistrictCountsSetEnv(env);
        DistrictCountsCreate();
    }
    void TearDown() override
    {
        DistrictCountsDestroy();
        DistrictCountsSetEnv(DistrictCountsEnv{});
        UiDistrictSetEnv(UiDistrictEnv{});
        m_env.TearDown();
    }
    // The log-in client's notification 27, delivered by the event context.
    void Reply(uint32_t error, uint32_t map, uint32_t territory, uint32_t firstCount)
    {
        DistrictCountsReply reply = {error, map, territory, {}};
        for (unsigned i = 0; i < DISTRICT_LANGUAGES; ++i)
            reply.counts[i] = firstCount + i;
        EventPostMessage(m_context, 0, DISTRICT_COUNTS_NOTIFY, &reply, sizeof(reply));
        EventContextStep(m_context, ExeTimeGetMs());
    }
    CUiPrefEnv m_env;
    EventContext* m_context = nullptr;
};

} // namespace

TEST_F(UiDistrictTest, AnswersAreKeptFreshThenStaleAndAskedAgain)
{
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_NONE);
    DistrictCountsRequest(7, 2);
    DistrictCountsRequest(7, 2); // awaited: no second query
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_FRESH);
    Reply(0, 7, 2, 100);
    EXPECT_EQ(DistrictCountsGet(7, 2, 10), 110u);
    s_districtNow += DISTRICT_COUNTS_FRESH_MS - 1;
    DistrictCountsRequest(7, 2); // fresh: no query
    EXPECT_EQ(s_districtQueries, (std::vector<std::string>{"2 7 2"}));
    s_districtNow += 1;
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_STALE);
    DistrictCountsRequest(7, 2);
    EXPECT_EQ(s_districtQueries.size(), 2u);
    // The stale counts serve until the new answer arrives.
    EXPECT_EQ(DistrictCountsGet(7, 2, 0), 100u);
    Reply(0, 7, 2, 500);
    EXPECT_EQ(DistrictCountsGet(7, 2, 0), 500u);
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_FRESH);
}

TEST_F(UiDistrictTest, UnaskedAnswersAndOtherNotificationsAreIgnored)
{
    DistrictCountsRequest(7, 2);
    Reply(0, 8, 2, 100);
    EXPECT_EQ(DistrictCountsGetStatus(8, 2), DISTRICT_COUNTS_NONE);
    uint32_t other[4] = {0, 7, 2, 5};
    EventPostMessage(m_context, 0, 26, other, sizeof(other));
    EventContextStep(m_context, ExeTimeGetMs());
    EXPECT_EQ(DistrictCountsGet(7, 2, 0), 0u);
}

TEST_F(UiDistrictTest, AFailedAnswerLetsTheNextRequestAskAgain)
{
    DistrictCountsRequest(7, 2);
    DistrictCountsRequest(9, 3);
    // A failure that names its map frees that record only.
    Reply(5, 7, 2, 0);
    DistrictCountsRequest(7, 2);
    DistrictCountsRequest(9, 3);
    EXPECT_EQ(s_districtQueries, (std::vector<std::string>{"2 7 2", "0 9 3", "2 7 2"}));
    // A failure without a map (the connection went) frees every awaited one.
    Reply(7, 0, 0, 0);
    DistrictCountsRequest(7, 2);
    DistrictCountsRequest(9, 3);
    EXPECT_EQ(s_districtQueries.size(), 5u);
    EXPECT_EQ(DistrictCountsGetStatus(9, 3), DISTRICT_COUNTS_FRESH);
}

TEST_F(UiDistrictTest, TrimDropsOldAnswersAndClearDropsAll)
{
    DistrictCountsRequest(7, 2);
    Reply(0, 7, 2, 1);
    s_districtNow += 100000;
    DistrictCountsRequest(9, 3);
    Reply(0, 9, 3, 1);
    DistrictCountsRequest(4, 0); // never answered: kept
    s_districtNow += DISTRICT_COUNTS_KEEP_MS - 100000 + 1;
    DistrictCountsTrim();
    EXPECT_EQ(DistrictCountsGetStatus(7, 2), DISTRICT_COUNTS_NONE);
    EXPECT_EQ(DistrictCountsGetStatus(9, 3), DISTRICT_COUNTS_STALE);
    EXPECT_EQ(DistrictCountsGetStatus(4, 0), DISTRICT_COUNTS_FRESH);
    DistrictCountsClear();
    EXPECT_EQ(DistrictCountsGetStatus(9, 3), DISTRICT_COUNTS_NONE);
}

TEST_F(UiDistrictTest, ALostLogInConnectionIsStartedBeforeTheQuery)
{
    s_districtConnected = false;
    DistrictCountsRequest(7, 2);
    EXPECT_EQ(s_districtConnects, 1u);
    EXPECT_EQ(s_districtQueries.size(), 1u);
}

TEST_F(UiDistrictTest, ThePreferredDistrictIsTheLastVisitedOneWhereItFits)
{
    UiDistrictEnv env = {};
    env.getDistrictRegion = [] { return uint32_t(4); };
    UiDistrictSetEnv(env);
    uint32_t plainMap = MISSIONS, internationalMap = MISSIONS;
    const TConstView<ConstMissionClientData> maps = ConstMissionGetClientTable();
    for (uint32_t map = 0; map < maps.count; ++map)
        (ConstMissionGetClientData(map)->mapType == 19 ? internationalMap : plainMap) = map;
    ASSERT_NE(plainMap, MISSIONS);
    struct Case
    {
        uint32_t territory, language;
        int expectedTerritory;
        unsigned expectedLanguage;
    };
    const Case cases[] = {
        {2, 5, 2, 5},
        // Not a language of territory 2: the map's district region, fitted.
        {2, 6, 2, 4},
        // Outside territory 2 every district speaks 0.
        {3, 5, 3, 0},
        // No territory stored: the session's (0 before log-in).
        {7, 3, 0, 0},
    };
    for (const Case& c : cases) {
        PrefSetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE2, c.territory);
        PrefSetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE, c.language);
        int territory = 99;
        unsigned language = 99;
        UiGetPreferredDistrict(plainMap, &territory, &language);
        EXPECT_EQ(territory, c.expectedTerritory) << c.territory << " " << c.language;
        EXPECT_EQ(language, c.expectedLanguage) << c.territory << " " << c.language;
    }
    if (internationalMap != MISSIONS) {
        int territory = 99;
        unsigned language = 99;
        UiGetPreferredDistrict(internationalMap, &territory, &language);
        EXPECT_EQ(territory, -2);
        EXPECT_EQ(language, 0u);
    }
}
