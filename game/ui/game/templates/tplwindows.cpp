// The template code, load and save windows.
#include "game/ui/game/templates/tplwindows.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/const/const.h"
#include "base/rtl/rtlstr.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/game/templates/tplshared.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/char/charclihero.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Text ids passed to TextEncode or TextEncodeId. The ones used through TplwinWithName or
// TplwinPost get the agent's coded name as their first coded argument.
const uint32_t TPLWIN_TEXT_LOAD = 50491, TPLWIN_TEXT_SAVE = 50492, TPLWIN_TEXT_LINK = 59954,
               TPLWIN_TEXT_CODE_LABEL = 59956, TPLWIN_TEXT_NAME_LABEL = 50801;
const uint32_t TPLWIN_TEXT_OWN_EQUIP = 59955;
const uint32_t TPLWIN_TEXT_AGENT_SKILLS = 58904, TPLWIN_TEXT_AGENT_EQUIP = 58903;
// Notices of the load window and its red line. The load texts go through TplwinPost and take the
// agent, the template type and the template name, in that order.
const uint32_t TPLWIN_TEXT_LOADED = 50524, TPLWIN_TEXT_LOAD_CORRUPT = 54096,
               TPLWIN_TEXT_LOAD_FILE = 54097, TPLWIN_TEXT_LOAD_FAILED = 54098,
               TPLWIN_TEXT_TARGET_GONE = 54099, TPLWIN_TEXT_SOURCE_GONE = 55528;
// Notices of the save window. They go through TplwinPostPath, which passes the template type and
// the path but no agent name.
const uint32_t TPLWIN_TEXT_SAVED = 50529, TPLWIN_TEXT_SAVE_FILE = 54103,
               TPLWIN_TEXT_SAVE_FAILED = 54104;
const uint32_t TPLWIN_UI_EQUIP_SPEC_READY = ITEM_UI_MSG_EQUIP_SPEC;
const uint32_t TPLWIN_SUMMARY_STYLES =
    FRAME_STYLE_PARENT_QUEUE | TEMPLATES_SUMMARY_STYLE_CODE_BUTTON;
// Sizes shared by the three layouts. A row of buttons steps by width plus gap, so the second
// button starts at x = 104 and the third at 208.
const float TPLWIN_BUTTON_WIDTH = 100, TPLWIN_BUTTON_HEIGHT = 24, TPLWIN_BOX_WIDTH = 300,
            TPLWIN_LINE = 20, TPLWIN_GAP = 4;
// The load window's panes: the gap between them and the list's least width.
const float TPLWIN_PANE_GAP = 10, TPLWIN_LIST_MIN_WIDTH = 180;

// A child id of 0 is skipped, so a layout may run while some children do not exist, as happens
// when a size arrives before OnCreate has made them all.
void TplwinPlace(uint32_t frame, float x, float y, float w, float h)
{
    if (frame)
        FrameSetRect(frame, FramePoint{x, y}, FramePoint{w, h});
}

// The name is copied into a string because the windows still show it after the agent has left and
// its id has been set to 0. Agent 0 or a null name gives an empty string, which the callers read
// as no name.
std::u16string TplwinCopyName(uint32_t agent)
{
    const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
    return name ? name : u"";
}

// A coded text with the agent's coded name (text 3 without one).
const char16_t* TplwinWithName(uint32_t text, const std::u16string& name)
{
    // The agent's name is already coded text, so it goes in as a coded argument and not as a
    // literal one.
    return TextEncode(text, TEXT_PARAM_CODED_1,
                      name.empty() ? TextEncodeId(UI_TEXT_NONE) : name.c_str(), TEXT_PARAM_END);
}

bool TplwinSkills(unsigned type)
{
    return type == ACCOUNT_TEMPLATE_TYPE_SKILL;
}

// The red line that tells the agent has left.
void TplwinGone(uint32_t parent, uint32_t code, uint32_t text, const std::u16string& name)
{
    const uint32_t gone =
        TemplatesLabel(parent, code, TplwinWithName(text, name), UI_COLOR_WARNING, u"TxtGone");
    // The line lies over the panes at y 36 to 56, while the load window's list starts at y 34. It
    // therefore gives up its mouse flags and gets a depth of its own.
    FrameSetMouseFlags(gone, 0, UI_CTL_MOUSE_ALL);
    FrameSetDepth(gone, 1);
    TplwinPlace(gone, 8, 36, 300, TPLWIN_LINE);
}

// The worn equipment list as a template: the costume slots 7 and 8 are
// left out, and the count counts the entries kept.
bool TplwinEquipFromSpec(uint32_t inventory, AccountTemplateDataEquip* data)
{
    // The list is fetched into a local first, so a failed call returns false with the caller's
    // template untouched.
    ItemCliEquipSpec spec{};
    if (!ItemCliGetEquipSpec(inventory, &spec))
        return false;
    // The two types are copied byte for byte below, so a size change in one of them must stop the
    // build. The assertion does not check the order of the fields.
    static_assert(sizeof(spec) == sizeof(*data));
    AccountTemplateDataEquip raw;
    std::memcpy(&raw, &spec, sizeof(raw));
    *data = {};
    // The count is capped to the size of the item array before it is used as a loop bound.
    const unsigned count = std::min<unsigned>(raw.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    // Entries are packed without holes. With slots 0, 1, 7, 8 and 2 in the list, the result holds
    // 0, 1 and 2 and itemCount ends at 3.
    for (unsigned i = 0; i < count; ++i)
        if (raw.item[i].slot != 7 && raw.item[i].slot != 8)
            data->item[data->itemCount++] = raw.item[i];
    return true;
}

// The agent and type texts are coded, while the template name is passed as a literal because it is
// plain text chosen by a player. The line goes to the chat as a notice and does not depend on the
// window, which the caller closes right after.
void TplwinPost(uint32_t text, const std::u16string& agentName, unsigned type, const char16_t* name)
{
    CTextBuffer coded;
    TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                       agentName.empty() ? TextEncodeId(UI_TEXT_NONE) : agentName.c_str(),
                       TEXT_PARAM_CODED_2, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                       TEXT_PARAM_LITERAL_3, name, TEXT_PARAM_END);
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, coded.Ptr());
}

void TplwinPostPath(uint32_t text, unsigned type, const char16_t* path)
{
    CTextBuffer coded;
    TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                       TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                       TEXT_PARAM_LITERAL_2, path, TEXT_PARAM_END);
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, coded.Ptr());
}

// Besides the notification id, the button must still be enabled and shown when the click is
// handled, and it must be a direct child of this window. A click that arrives after the button was
// disabled is dropped.
bool TplwinClicked(const FrameNotifyRec* rec, uint32_t frame)
{
    return rec->notifyId == CTLBTN_NOTIFY_CLICKED && FrameIsEnabled(rec->childId) &&
           FrameIsShown(rec->childId) && FrameGetParent(rec->childId) == frame;
}

