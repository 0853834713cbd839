// The skill list context: the groups' open states per user and the
// attribute groups that open and close with the ranks.
#include "game/ui/controls/uictlskillctx.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/frame/frame.h"
#include "game/const/const.h"
#include "game/ui/uiskillsvc.h"

namespace {

// Remembers for each user, kind of list, grouping and group whether a skill group is open, and
// broadcasts when that changes. A user is a slot in m_users: 0 for the controlled character, hero
// index + 1 for a hero. An entry is made only when a group is toggled or set against its default,
// so a missing entry means DefaultOpen's answer. Rank changes enter through the free functions at
// the end, which screen the agent and lead to UpdateAttribute; it keeps one bit per attribute and
// calls SetGroupOpen when ranks appear or vanish.
const uint32_t SKILLCTX_PREF_TYPE_ATTRIBUTES = 1;
const uint32_t SKILLCTX_SORT_BY_ATTRIBUTE = 0;
// One past the last usable hero index: hero 37 becomes user 38, the last of the 39 slots.
const uint32_t SKILLCTX_HERO_NONE = 38;

SkillListContext s_skillListContext;

// Answers false when the environment has no hero lookup, and then leaves heroIndex as the caller
// set it.
bool SkillctxHeroIndex(uint32_t agentId, unsigned* heroIndex)
{
    const UiSkillEnv& env = UiSkillGetEnv();
    return env.heroIndexOf && env.heroIndexOf(agentId, heroIndex);
}

// Whether the agent has a user: the controlled character or a hero of the
// player's. Agents named by server data are checked before they are used.
bool SkillctxHasUser(uint32_t agentId)
{
    const UiSkillEnv& env = UiSkillGetEnv();
    if (!agentId)
        return false;
    if (env.controlledAgent && agentId == env.controlledAgent())
        return true;
    // Starting from the none value means that a lookup which succeeds without giving a real index
    // is still refused by the range test.
    unsigned heroIndex = SKILLCTX_HERO_NONE;
    return SkillctxHeroIndex(agentId, &heroIndex) && heroIndex < SKILLCTX_HERO_NONE;
}

} // namespace

SkillListContext::SkillListContext()
{
    // The slots are made once and stay until the destructor. Clear only empties them, so m_users
    // can be indexed by user in between.
    for (unsigned i = 0; i < SKILL_LIST_USERS; ++i)
        m_users.Push(MEM_NEW(CUser));
}

SkillListContext::~SkillListContext()
{
    // Clear reaches the entries through the users, so it must run before the users are deleted.
    Clear();
    for (unsigned i = 0; i < m_users.Count(); ++i)
        MEM_DELETE(m_users[i]);
    m_users.Clear();
}

SkillListContext& SkillListContext::Get()
{
    return s_skillListContext;
}

