// The server's texts: chat and dialog texts collected from fragments, the
// NPC dialog events, the reward rows and the note table. A collection that
// grows past its cap is dropped whole (logged) at the message that closes
// it; a text that is not a valid coded string is logged and dropped.
#include "game/char/cli/charclitextint.h"
#include "game/char/cli/charcliint.h"

#include "game/comm/commcli.h"
#include "game/friend/friendignore.h"
#include "game/gadget/gadgetcli.h"

#include "base/rtl/rtlcore.h"
#include "engine/text/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These lengths size the arrays inside the message structs below, which are filled by copying the
// record's bytes. Changing one moves each field behind it, such as the value that follows the name
// in CharCliOnNpcLine.
const unsigned CHARCLITEXT_FRAGMENT_CHARS = 122;
const unsigned CHARCLITEXT_NOTE_CHARS = 128;
const unsigned CHARCLITEXT_NAME_CHARS = 32;
const unsigned CHARCLITEXT_TAG_CHARS = 6;
const unsigned CHARCLITEXT_CODED_NAME_CHARS = 8;
const uint32_t CHARCLITEXT_TEXT_FEMALE = 10;
const uint32_t CHARCLITEXT_TEXT_MALE = 11;
// This is a third of a full turn, 120 degrees, each second.
const float CHARCLITEXT_TURN_RATE = 2.0943952f; // radians a second
const char* const CHARCLITEXT_INVALID = "Invalid coded string received from server";

// A text collected from fragments; past its cap the fragments up to the
// closing message are dropped.
struct CCharclitextAccum
{
    std::u16string text;
    // While this is set the text is empty and further fragments are ignored. CharclitextTake
    // clears it when the closing message arrives.
    bool overflow = false;
};

// One entry of the note table. The key is unique there: a second note with a key already present
// is ignored.
struct CCharclitextNote
{
    uint32_t key;
    std::u16string text;
    uint32_t flags;
};

// The texts' state, beside the character client's context.
struct CCharclitextContext
{
    CCharclitextAccum accumChatText;
    CCharclitextAccum accumDialogText;
    std::vector<CharCliRewardEntry> accumRewardList;
    // Plays the part of CCharclitextAccum::overflow for the reward rows, and is cleared by
    // CharCliOnRewards.
    bool rewardOverflow = false;
    // Kept sorted by key, because both the lookups and the insertion use binary search helpers.
    // Insert at the lower bound, never simply at the end.
    std::vector<CCharclitextNote> noteSortArray;
};

CCharclitextContext s_text;
// The dialog's speaker and whether an event has announced it since (one
// pair for the whole program).
uint32_t s_speaker;
// Set to 1 when a speaker is named and back to 0 once an offer has gone out, so that just the
// first offer after the naming carries it.
uint32_t s_speakerAnnounced;

