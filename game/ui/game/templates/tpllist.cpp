// The template list, the summary panel, the template tooltip and the wait
// panel.
#include "game/ui/game/templates/tpllist.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/const/constattrib.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tplshared.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/char/charcliprof.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shows the folders and templates of one type as a sorted list, one entry window per row. The
// list's procedure takes the type, agent and commands. A rescan makes the store read the type
// again, then a fill enumerates the current folder, builds and sorts the keys and creates the
// rows. Each row owns its key, and the sort handler asks the rows for their keys by message, so a
// key must be up to date before its row is sorted. Presses travel from row to list to the owning
// window, whose handler may destroy the list, so nothing may use the object after such a
// notification.
const uint32_t TPLLIST_UI_TEMPLATE_CHANGED = ACCOUNT_UI_MSG_TEMPLATE_CHANGED;
const uint32_t TPLLIST_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const float TPLLIST_ENTRY_HEIGHT = 20, TPLLIST_ENTRY_INSET = 20, TPLLIST_LABEL_HEIGHT = 20;
const float TPLLIST_FADE_SECONDS = 0.25f;

// Entry messages.
const uint32_t TPLLIST_ENTRY_MSG_GET_INFO = 72; // out: const TpllistEntryKey*
const uint32_t TPLLIST_ENTRY_MSG_SET_AGENT = 73;
const uint32_t TPLLIST_ENTRY_NOTIFY_CLICK = 7;
const uint32_t TPLLIST_ENTRY_NOTIFY_DOUBLE = 8;
const uint32_t TPLLIST_ENTRY_CHILD_HIGHLIGHT = 0, TPLLIST_ENTRY_CHILD_TEXT = 1;
// The entries' icons, 16 x 16 in a 64 x 16 piece of art: a folder, "..", a
// template.
const uint32_t TPLLIST_ART_ICONS = 0x7b113;
const unsigned TPLLIST_ICON_FOLDER = 0, TPLLIST_ICON_UP = 1, TPLLIST_ICON_TEMPLATE = 2;
const float TPLLIST_ICON_SIZE = 16, TPLLIST_ICON_LEFT = 2;
// Shared by the entries and handed to UiCtlClassImageLists in TemplatesListEntryProc;
// OnBuildContent draws no icon while it is null.
HFrameImageList s_entryIcons = nullptr;

// For messages whose pointer argument is itself the number: the pointer is never followed, and its
// low 32 bits are the value.
uint32_t TpllistValue(void* msg)
{
    return uint32_t(uintptr_t(msg));
}

