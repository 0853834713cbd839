// The character client: the client's copy of what the game server says about
// characters (the account-name data, the players, the monster and player
// classes, per-agent records, the controlled character and the 15 stats),
// and the player's requests, which check what the local state allows and
// send one character message each. Its state is one context record in slot
// 11 of the calling thread's property context; it runs on the thread of the
// client's event context only.
//
// Server values are checked where they arrive: a player id or monster class
// index above its limit, an unknown agent or a message out of order is
// logged and dropped, and the connection stays up.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

// Class ids: the top four bits give the base class, the rest an index.
const uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
const uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
const uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;

const uint32_t CHAR_STATUS_DEAD = 0x10;
const uint32_t CHAR_STATUS_IMMOBILE = 0x100;
const uint32_t CHAR_TYPE_PLAYER = 6;
const unsigned CHAR_STATS = 15;
const unsigned CHAR_STATS_VIS = 8;
const unsigned CHAR_SKILL_HOTKEYS = 8;
const unsigned CHAR_AI_MODES = 3;
const unsigned CHAR_VOTES = 6;
const uint32_t CHAR_VOTE_LEECH = 3;
// UI message: open the vote against a player; the leech reason only when
// allowed. The chat box and the party search open it too, with a
// GmChatReportRec of the same layout.
const uint32_t GM_CHAT_UI_MSG_REPORT = 0x1000006d; // msg: GmChatReportRec*
struct CharCliVoteUi
{
    uint32_t leechAllowed;
    const char16_t* name;
};
const unsigned HEROES = 38;
const unsigned HERO_UNUSED = 0;
const unsigned MONSTER_COMPOSITE_MAX_DWORDS = 8;
const uint32_t CHAR_CLIENT_FLAG_SYNTH = 0x4;

// Default limits of the tables indexed by server values (settings
// [Characters] PlayerIdLimit and MonsterClassLimit).
const uint32_t CHAR_PLAYER_ID_LIMIT_DEFAULT = 4095;
const uint32_t CHAR_MONSTER_CLASS_LIMIT_DEFAULT = 16383;
const uint32_t CHAR_ID_LIMIT_MAX = 1u << 20;

// Relations of an agent to the local player.
const uint32_t CHAR_RELATION_ALLY = 1;
const uint32_t CHAR_RELATION_ANIMAL = 2;
const uint32_t CHAR_RELATION_ENEMY = 3;
const uint32_t CHAR_RELATION_FRIEND = 4;
const uint32_t CHAR_RELATION_FRIEND_100 = 5;
const uint32_t CHAR_RELATION_NEUTRAL = 6;

// Team tokens read as animals or neutral.
const uint32_t CHAR_TEAM_ANIMAL = 0x616e696d;    // anim
const uint32_t CHAR_TEAM_NEUTRAL_C = 0x6e6f6e63; // nonc
const uint32_t CHAR_TEAM_NEUTRAL_N = 0x6e6f6e6e; // nonn

// A class record: the words of a monster class or of a player.
struct CharCliClassRec
{
    uint32_t word[8];
};
const unsigned CHAR_CLASS_WORD_COMPOSITE = 2;
const unsigned CHAR_CLASS_WORD_APPEARANCE = 3;
const unsigned CHAR_CLASS_WORD_FLAGS = 4;
const unsigned CHAR_CLASS_WORD_PROFESSION = 5;
const unsigned CHAR_CLASS_WORD_BYTE = 6;
const unsigned CHAR_CLASS_WORD_LEVEL = 7;

// The players linked to one player.
struct CharCliLinkSet
{
    uint32_t owner;
    uint32_t value;
    unsigned count;
    const uint32_t* players;
};

struct CharCliAcctNameData
{
    const char16_t* name;
    uint32_t values[6];
};

// Limits of the server's ids (0 keeps the current one; above
// CHAR_ID_LIMIT_MAX refused: false).
bool CharCliSetPlayerIdLimit(uint32_t limit);
bool CharCliSetMonsterClassLimit(uint32_t limit);
uint32_t CharCliGetPlayerIdLimit();
uint32_t CharCliGetMonsterClassLimit();

// The factory of agent definition 1: a character object for an agent whose
// creation key is the class id of a class the server has named; any other
// key is refused (notifyFunc left null), and the agent module drops it.
void CharCliAgentFactory(uint32_t agentId, uint32_t creationKey, uint32_t serverData,
                         AgentFactoryResult* result);

