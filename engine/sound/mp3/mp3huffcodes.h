// The Huffman code words of Layer III (the spectral decoder builds its look-up
// tables from them).
#pragma once

#include <cstdint>

const unsigned MP3_HUFF_PAIR_TABLES = 32; // chosen by table_select
const unsigned MP3_HUFF_COUNT1_A = 32;    // count1table_select 0
const unsigned MP3_HUFF_COUNT1_B = 33;    // count1table_select 1
const unsigned MP3_HUFF_TABLES = 34;

// The code of one table: `size` values per dimension, so size * size words for
// a pair table (index x * size + y) and 16 for a count1 table. A table without
// codes (table 0) has null arrays.
struct Mp3HuffCode {
    const uint16_t* codes;
    const uint8_t* lengths;
    uint8_t size;
};

const Mp3HuffCode* Mp3GetHuffCode(unsigned table);
unsigned Mp3GetLinbits(unsigned table);
