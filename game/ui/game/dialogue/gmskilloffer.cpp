// Skill capture, skill place and skill tome dialogs.
#include "base/rtl/array.h"
#include "game/ui/game/dialogue/gmskilloffer.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillcard.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"

namespace {

// Runs three skill dialogs: one captures a skill from a list, one puts an offered skill into a
// slot of the skill bar, one learns a skill from a tome item. Each dialog builds its children from
// a create record, applies a form that places them by child code, and registers for the game
// messages that can change its state. Its message procedure hands those messages to the bound
// object and the rest to the base. Capture and place share a base class whose Finish sends one
// answer at most, guarded by a done flag; the tome dialog just uses the item and closes.
const uint32_t SKOFFER_TEXT_CAPTURE = 863, SKOFFER_TEXT_CANCEL_CAPTURE = 864,
               SKOFFER_TEXT_CAPTURE_TITLE = 861, SKOFFER_TEXT_SOME = 865,
               SKOFFER_TEXT_ALL_OWNED = 866, SKOFFER_TEXT_NONE = 867, SKOFFER_TEXT_HEADER_TWO = 868,
               SKOFFER_TEXT_HEADER_ONE = 869;
const uint32_t SKOFFER_TEXT_PLACE_TITLE = 870, SKOFFER_TEXT_LEARNED = 871,
               SKOFFER_TEXT_NOT_LEARNED = 56176, SKOFFER_TEXT_NO_ROOM = 872,
               SKOFFER_TEXT_NO_ROOM_NOT_LEARNED = 56177, SKOFFER_TEXT_LATER = 873,
               SKOFFER_TEXT_EQUIP = 874, SKOFFER_TEXT_EQUIP_NOT_LEARNED = 56175,
               SKOFFER_TEXT_PLACE_CANCEL = 875;
const uint32_t SKOFFER_TEXT_LEARN = 58763, SKOFFER_TEXT_TOME = 58764,
               SKOFFER_TEXT_HEADER_ELITE = 58898, SKOFFER_TEXT_HEADER_NORMAL = 58899;
const int32_t SKOFFER_TITLE_STYLE = 8;
// Ends the capture dialog from outside; the dialog then closes without sending an answer of its
// own.
const uint32_t SKOFFER_UI_CAPTURE_END = 0x10000053;
// The tome dialog registers for each of these and refills its list on them, because they can
// change what is listed or what counts as owned.
const uint32_t SKOFFER_UI_UNLOCKS[] = {CHAR_UI_MSG_SKILL_UNLOCKED, CHAR_UI_MSG_SKILL_COPY_REMOVED,
                                       ACCOUNT_UI_MSG_SKILL_SET, ACCOUNT_UI_MSG_SKILLS_REPLACED};
// Stands for no chosen slot. Cast to unsigned it becomes 0xFFFFFFFF, the value the place dialog
// sends when the player declines.
const int32_t SKOFFER_NO_SLOT = -1;
// A push button with the game's button face.
const uint32_t SKOFFER_BUTTON_STYLES =
    UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_RELAYOUT;

// Returns the button's frame id, so that a caller can disable it straight away, as all three
// dialogs do with their confirming button.
uint32_t SkofferButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    const uint32_t button =
        FrameCreate(parent, SKOFFER_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCoded(button, TextEncodeId(text));
    return button;
}

// Creates a text child. A style of 0 leaves the control's own style in place, and the name may be
// null, as it is for the lines of the boss list.
uint32_t SkofferText(uint32_t parent, uint32_t code, const char16_t* coded, int32_t style,
                     const char16_t* name)
{
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextMlProc, nullptr, name);
    if (style)
        FrameSetTextStyle(text, style);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    return text;
}

// Creates the skill list for the agent controlled at this moment. The agent id itself travels in
// the message pointer, not an address.
uint32_t SkofferList(uint32_t parent, uint32_t code)
{
    const uint32_t list = FrameCreate(parent, 0, code, GmCtlSkillListProc, nullptr, u"SkillList");
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT,
                     reinterpret_cast<void*>(uintptr_t(CharCliAgentGetControlled())), nullptr);
    return list;
}

// Adds a skill and marks it owned if the character has at least one copy. The mark is taken at
// this moment, so a later gain needs the entry added again, as OnGained and Fill do.
void SkofferAdd(uint32_t list, uint32_t skill)
{
    GmCtlSkillEntry entry{skill, CharCliSkillInvGetCopies(skill) ? SKILL_OFFER_OWNED : 0};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
}

