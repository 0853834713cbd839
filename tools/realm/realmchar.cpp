// The character messages' step builders: the records of the client's
// character tables, filled field by field.
#include "tools/realm/realmchar.h"

#include "engine/agent/agentmsg.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"
#include "tools/realm/realmscript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns character values into script steps whose payload is the raw bytes of one message struct.
// Most builders zero a struct, set its id and fields, and pass it to the shared send helper, so a
// step's length is the struct's size. The level steps combine one parsed script line with two
// stats records. The class at the end watches the records going out and returns those level steps
// once, when the local player's own agent is created.
template <class T>
RealmStep RealmcharSend(const T& record)
{
    // The explicit size keeps zero bytes inside the record; a string built from the pointer alone
    // would stop at the first one.
    return {RealmStep::SEND, std::string(reinterpret_cast<const char*>(&record), sizeof(record))};
}

template <size_t N>
void RealmcharText(char16_t (&field)[N], const std::u16string& text)
{
    // Copies at most N - 1 units and writes no terminator, so the field must already be zeroed;
    // longer text is cut.
    text.copy(field, N - 1);
}

} // namespace

RealmStep RealmStepCharMonsterClass(uint32_t index, const uint32_t words[5], uint32_t profession,
                                    uint32_t level, const std::u16string& name)
{
    CharMsgMonsterClass m = {};
    m.id = CHAR_MSG_MONSTER_CLASS;
    m.classIndex = index;
    std::memcpy(m.words, words, sizeof(m.words));
    m.profession = profession;
    m.level = level;
    RealmcharText(m.codedName, name);
    return RealmcharSend(m);
}

RealmStep RealmStepCharPlayerName(uint32_t player, const std::u16string& name)
{
    CharMsgPlayerName m = {};
    m.id = CHAR_MSG_PLAYER_NAME;
    m.playerId = player;
    RealmcharText(m.name, name);
    return RealmcharSend(m);
}

RealmStep RealmStepCharPlayer(uint32_t player, uint32_t agent, uint32_t appearance,
                              uint32_t byteValue, uint32_t classFlags, const std::u16string& name)
{
    CharMsgPlayerRecord m = {};
    m.id = CHAR_MSG_PLAYER_RECORD;
    m.playerId = player;
    m.agent = agent;
    m.appearance = appearance;
    m.byteValue = byteValue;
    m.classFlags = classFlags;
    RealmcharText(m.name, name);
    return RealmcharSend(m);
}

RealmStep RealmStepCharLocalPlayer(uint32_t player)
{
    return RealmcharSend(CharMsgValue{CHAR_MSG_LOCAL_PLAYER, player});
}

RealmStep RealmStepCharTeamToken(uint32_t token)
{
    return RealmcharSend(CharMsgValue{CHAR_MSG_TEAM_TOKEN, token});
}

RealmStep RealmStepCharStats(const uint32_t stats[15])
{
    CharMsgStats m = {};
    m.id = CHAR_MSG_STATS;
    std::memcpy(m.stat, stats, sizeof(m.stat));
    return RealmcharSend(m);
}

RealmStep RealmStepCharStatDelta(uint32_t stat, int32_t delta)
{
    // The cast keeps the bit pattern: a delta of -1 travels as 0xFFFFFFFF.
    return RealmcharSend(CharMsgTwoValues{CHAR_MSG_STAT_DELTA, stat, uint32_t(delta)});
}

RealmStep RealmStepCharStatus(uint32_t agent, uint32_t flags)
{
    return RealmcharSend(CharMsgAgentValue{0xef, agent, flags});
}

RealmStep RealmStepCharPrefBlock(const std::string& bytes)
{
    CharMsgPrefBlock m = {};
    m.id = CHAR_MSG_PREF_BLOCK;
    // Bytes beyond the data array are dropped and the count says how many were kept; the record is
    // sent at full size, zero-filled after them.
    m.bytes = uint32_t(bytes.size() < sizeof(m.data) ? bytes.size() : sizeof(m.data));
    std::memcpy(m.data, bytes.data(), m.bytes);
    return RealmcharSend(m);
}

RealmStep RealmStepCharCreate(uint32_t agent, uint32_t classId, float x, float y, uint32_t team,
                              uint32_t time)
{
    const float none = INFINITY;
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.creationKey = classId;
    m.agentDef = 1;
    m.flags = 1;
    m.x = x;
    m.y = y;
    m.dx = 1;
    m.facing = 1;
    m.maxSpeed = 200;
    m.moveSpeed = 1;
    m.boundingRadiusBits = 0x41A00000; // 20.0
    m.teamToken = team;
    m.teamRadiusBits = 0x41A00000;
    m.pointTime = time;
    // Infinity stands for "no target" and "no segment" here, since 0 would be a valid coordinate.
    m.targetX = m.targetY = none;
    m.segmentX = m.segmentY = none;
    return RealmcharSend(m);
}

std::vector<RealmStep> RealmStepsCharLevel(uint32_t agent, uint32_t level, uint32_t experience)
{
    // The character messages' stat indexes: experience 0, level 9.
    const unsigned experienceStat = 0, levelStat = 9;
    std::vector<RealmStep> steps;
    std::string error;
    // A parse failure is only logged; the two stats records below are still returned.
    if (!RealmScriptParse("send 0x9e 36 " + std::to_string(agent) + " " + std::to_string(level),
                          &steps, &error))
        std::fprintf(stderr, "realm: the character's level: %s\n", error.c_str());
    uint32_t stats[15] = {};
    // For level 20, slot 9 carries 1 in the first record and 20 in the second, with experience 0
    // until the second.
    stats[levelStat] = 1;
    steps.push_back(RealmStepCharStats(stats));
    stats[experienceStat] = experience;
    stats[levelStat] = level;
    steps.push_back(RealmStepCharStats(stats));
    return steps;
}

std::vector<RealmStep> CRealmPlayedLevel::OnSent(const std::string& record)
{
    uint32_t words[3] = {};
    // Copies at most 12 bytes; words a short record lacks stay 0, and the size checks below keep
    // them from being used.
    std::memcpy(words, record.data(), std::min(record.size(), sizeof(words)));
    if (record.size() >= 8 && words[0] == CHAR_MSG_LOCAL_PLAYER)
        m_localPlayer = words[1];
    // The local player message must come before the create: with player 3 known, a create for
    // agent 7 with class CHAR_CLASS_PLAYER_BASE + 3 yields steps for agent 7. An earlier create is
    // not remembered, and player 0 counts as unknown.
    if (m_sent || !m_localPlayer || record.size() < 12 || words[0] != AGENT_MSG_CREATE ||
        words[2] != CHAR_CLASS_PLAYER_BASE + m_localPlayer)
        return {};
    m_sent = true;
    return RealmStepsCharLevel(words[1], m_level, m_experience);
}
