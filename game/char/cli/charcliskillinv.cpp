// The local character's skill inventory: which skills are unlocked, how
// many copies of a skill it owns (one when no count is kept), and the
// second skill set the server sends beside it. A copy the server replaces by
// another skill is replaced on the controlled character's bar too. An
// agent's offer of a skill for the bar goes to the UI with whether the skill
// is unlocked already.
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliskillint.h"

#include "game/const/const.h"
#include "game/const/constskill.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The most copies of one skill: a bar holds no more.
const uint32_t CHARCLISKILLINV_COPIES_MAX = CHAR_SKILL_HOTKEYS;
// The sets hold at most 128 words of 32 bits, which covers ids 0 to 4095. The constant also sizes
// a message struct that is copied whole, so changing it changes how many bytes are read from the
// record.
const unsigned CHARCLISKILLINV_SET_WORDS = 128;

// A count kept for one skill. An unlocked skill without a row counts as one copy, so a row is
// needed just for higher counts, although CharCliOnSkillInvAdd stores a 1 as well.
struct CCharcliskillinvRow
{
    uint32_t skill;
    uint32_t copies;
};

std::vector<uint32_t> s_secondSet;
// Skill s sits at word s / 32, bit s % 32, so skill 69 is word 2, bit 5. The vector may be shorter
// than the skill table; ids past its end read as locked.
std::vector<uint32_t> s_unlocked;
std::vector<CCharcliskillinvRow> s_copies; // sorted by skill

// The array has its full capacity here, but just the first count words carry the set.
struct CCharcliskillinvMsgSet
{
    uint32_t id;
    uint32_t count;
    uint32_t words[CHARCLISKILLINV_SET_WORDS];
};

struct CCharcliskillinvMsgCopies
{
    uint32_t id;
    uint32_t skill;
    uint32_t copies;
};

struct CCharcliskillinvMsgReplace
{
    uint32_t id;
    uint32_t target;
    uint32_t source;
    uint32_t sourceCopy;
};

// Copies the bytes instead of casting the pointer, so the record's alignment does not matter. The
// record must supply at least sizeof(T) bytes.
template <class T>
T CharcliskillinvRead(const void* record)
{
    T msg;
    std::memcpy(&msg, record, sizeof(msg));
    return msg;
}

bool CharcliskillinvBit(const std::vector<uint32_t>& set, uint32_t skill)
{
    return skill / 32 < set.size() && (set[skill / 32] >> (skill % 32)) & 1;
}

void CharcliskillinvSetBit(uint32_t skill, bool on)
{
    // Clearing a bit past the end needs no work, because a missing word already reads as off.
    // Setting one grows the vector just far enough, and resize fills the new words with 0.
    if (s_unlocked.size() <= skill / 32) {
        if (!on)
            return;
        s_unlocked.resize(skill / 32 + 1);
    }
    if (on)
        s_unlocked[skill / 32] |= 1u << (skill % 32);
    else
        s_unlocked[skill / 32] &= ~(1u << (skill % 32));
}

// Gives the skill's row or, failing that, the place where inserting it keeps s_copies sorted. The
// result may be the end or the next higher skill, so callers compare the id before using it.
std::vector<CCharcliskillinvRow>::iterator CharcliskillinvRowAt(uint32_t skill)
{
    return std::lower_bound(s_copies.begin(), s_copies.end(), skill,
                            [](const CCharcliskillinvRow& r, uint32_t s) { return r.skill < s; });
}

// The pointer leads into s_copies and holds until a row is inserted or removed.
CCharcliskillinvRow* CharcliskillinvRowFind(uint32_t skill)
{
    auto it = CharcliskillinvRowAt(skill);
    return it != s_copies.end() && it->skill == skill ? &*it : nullptr;
}

void CharcliskillinvRowSet(uint32_t skill, uint32_t copies)
{
    auto it = CharcliskillinvRowAt(skill);
    if (it != s_copies.end() && it->skill == skill)
        it->copies = copies;
    else
        s_copies.insert(it, {skill, copies});
}

void CharcliskillinvRowRemove(uint32_t skill)
{
    auto it = CharcliskillinvRowAt(skill);
    if (it != s_copies.end() && it->skill == skill)
        s_copies.erase(it);
}

// A skill id the inventory may hold: a row of the skill table other than 0.
bool CharcliskillinvValid(uint32_t skill, unsigned msgId)
{
    if (skill && skill < SKILLS)
        return true;
    CHAR_LOG_BAD("Character message 0x%x: skill %u outside the skill table", msgId, skill);
    return false;
}

