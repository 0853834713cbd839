// Tooltips: a frame's description of the tip frame to show while the mouse
// or the gamepad points at it, and the one tip frame that shows it.
#include "base/rtl/rtlmem.h"
#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

#include <cstring>

namespace {

// Shows a tip frame beside the frame the pointer is on. A frame's tooltip field holds a record,
// allocated on first use, with the procedure, the placement and any copied creation data right
// behind it. FrTooltipSetActive frees the old tip, stores the pointed-at frame in s_active and has
// ShowTip build a new tip from the record. Changing the record of the active frame rebuilds or
// removes its tip at once, and the release hook frees the record.
struct TipRecord
{
    uint32_t styles;
    // Null while the frame has only a placement or its tooltip was cleared; ShowTip then creates
    // nothing.
    FrameProc proc;
    // Points at the bytes behind the record when data was copied, otherwise it is the caller's own
    // pointer, which must stay valid for later tips.
    void* createParam;
    // Capacity of the copy area, not the size last set: a record made for 16 bytes is reused for 8
    // and still says 16.
    uint32_t createBytes;
    uint32_t anchor;
    uint32_t align;
    FramePoint offset;
    // The copied creation bytes follow.
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

const uint32_t DEFAULT_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
const uint32_t DEFAULT_ALIGN = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;

// Stays on the previous frame while the pointer is over the tip itself.
Frame* s_active;

TipRecord*& RecordOf(Frame* frame)
{
    return reinterpret_cast<TipRecord*&>(frame->tooltip);
}

// Placement survives a reallocation, while styles, procedure and parameter start empty for the
// caller to fill.
TipRecord* NewRecord(Frame* frame, unsigned bytes)
{
    TipRecord* old = RecordOf(frame);
    auto* rec = static_cast<TipRecord*>(MEM_ALLOC(sizeof(TipRecord) + bytes));
    *rec = TipRecord{0, nullptr, nullptr, bytes, DEFAULT_ANCHOR, DEFAULT_ALIGN, {0, 0}};
    if (old) {
        rec->anchor = old->anchor;
        rec->align = old->align;
        rec->offset = old->offset;
        MEM_FREE(old);
    }
    RecordOf(frame) = rec;
    return rec;
}

Frame* FindTip()
{
    if (!FrameIsValid(0))
        return nullptr;
    return FrRelationFindChild(FrGetRoot(), FRAME_CODE_TOOLTIP);
}

void DestroyTip()
{
    if (Frame* tip = FindTip())
        FrameFree(tip);
}

void ShowTip()
{
    Frame* frame = s_active;
    TipRecord* rec = frame ? RecordOf(frame) : nullptr;
    if (!rec || !rec->proc)
        return;
    const uint32_t tipId =
        FrameCreateInternal(FrGetRoot(), rec->styles | FRAME_STYLE_POPUP_ROOT, FRAME_CODE_TOOLTIP,
                            rec->proc, rec->createParam, nullptr);
    ASSERT_MSG(tipId, "frame");
    if (!FrameIsValid(tipId))
        return;
    FrameSetMouseFlags(tipId, 0, 0xFFFFFFFF);
    // A handler of the tip may have moved the pointer meanwhile.
    if (frame != s_active)
        return;
    Frame* tip = FindTip();
    if (!tip)
        return;
    // Read again because a handler may have set larger creation data and so replaced the record.
    rec = RecordOf(frame);
    const FramePoint size = FrameMeasure(tip->msg.m_frameId, FramePoint{0, 0});
    if (!FrameIsValid(tipId) || frame != s_active)
        return;
    const FrameRect& r = frame->rect.m_frame;
    // Left wins over right, and bottom over top, when both bits are set; with neither, the middle
    // of the frame is used.
    float x = (rec->anchor & FRAME_TIP_LEFT)    ? r.left
              : (rec->anchor & FRAME_TIP_RIGHT) ? r.right
                                                : (r.left + r.right) * 0.5f;
    float y = (rec->anchor & FRAME_TIP_BOTTOM) ? r.bottom
              : (rec->anchor & FRAME_TIP_TOP)  ? r.top
                                               : (r.bottom + r.top) * 0.5f;
    // The alignment names the tip side that lies on the anchor point: with the anchor at x 200 and
    // a tip 50 wide, right gives 150, left 200 and neither 175.
    if (rec->align & FRAME_TIP_RIGHT)
        x -= size.x;
    else if (!(rec->align & FRAME_TIP_LEFT))
        x -= size.x * 0.5f;
    if (rec->align & FRAME_TIP_TOP)
        y -= size.y;
    else if (!(rec->align & FRAME_TIP_BOTTOM))
        y -= size.y * 0.5f;
    const FrameRect& rootClient = FrGetRoot()->rect.m_client;
    FrameSetRect(
        tipId,
        FramePoint{x + rec->offset.x - rootClient.left, y + rec->offset.y - rootClient.bottom},
        size);
}

void TooltipRelease(Frame* frame)
{
    // s_active is cleared first, so that code run by the tip's destruction no longer finds this
    // frame active.
    if (frame == s_active) {
        s_active = nullptr;
        DestroyTip();
    }
    if (TipRecord* rec = RecordOf(frame)) {
        RecordOf(frame) = nullptr;
        MEM_FREE(rec);
    }
}

} // namespace

void FrTooltipInstallHooks()
{
    FrGetPartHooks()->tooltipRelease = TooltipRelease;
}

void FrTooltipSetActive(Frame* frame)
{
    if (frame == s_active)
        return;
    Frame* tip = FindTip();
    if (tip && frame) {
        // Walks up the parents so that a child of the tip counts as the tip.
        for (Frame* f = frame; f; f = FrGetParent(f)) {
            if (f == tip)
                return; // pointing at the tip keeps it
        }
    }
    if (tip)
        FrameFree(tip);
    s_active = frame;
    if (!frame)
        return;
    ASSERT_MSG(FrameIsValid(frame->msg.m_frameId), "CMsg::Validate(id)");
    ShowTip();
}

void FrameSetTooltip(uint32_t frameId, uint32_t styles, FrameProc frameProc, void* createParam,
                     unsigned createBytes)
{
    ASSERT(frameId);
    ASSERT_MSG(frameProc, "frameProc");
    ASSERT_MSG(!createBytes || createParam, "!createBytes || createParam");
    Frame* frame = FrameLookup(frameId);
    TipRecord* rec = RecordOf(frame);
    if (!rec || createBytes > rec->createBytes)
        rec = NewRecord(frame, createBytes);
    rec->styles = styles;
    rec->proc = frameProc;
    if (createBytes) {
        std::memcpy(rec->Bytes(), createParam, createBytes);
        rec->createParam = rec->Bytes();
    } else {
        rec->createParam = createParam;
    }
    if (frame == s_active) {
        DestroyTip();
        ShowTip();
    }
}

void FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t alignFlags,
                              FramePoint offset)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    TipRecord* rec = RecordOf(frame);
    if (!rec)
        rec = NewRecord(frame, 0);
    rec->anchor = anchorFlags;
    rec->align = alignFlags;
    rec->offset = offset;
    if (frame == s_active) {
        DestroyTip();
        ShowTip();
    }
}

// Keeps the allocation and the placement, so a later FrameSetTooltip shows its tip at the same
// place.
void FrameClearTooltip(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    if (TipRecord* rec = RecordOf(frame)) {
        rec->styles = 0;
        rec->proc = nullptr;
        rec->createParam = nullptr;
        // The byte count stays the capacity of the copy area.
    }
    if (frame == s_active)
        DestroyTip();
}

bool FrameHasTooltip(uint32_t frameId)
{
    ASSERT(frameId);
    TipRecord* rec = RecordOf(FrameLookup(frameId));
    return rec && rec->proc;
}
