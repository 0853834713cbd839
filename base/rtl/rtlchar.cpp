// Character classes of the name and chat-text rules.
#include "base/rtl/rtlstr.h"

namespace {

struct CCharRange
{
    char16_t m_first;
    char16_t m_last;
};

// Sorted, disjoint script ranges; the index is the script number.
const CCharRange s_scripts[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

const CCharRange s_letters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

// Index of the first range whose upper bound is not below ch, when ch lies
// in it; else -1.
template <unsigned N>
int FindRange(const CCharRange (&ranges)[N], char16_t ch)
{
    unsigned lo = 0;
    unsigned hi = N;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (ranges[mid].m_last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < N && ch >= ranges[lo].m_first) ? int(lo) : -1;
}

} // namespace

bool CharIsLetter(char16_t ch)
{
    return FindRange(s_letters, ch) >= 0;
}

int CharScriptOf(char16_t ch)
{
    return FindRange(s_scripts, ch);
}
