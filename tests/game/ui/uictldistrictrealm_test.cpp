// The district selector against the test realm: its counts come from the
// log-in server before the list opens, and a confirmed choice's travel
// request, which the UI state hands to the mission client, goes through
// the log-in server's play transaction to a game server that the client
// connects to and that enters the player in the chosen district.
#include "game/ui/controls/uictldistrict.h"

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uigame.h"
#include "tests/game/ui/uitest.h"
#include "tests/support/realm/realmplaytest.h"
#include "tools/realm/realmmission.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

const unsigned DISTRICT_REALM_WAIT_MS = 30000;
bool s_districtRealmConnected;

// The UI state's part: a district travel becomes the mission client's
// travel through the log-in server.
int32_t DistrictRealmStateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == UI_MSG_DISTRICT_TRAVEL) {
        const auto& district = *static_cast<const District*>(msg);
        RedirectMission(MissionCliGetGameType(district.mission, 0), district.mission,
                        district.territory, district.instance, district.language);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void DistrictRealmOnUi(uint32_t msgId, const void* data, unsigned)
{
    if (msgId == MISSION_UI_MSG_CONNECT_RESULT)
        s_districtRealmConnected =
            static_cast<const MissionCliConnectResultRec*>(data)->result == 0;
}

class UiCtlDistrictRealmTest : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        s_districtRealmConnected = false;
        MissionCliSetUiObserver(DistrictRealmOnUi);
        MissionCliRegisterEvents();
        DistrictCountsCreate();
        UiCtlDistrictUseClient();
    }
    void TearDown() override
    {
        if (m_state)
            FrameDestroy(m_state);
        UiCtlDistrictSetEnv(nullptr);
        DistrictCountsDestroy();
        MissionCliShutdown();
        MissionCliSetUiObserver(nullptr);
        *MissionCliGetContext() = MissionCliContext();
        MissionCliTakeRequests();
        GcApiClose();
        m_realm.Stop();
        UiTest::TearDown();
    }

    // The realm's servers; the client logs in with the character.
    void Start(const std::vector<RealmStep>& script)
    {
        ASSERT_NO_FATAL_FAILURE(m_realm.Start(script, [this](const std::function<bool()>& done) {
            return StepUntil(done, DISTRICT_REALM_WAIT_MS);
        }));
        const uint8_t key[16] = {0xb1};
        MissionCliSetCharKey(key);
        MissionCliSetCharName(u"Ann Bell");
    }

    // The play requests the log-in server received: {kind, map, district,
    // territory, language}.
    std::vector<std::vector<uint32_t>> Plays()
    {
        std::vector<std::vector<uint32_t>> plays;
        for (const CRealmAuthServer::Message& m : m_realm.Auth().Messages()) {
            if (m.id != 41)
                continue;
            std::vector<uint32_t> words;
            for (unsigned field = 1; field <= 5; ++field)
                words.push_back(GcAuthRecordWord(true, m.record.data(), field));
            plays.push_back(words);
        }
        return plays;
    }

    CRealmPlayServers m_realm;
    uint32_t m_state = 0;
};

} // namespace

TEST_F(UiCtlDistrictRealmTest, CountsFromTheLogInServerThenATravelToTheChosenDistrict)
{
    // A map with a game type whose answer (the realm adds 100) is a map too.
    uint32_t map = 1;
    while (map + 100 < MISSIONS && (MissionCliGetGameType(map, 0) == GAME_TYPES ||
                                    ConstMissionGetClientData(map)->mapType == 19))
        ++map;
    ASSERT_LT(map + 100, MISSIONS);
    // The game server enters the player in French district 2 of the answer.
    Start({RealmStepMissionMapEntry(5, map + 100, MISSION_MAP_OUTPOST, 2, 2, 0),
           RealmStepWait(0x8f)});
    GcApiSetTerritory(2);

    m_state = FrameCreate(0, 0, 1, DistrictRealmStateProc, nullptr, nullptr);
    FrameRegisterMessage(m_state, UI_MSG_DISTRICT_TRAVEL);
    const uint32_t control = FrameCreate(m_state, UI_CTL_DISTRICT_STYLE_TRAVEL, 2,
                                         UiCtlDistrictProc, nullptr, u"District");
    FrameSetRect(control, FramePoint{100, 100}, FramePoint{300, 30});
    District current{map, 2, 0, 1};
    FrameSendMessage(control, UI_CTL_DISTRICT_MSG_SET, &current, nullptr);
    const uint32_t list = FrameGetChild(control, UI_CTL_DISTRICT_CHILD_LIST);

    // Opening asks the log-in server; the list opens with its counts.
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(list));
    ASSERT_TRUE(StepUntil([&] { return CtlDropListIsOpen(list); }, DISTRICT_REALM_WAIT_MS));
    EXPECT_EQ(DistrictCountsGet(map, 2, 0), uint32_t(REALM_DISTRICT_COUNTS[0]));

    // French district 2, confirmed: the log-in server's play request
    // carries it, and the game server enters the player there.
    District french{map, 2, 2, 1};
    FrameSendMessage(control, UI_CTL_DISTRICT_MSG_SET, &french, nullptr);
    CtlDropListClose(list);
    const uint32_t wanted = UiCtlDistrictEntryValue(2, 2, DISTRICT_ENTRY_INSTANCE, 2);
    uint32_t index = 0;
    while (index < CtlDropListGetCount(list) && CtlDropListGetItemData(list, index) != wanted)
        ++index;
    ASSERT_LT(index, CtlDropListGetCount(list));
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, index, 0);
    const uint32_t confirm = FrameGetChild(control, UI_CTL_DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    FrameNotifyParent(FrameGetChild(confirm, DLG_MSG_CHILD_BTN_6), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(list));
    ASSERT_TRUE(StepUntil([&] { return !Plays().empty(); }, DISTRICT_REALM_WAIT_MS));
    EXPECT_EQ(Plays()[0], (std::vector<uint32_t>{MissionCliGetGameType(map, 0), map, 2, 2, 2}));
    ASSERT_TRUE(StepUntil([] { return s_districtRealmConnected; }, DISTRICT_REALM_WAIT_MS));
    ASSERT_TRUE(StepUntil([] { return MissionCliGetDistrict() == 2; }, DISTRICT_REALM_WAIT_MS));
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    EXPECT_EQ(MissionCliGetMapId(), map + 100);

    // The UI state ends the wait; the control shows its district again.
    FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));
}