// Asserts on an agent that is neither the controlled character nor a known hero. Where the agent
// id comes from outside, ask SkillctxHasUser first.
unsigned SkillListContext::UserOf(uint32_t agentId)
{
    const UiSkillEnv& env = UiSkillGetEnv();
    if (agentId && env.controlledAgent && agentId == env.controlledAgent())
        return 0;
    unsigned heroIndex = SKILLCTX_HERO_NONE;
    ASSERT_MSG(SkillctxHeroIndex(agentId, &heroIndex), "heroRecord");
    const unsigned user = heroIndex + 1;
    ASSERT_MSG(user < SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS");
    return user;
}

// Attribute groups start closed, because UpdateAttribute opens them once the agent has ranks;
// other groups start open.
bool SkillListContext::DefaultOpen(uint32_t prefType, uint32_t sortMethod, uint32_t groupValue)
{
    return !(prefType == SKILLCTX_PREF_TYPE_ATTRIBUTES && sortMethod == SKILLCTX_SORT_BY_ATTRIBUTE &&
             groupValue < CHAR_ATTRIBS);
}

SkillListGroupState* SkillListContext::Find(unsigned user, const SkillListGroupState::Key& key) const
{
    return m_users[user]->m_groups.Find(key);
}

// Finds the entry or adds one that starts in the default state, so a caller can flip or compare
// m_open without caring whether the entry is new.
SkillListGroupState* SkillListContext::Make(unsigned user, const SkillListGroupState::Key& key)
{
    SkillListGroupState* state = Find(user, key);
    if (!state) {
        state = MEM_NEW(SkillListGroupState);
        state->m_key = key;
        state->m_open = DefaultOpen(key.prefType, key.sortMethod, key.groupValue);
        m_users[user]->m_groups.Add(state, key.GetHash());
    }
    return state;
}

bool SkillListContext::IsGroupOpen(uint32_t agentId, uint32_t prefType, uint32_t sortMethod,
                                   uint32_t groupValue) const
{
    // Without an agent or a kind of list there is no user to ask for, so the group counts as open.
    // This must come before UserOf, which would assert on agent 0.
    if (!agentId || prefType == GM_CTL_SKILL_LIST_PREF_TYPES)
        return true;
    ASSERT_MSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    // Only looks the entry up: asking about a group never stores anything.
    const SkillListGroupState* state = Find(UserOf(agentId), {prefType, sortMethod, groupValue});
    return state ? state->m_open != 0 : DefaultOpen(prefType, sortMethod, groupValue);
}

namespace {

void SkillctxBroadcast(uint32_t agentId, const SkillListGroupState& state)
{
    SkillListGroupOpenRec rec{agentId, state.m_key.prefType, state.m_key.sortMethod,
                              state.m_key.groupValue, state.m_open};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_GROUP_OPEN, &rec, nullptr);
}

} // namespace

