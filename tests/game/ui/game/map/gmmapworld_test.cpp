// The world map window: its view, which locations get labels, the zoom
// states, the info panel and travel.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"
#include "engine/gr/gr.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/game/map/gmmapinfo.h"
#include "game/ui/game/map/gmmaptag.h"
#include "game/ui/game/map/gmmapworld.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tests/game/ui/game/map/gmmaptest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The world map as the game view makes it, under a parent that keeps its
// notifications, with a frame that keeps the travel records sent.
class MapWorldTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        MapTestResetClients();
        MissionCliGetContext()->playerId = PLAYER;
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        MissionCliGetContext()->mapId = 101;
        s_travel().clear();
        s_notes().clear();
        m_parent = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 901, ParentProc, nullptr, u"Parent");
        m_catcher = FrameCreate(0, 0, 902, CatcherProc, nullptr, u"Catcher");
        FrameRegisterMessage(m_catcher, UI_MSG_DISTRICT_TRAVEL);
    }

    void TearDown() override
    {
        FrameDestroy(m_parent);
        FrameDestroy(m_catcher);
        MapTestResetClients();
        GmMsgTest::TearDown();
    }

    // The reached maps of the character.
    static void Reach(const std::vector<uint32_t>& missions)
    {
        std::vector<uint32_t> words(MISSIONS / 32 + 1);
        for (uint32_t m : missions)
            words[m / 32] |= 1u << (m % 32);
        std::string hex;
        char buffer[16];
        for (uint32_t w : words)
            for (unsigned b = 0; b < 4; ++b) {
                std::snprintf(buffer, sizeof(buffer), "%02x", (w >> (8 * b)) & 0xff);
                hex += buffer;
            }
        CharCliPlay("send 0x93 - - - - " + hex + "\n");
    }

    CMapWorld* Open(uint32_t world)
    {
        m_frame = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 133, MapWorldProc,
                              reinterpret_cast<void*>(uintptr_t(world)), u"WorldMap");
        Step();
        return MapWorldGet(m_frame);
    }

    uint32_t Label(uint32_t mission) const
    {
        return FrameGetChild(m_frame, MAP_WORLD_CHILD_LABEL_FIRST + mission);
    }

    static std::vector<District>& s_travel()
    {
        static std::vector<District> s_list;
        return s_list;
    }
    static std::vector<uint32_t>& s_notes()
    {
        static std::vector<uint32_t> s_list;
        return s_list;
    }

    CMapTestRows m_rows;
    uint32_t m_parent = 0, m_catcher = 0, m_frame = 0;

  private:
    static int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == FRAME_MSG_NOTIFY &&
            static_cast<const FrameNotifyRec*>(msg)->notifyId >= FRAME_NOTIFY_EX) {
            s_notes().push_back(static_cast<const FrameNotifyRec*>(msg)->notifyId);
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }
    static int32_t CatcherProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        if (hdr->msgId == UI_MSG_DISTRICT_TRAVEL) {
            s_travel().push_back(*static_cast<const District*>(msg));
            return 0;
        }
        if (hdr->msgId == FRAME_MSG_GET_BASE)
            return FrameAnswerBase(msg, FrameDefProc);
        return FrameCallBaseProc(hdr, msg, out);
    }
};

} // namespace

TEST(MapWorldViewTest, VisibleRectangleBlendsOverviewAndDetail)
{
    CMapWorldView view;
    view.size[0] = 1000;
    view.size[1] = 500;
    const float bounds[4] = {0, 0, 8000, 4000};
    std::copy_n(bounds, 4, view.bounds);
    view.smoother.value[0] = 1000;
    view.smoother.value[1] = 800;
    // {blend, x0, y0, x1, y1}: the bounds fill the shorter side (height) in
    // the overview, one pixel is one map pixel in the detail.
    const float cases[][5] = {{0, 0, 0, 8000, 4000},
                              {0.5f, 250, 275, 4750, 2525},
                              {1, 500, 550, 1500, 1050}};
    for (const auto& c : cases) {
        view.blend = c[0];
        view.rectValid = false;
        float r[4];
        MapWorldViewGetRect(&view, r);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(r[i], c[i + 1]) << "blend " << c[0] << " edge " << i;
    }
    // Pixels and map points convert both ways; pixels grow upward.
    const MapPoint p = MapWorldPixelToMap(&view, 0, 500);
    EXPECT_FLOAT_EQ(p.x, 500);
    EXPECT_FLOAT_EQ(p.y, 550);
    const MapPoint back = MapWorldMapToPixel(&view, 1200, 900);
    EXPECT_FLOAT_EQ(back.x, 700);
    EXPECT_FLOAT_EQ(back.y, 150);
}

