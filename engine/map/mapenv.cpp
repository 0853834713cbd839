/*
 * Forwards environment calls to the current map's environment component, looking it up through
 * MapGetEnvironment on each call so that no pointer is kept across a map change. Without a map or
 * an environment, the water type is 0, the commands do nothing and MapGetEnvParams leaves `out`
 * unwritten. The water level takes another path: it reads the map's water component.
 */
#include "engine/map/mapenv.h"

#include "base/rtl/rtllog.h"
#include "engine/map/map.h"
#include "engine/map/water/water.h"

// Null before a map is loaded (or after its load failed): every caller then
// leaves the environment alone.
CEnvironment* MapGetEnvironment()
{
    CMap* map = MapGetCurrent();
    return map ? map->environment : nullptr;
}

uint32_t MapGetWaterType()
{
    CEnvironment* env = MapGetEnvironment();
    return env ? EnvGetWaterType(env) : 0;
}

float MapGetWaterLevel()
{
    CMap* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    // The map is tested again after the assert, so a missing map still gives 0 if execution
    // continues past it.
    return map && map->water ? WaterGetLevel(map->water) : 0;
}

void MapGetEnvParams(unsigned kind, EnvLightParams* out)
{
    ASSERT_MSG(kind < 2, "No valid case for switch variable 'type'");
    if (CEnvironment* env = MapGetEnvironment(); env && kind < 2)
        EnvGetLights(env, kind, out);
}

void MapEnvFade(uint32_t sourceTag, uint32_t targetTag, float seconds)
{
    if (CEnvironment* env = MapGetEnvironment())
        EnvFade(env, sourceTag, targetTag, seconds);
}

void MapFireworksStart(const char16_t* const particles[4], const char16_t* skyTexture,
                       const char16_t* sound, unsigned mode)
{
    if (CEnvironment* env = MapGetEnvironment())
        EnvFireworksStart(env, particles, skyTexture, sound, mode);
}

void MapFireworksStop()
{
    if (CEnvironment* env = MapGetEnvironment())
        EnvFireworksStop(env);
}

void MapSelectLightZone(unsigned zone)
{
    if (CEnvironment* env = MapGetEnvironment())
        EnvSelectLightZone(env, zone);
}
