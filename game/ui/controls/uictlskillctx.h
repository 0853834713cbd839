// The skill list context: for the controlled character and each of the
// player's heroes, which groups of which kind of skill list and grouping the
// player opened or closed, so that a group keeps its state when a list is
// rebuilt, re-sorted or shown again in another window of the same kind. It
// also opens and closes the attribute groups when the character gains or
// loses all ranks in an attribute. One context lives for the whole program.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/hash.h"

#include <cstdint>

const unsigned GM_CTL_SKILL_LIST_PREF_TYPES = 5; // pref type 5: a list of no kind
const unsigned SKILL_LIST_SORT_METHODS = 8;
const unsigned SKILL_LIST_VIEW_MODES = 3;

// A group's open state changed: every skill list of that agent, kind and
// grouping opens or closes the group.
const uint32_t UI_MSG_SKILL_LIST_GROUP_OPEN = 0x100001B3;
struct SkillListGroupOpenRec
{
    uint32_t agentId;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupValue;
    uint32_t open;
};

struct SkillListGroupState
{
    struct Key
    {
        uint32_t prefType;
        uint32_t sortMethod;
        uint32_t groupValue;
        uint32_t GetHash() const { return HashBuffer(this, sizeof(*this)); }
        bool operator==(const Key& other) const
        {
            return prefType == other.prefType && sortMethod == other.sortMethod &&
                   groupValue == other.groupValue;
        }
    };
    Key m_key;
    uint32_t m_open;
    CHashLink m_hashLink;
    bool operator==(const Key& key) const { return m_key == key; }
};

class SkillListContext
{
  public:
    static const unsigned SKILL_LIST_USERS = 39; // 0 the controlled character, hero index + 1

    SkillListContext();
    ~SkillListContext();

    static SkillListContext& Get();

    // The user of the controlled character or of one of the player's heroes.
    static unsigned UserOf(uint32_t agentId);
    static bool DefaultOpen(uint32_t prefType, uint32_t sortMethod, uint32_t groupValue);

    bool IsGroupOpen(uint32_t agentId, uint32_t prefType, uint32_t sortMethod,
                     uint32_t groupValue) const;
    void ToggleGroup(uint32_t agentId, uint32_t prefType, uint32_t sortMethod, uint32_t groupValue);
    void SetGroupOpen(unsigned user, uint32_t prefType, uint32_t sortMethod, uint32_t groupValue,
                      bool open, uint32_t agentId);
    void UpdateAttribute(unsigned user, unsigned attribute, uint32_t agentId);
    void RefreshUser(uint32_t agentId);
    // Frees every entry and attribute word (the users stay).
    void Clear();

    // For tests: the number of stored entries and attribute words of a user.
    unsigned GetEntryCount(unsigned user) const;
    unsigned GetAttributeWordCount(unsigned user) const;

  private:
    struct CUser
    {
        HASHTABLE_DECLARE(SkillListGroupState, SkillListGroupState::Key, m_hashLink) m_groups;
        TArray<uint32_t> m_attributeBits{64};
    };
    SkillListGroupState* Find(unsigned user, const SkillListGroupState::Key& key) const;
    SkillListGroupState* Make(unsigned user, const SkillListGroupState::Key& key);
    void FreeUser(CUser* user);

    TArray<CUser*> m_users;
};

// The game view's calls.
void SkillListContextAttributeChanged(uint32_t agentId, unsigned attribute);
void SkillListContextRefresh();
// record: its second word points to {agent id, player id}.
void SkillListContextRefreshAgent(const void* record);
void SkillListContextClear();
