// compshot: a row of player composites of the generated composite content
// (different races, heights and dyed items) and two monsters of one class
// whose skin is shifted by the first one's hue, drawn through the graphics
// layer (the Direct3D 9 back end over the OpenGL layer); writes the frame as
// an image and prints what each composite is made of.
// With --figure: the realm's composite content instead (the model tool's
// plain figure), a row of players of six professions caught in their idle,
// walk, run, walk backward, attack and death (compshot-figure.png).
//   compshot OUTPUT [--size W H] [--figure]
// OUTPUT names a .png, .bmp, .ppm or .tga file.
// Exit code 0 on success, 2 for bad arguments, 3 when no OpenGL device can
// be made, 1 when the image fails.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9.h"
#include "engine/gr/gr.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/sdl/sdlwnd.h"
#include "tests/game/composite/compositetest.h"
#include "tools/compshot/compshotlight.h"
#include "tools/content/contentcomposite.h"
#include "tools/modeltool/modelfigure.h"
#include "tools/shotimage/shotimage.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned COMPSHOT_FRAMES = 20;
const unsigned COMPSHOT_FIGURE_FRAMES = 40;
const float COMPSHOT_SPACING = 16.0f;
const uint32_t COMPSHOT_SKIN_FILE = 0x63000;

int Usage()
{
    std::fprintf(stderr, "usage: compshot OUTPUT.png|.bmp|.ppm|.tga [--size W H] [--figure]\n");
    return 2;
}

void LogToStderr(int severity, const char16_t* text)
{
    std::string narrow;
    for (const char16_t* c = text; *c; ++c)
        narrow += char(*c < 128 ? *c : '?');
    std::fprintf(stderr, "log %d: %s\n", severity, narrow.c_str());
}

void CompshotPut(HArchive archive, uint32_t fileId, const MwBytes& bytes)
{
    unsigned error = 0;
    if (HFile out = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, &error)) {
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
}