// Reads a stored template of either type; false with the error.
bool TpllistRead(uint32_t templateId, AccountTemplateDataSkill* skill,
                 AccountTemplateDataEquip* equip, unsigned* error)
{
    *skill = {};
    *equip = {};
    // Both records were cleared above, so the one that does not match the type stays empty. A type
    // other than skill is read as equipment.
    return AccountCliTemplateGetType(templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL
               ? AccountCliTemplateGetSkill(templateId, skill, error)
               : AccountCliTemplateGetEquip(templateId, equip, error);
}

//============================================================================
// List entries

// What an entry shows and how it sorts.
struct TpllistEntryKey
{
    bool isTemplate = false;
    uint32_t id = 0; // folder id (0 the ".." entry) or template id
    // 0 means that no agent is bound; no template is then marked as an error.
    uint32_t agent = 0;
    // Set for a template that cannot be read as well as for one the agent cannot take; always
    // false for folders.
    bool error = false;
    std::u16string text;
};

// An entry's create record; `known` (may be null) holds the entry's text
// and error flag worked out already (a fill sorts by them first).
struct TpllistEntryCreate
{
    // The code packs kind and id as TemplatesListCode does: 2 x id, plus 1 for a template.
    uint32_t code;
    uint32_t agent;
    const TpllistEntryKey* known;
};

// Works the flag out afresh from the store, without looking at the flag held in the key. This
// reads the whole template, which is why a fill hands its result on through `known`.
bool TpllistEntryComputeError(const TpllistEntryKey& e)
{
    // Folders have nothing to check, and without an agent there is nothing to check against.
    if (!e.isTemplate || !e.agent)
        return false;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (!TpllistRead(e.id, &skill, &equip, &error))
        return true;
    // The type picks the record that TpllistRead filled; checking the other one would test an
    // empty template.
    return AccountCliTemplateGetType(e.id) == ACCOUNT_TEMPLATE_TYPE_SKILL
               ? !TemplatesSkillsCanApply(e.agent, skill, nullptr)
               : !TemplatesEquipmentCanApply(e.agent, equip, nullptr, nullptr);
}

// What an entry shows and whether its template fits the agent.
void TpllistEntryInit(TpllistEntryKey* e, uint32_t code, uint32_t agent)
{
    // The low bit is the kind and the rest the id: code 11 is template 5, code 10 is folder 5 and
    // code 0 is the ".." entry.
    e->isTemplate = code & 1;
    e->id = code >> 1;
    e->agent = agent;
    if (e->isTemplate) {
        e->text = AccountCliTemplateGetName(e->id);
    } else if (!e->id) {
        e->text = u"..";
    } else {
        const std::u16string path = AccountCliTemplateDirGetPath(e->id);
        // Only the last part of the path is shown: "A\B" gives "B", and a path without a backslash
        // is kept whole.
        const size_t slash = path.rfind(u'\\');
        e->text = slash == std::u16string::npos ? path : path.substr(slash + 1);
    }
    // Comes last because the check reads the kind, id and agent set above.
    e->error = TpllistEntryComputeError(*e);
}

// Whether entry a belongs after entry b: folders before templates, ".."
// first, templates that fit before those that do not, then the names in
// natural order.
bool TpllistAfter(const TpllistEntryKey& a, const TpllistEntryKey& b)
{
    // When the kinds differ, a belongs after b exactly when a is the template.
    if (a.isTemplate != b.isTemplate)
        return a.isTemplate;
    // With ".." on either side, a goes after b only if b is ".." and a is not. Two ".." keys
    // compare as equal.
    if (!a.isTemplate && (!a.id || !b.id))
        return a.id && !b.id;
    if (a.error != b.error)
        return a.error;
    // Equal names give false both ways round. std::stable_sort needs this strict order, so the
    // comparison must not become >= 0.
    return CtlTextSelectableCompareText(a.text.c_str(), b.text.c_str()) > 0;
}

// One row of the list. It keeps its own copy of the key, which drives the colour, icon, tooltip
// and sort position, and it changes after creation through the messages in TemplatesListEntryProc.
class CTplListEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    void MouseDown(void* msg);
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Paint() const;
    // A changed error flag moves the entry among its siblings.
    void RefreshError();
    void SetTip() const;

    TpllistEntryKey m_key;
    // Follows the frame list's select and deselect messages; the row does not set it on a press.
    bool m_selected = false;
};

