/*
 * Runs the window of ranked records from request to finished rows. FeatBoardProc hands an offer
 * message to CFeatBoard::Offer, which stores the board number and asks the mission client for the
 * page in front; a later completion message leads to ShowList, which refills one page entry by
 * entry. The rows travel as private messages to FeatPageProc, whose list creates a CFeatEntry for
 * each. The stored board number ties it together: nothing is requested until an offer has set it,
 * and data for another board is dropped.
 */
#include "game/ui/game/feat/featboard.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/mission/missionfeat.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uicolor.h"
#include "game/ui/uigamescreen.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// One past the last valid index, so the range check in Request also covers the state before the
// first offer.
const uint32_t FEAT_BOARD_NONE = FEAT_BOARDS;
const uint32_t FEAT_TIMER_REQUEST = 0;
// Private messages from ShowList to FeatPageProc: add carries a MissionCliFeatEntry pointer as its
// message, clear carries nothing.
const uint32_t FEAT_PAGE_MSG_ADD = 70;
const uint32_t FEAT_PAGE_MSG_CLEAR = 71;
const uint32_t FEAT_TEXT_STYLES =
    CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t FEAT_BAND_COLOR = 0x20FFFFFF;
const uint32_t FEAT_CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t FEAT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// The placements: a band across the top, one centred at the top, the rest.
const uint32_t FEAT_PLACE_TOP_BAND =
    FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
// Like the band, this placement consumes height: the frame placed first takes its share from the
// margins and the next one starts below it, so the order of FramePlace calls is the order on
// screen.
const uint32_t FEAT_PLACE_TOP_CENTRE =
    FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT;
const uint32_t FEAT_PLACE_FILL = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT;

const float FEAT_ROW = 28;
// Each cell step is the child's width plus a gap of 4: 40 for the medal or place, 90 for the
// score. Change the widths in CFeatEntry::Layout together with these.
const float FEAT_CELL_MEDAL = 44;
const float FEAT_CELL_SCORE = 94;
const float FEAT_MARGIN = 20;

// Indexed by board number. Index 0 has no description, and boards 9 and 10 share one text. A new
// board needs an entry here as well as a larger FEAT_BOARDS.
const uint32_t FEAT_DESCRIPTIONS[FEAT_BOARDS] = {CONST_TEXT_NONE, 32475, 32476, 32474, 32477,
                                                 32473,           40966, 40968, 40970, 58567,
                                                 58567,           62388, 97484};
const uint32_t FEAT_TAB_TEXTS[FEAT_PAGES] = {31715, 31843, 58890};
const uint32_t FEAT_HEADING_TEXTS[FEAT_PAGES] = {32232, 32233, 58891};

// Creates a one-line text child in the common text colour. The coded text may be null when the
// caller sets the string afterwards, as the name cell of a row does.
uint32_t FeatCreateText(uint32_t parent, uint32_t code, const char16_t* coded, int32_t style)
{
    const uint32_t text = FrameCreate(parent, FEAT_TEXT_STYLES, code, CtlTextProc,
                                      const_cast<char16_t*>(coded), nullptr);
    FrameSetTextStyle(text, style);
    CtlTextSetColor(text, UI_COLOR_TEXT);
    return text;
}

