/*
 * Keeps the current map in a slot of the property context and drives its components through
 * loading, the frame and the preferences. MapCreate loads through MapLoadFile, falls back to a
 * default map, and swaps the result in for the old one. A frame runs MapUpdate first, which caches
 * the camera in the map record; MapPrepareRender and MapRender then read it from there and gather
 * models for drawing. Components are optional pointers in the record, so the passes test them
 * before use. The preferences are statics shared by successive maps.
 */
#include "engine/map/map.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/map/env/envapi.h"
#include "engine/map/mapvis.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/overlay/overlay.h"
#include "engine/map/shore/shore.h"
#include "engine/map/props/props.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/water/water.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndapi.h"

#include <cmath>
#include <cstring>

namespace {

// The size of s_prefs. The highest index in use is MAP_PREF_HIGH_DETAIL, 3, so a further
// preference needs this raised and a starting value added to the table.
const unsigned MAP_PREFS = 4;
// Used by MapDestroy; MapCreate, when it replaces a map, does not stop the sounds itself.
const uint32_t SOUND_STOP_FADE_MS = 500;
const float MAP_HIGH_DETAIL_FOG_SCALE = 1.55f;

// The map preferences outlive maps. The terrain keeps its own reflection
// level and texture quality, handed on by MapSetPref; MapGetPref reads the
// texture quality back from it.
unsigned s_prefs[MAP_PREFS] = {0, 2, 3, 0};

// Null when the slot is empty. Functions that may run without a map call this and test the result;
// the rest go through Required.
CMap* Current()
{
    return static_cast<CMap*>(PropContextGetSlot(PROP_SLOT_MAP));
}

// For calls that have no meaning without a map: the assertion stands in for an error return, and
// callers use the result untested.
CMap* Required()
{
    CMap* map = Current();
    ASSERT_MSG(map, "map");
    return map;
}

void Copy3(float dst[3], const float src[3])
{
    std::memcpy(dst, src, 3 * sizeof(float));
}

// Compares bits, not values: 0.0 and -0.0 count as different, which in MapUpdate costs no more
// than one extra camera-moved notice.
bool Same3(const float a[3], const float b[3])
{
    return std::memcmp(a, b, 3 * sizeof(float)) == 0;
}

const char16_t* DisplayName(const char16_t* fileName, char16_t buffer[FILE_DISPLAY_NAME_CHARS])
{
    return FileGetDisplayName(fileName, buffer);
}

// Reads a whole file; null when it cannot be opened or holds nothing.
void* ReadWhole(HFile file, uint32_t* bytes)
{
    void* data = FileReadAll(file, bytes);
    // A buffer with no bytes in it is given back here, so after a null result the caller has
    // nothing to release.
    if (data && !*bytes) {
        FileRelease(file, data);
        return nullptr;
    }
    return data;
}

// Takes over the open file and closes it whether or not the load succeeds. The file's bytes are
// released right after MapDataLoad returns, so a loader must not keep pointers into them.
CMap* LoadAttempt(HFile file, const char16_t* fileName, unsigned mapType, unsigned flag,
                  TArray<uint8_t>* copy, Progress* progress)
{
    uint32_t bytes = 0;
    void* data = ReadWhole(file, &bytes);
    CMap* map = nullptr;
    if (data) {
        // Filled before the parse, so the copy holds the bytes even if the load then fails. A
        // later MapLoadFile call with the same array takes them from memory and opens no file.
        if (copy)
            copy->Assign(static_cast<const uint8_t*>(data), bytes);
        map = MapDataLoad(mapType, fileName, flag, bytes, data, progress);
        FileRelease(file, data);
    }
    HandleClose(file);
    return map;
}

// Rebuilds stream 1 of an archive file from its stream 0. The source handle stays open until
// MapRebloatFile has converted the data and written the other stream.
bool Rebloat(uint32_t fileId, unsigned mapType)
{
    unsigned error;
    HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    void* data = ReadWhole(file, &bytes);
    bool ok = false;
    if (data) {
        Progress progress;
        progress.Init(nullptr, nullptr);
        TArray<uint8_t> scratch(256);
        ok = MapRebloatFile(fileId, mapType, bytes, data, &scratch, &progress);
        FileRelease(file, data);
    }
    HandleClose(file);
    return ok;
}

// The listener sits at the eye in cinematic mode and when the camera is
// close, else MAP_LISTENER_OFFSET in front of the target.
void ListenerPosition(const CMap* map, const float eye[3], const float target[3], float distance,
                      float out[3])
{
    // At a distance up to the offset, the formula below would put the listener at or behind the
    // eye, and a distance of 0 would divide by zero; both cases use the eye itself.
    if (map->cinematic || distance <= MAP_LISTENER_OFFSET) {
        Copy3(out, eye);
        return;
    }
    // The fraction of the way from the target back to the eye. At a distance of 1000, t is 0.36
    // and the listener sits 360 units from the target.
    float t = MAP_LISTENER_OFFSET / distance;
    for (unsigned i = 0; i < 3; ++i)
        out[i] = target[i] + (eye[i] - target[i]) * t;
}

// Hands the occluders seen from the cached eye to the culling.
void SetOccluders(CMap* map)
{
    if (!map->occluders || !GrDeviceExists())
        return;
    TArray<GrVec3> points;
    unsigned count = 0;
    OccludersQuery(map->occluders, GrVec3{map->eye[0], map->eye[1], map->eye[2]}, &points, &count);
    // The count is of occluders, not points: the cast regroups the flat list in fours, so 3
    // occluders take 12 points.
    GrTransformSetOccluders(count, reinterpret_cast<const GrVec3(*)[4]>(points.Ptr()));
}

// Binds the models from `first` on to the current view for culling (the view
// lives on the device).
void CaptureFrom(const TArray<HGrModel>& models, unsigned first)
{
    // The test also protects the unsigned subtraction: a `first` beyond the count would wrap to a
    // huge number.
    if (models.Count() > first && GrDeviceExists())
        GrModelsCaptureTransforms(models.Count() - first, models.Ptr() + first);
}

// The water's surface z (up is -z), waves included; the environment's level
// without a water object, and the plane z = 0 without an environment.
float WaterSurfaceZ(const CMap* map)
{
    if (map->water)
        return WaterGetLevel(map->water);
    // The environment counts its level upwards, so 50 there is z = -50 here, while WaterGetLevel
    // already gives a z.
    return map->environment ? -EnvGetWaterLevel(map->environment) : 0.0f;
}

// The environment's light for the terrain's shading constants and the
// shore's colour.
void HandLight(CMap* map)
{
    // The environment is used untested below; MapUpdate makes this call only when there is one.
    if (!map->terrain && !map->shore)
        return;
    EnvLightParams light;
    EnvGetLights(map->environment, 0, &light);
    const GrVec3 d = EnvGetLightDirection(map->environment);
    // Colours come as blue, green, red from the low byte.
    const uint8_t sun[3] = {uint8_t(light.sun), uint8_t(light.sun >> 8), uint8_t(light.sun >> 16)};
    // Each cast keeps the low byte of the shifted value: 0x00FF8040 becomes {0x40, 0x80, 0xFF},
    // and the top byte is dropped.
    const uint8_t ambient[3] = {uint8_t(light.ambient), uint8_t(light.ambient >> 8),
                                uint8_t(light.ambient >> 16)};
    const float direction[3] = {d.x, d.y, d.z};
    if (map->terrain)
        TrnSetLightConstants(map->terrain, sun, light.sunIntensity, ambient, light.ambientIntensity,
                             direction);
    if (map->shore)
        ShoreSetLight(map->shore, direction, sun, light.sunIntensity, ambient,
                      light.ambientIntensity);
}

// The sky pass: the environment's models around the origin, looking along
// the view, lit by the environment's light zone 2.
void CollectSky(CMap* map, TArray<HGrModel>* models)
{
    if (!map->environment)
        return;
    const unsigned first = models->Count();
    // Saves the camera's view. MapRender appends the water and the debug boxes after the sky, and
    // they have to be captured with the view that the pop at the end brings back.
    GrTransformPush(GR_TRANSFORM_VIEW);
    const GrVec3 origin = {0, 0, 0};
    // With the eye on the target this is zero and gives no direction to look along, so the turn
    // further down is skipped.
    const GrVec3 along = {map->target[0] - map->eye[0], map->target[1] - map->eye[1],
                          map->target[2] - map->eye[2]};
    const GrVec3 up = {map->up[0], map->up[1], map->up[2]};
    // The look-at multiplies onto the stack's top: start from identity, so
    // that the sky's view is the camera's turn alone.
    if (along.x != 0 || along.y != 0 || along.z != 0) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, origin, along, up);
    }
    EnvCollectRenderModels(map->environment, map->eye, models);
    // Has to come before the pop, because the capture takes whatever view is on the stack at that
    // moment.
    CaptureFrom(*models, first);
    if (models->Count() > first) {
        // Zone 2 is selected just for the sky's models; going back to 0 afterwards keeps it from
        // reaching whatever is lit next.
        EnvSelectLightZone(map->environment, 2);
        GrModelsSetCurrentLightZone(models->Count() - first, models->Ptr() + first);
        EnvSelectLightZone(map->environment, 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// The model overrides take +1 or -1, so switching on twice would need switching off twice.
// MapSetPref calls this only when the setting really changes, which keeps the steps in balance.
void ApplyHighDetail(bool on)
{
    // The view-range multipliers and the environment's fog scale apply to
    // the components made after this; the model overrides at once.
    int delta = on ? 1 : -1;
    EnvSetFogScale(on ? MAP_HIGH_DETAIL_FOG_SCALE : 1.0f);
    TrnSetRangeMultiplier(on ? 2 : 1);
    ZonesSetDistanceScale(on ? 2 : 1);
    PropsSetDistanceScale(on ? 2 : 1);
    if (CMap* map = Current(); map && map->terrain)
        TrnSetLodScale(map->terrain, on ? 10.0f : 1.0f);
    ModelForceHighDetail(delta);
    ModelSetNoCull(delta);
}

} // namespace

CMap* MapGetCurrent()
{
    return Current();
}

bool MapIsCreated()
{
    return Current() != nullptr;
}

uint32_t MapGetId()
{
    return Required()->mapId;
}

void MapSetId(uint32_t id)
{
    Required()->mapId = id;
}

CMap* MapLoadFile(const char16_t* fileName, unsigned mapType, unsigned flag, TArray<uint8_t>* copy,
                  Progress* progress)
{
    ASSERT_MSG(fileName, "filename");
    // A filled copy is the sole source: if it does not load, the file is not tried and the call
    // ends with the log message and null.
    if (copy && copy->Count()) {
        if (CMap* map = MapDataLoad(mapType, fileName, flag, copy->Count(), copy->Ptr(), progress))
            return map;
    } else if (StrCmp(fileName, u"(null)") == 0) {
        const float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
        CMap* map = MapDataCreateDefault(mapType, dims, progress);
        ASSERT_MSG(map, "map");
        return map;
    } else {
        // An id of 0 means the name is no archive id. It is then opened as a path and tried once,
        // since there is no stream 0 to rebuild it from.
        uint32_t fileId = FileIdFromName(fileName);
        // The first attempt reads stream 1 as it is, the second reads it after Rebloat. A stream
        // that does not open counts as a failed attempt too, so one that does not exist yet also
        // leads to the rebuild.
        for (unsigned attempt = 0; attempt < 2; ++attempt) {
            unsigned error;
            HFile file = fileId ? FileOpenStream(nullptr, fileId, 1, FILE_OPEN_READ, &error)
                                : FileOpen(fileName, FILE_OPEN_READ, &error);
            if (file) {
                if (CMap* map = LoadAttempt(file, fileName, mapType, flag, copy, progress))
                    return map;
            }
            if (attempt == 1 || !fileId)
                break;
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(1, u"Map file '%s' failed to load.  Attempting to re-bloat.",
                    DisplayName(fileName, display));
            if (!Rebloat(fileId, mapType))
                break;
        }
    }
    if (!EventContextIsPlayback()) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(2, u"Map '%s' failed to load", DisplayName(fileName, display));
    }
    return nullptr;
}

