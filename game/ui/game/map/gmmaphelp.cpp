// Map helpers: mission places, availability, factions, ports and the
// conversions between a map's game coordinates and map pixels.
#include "game/ui/game/map/gmmaphelp.h"
#include "base/os/win32/exe/errassert.h"
#include "engine/map/mapquery.h"
#include "game/char/charclichallenge.h"
#include "game/char/charcliexplore.h"
#include "game/char/charcliunlock.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/guild/guildclifaction.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/camera/gmcam.h"

#include <cmath>
#include <limits>

// Location types with their own permissions.
const uint32_t MAP_TYPE_NAME_ONLY = 2;
const uint32_t MAP_TYPE_NOTHING = 14;
const uint32_t MAP_TYPE_TAG_ONLY_A = 17;
const uint32_t MAP_TYPE_TAG_ONLY_B = 18;
// A marker stands this far north of its mission's point.
const float MAP_MARKER_LIFT = 35.0f;
// The one port of a fixed map.
const uint32_t MAP_PORT_MISSION = 857;
const uint32_t MAP_PVP_WORLD = 3;
// The fields of the mission row that hold the faction and its threshold.
const unsigned MAP_ROW_VALUE_FACTION = 5;
const unsigned MAP_ROW_VALUE_THRESHOLD = 8;

// Written as the negation of a valid rectangle, so equal edges and inverted ones both count as
// empty: (10, 10, 10, 20) has no width and is empty.
bool MapRectIsEmpty(const MapRect& rect)
{
    return !(rect.x0 < rect.x1 && rect.y0 < rect.y1);
}

// Infinity marks "no point" because no finite map position can equal it; (0, 0) remains a usable
// point. Test for it with MapPointIsNone, which looks at x alone.
MapPoint MapPointNone()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MapPoint{inf, inf};
}

bool MapPointIsNone(const MapPoint& point)
{
    return std::isinf(point.x) && point.x > 0;
}

static MapRect MapRectFromRow(const uint32_t rect[4])
{
    return MapRect{rect[0], rect[1], rect[2], rect[3]};
}

// A rectangle of four zeros means the row has none. This is narrower than MapRectIsEmpty, which
// also catches inverted and zero-width ones.
static bool MapRectIsZero(const MapRect& rect)
{
    return !(rect.x0 | rect.y0 | rect.x1 | rect.y1);
}

uint32_t MapRowGetFaction(uint32_t mission)
{
    return ConstMissionGetClientData(mission)->values[MAP_ROW_VALUE_FACTION];
}

// Zero means the row has no threshold; MapGetLocationFaction then reports no faction.
uint32_t MapRowGetFactionThreshold(uint32_t mission)
{
    return ConstMissionGetClientData(mission)->values[MAP_ROW_VALUE_THRESHOLD];
}

MapRect MapRowGetOutpostRect(uint32_t mission)
{
    return MapRectFromRow(ConstMissionGetClientData(mission)->rect1);
}

MapRect MapRowGetGameRect(uint32_t mission)
{
    return MapRectFromRow(ConstMissionGetClientData(mission)->rect2);
}

// Prefers the rectangle that matches the current map kind and falls back to the other when that
// one is all zeros. The result is still all zeros when the row has neither, so callers have to
// test for that.
MapRect MapGetMissionRect(uint32_t mission)
{
    const MapRect outpost = MapRowGetOutpostRect(mission);
    const MapRect game = MapRowGetGameRect(mission);
    if (MissionCliGetMap() == MISSION_MAP_GAME)
        return MapRectIsZero(game) ? outpost : game;
    return MapRectIsZero(outpost) ? game : outpost;
}

// Game y grows north while map y grows down, hence the subtraction from extent[3]: a point at
// (extent[0], extent[3]) lands on the rectangle's top left corner. An empty rectangle yields its
// own corner, a finite point that MapPointIsNone does not recognise.
MapPoint MapGamePointToMap(const MapRect& rect, float x, float y)
{
    if (MapRectIsEmpty(rect))
        return MapPoint{float(rect.x0), float(rect.y0)};
    float extent[4];
    MapGetRect(extent);
    return MapPoint{(x - extent[0]) / MAP_GAME_UNITS_PER_PIXEL + float(rect.x0),
                    (extent[3] - y) / MAP_GAME_UNITS_PER_PIXEL + float(rect.y0)};
}

