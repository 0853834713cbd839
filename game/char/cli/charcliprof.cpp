// Professions and pets (arrays sorted by agent) and morale (by agent, kept
// until the character client's reset).
#include "game/char/cli/charcliprofint.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charcliattribint.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Holds three agent-keyed tables in one store: professions and pets as sorted vectors, morale as a
// hash map. The message handlers check the agent or find its entry, change the table and then
// broadcast the change, so listeners that read back through the getters see the new state. Lookups
// use binary search helpers, so entries must be inserted at the place the search returns. The
// getters give a default when an agent has no entry.
struct CharcliprofRecord
{
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
    // Stays 0 until CharCliOnProfessionBits fills it; a later profession change leaves it as it
    // is.
    uint32_t unlocked;
    uint32_t flag;
};

struct CharcliprofStore
{
    std::vector<CharcliprofRecord> professions; // by agent
    std::vector<CharCliPet> pets;               // by agent
    // Not touched when an agent is forgotten; CharCliProfReset empties it.
    std::unordered_map<uint32_t, uint32_t> morale;
};

CharcliprofStore& CharcliprofGet()
{
    return CharCliStoreGet<CharcliprofStore>();
}

const CharcliprofRecord* CharcliprofRecordOf(uint32_t agent)
{
    return CharCliSortedGet(CharcliprofGet().professions, &CharcliprofRecord::agent, agent);
}

CharCliPet* CharcliprofPet(uint32_t agent)
{
    return CharCliSortedGet(CharcliprofGet().pets, &CharCliPet::agent, agent);
}

// 0x61 and 0x62: the hero's word, and the pet's with its announcement.
void CharcliprofSetPetWord(uint32_t agent, uint32_t CharCliPet::*word, uint32_t value,
                           uint32_t uiId)
{
    // An agent without a pet is passed over without a log line, because the same message may be
    // meant for a hero.
    if (CharCliPet* pet = CharcliprofPet(agent)) {
        pet->*word = value;
        const uint32_t ui[2] = {agent, value};
        CharCliBroadcast(uiId, ui, sizeof(ui));
    }
}

void CharcliprofCopyName(char16_t* to, const char16_t* from)
{
    std::memcpy(to, from, sizeof(char16_t) * CHAR_PET_NAME_CHARS);
    // The last element is forced to 0, so a name that fills the whole array loses its final
    // character but stays terminated.
    to[CHAR_PET_NAME_CHARS - 1] = 0;
}

// Does nothing when the agent has no entry, and announces nothing when it has one.
template <class T>
void CharcliprofErase(std::vector<T>& list, uint32_t agent)
{
    bool found;
    auto it = CharCliSortedFind(list, &T::agent, agent, &found);
    if (found)
        list.erase(it);
}

} // namespace

int CharCliOnProfessionSet(const void* record, void*)
{
    const auto m = CharCliReadWords<4>(record);
    const uint32_t agent = m.w[0];
    // Ids run from 1 to the agent limit inclusive; anything else is logged and dropped before the
    // table is touched.
    if (!agent || agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0xb6: agent id %u outside 1..%u", agent, AgentGetIdLimit());
        return 1;
    }
    std::vector<CharcliprofRecord>& list = CharcliprofGet().professions;
    bool found;
    auto it = CharCliSortedFind(list, &CharcliprofRecord::agent, agent, &found);
    // The search returns the insertion place when the agent is missing, so the vector stays
    // sorted. A new record starts with no unlocked bits.
    if (!found)
        it = list.insert(it, {agent, 0, 0, 0, 0});
    it->primary = m.w[1];
    it->secondary = m.w[2];
    it->flag = m.w[3] ? 1 : 0;
    const uint32_t ui[3] = {agent, m.w[1], m.w[2]};
    CharCliBroadcast(CHAR_UI_MSG_PROF_CHANGED, ui, sizeof(ui));
    // Comes after the record is written, so a refresh that reads the professions gets the new
    // pair.
    CharCliAttribRefreshShown(agent);
    return 1;
}

