// The item list and the upgrade lists of the PvP equipment window's pages:
// which rows of the constant PvP tables fit a page, a profession, a slot
// and an item, their order, and the entries that show them.
#include "game/ui/game/pvpitem/pvpitem.h"

#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/uiart.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// Equipment slot of each page, indexed by page number. Pages 0 and 1 both map to slot 0, so a slot
// alone does not identify a page; the item types in the next table tell those two apart.
const uint32_t PVPLIST_PAGE_SLOTS[PVP_ITEM_PAGES] = {0, 0, 1, 4, 2, 6, 3, 5};
// Item types shown on each page. Short rows are filled with 0 by the language, and
// PvpItemPageHasType skips 0 so that the filling does not match an item of type 0.
const uint32_t PVPLIST_PAGE_TYPES[PVP_ITEM_PAGES][PVP_ITEM_PAGE_TYPES_MAX] = {
    {5, 15, 26, 32, 35}, {2, 22, 27, 28, 36}, {12, 24, 39}, {16}, {7}, {13}, {19}, {4},
};

// Which further upgrade types fit an item type (besides its own); the
// lists end at 0xFF.
const uint32_t PVPLIST_FIT_END = 0xFF;
// Both array sizes include the end mark, leaving room for seven item types and three upgrade
// types. The mark cannot be dropped from a short list: the rest of the array is zero, and 0 is a
// real upgrade type in the second row of the table.
struct PvplistFitRow
{
    uint32_t itemTypes[8];
    uint32_t upgradeTypes[4];
};
// PvpItemUpgradeFits lets the first row holding the item type decide, so an item type must stay in
// one row only; a second row naming it would have no effect.
const PvplistFitRow PVPLIST_FIT[] = {
    {{2, 5, 15, 27, 32, 35, 36, PVPLIST_FIT_END}, {37, 38, 40, PVPLIST_FIT_END}},
    {{4, 7, 13, 16, 19, PVPLIST_FIT_END}, {0, PVPLIST_FIT_END}},
    {{12, 24, 39, PVPLIST_FIT_END}, {39, 40, PVPLIST_FIT_END}},
    {{22, 26, PVPLIST_FIT_END}, {37, 40, 41, PVPLIST_FIT_END}},
};

// The scan ends only at PVPLIST_FIT_END, so the list passed in must contain it.
bool PvplistIn(const uint32_t* list, uint32_t value)
{
    for (; *list != PVPLIST_FIT_END; ++list)
        if (*list == value)
            return true;
    return false;
}

const uint32_t PVPLIST_TEXT_ITEMS = 394;
const uint32_t PVPLIST_TEXT_NONE = 410;
const uint32_t PVPLIST_TEXT_STYLE_TITLE = 8;
// The title lays its list out again once its text is decoded: the heading's
// style is taller than the list's own line.
const uint32_t PVPLIST_TITLE_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t PVPLIST_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t PVPLIST_NAME_FLAGS = 255;
// The wait before the list scrolls to its selection. Setup and Layout both start the timer with
// it, and OnTimer stops the timer on its first run, so it acts as a one-shot.
const float PVPLIST_SCROLL_DELAY = 0.25f;
const uint32_t PVPLIST_TIMER_SCROLL = 1;

const uint32_t PVPENTRY_NAME_STYLES =
    CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_RELAYOUT;
// Bit 0x40000 has no name (the text control does not read it) and is kept
// as the descriptions always had it.
const uint32_t PVPENTRY_DESCRIPTION_STYLES = 0x40000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t PVPENTRY_COLOR_UNMET = 0xFFACACAC;
const uint32_t PVPENTRY_COLOR_LOCKED_NAME = 0xFFB4B4B4;
const uint32_t PVPENTRY_MOUSE_FLAGS = 17;
const uint32_t PVPENTRY_LAYER_HIGHLIGHT = 5;
const uint32_t PVPENTRY_DESCRIPTION_CHARS = 256;
const float PVPENTRY_ITEM_CELL[2] = {52, 64};
const float PVPENTRY_UPGRADE_CELL[2] = {26, 32};

// First word of a message's data, or 0 when the message carries none.
uint32_t PvplistWord(const void* msg)
{
    return msg ? *static_cast<const uint32_t*>(msg) : 0;
}

// Tells whether the agent's attribute level reaches what the row asks for. Row 0, a row beyond the
// table and a row with no requirement all count as met. For a requirement of 9, level 8 gives
// false and level 9 gives true.
bool PvplistRequirementMet(uint32_t agent, uint32_t row)
{
    if (!row || row >= ITEM_PVP_ITEM_COUNT)
        return true;
    uint32_t attribute = 0, value = 0;
    if (!PvpItemRowRequirement(*ConstItemPvpGetItem(row), &attribute, &value))
        return true;
    // An attribute the agent has no record of counts as 0.
    const CharCliAttrib* rec =
        attribute < CHAR_ATTRIBS ? CharCliAttribGet(agent, attribute) : nullptr;
    return (rec ? rec->level : 0) >= value;
}

// ---------------------------------------------------------------------------
// Entries