// One button: its child code, the id of its caption text and its frame name.
struct TplwinButtonRow
{
    uint32_t code;
    uint32_t text;
    const char16_t* name;
};

// A window's buttons, made in the order of the rows.
void TplwinButtons(uint32_t parent, std::initializer_list<TplwinButtonRow> rows)
{
    for (const TplwinButtonRow& row : rows)
        TemplatesButton(parent, row.code, row.text, row.name);
}

// The summary shows the window's template once it has one, else the stored
// template the list selects.
void TplwinShowSummary(uint32_t summary, bool ready, unsigned type, AccountTemplateDataSkill* skill,
                       AccountTemplateDataEquip* equip)
{
    // Null as the parameter means stored template 0, so a window that has no template yet shows
    // none of its own.
    if (!ready)
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED, nullptr, nullptr);
    else if (TplwinSkills(type))
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILLS, skill, nullptr);
    else
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, equip, nullptr);
}

// The worn equipment list the item system reports ready (msg: its
// inventory), taken as the agent's template when it is the agent's.
bool TplwinTakeEquipSpec(const void* msg, uint32_t agent, AccountTemplateDataEquip* equip)
{
    if (!msg || !agent)
        return false;
    // The message carries an inventory id and not an agent, so the agent's own inventory is looked
    // up and compared. Lists of other agents are ignored, and equip changes only when true is
    // returned.
    const uint32_t inventory = GmItemGetAgentInventory(agent);
    return *static_cast<const uint32_t*>(msg) == inventory && TplwinEquipFromSpec(inventory, equip);
}

// Whether the hero that left the party (msg: {party, agent}) is the agent.
bool TplwinHeroLeft(const void* msg, uint32_t agent)
{
    // The agent is the second word of the message. Agent 0 is ruled out first, so a window without
    // an agent never matches.
    return msg && agent && static_cast<const uint32_t*>(msg)[1] == agent;
}

// What the three windows share: their children found by code, a fixed
// measure, the layout on every new size, and the notifications of their
// controls passed to OnControl (the frame's own go to the base procedures).
class CTplWindow : public UiCtlInstance
{
  public:
    explicit CTplWindow(FramePoint measure) : m_measure(measure) {}

    void OnSize(void* msg) override { Layout(FrameRectChangedSize(msg)); }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, m_measure);
        // The measure has been answered in full with the fixed size, so the message is kept from
        // the base procedure.
        KeepFromBase(1);
    }
    // Answered in the procedure, outside the binding: it may end the window.
    int32_t Notify(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Ids below FRAME_NOTIFY_EX belong to the frame system and need the base procedure. The
        // rest come from the window's controls.
        if (rec->notifyId < FRAME_NOTIFY_EX)
            return FrameCallBaseProc(hdr, msg, out);
        OnControl(rec);
        // Nothing of the object may be read after OnControl, since a Close, Load or Save press can
        // destroy the frame. That is why the result is a constant.
        return 0;
    }

    // Children are looked up on each use and no ids are stored. TplwinPlace accepts the 0 of a
    // child that is missing.
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

  protected:
    virtual void Layout(FramePoint size) const = 0;
    virtual void OnControl(const FrameNotifyRec* rec) = 0;

  private:
    FramePoint m_measure;
};

//============================================================================
// Code window

class CTplCode : public CTplWindow
{
  public:
    CTplCode() : CTplWindow({4 * TPLWIN_BUTTON_WIDTH + 3 * TPLWIN_GAP, 300}) {}
    void OnCreate(void* msg) override;
    void OnDestroy() override;

    // The default makes a window opened with a bad record an empty skill window and not one
    // without a type.
    unsigned m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // The agent the template is read from, or 0 for a code that came with the record. Load does
    // not use it: that applies to the agent controlled at the time.
    uint32_t m_agent = 0;
    std::u16string m_agentName;
    // Set once a template was read or a code was parsed, even if the parse failed. Until then the
    // summary shows no template, and the worn equipment list may still fill the window.
    bool m_hasData = false;
    // While false, changes of the edit boxes do not start a parse. It is false during creation and
    // while the window writes its own code into the box.
    bool m_ready = false;
    // The type decides which of the two templates is used, and the other stays empty. Save, Link
    // and Load read them directly, so they must match the code box whenever the buttons are
    // enabled.
    AccountTemplateDataSkill m_skill{};
    AccountTemplateDataEquip m_equip{};

  protected:
    void Layout(FramePoint size) const override;
    void OnControl(const FrameNotifyRec* rec) override;
};

// Sets Load, Save and Link from whether the current template is valid. An invalid one is also
// wiped here, so callers must run this before they refresh the summary.
void TplcodeUpdateButtons(CTplCode* c, bool valid)
{
    // The target is looked up afresh on each call, because the player may have switched agents
    // since the window opened. Without a controlled agent Load is off, while Save and Link still
    // work.
    const uint32_t controlled = CharCliAgentGetControlled();
    bool canLoad = valid && controlled;
    // The membership lock blocks loading skills but not equipment.
    if (canLoad)
        canLoad = TplwinSkills(c->m_type)
                      ? TemplatesSkillsCanApply(controlled, c->m_skill, nullptr) &&
                            !PartyCliIsMembershipLocked()
                      : TemplatesEquipmentCanApply(controlled, c->m_equip, nullptr, nullptr);
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_LOAD), canLoad);
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_SAVE), valid);
    // A link carries a name as well as a code, so an empty name box keeps the button off even for
    // a valid template.
    FrameEnable(c->Child(TEMPLATES_CODE_CHILD_LINK),
                valid && CtlEditGetTextLength(c->Child(TEMPLATES_CODE_CHILD_NAME)) != 0);
    // A failed parse may have filled part of the template. Clearing both makes the summary show an
    // empty one.
    if (!valid) {
        c->m_skill = {};
        c->m_equip = {};
    }
}

// The caption names the agent the template came from. Without an agent it is left alone, and the
// summary keeps the name that OnCreate sent it.
void TplcodeUpdateSummary(CTplCode* c)
{
    const uint32_t summary = c->Child(TEMPLATES_CODE_CHILD_SUMMARY);
    if (c->m_agent)
        FrameSendMessage(
            summary, TEMPLATES_SUMMARY_MSG_SET_CAPTION,
            const_cast<char16_t*>(TplwinWithName(TplwinSkills(c->m_type) ? TPLWIN_TEXT_AGENT_SKILLS
                                                                         : TPLWIN_TEXT_AGENT_EQUIP,
                                                 c->m_agentName)),
            nullptr);
    TplwinShowSummary(summary, c->m_hasData, c->m_type, &c->m_skill, &c->m_equip);
}

