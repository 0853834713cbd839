// The message dialog.
#include "engine/dialog/dlgmsg.h"

#include <algorithm>

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/event/evtint.h"

namespace {

// Base style for the text view; Create passes it unchanged, whatever styles the dialog has.
const uint32_t DLG_TEXT_STYLES = 0x20300;
const uint32_t DLG_CHECK_STYLES = 0x8300;
// Buttons have this exact width, while their height is left to the button and read back after
// placement.
const float DLG_BUTTON_WIDTH = 120;
const float DLG_ICON_SIZE = 56;
// Widths offered to the content when the dialog is measured. The icon extra is added to either
// one: 360 + 40 = 400, or 560 + 40 = 600 for the wide style. The answer may be narrower, down to
// DLG_MIN_WIDTH.
const float DLG_WIDTH = 360;
const float DLG_WIDTH_WIDE = 560;
const float DLG_ICON_EXTRA = 40;
const float DLG_MIN_WIDTH = 330;
const float DLG_MIN_HEIGHT = 130;
const uint32_t DLG_PLACE_BUTTON = 137;
const uint32_t DLG_PLACE_ICON = 148;
const uint32_t DLG_PLACE_CHECK = 261;
const uint32_t DLG_PLACE_TEXT = 276;
const uint32_t DLG_EDGE_BOTTOM = 1;
const uint32_t DLG_EDGE_LEFT = 4;
const uint32_t DLG_EDGE_RIGHT = 8;
const uint32_t DLG_EDGE_TOP = 16;

// Buttons in placement order.
const uint32_t DLG_BUTTONS[] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_BTN_5, DLG_MSG_CHILD_BTN_4,
                                DLG_MSG_CHILD_BTN_6};

// Decides both whether Create makes the icon child and whether measuring widens the box, so the
// two cannot disagree.
bool HasIcon(uint32_t styles)
{
    return (styles & (DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_0)) != 0;
}

// The dialogs' own reference to the shared list, null until DlgMsgSetImageList runs. It must be
// closed exactly once, which is why the release clears it.
HFrameImageList s_imageList;
// Remembers that OnQuit is registered, so that setting another list does not add the handler a
// second time.
bool s_quitHandler;

void OnQuit(const EventHdr* /*hdr*/, const void* /*data*/)
{
    DlgMsgReleaseImageList();
}

// The icon shows image 2 with style 0x20000, else image 0 with 0x80000, else
// image 1.
void SetIconImage(uint32_t icon, uint32_t styles)
{
    // Without a list the icon child stays without an image from here, but DlgmsgArrange still
    // reserves its space.
    if (!s_imageList)
        return;
    const unsigned index = (styles & DLG_MSG_STYLE_ICON_2)   ? 2
                           : (styles & DLG_MSG_STYLE_ICON_0) ? 0
                                                             : 1;
    // The material handle belongs to this function once the list hands it out. It has to stay open
    // until the message has been handled, so it is closed after the send.
    CtlImgMaterialRec rec{};
    rec.material = FrameImageListGetImage(s_imageList, index, &rec.uvSize, &rec.uvOrigin);
    rec.imageDims = FrameImageListGetDims(s_imageList);
    FrameSendMessage(icon, CTLIMG_MSG_SET_IMAGE, &rec, nullptr);
    if (rec.material)
        HandleClose(rec.material);
}

// Buttons start without a caption; it arrives later through DlgMsgSetButtonCaption.
void MakeButton(uint32_t dialog, uint32_t code, uint32_t styles)
{
    FrameCreate(dialog, styles, code, CtlBtnProc, nullptr, nullptr);
}

