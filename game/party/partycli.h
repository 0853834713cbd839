// The party client: the local party's players, henchmen and heroes, the
// marks of players and the minions attached to parties. Its state lives in a
// context record in slot 19 of the thread's property context. Until the party
// client handles its messages, tests fill the context and the character
// client's calls record into it.
#pragma once

#include <cstdint>
#include <vector>

struct PartyCliHero
{
    uint32_t agentId = 0;
    uint32_t ownerPlayerId = 0;
};

struct PartyCliMinion
{
    uint32_t partyId = 0;
    uint32_t agentId = 0;
};

struct PartyCliMark
{
    uint32_t playerId = 0;
    uint32_t agentId = 0;
};

struct PartyCliContext
{
    // The local party (party 0).
    std::vector<uint32_t> players;  // player ids
    std::vector<uint32_t> henchmen; // agent ids
    std::vector<PartyCliHero> heroes;
    std::vector<PartyCliMark> marks; // the last mark of each player
    std::vector<PartyCliMinion> minions;
};

// The current thread's context, created on first use.
PartyCliContext* PartyCliGetContext();

// Members of a party (0: the local party): true, and the entry's index or the
// hero's owner, when the party knows the character; the outputs may be null.
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* index);
bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, unsigned* index);
bool PartyCliFindHeroByKey(uint32_t party, uint32_t heroAgentId, uint32_t* ownerPlayerId);

// A player's mark on an agent (0: none).
void PartyCliSetMark(uint32_t playerId, uint32_t agentId);
// A character agent attached to (or detached from) a party as its minion.
void PartyCliMinionAdd(uint32_t partyId, uint32_t agentId);
void PartyCliMinionRemove(uint32_t partyId, uint32_t agentId);
