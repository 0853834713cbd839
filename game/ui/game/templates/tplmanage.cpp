// The template manager with its pages and rename dialog, and the template
// storage menu.
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictledit.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/tplcheck.h"
#include "game/ui/game/templates/tpllist.h"
#include "game/ui/game/templates/tplshared.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the template manager and the storage menu. The manager window holds one page per template
// type, and each page puts buttons around a template list and acts on its selection. Renaming
// opens a dialog as a child of the page, which fetches the folder and type from the page by
// notification and is destroyed by it when done; results go to the chat as notices. The storage
// menu builds its entries as it opens and answers a choice by broadcasting a request to open a
// dialog. It also listens to those requests and to dialogs closing, so that entries whose dialog
// is shown are greyed.
const uint32_t TPLMAN_TEXT_DELETE = 54202, TPLMAN_TEXT_RENAME = 63266;
const uint32_t TPLMAN_TEXT_TAB_SKILLS = 54206, TPLMAN_TEXT_TAB_EQUIP = 54205;
const uint32_t TPLMAN_TEXT_RENAME_LABEL = 63267, TPLMAN_TEXT_RENAME_TITLE = 63268;
const uint32_t TPLMAN_TEXT_DELETED = 54102, TPLMAN_TEXT_DELETE_FILE = 54100,
               TPLMAN_TEXT_DELETE_FAILED = 54101, TPLMAN_TEXT_RENAMED = 63269,
               TPLMAN_TEXT_RENAME_FAILED = 63270;
const uint32_t TPLMAN_TEXT_ENTRY_LOAD = 54455,
               TPLMAN_TEXT_ENTRY_MANAGE = 54456, TPLMAN_TEXT_ENTRY_SAVE = 54457;
// Notifications of the rename dialog to its page: the current folder
// (out: char16_t[ACCOUNT_TEMPLATE_NAME_CHARS]) and the type (out: unsigned).
const uint32_t TPLMAN_RENAME_NOTIFY_PATH = 6, TPLMAN_RENAME_NOTIFY_TYPE = 7,
               TPLMAN_RENAME_NOTIFY_DONE = 8;
// Goes from a page to the page control, which hands it on wrapped in its own record;
// TempltManageProc unwraps it and closes the window.
const uint32_t TPLMAN_PAGE_NOTIFY_CLOSE = 6;
const float TPLMAN_WIDTH = 370, TPLMAN_HEIGHT = 200, TPLMAN_BUTTON_WIDTH = 70,
            TPLMAN_BUTTON_HEIGHT = 24, TPLMAN_GAP = 4, TPLMAN_MENU_SIZE = 23;

// Expects a real template type, as the type's text becomes part of the message. Name and path go
// in as literals, so characters in them are not taken for coded text.
void TplmanPost(uint32_t text, unsigned type, const char16_t* name, const char16_t* path)
{
    CTextBuffer coded;
    // The third parameter exists just for texts that mention a path; a null path leaves it out of
    // the list instead of passing null on.
    if (path)
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                           TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                           TEXT_PARAM_LITERAL_2, name, TEXT_PARAM_LITERAL_3, path, TEXT_PARAM_END);
    else
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED_1,
                           TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type),
                           TEXT_PARAM_LITERAL_2, name, TEXT_PARAM_END);
    CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE, coded.Ptr());
}

//============================================================================
// Rename dialog

class CTplRename : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    int32_t Notify(const FrameMsgHdr* hdr, void* msg, void* out);

    // The template being renamed, fixed when the dialog is created even if the list's selection
    // changes meanwhile.
    uint32_t m_templateId = 0;
};