// One row of a board: place or medal, score and name. Its creation,
// destruction and measure end here; the base procedures never see them.
class CFeatEntry : public UiCtlInstance
{
  public:
    // Builds the children from the entry passed as the create parameter, which must not be null. A
    // row gets either a medal or a place number, never both, and Layout relies on looking up
    // whichever exists.
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* entry = FrameCreateParam<MissionCliFeatEntry>(msg);
        ASSERT_MSG(entry, "entry");
        m_place = entry->index;
        const int32_t style = FeatEntryTextStyle(m_place);
        // Places count from 0: 0 to 2 get a medal, and index 3 is the first to show a number,
        // which reads 4.
        if (m_place > 2) {
            FeatCreateText(
                m_frameId, FEAT_ENTRY_CHILD_PLACE,
                TextEncode(FEAT_TEXT_PLACE, TEXT_PARAM_NUMBER_1, m_place + 1, TEXT_PARAM_END),
                style);
        } else {
            FeatMedalCreate(m_frameId, FEAT_ENTRY_CHILD_MEDAL, m_place);
        }
        FeatCreateText(
            m_frameId, FEAT_ENTRY_CHILD_SCORE,
            TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, entry->score, TEXT_PARAM_END), style);
        const uint32_t name = FeatCreateText(m_frameId, FEAT_ENTRY_CHILD_NAME, nullptr, style);
        CtlTextSetText(name, entry->text ? entry->text : u"");
        // Entries with details show the party's members in their tooltip.
        if (entry->value) {
            // The tooltip gets the three numbers that identify the entry, not the entry itself;
            // FeatDetailProc looks it up again with them when it is created. The category serves
            // as the board and the subKey as the page.
            const FeatDetailKey key{entry->category, entry->subKey, entry->index};
            FrameSetTooltip(m_frameId, 0, FeatDetailProc, const_cast<FeatDetailKey*>(&key),
                            sizeof(key));
        }
        // The band that FeatEntryProc draws depends on m_place, so the content is invalidated once
        // the place is known.
        FrameInvalidateContent(m_frameId);
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        FrameAnswerMeasureRow(msg, FEAT_ROW);
    }

    // The cells; the base runs after it.
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Layout(size.x, size.y);
    }

    // The tooltip opens towards the middle of the screen; the base runs
    // after it.
    void OnMove(void* msg) override
    {
        // Elements 2 and 3 of the message are used as the width and height, so half of each is the
        // row's own centre, which is then converted to the coordinates of frame 0.
        const auto* rect = static_cast<const float*>(msg);
        const FramePoint centre =
            FrameConvertPoint(m_frameId, FramePoint{rect[2] / 2, rect[3] / 2}, 0);
        FramePoint root{0, 0};
        FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
        // A row centred exactly on the middle takes the second branch, the same as one in the left
        // half.
        if (centre.x > root.x / 2)
            FrameSetTooltipPlacement(m_frameId, 2, 4, FramePoint{0, 0});
        else
            FrameSetTooltipPlacement(m_frameId, 4, 2, FramePoint{0, 0});
    }

    // Places the cells from left to right. The medal or place starts at 20, the score at 20 + 44 =
    // 64 and the name at 64 + 94 = 158, which gets the remaining width less the right margin: 222
    // in a row 400 wide.
    void Layout(float width, float height)
    {
        float left = FEAT_MARGIN;
        if (const uint32_t medal = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_MEDAL)) {
            // The medal is centred in its 40-wide cell. A side of 24 in a row 28 high gives x = 20
            // + 8 = 28 and y = 2.
            const float side = m_place == 0 ? 32 : 24;
            FrameSetRect(medal, FramePoint{left + (40 - side) / 2, (height - side) / 2},
                         FramePoint{side, side});
        }
        if (const uint32_t place = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_PLACE))
            FrameSetRect(place, FramePoint{left, 0}, FramePoint{40, height});
        left += FEAT_CELL_MEDAL;
        FrameSetRect(FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_SCORE), FramePoint{left, 0},
                     FramePoint{90, height});
        // The name's width is held at 0 when the row is narrower than the fixed cells and margins,
        // so it cannot turn negative.
        left += FEAT_CELL_SCORE;
        FrameSetRect(FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_NAME), FramePoint{left, 0},
                     FramePoint{std::max(width - left - FEAT_MARGIN, 0.0f), height});
    }

    // Zero-based place from the entry's index; it decides the medal, its size, the text style and
    // the band.
    uint32_t m_place = 0;
};

int32_t FeatEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        // The band goes over the base's layers.
        const int32_t result = UiCtlBoundProc<CFeatEntry>(hdr, msg, out);
        // The band is drawn only when layer bit 0 is being rebuilt. Zero-based even places are the
        // first, third, fifth and so on as displayed.
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        // Even places lie on a faint band: the rows alternate.
        if ((built->invalidLayers & 1) && UiCtlInstanceOf<CFeatEntry>(hdr)->m_place % 2 == 0)
            FrameSetLayerPattern(hdr->frameId, built->clientRect, FEAT_BAND_COLOR, 0xFFFFFFFF, 0,
                                 nullptr);
        return result;
    }
    return UiCtlBoundProc<CFeatEntry>(hdr, msg, out);
}

