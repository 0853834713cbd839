// The terrain's task loop: the steps of the five task kinds, each charged
// in work units against the frame's allowance, and the installation of a
// generation's finished chunks. A unit is about 0.1 us of work: the costs
// follow the steps' measured times (bench_map BM_TerrainStep*).
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntex.h"

#include <cstring>

namespace {

// What the steps share during one RunAllowance call. The tasks themselves stay in the queues and
// the half-done lists in the update manager, so nothing here has to outlive the call.
struct TrnRunContext
{
    CTerrain* terrain;
    CUpdateMgr* upd;
    CTaskMgr* tasks;
    // Work units left this frame. Afford lowers it, the light and texture steps spend from it
    // through a pointer, and installing can take it below zero, which ends the loop.
    int64_t allowance;
};

// Pays for a step before it is done. A refusal charges nothing, so the caller must return false
// without having changed anything; the same step is then tried again on the next run. A cost equal
// to what is left is still paid.
bool Afford(TrnRunContext& ctx, int64_t cost)
{
    if (ctx.allowance < cost)
        return false;
    ctx.allowance -= cost;
    return true;
}

CChunk* Lookup(TrnRunContext& ctx, TrnCoord coord)
{
    return ctx.terrain->chunkMgr.GetChunk(coord);
}

// The flag keeps a chunk on the list only once, though its build, its modelling and its texturing
// may each ask for installation. Unbuilt chunks are left out, as Install asserts that each entry
// is built.
void QueueInstall(TrnRunContext& ctx, CChunk* chunk)
{
    if (ChunkIsBuilt(chunk) && !chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL);
        ctx.upd->m_installList.Push(chunk->m_coord);
    }
}

// Lists the chunk for phase 2 of StepDecimate, once however many notices reach it. Installation is
// requested even when modelling is already pending, as the new index buffer reaches the scene with
// it.
void QueueModel(TrnRunContext& ctx, CChunk* chunk)
{
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
        ctx.upd->m_modelList.Push(chunk->m_coord);
    }
    QueueInstall(ctx, chunk);
}

// The chunk's pending geoset from the vertices the update manager holds:
// high-resolution ones come with their fixed index list, low-resolution ones
// get theirs at installation.
void MakeGeoset(TrnRunContext& ctx, CChunk* chunk, bool hires)
{
    // Without an interactive program no geoset is made; the build goes on all the same and the
    // chunk is still queued for installation.
    if (!PropIsInteractive())
        return;
    HGrGeoset geoset;
    if (hires) {
        ASSERT_MSG(ctx.upd->m_hiResVertices, "m_hiResVertices");
        // The index list is the same for each high-resolution chunk, so it is filled on first use
        // and kept.
        static uint16_t s_hiResIndices[TRN_HIRES_INDICES];
        static bool s_hiResIndicesMade = false;
        if (!s_hiResIndicesMade) {
            TrnMakeHiResIndices(s_hiResIndices);
            s_hiResIndicesMade = true;
        }
        geoset = GrGeosetCreate(TRN_HIRES_VERTICES, TRN_FVF_HIRES, ctx.upd->m_hiResVertices,
                                TRN_HIRES_INDICES, s_hiResIndices, 0);
    } else {
        geoset = GrGeosetCreate(TRN_VERTICES, TRN_FVF_LOWRES, ctx.upd->m_vertices, 0, nullptr, 0);
    }
    if (!geoset)
        return;
    chunk->SetPendingGeoset(geoset);
    // Only the local handle is closed here; the chunk has been given the geoset just before.
    HandleClose(geoset);
}

