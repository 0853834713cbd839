// The test realm's game server follows the player's character.
#include "tools/realm/realmwalk.h"

#include "engine/agent/agentmsg.h"
#include "game/char/cli/charmsg.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The facing rule that keeps the agent's facing (a stop's last steps).
const uint32_t REALMWALK_RULE_KEEP = 9;
// Bad requests logged before the log goes quiet.
const unsigned REALMWALK_LOG_LIMIT = 20;

// The count is one static for the whole process, so all walks share the limit: after 20 lines,
// later drops go unlogged but are still dropped.
void RealmwalkLog(const char* what, uint32_t id)
{
    static unsigned s_logged = 0;
    if (s_logged < REALMWALK_LOG_LIMIT) {
        ++s_logged;
        fprintf(stderr, "realm: game message 0x%x dropped: %s\n", id, what);
    }
}

// Copies the record's raw bytes with an explicit length, so zero bytes inside it don't end the
// string. T has to be a plain struct laid out as the message is, id word first.
template <typename T> std::string RealmwalkRecord(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// The client's requests: floats and words in 32-bit slots after the id.
struct RealmwalkPoint
{
    uint32_t id;
    float x, y;
    uint32_t plane;
};
// Seven 32-bit slots without padding, 28 bytes: the layout must match the record exactly, since it
// is filled by a raw copy.
struct RealmwalkDirection
{
    uint32_t id;
    float x, y;
    uint32_t plane;
    float dx, dy;
    uint32_t code;
};
struct RealmwalkAgent
{
    uint32_t id;
    uint32_t agent;
};

// Copies instead of casting, so the record needs no alignment. A null or short record gives false
// and leaves out untouched; bytes beyond the struct are ignored.
template <typename T> bool RealmwalkRead(const void* record, unsigned bytes, T* out)
{
    if (!record || bytes < sizeof(T))
        return false;
    std::memcpy(out, record, sizeof(T));
    return true;
}

// Needed before range checks, because a comparison with NaN is false: a NaN step would pass the
// "longer than the limit" test.
bool RealmwalkFinite(float a, float b)
{
    return std::isfinite(a) && std::isfinite(b);
}

} // namespace

void CRealmWalk::OnCreate(const std::string& record)
{
    AgentMsgCreate msg;
    if (!RealmwalkRead(record.data(), unsigned(record.size()), &msg) ||
        msg.id != AGENT_MSG_CREATE)
        return;
    CAgent& agent = m_agents[msg.agent];
    agent.x = msg.x;
    agent.y = msg.y;
    agent.plane = msg.plane;
    agent.maxSpeed = msg.maxSpeed;
    agent.moveSpeed = msg.moveSpeed;
    // The radius arrives as the bit pattern of a float. Converting the number instead would turn
    // 0x3f800000, which is 1.0, into 1065353216.
    agent.radius = std::bit_cast<float>(msg.boundingRadiusBits);
    // A new create record for the walker moves it there and ends its walk. The time of the last
    // placement is kept, as no clock is passed in, and so is the start point.
    if (msg.agent == m_walker)
        Place(msg.x, msg.y, msg.plane, m_since);
}

// An unknown agent leaves the present walker unchanged. This check is what lets the other methods
// use m_agents.at(m_walker): an entry must exist for a nonzero m_walker, so code that erases
// agents would have to clear it.
bool CRealmWalk::SetWalker(uint32_t agent, uint32_t nowMs)
{
    const auto found = m_agents.find(agent);
    if (found == m_agents.end())
        return false;
    m_walker = agent;
    m_startX = found->second.x;
    m_startY = found->second.y;
    Place(found->second.x, found->second.y, found->second.plane, nowMs);
    return true;
}

// The straight line from the start point, not the length of the path walked; 0 while there is no
// walker.
float CRealmWalk::FromStart(uint32_t nowMs) const
{
    float x, y;
    if (!Position(nowMs, &x, &y))
        return 0;
    return std::sqrt((x - m_startX) * (x - m_startX) + (y - m_startY) * (y - m_startY));
}

