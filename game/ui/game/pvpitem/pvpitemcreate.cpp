// The PvP equipment window and its eight category pages: the agent chooser,
// the pages with their item list, upgrade lists and dye picker, the equip
// check box, and the create request with its two prompts.
#include "game/ui/game/pvpitem/pvpitem.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlcolorpick.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/agents/gmheroroster.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

// Dye colour ids by swatch index: swatch 0 is colour 9, swatch 1 is colour 2, swatch 7 is colour
// 8. The picker is built from this table and PvpItemDyeColor reads it, so the colour shown and the
// colour requested agree.
const uint32_t PVPCREATE_DYES[PVP_ITEM_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};
// Tab captions by page number; the order must stay that of the pages in PvpItemPageSlot and
// PvpItemPageHasType.
const uint32_t PVPCREATE_PAGE_TEXTS[PVP_ITEM_PAGES] = {54107, 54108, 50509, 54109,
                                                       54110, 54111, 54112, 54113};
const uint32_t PVPCREATE_TEXT_CREATE = 50505;
const uint32_t PVPCREATE_TEXT_EQUIP = 50504;
const uint32_t PVPCREATE_TEXT_NO_EQUIP = 70165;
const uint32_t PVPCREATE_TEXT_PAGE = 50506;
const uint32_t PVPCREATE_TEXT_HELD = 70164;
const uint32_t PVPCREATE_TEXT_REPLACE = 55532;
const uint32_t PVPCREATE_CREATE_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t PVPCREATE_EQUIP_STYLES = CTLBTN_STYLE_CHECKBOX | FRAME_STYLE_PARENT_QUEUE;
const uint32_t PVPCREATE_TEXT_STYLES = FRAME_STYLE_PARENT_QUEUE;
// The prompts stand modal over the window; bit 0x200000 has no name (the
// message dialog does not read it) and is kept as the prompts always had it.
const uint32_t PVPCREATE_PROMPT_STYLES = FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL | 0x200000;
// The buttons named in these two style sets are the ones Prompt gives captions to and
// OnChildNotify listens for; a change here has to be made there too.
const uint32_t PVPCREATE_HELD_STYLES =
    PVPCREATE_PROMPT_STYLES | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_5;
const uint32_t PVPCREATE_REPLACE_STYLES =
    PVPCREATE_PROMPT_STYLES | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;
const uint32_t PVPCREATE_EQUIP_MODE = 0;
// Goes out together with PVP_ITEM_SLOT_NONE when the new item is not to be equipped. The request
// carries the mode in one byte, so 255 is the largest value that fits.
const uint32_t PVPCREATE_NO_EQUIP_MODE = 255;
// Professions whose dye picker stays hidden on page 3; see CPvpPage::SetAgent.
const uint32_t PVPCREATE_NO_DYE_PROFESSIONS[] = {6, 9};
// The tab row wraps rather than cut a caption short when the window is
// narrower than the eight tabs.
const uint32_t PVPCREATE_PAGES_STYLES = FRAME_STYLE_PARENT_QUEUE | CTL_PAGE_STYLE_WRAP;
const float PVPCREATE_GAP = 4;

// The upgrade lists of a page in the order they are set up and laid out.
const uint32_t PVPPAGE_UPGRADE_LISTS[3] = {PVP_PAGE_CHILD_UPGRADE_1, PVP_PAGE_CHILD_UPGRADE_2,
                                           PVP_PAGE_CHILD_UPGRADE_3};
// Parallel to the list above: the same index pairs a list child with the kind of upgrade it holds.
const uint32_t PVPPAGE_UPGRADE_KINDS[3] = {PVP_ITEM_KIND_UPGRADE_1, PVP_ITEM_KIND_UPGRADE_2,
                                           PVP_ITEM_KIND_UPGRADE_3};

