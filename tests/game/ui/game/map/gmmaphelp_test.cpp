// The map helpers over mission rows a test replaces and the character
// client's records played into it: availability, factions, ports, marker
// points and the conversions between game points and map pixels.
#include "game/ui/game/map/gmmaphelp.h"
#include "tests/game/ui/game/map/gmmaptest.h"

#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/char/cli/charcliint.h"
#include "game/guild/guildcli.h"

namespace {

const uint32_t HELP_MISSION = 600;
const uint32_t HELP_SUCCESSOR = 601;

class MapHelp : public testing::Test
{
  protected:
    void SetUp() override { MapTestResetClients(); }
    void TearDown() override
    {
        MapTestResetClients();
        CharCliContextGet()->localPlayerId = 0;
        CharCliContextGet()->players.clear();
        GuildCliGetContext()->locationListWord = 0;
    }
    static void Unlock(uint32_t mission)
    {
        CharCliPlay("send 0x98 " + std::to_string(mission) + " 1");
    }
    CMapTestRows m_rows;
};

} // namespace

// Which of travel, tag and name a location offers by its type, flags,
// point, lock and the active challenge.
TEST_F(MapHelp, AvailabilityTable)
{
    struct Case
    {
        const char* name;
        uint32_t type, flags;
        bool point, unlocked, challenge;
        uint32_t bits;
        bool locked;
    };
    const uint32_t ALL = MAP_AVAIL_TRAVEL | MAP_AVAIL_TAG | MAP_AVAIL_NAME;
    const Case cases[] = {
        {"general", 1, 0, true, true, false, ALL, false},
        {"general locked", 1, 0, true, false, false, 0, true},
        {"general locked, challenge", 1, 0, true, false, true, MAP_AVAIL_NAME, true},
        {"general without point", 1, 0, false, true, false, 0, false},
        {"general hidden", 1, MAP_ROW_FLAG_HIDDEN, true, true, false, 0, false},
        {"ports only, never locked", 1, MAP_ROW_FLAG_PORTS_ONLY, true, false, false, ALL, false},
        {"type 2", 2, 0, true, true, false, MAP_AVAIL_NAME, false},
        {"type 2 without point", 2, 0, false, true, false, MAP_AVAIL_NAME, false},
        {"type 2 locked", 2, 0, true, false, false, 0, true},
        {"type 2 locked, challenge", 2, 0, true, false, true, MAP_AVAIL_NAME, true},
        {"type 14", 14, 0, true, true, true, 0, false},
        {"type 17", 17, 0, true, true, false, MAP_AVAIL_TAG, false},
        {"type 18 without point", 18, 0, false, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapTestResetClients();
        ConstMissionClientData& row = m_rows.Location(HELP_MISSION, 1, c.point ? 40 : 0, 50);
        row.mapType = c.type;
        row.flags = c.flags;
        m_rows.Apply();
        if (c.unlocked)
            Unlock(HELP_MISSION);
        if (c.challenge)
            CharCliPlay("send 0x48 7 1.0 2.0 0 " + std::to_string(HELP_MISSION) +
                        " 0 \"A\" \"\" \"\" 0");
        bool locked = !c.locked;
        EXPECT_EQ(MapGetMissionAvailability(HELP_MISSION, &locked), c.bits);
        EXPECT_EQ(locked, c.locked);
    }
}

// A row flagged to use its successor answers with the successor's row and
// lock.
TEST_F(MapHelp, AvailabilityOfTheSuccessor)
{
    ConstMissionClientData& row = m_rows.Location(HELP_MISSION, 1, 40, 50);
    row.flags = MAP_ROW_FLAG_SUCCESSOR;
    row.successor = HELP_SUCCESSOR;
    m_rows.Location(HELP_SUCCESSOR, 1, 10, 10).mapType = 17;
    m_rows.Apply();
    Unlock(HELP_MISSION);
    EXPECT_EQ(MapGetMissionAvailability(HELP_MISSION, nullptr), 0u);
    Unlock(HELP_SUCCESSOR);
    EXPECT_EQ(MapGetMissionAvailability(HELP_MISSION, nullptr), MAP_AVAIL_TAG);
}

TEST_F(MapHelp, FactionsOfTheDividedWorld)
{
    m_rows.Location(HELP_MISSION, 1, 1, 1).values[5] = 0;
    ConstMissionClientData& held = m_rows.Location(HELP_MISSION + 1, MAP_FACTION_WORLD, 1, 1);
    held.values[5] = 1;
    ConstMissionClientData& contested = m_rows.Location(HELP_MISSION + 2, MAP_FACTION_WORLD, 1, 1);
    contested.values[5] = MAP_FACTION_NONE;
    contested.values[8] = 100;
    ConstMissionClientData& neutral = m_rows.Location(HELP_MISSION + 3, MAP_FACTION_WORLD, 1, 1);
    neutral.values[5] = MAP_FACTION_NONE;
    neutral.values[8] = 0;
    m_rows.Apply();
    EXPECT_EQ(MapGetLocationFaction(HELP_MISSION), MAP_FACTION_NONE);
    EXPECT_EQ(MapGetLocationFaction(HELP_MISSION + 1), 1u);
    EXPECT_EQ(MapGetLocationFaction(HELP_MISSION + 3), MAP_FACTION_NONE);
    GuildCliGetContext()->locationListWord = 99;
    EXPECT_EQ(MapGetLocationFaction(HELP_MISSION + 2), 1u);
    GuildCliGetContext()->locationListWord = 100;
    EXPECT_EQ(MapGetLocationFaction(HELP_MISSION + 2), 0u);
    EXPECT_EQ(MapFactionToTeamColor(0), 1u);
    EXPECT_EQ(MapFactionToTeamColor(1), 2u);
    EXPECT_EQ(MapFactionToTeamColor(MAP_FACTION_NONE), 5u);
}

// Ports of the chapters 5 down to 1 that the character unlocked, then
// chapter 0's; a PvP-only character has chapter 0's alone, except from
// world 3; mission 857 joins a list with a port of its world.
TEST_F(MapHelp, PortList)
{
    const uint32_t port857World = 4;
    m_rows.Location(857, port857World, 5, 5);
    m_rows.Location(449, port857World, 5, 5);
    m_rows.Location(55, 0, 5, 5);
    m_rows.Apply();
    TArray<uint32_t> ports;
    ports.Push(1);
    MapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u) << "no chapter port unlocked: not even chapter 0's";

    Unlock(55);
    Unlock(449);
    MapGetPortList(0, &ports);
    EXPECT_EQ(std::vector<uint32_t>(ports.Ptr(), ports.Ptr() + ports.Count()),
              (std::vector<uint32_t>{449, 55, 248}));
    Unlock(857);
    MapGetPortList(0, &ports);
    EXPECT_EQ(std::vector<uint32_t>(ports.Ptr(), ports.Ptr() + ports.Count()),
              (std::vector<uint32_t>{449, 55, 248, 857}));

    CharCliContext* context = CharCliContextGet();
    context->players.resize(3);
    context->localPlayerId = 2;
    context->players[2].rec.word[CHAR_CLASS_WORD_FLAGS] = 0x800;
    ASSERT_TRUE(CharCliIsPlayerFlag11());
    MapGetPortList(0, &ports);
    EXPECT_EQ(std::vector<uint32_t>(ports.Ptr(), ports.Ptr() + ports.Count()),
              (std::vector<uint32_t>{248}));
    MapGetPortList(3, &ports);
    EXPECT_EQ(ports.Count(), 0u);

    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
    context->localPlayerId = 0;
    MapGetPortList(0, &ports);
    EXPECT_EQ(ports.Count(), 0u) << "observing";
}

