// The party client's requests and the texts of its status codes.
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycliint.h"
#include "game/party/partymsg.h"

#include <cstring>

namespace {

const uint32_t TS = TEXT_STRING_NONE;
// Indexed by status code, eight codes to a row; the trailing number is the row's first code. Code
// 42 is thus the third entry of the row marked 40, text 2599. TS marks a code without a text, such
// as 2 or 33. An entry put in or taken out in the middle shifts the texts of the codes after it.
const uint32_t PARTY_STATUS_TEXTS[PARTY_STATUS_CODES] = {
    59896, 63117, TS,    2582,  2583,  2584,  62668, 55090, // 0
    55091, 2585,  2587,  2588,  2589,  62670, 2590,  2591,  // 8
    59836, 59837, 61676, 59897, 64065, 64066, 64067, 61677, // 16
    59898, 59838, 59899, 61678, 59900, 64903, 68607, 80958, // 24
    2592,  TS,    2593,  2594,  2595,  2596,  2597,  2598,  // 32
    TS,    TS,    2599,  2600,  75274, 77637, 2601,  2602,  // 40
    2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,  // 48
    2611,  2612,  2613,  2614,  2615,  57807, 57808, 2616,  // 56
    51802, 2617,  51803, 2618,  57809, 2619,  82876, 83575, // 64
    83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156, // 72
    33746, 2620,  2621,  2622,  2623,  2624,  2625,  51804, // 80
};
const uint32_t PARTY_STATUS_TEXT_NOT_NOW = 2599;
const uint32_t PARTY_STATUS_TEXT_70_PARAM = 82779;
const unsigned PARTY_INVITE_NAME_KEPT = PARTY_INVITE_NAME_CHARS - 1;
const unsigned PARTY_JOIN_TEXT_KEPT = PARTY_JOIN_TEXT_CHARS - 1;
const uint32_t PARTY_JOIN_STATUS_KIND = 8;

// The n-th word (from 1) of the current mission's row; 0 without a mission.
uint32_t PartyCliMissionWord(unsigned n)
{
    const uint32_t mission = MissionCliGetMapId();
    if (mission >= MISSIONS)
        return 0;
    // n counts from 1, so it must not be 0. The row is read as raw words by byte offset, whatever
    // fields it declares: word 13 lies at (13 - 1) * 4 = byte 48.
    uint32_t word;
    std::memcpy(&word,
                reinterpret_cast<const uint8_t*>(ConstMissionGetClientData(mission)) +
                    (n - 1) * sizeof(uint32_t),
                sizeof(word));
    return word;
}

// Reports a refusal of the join, travel and observe family.
void PartyCliPostJoinStatus(uint32_t code)
{
    PartyCliClient()->flags &= ~PARTY_FLAG_JOIN_WAIT;
    const PartyCliJoinStatusRec rec{code, PARTY_JOIN_STATUS_KIND, PartyCliStatusText(code)};
    PartyCliBroadcast(PARTY_UI_MSG_JOIN_STATUS, &rec, sizeof(rec));
}

// The own party is named by the server before any request makes sense; a
// request without it is refused quietly.
bool PartyCliHasOwnParty(const char* request)
{
    if (PartyCliClient()->m_partyClient)
        return true;
    LOG_AT(1, "Party: %s without an own party refused", request);
    return false;
}

// The code of a leader's request: 2 while one waits, else 42 when blocked,
// else 80 for the leader and 55 for the others.
uint32_t PartyCliLeaderCode(bool blocked)
{
    // The first match wins, so the order decides what a player is told: a member who is not the
    // leader gets 42 while the request is blocked, and 55 once it is not.
    const uint32_t flags = PartyCliClient()->flags;
    if (flags & PARTY_FLAG_WAITING)
        return PARTY_STATUS_WAITING;
    if (blocked)
        return PARTY_STATUS_NOT_NOW;
    return (flags & PARTY_FLAG_LEADER) ? PARTY_STATUS_ACCEPTED : PARTY_STATUS_NOT_LEADER;
}

uint32_t PartyCliBattleRequest(bool cancel)
{
    PartyClient* client = PartyCliClient();
    if (!PartyCliHasOwnParty("battle request"))
        return PARTY_STATUS_NOT_NOW;
    const bool active = client->flags & PARTY_FLAG_BATTLE_ACTIVE;
    // What blocks the request flips with its direction: a new request needs the active flag clear,
    // a cancel needs it set. With the flag set and nothing waiting, the leader gets 42 for a
    // request and 80 for a cancel.
    const uint32_t code = PartyCliLeaderCode(cancel ? !active : active);
    if (code != PARTY_STATUS_ACCEPTED) {
        PartyCliPostRequestStatus(code);
        return code;
    }
    if (cancel)
        PartyMsgSendBattleCancel();
    else
        PartyMsgSendBattleRequest();
    client->flags |= PARTY_FLAG_BATTLE_WAIT;
    return code;
}

// The party test comes first, so a missing party is logged under the request's name; a player who
// is not the leader is turned away with just false.
bool PartyCliLeaderRequest(const char* request)
{
    return PartyCliHasOwnParty(request) && PartyCliIsLeader();
}

bool PartyCliInList(const std::vector<uint32_t>& list, uint32_t partyId)
{
    for (uint32_t id : list)
        if (id == partyId)
            return true;
    return false;
}

} // namespace