// The new map is finished before the old one is touched, so both exist for a while and code
// running during the load still finds the old map as the current one.
bool MapCreate(const char16_t* fileName, unsigned flag, ProgressProc callback, void* value)
{
    ASSERT_MSG(fileName, "filename");
    Progress progress;
    progress.Init(callback, value);
    CMap* map = MapLoadFile(fileName, MAP_TYPE_CLIENT, flag, nullptr, &progress);
    if (!map) {
        if (!EventContextIsPlayback())
            LogMsg(2, "Creating default map");
        // The failed load may have moved the progress on already; the default map starts it again
        // from the beginning.
        progress.SetTaskProgress(0);
        const float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
        map = MapDataCreateDefault(MAP_TYPE_CLIENT, dims, &progress);
        ASSERT_MSG(map, "map");
    }
    // The slot keeps the old pointer until PropContextSetSlot below, so what is called in between
    // must not look up the current map.
    if (CMap* old = Current())
        MapDataDestroy(old);
    MapVisReset();
    // The old map's destruction reset the texture detail: apply the new one's.
    ModelSetTextureDetail((map->params.flags >> 24) >= 3 ? 1 : 0);
    PropContextSetSlot(PROP_SLOT_MAP, map);
    return true;
}

// Can be called without a map: the debug image and the sounds are dealt with first in either case.
void MapDestroy()
{
    MapVisDebugDestroy();
    SndStopAll(SOUND_STOP_FADE_MS);
    if (CMap* map = Current()) {
        MapDataDestroy(map);
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    }
}

