// The tabard pattern editor: two arrows a side step through the patterns
// (large arrows) and through every pattern's variants (small arrows, which
// carry into the pattern), so that the counters run through every design
// one step at a time.
#include "game/ui/game/vendor/vnguildtabardedit.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/vendor/vendor.h"

namespace {

// Holds a cape design's pattern and variant as one position and lets the player step it with four
// arrow buttons. A click is looked up in the button table and goes to VnTabardPatternStep, whose
// result replaces the position before the parent is told of the change. Messages move designs in
// and out: set loads one, write copies the position into the caller's design, random draws a new
// position. Both numbers are kept below their counts, which the stepping relies on.
const uint32_t VNTABPAT_TEXT = 1028;
const uint32_t VNTABPAT_TEXT_STYLES = CTLTEXT_STYLE_CENTER;
const uint32_t VNTABPAT_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND;

const GrDims VNTABPAT_FORM_SIZE = {220, 28};
const FrameFormControl VNTABPAT_FORM[] = {
    {VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 0, 2, 24, 24, VENDOR_FORM_TL, 0, 0},
    {VN_TABARD_PATTERN_CHILD_LEFT, 26, 2, 24, 24, VENDOR_FORM_TL, 0, 0},
    {VN_TABARD_PATTERN_CHILD_TEXT, 54, 4, 112, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_TABARD_PATTERN_CHILD_RIGHT, 170, 2, 24, 24, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
    {VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 196, 2, 24, 24, FRAME_FORM_RIGHT | FRAME_FORM_TOP, 0, 0},
};

// One arrow of the editor. The same row creates the button and, when its code comes back in a
// click, supplies the step, so a new arrow needs a row here and one in VNTABPAT_FORM.
struct VntabpatButton
{
    uint32_t code;
    const char16_t* caption;
    const char16_t* name;
    // Only the sign counts in VnTabardPatternStep: negative goes back by one, anything else goes
    // forward by one.
    int32_t step;
    bool large;
};
const VntabpatButton VNTABPAT_BUTTONS[] = {
    {VN_TABARD_PATTERN_CHILD_LEFT_LARGE, u"\u00ab", u"BtnLeftLarge", -1, true},
    {VN_TABARD_PATTERN_CHILD_LEFT, u"\u2039", u"BtnLeft", -1, false},
    {VN_TABARD_PATTERN_CHILD_RIGHT, u"\u203a", u"BtnRight", 1, false},
    {VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, u"\u00bb", u"BtnRightLarge", 1, true},
};

class CVnTabardPattern : public CVnTabardEditor
{
  public:
    VnTabardPatternPos m_pos = {0, 0};

    void OnCreate(void* msg) override
    {
        const void* createParam = msg ? *static_cast<void**>(msg) : nullptr;
        const uint32_t text =
            FrameCreate(m_frameId, VNTABPAT_TEXT_STYLES, VN_TABARD_PATTERN_CHILD_TEXT, CtlTextProc,
                        nullptr, u"TxtPattern");
        CtlTextSetCoded(text, TextEncodeId(VNTABPAT_TEXT));
        for (const VntabpatButton& b : VNTABPAT_BUTTONS) {
            const uint32_t button =
                FrameCreate(m_frameId, VNTABPAT_BTN_STYLES, b.code, UiCtlBtnProc, nullptr, b.name);
            CtlBtnSetText(button, b.caption);
        }
        FrameDefineForm(m_frameId, u"VnGuldTabardPattern", VNTABPAT_FORM_SIZE,
                        sizeof(VNTABPAT_FORM) / sizeof(VNTABPAT_FORM[0]), VNTABPAT_FORM);
        if (createParam)
            Set(*static_cast<const GuildCliCape*>(createParam));
    }

    // A design's values out of range are wrapped into range.
    void Set(const GuildCliCape& design)
    {
        m_pos = {design.pattern % ConstPatternCount(), design.layerImage % ConstEmblemBgCount()};
    }

    // Fills in the pattern, variant and trim and leaves the caller's other fields as they are. The
    // trim is not edited here: it comes from the cape of the player's own guild, or is 0 when
    // there is none.
    void Write(GuildCliCape* design) const
    {
        ASSERT_MSG(design, "tabard");
        design->pattern = m_pos.pattern;
        design->layerImage = m_pos.variant;
        const GuildCliCape* own = GuildCliGetCape(GuildCliGetPlayerGuildId());
        design->trim = own ? own->trim : 0;
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        for (const VntabpatButton& b : VNTABPAT_BUTTONS)
            if (b.code == rec.childCode) {
                // The position is stored before the parent is told, so a parent that responds by
                // asking for the design gets the new one.
                m_pos = VnTabardPatternStep(m_pos, b.step, b.large);
                FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
            }
    }
};

} // namespace

// Small steps treat the pair as a two-digit number with the variant as the low digit. With 4
// variants, {5, 3} forward gives {6, 0}, and {0, 0} back gives the last pattern with variant 3.
// Large steps keep the variant.
VnTabardPatternPos VnTabardPatternStep(VnTabardPatternPos pos, int32_t step, bool large)
{
    const uint32_t patterns = ConstPatternCount();
    const uint32_t variants = ConstEmblemBgCount();
    // Wraps at both ends. The test for 0 is needed because p is unsigned and 0 - 1 would become a
    // huge index.
    auto stepPattern = [&](uint32_t p) {
        return step < 0 ? (p == 0 ? patterns - 1 : p - 1) : (p + 1 >= patterns ? 0 : p + 1);
    };
    if (large)
        return {stepPattern(pos.pattern), pos.variant};
    if (step < 0)
        return pos.variant == 0 ? VnTabardPatternPos{stepPattern(pos.pattern), variants - 1}
                                : VnTabardPatternPos{pos.pattern, pos.variant - 1};
    return pos.variant + 1 >= variants ? VnTabardPatternPos{stepPattern(pos.pattern), 0}
                                       : VnTabardPatternPos{pos.pattern, pos.variant + 1};
}

int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_TABARD_MSG_RANDOM: {
            CVnTabardPattern* p = UiCtlInstanceOf<CVnTabardPattern>(hdr);
            // Unlike a click, a random draw sends the parent no change notification.
            p->m_pos.pattern = VnTabardRandom() % ConstPatternCount();
            p->m_pos.variant = VnTabardRandom() % ConstEmblemBgCount();
            return 0;
        }
        case VN_TABARD_MSG_WRITE:
            UiCtlInstanceOf<CVnTabardPattern>(hdr)->Write(static_cast<GuildCliCape*>(msg));
            return 0;
        case VN_TABARD_MSG_SET:
            if (msg)
                UiCtlInstanceOf<CVnTabardPattern>(hdr)->Set(*static_cast<const GuildCliCape*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CVnTabardPattern>(hdr, msg, out);
    }
}
