// uiimageshot: a window of mission pictures and guild tabards in the
// neutral art. Four mission pictures: mission 0's own picture, a mission
// with a picture, a mission whose row names none (the magenta square) and
// one made without a mission that is given one a few steps later. Six
// tabards: a team's colours without a cape, a guild's cape shown twice (the
// two share one tabard), a second cape at full resolution, the first cape
// with the overlay pass and a narrow one. The pictures, the cape patterns,
// the emblem and its background are plain placeholder art written into a
// content archive beside the run.
//
// uiimageshot records and replays the run and prints the pictures' files,
// whether each picture is drawn, the tabards' ids and reference counts, the
// sizes they measure and the frame tree, and compares that with a golden
// file; uiimageshotgl draws the same through the real graphics layer and
// writes the screenshot of the last step.
//
//   uiimageshot FILE [--golden TRACE] [--write-golden TRACE]
//   uiimageshot --record FILE
//   uiimageshotgl FILE --screenshot IMAGE
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlimage.h"
#include "engine/event/evtint.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"
#include "engine/gr/grimage.h"
#include "engine/text/text.h"
#include "game/composite/compositeconst.h"
#include "game/composite/compositeint.h"
#include "game/const/constmisc.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uimissionimage.h"
#include "game/ui/uitabard.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentartarchive.h"
#include "tools/content/contentcanvas.h"
#include "tools/ctlsandbox/sandbox.h"
#include "tools/ctlsandbox/sandboxrec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const UIIMAGESHOT_ARCHIVE = "uiimageshot.arc";
const unsigned UIIMAGESHOT_STEPS = 40;
// The step at which the late picture is given its mission, and the step
// before it at which its emptiness is traced.
const unsigned UIIMAGESHOT_STEP_LATE = 20;
const unsigned UIIMAGESHOT_STEP_EMPTY = 10;

const char16_t* const UIIMAGESHOT_FONT_FILE[] = {u"font"};
const uint32_t UIIMAGESHOT_FONT_RANGE[][2] = {{33, 127}};

const float WINDOW_X = 112, WINDOW_Y = 84, WINDOW_W = 800, WINDOW_H = 600;
const uint32_t WINDOW_CODE = 1;
const uint32_t MISSION_FIRST = 10;
const unsigned MISSION_IMAGES = 4;
const float MISSION_SIDE = 170;
const uint32_t TABARD_FIRST = 20;

// The placeholder art's colours: the cape's base is pale so that the guild
// colours tint it; the emblem and its background are white marks on clear.
const uint32_t PATTERN_FILL = 0xFFD8D8D8, PATTERN_EDGE = 0xFF707070;
const uint32_t MARK = 0xFFFFFFFF;
const uint32_t PICTURE_SKY[] = {0xFF6080B0, 0xFF806040, 0xFF405870, 0xFFA07050};
const uint32_t PICTURE_GROUND[] = {0xFF3C6E32, 0xFFB09060, 0xFF2A4A3A, 0xFF604020};

struct Tabard
{
    uint32_t styles;
    float width, height;
    uint32_t team;
    const GuildCliCape* cape;
};

// Two guilds' capes: packed colours, pattern, background layer, emblem, trim.
const GuildCliCape CAPE_A{3, 40, 1, 0, 1, 2, 0};
const GuildCliCape CAPE_B{120, 7, 60, 0, 0, 5, 4};
const Tabard TABARDS[] = {
    {0, 64, 128, 5, nullptr},
    {0, 64, 128, 0, &CAPE_A},
    {0, 64, 128, 0, &CAPE_A},
    {UI_CTL_TABARD_STYLE_FULL, 64, 128, 0, &CAPE_B},
    {UI_CTL_TABARD_STYLE_OVERLAY, 64, 128, 0, &CAPE_A},
    {0, 32, 128, 0, &CAPE_B},
};

HArchive s_archive;
uint32_t s_window;
uint32_t s_missions[MISSION_IMAGES];
// The mission each picture shows (UI_MISSION_IMAGE_NONE: none yet).
uint32_t s_missionIds[MISSION_IMAGES];
std::vector<std::string> s_events;

