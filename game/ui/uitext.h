// Text ids that windows of the whole UI share: the empty text, the line
// break, a bare number and a bare text and the other pieces to put together
// with other texts, the captions of the common buttons of message boxes,
// dialogs and windows, the mark of a name or value that is none, the name of
// no one known, the chat line of a speaker, and the labels, refusals and
// names that windows of several folders show alike. Constants only; any
// thread.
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
// "-%num1%": a negative number, given its magnitude.
const uint32_t UI_TEXT_NEGATIVE_NUMBER = 5;
// "\n" (another text than UI_TEXT_LINE_BREAK): the break before a further
// paragraph of a description.
const uint32_t UI_TEXT_PARAGRAPH = 7;
// ", ": put between the entries of a list in a line.
const uint32_t UI_TEXT_LIST_SEPARATOR = 9;
// "%str1% (%str2%)": a text with a remark in brackets after it.
const uint32_t UI_TEXT_BRACKETED = 2067;
// The gender markers that pick a character's feminine or masculine word
// forms in the texts after them.
const uint32_t UI_TEXT_FEMININE = 10;
const uint32_t UI_TEXT_MASCULINE = 11;

const uint32_t UI_TEXT_OK = 23;
const uint32_t UI_TEXT_CANCEL = 24;
const uint32_t UI_TEXT_YES = 25;
const uint32_t UI_TEXT_NO = 26;
// "Back": the button that goes a page or a step back.
const uint32_t UI_TEXT_BACK = 27;
const uint32_t UI_TEXT_CLOSE = 40;
// "Next": the button that goes a page or a step on.
const uint32_t UI_TEXT_NEXT = 28;
// "OK" (another text than UI_TEXT_OK): the button that accepts what a window
// has set up (a district, a trade, a guild's name or tabard).
const uint32_t UI_TEXT_ACCEPT = 35;
// "Submit": the button that sends what was typed in.
const uint32_t UI_TEXT_SUBMIT = 31;
// "Random": the button that picks a look at random.
const uint32_t UI_TEXT_RANDOM = 34;
// "Travel": the button that travels to the chosen place.
const uint32_t UI_TEXT_TRAVEL = 687;
// "Enter Mission": the button that starts the chosen mission.
const uint32_t UI_TEXT_ENTER_MISSION = 31436;
// "Return": the button that travels back out of the guild hall.
const uint32_t UI_TEXT_RETURN = 512;
// "Options": the options dialog's name, also on the button that opens it.
const uint32_t UI_TEXT_OPTIONS = 1345;
// "Loading...": shown while what a window shows is still loading.
const uint32_t UI_TEXT_LOADING = 684;

// "-": what stands for a missing name or value.
const uint32_t UI_TEXT_NONE = 3;
// A chat line: the speaker (%str1%, a link) and what was said (%str2%).
const uint32_t UI_TEXT_CHAT_LINE = 1643;
// "No one": the name of an agent or player whose name is not known.
const uint32_t UI_TEXT_NO_NAME = 704;
// "None": the word for a value there is none of (no faction, no rank).
const uint32_t UI_TEXT_NONE_WORD = 537;

// The account windows' texts: the label of the password field, the button
// that logs in, and the refusal of an address that is not an e-mail address
// (%str1%: the address marked up).
const uint32_t UI_TEXT_PASSWORD = 172;
const uint32_t UI_TEXT_LOG_IN = 173;
const uint32_t UI_TEXT_BAD_ADDRESS = 1276;
// "No country": the first entry of a country list.
const uint32_t UI_TEXT_NO_COUNTRY = 79;
// The refusal of a language that needs the store's content (%str1%: the
// language's name, where it is given).
const uint32_t UI_TEXT_LANGUAGE_NEEDS_STORE = 40930;
// The rename dialogs' buttons and the labels of the current and the new
// name.
const uint32_t UI_TEXT_RENAME = 445;
const uint32_t UI_TEXT_RENAME_CANCEL = 444;
const uint32_t UI_TEXT_CURRENT_NAME = 87531;
const uint32_t UI_TEXT_NEW_NAME = 87532;

// A guild's name with its tag in brackets (%str1%, %str2%).
const uint32_t UI_TEXT_GUILD_NAME = 510;
// "Guild Hall": the guild's own place.
const uint32_t UI_TEXT_GUILD_HALL = 511;
// A character's two professions, primary and secondary (%str1%/%str2%).
const uint32_t UI_TEXT_PROFESSION_PAIR = 767;
// A window's title with the agent it shows (%str1%: %str2%).
const uint32_t UI_TEXT_TITLE_AGENT = 51772;
// The name of an agent's skill list (%str1%'s skills).
const uint32_t UI_TEXT_OWN_SKILLS = 44160;
// The upgrades of an item kind (%str1% Upgrades).
const uint32_t UI_TEXT_UPGRADES = 54505;
// "Any named item": the item kind that stands for every named item.
const uint32_t UI_TEXT_ANY_NAMED_ITEM = 39906;
