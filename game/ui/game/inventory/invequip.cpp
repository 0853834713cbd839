/*
 * Drives a panel showing one agent's equipment, the visibility menus inside it, and a separate
 * window of four check boxes. InvEquipmentProc takes the agent to show; InvequipSelect stores it
 * with its inventory and refreshes the slots, the cape, the doll and the template menu. Item and
 * guild messages then refresh just the parts they concern, while an item dropped on a slot is
 * broadcast as a request and not stored by the panel. Each visibility menu follows two bits of the
 * character's flags and is updated by the message that reports a change. The check boxes keep no
 * state of their own beyond the preference flags.
 */
#include "game/ui/game/inventory/invequip.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uitip.h"
#include "game/ui/game/view/gmmsg.h"

#include <iterator>

namespace {

const uint32_t INVEQUIP_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t INVEQUIP_GOLD_STYLES = GOLD_DISPLAY_STYLE_LEFT | GOLD_DISPLAY_STYLE_CHARACTER;
const uint32_t INVEQUIP_TEXT_CONFIG_SETS = 1160;
const uint32_t INVEQUIP_TEXT_PVP_ITEM = 50515;
const uint32_t INVEQUIP_TEXT_SAVE_LOAD = 54245;
const uint32_t INVEQUIP_TEXT_CAPE_NONE = 805;
const uint32_t INVEQUIP_TEXT_CAPE = 804;
const uint32_t INVEQUIP_SAVE_LOAD_TYPE = 1;
const uint32_t INVEQUIP_GUILD_STATUS_CAPE = 20;

// The empty background of each equipment slot and the slots' names.
const uint32_t INVEQUIP_EMPTY_BACKGROUND[ITEM_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};
// Indexed by equipment slot number, in the same order as INVEQUIP_EMPTY_BACKGROUND and the child
// codes from INV_EQUIP_CHILD_FIRST_SLOT: slot 4 is the helm in all of them. Reordering one means
// reordering the others.
const char16_t* const INVEQUIP_SLOT_NAMES[ITEM_EQUIP_SLOTS] = {
    u"PrimaryHand", u"SecondaryHand", u"ChestArmor", u"LegArmor", u"Helm",
    u"Boots",       u"Gloves",        u"Costume1",   u"Costume2"};
const char16_t* const INVEQUIP_VIS_NAMES[INV_EQUIP_VIS_MENUS] = {u"VisCape", u"VisHelm",
                                                                 u"VisCostume1", u"VisCostume2"};

// Shown only for the own character: the equipment-set button, the gold,
// the cape slot, the cape and helm menus, both costume slots and their
// menus.
const uint32_t INVEQUIP_OWN_ONLY[] = {
    INV_EQUIP_CHILD_CONFIG_SETS,    INV_EQUIP_CHILD_GOLD,          INV_EQUIP_CHILD_CAPE,
    INV_EQUIP_CHILD_VIS_FIRST,      INV_EQUIP_CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_FIRST_SLOT + 7,
    INV_EQUIP_CHILD_FIRST_SLOT + 8, INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3};

// The panel's form: the slots in two columns beside the doll, the gold,
// the menus and the buttons in a row beneath.
const GrDims INVEQUIP_FORM_SIZE = {246, 286};
// Each row gives a child code, then left, top, width and height within 246 x 286. The slots step
// down by 50 (48 high and a gap of 2), and the right column ends at 203 + 39 = 242, leaving the
// same margin of 4 as on the left. The PvP button has a row although InvequipCreate makes that
// child only under a condition.
const FrameFormControl INVEQUIP_FORM[] = {
    {INV_EQUIP_CHILD_BACKGROUND, 0, 0, 246, 286, 0, 0, 0},
    {INV_EQUIP_CHILD_FIRST_SLOT + 4, 4, 4, 39, 48, 0, 0, 0},     // helm
    {INV_EQUIP_CHILD_FIRST_SLOT + 2, 4, 54, 39, 48, 0, 0, 0},    // chest
    {INV_EQUIP_CHILD_FIRST_SLOT + 6, 4, 104, 39, 48, 0, 0, 0},   // gloves
    {INV_EQUIP_CHILD_FIRST_SLOT + 3, 4, 154, 39, 48, 0, 0, 0},   // legs
    {INV_EQUIP_CHILD_FIRST_SLOT + 5, 4, 204, 39, 48, 0, 0, 0},   // boots
    {INV_EQUIP_CHILD_FIRST_SLOT + 0, 203, 4, 39, 48, 0, 0, 0},   // primary
    {INV_EQUIP_CHILD_FIRST_SLOT + 1, 203, 54, 39, 48, 0, 0, 0},  // secondary
    {INV_EQUIP_CHILD_FIRST_SLOT + 7, 203, 104, 39, 48, 0, 0, 0}, // costume 1
    {INV_EQUIP_CHILD_FIRST_SLOT + 8, 203, 154, 39, 48, 0, 0, 0}, // costume 2
    {INV_EQUIP_CHILD_CAPE, 203, 204, 39, 48, 0, 0, 0},
    {INV_EQUIP_CHILD_DOLL, 47, 4, 152, 172, 0, 0, 0},
    {INV_EQUIP_CHILD_VIS_FIRST + 0, 47, 180, 24, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_VIS_FIRST + 1, 75, 180, 24, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_VIS_FIRST + 2, 147, 180, 24, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_VIS_FIRST + 3, 175, 180, 24, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_SAVE_LOAD, 103, 180, 40, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_GOLD, 47, 208, 152, 20, 0, 0, 0},
    {INV_EQUIP_CHILD_CONFIG_SETS, 4, 258, 118, 24, 0, 0, 0},
    {INV_EQUIP_CHILD_PVP_ITEM, 124, 258, 118, 24, 0, 0, 0},
};
const GrDims INVEQUIPSET_FORM_SIZE = {260, 150};
// The check boxes are 22 high and 24 apart, so the last ends at 124 + 22 = 146 of the 150
// available; a fifth would need a taller form.
const FrameFormControl INVEQUIPSET_FORM[] = {
    {INV_EQUIP_SET_CHILD_TEXT, 8, 8, 244, 40, 0, 0, 0},
    {INV_EQUIP_SET_CHILD_FIRST_CHECK + 0, 8, 52, 244, 22, 0, 0, 0},
    {INV_EQUIP_SET_CHILD_FIRST_CHECK + 1, 8, 76, 244, 22, 0, 0, 0},
    {INV_EQUIP_SET_CHILD_FIRST_CHECK + 2, 8, 100, 244, 22, 0, 0, 0},
    {INV_EQUIP_SET_CHILD_FIRST_CHECK + 3, 8, 124, 244, 22, 0, 0, 0},
};

// One row per menu, each entry an option number and its flag value. The four values of a row cover
// every combination of the menu's two bits, so whatever the flags are, exactly one option matches.
// For the helm these are 0x0c, 0x04, 0x08 and 0.
const InvVisOption INVEQUIP_VIS_OPTIONS[INV_EQUIP_VIS_MENUS][4] = {
    {{0, 0x03}, {2, 0x01}, {5, 0x02}, {6, 0}},
    {{0, 0x0c}, {2, 0x04}, {4, 0x08}, {3, 0}},
    {{1, 0x30}, {2, 0x10}, {4, 0x20}, {3, 0}},
    {{1, 0xc0}, {2, 0x40}, {4, 0x80}, {3, 0}},
};
// Two neighbouring bits per menu, with no overlap, so that changing one menu leaves the bits of
// the others alone. Each mask must cover all the values in its row of INVEQUIP_VIS_OPTIONS.
const uint32_t INVEQUIP_VIS_MASKS[INV_EQUIP_VIS_MENUS] = {0x03, 0x0c, 0x30, 0xc0};
// Indexed by option number, not by an entry's position in its menu. The numbers run from 0 to 6,
// so INV_VIS_OPTION_NONE (7) falls just past the end and InvVisOptionText answers 0 for it.
const uint32_t INVEQUIP_VIS_OPTION_TEXTS[] = {812, 89054, 813, 816, 814, 815, 817};
const uint32_t INVEQUIP_VIS_TIP_TEXTS[INV_EQUIP_VIS_MENUS] = {810, 811, 89052, 89053};

class CInvEquipment : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMeasure(void* msg) override;