// The missions shown: a mission with a picture, one without and the one the
// late picture is given (the first two rows of the table with pictures of
// their own).
struct Missions
{
    uint32_t pictured = 0, bare = 0, late = 0;
};

Missions FindMissions()
{
    Missions m;
    for (uint32_t i = 1; i < MISSIONS && (!m.pictured || !m.bare || !m.late); ++i) {
        const uint32_t file = UiMissionImageFile(i);
        if (!file && !m.bare)
            m.bare = i;
        else if (file && !m.pictured)
            m.pictured = i;
        else if (file && !m.late && file != UiMissionImageFile(m.pictured))
            m.late = i;
    }
    // Every row names a picture: a number past the table (and past the
    // number that means none) has none.
    if (!m.bare)
        m.bare = MISSIONS + 1;
    return m;
}

// A mission picture: a sky over a hill with a sun, by the picture's index.
std::vector<uint8_t> Picture(unsigned index)
{
    const int size = 128;
    CArtCanvas c(size, size);
    c.Fill(0, 0, size, size, PICTURE_SKY[index % 4]);
    for (int x = 0; x < size; ++x) {
        const int dx = x - size / 2;
        const int top = size / 2 + dx * dx / (size / 2) - int(index) * 6;
        c.Fill(x, std::max(top, 8), x + 1, size, PICTURE_GROUND[index % 4]);
    }
    const int sx = 24 + int(index) * 24, sy = 24, r = 10;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r)
                c.Set(sx + x, sy + y, 0xFFF0E070);
    c.Outline(0, 0, size, size, 2, 0xFF202020);
    return c.Tga();
}

// The cape's pattern (a pale field), its trim (a band along the edges), its
// background layer (the lower half) and its emblem (a diamond).
std::vector<uint8_t> CapeArt(unsigned kind, unsigned width, unsigned height)
{
    CArtCanvas c(width, height);
    const int w = int(width), h = int(height);
    switch (kind) {
        case 0:
            c.Fill(0, 0, w, h, PATTERN_FILL);
            c.Outline(0, 0, w, h, std::max(1, w / 32), PATTERN_EDGE);
            break;
        case 1:
            c.Outline(0, 0, w, h, std::max(2, w / 12), MARK);
            break;
        case 2:
            c.Fill(0, h / 2, w, h, MARK);
            break;
        default:
            for (int y = 0; y < h; ++y) {
                const int half = (y < h / 2 ? y : h - 1 - y) * w / h;
                c.Fill(w / 2 - half, y, w / 2 + half, y + 1, MARK);
            }
            break;
    }
    return c.Tga();
}

