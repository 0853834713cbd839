/*
 * Runs the window in which the player settles a salvage, from the creation record to the request
 * sent to the server. CInvSalvage fills a list with CInvSalvageOption frames; a press on one goes
 * to the list, and the list's selection comes back through InvsalvageOnNotify into m_selected. The
 * salvage button then sends request 79 with the index of a part or request 78 for the materials,
 * while cancelling sends request 76. Requests go out before FrameDestroy, and a path that destroys
 * the window returns without touching the object again. Both procedures answer a few messages
 * themselves and pass the rest to the class binding.
 */
#include "game/ui/game/inventory/invsalvage.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charcliexplore.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/inventory/invbag.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/inventory/invupgrade.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t INVSALVAGE_CANCEL_STYLES = CTLBTN_STYLE_NO_BOX;
const uint32_t INVSALVAGE_SALVAGE_STYLES =
    FRAME_STYLE_PARENT_RELAYOUT | CTLBTN_STYLE_NO_BOX;
const uint32_t INVSALVAGE_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_FIRST | CTLFRAMELIST_STYLE_SELECT_MOVES | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t INVSALVAGE_OPTION_STYLES = FRAME_STYLE_PARENT_UPDATE;
// 0x200000: a bit the message dialog does not read.
const uint32_t INVSALVAGE_BOX_STYLES = 0x200000 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 |
                                       DLG_MSG_STYLE_BTN_4 | FRAME_STYLE_POPUP_ROOT |
                                       FRAME_STYLE_MODAL;
const uint32_t INVSALVAGE_TEXT_SALVAGE = 38526;
const uint32_t INVSALVAGE_TEXT_PROMPT_STACK = 50580;
const uint32_t INVSALVAGE_TEXT_PROMPT_PARTS = 38527;
const uint32_t INVSALVAGE_TEXT_PROMPT = 51162;
const uint32_t INVSALVAGE_TEXT_MATERIALS = 52136;
const uint32_t INVSALVAGE_TEXT_CHANCE = 38528; // {chance}% to salvage from {item}
const uint32_t INVSALVAGE_TEXT_CONFIRM = 44177;
const uint32_t INVSALVAGE_TEXT_MATERIALS_OPTION = 44176;
const uint32_t INVSALVAGE_NAME_PROMPT = 255;
const uint32_t INVSALVAGE_NAME_CHANCE = 1;
const uint32_t INVSALVAGE_NAME_OPTION = 1;
// Item data flags.
const uint32_t INVSALVAGE_DATA_MATERIALS_ITEM = 0x80000; // salvages into itself
// Two bits, and either one alone is enough to rule the materials option out.
const uint32_t INVSALVAGE_DATA_NO_MATERIALS = 0x1100;
const uint32_t INVSALVAGE_CHANCE_BASE = 50;
const uint32_t INVSALVAGE_CHANCE_PER_RANK = 3;
const float INVSALVAGE_BUTTON_MIN_W = 100;
// Side of the materials picture, and also the least height of the chance row, so the picture never
// sticks out of its row.
const float INVSALVAGE_MATERIALS_SIZE = 32;
const int32_t INVSALVAGE_OPTION_TEXT_STYLE = 7;

// ---------------------------------------------------------------- option

enum : uint32_t
{
    INVSALVAGE_OPTION_CHILD_IMAGE = 0,
    INVSALVAGE_OPTION_CHILD_DESCRIPTION = 1,
    INVSALVAGE_OPTION_CHILD_NAME = 2,
};
const uint32_t INVSALVAGE_OPTION_MSG_SET_ITEM = 73;
const uint32_t INVSALVAGE_OPTION_NOTIFY_CHOOSE = 7; // the list selects the option

// One entry of the option list. It holds just an item id and the selected mark;
// InvsalvageOptionShow copies both into the child frames, so whoever changes a field has to call
// it afterwards.
class CInvSalvageOption : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_item = 0; // 0: the materials option
    // Written when the list sends its select or deselect message, not by the mouse press itself.
    bool m_selected = false;
};

