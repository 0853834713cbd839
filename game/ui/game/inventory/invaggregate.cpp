/*
 * Shows the bags of slots 0 to 3 in a scrolling list, laid out from the top down. A rebuild
 * empties the list and creates one control per bag present, with styles chosen by the preference
 * flag. The measure and arrange handlers given to the list share one height rule, so the total
 * height and the placing agree. Item messages and a bag's resize notification reach the rebuild
 * through a timer, while a change of the flag rebuilds at once.
 */
#include "game/ui/game/inventory/invaggregate.h"

#include "base/rtl/array.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/item/itemcliinv.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/inventory/invbag.h"

#include <algorithm>

namespace {

const uint32_t INVAGGREGATE_BAG_LAST = 3;
const int16_t INVAGGREGATE_MIN_W = 240, INVAGGREGATE_MIN_H = 200;
const int16_t INVAGGREGATE_MAX_W = 665, INVAGGREGATE_MAX_H = 765;
// A bag of this height or less lies in the previous bag's last row.
const float INVAGGREGATE_NO_ROWS = 1.0001f;
// The bags change while the item client's messages are broadcast (a bag
// control destroys itself when its bag goes): the list is rebuilt on the
// next frame, outside their handlers.
const uint32_t INVAGGREGATE_TIMER_REBUILD = 1;
// Never sent by the item client so far; followed all the same.
const uint32_t INVAGGREGATE_UI_MSG_E6 = 0x100000e6;
// Each id here has a case in InvAggregateProc. A resized bag is not among them: its control
// reports that through INV_BAG_NOTIFY_RESIZED.
const uint32_t INVAGGREGATE_UI_MESSAGES[] = {ITEM_UI_MSG_BAG_ATTACHED, ITEM_UI_MSG_BAGS_SWAPPED,
                                             ITEM_UI_MSG_BAG_REMOVED, INVAGGREGATE_UI_MSG_E6,
                                             PREF_MSG_FLAG_CHANGED};

bool InvaggregateContinuous(uint32_t item)
{
    return FrameTestStyles(item, INV_BAG_STYLE_CONTINUOUS) != 0;
}

// rec holds the width and the top edge to start from. Rectangles are given by their lower-left
// corner, so a bag lies at top minus its height. With top 500 and separate bags of 150 and 80, the
// first goes to y 350, top drops to 346 and the second goes to y 266.
void InvaggregateArrange(const TArray<uint32_t>& items, const float* rec)
{
    const float width = rec[0];
    float top = rec[1];
    for (unsigned i = 0; i < items.Count(); ++i) {
        const bool continuous = InvaggregateContinuous(items[i]);
        const float measured = FrameMeasure(items[i], FramePoint{width, 0}).y;
        FrameSetRect(items[i], FramePoint{0, top - measured}, FramePoint{width, measured});
        // A continuous bag without a row of its own still gets a rectangle but leaves top where it
        // was, so the next bag starts at the same edge.
        top -= InvAggregateItemHeight(continuous, measured);
        if (!continuous)
            top -= INV_AGGREGATE_GAP;
    }
}

// The array has room for one height per bag slot, and the count is capped to match. The mode of
// the last bag stands for the whole list, as a rebuild gives its bags the same styles; an empty
// list measures 0.
void InvaggregateMeasure(const TArray<uint32_t>& items, FrameMeasureRec* rec)
{
    float heights[INVAGGREGATE_BAG_LAST + 1];
    const unsigned count = std::min(items.Count(), unsigned(INVAGGREGATE_BAG_LAST + 1));
    bool continuous = false;
    for (unsigned i = 0; i < count; ++i) {
        heights[i] = FrameMeasure(items[i], FramePoint{rec->maxWidth, 0}).y;
        continuous = InvaggregateContinuous(items[i]);
    }
    FrameAnswerMeasure(rec,
                       FramePoint{rec->maxWidth, InvAggregateMeasure(continuous, heights, count)});
}

void InvaggregateRebuild(uint32_t frameId)
{
    const uint32_t list = InvAggregateGetList(frameId);
    if (!list)
        return;
    // Cleared before the inventory check, so that without an inventory the list ends up empty
    // instead of keeping stale bags.
    CtlFrameListClear(list);
    const uint32_t styles = PrefGetFlag(INV_AGGREGATE_PREF_CONTINUOUS)
                                ? INV_AGGREGATE_BAG_STYLES_CONTINUOUS
                                : INV_AGGREGATE_BAG_STYLES_SEPARATE;
    if (!ItemCliHasOwnInventory())
        return;
    for (uint32_t bagSlot = 0; bagSlot <= INVAGGREGATE_BAG_LAST; ++bagSlot) {
        if (!ItemCliBagGetId(int(bagSlot)))
            continue;
        // The bag control copies the slot number in its OnCreate, so the address of the loop
        // variable is enough.
        CtlFrameListAddItem(list, styles, bagSlot, InvBagProc, &bagSlot);
    }
    FrameUpdateRect(list);
}

// Restarting the timer folds several messages in a row into a single rebuild.
void InvaggregateRebuildLater(uint32_t frameId)
{
    FrameKillTimer(frameId, INVAGGREGATE_TIMER_REBUILD);
    FrameSetTimer(frameId, INVAGGREGATE_TIMER_REBUILD, 0);
}

class CInvAggregate : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnTimer(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
};

void CInvAggregate::OnCreate(void* /*msg*/)
{
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
    FrameSetGamepadFlags(m_frameId, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    const uint32_t view = UiCtlFrameListViewCreate(m_frameId, 0, INV_AGGREGATE_CHILD_VIEW, u"Bags");
    const uint32_t list = view ? CtlViewGetPage(view) : 0;
    if (list) {
        CtlFrameListSetArrangeHandler(list, InvaggregateArrange);
        CtlFrameListSetLayout(list, InvaggregateMeasure);
    }
    FrameSetDims16(m_frameId, INVAGGREGATE_MIN_W, INVAGGREGATE_MIN_H);
    FrameSetMaxSize(m_frameId, INVAGGREGATE_MAX_W, INVAGGREGATE_MAX_H);
    for (uint32_t id : INVAGGREGATE_UI_MESSAGES)
        FrameRegisterMessage(m_frameId, id);
    InvaggregateRebuild(m_frameId);
}

void CInvAggregate::OnChildNotify(void* msg)
{
    // The list passes its bags' notifications on.
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    const FrameNotifyRec* item = rec ? CtlFrameListItemNotify(*rec) : nullptr;
    // The bag sends this from inside its own message handler, so clearing the list here would
    // destroy a control that is still running. The rebuild is needed because later bags of a
    // continuous grid start in the column where this one ends.
    if (item && item->notifyId == INV_BAG_NOTIFY_RESIZED)
        InvaggregateRebuildLater(m_frameId);
    KeepFromBase();
}

void CInvAggregate::OnTimer(void* msg)
{
    if (msg && static_cast<const FrameTimerRec*>(msg)->timerId == INVAGGREGATE_TIMER_REBUILD) {
        FrameKillTimer(m_frameId, INVAGGREGATE_TIMER_REBUILD);
        InvaggregateRebuild(m_frameId);
    }
    KeepFromBase();
}

void CInvAggregate::OnSize(void* msg)
{
    FrameSetRect(FrameGetChild(m_frameId, INV_AGGREGATE_CHILD_VIEW), FramePoint{0, 0},
                 FrameRectChangedSize(msg));
}

void CInvAggregate::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const uint32_t view = FrameGetChild(m_frameId, INV_AGGREGATE_CHILD_VIEW);
    FrameAnswerMeasure(msg, view ? FrameMeasure(view, FramePoint{rec->maxWidth, rec->maxHeight})
                                 : FramePoint{0, 0});
    KeepFromBase();
}

} // namespace

