// The list control.
#include "engine/controls/ctllist.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grgeom.h"

namespace {

// Bit of CCell::state. MeasureRow sets it once size is filled in and skips such cells afterwards,
// so whatever can change a cell's height or width has to clear it.
const uint32_t LIST_CELL_MEASURED = 0x2;
// Value of offsetResolved while a cell's decoded text is still outstanding.
const uint32_t LIST_NOT_DECODED = 0xffffffff;
const uint32_t LIST_SCROLL_CODE = 0;
// Tolerance of the page size and of the desired size, so that float rounding does not push out a
// row that fits exactly.
const float LIST_FIT_SLACK = 0.00001f;
// Build is more generous than ComputePageSize: a row that overflows by up to a quarter unit is
// still drawn, though it is not counted in the page size.
const float LIST_BUILD_SLACK = 0.25f;
const uint32_t LIST_PLACEHOLDER_COLOR = 0xff000000;
const float LIST_PLACEHOLDER_HEIGHT = 3;

// Decode ids of every list, so that a late result finds no cell.
uint32_t s_ctllistDecodeId = 0;

// One cell, owned by its row. Once decoded, text holds two strings: the coded one with its
// terminator, then the shown one. A coded string of 2 characters takes 3 entries, so
// offsetResolved becomes 3 and Shown() points there. The coded part is kept so that StartDecode
// can decode it again.
struct CCell
{
    // Lower left corner from the last Build. HitTest, hover, click and drag read it, so it is
    // stale between a change of the rows and the next build.
    FramePoint pos{0, 0};
    // Valid while LIST_CELL_MEASURED is set. MeasureRow replaces the y component with the row's
    // height, so y is not the cell's own measured height.
    FramePoint size{0, 0};
    float heightWithSpacing = 0;
    uint32_t state = 0;
    uint32_t flags = 0;
    uint32_t param = 0;
    uint32_t color = 0;
    int32_t style = 0;
    uint32_t fieldMask = 0;
    // Id of the latest decode request, or 0 for a cell that has no coded text. It stays set after
    // decoding, which is how FRAME_MSG_FONTS finds the cells to decode again.
    uint32_t decodeId = 0;
    TArray<char16_t> text{128};
    uint32_t offsetResolved = LIST_NOT_DECODED;
    TArray<uint8_t> data;
    TArray<uint32_t> images;

    bool Decoded() const { return offsetResolved != LIST_NOT_DECODED; }
    const char16_t* Shown() const { return Decoded() ? text.Ptr() + offsetResolved : u""; }
    bool Selectable() const { return !(flags & CTL_LIST_CELL_NOT_SELECTABLE); }
};

// A cell waiting for its text; ids only grow, so the list stays sorted.
struct CPendingDecode
{
    uint32_t id;
    CCell* cell;
};

// One row with a cell per column. It owns its cells, and its height is that of the tallest one, as
// of the last MeasureRow.
struct CRow
{
    TArray<CCell*> cells{64};
    float height = 0;
};

// The list behind the frame. Changes to rows end in Relayout, which remeasures, works out the page
// size and the scroll bar, and asks for a redraw. Build then places the rows that fit and records
// their positions, which HitTest uses for the mouse. Notifications to the parent can destroy the
// list or change its rows, so several paths test the frame again before touching members.
class CList : public CtlInstance<CList>
{
  public:
    CList() { m_rows.SetGrowStep(16); }
    ~CList() override;
    void OnCreate(const FrameMsgHdr* hdr, void* createParam) override;

    // BuildCell and MeasureCell are the two steps that COwnerList replaces. Rows, scrolling and
    // selection are shared by both kinds of list.
    virtual void BuildCell(unsigned row, unsigned column, CCell* cell, const FrameRect& rect);
    virtual FramePoint MeasureCell(unsigned row, unsigned column, CCell* cell, float width,
                                   float height);

    // The list asks its own frame by message, and CtlListProc returns without filling in the
    // answer, so a proc subclassed over the list can supply its own metrics.
    CtlListMetrics Metrics() const
    {
        return FrameAsk<CtlListMetrics>(m_frameId, CTL_LIST_MSG_GET_METRICS);
    }
    bool Header() const { return FrameTestStyles(m_frameId, CTL_LIST_STYLE_HEADER) != 0; }
    // Rows are stacked upward from the bottom border, and the scroll bar runs against m_firstRow.
    // OnCreate asserts that this style is not combined with a header.
    bool FromBottom() const
    {
        return FrameTestStyles(m_frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM) != 0;
    }
    unsigned HeaderRows() const { return Header() ? 1 : 0; }
    unsigned Columns() const { return m_widths.Count(); }
    uint32_t ScrollBar() const { return FrameGetChild(m_frameId, LIST_SCROLL_CODE); }
    bool IsItem(unsigned row) const { return row < m_rows.Count(); }
    // The first cell decides for the whole row. CTL_LIST_INDEX_NULL and other indexes past the end
    // give false, and so does the header row.
    bool RowSelectable(unsigned row) const
    {
        return row < m_rows.Count() && m_rows[row]->cells.Count() &&
               m_rows[row]->cells[0]->Selectable() && !(Header() && row == 0);
    }

    void InvalidateAll();
    void InvalidateRow(unsigned row);
    void MeasureRow(unsigned row);
    unsigned ComputePageSize();
    void Layout(float w, float h);
    void Relayout() { Layout(m_outer.x, m_outer.y); }
    void UpdateScrollRange();
    void ScrollTo(int64_t first);
    void SetBarPos();
    void Build(const FrameContentBuiltRec* rec);
    CtlListHit HitTest(FramePoint point);
    void SelectRow(uint32_t row, bool notify);
    void SetHover(CtlListHit hit, FramePoint point);
    void InsertRow(const CtlListItem* items);
    void RemoveRow(uint32_t row);
    void FreeRow(unsigned row);
    void Clear();
    void MoveRow(uint32_t src, uint32_t dst);
    void SetItem(const CtlListItem* item);
    void GetItem(CtlListItem* item);
    void FindRow(CtlListItem* item);
    void StartDecode(CCell* cell);
    void Decoded(uint32_t id, const char16_t* text);
    void Redraw() { FrameInvalidateContent(m_frameId); }
    FramePoint ToParent(FramePoint point) const
    {
        return FrameConvertPoint(m_frameId, point, FrameGetParent(m_frameId));
    }

