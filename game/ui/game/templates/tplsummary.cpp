// The template summary panel with its skill and equipment parts, the
// template tooltip and the wait panel.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/game/templates/tplshared.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"
#include "game/char/charcliprof.h"

#include <algorithm>
#include <string>

namespace {

// Shows a template as a panel with a caption, a skill or equipment part, an error line and an
// optional code button. Messages to the panel change its state and run TplsumRefresh, which
// rebuilds the texts, swaps the part when needed, sends it the agent and then the data, and lays
// out the children. A part keeps its own copy of both and refreshes on either message. A query for
// the lines collects the shown texts from the panel and its part into one record. The tooltip
// wraps such a panel with the mouse switched off.
const uint32_t TPLSUM_TEXT_ATTRIB = 47348;
// A tooltip's summary (no mouse) has no code button.
const uint32_t TPLSUM_TIP_AND_BUTTON =
    TEMPLATES_SUMMARY_STYLE_CODE_BUTTON | TEMPLATES_SUMMARY_STYLE_NO_MOUSE;
const uint32_t TPLSUM_TEXT_CORRUPT = 47349, TPLSUM_TEXT_UNREADABLE = 47351,
               TPLSUM_TEXT_BROKEN = 47350;
const int32_t TPLSUM_CAPTION_STYLE = 7;
// Part numbers double as template types, so the skill type must be 0 and the equipment type 1. The
// count itself, 2, stands for no part.
const unsigned TPLSUM_PARTS = 2;
const float TPLSUM_ICON = 32, TPLSUM_LINE = 20, TPLSUM_ROW = 36, TPLSUM_GAP = 4,
            TPLSUM_TIP_EQUIP_WIDTH = 400, TPLSUM_BUTTON_HEIGHT = 24;
const char16_t TPLSUM_WARNING_OPEN[] = u"<c=@Warning>";
const char16_t TPLSUM_WARNING_CLOSE[] = u"</c>";

void TplsumSetMl(uint32_t frame, const char16_t* coded)
{
    FrameSendMessage(frame, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
}

// Copies the text with its closing zero, so Count() is 0 after a null but 1 after an empty string;
// callers use Count() to ask whether a text is set. The source must not lie in the target array,
// whose count is cut before the source is read.
void TplsumCopy(TArray<char16_t>* to, const char16_t* coded)
{
    to->SetCount(0);
    if (!coded)
        return;
    const char16_t* end = coded;
    while (*end)
        ++end;
    to->SetCount(unsigned(end - coded) + 1);
    std::copy(coded, end + 1, to->Ptr());
}

// The pointer is borrowed from the array and holds just until that array is next rewritten.
const char16_t* TplsumOrNull(const TArray<char16_t>& text)
{
    return text.Count() ? text.Ptr() : nullptr;
}

const char16_t* TplsumProfessionName(uint32_t profession)
{
    // A profession outside the table falls back to the text of profession 0, which keeps the
    // lookup in range.
    return TextEncodeId(ConstCharGetProfessionText(profession < CHAR_PROFESSIONS ? profession : 0));
}

// The sealed maps where 411 shows as 3068.
bool TplsumSealedMap(uint32_t mapId)
{
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

uint32_t TplsumAgentOrControlled(uint32_t agent)
{
    // Agent 0 means that no agent was set, and the checks then run for the character the player
    // controls.
    return agent ? agent : CharCliAgentGetControlled();
}

} // namespace

// Applies two swaps in order: first the PvP form, then the sealed form, which is tested on the
// result of the first. On map 830, skill 411 becomes 3068 unless the PvP swap has already replaced
// it.
uint32_t TemplatesSkillForMap(uint32_t skill)
{
    // An id beyond the table is handed back unchanged, before the row lookup.
    if (skill >= SKILLS)
        return skill;
    const uint32_t mapId = MissionCliGetMapId();
    if (GmMapUsesPvpSkills()) {
        const ConstSkill* row = ConstSkillGet(skill);
        // A variant id of SKILLS or more means there is none to swap to. A skill that carries the
        // variant flag is already the special form, so its own link is not followed.
        if (row && row->variantSkill != SKILLS && row->variantSkill < SKILLS &&
            !(row->flags & SKILL_FLAG_VARIANT))
            skill = row->variantSkill;
    }
    if (skill == TEMPLATES_SKILL_SEALED && TplsumSealedMap(mapId))
        skill = TEMPLATES_SKILL_SEALED_SHOWN;
    return skill;
}

// Puts the coded text between two literal colour tags, so the markup text controls draw it in the
// warning colour.
const char16_t* TemplatesSummaryWarnText(const char16_t* coded)
{
    CTextBuffer text;
    TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, TPLSUM_WARNING_OPEN,
                     TEXT_PARAM_END);
    TextBufferAppendCoded(&text, coded);
    TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, TPLSUM_WARNING_CLOSE,
                     TEXT_PARAM_END);
    // The buffer is local and its own pointer would dangle after the return. The callers here copy
    // the result straight away with TplsumCopy.
    return TextConcatCoded(u"", text.Ptr());
}