// The exact inverse of MapGamePointToMap for a rectangle that isn't empty; no emptiness test is
// made here.
void MapMapPointToGame(const MapRect& rect, const MapPoint& point, float* x, float* y)
{
    float extent[4];
    MapGetRect(extent);
    *x = (point.x - float(rect.x0)) * MAP_GAME_UNITS_PER_PIXEL + extent[0];
    *y = extent[3] - (point.y - float(rect.y0)) * MAP_GAME_UNITS_PER_PIXEL;
}

MapPoint MapGetMissionMarkerPoint(const MapRect& mapRect, uint32_t mission)
{
    if (mission >= MISSIONS || MapRectIsEmpty(mapRect))
        return MapPointNone();
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    if (row->world != MissionCliGetMapRegionType())
        return MapPointNone();
    // One nonzero coordinate is enough to count as a position. Map y grows down, so subtracting
    // the lift moves the marker north: (1000, 2000) gives (1000, 1965).
    if (row->position[0] || row->position[1])
        return MapPoint{float(row->position[0]), float(row->position[1]) - MAP_MARKER_LIFT};
    const MapRect rect = MapGetMissionRect(mission);
    if (MapRectIsZero(rect))
        return MapPointNone();
    // The fallback centre is not lifted, and the integer division drops any half pixel.
    return MapPoint{float((rect.x0 + rect.x1) / 2), float((rect.y0 + rect.y1) / 2)};
}

bool MapShowsFootprints(uint32_t mapKind, uint32_t rowFlags)
{
    return mapKind != MISSION_MAP_OUTPOST && !(rowFlags & MAP_ROW_FLAG_REVEALED);
}

// Returns MISSIONS when nothing is selected, which matches no valid mission, so callers can
// compare the result directly.
uint32_t MapGetChallengeMission()
{
    uint32_t map = MISSIONS;
    if (!CharCliChallengeGetSelected(nullptr, nullptr, &map))
        return MISSIONS;
    return map;
}

bool MapIsBlockExplored(const MapPoint& point)
{
    const CharCliMapDims dims = CharCliGetAccumMapDims();
    // Without map dimensions there is nothing to test against, so every block counts as explored.
    if (!dims.x)
        return true;
    // Floor rather than a plain cast: a point at -0.5 becomes block -1 and is rejected below,
    // where truncation would put it in block 0.
    const float bx = std::floor(point.x / float(MAP_BLOCK_PIXELS));
    const float by = std::floor(point.y / float(MAP_BLOCK_PIXELS));
    // A point off the accumulated map (a marker of another place, a server
    // value out of range) is unexplored.
    if (!(bx >= 0 && by >= 0 && bx < float(dims.x) && by < float(dims.y)))
        return false;
    unsigned wordCount = 0;
    const uint32_t* bits = CharCliGetAccumMapBits(&wordCount);
    // Blocks are numbered row by row, one bit each. With dims.x = 40, block (3, 2) has index 83,
    // which is bit 19 of word 2.
    const uint64_t index = uint64_t(bx) + uint64_t(by) * dims.x;
    // The bit array may be absent or shorter than the dimensions imply; blocks beyond it are
    // unexplored.
    if (!bits || index / 32 >= wordCount)
        return false;
    return bits[index / 32] >> (index % 32) & 1;
}

bool MapIsFullyRevealed()
{
    if (MissionCliIsObserver())
        return true;
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS)
        return false;
    return ConstMissionGetClientData(mapId)->file &&
           (MissionCliGetMapFlags() & MAP_ROW_FLAG_REVEALED) &&
           MissionCliGetMap() == MISSION_MAP_GAME;
}