    // Size given to the last Layout, kept so that Relayout can repeat it when only the content has
    // changed.
    FramePoint m_outer{0, 0};
    // Space for the rows, without borders, column spacing and scroll gap. With a width of 200,
    // borders of 5 and 5, two columns spaced by 2 and a gap of 16, x is 200 - 14 - 16 = 170. A
    // column is m_widths[c] * m_dims.x wide.
    FramePoint m_dims{0, 0};
    // The list's own duplicate of the handle, closed when it is replaced and in the destructor.
    HFrameImageList m_imageList = nullptr;
    // Rows that fit on the last page, header excluded and at least 1. ScrollTo uses it to find the
    // furthest first row.
    unsigned m_pageSize = 1;
    // Counts data rows without the header, unlike m_selection and the hit indexes, which are
    // indexes into m_rows. The first data row shown is m_rows[HeaderRows() + m_firstRow].
    unsigned m_firstRow = 0;
    TArray<CRow*> m_rows;
    // Width taken from the rows for the scroll bar and its margin, 0 while the bar is hidden.
    float m_scrollGap = 0;
    // Index into m_rows, header included. It follows its row through inserts, removals and moves.
    uint32_t m_selection = CTL_LIST_INDEX_NULL;
    CtlListHit m_hover{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // Rows placed by the last Build, header included. It can be too large after a removal until
    // the next build, and HitTest allows for that.
    unsigned m_visibleRows = 0;
    // Share of m_dims.x for each column. The number of entries is the number of columns, and
    // InsertRow creates that many cells per row.
    TArray<float> m_widths{64};
    // Holds plain pointers into the rows, so a cell has to leave this list through DropPending
    // before it is deleted.
    TArray<CPendingDecode> m_pending{64};
    // The row spacing of the metrics, read again at each layout and build.
    float m_rowSpacing = 0;

    // The index of the pending decode with that id, or the count.
    unsigned FindPending(uint32_t id) const
    {
        // Binary search for the first entry whose id is not below the wanted one. With ids 3, 5, 9
        // a search for 5 ends at index 1. A search for 4 ends there too, but the id differs and
        // the count 3 is returned.
        unsigned lo = 0, hi = m_pending.Count();
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            if (m_pending[mid].id < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < m_pending.Count() && m_pending[lo].id == id ? lo : m_pending.Count();
    }
    void DropPending(const CCell* cell)
    {
        // A decoded cell has left the list already, and id 0 was never in it.
        if (cell->Decoded() || !cell->decodeId)
            return;
        const unsigned i = FindPending(cell->decodeId);
        if (i < m_pending.Count())
            m_pending.RemoveAt(i);
    }
};

// Leaves drawing and measuring of cells to the parent by notification. The text and images stored
// in the cells are not used for either.
class COwnerList : public CList
{
  public:
    void BuildCell(unsigned row, unsigned column, CCell* cell, const FrameRect& rect) override;
    FramePoint MeasureCell(unsigned row, unsigned column, CCell* cell, float width,
                           float height) override;
};

CList::~CList()
{
    // Goes through FreeRow, so the parent hears of each row, the header included, and pending
    // decodes are dropped. Starting from the end leaves the remaining indexes unchanged.
    while (m_rows.Count())
        FreeRow(m_rows.Count() - 1);
    m_rows.Clear();
    if (m_imageList)
        HandleClose(m_imageList);
}

void CList::OnCreate(const FrameMsgHdr* hdr, void* createParam)
{
    const uint32_t frameId = hdr->frameId;
    FrameSetMouseFlags(frameId, 0x24, 0);
    FrameRegisterMessage(frameId, FRAME_MSG_FONTS);
    // The bar is created before any row goes in, because InsertRow already updates its range.
    FrameCreate(frameId, 0, LIST_SCROLL_CODE, CtlScrollProc, nullptr, nullptr);
    FrameSetLayoutItem(frameId, LIST_SCROLL_CODE,
                       (hdr->styles & CTL_LIST_STYLE_SCROLL_ON_LEFT) ? 0x900 : 0xA00, 0);
    const auto* create = static_cast<const CtlListCreate*>(createParam);
    if (create) {
        ASSERT_MSG(create->columns, "create->columns");
        ASSERT_MSG(!m_widths.Count(), "!m_widths.Count()");
        // Widths are fractions of the row, and the last column takes what is left, so only columns
        // - 1 entries are read. With 0.5 and 0.3 given for three columns, the third gets 0.2. The
        // max guards against a tiny negative rest from rounding.
        float remaining = 1.0f;
        for (uint32_t i = 0; i + 1 < create->columns; ++i) {
            const float colWidth = create->widths[i];
            ASSERT_MSG(colWidth > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERT_MSG(colWidth <= remaining, "colWidth <= remainingWidth");
            m_widths.Push(colWidth);
            remaining -= colWidth;
        }
        m_widths.Push(std::max(0.0f, remaining));
    }
    if (hdr->styles & CTL_LIST_STYLE_HEADER) {
        ASSERT_MSG(!(hdr->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM),
                   "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
        ASSERT_MSG(create, "create");
        ASSERT_MSG(create->headerItems, "create->headerItems");
        // Works on a copy because the caller's items are const. Index and flags are forced
        // whatever fields the caller filled in, so header cells start out not selectable.
        TArray<CtlListItem> header;
        header.Append(create->headerItems, create->columns);
        for (unsigned i = 0; i < header.Count(); ++i) {
            header[i].fieldMask |= CtlListItem::FIELD_INDEX | CtlListItem::FIELD_FLAGS;
            header[i].index = CTL_LIST_INDEX_HEADER;
            header[i].flags |= CTL_LIST_CELL_NOT_SELECTABLE;
        }
        InsertRow(header.Ptr());
    }
    m_pageSize = ComputePageSize();
}

// Draws one cell into the rectangle Build gives it: a thin line while the text is being decoded,
// otherwise the text with the images to its left.
void CList::BuildCell(unsigned row, unsigned, CCell* cell, const FrameRect& rect)
{
    if (!cell->Decoded()) {
        // The line lies between 1 and 2 units above the cell's bottom. In a row of the placeholder
        // height 3 that leaves one unit free on either side.
        CtlDrawSolid(m_frameId, FrameRect{rect.left, rect.bottom + 1, rect.right, rect.bottom + 2},
                     LIST_PLACEHOLDER_COLOR, FRAME_TEXT_LAYER, nullptr);
        return;
    }
    const float line = FrameGetFontHeight(m_frameId);
    // Each image takes a square as wide as the font is high. With a font height of 12 and two
    // images the text starts 24 units in. MeasureCell must use the same indent, or wrapped text
    // would be measured for another width than it is drawn in.
    const float indent = line * float(cell->images.Count());
    const char16_t* text = cell->Shown();
    const uint32_t layout = (cell->flags & CTL_LIST_CELL_WRAP) ? 0 : FRAME_TEXT_SINGLE_LINE;
    const FrameRect textRect{std::min(rect.left + indent, rect.right), rect.bottom, rect.right,
                             rect.top};
    if (*text) {
        // A cell with its own style is drawn directly in its style and color. The others go
        // through a message to the list's own frame, so that a subclassed proc can draw them
        // differently.
        if (cell->fieldMask & CtlListItem::FIELD_STYLE) {
            FrameSetLayerText(m_frameId, text, StrLen(text), textRect, layout, cell->style, 0,
                              cell->color, nullptr, nullptr, FRAME_TEXT_LAYER);
        } else {
            // Selected wins over disabled. Header cells are created not selectable, so they ask
            // for the disabled look.
            const uint32_t msgId = row == m_selection    ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                                   : !cell->Selectable() ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                                         : CTL_LIST_MSG_DRAW_TEXT;
            FrameSendTextMessage(m_frameId, msgId, text, StrLen(text), textRect, layout, 0, 0,
                                 nullptr, nullptr);
        }
    }
    if (m_imageList) {
        // Images run left to right from the top edge and stop at the first that would cross the
        // right edge. The y axis points up, hence top minus line for the lower edge.
        float x = rect.left;
        for (unsigned i = 0; i < cell->images.Count() && x + line <= rect.right; ++i, x += line)
            FrameSetLayerImage(m_frameId, FrameRect{x, rect.top - line, x + line, rect.top},
                               m_imageList, cell->images[i], FRAME_TEXT_LAYER, nullptr);
    }
}

// Returns the size wanted at the given column width. An undecoded cell asks for just the
// placeholder height, and the row grows when Decoded clears its state.
FramePoint CList::MeasureCell(unsigned, unsigned, CCell* cell, float width, float height)
{
    if (!cell->Decoded())
        return FramePoint{0, LIST_PLACEHOLDER_HEIGHT};
    const float line = FrameGetFontHeight(m_frameId);
    const float indent = line * float(cell->images.Count());
    const char16_t* text = cell->Shown();
    FramePoint size{0, 0};
    // With no room left beside the images the text is not measured, and the cell stays one line
    // high.
    if (*text && width - indent > 0) {
        const uint32_t layout = (cell->flags & CTL_LIST_CELL_WRAP) ? 0 : FRAME_TEXT_SINGLE_LINE;
        const int32_t style =
            (cell->fieldMask & CtlListItem::FIELD_STYLE) ? cell->style : CTL_TEXT_STYLE_OWN;
        size = FrameMeasureText(m_frameId, text, StrLen(text),
                                FrameRect{0, 0, width - indent, std::max(height, line)}, layout,
                                style, 0, nullptr);
    }
    size.x += indent;
    // An empty text or a flat measurement still gives a full line, so blank rows keep their
    // height.
    size.y = std::max(size.y, line);
    return size;
}

void COwnerList::BuildCell(unsigned row, unsigned column, CCell*, const FrameRect& rect)
{
    TArray<HGrModel> models;
    // The parent adds its models to the array through the record. The handles pass to the list,
    // which closes them below once the layer has been given them.
    CtlListBuildCellRec rec{row, column, rect, FramePoint{rect.left, rect.bottom}, &models};
    FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_BUILD_CELL, row, uintptr_t(&rec));
    // The parent may have destroyed the list while handling the notification, so m_frameId is
    // tested before the layer is touched.
    if (!FrameIsValid(m_frameId))
        return;
    if (models.Count())
        FrameSetLayerModels(m_frameId, models.Count(), models.Ptr(), FRAME_TEXT_LAYER);
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
}

FramePoint COwnerList::MeasureCell(unsigned row, unsigned column, CCell*, float width, float height)
{
    // Stays 0 by 0 if the parent does not answer, which makes the cell add nothing to its row's
    // height.
    FramePoint size{0, 0};
    CtlListMeasureCellRec rec{row, column, width, height, &size};
    FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_MEASURE_CELL, row, uintptr_t(&rec));
    return size;
}

void CList::InvalidateAll()
{
    for (unsigned r = 0; r < m_rows.Count(); ++r)
        InvalidateRow(r);
}

void CList::InvalidateRow(unsigned row)
{
    // Also takes CTL_LIST_INDEX_NULL, so SelectRow can pass an old or new selection that is empty.
    if (row >= m_rows.Count())
        return;
    for (unsigned c = 0; c < m_rows[row]->cells.Count(); ++c)
        m_rows[row]->cells[c]->state &= ~LIST_CELL_MEASURED;
}

// Measures the cells whose measured bit is clear and takes the tallest as the row's height. Column
// widths come from m_dims, so m_dims must be up to date before the call.
void CList::MeasureRow(unsigned row)
{
    CRow* r = m_rows[row];
    const float spacing = m_rowSpacing;
    float height = 0;
    for (unsigned c = 0; c < r->cells.Count(); ++c) {
        CCell* cell = r->cells[c];
        if (!(cell->state & LIST_CELL_MEASURED)) {
            const FramePoint size = MeasureCell(row, c, cell, m_widths[c] * m_dims.x, m_dims.y);
            // MeasureCell of an owner list notifies the parent, which may destroy the list. From
            // here on neither the row nor the cell may be touched.
            if (!FrameIsValid(m_frameId))
                return;
            cell->size.x = size.x;
            cell->size.y = size.y;
            cell->state |= LIST_CELL_MEASURED;
        }
        height = std::max(height, cell->size.y);
    }
    r->height = height;
    // A second pass, since the final height is known only after the last cell. Every cell gets the
    // row's height, which ButtonDown reports as the height of the clicked cell.
    for (unsigned c = 0; c < r->cells.Count(); ++c) {
        r->cells[c]->size.y = height;
        r->cells[c]->heightWithSpacing = height + (row > 0 ? spacing : 0);
    }
}

// Counts how many rows fit when the last row is in view, because that page limits scrolling. It
// goes up from the end and stops at the first row that does not fit. With a height of 50, rows of
// 20, spacing 2 and no header, two rows take 42 and a third would need 64, so the page is 2.
unsigned CList::ComputePageSize()
{
    const float spacing = m_rowSpacing;
    const unsigned header = HeaderRows();
    float used = 0;
    if (header && m_rows.Count()) {
        MeasureRow(0);
        used = m_rows[0]->height;
    }
    unsigned count = 0;
    // The decrement sits in the test, so an unsigned index can run down to 0. With 5 rows and a
    // header, r takes 4, 3, 2, 1.
    for (unsigned r = m_rows.Count(); r-- > header;) {
        MeasureRow(r);
        const float h = m_rows[r]->height + (count || header ? spacing : 0);
        if (used + h > m_dims.y + LIST_FIT_SLACK)
            break;
        used += h;
        ++count;
    }
    // At least 1 even if no row fits, so that the last row can still be scrolled to.
    return std::max(1u, count);
}

void CList::UpdateScrollRange()
{
    const unsigned rows = m_rows.Count();
    // Index of the last data row, counted without the header: 10 rows with a header give 8. With
    // fewer than two data rows the range is 0 to 0.
    const unsigned last = rows > 1 + HeaderRows() ? rows - 1 - HeaderRows() : 0;
    if (const uint32_t bar = ScrollBar())
        CtlScrollSetRange(bar, 0, last);
}

// Moves the bar to match m_firstRow. In a list from the bottom the bar is mirrored: with 20 rows
// and a page of 5, first row 0 puts it at 15 and first row 15 puts it at 0.
void CList::SetBarPos()
{
    const uint32_t bar = ScrollBar();
    if (!bar)
        return;
    uint32_t pos = m_firstRow;
    if (FromBottom()) {
        const int64_t p = int64_t(m_rows.Count()) - m_pageSize - m_firstRow;
        pos = uint32_t(std::max<int64_t>(0, p));
    }
    CtlScrollSetPos(bar, pos);
}

// Every change of position by user or code passes here and is clamped, so callers may pass values
// below 0 or past the end. With 20 rows, a page of 5 and no header the limit is 15: 18 becomes 15
// and -1 becomes 0. If all rows fit, the limit is negative and the outer max gives 0.
void CList::ScrollTo(int64_t first)
{
    const int64_t last = int64_t(m_rows.Count()) - m_pageSize - HeaderRows();
    first = std::max<int64_t>(0, std::min(first, last));
    if (uint32_t(first) != m_firstRow) {
        m_firstRow = uint32_t(first);
        Redraw();
    }
    // Done even if the first row stays, because the row count or page size behind a mirrored
    // position may have changed, or the bar may stand past the limit.
    SetBarPos();
}

// Fits the list to an outer size. Order matters: spacing and m_dims feed ComputePageSize, and its
// result feeds the scroll bar, whose width may in turn change m_dims.
void CList::Layout(float w, float h)
{
    if (w != m_outer.x || h != m_outer.y)
        InvalidateAll();
    m_outer = FramePoint{w, h};
    const CtlListMetrics metrics = Metrics();
    m_rowSpacing = metrics.rowSpacing;
    // Column spacing is taken off once per column, so one spacing is left over at the end of the
    // row. The max keeps a list smaller than its borders from getting a negative size.
    const FramePoint inner{std::max(0.0f, w - (metrics.leftBorder + metrics.rightBorder +
                                               metrics.columnSpacing * float(Columns()))),
                           std::max(0.0f, h - (metrics.bottomBorder + metrics.topBorder))};
    // First with the scroll bar as it was, then again when it comes or goes.
    const FramePoint dims{std::max(0.0f, inner.x - m_scrollGap), inner.y};
    if (dims.x != m_dims.x || dims.y != m_dims.y)
        InvalidateAll();
    m_dims = dims;
    m_pageSize = ComputePageSize();
    const uint32_t bar = ScrollBar();
    if (!bar)
        return;
    // Range and page size go to the bar first, so that CtlScrollIsNeeded answers for the current
    // rows.
    UpdateScrollRange();
    CtlScrollSetPageSize(bar, m_pageSize);
    const bool shown =
        FrameTestStyles(m_frameId, CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(bar);
    FrameShow(bar, shown ? 1 : 0);
    const float gap =
        shown ? FrameMeasureUnbounded(bar).x + 0.25f * FrameGetFontHeight(m_frameId) : 0;
    // A bar that comes or goes changes the column widths, so wrapped text may change height and
    // everything is measured again. Whether the bar is shown is not decided a second time, which
    // keeps it from flipping back and forth.
    if (gap != m_scrollGap) {
        m_scrollGap = gap;
        m_dims.x = std::max(0.0f, inner.x - gap);
        InvalidateAll();
        m_pageSize = ComputePageSize();
        CtlScrollSetPageSize(bar, m_pageSize);
    }
    // Clamps the old position again, as fewer rows or a larger page can leave it past the end.
    ScrollTo(m_firstRow);
    Redraw();
}

// Places and draws the rows in two passes: first it collects the rows that fit with their offsets,
// then it positions and builds their cells.
void CList::Build(const FrameContentBuiltRec* rec)
{
    (void)rec;
    const CtlListMetrics metrics = Metrics();
    m_rowSpacing = metrics.rowSpacing;
    const unsigned header = HeaderRows();
    // Rows that fit: the header, then from the first row down.
    float offset = 0;
    // Reset before any early return, so that HitTest finds nothing if not even the header fits.
    m_visibleRows = 0;
    if (header && m_rows.Count()) {
        MeasureRow(0);
        if (m_rows[0]->height > m_dims.y + LIST_BUILD_SLACK)
            return;
        offset = m_rows[0]->height;
        m_visibleRows = 1;
    }
    TArray<unsigned> shown;
    TArray<float> offsets;
    if (header && m_rows.Count()) {
        shown.Push(0);
        offsets.Push(0);
    }
    for (unsigned r = header + m_firstRow; r < m_rows.Count(); ++r) {
        MeasureRow(r);
        if (!FrameIsValid(m_frameId))
            return;
        // The first row shown has no gap before it; with a header that is the header.
        const float spacing = shown.Count() ? metrics.rowSpacing : 0;
        if (offset + spacing + m_rows[r]->height > m_dims.y + LIST_BUILD_SLACK)
            break;
        offset += spacing;
        shown.Push(r);
        offsets.Push(offset);
        offset += m_rows[r]->height;
        ++m_visibleRows;
    }
    const bool onLeft = FrameTestStyles(m_frameId, CTL_LIST_STYLE_SCROLL_ON_LEFT) != 0;
    for (unsigned i = 0; i < shown.Count(); ++i) {
        CRow* row = m_rows[shown[i]];
        float x = metrics.leftBorder + (onLeft ? m_scrollGap : 0);
        // Offsets grow from the first row on, while y points up. With a bottom border of 2, a
        // height of 100 and a row 20 high at offset 22, y is 2 + (100 - 22 - 20) = 60. In a list
        // from the bottom the same row lies at 2 + 22 = 24.
        const float y = FromBottom() ? metrics.bottomBorder + offsets[i]
                                     : metrics.bottomBorder + (m_dims.y - offsets[i] - row->height);
        for (unsigned c = 0; c < row->cells.Count(); ++c) {
            CCell* cell = row->cells[c];
            const float width = m_widths[c] * m_dims.x;
            cell->pos = FramePoint{x, y};
            BuildCell(shown[i], c, cell, FrameRect{x, y, x + width, y + row->height});
            // BuildCell can reach the parent, which may destroy the list, so the row and the
            // loop's members are not used after that.
            if (!FrameIsValid(m_frameId))
                return;
            x += width + metrics.columnSpacing;
        }
        if (shown[i] == m_selection)
            FrameSendDraw(m_frameId, CTL_LIST_DRAW_SELECTION, 0,
                          FrameRect{metrics.leftBorder + (onLeft ? m_scrollGap : 0), y,
                                    metrics.leftBorder + (onLeft ? m_scrollGap : 0) + m_dims.x,
                                    y + row->height},
                          4, nullptr);
    }
}

// Finds the cell under a point from the positions of the last Build. It tests just the rows built
// then, since the positions of the others are out of date. Borders and the gaps between columns
// give a null hit.
CtlListHit CList::HitTest(FramePoint point)
{
    const unsigned header = HeaderRows();
    unsigned visible = m_visibleRows;
    if (m_rows.Count() < m_firstRow + visible) {
        // A pointer event between a row removal and the next build: only
        // the rows that still exist are tested.
        std::string chain;
        for (uint32_t f = m_frameId; f; f = FrameGetParent(f))
            chain += "," + std::to_string(f);
        LOG_AT(2, "Field out of bounds %s", chain.c_str());
        visible = m_rows.Count() > m_firstRow ? m_rows.Count() - m_firstRow : 0;
    }
    const float spacing = m_rowSpacing;
    auto test = [&](unsigned row) -> CtlListHit {
        CRow* r = m_rows[row];
        for (unsigned c = 0; c < r->cells.Count(); ++c) {
            const CCell* cell = r->cells[c];
            const float width = m_widths[c] * m_dims.x;
            // The gap above a row counts as part of it, except for row 0, which has none.
            const float height = r->height + (row > 0 ? spacing : 0);
            if (point.x >= cell->pos.x && point.x < cell->pos.x + width && point.y >= cell->pos.y &&
                point.y < cell->pos.y + height)
                return CtlListHit{row, c};
        }
        return CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    };
    unsigned dataRows = visible;
    // The header is tested apart because it stays in place whatever m_firstRow is. It is included
    // in m_visibleRows, hence the one row less below.
    if (header && m_rows.Count() && visible) {
        const CtlListHit hit = test(0);
        if (hit.row != CTL_LIST_INDEX_NULL)
            return hit;
        dataRows = visible - 1;
    }
    for (unsigned i = 0; i < dataRows; ++i) {
        const unsigned row = header + m_firstRow + i;
        if (row >= m_rows.Count())
            break;
        const CtlListHit hit = test(row);
        if (hit.row != CTL_LIST_INDEX_NULL)
            return hit;
    }
    return CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
}

// Sets the selection and brings the row into view. A row that cannot be selected clears the
// selection. With notify the parent is told even if the selection stays the same, so another click
// on the selected row is reported too.
void CList::SelectRow(uint32_t row, bool notify)
{
    if (FrameTestStyles(m_frameId, CTL_LIST_STYLE_NO_SELECTION))
        return;
    if (row != CTL_LIST_INDEX_NULL && !RowSelectable(row))
        row = CTL_LIST_INDEX_NULL;
    if (row != m_selection) {
        InvalidateRow(m_selection);
        InvalidateRow(row);
        m_selection = row;
        if (row != CTL_LIST_INDEX_NULL) {
            const unsigned header = HeaderRows();
            const unsigned data = row - header;
            // Counts as 1 before the first build or when only the header is shown, so the
            // arithmetic below stays valid.
            const unsigned visibleData = m_visibleRows > header ? m_visibleRows - header : 1;
            // Scrolls no further than needed. With first row 0, 5 visible data rows and data row
            // 7, the list scrolls to 3 and shows rows 3 to 7.
            if (data < m_firstRow)
                ScrollTo(data);
            else if (data >= m_firstRow + visibleData)
                ScrollTo(int64_t(data) - visibleData + 1);
        }
        Redraw();
    }
    if (notify)
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_SELECTION, m_selection, 0);
}

void CList::SetHover(CtlListHit hit, FramePoint point)
{
    if (hit.row == m_hover.row && hit.column == m_hover.column)
        return;
    auto notify = [&](CtlListHit cellHit, uint32_t id) {
        // The leave handler may remove rows before the enter is sent, so both hits are checked
        // against the current rows.
        if (cellHit.row == CTL_LIST_INDEX_NULL || cellHit.row >= m_rows.Count() ||
            cellHit.column >= m_rows[cellHit.row]->cells.Count())
            return;
        const CCell* cell = m_rows[cellHit.row]->cells[cellHit.column];
        CtlListHoverRec rec{cellHit.row, cellHit.column, cell->param, ToParent(point),
                            FramePoint{point.x - cell->pos.x, point.y - cell->pos.y}};
        FrameNotifyParent(m_frameId, id, cellHit.row, uintptr_t(&rec));
    };
    const CtlListHit old = m_hover;
    // Stored before the parent is called, so that a nested call for the same cell returns at once.
    // The leave goes out before the enter.
    m_hover = hit;
    notify(old, CTL_LIST_NOTIFY_HOVER_LEAVE);
    if (FrameIsValid(m_frameId))
        notify(hit, CTL_LIST_NOTIFY_HOVER_ENTER);
}

// Requests the shown text for the coded string at the start of cell->text. The cell counts as
// undecoded until Decoded gets the answer. A request still pending is dropped first, so its late
// result finds no entry.
void CList::StartDecode(CCell* cell)
{
    DropPending(cell);
    // Cuts off the earlier shown text and leaves the coded string with its terminator. This must
    // come before offsetResolved is reset, as that is where the cut is made.
    if (cell->Decoded())
        cell->text.Truncate(cell->offsetResolved);
    cell->offsetResolved = LIST_NOT_DECODED;
    cell->state &= ~LIST_CELL_MEASURED;
    cell->decodeId = ++s_ctllistDecodeId;
    // Skips 0 when the counter wraps, because 0 stands for a cell without a decode.
    if (!cell->decodeId)
        cell->decodeId = ++s_ctllistDecodeId;
    // Entered before the request is made, so that an answer arriving during the call would find
    // it.
    m_pending.Push(CPendingDecode{cell->decodeId, cell});
    FrTextDecodeCoded(m_frameId, cell->text.Ptr(), cell->decodeId);
}

void CList::Decoded(uint32_t id, const char16_t* text)
{
    const unsigned i = FindPending(id);
    if (i == m_pending.Count())
        return; // a late result for a removed or re-decoded cell
    CCell* cell = m_pending[i].cell;
    m_pending.RemoveAt(i);
    ASSERT_MSG(cell->offsetResolved == LIST_NOT_DECODED, "item->offsetResolved == (unsigned)-1");
    // The shown text goes right behind the coded string, so its start is the count before the
    // append. The terminator is copied too, because Shown() returns a plain pointer.
    cell->offsetResolved = cell->text.Count();
    cell->text.Append(text, StrLen(text) + 1);
    // Clears the measured bit: the cell was measured as a placeholder, and the relayout must give
    // it its real height.
    cell->state = 0;
    Relayout();
}

// Copies the fields named in the mask except the text, which the callers decode. An insert sizes
// the buffers to the item; a later set overwrites them from the start and keeps their size.
// Setting 4 bytes in a cell that holds 8 leaves the last 4 as they were, and SetItem asserts
// beforehand that the new data is not longer.
void CopyIntoCell(CCell* cell, const CtlListItem& item, bool replaceCounts)
{
    const uint32_t mask = item.fieldMask;
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERT_MSG(!item.dataBytes || item.data, "!dataBytes || data");
        if (replaceCounts)
            cell->data.Assign(static_cast<const uint8_t*>(item.data), item.dataBytes);
        else if (item.dataBytes)
            MemCopy(cell->data.Ptr(), item.data, item.dataBytes);
    }
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERT_MSG(!item.imageCount || item.images, "!imageCount || images");
        if (replaceCounts)
            cell->images.Assign(item.images, item.imageCount);
        else if (item.imageCount)
            MemCopy(cell->images.Ptr(), item.images, item.imageCount * sizeof(uint32_t));
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        cell->flags = item.flags;
    if (mask & CtlListItem::FIELD_PARAM)
        cell->param = item.param;
    if (mask & CtlListItem::FIELD_STYLE) {
        cell->color = item.color;
        cell->style = item.textStyle;
    }
}

// Takes one item per column, so the array must hold Columns() entries. The row's place comes from
// the first item, and without an index the row goes at the end.
void CList::InsertRow(const CtlListItem* items)
{
    ASSERT(items);
    const bool header = Header();
    unsigned insert =
        (items[0].fieldMask & CtlListItem::FIELD_INDEX) ? items[0].index : m_rows.Count();
    // With a header, the header's index can be used just once, while the list is empty. Later rows
    // cannot push the header down.
    ASSERT_MSG(!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rows.Count(),
               "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    // An index past the end appends: 99 in a list of 3 rows becomes 3.
    insert = std::min(insert, m_rows.Count());
    CRow* row = MEM_NEW(CRow);
    m_rows.Insert(insert, row);
    for (unsigned c = 0; c < m_widths.Count(); ++c) {
        ASSERT_MSG(row->cells.Count() < m_widths.Count(),
                   "m_rowArray[msg->index].Count() < m_widths.Count()");
        const CtlListItem& item = items[c];
        CCell* cell = MEM_NEW(CCell);
        cell->fieldMask = item.fieldMask;
        CopyIntoCell(cell, item, true);
        row->cells.Push(cell);
        if ((item.fieldMask & CtlListItem::FIELD_TEXT) && item.text) {
            cell->text.Assign(item.text, StrLen(item.text) + 1);
            StartDecode(cell);
        } else {
            // A cell without text gets an empty string that counts as decoded, so it is measured
            // as a blank line, not as a placeholder. Its decodeId stays 0 and it is not sent for
            // decoding.
            cell->text.Push(0);
            cell->offsetResolved = 0;
        }
    }
    // Keeps the same row selected: with row 2 selected, an insert at 2 or before makes it 3.
    if (m_selection != CTL_LIST_INDEX_NULL && m_selection >= insert)
        ++m_selection;
    // The cell under the pointer may be another one now. The next mouse move sets the hover anew.
    m_hover = CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    UpdateScrollRange();
    Relayout();
}

// Deletes one row with its cells. The parent is told first, while the row can still be read.
// Selection, hover and layout are left to the caller.
void CList::FreeRow(unsigned row)
{
    FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_ROW_REMOVED, row, 0);
    CRow* r = m_rows[row];
    for (unsigned c = 0; c < r->cells.Count(); ++c) {
        DropPending(r->cells[c]);
        MEM_DELETE(r->cells[c]);
    }
    MEM_DELETE(r);
    m_rows.RemoveAt(row);
}

// Removes a row, or the selected one for CTL_LIST_INDEX_NULL; with no selection that does nothing.
// If the selected row goes, the selection passes to a neighbour.
void CList::RemoveRow(uint32_t row)
{
    if (row == CTL_LIST_INDEX_NULL)
        row = m_selection;
    if (row == CTL_LIST_INDEX_NULL)
        return;
    ASSERT_MSG(
        !Header() || row != CTL_LIST_INDEX_HEADER,
        "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    ASSERT_MSG(IsItem(row), "IsItem(index)");
    m_hover = CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    FreeRow(row);
    if (!FrameIsValid(m_frameId))
        return;
    bool notify = false;
    if (m_selection != CTL_LIST_INDEX_NULL) {
        if (m_selection > row) {
            --m_selection;
        } else if (m_selection == row) {
            uint32_t next = CTL_LIST_INDEX_NULL;
            // The row that moved into the gap is tried first, then the ones before it, back to the
            // start. With 5 rows and row 2 removed this tries 2, 1, 0; with the last row 4 removed
            // it begins at 3. The loop after it looks further down if none of these can be
            // selected.
            for (unsigned r = std::min<unsigned>(row + 1, m_rows.Count()); r-- > 0;) {
                if (RowSelectable(r)) {
                    next = r;
                    break;
                }
            }
            for (unsigned r = row; next == CTL_LIST_INDEX_NULL && r < m_rows.Count(); ++r) {
                if (RowSelectable(r))
                    next = r;
            }
            m_selection = next;
            InvalidateRow(next);
            notify = true;
        }
        ASSERT_MSG(m_selection == CTL_LIST_INDEX_NULL || m_selection <= m_rows.Count(),
                   "m_selection <= count");
    }
    UpdateScrollRange();
    Relayout();
    // Sent after the layout, so that the parent sees the list in its new state. A selection that
    // merely shifted with its row is not reported.
    if (notify)
        FrameNotifyParent(m_frameId, CTL_LIST_NOTIFY_SELECTION, m_selection, 0);
}

// Removes the data rows and keeps the header. The selection is cleared without a selection
// notification; the parent hears of the rows one by one from FreeRow.
void CList::Clear()
{
    const unsigned header = HeaderRows();
    while (m_rows.Count() > header) {
        FreeRow(m_rows.Count() - 1);
        if (!FrameIsValid(m_frameId))
            return;
    }
    m_selection = CTL_LIST_INDEX_NULL;
    m_hover = CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    m_firstRow = 0;
    if (const uint32_t bar = ScrollBar())
        CtlScrollSetRange(bar, 0, 0);
    Relayout();
}

// Both indexes must exist, and dst is the row's place after the move: in A B C D, moving 0 to 2
// gives B C A D.
void CList::MoveRow(uint32_t src, uint32_t dst)
{
    ASSERT_MSG(IsItem(src), "IsItem(msg.srcIndex)");
    ASSERT_MSG(IsItem(dst), "IsItem(msg.dstIndex)");
    if (Header()) {
        ASSERT_MSG(src != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
        ASSERT_MSG(dst != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    }
    CRow* row = m_rows[src];
    m_rows.RemoveAt(src);
    m_rows.Insert(dst, row);
    // The selection stays with its row. If B at 1 is selected in that example, src lies before it
    // and dst behind it, so it drops to 0.
    if (m_selection == src)
        m_selection = dst;
    else if (m_selection != CTL_LIST_INDEX_NULL && src < m_selection && dst >= m_selection)
        --m_selection;
    else if (m_selection != CTL_LIST_INDEX_NULL && src > m_selection && dst <= m_selection)
        ++m_selection;
    m_hover = CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // The cells keep their measured sizes, so drawing again is enough.
    Redraw();
}

// Changes the fields named in the mask of an existing cell. In a list with one column the item's
// column is ignored. Data and images cannot grow beyond what the cell was inserted with.
void CList::SetItem(const CtlListItem* item)
{
    ASSERT_MSG(item->index < m_rows.Count(), "msg.index < m_rowArray.Count()");
    const unsigned column = Columns() == 1 ? 0 : item->column;
    ASSERT_MSG(column < m_rows[item->index]->cells.Count(), "column < m_widths.Count()");
    CCell* cell = m_rows[item->index]->cells[column];
    if (item->fieldMask & CtlListItem::FIELD_DATA)
        ASSERT_MSG(item->dataBytes <= cell->data.Count(), "msg.dataBytes <= ptr->dataBytes");
    if (item->fieldMask & CtlListItem::FIELD_IMAGES)
        ASSERT_MSG(item->imageCount <= cell->images.Count(), "msg.imageCount <= ptr->imageCount");
    cell->fieldMask = item->fieldMask;
    CopyIntoCell(cell, *item, false);
    cell->state &= ~LIST_CELL_MEASURED;
    if ((item->fieldMask & CtlListItem::FIELD_TEXT) && item->text) {
        // Has to come before offsetResolved and decodeId are overwritten, since DropPending finds
        // the old request through them.
        DropPending(cell);
        cell->offsetResolved = 0;
        cell->text.Assign(item->text, StrLen(item->text) + 1);
        cell->offsetResolved = LIST_NOT_DECODED;
        cell->decodeId = 0;
        StartDecode(cell);
    }
    Relayout();
}

// Reads the fields named in the mask into the caller's buffers. CTL_LIST_INDEX_NULL asks for the
// selected row, and the index then returns which row it was, or null if there is none. Image and
// data counts go in as the room available and come back as the number copied.
void CList::GetItem(CtlListItem* item)
{
    uint32_t row = item->index;
    if (row == CTL_LIST_INDEX_NULL) {
        row = m_selection;
        item->index = row;
    }
    if (!IsItem(row)) {
        item->index = CTL_LIST_INDEX_NULL;
        return;
    }
    const unsigned column = Columns() == 1 ? 0 : item->column;
    ASSERT_MSG(column < m_rows[row]->cells.Count(), "column < m_widths.Count()");
    const CCell* cell = m_rows[row]->cells[column];
    const uint32_t mask = item->fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        ASSERT_MSG(item->text, "text");
        // Gives the shown text, which is empty while the cell waits for its decode.
        StrCopy(item->text, cell->Shown(), item->textChars);
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        item->flags = cell->flags;
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERT_MSG(!item->imageCount || item->images, "!imageCount || images");
        item->imageCount = std::min(item->imageCount, cell->images.Count());
        if (item->imageCount)
            MemCopy(item->images, cell->images.Ptr(), item->imageCount * sizeof(uint32_t));
    }
    if (mask & CtlListItem::FIELD_DATA) {
        ASSERT_MSG(!item->dataBytes || item->data, "!dataBytes || data");
        item->dataBytes = std::min(item->dataBytes, cell->data.Count());
        if (item->dataBytes)
            MemCopy(item->data, cell->data.Ptr(), item->dataBytes);
    }
    if (mask & CtlListItem::FIELD_PARAM)
        item->param = cell->param;
    if (mask & CtlListItem::FIELD_STYLE) {
        item->color = cell->color;
        item->textStyle = cell->style;
    }
}

// Finds the first data row whose cell matches every field in the mask, and leaves the index null
// if there is none.
void CList::FindRow(CtlListItem* item)
{
    const unsigned column = Columns() == 1 ? 0 : item->column;
    ASSERT_MSG(column < m_widths.Count(), "column < m_widths.Count()");
    const uint32_t mask = item->fieldMask;
    item->index = CTL_LIST_INDEX_NULL;
    for (unsigned r = HeaderRows(); r < m_rows.Count(); ++r) {
        const CCell* cell = m_rows[r]->cells[column];
        // Compares the coded string at the start of the buffer, not the shown text. Cells still
        // waiting for their decode do not match.
        if ((mask & CtlListItem::FIELD_TEXT) &&
            (!cell->Decoded() || !item->text || StrCmp(cell->text.Ptr(), item->text) != 0))
            continue;
        // Matches on the leading bytes: 4 bytes asked for also match a cell that holds 8 and
        // starts with them, and a length of 0 matches any cell. Images are compared in the same
        // way.
        if ((mask & CtlListItem::FIELD_DATA) &&
            (item->dataBytes > cell->data.Count() ||
             (item->dataBytes && MemCmp(cell->data.Ptr(), item->data, item->dataBytes) != 0)))
            continue;
        if ((mask & CtlListItem::FIELD_IMAGES) &&
            (item->imageCount > cell->images.Count() ||
             (item->imageCount &&
              MemCmp(cell->images.Ptr(), item->images, item->imageCount * sizeof(uint32_t)) != 0)))
            continue;
        if ((mask & CtlListItem::FIELD_FLAGS) && cell->flags != item->flags)
            continue;
        if ((mask & CtlListItem::FIELD_PARAM) && cell->param != item->param)
            continue;
        if ((mask & CtlListItem::FIELD_STYLE) &&
            (cell->color != item->color || cell->style != item->textStyle))
            continue;
        item->index = r;
        return;
    }
}

// Moves the selection to the next selectable row, passing over the others. Without a selection,
// down starts at the first row and up at the last. If no row is found, the selection stays and is
// reported again.
void KeyDown(CList* list, uint32_t key)
{
    uint32_t row = list->m_selection;
    const unsigned count = list->m_rows.Count();
    if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
        for (unsigned r = row == CTL_LIST_INDEX_NULL ? 0 : row + 1; r < count; ++r) {
            if (list->RowSelectable(r)) {
                row = r;
                break;
            }
        }
    } else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT) {
        for (unsigned r = row == CTL_LIST_INDEX_NULL ? count : row; r-- > 0;) {
            if (list->RowSelectable(r)) {
                row = r;
                break;
            }
        }
    }
    list->SelectRow(row, true);
}

void ButtonDown(CList* list, const FrameMouseRec* rec)
{
    // Kept in a local because the list may be gone after SelectRow, and the frame test must not
    // read it.
    const uint32_t frameId = list->m_frameId;
    const FramePoint point{rec->x, rec->y};
    const CtlListHit hit = list->HitTest(point);
    if (hit.row == CTL_LIST_INDEX_NULL)
        return;
    const CCell* cell = list->m_rows[hit.row]->cells[hit.column];
    if (!cell->Selectable() || (list->Header() && hit.row == 0))
        return;
    list->SelectRow(hit.row, true);
    if (!FrameIsValid(frameId) || !list->IsItem(hit.row))
        return;
    // The cell is fetched again, as the parent may have replaced it while handling the selection.
    cell = list->m_rows[hit.row]->cells[hit.column];
    // The second press of a double click is reported as such in place of a click.
    if (rec->button == 0 && (rec->doubleClick & 1)) {
        CtlListCellRec data{hit.row, hit.column, list->ToParent(point)};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, hit.row, uintptr_t(&data));
    } else if (rec->buttonState == 1) {
        CtlListClickRec data{hit.row,
                             hit.column,
                             cell->param,
                             list->ToParent(point),
                             FramePoint{point.x - cell->pos.x, point.y - cell->pos.y},
                             FramePoint{list->m_widths[hit.column] * list->m_dims.x, cell->size.y},
                             rec->buttonState,
                             rec->modifiers};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_CLICK, hit.row, uintptr_t(&data));
    }
}

