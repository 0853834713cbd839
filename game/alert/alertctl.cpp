/*
 * Paints the window kit's controls in software, straight into a surface of three bytes per pixel.
 * The drawing functions at the top clip to the surface and blend by the colour's alpha or copy
 * picture blocks. KitControl holds the state the kinds share: style bits, rectangle, two colours,
 * a spare word and an owned data block with a text, a number or a colour list. Each kind's Draw
 * reads that state afresh, so a changed style or value shows at the next draw. The kinds are local
 * to this file, and the KitCreate functions at the end build them and fill in their fields.
 */
#include "game/alert/alertctl.h"
#include "game/alert/alert.h"

#include "base/compress/cmpapi.h"
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Surface operations.

inline uint8_t Channel(uint32_t colour, unsigned shift)
{
    // The cast drops the higher bits, so shifts 0, 8, 16 and 24 give blue, green, red and alpha of
    // a 0xAARRGGBB colour.
    return uint8_t(colour >> shift);
}

// new = (colour x a + old x (255 - a) + 128) / 255
inline uint8_t Mix(unsigned c, unsigned a, unsigned old)
{
    // Alpha 255 gives exactly c and alpha 0 exactly old. For c 200, a 128 and old 100 the sum is
    // 25600 + 12700 + 128 = 38428, which gives 150.
    return uint8_t((c * a + old * (255 - a) + 128) / 255);
}

// Surface pixels lie in memory as blue, green, red. The alpha steers the blend but is not stored.
inline void BlendPixel(uint8_t* p, uint32_t colour)
{
    const unsigned a = colour >> 24;
    p[0] = Mix(Channel(colour, 0), a, p[0]);
    p[1] = Mix(Channel(colour, 8), a, p[1]);
    p[2] = Mix(Channel(colour, 16), a, p[2]);
}

// The stride counts pixels, not bytes: with stride 100 the pixel (2, 1) starts at byte 306.
// Nothing is checked here, so callers must clip first.
inline uint8_t* PixelAt(KitSurface* s, int x, int y)
{
    return s->pixels + (size_t(unsigned(y)) * s->stride + unsigned(x)) * 3;
}

// A rectangle wholly outside the surface comes back with its edges crossed or equal. The callers'
// loops then run zero times, so they need no test for empty.
KitRect Clip(const KitSurface* s, const KitRect& r)
{
    KitRect c = r;
    if (c.left < 0)
        c.left = 0;
    if (c.top < 0)
        c.top = 0;
    if (c.right > int(s->width))
        c.right = int(s->width);
    if (c.bottom > int(s->height))
        c.bottom = int(s->height);
    return c;
}

// Shifts the three colour channels by delta, each held to 0..255, and keeps the alpha. 0xFF20C0F0
// with delta 64 becomes 0xFF60FFFF.
uint32_t AddDelta(uint32_t colour, int delta)
{
    uint32_t out = colour & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        int c = int(Channel(colour, shift)) + delta;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// 5-6-5 to 0xFFRRGGBB.
uint32_t Expand565(uint16_t c)
{
    // The top bits are repeated in the low ones so that the full range is reached: red 31 becomes
    // 248 | 7 = 255, where a plain shift would stop at 248.
    const unsigned r = (c >> 11) & 0x1f, g = (c >> 5) & 0x3f, b = c & 0x1f;
    return 0xFF000000u | uint32_t((r << 3) | (r >> 2)) << 16 | uint32_t((g << 2) | (g >> 4)) << 8 |
           uint32_t((b << 3) | (b >> 2));
}

// Weighted mean of two colours, with the result opaque. wa + wb must equal div, or a channel could
// pass 255 and spill into its neighbour. Weights 2 and 1 over 3 turn 255 and 0 into 511 / 3 = 170.
uint32_t Lerp3(uint32_t a, uint32_t b, unsigned wa, unsigned wb, unsigned div)
{
    uint32_t out = 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= uint32_t((Channel(a, shift) * wa + Channel(b, shift) * wb + 1) / div) << shift;
    return out;
}

} // namespace