// Makes sure the calling thread's context exists and registers the
// character agent definition again (a tool or test may have registered
// another factory since the context was made).
void CharCliInit();
// Forgets what the server said (the mission client calls it when it leaves
// a map).
void CharCliReset();
// Client flags (CHAR_CLIENT_FLAG_SYNTH: no views).
void CharCliSetClientFlags(uint32_t flags);

// Every UI broadcast of the character client also goes to this observer
// (tools print them): the UI message id, its record and the record's bytes.
typedef void (*CharCliUiObserver)(uint32_t msgId, const void* data, unsigned bytes);
void CharCliSetUiObserver(CharCliUiObserver observer);
// The receive stubs that unpack a message hand this observer the arguments
// they pass to their handler, as words in order (floats as their bits,
// signed values sign-extended; tools and tests print and compare them).
typedef void (*CharCliStubObserver)(uint32_t msgId, const uint32_t* args, unsigned count);
void CharCliSetStubObserver(CharCliStubObserver observer);

// UI messages of the agents, the players and the maps, with the record each
// carries. An agent's offer of a window without a record goes out as one of
// its kinds 3, 4 and 5: the stylist, the mercenary roster and leaving the map.
const uint32_t CHAR_UI_MSG_ANNOUNCEMENT = 0x10000028;      // const char16_t* coded text
const uint32_t CHAR_UI_MSG_PARTY_PANEL_VALUE = 0x10000035; // {value}
const uint32_t CHAR_UI_MSG_AGENT_WATCHED = 0x10000036;     // {agent}
const uint32_t CHAR_UI_MSG_AGENT_UNWATCHED = 0x10000037;   // {agent}
const uint32_t CHAR_UI_MSG_OFFER_STORAGE = 0x10000040;     // {agent, flag, flag}
const uint32_t CHAR_UI_MSG_OFFER_TOURNAMENTS = 0x10000041; // {agent}
const uint32_t CHAR_UI_MSG_OFFER_FEAT_BOARD = 0x10000042;  // {agent, board}
const uint32_t CHAR_UI_MSG_OFFER_STYLIST = 0x10000043;     // no record
const uint32_t CHAR_UI_MSG_OFFER_MERCENARIES = 0x10000044; // no record
const uint32_t CHAR_UI_MSG_OFFER_LEAVE = 0x10000045;       // no record
const uint32_t CHAR_UI_MSG_AGENT_LINK = 0x10000046;        // {agent, value}
const uint32_t CHAR_UI_MSG_PLAYER_LINK = 0x10000048;       // {player}
const uint32_t CHAR_UI_MSG_CAPTURE_OFFER = 0x10000052;     // {0, count, values, count, values}
const uint32_t CHAR_UI_MSG_PLAYER_TITLE = 0x10000064;      // {player, title}
const uint32_t CHAR_UI_MSG_FACTION_MAX = 0x10000067;       // {maximum}, + the faction (0 to 3)
const uint32_t CHAR_UI_MSG_MISSION_COUNTERS = 0x1000006c;  // uint32_t[2]
const uint32_t CHAR_UI_MSG_MINIMAP_STROKE = 0x1000009c;    // {player, value, count, knots}
const uint32_t CHAR_UI_MSG_MINIMAP_POINT = 0x1000009d;     // {x, y, value}
const uint32_t CHAR_UI_MSG_MAP_POINT = 0x1000009f;         // uint32_t[4] (CharCliGetMapPoint)

// UI messages that go out under the names of the windows that take them,
// with the record each carries.
const uint32_t UI_MSG_AGENT_REPORTED = 0x10000013; // none
// A character agent's name changed, with {agent}.
const uint32_t GM_AGENT_UI_MSG_NAME = 0x1000001e;
// The controlled character stopped, with {agent}.
const uint32_t GM_MSG_TARGET_LOST = 0x1000004f;
const uint32_t DECK_BUILDER_UI_MSG_SEALED_ASSIGNED = 0x10000061; // msg: const uint32_t* seed
const uint32_t GM_MSG_STAT_CHANGED = 0x10000066;                 // msg: uint32_t stat
// The hero offers: {first word, count, entries of 30 words}.
const uint32_t VN_UI_MSG_HERO_OFFERS = 0x100000b5;
// The unlockable items: {kind, count, item ids, …}.
const uint32_t VN_UI_MSG_UNLOCK_ITEMS = 0x100000b6;
const uint32_t VENDOR_UI_MSG_PRICES = 0x100000b7; // VendorPricesUi
// The broadcast of the skill lists.
const uint32_t VN_UI_MSG_SKILL_LISTS = 0x100000b8; // VnUnlockListsUi
// A hint of the server, with a GmMsgHintRec.
const uint32_t GM_MSG_HINT = 0x100000df;
// The info texts: a new line {text, flags}; the list was cleared.
const uint32_t GM_BLURB_UI_LINE = 0x10000147;
const uint32_t GM_BLURB_UI_CLEARED = 0x10000148;

