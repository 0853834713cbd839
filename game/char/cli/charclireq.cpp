// The player's requests: each checks what the local state allows (a
// controlled character, alive, the map's kind), then sends one character
// message. Walking moves the predicted agent at once; the server's answer
// confirms or overrides it.
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliint.h"

#include "game/char/cli/charmsg.h"
#include "game/item/itemcli.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"

#include "engine/map/mapquery.h"

#include <cmath>

namespace {

// Turns player actions into character messages. The guards below come first and hand back a
// nonzero refusal, which the int functions return to their caller; the void ones simply give up.
// What passes may change local state, such as stopping the character, starting a predicted walk or
// marking a skill as pending, and then goes out through a CharMsgSend call. Most hero and pet
// commands skip the guards and just send. A result of 0 generally means that nothing was refused
// here, not that the server agreed.
const int CHARCLIREQ_NO_CHARACTER = 1;

// Guard L: a controlled character that is not dead. 0 when it holds, else
// the refusal to return.
int CharclireqLiving(CharCliChar** out)
{
    // Written before the checks, so *out is null when there is no controlled character and valid
    // when the result is 0.
    CharCliChar* c = CharCliContextGet()->playerControlledChar;
    *out = c;
    if (!c)
        return CHARCLIREQ_NO_CHARACTER;
    // The refusal carries the status bits: an m_status of 0x10 shifts to 1 and its complement is
    // -2. Callers need only test for nonzero.
    if (c->IsDead())
        return int(~(c->m_status >> 4));
    return 0;
}

// Guard L+: as L, and the character is stopped first.
int CharclireqLivingStopped()
{
    CharCliChar* c;
    // A refused request leaves the character's movement alone, because the stop comes after the
    // check.
    if (int refused = CharclireqLiving(&c))
        return refused;
    c->Stop();
    return 0;
}

// Guard G: true on a game map; otherwise the request returns the map's kind
// (*result).
bool CharclireqGameMap(int* result)
{
    const uint32_t map = MissionCliGetMap();
    *result = int(map);
    return map == MISSION_MAP_GAME;
}

bool CharclireqInMap(const AgentPoint& point)
{
    float rect[4];
    MapGetRect(rect);
    // The lower edges belong to the map and the upper ones do not: in a rectangle from 0 to 100, x
    // = 0 is inside and x = 100 is outside.
    return point.x >= rect[0] && point.x < rect[2] && point.y >= rect[1] && point.y < rect[3];
}

// After a refused walk: stop, and re-synchronise when the character stands
// outside the path map.
void CharclireqRefused(CharCliChar* c)
{
    c->Stop();
    // The position is read after the stop, so the path map is asked about the place where the
    // character came to rest.
    const AgentPoint p = AgentGetPoint(c->m_agent);
    if (!MapFindTrapezoid({p.x, p.y, p.plane, nullptr}))
        AgentResyncAll();
}

} // namespace

// Works on a dead character too; without a controlled one it does nothing.
void CharCliStop()
{
    if (CharCliChar* c = CharCliContextGet()->playerControlledChar)
        c->Stop();
}

// The living check is made on the controlled character, while the slot, the recharge and the
// pending entry belong to the given agent. The order of checks decides which refusal the caller
// sees: map kind, character, recharge, skill type.
int CharCliSkillUse(uint32_t agent, unsigned hotKey, uint32_t target, uint32_t callFlag)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    const uint32_t map = MissionCliGetMap();
    if (map != MISSION_MAP_GAME)
        return int(map);
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSlot(agent, hotKey, &skill, &copy);
    // An empty slot ends here with 0, the same result as a request that was sent.
    if (!skill)
        return 0;
    // While the slot recharges, the recharge value itself is the refusal.
    if (uint32_t recharge = CharCliSkillBarGetRecharge(agent, hotKey))
        return int(recharge);
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->type == 0 || row->type == 17)
        return 1;
    // Skills of a special type, and those with flag 0x800000, leave the character walking; the
    // others stop it before the request goes out.
    if (!ConstSkillIsSpecialType(row->type) && !(row->flags & 0x800000))
        c->Stop();
    // Recorded before sending, so the use is already pending when an answer arrives.
    CharCliSkillBarAddPending(agent, skill, copy);
    if (row->type == 14)
        CharMsgSendSkillUseAlt(skill, copy, target, callFlag);
    else
        CharMsgSendSkillUse(skill, copy, target, callFlag);
    return 0;
}

