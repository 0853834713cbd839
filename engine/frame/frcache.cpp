// The frame cache: the order in which frames are drawn and the short list of
// drawing commands made from the content layers of all visible frames. Both
// stay between rendered frames and are rebuilt only when something
// invalidates them, so a still UI costs one replay of the list per frame.
#include <algorithm>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

namespace {

// One walked frame with its level. The sort reads the level from here and so does not have to
// visit the frame records again.
struct COrderEntry {
    int32_t zLevel;
    Frame* frame;
};

unsigned s_cacheCount;

// The drawing order; valid until something invalidates it.
TArray<COrderEntry> s_orderEntries{64};
// The sorted result of BuildOrder, and the input of BuildCommands.
TArray<Frame*> s_order{64};
bool s_orderValid;
// Scratch of the order build, kept so that a rebuild does not allocate.
TArray<unsigned> s_zStarts{64};
TArray<Frame*> s_popups{16};
TArray<Frame*> s_overlays{16};

// The command list and what its commands refer to.
TArray<FrCacheCommand> s_commands{64};
// Draw commands name a range in this array by index and count. Flush takes a reference for the
// models it adds, and DropCommands gives them back.
TArray<HGrModel> s_models{64};
// Viewport and self-draw commands name their frame by its index in this array.
TArray<Frame*> s_commandFrames{64};
bool s_commandsValid;
unsigned s_buildCount;
unsigned s_dropCount; // changes while a replay runs stop the replay

// Models gathered per layer slot while building.
const unsigned SLOTS = FRAME_CONTENT_LAYERS;
// Slots are not layer numbers: a frame fills them from 0 upwards and skips its empty layers.
TArray<HGrModel> s_pending[SLOTS] = {TArray<HGrModel>(64), TArray<HGrModel>(64),
                                     TArray<HGrModel>(64), TArray<HGrModel>(64),
                                     TArray<HGrModel>(64), TArray<HGrModel>(64),
                                     TArray<HGrModel>(64), TArray<HGrModel>(64),
                                     TArray<HGrModel>(64), TArray<HGrModel>(64)};

// Below zero the interface is hidden, and frames with the hideable state are left out of the
// drawing order.
int32_t s_suspendCount;

void RequestHoverUpdate()
{
    if (FrGetPartHooks()->requestHoverUpdate)
        FrGetPartHooks()->requestHoverUpdate();
}

// The references have to be released before the array is truncated, as it is the record of what is
// held. The drawing order is left alone. Raising the drop count ends a replay in progress, whose
// indices would otherwise point into emptied arrays.
void DropCommands()
{
    if (s_models.Count())
        GrModelsCacheRelease(s_models.Count(), s_models.Ptr());
    s_models.Truncate(0);
    s_commands.Truncate(0);
    s_commandFrames.Truncate(0);
    s_commandsValid = false;
    ++s_dropCount;
}

// Sets just the flag. The commands stay until the order is rebuilt, and both places that rebuild
// it drop them right after.
void InvalidateOrder()
{
    s_orderValid = false;
}

// What the walks read of a record: the drawing order's walk the state, the
// styles and the z-level, and the relation part up to the order value; the
// command list the rectangle part up to the content part's layers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const size_t WALK_STATE_FROM = offsetof(Frame, state);
const size_t WALK_STATE_TO = offsetof(Frame, cacheZLevel) + sizeof(int32_t);
const size_t WALK_RELATION_FROM = offsetof(Frame, relation);
const size_t COMMANDS_TO =
    offsetof(Frame, content) + offsetof(CFrContent, m_layers) + sizeof(TArray<TArray<HGrModel>>);
#pragma GCC diagnostic pop
// The prefetch ranges depend on the field order of the record. Moving a field so that a range
// turns round or leaves the hot bytes stops the build here.
static_assert(WALK_STATE_FROM < WALK_STATE_TO && WALK_STATE_TO <= WALK_RELATION_FROM &&
              COMMANDS_TO <= FR_RECORD_HOT_BYTES);

void PrefetchForWalk(const Frame* frame)
{
    FrPrefetchRecordBytes(frame, WALK_STATE_FROM, WALK_STATE_TO);
    FrPrefetchRecordBytes(frame, WALK_RELATION_FROM, FR_RECORD_HOT_BYTES);
}

// ---------------------------------------------------------------------------
// Building the drawing order

int32_t WalkFrame(Frame* frame, int32_t z)
{
    // An invisible frame hides its whole subtree and uses no level. Returning z - 1 tells the
    // caller so, and the next sibling can take the level this one was offered.
    if (frame->state.Test(FRAME_STATE_INVISIBLE))
        return z - 1;
    // The z-level goes into the record now, while the walk has it at hand.
    if (!(s_suspendCount < 0 && frame->state.Test(FRAME_STATE_HIDEABLE))) {
        // A hideable frame is left out only by itself while the interface is hidden: its children
        // are still walked below, and its level stays reserved.
        frame->cacheZLevel = z;
        s_orderEntries.Push(COrderEntry{z, frame});
    }
    int32_t maxUsed = z;
    int32_t childZ = z + 1;
    Frame* previous = nullptr;
    for (Frame* child = FrRelationGetRelative(frame, FRAME_REL_FIRST_DEPTH, nullptr); child;
         child = FrRelationGetRelative(frame, FRAME_REL_NEXT_DEPTH, child)) {
        // The next sibling is asked for while this one's subtree is walked.
        if (CFrRelation* next = child->relation.m_depthLink.Next())
            PrefetchForWalk(next->m_frame);
        // A top-level child is passed over with its subtree and does not become the previous
        // sibling, so it has no influence on the levels of the others.
        if (child->styles & FRAME_STYLE_TOP_LEVEL)
            continue;
        // Neighbours of equal order value share a level, while a new value starts above everything
        // used so far. Under a parent at 0, take children of order 5, 5 and 6, the first with a
        // child of its own: they get levels 1, 1 and 3, because that grandchild took 2.
        if (previous && child->relation.m_order != previous->relation.m_order)
            childZ = maxUsed + 1;
        maxUsed = std::max(maxUsed, WalkFrame(child, childZ));
        previous = child;
    }
    return maxUsed;
}

// Puts the walked entries in drawing order: by z-level, and within a level in
// the order walked. The walk numbers the entries in increasing order, so a
// stable counting sort by z-level gives that order in linear time.
void SortEntries(int32_t minZ, int32_t maxZ)
{
    // The limits must enclose the level of each entry, as the levels index the table directly.
    // Counts are stored one place up so that the running sum leaves the start of each level. For
    // levels 0, 1, 1, 0 the counts 0, 2, 2 become 0, 2, 4, and the entries go to places 0, 2, 3
    // and 1.
    const unsigned levels = unsigned(maxZ - minZ) + 1;
    s_zStarts.SetCount(levels + 1);
    MemZero(s_zStarts.Ptr(), (levels + 1) * sizeof(unsigned));
    const unsigned count = s_orderEntries.Count();
    for (unsigned i = 0; i < count; ++i)
        ++s_zStarts[unsigned(s_orderEntries[i].zLevel - minZ) + 1];
    for (unsigned l = 1; l <= levels; ++l)
        s_zStarts[l] += s_zStarts[l - 1];
    s_order.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        const COrderEntry& entry = s_orderEntries[i];
        // Advancing the start after each use puts the next entry of that level behind this one,
        // which keeps the walked order within a level.
        s_order[s_zStarts[unsigned(entry.zLevel - minZ)]++] = entry.frame;
    }
}