// A selected entry the character does not own yet.
bool SkofferSelectable(uint32_t list, uint32_t* skill)
{
    // The selected id is written out even when the result is false, so the callers act on it only
    // after a true result. An id of 0 means that nothing is selected.
    const GmCtlSkillEntry entry =
        FrameAsk<GmCtlSkillEntry>(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    *skill = entry.skillId;
    return entry.skillId && !(entry.flags & SKILL_OFFER_OWNED);
}

// The dialogs' forms, top down in a client of the design size: texts
// across the top, the list (or the slots) below them, the buttons at the
// lower right.
const GrDims SKOFFER_DESIGN = {390, 290};
const uint32_t SKOFFER_ACROSS = FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP;
// Tied to all four sides, so a list takes up the change when the dialog grows or shrinks, while
// the buttons keep to their corner.
const uint32_t SKOFFER_FILL = SKOFFER_ACROSS | FRAME_FORM_BOTTOM;
const uint32_t SKOFFER_CORNER = FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM;
const uint32_t SKOFFER_TOP_LEFT = FRAME_FORM_LEFT | FRAME_FORM_TOP;
const uint32_t SKOFFER_ABOVE_BUTTONS = FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM;

// The numbers leave a margin of 8 units in the 390 x 290 design: the texts and the list end at 8 +
// 374 = 382, the list ends at 246, 8 above the buttons, and the buttons span 154 to 264 and 272 to
// 382.
const FrameFormControl s_captureForm[] = {
    {SKILL_CAPTURE_CHILD_TITLE, 8, 6, 374, 26, SKOFFER_ACROSS, 0, 0},
    {SKILL_CAPTURE_CHILD_BOSSES, 8, 34, 374, 18, SKOFFER_ACROSS, 0, 0},
    {SKILL_CAPTURE_CHILD_STATUS, 8, 54, 374, 18, SKOFFER_ACROSS, 0, 0},
    {SKILL_CAPTURE_CHILD_LIST, 8, 76, 374, 170, SKOFFER_FILL, 0, 0},
    {SKILL_CAPTURE_CHILD_CAPTURE, 154, 254, 110, 28, SKOFFER_CORNER, 0, 0},
    {SKILL_CAPTURE_CHILD_CANCEL, 272, 254, 110, 28, SKOFFER_CORNER, 0, 0},
};

// The place dialog: its texts, the skill's card, the eight slots of the
// bar in a border with room for the offered skill under the chosen one,
// and (for a skill already unlocked) the note that it can be placed later.
const uint32_t SKOFFER_PLACE_SLOT_X = 12, SKOFFER_PLACE_SLOT_Y = 140, SKOFFER_PLACE_SLOT = 38,
               SKOFFER_PLACE_PITCH = 43;

// Registered once by name: the unlocked skill's form has the note.
void SkofferApplyPlaceForm(uint32_t frame, bool unlocked)
{
    // Eight fixed entries plus one for each slot: five before the loop, two buttons after it and
    // the optional note. With the note the array is exactly full, so a further control needs a
    // larger array.
    FrameFormControl form[8 + SKILL_BAR_SLOTS];
    unsigned count = 0;
    form[count++] = {SKILL_PLACE_CHILD_TITLE, 8, 4, 374, 24, SKOFFER_ACROSS, 0, 0};
    form[count++] = {SKILL_PLACE_CHILD_LEARNED, 8, 28, 374, 18, SKOFFER_ACROSS, 0, 0};
    form[count++] = {SKILL_PLACE_CHILD_CARD, 8, 48, 374, 64, SKOFFER_ACROSS, 0, 0};
    form[count++] = {SKILL_PLACE_CHILD_NO_ROOM, 8, 116, 374, 18, SKOFFER_ACROSS, 0, 0};
    // The border starts 4 units outside the slots on the left and at the top. The eighth slot
    // starts at 12 + 7 * 43 = 313 and ends at 351, inside the border's right edge at 359.
    form[count++] = {SKILL_PLACE_CHILD_BORDER, 8, 136, 351, 46, SKOFFER_TOP_LEFT, 0, 0};
    // The slots stand 43 units apart and are 38 wide, which leaves gaps of 5; slot 3 starts at 12
    // + 3 * 43 = 141. PlaceOffered uses the same constants to find the chosen slot again.
    for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot)
        form[count++] = {SKILL_PLACE_CHILD_SLOT_FIRST + slot,
                         int32_t(SKOFFER_PLACE_SLOT_X + slot * SKOFFER_PLACE_PITCH),
                         int32_t(SKOFFER_PLACE_SLOT_Y),
                         SKOFFER_PLACE_SLOT,
                         SKOFFER_PLACE_SLOT,
                         SKOFFER_TOP_LEFT,
                         0,
                         0};
    form[count++] = {SKILL_PLACE_CHILD_EQUIP, 154, 254, 110, 28, SKOFFER_CORNER, 0, 0};
    form[count++] = {SKILL_PLACE_CHILD_CANCEL, 272, 254, 110, 28, SKOFFER_CORNER, 0, 0};
    // OnCreate makes the note's child only for an unlocked skill, so the form lists it only then.
    if (unlocked)
        form[count++] = {SKILL_PLACE_CHILD_LATER, 8, 230, 374, 18, SKOFFER_ABOVE_BUTTONS, 0, 0};
    // The offered skill's image is not part of the form, because its place depends on the chosen
    // slot; PlaceOffered sets it.
    FrameDefineForm(frame, unlocked ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned", SKOFFER_DESIGN,
                    count, form);
}