struct PvpEntryCreate
{
    uint32_t agent;
    uint32_t mode; // 0 items, 1 upgrades
    // Index into the PvP item table in mode 0 and into the unlock table in mode 1. 0 marks the
    // special first entry: the equipped item in mode 0, the "none" choice in mode 1.
    uint32_t row;
    // Set only for the special entry of the item list; entries made from table rows carry 0.
    uint32_t item;
    uint32_t slot;
};

// One line of either list: an image with a name and a description beside it. Reset derives
// everything shown from mode, row and item, so a change to any of these has to be followed by
// Reset. The entry does not select itself; it reports clicks to its parent, and the list answers
// with PVP_ENTRY_MSG_SELECT.
class CPvpEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* param = FrameCreateParam<PvpEntryCreate>(msg);
        ASSERT_MSG(param, "msg.createParam");
        const PvpEntryCreate& rec = *param;
        m_agent = rec.agent;
        m_mode = rec.mode;
        m_row = rec.row;
        m_item = rec.item;
        m_slot = rec.slot;
        UiCtlItemImageCreate image = {UI_CTL_ITEM_IMAGE_FLAG_NO_TIP, 0, 0, GM_CTL_ITEM_TYPES};
        const uint32_t imageFrame =
            FrameCreate(m_frameId, 0, PVP_ENTRY_CHILD_IMAGE, UiCtlItemImageProc, &image, u"Image");
        FrameSetMouseFlags(imageFrame, 0, UI_CTL_MOUSE_ALL);
        FrameCreate(m_frameId, PVPENTRY_NAME_STYLES, PVP_ENTRY_CHILD_NAME, CtlTextProc, nullptr,
                    u"Name");
        FrameCreate(m_frameId, PVPENTRY_DESCRIPTION_STYLES, PVP_ENTRY_CHILD_DESCRIPTION,
                    CtlTextProc, nullptr, u"Description");
        FrameSetMouseFlags(m_frameId, PVPENTRY_MOUSE_FLAGS, 0);
        // Reset sends to the image and both texts, so it has to come after the three children are
        // created.
        Reset();
        FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_PVP_SET);
        // Only item entries can stand for an equipped item, so upgrade entries do not listen for
        // equipment changes.
        if (m_mode == 0) {
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_EQUIPPED);
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_UNEQUIPPED);
        }
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMouseRec*>(msg);
        // Only button 0 counts. The low bit of doubleClick chooses the notification, and the row
        // goes along with it so that a receiver need not ask the entry for it.
        if (rec && rec->button == 0) {
            UiPlaySoundFile(UI_SOUND_BUTTON);
            FrameNotifyParent(m_frameId,
                              (rec->doubleClick & 1) ? PVP_ENTRY_NOTIFY_DOUBLE_CLICK
                                                     : PVP_ENTRY_NOTIFY_CLICK,
                              m_row, 0);
        }
    }

    void OnMouseHover(void* msg) override
    {
        // The message data serves as the flag here: non-null means the mouse is over the entry,
        // null that it has left. Only the highlight layer is redrawn, as nothing else depends on
        // it.
        m_hot = msg != nullptr;
        FrameInvalidateLayers(m_frameId, 1u << PVPENTRY_LAYER_HIGHLIGHT);
    }

    // The highlight, over the base procedures' layers.
    void DrawHighlight(const FrameContentBuiltRec& built) const
    {
        if (built.invalidLayers & (1u << PVPENTRY_LAYER_HIGHLIGHT))
            UiArtDrawHighlight(m_frameId, built.clientRect, PVPENTRY_LAYER_HIGHLIGHT, m_selected,
                               m_hot, nullptr);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // Runs the same arithmetic as the real layout without moving children, so the measured
        // height and the placed one cannot drift apart. The height argument is used only when
        // moving, hence 0.
        if (rec && rec->size)
            FrameAnswerMeasureRow(msg, Place(rec->maxWidth, 0, false));
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Items and the "none" row count as unlocked without a lookup; only real upgrade rows ask the
    // account. The value is read afresh on each call, so it needs no refresh when the account's
    // unlocks change.
    bool Unlocked() const { return m_mode == 0 || !m_row || PvpItemUnlocked(m_row); }

    // Texts, image and requirement state.
    void Reset()
    {
        // The special entry has no row of its own. Its requirement comes from the PvP table row
        // that the equipped item names, and an index beyond the table falls back to 0, which
        // counts as having no requirement.
        uint32_t requirementRow = m_row;
        if (!m_row && m_item) {
            requirementRow = ItemCliGetPvpItem(m_item);
            if (!PvpItemIndexValid(requirementRow, "an equipped item"))
                requirementRow = 0;
        }
        m_requirementNotMet = m_mode == 0 && !PvplistRequirementMet(m_agent, requirementRow);
        // GM_CTL_ITEM_TYPES stands for no image. It remains in place for the "none" upgrade and
        // for an item entry whose slot is empty.
        UiCtlItemImageItem image = {0, 0, GM_CTL_ITEM_TYPES};
        if (m_row)
            image = {0, m_row,
                     m_mode == 0 ? GM_CTL_ITEM_TYPE_PVP_ITEM : GM_CTL_ITEM_TYPE_PVP_UNLOCK};
        else if (m_item && m_mode == 0)
            image = {0, m_item, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMessage(Child(PVP_ENTRY_CHILD_IMAGE), UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &image,
                         nullptr);
        FrameSendMessage(
            Child(PVP_ENTRY_CHILD_IMAGE), UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
            reinterpret_cast<void*>(uintptr_t(UI_CTL_ITEM_IMAGE_FLAG_NO_TIP |
                                              (Unlocked() ? 0 : UI_CTL_ITEM_IMAGE_FLAG_DIMMED))),
            nullptr);
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        uint32_t nameColor = UI_COLOR_LABEL, textColor = UI_COLOR_TEXT;
        bool enabled = true;
        if (m_mode == 0 && m_row) {
            ItemCliPvpItemGetName(m_row, PVPLIST_NAME_FLAGS, &name, &description);
            // An unmet requirement only recolours the description. The item entry stays enabled
            // and can still be selected, unlike a locked upgrade.
            if (m_requirementNotMet)
                textColor = PVPENTRY_COLOR_UNMET;
        } else if (m_mode == 0 && m_item) {
            ItemCliGetDescriptionText(m_item, PVPLIST_NAME_FLAGS, 0, &name, &description);
        } else if (m_mode == 1 && m_row) {
            AccountCliUnlockGetName(m_row, PVPLIST_NAME_FLAGS, &name, &description);
            if (!Unlocked()) {
                nameColor = PVPENTRY_COLOR_LOCKED_NAME;
                textColor = UI_COLOR_DIM;
                enabled = false;
            }
        }
        // A missing or empty name falls back to the "none" text, which is how the entry with
        // neither row nor item gets its label.
        std::u16string nameText = name && name[0] ? name : TextEncodeId(PVPLIST_TEXT_NONE);
        std::u16string descText = description ? description : u"";
        if (descText.size() > PVPENTRY_DESCRIPTION_CHARS)
            descText.resize(PVPENTRY_DESCRIPTION_CHARS);
        CtlTextSetCoded(Child(PVP_ENTRY_CHILD_NAME), nameText.c_str());
        CtlTextSetColor(Child(PVP_ENTRY_CHILD_NAME), nameColor);
        CtlTextSetCoded(Child(PVP_ENTRY_CHILD_DESCRIPTION), descText.c_str());
        CtlTextSetColor(Child(PVP_ENTRY_CHILD_DESCRIPTION), textColor);
        // An empty description is hidden, not just left blank: Place measures it only while it is
        // shown, and otherwise counts its height as 0.
        FrameShow(Child(PVP_ENTRY_CHILD_DESCRIPTION), descText.empty() ? 0 : 1);
        FrameEnable(m_frameId, enabled ? 1 : 0);
        // An upgrade entry found locked must not keep its highlight. Select(false) works here
        // because the lock test in Select guards only against turning the selection on.
        if (!enabled && m_selected)
            Select(false);
        FrameInvalidate(m_frameId);
    }

    // Sets the entry's own highlight state without telling the parent; the list holds the actual
    // selection. A request to select a locked upgrade is ignored.
    void Select(bool selected)
    {
        if (selected && !Unlocked())
            return;
        if (!UiCtlChange(&m_selected, selected))
            return;
        FrameInvalidateLayers(m_frameId, 1u << PVPENTRY_LAYER_HIGHLIGHT);
    }

    void OnUiMessage(uint32_t msgId, const void* msg)
    {
        const auto* words = static_cast<const uint32_t*>(msg);
        // Handled before the test for null data, because Reset rereads the account and needs
        // nothing from the message.
        if (msgId == ACCOUNT_UI_MSG_PVP_SET) {
            Reset();
            return;
        }
        if (!words)
            return;
        const uint32_t inventory = m_agent ? GmItemGetAgentInventory(m_agent) : 0;
        if (msgId == ITEM_UI_MSG_ITEM_EQUIPPED) {
            // The words are inventory, item and slot. Only the special entry (row 0) follows the
            // slot, and only for its own agent's inventory, so equipping on another character
            // leaves it alone.
            if (m_row == 0 && inventory && words[0] == inventory && words[2] == m_slot) {
                m_item = words[1];
                Reset();
            }
        } else if (words[1] && words[1] == m_item) {
            UiCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPES};
            FrameSendMessage(Child(PVP_ENTRY_CHILD_IMAGE), UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, &none,
                             nullptr);
        }
    }

    void Layout(float width, float height) { Place(width, height, true); }

    float Cell(unsigned axis) const
    {
        return m_mode == 0 ? PVPENTRY_ITEM_CELL[axis] : PVPENTRY_UPGRADE_CELL[axis];
    }

    // The height for the width; places the children when asked.
    float Place(float width, float height, bool move)
    {
        const float a = FrameGetFontHeight(m_frameId) / 2;
        const float textLeft = Cell(0) + a;
        // Kept at 1 or more, so that an entry narrower than its image does not measure text
        // against a zero or negative width.
        const float textWidth = std::max(width - textLeft, 1.0f);
        const uint32_t name = Child(PVP_ENTRY_CHILD_NAME);
        const uint32_t description = Child(PVP_ENTRY_CHILD_DESCRIPTION);
        const float nameHeight = FrameMeasure(name, FramePoint{textWidth, 100000}).y;
        const float descHeight = FrameIsShown(description)
                                     ? FrameMeasure(description, FramePoint{textWidth, 100000}).y
                                     : 0;
        const float total = std::max(Cell(1), nameHeight + descHeight) + a;
        if (move) {
            const float top = height - a / 2;
            FrameSetRect(Child(PVP_ENTRY_CHILD_IMAGE), FramePoint{0, top - Cell(1)},
                         FramePoint{Cell(0), Cell(1)});
            FrameSetRect(name, FramePoint{textLeft, top - nameHeight},
                         FramePoint{textWidth, nameHeight});
            FrameSetRect(description, FramePoint{textLeft, top - nameHeight - descHeight},
                         FramePoint{textWidth, descHeight});
        }
        return total;
    }

    // Snapshot handed out through PVP_ENTRY_MSG_GET_STATE. The sort handlers and the list's click
    // handling work from it, not from the entry's fields.
    PvpEntryState State() const
    {
        return {m_row, m_item, m_requirementNotMet, m_selected, Unlocked()};
    }

    uint32_t m_agent = 0;
    uint32_t m_mode = 0;
    uint32_t m_row = 0;
    uint32_t m_item = 0;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    // Worked out in Reset and kept, so after an attribute change the entry has to be reset before
    // the list is sorted by it.
    bool m_requirementNotMet = false;
    bool m_selected = false;
    bool m_hot = false;
};

