/*
 * Builds the downloader's pages out of toolkit controls and draws the pictures they show. Most
 * pages start from a common base of stripes and background picture and put their own controls over
 * it, with wording taken from the embedded texts. Pictures are computed on first use into static
 * memory and handed out by pointer from then on. Page functions only add controls, so whoever
 * replaces a page has to clear the window first. Updates and clicks find the controls again by id,
 * and ids are unique within a page, not across pages.
 */
#include "game/download/dnctl.h"
#include "game/download/dndlg.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "game/const/consttxtemb.h"

#include <cstdio>
#include <cstring>

namespace {

// Embedded texts of the pages.
const int TEXT_REPAIRING = 7;
const int TEXT_CONNECT_ERROR = 8;
const int TEXT_INSTALL_ERROR = 9;
const int TEXT_CHANGE = 12;
const int DNCTL_TEXT_OK = 13;
const int TEXT_CONNECTING = 14;
const int TEXT_CONNECTING_DOTS = 15;
const int TEXT_DOWNLOADING = 16;
const int TEXT_INSTALLING = 24;
const int DNCTL_TEXT_INSERT_DISC = 25;
const int TEXT_VIRUS_SCANNER = 26;

// Colours are 0xAARRGGBB, alpha in the top byte.
const uint32_t GREY_TEXT = 0xFF464646u;
const uint32_t LIGHT_TEXT = 0xFFE0E0E0u;
const uint32_t DIALOG_FACE = 0xFFD4D0C8u;
const uint32_t DNCTL_BLACK = 0xFF000000u;

// A folder path as UTF-8.
const unsigned DOWNLOAD_PATH_TEXT_CHARS = 260 * 3 + 1;

const uint32_t STRIPES[4] = {0xFF737373u, 0xFF737373u, 0xFF7D7D7Du, 0xFF7D7D7Du};

// ---------------------------------------------------------------------------
// Pictures: drawn here block by block (each 4 x 4 block one colour, or
// transparent) and kept as raw DXT1 blocks.

uint16_t To565(uint32_t c)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue and drops the alpha. Grey 0xFF686868
    // becomes 13, 26 and 13, packed as 0x6B4D.
    return uint16_t(((c >> 19) & 0x1f) << 11 | ((c >> 10) & 0x3f) << 5 | ((c >> 3) & 0x1f));
}

// One per picture, held in a static that starts zeroed. The blocks pointer doubles as the mark
// that the picture has been drawn; until MakePicture sets it, the getter draws.
struct PictureStore
{
    KitPicture picture;
    uint8_t* blocks;
};

// colourOf(bx, by) -> 0xFFRRGGBB, or 0 for a transparent block.
template <typename F>
void MakePicture(PictureStore* store, uint8_t* blocks, unsigned width, unsigned height, F colourOf)
{
    // Width and height must be multiples of 4, as a remainder would be cut off. The buffer needs
    // bw * bh * 8 bytes, which the callers size by hand, so a changed picture size means changing
    // the array too.
    const unsigned bw = width / 4, bh = height / 4;
    for (unsigned by = 0; by < bh; ++by)
        for (unsigned bx = 0; bx < bw; ++bx) {
            uint8_t* b = blocks + (by * bw + bx) * 8;
            const uint32_t colour = colourOf(bx, by);
            // Only a value of 0 means transparent. Opaque black, 0xFF000000, also packs to 0 but
            // still gets solid indices below, because the test there is on the unpacked colour.
            const uint16_t c = colour ? To565(colour) : 0;
            // Equal end colours: the three-colour form, index 0 solid, 3 clear.
            b[0] = b[2] = uint8_t(c);
            // The end colours are stored low byte first, as DXT1 lays them out.
            b[1] = b[3] = uint8_t(c >> 8);
            std::memset(b + 4, colour ? 0x00 : 0xFF, 4);
        }
    store->blocks = blocks;
    store->picture = {width, height, bw * bh * 8, blocks, bw * bh * 8};
}

// v must not exceed 255; a larger value would spill into the next channel.
uint32_t Grey(unsigned v)
{
    return 0xFF000000u | v << 16 | v << 8 | v;
}

