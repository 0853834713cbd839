// The gold display.
#include "game/ui/game/hud/gmgold.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/hud/gmcursor.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Shows a gold amount as platinum and gold numbers with icons, and lets the icons be dragged as a
// source of gold. A set amount or a purse message reaches GoldDisplayProc, which keeps the number
// in CGoldDisplay and runs GoldRefresh to split, colour and show it; OnMeasure and GoldLayout then
// size the row by what is shown. The icons are frames of their own: GoldIconProc starts and ends
// their drags, and the drop result travels from icon to display to the display's parent. All icons
// share one image list, which must be acquired before an icon is made and released once per
// acquire.
const uint32_t GOLD_ART_ICONS = 122674;
const uint32_t GOLD_TEXT_LABEL = 31685;
const uint32_t GOLD_TEXT_TIP_GOLD = 765;
const uint32_t GOLD_TEXT_TIP_PLATINUM = 766;
const uint32_t GOLD_TEXT_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER |
                                  CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_QUEUE |
                                  FRAME_STYLE_PARENT_UPDATE;
// The icons shrink with a low frame but do not grow past this side: a height of 24 gives icons of
// 24, a height of 40 gives 32.
const float GOLD_ICON_MAX = 32;
const float GOLD_GAP = 4;

UiCtlSharedImages s_goldIcons = {
    UiCtlBlendedArt(GR_FORMAT_ARGB4444, {32, 32}, {64, 32}, GOLD_ART_ICONS, 2)};

// Without an inventory of the player's own the purse counts as empty, so its amount reads 0 and
// its icon has nothing to drag.
uint32_t GoldCharacter()
{
    return ItemCliHasOwnInventory() ? ItemCliGetGold() : 0;
}

uint32_t GoldStorage()
{
    return ItemCliHasOwnInventory() ? ItemCliGetGoldStorage() : 0;
}

void GoldShow(uint32_t frameId, uint32_t code, bool show)
{
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameShow(child, show ? 1 : 0);
}

void GoldSetNumber(uint32_t frameId, uint32_t code, uint32_t value, uint32_t color)
{
    if (const uint32_t child = FrameGetChild(frameId, code)) {
        CtlTextSetCoded(child,
                        TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_END));
        CtlTextSetColor(child, color);
    }
}

// Visibility and numbers are set before the frame's rectangle is updated, because measuring and
// layout go by which children are shown and how wide their texts are. The colour is worked out
// anew on each refresh, so a change of purse alone can turn an unchanged amount to the warning
// colour.
void GoldRefresh(uint32_t frameId, uint32_t styles, uint32_t amount)
{
    const GoldDisplayParts parts = GoldDisplaySplit(amount, styles);
    const uint32_t color = GoldDisplayColor(amount, styles, GoldCharacter(), GoldStorage());
    GoldShow(frameId, GOLD_DISPLAY_CHILD_PLATINUM, parts.showPlatinum);
    GoldShow(frameId, GOLD_DISPLAY_CHILD_PLATINUM_ICON, parts.showPlatinum);
    GoldSetNumber(frameId, GOLD_DISPLAY_CHILD_PLATINUM, parts.platinum, color);
    GoldSetNumber(frameId, GOLD_DISPLAY_CHILD_GOLD, parts.gold, color);
    FrameUpdateRect(frameId);
    FrameInvalidate(frameId);
}

// A hidden or absent child measures as zero; that is how OnMeasure leaves out the platinum part
// and the label without looking at the styles.
FramePoint GoldTextSize(uint32_t frameId, uint32_t code)
{
    const uint32_t child = FrameGetChild(frameId, code);
    return child && FrameIsShown(child) ? FrameMeasureUnbounded(child) : FramePoint{0, 0};
}

