// The key binding page of the options dialog.
#include "game/ui/dialog/dlgoptkeys.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/uinetwait.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cstring>

namespace {

// Edits a table that maps key codes to actions, but shows it from the action's side. OnCreate
// copies the stored table, builds the controls and selects the first action; from then on the
// controls' notifications arrive in OnControl. A click that changes the table refreshes the
// controls and ends in Store, which hands the whole table to the preferences. The controls are
// only views: the bound list is refilled by scanning the table, and the buttons are enabled by
// comparing it with its saved copy and the defaults. CDlgOptKeyTable holds that data and makes no
// frame calls.
const uint32_t DLGOPTKEYS_TEXT_HEADER = 38703;
const uint32_t DLGOPTKEYS_TEXT_ACTIONS = 167;
const uint32_t DLGOPTKEYS_TEXT_BOUND = 169;
const uint32_t DLGOPTKEYS_TEXT_CAPTURE = 168;
const uint32_t DLGOPTKEYS_TEXT_BOUND_TO = 164;
const uint32_t DLGOPTKEYS_TEXT_UNBOUND = 165;
const uint32_t DLGOPTKEYS_TEXT_ASSIGN = 20;
const uint32_t DLGOPTKEYS_TEXT_REMOVE = 21;
// The wrapping texts: bit 0x40000 is a control style bit the text control
// leaves alone.
const uint32_t DLGOPTKEYS_WRAP_STYLES = FRAME_STYLE_PARENT_QUEUE | 0x40000;
const uint32_t DLGOPTKEYS_ITEM_FLAGS = 48;
// Lower bounds for the layout. Two buttons and the smallest gap need 130 * 2 + 6 = 266, so the
// right column is never narrower than that.
const float DLGOPTKEYS_COLUMN_MIN = 162;
const float DLGOPTKEYS_BUTTON_MIN = 130;
const float DLGOPTKEYS_GAP = 6;

// The page exists at most once; its table is the one being edited.
unsigned s_instance;
// Points into the page object, so it is set in OnCreate and must be cleared when the page goes.
CDlgOptKeyTable* s_table;

int DlgoptkeysSort(uint32_t a, uint32_t b)
{
    return CtlTextSelectableSortHandler(a, b) ? 1 : 0;
}

// Declared ahead because the page's constructor passes it to the base class.
FramePoint DlgoptkeysLayout(uint32_t page, FramePoint client, bool place);

// Two choices drive the page: the action selected in the list and the key captured last. Assign
// combines them, while Remove takes its key from the bound list's selection.
class CDlgOptKeys : public CDlgOptPage
{
  public:
    CDlgOptKeys() : CDlgOptPage(DlgoptkeysLayout) {}
    ~CDlgOptKeys() override;
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    void SelectAction(uint32_t action);
    void FillBoundKeys();
    void UpdateState(int32_t key, bool recheck);
    void Store();
    // The child under this code is the scrolling view; the frame list that holds the items is the
    // view's page, so list calls must go there.
    uint32_t ActionList() const { return CtlViewGetPage(Child(DLG_OPT_KEYS_ACTIONS)); }

