// The quest log's challenges: kept sorted by id, with the selection and the
// set of finished ids. A message about a challenge the log does not hold, or
// one whose values break the log's rules, is logged and dropped.
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclitextint.h"

#include "base/rtl/rtlcore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Marks a coordinate that is not set. Infinity equals itself, so a plain comparison finds it,
// which would not work with a NaN.
const float CHARCLICHALLENGE_NONE = std::numeric_limits<float>::infinity();
// Stored when the player clears the selection, whereas a fresh log and the removal of the selected
// challenge store 0.
const uint32_t CHARCLICHALLENGE_SELECT_NONE = uint32_t(-1);
// Both widths count UTF-16 units and size the arrays inside the message records, so changing one
// shifts every field that follows in those layouts.
const unsigned CHARCLICHALLENGE_NAME_CHARS = 8;
const unsigned CHARCLICHALLENGE_DESC_CHARS = 128;

// One challenge of the log. The defaults describe one with no place: both coordinates infinite and
// no map.
struct CCharclichallenge
{
    uint32_t id = 0;
    uint32_t flags = 0;
    std::u16string name, secondName, thirdName;
    uint32_t value = 0;
    CharCliChallengeLocation location = {CHARCLICHALLENGE_NONE, CHARCLICHALLENGE_NONE, 0, 0};
    uint32_t map = CHAR_CHALLENGE_NO_MAP;
    std::u16string desc, secondDesc;
};

// The quest log's state, beside the character client's context.
struct CCharclichallengeContext
{
    // Ascending by id without duplicates, and never longer than CHAR_CHALLENGE_MAX, because
    // CharclichallengeFindOrInsert is the one place that adds to it.
    std::vector<CCharclichallenge> challengeSortArray;
    // An id, not a pointer, so it survives the moves of the sorted array. It may name no record,
    // and readers must look it up.
    uint32_t selectedChallenge = 0;
    // Challenge id has bit id % 32 of word id / 32. The vector grows on demand, so a word beyond
    // its end means that none of its ids is done.
    std::vector<uint32_t> challengeDoneBits;
};

CCharclichallengeContext s_challenge;

// The record of 0x48 and of the location messages, the id word first.
struct CCharclichallengeLocationMsg
{
    // Kept in the struct so that CharCliOnChallengeLocation can tell its three messages apart
    // after a single copy.
    uint32_t msgId;
    uint32_t id;
    float x, y;
    uint32_t plane;
    uint32_t map;
};

// Gives the place where the id is or would go, so callers must check both for the end and for an
// equal id before using the record.
std::vector<CCharclichallenge>::iterator CharclichallengeLowerBound(uint32_t id)
{
    return CharCliSortedLowerBound(s_challenge.challengeSortArray, id, &CCharclichallenge::id);
}

// Null when the id is absent. The pointer is good until the next insert or erase in the array.
CCharclichallenge* CharclichallengeFind(uint32_t id)
{
    return CharCliSortedFind(s_challenge.challengeSortArray, id, &CCharclichallenge::id);
}

// The three names and the value of 0x48 and 0x4f.
void CharclichallengeSetNames(CCharclichallenge* c,
                              const char16_t (*names)[CHARCLICHALLENGE_NAME_CHARS], uint32_t value)
{
    c->name = CharCliTextField(names[0], CHARCLICHALLENGE_NAME_CHARS);
    c->secondName = CharCliTextField(names[1], CHARCLICHALLENGE_NAME_CHARS);
    c->thirdName = CharCliTextField(names[2], CHARCLICHALLENGE_NAME_CHARS);
    c->value = value;
}

// The record of an id, inserted when new (with the flags given); null when
// the log is full (logged).
CCharclichallenge* CharclichallengeFindOrInsert(uint32_t id, uint32_t flags, unsigned msgId)
{
    // One search answers both questions: whether the id is present, and where a new record must go
    // to keep the order.
    auto it = CharclichallengeLowerBound(id);
    if (it != s_challenge.challengeSortArray.end() && it->id == id)
        return &*it;
    // The limit is tested only for new ids, so a full log still accepts updates to the challenges
    // it holds.
    if (s_challenge.challengeSortArray.size() >= CHAR_CHALLENGE_MAX) {
        CHAR_LOG_BAD("Character message 0x%x: the quest log holds %u challenges already", msgId,
                     CHAR_CHALLENGE_MAX);
        return nullptr;
    }
    // The record goes in with id 0 and is out of order until the next line sets its id, so no
    // lookup may come between.
    it = s_challenge.challengeSortArray.insert(it, CCharclichallenge());
    it->id = id;
    it->flags = flags;
    return &*it;
}

