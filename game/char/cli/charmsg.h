// The character module's messages on the game channel: 86 the client sends
// (ids 0x0c to 0x60 without 0x2b, and 0xbe, 0xbf) and 202 the game server
// sends (ids 0x30 to 0xfc without 0x4e, 0x54 and 0x7e). The tables are shared
// by the client and the test realm's game server, which registers them the
// other way round. The builders fill one record each and send it on the game
// connection; they check only the counts their messages carry.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

struct MsgConn;

// Client to server.
const unsigned CHAR_MSG_ATTRIB_DECREASE = 0x0c;
const unsigned CHAR_MSG_ATTRIB_INCREASE = 0x0d;
const unsigned CHAR_MSG_ATTRIB_SET = 0x0e;
const unsigned CHAR_MSG_HERO_AI_MODE = 0x13;
const unsigned CHAR_MSG_HERO_TARGET = 0x14;
const unsigned CHAR_MSG_HERO_SKILL_USE = 0x17;
const unsigned CHAR_MSG_HERO_FLAG = 0x18;
const unsigned CHAR_MSG_HERO_FLAG_ALL = 0x19;
const unsigned CHAR_MSG_HERO_ADD = 0x1c;
const unsigned CHAR_MSG_HERO_KICK = 0x1d;
const unsigned CHAR_MSG_REQUEST = 0x1e;
const unsigned CHAR_MSG_TARGET = 0x21;
const unsigned CHAR_MSG_ACTION_0 = 0x24;
const unsigned CHAR_MSG_SKILL_USE_ALT = 0x25;
const unsigned CHAR_MSG_POSITION_KEY = 0x26;
const unsigned CHAR_MSG_EFFECT_REQUEST = 0x27;
const unsigned CHAR_MSG_MINIMAP_DRAW = 0x29;
const unsigned CHAR_MSG_ITEM_SPLIT = 0x2a;
const unsigned CHAR_MSG_CONTROLLED_REQUEST = 0x2c;
const unsigned CHAR_MSG_ACTION_1 = 0x31;
const unsigned CHAR_MSG_GUILD_SERVICE = 0x32;
const unsigned CHAR_MSG_ACTION_2 = 0x37;
const unsigned CHAR_MSG_DIALOG_ANSWER = 0x39;
const unsigned CHAR_MSG_SKILL_PLACE = 0x3a;
const unsigned CHAR_MSG_WALK_DIRECTION = 0x3b;
const unsigned CHAR_MSG_WALK_GOAL = 0x3c;
const unsigned CHAR_MSG_ACTION_3 = 0x3d;
const unsigned CHAR_MSG_FACING = 0x3e;
const unsigned CHAR_MSG_PREFS = 0x43;
const unsigned CHAR_MSG_SKILL_USE = 0x44;
const unsigned CHAR_MSG_POSITION = 0x45;
const unsigned CHAR_MSG_MOVE_TO_POINT = 0x46;
const unsigned CHAR_MSG_AGENT_REQUEST = 0x47;
const unsigned CHAR_MSG_TRANSACT = 0x48;
const unsigned CHAR_MSG_TRANSACT_QUANTITIES = 0x4b;
const unsigned CHAR_MSG_ACTION_5 = 0x4f;
const unsigned CHAR_MSG_AGENT_VALUE_REQUEST = 0x50;
const unsigned CHAR_MSG_HERO_LOOK = 0x54;
const unsigned CHAR_MSG_VOTE = 0xbe;
const unsigned CHAR_MSG_SELECTION = 0xbf;

