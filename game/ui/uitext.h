// Text ids that windows of the whole UI share: the empty text, the line
// break, a bare number and a bare text to put together with other texts, the
// captions of the common buttons of message boxes and dialogs, the mark of a
// name or value that is none, the name of no one known, and the chat line of
// a speaker. Constants only; any thread.
#pragma once

#include <cstdint>

// "": the empty text, for a line or caption that shows nothing.
const uint32_t UI_TEXT_EMPTY = 1;
// "\n": a line break, appended between the lines of a text.
const uint32_t UI_TEXT_LINE_BREAK = 2;
// "%num1%": a number alone.
const uint32_t UI_TEXT_NUMBER = 4;
// "%str1%": a text alone (a literal or an already coded text).
const uint32_t UI_TEXT_LITERAL = 8;

const uint32_t UI_TEXT_OK = 23;
const uint32_t UI_TEXT_CANCEL = 24;
const uint32_t UI_TEXT_YES = 25;
const uint32_t UI_TEXT_NO = 26;
// "Back": the button that goes a page or a step back.
const uint32_t UI_TEXT_BACK = 27;
const uint32_t UI_TEXT_CLOSE = 40;

// "-": what stands for a missing name or value.
const uint32_t UI_TEXT_NONE = 3;
// A chat line: the speaker (%str1%, a link) and what was said (%str2%).
const uint32_t UI_TEXT_CHAT_LINE = 1643;
// "No one": the name of an agent or player whose name is not known.
const uint32_t UI_TEXT_NO_NAME = 704;
