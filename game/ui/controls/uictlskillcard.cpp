// The skill card and the skill stat.
#include "game/ui/controls/uictlskillcard.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/uiservices.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"
#include "game/char/charcliattrib.h"
#include "game/pref/pref.h"
#include "game/char/charcliexplore.h"

#include <algorithm>
#include <cmath>

namespace {

// Shows a skill as a card and each of its costs and timings as a small icon with a number. The
// card proc stores the skill, flags and agent in the card object and refreshes the texts when one
// of them, or game data they depend on, changes. A new skill also replaces the stat frames:
// GmCtlSkillGetStats picks up to four stat types, GmCtlSkillMakeStats creates a frame for each,
// and the stat proc fills it from the skill row. Stat frames must exist before the form is
// applied, because the form is what places them.
const uint32_t SKCARD_TEXT_PERCENT = 858;
const char16_t SKCARD_FORM_NO_TAG[] = u"GmCtlSkList-Description-NoTag";
const char16_t SKCARD_FORM_TAG[] = u"GmCtlSkList-Description-Tag";

// Shared by the stat frames: GmCtlSkillStatProc hands it to the class image list helper, and
// CStat::OnCreate takes its icons from it.
HFrameImageList s_iconImageList;

// The card: a skill's icon, name, tag, stats and description.
class CCard : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;

    // 0 means an empty card. SkcardSetSkill turns ids of SKILLS and above into 0, so other code
    // only needs to test for zero.
    uint32_t m_skillId = 0;
    uint32_t m_flags = 0;
    // 0 means no agent, and the card then shows the short description; otherwise the description
    // is made for this agent's attribute rank.
    uint32_t m_agentId = 0;
};

// A stat of a skill: its icon and value, with the stat's tip.
class CStat : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
};

// The card's two layouts: the icon at the top left, the name beside it (the
// tag under the name when there is one), the stats in a row under them and
// the description filling the rest.
void SkcardDefineForm(uint32_t frameId, bool tag)
{
    const uint32_t tl = FRAME_FORM_TOP | FRAME_FORM_LEFT;
    const uint32_t tlr = tl | FRAME_FORM_RIGHT;
    const uint32_t all = tlr | FRAME_FORM_BOTTOM;
    // Positions are for a card of 300 by 150. Controls tied to left and right keep their margins
    // when the card widens: the name ends at 66 + 230 = 296, 4 short of the edge.
    const FrameFormControl controls[] = {
        {GM_CTL_SKILL_CARD_CHILD_ICON, 4, 4, 56, 56, tl, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_NAME, 66, 4, 230, 20, tlr, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_TAG, 66, 24, 230, 16, tlr, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_STAT_UPKEEP, 66, 42, 40, 16, tl, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_STAT_COST, 110, 42, 40, 16, tl, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_STAT_ACTIVATION, 154, 42, 40, 16, tl, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_STAT_RECHARGE, 198, 42, 40, 16, tl, 0, 0},
        {GM_CTL_SKILL_CARD_CHILD_DESC, 4, 64, 292, 82, all, 0, 0},
    };
    FrameFormControl shifted[8];
    // The range test relies on the four stat codes being consecutive, with cost first and upkeep
    // last. Only y changes, from 42 to 26; the description stays at 64 in both forms.
    for (unsigned i = 0; i < 8; ++i) {
        shifted[i] = controls[i];
        // Without a tag the stats move up into its place.
        if (!tag && controls[i].childCode >= GM_CTL_SKILL_CARD_CHILD_STAT_COST &&
            controls[i].childCode <= GM_CTL_SKILL_CARD_CHILD_STAT_UPKEEP)
            shifted[i].y = 26;
    }
    FrameDefineForm(frameId, tag ? SKCARD_FORM_TAG : SKCARD_FORM_NO_TAG, GrDims{300, 150}, 8,
                    shifted);
}

void SkcardApplyForm(uint32_t frameId, bool tag)
{
    // The form is looked up by name first, and its definition is built only when that fails.
    if (!FrameSetForm(frameId, tag ? SKCARD_FORM_TAG : SKCARD_FORM_NO_TAG))
        SkcardDefineForm(frameId, tag);
}

