// Ghosts: free-standing effect models that play one sequence at a point or
// on an agent, live for a set time, may fade out, and are then recycled.
// Ghost records come from a block pool; the model instances of ghosts made
// from a file go back to their file's shelf when the ghost ends, and the
// next ghost of that file takes one from there instead of building a new
// instance.
#include "game/agentview/avghost.h"

#include "base/rtl/blockpool.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlreuse.h"
#include "engine/map/mapenv.h"
#include "game/agentview/avtrigger.h"
#include "game/const/programmer/constcolor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using IAgentView::CTrigger;

// Runs timed effect models from creation to recycling. The create functions all end in
// AvGhostInit, which starts the sequence, schedules the end and links the record to the active
// list. AvGhostUpdateAll moves and draws the active ghosts once per call, while AvGhostTrigger
// ends them, with a fade if the model's effects need one. AvGhostDestroy gives the model up and
// parks the record on the dead list, from which the next update frees it for reuse. The lists, the
// pool and the model shelves live in one shared context.
struct AvGhost
{
    // AvGhostInit takes used records from the free list without constructing them again, so a
    // field added here must also be reset there.
    uint32_t agent = 0;
    uint32_t pointKey = 0;
    AvGhostEndProc endProc = nullptr;
    float facing[2] = {1.0f, 0.0f};
    uint32_t flags = 0;
    HModel model = nullptr;
    // One target serves both linking and facing, so the later of AvGhostLinkToAgent and
    // AvGhostFaceAgent sets it for both.
    uint32_t target = 0;
    float pos[3] = {0, 0, 0};
    LIST_DECLARE(CTrigger, m_ownerLink) triggers;
    TLink<AvGhost> link;
    bool active = false;
    // The shelf the model goes back to when the ghost ends (file 0: none,
    // the model is closed).
    uint32_t shelfFile = 0;
    uint32_t shelfFlags = 0;
};

