// The template summary panel with its skill and equipment parts, the
// template tooltip and the wait panel.
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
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
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/gmchatlog.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t TPLSUM_TEXT_LITERAL = 8, TPLSUM_TEXT_SEPARATOR = 9, TPLSUM_TEXT_NONE = 3;
const uint32_t TPLSUM_TEXT_ATTRIB = 47348, TPLSUM_TEXT_PROF_PAIR = 767;
const uint32_t TPLSUM_TEXT_CODE = 59953;
const uint32_t TPLSUM_TEXT_CORRUPT = 47349, TPLSUM_TEXT_UNREADABLE = 47351,
               TPLSUM_TEXT_BROKEN = 47350;
const uint32_t TPLSUM_COLOR_CAPTION = 0xFFFFEAB8;
const int32_t TPLSUM_CAPTION_STYLE = 7;
const uint32_t TPLSUM_UI_PROFESSIONS = 0x1000004d;
const uint32_t TPLSUM_PVP_MAP_FLAG = 0x40000, TPLSUM_PVP_MAP_TYPE = 4;
const uint32_t TPLSUM_SKILL_SEALED = 411, TPLSUM_SKILL_SEALED_SHOWN = 3068;
const unsigned TPLSUM_PARTS = 2;
const float TPLSUM_ICON = 32, TPLSUM_LINE = 20, TPLSUM_ROW = 36, TPLSUM_GAP = 4,
            TPLSUM_TIP_EQUIP_WIDTH = 400, TPLSUM_BUTTON_HEIGHT = 24;
const char16_t TPLSUM_WARNING_OPEN[] = u"<c=@Warning>";
const char16_t TPLSUM_WARNING_CLOSE[] = u"</c>";

template <typename T>
T* TplsumInst(const FrameMsgHdr* hdr)
{
    return static_cast<T*>(*hdr->param);
}

void TplsumSetMl(uint32_t frame, const char16_t* coded)
{
    FrameSendMessage(frame, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
}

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

const char16_t* TplsumOrNull(const TArray<char16_t>& text)
{
    return text.Count() ? text.Ptr() : nullptr;
}

const char16_t* TplsumProfessionName(uint32_t profession)
{
    return TextEncodeId(ConstCharGetProfessionText(profession < CHAR_PROFESSIONS ? profession : 0));
}

// The sealed maps where 411 shows as 3068.
bool TplsumSealedMap(uint32_t mapId)
{
    return mapId == 796 || (mapId >= 823 && mapId <= 836);
}

uint32_t TplsumAgentOrControlled(uint32_t agent)
{
    return agent ? agent : CharCliAgentGetControlled();
}

} // namespace

uint32_t TemplatesSkillForMap(uint32_t skill)
{
    if (skill >= SKILLS)
        return skill;
    const uint32_t mapId = MissionCliGetMapId();
    const bool pvp = (MissionCliGetMapFlags() & TPLSUM_PVP_MAP_FLAG) ||
                     MissionCliGetMapType() == TPLSUM_PVP_MAP_TYPE;
    if (pvp) {
        const ConstSkill* row = ConstSkillGet(skill);
        if (row && row->variantSkill != SKILLS && row->variantSkill < SKILLS &&
            !(row->flags & SKILL_FLAG_VARIANT))
            skill = row->variantSkill;
    }
    if (skill == TPLSUM_SKILL_SEALED && TplsumSealedMap(mapId))
        skill = TPLSUM_SKILL_SEALED_SHOWN;
    return skill;
}

const char16_t* TemplatesSummaryWarnText(const char16_t* coded)
{
    CTextBuffer text;
    TextBufferAppend(&text, TPLSUM_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, TPLSUM_WARNING_OPEN,
                     TEXT_PARAM_END);
    TextBufferAppendCoded(&text, coded);
    TextBufferAppend(&text, TPLSUM_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, TPLSUM_WARNING_CLOSE,
                     TEXT_PARAM_END);
    return TextConcatCoded(u"", text.Ptr());
}