// Server to client.
const unsigned CHAR_MSG_ACCOUNT_CREATE = 0x30;
const unsigned CHAR_MSG_ACCOUNT_NAME = 0x31;
const unsigned CHAR_MSG_ACCOUNT_VALUES = 0x32;
const unsigned CHAR_MSG_AGENT_GONE = 0x3d;
const unsigned CHAR_MSG_MONSTER_CLASS = 0x55;
const unsigned CHAR_MSG_MONSTER_COMPOSITE = 0x56;
const unsigned CHAR_MSG_PLAYER_NAME = 0x57;
const unsigned CHAR_MSG_PLAYER_RECORD = 0x58;
const unsigned CHAR_MSG_PLAYER_GONE = 0x59;
const unsigned CHAR_MSG_LOCAL_PLAYER = 0x5a;
const unsigned CHAR_MSG_HINT = 0x79;
const unsigned CHAR_MSG_CLASS_OVERRIDE = 0xad;
const unsigned CHAR_MSG_CONTROLLED_NAME = 0xae;
const unsigned CHAR_MSG_PLAYER_LINK_SET = 0xaf;
const unsigned CHAR_MSG_PLAYER_LINK = 0xb0;
const unsigned CHAR_MSG_PREF_BLOCK = 0xb4;
const unsigned CHAR_MSG_STATS = 0xe8;
const unsigned CHAR_MSG_STAT_DELTA = 0xed;
const unsigned CHAR_MSG_STAT_VISIBLE = 0xee;
const unsigned CHAR_MSG_TEAM_TOKEN = 0xf1;
const unsigned CHAR_MSG_PLAYER_TITLE = 0xf3;

const unsigned CHAR_SEND_ROW_COUNT = 86;
const unsigned CHAR_RECV_ROW_COUNT = 202;
// In id order.
extern const MsgSendRow CHAR_SEND_ROWS[CHAR_SEND_ROW_COUNT];
// In id order, with the client's handlers.
extern const MsgRecvRow CHAR_RECV_ROWS[CHAR_RECV_ROW_COUNT];

// Adds the character tables to the client's game channel (once per
// registration of the channel; GcGameChannelRegister calls it).
void CharCliRegisterTables();
// Adds them the other way round to (channel key, owner): the client's send
// rows are received, each by dispatch, and its receive rows are sent (a game
// server).
void CharCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);

// Limits of the lists the messages carry.
const unsigned CHAR_PREF_BLOCK_BYTES = 256;
const unsigned CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
const unsigned CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
// A quantity of a transaction travels as one byte.
const unsigned CHAR_MAX_TRANSACT_QUANTITY = 255;
const unsigned CHAR_MAX_ATTRIB_SET_COUNT = 16;
const unsigned CHAR_MAX_GUILD_SERVICE_ITEMS = 4;
const unsigned CHAR_TEXT_NAME_CHARS = 32;
const unsigned CHAR_TEXT_TAG_CHARS = 6;
const unsigned CHAR_TEXT_ACCOUNT_CHARS = 122;

// Decoded records of the messages the character client itself reads (the id
// word, then the fields in order).
struct CharMsgAccountCreate
{
    uint32_t id;
    char16_t name[32];
    uint32_t values[6];
};

struct CharMsgAccountName
{
    uint32_t id;
    char16_t name[32];
};

struct CharMsgAccountValues
{
    uint32_t id;
    uint32_t values[6];
};

struct CharMsgAgent
{
    uint32_t id;
    uint32_t agent;
};

struct CharMsgAgentValue
{
    uint32_t id;
    uint32_t agent;
    uint32_t value;
};

struct CharMsgValue
{
    uint32_t id;
    uint32_t value;
};

struct CharMsgTwoValues
{
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
};

struct CharMsgMonsterClass
{
    uint32_t id;
    uint32_t classIndex;
    uint32_t words[5];
    uint32_t profession;
    uint32_t level;
    char16_t codedName[8];
};

struct CharMsgMonsterComposite
{
    uint32_t id;
    uint32_t classIndex;
    uint32_t compositeCount;
    uint32_t composite[8];
};

struct CharMsgPlayerName
{
    uint32_t id;
    uint32_t playerId;
    char16_t name[32];
};

struct CharMsgPlayerRecord
{
    uint32_t id;
    uint32_t playerId;
    uint32_t agent;
    uint32_t appearance;
    uint32_t byteValue;
    uint32_t classFlags;
    uint32_t value;
    char16_t name[32];
};

struct CharMsgAgentName
{
    uint32_t id;
    uint32_t agent;
    char16_t name[32];
};