// Builds a chunk in two separately paid phases: vertices first, then error and peak fields and the
// geoset. Between them the vertices wait in the update manager's buffers, which hold one chunk at
// a time. That works because the task stays at the head of its queue until phase 1 pops it, so no
// other build comes between.
bool StepBuild(TrnRunContext& ctx, TrnTask* task)
{
    CTerrain* t = ctx.terrain;
    CChunk* chunk = Lookup(ctx, task->coord);
    ASSERT_MSG(chunk, "chunk");
    bool hires = chunk->FlagTest(CHUNK_FLAG_HIRES);
    switch (task->phase) {
        case 0: {
            if (!Afford(ctx, hires ? 475 : 95))
                return false;
            TrnCoord c = task->coord;
            // First build only: the chunk gets its place, its neighbours and its corner heights
            // before Classify decides on its resolution.
            if (!ChunkIsBuilt(chunk)) {
                chunk->SetCoord(c, t->worldRect.x0, t->worldRect.y1);
                chunk->FlagSet(CHUNK_FLAG_BUILT);
                TrnLinkNeighbours(&t->chunkMgr, c);
                const CTrnHeightGrid& h = t->mapMgr.heights;
                // A chunk spans 32 cells and shares its border samples with its neighbours: chunk
                // column 2 takes its corners from columns 64 and 96 of the height grid.
                chunk->SetCorners(h.Cell(32 * c.x, 32 * c.y), h.Cell(32 * c.x + 32, 32 * c.y),
                                  h.Cell(32 * c.x, 32 * c.y + 32),
                                  h.Cell(32 * c.x + 32, 32 * c.y + 32));
                chunk->Classify(ctx.upd->m_cameraPos, t->texMgr.texQuality, TrnGetLodFactor());
                // Read again because Classify may just have changed the flag, and the choice of
                // vertex format below depends on it.
                hires = chunk->FlagTest(CHUNK_FLAG_HIRES);
            }
            if (hires) {
                // Frees a buffer left by a build whose task was removed between its phases;
                // deleting null does nothing.
                delete[] ctx.upd->m_hiResVertices;
                ctx.upd->m_hiResVertices = new TrnHiResVertex[TRN_HIRES_VERTICES];
                chunk->m_atlasLayers =
                    uint8_t(TrnBuildHiResVertices(t, c.x, c.y, ctx.upd->m_hiResVertices));
            } else if (ctx.upd->m_cachedCoord[0] != int32_t(c.x) ||
                       ctx.upd->m_cachedCoord[1] != int32_t(c.y)) {
                // The low-resolution buffer outlives the build, so it is refilled only when it
                // holds another chunk. m_cachedCoord must change together with m_vertices.
                TrnBuildLowResVertices(t, c.x, c.y, ctx.upd->m_vertices);
                ctx.upd->m_cachedCoord[0] = int32_t(c.x);
                ctx.upd->m_cachedCoord[1] = int32_t(c.y);
            }
            // The heights have been read by now, so a later request must be able to queue another
            // build.
            chunk->FlagClear(CHUNK_FLAG_BUILD_QUEUED);
            chunk->FlagSet(CHUNK_FLAG_VERTICES_PENDING);
            task->phase = 1;
            return true;
        }
        case 1: {
            ASSERT_MSG(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
            bool dirty = chunk->FlagTest(CHUNK_FLAG_FIELDS_DIRTY);
            // The error and peak fields make up most of the cost: a low-resolution chunk takes
            // 1000 units with dirty fields and 100 without. The flag is cleared only after the
            // work, so a refused step finds it still set.
            if (!Afford(ctx, dirty ? (hires ? 1070 : 1000) : (hires ? 130 : 100)))
                return false;
            if (dirty) {
                TrnComputeErrors(t, task->coord.x, task->coord.y, chunk->m_errorField);
                TrnComputePeaks(t, task->coord.x, task->coord.y, chunk->m_peakField,
                                &chunk->m_largest, &chunk->m_smallest);
                chunk->FlagClear(CHUNK_FLAG_FIELDS_DIRTY);
            }
            MakeGeoset(ctx, chunk, hires);
            delete[] ctx.upd->m_hiResVertices;
            ctx.upd->m_hiResVertices = nullptr;
            chunk->FlagClear(CHUNK_FLAG_VERTICES_PENDING);
            chunk->FlagSet(CHUNK_FLAG_REBUILT);
            QueueInstall(ctx, chunk);
            // Pop destroys the task and returns its block to the pool, so task must not be touched
            // after this.
            ctx.tasks->Pop(ITerrain::TASK_BUILD);
            return true;
        }
        default:
            FATAL("No valid case for switch variable 'task->phase'");
            return false;
    }
}

// Gathers the chunks to triangulate for the decimation task that follows. If the chunk has gone or
// is not built, the task is simply dropped.
bool StepPredecimate(TrnRunContext& ctx, TrnTask* task)
{
    if (!Afford(ctx, 8))
        return false;
    CChunk* chunk = Lookup(ctx, task->coord);
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_PREDECIMATE_QUEUED);
        chunk->Predecimate(ctx.upd->m_cameraPos, &ctx.upd->m_triangulateList);
    }
    ctx.tasks->Pop(ITerrain::TASK_PREDECIMATE);
    return true;
}