// Right and bottom are exclusive. The fill blends, so a translucent colour tints what is already
// there and filling twice tints it twice.
void KitFillRect(KitSurface* surface, uint32_t colour, const KitRect& rect)
{
    const KitRect c = Clip(surface, rect);
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            BlendPixel(PixelAt(surface, x, y), colour);
}

void KitFillFrame(KitSurface* surface, uint32_t colour, const KitRect& rect, int width)
{
    if (width <= 0 || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Bands do not overlap, so a translucent colour blends each pixel once.
    const int h = rect.bottom - rect.top;
    // In a frame too low for two bands the top band takes the whole height: height 3 with width 2
    // gives one band of 3 rows, and the rest is skipped.
    const int band = width * 2 >= h ? h : width;
    KitFillRect(surface, colour, {rect.left, rect.top, rect.right, rect.top + band});
    if (band < h) {
        KitFillRect(surface, colour, {rect.left, rect.bottom - band, rect.right, rect.bottom});
        const int w = rect.right - rect.left;
        // The same rule sideways: when two sides would meet, the left one takes the full width and
        // the right one is left out. Both run only between the top and bottom bands.
        const int side = width * 2 >= w ? w : width;
        KitFillRect(surface, colour,
                    {rect.left, rect.top + band, rect.left + side, rect.bottom - band});
        if (side < w)
            KitFillRect(surface, colour,
                        {rect.right - side, rect.top + band, rect.right, rect.bottom - band});
    }
}

// Fills the face and its edges in one pass, blending each pixel once. The bands are measured from
// the unclipped rectangle, so a bevel partly off the surface does not grow new edges at the
// border. A negative delta darkens, so a caller can darken both bands.
void KitFillBevel(KitSurface* surface, uint32_t colour, const KitRect& rect, int lightWidth,
                  int darkWidth, int lightDelta, int darkDelta)
{
    const uint32_t light = AddDelta(colour, lightDelta);
    const uint32_t dark = AddDelta(colour, darkDelta);
    const KitRect c = Clip(surface, rect);
    for (int y = c.top; y < c.bottom; ++y) {
        for (int x = c.left; x < c.right; ++x) {
            // The dark band wins where the two meet (bottom left, top right).
            const bool isDark = y >= rect.bottom - darkWidth || x >= rect.right - darkWidth;
            const bool isLight = y < rect.top + lightWidth || x < rect.left + lightWidth;
            BlendPixel(PixelAt(surface, x, y), isDark ? dark : isLight ? light : colour);
        }
    }
}

void KitDottedRect(KitSurface* surface, uint32_t colour, const KitRect& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Clipping limits the loops only. Edges and dots still count from rect, so the pattern stays
    // put when part of it is cut off.
    const KitRect c = Clip(surface, rect);
    // Every second pixel of the outline, counted from the top left corner.
    for (int y = c.top; y < c.bottom; ++y) {
        for (int x = c.left; x < c.right; ++x) {
            const bool edge =
                y == rect.top || y == rect.bottom - 1 || x == rect.left || x == rect.right - 1;
            // The parity of the summed offsets carries the dots round the corners: in a box 4 wide
            // the top has dots at 0 and 2, and the right edge, at offset 3, at odd rows.
            if (edge && ((x - rect.left) + (y - rect.top)) % 2 == 0)
                BlendPixel(PixelAt(surface, x, y), colour);
        }
    }
}

void KitDecodeDxt1Block(const uint8_t block[8], uint32_t out[16])
{
    // Put together byte by byte, low byte first, so neither the alignment of block nor the
    // machine's byte order matters.
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    uint32_t colours[4];
    colours[0] = Expand565(c0);
    colours[1] = Expand565(c1);
    // The order of the two raw 16-bit values selects the palette: the first greater gives four
    // opaque colours, otherwise three and a transparent one. Swapping the end colours would
    // therefore change the meaning of the indices.
    if (c0 > c1) {
        colours[2] = Lerp3(colours[0], colours[1], 2, 1, 3);
        colours[3] = Lerp3(colours[0], colours[1], 1, 2, 3);
    } else {
        colours[2] = Lerp3(colours[0], colours[1], 1, 1, 2);
        colours[3] = 0; // transparent
    }
    for (unsigned i = 0; i < 16; ++i) {
        // One byte for each row of four, two bits per pixel, the leftmost in the lowest bits.
        // Pixel 6 is read from block[5], shifted by 4.
        const unsigned index = (block[4 + i / 4] >> ((i % 4) * 2)) & 3;
        out[i] = colours[index];
    }
}

// Tiles the picture over rect from its top left corner, starting again when the blocks run out.
// blocks must hold blocksWide x blocksHigh x 8 bytes, row by row.
void KitDrawDxt1(KitSurface* surface, const KitRect& rect, const uint8_t* blocks,
                 unsigned blocksWide, unsigned blocksHigh, bool multiply)
{
    if (!blocks || !blocksWide || !blocksHigh)
        return;
    unsigned by = 0;
    // Only whole blocks are drawn: a rectangle 10 pixels wide gets 8 columns and the last 2 stay
    // untouched.
    for (int y = rect.top; y + 4 <= rect.bottom; y += 4, by = (by + 1) % blocksHigh) {
        unsigned bx = 0;
        for (int x = rect.left; x + 4 <= rect.right; x += 4, bx = (bx + 1) % blocksWide) {
            uint32_t px[16];
            KitDecodeDxt1Block(blocks + (size_t(by) * blocksWide + bx) * 8, px);
            for (unsigned i = 0; i < 16; ++i) {
                const int sx = x + int(i % 4), sy = y + int(i / 4);
                // Tested per pixel instead of clipping rect, since moving the start would shift
                // the tiling. A zero alpha marks the transparent palette entry.
                if (!(px[i] >> 24) || sx < 0 || sy < 0 || sx >= int(surface->width) ||
                    sy >= int(surface->height))
                    continue;
                uint8_t* p = PixelAt(surface, sx, sy);
                for (unsigned c = 0; c < 3; ++c) {
                    const unsigned v = Channel(px[i], c * 8);
                    // Multiplying leaves the surface as it is under white and turns it black under
                    // black. 128 over 200 gives (25600 + 128) / 255 = 100.
                    p[c] = multiply ? uint8_t((v * p[c] + 128) / 255) : uint8_t(v);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The common part.

KitControl::KitControl(unsigned id, const KitRect& rect, uint32_t style)
    : m_style(style), m_id(id), m_rect(rect), m_width(rect.right - rect.left),
      m_height(rect.bottom - rect.top)
{
}

KitControl::~KitControl()
{
    MEM_FREE(m_data);
}

// Keeps a copy, so the caller's buffer may go afterwards. Null data empties the control whatever
// bytes says, while a non-null pointer with 0 bytes leaves an empty, terminated text.
void KitControl::SetData(const void* data, uint32_t bytes)
{
    // The new block is made before the old one goes: data may lie in it.
    uint8_t* block = nullptr;
    if (data) {
        // Texts keep a terminator past the block.
        block = static_cast<uint8_t*>(MEM_ALLOC(size_t(bytes) + 1));
        std::memcpy(block, data, bytes);
        block[bytes] = 0;
    }
    MEM_FREE(m_data);
    m_data = block;
    // The terminator is not counted, so kinds that work from m_bytes, such as the pattern, do not
    // see it.
    m_bytes = data ? bytes : 0;
}

// Reads the block as a number in the machine's byte order, the form SetValue stores. A block
// shorter than 4 bytes, or none, counts as 0.
uint32_t KitControl::GetValue() const
{
    uint32_t value = 0;
    if (m_data && m_bytes >= 4)
        std::memcpy(&value, m_data, 4);
    return value;
}

namespace {

// A null text leaves the control's data as it was; it does not clear it.
void SetText(KitControl* control, const char* text)
{
    if (text)
        control->SetData(text, uint32_t(std::strlen(text)));
}

void SetValue(KitControl* control, uint32_t value)
{
    control->SetData(&value, 4);
}

// ---------------------------------------------------------------------------
// Kinds.

class CPanel : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow*, KitSurface* surface) override { KitFillRect(surface, m_colourA, m_rect); }
};

class CFrame : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow*, KitSurface* surface) override
    {
        KitFillFrame(surface, m_colourA, m_rect, 2);
    }
};

class CText : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        // For the text kinds m_word holds the text flags; the sweep keeps a colour in the same
        // field.
        window->DrawKitText(surface, m_colourA, m_rect, m_word, Text());
    }
};

class CButton : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        if (m_width < 2 || m_height < 2)
            return;
        KitRect r = m_rect;
        const bool isDefault = m_style & KIT_STYLE_IS_DEFAULT;
        if (isDefault) {
            // The default button's black ring takes one pixel on each side, and the bevel then
            // moves inside it so that the two do not overlap.
            KitFillFrame(surface, 0xFF000000u, r, 1);
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        const bool pressed = m_style & KIT_STYLE_PRESSED;
        if (!pressed) {
            KitFillBevel(surface, m_colourA, r, 1, 2, 64, -64);
        } else {
            const int w = isDefault ? 1 : 2;
            // Pressed, both bands have the same width and both darken by 64, which gives an even
            // dark rim. Next to the black ring one pixel is enough.
            KitFillBevel(surface, m_colourA, r, w, w, -64, -64);
        }
        // The text moves one pixel right and down with the press. This rectangle is a copy, so the
        // focus outline below stays in place.
        KitRect text = r;
        if (pressed)
            text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
        window->DrawKitText(surface, m_colourB, text, KIT_TEXT_CENTER | KIT_TEXT_VCENTER, Text());
        // The outline sits 4 pixels in from each side, so a button must be more than 8 pixels each
        // way for any of it to remain.
        if ((m_style & KIT_STYLE_FOCUS) && m_width > 8 && m_height > 8)
            KitDottedRect(surface, 0xFF000000u,
                          {m_rect.left + 4, m_rect.top + 4, m_rect.right - 4, m_rect.bottom - 4});
    }
};

