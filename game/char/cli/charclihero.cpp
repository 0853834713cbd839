// The hero pool (sorted by hero id) and the active heroes (sorted by agent
// id), driven by the server's hero messages.
#include "game/char/cli/charcliheroint.h"
#include "game/char/cli/charclieventint.h"

#include "game/char/charcliprof.h"
#include "game/const/const.h"
#include "game/const/programmer/constcostume.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Keeps two sorted lists that mirror the server's hero messages: heroes are added to the pool
// first, and activation then links a pool record to an agent through a record in the active list.
// The pool record holds the agent id while the hero is active and 0 after removal, so activation
// and removal must update both lists together. Handlers look a record up, change it in place and
// usually broadcast it to the UI; a message that fits no record is dropped and the handler still
// returns 1. Pointers into either list last only until its next insert, erase or clear.
struct CharcliheroStore
{
    std::vector<CharCliHeroData> pool;     // by hero id
    std::vector<CharCliHeroActive> active; // by agent
};

CharcliheroStore& CharcliheroGet()
{
    return CharCliStoreGet<CharcliheroStore>();
}

// Returns null when the hero is not in the pool. Writes through the pointer must leave the hero
// field alone, since the lookup depends on the list staying sorted by it.
CharCliHeroData* CharcliheroFind(uint32_t hero)
{
    return CharCliSortedGet(CharcliheroGet().pool, &CharCliHeroData::hero, hero);
}

CharCliHeroActive* CharcliheroActive(uint32_t agent)
{
    return CharCliSortedGet(CharcliheroGet().active, &CharCliHeroActive::agent, agent);
}

// Sets one word of an active hero from the server and announces the record;
// false when the agent is no active hero.
bool CharcliheroSetActiveWord(uint32_t agent, uint32_t CharCliHeroActive::*word, uint32_t value,
                              uint32_t uiId)
{
    // The member pointer lets one routine serve both the AI mode and the target. The UI receives
    // the whole active record, not just the changed word.
    CharCliHeroActive* active = CharcliheroActive(agent);
    if (!active)
        return false;
    active->*word = value;
    CharCliBroadcast(uiId, active, sizeof(*active));
    return true;
}

// The pool record of a hero the server names, or null (logged).
CharCliHeroData* CharcliheroPoolLogged(uint32_t hero, const char* operation)
{
    CharCliHeroData* data = CharcliheroFind(hero);
    if (!data)
        CHAR_LOG_BAD("%s (hero %d): Hero not in hero pool", operation, hero);
    return data;
}

// Shared by the deactivate message, which logs an unknown agent, and by the agent-gone path, where
// an agent that is no hero is normal and passes silently.
void CharcliheroRemoveActive(uint32_t agent, bool logMissing)
{
    bool found;
    auto it = CharCliSortedFind(CharcliheroGet().active, &CharCliHeroActive::agent, agent, &found);
    if (!found) {
        if (logMissing)
            CHAR_LOG_BAD("HeroDeactivate (agent %d): Hero not activated", agent);
        return;
    }
    // The copy is needed because erasing invalidates the iterator, while the broadcast afterwards
    // still has to describe the removed record. Erasing first means a listener that queries the
    // list no longer finds the hero.
    const CharCliHeroActive copy = *it;
    if (CharCliHeroData* data = CharcliheroFind(copy.hero))
        data->agent = 0;
    CharcliheroGet().active.erase(it);
    CharCliBroadcast(CHAR_UI_MSG_HERO_DEACTIVATED, &copy, sizeof(copy));
}

// Puts byte1 above the low 16 bits of the part: part 0x1234 with byte1 5 gives 0x51234. Part bits
// from 16 up would merge with it.
uint32_t CharcliheroWithColour(uint32_t part, const ItemCliData* data)
{
    return part | uint32_t(data->byte1) << 16;
}