// The record a message names, or null (logged) when the log has none.
CCharclichallenge* CharclichallengeKnown(uint32_t id, unsigned msgId)
{
    CCharclichallenge* c = CharclichallengeFind(id);
    if (!c)
        CHAR_LOG_BAD("Character message 0x%x names challenge %u, which the quest log lacks", msgId,
                     id);
    return c;
}

// For calls made by the client itself, where an unknown id is a programming error and asserts.
// Message handlers use CharclichallengeKnown instead, which logs and lets them drop the message.
CCharclichallenge* CharclichallengeRequire(uint32_t id)
{
    CCharclichallenge* c = CharclichallengeFind(id);
    ASSERT_MSG(c, "ptr");
    return c;
}

void CharclichallengeBroadcast(uint32_t uiId, const CCharclichallenge& c)
{
    const CharCliChallengeUi ui = {c.id, c.location, c.map, c.flags};
    CharCliBroadcast(uiId, &ui, sizeof(ui));
}

// Takes the challenge out if the log has it, and clears the selection only if it was the selected
// one. The removal is broadcast in either case, even for an id the log lacks.
void CharclichallengeRemove(uint32_t id)
{
    auto it = CharclichallengeLowerBound(id);
    if (it != s_challenge.challengeSortArray.end() && it->id == id) {
        s_challenge.challengeSortArray.erase(it);
        if (s_challenge.selectedChallenge == id)
            s_challenge.selectedChallenge = 0;
    }
    CharCliBroadcastValue(CHAR_UI_MSG_CHALLENGE_REMOVED, id);
}

} // namespace

// Assigning a fresh context clears the challenges, the selection and the done bits together, with
// no broadcast.
void CharCliChallengeReset()
{
    s_challenge = CCharclichallengeContext();
}

// Reads the id word first because the two messages have different layouts. Message 0x48 brings a
// place and selects the challenge; 0x4f brings neither and leaves the selection as it is.
int CharCliOnChallengeAdd(const void* record, void*)
{
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    if (msgId == 0x48) {
        // The fields must match the record byte for byte: 24 for the location part, 4 for the
        // flags, 48 for three names of 8 units and 4 for the value, 80 in all.
        struct
        {
            CCharclichallengeLocationMsg at;
            uint32_t flags;
            char16_t names[3][CHARCLICHALLENGE_NAME_CHARS];
            uint32_t value;
        } m;
        std::memcpy(&m, record, sizeof(m));
        // A challenge added again keeps the flags it has.
        CCharclichallenge* c = CharclichallengeFindOrInsert(m.at.id, m.flags, msgId);
        if (!c)
            return 1;
        CharclichallengeSetNames(c, m.names, m.value);
        c->location = {m.at.x, m.at.y, m.at.plane, 0};
        c->map = m.at.map;
        // Set before the broadcast, so a listener that asks for the selection already gets this
        // challenge.
        s_challenge.selectedChallenge = c->id;
        CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_ADDED, *c);
        return 1;
    }
    struct
    {
        uint32_t msgId;
        uint32_t flags;
        uint32_t id;
        char16_t names[3][CHARCLICHALLENGE_NAME_CHARS];
        uint32_t value;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // Only a description message may set this flag. Taking it from here would let
    // CharCliChallengeGetDesc hand out texts that never arrived.
    if (m.flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        CHAR_LOG_BAD("Character message 0x4f: challenge %u claims filled descriptions", m.id);
        return 1;
    }
    CCharclichallenge* c = CharclichallengeFindOrInsert(m.id, m.flags, msgId);
    if (!c)
        return 1;
    // Unlike 0x48, this also replaces the flags of a known challenge. As the filled flag was
    // refused above, its old descriptions stay hidden until 0x4b comes again.
    c->flags = m.flags;
    CharclichallengeSetNames(c, m.names, m.value);
    // Wipes any place known from before, so CharCliChallengeSelect will again treat the challenge
    // as having none.
    c->location = {CHARCLICHALLENGE_NONE, CHARCLICHALLENGE_NONE, 0, 0};
    c->map = CHAR_CHALLENGE_NO_MAP;
    CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_ADDED, *c);
    return 1;
}

