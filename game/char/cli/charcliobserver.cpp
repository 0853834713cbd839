// The observer's team ranking: the teams of the match's players, scored by
// how near their characters are to the focus, recomputed when the focus
// changes, on request and every 5 seconds on the agent world's clock.
#include "game/char/cli/charcliobserverint.h"
#include "game/char/cli/charclieventint.h"

#include "game/agentview/agentview.h"
#include "game/char/charcliexplore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Ranks the match's teams around a focus, which is either an agent or a map marker. The two
// message handlers set one kind of focus, clear the other and call Rank, which gathers team tokens
// from the players, scores them, broadcasts the order and arms the timer; Fire calls Rank again
// when that deadline comes. All state sits in one stored object. Its team list must be in token
// order whenever it is searched, so Rank sorts by score for the broadcast and then sorts back.
const double CHARCLIOBSERVER_NEAR_SQ = 1250.0 * 1250.0;
// Both limits are squares, so Rank can compare squared distances without taking a root.
const double CHARCLIOBSERVER_MID_SQ = 2000.0 * 2000.0;
const float CHARCLIOBSERVER_FOCUS_SCORE = 100.0f;
const uint32_t CHARCLIOBSERVER_TIMER_RANK = 0x1;

struct CharcliobserverTeam
{
    float score;
    uint32_t token;
};

class CCharcliobserver : public CAgentTimer
{
  public:
    void Fire() override;
    void Rank();

    std::vector<CharcliobserverTeam> m_teams; // by token between rankings
    uint32_t m_timerFlags = 0;
    // Due time on the AgentGetTime clock. It counts only while the rank bit is set in
    // m_timerFlags; a reset clears the bit and leaves the old time here.
    uint32_t m_timerTarget = 0;
    // At most one of the two focus fields is nonzero, since each handler clears the other's.
    uint32_t m_focusAgent = 0;
    uint32_t m_focusMarker = 0;
};

CCharcliobserver& CharcliobserverGet()
{
    return CharCliStoreGet<CCharcliobserver>();
}

// The point of a map marker the client holds. The map markers are kept by
// the world-map store; until it answers here no marker is known.
bool CharcliobserverMarkerPoint(uint32_t markerId, AgentPoint* point)
{
    CharCliMarker marker;
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    *point = {marker.x, marker.y, marker.plane, 0};
    return true;
}

bool CharcliobserverByToken(const CharcliobserverTeam& a, const CharcliobserverTeam& b)
{
    return a.token < b.token;
}

