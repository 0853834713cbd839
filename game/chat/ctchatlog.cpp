// The chat log, its dump and the chat notifications.
#include "game/chat/ctchatlog.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/event.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctapi.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctfilter.h"
#include "game/chat/ctsocial.h"
#include "game/comm/commcli.h"
#include "game/friend/friendtable.h"
#include "game/net/cli/gcapi.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"

#include <bitset>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Stores chat lines in a fixed ring, handles four kinds of network notification and dumps the log
// to a text file. Incoming whispers are filtered, then shown at once or queued until
// ChatLogEnableWhispers; notices are encoded and posted through the comm client. A dump gathers
// the ring's visible lines in one coded buffer, which TextDecode turns into the text ChatDumpWrite
// writes. The ring, the whisper queue and the recent whisperers live in s_log, which exists from
// ChatLogCreate to ChatLogDestroy.
const unsigned CHATLOG_NAME_CHARS = 20;
const unsigned CHATLOG_WHISPER_CHARS = 256;
const unsigned CHATLOG_NOTICE_CHARS = 512;
// The string a dump puts after every line (twice).
const uint32_t CHATLOG_DUMP_SEPARATOR = 2;
// Server notices with actions of their own.
const uint32_t CHATLOG_NOTICE_WHISPER_NAME = 2;
const uint32_t CHATLOG_NOTICE_NAMED = 118;
const uint32_t CHATLOG_NOTICE_RELOGIN = 123;
const uint32_t CHATLOG_NOTICE_UI = 231;

struct ChatLogEntry
{
    int32_t commType;
    uint64_t time;
    std::u16string text;
};

// One recent sender with the time of the latest whisper. The list is kept in the order of timeMs,
// which lets expiry look at the front only.
struct ChatWhisperer
{
    std::u16string name;
    uint32_t timeMs;
};

struct ChatWhisper
{
    uint32_t value;
    char16_t sender[CHATLOG_NAME_CHARS];
    std::u16string message;
};

struct ChatLog
{
    // The slot the next line goes into. Once the ring is full it is also the oldest line, so
    // readers start from here; slots not used yet are null.
    unsigned head = 0;
    // Nonzero shows whispers as they arrive. A new log starts at 0, so whispers wait in pending
    // until delivery is enabled.
    uint32_t deliver = 0;
    std::unique_ptr<ChatLogEntry> entries[CHAT_LOG_LINES];
    // Recent whisperers, oldest whisper first, and by name.
    std::list<ChatWhisperer> whisperers;
    // Holds iterators into the list. They survive splices and the removal of other nodes, but an
    // entry must leave the map whenever its node leaves the list.
    std::unordered_map<std::u16string, std::list<ChatWhisperer>::iterator> whispererByName;
    std::deque<ChatWhisper> pending;
};

ChatLog* s_log;
ChatLogListenProc s_chatlogListener;
void* s_chatlogListenerParam;
bool s_chatlogHandlerSet;
// Kept outside the log, with s_reloginMs, so that destroying and creating the log does not restart
// the limit on log-ins.
bool s_reloginDone;
uint32_t s_reloginMs;

void ChatlogPlaySound(const char16_t* fileName, uint32_t flags)
{
    SndPlay(fileName, flags);
}

ChatSoundProc s_chatlogSound = ChatlogPlaySound;

