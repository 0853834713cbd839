// The agent view manager: the table and lists of views, the spatial
// partition, the frame step and render, picking and hover, the controlled
// agent and focus point, filters, suspension and the deferred releases.
#include "game/agentview/avmgr.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/map/mapvis.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missioncli.h"
#include "game/agentview/agentview.h"

#include <cmath>

// Broadcast with the agent id when an agent view went away.

namespace {

// Limits both the visibility query and the reach of a pick when no terrain is hit nearer.
const float MANAGER_RANGE = 5000.0f;
const unsigned MANAGER_VIS_LEVEL = 2; // log2 8 - log2 2
const float MANAGER_PICK_NEAR = 500.0f;
// ConeTest gets the smaller value for a view that is not hovered yet and the larger one for a view
// that already is, so starting and keeping a hover have different limits.
const float MANAGER_HOVER_START = 0.025f;
const float MANAGER_HOVER_KEEP = 0.125f;

// The table is indexed by agent id and owns the views; the lists, the partition and the hover
// array only point to them. The render array owns one reference of each handle and lives from one
// render to the next, since picking tests the models last drawn.
struct ManagerState
{
    TArray<AvAgent*> table{64};
    IPartition partition;
    bool partitionReady = false;
    uint32_t queryStamp = 0;
    bool visibleAll = false; // no visibility data: every view is visible
    uint32_t controlled = 0;
    uint32_t marker = 0;
    float focus[3] = {};
    uint32_t filterA = 0, filterB = 0;
    uint32_t flags = 0;
    int32_t suspend = 0;
    uint32_t alerts = 0;
    TArray<AvAgent*> hover{16};
    TArray<HModel> deferred{16};
    TArray<HGrModel> render{256};
    TArray<AvAgent*> query{64};
    TArray<uint8_t> marks{64};
};

ManagerState s_mgr;
// Each view in the table is linked into exactly one of these two lists through the same link
// field, so they can be drawn separately.
LIST_DECLARE(AvAgent, m_typeLink) s_charList;
LIST_DECLARE(AvAgent, m_typeLink) s_otherList;

// Files the view under the square around its position. At (100, 200) with radius 50 that is 50,
// 150 to 150, 250. It must be called again whenever the view moves, or queries look for it in its
// old chunks.
void ManagerPlaceTag(AvAgent* view)
{
    if (!s_mgr.partitionReady)
        return;
    const float r = view->Radius();
    const float rect[4] = {view->m_pos[0] - r, view->m_pos[1] - r, view->m_pos[0] + r,
                           view->m_pos[1] + r};
    PartitionUpdateRect(&s_mgr.partition, view, rect);
}

void ManagerCloseRenderArray()
{
    for (unsigned i = 0; i < s_mgr.render.Count(); ++i)
        HandleClose(s_mgr.render[i]);
    s_mgr.render.SetCount(0);
}

// Closes what ManagerDeferRelease collected. ManagerStep calls it first, so a model deferred
// during a frame lasts until the next step.
void ManagerCloseDeferred()
{
    for (unsigned i = 0; i < s_mgr.deferred.Count(); ++i)
        HandleClose(s_mgr.deferred[i]);
    s_mgr.deferred.SetCount(0);
}

// Visits the views in order of agent id and skips free slots. The count is read anew each round,
// so a callback that shrinks the table does not send the loop past its end.
template <typename F>
void ManagerForEach(F f)
{
    for (unsigned i = 0; i < s_mgr.table.Count(); ++i)
        if (AvAgent* view = s_mgr.table[i])
            f(view);
}

void ManagerApplyFilter(AvAgent* view, uint32_t mask, uint32_t flag)
{
    float penalty = 0;
    // An empty mask clears the flag without asking the view.
    view->SetFlag(flag, mask && view->MatchMask(mask, &penalty));
}

// Marks the views seen from the eye with the query stamp: the first stamp
// for the direct view, the second for the mirrored one.
void ManagerMarkVisible()
{
    // A new stamp makes every older mark stale at once, so nothing has to be reset before the
    // views are marked.
    ++s_mgr.queryStamp;
    const int32_t stamp = int32_t(s_mgr.queryStamp);
    PartitionVisMap maps[2];
    const unsigned types[2] = {MAP_VIS_NORMAL, MAP_VIS_REFLECT};
    bool any = false;
    if (MapIsCreated()) {
        for (unsigned k = 0; k < 2; ++k) {
            maps[k].bits = MapVisGetLevel(types[k], MANAGER_VIS_LEVEL, &maps[k].end);
            maps[k].rowWords = MapVisLevelRowWords(MANAGER_VIS_LEVEL);
            maps[k].cells = MAP_CX >> MANAGER_VIS_LEVEL;
            any = any || maps[k].bits;
        }
    }
    // Without visibility bits for either view, or without a partition, nothing can be ruled out,
    // so both words of every view get the stamp.
    s_mgr.visibleAll = !any || !s_mgr.partitionReady;
    if (s_mgr.visibleAll) {
        ManagerForEach([&](AvAgent* view) {
            view->m_partitionTag.words[0] = view->m_partitionTag.words[1] = stamp;
        });
        return;
    }
    int origin[2] = {0, 0};
    MapVisGetWindowOrigin(&origin[0], &origin[1]);
    const float* eye = ManagerGetEye();
    // The range in chunks is rounded up to cover the full 5,000: a chunk size of 768 gives 6.51,
    // hence 7.
    const unsigned range = MathCeilToUnsigned(MANAGER_RANGE / s_mgr.partition.m_size);
    PartitionQueryVisible(&s_mgr.partition, eye, maps, origin, range, MANAGER_VIS_LEVEL,
                          &s_mgr.marks);
    const IPartition& partition = s_mgr.partition;
    for (unsigned c = 0; c < partition.m_result.Count(); ++c) {
        // The marks run parallel to the result chunks: bit 0 stands for the direct map and bit 1
        // for the mirrored one. A view that spans several chunks is visible as soon as one of them
        // is.
        const uint8_t mark = s_mgr.marks[c];
        for (const IPartition::Tag* tag = partition.m_result[c]->tags; tag; tag = tag->chunkNext) {
            auto* view = static_cast<AvAgent*>(tag->object);
            if (mark & 1)
                view->m_partitionTag.words[0] = stamp;
            if (mark & 2)
                view->m_partitionTag.words[1] = stamp;
        }
    }
}

// The shared array holds its own reference of every handle: what the views
// and the model module append is borrowed from the models.
void ManagerHoldFrom(unsigned start)
{
    // Each appended range must pass here exactly once: a skipped handle would be closed without a
    // reference of its own, and a second pass would add one that is never returned.
    for (unsigned i = start; i < s_mgr.render.Count(); ++i)
        s_mgr.render[i] = HandleDuplicate(s_mgr.render[i]);
}

void ManagerRenderList(TList<AvAgent>* list, float seconds)
{
    for (AvAgent* view = list->Head(); view; view = list->Next(view)) {
        const int32_t stamp = int32_t(s_mgr.queryStamp);
        // Culled views are still asked to render; they are told so and decide themselves what to
        // append.
        const bool culled = view->m_partitionTag.words[0] != stamp &&
                            view->m_partitionTag.words[1] != stamp;
        const unsigned start = s_mgr.render.Count();
        const bool drew = view->Render(culled, seconds, &s_mgr.render);
        ManagerHoldFrom(start);
        if (drew) {
            // Remembers the view's slice of the shared array, which ManagerPickAgent uses to test
            // just this view's models. After Render returned false the slice is empty, though
            // handles it appended are still held and closed.
            view->m_renderCount = uint16_t(s_mgr.render.Count() - start);
            view->m_renderStart = uint16_t(start);
        } else {
            view->m_renderCount = view->m_renderStart = 0;
        }
    }
}

void ManagerNotControlled(uint32_t agentId)
{
    if (AvAgent* view = ManagerFindChar(agentId))
        static_cast<AvChar*>(view)->SetControlled(false);
}

} // namespace