void CTplListEntry::Paint() const
{
    // The two flags give four colours, so a selected row still shows whether its template fits.
    const uint32_t color = m_key.error ? (m_selected ? UI_COLOR_DIM_SELECTED : UI_COLOR_DIM)
                                       : (m_selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
    CtlTextSetColor(FrameGetChild(m_frameId, TPLLIST_ENTRY_CHILD_TEXT), color);
    FrameSendMessage(FrameGetChild(m_frameId, TPLLIST_ENTRY_CHILD_HIGHLIGHT),
                     GM_CTL_SELECTION_MSG_SET_SELECTED, FrameWord(m_selected), nullptr);
}

void CTplListEntry::RefreshError()
{
    const bool error = TpllistEntryComputeError(m_key);
    // An unchanged flag needs neither a repaint nor a sort, which matters when a new agent is sent
    // to all the rows.
    if (error == m_key.error)
        return;
    // Stored before the sort, since the sort handler reads this key back through
    // TPLLIST_ENTRY_MSG_GET_INFO and would otherwise compare the old flag.
    m_key.error = error;
    Paint();
    CtlFrameListSortItem(FrameGetParent(m_frameId), FrameGetCode(m_frameId));
}

void CTplListEntry::SetTip() const
{
    // The tip record carries the agent too, so this has to run again whenever the row's agent
    // changes.
    TemplatesTipCreate tip{m_key.id, m_key.agent};
    FrameSetTooltip(m_frameId, 0, TemplatesTipProc, &tip, sizeof(tip));
}

void CTplListEntry::OnCreate(void* msg)
{
    // The message holds a pointer to the create record, hence the two steps to reach it.
    const auto* create = *static_cast<const TpllistEntryCreate* const*>(msg);
    // A fill has already worked the key out and it is copied here, which saves a second read of
    // the template. A row added singly gets its key from the code.
    if (create->known)
        m_key = *create->known;
    else
        TpllistEntryInit(&m_key, create->code, create->agent);
    if (m_key.isTemplate) {
        // Folder rows do not register, so a store message about template 5 does not reach the row
        // of folder 5.
        FrameRegisterMessage(m_frameId, TPLLIST_UI_TEMPLATE_CHANGED);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_PROF_UNLOCKED);
        SetTip();
    }
    const uint32_t highlight =
        FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, TPLLIST_ENTRY_CHILD_HIGHLIGHT,
                    GmCtlSelectionProc, nullptr, u"Selection");
    FrameSetDepth(highlight, -1);
    // The name tells the entry's kind (a folder, "..", a template).
    const uint32_t text = FrameCreate(m_frameId, 0, TPLLIST_ENTRY_CHILD_TEXT, CtlTextProc, nullptr,
                                      m_key.isTemplate ? u"TemplateName"
                                      : m_key.id       ? u"FolderName"
                                                       : u"UpName");
    // A name shows as it is: no coded text to decode.
    CtlTextSetText(text, m_key.text.c_str());
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    Paint();
}

void CTplListEntry::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    // Bit 0 stands for layer 0, the one that holds the icon; other layers being rebuilt leave it
    // alone.
    if ((built->invalidLayers & 1) && s_entryIcons) {
        const unsigned icon = m_key.isTemplate ? TPLLIST_ICON_TEMPLATE
                              : m_key.id       ? TPLLIST_ICON_FOLDER
                                               : TPLLIST_ICON_UP;
        // Centres the icon: a row 20 high gives y = (20 - 16) / 2 = 2. A row lower than the icon
        // would give a negative y, so it is held at 0.
        const float y = std::max(0.0f, (built->clientHeight - TPLLIST_ICON_SIZE) / 2);
        FrameSetLayerImage(m_frameId,
                           FrameRect{TPLLIST_ICON_LEFT, y, TPLLIST_ICON_LEFT + TPLLIST_ICON_SIZE,
                                     y + TPLLIST_ICON_SIZE},
                           s_entryIcons, icon, 0, nullptr);
    }
}

void CTplListEntry::MouseDown(void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    if (mouse && mouse->button == 0) {
        // A double click sends both notifications, the plain click first.
        FrameNotifyParent(m_frameId, TPLLIST_ENTRY_NOTIFY_CLICK, 0, 0);
        if (mouse->doubleClick)
            FrameNotifyParent(m_frameId, TPLLIST_ENTRY_NOTIFY_DOUBLE, 0, 0);
    }
}

void CTplListEntry::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // The text starts at 20, clear of the icon that spans 2 to 18. A row narrower than the inset
    // gets a text of width 0 rather than a negative one.
    FrameSetRect(FrameGetChild(m_frameId, TPLLIST_ENTRY_CHILD_TEXT),
                 FramePoint{TPLLIST_ENTRY_INSET, 0},
                 FramePoint{std::max(0.0f, size.x - TPLLIST_ENTRY_INSET), size.y});
}

void CTplListEntry::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const FramePoint text =
        FrameMeasureUnbounded(FrameGetChild(m_frameId, TPLLIST_ENTRY_CHILD_TEXT));
    // Takes the whole width on offer, or the text's width plus the inset when no limit is given.
    // The height grows with the text but does not drop below 20.
    FrameAnswerMeasure(msg,
                       FramePoint{rec->maxWidth > 0 ? rec->maxWidth : text.x + TPLLIST_ENTRY_INSET,
                                  std::max(TPLLIST_ENTRY_HEIGHT, text.y)});
    KeepFromBase(1);
}

} // namespace