    // 0 until InvequipSelect is first given an agent; the panel is then laid out as for the own
    // character, with empty slots.
    uint32_t m_agent = 0;
    // Looked up from m_agent in InvequipSelect, so the two change together. While it is 0 no item
    // lookup is made and each slot counts as empty.
    uint32_t m_inventory = 0;
    // The item last sent to each slot frame. It tells InvequipUpdateSlotsOf which slot an item has
    // just left, and lets InvequipOnNotify ignore a drop of the item already there.
    uint32_t m_slotItem[ITEM_EQUIP_SLOTS] = {};
};

// The cast drops const only because FrameCreate takes its create parameter as a plain pointer; the
// text is not meant to be written through it.
char16_t* InvequipCoded(uint32_t text)
{
    return const_cast<char16_t*>(TextEncodeId(text));
}

// The tooltip parameter is passed with its size in bytes, terminator included: a coded text of 5
// units gives (5 + 1) * 2 = 12 bytes. The text must not be null, since its length is found by
// walking to the terminating zero.
void InvequipSetTip(uint32_t frame, const char16_t* coded)
{
    size_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0, UiTipTextProc, const_cast<char16_t*>(coded),
                    unsigned((chars + 1) * sizeof(char16_t)));
}

// The value travels in the message pointer itself and is never an address to read. A frame of 0 is
// skipped, so callers can pass the result of FrameGetChild for a child that may not exist.
void InvequipSend(uint32_t frame, uint32_t msgId, uintptr_t value)
{
    if (frame)
        FrameSendMessage(frame, msgId, reinterpret_cast<void*>(value), nullptr);
}

