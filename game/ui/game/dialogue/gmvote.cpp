// The vote-kick window.
#include "game/ui/game/dialogue/gmvote.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>

namespace {

// Indexed by reason; each value is the child code of the radio button standing for it, so reason 3
// sits on button 5. The values must stay a permutation of 0 to 5, because VoteGetButtonReason
// searches the table backwards and asserts when a button is not found.
const uint32_t VOTE_REASON_BUTTONS[CHAR_VOTES] = {3, 1, 0, 5, 2, 4};
// Both text tables are indexed by reason, not by button position. Button 0 is found at index 2 of
// VOTE_REASON_BUTTONS, so its caption is 77613 and its description 77614.
const uint32_t VOTE_CAPTION_TEXTS[CHAR_VOTES] = {77608, 77610, 77613, 77615, 77617, 83740};
const uint32_t VOTE_DESCRIPTION_TEXTS[CHAR_VOTES] = {77609, 77611, 77614, 77616, 77618, 83741};
const uint32_t VOTE_TEXT_QUESTION = 77607;
const uint32_t VOTE_TEXT_LEECH_TIP = 77612;
const uint32_t VOTE_TEXT_VOTE = 77606;

const uint32_t VOTE_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT,
               VOTE_CHECK_STYLES = CTLBTN_STYLE_RADIO | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VOTE_CANCEL_STYLES =
                   UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL | FRAME_STYLE_PARENT_RELAYOUT,
               VOTE_VOTE_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VOTE_ICON_ART = 144535, VOTE_ICON_IMAGES = 3, VOTE_ICON_INDEX = 1;
const float VOTE_ICON_SIZE = 64, VOTE_ICON_COLUMN = 56, VOTE_MIN_WIDTH = 450;
const float VOTE_MIN_DESCRIPTION = 80;
const uint32_t VOTE_TIP_PLACE_A = 10, VOTE_TIP_PLACE_B = 5;

HFrameImageList s_voteIcons;

// Holds what the create record supplied for the life of the window. The selected reason is not
// kept here: it lives in the VOTE_PREF_REASON preference and is read back through VoteChosen.
class CVote : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // An own copy, since the name is needed again when the vote is sent, after the create message
    // is over.
    std::u16string name;
    bool leechAllowed = false;
};

uint32_t VoteChild(const CVote& vote, uint32_t code)
{
    return FrameGetChild(vote.m_frameId, code);
}

uint32_t VoteText(uint32_t parent, uint32_t code, const char16_t* coded)
{
    const uint32_t text =
        FrameCreate(parent, VOTE_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    return text;
}

uint32_t VoteButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId)
{
    const uint32_t button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
    return button;
}

// Both the display and the sent vote go through this check, so the reason shown is the reason
// sent.
uint32_t VoteChosen(const CVote& vote)
{
    return VoteGetChosenReason(PrefGetValue(VOTE_PREF_REASON), vote.leechAllowed);
}

// Brings the radio buttons and the description in line with the preference. The reason indexes the
// description table unchecked, so VOTE_REASON_FALLBACK must be below CHAR_VOTES.
void VoteShowChosen(const CVote& vote)
{
    const uint32_t reason = VoteChosen(vote);
    for (uint32_t r = 0; r < CHAR_VOTES; ++r)
        if (const uint32_t button = VoteChild(vote, VOTE_REASON_BUTTONS[r]))
            CtlBtnSetChecked(button, r == reason);
    if (const uint32_t text = VoteChild(vote, VOTE_CHILD_DESCRIPTION))
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(VOTE_DESCRIPTION_TEXTS[reason])),
                         nullptr);
}