// Brings the children in line with m_item and m_selected. It finds them by child code and keeps no
// state of its own, so it can run again whenever the item or the selection changes.
void InvsalvageOptionShow(CInvSalvageOption* option)
{
    const uint32_t frameId = option->m_frameId;
    const uint32_t image = FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_IMAGE);
    const UiCtlItemImageItem shown{0, option->m_item, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&shown),
                     nullptr);
    FrameSendMessage(image, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(
                         uintptr_t(option->m_selected ? UI_CTL_ITEM_IMAGE_FLAG_SELECTED : 0)),
                     nullptr);
    // Three cases end in the materials label: no item id, an id for which no data is found, and an
    // item flagged as salvaging into itself. Only a part gets its own name and description.
    const ItemCliData* data = option->m_item ? ItemCliGetData(option->m_item) : nullptr;
    const uint32_t name = FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_NAME);
    if (!data || (data->flags & INVSALVAGE_DATA_MATERIALS_ITEM)) {
        InvDialogSetText(name, TextEncodeId(INVSALVAGE_TEXT_MATERIALS_OPTION));
    } else {
        InvDialogSetText(name, InvItemName(option->m_item, INVSALVAGE_NAME_OPTION));
        InvDialogSetText(FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_DESCRIPTION),
                         ItemCliGetName2(option->m_item, INVSALVAGE_NAME_OPTION, 0));
    }
    FrameInvalidate(frameId);
}

// The children have to exist before InvsalvageOptionShow looks them up, so the fill comes after
// the creation. The change message is registered last, and from then on the procedure refreshes
// the texts when the item changes.
void InvsalvageOptionCreate(CInvSalvageOption* option)
{
    const uint32_t frameId = option->m_frameId;
    const uint32_t image = FrameCreate(frameId, 0, INVSALVAGE_OPTION_CHILD_IMAGE,
                                       UiCtlItemImageProc, nullptr, nullptr);
    const uint32_t description =
        InvDialogText(frameId, INVSALVAGE_OPTION_CHILD_DESCRIPTION, nullptr);
    const uint32_t name = InvDialogText(frameId, INVSALVAGE_OPTION_CHILD_NAME, nullptr);
    FrameSetTextStyle(name, INVSALVAGE_OPTION_TEXT_STYLE);
    // A press anywhere on the option chooses it.
    for (uint32_t child : {image, description, name})
        if (child)
            FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    // The frame itself keeps the left button, which is what leads to OnMouseDown.
    FrameSetMouseFlags(frameId, FRAME_MOUSE_LEFT, 0);
    InvsalvageOptionShow(option);
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_CHANGED);
}

// Places the picture at the top left and the texts to its right, with y counted from the bottom
// edge. With a font height of 12, a name 12 high and a height of 60, the name starts at 60 - 6 -
// 12 = 42 and the description fills 6 to 42, so the two meet without overlapping.
void InvsalvageOptionLayout(uint32_t frameId, float width, float height)
{
    const float h = std::max(FrameGetFontHeight(frameId), 1.0f);
    FrameSetRect(FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_IMAGE),
                 FramePoint{0, height - INV_BAG_SLOT_H},
                 FramePoint{INV_BAG_SLOT_W, INV_BAG_SLOT_H});
    const float left = INV_BAG_SLOT_W + h / 2;
    // Half a line is left free at the right edge; a frame too narrow for that gives a width of 0
    // instead of a negative one.
    const float textW = std::max(width - left - h / 2, 0.0f);
    const uint32_t name = FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_NAME);
    const float nameH = name ? FrameMeasure(name, FramePoint{textW, 0}).y : 0;
    FrameSetRect(name, FramePoint{left, height - h / 2 - nameH}, FramePoint{textW, nameH});
    const float rest = std::max(height - h - nameH, 0.0f);
    FrameSetRect(FrameGetChild(frameId, INVSALVAGE_OPTION_CHILD_DESCRIPTION),
                 FramePoint{left, h / 2}, FramePoint{textW, rest});
}

