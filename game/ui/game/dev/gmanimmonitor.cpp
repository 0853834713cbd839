// The animation monitor.
#include "game/ui/game/dev/gmanimmonitor.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t GMANIM_HEADER_STYLES = CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT,
               GMANIM_ROW_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t GMANIM_HEADER_COLOR = 0xFF80FFFF, GMANIM_ROW_COLOR = 0xFFFFFFFF;
const uint32_t GMANIM_DIALOG_STYLE = 25;
const char16_t* const GMANIM_HEADERS[4] = {u"Agent", u"Name", u"Sequence", u"Animation"};
const float GMANIM_HEADER_HEIGHT = 20;
const float GMANIM_PLACE_X = 100, GMANIM_PLACE_Y = 200;
const FramePoint GMANIM_SIZE = {600, 300};

// Column x and width as parts of the width.
struct GmanimColumn
{
    float x, width;
};
// Headers and rows both take their columns from here, which is what keeps them lined up. At a
// width of 600 the first three columns cover 0 to 51, 60 to 261 and 270 to 366, with gaps of 9
// between them. The width must not be negative, or the checks below fail.
void GmanimColumns(float w, GmanimColumn out[4])
{
    out[0] = {0, 0.085f * w};
    out[1] = {0.1f * w, 0.335f * w};
    out[2] = {0.45f * w, 0.16f * w};
    out[3] = {0.625f * w, w - 0.61f * w};
    ASSERT_MSG(out[0].width >= 0, "agentSize.x >= 0");
    ASSERT_MSG(out[1].width >= 0, "nameSize.x >= 0");
    ASSERT_MSG(out[2].width >= 0, "sequenceSize.x >= 0");
    ASSERT_MSG(out[3].width >= 0, "animationSize.x >= 0");
}

// Sets a coded text on either kind of text control. A null or malformed text is replaced by the
// empty one, so old content is cleared instead of being left behind.
void GmanimSetText(uint32_t text, const char16_t* coded)
{
    const bool valid = coded && TextValidateCoded(coded);
    FrameSendMessage(text,
                     FrameHasClass(text, CtlTextMlProc) ? uint32_t(CTLTEXTML_MSG_SET_CODED)
                                                        : uint32_t(CTLTEXT_MSG_SET_CODED),
                     const_cast<char16_t*>(valid ? coded : TextEncodeId(UI_TEXT_EMPTY)), nullptr);
}

// Writes one report into a row's four children. It serves both a new row and an update, so a
// column added to the record needs handling only here and in GmanimRowCreate.
void GmanimRowFill(uint32_t row, const GmAnimMonitorRec& rec)
{
    FrameSendMessage(FrameGetChild(row, GM_ANIM_ROW_CHILD_AGENT), CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1,
                                                      rec.agent, TEXT_PARAM_END)),
                     nullptr);
    GmanimSetText(FrameGetChild(row, GM_ANIM_ROW_CHILD_NAME), rec.name);
    GmanimSetText(FrameGetChild(row, GM_ANIM_ROW_CHILD_SEQUENCE), rec.sequence);
    GmanimSetText(FrameGetChild(row, GM_ANIM_ROW_CHILD_ANIMATION), rec.animation);
}

void GmanimRowCreate(uint32_t row)
{
    // The child code is also the column number, and the layout loops depend on it: codes 0 to 3
    // must match the order in GmanimColumns.
    for (uint32_t code = 0; code < 4; ++code) {
        // Only the name gets the markup control; GmanimSetText and the colour message below allow
        // for that.
        const FrameProc proc = code == GM_ANIM_ROW_CHILD_NAME ? CtlTextMlProc : CtlTextProc;
        const uint32_t text = FrameCreate(row, GMANIM_ROW_STYLES, code, proc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
        uint32_t colour = GMANIM_ROW_COLOR;
        FrameSendMessage(text, proc == CtlTextMlProc ? uint32_t(CTLTEXTML_MSG_SET_TEXT_COLOR)
                                                    : uint32_t(CTLTEXT_MSG_SET_COLOR),
                         &colour, nullptr);
    }
}

uint32_t GmanimList(uint32_t monitor)
{
    return FrameGetChild(monitor, GM_ANIM_MONITOR_CHILD_LIST);
}

// Builds the window with its four headers and the list, and leaves it hidden until a report brings
// the first row.
void GmanimMonitorCreate(uint32_t frame)
{
    FrameSubclass(frame, UiCtlDlgProc, GMANIM_DIALOG_STYLE);
    FrameSetTitle(frame, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"Animation Monitor",
                                    TEXT_PARAM_END));
    for (uint32_t code = 0; code < 4; ++code) {
        const uint32_t header = FrameCreate(frame, GMANIM_HEADER_STYLES, code, CtlTextProc, nullptr,
                                            nullptr);
        uint32_t colour = GMANIM_HEADER_COLOR;
        FrameSendMessage(header, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        FrameSendMessage(header, CTLTEXT_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                          GMANIM_HEADERS[code], TEXT_PARAM_END)),
                         nullptr);
    }
    const uint32_t list =
        FrameCreate(frame, 0, GM_ANIM_MONITOR_CHILD_LIST, CtlFrameListProc, nullptr, u"Rows");
    FrameSetMouseFlags(list, 0, UI_CTL_MOUSE_ALL);
    // These two messages drive the monitor: reports add or update rows, and a view that goes takes
    // its row with it.
    FrameRegisterMessage(frame, GM_ANIM_MONITOR_UI_REPORT);
    FrameRegisterMessage(frame, AV_MSG_VIEW_GONE);
    FrameShow(frame, 0);
    // Set after the children are made, so the headers and the list exist when a size message asks
    // for their layout.
    FrameSetRect(frame, FramePoint{GMANIM_PLACE_X, GMANIM_PLACE_Y}, GMANIM_SIZE);
}

