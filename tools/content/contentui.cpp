// The UI's start-up files.
#include "tools/content/contentui.h"

#include "game/ui/ui.h"
#include "tools/content/contentcanvas.h"
#include "tools/content/contentcreateforms.h"

#include <cmath>

namespace {

const uint32_t CURSOR_FILL = 0xFFF0F0F0, CURSOR_EDGE = 0xFF101010;
const uint32_t ICON_COLORS[] = {0xFFE0C070, 0xFF70B0E0, 0xFF80D080, 0xFFE07060,
                                0xFFC090E0, 0xFFE0E0E0, 0xFF60C0C0, 0xFFE0A050};

// An arrow pointing up and left with its tip at (x, y): 11 wide and 17 high,
// outlined.
void DrawArrow(CArtCanvas* c, int x, int y)
{
    for (int row = 0; row < 17; ++row) {
        const int width = row < 12 ? row + 1 : 12 - (row - 11) * 2;
        for (int k = 0; k < width && k < 11; ++k)
            c->Set(x + k, y + row,
                   (k == 0 || k == width - 1 || row == 16) ? CURSOR_EDGE : CURSOR_FILL);
    }
}

// A ring of radius r around (cx, cy).
void DrawRing(CArtCanvas* c, int cx, int cy, int r, uint32_t color)
{
    for (int y = -r - 1; y <= r + 1; ++y)
        for (int x = -r - 1; x <= r + 1; ++x) {
            const double d = std::sqrt(double(x * x + y * y));
            if (std::fabs(d - r) < 1.0)
                c->Set(cx + x, cy + y, color);
        }
}

// Shape 0 and 1 are arrows (tip at (0, 0) and at (8, 0)); 2 to 5 are centred
// on (16, 16): a cross-hair, a ring, a four-way move and a refusal.
std::vector<uint8_t> DrawCursor(unsigned shape)
{
    CArtCanvas c(32, 32);
    switch (shape) {
        case 0:
            DrawArrow(&c, 0, 0);
            break;
        case 1:
            DrawArrow(&c, 8, 0);
            break;
        case 2:
            c.Fill(15, 4, 17, 28, CURSOR_FILL);
            c.Fill(4, 15, 28, 17, CURSOR_FILL);
            c.Outline(14, 14, 18, 18, 1, CURSOR_EDGE);
            break;
        case 3:
            DrawRing(&c, 16, 16, 10, CURSOR_EDGE);
            DrawRing(&c, 16, 16, 9, CURSOR_FILL);
            break;
        case 4:
            c.Fill(15, 2, 17, 30, CURSOR_FILL);
            c.Fill(2, 15, 30, 17, CURSOR_FILL);
            for (int k = 0; k < 5; ++k) {
                c.Fill(16 - k, 2 + k, 17 + k, 3 + k, CURSOR_FILL);
                c.Fill(16 - k, 29 - k, 17 + k, 30 - k, CURSOR_FILL);
                c.Fill(2 + k, 16 - k, 3 + k, 17 + k, CURSOR_FILL);
                c.Fill(29 - k, 16 - k, 30 - k, 17 + k, CURSOR_FILL);
            }
            break;
        default:
            DrawRing(&c, 16, 16, 11, 0xFFC03030);
            DrawRing(&c, 16, 16, 10, 0xFFC03030);
            for (int k = -7; k <= 7; ++k) {
                c.Set(16 + k, 16 + k, 0xFFC03030);
                c.Set(17 + k, 16 + k, 0xFFC03030);
            }
            break;
    }
    return c.Tga();
}

// 16 x 16 cells, 16 to a row: a framed square of one of eight colours with a
// mark of the cell's number in its low bits.
std::vector<uint8_t> DrawIconSheet()
{
    CArtCanvas c(256, 256);
    for (int i = 0; i < 256; ++i) {
        const int x = (i % 16) * 16, y = (i / 16) * 16;
        const uint32_t color = ICON_COLORS[i % 8];
        c.Fill(x + 2, y + 2, x + 14, y + 14, color);
        c.Outline(x + 2, y + 2, x + 14, y + 14, 1, CURSOR_EDGE);
        for (int bit = 0; bit < 4; ++bit)
            if (i >> (bit + 3) & 1)
                c.Fill(x + 4 + bit * 2, y + 6, x + 5 + bit * 2, y + 10, CURSOR_EDGE);
    }
    return c.Tga();
}

} // namespace

