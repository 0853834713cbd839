// The creation scenario of the realm's game server.
#include "tools/realm/realmcreate.h"

#include "tools/realm/realmchar.h"
#include "tools/realm/realmscript.h"

#include <cstdio>
#include <cstring>

namespace {

std::string RealmcreateHex(const void* data, size_t bytes)
{
    std::string hex;
    char pair[3];
    for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<const uint8_t*>(data)[i]);
        hex += pair;
    }
    return hex;
}

void RealmcreateAdd(std::vector<RealmStep>* steps, const std::string& line)
{
    std::vector<RealmStep> parsed;
    std::string error;
    if (!RealmScriptParse(line, &parsed, &error)) {
        std::fprintf(stderr, "realm creation scenario: %s: %s\n", line.c_str(), error.c_str());
        return;
    }
    steps->insert(steps->end(), parsed.begin(), parsed.end());
}

} // namespace

std::vector<RealmStep> RealmCreateScript(const RealmCreateOptions& options)
{
    std::vector<RealmStep> steps;
    // Creation may start; the character exists on the server as the
    // controlled agent of the local player.
    RealmcreateAdd(&steps, "send 0x189");
    steps.push_back(RealmStepCharPlayerName(options.player, u"New Character"));
    steps.push_back(RealmStepCharPlayer(options.player, options.agent, 0x00300000, 2, 0, u""));
    steps.push_back(RealmStepCharLocalPlayer(options.player));
    for (uint32_t profession : options.professions) {
        steps.push_back(RealmStepWait(REALM_CREATE_MSG_PROFESSION));
        RealmcreateAdd(&steps, "send 0xb6 " + std::to_string(options.agent) + " " +
                                   std::to_string(profession) + " 0 0");
    }
    steps.push_back(RealmStepWait(REALM_CREATE_MSG_REQUEST));
    if (options.refuseCode) {
        RealmcreateAdd(&steps, "send 0x18a " + std::to_string(options.refuseCode));
    } else {
        // The name stays empty: the client keeps the one it asked for.
        std::string line = "send 0x187 " + RealmcreateHex(options.key, sizeof(options.key)) +
                           " \"\" " + std::to_string(options.mapWord);
        if (!options.summary.empty())
            line += " " + RealmcreateHex(options.summary.data(), options.summary.size());
        RealmcreateAdd(&steps, line);
    }
    return steps;
}

bool RealmCreateReadRequest(const std::string& record, std::u16string* name, uint32_t* appearance)
{
    const size_t nameBytes = 20 * sizeof(char16_t);
    if (record.size() < 4 + nameBytes + 8)
        return false;
    char16_t chars[20];
    std::memcpy(chars, record.data() + 4, nameBytes);
    name->clear();
    for (char16_t c : chars) {
        if (!c)
            break;
        *name += c;
    }
    std::memcpy(appearance, record.data() + 4 + nameBytes, sizeof(*appearance));
    return true;
}

bool RealmCreateAddCharacter(CRealmAccounts* accounts, const std::u16string& account,
                             const std::u16string& name, const std::string& summary)
{
    bool added = false;
    const bool found = accounts->With(account, [&](RealmAccount& a) {
        for (const RealmCharacter& c : a.characters)
            if (c.name == name)
                return;
        RealmCharacter c;
        c.name = name;
        std::memset(c.id, 0, sizeof(c.id));
        c.id[0] = uint8_t(a.characters.size() + 1);
        c.id[1] = 0xc7;
        c.summary = summary;
        a.characters.push_back(c);
        added = true;
    });
    return found && added;
}