// Receives the decoded default name. The parameter is the frame id and not a pointer to the
// window, so it can be checked with FrameIsValid before use.
void TplcodeNameDecoded(void* param, const char16_t* text)
{
    const uint32_t frame = uint32_t(uintptr_t(param));
    if (!FrameIsValid(frame) || !text)
        return;
    // When the window is already m_ready, this change counts like typing and parses the code box
    // again.
    CtlEditSetText(FrameGetChild(frame, TEMPLATES_CODE_CHILD_NAME), text);
    // A link can be made once the template has a name.
    FrameEnable(FrameGetChild(frame, TEMPLATES_CODE_CHILD_LINK),
                *text && FrameIsEnabled(FrameGetChild(frame, TEMPLATES_CODE_CHILD_SAVE)));
}

// Writes the template held in memory out as a code. This is the reverse of TplcodeParse and is
// used when the template came from an agent and not from the code box.
void TplcodeShow(CTplCode* c)
{
    TArray<char16_t> code;
    if (TplwinSkills(c->m_type))
        AccountCliTemplateSkillToCode(c->m_skill, &code);
    else
        AccountCliTemplateEquipToCode(c->m_equip, &code);
    // The old value is kept and put back because there are two kinds of callers. During OnCreate
    // it is false and must stay false, and when the equipment list arrives later it is true and
    // must return to true.
    const bool ready = c->m_ready;
    c->m_ready = false; // the boxes change without a new parse
    CtlEditSetText(c->Child(TEMPLATES_CODE_CHILD_CODE), code.Ptr());
    c->m_ready = ready;
    // A default name is offered when the template is that of the agent being controlled. For
    // another agent, such as a hero, the name box stays empty and Link stays off until a name is
    // typed.
    if (c->m_agent && c->m_agent == CharCliAgentGetControlled()) {
        CTextBuffer name;
        TextEncodeToBuffer(&name,
                           TplwinSkills(c->m_type) ? UI_TEXT_OWN_SKILLS : TPLWIN_TEXT_OWN_EQUIP,
                           TEXT_PARAM_CODED_1, c->m_agentName.c_str(), TEXT_PARAM_END);
        // The callback may run after this method has returned. The same function and frame word
        // are used in OnDestroy to cancel it.
        TextDecode(name.Ptr(), TplcodeNameDecoded, FrameWord(c->m_frameId));
    }
    // If the name has not been decoded by now, Link is turned off here and turned on later by
    // TplcodeNameDecoded, which reads the state of Save to learn that the template is valid.
    TplcodeUpdateButtons(c, true);
}

// Reads the template again from the code box and then brings the buttons and the summary in line.
// It also runs when just the name or the membership lock changed, since those affect the buttons
// too.
void TplcodeParse(CTplCode* c)
{
    const std::u16string text =
        TemplatesEditText(c->Child(TEMPLATES_CODE_CHILD_CODE), ACCOUNT_TEMPLATE_CODE_MAX_CHARS);
    const bool valid = TplwinSkills(c->m_type)
                           ? AccountCliTemplateCodeToSkill(text.c_str(), &c->m_skill, nullptr)
                           : AccountCliTemplateCodeToEquip(text.c_str(), &c->m_equip, nullptr);
    TplcodeUpdateButtons(c, valid);
    // Set even for a code that does not parse. The summary then shows the emptied template, and an
    // equipment list that arrives late cannot overwrite what the player typed.
    c->m_hasData = true;
    TplcodeUpdateSummary(c);
}

void TplcodeLink(CTplCode* c)
{
    TArray<char16_t> code;
    if (TplwinSkills(c->m_type)) {
        // The skills are normalized in a copy, so the template in the window, which Save and Load
        // use, keeps its own skill ids.
        AccountTemplateDataSkill normal = c->m_skill;
        for (uint32_t& skill : normal.skill)
            skill = TemplatesSkillNormalize(skill);
        AccountCliTemplateSkillToCode(normal, &code);
    } else {
        AccountCliTemplateEquipToCode(c->m_equip, &code);
    }
    const std::u16string name =
        TemplatesEditText(c->Child(TEMPLATES_CODE_CHILD_NAME), ACCOUNT_TEMPLATE_NAME_CHARS);
    // The link is the name and the code in brackets. The name "Fire" with the code "ABC" gives
    // "[Fire;ABC]".
    const std::u16string link = u"[" + name + u";" + code.Ptr() + u"]";
    // The message goes out by broadcast, so this window needs no knowledge of the chat's edit box.
    // The string is a local and is valid during the call.
    FrameBroadcastMessage(GM_CHAT_UI_MSG_INSERT_TEXT, const_cast<char16_t*>(link.c_str()), nullptr);
}

// y grows upwards from the bottom edge, so the buttons are the lowest row and each label sits
// above its box. At the measured 412 by 300 the code box starts at y 28, its label at 52, the name
// box at 76, its label at 100 and the summary at 124, which leaves the summary a height of 176.
void CTplCode::Layout(FramePoint size) const
{
    const float buttons = TPLWIN_BUTTON_HEIGHT + TPLWIN_GAP;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_CLOSE), 0, 0, TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_SAVE), TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_LOAD), 2 * (TPLWIN_BUTTON_WIDTH + TPLWIN_GAP), 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    // Link is tied to the right edge. At the measured width of 412 it starts at x = 312, just
    // where a fourth button in the row would be.
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_LINK), size.x - TPLWIN_BUTTON_WIDTH, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    float y = buttons;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_CODE), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_CODE_LABEL), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_NAME), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_NAME_LABEL), 0, y, TPLWIN_BOX_WIDTH, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    TplwinPlace(Child(TEMPLATES_CODE_CHILD_SUMMARY), 0, y, size.x, std::max(0.0f, size.y - y));
}

} // namespace

