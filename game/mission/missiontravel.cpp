/*
 * Takes the player from one game server to the next and back after a lost connection. A travel
 * request is remembered in the mission context and sent; its answer, a hand-off message or a
 * stored reconnect record supplies a target, on which MissiontravelConnect closes the old
 * connection's state and starts the new one. Results come back through a single event handler, and
 * a hand-off that arrives while a connect is running waits for its answer. On a ready map a timer
 * keeps the reconnect record fresh. Requests are also recorded as text, and offline mode stops
 * after that without sending them.
 */
#include "game/mission/missiontravel.h"

#include "game/mission/missionconfig.h"
#include "game/mission/missionserver.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "engine/map/map.h"
#include "game/account/accountclireset.h"
#include "game/char/cli/charcliapi.h"
#include "game/cinematic/cinematicclireset.h"
#include "game/comm/commclireset.h"
#include "game/const/constmission.h"
#include "game/guild/guildclihooks.h"
#include "game/item/itemclireset.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
#include "game/party/partyclireset.h"
#include "game/trade/tradeclireset.h"

#include <cstring>
#include <string>

namespace {

// Network results (event 35) the mission client acts on.
const uint32_t NET_RESULT_TRAVEL = 29;
const uint32_t NET_RESULT_CONNECT = 30;
const uint32_t NET_RESULT_CLOSED = 31;
// Travel answers.
const uint32_t TRAVEL_SILENT = 1;
const uint32_t TRAVEL_FALL_BACK = 20;
// Close reasons.
const uint32_t CLOSE_LEFT = 1;
const uint32_t CLOSE_LOST = 7;
// Transaction codes to cancel.
const uint32_t TRANS_PLAY = 15;
const uint32_t TRANS_CONNECT = 16;

// The payload of a travel answer (notification 29).
const unsigned TRAVEL_ANSWER_BYTES = 84;
// Byte offsets in the answer. The connect value takes the last four bytes, 80 to 83, so an answer
// shorter than 84 bytes cannot be read in full.
const unsigned TRAVEL_ANSWER_HANDOFF = 56;
const unsigned TRAVEL_ANSWER_CONNECT_VALUE = 80;

void (*s_resetObserver)(const char*);
std::string s_requests;
// Holds the text last handed out, so that its pointer survives while new requests are added to
// s_requests.
std::string s_taken;
// Holds back sends only; state changes, broadcasts and the request text go on as usual.
bool s_offline;

// Records a request; false when it stays off the network.
bool MissiontravelRequest(const std::string& line)
{
    LogMsg(0, "Mission client: %s", line.c_str());
    s_requests += line;
    s_requests += '\n';
    return !s_offline;
}

bool MissiontravelIsReconnectableType(uint32_t missionId)
{
    // The id can come straight from a travel answer, before the connect has checked it, so it must
    // be tested before the table lookup.
    if (missionId >= MISSIONS)
        return false;
    const uint32_t type = ConstMissionGetClientData(missionId)->mapType;
    return type == 2 || type == 14 || type == 18;
}

// Writes the lowest byte first, whatever the alignment or the machine's own order: 0x01020304
// becomes 04 03 02 01.
void MissiontravelPut32(uint8_t* p, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t MissiontravelGet32(const uint8_t* p)
{
    // The casts come before the shifts because a plain byte is promoted to a signed int, which a
    // shift by 24 could overflow.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Wipes what the last travel stored, so callers fill in their own fields only after this call.
void MissiontravelStartTravel(uint32_t kind)
{
    MissionCliContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_TRAVELLING;
    context->travel = MissionCliTravel{};
    context->travel.kind = kind;
}

// Without a hand-off the record carries zeros in its place.
void MissiontravelBroadcastResult(uint32_t result, const uint8_t* handoff, int32_t district)
{
    MissionCliConnectResultRec rec = {result, {}, district};
    if (handoff)
        MemCopy(rec.handoff, handoff, MISSION_HANDOFF_BYTES);
    MissionCliBroadcast(MISSION_UI_MSG_CONNECT_RESULT, &rec, sizeof(rec));
}

// Reads the reconnect record; false when it is absent or not valid.
bool MissiontravelReadRecord(MissionCliConnect* connect, uint8_t charKey[16])
{
    if (!FileHasDefaultArchive())
        return false;
    unsigned error = 0;
    HFile file = FileOpenById(MISSION_RECONNECT_FILE_ID, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    // The check copies out what it needs, so the data can be released whether or not it was valid,
    // and before the file is closed. Either output may be null when the caller does not want it.
    const bool valid = data && MissionCliReconnectCheck(static_cast<const uint8_t*>(data), bytes,
                                                        TimeGetMinutes(), connect, charKey);
    if (data)
        FileRelease(file, data);
    HandleClose(file);
    return valid;
}

void MissiontravelWriteRecord()
{
    const MissionCliContext* context = MissionCliGetContext();
    // Deletes instead of just not writing: a record left from an earlier map would otherwise still
    // offer a way back there.
    if (!context->connect.reconnectable || (context->stateFlags & MISSION_STATE_ALT_ENTRY)) {
        MissionCliDeleteReconnect();
        return;
    }
    if (!FileHasDefaultArchive())
        return;
    unsigned error = 0;
    HFile file = FileOpenById(MISSION_RECONNECT_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    uint8_t record[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(context->connect, context->charKey, TimeGetMinutes(), record);
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
}

void MissiontravelOnTimer(const EventHdr*, const void*)
{
    MissiontravelWriteRecord();
    // Sets itself again after each write, which keeps the minute in the record recent enough for
    // the age limit in MissionCliReconnectCheck.
    EventTimerSet(MISSION_RECONNECT_TIMER_SECONDS, MissiontravelOnTimer, 0);
}

// The reconnect record and its timer when the connection closes: a lost
// connection keeps a fresh record, any other close deletes it.
void MissiontravelSettleRecord(MissionCliContext* context, uint32_t reason)
{
    // The timer flag is set once a map is ready. A connection lost before that leaves no record,
    // even with the reason for a lost one.
    if (reason == CLOSE_LOST && (context->stateFlags & MISSION_STATE_RECONNECT_TIMER))
        MissiontravelWriteRecord();
    else
        MissionCliDeleteReconnect();
    if (context->stateFlags & MISSION_STATE_RECONNECT_TIMER) {
        context->stateFlags &= ~MISSION_STATE_RECONNECT_TIMER;
        EventTimerKill(MissiontravelOnTimer, 0);
    }
}

// The target must not refer to the mission context, since the reset below can run before the
// target is copied.
void MissiontravelConnect(const MissionCliConnect& target, bool fromAnswer)
{
    MissionCliContext* context = MissionCliGetContext();
    // A hand-off, a play answer or a reconnect record may name any map id:
    // one the client has no map for ends the travel with an error.
    if (target.mapId >= MISSIONS) {
        LOG_AT(2, "Mission: a connect to map %u, which is no map, refused", target.mapId);
        MissiontravelBroadcastResult(MISSION_CONNECT_REFUSED, target.handoff, 0);
        return;
    }
    // Compares with the map being left, so it has to be worked out before the reset.
    const uint32_t sameMap = MapIsCreated() && target.mapId == context->mapId &&
                             context->map == MISSION_MAP_OUTPOST && target.reconnectable == 1;
    // A connect while connected hands the player on: the game connection
    // lets the last server's connection go without its closing events, so
    // its close runs here, before anything of the next server arrives. The
    // player stays the same character.
    const bool handedOn = context->playerFlags & PLAYER_FLAG_CONNECTED;
    if (handedOn) {
        // Runs before the reset, while stateFlags still tells whether the timer is on. The reason
        // is not a lost connection, so the old server's record is deleted.
        MissiontravelSettleRecord(context, CLOSE_LEFT);
        char16_t charName[MISSION_CHAR_NAME_CHARS];
        MemCopy(charName, context->charName, sizeof(charName));
        MissionCliDisconnectReset();
        MemCopy(context->charName, charName, sizeof(charName));
    }
    // Set after the reset, so the reset cannot undo it. From here until the answer, a further
    // hand-off is queued instead of starting a second connect.
    context->stateFlags =
        (context->stateFlags | MISSION_STATE_CONNECTING) & ~MISSION_STATE_CONNECT_SETTLED;
    // Connecting already: the screens take the close as the way to the
    // next map, not back to the pre-game screens.
    if (handedOn) {
        const uint32_t reason = CLOSE_LEFT;
        MissionCliBroadcast(MISSION_UI_MSG_CLOSED, &reason, sizeof(reason));
    }
    const uint32_t start[3] = {target.mapId, sameMap, fromAnswer ? 1u : 0u};
    MissionCliBroadcast(MISSION_UI_MSG_CONNECT_START, start, sizeof(start));
    context->connect = target;
    // Read afresh for each connect; it overrides whatever the target carried, and a reconnect
    // record has no such value at all.
    context->connect.guildValue = GuildCliGetMaxValue();
    EventContextSetMapId(target.mapId);
    ExeAddr address;
    // The server's address is the first part of the hand-off bytes.
    MemCopy(&address, target.handoff, sizeof(address));
    MissionCliSetServerAddress(&address);
    const MissionCliConnect& c = context->connect;
    if (MissiontravelRequest("connect " + std::to_string(c.gameType) + " " +
                             std::to_string(c.mapId)))
        GcApiEnterGame(c.gameType, c.mapId, &address, c.connectValue, c.guildValue, c.connectFlag);
}

void MissiontravelOnTravelAnswer(const uint8_t* payload, unsigned bytes)
{
    MissionCliContext* context = MissionCliGetContext();
    // Cleared before the length is checked, so that even an answer too short to use ends the
    // travel.
    context->stateFlags &= ~(MISSION_STATE_TRAVELLING | MISSION_STATE_TRAVEL_CANCELLED);
    if (bytes < TRAVEL_ANSWER_BYTES) {
        LOG_AT(2, "Mission: a travel answer of %u bytes dropped", bytes);
        return;
    }
    const uint32_t result = MissiontravelGet32(payload);
    const uint8_t* handoff = payload + TRAVEL_ANSWER_HANDOFF;
    if (result == 0) {
        MissionCliConnect target;
        target.gameType = MissiontravelGet32(payload + 4);
        target.mapId = MissiontravelGet32(payload + 8);
        // The answer has no such field; it is derived from the map's type.
        target.reconnectable = MissiontravelIsReconnectableType(target.mapId) ? 1 : 0;
        MemCopy(target.handoff, handoff, MISSION_HANDOFF_BYTES);
        target.connectValue = MissiontravelGet32(payload + TRAVEL_ANSWER_CONNECT_VALUE);
        // Only MissionCliTravelDefault fills in this flag; the other kinds of travel keep what the
        // fresh MissionCliTravel gave it.
        target.connectFlag = context->travel.flag;
        MissiontravelConnect(target, true);
        return;
    }
    if (result == TRAVEL_SILENT)
        return;
    // The fallback is itself a travel of kind 3 with mission 0. If it is answered with 20 too,
    // this condition fails and the error is broadcast, so the client cannot go round in circles.
    if (result == TRAVEL_FALL_BACK && (context->travel.kind == 2 || context->travel.missionId)) {
        RedirectMission(1, 0, -3, 0, uint32_t(-1));
        return;
    }
    MissiontravelBroadcastResult(result, handoff, int32_t(MissiontravelGet32(payload + 12)));
}

void MissiontravelOnConnectAnswer(const uint8_t* payload, unsigned bytes)
{
    MissionCliContext* context = MissionCliGetContext();
    context->stateFlags &= ~(MISSION_STATE_CONNECTING | MISSION_STATE_CONNECT_CANCELLED);
    // An answer too short to hold a result counts as a refusal, and a missing hand-off is reported
    // as zeros.
    const uint32_t result = bytes >= 4 ? MissiontravelGet32(payload) : MISSION_CONNECT_REFUSED;
    uint8_t handoff[MISSION_HANDOFF_BYTES] = {};
    if (bytes >= 4 + MISSION_HANDOFF_BYTES)
        MemCopy(handoff, payload + 4, MISSION_HANDOFF_BYTES);
    if (result == 0) {
        if (context->playerFlags & PLAYER_FLAG_CONNECTED)
            LOG_AT(2, "Mission: a connect succeeded while connected");
        // Set before a pending hand-off is looked at, so that its connect closes this new
        // connection first.
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        AccountCliOnConnect();
        GuildCliClearPlayerGuild();
        if (context->content.skillFileIds.empty())
            MissionCliBuildSkillFileIds();
    }
    MissiontravelBroadcastResult(result, handoff, 0);
    // Taken up whether this connect succeeded or failed. The flag must be cleared before
    // connecting, or the next answer would start the same hand-off again.
    if (context->stateFlags & MISSION_STATE_CONNECT_PENDING) {
        context->stateFlags &= ~MISSION_STATE_CONNECT_PENDING;
        // Copied out of the context, because the connect takes a reference and may reset the
        // context before it has read everything.
        const MissionCliConnect pending = context->pendingConnect;
        MissiontravelConnect(pending, true);
        return;
    }
    // Reached only when no further connect follows, so the ready report is not made for a server
    // the player is already leaving.
    context->stateFlags |= MISSION_STATE_CONNECT_SETTLED;
    MissionCliReadyReport();
}

void MissiontravelOnClosed(uint32_t reason)
{
    MissionCliContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_CONNECT_SETTLED;
    // The record and the broadcast come before the reset: the record is built from the context,
    // and listeners can still read the state of the closed connection.
    MissiontravelSettleRecord(context, reason);
    MissionCliBroadcast(MISSION_UI_MSG_CLOSED, &reason, sizeof(reason));
    // A close before a connect has succeeded has nothing to reset. The flag is cleared by the
    // reset, so a second close does not run it again.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED)
        MissionCliDisconnectReset();
}

void MissionCliOnNetEvent(const EventHdr* header, const void* data)
{
    // {sender id, result kind, byte count, bytes}
    if (header->bytes < 12)
        return;
    const uint8_t* words = static_cast<const uint8_t*>(data);
    const uint32_t kind = MissiontravelGet32(words + 4);
    uint32_t bytes = MissiontravelGet32(words + 8);
    // The count inside the event is capped at what really arrived: an event of 20 bytes claiming
    // 100 yields 8. The size test at the top keeps this subtraction from wrapping below zero.
    if (bytes > header->bytes - 12)
        bytes = header->bytes - 12;
    const uint8_t* payload = words + 12;
    switch (kind) {
        case NET_RESULT_TRAVEL:
            MissiontravelOnTravelAnswer(payload, bytes);
            break;
        case NET_RESULT_CONNECT:
            MissiontravelOnConnectAnswer(payload, bytes);
            break;
        case NET_RESULT_CLOSED:
            // A close without a reason becomes 0, which deletes the reconnect record like a normal
            // leave.
            MissiontravelOnClosed(bytes >= 4 ? MissiontravelGet32(payload) : 0);
            break;
        default:
            break;
    }
}

// Cancels a running connect once.
void MissiontravelCancelConnect(MissionCliContext* context)
{
    if ((context->stateFlags & MISSION_STATE_CONNECTING) &&
        !(context->stateFlags & MISSION_STATE_CONNECT_CANCELLED)) {
        // The connect still counts as running until its answer clears both flags; this one only
        // keeps a second cancel from being sent.
        context->stateFlags |= MISSION_STATE_CONNECT_CANCELLED;
        if (!s_offline)
            GcApiCancelTransactions(TRANS_CONNECT);
    }
}

void MissiontravelResetStep(const char* name, void (*step)())
{
    // Told before the step runs, so the name of a step that fails has already been reported.
    if (s_resetObserver)
        s_resetObserver(name);
    step();
}

} // namespace

void MissionCliRegisterEvents()
{
    EventSetHandler(EVENT_MESSAGE, MissionCliOnNetEvent, 0);
}

void MissionCliShutdown()
{
    // Goes first, so no network result can start a connect or a reset during the shutdown.
    EventClearHandler(EVENT_MESSAGE, MissionCliOnNetEvent);
    // The record goes with its timer, as at a close the client announced.
    MissiontravelSettleRecord(MissionCliGetContext(), CLOSE_LEFT);
    if (MissionCliIsConnected())
        MissionCliDisconnectReset();
    // The last game server's address goes with the connection.
    MissionCliSetServerAddress(nullptr);
}

void MissionCliTravelDefault(uint32_t flag)
{
    MissiontravelStartTravel(1);
    // Comes after the start, which wipes the travel. The flag waits here until the answer puts it
    // into the connect.
    MissionCliGetContext()->travel.flag = flag ? 1 : 0;
    if (MissiontravelRequest("travel " + std::to_string(flag ? 1 : 0)))
        GcApiTravelHome();
}

// The key must not point into the context's travel, because the first line wipes it before the key
// is copied.
void MissionCliTravelKeyed(uint32_t value, const uint8_t key[16])
{
    MissiontravelStartTravel(2);
    MissionCliContext* context = MissionCliGetContext();
    context->travel.value = value;
    MemCopy(context->travel.key, key, sizeof(context->travel.key));
    if (MissiontravelRequest("travel keyed " + std::to_string(value)))
        GcApiTravel(int32_t(value), 0, 0, -3, context->charName, context->charKey, key,
                    uint32_t(-1));
}

void RedirectMission(uint32_t gameType, uint32_t missionId, int32_t territory, uint32_t district,
                     uint32_t value)
{
    // Only the low five bits are compared with the number of game types; the value is stored and
    // sent with its higher bits.
    if ((gameType & 0x1f) >= GAME_TYPES)
        LOG_AT(2, "RedirectMission: %d %08x", missionId, gameType);
    ASSERT_MSG((gameType & 0x1f) < GAME_TYPES, "gameType < GAME_TYPES");
    MissiontravelStartTravel(3);
    MissionCliContext* context = MissionCliGetContext();
    MissionCliTravel& travel = context->travel;
    // The fields are kept so that MissionCliTravelRetry can send the same redirect again; value
    // holds the game type here.
    travel.value = gameType;
    travel.missionId = missionId;
    travel.territory = territory;
    travel.district = district;
    travel.extra = value;
    const bool online =
        MissiontravelRequest("redirect " + std::to_string(gameType) + " " +
                             std::to_string(missionId) + " " + std::to_string(territory) + " " +
                             std::to_string(district) + " " + std::to_string(int32_t(value)));
    static const uint8_t s_zero[16] = {};
    if (online)
        GcApiTravel(int32_t(gameType), missionId, district, territory, context->charName,
                    context->charKey, s_zero, value);
}

void MissionCliTravelRetry()
{
    // A copy is needed, as each of the calls below wipes the travel in the context before storing
    // its arguments, and the key is passed by pointer.
    const MissionCliTravel travel = MissionCliGetContext()->travel;
    switch (travel.kind) {
        case 1:
            MissionCliTravelDefault(travel.flag);
            break;
        case 2:
            MissionCliTravelKeyed(travel.value, travel.key);
            break;
        case 3:
            RedirectMission(travel.value, travel.missionId, travel.territory, travel.district,
                            travel.extra);
            break;
        default:
            break;
    }
}

int MissionCliReconnect()
{
    MissionCliConnect target;
    if (!MissiontravelReadRecord(&target, nullptr)) {
        MissiontravelRequest("reconnect none");
        return 0;
    }
    // Comes before the connect, which reads the guild value.
    GuildCliRefresh();
    // The result is ignored here; the connect records a line of its own and decides there whether
    // to send.
    MissiontravelRequest("reconnect");
    MissiontravelConnect(target, false);
    // Says that a valid record was found and passed on, not that the connection was made; that
    // arrives later as a connect result.
    return 1;
}

void MissionCliCancel()
{
    MissionCliContext* context = MissionCliGetContext();
    if ((context->stateFlags & MISSION_STATE_TRAVELLING) &&
        !(context->stateFlags & MISSION_STATE_TRAVEL_CANCELLED)) {
        // Keeps repeated calls from sending the cancel twice; the travel stays open until its
        // answer clears both flags.
        context->stateFlags |= MISSION_STATE_TRAVEL_CANCELLED;
        if (!s_offline)
            GcApiCancelTransactions(TRANS_PLAY);
    }
    MissiontravelCancelConnect(context);
    MissiontravelRequest("cancel");
}

void MissionCliDisconnect()
{
    MissionCliContext* context = MissionCliGetContext();
    // A connect still running is cancelled before leaving. The state is not reset here, which is
    // left to the closed result.
    MissiontravelCancelConnect(context);
    if (MissiontravelRequest("disconnect"))
        GcGameLeave();
}

bool MissionCliHasReconnect(const uint8_t key[16])
{
    uint8_t stored[16];
    // True only for a valid, recent record written for this character key. A null key answers no
    // without opening the file, and the short circuit keeps stored from being compared unfilled.
    return key && MissiontravelReadRecord(nullptr, stored) && MemCmp(stored, key, 16) == 0;
}

void MissionCliGetReconnectHandoff(uint8_t out[MISSION_HANDOFF_BYTES])
{
    MissionCliConnect target;
    if (MissiontravelReadRecord(&target, nullptr))
        MemCopy(out, target.handoff, MISSION_HANDOFF_BYTES);
    else
        MemZero(out, MISSION_HANDOFF_BYTES);
}

void MissionCliDeleteReconnect()
{
    if (FileHasDefaultArchive())
        FileArchiveDeleteFile(nullptr, MISSION_RECONNECT_FILE_ID);
}

void MissionCliGetConnectHandoff(uint8_t out[MISSION_HANDOFF_BYTES])
{
    MemCopy(out, MissionCliGetContext()->connect.handoff, MISSION_HANDOFF_BYTES);
}

void MissionCliOnHandoff(const uint8_t handoff[MISSION_HANDOFF_BYTES], uint32_t gameType,
                         int32_t territory, uint32_t mapId, uint32_t reconnectable,
                         uint32_t connectValue)
{
    MissionCliObserveOnAnswer();
    // Accepts 0 to 6, -2 and -3, so -1 is refused. The test comes before the territory is set, so
    // a dropped hand-off leaves it alone.
    if (!((territory >= 0 && territory <= 6) || territory == -2 || territory == -3)) {
        LOG_AT(2, "Mission: a hand-off to territory %d dropped", territory);
        return;
    }
    GcApiSetTerritory(territory);
    MissionCliConnect target;
    target.gameType = gameType;
    target.mapId = mapId;
    target.reconnectable = reconnectable;
    MemCopy(target.handoff, handoff, MISSION_HANDOFF_BYTES);
    target.connectValue = connectValue;
    MissionCliContext* context = MissionCliGetContext();
    if (!(context->stateFlags & MISSION_STATE_CONNECTING)) {
        MissiontravelConnect(target, true);
        return;
    }
    target.guildValue = GuildCliGetMaxValue();
    // There is room for one waiting hand-off; a later one overwrites it, so the newest target wins
    // when the running connect is answered.
    context->pendingConnect = target;
    context->stateFlags |= MISSION_STATE_CONNECT_PENDING;
}

void MissionCliOnErrorRedirect(uint32_t missionId)
{
    MissionCliObserveOnAnswer();
    if (missionId >= MISSIONS) {
        LOG_AT(2, "OnErrorRedirect: mission %u out of range", missionId);
        return;
    }
    const uint32_t type = ConstMissionGetClientData(missionId)->mapType;
    // Party mode is 1 for the same map types that count as reconnectable.
    const uint32_t partyMode = (type == 2 || type == 14 || type == 18) ? 1 : 0;
    const uint32_t gameType = MissionCliGetGameType(missionId, partyMode);
    // GAME_TYPES, one past the last type, is the lookup's way of saying that none fits.
    if (gameType == GAME_TYPES) {
        LOG_AT(2, "OnErrorRedirect: ms%d mp%d", missionId, partyMode);
        return;
    }
    RedirectMission(gameType, missionId, -3, 0, uint32_t(-1));
}

void MissionCliOnMapReady()
{
    MissionCliContext* context = MissionCliGetContext();
    if (context->map == MISSION_MAP_OUTPOST && !(context->playerFlags & PLAYER_FLAG_OBSERVER))
        MissionCliRequestNextManifest();
    // Ready can come again on a further map, so a running timer is stopped first and a single one
    // is left.
    if (context->stateFlags & MISSION_STATE_RECONNECT_TIMER)
        EventTimerKill(MissiontravelOnTimer, 0);
    context->stateFlags |= MISSION_STATE_RECONNECT_TIMER;
    // Written at once, so a connection lost before the first timer tick can already be resumed.
    MissiontravelWriteRecord();
    EventTimerSet(MISSION_RECONNECT_TIMER_SECONDS, MissiontravelOnTimer, 0);
}

// Packs the fields without padding: the version byte, the fields up to 68, then the checksum in 69
// to 72, 73 bytes in all. The offsets are repeated in MissionCliReconnectCheck and must change
// together with it.
void MissionCliReconnectBuild(const MissionCliConnect& connect, const uint8_t charKey[16],
                              uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES])
{
    out[0] = uint8_t(MISSION_RECONNECT_VERSION);
    MissiontravelPut32(out + 1, ProductGetBuild());
    MissiontravelPut32(out + 5, connect.gameType);
    MissiontravelPut32(out + 9, connect.mapId);
    MissiontravelPut32(out + 13, connect.reconnectable);
    MemCopy(out + 17, connect.handoff, MISSION_HANDOFF_BYTES);
    MissiontravelPut32(out + 41, connect.connectValue);
    MissiontravelPut32(out + 45, connect.connectFlag);
    MemCopy(out + 49, charKey, 16);
    MissiontravelPut32(out + 65, minutes);
    // Covers the 69 bytes before it, so it has to be computed last.
    MissiontravelPut32(out + 69, CrcCompute(0, out, 69));
}

bool MissionCliReconnectCheck(const uint8_t* bytes, unsigned size, uint32_t now,
                              MissionCliConnect* connect, uint8_t charKey[16])
{
    // The size is tested first because the other tests read as far as byte 72. A record from
    // another build is refused even when its checksum is right.
    if (size != MISSION_RECONNECT_BYTES || bytes[0] != MISSION_RECONNECT_VERSION ||
        MissiontravelGet32(bytes + 1) != ProductGetBuild() ||
        MissiontravelGet32(bytes + 69) != CrcCompute(0, bytes, 69))
        return false;
    const uint32_t written = MissiontravelGet32(bytes + 65);
    // A record dated after the present, as when the clock was set back, is refused; without the
    // first test the unsigned difference would wrap. One written at minute 1000 and read at 1003
    // has an age of 3.
    if (now < written || now - written > MISSION_RECONNECT_MINUTES)
        return false;
    // The outputs are written only after all tests have passed, so on false they keep what the
    // caller had in them.
    if (connect) {
        *connect = MissionCliConnect{};
        connect->gameType = MissiontravelGet32(bytes + 5);
        connect->mapId = MissiontravelGet32(bytes + 9);
        connect->reconnectable = MissiontravelGet32(bytes + 13);
        MemCopy(connect->handoff, bytes + 17, MISSION_HANDOFF_BYTES);
        connect->connectValue = MissiontravelGet32(bytes + 41);
        connect->connectFlag = MissiontravelGet32(bytes + 45);
    }
    if (charKey)
        MemCopy(charKey, bytes + 49, 16);
    return true;
}

void MissionCliDisconnectReset()
{
    // The download is stopped before the mission context is reset. The steps run in this order,
    // and an observer sees their names in it.
    MissiontravelResetStep("content", MissionCliStopDownload);
    MissiontravelResetStep("mission", MissionCliResetContext);
    MissiontravelResetStep("account", AccountCliReset);
    MissiontravelResetStep("cinematic", CinematicCliReset);
    MissiontravelResetStep("comm", CommCliReset);
    MissiontravelResetStep("party", PartyCliReset);
    MissiontravelResetStep("character", CharCliReset);
    MissiontravelResetStep("item", ItemCliReset);
    MissiontravelResetStep("guild", GuildCliResetForMap);
    MissiontravelResetStep("trade", TradeCliReset);
    // Makes sure the client counts as disconnected whatever the steps did to the flags; a later
    // close or shutdown relies on it to skip the reset.
    MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// Null turns the observer off again.
void MissionCliSetResetObserver(void (*observer)(const char* step))
{
    s_resetObserver = observer;
}

void MissionCliSetOffline(bool offline)
{
    s_offline = offline;
}

const char* MissionCliTakeRequests()
{
    // After one recorded travel this returns "travel 1" with its line end, and the next call
    // returns an empty string. The pointer is good until the next call, which swaps the buffers
    // again.
    s_taken.swap(s_requests);
    s_requests.clear();
    return s_taken.c_str();
}
