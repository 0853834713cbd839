// The skill unlock page.
#include "game/ui/game/vendor/vnunlockskill.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnlearnskill.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"
#include "game/account/accountunlock.h"

namespace {

// Lets the player pick a profession, asks the server for that profession's skills and sends the
// request to unlock the selected one. Checking a profession button empties the list and sends a
// dialog answer; the lists come back as a broadcast and refill it. The selection sets the cost
// display, and the Unlock button then asks that display whether the player can pay, so the cost
// has to be set before the button is updated. An unlock stays pending from the sent request until
// its answer is taken, while a separate account broadcast swaps the list entry for its unlocked
// form.
const uint32_t VNUSKILL_TEXT_UNLOCK = 1078;
const uint32_t VNUSKILL_TEXT_INTRO = 1079;
const uint32_t VNUSKILL_TEXT_HEADER = 58902;
const uint32_t VNUSKILL_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUSKILL_LIST_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUSKILL_POINTS_STYLES =
    REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUSKILL_COST_STYLES = REWARD_POINTS_STYLE_COLOR | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUSKILL_PROF_STYLES = CTLBTN_STYLE_RADIO | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNUSKILL_PROF_FIRST_STYLE = CTLBTN_STYLE_RADIO_FIRST;
const uint32_t VNUSKILL_COST = 1000;
const uint32_t VNUSKILL_COST_ELITE = 3000;
const uint32_t VNUSKILL_KIND = 2;
const uint32_t VNUSKILL_KIND_ELITE = 3;
// Shifted up by 16 together with the profession, so both answers start with 0x10. Bits 16 to 23
// tell them apart: a list request has its nonzero profession there, an unlock has zero there and
// the skill in the low 16 bits.
const uint32_t VNUSKILL_ANSWER_LIST = 0x1000;
const uint32_t VNUSKILL_ANSWER_UNLOCK = 0x10000000;
// Left-to-right order of the row, indexed by child code minus VN_UNLOCK_SKILL_PROF_FIRST. Index
// and profession are not interchangeable: index 8 holds 10 and index 9 holds 9.
const uint32_t VNUSKILL_PROFS[VN_UNLOCK_SKILL_PROF_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

void* VnuskillWord(uint32_t v)
{
    return reinterpret_cast<void*>(uintptr_t(v));
}

// A profession at or past CHAR_PROFESSIONS gets the empty text id and is never looked up.
uint32_t VnuskillProfessionText(uint32_t profession)
{
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionText(profession) : UI_TEXT_NONE;
}

class CVnUnlockSkill : public CVendorFormPage
{
  public:
    // True while an unlock request waits for its answer, which blocks a second one. Changing it
    // does not touch the button, so UpdateUnlock has to follow.
    bool pending = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t List() const { return Child(VN_UNLOCK_SKILL_LIST); }

    // A skillId of 0 in the result is treated as no selection by the callers.
    GmCtlSkillEntry Selection() const
    {
        return FrameAsk<GmCtlSkillEntry>(List(), GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    }

    // Enables Unlock only for a selected skill without flag bit 0, with no request out and enough
    // points. Whether the points suffice is judged by the cost display from what ShowCost last
    // gave it, so call ShowCost first when the selection changes.
    void UpdateUnlock()
    {
        const GmCtlSkillEntry sel = Selection();
        const uint32_t afford =
            sel.skillId && !(sel.flags & 1)
                ? FrameAsk<uint32_t>(Child(VN_UNLOCK_SKILL_COST), REWARD_POINTS_MSG_CAN_AFFORD)
                : 0;
        FrameEnable(Child(VN_UNLOCK_SKILL_BTN_UNLOCK),
                    !pending && sel.skillId && !(sel.flags & 1) && afford ? 1 : 0);
    }

    void ShowCost(uint32_t skill, uint32_t flags)
    {
        const uint32_t cost = Child(VN_UNLOCK_SKILL_COST);
        // With nothing to buy, the kind is reset and the display hidden; the old cost may stay in
        // it, because UpdateUnlock does not ask the display in this case.
        if (!skill || (flags & 1)) {
            FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND,
                             VnuskillWord(REWARD_POINTS_KIND_NONE), nullptr);
            FrameShow(cost, 0);
            return;
        }
        uint32_t kind = REWARD_POINTS_KIND_NONE;
        const uint32_t points = VnUnlockSkillCost(skill, &kind);
        FrameSendMessage(cost, REWARD_POINTS_MSG_SET_KIND, VnuskillWord(kind), nullptr);
        FrameSendMessage(cost, REWARD_POINTS_MSG_SET_COST, VnuskillWord(points), nullptr);
        FrameShow(cost, 1);
    }

    void SetHeader(uint32_t profession)
    {
        const char16_t* text =
            TextEncode(VNUSKILL_TEXT_HEADER, TEXT_PARAM_CODED_1,
                       TextEncodeId(VnuskillProfessionText(profession)), TEXT_PARAM_END);
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SET_TEXT, const_cast<char16_t*>(text),
                         nullptr);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_UNLOCK_SKILL,
                   "CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service");
        FrameCreate(m_frameId, VNUSKILL_BTN_STYLES, VN_UNLOCK_SKILL_BTN_UNLOCK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNUSKILL_TEXT_UNLOCK)), u"BtnUnlock");
        FrameCreate(m_frameId, VNUSKILL_BTN_STYLES, VN_UNLOCK_SKILL_BTN_DONE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnDone");
        const uint32_t list = FrameCreate(m_frameId, VNUSKILL_LIST_STYLES, VN_UNLOCK_SKILL_LIST,
                                          GmCtlSkillListProc, nullptr, u"ListSkills");
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT,
                         VnuskillWord(CharCliAgentGetControlled()), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, VnuskillWord(4), nullptr);
        FrameCreate(m_frameId, VNUSKILL_POINTS_STYLES, VN_UNLOCK_SKILL_POINTS, VnRewardPointsProc,
                    nullptr, u"Points");
        // Starts hidden because no skill is selected yet; ShowCost reveals it.
        FrameShow(FrameCreate(m_frameId, VNUSKILL_COST_STYLES, VN_UNLOCK_SKILL_COST,
                              VnRewardPointsProc, nullptr, u"Cost"),
                  0);
        const uint32_t intro =
            FrameCreate(m_frameId, VNUSKILL_LIST_STYLES, VN_UNLOCK_SKILL_TXT_INTRO, CtlTextMlProc,
                        nullptr, u"TxtIntro");
        FrameSendMessage(intro, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(VNUSKILL_TEXT_INTRO)), nullptr);
        // The test runs before the decrement, so the unsigned index goes from the last button down
        // to 0 without wrapping. The last button is therefore created first, and it is the one
        // that gets the radio-first style.
        for (uint32_t i = VN_UNLOCK_SKILL_PROF_BUTTONS; i-- > 0;) {
            const uint32_t code = VN_UNLOCK_SKILL_PROF_FIRST + i;
            const uint32_t styles =
                VNUSKILL_PROF_STYLES |
                (i == VN_UNLOCK_SKILL_PROF_BUTTONS - 1 ? VNUSKILL_PROF_FIRST_STYLE : 0);
            const uint32_t button =
                FrameCreate(m_frameId, styles, code, VnProfessionButtonProc, nullptr, u"BtnProf");
            // The button keeps its profession; ProfessionChecked reads it back from there, not
            // from the table.
            FrameSendMessage(button, VN_PROF_BTN_MSG_SET, VnuskillWord(VNUSKILL_PROFS[i]), nullptr);
        }
        // Layout finds the children by code, so all of them must exist by now.
        Layout();
        const CharCliClassRec* rec = CharCliPlayerGetRecord(MissionCliGetPlayerId());
        // Without a player record the profession is 0, which passes the range check below unlogged
        // and matches no button.
        const uint32_t profession = rec ? rec->word[CHAR_CLASS_WORD_PROFESSION] : 0;
        if (profession >= CHAR_PROFESSIONS)
            LOG_AT(2, "Skill unlocks: the player's profession %u is unknown; none is checked",
                   profession);
        for (uint32_t i = 0; i < VN_UNLOCK_SKILL_PROF_BUTTONS; ++i)
            if (VNUSKILL_PROFS[i] == profession)
                FrameSendMessage(Child(VN_UNLOCK_SKILL_PROF_FIRST + i), CTLBTN_MSG_SET_CHECKED,
                                 VnuskillWord(1), nullptr);
        UpdateUnlock();
        SetHeader(profession);
        // The two VENDOR_UI messages have no case in OnUiMessage and so go on to VendorPageProc.
        const uint32_t heard[] = {GM_MSG_STAT_CHANGED, VENDOR_UI_MSG_ERROR, VN_UI_MSG_SKILL_LISTS,
                                  VENDOR_UI_MSG_DONE, ACCOUNT_UI_MSG_SKILL_SET};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
    }

    // From the top: the intro, the points, the row of profession buttons;
    // from the bottom the buttons and the cost; the list between.
    void Layout() override
    {
        const FramePoint size = VendorPageClientSize(m_frameId, VENDOR_FORM_SIZE);
        const float w = size.x, h = size.y;
        // y grows upward, so top starts at the page height and is lowered past each row. With h =
        // 400 the intro sits at 360, the points at 330, the buttons at 294, and the list ends at
        // 282.
        float top = h;
        auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
            FrameSetRect(Child(code), FramePoint{x, y}, FramePoint{cw, ch});
        };
        top -= 40;
        place(VN_UNLOCK_SKILL_TXT_INTRO, 0, top, w, 40);
        top -= 10 + 20;
        place(VN_UNLOCK_SKILL_POINTS, 0, top, w, 20);
        top -= 4 + 32;
        // A step of 36 is the 32-wide button plus a gap of 4.
        for (uint32_t i = 0; i < VN_UNLOCK_SKILL_PROF_BUTTONS; ++i)
            place(VN_UNLOCK_SKILL_PROF_FIRST + i, float(i) * 36, top, 32, 32);
        top -= 12;
        place(VN_UNLOCK_SKILL_BTN_DONE, w - 100, 0, 100, 24);
        // 204 is two 100-wide buttons and a gap of 4; the cost takes the rest of the row, less
        // another gap of 4.
        place(VN_UNLOCK_SKILL_BTN_UNLOCK, w - 204, 0, 100, 24);
        place(VN_UNLOCK_SKILL_COST, 0, 0, w - 208, 24);
        const float bottom = 24 + 5;
        // For h = 400 the list gets 282 - 29 = 253. At a height of 147 or less nothing is left,
        // and the height becomes 0 rather than negative.
        place(VN_UNLOCK_SKILL_LIST, 0, bottom, w, top > bottom ? top - bottom : 0);
    }

    void Unlock()
    {
        // The button's enabled state carries the checks of the last UpdateUnlock, including the
        // points, so they are not repeated here.
        if (pending || !FrameIsEnabled(Child(VN_UNLOCK_SKILL_BTN_UNLOCK)))
            return;
        const GmCtlSkillEntry sel = Selection();
        if (!sel.skillId)
            return;
        // List entries hold ids that went through VnLearnShownSkill, so the id is converted for
        // the request before it is sent. Skill 300 (0x12C) would go out as 0x1000012C.
        const uint32_t skill = VnLearnRequestSkill(sel.skillId);
        if (CharCliDialogAnswer((skill & 0xFFFF) | VNUSKILL_ANSWER_UNLOCK) != 0)
            return;
        // Set only after the answer was sent; a nonzero result above leaves the page ready for
        // another try.
        pending = true;
        UpdateUnlock();
    }

    void ProfessionChecked(uint32_t button)
    {
        const uint32_t profession = FrameAsk<uint32_t>(button, VN_PROF_BTN_MSG_GET, VN_PROF_NONE);
        // Emptied before the new lists arrive, so a skill of the previous profession cannot stay
        // selected under the new header.
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        ShowCost(0, 0);
        // Profession 5 gives (5 | 0x1000) << 16 = 0x10050000. An out-of-range profession sends
        // nothing, and the list stays empty.
        if (profession < CHAR_PROFESSIONS)
            CharCliDialogAnswer(((profession & 0xFF) | VNUSKILL_ANSWER_LIST) << 16);
        SetHeader(profession);
        UpdateUnlock();
    }

    void AddSkill(uint32_t skill, uint32_t flags)
    {
        if (skill >= SKILLS) {
            LOG_AT(2, "Skill unlocks: skill %u unknown; skipped", skill);
            return;
        }
        const GmCtlSkillEntry entry = {VnLearnShownSkill(skill, true), flags};
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_ADD, const_cast<GmCtlSkillEntry*>(&entry),
                         nullptr);
    }

    void OnLists(const VnUnlockListsUi& ui)
    {
        // The broadcast carries a kind, and lists meant for another service must not replace the
        // skills here.
        if (ui.kind != CHAR_TRANSACTION_UNLOCK_SKILL)
            return;
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        // values0 holds the skills already unlocked, values1 those still to buy. Testing the
        // pointer in the loop condition makes a null array count as empty, whatever its count
        // says.
        for (uint32_t i = 0; i < ui.count0 && ui.values0; ++i)
            AddSkill(ui.values0[i], VN_UNLOCK_SKILL_FLAGS_UNLOCKED);
        for (uint32_t i = 0; i < ui.count1 && ui.values1; ++i)
            AddSkill(ui.values1[i], 0);
        // The refill may have changed the selection, so it is read anew before the cost and the
        // button follow.
        const GmCtlSkillEntry sel = Selection();
        ShowCost(sel.skillId, sel.flags);
        UpdateUnlock();
    }

    void OnUnlocked(uint32_t skill)
    {
        if (skill >= SKILLS)
            return;
        const uint32_t shown = VnLearnShownSkill(skill, true);
        // No copies means the skill is not in the list now, for example because another profession
        // is shown; adding it would put it in the wrong list.
        const uint32_t copies = FrameAsk<uint32_t>(List(), GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, 0,
                                                   VnuskillWord(shown));
        if (!copies)
            return;
        // The entry is removed and added again to give it the unlocked flag; otherwise the skill
        // would be listed twice.
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, VnuskillWord(shown), nullptr);
        AddSkill(shown, VN_UNLOCK_SKILL_FLAGS_UNLOCKED);
        const GmCtlSkillEntry sel = Selection();
        ShowCost(sel.skillId, sel.flags);
        UpdateUnlock();
    }

    void OnNotify(const FrameNotifyRec& notify) override
    {
        const FrameNotifyRec* rec = &notify;
        if (rec->childCode == VN_UNLOCK_SKILL_BTN_DONE && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
        } else if (rec->childCode == VN_UNLOCK_SKILL_BTN_UNLOCK &&
                   rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (rec->childCode == VN_UNLOCK_SKILL_LIST &&
                   rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            // The parameter is a pointer to the selected entry; null counts as no selection and
            // hides the cost.
            const auto* entry = reinterpret_cast<const GmCtlSkillEntry*>(rec->param);
            ShowCost(entry ? entry->skillId : 0, entry ? entry->flags : 0);
            UpdateUnlock();
        } else if (rec->childCode >= VN_UNLOCK_SKILL_PROF_FIRST &&
                   rec->childCode < VN_UNLOCK_SKILL_PROF_FIRST + VN_UNLOCK_SKILL_PROF_BUTTONS &&
                   rec->notifyId == CTLBTN_NOTIFY_CHECKED) {
            // Passes the button's frame id, not its child code, because ProfessionChecked sends a
            // message straight to the button.
            ProfessionChecked(rec->childId);
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // pending is tested first, so TakeAnswer is not called unless this page has an unlock out.
        // An answer it does not take leaves the request pending.
        if (!pending || !TakeAnswer(msgId, msg, CHAR_TRANSACTION_UNLOCK_SKILL,
                                    VN_UNLOCK_SKILL_ERROR, VENDOR_SOUND_BUY))
            return;
        pending = false;
        UpdateUnlock();
    }

    // The page's own messages and broadcasts; -1 for every other.
    int32_t OnUiMessage(uint32_t msgId, void* msg)
    {
        switch (msgId) {
            case VN_UI_MSG_SKILL_LISTS:
                if (msg)
                    OnLists(*static_cast<const VnUnlockListsUi*>(msg));
                return 0;
            case ACCOUNT_UI_MSG_SKILL_SET:
                if (msg)
                    OnUnlocked(*static_cast<const uint32_t*>(msg));
                return 0;
            case GM_MSG_STAT_CHANGED:
                // Only a change of the reward points matters here, since it can change whether the
                // selected skill is affordable.
                if (msg && *static_cast<const uint32_t*>(msg) == VN_REWARD_POINTS_STAT)
                    UpdateUnlock();
                return 0;
            default:
                return -1;
        }
    }
};

} // namespace