// A first toggle starts from the default, so an untouched attribute group goes from closed to
// open. Unlike IsGroupOpen, this refuses the pref type of a list of no kind.
void SkillListContext::ToggleGroup(uint32_t agentId, uint32_t prefType, uint32_t sortMethod,
                                   uint32_t groupValue)
{
    ASSERT_MSG(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERT_MSG(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    SkillListGroupState* state = Make(UserOf(agentId), {prefType, sortMethod, groupValue});
    state->m_open = !state->m_open;
    SkillctxBroadcast(agentId, *state);
}

void SkillListContext::SetGroupOpen(unsigned user, uint32_t prefType, uint32_t sortMethod,
                                    uint32_t groupValue, bool open, uint32_t agentId)
{
    ASSERT_MSG(user < SKILL_LIST_USERS, "user < SKILL_LIST_USERS");
    const SkillListGroupState::Key key{prefType, sortMethod, groupValue};
    SkillListGroupState* state = Find(user, key);
    // A group without an entry that already has the wanted state by default needs neither an entry
    // nor a broadcast.
    if (!state && open == DefaultOpen(prefType, sortMethod, groupValue))
        return;
    state = Make(user, key);
    if ((state->m_open != 0) == open)
        return;
    state->m_open = open;
    SkillctxBroadcast(agentId, *state);
}

// Compares the agent's present rank with the remembered bit and acts only when ranks appear or
// vanish. A rise from 3 to 4 changes nothing, so a group the player closed by hand stays closed.
void SkillListContext::UpdateAttribute(unsigned user, unsigned attribute, uint32_t agentId)
{
    ASSERT_MSG(agentId, "currentAgentId");
    ASSERT_MSG(attribute < CHAR_ATTRIBS, "attribute < CHAR_ATTRIBS");
    const UiSkillEnv& env = UiSkillGetEnv();
    const uint32_t rank = env.attributeRank ? env.attributeRank(agentId, attribute) : 0;
    TArray<uint32_t>& bits = m_users[user]->m_attributeBits;
    // Attribute 37, for example, would be bit 5 of word 1.
    const unsigned word = attribute / 32;
    const uint32_t bit = 1u << (attribute % 32);
    // A word beyond the stored ones counts as zero, so the array need only reach the highest
    // attribute with ranks.
    const bool known = word < bits.Count() && (bits[word] & bit);
    if (known == (rank != 0))
        return;
    if (rank) {
        while (bits.Count() <= word)
            bits.Push(0);
        bits[word] |= bit;
    } else {
        bits[word] &= ~bit;
        // When the last word becomes zero it is cut off, together with zero words before it, so
        // the array ends in a non-zero word or is empty.
        if (!bits[word] && word + 1 == bits.Count()) {
            while (bits.Count() && !bits[bits.Count() - 1])
                bits.Truncate(bits.Count() - 1);
        }
    }
    SetGroupOpen(user, SKILLCTX_PREF_TYPE_ATTRIBUTES, SKILLCTX_SORT_BY_ATTRIBUTE, attribute,
                 rank != 0, agentId);
}

void SkillListContext::RefreshUser(uint32_t agentId)
{
    const unsigned user = UserOf(agentId);
    for (int attribute = int(CHAR_ATTRIBS) - 1; attribute >= 0; --attribute)
        UpdateAttribute(user, unsigned(attribute), agentId);
}

// Each entry leaves the table before it is deleted, so the table never links to freed memory. The
// user itself stays.
void SkillListContext::FreeUser(CUser* user)
{
    while (SkillListGroupState* state = user->m_groups.Head()) {
        user->m_groups.Remove(state);
        MEM_DELETE(state);
    }
    user->m_attributeBits.Clear();
}

// Sends no broadcast. As the attribute bits go too, the next refresh sees attributes with ranks as
// newly gained and opens their groups again.
void SkillListContext::Clear()
{
    for (unsigned i = 0; i < m_users.Count(); ++i)
        FreeUser(m_users[i]);
}

unsigned SkillListContext::GetEntryCount(unsigned user) const
{
    unsigned count = 0;
    for (const SkillListGroupState* s = m_users[user]->m_groups.Head(); s;
         s = m_users[user]->m_groups.Next(s))
        ++count;
    return count;
}

unsigned SkillListContext::GetAttributeWordCount(unsigned user) const
{
    return m_users[user]->m_attributeBits.Count();
}

void SkillListContextAttributeChanged(uint32_t agentId, unsigned attribute)
{
    if (attribute >= CHAR_ATTRIBS || !agentId)
        return;
    // Agents of other players, for example, have no user here and would make UserOf assert.
    if (!SkillctxHasUser(agentId))
        return;
    SkillListContext::Get().UpdateAttribute(SkillListContext::UserOf(agentId), attribute, agentId);
}

void SkillListContextRefresh()
{
    const UiSkillEnv& env = UiSkillGetEnv();
    if (env.controlledAgent) {
        if (const uint32_t agent = env.controlledAgent())
            SkillListContext::Get().RefreshUser(agent);
    }
    if (env.heroAgents) {
        uint32_t agents[SkillListContext::SKILL_LIST_USERS];
        const unsigned count = env.heroAgents(agents, SkillListContext::SKILL_LIST_USERS);
        for (unsigned i = 0; i < count; ++i)
            if (SkillctxHasUser(agents[i]))
                SkillListContext::Get().RefreshUser(agents[i]);
    }
}

// Refreshes only when the record's player id is the own player's and the agent has a user; a null
// record or null id pointer is ignored.
void SkillListContextRefreshAgent(const void* record)
{
    if (!record)
        return;
    struct CRec
    {
        uint32_t word0;
        const uint32_t* ids; // {agent id, player id}
    };
    const uint32_t* ids = static_cast<const CRec*>(record)->ids;
    const UiSkillEnv& env = UiSkillGetEnv();
    if (ids && env.playerId && ids[1] == env.playerId() && SkillctxHasUser(ids[0]))
        SkillListContext::Get().RefreshUser(ids[0]);
}

void SkillListContextClear()
{
    SkillListContext::Get().Clear();
}