// Agent 0 and the controlled character both give false, so everything that tests this treats "no
// agent" like the own character.
bool InvequipIsHero(uint32_t agent)
{
    return agent && agent != CharCliAgentGetControlled() && CharCliHeroGetByAgent(agent);
}

// The background behind the doll: the own character's or a hero's art over
// the whole image control.
void InvequipSetBackground(const CInvEquipment& panel)
{
    const uint32_t image = FrameGetChild(panel.m_frameId, INV_EQUIP_CHILD_BACKGROUND);
    if (!image)
        return;
    HGrMaterial material =
        UiMaterialFromArt(InvequipIsHero(panel.m_agent) ? INV_EQUIP_ART_BACKGROUND_HERO
                                                        : INV_EQUIP_ART_BACKGROUND_OWN,
                          0);
    CtlImgSetImage(image, material,
                   FramePoint{float(INVEQUIP_FORM_SIZE.x), float(INVEQUIP_FORM_SIZE.y)},
                   FramePoint{1, 1}, FramePoint{0, 0});
    // The handle obtained above is closed only after the image control has been given the
    // material, so repeated changes of agent do not pile up open handles.
    HandleCloseSafe(material);
}

// Reads the slot afresh from the inventory, records the item in m_slotItem and sends item, display
// flags and background to the slot frame. The slot frame must already exist, which is why
// InvequipCreate calls this only after creating it.
void InvequipUpdateSlot(CInvEquipment* panel, uint32_t slot)
{
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    const uint32_t frame = FrameGetChild(panel->m_frameId, INV_EQUIP_CHILD_FIRST_SLOT + slot);
    ASSERT_MSG(frame, "slotFrame");
    // Stays true when there is no inventory to ask, so an empty slot never gets the hidden flag.
    bool visible = true;
    const uint32_t item =
        panel->m_inventory ? ItemCliGetEquipped(panel->m_inventory, slot, &visible) : 0;
    panel->m_slotItem[slot] = item;
    InvequipSend(frame, INV_SLOT_MSG_SET_ITEM, item);
    InvequipSend(frame, INV_SLOT_MSG_SET_DISPLAY,
                 InvEquipSlotDisplay(slot, item != 0, visible, InvequipIsHero(panel->m_agent)));
    InvequipSend(frame, INV_SLOT_MSG_SET_BACKGROUND, InvEquipSlotBackground(slot, item != 0));
}

// Refreshes each slot that showed the item or holds it now. Both tests are needed: when an item
// moves from slot 0 to slot 1, the cached id finds slot 0, which must be cleared, and the current
// id finds slot 1, which must be filled.
void InvequipUpdateSlotsOf(CInvEquipment* panel, uint32_t item)
{
    // Item 0 would match every empty slot and refresh them all for nothing.
    if (!item)
        return;
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        bool visible = true;
        const uint32_t now =
            panel->m_inventory ? ItemCliGetEquipped(panel->m_inventory, slot, &visible) : 0;
        if (panel->m_slotItem[slot] == item || now == item)
            InvequipUpdateSlot(panel, slot);
    }
}

void InvequipUpdateCape(const CInvEquipment& panel)
{
    const uint32_t cape = FrameGetChild(panel.m_frameId, INV_EQUIP_CHILD_CAPE);
    if (!cape)
        return;
    // A threshold, not an exact match: status 20 and above counts as having a cape, 19 does not.
    const bool hasCape = GuildCliGetStatus(0) >= INVEQUIP_GUILD_STATUS_CAPE;
    InvequipSend(cape, INV_SLOT_MSG_SET_BACKGROUND,
                 hasCape ? INV_EQUIP_BACKGROUND_CAPE : INV_EQUIP_BACKGROUND_CAPE_NONE);
    InvequipSetTip(cape, TextEncodeId(hasCape ? INVEQUIP_TEXT_CAPE : INVEQUIP_TEXT_CAPE_NONE));
    // The cape menu follows the cape slot: only the own character shows it.
    const bool own = !InvequipIsHero(panel.m_agent);
    FrameShow(FrameGetChild(panel.m_frameId, INV_EQUIP_CHILD_VIS_FIRST), hasCape && own);
}

void InvequipSelect(CInvEquipment* panel, uint32_t agent)
{
    // Selecting the agent already shown does nothing, so this cannot be used to force a refresh.
    if (agent == panel->m_agent)
        return;
    // Agent and inventory are set before anything is refreshed, because the background, the slots
    // and the cape below all read them from the panel.
    panel->m_agent = agent;
    panel->m_inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    const bool own = !InvequipIsHero(agent);
    InvequipSetBackground(*panel);
    for (uint32_t code : INVEQUIP_OWN_ONLY)
        FrameShow(FrameGetChild(panel->m_frameId, code), own);
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        InvequipUpdateSlot(panel, slot);
    // Must follow the loop over INVEQUIP_OWN_ONLY. That loop shows the cape menu for the own
    // character whether or not there is a cape, and this call hides it again when there is none.
    InvequipUpdateCape(*panel);
    InvequipSend(FrameGetChild(panel->m_frameId, INV_EQUIP_CHILD_DOLL), AGENT_DOLL_MSG_SET_AGENT,
                 agent);
    InvequipSend(FrameGetChild(panel->m_frameId, INV_EQUIP_CHILD_SAVE_LOAD),
                 TEMPLATES_STORAGE_MENU_MSG_SET_AGENT, agent);
}