// The size is tested before the append, so the collection never exceeds the cap, while a text of
// exactly the cap is kept. The fragment that would pass it drops everything collected so far and
// is the one that gets logged; later ones return early.
void CharclitextAppend(CCharclitextAccum* accum, const void* record, unsigned msgId)
{
    struct
    {
        uint32_t msgId;
        char16_t text[CHARCLITEXT_FRAGMENT_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (accum->overflow)
        return;
    const std::u16string fragment = CharCliTextField(m.text, CHARCLITEXT_FRAGMENT_CHARS);
    if (accum->text.size() + fragment.size() > CHAR_TEXT_ACCUM_MAX_CHARS) {
        CHAR_LOG_BAD("Character message 0x%x: text longer than %u characters dropped", msgId,
                     CHAR_TEXT_ACCUM_MAX_CHARS);
        accum->text.clear();
        accum->overflow = true;
        return;
    }
    accum->text += fragment;
}

// Takes the collected text and empties the collection; false when it was
// dropped.
bool CharclitextTake(CCharclitextAccum* accum, std::u16string* text)
{
    // The verdict must be read before the flag is reset. The swap hands the text over without
    // copying it, and the clear removes whatever the caller's string held before. After an
    // overflow the caller gets an empty string and false.
    const bool kept = !accum->overflow;
    text->swap(accum->text);
    accum->text.clear();
    accum->overflow = false;
    return kept;
}

// Used as the callback with which TextResolveParams looks up player names. A missing name and one
// that is not a valid coded string both come back as null.
const char16_t* CharclitextResolveName(uint32_t player)
{
    const char16_t* name = CharCliPlayerGetName(player);
    return name && TextValidateCoded(name) ? name : nullptr;
}

// The collected chat text made displayable, or null when there is none to
// show (logged when it is not a valid coded string).
const char16_t* CharclitextChatText(unsigned msgId)
{
    std::u16string text;
    // Taking the text comes first, so the collection is empty for the next line even when this one
    // is then found invalid.
    if (!CharclitextTake(&s_text.accumChatText, &text))
        return nullptr;
    if (!TextValidateCoded(text.c_str())) {
        CHAR_LOG_BAD("%s (character message 0x%x)", CHARCLITEXT_INVALID, msgId);
        return nullptr;
    }
    return TextResolveParams(text.c_str(), TEXT_PARAM_RESOLVE_1, TEXT_PARAM_RESOLVE_3,
                             CharclitextResolveName);
}

bool CharclitextPlayerIgnored(uint32_t player)
{
    // Player 0 stands for no player and is not looked up, so it never counts as ignored.
    return player && FriendIsIgnored(CharCliPlayerGetRawName(player));
}

// The controlled character turns towards the agent.
void CharclitextFace(uint32_t agent)
{
    const CharCliChar* controlled = CharCliContextGet()->playerControlledChar;
    // Nothing turns without a controlled character, for an invalid agent, or while the character's
    // no-turn flag is set. The null test must stay ahead of the flag test.
    if (!controlled || !AgentIsValid(agent) || (controlled->m_flags & CharCliChar::FLAG_NO_TURN))
        return;
    const AgentPoint from = AgentGetPoint(controlled->m_agent);
    const AgentPoint to = AgentGetPoint(agent);
    const float dx = to.x - from.x, dy = to.y - from.y;
    // Two agents at the same point give no direction to turn to.
    if (dx == 0 && dy == 0)
        return;
    // The angle is measured from the positive x axis: an agent straight along positive y gives
    // atan2(1, 0), a quarter turn.
    AgentRotateTo(controlled->m_agent, std::atan2(dy, dx), CHARCLITEXT_TURN_RATE, 0);
}

// The message each offer kind comes by; an offer of another kind would hand
// its page a layout it does not read.
const uint8_t CHARCLITEXT_OFFER_MESSAGE[CHAR_TRANSACTIONS] = {
    0xc2, // account name
    0xc9, // buy (0xc6 too)
    0xc4, // collect
    0xc9, // craft (0xc6 too)
    0xc2, // customize
    0xc7, // guild add service
    0xc8, // guild adjust faction
    0xc2, // no page
    0xc2, // guild register
    0xc2, // guild tabard
    0xca, // learn skill
    0xc2, // sell
    0xcc, // trade buy
    0xcc, // trade sell
    0xc2, // unlock hero
    0xc2, // unlock item
    0xc2, // unlock skill
};

// The range test guards the table lookup, as the kind comes straight from the message. Message
// 0xc6 is accepted wherever 0xc9 is expected: kind 1 passes by either, while kind 2 by 0xc6 is
// logged and refused.
bool CharclitextOfferFits(uint32_t kind, uint32_t msgId)
{
    if (kind < CHAR_TRANSACTIONS) {
        const uint32_t expected = CHARCLITEXT_OFFER_MESSAGE[kind];
        if (msgId == expected || (msgId == 0xc6 && expected == 0xc9))
            return true;
    }
    CHAR_LOG_BAD("Character message 0x%x: an offer of kind %u does not come by it; dropped", msgId,
                 kind);
    return false;
}

// The offer goes out with the speaker as its agent; the first after the
// speaker was named opens a new interaction.
void CharclitextBroadcastOffer(VendorServiceOffer* offer)
{
    // The offer may point into the caller's local buffers and the collected list. Those pointers
    // end with CharCliOnDialogEvent, so a receiver that keeps the data must copy it.
    offer->agent = s_speaker;
    offer->newInteraction = s_speakerAnnounced;
    CharCliBroadcast(GM_MSG_OPEN_VENDOR, offer, sizeof(*offer));
    // Cleared after the broadcast, so further offers from the same speaker continue the
    // interaction.
    s_speakerAnnounced = 0;
}

} // namespace

void CharCliTextReset()
{
    // Assigning a fresh context drops half-collected texts, reward rows and notes, and clears the
    // overflow flags with them.
    s_text = CCharclitextContext();
    s_speaker = s_speakerAnnounced = 0;
}

int CharCliOnChatFragment(const void* record, void*)
{
    CharclitextAppend(&s_text.accumChatText, record, 0x5c);
    return 1;
}

int CharCliOnDialogFragment(const void* record, void*)
{
    CharclitextAppend(&s_text.accumDialogText, record, 0x7f);
    return 1;
}

// Closes a chat line whose text came earlier in 0x5c fragments; this message adds the sender and
// channel. Each path takes the collected text before it can return, since text left behind would
// be joined to the next line.
int CharCliOnChat(const void* record, void*)
{
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    switch (msgId) {
        case 0x5e: {
            struct
            {
                uint32_t msgId, agent, channel;
                char16_t codedName[CHARCLITEXT_CODED_NAME_CHARS];
            } m;
            std::memcpy(&m, record, sizeof(m));
            const char16_t* text = CharclitextChatText(msgId);
            if (!text)
                return 1;
            // The UI struct holds bare pointers, so the name needs a local string that lives
            // through the broadcast.
            const std::u16string name = CharCliTextField(m.codedName, CHARCLITEXT_CODED_NAME_CHARS);
            const CharCliChatAgentUi ui = {m.agent, m.channel, name.c_str(), text};
            CharCliBroadcast(CHAR_UI_MSG_CHAT_AGENT, &ui, sizeof(ui));
            return 1;
        }
        case 0x5f: {
            struct
            {
                uint32_t msgId, channel;
                char16_t name[CHARCLITEXT_NAME_CHARS];
                char16_t tag[CHARCLITEXT_TAG_CHARS];
            } m;
            std::memcpy(&m, record, sizeof(m));
            const char16_t* text = CharclitextChatText(msgId);
            const std::u16string name = CharCliTextField(m.name, CHARCLITEXT_NAME_CHARS);
            // The ignore test comes after the text was taken, so an ignored sender's line is
            // discarded and not left in the collection.
            if (!text || FriendIsIgnored(name.c_str()))
                return 1;
            const std::u16string tag = CharCliTextField(m.tag, CHARCLITEXT_TAG_CHARS);
            const CharCliChatNamedUi ui = {name.c_str(), tag.c_str(), m.channel, text};
            CharCliBroadcast(CHAR_UI_MSG_CHAT_NAMED, &ui, sizeof(ui));
            return 1;
        }
        default:
            break;
    }
    // 0x5d and 0x60: {player id, channel}.
    struct
    {
        uint32_t msgId, player, channel;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // As above, the text is taken before the ignore test.
    const char16_t* text = CharclitextChatText(msgId);
    if (!text || CharclitextPlayerIgnored(m.player))
        return 1;
    if (msgId == 0x60) {
        const CharCliChatPlayerUi ui = {m.player, m.channel, text};
        CharCliBroadcast(CHAR_UI_MSG_CHAT_PLAYER, &ui, sizeof(ui));
        return 1;
    }
    // The sender's sex picks the text that follows the line.
    const CharCliContext* context = CharCliContextGet();
    // With player 0 the local player's appearance is used instead. The id must lie inside the
    // player table and the entry must be named before its record is read; otherwise the text goes
    // out without the addition.
    const uint32_t player = m.player ? m.player : CharCliLocalPlayer(context);
    if (player && player < context->players.size() && context->players[player].named) {
        const uint32_t appearance = context->players[player].rec.word[CHAR_CLASS_WORD_APPEARANCE];
        text =
            TextEncodeAppendId(text, CharCliAppearanceGet(6, appearance) ? CHARCLITEXT_TEXT_FEMALE
                                                                         : CHARCLITEXT_TEXT_MALE);
    }
    const CharCliChatUi ui = {int32_t(m.channel), text};
    CharCliBroadcast(COMM_UI_MSG_CODED_TEXT, &ui, sizeof(ui));
    return 1;
}

// The text comes whole in this one record, so the dialog collection is neither read nor emptied.
int CharCliOnNpcLine(const void* record, void*)
{
    struct
    {
        uint32_t msgId, agent;
        char16_t name[CHARCLITEXT_NAME_CHARS];
        uint32_t value;
        char16_t text[CHARCLITEXT_FRAGMENT_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    const std::u16string name = CharCliTextField(m.name, CHARCLITEXT_NAME_CHARS);
    const std::u16string text = CharCliTextField(m.text, CHARCLITEXT_FRAGMENT_CHARS);
    const CharCliNpcLineUi ui = {m.agent, name.c_str(), text.c_str(), m.value};
    CharCliBroadcast(GM_MSG_NPC_LINE, &ui, sizeof(ui));
    return 1;
}

int CharCliOnSpeech(const void* record, void*)
{
    struct
    {
        uint32_t msgId, agent;
        char16_t text[CHARCLITEXT_FRAGMENT_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    const std::u16string text = CharCliTextField(m.text, CHARCLITEXT_FRAGMENT_CHARS);
    const CharCliSpeechUi ui = {m.agent, text.c_str(), 0, 0};
    CharCliBroadcast(GM_MSG_AGENT_SPEAKS, &ui, sizeof(ui));
    return 1;
}

// 0x4d and 0x6b {three numbers}; 0x95 {flags had, flags gained, three
// numbers}.
int CharCliOnCompletion(const void* record, void*)
{
    // The id is copied first because it decides the length: 0x95 has five more words, the others
    // three. The numbers then start at word 3 or word 1, so the zeroed array is never read past
    // what the record filled.
    uint32_t words[6] = {};
    std::memcpy(words, record, 4);
    const bool mission = words[0] == 0x95;
    std::memcpy(words + 1, static_cast<const uint8_t*>(record) + 4, mission ? 20 : 12);
    const uint32_t* numbers = words + (mission ? 3 : 1);
    const CharCliRewardEntry reward = {CHAR_REWARD_SIMPLE, numbers[0], numbers[1], numbers[2], {}};
    // 0x95 gives no reward when its first and last numbers are 0.
    const bool none = mission ? !numbers[0] && !numbers[2]
                              : !numbers[0] && !numbers[1] && !numbers[2];
    // The reward pointer leads to a local, valid for the broadcast alone. The flag fields are 0
    // for the two messages that carry none.
    const CharCliCompletionUi ui = {nullptr, none ? 0u : 1u, none ? nullptr : &reward,
                                    {mission ? words[1] : 0}, mission ? words[2] : 0};
    const uint32_t uiMsg = mission            ? QUEST_COMPLETE_UI_MISSION
                           : words[0] == 0x4d ? QUEST_COMPLETE_UI_QUEST
                                              : QUEST_COMPLETE_UI_QUEST_2;
    CharCliBroadcast(uiMsg, &ui, sizeof(ui));
    return 1;
}

int CharCliOnDialogText(const void* record, void*)
{
    struct
    {
        uint32_t msgId, agent;
    } m;
    std::memcpy(&m, record, sizeof(m));
    // The turn happens before the text is looked at, so it takes place even when the text is then
    // dropped.
    CharclitextFace(m.agent);
    std::u16string text;
    const bool kept = CharclitextTake(&s_text.accumDialogText, &text);
    // An empty text and one that overflowed are both broadcast as null, so the UI still hears of
    // the dialog. An invalid coded string is the one case that sends nothing.
    const bool some = kept && !text.empty();
    if (some && !TextValidateCoded(text.c_str())) {
        CHAR_LOG_BAD("%s (character message 0x80)", CHARCLITEXT_INVALID);
        return 1;
    }
    const CharCliDialogTextUi ui = {1, m.agent, some ? text.c_str() : nullptr};
    CharCliBroadcast(GADGET_CLI_UI_DIALOG, &ui, sizeof(ui));
    return 1;
}

int CharCliOnDialogSpeaker(const void* record, void*)
{
    struct
    {
        uint32_t msgId, agent;
    } m;
    std::memcpy(&m, record, sizeof(m));
    CharclitextFace(m.agent);
    // This sends nothing by itself. The agent is remembered for the offers that follow, which do
    // not name one, and for CharCliDialogGetSpeaker.
    s_speaker = m.agent;
    s_speakerAnnounced = 1;
    return 1;
}

// Turns the offer messages into one VendorServiceOffer. Each case copies just its own message's
// length, fills the part of the offer that belongs to it and leaves the kind in words[1]; the
// shared end checks that kind against the message and broadcasts.
int CharCliOnDialogEvent(const void* record, void*)
{
    // The size is that of 0xc6, the longest: the id, three fields and 16 values. It lives outside
    // the switch because the offer can point into it.
    uint32_t words[4 + CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT] = {};
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    VendorServiceOffer offer;
    // Each case fills one part of the offer, so the rest must read as zero.
    std::memset(&offer, 0, sizeof(offer));
    std::vector<uint32_t>& list = CharCliContextGet()->accumIntList[0];
    // A list event empties the collected list whatever becomes of it.
    struct CListTaken
    {
        std::vector<uint32_t>* list;
        bool take;
        // Runs on every return, including the early ones, so leftover values cannot leak into the
        // next offer. It also runs after the broadcast, which matters because the offer can point
        // at the list's data.
        ~CListTaken()
        {
            if (take)
                list->clear();
        }
    } taken{&list, msgId == 0xc4 || msgId == 0xc9 || msgId == 0xca};
    // Declared outside the switch so that the buffers the offer points to are still alive at the
    // broadcast.
    std::u16string text;
    std::vector<uint32_t> pairs;
    switch (msgId) {
        case 0xc2: // {kind, value}: the price of the kinds that have one
            std::memcpy(words, record, 3 * 4);
            offer.value = words[2];
            break;
        case 0xc4: { // {kind, text}: the collected list's first value is the item collected
            struct
            {
                uint32_t msgId, kind;
                char16_t text[CHARCLITEXT_FRAGMENT_CHARS];
            } m;
            std::memcpy(&m, record, sizeof(m));
            // This message is read through its own struct, so the kind is put where the shared end
            // expects it.
            words[1] = m.kind;
            // Without this test list[0] would read past the end, and size() - 1 would wrap to a
            // huge count.
            if (list.empty()) {
                CHAR_LOG_BAD("Character message 0xc4 without its collected values");
                return 1;
            }
            text = CharCliTextField(m.text, CHARCLITEXT_FRAGMENT_CHARS);
            // The first value is split off as the item and the rest are passed as the list: from
            // {70, 3, 4} the item is 70 and the count is 2, starting at the 3.
            offer.collect = {1.0f, uint32_t(list.size() - 1), list.data() + 1, text.c_str(),
                             list[0]};
            break;
        }
        case 0xc6: { // {kind, value, count, up to 16 values}
            std::memcpy(words, record, sizeof(words));
            const uint32_t count = words[3];
            // The message layer holds the count to its definition's maximum.
            ASSERT_MSG(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, "count <= 16");
            std::vector<uint32_t> args = {words[1], words[2], count};
            args.insert(args.end(), words + 4, words + 4 + count);
            CharCliStubReport(msgId, args.data(), unsigned(args.size()));
            // The word holds the bits of a float and is reinterpreted, not converted: 0x3f800000
            // becomes 1.0.
            offer.goods = {std::bit_cast<float>(words[2]), count, words + 4};
            break;
        }
        case 0xc7: // {kind, offered, owned}
            std::memcpy(words, record, 4 * 4);
            offer.guild = {words[2], words[3]};
            break;
        case 0xc8: // {kind, faction}
            std::memcpy(words, record, 3 * 4);
            offer.faction = {words[2]};
            break;
        case 0xc9: // {kind, price factor} with the collected items
            std::memcpy(words, record, 3 * 4);
            offer.goods = {std::bit_cast<float>(words[2]), uint32_t(list.size()), list.data()};
            break;
        case 0xca: // {kind}: kind 10 only, the collected values as skill pairs
            std::memcpy(words, record, 2 * 4);
            if (words[1] != CHAR_TRANSACTION_LEARN_SKILL)
                return 1;
            // The top bit of each value is a separate flag: 0x80000005 becomes the pair {5, 1},
            // and 5 becomes {5, 0}.
            for (uint32_t value : list)
                pairs.insert(pairs.end(), {value & 0x7fffffff, value >> 31});
            // The flat vector holds two words for each list value, so the count of pairs is the
            // list's size and not that of the vector.
            offer.skills = {uint32_t(list.size()),
                            reinterpret_cast<const uint32_t(*)[2]>(pairs.data())};
            break;
        default: // 0xcc {kind, trader kind, byte, byte}: kinds 12 and 13 only
            std::memcpy(words, record, 5 * 4);
            if (words[1] != CHAR_TRANSACTION_TRADE_BUY && words[1] != CHAR_TRANSACTION_TRADE_SELL)
                return 1;
            // The last byte is passed on for buying alone; selling gets 0 in its place.
            offer.trader = {words[2], words[3],
                            words[1] == CHAR_TRANSACTION_TRADE_BUY ? words[4] : 0};
            break;
    }
    offer.service = words[1];
    // A kind that does not fit sends nothing, and s_speakerAnnounced stays set for the next offer
    // that does.
    if (CharclitextOfferFits(offer.service, msgId))
        CharclitextBroadcastOffer(&offer);
    return 1;
}

int CharCliOnRewardRow(const void* record, void*)
{
    struct
    {
        uint32_t msgId, fields[4];
    } m;
    std::memcpy(&m, record, sizeof(m));
    if (s_text.rewardOverflow)
        return 1;
    // The row that would pass the limit drops all rows collected so far. The rows after it are
    // skipped silently until CharCliOnRewards closes the list.
    if (s_text.accumRewardList.size() >= CHAR_REWARD_ROWS_MAX) {
        CHAR_LOG_BAD("Character message 0x97: more than %u reward rows dropped",
                     CHAR_REWARD_ROWS_MAX);
        s_text.accumRewardList.clear();
        s_text.rewardOverflow = true;
        return 1;
    }
    s_text.accumRewardList.push_back({m.fields[0], m.fields[1], m.fields[2], m.fields[3], {}});
    return 1;
}

int CharCliOnRewards(const void* record, void*)
{
    struct
    {
        uint32_t msgId, medal;
        char16_t text[CHARCLITEXT_NOTE_CHARS];
    } m;
    std::memcpy(&m, record, sizeof(m));
    // After an overflow no completion is sent at all, while an empty list is still sent with a
    // count of 0.
    if (!s_text.rewardOverflow) {
        const std::u16string notes = CharCliTextField(m.text, CHARCLITEXT_NOTE_CHARS);
        const CharCliCompletionUi ui = {notes.c_str(), uint32_t(s_text.accumRewardList.size()),
                                        s_text.accumRewardList.data(), {m.medal}, 0};
        CharCliBroadcast(QUEST_COMPLETE_UI_MEDAL, &ui, sizeof(ui));
    }
    // The rows are cleared after the broadcast because the UI struct points at them. The flag is
    // reset on both paths, so the next list starts afresh.
    s_text.accumRewardList.clear();
    s_text.rewardOverflow = false;
    return 1;
}

// Handles three messages on the note table: 0xba adds a note, 0xbb marks one as done, and the
// remaining one replaces a note's text.
int CharCliOnNote(const void* record, void*)
{
    uint32_t msgId;
    std::memcpy(&msgId, record, 4);
    if (msgId == 0xba) {
        struct
        {
            uint32_t msgId, key, flags;
            char16_t text[CHARCLITEXT_NOTE_CHARS];
        } m;
        std::memcpy(&m, record, sizeof(m));
        // One search serves both purposes: it finds a duplicate, whose first text and flags are
        // kept, or else the place to insert at.
        auto it = CharCliSortedLowerBound(s_text.noteSortArray, m.key, &CCharclitextNote::key);
        if (it != s_text.noteSortArray.end() && it->key == m.key)
            return 1;
        if (s_text.noteSortArray.size() >= CHAR_NOTES_MAX) {
            CHAR_LOG_BAD("Character message 0xba: the note table holds %u notes already",
                         CHAR_NOTES_MAX);
            return 1;
        }
        // The insertion may move the table's storage, so the iterator is taken anew before it is
        // read below.
        it = s_text.noteSortArray.insert(
            it, {m.key, CharCliTextField(m.text, CHARCLITEXT_NOTE_CHARS), m.flags});
        const CharCliNoteUi ui = {it->key, it->flags, it->text.c_str()};
        CharCliBroadcast(QUEST_UI_MSG_OBJECTIVE_ADDED, &ui, sizeof(ui));
        return 1;
    }
    struct
    {
        uint32_t msgId, key;
        char16_t text[CHARCLITEXT_NOTE_CHARS];
    } m;
    // Message 0xbb ends after the key, so just 8 bytes are copied. The text field is then unset
    // and must not be read on that path.
    std::memcpy(&m, record, msgId == 0xbb ? 8 : sizeof(m));
    CCharclitextNote* note = CharCliSortedFind(s_text.noteSortArray, m.key, &CCharclitextNote::key);
    if (!note)
        return 1;
    if (msgId == 0xbb) {
        // Adds one bit and keeps the others: flags of 1 become 3, and marking the note again
        // changes nothing.
        note->flags |= 2;
        CharCliBroadcastValue(QUEST_UI_MSG_OBJECTIVE_DONE, m.key);
    } else {
        // The text is stored before the broadcast, which carries just the key, so a listener that
        // looks the note up gets the new text.
        note->text = CharCliTextField(m.text, CHARCLITEXT_NOTE_CHARS);
        CharCliBroadcastValue(QUEST_UI_MSG_OBJECTIVE_TEXT, m.key);
    }
    return 1;
}

int CharCliOnTextClear(const void* record, void* param)
{
    // Empties the notes alone, then passes the message on to CharCliOnClearInfo; collected texts
    // and reward rows stay.
    s_text.noteSortArray.clear();
    return CharCliOnClearInfo(record, param);
}

// The iterator is an index that starts at 0. The text pointer leads into the context's list and is
// not a copy.
bool CharCliInfoTextEnum(unsigned* iter, CharCliInfoText* out)
{
    const auto& list = CharCliContextGet()->infoTextList;
    if (*iter >= list.size()) {
        *out = {};
        return false;
    }
    const auto& row = list[(*iter)++];
    *out = {row.second.c_str(), row.first};
    return true;
}

// Returns keys in ascending order and uint32_t(-1) at the end. The iterator is a position, so
// adding a lower key midway shifts the rest: with keys 3 and 7 and the iterator at 1, adding key 1
// makes 3 come up again.
uint32_t CharCliNoteEnum(unsigned* iter)
{
    if (*iter >= s_text.noteSortArray.size())
        return uint32_t(-1);
    return s_text.noteSortArray[(*iter)++].key;
}

// The key must exist, as one from CharCliNoteEnum does. The text pointer belongs to the table and
// may go stale when the note's text is replaced or notes are added or cleared.
void CharCliNoteGet(uint32_t key, CharCliNote* out)
{
    const CCharclitextNote* note =
        CharCliSortedFind(s_text.noteSortArray, key, &CCharclitextNote::key);
    ASSERT_MSG(note, "ptr");
    *out = {note->text.c_str(), note->flags};
}

uint32_t CharCliObjectiveIterate(unsigned* iter)
{
    return CharCliNoteEnum(iter);
}

// Reads the same table as CharCliNoteGet but accepts an unknown id, answering with a null text,
// flags of 0 and false.
bool CharCliObjectiveGetInfo(uint32_t id, CharCliObjectiveInfo* out)
{
    const CCharclitextNote* note =
        CharCliSortedFind(s_text.noteSortArray, id, &CCharclitextNote::key);
    *out = note ? CharCliObjectiveInfo{note->text.c_str(), note->flags}
                : CharCliObjectiveInfo{nullptr, 0};
    return note != nullptr;
}

uint32_t CharCliDialogGetSpeaker()
{
    // Sending offers does not clear the speaker. The value is 0 after a reset until a speaker is
    // named.
    return s_speaker;
}