PvpEntryState PvplistEntryState(uint32_t entry)
{
    return FrameAsk<PvpEntryState>(entry, PVP_ENTRY_MSG_GET_STATE);
}

// Compares two entries by frame id. The stored flag is the negative of what the sort key wants,
// hence the inversion.
int PvplistItemSort(uint32_t a, uint32_t b)
{
    const PvpEntryState sa = PvplistEntryState(a), sb = PvplistEntryState(b);
    return PvpItemSortAfter({sa.row, !sa.requirementNotMet}, {sb.row, !sb.requirementNotMet});
}

int PvplistUpgradeSort(uint32_t a, uint32_t b)
{
    const PvpEntryState sa = PvplistEntryState(a), sb = PvplistEntryState(b);
    auto key = [](const PvpEntryState& s) {
        // Row 0 has no unlock record behind it, so its sort key is 0 and the table is not read.
        // PvpUpgradeSortAfter settles row 0 before it looks at that key.
        return PvpUpgradeSortKey{s.row, s.unlocked,
                                 s.row ? PvpUnlockRowSortKey(*ConstItemPvpGetUnlock(s.row)) : 0};
    };
    return PvpUpgradeSortAfter(key(sa), key(sb));
}

// ---------------------------------------------------------------------------
// Lists

class CPvpList : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        m_kindMask = FrameWordOf(FrameCreateParam<void>(msg));
        // The creation parameter is the kind mask itself, not a pointer to it. A mask equal to
        // PVP_ITEM_KIND_ITEMS makes an item list; any other mask makes an upgrade list.
        m_mode = m_kindMask == PVP_ITEM_KIND_ITEMS ? 0 : 1;
        const uint32_t title = FrameCreate(m_frameId, PVPLIST_TITLE_STYLES, PVP_LIST_CHILD_TITLE,
                                           CtlTextProc, nullptr, u"Title");
        FrameSetTextStyle(title, PVPLIST_TEXT_STYLE_TITLE);
        const uint32_t view =
            UiCtlFrameListViewCreate(m_frameId, PVPLIST_VIEW_STYLES, PVP_LIST_CHILD_VIEW, u"View");
        // The sort handler belongs to the list page inside the view, not to the view frame.
        CtlFrameListSetSortHandler(List(view), m_mode == 0 ? PvplistItemSort : PvplistUpgradeSort);
        if (m_mode == 0) {
            FrameRegisterMessage(m_frameId, CHAR_UI_MSG_ATTRIB_ENTRY);
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_EQUIPPED);
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_LEFT);
            FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_UNEQUIPPED);
        }
        FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_PVP_SET);
    }

    void OnDestroy() override { KeepFromBase(); }

    // A click on an unlocked entry selects it; other notifications reach the
    // base procedures.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode != PVP_LIST_CHILD_VIEW)
            return;
        // The view passes on what its entries report. Notifications that did not come from an
        // entry return before KeepFromBase, so the base procedures still see them.
        const FrameNotifyRec* item = CtlFrameListItemNotify(*rec);
        if (!item)
            return;
        KeepFromBase();
        if (item->notifyId == PVP_ENTRY_NOTIFY_CLICK ||
            item->notifyId == PVP_ENTRY_NOTIFY_DOUBLE_CLICK) {
            const PvpEntryState state = PvplistEntryState(item->childId);
            // Clicks and double clicks select alike. childCode is the entry's table row, which is
            // what Select expects, while childId is its frame.
            if (state.unlocked)
                Select(int32_t(item->childCode), true);
        }
    }

    void OnTimer(void* msg) override
    {
        const auto* rec = static_cast<const FrameTimerRec*>(msg);
        if (!rec || rec->timerId != PVPLIST_TIMER_SCROLL)
            return;
        KeepFromBase();
        FrameKillTimer(m_frameId, PVPLIST_TIMER_SCROLL);
        ScrollToSelection();
    }

    static uint32_t List(uint32_t view) { return view ? CtlViewGetPage(view) : 0; }
    uint32_t List() const { return List(FrameGetChild(m_frameId, PVP_LIST_CHILD_VIEW)); }
    uint32_t Entry(int32_t index) const
    {
        // Gives 0 for a negative index, so m_selected can be passed in while nothing is selected.
        return index < 0 ? 0 : CtlFrameListGetItemFrameId(List(), uint32_t(index));
    }

    // Rebuilds the list for a new agent, page, slot or profession, and in upgrade mode for a new
    // item type. The selection is dropped without a notification; a caller that wants one sends
    // PVP_LIST_MSG_SELECT afterwards.
    void Setup(const PvpListSetup& rec)
    {
        if (rec.slot >= ITEM_EQUIP_SLOTS || rec.profession >= CHAR_PROFESSIONS ||
            rec.page >= PVP_ITEM_PAGES) {
            LOG_AT(1, "PvP list: slot %u, profession %u or page %u beyond the tables; ignored",
                   rec.slot, rec.profession, rec.page);
            return;
        }
        // An unchanged setup keeps the entries and the selection. The item type counts only for
        // upgrades, since item rows are chosen by page, slot and profession.
        if (rec.slot == m_slot && rec.profession == m_profession && rec.agent == m_agent &&
            rec.page == m_page && (m_mode == 0 || rec.itemType == m_itemType))
            return;
        m_agent = rec.agent;
        m_page = rec.page;
        m_itemType = rec.itemType;
        m_profession = rec.profession;
        m_slot = rec.slot;
        const uint32_t title = FrameGetChild(m_frameId, PVP_LIST_CHILD_TITLE);
        if (m_mode == 0) {
            CtlTextSetCoded(title, TextEncodeId(PVPLIST_TEXT_ITEMS));
            FrameShow(title, 1);
        } else {
            const uint32_t typeText = GmItemGetTypeTextId(m_itemType, m_kindMask);
            if (typeText != CONST_TEXT_NONE)
                CtlTextSetCoded(title, TextEncode(UI_TEXT_UPGRADES, TEXT_PARAM_CODED_1,
                                                  TextEncodeId(typeText), TEXT_PARAM_END));
            FrameShow(title, typeText != CONST_TEXT_NONE ? 1 : 0);
        }
        m_added = 0;
        // Cleared together with the list. The old index could otherwise name a different entry
        // after refilling, and Select would take a request for the same number as no change.
        m_selected = -1;
        CtlFrameListClear(List());
        // The special entry is added even when the slot is empty; UpdateSpecialEntry then hides
        // it, and can show it later without rebuilding the list.
        if (m_mode == 0) {
            Add(0, PvpItemEquipped(m_agent, m_slot));
            UpdateSpecialEntry();
        }
        Fill();
        // The "none" choice appears only beside real upgrades. Without any, the list stays empty,
        // and PVP_LIST_MSG_HAS_ENTRIES can report that.
        if (m_mode == 1 && m_added)
            Add(0, 0);
        CtlFrameListSort(List());
        FrameSetTimer(m_frameId, PVPLIST_TIMER_SCROLL, PVPLIST_SCROLL_DELAY);
    }

    // The row doubles as the entry's code in the list, so each row can be added once, and code 0
    // is kept for the special entry.
    uint32_t Add(uint32_t row, uint32_t item)
    {
        PvpEntryCreate rec = {m_agent, m_mode, row, item, m_slot};
        return CtlFrameListAddItem(List(), 0, row, PvpItemEntryProc, &rec);
    }

    // Upgrades may be listed for any agent. Items on page 3 and above are offered only to the
    // controlled character; for other agents, such as a hero, only pages 0 to 2 are filled.
    bool EntriesAllowed() const
    {
        return m_mode == 1 || m_page <= 2 || m_agent == CharCliAgentGetControlled();
    }

    void Fill()
    {
        if (!EntriesAllowed())
            return;
        const unsigned count = m_mode == 0 ? ITEM_PVP_ITEM_COUNT : ITEM_PVP_UNLOCK_COUNT;
        // Starts at 1 because row 0 means "no row" throughout and is added separately by Setup.
        for (unsigned row = 1; row < count; ++row) {
            const bool listed = m_mode == 0
                                    ? PvpItemRowListed(row, m_page, m_profession, m_slot)
                                    : PvpUnlockRowListed(row, m_kindMask, m_profession, m_itemType);
            if (listed && Add(row, 0))
                ++m_added;
        }
    }

    // Entry 0 of the item list: the item equipped in the slot, shown when
    // the window made it or the agent is a hero on a page the hero cannot
    // take new items from.
    void UpdateSpecialEntry()
    {
        const uint32_t item = PvpItemEquipped(m_agent, m_slot);
        const bool shown = item && (PvpItemMadeByWindow(item) ||
                                    (m_agent != CharCliAgentGetControlled() && m_page > 2));
        CtlFrameListShowItem(List(), 0, shown);
        // Hiding the selected entry would leave the selection on something not visible, so it
        // moves to the first shown entry and the parent is told.
        if (!shown && m_selected == 0)
            Select(FirstShown(), true);
    }

    int32_t FirstShown() const
    {
        uint32_t code = 0;
        // Gives -1 when no entry is shown, the same value m_selected uses for no selection.
        return CtlFrameListGetRelativeShownItem(List(), CTLFRAMELIST_FIRST, 0, &code)
                   ? int32_t(code)
                   : -1;
    }

    // Moves the highlight from the old entry to the new one. An index that is missing or hidden is
    // replaced by the first shown entry, and the parent is then notified even if the caller asked
    // for silence, because the result differs from the request.
    void Select(int32_t index, bool notify)
    {
        if (index == m_selected)
            return;
        if (const uint32_t old = Entry(m_selected))
            FrameSendMessage(old, PVP_ENTRY_MSG_SELECT, nullptr, nullptr);
        const uint32_t entry = Entry(index);
        if (!entry || !CtlFrameListIsItemShown(List(), uint32_t(index))) {
            index = FirstShown();
            notify = true;
        }
        // Suppose entry 3 is selected and is the first one shown, and the caller asks for a hidden
        // entry 7. Entry 3 has just lost its highlight above, and the fallback lands on 3 again,
        // so the highlight is put back and no notification is sent.
        if (index == m_selected) {
            // The first shown entry was the selection already.
            if (const uint32_t again = Entry(index))
                FrameSendMessage(again, PVP_ENTRY_MSG_SELECT, reinterpret_cast<void*>(1), nullptr);
            return;
        }
        if (const uint32_t now = Entry(index))
            FrameSendMessage(now, PVP_ENTRY_MSG_SELECT, reinterpret_cast<void*>(1), nullptr);
        // Stored before the parent is notified, so a handler that asks for the selection during
        // the notification reads the new one.
        m_selected = index;
        // The index is widened with its sign, so -1 for an empty selection is still -1 when the
        // parent converts it back to a signed number.
        if (notify)
            FrameNotifyParent(m_frameId, PVP_LIST_NOTIFY_SELECTED, uintptr_t(int64_t(index)), 0);
    }

    void ResetEntries()
    {
        for (uint32_t entry = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); entry;
             entry = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, entry))
            FrameSendMessage(entry, PVP_ENTRY_MSG_RESET, nullptr, nullptr);
    }

    void ScrollToSelection()
    {
        const uint32_t view = FrameGetChild(m_frameId, PVP_LIST_CHILD_VIEW);
        // Nothing happens while no entry is selected, since Entry gives 0 for -1.
        if (view && Entry(m_selected))
            CtlViewScrollToRect(view, CtlFrameListGetItemRect(List(), uint32_t(m_selected)));
    }

    void Layout(float width, float height)
    {
        const uint32_t title = FrameGetChild(m_frameId, PVP_LIST_CHILD_TITLE);
        const float line = FrameGetFontHeight(m_frameId);
        const float titleHeight =
            FrameIsShown(title) ? FrameMeasure(title, FramePoint{width, 100000}).y : 0;
        FrameSetRect(title, FramePoint{0, height - titleHeight}, FramePoint{width, titleHeight});
        // The view gets what remains below the title and a gap of one text line. At a height of
        // 400 with a title of 30 and a line of 16 that is 354, and a frame too low for both gives
        // 0, not a negative size.
        const float rest = std::max(height - titleHeight - line, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, PVP_LIST_CHILD_VIEW), FramePoint{0, 0},
                     FramePoint{width, rest});
        // A new size can push the selected entry out of sight, so the scroll is scheduled again.
        FrameSetTimer(m_frameId, PVPLIST_TIMER_SCROLL, PVPLIST_SCROLL_DELAY);
    }

    uint32_t m_kindMask = 0;
    uint32_t m_mode = 0;
    uint32_t m_agent = 0;
    uint32_t m_page = 0;
    uint32_t m_itemType = PVP_ITEM_TYPE_NONE;
    uint32_t m_profession = PVP_ITEM_PROFESSION_ANY;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    // Number of table rows added by Fill. The special entry is not counted, so 0 means that no row
    // fitted.
    uint32_t m_added = 0;
    int32_t m_selected = -1;
};

} // namespace