int32_t TemplatesListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Runs ahead of the cases that need a row's object; a true answer means that the message is
    // finished.
    if (UiCtlClassImageLists(
            hdr, {{&s_entryIcons,
                   UiCtlBlendedArt(GR_FORMAT_DXT3, {16, 16}, {64, 16}, TPLLIST_ART_ICONS, 3)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_BUTTON_DOWN:
            // Returns straight after the call, because the notification may already have destroyed
            // this row.
            UiCtlInstanceOf<CTplListEntry>(hdr)->MouseDown(msg);
            return 0;
        case CTLFRAMELIST_ITEM_SELECT:
        case CTLFRAMELIST_ITEM_DESELECT: {
            auto* e = UiCtlInstanceOf<CTplListEntry>(hdr);
            e->m_selected = hdr->msgId == CTLFRAMELIST_ITEM_SELECT;
            e->Paint();
            return 0;
        }
        // Gives out a pointer into the live row, not a copy, so it may be used only while the row
        // exists.
        case TPLLIST_ENTRY_MSG_GET_INFO:
            *static_cast<const TpllistEntryKey**>(out) =
                &UiCtlInstanceOf<CTplListEntry>(hdr)->m_key;
            return 0;
        case TPLLIST_ENTRY_MSG_SET_AGENT: {
            auto* e = UiCtlInstanceOf<CTplListEntry>(hdr);
            // The agent is stored first because both the tooltip and the error check read it from
            // the key.
            e->m_key.agent = TpllistValue(msg);
            if (e->m_key.isTemplate)
                e->SetTip();
            e->RefreshError();
            return 0;
        }
        case TPLLIST_UI_TEMPLATE_CHANGED: {
            auto* e = UiCtlInstanceOf<CTplListEntry>(hdr);
            // Comparing the id alone is enough, as only template rows register for this message.
            if (TpllistValue(msg) == e->m_key.id)
                e->RefreshError();
            return 0;
        }
        case CHAR_UI_MSG_PROF_UNLOCKED: {
            auto* e = UiCtlInstanceOf<CTplListEntry>(hdr);
            // The message points to the agent's id. A null message is ignored, and so is a row
            // with no agent, whose flag does not depend on professions.
            if (msg && *static_cast<const uint32_t*>(msg) == e->m_key.agent && e->m_key.agent)
                e->RefreshError();
            return 0;
        }
        default:
            return UiCtlBoundProc<CTplListEntry>(hdr, msg, out);
    }
}

namespace {

// Null for frame 0, so callers can pass on the result of a failed lookup and test just this
// answer.
const TpllistEntryKey* TpllistEntryOf(uint32_t frame)
{
    return frame ? FrameAsk<const TpllistEntryKey*>(frame, TPLLIST_ENTRY_MSG_GET_INFO) : nullptr;
}

} // namespace

int TemplatesListCompare(uint32_t itemA, uint32_t itemB)
{
    const TpllistEntryKey* a = TpllistEntryOf(itemA);
    const TpllistEntryKey* b = TpllistEntryOf(itemB);
    // A row without a key is never said to belong after another, so the answer is 0.
    return a && b && TpllistAfter(*a, *b);
}

//============================================================================
// Template list

namespace {

// The browser itself. It remembers the folder, type and agent, while the rows live in the page
// inside its scrolling view and are looked up through Entries() on each use.
class CTplList : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    int32_t Notify(const FrameMsgHdr* hdr, void* msg, void* out);

    uint32_t View() const { return FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_ENTRIES); }
    uint32_t Entries() const { return CtlViewGetPage(View()); }
    // The store's filter of the current folder: "" at the top, else the
    // folder's path with a trailing backslash.
    std::u16string Filter() const { return m_path.substr(1); }

    // Filter(), the step up in TpllistOpen and the rename dialog's path all rely on this form. It
    // is never empty: the top folder is a single backslash.
    std::u16string m_path = u"\\"; // begins and ends with a backslash
    // Kept for rows created later; rows already present are told by TEMPLATES_LIST_MSG_SET_AGENT.
    uint32_t m_agent = 0;
    // The initial value stands for no type, with which the list stays empty.
    unsigned m_type = ACCOUNT_TEMPLATE_TYPES;
    bool m_rescanning = false; // the list reads its type again and fills itself
};

void TpllistRelabel(CTplList* l)
{
    std::u16string label;
    // Without a type the label is set to an empty text. Otherwise it is the type's own folder
    // followed by the current path.
    if (l->m_type < ACCOUNT_TEMPLATE_TYPES) {
        char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS];
        AccountCliTemplateGetFolder(l->m_type, 0, folder);
        label = folder;
        label += l->m_path;
    }
    // The control expects coded text, so the plain path is wrapped as a literal first.
    CtlTextSetCoded(FrameGetChild(l->m_frameId, TEMPLATES_LIST_CHILD_FOLDER),
                    TemplatesLiteral(label.c_str()));
}

