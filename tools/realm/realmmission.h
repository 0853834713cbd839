// Step builders of the test realm's game server for the mission messages:
// the map entry, content versions and manifests, the hand-off to another
// game server and the error redirect. Each gives one SEND step with the
// record the client's mission table defines.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "tools/realm/realmgame.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// 0x198: the player enters a map.
RealmStep RealmStepMissionMapEntry(uint32_t player, uint32_t mapId, uint32_t kind, int32_t district,
                                   uint32_t language, uint32_t observer);
// 0x1a3: the player enters an instance whose map file is loaded.
struct RealmMissionInstance
{
    uint32_t player = 1;
    uint32_t mapId = 0;
    uint32_t kind = 0;
    int32_t district = 1;
    uint32_t language = 0;
    uint32_t observer = 0;
    uint32_t mapFileId = 0;
    float x = 0, y = 0;
    uint32_t facing = 0;
    uint32_t spawn = 0;
    std::u16string name;
    int64_t serverTime = 0;
};
RealmStep RealmStepMissionInstanceEntry(const RealmMissionInstance& entry);
// 0x194: a map load in the current instance.
RealmStep RealmStepMissionMapLoad(uint32_t mapFileId, float x, float y, uint32_t facing,
                                  uint32_t spawn, int64_t serverTime);
// 0x18d: the map is ready.
RealmStep RealmStepMissionMapReady();
// 0x19e: content versions {mission id, value}, at most 16.
RealmStep RealmStepMissionVersions(const std::vector<std::pair<uint32_t, uint32_t>>& versions);
// 0x197, 0x195, 0x196: a manifest's phase, its bytes (at most 1,024 a
// message: a part of a compact id list) and its completion.
RealmStep RealmStepMissionManifestPhase(uint32_t phase);
RealmStep RealmStepMissionManifestData(const std::string& bytes);
RealmStep RealmStepMissionManifestComplete(uint32_t type, uint32_t missionId, uint32_t value);
// 0x1a4: the client is handed to the game server at the address.
RealmStep RealmStepMissionHandoff(const ExeAddr& address, uint32_t gameType, int32_t territory,
                                  uint32_t mapId, uint32_t reconnectable, uint32_t connectValue);
// 0x190: the client is asked to travel again to a mission after an error.
RealmStep RealmStepMissionErrorRedirect(uint32_t missionId);
// 0x184: a configuration value.
RealmStep RealmStepMissionConfigValue(const std::u16string& name, uint32_t value);