void TemplatesSummaryAttribLine(const AccountTemplateDataSkill& data, TArray<char16_t>* coded)
{
    coded->SetCount(0);
    const unsigned count = std::min<unsigned>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    unsigned order[ACCOUNT_TEMPLATE_ATTRIBS];
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    // Most points first (stable); written from the last, so the fewest lead.
    std::stable_sort(order, order + count, [&](unsigned a, unsigned b) {
        return data.attribValue[a] > data.attribValue[b];
    });
    for (unsigned n = count; n-- > 0;) {
        const unsigned i = order[n];
        if (n + 1 != count)
            TextBufferAppendId(coded, TPLSUM_TEXT_SEPARATOR);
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

struct CTplSumSkill
{
    uint32_t frameId = 0;
    uint32_t agent = 0;
    AccountTemplateDataSkill data{};
    TArray<char16_t> attribs, profession;
    uint32_t shown[ACCOUNT_TEMPLATE_SKILLS] = {};
    bool codeButton = false; // the panel has the code button: no skill tooltips
};

// The points the template gives a skill's attribute (0 when none).
uint32_t TplsumSkillRank(const AccountTemplateDataSkill& data, uint32_t skill)
{
    const ConstSkill* row = ConstSkillGet(skill);
    if (!row)
        return 0;
    const unsigned count = std::min<unsigned>(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < count; ++i)
        if (data.attrib[i] == row->attribute)
            return data.attribValue[i];
    return 0;
}

void TplsumSkillRefresh(CTplSumSkill* s)
{
    for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n) {
        s->shown[n] = s->data.skill[n] ? TemplatesSkillForMap(s->data.skill[n]) : 0;
        const uint32_t image = FrameGetChild(s->frameId, n);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(s->shown[n] ? s->shown[n] : SKILLS)),
                         nullptr);
        // The skill's tooltip at the rank the template gives it; none on an
        // empty slot, and none beside the code button.
        if (s->shown[n] && !s->codeButton) {
            TipSkillMsgCreate tip{s->shown[n], 0, TipSkillMsgCreate::POWER_AT_RANK, s->agent,
                                  TplsumSkillRank(s->data, s->shown[n])};
            FrameSetTooltip(image, 0, SkillTipProc, &tip, sizeof(tip));
        } else {
            FrameClearTooltip(image);
        }
    }
    TemplatesSummaryAttribLine(s->data, &s->attribs);
    const uint32_t attribs = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS);
    TplsumSetMl(attribs, s->attribs.Count() ? s->attribs.Ptr() : u"");
    FrameShow(attribs, s->attribs.Count() ? 1 : 0);

    uint32_t flags = 0;
    TemplatesSkillsCanApply(TplsumAgentOrControlled(s->agent), s->data, &flags);
    if (!s->data.profPrimary || s->data.profPrimary >= CHAR_PROFESSIONS) {
        TplsumCopy(&s->profession, TextEncodeId(TPLSUM_TEXT_NONE));
    } else {
        CTextBuffer primary, secondary;
        TplsumCopy(&primary, TplsumProfessionName(s->data.profPrimary));
        if (flags & TEMPLATES_ERROR_PROFESSION)
            TplsumCopy(&primary, TemplatesSummaryWarnText(primary.Ptr()));
        if (AccountCliTemplateSkillUsesSecondary(s->data)) {
            TplsumCopy(&secondary, TplsumProfessionName(s->data.profSecondary));
            if (flags & TEMPLATES_ERROR_SECONDARY)
                TplsumCopy(&secondary, TemplatesSummaryWarnText(secondary.Ptr()));
            TplsumCopy(&s->profession,
                       TextEncode(TPLSUM_TEXT_PROF_PAIR, TEXT_PARAM_CODED_1, primary.Ptr(),
                                  TEXT_PARAM_CODED_2, secondary.Ptr(), TEXT_PARAM_END));
        } else {
            TplsumCopy(&s->profession, primary.Ptr());
        }
    }
    TplsumSetMl(FrameGetChild(s->frameId, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION),
                s->profession.Ptr());
}

} // namespace