// With no attributes the array stays at count 0, which the skill part takes as the sign to hide
// the line.
void TemplatesSummaryAttribLine(const AccountTemplateDataSkill& data, TArray<char16_t>* coded)
{
    coded->SetCount(0);
    // The stored count is capped because it indexes both the template's arrays and the local order
    // array.
    const unsigned count = std::min<unsigned>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    unsigned order[ACCOUNT_TEMPLATE_ATTRIBS];
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    // Most points first (stable); written from the last, so the fewest lead.
    std::stable_sort(order, order + count, [&](unsigned a, unsigned b) {
        // Sorting indices instead of the values keeps each value paired with its attribute. Values
        // 12, 3, 9 give the order 0, 2, 1 and are written as 3, 9, 12. Equal values come out in
        // reverse template order, as the stable order is read backwards.
        return data.attribValue[a] > data.attribValue[b];
    });
    for (unsigned n = count; n-- > 0;) {
        const unsigned i = order[n];
        // True for each entry but the first one written, so separators stand between entries and
        // not at the ends.
        if (n + 1 != count)
            TextBufferAppendId(coded, UI_TEXT_LIST_SEPARATOR);
        // An attribute id out of range is shown under the name of attribute 0.
        TextBufferAppend(coded, TPLSUM_TEXT_ATTRIB, TEXT_PARAM_NUMBER_1, data.attribValue[i],
                         TEXT_PARAM_CODED_1,
                         TextEncodeId(ConstAttribGetNameText(
                             data.attrib[i] < CHAR_ATTRIBS ? data.attrib[i] : 0)),
                         TEXT_PARAM_END);
    }
}

//============================================================================
// Skill part

namespace {

// The part messages both parts answer alike: a new agent (msg: the agent)
// or a new template (msg: the part's template data), each followed by a
// refresh. False for any other message.
template <class T>
bool TplsumPartAnswer(const FrameMsgHdr* hdr, void* msg, void (*refresh)(T*))
{
    if (hdr->msgId != TEMPLATES_SUMMARY_PART_MSG_SET_AGENT &&
        hdr->msgId != TEMPLATES_SUMMARY_PART_MSG_SET_DATA)
        return false;
    T* part = UiCtlInstanceOf<T>(hdr);
    if (hdr->msgId == TEMPLATES_SUMMARY_PART_MSG_SET_AGENT)
        part->m_agent = uint32_t(uintptr_t(msg));
    else
        part->m_data = *static_cast<const decltype(part->m_data)*>(msg);
    refresh(part);
    return true;
}

// Keeps the template beside the lines derived from it. The lines are members because the query for
// them hands out pointers into these arrays, which the next refresh rewrites.
class CTplSumSkill : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_agent = 0;
    AccountTemplateDataSkill m_data{};
    TArray<char16_t> m_attribs, m_profession;
    // The ids after the map swap, with 0 for an empty slot.
    uint32_t m_shown[ACCOUNT_TEMPLATE_SKILLS] = {};
    bool m_codeButton = false; // the panel has the code button: no skill tooltips
};

// The points the template gives a skill's attribute (0 when none).
uint32_t TplsumSkillRank(const AccountTemplateDataSkill& data, uint32_t skill)
{
    // Callers pass the skill after the map swap, so the attribute comes from the form that is
    // shown. An id without a row counts as rank 0.
    const ConstSkill* row = ConstSkillGet(skill);
    if (!row)
        return 0;
    const unsigned count = std::min<unsigned>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < count; ++i)
        if (data.attrib[i] == row->attribute)
            return data.attribValue[i];
    return 0;
}

