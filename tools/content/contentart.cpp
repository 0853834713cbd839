// The neutral art writer.
#include "tools/content/contentart.h"
#include "tools/content/contentcanvas.h"

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgtga.h"
#include "tools/content/contentagentart.h"
#include "tools/content/contentagenttextart.h"
#include "tools/content/contentcapeart.h"
#include "tools/content/contentcards.h"
#include "tools/content/contentcommander.h"
#include "tools/content/contentcreate.h"
#include "tools/content/contenthudart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

enum ArtKind
{
    ART_BORDER,    // a fill with an outline: nine-sliced frames and buttons
    ART_HIGHLIGHT, // an outline on clear
    ART_CLOSE,     // a row of close buttons (a cross), one per state
    ART_CHECK,     // check boxes: clear, pushed, ticked, pushed ticked, disabled
    ART_ARROWS,    // arrows: down, up, down pressed, up pressed (right and left)
    ART_EXPAND,    // plus, plus hot, minus, minus hot
    ART_BULLET,    // filled and hollow dots
    ART_LINE,      // a thin line across
    ART_DROP,      // a frame with a down arrow in a box on its right
    ART_FILL,      // a bar's sliding fill: filled columns, the edge, empty columns
    ART_MARKS,     // a 2 x 2 sheet of marks: open, passed (a tick), pending, failed (a cross)
    ART_BANNER,    // a bordered fill with the game's name across it in the edge colour
};

struct ArtSpec
{
    uint32_t fileId;
    unsigned width, height;
    ArtKind kind;
    uint32_t fill, edge;
    unsigned cell; // image width of the strips (0: square of the height); a fill's first edge column
    bool horizontal = false;
    unsigned edgeColumns = 0; // a fill's edge width
    uint32_t empty = 0;       // a fill's empty look
};

const uint32_t DARK = 0xFF202830, FRAME = 0xFF8C7A50, PALE = 0xFFD8D0B8, GREY = 0xFF505050;
const uint32_t EMPTY = 0xC0101418; // a bar's empty part