// Nonzero when the target fits the skill's target type. The rules combine four facts about the
// target: dead or not, enemy or not, the controlled agent itself or not, and its class flags.
int CharCliSkillCanTarget(uint32_t targetType, uint32_t target)
{
    ASSERT_MSG(target, "targetAgent");
    const CharCliChar* t = CharCliCharGet(target);
    // An agent that is not a known character cannot be targeted, whatever the type.
    if (!t)
        return 0;
    const uint32_t controlled = CharCliAgentGetControlled();
    ASSERT_MSG(controlled, "controlledAgent");
    unsigned def = 0;
    void* owner = nullptr;
    if (!AgentGetUserData(controlled, &def, &owner) || !owner)
        return 0;
    ASSERT_MSG(def == ZV_AGENTDEF_CHAR, "agentDef == ZV_AGENTDEF_CHAR");
    const uint32_t r = CharCliAgentGetRelation(target);
    const CharCliClassRec* rec = CharCliClassFind(CharCliContextGet(), t->m_class);
    // Without a class record the flags are 0, so the types that test a flag refuse the target.
    const uint32_t f = rec ? rec->word[CHAR_CLASS_WORD_FLAGS] : 0;
    // Every relation other than enemy counts as ally here, so a neutral character passes the ally
    // tests.
    const bool ally = r != CHAR_RELATION_ENEMY;
    const bool dead = t->IsDead();
    const bool self = target == controlled;
    switch (targetType) {
        case 0:
            return self && !dead;
        case 1:
            return !dead;
        case 2:
            return !dead && !self;
        case 3:
            return ally && !dead;
        case 4:
            return ally && !dead && !self;
        case 5:
        case 16:
            return !ally && !dead;
        case 6:
            if (!dead || self)
                return 0;
            // Players are looked up by player id and others by agent id, so a dead character must
            // be found in the party to qualify.
            return t->IsPlayer() ? PartyCliFindPlayer(0, t->PlayerId(), nullptr)
                                 : PartyCliFindHenchman(0, target, nullptr);
        case 7: {
            // One's own dead pet.
            CharCliPet pet;
            // The order matters: pet is filled by the summary call, and its owner is read only if
            // that call succeeded.
            return dead && CharCliAgentGetSummary(target, &pet) && pet.owner == controlled;
        }
        case 8:
        case 10:
            return 0;
        case 9:
            return !dead && (f & 0x200);
        case 11:
            // This type expects the caller to have made sure that the target is dead.
            ASSERT_MSG(dead, "IS_TRUE(m_status & CHAR_STATUS_DEAD)");
            return !(t->m_status & 0x4) && (f & 0x8);
        case 12:
            return !dead && t->IsPlayer();
        case 13:
            return !dead && t->IsPlayer() && !self;
        case 14:
            return ally && !dead && (f & 0x100);
        case 15:
            return ally && dead && !self;
        case 18:
            return ally && !dead && (f & 0x4000);
        case 19:
            return !dead && (f & 0x4000);
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'targetType'");
            return 0;
    }
}

void CharCliSendPosition()
{
    CharCliChar* c;
    if (CharclireqLiving(&c))
        return;
    CharCliContext* context = CharCliContextGet();
    const AgentPoint p = AgentGetPoint(c->m_agent);
    // A reference into the context, so the comparison must come before lastSentPos is overwritten
    // below.
    const AgentPoint& last = context->lastSentPos;
    // Nothing is sent while both axes moved by less than 1 on the same plane. From (100, 100),
    // (100.6, 100.9) is skipped, while (101, 100) is sent; a change of plane alone is enough to
    // send.
    if (std::fabs(p.x - last.x) < 1 && std::fabs(p.y - last.y) < 1 && p.plane == last.plane)
        return;
    ASSERT_MSG(c == context->playerControlledChar, "character == context->playerControlledChar");
    context->lastSentPos = p;
    c->NotePositionSent();
    CharMsgSendPosition(p.x, p.y, p.plane);
}

