// The deck builder window, its attribute panel, its skill panel and the
// description view of the eight bar skills.
#include "game/ui/game/windows/gmdeckbuilder.h"

#include "base/rtl/bitarray.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/account/accountunlock.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constsealeddeck.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/attributes/attriblist.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/char/charcliexplore.h"

#include <algorithm>

namespace {

// Text ids come in pairs where a PvP map words something differently: the _PVP one is picked by
// DeckIsPvpMap at the place of use.
const uint32_t DECK_TEXT_TITLE = 35886, DECK_TEXT_TITLE_PVP = 78942;
const uint32_t DECK_TEXT_LABEL = 44161, DECK_TEXT_PROF_PAIR = 44162;
const uint32_t DECK_TEXT_HEADER = 57737, DECK_TEXT_NOTE = 43670, DECK_TEXT_QUIET = 43669,
               DECK_TEXT_QUIET_PVP = 78941, DECK_TEXT_SEALED = 82871, DECK_TEXT_DESCRIPTION = 58889,
               DECK_TEXT_EMPTY_SLOT = 58888, DECK_TEXT_EMPTY_SLOT_PVP = 78940;
// Index into CharCliHeroData::values; DeckFillProfessions picks the feminine word form when that
// value is not 0, the masculine one otherwise.
const unsigned DECK_HERO_VALUE_GENDER = 4;
// Stands in for the unlock mask of a hero, which has none of its own here. 2047 is 0x7FF, so bits
// 0 to 10 are set and professions 1 to 10 count as unlocked.
const uint32_t DECK_PROF_ALL = 2047;
// Either bit in a skill's row keeps it out of a hero's list; DeckBuilderGetSkills tests the two
// together.
const uint32_t DECK_SKILL_FLAG_HIDDEN_A = 0x80000, DECK_SKILL_FLAG_HIDDEN_B = 0x2000000;
// The drag answer that takes a skill off the bar it was dragged from.
const int32_t DECK_DROP_TAKE_AWAY = 5;
// The description view's skill images warn of failed requirements as the
// skill bar's do; each takes the square its row gives it.
const uint32_t DECK_DESCRIPTIONS_IMAGE_STYLES =
    GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
// ROSTER and ATTRIBS are vertical gaps below those children; LABEL and LIST are horizontal ones in
// the row between them. DeckLayout leaves a gap out together with the hidden child it belongs to.
const float DECK_GAP_ROSTER = 3, DECK_GAP_LABEL = 10, DECK_GAP_LIST = 5, DECK_GAP_ATTRIBS = 6;

// Logged through the log's repeat filter.
void DeckLog(const char16_t* what, uint32_t agent)
{
    LOG_AT_W(2, u"Deck builder: %s (agent %u)", what, agent);
}

// Decides more than wording: on such a map the list is built from the skill bar alone, and the
// window has no roster and hides its attribute, profession and template controls.
bool DeckIsPvpMap()
{
    return MissionCliIsMapPvp();
}

// Gate for changes to the build: the profession list is enabled, and skills may be dragged from
// the list or off a bar, only while this holds.
bool DeckInOutpost()
{
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool DeckIsHero(uint32_t agent)
{
    // The test for 0 comes first, so "no agent" is never looked up among the heroes.
    return agent && CharCliHeroGetByAgent(agent);
}

void DeckAdd(std::vector<uint32_t>* skills, uint32_t skill, unsigned copies = 1)
{
    // Appends the skill once per copy, so three copies give three equal entries and 0 copies none.
    // The id goes through DeckBuilderListedSkill, which keeps the lists on the same variant as the
    // single adds and removes in DeckPanelOnUi.
    skills->insert(skills->end(), copies, DeckBuilderListedSkill(skill));
}

void DeckSetText(uint32_t frame, const char16_t* coded)
{
    if (frame)
        CtlTextSetCoded(frame, coded);
}

uint32_t DeckText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded)
{
    const uint32_t text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    DeckSetText(text, coded);
    return text;
}

void DeckShow(uint32_t frame, bool show)
{
    if (frame)
        FrameShow(frame, show);
}

// Whether a broadcast is about the agent or preference flag: its record
// starts with that word.
bool DeckAbout(const void* msg, uint32_t word)
{
    // A null record is about nothing, not about agent 0. The record must hold at least one 32-bit
    // word, since that is read without a size check.
    return msg && *static_cast<const uint32_t*>(msg) == word;
}

float DeckLine(uint32_t frame)
{
    // Never below 1, so that the row height and gaps derived from it stay positive even if the
    // font reports no height.
    return std::max(FrameGetFontHeight(frame), 1.0f);
}

FramePoint DeckMeasure(uint32_t child, float width)
{
    // A missing or hidden child measures as 0 by 0. The layouts rely on this: a collapsed or
    // absent child takes no room without a special case.
    return child && FrameIsShown(child) ? FrameMeasure(child, FramePoint{width, 0})
                                        : FramePoint{0, 0};
}

// ---------------------------------------------------------------- description view

class CDeckDescriptions : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // While this is 0 no bar slot is read, so the rows show the empty-slot text.
    uint32_t m_agent = 0;
};

// Rewrites all rows from the agent's current bar and then asks for a new layout. It keeps no copy
// of what was shown, so it can be called after any change, however small.
void DeckDescriptionsRefresh(const CDeckDescriptions& view)
{
    // Runs from the last slot down to 0. The test compares before it decrements, so with 8 slots
    // the body sees 7 to 0 and the unsigned counter does not wrap inside it.
    for (unsigned slot = SKILL_BAR_SLOTS; slot-- > 0;) {
        uint32_t skill = 0, copy = 0;
        if (view.m_agent)
            CharCliSkillBarGetSlot(view.m_agent, slot, &skill, &copy);
        if (const uint32_t image = FrameGetChild(view.m_frameId, slot)) {
            // The agent and the skill travel as numbers inside the message pointer, not as
            // addresses; the receiver must not dereference them.
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT,
                             reinterpret_cast<void*>(uintptr_t(view.m_agent)), nullptr);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        }
        // A row's image has the slot number as its child code, its text the same number added to
        // DECK_DESCRIPTIONS_CHILD_TEXT_FIRST. OnCreate, the layout and the click test use the same
        // scheme.
        const uint32_t textFrame =
            FrameGetChild(view.m_frameId, DECK_DESCRIPTIONS_CHILD_TEXT_FIRST + slot);
        if (!textFrame)
            continue;
        // The grey colour opened here is closed after the branch below, so both the skill text and
        // the empty-slot text must leave their own tags balanced.
        CTextBuffer text;
        TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"<c=#B0B0B0>",
                         TEXT_PARAM_END);
        if (skill) {
            // The numbers in the description follow the agent's rank in the skill's attribute.
            // That is why the view also refreshes on attribute messages and not only when the bar
            // changes.
            const char16_t* description =
                view.m_agent ? GmSkillGetDescriptionAtRank(
                                   skill, GmSkillGetAttributeRank(skill, view.m_agent))
                             : GmSkillGetDescriptionShort(skill);
            const ConstSkill* row = ConstSkillGet(skill);
            // The name gets a buffer of its own because it is nested in the description text as a
            // coded parameter, with its label colour around it.
            CTextBuffer name;
            TextBufferAppend(&name, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"<c=@Label>",
                             TEXT_PARAM_END);
            // A skill without a constant row still gets its line, with the empty name.
            TextBufferAppendId(&name, row ? row->name : UI_TEXT_NONE);
            TextBufferAppend(&name, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"</c>", TEXT_PARAM_END);
            TextBufferAppend(&text, DECK_TEXT_DESCRIPTION, TEXT_PARAM_CODED_1, name.Ptr(),
                             TEXT_PARAM_CODED_2, description, TEXT_PARAM_END);
        } else {
            TextBufferAppendId(&text,
                               DeckIsPvpMap() ? DECK_TEXT_EMPTY_SLOT_PVP : DECK_TEXT_EMPTY_SLOT);
        }
        TextBufferAppend(&text, UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"</c>", TEXT_PARAM_END);
        CtlTextMlSetCoded(textFrame, text.Ptr());
    }
    // New texts change the height: the scrolling view measures again.
    FrameUpdateRect(view.m_frameId);
    FrameInvalidate(view.m_frameId);
}