// The figure's players: profession, the sequence caught and how far into it
// (seconds) the picture is taken.
struct CompshotFigure
{
    unsigned profession;
    uint32_t baseCode;
    float seconds;
};
const CompshotFigure COMPSHOT_FIGURES[] = {
    {1, 0x33E46F23, 0.5f},  // idle
    {2, 0x365BE353, 0.25f}, // walk, mid-stride
    {3, 0x365BEA51, 0.17f}, // run, mid-stride
    {4, 0x337428C9, 0.3f},  // walk backward
    {5, 0x337C96C1, 0.42f}, // attack, the arm up
    {6, 0x30213BC4, 1.4f},  // death, lying
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    uint32_t width = 640, height = 400;
    bool figure = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--figure")) {
            figure = true;
        } else if (!std::strcmp(argv[i], "--size") && i + 2 < argc) {
            width = uint32_t(std::atoi(argv[++i]));
            height = uint32_t(std::atoi(argv[++i]));
            if (width < 16 || height < 16 || width > 4096 || height > 4096)
                return Usage();
        } else {
            return Usage();
        }
    }
    LogAddSink(LogToStderr);
    CompositeTestWorld world("compshot");
    if (!world.Ok()) {
        std::fprintf(stderr, "compshot: cannot make an archive\n");
        return 1;
    }
    HArchive archive = world.archive;
    const char* x11 = std::getenv("DISPLAY");
    if (!x11 || !*x11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    std::string why;
    if (!OsWndInit() || !D3d9GlHeadlessAvailable(&why)) {
        std::fprintf(stderr, "compshot: no OpenGL 3.3 device: %s\n", why.c_str());
        return 3;
    }
    D3d9GlInstall();
    Dx9Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        std::fprintf(stderr, "compshot: no device\n");
        return 3;
    }
    GrDeviceSetDefault(device);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);

    std::vector<HComposite> composites;
    std::vector<HModel> models;
    std::vector<int> startFrames; // the frame each model's sequence starts (-1 none)
    std::vector<uint32_t> startCodes;
    float x = -COMPSHOT_SPACING * 2.5f;
    CharCliContext* chars = CharCliContextGet();
    if (figure) {
        const ContentCompositeFigureContent content = ContentCompositeFigure();
        for (const MwContentFile& file : content.files)
            CompshotPut(archive, file.fileId, file.bytes);
        const std::string data = ContentCompositeWrite(content.data);
        CompositeDataParse(data.data(), data.size());
        const std::vector<MwFigureSequence>& sequences = MwFigureSequences();
        x = -36.0f * 2.5f;
        for (const CompshotFigure& f : COMPSHOT_FIGURES) {
            const float at[3] = {x, 0, 0};
            HModel model = nullptr;
            composites.push_back(CompositePlayerCreate(
                0, 0, CompositeTestAppearance(0, f.profession % 2, f.profession), at, &model,
                nullptr));
            models.push_back(model);
            uint32_t code = 0;
            for (const MwFigureSequence& seq : sequences)
                if (seq.m_baseCode == f.baseCode)
                    code = seq.m_code;
            startCodes.push_back(code);
            startFrames.push_back(int(COMPSHOT_FIGURE_FRAMES) - 1 - int(f.seconds / 0.05f + 0.5f));
            x += 36.0f;
        }
    } else {
    // Textures that cover their blit rectangles, each piece in its own
    // colour.
    CompositeTestWriteContent(archive, COMPOSITE_TEST_TEXTURES_COVER);
    CompositeTestWriteLate(archive, COMPOSITE_TEST_TEXTURES_COVER);
    CompositeTestWriteImage(archive, COMPSHOT_SKIN_FILE, 32);

    // The row: four players, then two monsters of one class.
    struct Player
    {
        unsigned race;
        int height;
        uint32_t item, dye;
    };
    const Player players[] = {{0, -8, 0, 0},
                              {1, 0, COMPOSITE_TEST_CHEST, 0},
                              {2, 4, COMPOSITE_TEST_CHEST, 5},
                              {0, 7, COMPOSITE_TEST_OVERLAY, 3}};
    for (const Player& p : players) {
        const float at[3] = {x, 0, 0};
        HModel model = nullptr;
        HComposite c = CompositePlayerCreate(
            0, 0, CompositeTestAppearance(p.race, 0, COMPOSITE_TEST_PROFESSION, p.height), at,
            &model, nullptr);
        if (p.item)
            CompositeSetItem(c, p.item, p.dye, p.dye ? 1 : 0);
        composites.push_back(c);
        models.push_back(model);
        x += COMPSHOT_SPACING;
    }
    chars->monsterClasses.resize(1);
    chars->monsterClasses[0].rec = {};
    chars->monsterClasses[0].rec.word[COMPOSITE_CLASS_WORD_MODEL] =
        CompositeTestWriteLink(archive, 72);
    chars->monsterClasses[0].rec.word[COMPOSITE_CLASS_WORD_SKIN] = COMPSHOT_SKIN_FILE;
    CompositeGetPlaceholders()->agentAppearance[41] = 0x64000040; // hue +64
    CompositeGetPlaceholders()->agentAppearance[42] = 0x780000C0; // its own hue is not used
    for (uint32_t agent : {41u, 42u}) {
        const float at[3] = {x, 0, 0};
        HModel model = nullptr;
        float scale = 1;
        composites.push_back(
            CompositeMonsterCreateForAgent(agent, CHAR_CLASS_MONSTER_BASE, at, &model, &scale));
        models.push_back(model);
        x += COMPSHOT_SPACING;
    }
    }

    // The figures' parts are lit.
    if (figure)
        CompshotLightsCreate();
    TArray<HGrModel> queue{64};
    const uint32_t sky = 0xFF405060;
    // The figures face +y: seen from the front and a little above.
    const GrVec3 eye = figure ? GrVec3{0, 230, -80} : GrVec3{0, -70, 60};
    const GrVec3 target = figure ? GrVec3{0, 0, -32} : GrVec3{0, 0, 0}, up = {0, 0, -1};
    const unsigned frames = figure ? COMPSHOT_FIGURE_FRAMES : COMPSHOT_FRAMES;
    for (unsigned frame = 0; frame < frames; ++frame) {
        CompositeProcessPending();
        for (size_t i = 0; i < startFrames.size(); ++i) {
            uint32_t count = 0, first = 0;
            if (startFrames[i] == int(frame) && ModelIsLoaded(models[i])) {
                ModelGetSequences(models[i], startCodes[i], &count, &first);
                if (count)
                    ModelStartSequenceIndex(models[i], first, 0);
            }
        }
        ModelUpdate(0.05f);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 4000, float(width) / float(height),
                                  GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        queue.SetCount(0);
        for (HModel model : models) {
            ModelAnimate(model, 0.05f);
            ModelRender(model, 0.05f, &queue, 0);
        }
        CompshotLightsApply(queue.Count(), queue.Ptr());
        GrModelsCaptureTransforms(queue.Count(), queue.Ptr());
        GrDeviceClear(device, 3, &sky);
        GrDeviceRenderModels(device, queue.Count(), queue.Ptr(), 0);
        GrDeviceFlush(device);
        if (frame + 1 < frames)
            GrDevicePresent(device);
    }
    std::vector<uint32_t> pixels(size_t(width) * height);
    GrDeviceReadBack(device, GR_FORMAT_ARGB8888, GrDims{width, height}, pixels.data());
    const std::string saveError = ShotImageWrite(argv[1], width, height, pixels);
    GrDevicePresent(device);
    std::printf("compshot: %u composites, %u models drawn, %u pending\n",
                unsigned(composites.size()), queue.Count(), CompositeGetPendingCount());
    for (unsigned i = 0; i < composites.size(); ++i) {
        CompositeSummary summary = {};
        if (CompositeGetSummary(composites[i], &summary))
            std::printf("player %u: appearance 0x%08x, %u items\n", i, summary.appearance,
                        summary.count);
        else
            std::printf("monster %u\n", i);
    }

    CompshotLightsRelease();
    for (HModel model : models)
        HandleClose(model);
    for (HComposite c : composites)
        CompositeClose(c);
    *CompositeGetPlaceholders() = CompositePlaceholders();
    chars->monsterClasses.clear();
    CompositeShutdown();
    CompositeDataClear();
    HandleClose(device);
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
    OsWndQuit();
    if (!saveError.empty()) {
        std::fprintf(stderr, "compshot: %s\n", saveError.c_str());
        return 1;
    }
    return 0;
}