// Reports a drag step or a drop with the row under the pointer. The parent is told even when no
// row is hit, with a null row. The param and cell point are those of the row's first cell,
// whatever column is hit.
void Drag(CList* list, uint32_t notifyId, const FrameDragRec* rec)
{
    const FramePoint point{rec->x, rec->y};
    const CtlListHit hit = list->HitTest(point);
    CtlListDragRec data{hit.row, 0, list->ToParent(point), point, rec};
    if (hit.row != CTL_LIST_INDEX_NULL && list->m_rows[hit.row]->cells.Count()) {
        const CCell* first = list->m_rows[hit.row]->cells[0];
        data.param = first->param;
        data.cellPoint = FramePoint{point.x - first->pos.x, point.y - first->pos.y};
    }
    FrameNotifyParent(list->m_frameId, notifyId, hit.row, uintptr_t(&data));
}

void ScrollNotify(CList* list, uint32_t id, uintptr_t value)
{
    const int64_t first = list->m_firstRow;
    const int64_t visible = list->m_visibleRows;
    // The bar's increasing direction is down the screen, which in a list from the bottom means
    // towards lower rows.
    const int sign = list->FromBottom() ? -1 : 1;
    switch (id) {
        case CTLSCROLL_NOTIFY_LINE_INC:
            list->ScrollTo(first + sign);
            break;
        case CTLSCROLL_NOTIFY_LINE_DEC:
            list->ScrollTo(first - sign);
            break;
        case CTLSCROLL_NOTIFY_PAGE_INC:
            list->ScrollTo(list->FromBottom() ? first - (visible + 1) : first + (visible - 1));
            break;
        case CTLSCROLL_NOTIFY_PAGE_DEC:
            list->ScrollTo(list->FromBottom() ? first + (visible - 1) : first - (visible + 1));
            break;
        case CTLSCROLL_NOTIFY_SET_POS:
            // Turns the mirrored position of SetBarPos back: with 20 rows and a page of 5, bar
            // position 15 gives first row 0.
            if (list->FromBottom())
                list->ScrollTo(int64_t(list->m_rows.Count()) - list->m_pageSize - int64_t(value));
            else
                list->ScrollTo(int64_t(value));
            break;
        default:
            break;
    }
}

} // namespace

