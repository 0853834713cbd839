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
// separated by spaces, an argument that is empty or holds a character the
// command-line parser splits at (blank, tab, CR, LF, U+001A) in double quotes,
// so that the parser reads back exactly the process's arguments. Saved whole
// before the program's entry.
const char16_t* OsGetCommandLine();

// The first argument of the process that the command line cannot carry, or
// null when it carries them all. The parser never reads a double quote as
// part of an argument, so an argument holding one would split into others;
// the line ends before it instead. (The program, the first token, is written
// without its quotes: only its place counts.)
const char16_t* OsGetCommandLineRefused();

// Joins an argument block (each argument followed by a zero byte) into a
// command line as above. Returns the line and, in *refused, the first
// argument it cannot carry or null; both are tracked allocations the caller
// frees.
char16_t* OsBuildCommandLine(const char* block, unsigned bytes, char16_t** refused);