namespace {

// Model instances of one file and creation flags that finished ghosts left
// behind, ready for the next ghost of the file.
struct AvGhostShelf
{
    uint32_t file = 0;
    uint32_t createFlags = 0;
    TArray<HModel> models;
    // The fewest kept since the last trim, and how many of those to close.
    unsigned low = 0;
    unsigned surplus = 0;
};

struct AvGhostContext
{
    // The pool owns the memory of the ghost records. A record sits on one of the three lists
    // below, which share its single link.
    CBlockPool pool;
    LIST_DECLARE(AvGhost, link) active;
    LIST_DECLARE(AvGhost, link) dead;
    LIST_DECLARE(AvGhost, link) free;
    // The water effects that follow agents.
    std::vector<std::pair<uint32_t, AvGhost*>> water;
    // A ghost's own graphics models of this frame, before the caller's list
    // takes references of them.
    TArray<HGrModel> drawn;
    unsigned activeCount = 0;
    std::vector<AvGhostShelf> shelves;
    // Total over the shelves, kept in step by AvGhostReleaseModel and AvGhostPopShelf and compared
    // with GHOST_SHELVED_MAX.
    unsigned shelved = 0;
    float shelfClock = 0.0f;
};

AvGhostContext s_ghost;

const float GHOST_WATER_OFFSET = 0.5f;
const uint32_t GHOST_PLAY_FLAGS_ONCE = MODEL_SEQFLAG_CUT | MODEL_SEQFLAG_ONCE;
const uint32_t GHOST_PLAY_FLAGS = MODEL_SEQFLAG_CUT;
const uint32_t GHOST_CREATE_FLAGS = 0x2;
const uint32_t GHOST_CREATE_FLAGS_ALT = 0xA;
const unsigned GHOST_SORT_GROUP = 2;
// Instances kept on the shelves at most, all files together; an instance
// that stayed on its shelf through a whole trim period is closed, a few a
// frame.
const unsigned GHOST_SHELVED_MAX = 1024;
const float GHOST_SHELF_TRIM_SECONDS = 10.0f;
const unsigned GHOST_SHELF_CLOSE_PER_FRAME = 4;

AvGhostShelf* AvGhostFindShelf(uint32_t file, uint32_t createFlags)
{
    // File and creation flags together form the key, so a model made with other flags is not
    // handed out in its place.
    for (AvGhostShelf& shelf : s_ghost.shelves)
        if (shelf.file == file && shelf.createFlags == createFlags)
            return &shelf;
    return nullptr;
}

// The ghost's model goes back to its shelf, put back to its start, or is
// closed when it cannot be reused.
void AvGhostReleaseModel(AvGhost* ghost)
{
    HModel model = ghost->model;
    // The ghost gives up its model here, so AvGhostGetModel returns null for an ended ghost until
    // the record is reused.
    ghost->model = nullptr;
    // The reset is the last test, so a model that will be closed anyway is not reset first. A
    // model goes to a shelf or is closed, never both.
    if (ghost->shelfFile && s_ghost.shelved < GHOST_SHELVED_MAX &&
        ModelResetInstance(model, ghost->pos)) {
        AvGhostShelf* shelf = AvGhostFindShelf(ghost->shelfFile, ghost->shelfFlags);
        if (!shelf) {
            AvGhostShelf added;
            added.file = ghost->shelfFile;
            added.createFlags = ghost->shelfFlags;
            s_ghost.shelves.push_back(std::move(added));
            // Adding a shelf can move the others in memory, so a shelf pointer must not be kept
            // across this point.
            shelf = &s_ghost.shelves.back();
        }
        shelf->models.Push(model);
        ++s_ghost.shelved;
        return;
    }
    HandleClose(model);
}

HModel AvGhostPopShelf(AvGhostShelf* shelf)
{
    // The shelf must not be empty, or the count would wrap below zero; the callers check that
    // first.
    const unsigned count = shelf->models.Count() - 1;
    HModel model = shelf->models[count];
    shelf->models.Truncate(count);
    // Taking a model can set a new low for this period. It also caps the surplus, so a trim spread
    // over several frames never tries to close more than is left.
    shelf->low = std::min(shelf->low, count);
    shelf->surplus = std::min(shelf->surplus, count);
    --s_ghost.shelved;
    return model;
}

// Closes what stayed on the shelves through a whole trim period.
void AvGhostTrimShelves(float seconds)
{
    s_ghost.shelfClock += seconds;
    const bool period = s_ghost.shelfClock >= GHOST_SHELF_TRIM_SECONDS;
    if (period)
        s_ghost.shelfClock = 0.0f;
    for (AvGhostShelf& shelf : s_ghost.shelves) {
        if (period) {
            // The low mark says how many models were not needed at any time in the period; those
            // become the surplus. The mark then starts again from the present count.
            shelf.surplus = shelf.low;
            shelf.low = shelf.models.Count();
        }
        for (unsigned n = 0; n < GHOST_SHELF_CLOSE_PER_FRAME && shelf.surplus; ++n) {
            --shelf.surplus;
            HandleClose(AvGhostPopShelf(&shelf));
        }
    }
}

void AvGhostCloseShelves()
{
    for (AvGhostShelf& shelf : s_ghost.shelves)
        while (shelf.models.Count())
            HandleClose(AvGhostPopShelf(&shelf));
    s_ghost.shelves.clear();
    s_ghost.shelves.shrink_to_fit();
    s_ghost.shelfClock = 0.0f;
}

bool AvGhostGetView(uint32_t agent, AvViewState* out)
{
    const AvViewAccess* access = AvViewAccessGet();
    // Agent 0 means no agent. The accessor table and its entry may be null as well, and callers
    // treat each case as a view that was not found.
    return agent && access && access->getView && access->getView(agent, out);
}

bool AvGhostGetActionPoint(uint32_t agent, uint32_t key, float out[3])
{
    const AvViewAccess* access = AvViewAccessGet();
    return access && access->getModelActionPoint && access->getModelActionPoint(agent, key, out);
}

void AvGhostUnregisterWater(const AvGhost* ghost)
{
    // Must run before a record is recycled, or AvGhostFindWaterEffect could return a ghost that by
    // then serves another purpose.
    std::erase_if(s_ghost.water, [ghost](const auto& entry) { return entry.second == ghost; });
}

void AvGhostTrigger(CTrigger* trigger);

void AvGhostSchedule(AvGhost* ghost, uint32_t type, float seconds)
{
    // The ghost travels as the trigger's object and comes back in AvGhostTrigger. Linking the
    // trigger to the ghost lets AvGhostDestroy cancel it, so it cannot fire for a recycled record.
    CTrigger* trigger = AvTriggerCreateCallback(type, seconds, 0, ghost, AvGhostTrigger);
    ghost->triggers.LinkTail(trigger);
}

void AvGhostTrigger(CTrigger* trigger)
{
    AvGhost* ghost = static_cast<AvGhost*>(trigger->m_object);
    ASSERT(ghost && ghost->active);
    switch (trigger->m_type) {
        case TRIGGER_TYPE_GHOST_DESTROY_START: {
            // The callback runs while the ghost is still active and holds its model, so it can
            // read the ghost's state. It must not destroy the ghost.
            if (ghost->endProc)
                ghost->endProc(ghost);
            trigger->m_ownerLink.Unlink();
            if (!ghost->active)
                return; // the callback broke its contract and destroyed it
            // A positive, finite time keeps the ghost alive that much longer with its main model
            // hidden. Zero, a negative value, infinity or NaN ends it now.
            const float fade = ModelStopEffects(ghost->model, true);
            if (fade > 0.0f && std::isfinite(fade)) {
                AvGhostSchedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, fade);
                ghost->flags |= GHOST_FLAG_FADING;
            } else {
                AvGhostDestroy(ghost);
            }
            break;
        }
        case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
            // The trigger being handled leaves the ghost's list first, so that AvGhostDestroy does
            // not cancel it while it is firing.
            trigger->m_ownerLink.Unlink();
            AvGhostDestroy(ghost);
            break;
        default:
            FATAL("trigger->m_type");
    }
}

