/*
 * Runs small native windows whose contents are drawn in software. Each OsWindow holds an index
 * into a shared table of records, and the SDL window carries the same index, so a message can be
 * led back to its object. OsWindowPumpMessages dispatches messages to WindowProc, which paints,
 * handles closing, or passes translated input to the owner. A paint fills the record's pixel
 * buffer with grey, lets the owner draw into it through DrawText, and copies the result to the SDL
 * window surface. Text calls therefore work only during a paint. The table, free list, current
 * window and FreeType library are shared without locking.
 */
#include "base/os/win32/oswindow.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"

#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace {

// The face is null when no font file could be opened; the entry still takes its index, and text in
// that font is skipped.
struct FontRec
{
    FT_Face face;
    // The size asked of AddFont without its sign, which can differ from the pixel size set on the
    // face.
    unsigned height;
    bool underline;
};

// The state behind one OsWindow. The window id drops to 0 when the native window goes, while the
// owner may live on; the pixels are allocated at the first paint, three bytes each.
struct WindowRec
{
    uint8_t* pixels;
    TArray<FontRec> fonts{32};
    bool painting;
    OsWindow* owner;
    unsigned width, height;
    bool sysMenu;
    bool holdsInit; // this window started the window layer once
    OsWndId window;
};

// Records by index; a free record has no owner. Records live behind
// pointers so that the table can grow while a paint runs.
TArray<WindowRec*> s_oswindowTable;
// Indices of ownerless records, which the constructor reuses before it grows the table.
TArray<unsigned> s_free;
OsWndId s_current;
// Started by the first AddFont and shared by the fonts of all windows.
FT_Library s_freetype;

const uint8_t BTNFACE = 0xf0; // the dialog face colour, grey 240

// One row per install location, tried in order; the second index picks the bold file.
const char* const FONT_FILES[2][2] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
};

const char* const DATA_KEY = "tl.oswindow";

WindowRec* RecordOf(OsWndId window)
{
    SDL_Window* sdl = OsWndGetSdl(window);
    if (!sdl)
        return nullptr;
    // The stored value is the index plus one, because SDL returns null for a window without data:
    // record 0 is stored as 1. A window whose slot is not stored yet thus has no record.
    const uintptr_t slot = uintptr_t(SDL_GetWindowData(sdl, DATA_KEY));
    if (!slot || slot > s_oswindowTable.Count())
        return nullptr;
    return s_oswindowTable[unsigned(slot - 1)];
}

void FreeTableWhenEmpty()
{
    // A single owner keeps the whole table, since live objects hold indices into it.
    for (unsigned i = 0; i < s_oswindowTable.Count(); ++i) {
        if (s_oswindowTable[i]->owner)
            return;
    }
    for (unsigned i = 0; i < s_oswindowTable.Count(); ++i)
        MEM_DELETE(s_oswindowTable[i]);
    s_oswindowTable.Clear();
    // The free list must go with the table, or the next constructor would pop an index to a
    // deleted record.
    s_free.Clear();
}

// ---------------------------------------------------------------------------
// Text.

unsigned DecodeUtf8(const char* s, unsigned* bytes)
{
    // The text must be zero-terminated: a sequence cut short stops at the terminator, which is no
    // continuation byte.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    unsigned n = 1;
    uint32_t cp = p[0];
    if (cp >= 0xf0 && cp < 0xf8)
        n = 4, cp &= 0x07;
    else if (cp >= 0xe0)
        n = 3, cp &= 0x0f;
    else if (cp >= 0xc0)
        n = 2, cp &= 0x1f;
    else if (cp >= 0x80)
        cp = 0xfffd;
    for (unsigned i = 1; i < n; ++i) {
        // A broken sequence becomes the replacement character and uses up the bytes before the
        // offending one, at least one, so callers' loops advance.
        if ((p[i] & 0xc0) != 0x80) {
            *bytes = i;
            return 0xfffd;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3f);
    }
    *bytes = n;
    return cp;
}

unsigned Advance(FT_Face face, unsigned cp)
{
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0)
        return 0;
    // FreeType advances are in 64ths of a pixel; adding 32 rounds to the nearest, so 611 becomes
    // 10. DrawGlyphs rounds the same way, which keeps measured and drawn widths equal.
    return unsigned((face->glyph->advance.x + 32) >> 6);
}