// Rebuilds the whole part from m_data and m_agent: the images with their tooltips, then the
// attribute line, then the profession line. It can run again at any time because it reuses the
// children made in OnCreate.
void TplsumSkillRefresh(CTplSumSkill* s)
{
    for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n) {
        // The swap depends on the current map, so m_data keeps the template's own id and the
        // swapped one goes to m_shown.
        s->m_shown[n] = s->m_data.skill[n] ? TemplatesSkillForMap(s->m_data.skill[n]) : 0;
        const uint32_t image = FrameGetChild(s->m_frameId, n);
        // The image control takes SKILLS as its empty value, while m_shown uses 0, so the two are
        // translated here.
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         FrameWord(s->m_shown[n] ? s->m_shown[n] : SKILLS), nullptr);
        // The skill's tooltip at the rank the template gives it; none on an
        // empty slot, and none beside the code button.
        if (s->m_shown[n] && !s->m_codeButton) {
            TipSkillMsgCreate tip{s->m_shown[n], 0, TipSkillMsgCreate::POWER_AT_RANK, s->m_agent,
                                  TplsumSkillRank(s->m_data, s->m_shown[n])};
            FrameSetTooltip(image, 0, SkillTipProc, &tip, sizeof(tip));
        } else {
            // The images outlive a refresh, so without this a slot that has become empty would
            // keep the tooltip of its former skill.
            FrameClearTooltip(image);
        }
    }
    TemplatesSummaryAttribLine(s->m_data, &s->m_attribs);
    const uint32_t attribs = FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS);
    // An array with count 0 has no text to point at, so an empty string clears the old line before
    // it is hidden.
    TplsumSetMl(attribs, s->m_attribs.Count() ? s->m_attribs.Ptr() : u"");
    FrameShow(attribs, s->m_attribs.Count() ? 1 : 0);

    uint32_t flags = 0;
    // The answer itself is not needed here; the flags decide which profession names are shown as
    // warnings.
    TemplatesSkillsCanApply(TplsumAgentOrControlled(s->m_agent), s->m_data, &flags);
    // A template without a valid primary profession shows the "none" text, and its secondary is
    // then not looked at.
    if (!s->m_data.profPrimary || s->m_data.profPrimary >= CHAR_PROFESSIONS) {
        TplsumCopy(&s->m_profession, TextEncodeId(UI_TEXT_NONE));
    } else {
        CTextBuffer primary, secondary;
        TplsumCopy(&primary, TplsumProfessionName(s->m_data.profPrimary));
        // The argument is built before TplsumCopy empties primary, which is what lets the name be
        // replaced by its wrapped form in place.
        if (flags & TEMPLATES_ERROR_PROFESSION)
            TplsumCopy(&primary, TemplatesSummaryWarnText(primary.Ptr()));
        // The secondary is named just when the template makes use of it; otherwise the line holds
        // the primary alone.
        if (AccountCliTemplateSkillUsesSecondary(s->m_data)) {
            TplsumCopy(&secondary, TplsumProfessionName(s->m_data.profSecondary));
            if (flags & TEMPLATES_ERROR_SECONDARY)
                TplsumCopy(&secondary, TemplatesSummaryWarnText(secondary.Ptr()));
            // Both names are local buffers, so the joined text is copied into the member, where
            // later queries can still read it.
            TplsumCopy(&s->m_profession,
                       TextEncode(UI_TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED_1, primary.Ptr(),
                                  TEXT_PARAM_CODED_2, secondary.Ptr(), TEXT_PARAM_END));
        } else {
            TplsumCopy(&s->m_profession, primary.Ptr());
        }
    }
    TplsumSetMl(FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION),
                s->m_profession.Ptr());
}

} // namespace

// The images get the child codes 0 to ACCOUNT_TEMPLATE_SKILLS - 1, the slot numbers by which the
// refresh and OnSize find them.
void CTplSumSkill::OnCreate(void* /*msg*/)
{
    // Must be read before the refresh below, which uses it to decide on the tooltips.
    m_codeButton = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) != 0;
    for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n)
        FrameCreate(m_frameId, 0, n, GmCtlSkillImageProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS, CtlTextMlProc, nullptr,
                u"Attributes");
    FrameCreate(m_frameId, 0, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION, CtlTextMlProc, nullptr,
                u"Profession");
    // An unlocked profession can change what the agent may apply, so the warning colours have to
    // be worked out again.
    FrameRegisterMessage(m_frameId, CHAR_UI_MSG_PROF_UNLOCKED);
    TplsumSkillRefresh(this);
}

void CTplSumSkill::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // Beside the code button the icons keep their fixed size; without it they share out the full
    // width of the part.
    const float icon = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)
                           ? TPLSUM_ICON
                           : size.x / ACCOUNT_TEMPLATE_SKILLS;
    for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n)
        FrameSetRect(FrameGetChild(m_frameId, n), FramePoint{n * icon, size.y - icon},
                     FramePoint{icon, icon});
    // Positions count upwards from the bottom edge. In a part 76 high with icons of 32, the icons
    // sit at 44, this is 40, the attributes go to 20 and the professions to 0.
    const float below = size.y - icon - TPLSUM_GAP;
    FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS),
                 FramePoint{0, below - TPLSUM_LINE}, FramePoint{size.x, TPLSUM_LINE});
    FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION),
                 FramePoint{0, below - 2 * TPLSUM_LINE}, FramePoint{size.x, TPLSUM_LINE});
}