// An equip slot that the item client reports must index the panel's
// slots; anything else is the server's fault: logged and dropped.
bool InvequipCheckSlot(uint32_t slot)
{
    if (slot < ITEM_EQUIP_SLOTS)
        return true;
    LOG_AT(2, "Equipment panel: equip slot %u out of range; dropped", slot);
    return false;
}

// The records are arrays of uint32_t whose layout depends on the message. Those that carry data
// are ignored when the pointer is null, while the two own-guild messages need no data at all.
void InvequipOnUiMessage(CInvEquipment* panel, uint32_t msgId, void* msg)
{
    const auto* rec = static_cast<const uint32_t*>(msg);
    switch (msgId) {
        case INV_UI_MSG_SELECTED_AGENT:
            // A query rather than an event: the panel answers by writing its agent into the
            // sender's variable.
            if (msg)
                *static_cast<uint32_t*>(msg) = panel->m_agent;
            break;
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
            InvequipUpdateCape(*panel);
            break;
        case GUILD_UI_MSG_STATUS:
            // Changes to other guilds are ignored; an id of 0 or the player's own guild refreshes
            // the cape.
            if (rec && (rec[0] == 0 || rec[0] == GuildCliGetPlayerGuildId()))
                InvequipUpdateCape(*panel);
            break;
        case ITEM_UI_MSG_ITEM_CHANGED:
            if (rec)
                InvequipUpdateSlotsOf(panel, rec[0]);
            break;
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            // rec[1] is the item and rec[2] the equip slot. The slot number is only checked for
            // range; the slots to redraw are found by item, so an unequipped item is still found
            // through m_slotItem.
            if (rec && InvequipCheckSlot(rec[2]))
                InvequipUpdateSlotsOf(panel, rec[1]);
            break;
        default:
            break;
    }
}

// Must list the same messages as the cases of InvequipOnUiMessage, since InvequipCreate registers
// the panel for exactly these.
const uint32_t INVEQUIP_UI_MESSAGES[] = {
    INV_UI_MSG_SELECTED_AGENT,   GUILD_UI_MSG_OWN_GUILD,   GUILD_UI_MSG_OWN_GUILD_CLEARED,
    GUILD_UI_MSG_STATUS,         ITEM_UI_MSG_ITEM_CHANGED, ITEM_UI_MSG_ITEM_EQUIPPED,
    ITEM_UI_MSG_ITEM_UNEQUIPPED,
};

