// The chat log: the last 512 lines shown in chat (coded texts with their
// channel and time), the dump of the log into a numbered UTF-16 text file
// in the user-data folder, and the chat notifications of the log-in server
// (whispers, server notices, stored-message notices). Whispers wait in a
// queue until the game view shows them; the whisper sound plays once per
// conversation (a sender silent for three minutes starts a new one). Runs
// on the thread of the client's event context.
#pragma once

#include <cstdint>

const unsigned CHAT_LOG_LINES = 512;
// Comm types: below COMM_TYPES (comm client); 7 is never logged.
const int32_t CHAT_COMM_TYPE_UNLOGGED = 7;
const int32_t CHAT_COMM_TYPE_NOTICE = 10;
const int32_t CHAT_COMM_TYPE_WHISPER = 14;

// Notifications of the network client.
const uint32_t CHAT_NOTIFY_WHISPER = 45;
const uint32_t CHAT_NOTIFY_SERVER_NOTICE = 46;
const uint32_t CHAT_NOTIFY_STORED_MESSAGE = 48;
const uint32_t CHAT_NOTIFY_STORED_COUNT = 50;

// Coded texts.
const uint32_t CHAT_TEXT_DUMP_WRITTEN = 37650;
const uint32_t CHAT_TEXT_DUMP_FULL = 37651;
const uint32_t CHAT_TEXT_WHISPER = 1645;
const uint32_t CHAT_TEXT_NOTICE_118 = 1917;
const uint32_t CHAT_TEXT_STORED_MESSAGE = 1891;
const uint32_t CHAT_TEXT_STORED_COUNT = 1892;
const uint32_t CHAT_TEXT_STORED_MANY = 1926;
const uint32_t CHAT_STORED_MANY = 30;

// UI message of notice 231 ({0, 0, 1}).
const uint32_t CHAT_UI_MSG_NOTICE_231 = 0x10000146;

// The whisper sound and its rule.
const uint32_t CHAT_WHISPER_SOUND_FILE = 152357;
const uint32_t CHAT_WHISPER_SOUND_FLAGS = 0x40;
const uint32_t CHAT_WHISPER_QUIET_MS = 180000;
// Preference flag: whispers only from party members and friends.
const unsigned CHAT_PREF_WHISPER_FRIENDS_ONLY = 85;
// The most whispers waiting; the oldest is dropped for a new one.
const unsigned CHAT_WHISPER_QUEUE_MAX = 200;
// Notice 123 starts a log-in at most this often.
const uint32_t CHAT_RELOGIN_INTERVAL_MS = 60000;

// The dump folder below the user-data folder and its file names.
#define CHAT_DUMP_FOLDER u"ChatDumps"
const unsigned CHAT_DUMP_NUMBERS = 1000;

// ChatLogCreate makes the log (and resets the chat edit state); the UI
// root calls it when it builds the game UI. ChatLogDestroy frees it; every
// log operation is then a no-op.
void ChatLogCreate();
void ChatLogDestroy();
// Whether the log exists (between ChatLogCreate and ChatLogDestroy).
bool ChatLogIsCreated();
// Adds a coded text line; comm type 7 is not logged.
void ChatLogAdd(const char16_t* text, int32_t commType);
// The lines from the oldest: *position starts at 0; null after the last
// (comm type COMM_TYPES, time 0).
const char16_t* ChatLogGetEntry(unsigned* position, int32_t* commType, uint64_t* time);
// Called after each line the log takes, with the line as stored: the chat
// window's log shows them. One listener at a time; ChatLogClearListener
// removes it when the param is the listener's.
typedef void (*ChatLogListenProc)(void* param, const char16_t* text, int32_t commType,
                                  uint64_t time);
void ChatLogSetListener(ChatLogListenProc proc, void* param);
void ChatLogClearListener(void* param);
// Writes the lines of the shown channels to the next "zv%03u.txt".
void ChatLogDump();
// Whisper delivery: shows the queued whispers in order and every later one
// at once; or queues them again.
void ChatLogEnableWhispers();
void ChatLogQueueWhispers();

// The preference flag that hides a channel (PREF_FLAGS: none) and its value.
unsigned ChatGetChannelPref(int32_t commType);
int ChatIsChannelHidden(int32_t commType);

// The handler of the network client's chat notifications.
void ChatNotifyHandler(uint32_t code, const void* data, unsigned bytes);

// Writes decoded dump text to the next free "zv%03u.txt" of the dump
// folder (the dump's result function).
void ChatDumpWrite(void* param, const char16_t* decoded);

// Whispers waiting for delivery (tests and tools).
unsigned ChatLogGetQueuedCount();
// What plays the whisper sound (the sound engine's SndPlay; tests listen).
typedef void (*ChatSoundProc)(const char16_t* fileName, uint32_t flags);
void ChatLogSetSoundProc(ChatSoundProc proc);