void CTplSumSkill::OnMeasure(void* msg)
{
    // Height is 32 for the icons, 4 for the gap and 20 for each text line, 76 in total. The
    // attribute line keeps its place even while it is hidden.
    FrameAnswerMeasure(msg, FramePoint{ACCOUNT_TEMPLATE_SKILLS * TPLSUM_ICON,
                            TPLSUM_ICON + TPLSUM_GAP + 2 * TPLSUM_LINE});
    KeepFromBase(1);
}

int32_t TemplatesSummarySkillProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Agent and data messages are handled before the switch, so the cases below cover just what is
    // special to this part.
    if (TplsumPartAnswer<CTplSumSkill>(hdr, msg, TplsumSkillRefresh))
        return 0;
    switch (hdr->msgId) {
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* s = UiCtlInstanceOf<CTplSumSkill>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            // Fills in the skill fields alone; the caption, error and part number in the same
            // record were set by the panel before it passed the query on. The text pointers are
            // borrowed, while the skill ids are copied.
            lines->attributes = TplsumOrNull(s->m_attribs);
            lines->profession = TplsumOrNull(s->m_profession);
            std::copy(std::begin(s->m_shown), std::end(s->m_shown), lines->skills);
            return 0;
        }
        case CHAR_UI_MSG_PROF_UNLOCKED:
            TplsumSkillRefresh(UiCtlInstanceOf<CTplSumSkill>(hdr));
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CTplSumSkill>(hdr, msg, out);
}

//============================================================================
// Equipment part: the profession line, then a row per entry with the
// images of the PvP item and of its unlocks.

namespace {

// The refresh counts m_rows and m_columns, and OnMeasure turns them into a size, so new data must
// be applied before the part is measured.
class CTplSumEquip : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_agent = 0;
    AccountTemplateDataEquip m_data{};
    TArray<char16_t> m_profession;
    unsigned m_rows = 0;    // entries shown
    unsigned m_columns = 0; // images in the widest row
};

// Entries in this slot or a higher one get no row.
const uint32_t TPLSUM_EQUIP_COSTUME_FIRST = 7;
// Row r holds the item image r and the unlock images r + 10, r + 20, r + 30.
const uint32_t TPLSUM_EQUIP_UNLOCK_STEP = 10;

uint32_t TplsumEquipImage(uint32_t frameId, unsigned row, unsigned column)
{
    // Column 0 is the item and the later columns its unlocks; row 3, column 2 is child 23.
    return FrameGetChild(frameId, row + column * TPLSUM_EQUIP_UNLOCK_STEP);
}

// Also shows the image, since the refresh hides a row's images before it fills the ones in use.
void TplsumEquipSetImage(uint32_t image, uint32_t iconParam, uint32_t id, uint32_t type)
{
    UiCtlItemImageItem item{iconParam, id, type};
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
    FrameShow(image, 1);
}

void TplsumEquipRefresh(CTplSumEquip* e)
{
    // CHAR_PROFESSIONS is the starting value for "no profession required"; if the check leaves it
    // so, the profession line is hidden.
    uint32_t flags = 0, required = CHAR_PROFESSIONS;
    TemplatesEquipmentCanApply(TplsumAgentOrControlled(e->m_agent), e->m_data, &flags, &required);
    const uint32_t line = FrameGetChild(e->m_frameId, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION);
    if (required >= CHAR_PROFESSIONS) {
        e->m_profession.SetCount(0);
    } else {
        TplsumCopy(&e->m_profession, TplsumProfessionName(required));
        if (flags & TEMPLATES_ERROR_PROFESSION)
            TplsumCopy(&e->m_profession, TemplatesSummaryWarnText(e->m_profession.Ptr()));
        TplsumSetMl(line, e->m_profession.Ptr());
    }
    FrameShow(line, e->m_profession.Count() ? 1 : 0);
    e->m_rows = 0;
    e->m_columns = 0;
    const unsigned count = std::min<unsigned>(e->m_data.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    // Rows count from 1 and entries from 0, so row r shows entry r - 1. The loop goes over the
    // full capacity, not just the entries in use, to hide rows left from a longer template.
    for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r) {
        const AccountTemplateItem* entry = r <= count ? &e->m_data.item[r - 1] : nullptr;
        // A row needs a slot below 7 and a nonzero PvP item that the constant tables know. Entries
        // that fail this are skipped and not counted.
        const bool shown = entry && entry->slot < TPLSUM_EQUIP_COSTUME_FIRST && entry->pvpItem &&
                           ConstItemPvpGetItem(entry->pvpItem);
        const unsigned unlocks =
            shown ? std::min<unsigned>(entry->unlockCount, ACCOUNT_TEMPLATE_ITEM_UNLOCKS) : 0;
        // Hiding the whole row first removes unlock images that an earlier template needed and
        // this one does not.
        for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column)
            FrameShow(TplsumEquipImage(e->m_frameId, r, column), 0);
        if (!shown)
            continue;
        TplsumEquipSetImage(TplsumEquipImage(e->m_frameId, r, 0), entry->color, entry->pvpItem,
                            GM_CTL_ITEM_TYPE_PVP_ITEM);
        // Unlock u goes to column u + 1, as column 0 is taken by the item.
        for (unsigned u = 0; u < unlocks; ++u)
            TplsumEquipSetImage(TplsumEquipImage(e->m_frameId, r, u + 1), 0, entry->unlock[u],
                                GM_CTL_ITEM_TYPE_PVP_UNLOCK);
        // An item with 2 unlocks fills 3 columns, which OnMeasure turns into a width of 108.
        e->m_columns = std::max(e->m_columns, 1 + unlocks);
        ++e->m_rows;
    }
    FrameInvalidate(e->m_frameId);
}

} // namespace