// Lookups by agent (the agent must be a character).
uint32_t CharCliAgentGetControlled();
const char16_t* CharCliAgentGetName(uint32_t agent);
uint32_t CharCliAgentGetPlayerId(uint32_t agent);
const CharCliClassRec* CharCliAgentGetClassRec(uint32_t agent);
const CharCliClassRec* CharCliAgentGetBaseClassRec(uint32_t agent);
uint32_t CharCliAgentGetCompositeBase(uint32_t agent);
uint32_t CharCliAgentGetLevel(uint32_t agent);
uint32_t CharCliAgentGetCompositeData(uint32_t agent);
uint32_t CharCliAgentGetEquipItem(uint32_t agent, unsigned id);
uint32_t CharCliAgentGetEquipDye(uint32_t agent, unsigned id);
// The bundle the agent holds in its first hand slot, 0 when none.
uint32_t CharCliAgentGetHeldItem(uint32_t agent);
uint32_t CharCliAgentGetProp(uint32_t agent, unsigned prop);
uint32_t CharCliAgentGetRelation(uint32_t agent);
bool CharCliAgentHasDisplay(uint32_t agent);
const CharCliClassRec* CharCliAgentGetDisplay(uint32_t agent);
uint32_t CharCliAgentGetLink(uint32_t agent);
bool CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* iter, uint32_t* out);
// The status word of a character agent (0 when it is none).
uint32_t CharCliAgentGetStatus(uint32_t agent);

// Lookups by class and player.
const CharCliClassRec* CharCliClassGetData(uint32_t classId);
uint32_t CharCliPlayerGetAgent(uint32_t player);
const CharCliClassRec* CharCliPlayerGetRecord(uint32_t player);
const char16_t* CharCliPlayerGetName(uint32_t player);
const char16_t* CharCliPlayerGetRawName(uint32_t player);
const char16_t* CharCliPlayerGetRawNameChecked(uint32_t player);
uint32_t CharCliPlayerGetTitle(uint32_t player);
CharCliLinkSet CharCliPlayerGetLinked(uint32_t player);
uint32_t CharCliPlayerFindByName(const char16_t* name);
bool CharCliIsPlayerFlag11();
// The number of entries of the player and monster class tables.
unsigned CharCliPlayerGetCount();
unsigned CharCliMonsterClassGetCount();

// Context getters.
const CharCliAcctNameData* CharCliGetAccountNameData();
uint32_t CharCliGetStat(unsigned stat);
uint32_t CharCliGetStatVisible();
bool CharCliStatIsVisible(unsigned vis);
// UI message: display flags changed; msg: const uint32_t[2] {the bits that
// changed, the new flag word}.
const uint32_t CHAR_UI_MSG_STAT_VISIBLE = 0x1000006b;
// The character's display flag word (what CharCliGetStatVisible holds),
// as the figures of the character read it: which equipment it shows, one
// bit per piece in explorable maps and one in outposts. A clear bit hides
// the piece.
const uint32_t CHAR_DISPLAY_CAPE_EXPLORABLE = 0x1;
const uint32_t CHAR_DISPLAY_CAPE_OUTPOST = 0x2;
const uint32_t CHAR_DISPLAY_HEAD_EXPLORABLE = 0x4;
const uint32_t CHAR_DISPLAY_HEAD_OUTPOST = 0x8;
const uint32_t CHAR_DISPLAY_COSTUME_EXPLORABLE = 0x10; // equipment slot 7
const uint32_t CHAR_DISPLAY_COSTUME_OUTPOST = 0x20;
const uint32_t CHAR_DISPLAY_HEADGEAR_EXPLORABLE = 0x40; // equipment slot 8
const uint32_t CHAR_DISPLAY_HEADGEAR_OUTPOST = 0x80;
// The equipment visibility flags of the controlled character (the
// display flag word: cape 0x03, helm 0x0c, costume 1 0x30, costume 2 0xc0)
// and the request that sets the bits of `mask` to `value`.
uint32_t CharCliGetEquipVisibility();
void CharCliSetEquipVisibility(uint32_t value, uint32_t mask);
uint32_t CharCliGetStoragePanes();
uint32_t CharCliGetFactionValue(unsigned index);
// The maximum that applies to a faction's current statistic (1, 3, 5 or
// 11): one of the four faction maxima the server sends. Any other
// statistic is a broken contract.
uint32_t CharCliFactionGetMax(unsigned stat);
void CharCliGetMapPoint(uint32_t words[4]);
uint32_t CharCliGetValue6f();
uint32_t CharCliGetValue7b();
uint32_t CharCliGetValue7c();
uint32_t CharCliGetEvent10Value();
uint32_t CharCliGetEvent64Agent();
uint32_t CharCliGetLocalPlayerId();
uint32_t CharCliGetPlayerTeamToken();
bool CharCliControlledActedRecently();
uint32_t CharCliAgentWatchEnum(unsigned* iter);
uint32_t CharCliStatCompare();
uint32_t CharCliGetStepValue(uint32_t index);

