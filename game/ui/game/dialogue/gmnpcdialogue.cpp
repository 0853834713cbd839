// Agent dialogue entries.
#include "game/ui/game/dialogue/gmnpcdialogue.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uiurl.h"

#include <algorithm>

namespace {

// Runs one spoken line of an agent as an entry of a dialogue queue. Creation builds the name, text
// and portrait children at opacity 0; the entry then waits for two things, its activation by the
// parent queue and a known duration, and whichever comes second shows it. Showing starts the fade,
// the timer, the sound and the chat log line, and the timer later fades the entry out and tells
// the queue to go on. The shared duration field drives this: 0 means not known yet. Questions
// about the queue go to the parent as notifications, while the queue's own messages arrive in the
// entry's message procedure.
const uint32_t GMNPCDLG_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t GMNPCDLG_NAME_STYLE = 8, GMNPCDLG_TEXT_STYLE = 7;
const uint32_t GMNPCDLG_PORTRAIT_STYLES = DOLL_STYLE_CLEAR,
               GMNPCDLG_PORTRAIT_STYLES_PLAYER = DOLL_STYLE_FIXED_EQUIP | DOLL_STYLE_CLEAR;
// Seconds of the fade in and of the fade out. It is also added to an uncut duration, so the fade
// in does not eat into the reading time.
const float GMNPCDLG_FADE = 1;
const float GMNPCDLG_PORTRAIT = 70, GMNPCDLG_PORTRAIT_GAP = 4;
const uint32_t GMNPCDLG_TIMER = 0;
// msg: float* the seconds shown.
const uint32_t GMNPCDLG_MSG_GET_DURATION = 79;
const uint32_t GMNPCDLG_SOUND = 175322;
const unsigned GMNPCDLG_EQUIP_SLOTS = 5;

class CGmNpcDialogue : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnFrameTime(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Set by GmnpcdlgShow and not cleared again. Until then no time is counted and GmnpcdlgShorten
    // does nothing.
    bool shown = false;
    float elapsed = 0; // seconds since shown, on the frame clock
    uint32_t agent = 0;
    // The meaning shifts over the entry's life: first the reading time, once shown the timer's
    // full length, and after GmnpcdlgShorten only the time that was left at that moment.
    float duration = 0; // seconds; 0 until known
    // Set once the portrait frame exists. The portrait is tried at creation and again at showing;
    // this flag turns the second try into a no-op when the first one worked.
    bool hasPortrait = false;
};


bool GmnpcdlgRight(const CGmNpcDialogue& dlg)
{
    return FrameTestStyles(dlg.m_frameId, GM_NPC_DIALOGUE_STYLE_RIGHT) != 0;
}

// Asks the parent queue a yes or no question: the address of the answer travels as the
// notification's value. A parent that writes nothing there leaves 0, which the callers read as no.
uint32_t GmnpcdlgAsk(uint32_t frame, uint32_t notify)
{
    uint32_t answer = 0;
    FrameNotifyParent(frame, notify, reinterpret_cast<uintptr_t>(&answer), 0);
    return answer;
}

// Creates a text child that takes no mouse input. The child is made even for a null or empty text,
// which is just not set, so placing and reading back can still address it by its code.
void GmnpcdlgCreateText(uint32_t frame, uint32_t code, const char16_t* coded, int32_t style)
{
    const uint32_t text =
        FrameCreate(frame, GMNPCDLG_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSetTextStyle(text, style);
    if (coded && *coded)
        FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
}

// A portrait of the appearance, else of the model (neither: no portrait).
void GmnpcdlgBuildPortraitOf(CGmNpcDialogue* dlg, uint32_t appearance, HModel model)
{
    if (!appearance && !model)
        return;
    // An agent with a player id gets the fixed equipment style in addition to the clear style that
    // the others use.
    const uint32_t styles =
        CharCliAgentGetPlayerId(dlg->agent) ? GMNPCDLG_PORTRAIT_STYLES_PLAYER : GMNPCDLG_PORTRAIT_STYLES;
    const uint32_t portrait =
        FrameCreate(dlg->m_frameId, styles, GM_NPC_DIALOGUE_CHILD_PORTRAIT, GmDollProc, nullptr, nullptr);
    if (!portrait)
        return;
    dlg->hasPortrait = true;
    FrameSetMouseFlags(portrait, 0, UI_CTL_MOUSE_ALL);
    GmDollRotate rotate{0, 0, 14};
    FrameSendMessage(portrait, GM_DOLL_MSG_ROTATE, &rotate, nullptr);
    if (appearance) {
        FrameSendMessage(portrait, GM_DOLL_MSG_APPEARANCE, const_cast<uint32_t*>(&appearance),
                         nullptr);
        // Equipment is added only to a portrait built from an appearance; one built from a model
        // gets none.
        for (unsigned slot = 0; slot < GMNPCDLG_EQUIP_SLOTS; ++slot) {
            const uint32_t dye = CharCliAgentGetEquipDye(dlg->agent, slot);
            // A slot counts as empty when the low 16 bits of its dye value are 0: 0x00030000 is
            // skipped, 0x00030001 is sent on.
            if (!(dye & 0xFFFF))
                continue;
            GmDollEquip equip{CharCliAgentGetEquipItem(dlg->agent, slot), 0, dye};
            FrameSendMessage(portrait, GM_DOLL_MSG_EQUIP, &equip, nullptr);
        }
    } else {
        GmDollModel rec{model};
        FrameSendMessage(portrait, GM_DOLL_MSG_SET_MODEL, &rec, nullptr);
    }
    GmDollViewRequest view{3, 1};
    FrameSendMessage(portrait, GM_DOLL_MSG_VIEW, &view, nullptr);
    // The portrait has an alpha of its own, so it starts at the entry's current opacity. During
    // creation that is 0, and OnFrameTime keeps the two equal afterwards.
    float alpha = FrameGetOpacity(dlg->m_frameId);
    FrameSendMessage(portrait, GM_DOLL_MSG_ALPHA, &alpha, nullptr);
}

// The speaker's 3D portrait: the character's own appearance and dyed
// equipment when the character client knows them, else the agent's model.
void GmnpcdlgBuildPortrait(CGmNpcDialogue* dlg)
{
    // Called from creation and from GmnpcdlgShow, so a speaker whose appearance and model were
    // both missing at creation gets a second chance when the line is shown.
    if (dlg->hasPortrait)
        return;
    const uint32_t appearance = CharCliAgentGetCompositeData(dlg->agent);
    void* model = nullptr;
    void* composite = nullptr;
    // The model is asked for only when there is no appearance. Both handles stay null otherwise,
    // and the two closes below are then skipped.
    if (!appearance)
        AvCharGetComposite(dlg->agent, &model, &composite);
    // The agent view hands out a copy of its own; the portrait makes its own
    // again, so the copy goes when the portrait has it.
    GmnpcdlgBuildPortraitOf(dlg, appearance, static_cast<HModel>(model));
    if (model)
        HandleClose(static_cast<HModel>(model));
    if (composite)
        CompositeClose(static_cast<HComposite>(composite));
}

// Fills the entry from its create record, which must not be null. The entry stays invisible here;
// GmnpcdlgShow makes it visible later.
void GmnpcdlgCreate(CGmNpcDialogue* dlg, const GmNpcDialogueCreate* rec)
{
    ASSERT_MSG(rec, "msg.createParam");
    dlg->agent = rec->agent;
    // Milliseconds become seconds: 2500 gives 2.5, and 0 stays 0, which leaves the duration to
    // GmnpcdlgOnDecoded.
    dlg->duration = float(rec->durationMs) / 1000.0f;
    // The texts come from the server: a broken one is left out.
    const char16_t* name = rec->name && TextValidateCoded(rec->name) ? rec->name : nullptr;
    const char16_t* text = rec->text && TextValidateCoded(rec->text) ? rec->text : nullptr;
    // Only a text that was there and failed the check is logged. A null or empty one is an
    // ordinary case and passes silently.
    if (rec->name && *rec->name && !name)
        LOG_AT(2, "NPC line of agent %u: its name is not a coded text; left out", rec->agent);
    if (rec->text && *rec->text && !text)
        LOG_AT(2, "NPC line of agent %u: its text is not a coded text; left out", rec->agent);
    GmnpcdlgCreateText(dlg->m_frameId, GM_NPC_DIALOGUE_CHILD_NAME, name, GMNPCDLG_NAME_STYLE);
    GmnpcdlgCreateText(dlg->m_frameId, GM_NPC_DIALOGUE_CHILD_TEXT, text, GMNPCDLG_TEXT_STYLE);
    // Without a text nothing is sent to the text child that could be decoded, so the duration is
    // settled here. Left at 0, it would keep the activation from showing the entry.
    if (!text && dlg->duration == 0)
        dlg->duration = GmTextDisplaySeconds(u"");
    // The opacity must be 0 before the portrait is built, because the portrait copies it as its
    // first alpha.
    FrameSetOpacity(dlg->m_frameId, 0);
    FrameRegisterMessage(dlg->m_frameId, FRAME_MSG_TIME);
    GmnpcdlgBuildPortrait(dlg);
}

// Reads a child's coded text back as a string of its own, which outlives the array the child
// answered with. A child without a text gives an empty string.
std::u16string GmnpcdlgCoded(uint32_t frame, uint32_t child)
{
    const TArray<char16_t> coded =
        FrameAsk<TArray<char16_t>>(FrameGetChild(frame, child), CTLTEXTML_MSG_GET_CODED);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// Makes the entry visible and starts its clock. It runs from the activation when the duration is
// known by then, otherwise from GmnpcdlgOnDecoded, and it relies on a duration other than 0.
void GmnpcdlgShow(CGmNpcDialogue* dlg)
{
    GmnpcdlgBuildPortrait(dlg);
    FrameFadeOpacity(dlg->m_frameId, 0, 1, GMNPCDLG_FADE, FRAME_FADE_FROM_SOURCE);
    // With another line waiting, a long duration is cut to 4 seconds, fade included; any other
    // gets the fade second on top. A duration of 6 becomes 4 when a sibling waits and 7 when none
    // does, and one of 3 becomes 4 either way.
    if (GmnpcdlgAsk(dlg->m_frameId, UI_QUEUE_NOTIFY_IS_SIBLING_QUEUED) &&
        dlg->duration > GM_NPC_DIALOGUE_SHORT_SECONDS)
        dlg->duration = GM_NPC_DIALOGUE_SHORT_SECONDS;
    else
        dlg->duration += GMNPCDLG_FADE;
    FrameKillTimer(dlg->m_frameId, GMNPCDLG_TIMER);
    FrameSetTimer(dlg->m_frameId, GMNPCDLG_TIMER, dlg->duration);
    UiPlaySoundFile(GMNPCDLG_SOUND);
    // The chat log keeps the line (no speech bubble: the entry shows it).
    const std::u16string name = GmnpcdlgCoded(dlg->m_frameId, GM_NPC_DIALOGUE_CHILD_NAME);
    const std::u16string text = GmnpcdlgCoded(dlg->m_frameId, GM_NPC_DIALOGUE_CHILD_TEXT);
    // An entry without a text leaves no chat line. The record only points into the two local
    // strings, so they must live until the broadcast returns.
    if (!text.empty()) {
        CharCliChatAgentUi chat{dlg->agent, GM_NPC_DIALOGUE_CHANNEL, name.c_str(), text.c_str(), 1};
        FrameBroadcastMessage(CHAR_UI_MSG_CHAT_AGENT, &chat, nullptr);
    }
    dlg->shown = true;
    dlg->elapsed = 0;
}

// Stops the timer, so it cannot fire during the fade, and lets the fade destroy the frame at its
// end. With done set, the queue is told to release the entry; the removal message passes false
// because there the queue itself asked. Callers must not use the entry afterwards.
void GmnpcdlgFadeOut(CGmNpcDialogue* dlg, bool done)
{
    FrameKillTimer(dlg->m_frameId, GMNPCDLG_TIMER);
    FrameFadeOpacity(dlg->m_frameId, 1, 0, GMNPCDLG_FADE, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    if (done)
        FrameNotifyParent(dlg->m_frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
}

void GmnpcdlgShorten(CGmNpcDialogue* dlg)
{
    // An entry still waiting for its text is cut when it is shown.
    if (!dlg->shown || !GmnpcdlgAsk(dlg->m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE))
        return;
    const float elapsed = dlg->elapsed;
    // Three cases once another line waits. At 4 seconds or more the entry fades out now. A longer
    // duration gets its timer restarted with the rest: 7 seconds with 1.5 elapsed leaves 2.5. A
    // duration of 4 or less keeps its running timer, which also makes a repeated call harmless
    // after a cut.
    if (elapsed >= GM_NPC_DIALOGUE_SHORT_SECONDS) {
        GmnpcdlgFadeOut(dlg, true);
    } else if (dlg->duration > GM_NPC_DIALOGUE_SHORT_SECONDS) {
        dlg->duration = GM_NPC_DIALOGUE_SHORT_SECONDS - elapsed;
        FrameKillTimer(dlg->m_frameId, GMNPCDLG_TIMER);
        FrameSetTimer(dlg->m_frameId, GMNPCDLG_TIMER, dlg->duration);
    }
}

// Derives the missing duration once the text child has decoded its text. A duration from the
// create record wins, and so does one set earlier, so a second decode does not show the entry
// again.
void GmnpcdlgOnDecoded(CGmNpcDialogue* dlg)
{
    if (dlg->duration != 0)
        return;
    const TArray<char16_t> text = FrameAsk<TArray<char16_t>>(
        FrameGetChild(dlg->m_frameId, GM_NPC_DIALOGUE_CHILD_TEXT), CTLTEXTML_MSG_GET_TEXT);
    dlg->duration = GmTextDisplaySeconds(text.Count() ? text.Ptr() : u"");
    // The activation came first and was passed over because the duration was still 0, so it is
    // made good here. An entry not yet active waits for its activation.
    if (GmnpcdlgAsk(dlg->m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE))
        GmnpcdlgShow(dlg);
}

// Portrait on its side, the name at the top, the line below it.
void GmnpcdlgPlace(const CGmNpcDialogue& dlg, FrameRect* margins, FramePoint* measured)
{
    // One routine serves both layout and measuring: with measured set, the same steps only add up
    // sizes and move nothing. The two branches must stay in step, or the entry is given a size
    // that its layout does not fit.
    const bool right = GmnpcdlgRight(dlg);
    FramePoint portraitSize{0, 0};
    // Without a portrait its size stays 0 and no width is taken from the margins, so name and text
    // use the full width.
    if (const uint32_t portrait = FrameGetChild(dlg.m_frameId, GM_NPC_DIALOGUE_CHILD_PORTRAIT)) {
        FrameMarginsParams size;
        size.inputMask = FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT;
        size.width = size.height = GMNPCDLG_PORTRAIT;
        const uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
        if (measured) {
            FrameMeasurePlace(portrait, FRAME_MARGINS_TOP | side | FRAME_MARGINS_CONSUME_WIDTH,
                              margins, &portraitSize, &size);
            FrameMarginsInsetMeasure(GMNPCDLG_PORTRAIT_GAP, side, margins, &portraitSize);
        } else {
            FramePlace(portrait, FRAME_MARGINS_TOP | side | FRAME_MARGINS_CONSUME_WIDTH, margins,
                       &size);
            FrameMarginsInset(GMNPCDLG_PORTRAIT_GAP, side, margins);
        }
    }
    const uint32_t name = FrameGetChild(dlg.m_frameId, GM_NPC_DIALOGUE_CHILD_NAME);
    const uint32_t text = FrameGetChild(dlg.m_frameId, GM_NPC_DIALOGUE_CHILD_TEXT);
    const uint32_t nameFlags =
        FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
    if (measured) {
        FramePoint texts{0, 0};
        FrameMeasurePlace(name, nameFlags, margins, &texts);
        FrameMarginsInsetMeasure(FrameGetFontHeight(dlg.m_frameId) / 2, FRAME_MARGINS_TOP, margins,
                                 &texts);
        FrameMeasurePlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, margins, &texts);
        measured->x = portraitSize.x + texts.x;
        // The height is at least the portrait's 70 units, even when there is no portrait. Texts 50
        // high give 70, texts 90 high give 90.
        measured->y = std::max(GMNPCDLG_PORTRAIT, texts.y);
        return;
    }
    FramePlace(name, nameFlags, margins);
    FrameMarginsInset(FrameGetFontHeight(dlg.m_frameId) / 2, FRAME_MARGINS_TOP, margins);
    FramePlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
               margins);
}

void GmnpcdlgMeasure(const CGmNpcDialogue& dlg, FrameMeasureRec* rec)
{
    if (!rec || !rec->size)
        return;
    // Without a width limit the texts are measured at 300 units. The rectangle below leaves 10000
    // units of height, so wrapped text is not cut short while it is measured.
    const float width = rec->maxWidth > 0 ? rec->maxWidth : 300;
    FrameRect margins{0, -10000, width, 0};
    FramePoint size{0, 0};
    GmnpcdlgPlace(dlg, &margins, &size);
    FrameAnswerMeasure(rec, FramePoint{std::min(width, size.x), size.y});
}

} // namespace

// Asks the entry by message, so callers need only its frame id. A frame that does not answer gives
// 0, the same as a duration not known yet.
float GmNpcDialogueGetDuration(uint32_t entry)
{
    float seconds = 0;
    FrameSendMessage(entry, GMNPCDLG_MSG_GET_DURATION, &seconds, nullptr);
    return seconds;
}

void CGmNpcDialogue::OnCreate(void* msg)
{
    GmnpcdlgCreate(this, FrameCreateParam<GmNpcDialogueCreate>(msg));
    KeepFromBase();
}

void CGmNpcDialogue::OnFrameTime(void* msg)
{
    // The clock starts only at GmnpcdlgShow, so time spent waiting in the queue does not count
    // towards the 4 seconds of GmnpcdlgShorten.
    if (shown && msg) {
        elapsed += static_cast<const float*>(msg)[0];
        // Once, when the first entry has faded in (sessions wait for it).
        static bool s_announced;
        if (!s_announced && elapsed >= GMNPCDLG_FADE) {
            s_announced = true;
            LogMsg(0, "NPC dialogue: an entry shows");
        }
    }
    // Passed on with each time message, whether the entry is shown or not, so that the portrait
    // follows both fades.
    if (const uint32_t portrait = FrameGetChild(m_frameId, GM_NPC_DIALOGUE_CHILD_PORTRAIT)) {
        float alpha = FrameGetOpacity(m_frameId);
        FrameSendMessage(portrait, GM_DOLL_MSG_ALPHA, &alpha, nullptr);
    }
}

void CGmNpcDialogue::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Only the text child matters here; the name's decoding has no influence on the duration.
    if (rec->childCode == GM_NPC_DIALOGUE_CHILD_TEXT && rec->notifyId == CTLTEXTML_NOTIFY_DECODED)
        GmnpcdlgOnDecoded(this);
    KeepFromBase();
}

void CGmNpcDialogue::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    GmnpcdlgPlace(*this, &margins, nullptr);
}