// Shares the button row of the capture form. The list starts higher, at 46, because there is only
// one text above it.
const FrameFormControl s_tomeForm[] = {
    {SKILL_TOME_CHILD_TEXT, 8, 6, 374, 36, SKOFFER_ACROSS, 0, 0},
    {SKILL_TOME_CHILD_LIST, 8, 46, 374, 200, SKOFFER_FILL, 0, 0},
    {SKILL_TOME_CHILD_LEARN, 154, 254, 110, 28, SKOFFER_CORNER, 0, 0},
    {SKILL_TOME_CHILD_CLOSE, 272, 254, 110, 28, SKOFFER_CORNER, 0, 0},
};

// The array's length is deduced from its type, so the count handed over cannot differ from the
// table.
template <unsigned N>
void SkofferApplyForm(uint32_t frame, const char16_t* name, const FrameFormControl (&form)[N])
{
    FrameDefineForm(frame, name, SKOFFER_DESIGN, N, form);
}

// A button's click, or null.
const FrameNotifyRec* SkofferClick(const void* msg)
{
    // Accepts a null message and gives null for any notification other than a click, so callers
    // can test the result alone.
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    return rec && rec->notifyId == CTLBTN_NOTIFY_CLICKED ? rec : nullptr;
}

// The create parameter of a dialog (null when none).
template <class Rec>
const Rec* SkofferOffer(void* msg)
{
    return FrameCreateParam<Rec>(msg);
}

// A dialog the player answers once, with its yes or its no button; a close
// request answers no and leaves the closing to the base.
class CSkofferAnswered : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }
    void OnCloseRequest(void*) override { Finish(false, false); }

    // Answers (once) and, with destroy, closes the dialog.
    virtual void Finish(bool yes, bool destroy) = 0;

  protected:
    // A click on the yes or the no button answers; the dialog may be gone
    // afterwards.
    void Answer(const FrameNotifyRec& rec, uint32_t yes, uint32_t no)
    {
        // Notifications other than clicks are dropped here, as are clicks on children that are
        // neither of the two buttons.
        if (!SkofferClick(&rec))
            return;
        // Both branches pass destroy as true, because a click, unlike a close request, has no base
        // handling behind it that closes the dialog.
        if (rec.childCode == yes)
            Finish(true, true);
        else if (rec.childCode == no)
            Finish(false, true);
    }
};

//============================================================================
// Capture