// Answers the height that InvsalvageOptionLayout needs. The text width has to be the same as
// there, the full width less the slot and one font height, or the texts would wrap differently
// when placed than when measured.
FramePoint InvsalvageOptionMeasure(uint32_t frameId, float width)
{
    const float h = std::max(FrameGetFontHeight(frameId), 1.0f);
    const float textW = std::max(width - INV_BAG_SLOT_W - h, 0.0f);
    // Starts at one font height, for the half line above the name and the half line below the
    // description. The result is the larger of this text column and the slot picture plus the same
    // margin.
    float text = h;
    for (uint32_t code : {INVSALVAGE_OPTION_CHILD_NAME, INVSALVAGE_OPTION_CHILD_DESCRIPTION})
        if (const uint32_t child = FrameGetChild(frameId, code))
            text += FrameMeasure(child, FramePoint{textW, 0}).y;
    return FramePoint{width, std::max(INV_BAG_SLOT_H + h, text)};
}

// ---------------------------------------------------------------- window

class CInvSalvage : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnCloseRequest(void* veto) override;
    // Answered in the procedure, outside the binding: it may end the window.
    void Notify(void* msg);
    void OnSize(void* msg) override;

    // The item being salvaged, which the chance line names; the prompt names
    // InvSalvageRec::prompted instead.
    uint32_t m_salvaged = 0;
    // Indexed by the option code 0 to 2. A zero means no such part, and gaps are kept: {0, 812, 0}
    // offers code 1 alone.
    uint32_t m_part[3] = {};
    // Stays at INV_SALVAGE_OPTION_NONE until the list reports a selection, and the salvage button
    // does nothing until then.
    uint32_t m_selected = INV_SALVAGE_OPTION_NONE;
    // Taken once at creation from the quantity. It keeps the window open after a materials request
    // and keeps OnDestroy from clearing the pending salvage.
    bool m_stack = false;
    // The item id of the kit, not its tool kind; InvsalvageToolKind derives the kind from it.
    uint32_t m_toolId = 0;
    bool m_refused = false; // created without its kit
};

// Reads the kind anew from the kit item at each call. A value out of range is logged and turned
// into ITEM_TOOLS, so callers get either a valid kind or that one marker.
uint32_t InvsalvageToolKind(const CInvSalvage& salvage)
{
    const uint32_t tool = ItemCliGetModifier606(salvage.m_toolId);
    if (tool >= ITEM_TOOLS) {
        LOG_AT(2, "Salvage kit %u with tool kind %u (out of range); taken as none",
               salvage.m_toolId, tool);
        return ITEM_TOOLS;
    }
    return tool;
}

bool InvsalvageAnyPart(const CInvSalvage& salvage)
{
    return salvage.m_part[0] || salvage.m_part[1] || salvage.m_part[2];
}

// Tests the prompted item, not the salvaged one. It must exist, carry neither blocking bit and
// have a formula other than ITEM_FORMULAS, and the kit must not be of kind 6. InvSlotSalvageCode
// in invslot.cpp uses the same flag, formula and kind tests for its crafted value, so the two
// belong together.
bool InvsalvageOffersMaterials(const CInvSalvage& salvage, uint32_t prompted)
{
    const ItemCliItem* item = ItemCliFindItem(prompted);
    if (!item || (item->data.flags & INVSALVAGE_DATA_NO_MATERIALS))
        return false;
    return item->formula != ITEM_FORMULAS &&
           InvsalvageToolKind(salvage) != INV_SALVAGE_TOOL_NO_CHANCE;
}