// Fills the hero's looks from the controlled character's equipment.
void CharcliheroCopyLook(CharCliHeroData* hero)
{
    const uint32_t inventory = ItemCliGetInventoryId();
    if (!inventory)
        return;
    // Equipment slots 2 to 6 map to look positions 0 to 4; an empty slot writes zeros, so no
    // earlier look remains there.
    static const unsigned LOOK_SLOTS[CHAR_HERO_LOOK_WORDS] = {2, 3, 4, 5, 6};
    for (unsigned i = 0; i < CHAR_HERO_LOOK_WORDS; ++i) {
        bool visible = false;
        const ItemCliData* data =
            ItemCliGetData(ItemCliGetEquipped(inventory, LOOK_SLOTS[i], &visible));
        hero->lookA[i] = data ? CharcliheroWithColour(data->fileId, data) : 0;
        hero->lookB[i] = data ? data->word1 : 0;
    }
    const uint32_t primary = CharCliAgentGetProfPrimary(CharCliAgentGetControlled());
    // Profession ids start at 1 and the costume tables at 0. A primary of 0 wraps to the largest
    // unsigned value, so the single range check below rejects it too, leaving the plain equipment
    // look.
    const uint32_t p = primary - 1;
    if (p >= CHAR_PROFESSIONS)
        return;
    // The costume body and hat show only while their slot is shown.
    bool visible = false;
    const ItemCliData* body = ItemCliGetData(ItemCliGetEquipped(inventory, 7, &visible));
    if (body && visible) {
        // A set of 0 means the item has no costume entry, and the equipment look stays.
        if (const unsigned set = ConstCostumeGetProfessionA(body->fileId, 0)) {
            // The two tables are read in pairs: look position 0 takes body part 3, position 1 part
            // 1, position 3 part 0 and position 4 part 2. Position 2 is left out because the hat
            // fills it.
            static const unsigned POSITIONS[4] = {0, 1, 3, 4};
            static const unsigned PARTS[4] = {3, 1, 0, 2};
            for (unsigned i = 0; i < 4; ++i) {
                hero->lookA[POSITIONS[i]] =
                    CharcliheroWithColour(ConstCostumeGetBodyPart(set, PARTS[i], p), body);
                hero->lookB[POSITIONS[i]] = body->word1;
            }
        }
    }
    const ItemCliData* hat = ItemCliGetData(ItemCliGetEquipped(inventory, 8, &visible));
    if (hat && visible) {
        if (const unsigned set = ConstCostumeGetProfessionB(hat->fileId, 0)) {
            hero->lookA[2] = CharcliheroWithColour(ConstCostumeGetHatPart(set, p), hat);
            hero->lookB[2] = hat->word1;
        }
    }
}

// Clears the whole field first, so a shorter name leaves no tail of the previous one. A null name
// results in an empty one, and a long name is cut at CHAR_HERO_NAME_CHARS.
void CharcliheroSetName(CharCliHeroData* hero, const char16_t* name)
{
    std::fill(std::begin(hero->name), std::end(hero->name), 0);
    for (unsigned i = 0; name && i < CHAR_HERO_NAME_CHARS && name[i]; ++i)
        hero->name[i] = name[i];
}

} // namespace

// Handles a short and a long form of the same message. The short one carries no look words or
// name, so those stay zero and the hero gets no custom look.
int CharCliOnHeroDataAdd(const void* record, void*)
{
    struct
    {
        uint32_t id;
        uint32_t fields[8];
        uint32_t look[11];
        char16_t name[32];
    } m = {};
    // Only the id and eight fields, 36 bytes, are sure to be present. The id must be read before
    // the longer copy, because reading the look and name from a short record would run past its
    // end.
    std::memcpy(&m, record, 4 * 9);
    const bool longForm = m.id == 0x73;
    if (longForm)
        std::memcpy(&m, record, sizeof(m));
    // The observer gets 19 words for either form, with zeros for the look of a short one, followed
    // by the name characters up to the terminator in the long form.
    std::vector<uint32_t> args(m.fields, m.fields + 8);
    args.insert(args.end(), m.look, m.look + 11);
    for (unsigned i = 0; longForm && i < 31 && m.name[i]; ++i)
        args.push_back(m.name[i]);
    CharCliStubReport(m.id, args.data(), unsigned(args.size()));

    const uint32_t hero = m.fields[0];
    if (hero == HERO_UNUSED || hero >= HEROES) {
        CHAR_LOG_BAD("HeroDataAdd (hero %d, level %d): hero id outside 1..%u", hero, m.fields[1],
                     HEROES - 1);
        return 1;
    }
    if (CharcliheroFind(hero)) {
        CHAR_LOG_BAD("HeroDataAdd (hero %d, level %d): Hero already added", hero, m.fields[1]);
        return 1;
    }
    CharCliHeroData data = {};
    data.hero = hero;
    data.level = m.fields[1];
    // Fields 2 to 6 become values 0 to 4; field 7 is reduced to the disabled flag.
    std::copy(m.fields + 2, m.fields + 7, data.values);
    data.flags = m.fields[7] ? CHAR_HERO_FLAG_DISABLED : 0;
    data.customLook = m.look[0];
    std::copy(m.look + 1, m.look + 6, data.lookA);
    std::copy(m.look + 6, m.look + 11, data.lookB);
    if (data.customLook) {
        // Forces a terminator, so a name that fills all 32 characters still ends inside the array.
        m.name[31] = 0;
        CharcliheroSetName(&data, m.name);
    }
    std::vector<CharCliHeroData>& pool = CharcliheroGet().pool;
    bool found;
    // When the hero is absent, the search yields the place where it belongs, so inserting there
    // keeps the pool sorted. The insert may move the storage, hence the iterator is taken again
    // before the broadcast.
    auto it = CharCliSortedFind(pool, &CharCliHeroData::hero, hero, &found);
    it = pool.insert(it, data);
    CharCliBroadcast(CHAR_UI_MSG_HERO_ADDED, &*it, sizeof(*it));
    return 1;
}

