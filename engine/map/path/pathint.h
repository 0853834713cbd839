// The run-time records of the path maps, shared by the path modules.
#pragma once

#include "base/rtl/priq.h"
#include "engine/map/path/path.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

struct PathPortal;

struct PathTrap
{
    uint32_t serial;
    const PathTrap* above[2];
    const PathTrap* below[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    float topLeftX, topRightX, topY;
    float bottomLeftX, bottomRightX, bottomY;
};

const uint32_t X_NODE = 0;
const uint32_t Y_NODE = 1;
const uint32_t SINK_NODE = 2;

struct PathNode
{
    uint32_t type;
    uint32_t serial;
    float x, y;               // X and Y nodes
    float dx, dy;             // X nodes
    const PathNode* child[2]; // X: left, right; Y: above, below
    const PathTrap* trap;     // sink nodes
};

struct PathPortal
{
    uint16_t thisMap;
    uint16_t otherMap;
    uint8_t flags;
    const PathPortal* pair;
    uint32_t trapCount;
    const PathTrap* const* traps;
};

struct PathMap
{
    int32_t propIndex = -1;
    int32_t propLayer = -1;
    std::vector<float> seeds;
    std::vector<PathTrap> traps;
    std::vector<PathNode> nodes; // X, then Y, then sink nodes
    uint32_t xNodeCount = 0, yNodeCount = 0, sinkNodeCount = 0;
    std::vector<const PathTrap*> trapList;
    std::vector<PathPortal> portals;
    const PathNode* root = nullptr;
};

struct PathObstacle
{
    float x, y, radius;
};

struct PathStaticData
{
    uint32_t identity[4] = {};
    std::vector<std::unique_ptr<PathMap>> map;
    unsigned gridW = 0, gridH = 0;
    std::vector<std::pair<uint32_t, uint32_t>> cells; // count, first
    std::vector<PathObstacle> obstacles;
    std::vector<std::pair<uint32_t, uint32_t>> props; // key, map index
    std::vector<float> starts;
    uint32_t trapCount = 0;
    bool outOfSync = false;
};

// One search node per trapezoid reached.
struct PathSearchNode
{
    uint32_t closed;
    float g;
    TPriority<float> link; // f, smallest first
    PathPoint entry;
    PathSearchNode* parent;
};

struct PathCrossing
{
    float x, y, dx, dy;
    uint32_t map;
    const PathTrap* trap;
};

struct PathState
{
    PathStaticData staticData;
    std::vector<uint32_t> mapFlags;
    std::vector<PathSearchNode*> nodeTable;
    std::vector<uint8_t> nodeCache; // per node serial, set while locating
    std::vector<uint32_t> cacheUsed;
    std::vector<const PathNode*> stack;
    std::vector<PathCrossing> crossings;
    TPriorityQueue<PathSearchNode, float> queue{offsetof(PathSearchNode, link)};
    std::vector<std::unique_ptr<PathSearchNode>> pool;
    std::vector<PathSearchNode*> handedOut;
    uint32_t nodeCount = 0;
    uint32_t perturbCounter = 0;
    float rect[4] = {0, 0, 0, 0};
    uint32_t mapId = 0;
};

const uint32_t PATH_MAP_DISABLED = 1;

inline bool PathIsMapDisabled(const PathState* path, unsigned map)
{
    return map >= path->mapFlags.size() || (path->mapFlags[map] & PATH_MAP_DISABLED);
}

// Squared distance from a point to a trapezoid: 0 inside, else the least
// squared distance to its four edges.
float PathTrapDistSq(const PathTrap& t, float px, float py);
bool PathTrapContains(const PathTrap& t, float px, float py);
const PathMap* PathGetMap(const PathState* path, unsigned map);
// The portal of a trapezoid's side, null when none or out of range.
const PathPortal* PathTrapPortal(const PathState* path, unsigned map, uint16_t portal);
void PathDir(PathState* path, const PathPoint& start, const float dir[2], float distance,
             unsigned mode, unsigned maxCount, unsigned* pathCount, PathPoint* pathArray);
// True when the point is listed in no obstacle of the grid.
bool PathPointInObstacle(const PathState* path, const float rect[4], float x, float y);

// Messages caused by a map's data or a server's values are logged a few
// times per kind of message, not on every query.
const unsigned PATH_LOG_LIMIT = 16;
inline bool PathLogAllowed(std::atomic<unsigned>* counter)
{
    return counter->fetch_add(1, std::memory_order_relaxed) < PATH_LOG_LIMIT;
}
