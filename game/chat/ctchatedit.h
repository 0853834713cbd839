// The chat edit line state: what the chat window's message line and
// whisper-name line need to survive a rebuild of the game view and to offer
// history and completion: the sent-line history with its browse cursor, the
// unfinished text of both lines, the names recently whispered with, and the
// set of names offered for whisper-name completion. Module state for the
// whole process, reset by ChatLogCreate and ChatLogDestroy. Runs on the
// thread of the client's event context.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

const unsigned CHAT_EDIT_HISTORY_MAX = 50;
const unsigned CHAT_EDIT_WHISPER_NAMES = 8;
const unsigned CHAT_EDIT_NAME_CHARS = 20;
// The coded text each completion candidate is (literal parameter 7: a name).
const uint32_t CHAT_EDIT_CANDIDATE_TEXT = 8;

// UI message: the candidate set changed (const ChatEditCandidates*).
const uint32_t CHAT_EDIT_UI_MSG_CANDIDATES = 0x1000007d;

struct ChatEditCandidates
{
    const char16_t* words; // coded texts, each with its terminator
    unsigned capacity;
    unsigned count; // words
};

void ChatEditActivate();
void ChatEditDeactivate();

// Records a sent line (not empty).
void ChatEditHistoryAdd(const char16_t* text);
// Browse the history: the text of the entry reached, or null.
const char16_t* ChatEditHistoryOlder();
const char16_t* ChatEditHistoryNewer();
// Ends browsing.
void ChatEditHistoryReset();

// While active: makes the name the most recent whisper name.
void ChatEditAddWhisperName(const char16_t* name);
// The most recent whisper name, or null.
const char16_t* ChatEditGetLastWhisperName();

void ChatEditSaveMessageFragment(const char16_t* text, uint32_t hadFocus);
void ChatEditSaveWhisperFragment(const char16_t* text, uint32_t hadFocus);
// Copy the saved text with its terminator and its had-focus flag.
void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus);
void ChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus);

void ChatEditGetCandidates(TArray<char16_t>* out);
// Rebuilds the candidate set now (while active); broadcasts it when it
// changed.
void ChatEditRebuild();

// The handler of the network client's notifications: the friend updates
// (38) and statuses (44) rebuild the candidate set.
void ChatEditNotifyHandler(uint32_t code, const void* data, unsigned bytes);

// Called by ChatLogCreate (empty state, candidates rebuilt, handler
// registered) and ChatLogDestroy (freed, fragments without content,
// handler unregistered).
void ChatEditCreate();
void ChatEditDestroy();

// Tests and tools watch the chat modules' UI messages here.
typedef void (*ChatUiObserver)(uint32_t msgId, const void* data);
void ChatSetUiObserver(ChatUiObserver observer);
// Broadcasts a UI message of the chat modules.
void ChatBroadcast(uint32_t msgId, const void* data);