// Eight rows from the top, slot 0 first, one font height apart: the skill
// image, a square of three lines and a little, at the left, its text a
// quarter line to its right; a row is as high as the taller of the two.
// Returns the height the rows take; places them when asked.
float DeckDescriptionsLayout(const CDeckDescriptions& view, FramePoint size, bool place)
{
    // Worked example with a line of 14: the image side is 3 * 14 + 4 = 46 and the text starts at
    // 46 + 3.5 = 49.5. A width of 300 then leaves 250.5 for the text.
    const float line = DeckLine(view.m_frameId);
    const float side = 3 * line + 4;
    const float textX = side + line / 4;
    // A view narrower than the image column would give a negative width, so it is held at 0.
    const float textWidth = std::max(size.x - textX, 0.0f);
    float used = 0;
    for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        const uint32_t image = FrameGetChild(view.m_frameId, slot);
        const uint32_t text =
            FrameGetChild(view.m_frameId, DECK_DESCRIPTIONS_CHILD_TEXT_FIRST + slot);
        const FramePoint want = DeckMeasure(text, textWidth);
        const float row = std::max(side, want.y);
        // The gap goes before each row but the first, so the returned height has no trailing gap.
        if (slot)
            used += line;
        used += row;
        // Measuring and placing share the arithmetic above and differ only from here on. Keep it
        // so: a height computed in another way would cut off the last row or leave space under it.
        if (!place)
            continue;
        // y grows upward, so this is the row's upper edge and children are set from it downward.
        // With a height of 400, rows of 60 and 46 and a line of 14: slot 0 has used 60 and top
        // 400; slot 1 has used 120 and top 400 - 120 + 46 = 326, its image at y 280.
        const float top = size.y - used + row;
        if (image)
            FrameSetRect(image, FramePoint{0, top - side}, FramePoint{side, side});
        if (text)
            FrameSetRect(text, FramePoint{textX, top - want.y}, FramePoint{textWidth, want.y});
    }
    return used;
}

} // namespace

void CDeckDescriptions::OnCreate(void* /*msg*/)
{
    // Creates the children in pairs for each slot. The child codes must match those that
    // DeckDescriptionsRefresh and DeckDescriptionsLayout look up, as no frame ids are stored.
    for (unsigned slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
        FrameCreate(m_frameId, DECK_DESCRIPTIONS_IMAGE_STYLES, slot, GmCtlSkillImageProc, nullptr,
                    nullptr);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                    DECK_DESCRIPTIONS_CHILD_TEXT_FIRST + slot, CtlTextMlProc, nullptr, nullptr);
    }
    // Each id registered here has a case in DeckBuilderDescriptionsProc; a new one needs both.
    for (uint32_t id : {CHAR_UI_MSG_ATTRIB_ENTRY, CHAR_UI_MSG_SKILL_BAR, CHAR_UI_MSG_TITLE_PROGRESS,
                        PREF_MSG_FLAG_CHANGED})
        FrameRegisterMessage(m_frameId, id);
    // No agent is set yet, so this first pass fills the rows with the empty-slot text until
    // DECK_BUILDER_MSG_SET_AGENT arrives.
    DeckDescriptionsRefresh(*this);
}

void CDeckDescriptions::OnChildNotify(void* msg)
{
    // A click on a description switches to the skill list.
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The images have the slot numbers as codes and fall below the first text code, so clicks on
    // them do not count. Only the preference is written; the skill panel listens for that flag and
    // swaps its children itself.
    if (rec->childCode >= DECK_DESCRIPTIONS_CHILD_TEXT_FIRST &&
        rec->notifyId == CTLTEXTML_NOTIFY_CLICKED && rec->param == 1)
        PrefSetFlag(DECK_BUILDER_PREF_LIST_MODE, 1);
    KeepFromBase();
}

void CDeckDescriptions::OnSize(void* msg)
{
    DeckDescriptionsLayout(*this, FrameRectChangedSize(msg), true);
}

void CDeckDescriptions::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Only the offered width matters for the measuring pass, since wrapping the texts decides the
    // height; the 0 given as height is used for placing alone.
    FrameAnswerMeasureRow(msg, DeckDescriptionsLayout(*this, FramePoint{rec->maxWidth, 0}, false));
    KeepFromBase();
}

int32_t DeckBuilderDescriptionsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case DECK_BUILDER_MSG_SET_AGENT: {
            auto* view = UiCtlInstanceOf<CDeckDescriptions>(hdr);
            // The pointer is the agent number itself. Setting the agent refreshes even if it is
            // the same one.
            view->m_agent = uint32_t(uintptr_t(msg));
            DeckDescriptionsRefresh(*view);
            return 0;
        }
        case CHAR_UI_MSG_ATTRIB_ENTRY:
        case CHAR_UI_MSG_SKILL_BAR: {
            auto* view = UiCtlInstanceOf<CDeckDescriptions>(hdr);
            // These broadcasts arrive for other agents too; the record's first word picks out the
            // shown one and spares a rebuild of all rows.
            if (DeckAbout(msg, view->m_agent))
                DeckDescriptionsRefresh(*view);
            return 0;
        }
        // Not filtered by agent: any title progress rebuilds the texts.
        case CHAR_UI_MSG_TITLE_PROGRESS: {
            auto* view = UiCtlInstanceOf<CDeckDescriptions>(hdr);
            DeckDescriptionsRefresh(*view);
            return 0;
        }
        case PREF_MSG_FLAG_CHANGED: {
            auto* view = UiCtlInstanceOf<CDeckDescriptions>(hdr);
            // The record names the flag that changed. Only the concise-description flag affects
            // the texts; the list mode flag is the panel's business.
            if (DeckAbout(msg, DECK_BUILDER_PREF_CONCISE))
                DeckDescriptionsRefresh(*view);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CDeckDescriptions>(hdr, msg, out);
}

// ---------------------------------------------------------------- attribute panel

namespace {

const uint32_t DECK_ATTRIBS_CHILD_LIST = 0, DECK_ATTRIBS_CHILD_HEADER = 1;

// A header with the attribute list below it, which the header opens and closes. Whether it is open
// is kept only in the preference DECK_BUILDER_PREF_ATTRIBS_OPEN: a click on the header writes the
// flag, and the flag's broadcast shows or hides the list. The agent arrives by
// DECK_BUILDER_MSG_SET_AGENT and is passed on to the list.
class CDeckAttribs : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Used to build the header and to filter broadcasts; with 0 the header has no text.
    uint32_t m_agent = 0;
};

// Writes the free attribute points and the level into the header. It reads both afresh, so the
// caller only needs to know that one of them may have changed.
void DeckAttribsHeader(const CDeckAttribs& panel)
{
    const uint32_t header = FrameGetChild(panel.m_frameId, DECK_ATTRIBS_CHILD_HEADER);
    if (!header)
        return;
    const char16_t* text =
        panel.m_agent ? TextEncode(DECK_TEXT_HEADER, TEXT_PARAM_NUMBER_1,
                                   CharCliAttribGetPointsAvail(panel.m_agent), TEXT_PARAM_NUMBER_2,
                                   CharCliAttribGetLevel(panel.m_agent), TEXT_PARAM_END)
                      : TextEncodeId(UI_TEXT_NONE);
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<char16_t*>(text),
                     nullptr);
}

// Applies the preference to the list. The parent window is invalidated as well, because hiding the
// list changes this panel's height and with it the place of what lies below.
void DeckAttribsShowList(const CDeckAttribs& panel)
{
    DeckShow(FrameGetChild(panel.m_frameId, DECK_ATTRIBS_CHILD_LIST),
             PrefGetFlag(DECK_BUILDER_PREF_ATTRIBS_OPEN) != 0);
    if (const uint32_t window = FrameGetParent(panel.m_frameId))
        FrameInvalidate(window);
}

} // namespace