// Platinum text, platinum icon, a gap, gold text, gold icon, label; from
// the left edge or packed against the right one.
void GoldLayout(uint32_t frameId, uint32_t styles, float width, float height)
{
    const float s = std::min(height, GOLD_ICON_MAX);
    const uint32_t order[] = {GOLD_DISPLAY_CHILD_PLATINUM, GOLD_DISPLAY_CHILD_PLATINUM_ICON,
                              GOLD_DISPLAY_CHILD_GOLD, GOLD_DISPLAY_CHILD_GOLD_ICON,
                              GOLD_DISPLAY_CHILD_LABEL};
    // The widths are gathered in a first pass, since packing against the right edge needs the
    // total before the first child can be placed.
    float widths[5];
    float total = 0;
    for (unsigned i = 0; i < 5; ++i) {
        const uint32_t child = FrameGetChild(frameId, order[i]);
        const bool shown = child && FrameIsShown(child);
        const bool icon = order[i] == GOLD_DISPLAY_CHILD_PLATINUM_ICON ||
                          order[i] == GOLD_DISPLAY_CHILD_GOLD_ICON;
        widths[i] = !shown ? 0 : icon ? s : GoldTextSize(frameId, order[i]).x;
        // The gap belongs to the platinum icon's slot, so it vanishes together with the platinum
        // part.
        if (order[i] == GOLD_DISPLAY_CHILD_PLATINUM_ICON && shown)
            widths[i] += GOLD_GAP;
        total += widths[i];
    }
    // With width 200, height 24, a platinum text of 20 and a gold text of 30, the slots are 20,
    // 28, 30, 24 and 0. They total 102, so the row starts at x = 98 and the gold icon ends exactly
    // at 200. If the total exceeds the width, x is negative and the row runs out on the left.
    float x = (styles & GOLD_DISPLAY_STYLE_LEFT) ? 0 : width - total;
    for (unsigned i = 0; i < 5; ++i) {
        const uint32_t child = FrameGetChild(frameId, order[i]);
        // A zero width marks a missing, hidden or empty child; it takes no room and keeps its
        // former rectangle.
        if (!child || !widths[i])
            continue;
        const bool icon = order[i] == GOLD_DISPLAY_CHILD_PLATINUM_ICON ||
                          order[i] == GOLD_DISPLAY_CHILD_GOLD_ICON;
        // Icons are centred in the height and texts sit one unit lower: height 40 gives icons at y
        // 4 and texts at y 5. The platinum icon is drawn s wide although its slot is wider, which
        // leaves the gap to its right.
        FrameSetRect(child, FramePoint{x, icon ? (height - s) / 2 : (height - s) / 2 + 1},
                     FramePoint{icon ? s : widths[i], s});
        x += widths[i];
    }
}

void GoldCreateChildren(uint32_t frameId, uint32_t styles)
{
    for (uint32_t code : {GOLD_DISPLAY_CHILD_PLATINUM, GOLD_DISPLAY_CHILD_GOLD}) {
        if (const uint32_t text =
                FrameCreate(frameId, GOLD_TEXT_STYLES, code, CtlTextProc, nullptr, nullptr))
            FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    }
    // Only the single style makes a label. Elsewhere the child is absent, and layout and measuring
    // count it as zero.
    if (styles & GOLD_DISPLAY_STYLE_SINGLE) {
        if (const uint32_t label = FrameCreate(frameId, GOLD_TEXT_STYLES, GOLD_DISPLAY_CHILD_LABEL,
                                               CtlTextProc, nullptr, nullptr)) {
            CtlTextSetCoded(label, TextEncodeId(GOLD_TEXT_LABEL));
            CtlTextSetColor(label, UI_COLOR_LABEL);
        }
    }
    // The icons are drag sources of the purse the display shows.
    uint32_t iconStyles = 0;
    // The character's purse wins if both purse styles are set, as in OnCreate and OnPurse. With no
    // purse style, or with dragging turned off, the style stays 0 and GoldIconProc disables the
    // icon.
    if (!(styles & GOLD_DISPLAY_STYLE_NO_DRAG)) {
        if (styles & GOLD_DISPLAY_STYLE_CHARACTER)
            iconStyles = GOLD_ICON_STYLE_DRAG_CHARACTER;
        else if (styles & GOLD_DISPLAY_STYLE_STORAGE)
            iconStyles = GOLD_ICON_STYLE_DRAG_STORAGE;
    }
    GoldIconCreate(frameId, iconStyles, GOLD_DISPLAY_CHILD_PLATINUM_ICON, GOLD_ICON_IMAGE_PLATINUM,
                   nullptr);
    GoldIconCreate(frameId, iconStyles, GOLD_DISPLAY_CHILD_GOLD_ICON, GOLD_ICON_IMAGE_GOLD,
                   nullptr);
}