// A TGA picture as a DXT5 texture file, the form the composites paint
// with (their blends work on block-compressed textures).
std::vector<uint8_t> Dxt5(const std::vector<uint8_t>& tga)
{
    GrImageBits argb = nullptr;
    unsigned format = 0, levels = 0;
    GrDims dims{};
    if (!GrImageLoadFromMemory(uint32_t(tga.size()), tga.data(), &argb, nullptr, &format, &dims,
                               &levels))
        return {};
    GrImageBits dxt = GrImageAlloc(GR_FORMAT_DXT5, dims, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, format, dims, 1, 0);
    TArray<uint8_t> out;
    GrImageSaveToMemory(&out, u"cape.dds", dxt, nullptr, GR_FORMAT_DXT5, dims, 1);
    GrImageFree(dxt);
    GrImageFree(argb);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Puts a file at full size and at half size (the file after it), as the
// composites read them.
void PutCape(CArcFileObj* archive, uint32_t fileId, unsigned kind, unsigned w, unsigned h)
{
    const std::vector<uint8_t> full = Dxt5(CapeArt(kind, w, h));
    const std::vector<uint8_t> half = Dxt5(CapeArt(kind, w / 2, h / 2));
    ArcLibPut(archive, fileId, 0, full.data(), uint32_t(full.size()), false);
    ArcLibPut(archive, fileId + 1, 0, half.data(), uint32_t(half.size()), false);
}

bool OpenContent()
{
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(UIIMAGESHOT_ARCHIVE, true, &error);
    if (!archive)
        return false;
    const Missions m = FindMissions();
    const uint32_t pictures[] = {UI_MISSION_IMAGE_FILE_MISSION_0, UiMissionImageFile(m.pictured),
                                 UiMissionImageFile(m.late)};
    for (unsigned i = 0; i < std::size(pictures); ++i) {
        const std::vector<uint8_t> bytes = Picture(i);
        ArcLibPut(archive, pictures[i], 0, bytes.data(), uint32_t(bytes.size()), false);
    }
    uint32_t w = 0, h = 0;
    CompositeConstGetDims(COMPOSITE_BLIT_EMBLEM, &w, &h);
    for (const GuildCliCape* cape : {&CAPE_A, &CAPE_B}) {
        const uint32_t* pattern = ConstPatternGetFiles(cape->pattern);
        PutCape(archive, pattern[0], 0, w, h);
        PutCape(archive, pattern[1], 1, w, h);
        if (cape->layerImage)
            PutCape(archive, ConstEmblemBgGetFile(cape->layerImage), 2, w, h);
        if (cape->emblem)
            PutCape(archive, ConstEmblemGetFile(cape->emblem), 3, 128, 128);
    }
    const std::vector<uint8_t> overlay = CapeArt(1, 64, 128);
    ArcLibPut(archive, UI_TABARD_OVERLAY_FILE, 0, overlay.data(), uint32_t(overlay.size()), false);
    ArcLibClose(archive);
    std::string why;
    s_archive = ContentArtOpenArchive(UIIMAGESHOT_ARCHIVE, &why);
    if (!s_archive)
        std::fprintf(stderr, "uiimageshot: %s\n", why.c_str());
    return s_archive != nullptr;
}

// Whether a mission picture's image draws anything.
bool PictureDrawn(uint32_t control)
{
    const uint32_t image = FrameGetChild(control, UI_MISSION_IMAGE_CHILD_IMAGE);
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(image), CTLIMG_LAYER, &count);
    return count != 0;
}

// The captions read "Mission"; every other text stands for itself. The
// answers come at the next time step, as the frame system's own decoder
// gives them.
struct Decoded
{
    FrameTextResultFunc func;
    void* param;
    std::u16string text;
};
std::vector<Decoded> s_decodes;

void Decode(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    const std::u16string caption = TextEncodeId(UI_MISSION_IMAGE_TEXT_CAPTION);
    s_decodes.push_back(Decoded{func, param, caption == coded ? u"Mission" : coded});
}

void Cancel(FrameTextResultFunc func, void* param)
{
    for (size_t i = s_decodes.size(); i--;)
        if (s_decodes[i].func == func && s_decodes[i].param == param)
            s_decodes.erase(s_decodes.begin() + long(i));
}

void DeliverDecodes()
{
    std::vector<Decoded> ready;
    ready.swap(s_decodes);
    for (const Decoded& d : ready)
        d.func(d.param, d.text.c_str());
}

// Gives the late picture its mission at its step.
int32_t WatchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_TIME) {
        DeliverDecodes();
        const uint32_t late = s_missions[MISSION_IMAGES - 1];
        if (Sandbox::g_step == UIIMAGESHOT_STEP_EMPTY)
            s_events.push_back(std::string("late picture at step ") +
                               std::to_string(Sandbox::g_step) + ": " +
                               (PictureDrawn(late) ? "drawn" : "empty"));
        if (Sandbox::g_step == UIIMAGESHOT_STEP_LATE &&
            s_missionIds[MISSION_IMAGES - 1] == UI_MISSION_IMAGE_NONE) {
            const uint32_t mission = FindMissions().late;
            s_missionIds[MISSION_IMAGES - 1] = mission;
            FrameSendMessage(late, UI_MISSION_IMAGE_MSG_SET,
                             reinterpret_cast<void*>(uintptr_t(mission)), nullptr);
            s_events.push_back("late picture given mission " + std::to_string(mission) +
                               " at step " + std::to_string(Sandbox::g_step));
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t WindowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlDefDlgProc);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return 0; // the look draws the window
    return FrameCallBaseProc(hdr, msg, out);
}

