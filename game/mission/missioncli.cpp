/*
 * Takes the game server's map-entry messages into the mission context and answers the rest of the
 * client's questions about the current map and player. An entry's map id and kind are
 * range-checked, then stored; after that the handler either has the map file loaded through a UI
 * broadcast or reports readiness to the server. The ready report goes out only when both the
 * map-entered and the connect-settled bits are set. State lives in the context record that
 * MissionCliGetContext finds or creates, while the two observers are plain statics outside it.
 */
#include "game/mission/missioncli.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "game/const/constmission.h"
#include "game/lang/lang.h"
#include "game/mission/missionconfig.h"
#include "game/mission/missionmsg.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "net/msg/msgconn.h"
#include "game/net/cli/gcsrv.h"

namespace {

// Inclusive: a stored language of 10 still goes on to the validity check, 11 does not.
const uint32_t PREF_LANGUAGE_MAX = 10;
// Compared with the row's gameKind, not with its world field.
const uint32_t WORLD_PVP = 5;
const uint32_t MISSION_TYPE_EXPLORABLE = 2;

// Null means no observer. MissionCliResetContext leaves both set, as they are not part of the
// context.
MissionCliUiObserver s_uiObserver;
MissionCliUiObserver s_sendObserver;

void* MissionCliCreate()
{
    return MEM_NEW(MissionCliContext);
}

void MissionCliDestroy(void* value)
{
    MissionCliContext* context = static_cast<MissionCliContext*>(value);
    MEM_DELETE(context);
}

MissionCliContent* MissionCliLocateContent()
{
    return &MissionCliGetContext()->content;
}

MissionCliFeats* MissionCliLocateFeats()
{
    return &MissionCliGetContext()->feats;
}

// The constructor runs with the initialisation of static objects. It hands the property system the
// functions that make and free the slot's record, and gives the content and feat code a way to
// reach their parts of that record.
struct CMissionCliRegister
{
    CMissionCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_MISSION, MissionCliCreate);
        PropRegisterDestroy(PROP_SLOT_MISSION, MissionCliDestroy);
        MissionCliContentSetLocator(MissionCliLocateContent);
        MissionCliFeatSetLocator(MissionCliLocateFeats);
    }
} s_missionCliRegister;