// Works through the update manager's three lists in turn: triangulate, stitch the borders, build
// index buffers. The cursors live in the update manager, so a pass cut short by the allowance
// resumes at the entry it could not pay for. All triangulation comes before the stitching, and
// both before the index buffers, which need the final splits.
bool StepDecimate(TrnRunContext& ctx, TrnTask* task)
{
    CUpdateMgr* u = ctx.upd;
    switch (task->phase) {
        case 0:
            // Entries appended meanwhile are triangulated in the same pass.
            while (u->m_cursors[0] < u->m_triangulateList.Count()) {
                CChunk* chunk = Lookup(ctx, u->m_triangulateList[u->m_cursors[0]]);
                if (chunk && ChunkIsBuilt(chunk) &&
                    chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
                    const int64_t boxes = chunk->m_boxMaps[0].m_leafCount;
                    // 400 leaves cost 4 + 10 = 14 units. The cap below keeps a very finely divided
                    // chunk from asking for more than TRN_STEP_COST_MAX.
                    const int64_t cost = 4 + boxes / 40;
                    if (!Afford(ctx, cost < TRN_STEP_COST_MAX ? cost : TRN_STEP_COST_MAX))
                        return false;
                    chunk->Triangulate(ctx.terrain->m_gridDims, &u->m_triangulateList,
                                       &u->m_noticeList);
                    chunk->PostIncomingNotices(&u->m_noticeList);
                    QueueModel(ctx, chunk);
                }
                ++u->m_cursors[0];
            }
            // Without notices there is nothing to stitch. Returning true without a pop leaves the
            // task at the head, so the loop calls it again for the next phase.
            task->phase = u->m_noticeList.Count() ? 1 : 2;
            return true;
        case 1:
            // Stitching: each notice hands a chunk's split list for one side
            // to the neighbour there; notices appended meanwhile are served
            // in the same pass.
            while (u->m_cursors[1] < u->m_noticeList.Count()) {
                // Copied rather than referenced, as SendSplits may append to this same list and so
                // move its storage.
                const TrnNotice notice = u->m_noticeList[u->m_cursors[1]];
                CChunk* chunk = Lookup(ctx, {notice.x, notice.y});
                CChunk* n =
                    chunk && ChunkIsBuilt(chunk) ? chunk->m_neighbours[notice.direction] : nullptr;
                if (n && ChunkIsBuilt(n)) {
                    if (!Afford(ctx, 1))
                        return false;
                    chunk->SendSplits(n, notice.direction, ctx.terrain->m_gridDims,
                                      &u->m_noticeList);
                    // The neighbour's triangles change with the splits it receives, so it needs a
                    // new index buffer even if it was not triangulated itself.
                    QueueModel(ctx, n);
                } else if (chunk) {
                    // Nobody is there to receive the splits, so the pending bit of that side is
                    // dropped: direction 2 keeps the bits of mask 0xFB.
                    chunk->m_splitsToBeSent &= uint8_t(~(1u << notice.direction));
                }
                ++u->m_cursors[1];
            }
            task->phase = 2;
            return true;
        case 2:
            while (u->m_cursors[2] < u->m_modelList.Count()) {
                CChunk* chunk = Lookup(ctx, u->m_modelList[u->m_cursors[2]]);
                if (chunk && ChunkIsBuilt(chunk)) {
                    const int64_t cost = 1 + int64_t(chunk->m_boxMaps[0].m_leafCount) / 70;
                    if (!Afford(ctx, cost < TRN_STEP_COST_MAX ? cost : TRN_STEP_COST_MAX))
                        return false;
                    chunk->BuildIndexBuffer();
                }
                ++u->m_cursors[2];
            }
            // Lists and cursors are reset together, and only here. A cursor left standing would
            // skip the first entries of the next pass.
            u->m_triangulateList.Truncate(0);
            u->m_noticeList.Truncate(0);
            u->m_modelList.Truncate(0);
            u->m_cursors[0] = u->m_cursors[1] = u->m_cursors[2] = 0;
            ctx.tasks->Pop(TASK_DECIMATE);
            return true;
        default:
            FATAL("No valid case for switch variable 'phase'");
            return false;
    }
}