TEST(MapWorldViewTest, ClampKeepsTheViewInsideAndSmoothstepEases)
{
    CMapWorldView view;
    view.size[0] = 1000;
    view.size[1] = 5000;
    const float bounds[4] = {0, 0, 4000, 3000};
    std::copy_n(bounds, 4, view.bounds);
    view.smoother.target[0] = 100;
    view.smoother.target[1] = 100;
    MapWorldViewClamp(&view, false);
    EXPECT_FLOAT_EQ(view.smoother.target[0], 500);  // half the view from the edge
    EXPECT_FLOAT_EQ(view.smoother.target[1], 1500); // taller than the world: its middle
    EXPECT_FLOAT_EQ(view.smoother.value[0], 0);     // no jump
    MapWorldViewClamp(&view, true);
    EXPECT_FLOAT_EQ(view.smoother.value[0], 500);
    EXPECT_FLOAT_EQ(MapWorldSmoothStep(0), 0);
    EXPECT_FLOAT_EQ(MapWorldSmoothStep(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(MapWorldSmoothStep(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(MapWorldSmoothStep(1), 1);
}

TEST(MapWorldViewTest, InfoPanelSitsBesideItsLocationInEachQuadrant)
{
    const FramePoint panel = {300, 200};
    // {x, y, origin x, origin y} in a frame of 1000 x 800.
    const float cases[][4] = {{100, 100, 128, 128},
                              {900, 100, 572, 128},
                              {100, 700, 128, 472},
                              {900, 700, 572, 472}};
    for (const auto& c : cases) {
        const FramePoint o = MapWorldInfoOrigin(FramePoint{c[0], c[1]}, panel, 1000, 800);
        EXPECT_FLOAT_EQ(o.x, c[2]) << c[0] << "," << c[1];
        EXPECT_FLOAT_EQ(o.y, c[3]) << c[0] << "," << c[1];
    }
}

TEST_F(MapWorldTest, WhichLocationsGetALabel)
{
    m_rows.Location(600, 1, 700, 700);                         // plain
    m_rows.Location(601, 1, 700, 700).flags = 0x10000;         // ports only
    m_rows.Location(602, 1, 700, 700).mapType = 4;             // someone's guild hall
    m_rows.Location(603, 3, 700, 700);                         // world 3, not a hall
    m_rows.Location(604, 1, 0, 0);                             // no point, no rectangle
    m_rows.Location(605, 1, 700, 700);                         // not reached
    m_rows.Location(606, 1, 0, 0).rect1[2] = 40;               // a rectangle only
    m_rows.Apply();
    Reach({600, 601, 602, 603, 604, 606});
    EXPECT_TRUE(MapWorldWantsLabel(1, 600, false));
    EXPECT_FALSE(MapWorldWantsLabel(1, 601, false));
    EXPECT_TRUE(MapWorldWantsLabel(1, 601, true));
    EXPECT_FALSE(MapWorldWantsLabel(1, 602, false));
    EXPECT_FALSE(MapWorldWantsLabel(3, 603, false));
    EXPECT_TRUE(MapWorldWantsLabel(3, 603, true));
    EXPECT_FALSE(MapWorldWantsLabel(1, 604, false));
    EXPECT_FALSE(MapWorldWantsLabel(1, 605, false));
    EXPECT_FALSE(MapWorldWantsLabel(1, MISSIONS, false));
    // The own guild's hall (from status 40 on) is labelled.
    GuildCliContext* guild = GuildCliGetContext();
    guild->guilds[5].id = 5;
    guild->guilds[5].status = GUILD_STATUS_HALL;
    guild->playerGuildId = 5;
    guild->hallMapId = 602;
    EXPECT_TRUE(MapWorldWantsLabel(1, 602, false));
    GuildCliReset();
    EXPECT_FALSE(MapWorldWantsLabel(1, 602, false));
}

TEST_F(MapWorldTest, SmallWorldOpensInDetailWithLabelsAndTravelsByDoubleClick)
{
    // World 1 is 1,250 map pixels each way: the detail view, never zoomed
    // out. Its test locations are reached.
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(1, &count);
    Reach(std::vector<uint32_t>(missions, missions + count));
    // One location stands for another (its successor).
    ConstMissionClientData& row = m_rows.Row(205);
    row.flags |= MAP_ROW_FLAG_SUCCESSOR;
    row.successor = 230;
    m_rows.Apply();
    CMapWorld* map = Open(1);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);
    EXPECT_FALSE(map->m_zoomable);
    ASSERT_TRUE(Label(230));
    ASSERT_TRUE(Label(205));
    EXPECT_TRUE(FrameGetChild(Label(230), MAP_LABEL_CHILD_TAG));
    EXPECT_TRUE(MapLocationTagListsExist());

    // A left press does not zoom out.
    FrameMouseRec press = {};
    press.buttonState = 1;
    MapWorldOnButtonDown(map, press);
    Step(0.3f);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);

    // A double click on the label travels to the successor with district 0;
    // half a second later the window asks to be closed.
    FrameNotifyRec note = {Label(205), MAP_WORLD_CHILD_LABEL_FIRST + 205, MAP_TAG_NOTIFY_DOUBLE_CLICK,
                           0, 0, 0};
    MapWorldOnChildNotify(map, note);
    ASSERT_EQ(s_travel().size(), 1u);
    EXPECT_EQ(s_travel()[0].mission, 230u);
    EXPECT_EQ(s_travel()[0].instance, 0u);
    EXPECT_TRUE(s_notes().empty());
    Step(0.3f);
    EXPECT_TRUE(s_notes().empty());
    Step(0.3f);
    EXPECT_EQ(s_notes(), std::vector<uint32_t>{6});
}

TEST_F(MapWorldTest, ClickOpensTheInfoPanelWhoseTravelSendsTheRecord)
{
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(1, &count);
    Reach(std::vector<uint32_t>(missions, missions + count));
    CMapWorld* map = Open(1);
    ASSERT_TRUE(map && Label(230));
    FrameNotifyRec note = {Label(230), MAP_WORLD_CHILD_LABEL_FIRST + 230, MAP_TAG_NOTIFY_CLICK, 0,
                           0, 0};
    MapWorldOnChildNotify(map, note);
    Step();
    const uint32_t info = FrameGetChild(m_frame, MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    EXPECT_TRUE(FrameGetChild(info, MAP_INFO_CHILD_DISTRICT));
    EXPECT_TRUE(FrameGetChild(info, MAP_INFO_CHILD_TRAVEL));
    const MapInfoTravelDestination dest =
        FrameAsk<MapInfoTravelDestination>(info, MAP_INFO_MSG_GET_DESTINATION);
    EXPECT_EQ(dest.mission, 230u);
    EXPECT_EQ(dest.district, 0u);
    // Travel: the record the panel holds, then the panel goes.
    FrameNotifyRec travel = {info, MAP_WORLD_CHILD_INFO, MAP_INFO_NOTIFY_TRAVEL, 0, 0, 0};
    MapWorldOnChildNotify(map, travel);
    ASSERT_EQ(s_travel().size(), 1u);
    EXPECT_EQ(s_travel()[0].mission, 230u);
    EXPECT_EQ(s_travel()[0].territory, dest.territory);
    EXPECT_EQ(s_travel()[0].language, dest.language);
    Step();
    EXPECT_FALSE(FrameGetChild(m_frame, MAP_WORLD_CHILD_INFO));
}

TEST_F(MapWorldTest, TravelToAPortsOnlyLocationIsIgnored)
{
    m_rows.Location(600, 1, 700, 700).flags = 0x10000;
    m_rows.Apply();
    CMapWorld* map = Open(1);
    ASSERT_TRUE(map);
    MapWorldRequestTravel(map, 600, 0, 0, 0);
    EXPECT_TRUE(s_travel().empty());
}

TEST_F(MapWorldTest, LargeWorldZoomsInAndOutOverFourTenths)
{
    // World 0 is 8,192 map pixels wide and no player stands in it: the
    // overview first.
    MissionCliGetContext()->mapId = MISSIONS;
    CMapWorld* map = Open(0);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->m_zoomable);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_OVERVIEW);
    EXPECT_FLOAT_EQ(map->m_view.blend, 0);
    FrameMouseRec press = {};
    press.buttonState = 1;
    press.x = 100;
    press.y = 100;
    MapWorldOnButtonDown(map, press);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_ZOOM_IN);
    MapWorldUpdate(map, 0.2f);
    EXPECT_FLOAT_EQ(map->m_view.blend, 0.5f);
    MapWorldUpdate(map, 0.2f);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);
    EXPECT_FLOAT_EQ(map->m_view.blend, 1);

    // A short click zooms out after 0.2 s.
    MapWorldOnButtonDown(map, press);
    Step(0.25f);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_ZOOM_OUT);
    MapWorldUpdate(map, 0.5f);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_OVERVIEW);
    EXPECT_FLOAT_EQ(map->m_view.blend, 0);

    // In the detail view a left press moved 3 pixels drags instead.
    MapWorldOnButtonDown(map, press);
    MapWorldUpdate(map, 0.4f);
    ASSERT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);
    MapWorldOnButtonDown(map, press);
    FrameMouseRec move = press;
    MapWorldOnMouseMove(map, move);
    move.x += 3;
    MapWorldOnMouseMove(map, move);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DRAGGING);
    // Releasing the left button with the right one held keeps dragging.
    FrameMouseRec up = move;
    up.buttonState = 4;
    MapWorldOnButtonUp(map, up);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DRAGGING);
    up.buttonState = 0;
    MapWorldOnButtonUp(map, up);
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);
}

