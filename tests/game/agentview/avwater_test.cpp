// The water effects of the run command's world under a sea: its map and the
// splash and wake models the content writes, a controlled character standing
// in the water, and the frames the game view runs (map update, agent view
// update and render, the drawn list let go), as the client meets them.
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "tests/game/agentview/avtest.h"
#include "tools/content/contenteffect.h"
#include "tools/realm/realmworld.h"

#include <vector>

namespace {

const uint32_t AVWATER_AGENT = 5;
const float AVWATER_STEP = 1.0f / 30;

class AvWaterTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        for (const RealmContentFile& file : RealmWorldContent())
            Put(file.baseId, 0, MapBytes(file.bytes.begin(), file.bytes.end()));
        for (const ContentArtFile& file : ContentEffectBuild())
            Put(file.fileId, 0, file.bytes);
        // The run command's world, here with a sea over all its ground.
        if (m_sea) {
            MapFileWorldDesc sea = RealmWorldDesc();
            sea.waterHeight = 10000;
            Put(RealmWorldMapFile(), 0,
                MapFileWorld(sea, Name(RealmWorldMapFile())).Serialize());
        }
        // The map as delivered, expanded as the client does before the load.
        const MapBytes& stripped = Get(RealmWorldMapFile(), 0);
        const std::u16string name = Name(RealmWorldMapFile());
        TArray<uint8_t> out;
        ASSERT_TRUE(MapDataConvert(name.c_str(), unsigned(stripped.size()), stripped.data(),
                                   MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr, &out, nullptr,
                                   nullptr));
        Put(RealmWorldMapFile(), 1, MapBytes(out.Ptr(), out.Term()));
        ASSERT_TRUE(MapCreate(name.c_str(), 0, nullptr, nullptr));
        m_map = true;
        float rect[4];
        MapGetRect(rect);
        SetRect(rect[0], rect[1], rect[2], rect[3]);
        Start();
        const MapFileWorldDesc desc = RealmWorldDesc();
        m_view = static_cast<AvChar*>(MakeChar(AVWATER_AGENT, desc.start[0], desc.start[1]));
        AvSetControlledAgent(AVWATER_AGENT);
        Camera(desc.start[0] - 400, desc.start[1], -300, desc.start[0], desc.start[1], 0);
    }
    void TearDown() override
    {
        ReleaseDrawn();
        if (m_started)
            AvShutdown();
        m_started = false;
        if (m_map)
            MapDestroy();
        AvTest::TearDown();
    }

    // The drawn list's agent models are new references: the view lets
    // them go before the next frame.
    void ReleaseDrawn()
    {
        for (unsigned i = 0; i < m_drawn.Count(); ++i)
            HandleClose(m_drawn[i]);
        m_drawn.SetCount(0);
    }

    // Frames as the game view runs them.
    void Frames(unsigned count)
    {
        const MapFileWorldDesc desc = RealmWorldDesc();
        const float eye[3] = {desc.start[0] - 400, desc.start[1], -300};
        const float target[3] = {desc.start[0], desc.start[1], 0};
        const float up[3] = {0, 0, -1};
        for (unsigned i = 0; i < count; ++i) {
            ModelUpdate(AVWATER_STEP);
            ReleaseDrawn();
            float direction[3] = {0, 0, 0};
            MapUpdate(AVWATER_STEP, eye, target, up, direction);
            ModelPreloadUpdate();
            AvUpdate(AVWATER_STEP);
            AvRender(AVWATER_STEP, &m_drawn, nullptr, nullptr);
        }
    }

    AvChar* m_view = nullptr;
    TArray<HGrModel> m_drawn;
    bool m_map = false;
    bool m_sea = true;
};

// The world as the content delivers it: its water lies far under the ground.
class AvDryWorldTest : public AvWaterTest
{
  protected:
    AvDryWorldTest() { m_sea = false; }
};

} // namespace

TEST_F(AvWaterTest, AControlledCharacterInTheWorldsWaterGetsItsSplashAndWake)
{
    Frames(3);
    // The sea lies above all the ground: every agent stands in it.
    ASSERT_TRUE(m_view->m_charFlags & CHAR_FLAG_IN_WATER);
    Frames(60);
    EXPECT_EQ(AvCharCountPendingGhosts(), 0u);
    AvGhost* wake = AvGhostFindWaterEffect(AVWATER_AGENT);
    ASSERT_TRUE(wake);
    EXPECT_TRUE(ModelIsLoaded(AvGhostGetModel(wake)));
    // The splash has played its sequence out; the wake stays while the
    // character does.
    EXPECT_EQ(AvGhostCountActive(), 1u);
    Frames(30);
    EXPECT_EQ(AvGhostFindWaterEffect(AVWATER_AGENT), wake);
}

TEST_F(AvDryWorldTest, TheRunCommandsWorldHasNoSeaOverItsGround)
{
    Frames(3);
    // z grows downward: the water's surface lies below the start's ground.
    EXPECT_GT(MapGetWaterLevel(), 1000.0f);
    EXPECT_FALSE(m_view->m_charFlags & CHAR_FLAG_IN_WATER);
    Frames(30);
    EXPECT_EQ(AvGhostFindWaterEffect(AVWATER_AGENT), nullptr);
}
