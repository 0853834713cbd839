// Lights and light zones: the 32 hardware slots reused least recently used
// first, the refiling of lights between a zone's list and its partition, and
// the search for the lights that reach a model.
#include <cmath>

#include "base/rtl/rtlprop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grperf.h"

namespace {

// Slot order: s_order[0] is the least recently used slot, the last entry the
// most recently used.
unsigned s_order[GR_LIGHT_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The light whose data each slot holds, or null for an empty slot. The pointers hold no reference;
// a dying light takes itself out through Invalidate. Empty slots come before all occupied ones in
// s_order, and IGrLightForgetSlots relies on that.
CIGrLight* s_slotLight[GR_LIGHT_SLOTS];
// Made on first use by Global, which takes one reference for this pointer; IGrLightReset gives it
// back.
CIGrLightZone* s_global;
// Holds no reference. The zone's destructor moves it to the global zone, or to null when the
// global zone itself goes.
CIGrLightZone* s_current;
// The largest number of lights that one completed FindLights call has taken since the last
// IGrLightFrameStat.
unsigned s_maxPerModel;
// Raised before each walk over partition chunks. A light carrying the current value was already
// met in that walk; lights start at 0 and the first walk uses 1, so a new light is not mistaken
// for one already seen.
uint32_t s_queryStamp;

unsigned PositionOf(unsigned slot)
{
    for (unsigned i = 0; i < GR_LIGHT_SLOTS; ++i)
        if (s_order[i] == slot)
            return i;
    FATAL("slot");
    return 0;
}

// Marks the slot as most recently used by closing the gap it leaves. With order 0, 1, 2 .. 31,
// moving slot 1 gives 0, 2 .. 31, 1.
void MoveToTail(unsigned slot)
{
    unsigned at = PositionOf(slot);
    for (unsigned i = at; i + 1 < GR_LIGHT_SLOTS; ++i)
        s_order[i] = s_order[i + 1];
    s_order[GR_LIGHT_SLOTS - 1] = slot;
}

// Makes the slot the first candidate for reuse. Called for slots just emptied, which keeps the
// empty ones together at the front.
void MoveToHead(unsigned slot)
{
    unsigned at = PositionOf(slot);
    for (unsigned i = at; i > 0; --i)
        s_order[i] = s_order[i - 1];
    s_order[0] = slot;
}

// Queues the light's present values for its slot, so m_slot must be set before the call.
void SendLight(uint32_t deviceId, const CIGrLight* light)
{
    auto* cmd = static_cast<DdiCmdSetLight*>(
        IGrDeviceAllocCommandById(deviceId, GR_QUEUE_FRAME, sizeof(DdiCmdSetLight)));
    cmd->hdr.type = DDI_CMD_SET_LIGHT;
    cmd->slot = light->m_slot;
    cmd->lightType = light->m_type;
    for (unsigned i = 0; i < 3; ++i) {
        cmd->color[i] = light->m_color[i];
        cmd->secondary[i] = light->m_secondary[i];
    }
    // For a directional light these three values are the direction, which GrLightSetDirection
    // stores in m_position.
    cmd->position[0] = light->m_position.x;
    cmd->position[1] = light->m_position.y;
    cmd->position[2] = light->m_position.z;
    cmd->nearDistance = light->m_near;
    cmd->farDistance = light->m_far;
}

// Gives the light a slot and returns it, or GR_LIGHT_SLOTS when every slot is in `used`. Data is
// sent only when the slot did not already hold this light, so every change to a light must go
// through Invalidate to reach the device.
unsigned AssignSlot(CIGrLight* light, uint32_t deviceId, uint32_t used)
{
    unsigned slot = light->m_slot;
    if (s_slotLight[slot] == light) {
        MoveToTail(slot);
        return slot;
    }
    // The light's former slot is tried first and taken back if it is empty. If another light has
    // it, the search runs from the least recently used slot and skips those in `used`: with slot 0
    // taken and marked, order 1, 2 .. 31, 0 yields slot 1.
    if (s_slotLight[slot]) {
        slot = GR_LIGHT_SLOTS;
        for (unsigned i = 0; i < GR_LIGHT_SLOTS; ++i)
            if (!(used & (1u << s_order[i]))) {
                slot = s_order[i];
                break;
            }
        if (slot == GR_LIGHT_SLOTS)
            return GR_LIGHT_SLOTS;
    }
    s_slotLight[slot] = light;
    MoveToTail(slot);
    light->m_slot = slot;
    SendLight(deviceId, light);
    return slot;
}

// Empties the light's slot so that the next AssignSlot sends its data again. m_slot keeps its
// value, which lets the light return to the same slot. Does nothing if the slot has since gone to
// another light.
void Invalidate(CIGrLight* light)
{
    if (s_slotLight[light->m_slot] != light)
        return;
    s_slotLight[light->m_slot] = nullptr;
    MoveToHead(light->m_slot);
}

// Takes the light off its zone's list; a light that is not listed is left alone. Where a neighbour
// is missing, the zone's head or tail is changed instead. Both links are cleared because Link sets
// only one of them and expects the other to be null.
void Unlink(CIGrLight* light)
{
    if (!light->m_listed)
        return;
    CIGrLightZone* zone = light->m_zone;
    (light->m_prev ? light->m_prev->m_next : zone->m_head) = light->m_next;
    (light->m_next ? light->m_next->m_prev : zone->m_tail) = light->m_prev;
    light->m_prev = light->m_next = nullptr;
    light->m_listed = false;
}

// Directional lights go to the front and all others to the back, so a search offers slots to the
// directional lights first.
void Link(CIGrLight* light)
{
    if (light->m_listed)
        return;
    CIGrLightZone* zone = light->m_zone;
    if (light->m_type == GR_LIGHT_DIRECTIONAL) {
        light->m_next = zone->m_head;
        (zone->m_head ? zone->m_head->m_prev : zone->m_tail) = light;
        zone->m_head = light;
    } else {
        light->m_prev = zone->m_tail;
        (zone->m_tail ? zone->m_tail->m_next : zone->m_head) = light;
        zone->m_tail = light;
    }
    light->m_listed = true;
}

// Puts the light where searches will find it: an enabled omni light of finite range goes into the
// zone's partition, if there is one, other enabled lights onto the list, and a disabled light into
// neither. Must run after any change to the enabled state, position or range.
void Refile(CIGrLight* light)
{
    CIGrLightZone* zone = light->m_zone;
    IPartition* partition = zone->m_partition;
    if (light->m_enabled) {
        if (light->IsOmni() && partition && std::isfinite(light->m_far)) {
            // Filed as a circle in x and y with the far distance as radius; height plays no part
            // here and is tested later by TakeLight.
            PartitionUpdateCircle(partition, &light->m_partition, light->m_position.x,
                                  light->m_position.y, light->m_far);
            Unlink(light);
        } else {
            if (light->IsOmni() && partition)
                PartitionRemove(partition, &light->m_partition);
            Link(light);
        }
    } else {
        Unlink(light);
        if (light->IsOmni() && partition)
            PartitionRemove(partition, &light->m_partition);
    }
}

// Scales bytes to floats and ignores the fourth byte. Nothing is clamped: 255 at intensity 1 gives
// 1.0, and at intensity 2 gives 2.0.
void SetColor(float out[3], const uint8_t color[4], float intensity)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = float(color[i]) * intensity / 255.0f;
}

HGrLightZone MakeZoneHandle(CIGrLightZone* zone)
{
    return HandleCreate<HGrLightZone>(zone, "HGrLightZone", HANDLE_KEY_GR_LIGHT_ZONE);
}

// Creates the global zone on first use and also makes it the current zone if none is selected.
CIGrLightZone* Global()
{
    if (!s_global) {
        s_global = new CIGrLightZone;
        s_global->IncRef();
        if (!s_current)
            s_current = s_global;
    }
    return s_global;
}

CIGrLight* LightFromHandle(HGrLight light)
{
    auto* ptr = dynamic_cast<CIGrLight*>(HandleLookup(light, HANDLE_KEY_GR_LIGHT));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

// The light takes a reference on its zone, which its destructor releases. Its range is still
// infinite, so even an omni light in a partitioned zone starts on the list, until GrLightSetRange
// makes the range finite.
CIGrLight* NewLight(CIGrLightZone* zone, unsigned type, const uint8_t color[4], float intensity)
{
    auto* light = new CIGrLight;
    light->m_zone = zone;
    zone->IncRef();
    light->m_type = type;
    SetColor(light->m_color, color, intensity);
    Refile(light);
    return light;
}

// Treats one candidate light; false when no slot is left.
bool TakeLight(CIGrLight* light, uint32_t deviceId, const GrBounds& bounds, bool allowOmni,
               uint32_t* mask, uint32_t* used, unsigned* n)
{
    // An infinite near distance means the light does not fade, so it reaches every model and skips
    // the test. Otherwise a cube reaching the far distance each way from the light must touch the
    // bounds. A light passed over returns true, so the search goes on without spending a slot.
    if (std::isfinite(light->m_near)) {
        const GrVec3& p = light->m_position;
        float f = light->m_far;
        if (!GrBoundsTouchBox(bounds, {p.x - f, p.y - f, p.z - f}, {p.x + f, p.y + f, p.z + f}))
            return true;
    }
    if (light->IsOmni() && !allowOmni)
        return true;
    unsigned slot = AssignSlot(light, deviceId, *used);
    if (slot == GR_LIGHT_SLOTS)
        return false;
    *mask |= 1u << slot;
    *used |= 1u << slot;
    ++*n;
    return true;
}

// Searches one zone, first its list and then its partition, adding to both masks. Stops with false
// at the first light that gets no slot; bits set until then remain.
bool FindLights(CIGrLightZone* zone, uint32_t deviceId, const GrBounds& bounds, bool allowOmni,
                uint32_t* mask, uint32_t* used)
{
    unsigned n = 0;
    for (CIGrLight* light = zone->m_head; light; light = light->m_next) {
        // With a partition present, Refile leaves only omni lights of infinite range on the list.
        if (zone->m_partition)
            ASSERT_MSG(!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST,
                       "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!TakeLight(light, deviceId, bounds, allowOmni, mask, used, &n))
            return false;
    }
    if (zone->m_partition && allowOmni) {
        IPartition* partition = zone->m_partition;
        const GrVec3& c = bounds.m_center;
        float r = bounds.m_sphereRadius;
        // The square around the model's bounding sphere: centre x 10 and radius 5 give 5 to 15.
        // The lights' own reach is already covered by the circles they were filed with.
        const float rect[4] = {c.x - r, c.y - r, c.x + r, c.y + r};
        PartitionQueryRect(partition, PartitionGetChunkRect(partition, rect));
        uint32_t stamp = ++s_queryStamp;
        for (unsigned i = 0; i < partition->m_result.Count(); ++i) {
            for (IPartition::Tag* tag = partition->m_result[i]->tags; tag; tag = tag->chunkNext) {
                CIGrLight* light = static_cast<CIGrLight::PartitionEntry*>(tag->object)->light;
                // A light can be tagged in several chunks; without the stamp it would be counted
                // once for each.
                if (light->m_queryStamp == stamp)
                    continue;
                light->m_queryStamp = stamp;
                if (!TakeLight(light, deviceId, bounds, allowOmni, mask, used, &n))
                    return false;
            }
        }
    }
    if (n > s_maxPerModel)
        s_maxPerModel = n;
    return true;
}

void FreePartition(CIGrLightZone* zone)
{
    if (!zone->m_partition)
        return;
    for (CIGrLight* light = zone->m_head; light; light = light->m_next)
        light->m_partition.record = {};
    PartitionReset(zone->m_partition);
    delete zone->m_partition;
    zone->m_partition = nullptr;
}

void MakePartition(CIGrLightZone* zone, const GrRect& rect, unsigned tiles)
{
    zone->m_partition = new IPartition;
    PartitionInit(zone->m_partition);
    // Offset 0 matches PartitionEntry, whose record is its first member. Searches cast a tag's
    // object straight back to PartitionEntry, so that layout must stay.
    PartitionSetRecordOffset(zone->m_partition, 0);
    // The rectangle and tile count are kept so that IGrLightZoneDuplicate can build an equal
    // partition and query all of this one.
    zone->m_rect[0] = rect.x0;
    zone->m_rect[1] = rect.y0;
    zone->m_rect[2] = rect.x1;
    zone->m_rect[3] = rect.y1;
    zone->m_tiles = tiles;
    PartitionCreate(zone->m_partition, zone->m_rect, tiles);
}

} // namespace

CIGrLight::~CIGrLight()
{
    // Comes first so that the slot table is not left pointing at a dead light.
    Invalidate(this);
    // The zone is null if it was destroyed first and detached this light. The reference is
    // released last, since that may destroy the zone the steps above still use.
    if (m_zone) {
        Unlink(this);
        if (IsOmni() && m_zone->m_partition)
            PartitionRemove(m_zone->m_partition, &m_partition);
        if (!m_ownedByZone)
            m_zone->DecRef();
    }
}

CIGrLightZone::~CIGrLightZone()
{
    // The copies go while the list and partition still exist, because a light's destructor takes
    // itself out of both.
    for (unsigned i = m_owned.Count(); i-- > 0;)
        m_owned[i]->DecRef();
    FreePartition(this);
    while (m_head) {
        CIGrLight* light = m_head;
        Unlink(light);
        // Tells a light that outlives the zone not to touch it again.
        light->m_zone = nullptr;
    }
    if (s_global == this) {
        s_global = nullptr;
        if (s_current == this)
            s_current = nullptr;
    } else if (s_current == this) {
        s_current = s_global;
    }
}

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone)
{
    auto* ptr = dynamic_cast<CIGrLightZone*>(HandleLookup(zone, HANDLE_KEY_GR_LIGHT_ZONE));
    ASSERT_MSG(ptr, "zonePtr");
    return ptr;
}

HGrLight GrLightCreate(unsigned type, const uint8_t color[4], float intensity)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    if (type >= GR_LIGHTTYPES) {
        FATAL("type < GR_LIGHTTYPES");
        return nullptr;
    }
    // The light joins the global zone, whichever zone is current.
    CIGrLight* light = NewLight(Global(), type, color, intensity);
    return HandleCreate<HGrLight>(light, "HGrLight", HANDLE_KEY_GR_LIGHT);
}