// Renames inside the folder that the list shows at this moment, posts the result and asks the page
// to close the dialog.
void TplrenameDo(CTplRename* r)
{
    const std::u16string typed = TemplatesEditText(
        FrameGetChild(r->m_frameId, TEMPLATES_RENAME_CHILD_EDIT), ACCOUNT_TEMPLATE_NAME_CHARS);
    // Starts out empty, so an unanswered request leaves a bare name instead of unset characters.
    char16_t folder[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
    // The parent writes into this local buffer during the call. The page passes the buffer on to
    // its list.
    FrameNotifyParent(r->m_frameId, TPLMAN_RENAME_NOTIFY_PATH, uintptr_t(folder), 0);
    // Starts as an invalid type; if the parent does not answer, no notice is posted below.
    unsigned type = ACCOUNT_TEMPLATE_TYPES;
    FrameNotifyParent(r->m_frameId, TPLMAN_RENAME_NOTIFY_TYPE, uintptr_t(&type), 0);
    // Copied before the rename, because the notice needs the name the template had until now.
    const std::u16string oldName = AccountCliTemplateGetName(r->m_templateId);
    // The folder already ends with a backslash: "\A\" and "new" give "\A\new".
    const std::u16string path = std::u16string(folder) + typed;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // A path that is too long never reaches the store, because the first test ends the condition.
    // No error is set in that case, so it is reported as a name error; a store failure that sets
    // its own error keeps it.
    if (path.size() >= ACCOUNT_TEMPLATE_NAME_CHARS ||
        !AccountCliTemplateRename(r->m_templateId, path.c_str(), &error))
        error = error == ACCOUNT_TEMPLATE_ERROR_NONE ? ACCOUNT_TEMPLATE_ERROR_NAME : error;
    if (type < ACCOUNT_TEMPLATE_TYPES) {
        if (error == ACCOUNT_TEMPLATE_ERROR_NONE)
            TplmanPost(TPLMAN_TEXT_RENAMED, type, oldName.c_str(), path.c_str());
        else
            TplmanPost(TPLMAN_TEXT_RENAME_FAILED, type, oldName.c_str(), nullptr);
    }
    // Sent after a failure as well. The page destroys the dialog in answer, so this has to stay
    // the last step.
    FrameNotifyParent(r->m_frameId, TPLMAN_RENAME_NOTIFY_DONE, 0, 0);
}

void CTplRename::OnCreate(void* msg)
{
    // The create parameter is the id itself packed into a pointer, not the address of a record.
    m_templateId = FrameWordOf(FrameCreateParam<void>(msg));
    TemplatesButton(m_frameId, TEMPLATES_RENAME_CHILD_CANCEL, UI_TEXT_CANCEL, u"BtnCancel");
    // Disabled because the edit starts without a name; the edit's change notification enables it.
    FrameEnable(
        TemplatesButton(m_frameId, TEMPLATES_RENAME_CHILD_RENAME, TPLMAN_TEXT_RENAME, u"BtnRename"),
        0);
    const uint32_t edit = TemplatesEdit(m_frameId, TEMPLATES_RENAME_CHILD_EDIT,
                                        ACCOUNT_TEMPLATE_NAME_CHARS, u"EditName");
    const uint32_t label = TemplatesLabel(m_frameId, TEMPLATES_RENAME_CHILD_LABEL,
                                          TextEncodeId(TPLMAN_TEXT_RENAME_LABEL), 0, u"TxtLabel");
    FrameSetTitle(m_frameId, TextEncode(TPLMAN_TEXT_RENAME_TITLE, TEXT_PARAM_LITERAL_1,
                                        AccountCliTemplateGetName(m_templateId), TEXT_PARAM_END));
    FrameSetRect(label, FramePoint{4, 60}, FramePoint{300, 20});
    // The edit spans 4 to 304, and the two buttons below line up with its ends: 4 to 104 and 204
    // to 304.
    FrameSetRect(edit, FramePoint{4, 32}, FramePoint{300, 24});
    FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_RENAME_CHILD_RENAME), FramePoint{4, 0},
                 FramePoint{100, TPLMAN_BUTTON_HEIGHT});
    FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_RENAME_CHILD_CANCEL), FramePoint{204, 0},
                 FramePoint{100, TPLMAN_BUTTON_HEIGHT});
    FrameSetRect(m_frameId, FramePoint{10, 20}, FramePoint{336, 132});
    FrameSetFocus(edit);
    // The game dialog's chrome with the title.
    FrameSubclass(m_frameId, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE);
}

int32_t CTplRename::Notify(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Lower ids are not the child controls' own notifications and are left to the base.
    if (rec->notifyId < FRAME_NOTIFY_EX)
        return FrameCallBaseProc(hdr, msg, out);
    // Fetched once for both the enabling and the checks below, since Enter and the button follow
    // the same enabled state.
    const uint32_t rename = FrameGetChild(m_frameId, TEMPLATES_RENAME_CHILD_RENAME);
    if (rec->childCode == TEMPLATES_RENAME_CHILD_EDIT) {
        // An empty name cannot be submitted: the button is disabled with it, and Enter below
        // checks the button first.
        if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            FrameEnable(rename, CtlEditGetTextLength(rec->childId) != 0);
        else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER && FrameIsEnabled(rename))
            TplrenameDo(this);
    } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
        // Cancel sends the same closing notification as a finished rename, just without touching
        // the store.
        if (rec->childCode == TEMPLATES_RENAME_CHILD_RENAME && FrameIsEnabled(rename))
            TplrenameDo(this);
        else if (rec->childCode == TEMPLATES_RENAME_CHILD_CANCEL)
            FrameNotifyParent(m_frameId, TPLMAN_RENAME_NOTIFY_DONE, 0, 0);
    }
    return 0;
}

} // namespace

int32_t TempltRenameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Notifications skip the bound procedure because handling one may destroy the dialog together
    // with its object.
    if (hdr->msgId == FRAME_MSG_NOTIFY)
        return UiCtlInstanceOf<CTplRename>(hdr)->Notify(hdr, msg, out);
    return UiCtlBoundProc<CTplRename>(hdr, msg, out);
}

//============================================================================
// Manager pages

