// The character client's context record and character objects, shared by
// its files.
#pragma once

#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsg.h"

#include "game/agentview/agentview.h"

#include "base/rtl/rtllog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Logs a bad value from the server (rate-limited by the log's repeat filter).
#define CHAR_LOG_BAD(...) LOG_AT(2, __VA_ARGS__)

// The most values (or texts) the server may have collected for one message
// that follows.
const unsigned CHAR_ACCUM_MAX = 1024;

struct CharCliMonsterClass
{
    CharCliClassRec rec;
    std::u16string codedName;
    std::vector<uint32_t> composite;
};

struct CharCliPlayer
{
    uint32_t agent = 0;
    CharCliClassRec rec = {};
    std::u16string codedName;
    std::u16string rawName;
    bool named = false;
    uint32_t linkedPlayer = 0;
    uint32_t title = 0;
    uint32_t linkOwner = 0;
    uint32_t linkValue = 0;
    std::vector<uint32_t> links;
};

struct CharCliAgentRec
{
    uint32_t composite = 0;
    uint32_t equip[5] = {};
    uint32_t dye[5] = {};
    uint32_t level = 0;
    uint32_t compositeBase = 0;
    std::u16string name;
    bool named = false;
};

struct CharCliDisplay
{
    uint32_t agent;
    uint32_t value1;
    uint32_t value2;
};

struct CharCliStat
{
    uint32_t pending;
    uint32_t published;
};

struct CharCliAcctName
{
    std::u16string name;
    uint32_t values[6];
    CharCliAcctNameData view;
};

class CharCliChar;

struct CharCliContext
{
    std::unique_ptr<CharCliAcctName> acctNameData;
    std::vector<uint32_t> accumIntList[2];
    std::vector<CharCliDisplay> displaySortArray; // sorted by agent
    float mapPoint[2];
    uint32_t mapPointWords[2] = {};
    std::vector<CharCliChar*> chars;
    uint32_t clientFlags = 0;
    std::vector<uint32_t> agentWatchList; // sorted
    std::vector<std::pair<uint32_t, uint32_t>> agentLinkList;
    uint32_t event10Value = 0;
    uint32_t pendingStat = 0;
    uint32_t localPlayerId = 0;
    CharCliChar* playerControlledChar = nullptr;
    uint32_t value6f = 0;
    uint32_t value7b = 0;
    std::u16string controlledName;
    uint32_t value7c = 0;
    AgentPoint lastSentPos;
    uint32_t event64Agent = 0;
    uint32_t playerTeamToken = 0;
    CharCliStat stat[CHAR_STATS] = {};
    uint32_t factionValues[4] = {};
    uint32_t statVisible = 0;
    std::vector<CharCliAgentRec> agentRecs;
    std::vector<CharCliMonsterClass> monsterClasses;
    std::vector<CharCliPlayer> players;
    uint32_t valuesFb[2] = {};
    std::vector<std::pair<uint32_t, std::u16string>> infoTextList;
    std::u16string scratchName; // the last coded name a getter built
};

CharCliContext* CharCliContextGet();
// The local player: the mission client's player id, or until it knows one,
// the id the game server named as the local player's (0x5a).
uint32_t CharCliLocalPlayer(const CharCliContext* context);
void CharCliBroadcast(uint32_t msgId, const void* data, unsigned bytes);
void CharCliBroadcastValue(uint32_t msgId, uint32_t value);
void CharCliClearLastSent(CharCliContext* context);