// Item 0 and an item without data both read as no flags, so SendRequest treats such an item as one
// that is not a PvP item.
uint32_t PvpcreateItemFlags(uint32_t item)
{
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

uint32_t PvpcreateInventory(uint32_t agent)
{
    return agent ? GmItemGetAgentInventory(agent) : 0;
}

// The agent's equipment set-up with the entries whose values lie
// beyond the tables dropped (logged).
bool PvpcreateEquipSpec(uint32_t agent, ItemCliEquipSpec* spec)
{
    const uint32_t inventory = PvpcreateInventory(agent);
    if (!inventory || !ItemCliGetEquipSpec(inventory, spec))
        return false;
    // Valid entries are moved down in place. kept never passes i, so no entry is overwritten
    // before it is read: with three entries and a bad second one, the third moves to index 1 and
    // the count becomes 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < std::min(spec->count, ITEM_EQUIP_SPEC_ENTRIES); ++i) {
        // An entry holds the equip slot in values[0], the PvP item row in values[1], the number of
        // upgrades in values[2] and the upgrade rows from values[3] on.
        const uint32_t* values = spec->entries[i].values;
        // The slot is tested first, so an entry with a bad slot is logged for the slot and its
        // item index is not looked at.
        bool valid = values[0] < ITEM_EQUIP_SLOTS &&
                     PvpItemIndexValid(values[1], "an equipment set-up");
        if (values[0] >= ITEM_EQUIP_SLOTS)
            LOG_AT(1, "PvP equipment: set-up entry for equip slot %u; dropped", values[0]);
        // One bad upgrade drops the whole entry, not just that upgrade. The clamp bounds the reads
        // but leaves values[2] as it came, so whoever reads a kept entry has to clamp it again, as
        // Refresh does.
        for (uint32_t u = 0; valid && u < std::min(values[2], ITEM_UPGRADE_SLOTS); ++u)
            valid = PvpUnlockIndexValid(values[3 + u], "an equipment set-up");
        if (valid)
            spec->entries[kept++] = spec->entries[i];
    }
    spec->count = kept;
    // True even when no entry was kept; callers go by the count.
    return true;
}

// ---------------------------------------------------------------------------
// Pages