int CharCliOnHeroEnable(const void* record, void*)
{
    const auto m = CharCliReadWords<1>(record);
    // One handler serves both messages: 0x75 disables, the other enables. Only this flag bit
    // changes.
    const bool disable = m.id == 0x75;
    CharCliHeroData* data = CharcliheroPoolLogged(m.w[0], disable ? "HeroDisable" : "HeroEnable");
    if (!data)
        return 1;
    if (disable)
        data->flags |= CHAR_HERO_FLAG_DISABLED;
    else
        data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    CharCliBroadcast(disable ? CHAR_UI_MSG_HERO_DISABLED : CHAR_UI_MSG_HERO_ENABLED, data,
                     sizeof(*data));
    return 1;
}

int CharCliOnHeroValue(const void* record, void*)
{
    const auto m = CharCliReadWords<2>(record);
    CharCliHeroData* data = CharcliheroPoolLogged(m.w[0], "HeroEnable");
    if (!data)
        return 1;
    // This is the word that arrived as field 5 when the hero was added.
    data->values[3] = m.w[1];
    CharCliBroadcast(CHAR_UI_MSG_HERO_VALUE, data, sizeof(*data));
    return 1;
}

int CharCliOnHeroActivate(const void* record, void*)
{
    const auto m = CharCliReadWords<4>(record);
    const uint32_t hero = m.w[0], agent = m.w[1], inventory = m.w[2], aiMode = m.w[3];
    CharCliHeroData* data = CharcliheroFind(hero);
    if (!data) {
        CHAR_LOG_BAD("HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in "
                     "hero pool",
                     hero, agent, inventory, aiMode);
        return 1;
    }
    // Agent 0 must be refused because a pool record uses it to mean that the hero is not active.
    if (!agent || agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("HeroActivate (hero %d, agent %d): agent id outside 1..%u", hero, agent,
                     AgentGetIdLimit());
        return 1;
    }
    bool found;
    auto it = CharCliSortedFind(CharcliheroGet().active, &CharCliHeroActive::agent, agent, &found);
    if (found) {
        CHAR_LOG_BAD("HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already "
                     "activated",
                     hero, agent, inventory, aiMode);
        return 1;
    }
    // Infinite coordinates stand for no flag point until a move-to-point message supplies real
    // ones.
    const float none = std::numeric_limits<float>::infinity();
    it = CharcliheroGet().active.insert(it, {hero, agent, inventory, aiMode, none, none, 0, 0, 0});
    data->agent = agent;
    CharCliBroadcast(CHAR_UI_MSG_HERO_ACTIVATED, &*it, sizeof(*it));
    return 1;
}

int CharCliOnHeroDeactivate(const void* record, void*)
{
    CharcliheroRemoveActive(CharCliReadWords<1>(record).w[0], true);
    return 1;
}