// Records the choice and makes the chance row match it: a fixed text and the picture for the
// materials, the percentage and no picture for a part.
void InvsalvageSelect(CInvSalvage* salvage, uint32_t option)
{
    // The range test comes before the array access. INV_SALVAGE_OPTION_NONE is above 2 and is
    // turned away here too, so a selection once made can be replaced but not cleared.
    if (option != INV_SALVAGE_OPTION_MATERIALS && (option > 2 || !salvage->m_part[option]))
        return;
    salvage->m_selected = option;
    const uint32_t chance = FrameGetChild(salvage->m_frameId, INV_SALVAGE_CHILD_CHANCE);
    const uint32_t materials = FrameGetChild(salvage->m_frameId, INV_SALVAGE_CHILD_MATERIALS);
    if (option == INV_SALVAGE_OPTION_MATERIALS) {
        InvDialogSetText(chance, TextEncodeId(INVSALVAGE_TEXT_MATERIALS));
        if (materials)
            FrameShow(materials, 1);
    } else {
        // Worked out at each selection from the current kit and title ranks, not stored in the
        // window.
        const uint32_t percent =
            InvSalvageChance(InvsalvageToolKind(*salvage), InvSalvageTitleRank(INV_SALVAGE_TITLE_A),
                             InvSalvageTitleRank(INV_SALVAGE_TITLE_B));
        InvDialogSetText(
            chance,
            TextEncode(INVSALVAGE_TEXT_CHANCE, TEXT_PARAM_NUMBER_1, percent, TEXT_PARAM_CODED_1,
                       InvItemName(salvage->m_salvaged, INVSALVAGE_NAME_CHANCE), TEXT_PARAM_END));
        if (materials)
            FrameShow(materials, 0);
    }
    // The new text may need another height, and the place of the option list depends on the height
    // of the chance row.
    FrameUpdateRect(salvage->m_frameId);
}