void CDeckAttribs::OnCreate(void* /*msg*/)
{
    FrameCreate(m_frameId, ATTRIB_LIST_STYLE_NO_TIPS | FRAME_STYLE_PARENT_RELAYOUT,
                DECK_ATTRIBS_CHILD_LIST, AttribListProc, nullptr, nullptr);
    const uint32_t header =
        FrameCreate(m_frameId, 0, DECK_ATTRIBS_CHILD_HEADER, UiCtlGroupHeaderProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_NONE)), nullptr);
    // The header starts from the same preference as the list; without this it could show itself
    // closed above an open list.
    FrameSendMessage(
        header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
        reinterpret_cast<void*>(uintptr_t(PrefGetFlag(DECK_BUILDER_PREF_ATTRIBS_OPEN) != 0)),
        nullptr);
    for (uint32_t id : {CHAR_UI_MSG_ATTRIB_POINTS, CHAR_UI_MSG_ATTRIB_LEVEL, PREF_MSG_FLAG_CHANGED})
        FrameRegisterMessage(m_frameId, id);
    // With no agent yet this clears the header; the points and level appear when the window sends
    // the agent.
    DeckAttribsHeader(*this);
    DeckAttribsShowList(*this);
}

void CDeckAttribs::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // The list is not touched here. It follows through PREF_MSG_FLAG_CHANGED, so a change of the
    // flag from elsewhere takes the same path.
    if (rec->childCode == DECK_ATTRIBS_CHILD_HEADER &&
        rec->notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
        PrefSetFlag(DECK_BUILDER_PREF_ATTRIBS_OPEN, rec->param != 0);
    KeepFromBase();
}

void CDeckAttribs::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const uint32_t header = FrameGetChild(m_frameId, DECK_ATTRIBS_CHILD_HEADER);
    const uint32_t list = FrameGetChild(m_frameId, DECK_ATTRIBS_CHILD_LIST);
    // The header takes its measured height at the top and the list the rest. With a height of 200
    // and a header of 20, the header sits at y 180 and the list fills 0 to 180.
    const float h = DeckMeasure(header, size.x).y;
    FrameSetRect(header, FramePoint{0, size.y - h}, FramePoint{size.x, h});
    if (list)
        FrameSetRect(list, FramePoint{0, 0}, FramePoint{size.x, std::max(size.y - h, 0.0f)});
}

void CDeckAttribs::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // As wide as the wider child and as high as both together. A closed list is hidden and
    // measures 0, so the panel shrinks to its header.
    const FramePoint header =
        DeckMeasure(FrameGetChild(m_frameId, DECK_ATTRIBS_CHILD_HEADER), rec->maxWidth);
    const FramePoint list =
        DeckMeasure(FrameGetChild(m_frameId, DECK_ATTRIBS_CHILD_LIST), rec->maxWidth);
    FrameAnswerMeasure(msg, FramePoint{std::max(header.x, list.x), header.y + list.y});
    KeepFromBase();
}

int32_t DeckBuilderAttribPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case DECK_BUILDER_MSG_SET_AGENT: {
            auto* panel = UiCtlInstanceOf<CDeckAttribs>(hdr);
            panel->m_agent = uint32_t(uintptr_t(msg));
            DeckAttribsHeader(*panel);
            // The agent word is handed on unchanged, in the same form in which it came.
            FrameSendMessage(FrameGetChild(hdr->frameId, DECK_ATTRIBS_CHILD_LIST),
                             ATTRIB_LIST_MSG_SET_AGENT, msg, nullptr);
            return 0;
        }
        case CHAR_UI_MSG_ATTRIB_POINTS:
        case CHAR_UI_MSG_ATTRIB_LEVEL: {
            auto* panel = UiCtlInstanceOf<CDeckAttribs>(hdr);
            // Only the points and level of the shown agent appear in the header, so messages about
            // others are dropped.
            if (DeckAbout(msg, panel->m_agent))
                DeckAttribsHeader(*panel);
            return 0;
        }
        case PREF_MSG_FLAG_CHANGED: {
            auto* panel = UiCtlInstanceOf<CDeckAttribs>(hdr);
            if (DeckAbout(msg, DECK_BUILDER_PREF_ATTRIBS_OPEN))
                DeckAttribsShowList(*panel);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CDeckAttribs>(hdr, msg, out);
}

// ---------------------------------------------------------------- mode toggle

namespace {

// Four 64 x 16 images in a 64 x 64 sheet: at rest, under the pointer,
// pressed, pressed under the pointer.
const uint32_t DECK_TOGGLE_ART = 0x01043F9F;
// The overhang is not part of the measured height: the button asks for 12 and the drawing reaches
// 5 further down, so neighbours are laid out as if it ended at 12.
const float DECK_TOGGLE_WIDTH = 64, DECK_TOGGLE_HEIGHT = 12, DECK_TOGGLE_OVERHANG = 5;
// One image list shared by all toggles. It is filled through UiCtlClassImageLists, and drawing
// skips the art while it is null.
HFrameImageList s_imageList = nullptr;

// Index into the sheet: neither gives 3 - 1 - 2 = 0, hovered 3 - 0 - 2 = 1, pressed 3 - 1 - 0 = 2,
// both 3. The order of the images in the art must stay the same as this.
unsigned DeckToggleImage(bool hovered, bool pressed)
{
    return 3u - (hovered ? 0u : 1u) - (pressed ? 0u : 2u);
}

} // namespace

int32_t DeckBuilderToggleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Runs before the switch, so that messages concerning the shared image list are dealt with
    // first and go no further.
    if (UiCtlClassImageLists(hdr, {{&s_imageList, UiCtlBlendedArt(GR_FORMAT_DXT3, {64, 16},
                                                                  {64, 64}, DECK_TOGGLE_ART, 4)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlBtnProc);
        case FRAME_MSG_DRAW: {
            // The art is the whole face, hanging below the button onto the
            // skill bar's edge; the check box of the plain button stays away.
            const auto* draw = static_cast<const FrameDrawRec*>(msg);
            // Only element 0 is drawn. The other elements also end in the return below and do not
            // reach the base, which is what keeps the plain button's own parts off the face.
            if (draw->element == 0 && s_imageList) {
                FrameRect rect = draw->rect;
                // y grows upward, so lowering the bottom makes the rectangle taller: a button from
                // 0 to 12 is drawn from -5 to 12.
                rect.bottom -= DECK_TOGGLE_OVERHANG;
                FrameSetLayerImage(hdr->frameId, rect, s_imageList,
                                   DeckToggleImage(FrameHasMouseFocus(hdr->frameId),
                                                   CtlBtnGetChecked(hdr->frameId)),
                                   draw->layer, draw->modelOut);
            }
            return 0;
        }
        // Answered without touching the record and without asking the base, so the base button's
        // margins are not applied.
        case FRAME_MSG_GET_MARGINS:
            return 0;
        case FRAME_MSG_MEASURE:
            // The size is fixed; the space offered in the record is not looked at.
            FrameAnswerMeasure(msg, FramePoint{DECK_TOGGLE_WIDTH, DECK_TOGGLE_HEIGHT});
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- skill panel

namespace {

// Shows the agent's skills in one of two modes, chosen by DECK_BUILDER_PREF_LIST_MODE: the skill
// bar with the skill list above it, or the scrolling descriptions. DeckPanelSetAgent and
// DeckPanelOnUi decide when the list must be rebuilt, DeckPanelFill rebuilds it and
// DeckPanelUpdateMode then settles which children are visible, which DeckPanelLayout in turn
// reads. The skill selected in the list is kept per agent in the game context.
class CDeckPanel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_agent = 0;
    // Zeroed at first, and a seed of 0 means no sealed deck. Any other seed makes
    // DeckBuilderGetSkills list the sealed pool for the controlled character instead of its own
    // skills.
    DeckBuilderSealed m_sealed{};
};

uint32_t DeckPanelChild(const CDeckPanel& panel, uint32_t code)
{
    return FrameGetChild(panel.m_frameId, code);
}

// Stores the selected skill in the game context under the panel's current agent, so it outlives
// the window and a switch to another agent. DeckPanelFill reads it back. Nothing is stored when
// the agent has no slot or the list is gone.
void DeckPanelSavePosition(const CDeckPanel& panel)
{
    uint32_t* slot = DeckBuilderGetStateSlot(panel.m_agent);
    const uint32_t list = DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_LIST);
    if (!slot || !list)
        return;
    const GmCtlSkillEntry selected =
        FrameAsk<GmCtlSkillEntry>(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION);
    *slot = selected.skillId;
}

// A missing list counts as empty, so the caller then shows the note.
bool DeckPanelListEmpty(const CDeckPanel& panel)
{
    if (const uint32_t list = DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_LIST))
        return FrameAsk<uint32_t>(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, 1) != 0;
    return true;
}

// Sets the visibility of all children from two facts, the mode flag and whether the list has
// entries. Calling it again without a change gives the same result, so callers may do so freely
// after anything that could alter either.
void DeckPanelUpdateMode(const CDeckPanel& panel)
{
    const bool listMode = PrefGetFlag(DECK_BUILDER_PREF_LIST_MODE) != 0;
    const bool empty = DeckPanelListEmpty(panel);
    DeckShow(DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_BAR), listMode);
    // The list and the note share one place in the layout and exclude each other: in list mode
    // exactly one of the two is shown.
    DeckShow(DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_LIST), listMode && !empty);
    DeckShow(DeckPanelChild(panel, DECK_PANEL_CHILD_NOTE), listMode && empty);
    // This text is created only on a MISSION_MAP_GAME map; elsewhere the child is 0 and DeckShow
    // ignores it.
    DeckShow(DeckPanelChild(panel, DECK_PANEL_CHILD_QUIET), listMode);
    DeckShow(DeckPanelChild(panel, DECK_PANEL_CHILD_VIEW), !listMode);
    // The toggle is checked while the descriptions are shown, the reverse of the flag.
    if (const uint32_t toggle = DeckPanelChild(panel, DECK_PANEL_CHILD_TOGGLE))
        CtlBtnSetChecked(toggle, !listMode);
    // DeckPanelLayout chooses its arrangement by whether the bar is visible, so a change of mode
    // needs a new pass.
    FrameInvalidate(panel.m_frameId);
}

