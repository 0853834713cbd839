// The character client's context: created per property context (slot 11),
// the server-indexed tables with their limits, and the getters.
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charcliscoreint.h"
#include "game/char/cli/charclitextint.h"

#include "game/agentview/agentview.h"
#include "game/char/charcli.h"
#include "game/char/chardata.h"
#include "game/mission/missioncli.h"

#include "base/rtl/rtlprop.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Holds the character client's state for the present property context and answers questions about
// it. CharCliContextGet finds the context in its slot or makes it. The functions ending in At
// check an id against a limit and grow the table to reach it, while many getters only read and
// give 0 or null past the end. An agent's data is split: its CharCliChar, made by
// CharCliAgentFactory, carries a class id leading to a record in the monster or player table, and
// agentRecs holds values that go before the class's. The id limits and observers are shared by all
// contexts.
uint32_t s_playerIdLimit = CHAR_PLAYER_ID_LIMIT_DEFAULT;
uint32_t s_monsterClassLimit = CHAR_MONSTER_CLASS_LIMIT_DEFAULT;
CharCliUiObserver s_uiObserver;
CharCliStubObserver s_stubObserver;

// Marks a point as unset, since no real coordinate equals it.
const float CHARCLIAPI_INFINITY = std::numeric_limits<float>::infinity();
const uint32_t CHARCLIAPI_TEXT_PLAYER_NAME = 2729;
const uint32_t CHARCLIAPI_TEXT_NO_AGENT = 3;
const uint32_t CHARCLIAPI_TEXT_NUMBER = 4;
const uint32_t CHARCLIAPI_TEXT_LEVEL_TENTHS = 33145;
const uint32_t CHARCLIAPI_ACTED_MS = 2500;

// Runs as the property system's create callback and also directly from CharCliContextGet, so what
// a fresh context needs must be set here and not in one of the callers.
void* CharcliapiCreateSlot()
{
    CharCliContext* context = MEM_NEW(CharCliContext);
    context->mapPoint[0] = context->mapPoint[1] = CHARCLIAPI_INFINITY;
    CharCliClearLastSent(context);
    // The character definition's objects are this module's.
    AgentRegisterDef(ZV_AGENTDEF_CHAR, CharCliAgentFactory);
    return context;
}

void CharcliapiDestroySlot(void* value)
{
    // The character objects go with their agents; the list only forgets them.
    MEM_DELETE(static_cast<CharCliContext*>(value));
}

// The constructor of the static object below registers both callbacks during static
// initialisation, before main runs.
struct CCharcliapiRegister
{
    CCharcliapiRegister()
    {
        PropRegisterCreate(PROP_SLOT_CHAR, CharcliapiCreateSlot);
        PropRegisterDestroy(PROP_SLOT_CHAR, CharcliapiDestroySlot);
    }
} s_charcliapiRegister;

// For callers that may only be given a character agent: an unknown agent, another definition or a
// missing object fails an assertion. CharCliCharGet is the variant that answers null.
CharCliChar* CharcliapiRequireChar(uint32_t agent)
{
    unsigned def = 0;
    void* owner = nullptr;
    const bool result = AgentGetUserData(agent, &def, &owner);
    ASSERT_MSG(result, "result");
    ASSERT_MSG(def == ZV_AGENTDEF_CHAR, "targetDef == ZV_AGENTDEF_CHAR");
    ASSERT_MSG(owner, "result");
    return static_cast<CharCliChar*>(owner);
}

// Asserts that the class is in its table; use CharCliClassFind where a missing class is a normal
// case.
const CharCliClassRec* CharcliapiClassRequire(const CharCliContext* context, uint32_t classId)
{
    const CharCliClassRec* rec = CharCliClassFind(context, classId);
    ASSERT_MSG(rec, "index < m_count");
    return rec;
}

// Copies the text into the context's single scratch string, so the pointer returned is good only
// until the next call. Null becomes an empty text.
const char16_t* CharcliapiKeep(CharCliContext* context, const char16_t* coded)
{
    context->scratchName = coded ? coded : u"";
    return context->scratchName.c_str();
}

} // namespace