// False when the window cannot stand (its kit is gone).
bool InvsalvageCreate(CInvSalvage* salvage, const InvSalvageRec* rec)
{
    const uint32_t frameId = salvage->m_frameId;
    // Tested before a field is set or a child is created. A refused window therefore keeps its
    // defaults, with m_stack false, and its destruction still clears the pending salvage.
    if (!rec || !ItemCliFindItem(rec->kit)) {
        LOG_AT(2, "Salvage window without its kit %u; the salvage is cancelled",
               rec ? rec->kit : 0);
        return false;
    }
    salvage->m_salvaged = rec->salvaged;
    salvage->m_toolId = rec->kit;
    std::copy(rec->part, rec->part + 3, salvage->m_part);
    salvage->m_stack = ItemCliGetQuantity(rec->salvaged) > 1;

    // The chance line, unless the item is a hero's armour.
    const uint32_t equipSlot = ItemCliGetEquipSlot(rec->salvaged);
    // The row is left out only for an item in an equip slot above 1 that lies outside the player's
    // own inventory. InvsalvageLayout then gives the space to the option list.
    if (equipSlot == ITEM_EQUIP_SLOT_NONE || equipSlot <= 1 ||
        ItemCliGetContainer(rec->salvaged) == ItemCliGetInventoryId())
        InvDialogText(frameId, INV_SALVAGE_CHILD_CHANCE, nullptr);
    // The stack is tested first, so a stack that also carries a part gets the stack prompt.
    const uint32_t promptId = salvage->m_stack              ? INVSALVAGE_TEXT_PROMPT_STACK
                              : InvsalvageAnyPart(*salvage) ? INVSALVAGE_TEXT_PROMPT_PARTS
                                                            : INVSALVAGE_TEXT_PROMPT;
    InvDialogText(frameId, INV_SALVAGE_CHILD_PROMPT,
                  TextEncode(promptId, TEXT_PARAM_CODED_1,
                             InvItemName(rec->prompted, INVSALVAGE_NAME_PROMPT), TEXT_PARAM_END));
    InvDialogButton(frameId, INVSALVAGE_CANCEL_STYLES, INV_SALVAGE_CHILD_CANCEL, UI_TEXT_CANCEL);
    InvDialogButton(frameId, INVSALVAGE_SALVAGE_STYLES, INV_SALVAGE_CHILD_SALVAGE,
                    INVSALVAGE_TEXT_SALVAGE);
    // What the materials come from.
    const uint32_t materials =
        FrameCreate(frameId, 0, INV_SALVAGE_CHILD_MATERIALS, UiCtlItemImageProc, nullptr, nullptr);
    const UiCtlItemImageItem shown{0, rec->salvaged, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(materials, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                     const_cast<UiCtlItemImageItem*>(&shown), nullptr);
    // Hidden until InvsalvageSelect is told that the materials are chosen.
    FrameShow(materials, 0);

    // The list follows the other children because a selection in it runs InvsalvageSelect, which
    // reads m_part and looks up the chance text and the picture.
    const uint32_t list = FrameCreate(frameId, INVSALVAGE_LIST_STYLES, INV_SALVAGE_CHILD_OPTIONS,
                                      CtlFrameListSelProc, nullptr, u"Options");
    // The entry keeps its index in part as its code. That code comes back as the selection's
    // parameter and is later sent in request 79, so empty places are skipped without renumbering
    // the others.
    for (uint32_t i = 0; i < 3; ++i)
        if (rec->part[i])
            CtlFrameListAddItem(list, INVSALVAGE_OPTION_STYLES, i, InvSalvageOptionProc,
                                reinterpret_cast<void*>(uintptr_t(rec->part[i])));
    if (InvsalvageOffersMaterials(*salvage, rec->prompted)) {
        const ItemCliData* data = ItemCliGetData(rec->salvaged);
        // An item that salvages into itself is passed on so that the entry can show its picture;
        // otherwise 0 is passed. InvsalvageOptionShow writes the materials label in both cases.
        const uint32_t item =
            data && (data->flags & INVSALVAGE_DATA_MATERIALS_ITEM) ? rec->salvaged : 0;
        CtlFrameListAddItem(list, INVSALVAGE_OPTION_STYLES, INV_SALVAGE_OPTION_MATERIALS,
                            InvSalvageOptionProc, reinterpret_cast<void*>(uintptr_t(item)));
    }
    // Lets SalvageProc close the window when the kit leaves.
    FrameRegisterMessage(frameId, ITEM_UI_MSG_ITEM_LEFT);
    return true;
}

// Called with the window already disabled by InvsalvageSalvage. After the destroy the object may
// be gone, so nothing may use salvage past this call.
void InvsalvageMaterials(CInvSalvage* salvage)
{
    ItemCliSendRequest78();
    // A stack is salvaged one by one: the window waits for the server.
    if (!salvage->m_stack)
        FrameDestroy(salvage->m_frameId);
}

// Removes an earlier box first, so that the child code stands for a single box. The answer arrives
// in InvsalvageOnNotify, where button 6 goes ahead and button 4 enables the window again.
void InvsalvageConfirm(uint32_t frameId)
{
    if (const uint32_t old = FrameGetChild(frameId, INV_SALVAGE_CHILD_CONFIRM_BOX))
        FrameDestroy(old);
    UiCtlQuestionCreate(frameId, INVSALVAGE_BOX_STYLES, INV_SALVAGE_CHILD_CONFIRM_BOX,
                        TextEncodeId(INVSALVAGE_TEXT_CONFIRM));
}

void InvsalvageSalvage(CInvSalvage* salvage)
{
    const uint32_t frameId = salvage->m_frameId;
    const uint32_t option = salvage->m_selected;
    if (option == INV_SALVAGE_OPTION_NONE)
        return;
    // Disabled before anything is sent, so that a second press cannot send a second choice while
    // the box is open or a stack waits for the server.
    FrameEnable(frameId, 0);
    if (option == INV_SALVAGE_OPTION_MATERIALS) {
        // Salvaging for materials asks first when the item carries a part; without parts the
        // request goes out directly.
        if (InvsalvageAnyPart(*salvage))
            InvsalvageConfirm(frameId);
        else
            InvsalvageMaterials(salvage);
        return;
    }
    // InvsalvageSelect lets through only 0 to 2 and the materials code, and the latter has
    // returned above, so the cast to one byte loses nothing.
    ItemCliSendRequest79(uint8_t(option));
    FrameDestroy(frameId);
}

// Sorts by child first and by notification second, because the ids of the notifications have
// meaning only within their kind of control. Several branches destroy the window, so nothing
// follows the switch.
void InvsalvageOnNotify(CInvSalvage* salvage, const FrameNotifyRec& rec)
{
    const uint32_t frameId = salvage->m_frameId;
    switch (rec.childCode) {
        case INV_SALVAGE_CHILD_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                ItemCliSendRequest76();
                FrameDestroy(frameId);
            }
            break;
        case INV_SALVAGE_CHILD_SALVAGE:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                InvsalvageSalvage(salvage);
            break;
        case INV_SALVAGE_CHILD_OPTIONS:
            if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED)
                InvsalvageSelect(salvage, uint32_t(rec.param));
            break;
        case INV_SALVAGE_CHILD_CONFIRM_BOX:
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                ItemCliSendRequest78();
                FrameDestroy(frameId);
            } else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                FrameEnable(frameId, 1);
            }
            break;
        default:
            break;
    }
}