uint32_t SkcardDesc(uint32_t frameId)
{
    // The text lives in the page inside the scrolling view, not in the view itself. Returns 0 when
    // there is no view.
    const uint32_t view = FrameGetChild(frameId, GM_CTL_SKILL_CARD_CHILD_DESC);
    return view ? CtlViewGetPage(view) : 0;
}

// Rebuilds all texts from the card's fields, so callers must store a new value before calling. A
// missing skill or row gives empty texts instead of keeping the old ones.
void SkcardRefreshTexts(CCard* card)
{
    const uint32_t frameId = card->m_frameId;
    GmSkillRow row;
    // The row is filled only when this is true, so every later read of it has to be guarded by
    // hasSkill.
    const bool hasSkill = card->m_skillId && GmSkillGetRow(card->m_skillId, &row);
    const char16_t* description =
        !hasSkill ? TextEncodeId(UI_TEXT_EMPTY)
        : card->m_agentId
            ? GmSkillGetDescriptionAtRank(card->m_skillId,
                                          GmSkillGetAttributeRank(card->m_skillId, card->m_agentId))
            : GmSkillGetDescriptionShort(card->m_skillId);
    if (const uint32_t page = SkcardDesc(frameId))
        CtlTextMlSetCoded(page, description);
    CtlTextSetCoded(FrameGetChild(frameId, GM_CTL_SKILL_CARD_CHILD_NAME),
                    TextEncodeId(hasSkill ? row.nameText : UI_TEXT_EMPTY));
    const uint32_t tag = FrameGetChild(frameId, GM_CTL_SKILL_CARD_CHILD_TAG);
    const bool hasTag = GmCtlSkillHasTag(card->m_flags);
    // The tag text is left alone when there is no tag, since the frame is hidden just below.
    if (hasTag)
        CtlTextSetCoded(tag, GmCtlSkillTagText(card->m_flags));
    FrameShow(tag, hasTag ? 1 : 0);
    SkcardApplyForm(frameId, hasTag);
}

// Does nothing when the skill is unchanged, which keeps the stat frames and the scroll position. A
// new skill is stored first because SkcardRefreshTexts reads it from the card.
void SkcardSetSkill(CCard* card, uint32_t skillId)
{
    if (skillId >= SKILLS)
        skillId = 0;
    if (skillId == card->m_skillId)
        return;
    const uint32_t frameId = card->m_frameId;
    card->m_skillId = skillId;
    const uint32_t icon = FrameGetChild(frameId, GM_CTL_SKILL_CARD_CHILD_ICON);
    FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skillId)),
                     nullptr);
    FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE,
                     reinterpret_cast<void*>(uintptr_t(!GmSkillIsUsableHere(skillId))), nullptr);
    // Skills differ in which stats they have, so the old frames are removed rather than updated.
    // This must come before the new ones are made, which use the same child codes.
    for (uint32_t code : {GM_CTL_SKILL_CARD_CHILD_STAT_UPKEEP, GM_CTL_SKILL_CARD_CHILD_STAT_RECHARGE,
                          GM_CTL_SKILL_CARD_CHILD_STAT_ACTIVATION, GM_CTL_SKILL_CARD_CHILD_STAT_COST})
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameDestroy(child);
    GmCtlSkillMakeStats(frameId, skillId, 0, GM_CTL_SKILL_CARD_CHILD_STAT_COST, true);
    // Comes after the stats are made because it ends by applying the form, which gives the new
    // frames their places.
    SkcardRefreshTexts(card);
    // A null value is position 0: the new description starts at its top, wherever the last one was
    // scrolled to.
    if (const uint32_t view = FrameGetChild(frameId, GM_CTL_SKILL_CARD_CHILD_DESC))
        FrameSendMessage(view, CTLVIEW_MSG_SET_VPOS, nullptr, nullptr);
}