void OnStart(const EventHdr*, const void*)
{
    Sandbox::OpenRecordingDevice();
    Sandbox::StartFrames();
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, UIIMAGESHOT_FONT_FILE, UIIMAGESHOT_FONT_RANGE);
    FrameSetTextDecoder(Decode, Cancel);
    const uint32_t watch = FrameCreate(0, 0, 0, WatchProc, nullptr, nullptr);
    FrameRegisterMessage(watch, FRAME_MSG_TIME);
    s_window = FrameCreate(0, 0, WINDOW_CODE, WindowProc, nullptr, nullptr);
    FrameSetRect(s_window, FramePoint{WINDOW_X, WINDOW_Y}, FramePoint{WINDOW_W, WINDOW_H});
    FrameSubclass(s_window, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE);
    FrameSetTitle(s_window, u"Mission pictures and tabards");

    const Missions m = FindMissions();
    const uint32_t missions[MISSION_IMAGES] = {0, m.pictured, m.bare, UI_MISSION_IMAGE_NONE};
    for (unsigned i = 0; i < MISSION_IMAGES; ++i) {
        uint32_t mission = missions[i];
        s_missionIds[i] = mission;
        s_missions[i] =
            FrameCreate(s_window, 0, MISSION_FIRST + i, UiMissionImageProc, &mission, nullptr);
        FrameSetRect(s_missions[i], FramePoint{20 + i * (MISSION_SIDE + 20), 360},
                     FramePoint{MISSION_SIDE, MISSION_SIDE + 24});
    }
    float x = 40;
    for (unsigned i = 0; i < std::size(TABARDS); ++i) {
        const Tabard& t = TABARDS[i];
        UiTabardRecord record{t.team, t.cape};
        const uint32_t tabard =
            FrameCreate(s_window, t.styles, TABARD_FIRST + i, UiTabardProc, &record, nullptr);
        FrameSetRect(tabard, FramePoint{x, 120}, FramePoint{t.width, t.height});
        x += t.width + 48;
    }
}

void Script(EventQueue* queue, unsigned step)
{
    if (step)
        return;
    const uint32_t size[2] = {uint32_t(Sandbox::SCREEN_W), uint32_t(Sandbox::SCREEN_H)};
    EventQueueAppend(queue, EVENT_WINDOW_SIZE, sizeof(size), size);
}

std::string Trace()
{
    std::string out;
    char line[160];
    for (unsigned i = 0; i < MISSION_IMAGES; ++i) {
        const uint32_t mission = s_missionIds[i];
        const std::string name =
            mission == UI_MISSION_IMAGE_NONE ? "none" : std::to_string(mission);
        std::snprintf(line, sizeof(line), "picture %u: mission %s file %u %s\n", i, name.c_str(),
                      mission == UI_MISSION_IMAGE_NONE ? 0 : UiMissionImageFile(mission),
                      PictureDrawn(s_missions[i]) ? "drawn" : "empty");
        out += line;
    }
    for (unsigned i = 0; i < std::size(TABARDS); ++i) {
        const uint32_t tabard = FrameGetChild(s_window, TABARD_FIRST + i);
        const uint32_t id = UiTabardGetId(tabard);
        const FramePoint size =
            FrameMeasure(tabard, FramePoint{TABARDS[i].width, TABARDS[i].height});
        std::snprintf(line, sizeof(line), "tabard %u: id %u refs %u measures %.0f x %.0f\n", i, id,
                      UiTabardGetRefCount(id), size.x, size.y);
        out += line;
    }
    for (const std::string& e : s_events)
        out += e + "\n";
    out += "tree\n";
    Sandbox::Tree(&out, s_window, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const Sandbox::Program program{"uiimageshot", OnStart, Script, UIIMAGESHOT_STEPS,
                                   Trace,         nullptr, nullptr};
    if (!OpenContent())
        return 2;
    const int code = Sandbox::Main(argc, argv, program);
    Sandbox::CloseRecordingDevice();
    ContentArtCloseArchive(s_archive);
    return code;
}