// Appearance and levels.
uint32_t CharCliAppearanceGet(unsigned slot, uint32_t appearance);
uint32_t CharCliAppearanceEncode(unsigned slot, uint32_t value);
void CharCliExperienceToLevel(uint32_t experience, uint32_t* level, float* fraction);
// The experience at which the character's level began and at which the
// next begins; CHAR_LEVEL_TERM_LAST at the last level, which has no end.
const uint32_t CHAR_LEVEL_LAST = 20;
const uint32_t CHAR_LEVEL_TERM_LAST = 0xFFFFFFFF;
void CharCliExperienceGetBounds(uint32_t experience, uint32_t* levelStart, uint32_t* levelTerm);
const char16_t* CharCliLevelText(uint32_t flags, uint32_t value);

// The skill bar's slot of a character (skill 0, copy 0 without a bar), the
// milliseconds until its recharge ends (0 ready; 1 once the end has passed
// until the server says ready), and one more pending use of a skill copy.
void CharCliSkillBarGetSlot(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy);
uint32_t CharCliSkillBarGetRecharge(uint32_t agent, unsigned hotKey);
void CharCliSkillBarAddPending(uint32_t agent, uint32_t skill, uint32_t copy);
void CharCliSkillGetHotKey(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy);

// Requests. 0: sent; non-zero: refused (the map kind for a request of game
// maps on an outpost, ~(status >> 4) for a dead controlled character).
int CharCliSkillUse(uint32_t agent, unsigned hotKey, uint32_t target, uint32_t callFlag);
// 1 when a skill of the target type may be used on the target.
int CharCliSkillCanTarget(uint32_t targetType, uint32_t target);
void CharCliSendPosition();
int CharCliSendPositionKey();
void CharCliWalkDirection(const float direction[2], float speed, float forward, float side,
                          bool send);
