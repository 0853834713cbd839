// The character message builders: each fills one record (the id word, then
// the fields in definition order, lists as their count and room for their
// maximum) and sends it on the game connection.
#include "game/char/cli/charmsg.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgconn.h"

#include <bit>
#include <cstring>

namespace {

// Turns plain arguments into fixed-layout message records and hands them to the connection.
// Builders made of plain words go through CharmsgSendWords; those with floats, texts or lists
// chain calls on a CCharmsgRecord, where the call order is the field order on the wire. Both end
// in Send, which asks this pointer for the connection anew at that moment, so a replaced
// connection is picked up by the next message. Without a connection the record is dropped
// silently, and the caller is not told.
MsgConn* (*s_charmsgConnection)() = GcApiGetGameConnection;

// A message record being filled.
class CCharmsgRecord
{
  public:
    // The id has to be the first word, so the constructor writes it before a field can be added; a
    // message without fields is these 4 bytes alone.
    explicit CCharmsgRecord(unsigned id) { Word(id); }
    CCharmsgRecord& Word(uint32_t value)
    {
        Put(&value, 4);
        return *this;
    }
    // Keeps the bit pattern rather than converting the number: 1.0f goes in as 0x3F800000, not as
    // 1.
    CCharmsgRecord& Float(float value) { return Word(std::bit_cast<uint32_t>(value)); }
    // A text field of `chars` characters: at most chars - 1 kept, always
    // ended.
    CCharmsgRecord& Text(const char16_t* text, unsigned chars)
    {
        // Zeroed in full, so the characters after the text are zeros and the last one kept is
        // followed by a terminator.
        char16_t field[128] = {};
        ASSERT_MSG(chars <= 128, "chars <= arrsize(field)");
        // Stopping at i + 1 < chars leaves the last character zero: a field of 6 takes at most 5.
        // A null text gives an empty field.
        for (unsigned i = 0; text && i + 1 < chars && text[i]; ++i)
            field[i] = text[i];
        // The whole field is written whatever the text's length, 64 bytes for 32 characters, so
        // the fields after it keep their offsets.
        Put(field, chars * 2);
        return *this;
    }
    // A counted list: its count, then room for max elements of elementBytes.
    CCharmsgRecord& List(unsigned count, unsigned max, unsigned elementBytes, const void* data)
    {
        // The count must fit the room, because the copy below writes count elements while the size
        // check covers max.
        ASSERT_MSG(count <= max, "count <= max");
        Word(count);
        const unsigned at = m_bytes;
        ASSERT_MSG(m_bytes + max * elementBytes <= sizeof(m_data), "record size");
        // m_data starts uninitialised; clearing the room makes the unused elements zero instead of
        // leftover stack bytes.
        std::memset(m_data + at, 0, max * elementBytes);
        // An empty list may come with a null data pointer, which must not reach memcpy.
        if (count)
            std::memcpy(m_data + at, data, count * elementBytes);
        // Advances by the maximum, not by the count, so later fields sit at fixed offsets. Three
        // skills in CharMsgSendBarLoad still take 4 + 8 * 4 = 36 bytes, count included.
        m_bytes += max * elementBytes;
        return *this;
    }
    void Send()
    {
        // The connection is looked up here rather than kept, and a null one means nothing is sent.
        // m_bytes is not reset, so a record is meant for one message.
        if (MsgConn* conn = s_charmsgConnection())
            MsgConnSend(conn, m_bytes, m_data);
    }

  private:
    void Put(const void* data, unsigned bytes)
    {
        // Checked before the copy, so a field that does not fit is caught before it writes past
        // m_data.
        ASSERT_MSG(m_bytes + bytes <= sizeof(m_data), "record size");
        std::memcpy(m_data + m_bytes, data, bytes);
        m_bytes += bytes;
    }
    // The largest record built here is the preference block: 4 for the id, 4 for the count and 256
    // of data, 264 bytes in all. A new message with larger lists has to be checked against this
    // size.
    uint8_t m_data[512];
    unsigned m_bytes = 0;
};

// Sends a message made of 32-bit words alone, in list order after the id. An empty list sends just
// the id.
void CharmsgSendWords(unsigned id, std::initializer_list<uint32_t> words)
{
    CCharmsgRecord record(id);
    for (uint32_t w : words)
        record.Word(w);
    record.Send();
}

} // namespace

