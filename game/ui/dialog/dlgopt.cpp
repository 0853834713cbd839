// The options dialog: the tabbed container of the option pages.
#include "game/ui/dialog/dlgopt.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlproduct.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/dialog/dlgoptgfx.h"
#include "game/ui/dialog/dlgoptkeys.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/dialog/dlgoptsound.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Builds a tabbed dialog from a table of pages and keeps its page choice and window placement.
// OnCreate makes the version line and the tabs, selects a page and puts the window where the
// preference record says. Later messages arrive in DlgOptionsProc: a page change goes to
// OnControl, which records it in s_lastPage and tells the placement handles whether to show, while
// the end of a move or resize goes to OnPlaced, which writes the record the next OnCreate reads.
// The game and the pregame state use separate records, but they share s_lastPage.
const uint32_t DLGOPT_TEXT_VERSION = 1346;
const uint32_t DLGOPT_KEY_ACTION = 141;
const uint32_t DLGOPT_GAMEPAD_FLAGS = 8;
// The version line keeps the dialog's text style, with a shadow.
const uint32_t DLGOPT_VERSION_FONT_FLAGS = GR_FONT_SHADOW;
const uint32_t DLGOPT_TABS_STYLES = CTL_PAGE_STYLE_WRAP;
const uint32_t DLGOPT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t DLGOPT_POSITION_FLAGS = FRAME_PLACE_LEFT | FRAME_PLACE_TOP;
// Used when there is neither a usable saved placement nor a form, and cut down to the screen if
// that is smaller.
const FramePoint DLGOPT_DEFAULT_SIZE{640, 560};

// One tab. The code is given to the page control and, for a scrolling page, also to the single
// list item that holds the page's content.
struct DlgoptPageRow
{
    uint32_t code;
    uint32_t tabText;
    FrameProc proc;
    // True puts the page inside a scrolling view; false makes the page procedure the tab's content
    // directly.
    bool scrolls;
    // Outside the game such a page keeps its tab, but the tab is empty and disabled.
    bool gameOnly;
};

// Tabs are added in this order, so the rows have to stay in the order of the page codes.
const DlgoptPageRow DLGOPT_PAGES[DLG_OPT_PAGES] = {
    {DLG_OPT_PAGE_GENERAL, 38697, DlgOptGeneralProc, true, false},
    {DLG_OPT_PAGE_GRAPHICS, 38700, DlgOptGraphicsProc, true, false},
    {DLG_OPT_PAGE_SOUND, 38701, DlgOptSoundProc, true, false},
    {DLG_OPT_PAGE_KEYS, 38699, DlgOptKeysProc, false, true},
    {DLG_OPT_PAGE_CUSTOMIZE, 38698, DlgOptCustomizeProc, false, true},
};

// The page last chosen by the player in this run.
uint32_t s_lastPage = DLG_OPT_PAGE_GENERAL;

// The placement handles take the word as the message itself (1 show, 0 hide).
void DlgoptBroadcastCustomize(uint32_t page)
{
    const uintptr_t shown = page == DLG_OPT_PAGE_CUSTOMIZE ? 1 : 0;
    FrameBroadcastMessage(UI_MSG_PLACE_SHOW, reinterpret_cast<void*>(shown), nullptr);
}

// A page that has no content here.
int32_t DlgoptEmptyPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Supplies the default procedure as the base and leaves the other messages to it, so a
    // disabled tab never runs the real page's code.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

// Hands the base class no layout function, because the version line and the tabs are placed by
// Layout below.
class CDlgOptions : public CDlgOptPage
{
  public:
    CDlgOptions() : CDlgOptPage(nullptr) {}
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    void OnPlaced();
    void Layout(FramePoint client);

    // The pregame and customize bits, read once on creation. OnControl and OnPlaced depend on them
    // to decide what to remember and where to save.
    uint32_t m_styles = 0;
};

