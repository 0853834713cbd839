// The notification blurb.
#include "game/ui/game/hud/gmblurb.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/event/evtinput.h"
#include "engine/text/text.h"
#include "game/char/charclitext.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// GMBLURB_LIST_STYLES makes the list fit its width and fill the entry, so the entry only has to
// size itself and hand its rectangle on.
const uint32_t GMBLURB_LIST_STYLES =
    CTLFRAMELIST_STYLE_FIT_WIDTH | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT;
const uint32_t GMBLURB_TEXT_STYLES = FRAME_STYLE_PARENT_UPDATE;
const uint32_t GMBLURB_BULLET_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t GMBLURB_HEADING_STYLE = 8, GMBLURB_LINE_STYLE = 7;
// Seconds for each fade. The same value sets the timers that fire when a fade has run, so fade and
// timer have to stay equal.
const float GMBLURB_FADE = 1;
const float GMBLURB_LINE_BORDER = 2;
const uint32_t GMBLURB_SOUND = 144773;
enum : uint32_t
{
    // SHOWN ends the display time, FADED reports the end of the fade-out and IN the end of the
    // fade-in. Each start or fade-out kills all three before it sets its own.
    GMBLURB_TIMER_SHOWN = 0,
    GMBLURB_TIMER_FADED = 1,
    GMBLURB_TIMER_IN = 2,
};
// DISMISSED means that the listed lines are out of date and go when the next line comes. SOUND
// means that the next start plays the sound, once.
const uint32_t GMBLURB_FLAG_DISMISSED = 0x1, GMBLURB_FLAG_SOUND = 0x2;
// Line item messages.
const uint32_t GMBLURB_LINE_MSG_BULLET = 70; // msg: show the bullet

// Counts over the whole run and for all entries together; nothing sets it back.
unsigned s_gmblurbSounds;

class CGmBlurbEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    // Vetoes the close and only dismisses the blurb, so the same frame can show later lines.
    void OnCloseRequest(void* veto) override;
    void OnMouseDown(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;
    void OnTimer(void* msg) override;

    uint32_t m_flags = 0;
    // Code of the next list item. It starts at 1 and goes on counting after the list is cleared,
    // so a new line does not get the code of an earlier one.
    uint32_t m_nextCode = 1;
};

uint32_t GmblurbList(const CGmBlurbEntry& entry)
{
    return FrameGetChild(entry.m_frameId, GM_BLURB_CHILD_LIST);
}

// Called before any new fade or dismissal. A timer left from the previous showing would otherwise
// fade or hide a blurb that has just come back.
void GmblurbStopTimers(const CGmBlurbEntry& entry)
{
    FrameKillTimer(entry.m_frameId, GMBLURB_TIMER_SHOWN);
    FrameKillTimer(entry.m_frameId, GMBLURB_TIMER_FADED);
    FrameKillTimer(entry.m_frameId, GMBLURB_TIMER_IN);
}

// Starts the fade and a timer of the same length; when that fires, OnTimer asks the queue to hide
// the entry. The lines stay in the list, so they can still be read while they fade.
void GmblurbFadeOut(const CGmBlurbEntry& entry)
{
    GmblurbStopTimers(entry);
    FrameFadeOpacity(entry.m_frameId, 1, 0, GMBLURB_FADE, FRAME_FADE_FROM_SOURCE);
    FrameSetTimer(entry.m_frameId, GMBLURB_TIMER_FADED, GMBLURB_FADE);
}