// The order of the steps matters: the environment moves on before the shore and the light read it,
// and visibility is settled before the terrain, which needs to know whether the grid changed. The
// record holds the previous camera until near the end, so the components are given the new one as
// arguments. `outDirection` may be null.
void MapUpdate(float elapsed, const float eye[3], const float target[3], const float up[3],
               float outDirection[3])
{
    CMap* map = Required();
    // Handed to the props and zones when they are drawn. A snapshot advances it by two, as it
    // updates twice.
    ++map->frame;
    if (map->sound)
        MapSoundUpdate(map->sound, target);

    float direction[3];
    float d2 = 0;
    for (unsigned i = 0; i < 3; ++i) {
        direction[i] = target[i] - eye[i];
        d2 += direction[i] * direction[i];
    }
    float distance = std::sqrt(d2);
    for (unsigned i = 0; i < 3; ++i) {
        // An eye at (0, 0, 0) and a target at (3, 0, 4) give a distance of 5 and the direction
        // (0.6, 0, 0.8). When both coincide the direction is zero, not the result of a division by
        // zero.
        direction[i] = distance > 0 ? direction[i] / distance : 0;
        if (outDirection)
            outDirection[i] = direction[i];
    }

    if (map->environment)
        EnvUpdate(map->environment, elapsed, target, direction);
    if (map->shore)
        ShoreUpdate(map->shore, elapsed, WaterSurfaceZ(map), eye);

    // Without an environment there is no water: nothing is seen mirrored,
    // and the water's render flag is left as it is.
    bool visChanged = false;
    if (map->environment) {
        bool reflect = false;
        MapVisUpdate(eye[0], eye[1], eye[2], -EnvGetWaterLevel(map->environment), &visChanged,
                     &reflect);
        if (reflect)
            map->renderFlags |= MAP_RENDER_WATER;
        else
            map->renderFlags &= ~MAP_RENDER_WATER;
    } else {
        MapVisUpdate(eye[0], eye[1], eye[2], MAP_NO_WATER_Z, &visChanged, nullptr);
    }
    // A first update (after creation, or forced by a snapshot) sees
    // everything, whatever the rays found.
    const bool fullUpdate = !(map->updateFlags & MAP_UPDATE_DONE);
    // Must follow MapVisUpdate, whose result it overrides.
    if (fullUpdate)
        MapVisSetAllVisible();
    // Done on the first update that finds a device; the flag makes later updates pass it by.
    if (!(map->updateFlags & MAP_UPDATE_END_SCENE) && GrDeviceExists()) {
        GrDeviceEndScene(nullptr);
        map->updateFlags |= MAP_UPDATE_END_SCENE;
    }

    if (map->environment)
        HandLight(map);

    // The terrain works on frames that did not also rebuild the vis grid.
    if (map->terrain)
        TrnUpdate(map->terrain, eye, target, fullUpdate || !visChanged ? 1 : 0);
    if (map->props)
        PropsUpdate(map->props, eye, target,
                    map->environment ? EnvGetDrawDistance(map->environment)
                                     : PROPS_VIEW_DISTANCE_MAX);
    if (map->zones) {
        // The zones get the terrain pointer anew on each update, null included when the map has no
        // terrain.
        ZonesSetTerrain(map->zones, map->terrain);
        ZonesUpdate(map->zones, eye, target);
    }

    float listener[3];
    ListenerPosition(map, eye, target, distance, listener);
    SndSetListener(listener, direction);
    SndUpdate();

    // The overlays are told before the copies are made, so during that call the record still holds
    // the old camera.
    if (!Same3(eye, map->eye) || !Same3(target, map->target) || !Same3(up, map->up)) {
        MapOverlaysCameraMoved(map);
        Copy3(map->eye, eye);
        Copy3(map->target, target);
        Copy3(map->up, up);
    }
    map->updateFlags |= MAP_UPDATE_DONE;
    // Any value other than 1 leaves the debug image off, here and in MapRender.
    if (s_prefs[MAP_PREF_VIS_DEBUG] == 1)
        MapVisDebugBuild();
}

