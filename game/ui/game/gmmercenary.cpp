// The mercenary roster and the name confirmation dialog.
#include "game/ui/game/gmmercenary.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/missioncli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/gmagentdoll.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdollicon.h"
#include "game/ui/game/gmitem.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <string>

namespace {

// Lets the player fill and empty mercenary slots. The roster frame holds the current slot and
// chatter option and builds a picker of small dolls, a larger preview, texts and buttons, plus a
// name confirmation dialog on demand. Children report by notification; MercenaryOnNotify turns
// these into an assignment, a release or a new selection. MercenarySelect then passes the slot
// down to picker and preview and derives texts and button states afresh from the hero data. A
// release needs the mercenary's name typed into the dialog first. Each of these frames keeps its
// record in the frame's param.
const uint32_t MERCENARY_CHATTER_TEXTS[MERCENARY_CHATTERS] = {
    93735, 93751, 93767, 93783, 93799, 93815, 93831,
    93847, 93863, 93879, 93927, 93943, 93895, 93911,
};
const uint32_t MERCENARY_TEXT_DISMISS = 93651, MERCENARY_TEXT_CANCEL = 24,
               MERCENARY_TEXT_ASSIGN = 93650, MERCENARY_TEXT_TAKEN = 93733,
               MERCENARY_TEXT_FREE = 93734, MERCENARY_TEXT_NAME = 8;
const uint32_t NAME_CONFIRM_TEXT = 93646, NAME_CONFIRM_OK = 448, NAME_CONFIRM_CANCEL = 24;
const unsigned NAME_CONFIRM_CHARS = 32;

bool MercenaryFilled(const CharCliHeroData* hero)
{
    // A slot counts as filled only when its hero data exists and carries a custom look; null data
    // reads as empty.
    return hero && hero->customLook;
}

uint32_t MercenaryButton(uint32_t parent, uint32_t code, uint32_t textId,
                         const char16_t* name = nullptr)
{
    const uint32_t button =
        FrameCreate(parent, 0x300 | UI_CTL_BTN_STYLE_BACKGROUND, code, UiCtlBtnProc, nullptr, name);
    // The button takes its label as coded text, so the text id is encoded and sent after creation.
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
    return button;
}

} // namespace

MercenarySlotView MercenaryGetSlotView(unsigned slot)
{
    // A slot out of range gets the view of a blocked one: it can be neither assigned nor released.
    if (slot >= CHAR_MERCENARY_SLOTS)
        return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    // Text id 0 marks a filled slot and makes MercenarySelect show the hero's name instead of a
    // fixed text.
    if (MercenaryFilled(CharCliHeroGetById(ConstCharGetMercenaryHero(slot))))
        return MercenarySlotView{0, false, true};
    // The logged-in character may fill one slot only.
    const char16_t* own = CharCliPlayerGetRawNameChecked(MissionCliGetPlayerId());
    // Without a name for the player the loop does not run and the slot is reported as free. The
    // views make the comparison one of characters instead of pointers.
    for (unsigned other = 0; own && own[0] && other < CHAR_MERCENARY_SLOTS; ++other) {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(other));
        if (MercenaryFilled(hero) && std::u16string_view(hero->name) == std::u16string_view(own))
            return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    }
    return MercenarySlotView{MERCENARY_TEXT_FREE, true, false};
}

uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step)
{
    // The sum is signed so that a step back from option 0 shows up as negative.
    const int32_t next = int32_t(chatter % MERCENARY_CHATTERS) + step;
    // Overshooting wraps to the opposite end, not by the remainder: a step of -3 from option 1
    // gives -2 and lands on the last option, as a step of -1 from option 0 does.
    if (next < 0)
        return MERCENARY_CHATTERS - 1;
    return next >= int32_t(MERCENARY_CHATTERS) ? 0 : uint32_t(next);
}

uint32_t MercenaryChatterText(uint32_t chatter)
{
    // The remainder keeps any number inside the table, in line with MercenaryChatterStep.
    return MERCENARY_CHATTER_TEXTS[chatter % MERCENARY_CHATTERS];
}

bool NameConfirmMatches(const char16_t* typed, const char16_t* expected)
{
    // One element longer than the limit and zeroed, so the copy stays terminated even when 32
    // characters are taken.
    char16_t name[NAME_CONFIRM_CHARS + 1] = {};
    for (unsigned i = 0; typed && typed[i] && i < NAME_CONFIRM_CHARS; ++i)
        name[i] = typed[i];
    // Only the typed name is brought into the standard form, in place; the expected name is
    // compared as it stands.
    GmNameFormat(name);
    // A null or empty expected name matches nothing, not even an empty edit box.
    return expected && expected[0] && std::u16string_view(name) == std::u16string_view(expected);
}

