// Fixtures of the skill controls' tests: skill rows of their own (ids from
// 1 up; every id without a row reads as an empty skill) and client queries
// that tests set field by field.
#pragma once

#include "game/ui/uiskillsvc.h"

#include <map>

namespace SkillTest {

// Supplies the skill rows and client answers the controls ask for, from two function-local statics
// that tests fill directly. The installed callbacks look them up at each call, so a changed field
// takes effect without installing again. Install must run before skill data is requested; Reset
// empties both and unhooks the callbacks, so that nothing carries over to the next test.
inline std::map<unsigned, GmSkillRow>& Rows()
{
    static std::map<unsigned, GmSkillRow> rows;
    return rows;
}

// Starts from zeros. Attribute 51 and title 48 are what the tests use for having neither; a test
// that needs one overwrites it.
inline GmSkillRow Row(uint32_t type, uint32_t flags = 0, uint32_t profession = 0)
{
    GmSkillRow row{};
    row.type = type;
    row.flags = flags;
    row.profession = profession;
    row.attribute = 51;
    row.title = 48;
    return row;
}

// Returns true even for an id without a row and then leaves the caller's row as it was. Name and
// icon ids left at 0 are derived from the skill: 100 gets name 20100 and icon 0x80064.
inline bool Source(unsigned skillId, GmSkillRow* row)
{
    const auto it = Rows().find(skillId);
    if (it != Rows().end()) {
        *row = it->second;
        if (!row->nameText)
            row->nameText = 20000 + skillId;
        if (!row->iconFile)
            row->iconFile = 0x80000 + skillId;
    }
    return true;
}

// The queries' answers.
struct World
{
    uint32_t controlled = 0;
    uint32_t target = 0;
    uint32_t relation = 2;
    uint32_t actionState = 0;
    uint32_t charFlags = 0;
    bool observer = false;
    bool hasWeapon = false;
    uint32_t weaponType = 0;
    uint32_t mapId = 0;
    uint32_t playerId = 0;
    std::map<uint32_t, unsigned> heroes;            // agent -> hero index
    std::map<uint64_t, uint32_t> ranks;             // agent << 32 | attribute -> rank
    std::map<uint32_t, uint32_t> primary, secondary; // agent -> profession
    std::map<unsigned, uint32_t> prefs;
};

inline World& W()
{
    static World world;
    return world;
}

inline void Install()
{
    // Callbacks not set below, such as titleProgress, stay empty.
    UiSkillEnv env{};
    env.controlledAgent = [] { return W().controlled; };
    env.heroIndexOf = [](uint32_t agent, unsigned* index) {
        const auto it = W().heroes.find(agent);
        if (it == W().heroes.end())
            return false;
        *index = it->second;
        return true;
    };
    // Writes at most max agents, in ascending order, and returns the number written, not the
    // number of heroes.
    env.heroAgents = [](uint32_t* agents, unsigned max) {
        unsigned n = 0;
        for (const auto& [agent, index] : W().heroes)
            if (n < max)
                agents[n++] = agent;
        return n;
    };
    env.attributeRank = [](uint32_t agent, unsigned attribute) {
        const auto it = W().ranks.find(uint64_t(agent) << 32 | attribute);
        return it == W().ranks.end() ? 0u : it->second;
    };
    // An agent without an entry reads as profession 0; the lookup also adds that entry to the map.
    env.profPrimary = [](uint32_t agent) { return W().primary[agent]; };
    env.profSecondary = [](uint32_t agent) { return W().secondary[agent]; };
    env.target = [] { return W().target; };
    env.targetHasView = [](uint32_t) { return true; };
    env.relation = [](uint32_t) { return W().relation; };
    env.actionState = [](uint32_t) { return W().actionState; };
    env.charFlags = [](uint32_t) { return W().charFlags; };
    env.isObserver = [] { return W().observer; };
    env.agentInventory = [](uint32_t agent) { return agent + 1000; };
    env.equippedWeaponType = [](uint32_t, uint32_t* type) {
        *type = W().weaponType;
        return W().hasWeapon;
    };
    env.mapId = [] { return W().mapId; };
    env.playerId = [] { return W().playerId; };
    env.prefGetValue = [](unsigned pref) { return W().prefs[pref]; };
    env.prefSetValue = [](unsigned pref, uint32_t value) {
        // Stored before the broadcast, so a receiver that reads the preference back gets the new
        // value.
        W().prefs[pref] = value;
        uint32_t rec[2] = {pref, value};
        FrameBroadcastMessage(0x10000140, rec, nullptr);
    };
    UiSkillSetEnv(&env);
    GmSkillSetRowSource(Source);
}

inline void Reset()
{
    Rows().clear();
    W() = World{};
    UiSkillSetEnv(nullptr);
    GmSkillSetRowSource(nullptr);
}

} // namespace SkillTest
