// The account's content catalogue: four tables of the game's campaigns and
// add-ons (45, 5, 3 and 10 rows) that the account content page filters by
// territory and account type, and the account value table (keys 1 to 134)
// that names the account's extra features.
#pragma once

#include <cstdint>

const unsigned CONST_CONTENT_TABLES = 4;
// A first value of exactly this marks a row that is never listed.
const uint64_t CONST_CONTENT_HIDDEN = uint64_t(1) << 62;

struct ConstContentRow
{
    uint32_t territoryMask; // 0: every territory; else bit t for territory t
    uint32_t typeMask;      // 0: every account type; else bit k for type k
    uint64_t value;
    uint32_t chapter; // its name is the line's coded parameter
    uint32_t text;    // the line's string
};
// The rows of a table (null and 0 rows past the last table).
const ConstContentRow* ConstContentGet(unsigned table, unsigned* count);

const unsigned CONST_ACCOUNT_VALUES = 134;
struct ConstAccountValueRow
{
    uint32_t text;   // 0: not listed
    bool withNumber; // the line shows the value as a number
};
// The row of key 1 to CONST_ACCOUNT_VALUES; null for other keys.
const ConstAccountValueRow* ConstAccountValueGet(unsigned key);