// The current map's row, or null without a map.
const ConstMissionClientData* MissionCliCurrentRow()
{
    // MISSIONS is both the row count and the value for "no map", so the one comparison covers a
    // missing map and keeps the row look-up in range.
    const uint32_t mapId = MissionCliGetContext()->mapId;
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

// The map id, kind and district of an entry; false when they are out of
// range.
bool MissionCliTakeEntry(MissionCliContext* context, uint32_t playerId, uint32_t mapId,
                         uint32_t map, int32_t district, uint32_t districtLanguage,
                         uint32_t observer)
{
    // Checked before anything is written, so a dropped entry leaves the previous map, player id
    // and district as they were. For the kind only 0 and 1 pass.
    if (mapId >= MISSIONS || map >= MISSION_MAPS) {
        LOG_AT(2, "Mission: a map entry for map %u of kind %u dropped", mapId, map);
        return false;
    }
    context->playerId = playerId;
    context->mapId = mapId;
    context->map = map;
    context->district = district;
    context->districtLanguage = districtLanguage;
    // An observer's entry moves the current map only. playerMapId and playerMap keep the place of
    // the player's own last entry, and MissionCliResetContext clears the observer bit with the
    // other player flags.
    if (observer) {
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        context->playerMapId = mapId;
        context->playerMap = map;
    }
    return true;
}

// The map file goes: its archive entry is dropped, so that it is fetched
// again, and the server hears that the map failed to load.
void MissionCliMapFailed(uint32_t mapFileId)
{
    uint32_t lowest = 0, highest = 0;
    if (FileHasDefaultArchive()) {
        // The one file can be stored under a range of ids, of which the two ends are dropped. With
        // 40 and 41 both go; with 40 and 40 the second test prevents a second delete of the same
        // id. An end left at 0 is skipped.
        FileArchiveGetIdRange(nullptr, mapFileId, &lowest, &highest);
        if (lowest)
            FileArchiveDeleteFile(nullptr, lowest);
        if (highest && highest != lowest)
            FileArchiveDeleteFile(nullptr, highest);
    }
    const uint32_t failed = MISSION_MSG_MAP_FAILED;
    MissionCliSend(&failed, sizeof(failed));
}

// Has the UI create the map and learns the outcome from the result cell, which is read as soon as
// the broadcast returns. Failure is always reported to the server; success is reported only when
// acknowledge is set.
void MissionCliLoadMap(uint32_t mapFileId, float x, float y, float angle, int32_t spawnValue,
                       bool acknowledge)
{
    if (!FileIdIsValid(mapFileId)) {
        // No file to drop from the archive: the server only hears the failure.
        LOG_AT(2, "Mission: map file %#x is no file id; the map load fails", mapFileId);
        const uint32_t failed = MISSION_MSG_MAP_FAILED;
        MissionCliSend(&failed, sizeof(failed));
        return;
    }
    const MissionCliContext* context = MissionCliGetContext();
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(mapFileId, name);
    uint32_t result = 0;
    // The name and the result cell are on this stack frame, so a receiver must use both during the
    // broadcast and not keep the pointers.
    MissionCliMapLoadRec rec{name, context->mapId, context->map, x, y, angle, spawnValue, &result};
    MissionCliBroadcast(MISSION_UI_MSG_MAP_LOAD, &rec, sizeof(rec));
    // The cell starts at 0, so a broadcast that no receiver answers also counts as a failed load.
    if (!result) {
        MissionCliMapFailed(mapFileId);
        return;
    }
    if (acknowledge) {
        MissionMsgSendLoginKey msg = {MISSION_MSG_MAP_LOADED, {}};
        GcApiGetLoginKey(msg.key);
        MissionCliSend(&msg, sizeof(msg));
    }
}

// A server time so far back that the offset overflows is clamped to the
// earliest offset.
void MissionCliSetServerTime(int64_t serverTime)
{
    // The offset is server time minus local time. With server time 1000 and a local clock of 400
    // it is 600, and MissionCliGetServerTime gives 1050 once the local clock reads 450.
    int64_t offset;
    if (__builtin_sub_overflow(serverTime, int64_t(TimeGet()), &offset)) {
        LOG_AT(2, "Mission: server time %lld out of range; clamped", (long long)serverTime);
        offset = INT64_MIN;
    }
    MissionCliGetContext()->serverTimeOffset = offset;
}

} // namespace

MissionCliContext* MissionCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_MISSION);
    if (!context) {
        // Stored in the slot at once, so that the next call finds this record instead of making
        // another empty one.
        context = MissionCliCreate();
        PropContextSetSlot(PROP_SLOT_MISSION, context);
    }
    return static_cast<MissionCliContext*>(context);
}

void MissionCliResetContext()
{
    MissionCliContext* context = MissionCliGetContext();
    context->charName[0] = 0;
    // The "none" values here are one past the last valid id, so the range checks elsewhere reject
    // them without a special case.
    context->content.download.missionId = MISSIONS;
    context->content.download.phase = MANIFEST_PHASE_NONE;
    context->content.download.type = MANIFEST_TYPES;
    // This also drops both bits that MissionCliReadyReport needs, so no report goes out until a
    // new connect and a new map entry have set them again.
    context->stateFlags = 0;
    context->district = -1;
    context->districtLanguage = MISSION_LANGUAGES;
    context->mapId = MISSIONS;
    context->map = MISSION_MAPS;
    context->observeRefreshTime = 0;
    context->playerFlags = 0;
    // With an offset of 0 MissionCliGetServerTime returns the local clock until the server's next
    // time arrives.
    context->serverTimeOffset = 0;
    context->serverValue = 0;
    MissionCliFeatsReset(&context->feats);
    MissionCliMatchReset();
    MissionCliHudReset();
    MissionCliTournReset();
    MissionCliObserveClear();
}

void MissionCliSetCharKey(const uint8_t key[MISSION_CHAR_KEY_BYTES])
{
    MemCopy(MissionCliGetContext()->charKey, key, MISSION_CHAR_KEY_BYTES);
}

const uint8_t* MissionCliGetCharKey()
{
    return MissionCliGetContext()->charKey;
}