float InvAggregateItemHeight(bool continuous, float measured)
{
    return continuous && measured <= INVAGGREGATE_NO_ROWS ? 0 : measured;
}

// Separate bags of 150 and 80 give 154 + 84 less the last gap, so 234. Continuous ones of 120, 1
// and 60 give 180.
float InvAggregateMeasure(bool continuous, const float* heights, unsigned count)
{
    float sum = 0;
    for (unsigned i = 0; i < count; ++i)
        sum +=
            InvAggregateItemHeight(continuous, heights[i]) + (continuous ? 0 : INV_AGGREGATE_GAP);
    if (!continuous && count)
        sum -= INV_AGGREGATE_GAP;
    return std::max(sum, 0.0f);
}

uint32_t InvAggregateGetList(uint32_t frameId)
{
    const uint32_t view = FrameGetChild(frameId, INV_AGGREGATE_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t InvAggregateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case ITEM_UI_MSG_BAG_ATTACHED:
        case ITEM_UI_MSG_BAGS_SWAPPED:
        case ITEM_UI_MSG_BAG_REMOVED:
        case INVAGGREGATE_UI_MSG_E6:
            InvaggregateRebuildLater(frameId);
            return 0;
        case PREF_MSG_FLAG_CHANGED:
            if (msg && *static_cast<const uint32_t*>(msg) == INV_AGGREGATE_PREF_CONTINUOUS)
                InvaggregateRebuild(frameId);
            return 0;
        default:
            return UiCtlBoundProc<CInvAggregate, FrameDefProc>(hdr, msg, out);
    }
}