// Holds the amount on display; the styles are read from the frame at each use instead of being
// kept here, so the two cannot drift apart.
class CGoldDisplay : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // A given amount stays until the next one, or until a message of the display's own purse
    // overwrites it in OnPurse.
    void SetAmount(uint32_t amount)
    {
        m_amount = amount;
        Refresh();
    }
    void OnPurse(uint32_t msgId, const uint32_t* rec);

  private:
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
    void Refresh() { GoldRefresh(m_frameId, Styles(), m_amount); }

    uint32_t m_amount = 0;
};

void CGoldDisplay::OnCreate(void* /*msg*/)
{
    const uint32_t styles = Styles();
    // The two affordability styles exclude each other, since each names a different sum to compare
    // the amount with.
    ASSERT_MSG(!((styles & GOLD_DISPLAY_STYLE_AFFORD) &&
                 (styles & GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE)),
               "!(showAffordability && showAffordabilityWithAccount)");
    // This has to come before the children are made, because GoldIconCreate reads the shared list
    // directly. OnDestroy gives the reference back.
    GoldIconsAcquire();
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    GoldCreateChildren(m_frameId, styles);
    // A purse display starts from the purse's present amount and then follows its messages. With
    // neither style the amount stays 0 until GOLD_DISPLAY_MSG_SET_AMOUNT arrives.
    if (styles & GOLD_DISPLAY_STYLE_CHARACTER) {
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD);
        m_amount = GoldCharacter();
    } else if (styles & GOLD_DISPLAY_STYLE_STORAGE) {
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD_STORAGE);
        m_amount = GoldStorage();
    }
    // A display of a fixed price must hear of the purses too, for its colour depends on them even
    // when its amount does not.
    if (styles & (GOLD_DISPLAY_STYLE_AFFORD | GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE))
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD);
    if (styles & GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE)
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_GOLD_STORAGE);
    Refresh();
    KeepFromBase();
}

void CGoldDisplay::OnDestroy()
{
    GoldIconsRelease();
    KeepFromBase();
}

// Takes the new amount only from the message of the purse on display; the other purse's message,
// or one without a record, leads just to a refresh, which may change the colour.
void CGoldDisplay::OnPurse(uint32_t msgId, const uint32_t* rec)
{
    const uint32_t styles = Styles();
    const bool own =
        (styles & GOLD_DISPLAY_STYLE_CHARACTER)
            ? msgId == ITEM_UI_MSG_GOLD
            : (styles & GOLD_DISPLAY_STYLE_STORAGE) && msgId == ITEM_UI_MSG_GOLD_STORAGE;
    if (own && rec)
        m_amount = rec[1];
    Refresh();
}

void CGoldDisplay::OnChildNotify(void* msg)
{
    // A drop of an icon's gold: the parent hears its result.
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The icons have the child codes 0 and 1, so one comparison admits both and keeps the texts
    // and the label out.
    if (rec && rec->notifyId == GOLD_ICON_NOTIFY_DROPPED &&
        rec->childCode <= GOLD_DISPLAY_CHILD_PLATINUM_ICON)
        FrameNotifyParent(m_frameId, GOLD_ICON_NOTIFY_DROPPED, rec->param, 0);
    KeepFromBase();
}

void CGoldDisplay::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    GoldLayout(m_frameId, Styles(), size.x, size.y);
}

void CGoldDisplay::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // Without a height limit the icons are measured at their full 32.
    const float s = std::min(rec->maxHeight > 0 ? rec->maxHeight : GOLD_ICON_MAX, GOLD_ICON_MAX);
    float width = s + GoldTextSize(m_frameId, GOLD_DISPLAY_CHILD_GOLD).x +
                  GoldTextSize(m_frameId, GOLD_DISPLAY_CHILD_LABEL).x;
    const FramePoint platinum = GoldTextSize(m_frameId, GOLD_DISPLAY_CHILD_PLATINUM);
    // This is the same sum as in GoldLayout: an icon side of 24 with texts of 20 and 30 gives 24 +
    // 30 + 24 + 4 + 20 = 102. A change to the slots there has to be made here as well, or the row
    // no longer fits its measured width.
    if (platinum.x > 0)
        width += s + GOLD_GAP + platinum.x;
    float height = s;
    for (uint32_t code :
         {GOLD_DISPLAY_CHILD_GOLD, GOLD_DISPLAY_CHILD_PLATINUM, GOLD_DISPLAY_CHILD_LABEL})
        height = std::max(height, GoldTextSize(m_frameId, code).y);
    FrameAnswerMeasure(msg, FramePoint{width, height});
    KeepFromBase();
}

} // namespace