// The box the text takes inside the rectangle under the text flags.
KitRect MeasuredBox(KitWindow* window, const KitRect& rect, uint32_t flags, const char* text)
{
    const int width = int(window->MeasureKitText(flags, text));
    // If both size flags are set, the second size wins. The table entry is negated below to get
    // the height.
    const unsigned size = (flags & KIT_TEXT_SIZE2) ? 2 : (flags & KIT_TEXT_SIZE1) ? 1 : 0;
    const int height = -KIT_FONT_HEIGHTS[size];
    KitRect box = rect;
    if (flags & KIT_TEXT_RIGHT)
        box.left = rect.right - width;
    else if (flags & KIT_TEXT_CENTER)
        box.left = (rect.left + rect.right) / 2 - width / 2;
    box.right = box.left + width;
    if (flags & KIT_TEXT_BOTTOM)
        box.top = rect.bottom - height;
    else if ((flags & KIT_TEXT_VCENTER) && height < rect.bottom - rect.top)
        box.top = rect.top + (rect.bottom - rect.top - height) / 2;
    box.bottom = box.top + height;
    // One pixel more on each side keeps the focus dots off the letters.
    return {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
}

// Hovering switches to the second colour and focus adds a dotted box round the measured text, not
// round the whole rectangle.
class CLink : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        const uint32_t colour = (m_style & KIT_STYLE_HOT) ? m_colourB : m_colourA;
        window->DrawKitText(surface, colour, m_rect, m_word, Text());
        if (m_style & KIT_STYLE_FOCUS)
            KitDottedRect(surface, 0xFF000000u, MeasuredBox(window, m_rect, m_word, Text()));
    }
};