int CharCliOnProfessionBits(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    CharcliprofRecord* rec =
        CharCliSortedGet(CharcliprofGet().professions, &CharcliprofRecord::agent, m.w[0]);
    // The bits do not create a record: CharCliOnProfessionSet must have run for this agent first,
    // or the message is logged and dropped.
    if (!rec) {
        CHAR_LOG_BAD("OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in "
                     "sort array",
                     m.w[0], m.w[1]);
        return 1;
    }
    rec->unlocked = m.w[1];
    const uint32_t ui[2] = {m.w[0], m.w[1]};
    CharCliBroadcast(CHAR_UI_MSG_PROF_UNLOCKED, ui, sizeof(ui));
    return 1;
}

int CharCliOnPetAdd(const void* record, void*)
{
    struct
    {
        uint32_t id, agent, owner;
        char16_t name[CHAR_PET_NAME_CHARS];
        uint32_t value1, value2, aiMode;
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (!m.agent || m.agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("PetAdd (agent %d, aiMode %d): agent id outside 1..%u", m.agent, m.aiMode,
                     AgentGetIdLimit());
        return 1;
    }
    std::vector<CharCliPet>& pets = CharcliprofGet().pets;
    bool found;
    auto it = CharCliSortedFind(pets, &CharCliPet::agent, m.agent, &found);
    // A second add for the same agent keeps the pet already stored, along with its name and AI
    // mode.
    if (found) {
        CHAR_LOG_BAD("PetAdd (agent %d, aiMode %d): Pet already added", m.agent, m.aiMode);
        return 1;
    }
    // The name starts empty and is filled by the copy below, which also ends it with 0.
    CharCliPet pet = {m.agent, m.owner, {}, m.value1, m.value2, m.aiMode, 0};
    CharcliprofCopyName(pet.name, m.name);
    // The position found above is still valid, as nothing has changed the vector since the search.
    pets.insert(it, pet);
    const uint32_t ui[2] = {m.agent, m.aiMode};
    CharCliBroadcast(PT_UI_MSG_AGENT_SUMMARY, ui, sizeof(ui));
    return 1;
}

int CharCliOnPetRemove(const void* record, void*)
{
    const uint32_t agent = CharCliReadWords<1>(record).w[0];
    std::vector<CharCliPet>& pets = CharcliprofGet().pets;
    bool found;
    auto it = CharCliSortedFind(pets, &CharCliPet::agent, agent, &found);
    if (!found) {
        CHAR_LOG_BAD("PetRemove (agent %d): Pet not added", agent);
        return 1;
    }
    pets.erase(it);
    // Sent after the erase, so a listener that asks for this agent's summary finds no pet. The
    // message carries just the agent id.
    CharCliBroadcastValue(CHAR_UI_MSG_PET_REMOVED, agent);
    return 1;
}

int CharCliOnPetRename(const void* record, void*)
{
    struct
    {
        uint32_t id, agent;
        char16_t name[CHAR_PET_NAME_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    CharCliPet* pet = CharcliprofPet(m.agent);
    if (!pet) {
        CHAR_LOG_BAD("PetRename (agent %d): Pet data not reported", m.agent);
        return 1;
    }
    // Changed in place: the sort key is the agent, so a new name cannot disturb the order.
    CharcliprofCopyName(pet->name, m.name);
    CharCliBroadcastValue(CHAR_UI_MSG_PET_RENAMED, m.agent);
    return 1;
}

int CharCliOnMorale(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    if (!m.w[0] || m.w[0] > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0x9b: agent id %u outside 1..%u", m.w[0],
                     AgentGetIdLimit());
        return 1;
    }
    // Adds the agent or overwrites its earlier value; no profession or pet entry is needed.
    CharcliprofGet().morale[m.w[0]] = m.w[1];
    const uint32_t ui[2] = {m.w[0], m.w[1]};
    CharCliBroadcast(CHAR_UI_MSG_MORALE, ui, sizeof(ui));
    return 1;
}

int CharCliOnAiMode(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    // The message does not say whether the agent is a hero or a pet, so both sides are offered the
    // value. The pet side acts only if CharcliprofPet finds the agent.
    CharCliHeroSetAiModeFromServer(m.w[0], m.w[1]);
    CharcliprofSetPetWord(m.w[0], &CharCliPet::aiMode, m.w[1], CHAR_UI_MSG_PET_AI_MODE);
    return 1;
}

int CharCliOnAiTarget(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    CharCliHeroSetTargetFromServer(m.w[0], m.w[1]);
    CharcliprofSetPetWord(m.w[0], &CharCliPet::target, m.w[1], CHAR_UI_MSG_PET_TARGET);
    return 1;
}

// Removes the profession record alone; the pet has its own call and the morale value stays.
void CharCliProfForgetAgent(uint32_t agent)
{
    CharcliprofErase(CharcliprofGet().professions, agent);
}

void CharCliPetForgetAgent(uint32_t agent)
{
    CharcliprofErase(CharcliprofGet().pets, agent);
}

void CharCliProfReset()
{
    CharcliprofStore& store = CharcliprofGet();
    store.professions.clear();
    store.pets.clear();
    store.morale.clear();
}

// An agent without a record reads as CHAR_PROFESSION_UNKNOWN, whereas the unlocked bits and the
// flag read as 0.
uint32_t CharCliAgentGetProfPrimary(uint32_t agent)
{
    const CharcliprofRecord* rec = CharcliprofRecordOf(agent);
    return rec ? rec->primary : CHAR_PROFESSION_UNKNOWN;
}

uint32_t CharCliAgentGetProfSecondary(uint32_t agent)
{
    const CharcliprofRecord* rec = CharcliprofRecordOf(agent);
    return rec ? rec->secondary : CHAR_PROFESSION_UNKNOWN;
}

uint32_t CharCliAgentGetProfUnlocked(uint32_t agent)
{
    const CharcliprofRecord* rec = CharcliprofRecordOf(agent);
    return rec ? rec->unlocked : 0;
}

uint32_t CharCliProfGetFlag(uint32_t agent)
{
    const CharcliprofRecord* rec = CharcliprofRecordOf(agent);
    return rec ? rec->flag : 0;
}

// False for an agent without a record, even when asked about CHAR_PROFESSION_UNKNOWN, which the
// two getters would return for it.
bool CharCliProfHas(uint32_t agent, uint32_t profession)
{
    const CharcliprofRecord* rec = CharcliprofRecordOf(agent);
    return rec && (rec->primary == profession || rec->secondary == profession);
}

// The caller starts the cursor at 0 and calls until false. With two pets it yields entries 0 and
// 1, then stops with the cursor at 2. The cursor is a plain index, so adding or removing a pet
// during the walk can repeat or skip one.
bool CharCliPetEnum(unsigned* cursor, CharCliPet* out)
{
    const std::vector<CharCliPet>& pets = CharcliprofGet().pets;
    if (*cursor >= pets.size())
        return false;
    *out = pets[(*cursor)++];
    return true;
}

// Copies the pet out, so the caller's data outlives later changes to the vector; out is left
// untouched when there is no pet.
bool CharCliAgentGetSummary(uint32_t agent, CharCliPet* out)
{
    const CharCliPet* pet = CharcliprofPet(agent);
    if (!pet)
        return false;
    *out = *pet;
    return true;
}

// A result of 0 can mean either a stored 0 or an agent with no value.
uint32_t CharCliMoraleGet(uint32_t agent)
{
    const std::unordered_map<uint32_t, uint32_t>& morale = CharcliprofGet().morale;
    auto it = morale.find(agent);
    return it != morale.end() ? it->second : 0;
}