// Builds the children that the styles ask for. Arranging and the message handlers later look them
// up by child code, so a child not made here is simply skipped there.
void Create(uint32_t dialog, uint32_t styles, const char16_t* coded)
{
    if (HasIcon(styles)) {
        const uint32_t icon =
            FrameCreate(dialog, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
        SetIconImage(icon, styles);
    }
    // The text child is a scrolling view whose page is the mark-up control. This record tells the
    // view which page to create.
    CtlViewCreateRec page{0, CtlTextMlProc, nullptr};
    FrameCreate(dialog, DLG_TEXT_STYLES, DLG_MSG_CHILD_TEXT, CtlViewProc, &page, nullptr);
    const bool two = (styles & DLG_MSG_STYLE_BTN_2) != 0;
    // The first matching combination wins: 0x9000 gives buttons 5 and 2, 0x14000 gives 6 and 4,
    // 0x15000 gives 6, 4 and 2, and 0x8000 gives 5 alone. Anything else, such as 0x10000 by
    // itself, falls back to button 2, so the dialog has at least one button to close it.
    if ((styles & DLG_MSG_STYLE_BTN_5) && two) {
        MakeButton(dialog, DLG_MSG_CHILD_BTN_5, 0x224300);
        MakeButton(dialog, DLG_MSG_CHILD_BTN_2, 0x222300);
    } else if ((styles & DLG_MSG_STYLE_BTN_6) && (styles & DLG_MSG_STYLE_BTN_4)) {
        MakeButton(dialog, DLG_MSG_CHILD_BTN_6, 0x224300);
        if (two) {
            MakeButton(dialog, DLG_MSG_CHILD_BTN_4, 0x220300);
            MakeButton(dialog, DLG_MSG_CHILD_BTN_2, 0x222300);
        } else {
            MakeButton(dialog, DLG_MSG_CHILD_BTN_4, 0x222300);
        }
    } else if (styles & DLG_MSG_STYLE_BTN_5) {
        MakeButton(dialog, DLG_MSG_CHILD_BTN_5, 0x226300);
    } else {
        MakeButton(dialog, DLG_MSG_CHILD_BTN_2, 0x226300);
    }
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(dialog, DLG_CHECK_STYLES, DLG_MSG_CHILD_CHECK, CtlBtnProc, nullptr, nullptr);
    // Runs last because the text message is passed on to the text child, which must exist by then.
    if (coded)
        DlgMsgSetText(dialog, coded);
}

// Places the children inside the dialog's size, or only measures them
// (occupied non-null): returns the size they take.
FramePoint DlgmsgArrange(uint32_t dialog, uint32_t styles, FramePoint size, bool measure)
{
    // The free area, shrunk step by step as children take their share. The y axis points up:
    // bottom starts at 0 and top at the full height, so the button row is taken from the bottom
    // first.
    FrameRect margins{0, 0, size.x, size.y};
    FramePoint rowSize{0, 0};
    float buttonHeight = 0;
    // Each button works on a fresh copy of the area and only the right edge is carried over, so
    // the next one starts where the last one ended. Codes without a child leave no gap.
    for (uint32_t code : DLG_BUTTONS) {
        const uint32_t button = FrameGetChild(dialog, code);
        if (!button)
            continue;
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::WIDTH_EXACT;
        params.width = DLG_BUTTON_WIDTH;
        FrameRect row = margins;
        if (measure) {
            FramePoint occupied{0, 0};
            FrameMeasurePlace(button, DLG_PLACE_BUTTON, &row, &occupied, &params);
        } else {
            FramePlace(button, DLG_PLACE_BUTTON, &row, &params);
        }
        margins.right = row.right;
        buttonHeight = std::max(buttonHeight, params.outHeight);
        rowSize.x += params.outWidth;
    }
    rowSize.y = buttonHeight;
    // The row has used up the right edge, so the full width is restored, and the bottom rises by
    // the tallest button to keep the rest above the row.
    margins.right = size.x;
    margins.bottom += buttonHeight;

    FramePoint iconSize{0, 0};
    if (const uint32_t icon = FrameGetChild(dialog, DLG_MSG_CHILD_ICON)) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        params.width = params.height = DLG_ICON_SIZE;
        if (measure) {
            FramePoint occupied{0, 0};
            FrameMeasurePlace(icon, DLG_PLACE_ICON, &margins, &occupied, &params);
        } else {
            FramePlace(icon, DLG_PLACE_ICON, &margins, &params);
        }
        // A gap of 10 between icon and text. It is counted in iconSize too, which becomes 66 by
        // 56.
        FrameMarginsInset(10, DLG_EDGE_LEFT, &margins);
        iconSize = FramePoint{DLG_ICON_SIZE + 10, DLG_ICON_SIZE};
    }
    FramePoint checkSize{0, 0};
    // The check box sits 10 above the buttons with 16 above itself, so it adds its own height plus
    // 26. Without it a plain gap of 14 remains. The insets and checkSize must change together, or
    // the measured height no longer fits the placement.
    if (const uint32_t check = FrameGetChild(dialog, DLG_MSG_CHILD_CHECK)) {
        FrameMarginsInset(10, DLG_EDGE_BOTTOM, &margins);
        FrameMarginsParams params;
        if (measure) {
            FramePoint occupied{0, 0};
            FrameMeasurePlace(check, DLG_PLACE_CHECK, &margins, &occupied, &params);
        } else {
            FramePlace(check, DLG_PLACE_CHECK, &margins, &params);
        }
        checkSize = FramePoint{params.outWidth, params.outHeight + 10};
        FrameMarginsInset(16, DLG_EDGE_BOTTOM, &margins);
        checkSize.y += 16;
    } else {
        FrameMarginsInset(14, DLG_EDGE_BOTTOM, &margins);
        checkSize.y = 14;
    }
    FrameMarginsInset(10, DLG_EDGE_TOP, &margins);
    // Balances the icon with a right margin of 20, which textWidth adds again below.
    if (iconSize.x > 0)
        FrameMarginsInset(20, DLG_EDGE_RIGHT, &margins);
    FramePoint textSize{0, 0};
    if (const uint32_t text = FrameGetChild(dialog, DLG_MSG_CHILD_TEXT)) {
        // Clamped at zero because a box smaller than its buttons and gaps would otherwise give the
        // text a negative size.
        const FramePoint avail{std::max(0.0f, margins.right - margins.left),
                               std::max(0.0f, margins.top - margins.bottom)};
        // Measuring asks how much room the text wants, while placing gives it the whole remaining
        // area and lets the view scroll what does not fit. When placing, textSize stays zero, so
        // the returned size is meaningful only for a measuring call.
        if (measure) {
            textSize = FrameMeasure(text, avail);
        } else {
            FrameMarginsParams params;
            params.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
            params.width = avail.x;
            params.height = avail.y;
            FramePlace(text, DLG_PLACE_TEXT, &margins, &params);
        }
    }
    // Text and icon stand side by side, so their widths add up but only the taller one counts for
    // the height. For a text of 300 by 100 with an icon, no check box and a button row of 240 by
    // 30, the width is 300 + 66 + 20 = 386 and the height max(56, 110) + 14 + 30 = 154.
    const float textWidth = textSize.x + iconSize.x + (iconSize.x > 0 ? 20 : 0);
    const float width = std::max({textWidth, rowSize.x, checkSize.x});
    const float height = std::max(iconSize.y, textSize.y + 10) + checkSize.y + rowSize.y;
    (void)styles;
    return FramePoint{width, height};
}

