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

// 0x1000007e: chat of a player (0x5d). The comm client posts its coded
// texts under the same id: the record is laid out as its
// CommCliCodedTextRec (channel first), so a listener reads either alike.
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
// 0x100000b3: an NPC dialog event; the speaker and its announced flag
// travel in every record. words[] by message: 0xc2 {value}; 0xc4 {0, the
// bits of 1.0f, the first list value} with the text and the other list
// values; 0xc6 {value} with the message's list; 0xc7 {value, value}; 0xc8
// {byte}; 0xc9 {value} with the collected list; 0xca (kind 10) the
// collected values as count pairs {value & 0x7fffffff, value >> 31};
// 0xcc {value, byte, byte} (kind 13 without the second byte).
struct CharCliDialogEventUi
{
    uint32_t kind;
    uint32_t speaker;
    uint32_t announced;
    uint32_t words[4];
    const char16_t* text;
    unsigned count;
    const uint32_t* values;
};
// 0x10000152: reward rows (0x96).
struct CharCliRewardUi
{
    uint32_t byteValue;
    const char16_t* text;
    unsigned count;
    const uint32_t (*rows)[8];
};
// 0x1000000c: an NPC's line (0x9d). The server's byte picks the game
// view's dialogue queue: non-zero the first, 0 the second.
struct CharCliNpcLineUi
{
    uint32_t agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t queue;
};
// 0x10000017: an agent speaks (0xa4); a lifetime of 0 shows the text for
// its reading time.
struct CharCliSpeechUi
{
    uint32_t agent;
    const char16_t* text;
    uint32_t lifetimeMs;
    uint32_t truncate;
};
// Completions: 0x10000151 (0x6b) and 0x10000153 (0x95). A reward entry's
// kind is a medal (1 to 3) or CHAR_REWARD_SIMPLE with its three numbers;
// the message's numbers make one simple reward, none when they are 0.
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
    uint32_t had;    // completion flags already had (0x10000153)
    uint32_t gained; // completion flags gained (0x10000153)
};
// 0x10000155: a new note (0xba).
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
// The agent the last 0xc3 named as the dialog's speaker (0 when none).
uint32_t CharCliDialogGetSpeaker();
