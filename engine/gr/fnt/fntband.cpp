// Band layout of a text image and the quads that show its bands.
#include "engine/gr/fnt/fntband.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlmath.h"

namespace {

// Cuts a text image down to its clip window, splits that window into bands, packs the bands onto
// pages of at most 256 x 256 and builds one quad per band. CFontBand::Init finds the window and
// has Resize size the coverage buffer; GetBand, GetPageLayout and GetBandPlace then just read that
// state, so Init has to run for the text first. GetPageLayout counts bands on its own, and its
// count must agree with the bands GetBand yields. FontBuildBandGeometry joins all three into
// positions and texture coordinates.
uint32_t Pow2Ceil(uint32_t v)
{
    // Zero and one give 1; 5 runs through 1, 2, 4 and gives 8.
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

uint32_t Log2(uint32_t v)
{
    return MathHighBitPos(v);
}

// The float helpers are fatal outside their range; a far-off clip edge only
// has to land beyond the text.
float ClampForUnsigned(float v)
{
    return std::min(std::max(v, 0.0f), float(0x3FFFFF));
}

} // namespace

void CFontBand::Init(float worldHeight, float x, float y, const FontClipRect& clip,
                     uint32_t textWidth, uint32_t textHeight)
{
    m_bandDims = {4, 4};
    m_left = m_top = m_right = m_bottom = 0;
    const float w = float(textWidth);
    const float h = float(textHeight);
    const float wd = textHeight ? worldHeight * w / h : 0.0f;
    if (textWidth && textHeight && worldHeight != 0.0f && wd != 0.0f) {
        m_right = textWidth;
        m_bottom = textHeight;
        // A 100 x 20 text drawn 10 units high has wd = 50; a clip edge 5 units into it cuts 5 *
        // 100 / 50 = 10 columns.
        if (x < clip.x0)
            m_left = MathFloorToUnsigned(ClampForUnsigned((clip.x0 - x) * w / wd));
        if (x + wd > clip.x1)
            m_right = MathCeilToUnsigned(ClampForUnsigned(w * std::max(0.0f, clip.x1 - x) / wd));
        if (y < clip.y0) {
            const uint32_t cut =
                MathFloorToUnsigned(ClampForUnsigned((clip.y0 - y) * h / worldHeight));
            m_bottom = cut >= textHeight ? 0 : textHeight - cut;
        }
        if (y + worldHeight > clip.y1)
            m_top = MathFloorToUnsigned(
                ClampForUnsigned((y + worldHeight - clip.y1) * h / worldHeight));
        if (m_left >= m_right || m_top >= m_bottom)
            m_left = m_top = m_right = m_bottom = 0;
    }
    Resize(true);
}

// The two extra columns are the margins GetBand adds on either side of the text. With levels, a
// 100 x 20 window becomes 102 x 21, then 128 x 32 with 8 levels; without, the size is not rounded
// or capped at 256 and there is one level. Calling it again drops the earlier buffer and level
// pointers.
uint32_t CFontBand::Resize(bool levels)
{
    uint32_t width = m_right - m_left + 2;
    uint32_t height = m_bottom - m_top + 1;
    if (levels) {
        width = std::max(Pow2Ceil(std::min(width, FONT_MAX_CX)), 4u);
        height = std::max(Pow2Ceil(std::min(height, FONT_MAX_CY)), 4u);
        m_levelCount = std::max(Log2(width), Log2(height)) + 1;
    } else {
        width = std::max(width, 4u);
        height = std::max(height, 4u);
        m_levelCount = 1;
    }
    m_bandDims = {width, height};
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < m_levelCount; ++i)
        bytes += std::max(width >> i, 1u) * std::max(height >> i, 1u);
    m_buffer.Clear();
    m_buffer.SetCount(bytes);
    m_levels.Clear();
    m_levels.SetCount(m_levelCount);
    // The level pointers point into m_buffer, so they are taken after SetCount has sized it.
    uint32_t at = 0;
    for (uint32_t i = 0; i < m_levelCount; ++i) {
        m_levels[i] = m_buffer.Ptr() + at;
        at += std::max(width >> i, 1u) * std::max(height >> i, 1u);
    }
    return m_levelCount;
}

// Bands start m_bandDims.x - 1 apart, and neighbouring windows share one column, at nextLeft. A
// 300 wide text in 256 wide bands gives the windows -1 to 255 and 254 to 301; the second needs 47
// columns and gets a 64 wide band. Returns 0 once i lies past the text.
int CFontBand::GetBand(uint32_t i, FontDims* bandSize, FontBandWindow* window,
                       int32_t* nextLeft) const
{
    const int64_t a = int64_t(m_left) + int64_t(i) * (int64_t(m_bandDims.x) - 1);
    const int64_t right = m_right;
    if (a >= right + 1)
        return 0;
    int64_t bandRight;
    if (a + m_bandDims.x < right + 3) {
        bandRight = a + m_bandDims.x - 1;
        *bandSize = m_bandDims;
    } else {
        bandRight = right + 1;
        *bandSize = {std::max(Pow2Ceil(uint32_t(right - a + 2)), 4u), m_bandDims.y};
    }
    *window = {int32_t(a - 1), int32_t(m_top), int32_t(bandRight), int32_t(m_bottom)};
    *nextLeft = int32_t(bandRight - 1);
    return 1;
}