// Walks the root's tree first, then the popups, then the overlays. Every walk starts above the
// highest level used before it, so overlays lie over popups and both over the root's tree.
void BuildOrder()
{
    s_orderEntries.Truncate(0);
    s_order.Truncate(0);
    // Without a root frame the empty order is a valid result, and it is not built again until
    // something invalidates it.
    if (!FrameIsValid(0)) {
        s_orderValid = true;
        return;
    }
    TArray<Frame*>& popups = s_popups;
    TArray<Frame*>& overlays = s_overlays;
    popups.Truncate(0);
    overlays.Truncate(0);
    FrRelationGetOverlays(&overlays);
    FrRelationGetPopups(&popups);

    int32_t maxZ = WalkFrame(FrameLookup(0), 0);
    for (unsigned i = 0; i < popups.Count(); ++i) {
        if (FrIsVisible(popups[i]))
            maxZ = std::max(maxZ, WalkFrame(popups[i], maxZ + 1));
    }
    // Overlays by order value; equal values keep their table order.
    for (unsigned i = 1; i < overlays.Count(); ++i) {
        Frame* overlay = overlays[i];
        unsigned j = i;
        // An insertion sort; the strict comparison is what leaves overlays of equal order value in
        // place.
        for (; j && overlays[j - 1]->relation.m_order > overlay->relation.m_order; --j)
            overlays[j] = overlays[j - 1];
        overlays[j] = overlay;
    }
    for (unsigned i = 0; i < overlays.Count(); ++i) {
        if (FrIsVisible(overlays[i]))
            maxZ = std::max(maxZ, WalkFrame(overlays[i], maxZ + 1));
    }
    popups.Truncate(0);
    overlays.Truncate(0);

    // The limits come from the entries and not from maxZ, since levels can be reserved without an
    // entry. With no entries the order stays empty, as truncated above.
    if (s_orderEntries.Count()) {
        int32_t lo = s_orderEntries[0].zLevel, hi = lo;
        for (unsigned i = 1; i < s_orderEntries.Count(); ++i) {
            lo = std::min(lo, s_orderEntries[i].zLevel);
            hi = std::max(hi, s_orderEntries[i].zLevel);
        }
        SortEntries(lo, hi);
    }
    s_orderValid = true;
}