class CSkillCapture : public CSkofferAnswered
{
  public:
    // Creates the children first, then fills them from the offer. Without an offer the dialog
    // still opens, with empty lists, the status for no skills and a disabled capture button.
    void OnCreate(void* msg) override
    {
        const auto* offer = SkofferOffer<SkillCaptureOffer>(msg);
        // The button starts disabled; Refresh enables it once a skill that is not owned is
        // selected.
        FrameEnable(SkofferButton(m_frameId, SKILL_CAPTURE_CHILD_CAPTURE, SKOFFER_TEXT_CAPTURE,
                                  u"BtnCapture"),
                    0);
        SkofferButton(m_frameId, SKILL_CAPTURE_CHILD_CANCEL, SKOFFER_TEXT_CANCEL_CAPTURE,
                      u"BtnCancel");
        const uint32_t bosses = FrameCreate(m_frameId, 0, SKILL_CAPTURE_CHILD_BOSSES,
                                            CtlFrameListProc, nullptr, u"Bosses");
        const uint32_t list = SkofferList(m_frameId, SKILL_CAPTURE_CHILD_LIST);
        SkofferText(m_frameId, SKILL_CAPTURE_CHILD_TITLE, TextEncodeId(SKOFFER_TEXT_CAPTURE_TITLE),
                    SKOFFER_TITLE_STYLE, u"TxtTitle");
        // Both professions are read from the player's agent. If there is none they count as
        // unknown, and the header falls back to the form with one profession.
        const uint32_t agent = CharCliPlayerGetAgent(MissionCliGetPlayerId());
        const uint32_t primary =
            agent ? CharCliAgentGetProfPrimary(agent) : CHAR_PROFESSION_UNKNOWN;
        const uint32_t secondary =
            agent ? CharCliAgentGetProfSecondary(agent) : CHAR_PROFESSION_UNKNOWN;
        CTextBuffer header;
        // A secondary profession of 0 means none, so the header with two names is used only for a
        // secondary that is neither 0 nor unknown.
        if (secondary && secondary != CHAR_PROFESSION_UNKNOWN)
            TextEncodeToBuffer(
                &header, SKOFFER_TEXT_HEADER_TWO, TEXT_PARAM_CODED_1,
                GmFormatProfessionText(primary, CHAR_PROFESSION_UNKNOWN, -1), TEXT_PARAM_CODED_2,
                GmFormatProfessionText(secondary, CHAR_PROFESSION_UNKNOWN, -1), TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&header, SKOFFER_TEXT_HEADER_ONE, TEXT_PARAM_CODED_1,
                               GmFormatProfessionText(primary, CHAR_PROFESSION_UNKNOWN, -1),
                               TEXT_PARAM_END);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_TEXT, header.Ptr(), nullptr);
        SkofferText(m_frameId, SKILL_CAPTURE_CHILD_STATUS, u"", 0, u"TxtStatus");
        // Set as soon as the children that Refresh looks up exist. A selection notice from the
        // list that arrives earlier, during creation, is ignored that way.
        m_ready = true;
        if (offer) {
            // A boss whose name is not available is left out, and its index stays unused as a
            // child code. A null array ends the loop at once, whatever the count says.
            for (uint32_t i = 0; offer->bosses && i < offer->bossCount; ++i)
                if (const char16_t* name = CharCliAgentGetName(offer->bosses[i]))
                    SkofferText(bosses, i, name, 0, nullptr);
            for (uint32_t i = 0; offer->skills && i < offer->skillCount; ++i) {
                // A skill id from outside the table must not reach the lists or the ownership
                // count, so it is logged and skipped while the others are kept.
                if (offer->skills[i] >= SKILLS) {
                    LOG_AT(2, "Skill capture: skill %u outside the table; left out",
                           offer->skills[i]);
                    continue;
                }
                // The dialog keeps the ids itself, because Refresh counts ownership over them and
                // OnGained checks against them.
                m_skills.Push(offer->skills[i]);
                SkofferAdd(list, offer->skills[i]);
            }
        }
        Refresh();
        SkofferApplyForm(m_frameId, u"GmSkillCapture", s_captureForm);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_SKILL_COPY_ADDED);
        FrameRegisterMessage(m_frameId, SKOFFER_UI_CAPTURE_END);
        KeepFromBase();
    }

    void OnChildNotify(void* msg) override
    {
        // Done before anything else, because Answer can destroy the dialog and this object with
        // it.
        KeepFromBase();
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == SKILL_CAPTURE_CHILD_LIST &&
            rec.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Refresh();
        else
            Answer(rec, SKILL_CAPTURE_CHILD_CAPTURE, SKILL_CAPTURE_CHILD_CANCEL);
    }

    // Recomputes the status line and the state of the capture button. It runs after creation, on a
    // new selection and when an offered skill is gained.
    void Refresh()
    {
        if (!m_ready)
            return;
        unsigned owned = 0;
        for (unsigned i = 0; i < m_skills.Count(); ++i)
            owned += CharCliSkillInvGetCopies(m_skills[i]) != 0;
        // The empty offer must be tested first, since 0 owned of 0 would otherwise read as all
        // owned. Of three skills, three owned gives the all-owned text, while two or none gives
        // the text for some.
        m_status = !m_skills.Count()           ? SKOFFER_TEXT_NONE
                   : owned == m_skills.Count() ? SKOFFER_TEXT_ALL_OWNED
                                               : SKOFFER_TEXT_SOME;
        FrameSendMessage(FrameGetChild(m_frameId, SKILL_CAPTURE_CHILD_STATUS),
                         CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(m_status)),
                         nullptr);
        // Only the yes or no counts here; the variable is there because SkofferSelectable needs a
        // place to write the id.
        uint32_t skill;
        FrameEnable(FrameGetChild(m_frameId, SKILL_CAPTURE_CHILD_CAPTURE),
                    SkofferSelectable(FrameGetChild(m_frameId, SKILL_CAPTURE_CHILD_LIST), &skill));
    }

    // Marks a newly gained skill as owned by removing its entry and adding it again with the flag.
    // A skill that is not in the offer changes nothing. The later Refresh then updates the status
    // and disables the button if that skill is selected.
    void OnGained(uint32_t skill)
    {
        for (unsigned i = 0; i < m_skills.Count(); ++i)
            if (m_skills[i] == skill) {
                const uint32_t list = FrameGetChild(m_frameId, SKILL_CAPTURE_CHILD_LIST);
                FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE,
                                 reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
                GmCtlSkillEntry entry{skill, SKILL_OFFER_OWNED};
                FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
                Refresh();
                return;
            }
    }

    // Capture or decline, once; a close request closes the dialog itself.
    void Finish(bool capture, bool destroy) override
    {
        if (m_done)
            return;
        // Set before anything is sent or destroyed, so a second request that comes in meanwhile
        // finds the dialog answered.
        m_done = true;
        uint32_t skill = 0;
        // A capture without a selectable skill is sent as a cancel, so an answer goes out in
        // either case. The ownership is checked again here, not taken from the button's state.
        if (capture &&
            SkofferSelectable(FrameGetChild(m_frameId, SKILL_CAPTURE_CHILD_LIST), &skill))
            CharCliSkillCapture(skill);
        else
            CharCliSkillCaptureCancel();
        if (destroy)
            FrameDestroy(m_frameId);
    }

    TArray<uint32_t> m_skills;
    // The text id of the status line. It doubles as the dialog's state, which
    // SKILL_OFFER_MSG_GET_STATE reads.
    uint32_t m_status = 0;
    bool m_ready = false; // the children exist
    // Set by Finish, and by the end message, which thereby keeps a later Finish from sending an
    // answer.
    bool m_done = false;
};

