// The chat filter: suppresses whole lines (empties them) and censors words
// (overwrites them with "-") in text of other players before it is shown.
// Three sources in a fixed order: the built-in word table, the player's own
// "ChatFilter.ini" in the user-data folder, and, when the chat filter level
// is not 0, the word lists of the log-in server's message-of-the-day file.
// Runs on the thread of the client's event context.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Word list: entries of {mode character, the word, 0}, the list ending with
// one more 0. Mode "w": the word must stand alone; "a": anywhere.
const char16_t CHAT_FILTER_MODE_WORD = u'w';
const char16_t CHAT_FILTER_MODE_ANY = u'a';

// The user's file, its section, and how often its stamp is read.
#define CHAT_FILTER_FILE_NAME u"ChatFilter.ini"
#define CHAT_FILTER_SECTION u"ChatFilter"
const uint32_t CHAT_FILTER_CHECK_MS = 1000;

// Limits on a filter file: a larger file or one with more words than this
// is logged and counts as no list; longer words are skipped.
const unsigned CHAT_FILTER_FILE_MAX_BYTES = 1024 * 1024;
const unsigned CHAT_FILTER_MAX_WORDS = 8192;
const unsigned CHAT_FILTER_MAX_WORD_CHARS = 256;

// Filters the terminated text in place at a filter level (0 to 3, the
// player's preference). 1 when the last stage that ran suppressed the text;
// callers that need to know whether the line is gone test for empty text.
int ChatFilterText(char16_t* text, unsigned level);

// Appends the words of a filter file's section to the two lists (without
// their final 0). False when the file could not be read as a filter file
// (missing, too large, not a profile, too many words): the lists are then
// left as they were. A server file that fails is logged.
bool ChatFilterLoadFile(const char16_t* path, TArray<char16_t>* censorList,
                        TArray<char16_t>* suppressList, bool serverFile);
// The same for a file's text held in memory (UTF-16, terminated, with or
// without its byte-order mark).
bool ChatFilterLoadText(const char16_t* text, TArray<char16_t>* censorList,
                        TArray<char16_t>* suppressList);
// Applies one finished list (it holds at least its final 0); 1 when a
// suppress list emptied the text.
int ChatFilterApply(char16_t* text, const char16_t* list, bool censor);

// Forgets both loaded file sources (tests; the next call loads again).
void ChatFilterReset();