void MissionCliSetCharName(const char16_t* name)
{
    // A null name is stored as an empty one. The size counts characters, terminator included, not
    // bytes.
    StrCopy(MissionCliGetContext()->charName, name ? name : u"", MISSION_CHAR_NAME_CHARS);
}

// The pointer leads into the context record, so a later set or a reset changes the text under a
// caller that kept it.
const char16_t* MissionCliGetCharName()
{
    return MissionCliGetContext()->charName;
}

void MissionCliSetAccountName(const char16_t* name)
{
    StrCopy(MissionCliGetContext()->accountName, name ? name : u"", MISSION_ACCOUNT_NAME_CHARS);
}

const char16_t* MissionCliGetAccountName()
{
    return MissionCliGetContext()->accountName;
}

uint32_t MissionCliGetMap()
{
    return MissionCliGetContext()->map;
}

uint32_t MissionCliGetMapId()
{
    return MissionCliGetContext()->mapId;
}

uint32_t MissionCliGetPlayerMapId()
{
    return MissionCliGetContext()->playerMapId;
}

int32_t MissionCliGetDistrict()
{
    return MissionCliGetContext()->district;
}

uint32_t MissionCliGetDistrictLanguage()
{
    return MissionCliGetContext()->districtLanguage;
}

int MissionCliGetDistrictTerritory()
{
    return int(GcApiGetTerritory());
}

uint32_t MissionCliGetPlayerId()
{
    return MissionCliGetContext()->playerId;
}

bool MissionCliIsObserver()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER) != 0;
}

bool MissionCliIsGameMaster()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER) != 0;
}

bool MissionCliHasExtendedAccess()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_EXTENDED) != 0;
}

bool MissionCliIsConnected()
{
    return (MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED) != 0;
}

// The bit is set by MissionCliOnAltEntry and makes MissionCliReadyReport send the other ready
// message.
bool MissionCliTestStateBit0()
{
    return (MissionCliGetContext()->stateFlags & MISSION_STATE_ALT_ENTRY) != 0;
}

// MISSION_STATE_CONNECT_PENDING alone does not count as busy.
bool MissionCliIsBusy()
{
    return (MissionCliGetContext()->stateFlags &
            (MISSION_STATE_CONNECTING | MISSION_STATE_TRAVELLING)) != 0;
}

uint32_t MissionCliGetMapFlags()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row ? row->flags : 0;
}

uint32_t MissionCliGetMapType()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row ? row->mapType : 0;
}

uint32_t MissionCliGetMapRegionType()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row ? row->world : 0;
}

bool MissionCliIsMapPvp()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row && row->gameKind == WORLD_PVP;
}

bool MissionCliIsExplorable()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    return row && row->mapType == MISSION_TYPE_EXPLORABLE;
}

// Goes by the account's territory, not by the log-in's territory that
// MissionCliGetDistrictTerritory returns.
bool MissionCliUseAlternateArt()
{
    const unsigned territory = GcApiGetAccountTerritory();
    return territory == 5 || territory == 6;
}

bool MissionCliIsChatRelaxedMap()
{
    const ConstMissionClientData* row = MissionCliCurrentRow();
    const uint32_t type = row ? row->mapType : 0;
    // Either condition is enough whatever the map kind, and the territory one holds even without a
    // map. The flag and type 6 below count only on a map of kind MISSION_MAP_GAME.
    if (type == 4 || int(GcApiGetTerritory()) == -2)
        return true;
    return MissionCliGetMap() == MISSION_MAP_GAME && row &&
           ((row->flags & MISSION_FLAG_40000) || type == 6);
}

int64_t MissionCliGetServerTime()
{
    // A server time near the end of the range stays there.
    int64_t time;
    if (__builtin_add_overflow(int64_t(TimeGet()), MissionCliGetContext()->serverTimeOffset, &time))
        return INT64_MAX;
    return time;
}

uint32_t MissionCliGetServerValue()
{
    return MissionCliGetContext()->serverValue;
}

