// The tabard emblem editor: the guild emblems as 64 x 64 cells in two rows
// inside a scrolling view; a click selects one. Also the design helpers
// and the random source the three editors share.
#include "game/ui/game/vendor/vnguildtabardedit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grtexture.h"
#include "game/const/constmisc.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/uimaterial.h"

#include <algorithm>
#include <cstring>

namespace {

// Shows each usable guild emblem as a cell of a two-row grid inside a scrolling view and keeps the
// index of the selected one. A click travels from the cell to the grid procedure as a
// notification, from there to the editor as a private message, and ends at OnClicked, which
// selects the emblem and notifies the parent. The cells don't change their own look; the editor
// sends them the selected flag. Scrolling to the selection needs a laid-out grid, so a timer tries
// until the grid has a size. The design helpers and the random source at the end work without an
// editor.
const uint32_t VNTABEMB_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_ALIGN_BOTTOM;
const uint32_t VNTABEMB_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t VNTABEMB_TIMER = 1;
const float VNTABEMB_TIMER_SECONDS = 0.1f;
// From the grid: a cell was clicked (msg: its index).
const uint32_t VNTABEMB_MSG_CLICKED = 74;

const GrDims VNTABEMB_FORM_SIZE = {420, 150};
const FrameFormControl VNTABEMB_FORM[] = {
    {VN_TABARD_EMBLEM_CHILD_VIEW, 0, 0, 420, 150,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
};

VnTabardRandFn s_vnTabardRand = nullptr;

// The upper row holds the first half of the cells (rounded down), the
// lower row the rest.
FramePoint VntabembCellPos(uint32_t index, uint32_t count)
{
    // With 5 cells, upper is 2: cells 0 and 1 stand at y 64, and cells 2, 3 and 4 at y 0 with x 0,
    // 64 and 128. The upper row has the larger y, so y grows upwards.
    const uint32_t upper = count / 2;
    if (index < upper)
        return {float(index) * VN_TABARD_EMBLEM_CELL, VN_TABARD_EMBLEM_CELL};
    return {float(index - upper) * VN_TABARD_EMBLEM_CELL, 0};
}

// The grid inside the scrolling view: as wide as the wider row, two cells
// high.
int32_t VntabembGridProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const uint32_t count = ConstEmblemCountUsable();
        // With an odd count the lower row is one cell longer: 5 cells give a width of 3, so the
        // grid measures 192 x 128.
        const uint32_t wide = std::max(count / 2, count - count / 2);
        FrameAnswerMeasure(
            msg, FramePoint{float(wide) * VN_TABARD_EMBLEM_CELL, 2 * VN_TABARD_EMBLEM_CELL});
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        // A cell's click goes to the editor, whose id the grid keeps.
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == VN_TABARD_CELL_NOTIFY_CLICKED) {
            // The child code of a cell is its emblem index. It travels in the message pointer as a
            // plain number, not as an address, and the editor's procedure casts it back.
            FrameSendMessage(uint32_t(FrameGetUserData(hdr->frameId)), VNTABEMB_MSG_CLICKED,
                             reinterpret_cast<void*>(uintptr_t(rec->childCode)), nullptr);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Derives from UiCtlInstance rather than CVnTabardEditor, because its clicks arrive as a message
// from the grid and not as notifications of a direct child. The selection is held twice, in
// m_selected and in the look of the cells, and Select changes both together.
class CVnTabardEmblem : public UiCtlInstance
{
  public:
    // Arms the timer again only while the grid has no size; after the first successful scroll it
    // is left alone.
    void OnTimer(void*) override
    {
        if (!ScrollToSelection())
            FrameSetTimer(m_frameId, VNTABEMB_TIMER, VNTABEMB_TIMER_SECONDS);
        KeepFromBase();
    }

    uint32_t m_selected = 0;

    uint32_t View() const { return FrameGetChild(m_frameId, VN_TABARD_EMBLEM_CHILD_VIEW); }
    uint32_t Grid() const { return CtlViewGetPage(View()); }
    // Finds a cell by emblem index, which works because OnCreate uses the index as the child code.
    uint32_t Cell(uint32_t index) const { return FrameGetChild(Grid(), index); }

    void OnCreate(void* msg) override
    {
        const void* createParam = msg ? *static_cast<void**>(msg) : nullptr;
        CtlViewCreateRec page = {0, VntabembGridProc, nullptr};
        FrameCreate(m_frameId, VNTABEMB_VIEW_STYLES, VN_TABARD_EMBLEM_CHILD_VIEW, UiCtlViewProc,
                    &page, u"Emblems");
        const uint32_t grid = Grid();
        // The grid procedure has no instance of its own; this id is how it reaches the editor when
        // a cell is clicked.
        FrameSetUserData(grid, m_frameId);
        const uint32_t count = ConstEmblemCountUsable();
        for (uint32_t i = 0; i < count; ++i) {
            // The cell copies this value in its OnCreate, so a local variable is enough.
            uint32_t index = i;
            const uint32_t cell =
                FrameCreate(grid, 0, i, VnGuildTabardEmblemCellProc, &index, nullptr);
            FrameSetRect(cell, VntabembCellPos(i, count),
                         FramePoint{VN_TABARD_EMBLEM_CELL, VN_TABARD_EMBLEM_CELL});
        }
        FrameDefineForm(m_frameId, u"VnGuildTabardEmblem", VNTABEMB_FORM_SIZE,
                        sizeof(VNTABEMB_FORM) / sizeof(VNTABEMB_FORM[0]), VNTABEMB_FORM);
        // m_selected starts at 0 and Select returns early for an unchanged emblem, so the first
        // cell has to be marked here. Otherwise a design with emblem 0 would show no selection.
        FrameSendMessage(Cell(0), VN_TABARD_CELL_MSG_SELECT, reinterpret_cast<void*>(1), nullptr);
        if (createParam)
            Select(static_cast<const GuildCliCape*>(createParam)->emblem);
        // The grid may not have been laid out yet, so the first scroll is left to the timer.
        FrameSetTimer(m_frameId, VNTABEMB_TIMER, VNTABEMB_TIMER_SECONDS);
    }

    // A design's emblem out of range keeps the selection (logged).
    void Select(uint32_t emblem)
    {
        if (emblem >= ConstEmblemCountUsable()) {
            LOG_AT(2, "Tabard: emblem %u is not one a guild may choose; kept %u", emblem,
                   m_selected);
            return;
        }
        if (emblem == m_selected)
            return;
        // The old cell is cleared before m_selected is overwritten, as its index is known only
        // from there. Select neither scrolls nor notifies; callers do that where it is wanted.
        FrameSendMessage(Cell(m_selected), VN_TABARD_CELL_MSG_SELECT, nullptr, nullptr);
        m_selected = emblem;
        FrameSendMessage(Cell(m_selected), VN_TABARD_CELL_MSG_SELECT, reinterpret_cast<void*>(1),
                         nullptr);
    }

    // False while the grid has not been laid out.
    bool ScrollToSelection()
    {
        FramePoint size = {0, 0};
        FrameGetGeometry(Grid(), nullptr, &size, nullptr, nullptr);
        // The timer is the caller that retries on false. Random and the set message ignore the
        // result; a timer still waiting then scrolls to whatever is selected by that time.
        if (size.x <= 0 || size.y <= 0)
            return false;
        // With 5 emblems and emblem 3 selected, the rectangle runs from x 64 to 128 and from y 0
        // to 64.
        const FramePoint pos = VntabembCellPos(m_selected, ConstEmblemCountUsable());
        CtlViewScrollToRect(View(), FrameRect{pos.x, pos.y, pos.x + VN_TABARD_EMBLEM_CELL,
                                              pos.y + VN_TABARD_EMBLEM_CELL});
        return true;
    }

    // Picks an emblem other than the selected one where there is a choice. With 5 emblems, 4
    // selected and a draw of 9, 9 % 5 gives 4 again, so the next index is taken and wraps to 0.
    void Random()
    {
        const uint32_t count = ConstEmblemCountUsable();
        // Guards the remainder below against division by zero.
        if (!count)
            return;
        uint32_t b = VnTabardRandom() % count;
        if (b == m_selected)
            b = (b + 1) % count;
        // Still equal only when there is a single emblem, so nothing can change.
        if (b == m_selected)
            return;
        Select(b);
        ScrollToSelection();
    }

    // The one place where this editor notifies its parent. The notification goes out even when the
    // clicked emblem was already selected, since Select just returns early in that case.
    void OnClicked(uint32_t index)
    {
        ASSERT_MSG(index < ConstEmblemCountUsable(), "index < ConstEmblemCountUsable()");
        Select(index);
        FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
    }
};

// One emblem in the grid: a picture and a selection frame, both filling the cell. It reports
// presses of button 0 to the grid and waits for the editor to send back the selected flag.
class CVnTabardCell : public UiCtlInstance
{
  public:
    void OnMouseDown(void* msg) override
    {
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        if (mouse && mouse->button == 0)
            FrameNotifyParent(m_frameId, VN_TABARD_CELL_NOTIFY_CLICKED, 0, 0);
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{VN_TABARD_EMBLEM_CELL, VN_TABARD_EMBLEM_CELL});
        // The size is fully answered above, so the base procedures must not measure again; 1 is
        // the result handed back.
        KeepFromBase(1);
    }

    uint32_t m_emblem = 0;
    bool m_selected = false;

    void OnCreate(void* msg) override
    {
        const void* createParam = msg ? *static_cast<void**>(msg) : nullptr;
        if (createParam)
            m_emblem = *static_cast<const uint32_t*>(createParam);
        const uint32_t image =
            FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, VN_TABARD_CELL_CHILD_IMAGE, CtlImgProc,
                        nullptr, nullptr);
        // The image covers the whole cell. Its mouse flags are cleared so that presses reach the
        // cell's OnMouseDown; the selection frame below gets the same treatment.
        FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
        HGrMaterial material =
            UiMaterialFromArt(ConstEmblemGetFile(m_emblem), VNTABEMB_TEXTURE_FLAGS);
        CtlImgSetImage(image, material, FramePoint{VN_TABARD_EMBLEM_CELL, VN_TABARD_EMBLEM_CELL},
                       FramePoint{1, 1}, FramePoint{0, 0});
        // The cell's own handle is no longer needed once the image has been given the material;
        // leaving it open would leak one handle per cell.
        HandleCloseSafe(material);
        const uint32_t selection =
            FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, VN_TABARD_CELL_CHILD_SELECTION,
                        GmCtlSelectionProc, nullptr, nullptr);
        FrameSetMouseFlags(selection, 0, UI_CTL_MOUSE_ALL);
    }
    void SetSelected(bool selected)
    {
        m_selected = selected;
        FrameSendMessage(FrameGetChild(m_frameId, VN_TABARD_CELL_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(selected ? 1 : 0), nullptr);
    }
};

} // namespace