// The fields are filled first because the question text and the leech rule read them, and the
// children must exist before VoteShowChosen looks them up.
void VoteCreate(CVote* vote, const CharCliVoteUi& rec)
{
    vote->name = rec.name;
    vote->leechAllowed = rec.leechAllowed != 0;
    const uint32_t frame = vote->m_frameId;
    CtlImageRecord image{s_voteIcons, int32_t(VOTE_ICON_INDEX)};
    if (const uint32_t icon =
            FrameCreate(frame, 0, VOTE_CHILD_ICON, CtlImageListProc, &image, nullptr))
        FrameSetMouseFlags(icon, 0, UI_CTL_MOUSE_ALL);
    VoteText(
        frame, VOTE_CHILD_QUESTION,
        TextEncode(VOTE_TEXT_QUESTION, TEXT_PARAM_LITERAL_1, vote->name.c_str(), TEXT_PARAM_END));
    // Elsewhere the bare button number serves as the child code, in VoteShowChosen, VoteMeasure
    // and VoteOnNotify, so VOTE_CHILD_REASON_FIRST has to be 0.
    for (uint32_t button = 0; button < CHAR_VOTES; ++button)
        VoteButton(frame, VOTE_CHECK_STYLES, VOTE_CHILD_REASON_FIRST + button,
                   VOTE_CAPTION_TEXTS[VoteGetButtonReason(button)]);
    if (!vote->leechAllowed) {
        const uint32_t leech = VoteChild(*vote, VOTE_REASON_BUTTONS[CHAR_VOTE_LEECH]);
        FrameEnable(leech, 0);
        const char16_t* tip = TextEncodeId(VOTE_TEXT_LEECH_TIP);
        UiTipSetText(leech, tip);
        FrameSetTooltipPlacement(leech, VOTE_TIP_PLACE_A, VOTE_TIP_PLACE_B, FramePoint{0, 0});
    }
    VoteText(frame, VOTE_CHILD_DESCRIPTION, TextEncodeId(UI_TEXT_EMPTY));
    VoteShowChosen(*vote);
    FrameSetSubclassFlags(VoteButton(frame, VOTE_CANCEL_STYLES, VOTE_CHILD_CANCEL, UI_TEXT_CANCEL),
                          UiCtlBtnProc, UI_CTL_BTN_FLAG_WIDTH_100, 0);
    FrameSetSubclassFlags(VoteButton(frame, VOTE_VOTE_STYLES, VOTE_CHILD_VOTE, VOTE_TEXT_VOTE),
                          UiCtlBtnProc, UI_CTL_BTN_FLAG_WIDTH_100, 0);
}

// The floor of 1 keeps the spacing above zero even if the font reports no height.
float VoteLine(uint32_t frame)
{
    return std::max(FrameGetFontHeight(frame), 1.0f);
}

// A missing child measures as zero, so layout goes on without it, though its gap is still taken.
FramePoint VoteMeasureChild(const CVote& vote, uint32_t code, float width)
{
    const uint32_t child = VoteChild(vote, code);
    return child ? FrameMeasure(child, FramePoint{width, 0}) : FramePoint{0, 0};
}

// The column right of the icon, from the top: question, six reasons,
// description, then cancel and vote side by side.
float VoteLayout(const CVote& vote, FramePoint size, bool place)
{
    // With place false this only adds up heights; with place true it also sets the rectangles.
    // Sharing one pass keeps the measured height and the real layout in agreement.
    const float line = VoteLine(vote.m_frameId);
    const float left = VOTE_ICON_COLUMN + line / 2;
    const float width = std::max(size.x - left, 0.0f);
    // Y grows upward, so the column starts at the top edge and subtracts. When measuring, size.y
    // is 0 and y goes negative, yet size.y - y still gives the height used.
    float y = size.y;
    auto put = [&](uint32_t code, float minHeight) {
        const FramePoint want = VoteMeasureChild(vote, code, width);
        const float h = std::max(want.y, minHeight);
        y -= h;
        if (place)
            if (const uint32_t child = VoteChild(vote, code))
                FrameSetRect(child, FramePoint{left, y}, FramePoint{width, h});
        y -= line / 2;
    };
    if (place)
        if (const uint32_t icon = VoteChild(vote, VOTE_CHILD_ICON))
            FrameSetRect(icon, FramePoint{0, size.y - VOTE_ICON_SIZE},
                         FramePoint{VOTE_ICON_SIZE, VOTE_ICON_SIZE});
    put(VOTE_CHILD_QUESTION, 0);
    for (uint32_t button = 0; button < CHAR_VOTES; ++button)
        put(VOTE_CHILD_REASON_FIRST + button, 0);
    put(VOTE_CHILD_DESCRIPTION, VOTE_MIN_DESCRIPTION);
    const FramePoint cancel = VoteMeasureChild(vote, VOTE_CHILD_CANCEL, width);
    const FramePoint ok = VoteMeasureChild(vote, VOTE_CHILD_VOTE, width);
    const float h = std::max(cancel.y, ok.y);
    y -= h;
    // Vote is flush right, with cancel half a line to its left. For a width of 600, buttons 100
    // wide and a line of 16, vote starts at 500 and cancel at 392.
    if (place) {
        if (const uint32_t child = VoteChild(vote, VOTE_CHILD_VOTE))
            FrameSetRect(child, FramePoint{size.x - ok.x, y}, ok);
        if (const uint32_t child = VoteChild(vote, VOTE_CHILD_CANCEL))
            FrameSetRect(child, FramePoint{size.x - ok.x - line / 2 - cancel.x, y}, cancel);
    }
    // The extra line becomes the bottom margin: if the content takes 400 with a line of 16, the
    // window asks for 416 and the button row ends up at y 16.
    return size.y - y + line;
}