// Uses the states the other way from CLink: focus changes the colour and hovering adds the
// underline.
class CLinkButton : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        const uint32_t colour = (m_style & KIT_STYLE_FOCUS) ? m_colourB : m_colourA;
        // A local copy, so the underline goes again once the hot style is cleared.
        uint32_t flags = m_word;
        if (m_style & KIT_STYLE_HOT)
            flags |= KIT_TEXT_UNDERLINE;
        window->DrawKitText(surface, colour, m_rect, flags, Text());
    }
};

// Holds a pointer to the picture, not a copy, so the picture must stay valid until the first draw
// has unpacked it and for later draws, which read its size. Unpacking waits for that first draw.
class CImage : public KitControl
{
  public:
    CImage(unsigned id, const KitRect& rect, const KitPicture* picture, bool multiply)
        : KitControl(id, rect, 0), m_picture(picture), m_multiply(multiply)
    {
    }
    void Draw(KitWindow*, KitSurface* surface) override
    {
        if (!Decode())
            return;
        KitDrawDxt1(surface, m_rect, m_blocks.Ptr(), m_picture->width / 4, m_picture->height / 4,
                    m_multiply);
    }

  private:
    bool Decode()
    {
        if (m_decoded)
            return m_blocks.Count() != 0;
        // Set before the checks, so a bad picture is tried and logged once. Later draws find
        // m_blocks empty and return at once.
        m_decoded = true;
        const KitPicture* p = m_picture;
        // The unpacked size must be exactly 8 bytes for each 4 x 4 block, as KitDrawDxt1 reads
        // that many without a check. A 64 x 32 picture needs 16 x 8 x 8 = 1024.
        if (!p || p->width < 4 || p->height < 4 ||
            p->outputBytes != (p->width / 4) * (p->height / 4) * 8) {
            LOG_AT(2, "Picture of a window is unusable");
            return false;
        }
        m_blocks.SetCount(p->outputBytes);
        if (!CmpDecompress(m_blocks.Ptr(), p->outputBytes, p->compressedData, p->compressedBytes,
                           nullptr, 0)) {
            LOG_AT(2, "Picture of a window does not decompress");
            // An empty array is the mark of failure for later calls, so the half-filled one must
            // not stay.
            m_blocks.Clear();
            return false;
        }
        return true;
    }

