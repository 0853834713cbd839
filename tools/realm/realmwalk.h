// The test realm's game server follows the player's character: it keeps its
// own copy of the controlled agent's position from the client's walking
// requests and moves the server's twin of the agent the same way, so that
// the client's prediction matches and nothing snaps back. A position the
// character could not have reached at the speed the server gave it is
// refused: the server teleports the agent back to where it holds it. A
// click on another agent walks the character there, and the script's
// answers for that agent follow.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Units a claimed position may lie beyond what the speed allows (the
// client's and the server's clocks and the request's travel time).
const float REALM_WALK_SLACK = 100.0f;
// Factor on the distance the speed allows.
const float REALM_WALK_SPEED_MARGIN = 1.25f;
// The longest step a walk-by-direction request may carry.
const float REALM_WALK_MAX_STEP = 4096.0f;

class CRealmWalk
{
  public:
    // An agent the script created: a message 32 record (id word first).
    void OnCreate(const std::string& record);
    // The agent the client's walking requests move (the controlled one,
    // created before), standing where it was created at nowMs. False when
    // no such agent was created.
    bool SetWalker(uint32_t agent, uint32_t nowMs);
    // A record (id word first) sent when the client interacts with agent.
    void AddAnswer(uint32_t agent, const std::string& record);

    // The records (id word first) that answer a client message received at
    // nowMs (any steady clock in milliseconds): walking by direction (0x3b),
    // to a goal (0x3c, 0x46), a stop (0x45) and an interaction (0x31,
    // 0x37). Messages the server does not follow, and bad values, get none.
    std::vector<std::string> Answer(uint32_t id, const void* record, unsigned bytes,
                                    uint32_t nowMs);

    // Where the server holds the walker at nowMs.
    bool Position(uint32_t nowMs, float* x, float* y) const;
    uint32_t Walker() const { return m_walker; }
    // Requests refused as jumps so far.
    unsigned Refused() const { return m_refused; }
    // How far the walker stands at nowMs from where it entered.
    float FromStart(uint32_t nowMs) const;

  private:
    struct CAgent
    {
        float x = 0, y = 0;
        uint32_t plane = 0;
        float maxSpeed = 0, moveSpeed = 1, radius = 0;
    };
    bool Reachable(float x, float y, uint32_t nowMs) const;
    // Standing or walking from (x, y) at nowMs toward the target.
    void Place(float x, float y, uint32_t plane, uint32_t nowMs);
    void Head(float tx, float ty, uint32_t nowMs);
    std::string Correction(uint32_t nowMs);

    std::map<uint32_t, CAgent> m_agents;
    std::map<uint32_t, std::vector<std::string>> m_answers;
    uint32_t m_walker = 0;
    // The walker: where it was at m_since, and where it walks (m_walking).
    float m_x = 0, m_y = 0;
    float m_startX = 0, m_startY = 0;
    uint32_t m_plane = 0;
    uint32_t m_since = 0;
    bool m_walking = false;
    float m_tx = 0, m_ty = 0;
    unsigned m_refused = 0;
};