// Takes over the caller's model reference and releases it when the ghost ends. A caller that wants
// to keep its own passes a duplicate.
AvGhost* AvGhostInit(HModel model, uint32_t sequenceKey, float lifetime, const float point[3],
                     uint32_t flags)
{
    ASSERT(model);
    ASSERT_MSG(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
               "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    AvGhost* ghost = s_ghost.free.Head();
    if (ghost)
        s_ghost.free.Unlink(ghost);
    else
        ghost = new (BlockPoolAlloc(&s_ghost.pool, sizeof(AvGhost), "AvGhost")) AvGhost;
    ghost->agent = 0;
    ghost->pointKey = 0;
    ghost->endProc = nullptr;
    ghost->facing[0] = 1.0f;
    ghost->facing[1] = 0.0f;
    ghost->flags = flags;
    ghost->model = model;
    ghost->target = 0;
    for (unsigned i = 0; i < 3; ++i)
        ghost->pos[i] = point[i];
    ghost->active = true;
    // Without a shelf file the model is closed at the end. AvGhostKeepModel sets one, and so has
    // to be called after this.
    ghost->shelfFile = 0;
    ghost->shelfFlags = 0;

    uint32_t count = 0, start = 0;
    ModelGetSequences(model, sequenceKey, &count, &start);
    // A key the model does not have falls back to sequence 0.
    const uint32_t index = count ? start : 0;
    // Lifetime 0 means one play of the sequence: its length becomes the lifetime. With any other
    // lifetime the once flag is left out.
    if (lifetime == 0.0f) {
        ModelSequenceInfo info{};
        ModelQuerySequence(model, index, &info);
        lifetime = info.seconds;
        ModelStartSequenceIndex(model, index, GHOST_PLAY_FLAGS_ONCE);
    } else {
        ModelStartSequenceIndex(model, index, GHOST_PLAY_FLAGS);
    }
    // Anything but +infinity ends; a bad lifetime ends at once.
    if (!(lifetime == std::numeric_limits<float>::infinity()))
        AvGhostSchedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, lifetime);
    s_ghost.active.LinkTail(ghost);
    ++s_ghost.activeCount;
    return ghost;
}

void AvGhostFollow(AvGhost* ghost)
{
    AvViewState view;
    // When the agent's view is not found, the ghost stays at its last place.
    if (!AvGhostGetView(ghost->agent, &view))
        return;
    ghost->flags |= GHOST_FLAG_DIRTY;
    bool placed = false;
    // Action points are used only for a rendered agent. Otherwise the ghost is placed at the
    // agent's position below.
    if (ghost->pointKey && view.rendered) {
        AvViewState target;
        if ((ghost->flags & GHOST_FLAG_LINK_TARGET) && AvGhostGetView(ghost->target, &target) &&
            target.rendered) {
            float source[4] = {0, 0, 0, 0}, end[4] = {0, 0, 0, 0};
            if (!AvGhostGetActionPoint(ghost->agent, ghost->pointKey, source)) {
                // Without an action point the link's end falls back to half the height off the
                // agent's position: z 0 and height 80 give -40. The other end does the same for
                // the target.
                source[0] = view.pos[0];
                source[1] = view.pos[1];
                source[2] = view.pos[2] - view.height * 0.5f;
            }
            if (!AvGhostGetActionPoint(ghost->target, ghost->pointKey, end)) {
                end[0] = target.pos[0];
                end[1] = target.pos[1];
                end[2] = target.pos[2] - target.height * 0.5f;
            }
            ModelSetAnchor(ghost->model, 1, source);
            ModelSetAnchor(ghost->model, 2, end);
            // In a link the anchors carry the two ends, while the ghost itself sits at the source
            // agent's position.
            for (unsigned i = 0; i < 3; ++i)
                ghost->pos[i] = view.pos[i];
            placed = true;
        } else {
            placed = AvGhostGetActionPoint(ghost->agent, ghost->pointKey, ghost->pos);
        }
    }
    // Also reached when the action point lookup fails, so all three coordinates are written again
    // here.
    if (!placed) {
        for (unsigned i = 0; i < 3; ++i)
            ghost->pos[i] = view.pos[i];
        if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->pos[2] -= view.height * 0.5f;
    }
    // Comes last because it overrides the height from any of the placements above; x and y still
    // follow the agent.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->pos[2] = MapGetWaterLevel() - GHOST_WATER_OFFSET;
}