const char16_t* PartyCliStatusText(uint32_t code)
{
    // Codes past the table have no text of their own: they read as code 42.
    const uint32_t textId = code < PARTY_STATUS_CODES ? PARTY_STATUS_TEXTS[code] : TS;
    // A slot holding TS and a code past the table meet here. Code 2 has such a slot, so it gives
    // text 2599, as code 42 does.
    if (textId == TS)
        return TextEncodeId(PARTY_STATUS_TEXT_NOT_NOW);
    switch (code) {
        case 46:
        case 47:
            return TextEncode(textId, TEXT_PARAM_NUMBER_1, PartyCliMissionWord(13),
                              TEXT_PARAM_NUMBER_2, PartyCliMissionWord(14), TEXT_PARAM_END);
        // The number is a difference: if word 8 holds 12 and word 9 holds 4, the text gets 8.
        case 68:
            return TextEncode(textId, TEXT_PARAM_NUMBER_1,
                              PartyCliMissionWord(8) - PartyCliMissionWord(9), TEXT_PARAM_END);
        case 70: {
            const char16_t* inner = TextEncodeId(PARTY_STATUS_TEXT_70_PARAM);
            return TextEncode(textId, TEXT_PARAM_CODED_1, inner, TEXT_PARAM_END);
        }
        default:
            return TextEncodeId(textId);
    }
}

uint32_t PartyCliRequestBattle()
{
    return PartyCliBattleRequest(false);
}

uint32_t PartyCliCancelBattle()
{
    return PartyCliBattleRequest(true);
}

void PartyCliRequestFormations()
{
    PartyCliContext* context = PartyCliGetContext();
    // Bit 0 of listFlags decides the source: set, the stored lists are broadcast during this call;
    // clear, a request goes out and the lists come later through PartyMsgRecv1D6.
    if (!(context->listFlags & 1)) {
        PartyMsgSendFormationsRequest();
        return;
    }
    // The record points into the context's lists and gives element counts, not bytes, so a
    // listener that keeps the data has to copy it.
    const PartyCliFormationsRec rec{
        context->formationValues.data(), uint32_t(context->formationValues.size()),
        context->formationTriples.data(), uint32_t(context->formationTriples.size())};
    PartyCliBroadcast(PARTY_UI_MSG_FORMATIONS, &rec, sizeof(rec));
}