// ---------------------------------------------------------------------------
// Tables

uint32_t PvpItemPageSlot(unsigned page)
{
    ASSERT_MSG(page < PVP_ITEM_PAGES, "0");
    return PVPLIST_PAGE_SLOTS[page];
}

// Item type 0 fits no page, because 0 also fills the unused places of the table. A page beyond the
// table has no types.
bool PvpItemPageHasType(unsigned page, uint32_t itemType)
{
    if (page >= PVP_ITEM_PAGES)
        return false;
    for (uint32_t type : PVPLIST_PAGE_TYPES[page])
        if (type == itemType && type)
            return true;
    return false;
}

// The single item type of slots 2 to 6, matching the one-type pages of the page tables. Slots 0
// and 1 hold several types, so they have no default.
uint32_t PvpItemSlotDefaultType(uint32_t slot)
{
    switch (slot) {
        case 2:
            return 7;
        case 3:
            return 19;
        case 4:
            return 16;
        case 5:
            return 4;
        case 6:
            return 13;
        default:
            return PVP_ITEM_TYPE_NONE;
    }
}

// An upgrade of the item's own type fits, and with no item type given every upgrade does.
// Otherwise the fit table decides: item type 12 takes upgrade type 39, while 22 does not take 38.
// An item type in no row takes only its own.
bool PvpItemUpgradeFits(uint32_t itemType, uint32_t upgradeType)
{
    if (itemType == PVP_ITEM_TYPE_NONE || upgradeType == itemType)
        return true;
    for (const PvplistFitRow& row : PVPLIST_FIT)
        if (PvplistIn(row.itemTypes, itemType))
            return PvplistIn(row.upgradeTypes, upgradeType);
    return false;
}

