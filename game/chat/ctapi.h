// Chat helpers shared by the chat modules.
#pragma once

#include <string>

// Copies a player's display name without its trailing parts: word by word
// (words are runs of non-blank characters), with the blanks before each,
// stopping before the first word that begins with "(" or "[", at the end of
// the source or when destChars - 1 characters are copied. Always
// terminated.
void ChatTrimName(char16_t* dest, const char16_t* source, unsigned destChars);

// A literal text of someone else (a sender's name, a suffix) as the chat
// log's mark-up text takes it: "<quote=N>" and its N UTF-16 units, so that
// none of its characters can open a tag. An empty text stays empty.
std::u16string ChatQuoteText(const char16_t* text);
