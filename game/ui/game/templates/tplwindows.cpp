// The template code, load and save windows.
#include "game/ui/game/templates/tplwindows.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/comm/commcli.h"
#include "game/const/const.h"
#include "base/rtl/rtlstr.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/game/gmchat.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const uint32_t TPLWIN_TEXT_CLOSE = 24, TPLWIN_TEXT_LOAD = 50491, TPLWIN_TEXT_SAVE = 50492,
               TPLWIN_TEXT_LINK = 59954, TPLWIN_TEXT_CODE_LABEL = 59956,
               TPLWIN_TEXT_NAME_LABEL = 50801, TPLWIN_TEXT_OPEN = 59775, TPLWIN_TEXT_UP = 27,
               TPLWIN_TEXT_RESCAN = 59046, TPLWIN_TEXT_NONE = 3;
const uint32_t TPLWIN_TEXT_OWN_SKILLS = 44160, TPLWIN_TEXT_OWN_EQUIP = 59955;
const uint32_t TPLWIN_TEXT_AGENT_SKILLS = 58904, TPLWIN_TEXT_AGENT_EQUIP = 58903;
const uint32_t TPLWIN_TEXT_LOADED = 50524, TPLWIN_TEXT_LOAD_CORRUPT = 54096,
               TPLWIN_TEXT_LOAD_FILE = 54097, TPLWIN_TEXT_LOAD_FAILED = 54098,
               TPLWIN_TEXT_TARGET_GONE = 54099, TPLWIN_TEXT_SOURCE_GONE = 55528;
const uint32_t TPLWIN_TEXT_SAVED = 50529, TPLWIN_TEXT_SAVE_FILE = 54103,
               TPLWIN_TEXT_SAVE_FAILED = 54104;
const uint32_t TPLWIN_UI_EQUIP_SPEC_READY = ITEM_UI_MSG_EQUIP_SPEC;
const uint32_t TPLWIN_UI_PARTY_LOCK = 0x10000128;
const uint32_t TPLWIN_UI_HERO_REMOVED = 0x1000003b;
const uint32_t TPLWIN_COLOR_LABEL = 0xFFFFEAB8, TPLWIN_COLOR_GONE = 0xFFFC423B;
const int32_t TPLWIN_CHAT_CHANNEL = 10;
const uint32_t TPLWIN_SUMMARY_STYLES = 0x1100;
const float TPLWIN_BUTTON_WIDTH = 100, TPLWIN_BUTTON_HEIGHT = 24, TPLWIN_BOX_WIDTH = 300,
            TPLWIN_LINE = 20, TPLWIN_GAP = 4;
// The load window's panes: the gap between them and the list's least width.
const float TPLWIN_PANE_GAP = 10, TPLWIN_LIST_MIN_WIDTH = 180;

template <typename T>
T* TplwinInst(const FrameMsgHdr* hdr)
{
    return static_cast<T*>(*hdr->param);
}

uint32_t TplwinButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(text)),
                       name);
}

uint32_t TplwinEdit(uint32_t parent, uint32_t code, unsigned maxChars, const char16_t* name)
{
    const uint32_t edit = FrameCreate(parent, 0, code, UiCtlEditProc, nullptr, name);
    CtlEditSetMaxChars(edit, maxChars);
    return edit;
}

uint32_t TplwinLabel(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t color,
                     const char16_t* name)
{
    const uint32_t label = FrameCreate(parent, 0, code, CtlTextProc, nullptr, name);
    CtlTextSetCoded(label, coded);
    if (color)
        CtlTextSetColor(label, color);
    return label;
}

void TplwinPlace(uint32_t frame, float x, float y, float w, float h)
{
    if (frame)
        FrameSetRect(frame, FramePoint{x, y}, FramePoint{w, h});
}

void* TplwinWord(uint32_t value)
{
    return reinterpret_cast<void*>(uintptr_t(value));
}

std::u16string TplwinCopyName(uint32_t agent)
{
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    return name ? name : u"";
}

// A coded text with the agent's coded name (text 3 without one).
const char16_t* TplwinWithName(uint32_t text, const std::u16string& name)
{
    return TextEncode(text, TEXT_PARAM_CODED_1,
                      name.empty() ? TextEncodeId(TPLWIN_TEXT_NONE) : name.c_str(), TEXT_PARAM_END);
}

bool TplwinSkills(unsigned type)
{
    return type == ACCOUNT_TEMPLATE_TYPE_SKILL;
}

// The red line that tells the agent has left.
void TplwinGone(uint32_t parent, uint32_t code, uint32_t text, const std::u16string& name)
{
    const uint32_t gone =
        TplwinLabel(parent, code, TplwinWithName(text, name), TPLWIN_COLOR_GONE, u"TxtGone");
    FrameSetMouseFlags(gone, 0, 0xFFFFFFFF);
    FrameSetDepth(gone, 1);
    TplwinPlace(gone, 8, 36, 300, TPLWIN_LINE);
}