class CPvpPage : public UiCtlInstance
{
  public:
    // Makes the children once, with no agent yet. The lists stay unfilled until the window sends
    // PVP_PAGE_MSG_SET_AGENT and then PVP_PAGE_MSG_REFRESH.
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        m_page = FrameWordOf(FrameCreateParam<void>(msg));
        ASSERT_MSG(m_page < PVP_ITEM_PAGES, "0");
        FrameCreate(m_frameId, PVPCREATE_TEXT_STYLES, PVP_PAGE_CHILD_TEXT, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(PVPCREATE_TEXT_PAGE)), u"Text");
        FrameCreate(m_frameId, 0, PVP_PAGE_CHILD_ITEMS, PvpItemListProc,
                    reinterpret_cast<void*>(uintptr_t(PVP_ITEM_KIND_ITEMS)), u"Items");
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t list = FrameCreate(
                m_frameId, 0, PVPPAGE_UPGRADE_LISTS[i], PvpItemListProc,
                reinterpret_cast<void*>(uintptr_t(PVPPAGE_UPGRADE_KINDS[i])), u"Upgrades");
            // An upgrade list is hidden until SetupUpgrades finds that it has entries; Request and
            // Layout both skip hidden lists.
            FrameShow(list, 0);
        }
        UiCtlColorPickCreate pick = {
            PVPCREATE_DYES, UI_CTL_COLOR_PICK_KIND_DYE, 0, PVP_ITEM_DYES, 1, -1};
        FrameCreate(m_frameId, 0, PVP_PAGE_CHILD_DYE, UiCtlColorPickProc, &pick, u"Dye");
    }

    void OnDestroy() override { KeepFromBase(); }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Profession() const { return PvpItemAgentProfession(m_agent); }

    // Stores the agent and settles whether the dye picker shows. It does not touch the lists,
    // which keep their content until the next Refresh.
    void SetAgent(uint32_t agent)
    {
        m_agent = agent;
        const uint32_t profession = Profession();
        // Without a known profession the picker is left as it was.
        if (profession == PVP_ITEM_PROFESSION_ANY)
            return;
        const bool noDye =
            m_page == 3 && std::ranges::count(PVPCREATE_NO_DYE_PROFESSIONS, profession) > 0;
        // Pages 0 to 2 offer dyes for a hero as well, the later pages just for the controlled
        // character. A hero on page 4 gets no picker; the controlled character with profession 6
        // gets one on page 4 but not on page 3.
        const bool shown = (agent == CharCliAgentGetControlled() || m_page <= 2) && !noDye;
        FrameShow(Child(PVP_PAGE_CHILD_DYE), shown ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    // Sets up the three upgrade lists for an item type and picks an entry in each. The preselected
    // rows may come in any order, because each is matched to a list by its kind bits and not by
    // its position: a row whose mask has 0x100000 goes to the second list even when it is the
    // first one passed.
    void SetupUpgrades(uint32_t itemType, uint32_t slot, const uint32_t* preselected,
                       unsigned count)
    {
        const uint32_t profession = Profession();
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t list = Child(PVPPAGE_UPGRADE_LISTS[i]);
            ASSERT_MSG(list, "list");
            FrameShow(list, 1);
            PvpListSetup setup = {m_agent, m_page, itemType, profession, slot};
            FrameSendMessage(list, PVP_LIST_MSG_SETUP, &setup, nullptr);
            bool chosen = false;
            for (unsigned u = 0; u < count && !chosen; ++u) {
                const uint32_t upgrade = preselected[u];
                // The bounds are tested before the row is fetched, and 0 stands for no upgrade.
                // The first row of the list's kind wins.
                if (upgrade && upgrade < ITEM_PVP_UNLOCK_COUNT &&
                    (PvpUnlockRowKindMask(*ConstItemPvpGetUnlock(upgrade)) &
                     PVPPAGE_UPGRADE_KINDS[i])) {
                    FrameSendMessage(list, PVP_LIST_MSG_SELECT,
                                     reinterpret_cast<void*>(uintptr_t(upgrade)), nullptr);
                    chosen = true;
                }
            }
            // Entry 0 is chosen just when the set-up left the list with no selection; a selection
            // the list still has is kept.
            if (!chosen && Selected(list) == -1)
                FrameSendMessage(list, PVP_LIST_MSG_SELECT, nullptr, nullptr);
            // Asked after the set-up, since the item type and profession decide whether anything
            // is listed.
            const uint32_t has = FrameAsk<uint32_t>(list, PVP_LIST_MSG_HAS_ENTRIES);
            FrameShow(list, has ? 1 : 0);
        }
        // Which lists are shown decides how the cells are shared out, so the page has to be laid
        // out again.
        Relayout();
    }

    // -1 means nothing is selected, while 0 is a real selection, the entry for none.
    static int32_t Selected(uint32_t list)
    {
        return FrameAsk<int32_t>(list, PVP_LIST_MSG_GET_SELECTED, -1);
    }

    // Fills the page from the agent's equipment set-up: the item list first, then the upgrades,
    // then the item selection. The window calls for it once the unlocks are ready and a set-up is
    // there, and again whenever the set-up changes.
    void Refresh()
    {
        const uint32_t profession = Profession();
        if (profession == PVP_ITEM_PROFESSION_ANY)
            return;
        const uint32_t slot = PvpItemPageSlot(m_page);
        const uint32_t items = Child(PVP_PAGE_CHILD_ITEMS);
        // The item list is filled by page, profession and slot, so no item type is given here.
        PvpListSetup setup = {m_agent, m_page, PVP_ITEM_TYPE_NONE, profession, slot};
        FrameSendMessage(items, PVP_LIST_MSG_SETUP, &setup, nullptr);
        ItemCliEquipSpec spec = {};
        // Points into the local spec, so it must not outlive this call.
        const ItemCliEquipSpecEntry* found = nullptr;
        if (PvpcreateEquipSpec(m_agent, &spec)) {
            for (uint32_t i = 0; i < spec.count && !found; ++i) {
                const uint32_t* values = spec.entries[i].values;
                if (values[0] != slot)
                    continue;
                // A set-up entry that names no item still has a type, the default of its slot.
                // Testing the type as well as the slot keeps an entry for the same slot but of
                // another page's type from being taken for this page.
                const uint32_t type =
                    values[1] ? ConstItemPvpGetItem(values[1])->kind : PvpItemSlotDefaultType(slot);
                if (PvpItemPageHasType(m_page, type))
                    found = &spec.entries[i];
            }
        }
        if (found) {
            const uint32_t* values = found->values;
            const uint32_t type =
                values[1] ? ConstItemPvpGetItem(values[1])->kind : PvpItemSlotDefaultType(slot);
            // The upgrade rows start at values[3], and the count is clamped because the entry's
            // own count may exceed the slots.
            SetupUpgrades(type, slot, values + 3, std::min(values[2], ITEM_UPGRADE_SLOTS));
        } else {
            SetupUpgrades(PvpItemSlotDefaultType(slot), slot, nullptr, 0);
        }
        // When the equipped item was made by this window, entry 0 is selected to stand for that
        // item, although the upgrade lists were still preselected from the set-up.
        const bool keepEquipped = PvpItemMadeByWindow(PvpItemEquipped(m_agent, slot));
        const uint32_t select = found && !keepEquipped ? found->values[1] : 0;
        // PVP_LIST_MSG_SELECT sends no notification, so ItemChosen does not run and the upgrades
        // chosen above are not set up a second time.
        FrameSendMessage(items, PVP_LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(select)),
                         nullptr);
    }

    // The user picked an item: the upgrade lists are set up again for its type, with nothing
    // preselected. Entry 0 leaves the upgrade lists as they are, but the window is told in both
    // cases, since its check box row depends on the item.
    void ItemChosen(int32_t index)
    {
        if (index > 0 && uint32_t(index) < ITEM_PVP_ITEM_COUNT) {
            const uint32_t type = ConstItemPvpGetItem(uint32_t(index))->kind;
            SetupUpgrades(type, ItemTypeGetEquipSlot(type), nullptr, 0);
        }
        FrameNotifyParent(m_frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
    }

    // Collects the selections as table rows, with 0 for none. The three upgrades keep the
    // positions of their lists, so there may be zeros between them; SendRequest closes the gaps.
    PvpItemRequest Request() const
    {
        PvpItemRequest request = {};
        const int32_t item = Selected(Child(PVP_PAGE_CHILD_ITEMS));
        request.item = item > 0 ? uint32_t(item) : 0;
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t list = Child(PVPPAGE_UPGRADE_LISTS[i]);
            // A hidden list may still hold a selection from an earlier item type, so it is not
            // asked.
            const int32_t upgrade = FrameIsShown(list) ? Selected(list) : 0;
            request.upgrades[i] = upgrade > 0 ? uint32_t(upgrade) : 0;
        }
        const uint32_t dye = Child(PVP_PAGE_CHILD_DYE);
        if (FrameIsShown(dye)) {
            const int32_t swatch = FrameAsk<int32_t>(dye, UI_CTL_COLOR_PICK_MSG_GET, -1);
            request.dye = swatch >= 0 ? PvpItemDyeColor(unsigned(swatch)) : 0;
        }
        return request;
    }

    void SelectDye(uint32_t swatch)
    {
        if (swatch >= PVP_ITEM_DYES)
            return;
        // The picker may announce the new swatch while it handles the message. The flag makes
        // OnChildNotify ignore that, so a dye copied from another page is not reported as a choice
        // of the user. It covers notifications sent during this call alone.
        m_silent = true;
        FrameSendMessage(Child(PVP_PAGE_CHILD_DYE), UI_CTL_COLOR_PICK_MSG_SELECT,
                         reinterpret_cast<void*>(uintptr_t(swatch)), nullptr);
        m_silent = false;
    }

    // Repeats the last layout after a list was shown or hidden. Before the first real size m_size
    // is zero and nothing happens.
    void Relayout()
    {
        if (m_size[0] > 0 && m_size[1] > 0)
            Layout(m_size[0], m_size[1]);
    }

    // Heights count up from the bottom edge: the text is at the top and two columns stand below
    // it. At 400 by 420 with a font height of 20 and a text 20 high, a is 10, top is 380, a cell
    // is 190 by 180 and the right column starts at 210. The upper cells then start at 200, which
    // leaves one line of 20 between the rows and between the columns.
    void Layout(float width, float height)
    {
        m_size[0] = width;
        m_size[1] = height;
        const float line = FrameGetFontHeight(m_frameId);
        const float a = line / 2;
        const uint32_t text = Child(PVP_PAGE_CHILD_TEXT);
        // The large height leaves the text free to take as many lines as the width calls for.
        const float textHeight = FrameMeasure(text, FramePoint{width, 100000}).y;
        FrameSetRect(text, FramePoint{0, height - textHeight}, FramePoint{width, textHeight});
        // Clamped, as are the cell sizes, so that a very small window does not give negative
        // rectangles.
        const float top = std::max(height - textHeight - line, 0.0f);
        const float cellW = std::max(width / 2 - a, 0.0f), cellH = std::max(top / 2 - a, 0.0f);
        const float rightX = width - cellW;
        // The visible lists are packed in order, so a place belongs to the first, second or third
        // visible list and not to a kind. A single visible list gets the whole right column,
        // whichever it is.
        uint32_t shown[3] = {};
        unsigned count = 0;
        for (uint32_t code : PVPPAGE_UPGRADE_LISTS)
            if (FrameIsShown(Child(code)))
                shown[count++] = Child(code);
        const uint32_t dye = Child(PVP_PAGE_CHILD_DYE);
        const bool dyeShown = FrameIsShown(dye);
        // The item list keeps the top-left cell when the left column is
        // shared, else the whole column.
        const bool shared = count == 3 || dyeShown;
        const float itemsH = shared ? cellH : top;
        // The dye strip takes a tenth of a cell at the bottom of the left column: 18 of 180 in the
        // example.
        const float dyeH = cellH / 10;
        FrameSetRect(Child(PVP_PAGE_CHILD_ITEMS), FramePoint{0, top - itemsH},
                     FramePoint{cellW, itemsH});
        if (dyeShown)
            FrameSetRect(dye, FramePoint{0, 0}, FramePoint{cellW, dyeH});
        if (count == 1) {
            FrameSetRect(shown[0], FramePoint{rightX, 0}, FramePoint{cellW, top});
        } else if (count >= 2) {
            FrameSetRect(shown[0], FramePoint{rightX, top - cellH}, FramePoint{cellW, cellH});
            FrameSetRect(shown[1], FramePoint{rightX, 0}, FramePoint{cellW, cellH});
        }
        if (count == 3) {
            // The third list shares the lower left cell with the dye strip. With a strip of 18 it
            // starts at 22 and is 158 high; without the picker it has the full 180.
            const float bottom = dyeShown ? dyeH + PVPCREATE_GAP : 0;
            FrameSetRect(shown[2], FramePoint{0, bottom},
                         FramePoint{cellW, std::max(cellH - bottom, 0.0f)});
        }
    }

    // Turns the children's notifications into the two the window knows. An item choice goes
    // through ItemChosen, which sets up the upgrades before it reports, while an upgrade choice is
    // passed on at once.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == PVP_PAGE_CHILD_ITEMS && rec.notifyId == PVP_LIST_NOTIFY_SELECTED) {
            ItemChosen(int32_t(intptr_t(rec.param)));
        } else if (rec.notifyId == PVP_LIST_NOTIFY_SELECTED &&
                   (rec.childCode == PVP_PAGE_CHILD_UPGRADE_1 ||
                    rec.childCode == PVP_PAGE_CHILD_UPGRADE_2 ||
                    rec.childCode == PVP_PAGE_CHILD_UPGRADE_3)) {
            FrameNotifyParent(m_frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else if (rec.childCode == PVP_PAGE_CHILD_DYE &&
                   rec.notifyId == UI_CTL_COLOR_PICK_NOTIFY_SELECTED && !m_silent) {
            FrameNotifyParent(m_frameId, PVP_PAGE_NOTIFY_DYE, rec.param, 0);
        }
    }

    uint32_t m_page = 0;
    uint32_t m_agent = 0;
    bool m_silent = false;
    // The size of the last layout, kept for Relayout.
    float m_size[2] = {};
};