int32_t TemplatesSummarySkillProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            auto* s = MEM_NEW(CTplSumSkill);
            *hdr->param = s;
            s->frameId = hdr->frameId;
            s->codeButton = (hdr->styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) != 0;
            for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n)
                FrameCreate(hdr->frameId, 0, n, GmCtlSkillImageProc, nullptr, nullptr);
            FrameCreate(hdr->frameId, 0, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS, CtlTextMlProc,
                        nullptr, u"Attributes");
            FrameCreate(hdr->frameId, 0, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION, CtlTextMlProc,
                        nullptr, u"Profession");
            FrameRegisterMessage(hdr->frameId, TPLSUM_UI_PROFESSIONS);
            TplsumSkillRefresh(s);
            break;
        }
        case FRAME_MSG_DESTROY: {
            auto* s = TplsumInst<CTplSumSkill>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(s);
            break;
        }
        case TEMPLATES_SUMMARY_PART_MSG_SET_AGENT:
            TplsumInst<CTplSumSkill>(hdr)->agent = uint32_t(uintptr_t(msg));
            TplsumSkillRefresh(TplsumInst<CTplSumSkill>(hdr));
            return 0;
        case TEMPLATES_SUMMARY_PART_MSG_SET_DATA:
            TplsumInst<CTplSumSkill>(hdr)->data =
                *static_cast<const AccountTemplateDataSkill*>(msg);
            TplsumSkillRefresh(TplsumInst<CTplSumSkill>(hdr));
            return 0;
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* s = TplsumInst<CTplSumSkill>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            lines->attributes = TplsumOrNull(s->attribs);
            lines->profession = TplsumOrNull(s->profession);
            std::copy(std::begin(s->shown), std::end(s->shown), lines->skills);
            return 0;
        }
        case TPLSUM_UI_PROFESSIONS:
            TplsumSkillRefresh(TplsumInst<CTplSumSkill>(hdr));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            const float icon = (hdr->styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)
                                   ? TPLSUM_ICON
                                   : size[0] / ACCOUNT_TEMPLATE_SKILLS;
            for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n)
                FrameSetRect(FrameGetChild(hdr->frameId, n), FramePoint{n * icon, size[1] - icon},
                             FramePoint{icon, icon});
            const float below = size[1] - icon - TPLSUM_GAP;
            FrameSetRect(FrameGetChild(hdr->frameId, TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS),
                         FramePoint{0, below - TPLSUM_LINE}, FramePoint{size[0], TPLSUM_LINE});
            FrameSetRect(FrameGetChild(hdr->frameId, TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION),
                         FramePoint{0, below - 2 * TPLSUM_LINE}, FramePoint{size[0], TPLSUM_LINE});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{ACCOUNT_TEMPLATE_SKILLS * TPLSUM_ICON,
                                    TPLSUM_ICON + TPLSUM_GAP + 2 * TPLSUM_LINE};
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Equipment part: the profession line, then a row per entry with the
// images of the PvP item and of its unlocks.