// Tables indexed by server ids: the entry, grown on demand, or null (logged)
// above the limit.
CharCliPlayer* CharCliPlayerAt(CharCliContext* context, uint32_t player, unsigned msgId);
CharCliAgentRec* CharCliAgentRecAt(CharCliContext* context, uint32_t agent, unsigned msgId);
// Whether the agent a message names meets what the agent view's operation
// needs of it (agentview.h); one that does not is logged, and the caller
// drops the operation.
bool CharCliViewMeets(uint32_t agent, AvNeed need, unsigned msgId);
CharCliMonsterClass* CharCliMonsterAt(CharCliContext* context, uint32_t index, unsigned msgId);
// The class record of a class id, or null when the class is unknown.
const CharCliClassRec* CharCliClassFind(const CharCliContext* context, uint32_t classId);
// Handlers of the game server's character messages (the record, the
// receiver's parameter; 1).
int CharCliOnPending(const void* record, void* param);
int CharCliOnBroadcast(const void* record, void* param);
int CharCliOnAgentOffer(const void* record, void* param);
int CharCliOnAccountCreate(const void* record, void* param);
int CharCliOnAccountName(const void* record, void* param);
int CharCliOnAccountValues(const void* record, void* param);
int CharCliOnAgentGone(const void* record, void* param);
int CharCliOnMonsterClass(const void* record, void* param);
int CharCliOnMonsterComposite(const void* record, void* param);
int CharCliOnPlayerName(const void* record, void* param);
int CharCliOnPlayerRecord(const void* record, void* param);
int CharCliOnPlayerGone(const void* record, void* param);
int CharCliOnLocalPlayer(const void* record, void* param);
int CharCliOnHint(const void* record, void* param);
int CharCliOnClassOverride(const void* record, void* param);
int CharCliOnControlledName(const void* record, void* param);
int CharCliOnPlayerLinkSet(const void* record, void* param);
int CharCliOnPlayerLink(const void* record, void* param);
int CharCliOnPrefBlock(const void* record, void* param);
int CharCliOnStats(const void* record, void* param);
int CharCliOnStatDelta(const void* record, void* param);
int CharCliOnStatVisible(const void* record, void* param);
int CharCliOnTeamToken(const void* record, void* param);
int CharCliOnPlayerTitle(const void* record, void* param);
int CharCliOnFaction(const void* record, void* param);
int CharCliOnStoredValue(const void* record, void* param);
int CharCliOnCompositeOverride(const void* record, void* param);
int CharCliOnAgentName(const void* record, void* param);
int CharCliOnMapPoint(const void* record, void* param);
int CharCliOnAgentWatch(const void* record, void* param);
int CharCliOnAgentLink(const void* record, void* param);
int CharCliOnAttackSpeed(const void* record, void* param);
int CharCliOnTint(const void* record, void* param);
int CharCliOnProfessions(const void* record, void* param);
int CharCliOnVoice(const void* record, void* param);
int CharCliOnRefreshComposite(const void* record, void* param);
int CharCliOnMannequinClear(const void* record, void* param);
int CharCliOnStatusDot(const void* record, void* param);
int CharCliOnDisplayAdd(const void* record, void* param);
int CharCliOnClearInfo(const void* record, void* param);
int CharCliOnStatus(const void* record, void* param);
int CharCliOnPartyMark(const void* record, void* param);
int CharCliOnAccumulate(const void* record, void* param);
int CharCliOnAccumulated(const void* record, void* param);
int CharCliOnInfoText(const void* record, void* param);
int CharCliOnMannequin(const void* record, void* param);
int CharCliOnMinimapDraw(const void* record, void* param);
int CharCliOnPrefValues(const void* record, void* param);
// The messages whose packed or listed values are unpacked for the UI.
int CharCliOnHeroOffer(const void* record, void* param);
int CharCliOnMinimapPoint(const void* record, void* param);

// Hands a stub's handler arguments to the stub observer, if any.
void CharCliStubReport(uint32_t msgId, const uint32_t* args, unsigned count);

// The character object of an agent, or null when it is none.
CharCliChar* CharCliCharGet(uint32_t agent);
void CharCliAgentGoneSteps(CharCliContext* context, uint32_t agent);
void CharCliPlayerSetName(CharCliContext* context, CharCliPlayer* player, const char16_t* name);

// The character object of a character agent: it follows the agent's
// notifications, makes and removes its view, and for the controlled
// character turns walking, goals and turning into moves of the predicted
// agent and facing messages.
class CharCliChar : public CAgentTimer
{
  public:
    CharCliChar(uint32_t agent, uint32_t classId);
    ~CharCliChar() override;
    void Fire() override;

    static void Notify(const AgentNotify* notify);

    bool IsPlayer() const { return (m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsControlled() const { return (m_flags & FLAG_CONTROLLED) != 0; }
    bool IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }
    uint32_t PlayerId() const { return IsPlayer() ? m_class - CHAR_CLASS_PLAYER_BASE : 0; }

    // Directional walk; false when the map gives no way.
    bool WalkDirection(const AgentPoint& from, const float direction[2], const float move[2],
                       uint32_t moveType);
    bool WalkToGoal(const AgentPoint& goal);
    void Rotate(float input);
    void Stop();
    void SetAim(float x, float y);
    void SetAutoFacing(bool on);
    void SetStatus(uint32_t flags);
    void NotePositionSent() { m_lastTurnTime = AgentTimeNow(); }

    static uint32_t AgentTimeNow();

    static const uint32_t FLAG_HALTED = 0x01;
    static const uint32_t FLAG_CONTROLLED = 0x02;
    static const uint32_t FLAG_AUTO_FACING = 0x04;
    static const uint32_t FLAG_NO_TURN = 0x20;
    static const unsigned PATH_KNOTS = 8;

    uint32_t m_agent;
    uint32_t m_class;
    uint32_t m_classOverride = 0;
    uint32_t m_type;
    uint32_t m_value = 0;
    uint32_t m_visual[9] = {};
    uint32_t m_weapon = 46;
    float m_aim[2] = {};
    float m_moveDir[2] = {};
    uint32_t m_moveType = 1;
    uint32_t m_moveMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_speedFactor = 1.0f;
    AgentPoint m_path[PATH_KNOTS];
    float m_rotationInput = 0;
    float m_lastFacingSent[2] = {};
    bool m_facingSent = false;
    uint32_t m_status = 0;
    uint32_t m_timerFlags = 0;
    uint32_t m_timerTimes[2] = {};
    uint32_t m_lastTurnTime = 0;
    uint32_t m_lastActionTime = 0;

  private:
    void OnCreate();
    void OnDestroy();
    void NextMove();
    void ClearPath();
    void ArmTimer(unsigned timer, uint32_t ms);
    void AutoFace();
    void FacingStep();
    bool Moving() const;
    void SendFacing(float target, float rate);
};

#include "game/char/cli/charclieventint.h"