// True when the direct or the mirrored query reached the view; it compares with the current stamp,
// so marks from earlier stamps do not count.
bool ManagerIsVisible(const AvAgent* view)
{
    const int32_t stamp = int32_t(s_mgr.queryStamp);
    return view->m_partitionTag.words[0] == stamp || view->m_partitionTag.words[1] == stamp;
}

void ManagerInit()
{
    PartitionInit(&s_mgr.partition);
    // The partition finds its tag inside a view by byte offset. It is measured on a real object
    // because offsetof is not guaranteed for a class with virtual methods. The probe never enters
    // the table.
    AvAgent probe(0, 0);
    PartitionSetRecordOffset(&s_mgr.partition, size_t(reinterpret_cast<uint8_t*>(
                                                          &probe.m_partitionTag) -
                                                      reinterpret_cast<uint8_t*>(&probe)));
    float rect[4];
    if (MapIsCreated())
        MapGetRect(rect);
    else
        AgentGetWorldDims(rect);
    // When this fails the manager still works: tags are not placed, all views count as visible,
    // and rectangle queries return nothing.
    s_mgr.partitionReady = PartitionCreate(&s_mgr.partition, rect, MANAGER_CHUNK_TILES);
    s_mgr.controlled = s_mgr.marker = 0;
    s_mgr.focus[0] = s_mgr.focus[1] = s_mgr.focus[2] = 0;
    s_mgr.filterA = s_mgr.filterB = 0;
    s_mgr.alerts = 0;
    s_mgr.flags = 0;
    s_mgr.suspend = 0;
    s_mgr.queryStamp = 0;
}

