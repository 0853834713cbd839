// The guild client's messages on the game channel: the requests the guild
// windows send (0xb1 to 0xbd) with their rank rules, and the server's guild
// messages (0x115 to 0x133). A server message that does not fit what the
// client knows (a guild that is not in the table where one is required, a
// rank past the ranks, a location side other than 0 or 1, a member update
// without staged parts) is dropped with a log line; the connection stays
// up. Capes pass the composites' tabard check before they are stored: parts
// out of range draw as none.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/composite/composite.h"
#include "game/char/cli/charmsgmodulesint.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcliint.h"
#include "game/guild/guildclihooks.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgconn.h"

#include <cstring>
#include <vector>

using charmsgmodules::Bytes;
using charmsgmodules::Int;
using charmsgmodules::Text;

namespace {

// Asked anew for each send, so requests follow whichever connection is current.
MsgConn* (*s_guildmsgConnection)() = GcApiGetGameConnection;
// Opens the log-in connection when the guild's data must be loaded.
void (*s_guildmsgAuthConnect)() = GcApiEnsureAuthConnection;

// Wire widths of the texts.
const unsigned GUILDMSG_TAG_CHARS = 6;

// Seven fields in the order CGuildmsgReader::Cape reads them; the Int(2) one is the emblem.
#define GUILDMSG_CAPE Int(1), Int(1), Int(1), Int(1), Int(1), Int(2), Int(1)

// Each request starts with its id and the cookie, and the operands follow in the order the request
// functions append them. The widths here are for the wire: CGuildmsgRequest stores a whole 32-bit
// word even for an Int(1).
const uint32_t DEF_GUILD_SEND_B1[] = {0xb1, Int(4), Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_SEND_B2[] = {0xb2, Int(4), Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_SEND_B3[] = {0xb3, Int(4), Text(GUILD_NAME_CHARS), Int(1)};
const uint32_t DEF_GUILD_SEND_B4[] = {0xb4, Int(4), Bytes(GUILD_KEY_BYTES), Int(1)};
const uint32_t DEF_GUILD_SEND_B5[] = {0xb5, Int(4), Bytes(GUILD_KEY_BYTES), Int(1)};
const uint32_t DEF_GUILD_SEND_B6[] = {0xb6, Int(4), Text(GUILD_PLAYER_NAME_CHARS)};
// The only two-byte operand among the requests, which is why GuildCliRequestB7 masks its value.
const uint32_t DEF_GUILD_SEND_B7[] = {0xb7, Int(4), Int(2)};
const uint32_t DEF_GUILD_SEND_B8[] = {0xb8, Int(4), Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_SEND_B9[] = {0xb9, Int(4)};
const uint32_t DEF_GUILD_SEND_BA[] = {0xba, Int(4)};
const uint32_t DEF_GUILD_SEND_BB[] = {0xbb, Int(4), Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_SEND_BC[] = {0xbc, Int(4), Text(GUILD_MOTD_CHARS)};
const uint32_t DEF_GUILD_SEND_BD[] = {0xbd, Int(4), Int(1), Text(GUILD_NAME_CHARS)};

// The field order of each server message must match the order in which its handler reads. The
// reader checks no types, so a field added, removed or moved here without the same change in the
// handler shifts every field after it.
const uint32_t DEF_GUILD_RECV_115[] = {0x115, Int(2), Bytes(GUILD_KEY_BYTES), Int(1), Int(4)};
const uint32_t DEF_GUILD_RECV_116[] = {0x116, Bytes(GUILD_KEY_BYTES)};
const uint32_t DEF_GUILD_RECV_119[] = {0x119,
                                       Int(2),
                                       Int(1),
                                       Int(1),
                                       Int(4),
                                       Text(GUILD_NAME_CHARS),
                                       Text(GUILDMSG_TAG_CHARS),
                                       GUILDMSG_CAPE};
const uint32_t DEF_GUILD_RECV_11A[] = {0x11a, Int(4), Int(1)};
const uint32_t DEF_GUILD_RECV_11C[] = {0x11c, Int(1)};
const uint32_t DEF_GUILD_RECV_11B[] = {0x11b};
const uint32_t DEF_GUILD_RECV_11E[] = {0x11e, Int(4), Text(GUILD_EVENT_TEXT_CHARS)};
const uint32_t DEF_GUILD_RECV_11D[] = {0x11d, Int(2), Int(4)};
const uint32_t DEF_GUILD_RECV_117[] = {0x117, Int(2), Bytes(GUILD_KEY_BYTES), Int(1)};
const uint32_t DEF_GUILD_RECV_118[] = {0x118};
const uint32_t DEF_GUILD_RECV_11F[] = {0x11f,
                                       Int(2),
                                       Bytes(GUILD_KEY_BYTES),
                                       Text(GUILD_NAME_CHARS),
                                       Text(GUILDMSG_TAG_CHARS),
                                       Int(1),
                                       GUILDMSG_CAPE,
                                       Int(1),
                                       Int(4),
                                       Int(1)};
// Compared with 0x11f this adds the territory after the status, and three more words between the
// faction points and the flags.
const uint32_t DEF_GUILD_RECV_120[] = {0x120,
                                       Int(2),
                                       Bytes(GUILD_KEY_BYTES),
                                       Text(GUILD_NAME_CHARS),
                                       Text(GUILDMSG_TAG_CHARS),
                                       Int(1),
                                       Int(1),
                                       GUILDMSG_CAPE,
                                       Int(1),
                                       Int(4),
                                       Int(4),
                                       Int(4),
                                       Int(4),
                                       Int(1)};
const uint32_t DEF_GUILD_RECV_121[] = {0x121, Int(2), Int(1), Int(4)};
const uint32_t DEF_GUILD_RECV_124[] = {0x124, Int(2), Int(4)};
const uint32_t DEF_GUILD_RECV_125[] = {0x125, Int(2), Int(1)};
const uint32_t DEF_GUILD_RECV_12D[] = {0x12d, Int(2)};
const uint32_t DEF_GUILD_RECV_12F[] = {0x12f, Int(2), Int(4)};
const uint32_t DEF_GUILD_RECV_130[] = {0x130};
const uint32_t DEF_GUILD_RECV_133[] = {0x133};
const uint32_t DEF_GUILD_RECV_122[] = {0x122,
                                       Bytes(GUILD_KEY_BYTES),
                                       Text(GUILD_NAME_CHARS),
                                       Text(GUILDMSG_TAG_CHARS),
                                       Text(GUILD_PLAYER_NAME_CHARS),
                                       Int(4),
                                       Int(4),
                                       Int(1)};
const uint32_t DEF_GUILD_RECV_123[] = {0x123, Bytes(GUILD_KEY_BYTES), Int(1)};
// Four texts, then a word the handler skips, the minutes, valueB, the online state and last the
// rank.
const uint32_t DEF_GUILD_RECV_126[] = {0x126,
                                       Text(GUILD_PLAYER_NAME_CHARS),
                                       Text(GUILD_PLAYER_NAME_CHARS),
                                       Text(GUILD_PLAYER_NAME_CHARS),
                                       Text(GUILD_NOTE_CHARS),
                                       Int(4),
                                       Int(4),
                                       Int(4),
                                       Int(4),
                                       Int(1)};
const uint32_t DEF_GUILD_RECV_127[] = {0x127, Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_RECV_128[] = {0x128, Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_RECV_129[] = {0x129, Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_RECV_12A[] = {0x12a, Int(4), Text(GUILD_NOTE_CHARS)};
const uint32_t DEF_GUILD_RECV_12B[] = {0x12b, Int(4), Int(4)};
const uint32_t DEF_GUILD_RECV_12C[] = {0x12c, Int(1)};
const uint32_t DEF_GUILD_RECV_12E[] = {0x12e, Text(GUILD_MOTD_CHARS),
                                       Text(GUILD_PLAYER_NAME_CHARS)};
const uint32_t DEF_GUILD_RECV_131[] = {0x131, Int(4), Int(1)};
const uint32_t DEF_GUILD_RECV_132[] = {0x132, Int(4)};

// Reads a decoded record's fields in order: a word per integer, a text its
// field width, a key its 16 bytes.
class CGuildmsgReader
{
  public:
    // Starts behind the message id. In a decoded 0x12b the id is at offset 0, the minutes at 4 and
    // the online state at 8.
    explicit CGuildmsgReader(const void* record)
        : m_at(static_cast<const uint8_t*>(record) + sizeof(uint32_t))
    {
    }
    uint32_t Word()
    {
        // Copied bytewise because a text field with an odd number of characters leaves the next
        // word off its natural alignment.
        uint32_t value;
        std::memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // The decoder ends every text within its field.
    const char16_t* Text(unsigned chars)
    {
        // Points into the record without copying, so handlers must store the text before they
        // return. The position moves by the full field width, however short the text is.
        const char16_t* text = reinterpret_cast<const char16_t*>(m_at);
        m_at += chars * sizeof(char16_t);
        return text;
    }
    GuildCliKey Key()
    {
        GuildCliKey key;
        std::memcpy(key.bytes, m_at, GUILD_KEY_BYTES);
        m_at += GUILD_KEY_BYTES;
        return key;
    }
    GuildCliCape Cape()
    {
        // Gives the values as received; the handlers run CompositeTabardCheck on them before
        // storing the cape.
        GuildCliCape cape;
        cape.baseColour = Word();
        cape.secondColour = Word();
        cape.emblemColour = Word();
        cape.pattern = Word();
        cape.layerImage = Word();
        cape.emblem = Word();
        cape.trim = Word();
        return cape;
    }

  private:
    const uint8_t* m_at;
};

// A request record: the id, the cookie, then the operands.
class CGuildmsgRequest
{
  public:
    // Id and cookie go in first, so each request function only appends its own operands.
    CGuildmsgRequest(uint32_t id, uint32_t cookie) { Word(id).Word(cookie); }
    CGuildmsgRequest& Word(uint32_t value)
    {
        // Appends the four bytes in memory order, one full word per integer whatever its wire
        // width.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(value));
        return *this;
    }
    // A text field of chars characters holding at most bound - 1 of them.
    CGuildmsgRequest& Text(const char16_t* text, unsigned chars, unsigned bound = 0)
    {
        // The buffer starts zeroed and is appended whole, so the record keeps its fixed layout and
        // the rest of the field is zeros. A nonzero bound shortens the text, not the field, and
        // must not exceed chars.
        std::vector<char16_t> field(chars);
        GuildCliCopyText(field.data(), bound ? bound : chars, text);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data());
        m_bytes.insert(m_bytes.end(), p, p + chars * sizeof(char16_t));
        return *this;
    }
    CGuildmsgRequest& Key(const GuildCliKey& key)
    {
        m_bytes.insert(m_bytes.end(), key.bytes, key.bytes + GUILD_KEY_BYTES);
        return *this;
    }
    bool Send()
    {
        // True means the request passed the local checks, not that it reached the server:
        // GuildCliSend does nothing when there is no connection. The fixed result lets callers
        // chain this behind a rank check with &&.
        GuildCliSend(m_bytes.data(), unsigned(m_bytes.size()));
        return true;
    }

  private:
    std::vector<uint8_t> m_bytes;
};

// A guild the message requires; null (logged) when it is not in the table.
GuildCliGuild* GuildmsgRequire(uint32_t guildId, uint32_t msgId)
{
    GuildCliContext* context = GuildCliGetContext();
    auto found = context->guilds.find(guildId);
    if (found != context->guilds.end())
        return &found->second;
    LOG_AT(1, "Guild: message 0x%x for unknown guild %u dropped", msgId, guildId);
    return nullptr;
}

bool GuildmsgIsOwn(uint32_t guildId)
{
    // An own id of 0 means no guild, so a message about guild 0 is not taken for the own guild.
    const uint32_t own = GuildCliGetPlayerGuildId();
    return own && guildId == own;
}

bool GuildmsgRankValid(uint32_t rank, uint32_t msgId)
{
    // Ranks index the per-rank counts, so handlers call this before they store or stage one. A
    // refused rank is logged and the handler still returns 1.
    if (rank < GUILD_RANKS)
        return true;
    LOG_AT(1, "Guild: message 0x%x with rank %u dropped", msgId, rank);
    return false;
}

// The rank rule of a request: broadcasts the refusal {cookie, 25} when the
// own rank is below least.
bool GuildmsgRankAllows(uint32_t least, uint32_t cookie)
{
    // With least 4, rank 3 is refused while 4 and 5 pass. A player without a guild has rank 0 and
    // passes only a rule of 0.
    if (GuildCliGetPlayerRank() >= least)
        return true;
    GuildCliResultRec rec = {cookie, GUILD_RESULT_RANK_TOO_LOW};
    GuildCliBroadcast(GUILD_UI_MSG_RESULT, &rec, {cookie, rec.code});
    return false;
}

void GuildmsgBroadcastValue(uint32_t msgId, uint32_t value)
{
    // The data pointer refers to this parameter, so listeners must copy the value during the call.
    GuildCliBroadcast(msgId, &value, {value});
}

void GuildmsgBroadcastGuild(uint32_t msgId, const GuildCliGuild* guild)
{
    // The record lives on the stack for the length of the broadcast and only points at the guild
    // in the table.
    GuildCliGuildRec rec = {guild->id, guild};
    GuildCliBroadcast(msgId, &rec, {guild->id, guild->status, guild->faction, guild->flags});
}

// The guild table's record of an id, new when it has none; the key index
// follows a changed key.
GuildCliGuild* GuildmsgTake(uint32_t guildId, const GuildCliKey& key, bool* otherKey)
{
    GuildCliContext* context = GuildCliGetContext();
    // Leaves an existing record as it is. A new one never counts as having another key, since it
    // had none before.
    auto [at, added] = context->guilds.try_emplace(guildId);
    GuildCliGuild* guild = &at->second;
    *otherKey = !added && !(guild->key == key);
    if (*otherKey) {
        // If guild 7 changes from key A to key B, the entry from A to 7 is erased and B is set to
        // 7. If A already leads to another guild, that newer entry stays.
        auto old = context->guildKeys.find(guild->key);
        if (old != context->guildKeys.end() && old->second == guildId)
            context->guildKeys.erase(old);
    }
    guild->id = guildId;
    guild->key = key;
    // Overwrites any entry the key had, so the guild that reported the key last owns it.
    context->guildKeys[key] = guildId;
    return guild;
}

// What the short and the full update share after their own fields.
void GuildmsgFinishUpdate(GuildCliGuild* guild, uint32_t messageFlags, uint32_t msgId)
{
    // Bits are only added here, and each caller first decides what they are added to: 0x11f keeps
    // the stored flags unless the key changed, 0x120 starts again from GUILD_FLAG_FULL.
    if (messageFlags & 0x1)
        guild->flags |= GUILD_FLAG_HALL;
    if (messageFlags & 0x2)
        guild->flags |= GUILD_FLAG_FLAGGED;
    // Looks at the stored flag, not the message bit, so a short update of a guild flagged earlier
    // names it again.
    if (guild->flags & GUILD_FLAG_FLAGGED)
        GuildCliGetContext()->flaggedGuildId = guild->id;
    // Done before the broadcast, so listeners find the alliance entry already tied to this id.
    GuildCliAllianceOnRecord(guild);
    GuildmsgBroadcastGuild(msgId, guild);
}

void GuildmsgBoundString(std::u16string* field, const char16_t* text, unsigned chars)
{
    // The text is cut in a temporary buffer first, so the string gets at most chars - 1
    // characters.
    std::vector<char16_t> bounded(chars);
    GuildCliCopyText(bounded.data(), chars, text);
    *field = bounded.data();
}

// 0x118 and 0x130: the own guild and what belongs to it.
void GuildmsgClearOwn()
{
    // The own id, key and rank are reset before GuildCliAllianceClear broadcasts, so its listeners
    // already see a player without a guild. The guild table, the locations and the invitations
    // stay.
    GuildCliContext* context = GuildCliGetContext();
    context->playerKey = {};
    context->playerGuildId = 0;
    context->hallMapId = GUILD_HALL_MAP_NONE;
    std::memset(context->motd, 0, sizeof(context->motd));
    std::memset(context->motdAuthor, 0, sizeof(context->motdAuthor));
    context->playerRank = 0;
    GuildCliAllianceClear(true);
    GuildCliEventsClear();
    GuildCliMembersClear();
    GuildCliRefreshPlayerName();
}

// -- Received messages --------------------------------------------------------

int GuildmsgRecv115(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const GuildCliKey key = in.Key();
    const uint32_t role = in.Word();
    // The last field is read inside the call, the others beforehand into locals. C++ does not fix
    // the order in which arguments are evaluated, so two reads in one call could swap their
    // fields.
    GuildCliAllianceAdd(guildId, key, role, in.Word());
    return 1;
}

int GuildmsgRecv116(const void* record, void*)
{
    GuildCliAllianceRemove(CGuildmsgReader(record).Key());
    return 1;
}

int GuildmsgRecv119(const void* record, void*)
{
    CGuildmsgReader in(record);
    GuildCliLocation location = {};
    location.mapId = in.Word();
    location.valueA = in.Word();
    location.side = in.Word();
    location.valueB = in.Word();
    GuildCliCopyText(location.name, GUILD_NAME_CHARS, in.Text(GUILD_NAME_CHARS));
    // The read advances by the wire width while the copy is bounded by the stored width;
    // exchanging the two constants would misplace the cape that follows.
    GuildCliCopyText(location.tag, GUILD_TAG_CHARS, in.Text(GUILDMSG_TAG_CHARS));
    location.cape = in.Cape();
    // Corrects the local copy, so the list receives a cape that has been checked.
    CompositeTabardCheck(&location.cape);
    GuildCliLocationAdd(location);
    return 1;
}

int GuildmsgRecv11A(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t word = in.Word();
    GuildCliLocationsComplete(word, in.Word());
    return 1;
}

int GuildmsgRecv11C(const void* record, void*)
{
    const uint32_t rank = CGuildmsgReader(record).Word();
    // Returning 1 after a drop counts the message as handled and keeps the connection up.
    if (!GuildmsgRankValid(rank, 0x11c))
        return 1;
    GuildCliContext* context = GuildCliGetContext();
    context->playerRank = rank;
    GuildCliBroadcast(GUILD_UI_MSG_RANK, &context->playerRank, {rank});
    return 1;
}

int GuildmsgRecv11B(const void*, void*)
{
    GuildCliContext* context = GuildCliGetContext();
    // The log-in connection is opened only while the data is not yet marked as loaded; a repeated
    // 0x11b just broadcasts again.
    if (!context->loaded && s_guildmsgAuthConnect)
        s_guildmsgAuthConnect();
    context->loaded = 1;
    GuildCliBroadcast(GUILD_UI_MSG_LOADED, nullptr, {});
    return 1;
}

int GuildmsgRecv11E(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t value = in.Word();
    // The value is read on its own line because it comes before the text in the record.
    GuildCliEventAdd(value, in.Text(GUILD_EVENT_TEXT_CHARS));
    return 1;
}

// 0x11d, 0x124 and 0x12f: a value of a guild, broadcast for the own guild.
int GuildmsgRecvValue(const void* record, uint32_t msgId, uint32_t GuildCliGuild::* field,
                      uint32_t uiMsgId)
{
    // The pointer to member selects the field, so three messages with the same layout share one
    // body.
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const uint32_t value = in.Word();
    GuildCliGuild* guild = GuildmsgRequire(guildId, msgId);
    if (!guild)
        return 1;
    // Stored for any known guild, while the UI hears of it only for the own guild.
    guild->*field = value;
    if (GuildmsgIsOwn(guildId))
        GuildmsgBroadcastValue(uiMsgId, value);
    return 1;
}

int GuildmsgRecv11D(const void* record, void*)
{
    return GuildmsgRecvValue(record, 0x11d, &GuildCliGuild::m_value124, GUILD_UI_MSG_VALUE124);
}

int GuildmsgRecv117(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const GuildCliKey key = in.Key();
    const uint32_t rank = in.Word();
    // The guild must already be in the table, so its 0x11f or 0x120 has to arrive before this
    // message. Both checks come before any write, which leaves the previous own guild intact when
    // the message is dropped.
    GuildCliGuild* guild = GuildmsgRequire(guildId, 0x117);
    if (!guild || !GuildmsgRankValid(rank, 0x117))
        return 1;
    GuildCliContext* context = GuildCliGetContext();
    context->playerGuildId = guildId;
    context->playerKey = key;
    context->playerRank = rank;
    // Kind 2 invitations end once the player has a guild; they go without a removal message each.
    GuildCliInviteDropKind(2, false);
    GuildCliRefreshPlayerName();
    // Passes the guild's key from the table, not the key in this message, which is kept as
    // playerKey.
    GuildCliAllianceSetOwn(guildId, guild->key);
    // Borrows the name and tag from the table's strings, so listeners must copy what they want to
    // keep.
    GuildCliOwnGuildRec rec = {guild->name.c_str(), guild->tag.c_str(), guild->cape};
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD, &rec, {guildId, rank});
    return 1;
}

int GuildmsgRecv118(const void*, void*)
{
    // Everything is cleared before the broadcast, so a window that redraws on it reads the empty
    // state.
    GuildmsgClearOwn();
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, {});
    return 1;
}

int GuildmsgRecv11F(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const GuildCliKey key = in.Key();
    // Name and tag still point into the record; GuildmsgBoundString copies them below.
    const char16_t* name = in.Text(GUILD_NAME_CHARS);
    const char16_t* tag = in.Text(GUILDMSG_TAG_CHARS);
    const uint32_t status = in.Word();
    GuildCliCape cape = in.Cape();
    const uint32_t faction = in.Word();
    const uint32_t points = in.Word();
    const uint32_t flags = in.Word();
    CompositeTabardCheck(&cape);
    bool otherKey = false;
    GuildCliGuild* guild = GuildmsgTake(guildId, key, &otherKey);
    // These fields are not part of the short message, so without the reset the new guild would
    // inherit them from the previous holder of the id.
    if (otherKey) {
        // Another guild took the id.
        guild->flags = 0;
        guild->m_value40 = 0;
        guild->m_value112 = 0;
        guild->territory = GUILD_TERRITORY_UNKNOWN;
    }
    GuildmsgBoundString(&guild->name, name, GUILD_NAME_CHARS);
    GuildmsgBoundString(&guild->tag, tag, GUILD_TAG_CHARS);
    guild->status = status;
    guild->cape = cape;
    guild->faction = faction;
    guild->factionPoints = points;
    // Cleared by every short update, even when the key is the same; 0x11d or 0x120 sets it again.
    guild->m_value124 = 0;
    GuildmsgFinishUpdate(guild, flags, GUILD_UI_MSG_GUILD_SHORT);
    return 1;
}

int GuildmsgRecv120(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const GuildCliKey key = in.Key();
    const char16_t* name = in.Text(GUILD_NAME_CHARS);
    const char16_t* tag = in.Text(GUILDMSG_TAG_CHARS);
    const uint32_t status = in.Word();
    const uint32_t territory = in.Word();
    GuildCliCape cape = in.Cape();
    const uint32_t faction = in.Word();
    const uint32_t points = in.Word();
    const uint32_t value124 = in.Word();
    const uint32_t value112 = in.Word();
    const uint32_t value40 = in.Word();
    const uint32_t flags = in.Word();
    CompositeTabardCheck(&cape);
    bool otherKey = false;
    // The otherKey result is not needed here, because this message overwrites every field that
    // 0x11f would have to reset.
    GuildCliGuild* guild = GuildmsgTake(guildId, key, &otherKey);
    GuildmsgBoundString(&guild->name, name, GUILD_NAME_CHARS);
    GuildmsgBoundString(&guild->tag, tag, GUILD_TAG_CHARS);
    guild->status = status;
    guild->territory = territory;
    guild->cape = cape;
    guild->faction = faction;
    guild->factionPoints = points;
    guild->m_value124 = value124;
    guild->m_value112 = value112;
    guild->m_value40 = value40;
    // Starts the flags afresh, which drops hall and flagged bits from earlier updates;
    // GuildmsgFinishUpdate then adds those this message carries.
    guild->flags = GUILD_FLAG_FULL;
    GuildmsgFinishUpdate(guild, flags, GUILD_UI_MSG_GUILD_FULL);
    return 1;
}

int GuildmsgRecv121(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const uint32_t faction = in.Word();
    const uint32_t points = in.Word();
    GuildCliGuild* guild = GuildmsgRequire(guildId, 0x121);
    if (!guild)
        return 1;
    guild->faction = faction;
    guild->factionPoints = points;
    // The table is updated for any known guild, the faction message goes out for the own one.
    if (GuildmsgIsOwn(guildId)) {
        GuildCliFactionRec rec = {faction, points};
        GuildCliBroadcast(GUILD_UI_MSG_FACTION, &rec, {faction, points});
    }
    return 1;
}

int GuildmsgRecv124(const void* record, void*)
{
    return GuildmsgRecvValue(record, 0x124, &GuildCliGuild::m_value40, GUILD_UI_MSG_VALUE40);
}

int GuildmsgRecv125(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t guildId = in.Word();
    const uint32_t status = in.Word();
    GuildCliGuild* guild = GuildmsgRequire(guildId, 0x125);
    if (!guild)
        return 1;
    guild->status = status;
    // Unlike the value and faction messages, a status change is broadcast for every known guild,
    // so the record carries the guild id.
    GuildCliStatusRec rec = {guildId, status};
    GuildCliBroadcast(GUILD_UI_MSG_STATUS, &rec, {guildId, status});
    return 1;
}

int GuildmsgRecv12D(const void* record, void*)
{
    GuildCliContext* context = GuildCliGetContext();
    // Stored first, because the broadcast hands out the address of the context's own field.
    context->hallMapId = CGuildmsgReader(record).Word();
    GuildCliBroadcast(GUILD_UI_MSG_HALL_MAP, &context->hallMapId, {context->hallMapId});
    return 1;
}

int GuildmsgRecv12F(const void* record, void*)
{
    return GuildmsgRecvValue(record, 0x12f, &GuildCliGuild::m_value112, GUILD_UI_MSG_VALUE112);
}

int GuildmsgRecv130(const void*, void*)
{
    // Goes further than 0x118: the largest value and the invitations are dropped as well, then the
    // same UI message reports it.
    GuildmsgClearOwn();
    GuildCliGetContext()->m_maxValue = 0;
    GuildCliInvitesClear();
    GuildCliBroadcast(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, {});
    return 1;
}

int GuildmsgRecv133(const void*, void*)
{
    GuildCliBroadcast(GUILD_UI_MSG_DE, nullptr, {});
    return 1;
}

int GuildmsgRecv122(const void* record, void*)
{
    CGuildmsgReader in(record);
    const GuildCliKey key = in.Key();
    const char16_t* name = in.Text(GUILD_NAME_CHARS);
    const char16_t* tag = in.Text(GUILDMSG_TAG_CHARS);
    const char16_t* inviter = in.Text(GUILD_PLAYER_NAME_CHARS);
    const uint32_t valueA = in.Word();
    const uint32_t valueB = in.Word();
    // The kind is passed on unchecked; GuildCliInviteAdd refuses one out of range.
    GuildCliInviteAdd(key, name, tag, inviter, valueA, valueB, in.Word());
    return 1;
}

int GuildmsgRecv123(const void* record, void*)
{
    CGuildmsgReader in(record);
    const GuildCliKey key = in.Key();
    // Key and kind together pick the invitation, and one that is already gone is ignored.
    GuildCliInviteRemove(key, in.Word());
    return 1;
}

int GuildmsgRecv126(const void* record, void*)
{
    CGuildmsgReader in(record);
    const char16_t* name = in.Text(GUILD_PLAYER_NAME_CHARS);
    const char16_t* secondName = in.Text(GUILD_PLAYER_NAME_CHARS);
    const char16_t* thirdName = in.Text(GUILD_PLAYER_NAME_CHARS);
    const char16_t* note = in.Text(GUILD_NOTE_CHARS);
    in.Word(); // not read by the client
    const uint32_t minutes = in.Word();
    const uint32_t valueB = in.Word();
    const uint32_t online = in.Word();
    // The rank comes last in the record and is checked by GuildCliMemberAdd.
    GuildCliMemberAdd(name, secondName, thirdName, note, minutes, valueB, online, in.Word());
    return 1;
}

int GuildmsgRecv127(const void* record, void*)
{
    GuildCliMemberRemove(CGuildmsgReader(record).Text(GUILD_PLAYER_NAME_CHARS));
    return 1;
}

int GuildmsgRecv128(const void* record, void*)
{
    // One of four handlers that only stage a part of a member update. Nothing changes in the
    // member table until 0x129 brings the name; the flag tells GuildCliMemberApply which parts
    // arrived.
    GuildCliMemberUpdate* update = GuildCliMemberStage();
    GuildCliCopyText(update->secondName, GUILD_PLAYER_NAME_CHARS,
                     CGuildmsgReader(record).Text(GUILD_PLAYER_NAME_CHARS));
    update->flags |= GUILD_UPDATE_SECOND_NAME;
    return 1;
}

int GuildmsgRecv129(const void* record, void*)
{
    // Ends the staged sequence: for a note and a rank change the server sends 0x12a and 0x12c,
    // then 0x129 with the member's name.
    GuildCliMemberApply(CGuildmsgReader(record).Text(GUILD_PLAYER_NAME_CHARS));
    return 1;
}

int GuildmsgRecv12A(const void* record, void*)
{
    CGuildmsgReader in(record);
    in.Word(); // not read by the client
    // Sending the same part twice before 0x129 keeps the later one.
    GuildCliMemberUpdate* update = GuildCliMemberStage();
    GuildCliCopyText(update->note, GUILD_NOTE_CHARS, in.Text(GUILD_NOTE_CHARS));
    update->flags |= GUILD_UPDATE_NOTE;
    return 1;
}

int GuildmsgRecv12B(const void* record, void*)
{
    CGuildmsgReader in(record);
    const uint32_t minutes = in.Word();
    const uint32_t online = in.Word();
    // Minutes and online state share one flag, so they are applied as a pair.
    GuildCliMemberUpdate* update = GuildCliMemberStage();
    update->minutes = minutes;
    update->online = online;
    update->flags |= GUILD_UPDATE_MINUTES;
    return 1;
}

int GuildmsgRecv12C(const void* record, void*)
{
    const uint32_t rank = CGuildmsgReader(record).Word();
    // Tested before staging, so a bad rank neither creates a staged record nor sets its flag.
    // GuildCliMemberApply relies on this when it indexes the rank counts.
    if (!GuildmsgRankValid(rank, 0x12c))
        return 1;
    GuildCliMemberUpdate* update = GuildCliMemberStage();
    update->rank = rank;
    update->flags |= GUILD_UPDATE_RANK;
    return 1;
}

int GuildmsgRecv12E(const void* record, void*)
{
    CGuildmsgReader in(record);
    const char16_t* message = in.Text(GUILD_MOTD_CHARS);
    const char16_t* author = in.Text(GUILD_PLAYER_NAME_CHARS);
    GuildCliContext* context = GuildCliGetContext();
    GuildCliCopyText(context->motd, GUILD_MOTD_CHARS, message);
    GuildCliCopyText(context->motdAuthor, GUILD_PLAYER_NAME_CHARS, author);
    // An empty message is stored and broadcast but prints no chat line. The line is built from the
    // stored copies, which are already bounded.
    if (context->motd[0])
        CommCliShowCodedText(GUILD_MOTD_COMM_TYPE,
                             TextEncode(GUILD_MOTD_TEXT_ID, TEXT_PARAM_LITERAL_1,
                                        context->motdAuthor, TEXT_PARAM_LITERAL_2, context->motd,
                                        TEXT_PARAM_END));
    GuildCliMotdRec rec = {context->motd, GuildCliGetMotdAuthor()};
    // The word tells the observer whether there is a message (1) or it was emptied (0).
    GuildCliBroadcast(GUILD_UI_MSG_MOTD, &rec, {context->motd[0] ? 1u : 0u});
    return 1;
}

int GuildmsgRecv131(const void* record, void*)
{
    CGuildmsgReader in(record);
    GuildCliResultRec rec;
    rec.cookie = in.Word();
    rec.code = in.Word();
    // Uses the same UI message as the local refusals, so a window matches its cookie without
    // knowing whether the client or the server answered.
    GuildCliBroadcast(GUILD_UI_MSG_RESULT, &rec, {rec.cookie, rec.code});
    return 1;
}

int GuildmsgRecv132(const void* record, void*)
{
    const uint32_t value = CGuildmsgReader(record).Word();
    uint32_t& maxValue = GuildCliGetContext()->m_maxValue;
    // Keeps the largest value seen, while 0 resets it: receiving 5, 3, 0 leaves 5, 5, 0.
    maxValue = value ? std::max(maxValue, value) : 0;
    return 1;
}

} // namespace

// The id is pasted into the array's name, so a new request needs a DEF_GUILD_SEND_ array with that
// suffix, a row here and a higher GUILD_SEND_ROW_COUNT.
#define GUILDMSG_SEND(id) {DEF_GUILD_SEND_##id, arrsize(DEF_GUILD_SEND_##id)}
const MsgSendRow GUILD_SEND_ROWS[GUILD_SEND_ROW_COUNT] = {
    GUILDMSG_SEND(B1), GUILDMSG_SEND(B2), GUILDMSG_SEND(B3), GUILDMSG_SEND(B4),
    GUILDMSG_SEND(B5), GUILDMSG_SEND(B6), GUILDMSG_SEND(B7), GUILDMSG_SEND(B8),
    GUILDMSG_SEND(BA), GUILDMSG_SEND(B9), GUILDMSG_SEND(BB), GUILDMSG_SEND(BC),
    GUILDMSG_SEND(BD),
};
#undef GUILDMSG_SEND

// Ties the field list and the handler to one id suffix, so the two cannot be paired wrongly. With
// fewer rows than GUILD_RECV_ROW_COUNT the remaining ones would be empty.
#define GUILDMSG_RECV(id) {DEF_GUILD_RECV_##id, arrsize(DEF_GUILD_RECV_##id), GuildmsgRecv##id}
const MsgRecvRow GUILD_RECV_ROWS[GUILD_RECV_ROW_COUNT] = {
    GUILDMSG_RECV(115), GUILDMSG_RECV(116), GUILDMSG_RECV(119), GUILDMSG_RECV(11A),
    GUILDMSG_RECV(11C), GUILDMSG_RECV(11B), GUILDMSG_RECV(11E), GUILDMSG_RECV(11D),
    GUILDMSG_RECV(117), GUILDMSG_RECV(118), GUILDMSG_RECV(11F), GUILDMSG_RECV(120),
    GUILDMSG_RECV(121), GUILDMSG_RECV(124), GUILDMSG_RECV(125), GUILDMSG_RECV(12D),
    GUILDMSG_RECV(12F), GUILDMSG_RECV(130), GUILDMSG_RECV(133), GUILDMSG_RECV(122),
    GUILDMSG_RECV(123), GUILDMSG_RECV(126), GUILDMSG_RECV(127), GUILDMSG_RECV(128),
    GUILDMSG_RECV(129), GUILDMSG_RECV(12A), GUILDMSG_RECV(12B), GUILDMSG_RECV(12C),
    GUILDMSG_RECV(12E), GUILDMSG_RECV(131), GUILDMSG_RECV(132),
};
#undef GUILDMSG_RECV

void GuildCliRegisterTables()
{
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    // The first received message, 0x115, serves as the probe: if the channel already defines it,
    // the tables are in place and are not registered a second time.
    const bool registered = channel && MsgChannelGetRecvDef(channel, GUILD_RECV_ROWS[0].cmds[0]);
    // The channel is acquired just for the probe, so it is released before registering, whatever
    // the outcome.
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, GUILD_SEND_ROWS, GUILD_SEND_ROW_COUNT,
                           GUILD_RECV_ROWS, GUILD_RECV_ROW_COUNT);
}

void GuildCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    // Builds the mirror image for the other end of the connection: what the client receives is
    // sent here, and what it sends is received. The definitions are shared, so both ends agree on
    // every layout.
    MsgSendRow send[GUILD_RECV_ROW_COUNT];
    for (unsigned i = 0; i < GUILD_RECV_ROW_COUNT; ++i)
        send[i] = {GUILD_RECV_ROWS[i].cmds, GUILD_RECV_ROWS[i].count};
    MsgRecvRow recv[GUILD_SEND_ROW_COUNT];
    // Every request goes to the one dispatch procedure, which has to tell them apart itself.
    for (unsigned i = 0; i < GUILD_SEND_ROW_COUNT; ++i)
        recv[i] = {GUILD_SEND_ROWS[i].cmds, GUILD_SEND_ROWS[i].count, dispatch};
    MsgChannelRegister(channelKey, owner, send, GUILD_RECV_ROW_COUNT, recv, GUILD_SEND_ROW_COUNT);
}

void GuildCliSetConnectionProc(MsgConn* (*connection)())
{
    // Null restores the default, so GuildCliSend can call the pointer without a test.
    s_guildmsgConnection = connection ? connection : GcApiGetGameConnection;
}

void GuildCliSetAuthConnectProc(void (*connect)())
{
    // Null is kept here and means that no log-in connection is opened; the 0x11b handler tests for
    // it.
    s_guildmsgAuthConnect = connect;
}

void GuildCliSend(const void* record, unsigned bytes)
{
    // Without a connection the record is dropped silently, with no result message for its cookie.
    if (MsgConn* conn = s_guildmsgConnection())
        MsgConnSend(conn, bytes, record);
}

// -- Requests -----------------------------------------------------------------

namespace {

// Passes every rank, 0 included, since ranks are unsigned.
const uint32_t GUILDMSG_RANK_ANY = 0;
const uint32_t GUILDMSG_RANK_OFFICER = 4; // 4 or 5

bool GuildmsgSendName(uint32_t id, uint32_t least, const char16_t* name, uint32_t cookie)
{
    // A refused rank stops the chain before a record is built; the refusal has then already been
    // broadcast with the cookie.
    return GuildmsgRankAllows(least, cookie) &&
           CGuildmsgRequest(id, cookie).Text(name, GUILD_PLAYER_NAME_CHARS).Send();
}

bool GuildmsgSendInviteAnswer(uint32_t id, uint32_t index, uint32_t cookie)
{
    // The index is the one from the invitation's UI message and may have been freed since. The
    // window then gets a result for its cookie instead of silence.
    const GuildCliInvitation* invite = GuildCliGetInvite(index);
    if (!invite) {
        GuildCliResultRec rec = {cookie, GUILD_RESULT_NO_INVITE};
        GuildCliBroadcast(GUILD_UI_MSG_RESULT, &rec, {cookie, rec.code});
        return false;
    }
    // The server knows the invitation by key and kind, not by the client's index. The local entry
    // stays until it is removed or cleared separately.
    return CGuildmsgRequest(id, cookie).Key(invite->key).Word(invite->kind).Send();
}

} // namespace

bool GuildCliRequestB1(const char16_t* name, uint32_t cookie)
{
    return GuildmsgSendName(0xb1, GUILD_RANK_LEADER, name, cookie);
}

bool GuildCliRequestB2(const char16_t* name, uint32_t cookie)
{
    return GuildmsgSendName(0xb2, GUILD_RANK_LEADER, name, cookie);
}

bool GuildCliInvite(const char16_t* name, uint32_t kind, uint32_t cookie)
{
    // A wrong kind is only logged; no result is broadcast, so the caller has to look at the return
    // value.
    if (kind >= GUILD_INVITE_KINDS) {
        LOG_AT(1, "Guild: invitation of kind %u not sent", kind);
        return false;
    }
    // Kind 0 needs the leader's rank, the other kinds rank 4.
    const uint32_t least = kind == 0 ? GUILD_RANK_LEADER : GUILDMSG_RANK_OFFICER;
    // A guild name fills the field; a player's name is shorter.
    const unsigned bound = kind == 0 ? GUILD_NAME_CHARS : GUILD_PLAYER_NAME_CHARS;
    // The text field is GUILD_NAME_CHARS wide for every kind, as the 0xb3 definition demands; the
    // bound only limits how much of it is used.
    return GuildmsgRankAllows(least, cookie) &&
           CGuildmsgRequest(0xb3, cookie).Text(name, GUILD_NAME_CHARS, bound).Word(kind).Send();
}

bool GuildCliAcceptInvite(uint32_t index, uint32_t cookie)
{
    return GuildmsgSendInviteAnswer(0xb4, index, cookie);
}

bool GuildCliDeclineInvite(uint32_t index, uint32_t cookie)
{
    return GuildmsgSendInviteAnswer(0xb5, index, cookie);
}

bool GuildCliRequestB6(const char16_t* name, uint32_t cookie)
{
    return GuildmsgSendName(0xb6, GUILDMSG_RANK_OFFICER, name, cookie);
}

bool GuildCliRequestB7(uint32_t value, uint32_t cookie)
{
    // The wire field has two bytes, so higher bits are cut: 0x12345 goes out as 0x2345.
    return GuildmsgRankAllows(GUILD_RANK_LEADER, cookie) &&
           CGuildmsgRequest(0xb7, cookie).Word(value & 0xffff).Send();
}

bool GuildCliRequestB8(const char16_t* name, uint32_t cookie)
{
    return GuildmsgSendName(0xb8, GUILDMSG_RANK_OFFICER, name, cookie);
}

bool GuildCliRequestB9(uint32_t cookie)
{
    return GuildmsgRankAllows(GUILDMSG_RANK_ANY, cookie) && CGuildmsgRequest(0xb9, cookie).Send();
}

bool GuildCliRequestBA(uint32_t cookie)
{
    // Equal ids stop the request with neither a message nor a result, so the own guild cannot send
    // it while it heads the alliance. There is no rank rule here.
    if (GuildCliGetAllianceHeadId() == GuildCliGetPlayerGuildId())
        return false;
    return CGuildmsgRequest(0xba, cookie).Send();
}

bool GuildCliRequestBB(const char16_t* name, uint32_t cookie)
{
    return GuildmsgSendName(0xbb, GUILDMSG_RANK_OFFICER, name, cookie);
}

bool GuildCliSetMotd(const char16_t* text, uint32_t cookie)
{
    // The stored message is not changed here; it follows when the server sends 0x12e.
    return GuildmsgRankAllows(GUILDMSG_RANK_OFFICER, cookie) &&
           CGuildmsgRequest(0xbc, cookie).Text(text, GUILD_MOTD_CHARS).Send();
}

bool GuildCliRequestBD(uint32_t kind, const char16_t* name, uint32_t cookie)
{
    // Accepts just 0 and 2, and a kind of 1 is logged and refused without a result message.
    if (kind != 0 && kind != 2) {
        LOG_AT(1, "Guild: request 0xbd of kind %u not sent", kind);
        return false;
    }
    // The kind goes before the name here, the reverse of 0xb3, to match the order in
    // DEF_GUILD_SEND_BD.
    return GuildmsgRankAllows(GUILDMSG_RANK_OFFICER, cookie) &&
           CGuildmsgRequest(0xbd, cookie).Word(kind).Text(name, GUILD_NAME_CHARS).Send();
}