uint32_t CFontBand::GetPageLayout(uint32_t* pageCount, FontDims* fullPage, FontDims* lastPage,
                                  uint32_t* fullLevels, uint32_t* lastLevels) const
{
    const uint32_t bandHeight = m_bandDims.y;
    // Bands must fill a page exactly, which holds for the power-of-two heights of Resize(true).
    const uint32_t perPage = FONT_MAX_CY / bandHeight;
    ASSERT_MSG(perPage * bandHeight == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    const uint32_t w = m_right - m_left;
    // A text clipped away entirely still renders one empty band.
    const uint32_t bands = std::max((w + 255) / 255, 1u);
    const uint32_t pages = (perPage + bands - 1) / perPage;
    const uint32_t onLast = (bands - 1) % perPage + 1;
    FontDims last;
    if (onLast >= 2) {
        last = {FONT_MAX_CX, std::max(Pow2Ceil(onLast * bandHeight), 4u)};
    } else {
        // Matches GetBand's width for the last band: 600 columns leave 600 % 255 + 2 = 92.
        const uint32_t width = w + 2 <= FONT_MAX_CX ? w + 2 : (w + 255) % 255 + 2;
        last = {std::max(std::max(Pow2Ceil(width), bandHeight), 4u), bandHeight};
    }
    // Keeps the last page at most eight times as wide as high: 256 x 16 becomes 256 x 32.
    while (Log2(last.x) > Log2(last.y) + 3)
        last.y *= 2;
    *pageCount = pages;
    *lastPage = last;
    *fullPage = pages >= 2 ? FontDims{FONT_MAX_CX, FONT_MAX_CY} : last;
    const uint32_t lastLv = std::min(m_levelCount, std::max(Log2(last.x), Log2(last.y)) + 1);
    *lastLevels = lastLv;
    *fullLevels = pages > 1 ? m_levelCount : lastLv;
    return lastLv;
}

void CFontBand::GetBandPlace(uint32_t i, uint32_t* page, FontDims* position) const
{
    const uint32_t perPage = std::max(FONT_MAX_CY / m_bandDims.y, 1u);
    *page = i / perPage;
    *position = {0, (i % perPage) * m_bandDims.y};
}

uint8_t* CFontBand::ClearBuffer(const FontDims& bandSize)
{
    ASSERT(uint64_t(bandSize.x) * bandSize.y <= m_buffer.Count());
    // Clears the first level alone, as packed rows of bandSize.x bytes.
    memset(m_buffer.Ptr(), 0, size_t(bandSize.x) * bandSize.y);
    return m_buffer.Ptr();
}

// ---------------------------------------------------------------------------
// Band quads

void FontBuildBandGeometry(float worldHeight, float x, float y, float z, const FontClipRect& clip,
                           uint32_t textWidth, uint32_t textHeight, const CFontBand& layout,
                           uint32_t bandCount, TArray<FontBandVertex>* vertices,
                           TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts)
{
    (void)textWidth;
    uint32_t pageCount, fullLevels, lastLevels;
    FontDims fullPage, lastPage;
    layout.GetPageLayout(&pageCount, &fullPage, &lastPage, &fullLevels, &lastLevels);
    vertices->SetCount(4 * bandCount);
    indices->SetCount(6 * bandCount);
    pageStarts->SetCount(pageCount + 1);
    memset(pageStarts->Ptr(), 0, pageStarts->Bytes());
    const float scale = textHeight ? worldHeight / float(textHeight) : 0.0f;
    // Columns and rows cut by the clip are not in the bands, so the quads start at the clip edge.
    x = std::max(x, clip.x0);
    y = std::max(y, clip.y0);
    uint32_t lastPageNo = 0;
    uint32_t onPage = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        FontDims size;
        FontBandWindow win;
        int32_t nextLeft;
        if (!layout.GetBand(i, &size, &win, &nextLeft))
            win = {0, 0, 0, 0};
        const float cols = float(win.right - win.left);
        const float rows = float(win.bottom - win.top);
        uint32_t page;
        FontDims pos;
        layout.GetBandPlace(i, &page, &pos);
        ASSERT_MSG(page >= lastPageNo, "page >= lastPage");
        if (page != lastPageNo)
            onPage = 0;
        lastPageNo = page;
        const FontDims pg = page + 1 == pageCount ? lastPage : fullPage;
        const float pw = float(pg.x), ph = float(pg.y);
        // The step is cols - 1 because the next window repeats this one's last column.
        const float xr = x + (cols - 1) * scale;
        const float yt = y + rows * scale;
        const float u0 = float(pos.x) / pw, u1 = (float(pos.x) + cols) / pw;
        const float v0 = float(pos.y) / ph, v1 = (float(pos.y) + rows) / ph;
        FontBandVertex* v = vertices->Ptr() + 4 * i;
        v[0] = {x, yt, z, u0, v0};
        v[1] = {xr, yt, z, u1, v0};
        v[2] = {x, y, z, u0, v1};
        v[3] = {xr, y, z, u1, v1};
        uint16_t* ix = indices->Ptr() + 6 * i;
        // Indices restart at 0 on each page and count from the vertex in pageStarts[page].
        const uint16_t n = uint16_t(onPage);
        ix[0] = n;
        ix[1] = uint16_t(n + 1);
        ix[2] = uint16_t(n + 2);
        ix[3] = uint16_t(n + 2);
        ix[4] = uint16_t(n + 1);
        ix[5] = uint16_t(n + 3);
        onPage += 4;
        // Later bands of the page overwrite this, so it ends one past the page's last vertex: 8
        // after two bands on the first page.
        if (page + 1 < pageStarts->Count())
            (*pageStarts)[page + 1] = 4 * (i + 1);
        x = xr;
    }
}
