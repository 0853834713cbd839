// The guild answers of the test realm's game server: once a script turns
// them on (the "guild-answer CODE" step), every guild request the client
// sends (0xb1 to 0xbd, the request's number first) is answered with the
// request result (0x131) carrying that number and the code. An invitation
// (0xb3) answered with 0 also lists the invited player in the guild
// (0x126, before the result): invited (rank 1) for a membership, a guest
// (rank 2) otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const uint32_t REALM_GUILD_REQUEST_FIRST = 0xb1;
const uint32_t REALM_GUILD_REQUEST_LAST = 0xbd;

// The records (id word first) that answer a client record of the id with
// the code; none for a record that is not a guild request or is cut short.
std::vector<std::string> RealmGuildAnswerRecords(uint32_t id, const void* record, unsigned bytes,
                                                 uint32_t code);