// Rebuilds the list from nothing: clear, add, select the stored skill, then update the mode. The
// agent must be set in the panel before the call, because both the skills and the stored selection
// are looked up by it.
void DeckPanelFill(const CDeckPanel& panel)
{
    const uint32_t list = DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_LIST);
    if (!list)
        return;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    if (panel.m_agent) {
        for (uint32_t skill : DeckBuilderGetSkills(panel.m_agent, panel.m_sealed)) {
            // The entry lives only for this pass of the loop, while the message is being sent.
            const GmCtlSkillEntry entry{skill, 0};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<GmCtlSkillEntry*>(&entry),
                             nullptr);
        }
    }
    // Selecting must come after the adds, as the skill has to be in the list. A stored 0 means
    // nothing was selected.
    if (const uint32_t* slot = DeckBuilderGetStateSlot(panel.m_agent); slot && *slot)
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT,
                         reinterpret_cast<void*>(uintptr_t(*slot)), nullptr);
    // Comes last because it asks the list whether it is empty.
    DeckPanelUpdateMode(panel);
}

void DeckPanelCreate(CDeckPanel* panel)
{
    const uint32_t frame = panel->m_frameId;
    // Only maps of this sealed set read the stored deck. On others the seed stays 0 until a
    // broadcast brings one, so the normal skills are listed.
    if (ConstSealedIsMapSetA(MissionCliGetMapId())) {
        panel->m_sealed.seed = PrefGetValue(DECK_BUILDER_PREF_SEALED_SEED);
        panel->m_sealed.size = PrefGetValue(DECK_BUILDER_PREF_SEALED_SIZE);
        // The flags lie in consecutive preference ids, counted from
        // DECK_BUILDER_PREF_SEALED_FLAG_FIRST.
        for (unsigned i = 0; i < DECK_BUILDER_SEALED_FLAGS; ++i)
            panel->m_sealed.flags[i] = PrefGetFlag(DECK_BUILDER_PREF_SEALED_FLAG_FIRST + i) != 0;
        if (panel->m_sealed.seed)
            CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, TextEncodeId(DECK_TEXT_SEALED));
    }
    FrameCreate(frame, CTLBTN_STYLE_ON_PRESS | CTLBTN_STYLE_CHECKBOX, DECK_PANEL_CHILD_TOGGLE,
                DeckBuilderToggleProc, nullptr, nullptr);
    // Tells the scrolling view which page to create inside itself: the description view.
    CtlViewCreateRec page{0, DeckBuilderDescriptionsProc, nullptr};
    FrameCreate(frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, DECK_PANEL_CHILD_VIEW, UiCtlViewProc, &page,
                nullptr);
    FrameCreate(frame,
                SKILL_BAR_STYLE_SINGLE_ROW | SKILL_SLOT_STYLE_ALWAYS_TIP | FRAME_STYLE_PARENT_QUEUE,
                DECK_PANEL_CHILD_SKILL_BAR, SkillBarProc, nullptr, nullptr);
    const uint32_t list =
        FrameCreate(frame, GM_CTL_SKILL_LIST_STYLE_NO_CARD | FRAME_STYLE_PARENT_QUEUE,
                    DECK_PANEL_CHILD_SKILL_LIST, GmCtlSkillListProc, nullptr, nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, reinterpret_cast<void*>(1),
                     nullptr);
    DeckText(frame, CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_QUEUE,
             DECK_PANEL_CHILD_NOTE, TextEncodeId(DECK_TEXT_NOTE));
    // Created only on a game map. DeckPanelLayout gives it the same rectangle as the skill bar, so
    // it lies over the bar.
    if (MissionCliGetMap() == MISSION_MAP_GAME)
        DeckText(frame, CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_QUEUE,
                 DECK_PANEL_CHILD_QUIET,
                 TextEncodeId(DeckIsPvpMap() ? DECK_TEXT_QUIET_PVP : DECK_TEXT_QUIET));
    // DeckPanelOnUi has a case for each of these ids. An id registered here without one would be
    // dropped there in silence.
    for (uint32_t id :
         {CHAR_UI_MSG_PROF_CHANGED, CHAR_UI_MSG_SKILL_UNLOCKED, CHAR_UI_MSG_SKILL_BAR,
          ACCOUNT_UI_MSG_SKILLS_REPLACED, CHAR_UI_MSG_SKILL_COPY_ADDED, ACCOUNT_UI_MSG_SKILL_SET,
          CHAR_UI_MSG_SKILL_COPY_REMOVED, DECK_BUILDER_UI_MSG_SEALED_ASSIGNED,
          UI_MSG_SKILL_LIST_OPTION, PREF_MSG_FLAG_CHANGED})
        FrameRegisterMessage(frame, id);
    // There is no agent yet, so this leaves the list empty and sets the first visibility.
    DeckPanelFill(*panel);
}

void DeckPanelSetAgent(CDeckPanel* panel, uint32_t agent)
{
    // Must come before m_agent changes: the selection still in the list belongs to the old agent
    // and is stored under it.
    DeckPanelSavePosition(*panel);
    // Only the character and its heroes have skills to list.
    if (!DeckBuilderGetStateSlot(agent)) {
        // An agent of 0 is a normal way to clear the panel and is not logged; only an agent that
        // is neither the character nor one of its heroes is.
        if (agent)
            DeckLog(u"neither the character nor a hero", agent);
        agent = 0;
    }
    // From here on the children and the fill below use the checked agent, which may have been
    // turned into 0 above.
    panel->m_agent = agent;
    const auto word = reinterpret_cast<void*>(uintptr_t(agent));
    FrameSendMessage(DeckPanelChild(*panel, DECK_PANEL_CHILD_VIEW), DECK_BUILDER_MSG_SET_AGENT,
                     word, nullptr);
    FrameSendMessage(DeckPanelChild(*panel, DECK_PANEL_CHILD_SKILL_BAR), SKILL_BAR_MSG_SET_AGENT,
                     word, nullptr);
    if (const uint32_t list = DeckPanelChild(*panel, DECK_PANEL_CHILD_SKILL_LIST)) {
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, word, nullptr);
        // An agent's name is a coded text and nests as one; a plain name
        // goes in as literal text.
        const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
        const char16_t* text =
            name ? TextEncode(UI_TEXT_OWN_SKILLS,
                              TextValidateCoded(name) ? TEXT_PARAM_CODED_1 : TEXT_PARAM_LITERAL_1,
                              name, TEXT_PARAM_END)
                 : TextEncodeId(UI_TEXT_NONE);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_TEXT, const_cast<char16_t*>(text),
                         nullptr);
    }
    // Last, so that the list already knows its agent when the entries are added.
    DeckPanelFill(*panel);
}