void CRealmWalk::AddAnswer(uint32_t agent, const std::string& record)
{
    // Answers keep the order they were added in, and the agent need not be created yet.
    m_answers[agent].push_back(record);
}

// Computes the place from the last placement without changing state, so it can be asked at any
// time. At speed 200, 500 ms after leaving (0, 0) for (300, 400), 100 of 500 units are done: (60,
// 80).
bool CRealmWalk::Position(uint32_t nowMs, float* x, float* y) const
{
    if (!m_walker)
        return false;
    *x = m_x;
    *y = m_y;
    if (!m_walking)
        return true;
    const float dx = m_tx - m_x, dy = m_ty - m_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float travelled = m_agents.at(m_walker).maxSpeed * float(nowMs - m_since) / 1000.0f;
    // Stops the walk at its target instead of overshooting, and keeps a zero distance away from
    // the division below.
    if (distance <= 0 || travelled >= distance) {
        *x = m_tx;
        *y = m_ty;
    } else {
        *x += dx / distance * travelled;
        *y += dy / distance * travelled;
    }
    return true;
}

bool CRealmWalk::Reachable(float x, float y, uint32_t nowMs) const
{
    // From where the server last placed the walker, at its top speed.
    const float dx = x - m_x, dy = y - m_y;
    // At speed 200 and 500 ms after the placement: 200 * 0.5 * 1.25 + 100 = 225 units.
    const float reach = m_agents.at(m_walker).maxSpeed * float(nowMs - m_since) / 1000.0f *
                            REALM_WALK_SPEED_MARGIN +
                        REALM_WALK_SLACK;
    return dx * dx + dy * dy <= reach * reach;
}

void CRealmWalk::Place(float x, float y, uint32_t plane, uint32_t nowMs)
{
    m_x = x;
    m_y = y;
    m_plane = plane;
    m_since = nowMs;
    m_walking = false;
}

// Turns a walk in progress into a new one from the point reached so far. Position must run first,
// since it needs the old target, start and time that the lines after it overwrite.
void CRealmWalk::Head(float tx, float ty, uint32_t nowMs)
{
    float x, y;
    Position(nowMs, &x, &y);
    Place(x, y, m_plane, nowMs);
    m_walking = true;
    m_tx = tx;
    m_ty = ty;
}

std::string CRealmWalk::Correction(uint32_t nowMs)
{
    ++m_refused;
    float x, y;
    Position(nowMs, &x, &y);
    // Ends the walk at the point sent, so later claims are measured from the place the client is
    // teleported to.
    Place(x, y, m_plane, nowMs);
    return RealmwalkRecord(AgentMsgTeleport{AGENT_MSG_TELEPORT, m_walker, x, y, m_plane});
}

