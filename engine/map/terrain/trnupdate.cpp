// The update manager's camera tracking, window and queueing, and the
// terrain's budget, pause and preference controls.
#include "base/rtl/rtllog.h"
#include "engine/map/terrain/terrain.h"

#include <climits>
#include <cmath>

namespace {

// Preferences for the whole process, not for one terrain: TrnSetPref stores them here, and a new
// texture quality reaches a terrain when TrnApplyPrefs is called for it.
struct TrnPrefs
{
    uint32_t texQuality = 2;
    uint32_t reflections = 1;
};
TrnPrefs s_prefs;
uint32_t s_rangeMultiplier = 1;

void TrnupdateCheckTerrain(const CTerrain* terrain)
{
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Rounds towards minus infinity, so -1 / 1536 gives cell -1, where a plain cast would give 0 and
// merge the cells on both sides of the map edge. Results are held to half the int32_t range, which
// keeps the final cast defined for far-off positions.
int32_t FloorDiv(float v, float unit)
{
    double q = std::floor(double(v) / double(unit));
    if (!(q >= INT32_MIN / 2)) // also a camera at NaN
        return INT32_MIN / 2;
    if (q > INT32_MAX / 2)
        return INT32_MAX / 2;
    return int32_t(q);
}

// Takes a signed 64-bit value so that window edges left of or above the grid become 0 instead of
// wrapping to large unsigned numbers.
uint32_t Clamp(int64_t v, uint32_t hi)
{
    return v < 0 ? 0 : v > int64_t(hi) ? hi : uint32_t(v);
}

bool RectEmpty(const TrnRect& r)
{
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

// Calls f on the parts of `a` outside `b`, as strips: left and right over
// a's rows, then top and bottom over the columns common to both.
template <class F>
void ForEachStripOutside(const TrnRect& a, const TrnRect& b, F f)
{
    if (RectEmpty(a))
        return;
    if (RectEmpty(b) || a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) {
        f(a);
        return;
    }
    // With a covering columns and rows 0 to 4 and b covering 1 to 5, the left strip is column 0
    // over rows 0 to 4 and the top strip is row 0 over columns 1 to 4, so the corner (0, 0) is
    // visited once.
    if (a.x0 < b.x0)
        f(TrnRect{a.x0, a.y0, b.x0, a.y1});
    if (a.x1 > b.x1)
        f(TrnRect{b.x1, a.y0, a.x1, a.y1});
    uint32_t cx0 = a.x0 > b.x0 ? a.x0 : b.x0;
    uint32_t cx1 = a.x1 < b.x1 ? a.x1 : b.x1;
    if (a.y0 < b.y0)
        f(TrnRect{cx0, a.y0, cx1, b.y0});
    if (a.y1 > b.y1)
        f(TrnRect{cx0, b.y1, cx1, a.y1});
}

} // namespace

// A nonzero budgetArg overrides the stored values; otherwise the larger of m_budget and m_boost
// counts, so 3000 with a boost of 5000 gives 5,000,000. The call also ages m_boost, so asking
// twice ages it twice.
int32_t CUpdateMgr::TakeAllowance(uint32_t budgetArg)
{
    uint32_t budget = budgetArg ? budgetArg : (m_budget > m_boost ? m_budget : m_boost);
    // Budget 2 stands for an allowance no frame exhausts: computed in 64
    // bits and held at the largest 32-bit count.
    int64_t allowance = int64_t(budget) * 1000;
    if (allowance > INT32_MAX)
        allowance = INT32_MAX;
    // A boost of 5000 lasts for one call and falls straight to 3, while a boost of 10 loses one
    // per call and reaches 3 after seven.
    if (m_boost == 5000)
        m_boost = 3;
    else if (m_boost > 3)
        --m_boost;
    return int32_t(allowance);
}

// Works in cells of 1536 units, two to a chunk side of 3072, counted from the x0 and y1 edges, so
// rows grow as y falls. The near-pending flag and the boost are renewed on each call, the
// generation when the camera enters another cell, and the window when it enters another chunk. The
// position is stored last because the boost measures the move since the previous call.
void CUpdateMgr::UpdateCamera(CTerrain* terrain, const float pos[3], const float target[3],
                              uint32_t doWork)
{
    const TrnWorldRect& w = terrain->worldRect;
    int32_t hx = FloorDiv(pos[0] - w.x0, 1536), hy = FloorDiv(w.y1 - pos[1], 1536);
    static const int8_t s_offsets[4][4][2] = {
        {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
        {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
        {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
        {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
    };
    int32_t cx = hx >> 1, cy = hy >> 1; // floor division
    // The low bits tell which corner of its chunk the camera is near, and so which three
    // neighbours to test. With hx = 5 and hy = 2 the chunk is (2, 1) and the quadrant is 1, which
    // selects (2, 0), (3, 0), (3, 1) and (2, 1).
    unsigned quadrant = unsigned(hx & 1) | (unsigned(hy & 1) << 1);
    bool nearPending = false;
    for (const auto& o : s_offsets[quadrant]) {
        int64_t x = int64_t(cx) + o[0], y = int64_t(cy) + o[1];
        if (x < 0 || y < 0 || x >= terrain->m_gridDims.x || y >= terrain->m_gridDims.y)
            continue;
        CChunk* chunk = terrain->chunkMgr.GetChunk({uint32_t(x), uint32_t(y)});
        if (chunk && chunk->FlagTest(CHUNK_FLAG_NEEDS_HIRES))
            nearPending = true;
    }
    if (nearPending)
        m_flags |= UPD_NEAR_PENDING;
    else
        m_flags &= ~UPD_NEAR_PENDING;

    float dx = pos[0] - m_cameraPos[0], dy = pos[1] - m_cameraPos[1];
    // 2359296 is 1536 squared, so a move longer than one cell counts as a jump, and no square root
    // is needed.
    uint32_t boost = dx * dx + dy * dy > 2359296.0f ? 5000 : nearPending ? 10 : 3;
    // A call without doWork sets this flag, so the next call keeps the larger of the old and new
    // boosts. Otherwise a jump reported without work would lose its 5000 to a following call that
    // sees a small move.
    if (m_flags & UPD_KEEP_BOOST) {
        m_flags &= ~UPD_KEEP_BOOST;
        if (m_boost > boost)
            boost = m_boost;
    }
    m_boost = boost;
    if (!doWork)
        m_flags |= UPD_KEEP_BOOST;

    if (hx != m_cameraCell[0] || hy != m_cameraCell[1]) {
        // Raised before SetActiveRect, so that tasks queued for entering chunks carry the new
        // generation.
        ++m_generation;
        m_cameraCell[0] = hx;
        m_cameraCell[1] = hy;
        int32_t chunkX = FloorDiv(pos[0] - w.x0, 3072), chunkY = FloorDiv(w.y1 - pos[1], 3072);
        if (chunkX != m_cameraChunk[0] || chunkY != m_cameraChunk[1]) {
            m_cameraChunk[0] = chunkX;
            m_cameraChunk[1] = chunkY;
            SetActiveRect(terrain, chunkX, chunkY);
        }
        m_flags |= UPD_REFRESH;
    }
    for (unsigned k = 0; k < 3; ++k) {
        m_cameraPos[k] = pos[k];
        m_target[k] = target[k];
    }
}

// Moves the window and touches just the difference: chunks that left it are released, chunks that
// entered it are queued, and chunks in both keep their state.
void CUpdateMgr::SetActiveRect(CTerrain* terrain, int32_t cx, int32_t cy)
{
    uint64_t range = uint64_t(m_viewRange) * s_rangeMultiplier;
    int64_t r = range > 11 ? 12 : int64_t(range);
    // The upper edges are exclusive, hence the + 1: cx = 5 with r = 2 gives columns 3 to 7, stored
    // as 3 and 8.
    TrnRect next = {Clamp(int64_t(cx) - r, terrain->m_gridDims.x),
                    Clamp(int64_t(cy) - r, terrain->m_gridDims.y),
                    Clamp(int64_t(cx) + r + 1, terrain->m_gridDims.x),
                    Clamp(int64_t(cy) + r + 1, terrain->m_gridDims.y)};
    // A camera far outside the grid can give an empty rectangle with nonzero edges. Storing it as
    // zeros lets the equality test below recognise an unchanged empty window.
    if (RectEmpty(next))
        next = {};
    const TrnRect old = m_activeRect;
    if (old.x0 == next.x0 && old.y0 == next.y0 && old.x1 == next.x1 && old.y1 == next.y1)
        return;
    ForEachStripOutside(old, next, [&](const TrnRect& strip) { ReleaseRect(terrain, strip); });
    ForEachStripOutside(next, old, [&](const TrnRect& strip) { QueueRebuild(terrain, strip, 0); });
    m_activeRect = next;
}

// Creates the chunks that do not exist yet and queues build, predecimate and texture tasks for
// them. Bit 0 of mode also marks the fields dirty, and bit 1 adds a light task.
void CUpdateMgr::QueueRebuild(CTerrain* terrain, const TrnRect& rect, uint32_t mode)
{
    CTaskMgr& tasks = terrain->taskMgr;
    bool queued = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            CChunk* chunk = terrain->chunkMgr.GetOrCreate({x, y});
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                           CHUNK_FLAG_TEXTURE_QUEUED);
            if (mode & 1)
                chunk->FlagSet(CHUNK_FLAG_FIELDS_DIRTY);
            if (mode & 2)
                chunk->FlagSet(CHUNK_FLAG_LIGHT_QUEUED);
            tasks.Add(ITerrain::TASK_BUILD, m_generation, {x, y});
            tasks.Add(ITerrain::TASK_PREDECIMATE, m_generation, {x, y});
            tasks.Add(ITerrain::TASK_TEXTURE, m_generation, {x, y});
            if (mode & 2)
                tasks.Add(ITerrain::TASK_LIGHT, m_generation, {x, y});
            queued = true;
        }
    if (queued)
        tasks.AddDecimate(TASK_DECIMATE, m_generation);
}

// Unlike QueueRebuild this creates no chunks: coordinates without a built chunk are passed over.
void CUpdateMgr::QueueUpdate(CTerrain* terrain, const TrnRect& rect, uint32_t mode)
{
    CTaskMgr& tasks = terrain->taskMgr;
    bool built = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            if (mode & 2)
                tasks.Add(ITerrain::TASK_LIGHT, m_generation, {x, y});
            // Bit 0 of mode asks for a new build, which goes to hires chunks with no build queued.
            // The others fall through to the texture branch, so mode 0 refreshes textures alone.
            if ((mode & 1) && chunk->FlagTest(CHUNK_FLAG_HIRES) &&
                !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
                chunk->FlagSet(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                               CHUNK_FLAG_TEXTURE_QUEUED);
                tasks.Add(ITerrain::TASK_BUILD, m_generation, {x, y});
                tasks.Add(ITerrain::TASK_PREDECIMATE, m_generation, {x, y});
                tasks.Add(ITerrain::TASK_TEXTURE, m_generation, {x, y});
                built = true;
            } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
                chunk->FlagSet(CHUNK_FLAG_TEXTURE_QUEUED);
                tasks.Add(ITerrain::TASK_TEXTURE, m_generation, {x, y});
            }
        }
    if (built)
        tasks.AddDecimate(TASK_DECIMATE, m_generation);
}

void CUpdateMgr::Rebuild(CTerrain* terrain, const TrnRect& rect, uint32_t mode)
{
    ++m_generation;
    QueueRebuild(terrain, rect, mode);
    const TrnRect& w = m_activeRect;
    if (rect.x1 < w.x1) {
        // Clips the two columns right of rect to the window: with rect.x1 = 5 and a window ending
        // at 6, just column 5 remains. Rows outside the window can leave nothing.
        TrnRect right = {rect.x1 > w.x0 ? rect.x1 : w.x0, rect.y0 > w.y0 ? rect.y0 : w.y0,
                         rect.x1 + 2 < w.x1 ? rect.x1 + 2 : w.x1, rect.y1 < w.y1 ? rect.y1 : w.y1};
        if (!RectEmpty(right))
            QueueUpdate(terrain, right, 1);
    }
}

void CUpdateMgr::Update(CTerrain* terrain, const TrnRect& rect, uint32_t mode)
{
    ++m_generation;
    QueueUpdate(terrain, rect, mode);
}

void CUpdateMgr::Flush(CTerrain* terrain)
{
    if (terrain->taskMgr.Total())
        Run(terrain, TRN_FLUSH_BUDGET);
}

// Lifts the pause for the duration of the wait and puts it back at the end.
void CUpdateMgr::WaitChunk(CTerrain* terrain, CChunk* chunk, uint32_t budgetArg)
{
    ASSERT_MSG(chunk, "chunk");
    const uint32_t flags = m_flags;
    m_flags &= ~UPD_PAUSED;
    if (m_boost == TRN_FLUSH_BUDGET) {
        Run(terrain, TRN_FLUSH_BUDGET);
    } else {
        // Each round does some work until the queues are empty; a chunk
        // that no task finishes ends the wait with them.
        while (chunk->FlagTest(CHUNK_FLAG_EDGES_DIRTY) && terrain->taskMgr.Total())
            Run(terrain, budgetArg);
    }
    // Restores the pause bit alone, so other flags changed during the Run calls keep their new
    // values.
    m_flags = (m_flags & ~UPD_PAUSED) | (flags & UPD_PAUSED);
}

// Unties each chunk from the cached coordinate, the tasks its flags record, the install list and
// its neighbours. The release comes last because those steps still read the chunk.
void CUpdateMgr::ReleaseRect(CTerrain* terrain, const TrnRect& rect)
{
    CTaskMgr& tasks = terrain->taskMgr;
    if (m_cachedCoord[0] >= int32_t(rect.x0) && m_cachedCoord[0] < int32_t(rect.x1) &&
        m_cachedCoord[1] >= int32_t(rect.y0) && m_cachedCoord[1] < int32_t(rect.y1))
        m_cachedCoord[0] = m_cachedCoord[1] = -1;
    static const struct
    {
        uint32_t flag, kind;
    } s_queued[] = {
        {CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_VERTICES_PENDING, ITerrain::TASK_BUILD},
        {CHUNK_FLAG_PREDECIMATE_QUEUED, ITerrain::TASK_PREDECIMATE},
        {CHUNK_FLAG_LIGHT_QUEUED, ITerrain::TASK_LIGHT},
        {CHUNK_FLAG_TEXTURE_QUEUED | CHUNK_FLAG_TEXTURING, ITerrain::TASK_TEXTURE},
    };
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            CChunk* chunk = terrain->chunkMgr.GetChunk({x, y});
            if (!chunk)
                continue;
            for (const auto& q : s_queued)
                if (chunk->FlagTest(q.flag)) {
                    tasks.RemoveChunkTasks(q.kind, {x, y});
                    chunk->FlagClear(q.flag);
                }
            // The top entry takes the removed one's place, so the list does not keep its order.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                TrnCoord* ptr = m_installList.Ptr();
                TrnCoord* term = m_installList.Term();
                while (ptr != term && (ptr->x != x || ptr->y != y))
                    ++ptr;
                ASSERT_MSG(ptr != term, "ptr != term");
                *ptr = m_installList.Top();
                m_installList.Pop();
            }
            for (unsigned side = 0; side < DIRECTIONS; ++side)
                if (CChunk* n = chunk->m_neighbours[side]) {
                    // Opposite directions differ in the lowest bit: side 2 faces side 3, and the
                    // mask then clears bit 3. Without this, the next chunk of the rectangle could
                    // follow its link to one already released.
                    unsigned opposite = side ^ 1;
                    n->m_neighbours[opposite] = nullptr;
                    n->m_incoming &= uint8_t(~(1u << opposite));
                }
            terrain->chunkMgr.Release({x, y});
        }
}