// The equipment specification as a template: the costume slots 7 and 8 are
// left out, and the count counts the entries kept.
bool TplwinEquipFromSpec(uint32_t inventory, AccountTemplateDataEquip* data)
{
    ItemCliEquipSpec spec{};
    if (!ItemCliGetEquipSpec(inventory, &spec))
        return false;
    static_assert(sizeof(spec) == sizeof(*data));
    AccountTemplateDataEquip raw;
    std::memcpy(&raw, &spec, sizeof(raw));
    *data = {};
    const unsigned count = std::min<unsigned>(raw.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    for (unsigned i = 0; i < count; ++i)
        if (raw.item[i].slot != 7 && raw.item[i].slot != 8)
            data->item[data->itemCount++] = raw.item[i];
    return true;
}

void TplwinPost(uint32_t text, const std::u16string& agentName, unsigned type, const char16_t* name)
{
    CTextBuffer coded;
    TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                       agentName.empty() ? TextEncodeId(TPLWIN_TEXT_NONE) : agentName.c_str(),
                       TEXT_PARAM_CODED_2, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                       TEXT_PARAM_LITERAL_3, name, TEXT_PARAM_END);
    CommCliShowCodedText(TPLWIN_CHAT_CHANNEL, coded.Ptr());
}

void TplwinPostPath(uint32_t text, unsigned type, const char16_t* path)
{
    CTextBuffer coded;
    TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                       TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                       TEXT_PARAM_LITERAL_2, path, TEXT_PARAM_END);
    CommCliShowCodedText(TPLWIN_CHAT_CHANNEL, coded.Ptr());
}

std::u16string TplwinEditText(uint32_t edit, unsigned maxChars)
{
    std::u16string text(maxChars + 1, u'\0');
    CtlEditGetText(edit, maxChars, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

bool TplwinClicked(const FrameNotifyRec* rec, uint32_t frame)
{
    return rec->notifyId == CTLBTN_NOTIFY_CLICKED && FrameIsEnabled(rec->childId) &&
           FrameIsShown(rec->childId) && FrameGetParent(rec->childId) == frame;
}

// The open-folder button's caption on the selected folder entry.
void TplwinOpenCaption(uint32_t button, const TemplatesListSelection& sel)
{
    CtlBtnSetCoded(button, TextEncodeId(sel.id ? TPLWIN_TEXT_OPEN : TPLWIN_TEXT_UP));
}

TemplatesListSelection TplwinSelection(uint32_t list)
{
    TemplatesListSelection sel{0, 1};
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &sel);
    return sel;
}

//============================================================================
// Code window

struct CTplCode
{
    uint32_t frameId = 0;
    unsigned type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    uint32_t agent = 0;
    std::u16string agentName;
    bool hasData = false;
    bool ready = false;
    AccountTemplateDataSkill skill{};
    AccountTemplateDataEquip equip{};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

void TplcodeUpdateButtons(CTplCode* c, bool valid)
{
    const uint32_t controlled = CharCliAgentGetControlled();
    bool canLoad = valid && controlled;
    if (canLoad)
        canLoad = TplwinSkills(c->type)
                      ? TemplatesSkillsCanApply(controlled, c->skill, nullptr) &&
                            !PartyCliIsMembershipLocked()
                      : TemplatesEquipmentCanApply(controlled, c->equip, nullptr, nullptr);
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_LOAD), canLoad);
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_SAVE), valid);
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_LINK),
                valid && CtlEditGetTextLength(c->Child(TEMPLATES_CODE_CHILD_NAME)) != 0);
    if (!valid) {
        c->skill = {};
        c->equip = {};
    }
}

void TplcodeUpdateSummary(CTplCode* c)
{
    const uint32_t summary = c->Child(TEMPLATES_CODE_CHILD_SUMMARY);
    if (c->agent)
        FrameSendMessage(
            summary, TEMPLATES_SUMMARY_MSG_SET_CAPTION,
            const_cast<char16_t*>(TplwinWithName(TplwinSkills(c->type) ? TPLWIN_TEXT_AGENT_SKILLS
                                                                       : TPLWIN_TEXT_AGENT_EQUIP,
                                                 c->agentName)),
            nullptr);
    if (!c->hasData)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED, nullptr, nullptr);
    else if (TplwinSkills(c->type))
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILLS, &c->skill, nullptr);
    else
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, &c->equip, nullptr);
}

void TplcodeNameDecoded(void* param, const char16_t* text)
{
    const uint32_t frame = uint32_t(uintptr_t(param));
    if (!FrameIsValid(frame) || !text)
        return;
    CtlEditSetText(FrameGetChild(frame, TEMPLATES_CODE_CHILD_NAME), text);
    // A link can be made once the template has a name.
    FrameEnable(FrameGetChild(frame, TEMPLATES_CODE_CHILD_LINK),
                *text && FrameIsEnabled(FrameGetChild(frame, TEMPLATES_CODE_CHILD_SAVE)));
}

void TplcodeShow(CTplCode* c)
{
    TArray<char16_t> code;
    if (TplwinSkills(c->type))
        AccountCliTemplateSkillToCode(c->skill, &code);
    else
        AccountCliTemplateEquipToCode(c->equip, &code);
    const bool ready = c->ready;
    c->ready = false; // the boxes change without a new parse
    CtlEditSetText(c->Child(TEMPLATES_CODE_CHILD_CODE), code.Ptr());
    c->ready = ready;
    if (c->agent && c->agent == CharCliAgentGetControlled()) {
        CTextBuffer name;
        TextEncodeToBuffer(&name,
                           TplwinSkills(c->type) ? TPLWIN_TEXT_OWN_SKILLS : TPLWIN_TEXT_OWN_EQUIP,
                           TEXT_PARAM_CODED_1, c->agentName.c_str(), TEXT_PARAM_END);
        TextDecode(name.Ptr(), TplcodeNameDecoded, TplwinWord(c->frameId));
    }
    TplcodeUpdateButtons(c, true);
}

