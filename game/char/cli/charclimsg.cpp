// The character client's handlers of the game server's character messages.
// Each checks the values it uses: an id above its table's limit, an unknown
// agent or a message out of order is logged and dropped, and the handler
// still answers that it handled it, so the connection stays up.
#include "game/char/cli/charcliint.h"

#include "game/agentview/agentview.h"
#include "game/char/charcliskill.h"
#include "game/char/chardata.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Bit 28 of a hint id marks the client's own hints; CharCliOnHint refuses a server hint that has
// it set.
const uint32_t CHARCLIMSG_HINT_ID_BIT_CLIENT = 0x10000000;
// The preferences 0xde sets.
const unsigned CHAR_PREF_VALUE_A = 34;
// CharCliOnPrefValues writes a fixed 20 here, while the preference above takes its value from the
// message.
const unsigned CHAR_PREF_VALUE_B = 35;
const unsigned CHAR_PREF_FLAG_FIRST = 73;
// The range is inclusive: flags 73 to 77, five in all, are switched on by a loop that tests with
// <=.
const unsigned CHAR_PREF_FLAG_LAST = 77;

// Copies the record's bytes into a message struct instead of casting the pointer, so the record
// needs no particular alignment. T must be trivially copyable and match the record's layout. No
// length is passed, so the record must hold at least sizeof(T) bytes.
template <class T>
T CharclimsgRead(const void* record)
{
    T msg;
    std::memcpy(&msg, record, sizeof(msg));
    return msg;
}

// A record starts with its four-byte message id. Handlers that serve several messages read it
// first to choose the layout for the rest.
uint32_t CharclimsgId(const void* record)
{
    uint32_t id;
    std::memcpy(&id, record, 4);
    return id;
}

// The character object of an agent the server names, or null (logged).
CharCliChar* CharclimsgChar(uint32_t agent, unsigned msgId)
{
    CharCliChar* c = CharCliCharGet(agent);
    if (!c)
        CHAR_LOG_BAD("Character message 0x%x names agent %u, which is no character", msgId, agent);
    return c;
}

// The data sent comes from CharCliGetAccountNameData and not from the context argument, so a
// handler stores its new name or values before it calls this.
void CharclimsgBroadcastAccount(CharCliContext* context, uint32_t uiId)
{
    (void)context;
    CharCliBroadcast(uiId, CharCliGetAccountNameData(), sizeof(CharCliAcctNameData));
}

// The callback that CharCliOnStatDelta queues. One run covers all the deltas that arrived since it
// was queued: with 100 published, deltas of 5 and 7 leave 112 pending and cause a single
// broadcast. Deltas that cancel out, such as 5 and -5, cause none.
void CharclimsgPublishStats(void*)
{
    CharCliContext* context = CharCliContextGet();
    // CharCliOnStatDelta raises this from 0 to 1 when it queues the callback. Bringing it back to
    // 0 lets the next delta queue a new run; a count left above 0 would mean that two runs had
    // been queued at once.
    --context->pendingStat;
    ASSERT_MSG(!context->pendingStat, "!context->pendingStat");
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        CharCliStat& s = context->stat[i];
        if (s.pending == s.published)
            continue;
        // Stored before the broadcast, so a listener that reads the published value gets the new
        // one.
        s.published = s.pending;
        CharCliBroadcastValue(GM_MSG_STAT_CHANGED, i);
    }
}

// The UI message of each message whose record goes to the interface as it
// came.
struct CCharclimsgBroadcast
{
    unsigned msgId;
    uint32_t uiId;
};
const CCharclimsgBroadcast s_charclimsgBroadcasts[] = {
    {0x33, 0x10000028}, {0x3c, 0x10000029}, {0x44, 0x10000070}, {0x45, 0x10000072},
    {0x46, 0x10000073}, {0x6a, 0x10000034}, {0x7a, 0x100000e0}, {0x7d, 0x100000a1},
    {0xb7, 0x10000146}, {0xbf, 0x10000158}, {0xc5, 0x100000b4}, {0xcb, 0x100000b9},
    {0xcd, 0x100000ba}, {0xd4, 0x10000053}, {0xf6, 0x100000bb},
};