// Shared by buttons and text links. The parent hears first and may destroy the dialog while
// handling the notification, so the frame is checked again before it is destroyed here. The styles
// come in by value and need no look at the frame afterwards.
void Pressed(uint32_t dialog, uint32_t styles, uint32_t notifyId, uintptr_t param)
{
    FrameNotifyParent(dialog, notifyId, param, 0);
    if (FrameIsValid(dialog) && !(styles & DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(dialog);
}

// A caption for a child that the styles did not create is dropped silently.
void DlgmsgSetCaption(uint32_t dialog, uint32_t code, const void* msg)
{
    if (const uint32_t child = FrameGetChild(dialog, code))
        CtlBtnSetCoded(child, static_cast<const char16_t*>(msg));
}

} // namespace

// Messages answered here return directly; cases that break also go to the base procedure at the
// end.
int32_t DlgMsgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlDefDlgProc);
        case FRAME_MSG_CREATE: {
            // The base runs before the children are made, and its result is returned at once so
            // that it does not see the message twice.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The message points to a slot holding the create parameter, so it is dereferenced
            // once; a null message or a null slot means no initial text.
            Create(frameId, hdr->styles,
                   static_cast<const char16_t*>(msg ? *static_cast<void**>(msg) : nullptr));
            return result;
        }
        case FRAME_MSG_CREATED: {
            // The dialog asks itself, so that a procedure layered over this one can supply the
            // subclasses.
            const DlgMsgProcsRec procs = FrameAsk<DlgMsgProcsRec>(frameId, DLG_MSG_MSG_GET_PROCS);
            if (procs.buttonProc) {
                // Walks the codes 2 to 6, which include the check box (3), so the button subclass
                // is applied to it as well. This relies on the codes staying contiguous.
                for (uint32_t code = DLG_MSG_CHILD_BTN_2; code <= DLG_MSG_CHILD_BTN_6; ++code) {
                    if (const uint32_t child = FrameGetChild(frameId, code))
                        FrameSubclass(child, procs.buttonProc, 0);
                }
            }
            if (procs.textProc)
                FrameSubclass(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT), procs.textProc, 0);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            switch (rec->childCode) {
                case DLG_MSG_CHILD_TEXT:
                    // A clicked link ends the dialog just as a button does, with the anchor id as
                    // the parameter.
                    if (rec->notifyId == CTLTEXTML_NOTIFY_CLICKED) {
                        Pressed(frameId, hdr->styles, DLG_MSG_NOTIFY_ANCHOR, rec->param);
                        return 0;
                    }
                    break;
                case DLG_MSG_CHILD_CHECK:
                    // Toggling the check box is reported but does not close the dialog.
                    if (rec->notifyId == CTLBTN_NOTIFY_CHECKED ||
                        rec->notifyId == CTLBTN_NOTIFY_UNCHECKED) {
                        FrameNotifyParent(frameId, DLG_MSG_NOTIFY_CHECK,
                                          rec->notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
                        return 0;
                    }
                    break;
                case DLG_MSG_CHILD_BTN_2:
                case DLG_MSG_CHILD_BTN_4:
                case DLG_MSG_CHILD_BTN_5:
                case DLG_MSG_CHILD_BTN_6:
                    if (rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
                        const uint32_t id =
                            rec->childCode == DLG_MSG_CHILD_BTN_2   ? DLG_MSG_NOTIFY_BTN_2
                            : rec->childCode == DLG_MSG_CHILD_BTN_4 ? DLG_MSG_NOTIFY_BTN_4
                            : rec->childCode == DLG_MSG_CHILD_BTN_5 ? DLG_MSG_NOTIFY_BTN_5
                                                                    : DLG_MSG_NOTIFY_BTN_6;
                        Pressed(frameId, hdr->styles, id, 0);
                        return 0;
                    }
                    break;
                default:
                    break;
            }
            break;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            // The box is opaque: the world or a window behind it never
            // shows through what it says.
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Draws only when this layer has to be rebuilt.
            if (built->invalidLayers & (1u << DLG_MSG_BACKDROP_LAYER)) {
                const DlgMsgProcsRec procs =
                    FrameAsk<DlgMsgProcsRec>(frameId, DLG_MSG_MSG_GET_PROCS);
                const FrameRect& r = built->frameRect;
                const FrameRect& o = procs.backdropOutset;
                // The outset is added to each edge, so art reaching outward needs negative left
                // and bottom values: {-8, -8, 8, 8} turns {0, 0, 400, 200} into {-8, -8, 408,
                // 208}.
                CtlDrawSolid(frameId,
                             FrameRect{r.left + o.left, r.bottom + o.bottom, r.right + o.right,
                                       r.top + o.top},
                             DLG_MSG_BACKDROP_COLOR, DLG_MSG_BACKDROP_LAYER, nullptr);
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const float* size = static_cast<const float*>(msg);
            DlgmsgArrange(frameId, hdr->styles, FramePoint{size[0], size[1]}, false);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            float width = (hdr->styles & DLG_MSG_STYLE_WIDE) ? DLG_WIDTH_WIDE : DLG_WIDTH;
            if (HasIcon(hdr->styles))
                width += DLG_ICON_EXTRA;
            // The same arranging code runs as for the real layout, so the measured size matches
            // what placing will use. The result is raised to at least 330 by 130.
            const FramePoint size =
                DlgmsgArrange(frameId, hdr->styles, FramePoint{width, rec->maxHeight}, true);
            FrameAnswerMeasure(
                msg, FramePoint{std::max(DLG_MIN_WIDTH, size.x), std::max(DLG_MIN_HEIGHT, size.y)});
            return 0;
        }
        // The default answer: nothing is written to the record.
        case DLG_MSG_MSG_GET_PROCS:
            return 0;
        case DLG_MSG_MSG_IS_CHECKED:
            ASSERT_MSG(out, "isChecked");
            ASSERT_MSG(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK),
                       "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
            *static_cast<uint32_t*>(out) =
                CtlBtnGetChecked(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) ? 1 : 0;
            return 0;
        case DLG_MSG_MSG_SET_TEXT:
            CtlTextMlSetCoded(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT),
                              static_cast<const char16_t*>(msg));
            FrameInvalidateContent(frameId);
            return 0;
        case DLG_MSG_MSG_SET_BTN_2:
            DlgmsgSetCaption(frameId, DLG_MSG_CHILD_BTN_2, msg);
            return 0;
        case DLG_MSG_MSG_SET_CHECKED:
            ASSERT_MSG(FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK),
                       "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
            // The state travels in the message pointer itself, where null means unchecked.
            CtlBtnSetChecked(FrameGetChild(frameId, DLG_MSG_CHILD_CHECK), msg != nullptr);
            return 0;
        case DLG_MSG_MSG_SET_CHECK:
            DlgmsgSetCaption(frameId, DLG_MSG_CHILD_CHECK, msg);
            return 0;
        case DLG_MSG_MSG_SET_BTN_4:
            DlgmsgSetCaption(frameId, DLG_MSG_CHILD_BTN_4, msg);
            return 0;
        case DLG_MSG_MSG_SET_BTN_5:
            DlgmsgSetCaption(frameId, DLG_MSG_CHILD_BTN_5, msg);
            return 0;
        case DLG_MSG_MSG_SET_BTN_6:
            DlgmsgSetCaption(frameId, DLG_MSG_CHILD_BTN_6, msg);
            return 0;
        case DLG_MSG_MSG_SET_ICON:
            if (const uint32_t icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON))
                FrameSendMessage(icon, CTLIMG_MSG_SET_IMAGE, msg, nullptr);
            FrameInvalidateContent(frameId);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Asserts in the message handler unless the dialog was created with the check box style.