// Draws the world as seen from below the surface into the water's reflection. It uses the camera
// cached by MapUpdate and the water flag set there, so it has to run after it.
void MapPrepareRender(float elapsed, unsigned extraCount, const HGrModel* extraModels)
{
    // Reflections are drawn only into the water's reflection target.
    CMap* map = Required();
    // The list in the record is working space shared with MapRenderSnapshot: whoever fills it
    // empties it again, and finding models in it here means a pass was nested or cut short.
    ASSERT_MSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    if (!(map->renderFlags & MAP_RENDER_WATER) || !map->environment || !map->water ||
        !EnvGetWaterPassFlag(map->environment))
        return;
    const uint32_t reflect = EnvGetWaterFlags(map->environment);
    // Level 3 draws everything whatever the water's flags say. Below that, bit 2 admits props and
    // zones at any level, bit 4 the terrain from level 1, and bit 1 the extra models from level 2.
    // Flags 7 at level 1 thus give props, zones and terrain but no extra models; the sky is drawn
    // in each case.
    const unsigned level = s_prefs[MAP_PREF_REFLECTIONS];
    const float h = WaterGetLevel(map->water);
    // Mirrors z at the surface h. With h = -10, an eye at -110 is 100 above the water and comes
    // out at 90, which is 100 below it, as up is -z.
    const GrVec3 eye = {map->eye[0], map->eye[1], h - (map->eye[2] - h)};
    const GrVec3 target = {map->target[0], map->target[1], h - (map->target[2] - h)};
    TArray<HGrModel>& models = map->renderModels;

    const GrVec3 along = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    if (along.x == 0 && along.y == 0 && along.z == 0)
        return;
    // The look-at composes with the stack's top: the mirrored views start
    // afresh, not from the main camera's.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    ModelViewSet(eye.x, eye.y, eye.z, along.x, along.y, along.z);
    if (level > 1 && extraCount && ((reflect & 1) || level == 3))
        for (unsigned i = 0; i < extraCount; ++i)
            models.Push(extraModels[i]);
    if ((reflect & 2) || level == 3) {
        if (map->props)
            PropsRender(map->props, true, elapsed, map->frame, &models, nullptr);
        if (map->zones)
            ZonesRender(map->zones, MAP_VIS_REFLECT, elapsed, 0, map->frame, &models);
    }
    if (((level > 0 && (reflect & 4)) || level == 3) && map->terrain)
        TrnCollectRenderModels(map->terrain, MAP_VIS_REFLECT, &models);
    SetOccluders(map);
    CaptureFrom(models, 0);

    // The sky, mirrored, around the origin.
    const unsigned sky = models.Count();
    // Overwrites the pushed view instead of pushing another, so the single pop at the end restores
    // the main camera. The mirrored models were captured just before and keep their view.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, along, {0, 0, -1});
    EnvCollectRenderModels(map->environment, map->eye, &models);
    CaptureFrom(models, sky);
    WaterRenderReflection(map->water, models.Count(), models.Ptr());
    // Emptied once the water has had the models, as the assertion on entry expects.
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Appends the models in groups and captures each group while the view it belongs to is current.
// Models that were in the list on entry are left alone.
void MapRender(float elapsed, TArray<HGrModel>* models, const TArray<HGrModel>* extraModels, bool* outClear,
               uint32_t* outClearColor)
{
    ASSERT_MSG(models, "models");
    ASSERT_MSG(!outClear || outClearColor, "!clear || clearColor");
    CMap* map = Required();
    const unsigned first = models->Count();
    if (map->props)
        PropsRender(map->props, false, elapsed, map->frame, models, nullptr);
    if (map->zones)
        ZonesRender(map->zones, 0, elapsed,
                    map->environment ? EnvGetWindStrength(map->environment) : 0, map->frame,
                    models);
    if (map->renderFlags & MAP_RENDER_OVERLAYS)
        MapOverlaysRender(map, elapsed, models);
    if (map->terrain)
        TrnCollectRenderModels(map->terrain, MAP_VIS_NORMAL, models);
    if ((map->renderFlags & MAP_RENDER_WATER) && map->shore)
        ShoreRender(map->shore, models);
    const bool visDebug = s_prefs[MAP_PREF_VIS_DEBUG] == 1;
    if (visDebug)
        MapVisDebugRenderImage(models);
    if (map->occluders)
        OccludersRender(map->occluders, models);

    SetOccluders(map);
    CaptureFrom(*models, first);
    // The extra models receive the main view but are not appended; they stay in the caller's own
    // list.
    if (extraModels)
        CaptureFrom(*extraModels, 0);

    CollectSky(map, models);
    // The water after the sky; its disc lies in the world at its level.
    if (map->water && (map->renderFlags & MAP_RENDER_WATER)) {
        const unsigned water = models->Count();
        WaterRender(map->water, models);
        CaptureFrom(*models, water);
    }

    if (visDebug) {
        const unsigned boxes = models->Count();
        MapVisDebugRender3d(models);
        CaptureFrom(*models, boxes);
    }
    // The caller is asked to clear only while the water is drawn, and then to the opaque fog
    // colour: 0x00204060 becomes 0xFF204060. Otherwise the colour is 0.
    if (outClear) {
        *outClear = (map->renderFlags & MAP_RENDER_WATER) != 0;
        // Without an environment the fog colour is black.
        const uint32_t fog = map->environment ? EnvGetFogColor(map->environment) : 0;
        *outClearColor = *outClear ? 0xFF000000u | fog : 0;
    }
}

// False without a map or an environment, so the caller then cannot count on the background being
// covered.
bool MapSkyCoversView()
{
    const CMap* map = MapGetCurrent();
    return map && map->environment && EnvSkyCoversView(map->environment);
}

// Runs the same three steps as a frame, with no time passing, from the given camera. A second
// MapUpdate from the saved camera then puts visibility, listener and terrain back to the player's
// view.
void MapRenderSnapshot(const float eye[3], const float target[3], const float up[3],
                       HGrTexture renderTarget)
{
    CMap* map = Required();
    float savedEye[3], savedTarget[3], savedUp[3];
    Copy3(savedEye, map->eye);
    Copy3(savedTarget, map->target);
    Copy3(savedUp, map->up);
    // Makes the next MapUpdate a full one, with everything visible.
    map->updateFlags &= ~MAP_UPDATE_DONE;
    ASSERT_MSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    // The still image shows the whole terrain round its camera, and the
    // player's view is whole again on return: both updates run every queued
    // terrain task, not a frame's share.
    const uint32_t terrainBudget = map->terrain ? map->terrain->updateMgr.m_budget : 0;
    if (map->terrain)
        TrnSetBudget(map->terrain, 2);

    float direction[3];
    MapUpdate(0, eye, target, up, direction);
    // This and the texture override count up and down; the two calls with -1 after MapRender must
    // stay paired with these.
    ModelSetNoCull(1);
    ModelForceTextureDetail(1);
    MapPrepareRender(0, 0, nullptr);
    // Taken after MapUpdate, which may have switched the water flag; putting back an earlier copy
    // would undo that.
    uint32_t flags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    bool clear = false;
    uint32_t clearColor = 0;
    MapRender(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->renderFlags = flags;
    ModelForceTextureDetail(-1);
    ModelSetNoCull(-1);

    if (GrDeviceExists()) {
        if (renderTarget) {
            GrDeviceSetRenderTarget(nullptr, renderTarget, true);
            // The target is cleared whatever `clear` says; without water the colour is 0.
            GrDeviceClear(nullptr, 3, &clearColor);
            if (map->renderModels.Count())
                GrDeviceRenderModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(),
                                     0);
            GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, nullptr, true);
        } else {
            PostProcRender(&map->renderModels, nullptr, clear, clearColor);
        }
    }

    // MapUpdate set the flag again for the snapshot's camera, so it is cleared once more to give
    // the player's view a full update.
    map->updateFlags &= ~MAP_UPDATE_DONE;
    map->renderModels.SetCount(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, direction);
    // Restored after the second update, which still needs the raised budget. The record's own
    // terrainBudget was not changed, so only the terrain's value is put back.
    if (map->terrain)
        map->terrain->updateMgr.m_budget = terrainBudget;
}