TEST_F(MapWorldTest, BadMissionIdsFromOutsideAreLoggedAndSkipped)
{
    // A label or tag made for a mission beyond the table stays empty.
    for (uint32_t mission : {MISSIONS, MISSIONS + 5, 0xFFFFFFFFu}) {
        const uint32_t label = FrameCreate(m_parent, 0, 77, MapLocationLabelProc, &mission,
                                           u"BadLabel");
        ASSERT_TRUE(label);
        EXPECT_FALSE(FrameGetChild(label, MAP_LABEL_CHILD_TAG));
        EXPECT_FALSE(FrameGetChild(label, MAP_LABEL_CHILD_NAME));
        uint32_t answer = 0;
        FrameSendMessage(label, MAP_TAG_MSG_GET_MISSION, nullptr, &answer);
        FrameDestroy(label);
    }
    // A challenge record naming a mission beyond the table places no
    // location marker and breaks nothing.
    CMapWorld* map = Open(1);
    ASSERT_TRUE(map);
    CharCliChallengeUi rec = {};
    rec.id = 3;
    rec.map = 5000;
    rec.location.x = std::numeric_limits<float>::infinity();
    FrameBroadcastMessage(0x10000149, &rec, nullptr);
    Step();
    EXPECT_EQ(map->m_state, MAP_WORLD_STATE_DETAIL);
}