namespace {

struct CTplSumEquip
{
    uint32_t frameId = 0;
    uint32_t agent = 0;
    AccountTemplateDataEquip data{};
    TArray<char16_t> profession;
    unsigned rows = 0;    // entries shown
    unsigned columns = 0; // images in the widest row
};

const uint32_t TPLSUM_EQUIP_COSTUME_FIRST = 7;
// Row r holds the item image r and the unlock images r + 10, r + 20, r + 30.
const uint32_t TPLSUM_EQUIP_UNLOCK_STEP = 10;

uint32_t TplsumEquipImage(uint32_t frameId, unsigned row, unsigned column)
{
    return FrameGetChild(frameId, row + column * TPLSUM_EQUIP_UNLOCK_STEP);
}

void TplsumEquipSetImage(uint32_t image, uint32_t iconParam, uint32_t id, uint32_t type)
{
    UiCtlItemImageItem item{iconParam, id, type};
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
    FrameShow(image, 1);
}

void TplsumEquipRefresh(CTplSumEquip* e)
{
    uint32_t flags = 0, required = CHAR_PROFESSIONS;
    TemplatesEquipmentCanApply(TplsumAgentOrControlled(e->agent), e->data, &flags, &required);
    const uint32_t line = FrameGetChild(e->frameId, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION);
    if (required >= CHAR_PROFESSIONS) {
        e->profession.SetCount(0);
    } else {
        TplsumCopy(&e->profession, TplsumProfessionName(required));
        if (flags & TEMPLATES_ERROR_PROFESSION)
            TplsumCopy(&e->profession, TemplatesSummaryWarnText(e->profession.Ptr()));
        TplsumSetMl(line, e->profession.Ptr());
    }
    FrameShow(line, e->profession.Count() ? 1 : 0);
    e->rows = 0;
    e->columns = 0;
    const unsigned count = std::min<unsigned>(e->data.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r) {
        const AccountTemplateItem* entry = r <= count ? &e->data.item[r - 1] : nullptr;
        const bool shown = entry && entry->slot < TPLSUM_EQUIP_COSTUME_FIRST && entry->pvpItem &&
                           ConstItemPvpGetItem(entry->pvpItem);
        const unsigned unlocks =
            shown ? std::min<unsigned>(entry->unlockCount, ACCOUNT_TEMPLATE_ITEM_UNLOCKS) : 0;
        for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column)
            FrameShow(TplsumEquipImage(e->frameId, r, column), 0);
        if (!shown)
            continue;
        TplsumEquipSetImage(TplsumEquipImage(e->frameId, r, 0), entry->color, entry->pvpItem,
                            GM_CTL_ITEM_TYPE_PVP_ITEM);
        for (unsigned u = 0; u < unlocks; ++u)
            TplsumEquipSetImage(TplsumEquipImage(e->frameId, r, u + 1), 0, entry->unlock[u],
                                GM_CTL_ITEM_TYPE_PVP_UNLOCK);
        e->columns = std::max(e->columns, 1 + unlocks);
        ++e->rows;
    }
    FrameInvalidate(e->frameId);
}

} // namespace

int32_t TemplatesSummaryEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            auto* e = MEM_NEW(CTplSumEquip);
            *hdr->param = e;
            e->frameId = hdr->frameId;
            FrameCreate(hdr->frameId, 0, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION, CtlTextMlProc,
                        nullptr, u"Profession");
            for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r)
                for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column) {
                    UiCtlItemImageCreate create{0, 0, 0, GM_CTL_ITEM_TYPES};
                    FrameCreate(hdr->frameId, 0, r + column * TPLSUM_EQUIP_UNLOCK_STEP,
                                UiCtlItemImageProc, &create, column ? u"ItemUnlock" : u"Item");
                }
            TplsumEquipRefresh(e);
            break;
        }
        case FRAME_MSG_DESTROY: {
            auto* e = TplsumInst<CTplSumEquip>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(e);
            break;
        }
        case TEMPLATES_SUMMARY_PART_MSG_SET_AGENT:
            TplsumInst<CTplSumEquip>(hdr)->agent = uint32_t(uintptr_t(msg));
            TplsumEquipRefresh(TplsumInst<CTplSumEquip>(hdr));
            return 0;
        case TEMPLATES_SUMMARY_PART_MSG_SET_DATA:
            TplsumInst<CTplSumEquip>(hdr)->data =
                *static_cast<const AccountTemplateDataEquip*>(msg);
            TplsumEquipRefresh(TplsumInst<CTplSumEquip>(hdr));
            return 0;
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* e = TplsumInst<CTplSumEquip>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            lines->profession = TplsumOrNull(e->profession);
            lines->equipRows = e->rows;
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            float top = size[1];
            for (unsigned r = 1; r <= ACCOUNT_TEMPLATE_ITEMS; ++r) {
                if (!FrameIsShown(TplsumEquipImage(hdr->frameId, r, 0)))
                    continue;
                top -= TPLSUM_ROW;
                for (unsigned column = 0; column <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++column)
                    FrameSetRect(TplsumEquipImage(hdr->frameId, r, column),
                                 FramePoint{column * TPLSUM_ROW, top},
                                 FramePoint{TPLSUM_ROW, TPLSUM_ROW});
            }
            FrameSetRect(FrameGetChild(hdr->frameId, TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION),
                         FramePoint{0, top - TPLSUM_LINE}, FramePoint{size[0], TPLSUM_LINE});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            const auto* e = TplsumInst<CTplSumEquip>(hdr);
            *rec->size = FramePoint{e->columns * TPLSUM_ROW, e->rows * TPLSUM_ROW + TPLSUM_LINE};
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Summary panel