const KitPicture* Background()
{
    // 448 x 128 pixels make 112 x 32 blocks of 8 bytes.
    static uint8_t blocks[112 * 32 * 8];
    static PictureStore store;
    if (!store.blocks) {
        // A dusk gradient with an ember glow in the middle; a warmer variant
        // serves the language whose texts need it.
        const bool variant = OsGetCodePageLanguage() == 3 && OsGetDefaultLanguage() == 6;
        MakePicture(&store, blocks, 448, 128, [variant](unsigned bx, unsigned by) {
            // Distance from the centre block (56, 16). The vertical part is tripled, so the glow
            // fades faster upwards and downwards than sideways.
            const int dx = int(bx) - 56, dy = (int(by) - 16) * 3;
            const int glow = 120 - (dx * dx + dy * dy) / 40;
            const unsigned g = glow > 0 ? unsigned(glow) : 0;
            // At the centre the glow is 120, giving red 160, green 104 and blue 102. At the top
            // left corner it would be -16 and is cut to 0, leaving 40, 44 and 70. Blue grows by 2
            // with each row, which makes the gradient.
            const unsigned r = 40 + g + (variant ? 20 : 0), gr = 44 + g / 2, b = 70 + by * 2;
            return 0xFF000000u | (r > 255 ? 255 : r) << 16 | gr << 8 | (b > 255 ? 255 : b);
        });
    }
    return &store.picture;
}

const KitPicture* Logo()
{
    static uint8_t blocks[20 * 16 * 8];
    static PictureStore store;
    if (!store.blocks) {
        // Greys of the range the sweep brightens, with a lighter "T" mark.
        MakePicture(&store, blocks, 80, 64, [](unsigned bx, unsigned by) {
            // In blocks of 4 pixels: the bar is 48 x 8 pixels and the stem 8 x 40, sharing the top
            // rows.
            const bool bar = by >= 3 && by <= 4 && bx >= 4 && bx <= 15;
            const bool stem = bx >= 9 && bx <= 10 && by >= 3 && by <= 12;
            // The remainder runs from 0 to 3 along the diagonals, so the ground steps through
            // 0x44, 0x46, 0x48 and 0x4A.
            return (bar || stem) ? Grey(0x68) : Grey(0x44 + (bx + by) % 4 * 2);
        });
    }
    return &store.picture;
}

const KitPicture* Folder()
{
    static uint8_t blocks[4 * 4 * 8];
    static PictureStore store;
    if (!store.blocks) {
        MakePicture(&store, blocks, 16, 16, [](unsigned bx, unsigned by) {
            // In the top row only the two left blocks are solid; the rest is clear, so the surface
            // below shows beside the tab.
            if (by == 0)
                return bx < 2 ? 0xFFE8B830u : 0u; // the tab
            return by == 3 ? 0xFFC09020u : 0xFFF0C840u;
        });
    }
    return &store.picture;
}

const KitPicture* Band()
{
    static uint8_t blocks[128 * 21 * 8];
    static PictureStore store;
    if (!store.blocks) {
        MakePicture(&store, blocks, 512, 84, [](unsigned, unsigned by) {
            // Darker towards the edges (the picture multiplies the surface).
            const unsigned d = by < 10 ? 10 - by : by - 10;
            // d is 0 in the middle row, 10, and 10 in rows 0 and 20, so the grey goes from 255,
            // which leaves the surface as it is, down to 195 at the edges.
            return Grey(255 - d * 6);
        });
    }
    return &store.picture;
}

void AddAll(KitWindow* window, std::initializer_list<KitControl*> controls)
{
    KitAddControls(window, controls);
}

} // namespace

const KitPicture* DownloadPictureBackground()
{
    return Background();
}

const KitPicture* DownloadPictureLogo()
{
    return Logo();
}

const KitPicture* DownloadPictureFolder()
{
    return Folder();
}

const KitPicture* DownloadPictureBand()
{
    return Band();
}

KitControl* DownloadCreateStripes(const KitRect& rect)
{
    return KitCreatePattern(0, rect, STRIPES, 4);
}

void DownloadPageBegin(KitWindow* window)
{
    const KitPicture* bg = Background();
    // Order matters: controls added later lie over earlier ones, so the stripes come first and the
    // picture on top of them.
    AddAll(window,
           {DownloadCreateStripes({0, 0, int(DOWNLOAD_WINDOW_WIDTH), int(DOWNLOAD_WINDOW_HEIGHT)}),
            KitCreateImage(0,
                           KitCentreRect({28, 50, 488, 186}, int(bg->width), int(bg->height),
                                         int(DOWNLOAD_WINDOW_WIDTH), int(DOWNLOAD_WINDOW_HEIGHT)),
                           bg)});
}

