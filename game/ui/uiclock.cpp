// The clock text.
#include "game/ui/uiclock.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctltext.h"
#include "game/const/programmer/consttime.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

// Shows the time in a centred child text and renews it from a timer that OnTimer sets again at
// each tick. StClockProc answers a few messages itself and passes those whose header carries a
// param to CStClock. The mode preference picks local time, server time or no clock, read through a
// replaceable table of functions. OnCreate sets no text, so the first one comes with the first
// tick.
const uint32_t STCLOCK_TEXT_CHILD = 0;
const uint32_t STCLOCK_TEXT_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER;
const int32_t STCLOCK_TEXT_STYLE = 11;
const uint32_t STCLOCK_FONT = 24;
const uint32_t STCLOCK_TIMER = 0;
const uint32_t STCLOCK_PLACE_FLAGS = 0x62;

// The mission client keeps no server clock offset yet: its time is the
// local time.
uint64_t StClockServerTime()
{
    return TimeGet();
}

const StClockSources s_clockDefaults = {TimeGet, StClockServerTime, OsGetTimeFormatFlags};
const StClockSources* s_clockSources = &s_clockDefaults;

class CStClock : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;
};

void CStClock::OnCreate(void* /*msg*/)
{
    const uint32_t frameId = m_frameId;
    const uint32_t text = FrameCreate(frameId, STCLOCK_TEXT_STYLES, STCLOCK_TEXT_CHILD, CtlTextProc,
                                      nullptr, nullptr);
    FrameSetTextStyle(text, STCLOCK_TEXT_STYLE);
    FrameSendMessage(text, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(STCLOCK_FONT)),
                     nullptr);
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    // Asks for preference changes, which StClockProc turns into an early tick.
    FrameRegisterMessage(frameId, PREF_MSG_VALUE_CHANGED);
    FrameSetTimer(frameId, STCLOCK_TIMER, 1);
}

void CStClock::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    FramePlace(FrameGetChild(m_frameId, STCLOCK_TEXT_CHILD), STCLOCK_PLACE_FLAGS, &margins);
}

void CStClock::OnMeasure(void* msg)
{
    FrameAnswerMeasureAll(msg);
}

void CStClock::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId != STCLOCK_TIMER)
        return;
    FrameSetTimer(m_frameId, STCLOCK_TIMER, 1);
    unsigned flags = s_clockSources->timeFormatFlags();
    // Zero stands for no clock: a mode that is neither local nor server leaves it, and the text is
    // hidden below.
    uint64_t time = 0;
    switch (PrefGetValue(STCLOCK_PREF_MODE)) {
        case STCLOCK_MODE_LOCAL:
            time = s_clockSources->localTime();
            break;
        case STCLOCK_MODE_SERVER:
            time = s_clockSources->serverTime();
            flags |= CONST_TIME_UNCONVERTED;
            break;
        default:
            break;
    }
    const uint32_t text = FrameGetChild(m_frameId, STCLOCK_TEXT_CHILD);
    FrameShow(text, time != 0 ? 1 : 0);
    CtlTextSetCoded(text, ConstTimeFormatClockOpt(time, flags));
}

} // namespace

int32_t StClockProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            return 0; // no backdrop
        case PREF_MSG_VALUE_CHANGED:
            // The message data starts with the id of the changed preference. Setting the same
            // timer with a delay of 0 brings OnTimer forward, which reads the new mode and goes
            // back to the regular interval.
            if (msg && *static_cast<const uint32_t*>(msg) == STCLOCK_PREF_MODE)
                FrameSetTimer(hdr->frameId, STCLOCK_TIMER, 0);
            return 0;
        default:
            break;
    }
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    return UiCtlBoundProc<CStClock>(hdr, msg, out);
}

void StClockSetSources(const StClockSources* sources)
{
    // Only the pointer is kept, so the caller's table must live until it is replaced. Its
    // timeFormatFlags is called on each clock tick whatever the mode, so it has to be set even for
    // a hidden clock.
    s_clockSources = sources ? sources : &s_clockDefaults;
}