// Builds the children once, before an agent is selected: m_agent and m_inventory are still 0, so
// the panel starts with the own character's background and empty slots. Depths run from the
// background at 0 and the doll at 1, through slots at 2 and menus at 3, to the set button at 4 and
// the gold at 5.
void InvequipCreate(CInvEquipment* panel)
{
    const uint32_t frameId = panel->m_frameId;
    FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
    for (uint32_t id : INVEQUIP_UI_MESSAGES)
        FrameRegisterMessage(frameId, id);
    const uint32_t background = FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_BACKGROUND,
                                            CtlImgProc, nullptr, u"Background");
    FrameSetDepth(background, 0);
    // Comes after the image control is created, because the function finds it by child code and
    // does nothing when it is missing.
    InvequipSetBackground(*panel);
    const uint32_t config =
        FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_CONFIG_SETS, UiCtlBtnProc,
                    InvequipCoded(INVEQUIP_TEXT_CONFIG_SETS), u"ConfigEquipSets");
    FrameSetDepth(config, 4);
    const uint32_t doll = FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_DOLL, AgentDollProc,
                                      nullptr, u"Doll");
    FrameSetDepth(doll, 1);
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        const uint32_t frame =
            FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_FIRST_SLOT + slot, InvSlotProc,
                        nullptr, INVEQUIP_SLOT_NAMES[slot]);
        FrameSetDepth(frame, 2);
        // Each slot accepts a single equip position, given as one bit: slot 4 sends 1 << 4 = 0x10.
        InvequipSend(frame, INV_SLOT_MSG_SET_EQUIP_MASK, 1u << slot);
        InvequipUpdateSlot(panel, slot);
    }
    const uint32_t gold = FrameCreate(frameId, INVEQUIP_GOLD_STYLES, INV_EQUIP_CHILD_GOLD,
                                      GoldDisplayProc, nullptr, u"Gold");
    FrameSubclass(gold, UiCtlTipProc, 0);
    FrameSetDepth(gold, 5);
    const uint32_t cape =
        FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_CAPE, InvSlotProc, nullptr, u"Cape");
    FrameSetDepth(cape, 2);
    FrameSetTooltipPlacement(cape, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, FramePoint{0, 0});
    for (uint32_t index = 0; index < INV_EQUIP_VIS_MENUS; ++index) {
        // The menu index is passed by address of the loop variable. CInvVisibility::OnCreate
        // copies the value into m_index, so the pointer is not kept once the loop moves on.
        const uint32_t menu =
            FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_VIS_FIRST + index,
                        InvVisibilityStatusProc, &index, INVEQUIP_VIS_NAMES[index]);
        FrameSetDepth(menu, 3);
    }
    const uint32_t saveLoad = FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_SAVE_LOAD,
                                          TemplatesStorageMenuProc, nullptr, u"SaveLoad");
    FrameSetDepth(saveLoad, 3);
    InvequipSend(saveLoad, TEMPLATES_STORAGE_MENU_MSG_SET_TYPE, INVEQUIP_SAVE_LOAD_TYPE);
    InvequipSetTip(saveLoad, TextEncodeId(INVEQUIP_TEXT_SAVE_LOAD));
    // Tested once, at creation. Selecting another agent neither adds nor removes this button.
    const bool pvp = (CharCliIsPlayerFlag11() != 0) && MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (pvp) {
        const uint32_t button =
            FrameCreate(frameId, INVEQUIP_STYLES, INV_EQUIP_CHILD_PVP_ITEM, UiCtlBtnProc,
                        InvequipCoded(INVEQUIP_TEXT_PVP_ITEM), u"PvpItem");
        FrameSetDepth(button, 3);
    }
    // The layout is defined only when FrameSetForm returns false for that name; otherwise the form
    // found under the name is used.
    if (!FrameSetForm(frameId, u"Inventory-Equipment"))
        FrameDefineForm(frameId, u"Inventory-Equipment", INVEQUIP_FORM_SIZE,
                        unsigned(std::size(INVEQUIP_FORM)), INVEQUIP_FORM);
    // Last, because it needs both the cape slot and the cape menu to exist: it sets the background
    // and tip of the one and shows or hides the other.
    InvequipUpdateCape(*panel);
}

// Slot codes are handled first and always return, so a slot's notification is never taken for a
// button click. Button clicks are passed on to the parent as the panel's own notifications.
void InvequipOnNotify(CInvEquipment* panel, const FrameNotifyRec& rec)
{
    const uint32_t code = rec.childCode;
    if (code >= INV_EQUIP_CHILD_FIRST_SLOT &&
        code < INV_EQUIP_CHILD_FIRST_SLOT + ITEM_EQUIP_SLOTS) {
        if (rec.notifyId != INV_SLOT_NOTIFY_EQUIP)
            return;
        const uint32_t item = uint32_t(rec.param);
        // Nothing to do for an empty drop or for the item the slot already shows.
        if (!item || item == panel->m_slotItem[code - INV_EQUIP_CHILD_FIRST_SLOT])
            return;
        AgentDollEquipRec equip = {item, panel->m_agent};
        // Only announces the wish to put the item on this agent. m_slotItem is left as it is and
        // follows when an item message reports the change.
        FrameBroadcastMessage(GM_MSG_ITEM_ON_AGENT, &equip, nullptr);
        return;
    }
    if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    if (code == INV_EQUIP_CHILD_CONFIG_SETS)
        FrameNotifyParent(panel->m_frameId, INV_EQUIP_NOTIFY_CONFIG_SETS, 0, 0);
    else if (code == INV_EQUIP_CHILD_PVP_ITEM)
        FrameNotifyParent(panel->m_frameId, INV_EQUIP_NOTIFY_PVP_ITEM, 0, 0);
}

// ---------------------------------------------------------------------------
// Visibility menus

class CInvVisibility : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMeasure(void* msg) override;

    // Which menu this is, 0 to 3; it selects the mask, the options and the tip.
    uint32_t m_index = 0;
    // The option matching the character's flags as last reported, not the one last clicked.
    uint32_t m_current = INV_VIS_OPTION_NONE;
};

const uint32_t INVVIS_CHILD_MENU = 0;
const float INVVIS_SIZE = 24;
// The layer of the button's face and of an entry's icon.
const unsigned INVVIS_LAYER = 4;
// Four looks in a plain and a highlighted version each; the highest index InvVisIconImage returns
// is 6 + 1 = 7.
const unsigned INVVIS_ICON_IMAGES = 8;
// The current option, asked of the menu (out: uint32_t).
const uint32_t INVVIS_MSG_GET_OPTION = 70;
// An entry's icon: the pointer is over its entry (value 1) or not (0).
const uint32_t INVVIS_ICON_MSG_HOT = 70;

// The menus' shared art, made with the first menu and freed with the last.
TemplatesMenuArt s_menuArt;