namespace {

// One tab of the manager. It holds no selection of its own and asks the list each time, so the
// buttons cannot act on a stale entry.
class CTplPage : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    // Answered in the procedure, outside the binding: it may end the window.
    int32_t Notify(const FrameMsgHdr* hdr, void* msg, void* out);

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Taken from the page's child code in OnCreate and constant from then on.
    unsigned m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
};

TemplatesListSelection TplpageSelection(const CTplPage& p)
{
    return TemplatesListGetSelection(p.Child(TEMPLATES_PAGE_CHILD_LIST));
}

// Makes the buttons match the list's selection. It has to run after anything that may change the
// selection or the folder.
void TplpageUpdate(CTplPage* p)
{
    const TemplatesListSelection sel = TplpageSelection(*p);
    const bool folder = !sel.isTemplate;
    const uint32_t remove = p->Child(TEMPLATES_PAGE_CHILD_DELETE);
    const uint32_t open = p->Child(TEMPLATES_PAGE_CHILD_OPEN);
    // Delete and Open occupy the same place, so exactly one of them is shown.
    FrameShow(remove, !folder);
    FrameShow(open, folder);
    // With nothing selected the list answers {0, 1}. Delete is then the visible button, and the id
    // test keeps it disabled.
    FrameEnable(remove, sel.isTemplate && sel.id);
    if (folder)
        TemplatesListSetOpenCaption(open, sel);
    FrameEnable(p->Child(TEMPLATES_PAGE_CHILD_RENAME), !folder);
}

void TplpageDelete(CTplPage* p)
{
    const TemplatesListSelection sel = TplpageSelection(*p);
    // Folders and an empty selection are not deleted.
    if (!sel.isTemplate || !sel.id)
        return;
    // Kept as a copy, because the notice is written after the template is gone from the store.
    const std::u16string name = AccountCliTemplateGetName(sel.id);
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    const bool deleted = AccountCliTemplateDelete(sel.id, &error);
    // A file error has its own text; other failures share the general one. The list is not touched
    // here, as it takes rows out on ACCOUNT_UI_MSG_TEMPLATE_REMOVED.
    TplmanPost(deleted                                ? TPLMAN_TEXT_DELETED
               : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TPLMAN_TEXT_DELETE_FILE
                                                      : TPLMAN_TEXT_DELETE_FAILED,
               p->m_type, name.c_str(), nullptr);
}

void TplpageLayout(const CTplPage& p, FramePoint size)
{
    const uint32_t order[] = {TEMPLATES_PAGE_CHILD_CLOSE, TEMPLATES_PAGE_CHILD_RESCAN,
                              TEMPLATES_PAGE_CHILD_RENAME, TEMPLATES_PAGE_CHILD_DELETE};
    float x = 0;
    for (uint32_t code : order) {
        FrameSetRect(p.Child(code), FramePoint{x, 0},
                     FramePoint{TPLMAN_BUTTON_WIDTH, TPLMAN_BUTTON_HEIGHT});
        // Steps of 74 put the buttons at 0, 74, 148 and 222. Delete, the last, does not move x on,
        // so Open lands on the same 222.
        if (code != TEMPLATES_PAGE_CHILD_DELETE)
            x += TPLMAN_BUTTON_WIDTH + TPLMAN_GAP;
    }
    FrameSetRect(p.Child(TEMPLATES_PAGE_CHILD_OPEN), FramePoint{x, 0},
                 FramePoint{TPLMAN_BUTTON_WIDTH, TPLMAN_BUTTON_HEIGHT});
    // The list starts at 28, past the buttons and the gap. With a height of 200 it gets 172, and a
    // page lower than 28 gives it 0 instead of a negative height.
    const float top = TPLMAN_BUTTON_HEIGHT + TPLMAN_GAP;
    FrameSetRect(p.Child(TEMPLATES_PAGE_CHILD_LIST), FramePoint{0, top},
                 FramePoint{size.x, std::max(0.0f, size.y - top)});
}

void CTplPage::OnCreate(void* /*msg*/)
{
    // TempltManageProc adds the pages with the type as their code. A code other than the equipment
    // type makes a skill page.
    m_type = FrameGetCode(m_frameId) == ACCOUNT_TEMPLATE_TYPE_EQUIP ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                                                    : ACCOUNT_TEMPLATE_TYPE_SKILL;
    TemplatesButton(m_frameId, TEMPLATES_PAGE_CHILD_CLOSE, UI_TEXT_CLOSE, u"BtnClose");
    FrameEnable(
        TemplatesButton(m_frameId, TEMPLATES_PAGE_CHILD_DELETE, TPLMAN_TEXT_DELETE, u"BtnDelete"),
        0);
    FrameShow(TemplatesButton(m_frameId, TEMPLATES_PAGE_CHILD_OPEN, TEMPLATES_TEXT_OPEN, u"BtnOpen"),
              0);
    TemplatesButton(m_frameId, TEMPLATES_PAGE_CHILD_RESCAN, TEMPLATES_TEXT_RESCAN, u"BtnRescan");
    FrameEnable(
        TemplatesButton(m_frameId, TEMPLATES_PAGE_CHILD_RENAME, TPLMAN_TEXT_RENAME, u"BtnRename"),
        0);
    // Created after the buttons. Setting the type makes the list rescan at once, and the update
    // that follows expects all the children to exist.
    const uint32_t list =
        FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, nullptr, u"List");
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameWord(m_type), nullptr);
    TplpageUpdate(this);
}

