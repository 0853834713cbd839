/*
 * Turns each decoded incoming mission message into one call to the mission client, a UI broadcast
 * or, in a few cases, a direct call to the map, music or performance-stats code. A handler walks
 * its record from front to back with a CMissionMsgReader, so the order of the reads is the
 * record's layout and must not change. Handlers keep no state of their own; whatever must last
 * goes to the mission client or its context. Variable counts are clamped to the local or agreed
 * capacity before the items behind them are read. The sending side here is small: the
 * character-creation request and a message made of an id alone.
 */
#include "game/mission/missionmsg.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/mapenv.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconfig.h"
#include "game/mission/missiontravel.h"
#include "game/net/cli/gcapi.h"

#include <cstring>

namespace {

// Exclusive bound for the music index in 0x19a: 0 to 22 are accepted.
const unsigned MUSIC_ROWS = 23;
// The text widths below count 16-bit units and are part of the record layout. Text() moves on by
// the full width whatever the string's length, so a wrong width shifts every field after it; a
// 122-unit text always takes 244 bytes.
const unsigned FEAT_TEXT_CHARS = 64;
const unsigned FEAT_NAME_CHARS = 20;
const unsigned OBSERVE_NAME_CHARS = 48;
const unsigned CHAR_NAME_CHARS = 20;
const unsigned SERVER_TEXT_CHARS = 122;
const unsigned CONFIG_NAME_CHARS = 128;
const unsigned SUMMARY_BYTES = 1024;
const unsigned VERSION_ITEMS = 16;
const unsigned TOURN_NAME_CHARS = 64;
const unsigned TOURN_TAG_CHARS = 6;
const unsigned TEAM_NAME_CHARS = 20;
const unsigned GUILD_NAME_CHARS = 32;
const unsigned GUILD_TAG_CHARS = 6;

// Reads the fields of a decoded record in order: each scalar a 32-bit word,
// a text its whole field width, fixed bytes their count.
class CMissionMsgReader
{
  public:
    // Skips the record's leading 32-bit word, so the first read comes from byte offset 4. The
    // reader keeps no end pointer: the record must hold every field that its handler reads.
    explicit CMissionMsgReader(const void* record)
        : m_at(static_cast<const uint8_t*>(record) + sizeof(uint32_t))
    {
    }
    uint32_t Word()
    {
        // Copied with memcpy rather than read through a cast pointer, which keeps the read valid
        // at any alignment and avoids aliasing trouble. Float() and Int64() do the same.
        uint32_t value;
        std::memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    float Float()
    {
        float value;
        std::memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // Signed values of 1 and 2 bytes.
    int32_t Int8() { return int8_t(Word() & 0xff); }
    // A text field of chars units (zero-terminated on receipt).
    const char16_t* Text(unsigned chars)
    {
        // Returns a pointer into the record, not a copy, so it is good only as long as the record
        // itself. A callee that needs the text later has to copy it.
        const char16_t* text = reinterpret_cast<const char16_t*>(m_at);
        m_at += chars * sizeof(char16_t);
        return text;
    }
    // Like Text(), this hands out a view into the record and steps over it. The count is taken as
    // given, so a caller with a count from the record clamps it first.
    const uint8_t* Bytes(unsigned bytes)
    {
        const uint8_t* data = m_at;
        m_at += bytes;
        return data;
    }
    int64_t Int64()
    {
        // Takes its 8 bytes through Bytes(), which also advances the cursor.
        int64_t value;
        std::memcpy(&value, Bytes(sizeof(value)), sizeof(value));
        return value;
    }

  private:
    // The next unread byte. Each read moves it forward and nothing moves it back, so a skipped
    // field still has to be read.
    const uint8_t* m_at;
};

// For messages that are not acted on: the handler returns whatever the shared drop routine
// returns, instead of the fixed 1 of the other handlers.
int MissionmsgDrop(const void* record)
{
    return CharMsgModulesDrop("Mission", record);
}

// Sends a message whose whole body is its 4-byte id.
void MissionmsgSendId(uint32_t id)
{
    MissionCliSend(&id, sizeof(id));
}

// 0x170 and 0x173: the tournament's fields in order.
MissionCliTournFields MissionmsgTournFields(const void* record)
{
    // One statement per field keeps the reads in record order. The 23 words span 92 bytes after
    // the leading word, and fields named as bytes still take a full word each. Adding and
    // replacing a tournament share this function, so a layout change here affects both.
    CMissionMsgReader in(record);
    MissionCliTournFields f;
    f.tournamentId = in.Word();
    f.type = in.Word();
    f.nameTextId = in.Word();
    f.infoTextId = in.Word();
    f.serverTime = in.Word();
    f.startTime = in.Word();
    f.endTime = in.Word();
    f.nextTime = in.Word();
    f.uiByte1 = in.Word();
    f.uiByte2 = in.Word();
    f.param1 = in.Word();
    f.format = in.Word();
    f.param2 = in.Word();
    f.uiWord1 = in.Word();
    f.instanceCount = in.Word();
    f.typeParam1 = in.Word();
    f.typeParam2 = in.Word();
    f.uiWord5 = in.Word();
    f.detailValue = in.Word();
    f.labelKind = in.Word();
    f.labelValue = in.Word();
    f.uiValue = in.Word();
    f.period = in.Word();
    return f;
}

} // namespace

// The value must point to 8 readable bytes, as it is copied without a check; a null name is sent
// as an empty one.
void MissionCliCharCreateSend(const char16_t* name, const uint8_t value[8])
{
#pragma pack(push, 1)
    // The layout on the wire is 52 bytes: id at 0, name at 4, value at 44. Starting from zero
    // means that name units the copy leaves alone go out as zeros.
    struct
    {
        uint32_t id;
        char16_t name[CHAR_NAME_CHARS];
        uint8_t value[8];
    } msg = {};
#pragma pack(pop)
    msg.id = MISSION_MSG_CHAR_CREATE;
    // The limit counts the terminator, so the 20-unit field carries at most 19 characters.
    StrCopy(msg.name, name ? name : u"", CHAR_NAME_CHARS);
    MemCopy(msg.value, value, sizeof(msg.value));
    MissionCliSend(&msg, sizeof(msg));
}

// Permission flags.
int MissionMsgRecv16D(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnPermissions(in.Word());
    return 1;
}

// Tournaments: batches, the tournaments, registrations and instance lists.
int MissionMsgRecv16E(const void*, void*)
{
    MissionCliOnTournBatchBegin();
    return 1;
}

int MissionMsgRecv16F(const void*, void*)
{
    MissionCliOnTournBatchEnd();
    return 1;
}

// Same record as 0x173; only the call made with the decoded fields differs.
int MissionMsgRecv170(const void* record, void*)
{
    MissionCliOnTournAdd(MissionmsgTournFields(record));
    return 1;
}

int MissionMsgRecv171(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnTournRemove(in.Word());
    return 1;
}

int MissionMsgRecv172(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnTournClear(in.Word());
    return 1;
}

int MissionMsgRecv173(const void* record, void*)
{
    MissionCliOnTournReplace(MissionmsgTournFields(record));
    return 1;
}

int MissionMsgRecv174(const void* record, void*)
{
    CMissionMsgReader in(record);
    // The leading fields go into locals because C++ does not fix the order in which call arguments
    // are evaluated. Only one read may stand inside a call, and it must be the record's last one.
    // The other handlers follow the same rule.
    const uint32_t id = in.Word();
    const uint32_t instance = in.Word();
    const uint32_t status = in.Word();
    MissionCliOnTournRegAdd(id, instance, status, in.Text(TOURN_NAME_CHARS));
    return 1;
}

int MissionMsgRecv175(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    MissionCliOnTournRegRemove(id, in.Word());
    return 1;
}

int MissionMsgRecv176(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    const uint32_t instance = in.Word();
    const uint32_t status = in.Word();
    MissionCliOnTournRegChange(id, instance, status, in.Text(TOURN_NAME_CHARS));
    return 1;
}

int MissionMsgRecv177(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliTournMatch match;
    match.uiWord0 = in.Word();
    // Name and tag sit between the first word and the opponent, so they are taken here and passed
    // beside the match structure as pointers into the record.
    const char16_t* name = in.Text(TOURN_NAME_CHARS);
    const char16_t* tag = in.Text(TOURN_TAG_CHARS);
    const uint32_t opponent = in.Word();
    // 0xffff stands for no opponent index and becomes -1; any other value is kept, so 3 stays 3.
    match.opponent = opponent == 0xffff ? -1 : int32_t(opponent);
    for (uint32_t& b : match.uiBytes1)
        b = in.Word();
    // The record carries element 1 before element 0. Incoming words 7 and 9 give uiWords1 = {9,
    // 7}; uiWords2 below is swapped in the same way.
    match.uiWords1[1] = in.Word();
    match.uiWords1[0] = in.Word();
    for (uint32_t& b : match.uiBytes2)
        b = in.Word();
    match.uiWords2[1] = in.Word();
    match.uiWords2[0] = in.Word();
    for (uint32_t& v : match.uiValues)
        v = in.Word();
    match.status = in.Word();
    MissionCliOnTournMatch(match, name, tag);
    return 1;
}

int MissionMsgRecv178(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    const uint32_t instance = in.Word();
    MissionCliOnTournMatches(id, instance, in.Word());
    return 1;
}

// The server text goes out as a chat line or a text box.
int MissionMsgRecv179(const void* record, void*)
{
    // The text itself is not in this record: it came earlier through 0x1ae, and this message only
    // says how to show it and adds one word.
    CMissionMsgReader in(record);
    MissionCliOnServerTextChat(in.Word());
    return 1;
}

int MissionMsgRecv17A(const void*, void*)
{
    MissionCliOnServerTextBox();
    return 1;
}

int MissionMsgRecv17B(const void* record, void*)
{
    return MissionmsgDrop(record);
}

// Character name.
int MissionMsgRecv17C(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnCharName(in.Text(CHAR_NAME_CHARS));
    return 1;
}

// The mission clock.
int MissionMsgRecv17D(const void*, void*)
{
    MissionCliOnClockRemove();
    return 1;
}

int MissionMsgRecv17E(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnClockCorrect(in.Word());
    return 1;
}

int MissionMsgRecv17F(const void* record, void*)
{
    CMissionMsgReader in(record);
    // The caption comes first in the record and takes its full 244 bytes, so the flags are read
    // from offset 248.
    const char16_t* caption = in.Text(SERVER_TEXT_CHARS);
    const uint32_t flags = in.Word();
    const uint32_t elapsed = in.Word();
    MissionCliOnClockStart(caption, flags, elapsed, in.Word());
    return 1;
}

int MissionMsgRecv180(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnClockStop(in.Word());
    return 1;
}

int MissionMsgRecv181(const void* record, void*)
{
    CMissionMsgReader in(record);
    const char16_t* caption = in.Text(SERVER_TEXT_CHARS);
    MissionCliOnClockCaption(caption, in.Word());
    return 1;
}

// Accepted; the client does not use these values.
int MissionMsgRecv182(const void*, void*)
{
    return 1;
}

int MissionMsgRecv183(const void*, void*)
{
    return 1;
}

// A configuration value.
int MissionMsgRecv184(const void* record, void*)
{
    CMissionMsgReader in(record);
    const char16_t* name = in.Text(CONFIG_NAME_CHARS);
    // The word's bits are taken as signed: 0xffffffff is stored as -1.
    MissionCliPropSet(name, int32_t(in.Word()));
    return 1;
}

int MissionMsgRecv185(const void*, void*)
{
    return 1;
}

int MissionMsgRecv186(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliConfigSetWord(in.Word());
    return 1;
}

// A character was created.
int MissionMsgRecv187(const void* record, void*)
{
    CMissionMsgReader in(record);
    // The structure lives on this stack frame, and its name and summary point into the record.
    // Listeners that keep any of it past the broadcast must copy it.
    MissionCliCharCreatedRec rec = {};
    MemCopy(rec.key, in.Bytes(16), sizeof(rec.key));
    rec.name = in.Text(CHAR_NAME_CHARS);
    rec.value = in.Word();
    rec.summaryBytes = in.Word();
    // Clamped before the bytes are taken, so a count of 1500 becomes 1024. The summary is the last
    // field, so the shorter step misplaces nothing after it, and listeners see the clamped count.
    if (rec.summaryBytes > SUMMARY_BYTES)
        rec.summaryBytes = SUMMARY_BYTES;
    rec.summary = in.Bytes(rec.summaryBytes);
    MissionCliBroadcast(MISSION_UI_MSG_CHAR_CREATED, &rec, sizeof(rec));
    return 1;
}

int MissionMsgRecv188(const void*, void*)
{
    MissionCliOnAltEntry();
    return 1;
}

// Character creation may start: acknowledged first.
int MissionMsgRecv189(const void*, void*)
{
    MissionmsgSendId(MISSION_MSG_CREATE_ACK);
    MissionCliBroadcast(MISSION_UI_MSG_CREATE_ALLOWED, nullptr, 0);
    return 1;
}

int MissionMsgRecv18A(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t error = in.Word();
    // The payload is the address of a local, so it is valid only during the broadcast.
    MissionCliBroadcast(MISSION_UI_MSG_CREATE_FAILED, &error, sizeof(error));
    return 1;
}

int MissionMsgRecv18B(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t value = in.Word();
    MissionCliBroadcast(MISSION_UI_MSG_VALUE, &value, sizeof(value));
    return 1;
}

// Accepted and ignored.
int MissionMsgRecv18C(const void*, void*)
{
    return 1;
}

int MissionMsgRecv18D(const void*, void*)
{
    MissionCliOnMapReady();
    return 1;
}

// The environment fades over the given milliseconds.
int MissionMsgRecv18E(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t source = in.Word();
    const uint32_t target = in.Word();
    const uint32_t ms = in.Word();
    // The fade acts on the loaded map's environment, so without one the message is logged and
    // dropped. It still returns 1, as a handled message does.
    if (!MapGetEnvironment()) {
        LOG_AT(2, "Mission: environment fade with no map loaded dropped");
        return 1;
    }
    // The map code takes seconds: 1500 ms becomes 1.5. Dividing as double and narrowing once at
    // the end keeps large millisecond counts from being rounded before the division.
    MapEnvFade(source, target, float(double(ms) / 1000.0));
    return 1;
}

// A match notice.
int MissionMsgRecv18F(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t kind = in.Word();
    MissionCliOnMatchNotice(kind, in.Word());
    return 1;
}

int MissionMsgRecv190(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnErrorRedirect(in.Word());
    return 1;
}

// A feat entry.
int MissionMsgRecv191(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t category = in.Word();
    const uint32_t value = in.Word();
    const uint32_t subKey = in.Word();
    const uint32_t index = in.Word();
    const uint32_t score = in.Word();
    const char16_t* text = in.Text(FEAT_TEXT_CHARS);
    // Names past the limit are not read. They end the record, so ignoring them does not disturb
    // other fields.
    unsigned count = in.Word();
    if (count > MISSION_FEAT_NAMES)
        count = MISSION_FEAT_NAMES;
    // Slots from count upward stay null, so the callee must go by count and not by the array's
    // size.
    const char16_t* names[MISSION_FEAT_NAMES] = {};
    for (unsigned i = 0; i < count; ++i)
        names[i] = in.Text(FEAT_NAME_CHARS);
    MissionCliFeatOnEntry(&MissionCliGetContext()->feats, category, value, subKey, index, score,
                          text, count, names);
    return 1;
}

int MissionMsgRecv192(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t category = in.Word();
    const uint32_t subKey = in.Word();
    // Works on the same feats object in the mission context that 0x191 fills; category and subKey
    // name the group being closed.
    MissionCliFeatOnClosed(&MissionCliGetContext()->feats, category, subKey);
    return 1;
}

int MissionMsgRecv193(const void* record, void*)
{
    CMissionMsgReader in(record);
    // Turns the word into a flag: 2 gives {0, 1}, while 0, 1 or 3 gives {0, 0}.
    const uint32_t rec[2] = {0, in.Word() == 2 ? 1u : 0u};
    MissionCliBroadcast(MISSION_UI_MSG_FLAG, rec, sizeof(rec));
    return 1;
}

// A map load.
int MissionMsgRecv194(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t fileId = in.Word();
    const float x = in.Float();
    const float y = in.Float();
    // The read has to stay, since it moves the cursor on; without it, facing would receive the
    // plane and the later fields would all be one word off.
    in.Word(); // the plane is not used
    const uint32_t facing = in.Word();
    // Only the low byte counts and it is sign-extended: 0xff becomes -1, 5 stays 5.
    const int32_t spawn = in.Int8();
    MissionCliOnMapLoad(fileId, x, y, facing, spawn, in.Int64());
    return 1;
}

// Manifest data, completion and phase.
int MissionMsgRecv195(const void* record, void*)
{
    CMissionMsgReader in(record);
    unsigned bytes = in.Word();
    // Limits the chunk to 1024 bytes before the pointer is taken. The callee gets the clamped size
    // and a view into the record.
    if (bytes > SUMMARY_BYTES)
        bytes = SUMMARY_BYTES;
    MissionCliOnManifestData(bytes, in.Bytes(bytes));
    return 1;
}

int MissionMsgRecv196(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t type = in.Word();
    const uint32_t missionId = in.Word();
    MissionCliOnManifestComplete(type, missionId, in.Word());
    return 1;
}

int MissionMsgRecv197(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnManifestPhase(in.Word());
    return 1;
}

// A map entry.
int MissionMsgRecv198(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t player = in.Word();
    const uint32_t mapId = in.Word();
    const uint32_t map = in.Word();
    // The whole word is reinterpreted as signed, unlike Int8(), so -1 arrives as 0xffffffff and
    // not as 0xff.
    const int32_t district = int32_t(in.Word());
    const uint32_t language = in.Word();
    MissionCliOnMapEntry(player, mapId, map, district, language, in.Word());
    return 1;
}

// The game server's load figures, kept for the performance graph.
int MissionMsgRecv199(const void* record, void*)
{
    CMissionMsgReader in(record);
    const float cpu = in.Float();
    GcApiSetServerStats(cpu, in.Word());
    return 1;
}

int MissionMsgRecv19A(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t index = in.Word();
    // An index of 23 or more is ignored without a log line, and the message still counts as
    // handled.
    if (index < MUSIC_ROWS)
        AvMusicSetTheme(index, 0);
    return 1;
}

int MissionMsgRecv19B(const void* record, void*)
{
    CMissionMsgReader in(record);
    const char16_t* text = in.Text(SERVER_TEXT_CHARS);
    // The payload is the text pointer itself, not a structure holding one, and the size is given
    // as 0. Listeners therefore have to rely on the text's terminator.
    MissionCliBroadcast(MISSION_UI_MSG_TEXT, text, 0);
    return 1;
}

// An observable game.
int MissionMsgRecv19C(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t key = in.Word();
    const uint32_t mapId = in.Word();
    const uint32_t minutes = in.Word();
    // Each of the three values fills a whole word in the record, so they take 12 bytes and not 3.
    uint32_t bytes[3];
    for (uint32_t& b : bytes)
        b = in.Word();
    unsigned count = in.Word();
    // Two teams is the capacity of the array below; a higher count is cut to 2 and the remaining
    // entries, which end the record, go unread.
    if (count > 2)
        count = 2;
    // Zeroed so that with fewer than two teams the unused entry has a null name and no flags.
    MissionCliObserveTeamIn teams[2] = {};
    for (unsigned i = 0; i < count; ++i) {
        teams[i].flags = in.Word();
        teams[i].colour = in.Word();
        for (uint32_t& e : teams[i].emblem)
            e = in.Word();
        teams[i].name = in.Text(OBSERVE_NAME_CHARS);
    }
    MissionCliObserveOnGame(key, mapId, minutes, bytes, count, teams);
    return 1;
}

int MissionMsgRecv19D(const void*, void*)
{
    MissionCliObserveOnComplete();
    return 1;
}

// Content versions.
int MissionMsgRecv19E(const void* record, void*)
{
    CMissionMsgReader in(record);
    unsigned count = in.Word();
    if (count > VERSION_ITEMS)
        count = VERSION_ITEMS;
    // Only the first count rows are filled, so the array means something only together with its
    // count.
    uint32_t items[VERSION_ITEMS][2];
    for (unsigned i = 0; i < count; ++i) {
        items[i][0] = in.Word();
        items[i][1] = in.Word();
    }
    MissionCliOnMissionVersions(count, items);
    return 1;
}

// Progress bars.
int MissionMsgRecv19F(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    // Both captions are full-width fields: the title starts at offset 8, the subtitle at 252 and
    // the style at 496.
    const char16_t* title = in.Text(SERVER_TEXT_CHARS);
    const char16_t* subtitle = in.Text(SERVER_TEXT_CHARS);
    const uint32_t style = in.Word();
    const float rate = in.Float();
    const float position = in.Float();
    const uint32_t valueA = in.Word();
    MissionCliOnBarCreate(id, title, subtitle, style, rate, position, valueA, in.Word());
    return 1;
}

int MissionMsgRecv1A0(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnBarRemove(in.Word());
    return 1;
}

int MissionMsgRecv1A1(const void* record, void*)
{
    // Follows the layout of 0x19f without the two captions, which 0x1a2 changes separately.
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    const uint32_t style = in.Word();
    const float rate = in.Float();
    const float position = in.Float();
    const uint32_t valueA = in.Word();
    MissionCliOnBarUpdate(id, style, rate, position, valueA, in.Word());
    return 1;
}

int MissionMsgRecv1A2(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t id = in.Word();
    const char16_t* title = in.Text(SERVER_TEXT_CHARS);
    MissionCliOnBarCaptions(id, title, in.Text(SERVER_TEXT_CHARS));
    return 1;
}

// An instance entry with its map load.
int MissionMsgRecv1A3(const void* record, void*)
{
    // The fields of a map entry (0x198) and a map load (0x194) in one record, with the character
    // name placed between the spawn and the closing 64-bit value.
    CMissionMsgReader in(record);
    const uint32_t player = in.Word();
    const uint32_t mapId = in.Word();
    const uint32_t map = in.Word();
    const int32_t district = int32_t(in.Word());
    const uint32_t language = in.Word();
    const uint32_t observer = in.Word();
    const uint32_t fileId = in.Word();
    const float x = in.Float();
    const float y = in.Float();
    // Read only to step over the word, as in 0x194.
    in.Word(); // the plane is not used
    const uint32_t facing = in.Word();
    const int32_t spawn = in.Int8();
    const char16_t* name = in.Text(CHAR_NAME_CHARS);
    MissionCliOnInstanceEntry(player, mapId, map, district, language, observer, fileId, x, y,
                              facing, spawn, name, in.Int64());
    return 1;
}

// A hand-off to another game server.
int MissionMsgRecv1A4(const void* record, void*)
{
    CMissionMsgReader in(record);
    uint8_t handoff[MISSION_HANDOFF_BYTES];
    // The block is copied to a local, so the mission client gets a buffer of exactly
    // MISSION_HANDOFF_BYTES that is separate from the record.
    MemCopy(handoff, in.Bytes(MISSION_HANDOFF_BYTES), sizeof(handoff));
    const uint32_t gameType = in.Word();
    // Signed here, so 0xff becomes -1; the territory in 0x1ac is passed on as the plain unsigned
    // word.
    const int32_t territory = in.Int8();
    const uint32_t mapId = in.Word();
    const uint32_t reconnectable = in.Word();
    MissionCliOnHandoff(handoff, gameType, territory, mapId, reconnectable, in.Word());
    return 1;
}

// Score lines and their timers.
int MissionMsgRecv1A5(const void* record, void*)
{
    CMissionMsgReader in(record);
    const unsigned index = in.Word();
    // Filled in record order, where each text is followed at once by its colour. Both text
    // pointers refer to the record and last no longer than it does.
    MissionCliScoreValues values;
    values.flags = in.Word();
    values.value = in.Word();
    values.text1 = in.Text(SERVER_TEXT_CHARS);
    values.text1Colour = in.Word();
    values.text2 = in.Text(SERVER_TEXT_CHARS);
    values.text2Colour = in.Word();
    values.icon = in.Word();
    values.iconColour = in.Word();
    MissionCliOnScoreSet(index, values);
    return 1;
}

int MissionMsgRecv1A6(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnScoreRemove(in.Word());
    return 1;
}

int MissionMsgRecv1A7(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnScoreStart(in.Word());
    return 1;
}

int MissionMsgRecv1A8(const void* record, void*)
{
    CMissionMsgReader in(record);
    const unsigned index = in.Word();
    MissionCliOnScoreStop(index, in.Word());
    return 1;
}

// The environment's scripted effect: modes 0 and 1 start it, 2 stops it.
int MissionMsgRecv1A9(const void* record, void*)
{
    // File ids by role: the first four are the particles and the last two are passed as separate
    // arguments. Repeated entries are deliberate positions in the list, so the array must keep its
    // six slots in this order.
    static const uint32_t KEYS[6] = {0x01026d89, 0x01043f75, 0x010082f0,
                                     0x01043f75, 0x01043f75, 0x01026d95};
    CMissionMsgReader in(record);
    const uint32_t mode = in.Word();
    // Checked before the mode is looked at, so even a stop request is logged and dropped when no
    // map is loaded.
    if (!MapGetEnvironment()) {
        LOG_AT(2, "Mission: environment effect %u with no map loaded dropped", mode);
        return 1;
    }
    if (mode == 2) {
        MapFireworksStop();
        return 1;
    }
    // Stop has been dealt with above, so this turns away modes from 3 up; only 0 and 1 reach the
    // start.
    if (mode > 1)
        return 1;
    // The names are built in this stack frame, so the pointers given to the start call are valid
    // only until the handler returns.
    char16_t names[6][FILE_ID_NAME_CHARS];
    for (unsigned i = 0; i < 6; ++i)
        FileIdToName(KEYS[i], names[i]);
    const char16_t* const particles[4] = {names[0], names[1], names[2], names[3]};
    MapFireworksStart(particles, names[4], names[5], mode);
    return 1;
}

// The server's value for the character summary.
int MissionMsgRecv1AA(const void* record, void*)
{
    CMissionMsgReader in(record);
    // Written straight into the shared mission context; nothing is broadcast, so readers find the
    // new value when they next look.
    MissionCliGetContext()->serverValue = in.Word();
    return 1;
}

// The teams of a match and the account or guild each stands for.
int MissionMsgRecv1AB(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t partyId = in.Word();
    const uint32_t rank = in.Word();
    const uint32_t rating = in.Word();
    MissionCliOnTeamAccount(partyId, rank, rating, in.Text(TEAM_NAME_CHARS));
    return 1;
}

int MissionMsgRecv1AC(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t partyId = in.Word();
    const uint32_t token = in.Word();
    const uint32_t flags = in.Word();
    const uint32_t colour = in.Word();
    const uint32_t territory = in.Word();
    MissionCliOnTeamAdd(partyId, token, flags, colour, territory, in.Text(TEAM_NAME_CHARS));
    return 1;
}

int MissionMsgRecv1AD(const void* record, void*)
{
    CMissionMsgReader in(record);
    const uint32_t partyId = in.Word();
    // The emblem is read word by word into a local array, which lasts only for the call below.
    uint32_t emblem[MISSION_EMBLEM_WORDS];
    for (uint32_t& e : emblem)
        e = in.Word();
    const uint32_t rank = in.Word();
    const uint32_t rating = in.Word();
    const char16_t* name = in.Text(GUILD_NAME_CHARS);
    MissionCliOnTeamGuild(partyId, emblem, rank, rating, name, in.Text(GUILD_TAG_CHARS));
    return 1;
}

// Server text, gathered until 0x179 or 0x17a.
int MissionMsgRecv1AE(const void* record, void*)
{
    CMissionMsgReader in(record);
    MissionCliOnServerText(in.Text(SERVER_TEXT_CHARS));
    return 1;
}

int MissionMsgRecv1AF(const void* record, void*)
{
    CMissionMsgReader in(record);
    // Signed in the same way as the district in 0x198, so both messages agree on negative values.
    MissionCliOnDistrict(int32_t(in.Word()));
    return 1;
}

int MissionMsgRecv1B0(const void* record, void*)
{
    CMissionMsgReader in(record);
    // All three values stay 32-bit words, including the one that the header lists as a byte, so
    // listeners receive 12 bytes.
    uint32_t rec[3];
    for (uint32_t& w : rec)
        w = in.Word();
    MissionCliBroadcast(MISSION_UI_MSG_SUMMARY, rec, sizeof(rec));
    return 1;
}
