// The vendor pages' profession button.
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/text/text.h"
#include "game/ui/uitip.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vnbagselect.h"

#include <string>

namespace {

// Provides a fixed-size button that stands for one profession and shows its abbreviation, with the
// full name as tooltip. The set message stores the profession and refreshes both texts, the get
// message reads it back, and the remaining messages go to the standard button procedure. A
// separate lookup maps a profession to its image number.
const float VNPROF_SIZE = 32;
const unsigned VNPROF_IMAGE_NONE = 20;

class CVnProfessionButton : public UiCtlInstance
{
  public:
    void OnCreate(void*) override { FrameSetTooltipPlacement(m_frameId, 8, 1, FramePoint{0, 0}); }
    void OnMeasure(void* msg) override
    {
        // The size is fixed whatever the caption, and the answer is kept from the base button so
        // it does not measure again.
        FrameAnswerMeasure(msg, FramePoint{VNPROF_SIZE, VNPROF_SIZE});
        KeepFromBase(1);
    }

    // Reads as VN_PROF_NONE until the first set message.
    uint32_t m_profession = VN_PROF_NONE;
};

} // namespace

// Profession 3 gives image 10, for example, while id 0 shares image 20 with none. The range test
// comes first because the id indexes the table directly.
unsigned VnProfessionImage(uint32_t profession)
{
    static const unsigned s_images[VN_PROF_NONE + 1] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    if (profession > VN_PROF_NONE) {
        LOG_AT(2, "Profession button: profession %u unknown; shown as none", profession);
        return VNPROF_IMAGE_NONE;
    }
    return s_images[profession];
}

int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_PROF_BTN_MSG_GET:
            ASSERT_MSG(out, "profession");
            *static_cast<uint32_t*>(out) = UiCtlInstanceOf<CVnProfessionButton>(hdr)->m_profession;
            return 0;
        case VN_PROF_BTN_MSG_SET: {
            CVnProfessionButton* b = UiCtlInstanceOf<CVnProfessionButton>(hdr);
            const uint32_t profession = uint32_t(reinterpret_cast<uintptr_t>(msg));
            if (profession > VN_PROF_NONE) {
                LOG_AT(2, "Profession button: profession %u unknown; shown as none", profession);
                b->m_profession = VN_PROF_NONE;
            } else {
                b->m_profession = profession;
            }
            // Both texts come from the stored value and not from the message, so an unknown id
            // gets the texts of none.
            const uint32_t text = ConstCharGetProfessionText(b->m_profession);
            const char16_t* tip = TextEncodeId(text);
            UiTipSetText(hdr->frameId, tip);
            CtlBtnSetCoded(hdr->frameId, TextEncodeId(ConstCharGetProfessionAbbrev(b->m_profession)));
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CVnProfessionButton, UiCtlBtnProc>(hdr, msg, out);
    }
}