int CharCliSendPositionKey()
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendPositionKey();
    // Goes through the usual movement threshold, so the key message may go out without a position
    // after it.
    CharCliSendPosition();
    return 0;
}

void CharCliWalkDirection(const float direction[2], float speed, float forward, float side,
                          bool send)
{
    CharCliChar* c;
    if (CharclireqLiving(&c))
        return;
    // Taken before the local walk begins, so the message carries the point where the walk started.
    const AgentPoint from = AgentGetPoint(c->m_agent);
    const float move[2] = {direction[0] * speed, direction[1] * speed};
    const uint32_t code = CharMsgWalkDirectionCode(forward, side);
    // A refused local walk stops the character, yet the message below is still sent if send is
    // set.
    if (!c->WalkDirection(from, direction, move, code))
        CharclireqRefused(c);
    if (send)
        CharMsgSendWalkDirection(from.x, from.y, from.plane, move[0], move[1], code);
}

void CharCliWalkToGoal(const AgentPoint& point)
{
    CharCliChar* c;
    // The map test comes first, so a point outside the map is dropped without touching the
    // character.
    if (!CharclireqInMap(point) || CharclireqLiving(&c))
        return;
    // As with walking in a direction, a local refusal does not hold the message back.
    if (!c->WalkToGoal(point))
        CharclireqRefused(c);
    CharMsgSendWalkGoal(point.x, point.y, point.plane);
}

// Unlike CharCliWalkToGoal this starts no local walk; it just sends the point.
void CharCliMoveToPoint(const AgentPoint& point)
{
    CharCliChar* c;
    if (!CharclireqInMap(point) || CharclireqLiving(&c))
        return;
    CharMsgSendMoveToPoint(point.x, point.y, point.plane);
}

// Acts on the local character and sends no message itself. The rotation must lie between -1 and 1,
// both included.
void CharCliRotate(float rotation)
{
    ASSERT_MSG(rotation >= -1.0f && rotation <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    CharCliChar* c;
    if (CharclireqLiving(&c))
        return;
    c->Rotate(rotation);
}

int CharCliSetControlledAim(const float direction[2])
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    c->SetAim(direction[0], direction[1]);
    return 0;
}

// Has no living check, so the setting can also be changed while the character is dead.
void CharCliSetControlledAutoFacing(bool on)
{
    if (CharCliChar* c = CharCliContextGet()->playerControlledChar)
        c->SetAutoFacing(on);
}

int CharCliControlledRequest()
{
    const CharCliChar* c = CharCliContextGet()->playerControlledChar;
    // The character must be of the player type with a nonzero player id; whether it is alive does
    // not matter.
    if (!c || c->m_type != CHAR_TYPE_PLAYER || !c->PlayerId())
        return CHARCLIREQ_NO_CHARACTER;
    CharMsgSend2c();
    return 0;
}

// Sends the wish and changes nothing locally; CharCliOnAiMode stores the mode when the server's
// message comes.
int CharCliHeroSetAiMode(uint32_t agent, uint32_t mode)
{
    ASSERT_MSG(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    CharMsgSendHeroAiMode(agent, mode);
    return 0;
}

// Sends the same message as CharCliHeroSetTarget.
int CharCliCommandTarget(uint32_t agent, uint32_t target)
{
    CharMsgSendHeroTarget(agent, target);
    return 0;
}

int CharCliCommandCancel(uint32_t agent)
{
    CharMsgSend15(agent);
    return 0;
}

int CharCliHeroToggleSlot(uint32_t agent, unsigned hotKey)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CharMsgSendHeroSkillUse(agent, hotKey);
    return 0;
}

int CharCliHeroUseSkill(uint32_t agent, unsigned hotKey, uint32_t target)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    // The skill bar does the work here, and its result is passed on unchanged.
    return CharCliSkillBarUseOnTarget(agent, hotKey, target);
}