// ---------------------------------------------------------------------------
// The window

class CPvpCreate : public UiCtlInstance
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        // A refused window gets no children and registers for no messages; Layout relies on the
        // missing pages child to notice this.
        if (!CharCliIsPlayerFlag11())
            return;
        m_agent = CharCliAgentGetControlled();
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, PVP_CREATE_CHILD_AGENT, PosseRosterProc,
                    nullptr, u"Agent");
        if (const uint32_t inventory = PvpcreateInventory(m_agent))
            ItemCliClearEquipSpec(inventory);
        const uint32_t pages =
            FrameCreate(m_frameId, PVPCREATE_PAGES_STYLES, PVP_CREATE_CHILD_PAGES, UiCtlPageProc,
                        nullptr, u"Pages");
        // The page number serves as page code, caption index and create parameter alike, which is
        // why OnChildNotify can compare a page code with CurrentPage.
        for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
            if (const uint32_t frame =
                    CtlPageAdd(pages, TextEncodeId(PVPCREATE_PAGE_TEXTS[page]), 0, page,
                               PvpItemPageProc, reinterpret_cast<void*>(uintptr_t(page))))
                FrameSendMessage(frame, PVP_PAGE_MSG_SET_AGENT,
                                 reinterpret_cast<void*>(uintptr_t(m_agent)), nullptr);
        const uint32_t create =
            FrameCreate(m_frameId, PVPCREATE_CREATE_STYLES, PVP_CREATE_CHILD_CREATE, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(PVPCREATE_TEXT_CREATE)), u"Create");
        // Stays disabled until UpdateCreate finds both the unlocks and the agent's set-up.
        FrameEnable(create, 0);
        const uint32_t equip =
            FrameCreate(m_frameId, PVPCREATE_EQUIP_STYLES, PVP_CREATE_CHILD_EQUIP, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncodeId(PVPCREATE_TEXT_EQUIP)), u"Equip");
        CtlBtnSetChecked(equip, true);
        const uint32_t noEquip =
            FrameCreate(m_frameId, PVPCREATE_TEXT_STYLES, PVP_CREATE_CHILD_NO_EQUIP, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(PVPCREATE_TEXT_NO_EQUIP)), u"NoEquip");
        // This text and the equip check box share one place in the window, and UpdateCheckRow
        // shows one of them at a time.
        FrameShow(noEquip, 0);
        FrameRegisterMessage(m_frameId, ACCOUNT_UI_MSG_PVP_COMMITTED);
        FrameRegisterMessage(m_frameId, ITEM_UI_MSG_EQUIP_SPEC);
        UpdateEquipEnabled();
        // The unlocks may have come before the window was opened; otherwise
        // ACCOUNT_UI_MSG_PVP_COMMITTED, registered above, leads to the same call.
        if (AccountCliPvpUnlocksReady())
            DataAvailable();
        SelectWeaponPage();
        // Comes after the page was selected, because the row depends on the item chosen on the
        // current page.
        UpdateCheckRow();
    }

    void OnDestroy() override { KeepFromBase(); }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Pages() const { return Child(PVP_CREATE_CHILD_PAGES); }
    uint32_t Page(uint32_t page) const { return CtlPageGetPageFrame(Pages(), page); }
    // PVP_ITEM_PAGES stands for no current page, also when the control gives a number beyond the
    // table.
    uint32_t CurrentPage() const
    {
        const int32_t page = CtlPageGetCurrent(Pages());
        return page >= 0 && uint32_t(page) < PVP_ITEM_PAGES ? uint32_t(page) : PVP_ITEM_PAGES;
    }
    uint32_t Inventory() const { return PvpcreateInventory(m_agent); }

    // Sends one message with a plain value to the pages that exist. The default for except is no
    // page's number, so no page is left out.
    void AllPages(uint32_t msgId, uintptr_t value, uint32_t except = PVP_ITEM_PAGES)
    {
        for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
            if (page != except)
                if (const uint32_t frame = Page(page))
                    FrameSendMessage(frame, msgId, reinterpret_cast<void*>(value), nullptr);
    }

    PvpItemRequest CurrentRequest() const
    {
        if (const uint32_t page = Page(CurrentPage()))
            return FrameAsk<PvpItemRequest>(page, PVP_PAGE_MSG_GET_REQUEST);
        return {};
    }

    // The account's unlocks are there. If the agent's set-up is still missing, the pages are not
    // filled now; DataChanged does it when the set-up arrives. m_ready must be raised before
    // UpdateCreate, which tests it.
    void DataAvailable()
    {
        m_ready = true;
        m_requested = true;
        if (ItemCliHasEquipSpec(Inventory()))
            AllPages(PVP_PAGE_MSG_REFRESH, 0);
        UpdateCreate();
    }

    // A set-up that arrives before the unlocks is not shown yet, since DataAvailable will find it.
    // The check box row is updated here because a refresh can change the selected item without any
    // notification from the list.
    void DataChanged()
    {
        if (!m_ready)
            return;
        AllPages(PVP_PAGE_MSG_REFRESH, 0);
        UpdateCreate();
        UpdateCheckRow();
    }

    // Also the way the button comes back after SendRequest disabled it: a changed selection,
    // another page, the equip check box, a closed held prompt or a new set-up leads here.
    void UpdateCreate()
    {
        FrameEnable(Child(PVP_CREATE_CHILD_CREATE),
                    m_ready && ItemCliHasEquipSpec(Inventory()) ? 1 : 0);
    }

    void UpdateEquipEnabled()
    {
        FrameEnable(Child(PVP_CREATE_CHILD_EQUIP),
                    m_agent && m_agent == CharCliAgentGetControlled() ? 1 : 0);
    }

    // The check box shows for the controlled character with an item chosen on the current page. In
    // the other cases, such as a hero or entry 0, the text takes its place.
    void UpdateCheckRow()
    {
        const bool equip =
            m_agent && m_agent == CharCliAgentGetControlled() && CurrentRequest().item != 0;
        FrameShow(Child(PVP_CREATE_CHILD_EQUIP), equip ? 1 : 0);
        FrameShow(Child(PVP_CREATE_CHILD_NO_EQUIP), equip ? 0 : 1);
    }

    // The page of the weapon in slot 0 (or slot 1 when slot 0 is empty).
    void SelectWeaponPage()
    {
        uint32_t item = PvpItemEquipped(m_agent, 0);
        if (!item)
            item = PvpItemEquipped(m_agent, 1);
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        // Page 3 is the fallback when both slots are empty, the item has no data or its type is on
        // none of pages 0 to 2.
        uint32_t page = 3;
        for (uint32_t p = 0; data && p < 3; ++p)
            if (PvpItemPageHasType(p, data->type)) {
                page = p;
                break;
            }
        CtlPageSelect(Pages(), page);
    }

    // Switches the whole window to another agent. m_agent has to change first, because the
    // inventory and the updates below read it; UpdateCreate then decides about the button from the
    // new agent's set-up.
    void ChooseAgent(uint32_t agent)
    {
        m_agent = agent;
        if (const uint32_t inventory = Inventory())
            ItemCliClearEquipSpec(inventory);
        AllPages(PVP_PAGE_MSG_SET_AGENT, agent);
        UpdateEquipEnabled();
        UpdateCheckRow();
        SelectWeaponPage();
        UpdateCreate();
    }

    void Prompt(uint32_t code)
    {
        // A prompt of the same kind that is still open is replaced, so its child code stays
        // unique.
        if (const uint32_t old = Child(code))
            FrameDestroy(old);
        const bool held = code == PVP_CREATE_CHILD_PROMPT_HELD;
        const uint32_t box = UiCtlMsgBoxCreate(
            m_frameId, held ? PVPCREATE_HELD_STYLES : PVPCREATE_REPLACE_STYLES, code,
            TextEncodeId(held ? PVPCREATE_TEXT_HELD : PVPCREATE_TEXT_REPLACE),
            held ? u"PromptHeld" : u"PromptReplace");
        if (!box)
            return;
        if (held) {
            // The held prompt has a single button and offers no way to go on with the request.
            DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_5, TextEncodeId(UI_TEXT_OK));
        } else {
            DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(PVPCREATE_TEXT_CREATE));
            DlgMsgSetButtonCaption(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(UI_TEXT_NO));
        }
    }

    // Sends the create request for the current page, or opens a prompt in its place. After the
    // replace prompt it runs again with confirmed set and reads the selections afresh, so nothing
    // has to be stored while the prompt is open.
    void SendRequest(bool confirmed)
    {
        const PvpItemRequest request = CurrentRequest();
        const uint32_t inventory = Inventory();
        if (!inventory || CurrentPage() >= PVP_ITEM_PAGES)
            return;
        const uint32_t equip = Child(PVP_CREATE_CHILD_EQUIP);
        uint32_t slot = PVP_ITEM_SLOT_NONE, mode = PVPCREATE_NO_EQUIP_MODE;
        // A hidden check box counts as checked. For a hero the box is not shown, so the request
        // names the page's slot and the equip mode.
        if (!FrameIsShown(equip) || CtlBtnGetChecked(equip)) {
            slot = PvpItemPageSlot(CurrentPage());
            mode = PVPCREATE_EQUIP_MODE;
            const uint32_t equipped = PvpItemEquipped(m_agent, slot);
            // Confirming skips both prompts. Otherwise an equipped item that is not a PvP item
            // asks before it is replaced, and one this window made stops the request when a new
            // item is chosen. With entry 0 selected over such an item the request goes out.
            if (!confirmed && equipped) {
                const uint32_t flags = PvpcreateItemFlags(equipped);
                if (!(flags & ITEM_FLAG_PVP)) {
                    Prompt(PVP_CREATE_CHILD_PROMPT_REPLACE);
                    return;
                }
                if ((flags & PVP_ITEM_FLAG_MADE) && request.item) {
                    Prompt(PVP_CREATE_CHILD_PROMPT_HELD);
                    return;
                }
            }
        }
        uint32_t upgrades[3] = {};
        unsigned count = 0;
        // Packs the upgrades to the front, since the request carries a count: {0, 7, 9} becomes
        // {7, 9} with count 2.
        for (uint32_t upgrade : request.upgrades)
            if (upgrade)
                upgrades[count++] = upgrade;
        // The casts lose nothing: the dye colours in the table go up to 9 and the mode is 0 or
        // 255.
        ItemCliRequestPvpItem(inventory, request.item, count, upgrades, uint8_t(request.dye), slot,
                              uint8_t(mode));
        // Keeps a second click from sending the same request again before UpdateCreate enables the
        // button.
        FrameEnable(Child(PVP_CREATE_CHILD_CREATE), 0);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case PVP_CREATE_CHILD_AGENT:
                // A selection without an agent is ignored, so m_agent keeps the last one chosen.
                if (rec.notifyId == POSSE_ROSTER_NOTIFY_SELECTED && rec.param)
                    ChooseAgent(uint32_t(rec.param));
                break;
            case PVP_CREATE_CHILD_CREATE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    SendRequest(false);
                break;
            case PVP_CREATE_CHILD_PROMPT_REPLACE:
                // Just the create button goes on; any other way out of the prompt sends nothing.
                if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6)
                    SendRequest(true);
                break;
            case PVP_CREATE_CHILD_PROMPT_HELD:
                if (rec.notifyId == DLG_MSG_NOTIFY_BTN_5)
                    UpdateCreate();
                break;
            case PVP_CREATE_CHILD_EQUIP:
                UpdateCreate();
                break;
            case PVP_CREATE_CHILD_PAGES:
                if (rec.notifyId == CTLPAGE_NOTIFY_SELECTED) {
                    UpdateCheckRow();
                    UpdateCreate();
                } else if (rec.notifyId == CTLPAGE_NOTIFY_PAGE && rec.param) {
                    // The page control wraps what a page reports: rec.param points to a record
                    // with the page's code and its own notification.
                    const auto& inner = *reinterpret_cast<const CtlPageNotifyRec*>(rec.param);
                    if (inner.notifyId == PVP_PAGE_NOTIFY_DYE) {
                        // A dye chosen on the current page is copied to the other pages, so the
                        // choice holds across tabs. The sender is left out, and the others take it
                        // silently through SelectDye.
                        if (inner.pageCode == CurrentPage())
                            AllPages(PVP_PAGE_MSG_SELECT_DYE, inner.param, inner.pageCode);
                    } else if (inner.notifyId == PVP_PAGE_NOTIFY_CHANGED) {
                        UpdateCheckRow();
                        UpdateCreate();
                    }
                }
                break;
            default:
                break;
        }
    }

    // Nothing to lay out in a window refused to a character not made for
    // PvP play.
    void Layout(float width, float height)
    {
        if (!Pages())
            return;
        const uint32_t agent = Child(PVP_CREATE_CHILD_AGENT);
        const uint32_t create = Child(PVP_CREATE_CHILD_CREATE);
        const uint32_t equip = Child(PVP_CREATE_CHILD_EQUIP);
        const uint32_t noEquip = Child(PVP_CREATE_CHILD_NO_EQUIP);
        // The chooser's dolls are taller than wide: it takes the height it
        // asks for, so that none reaches up into the title bar.
        const float rosterH = agent ? FrameMeasure(agent, FramePoint{width, height}).y : 0;
        FrameSetRect(agent, FramePoint{0, height - rosterH}, FramePoint{width, rosterH});
        // The button's own size comes first, because the check box row gets the width that is left
        // and the pages start above the button.
        const FramePoint button = FrameMeasure(create, FramePoint{width, 100000});
        FrameSetRect(create, FramePoint{width - button.x, 0}, button);
        const float rowW = std::max(width - button.x - PVPCREATE_GAP, 0.0f);
        // Both are placed alike, shown or not, so UpdateCheckRow can swap them without a new
        // layout.
        for (uint32_t child : {equip, noEquip}) {
            const float h = FrameMeasure(child, FramePoint{rowW, 100000}).y;
            FrameSetRect(child, FramePoint{0, 0}, FramePoint{rowW, h});
        }
        const float bottom = button.y + PVPCREATE_GAP;
        // The pages fill the space between the button and the chooser, with a gap on both sides.
        // In a height of 500 with a button 24 high and a chooser of 80, they start at 28 and are
        // 388 high, ending 4 below the chooser.
        FrameSetRect(Pages(), FramePoint{0, bottom},
                     FramePoint{width, std::max(height - rosterH - PVPCREATE_GAP - bottom, 0.0f)});
    }

    uint32_t m_agent = 0;
    // Set once the account's unlocks are in and not lowered again; until then Create stays
    // disabled and new set-ups are not shown.
    bool m_ready = false;
    bool m_requested = false;
};

} // namespace