void CDlgOptions::OnCreate(void*)
{
    const uint32_t frameId = m_frameId;
    m_styles = FrameTestStyles(frameId, DLG_OPT_STYLE_PREGAME | DLG_OPT_STYLE_CUSTOMIZE);
    const bool inGame = !(m_styles & DLG_OPT_STYLE_PREGAME);
    FrameSubclass(frameId, UiCtlDlgProc, UI_CTL_DLG_FLAG_CLOSE | UI_CTL_DLG_FLAG_TITLE);
    FrameSetTitle(frameId, TextEncodeId(UI_TEXT_OPTIONS));
    unsigned index = 0;
    uint32_t key = 0;
    // A single enumeration step is made, so at most one key name is shown in the dialog, and an
    // empty text when no key is found.
    FrameSetHotkeyText(frameId, FrameEnumKeyRemap(DLGOPT_KEY_ACTION, &index, &key)
                                    ? ConstKeyGetName(key)
                                    : u"");
    FrameSetGamepadFlags(frameId, DLGOPT_GAMEPAD_FLAGS, 0);

    const uint32_t version =
        FrameCreate(frameId, 0, DLG_OPT_CHILD_VERSION, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(DLGOPT_TEXT_VERSION, TEXT_PARAM_NUMBER_1,
                                                     ProductGetBuild(), TEXT_PARAM_LITERAL_1,
                                                     ProductGetShortName(), TEXT_PARAM_END)),
                    u"VersionText");
    CtlTextSetFlags(version, DLGOPT_VERSION_FONT_FLAGS);

    const uint32_t tabs = FrameCreate(frameId, DLGOPT_TABS_STYLES, DLG_OPT_CHILD_TABS,
                                      UiCtlPageProc, nullptr, u"Tabs");
    // Game-only pages are added even outside the game and then disabled, so a page code means the
    // same tab in both states.
    for (const DlgoptPageRow& row : DLGOPT_PAGES) {
        const bool present = inGame || !row.gameOnly;
        const char16_t* caption = TextEncodeId(row.tabText);
        if (present && row.scrolls) {
            CtlViewCreateRec list{0, CtlFrameListProc, nullptr};
            const uint32_t view = CtlPageAdd(tabs, caption, DLGOPT_VIEW_STYLES, row.code,
                                             UiCtlViewProc, &list);
            CtlFrameListAddItem(CtlViewGetPage(view), 0, row.code, row.proc, nullptr);
        } else {
            CtlPageAdd(tabs, caption, 0, row.code, present ? row.proc : DlgoptEmptyPageProc,
                       nullptr);
        }
        if (!present)
            CtlPageDisable(tabs, row.code);
    }

    // Opening on the customize page is a detour: s_lastPage is neither read nor written here, so
    // the next ordinary opening returns to the player's own choice.
    if (m_styles & DLG_OPT_STYLE_CUSTOMIZE) {
        CtlPageSelect(tabs, DLG_OPT_PAGE_CUSTOMIZE);
        DlgoptBroadcastCustomize(DLG_OPT_PAGE_CUSTOMIZE);
    } else {
        // The remembered page may be disabled now, for example the key page chosen in the game and
        // the dialog then opened outside it. The tab control's own selection stands in that case,
        // which is why the broadcast asks for the current page instead of using s_lastPage.
        if (s_lastPage < DLG_OPT_PAGES && CtlPageIsEnabled(tabs, s_lastPage))
            CtlPageSelect(tabs, s_lastPage);
        DlgoptBroadcastCustomize(uint32_t(CtlPageGetCurrent(tabs)));
    }

    // The saved placement, when the dialog saved it itself; else the form's.
    const unsigned pref = inGame ? DLG_OPT_PREF_WINDOW_GAME : DLG_OPT_PREF_WINDOW_PREGAME;
    // Zeroed so that a record left unfilled has flags 0 and fails the test below.
    PrefWindow window{};
    PrefGetWindow(pref, &window);
    if (DlgOptionsPlacementUsable(window)) {
        // The record holds left, top, right and bottom, while the position is given left, bottom,
        // right and top, hence fourth before second.
        FrameSetPosition(frameId, FramePosition{DLGOPT_POSITION_FLAGS, window.first,
                                                window.fourth, window.third, window.second});
    } else if (!FrameSetForm(frameId, u"UiOptions")) {
        const FramePoint screen = FrameGetScreenSize();
        const FramePoint size{std::min(DLGOPT_DEFAULT_SIZE.x, screen.x),
                              std::min(DLGOPT_DEFAULT_SIZE.y, screen.y)};
        // Centres the window: on a 1920 by 1080 screen the 640 by 560 dialog starts at (640, 260).
        FrameSetRect(frameId, FramePoint{(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
    }
}

void CDlgOptions::OnControl(const FrameNotifyRec& rec)
{
    if (rec.childCode != DLG_OPT_CHILD_TABS || rec.notifyId != CTLPAGE_NOTIFY_SELECTED)
        return;
    const uint32_t page = uint32_t(rec.param);
    // A dialog opened for customizing doesn't record tab changes, even when the player moves on to
    // another tab.
    if (!(m_styles & DLG_OPT_STYLE_CUSTOMIZE))
        s_lastPage = page;
    DlgoptBroadcastCustomize(page);
}

void CDlgOptions::OnPlaced()
{
    FramePoint pos{}, size{}, parentSize{};
    FrameGetGeometry(m_frameId, &pos, &size, &parentSize, nullptr);
    const unsigned pref = (m_styles & DLG_OPT_STYLE_PREGAME) ? DLG_OPT_PREF_WINDOW_PREGAME
                                                             : DLG_OPT_PREF_WINDOW_GAME;
    // The shown bit is read back from the preference and written again, so moving or resizing the
    // dialog changes the rectangle and leaves the visibility as it was.
    PrefSetWindow(pref, DlgOptionsPlacementFromRect(pos, size, parentSize.y,
                                                    PrefGetWindowVisible(pref)));
}

void CDlgOptions::Layout(FramePoint client)
{
    const uint32_t version = FrameGetChild(m_frameId, DLG_OPT_CHILD_VERSION);
    const uint32_t tabs = FrameGetChild(m_frameId, DLG_OPT_CHILD_TABS);
    float versionHeight = 0;
    if (version) {
        versionHeight = FrameMeasure(version, FramePoint{client.x, client.y}).y;
        FrameSetRect(version, FramePoint{0, 0}, FramePoint{client.x, versionHeight});
    }
    if (tabs)
        FrameSetRect(tabs, FramePoint{0, versionHeight},
                     FramePoint{client.x, std::max(client.y - versionHeight, 0.0f)});
}

} // namespace

int32_t DlgOptionsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Saving waits for the end of a drag, so the steps in between don't write the preference.
        case FRAME_MSG_NONCLIENT_MOVE_END:
        case FRAME_MSG_NONCLIENT_SIZE_END:
            return DlgOptPageAfterBase<CDlgOptions>(hdr, msg, out,
                                                    [](CDlgOptions& dialog) { dialog.OnPlaced(); });
        case FRAME_MSG_RECT_CHANGED:
            return DlgOptPageAfterBase<CDlgOptions>(hdr, msg, out, [msg](CDlgOptions& dialog) {
                const FramePoint size = FrameRectChangedSize(msg);
                // An empty size is skipped, since there is no room to lay out the children.
                if (size.x > 0 && size.y > 0)
                    dialog.Layout(size);
            });
        default:
            return DlgOptPageProc<CDlgOptions>(hdr, msg, out);
    }
}