void GmanimMonitorLayout(uint32_t frame, FramePoint size)
{
    // With no room below the header line nothing is moved, and the children keep their last
    // places.
    if (size.x <= 0 || size.y <= GMANIM_HEADER_HEIGHT)
        return;
    GmanimColumn columns[4];
    GmanimColumns(size.x, columns);
    // Headers sit along the top edge and the list takes the rest: in an area 300 high the headers
    // start at 280 and the list covers 0 to 280.
    for (uint32_t code = 0; code < 4; ++code)
        FrameSetRect(FrameGetChild(frame, code),
                     FramePoint{columns[code].x, size.y - GMANIM_HEADER_HEIGHT},
                     FramePoint{columns[code].width, GMANIM_HEADER_HEIGHT});
    FrameSetRect(GmanimList(frame), FramePoint{0, 0},
                 FramePoint{size.x, std::max(0.0f, size.y - GMANIM_HEADER_HEIGHT)});
}

} // namespace

// Rows are added to the list under their agent's id, so that id finds the row again. Zero means
// the agent has no row yet.
uint32_t GmAnimMonitorGetRow(uint32_t monitor, uint32_t agent)
{
    return CtlFrameListGetItemFrameId(GmanimList(monitor), agent);
}

namespace {

// A row of the monitor: one agent's texts in the four columns.
class CGmAnimRow : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The record comes as the creation parameter and is used only during this call; later
        // reports reach the row through AnimMonitorRowProc.
        const auto* rec = FrameCreateParam<GmAnimMonitorRec>(msg);
        ASSERT_MSG(rec, "msg.createParam");
        GmanimRowCreate(m_frameId);
        GmanimRowFill(m_frameId, *rec);
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        if (size.x <= 0 || size.y <= 0)
            return;
        GmanimColumn columns[4];
        GmanimColumns(size.x, columns);
        for (uint32_t code = 0; code < 4; ++code)
            FrameSetRect(FrameGetChild(m_frameId, code), FramePoint{columns[code].x, 0},
                         FramePoint{columns[code].width, size.y});
    }

    void OnMeasure(void* msg) override
    {
        // Called before the test below, so the base stays out even when there is no measure to
        // answer.
        KeepFromBase();
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        if (!rec || !rec->size)
            return;
        // Without a usable width limit the row is measured at 400, so that the columns get real
        // widths for their texts to wrap in.
        const float width = rec->maxWidth > 0 ? rec->maxWidth : 400;
        GmanimColumn columns[4];
        GmanimColumns(width, columns);
        // The tallest of the four texts at its own column width sets the height: 16, 32, 16 and 16
        // give 32. If the next report would need only 16, the answer stays 32, so the rows below
        // don't jump about as the texts change.
        float height = 0;
        for (uint32_t code = 0; code < 4; ++code)
            height = std::max(height, FrameMeasure(FrameGetChild(m_frameId, code),
                                                   FramePoint{columns[code].width, 0})
                                          .y);
        // A row never shrinks.
        m_maxHeight = std::max(m_maxHeight, height);
        FrameAnswerMeasure(msg, FramePoint{width, m_maxHeight});
    }

  private:
    float m_maxHeight = 0;
};

// The monitor: hides when closed, shows when a row comes.
class CGmAnimMonitor : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { GmanimMonitorCreate(m_frameId); }

    // Closing only hides the window and vetoes the request, so the rows and the registered
    // messages live on. The monitor keeps recording while hidden and comes back with the next new
    // agent.
    void OnCloseRequest(void* veto) override
    {
        FrameShow(m_frameId, 0);
        if (veto)
            *static_cast<uint32_t*>(veto) = 1;
        KeepFromBase();
    }

    void OnSize(void* msg) override { GmanimMonitorLayout(m_frameId, FrameRectChangedSize(msg)); }
};

} // namespace

int32_t AnimMonitorRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Handled ahead of the bound instance, because filling a row needs only its frame and no
    // member. A report without a record is ignored.
    if (hdr->msgId == GM_ANIM_MONITOR_UI_REPORT) {
        if (msg)
            GmanimRowFill(hdr->frameId, *static_cast<const GmAnimMonitorRec*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CGmAnimRow>(hdr, msg, out);
}

int32_t AnimMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_ANIM_MONITOR_UI_REPORT: {            const auto* rec = static_cast<const GmAnimMonitorRec*>(msg);
            if (!rec)
                return 0;
            // An agent's first report creates its row, which fills itself from the record on
            // creation; later ones are sent on to the row that exists. Only a new row shows the
            // window, so a monitor the user has closed isn't reopened by updates to agents already
            // listed.
            uint32_t row = GmAnimMonitorGetRow(hdr->frameId, rec->agent);
            if (!row) {
                row = CtlFrameListAddItem(GmanimList(hdr->frameId), GMANIM_ROW_STYLES, rec->agent,
                                          AnimMonitorRowProc, const_cast<GmAnimMonitorRec*>(rec));
                FrameShow(hdr->frameId, 1);
            } else {
                FrameSendMessage(row, GM_ANIM_MONITOR_UI_REPORT, msg, nullptr);
            }
            return 0;
        }
        // Removes the agent's row if it has one. The test for an empty list runs either way, so
        // the window hides as soon as no rows are left.
        case AV_MSG_VIEW_GONE: {
            const uint32_t agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
            if (GmAnimMonitorGetRow(hdr->frameId, agent))
                CtlFrameListRemoveItem(GmanimList(hdr->frameId), agent);
            if (CtlFrameListIsEmpty(GmanimList(hdr->frameId)))
                FrameShow(hdr->frameId, 0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CGmAnimMonitor>(hdr, msg, out);
    }
}