namespace {

struct CTplSummary
{
    uint32_t frameId = 0;
    uint32_t styles = 0;
    uint32_t agent = 0;
    unsigned part = TPLSUM_PARTS; // shown part: 0 skills, 1 equipment, 2 none
    unsigned wanted = TPLSUM_PARTS;
    AccountTemplateDataEquip equip{};
    AccountTemplateDataSkill skill{};
    uint32_t stored = 0;
    std::u16string name;
    TArray<char16_t> caption;      // the coded caption set by the window
    TArray<char16_t> shownCaption; // what the caption child shows
    TArray<char16_t> error;
};

uint32_t TplsumPartChild(unsigned part)
{
    return part == 0 ? TEMPLATES_SUMMARY_CHILD_SKILLS : TEMPLATES_SUMMARY_CHILD_EQUIP;
}

void TplsumLayout(CTplSummary* s)
{
    FramePoint size;
    FrameGetGeometry(s->frameId, nullptr, &size, nullptr, nullptr);
    float top = size.y;
    auto stack = [&](uint32_t child, float height) {
        if (!child || !FrameIsShown(child))
            return;
        top -= height;
        FrameSetRect(child, FramePoint{0, top}, FramePoint{size.x, height});
        top -= TPLSUM_GAP;
    };
    stack(FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_CAPTION), TPLSUM_LINE);
    if (s->part < TPLSUM_PARTS) {
        const uint32_t part = FrameGetChild(s->frameId, TplsumPartChild(s->part));
        const FramePoint want = FrameMeasure(part, FramePoint{size.x, 0});
        stack(part, want.y);
    }
    stack(FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_ERROR), 2 * TPLSUM_LINE);
    if (const uint32_t code = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_CODE))
        FrameSetRect(code, FramePoint{0, std::max(0.0f, top - TPLSUM_BUTTON_HEIGHT)},
                     FramePoint{100, TPLSUM_BUTTON_HEIGHT});
}

void TplsumSetPart(CTplSummary* s, unsigned part)
{
    if (part != s->part) {
        if (s->part < TPLSUM_PARTS)
            FrameDestroy(FrameGetChild(s->frameId, TplsumPartChild(s->part)));
        s->part = part;
        if (part < TPLSUM_PARTS) {
            const uint32_t child = FrameCreate(
                s->frameId, s->styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, TplsumPartChild(part),
                part == 0 ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc, nullptr,
                part == 0 ? u"Skills" : u"Equipment");
            if (s->styles & TEMPLATES_SUMMARY_STYLE_NO_MOUSE)
                FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        }
    }
    const uint32_t code = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_CODE);
    const bool wantCode = (s->styles & TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) && part < TPLSUM_PARTS;
    if (wantCode && !code)
        FrameCreate(s->frameId, 0, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(TPLSUM_TEXT_CODE)), u"BtnCode");
    else if (!wantCode && code)
        FrameDestroy(code);
}