// An entry's icon: its option, highlighted under the pointer.
class CInvVisIcon : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The create message points to the stored parameter, whose pointer value is itself the
        // option number. Option 0 is therefore a null value inside a valid message, which differs
        // from having no message at all.
        m_option = msg ? uint32_t(uintptr_t(*static_cast<void* const*>(msg))) : INV_VIS_OPTION_NONE;
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (built && (built->invalidLayers & (1u << INVVIS_LAYER)))
            TemplatesMenuIconDraw(s_menuArt, m_frameId, built->clientRect,
                                  InvVisIconImage(m_option, m_hot), INVVIS_LAYER);
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{INVVIS_SIZE, INVVIS_SIZE});
        KeepFromBase(1);
    }

    uint32_t m_option = INV_VIS_OPTION_NONE;
    bool m_hot = false;
};

int32_t InvvisIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case INVVIS_ICON_MSG_HOT: {
            auto* icon = UiCtlInstanceOf<CInvVisIcon>(hdr);
            // Redraws only on a real change, so repeated messages with the same state cost
            // nothing.
            if ((msg != nullptr) != icon->m_hot) {
                icon->m_hot = msg != nullptr;
                FrameInvalidateContent(hdr->frameId);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CInvVisIcon, FrameDefProc>(hdr, msg, out);
    }
}

// The menu's button: the background of its state, the current option's
// icon and the highlight under the pointer, no caption.
int32_t InvvisButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlBtnProc);
        case FRAME_MSG_DRAW:
            // The art is the whole face: no box of the check button.
            if (msg && static_cast<const FrameDrawRec*>(msg)->element == CTLBTN_DRAW_BOX)
                return 0;
            break;
        case FRAME_MSG_CONTENT_BUILT: {
            // The base goes first and the icon is drawn afterwards, and only when layer 4, bit
            // 0x10, was marked as needing new content.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            if (!built || !(built->invalidLayers & (1u << INVVIS_LAYER)))
                return result;
            // The button sits in the drop menu, the drop menu in the menu.
            uint32_t option = INV_VIS_OPTION_NONE;
            const uint32_t vis = FrameGetParent(FrameGetParent(hdr->frameId));
            // The class is checked before asking because control message numbers are reused
            // between classes: 70 sent to an equipment panel would select an agent.
            if (vis && FrameHasClass(vis, InvVisibilityStatusProc))
                option = FrameAsk<uint32_t>(vis, INVVIS_MSG_GET_OPTION, option);
            TemplatesMenuButtonDraw(s_menuArt, hdr->frameId, built->clientRect,
                                    InvVisIconImage(option, false), INVVIS_LAYER);
            return result;
        }
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{INVVIS_SIZE, INVVIS_SIZE});
            return 1;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The button holds no copy of the option. Its new content is drawn by asking the menu for
// m_current, so that field must be updated before this call.
void InvvisRedrawButton(const CInvVisibility& vis)
{
    const uint32_t menu = FrameGetChild(vis.m_frameId, INVVIS_CHILD_MENU);
    if (const uint32_t button = menu ? UiCtlDropMenuGetButton(menu) : 0)
        FrameInvalidateContent(button);
}

// Sets the button's tip to the menu's text with the current option's text inserted, or to the
// menu's text alone when the option has none.
void InvvisShowCurrent(const CInvVisibility& vis)
{
    const uint32_t menu = FrameGetChild(vis.m_frameId, INVVIS_CHILD_MENU);
    const uint32_t button = menu ? UiCtlDropMenuGetButton(menu) : 0;
    if (!button)
        return;
    const uint32_t option = InvVisOptionText(vis.m_current);
    const char16_t* tip = option
                              ? TextEncode(INVEQUIP_VIS_TIP_TEXTS[vis.m_index], TEXT_PARAM_CODED_1,
                                           TextEncodeId(option), TEXT_PARAM_END)
                              : TextEncodeId(INVEQUIP_VIS_TIP_TEXTS[vis.m_index]);
    InvequipSetTip(button, tip);
}

// Fills the drop menu with the four options when it opens and turns a choice into a flag change.
// Each entry carries its option number twice: as the entry's id, which comes back in rec.param,
// and as the icon's create parameter.
void InvvisOnNotify(CInvVisibility* vis, const FrameNotifyRec& rec)
{
    if (rec.childCode != INVVIS_CHILD_MENU)
        return;
    const InvVisOption* options = InvVisOptions(vis->m_index);
    if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
        for (unsigned i = 0; i < 4; ++i) {
            UiCtlDropMenuEntry entry = {options[i].option,
                                        {nullptr, InvvisIconProc,
                                         reinterpret_cast<void*>(uintptr_t(options[i].option)),
                                         TextEncodeId(InvVisOptionText(options[i].option))}};
            UiCtlDropMenuAdd(rec.childId, entry, true);
        }
        return;
    }
    if (rec.notifyId != UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
        return;
    const uint32_t chosen = uint32_t(rec.param);
    // Choosing the current option again sends no request.
    if (chosen == vis->m_current)
        return;
    const uint32_t mask = InvVisMask(vis->m_index);
    for (unsigned i = 0; i < 4; ++i) {
        if (options[i].option == chosen) {
            // Sends the new bits with the mask they belong to: option 5 of the cape menu gives
            // 0x03 & 0x02 = 0x02 under mask 0x03. m_current is not touched here; it changes when
            // CHAR_UI_MSG_STAT_VISIBLE arrives, so the button shows the reported state.
            CharCliSetEquipVisibility(mask & options[i].value, mask);
            return;
        }
    }
}

} // namespace