uint32_t VnUnlockSkillCost(uint32_t skill, uint32_t* kind)
{
    // The range test comes first so that an unknown skill is never looked up; it gets the ordinary
    // cost of 1000 and kind 2, against 3000 and kind 3 for an elite skill. kind may be null.
    const bool elite = skill < SKILLS && (ConstSkillGet(skill)->flags & SKILL_FLAG_ELITE);
    if (kind)
        *kind = elite ? VNUSKILL_KIND_ELITE : VNUSKILL_KIND;
    return elite ? VNUSKILL_COST_ELITE : VNUSKILL_COST;
}

// Maps by table position: VN_UNLOCK_SKILL_PROF_FIRST + 8 gives 10. Codes outside the row give
// VN_PROF_NONE.
uint32_t VnUnlockSkillButtonProfession(uint32_t code)
{
    return code >= VN_UNLOCK_SKILL_PROF_FIRST &&
                   code < VN_UNLOCK_SKILL_PROF_FIRST + VN_UNLOCK_SKILL_PROF_BUTTONS
               ? VNUSKILL_PROFS[code - VN_UNLOCK_SKILL_PROF_FIRST]
               : VN_PROF_NONE;
}

int32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without a bound page the message goes straight to VendorPageProc.
    if (auto* page = UiCtlBoundAs<CVnUnlockSkill>(hdr)) {
        if (hdr->msgId == VN_UNLOCK_MSG_IS_PENDING) {
            FrameAnswerValue<uint32_t>(out, page->pending);
            return 0;
        }
        // A result of 0 ends the handling here, even for a broadcast with a null message; -1
        // passes the message on to the shared page procedure.
        const int32_t handled = page->OnUiMessage(hdr->msgId, msg);
        if (handled >= 0)
            return handled;
    }
    return VendorPageProc<CVnUnlockSkill>(hdr, msg, out);
}