void TplsumRefresh(CTplSummary* s)
{
    s->shownCaption.SetCount(0);
    s->error.SetCount(0);
    unsigned part = s->wanted;
    if (s->stored) {
        TplsumCopy(&s->shownCaption,
                   TextEncode(TPLSUM_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                              AccountCliTemplateGetName(s->stored), TEXT_PARAM_END));
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const unsigned type = AccountCliTemplateGetType(s->stored);
        s->skill = {};
        s->equip = {};
        const bool read = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                              ? AccountCliTemplateGetSkill(s->stored, &s->skill, &error)
                              : AccountCliTemplateGetEquip(s->stored, &s->equip, &error);
        if (read) {
            part = type;
        } else {
            part = TPLSUM_PARTS;
            TplsumCopy(&s->error,
                       TextEncodeId(error == ACCOUNT_TEMPLATE_ERROR_CORRUPT ? TPLSUM_TEXT_CORRUPT
                                    : error == ACCOUNT_TEMPLATE_ERROR_FILE  ? TPLSUM_TEXT_UNREADABLE
                                                                            : TPLSUM_TEXT_BROKEN));
        }
    }
    if (!s->name.empty())
        TplsumCopy(&s->shownCaption, TextEncode(TPLSUM_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                s->name.c_str(), TEXT_PARAM_END));
    if (s->caption.Count())
        TplsumCopy(&s->shownCaption, s->caption.Ptr());

    uint32_t caption = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_CAPTION);
    if (s->shownCaption.Count()) {
        if (!caption) {
            caption = FrameCreate(s->frameId, 0, TEMPLATES_SUMMARY_CHILD_CAPTION, CtlTextProc,
                                  nullptr, u"Caption");
            FrameSetTextStyle(caption, TPLSUM_CAPTION_STYLE);
            CtlTextSetColor(caption, TPLSUM_COLOR_CAPTION);
        }
        CtlTextSetCoded(caption, s->shownCaption.Ptr());
    } else if (caption) {
        FrameDestroy(caption);
    }
    uint32_t error = FrameGetChild(s->frameId, TEMPLATES_SUMMARY_CHILD_ERROR);
    if (s->error.Count()) {
        if (!error)
            error = FrameCreate(s->frameId, 0, TEMPLATES_SUMMARY_CHILD_ERROR, CtlTextMlProc,
                                nullptr, u"Error");
        TplsumSetMl(error, s->error.Ptr());
    } else if (error) {
        FrameDestroy(error);
    }
    TplsumSetPart(s, part);
    if (s->part < TPLSUM_PARTS) {
        const uint32_t child = FrameGetChild(s->frameId, TplsumPartChild(s->part));
        FrameSendMessage(child, TEMPLATES_SUMMARY_PART_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(s->agent)), nullptr);
        FrameSendMessage(
            child, TEMPLATES_SUMMARY_PART_MSG_SET_DATA,
            s->part == 0 ? static_cast<void*>(&s->skill) : static_cast<void*>(&s->equip), nullptr);
    }
    TplsumLayout(s);
}