int CharCliOnChallengeDone(const void* record, void*)
{
    struct
    {
        uint32_t msgId, id;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // Besides refusing a bad id, this bounds how far the id can make the vector grow below.
    if (m.id >= CHAR_CHALLENGE_DONE_ID_LIMIT) {
        CHAR_LOG_BAD("Character message 0x49: challenge id %u at or above the limit %u", m.id,
                     CHAR_CHALLENGE_DONE_ID_LIMIT);
        return 1;
    }
    std::vector<uint32_t>& bits = s_challenge.challengeDoneBits;
    // Id 70 needs word 2, so the vector grows to 3 words, the new ones zero, and then bit 6 of
    // word 2 is set.
    if (bits.size() <= m.id / 32)
        bits.resize(m.id / 32 + 1);
    bits[m.id / 32] |= 1u << (m.id % 32);
    // A finished challenge leaves the log as well, with the same broadcast as an ordinary removal.
    CharclichallengeRemove(m.id);
    return 1;
}

int CharCliOnChallengeDoneBits(const void* record, void*)
{
    struct
    {
        uint32_t msgId, count;
        uint32_t words[CHAR_CHALLENGE_DONE_ID_LIMIT / 32];
    } m;
    std::memcpy(&m, record, sizeof(m));
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(m.count <= arrsize(m.words), "count <= 64");
    // Replaces the whole set, so ids marked earlier by 0x49 stay done only if these words include
    // them.
    s_challenge.challengeDoneBits.assign(m.words, m.words + m.count);
    return 1;
}

// Message 0x4b fills both descriptions and marks them filled; the other message carries only a new
// second description.
int CharCliOnChallengeDesc(const void* record, void*)
{
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    if (msgId == 0x4b) {
        struct
        {
            uint32_t msgId, id;
            char16_t desc[2][CHARCLICHALLENGE_DESC_CHARS];
        } m;
        std::memcpy(&m, record, sizeof(m));
        CCharclichallenge* c = CharclichallengeKnown(m.id, msgId);
        if (!c)
            return 1;
        c->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
        c->desc = CharCliTextField(m.desc[0], CHARCLICHALLENGE_DESC_CHARS);
        c->secondDesc = CharCliTextField(m.desc[1], CHARCLICHALLENGE_DESC_CHARS);
        CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_DESCRIPTION, *c);
        return 1;
    }
    struct
    {
        uint32_t msgId, id;
        char16_t desc[CHARCLICHALLENGE_DESC_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    CCharclichallenge* c = CharclichallengeKnown(m.id, msgId);
    // An update of the second text counts only once 0x4b has filled the pair. Before that it is
    // dropped, without a log entry if the challenge itself is known.
    if (!c || !(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 1;
    c->secondDesc = CharCliTextField(m.desc, CHARCLICHALLENGE_DESC_CHARS);
    CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_DESCRIPTION, *c);
    return 1;
}

// All three messages store the place and map; they differ in the flag, the selection and the
// broadcast that follow.
int CharCliOnChallengeLocation(const void* record, void*)
{
    CCharclichallengeLocationMsg m;
    std::memcpy(&m, record, sizeof(m));
    CCharclichallenge* c = CharclichallengeKnown(m.id, m.msgId);
    if (!c)
        return 1;
    c->location = {m.x, m.y, m.plane, 0};
    c->map = m.map;
    switch (m.msgId) {
        case 0x4c:
            c->flags |= CHAR_CHALLENGE_FLAG_LOCATION_FILLED;
            CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_LOCATION, *c);
            break;
        case 0x50:
            // The new place is stored for any known challenge, but the UI hears of it only when it
            // concerns the selected one.
            if (s_challenge.selectedChallenge == c->id)
                CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED, *c);
            break;
        default:
            // Here the message also makes the challenge the selected one, before the UI is told.
            s_challenge.selectedChallenge = c->id;
            CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_SELECTED, *c);
            break;
    }
    return 1;
}