// Creates the images for the full capacity once; from then on a refresh just fills, shows and
// hides them.
void CTplSumEquip::OnCreate(void* /*msg*/)
{
    FrameCreate(m_frameId, 0, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION, CtlTextMlProc, nullptr,
                u"Profession");
    for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r)
        for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column) {
            UiCtlItemImageCreate create{0, 0, 0, GM_CTL_ITEM_TYPES};
            FrameCreate(m_frameId, 0, r + column * TPLSUM_EQUIP_UNLOCK_STEP, UiCtlItemImageProc,
                        &create, column ? u"ItemUnlock" : u"Item");
        }
    TplsumEquipRefresh(this);
}

void CTplSumEquip::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // Shown rows are packed from the top and hidden ones take no space. With entries 1 and 3 shown
    // in a height of 92, their rows land at 56 and 20 and the profession line at 0.
    float top = size.y;
    for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r) {
        // The item image stands for its whole row, because the refresh shows it for each row in
        // use.
        if (!FrameIsShown(TplsumEquipImage(m_frameId, r, 0)))
            continue;
        top -= TPLSUM_ROW;
        for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column)
            FrameSetRect(TplsumEquipImage(m_frameId, r, column),
                         FramePoint{column * TPLSUM_ROW, top}, FramePoint{TPLSUM_ROW, TPLSUM_ROW});
    }
    FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION),
                 FramePoint{0, top - TPLSUM_LINE}, FramePoint{size.x, TPLSUM_LINE});
}

void CTplSumEquip::OnMeasure(void* msg)
{
    // The profession line's height is counted even while it is hidden. With no rows the width is
    // 0, and the panel's own minimum width applies.
    FrameAnswerMeasure(msg, FramePoint{m_columns * TPLSUM_ROW, m_rows * TPLSUM_ROW + TPLSUM_LINE});
    KeepFromBase(1);
}

int32_t TemplatesSummaryEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (TplsumPartAnswer<CTplSumEquip>(hdr, msg, TplsumEquipRefresh))
        return 0;
    switch (hdr->msgId) {
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* e = UiCtlInstanceOf<CTplSumEquip>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            // The attribute and skill fields are left alone and keep the cleared values the panel
            // gave them.
            lines->profession = TplsumOrNull(e->m_profession);
            lines->equipRows = e->m_rows;
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplSumEquip>(hdr, msg, out);
}

//============================================================================
// Summary panel

namespace {

// The panel shows either a stored template, named by m_stored, or data handed to it directly.
// m_skill and m_equip hold the data in both cases, and the code button encodes from them.
class CTplSummary : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_styles = 0;
    uint32_t m_agent = 0;
    // What is on screen now; TplsumSetPart compares it with the new part and needs the old value
    // to find the child to destroy.
    unsigned m_part = TPLSUM_PARTS; // shown part: 0 skills, 1 equipment, 2 none
    // The part last asked for with direct data. A refresh ignores it while m_stored is set, since
    // the stored type or a read error then decides.
    unsigned m_wanted = TPLSUM_PARTS;
    AccountTemplateDataEquip m_equip{};
    AccountTemplateDataSkill m_skill{};
    // 0 when no stored template is shown.
    uint32_t m_stored = 0;
    std::u16string m_name;
    TArray<char16_t> m_caption;      // the coded caption set by the window
    TArray<char16_t> m_shownCaption; // what the caption child shows
    TArray<char16_t> m_error;
};

uint32_t TplsumPartChild(unsigned part)
{
    // Anything but 0 maps to the equipment child, so callers first check that the part is below
    // TPLSUM_PARTS.
    return part == 0 ? TEMPLATES_SUMMARY_CHILD_SKILLS : TEMPLATES_SUMMARY_CHILD_EQUIP;
}