// Receives the broadcasts and decides for each whether it concerns the shown agent. Where the
// message names a single skill, one entry is added or removed; the other changes rebuild the list
// or only update the mode.
void DeckPanelOnUi(CDeckPanel* panel, uint32_t msgId, const void* msg)
{
    // What this word means depends on the message: an agent, a skill, a preference flag or a
    // sealed seed. It is 0 when there is no record.
    const uint32_t word = msg ? *static_cast<const uint32_t*>(msg) : 0;
    const uint32_t controlled = CharCliAgentGetControlled();
    const bool hero = DeckIsHero(panel->m_agent);
    switch (msgId) {
        case CHAR_UI_MSG_PROF_CHANGED:
        case ACCOUNT_UI_MSG_SKILLS_REPLACED:
            // A hero's list holds common skills and those of its two professions, so a change of
            // profession gives another list.
            if (hero && word == panel->m_agent)
                DeckPanelFill(*panel);
            return;
        case CHAR_UI_MSG_SKILL_UNLOCKED: // no record
            // With no record to name an agent, the message is taken to be about the controlled
            // character.
            if (panel->m_agent == controlled)
                DeckPanelFill(*panel);
            return;
        case CHAR_UI_MSG_SKILL_BAR:
            // On a PvP map the list is made from the bar and must follow it. Elsewhere the bar
            // does not decide what is listed.
            if (DeckIsPvpMap() && word == panel->m_agent)
                DeckPanelFill(*panel);
            return;
        case CHAR_UI_MSG_SKILL_COPY_ADDED:
        case ACCOUNT_UI_MSG_SKILL_SET: {
            // The character learned a skill ({skill, copy, -1}) or the
            // account unlocked one for the heroes ({skill, 0}).
            const bool mine = msgId == CHAR_UI_MSG_SKILL_COPY_ADDED ? panel->m_agent == controlled : hero;
            // On a PvP map the list mirrors the bar, so a newly learned or unlocked skill does not
            // belong in it.
            if (!msg || !mine || DeckIsPvpMap())
                return;
            const GmCtlSkillEntry entry{DeckBuilderListedSkill(word), 0};
            FrameSendMessage(DeckPanelChild(*panel, DECK_PANEL_CHILD_SKILL_LIST),
                             GM_CTL_SKILL_LIST_MSG_ADD, const_cast<GmCtlSkillEntry*>(&entry),
                             nullptr);
            // The first skill added to an empty list must replace the note with the list.
            DeckPanelUpdateMode(*panel);
            return;
        }
        case CHAR_UI_MSG_SKILL_COPY_REMOVED: // {skill, copy}
            if (!msg || panel->m_agent != controlled)
                return;
            // The id is translated in the same way as when it was added. On a map with PvP
            // variants the untranslated id would not match the entry.
            FrameSendMessage(
                DeckPanelChild(*panel, DECK_PANEL_CHILD_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_REMOVE,
                reinterpret_cast<void*>(uintptr_t(DeckBuilderListedSkill(word))), nullptr);
            // Taking out the last entry brings the note back.
            DeckPanelUpdateMode(*panel);
            return;
        case DECK_BUILDER_UI_MSG_SEALED_ASSIGNED:
            // The broadcast carries only the seed. The size becomes the standard one and the five
            // flags are all set, while showAll keeps the viewer's present choice.
            panel->m_sealed =
                DeckBuilderSealed{word, SEALED_DECK_SIZE, {1, 1, 1, 1, 1}, panel->m_sealed.showAll};
            DeckPanelFill(*panel);
            return;
        case UI_MSG_SKILL_LIST_OPTION:
            if (msg) {
                // Layout of the record in words: 0 seed, 1 size, 2 to 6 the flags, 7 showAll. The
                // last index is fixed, so it fits only while DECK_BUILDER_SEALED_FLAGS is 5.
                const auto* words = static_cast<const uint32_t*>(msg);
                panel->m_sealed.seed = words[0];
                panel->m_sealed.size = words[1];
                std::copy(words + 2, words + 2 + DECK_BUILDER_SEALED_FLAGS, panel->m_sealed.flags);
                panel->m_sealed.showAll = words[7];
                DeckPanelFill(*panel);
            }
            return;
        case PREF_MSG_FLAG_CHANGED:
            if (word == DECK_BUILDER_PREF_LIST_MODE)
                DeckPanelUpdateMode(*panel);
            return;
        default:
            return;
    }
}

void DeckPanelLayout(const CDeckPanel& panel, FramePoint size)
{
    const uint32_t bar = DeckPanelChild(panel, DECK_PANEL_CHILD_SKILL_BAR);
    const uint32_t toggle = DeckPanelChild(panel, DECK_PANEL_CHILD_TOGGLE);
    const FramePoint toggleSize = DeckMeasure(toggle, size.x);
    // The bar is shown in list mode only, so its visibility tells the mode; DeckPanelUpdateMode
    // must have run before.
    if (bar && FrameIsShown(bar)) {
        // The bar may take at most half the height, so the list keeps some room in a low window.
        const FramePoint want = FrameMeasure(bar, FramePoint{size.x, size.y / 2});
        const FramePoint barSize{std::min(want.x, size.x), std::min(want.y, size.y / 2)};
        const FramePoint at{(size.x - barSize.x) / 2, 0};
        FrameSetRect(bar, at, barSize);
        if (const uint32_t quiet = DeckPanelChild(panel, DECK_PANEL_CHILD_QUIET))
            FrameSetRect(quiet, at, barSize);
        if (toggle)
            FrameSetRect(toggle, FramePoint{(size.x - toggleSize.x) / 2, barSize.y}, toggleSize);
        // With a panel of 400 by 500, a bar 60 high and a toggle 12 high: the bar fills 0 to 60,
        // the toggle sits at y 60, and the list starts at 60 + 12 + 2 = 74 with a height of 426.
        const float listBottom = barSize.y + toggleSize.y + 2;
        const FramePoint listSize{size.x, std::max(size.y - listBottom, 0.0f)};
        // The note gets the list's rectangle, since it stands in its place when there are no
        // skills.
        for (uint32_t code : {DECK_PANEL_CHILD_SKILL_LIST, DECK_PANEL_CHILD_NOTE})
            if (const uint32_t child = DeckPanelChild(panel, code))
                FrameSetRect(child, FramePoint{0, listBottom}, listSize);
    } else {
        // In description mode the toggle moves to the top edge and the view fills the space below
        // it. With a height of 500 and a toggle of 12, the toggle sits at y 488 and the view is
        // 500 - 12 - 4 = 484 high.
        if (toggle)
            FrameSetRect(toggle, FramePoint{(size.x - toggleSize.x) / 2, size.y - toggleSize.y},
                         toggleSize);
        if (const uint32_t view = DeckPanelChild(panel, DECK_PANEL_CHILD_VIEW))
            FrameSetRect(view, FramePoint{0, 0},
                         FramePoint{size.x, std::max(size.y - toggleSize.y - 4, 0.0f)});
    }
}

} // namespace

void CDeckPanel::OnCreate(void* /*msg*/)
{
    DeckPanelCreate(this);
}

void CDeckPanel::OnDestroy()
{
    // The last chance to keep the selection; it is read from the list child, which must still be
    // there to answer.
    DeckPanelSavePosition(*this);
}

