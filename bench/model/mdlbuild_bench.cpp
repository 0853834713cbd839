// Instance builds: the first build of a model (geometry binding and the
// shared detail-level geosets included) and later builds that only make the
// instance's own objects, and a cached material-set acquire.
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlint.h"
#include "engine/model/model.h"
#include "bench/support/benchmodel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const float MBB_ORIGIN[3] = {0.0f, 0.0f, 0.0f};

// An archive in a fresh temporary folder holding one character of eight
// geosets with a material each, rebuilt once.
class MbbScene
{
  public:
    MbbScene()
    {
        char folder[] = "/tmp/mdlbuild_benchXXXXXX";
        const char* made = mkdtemp(folder);
        m_folder = made ? made : "/tmp";
        const std::string archive = m_folder + "/content.dat";
        std::u16string wide(archive.begin(), archive.end());
        unsigned error = 0;
        m_archive =
            FileOpenArchive(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        const MwBytes bytes = BenchCharacterModelBytes();
        HFile out = FileOpenStream(m_archive, 0x56000, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
        FileIdToName(0x56000, m_name);
        ModelSetKeepUnused(false);
        HandleClose(ModelLoadDefault(m_name, MBB_ORIGIN));
    }
    ~MbbScene()
    {
        ModelFlushUnused();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        std::system(("rm -rf " + m_folder).c_str());
    }
    const char16_t* Name() const { return m_name; }

  private:
    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    char16_t m_name[FILE_ID_NAME_CHARS] = {};
};

void BM_FirstInstanceBuild(benchmark::State& state)
{
    MbbScene scene;
    for (auto _ : state) {
        // Without keep-unused, closing the only instance drops the file
        // objects: every load reads, binds and builds anew.
        HModel model = ModelLoadDefault(scene.Name(), MBB_ORIGIN);
        HandleClose(model);
    }
}
BENCHMARK(BM_FirstInstanceBuild)->Unit(benchmark::kMicrosecond);

void BM_LaterInstanceBuild(benchmark::State& state)
{
    MbbScene scene;
    HModel keep = ModelLoadDefault(scene.Name(), MBB_ORIGIN);
    for (auto _ : state) {
        HModel model = ModelLoadDefault(scene.Name(), MBB_ORIGIN);
        HandleClose(model);
    }
    HandleClose(keep);
}
BENCHMARK(BM_LaterInstanceBuild)->Unit(benchmark::kMicrosecond);

void BM_CachedMaterialSetAcquire(benchmark::State& state)
{
    MbbScene scene;
    HModel keep = ModelLoadDefault(scene.Name(), MBB_ORIGIN);
    CModel* model = ModelResolve(keep, "keep");
    for (auto _ : state) {
        MdlMtlSet* set = nullptr;
        uint32_t flags = model->m_flags;
        MdlTexAcquireMaterialSet(model->m_geom, 0, model->m_blitTextures, &set, &flags);
        MdlTexReleaseMaterialSet(model->m_geom, set);
    }
    HandleClose(keep);
}
BENCHMARK(BM_CachedMaterialSetAcquire);

} // namespace