void TpllistAdd(CTplList* l, uint32_t code, const TpllistEntryKey* known = nullptr)
{
    // The record lives on the stack and needs to last just for this call, since the row copies the
    // key as it is created.
    TpllistEntryCreate create{code, l->m_agent, known};
    CtlFrameListAddItem(l->Entries(), 0, code, TemplatesListEntryProc, &create);
}

// Refills the list with the current folder's entries; `selected` (when
// given) is the code to select again, else the list's selection is kept.
void TpllistFill(CTplList* l, const uint32_t* selected = nullptr)
{
    const uint32_t entries = l->Entries();
    uint32_t reselect = 0;
    // The selection has to be read before the clear below, which removes the row it refers to.
    const bool had =
        selected ? (reselect = *selected, true) : CtlFrameListGetSelection(entries, &reselect);
    CtlFrameListClear(entries);
    if (l->m_type >= ACCOUNT_TEMPLATE_TYPES)
        return;
    // The entries go in already in their order: each then lands after the
    // last with one comparison, where unordered adds would walk the list.
    std::vector<TpllistEntryKey> keys;
    auto key = [&](uint32_t code) {
        keys.emplace_back();
        TpllistEntryInit(&keys.back(), code, l->m_agent);
    };
    // The top folder has no ".." entry, as there is nowhere to go up to.
    if (l->m_path != u"\\")
        key(TemplatesListCode(0, false));
    const std::u16string filter = l->Filter();
    // The store moves the id on with each call and ends the loop by returning false; the id starts
    // at 0.
    for (unsigned id = 0; AccountCliTemplateDirEnum(l->m_type, filter.c_str(), &id);)
        key(TemplatesListCode(id, false));
    for (unsigned id = 0; AccountCliTemplateEnum(l->m_type, filter.c_str(), &id);)
        key(TemplatesListCode(id, true));
    // The arguments are swapped on purpose: the sort asks whether a comes before b, which is the
    // same as b belonging after a.
    std::stable_sort(
        keys.begin(), keys.end(),
        [](const TpllistEntryKey& a, const TpllistEntryKey& b) { return TpllistAfter(b, a); });
    for (const TpllistEntryKey& k : keys)
        TpllistAdd(l, TemplatesListCode(k.id, k.isTemplate), &k);
    // The old code may be gone after a delete or a change of folder; nothing is selected then.
    if (had && CtlFrameListGetItemFrameId(entries, reselect))
        CtlFrameListSelect(entries, reselect);
}