void AvGhostUpdate(AvGhost* ghost, float seconds, TArray<HGrModel>* renderList)
{
    // Following comes first, since the direction to a target is worked out from the position it
    // sets.
    if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
        AvGhostFollow(ghost);
    AvViewState view;
    if (ghost->flags & GHOST_FLAG_FACE_TARGET) {
        if (AvGhostGetView(ghost->target, &view)) {
            const float dx = view.pos[0] - ghost->pos[0];
            const float dy = view.pos[1] - ghost->pos[1];
            const float length = std::sqrt(dx * dx + dy * dy);
            // A target at the same x and y has no direction. The zero facing is turned into (1, 0)
            // below, before the division by its length.
            ghost->facing[0] = length > 0.0f ? dx / length : 0.0f;
            ghost->facing[1] = length > 0.0f ? dy / length : 0.0f;
            ghost->flags |= GHOST_FLAG_DIRTY;
        }
    } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
        if (AvGhostGetView(ghost->agent, &view)) {
            ghost->facing[0] = view.dir[0];
            ghost->facing[1] = view.dir[1];
            ghost->flags |= GHOST_FLAG_DIRTY;
        }
    }
    // Without this, a facing of (0, 0) would divide 0 by 0 in the block below.
    if (ghost->facing[0] == 0.0f && ghost->facing[1] == 0.0f)
        ghost->facing[0] = 1.0f;
    if (ghost->flags & GHOST_FLAG_DIRTY) {
        // The model takes a unit forward; a facing set by hand may not be one.
        const float length =
            std::sqrt(ghost->facing[0] * ghost->facing[0] + ghost->facing[1] * ghost->facing[1]);
        const float forward[3] = {ghost->facing[0] / length, ghost->facing[1] / length, 0.0f};
        ModelSetPosition(ghost->model, ghost->pos, forward);
    }
    // The list's models are the caller's references, which it lets go after
    // the frame: the ghost's model keeps its own.
    s_ghost.drawn.SetCount(0);
    // The model is rendered with the elapsed seconds even when there is no list to fill.
    ModelRender(ghost->model, seconds, renderList ? &s_ghost.drawn : nullptr,
                (ghost->flags & GHOST_FLAG_FADING) ? MODEL_DRAW_HIDE_MAIN : 0);
    for (unsigned i = 0; renderList && i < s_ghost.drawn.Count(); ++i)
        renderList->Push(reinterpret_cast<HGrModel>(
            HandleDuplicate(reinterpret_cast<HandleRec*>(s_ghost.drawn[i]))));
    s_ghost.drawn.SetCount(0);
    ghost->flags &= ~GHOST_FLAG_DIRTY;
}

void AvGhostFreeList(TList<AvGhost>* list)
{
    while (AvGhost* ghost = list->Head()) {
        list->Unlink(ghost);
        // The records were built by placement new in pool memory, so the destructor is called by
        // hand before the block goes back.
        ghost->~AvGhost();
        BlockPoolFree(&s_ghost.pool, ghost);
    }
}

} // namespace

AvGhost* AvGhostCreateAtPoint(HModel model, uint32_t sequenceKey, float lifetime,
                              const float point[3], uint32_t flags)
{
    // The duplicate belongs to the ghost and the caller keeps its own handle. No shelf is set, so
    // the model is not kept for reuse.
    return AvGhostInit(HandleDuplicate(model), sequenceKey, lifetime, point, flags);
}

AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequenceKey, float lifetime, uint32_t agent,
                              uint32_t flags)
{
    // If the agent has no view the ghost starts at the origin. This only sets the starting point;
    // AvGhostFollowAgent makes it move along.
    float point[3] = {0, 0, 0};
    AvViewState view;
    if (AvGhostGetView(agent, &view)) {
        for (unsigned i = 0; i < 3; ++i)
            point[i] = view.pos[i];
        if (flags & GHOST_FLAG_CENTER_ON_BODY)
            point[2] -= view.height * 0.5f;
    }
    const float forward[3] = {1.0f, 0.0f, 0.0f};
    ModelSetPosition(model, point, forward);
    return AvGhostCreateAtPoint(model, sequenceKey, lifetime, point, flags);
}

AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceKey, float lifetime,
                               const float point[3], uint32_t flags)
{
    ASSERT(fileName);
    // Unless the flags skip the preload, a file that fails it gives no ghost, so callers must
    // expect null.
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(fileName))
        return nullptr;
    const uint32_t createFlags =
        (flags & GHOST_FLAG_MODEL_ALT) ? GHOST_CREATE_FLAGS_ALT : GHOST_CREATE_FLAGS;
    HModel model = AvGhostTakeModel(fileName, point, createFlags);
    ModelSetSort(model, GHOST_SORT_GROUP);
    AvGhost* ghost = AvGhostInit(model, sequenceKey, lifetime, point, flags);
    AvGhostKeepModel(ghost, fileName, createFlags);
    return ghost;
}

HModel AvGhostTakeModel(const char16_t* fileName, const float point[3], uint32_t createFlags)
{
    ASSERT(fileName);
    if (AvGhostShelf* shelf = AvGhostFindShelf(FileIdFromName(fileName), createFlags);
        shelf && shelf->models.Count()) {
        HModel model = AvGhostPopShelf(shelf);
        // The instance was reset at its last ghost's position, so it has to be moved to the new
        // point.
        const float forward[3] = {0.0f, 1.0f, 0.0f};
        ModelSetPosition(model, point, forward);
        return model;
    }
    return ModelLoad(fileName, point, createFlags, nullptr);
}

void AvGhostKeepModel(AvGhost* ghost, const char16_t* fileName, uint32_t createFlags)
{
    ASSERT(ghost && ghost->active && fileName);
    // The name and flags must be those the model was taken with, because they decide which later
    // ghosts receive it.
    ghost->shelfFile = FileIdFromName(fileName);
    ghost->shelfFlags = createFlags;
}

unsigned AvGhostCountShelved(const char16_t* fileName)
{
    unsigned count = 0;
    // A null name counts the models of all files. A file may have several shelves, one for each
    // set of creation flags, and they are added up.
    const uint32_t file = fileName ? FileIdFromName(fileName) : 0;
    for (const AvGhostShelf& shelf : s_ghost.shelves)
        if (!fileName || shelf.file == file)
            count += shelf.models.Count();
    return count;
}

void AvGhostDestroy(AvGhost* ghost)
{
    ASSERT(ghost);
    ASSERT_MSG(ghost->active, "ghost->active");
    // Cleared first, so a second destroy of the same ghost stops at the assertion above.
    ghost->active = false;
    AvGhostReleaseModel(ghost);
    while (CTrigger* trigger = ghost->triggers.Head()) {
        // The actions parked on a trigger are freed before the trigger that holds them is
        // cancelled.
        while (IAgentView::ActionChar* action = trigger->m_actions.Head())
            ActionCharFree(action);
        AvTriggerCancel(trigger);
    }
    AvGhostUnregisterWater(ghost);
    s_ghost.active.Unlink(ghost);
    // The record waits on the dead list until the next AvGhostUpdateAll, so a ghost created in the
    // meantime does not get it, and a pointer kept that long still reads as inactive.
    s_ghost.dead.LinkTail(ghost);
    --s_ghost.activeCount;
}