bool DlgMsgIsChecked(uint32_t frameId)
{
    return CtlGetValue(frameId, DLG_MSG_MSG_IS_CHECKED) != 0;
}

void DlgMsgSetText(uint32_t frameId, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT(codedText);
    FrameSendMessage(frameId, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(codedText), nullptr);
}

void DlgMsgSetButtonCaption(uint32_t frameId, uint32_t childCode, const char16_t* codedText)
{
    ASSERT(frameId);
    ASSERT(codedText);
    // Message ids do not follow the child codes at a fixed distance (child 2 is 73, child 3 is 75,
    // child 4 is 76), hence the switch. Button 2 uses this preset value through the default case.
    uint32_t msgId = DLG_MSG_MSG_SET_BTN_2;
    switch (childCode) {
        case DLG_MSG_CHILD_CHECK:
            msgId = DLG_MSG_MSG_SET_CHECK;
            break;
        case DLG_MSG_CHILD_BTN_4:
            msgId = DLG_MSG_MSG_SET_BTN_4;
            break;
        case DLG_MSG_CHILD_BTN_5:
            msgId = DLG_MSG_MSG_SET_BTN_5;
            break;
        case DLG_MSG_CHILD_BTN_6:
            msgId = DLG_MSG_MSG_SET_BTN_6;
            break;
        default:
            break;
    }
    FrameSendMessage(frameId, msgId, const_cast<char16_t*>(codedText), nullptr);
}

void DlgMsgSetChecked(uint32_t frameId, bool checked)
{
    CtlSendValue(frameId, DLG_MSG_MSG_SET_CHECKED, checked ? 1 : 0);
}

// Affects dialogs created afterwards, since icons are chosen during creation. The caller keeps its
// own handle.
void DlgMsgSetImageList(HFrameImageList imageList)
{
    ASSERT_MSG(imageList, "imageList");
    // Duplicated before the old handle is closed, so that setting the same list again cannot drop
    // its last reference in between.
    HFrameImageList dup = HandleDuplicate(imageList);
    if (s_imageList)
        HandleClose(s_imageList);
    s_imageList = dup;
    // A handler needs a context on the calling thread. Without one the flag stays clear and a
    // later call tries again.
    if (!s_quitHandler && EventContextGetCurrent()) {
        EventSetHandler(EVENT_QUIT, OnQuit, 0);
        s_quitHandler = true;
    }
}

// Clearing the handle lets an explicit release be followed by the one from OnQuit without closing
// it twice.
void DlgMsgReleaseImageList()
{
    if (s_imageList)
        HandleClose(s_imageList);
    s_imageList = nullptr;
}