GoldDisplayParts GoldDisplaySplit(uint32_t amount, uint32_t styles)
{
    if (styles & GOLD_DISPLAY_STYLE_SINGLE)
        return {false, 0, amount};
    // 12345 gives 12 platinum and 345 gold. 345 gives 0 and 345, with the platinum part hidden
    // unless the style always shows it.
    return {amount / 1000 > 0 || (styles & GOLD_DISPLAY_STYLE_ALWAYS_PLATINUM) != 0, amount / 1000,
            amount % 1000};
}

uint32_t GoldDisplayColor(uint32_t amount, uint32_t styles, uint32_t characterGold,
                          uint32_t storageGold)
{
    // The sum is kept in 64 bits because two 32-bit purses can exceed 32 bits: 3000000000 and
    // 2000000000 would wrap to 705032704 and wrongly fail a price of 4000000000.
    uint64_t available = 0;
    if (styles & GOLD_DISPLAY_STYLE_AFFORD_WITH_STORAGE)
        available = uint64_t(characterGold) + storageGold;
    else if (styles & GOLD_DISPLAY_STYLE_AFFORD)
        available = characterGold;
    else
        return UI_COLOR_LABEL;
    // An amount equal to the available gold still counts as affordable.
    return available < amount ? UI_COLOR_WARNING : UI_COLOR_LABEL;
}

int32_t GoldDisplayProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GOLD_DISPLAY_MSG_SET_AMOUNT:
            // The amount travels in the message pointer itself, so it must not be dereferenced;
            // the purse messages below carry a real record.
            UiCtlInstanceOf<CGoldDisplay>(hdr)->SetAmount(uint32_t(uintptr_t(msg)));
            return 0;
        case ITEM_UI_MSG_GOLD:
        case ITEM_UI_MSG_GOLD_STORAGE:
            UiCtlInstanceOf<CGoldDisplay>(hdr)->OnPurse(hdr->msgId,
                                                        static_cast<const uint32_t*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CGoldDisplay>(hdr, msg, out);
    }
}

HFrameImageList GoldIconsAcquire()
{
    return UiCtlSharedImagesAcquire(&s_goldIcons);
}

void GoldIconsRelease()
{
    UiCtlSharedImagesRelease(&s_goldIcons);
}

uint32_t GoldIconCreate(uint32_t parent, uint32_t styles, uint32_t code, int32_t image,
                        const char16_t* name)
{
    // The list is read as it stands, so the caller must hold it through GoldIconsAcquire. The
    // record lives on this stack, which is why CGoldIcon copies it.
    CtlImageRecord record{s_goldIcons.list, image};
    const uint32_t icon = FrameCreate(parent, styles, code, GoldIconProc, &record, name);
    if (icon) {
        const char16_t* tip = TextEncodeId(image == GOLD_ICON_IMAGE_PLATINUM
                                               ? GOLD_TEXT_TIP_PLATINUM
                                               : GOLD_TEXT_TIP_GOLD);
        UiTipSetText(icon, tip);
    }
    return icon;
}

// ---------------------------------------------------------------------------
// The gold icon

namespace {

const float GOLDICON_DRAG_SIZE = 32;

class CGoldIcon : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The message points to the creation parameter's pointer. If either is null, the record
        // keeps its null list and image -1.
        if (const void* param = msg ? *static_cast<void**>(msg) : nullptr)
            m_image = *static_cast<const CtlImageRecord*>(param);
    }
    void OnMouseDown(void* msg) override;

    // Set when a drag begins and cleared by FRAME_MSG_DRAG_END; while it is set, another press
    // starts nothing.
    bool m_dragging = false;
    CtlImageRecord m_image{nullptr, -1};
};