namespace {

uint32_t MapworldTestNoDelay()
{
    return 0;
}

// A progress set with one mission's bit, as the server's hex words.
std::string MapworldTestBits(uint32_t mission)
{
    std::string hex;
    char buffer[4];
    for (uint32_t word = 0; word <= MISSIONS / 32; ++word)
        for (unsigned b = 0; b < 4; ++b) {
            const uint32_t value = word == mission / 32 ? 1u << (mission % 32) : 0;
            std::snprintf(buffer, sizeof(buffer), "%02x", (value >> (8 * b)) & 0xff);
            hex += buffer;
        }
    return hex;
}

} // namespace

TEST_F(MapWorldTest, GlowingImagesPulseAndStopWhenTheyVanish)
{
    // A world-0 mission not yet visited: its tag glows (list 8 over list 7).
    m_rows.Location(600, 0, 700, 700).mapType = 5;
    m_rows.Apply();
    Reach({600});
    MapLocationTagSetRandom(MapworldTestNoDelay);
    uint32_t mission = 600;
    const uint32_t tag = FrameCreate(m_parent, 0, 78, MapLocationTagProc, &mission, u"Tag");
    ASSERT_TRUE(tag);
    const uint32_t glow = FrameGetChild(tag, MAP_TAG_CHILD_IMAGE_FIRST + 1);
    ASSERT_TRUE(glow);
    EXPECT_NEAR(FrameGetOpacity(glow), 0.2f, 0.001f);
    // The glow lies on the image under it: drawn at a later level, never
    // mixed with it in one batch.
    Step();
    EXPECT_LT(FrameLookup(FrameGetChild(tag, MAP_TAG_CHILD_IMAGE_FIRST))->cacheZLevel,
              FrameLookup(glow)->cacheZLevel);
    // Up to 0.5 over 0.2 s, then down towards 0.2 over 1.1 s.
    float highest = 0;
    for (int i = 0; i < 30; ++i) {
        Step(0.02f);
        highest = std::max(highest, FrameGetOpacity(glow));
    }
    EXPECT_NEAR(highest, 0.5f, 0.02f);
    for (int i = 0; i < 6; ++i)
        Step(0.05f);
    EXPECT_LT(FrameGetOpacity(glow), 0.45f);
    // Once visited (and the tag rebuilt) the set holds no glow and nothing
    // pulses any more.
    CharCliPlay("send 0x93 " + MapworldTestBits(600) + " - - - " + MapworldTestBits(600) + "\n");
    FrameBroadcastMessage(0x10000118, nullptr, nullptr);
    Step();
    for (uint32_t i = 0; FrameGetChild(tag, MAP_TAG_CHILD_IMAGE_FIRST + i); ++i) {
        const uint32_t child = FrameGetChild(tag, MAP_TAG_CHILD_IMAGE_FIRST + i);
        const float before = FrameGetOpacity(child);
        for (int s = 0; s < 10; ++s)
            Step(0.2f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(child), before) << "image " << i;
    }
    FrameDestroy(tag);
    MapLocationTagSetRandom(nullptr);
    EXPECT_FALSE(MapLocationTagListsExist());
}