// Appends one line, first emptying the list if the old lines are out of date or the line itself
// asks for it. It neither shows the blurb nor plays the sound; it only sets the flag that
// GmblurbStart reads.
void GmblurbAddLine(CGmBlurbEntry* entry, const GmBlurbLine& line)
{
    // The text comes from the server: a broken one is dropped.
    if (!line.text || !TextValidateCoded(line.text)) {
        LOG_AT(2, "Blurb line is not a coded text; dropped");
        return;
    }
    const uint32_t list = GmblurbList(*entry);
    // The clearing waits until a valid line is at hand, so a dropped text leaves the old lines and
    // the flag as they were.
    if ((entry->m_flags & GMBLURB_FLAG_DISMISSED) || (line.flags & GM_BLURB_LINE_NEW)) {
        CtlFrameListClear(list);
        entry->m_flags &= ~GMBLURB_FLAG_DISMISSED;
    }
    // Read after the clearing and before the adding: a line that replaces the old ones counts as
    // the first again and brings the sound, a line added to others does not.
    const bool wasEmpty = CtlFrameListIsEmpty(list);
    if (wasEmpty)
        entry->m_flags |= GMBLURB_FLAG_SOUND;
    // The item takes a pointer to non-const data, hence the copy. GmBlurbLineProc reads it while
    // handling FRAME_MSG_CREATE and keeps no pointer to the record.
    GmBlurbLine copy = line;
    CtlFrameListAddItem(list, 0, entry->m_nextCode++, GmBlurbLineProc, &copy);
    // The first line shows its bullet only once there are two.
    if (const uint32_t first = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, nullptr))
        FrameSendMessage(first, GMBLURB_LINE_MSG_BULLET,
                         reinterpret_cast<void*>(uintptr_t(wasEmpty ? 0 : 1)), nullptr);
}

// Shows the blurb, or starts its time anew if it is already showing. The display time includes the
// fade-in: fully in after 1 second, fading out at 21, gone at 22.
void GmblurbStart(CGmBlurbEntry* entry)
{
    GmblurbStopTimers(*entry);
    FrameFadeOpacity(entry->m_frameId, 0, 1, GMBLURB_FADE, FRAME_FADE_FROM_SOURCE);
    FrameSetTimer(entry->m_frameId, GMBLURB_TIMER_SHOWN, GM_BLURB_SHOW_SECONDS);
    FrameSetTimer(entry->m_frameId, GMBLURB_TIMER_IN, GMBLURB_FADE);
    if (entry->m_flags & GMBLURB_FLAG_SOUND) {
        // The flag goes out with the sound, so further lines added while the blurb shows restart
        // the time silently.
        entry->m_flags &= ~GMBLURB_FLAG_SOUND;
        UiPlaySoundFile(GMBLURB_SOUND);
        ++s_gmblurbSounds;
    }
}

// Takes a line that arrives while the entry exists. An active entry restarts at once; an inactive
// one asks the queue for a new turn and starts when UI_QUEUE_ITEM_MSG_ACTIVATED comes.
void GmblurbOnLine(CGmBlurbEntry* entry, const GmBlurbLine* line)
{
    if (!line)
        return;
    GmblurbAddLine(entry, *line);
    // Still empty means that the line was dropped and there is nothing older to show.
    if (CtlFrameListIsEmpty(GmblurbList(*entry)))
        return;
    if (UiQueueItemIsActive(entry->m_frameId)) {
        GmblurbStart(entry);
    } else {
        // Set even if older lines are listed: a blurb that comes back from the queue is heard
        // again, unlike one that is still active.
        entry->m_flags |= GMBLURB_FLAG_SOUND;
        FrameNotifyParent(entry->m_frameId, UI_QUEUE_NOTIFY_REQUEUE, 0, 0);
    }
}

// Builds the list and fills it with the lines the character client already holds. The list must
// exist first, since GmblurbAddLine looks it up as a child.
void GmblurbCreate(CGmBlurbEntry* entry)
{
    const uint32_t list = FrameCreate(entry->m_frameId, GMBLURB_LIST_STYLES, GM_BLURB_CHILD_LIST,
                                      CtlFrameListProc, nullptr, nullptr);
    // The list, the line items and their texts give up the mouse, so that a press on a line
    // reaches the entry.
    FrameSetMouseFlags(list, 0, UI_CTL_MOUSE_ALL);
    FrameSetMouseFlags(entry->m_frameId, FRAME_MOUSE_LEFT, 0); // Alt and a click dismiss it
    FrameRegisterMessage(entry->m_frameId, GM_BLURB_UI_LINE);
    FrameRegisterMessage(entry->m_frameId, GM_BLURB_UI_CLEARED);
    unsigned iter = 0;
    CharCliInfoText held{};
    while (CharCliInfoTextEnum(&iter, &held))
        GmblurbAddLine(entry, GmBlurbLine{held.text, held.value});
    // Invisible until the queue activates it; GmblurbStart then fades it in, with the sound if a
    // held line was added.
    FrameSetOpacity(entry->m_frameId, 0);
}