//============================================================================
// Place

class CSkillPlace : public CSkofferAnswered
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* offer = SkofferOffer<CharCliSkillPlaceOpen>(msg);
        // A missing offer or an id outside the table becomes skill 0. The dialog then opens all
        // the same, with the texts for a skill that is not unlocked if the offer itself is
        // missing.
        m_skill = offer && offer->skill < SKILLS ? offer->skill : 0;
        const bool unlocked = offer && offer->unlocked;
        SkofferText(m_frameId, SKILL_PLACE_CHILD_TITLE, TextEncodeId(SKOFFER_TEXT_PLACE_TITLE),
                    SKOFFER_TITLE_STYLE, u"TxtTitle");
        SkofferText(m_frameId, SKILL_PLACE_CHILD_LEARNED,
                    TextEncodeId(unlocked ? SKOFFER_TEXT_LEARNED : SKOFFER_TEXT_NOT_LEARNED), 0,
                    u"TxtLearned");
        const uint32_t card = FrameCreate(m_frameId, 0, SKILL_PLACE_CHILD_CARD, GmCtlSkillCardProc,
                                          nullptr, u"SkillInfo");
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(CharCliAgentGetControlled())), nullptr);
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(m_skill)), nullptr);
        SkofferText(
            m_frameId, SKILL_PLACE_CHILD_NO_ROOM,
            TextEncodeId(unlocked ? SKOFFER_TEXT_NO_ROOM : SKOFFER_TEXT_NO_ROOM_NOT_LEARNED), 0,
            u"TxtNoRoom");
        if (unlocked)
            SkofferText(m_frameId, SKILL_PLACE_CHILD_LATER, TextEncodeId(SKOFFER_TEXT_LATER), 0,
                        u"TxtLater");
        // Disabled until a slot is chosen. Choose enables it for good, since a chosen slot can be
        // exchanged but not given up.
        FrameEnable(SkofferButton(m_frameId, SKILL_PLACE_CHILD_EQUIP,
                                  unlocked ? SKOFFER_TEXT_EQUIP : SKOFFER_TEXT_EQUIP_NOT_LEARNED,
                                  u"BtnEquip"),
                    0);
        SkofferButton(m_frameId, SKILL_PLACE_CHILD_CANCEL,
                      unlocked ? SKOFFER_TEXT_PLACE_CANCEL : UI_TEXT_CANCEL, u"BtnCancel");
        const uint32_t border = FrameCreate(m_frameId, 0, SKILL_PLACE_CHILD_BORDER,
                                            UiCtlPanelThinProc, nullptr, u"IconBorder");
        // The border's area includes the slots, so it takes no mouse input that is meant for them.
        FrameSetMouseFlags(border, 0, UI_CTL_MOUSE_ALL);
        // Hidden until a slot is chosen, since there is no place for it before that. Choose
        // positions it and then shows it.
        const uint32_t offered =
            FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, SKILL_PLACE_CHILD_OFFERED,
                        GmCtlSkillImageProc, nullptr, u"OfferedSkill");
        FrameSendMessage(offered, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(m_skill)), nullptr);
        FrameSetMouseFlags(offered, 0, UI_CTL_MOUSE_ALL);
        for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            // The base name has nine characters, so index 9 takes the digit and index 10 the
            // terminator: slot 0 is SkillIcon1, slot 7 is SkillIcon8.
            char16_t name[16] = u"SkillIcon";
            name[9] = char16_t(u'1' + slot);
            name[10] = 0;
            FrameCreate(m_frameId, 0, SKILL_PLACE_CHILD_SLOT_FIRST + slot, GmCtlSkillImageProc,
                        nullptr, name);
        }
        // Needs the slot children from the loop above, because it looks each one up by its code.
        RefreshSlots();
        SkofferApplyPlaceForm(m_frameId, unlocked);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_SKILL_BAR);
        KeepFromBase();
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // A slot reacts to the button going down, not to a click. The child code minus the first
        // slot's code is the slot index, and the range test keeps it within the bar. Everything
        // else is offered to Answer.
        if (rec.childCode >= SKILL_PLACE_CHILD_SLOT_FIRST &&
            rec.childCode < SKILL_PLACE_CHILD_SLOT_FIRST + SKILL_BAR_SLOTS &&
            rec.notifyId == FRAME_NOTIFY_BUTTON_DOWN)
            Choose(int32_t(rec.childCode - SKILL_PLACE_CHILD_SLOT_FIRST));
        else
            Answer(rec, SKILL_PLACE_CHILD_EQUIP, SKILL_PLACE_CHILD_CANCEL);
    }

    // Shows the controlled agent's current skill bar in the slots. Without an agent each slot is
    // set to skill 0 and loses its tooltip.
    void RefreshSlots()
    {
        const uint32_t agent = CharCliAgentGetControlled();
        for (uint32_t slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            const uint32_t icon = FrameGetChild(m_frameId, SKILL_PLACE_CHILD_SLOT_FIRST + slot);
            uint32_t skill = 0, copy = 0;
            if (agent)
                CharCliSkillGetHotKey(agent, slot, &skill, &copy);
            FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
            TipSkillMsgCreate tip{skill, 0, TipSkillMsgCreate::POWER_AGENT_RANK, agent, 0};
            // An empty slot must have its tooltip cleared, or it would keep the one of the skill
            // that stood there before.
            if (skill)
                FrameSetTooltip(icon, 0, SkillTipProc, &tip, sizeof(tip));
            else
                FrameClearTooltip(icon);
        }
    }

    // Moves the selection to a slot. Choosing the same slot again or one outside the bar does
    // nothing; the range test also covers the values that arrive by message, where 0xFFFFFFFF
    // turns into -1.
    void Choose(int32_t slot)
    {
        if (slot == m_slot || slot < 0 || slot >= int32_t(SKILL_BAR_SLOTS))
            return;
        const uint32_t icon = FrameGetChild(m_frameId, SKILL_PLACE_CHILD_SLOT_FIRST + slot);
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, reinterpret_cast<void*>(1),
                         nullptr);
        // The old slot is read from m_slot, so its mark has to go before m_slot takes the new
        // value. The first choice has no old slot to clear.
        if (m_slot != SKOFFER_NO_SLOT)
            FrameSendMessage(FrameGetChild(m_frameId, SKILL_PLACE_CHILD_SLOT_FIRST + m_slot),
                             GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED, nullptr, nullptr);
        m_slot = slot;
        FrameEnable(FrameGetChild(m_frameId, SKILL_PLACE_CHILD_EQUIP), 1);
        // Positioned before it is shown, so the image does not appear in an old place first.
        PlaceOffered();
        FrameShow(FrameGetChild(m_frameId, SKILL_PLACE_CHILD_OFFERED), 1);
    }

    // The offered skill stands 2 units under the chosen slot, which keeps
    // its design place at the top left.
    void PlaceOffered() const
    {
        // A size change also leads here before any slot is chosen, and then there is nothing to
        // place.
        if (m_slot == SKOFFER_NO_SLOT)
            return;
        const float edge = float(SKOFFER_PLACE_SLOT);
        // The design counts from the top, the frame's rectangle from the bottom, so the height is
        // turned round. For slot 2, x is 12 + 2 * 43 = 98 and the top is 140 + 38 + 2 = 180; at a
        // height of 290 the lower edge is 290 - 180 - 38 = 72.
        const float x = float(SKOFFER_PLACE_SLOT_X + uint32_t(m_slot) * SKOFFER_PLACE_PITCH);
        const float top = float(SKOFFER_PLACE_SLOT_Y) + edge + 2;
        FrameSetRect(FrameGetChild(m_frameId, SKILL_PLACE_CHILD_OFFERED),
                     FramePoint{x, m_height - top - edge}, FramePoint{edge, edge});
    }

    void Finish(bool equip, bool destroy) override
    {
        if (m_done)
            return;
        m_done = true;
        // Both answers use the same call: a slot index of 0 to 7 places the skill, 0xFFFFFFFF
        // declines. A yes without a chosen slot also declines.
        CharCliSkillPlace(equip && m_slot != SKOFFER_NO_SLOT ? uint32_t(m_slot)
                                                             : uint32_t(SKOFFER_NO_SLOT));
        if (destroy)
            FrameDestroy(m_frameId);
    }

    uint32_t m_skill = 0;
    // The chosen slot, also given out as the dialog's state, where no choice reads as 0xFFFFFFFF.
    int32_t m_slot = SKOFFER_NO_SLOT;
    // The dialog's current height, which PlaceOffered needs to count from the bottom. The design
    // height stands in until the first size message.
    float m_height = float(SKOFFER_DESIGN.y);
    bool m_done = false;
};