int CharCliHeroCancelSkill(uint32_t agent, unsigned hotKey)
{
    ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    return CharCliSkillBarUse(agent, hotKey);
}

int CharCliSendWeaponSet(uint32_t agent, uint32_t item1, uint32_t item2)
{
    CharMsgSendWeaponSet(agent, item1, item2);
    return 0;
}

int CharCliSwitchWeaponSet(unsigned set)
{
    ASSERT_MSG(set < 4, "set < ITEM_PLAYER_EQUIP_SETS");
    CharMsgSendWeaponSetUse(set);
    return 0;
}

int CharCliHeroFlag(uint32_t agent, const AgentPoint& point)
{
    // On any map but a game map the kind of the map becomes the result and no flag is sent.
    if (int kind; !CharclireqGameMap(&kind))
        return kind;
    CharMsgSendHeroFlag(agent, point.x, point.y, point.plane);
    return 0;
}

int CharCliHeroFlagAll(const AgentPoint& point)
{
    if (int kind; !CharclireqGameMap(&kind))
        return kind;
    CharMsgSendHeroFlagAll(point.x, point.y, point.plane);
    return 0;
}

int CharCliHeroAddToParty(uint32_t hero)
{
    ASSERT_MSG(hero < HEROES, "hero < HEROES");
    ASSERT_MSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
    // Party changes are made in an outpost; elsewhere the map's kind is returned and nothing is
    // sent.
    if (const uint32_t map = MissionCliGetMap(); map != MISSION_MAP_OUTPOST)
        return int(map);
    CharMsgSendHeroAdd(hero);
    return 0;
}

int CharCliHeroKickFromParty(uint32_t hero)
{
    // Unlike adding, kicking also accepts the value HEROES itself.
    ASSERT_MSG(hero <= HEROES, "hero <= HEROES");
    ASSERT_MSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
    if (const uint32_t map = MissionCliGetMap(); map != MISSION_MAP_OUTPOST)
        return int(map);
    CharMsgSendHeroKick(hero);
    return 0;
}

int CharCliSendRequest(uint32_t value)
{
    CharMsgSend1e(value);
    return 0;
}

int CharCliSendTarget(uint32_t kind, uint32_t agent)
{
    CharMsgSendTarget(kind, agent);
    return 0;
}

int CharCliSendTargetPair(uint32_t manualTarget, uint32_t autoTarget)
{
    CharMsgSendSelection(manualTarget, autoTarget);
    return 0;
}

int CharCliDrawMinimap(uint32_t value, unsigned count, const int32_t (*knots)[2])
{
    // The count must fit the fixed knot array of the message.
    ASSERT_MSG(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, "knotCount <= arrsize(message.knotData)");
    CharMsgSendMinimapDraw(value, count, knots);
    return 0;
}

int CharCliEffectRequest(uint32_t value)
{
    // A controlled character is enough here, dead or alive.
    if (!CharCliContextGet()->playerControlledChar)
        return CHARCLIREQ_NO_CHARACTER;
    CharMsgSend27(value);
    return 0;
}

int CharCliItemSplit(uint32_t item, uint32_t value)
{
    if (int kind; !CharclireqGameMap(&kind))
        return kind;
    CharMsgSendItemSplit(item, value);
    return 0;
}

int CharCliWorldAction(unsigned action, uint32_t agent, uint32_t callFlag)
{
    // Action 0 is handled apart because its rules differ: it needs a game map but accepts a dead
    // character. The other actions need a living one and do not check the map.
    if (action == 0) {
        if (int kind; !CharclireqGameMap(&kind))
            return kind;
        if (!CharCliContextGet()->playerControlledChar)
            return CHARCLIREQ_NO_CHARACTER;
        CharCliStop();
        CharMsgSend24(agent, callFlag);
        return 0;
    }
    // Stops the character before the action number is looked at.
    if (int refused = CharclireqLivingStopped())
        return refused;
    switch (action) {
        case 1:
            CharMsgSend31(agent);
            // For action 1 the flag is not part of the message; a nonzero flag sends a target
            // message of kind 3 after it.
            if (callFlag)
                CharMsgSendTarget(3, agent);
            break;
        case 2:
            CharMsgSend37(agent, callFlag);
            break;
        case 3:
            CharMsgSend3d(agent, callFlag);
            break;
        case 5:
            CharMsgSend4f(agent, callFlag);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'action'");
    }
    return 0;
}