// Takes the blurb away at once, without a fade, and tells the queue that it is done. The lines
// stay listed and DISMISSED is not set, so a later line joins them unless it carries
// GM_BLURB_LINE_NEW.
void GmblurbDismiss(CGmBlurbEntry* entry)
{
    GmblurbStopTimers(*entry);
    FrameSetOpacity(entry->m_frameId, 0);
    FrameNotifyParent(entry->m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
}

// Line items: the bullet (when shown) at the left, the text beside it.
void GmblurbLinePlace(uint32_t frame, FrameRect* margins, FramePoint* measured)
{
    FrameMarginsInset(GMBLURB_LINE_BORDER, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, margins);
    const uint32_t bullet = FrameGetChild(frame, GM_BLURB_LINE_CHILD_BULLET);
    const uint32_t text = FrameGetChild(frame, GM_BLURB_LINE_CHILD_TEXT);
    const uint32_t bulletFlags =
        FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_WIDTH;
    const uint32_t textFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH;
    if (measured) {
        FramePoint size{0, 0};
        // A hidden bullet takes no width, so a single line starts at the left edge.
        if (bullet && FrameIsShown(bullet))
            FrameMeasurePlace(bullet, bulletFlags, margins, &size);
        FramePoint textSize{0, 0};
        FrameMeasurePlace(text, textFlags, margins, &textSize);
        measured->x = size.x + textSize.x;
        // The border is added back for top and bottom, as the inset took it from the margins. A
        // bullet of 10 by 10 beside a text of 200 by 30 gives 210 by 34.
        measured->y = std::max(size.y, textSize.y) + 2 * GMBLURB_LINE_BORDER;
        return;
    }
    if (bullet && FrameIsShown(bullet))
        FramePlace(bullet, bulletFlags, margins);
    // The text fills the height only when placed; while measuring, its own height is what is
    // wanted.
    FramePlace(text, textFlags | FRAME_MARGINS_FILL_HEIGHT, margins);
}

void CGmBlurbEntry::OnCreate(void* /*msg*/)
{
    GmblurbCreate(this);
    KeepFromBase();
}

void CGmBlurbEntry::OnCloseRequest(void* veto)
{
    if (veto)
        *static_cast<uint32_t*>(veto) = 1;
    GmblurbDismiss(this);
    KeepFromBase();
}

void CGmBlurbEntry::OnMouseDown(void* msg)
{
    const auto* press = static_cast<const FrameMouseRec*>(msg);
    // A press without Alt is left to the base.
    if (press && (press->modifiers & EVENT_MOD_ALT)) {
        GmblurbDismiss(this);
        KeepFromBase();
    }
}

void CGmBlurbEntry::OnMeasure(void* msg)
{
    KeepFromBase();
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    if (!rec || !rec->size)
        return;
    // A limit of 0 or less means no limit. So 300 offered gives 300, while 800 or 0 gives
    // GM_BLURB_MAX_WIDTH, 500.
    const float width =
        rec->maxWidth > 0 ? std::min(rec->maxWidth, GM_BLURB_MAX_WIDTH) : GM_BLURB_MAX_WIDTH;
    FramePoint size = FrameMeasure(GmblurbList(*this), FramePoint{width, rec->maxHeight});
    size.x = std::min(size.x, width);
    FrameAnswerMeasure(msg, size);
}

void CGmBlurbEntry::OnSize(void* msg)
{
    FrameSetRect(GmblurbList(*this), FramePoint{0, 0}, FrameRectChangedSize(msg));
}

void CGmBlurbEntry::OnTimer(void* msg)
{
    switch (static_cast<const FrameTimerRec*>(msg)->timerId) {
        case GMBLURB_TIMER_SHOWN:
            // The fade-out kills the running timers, this one included, before it sets FADED. The
            // queue is released right away, while the entry is still fading.
            GmblurbFadeOut(*this);
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
            KeepFromBase();
            break;
        case GMBLURB_TIMER_IN: {
            // Once, when the blurb has first faded in (sessions wait for it).
            FrameKillTimer(m_frameId, GMBLURB_TIMER_IN);
            static bool s_announced;
            if (!s_announced) {
                s_announced = true;
                LogMsg(0, "Blurb: the lines show");
            }
            KeepFromBase();
            break;
        }
        case GMBLURB_TIMER_FADED:
            // Killed here so that the queue is asked to hide the entry once for each fade-out.
            FrameKillTimer(m_frameId, GMBLURB_TIMER_FADED);
            FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_HIDE, 0, 0);
            KeepFromBase();
            break;
        default:
            break;
    }
}

} // namespace