void DownloadPageRepair(KitWindow* window)
{
    DownloadPageBegin(window);
    AddAll(window, {KitCreateText(0, {80, 298, 404, 326}, GREY_TEXT, KIT_TEXT_SIZE2,
                                  ConstTxtEmbGet(TEXT_REPAIRING)),
                    KitCreateBar(DOWNLOAD_ID_REPAIR_BAR, {80, 330, 404, 334}, GREY_TEXT, 0)});
}

void DownloadPageSeeding(KitWindow* window)
{
    DownloadPageBegin(window);
    AddAll(window, {KitCreateText(0, {28, 234, 484, 254}, LIGHT_TEXT, KIT_TEXT_BOLD,
                                  ConstTxtEmbGet(TEXT_INSTALLING)),
                    KitCreatePercentBar(DOWNLOAD_ID_SEED_PERCENT, {28, 254, 484, 278}, GREY_TEXT,
                                        LIGHT_TEXT, 0),
                    KitCreateText(0, {56, 310, 484, 350}, LIGHT_TEXT, KIT_TEXT_BOLD | KIT_TEXT_WRAP,
                                  ConstTxtEmbGet(TEXT_VIRUS_SCANNER))});
}

void DownloadPageDiscPrompt(KitWindow* window, unsigned disc)
{
    char text[128];
    StrPrintfA(text, sizeof(text), ConstTxtEmbGet(DNCTL_TEXT_INSERT_DISC), disc);
    // Does not call DownloadPageBegin. The stripes from y 230 down cover the texts and the bar of
    // the seeding page, which stay in the window underneath. The OK id, 1, does not clash with the
    // percent bar of that page, 2.
    AddAll(window,
           {DownloadCreateStripes({0, 230, 512, 360}),
            KitCreateText(0, {28, 250, 484, 300}, LIGHT_TEXT, KIT_TEXT_SIZE2 | KIT_TEXT_WRAP, text),
            KitCreateDownloadButton(DOWNLOAD_ID_DISC_OK, {350, 308, 484, 332}, GREY_TEXT,
                                    LIGHT_TEXT, KIT_STYLE_DEFAULT, ConstTxtEmbGet(DNCTL_TEXT_OK))});
}

void DownloadPageConnecting(KitWindow* window)
{
    DownloadPageBegin(window);
    // The bar has the same id and place as on the downloading page, so one update call serves
    // both.
    AddAll(window, {KitCreateText(0, {60, 298, 502, 326}, GREY_TEXT, KIT_TEXT_SIZE2,
                                  ConstTxtEmbGet(TEXT_CONNECTING_DOTS)),
                    KitCreateBar(DOWNLOAD_ID_INSTALL_BAR, {80, 330, 404, 334}, GREY_TEXT, 0)});
}

void DownloadPageFolder(KitWindow* window, const char16_t* folder)
{
    char path[DOWNLOAD_PATH_TEXT_CHARS];
    // A UTF-16 unit needs at most 3 bytes in UTF-8, so 260 units and the terminator fit the
    // buffer. A null folder shows as an empty field.
    StrToUtf8(path, folder ? folder : u"", sizeof(path));
    DownloadPageBegin(window);
    // The band comes after the logo and also shades its top rows, y 292 to 298. Panel, frame,
    // folder picture and path are stacked over the band in that order.
    AddAll(window,
           {KitCreateImage(0, {415, 292, 495, 356}, Logo()),
            KitCreateTintedImage(0, {0, 214, 512, 298}, Band()),
            KitCreatePanel(0, {15, 230, 404, 254}, DIALOG_FACE),
            KitCreateFrame(0, {15, 230, 404, 254}, 0xFF404040u),
            KitCreateImage(0, {22, 234, 38, 252}, Folder()),
            KitCreateText(0, {42, 234, 402, 252}, DNCTL_BLACK, 0, path),
            KitCreateDownloadButton(DOWNLOAD_ID_FOLDER_OK, {417, 258, 496, 282}, DIALOG_FACE,
                                    DNCTL_BLACK, KIT_STYLE_DEFAULT, ConstTxtEmbGet(DNCTL_TEXT_OK)),
            KitCreateDownloadButton(DOWNLOAD_ID_CHANGE_FOLDER, {417, 230, 496, 254}, DIALOG_FACE,
                                    DNCTL_BLACK, 0, ConstTxtEmbGet(TEXT_CHANGE))});
}

void DownloadPageDownloading(KitWindow* window)
{
    DownloadPageBegin(window);
    AddAll(window, {KitCreateImage(0, {415, 292, 495, 356}, Logo()),
                    KitCreateText(0, {60, 298, 502, 326}, GREY_TEXT, KIT_TEXT_SIZE2,
                                  ConstTxtEmbGet(TEXT_DOWNLOADING)),
                    KitCreateBar(DOWNLOAD_ID_INSTALL_BAR, {80, 330, 404, 334}, GREY_TEXT, 0)});
}