void CTplPage::OnSize(void* msg)
{
    TplpageLayout(*this, FrameRectChangedSize(msg));
}

int32_t CTplPage::Notify(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->notifyId < FRAME_NOTIFY_EX)
        return FrameCallBaseProc(hdr, msg, out);
    const uint32_t list = Child(TEMPLATES_PAGE_CHILD_LIST);
    if (rec->childCode == TEMPLATES_PAGE_CHILD_LIST) {
        // The list's other notifications, such as a double click on a template, do nothing in the
        // manager.
        if (rec->notifyId == TEMPLATES_LIST_NOTIFY_FOLDER ||
            rec->notifyId == TEMPLATES_LIST_NOTIFY_SELECTION)
            TplpageUpdate(this);
        return 0;
    }
    if (rec->childCode == TEMPLATES_PAGE_CHILD_RENAME_DIALOG) {
        // The dialog's buffer is handed directly to the list, which fills it before this call
        // returns.
        if (rec->notifyId == TPLMAN_RENAME_NOTIFY_PATH)
            FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr,
                             reinterpret_cast<char16_t*>(rec->param));
        else if (rec->notifyId == TPLMAN_RENAME_NOTIFY_TYPE)
            *reinterpret_cast<unsigned*>(rec->param) = m_type;
        else if (rec->notifyId == TPLMAN_RENAME_NOTIFY_DONE)
            FrameDestroy(rec->childId);
        return 0;
    }
    // A notification from a disabled button is dropped here too, so the actions below need not
    // check that themselves.
    if (rec->notifyId != CTLBTN_NOTIFY_CLICKED || !FrameIsEnabled(rec->childId))
        return 0;
    switch (rec->childCode) {
        case TEMPLATES_PAGE_CHILD_CLOSE:
            // The manager may destroy this page during the call; what follows returns without
            // using the object.
            FrameNotifyParent(m_frameId, TPLMAN_PAGE_NOTIFY_CLOSE, 0, 0);
            break;
        case TEMPLATES_PAGE_CHILD_DELETE:
            TplpageDelete(this);
            break;
        case TEMPLATES_PAGE_CHILD_OPEN:
            FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN_FOLDER, nullptr, nullptr);
            // Opening a folder changes the selection, and with it the caption and the choice
            // between Open and Delete.
            TplpageUpdate(this);
            break;
        case TEMPLATES_PAGE_CHILD_RESCAN:
            FrameSendMessage(list, TEMPLATES_LIST_MSG_RESCAN, nullptr, nullptr);
            break;
        case TEMPLATES_PAGE_CHILD_RENAME: {
            const TemplatesListSelection sel = TplpageSelection(*this);
            // The id is tested because an empty selection also reports isTemplate as 1. The child
            // test allows one rename dialog per page at a time.
            if (sel.isTemplate && sel.id && !Child(TEMPLATES_PAGE_CHILD_RENAME_DIALOG))
                FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_RENAME_DIALOG, TempltRenameProc,
                            FrameWord(sel.id), u"Rename");
            break;
        }
        default:
            break;
    }
    return 0;
}

} // namespace

int32_t TempltManagePageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_NOTIFY)
        return UiCtlInstanceOf<CTplPage>(hdr)->Notify(hdr, msg, out);
    return UiCtlBoundProc<CTplPage>(hdr, msg, out);
}