unsigned GmBlurbGetSoundCount()
{
    return s_gmblurbSounds;
}

// One line of the list: a text and, unless it is a heading, a bullet. A missing record gives an
// empty plain line.
int32_t GmBlurbLineProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* line = FrameCreateParam<GmBlurbLine>(msg);
            FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
            const uint32_t text = FrameCreate(frame, GMBLURB_TEXT_STYLES, GM_BLURB_LINE_CHILD_TEXT,
                                              CtlTextMlProc, nullptr, nullptr);
            FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
            const bool heading = line && (line->flags & GM_BLURB_LINE_HEADING);
            FrameSetTextStyle(text, heading ? GMBLURB_HEADING_STYLE : GMBLURB_LINE_STYLE);
            if (heading) {
                uint32_t colour = UI_COLOR_LABEL;
                FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_COLOR, &colour, nullptr);
            }
            if (line && line->text)
                FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(line->text),
                                 nullptr);
            // A heading has no bullet child at all, so GMBLURB_LINE_MSG_BULLET finds nothing and
            // changes nothing there.
            if (!heading) {
                const uint32_t bullet =
                    FrameCreate(frame, GMBLURB_BULLET_STYLES, GM_BLURB_LINE_CHILD_BULLET,
                                UiCtlBulletProc, nullptr, nullptr);
                FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET, reinterpret_cast<void*>(1),
                                 nullptr);
            }
            return 0;
        }
        case GMBLURB_LINE_MSG_BULLET:
            if (const uint32_t bullet = FrameGetChild(frame, GM_BLURB_LINE_CHILD_BULLET)) {
                // The message pointer is used as a yes or no, not as an address. The text has to
                // move when the bullet comes or goes, so the line is laid out and drawn again.
                FrameShow(bullet, msg ? 1 : 0);
                FrameUpdateRect(frame);
                FrameInvalidate(frame);
            }
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            FrameRect margins = FrameRectChangedClient(msg);
            GmblurbLinePlace(frame, &margins, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (!rec || !rec->size)
                return 0;
            // Room of 10000 units in height, and in width too without a limit, so the text is
            // wrapped by the width alone.
            FrameRect margins{0, -10000, rec->maxWidth > 0 ? rec->maxWidth : 10000, 0};
            GmblurbLinePlace(frame, &margins, rec->size);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t BlurbEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case UI_QUEUE_ITEM_MSG_ACTIVATED: {
            CGmBlurbEntry* entry = UiCtlInstanceOf<CGmBlurbEntry>(hdr);
            // Nothing to show: out of the queue until a line comes.
            if (CtlFrameListIsEmpty(GmblurbList(*entry)))
                GmblurbDismiss(entry);
            else
                GmblurbStart(entry);
            return 0;
        }
        case UI_QUEUE_ITEM_MSG_REMOVE:
            // Asks the queue to leave the entry visible, as the fade-out would otherwise not be
            // seen; the FADED timer hides it afterwards.
            UiQueueItemKeepShown(out);
            GmblurbFadeOut(*UiCtlInstanceOf<CGmBlurbEntry>(hdr));
            return 0;
        case GM_BLURB_UI_LINE:
            GmblurbOnLine(UiCtlInstanceOf<CGmBlurbEntry>(hdr),
                          static_cast<const GmBlurbLine*>(msg));
            return 0;
        case GM_BLURB_UI_CLEARED: {
            CGmBlurbEntry* entry = UiCtlInstanceOf<CGmBlurbEntry>(hdr);
            // The list is not emptied here, since the blurb would fade out blank. The flag leaves
            // that to the next line.
            entry->m_flags |= GMBLURB_FLAG_DISMISSED;
            GmblurbFadeOut(*entry);
            FrameNotifyParent(hdr->frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CGmBlurbEntry, UiCtlTipProc>(hdr, msg, out);
    }
}