// Copies instead of casting, so the offset needs no alignment. It does not check the length:
// callers must have tested the byte count first.
uint32_t ChatlogWord(const uint8_t* bytes, unsigned offset)
{
    uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// A text field of a notification: at most `chars` units (the last one
// becomes the terminator), and never past the bytes received.
std::u16string ChatlogText(const uint8_t* bytes, unsigned count, unsigned offset, unsigned chars)
{
    std::u16string text;
    // With chars 20 at most 19 units are read. A unit must lie wholly within count, so an odd last
    // byte is ignored and an offset at or past the end gives an empty text. Fields cut short
    // therefore need no check by the caller.
    for (unsigned i = 0; i + 1 < chars && offset + 2 * i + 2 <= count; ++i) {
        char16_t c;
        std::memcpy(&c, bytes + offset + 2 * i, 2);
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

void ChatlogPost(const char16_t* coded)
{
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, coded);
}

// With the preference off everyone passes. Otherwise a party member passes without a look at the
// friend table; for others the friend record's category decides, and a sender without a record is
// refused.
bool ChatlogSenderPasses(const char16_t* sender)
{
    if (!PrefGetFlag(CHAT_PREF_WHISPER_FRIENDS_ONLY))
        return true;
    unsigned index = 0;
    if (const uint32_t player = CharCliPlayerFindByName(sender))
        if (PartyCliFindPlayer(0, player, &index))
            return true;
    const FriendRecord* record = FriendFindByCharacterName(sender);
    if (!record)
        return false;
    switch (record->category) {
        case FRIEND_CATEGORY_FRIEND:
        case FRIEND_CATEGORY_LOCAL_A:
            return true;
        case FRIEND_CATEGORY_LOCAL_B:
            return ChatSocialIsTradePartner(sender);
        default:
            return false;
    }
}

// The whisper sound plays for a sender who has not whispered for three
// minutes.
void ChatlogNoteWhisperer(const char16_t* sender)
{
    // Expired senders go first, so a returning one counts as new. Whispers from one sender at 0,
    // 100 and 250 seconds sound once, since each gap is below 180 seconds; the next at 430 seconds
    // sounds again. The unsigned difference stays right when the millisecond counter wraps.
    const uint32_t now = TimeGetMs();
    while (!s_log->whisperers.empty() &&
           now - s_log->whisperers.front().timeMs >= CHAT_WHISPER_QUIET_MS) {
        // The key is read from the list node, so the map entry must be erased before pop_front
        // destroys that node.
        s_log->whispererByName.erase(s_log->whisperers.front().name);
        s_log->whisperers.pop_front();
    }
    auto found = s_log->whispererByName.find(sender);
    if (found == s_log->whispererByName.end()) {
        s_log->whisperers.push_back({sender, now});
        // The node has just been added at the back, so the one before end() is the new sender's.
        s_log->whispererByName[sender] = std::prev(s_log->whisperers.end());
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(CHAT_WHISPER_SOUND_FILE, name);
        s_chatlogSound(name, CHAT_WHISPER_SOUND_FLAGS);
        return;
    }
    // Moving the renewed sender to the back keeps the list ordered by time, and the iterator in
    // the map stays valid through the splice.
    found->second->timeMs = now;
    s_log->whisperers.splice(s_log->whisperers.end(), s_log->whisperers, found->second);
}

void ChatlogShowWhisper(const ChatWhisper& whisper)
{
    // Tested when the whisper is shown, not when it arrives, so a queued whisper is judged by the
    // preference, party and friends at delivery. A refused sender makes no sound and does not
    // enter the whisper names.
    if (!ChatlogSenderPasses(whisper.sender))
        return;
    if (s_log)
        ChatlogNoteWhisperer(whisper.sender);
    ChatEditAddWhisperName(whisper.sender);
    // The name goes into the line's mark-up: quoted, so that a name with
    // mark-up characters shows as it is.
    CommCliShowCodedText(CHAT_COMM_TYPE_WHISPER,
                         TextEncode(CHAT_TEXT_WHISPER, TEXT_PARAM_LITERAL_1,
                                    ChatQuoteText(whisper.sender).c_str(), TEXT_PARAM_LITERAL_2,
                                    whisper.message.c_str(), TEXT_PARAM_END));
}

// 45: {value, sender name (20 units), message (terminated)}.
void ChatlogOnWhisper(const uint8_t* bytes, unsigned count)
{
    // Asks for the value and one unit of the sender; a message that is missing or cut short is
    // handled by ChatlogText and the empty test below.
    if (count < 4 + 2) {
        LOG_AT(1, "Whisper of %u bytes dropped", count);
        return;
    }
    ChatWhisper whisper = {ChatlogWord(bytes, 0), {}, {}};
    const std::u16string sender = ChatlogText(bytes, count, 4, CHATLOG_NAME_CHARS);
    StrCopy(whisper.sender, sender.c_str(), CHATLOG_NAME_CHARS);
    // The sender field always takes its full 40 bytes, so the message starts at byte 4 + 40 = 44,
    // whatever the name's length. At most 255 units of it are kept.
    whisper.message = ChatlogText(bytes, count, 4 + 2 * CHATLOG_NAME_CHARS, CHATLOG_WHISPER_CHARS);
    if (!whisper.sender[0]) {
        LOG_AT(1, "Whisper without a sender dropped");
        return;
    }
    // The filter on the name only decides whether the line is suppressed.
    const unsigned level = PrefGetChatFilterLevel();
    // The filter works on a copy, so the sender's name stays as received for the shown line and
    // the whisper names.
    char16_t filteredSender[CHATLOG_NAME_CHARS];
    StrCopy(filteredSender, whisper.sender, CHATLOG_NAME_CHARS);
    ChatFilterText(filteredSender, level);
    ChatFilterText(whisper.message.data(), level);
    // The filter works in the string's buffer and may move the terminator forward without the
    // string knowing. Setting the size to the terminated length makes the empty() test below and
    // later uses see the filtered text.
    whisper.message.resize(StrLen(whisper.message.c_str()));
    if (!filteredSender[0] || whisper.message.empty())
        return;
    if (s_log && s_log->deliver) {
        ChatlogShowWhisper(whisper);
        return;
    }
    // Without a log there is no queue, so the whisper is dropped.
    if (!s_log)
        return;
    if (s_log->pending.size() >= CHAT_WHISPER_QUEUE_MAX) {
        LOG_AT(1, "Whisper queue full: the oldest whisper is dropped");
        s_log->pending.pop_front();
    }
    s_log->pending.push_back(std::move(whisper));
}

// 46: {notice code, number, text 1 (512 units), text 2 (512 units)}.
void ChatlogOnNotice(const uint8_t* bytes, unsigned count)
{
    if (count < 8) {
        LOG_AT(1, "Server notice of %u bytes dropped", count);
        return;
    }
    const uint32_t code = ChatlogWord(bytes, 0);
    const uint32_t number = ChatlogWord(bytes, 4);
    // Looked up before any action, so a code without a text does nothing at all, not even the
    // log-in or the UI message.
    const uint32_t textId = CommCliGetCodeTextId(code);
    if (!textId)
        return;
    const std::u16string text1 = ChatlogText(bytes, count, 8, CHATLOG_NOTICE_CHARS);
    // The first text takes its full 1024 bytes, so the second starts at byte 8 + 1024 = 1032.
    const std::u16string text2 =
        ChatlogText(bytes, count, 8 + 2 * CHATLOG_NOTICE_CHARS, CHATLOG_NOTICE_CHARS);
    switch (code) {
        case CHATLOG_NOTICE_RELOGIN: {
            // The log-in server asks for a new log-in; a server that keeps
            // asking gets one a minute.
            const uint32_t now = TimeGetMs();
            // The flag lets the first request through, whatever s_reloginMs holds. An ignored
            // request does not renew the time, so the interval runs from the last log-in started:
            // requests at 0, 30 and 60 seconds start log-ins at 0 and 60.
            if (s_reloginDone && now - s_reloginMs < CHAT_RELOGIN_INTERVAL_MS) {
                LOG_AT(1, "Repeated log-in request of the log-in server ignored");
                return;
            }
            s_reloginDone = true;
            s_reloginMs = now;
            GcApiLogin(nullptr, nullptr, nullptr);
            // Returns instead of breaking, so this notice posts no line.
            return;
        }
        case CHATLOG_NOTICE_NAMED:
            // This notice posts two lines: this one, then the code's own text after the switch.
            ChatlogPost(
                TextEncode(CHAT_TEXT_NOTICE_118, TEXT_PARAM_LITERAL_1, text1.c_str(), TEXT_PARAM_END));
            ChatEditAddWhisperName(text1.c_str());
            break;
        case CHATLOG_NOTICE_WHISPER_NAME:
            ChatEditAddWhisperName(text1.c_str());
            break;
        case CHATLOG_NOTICE_UI: {
            // The record lives on the stack, so receivers can use it only during the broadcast.
            const uint32_t record[3] = {0, 0, 1};
            ChatBroadcast(CHAT_UI_MSG_NOTICE_231, record);
            break;
        }
        default:
            break;
    }
    ChatlogPost(TextEncode(textId, TEXT_PARAM_NUMBER_1, number, TEXT_PARAM_LITERAL_1, text1.c_str(),
                           TEXT_PARAM_LITERAL_2, text2.c_str(), TEXT_PARAM_END));
}

void ChatlogOnStoredMessage(const uint8_t* bytes, unsigned count)
{
    if (count < 16) {
        LOG_AT(1, "Stored-message notice of %u bytes dropped", count);
        return;
    }
    GcFriend record;
    if (!GcApiGetFriend(bytes, &record))
        return;
    // Forces a terminator into the last unit, because the text encoder reads the name as a
    // terminated string.
    record.name[GC_CHAR_NAME_CHARS - 1] = 0;
    ChatlogPost(
        TextEncode(CHAT_TEXT_STORED_MESSAGE, TEXT_PARAM_LITERAL_1, record.name, TEXT_PARAM_END));
}

void ChatlogOnStoredCount(const uint8_t* bytes, unsigned count)
{
    if (count < 4) {
        LOG_AT(1, "Stored-message count of %u bytes dropped", count);
        return;
    }
    const uint32_t waiting = ChatlogWord(bytes, 0);
    ChatlogPost(TextEncode(CHAT_TEXT_STORED_COUNT, TEXT_PARAM_NUMBER_1, waiting, TEXT_PARAM_END));
    // From 30 waiting messages on, a second line follows the count.
    if (waiting >= CHAT_STORED_MANY)
        ChatlogPost(TextEncodeId(CHAT_TEXT_STORED_MANY));
}

void ChatlogOnEvent(const EventHdr* header, const void* data)
{
    FriendNotifyDispatch(header, data, ChatNotifyHandler);
}

// The dump file's path: the number after the largest one in use, else the
// first free one. False when the folder cannot be made or every number is
// taken (then posted).
bool ChatlogDumpPath(char16_t* path, unsigned chars)
{
    char16_t userData[MAX_PATH];
    char16_t folder[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    if (!userData[0])
        return false;
    PathAddFilename(folder, userData, CHAT_DUMP_FOLDER, MAX_PATH);
    if (PathCreateDirectory(folder, PATH_CREATE_ALL) != PATH_CREATE_OK)
        return false;
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, folder, u"zv???.txt", MAX_PATH);
    TArray<PathFindEntry> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILE);
    std::bitset<CHAT_DUMP_NUMBERS> used;
    unsigned largest = 0; // an empty folder starts at 001
    for (unsigned i = 0; i < found.Count(); ++i) {
        const char16_t* name = PathFindFilename(found[i].path);
        const char16_t* ext = PathFindExt(name);
        // The number is read from the three characters before the extension, so a shorter name is
        // skipped before ext - 3 could point in front of it.
        if (!ext || !*ext || ext - name < 3)
            continue;
        uint32_t number = 0;
        for (const char16_t* p = ext - 3; p < ext; ++p) {
            if (*p < u'0' || *p > u'9') {
                number = 0; // text that is no number reads as 0
                break;
            }
            number = number * 10 + uint32_t(*p - u'0');
        }
        if (number < CHAT_DUMP_NUMBERS) {
            used.set(number);
            largest = std::max(largest, unsigned(number));
        }
    }
    // Gaps are left alone at first: with 001 and 005 in the folder the next file is 006. Only when
    // 999 exists does the search start at 000 and take the lowest number not in use.
    unsigned number = largest + 1;
    if (number >= CHAT_DUMP_NUMBERS) {
        number = 0;
        while (number < CHAT_DUMP_NUMBERS && used.test(number))
            ++number;
    }
    if (number >= CHAT_DUMP_NUMBERS) {
        CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, TextEncode(CHAT_TEXT_DUMP_FULL,
                                                               TEXT_PARAM_LITERAL_1, folder,
                                                               TEXT_PARAM_END));
        return false;
    }
    char16_t name[16];
    // The number is at most 999 here, so the name has 9 characters and fits the buffer with its
    // terminator.
    StrPrintf(name, 16, u"zv%03u.txt", number);
    PathAddFilename(path, folder, name, chars);
    return true;
}

} // namespace