void ManagerRemoveAll()
{
    // Ends because ManagerRemoveAgent trims free slots off the end, so the last entry is a view
    // each time and the count falls with every round.
    while (s_mgr.table.Count()) {
        AvAgent* last = s_mgr.table[s_mgr.table.Count() - 1];
        ASSERT(last);
        ManagerRemoveAgent(last);
    }
}

void ManagerShutdown()
{
    // Views go first, as their removal still uses the hover array and the partition. Models
    // deferred meanwhile are then closed with the rest.
    ManagerRemoveAll();
    ManagerCloseDeferred();
    ManagerCloseRenderArray();
    s_mgr.table.Clear();
    s_mgr.hover.Clear();
    s_mgr.query.Clear();
    s_mgr.deferred.Clear();
    s_mgr.render.Clear();
    s_mgr.marks.Clear();
    PartitionClear(&s_mgr.partition);
    PartitionReset(&s_mgr.partition);
    s_mgr.partitionReady = false;
    s_mgr.controlled = s_mgr.marker = 0;
}

// Takes ownership: the view is deleted by ManagerRemoveAgent. The id must be non-zero and its slot
// free.
void ManagerAddAgent(AvAgent* view)
{
    const uint32_t id = view->m_agentId;
    ASSERT_MSG(id, "agentId");
    if (id >= s_mgr.table.Count()) {
        const unsigned old = s_mgr.table.Count();
        s_mgr.table.SetCount(id + 1);
        // An id past the end leaves a gap that has to read as free: with 5 slots and id 9 the
        // table grows to 10, and slots 5 to 9 start null.
        for (unsigned i = old; i <= id; ++i)
            s_mgr.table[i] = nullptr;
    }
    ASSERT_MSG(!s_mgr.table[id], "!ManagerFindAgent(agent)");
    s_mgr.table[id] = view;
    if (view->m_type == AV_TYPE_CHAR)
        s_charList.LinkTail(view);
    else
        s_otherList.LinkTail(view);
    ManagerPlaceTag(view);
    ManagerApplyFilters(view);
}