// ---------------------------------------------------------------- name confirmation

namespace {

struct NameConfirm
{
    uint32_t frame = 0;
    // The dialog's own copy, so the name passed at creation need not outlive the create message.
    std::u16string expected;
};

// Sets the state of the OK button from the text now in the edit box; it runs on each edit change
// and once more when OK is clicked.
void NameConfirmCheck(const NameConfirm& confirm)
{
    char16_t typed[NAME_CONFIRM_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(confirm.frame, NAME_CONFIRM_CHILD_EDIT), NAME_CONFIRM_CHARS + 1,
                   typed);
    FrameEnable(FrameGetChild(confirm.frame, NAME_CONFIRM_CHILD_OK),
                NameConfirmMatches(typed, confirm.expected.c_str()));
}

} // namespace

int32_t NameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* confirm = hdr->param ? static_cast<NameConfirm*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // On creation msg points to the creation parameter, which is itself the pointer to the
            // name, hence the double indirection.
            const auto* name = msg ? *static_cast<const char16_t* const*>(msg) : nullptr;
            confirm = MEM_NEW(NameConfirm);
            confirm->frame = hdr->frameId;
            confirm->expected = name ? name : u"";
            *hdr->param = confirm;
            const uint32_t text =
                FrameCreate(hdr->frameId, 0, NAME_CONFIRM_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
            CtlTextSetCoded(text, TextEncode(NAME_CONFIRM_TEXT, TEXT_PARAM_LITERAL_1,
                                             confirm->expected.c_str(), TEXT_PARAM_END));
            const uint32_t edit =
                FrameCreate(hdr->frameId, 0, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
            FrameSetFocus(edit);
            // OK starts disabled because nothing has been typed yet; the first matching edit
            // change enables it.
            FrameEnable(MercenaryButton(hdr->frameId, NAME_CONFIRM_CHILD_OK, NAME_CONFIRM_OK), 0);
            MercenaryButton(hdr->frameId, NAME_CONFIRM_CHILD_CANCEL, NAME_CONFIRM_CANCEL);
            FrameSetTextStyle(hdr->frameId, 8);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (confirm) {
                *hdr->param = nullptr;
                MEM_DELETE(confirm);
            }
            return 0;
        default:
            break;
    }
    // With no record, before creation or after destruction, messages go straight to the base
    // procedure, so the switch below can rely on confirm.
    if (!confirm)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == NAME_CONFIRM_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                NameConfirmCheck(*confirm);
            } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED &&
                       (rec->childCode == NAME_CONFIRM_CHILD_OK ||
                        rec->childCode == NAME_CONFIRM_CHILD_CANCEL)) {
                const bool ok = rec->childCode == NAME_CONFIRM_CHILD_OK;
                if (ok)
                    NameConfirmCheck(*confirm); // OK answers only for the right name
                // The check just made has refreshed the button, so its enabled state tells whether
                // the name matches now; if not, the dialog stays open.
                if (ok && !FrameIsEnabled(rec->childId))
                    return 0;
                // The parent receives a pointer into this local copy, which stays valid through
                // the notification even if the record is freed meanwhile.
                const std::u16string name = confirm->expected;
                FrameNotifyParent(hdr->frameId,
                                  ok ? NAME_CONFIRM_NOTIFY_CONFIRMED : NAME_CONFIRM_NOTIFY_CANCELLED,
                                  reinterpret_cast<uintptr_t>(name.c_str()), 0);
                // The parent is told before the dialog goes. Destruction frees the record, so
                // confirm must not be used after this call.
                FrameDestroy(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_TEXT),
                         FramePoint{0, size[1] - line * 2}, FramePoint{size[0], line * 2});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_EDIT),
                         FramePoint{0, size[1] - line * 4}, FramePoint{size[0], line * 1.5f});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_OK), FramePoint{0, 0},
                         FramePoint{size[0] / 2, line * 2});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_CANCEL),
                         FramePoint{size[0] / 2, 0}, FramePoint{size[0] / 2, line * 2});
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // The width stays between 240 and 300: an offer of 500 gives 300, an offer of 100
            // gives 240. The seven lines match the layout made on a size change.
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            *rec->size = FramePoint{std::max(240.0f, std::min(rec->maxWidth, 300.0f)), line * 7};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------- pictures