// Gives 0, the request's value for no dye, for a swatch beyond the table.
uint32_t PvpItemDyeColor(unsigned swatch)
{
    return swatch < PVP_ITEM_DYES ? PVPCREATE_DYES[swatch] : 0;
}

// The page's own messages go straight to its object and end there. The agent and the swatch travel
// in the msg pointer itself as values, so it must not be dereferenced for them. A size change goes
// through PvpItemRectChanged, and everything else to the bound procedure, which serves OnCreate
// and OnChildNotify.
int32_t PvpItemPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PVP_PAGE_MSG_REFRESH:
            UiCtlInstanceOf<CPvpPage>(hdr)->Refresh();
            return 0;
        case PVP_PAGE_MSG_GET_REQUEST:
            FrameAnswerValue<PvpItemRequest>(out, UiCtlInstanceOf<CPvpPage>(hdr)->Request());
            return 0;
        case PVP_PAGE_MSG_SET_AGENT:
            UiCtlInstanceOf<CPvpPage>(hdr)->SetAgent(uint32_t(uintptr_t(msg)));
            return 0;
        case PVP_PAGE_MSG_SELECT_DYE:
            UiCtlInstanceOf<CPvpPage>(hdr)->SelectDye(uint32_t(uintptr_t(msg)));
            return 0;
        case FRAME_MSG_RECT_CHANGED:
            return PvpItemRectChanged<CPvpPage>(hdr, msg, out);
        default:
            return UiCtlBoundProc<CPvpPage>(hdr, msg, out);
    }
}

// The two client messages arrive here because OnCreate registered the frame for them, and each
// leads to one method of the window's object. They may come in either order: DataAvailable and
// DataChanged each check for what the other brings.
int32_t PvpItemCreateProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ACCOUNT_UI_MSG_PVP_COMMITTED:
            UiCtlInstanceOf<CPvpCreate>(hdr)->DataAvailable();
            return 0;
        case ITEM_UI_MSG_EQUIP_SPEC:
            UiCtlInstanceOf<CPvpCreate>(hdr)->DataChanged();
            return 0;
        case FRAME_MSG_RECT_CHANGED:
            return PvpItemRectChanged<CPvpCreate>(hdr, msg, out);
        default:
            return UiCtlBoundProc<CPvpCreate>(hdr, msg, out);
    }
}
