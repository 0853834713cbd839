// The start menu bar of the HUD, its popup list of items and the rows of
// that list: a press on the bar (or its toggle) opens the list over or under
// the bar, facing the screen's middle; a row activates its item when it is
// usable, and a row dragged out of the list becomes a desktop icon.
#include "game/ui/game/hud/gmstartmenu.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/text.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <vector>

namespace {

// The bar's art (START_MENU_BAR_ART): four faces of 128 x 27 (normal, hot,
// checked, checked and hot) in a 128 x 128 file.
const unsigned SMBAR_IMAGES = 4;
const GrDims SMBAR_IMAGE_DIMS = {128, 27};
const GrDims SMBAR_ART_DIMS = {128, 128};
const unsigned SMBAR_IMAGE_FORMAT = GR_FORMAT_ARGB4444;
const unsigned SMBAR_IMAGE_STAGE = GR_TEXOP_BLEND_ALPHA;
const float SMBAR_WIDTH = 84, SMBAR_HEIGHT = 21;
// The face art is 128 wide while the bar is 84, so at normal size the picture runs 44 units past
// the edge it is not anchored to. The height does fit: 21 plus an overhang of 3 on both sides
// gives the 27 rows of one face.
const float SMBAR_FACE_WIDTH = 128;
const float SMBAR_FACE_OVERHANG = 3; // above and below, in units of a 21-high bar
const float SMBAR_LABEL_INSET = 9, SMBAR_LABEL_ROOM = 22;
const int32_t SMBAR_TEXT_STYLE = 7;
const uint32_t SMBAR_TEXT_FLAGS = 0x40;
const uint32_t SMBAR_TOOLTIP_TEXT = 842;
const uint32_t SMBAR_TITLE_TEXT = 749;
// Square of the distance the cursor must move before a press counts as a drag: 4 units. The bar
// and the rows share it, so changing it affects both gestures.
const float SMBAR_DRAG_SQUARED = 16;
// How far the list's frame reaches over the bar. With a 21-high bar in the lower half, the frame
// starts at y = 21 - 15 = 6; the 24-unit border on that side then puts the first row at y = 30,
// clear of the bar.
const float SMBAR_POPUP_OVERLAP = 15;

// The popup's border art (START_MENU_POPUP_ART), 3 x 3 sliced.
const GrDims SMPOPUP_ART_DIMS = {128, 128};
const float SMPOPUP_MIN_WIDTH = 180;
// One past the last item number, used as "none". Code that tests a value against START_MENU_ITEMS
// therefore rejects it without a separate check.
const uint32_t SMPOPUP_NO_ITEM = START_MENU_ITEMS;
// Only a marker inside SMPOPUP_ORDER. The separator frames get child codes of their own in
// SmPopupCreate.
const uint32_t SMPOPUP_SEPARATOR = 0xFF;
const uint32_t SMPOPUP_CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float SMPOPUP_SEPARATOR_HEIGHT = 6;
const uint32_t SMPOPUP_SEPARATOR_COLOR = 0x80A0A0A0;
// The rows in their order, S a separator (the first at the bottom).
const uint32_t SMPOPUP_ORDER[] = {
    3,  12, 6, SMPOPUP_SEPARATOR, 16, 13, 14, 5, 4, SMPOPUP_SEPARATOR, 10,
    11, 9,  8, SMPOPUP_SEPARATOR, 15, 2,  0,  7, 1};

// Row and bar notifications: a row dropped {item, x, y}, an item chosen,
// the list cancelled.
const uint32_t SM_NOTIFY_DROPPED = 6;
// The same ids climb from row to popup to bar, but the data differs: a row sends none with this
// one, and the popup puts the row's child code, which is the item number, in its place.
const uint32_t SM_NOTIFY_CHOSEN = 7;
const uint32_t SM_NOTIFY_CANCEL = 8;
// The gamepad's actions a row answers.
const uint32_t SMROW_PAD_ENTER = 1, SMROW_PAD_BACK = 2;
const uint32_t SMPOPUP_NOTIFY_GONE = FRAME_NOTIFY_DESTROYED;

// Row children, messages and look.
enum : uint32_t
{
    SMROW_CHILD_ICON = 0,
    SMROW_CHILD_SELECTION = 1,
    SMROW_CHILD_LABEL = 2,
    SMROW_CHILD_KEY = 3,
};
// The message pointer is used as a flag and is not dereferenced: null turns the highlight off, any
// other value turns it on.
const uint32_t SMROW_MSG_HIGHLIGHT = 70;
const float SMROW_HEIGHT = 24, SMROW_ICON = 21, SMROW_LABEL_X = 28;
const int32_t SMROW_TEXT_STYLE = 7;
// The rows' label and key texts take text render flag 16, as the captions do.
const uint32_t SMROW_TEXT_FONT = GR_FONT_SHADOW;
const uint32_t SMROW_SELECTION_COLOR = 0x60FFEAB8;
// 0x2000 has no name on a text and nothing reads it.
const uint32_t SMROW_LABEL_STYLES = CTLTEXT_STYLE_VCENTER | 0x2000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t SMROW_KEY_STYLES = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER |
                                  FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t SMROW_ICON_STYLES = START_MENU_ICON_STYLE_ROW | START_MENU_ICON_STYLE_NO_TIP |
                                   FRAME_STYLE_PARENT_RELAYOUT;

FramePoint SmPoint(const FrameMouseRec* rec)
{
    return FramePoint{rec->x, rec->y};
}

// Left squared so that no root is needed; compare it with squared limits such as
// SMBAR_DRAG_SQUARED.
float SmDistanceSquared(FramePoint a, FramePoint b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// ---------------------------------------------------------------------------
// Bar

HFrameImageList sm_imageList = nullptr;

class CSmBar : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDraw(void* msg) override;
    void OnGetBorder(void* out) override;
    void OnMeasure(void* msg) override;
    void OnMove(void* msg) override;
    void OnMouseMove(void* msg) override;

    FramePoint m_press = {0, 0};
    // Set once a held press has moved far enough, and kept until the button is released or pressed
    // again, so that moving back near the press point does not end the gesture.
    bool m_dragging = false;
    // Which edge the face art is anchored to and which side of the label gets the wider margin.
    // OnMove keeps it up to date.
    bool m_leftHalf = true;
};

// The popup is created with child code 0, so this lookup is the bar's only record of whether the
// list is open; 0 means closed.
uint32_t SmBarPopup(uint32_t bar)
{
    return FrameGetChild(bar, 0);
}

// Creates the list, measures it and places it in the bar's coordinates, where y grows upwards. The
// rows must exist before the measure, and they do, because the popup builds them while it is
// created. If creation fails the bar stays unchecked.
void SmBarOpenPopup(uint32_t bar)
{
    const uint32_t popup =
        FrameCreate(bar, SMPOPUP_CHILD_STYLES, 0, StartMenuPopupProc, nullptr, nullptr);
    if (!popup)
        return;
    FramePoint barPos, barSize, parentSize;
    FrameGetGeometry(bar, &barPos, &barSize, nullptr, nullptr);
    FrameGetGeometry(FrameGetParent(bar), nullptr, &parentSize, nullptr, nullptr);
    const FramePoint size = FrameMeasure(popup, parentSize);
    // A bar in the lower half or exactly at the middle gets the list above it, otherwise below.
    // For a list 300 high under a 21-high bar, y = 15 - 300 = -285, so its top lies at 15, inside
    // the bar. SmPopupSides must decide ties the same way, or the border and art would face the
    // wrong side.
    const float y = parentSize.y / 2 >= barSize.y / 2 + barPos.y ? barSize.y - SMBAR_POPUP_OVERLAP
                                                                 : SMBAR_POPUP_OVERLAP - size.y;
    // Lines up the left edges for a bar in the left half, the right edges otherwise. With an
    // 84-wide bar and a 200-wide list, the right-hand case gives x = 84 - 200 = -116.
    const float x = barSize.x / 2 + barPos.x <= parentSize.x / 2 ? 0 : barSize.x - size.x;
    FrameSetRect(popup, FramePoint{x, y}, size);
    // While the gamepad steers, its focus moves into the list.
    FrameSetGamepadFocus(popup);
    CtlBtnSetChecked(bar, true);
}

// Closing does not touch the checked state here; SmBarOnPopupNotify clears it on the popup's
// destroyed notice, so every way of closing the list ends in the same place.
void SmBarToggle(uint32_t bar)
{
    if (const uint32_t popup = SmBarPopup(bar))
        FrameDestroy(popup);
    else
        SmBarOpenPopup(bar);
}

void SmBarFace(uint32_t bar, const FrameDrawRec& draw, bool leftHalf)
{
    if (!sm_imageList)
        return;
    const bool checked = CtlBtnGetChecked(bar) || CtlBtnIsPushed(bar);
    const bool hot = FrameHasMouseFocus(bar) || FrameHasFocus(bar);
    // Bit 1 is checked, bit 0 is hot, which matches the order of the faces in the art: a checked
    // bar under the mouse takes image 2 + 1 = 3. A button held down counts as checked.
    const unsigned image = (checked ? 2 : 0) + (hot ? 1 : 0);
    const FrameRect& r = draw.rect;
    // Scale against the design height, so the art keeps its proportions: a bar 42 high gives f =
    // 2, a face 256 wide and an overhang of 6.
    const float f = (r.top - r.bottom) / SMBAR_HEIGHT;
    FrameRect face{0, r.bottom - SMBAR_FACE_OVERHANG * f, 0, r.top + SMBAR_FACE_OVERHANG * f};
    if (leftHalf) {
        face.left = r.left;
        face.right = r.left + SMBAR_FACE_WIDTH * f;
    } else {
        face.left = r.right - SMBAR_FACE_WIDTH * f;
        face.right = r.right;
    }
    FrameSetLayerImage(bar, face, sm_imageList, image, draw.layer, draw.modelOut);
}

// Draws the caption with a fixed margin of 9 on one side and up to 22 on the other, the wider one
// being on the left when the bar is in the left half.
void SmBarLabel(uint32_t bar, const FrameTextRec& rec, bool leftHalf)
{
    const FrameRect& r = rec.rect;
    const FramePoint text = FrameMeasureText(bar, rec.text, rec.count, r, rec.layoutFlags,
                                             SMBAR_TEXT_STYLE, SMBAR_TEXT_FLAGS, rec.params);
    // The wide margin gives way when the text is long. In a rectangle from 0 to 84, a text 50 wide
    // leaves 84 - 9 - 50 = 25, so the full 22 is used; a text 60 wide leaves 15, and the margin
    // shrinks to that so the text still fits.
    const float inner = std::min(SMBAR_LABEL_ROOM, r.right - SMBAR_LABEL_INSET - text.x);
    const float left = leftHalf ? inner : SMBAR_LABEL_INSET;
    const float right = leftHalf ? SMBAR_LABEL_INSET : inner;
    FrameSetLayerText(bar, rec.text, rec.count,
                      FrameRect{r.left + left, r.bottom, r.right - right, r.top}, rec.layoutFlags,
                      SMBAR_TEXT_STYLE, rec.renderFlags | SMBAR_TEXT_FLAGS, UI_COLOR_TEXT,
                      rec.params, rec.models, FRAME_TEXT_LAYER);
}

// The bar's end of the notices that start in a row. The popup is destroyed before the parent is
// told, so the parent's handler already finds the list closed.
void SmBarOnPopupNotify(CSmBar* bar, const FrameNotifyRec& rec)
{
    const uint32_t popup = SmBarPopup(bar->m_frameId);
    switch (rec.notifyId) {
        case SMPOPUP_NOTIFY_GONE:
            CtlBtnSetChecked(bar->m_frameId, false);
            return;
        case SM_NOTIFY_DROPPED: {
            const auto* drop = reinterpret_cast<const StartMenuDropRec*>(rec.data);
            if (!drop)
                return;
            // Last of three conversions: the row turned the point into popup coordinates, the
            // popup into bar coordinates, and here it becomes a point in the bar's parent. It is
            // done before the popup is destroyed.
            const FramePoint at = FrameConvertPoint(bar->m_frameId, FramePoint{drop->x, drop->y},
                                                    FrameGetParent(bar->m_frameId));
            // Lives on this stack frame and is passed by address, so the receiver may use it only
            // during the notice and must copy what it wants to keep.
            const StartMenuDropRec out{drop->item, at.x, at.y};
            if (popup)
                FrameDestroy(popup);
            FrameNotifyParent(bar->m_frameId, START_MENU_BAR_NOTIFY_DROP, 0,
                              reinterpret_cast<uintptr_t>(&out));
            return;
        }
        case SM_NOTIFY_CHOSEN: {
            const uint32_t item = uint32_t(rec.data);
            // The enabled state is asked again here instead of relying on the row's colour, which
            // was fixed when the list opened. The range test comes first so that no bad number
            // reaches StartMenuItemIsEnabled.
            if (item >= START_MENU_ITEMS || !StartMenuItemIsEnabled(item))
                return; // a grey row does nothing and the list stays
            if (popup)
                FrameDestroy(popup);
            FrameNotifyParent(bar->m_frameId, START_MENU_BAR_NOTIFY_ACTIVATE, 0, item);
            return;
        }
        case SM_NOTIFY_CANCEL:
            if (popup)
                FrameDestroy(popup);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Popup

class CSmPopup : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnDraw(void* /*msg*/) override { KeepFromBase(); } // the border is all it draws
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;
    void OnGetBorder(void* out) override;

    // The row last lit through SMPOPUP_MSG_HOVER_AT, that is, while dragging from the bar. Rows
    // hovered directly light themselves and do not change this value.
    uint32_t m_highlighted = SMPOPUP_NO_ITEM;
    uint32_t m_separators = 0;
    // Entries may be 0 when a creation failed, or name a frame that is gone, so go through
    // SmPopupForEachShown rather than reading the array directly.
    TArray<uint32_t> m_children; // rows and separators in creation order
};

// The live popup objects. StartMenuPopupItemAt is given only a frame id and finds the object
// through this list, so OnCreate and OnDestroy must stay paired: a popup left in it would be a
// dangling pointer.
std::vector<CSmPopup*>& SmPopups()
{
    static std::vector<CSmPopup*> s_popups;
    return s_popups;
}

CSmPopup* SmPopupFind(uint32_t frame)
{
    for (CSmPopup* popup : SmPopups())
        if (popup->m_frameId == frame)
            return popup;
    return nullptr;
}

// The bar's middle against its parent's: right of it, above it.
void SmPopupSides(uint32_t popup, bool* right, bool* above)
{
    // Both tests are strict, so a bar exactly at the middle counts as left and below. That is the
    // complement of the <= and >= in SmBarOpenPopup; change them together.
    const uint32_t bar = FrameGetParent(popup);
    FramePoint barPos, barSize, parentSize;
    FrameGetGeometry(bar, &barPos, &barSize, nullptr, nullptr);
    FrameGetGeometry(FrameGetParent(bar), nullptr, &parentSize, nullptr, nullptr);
    *right = barSize.x / 2 + barPos.x > parentSize.x / 2;
    *above = parentSize.y / 2 < barSize.y / 2 + barPos.y;
}

// The shown children in creation order.
template <typename F>
void SmPopupForEachShown(const CSmPopup& popup, F f)
{
    // Visits every entry and cannot be stopped early; a caller that wants only the first match
    // needs its own flag, as StartMenuPopupItemAt has.
    for (unsigned i = 0; i < popup.m_children.Count(); ++i) {
        const uint32_t child = popup.m_children[i];
        if (child && FrameIsValid(child) && FrameIsShown(child))
            f(child);
    }
}

// Builds the children once, from the bottom row up. Separators are added whichever items are
// shown, and whether an item is shown is asked only here, so a later change appears when the list
// is next opened.
void SmPopupCreate(CSmPopup* popup)
{
    const uint32_t frame = popup->m_frameId;
    FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
    for (const uint32_t entry : SMPOPUP_ORDER) {
        if (entry == SMPOPUP_SEPARATOR) {
            // Codes count up from 0xFFFFFFF0, well away from the rows, whose codes are their item
            // numbers 0 to 16. The three separators take F0 to F2 at the end; a seventeenth would
            // wrap round to 0 and clash with item 0.
            const uint32_t code = uint32_t(-16) + popup->m_separators++;
            popup->m_children.Push(FrameCreate(frame, SMPOPUP_CHILD_STYLES, code,
                                               StartMenuSeparatorProc, nullptr, nullptr));
        } else if (StartMenuItemIsShown(entry)) {
            // The row gets the address of this local and copies the number in SmRowCreate while
            // FrameCreate runs; the address is no use after that.
            uint32_t item = entry;
            popup->m_children.Push(
                FrameCreate(frame, SMPOPUP_CHILD_STYLES, entry, StartMenuRowProc, &item, nullptr));
        }
    }
}

// Width is that of the widest child but at least 180, height is the sum. With all 17 rows and the
// 3 separators that is 17 * 24 + 3 * 6 = 426.
void SmPopupMeasure(const CSmPopup& popup, FrameMeasureRec* rec)
{
    float width = SMPOPUP_MIN_WIDTH, height = 0;
    SmPopupForEachShown(popup, [&](uint32_t child) {
        const FramePoint size = FrameMeasure(child, FramePoint{rec->maxWidth, rec->maxHeight});
        width = std::max(width, size.x);
        height += size.y;
    });
    FrameAnswerMeasure(rec, FramePoint{width, height});
}

void SmPopupLayout(const CSmPopup& popup)
{
    FramePoint size;
    FrameGetGeometry(popup.m_frameId, nullptr, &size, nullptr, nullptr);
    // y grows upwards, so starting from 0 puts the first entry of SMPOPUP_ORDER at the bottom.
    // Hidden children take no room, just as in SmPopupMeasure, which keeps the two heights equal.
    float y = 0;
    SmPopupForEachShown(popup, [&](uint32_t child) {
        const FramePoint wanted = FrameMeasure(child, FramePoint{size.x, size.y});
        FrameSetRect(child, FramePoint{0, y}, FramePoint{size.x, wanted.y});
        y += wanted.y;
    });
}

// Moves the highlight from the old row to the new one, either of which may be none. The early
// return matters because the bar sends a hover point for each move of a drag, mostly within the
// same row.
void SmPopupHighlight(CSmPopup* popup, uint32_t item)
{
    if (item == popup->m_highlighted)
        return;
    if (popup->m_highlighted != SMPOPUP_NO_ITEM)
        if (const uint32_t row = FrameGetChild(popup->m_frameId, popup->m_highlighted))
            FrameSendMessage(row, SMROW_MSG_HIGHLIGHT, nullptr, nullptr);
    if (item != SMPOPUP_NO_ITEM)
        if (const uint32_t row = FrameGetChild(popup->m_frameId, item))
            FrameSendMessage(row, SMROW_MSG_HIGHLIGHT, reinterpret_cast<void*>(uintptr_t(1)),
                             nullptr);
    popup->m_highlighted = item;
}

// Passes a row's notice on to the bar, adding what only the popup knows: the row's place in the
// bar's coordinates and the item behind its child code.
void SmPopupOnRowNotify(CSmPopup* popup, const FrameNotifyRec& rec)
{
    switch (rec.notifyId) {
        case SM_NOTIFY_DROPPED: {
            const auto* drop = reinterpret_cast<const StartMenuDropRec*>(rec.data);
            if (!drop)
                return;
            const uint32_t bar = FrameGetParent(popup->m_frameId);
            const FramePoint at =
                FrameConvertPoint(popup->m_frameId, FramePoint{drop->x, drop->y}, bar);
            const StartMenuDropRec out{drop->item, at.x, at.y};
            FrameNotifyParent(popup->m_frameId, SM_NOTIFY_DROPPED, 0,
                              reinterpret_cast<uintptr_t>(&out));
            return;
        }
        case SM_NOTIFY_CHOSEN:
            FrameNotifyParent(popup->m_frameId, SM_NOTIFY_CHOSEN, 0, rec.childCode);
            return;
        case SM_NOTIFY_CANCEL:
            FrameNotifyParent(popup->m_frameId, SM_NOTIFY_CANCEL, 0, 0);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Row

class CSmRow : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDraw(void* /*msg*/) override { KeepFromBase(); } // the popup shows through
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseMove(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnChildNotify(void* msg) override;

    // Holds START_MENU_ITEMS, which is no valid item, until SmRowCreate fills it in.
    uint32_t m_item = START_MENU_ITEMS;
    FramePoint m_press = {0, 0};
    bool m_pressed = false;
    bool m_dragging = false;
};

// Creates one text child that takes no mouse input, so presses and hovers over the text go to the
// row. Returns 0 when the frame cannot be created.
uint32_t SmRowText(uint32_t row, uint32_t code, uint32_t styles, const char16_t* coded,
                   uint32_t color)
{
    const uint32_t text = FrameCreate(row, styles, code, CtlTextProc, nullptr, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSetTextStyle(text, SMROW_TEXT_STYLE);
    CtlTextSetFlags(text, SMROW_TEXT_FONT);
    CtlTextSetCoded(text, coded);
    CtlTextSetColor(text, color);
    return text;
}

void SmRowCreate(CSmRow* row, const uint32_t* item)
{
    // The creator must pass a valid item number; the row's text, key, icon and enabled state are
    // all looked up with it.
    ASSERT_MSG(item && *item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    row->m_item = *item;
    const uint32_t frame = row->m_frameId;
    FrameSetGamepadFlags(frame, FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    // Read once and used only for the colours. The row does not follow later changes while the
    // list is open; the bar asks again before it activates anything.
    const bool enabled = StartMenuItemIsEnabled(row->m_item);
    uint32_t iconItem = row->m_item;
    const uint32_t icon = FrameCreate(frame, SMROW_ICON_STYLES, SMROW_CHILD_ICON, StartMenuIconProc,
                                      &iconItem, nullptr);
    FrameSetMouseFlags(icon, 16, 1);
    const uint32_t selection =
        FrameCreate(frame, 0, SMROW_CHILD_SELECTION, StartMenuSeparatorProc, nullptr, nullptr);
    FrameSetDepth(selection, -1);
    FrameSetMouseFlags(selection, 0, UI_CTL_MOUSE_ALL);
    // The user value must not be 0: that is what makes StartMenuSeparatorProc fill the whole frame
    // with this colour instead of drawing a thin line.
    FrameSetUserData(selection, SMROW_SELECTION_COLOR);
    FrameShow(selection, false);
    SmRowText(frame, SMROW_CHILD_LABEL, SMROW_LABEL_STYLES, StartMenuGetText(row->m_item),
              enabled ? UI_COLOR_LABEL : UI_COLOR_DIM);
    // Preset to "no key", so an item for which StartMenuGetKey stores nothing gets no key text.
    // Layout and measure both accept that the child is missing.
    uint32_t key = START_MENU_NO_KEY;
    StartMenuGetKey(row->m_item, nullptr, &key);
    if (key < START_MENU_NO_KEY)
        SmRowText(frame, SMROW_CHILD_KEY, SMROW_KEY_STYLES, ConstKeyGetName(key),
                  enabled ? 0 : UI_COLOR_DIM);
}

void SmRowLayout(const CSmRow& row)
{
    FramePoint size;
    FrameGetGeometry(row.m_frameId, nullptr, &size, nullptr, nullptr);
    const uint32_t icon = FrameGetChild(row.m_frameId, SMROW_CHILD_ICON);
    ASSERT_MSG(icon, "iconFrameId");
    // Centred in height: in a 24-high row the 21-unit icon starts at (24 - 21) / 2 = 1.5.
    FrameSetRect(icon, FramePoint{0, (size.y - SMROW_ICON) / 2},
                 FramePoint{SMROW_ICON, SMROW_ICON});
    const uint32_t label = FrameGetChild(row.m_frameId, SMROW_CHILD_LABEL);
    ASSERT_MSG(label, "labelFrameId");
    FrameSetRect(label, FramePoint{SMROW_LABEL_X, 0},
                 FramePoint{std::max(size.x - SMROW_LABEL_X, 0.0f), SMROW_HEIGHT});
    if (const uint32_t selection = FrameGetChild(row.m_frameId, SMROW_CHILD_SELECTION))
        FrameSetRect(selection, FramePoint{0, 0}, size);
    if (const uint32_t key = FrameGetChild(row.m_frameId, SMROW_CHILD_KEY)) {
        const FramePoint k = FrameMeasure(key, size);
        // Short key names are centred in a column 26 wide at the right end, so they line up from
        // row to row; longer ones end 4 units before the edge. In a row 180 wide, a key 10 wide
        // starts at 180 - 13 - 5 = 162 and one 30 wide at 180 - 30 - 4 = 146.
        const float x = k.x <= 26 ? size.x - 13 - k.x / 2 : size.x - k.x - 4;
        FrameSetRect(key, FramePoint{x, 0}, FramePoint{k.x, size.y});
    }
}

void SmRowMeasure(const CSmRow& row, FrameMeasureRec* rec)
{
    const FramePoint within{rec->maxWidth, rec->maxHeight};
    // 24 + 4 = 28, the same as SMROW_LABEL_X where SmRowLayout puts the label; the two must change
    // together.
    float width = SMROW_HEIGHT + 4;
    if (const uint32_t label = FrameGetChild(row.m_frameId, SMROW_CHILD_LABEL))
        width += FrameMeasure(label, within).x;
    float key = 0;
    if (const uint32_t keyLabel = FrameGetChild(row.m_frameId, SMROW_CHILD_KEY))
        key = FrameMeasure(keyLabel, within).x;
    // Leaves 4 units between label and key: 26 + 4 for the column, or 4 on both sides of a wide
    // key. A label of 100 with a key of 40 gives 28 + 100 + 48 = 176; the key then starts at 132
    // and the label ends at 128. A row without a key keeps the 30 as well.
    width += key <= 26 ? 30 : key + 8;
    FrameAnswerMeasure(rec, FramePoint{width, SMROW_HEIGHT});
}

// The one place that changes a row's look. Hovering the row, hovering its icon and the popup's
// message during a drag from the bar all end here, so fill and icon stay in step.
void SmRowHighlight(const CSmRow& row, bool on)
{
    const uint32_t selection = FrameGetChild(row.m_frameId, SMROW_CHILD_SELECTION);
    ASSERT_MSG(selection, "selectionFrameId");
    FrameShow(selection, on);
    if (const uint32_t icon = FrameGetChild(row.m_frameId, SMROW_CHILD_ICON))
        FrameSendMessage(icon, START_MENU_ICON_MSG_HIGHLIGHT,
                         reinterpret_cast<void*>(uintptr_t(on)), nullptr);
}

// A row dragged further than a few units out of its place: its icon goes
// with the cursor until it is dropped.
void SmRowMove(CSmRow* row, const FrameMouseRec* rec)
{
    // Starts a drag once per press, and only from a press on this row. A move of (3, 2) gives 13
    // and is still a click; (4, 0) gives 16 and starts the drag.
    if (!row->m_pressed || row->m_dragging || !(rec->buttonState & 1) ||
        SmDistanceSquared(SmPoint(rec), row->m_press) < SMBAR_DRAG_SQUARED)
        return;
    // From here the button's release no longer counts as a click. FRAME_MSG_DRAG_END clears the
    // flag.
    row->m_dragging = true;
    StartMenuIconDragBegin(row->m_frameId, row->m_item, START_MENU_DRAG_ITEM);
}

void CSmBar::OnCreate(void* /*msg*/)
{
    FrameSetMouseFlags(m_frameId, 8, 0);
    UiTipSetText(m_frameId, TextEncodeId(SMBAR_TOOLTIP_TEXT));
}

void CSmBar::OnDraw(void* msg)
{
    const auto* draw = static_cast<const FrameDrawRec*>(msg);
    // The face belongs to element 0 only; drawing it for others too would lay it down more than
    // once.
    if (draw->element == 0)
        SmBarFace(m_frameId, *draw, m_leftHalf);
    KeepFromBase();
}

void CSmBar::OnGetBorder(void* out)
{
    ASSERT_MSG(out, "clientBorder");
    UiCtlSetBorder(out, 0, 0, 0, 0);
    KeepFromBase();
}

void CSmBar::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{SMBAR_WIDTH, SMBAR_HEIGHT});
    KeepFromBase();
}

void CSmBar::OnMove(void* msg)
{
    const float* r = static_cast<const float*>(msg);
    const bool leftHalf = r[0] < r[4] / 2;
    // Redraws only when the bar crosses to the other half, since the face and label depend on the
    // side and not on the exact position.
    if (leftHalf != m_leftHalf) {
        m_leftHalf = leftHalf;
        FrameInvalidateContent(m_frameId);
    }
}

void CSmBar::OnMouseMove(void* msg)
{
    const auto* rec = static_cast<const FrameMouseRec*>(msg);
    const uint32_t popup = SmBarPopup(m_frameId);
    // Supports press, drag and release in one gesture: while the button is held, moves that reach
    // the bar are passed to the list as hover points. Without an open list there is nothing to
    // light and no drag is recorded.
    if (rec && popup && (rec->buttonState & 1) &&
        (m_dragging || SmDistanceSquared(SmPoint(rec), m_press) >= SMBAR_DRAG_SQUARED)) {
        // The popup looks its rows up in its own coordinates, so the point has to be converted
        // first.
        FramePoint at = FrameConvertPoint(m_frameId, SmPoint(rec), popup);
        FrameSendMessage(popup, SMPOPUP_MSG_HOVER_AT, &at, nullptr);
        m_dragging = true;
    }
}

void CSmPopup::OnCreate(void* /*msg*/)
{
    SmPopups().push_back(this);
    SmPopupCreate(this);
    KeepFromBase();
}

void CSmPopup::OnDestroy()
{
    auto& popups = SmPopups();
    popups.erase(std::remove(popups.begin(), popups.end(), this), popups.end());
}

void CSmPopup::OnMeasure(void* msg)
{
    SmPopupMeasure(*this, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

void CSmPopup::OnSize(void* /*msg*/)
{
    SmPopupLayout(*this);
}

void CSmPopup::OnGetBorder(void* out)
{
    bool right = false, above = false;
    SmPopupSides(m_frameId, &right, &above);
    // Margins for a list that opens upwards from a bar in the left half. The wide 24 belongs to
    // the side that overlaps the bar, the 4 to the edge lined up with it; the swaps below move
    // them for the other corners, giving 10, 10, 4, 24 for a bar at the upper right.
    float left = 4, bottom = 24, rightMargin = 10, top = 10;
    if (right)
        std::swap(left, rightMargin);
    if (above)
        std::swap(bottom, top);
    UiCtlSetBorder(out, left, bottom, rightMargin, top);
    KeepFromBase();
}

void CSmRow::OnCreate(void* msg)
{
    SmRowCreate(this, FrameCreateParam<uint32_t>(msg));
    KeepFromBase();
}

void CSmRow::OnSize(void* /*msg*/)
{
    SmRowLayout(*this);
}

void CSmRow::OnMeasure(void* msg)
{
    SmRowMeasure(*this, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

void CSmRow::OnMouseDown(void* msg)
{
    const auto* rec = static_cast<const FrameMouseRec*>(msg);
    // Clearing m_dragging together with setting m_pressed gives each press a fresh start, whatever
    // the last gesture left behind.
    if (rec && rec->button == 0) {
        m_press = SmPoint(rec);
        m_pressed = true;
        m_dragging = false;
    }
    KeepFromBase();
}

void CSmRow::OnMouseMove(void* msg)
{
    if (msg)
        SmRowMove(this, static_cast<const FrameMouseRec*>(msg));
}

void CSmRow::OnMouseHover(void* msg)
{
    SmRowHighlight(*this, msg != nullptr);
}

void CSmRow::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The icon is a child with mouse input of its own, so it reports hovering by notice; without
    // this the row would go dark while the cursor is over its icon.
    if (rec->childCode == SMROW_CHILD_ICON && rec->notifyId == START_MENU_NOTIFY_HOVER)
        SmRowHighlight(*this, rec->param != 0);
    KeepFromBase();
}

} // namespace

int32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The image list is shared by all bars and handled here before anything else, so a message
    // this call takes never reaches code that needs a bar object. While the list is null,
    // SmBarFace draws nothing.
    if (UiCtlClassImageLists(hdr, {{&sm_imageList,
                                    {SMBAR_IMAGE_FORMAT, SMBAR_IMAGE_STAGE, 0, SMBAR_IMAGE_DIMS,
                                     SMBAR_ART_DIMS, START_MENU_BAR_ART, SMBAR_IMAGES}}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // Must run first: it creates the object and the button on which the title and caption
            // are then set.
            const int32_t result = UiCtlBoundProc<CSmBar, UiCtlBtnProc>(hdr, msg, out);
            // The bar shows its name, which is also its title.
            FrameSetTitle(hdr->frameId, TextEncodeId(SMBAR_TITLE_TEXT));
            CtlBtnSetCoded(hdr->frameId, TextEncodeId(SMBAR_TITLE_TEXT));
            return result;
        }
        // Returning without the base call leaves the caption to SmBarLabel alone, so it is not
        // drawn a second time in the button's own place.
        case CTLBTN_MSG_DRAW_CAPTION:
            SmBarLabel(hdr->frameId, *static_cast<const FrameTextRec*>(msg),
                       UiCtlInstanceOf<CSmBar>(hdr)->m_leftHalf);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            // The button presses first.
            const int32_t result = UiCtlBoundProc<CSmBar, UiCtlBtnProc>(hdr, msg, out);
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            if (rec && rec->button == 0) {
                CSmBar* bar = UiCtlInstanceOf<CSmBar>(hdr);
                SmBarToggle(hdr->frameId);
                bar->m_press = SmPoint(rec);
                bar->m_dragging = false;
            }
            return result;
        }
        case FRAME_MSG_BUTTON_UP: {
            const int32_t result = UiCtlBoundProc<CSmBar, UiCtlBtnProc>(hdr, msg, out);
            CSmBar* bar = UiCtlInstanceOf<CSmBar>(hdr);
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const uint32_t popup = SmBarPopup(hdr->frameId);
            if (rec && rec->button == 0 && bar->m_dragging && popup) {
                FramePoint at = FrameConvertPoint(hdr->frameId, SmPoint(rec), popup);
                FrameSendMessage(popup, SMPOPUP_MSG_PRESS_AT, &at, nullptr);
            }
            bar->m_dragging = false;
            return result;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // Only desktop icons get an answer. A row dragged over the bar has the other drag kind
            // and leaves the result as it was.
            if (rec && rec->result && rec->kind == START_MENU_DRAG_ICON)
                *rec->result = int32_t(START_MENU_DRAG_RESULT_REMOVE);
            return 0;
        }
        case START_MENU_BAR_MSG_TOGGLE:
            SmBarToggle(hdr->frameId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            // A chosen item may take the bar down with its view: answered
            // here, where nothing of the object is touched after it.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Code 0 is the popup, the bar's only child made in this code; other notices go to the
            // button's handling.
            if (rec->childCode == 0) {
                SmBarOnPopupNotify(UiCtlInstanceOf<CSmBar>(hdr), *rec);
                return 0;
            }
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            return UiCtlBoundProc<CSmBar, UiCtlBtnProc>(hdr, msg, out);
    }
}

int32_t StartMenuPopupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = UiCtlBoundProc<CSmPopup, FrameDefProc>(hdr, msg, out);
            CSmPopup* popup = UiCtlInstanceOf<CSmPopup>(hdr);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit 0 stands for the layer the border is drawn in; when it is still valid there is
            // nothing to rebuild.
            if (built->invalidLayers & 1) {
                bool right = false, above = false;
                SmPopupSides(popup->m_frameId, &right, &above);
                // One picture serves all four corners: swapping a pair of edges mirrors it, so
                // that its bar side always meets the bar. OnGetBorder swaps its margins under the
                // same two conditions.
                FrameRect r = built->frameRect;
                if (right)
                    std::swap(r.left, r.right);
                if (above)
                    std::swap(r.bottom, r.top);
                UiCtlDrawBorderArt(popup->m_frameId, r, START_MENU_POPUP_ART, SMPOPUP_ART_DIMS, 0,
                                   nullptr);
            }
            return result;
        }
        case SMPOPUP_MSG_HOVER_AT: {
            CSmPopup* popup = UiCtlInstanceOf<CSmPopup>(hdr);
            // A null point, or one over a separator or outside the rows, clears the highlight.
            SmPopupHighlight(
                popup, msg ? StartMenuPopupItemAt(popup->m_frameId, *static_cast<FramePoint*>(msg))
                           : SMPOPUP_NO_ITEM);
            return 0;
        }
        case SMPOPUP_MSG_PRESS_AT: {
            // The parent may close the popup: nothing of it is touched after.
            const uint32_t item =
                msg ? StartMenuPopupItemAt(hdr->frameId, *static_cast<FramePoint*>(msg))
                    : SMPOPUP_NO_ITEM;
            // Takes the same path as a click on a row, so the bar applies the same checks. A point
            // on no row sends nothing and the list stays open.
            if (item != SMPOPUP_NO_ITEM)
                FrameNotifyParent(hdr->frameId, SM_NOTIFY_CHOSEN, 0, item);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            // A chosen row may close the popup: answered here, where nothing
            // of the object is touched after it.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Rows use their item number as child code, so this lets their notices through and
            // drops those of the separators, whose codes are far higher.
            if (rec->childCode < START_MENU_ITEMS)
                SmPopupOnRowNotify(UiCtlInstanceOf<CSmPopup>(hdr), *rec);
            return 0;
        }
        default:
            return UiCtlBoundProc<CSmPopup, FrameDefProc>(hdr, msg, out);
    }
}

// Finds the item under a point in the popup's coordinates, or SMPOPUP_NO_ITEM when the frame is no
// live popup or the point is on a separator or beside the rows.
uint32_t StartMenuPopupItemAt(uint32_t frame, FramePoint point)
{
    const CSmPopup* popup = SmPopupFind(frame);
    if (!popup)
        return SMPOPUP_NO_ITEM;
    uint32_t found = SMPOPUP_NO_ITEM;
    bool done = false;
    SmPopupForEachShown(*popup, [&](uint32_t child) {
        if (done)
            return;
        FramePoint pos, size;
        FrameGetGeometry(child, &pos, &size, nullptr, nullptr);
        // The upper bounds are exclusive, so neighbours do not both claim their shared edge: with
        // rows at 0 to 24 and 24 to 48, y = 24 belongs to the second.
        if (point.x >= pos.x && point.x < pos.x + size.x && point.y >= pos.y &&
            point.y < pos.y + size.y) {
            const uint32_t code = FrameGetCode(child);
            found = code < START_MENU_ITEMS ? code : SMPOPUP_NO_ITEM;
            done = true;
        }
    });
    return found;
}

int32_t StartMenuRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_BUTTON_UP: {
            // A click chooses the row, which may close its popup: nothing of
            // the object is touched after the notice.
            CSmRow* row = UiCtlInstanceOf<CSmRow>(hdr);
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // Needs a press on this same row. A release that began with a press on the bar is not
            // a click here; it comes in through SMPOPUP_MSG_PRESS_AT instead.
            const bool click = rec && rec->button == 0 && row->m_pressed && !row->m_dragging;
            // Cleared before the notice, because the row may no longer exist when the notice
            // returns.
            row->m_pressed = false;
            if (click)
                FrameNotifyParent(row->m_frameId, SM_NOTIFY_CHOSEN, 0, 0);
            return 0;
        }
        case SMROW_MSG_HIGHLIGHT:
            SmRowHighlight(*UiCtlInstanceOf<CSmRow>(hdr), msg != nullptr);
            return 0;
        case FRAME_MSG_GAMEPAD_FIRST: {
            // The gamepad's enter chooses the row, its back closes the list.
            const auto* pad = static_cast<const FrameGamepadRec*>(msg);
            const uint32_t notify = !pad                            ? 0
                                    : pad->value == SMROW_PAD_ENTER ? SM_NOTIFY_CHOSEN
                                    : pad->value == SMROW_PAD_BACK  ? SM_NOTIFY_CANCEL
                                                                    : 0;
            if (!notify)
                return UiCtlBoundProc<CSmRow, FrameDefProc>(hdr, msg, out);
            // The answer is written first for the same reason: the notice may destroy the list and
            // this row with it.
            FrameAnswerValue<uint32_t>(out, 1);
            FrameNotifyParent(hdr->frameId, notify, 0, 0);
            return 0;
        }
        case FRAME_MSG_DRAG_END: {
            CSmRow* row = UiCtlInstanceOf<CSmRow>(hdr);
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // All the row's own state is reset before the drop is reported, since the bar destroys
            // the popup, and so this row, while handling it.
            row->m_dragging = false;
            row->m_pressed = false;
            StartMenuIconDragEnd(row->m_frameId);
            // A result of 0 means that nothing took the drop, so the list stays open and no icon
            // is made.
            if (rec && rec->resultValue) {
                const FramePoint at = FrameConvertPoint(
                    row->m_frameId,
                    FramePoint{rec->x - START_MENU_ICON_HALF, rec->y - START_MENU_ICON_HALF},
                    FrameGetParent(row->m_frameId));
                const StartMenuDropRec drop{row->m_item, at.x, at.y};
                FrameNotifyParent(row->m_frameId, SM_NOTIFY_DROPPED, 0,
                                  reinterpret_cast<uintptr_t>(&drop));
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CSmRow, FrameDefProc>(hdr, msg, out);
    }
}

// A thin line between groups of rows; in a row, the row's highlight (its
// user value is the colour).
int32_t StartMenuSeparatorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Keeps no object: the frame's user value is its whole state, which lets one procedure serve
    // as both line and highlight.
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            return 0;
        case FRAME_MSG_DRAW:
            return 0;
        case FRAME_MSG_MEASURE: {
            // Width 0 means that a separator never widens the list; SmPopupLayout stretches it to
            // the full width.
            FrameAnswerMeasure(msg, FramePoint{0, SMPOPUP_SEPARATOR_HEIGHT});
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (!(built->invalidLayers & 1))
                return result;
            const FrameRect& r = built->clientRect;
            if (const uint32_t color = FrameGetUserData(hdr->frameId)) {
                FrameSetLayerPattern(hdr->frameId, r, color, 0xFFFFFFFF, 0, nullptr);
            } else {
                // A line one unit thick in the middle, 4 units short of both ends: in a separator
                // 180 by 6 it covers x from 4 to 176 and y from 2.5 to 3.5.
                const float middle = (r.bottom + r.top) / 2;
                FrameSetLayerPattern(
                    hdr->frameId, FrameRect{r.left + 4, middle - 0.5f, r.right - 4, middle + 0.5f},
                    SMPOPUP_SEPARATOR_COLOR, 0xFFFFFFFF, 0, nullptr);
            }
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
