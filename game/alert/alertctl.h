// Controls of the software-drawn windows: panels, frames, texts, buttons,
// links, pictures, patterns, bars and the sweep highlight, each drawn in
// software into the window's 24-bit surface. Colours are 0xAARRGGBB; every
// fill blends with the colour's alpha. Rectangles are window pixels, right
// and bottom exclusive.
#pragma once

#include "base/os/win32/oswindow.h"

#include <cstdint>

class KitWindow;

// The surface being drawn: rows of 3 bytes per pixel (blue, green, red),
// stride in pixels.
struct KitSurface
{
    uint8_t* pixels;
    unsigned width;
    unsigned height;
    unsigned stride;
};

typedef OsRect KitRect;

// Style bits of a control.
const uint32_t KIT_STYLE_BUTTON = 0x01;     // Enter and Space act on it
const uint32_t KIT_STYLE_NO_DEFAULT = 0x02; // never the default button by itself
const uint32_t KIT_STYLE_DEFAULT = 0x04;    // default button when the focus is not on a button
const uint32_t KIT_STYLE_HOT_TRACK = 0x08;  // reacts to the mouse passing over it
const uint32_t KIT_STYLE_TAB_STOP = 0x10;   // takes the focus with Tab and the arrows
const uint32_t KIT_STYLE_IS_DEFAULT = 0x20; // is the default button now
const uint32_t KIT_STYLE_PRESSED = 0x40;    // pressed
const uint32_t KIT_STYLE_FOCUS = 0x80;      // has the focus
const uint32_t KIT_STYLE_HOT = 0x100;       // the mouse is over it

// Text flags.
const uint32_t KIT_TEXT_CENTER = 0x01;
const uint32_t KIT_TEXT_RIGHT = 0x02; // before KIT_TEXT_CENTER
const uint32_t KIT_TEXT_VCENTER = 0x04;
const uint32_t KIT_TEXT_BOTTOM = 0x08; // before KIT_TEXT_VCENTER
const uint32_t KIT_TEXT_WRAP = 0x10;
const uint32_t KIT_TEXT_BOLD = 0x20;
const uint32_t KIT_TEXT_UNDERLINE = 0x40; // before KIT_TEXT_BOLD
const uint32_t KIT_TEXT_SIZE1 = 0x80;
const uint32_t KIT_TEXT_SIZE2 = 0x100; // before KIT_TEXT_SIZE1

// Size classes and styles of the window fonts: index = size x 3 + style.
const unsigned KIT_FONT_SIZES = 3;
const unsigned KIT_FONT_STYLES = 3;
const unsigned KIT_FONTS = KIT_FONT_SIZES * KIT_FONT_STYLES;
const int KIT_FONT_HEIGHTS[KIT_FONT_SIZES] = {-15, -18, -22};

// Values of bars (KitSetControlData with a uint32_t).
const uint32_t KIT_BAR_MAX = 4096;
const uint32_t KIT_PERCENT_MAX = 100;

// A picture: compressed DXT1 blocks (8 bytes per 4 x 4 pixels, width / 4
// blocks per row); compressedBytes equal to outputBytes means stored raw.
struct KitPicture
{
    unsigned width;
    unsigned height;
    uint32_t compressedBytes;
    const void* compressedData;
    uint32_t outputBytes;
};

// Surface operations (clipped to the surface).
void KitFillRect(KitSurface* surface, uint32_t colour, const KitRect& rect);
void KitFillFrame(KitSurface* surface, uint32_t colour, const KitRect& rect, int width);
void KitFillBevel(KitSurface* surface, uint32_t colour, const KitRect& rect, int lightWidth,
                  int darkWidth, int lightDelta, int darkDelta);
void KitDottedRect(KitSurface* surface, uint32_t colour, const KitRect& rect);
// Draws 4 x 4 blocks over the rectangle while at least 4 pixels remain,
// repeating the picture's blocks in both directions; transparent pixels are
// not written. multiply: each channel becomes (picture x surface + 128) / 255.
void KitDrawDxt1(KitSurface* surface, const KitRect& rect, const uint8_t* blocks,
                 unsigned blocksWide, unsigned blocksHigh, bool multiply);
// Expands one DXT1 block into 16 pixels 0xAARRGGBB (alpha 0: transparent).
void KitDecodeDxt1Block(const uint8_t block[8], uint32_t out[16]);

// The common part of every control.
class KitControl
{
  public:
    KitControl(unsigned id, const KitRect& rect, uint32_t style);
    virtual ~KitControl();
    KitControl(const KitControl&) = delete;
    KitControl& operator=(const KitControl&) = delete;

    virtual void Draw(KitWindow* window, KitSurface* surface) = 0;
    // Replaces the data block (a copy is kept).
    void SetData(const void* data, uint32_t bytes);
    uint32_t GetValue() const; // the first 4 bytes of the block, 0 without

    uint8_t* m_data = nullptr; // owned; texts end with 0
    uint32_t m_bytes = 0;
    uint32_t m_style;
    unsigned m_id; // command id, 0 = none
    KitRect m_rect;
    int m_width, m_height;
    uint32_t m_colourA = 0;
    uint32_t m_colourB = 0;
    uint32_t m_word = 0; // colour C or text flags
    const char* Text() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
};

// Control makers; the window that receives them owns them.
KitControl* KitCreatePanel(unsigned id, const KitRect& rect, uint32_t colour);
KitControl* KitCreateFrame(unsigned id, const KitRect& rect, uint32_t colour);
KitControl* KitCreateText(unsigned id, const KitRect& rect, uint32_t colour, uint32_t textFlags,
                          const char* text);
// Buttons of the alert windows add 0x19 to the extra style, those of the
// downloader windows 0x11.
KitControl* KitCreateButton(unsigned id, const KitRect& rect, uint32_t face, uint32_t textColour,
                            uint32_t extraStyle, const char* text);
KitControl* KitCreateDownloadButton(unsigned id, const KitRect& rect, uint32_t face,
                                    uint32_t textColour, uint32_t extraStyle, const char* text);
KitControl* KitCreateLink(unsigned id, const KitRect& rect, uint32_t colour, uint32_t hotColour,
                          uint32_t textFlags, const char* text);
KitControl* KitCreateLinkButton(unsigned id, const KitRect& rect, uint32_t colour,
                                uint32_t focusColour, uint32_t textFlags, uint32_t extraStyle,
                                const char* text);
// The picture must outlive the control.
KitControl* KitCreateImage(unsigned id, const KitRect& rect, const KitPicture* picture);
KitControl* KitCreateTintedImage(unsigned id, const KitRect& rect, const KitPicture* picture);
KitControl* KitCreatePattern(unsigned id, const KitRect& rect, const uint32_t* colours,
                             unsigned count);
KitControl* KitCreateBar(unsigned id, const KitRect& rect, uint32_t colour, uint32_t value);
KitControl* KitCreatePercentBar(unsigned id, const KitRect& rect, uint32_t frameColour,
                                uint32_t textColour, uint32_t value);
// A soft highlight of colour A travelling over what lies below, for pixels
// whose channels lie between colours C and B; its value is in pixels.
KitControl* KitCreateSweep(unsigned id, const KitRect& rect, uint32_t highlight, uint32_t colourB,
                           uint32_t colourC);