// Keeps no object of its own: the page control holds the tabs, and each tab keeps its state.
int32_t TempltManageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // Points to the type to show first; the pointer may be null.
            const auto* type = FrameCreateParam<uint32_t>(msg);
            const uint32_t pages =
                FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, TEMPLATES_MANAGE_CHILD_PAGES,
                            CtlPageProc, nullptr, u"Pages");
            // The type doubles as the page's code, which CTplPage::OnCreate reads back to learn
            // what it shows.
            CtlPageAdd(pages, TextEncodeId(TPLMAN_TEXT_TAB_SKILLS), 0, ACCOUNT_TEMPLATE_TYPE_SKILL,
                       TempltManagePageProc, nullptr);
            CtlPageAdd(pages, TextEncodeId(TPLMAN_TEXT_TAB_EQUIP), 0, ACCOUNT_TEMPLATE_TYPE_EQUIP,
                       TempltManagePageProc, nullptr);
            // No type, or one that is not equipment, opens the skill page.
            CtlPageSelect(pages, type && *type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                                     ? ACCOUNT_TEMPLATE_TYPE_EQUIP
                                     : ACCOUNT_TEMPLATE_TYPE_SKILL);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The page's notification arrives inside the page control's record. The pointer is
            // tested before it is followed, as the parameter can be 0.
            if (rec->childCode == TEMPLATES_MANAGE_CHILD_PAGES &&
                rec->notifyId == CTLPAGE_NOTIFY_PAGE && rec->param &&
                reinterpret_cast<const CtlPageNotifyRec*>(rec->param)->notifyId ==
                    TPLMAN_PAGE_NOTIFY_CLOSE) {
                // Returns at once, since the frame must not be passed to the base after it has
                // been destroyed.
                FrameDestroy(hdr->frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            FrameAnswerMeasure(msg, FramePoint{TPLMAN_WIDTH, TPLMAN_HEIGHT});
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

//============================================================================
// Storage menu

namespace {

const uint32_t TPLMAN_MENU_CHILD = 0;
// The shared art of the storage menus: two backgrounds (0 at rest, 1 while
// the menu is open) in 64 x 32, ten icons (each plain, then highlighted) in
// 128 x 64 and the highlight under the pointer in 32 x 32.
const uint32_t TPLMAN_ART_BACKGROUNDS = 0x7b110, TPLMAN_ART_ICONS = 0x7b111;
const float TPLMAN_ICON_SIZE = 24;
// The button's face goes into the layer of a button's box, which the
// button rebuilds as it is pressed, checked or pointed at.
const unsigned TPLMAN_BUTTON_LAYER = 4;
// Icons of the entries.
const unsigned TPLMAN_ICON_OF_ENTRY[] = {4, 1, 3, 2}; // code, load, manage, save
// Loaded when the class is set up and freed when it is shut down, and read by the button and the
// icons of all storage menus.
TemplatesMenuArt s_menuArt;
// Message of an entry's icon: the pointer is over the entry (value 1) or
// not (0).
const uint32_t TPLMAN_ICON_MSG_HOT = 70;
// The open menu's entries (out: TplmenuEntriesRec).
const uint32_t TPLMAN_MENU_MSG_GET_ENTRIES = 72;
// The caller provides the array and its size in max; the menu writes the entries and the number
// written into count.
struct TplmenuEntriesRec
{
    TemplatesStorageEntry* entries;
    unsigned max, count;
};
// These three tables are indexed by template type, so a type of ACCOUNT_TEMPLATE_TYPES must be
// ruled out before they are used.
const uint32_t TPLMAN_KIND_CODE[] = {GM_INT_TEMPLATES_DIALOG_CODE_SKILLS,
                                     GM_INT_TEMPLATES_DIALOG_CODE_EQUIP};
const uint32_t TPLMAN_KIND_LOAD[] = {GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS,
                                     GM_INT_TEMPLATES_DIALOG_LOAD_EQUIP};
const uint32_t TPLMAN_KIND_SAVE[] = {GM_INT_TEMPLATES_DIALOG_SAVE_SKILLS,
                                     GM_INT_TEMPLATES_DIALOG_SAVE_EQUIP};

// The menu control around a drop menu. Agent and type decide which entries exist, and a change of
// either asks for a refill.
class CTplMenu : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnChildNotify(void* msg) override;

    // 0 means no agent; Load and Save are then left out.
    uint32_t m_agent = 0;
    // The initial value means no type, for which Manage is the sole entry.
    unsigned m_type = ACCOUNT_TEMPLATE_TYPES;
    std::vector<TemplatesStorageEntry> m_entries; // the open menu's, in order
};

bool TplmenuShown(uint32_t kind)
{
    // Asked of whoever listens to the broadcast; with no answer the dialog counts as not shown.
    return FrameBroadcastAsk<uint32_t>(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, 0, &kind) != 0;
}

// An entry's icon: its plain image, the highlighted one under the pointer.
class CTplMenuIcon : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The parameter is the icon's number carried as a pointer value, not an address to follow.
        m_icon = unsigned(uintptr_t(*static_cast<void* const*>(msg)));
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (built->invalidLayers & 1) {
            ASSERT_MSG(m_icon < STORAGE_ICONS, "icon < STORAGE_ICONS");
            // The sheet stores each icon twice, plain then highlighted: icon 3 uses cell 6 at rest
            // and cell 7 under the pointer.
            TemplatesMenuIconDraw(s_menuArt, m_frameId, built->clientRect,
                                  int32_t(2 * m_icon + (m_hot ? 1 : 0)), 0);
        }
        KeepFromBase();
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{TPLMAN_ICON_SIZE, TPLMAN_ICON_SIZE});
        KeepFromBase(1);
    }

    unsigned m_icon = 0;
    // Set by TPLMAN_ICON_MSG_HOT and read when the content is built again.
    bool m_hot = false;
};