void PartyCliSetMissionFlag(bool on)
{
    if (!PartyCliHasOwnParty("mission flag"))
        return;
    PartyClient* client = PartyCliClient();
    // The local flag changes at once, without waiting for the server. There is no leader test, so
    // other members may change it too.
    client->flags = on ? client->flags | PARTY_FLAG_MISSION : client->flags & ~PARTY_FLAG_MISSION;
    PartyMsgSendMissionFlag(on);
}

bool PartyCliAcceptIncoming(uint32_t partyId)
{
    // The id must be in the incoming list, so a party that has not asked gets no answer. True
    // means the message was sent, not that the server agreed.
    if (!PartyCliLeaderRequest("accept") || !PartyCliInList(PartyCliClient()->incoming, partyId))
        return false;
    PartyMsgSendAccept(partyId);
    return true;
}

bool PartyCliDeclineIncoming(uint32_t partyId)
{
    if (!PartyCliLeaderRequest("decline") || !PartyCliInList(PartyCliClient()->incoming, partyId))
        return false;
    PartyMsgSendDecline(partyId);
    return true;
}

bool PartyCliCancelOutgoing(uint32_t partyId)
{
    if (!PartyCliLeaderRequest("cancel") || !PartyCliInList(PartyCliClient()->outgoing, partyId))
        return false;
    PartyMsgSendCancelOutgoing(partyId);
    return true;
}

bool PartyCliInvitePlayer(uint32_t playerId)
{
    if (!PartyCliLeaderRequest("invite"))
        return false;
    PartyMsgSendInvitePlayer(playerId);
    return true;
}

bool PartyCliInviteAgent(uint32_t agentId)
{
    if (!PartyCliLeaderRequest("invite"))
        return false;
    PartyMsgSendInviteAgent(agentId);
    return true;
}

bool PartyCliInviteByName(const char16_t* name)
{
    if (!PartyCliLeaderRequest("invite"))
        return false;
    // A longer name is cut to 19 units by the builder, not refused. The assert breaks the build
    // when the field width changes, so the limit cannot shift unnoticed.
    static_assert(PARTY_INVITE_NAME_KEPT == 19);
    PartyMsgSendInviteByName(name);
    return true;
}

bool PartyCliLeave()
{
    if (!PartyCliHasOwnParty("leave"))
        return false;
    const PartyCliParty* own = PartyCliClient()->m_partyClient;
    // Players, heroes and henchmen count alike: one player alone gives 1 and cannot leave, one
    // player with one hero gives 2 and can.
    if (own->players.size() + own->heroes.size() + own->henchmen.size() < 2)
        return false;
    PartyMsgSendLeave();
    return true;
}

bool PartyCliRequestA1()
{
    PartyClient* client = PartyCliClient();
    // The waits are tested before the own party, so a request made while one is pending gets a
    // posted 42 even without a party, while a missing party alone is refused quietly.
    if (client->flags & (PARTY_FLAG_A1_WAIT | PARTY_FLAG_JOIN_WAIT)) {
        PartyCliPostRequestStatus(PARTY_STATUS_NOT_NOW);
        return false;
    }
    if (!PartyCliHasOwnParty("request"))
        return false;
    PartyMsgSendA1();
    client->flags |= PARTY_FLAG_A1_WAIT;
    return true;
}

uint32_t PartyCliJoinBattle(unsigned battleIndex, const char16_t* text)
{
    PartyClient* client = PartyCliClient();
    if (!PartyCliHasOwnParty("join"))
        return PARTY_STATUS_NOT_NOW;
    // The leader test precedes the battle lookup, so a member naming an unknown battle gets 55 and
    // the leader gets 42. A clear active flag or a nonzero gameState gives 42 before either is
    // tested.
    uint32_t code;
    if (client->flags & PARTY_FLAG_WAITING)
        code = PARTY_STATUS_WAITING;
    else if ((client->flags & PARTY_FLAG_BATTLE_ACTIVE) && !client->gameState) {
        if (!(client->flags & PARTY_FLAG_LEADER))
            code = PARTY_STATUS_NOT_LEADER;
        else
            code = PartyCliGetBattle(battleIndex) ? PARTY_STATUS_ACCEPTED : PARTY_STATUS_NOT_NOW;
    } else {
        code = PARTY_STATUS_NOT_NOW;
    }
    if (code != PARTY_STATUS_ACCEPTED) {
        PartyCliPostJoinStatus(code);
        return code;
    }
    static_assert(PARTY_JOIN_TEXT_KEPT == 63);
    PartyMsgSendJoinBattle(battleIndex, text);
    client->flags |= PARTY_FLAG_JOIN_WAIT;
    return code;
}

