/*
 * Builds the world's map, models and textures in memory as content files. One description feeds
 * both the map and the model builder, so the two work from the same base ids.
 */
#include "tools/realm/realmworld.h"

#include "base/rtl/file.h"
#include "game/const/constmission.h"

uint32_t RealmWorldMapFile()
{
    return ConstMissionGetClientData(REALM_WORLD_MAP_ID)->mapFile;
}

MapFileWorldDesc RealmWorldDesc()
{
    MapFileWorldDesc desc;
    desc.wallModel = REALM_WORLD_WALL_MODEL;
    desc.propModel = REALM_WORLD_PROP_MODEL;
    desc.groundTextures = REALM_WORLD_GROUND_TEXTURES;
    return desc;
}

std::vector<RealmContentFile> RealmWorldContent()
{
    const MapFileWorldDesc desc = RealmWorldDesc();
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(RealmWorldMapFile(), name);
    const MapBytes map = MapFileWorld(desc, name).Serialize();
    // The map comes first, then the models and textures, each copied by its full length.
    std::vector<RealmContentFile> files = {
        {RealmWorldMapFile(), std::string(map.begin(), map.end())}};
    for (const auto& [baseId, bytes] : MapFileWorldModels(desc, REALM_WORLD_TEXTURES))
        files.push_back({baseId, std::string(bytes.begin(), bytes.end())});
    return files;
}