// Message entry of the list. Messages that end in break go on to the base proc as well; those that
// return 0 are finished here. After calls that notify the parent, several cases test the frame and
// return at once if it is gone.
int32_t CtlListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a place for the instance pointer only the question for the base proc can be
    // answered.
    if (!hdr->param && hdr->msgId != FRAME_MSG_GET_BASE)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefProc);
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            CList* list =
                (hdr->styles & CTL_LIST_STYLE_OWNER_CELLS) ? MEM_NEW(COwnerList) : MEM_NEW(CList);
            *hdr->param = list;
            // Set before OnCreate, because creating the header row already asks the frame for its
            // styles and metrics.
            list->m_frameId = frameId;
            list->OnCreate(hdr, msg ? *static_cast<void**>(msg) : nullptr);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY:
            CList::Destroy(hdr);
            return FrameCallBaseProc(hdr, msg, out);
        default:
            break;
    }
    // Notifications of the scroll bar while the list is going away.
    if (!*hdr->param)
        return FrameCallBaseProc(hdr, msg, out);

    CList* list = CList::Ptr(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT:
            list->Build(static_cast<const FrameContentBuiltRec*>(msg));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_CREATED:
            if (FrameProc proc = list->Metrics().scrollProc)
                FrameSubclass(list->ScrollBar(), proc, 0);
            break;
        case FRAME_MSG_TEXT_STYLE:
            list->InvalidateAll();
            list->Relayout();
            break;
        case FRAME_MSG_KEY_DOWN:
            KeyDown(list, static_cast<const FrameKeyRec*>(msg)->key);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(list, static_cast<const FrameMouseRec*>(msg));
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            // Without a record the pointer has left, so the parent gets a leave for the last cell
            // and no enter.
            if (!msg)
                list->SetHover(CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL},
                               FramePoint{0, 0});
            break;
        case FRAME_MSG_DRAG_END:
            Drag(list, CTL_LIST_NOTIFY_DRAG_END, static_cast<const FrameDragRec*>(msg));
            break;
        case FRAME_MSG_DRAG_MOVE:
            Drag(list, CTL_LIST_NOTIFY_DRAG_MOVE, static_cast<const FrameDragRec*>(msg));
            break;
        case FRAME_MSG_DROP:
            Drag(list, CTL_LIST_NOTIFY_DROP, static_cast<const FrameDragRec*>(msg));
            break;
        case FRAME_MSG_DRAG_OVER:
            Drag(list, CTL_LIST_NOTIFY_DRAG_OVER, static_cast<const FrameDragRec*>(msg));
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // The hover stays as it is while a button is held, so dragging does not send enter and
            // leave for the cells passed.
            if (!rec->buttonState) {
                const FramePoint point{rec->x, rec->y};
                list->SetHover(list->HitTest(point), point);
            }
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (list->m_selection != CTL_LIST_INDEX_NULL &&
                (rec->button == 0 || rec->button == 2)) {
                // Sent to the list's own frame with a null row, which the release case below
                // replaces by the selection at that moment. Without a selection no release is
                // reported.
                CtlListReleaseRec release{CTL_LIST_INDEX_NULL, FramePoint{rec->x, rec->y}};
                FrameSendMessage(frameId,
                                 rec->button == 0 ? CTL_LIST_MSG_LEFT_RELEASE
                                                  : CTL_LIST_MSG_RIGHT_RELEASE,
                                 &release, nullptr);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_WHEEL: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // One row per message, reversed in a list from the bottom so that the view moves the
            // same way on screen. ScrollTo clamps at both ends.
            int64_t step = rec->button < 1 ? 1 : -1;
            if (list->FromBottom())
                step = -step;
            list->ScrollTo(int64_t(list->m_firstRow) + step);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == LIST_SCROLL_CODE && rec->childId == list->ScrollBar())
                ScrollNotify(list, rec->notifyId, rec->param);
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            list->Layout(size[0], size[1]);
            break;
        }
        // Answers with the size the rows from m_firstRow on would take within the height offered.
        // The width is that of the widest row among them, plus borders and the spacing between
        // columns.
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const CtlListMetrics metrics = list->Metrics();
            list->m_rowSpacing = metrics.rowSpacing;
            const float avail = rec->maxHeight - metrics.bottomBorder - metrics.topBorder;
            float widest = 0, height = 0;
            unsigned stacked = 0;
            const unsigned header = list->HeaderRows();
            for (unsigned i = 0; i + list->m_firstRow < list->m_rows.Count(); ++i) {
                // With a header the first step takes row 0 and later ones go on from the first
                // data row shown: with m_firstRow 3 the rows are 0, 4, 5 and so on.
                const unsigned r = (header && i == 0) ? 0 : i + list->m_firstRow;
                if (header && i > 0 && r >= list->m_rows.Count())
                    break;
                list->MeasureRow(r);
                const CRow* row = list->m_rows[r];
                const float h = row->height + (stacked ? metrics.rowSpacing : 0);
                if (height + h > avail + LIST_FIT_SLACK)
                    break;
                float width = 0;
                for (unsigned c = 0; c < row->cells.Count(); ++c)
                    width += row->cells[c]->size.x;
                widest = std::max(widest, width);
                height += h;
                ++stacked;
            }
            const float columns = float(list->Columns());
            FrameAnswerMeasure(
                msg, FramePoint{widest + std::max(0.0f, columns - 1) * metrics.columnSpacing +
                                    metrics.leftBorder + metrics.rightBorder,
                                height + metrics.bottomBorder + metrics.topBorder});
            break;
        }
        case FRAME_MSG_TEXT_DECODED: {
            const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
            list->Decoded(rec->key, rec->text);
            return 0;
        }
        case FRAME_MSG_FONTS:
            for (unsigned r = 0; r < list->m_rows.Count(); ++r) {
                CRow* row = list->m_rows[r];
                for (unsigned c = 0; c < row->cells.Count(); ++c) {
                    CCell* cell = row->cells[c];
                    // Decodes every coded text again. Cells without coded text have id 0 and are
                    // passed over, since StartDecode would cut their empty string down to nothing.
                    if (cell->decodeId)
                        list->StartDecode(cell);
                }
            }
            list->Relayout();
            break;
        case CTL_LIST_MSG_INSERT_ROW:
            list->InsertRow(static_cast<const CtlListItem*>(msg));
            return 0;
        case CTL_LIST_MSG_CLEAR:
            list->Clear();
            return 0;
        case CTL_LIST_MSG_REMOVE_ROW:
            list->RemoveRow(uint32_t(uintptr_t(msg)));
            return 0;
        // The message holds a row and a column, and a null in either stands for all. With one
        // column the column given is ignored.
        case CTL_LIST_MSG_INVALIDATE_CELL: {
            const auto* cell = static_cast<const uint32_t*>(msg);
            const uint32_t column = list->Columns() == 1 ? 0 : cell[1];
            for (unsigned r = 0; r < list->m_rows.Count(); ++r) {
                if (cell[0] != CTL_LIST_INDEX_NULL && r != cell[0])
                    continue;
                CRow* row = list->m_rows[r];
                for (unsigned c = 0; c < row->cells.Count(); ++c) {
                    if (column == CTL_LIST_INDEX_NULL || c == column)
                        row->cells[c]->state &= ~LIST_CELL_MEASURED;
                }
            }
            list->Relayout();
            return 0;
        }
        case CTL_LIST_MSG_FIND_ROW:
            list->FindRow(static_cast<CtlListItem*>(msg));
            return 0;
        case CTL_LIST_MSG_HIT_TEST:
            *static_cast<CtlListHit*>(out) = list->HitTest(*static_cast<const FramePoint*>(msg));
            return 0;
        case CTL_LIST_MSG_GET_ITEM:
            list->GetItem(static_cast<CtlListItem*>(msg));
            return 0;
        case CTL_LIST_MSG_GET_ROW_COUNT:
            *static_cast<uint32_t*>(out) = list->m_rows.Count();
            return 0;
        case CTL_LIST_MSG_GET_METRICS:
            return 0;
        case CTL_LIST_MSG_GET_FIRST_ROW:
            *static_cast<uint32_t*>(out) = list->m_firstRow;
            return 0;
        case CTL_LIST_MSG_GET_SELECTION:
            *static_cast<uint32_t*>(out) = list->m_selection;
            return 0;
        case CTL_LIST_MSG_LEFT_RELEASE:
        case CTL_LIST_MSG_RIGHT_RELEASE: {
            auto* rec = static_cast<CtlListReleaseRec*>(msg);
            // A null row stands for the selection, and the point is converted to the parent's
            // coordinates.
            CtlListReleaseRec data{rec->row == CTL_LIST_INDEX_NULL ? list->m_selection : rec->row,
                                   list->ToParent(rec->point)};
            FrameNotifyParent(frameId,
                              hdr->msgId == CTL_LIST_MSG_LEFT_RELEASE
                                  ? CTL_LIST_NOTIFY_LEFT_RELEASE
                                  : CTL_LIST_NOTIFY_RIGHT_RELEASE,
                              data.row, uintptr_t(&data));
            return 0;
        }
        case CTL_LIST_MSG_MOVE_ROW: {
            const auto* rows = static_cast<const uint32_t*>(msg);
            list->MoveRow(rows[0], rows[1]);
            return 0;
        }
        // The list takes its own duplicate, so the caller keeps and closes its handle. A null
        // handle removes the images but not the indent reserved for them.
        case CTL_LIST_MSG_SET_IMAGE_LIST: {
            auto imageList = static_cast<HFrameImageList>(msg);
            if (list->m_imageList)
                HandleClose(list->m_imageList);
            list->m_imageList = imageList ? HandleDuplicate(imageList) : nullptr;
            list->Redraw();
            return 0;
        }
        case CTL_LIST_MSG_SET_ITEM:
            list->SetItem(static_cast<const CtlListItem*>(msg));
            return 0;
        case CTL_LIST_MSG_SCROLL_TO: {
            const uint32_t row = uint32_t(uintptr_t(msg));
            ASSERT_MSG(row < list->m_rows.Count(), "index < m_rowArray.Count()");
            list->ScrollTo(row);
            return 0;
        }
        case CTL_LIST_MSG_SET_SCROLL_PROC:
            ASSERT_MSG(msg, "scroll");
            FrameSubclass(list->ScrollBar(), reinterpret_cast<FrameProc>(msg), 0);
            return 0;
        case CTL_LIST_MSG_SELECT: {
            const uint32_t row = uint32_t(uintptr_t(msg));
            ASSERT_MSG(row == CTL_LIST_INDEX_NULL || row < list->m_rows.Count(),
                       "index == (unsigned)-1 || index < m_rowArray.Count()");
            // Selecting by message does not notify the parent; key presses and clicks do.
            list->SelectRow(row, false);
            return 0;
        }
        // The drawing used when no proc in front of the list answers. All three states look the
        // same here, apart from what the record carries.
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            const auto* rec = static_cast<const FrameTextRec*>(msg);
            FrameSetLayerText(frameId, rec->text, rec->count, rec->rect, rec->layoutFlags,
                              CTL_TEXT_STYLE_OWN, rec->renderFlags, rec->color, rec->params,
                              rec->models, FRAME_TEXT_LAYER);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void CtlListInsertRow(uint32_t frameId, const CtlListItem* items)
{
    ASSERT(frameId);
    ASSERT(items);
    FrameSendMessage(frameId, CTL_LIST_MSG_INSERT_ROW, const_cast<CtlListItem*>(items), nullptr);
}