// A refusal leaves the result untouched. On success the new object is handed over through
// result->owner, which is the pointer AgentGetUserData later gives back to the lookups here.
void CharCliAgentFactory(uint32_t agentId, uint32_t creationKey, uint32_t,
                         AgentFactoryResult* result)
{
    // The creation key is the class id: a class the server has not named,
    // or another base, is refused and the agent module drops the agent.
    const CharCliContext* context = CharCliContextGet();
    const uint32_t base = creationKey & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE) {
        CHAR_LOG_BAD("Character agent %u with class 0x%x of no character base", agentId,
                     creationKey);
        return;
    }
    // The class getters assert that the record exists, so an agent without one must not come into
    // being.
    if (!CharCliClassFind(context, creationKey)) {
        CHAR_LOG_BAD("Character agent %u with class 0x%x, which the server has not named", agentId,
                     creationKey);
        return;
    }
    result->notifyFunc = CharCliChar::Notify;
    result->owner = MEM_NEW(CharCliChar, agentId, creationKey);
}

// Creates the context on first use when the property context has none yet, so callers use the
// result without a null check.
CharCliContext* CharCliContextGet()
{
    CharCliContext* context = static_cast<CharCliContext*>(PropContextGetSlot(PROP_SLOT_CHAR));
    if (!context) {
        context = static_cast<CharCliContext*>(CharcliapiCreateSlot());
        PropContextSetSlot(PROP_SLOT_CHAR, context);
    }
    return context;
}

// The mission client's id goes first; the context's own id serves only while the mission client
// answers 0.
uint32_t CharCliLocalPlayer(const CharCliContext* context)
{
    const uint32_t player = MissionCliGetPlayerId();
    return player ? player : context->localPlayerId;
}

void CharCliInit()
{
    CharCliContextGet();
    // Needed even though creating a context registers the factory too: when the context already
    // existed, that code did not run.
    AgentRegisterDef(ZV_AGENTDEF_CHAR, CharCliAgentFactory);
}

void CharCliClearLastSent(CharCliContext* context)
{
    context->lastSentPos = {CHARCLIAPI_INFINITY, CHARCLIAPI_INFINITY, 0, 0};
}

// The frames get the message before the observer does. Only the observer learns the size, as the
// frame call takes none, so a listener must know the record from the message id.
void CharCliBroadcast(uint32_t msgId, const void* data, unsigned bytes)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(data), nullptr);
    if (s_uiObserver)
        s_uiObserver(msgId, data, bytes);
}

// The record is the parameter itself and is gone after the call, so a listener must copy the value
// and not keep the pointer.
void CharCliBroadcastValue(uint32_t msgId, uint32_t value)
{
    CharCliBroadcast(msgId, &value, sizeof(value));
}

void CharCliSetStubObserver(CharCliStubObserver observer)
{
    s_stubObserver = observer;
}

void CharCliStubReport(uint32_t msgId, const uint32_t* args, unsigned count)
{
    if (s_stubObserver)
        s_stubObserver(msgId, args, count);
}

void CharCliSetUiObserver(CharCliUiObserver observer)
{
    s_uiObserver = observer;
}

// A limit of 0 keeps the present one and still counts as success; one above CHAR_ID_LIMIT_MAX
// changes nothing and gives false. Lowering the limit does not shrink a table that has already
// grown.
bool CharCliSetPlayerIdLimit(uint32_t limit)
{
    if (limit > CHAR_ID_LIMIT_MAX)
        return false;
    if (limit)
        s_playerIdLimit = limit;
    return true;
}

bool CharCliSetMonsterClassLimit(uint32_t limit)
{
    if (limit > CHAR_ID_LIMIT_MAX)
        return false;
    if (limit)
        s_monsterClassLimit = limit;
    return true;
}

uint32_t CharCliGetPlayerIdLimit()
{
    return s_playerIdLimit;
}

uint32_t CharCliGetMonsterClassLimit()
{
    return s_monsterClassLimit;
}