void CDeckPanel::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == DECK_PANEL_CHILD_TOGGLE && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        // The mode is applied at once. If the flag's broadcast then applies it a second time,
        // nothing changes.
        PrefSetFlag(DECK_BUILDER_PREF_LIST_MODE, !PrefGetFlag(DECK_BUILDER_PREF_LIST_MODE));
        DeckPanelUpdateMode(*this);
    } else if (rec->childCode == DECK_PANEL_CHILD_SKILL_LIST) {
        // The list asks its parent two things about a drag and waits for the answer in rec->data.
        // The first is the size of the dragged icon, taken from the bar so that it matches the
        // slots; the second is whether dragging is allowed, which it is in an outpost only.
        if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE && rec->data)
            FrameSendMessage(DeckPanelChild(*this, DECK_PANEL_CHILD_SKILL_BAR),
                             SKILL_BAR_MSG_GET_ICON_DIMS, nullptr,
                             reinterpret_cast<FramePoint*>(rec->data));
        else if (rec->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW && rec->data)
            *reinterpret_cast<uint32_t*>(rec->data) = DeckInOutpost() ? 1 : 0;
    }
    KeepFromBase();
}

void CDeckPanel::OnSize(void* msg)
{
    DeckPanelLayout(*this, FrameRectChangedSize(msg));
}

int32_t DeckBuilderDeckPanelProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case DECK_BUILDER_MSG_SET_AGENT: {
            auto* panel = UiCtlInstanceOf<CDeckPanel>(hdr);
            DeckPanelSetAgent(panel, uint32_t(uintptr_t(msg)));
            return 0;
        }
        default:
            // The whole range of UI broadcasts ends here and does not reach the base class.
            // DeckPanelOnUi ignores the ids it does not know.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                DeckPanelOnUi(UiCtlInstanceOf<CDeckPanel>(hdr), hdr->msgId, msg);
                return 0;
            }
            break;
    }
    return UiCtlBoundProc<CDeckPanel>(hdr, msg, out);
}

// ---------------------------------------------------------------- window

namespace {

// The window that ties the parts together. Its agent comes from the creation parameter, the roster
// or DECK_BUILDER_MSG_SET_AGENT, and each way leads through DeckSetAgent, which updates the
// panels, the template menu, the profession list and the title, then broadcasts the new agent.
// Choosing a profession only sends a request; the list is refilled when the profession messages
// for the agent come back.
class CDeckBuilder : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Written through DeckSetAgent alone, so that the children do not fall out of step with it.
    uint32_t m_agent = 0;
};

uint32_t DeckChild(const CDeckBuilder& deck, uint32_t code)
{
    return FrameGetChild(deck.m_frameId, code);
}

void DeckFillProfessions(const CDeckBuilder& deck)
{
    const uint32_t list = DeckChild(deck, DECK_BUILDER_CHILD_PROFESSIONS);
    if (!list)
        return;
    // Cleared before the agent is tested, so the list of a former agent does not stay behind when
    // there is none.
    CtlDropListClear(list);
    if (!deck.m_agent)
        return;
    const uint32_t primary = CharCliAgentGetProfPrimary(deck.m_agent);
    const uint32_t secondary = CharCliAgentGetProfSecondary(deck.m_agent);
    const std::vector<uint32_t> professions = DeckBuilderGetProfessions(deck.m_agent);
    // A hero's profession names take the word forms of its gender: the
    // value after its two appearance words is set for a female hero.
    uint32_t gender = 0;
    // Only heroes get a gender form. For the character the value stays 0 and nothing is appended
    // to the names below.
    if (const CharCliHeroActive* active = CharCliHeroGetByAgent(deck.m_agent)) {
        if (const CharCliHeroData* data = CharCliHeroGetById(active->hero))
            gender = data->values[DECK_HERO_VALUE_GENDER] ? UI_TEXT_FEMININE : UI_TEXT_MASCULINE;
        else
            DeckLog(u"a hero missing from the hero pool", deck.m_agent);
    }
    // Marks that no entry matched the secondary profession; the selection is then left alone.
    uint32_t selected = ~0u;
    for (uint32_t n : professions) {
        const char16_t* text;
        // Entry 0 stands for no secondary profession and shows the primary alone. The other
        // entries show the pair of primary and secondary.
        if (n == 0)
            text = primary && primary < CHAR_PROFESSIONS
                       ? TextEncodeId(ConstCharGetProfessionText(primary))
                       : TextEncodeId(UI_TEXT_NONE);
        else
            text = TextEncode(
                DECK_TEXT_PROF_PAIR, TEXT_PARAM_CODED_1,
                TextEncodeId(ConstCharGetProfessionText(primary < CHAR_PROFESSIONS ? primary : 0)),
                TEXT_PARAM_CODED_2, TextEncodeId(ConstCharGetProfessionText(n)), TEXT_PARAM_END);
        if (gender)
            text = TextEncodeAppendId(text, gender);
        // Read before the item is added, so the count is the index the item is about to get: with
        // two items in the list, the next one is number 2.
        if (n == secondary)
            selected = CtlDropListGetCount(list);
        // The profession number goes along as item data. OnChildNotify reads it back, because an
        // item's index is not its profession.
        CtlDropListAddItem(list, text, n);
    }
    // If this selection is reported back as a notification, OnChildNotify finds it equal to the
    // current secondary and sends no request.
    if (selected != ~0u)
        CtlDropListSetSelection(list, selected);
    // With a single entry there is nothing to choose, and outside an outpost the profession is
    // shown but cannot be changed.
    FrameEnable(list, DeckInOutpost() && professions.size() > 1);
}

void DeckSetTitle(const CDeckBuilder& deck)
{
    const uint32_t roster = DeckChild(deck, DECK_BUILDER_CHILD_ROSTER);
    const char16_t* title = TextEncodeId(DeckIsPvpMap() ? DECK_TEXT_TITLE_PVP : DECK_TEXT_TITLE);
    // The agent's name is added only while the roster is shown, that is when the window can switch
    // between agents. A PvP map has no roster and keeps the plain title.
    if (deck.m_agent && roster && FrameIsShown(roster)) {
        const char16_t* name = CharCliAgentGetName(deck.m_agent);
        // A coded name is nested as coded text, any other goes in as literal text; the wrong kind
        // of parameter would not show the name properly.
        const bool coded = name && TextValidateCoded(name);
        title = TextEncode(UI_TEXT_TITLE_AGENT, TEXT_PARAM_CODED_1, title,
                           coded ? TEXT_PARAM_CODED_2 : TEXT_PARAM_LITERAL_2, name ? name : u"",
                           TEXT_PARAM_END);
    }
    FrameSetTitle(deck.m_frameId, title);
}

void DeckSetAgent(CDeckBuilder* deck, uint32_t agent)
{
    // Nothing is sent when the agent stays the same, which also ends any echo, for instance from a
    // roster reporting the selection it was just given.
    if (!UiCtlChange(&deck->m_agent, agent))
        return;
    const auto word = reinterpret_cast<void*>(uintptr_t(agent));
    for (uint32_t code : {DECK_BUILDER_CHILD_ATTRIBS, DECK_BUILDER_CHILD_DECK})
        FrameSendMessage(DeckChild(*deck, code), DECK_BUILDER_MSG_SET_AGENT, word, nullptr);
    FrameSendMessage(DeckChild(*deck, DECK_BUILDER_CHILD_STORAGE),
                     TEMPLATES_STORAGE_MENU_MSG_SET_AGENT, word, nullptr);
    DeckFillProfessions(*deck);
    DeckSetTitle(*deck);
    // Sent after the window's own children are up to date, so a listener that asks the window back
    // gets the new agent.
    FrameBroadcastMessage(DECK_BUILDER_UI_MSG_AGENT, &agent, nullptr);
}

