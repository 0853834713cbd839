// Exact conversions of a colour channel between the widths 4, 5, 6 and 8
// bits. Widening replicates the top bits into the new low bits; narrowing
// inverts widening exactly. Every converter, coder and filter of the image
// library shares the one table.
#pragma once

#include <cstdint>

// Widening by bit replication: the largest value of one width maps to the
// largest value of the other.
constexpr uint32_t EQ_UP(uint32_t to, uint32_t from, uint32_t a)
{
    return (a << (to - from)) | (a >> (2 * from - to));
}

// Narrowing; EQ_DN(n, m, EQ_UP(m, n, x)) == x for every x of n bits.
constexpr uint32_t EQ_DN(uint32_t to, uint32_t from, uint32_t a)
{
    return (a - (a >> to) + (1u << (from - to - 1))) >> (from - to);
}

// First entry of each segment of g_imgPrecTable, named (to, from).
const uint32_t IMG_PREC_UP_5_4 = 0;
const uint32_t IMG_PREC_UP_6_4 = 16;
const uint32_t IMG_PREC_UP_8_4 = 32;
const uint32_t IMG_PREC_DN_4_5 = 48;
const uint32_t IMG_PREC_UP_6_5 = 80;
const uint32_t IMG_PREC_UP_8_5 = 112;
const uint32_t IMG_PREC_DN_4_6 = 144;
const uint32_t IMG_PREC_DN_5_6 = 208;
const uint32_t IMG_PREC_UP_8_6 = 272;
const uint32_t IMG_PREC_DN_4_8 = 336;
const uint32_t IMG_PREC_DN_5_8 = 592;
const uint32_t IMG_PREC_DN_6_8 = 848;
const uint32_t IMG_PREC_TABLE_ENTRIES = 1104;

struct ImgPrecTable
{
    uint32_t m_entries[IMG_PREC_TABLE_ENTRIES];
    constexpr uint32_t operator[](uint32_t index) const { return m_entries[index]; }
};

// Lays the twelve segments out in their order.
constexpr ImgPrecTable ImgPrecBuildTable()
{
    ImgPrecTable t{};
    uint32_t i = 0;
    const struct
    {
        bool up;
        uint32_t to, from;
    } segments[] = {{true, 5, 4}, {true, 6, 4},  {true, 8, 4},  {false, 4, 5},
                    {true, 6, 5}, {true, 8, 5},  {false, 4, 6}, {false, 5, 6},
                    {true, 8, 6}, {false, 4, 8}, {false, 5, 8}, {false, 6, 8}};
    for (const auto& s : segments)
        for (uint32_t a = 0; a < (1u << s.from); ++a)
            t.m_entries[i++] = s.up ? EQ_UP(s.to, s.from, a) : EQ_DN(s.to, s.from, a);
    return t;
}

// Twelve segments, one per ordered pair of different widths, by source
// width and then destination width; entry (segment start + a) converts a.
// Built into the program as read-only data.
inline constexpr ImgPrecTable g_imgPrecTable = ImgPrecBuildTable();

// The start-up check of the table against its two rules; runs once before
// main and may be run again (it only reads).
void ImgPrecCheckTable();