void TrnUpdateCamera(CTerrain* terrain, const float cameraPos[3], const float target[3],
                     uint32_t doWork)
{
    TrnupdateCheckTerrain(terrain);
    terrain->updateMgr.UpdateCamera(terrain, cameraPos, target, doWork);
}

// The table turns an index into the value TakeAllowance multiplies by 1000. An index out of range
// leaves m_budget as it was.
void TrnSetBudget(CTerrain* terrain, uint32_t budget)
{
    TrnupdateCheckTerrain(terrain);
    ASSERT_MSG(budget < TRN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    static const uint32_t s_budgets[TRN_BUDGETS] = {3000, 5000, TRN_BUDGET_UNBOUNDED};
    if (budget < TRN_BUDGETS)
        terrain->updateMgr.m_budget = s_budgets[budget];
}

uint32_t TrnEnableUpdate(CTerrain* terrain, uint32_t enable)
{
    TrnupdateCheckTerrain(terrain);
    if (enable)
        terrain->updateMgr.m_flags &= ~UPD_PAUSED;
    else
        terrain->updateMgr.m_flags |= UPD_PAUSED;
    // This is the whole flag word after the change, so callers must test UPD_PAUSED in it.
    return terrain->updateMgr.m_flags;
}

void TrnApplyPrefs(CTerrain* terrain)
{
    TrnupdateCheckTerrain(terrain);
    if (s_prefs.texQuality == terrain->texMgr.texQuality)
        return;
    terrain->texMgr.texQuality = s_prefs.texQuality;
    CUpdateMgr& u = terrain->updateMgr;
    // Passing the window itself leaves Rebuild no columns to its right, and mode 0 adds neither
    // dirty fields nor light tasks.
    u.Rebuild(terrain, u.m_activeRect, 0);
    u.m_flags |= UPD_REFRESH;
    u.Flush(terrain);
}

// Other kinds are ignored here, whereas TrnGetPref treats them as fatal.
void TrnSetPref(uint32_t kind, uint32_t value)
{
    if (kind == TRN_PREF_REFLECTIONS) {
        s_prefs.reflections = value;
        ASSERT_MSG(s_prefs.reflections < TRN_PREF_REFLECTIONS_TERM,
                   "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    } else if (kind == TRN_PREF_TEX_QUALITY) {
        s_prefs.texQuality = value;
        ASSERT_MSG(s_prefs.texQuality < TRN_PREF_TEX_QUALITY_TERM,
                   "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}

uint32_t TrnGetPref(uint32_t kind)
{
    switch (kind) {
        case TRN_PREF_REFLECTIONS:
            return s_prefs.reflections;
        case TRN_PREF_TEX_QUALITY:
            return s_prefs.texQuality;
        default:
            FATAL("No valid case for switch variable '\"Invalid pref\"'");
            return 0;
    }
}

// Takes effect when UpdateCamera next moves the window, on entering another chunk. Zero becomes 1
// so that the view range is not wiped out.
void TrnSetRangeMultiplier(uint32_t value)
{
    s_rangeMultiplier = value ? value : 1;
}