void CharMsgSetConnectionProc(MsgConn* (*connection)())
{
    // Null falls back to the game's getter, so the pointer can be called without a check in Send.
    s_charmsgConnection = connection ? connection : GcApiGetGameConnection;
}

void CharMsgSendAttribDecrease(uint32_t agent, uint32_t sequence, uint32_t attribute)
{
    CharmsgSendWords(CHAR_MSG_ATTRIB_DECREASE, {agent, sequence, attribute});
}

void CharMsgSendAttribIncrease(uint32_t agent, uint32_t sequence, uint32_t attribute)
{
    CharmsgSendWords(CHAR_MSG_ATTRIB_INCREASE, {agent, sequence, attribute});
}

// The two lists are parallel: values[i] belongs to attributes[i]. Both carry the same count and
// room for 16, which makes the record 4 + 4 + 68 + 68 = 144 bytes.
void CharMsgSendAttribSet(uint32_t agent, unsigned count, const uint32_t* attributes,
                          const uint32_t* values)
{
    ASSERT_MSG(count <= CHAR_MAX_ATTRIB_SET_COUNT, "count <= CHAR_MAX_ATTRIB_SET_COUNT");
    CCharmsgRecord(CHAR_MSG_ATTRIB_SET)
        .Word(agent)
        .List(count, CHAR_MAX_ATTRIB_SET_COUNT, 4, attributes)
        .List(count, CHAR_MAX_ATTRIB_SET_COUNT, 4, values)
        .Send();
}

void CharMsgSendHeroSkillUse(uint32_t agent, uint32_t hotKey)
{
    CharmsgSendWords(CHAR_MSG_HERO_SKILL_USE, {agent, hotKey});
}

void CharMsgSendBarSkillUseOn(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t target)
{
    CharmsgSendWords(0x1a, {agent, skill, copy, target});
}

void CharMsgSendBarSkillUse(uint32_t agent, uint32_t skill, uint32_t copy)
{
    CharmsgSendWords(0x1b, {agent, skill, copy});
}

// Same fields in the same order as CharMsgSendSkillUse; the id alone tells the two apart.
void CharMsgSendSkillUseAlt(uint32_t skill, uint32_t copy, uint32_t target, uint32_t callFlag)
{
    CharmsgSendWords(CHAR_MSG_SKILL_USE_ALT, {skill, copy, target, callFlag});
}

void CharMsgSendSkillUse(uint32_t skill, uint32_t copy, uint32_t target, uint32_t callFlag)
{
    CharmsgSendWords(CHAR_MSG_SKILL_USE, {skill, copy, target, callFlag});
}

void CharMsgSendSkillPlace(uint32_t hotKey)
{
    CharmsgSendWords(CHAR_MSG_SKILL_PLACE, {hotKey});
}

void CharMsgSendProfessionSecondary(uint32_t agent, uint32_t profession)
{
    CharmsgSendWords(0x3f, {agent, profession});
}

void CharMsgSendSkillCaptureEnd()
{
    CharmsgSendWords(0x58, {});
}

void CharMsgSendSkillCapture(uint32_t skill)
{
    CharmsgSendWords(0x59, {skill});
}

void CharMsgSendBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy)
{
    CharmsgSendWords(0x5a, {agent, hotKey, skill, copy});
}

// Compares each entry with those before it, so skills 5, 0, 5, 0, 5 give copies 0, 0, 1, 1, 2. The
// caller provides room for count results.
void CharMsgBarCopies(unsigned count, const uint32_t* skills, uint32_t* copies)
{
    for (unsigned i = 0; i < count; ++i) {
        copies[i] = 0;
        for (unsigned earlier = 0; earlier < i; ++earlier)
            copies[i] += skills[earlier] == skills[i];
    }
}

// The record has room for 8 skills whatever the count; List checks the limit and zeroes the rest.
void CharMsgSendBarLoad(uint32_t agent, unsigned count, const uint32_t* skills)
{
    CCharmsgRecord(0x5b).Word(agent).List(count, 8, 4, skills).Send();
}

void CharMsgSendBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                        uint32_t copy2)
{
    CharmsgSendWords(0x5c, {agent, skill1, copy1, skill2, copy2});
}

void CharMsgSendBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey)
{
    CharmsgSendWords(0x5d, {agent, skill, copy, hotKey});
}

void CharMsgSendHeroAiMode(uint32_t agent, uint32_t mode)
{
    CharmsgSendWords(CHAR_MSG_HERO_AI_MODE, {agent, mode});
}

void CharMsgSendHeroTarget(uint32_t agent, uint32_t target)
{
    CharmsgSendWords(CHAR_MSG_HERO_TARGET, {agent, target});
}

void CharMsgSend15(uint32_t agent)
{
    CharmsgSendWords(0x15, {agent});
}

// The coordinates travel as float bits but the plane as an integer, so they need Float and Word
// respectively.
void CharMsgSendHeroFlag(uint32_t agent, float x, float y, uint32_t plane)
{
    CCharmsgRecord(CHAR_MSG_HERO_FLAG).Word(agent).Float(x).Float(y).Word(plane).Send();
}

void CharMsgSendHeroFlagAll(float x, float y, uint32_t plane)
{
    CCharmsgRecord(CHAR_MSG_HERO_FLAG_ALL).Float(x).Float(y).Word(plane).Send();
}

void CharMsgSendHeroAdd(uint32_t hero)
{
    CharmsgSendWords(CHAR_MSG_HERO_ADD, {hero});
}

void CharMsgSendHeroKick(uint32_t hero)
{
    CharmsgSendWords(CHAR_MSG_HERO_KICK, {hero});
}

void CharMsgSendHeroLook(uint32_t hero, uint32_t look)
{
    CharmsgSendWords(CHAR_MSG_HERO_LOOK, {hero, look});
}

void CharMsgSend2e(uint32_t item)
{
    CharmsgSendWords(0x2e, {item});
}

void CharMsgSend2f(uint32_t agent, uint32_t item)
{
    CharmsgSendWords(0x2f, {agent, item});
}

void CharMsgSendItemMove(uint32_t item, uint32_t bag, uint32_t slot)
{
    CharmsgSendWords(0x4d, {item, bag, slot});
}

void CharMsgSendHeroItemMove(uint32_t agent, uint32_t item, uint32_t bag, uint32_t slot)
{
    CharmsgSendWords(0x4e, {agent, item, bag, slot});
}

// Forward gives 1 to 3, backward 4 to 6, and pure sideways 7 or 8; within each group a negative
// side has the lower of the two side codes. Forward 1 with side -1 gives 2, and forward 0 with
// side 1 gives 8.
uint32_t CharMsgWalkDirectionCode(float forward, float side)
{
    if (forward > 0)
        return side < 0 ? 2 : side > 0 ? 3 : 1;
    // Both axes at zero also give 1, the same code as straight ahead, so a caller cannot tell
    // standing still from the result.
    if (forward == 0)
        return side < 0 ? 7 : side > 0 ? 8 : 1;
    return side < 0 ? 5 : side > 0 ? 6 : 4;
}

// The code is sent as given and is not checked against dx and dy, so the caller has to keep them
// consistent. The order is position, plane, direction, code.
void CharMsgSendWalkDirection(float x, float y, uint32_t plane, float dx, float dy, uint32_t code)
{
    CCharmsgRecord(CHAR_MSG_WALK_DIRECTION)
        .Float(x)
        .Float(y)
        .Word(plane)
        .Float(dx)
        .Float(dy)
        .Word(code)
        .Send();
}

// Shares its layout of x, y and plane with CharMsgSendPosition and CharMsgSendMoveToPoint; the id
// is what sets their meaning.
void CharMsgSendWalkGoal(float x, float y, uint32_t plane)
{
    CCharmsgRecord(CHAR_MSG_WALK_GOAL).Float(x).Float(y).Word(plane).Send();
}

void CharMsgSendPosition(float x, float y, uint32_t plane)
{
    CCharmsgRecord(CHAR_MSG_POSITION).Float(x).Float(y).Word(plane).Send();
}

void CharMsgSendMoveToPoint(float x, float y, uint32_t plane)
{
    CCharmsgRecord(CHAR_MSG_MOVE_TO_POINT).Float(x).Float(y).Word(plane).Send();
}

