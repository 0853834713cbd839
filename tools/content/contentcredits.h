// The credits' texts: the departments' headings, their roles, lists of
// invented people's names and the voice cast's role-and-name pairs, in a
// block of string ids nothing else names. The constant tables' credits rows
// (tools/constgen) use these ids.
#pragma once

#include <cstdint>

const uint32_t CREDITS_DEPARTMENTS = 12;
const uint32_t CREDITS_DEPT_VOICES = 10;
const uint32_t CREDITS_NAME_LISTS = 100;
const uint32_t CREDITS_PAIR_LISTS = 20;

const uint32_t CREDITS_TEXT_HEADING = 100101;                                     // 12
const uint32_t CREDITS_TEXT_TITLE = CREDITS_TEXT_HEADING + CREDITS_DEPARTMENTS;   // 2 each
const uint32_t CREDITS_TEXT_NAMES = CREDITS_TEXT_TITLE + 2 * CREDITS_DEPARTMENTS; // 100
const uint32_t CREDITS_TEXT_PAIRS = CREDITS_TEXT_NAMES + CREDITS_NAME_LISTS;      // 20
const uint32_t CREDITS_TEXT_CLOSING = CREDITS_TEXT_PAIRS + CREDITS_PAIR_LISTS;
const uint32_t CREDITS_TEXT_TERM = CREDITS_TEXT_CLOSING + 1;
// The test realm's tournaments: two descriptions and five names.
const uint32_t REALM_TEXT_TOURN_DESCRIPTION_0 = 100260;
const uint32_t REALM_TEXT_TOURN_DESCRIPTION_1 = 100261;
const uint32_t REALM_TEXT_TOURN_NAME_FIRST = 100262;

// The English text of a credits string id; null outside the block.
const char* ContentCreditsText(uint32_t id);