std::u16string ContentUiFormsText()
{
    // The window buttons sit 2 units below the top, 21 square and 2 apart at
    // the right edge: x counts from the left of the design width (1,024).
    return u"[SCREEN]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"\r\n"
           u"[UiRoot]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"BtnMin = 955, 2, 21, 21, TR\r\n"
           u"BtnRestore = 978, 2, 21, 21, TR\r\n"
           u"BtnExit = 1001, 2, 21, 21, TR\r\n"
           u"\r\n"
           // A row of the attribute list: the name stretches, the rank and
           // the lowering and raising buttons keep to the right edge.
           u"[Attributes-ListItem]\r\n"
           u"DefSize = 300, 22\r\n"
           u"Name = 0, 0, 216, 22, TLR\r\n"
           u"Level = 220, 0, 30, 22, TR\r\n"
           u"BtnDec = 254, 0, 22, 22, TR\r\n"
           u"BtnInc = 278, 0, 22, 22, TR\r\n"
           u"\r\n"
           // The store window's pages: the chrome keeps to the top (the
           // logo on the left, the navigation bar on the right over the
           // gold top bar), the pages fill the middle and the page buttons
           // sit along the bottom, back on the left and next on the right;
           // the checkout and account pages have forms of their own.
           u"[Store-Base]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Logo = 16, 0, 256, 64, TL\r\n"
           u"TopBar = 0, 64, 1024, 8, TLR\r\n"
           u"NavBar = 504, 16, 504, 40, TR\r\n"
           u"Categories = 16, 80, 420, 40, TL\r\n"
           u"Promo = 40, 130, 944, 558, TBLR\r\n"
           u"StartPage = 40, 130, 944, 558, TBLR\r\n"
           u"Store = 40, 130, 944, 558, TBLR\r\n"
           u"Confirm = 112, 130, 800, 558, TB\r\n"
           u"Warning = 40, 700, 624, 24, BLR\r\n"
           u"BtnPrev = 40, 720, 140, 32, BL\r\n"
           u"BtnShopPrev = 40, 720, 140, 32, BL\r\n"
           u"BtnCancel = 40, 720, 140, 32, BL\r\n"
           u"BtnNext = 844, 720, 140, 32, BR\r\n"
           u"CheckoutNext = 844, 720, 140, 32, BR\r\n"
           u"NewNext = 844, 720, 140, 32, BR\r\n"
           u"LoginNext = 844, 720, 140, 32, BR\r\n"
           u"\r\n"
           // Checkout: the order and payment page fills the middle.
           u"[Store-Checkout]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"Checkout = 40, 90, 944, 600, TBLR\r\n"
           u"\r\n"
           // The account pages: a column in the middle.
           u"[Store-CreateNew]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"CreateNew = 162, 90, 700, 600, TB\r\n"
           u"CreateLogin = 162, 90, 700, 600, TB\r\n"
           u"\r\n"
           u"[Store-Link]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"LinkExisting = 212, 130, 600, 520, TB\r\n"
           u"\r\n"
           // The phone payment page: as wide as the browsing pages, so that
           // the method tiles at its left edge clear the centred panel.
           u"[Store-PhonePay]\r\n"
           u"DefSize = 1024, 768\r\n"
           u"PhonePayment = 40, 90, 944, 600, TB\r\n"
           u"\r\n"
           // The score chart window: the score kinds at the top left, the
           // chart filling the middle, the scroll bar along the bottom.
           u"[ScoreChart]\r\n"
           u"DefSize = 400, 300\r\n"
           u"ScoreDroplist = 8, 4, 180, 22, TL\r\n"
           u"History = 8, 30, 384, 248, TBLR\r\n"
           u"Scrollbar = 8, 282, 384, 14, BLR\r\n" +
           ContentCreateFormsText();
}

std::vector<ContentArtFile> ContentUiBuild()
{
    std::vector<ContentArtFile> files;
    const std::u16string forms = u"\xFEFF" + ContentUiFormsText();
    std::vector<uint8_t> formBytes;
    for (char16_t ch : forms) {
        formBytes.push_back(uint8_t(ch));
        formBytes.push_back(uint8_t(ch >> 8));
    }
    files.push_back({UI_FORMS_FILE_ID, formBytes});
    files.push_back({UI_ICON_SHEET_FILE_ID, DrawIconSheet()});
    for (unsigned shape = 0; shape < UI_CURSOR_SHAPES; ++shape)
        files.push_back({UI_CURSOR_FILE_ID_FIRST + shape, DrawCursor(shape)});
    // The game view's cursors over an agent and over a foe (their hot spot
    // is the arrow's tip).
    files.push_back({9075, DrawCursor(0)});
    files.push_back({9077, DrawCursor(0)});
    // A dragged item over a place that refuses it.
    files.push_back({8957, DrawCursor(0)});
    // The inventory's cursors: an item held, a drag that a place takes, one
    // it refuses, no drop, a tool and the two salvage cursors (101990 to
    // 101996); the hand over the gold display and the start menu's rows.
    for (uint32_t id = 101990; id <= 101996; ++id)
        files.push_back({id, DrawCursor(id == 101992 || id == 101993 ? 5 : 0)});
    files.push_back({134684, DrawCursor(1)});
    return files;
}