void ChatLogCreate()
{
    // A second create keeps the existing log with its lines and queue, but the chat edit state
    // below is reset each time.
    if (!s_log) {
        s_log = new ChatLog;
        EventSetHandler(EVENT_MESSAGE, ChatlogOnEvent, 0);
        s_chatlogHandlerSet = true;
    }
    ChatEditCreate();
}

void ChatLogDestroy()
{
    // Whispers still queued are freed with the log and are not shown. The listener and the sound
    // function are left in place for the next log.
    delete s_log;
    s_log = nullptr;
    if (s_chatlogHandlerSet)
        EventClearHandler(EVENT_MESSAGE, ChatlogOnEvent);
    s_chatlogHandlerSet = false;
    ChatEditDestroy();
}

bool ChatLogIsCreated()
{
    return s_log != nullptr;
}

void ChatLogAdd(const char16_t* text, int32_t commType)
{
    if (!s_log || commType == CHAT_COMM_TYPE_UNLOGGED || !text)
        return;
    ChatLogEntry* entry = new ChatLogEntry{commType, TimeGet(), text};
    // The slot takes ownership and frees the line it held, the one added 512 lines earlier. The
    // pointer stays usable below because the slot now owns the same entry.
    s_log->entries[s_log->head].reset(entry);
    s_log->head = (s_log->head + 1) % CHAT_LOG_LINES;
    // Called after head has moved, so a listener that reads the log finds the new line in it. The
    // text belongs to the log and lives until its slot is reused or the log is destroyed.
    if (s_chatlogListener)
        s_chatlogListener(s_chatlogListenerParam, entry->text.c_str(), entry->commType, entry->time);
}