void TplcodeParse(CTplCode* c)
{
    const std::u16string text =
        TplwinEditText(c->Child(TEMPLATES_CODE_CHILD_CODE), ACCOUNT_TEMPLATE_CODE_MAX_CHARS);
    const bool valid = TplwinSkills(c->type)
                           ? AccountCliTemplateCodeToSkill(text.c_str(), &c->skill, nullptr)
                           : AccountCliTemplateCodeToEquip(text.c_str(), &c->equip, nullptr);
    TplcodeUpdateButtons(c, valid);
    c->hasData = true;
    TplcodeUpdateSummary(c);
}

void TplcodeLink(CTplCode* c)
{
    TArray<char16_t> code;
    if (TplwinSkills(c->type)) {
        AccountTemplateDataSkill normal = c->skill;
        for (uint32_t& skill : normal.skill)
            skill = TemplatesSkillNormalize(skill);
        AccountCliTemplateSkillToCode(normal, &code);
    } else {
        AccountCliTemplateEquipToCode(c->equip, &code);
    }
    const std::u16string name =
        TplwinEditText(c->Child(TEMPLATES_CODE_CHILD_NAME), ACCOUNT_TEMPLATE_NAME_CHARS);
    const std::u16string link = u"[" + name + u";" + code.Ptr() + u"]";
    FrameBroadcastMessage(GM_CHAT_UI_MSG_INSERT_TEXT, const_cast<char16_t*>(link.c_str()), nullptr);
}

void TplcodeLayout(const CTplCode& c, FramePoint size)
{
    const float buttons = TPLWIN_BUTTON_HEIGHT + TPLWIN_GAP;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_CLOSE), 0, 0, TPLWIN_BUTTON_WIDTH,
                TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_SAVE), TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_LOAD), 2 * (TPLWIN_BUTTON_WIDTH + TPLWIN_GAP), 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_LINK), size.x - TPLWIN_BUTTON_WIDTH, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    float y = buttons;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_CODE), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_CODE_LABEL), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_NAME), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_NAME_LABEL), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    TplwinPlace(c.Child(TEMPLATES_CODE_CHILD_SUMMARY), 0, y, size.x, std::max(0.0f, size.y - y));
}

} // namespace