// The lighting charges the allowance itself. While it returns false the task stays queued and the
// frame's loop ends.
bool StepLight(TrnRunContext& ctx, TrnTask* task)
{
    if (!TrnLightTaskStep(ctx.terrain, task, &ctx.allowance))
        return false;
    ctx.tasks->Pop(ITerrain::TASK_LIGHT);
    return true;
}

// The texturing's phases (trntexmgr.cpp); the finished chunk is installed.
bool StepTexture(TrnRunContext& ctx, TrnTask* task)
{
    bool finished = false;
    if (!TrnTextureTaskStep(ctx.terrain, task, &ctx.allowance, &finished))
        return false;
    // True without finished means one phase is done and the task stays at the head. The chunk is
    // looked up before the pop, which frees the task and its coordinate.
    if (finished) {
        CChunk* chunk = Lookup(ctx, task->coord);
        if (chunk && ChunkIsBuilt(chunk))
            QueueInstall(ctx, chunk);
        ctx.tasks->Pop(ITerrain::TASK_TEXTURE);
    }
    return true;
}

// The work units of installing one chunk.
const int64_t TRN_INSTALL_COST = 90;

// Installs the whole list at once, so a generation's chunks change together. Nothing is charged
// here; RunAllowance weighs the cost beforehand and deducts it.
void Install(TrnRunContext& ctx)
{
    for (unsigned i = 0; i < ctx.upd->m_installList.Count(); ++i) {
        CChunk* chunk = Lookup(ctx, ctx.upd->m_installList[i]);
        ASSERT_MSG(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                   "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        chunk->Install();
    }
    ctx.upd->m_installList.Truncate(0);
}

} // namespace

// Reclassifies the built chunks of the active window for the current camera and queues what
// follows under m_generation. The queued flags keep a chunk from getting the same build or
// predecimation twice.
void CUpdateMgr::Refresh(CTerrain* terrain)
{
    m_flags &= ~UPD_REFRESH;
    CTaskMgr& tasks = terrain->taskMgr;
    bool any = false;
    for (uint32_t y = m_activeRect.y0; y < m_activeRect.y1; ++y)
        for (uint32_t x = m_activeRect.x0; x < m_activeRect.x1; ++x) {
            CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
            // A chunk not yet built is classified by its own first build in StepBuild.
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            any = true;
            unsigned result =
                chunk->Classify(m_cameraPos, terrain->texMgr.texQuality, TrnGetLodFactor());
            if ((result & TRN_CLASSIFY_GEOMETRY) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                               CHUNK_FLAG_TEXTURE_QUEUED);
                tasks.Add(ITerrain::TASK_BUILD, m_generation, {x, y});
                tasks.Add(ITerrain::TASK_PREDECIMATE, m_generation, {x, y});
                tasks.Add(ITerrain::TASK_TEXTURE, m_generation, {x, y});
            } else if ((result & TRN_CLASSIFY_BAND) &&
                       !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                // A changed band without changed geometry needs new textures but no new vertices.
                chunk->FlagSet(CHUNK_FLAG_TEXTURE_QUEUED);
                tasks.Add(ITerrain::TASK_TEXTURE, m_generation, {x, y});
            }
            // Predecimation depends on the camera, so each built chunk gets one; those queued for
            // a build above already have theirs.
            if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
                chunk->FlagSet(CHUNK_FLAG_PREDECIMATE_QUEUED);
                tasks.Add(ITerrain::TASK_PREDECIMATE, m_generation, {x, y});
            }
        }
    // One decimation task serves the whole generation, since it works on shared lists and not on a
    // chunk.
    if (any)
        tasks.AddDecimate(TASK_DECIMATE, m_generation);
}