    const KitPicture* m_picture;
    bool m_multiply;
    bool m_decoded = false;
    TArray<uint8_t> m_blocks;
};

// Paints vertical stripes one pixel wide, repeating the colour list along each row.
class CPattern : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow*, KitSurface* surface) override
    {
        const unsigned count = m_bytes / 4;
        // The count is the divisor of the column index below, so it must not be zero.
        ASSERT_MSG(count, "patternCount");
        const uint32_t* colours = reinterpret_cast<const uint32_t*>(m_data);
        const KitRect c = Clip(surface, m_rect);
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                uint32_t colour;
                // The column counts from the control's own left edge, so clipping does not shift
                // the stripes. With 3 colours, column 7 takes colour 1.
                std::memcpy(&colour, colours + unsigned(x - m_rect.left) % count, 4);
                BlendPixel(PixelAt(surface, x, y), colour);
            }
    }
};

class CBar : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow*, KitSurface* surface) override
    {
        uint32_t value = GetValue();
        if (value > KIT_BAR_MAX)
            value = KIT_BAR_MAX;
        // A negative width counts as 0. The division rounds down, so the bar is full only at
        // KIT_BAR_MAX.
        const int fill = int(uint32_t(m_width > 0 ? m_width : 0) * value / KIT_BAR_MAX);
        KitFillRect(surface, m_colourA,
                    {m_rect.left, m_rect.top, m_rect.left + fill, m_rect.bottom});
    }
};