    CDlgOptKeyTable m_table;
    uint32_t m_action = DLG_OPT_KEYS_FIRST_ACTION;
    // The captured key, or -1 for none; signed so that -1 fails the range test in CanAssign.
    int32_t m_currKey = -1;
};

CDlgOptKeys::~CDlgOptKeys()
{
    ASSERT_MSG(!--s_instance, "!--s_instance");
    // The table dies with this object, so the getter has to return null from here on.
    s_table = nullptr;
}

// The table is opened before the controls are made, because filling the bound list and setting the
// buttons at the end read it.
void CDlgOptKeys::OnCreate(void*)
{
    ASSERT_MSG(!s_instance++, "!s_instance++");
    s_table = &m_table;
    const uint32_t page = m_frameId;
    m_currKey = -1;
    m_table.Open(PrefGetKeys());

    DlgOptMakeHeader(page, DLG_OPT_KEYS_HEADER, DLGOPTKEYS_TEXT_HEADER, u"HeaderText");
    const struct
    {
        uint32_t code, text;
        const char16_t* name;
    } labels[] = {
        {DLG_OPT_KEYS_ACTIONS_TEXT, DLGOPTKEYS_TEXT_ACTIONS, u"TxtActions"},
        {DLG_OPT_KEYS_BOUND_TEXT, DLGOPTKEYS_TEXT_BOUND, u"TxtBound"},
        {DLG_OPT_KEYS_CAPTURE_TEXT, DLGOPTKEYS_TEXT_CAPTURE, u"TxtCapture"},
    };
    for (const auto& label : labels)
        CtlTextSetColor(DlgOptMakeText(page, label.code, 0, TextEncodeId(label.text), label.name),
                        UI_COLOR_LABEL);

    CtlViewCreateRec actions{CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    const uint32_t view = FrameCreate(page, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, DLG_OPT_KEYS_ACTIONS,
                                      UiCtlViewProc, &actions, u"ActionList");
    const uint32_t list = CtlViewGetPage(view);
    // Set before the items are added. Names that are decoded later are put in order by the
    // notification in OnControl.
    CtlFrameListSetSortHandler(list, DlgoptkeysSort);
    // Adds 297 - 128 + 1 = 170 items. The action number serves as the item's code, which is how a
    // notification leads back to the action.
    for (uint32_t action = DLG_OPT_KEYS_FIRST_ACTION; action <= DLG_OPT_KEYS_LAST_ACTION;
         ++action) {
        const uint32_t item = CtlFrameListAddItem(list, CTLSELTEXT_STYLE_ONE_LINE, action,
                                                  CtlTextSelectableProc, nullptr);
        CtlTextSelectableSetCoded(item, ConstKeyGetName(action));
    }
    // Starts with text id 0; SelectAction replaces it below.
    DlgOptMakeText(page, DLG_OPT_KEYS_DESCRIPTION, DLGOPTKEYS_WRAP_STYLES, TextEncodeId(0),
                   u"TxtDescription");
    CtlListCreate bound{1, nullptr, nullptr};
    FrameCreate(page, 0, DLG_OPT_KEYS_BOUND, UiCtlListProc, &bound, u"BoundList");
    CtlTextSetColor(DlgOptMakeText(page, DLG_OPT_KEYS_CAPTURED, DLGOPTKEYS_WRAP_STYLES,
                                   TextEncodeId(UI_TEXT_EMPTY), u"TxtCaptured"),
                    UI_COLOR_LABEL);
    FrameCreate(page, CTL_STYLE_FOCUSABLE, DLG_OPT_KEYS_CAPTURE, DlgKeyCaptureProc, nullptr,
                u"KeyCapture");
    DlgOptMakeButton(page, DLG_OPT_KEYS_ASSIGN, DLGOPTKEYS_TEXT_ASSIGN, u"BtnAssign");
    DlgOptMakeButton(page, DLG_OPT_KEYS_REMOVE, DLGOPTKEYS_TEXT_REMOVE, u"BtnRemove");
    DlgOptMakeDefaultsUndo(page, DLG_OPT_KEYS_DEFAULTS, DLG_OPT_KEYS_UNDO);

    CtlFrameListSelect(list, DLG_OPT_KEYS_FIRST_ACTION);
    // Called directly, so the description and bound keys are filled whether or not the selection
    // above sends a notification.
    SelectAction(DLG_OPT_KEYS_FIRST_ACTION);
    UpdateState(-1, false);
    // The stored table may already differ from the defaults, so this button needs a check at once.
    // Undo needs none: the working table still equals its saved copy.
    FrameEnable(Child(DLG_OPT_KEYS_DEFAULTS), m_table.DiffersFromDefaults() ? 1 : 0);
}

// Sets m_action first, since FillBoundKeys filters by it. The caller must follow with UpdateState,
// because whether the captured key can be assigned also depends on the action.
void CDlgOptKeys::SelectAction(uint32_t action)
{
    m_action = action;
    CtlTextSetCoded(Child(DLG_OPT_KEYS_DESCRIPTION), ConstKeyGetInfo(action));
    FillBoundKeys();
}

// Finds the action's keys by a scan of the whole table, as several keys may trigger one action. If
// entries 65 and 70 both hold 130, selecting action 130 gives two rows, with params 65 and 70.
void CDlgOptKeys::FillBoundKeys()
{
    // Refilling drops the old selection, so Remove stays disabled until a row is selected again.
    FrameEnable(Child(DLG_OPT_KEYS_REMOVE), 0);
    const uint32_t list = Child(DLG_OPT_KEYS_BOUND);
    CtlListClear(list);
    for (uint32_t key = 0; key < PREF_KEYS; ++key) {
        if (m_table.Get(key) != m_action)
            continue;
        CtlListItem item{};
        item.fieldMask =
            CtlListItem::FIELD_TEXT | CtlListItem::FIELD_PARAM | CtlListItem::FIELD_FLAGS;
        item.flags = DLGOPTKEYS_ITEM_FLAGS;
        // The row carries its key code, so removal does not depend on the row's position.
        item.param = key;
        item.text = const_cast<char16_t*>(ConstKeyGetName(key));
        CtlListInsertRow(list, &item);
    }
}

// Takes the key to show as captured, -1 for none. Pass recheck after a change to the table; when
// only the key or action changed, the two table comparisons would give the same results as before.
void CDlgOptKeys::UpdateState(int32_t key, bool recheck)
{
    m_currKey = key;
    if (recheck) {
        FrameEnable(Child(DLG_OPT_KEYS_DEFAULTS), m_table.DiffersFromDefaults() ? 1 : 0);
        FrameEnable(Child(DLG_OPT_KEYS_UNDO), m_table.DiffersFromSaved() ? 1 : 0);
    }
    FrameEnable(Child(DLG_OPT_KEYS_ASSIGN), m_table.CanAssign(key, m_action) ? 1 : 0);
    const uint32_t text = Child(DLG_OPT_KEYS_CAPTURED);
    // The sign is tested first: converted to unsigned, -1 would be a huge index.
    if (key < 0 || uint32_t(key) >= PREF_KEYS) {
        CtlTextSetCoded(text, TextEncodeId(UI_TEXT_EMPTY));
        return;
    }
    // A stored table may name anything: what no key or action is shows unbound.
    const uint32_t bound = m_table.Get(uint32_t(key));
    // A key's own code means unbound. Other values must lie in one of the two ranges, keys below
    // CONST_INPUT_KEYS or actions from CONST_KEY_FIRST up to but excluding CONST_KEY_TERM, before
    // a name is asked for.
    const bool named = bound != uint32_t(key) &&
                       (bound < CONST_INPUT_KEYS ||
                        (bound >= CONST_KEY_FIRST && bound < CONST_KEY_TERM));
    CtlTextSetCoded(text, TextEncode(DLGOPTKEYS_TEXT_BOUND_TO, TEXT_PARAM_CODED_1,
                                     named ? ConstKeyGetName(bound)
                                           : TextEncodeId(DLGOPTKEYS_TEXT_UNBOUND),
                                     TEXT_PARAM_END));
}

// Passes all PREF_KEYS entries, not just the changed one.
void CDlgOptKeys::Store()
{
    PrefSetKeys(PREF_KEYS, m_table.Table());
}

// The first switch deals with the lists and the capture field and returns. The second sees only
// button clicks: a case that changed the table breaks out to Store, one that changed nothing
// returns before it.
void CDlgOptKeys::OnControl(const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case DLG_OPT_KEYS_ACTIONS:
            if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                const uint32_t action = uint32_t(rec.param);
                if (action >= DLG_OPT_KEYS_FIRST_ACTION && action <= DLG_OPT_KEYS_LAST_ACTION) {
                    SelectAction(action);
                    // Keeps the captured key but tests it against the new action. A key that holds
                    // 130 cannot be assigned while 130 is selected, but can be once 131 is.
                    UpdateState(m_currKey, false);
                }
            } else if (const FrameNotifyRec* item = CtlFrameListItemNotify(rec)) {
                // An action's name arrived: keep the list sorted by the names.
                if (item->notifyId == CTLSELTEXT_NOTIFY_DECODED)
                    CtlFrameListSortItem(ActionList(), item->childCode);
            }
            return;
        case DLG_OPT_KEYS_BOUND:
            if (rec.notifyId == CTL_LIST_NOTIFY_SELECTION)
                FrameEnable(Child(DLG_OPT_KEYS_REMOVE),
                            uint32_t(rec.param) != CTL_LIST_INDEX_NULL ? 1 : 0);
            return;
        case DLG_OPT_KEYS_CAPTURE:
            if (rec.notifyId == DLG_KEY_CAPTURE_NOTIFY_KEY)
                UpdateState(int32_t(intptr_t(rec.param)), false);
            return;
        default:
            break;
    }
    if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    switch (rec.childCode) {
        case DLG_OPT_KEYS_ASSIGN:
            // Tested again here because Assign asserts it, and because m_currKey may be -1, which
            // must not be converted to an index.
            if (!m_table.CanAssign(m_currKey, m_action))
                return;
            // Overwrites whatever the key triggered before; other keys of this action keep their
            // binding.
            m_table.Assign(uint32_t(m_currKey), m_action);
            FillBoundKeys();
            // The captured key is used up: the field is emptied and -1 disables Assign until
            // another key is captured.
            CtlEditSetText(Child(DLG_OPT_KEYS_CAPTURE), u"");
            UpdateState(-1, true);
            break;
        case DLG_OPT_KEYS_REMOVE: {
            const uint32_t list = Child(DLG_OPT_KEYS_BOUND);
            CtlListItem item{};
            item.fieldMask = CtlListItem::FIELD_PARAM;
            item.index = CtlListGetSelection(list);
            if (item.index == CTL_LIST_INDEX_NULL)
                return;
            CtlListGetItem(list, &item);
            // The index is tested again after the read, so that param is used only when a row was
            // found.
            if (item.index == CTL_LIST_INDEX_NULL)
                return;
            m_table.Remove(item.param);
            CtlListRemoveRow(list, item.index);
            // The selected row is gone, so there is nothing left to remove until another is
            // picked.
            FrameEnable(Child(DLG_OPT_KEYS_REMOVE), 0);
            // The captured key is kept, but its text is renewed, as it may be the very key just
            // unbound.
            UpdateState(m_currKey, true);
            break;
        }
        case DLG_OPT_KEYS_DEFAULTS:
            m_table.RestoreDefaults();
            FillBoundKeys();
            UpdateState(m_currKey, true);
            break;
        case DLG_OPT_KEYS_UNDO:
            // The saved copy still dates from the opening of the page, so this takes back all
            // changes since then, including a restore of the defaults.
            m_table.Undo();
            FillBoundKeys();
            UpdateState(m_currKey, true);
            break;
        default:
            return;
    }
    Store();
}

