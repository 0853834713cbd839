// comptrace: builds a player composite of the test content (the generated
// composite data file, models of the model writer and textures of the image
// library's writer, in a temporary archive) on the recording graphics back
// end and prints what the composite code chose and painted: a substitution,
// each component with its files (placeholders marked), every blit rectangle
// (destination point and source rectangle), every colour adjustment and the
// geometry count of each rebuild.
//   comptrace [--race R] [--sex S] [--profession P] [--height H] [--half]
//             [--item ID[:DYE]]... [--late]
// --half builds at half resolution; --item puts a composite item on (with a
// dye, mode 1); --late also puts on an item whose texture is only there at
// half size until after the first rebuild, showing the placeholder and the
// repaint.
// Exit code 0, 2 for bad arguments.
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "tests/game/composite/compositetest.h"
#include "engine/gr/record/grddirecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const COMPTRACE_KINDS[] = {"component", "file", "blit", "adjust", "geometry",
                                       "substitute"};

void ComptracePrint(const CompositeTrace& t)
{
    const char* kind = COMPTRACE_KINDS[t.kind];
    switch (t.kind) {
        case COMPOSITE_TRACE_COMPONENT:
            std::printf("%s id %u geometry 0x%x\n", kind, t.b, t.c);
            break;
        case COMPOSITE_TRACE_FILE:
            std::printf("  %s texture %u 0x%x%s\n", kind, t.a, t.b, t.c ? " placeholder" : "");
            break;
        case COMPOSITE_TRACE_BLIT:
            std::printf("%s id %u component %u at %u,%u from %u,%u-%u,%u\n", kind, t.a, t.b,
                        t.rect[0], t.rect[1], t.rect[2], t.rect[3], t.rect[4], t.rect[5]);
            break;
        case COMPOSITE_TRACE_ADJUST:
            std::printf("%s %.4f %.4f %.4f %.4f %.4f\n", kind, t.values[0], t.values[1],
                        t.values[2], t.values[3], t.values[4]);
            break;
        case COMPOSITE_TRACE_GEOMETRY:
            std::printf("%s %u pieces\n", kind, t.a);
            break;
        case COMPOSITE_TRACE_SUBSTITUTE:
            std::printf("%s race %u sex %u profession %u\n", kind, t.a, t.b, t.c);
            break;
    }
}

void ComptraceObserve(const CompositeTrace& trace)
{
    ComptracePrint(trace);
}

int ComptraceUsage()
{
    std::fprintf(stderr, "usage: comptrace [--race R] [--sex S] [--profession P] [--height H] "
                         "[--half] [--item ID[:DYE]]... [--late]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned race = 0, sex = 0, profession = COMPOSITE_TEST_PROFESSION, resolution = 0;
    int height = 0;
    bool late = false;
    std::vector<std::pair<uint32_t, uint32_t>> items;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--race" && hasValue)
            race = unsigned(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--sex" && hasValue)
            sex = unsigned(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--profession" && hasValue)
            profession = unsigned(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--height" && hasValue)
            height = int(std::strtol(argv[++i], nullptr, 0));
        else if (arg == "--half")
            resolution = 1;
        else if (arg == "--late")
            late = true;
        else if (arg == "--item" && hasValue) {
            char* end = nullptr;
            const uint32_t id = uint32_t(std::strtoul(argv[++i], &end, 0));
            const uint32_t dye = *end == ':' ? uint32_t(std::strtoul(end + 1, nullptr, 0)) : 0;
            if (!id)
                return ComptraceUsage();
            items.push_back({id, dye});
        } else {
            return ComptraceUsage();
        }
    }
    if (late)
        items.push_back({COMPOSITE_TEST_LATE, 0});
    if (race > 3 || sex > 1 || profession > 15 || height < -8 || height > 7)
        return ComptraceUsage();

    CompositeTestWorld world("comptrace");
    if (!world.Ok()) {
        std::fprintf(stderr, "comptrace: cannot make an archive\n");
        return 1;
    }
    HArchive archive = world.archive;
    DdiRecord::Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    GrDeviceSetDefault(device);
    CompositeTestWriteContent(archive);
    if (!late)
        CompositeTestWriteLate(archive);

    CompositeSetTraceObserver(ComptraceObserve);
    const float origin[3] = {0, 0, 0};
    float scale = 0;
    std::printf("appearance race %u sex %u profession %u height %d resolution %u\n", race, sex,
                profession, height, resolution);
    HComposite composite = CompositePlayerCreate(
        0, resolution, CompositeTestAppearance(race, sex, profession, height), origin, nullptr,
        &scale);
    std::printf("scale %.4f\n", scale);
    for (const auto& [id, dye] : items) {
        std::printf("item %u dye %u\n", id, dye);
        CompositeSetItem(composite, id, dye, dye ? 1 : 0);
    }
    std::printf("rebuild\n");
    CompositeProcessPending();
    std::printf("pending %u\n", CompositeGetPendingCount());
    if (late && CompositeGetPendingCount()) {
        CompositeTestWriteLate(archive);
        std::printf("rebuild after the download\n");
        CompositeProcessPending();
        std::printf("pending %u\n", CompositeGetPendingCount());
    }
    CompositeSetTraceObserver(nullptr);

    CompositeClose(composite);
    CompositeShutdown();
    CompositeDataClear();
    HandleClose(device);
    return 0;
}