void TpllistRescan(CTplList* l)
{
    // Removes the panel of an earlier read first, because the same child code is used again below.
    if (const uint32_t wait = FrameGetChild(l->m_frameId, TEMPLATES_LIST_CHILD_WAIT))
        FrameDestroy(wait);
    if (l->m_type >= ACCOUNT_TEMPLATE_TYPES) {
        CtlFrameListClear(l->Entries());
        TpllistRelabel(l);
        return;
    }
    // The entries go first: the store's removals then find none to take
    // out one by one, and its ready message leaves the fill to the rescan.
    uint32_t selected = 0;
    const bool had = CtlFrameListGetSelection(l->Entries(), &selected);
    CtlFrameListClear(l->Entries());
    l->m_rescanning = true;
    // Unloading first makes the load read the type afresh.
    AccountCliTemplatesUnload(l->m_type);
    AccountCliTemplatesLoad(l->m_type);
    l->m_rescanning = false;
    TpllistRelabel(l);
    // If the load has finished already, the list is filled at once. Otherwise the wait panel
    // covers it until ACCOUNT_UI_MSG_TEMPLATES_READY arrives and fills it.
    if (AccountCliTemplateIsReady(l->m_type)) {
        TpllistFill(l, had ? &selected : nullptr);
    } else {
        TemplatesWaitCreate create{l->m_type, 0};
        FrameCreate(l->m_frameId, 0, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, &create,
                    u"Wait");
    }
}

TemplatesListSelection TpllistSelection(const CTplList& l)
{
    uint32_t code = 0;
    // {0, 1} is neither a folder nor a real template: code that tests isTemplate does not take it
    // for "..", and code that tests the id does not act on it.
    if (!CtlFrameListGetSelection(l.Entries(), &code))
        return {0, 1};
    return {code >> 1, code & 1};
}

void TpllistOpen(CTplList* l)
{
    const TemplatesListSelection sel = TpllistSelection(*l);
    // Covers an empty selection too, which reports isTemplate as 1.
    if (sel.isTemplate)
        return;
    if (sel.id) {
        const std::u16string next =
            u"\\" + std::u16string(AccountCliTemplateDirGetPath(sel.id)) + u"\\";
        // The limit counts the terminating null, so a path of exactly ACCOUNT_TEMPLATE_NAME_CHARS
        // characters is refused. TEMPLATES_LIST_MSG_GET_PATH could not return it whole.
        if (next.size() >= ACCOUNT_TEMPLATE_NAME_CHARS) {
            LOG_AT(2, "Template folder path of %zu characters not opened", next.size());
            return;
        }
        l->m_path = next;
    } else if (l->m_path.size() > 1) {
        // Goes up one level: "\A\B\" loses its last backslash, the next one is found at 2, and
        // cutting to 3 characters leaves "\A\". From "\A\" the result is "\".
        l->m_path.pop_back();
        l->m_path.resize(l->m_path.rfind(u'\\') + 1);
    }
    TpllistRelabel(l);
    // The selected code is tried again in the new folder. After going up from "\A\B\" to "\A\" the
    // ".." entry is therefore selected once more, while at the top it no longer exists.
    TpllistFill(l);
    FrameNotifyParent(l->m_frameId, TEMPLATES_LIST_NOTIFY_FOLDER, 0, 0);
}

void TpllistLayout(const CTplList& l, FramePoint size)
{
    FrameSetRect(FrameGetChild(l.m_frameId, TEMPLATES_LIST_CHILD_FOLDER),
                 FramePoint{0, size.y - TPLLIST_LABEL_HEIGHT},
                 FramePoint{size.x, TPLLIST_LABEL_HEIGHT});
    // At a height of 200 the list takes 0 to 180 and the label 180 to 200. The wait panel gets the
    // list's rectangle, so the label stays visible.
    const FramePoint listSize{size.x, std::max(0.0f, size.y - TPLLIST_LABEL_HEIGHT)};
    FrameSetRect(l.View(), FramePoint{0, 0}, listSize);
    if (const uint32_t wait = FrameGetChild(l.m_frameId, TEMPLATES_LIST_CHILD_WAIT))
        FrameSetRect(wait, FramePoint{0, 0}, listSize);
}

} // namespace

void CTplList::OnCreate(void* /*msg*/)
{
    const uint32_t label =
        FrameCreate(m_frameId, 0, TEMPLATES_LIST_CHILD_FOLDER, CtlTextProc, nullptr, u"Folder");
    FrameSetTextStyle(label, 3);
    CtlViewCreateRec page = {CTLFRAMELIST_STYLE_SELECT_MOVES, CtlFrameListSelProc, nullptr};
    FrameCreate(m_frameId, TPLLIST_VIEW_STYLES, TEMPLATES_LIST_CHILD_ENTRIES, UiCtlViewProc, &page,
                u"Entries");
    // Needs the view created above, and must be set before the first row is added for the rows to
    // be sorted.
    CtlFrameListSetSortHandler(Entries(), TemplatesListCompare);
    FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_TEMPLATE_ADDED);
    FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_TEMPLATE_REMOVED);
    FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_TEMPLATES_READY);
}