int32_t TempltCodeEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            const auto* rec = *static_cast<const UiMsgTemplatesCode* const*>(msg);
            auto* c = MEM_NEW(CTplCode);
            *hdr->param = c;
            c->frameId = hdr->frameId;
            if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES)
                c->type = rec->templateType;
            else
                LOG_AT(2, "Template code window without a valid record; shown empty");
            c->agent = rec ? rec->agent : 0;
            TplwinButton(hdr->frameId, TEMPLATES_CODE_CHILD_CLOSE, TPLWIN_TEXT_CLOSE, u"BtnClose");
            TplwinButton(hdr->frameId, TEMPLATES_CODE_CHILD_LOAD, TPLWIN_TEXT_LOAD, u"BtnLoad");
            TplwinButton(hdr->frameId, TEMPLATES_CODE_CHILD_SAVE, TPLWIN_TEXT_SAVE, u"BtnSave");
            TplwinButton(hdr->frameId, TEMPLATES_CODE_CHILD_LINK, TPLWIN_TEXT_LINK, u"BtnLink");
            TplwinEdit(hdr->frameId, TEMPLATES_CODE_CHILD_CODE, ACCOUNT_TEMPLATE_CODE_MAX_CHARS,
                       u"EditCode");
            TplwinEdit(hdr->frameId, TEMPLATES_CODE_CHILD_NAME, ACCOUNT_TEMPLATE_NAME_CHARS,
                       u"EditName");
            FrameCreate(hdr->frameId, 0, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc,
                        nullptr, u"Summary");
            TplwinLabel(hdr->frameId, TEMPLATES_CODE_CHILD_CODE_LABEL,
                        TextEncodeId(TPLWIN_TEXT_CODE_LABEL), 0, u"TxtCode");
            TplwinLabel(hdr->frameId, TEMPLATES_CODE_CHILD_NAME_LABEL,
                        TextEncodeId(TPLWIN_TEXT_NAME_LABEL), 0, u"TxtName");
            if (c->agent) {
                c->agentName = TplwinCopyName(c->agent);
                if (TplwinSkills(c->type)) {
                    TemplatesSkillsFromAgent(c->agent, &c->skill);
                    c->hasData = true;
                    TplcodeShow(c);
                } else {
                    TplcodeUpdateButtons(c, false);
                    ItemCliClearEquipSpec(GmItemGetAgentInventory(c->agent));
                }
            } else {
                // A code from chat or a paste: capped to its boxes, and
                // applied only by the player's own Load.
                const char16_t* name = rec && rec->name ? rec->name : u"";
                const std::u16string shortName =
                    std::u16string(name).substr(0, ACCOUNT_TEMPLATE_NAME_CHARS);
                FrameSendMessage(c->Child(TEMPLATES_CODE_CHILD_SUMMARY),
                                 TEMPLATES_SUMMARY_MSG_SET_NAME,
                                 const_cast<char16_t*>(shortName.c_str()), nullptr);
                CtlEditSetText(c->Child(TEMPLATES_CODE_CHILD_NAME), shortName.c_str());
                const char16_t* code = rec && rec->code ? rec->code : u"";
                CtlEditSetText(
                    c->Child(TEMPLATES_CODE_CHILD_CODE),
                    std::u16string(code).substr(0, ACCOUNT_TEMPLATE_CODE_MAX_CHARS).c_str());
                TplcodeParse(c);
            }
            c->ready = true;
            TplcodeUpdateSummary(c);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_EQUIP_SPEC_READY);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_PARTY_LOCK);
            break;
        }
        case FRAME_MSG_DESTROY: {
            TextDecodeCancel(TplcodeNameDecoded, TplwinWord(hdr->frameId));
            auto* c = TplwinInst<CTplCode>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(c);
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            TplcodeLayout(*TplwinInst<CTplCode>(hdr), FramePoint{size[0], size[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{4 * TPLWIN_BUTTON_WIDTH + 3 * TPLWIN_GAP, 300};
            return 1;
        }
        case TPLWIN_UI_EQUIP_SPEC_READY: {
            auto* c = TplwinInst<CTplCode>(hdr);
            if (!msg || c->hasData || TplwinSkills(c->type) || !c->agent)
                return 0;
            const uint32_t inventory = GmItemGetAgentInventory(c->agent);
            if (*static_cast<const uint32_t*>(msg) != inventory ||
                !TplwinEquipFromSpec(inventory, &c->equip))
                return 0;
            c->hasData = true;
            TplcodeShow(c);
            TplcodeUpdateSummary(c);
            return 0;
        }
        case TPLWIN_UI_PARTY_LOCK: {
            auto* c = TplwinInst<CTplCode>(hdr);
            if (c->hasData)
                TplcodeParse(c);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            auto* c = TplwinInst<CTplCode>(hdr);
            if (!c || rec->notifyId < FRAME_NOTIFY_EX)
                break;
            if ((rec->childCode == TEMPLATES_CODE_CHILD_CODE ||
                 rec->childCode == TEMPLATES_CODE_CHILD_NAME) &&
                rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                if (c->ready)
                    TplcodeParse(c);
                return 0;
            }
            if (!TplwinClicked(rec, hdr->frameId))
                return 0;
            switch (rec->childCode) {
                case TEMPLATES_CODE_CHILD_CLOSE:
                    FrameDestroy(hdr->frameId);
                    break;
                case TEMPLATES_CODE_CHILD_LOAD:
                    if (TplwinSkills(c->type))
                        TemplatesSkillsApply(CharCliAgentGetControlled(), c->skill);
                    else
                        TemplatesEquipmentApply(CharCliAgentGetControlled(), c->equip);
                    break;
                case TEMPLATES_CODE_CHILD_SAVE: {
                    UiMsgTemplatesSave save{c->type, 0, {}};
                    if (TplwinSkills(c->type))
                        std::memcpy(save.data, &c->skill, sizeof(c->skill));
                    else
                        std::memcpy(save.data, &c->equip, sizeof(c->equip));
                    FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE_OPEN, &save, nullptr);
                    break;
                }
                case TEMPLATES_CODE_CHILD_LINK:
                    TplcodeLink(c);
                    break;
                default:
                    break;
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Load window

namespace {

struct CTplLoad
{
    uint32_t frameId = 0;
    unsigned type = ACCOUNT_TEMPLATE_TYPES;
    uint32_t target = 0;
    std::u16string targetName;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

bool TplloadRead(const CTplLoad& l, uint32_t id, AccountTemplateDataSkill* skill,
                 AccountTemplateDataEquip* equip, unsigned* error)
{
    *skill = {};
    *equip = {};
    return TplwinSkills(l.type) ? AccountCliTemplateGetSkill(id, skill, error)
                                : AccountCliTemplateGetEquip(id, equip, error);
}

void TplloadUpdateButtons(CTplLoad* l)
{
    const uint32_t load = l->Child(TEMPLATES_LOAD_CHILD_LOAD);
    const uint32_t open = l->Child(TEMPLATES_LOAD_CHILD_OPEN);
    const TemplatesListSelection sel = TplwinSelection(l->Child(TEMPLATES_LOAD_CHILD_LIST));
    if (sel.isTemplate && sel.id) {
        bool can = false;
        const char16_t* tip = nullptr;
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        if (l->target && TplloadRead(*l, sel.id, &skill, &equip, nullptr)) {
            uint32_t flags = 0, required = CHAR_PROFESSIONS;
            if (TplwinSkills(l->type)) {
                can = TemplatesSkillsCanApply(l->target, skill, &flags) &&
                      !PartyCliIsMembershipLocked();
                if (flags & (TEMPLATES_ERROR_PROFESSION | TEMPLATES_ERROR_SECONDARY))
                    tip = TemplatesGetErrorText(l->target, flags, skill.profPrimary,
                                                skill.profSecondary);
            } else {
                can = TemplatesEquipmentCanApply(l->target, equip, &flags, &required);
                if (flags & TEMPLATES_ERROR_PROFESSION)
                    tip = TemplatesGetErrorText(l->target, flags, required, 0);
            }
        }
        if (tip) {
            const std::u16string copy = tip;
            FrameSetTooltip(load, 0, UiGetTipProc(), const_cast<char16_t*>(copy.c_str()),
                            unsigned((copy.size() + 1) * sizeof(char16_t)));
        } else {
            FrameClearTooltip(load);
        }
        FrameEnable(load, can);
        FrameShow(load, 1);
        FrameShow(open, 0);
    } else {
        FrameClearTooltip(load);
        FrameShow(load, 0);
        FrameShow(open, 1);
        FrameEnable(open, !sel.isTemplate);
        if (!sel.isTemplate)
            TplwinOpenCaption(open, sel);
    }
}

void TplloadLoad(CTplLoad* l)
{
    const TemplatesListSelection sel = TplwinSelection(l->Child(TEMPLATES_LOAD_CHILD_LIST));
    if (!sel.isTemplate || !sel.id)
        return;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    uint32_t text;
    if (TplloadRead(*l, sel.id, &skill, &equip, &error)) {
        if (!l->target)
            return;
        const bool applied = TplwinSkills(l->type) ? TemplatesSkillsApply(l->target, skill)
                                                   : TemplatesEquipmentApply(l->target, equip);
        if (!applied)
            return; // it no longer fits: the button follows on the next update
        text = TPLWIN_TEXT_LOADED;
    } else {
        text = error == ACCOUNT_TEMPLATE_ERROR_CORRUPT ? TPLWIN_TEXT_LOAD_CORRUPT
               : error == ACCOUNT_TEMPLATE_ERROR_FILE  ? TPLWIN_TEXT_LOAD_FILE
                                                       : TPLWIN_TEXT_LOAD_FAILED;
    }
    TplwinPost(text, l->targetName, l->type, AccountCliTemplateGetName(sel.id));
    FrameDestroy(l->frameId);
}

// The buttons along the bottom: close and rescan at the left, load (or open)
// at the right. Above them the summary at the right, as wide as a whole
// skill bar, and the list filling the rest.
void TplloadLayout(const CTplLoad& l, FramePoint size)
{
    for (uint32_t code : {TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_RESCAN})
        TplwinPlace(l.Child(code),
                    code == TEMPLATES_LOAD_CHILD_CLOSE ? 0 : TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                    TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    for (uint32_t code : {TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_OPEN})
        TplwinPlace(l.Child(code), size.x - TPLWIN_BUTTON_WIDTH, 0, TPLWIN_BUTTON_WIDTH,
                    TPLWIN_BUTTON_HEIGHT);
    const float bottom = TPLWIN_BUTTON_HEIGHT + TPLWIN_PANE_GAP;
    const float height = std::max(0.0f, size.y - bottom);
    const uint32_t summary = l.Child(TEMPLATES_LOAD_CHILD_SUMMARY);
    const FramePoint want = summary ? FrameMeasure(summary, FramePoint{0, 0}) : FramePoint{0, 0};
    // The list keeps a usable width in a narrow window; the summary gives way.
    const float summaryWidth =
        std::max(0.0f, std::min(want.x, size.x - TPLWIN_LIST_MIN_WIDTH - TPLWIN_PANE_GAP));
    const float listWidth = std::max(0.0f, size.x - summaryWidth - TPLWIN_PANE_GAP);
    TplwinPlace(l.Child(TEMPLATES_LOAD_CHILD_LIST), 0, bottom, listWidth, height);
    TplwinPlace(summary, size.x - summaryWidth, bottom, summaryWidth, height);
}

} // namespace

int32_t TempltLoadEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            const auto* rec = *static_cast<const UiMsgTemplatesLoad* const*>(msg);
            auto* l = MEM_NEW(CTplLoad);
            *hdr->param = l;
            l->frameId = hdr->frameId;
            if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES && rec->agentId) {
                l->type = rec->templateType;
                l->target = rec->agentId;
                l->targetName = TplwinCopyName(l->target);
            } else {
                LOG_AT(2, "Template load window without a type and target; shown empty");
            }
            TplwinButton(hdr->frameId, TEMPLATES_LOAD_CHILD_CLOSE, TPLWIN_TEXT_CLOSE, u"BtnClose");
            TplwinButton(hdr->frameId, TEMPLATES_LOAD_CHILD_LOAD, TPLWIN_TEXT_LOAD, u"BtnLoad");
            TplwinButton(hdr->frameId, TEMPLATES_LOAD_CHILD_OPEN, TPLWIN_TEXT_OPEN, u"BtnOpen");
            TplwinButton(hdr->frameId, TEMPLATES_LOAD_CHILD_RESCAN, TPLWIN_TEXT_RESCAN,
                         u"BtnRescan");
            const uint32_t list = FrameCreate(hdr->frameId, 0, TEMPLATES_LOAD_CHILD_LIST,
                                              TemplatesListProc, nullptr, u"List");
            const uint32_t summary =
                FrameCreate(hdr->frameId, TPLWIN_SUMMARY_STYLES, TEMPLATES_LOAD_CHILD_SUMMARY,
                            TemplatesSummaryProc, nullptr, u"Summary");
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, TplwinWord(l->target), nullptr);
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, TplwinWord(l->type), nullptr);
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TplwinWord(l->target),
                             nullptr);
            TplloadUpdateButtons(l);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_HERO_REMOVED);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_PARTY_LOCK);
            break;
        }
        case FRAME_MSG_DESTROY: {
            auto* l = TplwinInst<CTplLoad>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(l);
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            TplloadLayout(*TplwinInst<CTplLoad>(hdr), FramePoint{size[0], size[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{580, 360};
            return 1;
        }
        case TPLWIN_UI_PARTY_LOCK:
            TplloadUpdateButtons(TplwinInst<CTplLoad>(hdr));
            return 0;
        case TPLWIN_UI_HERO_REMOVED: {
            auto* l = TplwinInst<CTplLoad>(hdr);
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec || !l->target || rec[1] != l->target)
                return 0;
            l->target = 0;
            TplwinGone(hdr->frameId, TEMPLATES_LOAD_CHILD_GONE, TPLWIN_TEXT_TARGET_GONE,
                       l->targetName);
            FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT,
                             nullptr, nullptr);
            FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_SUMMARY),
                             TEMPLATES_SUMMARY_MSG_SET_AGENT, nullptr, nullptr);
            TplloadUpdateButtons(l);
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            auto* l = TplwinInst<CTplLoad>(hdr);
            if (!l || rec->notifyId < FRAME_NOTIFY_EX)
                break;
            if (rec->childCode == TEMPLATES_LOAD_CHILD_LIST) {
                const uint32_t summary = l->Child(TEMPLATES_LOAD_CHILD_SUMMARY);
                if (rec->notifyId == TEMPLATES_LIST_NOTIFY_FOLDER) {
                    TplloadUpdateButtons(l);
                    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED, nullptr, nullptr);
                } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
                    TplloadUpdateButtons(l);
                    const auto* sel = reinterpret_cast<const TemplatesListSelection*>(rec->param);
                    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED,
                                     TplwinWord(sel && sel->isTemplate ? sel->id : 0), nullptr);
                } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED) {
                    if (FrameIsEnabled(l->Child(TEMPLATES_LOAD_CHILD_LOAD)))
                        TplloadLoad(l);
                }
                return 0;
            }
            if (!TplwinClicked(rec, hdr->frameId))
                return 0;
            switch (rec->childCode) {
                case TEMPLATES_LOAD_CHILD_CLOSE:
                    FrameDestroy(hdr->frameId);
                    break;
                case TEMPLATES_LOAD_CHILD_LOAD:
                    TplloadLoad(l);
                    break;
                case TEMPLATES_LOAD_CHILD_OPEN:
                    FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_LIST),
                                     TEMPLATES_LIST_MSG_OPEN_FOLDER, nullptr, nullptr);
                    TplloadUpdateButtons(l);
                    break;
                case TEMPLATES_LOAD_CHILD_RESCAN:
                    FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RESCAN,
                                     nullptr, nullptr);
                    TplloadUpdateButtons(l);
                    break;
                default:
                    break;
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Save window

