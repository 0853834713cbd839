// What the character client collects of the server's texts: chat lines,
// the dialog text of agents, NPC dialog events, the info-text list and the
// note table, with the records of their UI messages.
#pragma once

#include <cstdint>

// The most characters a collected chat or dialog text, and the most reward
// rows, kept for the message that closes them; past it the collection is
// dropped (logged).
const unsigned CHAR_TEXT_ACCUM_MAX_CHARS = 4096;
const unsigned CHAR_REWARD_ROWS_MAX = 256;
// The most notes the note table holds.
const unsigned CHAR_NOTES_MAX = 1024;

// UI messages of the chat lines. The chat of a player (0x5d) goes as the
// comm client's COMM_UI_MSG_CODED_TEXT (0x1000007e), which posts its coded
// texts under the same id: the record is laid out as its CommCliCodedTextRec
// (channel first), so a listener reads either alike.
const uint32_t CHAR_UI_MSG_CHAT_AGENT = 0x1000007f;  // msg: const CharCliChatAgentUi*
const uint32_t CHAR_UI_MSG_CHAT_NAMED = 0x10000080;  // msg: const CharCliChatNamedUi*
const uint32_t CHAR_UI_MSG_CHAT_PLAYER = 0x10000081; // msg: const CharCliChatPlayerUi*

// 0x1000007e: chat of a player (0x5d).
struct CharCliChatUi
{
    int32_t channel;
    const char16_t* text;
};
// 0x1000007f: chat of an agent (0x5e).
struct CharCliChatAgentUi
{
    uint32_t agent;
    uint32_t channel;
    const char16_t* codedName;
    const char16_t* text;
    uint32_t fromDialogue = 0; // 1: an NPC dialogue entry copies its line (no speech bubble)
};
// 0x10000080: chat of a named sender (0x5f).
struct CharCliChatNamedUi
{
    const char16_t* name;
    const char16_t* tag;
    uint32_t channel;
    const char16_t* text;
};
// 0x10000081: chat of a player, second form (0x60).
struct CharCliChatPlayerUi
{
    uint32_t player;
    uint32_t channel;
    const char16_t* text;
};
// 0x100000a4: dialog text of an agent (0x80); text null when none.
struct CharCliDialogTextUi
{
    uint32_t one;
    uint32_t agent;
    const char16_t* text;
};
// Service kinds: the first word of every vendor offer, request and answer.
const uint32_t CHAR_TRANSACTION_ACCOUNT_NAME = 0;
const uint32_t CHAR_TRANSACTION_BUY = 1;
const uint32_t CHAR_TRANSACTION_COLLECT = 2;
const uint32_t CHAR_TRANSACTION_CRAFT = 3;
const uint32_t CHAR_TRANSACTION_CUSTOMIZE = 4;
const uint32_t CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5;
const uint32_t CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6;
const uint32_t CHAR_TRANSACTION_NONE = 7; // a kind without a page
const uint32_t CHAR_TRANSACTION_GUILD_REGISTER = 8;
const uint32_t CHAR_TRANSACTION_GUILD_TABARD = 9;
const uint32_t CHAR_TRANSACTION_LEARN_SKILL = 10;
const uint32_t CHAR_TRANSACTION_SELL = 11;
const uint32_t CHAR_TRANSACTION_TRADE_BUY = 12;
const uint32_t CHAR_TRANSACTION_TRADE_SELL = 13;
const uint32_t CHAR_TRANSACTION_UNLOCK_HERO = 14;
const uint32_t CHAR_TRANSACTION_UNLOCK_ITEM = 15;
const uint32_t CHAR_TRANSACTION_UNLOCK_SKILL = 16;
const uint32_t CHAR_TRANSACTIONS = 17;

// What follows the common words of an offer, by kind.
// Buy and craft (0xc9, 0xc6): the price factor and the offered items.
struct VendorOfferGoods
{
    float priceFactor;
    uint32_t itemCount;
    const uint32_t* items;
};
// Collect (0xc4): 1.0 (not read), the reward items, the character's words
// and the item collected (0 when none is asked for).
struct VendorOfferCollect
{
    float one;
    uint32_t rewardCount;
    const uint32_t* rewards;
    const char16_t* text;
    uint32_t trophyItem;
};
// Guild add service (0xc7): bit masks of the services offered and owned.
struct VendorOfferGuildServices
{
    uint32_t offered;
    uint32_t owned;
};
// Guild adjust faction (0xc8): the faction, 0 or 1.
struct VendorOfferFaction
{
    uint32_t faction;
};
// Learn skill (0xca kind 10): pairs {skill id, flag 0 or 1}.
struct VendorOfferSkills
{
    uint32_t skillCount;
    const uint32_t (*skills)[2];
};
// Trade buy and sell (0xcc): the trader kind, then the item display option
// (buy) or the stack size one sale takes (sell), and the second byte (buy).
struct VendorOfferTrader
{
    uint32_t traderKind;
    uint32_t option;
    uint32_t more;
};