uint32_t PartyCliJoinBattleOfTournament(uint32_t tournamentId)
{
    unsigned battleIndex = 0;
    unsigned at = 0;
    while (const PartyCliBattle* battle = PartyCliEnumBattles(&at)) {
        if (battle->tournamentId == tournamentId) {
            battleIndex = battle->index;
            break;
        }
    }
    return PartyCliJoinBattle(battleIndex, u"");
}

uint32_t PartyCliTravel(uint32_t mission, uint32_t value, uint32_t value2)
{
    PartyClient* client = PartyCliClient();
    const uint32_t code = PartyCliLeaderCode(client->gameState != 0);
    if (code != PARTY_STATUS_ACCEPTED) {
        PartyCliPostJoinStatus(code);
        return code;
    }
    // MISSIONS is one past the last mission id and stands for no particular mission; that message
    // carries value2 and drops value.
    if (mission == MISSIONS)
        PartyMsgSendTravelAny(value2);
    else
        PartyMsgSendTravel(mission, value, value2);
    client->flags |= PARTY_FLAG_JOIN_WAIT;
    return code;
}

uint32_t PartyCliTravelAny(uint32_t value2)
{
    return PartyCliTravel(MISSIONS, 0, value2);
}

bool PartyCliObserve()
{
    PartyClient* client = PartyCliClient();
    const uint32_t mask = PARTY_FLAG_LEADER | PARTY_FLAG_OBSERVE | PARTY_FLAG_WAITING;
    // One comparison tests three things: leader and observe are set and no waiting bit is. A
    // refusal here is silent, unlike those of join and travel.
    if ((client->flags & mask) != (PARTY_FLAG_LEADER | PARTY_FLAG_OBSERVE) || client->gameState)
        return false;
    PartyMsgSendObserve();
    // Join, travel and observe share this bit, so PartyCliPostJoinStatus clears it whichever of
    // them set it.
    client->flags |= PARTY_FLAG_JOIN_WAIT;
    return true;
}

bool PartyCliAddHenchman(uint32_t agentId)
{
    if (!PartyCliLeaderRequest("henchman"))
        return false;
    PartyMsgSendHenchmanAdd(agentId);
    return true;
}

bool PartyCliKickHenchman(uint32_t agentId)
{
    if (!PartyCliLeaderRequest("henchman"))
        return false;
    PartyMsgSendHenchmanKick(agentId);
    return true;
}

bool PartyCliInviteListing(uint32_t value, const char16_t* name, uint32_t listingId)
{
    if (!PartyCliIsLeader())
        return false;
    // An unknown listing does not stop the invitation: its id goes out as 0.
    PartyMsgSendInviteListing(value, name, PartyCliGetListing(listingId) ? listingId : 0);
    return true;
}

bool PartyCliSearchRequest()
{
    if (!PartyCliIsLeader())
        return false;
    PartyMsgSendSearchRequest();
    return true;
}

bool PartyCliPlayerRequest(uint32_t value)
{
    if (!PartyCliHasOwnParty("player request"))
        return false;
    PartyMsgSendPlayerRequest(value);
    return true;
}

bool PartyCliKickPlayer(uint32_t playerId)
{
    LOG_AT(1, "Party: no request removes player %u from the party; nothing sent", playerId);
    return false;
}