namespace {

struct CTplSave
{
    uint32_t frameId = 0;
    uint32_t source = 0;
    std::u16string sourceName;
    unsigned type = ACCOUNT_TEMPLATE_TYPES;
    bool ready = false;
    bool typing = false; // the name box changes by the window's own hand
    AccountTemplateDataEquip equip{};
    AccountTemplateDataSkill skill{};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    std::u16string Name() const
    {
        return TplwinEditText(Child(TEMPLATES_SAVE_CHILD_NAME), ACCOUNT_TEMPLATE_NAME_CHARS);
    }
};

void TplsaveSetName(CTplSave* s, const char16_t* text)
{
    s->typing = true;
    CtlEditSetText(s->Child(TEMPLATES_SAVE_CHILD_NAME), text);
    s->typing = false;
}

void TplsaveUpdateButtons(CTplSave* s)
{
    const uint32_t save = s->Child(TEMPLATES_SAVE_CHILD_SAVE);
    const uint32_t open = s->Child(TEMPLATES_SAVE_CHILD_OPEN);
    const TemplatesListSelection sel = TplwinSelection(s->Child(TEMPLATES_SAVE_CHILD_LIST));
    const bool folder = !sel.isTemplate;
    if (!s->ready || !folder) {
        FrameShow(save, 1);
        FrameShow(open, 0);
        FrameEnable(save, s->ready && !s->Name().empty());
    } else {
        FrameShow(save, 0);
        FrameShow(open, 1);
        TplwinOpenCaption(open, sel);
    }
}

void TplsaveUpdateSummary(CTplSave* s)
{
    const uint32_t summary = s->Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    const std::u16string name = s->Name();
    const char16_t* caption =
        !name.empty() ? TextEncode(8, TEXT_PARAM_LITERAL_1, name.c_str(), TEXT_PARAM_END)
        : s->source   ? TplwinWithName(TplwinSkills(s->type) ? TPLWIN_TEXT_AGENT_SKILLS
                                                             : TPLWIN_TEXT_AGENT_EQUIP,
                                     s->sourceName)
                    : TextEncodeId(TPLWIN_TEXT_NONE);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_CAPTION, const_cast<char16_t*>(caption),
                     nullptr);
    if (!s->ready)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED, nullptr, nullptr);
    else if (TplwinSkills(s->type))
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILLS, &s->skill, nullptr);
    else
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, &s->equip, nullptr);
}

