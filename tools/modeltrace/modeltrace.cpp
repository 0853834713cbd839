// modeltrace: renders a scene of models through the recording back end and
// prints the draw batches the back end receives: for each batch its light
// commands, its material and collage changes and its draws with their sort
// group, sequence number and light mask.
//
// Usage: modeltrace [--models N] [--lights N] [--quiet]
//   --models  models in the scene (1 to 2000; 200 by default)
//   --lights  attenuated lights around the lit models (0 to 64; 40 by default)
//   --quiet   only the summary
//
// The scene: boxes on a grid in front of the camera, in opaque groups (1 to
// 3, some lit by the lights), translucent groups (4 to 11) and the
// back-to-front group 12, sharing a few materials. Two clusters of
// short-range lights sit over two lit boxes of the front row; with the sun
// they need more than the 32 hardware slots, so the 33rd light cuts the
// batch before the second box.
//
// Checks, each reported on failure: the groups come in ascending order, a
// material or collage command appears only where the shader or collage
// changes inside a batch, no batch uses more than 32 light slots and every
// submitted submodel is drawn once. Exit code 0 when the checks hold and the
// back end saw only well-formed records, 1 otherwise, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/record/grddirecord.h"

namespace {

bool ParseCount(const char* text, unsigned low, unsigned high, unsigned* out)
{
    char* end;
    unsigned long n = strtoul(text, &end, 10);
    if (!*text || *end || n < low || n > high)
        return false;
    *out = unsigned(n);
    return true;
}

struct Scene
{
    std::vector<HGrModel> models;
    std::vector<HGrMaterial> materials;
    std::vector<HGrTexture> textures;
    std::vector<HGrLight> lights;
};

HGrMaterial MakeMaterial(Scene* scene, HGrTexture texture, unsigned op, bool lit, unsigned sort)
{
    const uint32_t flags = lit ? GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX : 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, sort);
    scene->materials.push_back(material);
    return material;
}

void BuildScene(Scene* scene, unsigned modelCount, unsigned lightCount)
{
    for (uint32_t color : {0xFF806040u, 0xFF204080u, 0x80FFFFFFu})
        scene->textures.push_back(GrBuildColorTexture(color));
    HGrTexture stone = scene->textures[0], wood = scene->textures[1], glass = scene->textures[2];
    // Materials by kind; the scene cycles through them.
    const std::vector<HGrMaterial> kinds = {
        MakeMaterial(scene, stone, GR_TEXOP_LOAD, true, 2),             // lit, group 2
        MakeMaterial(scene, wood, GR_TEXOP_LOAD, false, 1),             // group 1
        MakeMaterial(scene, stone, GR_TEXOP_LOAD_ALPHA_TEST, false, 3), // group 3
        MakeMaterial(scene, wood, GR_TEXOP_LOAD, true, 2),              // lit, group 2
        MakeMaterial(scene, glass, GR_TEXOP_BLEND_ALPHA, false, 5),     // group 5
        MakeMaterial(scene, glass, GR_TEXOP_ADD, false, 9),             // group 9
        MakeMaterial(scene, stone, GR_TEXOP_LOAD, false, 12),           // back to front
    };
    const unsigned columns = 20;
    for (unsigned i = 0; i < modelCount; ++i) {
        float x = (float(i % columns) - float(columns) / 2) * 6.0f;
        float y = 20.0f + float(i / columns) * 8.0f;
        HGrGeoset box = GrBuildBoxGeoset({x - 1, y - 1, -1}, {x + 1, y + 1, 1});
        HGrMaterial material = kinds[i % kinds.size()];
        HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
        HandleClose(box);
        GrModelSetTag(model, 0x10000000u | i);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        scene->models.push_back(model);
    }
    GrModelsCaptureTransforms(unsigned(scene->models.size()), scene->models.data());

    // A sun for every lit model, and two clusters of short-range lights: the
    // first half over the lit box 7, the second over the lit box 10 of the
    // front row. Together with the sun they need more than 32 slots.
    const uint8_t warm[4] = {160, 200, 255, 255};
    const uint8_t sunColor[4] = {255, 255, 255, 255};
    HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, sunColor, 1.0f);
    GrLightSetDirection(sun, {0.3f, 0.4f, -1.0f}, false);
    scene->lights.push_back(sun);
    for (unsigned i = 0; i < lightCount; ++i) {
        HGrLight light = GrLightCreate(GR_LIGHT_OMNI, warm, 0.5f + float(i % 4) * 0.25f);
        const float cx = i < lightCount / 2 ? -18.0f : 0.0f;
        GrLightSetPosition(light, {cx + float(i % 5) * 0.2f, 20.0f, 1.5f + float(i % 7) * 0.1f},
                           false);
        GrLightSetRange(light, 3.0f, 3.0f);
        scene->lights.push_back(light);
    }
}

void FreeScene(Scene* scene)
{
    for (HGrModel model : scene->models)
        HandleClose(model);
    for (HGrLight light : scene->lights)
        HandleClose(light);
    for (HGrMaterial material : scene->materials)
        HandleClose(material);
    for (HGrTexture texture : scene->textures)
        HandleClose(texture);
}

struct Summary
{
    unsigned batches = 0, draws = 0, materials = 0, collages = 0, lightCommands = 0;
    unsigned cuts = 0, problems = 0;
};

