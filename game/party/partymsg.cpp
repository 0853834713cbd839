/*
 * Translates between flat message records and calls with typed arguments, in both directions. On
 * the way in, a stub walks the record with CPartyMsgReader and passes the fields to one handler of
 * the party client or the party search; stubs that need no fields ignore the record. On the way
 * out, a builder puts the message id in the first word, the fields after it, and hands the whole
 * record to PartyCliSend. The order of the reads and the order of the struct members are the
 * message layouts themselves, so neither can be rearranged freely. No state is kept here between
 * messages.
 */
#include "game/party/partymsg.h"

#include "game/party/partycliint.h"

#include <cstring>
#include <initializer_list>

namespace {

const unsigned PARTY_TEXT_CHARS = 122; // coded texts of the server
const unsigned PARTY_FORMATION_VALUES = 16;
const unsigned PARTY_FORMATION_TRIPLES = 16;

// Reads the fields of a decoded record in order: each scalar a 32-bit word,
// a text its whole field width.
class CPartyMsgReader
{
  public:
    // Starts behind the record's first word, the place that holds the message id in the outgoing
    // records, so the first read gives the first field.
    explicit CPartyMsgReader(const void* record)
        : m_at(static_cast<const uint8_t*>(record) + sizeof(uint32_t))
    {
    }
    uint32_t Word()
    {
        uint32_t value;
        // Copied bytewise because m_at has no promised alignment: a text of an odd number of units
        // leaves it off a 4-byte boundary.
        std::memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // Gives a pointer into the record, not a copy, so it is good while the record lives. The
    // cursor moves by the full field width however short the text is: 122 units move it 244 bytes,
    // which puts the next read on the next field.
    const char16_t* Text(unsigned chars)
    {
        const char16_t* text = reinterpret_cast<const char16_t*>(m_at);
        m_at += chars * sizeof(char16_t);
        return text;
    }
    const uint8_t* Bytes(unsigned bytes)
    {
        const uint8_t* data = m_at;
        m_at += bytes;
        return data;
    }

  private:
    const uint8_t* m_at;
};

// A text field of the record: at most chars - 1 units and the terminator.
void PartyMsgCopyText(char16_t* field, unsigned chars, const char16_t* text)
{
    // The bound n + 1 < chars keeps one unit free for the terminator: with chars 20 the loop stops
    // at n = 19 at the latest. A null text copies nothing and leaves a zeroed field.
    unsigned n = 0;
    if (text)
        for (; n + 1 < chars && text[n]; ++n)
            field[n] = text[n];
    // Clears the whole rest of the field, not just one terminator. The builders do not initialise
    // their records, so a short text would otherwise send leftover stack bytes.
    std::memset(field + n, 0, (chars - n) * sizeof(char16_t));
}

// A message of integer fields only.
void PartyMsgSendWords(std::initializer_list<uint32_t> words)
{
    // The list's words lie in one contiguous array, so it is already the record: the id first,
    // then the fields. Four words, as in PartyMsgSendTravel, make 16 bytes.
    PartyCliSend(words.begin(), unsigned(words.size() * sizeof(uint32_t)));
}

} // namespace

// Received messages.

int PartyMsgRecv1B1(const void* record, void*)
{
    CPartyMsgReader in(record);
    // Read into a local first because C++ leaves the order in which arguments are evaluated open:
    // two reads in one call could swap the fields. The stubs therefore keep at most one read, the
    // last, in the argument list.
    const uint32_t party = in.Word();
    PartyCliOnOwnParty(party, in.Word());
    return 1;
}

namespace {

// Shared by 0x1b2 and 0x1b4, whose records have the same layout; they differ in notify, true for
// the first and false for the second. A field added to one message has to be added to both or the
// stubs parted.
int PartyMsgRecvBattle(const void* record, bool notify)
{
    CPartyMsgReader in(record);
    const uint32_t index = in.Word();
    const uint32_t kind = in.Word();
    const char16_t* name = in.Text(PARTY_BATTLE_NAME_CHARS);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    PartyCliOnBattleAdd(index, kind, name, value1, value2, in.Word(), notify);
    return 1;
}

} // namespace

int PartyMsgRecv1B2(const void* record, void*)
{
    return PartyMsgRecvBattle(record, true);
}

int PartyMsgRecv1B3(const void*, void*)
{
    PartyCliOnBattlesClear();
    return 1;
}

int PartyMsgRecv1B4(const void* record, void*)
{
    return PartyMsgRecvBattle(record, false);
}

int PartyMsgRecv1B5(const void*, void*)
{
    PartyCliOnBattlesChanged();
    return 1;
}

int PartyMsgRecv1B6(const void* record, void*)
{
    PartyCliOnBattleRemove(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1B7(const void* record, void*)
{
    PartyCliOnBattleStatus(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1B8(const void*, void*)
{
    PartyCliOnBattleActive(true);
    return 1;
}

int PartyMsgRecv1B9(const void*, void*)
{
    PartyCliOnBattleActive(false);
    return 1;
}

int PartyMsgRecv1BA(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t value = in.Word();
    const uint32_t flag = in.Word();
    PartyCliOnNotice(value, flag, in.Text(PARTY_TEXT_CHARS));
    return 1;
}

int PartyMsgRecv1BB(const void* record, void*)
{
    PartyCliOnRequestStatus(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1BC(const void* record, void*)
{
    PartyCliOnFlags2(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1BD(const void* record, void*)
{
    PartyCliOnMissionFlag(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1BE(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    const uint32_t agent = in.Word();
    const char16_t* name = in.Text(PARTY_HENCHMAN_NAME_CHARS);
    const uint32_t value1 = in.Word();
    PartyCliOnHenchmanAdd(party, agent, name, value1, in.Word());
    return 1;
}

int PartyMsgRecv1BF(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    PartyCliOnHenchmanRemove(party, in.Word());
    return 1;
}

int PartyMsgRecv1C0(const void* record, void*)
{
    PartyCliOnHenchmenClear(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1C1(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    const uint32_t owner = in.Word();
    const uint32_t hero = in.Word();
    const uint32_t value1 = in.Word();
    PartyCliOnHeroAdd(party, owner, hero, value1, in.Word());
    return 1;
}

int PartyMsgRecv1C2(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    const uint32_t value = in.Word();
    PartyCliOnHeroRemove(party, value, in.Word());
    return 1;
}

int PartyMsgRecv1C3(const void* record, void*)
{
    PartyCliOnLink(CPartyMsgReader(record).Word(), PARTY_LINK_OUTGOING);
    return 1;
}

int PartyMsgRecv1C4(const void* record, void*)
{
    PartyCliOnLink(CPartyMsgReader(record).Word(), PARTY_LINK_INCOMING);
    return 1;
}

int PartyMsgRecv1C5(const void* record, void*)
{
    // Four messages end a link: 0x1c5 and 0x1c8 an outgoing one, 0x1c6 and 0x1c7 an incoming one.
    // The last argument tells the two of a pair apart, so the handler can treat them differently.
    PartyCliOnUnlink(CPartyMsgReader(record).Word(), PARTY_LINK_OUTGOING, PARTY_UNLINK_OUTGOING);
    return 1;
}

int PartyMsgRecv1C6(const void* record, void*)
{
    PartyCliOnUnlink(CPartyMsgReader(record).Word(), PARTY_LINK_INCOMING, PARTY_UNLINK_INCOMING);
    return 1;
}

int PartyMsgRecv1C7(const void* record, void*)
{
    PartyCliOnUnlink(CPartyMsgReader(record).Word(), PARTY_LINK_INCOMING, PARTY_UNLINK_INCOMING_2);
    return 1;
}

int PartyMsgRecv1C8(const void* record, void*)
{
    PartyCliOnUnlink(CPartyMsgReader(record).Word(), PARTY_LINK_OUTGOING, PARTY_UNLINK_OUTGOING_2);
    return 1;
}

int PartyMsgRecv1C9(const void* record, void*)
{
    PartyCliOnLeader(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1CA(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    const uint32_t player = in.Word();
    PartyCliOnPlayerAdd(party, player, in.Word());
    return 1;
}

namespace {

// The record holds just the party and the player. Which flag changes, which way, and the UI
// message that goes with it are fixed by the stub that calls, that is, by the message id.
int PartyMsgRecvPlayerFlag(const void* record, uint32_t flag, bool on, uint32_t msgId)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    PartyCliOnPlayerFlag(party, in.Word(), flag, on, msgId);
    return 1;
}

} // namespace

int PartyMsgRecv1CB(const void* record, void*)
{
    return PartyMsgRecvPlayerFlag(record, PARTY_PLAYER_FLAG4, false, PARTY_UI_MSG_PLAYER_FLAG4_OFF);
}

int PartyMsgRecv1CC(const void* record, void*)
{
    return PartyMsgRecvPlayerFlag(record, PARTY_PLAYER_FLAG4, true, PARTY_UI_MSG_PLAYER_FLAG4_ON);
}

// The on and off order is reversed against the pair above: 0x1cb clears and 0x1cc sets, but 0x1cd
// sets and 0x1ce clears.
int PartyMsgRecv1CD(const void* record, void*)
{
    return PartyMsgRecvPlayerFlag(record, PARTY_PLAYER_READY, true, PARTY_UI_MSG_PLAYER_READY);
}

int PartyMsgRecv1CE(const void* record, void*)
{
    return PartyMsgRecvPlayerFlag(record, PARTY_PLAYER_READY, false, PARTY_UI_MSG_PLAYER_UNREADY);
}

int PartyMsgRecv1CF(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    PartyCliOnPlayerRemove(party, in.Word());
    return 1;
}

int PartyMsgRecv1D0(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    const uint32_t player = in.Word();
    // Unlike the other player flags, the direction comes in the record: a nonzero third word sets
    // the flag, 0 clears it, and both use the same UI message.
    PartyCliOnPlayerFlag(party, player, PARTY_PLAYER_MEMBER, in.Word() != 0,
                         PARTY_UI_MSG_PLAYER_MEMBER);
    return 1;
}

int PartyMsgRecv1D1(const void* record, void*)
{
    PartyCliOnDescribeStart(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1D2(const void* record, void*)
{
    PartyCliOnDescribeEnd(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1D4(const void*, void*)
{
    PartyCliOnFlag100();
    return 1;
}

int PartyMsgRecv1D5(const void* record, void*)
{
    PartyCliOnA1Status(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1D6(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t valueCount = in.Word();
    // The record holds the full 16 slots whatever the count says, so the whole field is copied and
    // the cursor lands on the second count: 4 bytes of id, 4 of count and 16 * 2 of values put it
    // at byte 40. The arrays are locals, gone when the stub returns, so the handler must copy what
    // it keeps.
    uint16_t values[PARTY_FORMATION_VALUES];
    std::memcpy(values, in.Bytes(sizeof(values)), sizeof(values));
    const uint32_t tripleCount = in.Word();
    PartyCliTriple triples[PARTY_FORMATION_TRIPLES];
    std::memcpy(triples, in.Bytes(sizeof(triples)), sizeof(triples));
    // The decoder keeps both counts within their fields' bounds.
    PartyCliOnFormations(values, valueCount, triples, tripleCount);
    return 1;
}

int PartyMsgRecv1D7(const void*, void*)
{
    PartyCliOnObserveOffered();
    return 1;
}

int PartyMsgRecv1D8(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t state = in.Word();
    const uint32_t flag = in.Word();
    PartyCliOnGameState(state, flag, in.Text(PARTY_TEXT_CHARS));
    return 1;
}

int PartyMsgRecv1D9(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t party = in.Word();
    PartyCliOnPartyValue(party, in.Word());
    return 1;
}

int PartyMsgRecv1DA(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t from = in.Word();
    PartySearchOnAsk(from, in.Word());
    return 1;
}

int PartyMsgRecv1DB(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t from = in.Word();
    PartySearchOnUnask(from, in.Word());
    return 1;
}

int PartyMsgRecv1DC(const void* record, void*)
{
    CPartyMsgReader in(record);
    // The fields are read in record order, which is not the order of their letters: the counts
    // follow valueE, and both texts stand between countB and valueF. Moving an assignment would
    // shift the fields after it.
    PartySearchListing listing{};
    listing.id = in.Word();
    listing.kind = in.Word();
    listing.valueC = in.Word();
    listing.valueD = in.Word();
    listing.valueE = in.Word();
    listing.countA = in.Word();
    listing.countB = in.Word();
    // The listing holds its texts itself, so they are copied out of the record. PartyMsgCopyText
    // also ends a text that fills its field to the last unit, at the cost of that unit.
    PartyMsgCopyText(listing.name, PARTY_LISTING_NAME_CHARS, in.Text(PARTY_LISTING_NAME_CHARS));
    PartyMsgCopyText(listing.text, PARTY_LISTING_TEXT_CHARS, in.Text(PARTY_LISTING_TEXT_CHARS));
    listing.valueF = in.Word();
    listing.valueG = in.Word();
    listing.valueH = in.Word();
    listing.valueI = in.Word();
    PartySearchOnListing(listing);
    return 1;
}

int PartyMsgRecv1DD(const void* record, void*)
{
    PartySearchOnOwnListing(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1DE(const void* record, void*)
{
    PartySearchOnListingRemove(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1DF(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t id = in.Word();
    const uint32_t d = in.Word();
    PartySearchOnListingValues(id, d, in.Word());
    return 1;
}

int PartyMsgRecv1E0(const void* record, void*)
{
    CPartyMsgReader in(record);
    const uint32_t id = in.Word();
    const uint32_t a = in.Word();
    PartySearchOnListingCounts(id, a, in.Word());
    return 1;
}

int PartyMsgRecv1E1(const void* record, void*)
{
    PartyCliOnJoinStatus(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1E2(const void* record, void*)
{
    // The handler gets the text inside the record, without a copy or a cut.
    PartyCliOnJoinText(CPartyMsgReader(record).Text(PARTY_TEXT_CHARS));
    return 1;
}

int PartyMsgRecv1E3(const void* record, void*)
{
    PartyCliOnJoinResult(CPartyMsgReader(record).Word());
    return 1;
}

int PartyMsgRecv1E4(const void* record, void*)
{
    PartyCliOnResult(CPartyMsgReader(record).Word());
    return 1;
}

// Sent messages.

void PartyMsgSendBattleRequest()
{
    PartyMsgSendWords({0x96});
}

void PartyMsgSendBattleCancel()
{
    PartyMsgSendWords({0x97});
}

void PartyMsgSendFormationsRequest()
{
    PartyMsgSendWords({0x98});
}

void PartyMsgSendMissionFlag(uint32_t on)
{
    PartyMsgSendWords({0x99, on});
}

void PartyMsgSendAccept(uint32_t partyId)
{
    PartyMsgSendWords({0x9a, partyId});
}

void PartyMsgSendCancelOutgoing(uint32_t partyId)
{
    PartyMsgSendWords({0x9b, partyId});
}

void PartyMsgSendDecline(uint32_t partyId)
{
    PartyMsgSendWords({0x9c, partyId});
}

void PartyMsgSendInvitePlayer(uint32_t playerId)
{
    PartyMsgSendWords({0x9d, playerId});
}

void PartyMsgSendInviteAgent(uint32_t agentId)
{
    PartyMsgSendWords({0x9e, agentId});
}

void PartyMsgSendInviteByName(const char16_t* name)
{
#pragma pack(push, 1)
    // The field has a fixed width, so the message is 4 + 20 * 2 = 44 bytes for a short name as for
    // a long one. Packing keeps padding out of the layout.
    struct
    {
        uint32_t id;
        char16_t name[PARTY_INVITE_NAME_CHARS];
    } msg;
#pragma pack(pop)
    msg.id = 0x9f;
    PartyMsgCopyText(msg.name, PARTY_INVITE_NAME_CHARS, name);
    PartyCliSend(&msg, sizeof(msg));
}

void PartyMsgSendLeave()
{
    PartyMsgSendWords({0xa0});
}

void PartyMsgSendA1()
{
    PartyMsgSendWords({0xa1});
}

void PartyMsgSendJoinBattle(uint32_t battleIndex, const char16_t* text)
{
#pragma pack(push, 1)
    struct
    {
        uint32_t id;
        uint32_t battleIndex;
        char16_t text[PARTY_JOIN_TEXT_CHARS];
    } msg;
#pragma pack(pop)
    msg.id = 0xa2;
    msg.battleIndex = battleIndex;
    PartyMsgCopyText(msg.text, PARTY_JOIN_TEXT_CHARS, text);
    PartyCliSend(&msg, sizeof(msg));
}

void PartyMsgSendTravelAny(uint32_t value)
{
    PartyMsgSendWords({0xa3, value});
}

void PartyMsgSendTravel(uint32_t mission, uint32_t value, uint32_t value2)
{
    PartyMsgSendWords({0xa4, mission, value, value2});
}

void PartyMsgSendObserve()
{
    PartyMsgSendWords({0xa5});
}

void PartyMsgSendHenchmanAdd(uint32_t agentId)
{
    PartyMsgSendWords({0xa6, agentId});
}

void PartyMsgSendHenchmanKick(uint32_t agentId)
{
    PartyMsgSendWords({0xa7, agentId});
}

void PartyMsgSendInviteListing(uint32_t value, const char16_t* name, uint32_t listingId)
{
#pragma pack(push, 1)
    // The name stands before the last field, so its fixed width is what keeps listingId in place:
    // 4 + 4 + 32 * 2 = byte 72, in a message of 76 bytes.
    struct
    {
        uint32_t id;
        uint32_t value;
        char16_t name[PARTY_LISTING_INVITE_NAME_CHARS];
        uint32_t listingId;
    } msg;
#pragma pack(pop)
    msg.id = 0xa8;
    msg.value = value;
    PartyMsgCopyText(msg.name, PARTY_LISTING_INVITE_NAME_CHARS, name);
    msg.listingId = listingId;
    PartyCliSend(&msg, sizeof(msg));
}

void PartyMsgSendSearchRequest()
{
    PartyMsgSendWords({0xa9});
}

void PartyMsgSendListingRequest(uint32_t listingId)
{
    PartyMsgSendWords({0xaa, listingId});
}

void PartyMsgSendListingAnswer(uint32_t listingId)
{
    PartyMsgSendWords({0xab, listingId});
}

void PartyMsgSendListingPost(uint32_t value)
{
    PartyMsgSendWords({0xac, value});
}

void PartyMsgSendPlayerRequest(uint32_t value)
{
    PartyMsgSendWords({0xad, value});
}

void PartyMsgSendDestination(uint32_t kind, const uint32_t destination[PARTY_DESTINATION_WORDS],
                             uint32_t value)
{
    switch (kind) {
        case 0: {
#pragma pack(push, 1)
            struct
            {
                uint32_t id;
                uint8_t head[16];
                uint32_t value;
            } msg;
#pragma pack(pop)
            msg.id = 0xae;
            // The size comes from the field because destination is a pointer here, despite its
            // array form, and its sizeof would be that of a pointer. The 16 bytes are words 0 to
            // 3.
            std::memcpy(msg.head, destination, sizeof(msg.head));
            msg.value = value;
            PartyCliSend(&msg, sizeof(msg));
            break;
        }
        case 1:
            // The words go out in the order 6, 7, 4, 5. Of word 5 just the low byte is kept,
            // though it still fills a whole word: 0x1234 is sent as 0x34.
            PartyMsgSendWords({0xaf, destination[6], destination[7], destination[4],
                               destination[5] & 0xff, value});
            break;
        case 2:
            // The destination is not read for this kind, so its contents do not matter.
            PartyMsgSendWords({0xb0, value});
            break;
        default:
            break;
    }
}