int CharCliOnChallengeRemove(const void* record, void*)
{
    struct
    {
        uint32_t msgId, id;
    } m;
    std::memcpy(&m, record, sizeof(m));
    CharclichallengeRemove(m.id);
    return 1;
}

// Only sends the request; the log itself changes when the server's messages come in.
void CharCliChallengeAction(uint32_t id)
{
    ASSERT_MSG(CharclichallengeFind(id), "context->challengeSortArray.Find(challenge)");
    CharMsgSend0f(id);
}

void CharCliChallengeRequestDesc(uint32_t id)
{
    ASSERT_MSG(CharclichallengeFind(id), "context->challengeSortArray.Find(challenge)");
    CharMsgSend10(id);
}

void CharCliChallengeSelect(uint32_t id)
{
    s_challenge.selectedChallenge = id;
    const CCharclichallenge* c = CharclichallengeRequire(id);
    // One finite coordinate is enough to count as a place. With a place known, the UI can be told
    // at once and the server gets 0; without one, nothing is broadcast here and the server gets 1.
    if (c->location.x != CHARCLICHALLENGE_NONE || c->location.y != CHARCLICHALLENGE_NONE) {
        CharclichallengeBroadcast(CHAR_UI_MSG_CHALLENGE_SELECTED_MOVED, *c);
        CharMsgSendChallengeCurrent(id, 0);
    } else {
        CharMsgSendChallengeCurrent(id, 1);
    }
}

void CharCliChallengeSelectNone()
{
    // No record is expected under this id, so CharCliChallengeGetSelected finds nothing and
    // reports no selection.
    s_challenge.selectedChallenge = CHARCLICHALLENGE_SELECT_NONE;
    CharCliBroadcast(CHAR_UI_MSG_CHALLENGE_NONE_SELECTED, nullptr, 0);
    CharMsgSendChallengeClear();
}

// Returns ids in ascending order and steps the caller's index; uint32_t(-1) ends the walk. An
// insert or removal between calls shifts the ids under the index.
uint32_t CharCliChallengeEnum(unsigned* iter)
{
    const std::vector<CCharclichallenge>& list = s_challenge.challengeSortArray;
    if (*iter >= list.size())
        return uint32_t(-1);
    return list[(*iter)++].id;
}

// The texts are pointers into the record's own strings, so they must be used or copied before the
// log changes.
void CharCliChallengeGetInfo(uint32_t id, CharCliChallengeInfo* out)
{
    const CCharclichallenge* c = CharclichallengeRequire(id);
    *out = {c->name.c_str(), c->secondName.c_str(), c->flags};
}

bool CharCliChallengeGetDesc(uint32_t id, CharCliChallengeDesc* out)
{
    const CCharclichallenge* c = CharclichallengeRequire(id);
    // False means the texts have not come yet, and out is left untouched. An unknown id asserts
    // above instead.
    if (!(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *out = {c->desc.c_str(), c->secondDesc.c_str(), c->thirdName.c_str(), c->value};
    return true;
}

// Each out pointer may be null when the caller does not want that part. With no selection the
// parts given are still written: id 0, infinite coordinates and no map.
bool CharCliChallengeGetSelected(uint32_t* id, CharCliChallengeLocation* location, uint32_t* map)
{
    const CCharclichallenge* c = CharclichallengeFind(s_challenge.selectedChallenge);
    if (id)
        *id = c ? c->id : 0;
    if (location)
        *location =
            c ? c->location
              : CharCliChallengeLocation{CHARCLICHALLENGE_NONE, CHARCLICHALLENGE_NONE, 0, 0};
    if (map)
        *map = c ? c->map : CHAR_CHALLENGE_NO_MAP;
    return c != nullptr;
}

const std::vector<uint32_t>& CharCliGetChallengeDoneBits()
{
    return s_challenge.challengeDoneBits;
}