// Looks for the first requirement modifier in the row's list. The attribute sits in bits 8 to 17
// and the value in the low 8 bits, so low bits of 0x509 mean attribute 5 at level 9. Without such
// a modifier the outputs are left untouched, so the result must be checked before they are used.
bool PvpItemRowRequirement(const ConstItemPvpItem& row, uint32_t* attribute, uint32_t* value)
{
    for (unsigned i = 0; i < row.count && row.list; ++i) {
        if (ItemCodeGetId(row.list[i]) != PVP_ITEM_MODIFIER_REQUIREMENT)
            continue;
        *attribute = (row.list[i] >> 8) & 0x3FF;
        *value = row.list[i] & 0xFF;
        return true;
    }
    return false;
}

// Slot and page are both tested because pages 0 and 1 share slot 0; only the item type separates
// them. A row for any profession passes whatever profession is given.
bool PvpItemRowListed(unsigned index, unsigned page, uint32_t profession, uint32_t slot)
{
    if (!index || index >= ITEM_PVP_ITEM_COUNT)
        return false;
    const ConstItemPvpItem& row = *ConstItemPvpGetItem(index);
    return row.itemKey && (PvpItemRowKindMask(row) & PVP_ITEM_KIND_ITEMS) &&
           (row.profession == PVP_ITEM_PROFESSION_ANY || row.profession == profession) &&
           ItemTypeGetEquipSlot(row.kind) == slot && PvpItemPageHasType(page, row.kind);
}