void ChatLogSetListener(ChatLogListenProc proc, void* param)
{
    s_chatlogListener = proc;
    s_chatlogListenerParam = param;
}

void ChatLogClearListener(void* param)
{
    // The param identifies the owner, so a former listener with another param cannot remove the
    // one that replaced it.
    if (s_chatlogListenerParam != param)
        return;
    s_chatlogListener = nullptr;
    s_chatlogListenerParam = nullptr;
}

const char16_t* ChatLogGetEntry(unsigned* position, int32_t* commType, uint64_t* time)
{
    ASSERT(position && commType);
    // The position is an offset from head and counts empty slots too, so callers must pass it back
    // unchanged. With three lines in a new log the first call skips 509 empty slots and leaves
    // 510. A line added between two calls moves head and shifts what the offsets mean.
    while (s_log && *position < CHAT_LOG_LINES) {
        const ChatLogEntry* entry = s_log->entries[(s_log->head + *position) % CHAT_LOG_LINES].get();
        ++*position;
        if (entry) {
            *commType = entry->commType;
            if (time)
                *time = entry->time;
            return entry->text.c_str();
        }
    }
    *commType = COMM_TYPES;
    if (time)
        *time = 0;
    return nullptr;
}

void ChatLogDump()
{
    if (!s_log)
        return;
    CTextBuffer buffer;
    for (unsigned i = 0; i < CHAT_LOG_LINES; ++i) {
        const ChatLogEntry* entry = s_log->entries[(s_log->head + i) % CHAT_LOG_LINES].get();
        // The range is tested first because ChatGetChannelPref asserts it; a line with a type
        // outside the range counts as visible.
        if (!entry || (entry->commType >= 0 && entry->commType < COMM_TYPES &&
                       ChatIsChannelHidden(entry->commType)))
            continue;
        // All lines are decoded as one text, so a line that is not valid coded text is left out
        // before it reaches the buffer.
        if (!TextValidateCoded(entry->text.c_str()))
            continue;
        TextBufferAppendCoded(&buffer, entry->text.c_str());
        TextBufferAppendId(&buffer, CHATLOG_DUMP_SEPARATOR);
        TextBufferAppendId(&buffer, CHATLOG_DUMP_SEPARATOR);
    }
    // With no visible line there is nothing to decode, and no file number is used up.
    if (!buffer.Count() || !buffer[0])
        return;
    TextDecode(buffer.Ptr(), ChatDumpWrite, nullptr);
}

