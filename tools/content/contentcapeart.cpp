// The guild capes' placeholder art.
#include "tools/content/contentcapeart.h"
#include "tools/content/contentcanvas.h"

#include "game/const/constmisc.h"
#include "game/const/tool/constcomposite.h"

#include <algorithm>

namespace {

// The composites' emblem texture, whose size the cape art takes.
const unsigned CAPEART_BLIT_EMBLEM = 2;
const uint32_t CAPEART_GROUND = 0xFFC8C8C8; // a pattern's ground, tinted by the base colour
const uint32_t CAPEART_MARK = 0xFF888888;   // its design, a darker shade of the same tint
const uint32_t CAPEART_WHITE = 0xFFFFFFFF;  // trims, layers and emblems: full strength

// A pattern's ground: light grey with a darker design that tells the nine
// apart (plain, stripes, a band, a chevron, quarters, a saltire, a border,
// a checker, a pale).
std::vector<uint8_t> CapeartPattern(unsigned pattern, int w, int h)
{
    CArtCanvas c{unsigned(w), unsigned(h)};
    c.Fill(0, 0, w, h, CAPEART_GROUND);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool mark = false;
            switch (pattern % 9) {
                case 1: mark = (x / (w / 8)) % 2 == 1; break;
                case 2: mark = y > h / 3 && y < 2 * h / 3; break;
                case 3: mark = std::abs(y - (h - std::abs(x - w / 2) * h / w)) < h / 8; break;
                case 4: mark = (x < w / 2) == (y < h / 2); break;
                case 5: mark = std::abs(x * h - y * w) < w * h / 10 ||
                               std::abs((w - x) * h - y * w) < w * h / 10;
                        break;
                case 6: mark = x < w / 10 || x >= w - w / 10 || y < h / 10 || y >= h - h / 10; break;
                case 7: mark = ((x / (w / 8)) + (y / (h / 4))) % 2 == 1; break;
                case 8: mark = std::abs(x - w / 2) < w / 8; break;
                default: break;
            }
            if (mark)
                c.Set(x, y, CAPEART_MARK);
        }
    return c.Dds(GR_FORMAT_DXT5);
}

// A trim: a white border on clear.
std::vector<uint8_t> CapeartTrim(int w, int h)
{
    CArtCanvas c{unsigned(w), unsigned(h)};
    c.Outline(0, 0, w, h, std::max(2, w / 24), CAPEART_WHITE);
    return c.Dds(GR_FORMAT_DXT5);
}

// A layer image: the part of the cape the second colour covers, white on
// clear; the layers take turns between halves, bands and a centre field.
std::vector<uint8_t> CapeartLayer(unsigned layer, int w, int h)
{
    CArtCanvas c{unsigned(w), unsigned(h)};
    switch (layer % 4) {
        case 0: c.Fill(0, h / 2, w, h, CAPEART_WHITE); break;
        case 1: c.Fill(w / 2, 0, w, h, CAPEART_WHITE); break;
        case 2: c.Fill(0, h / 3, w, 2 * h / 3, CAPEART_WHITE); break;
        default: c.Fill(w / 4, h / 4, 3 * w / 4, 3 * h / 4, CAPEART_WHITE); break;
    }
    return c.Dds(GR_FORMAT_DXT5);
}

// An emblem (128 x 128): a white shape on clear, a diamond, a disc, a
// cross or a ring, with a notch count that tells neighbours apart.
std::vector<uint8_t> CapeartEmblem(unsigned emblem)
{
    const int size = 128, mid = size / 2;
    CArtCanvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = x - mid, dy = y - mid;
            const int d2 = dx * dx + dy * dy;
            bool on = false;
            switch (emblem % 4) {
                case 0: on = std::abs(dx) + std::abs(dy) < 52; break;
                case 1: on = d2 < 50 * 50; break;
                case 2: on = (std::abs(dx) < 14 && std::abs(dy) < 52) ||
                             (std::abs(dy) < 14 && std::abs(dx) < 52);
                        break;
                default: on = d2 < 50 * 50 && d2 >= 30 * 30; break;
            }
            if (on)
                c.Set(x, y, CAPEART_WHITE);
        }
    // Up to four dots under the shape's middle for emblem / 4 % 5.
    const int dots = int(emblem / 4 % 5);
    for (int i = 0; i < dots; ++i)
        c.Fill(mid - 4 * dots + 8 * i + 1, 118, mid - 4 * dots + 8 * i + 7, 124, CAPEART_WHITE);
    return c.Dds(GR_FORMAT_DXT5);
}

} // namespace

std::vector<ContentArtFile> ContentCapeArtBuild()
{
    const ConstCompositeDims* dims = ConstCompositeGetDims(CAPEART_BLIT_EMBLEM);
    const int w = int(dims->width), h = int(dims->height);
    std::vector<ContentArtFile> files;
    for (unsigned p = 0; p < ConstPatternCount(); ++p) {
        const uint32_t* pattern = ConstPatternGetFiles(p);
        files.push_back({pattern[0], CapeartPattern(p, w, h)});
        files.push_back({pattern[1], CapeartTrim(w, h)});
    }
    for (unsigned l = 0; l < ConstEmblemBgCount(); ++l)
        files.push_back({ConstEmblemBgGetFile(l), CapeartLayer(l, w, h)});
    for (unsigned e = 0; e < ConstEmblemCount(); ++e)
        files.push_back({ConstEmblemGetFile(e), CapeartEmblem(e)});
    std::sort(files.begin(), files.end(),
              [](const ContentArtFile& a, const ContentArtFile& b) { return a.fileId < b.fileId; });
    return files;
}