// The flags combine freely. A hidden item in a hero's slot that counts as equipment but not as a
// weapon gives 0x8 | 0x100 = 0x108. An empty slot is never marked hidden, whatever `visible` says.
uint32_t InvEquipSlotDisplay(uint32_t slot, bool hasItem, bool visible, bool hero)
{
    uint32_t display = hasItem && !visible ? INV_EQUIP_DISPLAY_HIDDEN : 0;
    if (GmItemEquipMaskIsWeapon(1u << slot))
        display |= INV_EQUIP_DISPLAY_WEAPON;
    if (hero && GmItemEquipMaskIsEquipment(1u << slot))
        display |= INV_EQUIP_DISPLAY_LOCKED;
    return display;
}

// An occupied slot has the same background whichever slot it is. An empty one uses its own: slot 7
// gives 14, and slot 4 gives 0, which is a real background and not "none".
uint32_t InvEquipSlotBackground(uint32_t slot, bool hasItem)
{
    if (hasItem)
        return INV_EQUIP_BACKGROUND_OCCUPIED;
    return slot < ITEM_EQUIP_SLOTS ? INVEQUIP_EMPTY_BACKGROUND[slot] : INV_SLOT_BACKGROUND_DEFAULT;
}

uint32_t InvVisMask(unsigned index)
{
    ASSERT_MSG(index < INV_EQUIP_VIS_MENUS, "index < arrsize(s_visMask)");
    return INVEQUIP_VIS_MASKS[index];
}

const InvVisOption* InvVisOptions(unsigned index)
{
    ASSERT_MSG(index < INV_EQUIP_VIS_MENUS, "index < arrsize(s_visOptions)");
    return INVEQUIP_VIS_OPTIONS[index];
}

// For the helm (index 1) with flags 0x07 the mask 0x0c leaves 0x04, which is the value of option
// 2. Bits of other menus do not matter. The final return is reached only if an edit leaves a
// combination of bits without an option.
uint32_t InvVisCurrentOption(unsigned index, uint32_t flags)
{
    // InvVisMask also asserts the index, before it is used on the option table below.
    const uint32_t mask = InvVisMask(index);
    for (unsigned i = 0; i < 4; ++i) {
        const InvVisOption& option = INVEQUIP_VIS_OPTIONS[index][i];
        if ((option.value & mask) == (flags & mask))
            return option.option;
    }
    return INV_VIS_OPTION_NONE;
}

uint32_t InvVisOptionText(uint32_t option)
{
    return option < std::size(INVEQUIP_VIS_OPTION_TEXTS) ? INVEQUIP_VIS_OPTION_TEXTS[option] : 0;
}

// Options with the same look share an image pair, and the highlighted version follows the plain
// one: option 5 gives 4, or 5 under the pointer. INV_VIS_OPTION_NONE gives -1, highlighted or not.
int32_t InvVisIconImage(uint32_t option, bool highlighted)
{
    int32_t image;
    switch (option) {
        case 0:
        case 1:
            image = 0;
            break;
        case 2:
            image = 2;
            break;
        case 4:
        case 5:
            image = 4;
            break;
        case 3:
        case 6:
            image = 6;
            break;
        default:
            return -1;
    }
    return image + (highlighted ? 1 : 0);
}

uint32_t InvEquipGetAgent(uint32_t panelFrame)
{
    // The class check makes any other frame answer 0 instead of receiving a message number that
    // may mean something else to it.
    if (panelFrame && FrameHasClass(panelFrame, InvEquipmentProc))
        return FrameAsk<uint32_t>(panelFrame, INV_EQUIP_MSG_GET_AGENT);
    return 0;
}

void CInvEquipment::OnCreate(void* /*msg*/)
{
    InvequipCreate(this);
}

void CInvEquipment::OnChildNotify(void* msg)
{
    if (msg)
        InvequipOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CInvEquipment::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{float(INVEQUIP_FORM_SIZE.x), float(INVEQUIP_FORM_SIZE.y)});
    KeepFromBase();
}

