// The chat edit line state: history, whisper names, fragments and the
// whisper-name completion candidates.
#include "game/chat/ctchatedit.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctsocial.h"
#include "game/friend/friendtable.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"

#include <deque>
#include <list>
#include <string>

namespace {

// Keeps the chat input's state in file-level variables and merges four sources of names into one
// completion list. Whisper names, party members, friends and social members are encoded one after
// another into a single array; a rebuild replaces s_candidates and broadcasts it if its content
// differs. Activation, creation, a new whisper name and friend notifications trigger a rebuild,
// which does nothing while inactive. A fragment can be read only after ChatEditCreate or a save
// has marked it present.
const int CHATEDIT_OUTSIDE = -1;

struct ChatEditFragment
{
    std::u16string text;
    uint32_t hadFocus = 0;
    bool present = false; // a text, if only the empty one, is held
};

// The sent lines, oldest first. The browse cursor sits between entries
// cursor - 1 and cursor (CHATEDIT_OUTSIDE: not browsing).
std::deque<std::u16string> s_history;
int s_cursor = CHATEDIT_OUTSIDE;
int s_current = CHATEDIT_OUTSIDE; // the entry most recently added or matched
std::list<std::u16string> s_whisperNames; // most recent first
ChatEditFragment s_fragmentMessage;
ChatEditFragment s_fragmentWhisperName;
// Coded texts back to back, each with its terminator, so Count() is in char16_t units and not in
// names.
TArray<char16_t> s_candidates;
// ChatEditCreate and ChatEditDestroy leave this flag as it is; only activating and deactivating
// change it.
bool s_active;
bool s_handlerSet;
ChatUiObserver s_chatObserver;

void ChateditCopyFragment(const ChatEditFragment& fragment, TArray<char16_t>* text,
                          uint32_t* hadFocus)
{
    ASSERT(text && hadFocus);
    ASSERT_MSG(fragment.present, "fragment.Count()");
    // The + 1 takes the terminator along, so an empty fragment gives one unit and not an empty
    // array.
    text->Assign(fragment.text.c_str(), unsigned(fragment.text.size()) + 1);
    *hadFocus = fragment.hadFocus;
}

void ChateditSaveFragment(ChatEditFragment* fragment, const char16_t* text, uint32_t hadFocus)
{
    ASSERT(text);
    fragment->text = text;
    fragment->hadFocus = hadFocus;
    fragment->present = true;
}

void ChateditAppendCandidate(TArray<char16_t>* set, const char16_t* name)
{
    const char16_t* coded =
        TextEncode(CHAT_EDIT_CANDIDATE_TEXT, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
    set->Append(coded, StrLen(coded) + 1);
}

// Starts a browse just behind the entry last added or matched, or behind the newest if there is
// none. With s_current 4 the cursor becomes 5, and ChatEditHistoryOlder returns entry 4.
void ChateditLinkCursor()
{
    s_cursor = s_current != CHATEDIT_OUTSIDE ? s_current + 1 : int(s_history.size());
}

void ChateditOnEvent(const EventHdr* header, const void* data)
{
    FriendNotifyDispatch(header, data, ChatEditNotifyHandler);
}

// s_candidates is kept: the next rebuild compares its new set with it. The fragments are left to
// the callers, because create and destroy give them different states.
void ChateditFree()
{
    s_history.clear();
    s_cursor = CHATEDIT_OUTSIDE;
    s_current = CHATEDIT_OUTSIDE;
    s_whisperNames.clear();
}

} // namespace

void ChatSetUiObserver(ChatUiObserver observer)
{
    s_chatObserver = observer;
}

void ChatBroadcast(uint32_t msgId, const void* data)
{
    FrameBroadcastMessage(msgId, const_cast<void*>(data), nullptr);
    if (s_chatObserver)
        s_chatObserver(msgId, data);
}

void ChatEditActivate()
{
    s_active = true;
    ChatEditRebuild();
}

void ChatEditDeactivate()
{
    s_active = false;
}

void ChatEditHistoryAdd(const char16_t* text)
{
    ASSERT(text && text[0]);
    // A line sent unchanged from the history is not stored again, only marked as current. With the
    // cursor at 3, entry 2 was the one shown; if the text equals it, s_current becomes 2 and the
    // next browse after a reset starts there.
    if (s_cursor != CHATEDIT_OUTSIDE && s_cursor > 0) {
        s_current = s_cursor - 1;
        if (s_history[size_t(s_current)] == text)
            return;
    }
    s_history.emplace_back(text);
    if (s_history.size() > CHAT_EDIT_HISTORY_MAX) {
        // The oldest entry goes; the cursor keeps its place between entries.
        s_history.pop_front();
        if (s_cursor > 0)
            --s_cursor;
    }
    s_current = int(s_history.size()) - 1;
}

// The first call of a browse places the cursor and returns the entry before it; later calls step
// back first. The cursor stops at 1, so the oldest entry is returned again on further calls. An
// empty history gives null.
const char16_t* ChatEditHistoryOlder()
{
    if (s_cursor == CHATEDIT_OUTSIDE)
        ChateditLinkCursor();
    else if (s_cursor > 1)
        --s_cursor;
    return s_cursor > 0 ? s_history[size_t(s_cursor - 1)].c_str() : nullptr;
}

const char16_t* ChatEditHistoryNewer()
{
    if (s_cursor == CHATEDIT_OUTSIDE) {
        ChateditLinkCursor();
        return nullptr;
    }
    // Returns the entry behind the cursor and then steps past it. After ChatEditHistoryOlder
    // returned entry 3 the cursor is 3 + 1 = 4, so this returns entry 4 and leaves 5; at the end
    // of the history it returns null and stays.
    if (size_t(s_cursor) < s_history.size())
        return s_history[size_t(s_cursor++)].c_str();
    return nullptr;
}

void ChatEditHistoryReset()
{
    s_cursor = CHATEDIT_OUTSIDE;
}

void ChatEditAddWhisperName(const char16_t* name)
{
    if (!s_active || !name)
        return;
    for (auto it = s_whisperNames.begin(); it != s_whisperNames.end(); ++it)
        if (!StrCmp(it->c_str(), name, CHAT_EDIT_NAME_CHARS)) {
            // The node itself moves to the front, so a known name gets no second entry and causes
            // no rebuild.
            s_whisperNames.splice(s_whisperNames.begin(), s_whisperNames, it);
            return;
        }
    // Makes room before the insertion, so the list holds at most 8 names; the one at the back,
    // used longest ago, goes.
    if (s_whisperNames.size() >= CHAT_EDIT_WHISPER_NAMES)
        s_whisperNames.pop_back();
    s_whisperNames.emplace_front(name);
    ChatEditRebuild();
}

const char16_t* ChatEditGetLastWhisperName()
{
    return s_whisperNames.empty() ? nullptr : s_whisperNames.front().c_str();
}

void ChatEditSaveMessageFragment(const char16_t* text, uint32_t hadFocus)
{
    ChateditSaveFragment(&s_fragmentMessage, text, hadFocus);
}

void ChatEditSaveWhisperFragment(const char16_t* text, uint32_t hadFocus)
{
    ChateditSaveFragment(&s_fragmentWhisperName, text, hadFocus);
}

void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus)
{
    ChateditCopyFragment(s_fragmentMessage, text, hadFocus);
}

void ChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus)
{
    ChateditCopyFragment(s_fragmentWhisperName, text, hadFocus);
}

void ChatEditGetCandidates(TArray<char16_t>* out)
{
    ASSERT(out);
    out->Assign(s_candidates.Ptr(), s_candidates.Count());
}

void ChatEditRebuild()
{
    if (!s_active)
        return;
    const char16_t* own = ChatSocialPlayerName();
    if (!own)
        own = u"";
    TArray<char16_t> set;
    for (const std::u16string& name : s_whisperNames)
        if (StrCmp(name.c_str(), own))
            ChateditAppendCandidate(&set, name.c_str());

    const uint32_t self = MissionCliGetPlayerId();
    const unsigned members = PartyCliGetPlayerCount(0);
    for (unsigned i = 0; i < members; ++i) {
        const PartyCliPlayer* player = PartyCliGetPlayer(0, i);
        if (!player || !(player->flags & 0x1) || player->playerId == self)
            continue;
        const char16_t* raw = CharCliPlayerGetRawName(player->playerId);
        if (!raw)
            continue;
        // Trimming only shortens, so the raw length plus a terminator is enough. The string keeps
        // its full size afterwards; c_str() ends the name at the terminator ChatTrimName wrote.
        std::u16string trimmed(StrLen(raw) + 1, u'\0');
        ChatTrimName(trimmed.data(), raw, unsigned(trimmed.size()));
        ChateditAppendCandidate(&set, trimmed.c_str());
    }

    unsigned index = 0;
    while (const FriendRecord* record = FriendEnum(&index))
        if (record->status != 0 && StrCmp(record->characterName, own))
            ChateditAppendCandidate(&set, record->characterName);

    index = 0;
    const char16_t* member = nullptr;
    bool online = false;
    while (ChatSocialNextMember(&index, &member, &online))
        if (online && member && StrCmp(member, own))
            ChateditAppendCandidate(&set, member);

    // Two empty sets count as equal, and leaving here keeps the pointers of empty arrays out of
    // the comparison below.
    if (!set.Count() && !s_candidates.Count())
        return;
    if (set.Count() == s_candidates.Count() &&
        !std::char_traits<char16_t>::compare(set.Ptr(), s_candidates.Ptr(), set.Count()))
        return;
    s_candidates = std::move(set);
    // The record points into s_candidates, whose storage the next changed set replaces, so a
    // receiver must copy the words it wants to keep.
    const ChatEditCandidates record = {s_candidates.Ptr(), s_candidates.Capacity(),
                                       s_candidates.Count()};
    ChatBroadcast(CHAT_EDIT_UI_MSG_CANDIDATES, &record);
}

void ChatEditNotifyHandler(uint32_t code, const void*, unsigned)
{
    if (code == FRIEND_NOTIFY_UPDATE || code == FRIEND_NOTIFY_STATUS)
        ChatEditRebuild();
}

void ChatEditCreate()
{
    ChateditFree();
    ChateditSaveFragment(&s_fragmentMessage, u"", 0);
    ChateditSaveFragment(&s_fragmentWhisperName, u"", 0);
    ChatEditRebuild();
    // A second create without a destroy between them first takes the earlier registration away.
    if (s_handlerSet)
        EventClearHandler(EVENT_MESSAGE, ChateditOnEvent);
    EventSetHandler(EVENT_MESSAGE, ChateditOnEvent, 0);
    s_handlerSet = true;
}

void ChatEditDestroy()
{
    ChateditFree();
    // A default fragment is not present, so reading it before the next save or create trips the
    // assertion in ChateditCopyFragment.
    s_fragmentMessage = ChatEditFragment();
    s_fragmentWhisperName = ChatEditFragment();
    if (s_handlerSet)
        EventClearHandler(EVENT_MESSAGE, ChateditOnEvent);
    s_handlerSet = false;
}