// While the mode is on, ListenerPosition also keeps the sound listener at the eye.
void MapBeginCinematic()
{
    CMap* map = Required();
    map->cinematic = true;
    // The record notes the budget even when there is no terrain to tell.
    map->terrainBudget = 1;
    if (map->terrain)
        TrnSetBudget(map->terrain, 1);
    if (map->sound)
        MapSoundEnable(map->sound, false, true);
    if (map->props)
        PropsEnableFade(map->props, false);
    if (map->zones)
        ZonesEnableFade(map->zones, false);
}

// Accepts that the map may be gone by the time the cinematic ends. It goes to fixed settings, not
// to earlier ones: a budget chosen before the cinematic becomes 0, and terrain updates are on even
// if they were off.
void MapEndCinematic()
{
    CMap* map = Current();
    if (!map)
        return;
    map->cinematic = false;
    map->terrainBudget = 0;
    map->terrainUpdate = true;
    if (map->terrain) {
        TrnSetBudget(map->terrain, 0);
        TrnEnableUpdate(map->terrain, 1);
    }
    if (map->sound)
        MapSoundEnable(map->sound, true, true);
    if (map->props)
        PropsEnableFade(map->props, true);
    if (map->zones)
        ZonesEnableFade(map->zones, true);
}

void MapEnableTerrainUpdate(bool enable)
{
    CMap* map = Required();
    map->terrainUpdate = enable;
    if (map->terrain)
        TrnEnableUpdate(map->terrain, enable ? 1 : 0);
}