// Stacks from the bottom up. InvDialogPlaceFrame sets the prompt and the two buttons and returns
// the room between them; the chance row takes the lower part of it and the option list the rest.
void InvsalvageLayout(uint32_t frameId, float width, float height)
{
    if (width <= 0 || height <= 0)
        return;
    const InvDialogRoom room = InvDialogPlaceFrame(
        frameId, width, height, INV_SALVAGE_CHILD_PROMPT, INV_SALVAGE_CHILD_CANCEL,
        INV_SALVAGE_CHILD_SALVAGE, INVSALVAGE_BUTTON_MIN_W);
    const float gap = room.gap;
    float bottom = room.bottom;
    const uint32_t chance = FrameGetChild(frameId, INV_SALVAGE_CHILD_CHANCE);
    if (chance) {
        // The indent keeps the text clear of the picture at the left. With a gap of 8 and a width
        // of 300 the picture covers 8 to 40 and the text starts at 56, 236 wide. A one-line text
        // still gets a row of 32, so from a bottom of 40 the list starts at 80.
        const float indent = 7 * gap;
        const float chanceW = std::max(width - indent - gap, 0.0f);
        const float chanceH =
            std::max(InvDialogChildHeight(frameId, INV_SALVAGE_CHILD_CHANCE, chanceW),
                     INVSALVAGE_MATERIALS_SIZE);
        FrameSetRect(chance, FramePoint{indent, bottom}, FramePoint{chanceW, chanceH});
        FrameSetRect(FrameGetChild(frameId, INV_SALVAGE_CHILD_MATERIALS), FramePoint{gap, bottom},
                     FramePoint{INVSALVAGE_MATERIALS_SIZE, INVSALVAGE_MATERIALS_SIZE});
        bottom += chanceH + gap;
    }
    FrameSetRect(FrameGetChild(frameId, INV_SALVAGE_CHILD_OPTIONS), FramePoint{0, bottom},
                 FramePoint{width, std::max(room.top - bottom, 0.0f)});
}

} // namespace

// Ranks 4 and 5 lose 27 and leave 23 percent. Ranks adding up to 16 leave 2, and from 17 on the
// loss of 51 or more gives 0.
uint32_t InvSalvageChance(uint32_t toolKind, uint32_t rankA, uint32_t rankB)
{
    if (toolKind == INV_SALVAGE_TOOL_NO_CHANCE)
        return 0;
    // Summed in 64 bits so that large ranks cannot wrap round to a small loss. The comparison
    // comes before the subtraction for the same reason, since an unsigned result cannot go below
    // 0.
    const uint64_t lost = (uint64_t(rankA) + rankB) * INVSALVAGE_CHANCE_PER_RANK;
    return lost < INVSALVAGE_CHANCE_BASE ? uint32_t(INVSALVAGE_CHANCE_BASE - lost) : 0;
}

// Goes from the title to the progress, from there to the tier and from the tier to the track that
// holds the rank. The tier is an index into a table, so it is checked against the entry count
// first; each failed step answers 0, which lowers the chance by nothing.
uint32_t InvSalvageTitleRank(unsigned title)
{
    if (!CharCliTitleHas(title))
        return 0;
    const CharCliTitleProgress* progress = CharCliTitleGet(title);
    if (!progress)
        return 0;
    const uint32_t tier = progress->values[CHAR_TITLE_FIELD_TIER];
    const CharCliTitleTrack* track =
        tier < CharCliTitleGetEntryCount() ? CharCliTitleGetEntry(tier) : nullptr;
    return track ? track->rank : 0;
}

void CInvSalvageOption::OnCreate(void* msg)
{
    // The message points to the create parameter, and that pointer-sized value is itself the item
    // id. It must not be followed as a pointer.
    m_item = msg ? uint32_t(uintptr_t(*static_cast<void* const*>(msg))) : 0;
    InvsalvageOptionCreate(this);
}