void CTplCode::OnCreate(void* msg)
{
    // The message points to a pointer to the record, and that pointer may be null. Each later use
    // of rec checks for it.
    const auto* rec = *static_cast<const UiMsgTemplatesCode* const*>(msg);
    if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES)
        m_type = rec->templateType;
    else
        LOG_AT(2, "Template code window without a valid record; shown empty");
    m_agent = rec ? rec->agent : 0;
    // The children must exist before any template is shown or parsed, as those steps write to the
    // boxes and set the state of the buttons.
    TplwinButtons(m_frameId, {{TEMPLATES_CODE_CHILD_CLOSE, UI_TEXT_CANCEL, u"BtnClose"},
                              {TEMPLATES_CODE_CHILD_LOAD, TPLWIN_TEXT_LOAD, u"BtnLoad"},
                              {TEMPLATES_CODE_CHILD_SAVE, TPLWIN_TEXT_SAVE, u"BtnSave"},
                              {TEMPLATES_CODE_CHILD_LINK, TPLWIN_TEXT_LINK, u"BtnLink"}});
    TemplatesEdit(m_frameId, TEMPLATES_CODE_CHILD_CODE, ACCOUNT_TEMPLATE_CODE_MAX_CHARS,
                  u"EditCode");
    TemplatesEdit(m_frameId, TEMPLATES_CODE_CHILD_NAME, ACCOUNT_TEMPLATE_NAME_CHARS, u"EditName");
    FrameCreate(m_frameId, 0, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, nullptr,
                u"Summary");
    TemplatesLabel(m_frameId, TEMPLATES_CODE_CHILD_CODE_LABEL, TextEncodeId(TPLWIN_TEXT_CODE_LABEL),
                   0, u"TxtCode");
    TemplatesLabel(m_frameId, TEMPLATES_CODE_CHILD_NAME_LABEL, TextEncodeId(TPLWIN_TEXT_NAME_LABEL),
                   0, u"TxtName");
    if (m_agent) {
        m_agentName = TplwinCopyName(m_agent);
        if (TplwinSkills(m_type)) {
            TemplatesSkillsFromAgent(m_agent, &m_skill);
            m_hasData = true;
            TplcodeShow(this);
        } else {
            // Worn equipment is not known yet. The buttons stay off, the inventory's old list is
            // cleared, and the template is taken when the ready message names this inventory.
            TplcodeUpdateButtons(this, false);
            ItemCliClearEquipSpec(GmItemGetAgentInventory(m_agent));
        }
    } else {
        // A code from chat or a paste: capped to its boxes, and
        // applied only by the player's own Load.
        const char16_t* name = rec && rec->name ? rec->name : u"";
        // The name is cut to the box's limit before it is used, so the summary and the box get the
        // same text.
        const std::u16string shortName =
            std::u16string(name).substr(0, ACCOUNT_TEMPLATE_NAME_CHARS);
        FrameSendMessage(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_NAME,
                         const_cast<char16_t*>(shortName.c_str()), nullptr);
        CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), shortName.c_str());
        const char16_t* code = rec && rec->code ? rec->code : u"";
        CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE),
                       std::u16string(code).substr(0, ACCOUNT_TEMPLATE_CODE_MAX_CHARS).c_str());
        // m_ready is still false, so setting the two boxes has not parsed anything. The parse is
        // done once here, with both texts in place.
        TplcodeParse(this);
    }
    // From here on, changes in the boxes come from the player or from the decoded default name,
    // and each one parses the code.
    m_ready = true;
    TplcodeUpdateSummary(this);
    // Needed for equipment read from an agent. The procedure ignores the message for skills, for
    // other inventories and once the window has data.
    FrameRegisterMessage(m_frameId, TPLWIN_UI_EQUIP_SPEC_READY);
    FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
}

void CTplCode::OnDestroy()
{
    // A name still being decoded must not call back for a window that is gone. The function and
    // the word have to be the same pair that TplcodeShow passed.
    TextDecodeCancel(TplcodeNameDecoded, FrameWord(m_frameId));
}

void CTplCode::OnControl(const FrameNotifyRec* rec)
{
    // A change of the name takes the same path as a change of the code, because Link depends on
    // whether the name box is empty.
    if ((rec->childCode == TEMPLATES_CODE_CHILD_CODE ||
         rec->childCode == TEMPLATES_CODE_CHILD_NAME) &&
        rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        if (m_ready)
            TplcodeParse(this);
        return;
    }
    if (!TplwinClicked(rec, m_frameId))
        return;
    switch (rec->childCode) {
        case TEMPLATES_CODE_CHILD_CLOSE:
            // The window is gone after this call, so the switch is left without touching a member.
            FrameDestroy(m_frameId);
            break;
        case TEMPLATES_CODE_CHILD_LOAD:
            // The agent controlled at this moment is the target, even if the template was read
            // from another one. The window stays open, so the same code can be loaded again.
            if (TplwinSkills(m_type))
                TemplatesSkillsApply(CharCliAgentGetControlled(), m_skill);
            else
                TemplatesEquipmentApply(CharCliAgentGetControlled(), m_equip);
            break;
        case TEMPLATES_CODE_CHILD_SAVE: {
            // Agent 0 tells the save window to take the template from the data and not from an
            // agent. What is saved is thus what this window shows, including a code the player has
            // edited.
            UiMsgTemplatesSave save{m_type, 0, {}};
            if (TplwinSkills(m_type))
                std::memcpy(save.data, &m_skill, sizeof(m_skill));
            else
                std::memcpy(save.data, &m_equip, sizeof(m_equip));
            FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE_OPEN, &save, nullptr);
            break;
        }
        case TEMPLATES_CODE_CHILD_LINK:
            TplcodeLink(this);
            break;
        default:
            break;
    }
}

int32_t TempltCodeEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            // Notifications are answered before the bound procedure at the end, because a press on
            // Close destroys the window.
            return UiCtlInstanceOf<CTplCode>(hdr)->Notify(hdr, msg, out);
        case TPLWIN_UI_EQUIP_SPEC_READY: {
            auto* c = UiCtlInstanceOf<CTplCode>(hdr);
            // The list is taken once. After that, or after the player has typed a code, later
            // changes of the worn equipment leave the window alone.
            if (c->m_hasData || TplwinSkills(c->m_type) ||
                !TplwinTakeEquipSpec(msg, c->m_agent, &c->m_equip))
                return 0;
            c->m_hasData = true;
            TplcodeShow(c);
            TplcodeUpdateSummary(c);
            return 0;
        }
        case PARTY_UI_MSG_MEMBERSHIP_LOCK: {
            auto* c = UiCtlInstanceOf<CTplCode>(hdr);
            // The lock decides whether skills can be loaded, and parsing again refreshes the
            // buttons. Without data there is nothing to judge and the buttons stay off.
            if (c->m_hasData)
                TplcodeParse(c);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplCode>(hdr, msg, out);
}

//============================================================================
// Load window

namespace {

class CTplLoad : public CTplWindow
{
  public:
    CTplLoad() : CTplWindow({580, 360}) {}
    void OnCreate(void* msg) override;

    // The value ACCOUNT_TEMPLATE_TYPES is one past the valid types and stands for no type. It
    // remains when the record is unusable.
    unsigned m_type = ACCOUNT_TEMPLATE_TYPES;
    // The agent the template is applied to. It is 0 without a valid record and after the hero has
    // left, and Load is then disabled.
    uint32_t m_target = 0;
    std::u16string m_targetName;

