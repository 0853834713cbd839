// Chat helpers shared by the chat modules.
#pragma once

// Copies a player's display name without its trailing parts: word by word
// (words are runs of non-blank characters), with the blanks before each,
// stopping before the first word that begins with "(" or "[", at the end of
// the source or when destChars - 1 characters are copied. Always
// terminated.
void ChatTrimName(char16_t* dest, const char16_t* source, unsigned destChars);
