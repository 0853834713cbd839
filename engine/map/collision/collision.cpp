/*
 * Turns a collision payload into outlines and points, and those into records for the path build.
 * The conversion route parses the payload into the bloat state and copies its bytes to the output;
 * a created or loaded map only gets an empty MapCollision. The map's record must be absent before
 * create or load and present before destroy.
 */
#include "engine/map/collision/collision.h"

#include "engine/map/mapkind.h"

namespace {

const unsigned HEADER_BYTES = 9;
const unsigned POINT_BYTES = 9;

} // namespace

// The caller owns the result and frees it with CollisionDestroy.
MapCollision* CollisionParse(unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < HEADER_BYTES || MsGetU32(p) != MAP_COLLISION_SIGNATURE ||
        p[4] != MAP_COLLISION_VERSION)
        return nullptr;
    const uint8_t* end = p + bytes;
    // The 9 header bytes are signature (4), version (1), outline count (2) and point total (2).
    unsigned outlineCount = MsGetU16(p + 5);
    unsigned pointTotal = MsGetU16(p + 7);
    p += HEADER_BYTES;
    MapCollision* collision = new MapCollision;
    collision->outlines.Reserve(outlineCount);
    collision->points.Reserve(pointTotal);
    for (unsigned i = 0; i < outlineCount; ++i) {
        if (p >= end) {
            CollisionDestroy(collision);
            return nullptr;
        }
        unsigned count = *p++;
        // Checked before any point is read: a count of 4 needs 36 more bytes and must not take the
        // points past the header's total.
        if (size_t(end - p) < size_t(count) * POINT_BYTES ||
            collision->points.Count() + count > pointTotal) {
            CollisionDestroy(collision);
            return nullptr;
        }
        // firstPoint is taken before this outline's points are pushed, so outlines of 3 and 4
        // points start at 0 and 3.
        collision->outlines.Push({i, count, collision->points.Count(), 1});
        for (unsigned k = 0; k < count; ++k, p += POINT_BYTES) {
            // Coordinates are stored as signed 32-bit integers, so 0xFFFFFFFF becomes -1.0.
            collision->points.Push(
                {float(int32_t(MsGetU32(p))), float(int32_t(MsGetU32(p + 4))), uint32_t(p[8])});
        }
    }
    return collision;
}

void CollisionDestroy(MapCollision* collision)
{
    delete collision;
}

void CollisionAppendOutlines(const MapCollision* collision, TArray<PropCollisionPoint>* records,
                             TArray<MapCollisionPoint>* portalPoints)
{
    bool sideOpen = false;
    // Numbering restarts at 0x8000 on each call.
    uint16_t link = PROP_POINT_LINK_FIRST;
    for (unsigned o = 0; o < collision->outlines.Count(); ++o) {
        const MapCollisionOutline& outline = collision->outlines[o];
        for (unsigned k = 0; k < outline.pointCount; ++k) {
            const MapCollisionPoint& point = collision->points[outline.firstPoint + k];
            PropCollisionPoint* record = records->New();
            *record = {};
            record->x = point.x;
            record->y = point.y;
            // Closing the previous side comes before opening a new one, so a point can do both:
            // with P0 and P1 flagged and P2 plain, the list becomes P0, P1, P1, P2.
            if (sideOpen) {
                portalPoints->Push(point);
                sideOpen = false;
            }
            if (point.flags & (MAP_COLLISION_PORTAL_A | MAP_COLLISION_PORTAL_B)) {
                if (point.flags & MAP_COLLISION_PORTAL_A)
                    record->flags |= PROP_POINT_PORTAL | PROP_POINT_ONEWAY_A;
                if (point.flags & MAP_COLLISION_PORTAL_B)
                    record->flags |= PROP_POINT_PORTAL | PROP_POINT_ONEWAY_B;
                record->link = link++;
                portalPoints->Push(point);
                sideOpen = true;
            }
        }
        // An empty outline added no record, so marking one would hit the outline before it.
        if (outline.pointCount)
            (*records)[records->Count() - 1].flags |= PROP_POINT_LAST;
    }
}

void MapCollisionCreate(const float[2], unsigned, unsigned, Progress*, CMap* map)
{
    ASSERT_MSG(!map->collision, "!map->collision");
    map->collision = new MapCollision;
}

bool MapCollisionLoad(unsigned stage, const char16_t*, unsigned, unsigned, unsigned, const void*,
                      const char16_t*, Progress*, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(!map->collision, "!map->collision");
    // A Bloated map needs no outlines: its path data is already built.
    map->collision = new MapCollision;
    return true;
}

void MapCollisionDestroy(unsigned stage, CMap* map)
{
    ASSERT_MSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    ASSERT_MSG(map->collision, "map->collision");
    CollisionDestroy(map->collision);
    // Cleared so that a later create or load passes its assertion.
    map->collision = nullptr;
}

bool MapCollisionBloat(unsigned, unsigned mapType, unsigned bytes, const void* data,
                       const char16_t*, MapBloatState* state, Progress*, TArray<uint8_t>* out)
{
    ASSERT_MSG(mapType == MAP_TYPE_CLIENT || mapType == MAP_TYPE_FULL,
               "Cannot bloat server collision data");
    if (state->collision)
        return false; // one collision chunk per conversion
    MapCollision* collision = CollisionParse(bytes, data);
    if (!collision)
        return false;
    // The state takes over the parsed outlines, which are not freed here.
    state->collision = collision;
    out->Append(static_cast<const uint8_t*>(data), bytes);
    return true;
}