void AvGhostFollowAgent(AvGhost* ghost, uint32_t agent)
{
    ASSERT(ghost && ghost->active);
    ghost->agent = agent;
    // The action point to follow comes from the model itself; a value of 0 means the agent's
    // position is used.
    ghost->pointKey = ModelGetSkeletonValue(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_DIRTY;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_ghost.water.emplace_back(agent, ghost);
}

void AvGhostLinkToAgent(AvGhost* ghost, uint32_t target)
{
    ASSERT(ghost && ghost->active);
    ghost->target = target;
    // The link is drawn only by the follow step, so the ghost must also follow an agent and have a
    // point key.
    ghost->flags |= GHOST_FLAG_LINK_TARGET | GHOST_FLAG_DIRTY;
}

void AvGhostFaceAgent(AvGhost* ghost, uint32_t target)
{
    ASSERT(ghost && ghost->active);
    ghost->target = target;
    ghost->flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_DIRTY;
}

void AvGhostSetFacing(AvGhost* ghost, float x, float y)
{
    ASSERT(ghost && ghost->active);
    ghost->facing[0] = x;
    ghost->facing[1] = y;
    // Stops facing a target, but a ghost that follows an agent still takes that agent's direction
    // whenever the view is found.
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_DIRTY;
}

void AvGhostSetLifetime(AvGhost* ghost, float seconds)
{
    ASSERT(ghost && ghost->active);
    // From here on AvGhostFindWaterEffect no longer returns this ghost for its agent, although it
    // plays on until its end.
    AvGhostUnregisterWater(ghost);
    // This adds an end and does not cancel one already scheduled: with ends pending at 5 and 8
    // seconds, the one at 5 comes first.
    AvGhostSchedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, seconds);
}

void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequenceKey)
{
    ASSERT(ghost && ghost->active);
    ModelPlaySequence(ghost->model, sequenceKey, 0);
}

void AvGhostSetScale(AvGhost* ghost, float scale)
{
    ASSERT(ghost && ghost->active);
    // A scale of 0 leaves the model's present scale alone.
    if (scale == 0.0f)
        return;
    ModelSetScale(ghost->model, scale);
}

void AvGhostSetTeamColor(AvGhost* ghost, uint32_t colourId)
{
    ASSERT(ghost && ghost->active);
    HGrTexture texture = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, nullptr);
    if (!texture)
        return;
    const float* adjust = ConstColorTeamGetAdjust(colourId);
    GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    HandleClose(texture);
    // The instance's own texture is recoloured for good: it is not reused.
    ghost->shelfFile = 0;
}

void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndProc callback)
{
    ASSERT(ghost && ghost->active);
    ghost->endProc = callback;
}

AvGhost* AvGhostFindWaterEffect(uint32_t agent)
{
    for (const auto& entry : s_ghost.water)
        if (entry.first == agent)
            return entry.second;
    return nullptr;
}

bool AvGhostUpdateAll(float seconds, TArray<HGrModel>* renderList)
{
    // Records of ghosts that ended since the last update become available here, before new ones
    // are drawn. Linking them to the free list must also take them off the dead list, or the loop
    // would not end.
    while (AvGhost* ghost = s_ghost.dead.Head())
        s_ghost.free.LinkTail(ghost);
    AvGhostTrimShelves(seconds);
    const unsigned before = renderList ? renderList->Count() : 0;
    AvGhost* next = nullptr;
    for (AvGhost* ghost = s_ghost.active.Head(); ghost; ghost = next) {
        // Read before the update, so the walk can go on even if this ghost leaves the active list
        // meanwhile.
        next = s_ghost.active.Next(ghost);
        AvGhostUpdate(ghost, seconds, renderList);
    }
    // True only if this call added models; what the caller's list already held does not count.
    return renderList && renderList->Count() != before;
}

void AvGhostShutdown()
{
    // The order matters: destroying the ghosts moves their records to the dead list and may put
    // models on the shelves. So the lists are emptied after it, the pool goes after its records,
    // and the shelves are closed once nothing can be added to them.
    while (AvGhost* ghost = s_ghost.active.Head())
        AvGhostDestroy(ghost);
    AvGhostFreeList(&s_ghost.dead);
    AvGhostFreeList(&s_ghost.free);
    BlockPoolDestroy(&s_ghost.pool);
    AvGhostCloseShelves();
    s_ghost.water.clear();
    s_ghost.water.shrink_to_fit();
    s_ghost.drawn.Clear();
}

HModel AvGhostGetModel(const AvGhost* ghost)
{
    return ghost->model;
}

uint32_t AvGhostGetFlags(const AvGhost* ghost)
{
    return ghost->flags;
}

void AvGhostGetPosition(const AvGhost* ghost, float out[3])
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = ghost->pos[i];
}

void AvGhostGetFacing(const AvGhost* ghost, float* x, float* y)
{
    *x = ghost->facing[0];
    *y = ghost->facing[1];
}

bool AvGhostIsActive(const AvGhost* ghost)
{
    return ghost->active;
}

unsigned AvGhostCountActive()
{
    return s_ghost.activeCount;
}