namespace {

// The instance record of a frame of the roster: made on creation (the
// caller then builds its children), freed on destruction. Answers the
// instance, null once it is gone.
template <class T>
T* MercenaryInstance(const FrameMsgHdr* hdr)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The param slot must be empty on creation, otherwise the record already there would be
        // overwritten.
        ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
        T* instance = MEM_NEW(T);
        // This requires each type used with the template to have a frame member.
        instance->frame = hdr->frameId;
        *hdr->param = instance;
        return instance;
    }
    T* instance = hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
    // The frame's pointer is cleared before the record is freed, and null is returned, so callers
    // must deal with the destroy message before they use the instance.
    if (hdr->msgId == FRAME_MSG_DESTROY && instance) {
        *hdr->param = nullptr;
        MEM_DELETE(instance);
        return nullptr;
    }
    return instance;
}

const float MERCENARY_ICON = GM_DOLL_ICON_SIZE;
const float MERCENARY_ICON_GAP = 4;
// The chatter spinner: a small scroll bar whose arrows step the option.
const uint32_t MERCENARY_SPINNER_STYLES = 0x8000;
const float MERCENARY_SPINNER_WIDTH = 16;
// The arrow that raises the scroll value goes back one option and the arrow that lowers it goes on
// to the next.
const uint32_t MERCENARY_SPINNER_PREVIOUS = CTLSCROLL_NOTIFY_LINE_INC,
               MERCENARY_SPINNER_NEXT = CTLSCROLL_NOTIFY_LINE_DEC;
// The widest the preview stands for its height.
const float MERCENARY_PREVIEW_ASPECT = 0.6f;
// The picker's layout, its measured width and the roster's least width all rest on this count.
const unsigned MERCENARY_ICON_COLUMNS = 4;
// The equipment an empty slot's preview shows of the logged-in character:
// its armour (2 to 6), the costume and the headgear only while the
// character shows them in explorable maps; never its weapons.
const unsigned MERCENARY_ARMOUR_FIRST = 2;
const unsigned MERCENARY_SLOT_COSTUME = 7, MERCENARY_SLOT_HEADGEAR = 8;
const uint32_t MERCENARY_UI_ITEM_SHOWN = 0x100000ed;
const uint32_t MERCENARY_UI_ITEM_GONE = 0x100000f0;
// The roster's least client size: the picker's two rows of four beside a
// preview as wide, above the lines of text and the buttons.
const float MERCENARY_MIN_WIDTH = 2 * MERCENARY_ICON_COLUMNS * (MERCENARY_ICON + MERCENARY_ICON_GAP);
// Two picker rows, then six lines of 18 for info, chatter and buttons at two lines each, and 8 for
// the two gaps of 4 around the pictures.
const float MERCENARY_MIN_HEIGHT = 2 * (MERCENARY_ICON + MERCENARY_ICON_GAP) + 6 * 18 + 8;

// Answers null for a slot out of range, so callers need only the one null test.
const CharCliHeroData* MercenaryHero(uint32_t slot)
{
    return slot < CHAR_MERCENARY_SLOTS ? CharCliHeroGetById(ConstCharGetMercenaryHero(slot))
                                       : nullptr;
}

// A filled slot's hero in its stored look; false for an empty slot.
bool MercenaryShowHero(uint32_t doll, uint32_t slot)
{
    const CharCliHeroData* hero = MercenaryHero(slot);
    // The doll is left untouched here; the false answer leaves it to the caller what an empty slot
    // shows.
    if (!hero || !hero->customLook)
        return false;
    AgentDollShowLook(doll, hero->customLook, hero->lookA, hero->lookB);
    return true;
}