// The content of one page: its heading over its list of entries.
int32_t FeatPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The page number is stored in the create parameter's pointer value itself, as
            // CFeatBoard::OnCreate packs it, so it must not be dereferenced. Page 0 therefore
            // arrives as a null pointer and is valid.
            const uint32_t page = uint32_t(uintptr_t(msg ? *static_cast<void**>(msg) : nullptr));
            const uint32_t heading =
                FrameCreate(frameId, FEAT_CHILD_STYLES, 0, CtlTextProc,
                            const_cast<char16_t*>(TextEncodeId(
                                page < FEAT_PAGES ? FEAT_HEADING_TEXTS[page] : CONST_TEXT_NONE)),
                            u"Heading");
            FrameSetTextStyle(heading, 8);
            // Child 1 must stay the list: FeatBoardGetList and the add and clear cases below find
            // it by that code.
            FrameCreate(frameId, FEAT_CHILD_STYLES, 1, CtlFrameListProc, nullptr, u"Entries");
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The heading goes first because it consumes height from the margins; the list is then
            // placed in what is left.
            FrameRect margins = FrameRectChangedClient(msg);
            FramePlace(FrameGetChild(frameId, 0), FEAT_PLACE_TOP_BAND, &margins);
            FramePlace(FrameGetChild(frameId, 1), FEAT_PLACE_TOP_CENTRE, &margins);
            break;
        }
        // Measures heading and list in the same order as they are placed, adding up the occupied
        // space within the offered maximum, and answers without the base procedure.
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            FrameRect margins{0, 0, rec->maxWidth, rec->maxHeight};
            FramePoint occupied{0, 0};
            FrameMeasurePlace(FrameGetChild(frameId, 0), FEAT_PLACE_TOP_BAND, &margins, &occupied);
            FrameMeasurePlace(FrameGetChild(frameId, 1), FEAT_PLACE_TOP_BAND, &margins, &occupied);
            FrameAnswerMeasure(msg, occupied);
            return 0;
        }
        // The entry becomes the create parameter of the new row, where CFeatEntry::OnCreate reads
        // it.
        case FEAT_PAGE_MSG_ADD: {
            const auto* entry = static_cast<const MissionCliFeatEntry*>(msg);
            CtlFrameListAddItem(FrameGetChild(frameId, 1), 0, entry->index, FeatEntryProc,
                                const_cast<MissionCliFeatEntry*>(entry));
            FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
            return 0;
        }
        case FEAT_PAGE_MSG_CLEAR:
            CtlFrameListClear(FrameGetChild(frameId, 1));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The board window: a description over tabbed pages of lists, asked of the
// server again while a page is shown. Its creation and destruction end here.
class CFeatBoard : public UiCtlInstance
{
  public:
    // Creates the description and the pages but asks for no data. Should adding a page already
    // report a selection, Request returns at once, since m_board still holds no board.
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, FEAT_CHILD_STYLES, FEAT_CHILD_DESCRIPTION, CtlTextMlProc, nullptr,
                    u"Description");
        const uint32_t pages = FrameCreate(m_frameId, FEAT_CHILD_STYLES, FEAT_CHILD_PAGES,
                                           UiCtlPageProc, nullptr, u"Pages");
        for (uint32_t page = 0; page < FEAT_PAGES; ++page) {
            CtlViewCreateRec content{0, FeatPageProc, reinterpret_cast<void*>(uintptr_t(page))};
            CtlPageAdd(pages, TextEncodeId(FEAT_TAB_TEXTS[page]), FEAT_VIEW_STYLES, page,
                       UiCtlViewProc, &content);
        }
        // Both messages are handled in FeatBoardProc by their numbers, ahead of the bound class.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_OFFER_FEAT_BOARD);
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_FEAT_GROUP_COMPLETE);
    }

    void OnDestroy() override { KeepFromBase(); }

    // Another page chosen: its list is asked for; other notifications go on
    // to the base.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == FEAT_CHILD_PAGES && rec->notifyId == CTLPAGE_NOTIFY_SELECTED) {
            KeepFromBase();
            Request();
        }
    }

    // The request timer: the shown list is asked for again.
    void OnTimer(void*) override
    {
        KeepFromBase();
        Request();
    }

    // A negative answer from the page control counts as page 0, so a request names a page even
    // when none is selected.
    uint32_t CurrentPage() const
    {
        const int32_t page = CtlPageGetCurrent(FrameGetChild(m_frameId, FEAT_CHILD_PAGES));
        return page >= 0 ? uint32_t(page) : 0;
    }

    // Asks for the current page of the stored board and starts the wait again. Killing the timer
    // first counts the 30 seconds from the latest request: a page change after 20 seconds moves
    // the next automatic request to 30 seconds after the change.
    void Request()
    {
        if (m_board >= FEAT_BOARDS)
            return;
        FrameKillTimer(m_frameId, FEAT_TIMER_REQUEST);
        MissionCliFeatRequest(m_board, CurrentPage());
        FrameSetTimer(m_frameId, FEAT_TIMER_REQUEST, FEAT_REQUEST_SECONDS);
    }

    // Switches the window to a board. A number outside the table is logged and leaves the present
    // board and its timer as they are. Without a valid, named agent the title stays unchanged.
    // Rows already shown remain until ShowList replaces them.
    void Offer(uint32_t agent, uint32_t board)
    {
        if (board >= FEAT_BOARDS) {
            LOG_AT(1, "Feat board %u outside the table", board);
            return;
        }
        m_board = board;
        if (agent && AgentIsValid(agent))
            if (const char16_t* name = CharCliAgentGetName(agent))
                FrameSetTitle(m_frameId, name);
        // The description is mark-up text.
        CtlTextMlSetCoded(FrameGetChild(m_frameId, FEAT_CHILD_DESCRIPTION),
                          TextEncodeId(FeatBoardGetDescription(board)));
        Request();
    }

    // Refills one page from the client's data. The page need not be the one in front, but the
    // board must be the current one, because an answer to an earlier request can arrive after
    // another board was offered.
    void ShowList(uint32_t board, uint32_t page)
    {
        if (board != m_board)
            return;
        const uint32_t list = FeatBoardGetList(m_frameId, page);
        if (!list)
            return;
        // The messages go to the list's parent, since that is the frame run by FeatPageProc. The
        // clear comes first, or a repeated answer would append its rows to the old ones.
        const uint32_t content = FrameGetParent(list);
        FrameSendMessage(content, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
        // The number of entries is not known beforehand; the first null entry ends the list.
        for (uint32_t i = 0;; ++i) {
            const MissionCliFeatEntry* entry = MissionCliFeatGetEntry(board, page, i);
            if (!entry)
                break;
            FrameSendMessage(content, FEAT_PAGE_MSG_ADD, const_cast<MissionCliFeatEntry*>(entry),
                             nullptr);
        }
    }

    uint32_t m_board = FEAT_BOARD_NONE;
};

} // namespace