std::vector<std::string> CRealmWalk::Answer(uint32_t id, const void* record, unsigned bytes,
                                            uint32_t nowMs)
{
    if (!m_walker)
        return {};
    const CAgent& walker = m_agents.at(m_walker);
    // Call this after Place or Head: m_plane is read at the time of the call. The speed record
    // goes ahead of the move it applies to.
    auto move = [&](float tx, float ty, uint32_t rule) {
        return std::vector<std::string>{
            RealmwalkRecord(
                AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, m_walker, walker.moveSpeed, rule}),
            // Message 41 has no target agent: its record ends before it.
            RealmwalkRecord(AgentMsgMove{AGENT_MSG_MOVE, m_walker, tx, ty, m_plane, m_plane, 0})
                .substr(0, offsetof(AgentMsgMove, targetAgent))};
    };
    switch (id) {
        case CHAR_MSG_WALK_DIRECTION: {
            RealmwalkDirection msg;
            // The length of the whole step is limited, not each part: (3000, 3000) is refused, as
            // 18000000 exceeds 4096 squared, 16777216.
            if (!RealmwalkRead(record, bytes, &msg) || !RealmwalkFinite(msg.x, msg.y) ||
                !RealmwalkFinite(msg.dx, msg.dy) ||
                msg.dx * msg.dx + msg.dy * msg.dy > REALM_WALK_MAX_STEP * REALM_WALK_MAX_STEP) {
                RealmwalkLog("a walk with a bad point or step", id);
                return {};
            }
            if (!Reachable(msg.x, msg.y, nowMs))
                return {Correction(nowMs)};
            // The claimed point is accepted first, so that Head starts the walk from it and not
            // from the server's own estimate.
            Place(msg.x, msg.y, msg.plane, nowMs);
            Head(msg.x + msg.dx, msg.y + msg.dy, nowMs);
            return move(m_tx, m_ty, msg.code >= 1 && msg.code <= 8 ? msg.code : 1);
        }
        case CHAR_MSG_WALK_GOAL:
        case CHAR_MSG_MOVE_TO_POINT: {
            RealmwalkPoint msg;
            if (!RealmwalkRead(record, bytes, &msg) || !RealmwalkFinite(msg.x, msg.y)) {
                RealmwalkLog("a goal with a bad point", id);
                return {};
            }
            // A goal is a destination, not a claim to stand there, so it gets no reach check; the
            // walk starts from the server's own position and keeps its plane.
            Head(msg.x, msg.y, nowMs);
            return move(m_tx, m_ty, 1);
        }
        case CHAR_MSG_POSITION: {
            // The character stopped there: the server's twin takes its last
            // steps to the same point, keeping its facing.
            RealmwalkPoint msg;
            if (!RealmwalkRead(record, bytes, &msg) || !RealmwalkFinite(msg.x, msg.y)) {
                RealmwalkLog("a position with a bad point", id);
                return {};
            }
            if (!Reachable(msg.x, msg.y, nowMs))
                return {Correction(nowMs)};
            Place(msg.x, msg.y, msg.plane, nowMs);
            return move(msg.x, msg.y, REALMWALK_RULE_KEEP);
        }
        case CHAR_MSG_ACTION_1:
        case CHAR_MSG_ACTION_2: {
            RealmwalkAgent msg;
            if (!RealmwalkRead(record, bytes, &msg))
                return {};
            const auto found = m_agents.find(msg.agent);
            if (found == m_agents.end() || msg.agent == m_walker) {
                RealmwalkLog("an action on no agent the server made", id);
                return {};
            }
            // The server walks the character up to the agent: the client's
            // prediction ends where the character stands (a teleport to its
            // own place), and the server's walk leads the character there.
            const CAgent& other = found->second;
            float x, y;
            Position(nowMs, &x, &y);
            // Unlike the plain move, this record is sent whole, because its last field names the
            // agent to walk to.
            std::vector<std::string> out = {
                RealmwalkRecord(AgentMsgTeleport{AGENT_MSG_TELEPORT, m_walker, x, y, m_plane}),
                RealmwalkRecord(
                    AgentMsgMoveSpeed{AGENT_MSG_MOVE_SPEED, m_walker, walker.moveSpeed, 1}),
                RealmwalkRecord(AgentMsgMove{AGENT_MSG_MOVE_AGENT, m_walker, other.x, other.y,
                                             other.plane, m_plane, msg.agent})};
            // The server's copy stops at the contact distance.
            const float dx = other.x - x, dy = other.y - y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float contact = walker.radius + other.radius;
            Place(x, y, m_plane, nowMs);
            // With walker at (0, 0), agent at (100, 0) and radii of 10 each, the walk ends at (80,
            // 0). Agents already touching stay put, which also avoids dividing by a zero distance.
            if (distance > contact)
                Head(other.x - dx / distance * contact, other.y - dy / distance * contact, nowMs);
            const auto answers = m_answers.find(msg.agent);
            if (answers != m_answers.end())
                out.insert(out.end(), answers->second.begin(), answers->second.end());
            return out;
        }
        default:
            return {};
    }
}