void CCard::OnCreate(void*)
{
    const uint32_t frameId = m_frameId;
    const uint32_t icon = FrameCreate(frameId, 0, GM_CTL_SKILL_CARD_CHILD_ICON,
                                      GmCtlSkillImageProc, nullptr, u"ImgIcon");
    // The icon takes no mouse input, so a press on it is left to the card, where OnMouseDown
    // starts the drag.
    FrameSetMouseFlags(icon, 0, UI_CTL_MOUSE_ALL);
    CtlViewCreateRec page{0, CtlTextMlProc, nullptr};
    FrameCreate(frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, GM_CTL_SKILL_CARD_CHILD_DESC,
                UiCtlViewProc, &page, u"TxtDesc");
    const uint32_t name =
        FrameCreate(frameId, CTLTEXT_STYLE_SINGLE_LINE, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc,
                    nullptr, u"TxtName");
    FrameSetTextStyle(name, 8);
    const uint32_t tag = FrameCreate(frameId, CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT,
                                     GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc, nullptr, u"TxtTag");
    FrameSetTextStyle(tag, 2);
    FrameShow(tag, 0);
    SkcardApplyForm(frameId, false);
    // These messages report changes that can alter the description of the skill already shown;
    // GmCtlSkillCardProc handles each of them and refreshes only when it concerns this card.
    for (uint32_t id :
         {CHAR_UI_MSG_ATTRIB_ENTRY, CHAR_UI_MSG_TITLE_PROGRESS, PREF_MSG_FLAG_CHANGED})
        FrameRegisterMessage(frameId, id);
    SkcardRefreshTexts(this);
}

void CCard::OnMouseDown(void* msg)
{
    // Called before the test for an empty card, so a press on an empty card is kept from the base
    // as well.
    KeepFromBase();
    if (!m_skillId)
        return;
    const GmCtlSkillDragAsk ask{0, GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW,
                                GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE};
    GmCtlSkillDragStart(m_frameId, *static_cast<const FrameMouseRec*>(msg),
                        GmCtlSkillEntry{m_skillId, m_flags}, m_agentId, ask, false);
}

// ---------------------------------------------------------------------------
// Stat

const char16_t* SkstatNumber(uint32_t value)
{
    return TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_END);
}

// Needs a create parameter with a valid stat type. The icon becomes child 0 and the value child 1,
// the codes OnSize and OnMeasure look up.
void CStat::OnCreate(void* msg)
{
    const auto* create = FrameCreateParam<GmCtlSkillStatCreate>(msg);
    ASSERT_MSG(create, "msg.createParam");
    ASSERT_MSG(create->statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    const uint32_t icon =
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT, 0,
                    CtlImageListProc, nullptr, nullptr);
    CtlImageListSetImage(icon, s_iconImageList, int32_t(GmCtlSkillStatIcon(create->statType)));
    const uint32_t text = FrameCreate(m_frameId,
                                      CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_RIGHT |
                                          FRAME_STYLE_PARENT_RELAYOUT,
                                      1, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, 1);
    CtlTextSetCoded(text, GmCtlSkillStatText(create->skillId, create->statType));
    // Only the skill and stat type are recorded here; the tip object is made from them by
    // GmCtlSkillStatTipCreate, so the two values must stay in that function's argument order.
    UiTipFactoryRec tip{GmCtlSkillStatTipCreate, {create->skillId, create->statType}};
    FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
}

void CStat::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    FramePlace(FrameGetChild(m_frameId, 0), 0x8A, &margins);
    // The inset of 4 is applied after the icon is placed, so it affects the text alone. Swapping
    // the two placements would shift the gap to the icon.
    FrameMarginsInset(4, 0x10, &margins);
    FramePlace(FrameGetChild(m_frameId, 1), 0x8A, &margins);
}

void CStat::OnMeasure(void* msg)
{
    const FramePoint icon = FrameMeasureUnbounded(FrameGetChild(m_frameId, 0));
    const FramePoint text = FrameMeasureUnbounded(FrameGetChild(m_frameId, 1));
    // Icon and text stand side by side, so widths add and the taller one sets the height: 16 by 16
    // and 20 by 12 give 36 by 16.
    FrameAnswerMeasure(msg, FramePoint{icon.x + text.x, std::max(icon.y, text.y)});
}

} // namespace