// Finds the table row with the wanted party value that lists the mission's map type. Type 12 gives
// 7 alone and 8 in party mode; type 10 gives 3 alone and GAME_TYPES in party mode, where no row
// lists it.
uint32_t MissionCliGetGameType(uint32_t missionId, uint32_t partyMode)
{
    struct Row
    {
        bool party;
        uint8_t types[5];
        // The number of cells in use. The rest are zero, and 0 is itself a map type: without the
        // count a party mission of type 0 would match the padding of the {20} row and give 16
        // instead of 6.
        uint8_t count;
        uint8_t gameType;
    };
    static const Row ROWS[] = {
        {false, {1, 0, 6, 7, 15}, 5, 5},
        {false, {19}, 1, 15},
        {false, {13}, 1, 0},
        {false, {5, 8, 9, 10, 11}, 5, 3},
        {false, {4}, 1, 2},
        {false, {12}, 1, 7},
        {true, {20}, 1, 16},
        {true, {16, 1, 0, 6, 7}, 5, 6},
        {true, {5, 8, 9, 11}, 4, 4},
        {true, {2, 14, 18}, 3, 1},
        {true, {3}, 1, 10},
        {true, {12}, 1, 8},
    };
    if (missionId >= MISSIONS)
        return GAME_TYPES;
    const uint32_t type = ConstMissionGetClientData(missionId)->mapType;
    const bool party = partyMode != 0;
    // No type occurs twice under the same party value, so the order of the rows does not affect
    // the answer. A new row has to keep that.
    for (const Row& row : ROWS) {
        if (row.party != party)
            continue;
        for (unsigned i = 0; i < row.count; ++i)
            if (row.types[i] == type)
                return row.gameType;
    }
    return GAME_TYPES;
}

// Spreads the byte over a full turn: 0 gives 0, 51 gives about 1.257 and 255 gives two pi. Higher
// bits are ignored, so 0x1ff equals 0xff.
float MissionCliFacingToAngle(uint32_t facing)
{
    return float((facing & 0xff) * 2) * 3.1415927f / 255.0f;
}

bool MissionCliOnMapEntry(uint32_t playerId, uint32_t mapId, uint32_t map, int32_t district,
                          uint32_t districtLanguage, uint32_t observer)
{
    // Comes before the range check, so that an entry which is then dropped still counts as the
    // answer to an observe request.
    MissionCliObserveOnAnswer();
    MissionCliContext* context = MissionCliGetContext();
    if (!MissionCliTakeEntry(context, playerId, mapId, map, district, districtLanguage, observer))
        return false;
    // Must precede the report, which tests this bit.
    context->stateFlags |= MISSION_STATE_MAP_ENTERED;
    MissionCliReadyReport();
    return true;
}

// Unlike MissionCliOnMapEntry this loads a map file itself and neither sets the map-entered bit
// nor sends a ready report. The server hears from it only when something fails.
void MissionCliOnInstanceEntry(uint32_t playerId, uint32_t mapId, uint32_t map, int32_t district,
                               uint32_t districtLanguage, uint32_t observer, uint32_t mapFileId,
                               float x, float y, uint32_t facing, int32_t spawnValue,
                               const char16_t* charName, int64_t serverTime)
{
    MissionCliObserveOnAnswer();
    MissionCliContext* context = MissionCliGetContext();
    if (!MissionCliTakeEntry(context, playerId, mapId, map, district, districtLanguage, observer)) {
        const uint32_t failed = MISSION_MSG_MAP_FAILED;
        MissionCliSend(&failed, sizeof(failed));
        return;
    }
    // The time and the name are stored before the load, so that receivers of the load broadcast
    // already read the new values.
    MissionCliSetServerTime(serverTime);
    MissionCliSetCharName(charName);
    MissionCliLoadMap(mapFileId, x, y, MissionCliFacingToAngle(facing), spawnValue, false);
}

// Carries no map id or kind: the load record takes those from the context, so the entry that set
// them has to come first. A successful load is answered with the login key.
void MissionCliOnMapLoad(uint32_t mapFileId, float x, float y, uint32_t facing, int32_t spawnValue,
                         int64_t serverTime)
{
    MissionCliSetServerTime(serverTime);
    MissionCliLoadMap(mapFileId, x, y, MissionCliFacingToAngle(facing), spawnValue, true);
}