struct CharMsgName
{
    uint32_t id;
    char16_t name[32];
};

struct CharMsgHint
{
    uint32_t id;
    uint32_t hintId;
    char16_t text[8];
    uint32_t seconds;
    uint32_t value1;
    uint32_t value2;
};

struct CharMsgPrefBlock
{
    uint32_t id;
    uint32_t bytes;
    uint8_t data[CHAR_PREF_BLOCK_BYTES];
};

struct CharMsgStats
{
    uint32_t id;
    uint32_t stat[15];
};

struct CharMsgPoint
{
    uint32_t id;
    float x, y;
    uint32_t plane;
};

struct CharMsgAgentFlag
{
    uint32_t id;
    uint32_t agent;
    uint32_t flag;
};

struct CharMsgProfessions
{
    uint32_t id;
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};

struct CharMsgAttackSpeed
{
    uint32_t id;
    uint32_t agent;
    float seconds;
    float modifier;
};

// Builders. Each sends one message on the game connection (nothing without
// one); agent ids, skill ids and points are sent as given.
void CharMsgSendAttribDecrease(uint32_t agent, uint32_t sequence, uint32_t attribute);
void CharMsgSendAttribIncrease(uint32_t agent, uint32_t sequence, uint32_t attribute);
// count at most CHAR_MAX_ATTRIB_SET_COUNT.
void CharMsgSendAttribSet(uint32_t agent, unsigned count, const uint32_t* attributes,
                          const uint32_t* values);
void CharMsgSendHeroSkillUse(uint32_t agent, uint32_t hotKey);
void CharMsgSendBarSkillUseOn(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target);
void CharMsgSendBarSkillUse(uint32_t agent, uint32_t skill, uint32_t copy);
void CharMsgSendSkillUseAlt(uint32_t skill, uint32_t copy, uint32_t target, uint32_t callFlag);
void CharMsgSendSkillUse(uint32_t skill, uint32_t copy, uint32_t target, uint32_t callFlag);
void CharMsgSendSkillPlace(uint32_t hotKey);
void CharMsgSendProfessionSecondary(uint32_t agent, uint32_t profession);
void CharMsgSendSkillCaptureEnd();
void CharMsgSendSkillCapture(uint32_t skill);
void CharMsgSendBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
// The copy numbers a loaded bar gives its hot keys: each counts the earlier
// hot keys holding the same skill (empty ones, skill 0, count alike).
void CharMsgBarCopies(unsigned count, const uint32_t* skills, uint32_t* copies);
// count at most 8.
void CharMsgSendBarLoad(uint32_t agent, unsigned count, const uint32_t* skills);
void CharMsgSendBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                        uint32_t copy2);
void CharMsgSendBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey);
void CharMsgSendHeroAiMode(uint32_t agent, uint32_t mode);
void CharMsgSendHeroTarget(uint32_t agent, uint32_t target);
void CharMsgSend15(uint32_t agent);
void CharMsgSendHeroFlag(uint32_t agent, float x, float y, uint32_t plane);
void CharMsgSendHeroFlagAll(float x, float y, uint32_t plane);
void CharMsgSendHeroAdd(uint32_t hero);
void CharMsgSendHeroKick(uint32_t hero);
void CharMsgSendHeroLook(uint32_t hero, uint32_t look);
void CharMsgSend2e(uint32_t item);
void CharMsgSend2f(uint32_t agent, uint32_t item);
void CharMsgSendItemMove(uint32_t item, uint32_t bag, uint32_t slot);
void CharMsgSendHeroItemMove(uint32_t agent, uint32_t item, uint32_t bag, uint32_t slot);
// The direction code of 0x3b from the signs of the walking axes.
uint32_t CharMsgWalkDirectionCode(float forward, float side);
void CharMsgSendWalkDirection(float x, float y, uint32_t plane, float dx, float dy, uint32_t code);
void CharMsgSendWalkGoal(float x, float y, uint32_t plane);
void CharMsgSendPosition(float x, float y, uint32_t plane);
void CharMsgSendMoveToPoint(float x, float y, uint32_t plane);
void CharMsgSendFacing(float angle, float rate);
void CharMsgSendTarget(uint32_t kind, uint32_t agent);
void CharMsgSend20(uint32_t agent, uint32_t value);
void CharMsgSend1f(uint32_t agent, uint32_t value);
void CharMsgSend24(uint32_t agent, uint32_t flag);
void CharMsgSend31(uint32_t agent);
void CharMsgSend37(uint32_t agent, uint32_t flag);
void CharMsgSend3d(uint32_t agent, uint32_t flag);
void CharMsgSend4f(uint32_t agent, uint32_t flag);
void CharMsgSend22(uint32_t agent, uint32_t value);
void CharMsgSendWeaponSet(uint32_t agent, uint32_t item1, uint32_t item2);
void CharMsgSendWeaponSetUse(uint32_t set);
void CharMsgSend2c();
void CharMsgSend40(uint32_t agent);
void CharMsgSend42(uint32_t value);
void CharMsgSend2d(uint32_t value);
void CharMsgSend41(uint32_t value);
void CharMsgSendItemSplit(uint32_t item, uint32_t value);
// Knots as {x, y} pairs of integers; count at most
// CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT. Each goes out as (y << 16) | (x & 0xffff).
void CharMsgSendMinimapDraw(uint32_t value, unsigned count, const int32_t (*knots)[2]);
void CharMsgSend1e(uint32_t value);
void CharMsgSend27(uint32_t value);
void CharMsgSendSelection(uint32_t manualTarget, uint32_t autoTarget);
void CharMsgSendDialogAnswer(uint32_t value);
void CharMsgSendDialogChoice(uint32_t value);
void CharMsgSend47(uint32_t agent);
void CharMsgSend50(uint32_t agent, uint32_t value);
// 0x4b when either quantity list is given (a side without one sends 1 per
// item), else 0x48. Counts at most CHAR_MAX_TRANSACT_ITEM_COUNT. A quantity
// above CHAR_MAX_TRANSACT_QUANTITY sends nothing (logged): false.
bool CharMsgSendTransact(uint32_t kind, uint32_t goldGiven, unsigned giveCount,
                         const uint32_t* giveItems, const uint32_t* giveQuantities,
                         uint32_t goldReceived, unsigned recvCount, const uint32_t* recvItems,
                         const uint32_t* recvQuantities);