bool GmCtlSkillHasTag(uint32_t flags)
{
    return (flags & (GM_CTL_SKILL_FLAG_TAG_A | GM_CTL_SKILL_FLAG_TAG_B)) != 0;
}

// Tag A wins when both bits are set. With neither bit the result is still the text of tag B, so
// callers test GmCtlSkillHasTag first, as SkcardRefreshTexts does.
const char16_t* GmCtlSkillTagText(uint32_t flags)
{
    const uint32_t TEXT_TAG_A = 903, TEXT_TAG_B = 904;
    return TextEncodeId((flags & GM_CTL_SKILL_FLAG_TAG_A) ? TEXT_TAG_A : TEXT_TAG_B);
}

// ---------------------------------------------------------------------------
// Stats of a skill

void GmCtlSkillGetStats(unsigned skillId, uint32_t stats[4])
{
    // GM_CTL_SKILL_STAT_TYPES marks an empty slot. It is written before the early return, so the
    // caller can read all four entries even for skill 0 or an unknown row.
    for (unsigned i = 0; i < 4; ++i)
        stats[i] = GM_CTL_SKILL_STAT_TYPES;
    GmSkillRow row;
    if (!skillId || !GmSkillGetRow(skillId, &row))
        return;
    const uint32_t energy = GmSkillGetEnergyCost(row);
    const bool upkeep = row.upkeep == GM_SKILL_UPKEEP_ENERGY;
    // The table holds either cost and either upkeep or sacrifice; a row with
    // both shows the first.
    if (energy && row.adrenaline)
        LOG_AT(1, "Skill %u has both an energy cost and adrenaline", skillId);
    if (upkeep && row.healthSacrifice)
        LOG_AT(1, "Skill %u has both an energy upkeep and a health sacrifice", skillId);
    if (energy)
        stats[0] = GM_CTL_SKILL_STAT_ENERGY;
    else if (row.adrenaline)
        stats[0] = GM_CTL_SKILL_STAT_ADRENALINE;
    if (row.activation != 0)
        stats[1] = GM_CTL_SKILL_STAT_ACTIVATION;
    // Two values mean no recharge stat: zero and the marker GM_SKILL_RECHARGE_NONE, which must not
    // be shown as a number.
    if (row.recharge && row.recharge != GM_SKILL_RECHARGE_NONE)
        stats[2] = GM_CTL_SKILL_STAT_RECHARGE;
    // One slot serves three prices, in this order: energy upkeep, health sacrifice, extra cost.
    // The extra cost counts only when the row's flag is set as well as the amount.
    if (upkeep)
        stats[3] = GM_CTL_SKILL_STAT_UPKEEP;
    else if (row.healthSacrifice)
        stats[3] = GM_CTL_SKILL_STAT_SACRIFICE;
    else if (row.extraCost && (row.flags & GM_SKILL_FLAG_EXTRA_COST))
        stats[3] = GM_CTL_SKILL_STAT_EXTRA_COST;
}

// Creates a frame for each filled slot. The slot number is added to firstCode even after an empty
// slot, so without a recharge the code firstCode + 2 stays unused and upkeep keeps firstCode + 3.
// A form can therefore place each kind of stat by a fixed code. The caller must have removed
// earlier stats with these codes.
void GmCtlSkillMakeStats(uint32_t parent, unsigned skillId, uint32_t styles, uint32_t firstCode,
                         bool mouse)
{
    uint32_t stats[4];
    GmCtlSkillGetStats(skillId, stats);
    for (unsigned i = 0; i < 4; ++i) {
        if (stats[i] == GM_CTL_SKILL_STAT_TYPES)
            continue;
        GmCtlSkillStatCreate create{skillId, stats[i]};
        const uint32_t stat =
            FrameCreate(parent, styles, firstCode + i, GmCtlSkillStatProc, &create, nullptr);
        // With mouse false the stat takes no mouse input.
        if (!mouse)
            FrameSetMouseFlags(stat, 0, UI_CTL_MOUSE_ALL);
    }
}