int CharCliOnHeroFlagPoint(const void* record, void*)
{
    struct
    {
        uint32_t id, agent;
        float x, y;
        uint32_t plane;
    } m;
    std::memcpy(&m, record, sizeof(m));
    CharCliHeroActive* active = CharcliheroActive(m.agent);
    if (!active) {
        CHAR_LOG_BAD("CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", m.agent,
                     double(m.x), double(m.y));
        return 1;
    }
    active->flagX = m.x;
    active->flagY = m.y;
    active->plane = m.plane;
    // The message carries no fourth point word.
    active->pointWord = 0;
    // The UI gets this compact point record here instead of the whole active record.
    struct
    {
        uint32_t agent;
        float x, y;
        uint32_t plane, word;
    } ui = {m.agent, m.x, m.y, m.plane, 0};
    CharCliBroadcast(CHAR_UI_MSG_HERO_FLAG, &ui, sizeof(ui));
    return 1;
}

bool CharCliHeroSetAiModeFromServer(uint32_t agent, uint32_t mode)
{
    return CharcliheroSetActiveWord(agent, &CharCliHeroActive::aiMode, mode,
                                    CHAR_UI_MSG_HERO_AI_MODE);
}

bool CharCliHeroSetTargetFromServer(uint32_t agent, uint32_t target)
{
    return CharcliheroSetActiveWord(agent, &CharCliHeroActive::target, target,
                                    CHAR_UI_MSG_HERO_TARGET);
}

// Goes from agent to active record to pool record, because the level is kept with the hero, not
// the agent. An agent that is no active hero is ignored, and nothing is broadcast.
void CharCliHeroSetLevelFromServer(uint32_t agent, uint32_t level)
{
    if (const CharCliHeroActive* active = CharcliheroActive(agent))
        if (CharCliHeroData* data = CharcliheroFind(active->hero))
            data->level = level;
}

void CharCliHeroForgetAgent(uint32_t agent)
{
    CharcliheroRemoveActive(agent, false);
}

// Drops both lists without sending deactivation messages to the UI.
void CharCliHeroReset()
{
    CharcliheroGet().pool.clear();
    CharcliheroGet().active.clear();
}

// The caller starts the cursor at 0 and calls until null; at the end the cursor stays put.
// Removing a record during the walk shifts later ones down, so one could be skipped.
const CharCliHeroActive* CharCliHeroEnum(unsigned* cursor)
{
    const std::vector<CharCliHeroActive>& active = CharcliheroGet().active;
    return *cursor < active.size() ? &active[(*cursor)++] : nullptr;
}

unsigned CharCliHeroGetCount()
{
    return unsigned(CharcliheroGet().active.size());
}

const CharCliHeroActive* CharCliHeroGetByAgent(uint32_t agent)
{
    return CharcliheroActive(agent);
}

const CharCliHeroData* CharCliHeroEnumAccount(unsigned* cursor)
{
    const std::vector<CharCliHeroData>& pool = CharcliheroGet().pool;
    return *cursor < pool.size() ? &pool[(*cursor)++] : nullptr;
}

const CharCliHeroData* CharCliHeroGetById(uint32_t hero)
{
    return CharcliheroFind(hero);
}

// A hero missing from the pool counts as not disabled.
bool CharCliHeroIsDisabled(uint32_t hero)
{
    const CharCliHeroData* data = CharcliheroFind(hero);
    return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

// Zero clears the look words; another value copies the look of the controlled character and the
// name of the local player.
void CharCliHeroSetLook(uint32_t hero, uint32_t value)
{
    CharCliHeroData* data = CharcliheroPoolLogged(hero, "HeroEnable");
    if (!data)
        return;
    data->customLook = value;
    if (!value) {
        std::fill(std::begin(data->lookA), std::end(data->lookA), 0);
        std::fill(std::begin(data->lookB), std::end(data->lookB), 0);
        return;
    }
    CharcliheroCopyLook(data);
    CharCliContext* context = CharCliContextGet();
    CharcliheroSetName(data, CharCliPlayerGetRawName(CharCliLocalPlayer(context)));
}

// Walks the context's agent watch list by the same cursor scheme, with 0 instead of null marking
// the end.
uint32_t CharCliHenchmanEnum(unsigned* cursor)
{
    const std::vector<uint32_t>& list = CharCliContextGet()->agentWatchList;
    return *cursor < list.size() ? list[(*cursor)++] : 0;
}