void Problem(Summary* s, const std::string& text)
{
    ++s->problems;
    printf("PROBLEM: %s\n", text.c_str());
}

// Walks the recorded frame queue: light commands and batches in order.
void PrintBatches(const std::vector<DdiRecord::Record>& records, bool quiet, Summary* s)
{
    unsigned pendingLights = 0;
    unsigned previousGroup = 0;
    for (const DdiRecord::Record& record : records) {
        if (record.type == DDI_CMD_SET_LIGHT) {
            ++pendingLights;
            ++s->lightCommands;
            continue;
        }
        if (record.type != DDI_CMD_DRAW_BATCH)
            continue;
        ++s->batches;
        if (!quiet)
            printf("batch %u: %u bytes, %u light commands before it\n", s->batches, record.Word(3),
                   pendingLights);
        pendingLights = 0;
        uint32_t shader = DDI_INVALID_ID, collage = DDI_INVALID_ID, slots = 0;
        bool firstDraw = true;
        for (size_t at = 4; at < record.words.size();) {
            const uint32_t bytes = record.words[at], type = record.words[at + 1];
            const uint32_t* w = &record.words[at];
            if (type == DDI_CMD_SET_MATERIAL) {
                ++s->materials;
                if (w[2] == shader)
                    Problem(s, "material sent again without a change");
                shader = w[2];
                if (!quiet)
                    printf("  material  shader %u flags 0x%08x\n", w[2], w[3]);
            } else if (type == DDI_CMD_SET_COLLAGE) {
                ++s->collages;
                if (w[2] == collage)
                    Problem(s, "collage sent again without a change");
                collage = w[2];
                float nearest;
                std::memcpy(&nearest, &w[3], 4);
                if (!quiet)
                    printf("  collage   %u nearest %.5f\n", w[2], double(nearest));
            } else {
                ++s->draws;
                auto* model = static_cast<CIGrModel*>(IGrIdLookup(DDI_ID_MODEL, w[2]));
                const unsigned group = model->m_submodel[w[3]].sortOrder;
                if (group < previousGroup)
                    Problem(s, "group " + std::to_string(group) + " after group " +
                                   std::to_string(previousGroup));
                previousGroup = group;
                if (firstDraw && s->batches > 1 && w[9] && !(slots & w[9]))
                    ++s->cuts;
                firstDraw = false;
                slots |= w[9];
                if (!quiet)
                    printf("  draw      %s model 0x%08x group %2u seq %2u lights 0x%08x "
                           "colour 0x%08x\n",
                           type == DDI_CMD_DRAW_STATIC ? "static " : "dynamic", model->m_tag, group,
                           w[8], w[9], w[7]);
            }
            at += bytes / 4;
        }
        if (__builtin_popcount(slots) > int(GR_LIGHT_SLOTS))
            Problem(s, "batch uses more than 32 light slots");
        if (!quiet)
            printf("  (%d light slots in use)\n", __builtin_popcount(slots));
    }
}

} // namespace

int main(int argc, char** argv)
{
    unsigned modelCount = 200, lightCount = 40;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--models") && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 2000, &modelCount)) {
                fprintf(stderr, "modeltrace: --models takes a number from 1 to 2000\n");
                return 2;
            }
        } else if (!strcmp(argv[i], "--lights") && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, 64, &lightCount)) {
                fprintf(stderr, "modeltrace: --lights takes a number from 0 to 64\n");
                return 2;
            }
        } else if (!strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else {
            fprintf(stderr, "usage: modeltrace [--models N] [--lights N] [--quiet]\n");
            return 2;
        }
    }

    DdiRecord::Install();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
    if (!device) {
        fprintf(stderr, "modeltrace: the device could not be created\n");
        return 1;
    }
    GrDeviceValidate(device);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.6f, 2000.0f, 1.0f,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 5}, {0, 1, 5}, {0, 0, 1});

    Scene scene;
    BuildScene(&scene, modelCount, lightCount);
    GrDeviceFlush(device);
    DdiRecord::Reset();

    GrDeviceRenderModels(device, unsigned(scene.models.size()), scene.models.data(), 0);
    const uint32_t submitted = GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_CURRENT);
    GrDeviceFlush(device);
    std::vector<DdiRecord::Record> records;
    for (const DdiRecord::Call& call : DdiRecord::Calls())
        for (const DdiRecord::Record& record : call.records)
            records.push_back(record);

    Summary summary;
    printf("scene: %u models, %u attenuated lights and a sun\n", modelCount, lightCount);
    PrintBatches(records, quiet, &summary);
    if (summary.draws != submitted)
        Problem(&summary, "drawn " + std::to_string(summary.draws) + " of " +
                              std::to_string(submitted) + " submitted submodels");
    printf("summary: %u batches, %u draws, %u material changes, %u collage changes, "
           "%u light commands, %u batch cuts for lights\n",
           summary.batches, summary.draws, summary.materials, summary.collages,
           summary.lightCommands, summary.cuts);

    FreeScene(&scene);
    HandleClose(device);
    IGrLightReset();
    for (const std::string& error : DdiRecord::Errors()) {
        printf("back end: %s\n", error.c_str());
        ++summary.problems;
    }
    return summary.problems ? 1 : 0;
}