bool TplsaveSameName(const std::u16string& a, const char16_t* b)
{
    const size_t n = std::char_traits<char16_t>::length(b);
    return a.size() == n && !StrCmpI(a.c_str(), b, unsigned(n));
}

// The typed name selects a folder (ending in a backslash) or a template of
// the current folder.
void TplsaveNameChanged(CTplSave* s)
{
    const uint32_t list = s->Child(TEMPLATES_SAVE_CHILD_LIST);
    std::u16string name = s->Name();
    char16_t path[TEMPLATES_PATH_CHARS] = {};
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    const std::u16string filter = std::u16string(path).substr(1);
    if (s->type < ACCOUNT_TEMPLATE_TYPES && !name.empty() && name.back() == u'\\') {
        name.pop_back();
        TemplatesListSelection sel{0, 2};
        if (name == u"..") {
            sel = {0, 0};
        } else {
            for (unsigned id = 0; AccountCliTemplateDirEnum(s->type, filter.c_str(), &id);) {
                const std::u16string dir = AccountCliTemplateDirGetPath(id);
                const size_t slash = dir.rfind(u'\\');
                if (TplsaveSameName(name, dir.c_str() +
                                              (slash == std::u16string::npos ? 0 : slash + 1))) {
                    sel = {id, 0};
                    break;
                }
            }
        }
        if (sel.isTemplate == 0) {
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            TplsaveSetName(s, u"");
        }
    } else if (s->type < ACCOUNT_TEMPLATE_TYPES) {
        TemplatesListSelection sel{0, 1};
        for (unsigned id = 0; AccountCliTemplateEnum(s->type, filter.c_str(), &id);)
            if (TplsaveSameName(name, AccountCliTemplateGetName(id))) {
                sel = {id, 1};
                break;
            }
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    }
    TplsaveUpdateButtons(s);
    TplsaveUpdateSummary(s);
}