// The logged-in character as it would become the mercenary of an empty
// slot.
void MercenaryShowCharacter(uint32_t doll)
{
    const CharCliClassRec* rec = CharCliPlayerGetRecord(MissionCliGetPlayerId());
    // Without a class record the appearance falls back to 0. No stored look is passed, as the
    // equipment is sent slot by slot below.
    AgentDollShowLook(doll, rec ? rec->word[CHAR_CLASS_WORD_APPEARANCE] : 0, nullptr, nullptr);
    const uint32_t renderer = FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER);
    const uint32_t inventory = GmItemGetAgentInventory(CharCliAgentGetControlled());
    // Without a renderer child or an inventory the figure keeps its appearance, but no equipment
    // is sent.
    if (!renderer || !inventory)
        return;
    const uint32_t shown = CharCliGetStoragePanes();
    // Covers equipment slots 2 to 8, both ends included; slots 0 and 1 are left out.
    for (unsigned slot = MERCENARY_ARMOUR_FIRST; slot <= MERCENARY_SLOT_HEADGEAR; ++slot) {
        // Each of the two slots depends on its own display bit; the armour slots 2 to 6 pass
        // unconditionally.
        if ((slot == MERCENARY_SLOT_COSTUME && !(shown & CHAR_DISPLAY_COSTUME_EXPLORABLE)) ||
            (slot == MERCENARY_SLOT_HEADGEAR && !(shown & CHAR_DISPLAY_HEADGEAR_EXPLORABLE)))
            continue;
        bool visible = false;
        const uint32_t item = ItemCliGetEquipped(inventory, slot, &visible);
        // An item reported as not visible is sent as 0 instead of being skipped, so the renderer
        // still gets a message for that slot.
        GmDollEquip equip = {visible ? item : 0, 0, 0};
        FrameSendMessage(renderer, GM_DOLL_MSG_EQUIP, &equip,
                         reinterpret_cast<void*>(uintptr_t(slot)));
    }
}

struct MercenaryPreview
{
    uint32_t frame = 0;
    uint32_t slot = 0;
    // State of the running fade, started by each refresh and advanced by the timer messages of
    // this frame.
    GmDollIconFade fade;
};

void MercenaryPreviewRefresh(MercenaryPreview* preview)
{
    const uint32_t doll = FrameGetChild(preview->frame, MERCENARY_PREVIEW_CHILD_DOLL);
    // A filled slot shows its mercenary; an empty one shows what the player's character would look
    // like in it.
    if (!MercenaryShowHero(doll, preview->slot))
        MercenaryShowCharacter(doll);
    // The doll is made clear before the fade starts, so the new figure does not appear at the
    // opacity of the old one.
    GmDollIconSetOpacity(doll, 0);
    GmDollIconFadeStart(&preview->fade, preview->frame);
}

// The dolls are children whose codes are the slot numbers 0 to count - 1. The count never exceeds
// CHAR_MERCENARY_SLOTS, and one fade serves them all.
struct MercenaryPicker
{
    uint32_t frame = 0;
    uint32_t selected = 0;
    uint32_t count = 0;
    GmDollIconFade fade;
};

uint32_t MercenaryPickerDoll(const MercenaryPicker& picker, uint32_t slot)
{
    return FrameGetChild(picker.frame, slot);
}

void MercenaryPickerRefresh(MercenaryPicker* picker)
{
    // Reads each slot's hero data again, so this has to run after an assignment or a release;
    // selecting a slot alone does not redraw the dolls.
    for (uint32_t slot = 0; slot < picker->count && slot < CHAR_MERCENARY_SLOTS; ++slot) {
        const uint32_t doll = MercenaryPickerDoll(*picker, slot);
        const bool filled = MercenaryShowHero(doll, slot);
        // An empty slot shows its background alone.
        FrameShow(FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER), filled);
        // Empty slots are cleared as well, and the timer later raises only the filled ones.
        GmDollIconSetOpacity(doll, 0);
    }
    GmDollIconFadeStart(&picker->fade, picker->frame);
}

// The selected slot stands on the bright background inside its border.
void MercenaryPickerSelect(MercenaryPicker* picker, uint32_t slot)
{
    picker->selected = slot;
    // Every doll is marked or unmarked, which also removes the mark from the slot selected before.
    for (uint32_t s = 0; s < picker->count; ++s)
        GmDollIconMark(MercenaryPickerDoll(*picker, s), s == slot);
}

void MercenaryPickerRebuild(MercenaryPicker* picker, uint32_t count)
{
    // The old dolls have to go first because the new ones take the same child codes.
    FrameDestroyChildren(picker->frame);
    picker->count = std::min<uint32_t>(count, CHAR_MERCENARY_SLOTS);
    for (uint32_t slot = 0; slot < picker->count; ++slot)
        GmDollIconCreate(picker->frame, slot, 0);
    // Pulls the selection into the new range: slot 5 with three dolls becomes slot 2. With a count
    // of 0 the unsigned subtraction wraps to the largest value and the selection is kept.
    MercenaryPickerSelect(picker, std::min(picker->selected, picker->count - 1));
    MercenaryPickerRefresh(picker);
}

