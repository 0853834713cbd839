// Agent-driven music: the threat rating around the camera, the combat flag's
// 30 s and 5 s rules, outposts, and the sound engine's state and variables.
#include "engine/sound/sndapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmusic.h"
#include "game/const/constmisc.h"
#include "game/mission/missioncli.h"
#include "tests/game/agentview/avtest.h"

namespace {

const uint32_t VAR_COMBAT = 0x8F249BB0;
const uint32_t VAR_FOURFOLD = 0xCCBDD8BD;
const uint32_t VAR_THREAT = 0x44F40CE5;

class AvMusicTest : public AvTest
{
  protected:
    void StartOn(uint32_t mapKind)
    {
        MissionCliGetContext()->map = mapKind;
        SndSetMusicState(0, 0);
        SetRect(-5000, -5000, 5000, 5000);
        Start();
        Camera(0, 0, 0, 0, 0, 0);
    }
    void TearDown() override
    {
        while (ManagerIsAlert())
            ManagerAlertLeave();
        AvTest::TearDown();
        MissionCliGetContext()->map = MISSION_MAPS;
        SndSetMusicState(0, 0);
    }
    static AvChar* Char(uint32_t agent, float x, uint32_t relation, uint32_t level,
                        uint32_t flags = 0)
    {
        auto* view = static_cast<AvChar*>(MakeChar(agent, x, 0, relation));
        view->m_dataVisible.level = uint8_t(level);
        view->m_charFlags |= flags;
        return view;
    }
    // A game map, the player's side of level 10 and an enemy: an alerted
    // fight a little after a blow.
    AvAgent* StartFight(float enemyX, uint32_t enemyLevel)
    {
        StartOn(MISSION_MAP_GAME);
        Char(1, 0, 1, 10, CHAR_FLAG_TRACKED);
        AvAgent* enemy = Char(2, enemyX, 3, enemyLevel);
        ManagerAlertEnter();
        AvMusicResetCombatClock();
        Run(1.1f);
        return enemy;
    }
    // Seconds of updates in frames of a tenth.
    static void Run(float seconds)
    {
        for (float t = 0; t < seconds - 0.001f; t += 0.1f)
            AvMusicUpdate(0.1f);
    }
};

TEST_F(AvMusicTest, CombatNeedsAnAlertABlowAndAThreat)
{
    StartOn(MISSION_MAP_GAME);
    Char(1, 0, 1, 20, CHAR_FLAG_TRACKED);
    Char(2, 500, 3, 20);
    ManagerAlertEnter();
    // A new map counts 30 s since the last blow: no combat by itself.
    Run(3);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_FLOAT_EQ(AvMusicGetThreat(), 1.0f);
    AvMusicResetCombatClock();
    AvMusicUpdate(0.1f);
    EXPECT_TRUE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicState(), 2);
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 1);
    // An ongoing alert with a threat keeps the fight past 30 s.
    Run(40);
    EXPECT_TRUE(AvMusicInCombat());
    // Without the alert it ends 30 s after the last blow.
    ManagerAlertLeave();
    AvMusicUpdate(0.1f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicState(), 0);
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 0);
    EXPECT_EQ(SndGetVariable(VAR_THREAT), 0);
}

TEST_F(AvMusicTest, AQuietFightEndsFiveSecondsAfterTheLastBlow)
{
    AvAgent* enemy = StartFight(300, 20);
    ASSERT_TRUE(AvMusicInCombat());
    ManagerRemoveAgent(enemy); // the threat drops to 0 with the next rating
    Run(2);
    EXPECT_FLOAT_EQ(AvMusicGetThreat(), 0);
    EXPECT_TRUE(AvMusicInCombat()); // 3.1 s since the blow
    Run(2);
    EXPECT_FALSE(AvMusicInCombat());
}

TEST_F(AvMusicTest, TheThreatWeighsCharactersByDistanceAndKind)
{
    StartOn(MISSION_MAP_GAME);
    Char(1, 0, 1, 10, CHAR_FLAG_TRACKED);
    Char(2, 10, 1, 20, CHAR_FLAG_TRACKED);
    Char(3, 1000, 3, 15);                 // 15
    Char(4, -1500, 3, 10);                // a third, whole: 3
    Char(5, 2500, 3, 20);                 // too far
    Char(6, 0, 3, 20, CHAR_FLAG_GLOW);    // fourfold, near: 80
    Char(7, 2000, 3, 5, CHAR_FLAG_GLOW);  // fourfold, far: 20 / 3 = 6
    Run(1);
    EXPECT_FLOAT_EQ(AvMusicGetThreat(), float(15 + 3 + 80 + 6) / 30.0f);
    // The fight ends with the fourfold character and a high threat noted.
    ManagerAlertEnter();
    AvMusicResetCombatClock();
    AvMusicUpdate(0.1f);
    ASSERT_TRUE(AvMusicInCombat());
    ManagerAlertLeave();
    Run(31);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetVariable(VAR_FOURFOLD), 1);
    EXPECT_EQ(SndGetVariable(VAR_THREAT), 1);
}

TEST_F(AvMusicTest, OutpostsNeverBeginAFight)
{
    StartOn(MISSION_MAP_OUTPOST);
    Char(1, 0, 1, 1, CHAR_FLAG_TRACKED);
    Char(2, 100, 3, 20);
    ManagerAlertEnter();
    AvMusicResetCombatClock();
    Run(3);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(AvMusicGetThreat(), 0);
    EXPECT_EQ(SndGetMusicState(), 0);
}

TEST_F(AvMusicTest, TheCalmEventAndThemes)
{
    AvAgent* enemy = StartFight(100, 10);
    ASSERT_TRUE(AvMusicInCombat());
    // The music engine's calm event ends the fight only at a low threat.
    SndFireEvent(0x4F262824);
    EXPECT_TRUE(AvMusicInCombat());
    ManagerRemoveAgent(enemy);
    Run(1);
    SndFireEvent(0x4F262824);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicState(), 0);
    // Theme rows set the state and track of the constant table; others are
    // ignored.
    for (uint32_t row : {3u, 22u}) {
        uint32_t state = 0, track = 0;
        ConstMusicGet(row, &state, &track);
        AvMusicSetTheme(row, 0);
        EXPECT_EQ(SndGetMusicState(), int32_t(state));
    }
    const int32_t before = SndGetMusicState();
    AvMusicSetTheme(23, 0);
    EXPECT_EQ(SndGetMusicState(), before);
    AvShutdown();
    m_started = false;
    SndFireEvent(0x4F262824); // unregistered: nothing runs
}

} // namespace