// Gives the player's slot, growing the table when needed: id 7 in a table of 3 makes it 8 long,
// with empty records between. Growth may move the records, so do not keep an earlier pointer
// across a call. Getters pass message id 0, which then appears in the log.
CharCliPlayer* CharCliPlayerAt(CharCliContext* context, uint32_t player, unsigned msgId)
{
    // The limit itself is a valid id. The check must come before the resize, or one large id would
    // decide how much memory is taken.
    if (player > s_playerIdLimit) {
        CHAR_LOG_BAD("Character message 0x%x: player id %u above the limit %u", msgId, player,
                     s_playerIdLimit);
        return nullptr;
    }
    if (context->players.size() <= player)
        context->players.resize(size_t(player) + 1);
    return &context->players[player];
}

// Like CharCliPlayerAt, but id 0 is refused because it stands for no agent, and the upper bound is
// the agent module's own.
CharCliAgentRec* CharCliAgentRecAt(CharCliContext* context, uint32_t agent, unsigned msgId)
{
    if (!agent || agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0x%x: agent id %u outside 1..%u", msgId, agent,
                     AgentGetIdLimit());
        return nullptr;
    }
    if (context->agentRecs.size() <= agent)
        context->agentRecs.resize(size_t(agent) + 1);
    return &context->agentRecs[agent];
}

// A check for message handlers: false means the message was logged and is to be dropped. Agent 0
// gets its own log line, as it can never have a view.
bool CharCliViewMeets(uint32_t agent, AvNeed need, unsigned msgId)
{
    if (AvMeets(agent, need))
        return true;
    if (!agent)
        CHAR_LOG_BAD("Character message 0x%x names agent 0", msgId);
    else
        CHAR_LOG_BAD("Character message 0x%x: agent %u has no character view", msgId, agent);
    return false;
}

// Takes the bare index without the class base bits; CharCliClassFind strips them itself.
CharCliMonsterClass* CharCliMonsterAt(CharCliContext* context, uint32_t index, unsigned msgId)
{
    if (index > s_monsterClassLimit) {
        CHAR_LOG_BAD("Character message 0x%x: monster class %u above the limit %u", msgId, index,
                     s_monsterClassLimit);
        return nullptr;
    }
    if (context->monsterClasses.size() <= index)
        context->monsterClasses.resize(size_t(index) + 1);
    return &context->monsterClasses[index];
}

// The base bits pick the table and the rest is the index. Found means only that the index lies
// inside the table: an empty slot, made when the table grew for a higher id, is found as well.
// Never grows a table.
const CharCliClassRec* CharCliClassFind(const CharCliContext* context, uint32_t classId)
{
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (classId & CHAR_CLASS_BASE_MASK) {
        case CHAR_CLASS_MONSTER_BASE:
            return index < context->monsterClasses.size() ? &context->monsterClasses[index].rec
                                                          : nullptr;
        case CHAR_CLASS_PLAYER_BASE:
            return index < context->players.size() ? &context->players[index].rec : nullptr;
        default:
            return nullptr;
    }
}

// Null for agent 0, an unknown agent or one of another definition, so it suits agents that may
// have gone.
CharCliChar* CharCliCharGet(uint32_t agent)
{
    unsigned def = 0;
    void* owner = nullptr;
    if (!agent || !AgentGetUserData(agent, &def, &owner) || def != ZV_AGENTDEF_CHAR)
        return nullptr;
    return static_cast<CharCliChar*>(owner);
}