void TplsaveSave(CTplSave* s)
{
    if (!s->ready || s->type >= ACCOUNT_TEMPLATE_TYPES)
        return;
    char16_t folder[TEMPLATES_PATH_CHARS] = {};
    FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, nullptr,
                     folder);
    std::u16string path = std::u16string(folder) + s->Name();
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool saved = false;
    if (path.size() >= TEMPLATES_PATH_CHARS) {
        error = ACCOUNT_TEMPLATE_ERROR_NAME;
        path.resize(TEMPLATES_PATH_CHARS - 1);
    } else {
        saved = TplwinSkills(s->type) ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                                    path.c_str(), s->skill, &error)
                                      : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                                    path.c_str(), s->equip, &error);
    }
    TplwinPostPath(saved                                  ? TPLWIN_TEXT_SAVED
                   : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TPLWIN_TEXT_SAVE_FILE
                                                          : TPLWIN_TEXT_SAVE_FAILED,
                   s->type, path.c_str());
    FrameDestroy(s->frameId);
}

void TplsavePress(CTplSave* s)
{
    if (FrameIsShown(s->Child(TEMPLATES_SAVE_CHILD_OPEN))) {
        FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN_FOLDER,
                         nullptr, nullptr);
        TplsaveUpdateButtons(s);
    } else if (FrameIsEnabled(s->Child(TEMPLATES_SAVE_CHILD_SAVE))) {
        TplsaveSave(s);
    }
}

void TplsaveLayout(const CTplSave& s, FramePoint size)
{
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_CLOSE), 0, 0, TPLWIN_BUTTON_WIDTH,
                TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_RESCAN), TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    for (uint32_t code : {TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_OPEN})
        TplwinPlace(s.Child(code), size.x - TPLWIN_BUTTON_WIDTH, 0, TPLWIN_BUTTON_WIDTH,
                    TPLWIN_BUTTON_HEIGHT);
    float y = TPLWIN_BUTTON_HEIGHT + TPLWIN_GAP;
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_NAME), 0, y, size.x, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_LABEL), 0, y, size.x, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    const float half = std::max(0.0f, (size.x - TPLWIN_GAP) / 2);
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_LIST), 0, y, half, std::max(0.0f, size.y - y));
    TplwinPlace(s.Child(TEMPLATES_SAVE_CHILD_SUMMARY), half + TPLWIN_GAP, y, half,
                std::max(0.0f, size.y - y));
}

} // namespace