// Two columns: actions and description at the left, keys and buttons at the right. Without place
// it only returns the size needed and moves nothing.
FramePoint DlgoptkeysLayout(uint32_t page, FramePoint client, bool place)
{
    const uint32_t header = FrameGetChild(page, DLG_OPT_KEYS_HEADER);
    const float font = header ? FrameGetFontHeight(header) : 16;
    // Half the font height, but at least 6: a font of 16 gives 8, a font of 10 gives 6.
    const float gap = std::max(font / 2, DLGOPTKEYS_GAP);
    auto measure = [&](uint32_t code, float width) {
        const uint32_t child = FrameGetChild(page, code);
        return child ? FrameMeasure(child, FramePoint{width, 100000}) : FramePoint{0, 0};
    };
    float column = DLGOPTKEYS_COLUMN_MIN;
    for (uint32_t code : {DLG_OPT_KEYS_BOUND_TEXT, DLG_OPT_KEYS_CAPTURED, DLG_OPT_KEYS_CAPTURE_TEXT})
        column = std::max(column, measure(code, 100000).x);
    // Room for two buttons side by side: with a gap of 8 that is 268.
    column = std::max(column, DLGOPTKEYS_BUTTON_MIN * 2 + gap);
    const float headerHeight = measure(DLG_OPT_KEYS_HEADER, client.x).y;
    const float rowHeight = std::max(font + 8, 24.0f);
    // With font 16, rows are 24 and the gap is 8, so this is 144 + 40 + 120 + 64 = 368, more than
    // the 12 rows (288) it is compared with below.
    const float rightHeight = 6 * rowHeight + 2.5f * font + 5 * rowHeight + 8 * gap;
    const FramePoint size{std::max(client.x, 2 * column + gap),
                          headerHeight + gap + std::max(rightHeight, 12 * rowHeight)};
    if (!place)
        return size;

    // Takes positions measured from the top and turns them into frame positions, which count up
    // from the bottom: in a client 400 high, top 30 and height 24 give 346. Missing children are
    // skipped.
    auto set = [&](uint32_t code, float x, float top, float w, float h) {
        if (const uint32_t child = FrameGetChild(page, code))
            FrameSetRect(child, FramePoint{x, client.y - top - h}, FramePoint{w, h});
    };
    set(DLG_OPT_KEYS_HEADER, 0, 0, client.x, headerHeight);
    const float top = headerHeight + gap;
    const float leftWidth = std::max(client.x - column - gap, 1.0f);
    const float rightX = client.x - column;
    const float descHeight = 4.5f * font;
    const float bottom = client.y;
    set(DLG_OPT_KEYS_ACTIONS_TEXT, 0, top, leftWidth, rowHeight);
    set(DLG_OPT_KEYS_ACTIONS, 0, top + rowHeight + gap, leftWidth,
        std::max(bottom - top - rowHeight - descHeight - 2 * gap, 1.0f));
    set(DLG_OPT_KEYS_DESCRIPTION, 0, bottom - descHeight, leftWidth, descHeight);

    float y = top;
    set(DLG_OPT_KEYS_BOUND_TEXT, rightX, y, column, rowHeight);
    y += rowHeight + gap;
    const float buttonsHeight = 2 * rowHeight + gap;
    // The space kept for everything under the bound list. Four gaps separate those controls, so
    // two of the six stay free below the last buttons.
    const float fixed = 2 * rowHeight + 2.5f * font + buttonsHeight + 6 * gap;
    // The list takes the height left over, but at least three rows.
    const float listHeight = std::max(bottom - y - fixed, 3 * rowHeight);
    set(DLG_OPT_KEYS_BOUND, rightX, y, column, listHeight);
    y += listHeight + gap;
    set(DLG_OPT_KEYS_CAPTURE_TEXT, rightX, y, column, rowHeight);
    y += rowHeight + gap;
    set(DLG_OPT_KEYS_CAPTURE, rightX, y, column, rowHeight);
    y += rowHeight + gap;
    set(DLG_OPT_KEYS_CAPTURED, rightX, y, column, 2.5f * font);
    y += 2.5f * font + gap;
    // A column of 268 with a gap of 8 gives 130, the minimum button width.
    const float half = (column - gap) / 2;
    set(DLG_OPT_KEYS_ASSIGN, rightX, y, half, rowHeight);
    set(DLG_OPT_KEYS_REMOVE, rightX + half + gap, y, half, rowHeight);
    y += rowHeight + gap;
    set(DLG_OPT_KEYS_DEFAULTS, rightX, y, half, rowHeight);
    set(DLG_OPT_KEYS_UNDO, rightX + half + gap, y, half, rowHeight);
    return size;
}

} // namespace

