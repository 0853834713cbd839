// Combining speed: a composite of 8 pieces of about 2,500 vertices each
// (20,000 in all, every piece skinned to two bones of its own limb and
// sharing a welded seam row with the others) on an 80-bone skeleton made
// for combining, set again on one instance each iteration as the character
// composites do when equipment changes.
#include "base/rtl/riff.h"
#include "bench/model/mdlbenchutil.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "tools/modeltool/modelwriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const unsigned MCB_BENCH_PIECES = 8;
const unsigned MCB_BENCH_LIMB_BONES = 10;
const unsigned MCB_BENCH_GRID = 49; // 50 x 50 vertices

// A root and eight limbs of ten bones, parents named; one bone short of 81
// so that the last limb's tip carries only an action point.
MwFile McbBenchSkeleton()
{
    MwFile f;
    f.m_hasSkeleton = true;
    MwSkeleton& s = f.m_skeleton;
    s.m_extraFlags = 0x1;
    auto bone = [&](uint32_t parent) {
        MwGeoAnim a;
        a.m_flags = parent;
        s.m_geoAnims.push_back(a);
    };
    bone(0);
    for (unsigned limb = 0; limb < MCB_BENCH_PIECES; ++limb) {
        for (unsigned b = 0; b < MCB_BENCH_LIMB_BONES && s.m_geoAnims.size() < 80; ++b)
            bone(b ? uint32_t(s.m_geoAnims.size()) : 1u);
    }
    std::array<uint8_t, 24> point{};
    const uint32_t tip = 79;
    std::memcpy(point.data() + 16, &tip, 4);
    s.m_actionPoints.push_back(point);
    s.m_sequences = {{0x1, 0, 100000, 0, 0, 1.0f, 0}};
    return f;
}

MwFile McbBenchPiece(unsigned limb)
{
    MwFile f;
    f.m_hasGeometry = true;
    MwGeoset g = MwMakeGrid(MCB_BENCH_GRID, 100.0f);
    const uint16_t vertices = uint16_t(g.m_positions.size() / 3);
    g.m_groupSizes = {uint16_t(vertices / 2), uint16_t(vertices - vertices / 2)};
    g.m_groupTransforms = {1, 1};
    const uint8_t first = uint8_t(1 + limb * MCB_BENCH_LIMB_BONES);
    g.m_transforms = {first, uint8_t(first + 1)};
    for (uint32_t v = 0; v <= MCB_BENCH_GRID; ++v)
        g.m_seams.push_back({v, 0x5EA0 + v, 1});
    f.m_geometry.m_geosets.push_back(g);
    MwLayeredMaterial material;
    material.m_layers.push_back(MwLayer());
    f.m_geometry.m_layeredMaterials.push_back(material);
    f.m_textures = {limb % 2 ? u"cloth.tex" : u"skin.tex"};
    return f;
}

void BM_CombineComposite(benchmark::State& state)
{
    ModelSetKeepUnused(true);
    const std::u16string skeleton = MdlBenchRuntimeFile(McbBenchSkeleton(), "tallowin-combine-skel.mdl");
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < MCB_BENCH_PIECES; ++i) {
        const std::string file = "tallowin-combine-piece" + std::to_string(i) + ".mdl";
        names.push_back(MdlBenchRuntimeFile(McbBenchPiece(i), file.c_str()));
    }
    std::vector<const char16_t*> pointers;
    for (const std::u16string& name : names)
        pointers.push_back(name.c_str());
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelCreateComposite(skeleton.c_str(), origin, 0, nullptr);
    uint32_t out[MCB_BENCH_PIECES];
    ModelSetGeometries(model, MCB_BENCH_PIECES, pointers.data(), out);
    if (!ModelIsLoaded(model))
        state.SkipWithError("the composite did not combine");
    for (auto _ : state)
        ModelSetGeometries(model, MCB_BENCH_PIECES, pointers.data(), out);
    state.counters["vertices"] = double(MdlCombineGetReport().m_combos.empty()
                                            ? 0
                                            : MdlCombineGetReport().m_combos[0].m_vertices +
                                                  MdlCombineGetReport().m_combos.back().m_vertices);
    HandleClose(model);
    ModelFlushUnused();
    ModelSetKeepUnused(false);
    std::filesystem::remove(std::filesystem::path(skeleton));
    for (const std::u16string& name : names)
        std::filesystem::remove(std::filesystem::path(name));
}
BENCHMARK(BM_CombineComposite)->Unit(benchmark::kMillisecond);

} // namespace