//============================================================================
// Tome

class CSkillTome : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* offer = SkofferOffer<SkillTomeOffer>(msg);
        // An offer is accepted only as a whole. Otherwise the item id stays 0, which keeps the
        // list empty and the learn button disabled, while the dialog still opens.
        if (offer && offer->item && offer->profession < CHAR_PROFESSIONS) {
            m_tomeItemId = offer->item;
            m_tomeProfession = offer->profession;
            m_elite = offer->elite != 0;
        } else {
            LOG_AT(2, "Skill tome without a tome item or with a profession out of range");
        }
        FrameEnable(
            SkofferButton(m_frameId, SKILL_TOME_CHILD_LEARN, SKOFFER_TEXT_LEARN, u"BtnLearn"), 0);
        SkofferButton(m_frameId, SKILL_TOME_CHILD_CLOSE, UI_TEXT_CANCEL, u"BtnClose");
        const uint32_t list = SkofferList(m_frameId, SKILL_TOME_CHILD_LIST);
        CTextBuffer header;
        TextEncodeToBuffer(
            &header, m_elite ? SKOFFER_TEXT_HEADER_ELITE : SKOFFER_TEXT_HEADER_NORMAL,
            TEXT_PARAM_CODED_1,
            GmFormatProfessionText(m_tomeProfession, CHAR_PROFESSION_UNKNOWN, -1), TEXT_PARAM_END);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_TEXT, header.Ptr(), nullptr);
        SkofferText(m_frameId, SKILL_TOME_CHILD_TEXT, TextEncodeId(SKOFFER_TEXT_TOME), 0,
                    u"TxtTome");
        // Called after the list and the learn button exist, since it fills the one and sets the
        // state of the other.
        Fill();
        SkofferApplyForm(m_frameId, u"GmSkillTome", s_tomeForm);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_SKILL_COPY_ADDED);
        for (uint32_t id : SKOFFER_UI_UNLOCKS)
            FrameRegisterMessage(m_frameId, id);
        // These two messages can take away the reason for the dialog; Gone decides whether they
        // do.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_PROF_CHANGED);
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
        KeepFromBase();
    }
    void OnDestroy() override { KeepFromBase(); }

    // Learning and the close button close the dialog.
    void OnChildNotify(void* msg) override
    {
        // Comes first, because both Learn and the close button destroy the dialog.
        KeepFromBase();
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == SKILL_TOME_CHILD_LIST &&
            rec.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            RefreshButton();
        else if (SkofferClick(&rec) && rec.childCode == SKILL_TOME_CHILD_LEARN)
            Learn();
        else if (SkofferClick(&rec) && rec.childCode == SKILL_TOME_CHILD_CLOSE)
            FrameDestroy(m_frameId);
    }

    void Fill()
    {
        const uint32_t list = FrameGetChild(m_frameId, SKILL_TOME_CHILD_LIST);
        // The selection has to be read before the list is cleared, so that it can be set again by
        // skill id after refilling.
        const GmCtlSkillEntry selected =
            FrameAsk<GmCtlSkillEntry>(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        // Without a valid tome the list stays empty. Otherwise the skills are gathered afresh, so
        // that new unlocks and changed ownership show up.
        if (m_tomeItemId) {
            TArray<uint32_t> skills;
            SkillTomeListSkills(m_tomeProfession, m_elite, &skills);
            for (unsigned i = 0; i < skills.Count(); ++i)
                SkofferAdd(list, skills[i]);
        }
        if (selected.skillId)
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT,
                             reinterpret_cast<void*>(uintptr_t(selected.skillId)), nullptr);
        // Ownership of the selected skill may have changed with the refill, so the button is
        // checked even if the selection is the same.
        RefreshButton();
    }

    void RefreshButton()
    {
        uint32_t skill;
        FrameEnable(FrameGetChild(m_frameId, SKILL_TOME_CHILD_LEARN),
                    m_tomeItemId &&
                        SkofferSelectable(FrameGetChild(m_frameId, SKILL_TOME_CHILD_LIST), &skill));
    }

    // Checks the tome and the selection again before acting, so a call without a skill to learn
    // leaves the dialog open. Otherwise it uses the item with the skill and closes at once,
    // without waiting for a result.
    void Learn()
    {
        uint32_t skill;
        if (!m_tomeItemId ||
            !SkofferSelectable(FrameGetChild(m_frameId, SKILL_TOME_CHILD_LIST), &skill))
            return;
        ItemCliUseItemWith(m_tomeItemId, skill);
        FrameDestroy(m_frameId);
    }

    // A profession change that leaves the character without the tome's
    // profession, or the tome leaving an inventory, closes the dialog.
    bool Gone(uint32_t msgId, const uint32_t* words) const
    {
        if (!words)
            return false;
        // The message's words are the agent and its two professions. For a tome of profession 5,
        // the controlled agent changing to 5 and 3 keeps the dialog, changing to 2 and 3 closes
        // it; other agents do not matter.
        if (msgId == CHAR_UI_MSG_PROF_CHANGED)
            return words[0] == CharCliAgentGetControlled() && words[1] != m_tomeProfession &&
                   words[2] != m_tomeProfession;
        // Here the item id is the second word. Another item leaving an inventory has no effect.
        return msgId == ITEM_UI_MSG_ITEM_LEFT && words[1] == m_tomeItemId;
    }

    // Stays 0 when the offer was not usable; Fill, RefreshButton and Learn all test for that.
    uint32_t m_tomeItemId = 0;
    uint32_t m_tomeProfession = 0;
    bool m_elite = false;
};

} // namespace