void DownloadPageError(KitWindow* window, const char* text, unsigned okId)
{
    DownloadPageBegin(window);
    AddAll(window,
           {KitCreatePanel(0, {32, 158, 480, 294}, 0xF0804040u),
            KitCreateFrame(0, {32, 158, 480, 294}, DNCTL_BLACK),
            KitCreateText(0, {36, 162, 476, 290}, 0xFFFFFFFFu, KIT_TEXT_BOLD | KIT_TEXT_WRAP, text),
            KitCreateDownloadButton(okId, {388, 258, 468, 282}, DIALOG_FACE, DNCTL_BLACK, 0,
                                    ConstTxtEmbGet(DNCTL_TEXT_OK))});
}

// Does nothing and returns false when there is a window. After true the caller must end its page
// instead of waiting, since no click can arrive.
bool DownloadEndWithoutDisplay(KitWindow* window, const char* reason)
{
    if (window->GetWindow())
        return false;
    char product[64];
    StrToUtf8(product, ProductGetName(), sizeof(product));
    LogMsg(3, "%s (no display to show it on)", reason);
    // Standard error gets the reason as well, because without a window the log would be the only
    // place to find it.
    std::fprintf(stderr, "%s: %s\n", product, reason);
    ExeSetExitCode(1);
    return true;
}

const char* DownloadConnectErrorText()
{
    return ConstTxtEmbGet(TEXT_CONNECT_ERROR);
}

const char* DownloadInstallErrorText()
{
    return ConstTxtEmbGet(TEXT_INSTALL_ERROR);
}

void DownloadPageConnectError(KitWindow* window)
{
    // Shares its OK id with the install error page, so the dialog handles one command for both.
    DownloadPageError(window, ConstTxtEmbGet(TEXT_CONNECT_ERROR), DOWNLOAD_ID_INSTALL_ERROR_OK);
}

void DownloadPageInstallError(KitWindow* window)
{
    DownloadPageError(window, ConstTxtEmbGet(TEXT_INSTALL_ERROR), DOWNLOAD_ID_INSTALL_ERROR_OK);
    AddAll(window, {KitCreateImage(0, {415, 292, 495, 356}, Logo())});
}

void DownloadPageLoading(KitWindow* window)
{
    DownloadPageBegin(window);
    // The files and notice texts start empty and the bar at 0; their ids are there so they can be
    // filled in while loading runs.
    AddAll(window,
           {KitCreateText(DOWNLOAD_ID_LOAD_STATUS, {28, 234, 484, 254}, LIGHT_TEXT, KIT_TEXT_BOLD,
                          ConstTxtEmbGet(TEXT_CONNECTING)),
            // The files left keep a line of their own under the bar, so a
            // long status never runs into them.
            KitCreateText(DOWNLOAD_ID_LOAD_FILES, {28, 280, 484, 300}, LIGHT_TEXT,
                          KIT_TEXT_BOLD | KIT_TEXT_RIGHT, ""),
            KitCreatePercentBar(DOWNLOAD_ID_LOAD_PERCENT, {28, 254, 484, 278}, GREY_TEXT,
                                LIGHT_TEXT, 0),
            KitCreateText(DOWNLOAD_ID_NOTICE, {28, 302, 484, 342}, LIGHT_TEXT, KIT_TEXT_WRAP, "")});
}

void DownloadPageConnectFailure(KitWindow* window)
{
    DownloadPageBegin(window);
    // Panel and frame have the same red, but the panel's alpha is C0 and the frame's FF, so a
    // solid edge surrounds a fill that lets the background through. The OK id differs from the ids
    // of the loading page.
    AddAll(
        window,
        {KitCreatePanel(0, {20, 180, 492, 340}, 0xC0C02040u),
         KitCreateFrame(0, {20, 180, 492, 340}, 0xFFC02040u),
         KitCreateText(0, {24, 184, 470, 334}, 0xFFFFFFE0u, KIT_TEXT_BOLD | KIT_TEXT_WRAP,
                       ConstTxtEmbGet(TEXT_CONNECT_ERROR)),
         KitCreateDownloadButton(DOWNLOAD_ID_LOAD_ERROR_OK, {400, 308, 484, 332}, 0xE0E0E0C0u,
                                 0x20202020u, KIT_STYLE_DEFAULT, ConstTxtEmbGet(DNCTL_TEXT_OK))});
}