void MercenaryPickerLayout(const MercenaryPicker& picker, float height)
{
    for (uint32_t slot = 0; slot < picker.count; ++slot) {
        const float x = float(slot % MERCENARY_ICON_COLUMNS) * (MERCENARY_ICON + MERCENARY_ICON_GAP);
        // Rows count from 1 because a doll's rectangle starts at its lower edge. Slot 5 lies in
        // column 1 of the second row, so its lower edge is two icon heights and two gaps below the
        // top.
        const float row = float(slot / MERCENARY_ICON_COLUMNS) + 1;
        FrameSetRect(MercenaryPickerDoll(picker, slot),
                     FramePoint{x + MERCENARY_ICON_GAP,
                                height - row * (MERCENARY_ICON + MERCENARY_ICON_GAP)},
                     FramePoint{MERCENARY_ICON, MERCENARY_ICON});
    }
}

} // namespace

int32_t MercenaryPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Creates the record on the create message and frees it on destroy. The first switch handles
    // just these two cases, so the second can rely on a live record.
    auto* preview = MercenaryInstance<MercenaryPreview>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            GmDollIconCreate(hdr->frameId, MERCENARY_PREVIEW_CHILD_DOLL,
                                FRAME_STYLE_FILL_PARENT);
            // An empty slot's preview shows the equipment the character wears, so it is drawn
            // again when items appear or go.
            FrameRegisterMessage(hdr->frameId, MERCENARY_UI_ITEM_SHOWN);
            FrameRegisterMessage(hdr->frameId, MERCENARY_UI_ITEM_GONE);
            MercenaryPreviewRefresh(preview);
            return 0;
        case FRAME_MSG_DESTROY:
            return 0;
        default:
            break;
    }
    if (!preview)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case MERCENARY_PREVIEW_MSG_SLOT: {
            const uint32_t slot = uint32_t(uintptr_t(msg));
            // A slot out of range is ignored and the current preview stays.
            if (slot < CHAR_MERCENARY_SLOTS) {
                preview->slot = slot;
                // Refreshes even when the slot is the same, which is how the preview follows an
                // assignment or a release of the selected slot.
                MercenaryPreviewRefresh(preview);
            }
            return 0;
        }
        case MERCENARY_UI_ITEM_SHOWN:
        case MERCENARY_UI_ITEM_GONE:
            MercenaryPreviewRefresh(preview);
            return 0;
        case FRAME_MSG_TIMER: {
            float opacity = 0;
            // A timer message that the fade does not accept goes on to the base procedure; a
            // negative opacity leaves the doll as it is.
            if (!GmDollIconFadeTimer(&preview->fade, hdr->frameId, msg, &opacity))
                break;
            if (opacity >= 0)
                GmDollIconSetOpacity(FrameGetChild(hdr->frameId, MERCENARY_PREVIEW_CHILD_DOLL),
                                    opacity);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t MercenaryPickerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* picker = MercenaryInstance<MercenaryPicker>(hdr);
    switch (hdr->msgId) {
        // No dolls are made here: they come with MERCENARY_PICKER_MSG_SET_COUNT, and until then
        // the count of 0 makes the other messages harmless to handle.
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return 0;
        default:
            break;
    }
    if (!picker)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        // Both refresh messages redraw the whole picker.
        case MERCENARY_PICKER_MSG_REFRESH:
        case MERCENARY_PICKER_MSG_REFRESH_ALL:
            MercenaryPickerRefresh(picker);
            return 0;
        case MERCENARY_PICKER_MSG_SELECT: {
            const uint32_t slot = uint32_t(uintptr_t(msg));
            // Only slots that have a doll can be selected, so the count must be set before the
            // first selection.
            if (slot < picker->count)
                MercenaryPickerSelect(picker, slot);
            return 0;
        }
        case MERCENARY_PICKER_MSG_SET_COUNT: {
            MercenaryPickerRebuild(picker, uint32_t(uintptr_t(msg)));
            FramePoint size{};
            // New dolls have no place yet and the picker's own size has not changed, so they are
            // laid out at once from the current geometry.
            FrameGetGeometry(hdr->frameId, nullptr, &size, nullptr, nullptr);
            MercenaryPickerLayout(*picker, size.y);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            GmDollIconOnNotify(hdr->frameId, msg, picker->count, MERCENARY_PICKER_NOTIFY_PICKED);
            return 0;
        case FRAME_MSG_TIMER: {
            float opacity = 0;
            if (!GmDollIconFadeTimer(&picker->fade, hdr->frameId, msg, &opacity))
                break;
            // Empty slots stay clear.
            for (uint32_t slot = 0; opacity >= 0 && slot < picker->count; ++slot) {
                // The hero data is read on each step, so a slot emptied during the fade is no
                // longer raised.
                const CharCliHeroData* hero = MercenaryHero(slot);
                if (hero && hero->customLook)
                    GmDollIconSetOpacity(MercenaryPickerDoll(*picker, slot), opacity);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED:
            // Element 1 of the size is the height, the only dimension the layout needs since the
            // columns are fixed. The base procedure still gets the message afterwards.
            MercenaryPickerLayout(*picker, static_cast<const float*>(msg)[1]);
            break;
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // Rounds up to whole rows: 5 dolls give (5 + 3) / 4 = 2 rows, 4 dolls give 1.
            const uint32_t rows = (picker->count + MERCENARY_ICON_COLUMNS - 1) / MERCENARY_ICON_COLUMNS;
            *rec->size = FramePoint{MERCENARY_ICON_COLUMNS * (MERCENARY_ICON + MERCENARY_ICON_GAP) +
                                        MERCENARY_ICON_GAP,
                                    float(rows) * (MERCENARY_ICON + MERCENARY_ICON_GAP)};
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------- roster

namespace {

struct Mercenary
{
    uint32_t frame = 0;
    uint32_t slot = 0;
    // Number of the chatter option, kept within the table by MercenaryChatterStep and passed on
    // when a slot is assigned.
    uint32_t chatter = 0;
    // Text id of the info line, or 0 while the line shows a mercenary's name; it is handed out
    // with the state.
    uint32_t infoText = 0;
};

uint32_t MercenaryChild(const Mercenary& roster, uint32_t code)
{
    return FrameGetChild(roster.frame, code);
}

void MercenaryShowChatter(const Mercenary& roster)
{
    CtlTextSetCoded(MercenaryChild(roster, MERCENARY_CHILD_CHATTER),
                    TextEncodeId(MercenaryChatterText(roster.chatter)));
}

// The one place that brings the children in line with a slot. It is also called with the current
// slot after an assignment or a release, because the texts and button states depend on the hero
// data.
void MercenarySelect(Mercenary* roster, uint32_t slot)
{
    if (slot >= CHAR_MERCENARY_SLOTS)
        return;
    roster->slot = slot;
    const auto slotValue = reinterpret_cast<void*>(uintptr_t(slot));
    FrameSendMessage(MercenaryChild(*roster, MERCENARY_CHILD_PREVIEW), MERCENARY_PREVIEW_MSG_SLOT,
                     slotValue, nullptr);
    // This only moves the picker's mark; its dolls are redrawn through MercenaryRefreshPictures.
    FrameSendMessage(MercenaryChild(*roster, MERCENARY_CHILD_PICKER), MERCENARY_PICKER_MSG_SELECT,
                     slotValue, nullptr);
    const MercenarySlotView view = MercenaryGetSlotView(slot);
    roster->infoText = view.infoText;
    const uint32_t info = MercenaryChild(*roster, MERCENARY_CHILD_INFO);
    if (view.infoText) {
        CtlTextSetCoded(info, TextEncodeId(view.infoText));
    } else {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(slot));
        // The name is inserted as literal text, with an empty string when the hero data is gone.
        CtlTextSetCoded(info, TextEncode(MERCENARY_TEXT_NAME, TEXT_PARAM_LITERAL_1,
                                         hero ? hero->name : u"", TEXT_PARAM_END));
    }
    // Where nothing can be assigned, the chatter controls are hidden, while the two buttons stay
    // in sight and are only disabled.
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_SPINNER), view.canAssign);
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_CHATTER), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_RANDOM), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_APPLY), view.canRelease);
}