// Takes the view out of every structure that points to it before deleting it; a pointer left
// behind would be followed by the next pick, query or render.
void ManagerRemoveAgent(AvAgent* view)
{
    if (view->m_selectLink.IsLinked())
        AvSelectCycleRemove(view);
    if (view->m_flags & VIEW_FLAG_HOVER) {
        for (unsigned i = 0; i < s_mgr.hover.Count(); ++i)
            if (s_mgr.hover[i] == view) {
                // The order of the hover array does not matter, so the last entry fills the hole.
                s_mgr.hover[i] = s_mgr.hover[s_mgr.hover.Count() - 1];
                s_mgr.hover.SetCount(s_mgr.hover.Count() - 1);
                break;
            }
    }
    const uint32_t id = view->m_agentId;
    AvSelectOnRemove(id, view->m_type == AV_TYPE_CHAR);
    view->Flush();
    view->m_typeLink.Unlink();
    s_mgr.table[id] = nullptr;
    // Trims the free slots at the end, so the last table entry is a live view or the table is
    // empty. ManagerRemoveAll depends on this.
    unsigned count = s_mgr.table.Count();
    while (count && !s_mgr.table[count - 1])
        --count;
    s_mgr.table.SetCount(count);
    if (s_mgr.partitionReady)
        PartitionRemove(&s_mgr.partition, view);
    delete view;
    // Sent last, with the id copied before the delete: a receiver that looks the agent up already
    // finds nothing.
    AvBroadcastValue(AV_MSG_VIEW_GONE, id);
}

// Null for an id past the end or a free slot. Id 0 finds nothing either, since ManagerAddAgent
// requires a non-zero id.
AvAgent* ManagerFindAgent(uint32_t agentId)
{
    return agentId < s_mgr.table.Count() ? s_mgr.table[agentId] : nullptr;
}

namespace {

AvAgent* ManagerFindType(uint32_t agentId, uint32_t type)
{
    AvAgent* view = ManagerFindAgent(agentId);
    return view && view->m_type == type ? view : nullptr;
}

} // namespace

AvAgent* ManagerFindChar(uint32_t agentId)
{
    return ManagerFindType(agentId, AV_TYPE_CHAR);
}

AvAgent* ManagerFindGadget(uint32_t agentId)
{
    return ManagerFindType(agentId, AV_TYPE_GADGET);
}

AvAgent* ManagerFindItem(uint32_t agentId)
{
    return ManagerFindType(agentId, AV_TYPE_ITEM);
}

unsigned ManagerTableCount()
{
    return s_mgr.table.Count();
}

AvAgent* ManagerTableAt(unsigned index)
{
    return s_mgr.table[index];
}

// Appends to the array without clearing it, in order of agent id.
void ManagerEnumAgents(uint32_t mask, TArray<uint32_t>* out)
{
    ManagerForEach([&](AvAgent* view) {
        float penalty = 0;
        if (view->MatchMask(mask, &penalty))
            out->Push(view->m_agentId);
    });
}

// Works by whole chunks: a view is not tested against the rectangle itself, so one slightly
// outside it can be reported.
void ManagerQueryRect(const float rect[4], uint32_t mask, TArray<uint32_t>* out)
{
    // The scratch array is shared, so a query must not start while another is running.
    ASSERT_MSG(!s_mgr.query.Count(), "!s_reusableAgentArray.Count()");
    if (!s_mgr.partitionReady)
        return;
    const IPartition::ChunkRect chunks = PartitionGetChunkRect(&s_mgr.partition, rect);
    PartitionQueryRect(&s_mgr.partition, chunks);
    ++s_mgr.queryStamp;
    const int32_t stamp = int32_t(s_mgr.queryStamp);
    const IPartition& partition = s_mgr.partition;
    for (unsigned c = 0; c < partition.m_result.Count(); ++c)
        for (const IPartition::Tag* tag = partition.m_result[c]->tags; tag; tag = tag->chunkNext) {
            auto* view = static_cast<AvAgent*>(tag->object);
            // A view that spans several chunks turns up once for each; the stamp lets it in the
            // first time only.
            if (view->m_partitionTag.words[0] == stamp)
                continue;
            view->m_partitionTag.words[0] = stamp;
            s_mgr.query.Push(view);
        }
    for (unsigned i = 0; i < s_mgr.query.Count(); ++i) {
        float penalty = 0;
        if (s_mgr.query[i]->MatchMask(mask, &penalty))
            out->Push(s_mgr.query[i]->m_agentId);
    }
    s_mgr.query.SetCount(0);
}