// 0x100000b3: a service an NPC offers, one per NPC dialog event. The
// common words: the kind, the offering agent (the dialog's speaker), a
// price in gold (kinds 4, 8 and 9, from 0xc2) and whether it is the first
// offer since the speaker was named; the kind's own fields follow (a kind
// without any leaves them zero). Each kind comes by one message only; an
// offer whose kind does not fit its message is dropped. The pointers point
// into the broadcast and live while it is delivered.
const uint32_t GM_MSG_OPEN_VENDOR = 0x100000b3;
struct VendorServiceOffer
{
    uint32_t service;
    uint32_t agent;
    uint32_t value;
    uint32_t newInteraction;
    union
    {
        VendorOfferCollect collect;
        VendorOfferGoods goods;
        VendorOfferGuildServices guild;
        VendorOfferFaction faction;
        VendorOfferSkills skills;
        VendorOfferTrader trader;
    };
};
// 0x1000000c: an NPC's line (0x9d). The server's byte picks the game
// view's dialogue queue: non-zero the first, 0 the second.
const uint32_t GM_MSG_NPC_LINE = 0x1000000c;
struct CharCliNpcLineUi
{
    uint32_t agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t queue;
};
// 0x10000017: an agent speaks (0xa4); a lifetime of 0 shows the text for
// its reading time.
const uint32_t GM_MSG_AGENT_SPEAKS = 0x10000017;
struct CharCliSpeechUi
{
    uint32_t agent;
    const char16_t* text;
    uint32_t lifetimeMs;
    uint32_t truncate;
};
// Completions: 0x10000150 (0x4d), 0x10000151 (0x6b), 0x10000152 (0x96 with
// the rows 0x97 collected) and 0x10000153 (0x95). A reward entry's kind is
// a medal (1 to 3) or CHAR_REWARD_SIMPLE with its three numbers; the three
// numbers of 0x4d, 0x6b and 0x95 make one simple reward, none when they are
// 0.
enum : uint32_t
{
    QUEST_COMPLETE_UI_QUEST = 0x10000150,
    QUEST_COMPLETE_UI_QUEST_2 = 0x10000151,
    QUEST_COMPLETE_UI_MEDAL = 0x10000152,
    QUEST_COMPLETE_UI_MISSION = 0x10000153,
};
const uint32_t CHAR_REWARD_SIMPLE = 4;
struct CharCliRewardEntry
{
    uint32_t kind;
    uint32_t a, b, c;
    uint32_t more[4];
};
struct CharCliCompletionUi
{
    const char16_t* notes;
    uint32_t rewardCount;
    const CharCliRewardEntry* rewards;
    union
    {
        uint32_t medal; // 0x10000152
        uint32_t had;   // completion flags already had (0x10000153)
    };
    uint32_t gained; // completion flags gained (0x10000153)
};
// The notes the quest log follows: 0x10000155 a new note (0xba), with a
// CharCliNoteUi; 0x10000156 a note completed (0xbb) and 0x10000157 a note's
// text changed (0xbc), with {key}.
const uint32_t QUEST_UI_MSG_OBJECTIVE_ADDED = 0x10000155;
const uint32_t QUEST_UI_MSG_OBJECTIVE_DONE = 0x10000156;
const uint32_t QUEST_UI_MSG_OBJECTIVE_TEXT = 0x10000157;
struct CharCliNoteUi
{
    uint32_t key;
    uint32_t flags;
    const char16_t* text;
};

struct CharCliInfoText
{
    const char16_t* text;
    uint32_t value;
};
struct CharCliNote
{
    const char16_t* text;
    uint32_t flags;
};

// The next info text (iter starts at 0); false and a zeroed record at the
// end.
bool CharCliInfoTextEnum(unsigned* iter, CharCliInfoText* out);
// The next note key in key order (iter starts at 0), -1 at the end.
uint32_t CharCliNoteEnum(unsigned* iter);
// The note of a key the table holds.
void CharCliNoteGet(uint32_t key, CharCliNote* out);
// The mission objectives of the quest log: the notes of 0xba (added), 0xbb
// (completed: flag bit 1) and 0xbc (text changed), by objective id.
struct CharCliObjectiveInfo
{
    const char16_t* text;
    uint32_t flags; // bit 0 a bulleted line, bit 1 completed
};
// The next objective id (iter starts at 0), -1 at the end.
uint32_t CharCliObjectiveIterate(unsigned* iter);
// False (and a zeroed record) for an id the table does not hold.
bool CharCliObjectiveGetInfo(uint32_t id, CharCliObjectiveInfo* out);
// The agent the last 0xc3 named as the dialog's speaker (0 when none).
uint32_t CharCliDialogGetSpeaker();