void CharCliWalkToGoal(const AgentPoint& point);
void CharCliMoveToPoint(const AgentPoint& point);
void CharCliRotate(float rotation);
int CharCliSetControlledAim(const float direction[2]);
void CharCliSetControlledAutoFacing(bool on);
void CharCliStop();
int CharCliControlledRequest();
int CharCliHeroSetAiMode(uint32_t agent, uint32_t mode);
int CharCliCommandTarget(uint32_t agent, uint32_t target);
int CharCliCommandCancel(uint32_t agent);
int CharCliHeroToggleSlot(uint32_t agent, unsigned hotKey);
// A hero uses the skill of a slot on a target, or cancels it (game maps
// only; else the map kind comes back).
int CharCliHeroUseSkill(uint32_t agent, unsigned hotKey, uint32_t target);
int CharCliHeroCancelSkill(uint32_t agent, unsigned hotKey);
// Announces a weapon set's two items (0 none), and asks for set 0..3.
int CharCliSendWeaponSet(uint32_t agent, uint32_t item1, uint32_t item2);
int CharCliSwitchWeaponSet(unsigned set);
int CharCliHeroFlag(uint32_t agent, const AgentPoint& point);
int CharCliHeroFlagAll(const AgentPoint& point);
int CharCliHeroAddToParty(uint32_t hero);
int CharCliHeroKickFromParty(uint32_t hero);
int CharCliSendRequest(uint32_t value);
int CharCliSendTarget(uint32_t kind, uint32_t agent);
int CharCliSendTargetPair(uint32_t manualTarget, uint32_t autoTarget);
int CharCliDrawMinimap(uint32_t value, unsigned count, const int32_t (*knots)[2]);
int CharCliEffectRequest(uint32_t value);
int CharCliItemSplit(uint32_t item, uint32_t value);
// World actions 0, 1, 2, 3 and 5 on an agent, and the game view's agent
// requests 0x47 and 0x50.
int CharCliWorldAction(unsigned action, uint32_t agent, uint32_t callFlag);
int CharCliAgentRequest(uint32_t agent);
int CharCliAgentValueRequest(uint32_t agent, uint32_t value);
int CharCliDialogAnswer(uint32_t value);
// Vendor services: a transaction of a service kind (gold and items given
// and asked, each side at most 16 items, quantities or null for one each),
// the end of an open quote, and a quote (flag 0) or price list (flag 1).
// Given quantities equal to the items' whole stacks are dropped. Nothing is
// sent without a living controlled character, nor a transaction with a
// quantity above 255 (-1).
int CharCliTransact(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* giveItems,
                    const uint32_t* giveQuantities, uint32_t goldAsked, unsigned askCount,
                    const uint32_t* askItems, const uint32_t* askQuantities);
int CharCliTransactCancel(uint32_t kind);
int CharCliTransactQuote(uint32_t kind, uint32_t flag, uint32_t goldGiven, unsigned giveCount,
                         const uint32_t* giveItems, uint32_t goldAsked, unsigned askCount,
                         const uint32_t* askItems);
// Chooses the name the account is shown under (kind 0: one of its
// characters' names); an empty name sends nothing (-1).
int CharCliSetAccountName(uint32_t kind, const char16_t* name);
// The skill trainers' gold price of the next skill after the given number
// of skill points spent.
uint32_t CharCliGetSkillPrice(uint32_t pointsSpent);
// Guild registrar services, with the transactions' guard: a service bought
// for the guild (at most 4 items), points given to a faction, a guild
// registered (name and tag cut to their fields) and a cape design of seven
// words bought.
int CharCliGuildAddService(uint32_t service, uint32_t gold, unsigned itemCount,
                           const uint32_t* items);
int CharCliGuildAdjustFaction(uint32_t value, uint32_t faction, uint32_t points);
int CharCliGuildRegister(uint32_t gold, const char16_t* name, const char16_t* tag);
int CharCliGuildSetTabard(uint32_t gold, const uint32_t design[7]);
// The faction the character leans to: the one of stats 1 and 3 with more
// points, CHAR_FACTION_LEANING_NONE when they are equal.
const uint32_t CHAR_FACTION_LEANING_NONE = 4;
uint32_t CharCliGetFactionLeaning();
int CharCliSkillPlace(uint32_t hotKey);
int CharCliSendVote(const char16_t* name, uint32_t vote);
// A hero or pet locked on a target (0 releases it) or dropping its bundle;
// an agent's skill named to the party; the answer to a gadget's dialogue
// (as the dialogue answer, only for a living controlled character); a
// boss's skill captured, or the capture declined.
int CharCliHeroSetTarget(uint32_t agent, uint32_t target);
int CharCliHeroDropBundle(uint32_t agent);
int CharCliSendAgentSkill(uint32_t agent, uint32_t skill);
int CharCliGadgetReply(uint32_t value);
int CharCliSkillCapture(uint32_t skill);
int CharCliSkillCaptureCancel();
// The item of the bundle the agent carries, 0 when none.
uint32_t CharCliAgentGetBundleItem(uint32_t agent);
// Builds and looks: an agent's secondary profession; the controlled
// character's new packed appearance (the stylist); a mercenary slot's hero
// made from the logged-in character with a chatter option 0 to 13, or
// released (both leave the party first in an outpost).
int CharCliSetProfSecondary(uint32_t agent, uint32_t profession);
int CharCliChangeAppearance(uint32_t appearance);
int CharCliMercenaryAssign(uint32_t hero, uint32_t chatter);
int CharCliMercenaryRelease(uint32_t hero);