// The width of `bytes` bytes of text, and in *fitBytes how many whole
// characters of it fit in maxWidth.
unsigned Measure(FT_Face face, const char* text, unsigned bytes, unsigned maxWidth,
                 unsigned* fitBytes)
{
    unsigned width = 0, pos = 0;
    if (fitBytes)
        *fitBytes = 0;
    while (pos < bytes) {
        unsigned n;
        const unsigned cp = DecodeUtf8(text + pos, &n);
        width += Advance(face, cp);
        pos += n;
        // The loop runs on past maxWidth, because the full width is returned too. With three
        // one-byte characters of 6 pixels and a limit of 13, the fit is 2 bytes and the width 18.
        if (fitBytes && width <= maxWidth)
            *fitBytes = pos;
    }
    return width;
}

bool BreaksBetweenCharacters()
{
    // Japanese, Korean and Chinese text is cut at character boundaries.
    const int language = OsGetDefaultLanguage();
    // 1 is Korean, 6 and 7 Chinese, 8 Japanese.
    return language == 1 || language == 6 || language == 7 || language == 8;
}

void DrawGlyphs(WindowRec* rec, const FontRec& font, const uint8_t colour[3], int x, int baseline,
                const char* text, unsigned bytes, const OsRect& clip)
{
    // The clip rectangle must lie inside the pixel buffer, as it is the only bound on the writes
    // below; DrawText clamps it first.
    FT_Face face = font.face;
    const int startX = x;
    unsigned pos = 0;
    while (pos < bytes) {
        unsigned n;
        const unsigned cp = DecodeUtf8(text + pos, &n);
        pos += n;
        // A glyph that fails to load takes no room, matching the 0 that Advance returns for it.
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int gx = x + g->bitmap_left;
        // bitmap_top is measured upwards from the baseline, while rows count downwards.
        const int gy = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int py = gy + int(row);
            if (py < clip.top || py >= clip.bottom)
                continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int px = gx + int(col);
                if (px < clip.left || px >= clip.right)
                    continue;
                // Coverage from 0 to 255, used as the blend weight. Black at coverage 128 over the
                // grey 240 gives (0 + 240 * 127 + 127) / 255 = 120.
                const unsigned a = bm.buffer[row * unsigned(bm.pitch) + col];
                if (!a)
                    continue;
                uint8_t* p = rec->pixels + (unsigned(py) * rec->width + unsigned(px)) * 3;
                // Stored blue, green, red.
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((colour[2 - c] * a + p[c] * (255 - a) + 127) / 255);
            }
        }
        x += int((g->advance.x + 32) >> 6);
    }
    if (font.underline) {
        // The line sits lower for larger fonts: with a line height of 24 it is 1 + 24 / 12 = 3
        // pixels below the baseline. By now x is the end of the text, so the underline spans its
        // full advance, spaces included.
        const int uy = baseline + 1 + int(face->size->metrics.height >> 6) / 12;
        if (uy >= clip.top && uy < clip.bottom) {
            for (int px = startX < clip.left ? clip.left : startX; px < x && px < clip.right;
                 ++px) {
                uint8_t* p = rec->pixels + (unsigned(uy) * rec->width + unsigned(px)) * 3;
                for (int c = 0; c < 3; ++c)
                    p[c] = colour[2 - c];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Painting and the procedure.

void PaintWindow(WindowRec* rec)
{
    // A Redraw called from inside the owner's Paint ends here; otherwise it would wipe the
    // half-drawn buffer.
    if (rec->painting)
        return;
    SDL_Window* sdl = OsWndGetSdl(rec->window);
    if (!sdl)
        return;
    rec->painting = true;
    const size_t bytes = size_t(rec->width) * rec->height * 3;
    // Allocated once and kept for later paints, as the record's size is fixed by the constructor.
    if (!rec->pixels)
        rec->pixels = static_cast<uint8_t*>(MEM_ALLOC(bytes));
    std::memset(rec->pixels, BTNFACE, bytes);
    rec->owner->Paint(rec->pixels, rec->width);
    // The window procedure may have destroyed the window meanwhile.
    sdl = OsWndGetSdl(rec->window);
    SDL_Surface* target = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (target) {
        // The surface only wraps the record's pixels, so freeing it leaves them in place; the blit
        // converts them to the window's own format.
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(rec->pixels, int(rec->width), int(rec->height), 24,
                                               int(rec->width * 3), SDL_PIXELFORMAT_BGR24);
        if (source) {
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_FreeSurface(source);
            SDL_UpdateWindowSurface(sdl);
        }
    }
    // Reached even when the window has gone, so that the flag does not stay set.
    rec->painting = false;
}

intptr_t WindowProc(OsWndId window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowRec* rec = RecordOf(window);
    switch (message) {
        case OS_WM_CREATE:
            s_current = window;
            break;
        case OS_WM_DESTROY:
            // Clearing the id here keeps the destructor and the other methods from using a window
            // that is already destroyed.
            if (rec)
                rec->window = 0;
            if (s_current == window)
                s_current = 0;
            return 0;
        case OS_WM_PAINT:
            if (rec)
                PaintWindow(rec);
            return 0;
        case OS_WM_CLOSE:
            // Without a system menu the user cannot close the window.
            if (rec && !rec->sysMenu)
                return 0;
            // The owner can refuse the close. An accepted one goes on to the translation below
            // like any other message.
            if (rec && rec->owner && !rec->owner->CloseRequested())
                return 0;
            break;
        default:
            break;
    }
    // Messages that arrive before the constructor has stored the slot end here.
    if (!rec || !rec->owner)
        return 0;
    const OsWndMsg record = {window, message, wParam, lParam, nullptr};
    // Only messages that OsInputTranslate accepts reach the owner.
    OsMsg msg = {};
    if (OsInputTranslate(&record, &msg))
        rec->owner->Message(&msg);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------

OsWindow::OsWindow(const char* title, unsigned width, unsigned height, bool sysMenu)
{
    WindowRec* rec;
    if (s_free.Count()) {
        m_index = s_free.Pop();
        rec = s_oswindowTable[m_index];
    } else {
        m_index = s_oswindowTable.Count();
        rec = MEM_NEW(WindowRec);
        s_oswindowTable.Push(rec);
    }
    // A reused record still holds its former values, so each field is set again; its fonts were
    // cleared by the destructor.
    rec->pixels = nullptr;
    rec->painting = false;
    rec->owner = this;
    // Rounded up to a multiple of four, 101 to 104, so a row of three-byte pixels fills whole
    // 32-bit words. Painting and GetWidth use the rounded size.
    rec->width = (width + 3) & ~3u;
    rec->height = (height + 3) & ~3u;
    rec->sysMenu = sysMenu;
    rec->window = 0;
    rec->holdsInit = false;
    // On failure the object remains usable without a window: its id stays 0, and Redraw, the timer
    // calls and Close do nothing.
    if (!OsWndInit()) {
        LOG_AT(2, "Window \"%s\" not created: no display", title);
        return;
    }
    // The window exists before its first message, so that the record can
    // be found from it.
    const OsWndId window =
        OsWndCreate(title, int(rec->width), int(rec->height), SDL_WINDOW_HIDDEN, WindowProc);
    if (!window) {
        LOG_AT(2, "Window \"%s\" not created: %s", title, SDL_GetError());
        // Balances the OsWndInit above. holdsInit is still false, so the destructor will not do it
        // a second time.
        OsWndQuit();
        return;
    }
    rec->holdsInit = true;
    rec->window = window;
    SDL_Window* sdl = OsWndGetSdl(window);
    // The window was created hidden so that the slot is in place before showing it; messages
    // caused by showing then find their record.
    SDL_SetWindowData(sdl, DATA_KEY, reinterpret_cast<void*>(uintptr_t(m_index) + 1));
    s_current = window;
    SDL_ShowWindow(sdl);
}

OsWindow::~OsWindow()
{
    WindowRec* rec = s_oswindowTable[m_index];
    for (unsigned i = rec->fonts.Count(); i-- > 0;)
        FT_Done_Face(rec->fonts[i].face);
    rec->fonts.Clear();
    MEM_FREE(rec->pixels);
    rec->pixels = nullptr;
    // An OsWindow must not be destroyed from inside its own Paint.
    ASSERT_MSG(!rec->painting, "!data->memDc");
    // The window goes before the layer that it runs on is released.
    if (rec->window)
        OsWndDestroy(rec->window);
    if (rec->holdsInit)
        OsWndQuit();
    rec->holdsInit = false;
    rec->owner = nullptr;
    rec->window = 0;
    // The owner must be null by now, because FreeTableWhenEmpty counts owners. That call may
    // delete rec, so nothing may use it afterwards.
    s_free.Push(m_index);
    FreeTableWhenEmpty();
}

unsigned OsWindow::AddFont(int height, bool bold, bool underline)
{
    WindowRec* rec = s_oswindowTable[m_index];
    // The sign selects the meaning: a negative height is the character size in pixels, a positive
    // one the height of the whole line cell.
    const unsigned absHeight = unsigned(height < 0 ? -height : height);
    if (!s_freetype && FT_Init_FreeType(&s_freetype) != 0)
        s_freetype = nullptr;
    FT_Face face = nullptr;
    // Takes the first location whose file opens.
    for (const auto& files : FONT_FILES) {
        if (s_freetype && FT_New_Face(s_freetype, files[bold ? 1 : 0], 0, &face) == 0)
            break;
        face = nullptr;
    }
    if (face) {
        if (height < 0) {
            FT_Set_Pixel_Sizes(face, 0, absHeight);
        } else {
            // A cell height: the character size that gives this line height.
            FT_Set_Pixel_Sizes(face, 0, absHeight ? absHeight : 1);
            const long cell = face->size->metrics.height >> 6;
            // Scales by the measured line height: if 20 is asked for and size 20 gives lines of
            // 24, the size becomes 20 * 20 / 24 = 16.
            if (cell > 0 && absHeight)
                FT_Set_Pixel_Sizes(face, 0, unsigned(absHeight * absHeight / unsigned(cell)));
        }
    } else {
        LOG_AT(2, "No font file for the native windows");
    }
    // Added even without a face, so that the returned index is valid for GetFontHeight.
    rec->fonts.Push({face, absHeight, underline});
    return rec->fonts.Count() - 1;
}

unsigned OsWindow::GetFontHeight(unsigned font) const
{
    // The index is not checked and must come from AddFont on this window.
    return s_oswindowTable[m_index]->fonts[font].height;
}

unsigned OsWindow::GetFontSizeClass(unsigned font) const
{
    const unsigned height = GetFontHeight(font);
    if (!OsGetCodePageLanguage() || !OsGetDefaultLanguage())
        return 0;
    // Heights up to 11 are class 1, 12 to 17 class 2, and 18 upwards class 3.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

void OsWindow::DrawText(unsigned font, const uint8_t colour[3], const OsRect& rect, unsigned flags,
                        const char* text, const char** next)
{
    ASSERT(text);
    // Draws one line per call and hands back the start of the next. On the early return below,
    // next still equals text, so a caller looping over lines must not count on progress.
    if (next)
        *next = text;
    WindowRec* rec = s_oswindowTable[m_index];
    if (!rec->painting || font >= rec->fonts.Count() || !rec->fonts[font].face)
        return;
    const FontRec& f = rec->fonts[font];
    const char* lineEnd = std::strchr(text, '\n');
    unsigned bytes = lineEnd ? unsigned(lineEnd - text) : unsigned(std::strlen(text));

    unsigned cut = bytes;
    if (flags & OS_TEXT_WRAP) {
        const unsigned maxWidth = rect.right > rect.left ? unsigned(rect.right - rect.left) : 0;
        unsigned fit;
        Measure(f.face, text, bytes, maxWidth, &fit);
        if (fit < bytes) {
            // The first character that does not fit stays on the line.
            unsigned n;
            DecodeUtf8(text + fit, &n);
            cut = fit + n;
            if (!BreaksBetweenCharacters()) {
                // A space right after the cut means that the word ends there, and no search
                // backwards is needed.
                if (text[cut] != ' ') {
                    unsigned space = cut;
                    while (space > 0 && text[space - 1] != ' ')
                        --space;
                    // With "hello world" and 8 bytes fitting, the cut starts at 9 and moves back
                    // to 6, leaving "world" for the next line. A word without a space before it is
                    // cut where it stands.
                    if (space > 1)
                        cut = space; // just after the last space
                }
            }
            if (cut > bytes)
                cut = bytes;
        }
    }
    // A line ending in spaces before its cut draws them too; they take no ink.
    const unsigned width = Measure(f.face, text, cut, 0, nullptr);
    int x = rect.left;
    if (flags & OS_TEXT_RIGHT)
        x = rect.right - int(width);
    else if (flags & OS_TEXT_CENTER)
        x = (rect.left + rect.right) / 2 - int(width) / 2;
    const FT_Size_Metrics& m = f.face->size->metrics;
    const int ascent = int(m.ascender >> 6);
    const int descent = int(-(m.descender >> 6));
    int top = rect.top;
    if (flags & OS_TEXT_VCENTER) {
        // Centring uses the requested height: 20 in a rectangle of 30 moves the text down by 5.
        // Text too tall for the rectangle starts at its top.
        const int fontHeight = int(f.height);
        if (fontHeight < rect.bottom - rect.top)
            top += (rect.bottom - rect.top - fontHeight) / 2;
    }
    // Bottom alignment overrides centring. FreeType gives the descender as negative, hence the
    // sign change above.
    const int baseline = (flags & OS_TEXT_BOTTOM) ? rect.bottom - descent : top + ascent;
    OsRect clip = rect;
    // Wrapped text may overhang the rectangle by a character, so it is clipped to the window
    // instead.
    if (flags & OS_TEXT_WRAP)
        clip = {0, 0, int(rec->width), int(rec->height)};
    // DrawGlyphs relies on this clamp to stay inside the buffer.
    clip.left = clip.left < 0 ? 0 : clip.left;
    clip.top = clip.top < 0 ? 0 : clip.top;
    clip.right = clip.right > int(rec->width) ? int(rec->width) : clip.right;
    clip.bottom = clip.bottom > int(rec->height) ? int(rec->height) : clip.bottom;
    DrawGlyphs(rec, f, colour, x, baseline, text, cut, clip);

    if (next) {
        const char* p = text + cut;
        // Skips the spaces at the break and at most one newline, so an empty line in the text
        // still yields an empty line of its own.
        while (*p == ' ')
            ++p;
        if (*p == '\n')
            ++p;
        *next = p;
    }
}

unsigned OsWindow::MeasureText(unsigned font, const char* text)
{
    ASSERT(text);
    WindowRec* rec = s_oswindowTable[m_index];
    if (!rec->painting || font >= rec->fonts.Count() || !rec->fonts[font].face)
        return 0;
    // Measures the whole string as one line; a newline does not end it.
    return Measure(rec->fonts[font].face, text, unsigned(std::strlen(text)), 0, nullptr);
}

void OsWindow::Redraw()
{
    WindowRec* rec = s_oswindowTable[m_index];
    // Paints at once, without waiting for a paint message.
    if (rec->window)
        PaintWindow(rec);
}

void OsWindow::SetTimer(unsigned periodMs)
{
    WindowRec* rec = s_oswindowTable[m_index];
    // Timer id 1 is the one that KillTimer stops.
    if (rec->window)
        OsWndSetTimer(rec->window, 1, periodMs);
}

void OsWindow::KillTimer()
{
    WindowRec* rec = s_oswindowTable[m_index];
    if (rec->window)
        OsWndKillTimer(rec->window, 1);
}

bool OsWindow::Close()
{
    WindowRec* rec = s_oswindowTable[m_index];
    if (!rec->window)
        return false;
    // Only the native window goes; the record and its fonts stay until the destructor.
    OsWndDestroy(rec->window);
    rec->window = 0;
    return true;
}

OsWndId OsWindow::GetWindow() const
{
    return s_oswindowTable[m_index]->window;
}

unsigned OsWindow::GetWidth() const
{
    return s_oswindowTable[m_index]->width;
}

unsigned OsWindow::GetHeight() const
{
    return s_oswindowTable[m_index]->height;
}

// ---------------------------------------------------------------------------

int OsWindowPumpMessages(int wait)
{
    bool any = false;
    // With no native window left the function returns 0, which tells the caller's loop to end.
    for (unsigned i = 0; i < s_oswindowTable.Count(); ++i)
        any = any || s_oswindowTable[i]->window;
    if (!any)
        return 0;
    OsWndMsg msg;
    if (!OsWndPeekMessage(&msg, false)) {
        // Idle may create or destroy windows, so the count and the record are read afresh on each
        // pass.
        for (unsigned i = 0; i < s_oswindowTable.Count(); ++i) {
            WindowRec* rec = s_oswindowTable[i];
            if (rec->window && rec->owner)
                rec->owner->Idle();
        }
        if (!wait)
            return 1;
    }
    // Handles one message per call. With wait set and nothing queued, this is reached after the
    // idle calls.
    OsWndGetMessage(&msg);
    OsWndDispatchMessage(&msg);
    return 1;
}

OsWndId OsWindowGetCurrent()
{
    // Destroying the current window does not bring back an earlier one: the result is 0 until
    // another is created.
    return OsWndExists(s_current) ? s_current : 0;
}

void OsWindowCentre(OsWndId window)
{
    SDL_Window* sdl = OsWndGetSdl(window);
    if (!sdl)
        return;
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl), &screen) != 0)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    int x = (screen.w - w) / 2;
    int y = (screen.h - h) / 2;
    // A window larger than the display starts at its left or top edge, so its corner stays
    // visible: width 2000 on 1920 gives -40, raised to 0.
    x = x < 0 ? 0 : (x + w > screen.w ? screen.w - w : x);
    y = y < 0 ? 0 : (y + h > screen.h ? screen.h - h : y);
    // The position was worked out within one display; adding that display's origin keeps the
    // window on it when there are several.
    SDL_SetWindowPosition(sdl, screen.x + x, screen.y + y);
}

void OsWindowMinimize(OsWndId window)
{
    SDL_Window* sdl = OsWndGetSdl(window);
    if (sdl && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED))
        SDL_MinimizeWindow(sdl);
}

void OsWindowRestore(OsWndId window)
{
    if (SDL_Window* sdl = OsWndGetSdl(window))
        SDL_RestoreWindow(sdl);
}