// Combines what the location type permits with what the character's state allows. A row with a
// successor is replaced by it first, one step only, so the type, the flags, the position and the
// reported lock all belong to the successor.
uint32_t MapGetMissionAvailability(uint32_t mission, bool* locked)
{
    ASSERT_MSG(mission < MISSIONS, "mission < MISSIONS");
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    if (row->flags & MAP_ROW_FLAG_SUCCESSOR) {
        ASSERT_MSG(MISSIONS != row->successor, "MISSIONS != testMissionData.successor");
        mission = row->successor;
        row = ConstMissionGetClientData(mission);
    }
    bool travel = true, tag = true, name = true;
    switch (row->mapType) {
    case MAP_TYPE_NAME_ONLY:
        travel = tag = false;
        break;
    case MAP_TYPE_NOTHING:
        travel = tag = name = false;
        break;
    case MAP_TYPE_TAG_ONLY_A:
    case MAP_TYPE_TAG_ONLY_B:
        travel = name = false;
        break;
    default:
        break;
    }
    const bool isLocked = !(row->flags & MAP_ROW_FLAG_PORTS_ONLY) && !CharCliIsMapUnlocked(mission);
    const bool noPoint = !row->position[0] && !row->position[1];
    // A missing position hides only types that may have a tag. An unlocked name-only place at (0,
    // 0) without the hidden flag therefore still gets MAP_AVAIL_NAME.
    const bool hidden = (row->flags & MAP_ROW_FLAG_HIDDEN) || isLocked || (tag && noPoint);
    uint32_t bits = 0;
    if (travel && !hidden)
        bits |= MAP_AVAIL_TRAVEL;
    if (tag && !hidden)
        bits |= MAP_AVAIL_TAG;
    // The selected challenge mission keeps its name even when hidden or locked, but not if its
    // type forbids names.
    if (name && (mission == MapGetChallengeMission() || !hidden))
        bits |= MAP_AVAIL_NAME;
    if (locked)
        *locked = isLocked;
    return bits;
}

uint32_t MapGetLocationFaction(uint32_t mission)
{
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    if (row->world != MAP_FACTION_WORLD)
        return MAP_FACTION_NONE;
    const uint32_t faction = MapRowGetFaction(mission);
    if (faction != MAP_FACTION_NONE)
        return faction;
    const uint32_t threshold = MapRowGetFactionThreshold(mission);
    if (!threshold)
        return MAP_FACTION_NONE;
    // A faction fixed in the row has already won above. With a threshold of 100, a value of 99
    // gives faction 1 and 100 gives faction 0.
    return GuildCliGetFactionValue() < threshold ? 1 : 0;
}

uint32_t MapFactionToTeamColor(uint32_t faction)
{
    switch (faction) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 5;
    }
}

static uint32_t MapChapterPort(unsigned chapter)
{
    return ConstMissionGetChapterData(chapter)->missions[0];
}

void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList)
{
    ASSERT_MSG(sourceWorld < WORLDS, "sourceWorld < WORLDS");
    ASSERT_MSG(portList, "portList");
    portList->Clear();
    if (MissionCliIsObserver())
        return;
    if (!CharCliIsPlayerFlag11()) {
        // Runs from the last chapter down and stops before 0, which also keeps the unsigned
        // counter from wrapping.
        for (unsigned chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            const uint32_t port = MapChapterPort(chapter);
            if (port != MISSIONS && CharCliIsMapUnlocked(port))
                portList->Push(port);
        }
        // Chapter 0's port goes last, without an unlock test of its own, and only if another
        // chapter's port was listed.
        if (portList->Count() && MapChapterPort(0) != MISSIONS)
            portList->Push(MapChapterPort(0));
    } else if (sourceWorld != MAP_PVP_WORLD && MapChapterPort(0) != MISSIONS) {
        // Here chapter 0's port is the sole candidate, and leaving from world 3 yields an empty
        // list.
        portList->Push(MapChapterPort(0));
    }
    if (!CharCliIsMapUnlocked(MAP_PORT_MISSION))
        return;
    const uint32_t portWorld = ConstMissionGetClientData(MAP_PORT_MISSION)->world;
    for (unsigned i = 0; i < portList->Count(); ++i) {
        if (ConstMissionGetClientData((*portList)[i])->world == portWorld) {
            // Added once, and only when a listed port shares its world, so an empty list stays
            // empty. Returning at once also ends the loop over the list that has just grown.
            portList->Push(MAP_PORT_MISSION);
            return;
        }
    }
}

void MapGetCameraHeading(bool observing, float* ux, float* uy)
{
    float offset[3];
    GmCamGetTargetOffset(offset, observing);
    *ux = 0;
    *uy = 1;
    // Only the horizontal part counts: an offset of (3, 4) gives (0.6, 0.8). With no horizontal
    // part the default (0, 1) stands, avoiding a division by zero.
    const float length2 = offset[0] * offset[0] + offset[1] * offset[1];
    if (length2 > 0) {
        const float inv = 1 / std::sqrt(length2);
        *ux = offset[0] * inv;
        *uy = offset[1] * inv;
    }
}
