// Step builders of the test realm's game server for the party messages: a
// party's description and members, the own party, the incoming and outgoing
// lists, battle entries, status codes, states and party search listings.
// Each gives one SEND step with the record the client's party table
// defines.
#pragma once

#include "tools/realm/realmgame.h"

#include <cstdint>
#include <string>

// 0x1d1 and 0x1d2: a party's description begins and ends.
RealmStep RealmStepPartyDescribeBegin(uint32_t party);
RealmStep RealmStepPartyDescribeEnd(uint32_t party);
// 0x1ca: a player of a party, with its flags.
RealmStep RealmStepPartyPlayer(uint32_t party, uint32_t player, uint32_t flags);
// 0x1c1: a hero of a party, owned by a player.
RealmStep RealmStepPartyHero(uint32_t party, uint32_t owner, uint32_t hero, uint32_t value1,
                             uint32_t value2);
// 0x1be: a henchman of a party.
RealmStep RealmStepPartyHenchman(uint32_t party, uint32_t agent, const std::u16string& name,
                                 uint32_t value1, uint32_t value2);
// 0x1b1: the own party, with the leader flag.
RealmStep RealmStepPartyOwn(uint32_t party, uint32_t leader);
// 0x1c4 (incoming) or 0x1c3 (outgoing): a party is linked into a list.
RealmStep RealmStepPartyLink(uint32_t party, bool incoming);
// 0x1b2: a battle entry.
RealmStep RealmStepPartyBattle(uint32_t index, uint32_t kind, const std::u16string& name,
                               uint32_t value1, uint32_t value2, uint32_t tournamentId);
// A message of one code or result (0x1b7, 0x1bb, 0x1d5, 0x1e1, 0x1e3, 0x1e4).
RealmStep RealmStepPartyCode(uint32_t id, uint32_t code);
// 0x1d8: a state with its flag and coded text.
RealmStep RealmStepPartyState(uint32_t state, uint32_t flag, const std::u16string& text);
// 0x1dc: a party search listing (values in the message's order).
struct RealmPartyListing
{
    uint32_t id = 0;
    uint32_t kind = 0;
    uint32_t values[5] = {}; // c, d, e, count a, count b
    std::u16string name;
    std::u16string text;
    uint32_t more[3] = {}; // f, g, h
    uint32_t valueI = 0;
};
RealmStep RealmStepPartyListing(const RealmPartyListing& listing);