  protected:
    void Layout(FramePoint size) const override;
    void OnControl(const FrameNotifyRec* rec) override;
};

// Reads the stored template with the given id. Both results are cleared first, so the one that
// does not belong to the type is empty and not uninitialised.
bool TplloadRead(const CTplLoad& l, uint32_t id, AccountTemplateDataSkill* skill,
                 AccountTemplateDataEquip* equip, unsigned* error)
{
    *skill = {};
    *equip = {};
    return TplwinSkills(l.m_type) ? AccountCliTemplateGetSkill(id, skill, error)
                                  : AccountCliTemplateGetEquip(id, equip, error);
}

// One place at the right edge is shared by Load and Open. A selected template shows Load, and a
// folder or an empty selection shows Open. This must run after each change of the selection, the
// target or the lock.
void TplloadUpdateButtons(CTplLoad* l)
{
    const uint32_t load = l->Child(TEMPLATES_LOAD_CHILD_LOAD);
    const uint32_t open = l->Child(TEMPLATES_LOAD_CHILD_OPEN);
    const TemplatesListSelection sel =
        TemplatesListGetSelection(l->Child(TEMPLATES_LOAD_CHILD_LIST));
    if (sel.isTemplate && sel.id) {
        bool can = false;
        const char16_t* tip = nullptr;
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        // The template is read to find out whether it fits the target. Without a target, or if the
        // read fails, Load is disabled and has no tooltip.
        if (l->m_target && TplloadRead(*l, sel.id, &skill, &equip, nullptr)) {
            uint32_t flags = 0, required = CHAR_PROFESSIONS;
            if (TplwinSkills(l->m_type)) {
                can = TemplatesSkillsCanApply(l->m_target, skill, &flags) &&
                      !PartyCliIsMembershipLocked();
                // A tooltip is given for a wrong primary or secondary profession. Other reasons,
                // including the membership lock, disable the button without one.
                if (flags & (TEMPLATES_ERROR_PROFESSION | TEMPLATES_ERROR_SECONDARY))
                    tip = TemplatesGetErrorText(l->m_target, flags, skill.profPrimary,
                                                skill.profSecondary);
            } else {
                can = TemplatesEquipmentCanApply(l->m_target, equip, &flags, &required);
                // The profession that the equipment check returned in required is passed on, so
                // that the text can be made from it.
                if (flags & TEMPLATES_ERROR_PROFESSION)
                    tip = TemplatesGetErrorText(l->m_target, flags, required, 0);
            }
        }
        if (tip) {
            const std::u16string copy = tip;
            UiTipSetText(load, copy.c_str());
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
        // The branch is also reached by a template selection with id 0, meaning no template. Open
        // is then shown but disabled, and its caption is left as it was.
        FrameEnable(open, !sel.isTemplate);
        if (!sel.isTemplate)
            TemplatesListSetOpenCaption(open, sel);
    }
}

// Reads the selected template again and applies it to the target. Success and a failed read both
// post a notice and close the window, while a template that cannot be applied leaves it open
// without a notice.
void TplloadLoad(CTplLoad* l)
{
    const TemplatesListSelection sel =
        TemplatesListGetSelection(l->Child(TEMPLATES_LOAD_CHILD_LIST));
    // The selection is checked again because a double click tests just whether Load is enabled,
    // and a hidden Load button keeps its earlier enabled state.
    if (!sel.isTemplate || !sel.id)
        return;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    uint32_t text;
    if (TplloadRead(*l, sel.id, &skill, &equip, &error)) {
        if (!l->m_target)
            return;
        const bool applied = TplwinSkills(l->m_type) ? TemplatesSkillsApply(l->m_target, skill)
                                                     : TemplatesEquipmentApply(l->m_target, equip);
        if (!applied)
            return; // it no longer fits: the button follows on the next update
        text = TPLWIN_TEXT_LOADED;
    } else {
        // A corrupt template and a file error have their own texts, and the remaining errors share
        // the general one.
        text = error == ACCOUNT_TEMPLATE_ERROR_CORRUPT ? TPLWIN_TEXT_LOAD_CORRUPT
               : error == ACCOUNT_TEMPLATE_ERROR_FILE  ? TPLWIN_TEXT_LOAD_FILE
                                                       : TPLWIN_TEXT_LOAD_FAILED;
    }
    // The notice needs the window's members and the template's name, so it must go out before the
    // frame is destroyed.
    TplwinPost(text, l->m_targetName, l->m_type, AccountCliTemplateGetName(sel.id));
    FrameDestroy(l->m_frameId);
}

// The buttons along the bottom: close and rescan at the left, load (or open)
// at the right. Above them the summary at the right, as wide as a whole
// skill bar, and the list filling the rest.
void CTplLoad::Layout(FramePoint size) const
{
    for (uint32_t code : {TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_RESCAN})
        TplwinPlace(Child(code),
                    code == TEMPLATES_LOAD_CHILD_CLOSE ? 0 : TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                    TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    // Both buttons get the same place, since TplloadUpdateButtons shows one of them at a time.
    for (uint32_t code : {TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_OPEN})
        TplwinPlace(Child(code), size.x - TPLWIN_BUTTON_WIDTH, 0, TPLWIN_BUTTON_WIDTH,
                    TPLWIN_BUTTON_HEIGHT);
    const float bottom = TPLWIN_BUTTON_HEIGHT + TPLWIN_PANE_GAP;
    const float height = std::max(0.0f, size.y - bottom);
    const uint32_t summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
    // The summary is asked for the size it wants, and a missing summary counts as zero wide.
    const FramePoint want = summary ? FrameMeasure(summary, FramePoint{0, 0}) : FramePoint{0, 0};
    // The list keeps a usable width in a narrow window; the summary gives way.
    const float summaryWidth =
        std::max(0.0f, std::min(want.x, size.x - TPLWIN_LIST_MIN_WIDTH - TPLWIN_PANE_GAP));
    // With 580 wide and a summary wanting 300, the summary gets 300 and the list 270. At 400 wide
    // the summary is cut to 210 and the list keeps 180. Below 190 the summary drops to 0 and the
    // list shrinks as well.
    const float listWidth = std::max(0.0f, size.x - summaryWidth - TPLWIN_PANE_GAP);
    TplwinPlace(Child(TEMPLATES_LOAD_CHILD_LIST), 0, bottom, listWidth, height);
    TplwinPlace(summary, size.x - summaryWidth, bottom, summaryWidth, height);
}

} // namespace

void CTplLoad::OnCreate(void* msg)
{
    const auto* rec = *static_cast<const UiMsgTemplatesLoad* const*>(msg);
    // The record counts as valid with both a known type and an agent. Otherwise neither is taken,
    // so the window does not end up with one of them alone.
    if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES && rec->agentId) {
        m_type = rec->templateType;
        m_target = rec->agentId;
        m_targetName = TplwinCopyName(m_target);
    } else {
        LOG_AT(2, "Template load window without a m_type and m_target; shown empty");
    }
    TplwinButtons(m_frameId, {{TEMPLATES_LOAD_CHILD_CLOSE, UI_TEXT_CANCEL, u"BtnClose"},
                              {TEMPLATES_LOAD_CHILD_LOAD, TPLWIN_TEXT_LOAD, u"BtnLoad"},
                              {TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_TEXT_OPEN, u"BtnOpen"},
                              {TEMPLATES_LOAD_CHILD_RESCAN, TEMPLATES_TEXT_RESCAN, u"BtnRescan"}});
    const uint32_t list =
        FrameCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, nullptr, u"List");
    const uint32_t summary =
        FrameCreate(m_frameId, TPLWIN_SUMMARY_STYLES, TEMPLATES_LOAD_CHILD_SUMMARY,
                    TemplatesSummaryProc, nullptr, u"Summary");
    // The list and the summary each get the target, and the list also gets the type, before the
    // buttons are worked out from the list's selection.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, FrameWord(m_target), nullptr);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameWord(m_type), nullptr);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, FrameWord(m_target), nullptr);
    TplloadUpdateButtons(this);
    FrameRegisterMessage(m_frameId, CHAR_UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
}

void CTplLoad::OnControl(const FrameNotifyRec* rec)
{
    if (rec->childCode == TEMPLATES_LOAD_CHILD_LIST) {
        const uint32_t summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
        if (rec->notifyId == TEMPLATES_LIST_NOTIFY_FOLDER) {
            // A change of folder leaves no template to show, so the summary is sent id 0.
            TplloadUpdateButtons(this);
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED, nullptr, nullptr);
        } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
            TplloadUpdateButtons(this);
            // The notification's parameter is a pointer to the new selection. A null pointer or a
            // folder shows no template.
            const auto* sel = reinterpret_cast<const TemplatesListSelection*>(rec->param);
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_STORED,
                             FrameWord(sel && sel->isTemplate ? sel->id : 0), nullptr);
        } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED) {
            // A double click acts like the Load button and obeys the same limits. TplloadLoad may
            // destroy the window, so nothing follows it but the return.
            if (FrameIsEnabled(Child(TEMPLATES_LOAD_CHILD_LOAD)))
                TplloadLoad(this);
        }
        return;
    }
    if (!TplwinClicked(rec, m_frameId))
        return;
    switch (rec->childCode) {
        case TEMPLATES_LOAD_CHILD_CLOSE:
            FrameDestroy(m_frameId);
            break;
        case TEMPLATES_LOAD_CHILD_LOAD:
            TplloadLoad(this);
            break;
        case TEMPLATES_LOAD_CHILD_OPEN:
            FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN_FOLDER,
                             nullptr, nullptr);
            // Opening a folder changes what the list selects, so the button and its caption are
            // worked out again.
            TplloadUpdateButtons(this);
            break;
        case TEMPLATES_LOAD_CHILD_RESCAN:
            FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RESCAN, nullptr,
                             nullptr);
            TplloadUpdateButtons(this);
            break;
        default:
            break;
    }
}