// A marker stands 35 pixels north of its mission's point, or at the
// integer centre of its rectangle; none for no mission, an empty current
// rectangle, another world or a mission without point and rectangle.
TEST_F(MapHelp, MissionMarkerPoint)
{
    MissionCliContext* mission = MissionCliGetContext();
    m_rows.Location(HELP_MISSION + 5, 1, 0, 0); // the current map, world 1
    m_rows.Location(HELP_MISSION, 1, 300, 200);
    ConstMissionClientData& byRect = m_rows.Location(HELP_MISSION + 1, 1, 0, 0);
    const uint32_t outpost[4] = {10, 20, 15, 27};
    std::copy(outpost, outpost + 4, byRect.rect1);
    m_rows.Location(HELP_MISSION + 2, 1, 0, 0);
    m_rows.Location(HELP_MISSION + 3, 2, 300, 200);
    m_rows.Apply();
    mission->mapId = HELP_MISSION + 5;
    mission->map = MISSION_MAP_OUTPOST;
    const MapRect current{100, 100, 200, 200};
    const MapPoint lifted = MapGetMissionMarkerPoint(current, HELP_MISSION);
    EXPECT_EQ(lifted.x, 300.0f);
    EXPECT_EQ(lifted.y, 165.0f);
    const MapPoint centre = MapGetMissionMarkerPoint(current, HELP_MISSION + 1);
    EXPECT_EQ(centre.x, 12.0f);
    EXPECT_EQ(centre.y, 23.0f);
    EXPECT_TRUE(MapPointIsNone(MapGetMissionMarkerPoint(current, HELP_MISSION + 2)));
    EXPECT_TRUE(MapPointIsNone(MapGetMissionMarkerPoint(current, HELP_MISSION + 3)));
    EXPECT_TRUE(MapPointIsNone(MapGetMissionMarkerPoint(current, MISSIONS)));
    EXPECT_TRUE(MapPointIsNone(MapGetMissionMarkerPoint(MapRect{5, 5, 5, 9}, HELP_MISSION)));

    // In a game map the game-map rectangle comes first.
    const uint32_t game[4] = {1, 2, 3, 4};
    std::copy(game, game + 4, m_rows.Row(HELP_MISSION + 1).rect2);
    m_rows.Apply();
    EXPECT_EQ(MapGetMissionRect(HELP_MISSION + 1).x0, 10u);
    mission->map = MISSION_MAP_GAME;
    EXPECT_EQ(MapGetMissionRect(HELP_MISSION + 1).x0, 1u);
}