// Finds the view under the ray and refreshes the hover set on the way. A hit on a view's own shape
// (w1) wins over a hit on its drawn models (w2), whatever their distances. Both need the marks and
// render slices of an earlier ManagerRender.
AvAgent* ManagerPickAgent(uint32_t mask, const AvRay& ray)
{
    float s = MANAGER_RANGE;
    if (MapIsCreated())
        MapQueryTerrainIntersect({ray.start.x, ray.start.y, ray.start.z},
                                 {ray.dir.x, ray.dir.y, ray.dir.z}, &s);
    float nearLimit = MANAGER_PICK_NEAR;
    if (AvAgent* controlled = ManagerFindAgent(ManagerGetControlledAgent())) {
        const float dx = controlled->m_pos[0] - ray.start.x, dy = controlled->m_pos[1] - ray.start.y,
                    dz = controlled->m_pos[2] - ray.start.z;
        // Hits in front of the controlled agent are passed over: with it 1,000 from the ray's
        // start, a score must exceed 900. Without its view the limit stays 500.
        nearLimit = 0.9f * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const bool active = ManagerIsActive();
    float penalty = 0;
    // First unmarks the hovered views that no longer qualify. The array is then emptied, and the
    // walk below refills it from the flags that remain. While suspended, all flags go and it stays
    // empty.
    for (unsigned i = 0; i < s_mgr.hover.Count(); ++i) {
        AvAgent* view = s_mgr.hover[i];
        if (!ManagerIsVisible(view) || !view->MatchMask(mask, &penalty) || !active ||
            !view->ConeTest(ray, s, MANAGER_HOVER_KEEP))
            view->SetFlag(VIEW_FLAG_HOVER, false);
    }
    s_mgr.hover.SetCount(0);
    float b1 = s, b2 = s;
    AvAgent *w1 = nullptr, *w2 = nullptr;
    ManagerForEach([&](AvAgent* view) {
        if (!ManagerIsVisible(view) || !view->MatchMask(mask, &penalty))
            return;
        if (active) {
            if (view->m_flags & VIEW_FLAG_HOVER) {
                s_mgr.hover.Push(view);
            } else if (view->ConeTest(ray, s, MANAGER_HOVER_START)) {
                s_mgr.hover.Push(view);
                view->SetFlag(VIEW_FLAG_HOVER, true);
            }
        }
        float h = b1;
        if (view->HitTest(ray.start, ray.dir, &h)) {
            // Each penalty point counts as 200 units of distance: a hit at 300 with penalty 1
            // scores 500 and loses to a plain hit at 450. The score is capped at the terrain
            // distance, and on a tie the later view wins.
            const float score = std::fmin(penalty * 200 + h, s);
            if (score > nearLimit && score <= b1) {
                b1 = score;
                w1 = view;
            }
        }
        // Once a shape was hit, a model hit can no longer decide the result, so the costlier tests
        // are skipped.
        if (w1)
            return;
        bool hit = false;
        float d = b2;
        for (unsigned m = 0; m < view->m_renderCount; ++m) {
            const unsigned index = view->m_renderStart + m;
            // The index check covers a slice that reaches past the handles now in the array.
            if (index < s_mgr.render.Count() && view->ModelRayTest(s_mgr.render[index], ray, &d))
                hit = true;
        }
        if (hit) {
            const float score = std::fmin(penalty * 200 + d, s);
            if (score > 20 && score <= b2) {
                b2 = score;
                w2 = view;
            }
        }
    });
    return w1 ? w1 : w2;
}

unsigned ManagerHoverCount()
{
    return s_mgr.hover.Count();
}

void ManagerStep(float seconds)
{
    ManagerCloseDeferred();
    AvCharTickStoredStats(seconds);
    AvCharAdvanceBob(seconds);
    // On congestion past 30 on the trigger clock, the world queue and the queues of all character
    // views are flushed before any view updates.
    if (AvCharIsCongested() && AvTriggerGetClock() > 30.0) {
        LogMsg(2, "Sequence queue congestion");
        AvCharFlushWorld();
        for (AvAgent* view = s_charList.Head(); view; view = s_charList.Next(view))
            view->Flush();
    }
    ManagerForEach([&](AvAgent* view) {
        view->Update(seconds);
        // Update may have moved the view or changed its radius, so its chunks are renewed before
        // the next query.
        ManagerPlaceTag(view);
    });
}

// Drops the last frame's handles, marks what is visible, then draws characters, other views and
// mannequins. The visibility marks must come before the lists, which read them to tell culled
// views.
unsigned ManagerRender(float seconds, TArray<HGrModel>* out)
{
    ManagerCloseRenderArray();
    AvCharPrepareFrame();
    ManagerMarkVisible();
    if (!s_charList.Empty()) {
        // The characters are drawn between saved view and projection transforms, so a change they
        // make does not reach the other views.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        ManagerRenderList(&s_charList, seconds);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    ManagerRenderList(&s_otherList, seconds);
    const unsigned mannequins = s_mgr.render.Count();
    AvMannequinRender(ManagerGetEye(), seconds, &s_mgr.render);
    ManagerHoldFrom(mannequins);
    // The caller gets references of its own to close; the shared array keeps its set for picking
    // until the next render.
    for (unsigned i = 0; i < s_mgr.render.Count(); ++i)
        out->Push(HandleDuplicate(s_mgr.render[i]));
    return s_mgr.render.Count();
}

const TArray<HGrModel>& ManagerGetRenderArray()
{
    return s_mgr.render;
}

void ManagerDeferRelease(HModel model)
{
    s_mgr.deferred.Push(model);
}

// Gives 0 while the chosen agent has no view, though the id stays stored and counts again once a
// view with it is added.
uint32_t ManagerGetControlledAgent()
{
    return ManagerFindAgent(s_mgr.controlled) ? s_mgr.controlled : 0;
}

void ManagerSetControlledAgent(uint32_t agentId)
{
    const uint32_t old = s_mgr.controlled;
    if (old)
        ManagerNotControlled(old);
    if (AvAgent* view = ManagerFindChar(agentId))
        static_cast<AvChar*>(view)->SetControlled(true);
    // The id is stored even when no view exists yet. The filters are applied again below, after
    // this, so that a match that asks for the controlled agent sees the new one.
    s_mgr.controlled = agentId;
    s_mgr.marker = 0;
    const uint32_t player = MissionCliGetPlayerId();
    const uint32_t own = player ? CharCliPlayerGetAgent(player) : 0;
    // With the player's own agent 12, controlling 40 sets the observing flag and returning to 12
    // clears it. Without a player, own is 0.
    if (own != agentId)
        s_mgr.flags |= MANAGER_FLAG_OBSERVING;
    else
        s_mgr.flags &= ~MANAGER_FLAG_OBSERVING;
    if (AvAgent* view = ManagerFindAgent(old))
        ManagerApplyFilters(view);
    if (AvAgent* view = ManagerFindAgent(agentId))
        ManagerApplyFilters(view);
}

void ManagerSetMarker(uint32_t markerId, const float point[2], uint32_t plane)
{
    const uint32_t old = s_mgr.controlled;
    if (old)
        ManagerNotControlled(old);
    s_mgr.flags |= MANAGER_FLAG_OBSERVING;
    s_mgr.controlled = 0;
    s_mgr.marker = markerId;
    // Without a point the focus stays where it was; with one, its height comes from the ground on
    // the given plane.
    if (point) {
        s_mgr.focus[0] = point[0];
        s_mgr.focus[1] = point[1];
        s_mgr.focus[2] = AvMapGround(point[0], point[1], plane);
    }
    if (AvAgent* view = ManagerFindAgent(old))
        ManagerApplyFilters(view);
}

uint32_t ManagerGetMarker()
{
    return s_mgr.marker;
}

void ManagerGetFocusPoint(float out[3])
{
    out[0] = s_mgr.focus[0];
    out[1] = s_mgr.focus[1];
    out[2] = s_mgr.focus[2];
}

void ManagerSetFocusPoint(const float point[3])
{
    s_mgr.focus[0] = point[0];
    s_mgr.focus[1] = point[1];
    s_mgr.focus[2] = point[2];
}

// Flags are recomputed only when the mask changes. Views added later get theirs from
// ManagerAddAgent.
void ManagerSetFilterA(uint32_t mask)
{
    if (mask == s_mgr.filterA)
        return;
    ManagerForEach([&](AvAgent* view) { ManagerApplyFilter(view, mask, VIEW_FLAG_FILTER_A); });
    s_mgr.filterA = mask;
}

void ManagerSetFilterB(uint32_t mask)
{
    if (mask == s_mgr.filterB)
        return;
    ManagerForEach([&](AvAgent* view) { ManagerApplyFilter(view, mask, VIEW_FLAG_FILTER_B); });
    s_mgr.filterB = mask;
}

void ManagerApplyFilters(AvAgent* view)
{
    ManagerApplyFilter(view, s_mgr.filterA, VIEW_FLAG_FILTER_A);
    ManagerApplyFilter(view, s_mgr.filterB, VIEW_FLAG_FILTER_B);
}

void ManagerSetFlags(uint32_t bits)
{
    s_mgr.flags |= bits;
}

void ManagerClearFlags(uint32_t bits)
{
    s_mgr.flags &= ~bits;
}

bool ManagerTestFlags(uint32_t bits)
{
    return (s_mgr.flags & bits) != 0;
}

bool ManagerIsObserving()
{
    return MissionCliIsObserver() || (s_mgr.flags & MANAGER_FLAG_OBSERVING);
}

// Alerts nest: each enter needs one leave, and the alert lasts until the last of them.
void ManagerAlertEnter()
{
    ++s_mgr.alerts;
}

void ManagerAlertLeave()
{
    ASSERT_MSG(s_mgr.alerts, "s_refCountAlert");
    --s_mgr.alerts;
}

bool ManagerIsAlert()
{
    return s_mgr.alerts != 0;
}

// The count runs downwards: two suspends make -2, and only the first one, leaving 0, flags the
// views.
void ManagerSuspend()
{
    if (s_mgr.suspend == 0) {
        AvSelectSuspend(true);
        ManagerForEach([](AvAgent* view) { view->SetFlag(VIEW_FLAG_SUSPENDED, true); });
    }
    --s_mgr.suspend;
}

void ManagerResume()
{
    const int32_t was = s_mgr.suspend++;
    // Only the step from -1 to 0 lifts the suspension; from -2 it goes on. The views are freed
    // before the selection, the reverse of ManagerSuspend.
    if (was == -1) {
        ManagerForEach([](AvAgent* view) { view->SetFlag(VIEW_FLAG_SUSPENDED, false); });
        AvSelectSuspend(false);
    }
}

bool ManagerIsActive()
{
    return s_mgr.suspend >= 0;
}

const float* ManagerGetEye()
{
    return AvSelectGetEye();
}