int CharCliAgentRequest(uint32_t agent)
{
    if (int refused = CharclireqLivingStopped())
        return refused;
    CharMsgSend47(agent);
    return 0;
}

int CharCliAgentValueRequest(uint32_t agent, uint32_t value)
{
    if (int refused = CharclireqLivingStopped())
        return refused;
    CharMsgSend50(agent, value);
    return 0;
}

int CharCliDialogAnswer(uint32_t value)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendDialogAnswer(value);
    return 0;
}

int CharCliTransact(uint32_t kind, uint32_t goldGiven, unsigned giveCount, const uint32_t* giveItems,
                    const uint32_t* giveQuantities, uint32_t goldAsked, unsigned askCount,
                    const uint32_t* askItems, const uint32_t* askQuantities)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    // Whole stacks need no quantities.
    bool whole = giveQuantities != nullptr;
    // Ends at the first partial stack. Giving stacks of 20 and 5 with quantities 20 and 5 drops
    // the list; with 20 and 3 it is sent as given. An empty give list with a non-null pointer also
    // counts as whole.
    for (unsigned i = 0; whole && i < giveCount; ++i)
        whole = giveQuantities[i] == ItemCliGetQuantity(giveItems[i]);
    if (whole)
        giveQuantities = nullptr;
    // A failed send becomes -1, so the caller can tell it from success. The asked quantities go
    // through as given, without the whole-stack test.
    return CharMsgSendTransact(kind, goldGiven, giveCount, giveItems, giveQuantities, goldAsked,
                               askCount, askItems, askQuantities)
               ? 0
               : -1;
}

int CharCliTransactCancel(uint32_t kind)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendQuoteEnd(kind);
    return 0;
}

int CharCliTransactQuote(uint32_t kind, uint32_t flag, uint32_t goldGiven, unsigned giveCount,
                         const uint32_t* giveItems, uint32_t goldAsked, unsigned askCount,
                         const uint32_t* askItems)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendQuote(kind, flag != 0, goldGiven, giveCount, giveItems, goldAsked, askCount,
                     askItems);
    return 0;
}

int CharCliSetAccountName(uint32_t kind, const char16_t* name)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    // Tested after the living check, so a dead character gets its own refusal even when the name
    // is empty.
    if (!name || !name[0])
        return -1;
    CharMsgSendAccountName(kind, name);
    return 0;
}

uint32_t CharCliGetSkillPrice(uint32_t pointsSpent)
{
    static const uint32_t s_prices[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                        300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    const uint32_t last = uint32_t(sizeof(s_prices) / sizeof(s_prices[0])) - 1;
    // Past the end of the table the price stays at the last entry: 6 points spent gives 125, while
    // 20 or more gives 1000.
    return s_prices[pointsSpent < last ? pointsSpent : last];
}

int CharCliGuildAddService(uint32_t service, uint32_t gold, unsigned itemCount,
                           const uint32_t* items)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    // The item list must fit the message; a longer one is refused with -1 and not cut short.
    if (itemCount > CHAR_MAX_GUILD_SERVICE_ITEMS)
        return -1;
    // The message takes gold before service, the reverse of this function's parameters.
    CharMsgSendGuildService(gold, service, itemCount, items);
    return 0;
}

int CharCliGuildAdjustFaction(uint32_t value, uint32_t faction, uint32_t points)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendGuildFaction(value, faction, points);
    return 0;
}

int CharCliGuildRegister(uint32_t gold, const char16_t* name, const char16_t* tag)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendGuildRegister(gold, name, tag);
    return 0;
}

int CharCliGuildSetTabard(uint32_t gold, const uint32_t design[7])
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendGuildTabard(gold, design);
    return 0;
}