int32_t TempltSaveEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            const auto* rec = *static_cast<const UiMsgTemplatesSave* const*>(msg);
            auto* s = MEM_NEW(CTplSave);
            *hdr->param = s;
            s->frameId = hdr->frameId;
            if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES) {
                s->type = rec->templateType;
                s->source = rec->agentId;
                s->sourceName = TplwinCopyName(s->source);
                if (TplwinSkills(s->type)) {
                    if (s->source)
                        TemplatesSkillsFromAgent(s->source, &s->skill);
                    else
                        std::memcpy(&s->skill, rec->data, sizeof(s->skill));
                    s->ready = true;
                } else if (s->source) {
                    ItemCliClearEquipSpec(GmItemGetAgentInventory(s->source));
                } else {
                    std::memcpy(&s->equip, rec->data, sizeof(s->equip));
                    s->ready = true;
                }
            } else {
                LOG_AT(2, "Template save window without a valid record; shown empty");
            }
            TplwinButton(hdr->frameId, TEMPLATES_SAVE_CHILD_CLOSE, TPLWIN_TEXT_CLOSE, u"BtnClose");
            TplwinButton(hdr->frameId, TEMPLATES_SAVE_CHILD_OPEN, TPLWIN_TEXT_OPEN, u"BtnOpen");
            TplwinButton(hdr->frameId, TEMPLATES_SAVE_CHILD_SAVE, TPLWIN_TEXT_SAVE, u"BtnSave");
            TplwinButton(hdr->frameId, TEMPLATES_SAVE_CHILD_RESCAN, TPLWIN_TEXT_RESCAN,
                         u"BtnRescan");
            s->typing = true;
            const uint32_t name = TplwinEdit(hdr->frameId, TEMPLATES_SAVE_CHILD_NAME,
                                             ACCOUNT_TEMPLATE_NAME_CHARS, u"EditName");
            const uint32_t list = FrameCreate(hdr->frameId, 0, TEMPLATES_SAVE_CHILD_LIST,
                                              TemplatesListProc, nullptr, u"List");
            FrameCreate(hdr->frameId, TPLWIN_SUMMARY_STYLES, TEMPLATES_SAVE_CHILD_SUMMARY,
                        TemplatesSummaryProc, nullptr, u"Summary");
            TplwinLabel(hdr->frameId, TEMPLATES_SAVE_CHILD_LABEL,
                        TextEncodeId(TPLWIN_TEXT_NAME_LABEL), TPLWIN_COLOR_LABEL, u"TxtName");
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, TplwinWord(s->type), nullptr);
            s->typing = false;
            FrameSetFocus(name);
            TplsaveUpdateButtons(s);
            TplsaveUpdateSummary(s);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_HERO_REMOVED);
            FrameRegisterMessage(hdr->frameId, TPLWIN_UI_EQUIP_SPEC_READY);
            break;
        }
        case FRAME_MSG_DESTROY: {
            auto* s = TplwinInst<CTplSave>(hdr);
            *hdr->param = nullptr;
            MEM_DELETE(s);
            break;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            TplsaveLayout(*TplwinInst<CTplSave>(hdr), FramePoint{size[0], size[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            *rec->size = FramePoint{560, 340};
            return 1;
        }
        case TPLWIN_UI_EQUIP_SPEC_READY: {
            auto* s = TplwinInst<CTplSave>(hdr);
            if (!msg || s->ready || !s->source || TplwinSkills(s->type))
                return 0;
            const uint32_t inventory = GmItemGetAgentInventory(s->source);
            if (*static_cast<const uint32_t*>(msg) != inventory ||
                !TplwinEquipFromSpec(inventory, &s->equip))
                return 0;
            s->ready = true;
            TplsaveUpdateButtons(s);
            TplsaveUpdateSummary(s);
            return 0;
        }
        case TPLWIN_UI_HERO_REMOVED: {
            auto* s = TplwinInst<CTplSave>(hdr);
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (!rec || !s->source || rec[1] != s->source)
                return 0;
            s->source = 0;
            if (!s->ready) {
                TplwinGone(hdr->frameId, TEMPLATES_SAVE_CHILD_GONE, TPLWIN_TEXT_SOURCE_GONE,
                           s->sourceName);
                FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT,
                                 nullptr, nullptr);
                TplsaveUpdateButtons(s);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            auto* s = TplwinInst<CTplSave>(hdr);
            if (!s || rec->notifyId < FRAME_NOTIFY_EX)
                break;
            if (rec->childCode == TEMPLATES_SAVE_CHILD_NAME) {
                if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED && !s->typing)
                    TplsaveNameChanged(s);
                else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
                    TplsavePress(s);
                else if (rec->notifyId == CTL_EDIT_NOTIFY_TAB)
                    FrameSetFocus(0);
                return 0;
            }
            if (rec->childCode == TEMPLATES_SAVE_CHILD_LIST) {
                if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
                    const auto* sel = reinterpret_cast<const TemplatesListSelection*>(rec->param);
                    if (sel && sel->isTemplate && sel->id)
                        TplsaveSetName(s, AccountCliTemplateGetName(sel->id));
                    else if (sel && !sel->isTemplate && sel->id)
                        TplsaveSetName(s, u"");
                } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED) {
                    if (FrameIsEnabled(s->Child(TEMPLATES_SAVE_CHILD_SAVE)))
                        TplsaveSave(s);
                    return 0;
                }
                TplsaveUpdateButtons(s);
                TplsaveUpdateSummary(s);
                return 0;
            }
            if (!TplwinClicked(rec, hdr->frameId))
                return 0;
            switch (rec->childCode) {
                case TEMPLATES_SAVE_CHILD_CLOSE:
                    FrameDestroy(hdr->frameId);
                    break;
                case TEMPLATES_SAVE_CHILD_SAVE:
                    TplsaveSave(s);
                    break;
                case TEMPLATES_SAVE_CHILD_OPEN:
                    TplsavePress(s);
                    break;
                case TEMPLATES_SAVE_CHILD_RESCAN:
                    FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_RESCAN,
                                     nullptr, nullptr);
                    TplsaveUpdateButtons(s);
                    break;
                default:
                    break;
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