void DeckCreate(CDeckBuilder* deck, uint32_t initial)
{
    const uint32_t frame = deck->m_frameId;
    const bool pvp = DeckIsPvpMap();
    FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, DECK_BUILDER_CHILD_ATTRIBS,
                DeckBuilderAttribPanelProc, nullptr, nullptr);
    FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, DECK_BUILDER_CHILD_PROFESSIONS, UiCtlDropListProc,
                nullptr, nullptr);
    const uint32_t label =
        DeckText(frame, 0, DECK_BUILDER_CHILD_LABEL, TextEncodeId(DECK_TEXT_LABEL));
    CtlTextSetColor(label, UI_COLOR_LABEL);
    FrameSetTextStyle(label, 8);
    if (!pvp) {
        const uint32_t roster =
            FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, DECK_BUILDER_CHILD_ROSTER, PosseRosterProc,
                        nullptr, nullptr);
        // The roster takes a pointer to the agent, unlike the messages that carry the number in
        // the pointer itself.
        if (roster && initial)
            FrameSendMessage(roster, POSSE_ROSTER_MSG_SELECT, &initial, nullptr);
    }
    FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, DECK_BUILDER_CHILD_DECK, DeckBuilderDeckPanelProc,
                nullptr, nullptr);
    const uint32_t storage =
        FrameCreate(frame, FRAME_STYLE_PARENT_QUEUE, DECK_BUILDER_CHILD_STORAGE,
                    TemplatesStorageMenuProc, nullptr, u"SkillTemplates");
    FrameSendMessage(storage, TEMPLATES_STORAGE_MENU_MSG_SET_TYPE,
                     reinterpret_cast<void*>(uintptr_t(ACCOUNT_TEMPLATE_TYPE_SKILL)), nullptr);
    // On a PvP map these children exist but are hidden, so later lookups by code still succeed
    // while the layout gives them no room.
    for (uint32_t code : {DECK_BUILDER_CHILD_ATTRIBS, DECK_BUILDER_CHILD_PROFESSIONS,
                          DECK_BUILDER_CHILD_LABEL, DECK_BUILDER_CHILD_STORAGE})
        DeckShow(DeckChild(*deck, code), !pvp);
    if (!pvp)
        PrefSetFlag(49, 0);
    // All three are answered in DeckBuilderProc: the first two refill the profession list, the
    // last reports the window's agent.
    for (uint32_t id :
         {CHAR_UI_MSG_PROF_UNLOCKED, CHAR_UI_MSG_PROF_CHANGED, DECK_BUILDER_UI_MSG_QUERY_AGENT})
        FrameRegisterMessage(frame, id);
    // A skill dragged off a skill bar onto the window leaves the bar.
    FrameSetMouseFlags(frame, FRAME_MOUSE_DROP, 0);
    // The roster's selection wins over the requested agent if it is the character or a hero. When
    // neither has a state slot, as with an initial agent of 0, the controlled character is used.
    uint32_t agent = initial;
    if (const uint32_t roster = DeckChild(*deck, DECK_BUILDER_CHILD_ROSTER)) {
        const uint32_t selected = FrameAsk<uint32_t>(roster, POSSE_ROSTER_MSG_GET_SELECTED);
        if (DeckBuilderGetStateSlot(selected))
            agent = selected;
    }
    if (!DeckBuilderGetStateSlot(agent))
        agent = CharCliAgentGetControlled();
    DeckSetAgent(deck, agent);
    // DeckSetAgent returns early when the agent is already the current one, so the title is set
    // here in any case.
    DeckSetTitle(*deck);
}

// From the top: the roster and a gap, the row of the template menu, the
// label and the profession list, the attribute panel, then the skill panel.
void DeckLayout(const CDeckBuilder& deck, FramePoint size)
{
    // The running upper edge of the free space; y grows upward and it only goes down. With a
    // height of 600, a roster of 50, a row of 20 and attributes of 100: 550, 547 after the gap,
    // 527, 427, 421, and the skill panel gets 0 to 421.
    float top = size.y;
    if (const uint32_t roster = DeckChild(deck, DECK_BUILDER_CHILD_ROSTER);
        roster && FrameIsShown(roster)) {
        const FramePoint want = FrameMeasure(roster, FramePoint{size.x, 0});
        top -= want.y;
        FrameSetRect(roster, FramePoint{0, top}, FramePoint{size.x, want.y});
        top -= DECK_GAP_ROSTER;
    }
    const uint32_t label = DeckChild(deck, DECK_BUILDER_CHILD_LABEL);
    const uint32_t list = DeckChild(deck, DECK_BUILDER_CHILD_PROFESSIONS);
    // The label stands for the whole row, since DeckCreate shows and hides the template menu,
    // label, profession list and attribute panel together.
    if (label && FrameIsShown(label)) {
        const uint32_t storage = DeckChild(deck, DECK_BUILDER_CHILD_STORAGE);
        const FramePoint storageSize = storage ? DeckMeasure(storage, size.x) : FramePoint{0, 0};
        const FramePoint labelSize = DeckMeasure(label, size.x);
        const FramePoint listSize = DeckMeasure(list, size.x);
        // The row is as high as its tallest child and the others are centred in it: a label of 14
        // in a row of 20 is raised by 3.
        const float h = std::max({storageSize.y, labelSize.y, listSize.y});
        top -= h;
        if (storage)
            FrameSetRect(storage, FramePoint{1, top + (h - storageSize.y) / 2}, storageSize);
        // With a template menu 24 wide and a label of 60, the label starts at 1 + 24 + 10 = 35 and
        // the list at 35 + 60 + 5 = 100. A window of 400 then leaves the list 300.
        const float x = 1 + storageSize.x + DECK_GAP_LABEL;
        FrameSetRect(label, FramePoint{x, top + (h - labelSize.y) / 2}, labelSize);
        const float listX = x + labelSize.x + DECK_GAP_LIST;
        if (list)
            FrameSetRect(list, FramePoint{listX, top + (h - listSize.y) / 2},
                         FramePoint{std::max(size.x - listX, 0.0f), listSize.y});
    }
    if (const uint32_t attribs = DeckChild(deck, DECK_BUILDER_CHILD_ATTRIBS);
        attribs && FrameIsShown(attribs)) {
        const FramePoint want = FrameMeasure(attribs, FramePoint{size.x, 0});
        top -= want.y;
        FrameSetRect(attribs, FramePoint{0, top}, FramePoint{size.x, want.y});
        top -= DECK_GAP_ATTRIBS;
    }
    // Whatever is left goes to the skill panel, and a window too low for the rest gives it a
    // height of 0 rather than a negative one.
    if (const uint32_t panel = DeckChild(deck, DECK_BUILDER_CHILD_DECK))
        FrameSetRect(panel, FramePoint{0, 0}, FramePoint{size.x, std::max(top, 0.0f)});
}

} // namespace

// Whether a skill of a sealed pool is listed for a character with these professions.
bool DeckBuilderSealedShows(uint32_t skill, unsigned poolCount, bool showAll, uint32_t primary,
                            uint32_t secondary)
{
    // Showing everything works only up to the limit; with a larger pool the request is ignored and
    // the filter below applies.
    if (showAll && poolCount <= DECK_BUILDER_SHOW_ALL_MAX)
        return true;
    const ConstSkill* row = ConstSkillGet(skill);
    if (!row)
        return false;
    if (row->profession == 0 || row->profession == primary)
        return true;
    // Elite skills are usable from the primary profession only, so those of the secondary are left
    // out.
    return row->profession == secondary && !(row->flags & SKILL_FLAG_ELITE);
}

// The id under which a skill appears in the lists: its PvP variant on maps that use those, else
// the skill itself. Whatever adds to or removes from the list must go through here.
uint32_t DeckBuilderListedSkill(uint32_t skill)
{
    if (!GmMapUsesPvpSkills())
        return skill;
    const ConstSkill* row = ConstSkillGet(skill);
    // SKILLS, one past the last valid id, marks a row without a variant. A row that is itself a
    // variant is kept, so one that already sits on the bar is not translated again.
    if (row && row->variantSkill != SKILLS && !(row->flags & SKILL_FLAG_VARIANT))
        return row->variantSkill;
    return skill;
}