int32_t TplmenuIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == TPLMAN_ICON_MSG_HOT) {
        auto* icon = UiCtlInstanceOf<CTplMenuIcon>(hdr);
        const bool hot = uintptr_t(msg) != 0;
        // The content is rebuilt just when the state really changes; repeated messages with the
        // same value cost nothing.
        if (UiCtlChange(&icon->m_hot, hot))
            FrameInvalidateContent(hdr->frameId);
        return 0;
    }
    return UiCtlBoundProc<CTplMenuIcon>(hdr, msg, out);
}

// The menu's button: the background of its state and the highlight under
// the pointer, no caption.
int32_t TplmenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlBtnProc);
        case FRAME_MSG_DRAW:
            // The art is the whole face: no box of the check button.
            if (static_cast<const FrameDrawRec*>(msg)->element == CTLBTN_DRAW_BOX)
                return 0;
            break;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base builds its content first and the art is added after it. The base's result
            // is what the message returns.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // Bit 4 stands for the face's layer. If that layer was not rebuilt, its images are
            // still in place and must not be added again.
            if (!(built->invalidLayers & (1u << TPLMAN_BUTTON_LAYER)))
                return result;
            // An icon of -1 draws none, as this button shows just its background and the
            // highlight.
            TemplatesMenuButtonDraw(s_menuArt, hdr->frameId, built->clientRect, -1,
                                    TPLMAN_BUTTON_LAYER);
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{TPLMAN_MENU_SIZE, TPLMAN_MENU_SIZE});
            return 1;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Adds one entry to both the drop menu and m_entries, so the two stay in the same order with the
// same enabled state.
void TplmenuAdd(CTplMenu* m, uint32_t entry, uint32_t kind, bool extraGrey = false)
{
    // Indexed by entry number in the order code, load, manage, save, the same as
    // TPLMAN_ICON_OF_ENTRY. A new entry needs a place in both tables.
    static const uint32_t s_texts[] = {TEMPLATES_TEXT_CODE, TPLMAN_TEXT_ENTRY_LOAD,
                                       TPLMAN_TEXT_ENTRY_MANAGE, TPLMAN_TEXT_ENTRY_SAVE};
    // Greyed while a dialog of that kind is shown, or when the caller has a reason of its own.
    const bool enabled = !extraGrey && !TplmenuShown(kind);
    m->m_entries.push_back({entry, enabled});
    UiCtlDropMenuEntry add{entry,
                           {nullptr, TplmenuIconProc, FrameWord(TPLMAN_ICON_OF_ENTRY[entry]),
                            TextEncodeId(s_texts[entry])}};
    UiCtlDropMenuAdd(FrameGetChild(m->m_frameId, TPLMAN_MENU_CHILD), add, enabled);
}

// Builds the entries anew from the current agent, type and shown dialogs. It runs on the drop
// menu's opened notification.
void TplmenuFill(CTplMenu* m)
{
    m->m_entries.clear();
    if (m->m_type < ACCOUNT_TEMPLATE_TYPES)
        AccountCliTemplatesLoad(m->m_type);
    // Leaves before the tables below are indexed by type.
    if (m->m_type >= ACCOUNT_TEMPLATE_TYPES) {
        TplmenuAdd(m, TEMPLATES_STORAGE_ENTRY_MANAGE, GM_INT_TEMPLATES_DIALOG_MANAGE);
        return;
    }
    if (m->m_agent) {
        // Load needs an agent and is greyed in MISSION_MAP_GAME; Save has no such limit on the
        // map.
        TplmenuAdd(m, TEMPLATES_STORAGE_ENTRY_LOAD, TPLMAN_KIND_LOAD[m->m_type],
                   MissionCliGetMap() == MISSION_MAP_GAME);
        TplmenuAdd(m, TEMPLATES_STORAGE_ENTRY_SAVE, TPLMAN_KIND_SAVE[m->m_type]);
    }
    TplmenuAdd(m, TEMPLATES_STORAGE_ENTRY_MANAGE, GM_INT_TEMPLATES_DIALOG_MANAGE);
    TplmenuAdd(m, TEMPLATES_STORAGE_ENTRY_CODE, TPLMAN_KIND_CODE[m->m_type]);
}