void ChatDumpWrite(void*, const char16_t* decoded)
{
    char16_t path[MAX_PATH];
    if (!ChatlogDumpPath(path, MAX_PATH))
        return;
    std::u16string text;
    for (const char16_t* p = decoded; *p; ++p) {
        // Line feeds become the carriage return and line feed pair of Windows text files.
        if (*p == u'\n')
            text.push_back(u'\r');
        text.push_back(*p);
    }
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    FileWrite(file, text.c_str(), uint32_t((text.size() + 1) * sizeof(char16_t)));
    HandleClose(file);
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, TextEncode(CHAT_TEXT_DUMP_WRITTEN,
                                                           TEXT_PARAM_LITERAL_1, path,
                                                           TEXT_PARAM_END));
}

void ChatLogEnableWhispers()
{
    ASSERT_MSG(s_log, "s_log");
    // Set before the queue is shown, so a whisper that arrives meanwhile is shown and not queued.
    s_log->deliver = 1;
    std::deque<ChatWhisper> pending;
    // The queue moves into a local, so the loop does not depend on s_log->pending while showing
    // whispers runs other code, and the log's queue is empty from here on.
    pending.swap(s_log->pending);
    for (const ChatWhisper& whisper : pending)
        ChatlogShowWhisper(whisper);
}

