// Text at the operating system's boundary. The system's narrow "ANSI" text
// is UTF-8 here: file names, the command line, environment values and system
// messages are UTF-8, and these conversions are the only place where UTF-16
// surrogate pairs and four-byte UTF-8 sequences are joined and split.
#pragma once

#include <cstdint>

// Converts the whole source to UTF-8. When the result does not fit, it is cut
// before the first character that does not fit whole and terminated. Returns
// the bytes written without the terminator; a size of 0 writes nothing.
unsigned StrWideToAnsi(char* dest, const char16_t* source, unsigned destChars);

// Bytes the UTF-8 form of the whole source takes, without the terminator.
unsigned StrWideToAnsiBytes(const char16_t* source);

// Converts UTF-8 to UTF-16 the same way (destChars in 16-bit units). Bytes
// that do not form a valid sequence each become U+FFFD.
unsigned StrAnsiToWide(char16_t* dest, const char* source, unsigned destChars);

// The system's message text for an error number, with line breaks replaced
// by spaces, as wide text.
void OsGetErrorText(int error, char16_t* dest, unsigned chars);

// The process's command line as wide text: the program and its arguments
// separated by spaces, an argument holding blanks in double quotes. Saved
// before the program's entry.
const char16_t* OsGetCommandLine();
