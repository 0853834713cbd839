// The skill trainer page.
#include "game/ui/game/vendor/vnlearnskill.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltextmlctl.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"

namespace {

// Sells skills: the page lists the trainer's offers, shows the price of the next skill and sends a
// purchase as a dialog answer. Buy keeps the requested id in pendingSkill, which blocks a second
// request until a broadcast with that id or a learn-skill error clears it. Refresh works out the
// price and the accept button from character state, list selection and pendingSkill, so handlers
// change that state first and call it afterwards. In variant mode the list holds variant ids while
// requests carry base ids; two mapping functions convert between them.
const uint32_t VNLEARN_TEXT_ACCEPT = 1039;
const uint32_t VNLEARN_TEXT_COST = 1047;
const uint32_t VNLEARN_TEXT_POINTS = 2507;
const uint32_t VNLEARN_TEXT_HEADER_TWO = 58900;
const uint32_t VNLEARN_TEXT_HEADER_ONE = 58901;
const uint32_t VNLEARN_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_WIDTH_4_5;
const uint32_t VNLEARN_STAT_UNSPENT = 13;
const uint32_t VNLEARN_STAT_EARNED = 14;
const uint32_t VNLEARN_SKILL_FLAG_NO_OWN = 0x10;
const uint32_t VNLEARN_SKILL_PLACEHOLDER = 3; // a skill id the added broadcast ignores
const uint32_t VNLEARN_ANSWER_SKILL = 0x0A000000;
const char16_t VNLEARN_WARNING_OPEN[] = u"<c=@Warning>";
const char16_t VNLEARN_WARNING_CLOSE[] = u"</c>";

const FrameFormControl VNLEARN_FORM[] = {
    {VN_LEARN_LIST, 8, 4, 404, 408, VENDOR_FORM_ALL, 0, 0},
    {VN_LEARN_TXT_COST, 8, 418, 404, 22, VENDOR_FORM_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_LEARN_BTN_ACCEPT, 204, 446, 100, 24, VENDOR_FORM_BR, 0, 0},
    {VN_LEARN_BTN_CANCEL, 312, 446, 100, 24, VENDOR_FORM_BR, 0, 0},
};

void VnlearnMark(CTextBuffer* text, const char16_t* tag)
{
    TextBufferAppend(text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, tag, TEXT_PARAM_END);
}

// The range check keeps a profession number past the table away from ConstCharGetProfessionText.
uint32_t VnlearnProfessionText(uint32_t profession)
{
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionText(profession) : UI_TEXT_NONE;
}

class CVnLearnSkill : public CVendorPage
{
  public:
    // The id sent in the open request, 0 when none is open. It is the request id and not the shown
    // one, because SkillAdded compares it with the broadcast's id as received.
    uint32_t pendingSkill = 0;
    // Set in Create before the list is filled. The ids in the list depend on it, so changing it
    // later would keep Shown from finding them.
    bool variantMode = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Prices by the points spent so far: 20 earned and 5 unspent ask for the price at 15. Should
    // unspent exceed earned, 0 is used in place of a wrapped unsigned difference.
    static uint32_t Price()
    {
        const uint32_t earned = CharCliGetStat(VNLEARN_STAT_EARNED);
        const uint32_t unspent = CharCliGetStat(VNLEARN_STAT_UNSPENT);
        return CharCliGetSkillPrice(earned > unspent ? earned - unspent : 0);
    }