// The kind masks need only share one bit. Locked upgrades are listed too; the entry shows them
// dimmed and disabled.
bool PvpUnlockRowListed(unsigned index, uint32_t kindMask, uint32_t profession, uint32_t itemType)
{
    if (!index || index >= ITEM_PVP_UNLOCK_COUNT)
        return false;
    const ConstItemPvpUnlock& row = *ConstItemPvpGetUnlock(index);
    return row.key && !(row.flags & PVP_UNLOCK_FLAG_UNLISTED) &&
           (PvpUnlockRowKindMask(row) & kindMask) &&
           (row.profession == PVP_ITEM_PROFESSION_ANY || row.profession == profession) &&
           PvpItemUpgradeFits(itemType, PvpUnlockRowType(row));
}

// Checks an index that comes from outside the tables, with what naming its source in the log. 0
// passes, as it means "none".
bool PvpItemIndexValid(uint32_t index, const char* what)
{
    if (index < ITEM_PVP_ITEM_COUNT)
        return true;
    LOG_AT(1, "PvP equipment: %s names PvP item %u beyond the table; dropped", what, index);
    return false;
}

bool PvpUnlockIndexValid(uint32_t index, const char* what)
{
    if (index < ITEM_PVP_UNLOCK_COUNT)
        return true;
    LOG_AT(1, "PvP equipment: %s names upgrade %u beyond the table; dropped", what, index);
    return false;
}