void CTplList::OnSize(void* msg)
{
    TpllistLayout(*this, FrameRectChangedSize(msg));
}

int32_t CTplList::Notify(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode != TEMPLATES_LIST_CHILD_ENTRIES)
        return FrameCallBaseProc(hdr, msg, out);
    if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
        const TemplatesListSelection sel = TpllistSelection(*this);
        // Passes the address of a local record, so the receiver has to read it during the
        // notification.
        FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_SELECTION, uintptr_t(&sel), 0);
    } else if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
        // The parameter is the deselected row's code: 11 reports template 5, while a folder's code
        // such as 10 reports 0.
        const uint32_t old = uint32_t(rec->param);
        FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_FOLDER, (old & 1) ? old >> 1 : 0, 0);
    } else if (const FrameNotifyRec* item = CtlFrameListItemNotify(*rec)) {
        if (item->notifyId == TPLLIST_ENTRY_NOTIFY_DOUBLE) {
            const uint32_t code = item->childCode;
            // A template is left to the owning window to act on, whereas a folder is opened here.
            if (code & 1)
                FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED, code >> 1, 0);
            else
                TpllistOpen(this);
        }
    }
    return 0;
}

int32_t TemplatesListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            return UiCtlInstanceOf<CTplList>(hdr)->Notify(hdr, msg, out);
        case TEMPLATES_LIST_MSG_GET_PATH: {
            auto* buffer = static_cast<char16_t*>(out);
            const std::u16string& path = UiCtlInstanceOf<CTplList>(hdr)->m_path;
            // The caller's buffer must hold ACCOUNT_TEMPLATE_NAME_CHARS characters; a longer path
            // would be cut to leave room for the null.
            const size_t n = std::min<size_t>(path.size(), ACCOUNT_TEMPLATE_NAME_CHARS - 1);
            std::copy(path.begin(), path.begin() + n, buffer);
            buffer[n] = 0;
            return 0;
        }
        case TEMPLATES_LIST_MSG_GET_SELECTION:
            *static_cast<TemplatesListSelection*>(out) =
                TpllistSelection(*UiCtlInstanceOf<CTplList>(hdr));
            return 0;
        case TEMPLATES_LIST_MSG_OPEN_FOLDER:
            TpllistOpen(UiCtlInstanceOf<CTplList>(hdr));
            return 0;
        case TEMPLATES_LIST_MSG_RESCAN:
            TpllistRescan(UiCtlInstanceOf<CTplList>(hdr));
            return 0;
        case TEMPLATES_LIST_MSG_SELECT: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            const auto* sel = static_cast<const TemplatesListSelection*>(msg);
            const uint32_t code = sel ? TemplatesListCode(sel->id, sel->isTemplate) : 0;
            // Id 0 is a valid choice just for "..", and that entry exists only below the top
            // folder.
            const bool dotdot = sel && !sel->isTemplate && !sel->id && l->m_path != u"\\";
            // A null message, the empty selection {0, 1} and an entry that is not in this folder
            // all end in clearing the selection.
            if (sel && (dotdot || sel->id) && CtlFrameListGetItemFrameId(l->Entries(), code))
                CtlFrameListSelect(l->Entries(), code);
            else
                CtlFrameListClearSelection(l->Entries());
            return 0;
        }
        case TEMPLATES_LIST_MSG_SET_AGENT: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            l->m_agent = TpllistValue(msg);
            for (uint32_t item = FrameGetRelative(l->Entries(), FRAME_REL_FIRST_CHILD, 0); item;
                 item = FrameGetRelative(l->Entries(), FRAME_REL_NEXT_SIBLING, item))
                FrameSendMessage(item, TPLLIST_ENTRY_MSG_SET_AGENT, msg, nullptr);
            return 0;
        }
        case TEMPLATES_LIST_MSG_SET_TYPE: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            const uint32_t type = TpllistValue(msg);
            // A type equal to ACCOUNT_TEMPLATE_TYPES passes, since it means no type and empties
            // the list.
            if (type > ACCOUNT_TEMPLATE_TYPES) {
                LOG_AT(2, "Template list: type %u refused", type);
                return 0;
            }
            l->m_type = type;
            TpllistRescan(l);
            return 0;
        }
        case ACCOUNT_UI_MSG_TEMPLATE_ADDED: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            const uint32_t id = TpllistValue(msg);
            const uint32_t code = TemplatesListCode(id, true);
            // Only the templates of this folder are shown.
            if (l->m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType(id) == l->m_type &&
                !CtlFrameListGetItemFrameId(l->Entries(), code)) {
                const std::u16string name = AccountCliTemplateGetFullName(id);
                const std::u16string filter = l->Filter();
                // With the filter "A\", the template "A\x" is added. "x" fails the first test, and
                // "A\B\x" has a further backslash and so belongs to a subfolder.
                if (name.compare(0, filter.size(), filter) == 0 &&
                    name.find(u'\\', filter.size()) == std::u16string::npos)
                    TpllistAdd(l, code);
            }
            return 0;
        }
        case ACCOUNT_UI_MSG_TEMPLATE_REMOVED: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            const uint32_t code = TemplatesListCode(TpllistValue(msg), true);
            // Templates of other types or folders have no row here and are passed over.
            if (CtlFrameListGetItemFrameId(l->Entries(), code))
                CtlFrameListRemoveItem(l->Entries(), code);
            return 0;
        }
        case ACCOUNT_UI_MSG_TEMPLATES_READY: {
            CTplList* l = UiCtlInstanceOf<CTplList>(hdr);
            // The message names the type that is ready, so a list showing another one ignores it.
            // During a rescan TpllistRescan does the filling itself, and a second fill here would
            // be wasted.
            if (TpllistValue(msg) != l->m_type || l->m_rescanning)
                return 0;
            if (const uint32_t wait = FrameGetChild(hdr->frameId, TEMPLATES_LIST_CHILD_WAIT))
                FrameFadeOpacity(wait, 1, 0, TPLLIST_FADE_SECONDS, true);
            TpllistFill(l);
            return 0;
        }
        default:
            return UiCtlBoundProc<CTplList>(hdr, msg, out);
    }
}

