// The account's content catalogue and the account value table.
#include "game/const/constcontent.h"

namespace {

// Territory bits: 0 America, 1 Korea, 2 Europe, 3 the traditional-Chinese
// territory, 4 Japan, 5 and 6 the mainland-Chinese territories.
const uint32_t CONTENT_ASIA = 0x7A;
const uint32_t CONTENT_WEST = 0x05;

// Table 0: add-ons and extras; table 1: the campaigns; table 2: promotions
// that are never listed; table 3: extras of some account types. Their lines
// are strings of the text table (below its end, CONST_TEXT_NONE).
const ConstContentRow s_table0[45] = {
    {0, 0, 1, 1, 100001},
    {0, 0, 2, 2, 100002},
    {0, 0, 3, 3, 100003},
    {CONTENT_WEST, 0, 4, 1, 100004},
    {CONTENT_ASIA, 0, 5, 1, 100005},
    {0, 0, 6, 4, 100006},
    {0, 0, 7, 4, 100007},
    {0, 0, 8, 4, 100008},
    {0, 0x1000, 9, 1, 100009},
    {0, 0x1000, 10, 2, 100010},
    {0, 0x0400, 11, 3, 100011},
    {0, 0, 12, 5, 100012},
    {0, 0, 13, 5, 100013},
    {0, 0, 14, 5, 100014},
    {0, 0, 15, 5, 100015},
    {0, 0, CONST_CONTENT_HIDDEN, 1, 100016},
    {0, 0, 17, 1, 100017},
    {0, 0, 18, 2, 100018},
    {0, 0, 19, 3, 100019},
    {0, 0, 20, 4, 100020},
    {0, 0, 21, 5, 100021},
    {CONTENT_WEST, 0, 22, 1, 100022},
    {CONTENT_WEST, 0, 23, 2, 100023},
    {CONTENT_WEST, 0, 24, 3, 100024},
    {CONTENT_ASIA, 0, 25, 1, 100025},
    {CONTENT_ASIA, 0, 26, 2, 100026},
    {CONTENT_ASIA, 0, 27, 3, 100027},
    {0, 0x0100, 28, 4, 100028},
    {0, 0x0100, 29, 5, 100029},
    {0, 0, 30, 1, 100030},
    {0, 0, 31, 2, 100031},
    {0, 0, 32, 3, 100032},
    {0, 0, 33, 4, 100033},
    {0, 0, 34, 5, 100034},
    {0, 0, 35, 1, 100035},
    {0, 0, 36, 2, 100036},
    {0, 0, 37, 3, 100037},
    {0, 0, 38, 4, 100038},
    {0, 0, 39, 5, 100039},
    {0, 0, 40, 1, 100040},
    {0, 0, 41, 2, 100041},
    {0, 0, 42, 3, 100042},
    {0, 0, 43, 4, 100043},
    {0, 0, 44, 5, 100044},
    {0, 0, CONST_CONTENT_HIDDEN, 5, 100045},
};
const ConstContentRow s_table1[5] = {
    {0, 0, 1, 1, 100046},
    {0, 0, 2, 2, 100047},
    {0, 0, 3, 3, 100048},
    {0, 0, 4, 4, 100049},
    {CONTENT_WEST, 0x1000, 5, 5, 100050},
};
const ConstContentRow s_table2[3] = {
    {0, 0, CONST_CONTENT_HIDDEN, 1, 100051},
    {0, 0, CONST_CONTENT_HIDDEN, 2, 100052},
    {0, 0, CONST_CONTENT_HIDDEN, 3, 100053},
};
const ConstContentRow s_table3[10] = {
    {0, 0x0100, 1, 1, 100087},       {0, 0x0200, 2, 2, 100088},       {0, 0x0010, 3, 3, 100089},
    {0, 0x2000, 4, 4, 100090},       {0, 0x0400, 5, 5, 100091},       {0, 0x1400, 6, 1, 100092},
    {CONTENT_ASIA, 0, 7, 2, 100093}, {CONTENT_WEST, 0, 8, 3, 100094}, {0, 0x0200, 9, 4, 100095},
    {0, 0x0010, 10, 5, 100096},
};

struct ContentTable
{
    const ConstContentRow* rows;
    unsigned count;
};
const ContentTable s_tables[CONST_CONTENT_TABLES] = {
    {s_table0, 45}, {s_table1, 5}, {s_table2, 3}, {s_table3, 10}};

// 83 of the 134 keys have a line; keys 1 and 2 show their value. Key k's
// line is string CONTENT_VALUE_TEXT_FIRST + k.
const uint32_t CONTENT_VALUE_TEXT_FIRST = 100100;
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
        s_values[key] = ConstAccountValueRow{CONTENT_VALUE_TEXT_FIRST + key, key <= 2};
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