void MapSetTerrainBudget(unsigned budget)
{
    ASSERT_MSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    CMap* map = Required();
    map->terrainBudget = budget;
    if (map->terrain)
        TrnSetBudget(map->terrain, budget);
}

void MapLogStats()
{
    const CMap* map = Current();
    if (!map) {
        LogMsg(1, "Map statistics: no map");
        return;
    }
    LogMsg(1,
           "Map statistics: map %u (type %u), frame %u, %u props, %u models drawn, "
           "terrain %s, water %s, zones %s, visibility debug %u",
           map->mapId, map->type, map->frame, map->props ? PropsGetCount(map->props) : 0u,
           unsigned(map->renderModels.Count()), map->terrain ? "yes" : "no",
           map->water ? "yes" : "no", map->zones ? "yes" : "no", s_prefs[MAP_PREF_VIS_DEBUG]);
}

unsigned MapGetPref(unsigned pref)
{
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            return s_prefs[MAP_PREF_VIS_DEBUG];
        case MAP_PREF_REFLECTIONS:
            return s_prefs[MAP_PREF_REFLECTIONS];
        case MAP_PREF_TEXTURE_QUALITY:
            return TrnGetPref(TRN_PREF_TEX_QUALITY);
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'pref'");
            return 0;
    }
}

