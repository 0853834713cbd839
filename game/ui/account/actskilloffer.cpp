// The one-time offer of concise skill descriptions.
#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/pref/pref.h"
#include "game/ui/account/actint.h"
#include "game/ui/account/actskilloffer.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmapi.h"

namespace {

// Shows a modal popup with one example skill described in two wordings and a button under each.
// Messages enter through the procedure at the end, which binds them to the dialog object. OnCreate
// makes the children under fixed codes, and OnMeasure and OnSize both walk the same order array
// with the same size and gap helpers, so the measured height and the placed rows agree. A click
// stores the answer in the preference flags, tells the parent, then destroys the dialog.
const uint32_t ACTOFFER_TEXT_CONCISE_BTN = 81865;
const uint32_t ACTOFFER_TEXT_FULL_BTN = 81866;
const uint32_t ACTOFFER_TEXT_QUESTION = 81867;
const uint32_t ACTOFFER_TEXT_CONCISE = 81868;
const uint32_t ACTOFFER_TEXT_FULL = 81869;
const uint32_t ACTOFFER_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ACTOFFER_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float ACTOFFER_MIN_WIDTH = 400;
// Layout order along the dialog, and whether each is a text.
const uint32_t ACTOFFER_ORDER[5] = {ACT_SKILL_OFFER_TEXT, ACT_SKILL_OFFER_FULL,
                                    ACT_SKILL_OFFER_BTN_FULL, ACT_SKILL_OFFER_CONCISE,
                                    ACT_SKILL_OFFER_BTN_CONCISE};

// Relies on the order of the child codes: the buttons are 0 and 1, the texts 2 to 4. A new child
// code has to keep that split, as sizes and gaps both follow from it.
bool ActofferIsText(uint32_t code)
{
    return code >= ACT_SKILL_OFFER_TEXT;
}

// A child's size in a dialog of the width: a text inset by a font height
// on each side, a button at its own size.
FramePoint ActofferChildSize(uint32_t child, uint32_t code, float width, float font)
{
    if (!ActofferIsText(code))
        return FrameMeasureUnbounded(child);
    // With a width of 400 and a font height of 16 a text gets 368. The height of 1e4 leaves room
    // to wrap freely, and the returned width is the inset one rather than the measured one.
    const float w = width - 2 * font;
    return FramePoint{w, FrameMeasure(child, FramePoint{w, 1e4f}).y};
}

// The gap after a child: two font heights after a text, one after a button.
float ActofferGapBelow(uint32_t code, float font)
{
    return ActofferIsText(code) ? 2 * font : font;
}

const char16_t* ActofferExample(uint32_t textId, uint32_t concise)
{
    const ConstSkill* skill = ConstSkillGet(ACT_SKILL_OFFER_SKILL);
    // A null description is replaced below by the coded text of id 0, as is the name of a skill
    // that is not found, so both parameters have a coded text.
    const char16_t* description = GmGetSkillDescription(ACT_SKILL_OFFER_SKILL, concise);
    return TextEncode(textId, TEXT_PARAM_CODED_1, TextEncodeId(skill ? skill->name : 0),
                      TEXT_PARAM_CODED_2, description ? description : TextEncodeId(0), 0);
}

class CActDlgConciseOffer : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        ActCreateButton(m_frameId, ACTOFFER_BUTTON_STYLES, ACT_SKILL_OFFER_BTN_CONCISE,
                        ACTOFFER_TEXT_CONCISE_BTN, nullptr);
        ActCreateButton(m_frameId, ACTOFFER_BUTTON_STYLES, ACT_SKILL_OFFER_BTN_FULL,
                        ACTOFFER_TEXT_FULL_BTN, nullptr);
        ActCreateMarkup(m_frameId, ACTOFFER_TEXT_STYLES, ACT_SKILL_OFFER_TEXT,
                        TextEncodeId(ACTOFFER_TEXT_QUESTION), nullptr);
        ActCreateMarkup(m_frameId, ACTOFFER_TEXT_STYLES, ACT_SKILL_OFFER_CONCISE,
                        ActofferExample(ACTOFFER_TEXT_CONCISE, 1), nullptr);
        ActCreateMarkup(m_frameId, ACTOFFER_TEXT_STYLES, ACT_SKILL_OFFER_FULL,
                        ActofferExample(ACTOFFER_TEXT_FULL, 0), nullptr);
    }

    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED ||
            (rec.childCode != ACT_SKILL_OFFER_BTN_CONCISE &&
             rec.childCode != ACT_SKILL_OFFER_BTN_FULL))
            return;
        const bool concise = rec.childCode == ACT_SKILL_OFFER_BTN_CONCISE;
        PrefSetFlag(ACT_SKILL_OFFER_PREF_CONCISE, concise ? 1 : 0);
        // Cleared for either answer. Both flags are written before the parent is notified, so a
        // parent that reads them in its handler sees the new choice.
        PrefSetFlag(ACT_SKILL_OFFER_PREF_PENDING, 0);
        // Kept in a local because the parent may destroy the dialog while it handles the
        // notification, and this object's members could then no longer be read. The validity check
        // avoids a second destroy.
        const uint32_t frame = m_frameId;
        FrameNotifyParent(
            frame, concise ? ACT_SKILL_OFFER_NOTIFY_CONCISE : ACT_SKILL_OFFER_NOTIFY_FULL, 0, 0);
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        const float font = FrameGetFontHeight(m_frameId);
        // Heights run upward, so the layout starts near size.y and subtracts. With a height of 300
        // and a font height of 16, top is 284; a text 40 high is placed at 244, and the next child
        // starts below 212.
        float top = size.y - font;
        for (uint32_t code : ACTOFFER_ORDER) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            const FramePoint wanted = ActofferChildSize(child, code, size.x, font);
            top -= wanted.y;
            FrameSetRect(child, FramePoint{(size.x - wanted.x) / 2, top}, wanted);
            top -= ActofferGapBelow(code, font);
        }
    }

    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        if (!rec->size)
            return;
        const float font = FrameGetFontHeight(m_frameId);
        // The width is settled before any height is added up, because a text's height depends on
        // where it wraps. Buttons at their natural size may widen it first, then any child that
        // asks for more.
        float width = ACTOFFER_MIN_WIDTH;
        for (uint32_t code : ACTOFFER_ORDER)
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                if (!ActofferIsText(code)) {
                    const float w = FrameMeasureUnbounded(child).x;
                    width = w > width ? w : width;
                }
        for (uint32_t code : ACTOFFER_ORDER)
            if (const uint32_t child = FrameGetChild(m_frameId, code)) {
                const FramePoint wanted = FrameMeasure(child, FramePoint{width, 1e4f});
                width = wanted.x > width ? wanted.x : width;
            }
        // The height the layout takes: a font height above the first child
        // and below the last, the gaps between them, and each child at the
        // width the layout gives it (texts are inset by a font height on
        // each side). Six font heights in all left the last button hanging
        // out of the dialog.
        float height = 2 * font;
        for (uint32_t code : ACTOFFER_ORDER)
            if (const uint32_t child = FrameGetChild(m_frameId, code)) {
                height += ActofferChildSize(child, code, width, font).y;
                // The last child has no gap, since its margin is in the starting two font heights.
                // With all five children the gaps are 2 + 2 + 1 + 2, so nine font heights are
                // added to the children's own.
                if (code != ACTOFFER_ORDER[4])
                    height += ActofferGapBelow(code, font);
            }
        FrameAnswerMeasure(msg, FramePoint{width, height});
    }
};

} // namespace

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATED) {
        const int32_t result = UiCtlBoundProc<CActDlgConciseOffer>(hdr, msg, out);
        // Comes after the bound call, so UiCtlDlgProc is put on the frame once the object has
        // handled its creation.
        FrameSubclass(hdr->frameId, UiCtlDlgProc, 0);
        return result;
    }
    return ActBoundProc<CActDlgConciseOffer>(hdr, msg, out, FrameDefProc,
                                             FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
}