// ---------------------------------------------------------------------------
// Building the command list

void Flush()
{
    // Turns each filled slot into one draw command, in slot order. Frames gathered together
    // therefore draw their slot 0 models first, then their slot 1 models: one model from one frame
    // and two from another in the same slot make a single command of three.
    for (unsigned slot = 0; slot < SLOTS; ++slot) {
        TArray<HGrModel>& pending = s_pending[slot];
        if (!pending.Count())
            continue;
        const unsigned first = s_models.Count();
        s_models.Append(pending.Ptr(), pending.Count());
        // The cached list outlives this build, so it holds its own references in case a layer lets
        // go of its models in the meantime.
        GrModelsCacheAddRef(pending.Count(), pending.Ptr());
        s_commands.Push(FrCacheCommand{FR_CACHE_CMD_DRAW, first, pending.Count()});
        pending.Truncate(0);
    }
}

bool SameRect(const FrameRect& a, const FrameRect& b)
{
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// Needs a real overlap. On a screen 100 wide, a rectangle from 100 to 150 gives 100 > 100 and is
// off screen, and so is an empty one.
bool OnScreen(const FrameRect& r)
{
    const FramePoint screen = FrameGetScreenSize();
    return std::min(r.right, screen.x) > std::max(r.left, 0.0f) &&
           std::min(r.top, screen.y) > std::max(r.bottom, 0.0f);
}

uint32_t CommandFrame(Frame* frame)
{
    // Comparing with the last entry is enough to share it among the commands of one frame, because
    // a frame's commands are built in one go.
    if (!s_commandFrames.Count() || s_commandFrames.Top() != frame)
        s_commandFrames.Push(frame);
    return s_commandFrames.Count() - 1;
}

void BuildCommands()
{
    struct Pass {
        unsigned firstLayer, lastLayer;
        bool client;
    };
    // The layers below and above the client layers use the frame's rectangle, so a frame whose two
    // rectangles differ can need three viewport changes.
    static const Pass passes[3] = {{0, 3, false}, {4, 8, true}, {9, 9, false}};

    // The current rectangle carries over from frame to frame, so neighbours in the order with
    // equal rectangles share one viewport and their models can be drawn together.
    bool haveRect = false;
    FrameRect current{};
    bool currentVisible = false;
    bool haveZ = false;
    int32_t previousZ = 0;

    // Frames further on in the order are asked for ahead of their use: the
    // record, then (once it is there) its layer array, then the first layer.
    const unsigned RECORD_AHEAD = 8, ARRAY_AHEAD = 4, LAYERS_AHEAD = 2;
    for (unsigned i = 0; i < s_order.Count(); ++i) {
        Frame* frame = s_order[i];
        if (i + RECORD_AHEAD < s_order.Count())
            FrPrefetchRecordBytes(s_order[i + RECORD_AHEAD], 0, COMMANDS_TO);
        if (i + ARRAY_AHEAD < s_order.Count())
            FrContentPrefetchLayerArray(s_order[i + ARRAY_AHEAD]);
        if (i + LAYERS_AHEAD < s_order.Count())
            FrContentPrefetchLayers(s_order[i + LAYERS_AHEAD]);
        // Models of a lower level must become commands before those of the next level are
        // gathered, or slot order would mix the two levels.
        if (!haveZ || frame->cacheZLevel != previousZ) {
            Flush();
            previousZ = frame->cacheZLevel;
            haveZ = true;
        }
        bool selfDrawPending = (frame->styles & FRAME_STYLE_OWN_PROJECTION) != 0;
        const unsigned layerCount = FrContentGetLayerCount(frame);
        unsigned slot = 0;
        bool frameDone = false;
        for (const Pass& pass : passes) {
            if (frameDone)
                break;
            const FrameRect rect = FrRectGetContentRect(frame, pass.client);
            if (!haveRect || !SameRect(rect, current)) {
                current = rect;
                haveRect = true;
                currentVisible = OnScreen(rect);
                // Remembering the off-screen rectangle too lets later passes and frames with the
                // same one be skipped without another test.
                if (!currentVisible)
                    continue;
                // What is pending was gathered for the earlier viewport, so it has to go into the
                // list before the command that changes it.
                Flush();
                s_commands.Push(FrCacheCommand{pass.client ? FR_CACHE_CMD_CLIENT_VIEWPORT
                                                           : FR_CACHE_CMD_FRAME_VIEWPORT,
                                               CommandFrame(frame), 0});
            }
            if (!currentVisible)
                continue;
            // The frame's own drawing is placed between its layers 3 and 4, inside the client
            // viewport, and is issued once.
            if (selfDrawPending && pass.client) {
                s_commands.Push(FrCacheCommand{FR_CACHE_CMD_SELF_DRAW, CommandFrame(frame), 0});
                selfDrawPending = false;
            }
            for (unsigned layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
                bool contributed = false;
                if (layer == 0) {
                    // The backdrop goes in ahead of the models of layer 0 and shares their slot.
                    // It is looked up before the layer count is tested, so a frame without layers
                    // can still have one.
                    if (HGrModel backdrop = FrContentGetBackdropModel(frame)) {
                        s_pending[slot].Push(backdrop);
                        contributed = true;
                    }
                }
                if (layer >= layerCount) {
                    if (contributed)
                        ++slot;
                    // Beyond its last layer a frame has nothing more to add, unless its own
                    // drawing is still to come; then the remaining passes run until the client
                    // pass has issued it.
                    frameDone = !selfDrawPending;
                    break;
                }
                unsigned count = 0;
                const HGrModel* models = FrContentGetLayer(frame, layer, &count);
                if (count) {
                    s_pending[slot].Append(models, count);
                    contributed = true;
                }
                if (contributed)
                    ++slot;
            }
        }
    }
    if (haveRect && currentVisible)
        Flush();
    for (unsigned slot = 0; slot < SLOTS; ++slot)
        s_pending[slot].Truncate(0);
    s_commandsValid = true;
    ++s_buildCount;
}

// Converts to fractions of the screen, clamped to 0..1. On a screen 800 wide, -80..400 becomes
// 0..0.5. A rectangle wholly off one side comes out inverted: -160..-80 gives 0..-0.1, which
// FrCacheRender tests for.
GrRect ViewportOf(const FrameRect& r)
{
    const FramePoint screen = FrameGetScreenSize();
    GrRect v{r.left / screen.x, r.bottom / screen.y, r.right / screen.x, r.top / screen.y};
    v.x0 = std::max(v.x0, 0.0f);
    v.y0 = std::max(v.y0, 0.0f);
    v.x1 = std::min(v.x1, 1.0f);
    v.y1 = std::min(v.y1, 1.0f);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------

void FrCacheAddFrame(Frame* frame)
{
    // A starting value for the time until a walk reaches the frame and assigns its level.
    frame->cacheZLevel = 0;
    ++s_cacheCount;
    InvalidateOrder();
}

void FrCacheRemoveFrame(Frame*)
{
    ASSERT_MSG(s_cacheCount, "s_cacheCount");
    InvalidateOrder();
    // With the last frame gone the cache returns to its initial state. DropCommands has to run
    // before the arrays are cleared, because it reads the held models from them. The suspend count
    // goes back to 0, so the interface counts as shown again.
    if (!--s_cacheCount) {
        DropCommands();
        s_order.Clear();
        s_orderEntries.Clear();
        s_commands.Clear();
        s_models.Clear();
        s_commandFrames.Clear();
        s_zStarts.Clear();
        s_popups.Clear();
        s_overlays.Clear();
        for (unsigned slot = 0; slot < SLOTS; ++slot)
            s_pending[slot].Clear();
        s_suspendCount = 0;
    }
}

// Changed content leaves the drawing order valid, so just the command list is dropped. Once it is
// empty, further changes before the next render cost nothing. A call during a replay ends that
// replay.
void FrCacheContentChanged()
{
    if (s_commandsValid || s_models.Count())
        DropCommands();
}

void FrCacheOrderChanged()
{
    InvalidateOrder();
    RequestHoverUpdate();
}

void FrCacheStateChanged(Frame* frame, uint32_t newState, uint32_t changed)
{
    (void)frame;
    // The hideable state affects the order only while the interface is hidden, so a change to it
    // is ignored at other times.
    if (FrStateVisibilityChanged(newState, changed) ||
        ((changed & FRAME_STATE_HIDEABLE) && s_suspendCount < 0))
        FrCacheOrderChanged();
}

Frame* const* FrCacheGetOrder(unsigned* count)
{
    ASSERT(count);
    if (!s_orderValid) {
        BuildOrder();
        // The commands were made from the previous order, so they go whenever it is replaced.
        DropCommands();
    }
    *count = s_order.Count();
    return s_order.Ptr();
}

int32_t FrCacheGetZLevel(Frame* frame)
{
    unsigned count;
    // Called for its side effect: a stale order is rebuilt, which refreshes the levels. A frame
    // the walk leaves out keeps the level it had before.
    FrCacheGetOrder(&count);
    return frame->cacheZLevel;
}

// Brings the order and then the commands up to date, in that sequence because the commands are
// made from the order, and replays the list.
void FrCacheRender(float elapsed)
{
    if (!s_orderValid) {
        BuildOrder();
        DropCommands();
    }
    if (!s_commandsValid)
        BuildCommands();

    GrRect viewport{0, 0, 1, 1};
    // A frame's handler may change content while it draws, which empties the arrays used here. The
    // changed count then ends the loop, and the list is rebuilt at the next render.
    const unsigned drops = s_dropCount;
    for (unsigned i = 0; i < s_commands.Count() && drops == s_dropCount; ++i) {
        // A copy, since the list can be emptied while the command is being carried out.
        const FrCacheCommand cmd = s_commands[i];
        switch (cmd.kind) {
        case FR_CACHE_CMD_DRAW:
            GrDeviceRenderModels(nullptr, cmd.second, s_models.Ptr() + cmd.first, 1);
            break;
        case FR_CACHE_CMD_SELF_DRAW: {
            Frame* frame = s_commandFrames[cmd.first];
            // Tested at replay, so this state can be switched without building the list again.
            if (!frame->state.Test(FRAME_STATE_NO_DRAW)) {
                FrameCacheLayerRec rec{elapsed, viewport};
                frame->msg.Send(FRAME_MSG_CACHE_LAYER, &rec, nullptr);
            }
            break;
        }
        case FR_CACHE_CMD_CLIENT_VIEWPORT:
        case FR_CACHE_CMD_FRAME_VIEWPORT: {
            Frame* frame = s_commandFrames[cmd.first];
            const bool client = cmd.kind == FR_CACHE_CMD_CLIENT_VIEWPORT;
            // The rectangle is read afresh, as the command holds just the frame. If it comes out
            // inverted, the previous viewport stays in force.
            const GrRect v = ViewportOf(FrRectGetContentRect(frame, client));
            if (v.x1 >= v.x0 && v.y1 >= v.y0) {
                viewport = v;
                GrDeviceSetViewport(nullptr, v);
            } else if (client) {
                LogMsg(1, "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                       double(v.x0), double(v.y0), double(v.x1), double(v.y1));
            } else {
                LogMsg(1, "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                       double(v.x0), double(v.y0), double(v.x1), double(v.y1));
            }
            break;
        }
            DEFAULT_FATAL(cmd.kind);
        }
    }
    GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
}

// Nonzero raises the count and zero lowers it. The order is invalidated only when the count
// crosses between 0 and -1: going from 0 to -1 hides the interface, going on to -2 changes
// nothing, and it takes two raises to show it again.
void FrameSetSuspended(uint32_t raise)
{
    const bool wasShown = s_suspendCount >= 0;
    s_suspendCount += raise ? 1 : -1;
    if (wasShown != (s_suspendCount >= 0)) {
        InvalidateOrder();
        RequestHoverUpdate();
    }
}

bool FrameIsInterfaceShown()
{
    return s_suspendCount >= 0;
}

int32_t FrCacheGetSuspendCount()
{
    return s_suspendCount;
}

// Returns the list as it stands without building it, so after a drop it is empty until the next
// render.
const FrCacheCommand* FrCacheGetCommands(unsigned* count)
{
    *count = s_commands.Count();
    return s_commands.Ptr();
}

Frame* FrCacheGetCommandFrame(unsigned index)
{
    return s_commandFrames[index];
}

unsigned FrCacheGetBuildCount()
{
    return s_buildCount;
}
