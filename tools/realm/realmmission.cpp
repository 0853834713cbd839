// The mission messages' step builders: the records of the client's mission
// table, filled field by field.
#include "tools/realm/realmmission.h"

#include <cstring>

namespace {

#pragma pack(push, 1)
// Like the other records here, this one is packed and starts with its id word. The struct's bytes
// are the message, so reordering or resizing a field changes what the client reads.
struct MapEntry
{
    uint32_t id, player, mapId, kind, district, language, observer;
};
// The fields before time take 92 bytes. Packing keeps time at that offset where an 8-byte
// alignment would move it to 96.
struct InstanceEntry
{
    uint32_t id, player, mapId, kind, district, language, observer, fileId;
    float x, y;
    uint32_t plane, facing, spawn;
    char16_t name[20];
    int64_t time;
};
struct MapLoad
{
    uint32_t id, fileId;
    float x, y;
    uint32_t plane, facing, spawn;
    int64_t time;
};
struct Versions
{
    uint32_t id, count;
    uint32_t items[16][2];
};
struct ManifestData
{
    uint32_t id, count;
    uint8_t bytes[1024];
};
struct Handoff
{
    uint32_t id;
    uint8_t address[24];
    uint32_t gameType, territory, mapId, reconnectable, connectValue;
};
struct ConfigValue
{
    uint32_t id;
    char16_t name[128];
    uint32_t value;
};
#pragma pack(pop)

// Copies the struct as it lies in memory, unused tails included, so a builder has to zero or set
// every field before it calls this.
template <class T>
RealmStep RealmmissionSend(const T& record)
{
    return {RealmStep::SEND, std::string(reinterpret_cast<const char*>(&record), sizeof(record))};
}

RealmStep RealmmissionWords(std::initializer_list<uint32_t> words)
{
    std::string bytes(reinterpret_cast<const char*>(words.begin()), words.size() * 4);
    return {RealmStep::SEND, bytes};
}

// Copies at most N - 1 units and writes no terminator; the zeroed record of the caller supplies
// it. A 25-unit name in the 20-unit field keeps its first 19 units.
template <size_t N>
void RealmmissionText(char16_t (&field)[N], const std::u16string& text)
{
    text.copy(field, N - 1);
}

} // namespace

RealmStep RealmStepMissionMapEntry(uint32_t player, uint32_t mapId, uint32_t kind, int32_t district,
                                   uint32_t language, uint32_t observer)
{
    // A negative district keeps its bit pattern: -1 goes out as 0xffffffff.
    const MapEntry m = {0x198, player, mapId, kind, uint32_t(district), language, observer};
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionInstanceEntry(const RealmMissionInstance& entry)
{
    // Zeroing first gives the name its terminator and leaves plane, which RealmMissionInstance
    // does not carry, at 0.
    InstanceEntry m = {};
    m.id = 0x1a3;
    m.player = entry.player;
    m.mapId = entry.mapId;
    m.kind = entry.kind;
    m.district = uint32_t(entry.district);
    m.language = entry.language;
    m.observer = entry.observer;
    m.fileId = entry.mapFileId;
    m.x = entry.x;
    m.y = entry.y;
    m.facing = entry.facing;
    m.spawn = entry.spawn;
    RealmmissionText(m.name, entry.name);
    m.time = entry.serverTime;
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionMapLoad(uint32_t mapFileId, float x, float y, uint32_t facing,
                                  uint32_t spawn, int64_t serverTime)
{
    // The literal 0 is the plane, which callers cannot choose.
    const MapLoad m = {0x194, mapFileId, x, y, 0, facing, spawn, serverTime};
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionMapReady()
{
    return RealmmissionWords({0x18d});
}

RealmStep RealmStepMissionVersions(const std::vector<std::pair<uint32_t, uint32_t>>& versions)
{
    Versions m = {};
    m.id = 0x19e;
    for (const auto& [mission, value] : versions) {
        // Pairs after the sixteenth are dropped without an error. The record keeps its full size
        // for a shorter list, and count tells how many items are filled.
        if (m.count == 16)
            break;
        m.items[m.count][0] = mission;
        m.items[m.count][1] = value;
        ++m.count;
    }
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionManifestPhase(uint32_t phase)
{
    return RealmmissionWords({0x197, phase});
}

RealmStep RealmStepMissionManifestData(const std::string& bytes)
{
    ManifestData m = {};
    m.id = 0x195;
    // Bytes beyond 1,024 are cut off, so a longer manifest has to be split over several steps by
    // the caller. 1,500 bytes would give a count of 1,024 and lose 476.
    m.count = uint32_t(std::min<size_t>(bytes.size(), sizeof(m.bytes)));
    std::memcpy(m.bytes, bytes.data(), m.count);
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionManifestComplete(uint32_t type, uint32_t missionId, uint32_t value)
{
    return RealmmissionWords({0x196, type, missionId, value});
}

RealmStep RealmStepMissionHandoff(const ExeAddr& address, uint32_t gameType, int32_t territory,
                                  uint32_t mapId, uint32_t reconnectable, uint32_t connectValue)
{
    Handoff m = {};
    m.id = 0x1a4;
    // Takes the first 24 bytes of the address as they lie in memory, so the layout of ExeAddr is
    // part of the message.
    std::memcpy(m.address, &address, sizeof(m.address));
    m.gameType = gameType;
    // Only the low byte of the territory is sent: -1 becomes 0xff, not 0xffffffff.
    m.territory = uint32_t(territory) & 0xff;
    m.mapId = mapId;
    m.reconnectable = reconnectable;
    m.connectValue = connectValue;
    return RealmmissionSend(m);
}

RealmStep RealmStepMissionErrorRedirect(uint32_t missionId)
{
    return RealmmissionWords({0x190, missionId});
}

RealmStep RealmStepMissionConfigValue(const std::u16string& name, uint32_t value)
{
    ConfigValue m = {};
    m.id = 0x184;
    RealmmissionText(m.name, name);
    m.value = value;
    return RealmmissionSend(m);
}
