// The store's per-frame work: polling the catalogue pictures of both
// categories (every row's four files, all in the archive already: a ready
// file is answered from its record, without touching the disk), and one
// frame of the store window with its backdrop: the theme's clear colour and
// the content tool's five backdrop models at their smoothed weights.
#include <benchmark/benchmark.h>

#include "bench/support/uibenchenv.h"
#include "engine/frame/frame.h"
#include "game/const/conststore.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storefile.h"
#include "game/ui/uilang.h"
#include "tools/content/contentstore.h"

#include <set>

namespace {

void StoreBenchFiles(CUiBenchEnv* env)
{
    std::set<uint32_t> files;
    for (unsigned row = 0; row < STORE_ENTRIES; ++row)
        for (uint32_t file : ConstStoreGet(row)->files)
            if (file)
                files.insert(file);
    for (uint32_t file : files)
        env->WriteFile(file, "picture", 7);
}

// Both categories' files asked for, as the start page does every frame.
void BM_StoreCatalogueFilePolling(benchmark::State& state)
{
    CUiBenchEnv env("storefiles");
    StoreBenchFiles(&env);
    StoreFileRequestCategory(ConstStoreGetCategory(0));
    StoreFileRequestCategory(ConstStoreGetCategory(1));
    for (auto _ : state) {
        StoreFileRequestCategory(ConstStoreGetCategory(0));
        StoreFileRequestCategory(ConstStoreGetCategory(1));
    }
    state.counters["records"] = double(StoreFileCount());
    // Every file was ready from the first poll on: none of them went back
    // to its file in the loop (0 waiting).
    unsigned waiting = 0;
    for (unsigned row = 0; row < STORE_ENTRIES; ++row)
        for (uint32_t file : ConstStoreGet(row)->files)
            waiting += file && !StoreFileRequest(file, false);
    state.counters["waiting"] = double(waiting);
    StoreFileReleaseAll();
}
BENCHMARK(BM_StoreCatalogueFilePolling);

// One frame of the store window while its theme colour and backdrop
// weights move (the theme changes every 30 frames).
void BM_StoreBackdropFrame(benchmark::State& state)
{
    CUiBenchEnv env("storeframe");
    UiLanguageEnv lang = {};
    lang.getInstallTerritory = [] { return 0; };
    lang.getAccountTerritory = [] { return 0u; };
    UiLanguageSetEnv(lang);
    for (const ContentArtFile& file : ContentStoreBuild())
        env.WriteFile(file.fileId, file.bytes.data(), file.bytes.size());
    StoreCreateRec create{7, 0, 0};
    const uint32_t store = FrameCreate(0, 64, 4, StoreProc, &create, u"Store");
    FrameSetRect(store, FramePoint{0, 0}, FramePoint{1024, 768});
    env.Step(1.0f / 60);
    unsigned frame = 0;
    uint32_t category = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0) {
            category ^= 1;
            FrameBroadcastMessage(STORE_MSG_SET_CATEGORY, StoreMsgParam(category), nullptr);
        }
        env.Step(1.0f / 60);
    }
    FrameDestroy(store);
    env.Step(1.0f / 60);
    UiLanguageSetEnv(UiLanguageEnv{});
}
BENCHMARK(BM_StoreBackdropFrame);

} // namespace