int32_t TempltLoadEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            return UiCtlInstanceOf<CTplLoad>(hdr)->Notify(hdr, msg, out);
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
            // The lock can forbid or allow loading skills while the window is open, with no change
            // in the list to trigger an update.
            TplloadUpdateButtons(UiCtlInstanceOf<CTplLoad>(hdr));
            return 0;
        case CHAR_UI_MSG_HERO_DEACTIVATED: {
            auto* l = UiCtlInstanceOf<CTplLoad>(hdr);
            if (!TplwinHeroLeft(msg, l->m_target))
                return 0;
            // The target is cleared before the buttons are updated, so that Load comes out
            // disabled. The copied name remains for the red line.
            l->m_target = 0;
            TplwinGone(hdr->frameId, TEMPLATES_LOAD_CHILD_GONE, TPLWIN_TEXT_TARGET_GONE,
                       l->m_targetName);
            // Null as the parameter is agent 0: the list and the summary stop judging templates by
            // the agent that left.
            FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT,
                             nullptr, nullptr);
            FrameSendMessage(l->Child(TEMPLATES_LOAD_CHILD_SUMMARY),
                             TEMPLATES_SUMMARY_MSG_SET_AGENT, nullptr, nullptr);
            TplloadUpdateButtons(l);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplLoad>(hdr, msg, out);
}

//============================================================================
// Save window

namespace {

class CTplSave : public CTplWindow
{
  public:
    CTplSave() : CTplWindow({560, 340}) {}
    void OnCreate(void* msg) override;

    // The agent whose template is saved, or 0 when the record brought the template itself or the
    // agent has left.
    uint32_t m_source = 0;
    std::u16string m_sourceName;
    unsigned m_type = ACCOUNT_TEMPLATE_TYPES;
    // True once the template to save is held in m_skill or m_equip. Saving is impossible before
    // that. A skill template is there from creation, while an agent's equipment arrives with a
    // later message.
    bool m_ready = false;
    bool m_typing = false; // the name box changes by the window's own hand
    AccountTemplateDataEquip m_equip{};
    AccountTemplateDataSkill m_skill{};

    std::u16string Name() const
    {
        return TemplatesEditText(Child(TEMPLATES_SAVE_CHILD_NAME), ACCOUNT_TEMPLATE_NAME_CHARS);
    }

  protected:
    void Layout(FramePoint size) const override;
    void OnControl(const FrameNotifyRec* rec) override;
};

// Sets the name without running TplsaveNameChanged. Otherwise picking a template in the list would
// write its name, which would search and select in the list again.
void TplsaveSetName(CTplSave* s, const char16_t* text)
{
    s->m_typing = true;
    CtlEditSetText(s->Child(TEMPLATES_SAVE_CHILD_NAME), text);
    s->m_typing = false;
}

// Save and Open share one place. Open is shown when the window has a template and a folder is
// selected, and Save in the other cases. While there is no template, Save is shown but disabled.
void TplsaveUpdateButtons(CTplSave* s)
{
    const uint32_t save = s->Child(TEMPLATES_SAVE_CHILD_SAVE);
    const uint32_t open = s->Child(TEMPLATES_SAVE_CHILD_OPEN);
    const TemplatesListSelection sel =
        TemplatesListGetSelection(s->Child(TEMPLATES_SAVE_CHILD_LIST));
    const bool folder = !sel.isTemplate;
    if (!s->m_ready || !folder) {
        FrameShow(save, 1);
        FrameShow(open, 0);
        // Needs both a template and a name. A typed name that matches no template still arrives
        // here, because TplsaveNameChanged then selects {0, 1}, which counts as a template and not
        // as a folder.
        FrameEnable(save, s->m_ready && !s->Name().empty());
    } else {
        FrameShow(save, 0);
        FrameShow(open, 1);
        TemplatesListSetOpenCaption(open, sel);
    }
}

void TplsaveUpdateSummary(CTplSave* s)
{
    const uint32_t summary = s->Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    const std::u16string name = s->Name();
    // The typed name goes first, then the agent the template comes from, then the text for none.
    // The string it may point into lives until the message below has been sent.
    const char16_t* caption =
        !name.empty() ? TemplatesLiteral(name.c_str())
        : s->m_source ? TplwinWithName(TplwinSkills(s->m_type) ? TPLWIN_TEXT_AGENT_SKILLS
                                                               : TPLWIN_TEXT_AGENT_EQUIP,
                                       s->m_sourceName)
                      : TextEncodeId(UI_TEXT_NONE);
    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_CAPTION, const_cast<char16_t*>(caption),
                     nullptr);
    TplwinShowSummary(summary, s->m_ready, s->m_type, &s->m_skill, &s->m_equip);
}

