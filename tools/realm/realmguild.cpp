// The guild answers of the test realm's game server.
#include "tools/realm/realmguild.h"

#include "game/guild/guildcli.h"
#include "tools/realm/realmscript.h"

#include <cstdio>
#include <cstring>

namespace {

// Kind of an invitation to membership (the other kind invites a guest).
const uint32_t REALMGUILD_KIND_MEMBER = 2;
const uint32_t REALMGUILD_RANK_INVITED = 1;
const uint32_t REALMGUILD_RANK_GUEST = 2;

} // namespace

std::vector<std::string> RealmGuildAnswerRecords(uint32_t id, const void* record, unsigned bytes,
                                                 uint32_t code)
{
    if (id < REALM_GUILD_REQUEST_FIRST || id > REALM_GUILD_REQUEST_LAST || !record || bytes < 8)
        return {};
    const auto* base = static_cast<const uint8_t*>(record);
    uint32_t number = 0;
    std::memcpy(&number, base + 4, 4);
    std::string script;
    // An invitation: its number, the name (GUILD_NAME_CHARS units) and the kind.
    const unsigned kindAt = 8 + GUILD_NAME_CHARS * sizeof(char16_t);
    if (id == 0xb3 && code == 0 && bytes >= kindAt + 4) {
        std::u16string name;
        for (unsigned i = 0; i < GUILD_PLAYER_NAME_CHARS - 1; ++i) {
            char16_t unit = 0;
            std::memcpy(&unit, base + 8 + i * sizeof(char16_t), sizeof(unit));
            if (!unit)
                break;
            name.push_back(unit);
        }
        uint32_t kind = 0;
        std::memcpy(&kind, base + kindAt, 4);
        if (!name.empty()) {
            const uint32_t rank =
                kind == REALMGUILD_KIND_MEMBER ? REALMGUILD_RANK_INVITED : REALMGUILD_RANK_GUEST;
            //            name key, shown, third, note, -, minutes, value, online, rank
            script += "send 0x126 " + RealmScriptQuoted(name) + " \"\" \"\" \"\" 0 0 0 0 " +
                      std::to_string(rank) + "\n";
        }
    }
    // The result last: the player is listed by the time the request is done.
    script += "send 0x131 " + std::to_string(number) + " " + std::to_string(code) + "\n";
    std::vector<RealmStep> steps;
    std::string error;
    if (!RealmScriptParse(script, &steps, &error)) {
        fprintf(stderr, "realm: a guild answer: %s\n", error.c_str());
        return {};
    }
    std::vector<std::string> records;
    for (const RealmStep& step : steps)
        records.push_back(step.bytes);
    return records;
}