void CCharcliobserver::Fire()
{
    const uint32_t fired = GetTargetMs();
    if ((m_timerFlags & CHARCLIOBSERVER_TIMER_RANK) && m_timerTarget == fired) {
        // Cleared before ranking: Rank sets the bit again if it has a focus, and otherwise the
        // periodic ranking ends here.
        m_timerFlags &= ~CHARCLIOBSERVER_TIMER_RANK;
        Rank();
    }
    CharTimerSetEarliest(this, m_timerFlags, 1, &m_timerTarget);
    // The signed difference survives a clock wrap: target 0x10 at time 0xFFFFFFF0 gives 32, not a
    // huge negative number.
    ASSERT_MSG(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0,
               "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CCharcliobserver::Rank()
{
    const CharCliContext* context = CharCliContextGet();
    // Teams are collected before the focus is looked at, so the list grows even without one.
    // Entries stay until CharCliObserverReset, even when their players' agents are gone.
    for (const CharCliPlayer& player : context->players) {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        const uint32_t token = AgentGetTeamToken(player.agent);
        const CharcliobserverTeam team = {0, token};
        auto it = std::lower_bound(m_teams.begin(), m_teams.end(), team, CharcliobserverByToken);
        // Token 0 is left out and a known token is not added twice; inserting at the lower bound
        // keeps the token order.
        if (token && (it == m_teams.end() || it->token != token))
            m_teams.insert(it, team);
    }
    AgentPoint focus;
    if (m_focusAgent && AgentIsValid(m_focusAgent)) {
        focus = AgentGetPoint(m_focusAgent);
    } else if (!m_focusMarker || !CharcliobserverMarkerPoint(m_focusMarker, &focus)) {
        // Without a usable focus nothing is broadcast and the timer is not armed again.
        return;
    }
    for (CharcliobserverTeam& team : m_teams)
        team.score = 0;
    const uint32_t manualTarget = AvGetManualTarget();
    for (const CharCliChar* c : context->chars) {
        const bool counted = (c->m_flags & 0x08) || c->IsPlayer() || (c->m_flags & (0x10 | 0x40));
        if (!counted || !AgentIsValid(c->m_agent))
            continue;
        const CharcliobserverTeam key = {0, AgentGetTeamToken(c->m_agent)};
        auto team = std::lower_bound(m_teams.begin(), m_teams.end(), key, CharcliobserverByToken);
        // A character whose team no player has brought into the list does not score.
        if (team == m_teams.end() || team->token != key.token)
            continue;
        // The focus agent and the manual target give their team 100 whatever their distance, which
        // outweighs 99 nearby characters.
        if (c->m_agent == m_focusAgent || c->m_agent == manualTarget) {
            team->score += CHARCLIOBSERVER_FOCUS_SCORE;
            continue;
        }
        const AgentPoint at = AgentGetPoint(c->m_agent);
        const double dx = double(at.x) - focus.x, dy = double(at.y) - focus.y;
        // With dx 900 and dy 1200, d is 2250000: above 1562500 and below 4000000, so the character
        // adds 0.5.
        const double d = dx * dx + dy * dy;
        team->score += d <= CHARCLIOBSERVER_NEAR_SQ  ? 1.0f
                       : d <= CHARCLIOBSERVER_MID_SQ ? 0.5f
                                                     : 0.25f;
    }
    // Highest score first; teams with equal scores come in no fixed order.
    std::sort(m_teams.begin(), m_teams.end(),
              [](const CharcliobserverTeam& a, const CharcliobserverTeam& b) {
                  return a.score > b.score;
              });
    std::vector<uint32_t> tokens;
    for (const CharcliobserverTeam& team : m_teams)
        tokens.push_back(team.token);
    // The message points into the local tokens vector, so the pointer is good only until Rank
    // returns.
    struct
    {
        uint32_t count;
        const uint32_t* tokens;
    } ui = {uint32_t(tokens.size()), tokens.data()};
    CharCliBroadcast(PT_UI_MSG_OBSERVED_TEAMS, &ui, sizeof(ui));
    // Back to token order, which the binary searches of the next ranking rely on.
    std::sort(m_teams.begin(), m_teams.end(), CharcliobserverByToken);
    m_timerFlags |= CHARCLIOBSERVER_TIMER_RANK;
    m_timerTarget = AgentGetTime() + CHAR_OBSERVER_PERIOD_MS;
    // If the sum wraps to exactly 0, the deadline moves to 1 so that an armed target is nonzero.
    if (!m_timerTarget)
        m_timerTarget = 1;
    CharTimerSetEarliest(this, m_timerFlags, 1, &m_timerTarget);
}

} // namespace

int CharCliOnObserveAgent(const void* record, void*)
{
    const CharMsgAgentFlag m = [record] {
        CharMsgAgentFlag v;
        std::memcpy(&v, record, sizeof(v));
        return v;
    }();
    if (!AgentIsValid(m.agent)) {
        CHAR_LOG_BAD("Character message 0xab: observer focus on agent %u, which the client does "
                     "not hold",
                     m.agent);
        return 1;
    }
    CCharcliobserver& observer = CharcliobserverGet();
    observer.m_focusAgent = m.agent;
    observer.m_focusMarker = 0;
    AvSetControlledAgent(m.agent);
    if (m.flag)
        AvSetManualTarget(m.agent);
    observer.Rank();
    return 1;
}

int CharCliOnObserveMarker(const void* record, void*)
{
    const CharMsgValue m = [record] {
        CharMsgValue v;
        std::memcpy(&v, record, sizeof(v));
        return v;
    }();
    AgentPoint point;
    // The point is fetched just to prove that the marker is known; Rank looks it up again.
    if (!m.value || !CharcliobserverMarkerPoint(m.value, &point)) {
        CHAR_LOG_BAD("Character message 0xac: observer focus on marker %u, which the client does "
                     "not hold",
                     m.value);
        return 1;
    }
    CCharcliobserver& observer = CharcliobserverGet();
    observer.m_focusAgent = 0;
    observer.m_focusMarker = m.value;
    AvSetMarker(m.value);
    AvSetManualTarget(0);
    observer.Rank();
    return 1;
}

void CharCliObserverReset()
{
    CCharcliobserver& observer = CharcliobserverGet();
    observer.m_teams.clear();
    observer.m_focusAgent = 0;
    observer.m_focusMarker = 0;
    observer.m_timerFlags = 0;
    AgentTimerCancel(&observer);
}

void CharCliObserverRank()
{
    CharcliobserverGet().Rank();
}

uint32_t CharCliObserverGetFocusAgent()
{
    return CharcliobserverGet().m_focusAgent;
}

uint32_t CharCliObserverGetFocusMarker()
{
    return CharcliobserverGet().m_focusMarker;
}

// Writes at most max tokens, in token order and not by rank, but returns the full count: with 5
// teams and max 3 it writes 3 and returns 5.
unsigned CharCliObserverGetTeams(uint32_t* tokens, unsigned max)
{
    const std::vector<CharcliobserverTeam>& teams = CharcliobserverGet().m_teams;
    const unsigned count = unsigned(std::min<size_t>(teams.size(), max));
    for (unsigned i = 0; i < count; ++i)
        tokens[i] = teams[i].token;
    return unsigned(teams.size());
}

bool CharCliObserverIsArmed(uint32_t* targetMs)
{
    const CCharcliobserver& observer = CharcliobserverGet();
    if (targetMs)
        *targetMs = observer.m_timerTarget;
    return (observer.m_timerFlags & CHARCLIOBSERVER_TIMER_RANK) && observer.IsLinked();
}