void DlgOptionsRegister()
{
    UiScreenRegister(UI_SCREEN_OPTIONS, DlgOptionsProc);
}

uint32_t DlgOptionsGetLastPage()
{
    return s_lastPage;
}

// Takes effect at the next creation; a dialog already open doesn't change its tab.
void DlgOptionsSetLastPage(uint32_t page)
{
    ASSERT_MSG(page < DLG_OPT_PAGES, "page < DLG_OPT_PAGES");
    s_lastPage = page;
}

PrefWindow DlgOptionsPlacementFromRect(FramePoint pos, FramePoint size, float parentHeight,
                                       bool shown)
{
    // Turns the y-up rectangle into y-down edges. At (100, 50) with size 640 by 560 in a parent
    // 1080 high the record is left 100, top 470, right 740 and bottom 1030, so bottom minus top is
    // the height again.
    PrefWindow window{};
    window.flags = DLG_OPT_PLACEMENT_FLAGS | (shown ? PREF_WINDOW_SHOWN : 0);
    window.first = pos.x;
    window.second = parentHeight - (pos.y + size.y);
    window.third = pos.x + size.x;
    window.fourth = parentHeight - pos.y;
    return window;
}

bool DlgOptionsPlacementUsable(const PrefWindow& window)
{
    // The shown bit is masked out first, so both hidden and shown records pass as long as their
    // other flags match exactly.
    return (window.flags & ~PREF_WINDOW_SHOWN) == DLG_OPT_PLACEMENT_FLAGS;
}