void CharMsgSendFacing(float angle, float rate)
{
    CCharmsgRecord(CHAR_MSG_FACING).Float(angle).Float(rate).Send();
}

void CharMsgSendTarget(uint32_t kind, uint32_t agent)
{
    CharmsgSendWords(CHAR_MSG_TARGET, {kind, agent});
}

// The digits in a builder name like this one are the message id in hexadecimal, here 0x20.
void CharMsgSend20(uint32_t agent, uint32_t value)
{
    CharmsgSendWords(0x20, {agent, value});
}

void CharMsgSend1f(uint32_t agent, uint32_t value)
{
    CharmsgSendWords(0x1f, {agent, value});
}

void CharMsgSend24(uint32_t agent, uint32_t flag)
{
    CharmsgSendWords(CHAR_MSG_ACTION_0, {agent, flag});
}

// Carries just the agent, unlike 0x24, 0x37, 0x3d and 0x4f, which add a flag.
void CharMsgSend31(uint32_t agent)
{
    CharmsgSendWords(CHAR_MSG_ACTION_1, {agent});
}

void CharMsgSend37(uint32_t agent, uint32_t flag)
{
    CharmsgSendWords(CHAR_MSG_ACTION_2, {agent, flag});
}

void CharMsgSend3d(uint32_t agent, uint32_t flag)
{
    CharmsgSendWords(CHAR_MSG_ACTION_3, {agent, flag});
}

void CharMsgSend4f(uint32_t agent, uint32_t flag)
{
    CharmsgSendWords(CHAR_MSG_ACTION_5, {agent, flag});
}

void CharMsgSend22(uint32_t agent, uint32_t value)
{
    CharmsgSendWords(0x22, {agent, value});
}

void CharMsgSendWeaponSet(uint32_t agent, uint32_t item1, uint32_t item2)
{
    CharmsgSendWords(0x23, {agent, item1, item2});
}

void CharMsgSendWeaponSetUse(uint32_t set)
{
    CharmsgSendWords(0x30, {set});
}

void CharMsgSend2c()
{
    CharmsgSendWords(CHAR_MSG_CONTROLLED_REQUEST, {});
}

void CharMsgSend40(uint32_t agent)
{
    CharmsgSendWords(0x40, {agent});
}

// CharCliSelectPartyPlayer sends its player id through this, while CharCliSelectPartyAgent uses
// 0x40 with an agent id; the two ids are not interchangeable.
void CharMsgSend42(uint32_t value)
{
    CharmsgSendWords(0x42, {value});
}

// CharCliDropGold passes its amount here unchanged, with no upper limit applied on the way.
void CharMsgSend2d(uint32_t value)
{
    CharmsgSendWords(0x2d, {value});
}

void CharMsgSend41(uint32_t value)
{
    CharmsgSendWords(0x41, {value});
}

// The value is written as a full word without a range check, so a limit has to be applied by the
// caller.
void CharMsgSendItemSplit(uint32_t item, uint32_t value)
{
    CharmsgSendWords(CHAR_MSG_ITEM_SPLIT, {item, value});
}