FramePoint VoteMeasure(const CVote& vote)
{
    const float line = VoteLine(vote.m_frameId);
    float width = VOTE_MIN_WIDTH;
    for (uint32_t button = 0; button < CHAR_VOTES; ++button)
        width = std::max(width, VoteMeasureChild(vote, button, 0).x + 2 * line);
    width = std::max(width, VoteMeasureChild(vote, VOTE_CHILD_CANCEL, 0).x +
                                VoteMeasureChild(vote, VOTE_CHILD_VOTE, 0).x + line / 2);
    // Adds back exactly what VoteLayout takes off for the icon column. With a line of 16 the
    // minimum is 450 + 56 + 8 = 514, leaving 450 for the text. The width must be final before the
    // height is computed, as the children are measured against it.
    width += VOTE_ICON_COLUMN + line / 2;
    return FramePoint{width, VoteLayout(vote, FramePoint{width, 0}, false)};
}

void VoteOnNotify(CVote* vote, const FrameNotifyRec& rec)
{
    if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    if (rec.childCode < CHAR_VOTES) {
        // The reason is stored, not the button: clicking button 5 saves reason 3. It is saved on
        // selection, so it persists even if the window is then cancelled.
        PrefSetValue(VOTE_PREF_REASON, VoteGetButtonReason(rec.childCode));
        VoteShowChosen(*vote);
    } else if (rec.childCode == VOTE_CHILD_CANCEL) {
        FrameDestroy(vote->m_frameId);
    } else if (rec.childCode == VOTE_CHILD_VOTE) {
        // The vote goes out before the window is destroyed, because the name belongs to the
        // window's object.
        CharCliSendVote(vote->name.c_str(), VoteChosen(*vote));
        FrameDestroy(vote->m_frameId);
    }
}

} // namespace

uint32_t VoteGetReasonButton(uint32_t reason)
{
    ASSERT(reason < CHAR_VOTES);
    return VOTE_REASON_BUTTONS[reason];
}

// Inverse of VoteGetReasonButton, by linear search: button 4 is found at index 5, so it means
// reason 5.
uint32_t VoteGetButtonReason(uint32_t button)
{
    const auto* found =
        std::find(std::begin(VOTE_REASON_BUTTONS), std::end(VOTE_REASON_BUTTONS), button);
    ASSERT(found != std::end(VOTE_REASON_BUTTONS));
    return uint32_t(found - std::begin(VOTE_REASON_BUTTONS));
}

uint32_t VoteGetChosenReason(uint32_t remembered, bool leechAllowed)
{
    // The preference comes with the account and may hold anything.
    if (remembered >= CHAR_VOTES || (remembered == CHAR_VOTE_LEECH && !leechAllowed))
        return VOTE_REASON_FALLBACK;
    return remembered;
}

// Reads the live radio buttons rather than the preference, and returns 0 when none of them is
// checked or present.
uint32_t VoteGetShownDescription(uint32_t frame)
{
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason) {
        const uint32_t button = FrameGetChild(frame, VOTE_REASON_BUTTONS[reason]);
        if (button && CtlBtnGetChecked(button))
            return VOTE_DESCRIPTION_TEXTS[reason];
    }
    return 0;
}

void CVote::OnCreate(void* msg)
{
    const auto* rec = FrameCreateParam<CharCliVoteUi>(msg);
    // The name must not be null, as VoteCreate assigns it straight to a string.
    ASSERT_MSG(rec && rec->name, "create.name");
    VoteCreate(this, *rec);
    KeepFromBase();
}

void CVote::OnSize(void* msg)
{
    VoteLayout(*this, FrameRectChangedSize(msg), true);
}

void CVote::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, VoteMeasure(*this));
    KeepFromBase();
}

int32_t VoteProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The image list handling comes first for every message, and a message it takes goes no
    // further. Notifications with a bound object are handled next, and the rest reach the CVote
    // methods through UiCtlBoundProc.
    if (UiCtlClassImageLists(
            hdr,
            {{&s_voteIcons, UiCtlBlendedArt(GR_FORMAT_ARGB4444, GrDims{64, 64}, GrDims{256, 64},
                                            VOTE_ICON_ART, VOTE_ICON_IMAGES)}}))
        return 0;
    if (hdr->msgId == FRAME_MSG_NOTIFY && UiCtlBoundOrNull(hdr)) {
        // A click may destroy the window: answered here, where nothing
        // touches its object afterwards.
        VoteOnNotify(UiCtlInstanceOf<CVote>(hdr), *static_cast<const FrameNotifyRec*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CVote>(hdr, msg, out);
}