void MercenaryRefreshPictures(const Mercenary& roster)
{
    FrameSendMessage(MercenaryChild(roster, MERCENARY_CHILD_PICKER), MERCENARY_PICKER_MSG_REFRESH,
                     nullptr, nullptr);
}

void MercenaryCreate(Mercenary* roster)
{
    const uint32_t frame = roster->frame;
    MercenaryButton(frame, MERCENARY_CHILD_APPLY, MERCENARY_TEXT_DISMISS, u"Apply");
    MercenaryButton(frame, MERCENARY_CHILD_CANCEL, MERCENARY_TEXT_CANCEL, u"Cancel");
    MercenaryButton(frame, MERCENARY_CHILD_RANDOM, MERCENARY_TEXT_ASSIGN, u"Random");
    // The chatter option's previous and next arrows.
    const uint32_t spinner = FrameCreate(frame, MERCENARY_SPINNER_STYLES, MERCENARY_CHILD_SPINNER,
                                         UiCtlScrollProc, nullptr, u"SpinnerChatter");
    // The bar's own position is not read: the option lives in the roster, and only the arrows'
    // notifications step it.
    CtlScrollRange range = {0, 1};
    FrameSendMessage(spinner, CTLSCROLL_MSG_SET_RANGE, &range, nullptr);
    FrameCreate(frame, 0, MERCENARY_CHILD_CHATTER, CtlTextProc, nullptr, u"CostText");
    FrameCreate(frame, 0, MERCENARY_CHILD_INFO, CtlTextProc, nullptr, u"InfoText");
    FrameCreate(frame, 0, MERCENARY_CHILD_PREVIEW, MercenaryPreviewProc, nullptr, u"Preview");
    const uint32_t picker =
        FrameCreate(frame, 0, MERCENARY_CHILD_PICKER, MercenaryPickerProc, nullptr, u"RosterPicker");
    // The picker has no dolls until it gets its count, and it ignores a selection beyond that
    // count, so this has to come before MercenarySelect below.
    FrameSendMessage(picker, MERCENARY_PICKER_MSG_SET_COUNT,
                     reinterpret_cast<void*>(uintptr_t(CHAR_MERCENARY_SLOTS)), nullptr);
    // The window holds the picker's two rows beside the preview above the
    // texts and the buttons.
    const FrameRect margins = FrameGetMargins(frame);
    // The least size is one of the client area, so the margins are added on both axes.
    FrameSetDims16(frame, int16_t(MERCENARY_MIN_WIDTH + margins.left + margins.right),
                   int16_t(MERCENARY_MIN_HEIGHT + margins.bottom + margins.top));
    roster->chatter = 0;
    MercenaryShowChatter(*roster);
    // Comes last because it sends messages to the children created above and sets their texts.
    MercenarySelect(roster, 0);
}