void TplsumCodeButton(CTplSummary* s)
{
    if (s->part >= TPLSUM_PARTS)
        return;
    TArray<char16_t> code;
    if (s->part == 0)
        AccountCliTemplateSkillToCode(s->skill, &code);
    else
        AccountCliTemplateEquipToCode(s->equip, &code);
    // The caption's plain text: the stored template's name or the one set.
    const std::u16string name = s->stored ? AccountCliTemplateGetName(s->stored) : s->name;
    ChatTemplateCodeRec open{0, s->part, code.Ptr(), name.c_str()};
    FrameBroadcastMessage(CHAT_UI_MSG_TEMPLATE_CODE_OPEN, &open, nullptr);
}

} // namespace

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            ASSERT_MSG((hdr->styles & 0x3000) != 0x3000, "code button inside a tooltip");
            auto* s = MEM_NEW(CTplSummary);
            *hdr->param = s;
            s->frameId = hdr->frameId;
            s->styles = hdr->styles;
            FrameRegisterMessage(hdr->frameId, ACCOUNT_UI_MSG_TEMPLATE_CHANGED);
            if (hdr->styles & TEMPLATES_SUMMARY_STYLE_NO_MOUSE)
                FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
            break;
        }
        case FRAME_MSG_DESTROY: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(s);
            break;
        }
        case TEMPLATES_SUMMARY_MSG_SET_CAPTION: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            const auto* coded = static_cast<const char16_t*>(msg);
            if (coded && s->caption.Count() &&
                std::u16string(coded) == std::u16string(s->caption.Ptr()))
                return 0;
            TplsumCopy(&s->caption, coded);
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SET_NAME: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            s->name = msg ? static_cast<const char16_t*>(msg) : u"";
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SET_AGENT: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            s->agent = uint32_t(uintptr_t(msg));
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SHOW_EQUIP:
        case TEMPLATES_SUMMARY_MSG_SHOW_SKILLS: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            s->stored = 0;
            if (hdr->msgId == TEMPLATES_SUMMARY_MSG_SHOW_EQUIP) {
                s->equip = *static_cast<const AccountTemplateDataEquip*>(msg);
                s->wanted = ACCOUNT_TEMPLATE_TYPE_EQUIP;
            } else {
                s->skill = *static_cast<const AccountTemplateDataSkill*>(msg);
                s->wanted = ACCOUNT_TEMPLATE_TYPE_SKILL;
            }
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_SHOW_STORED: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            s->stored = uint32_t(uintptr_t(msg));
            s->wanted = TPLSUM_PARTS;
            TplsumRefresh(s);
            return 0;
        }
        case TEMPLATES_SUMMARY_MSG_GET_LINES: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            auto* lines = static_cast<TemplatesSummaryLines*>(out);
            *lines = {};
            lines->caption = TplsumOrNull(s->shownCaption);
            lines->error = TplsumOrNull(s->error);
            lines->part = s->part;
            if (s->part < TPLSUM_PARTS)
                FrameSendMessage(FrameGetChild(s->frameId, TplsumPartChild(s->part)),
                                 TEMPLATES_SUMMARY_MSG_GET_LINES, nullptr, lines);
            return 0;
        }
        case ACCOUNT_UI_MSG_TEMPLATE_CHANGED: {
            auto* s = TplsumInst<CTplSummary>(hdr);
            if (s->stored && uint32_t(uintptr_t(msg)) == s->stored)
                TplsumRefresh(s);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == TEMPLATES_SUMMARY_CHILD_CODE &&
                rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                TplsumCodeButton(TplsumInst<CTplSummary>(hdr));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED:
            TplsumLayout(TplsumInst<CTplSummary>(hdr));
            break;
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            auto* s = TplsumInst<CTplSummary>(hdr);
            float width = ACCOUNT_TEMPLATE_SKILLS * TPLSUM_ICON, height = TPLSUM_LINE + TPLSUM_GAP;
            if (s->part < TPLSUM_PARTS) {
                const FramePoint part = FrameMeasure(
                    FrameGetChild(hdr->frameId, TplsumPartChild(s->part)), FramePoint{0, 0});
                width = std::max(width, part.x);
                if (s->part == ACCOUNT_TEMPLATE_TYPE_EQUIP &&
                    (hdr->styles & TEMPLATES_SUMMARY_STYLE_NO_MOUSE))
                    width = std::max(width, TPLSUM_TIP_EQUIP_WIDTH);
                height += part.y + TPLSUM_GAP;
            }
            if (s->error.Count())
                height += 2 * TPLSUM_LINE;
            if (FrameGetChild(hdr->frameId, TEMPLATES_SUMMARY_CHILD_CODE))
                height += TPLSUM_BUTTON_HEIGHT + TPLSUM_GAP;
            *rec->size = FramePoint{width, height};
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Tooltip and wait panel

int32_t TemplatesTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* create = *static_cast<const TemplatesTipCreate* const*>(msg);
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
            FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
            const uint32_t panel =
                FrameCreate(hdr->frameId, 0x2280, 0, TemplatesSummaryProc, nullptr, u"Summary");
            if (create && create->templateId) {
                FrameSendMessage(panel, TEMPLATES_SUMMARY_MSG_SET_AGENT,
                                 reinterpret_cast<void*>(uintptr_t(create->agentId)), nullptr);
                FrameSendMessage(panel, TEMPLATES_SUMMARY_MSG_SHOW_STORED,
                                 reinterpret_cast<void*>(uintptr_t(create->templateId)), nullptr);
            }
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            FrameSetRect(FrameGetChild(hdr->frameId, 0), FramePoint{0, 0},
                         FramePoint{size[0], size[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FrameMeasure(FrameGetChild(hdr->frameId, 0), FramePoint{0, 0});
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
        ASSERT_MSG(create && create->templateType < ACCOUNT_TEMPLATE_TYPES &&
                       create->waitType < TEMPLATES_WAIT_TYPES,
                   "wait record");
        FrameSetDepth(hdr->frameId, 1);
        FrameSubclass(hdr->frameId, UiCtlTipProc, 0);
    }
    return FrameCallBaseProc(hdr, msg, out);
}