void MissionCliOnAltEntry()
{
    // Both bits go in together, so the report that follows already takes the alternative branch.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ALT_ENTRY | MISSION_STATE_MAP_ENTERED;
    MissionCliReadyReport();
}

// Nothing records that a report was sent: each call made with both bits set sends one, so callers
// decide how often the server hears it.
void MissionCliReadyReport()
{
    const uint32_t need = MISSION_STATE_MAP_ENTERED | MISSION_STATE_CONNECT_SETTLED;
    const MissionCliContext* context = MissionCliGetContext();
    if ((context->stateFlags & need) != need)
        return;
    if (context->stateFlags & MISSION_STATE_ALT_ENTRY) {
        const uint32_t ready = MISSION_MSG_ALT_READY;
        MissionCliSend(&ready, sizeof(ready));
        return;
    }
    uint32_t text = PrefGetValue(PREF_VALUE_LANGUAGE);
    uint32_t audio = PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    // A language out of range or not valid is sent as 0. The range test comes first, so the
    // language code is not asked about values above 10.
    if (text > PREF_LANGUAGE_MAX || !LangIsValidPrimary(text))
        text = 0;
    if (audio > PREF_LANGUAGE_MAX || !LangIsValidAlternate(audio))
        audio = 0;
    const uint32_t msg[3] = {MISSION_MSG_READY, text, audio};
    MissionCliSend(msg, sizeof(msg));
}

void MissionCliOnPermissions(uint32_t flags)
{
    MissionCliContext* context = MissionCliGetContext();
    // Cleared first, so that a message can also take a permission away. The connected and observer
    // bits are left alone.
    context->playerFlags &=
        ~(PLAYER_FLAG_PERMISSION0 | PLAYER_FLAG_EXTENDED | PLAYER_FLAG_GAME_MASTER);
    // The message's bits do not line up with playerFlags, where 0x02 means connected, so each is
    // translated. Flags of 5 set 0x01 and 0x08.
    if (flags & 1)
        context->playerFlags |= PLAYER_FLAG_PERMISSION0;
    if (flags & 2)
        context->playerFlags |= PLAYER_FLAG_EXTENDED;
    if (flags & 4)
        context->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    if (MapIsCreated() && !MapIsPathInSync()) {
        LogMsgW(2, u"Client pathing data out of sync with server.  You may observe your "
                   u"character 'warping' during movement.");
        AgentSuppressSyncWarning();
    }
    // Sent without data after the flags are stored; receivers read the new state through the
    // getters.
    MissionCliBroadcast(MISSION_UI_MSG_PERMISSIONS, nullptr, 0);
}

void MissionCliOnDistrict(int32_t district)
{
    MissionCliGetContext()->district = district;
    // The district travels in the pointer argument itself, not behind it, which is why
    // MissionCliBroadcast is not used. The observer below gets the address of the value instead.
    FrameBroadcastMessage(MISSION_UI_MSG_DISTRICT, reinterpret_cast<void*>(intptr_t(district)),
                          nullptr);
    if (s_uiObserver)
        s_uiObserver(MISSION_UI_MSG_DISTRICT, &district, sizeof(district));
}

void MissionCliOnCharName(const char16_t* name)
{
    MissionCliSetCharName(name);
}

// The frames get no size, so a receiver must know the record's layout from the message id. The
// observer runs after them.
void MissionCliBroadcast(uint32_t msgId, const void* data, unsigned bytes)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(data), nullptr);
    if (s_uiObserver)
        s_uiObserver(msgId, data, bytes);
}

void MissionCliSetUiObserver(MissionCliUiObserver observer)
{
    s_uiObserver = observer;
}

void MissionCliSetSendObserver(MissionCliUiObserver observer)
{
    s_sendObserver = observer;
}

// The record must begin with its 32-bit message id, which is copied out for the observer.
void MissionCliSend(const void* record, unsigned bytes)
{
    if (s_sendObserver) {
        uint32_t id;
        MemCopy(&id, record, sizeof(id));
        s_sendObserver(id, record, bytes);
    }
    // Without a connection the record is dropped, not queued for later.
    if (MsgConn* conn = GcApiGetGameConnection())
        MsgConnSend(conn, bytes, record);
}