const ArtSpec s_contentArtSpecs[] = {
    // Dialog, tip and hint frames.
    {134710, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {134711, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {134712, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {158484, 128, 128, ART_BORDER, 0x00000000, FRAME, 0},
    {293020, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {293021, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {134731, 128, 32, ART_BORDER, 0xFF3A4A5A, FRAME, 0},
    {134733, 64, 16, ART_CLOSE, 0xFF6A2020, PALE, 16},
    {143005, 32, 32, ART_BORDER, 0xF0101418, PALE, 0},
    {284000, 32, 32, ART_BORDER, 0x00000000, PALE, 0},
    {151817, 32, 32, ART_BORDER, 0xF0283038, PALE, 0},
    // Pane borders: the pane, the sunk pane, the rim alone.
    {143010, 32, 32, ART_BORDER, 0xC0182028, FRAME, 0},
    {143011, 32, 32, ART_BORDER, 0xE00C1014, GREY, 0},
    {143012, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    {151818, 32, 16, ART_CLOSE, 0xFF404850, PALE, 16},
    {151819, 32, 32, ART_BORDER, 0xF0482020, 0xFFE07040, 0},
    {151820, 32, 16, ART_CLOSE, 0xFF603020, PALE, 16},
    {344369, 32, 32, ART_BORDER, 0xF0203848, 0xFF70B0E0, 0},
    // Buttons, check boxes and highlights.
    {134699, 128, 32, ART_CHECK, 0xFF283038, PALE, 21},
    {134700, 32, 32, ART_HIGHLIGHT, 0x00000000, 0xC0FFF0C0, 0},
    {134702, 32, 32, ART_BORDER, 0xFF5A4A20, 0xFFE0C070, 0},
    {134703, 32, 32, ART_BORDER, 0xFF303030, GREY, 0},
    {134704, 32, 32, ART_BORDER, 0xFF283848, FRAME, 0},
    {134705, 32, 32, ART_BORDER, 0xFF3C5068, FRAME, 0},
    {195338, 32, 32, ART_BORDER, 0xFF403410, 0xFFE0C070, 0},
    {134707, 32, 32, ART_BORDER, 0xFF303030, GREY, 0},
    {134708, 32, 32, ART_BORDER, 0xFF283848, PALE, 0},
    {134709, 32, 32, ART_BORDER, 0xFF3C5068, PALE, 0},
    // Scroll bars and sliders.
    {134723, 64, 16, ART_ARROWS, 0xFF3C5068, PALE, 16},
    {134724, 64, 16, ART_ARROWS, 0xFF3C5068, PALE, 16, true},
    {134725, 16, 16, ART_BORDER, 0xFF6A7A8A, PALE, 0},
    {134726, 16, 16, ART_BORDER, 0xFF6A7A8A, PALE, 0},
    {134727, 16, 16, ART_BORDER, 0xFF141A20, GREY, 0},
    {134728, 16, 16, ART_BORDER, 0xFF141A20, GREY, 0},
    {134729, 32, 16, ART_BORDER, 0xFF141A20, FRAME, 0},
    {205451, 32, 16, ART_BORDER, 0xFF202020, GREY, 0},
    {134730, 32, 32, ART_BORDER, 0xFF8C7A50, PALE, 0},
    {205452, 32, 32, ART_BORDER, 0xFF505050, GREY, 0},
    // Drop lists and lists.
    {134713, 128, 32, ART_DROP, 0xFF1C2630, FRAME, 0},
    {134714, 32, 32, ART_BORDER, 0xF0101418, FRAME, 0},
    {134715, 128, 32, ART_DROP, 0xFF2C3C4C, PALE, 0},
    {300838, 128, 32, ART_DROP, 0xFF202020, GREY, 0},
    // Panels, captions and sections.
    {134696, 32, 32, ART_BORDER, 0xC0101010, GREY, 0},
    {134697, 32, 32, ART_BORDER, 0xC0485058, GREY, 0},
    {134698, 32, 32, ART_BORDER, 0xC0283038, FRAME, 0},
    {144524, 32, 32, ART_BORDER, 0x80283038, FRAME, 0},
    {156340, 32, 32, ART_BORDER, 0xFF101418, GREY, 0},
    {191395, 32, 32, ART_BORDER, 0xC0303840, GREY, 0},
    {164469, 512, 32, ART_BORDER, 0xFF3A4A5A, FRAME, 0},
    {134732, 128, 32, ART_BORDER, 0xFF2A3642, FRAME, 0},
    // Edit boxes (unfocused, focused) and the auto-complete list.
    {134716, 32, 32, ART_BORDER, 0xFF303C48, GREY, 0},
    {134717, 32, 32, ART_BORDER, 0xFF303C48, PALE, 0},
    {142998, 32, 32, ART_BORDER, 0xF0101418, FRAME, 0},
    {157942, 64, 64, ART_MARKS, 0xFF3C5068, PALE, 32},
    // The account screens' page backdrops (plain and the second look).
    {191398, 256, 256, ART_BORDER, 0xC0182028, FRAME, 0},
    {191400, 256, 256, ART_BORDER, 0xC0202A34, FRAME, 0},
    // Progress bars: action fills, flashes and frame; stat fills, borders and
    // indicators; the colour bar (the rate arrows are the HUD's art).
    {205419, 256, 16, ART_FILL, 0xFFB08030, 0xFFFFE0A0, 180, false, 6, EMPTY},
    {205420, 256, 16, ART_FILL, 0xFF3070B0, 0xFFB0E0FF, 180, false, 6, EMPTY},
    {205421, 256, 16, ART_FILL, 0xFF40A040, 0xFFC0FFC0, 180, false, 6, EMPTY},
    {205422, 256, 16, ART_FILL, 0xFFA03030, 0xFFFFC0C0, 180, false, 6, EMPTY},
    {205423, 32, 32, ART_BORDER, 0x80FFFFFF, 0x00000000, 0},
    {205424, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    {205425, 32, 32, ART_BORDER, 0x80FFF0C0, 0x00000000, 0},
    {205426, 16, 16, ART_FILL, 0xFFC03030, 0xFFFFC0C0, 4, false, 1, EMPTY},
    {205427, 16, 16, ART_FILL, 0xFF3050C0, 0xFFC0D0FF, 4, false, 1, EMPTY},
    {205428, 16, 16, ART_FILL, 0xFF30A040, 0xFFC0FFC0, 4, false, 1, EMPTY},
    {205429, 16, 16, ART_FILL, 0xFFC0A030, 0xFFFFF0C0, 4, false, 1, EMPTY},
    {205430, 16, 16, ART_FILL, 0xFF9040B0, 0xFFF0C0FF, 4, false, 1, EMPTY},
    {205431, 16, 16, ART_FILL, 0xFF30A0A0, 0xFFC0FFFF, 4, false, 1, EMPTY},
    {205432, 16, 16, ART_FILL, 0xFFA06030, 0xFFFFD0B0, 4, false, 1, EMPTY},
    // The lowered maximum: clear up to it, hatched beyond.
    {205433, 16, 16, ART_FILL, 0x00000000, 0xFFD8D0B8, 4, false, 1, 0xC0606060},
    {205434, 16, 16, ART_FILL, 0xFF606060, 0xFFB0B0B0, 4, false, 1, EMPTY},
    {205435, 16, 16, ART_FILL, 0xFFFFFFFF, 0xFFFFFFFF, 4, false, 1, EMPTY},
    {205436, 16, 16, ART_FILL, 0xFF505890, 0xFFC0C8FF, 4, false, 1, EMPTY},
    {205437, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    {205438, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    {205439, 32, 32, ART_BORDER, 0xFFE0C070, 0x00000000, 0},
    {205440, 32, 32, ART_BORDER, 0xFFD8D0B8, 0x00000000, 0},
    {205441, 32, 32, ART_BORDER, 0xFFFFFFFF, 0x00000000, 0},
    // The colour bar's fill is tinted by its colour; its marker is the edge alone.
    {198581, 16, 16, ART_FILL, 0xFFFFFFFF, 0xFFFFFFFF, 5, false, 1, EMPTY},
    {198582, 16, 16, ART_FILL, 0x00000000, 0xFFE0C070, 5, false, 1, 0x00000000},
    {198583, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    // Pages.
    {134720, 32, 32, ART_BORDER, 0xE0202A34, FRAME, 0},
    {134721, 32, 32, ART_BORDER, 0xFF3C5068, PALE, 0},
    {134722, 32, 32, ART_BORDER, 0xFF202A34, FRAME, 0},
    // The chat's tab: a rim on clear, the log showing through.
    {134756, 32, 32, ART_BORDER, 0x00000000, FRAME, 0},
    // Dividers, bullets and the expand button.
    {143760, 32, 4, ART_LINE, 0x00000000, FRAME, 0},
    {329728, 32, 4, ART_LINE, 0x00000000, PALE, 0},
    {294789, 32, 16, ART_LINE, 0x00000000, FRAME, 0},
    {108147, 32, 16, ART_BULLET, 0xFFE0C070, PALE, 13},
    {193142, 32, 32, ART_EXPAND, 0xFF3C5068, PALE, 16},
    // The edit field's input method marks (17 x 17 cells) and the party
    // bar's lock button (16 x 16: normal, hovered, pushed, disabled).
    {8959, 128, 128, ART_BULLET, 0xFFE0C070, PALE, 17},
    {293019, 64, 16, ART_BULLET, 0xFFE0C070, PALE, 16},
    // The UI's shared art: the highlights (hovered, selected, both), the
    // panel, the small buttons, the web link mark, the bottom bar, the
    // banner, the skill overlays and the hidden skill's picture.
    {200100, 16, 16, ART_HIGHLIGHT, 0x00000000, 0xC0FFF0C0, 0},
    {200101, 16, 16, ART_HIGHLIGHT, 0x00000000, 0xFFE0C070, 0},
    {200102, 16, 16, ART_HIGHLIGHT, 0x00000000, 0xFFFFFFFF, 0},
    {200103, 128, 128, ART_BORDER, 0xE0182028, FRAME, 0},
    {200104, 64, 32, ART_BORDER, 0xFF3C5068, PALE, 0},
    {200105, 16, 16, ART_BULLET, 0xFFE0C070, PALE, 16},
    {200106, 256, 64, ART_BORDER, 0xE0182028, FRAME, 0},
    {200107, 512, 128, ART_BORDER, 0xE0202A34, FRAME, 0},
    {200110, 256, 128, ART_HIGHLIGHT, 0x00000000, FRAME, 0},
    {200111, 64, 64, ART_BORDER, 0xFF303030, GREY, 0},
    // The log-in page: its banner (the game's name, also the store's logo)
    // and the rating notice's picture.
    {134737, 512, 128, ART_BANNER, 0xE0202A34, 0xFFE0C070, 0},
    {106033, 256, 128, ART_BORDER, 0xFF303840, PALE, 0},
    // The matrix card's cell border: an outline over the cell's own colour.
    {282827, 32, 32, ART_BORDER, 0x00000000, PALE, 0},
    // The sound options' music plug-in states, 64 x 64 each: playing (a
    // filled dot), then failed, unused and loaded but idle (rings).
    {153578, 128, 128, ART_BULLET, 0xFFE0C070, PALE, 64},
};

uint32_t Shade(uint32_t color, int delta)
{
    auto c = [&](int shift) {
        return uint32_t(std::clamp(int((color >> shift) & 0xFF) + delta, 0, 255)) << shift;
    };
    return (color & 0xFF000000) | c(16) | c(8) | c(0);
}

// One cell of a strip at x0: the glyph of image `index`.
void DrawCell(CArtCanvas& c, const ArtSpec& s, unsigned index, int x0, int y0, int size)
{
    const int x1 = x0 + size, y1 = y0 + size, mid = size / 2;
    switch (s.kind) {
        case ART_CLOSE: {
            c.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, Shade(s.fill, int(index) * 40));
            c.Outline(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 1, s.edge);
            for (int i = 4; i < size - 4; ++i) {
                c.Set(x0 + i, y0 + i, s.edge);
                c.Set(x0 + i + 1, y0 + i, s.edge);
                c.Set(x1 - 1 - i, y0 + i, s.edge);
                c.Set(x1 - 2 - i, y0 + i, s.edge);
            }
            break;
        }
        case ART_CHECK: {
            const bool disabled = index >= 4;
            const bool ticked = disabled ? index == 4 : (index & 2) != 0;
            const bool pushed = !disabled && (index & 1);
            c.Fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, disabled ? 0xFF282828 : Shade(s.fill, pushed ? 30 : 0));
            c.Outline(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 2, disabled ? GREY : s.edge);
            if (ticked) {
                const uint32_t tick = disabled ? GREY : 0xFFE0C070;
                for (int i = 0; i < 5; ++i)
                    c.Fill(x0 + 5 + i, y0 + mid + i - 2, x0 + 7 + i, y0 + mid + i, tick);
                for (int i = 0; i < 8; ++i)
                    c.Fill(x0 + 9 + i, y0 + mid + 2 - i, x0 + 11 + i, y0 + mid + 4 - i, tick);
            }
            break;
        }
        case ART_ARROWS: {
            const bool pressed = index >= 2;
            const bool second = !(index & 1); // the arrow of the bar's far end
            c.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, Shade(s.fill, pressed ? 40 : 0));
            c.Outline(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 1, s.edge);
            for (int r = 0; r < 5; ++r) {
                const int row = second ? 5 + r : 10 - r; // pointing down, or up
                for (int k = -r; k <= r; ++k) {
                    if (s.horizontal)
                        c.Set(x0 + row, y0 + mid + k, s.edge);
                    else
                        c.Set(x0 + mid + k, y0 + row, s.edge);
                }
            }
            break;
        }
        case ART_EXPAND: {
            const bool minus = index >= 2;
            const bool hot = index & 1;
            c.Fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, Shade(s.fill, hot ? 40 : 0));
            c.Outline(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 1, s.edge);
            c.Fill(x0 + 4, y0 + mid - 1, x1 - 4, y0 + mid + 1, s.edge);
            if (!minus)
                c.Fill(x0 + mid - 1, y0 + 4, x0 + mid + 1, y1 - 4, s.edge);
            break;
        }
        case ART_MARKS: {
            const uint32_t colors[4] = {s.edge, 0xFF40C060, GREY, 0xFFD04040};
            const uint32_t color = colors[index % 4];
            c.Outline(x0 + 3, y0 + 3, x1 - 3, y1 - 3, 1, Shade(s.fill, 20));
            if (index == 1 || index == 2) {
                for (int i = 0; i < 6; ++i)
                    c.Fill(x0 + 7 + i, y0 + mid + i - 2, x0 + 10 + i, y0 + mid + i + 1, color);
                for (int i = 0; i < 12; ++i)
                    c.Fill(x0 + 12 + i, y0 + mid + 3 - i, x0 + 15 + i, y0 + mid + 6 - i, color);
            } else if (index == 3) {
                for (int i = 7; i < size - 7; ++i) {
                    c.Fill(x0 + i, y0 + i, x0 + i + 2, y0 + i + 2, color);
                    c.Fill(x1 - 2 - i, y0 + i, x1 - i, y0 + i + 2, color);
                }
            }
            break;
        }
        case ART_BULLET: {
            const float r = size * 0.4f, cx = x0 + size * 0.5f, cy = y0 + size * 0.5f;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    if (d <= r && (index == 0 || d >= r - 1.5f))
                        c.Set(x, y, index == 0 ? s.fill : s.edge);
                }
            break;
        }
        default:
            break;
    }
}

// A fill with a rim of a sixteenth of the shorter side and a darker line
// inside it; returns the rim's width.
int DrawBorder(CArtCanvas& c, const ArtSpec& s)
{
    const int w = int(s.width), h = int(s.height);
    const int edge = std::max(1, std::min(w, h) / 16);
    c.Fill(0, 0, w, h, s.fill);
    c.Outline(0, 0, w, h, edge, s.edge);
    c.Outline(edge, edge, w - edge, h - edge, 1, Shade(s.edge, -60));
    return edge;
}

std::vector<uint8_t> DrawArt(const ArtSpec& s)
{
    CArtCanvas c(s.width, s.height);
    const int w = int(s.width), h = int(s.height);
    switch (s.kind) {
        case ART_BORDER:
            DrawBorder(c, s);
            break;
        case ART_HIGHLIGHT:
            c.Outline(0, 0, w, h, 2, s.edge);
            break;
        case ART_BANNER: {
            const int edge = DrawBorder(c, s);
            const char* name = "TALLOWIN";
            const int scale = std::max(1, std::min((w - 8 * edge) / (CArtCanvas::WordWidth(name, 1)),
                                                   (h - 8 * edge) / 7));
            c.Word(name, (w - CArtCanvas::WordWidth(name, scale)) / 2, (h - 7 * scale) / 2, scale,
                   s.edge);
            break;
        }
        case ART_DROP: {
            c.Fill(0, 0, w, h, s.fill);
            c.Outline(0, 0, w, h, 2, s.edge);
            const int box = w - h; // the arrow's square on the right
            c.Fill(box, 2, w - 2, h - 2, Shade(s.fill, 30));
            c.Fill(box, 2, box + 2, h - 2, s.edge);
            for (int r = 0; r < 6; ++r)
                for (int k = -r; k <= r; ++k)
                    c.Set(box + h / 2 + k, h / 2 + 3 - r, s.edge);
            break;
        }
        case ART_FILL: {
            const int edge0 = int(s.cell), edge1 = edge0 + int(std::max(1u, s.edgeColumns));
            c.Fill(0, 0, edge0, h, s.fill);
            if (s.fill >> 24)
                c.Fill(0, 0, edge0, 1, Shade(s.fill, 40)); // a lit top row
            c.Fill(edge0, 0, edge1, h, s.edge);
            c.Fill(edge1, 0, w, h, s.empty);
            break;
        }
        case ART_LINE:
            c.Fill(0, h / 2 - (h > 4 ? 1 : 0), w, h / 2 + 1, s.edge);
            break;
        default: {
            const int cell = int(s.cell ? s.cell : s.height);
            const int perRow = std::max(1, w / cell);
            const unsigned count =
                s.kind == ART_CHECK ? 6 : unsigned(perRow * std::max(1, h / cell));
            for (unsigned i = 0; i < count; ++i)
                DrawCell(c, s, i, (int(i) % perRow) * cell, (int(i) / perRow) * cell, cell);
            break;
        }
    }
    return c.Tga();
}

} // namespace

std::vector<ContentArtFile> ContentArtBuild()
{
    std::vector<ContentArtFile> files;
    for (const ArtSpec& s : s_contentArtSpecs)
        files.push_back(ContentArtFile{s.fileId, DrawArt(s)});
    for (ContentArtFile& file : ContentCardArtBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentCreateArtBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentHudArtBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentCommanderBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentAgentArtBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentCapeArtBuild())
        files.push_back(std::move(file));
    for (ContentArtFile& file : ContentAgentTextArtBuild())
        files.push_back(std::move(file));
    std::sort(files.begin(), files.end(),
              [](const ContentArtFile& a, const ContentArtFile& b) { return a.fileId < b.fileId; });
    return files;
}