bool TplsaveSameName(const std::u16string& a, const char16_t* b)
{
    // The comparison is limited to n characters, so the lengths must agree first. Otherwise "Fire"
    // would match "Fire2".
    const size_t n = std::char_traits<char16_t>::length(b);
    return a.size() == n && !StrCmpI(a.c_str(), b, unsigned(n));
}

// The typed name selects a folder (ending in a backslash) or a template of
// the current folder.
void TplsaveNameChanged(CTplSave* s)
{
    const uint32_t list = s->Child(TEMPLATES_SAVE_CHILD_LIST);
    std::u16string name = s->Name();
    char16_t path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    const std::u16string filter = std::u16string(path).substr(1);
    // A trailing backslash marks a folder, so typing "Builds\" enters Builds as soon as the last
    // character is typed. The type is checked because the enumeration needs a valid one.
    if (s->m_type < ACCOUNT_TEMPLATE_TYPES && !name.empty() && name.back() == u'\\') {
        name.pop_back();
        // The value 2 is neither a template (1) nor a folder (0) and marks that no folder was
        // found.
        TemplatesListSelection sel{0, 2};
        // The parent folder has no entry to search for and is sent as a folder with id 0.
        if (name == u"..") {
            sel = {0, 0};
        } else {
            // The enumeration starts from id 0 and moves on through the id it writes back.
            for (unsigned id = 0; AccountCliTemplateDirEnum(s->m_type, filter.c_str(), &id);) {
                const std::u16string dir = AccountCliTemplateDirGetPath(id);
                const size_t slash = dir.rfind(u'\\');
                // The last part of the folder's path is compared with the typed name. In
                // "PvE\Builds" the backslash is at 3, so the comparison starts at 4 with "Builds".
                if (TplsaveSameName(name, dir.c_str() +
                                              (slash == std::u16string::npos ? 0 : slash + 1))) {
                    sel = {id, 0};
                    break;
                }
            }
        }
        // If no folder matched, the text and the list's selection stay as they are and the player
        // can go on typing.
        if (sel.isTemplate == 0) {
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
            // The text named the folder just selected, so the box is emptied for the name of the
            // template inside it.
            TplsaveSetName(s, u"");
        }
    } else if (s->m_type < ACCOUNT_TEMPLATE_TYPES) {
        // Id 0 with the template mark is sent when the name is new. The selection is then no
        // longer a folder, and so the button turns into Save and not Open.
        TemplatesListSelection sel{0, 1};
        for (unsigned id = 0; AccountCliTemplateEnum(s->m_type, filter.c_str(), &id);)
            if (TplsaveSameName(name, AccountCliTemplateGetName(id))) {
                sel = {id, 1};
                break;
            }
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    }
    TplsaveUpdateButtons(s);
    TplsaveUpdateSummary(s);
}

// Saves the template under the list's folder plus the typed name. The notice is posted and the
// window closed whether or not the save worked.
void TplsaveSave(CTplSave* s)
{
    if (!s->m_ready || s->m_type >= ACCOUNT_TEMPLATE_TYPES)
        return;
    char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, nullptr,
                     folder);
    std::u16string path = std::u16string(folder) + s->Name();
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    bool saved = false;
    // The edit box limits the name alone, but the limit here is for folder and name together, with
    // one place left for the terminator. A path that is too long is not handed to the account
    // code.
    if (path.size() >= ACCOUNT_TEMPLATE_NAME_CHARS) {
        error = ACCOUNT_TEMPLATE_ERROR_NAME;
        // The path is cut for the notice below and nothing is saved under the shortened one.
        path.resize(ACCOUNT_TEMPLATE_NAME_CHARS - 1);
    } else {
        saved = TplwinSkills(s->m_type)
                    ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, path.c_str(),
                                                  s->m_skill, &error)
                    : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, path.c_str(),
                                                  s->m_equip, &error);
    }
    // The name error has no text of its own and ends up with the general failure text.
    TplwinPostPath(saved                                  ? TPLWIN_TEXT_SAVED
                   : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TPLWIN_TEXT_SAVE_FILE
                                                          : TPLWIN_TEXT_SAVE_FAILED,
                   s->m_type, path.c_str());
    FrameDestroy(s->m_frameId);
}

// Used by the Enter key and the Open button. It does what the button shown at the right edge would
// do, and nothing if that is a disabled Save.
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

// y grows upwards from the buttons, as in the other windows. At 560 by 340 the name box starts at
// y 28, its label at 52 and the panes at 76 with a height of 264. The panes are 278 wide each, the
// second starting at x = 282.
void CTplSave::Layout(FramePoint size) const
{
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_CLOSE), 0, 0, TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_RESCAN), TPLWIN_BUTTON_WIDTH + TPLWIN_GAP, 0,
                TPLWIN_BUTTON_WIDTH, TPLWIN_BUTTON_HEIGHT);
    for (uint32_t code : {TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_OPEN})
        TplwinPlace(Child(code), size.x - TPLWIN_BUTTON_WIDTH, 0, TPLWIN_BUTTON_WIDTH,
                    TPLWIN_BUTTON_HEIGHT);
    float y = TPLWIN_BUTTON_HEIGHT + TPLWIN_GAP;
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_NAME), 0, y, size.x, TPLWIN_LINE + 4);
    y += TPLWIN_LINE + 4;
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_LABEL), 0, y, size.x, TPLWIN_LINE);
    y += TPLWIN_LINE + TPLWIN_GAP;
    const float half = std::max(0.0f, (size.x - TPLWIN_GAP) / 2);
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_LIST), 0, y, half, std::max(0.0f, size.y - y));
    TplwinPlace(Child(TEMPLATES_SAVE_CHILD_SUMMARY), half + TPLWIN_GAP, y, half,
                std::max(0.0f, size.y - y));
}

} // namespace