// The skills to list for an agent, from the first source that fits: on a PvP map its bar, for the
// character its sealed pool if there is a seed, else its own learned skills, and for a hero what
// the account has unlocked. An agent of another kind gets an empty list.
std::vector<uint32_t> DeckBuilderGetSkills(uint32_t agent, const DeckBuilderSealed& sealed)
{
    std::vector<uint32_t> skills;
    if (!agent)
        return skills;
    const uint32_t controlled = CharCliAgentGetControlled();
    const bool hero = DeckIsHero(agent);
    if (agent != controlled && !hero) {
        DeckLog(u"neither the character nor a hero", agent);
        return skills;
    }
    const uint32_t primary = CharCliAgentGetProfPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfSecondary(agent);
    if (DeckIsPvpMap()) {
        // Goes from the last slot to the first and leaves out empty slots, whose skill is 0.
        for (unsigned slot = SKILL_BAR_SLOTS; slot-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
            if (skill)
                DeckAdd(&skills, skill);
        }
    } else if (agent == controlled && sealed.seed) {
        TArray<uint32_t> pool;
        ConstSealedDeckBuild(&pool, sealed.seed, sealed.size, SEALED_DECK_ALL, false);
        // The filter gets the size of the whole pool, not of what has been listed so far, so its
        // show-all limit gives the same answer for each skill.
        for (unsigned i = 0; i < pool.Count(); ++i)
            if (DeckBuilderSealedShows(pool[i], pool.Count(), sealed.showAll != 0, primary,
                                       secondary))
                DeckAdd(&skills, pool[i]);
    } else if (agent == controlled) {
        uint32_t cursor = 0, skill = 0, copies = 0;
        // The enumeration keeps its place in cursor, which must start at 0. A skill held in
        // several copies is listed once for each.
        while (CharCliSkillInvEnum(&cursor, &skill, &copies))
            DeckAdd(&skills, skill, copies);
    } else {
        const CBitArray* unlocked = nullptr;
        AccountCliGetUnlockState(&unlocked);
        if (!unlocked)
            return skills;
        // The bit array may be shorter or longer than the skill table: 100 words hold 3200 bits,
        // and the loop stops at the smaller of that and SKILLS. It starts at 1 because 0 means no
        // skill.
        const unsigned bits = unlocked->Words() * 32;
        for (unsigned skill = 1; skill < bits && skill < SKILLS; ++skill) {
            if (!unlocked->Test(skill))
                continue;
            const ConstSkill* row = ConstSkillGet(skill);
            if (!row)
                continue;
            // Profession 0 marks common skills, which a hero may use whatever its professions are.
            if (row->profession != 0 && row->profession != primary && row->profession != secondary)
                continue;
            // Skills tied to a title and those with a hiding flag are not offered to heroes, even
            // when the account has them unlocked.
            if (row->title != CONST_TITLE_NONE ||
                (row->flags & (DECK_SKILL_FLAG_HIDDEN_A | DECK_SKILL_FLAG_HIDDEN_B)))
                continue;
            DeckAdd(&skills, skill);
        }
    }
    return skills;
}

// The entries for the profession list, in rising order: the current secondary and each unlocked
// profession other than the primary.
std::vector<uint32_t> DeckBuilderGetProfessions(uint32_t agent)
{
    std::vector<uint32_t> professions;
    if (!agent)
        return professions;
    const uint32_t primary = CharCliAgentGetProfPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfSecondary(agent);
    const uint32_t unlocked =
        DeckIsHero(agent) ? DECK_PROF_ALL : CharCliAgentGetProfUnlocked(agent);
    // The server's word: a secondary equal to the primary is listed once.
    if (primary == secondary && primary != 0)
        DeckLog(u"primary and secondary profession are the same", agent);
    // The secondary is listed even if its unlock bit is missing, so the current state can be
    // shown; 0 appears only while there is no secondary. With primary 1 and professions 1, 3 and 4
    // unlocked, a secondary of 3 gives 3, 4 and a secondary of 0 gives 0, 3, 4.
    for (uint32_t n = 0; n < CHAR_PROFESSIONS; ++n)
        if (n == secondary || (n != 0 && n != primary && (unlocked & (1u << n))))
            professions.push_back(n);
    return professions;
}

// Where the selected skill of an agent is kept between openings of the window. Null for agents
// other than the character and its heroes, and the callers also use that as the test for whether
// an agent may be shown at all. The pointer leads into the game context and must not be kept
// beyond it.
uint32_t* DeckBuilderGetStateSlot(uint32_t agent)
{
    if (!agent || !GmContextExists())
        return nullptr;
    GmContext* context = GmContextGet();
    if (agent == CharCliAgentGetControlled())
        return &context->ownDeckState;
    // A hero's state is found by its position in the enumeration, so slot and cursor advance
    // together and the search ends with the first missing hero.
    unsigned cursor = 0;
    for (unsigned slot = 0; slot < GM_HERO_SLOTS; ++slot) {
        const CharCliHeroActive* hero = CharCliHeroEnum(&cursor);
        if (!hero)
            break;
        if (hero->agent == agent)
            return &context->heroDeckStates[slot];
    }
    return nullptr;
}

void CDeckBuilder::OnCreate(void* msg)
{
    const auto* agent = FrameCreateParam<uint32_t>(msg);
    // The parameter is optional; without it the agent is 0 and DeckCreate falls back to the
    // roster's choice or the controlled character.
    DeckCreate(this, agent ? *agent : 0);
}

void CDeckBuilder::OnDestroy()
{
    // An agent of 0 tells the listeners that the deck builder shows nobody any more.
    uint32_t none = 0;
    FrameBroadcastMessage(DECK_BUILDER_UI_MSG_AGENT, &none, nullptr);
}

void CDeckBuilder::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == DECK_BUILDER_CHILD_ROSTER &&
        rec->notifyId == POSSE_ROSTER_NOTIFY_SELECTED) {
        DeckSetAgent(this, uint32_t(rec->param));
    } else if (rec->childCode == DECK_BUILDER_CHILD_PROFESSIONS &&
               rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
        const uint32_t list = DeckChild(*this, DECK_BUILDER_CHILD_PROFESSIONS);
        const uint32_t profession = CtlDropListGetItemData(list, uint32_t(rec->param));
        // Filling the list also sets its selection, so only a real difference is sent on as a
        // request. The shown list is not changed here but when CHAR_UI_MSG_PROF_CHANGED arrives.
        if (profession != CharCliAgentGetProfSecondary(m_agent))
            CharCliSetProfSecondary(m_agent, profession);
    }
    KeepFromBase();
}

void CDeckBuilder::OnSize(void* msg)
{
    DeckLayout(*this, FrameRectChangedSize(msg));
}

void CDeckBuilder::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Takes all the space offered but asks for at least 420 by 560: an offer of 300 by 800 is
    // answered with 420 by 800.
    FrameAnswerMeasure(
        msg, FramePoint{std::max(rec->maxWidth, 420.0f), std::max(rec->maxHeight, 560.0f)});
    KeepFromBase();
}

int32_t DeckBuilderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case DECK_BUILDER_MSG_SET_AGENT: {
            auto* deck = UiCtlInstanceOf<CDeckBuilder>(hdr);
            DeckSetAgent(deck, uint32_t(uintptr_t(msg)));
            return 0;
        }
        case DECK_BUILDER_UI_MSG_QUERY_AGENT: {
            auto* deck = UiCtlInstanceOf<CDeckBuilder>(hdr);
            // A window being destroyed stays silent and leaves the asker's value as it was, so the
            // asker should set a default first.
            if (out && !FrameIsDestroying(deck->m_frameId))
                *static_cast<uint32_t*>(out) = deck->m_agent;
            return 0;
        }
        case CHAR_UI_MSG_PROF_UNLOCKED:
        case CHAR_UI_MSG_PROF_CHANGED: {
            auto* deck = UiCtlInstanceOf<CDeckBuilder>(hdr);
            // The unlocked professions and the current pair both shape the list, so either message
            // refills it, but only for the shown agent.
            if (DeckAbout(msg, deck->m_agent))
                DeckFillProfessions(*deck);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragRec*>(msg);
            // Applies only to a skill dragged from a bar slot, as one from the skill list carries
            // GM_CTL_SKILL_DRAG_NO_SLOT. In other cases the result is left untouched, so the
            // window claims nothing.
            if (drag && drag->result && drag->kind == MOUSE_OP_DRAG_SKILL && drag->data &&
                static_cast<const GmCtlSkillDragData*>(drag->data)->hotKeyIndex !=
                    GM_CTL_SKILL_DRAG_NO_SLOT &&
                DeckInOutpost())
                *drag->result = DECK_DROP_TAKE_AWAY;
            return 0;
        }
        case FRAME_MSG_DROP:
            // The bar the skill came from empties its slot at the drag's end.
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CDeckBuilder>(hdr, msg, out);
}
