#include "engine/gr/img/imgprec.h"

#include "base/rtl/rtlcore.h"

void ImgPrecCheckTable()
{
    uint32_t offset = 0;
    // Each segment compares its entries with its own rule; the texts name it.
#define CHECK_SEGMENT(RULE, to, from)                                                              \
    for (uint32_t a = 0; a < (1u << from); ++a, ++offset)                                          \
        ASSERT(g_imgPrecTable[offset] == RULE(to, from, a));
    CHECK_SEGMENT(EQ_UP, 5, 4)
    CHECK_SEGMENT(EQ_UP, 6, 4)
    CHECK_SEGMENT(EQ_UP, 8, 4)
    CHECK_SEGMENT(EQ_DN, 4, 5)
    CHECK_SEGMENT(EQ_UP, 6, 5)
    CHECK_SEGMENT(EQ_UP, 8, 5)
    CHECK_SEGMENT(EQ_DN, 4, 6)
    CHECK_SEGMENT(EQ_DN, 5, 6)
    CHECK_SEGMENT(EQ_UP, 8, 6)
    CHECK_SEGMENT(EQ_DN, 4, 8)
    CHECK_SEGMENT(EQ_DN, 5, 8)
    CHECK_SEGMENT(EQ_DN, 6, 8)
#undef CHECK_SEGMENT
    ASSERT(offset == IMG_PREC_TABLE_ENTRIES);
}

extern const uint8_t g_imgPrecAnchor;
const uint8_t g_imgPrecAnchor = 0;

namespace {
// Checks the table once, during static initialisation.
struct CPrecTableCheck
{
    CPrecTableCheck() { ImgPrecCheckTable(); }
};
const CPrecTableCheck s_precTableCheck;
} // namespace