// True when a belongs after b. The special entry comes first, then rows whose requirement is met,
// then the others, each group by rising row. Two equal keys give false both ways, as a sort needs.
bool PvpItemSortAfter(const PvpItemSortKey& a, const PvpItemSortKey& b)
{
    if (!a.row || !b.row)
        return a.row && !b.row;
    if (a.requirementMet != b.requirementMet)
        return !a.requirementMet;
    return a.row > b.row;
}

// Same scheme as for items: "none" first, unlocked before locked, then by sort key, with the row
// breaking ties so that the order is fixed.
bool PvpUpgradeSortAfter(const PvpUpgradeSortKey& a, const PvpUpgradeSortKey& b)
{
    if (!a.row || !b.row)
        return a.row && !b.row;
    if (a.unlocked != b.unlocked)
        return !a.unlocked;
    if (a.sortKey != b.sortKey)
        return a.sortKey > b.sortKey;
    return a.row > b.row;
}

// The controlled character answers with its primary profession and an active hero with that of its
// hero record. Any other agent, including 0, gives PVP_ITEM_PROFESSION_ANY, which in the row tests
// matches only rows open to any profession.
uint32_t PvpItemAgentProfession(uint32_t agent)
{
    uint32_t profession = PVP_ITEM_PROFESSION_ANY;
    if (agent && agent == CharCliAgentGetControlled()) {
        profession = CharCliAgentGetProfPrimary(agent);
    } else if (const CharCliHeroActive* active = agent ? CharCliHeroGetByAgent(agent) : nullptr) {
        if (const CharCliHeroData* hero = CharCliHeroGetById(active->hero))
            profession = hero->values[0];
    }
    if (profession > PVP_ITEM_PROFESSION_ANY) {
        LOG_AT(1, "PvP equipment: agent %u has profession %u beyond the table; taken as none",
               agent, profession);
        profession = PVP_ITEM_PROFESSION_ANY;
    }
    return profession;
}