// Fills the working and the saved copy alike. The source must hold PREF_KEYS entries.
void CDlgOptKeyTable::Open(const uint32_t* current)
{
    ASSERT_MSG(current, "current");
    std::memcpy(m_keys, current, sizeof(m_keys));
    std::memcpy(m_saved, current, sizeof(m_saved));
}

// The range tests come before the lookup, so a key of -1 or past the table never indexes it. A key
// that already triggers the action is refused, as nothing would change.
bool CDlgOptKeyTable::CanAssign(int32_t key, uint32_t action) const
{
    return key >= 0 && uint32_t(key) < PREF_KEYS && uint32_t(key) != DLG_OPT_KEYS_RESERVED &&
           m_keys[key] != action;
}

void CDlgOptKeyTable::Assign(uint32_t key, uint32_t action)
{
    ASSERT_MSG(CanAssign(int32_t(key), action), "CanAssign(key, action)");
    m_keys[key] = action;
}

// Unbinding writes the key's own code; a key past the table is ignored.
void CDlgOptKeyTable::Remove(uint32_t key)
{
    if (key < PREF_KEYS)
        m_keys[key] = key;
}

// Leaves the saved copy alone, so restoring the defaults can itself be undone.
void CDlgOptKeyTable::RestoreDefaults()
{
    const int32_t* defaults = ConstKeyGetDefaultBindings();
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        m_keys[i] = uint32_t(defaults[i]);
}

void CDlgOptKeyTable::Undo()
{
    std::memcpy(m_keys, m_saved, sizeof(m_keys));
}

// Compared entry by entry, with the same conversion from signed values that RestoreDefaults uses.
bool CDlgOptKeyTable::DiffersFromDefaults() const
{
    const int32_t* defaults = ConstKeyGetDefaultBindings();
    for (unsigned i = 0; i < PREF_KEYS; ++i) {
        if (m_keys[i] != uint32_t(defaults[i]))
            return true;
    }
    return false;
}

bool CDlgOptKeyTable::DiffersFromSaved() const
{
    return std::memcmp(m_keys, m_saved, sizeof(m_keys)) != 0;
}

// The result points into the open page, so callers should fetch it anew rather than keep it.
const CDlgOptKeyTable* DlgOptKeysGetTable()
{
    return s_table;
}

int32_t DlgOptKeysProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return DlgOptPageProc<CDlgOptKeys>(hdr, msg, out);
}