void CtlListClear(uint32_t frameId)
{
    CtlSendValue(frameId, CTL_LIST_MSG_CLEAR, 0);
}

// Pass CTL_LIST_INDEX_NULL to remove the selected row.
void CtlListRemoveRow(uint32_t frameId, uint32_t row)
{
    CtlSendValue(frameId, CTL_LIST_MSG_REMOVE_ROW, row);
}

// Call this when a cell's size has changed without the list knowing, as in a list whose parent
// measures the cells. CTL_LIST_INDEX_NULL for row or column stands for all of them.
void CtlListInvalidateCell(uint32_t frameId, uint32_t row, uint32_t column)
{
    ASSERT(frameId);
    uint32_t cell[2] = {row, column};
    FrameSendMessage(frameId, CTL_LIST_MSG_INVALIDATE_CELL, cell, nullptr);
}

// The item is both the pattern and the answer: its index is overwritten with the row found or
// null.
void CtlListFindRow(uint32_t frameId, CtlListItem* item)
{
    ASSERT(frameId);
    ASSERT(item);
    FrameSendMessage(frameId, CTL_LIST_MSG_FIND_ROW, item, nullptr);
}

// The point is in the list's own coordinates. The null hit is passed as the default answer.
CtlListHit CtlListHitTest(uint32_t frameId, FramePoint point)
{
    ASSERT(frameId);
    return FrameAsk<CtlListHit>(frameId, CTL_LIST_MSG_HIT_TEST,
                                CtlListHit{CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL}, &point);
}