// Views the design in place without copying, so the pointer is valid only as long as the design
// is. The size assertion in the header keeps the seven-word view within the record.
const uint32_t* VnTabardWords(const GuildCliCape& design)
{
    return reinterpret_cast<const uint32_t*>(&design);
}

// Compares every byte of the record, so designs that differ only in their cape flags count as
// different.
bool VnTabardEqual(const GuildCliCape& a, const GuildCliCape& b)
{
    return std::memcmp(&a, &b, sizeof(GuildCliCape)) == 0;
}

void VnTabardSetRandom(VnTabardRandFn rand)
{
    s_vnTabardRand = rand;
}

// Returns the value as drawn; callers cut it to their range, with a mask in the colour editor and
// a remainder in Random above. The source is looked up at each draw, so a replacement takes effect
// with the next one.
uint32_t VnTabardRandom()
{
    return s_vnTabardRand ? s_vnTabardRand() : RandGet();
}

int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_TABARD_MSG_RANDOM:
            UiCtlInstanceOf<CVnTabardEmblem>(hdr)->Random();
            return 0;
        case VN_TABARD_MSG_WRITE:
            ASSERT_MSG(msg, "tabard");
            // Touches only the emblem field; the colours and the pattern in the caller's design
            // stay as they are.
            static_cast<GuildCliCape*>(msg)->emblem = UiCtlInstanceOf<CVnTabardEmblem>(hdr)->m_selected;
            return 0;
        case VN_TABARD_MSG_SET:
            // A null design leaves the selection unchanged. An emblem out of range does too, and
            // the view then scrolls to the one that was kept.
            if (msg) {
                CVnTabardEmblem* e = UiCtlInstanceOf<CVnTabardEmblem>(hdr);
                e->Select(static_cast<const GuildCliCape*>(msg)->emblem);
                e->ScrollToSelection();
            }
            return 0;
        case VN_TABARD_EMBLEM_MSG_GET:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnTabardEmblem>(hdr)->m_selected);
            return 0;
        case VNTABEMB_MSG_CLICKED:
            UiCtlInstanceOf<CVnTabardEmblem>(hdr)->OnClicked(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        default:
            return UiCtlBoundProc<CVnTabardEmblem>(hdr, msg, out);
    }
}

// The select message has the same number, 70, as the editors' random message. They don't clash
// because cells and editors have separate procedures, but a select message must go to a cell and
// not to the editor.
int32_t VnGuildTabardEmblemCellProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == VN_TABARD_CELL_MSG_SELECT) {
        // The pointer is only a flag and is not dereferenced: null clears the selected look,
        // anything else sets it.
        UiCtlInstanceOf<CVnTabardCell>(hdr)->SetSelected(msg != nullptr);
        return 0;
    }
    return UiCtlBoundProc<CVnTabardCell>(hdr, msg, out);
}