// Handles the panel's two control messages and the range of UI messages itself; everything else
// goes through the instance class, which leads to OnCreate, OnChildNotify and OnMeasure.
int32_t InvEquipmentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case INV_EQUIP_MSG_SELECT_AGENT:
            InvequipSelect(UiCtlInstanceOf<CInvEquipment>(hdr), uint32_t(uintptr_t(msg)));
            return 0;
        case INV_EQUIP_MSG_GET_AGENT:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CInvEquipment>(hdr)->m_agent);
            return 0;
        default:
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                InvequipOnUiMessage(UiCtlInstanceOf<CInvEquipment>(hdr), hdr->msgId, msg);
                return 0;
            }
            return UiCtlBoundProc<CInvEquipment, FrameDefProc>(hdr, msg, out);
    }
}

void CInvVisibility::OnCreate(void* msg)
{
    const auto* index = FrameCreateParam<uint32_t>(msg);
    // A missing or out-of-range index falls back to 0, the cape menu, which keeps later table
    // lookups in range.
    m_index = index && *index < INV_EQUIP_VIS_MENUS ? *index : 0;
    // Read before the drop menu is created, so the button already gets the right option if it asks
    // for it.
    m_current = InvVisCurrentOption(m_index, CharCliGetEquipVisibility());
    UiCtlDropMenuCreate create = {InvvisButtonProc, nullptr};
    FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, INVVIS_CHILD_MENU, UiCtlDropMenuProc, &create,
                u"Menu");
    FrameRegisterMessage(m_frameId, CHAR_UI_MSG_STAT_VISIBLE);
    // Needs the drop menu created above, because the tip is set on that menu's button.
    InvvisShowCurrent(*this);
}

void CInvVisibility::OnChildNotify(void* msg)
{
    if (msg)
        InvvisOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

void CInvVisibility::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, FramePoint{24, 24});
    KeepFromBase();
}

int32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_STAT_VISIBLE: {
            auto* vis = UiCtlInstanceOf<CInvVisibility>(hdr);
            const auto* rec = static_cast<const uint32_t*>(msg);
            // rec[0] holds the flags concerned and rec[1] the new flags. A menu whose two bits are
            // not among them ignores the message, so a helm change (0x0c) leaves the cape menu
            // (0x03) as it is.
            if (rec && (rec[0] & InvVisMask(vis->m_index))) {
                vis->m_current = InvVisCurrentOption(vis->m_index, rec[1]);
                InvvisShowCurrent(*vis);
                InvvisRedrawButton(*vis);
            }
            return 0;
        }
        case INVVIS_MSG_GET_OPTION:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CInvVisibility>(hdr)->m_current);
            return 0;
        // Class messages, not messages of one menu: no instance is touched here, only the art
        // shared by all four menus and their icons.
        case FRAME_MSG_CLASS_INIT:
            TemplatesMenuArtLoad(&s_menuArt, INV_VIS_ART_BACKGROUNDS, INV_VIS_ART_ICONS,
                                 INVVIS_ICON_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            TemplatesMenuArtFree(&s_menuArt);
            return 0;
        default:
            return UiCtlBoundProc<CInvVisibility, FrameDefProc>(hdr, msg, out);
    }
}

// Has no instance class: the boxes are set from the preferences at creation and each click is
// written back at once, so there is nothing to save on closing.
int32_t InvEquipSetProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameSetTitle(frameId, TextEncodeId(1161));
            FrameCreate(frameId, 0, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc, InvequipCoded(1162),
                        u"Text");
            static const char16_t* const names[] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t code = INV_EQUIP_SET_CHILD_FIRST_CHECK + i;
                const uint32_t box =
                    FrameCreate(frameId, CTLBTN_STYLE_CHECKBOX, code, UiCtlBtnProc,
                                const_cast<char16_t*>(
                                    TextEncode(1163, TEXT_PARAM_NUMBER_1, i + 1, TEXT_PARAM_END)),
                                names[i]);
                // The preference flag is the base plus the child code, not plus i: the first box
                // has code 1 and uses flag 12 + 1 = 13, the last uses 16. The notification below
                // computes it the same way.
                CtlBtnSetChecked(box, PrefGetFlag(INV_EQUIP_SET_PREF_FLAG_BASE + code) != 0);
            }
            if (!FrameSetForm(frameId, u"Inventory-EquipSet"))
                FrameDefineForm(frameId, u"Inventory-EquipSet", INVEQUIPSET_FORM_SIZE,
                                unsigned(std::size(INVEQUIPSET_FORM)), INVEQUIPSET_FORM);
            FrameSubclass(frameId, CtlDefDlgProc, 0);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Limits the write to codes 1 to 4 and to the two check notifications, so no other
            // child can change a preference flag outside 13 to 16.
            if (rec && rec->childCode >= INV_EQUIP_SET_CHILD_FIRST_CHECK &&
                rec->childCode < INV_EQUIP_SET_CHILD_FIRST_CHECK + 4 &&
                (rec->notifyId == CTLBTN_NOTIFY_CHECKED ||
                 rec->notifyId == CTLBTN_NOTIFY_UNCHECKED))
                PrefSetFlag(INV_EQUIP_SET_PREF_FLAG_BASE + rec->childCode,
                            rec->notifyId == CTLBTN_NOTIFY_CHECKED);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