class CPercentBar : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        uint32_t value = GetValue();
        if (value > KIT_PERCENT_MAX)
            value = KIT_PERCENT_MAX;
        KitFillFrame(surface, m_colourA, m_rect, 2);
        const int inner = m_width - 4 > 0 ? m_width - 4 : 0;
        // The 50 rounds to the nearest pixel: 33 percent of an inner width of 50 is (1650 + 50) /
        // 100 = 17.
        int right = m_rect.left + 2 + int((value * unsigned(inner) + 50) / 100);
        // Keeps the fill off the right side of the frame, also when the control is too narrow to
        // have an inside.
        if (right > m_rect.right - 2)
            right = m_rect.right - 2;
        KitFillRect(surface, m_colourA,
                    {m_rect.left + 2, m_rect.top + 2, right, m_rect.bottom - 2});
        char text[16];
        // Prints the value after it was limited, so text and fill agree. The text is drawn last,
        // over the fill.
        StrPrintfA(text, sizeof(text), "%u%%", value);
        window->DrawKitText(surface, m_colourB, m_rect, 0x25, text);
    }
};

// Lays a band of light 128 pixels long over what is already drawn, brightest at its right end and
// fading to the left. The value is the distance of that end from the control's left edge. It
// changes the pixels in place, so the background must be drawn again before each new position.
class CSweep : public KitControl
{
  public:
    using KitControl::KitControl;
    void Draw(KitWindow*, KitSurface* surface) override
    {
        const uint32_t value = GetValue();
        const uint32_t hi = m_colourA, b = m_colourB, c = m_word;
        // 64-step ramp of the difference between the highlight and colour B.
        int ramp[64][3];
        // Entry 0 holds the full difference and entry 63 a sixty-fourth of it: with highlight 255
        // and colour B 55 the steps run from 200 over 100 at entry 32 down to 3. Differences may
        // be negative.
        for (int i = 0; i < 64; ++i)
            for (unsigned k = 0; k < 3; ++k)
                ramp[i][k] = (int(Channel(hi, k * 8)) - int(Channel(b, k * 8))) * (64 - i) / 64;
        // At value 0 the band lies wholly left of the control, and at its width + 128 wholly right
        // of it. Neither draws anything, so a run between the two enters and leaves smoothly.
        const int end = m_rect.left + int(value);
        const int start = end - 128;
        const KitRect clip = Clip(surface, m_rect);
        const int x0 = start > clip.left ? start : clip.left;
        const int x1 = end < clip.right ? end : clip.right;
        for (int y = clip.top; y < clip.bottom; ++y) {
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = PixelAt(surface, x, y);
                bool inRange = true;
                for (unsigned k = 0; k < 3 && inRange; ++k) {
                    const uint8_t lo = Channel(c, k * 8), up = Channel(b, k * 8);
                    // Only pixels with each channel between colour B and the colour in m_word, in
                    // either order, take the light. Anything of another colour on that background
                    // stays as it is.
                    inRange = p[k] >= (lo < up ? lo : up) && p[k] <= (lo < up ? up : lo);
                }
                if (!inRange)
                    continue;
                // Nearest the value gets the most.
                const int step = (end - 1 - x) / 2;
                for (unsigned k = 0; k < 3; ++k) {
                    const int v = int(p[k]) + ramp[step][k];
                    p[k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        }
    }
};

} // namespace

KitControl* KitCreatePanel(unsigned id, const KitRect& rect, uint32_t colour)
{
    KitControl* c = MEM_NEW(CPanel, id, rect, 0u);
    c->m_colourA = colour;
    return c;
}

KitControl* KitCreateFrame(unsigned id, const KitRect& rect, uint32_t colour)
{
    KitControl* c = MEM_NEW(CFrame, id, rect, 0u);
    c->m_colourA = colour;
    return c;
}

KitControl* KitCreateText(unsigned id, const KitRect& rect, uint32_t colour, uint32_t textFlags,
                          const char* text)
{
    KitControl* c = MEM_NEW(CText, id, rect, 0u);
    c->m_colourA = colour;
    c->m_word = textFlags;
    SetText(c, text);
    return c;
}

KitControl* KitCreateButton(unsigned id, const KitRect& rect, uint32_t face, uint32_t textColour,
                            uint32_t extraStyle, const char* text)
{
    KitControl* c = MEM_NEW(CButton, id, rect, extraStyle | 0x19u);
    c->m_colourA = face;
    c->m_colourB = textColour;
    SetText(c, text);
    return c;
}

KitControl* KitCreateDownloadButton(unsigned id, const KitRect& rect, uint32_t face,
                                    uint32_t textColour, uint32_t extraStyle, const char* text)
{
    KitControl* c = KitCreateButton(id, rect, face, textColour, 0, text);
    // Assigned, not added: KitCreateButton has already set bit 0x08 through its 0x19, and or-ing
    // could not take it away again.
    c->m_style = extraStyle | 0x11u;
    return c;
}

KitControl* KitCreateLink(unsigned id, const KitRect& rect, uint32_t colour, uint32_t hotColour,
                          uint32_t textFlags, const char* text)
{
    KitControl* c = MEM_NEW(CLink, id, rect, 0x19u);
    c->m_colourA = colour;
    c->m_colourB = hotColour;
    // The underline is stored with the flags, so Draw and the measuring of the focus box use the
    // same ones.
    c->m_word = textFlags | KIT_TEXT_UNDERLINE;
    SetText(c, text);
    return c;
}

KitControl* KitCreateLinkButton(unsigned id, const KitRect& rect, uint32_t colour,
                                uint32_t focusColour, uint32_t textFlags, uint32_t extraStyle,
                                const char* text)
{
    KitControl* c = MEM_NEW(CLinkButton, id, rect, extraStyle | 0x19u);
    c->m_colourA = colour;
    c->m_colourB = focusColour;
    c->m_word = textFlags;
    SetText(c, text);
    return c;
}

// The picture is not looked at here. A null or unusable one still gives a control, which logs the
// problem at its first draw and paints nothing.
KitControl* KitCreateImage(unsigned id, const KitRect& rect, const KitPicture* picture)
{
    return MEM_NEW(CImage, id, rect, picture, false);
}

// Multiplies with the pixels beneath, so it has to be drawn after whatever it is to tint.
KitControl* KitCreateTintedImage(unsigned id, const KitRect& rect, const KitPicture* picture)
{
    return MEM_NEW(CImage, id, rect, picture, true);
}

// Copies the colours, so the array may be a temporary of the caller.
KitControl* KitCreatePattern(unsigned id, const KitRect& rect, const uint32_t* colours,
                             unsigned count)
{
    ASSERT_MSG(colours && count, "patternCount");
    KitControl* c = MEM_NEW(CPattern, id, rect, 0u);
    c->SetData(colours, count * 4);
    return c;
}

// The value is stored as given and limited when drawn, so one above KIT_BAR_MAX shows as a full
// bar.
KitControl* KitCreateBar(unsigned id, const KitRect& rect, uint32_t colour, uint32_t value)
{
    KitControl* c = MEM_NEW(CBar, id, rect, 0u);
    c->m_colourA = colour;
    SetValue(c, value);
    return c;
}

KitControl* KitCreatePercentBar(unsigned id, const KitRect& rect, uint32_t frameColour,
                                uint32_t textColour, uint32_t value)
{
    KitControl* c = MEM_NEW(CPercentBar, id, rect, 0u);
    c->m_colourA = frameColour;
    c->m_colourB = textColour;
    SetValue(c, value);
    return c;
}

KitControl* KitCreateSweep(unsigned id, const KitRect& rect, uint32_t highlight, uint32_t colourB,
                           uint32_t colourC)
{
    KitControl* c = MEM_NEW(CSweep, id, rect, 0u);
    c->m_colourA = highlight;
    c->m_colourB = colourB;
    c->m_word = colourC;
    // Starts with the band off the left edge. Nothing shows until SetData stores a larger 4-byte
    // value.
    SetValue(c, 0);
    return c;
}