// Appends the skills unlocked on the account that have the given profession and match the elite
// choice, in rising order of id. The array is not cleared first, and it stays as it was when there
// is no unlock state.
void SkillTomeListSkills(uint32_t profession, bool elite, TArray<uint32_t>* skills)
{
    const CBitArray* unlocked = nullptr;
    AccountCliGetUnlockState(&unlocked);
    if (!unlocked)
        return;
    // Walks only the set bits: each search starts one past the last hit, and a negative result
    // ends the loop. The bound keeps bits beyond the skill table from being looked up.
    for (int bit = BitArrayFindSet(*unlocked, 0); bit >= 0 && unsigned(bit) < SKILLS;
         bit = BitArrayFindSet(*unlocked, unsigned(bit) + 1)) {
        const ConstSkill* row = ConstSkillGet(unsigned(bit));
        // The flag is reduced to a bool before comparing, so the match is exact: a normal tome
        // leaves out elite skills and an elite tome leaves out normal ones.
        if (row && row->profession == profession && ((row->flags & SKILL_FLAG_ELITE) != 0) == elite)
            skills->Push(uint32_t(bit));
    }
}

// Answers the messages the capture dialog registered for, and the query for its state. Before an
// object is bound, all messages go to the base procedure, which the cases below could not replace.
int32_t DlgSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* dlg = static_cast<CSkillCapture*>(UiCtlBoundOrNull(hdr));
    if (!dlg)
        return UiCtlBoundProc<CSkillCapture>(hdr, msg, out);
    switch (hdr->msgId) {
        case SKILL_OFFER_MSG_GET_STATE:
            FrameAnswerValue<uint32_t>(out, dlg->m_status);
            return 0;
        case CHAR_UI_MSG_SKILL_COPY_ADDED:
            if (msg)
                dlg->OnGained(*static_cast<const uint32_t*>(msg));
            return 0;
        case SKOFFER_UI_CAPTURE_END:
            // Marks the dialog as answered before destroying it, so that no cancel follows for a
            // capture that has already ended.
            dlg->m_done = true;
            FrameDestroy(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CSkillCapture>(hdr, msg, out);
    }
}