// Stacks the children from the top edge down. At a height of 160 with a caption and a skill part
// of 76, the caption is at 140, the part at 60 and the code button at 32.
void TplsumLayout(CTplSummary* s)
{
    FramePoint size;
    FrameGetGeometry(s->m_frameId, nullptr, &size, nullptr, nullptr);
    float top = size.y;
    auto stack = [&](uint32_t child, float height) {
        // A missing or hidden child takes neither height nor gap, so the ones below it move up.
        if (!child || !FrameIsShown(child))
            return;
        top -= height;
        FrameSetRect(child, FramePoint{0, top}, FramePoint{size.x, height});
        top -= TPLSUM_GAP;
    };
    stack(FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_CAPTION), TPLSUM_LINE);
    if (s->m_part < TPLSUM_PARTS) {
        const uint32_t part = FrameGetChild(s->m_frameId, TplsumPartChild(s->m_part));
        const FramePoint want = FrameMeasure(part, FramePoint{size.x, 0});
        stack(part, want.y);
    }
    stack(FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_ERROR), 2 * TPLSUM_LINE);
    // The button goes under whatever was stacked last; if the space runs out, it stays on the
    // bottom edge instead of going below it.
    if (const uint32_t code = FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_CODE))
        FrameSetRect(code, FramePoint{0, std::max(0.0f, top - TPLSUM_BUTTON_HEIGHT)},
                     FramePoint{100, TPLSUM_BUTTON_HEIGHT});
}

void TplsumSetPart(CTplSummary* s, unsigned part)
{
    // An unchanged part keeps its child, and the refresh just sends it new data.
    if (part != s->m_part) {
        // Has to come before m_part changes, since the old child is found by the old part number.
        if (s->m_part < TPLSUM_PARTS)
            FrameDestroy(FrameGetChild(s->m_frameId, TplsumPartChild(s->m_part)));
        s->m_part = part;
        if (part < TPLSUM_PARTS) {
            const uint32_t child =
                FrameCreate(s->m_frameId, s->m_styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON,
                            TplsumPartChild(part),
                            part == 0 ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc,
                            nullptr, part == 0 ? u"Skills" : u"Equipment");
            if (s->m_styles & TEMPLATES_SUMMARY_STYLE_NO_MOUSE)
                FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
        }
    }
    const uint32_t code = FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_CODE);
    // Without a part there is no template to encode, so the button goes away when a read fails.
    const bool wantCode =
        (s->m_styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) && part < TPLSUM_PARTS;
    if (wantCode && !code)
        FrameCreate(s->m_frameId, 0, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(TEMPLATES_TEXT_CODE)), u"BtnCode");
    else if (!wantCode && code)
        FrameDestroy(code);
}

// Brings the whole panel in line with its state, and is run after a change to the state or to the
// stored template. The caption, error and part children are created on demand and destroyed when
// they have nothing to show.
void TplsumRefresh(CTplSummary* s)
{
    s->m_shownCaption.SetCount(0);
    s->m_error.SetCount(0);
    unsigned part = s->m_wanted;
    if (s->m_stored) {
        TplsumCopy(&s->m_shownCaption, TemplatesLiteral(AccountCliTemplateGetName(s->m_stored)));
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const unsigned type = AccountCliTemplateGetType(s->m_stored);
        // Both records are emptied before the read, so data of the template shown before can't
        // linger.
        s->m_skill = {};
        s->m_equip = {};
        const bool read = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                              ? AccountCliTemplateGetSkill(s->m_stored, &s->m_skill, &error)
                              : AccountCliTemplateGetEquip(s->m_stored, &s->m_equip, &error);
        if (read) {
            // The template type serves directly as the part number.
            part = type;
        } else {
            part = TPLSUM_PARTS;
            // The corrupt and file errors have texts of their own; other errors share the last
            // one.
            TplsumCopy(&s->m_error,
                       TextEncodeId(error == ACCOUNT_TEMPLATE_ERROR_CORRUPT ? TPLSUM_TEXT_CORRUPT
                                    : error == ACCOUNT_TEMPLATE_ERROR_FILE  ? TPLSUM_TEXT_UNREADABLE
                                                                            : TPLSUM_TEXT_BROKEN));
        }
    }
    // Later sources replace earlier ones: the stored template's name, then a name that was set,
    // then a coded caption.
    if (!s->m_name.empty())
        TplsumCopy(&s->m_shownCaption, TemplatesLiteral(s->m_name.c_str()));
    if (s->m_caption.Count())
        TplsumCopy(&s->m_shownCaption, s->m_caption.Ptr());

    uint32_t caption = FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_CAPTION);
    if (s->m_shownCaption.Count()) {
        if (!caption) {
            caption = FrameCreate(s->m_frameId, 0, TEMPLATES_SUMMARY_CHILD_CAPTION, CtlTextProc,
                                  nullptr, u"Caption");
            FrameSetTextStyle(caption, TPLSUM_CAPTION_STYLE);
            CtlTextSetColor(caption, UI_COLOR_LABEL);
        }
        CtlTextSetCoded(caption, s->m_shownCaption.Ptr());
    } else if (caption) {
        FrameDestroy(caption);
    }
    uint32_t error = FrameGetChild(s->m_frameId, TEMPLATES_SUMMARY_CHILD_ERROR);
    if (s->m_error.Count()) {
        if (!error)
            error = FrameCreate(s->m_frameId, 0, TEMPLATES_SUMMARY_CHILD_ERROR, CtlTextMlProc,
                                nullptr, u"Error");
        TplsumSetMl(error, s->m_error.Ptr());
    } else if (error) {
        FrameDestroy(error);
    }
    TplsumSetPart(s, part);
    if (s->m_part < TPLSUM_PARTS) {
        const uint32_t child = FrameGetChild(s->m_frameId, TplsumPartChild(s->m_part));
        // The part refreshes on both messages, so the agent goes first and the data message then
        // draws with the two of them in place.
        FrameSendMessage(child, TEMPLATES_SUMMARY_PART_MSG_SET_AGENT, FrameWord(s->m_agent),
                         nullptr);
        FrameSendMessage(child, TEMPLATES_SUMMARY_PART_MSG_SET_DATA,
                         s->m_part == 0 ? static_cast<void*>(&s->m_skill)
                                        : static_cast<void*>(&s->m_equip),
                         nullptr);
    }
    // Comes last because it measures the part, whose size can depend on the data just sent.
    TplsumLayout(s);
}