    GmCtlSkillEntry Selection() const
    {
        return FrameAsk<GmCtlSkillEntry>(Child(VN_LEARN_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    }

    uint32_t Shown(uint32_t skill) const { return VnLearnShownSkill(skill, variantMode); }

    void Refresh()
    {
        const uint32_t price = Price();
        const GmCtlSkillEntry sel = Selection();
        // An open request keeps the button off so that a purchase is not sent twice. Gold equal to
        // the price is enough, but at least one unspent point is needed as well, and an entry with
        // bit 0 of its flags set cannot be bought.
        const bool can = sel.skillId && !pendingSkill && !(sel.flags & 1) &&
                         ItemCliGetGold() >= price && CharCliGetStat(VNLEARN_STAT_UNSPENT) != 0;
        FrameEnable(Child(VN_LEARN_BTN_ACCEPT), can ? 1 : 0);
        CTextBuffer cost;
        VnBuildCostText(&cost, price, 1, true);
        const char16_t* text =
            TextEncode(VNLEARN_TEXT_COST, TEXT_PARAM_CODED_1, cost.Ptr(), TEXT_PARAM_END);
        FrameSendMessage(Child(VN_LEARN_TXT_COST), CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(text), nullptr);
    }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_LEARN_SKILL,
                   "service.service == CHAR_TRANSACTION_LEARN_SKILL");
        variantMode = VnLearnVariantMode();
        FrameCreate(m_frameId, VNLEARN_BTN_STYLES, VN_LEARN_BTN_ACCEPT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNLEARN_TEXT_ACCEPT)), u"BtnAccept");
        FrameCreate(m_frameId, VNLEARN_BTN_STYLES, VN_LEARN_BTN_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnCancel");
        const uint32_t list =
            FrameCreate(m_frameId, 0, VN_LEARN_LIST, GmCtlSkillListProc, nullptr, u"ListStock");
        const uint32_t agent = CharCliAgentGetControlled();
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, FrameWord(uint32_t(-3)), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, FrameWord(agent), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, FrameWord(3), nullptr);
        const uint32_t cost =
            FrameCreate(m_frameId, 0, VN_LEARN_TXT_COST, CtlTextMlProc, nullptr, u"TxtCost");
        FrameSendMessage(cost, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&UI_COLOR_TEXT),
                         nullptr);
        FrameDefineForm(m_frameId, u"VnLearnSkill", VENDOR_FORM_DIMS,
                        sizeof(VNLEARN_FORM) / sizeof(VNLEARN_FORM[0]), VNLEARN_FORM);
        const VendorOfferSkills& skills = offer.skills;
        // The rows are pairs of skill id and offer mark. An id without a table row is logged and
        // left out, and the rest of the list is still filled; a null array gives an empty list.
        for (uint32_t i = 0; i < skills.skillCount && skills.skills; ++i) {
            const uint32_t s = skills.skills[i][0];
            const ConstSkill* row = s < SKILLS ? ConstSkillGet(s) : nullptr;
            if (!row) {
                LOG_AT(2, "Skill trainer: skill %u unknown; skipped", s);
                continue;
            }
            uint32_t flags = skills.skills[i][1] ? VN_LEARN_FLAG_OFFERED : 0;
            // Ownership is looked up by the offered id, before Shown may replace it with the
            // variant's. A skill with the 0x10 flag is not marked as owned here, however many
            // copies there are.
            if (!(row->flags & VNLEARN_SKILL_FLAG_NO_OWN) && CharCliSkillInvGetCopies(s) > 0)
                flags += VN_LEARN_FLAG_OWNED;
            const GmCtlSkillEntry entry = {Shown(s), flags};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<GmCtlSkillEntry*>(&entry),
                             nullptr);
        }
        Refresh();
        const uint32_t p = CharCliAgentGetProfPrimary(agent);
        const uint32_t s = CharCliAgentGetProfSecondary(agent);
        // A secondary profession of 0 selects the header with a single name.
        const char16_t* header =
            s ? TextEncode(VNLEARN_TEXT_HEADER_TWO, TEXT_PARAM_CODED_1,
                           TextEncodeId(VnlearnProfessionText(p)), TEXT_PARAM_CODED_2,
                           TextEncodeId(VnlearnProfessionText(s)), TEXT_PARAM_END)
              : TextEncode(VNLEARN_TEXT_HEADER_ONE, TEXT_PARAM_CODED_1,
                           TextEncodeId(VnlearnProfessionText(p)), TEXT_PARAM_END);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_TEXT, const_cast<char16_t*>(header),
                         nullptr);
        // Registered last, once the children that the handlers address exist. OnUiMessage does not
        // take VENDOR_UI_MSG_ERROR, which goes on to VendorPageProc.
        const uint32_t heard[] = {CHAR_UI_MSG_PROF_CHANGED, CHAR_UI_MSG_SKILL_COPY_ADDED,
                                  GM_MSG_STAT_CHANGED, VENDOR_UI_MSG_ERROR, ITEM_UI_MSG_GOLD};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
    }

    // The button's state stands for the conditions checked in Refresh, so they are not tested
    // again here. pendingSkill is set only after the dialog answer returned 0; another result
    // leaves the page ready for a new try.
    void Buy()
    {
        if (pendingSkill || !FrameIsEnabled(Child(VN_LEARN_BTN_ACCEPT)))
            return;
        const GmCtlSkillEntry sel = Selection();
        if (!sel.skillId)
            return;
        // The selected entry may be a variant, so it is mapped back to the id used in requests. An
        // id of 0x123 then goes out as 0x0A000123, with the answer kind in the top byte.
        const uint32_t skill = VnLearnRequestSkill(sel.skillId);
        if (CharCliDialogAnswer((skill & 0xFFFFFF) | VNLEARN_ANSWER_SKILL) != 0)
            return;
        pendingSkill = skill;
        FrameEnable(Child(VN_LEARN_BTN_ACCEPT), 0);
    }

    // Also runs for copies gained outside this page. A listed skill is removed and added again
    // with the owned flag alone, which drops the offered flag; a skill that is not listed is not
    // added. Only a match with pendingSkill closes the request and plays the sound.
    void SkillAdded(uint32_t skill)
    {
        if (skill == VNLEARN_SKILL_PLACEHOLDER || skill >= SKILLS)
            return;
        const uint32_t list = Child(VN_LEARN_LIST);
        const uint32_t shown = Shown(skill);
        const uint32_t copies =
            FrameAsk<uint32_t>(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, 0, FrameWord(shown));
        if (copies) {
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, FrameWord(shown), nullptr);
            const GmCtlSkillEntry entry = {shown, VN_LEARN_FLAG_OWNED};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<GmCtlSkillEntry*>(&entry),
                             nullptr);
        }
        if (pendingSkill && skill == pendingSkill) {
            pendingSkill = 0;
            UiPlaySoundFile(VENDOR_SOUND_BUY);
        }
        // Comes after pendingSkill is cleared, as the accept button would otherwise stay off.
        Refresh();
    }

    void OnNotify(const FrameNotifyRec& notify) override
    {
        const FrameNotifyRec* rec = &notify;
        if (rec->childCode == VN_LEARN_BTN_CANCEL && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
        else if (rec->childCode == VN_LEARN_BTN_ACCEPT &&
                 rec->notifyId == CTLBTN_NOTIFY_CLICKED)
            Buy();
        else if (rec->childCode == VN_LEARN_LIST &&
                 rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Refresh();
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (msgId != VENDOR_UI_MSG_ERROR)
            return;
        if (!msg)
            return;
        const auto& e = *static_cast<const VendorErrorUi*>(msg);
        if (e.kind != CHAR_TRANSACTION_LEARN_SKILL)
            return;
        // The failed request is closed so that the player can try again. The error is shown even
        // when no request is open.
        if (pendingSkill) {
            pendingSkill = 0;
            Refresh();
        }
        VendorShowError(m_frameId, VN_LEARN_ERROR, e.kind, e.code);
    }

    // The page's own messages and broadcasts; -1 for every other.
    int32_t OnUiMessage(uint32_t msgId, void* msg)
    {
        switch (msgId) {
            case CHAR_UI_MSG_SKILL_COPY_ADDED:
                if (msg)
                    SkillAdded(*static_cast<const uint32_t*>(msg));
                return 0;
            case GM_MSG_STAT_CHANGED:
                if (msg && *static_cast<const uint32_t*>(msg) == VNLEARN_STAT_UNSPENT)
                    Refresh();
                return 0;
            case ITEM_UI_MSG_GOLD:
                Refresh();
                return 0;
            // The page closes because its header with the profession names is built only in
            // Create. Changes to other agents are ignored.
            case CHAR_UI_MSG_PROF_CHANGED:
                if (msg && *static_cast<const uint32_t*>(msg) == CharCliAgentGetControlled())
                    FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return 0;
            default:
                return -1;
        }
    }
};

} // namespace

