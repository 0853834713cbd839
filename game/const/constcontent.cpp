// The account's content catalogue and the account value table.
#include "game/const/constcontent.h"

namespace {

// Territory bits: 0 America, 1 Korea, 2 Europe, 3 the traditional-Chinese
// territory, 4 Japan, 5 and 6 the mainland-Chinese territories.
const uint32_t CONTENT_ASIA = 0x7A;
const uint32_t CONTENT_WEST = 0x05;

// Table 0: add-ons and extras; table 1: the campaigns; table 2: promotions
// that are never listed; table 3: extras of some account types.
const ConstContentRow s_table0[45] = {
    {0, 0, 1, 1, 126001},
    {0, 0, 2, 2, 126002},
    {0, 0, 3, 3, 126003},
    {CONTENT_WEST, 0, 4, 1, 126004},
    {CONTENT_ASIA, 0, 5, 1, 126005},
    {0, 0, 6, 4, 126006},
    {0, 0, 7, 4, 126007},
    {0, 0, 8, 4, 126008},
    {0, 0x1000, 9, 1, 126009},
    {0, 0x1000, 10, 2, 126010},
    {0, 0x0400, 11, 3, 126011},
    {0, 0, 12, 5, 126012},
    {0, 0, 13, 5, 126013},
    {0, 0, 14, 5, 126014},
    {0, 0, 15, 5, 126015},
    {0, 0, CONST_CONTENT_HIDDEN, 1, 126016},
    {0, 0, 17, 1, 126017},
    {0, 0, 18, 2, 126018},
    {0, 0, 19, 3, 126019},
    {0, 0, 20, 4, 126020},
    {0, 0, 21, 5, 126021},
    {CONTENT_WEST, 0, 22, 1, 126022},
    {CONTENT_WEST, 0, 23, 2, 126023},
    {CONTENT_WEST, 0, 24, 3, 126024},
    {CONTENT_ASIA, 0, 25, 1, 126025},
    {CONTENT_ASIA, 0, 26, 2, 126026},
    {CONTENT_ASIA, 0, 27, 3, 126027},
    {0, 0x0100, 28, 4, 126028},
    {0, 0x0100, 29, 5, 126029},
    {0, 0, 30, 1, 126030},
    {0, 0, 31, 2, 126031},
    {0, 0, 32, 3, 126032},
    {0, 0, 33, 4, 126033},
    {0, 0, 34, 5, 126034},
    {0, 0, 35, 1, 126035},
    {0, 0, 36, 2, 126036},
    {0, 0, 37, 3, 126037},
    {0, 0, 38, 4, 126038},
    {0, 0, 39, 5, 126039},
    {0, 0, 40, 1, 126040},
    {0, 0, 41, 2, 126041},
    {0, 0, 42, 3, 126042},
    {0, 0, 43, 4, 126043},
    {0, 0, 44, 5, 126044},
    {0, 0, CONST_CONTENT_HIDDEN, 5, 126045},
};
const ConstContentRow s_table1[5] = {
    {0, 0, 1, 1, 126101},
    {0, 0, 2, 2, 126102},
    {0, 0, 3, 3, 126103},
    {0, 0, 4, 4, 126104},
    {CONTENT_WEST, 0x1000, 5, 5, 126105},
};
const ConstContentRow s_table2[3] = {
    {0, 0, CONST_CONTENT_HIDDEN, 1, 126201},
    {0, 0, CONST_CONTENT_HIDDEN, 2, 126202},
    {0, 0, CONST_CONTENT_HIDDEN, 3, 126203},
};
const ConstContentRow s_table3[10] = {
    {0, 0x0100, 1, 1, 126301},       {0, 0x0200, 2, 2, 126302},       {0, 0x0010, 3, 3, 126303},
    {0, 0x2000, 4, 4, 126304},       {0, 0x0400, 5, 5, 126305},       {0, 0x1400, 6, 1, 126306},
    {CONTENT_ASIA, 0, 7, 2, 126307}, {CONTENT_WEST, 0, 8, 3, 126308}, {0, 0x0200, 9, 4, 126309},
    {0, 0x0010, 10, 5, 126310},
};

struct ContentTable
{
    const ConstContentRow* rows;
    unsigned count;
};
const ContentTable s_tables[CONST_CONTENT_TABLES] = {
    {s_table0, 45}, {s_table1, 5}, {s_table2, 3}, {s_table3, 10}};

// 83 of the 134 keys have a line; keys 1 and 2 show their value.
ConstAccountValueRow s_values[CONST_ACCOUNT_VALUES + 1];
bool s_valuesBuilt = false;

void ContentBuildValues()
{
    if (s_valuesBuilt)
        return;
    unsigned lines = 0;
    for (unsigned key = 1; key <= CONST_ACCOUNT_VALUES && lines < 83; ++key) {
        if (key > 2 && key % 5 == 0 && lines + (CONST_ACCOUNT_VALUES - key) >= 83)
            continue; // keys without a line
        s_values[key] = ConstAccountValueRow{127000 + key, key <= 2};
        ++lines;
    }
    s_valuesBuilt = true;
}

} // namespace

const ConstContentRow* ConstContentGet(unsigned table, unsigned* count)
{
    if (table >= CONST_CONTENT_TABLES) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = s_tables[table].count;
    return s_tables[table].rows;
}

const ConstAccountValueRow* ConstAccountValueGet(unsigned key)
{
    if (key < 1 || key > CONST_ACCOUNT_VALUES)
        return nullptr;
    ContentBuildValues();
    return &s_values[key];
}