// A bit set from the server, without skill 0 and the bits past the skill
// table.
void CharcliskillinvReadSet(const void* record, unsigned msgId, std::vector<uint32_t>* set)
{
    const CCharcliskillinvMsgSet m = CharcliskillinvRead<CCharcliskillinvMsgSet>(record);
    // The message layer holds the count to its definition's maximum.
    const unsigned count = std::min<unsigned>(m.count, CHARCLISKILLINV_SET_WORDS);
    set->assign(m.words, m.words + count);
    bool outside = false;
    for (unsigned w = 0; w < count; ++w)
        for (unsigned b = 0; b < 32; ++b) {
            const uint32_t skill = w * 32 + b;
            // Later code relies on these bits being gone: CharCliSkillInvEnum asserts that the
            // skill it returns is not 0.
            if (((*set)[w] >> b) & 1 && (skill == 0 || skill >= SKILLS)) {
                (*set)[w] &= ~(1u << b);
                outside = true;
            }
        }
    if (outside)
        CHAR_LOG_BAD("Character message 0x%x: skills outside the skill table dropped", msgId);
}

void CharcliskillinvBroadcastAdded(uint32_t skill, uint32_t copy)
{
    const CharCliSkillUiInv ui = {skill, copy, -1};
    CharCliBroadcast(CHAR_UI_MSG_SKILL_COPY_ADDED, &ui, sizeof(ui));
}

void CharcliskillinvBroadcastRemoved(uint32_t skill, uint32_t copy)
{
    const CharCliSkillUiInv ui = {skill, copy, 0};
    // The size stops short of value, so a removal carries just the skill and the copy.
    CharCliBroadcast(CHAR_UI_MSG_SKILL_COPY_REMOVED, &ui, offsetof(CharCliSkillUiInv, value));
}

} // namespace

// The cursor is the next id to test: start it at 0 and pass it back unchanged. After skill 5 it
// holds 6. At the end both outputs are 0 and the cursor stays where it was.
bool CharCliSkillInvEnum(uint32_t* cursor, uint32_t* skill, uint32_t* copies)
{
    for (uint32_t s = *cursor; s / 32 < s_unlocked.size(); ++s) {
        if (!CharcliskillinvBit(s_unlocked, s))
            continue;
        *skill = s;
        *copies = CharCliSkillInvGetCopies(s);
        ASSERT_MSG(*skill, "*skill");
        ASSERT_MSG(*copies, "*copies");
        *cursor = s + 1;
        return true;
    }
    *skill = 0;
    *copies = 0;
    return false;
}

uint32_t CharCliSkillInvGetCopies(uint32_t skill)
{
    // The bit decides first, so a row left behind for a locked skill does not count.
    if (!CharcliskillinvBit(s_unlocked, skill))
        return 0;
    const CCharcliskillinvRow* row = CharcliskillinvRowFind(skill);
    return row ? row->copies : 1;
}

uint32_t CharCliSkillGetCopies(uint32_t skill)
{
    return CharCliSkillInvGetCopies(skill);
}

bool CharCliSkillInvInSecondSet(uint32_t skill)
{
    return CharcliskillinvBit(s_secondSet, skill);
}

void CharCliSkillInvReset()
{
    s_secondSet.clear();
    s_unlocked.clear();
    s_copies.clear();
}

void CharCliSkillReset()
{
    CharCliSkillBarReset();
    CharCliSkillInvReset();
}

int CharCliOnSkillSecondSet(const void* record, void*)
{
    CharcliskillinvReadSet(record, 0xd2, &s_secondSet);
    return 1;
}

int CharCliOnSkillInvSet(const void* record, void*)
{
    // The new set replaces the old one before the broadcast, so a listener that enumerates the
    // inventory meets the new unlocks. Kept counts are not touched.
    CharcliskillinvReadSet(record, 0xda, &s_unlocked);
    CharCliBroadcast(CHAR_UI_MSG_SKILL_UNLOCKED, nullptr, 0);
    return 1;
}

int CharCliOnSkillPlaceOffer(const void* record, void*)
{
    const CharMsgAgentValue m = CharcliskillinvRead<CharMsgAgentValue>(record);
    if (!CharcliskillinvValid(m.value, 0x81))
        return 1;
    const CharCliSkillPlaceOpen ui = {m.value, m.agent, CharCliSkillInvGetCopies(m.value) != 0};
    CharCliBroadcast(UI_MSG_SKILL_PLACE_OPEN, &ui, sizeof(ui));
    return 1;
}