// Without an accumulated map every point counts as explored; with one, a
// block's bit decides, and a point off its dimensions is unexplored.
TEST_F(MapHelp, BlockExplored)
{
    EXPECT_TRUE(MapIsBlockExplored(MapPoint{1.0e9f, -5.0f}));
    MapTestExplore(64, 32, {{10, 10}});
    EXPECT_TRUE(MapIsBlockExplored(MapPoint{9 * 32.0f, 11 * 32.0f + 31.9f}));
    EXPECT_FALSE(MapIsBlockExplored(MapPoint{12 * 32.0f, 10 * 32.0f}));
    EXPECT_FALSE(MapIsBlockExplored(MapPoint{64 * 32.0f, 0}));
    EXPECT_FALSE(MapIsBlockExplored(MapPoint{0, 32 * 32.0f}));
    EXPECT_FALSE(MapIsBlockExplored(MapPoint{-1.0f, 10 * 32.0f}));
    EXPECT_FALSE(MapIsBlockExplored(MapPoint{NAN, 0}));
}

// Game points of the current map to map pixels and back: the map's
// north-west corner lands on the rectangle's corner, 96 game units a pixel.
TEST_F(MapHelp, GamePointsAndMapPixels)
{
    ASSERT_TRUE(MapCreate(u"(null)", 0, nullptr, nullptr));
    float extent[4];
    MapGetRect(extent);
    const MapRect rect{1000, 2000, 1400, 2300};
    const MapPoint corner = MapGamePointToMap(rect, extent[0], extent[3]);
    EXPECT_EQ(corner.x, 1000.0f);
    EXPECT_EQ(corner.y, 2000.0f);
    const MapPoint p = MapGamePointToMap(rect, extent[0] + 960.0f, extent[3] - 480.0f);
    EXPECT_EQ(p.x, 1010.0f);
    EXPECT_EQ(p.y, 2005.0f);
    float x = 0, y = 0;
    MapMapPointToGame(rect, p, &x, &y);
    EXPECT_EQ(x, extent[0] + 960.0f);
    EXPECT_EQ(y, extent[3] - 480.0f);
    const MapPoint empty = MapGamePointToMap(MapRect{7, 8, 7, 100}, 5.0f, 5.0f);
    EXPECT_EQ(empty.x, 7.0f);
    EXPECT_EQ(empty.y, 8.0f);
    MapDestroy();
}

TEST_F(MapHelp, FootprintsAndRevealedMaps)
{
    EXPECT_TRUE(MapShowsFootprints(MISSION_MAP_GAME, 0));
    EXPECT_FALSE(MapShowsFootprints(MISSION_MAP_OUTPOST, 0));
    EXPECT_FALSE(MapShowsFootprints(MISSION_MAP_GAME, MAP_ROW_FLAG_REVEALED));

    ConstMissionClientData& row = m_rows.Location(HELP_MISSION, 1, 1, 1);
    row.file = 0x12345;
    row.flags = MAP_ROW_FLAG_REVEALED;
    m_rows.Apply();
    MissionCliContext* mission = MissionCliGetContext();
    mission->mapId = HELP_MISSION;
    mission->map = MISSION_MAP_OUTPOST;
    EXPECT_FALSE(MapIsFullyRevealed());
    mission->map = MISSION_MAP_GAME;
    EXPECT_TRUE(MapIsFullyRevealed());
    mission->mapId = MISSIONS;
    EXPECT_FALSE(MapIsFullyRevealed());
    mission->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_TRUE(MapIsFullyRevealed());
}