// Unknown preferences are ignored without a message.
void MapSetPref(unsigned pref, unsigned value)
{
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            s_prefs[pref] = value;
            break;
        case MAP_PREF_REFLECTIONS:
        case MAP_PREF_TEXTURE_QUALITY: {
            // Stored preferences may hold anything: a level the terrain does
            // not know is refused and the old one kept.
            const unsigned term = pref == MAP_PREF_REFLECTIONS ? TRN_PREF_REFLECTIONS_TERM
                                                               : TRN_PREF_TEX_QUALITY_TERM;
            // The value is unsigned, so a stored negative number arrives as a very large one and
            // is refused here as well.
            if (value >= term) {
                LogMsg(2, "Map: preference %u value %u out of range", pref, value);
                break;
            }
            s_prefs[pref] = value;
            TrnSetPref(pref == MAP_PREF_REFLECTIONS ? TRN_PREF_REFLECTIONS : TRN_PREF_TEX_QUALITY,
                       value);
            break;
        }
        case MAP_PREF_HIGH_DETAIL: {
            // Reduced to 0 or 1 before the comparison, so 5 after 1 is no change and does not
            // raise the model overrides a second time.
            unsigned on = value ? 1 : 0;
            if (on == s_prefs[pref])
                break;
            s_prefs[pref] = on;
            ApplyHighDetail(on != 0);
            break;
        }
        default:
            break;
    }
}

// Needs both a map and its terrain; each is asserted.
void MapTerrainRectInit(TrnMapRectIter* iter, const TrnRect& rect)
{
    CMap* map = Required();
    ASSERT_MSG(map->terrain, "map->terrain");
    TrnMapRectInit(iter, map->terrain, rect);
}

void MapApplyTerrainPrefs()
{
    if (CMap* map = Current(); map && map->terrain)
        TrnApplyPrefs(map->terrain);
}