uint32_t FeatBoardGetDescription(uint32_t board)
{
    return board < FEAT_BOARDS ? FEAT_DESCRIPTIONS[board] : CONST_TEXT_NONE;
}

uint32_t FeatBoardGetTabText(uint32_t page)
{
    return page < FEAT_PAGES ? FEAT_TAB_TEXTS[page] : CONST_TEXT_NONE;
}

int32_t FeatEntryTextStyle(uint32_t place)
{
    return place == 0 ? 8 : place <= 2 ? 7 : 0;
}

// Goes from the pages control to the page's view, then to the view's content, then to its child 1.
// A 0 at one step carries through to the result, so callers need only check the end.
uint32_t FeatBoardGetList(uint32_t window, uint32_t page)
{
    const uint32_t pages = FrameGetChild(window, FEAT_CHILD_PAGES);
    const uint32_t view = pages ? CtlPageGetPageFrame(pages, page) : 0;
    const uint32_t content = view ? CtlViewGetPage(view) : 0;
    return content ? FrameGetChild(content, 1) : 0;
}

// A flat medal of a place's colour, standing in for the medal art.
uint32_t FeatMedalCreate(uint32_t parent, uint32_t code, uint32_t place)
{
    // Places beyond the table are clamped to its last colour: place 7 uses index 3. Rows pass only
    // 0 to 2, but the tooltip passes an entry's index as it is.
    static const uint32_t s_colors[4] = {0xFFE0C040, 0xFFC0C0C8, 0xFFC07840, 0xFF808890};
    return UiCtlCreateFill(parent, code, s_colors[std::min(place, 3u)], u"Medal");
}

int32_t FeatBoardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            // The children are placed after the base procedures.
            const int32_t result = UiCtlBoundProc<CFeatBoard>(hdr, msg, out);
            FrameRect margins = FrameRectChangedClient(msg);
            FramePlace(FrameGetChild(hdr->frameId, FEAT_CHILD_DESCRIPTION), FEAT_PLACE_TOP_BAND,
                       &margins);
            // Leaves a gap of one font height under the description before the pages fill the
            // rest.
            FrameMarginsInset(FrameGetFontHeight(hdr->frameId), FRAME_MARGINS_TOP, &margins);
            FramePlace(FrameGetChild(hdr->frameId, FEAT_CHILD_PAGES), FEAT_PLACE_FILL, &margins);
            return result;
        }
        case CHAR_UI_MSG_OFFER_FEAT_BOARD:
            if (msg) {
                // The words are the agent and the board here, but the board and the page in the
                // completion message below. A null message is ignored in both.
                const auto* words = static_cast<const uint32_t*>(msg);
                UiCtlInstanceOf<CFeatBoard>(hdr)->Offer(words[0], words[1]);
            }
            return 0;
        case MISSION_UI_MSG_FEAT_GROUP_COMPLETE:
            if (msg) {
                const auto* words = static_cast<const uint32_t*>(msg);
                UiCtlInstanceOf<CFeatBoard>(hdr)->ShowList(words[0], words[1]);
            }
            return 0;
        default:
            return UiCtlBoundProc<CFeatBoard>(hdr, msg, out);
    }
}

void FeatBoardRegister()
{
    UiScreenRegister(u"FeatBoardProc", FeatBoardProc);
}