// Adds to the base the state query, choosing a slot by message, updates of the skill bar and the
// placing of the offered skill after a size change.
int32_t DlgSkillPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* dlg = static_cast<CSkillPlace*>(UiCtlBoundOrNull(hdr));
    if (!dlg)
        return UiCtlBoundProc<CSkillPlace>(hdr, msg, out);
    switch (hdr->msgId) {
        case SKILL_OFFER_MSG_GET_STATE:
            FrameAnswerValue<uint32_t>(out, uint32_t(dlg->m_slot));
            return 0;
        case SKILL_OFFER_MSG_GET_STATE + 1: // choose a slot (msg: const uint32_t*)
            if (msg)
                dlg->Choose(int32_t(*static_cast<const uint32_t*>(msg)));
            return 0;
        case CHAR_UI_MSG_SKILL_BAR:
            // Other agents' skill bars change too, so only a message about the controlled agent
            // redraws the slots.
            if (msg && *static_cast<const uint32_t*>(msg) == CharCliAgentGetControlled())
                dlg->RefreshSlots();
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // The offered skill follows the base's placing of the form.
            const int32_t result = UiCtlBoundProc<CSkillPlace>(hdr, msg, out);
            // Stored before placing, and kept for a slot that is chosen later without a new size
            // message.
            dlg->m_height = FrameRectChangedSize(msg).y;
            dlg->PlaceOffered();
            return result;
        }
        default:
            return UiCtlBoundProc<CSkillPlace>(hdr, msg, out);
    }
}

// Refills the tome dialog or closes it when the game state changes; all else goes to the base
// procedure.
int32_t SkillTomeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* dlg = static_cast<CSkillTome*>(UiCtlBoundOrNull(hdr));
    if (!dlg)
        return UiCtlBoundProc<CSkillTome>(hdr, msg, out);
    switch (hdr->msgId) {
        // The five messages share one reaction, and none of their contents is read: Fill gathers
        // the current state anew.
        case CHAR_UI_MSG_SKILL_COPY_ADDED:
        case CHAR_UI_MSG_SKILL_UNLOCKED:
        case CHAR_UI_MSG_SKILL_COPY_REMOVED:
        case ACCOUNT_UI_MSG_SKILL_SET:
        case ACCOUNT_UI_MSG_SKILLS_REPLACED:
            dlg->Fill();
            return 0;
        case CHAR_UI_MSG_PROF_CHANGED:
        case ITEM_UI_MSG_ITEM_LEFT:
            // Gone accepts a null message and then answers no. Once the frame is destroyed the
            // object is not touched again.
            if (dlg->Gone(hdr->msgId, static_cast<const uint32_t*>(msg)))
                FrameDestroy(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CSkillTome>(hdr, msg, out);
    }
}