void TplsumCodeButton(CTplSummary* s)
{
    if (s->m_part >= TPLSUM_PARTS)
        return;
    TArray<char16_t> code;
    if (s->m_part == 0)
        AccountCliTemplateSkillToCode(s->m_skill, &code);
    else
        AccountCliTemplateEquipToCode(s->m_equip, &code);
    // The caption's plain text: the stored template's name or the one set.
    const std::u16string name = s->m_stored ? AccountCliTemplateGetName(s->m_stored) : s->m_name;
    // The record merely points at the local code and name, so a receiver that wants to keep them
    // must copy them during the broadcast. The coded caption is not used for the name.
    ChatTemplateCodeRec open{0, s->m_part, code.Ptr(), name.c_str()};
    FrameBroadcastMessage(CHAT_UI_MSG_TEMPLATE_CODE_OPEN, &open, nullptr);
}

} // namespace

void CTplSummary::OnCreate(void* /*msg*/)
{
    // Either style alone passes; the masked value equals the pair just when both are set.
    ASSERT_MSG(FrameTestStyles(m_frameId, TPLSUM_TIP_AND_BUTTON) != TPLSUM_TIP_AND_BUTTON,
               "code button inside a tooltip");
    m_styles = FrameTestStyles(m_frameId, ~0u);
    // The message reaches the panel for changes to other templates too; the handler in
    // TemplatesSummaryProc filters them by id.
    FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_TEMPLATE_CHANGED);
    if (FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_NO_MOUSE))
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
}

void CTplSummary::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == TEMPLATES_SUMMARY_CHILD_CODE && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
        TplsumCodeButton(this);
    KeepFromBase();
}

void CTplSummary::OnSize(void* /*msg*/)
{
    TplsumLayout(this);
}