void CharMsgSendMinimapDraw(uint32_t value, unsigned count, const int32_t (*knots)[2])
{
    // Has to come before the loop, which fills a local array of just this many words.
    ASSERT_MSG(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
               "knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    uint32_t words[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // Each half keeps 16 bits. Without the mask a negative x would set the upper half and destroy
    // y: knot {-1, 2} becomes 0x0002FFFF. Coordinates beyond 16 bits lose their upper bits.
    for (unsigned i = 0; i < count; ++i)
        words[i] = uint32_t(knots[i][1]) << 16 | (uint32_t(knots[i][0]) & 0xFFFF);
    CCharmsgRecord(CHAR_MSG_MINIMAP_DRAW)
        .Word(value)
        .List(count, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, 4, words)
        .Send();
}

void CharMsgSend1e(uint32_t value)
{
    CharmsgSendWords(CHAR_MSG_REQUEST, {value});
}

void CharMsgSend27(uint32_t value)
{
    CharmsgSendWords(CHAR_MSG_EFFECT_REQUEST, {value});
}

void CharMsgSendSelection(uint32_t manualTarget, uint32_t autoTarget)
{
    CharmsgSendWords(CHAR_MSG_SELECTION, {manualTarget, autoTarget});
}

void CharMsgSendDialogAnswer(uint32_t value)
{
    CharmsgSendWords(CHAR_MSG_DIALOG_ANSWER, {value});
}

void CharMsgSendDialogChoice(uint32_t value)
{
    CharmsgSendWords(0x51, {value});
}

void CharMsgSend47(uint32_t agent)
{
    CharmsgSendWords(CHAR_MSG_AGENT_REQUEST, {agent});
}

void CharMsgSend50(uint32_t agent, uint32_t value)
{
    CharmsgSendWords(CHAR_MSG_AGENT_VALUE_REQUEST, {agent, value});
}

// Picks the message by whether a quantity list is given, and checks the quantities of both sides
// before a record is built, so a refusal leaves nothing half sent.
bool CharMsgSendTransact(uint32_t kind, uint32_t goldGiven, unsigned giveCount,
                         const uint32_t* giveItems, const uint32_t* giveQuantities,
                         uint32_t goldReceived, unsigned recvCount, const uint32_t* recvItems,
                         const uint32_t* recvQuantities)
{
    ASSERT_MSG(giveCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
               "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    ASSERT_MSG(recvCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
               "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    const unsigned max = CHAR_MAX_TRANSACT_ITEM_COUNT;
    // Both lists must be null for the shorter message; with one given, the other side is filled
    // with ones further down.
    if (!giveQuantities && !recvQuantities) {
        CCharmsgRecord(CHAR_MSG_TRANSACT)
            .Word(kind)
            .Word(goldGiven)
            .List(giveCount, max, 4, giveItems)
            .Word(goldReceived)
            .List(recvCount, max, 4, recvItems)
            .Send();
        // True means the request was not refused; Send gives no result, so a missing connection
        // also ends here.
        return true;
    }
    // A quantity travels as one byte: a larger one would trade another
    // amount, so the whole transaction stays unsent.
    for (unsigned side = 0; side < 2; ++side) {
        const uint32_t* quantities = side ? recvQuantities : giveQuantities;
        const unsigned count = side ? recvCount : giveCount;
        // A side without quantities skips the loop, as its ones need no check. A quantity of 0
        // passes and is sent as 0.
        for (unsigned i = 0; quantities && i < count; ++i) {
            if (quantities[i] > CHAR_MAX_TRANSACT_QUANTITY) {
                LOG_AT(2, "Character transaction not sent: quantity %u above %u", quantities[i],
                       CHAR_MAX_TRANSACT_QUANTITY);
                return false;
            }
        }
    }
    // Narrowing to a byte is lossless after the check above; unchecked, 256 would become 0.
    // Entries past the counts stay unset, but List copies just count of them.
    uint8_t give[CHAR_MAX_TRANSACT_ITEM_COUNT], recv[CHAR_MAX_TRANSACT_ITEM_COUNT];
    for (unsigned i = 0; i < giveCount; ++i)
        give[i] = giveQuantities ? uint8_t(giveQuantities[i]) : 1;
    for (unsigned i = 0; i < recvCount; ++i)
        recv[i] = recvQuantities ? uint8_t(recvQuantities[i]) : 1;
    // Each side's quantity bytes follow its item ids under a count of their own, so quantity i
    // belongs to item i. The record is 192 bytes long whatever the counts.
    CCharmsgRecord(CHAR_MSG_TRANSACT_QUANTITIES)
        .Word(kind)
        .Word(goldGiven)
        .List(giveCount, max, 4, giveItems)
        .List(giveCount, max, 1, give)
        .Word(goldReceived)
        .List(recvCount, max, 4, recvItems)
        .List(recvCount, max, 1, recv)
        .Send();
    return true;
}

void CharMsgSendQuoteEnd(uint32_t kind)
{
    CharmsgSendWords(0x49, {kind});
}

// Laid out like the transaction without quantities, with the flag as an extra word after the kind.
// The counts are checked by List against 16.
void CharMsgSendQuote(uint32_t kind, bool flag, uint32_t goldGiven, unsigned giveCount,
                      const uint32_t* giveItems, uint32_t goldReceived, unsigned recvCount,
                      const uint32_t* recvItems)
{
    const unsigned max = CHAR_MAX_TRANSACT_ITEM_COUNT;
    CCharmsgRecord(0x4a)
        .Word(kind)
        .Word(flag ? 1 : 0)
        .Word(goldGiven)
        .List(giveCount, max, 4, giveItems)
        .Word(goldReceived)
        .List(recvCount, max, 4, recvItems)
        .Send();
}

// List is the one place that checks the count, here against 4; the selection travels before the
// items.
void CharMsgSendGuildService(uint32_t service, uint32_t selection, unsigned count,
                             const uint32_t* items)
{
    CCharmsgRecord(CHAR_MSG_GUILD_SERVICE)
        .Word(service)
        .Word(selection)
        .List(count, CHAR_MAX_GUILD_SERVICE_ITEMS, 4, items)
        .Send();
}

void CharMsgSendGuildFaction(uint32_t value1, uint32_t selection, uint32_t value2)
{
    CharmsgSendWords(0x33, {value1, selection, value2});
}

// The name takes 64 bytes and the tag 12, each cut and ended by Text; null for either sends it
// empty.
void CharMsgSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag)
{
    CCharmsgRecord(0x34)
        .Word(value)
        .Text(name, CHAR_TEXT_NAME_CHARS)
        .Text(tag, CHAR_TEXT_TAG_CHARS)
        .Send();
}

// Reads exactly seven words from design, so the array must hold that many; with the id and value
// the record is 36 bytes.
void CharMsgSendGuildTabard(uint32_t value, const uint32_t design[7])
{
    CCharmsgRecord record(0x36);
    record.Word(value);
    for (unsigned i = 0; i < 7; ++i)
        record.Word(design[i]);
    record.Send();
}

// The field of 122 characters keeps at most 121 and stays within the 128 that Text can hold.
void CharMsgSendAccountName(uint32_t value, const char16_t* name)
{
    CCharmsgRecord(0x4c).Word(value).Text(name, CHAR_TEXT_ACCOUNT_CHARS).Send();
}

// The name goes before the vote, opposite to CharMsgSendAccountName, where the value comes first.
void CharMsgSendVote(const char16_t* name, uint32_t vote)
{
    CCharmsgRecord(CHAR_MSG_VOTE).Text(name, CHAR_TEXT_NAME_CHARS).Word(vote).Send();
}

void CharMsgSendTitleShow(uint32_t title)
{
    CharmsgSendWords(0x56, {title});
}

void CharMsgSendTitleHide()
{
    CharmsgSendWords(0x57, {});
}

void CharMsgSend55(uint32_t value1, uint32_t value2)
{
    CharmsgSendWords(0x55, {value1, value2});
}

void CharMsgSend5e(uint32_t value1, uint32_t value2)
{
    CharmsgSendWords(0x5e, {value1, value2});
}

void CharMsgSend53(uint32_t value)
{
    CharmsgSendWords(0x53, {value});
}

// The elements are single bytes, so the list's count is the block's length in bytes. A shorter
// block is padded with zeros to 256.
void CharMsgSendPrefs(unsigned bytes, const void* data)
{
    ASSERT_MSG(bytes <= CHAR_PREF_BLOCK_BYTES, "bytes <= CHAR_PREF_BLOCK_BYTES");
    CCharmsgRecord(CHAR_MSG_PREFS).List(bytes, CHAR_PREF_BLOCK_BYTES, 1, data).Send();
}

void CharMsgSend0f(uint32_t challenge)
{
    CharmsgSendWords(0x0f, {challenge});
}

void CharMsgSend10(uint32_t challenge)
{
    CharmsgSendWords(0x10, {challenge});
}

void CharMsgSendChallengeClear()
{
    CharmsgSendWords(0x11, {});
}

// The challenge goes first and noPoint second, both as plain words; noPoint is not reduced to 0 or
// 1 here.
void CharMsgSendChallengeCurrent(uint32_t challenge, uint32_t noPoint)
{
    CharmsgSendWords(0x12, {challenge, noPoint});
}

void CharMsgSendPositionKey()
{
    CharmsgSendWords(CHAR_MSG_POSITION_KEY, {});
}