// Turns a choice into a broadcast. The menu is registered for these messages itself, so it also
// receives the ones it sends.
void TplmenuChosen(const CTplMenu& m, uint32_t entry)
{
    switch (entry) {
        case TEMPLATES_STORAGE_ENTRY_CODE: {
            if (m.m_type >= ACCOUNT_TEMPLATE_TYPES)
                return;
            // This record starts with the agent and has the type second, unlike those of Load and
            // Save. The handler in TemplatesStorageMenuProc depends on that order.
            UiMsgTemplatesCode open{m.m_agent, m.m_type, u"", nullptr};
            FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE_OPEN, &open, nullptr);
            break;
        }
        case TEMPLATES_STORAGE_ENTRY_LOAD: {
            UiMsgTemplatesLoad open{m.m_type, m.m_agent};
            // Checked again here, although TplmenuFill offers Load just with a valid type and an
            // agent.
            if (m.m_type < ACCOUNT_TEMPLATE_TYPES && m.m_agent)
                FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD_OPEN, &open, nullptr);
            break;
        }
        case TEMPLATES_STORAGE_ENTRY_MANAGE: {
            // Sent even when it is the value for no type, since Manage is offered in that state
            // too.
            uint32_t type = m.m_type;
            FrameBroadcastMessage(UI_MSG_TEMPLATES_MANAGE_OPEN, &type, nullptr);
            break;
        }
        case TEMPLATES_STORAGE_ENTRY_SAVE: {
            UiMsgTemplatesSave open{m.m_type, m.m_agent, {}};
            if (m.m_type < ACCOUNT_TEMPLATE_TYPES && m.m_agent)
                FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE_OPEN, &open, nullptr);
            break;
        }
        default:
            LOG_AT(2, "Storage menu entry %u unknown", entry);
            break;
    }
}

// Asks the drop menu to renew its entries; m_entries is rebuilt in TplmenuFill and not here.
void TplmenuRefill(CTplMenu* m)
{
    UiCtlDropMenuRefill(FrameGetChild(m->m_frameId, TPLMAN_MENU_CHILD));
}

void CTplMenu::OnCreate(void* /*msg*/)
{
    UiCtlDropMenuCreate create{TplmenuButtonProc, nullptr};
    FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, TPLMAN_MENU_CHILD, UiCtlDropMenuProc, &create,
                u"Menu");
    // These messages change which dialogs are shown, and so which entries have to be grey.
    for (uint32_t id :
         {UI_MSG_TEMPLATES_DIALOG_CLOSE, UI_MSG_TEMPLATES_LOAD_OPEN, UI_MSG_TEMPLATES_MANAGE_OPEN,
          UI_MSG_TEMPLATES_SAVE_OPEN, UI_MSG_TEMPLATES_CODE_OPEN})
        FrameRegisterMessage(m_frameId, id);
}

void CTplMenu::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{TPLMAN_MENU_SIZE, TPLMAN_MENU_SIZE});
    KeepFromBase(1);
}

void CTplMenu::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Notifications of other children are left to the base.
    if (rec->childCode != TPLMAN_MENU_CHILD)
        return;
    // The entries are made at opening time and not in advance, so they reflect the dialogs shown
    // at that moment.
    if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
        TplmenuFill(this);
    else if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
        TplmenuChosen(*this, uint32_t(rec->param));
    KeepFromBase();
}

} // namespace

int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            // Twice the number of icons, because each has a plain and a highlighted cell.
            TemplatesMenuArtLoad(&s_menuArt, TPLMAN_ART_BACKGROUNDS, TPLMAN_ART_ICONS,
                                 2 * STORAGE_ICONS);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            TemplatesMenuArtFree(&s_menuArt);
            return 0;
        case TPLMAN_MENU_MSG_GET_ENTRIES: {
            const auto* m = UiCtlInstanceOf<CTplMenu>(hdr);
            auto* rec = static_cast<TplmenuEntriesRec*>(out);
            // Copies no more than the caller's array holds; with more entries than that, the rest
            // are left out.
            rec->count = std::min<unsigned>(rec->max, unsigned(m->m_entries.size()));
            std::copy(m->m_entries.begin(), m->m_entries.begin() + rec->count, rec->entries);
            return 0;
        }
        case TEMPLATES_STORAGE_MENU_MSG_SET_AGENT: {
            auto* m = UiCtlInstanceOf<CTplMenu>(hdr);
            const uint32_t agent = uint32_t(uintptr_t(msg));
            // Setting the same agent again does not disturb an open menu.
            if (UiCtlChange(&m->m_agent, agent))
                TplmenuRefill(m);
            return 0;
        }
        case TEMPLATES_STORAGE_MENU_MSG_SET_TYPE: {
            auto* m = UiCtlInstanceOf<CTplMenu>(hdr);
            const uint32_t type = uint32_t(uintptr_t(msg));
            // A type equal to ACCOUNT_TEMPLATE_TYPES is accepted and means none; larger values
            // would index past the kind tables.
            if (type > ACCOUNT_TEMPLATE_TYPES) {
                LOG_AT(2, "Storage menu: type %u refused", type);
                return 0;
            }
            if (UiCtlChange(&m->m_type, type))
                TplmenuRefill(m);
            return 0;
        }
        case UI_MSG_TEMPLATES_DIALOG_CLOSE: {
            auto* m = UiCtlInstanceOf<CTplMenu>(hdr);
            const uint32_t kind =
                msg ? *static_cast<const uint32_t*>(msg) : GM_INT_TEMPLATES_DIALOGS;
            const bool skills = kind == 1 || kind == 3 || kind == 6;
            const bool equip = kind == 0 || kind == 2 || kind == 5;
            // Manage appears in all the menus, so its closing concerns each of them. Kinds 1, 3
            // and 6 concern a skill menu and 0, 2 and 5 an equipment menu; for the other type the
            // greying does not change.
            if (kind == GM_INT_TEMPLATES_DIALOG_MANAGE ||
                (skills && m->m_type == ACCOUNT_TEMPLATE_TYPE_SKILL) ||
                (equip && m->m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP))
                TplmenuRefill(m);
            return 0;
        }
        case UI_MSG_TEMPLATES_MANAGE_OPEN:
            // No type is compared, because the Manage entry is greyed whatever type the menu has.
            TplmenuRefill(UiCtlInstanceOf<CTplMenu>(hdr));
            return 0;
        case UI_MSG_TEMPLATES_LOAD_OPEN:
        case UI_MSG_TEMPLATES_SAVE_OPEN:
        case UI_MSG_TEMPLATES_CODE_OPEN: {
            auto* m = UiCtlInstanceOf<CTplMenu>(hdr);
            if (!msg)
                return 0;
            const auto* words = static_cast<const uint32_t*>(msg);
            // Reads the type by its place in the record: second in the code request, first in
            // those of load and save. A code request that begins {42, 1} has type 1.
            const uint32_t type = hdr->msgId == UI_MSG_TEMPLATES_CODE_OPEN ? words[1] : words[0];
            if (type == m->m_type)
                TplmenuRefill(m);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CTplMenu>(hdr, msg, out);
}