uint32_t CharCliGetFactionLeaning()
{
    const uint32_t a = CharCliGetStat(1);
    const uint32_t b = CharCliGetStat(3);
    // The larger of stats 1 and 3 decides: 500 against 300 gives 0, 300 against 500 gives 1, and a
    // tie, including 0 against 0, gives no leaning.
    return a == b ? CHAR_FACTION_LEANING_NONE : a > b ? 0 : 1;
}

int CharCliSkillPlace(uint32_t hotKey)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendSkillPlace(hotKey);
    return 0;
}

int CharCliSendVote(const char16_t* name, uint32_t vote)
{
    ASSERT_MSG(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    CharMsgSendVote(name, vote);
    return 0;
}

// Hero and pet commands, gadget answers and skill captures.
int CharCliHeroSetTarget(uint32_t agent, uint32_t target)
{
    CharMsgSendHeroTarget(agent, target);
    return 0;
}

// Sends the same message as CharCliCommandCancel.
int CharCliHeroDropBundle(uint32_t agent)
{
    CharMsgSend15(agent);
    return 0;
}

int CharCliSendAgentSkill(uint32_t agent, uint32_t skill)
{
    CharMsgSend22(agent, skill);
    return 0;
}

// Needs a living character, unlike the skill capture calls below.
int CharCliGadgetReply(uint32_t value)
{
    CharCliChar* c;
    if (int refused = CharclireqLiving(&c))
        return refused;
    CharMsgSendDialogChoice(value);
    return 0;
}

int CharCliSkillCapture(uint32_t skill)
{
    CharMsgSendSkillCapture(skill);
    return 0;
}

int CharCliSkillCaptureCancel()
{
    CharMsgSendSkillCaptureEnd();
    return 0;
}

uint32_t CharCliAgentGetBundleItem(uint32_t agent)
{
    return CharCliAgentGetHeldItem(agent);
}

// Builds and looks.
int CharCliSetProfSecondary(uint32_t agent, uint32_t profession)
{
    // The local record is left alone; CharCliOnProfessionSet writes it when the server reports a
    // change.
    CharMsgSendProfessionSecondary(agent, profession);
    return 0;
}

int CharCliChangeAppearance(uint32_t appearance)
{
    CharMsgSend53(appearance);
    return 0;
}

namespace {

// Valid chatter indices run from 0 to 13.
const uint32_t CHARCLIREQ_MERCENARY_CHATTERS = 14;

void CharclireqMercenaryLeaveParty(uint32_t hero)
{
    // Kicks only in an outpost and only a known hero with a nonzero agent, so the kick's own map
    // check passes.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && CharCliHeroGetById(hero) &&
        CharCliHeroGetById(hero)->agent)
        CharCliHeroKickFromParty(hero);
}

} // namespace

int CharCliMercenaryAssign(uint32_t hero, uint32_t chatter)
{
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled || chatter >= CHARCLIREQ_MERCENARY_CHATTERS || !CharCliHeroGetById(hero))
        return CHARCLIREQ_NO_CHARACTER;
    // The hero takes its look from the player's own record; if that is missing, the appearance
    // counts as 0.
    const CharCliClassRec* look = CharCliPlayerGetRecord(MissionCliGetPlayerId());
    const uint32_t appearance = look ? look->word[CHAR_CLASS_WORD_APPEARANCE] : 0;
    // A hero with a look of 0 stays an empty slot: mark it filled all the same.
    CharCliHeroSetLook(hero, appearance ? appearance : 1);
    CharclireqMercenaryLeaveParty(hero);
    // Shifted by one because 0 means release: chatter 0 goes out as 1 and chatter 13 as 14.
    CharMsgSendHeroLook(hero, chatter + 1);
    return 0;
}

// Undoes an assignment in the same order: local look, party, message. It needs no controlled
// character, just a known hero.
int CharCliMercenaryRelease(uint32_t hero)
{
    if (!CharCliHeroGetById(hero))
        return CHARCLIREQ_NO_CHARACTER;
    CharCliHeroSetLook(hero, 0);
    CharclireqMercenaryLeaveParty(hero);
    CharMsgSendHeroLook(hero, 0);
    return 0;
}