void CtlListGetItem(uint32_t frameId, CtlListItem* item)
{
    ASSERT(frameId);
    ASSERT(item);
    FrameSendMessage(frameId, CTL_LIST_MSG_GET_ITEM, item, nullptr);
}

// Includes the header row, if there is one.
uint32_t CtlListGetRowCount(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_LIST_MSG_GET_ROW_COUNT);
}

// Counted without the header, so with a header it is one less than the index that the item calls
// use for the same row.
uint32_t CtlListGetFirstRow(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_LIST_MSG_GET_FIRST_ROW);
}

// Index as the item calls take it, header included, or CTL_LIST_INDEX_NULL.
uint32_t CtlListGetSelection(uint32_t frameId)
{
    return CtlGetValue(frameId, CTL_LIST_MSG_GET_SELECTION);
}

void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex)
{
    ASSERT(frameId);
    uint32_t rows[2] = {srcIndex, dstIndex};
    FrameSendMessage(frameId, CTL_LIST_MSG_MOVE_ROW, rows, nullptr);
}

void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, imageList, nullptr);
}

// The cast only fits the message parameter; SetItem takes the item as const and does not change
// it.
void CtlListSetItem(uint32_t frameId, const CtlListItem* item)
{
    ASSERT(frameId);
    ASSERT(item);
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_ITEM, const_cast<CtlListItem*>(item), nullptr);
}

void CtlListScrollTo(uint32_t frameId, uint32_t row)
{
    CtlSendValue(frameId, CTL_LIST_MSG_SCROLL_TO, row);
}

void CtlListSetScrollProc(uint32_t frameId, FrameProc proc)
{
    ASSERT(frameId);
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_SCROLL_PROC, reinterpret_cast<void*>(proc), nullptr);
}

// CTL_LIST_INDEX_NULL clears the selection, and so does a row that cannot be selected. Other
// indexes must exist.
void CtlListSelect(uint32_t frameId, uint32_t row)
{
    CtlSendValue(frameId, CTL_LIST_MSG_SELECT, row);
}