// The message carries the resulting number of copies, not an increase. Copies are numbered from 0,
// so a count of 3 is stored as 3 and announces copy 2 as the added one.
int CharCliOnSkillInvAdd(const void* record, void*)
{
    const CCharcliskillinvMsgCopies m = CharcliskillinvRead<CCharcliskillinvMsgCopies>(record);
    if (!CharcliskillinvValid(m.skill, 0xdb))
        return 1;
    if (!m.copies || m.copies > CHARCLISKILLINV_COPIES_MAX) {
        CHAR_LOG_BAD("Character message 0xdb: skill %u with %u copies", m.skill, m.copies);
        return 1;
    }
    CharcliskillinvSetBit(m.skill, true);
    CharcliskillinvRowSet(m.skill, m.copies);
    CharcliskillinvBroadcastAdded(m.skill, m.copies - 1);
    return 1;
}

int CharCliOnSkillInvCopies(const void* record, void*)
{
    const CCharcliskillinvMsgCopies m = CharcliskillinvRead<CCharcliskillinvMsgCopies>(record);
    if (!CharcliskillinvValid(m.skill, 0xdc))
        return 1;
    if (m.copies > CHARCLISKILLINV_COPIES_MAX) {
        CHAR_LOG_BAD("Character message 0xdc: skill %u with %u copies", m.skill, m.copies);
        return 1;
    }
    // A count of 0 locks the skill and drops its row. A count of 1 unlocks it and also drops the
    // row, since 1 is what a missing row means. Higher counts are stored.
    CharcliskillinvSetBit(m.skill, m.copies != 0);
    if (m.copies > 1)
        CharcliskillinvRowSet(m.skill, m.copies);
    else
        CharcliskillinvRowRemove(m.skill);
    return 1;
}

int CharCliOnSkillInvRemove(const void* record, void*)
{
    const CharMsgValue m = CharcliskillinvRead<CharMsgValue>(record);
    if (!CharcliskillinvValid(m.value, 0xdd))
        return 1;
    // The count must be taken before the row is erased, as the pointer dies with it. The inventory
    // is updated before the broadcasts, which run from the highest copy down: 3 copies announce 2,
    // 1, 0.
    const CCharcliskillinvRow* row = CharcliskillinvRowFind(m.value);
    const uint32_t copies = row ? row->copies : 1;
    CharcliskillinvSetBit(m.value, false);
    CharcliskillinvRowRemove(m.value);
    for (uint32_t copy = copies; copy-- > 0;)
        CharcliskillinvBroadcastRemoved(m.value, copy);
    return 1;
}

int CharCliOnSkillCopyReplace(const void* record, void*)
{
    const CCharcliskillinvMsgReplace m = CharcliskillinvRead<CCharcliskillinvMsgReplace>(record);
    if (!CharcliskillinvValid(m.target, 0xd5) || !CharcliskillinvValid(m.source, 0xd5))
        return 1;
    CCharcliskillinvRow* sourceRow = CharcliskillinvRowFind(m.source);
    const uint32_t copies = sourceRow ? sourceRow->copies : 1;
    // Refuses a skill replacing itself, a target that already has a count row, and a copy number
    // the source does not have. With 2 source copies, 0 and 1 pass and 2 is refused.
    if (m.target == m.source || CharcliskillinvRowFind(m.target) || m.sourceCopy >= copies) {
        CHAR_LOG_BAD("Character message 0xd5: skill %u copy %d cannot become skill %u", m.source,
                     int32_t(m.sourceCopy), m.target);
        return 1;
    }
    // This changes just the bit set, so sourceRow still points at a live row below.
    CharcliskillinvSetBit(m.target, true);
    CharcliskillinvBroadcastAdded(m.target, 0);
    // One source copy goes. From 3 copies the row drops to 2 and the source stays unlocked; from a
    // single copy the row and the bit both go, so a stored count never reaches 0.
    if (sourceRow && sourceRow->copies >= 2) {
        --sourceRow->copies;
    } else {
        CharcliskillinvRowRemove(m.source);
        CharcliskillinvSetBit(m.source, false);
    }
    CharcliskillinvBroadcastRemoved(m.source, m.sourceCopy);
    CharCliSkillBarReplaceCopy(m.target, m.source, m.sourceCopy);
    CharCliBroadcastValue(CHAR_UI_MSG_SKILL_REPLACED, m.target);
    return 1;
}

// The cursor is the last id returned, unlike in CharCliSkillInvEnum, so starting at 0 skips skill
// 0. When nothing more matches, the skill is 0 and the cursor is left alone.
bool CharCliSkillNextOfChapter(uint32_t chapter, uint32_t profession, uint32_t* cursor,
                               uint32_t* skill)
{
    const TConstView<ConstSkill> table = ConstSkillGetTable();
    for (uint32_t s = *cursor + 1; s < table.count; ++s) {
        const ConstSkill& row = table[s];
        if ((row.value & 0xFF) != 1 || row.chapter != chapter || row.profession != profession)
            continue;
        *cursor = s;
        *skill = s;
        return true;
    }
    *skill = 0;
    return false;
}