void CharMsgSendQuoteEnd(uint32_t kind);
void CharMsgSendQuote(uint32_t kind, bool flag, uint32_t goldGiven, unsigned giveCount,
                      const uint32_t* giveItems, uint32_t goldReceived, unsigned recvCount,
                      const uint32_t* recvItems);
void CharMsgSendGuildService(uint32_t service, uint32_t selection, unsigned count,
                             const uint32_t* items);
void CharMsgSendGuildFaction(uint32_t value1, uint32_t selection, uint32_t value2);
// Texts are cut to the field (31 and 5 characters).
void CharMsgSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag);
void CharMsgSendGuildTabard(uint32_t value, const uint32_t design[7]);
void CharMsgSendAccountName(uint32_t value, const char16_t* name);
void CharMsgSendVote(const char16_t* name, uint32_t vote);
void CharMsgSendTitleShow(uint32_t title);
void CharMsgSendTitleHide();
void CharMsgSend55(uint32_t value1, uint32_t value2);
void CharMsgSend5e(uint32_t value1, uint32_t value2);
void CharMsgSend53(uint32_t value);
// bytes at most CHAR_PREF_BLOCK_BYTES.
void CharMsgSendPrefs(unsigned bytes, const void* data);
void CharMsgSend0f(uint32_t challenge);
void CharMsgSend10(uint32_t challenge);
void CharMsgSendChallengeClear();
void CharMsgSendChallengeCurrent(uint32_t challenge, uint32_t noPoint);
// 0x26, which has no fields.
void CharMsgSendPositionKey();

// The connection the builders send on: the game connection, unless a tool
// that runs its own connection names another (null restores the game's).
void CharMsgSetConnectionProc(MsgConn* (*connection)());