namespace {

// Opens a location's panel beside it, as a click on its label does.
uint32_t MapworldTestOpenInfo(uint32_t parent, uint32_t mission)
{
    MapInfoCreate create = {mission, 100, 100};
    return FrameCreate(parent, 0, 77, MapInfoProc, &create, u"Info");
}

} // namespace

// Cancel takes the panel down from inside its own notice.
TEST_F(MapWorldTest, InfoPanelCancelClosesIt)
{
    m_rows.Location(600, 1, 700, 700);
    m_rows.Apply();
    const uint32_t info = MapworldTestOpenInfo(m_parent, 600);
    ASSERT_TRUE(info);
    const uint32_t cancel = FrameGetChild(info, MAP_INFO_CHILD_CANCEL);
    ASSERT_TRUE(cancel);
    FrameNotifyParent(cancel, CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsValid(info));
}

// The panel's form follows the location: a guild hall without district
// selector, a port location with the ports of other chapters (the first
// selected and shown), any other with its district selector; a port
// picked in the list is what Travel asks for.
TEST_F(MapWorldTest, InfoPanelFormsAndPortList)
{
    m_rows.Location(600, 1, 700, 700);                 // plain
    m_rows.Location(601, 1, 700, 700).mapType = 4;     // a guild hall
    m_rows.Location(602, 1, 700, 700).flags = 0x10000; // through ports
    m_rows.Location(449, 4, 5, 5);                     // chapter 3's port (world 4)
    m_rows.Location(55, 1, 5, 5);                      // chapter 1's port, this world
    m_rows.Location(248, 0, 5, 5);                     // chapter 0's port
    m_rows.Apply();
    for (uint32_t port : {449u, 55u, 248u})
        CharCliPlay("send 0x98 " + std::to_string(port) + " 1");
    struct Case
    {
        uint32_t mission;
        const char16_t* form;
        bool district, ports;
    };
    const Case cases[] = {{600, u"GmMapInfo", true, false},
                          {601, u"GmMapInfo-GuildHall", false, false},
                          {602, u"GmMapInfo-UsingPortList", true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(MapInfoFormName(c.mission)), c.form) << c.mission;
        const uint32_t info = MapworldTestOpenInfo(m_parent, c.mission);
        ASSERT_TRUE(info) << c.mission;
        EXPECT_EQ(FrameGetChild(info, MAP_INFO_CHILD_DISTRICT) != 0, c.district) << c.mission;
        EXPECT_EQ(FrameGetChild(info, MAP_INFO_CHILD_LIST_PORTS) != 0, c.ports) << c.mission;
        EXPECT_EQ(FrameGetChild(info, MAP_INFO_CHILD_TEXT_PORTS) != 0, c.ports) << c.mission;
        EXPECT_TRUE(FrameGetChild(info, MAP_INFO_CHILD_BORDER_THUMB)) << c.mission;
        // No holder: the tabard stays hidden.
        const uint32_t tabard = FrameGetChild(info, MAP_INFO_CHILD_TABARD);
        ASSERT_TRUE(tabard) << c.mission;
        EXPECT_FALSE(FrameIsVisible(tabard)) << c.mission;
        MapInfoTravelDestination dest =
            FrameAsk<MapInfoTravelDestination>(info, MAP_INFO_MSG_GET_DESTINATION);
        if (!c.ports) {
            EXPECT_EQ(dest.mission, c.mission);
            FrameDestroy(info);
            continue;
        }
        // Only the ports of other chapters, the first of the list picked.
        const uint32_t list = FrameGetChild(info, MAP_INFO_CHILD_LIST_PORTS);
        EXPECT_TRUE(FrameGetChild(list, 449));
        EXPECT_FALSE(FrameGetChild(list, 55));
        EXPECT_TRUE(FrameGetChild(list, 248));
        EXPECT_EQ(dest.mission, 449u);
        // Another port picked in the list is the destination.
        CtlFrameListSelect(list, 248);
        dest = FrameAsk<MapInfoTravelDestination>(info, MAP_INFO_MSG_GET_DESTINATION, dest);
        EXPECT_EQ(dest.mission, 248u);
        EXPECT_EQ(dest.district, 0u);
        FrameDestroy(info);
    }
}