void ChatLogQueueWhispers()
{
    if (s_log)
        s_log->deliver = 0;
}

unsigned ChatGetChannelPref(int32_t commType)
{
    ASSERT(commType >= 0 && commType < COMM_TYPES);
    switch (commType) {
        case 0:
            return 4;
        // Types 1 and 11 share flag 9, so they are hidden and shown together.
        case 1:
        case 11:
            return 9;
        case 3:
            return 8;
        case 6:
            return 6;
        case 9:
            return 7;
        case 12:
            return 10;
        default:
            return PREF_FLAGS;
    }
}

int ChatIsChannelHidden(int32_t commType)
{
    const unsigned pref = ChatGetChannelPref(commType);
    // PREF_FLAGS stands for a channel without a flag; it must not reach PrefGetFlag, and such a
    // channel is never hidden.
    return pref < PREF_FLAGS ? PrefGetFlag(pref) : 0;
}

// Passes the raw bytes on without a length check; each handler tests the count before it reads a
// fixed field. Other codes are ignored.
void ChatNotifyHandler(uint32_t code, const void* data, unsigned bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (code) {
        case CHAT_NOTIFY_WHISPER:
            ChatlogOnWhisper(p, bytes);
            break;
        case CHAT_NOTIFY_SERVER_NOTICE:
            ChatlogOnNotice(p, bytes);
            break;
        case CHAT_NOTIFY_STORED_MESSAGE:
            ChatlogOnStoredMessage(p, bytes);
            break;
        case CHAT_NOTIFY_STORED_COUNT:
            ChatlogOnStoredCount(p, bytes);
            break;
        default:
            break;
    }
}

unsigned ChatLogGetQueuedCount()
{
    return s_log ? unsigned(s_log->pending.size()) : 0;
}

void ChatLogSetSoundProc(ChatSoundProc proc)
{
    // Null brings back the default, so s_chatlogSound can be called without a test.
    s_chatlogSound = proc ? proc : ChatlogPlaySound;
}