unsigned GmCtlSkillStatIcon(uint32_t statType)
{
    // Indexed by stat type, so the entries must follow the order of the types: type 0 uses image
    // 8, type 1 image 4. A new type needs an entry here and in the tip table below.
    static const unsigned ICONS[GM_CTL_SKILL_STAT_TYPES] = {8, 4, 5, 1, 7, 2, 3, 0, 6, 10};
    ASSERT_MSG(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return ICONS[statType];
}

uint32_t GmCtlSkillStatTipTextId(uint32_t statType)
{
    // Types 0, 8 and 9 share one text id.
    static const uint32_t TEXTS[GM_CTL_SKILL_STAT_TYPES] = {3, 905, 906, 907, 73188,
                                                            910, 908, 909, 3, 3};
    ASSERT_MSG(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return TEXTS[statType];
}

// Gives the value as coded text for the stat's label and for its tip. Types without a case get
// UI_TEXT_NONE.
const char16_t* GmCtlSkillStatText(unsigned skillId, uint32_t statType)
{
    GmSkillRow row;
    GmSkillGetRow(skillId, &row);
    switch (statType) {
        case GM_CTL_SKILL_STAT_ADRENALINE:
            // Divides by 25 and rounds up, so a started portion counts as a whole one: 25 gives 1,
            // 26 gives 2 and 100 gives 4.
            return SkstatNumber((row.adrenaline + 24) / 25);
        case GM_CTL_SKILL_STAT_CONSTANT:
            // The number is fixed at 5 and does not depend on the skill; it is coded first and
            // then inserted into the percent text.
            return TextEncode(SKCARD_TEXT_PERCENT, TEXT_PARAM_CODED_1, SkstatNumber(5),
                              TEXT_PARAM_END);
        case GM_CTL_SKILL_STAT_ENERGY:
            return SkstatNumber(GmSkillGetEnergyCost(row));
        case GM_CTL_SKILL_STAT_SACRIFICE:
            return TextEncode(SKCARD_TEXT_PERCENT, TEXT_PARAM_CODED_1,
                              SkstatNumber(row.healthSacrifice), TEXT_PARAM_END);
        case GM_CTL_SKILL_STAT_ACTIVATION:
            return GmFormatFraction(row.activation);
        case GM_CTL_SKILL_STAT_RECHARGE:
            return SkstatNumber(row.recharge);
        case GM_CTL_SKILL_STAT_UPKEEP:
            // The upkeep is shown as the number 1 in the negative form, whichever skill has it.
            return TextEncode(UI_TEXT_NEGATIVE_NUMBER, TEXT_PARAM_NUMBER_1, 1u, TEXT_PARAM_END);
        case GM_CTL_SKILL_STAT_EXTRA_COST:
            return SkstatNumber(row.extraCost);
        default:
            return TextEncodeId(UI_TEXT_NONE);
    }
}

// Bit 0 of the flags decides whether the object is deleted; without it the call does nothing. The
// delete pairs with the MEM_NEW in GmCtlSkillStatTipCreate.
void GmCtlSkillStatTip::Destroy(uint32_t flags)
{
    if (flags & 1)
        MEM_DELETE(this);
}

const char16_t* GmCtlSkillStatTip::GetCodedText()
{
    // The text is put together on each call from the stored skill and type, with the stat's value
    // inserted into the tip's sentence.
    return TextEncode(GmCtlSkillStatTipTextId(m_statType), TEXT_PARAM_CODED_1,
                      GmCtlSkillStatText(m_skillId, m_statType), TEXT_PARAM_END);
}

IUiTipText* GmCtlSkillStatTipCreate(uintptr_t skillId, uintptr_t statType)
{
    return MEM_NEW(GmCtlSkillStatTip, unsigned(skillId), uint32_t(statType));
}

int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The class image list gets the first look at every message; when it reports one as handled,
    // no stat object is involved.
    if (UiCtlClassImageLists(hdr, {{&s_iconImageList, UiCtlBlendedArt(GR_FORMAT_DXT5, {16, 16},
                                                                      {128, 32}, 9131, 11)}}))
        return 0;
    switch (hdr->msgId) {
        default:
            // The stat has no base: its object answers every frame message.
            return UiCtlBoundProc<CStat>(hdr, msg, out);
    }
}

int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Ordinary frame messages go straight to the bound proc, which leads to OnCreate and
    // OnMouseDown. The end of a drag has an id in the same range, so it is excepted here to reach
    // its case below.
    if (hdr->msgId < FRAME_MSG_EX && hdr->msgId != FRAME_MSG_DRAG_END)
        return UiCtlBoundProc<CCard>(hdr, msg, out);
    CCard* card = UiCtlInstanceOf<CCard>(hdr);
    // The setters and the title message carry their value in the pointer itself. The attribute and
    // preference messages carry a real pointer and must use msg, not word.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(msg));
    switch (hdr->msgId) {
        case GM_CTL_SKILL_CARD_MSG_SET_AGENT:
            // A different agent can have another rank in the skill's attribute, so the description
            // is rebuilt.
            if (UiCtlChange(&card->m_agentId, word))
                SkcardRefreshTexts(card);
            return 0;
        case GM_CTL_SKILL_CARD_MSG_SET_FLAGS: {
            if (word == card->m_flags)
                return 0;
            // Only the bits that differ cause work. Going from tag A to tag A plus desaturated
            // leaves just the desaturated bit, so the icon is told and the texts stay as they are.
            const uint32_t changed = word ^ card->m_flags;
            card->m_flags = word;
            if (changed & GM_CTL_SKILL_FLAG_DESATURATED)
                FrameSendMessage(FrameGetChild(hdr->frameId, GM_CTL_SKILL_CARD_CHILD_ICON),
                                 GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                                 reinterpret_cast<void*>(uintptr_t(word & 1)), nullptr);
            if (changed & (GM_CTL_SKILL_FLAG_TAG_A | GM_CTL_SKILL_FLAG_TAG_B))
                SkcardRefreshTexts(card);
            return 0;
        }
        case GM_CTL_SKILL_CARD_MSG_SET_SKILL:
            SkcardSetSkill(card, word);
            return 0;
        case FRAME_MSG_DRAG_END:
            // Removes the frame that a drag begun in OnMouseDown was showing.
            FrameDestroyDragFrame();
            return 0;
        case CHAR_UI_MSG_ATTRIB_ENTRY: {
            struct CRec
            {
                uint32_t agentId;
                const uint32_t* attribute;
            };
            const auto* rec = static_cast<const CRec*>(msg);
            GmSkillRow row;
            // Refreshes only when the change is for this card's agent and for the attribute its
            // skill uses. The order of the tests matters: the pointers are checked before they are
            // read, and the row is filled before its attribute is compared.
            if (rec && rec->attribute && rec->agentId == card->m_agentId && card->m_skillId &&
                GmSkillGetRow(card->m_skillId, &row) && row.attribute == *rec->attribute)
                SkcardRefreshTexts(card);
            return 0;
        }
        case CHAR_UI_MSG_TITLE_PROGRESS: {
            GmSkillRow row;
            // Some skills depend on a title instead; word is the title that moved, and cards of
            // other titles ignore it.
            if (card->m_skillId && GmSkillGetRow(card->m_skillId, &row) && row.title == word)
                SkcardRefreshTexts(card);
            return 0;
        }
        case PREF_MSG_FLAG_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The first word names the preference flag that changed; other flags do not touch the
            // texts.
            if (rec && rec[0] == GM_SKILL_PREF_FLAG_CONCISE)
                SkcardRefreshTexts(card);
            return 0;
        }
        default:
            return UiCtlBoundProc<CCard>(hdr, msg, out);
    }
}