void CTplSave::OnCreate(void* msg)
{
    const auto* rec = *static_cast<const UiMsgTemplatesSave* const*>(msg);
    if (rec && rec->templateType < ACCOUNT_TEMPLATE_TYPES) {
        m_type = rec->templateType;
        m_source = rec->agentId;
        m_sourceName = TplwinCopyName(m_source);
        if (TplwinSkills(m_type)) {
            // An agent takes precedence over the data in the record. The data counts when the
            // agent is 0, which is how the code window opens this one.
            if (m_source)
                TemplatesSkillsFromAgent(m_source, &m_skill);
            else
                std::memcpy(&m_skill, rec->data, sizeof(m_skill));
            m_ready = true;
        } else if (m_source) {
            // The agent's equipment has to arrive by message. Until then m_ready is false, Save is
            // disabled and the summary shows no template.
            ItemCliClearEquipSpec(GmItemGetAgentInventory(m_source));
        } else {
            std::memcpy(&m_equip, rec->data, sizeof(m_equip));
            m_ready = true;
        }
    } else {
        LOG_AT(2, "Template save window without a valid record; shown empty");
    }
    TplwinButtons(m_frameId, {{TEMPLATES_SAVE_CHILD_CLOSE, UI_TEXT_CANCEL, u"BtnClose"},
                              {TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_TEXT_OPEN, u"BtnOpen"},
                              {TEMPLATES_SAVE_CHILD_SAVE, TPLWIN_TEXT_SAVE, u"BtnSave"},
                              {TEMPLATES_SAVE_CHILD_RESCAN, TEMPLATES_TEXT_RESCAN, u"BtnRescan"}});
    // A change notification while the controls are being made must not run TplsaveNameChanged,
    // because the list it asks for its path is created after the name box.
    m_typing = true;
    const uint32_t name = TemplatesEdit(m_frameId, TEMPLATES_SAVE_CHILD_NAME,
                                        ACCOUNT_TEMPLATE_NAME_CHARS, u"EditName");
    const uint32_t list =
        FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, nullptr, u"List");
    FrameCreate(m_frameId, TPLWIN_SUMMARY_STYLES, TEMPLATES_SAVE_CHILD_SUMMARY,
                TemplatesSummaryProc, nullptr, u"Summary");
    TemplatesLabel(m_frameId, TEMPLATES_SAVE_CHILD_LABEL, TextEncodeId(TPLWIN_TEXT_NAME_LABEL),
                   UI_COLOR_LABEL, u"TxtName");
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameWord(m_type), nullptr);
    m_typing = false;
    FrameSetFocus(name);
    // Both read the name box and the list, so they come after the children have been made and the
    // list has its type.
    TplsaveUpdateButtons(this);
    TplsaveUpdateSummary(this);
    FrameRegisterMessage(m_frameId, CHAR_UI_MSG_HERO_DEACTIVATED);
    FrameRegisterMessage(m_frameId, TPLWIN_UI_EQUIP_SPEC_READY);
}

void CTplSave::OnControl(const FrameNotifyRec* rec)
{
    if (rec->childCode == TEMPLATES_SAVE_CHILD_NAME) {
        // The window's own changes are marked by m_typing and skipped here. The list and the
        // buttons are then brought up to date by whoever made the change.
        if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_typing)
            TplsaveNameChanged(this);
        else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
            TplsavePress(this);
        else if (rec->notifyId == CTL_EDIT_NOTIFY_TAB)
            FrameSetFocus(0);
        return;
    }
    if (rec->childCode == TEMPLATES_SAVE_CHILD_LIST) {
        if (rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION) {
            const auto* sel = reinterpret_cast<const TemplatesListSelection*>(rec->param);
            // Picking a template puts its name in the box, ready to be saved over, and picking a
            // folder empties the box. A selection with id 0 changes nothing, so a typed name that
            // matches no template is not lost.
            if (sel && sel->isTemplate && sel->id)
                TplsaveSetName(this, AccountCliTemplateGetName(sel->id));
            else if (sel && !sel->isTemplate && sel->id)
                TplsaveSetName(this, u"");
        } else if (rec->notifyId == TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED) {
            if (FrameIsEnabled(Child(TEMPLATES_SAVE_CHILD_SAVE)))
                TplsaveSave(this);
            // TplsaveSave may have destroyed the window, so the updates below must not run after a
            // double click.
            return;
        }
        TplsaveUpdateButtons(this);
        TplsaveUpdateSummary(this);
        return;
    }
    if (!TplwinClicked(rec, m_frameId))
        return;
    switch (rec->childCode) {
        case TEMPLATES_SAVE_CHILD_CLOSE:
            FrameDestroy(m_frameId);
            break;
        case TEMPLATES_SAVE_CHILD_SAVE:
            TplsaveSave(this);
            break;
        case TEMPLATES_SAVE_CHILD_OPEN:
            TplsavePress(this);
            break;
        case TEMPLATES_SAVE_CHILD_RESCAN:
            FrameSendMessage(Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_RESCAN, nullptr,
                             nullptr);
            // The list may have lost the selected entry in the rescan, and the choice between Save
            // and Open depends on it.
            TplsaveUpdateButtons(this);
            break;
        default:
            break;
    }
}

int32_t TempltSaveEquipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            return UiCtlInstanceOf<CTplSave>(hdr)->Notify(hdr, msg, out);
        case TPLWIN_UI_EQUIP_SPEC_READY: {
            auto* s = UiCtlInstanceOf<CTplSave>(hdr);
            // A window that already has its template keeps it, so changes of the agent's equipment
            // after that are not picked up.
            if (s->m_ready || TplwinSkills(s->m_type) ||
                !TplwinTakeEquipSpec(msg, s->m_source, &s->m_equip))
                return 0;
            s->m_ready = true;
            TplsaveUpdateButtons(s);
            TplsaveUpdateSummary(s);
            return 0;
        }
        case CHAR_UI_MSG_HERO_DEACTIVATED: {
            auto* s = UiCtlInstanceOf<CTplSave>(hdr);
            if (!TplwinHeroLeft(msg, s->m_source))
                return 0;
            // With the source at 0, an equipment list that arrives later is refused by
            // TplwinTakeEquipSpec.
            s->m_source = 0;
            // A template that is already held can still be saved without its agent. If the
            // equipment had not arrived, it cannot come any more, so the red line says so and Save
            // stays disabled.
            if (!s->m_ready) {
                TplwinGone(hdr->frameId, TEMPLATES_SAVE_CHILD_GONE, TPLWIN_TEXT_SOURCE_GONE,
                           s->m_sourceName);
                FrameSendMessage(s->Child(TEMPLATES_SAVE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT,
                                 nullptr, nullptr);
                TplsaveUpdateButtons(s);
            }
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplSave>(hdr, msg, out);
}
