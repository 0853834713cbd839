// The neutral art of character select and the loading screen.
#include "tools/content/contentcharsel.h"

#include "game/ui/char/uicharinfo.h"
#include "game/ui/loading/ldframe.h"
#include "tools/content/contentcanvas.h"

#include <algorithm>

namespace {

const uint32_t CONTENTCHARSEL_PALE = 0xFFD8D0B8;
const uint32_t CONTENTCHARSEL_GOLD = 0xFF8C7A50;
const uint32_t CONTENTCHARSEL_DARK = 0xC0101418;

// A field colour of its own for each index: hue steps around the circle,
// kept dark enough for light text over it.
uint32_t FieldColor(unsigned index)
{
    static const uint32_t s_fields[] = {0xFF2E4A62, 0xFF4A3A5E, 0xFF3E5A3A, 0xFF5E4A2E,
                                        0xFF2E5A58, 0xFF5A2E3A, 0xFF44505C, 0xFF384A2A};
    return s_fields[index % (sizeof(s_fields) / sizeof(s_fields[0]))];
}

// A picture: a flat field, an outline and a block in the middle whose width
// tells the index apart.
std::vector<uint8_t> Picture(unsigned w, unsigned h, unsigned index)
{
    CArtCanvas canvas(w, h);
    canvas.Fill(0, 0, int(w), int(h), FieldColor(index));
    canvas.Outline(0, 0, int(w), int(h), 2, CONTENTCHARSEL_PALE);
    const int block = 4 + int(index % 12) * 2;
    canvas.Fill(int(w) / 2 - block, int(h) / 2 - 4, int(w) / 2 + block, int(h) / 2 + 4,
                CONTENTCHARSEL_PALE);
    return canvas.Tga();
}

void Add(std::vector<ContentArtFile>* files, uint32_t fileId, std::vector<uint8_t> bytes)
{
    for (const ContentArtFile& file : *files)
        if (file.fileId == fileId)
            return;
    files->push_back({fileId, std::move(bytes)});
}

} // namespace

std::vector<ContentArtFile> ContentCharSelArtBuild()
{
    std::vector<ContentArtFile> files;
    for (unsigned kind = 0; kind < LD_ART_KINDS; ++kind)
        Add(&files, LD_ART_FILES[kind], Picture(128, 64, kind));
    // The loading banner: a dark band fading to clear at its lower end.
    CArtCanvas banner(8, 32);
    for (int y = 0; y < 32; ++y)
        banner.Fill(0, y, 8, y + 1, uint32_t(std::min(255, 64 + y * 6)) << 24 | 0x101418);
    banner.Fill(0, 30, 8, 32, CONTENTCHARSEL_GOLD);
    Add(&files, LD_ART_BANNER, banner.Tga());
    // The card frame: a gold rim, clear inside.
    CArtCanvas card(64, 64);
    card.Outline(0, 0, 64, 64, 5, CONTENTCHARSEL_GOLD);
    card.Outline(2, 2, 62, 62, 1, CONTENTCHARSEL_PALE);
    Add(&files, UI_CHARSELECTOR_ART_CARD, card.Tga());
    // The region backgrounds.
    unsigned index = 0;
    for (uint32_t region : UI_CHARSELECTOR_REGION_ART)
        Add(&files, region, Picture(64, 64, index++));
    // The strip behind the cards and the info panel's background.
    CArtCanvas strip(256, 64);
    strip.Fill(0, 0, 256, 64, CONTENTCHARSEL_DARK);
    strip.Fill(0, 60, 256, 62, CONTENTCHARSEL_GOLD);
    Add(&files, UI_CHARSELECTOR_ART_STRIP, strip.Tga());
    CArtCanvas panel(64, 64);
    panel.Fill(0, 0, 64, 64, CONTENTCHARSEL_DARK);
    panel.Outline(0, 0, 64, 64, 2, CONTENTCHARSEL_GOLD);
    Add(&files, UI_CHARINFO_ART_BACKGROUND, panel.Tga());
    std::sort(files.begin(), files.end(),
              [](const ContentArtFile& a, const ContentArtFile& b) { return a.fileId < b.fileId; });
    return files;
}