void CharCliPlayerSetName(CharCliContext* context, CharCliPlayer* player, const char16_t* name)
{
    (void)context;
    // Both forms are kept: CharCliPlayerFindByName compares the raw name, while the name getters
    // for display give the coded one.
    player->rawName = name;
    player->codedName =
        TextEncode(CHARCLIAPI_TEXT_PLAYER_NAME, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
    // Tells a named player from an empty slot that table growth made; the name getters and the
    // search skip slots without it.
    player->named = true;
}

// Empties the server-indexed tables and lists. Names and class records handed out from them
// earlier are dead afterwards. Fields not listed here, such as localPlayerId, playerTeamToken and
// factionValues, keep their values.
void CharCliReset()
{
    CharCliContext* context = CharCliContextGet();
    context->acctNameData.reset();
    context->accumIntList[0].clear();
    context->accumIntList[1].clear();
    context->infoTextList.clear();
    context->displaySortArray.clear();
    context->agentWatchList.clear();
    context->agentLinkList.clear();
    context->mapPoint[0] = context->mapPoint[1] = CHARCLIAPI_INFINITY;
    CharCliClearLastSent(context);
    context->controlledName.clear();
    for (CharCliStat& s : context->stat)
        s = {};
    context->agentRecs.clear();
    context->monsterClasses.clear();
    context->players.clear();
}

void CharCliSetClientFlags(uint32_t flags)
{
    CharCliContextGet()->clientFlags = flags;
}

// The agent comes from the local player's record, not from playerControlledChar; 0 when there is
// no local player or its record names no agent.
uint32_t CharCliAgentGetControlled()
{
    CharCliContext* context = CharCliContextGet();
    const uint32_t player = CharCliLocalPlayer(context);
    if (!player)
        return 0;
    CharCliPlayer* rec = CharCliPlayerAt(context, player, 0);
    return rec ? rec->agent : 0;
}

// Tries the most specific name first: the controlled character's, then the agent's own, then that
// of its monster class or player. Null is possible when the class index lies outside its table.
const char16_t* CharCliAgentGetName(uint32_t agent)
{
    CharCliContext* context = CharCliContextGet();
    if (context->playerControlledChar && context->playerControlledChar->m_agent == agent &&
        !context->controlledName.empty())
        return context->controlledName.c_str();
    if (agent < context->agentRecs.size() && context->agentRecs[agent].named &&
        !context->agentRecs[agent].name.empty())
        return context->agentRecs[agent].name.c_str();
    const CharCliChar* c = CharCliCharGet(agent);
    // An agent without a character object gets a placeholder text in the scratch string, which the
    // next such call overwrites.
    if (!c)
        return CharcliapiKeep(context, TextEncodeId(CHARCLIAPI_TEXT_NO_AGENT));
    const uint32_t index = c->m_class & ~CHAR_CLASS_BASE_MASK;
    if (!c->IsPlayer())
        return index < context->monsterClasses.size()
                   ? context->monsterClasses[index].codedName.c_str()
                   : nullptr;
    return index < context->players.size() ? context->players[index].codedName.c_str() : nullptr;
}

// 0 for a monster as well as for an agent that is no character.
uint32_t CharCliAgentGetPlayerId(uint32_t agent)
{
    const CharCliChar* c = CharCliCharGet(agent);
    return c && c->m_type == CHAR_TYPE_PLAYER ? c->PlayerId() : 0;
}

const CharCliClassRec* CharCliAgentGetClassRec(uint32_t agent)
{
    const CharCliChar* c = CharcliapiRequireChar(agent);
    // An override, when set, replaces the class for this answer only; CharCliAgentGetBaseClassRec
    // keeps to the class the agent was created with.
    return CharcliapiClassRequire(CharCliContextGet(),
                                  c->m_classOverride ? c->m_classOverride : c->m_class);
}

const CharCliClassRec* CharCliAgentGetBaseClassRec(uint32_t agent)
{
    const CharCliChar* c = CharcliapiRequireChar(agent);
    return CharcliapiClassRequire(CharCliContextGet(), c->m_class);
}

uint32_t CharCliAgentGetCompositeBase(uint32_t agent)
{
    const CharCliChar* c = CharcliapiRequireChar(agent);
    const CharCliContext* context = CharCliContextGet();
    const CharCliClassRec* rec = CharcliapiClassRequire(context, c->m_class);
    // The agent's own word counts only when its top byte is not 0: 0x01000005 is used, 0x00000005
    // falls back to the class. A player uses the class word in every case.
    if (!c->IsPlayer() && agent < context->agentRecs.size() &&
        (context->agentRecs[agent].compositeBase & 0xFF000000))
        return context->agentRecs[agent].compositeBase;
    return rec->word[CHAR_CLASS_WORD_COMPOSITE];
}

uint32_t CharCliAgentGetLevel(uint32_t agent)
{
    const CharCliContext* context = CharCliContextGet();
    // A level of 0 in the agent's record means none was given, and the class record decides.
    if (agent < context->agentRecs.size() && context->agentRecs[agent].level)
        return context->agentRecs[agent].level;
    // A hero or party member the server names before it describes the agent
    // has no level yet.
    unsigned def = 0;
    void* owner = nullptr;
    const CharCliClassRec* rec = nullptr;
    if (AgentGetUserData(agent, &def, &owner) && def == ZV_AGENTDEF_CHAR && owner) {
        const CharCliChar* c = static_cast<const CharCliChar*>(owner);
        rec = CharCliClassFind(context, c->m_classOverride ? c->m_classOverride : c->m_class);
    }
    if (!rec) {
        CHAR_LOG_BAD("Level of agent %u asked before the agent was described", agent);
        return 0;
    }
    return rec->word[CHAR_CLASS_WORD_LEVEL];
}

// Reads without growing the table: an agent past its end answers 0, the same as one with no value.
uint32_t CharCliAgentGetCompositeData(uint32_t agent)
{
    const CharCliContext* context = CharCliContextGet();
    return agent < context->agentRecs.size() ? context->agentRecs[agent].composite : 0;
}

uint32_t CharCliAgentGetEquipItem(uint32_t agent, unsigned id)
{
    ASSERT_MSG(id < 5, "id < 5");
    const CharCliContext* context = CharCliContextGet();
    return agent < context->agentRecs.size() ? context->agentRecs[agent].equip[id] : 0;
}

uint32_t CharCliAgentGetEquipDye(uint32_t agent, unsigned id)
{
    ASSERT_MSG(id < 5, "id < 5");
    const CharCliContext* context = CharCliContextGet();
    return agent < context->agentRecs.size() ? context->agentRecs[agent].dye[id] : 0;
}

// Valid properties are 0 to 8. The agent must be a character, or the lookup asserts.
uint32_t CharCliAgentGetProp(uint32_t agent, unsigned prop)
{
    const CharCliChar* c = CharcliapiRequireChar(agent);
    ASSERT_MSG(prop <= 8, "No valid case for switch variable 'prop'");
    return c->m_visual[prop];
}

uint32_t CharCliAgentGetRelation(uint32_t agent)
{
    CharCliContext* context = CharCliContextGet();
    CharCliAgentRecAt(context, agent, 0);
    const uint32_t token = AgentGetTeamToken(agent);
    // Teams are compared first, so the special tokens and the class flags matter only on their own
    // side of this test.
    if (token != context->playerTeamToken) {
        if (token == CHAR_TEAM_ANIMAL)
            return CHAR_RELATION_ANIMAL;
        if (token == CHAR_TEAM_NEUTRAL_C || token == CHAR_TEAM_NEUTRAL_N)
            return CHAR_RELATION_NEUTRAL;
        return CHAR_RELATION_ENEMY;
    }
    const CharCliChar* c = CharCliCharGet(agent);
    if (c && !c->IsPlayer()) {
        // A class without a record counts as having no flags and so ends up as a friend.
        const CharCliClassRec* rec = CharCliClassFind(context, c->m_class);
        const uint32_t flags = rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;
        // Either bit of 0x30 makes the agent an ally whatever else is set. Otherwise 0x200 goes
        // before 0x100: flags 0x300 give neutral, 0x110 give ally.
        if (!(flags & 0x30)) {
            if (flags & 0x200)
                return CHAR_RELATION_NEUTRAL;
            if (flags & 0x100)
                return CHAR_RELATION_FRIEND_100;
            return CHAR_RELATION_FRIEND;
        }
    }
    return CHAR_RELATION_ALLY;
}

bool CharCliAgentHasDisplay(uint32_t agent)
{
    const CharCliContext* context = CharCliContextGet();
    // The search relies on displaySortArray being in ascending agent order. Code that inserts must
    // keep that order, or entries will be missed.
    return std::binary_search(
        context->displaySortArray.begin(), context->displaySortArray.end(),
        CharCliDisplay{agent, 0, 0},
        [](const CharCliDisplay& a, const CharCliDisplay& b) { return a.agent < b.agent; });
}

// Ask CharCliAgentHasDisplay first: an agent without an entry, or one that is a player, fails an
// assertion.
const CharCliClassRec* CharCliAgentGetDisplay(uint32_t agent)
{
    ASSERT_MSG(CharCliAgentHasDisplay(agent), "display");
    const CharCliChar* c = CharcliapiRequireChar(agent);
    ASSERT_MSG((c->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE,
               "baseClass == CHAR_CLASS_MONSTER_BASE");
    return CharcliapiClassRequire(CharCliContextGet(), c->m_class);
}

// Gives the value of the first pair for the agent. 0 means no link, so a stored 0 cannot be told
// from none.
uint32_t CharCliAgentGetLink(uint32_t agent)
{
    for (const auto& [a, value] : CharCliContextGet()->agentLinkList)
        if (a == agent)
            return value;
    return 0;
}

// Start with an iterator of 0 and call until false. A player has no such words and ends at once,
// with the output left untouched.
bool CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* iter, uint32_t* out)
{
    const CharCliChar* c = CharcliapiRequireChar(agent);
    const CharCliContext* context = CharCliContextGet();
    if (c->IsPlayer())
        return false;
    const uint32_t index = c->m_class & ~CHAR_CLASS_BASE_MASK;
    if (index >= context->monsterClasses.size())
        return false;
    const std::vector<uint32_t>& words = context->monsterClasses[index].composite;
    while (*iter < words.size()) {
        const unsigned i = (*iter)++;
        // A set bit in m_value hides the word of that index: with 5 and three words only word 1 is
        // given. The mask has 32 bits, so the list must not be longer than that.
        if (!(c->m_value & (1u << i))) {
            *out = words[i];
            return true;
        }
    }
    return false;
}

uint32_t CharCliAgentGetStatus(uint32_t agent)
{
    const CharCliChar* c = CharCliCharGet(agent);
    return c ? c->m_status : 0;
}

const CharCliClassRec* CharCliClassGetData(uint32_t classId)
{
    return CharcliapiClassRequire(CharCliContextGet(), classId);
}

uint32_t CharCliPlayerGetAgent(uint32_t player)
{
    // Catches a whole class id passed in place of a bare player id.
    ASSERT_MSG(!(player & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
    CharCliPlayer* rec = CharCliPlayerAt(CharCliContextGet(), player, 0);
    return rec ? rec->agent : 0;
}

// Points into the player table, so the same caution applies as for CharCliPlayerAt. An id within
// the limit that the server never described gives an empty record, not null.
const CharCliClassRec* CharCliPlayerGetRecord(uint32_t player)
{
    ASSERT_MSG(!(player & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
    CharCliPlayer* rec = CharCliPlayerAt(CharCliContextGet(), player, 0);
    return rec ? &rec->rec : nullptr;
}

const char16_t* CharCliPlayerGetName(uint32_t player)
{
    const CharCliContext* context = CharCliContextGet();
    // The controlled character's name replaces the table's for the local player only.
    // CharCliPlayerGetRawName does not apply this replacement.
    if (player && player == context->localPlayerId && !context->controlledName.empty())
        return context->controlledName.c_str();
    if (player >= context->players.size() || !context->players[player].named)
        return nullptr;
    return context->players[player].codedName.c_str();
}

const char16_t* CharCliPlayerGetRawName(uint32_t player)
{
    const CharCliContext* context = CharCliContextGet();
    if (player >= context->players.size() || !context->players[player].named)
        return nullptr;
    return context->players[player].rawName.c_str();
}

const char16_t* CharCliPlayerGetRawNameChecked(uint32_t player)
{
    ASSERT_MSG(!(player & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
    return CharCliPlayerGetRawName(player);
}

uint32_t CharCliPlayerGetTitle(uint32_t player)
{
    const CharCliContext* context = CharCliContextGet();
    return player < context->players.size() ? context->players[player].title : 0;
}

// Takes two steps: the player's record names a linked player, and that player's record holds the
// set. An unknown player leads to record 0. The link array is the record's own storage, not a
// copy.
CharCliLinkSet CharCliPlayerGetLinked(uint32_t player)
{
    CharCliContext* context = CharCliContextGet();
    const uint32_t linked =
        player < context->players.size() ? context->players[player].linkedPlayer : 0;
    const CharCliPlayer* rec = CharCliPlayerAt(context, linked, 0);
    if (!rec)
        return {};
    return {rec->linkOwner, rec->linkValue, unsigned(rec->links.size()), rec->links.data()};
}

uint32_t CharCliPlayerFindByName(const char16_t* name)
{
    if (!name)
        return 0;
    const CharCliContext* context = CharCliContextGet();
    // Starts at 1 because 0 is the answer for not found. The match is exact, and the lowest id
    // wins among equal names.
    for (uint32_t p = 1; p < context->players.size(); ++p)
        if (context->players[p].named && context->players[p].rawName == name)
            return p;
    return 0;
}

bool CharCliIsPlayerFlag11()
{
    const CharCliContext* context = CharCliContextGet();
    if (!context->localPlayerId || context->localPlayerId >= context->players.size())
        return false;
    // 0x800 is bit 11 of the class flags.
    return (context->players[context->localPlayerId].rec.word[CHAR_CLASS_WORD_FLAGS] & 0x800) != 0;
}

// The length of the table, with slot 0 and empty slots included; use it as a bound for ids, not as
// a number of players.
unsigned CharCliPlayerGetCount()
{
    return unsigned(CharCliContextGet()->players.size());
}

unsigned CharCliMonsterClassGetCount()
{
    return unsigned(CharCliContextGet()->monsterClasses.size());
}

const CharCliAcctNameData* CharCliGetAccountNameData()
{
    CharCliAcctName* data = CharCliContextGet()->acctNameData.get();
    if (!data)
        return nullptr;
    // The view is filled anew on each call, so its name pointer follows the current text. It lives
    // inside the stored data and ends with CharCliReset.
    data->view.name = data->name.c_str();
    std::copy(std::begin(data->values), std::end(data->values), data->view.values);
    return &data->view;
}

uint32_t CharCliGetStat(unsigned stat)
{
    ASSERT_MSG(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    return CharCliContextGet()->stat[stat].published;
}

uint32_t CharCliGetStatVisible()
{
    return CharCliContextGet()->statVisible;
}

uint32_t CharCliGetEquipVisibility()
{
    // Equipment visibility, storage panes and statistic visibility are read from the same word.
    return CharCliGetStatVisible();
}

void CharCliSetEquipVisibility(uint32_t value, uint32_t mask)
{
    // Only the bits in the mask are sent as values: value 0xFF with mask 0x0F sends 0x0F and 0x0F.
    // The local word is not changed here, so the getter goes on giving the old state until it is
    // updated.
    CharMsgSend55(value & mask, mask);
}

uint32_t CharCliGetStoragePanes()
{
    return CharCliGetStatVisible();
}

bool CharCliStatIsVisible(unsigned vis)
{
    ASSERT_MSG(vis < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    return (CharCliContextGet()->statVisible >> vis) & 1;
}

uint32_t CharCliGetFactionValue(unsigned index)
{
    ASSERT_MSG(index < 4, "index < arrsize(context->factionValues)");
    return CharCliContextGet()->factionValues[index];
}

uint32_t CharCliFactionGetMax(unsigned stat)
{
    // Which of the four maxima bounds each statistic from 1 to 11 (0xFF:
    // none; the totals have no maximum).
    static const uint8_t s_maxOfStat[11] = {0, 0xFF, 1, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2};
    // A statistic of 0 wraps to a huge number and fails the range test, which comes first and so
    // guards the table lookup. Example: statistic 5 is entry 4 and gives maximum 3.
    const unsigned charStatFactionAvail = stat - 1;
    ASSERT_MSG(charStatFactionAvail < 11 && s_maxOfStat[charStatFactionAvail] != 0xFF,
               "No valid case for switch variable 'charStatFactionAvail'");
    return CharCliContextGet()->factionValues[s_maxOfStat[charStatFactionAvail]];
}

void CharCliGetMapPoint(uint32_t words[4])
{
    const CharCliContext* context = CharCliContextGet();
    // Copies the two coordinates as raw float bits, not as converted numbers; a reader must turn
    // the words back into floats. Infinity there means that no point is set.
    std::memcpy(words, context->mapPoint, 8);
    words[2] = context->mapPointWords[0];
    words[3] = context->mapPointWords[1];
}

uint32_t CharCliGetValue6f()
{
    return CharCliContextGet()->value6f;
}

uint32_t CharCliGetValue7b()
{
    return CharCliContextGet()->value7b;
}

uint32_t CharCliGetValue7c()
{
    return CharCliContextGet()->value7c;
}

uint32_t CharCliGetEvent10Value()
{
    return CharCliContextGet()->event10Value;
}

uint32_t CharCliGetEvent64Agent()
{
    return CharCliContextGet()->event64Agent;
}

uint32_t CharCliGetLocalPlayerId()
{
    return CharCliContextGet()->localPlayerId;
}

uint32_t CharCliGetPlayerTeamToken()
{
    return CharCliContextGet()->playerTeamToken;
}

bool CharCliControlledActedRecently()
{
    const CharCliChar* c = CharCliContextGet()->playerControlledChar;
    // A time of 0 means no action yet. The signed difference holds across a clock wrap, and the
    // end is exclusive: 2499 ms counts as recent, 2500 does not.
    return c && c->m_lastActionTime &&
           int32_t(AgentGetTime() - c->m_lastActionTime) < int32_t(CHARCLIAPI_ACTED_MS);
}

// 0 marks the end, so the list must not hold agent 0. Changing the list between calls makes the
// iterator skip or repeat entries.
uint32_t CharCliAgentWatchEnum(unsigned* iter)
{
    const std::vector<uint32_t>& list = CharCliContextGet()->agentWatchList;
    return *iter < list.size() ? list[(*iter)++] : 0;
}

// Gives 4 when the two are equal, 1 when statistic 3 is the larger and 0 when statistic 1 is.
uint32_t CharCliStatCompare()
{
    const uint32_t s1 = CharCliGetStat(1), s3 = CharCliGetStat(3);
    if (s1 == s3)
        return 4;
    return s3 >= s1 ? 1 : 0;
}

uint32_t CharCliGetStepValue(uint32_t index)
{
    return CharDataSkillGetLearnCost(index);
}

uint32_t CharCliAppearanceGet(unsigned slot, uint32_t appearance)
{
    return CharDataAppearanceGet(slot, appearance);
}

uint32_t CharCliAppearanceEncode(unsigned slot, uint32_t value)
{
    return CharDataAppearanceEncode(slot, value);
}

// The level here is the plain count, starting at 0, where CharCliExperienceGetBounds counts levels
// from 1. The fraction is the progress through the bracket: 3300 lies between 2000 and 4600,
// giving level 1 and 0.5.
void CharCliExperienceToLevel(uint32_t experience, uint32_t* level, float* fraction)
{
    uint64_t low = 0, high = 0;
    CharDataExperienceGetRange(experience, &low, &high);
    *level = CharDataExperienceGetCount(experience);
    *fraction = high > low ? float(double(experience - low) / double(high - low)) : 0.0f;
}

// Below the last level the bounds are those of the bracket the experience lies in. At the last
// level the end is the fixed CHAR_LEVEL_TERM_LAST, and the start no longer moves however high the
// experience goes.
void CharCliExperienceGetBounds(uint32_t experience, uint32_t* levelStart, uint32_t* levelTerm)
{
    // Level n + 1 begins where the n-th count of the experience table does;
    // the last level goes on for ever.
    const uint32_t count = std::min(CharDataExperienceGetCount(experience), CHAR_LEVEL_LAST - 1);
    *levelStart = uint32_t(CharDataExperienceGetSkillRequirement(count));
    *levelTerm = count + 1 < CHAR_LEVEL_LAST
                     ? uint32_t(CharDataExperienceGetSkillRequirement(count + 1))
                     : CHAR_LEVEL_TERM_LAST;
}

const char16_t* CharCliLevelText(uint32_t flags, uint32_t value)
{
    // Flag bit 0 says the value is in tenths: 57 is encoded as the two numbers 5 and 7.
    if (flags & 1)
        return TextEncode(CHARCLIAPI_TEXT_LEVEL_TENTHS, TEXT_PARAM_NUMBER_1, value / 10,
                          TEXT_PARAM_NUMBER_2, value % 10, TEXT_PARAM_END);
    return TextEncode(CHARCLIAPI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_END);
}

void CharCliSkillGetHotKey(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy)
{
    CharCliSkillBarGetSlot(agent, hotKey, skill, copy);
}

void CharCliUploadPrefs(unsigned bytes, const void* data)
{
    // Only a character in play has a record on the server.
    if (!CharCliContextGet()->playerControlledChar)
        return;
    CharMsgSendPrefs(bytes, data);
}