void TemplatesMenuArtLoad(TemplatesMenuArt* art, uint32_t backgroundsArt, uint32_t iconsArt,
                          unsigned iconCount)
{
    // Archive art: format, stage and stage flags of the menus' sheets.
    const unsigned format = GR_FORMAT_DXT3, stage = GR_TEXOP_BLEND_ALPHA;
    const uint32_t stageFlags = UI_CTL_IMAGE_FLAGS;
    const uint32_t highlightArt = 0x7b112;
    // The art must be empty at this point: a second load would overwrite the image lists still
    // held and lose them.
    ASSERT_MSG(!art->backgrounds && !art->icons && !art->highlight, "menu art made twice");
    art->backgrounds = UiCtlImageListFromArt(format, stage, stageFlags, GrDims{24, 24},
                                             GrDims{64, 32}, backgroundsArt, 2);
    // Cells of 24 x 24 fit five across and two down in 128 x 64, so the count passed in may be at
    // most 10.
    art->icons = UiCtlImageListFromArt(format, stage, stageFlags, GrDims{24, 24}, GrDims{128, 64},
                                       iconsArt, iconCount);
    art->highlight = UiCtlImageListFromArt(format, stage, stageFlags, GrDims{32, 32},
                                           GrDims{32, 32}, highlightArt, 1);
}

// Goes through the same three lists that TemplatesMenuArtLoad creates; a list added there has to
// be added here as well.
void TemplatesMenuArtFree(TemplatesMenuArt* art)
{
    for (HFrameImageList* list : {&art->backgrounds, &art->icons, &art->highlight})
        UiCtlRelease(list);
}

unsigned TemplatesStorageMenuGetEntries(uint32_t menuFrame, TemplatesStorageEntry* entries,
                                        unsigned max)
{
    // The count starts at 0, which is the result if the frame does not answer the message.
    TplmenuEntriesRec rec{entries, max, 0};
    FrameSendMessage(menuFrame, TPLMAN_MENU_MSG_GET_ENTRIES, nullptr, &rec);
    return rec.count;
}

void TemplatesMenuIconDraw(const TemplatesMenuArt& art, uint32_t frame, const FrameRect& rect,
                           int32_t icon, unsigned layer)
{
    // A negative icon means none. The test comes before the conversion to unsigned, which would
    // turn -1 into a huge index.
    if (art.icons && icon >= 0)
        FrameSetLayerImage(frame, rect, art.icons, unsigned(icon), layer, nullptr);
}

void TemplatesMenuButtonDraw(const TemplatesMenuArt& art, uint32_t button, const FrameRect& rect,
                             int32_t icon, unsigned layer)
{
    // The open background is used while the button is checked as well as while it is being
    // pressed.
    const bool open = CtlBtnGetChecked(button) || CtlBtnIsPushed(button);
    if (art.backgrounds)
        FrameSetLayerImage(button, rect, art.backgrounds, open ? 1 : 0, layer, nullptr);
    TemplatesMenuIconDraw(art, button, rect, icon, layer);
    // The highlight is added last, after background and icon in the same layer, and just for an
    // enabled button under the pointer.
    if (art.highlight && FrameIsEnabled(button) && FrameHasMouseFocus(button))
        FrameSetLayerImage(button, rect, art.highlight, 0, layer, nullptr);
}