// Asks the list to choose this entry and changes nothing here. The mark follows when the list
// sends CTLFRAMELIST_ITEM_SELECT back.
void CInvSalvageOption::OnMouseDown(void* /*msg*/)
{
    FrameNotifyParent(m_frameId, INVSALVAGE_OPTION_NOTIFY_CHOOSE, 0, 0);
    KeepFromBase();
}

void CInvSalvageOption::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    InvsalvageOptionLayout(m_frameId, size.x, size.y);
}

// Takes the whole width on offer and answers the height that the texts need at that width.
void CInvSalvageOption::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, InvsalvageOptionMeasure(m_frameId, rec->maxWidth));
    KeepFromBase();
}

void CInvSalvage::OnCreate(void* msg)
{
    // Only noted here; SalvageProc destroys the window at FRAME_MSG_CREATED, once the creation is
    // done.
    m_refused =
        !InvsalvageCreate(this, FrameCreateParam<InvSalvageRec>(msg));
}

void CInvSalvage::OnDestroy()
{
    // The game view forgets the pending salvage; a stack's stays for its
    // next piece.
    if (!m_stack) {
        // InvslotDrop sends the same message with the target and the kit when a salvage starts;
        // two zeros take that back.
        InvSlotSalvageRec none = {0, 0};
        FrameBroadcastMessage(INV_UI_MSG_SALVAGE, &none, nullptr);
    }
}

void CInvSalvage::OnCloseRequest(void* /*veto*/)
{
    // The close box cancels as the cancel button does: the server would
    // otherwise wait for the choice.
    ItemCliSendRequest76();
}

void CInvSalvage::Notify(void* msg)
{
    if (msg)
        InvsalvageOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
}

void CInvSalvage::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    InvsalvageLayout(m_frameId, size.x, size.y);
}

// Handles the messages that change what an entry shows; creation, size, measuring and mouse go
// through the binding to CInvSalvageOption.
int32_t InvSalvageOptionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT: {
            auto* option = UiCtlInstanceOf<CInvSalvageOption>(hdr);
            option->m_selected = hdr->msgId == CTLFRAMELIST_ITEM_SELECT;
            InvsalvageOptionShow(option);
            return 0;
        }
        case INVSALVAGE_OPTION_MSG_SET_ITEM: {
            auto* option = UiCtlInstanceOf<CInvSalvageOption>(hdr);
            // Here the message value is the id itself, whereas the change message below points to
            // one.
            option->m_item = uint32_t(uintptr_t(msg));
            InvsalvageOptionShow(option);
            return 0;
        }
        case ITEM_UI_MSG_ITEM_CHANGED: {
            auto* option = UiCtlInstanceOf<CInvSalvageOption>(hdr);
            // An entry with item 0 has nothing to follow, so the zero test keeps a message about
            // id 0 from matching it.
            if (msg && option->m_item && *static_cast<const uint32_t*>(msg) == option->m_item)
                InvsalvageOptionShow(option);
            return 0;
        }
        default:
            return UiCtlBoundProc<CInvSalvageOption, FrameDefProc>(hdr, msg, out);
    }
}

int32_t SalvageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY:
            // Nothing may use the instance after this call, since the notification may have
            // destroyed the window.
            UiCtlInstanceOf<CInvSalvage>(hdr)->Notify(msg);
            return 0;
        case FRAME_MSG_CREATED:
            // A window without its kit goes at once, and the server hears
            // that the salvage is off.
            if (UiCtlInstanceOf<CInvSalvage>(hdr)->m_refused) {
                ItemCliSendRequest76();
                FrameDestroy(hdr->frameId);
                return 0;
            }
            break;
        // The second word of the record is the item that left. Without its kit the window closes,
        // and no request is sent for it.
        case ITEM_UI_MSG_ITEM_LEFT: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec && rec[1] == UiCtlInstanceOf<CInvSalvage>(hdr)->m_toolId)
                FrameDestroy(hdr->frameId);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CInvSalvage, FrameDefProc>(hdr, msg, out);
}