// Runs one frame's work. A zero budgetArg means the manager's own budget, and only that one is
// capped at TRN_FRAME_WORK_MAX.
void CUpdateMgr::Run(CTerrain* terrain, uint32_t budgetArg)
{
    if (m_flags & UPD_PAUSED)
        return;
    CTaskMgr& tasks = terrain->taskMgr;
    // With tasks still queued the refresh waits; RunAllowance carries it out when the active value
    // changes.
    if (!tasks.Total() && (m_flags & UPD_REFRESH)) {
        Refresh(terrain);
        if (!tasks.Total() && !m_installList.Count())
            return;
    }
    // Remembered before the run, so that a boost that has shrunk by the end can be put back.
    const uint32_t boost = m_boost;
    int64_t allowance = TakeAllowance(budgetArg);
    const bool share =
        !budgetArg && m_budget != TRN_BUDGET_UNBOUNDED && allowance > TRN_FRAME_WORK_MAX;
    if (share)
        allowance = TRN_FRAME_WORK_MAX;
    RunAllowance(terrain, allowance);
    // A boost this frame's share did not use up carries on into the next
    // frame until its work is done.
    if (share && (tasks.Total() || m_installList.Count()) && boost > m_boost) {
        m_boost = boost;
        m_flags |= UPD_KEEP_BOOST;
    }
}

// Runs head tasks until the allowance, the tasks or a step's means run out. A change of the active
// value marks the end of a generation, and only then are its chunks installed.
void CUpdateMgr::RunAllowance(CTerrain* terrain, int64_t allowance)
{
    CTaskMgr& tasks = terrain->taskMgr;
    TrnRunContext ctx = {terrain, this, &tasks, allowance};
    while (ctx.allowance > 0) {
        uint32_t value = tasks.GetActiveValue();
        if (value != m_lastValue) {
            // Installing takes time too: a generation that the rest of this
            // frame's allowance would not cover goes in first thing in the
            // next frame.
            const int64_t installCost = int64_t(m_installList.Count()) * TRN_INSTALL_COST;
            // With 20 chunks waiting, the cost is 1800: with 1000 units left of 5000 the loop
            // stops, and m_lastValue stays unchanged so the next run comes here first. With an
            // untouched allowance the install goes ahead at any cost, or a large generation would
            // wait forever.
            if (installCost > ctx.allowance && ctx.allowance < allowance)
                break;
            Install(ctx);
            ctx.allowance -= installCost;
            m_lastValue = value;
            if (m_flags & UPD_REFRESH)
                Refresh(terrain);
        }
        uint32_t kind = tasks.ActiveTask();
        if (kind == TASK_NONE)
            break;
        TrnTask* task = tasks.Head(kind);
        ASSERT_MSG(task, "task");
        bool done = false;
        switch (kind) {
            case ITerrain::TASK_BUILD:
                done = StepBuild(ctx, task);
                break;
            case ITerrain::TASK_PREDECIMATE:
                done = StepPredecimate(ctx, task);
                break;
            case ITerrain::TASK_DECIMATE:
                done = StepDecimate(ctx, task);
                break;
            case ITerrain::TASK_LIGHT:
                done = StepLight(ctx, task);
                break;
            case ITerrain::TASK_TEXTURE:
                done = StepTexture(ctx, task);
                break;
            default:
                FATAL("No valid case for switch variable 'taskType'");
                break;
        }
        if (!tasks.Total()) {
            m_generation = 0;
            // Empty queues report the value 0, so ~0u makes the next turn see a change and install
            // what the last generation finished.
            m_lastValue = ~0u;
        }
        // The step could not go on, so its task keeps its place at the head for the next run.
        if (!done)
            break;
    }
}

// The camera is updated first because classification and predecimation use its position. Without
// doWork no tasks are run.
void TrnUpdate(CTerrain* terrain, const float cameraPos[3], const float target[3], uint32_t doWork)
{
    TrnUpdateCamera(terrain, cameraPos, target, doWork);
    if (doWork)
        terrain->updateMgr.Run(terrain, 0);
}