HGrLight GrLightZoneCreateLight(HGrLightZone zone, unsigned type, const uint8_t color[4],
                                float intensity)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone);
    if (type >= GR_LIGHTTYPES) {
        FATAL("type < GR_LIGHTTYPES");
        return nullptr;
    }
    CIGrLight* light = NewLight(zonePtr, type, color, intensity);
    return HandleCreate<HGrLight>(light, "HGrLight", HANDLE_KEY_GR_LIGHT);
}

HGrLightZone GrLightZoneCreate(uint32_t flags)
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* zone = new CIGrLightZone;
    zone->m_flags = flags;
    return MakeZoneHandle(zone);
}

void GrLightEnable(HGrLight light)
{
    CIGrLight* ptr = LightFromHandle(light);
    if (ptr->m_enabled)
        return;
    ptr->m_enabled = 1;
    Invalidate(ptr);
    Refile(ptr);
}

void GrLightDisable(HGrLight light)
{
    CIGrLight* ptr = LightFromHandle(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = 0;
    Invalidate(ptr);
    Refile(ptr);
}

void GrLightSetColor(HGrLight light, const uint8_t color[4], float intensity)
{
    CIGrLight* ptr = LightFromHandle(light);
    SetColor(ptr->m_color, color, intensity);
    // No refiling is needed, as colour has no effect on where a light is filed.
    Invalidate(ptr);
}

void GrLightSetSecondaryColor(HGrLight light, const uint8_t color[4], float intensity)
{
    CIGrLight* ptr = LightFromHandle(light);
    SetColor(ptr->m_secondary, color, intensity);
    Invalidate(ptr);
}

void GrLightSetDirection(HGrLight light, const GrVec3& direction, bool useWorld)
{
    CIGrLight* ptr = LightFromHandle(light);
    ASSERT_MSG(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    GrVec3 d =
        useWorld ? GrFvfRotateVector(*GrTransformGetTop(GR_TRANSFORM_WORLD), direction) : direction;
    // Scaled to unit length after the world transform, so any scale in the matrix drops out: (3,
    // 0, 4) becomes (0.6, 0, 0.8). A zero vector is stored as it is.
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0)
        d = {d.x / len, d.y / len, d.z / len};
    ptr->m_position = d;
    Invalidate(ptr);
}

void GrLightSetPosition(HGrLight light, const GrVec3& position, bool useWorld)
{
    CIGrLight* ptr = LightFromHandle(light);
    ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    GrVec3 p = useWorld ? GrMatrixTransformPoint(*GrTransformGetTop(GR_TRANSFORM_WORLD), position)
                        : position;
    // Compared after the transform, so the same local position under a different world matrix
    // still counts as a move.
    if (p.x == ptr->m_position.x && p.y == ptr->m_position.y && p.z == ptr->m_position.z)
        return;
    ptr->m_position = p;
    Invalidate(ptr);
    Refile(ptr);
}

void GrLightSetRange(HGrLight light, float nearDistance, float farDistance)
{
    CIGrLight* ptr = LightFromHandle(light);
    ASSERT_MSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (nearDistance == ptr->m_near && farDistance == ptr->m_far)
        return;
    ptr->m_near = nearDistance;
    ptr->m_far = farDistance;
    Invalidate(ptr);
    // The range decides the filing as well as the circle: an omni light in a partitioned zone
    // moves from the list to the partition when its far distance goes from infinity to 500.
    Refile(ptr);
}

HGrLightZone GrLightZoneSelect(HGrLightZone zone)
{
    s_current = IGrLightZoneFromHandle(zone);
    return zone;
}

HGrLightZone GrLightZoneSelectGlobal()
{
    s_current = Global();
    return MakeZoneHandle(s_current);
}

HGrLightZone GrLightZoneGetCurrent()
{
    return s_current ? MakeZoneHandle(s_current) : nullptr;
}

CIGrLightZone* IGrLightZoneGetCurrent()
{
    return s_current;
}

void GrLightZoneCreatePartition(HGrLightZone zone, const GrRect& rect, unsigned tilesPerChunk)
{
    // A null handle stands for the global zone.
    CIGrLightZone* ptr = zone ? IGrLightZoneFromHandle(zone) : Global();
    FreePartition(ptr);
    MakePartition(ptr, rect, tilesPerChunk);
    for (CIGrLight* light = ptr->m_head; light;) {
        // Read before Refile, which unlinks the light and clears its m_next.
        CIGrLight* next = light->m_next;
        if (light->IsOmni() && std::isfinite(light->m_far))
            Refile(light);
        light = next;
    }
}

HGrLightZone GrLightZoneDuplicate(HGrLightZone zone)
{
    CIGrLightZone* copy = IGrLightZoneDuplicate(IGrLightZoneFromHandle(zone));
    HGrLightZone handle = MakeZoneHandle(copy);
    // The duplicate arrives with one reference for the caller; it is dropped only after the handle
    // has been made.
    copy->DecRef();
    return handle;
}

CIGrLightZone* IGrLightZoneDuplicate(CIGrLightZone* source)
{
    auto* copy = new CIGrLightZone;
    copy->IncRef();
    copy->m_flags = source->m_flags;
    copy->m_tiles = source->m_tiles;
    for (unsigned i = 0; i < 4; ++i)
        copy->m_rect[i] = source->m_rect[i];
    // Built before the lights are copied, so that Refile can file them in it.
    if (source->m_partition)
        MakePartition(copy,
                      {source->m_rect[0], source->m_rect[1], source->m_rect[2], source->m_rect[3]},
                      source->m_tiles);
    // Gathers the listed lights, then those in the partition. Disabled lights are in neither place
    // and so are not copied.
    TArray<CIGrLight*> lights{16};
    for (CIGrLight* light = source->m_head; light; light = light->m_next)
        lights.Push(light);
    if (source->m_partition) {
        IPartition* partition = source->m_partition;
        PartitionQueryRect(partition, PartitionGetChunkRect(partition, source->m_rect));
        uint32_t stamp = ++s_queryStamp;
        for (unsigned i = 0; i < partition->m_result.Count(); ++i)
            for (IPartition::Tag* tag = partition->m_result[i]->tags; tag; tag = tag->chunkNext) {
                CIGrLight* light = static_cast<CIGrLight::PartitionEntry*>(tag->object)->light;
                if (light->m_queryStamp != stamp) {
                    light->m_queryStamp = stamp;
                    lights.Push(light);
                }
            }
    }
    for (unsigned i = 0; i < lights.Count(); ++i) {
        const CIGrLight* from = lights[i];
        auto* light = new CIGrLight;
        light->IncRef();
        light->m_zone = copy;
        // The zone holds a reference on the copy but the copy holds none on the zone; references
        // both ways would keep the two alive forever.
        light->m_ownedByZone = true;
        light->m_type = from->m_type;
        for (unsigned c = 0; c < 3; ++c) {
            light->m_color[c] = from->m_color[c];
            light->m_secondary[c] = from->m_secondary[c];
        }
        light->m_position = from->m_position;
        light->m_near = from->m_near;
        light->m_far = from->m_far;
        light->m_enabled = from->m_enabled;
        // Only a first preference: while the source light occupies the slot, AssignSlot finds the
        // copy another one.
        light->m_slot = from->m_slot;
        copy->m_owned.Push(light);
        // Runs once all fields are set, because it reads the type, position, range and enabled
        // state.
        Refile(light);
    }
    return copy;
}

bool IGrLightFindForModel(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extraZone,
                          const GrBounds& bounds, bool allowOmni, uint32_t* lightMask,
                          uint32_t* usedMask)
{
    *lightMask = 0;
    // The light mask starts empty for each model, but the used mask is the caller's and only grows
    // here, so slots given to earlier models in it are not taken over.
    bool ok = true;
    if (extraZone)
        ok = FindLights(extraZone, deviceId, bounds, allowOmni, lightMask, usedMask);
    CIGrLightZone* own = zone ? zone : s_current;
    if (!own)
        return ok;
    if (ok)
        ok = FindLights(own, deviceId, bounds, allowOmni, lightMask, usedMask);
    // A model's zone that is itself the global one has just been searched, and an exclusive zone
    // keeps the global lights out.
    if (own == s_global || (own->m_flags & GR_LIGHT_ZONE_EXCLUSIVE))
        return ok;
    if (!ok)
        return false;
    if (!s_global)
        return true;
    return FindLights(s_global, deviceId, bounds, allowOmni, lightMask, usedMask);
}

uint32_t IGrLightGetReservedSlots()
{
    return 0;
}

// Walks back from the most recently used slot and stops at the first empty one, as only empty
// slots lie before it. After slots 0, 1 and 2 were taken in turn, the order ends 31, 0, 1, 2, so
// three slots are cleared and 31 ends the walk.
void IGrLightForgetSlots()
{
    for (unsigned i = GR_LIGHT_SLOTS; i-- > 0;) {
        unsigned slot = s_order[i];
        if (!s_slotLight[slot])
            break;
        s_slotLight[slot] = nullptr;
    }
}

void IGrLightFrameStat()
{
    IGrPerfAddCounter(GR_COUNTER_LIGHTS_PER_MODEL, s_maxPerModel);
    s_maxPerModel = 0;
}

void IGrLightReset()
{
    for (unsigned i = 0; i < GR_LIGHT_SLOTS; ++i) {
        s_order[i] = i;
        s_slotLight[i] = nullptr;
    }
    s_maxPerModel = 0;
    if (s_global) {
        // Both pointers are cleared before the reference is released, so the destructor finds
        // nothing to redirect. Lights that still hold references keep the zone alive beyond this
        // call.
        CIGrLightZone* global = s_global;
        s_global = nullptr;
        if (s_current == global)
            s_current = nullptr;
        global->DecRef();
    }
    s_current = nullptr;
}

// The pointer carries no reference; null for an empty slot or a number out of range.
CIGrLight* IGrLightGetSlot(unsigned slot)
{
    return slot < GR_LIGHT_SLOTS ? s_slotLight[slot] : nullptr;
}