void CGmNpcDialogue::OnMeasure(void* msg)
{
    GmnpcdlgMeasure(*this, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

// Handles the queue's and the timer's messages itself and leaves the rest to the bound base
// procedure. As long as no object is bound, all messages go there, since the cases below need one.
int32_t NpcDialogueEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!UiCtlBoundOrNull(hdr))
        return UiCtlBoundProc<CGmNpcDialogue, UiCtlTipProc>(hdr, msg, out);
    CGmNpcDialogue* dlg = UiCtlInstanceOf<CGmNpcDialogue>(hdr);
    // The messages that may destroy the entry are answered here, where
    // nothing touches its object afterwards.
    switch (hdr->msgId) {
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
            // With the duration still unknown nothing happens here; GmnpcdlgOnDecoded shows the
            // entry once the text is decoded.
            if (dlg->duration != 0)
                GmnpcdlgShow(dlg);
            return 0;
        case UI_QUEUE_ITEM_MSG_REMOVE:
            // The answer is written before the fade starts, while the entry still exists for
            // certain.
            FrameAnswerValue<uint32_t>(out, 0);
            GmnpcdlgFadeOut(dlg, false);
            return 0;
        case UI_QUEUE_ITEM_MSG_WAITING:
            GmnpcdlgShorten(dlg);
            return 0;
        case GMNPCDLG_MSG_GET_DURATION:
            if (msg)
                *static_cast<float*>(msg) = dlg->duration;
            return 0;
        case FRAME_MSG_BUTTON_DOWN:
            // A press with modifier bit 0 set destroys the entry at once, without a fade and
            // without a release notice from here. Other presses go on to the base.
            if (msg && (static_cast<const FrameMouseRec*>(msg)->modifiers & 1)) {
                FrameDestroy(hdr->frameId);
                return 0;
            }
            break;
        case FRAME_MSG_TIMER:
            // Only the entry's own timer ends it; timers with other ids belong to the base.
            if (static_cast<const FrameTimerRec*>(msg)->timerId != GMNPCDLG_TIMER)
                break;
            GmnpcdlgFadeOut(dlg, true);
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CGmNpcDialogue, UiCtlTipProc>(hdr, msg, out);
}