// The result tells whether both parts can be paid, with or without markup. With 1 point needed, 0
// unspent and enough gold, only the points part is marked and the result is false. A points value
// of 0 leaves out that part and its separator.
bool VnBuildCostText(CTextBuffer* text, uint32_t gold, uint32_t points, bool markup)
{
    bool ok = true;
    if (points) {
        const bool short_ = CharCliGetStat(VNLEARN_STAT_UNSPENT) < points;
        ok = !short_;
        if (short_ && markup)
            VnlearnMark(text, VNLEARN_WARNING_OPEN);
        TextBufferAppend(text, VNLEARN_TEXT_POINTS, TEXT_PARAM_NUMBER_1, points, TEXT_PARAM_END);
        if (short_ && markup)
            VnlearnMark(text, VNLEARN_WARNING_CLOSE);
        TextBufferAppendId(text, UI_TEXT_LIST_SEPARATOR);
    }
    const bool poor = ItemCliGetGold() < gold;
    ok = ok && !poor;
    if (poor && markup)
        VnlearnMark(text, VNLEARN_WARNING_OPEN);
    TextBufferAppendCoded(text, ItemCliFormatGold(gold, false));
    if (poor && markup)
        VnlearnMark(text, VNLEARN_WARNING_CLOSE);
    return ok;
}

// If row 100 names 900 as its variant and lacks SKILL_FLAG_VARIANT, 100 becomes 900 in variant
// mode. A variantSkill equal to SKILLS means there is none, and an id out of range comes back
// unchanged without a row lookup.
uint32_t VnLearnShownSkill(uint32_t skill, bool variantMode)
{
    if (!variantMode || skill >= SKILLS)
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->variantSkill != SKILLS && row->variantSkill < SKILLS &&
        !(row->flags & SKILL_FLAG_VARIANT))
        return row->variantSkill;
    return skill;
}

// The way back: row 900, with the flag set and 100 as its variantSkill, gives 100. No mode is
// needed, since a row without the flag passes through unchanged.
uint32_t VnLearnRequestSkill(uint32_t skill)
{
    if (skill >= SKILLS)
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    if (row->variantSkill != SKILLS && row->variantSkill < SKILLS &&
        (row->flags & SKILL_FLAG_VARIANT))
        return row->variantSkill;
    return skill;
}

bool VnLearnVariantMode()
{
    return GmMapUsesPvpSkills();
}

// The page's own messages are tried first. A result of -1 from OnUiMessage, or a frame with no
// page bound to it, hands the message to VendorPageProc.
int32_t VnLearnSkillProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* page = UiCtlBoundAs<CVnLearnSkill>(hdr)) {
        if (hdr->msgId == VN_LEARN_MSG_GET_PENDING) {
            FrameAnswerValue<uint32_t>(out, page->pendingSkill);
            return 0;
        }
        const int32_t handled = page->OnUiMessage(hdr->msgId, msg);
        if (handled >= 0)
            return handled;
    }
    return VendorPageProc<CVnLearnSkill>(hdr, msg, out);
}