TemplatesListSelection TemplatesListGetSelection(uint32_t listFrame)
{
    return FrameAsk<TemplatesListSelection>(listFrame, TEMPLATES_LIST_MSG_GET_SELECTION, {0, 1});
}

void TemplatesListSetOpenCaption(uint32_t button, const TemplatesListSelection& sel)
{
    CtlBtnSetCoded(button, TextEncodeId(sel.id ? TEMPLATES_TEXT_OPEN : UI_TEXT_BACK));
}

void TemplatesListGetCodes(uint32_t listFrame, uint32_t* codes, unsigned* count, unsigned max)
{
    *count = 0;
    const uint32_t entries = CtlViewGetPage(FrameGetChild(listFrame, TEMPLATES_LIST_CHILD_ENTRIES));
    // Both limits are tested before each write, so a max of 0 writes nothing. Each step looks for
    // the row after the code just stored.
    for (uint32_t item = CtlFrameListGetRelativeItem(entries, CTLFRAMELIST_FIRST, 0, nullptr);
         item && *count < max;) {
        const uint32_t code = FrameGetCode(item);
        codes[(*count)++] = code;
        item = CtlFrameListGetRelativeItem(entries, CTLFRAMELIST_AFTER, code, nullptr);
    }
}

bool TemplatesListEntryHasError(uint32_t listFrame, uint32_t code)
{
    const uint32_t entries = CtlViewGetPage(FrameGetChild(listFrame, TEMPLATES_LIST_CHILD_ENTRIES));
    const TpllistEntryKey* e = TpllistEntryOf(CtlFrameListGetItemFrameId(entries, code));
    // False also when the code has no row in the list.
    return e && e->error;
}
