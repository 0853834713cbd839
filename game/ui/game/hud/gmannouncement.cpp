// The announcement window.
#include "game/ui/game/hud/gmannouncement.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"

namespace {

const uint32_t ANNOUNCEMENT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_FILL_PARENT;

} // namespace

int32_t AnnouncementProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Only creation is handled here; everything else, sizing included, is left to the base
    // procedures.
    if (hdr->msgId != FRAME_MSG_CREATE)
        return FrameCallBaseProc(hdr, msg, out);
    const auto* text = FrameCreateParam<char16_t>(msg);
    // The text is required, so a null parameter is a caller's error and is caught before
    // validation.
    ASSERT_MSG(text, "msg.createParam");
    // The text comes from the server: one that does not decode is shown empty.
    if (!TextValidateCoded(text)) {
        LOG_AT(2, "Announcement: the text is not a coded text; shown empty");
        text = nullptr;
    }
    // The view creates the mark-up text as its page and passes it this pointer, null after a
    // failed validation.
    CtlViewCreateRec page{0, CtlTextMlProc, const_cast<char16_t*>(text)};
    FrameCreate(hdr->frameId, ANNOUNCEMENT_VIEW_STYLES, ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc,
                &page, nullptr);
    return 0;
}