// The text of a packed record after its id, terminated within its field.
std::u16string CharclimsgText(const void* record, unsigned chars)
{
    // Skips the four-byte id; the text begins directly after it.
    const auto* bytes = static_cast<const uint8_t*>(record) + sizeof(uint32_t);
    std::u16string text;
    // Reads at most chars - 1 characters, so a field of 64 yields 63 at the most. A field without
    // a terminator therefore still ends inside its bounds.
    for (unsigned i = 0; i + 1 < chars; ++i) {
        char16_t c;
        // Copied bytewise because a packed record does not promise that its text is aligned for
        // char16_t.
        std::memcpy(&c, bytes + 2 * i, sizeof(c));
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace

// Drops what the context holds for an agent in its display array, record table and watch list, and
// resets the agent's view data. Both the agent-gone and the player-gone handler use it. An agent
// absent from one of the lists is simply skipped there.
void CharCliAgentGoneSteps(CharCliContext* context, uint32_t agent)
{
    auto display = std::find_if(context->displaySortArray.begin(), context->displaySortArray.end(),
                                [agent](const CharCliDisplay& d) { return d.agent == agent; });
    if (display != context->displaySortArray.end()) {
        // Undoes the PartyCliMinionAdd that CharCliOnDisplayAdd makes on a game map. It has to run
        // before the erase, because the party is read from the entry's value2.
        if (MissionCliGetMap() == MISSION_MAP_GAME)
            PartyCliMinionRemove(display->value2, agent);
        context->displaySortArray.erase(display);
    }
    AvCharResetData(agent);
    // The table is indexed by agent id, so the record is reset in place; erasing it would shift
    // the records of higher ids. An id beyond the table's current size has no record to reset.
    if (agent < context->agentRecs.size())
        context->agentRecs[agent] = {};
    // The binary search relies on the list being sorted by agent id, an order CharCliOnAgentWatch
    // keeps when it inserts.
    auto watched =
        std::lower_bound(context->agentWatchList.begin(), context->agentWatchList.end(), agent);
    if (watched != context->agentWatchList.end() && *watched == agent) {
        // The interface is told only if the agent really was on the list, so an unwatched agent's
        // departure sends no unwatch message.
        context->agentWatchList.erase(watched);
        CharCliBroadcastValue(CHAR_UI_MSG_AGENT_UNWATCHED, agent);
    }
}

int CharCliOnPending(const void* record, void*)
{
    // Handled by the character client's satellites (skill bar, attributes,
    // buffs, heroes, professions, pets, morale, observers, scores) and its
    // event, quest, text and map parts once they are kept; until then each
    // message is noted once and dropped.
    static std::mutex s_mutex;
    static std::set<uint32_t> s_seen;
    const uint32_t id = CharclimsgId(record);
    std::lock_guard<std::mutex> lock(s_mutex);
    // The insert reports true only for an id not yet in the set, so a message that repeats is
    // logged once for the life of the process. The lock covers both the test and the insertion.
    if (s_seen.insert(id).second)
        LOG_AT(3, "Character: message 0x%x dropped", id);
    return 1;
}

// An agent offers a window by kind: 0 account storage {agent, two flags},
// 1 the tournaments {agent}, 2 a feat board {agent, board}, 3 to 5 windows
// without a record. Another kind is logged and dropped.
int CharCliOnAgentOffer(const void* record, void*)
{
    uint32_t w[4];
    // All four words are copied whatever the kind, so the record must span 16 bytes even for kinds
    // that use fewer fields.
    std::memcpy(w, record, sizeof(w));
    const uint32_t agent = w[1], kind = w[2], value = w[3];
    switch (kind) {
        case 0: {
            // The two lowest bits of the value are spread into separate words: a value of 2 gives
            // {agent, 0, 1} and a value of 3 gives {agent, 1, 1}.
            const uint32_t rec[3] = {agent, value & 1, (value >> 1) & 1};
            CharCliBroadcast(CHAR_UI_MSG_OFFER_STORAGE, rec, sizeof(rec));
            break;
        }
        case 1:
            CharCliBroadcast(CHAR_UI_MSG_OFFER_TOURNAMENTS, &agent, sizeof(agent));
            break;
        case 2: {
            const uint32_t rec[2] = {agent, value};
            CharCliBroadcast(CHAR_UI_MSG_OFFER_FEAT_BOARD, rec, sizeof(rec));
            break;
        }
        case 3:
            CharCliBroadcast(CHAR_UI_MSG_OFFER_STYLIST, nullptr, 0);
            break;
        case 4:
            CharCliBroadcast(CHAR_UI_MSG_OFFER_MERCENARIES, nullptr, 0);
            break;
        case 5:
            CharCliBroadcast(CHAR_UI_MSG_OFFER_LEAVE, nullptr, 0);
            break;
        default:
            CHAR_LOG_BAD("Character message 0x82: unknown kind %u", kind);
            break;
    }
    return 1;
}

// Two ids are turned into a text or a vote first and return early; the others are looked up in the
// table and their records passed on unchanged.
int CharCliOnBroadcast(const void* record, void*)
{
    const uint32_t id = CharclimsgId(record);
    // An announcement goes out as its coded text; the server's call for a
    // vote opens the vote with every reason allowed.
    if (id == 0x33) {
        // The string is local, so the pointer handed to the interface is good only while the
        // broadcast runs. A listener that needs the text later must copy it.
        const std::u16string text = CharclimsgText(record, 64);
        CharCliBroadcast(CHAR_UI_MSG_ANNOUNCEMENT, text.c_str(), 0);
        return 1;
    }
    if (id == 0xfc) {
        const std::u16string name = CharclimsgText(record, 32);
        // The struct holds a pointer to the local name, which ends with this block, so the vote's
        // receiver has to copy the name to keep it.
        const CharCliVoteUi vote = {1, name.c_str()};
        CharCliBroadcast(GM_CHAT_UI_MSG_REPORT, &vote, sizeof(vote));
        return 1;
    }
    // A linear search of the table. An id without a row sends nothing and is still answered as
    // handled.
    for (const CCharclimsgBroadcast& b : s_charclimsgBroadcasts)
        if (b.msgId == id)
            CharCliBroadcast(b.uiId, record, 0);
    return 1;
}

// Must come before the other two account messages, which drop themselves while acctNameData is
// null. It creates the data once; a second creation is refused and leaves the existing name and
// values untouched.
int CharCliOnAccountCreate(const void* record, void*)
{
    const CharMsgAccountCreate m = CharclimsgRead<CharMsgAccountCreate>(record);
    CharCliContext* context = CharCliContextGet();
    if (context->acctNameData) {
        CHAR_LOG_BAD("Character message 0x30: the account-name data exists already");
        return 1;
    }
    context->acctNameData = std::make_unique<CharCliAcctName>();
    context->acctNameData->name = m.name;
    std::memcpy(context->acctNameData->values, m.values, sizeof(m.values));
    CharclimsgBroadcastAccount(context, 0x1000002a);
    return 1;
}

int CharCliOnAccountName(const void* record, void*)
{
    const CharMsgAccountName m = CharclimsgRead<CharMsgAccountName>(record);
    CharCliContext* context = CharCliContextGet();
    if (!context->acctNameData) {
        CHAR_LOG_BAD("Character message 0x31 before the account-name data");
        return 1;
    }
    // Replaces the name alone; the values from the creation message or the last values message
    // stay.
    context->acctNameData->name = m.name;
    CharclimsgBroadcastAccount(context, 0x1000002b);
    return 1;
}

int CharCliOnAccountValues(const void* record, void*)
{
    const CharMsgAccountValues m = CharclimsgRead<CharMsgAccountValues>(record);
    CharCliContext* context = CharCliContextGet();
    if (!context->acctNameData) {
        CHAR_LOG_BAD("Character message 0x32 before the account-name data");
        return 1;
    }
    // Replaces the values alone and keeps the name. The destination array must be at least as
    // large as the message's, since the copy length is taken from the message.
    std::memcpy(context->acctNameData->values, m.values, sizeof(m.values));
    CharclimsgBroadcastAccount(context, 0x1000002c);
    return 1;
}

int CharCliOnAgentGone(const void* record, void*)
{
    const CharMsgAgent m = CharclimsgRead<CharMsgAgent>(record);
    CharCliContext* context = CharCliContextGet();
    // A null result means the id was refused, and then none of the removal steps run.
    if (!CharCliAgentRecAt(context, m.agent, CHAR_MSG_AGENT_GONE))
        return 1;
    CharCliAgentGoneSteps(context, m.agent);
    return 1;
}

// Defines or redefines a monster class. The entry is rebuilt from the message, so nothing of an
// earlier definition under the same index survives.
int CharCliOnMonsterClass(const void* record, void*)
{
    const CharMsgMonsterClass m = CharclimsgRead<CharMsgMonsterClass>(record);
    CharCliMonsterClass* c =
        CharCliMonsterAt(CharCliContextGet(), m.classIndex, CHAR_MSG_MONSTER_CLASS);
    if (!c)
        return 1;
    c->rec = {};
    // The block of words goes in first, so the profession and level written after it win if the
    // block covers their slots.
    std::copy(std::begin(m.words), std::end(m.words), c->rec.word);
    c->rec.word[CHAR_CLASS_WORD_PROFESSION] = m.profession;
    c->rec.word[CHAR_CLASS_WORD_LEVEL] = m.level;
    c->codedName = m.codedName;
    // A composite belongs to the definition it followed. Clearing it here means the composite
    // message must arrive after the class message, or its data is lost.
    c->composite.clear();
    return 1;
}

int CharCliOnMonsterComposite(const void* record, void*)
{
    const CharMsgMonsterComposite m = CharclimsgRead<CharMsgMonsterComposite>(record);
    CharCliMonsterClass* c =
        CharCliMonsterAt(CharCliContextGet(), m.classIndex, CHAR_MSG_MONSTER_COMPOSITE);
    if (!c)
        return 1;
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(m.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS,
               "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    // Replaces the whole composite, so a repeated message does not append to the earlier one.
    c->composite.assign(m.composite, m.composite + m.compositeCount);
    // The reported arguments are the class, the count and then the elements: class 12 with
    // elements 5 and 9 gives {12, 2, 5, 9}.
    std::vector<uint32_t> args = {m.classIndex, m.compositeCount};
    args.insert(args.end(), c->composite.begin(), c->composite.end());
    CharCliStubReport(CHAR_MSG_MONSTER_COMPOSITE, args.data(), unsigned(args.size()));
    return 1;
}

int CharCliOnPlayerName(const void* record, void*)
{
    const CharMsgPlayerName m = CharclimsgRead<CharMsgPlayerName>(record);
    CharCliContext* context = CharCliContextGet();
    CharCliPlayer* p = CharCliPlayerAt(context, m.playerId, CHAR_MSG_PLAYER_NAME);
    if (!p)
        return 1;
    // A name message starts the player afresh: the agent and the class record are cleared before
    // the name is set. One that arrives after the player's record message therefore wipes what
    // that message stored.
    p->agent = 0;
    p->rec = {};
    CharCliPlayerSetName(context, p, m.name);
    return 1;
}

int CharCliOnPlayerRecord(const void* record, void*)
{
    const CharMsgPlayerRecord m = CharclimsgRead<CharMsgPlayerRecord>(record);
    CharCliContext* context = CharCliContextGet();
    CharCliPlayer* p = CharCliPlayerAt(context, m.playerId, CHAR_MSG_PLAYER_RECORD);
    if (!p)
        return 1;
    // Checked before anything is written, so a refused message leaves the player as it was. The
    // limit itself is accepted, and so is 0, which stands for a player without an agent.
    if (m.agent > AgentGetIdLimit()) {
        CHAR_LOG_BAD("Character message 0x58: agent id %u above the limit", m.agent);
        return 1;
    }
    p->agent = m.agent;
    p->rec = {};
    p->rec.word[CHAR_CLASS_WORD_APPEARANCE] = m.appearance;
    // Bit 3 is set whatever the server sends: class flags of 1 are stored as 9. The report below
    // still shows the flags as they came.
    p->rec.word[CHAR_CLASS_WORD_FLAGS] = m.classFlags | 8;
    // The profession has no field of its own in the message; it is extracted from the packed
    // appearance value.
    p->rec.word[CHAR_CLASS_WORD_PROFESSION] =
        CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, m.appearance);
    p->rec.word[CHAR_CLASS_WORD_BYTE] = m.byteValue;
    const uint32_t args[] = {m.playerId,   m.agent,
                             m.appearance, p->rec.word[CHAR_CLASS_WORD_PROFESSION],
                             m.byteValue,  m.classFlags};
    CharCliStubReport(CHAR_MSG_PLAYER_RECORD, args, arrsize(args));
    CharCliPlayerSetName(context, p, m.name);
    // With agent 0 there is no view to update, so the professions stay in the player's record
    // alone.
    if (m.agent)
        AvCharSetProfessions(m.agent, p->rec.word[CHAR_CLASS_WORD_PROFESSION], m.byteValue);
    return 1;
}

int CharCliOnPlayerGone(const void* record, void*)
{
    const CharMsgValue m = CharclimsgRead<CharMsgValue>(record);
    CharCliContext* context = CharCliContextGet();
    CharCliPlayer* p = CharCliPlayerAt(context, m.value, CHAR_MSG_PLAYER_GONE);
    if (!p)
        return 1;
    // The agent's steps need its id, so they run before the id is zeroed below. A player without
    // an agent skips them.
    if (p->agent)
        CharCliAgentGoneSteps(context, p->agent);
    p->agent = 0;
    p->rec = {};
    p->linkedPlayer = 0;
    p->title = 0;
    return 1;
}

int CharCliOnLocalPlayer(const void* record, void*)
{
    const CharMsgValue m = CharclimsgRead<CharMsgValue>(record);
    CharCliContext* context = CharCliContextGet();
    // If the id is refused, the previous local player stays in place.
    if (CharCliPlayerAt(context, m.value, CHAR_MSG_LOCAL_PLAYER))
        context->localPlayerId = m.value;
    return 1;
}

int CharCliOnHint(const void* record, void*)
{
    const CharMsgHint m = CharclimsgRead<CharMsgHint>(record);
    if (m.hintId & CHARCLIMSG_HINT_ID_BIT_CLIENT) {
        CHAR_LOG_BAD("Character message 0x79: hint id 0x%x of the client's own", m.hintId);
        return 1;
    }
    struct
    {
        uint32_t hintId;
        const char16_t* text;
        uint32_t value1;
        uint32_t ms;
        // The time is converted to milliseconds with half a second added: 4 seconds become 4500.
        // The text pointer refers to the local message copy, so it is good only during the
        // broadcast.
        uint32_t value2;
    } hint = {m.hintId, m.text, m.value1, m.seconds * 1000 + 500, m.value2};
    CharCliBroadcast(GM_MSG_HINT, &hint, sizeof(hint));
    return 1;
}

int CharCliOnClassOverride(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    CharCliChar* c = CharclimsgChar(m.agent, CHAR_MSG_CLASS_OVERRIDE);
    // Both a character object and a character view are needed: the override is kept on the first
    // and drawn on the second. The view is not checked if the object is absent.
    if (!c || !CharCliViewMeets(m.agent, AV_NEED_CHAR_VIEW, CHAR_MSG_CLASS_OVERRIDE))
        return 1;
    // A value of 0 ends the override and restores the agent's own appearance, so 0 cannot be used
    // to name a monster class here.
    if (!m.value) {
        c->m_classOverride = 0;
        AvCharRevertAppearance(m.agent);
        return 1;
    }
    // The limit is tested first, and the class is looked up only for an index within it. A class
    // that was never defined is refused too, before the override is changed.
    if (m.value > CharCliGetMonsterClassLimit() ||
        !CharCliClassFind(CharCliContextGet(), CHAR_CLASS_MONSTER_BASE + m.value)) {
        CHAR_LOG_BAD("Character message 0xad: monster class %u is not known", m.value);
        return 1;
    }
    // Monster classes share an id space with other classes and start at a base, so monster class 7
    // is kept as the base plus 7.
    c->m_classOverride = CHAR_CLASS_MONSTER_BASE + m.value;
    AvCharSetAppearance(m.agent, c->m_classOverride);
    return 1;
}

int CharCliOnControlledName(const void* record, void*)
{
    const CharMsgName m = CharclimsgRead<CharMsgName>(record);
    CharCliContextGet()->controlledName = m.name;
    return 1;
}

int CharCliOnPlayerLinkSet(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    CharCliPlayer* p = CharCliPlayerAt(CharCliContextGet(), m.value1, CHAR_MSG_PLAYER_LINK_SET);
    if (!p)
        return 1;
    p->linkOwner = m.value1;
    p->linkValue = m.value2;
    // The loop runs over a copy, because a listener that changes the player's links during a
    // broadcast would otherwise invalidate the iteration.
    const std::vector<uint32_t> links = p->links;
    for (uint32_t player : links)
        CharCliBroadcastValue(CHAR_UI_MSG_PLAYER_LINK, player);
    return 1;
}

// Links player value1 to player value2 and records it on both sides: linkedPlayer on the first, an
// entry in links on the second. A value2 of 0 removes the old link and adds no new one.
int CharCliOnPlayerLink(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    CharCliContext* context = CharCliContextGet();
    // The linked player is checked first: a message naming one out of
    // bounds changes nothing.
    if (!CharCliPlayerAt(context, m.value2, CHAR_MSG_PLAYER_LINK))
        return 1;
    CharCliPlayer* p = CharCliPlayerAt(context, m.value1, CHAR_MSG_PLAYER_LINK);
    // Repeating the current link changes nothing, which keeps the player from being entered twice
    // in the other's list.
    if (!p || p->linkedPlayer == m.value2)
        return 1;
    if (p->linkedPlayer) {
        std::vector<uint32_t>& old = context->players[p->linkedPlayer].links;
        // Removal overwrites the entry with the last one and shortens the list, so the order is
        // not kept: taking 4 out of {4, 7, 9} leaves {9, 7}.
        auto it = std::find(old.begin(), old.end(), m.value1);
        if (it != old.end()) {
            *it = old.back();
            old.pop_back();
        }
    }
    context->players[m.value1].linkedPlayer = m.value2;
    if (m.value2)
        context->players[m.value2].links.push_back(m.value1);
    // Sent after both sides are updated, so a listener that looks up either player sees the
    // finished link.
    CharCliBroadcastValue(CHAR_UI_MSG_PLAYER_LINK, m.value1);
    return 1;
}

int CharCliOnPrefBlock(const void* record, void*)
{
    const CharMsgPrefBlock m = CharclimsgRead<CharMsgPrefBlock>(record);
    // An empty block is passed on as size 0 with a null pointer.
    PrefApplyCharacterRecord(m.bytes, m.bytes ? m.data : nullptr);
    return 1;
}

// Sets the full stat table at once, in contrast to CharCliOnStatDelta, which adjusts one stat and
// publishes later.
int CharCliOnStats(const void* record, void*)
{
    const CharMsgStats m = CharclimsgRead<CharMsgStats>(record);
    CharCliContext* context = CharCliContextGet();
    for (unsigned i = 0; i < CHAR_STATS; ++i) {
        const uint32_t old = context->stat[i].published;
        // Pending and published are set together. A publish run already queued then finds no
        // difference, and deltas that came before this message do not get added on top of the new
        // values.
        context->stat[i] = {m.stat[i], m.stat[i]};
        // A stat that was 0 is filled without a change message, so the first load is silent; a
        // later move from 100 to 120 is announced.
        if (old && old != m.stat[i])
            CharCliBroadcastValue(GM_MSG_STAT_CHANGED, i);
    }
    return 1;
}

// Adds to the pending value and leaves the published one alone until CharclimsgPublishStats runs,
// so several deltas can share one announcement.
int CharCliOnStatDelta(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    if (m.value1 >= CHAR_STATS) {
        CHAR_LOG_BAD("Character message 0xed: stat %u of %u", m.value1, CHAR_STATS);
        return 1;
    }
    CharCliContext* context = CharCliContextGet();
    const int32_t delta = int32_t(m.value2);
    // Unsigned addition handles negative deltas by wrapping: 10 plus 0xFFFFFFFD, which is -3 as a
    // signed value, gives 7.
    context->stat[m.value1].pending += m.value2;
    // Floating numbers appear for gains, a delta of 0 included, and only while there is a
    // controlled character to show them on. Losses change the stat without a number.
    if (delta >= 0 && context->playerControlledChar) {
        const uint32_t agent = context->playerControlledChar->m_agent;
        // Indexed by stat: 1 uses sub-kind 0, 3 uses 1, 5 uses 3 and 11 uses 2. The other entries
        // are not read, because the condition below admits just these four stats.
        static const uint32_t SUB_KINDS[CHAR_STATS] = {0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0};
        if (m.value1 == 0)
            AvCharShowNumber(agent, 0, m.value2);
        else if (m.value1 == 1 || m.value1 == 3 || m.value1 == 5 || m.value1 == 11)
            AvCharShowNumberText(agent, SUB_KINDS[m.value1], m.value2);
    }
    // Queues the callback once; deltas that arrive before it runs find the flag set and only add
    // to their pending values.
    if (!context->pendingStat) {
        context->pendingStat = 1;
        AvCharQueueCallback(CharclimsgPublishStats, nullptr);
    }
    return 1;
}

int CharCliOnStatVisible(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    CharCliContext* context = CharCliContextGet();
    // Clears the bits named by the mask in value2, then sets those in value1. With 0110 visible,
    // value1 0001 and mask 0011, the result is 0101. Bits of value1 outside the mask are set as
    // well.
    context->statVisible = m.value1 | (context->statVisible & ~m.value2);
    const uint32_t ui[2] = {m.value2, context->statVisible};
    CharCliBroadcast(CHAR_UI_MSG_STAT_VISIBLE, ui, sizeof(ui));
    return 1;
}

int CharCliOnTeamToken(const void* record, void*)
{
    CharCliContextGet()->playerTeamToken = CharclimsgRead<CharMsgValue>(record).value;
    return 1;
}

int CharCliOnPlayerTitle(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    CharCliPlayer* p = CharCliPlayerAt(CharCliContextGet(), m.value1, CHAR_MSG_PLAYER_TITLE);
    if (!p)
        return 1;
    p->title = m.value2;
    const uint32_t ui[2] = {m.value1, m.value2};
    CharCliBroadcast(CHAR_UI_MSG_PLAYER_TITLE, ui, sizeof(ui));
    return 1;
}

// Serves a run of consecutive message ids, one for each faction value, and tells them apart by the
// id alone.
int CharCliOnFaction(const void* record, void*)
{
    const CharMsgValue m = CharclimsgRead<CharMsgValue>(record);
    // Id 0xe9 gives index 0 and 0xea gives 1. The handler must be registered only for ids whose
    // index fits factionValues; a lower id would wrap to a huge index.
    const unsigned index = m.id - 0xe9;
    CharCliContextGet()->factionValues[index] = m.value;
    // The interface's message ids run in the same order as the server's, so the same index selects
    // the one to send.
    CharCliBroadcastValue(CHAR_UI_MSG_FACTION_MAX + index, m.value);
    return 1;
}

int CharCliOnStoredValue(const void* record, void*)
{
    CharCliContext* context = CharCliContextGet();
    const uint32_t id = CharclimsgId(record);
    // This message carries two values, so it is read with its own layout and returns before the
    // one-value messages are handled.
    if (id == 0xfb) {
        const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
        context->valuesFb[0] = m.value1;
        context->valuesFb[1] = m.value2;
        CharCliBroadcast(CHAR_UI_MSG_MISSION_COUNTERS, context->valuesFb,
                         sizeof(context->valuesFb));
        return 1;
    }
    const uint32_t value = CharclimsgRead<CharMsgValue>(record).value;
    // Of the one-value messages only 0x6f informs the interface; the others just store. An id that
    // is neither 0x6f nor 0x7b ends up in value7c.
    if (id == 0x6f) {
        context->value6f = value;
        CharCliBroadcastValue(CHAR_UI_MSG_PARTY_PANEL_VALUE, value);
    } else if (id == 0x7b) {
        context->value7b = value;
    } else {
        context->value7c = value;
    }
    return 1;
}

int CharCliOnCompositeOverride(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    // Only the record is changed here; no view refresh or broadcast follows.
    if (CharCliAgentRec* rec = CharCliAgentRecAt(CharCliContextGet(), m.agent, m.id))
        rec->compositeBase = m.value;
    return 1;
}

int CharCliOnAgentName(const void* record, void*)
{
    const CharMsgAgentName m = CharclimsgRead<CharMsgAgentName>(record);
    CharCliAgentRec* rec = CharCliAgentRecAt(CharCliContextGet(), m.agent, m.id);
    if (!rec)
        return 1;
    // Worked out before the new name is stored, since afterwards the two would compare equal. The
    // named flag separates an agent that was given an empty name from one that was given none.
    const bool changed = !rec->named || rec->name != m.name;
    rec->name = m.name;
    rec->named = true;
    // The name is kept in any case, but the interface hears of it only for an agent that has a
    // display.
    if (changed && CharCliAgentHasDisplay(m.agent)) {
        struct
        {
            uint32_t agent;
            const char16_t* name;
        } ui = {m.agent, rec->name.c_str()};
        CharCliBroadcast(GM_AGENT_UI_MSG_NAME, &ui, sizeof(ui));
    }
    return 1;
}

int CharCliOnMapPoint(const void* record, void*)
{
    const CharMsgPoint m = CharclimsgRead<CharMsgPoint>(record);
    CharCliContext* context = CharCliContextGet();
    context->mapPoint[0] = m.x;
    context->mapPoint[1] = m.y;
    context->mapPointWords[0] = m.plane;
    context->mapPointWords[1] = 0;
    uint32_t words[4];
    // The words are fetched through the getter after the point is stored, so the broadcast carries
    // the same form that a caller of CharCliGetMapPoint receives.
    CharCliGetMapPoint(words);
    CharCliBroadcast(CHAR_UI_MSG_MAP_POINT, words, sizeof(words));
    return 1;
}

int CharCliOnAgentWatch(const void* record, void*)
{
    const CharMsgAgent m = CharclimsgRead<CharMsgAgent>(record);
    CharCliContext* context = CharCliContextGet();
    if (!CharCliAgentRecAt(context, m.agent, m.id))
        return 1;
    std::vector<uint32_t>& list = context->agentWatchList;
    // Inserts at the sorted place and skips an agent already listed: 5 goes into {3, 8} as {3, 5,
    // 8}. CharCliAgentGoneSteps needs this order for its binary search.
    auto it = std::lower_bound(list.begin(), list.end(), m.agent);
    if (it == list.end() || *it != m.agent)
        list.insert(it, m.agent);
    // Sent even if the agent was already on the list.
    CharCliBroadcastValue(CHAR_UI_MSG_AGENT_WATCHED, m.agent);
    return 1;
}

int CharCliOnAgentLink(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    CharCliContext* context = CharCliContextGet();
    if (!CharCliAgentRecAt(context, m.agent, m.id))
        return 1;
    // An agent has at most one entry: a later link overwrites the value of the existing pair
    // instead of adding a second.
    auto it = std::find_if(context->agentLinkList.begin(), context->agentLinkList.end(),
                           [&](const auto& pair) { return pair.first == m.agent; });
    if (it == context->agentLinkList.end())
        context->agentLinkList.emplace_back(m.agent, m.value);
    else
        it->second = m.value;
    const uint32_t ui[2] = {m.agent, m.value};
    CharCliBroadcast(CHAR_UI_MSG_AGENT_LINK, ui, sizeof(ui));
    return 1;
}

int CharCliOnAttackSpeed(const void* record, void*)
{
    const CharMsgAttackSpeed m = CharclimsgRead<CharMsgAttackSpeed>(record);
    if (CharCliViewMeets(m.agent, AV_NEED_CHAR_VIEW, m.id))
        AvCharSetAttackSpeed(m.agent, m.seconds, m.modifier);
    return 1;
}

int CharCliOnTint(const void* record, void*)
{
    const CharMsgAgentFlag m = CharclimsgRead<CharMsgAgentFlag>(record);
    AvCharEnableTint(m.agent, m.flag != 0);
    return 1;
}

int CharCliOnProfessions(const void* record, void*)
{
    const CharMsgProfessions m = CharclimsgRead<CharMsgProfessions>(record);
    if (CharCliViewMeets(m.agent, AV_NEED_ID, m.id))
        AvCharSetProfessions(m.agent, m.primary, m.secondary);
    return 1;
}

int CharCliOnVoice(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    AvCharPlayVoice(m.agent, m.value, 0);
    return 1;
}

int CharCliOnRefreshComposite(const void* record, void*)
{
    const CharMsgAgent m = CharclimsgRead<CharMsgAgent>(record);
    AvCharRefreshComposite(m.agent, 0);
    // If the refreshed agent is the controlled character, the interface also gets the
    // character-created message, sent after the view has been refreshed.
    const CharCliChar* controlled = CharCliContextGet()->playerControlledChar;
    if (controlled && controlled->m_agent == m.agent)
        CharCliBroadcastValue(AV_MSG_CHAR_CREATED, m.agent);
    return 1;
}

int CharCliOnMannequinClear(const void* record, void*)
{
    AvMannequinClear(CharclimsgRead<CharMsgValue>(record).value);
    return 1;
}

int CharCliOnStatusDot(const void* record, void*)
{
    struct
    {
        uint32_t id, agent, other, value;
    } m;
    std::memcpy(&m, record, sizeof(m));
    const CharCliChar* controlled = CharCliContextGet()->playerControlledChar;
    // The dot is set on the agent in the other field, not on the one compared here; a message
    // addressed to an agent that is not the controlled character is ignored.
    if (controlled && controlled->m_agent == m.agent)
        AvCharSetStatusDot(m.other, m.value);
    return 1;
}

int CharCliOnDisplayAdd(const void* record, void*)
{
    struct
    {
        uint32_t id, agent, value1, value2;
    } m;
    std::memcpy(&m, record, sizeof(m));
    CharCliContext* context = CharCliContextGet();
    if (!CharCliAgentRecAt(context, m.agent, m.id))
        return 1;
    // Finds the sorted place by agent id, so that insertion keeps the array in order for the next
    // search.
    auto it = std::lower_bound(
        context->displaySortArray.begin(), context->displaySortArray.end(), m.agent,
        [](const CharCliDisplay& d, uint32_t agent) { return d.agent < agent; });
    // The first entry for an agent stands. A repeated message changes neither its values nor the
    // party, so the agent is not added to a party twice.
    if (it == context->displaySortArray.end() || it->agent != m.agent) {
        context->displaySortArray.insert(it, {m.agent, m.value1, m.value2});
        // On a game map the party of the second field gains the agent.
        if (MissionCliGetMap() == MISSION_MAP_GAME)
            PartyCliMinionAdd(m.value2, m.agent);
    }
    return 1;
}

int CharCliOnClearInfo(const void*, void*)
{
    CharCliContext* context = CharCliContextGet();
    // This is the same list that CharCliOnInfoText fills, so texts collected so far are gone after
    // this message.
    context->infoTextList.clear();
    CharCliClearLastSent(context);
    CharCliBroadcast(UI_MSG_AGENT_REPORTED, nullptr, 0);
    return 1;
}

int CharCliOnStatus(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    if (!CharCliViewMeets(m.agent, AV_NEED_ID, m.id))
        return 1;
    // Message 0xef sets the status outright; the other id served here goes through the view's
    // change call instead.
    if (m.id == 0xef)
        AvCharSetStatus(m.agent, m.value);
    else
        AvCharChangeStatus(m.agent, m.value);
    // The character object is optional here: an agent without one still has its view updated, and
    // no bad message is logged.
    if (CharCliChar* c = CharCliCharGet(m.agent))
        c->SetStatus(m.value);
    return 1;
}

int CharCliOnPartyMark(const void* record, void*)
{
    const CharMsgTwoValues m = CharclimsgRead<CharMsgTwoValues>(record);
    // The second value is the agent, and it is checked before the party client is given the mark.
    if (!CharCliAgentRecAt(CharCliContextGet(), m.value2, m.id))
        return 1;
    PartyCliSetMark(m.value1, m.value2);
    return 1;
}

// Gathers values over several messages into one of two lists. CharCliOnAccumulated later hands the
// lists to the interface and clears them, so the collecting messages must arrive before the one
// that uses them.
int CharCliOnAccumulate(const void* record, void*)
{
    CharCliContext* context = CharCliContextGet();
    const uint32_t id = CharclimsgId(record);
    const uint8_t* p = static_cast<const uint8_t*>(record) + 4;
    // Messages 0xd7 and 0xf8 fill the second list and others the first, except 0xdf, whose leading
    // kind word decides: 2 selects the second list, anything else the first.
    unsigned list = (id == 0xd7 || id == 0xf8) ? 1 : 0;
    if (id == 0xdf) {
        uint32_t kind;
        std::memcpy(&kind, p, 4);
        list = kind == 2 ? 1 : 0;
        // Steps over the kind word, so the count and the elements are read from the same relative
        // place for every id.
        p += 4;
    }
    uint32_t count;
    std::memcpy(&count, p, 4);
    if (id == 0xdf) {
        // The handler's arguments: the kind-2 flag, the count, the elements.
        std::vector<uint32_t> args = {list, count};
        args.resize(2 + count);
        std::memcpy(args.data() + 2, p + 4, count * 4);
        CharCliStubReport(id, args.data(), unsigned(args.size()));
    }
    std::vector<uint32_t>& values = context->accumIntList[list];
    // A message that would pass the maximum is dropped whole, and the values collected earlier
    // stay. Reaching the maximum exactly is allowed.
    if (values.size() + count > CHAR_ACCUM_MAX) {
        CHAR_LOG_BAD("Character message 0x%x: more than %u values collected", id, CHAR_ACCUM_MAX);
        return 1;
    }
    // No elements: nothing to copy (an empty list has no storage).
    if (!count)
        return 1;
    // The old size is where the new elements begin: with 3 values held and 2 arriving, the list
    // grows to 5 and 8 bytes are copied to index 3.
    const size_t at = values.size();
    values.resize(at + count);
    std::memcpy(values.data() + at, p + 4, count * 4);
    return 1;
}

int CharCliOnAccumulated(const void* record, void*)
{
    CharCliContext* context = CharCliContextGet();
    const uint32_t id = CharclimsgId(record);
    std::vector<uint32_t>* lists = context->accumIntList;
    // {byte (not for 0xd3), the first list's count and values, the second's}.
    struct
    {
        uint32_t byteValue;
        uint32_t count0;
        // The pointers lead straight into the context's lists, which are cleared after the
        // broadcast, so a listener must copy any values it wants to keep.
        const uint32_t* values0;
        uint32_t count1;
        const uint32_t* values1;
    } ui = {0, uint32_t(lists[0].size()), lists[0].data(), uint32_t(lists[1].size()),
            lists[1].data()};
    // Message 0xd3 has no field after its id, so its byte stays 0 and nothing is read beyond the
    // record.
    if (id != 0xd3)
        ui.byteValue = CharclimsgRead<CharMsgValue>(record).value;
    switch (id) {
        case 0x84:
            CharCliBroadcast(VN_UI_MSG_UNLOCK_ITEMS, &ui, sizeof(ui));
            // Clears the first list alone and returns early; whatever the second list holds stays
            // for a later message.
            lists[0].clear();
            return 1;
        case 0x85:
            // Prices go out only if both lists have the same length. Unequal lists are logged and
            // still cleared below, so they do not spill into the next collection.
            if (lists[0].size() != lists[1].size()) {
                CHAR_LOG_BAD("Character message 0x85: lists of %zu and %zu values", lists[0].size(),
                             lists[1].size());
            } else {
                CharCliBroadcast(VENDOR_UI_MSG_PRICES, &ui, sizeof(ui));
            }
            break;
        case 0xd3:
            // The second list first.
            std::swap(ui.count0, ui.count1);
            std::swap(ui.values0, ui.values1);
            CharCliBroadcast(CHAR_UI_MSG_CAPTURE_OFFER, &ui, sizeof(ui));
            break;
        default:
            CharCliBroadcast(VN_UI_MSG_SKILL_LISTS, &ui, sizeof(ui));
            break;
    }
    lists[0].clear();
    lists[1].clear();
    return 1;
}

int CharCliOnInfoText(const void* record, void*)
{
    CharCliContext* context = CharCliContextGet();
    // Message 0xb9 has no text to add: it empties the list and tells the interface to clear its
    // lines.
    if (CharclimsgId(record) == 0xb9) {
        context->infoTextList.clear();
        CharCliBroadcast(GM_BLURB_UI_CLEARED, nullptr, 0);
        return 1;
    }
    struct
    {
        uint32_t id;
        char16_t text[128];
        uint32_t value;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // The list stops at the maximum; a further text is dropped and the ones already held are kept.
    if (context->infoTextList.size() >= CHAR_ACCUM_MAX) {
        CHAR_LOG_BAD("Character message 0xb8: more than %u texts", CHAR_ACCUM_MAX);
        return 1;
    }
    context->infoTextList.emplace_back(m.value, m.text);
    struct
    {
        const char16_t* text;
        // The text pointer leads to the copy just stored in the list, not to the local message.
        uint32_t value;
    } ui = {context->infoTextList.back().second.c_str(), m.value};
    CharCliBroadcast(GM_BLURB_UI_LINE, &ui, sizeof(ui));
    return 1;
}

int CharCliOnMannequin(const void* record, void*)
{
    uint32_t words[19];
    // Message 0x86 has 19 words, or 76 bytes, and the other one 7 words, or 28 bytes. The length
    // follows the id because copying 19 words from the shorter record would read past its end.
    std::memcpy(words, record, sizeof(words[0]) * (CharclimsgId(record) == 0x86 ? 19 : 7));
    if (words[0] == 0x86) {
        AvMannequinDress(words[1], words + 2, 17);
    } else {
        // Two groups are passed by pointer: one starts at word 2 and the other at word 5, which
        // leaves the second just two words, 5 and 6.
        AvMannequinPlace(words[1], words + 2, words + 5);
    }
    return 1;
}

int CharCliOnMinimapDraw(const void* record, void*)
{
    struct
    {
        uint32_t id, player, value, knotCount;
        uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    } m;
    // Copies the struct at its maximum size, so the record must have room for every knot slot,
    // however few the count names.
    std::memcpy(&m, record, sizeof(m));
    // The message layer holds the count to its definition's maximum.
    ASSERT_MSG(m.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
               "message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    struct
    {
        uint32_t player, value, count;
        int32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT][2];
    } ui = {m.player, m.value, m.knotCount, {}};
    std::vector<uint32_t> args = {m.player, m.value, m.knotCount};
    for (unsigned i = 0; i < m.knotCount; ++i) {
        // A knot packs two signed 16-bit numbers, the first in the low half. The casts restore the
        // sign: 0xFFFE0005 becomes {5, -2}.
        ui.knots[i][0] = int16_t(m.knots[i] & 0xFFFF);
        ui.knots[i][1] = int16_t(m.knots[i] >> 16);
        // The report takes unsigned words, so a negative coordinate appears sign-extended: -2 is
        // passed as 0xFFFFFFFE.
        args.push_back(uint32_t(ui.knots[i][0]));
        args.push_back(uint32_t(ui.knots[i][1]));
    }
    CharCliStubReport(0x90, args.data(), unsigned(args.size()));
    // The struct is sent at full size. Its count tells how many knots are filled; the rest are
    // zero from the initializer.
    CharCliBroadcast(CHAR_UI_MSG_MINIMAP_STROKE, &ui, sizeof(ui));
    return 1;
}

int CharCliOnPrefValues(const void* record, void*)
{
    const CharMsgAgentValue m = CharclimsgRead<CharMsgAgentValue>(record);
    // The preferences and flags are written before the two broadcasts below, so a listener that
    // reads them in response finds the new settings.
    PrefSetValue(CHAR_PREF_VALUE_A, m.value);
    PrefSetValue(CHAR_PREF_VALUE_B, 20);
    for (unsigned flag = CHAR_PREF_FLAG_FIRST; flag <= CHAR_PREF_FLAG_LAST; ++flag)
        PrefSetFlag(flag, 1);
    CharCliBroadcastValue(DECK_BUILDER_UI_MSG_SEALED_ASSIGNED, m.value);
    CharCliBroadcastValue(CHAR_UI_MSG_SKILL_BAR, m.agent);
    return 1;
}