// Gives 0 for no agent, no inventory or a slot beyond the table, so callers can treat the result
// as "nothing equipped" without telling these cases apart.
uint32_t PvpItemEquipped(uint32_t agent, uint32_t slot)
{
    const uint32_t inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    if (!inventory || slot >= ITEM_EQUIP_SLOTS)
        return 0;
    bool visible = false;
    return ItemCliGetEquipped(inventory, slot, &visible);
}

bool PvpItemMadeByWindow(uint32_t item)
{
    const uint32_t made = ITEM_FLAG_PVP | PVP_ITEM_FLAG_MADE;
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    // Both flags must be set; an item with only one of them does not count as made here.
    return data && (data->flags & made) == made;
}

bool PvpItemUnlocked(uint32_t unlockIndex)
{
    ASSERT_MSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    const CBitArray* bits = nullptr;
    AccountCliGetPvpUnlocks(&bits);
    // The account's bit array may be shorter than the table, and an index past its end counts as
    // locked. With 4 words, bits 0 to 127 exist, so 130 is locked without being read. No array at
    // all means everything is locked.
    return bits && unlockIndex < bits->Words() * 32 && bits->Test(unlockIndex);
}

// ---------------------------------------------------------------------------
// Procedures

int32_t PvpItemEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PVP_ENTRY_MSG_GET_ROW:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CPvpEntry>(hdr)->m_row);
            return 0;
        case PVP_ENTRY_MSG_SELECT:
            UiCtlInstanceOf<CPvpEntry>(hdr)->Select(msg != nullptr);
            return 0;
        case PVP_ENTRY_MSG_RESET:
            UiCtlInstanceOf<CPvpEntry>(hdr)->Reset();
            return 0;
        case PVP_ENTRY_MSG_GET_STATE:
            FrameAnswerValue<PvpEntryState>(out, UiCtlInstanceOf<CPvpEntry>(hdr)->State());
            return 0;
        case ACCOUNT_UI_MSG_PVP_SET:
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_LEFT:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            UiCtlInstanceOf<CPvpEntry>(hdr)->OnUiMessage(hdr->msgId, msg);
            return 0;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base procedures build their layers first and the highlight is added afterwards;
            // their result is kept and returned unchanged.
            const int32_t result = UiCtlBoundProc<CPvpEntry>(hdr, msg, out);
            UiCtlInstanceOf<CPvpEntry>(hdr)->DrawHighlight(
                *static_cast<const FrameContentBuiltRec*>(msg));
            return result;
        }
        case FRAME_MSG_RECT_CHANGED:
            return PvpItemRectChanged<CPvpEntry>(hdr, msg, out);
        default:
            return UiCtlBoundProc<CPvpEntry>(hdr, msg, out);
    }
}

// Frame procedure of a list. The messages the parent sends are handled here, and unlisted ones go
// to the bound procedure.
int32_t PvpItemListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PVP_LIST_MSG_GET_SELECTED:
            FrameAnswerValue<int32_t>(out, UiCtlInstanceOf<CPvpList>(hdr)->m_selected);
            return 0;
        case PVP_LIST_MSG_HAS_ENTRIES:
            FrameAnswerValue<uint32_t>(
                out, CtlFrameListIsEmpty(UiCtlInstanceOf<CPvpList>(hdr)->List()) ? 0 : 1);
            return 0;
        case PVP_LIST_MSG_SELECT:
            // The message pointer carries the index itself, not an address. Select runs silently,
            // but still notifies if it has to fall back to another entry.
            UiCtlInstanceOf<CPvpList>(hdr)->Select(int32_t(intptr_t(msg)), false);
            return 0;
        case PVP_LIST_MSG_SETUP:
            if (msg)
                UiCtlInstanceOf<CPvpList>(hdr)->Setup(*static_cast<const PvpListSetup*>(msg));
            return 0;
        case PVP_LIST_MSG_RESET:
            UiCtlInstanceOf<CPvpList>(hdr)->ResetEntries();
            return 0;
        case CHAR_UI_MSG_ATTRIB_ENTRY: {
            CPvpList* list = UiCtlInstanceOf<CPvpList>(hdr);
            if (PvplistWord(msg) == list->m_agent) {
                // The order depends on which requirements are met, and the entries keep that as a
                // stored flag. They are reset first so that the sort reads the new flags.
                list->ResetEntries();
                CtlFrameListSort(list->List());
            }
            return 0;
        }
        case ACCOUNT_UI_MSG_PVP_SET:
            // Sorting alone is enough: each entry registers for this message and resets itself,
            // and the unlocked state used by the sort is read from the account at that moment.
            CtlFrameListSort(UiCtlInstanceOf<CPvpList>(hdr)->List());
            return 0;
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_LEFT:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED: {
            CPvpList* list = UiCtlInstanceOf<CPvpList>(hdr);
            // Upgrade lists have no equipped entry, and before the first Setup there is no agent
            // to look up. The equipped item is read again from the inventory, so the three
            // messages need no separate handling.
            if (list->m_mode == 0 && list->m_agent)
                list->UpdateSpecialEntry();
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED:
            return PvpItemRectChanged<CPvpList>(hdr, msg, out);
        default:
            return UiCtlBoundProc<CPvpList>(hdr, msg, out);
    }
}