// A map that lies off the world's drawn area (below its bottom) gets the
// inset button, and the inset itself when preference flag 70 asks for it.
TEST_F(MapWorldTest, OffWorldMapShowsTheInsetByPreference)
{
    const uint32_t bottom = ConstWorldGet(1)->bottom;
    ConstMissionClientData& row = m_rows.Location(600, 1, 700, 700);
    const uint32_t rect[4] = {600, bottom + 100, 800, bottom + 300};
    std::copy_n(rect, 4, row.rect1);
    std::copy_n(rect, 4, row.rect2);
    m_rows.Apply();
    MissionCliGetContext()->mapId = 600;
    for (int pref : {0, 1}) {
        PrefSetFlag(MAP_WORLD_PREF_INSET, pref);
        ASSERT_TRUE(Open(1)) << pref;
        EXPECT_TRUE(FrameGetChild(m_frame, MAP_WORLD_CHILD_INSET_BUTTON)) << pref;
        EXPECT_EQ(FrameGetChild(m_frame, MAP_WORLD_CHILD_INSET) != 0, pref == 1) << pref;
        FrameDestroy(m_frame);
        Step();
    }
    // A map on the world's area has neither.
    MissionCliGetContext()->mapId = 101;
    PrefSetFlag(MAP_WORLD_PREF_INSET, 1);
    ASSERT_TRUE(Open(1));
    EXPECT_FALSE(FrameGetChild(m_frame, MAP_WORLD_CHILD_INSET_BUTTON));
    EXPECT_FALSE(FrameGetChild(m_frame, MAP_WORLD_CHILD_INSET));
    PrefSetFlag(MAP_WORLD_PREF_INSET, 0);
}

// The panel's wedge from the location to the panel: one model in the layer
// under the panel's border, placed by the identity world transform (a
// model left without one draws nowhere).
TEST_F(MapWorldTest, InfoPanelWedgeIsPlacedUnderThePanel)
{
    unsigned count = 0;
    const uint32_t* missions = ConstMissionGetWorldMissions(1, &count);
    Reach(std::vector<uint32_t>(missions, missions + count));
    CMapWorld* map = Open(1);
    ASSERT_TRUE(map && Label(230));
    FrameNotifyRec note = {Label(230), MAP_WORLD_CHILD_LABEL_FIRST + 230, MAP_TAG_NOTIFY_CLICK, 0,
                           0, 0};
    MapWorldOnChildNotify(map, note);
    Step();
    const uint32_t info = FrameGetChild(m_frame, MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    unsigned models = 0;
    const HGrModel* wedge = FrContentGetLayer(FrameLookup(info), 0, &models);
    ASSERT_EQ(models, 1u);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadTransform(wedge[0], 0);
    const GrMatrix& m = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned col = 0; col < 4; ++col)
            EXPECT_FLOAT_EQ(m.m[row][col], row == col ? 1.0f : 0.0f) << row << "," << col;
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