void MercenaryOnNotify(Mercenary* roster, const FrameNotifyRec& rec)
{
    const uint32_t hero = ConstCharGetMercenaryHero(roster->slot);
    switch (rec.childCode) {
        case MERCENARY_CHILD_RANDOM:
            // The slot is judged again on the click, since the hero data may have changed after
            // the button was last enabled.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && MercenaryGetSlotView(roster->slot).canAssign) {
                CharCliMercenaryAssign(hero, roster->chatter);
                // The dolls are redrawn first; selecting the same slot again then updates the
                // preview, the texts and the buttons.
                MercenaryRefreshPictures(*roster);
                MercenarySelect(roster, roster->slot);
            }
            return;
        case MERCENARY_CHILD_APPLY: {
            const CharCliHeroData* data = CharCliHeroGetById(hero);
            // Besides stopping a click on an empty slot, this guarantees non-null data for the
            // name read below.
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED || !MercenaryFilled(data))
                return;
            // A dialog still open is replaced, so a second click starts over with an empty edit
            // box and the name of the current slot.
            if (const uint32_t old = MercenaryChild(*roster, MERCENARY_CHILD_CONFIRM))
                FrameDestroy(old);
            const char16_t* name = data->name;
            FrameCreate(roster->frame, 0, MERCENARY_CHILD_CONFIRM, NameConfirmProc,
                        const_cast<char16_t*>(name), nullptr);
            return;
        }
        case MERCENARY_CHILD_CONFIRM:
            // Only a confirmed name releases the mercenary. A cancelled dialog needs nothing here,
            // as it destroys itself after notifying.
            if (rec.notifyId == NAME_CONFIRM_NOTIFY_CONFIRMED) {
                CharCliMercenaryRelease(hero);
                MercenaryRefreshPictures(*roster);
                MercenarySelect(roster, roster->slot);
            }
            return;
        case MERCENARY_CHILD_PICKER:
            // The notification's parameter is the picked slot; MercenarySelect ignores it when it
            // is out of range.
            if (rec.notifyId == MERCENARY_PICKER_NOTIFY_PICKED)
                MercenarySelect(roster, uint32_t(rec.param));
            return;
        case MERCENARY_CHILD_SPINNER:
            if (rec.notifyId == MERCENARY_SPINNER_PREVIOUS ||
                rec.notifyId == MERCENARY_SPINNER_NEXT) {
                roster->chatter = MercenaryChatterStep(
                    roster->chatter, rec.notifyId == MERCENARY_SPINNER_NEXT ? 1 : -1);
                MercenaryShowChatter(*roster);
            }
            return;
        case MERCENARY_CHILD_CANCEL:
            // Destroying the frame frees the roster record, so nothing may use it after this call.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(roster->frame);
            return;
        default:
            return;
    }
}

} // namespace

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* roster = MercenaryInstance<Mercenary>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            MercenaryCreate(roster);
            return 0;
        case FRAME_MSG_DESTROY:
            return 0;
        default:
            break;
    }
    if (!roster)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case MERCENARY_MSG_SELECT:
            // The slot travels in the message pointer itself; a number out of range leaves the
            // selection alone.
            MercenarySelect(roster, uint32_t(uintptr_t(msg)));
            return 0;
        case MERCENARY_MSG_CHATTER_STEP:
            // The pointer is read as a signed number so that a step of -1 survives the conversion.
            roster->chatter = MercenaryChatterStep(roster->chatter, int32_t(intptr_t(msg)));
            MercenaryShowChatter(*roster);
            return 0;
        case MERCENARY_MSG_GET_STATE:
            // A null out is accepted and leaves the request without an answer.
            if (out)
                *static_cast<MercenaryState*>(out) = MercenaryState{
                    roster->slot, roster->chatter, MercenaryChatterText(roster->chatter),
                    roster->infoText};
            return 0;
        case FRAME_MSG_NOTIFY:
            MercenaryOnNotify(roster, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            // Info, chatter and buttons take two lines each, in units of the font height and at
            // least 1.
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_INFO),
                         FramePoint{0, size[1] - line * 2}, FramePoint{size[0], line * 2});
            // The chatter row: the arrows, then the option's text.
            const float arrows = MERCENARY_SPINNER_WIDTH + MERCENARY_ICON_GAP;
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_SPINNER),
                         FramePoint{0, size[1] - line * 4},
                         FramePoint{MERCENARY_SPINNER_WIDTH, line * 2});
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_CHATTER),
                         FramePoint{arrows, size[1] - line * 4},
                         FramePoint{std::max(size[0] - arrows, 0.0f), line * 2});
            // The pictures fill what the lines leave between the chatter
            // row and the buttons: the picker at the left, the preview
            // beside it.
            const float bottom = line * 2 + MERCENARY_ICON_GAP;
            // Held at 0 or more for a short window. With a height of 300 and a line of 18, bottom
            // is 40 and the pictures get 300 - 72 - 4 - 40 = 184.
            const float picturesH = std::max(size[1] - line * 4 - MERCENARY_ICON_GAP - bottom, 0.0f);
            const uint32_t picker = MercenaryChild(*roster, MERCENARY_CHILD_PICKER);
            // The picker's width follows from its fixed columns and ignores the space offered, so
            // measuring with 0 by 0 is enough.
            const float pickerW = FrameMeasure(picker, FramePoint{0, 0}).x;
            FrameSetRect(picker, FramePoint{0, bottom}, FramePoint{pickerW, picturesH});
            // The figure stands upright: the preview no wider than its
            // height allows, in the middle of the space beside the picker.
            const float besideW = std::max(size[0] - pickerW - MERCENARY_ICON_GAP, 0.0f);
            // With 200 of height the preview may be 120 wide; if 180 is free beside the picker, it
            // is moved 30 to the right to stand in the middle.
            const float previewW = std::min(besideW, picturesH * MERCENARY_PREVIEW_ASPECT);
            FrameSetRect(
                MercenaryChild(*roster, MERCENARY_CHILD_PREVIEW),
                FramePoint{pickerW + MERCENARY_ICON_GAP + (besideW - previewW) / 2, bottom},
                FramePoint{previewW, picturesH});
            const float third = size[0] / 3;
            const uint32_t buttons[3] = {MERCENARY_CHILD_RANDOM, MERCENARY_CHILD_APPLY,
                                         MERCENARY_CHILD_CANCEL};
            // The array's order is the order on screen, from left to right, each button a third of
            // the width.
            for (unsigned i = 0; i < 3; ++i)
                FrameSetRect(MercenaryChild(*roster, buttons[i]), FramePoint{i * third, 0},
                             FramePoint{third, line * 2});
            if (const uint32_t confirm = MercenaryChild(*roster, MERCENARY_CHILD_CONFIRM)) {
                // The dialog is offered the whole client area and centred at the size it asks for:
                // in a width of 500 it takes 300 and starts at 100.
                const FramePoint want = FrameMeasure(confirm, FramePoint{size[0], size[1]});
                FrameSetRect(confirm, FramePoint{(size[0] - want.x) / 2, (size[1] - want.y) / 2},
                             want);
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            // The roster takes all the space it is offered, but never asks for less than its least
            // width and height.
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            *rec->size = FramePoint{std::max(rec->maxWidth, MERCENARY_MIN_WIDTH),
                                    std::max(rec->maxHeight, MERCENARY_MIN_HEIGHT)};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