void CTplSummary::OnMeasure(void* msg)
{
    // Starts with the caption line and its gap, whether or not a caption is set. A skill part with
    // the code button comes to 24 + 80 + 28 = 132 high.
    float width = ACCOUNT_TEMPLATE_SKILLS * TPLSUM_ICON, height = TPLSUM_LINE + TPLSUM_GAP;
    if (m_part < TPLSUM_PARTS) {
        const FramePoint part =
            FrameMeasure(FrameGetChild(m_frameId, TplsumPartChild(m_part)), FramePoint{0, 0});
        width = std::max(width, part.x);
        // An equipment summary in a tooltip is at least 400 wide; elsewhere it takes the part's
        // width or the skill bar's, whichever is larger.
        if (m_part == ACCOUNT_TEMPLATE_TYPE_EQUIP &&
            FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_NO_MOUSE))
            width = std::max(width, TPLSUM_TIP_EQUIP_WIDTH);
        height += part.y + TPLSUM_GAP;
    }
    if (m_error.Count())
        height += 2 * TPLSUM_LINE;
    if (FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_CODE))
        height += TPLSUM_BUTTON_HEIGHT + TPLSUM_GAP;
    FrameAnswerMeasure(msg, FramePoint{width, height});
    KeepFromBase(1);
}

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case TEMPLATES_SUMMARY_MSG_SET_CAPTION: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            const auto* coded = static_cast<const char16_t*>(msg);
            // Setting the same caption again skips the rebuild, which would read the stored
            // template anew. A null goes past this test and clears the caption.
            if (coded && s->m_caption.Count() &&
                std::u16string(coded) == std::u16string(s->m_caption.Ptr()))
                return 0;
            TplsumCopy(&s->m_caption, coded);
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SET_NAME: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            // A null clears the name, so the stored template's name shows again if there is one.
            s->m_name = msg ? static_cast<const char16_t*>(msg) : u"";
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SET_AGENT: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            s->m_agent = uint32_t(uintptr_t(msg));
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SHOW_EQUIP:
        case TEMPLATES_SUMMARY_MSG_SHOW_SKILLS: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            // Direct data replaces a stored template. If the id stayed set, the refresh would
            // overwrite the data with the stored one.
            s->m_stored = 0;
            if (hdr->msgId == TEMPLATES_SUMMARY_MSG_SHOW_EQUIP) {
                s->m_equip = *static_cast<const AccountTemplateDataEquip*>(msg);
                s->m_wanted = ACCOUNT_TEMPLATE_TYPE_EQUIP;
            } else {
                s->m_skill = *static_cast<const AccountTemplateDataSkill*>(msg);
                s->m_wanted = ACCOUNT_TEMPLATE_TYPE_SKILL;
            }
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SHOW_STORED: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            s->m_stored = uint32_t(uintptr_t(msg));
            // Resetting this lets id 0 empty the panel: with nothing stored, the refresh falls
            // back to m_wanted and shows no part.
            s->m_wanted = TPLSUM_PARTS;
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            *lines = {};
            // The record has just been cleared, so the part's fields stay empty when no part is
            // shown. Otherwise the part adds its own lines to the same record.
            lines->caption = TplsumOrNull(s->m_shownCaption);
            lines->error = TplsumOrNull(s->m_error);
            lines->part = s->m_part;
            if (s->m_part < TPLSUM_PARTS)
                FrameSendMessage(FrameGetChild(s->m_frameId, TplsumPartChild(s->m_part)),
                                 TEMPLATES_SUMMARY_MSG_GET_LINES, nullptr, lines);
            return 0;
        }
        case ACCOUNT_UI_MSG_TEMPLATE_CHANGED: {
            auto* s = UiCtlInstanceOf<CTplSummary>(hdr);
            // Changes to other templates are ignored, and so is this message while nothing stored
            // is shown.
            if (s->m_stored && uint32_t(uintptr_t(msg)) == s->m_stored)
                TplsumRefresh(s);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplSummary>(hdr, msg, out);
}

//============================================================================
// Tooltip and wait panel

int32_t TemplatesTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The create message carries a pointer to the creator's parameter pointer, hence the
            // double step. The parameter itself may be null, which leaves the panel empty.
            const auto* create = *static_cast<const TemplatesTipCreate* const*>(msg);
            FrameSetMouseFlags(hdr->frameId, 0, UI_CTL_MOUSE_ALL);
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            // The panel is child 0, the code by which the size and measure cases find it.
            const uint32_t panel = FrameCreate(hdr->frameId,
                                               FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_UPDATE |
                                                   TEMPLATES_SUMMARY_STYLE_NO_MOUSE,
                                               0, TemplatesSummaryProc, nullptr, u"Summary");
            // The agent is set first, while the panel has nothing to read; the template is then
            // shown with its warnings worked out for that agent.
            if (create && create->templateId) {
                FrameSendMessage(panel, TEMPLATES_SUMMARY_MSG_SET_AGENT,
                                 FrameWord(create->agentId), nullptr);
                FrameSendMessage(panel, TEMPLATES_SUMMARY_MSG_SHOW_STORED,
                                 FrameWord(create->templateId), nullptr);
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            FrameSetRect(FrameGetChild(hdr->frameId, 0), FramePoint{0, 0},
                         FrameRectChangedSize(msg));
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The tooltip asks for exactly the size of its panel, and the message ends here
            // instead of going to the base.
            FrameAnswerMeasure(msg, FrameMeasure(FrameGetChild(hdr->frameId, 0), FramePoint{0, 0}));
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t TemplatesWaitProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* create = *static_cast<const TemplatesWaitCreate* const*>(msg);
        // The record must be there with both of its types in range. It is checked here but nothing
        // from it is kept.
        ASSERT_MSG(create && create->templateType < ACCOUNT_TEMPLATE_TYPES &&
                       create->waitType < TEMPLATES_WAIT_TYPES,
                   "wait record");
        FrameSetDepth(hdr->frameId, 1);
        FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
    }
    return FrameCallBaseProc(hdr, msg, out);
}