// The character's purse is tested first, in the same order as the drag kind is chosen in
// GoldIconBeginDrag, so the gold checked is the gold dragged.
uint32_t GoldIconPurse(uint32_t styles)
{
    if (styles & GOLD_ICON_STYLE_DRAG_CHARACTER)
        return GoldCharacter();
    if (styles & GOLD_ICON_STYLE_DRAG_STORAGE)
        return GoldStorage();
    return 0;
}

// The hand shows while the purse has gold to drag.
void GoldIconRefreshCursor(uint32_t frameId, uint32_t styles)
{
    if (GoldIconPurse(styles))
        GmCursorHand(frameId);
    else
        FrameSetSystemCursor(frameId, 0);
}

void GoldIconBeginDrag(CGoldIcon* icon, uint32_t styles, const FrameMouseRec& mouse)
{
    // Only button 0 starts a drag, and the purse is read at the moment of the press, so a purse
    // emptied since the last cursor refresh offers nothing.
    if (mouse.button != 0 || icon->m_dragging || !GoldIconPurse(styles))
        return;
    ASSERT_MSG(!icon->m_dragging, "!m_dragModel");
    icon->m_dragging = true;
    FrameCreateDragFrame(0, CtlImageListProc, &icon->m_image,
                         FramePoint{GOLDICON_DRAG_SIZE, GOLDICON_DRAG_SIZE},
                         FramePoint{GOLDICON_DRAG_SIZE / 2, GOLDICON_DRAG_SIZE / 2});
    const uint32_t kind = (styles & GOLD_ICON_STYLE_DRAG_CHARACTER) ? GOLD_DRAG_KIND_CHARACTER
                                                                    : GOLD_DRAG_KIND_STORAGE;
    FrameDragBegin(icon->m_frameId, 0, 0, kind, nullptr, 0);
}

bool GoldIconIsSource(uint32_t styles)
{
    return (styles & (GOLD_ICON_STYLE_DRAG_CHARACTER | GOLD_ICON_STYLE_DRAG_STORAGE)) != 0;
}

void CGoldIcon::OnMouseDown(void* msg)
{
    const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
    if (GoldIconIsSource(styles) && msg)
        GoldIconBeginDrag(this, styles, *static_cast<const FrameMouseRec*>(msg));
    KeepFromBase();
}

} // namespace

int32_t GoldIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, CtlImageListProc);
    // The base query above is answered even without hdr->param; other messages need it to reach
    // the instance.
    if (!hdr->param)
        return 0;
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The image record is kept before the base image list is made;
            // the drag source is set up after it.
            const int32_t result = UiCtlBoundProc<CGoldIcon>(hdr, msg, out);
            if (GoldIconIsSource(hdr->styles)) {
                FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
                // Both purses are listened to whichever one the icon stands for; a message of the
                // other merely reads the icon's own purse again.
                FrameRegisterMessage(frameId, ITEM_UI_MSG_GOLD);
                FrameRegisterMessage(frameId, ITEM_UI_MSG_GOLD_STORAGE);
                GoldIconRefreshCursor(frameId, hdr->styles);
            } else {
                FrameEnable(frameId, 0);
            }
            return result;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec)
                GmCursorDragMove(frameId, rec->resultValue != 0);
            return 0;
        }
        case FRAME_MSG_DRAG_END: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            // The drop may have emptied the purse, so the cursor is chosen anew. The parent is
            // told last, when the drag frame is gone and the icon is ready for another drag.
            GoldIconRefreshCursor(frameId, hdr->styles);
            FrameDestroyDragFrame();
            UiCtlInstanceOf<CGoldIcon>(hdr)->m_dragging = false;
            // The result goes through uint32_t so that a negative one is not sign-extended in a
            // 64-bit parameter: -1 arrives as 0xFFFFFFFF. A missing record reports 0.
            FrameNotifyParent(frameId, GOLD_ICON_NOTIFY_DROPPED,
                              rec ? uintptr_t(uint32_t(rec->resultValue)) : 0, 0);
            return 0;
        }
        case ITEM_UI_MSG_GOLD:
        case ITEM_UI_MSG_GOLD_STORAGE:
            GoldIconRefreshCursor(frameId, hdr->styles);
            return 0;
        default:
            return UiCtlBoundProc<CGoldIcon>(hdr, msg, out);
    }
}
