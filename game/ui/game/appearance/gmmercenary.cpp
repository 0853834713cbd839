// The mercenary roster and the name confirmation dialog.
#include "game/ui/game/appearance/gmmercenary.h"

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
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmappearbtn.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/appearance/gmdollicon.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/uitext.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <string>

namespace {

// Indexed by the chatter option. The ids do not rise evenly (93879 is followed by 93927), so an id
// has to be looked up here and cannot be worked out from the option.
const uint32_t MERCENARY_CHATTER_TEXTS[MERCENARY_CHATTERS] = {
    93735, 93751, 93767, 93783, 93799, 93815, 93831,
    93847, 93863, 93879, 93927, 93943, 93895, 93911,
};
const uint32_t MERCENARY_TEXT_DISMISS = 93651, MERCENARY_TEXT_ASSIGN = 93650,
               MERCENARY_TEXT_TAKEN = 93733, MERCENARY_TEXT_FREE = 93734;
const uint32_t NAME_CONFIRM_TEXT = 93646, NAME_CONFIRM_OK = 448;
// The length without the terminator; buffers for a typed name are one longer.
const unsigned NAME_CONFIRM_CHARS = 32;

// A hero record alone does not fill a slot: without a custom look it counts as empty, just like a
// missing record.
bool MercenaryFilled(const CharCliHeroData* hero)
{
    return hero && hero->customLook;
}

} // namespace

// Decides by the first rule that fits: no such slot, filled, taken by this character elsewhere,
// free. A filled slot has no text of its own, which tells MercenarySelect to show the hero's name.
MercenarySlotView MercenaryGetSlotView(unsigned slot)
{
    if (slot >= CHAR_MERCENARY_SLOTS)
        return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    // This comes before the search by name, so the slot the character itself fills reads as filled
    // and not as taken.
    if (MercenaryFilled(CharCliHeroGetById(ConstCharGetMercenaryHero(slot))))
        return MercenarySlotView{0, false, true};
    // The logged-in character may fill one slot only.
    const char16_t* own = CharCliPlayerGetRawNameChecked(MissionCliGetPlayerId());
    // Without a name the search is left out, and the empty slot counts as free.
    for (unsigned other = 0; own && own[0] && other < CHAR_MERCENARY_SLOTS; ++other) {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(other));
        // The views compare the characters; comparing the two pointers would miss equal names held
        // in different places.
        if (MercenaryFilled(hero) && std::u16string_view(hero->name) == std::u16string_view(own))
            return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    }
    return MercenarySlotView{MERCENARY_TEXT_FREE, true, false};
}

// Running over either end lands on the opposite end, whatever the size of the step. Of the 14
// options, 13 with a step of 1 gives 0, 0 with -1 gives 13, and 12 with 5 gives 0, not 3.
uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step)
{
    // The sum is signed so that a step below 0 shows as negative instead of wrapping to a large
    // number.
    const int32_t next = int32_t(chatter % MERCENARY_CHATTERS) + step;
    if (next < 0)
        return MERCENARY_CHATTERS - 1;
    return next >= int32_t(MERCENARY_CHATTERS) ? 0 : uint32_t(next);
}

uint32_t MercenaryChatterText(uint32_t chatter)
{
    // The remainder keeps an option from outside the range within the table.
    return MERCENARY_CHATTER_TEXTS[chatter % MERCENARY_CHATTERS];
}

// The typed name goes through GmNameFormat before the comparison, and the expected one is taken as
// it is. An empty or missing expected name matches nothing, so an empty edit box can never
// confirm.
bool NameConfirmMatches(const char16_t* typed, const char16_t* expected)
{
    char16_t name[NAME_CONFIRM_CHARS + 1] = {};
    // At most 32 characters are copied into the zeroed buffer of 33, so the name stays terminated
    // however long the input is.
    for (unsigned i = 0; typed && typed[i] && i < NAME_CONFIRM_CHARS; ++i)
        name[i] = typed[i];
    GmNameFormat(name);
    return expected && expected[0] && std::u16string_view(name) == std::u16string_view(expected);
}

// ---------------------------------------------------------------- name confirmation

namespace {

// The dialog compares what is typed with m_expected and keeps the outcome in the enabled state of
// its OK button. Its answer goes to the parent as a notice, and the dialog then closes itself.
class CNameConfirm : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    std::u16string m_expected;
};

// The button's enabled state is the only record of the check, and NameConfirmProc reads it back
// when OK is clicked.
void NameConfirmCheck(const CNameConfirm& confirm)
{
    char16_t typed[NAME_CONFIRM_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(confirm.m_frameId, NAME_CONFIRM_CHILD_EDIT),
                   NAME_CONFIRM_CHARS + 1, typed);
    FrameEnable(FrameGetChild(confirm.m_frameId, NAME_CONFIRM_CHILD_OK),
                NameConfirmMatches(typed, confirm.m_expected.c_str()));
}

} // namespace

void CNameConfirm::OnCreate(void* msg)
{
    const auto* name = FrameCreateParam<char16_t>(msg);
    // A copy, so that later checks do not depend on the caller's pointer. Without a name it is
    // empty and OK can never be enabled.
    m_expected = name ? name : u"";
    const uint32_t text =
        FrameCreate(m_frameId, 0, NAME_CONFIRM_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
    CtlTextSetCoded(text, TextEncode(NAME_CONFIRM_TEXT, TEXT_PARAM_LITERAL_1, m_expected.c_str(),
                                     TEXT_PARAM_END));
    const uint32_t edit =
        FrameCreate(m_frameId, 0, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
    FrameSetFocus(edit);
    // OK starts disabled because the edit box starts empty; the box's change notices bring
    // NameConfirmCheck into play.
    FrameEnable(GmAppearButton(m_frameId, NAME_CONFIRM_CHILD_OK, NAME_CONFIRM_OK), 0);
    GmAppearButton(m_frameId, NAME_CONFIRM_CHILD_CANCEL, UI_TEXT_CANCEL);
    FrameSetTextStyle(m_frameId, 8);
}

void CNameConfirm::OnSize(void* msg)
{
    // With a line of 18 the measured height is 126: the text takes 90 to 126, the edit box 54 to
    // 81, and the button row is 36 high, which leaves a line free above it.
    const FramePoint size = FrameRectChangedSize(msg);
    const float line = std::max(FrameGetFontHeight(m_frameId), 1.0f);
    FrameSetRect(FrameGetChild(m_frameId, NAME_CONFIRM_CHILD_TEXT),
                 FramePoint{0, size.y - line * 2}, FramePoint{size.x, line * 2});
    FrameSetRect(FrameGetChild(m_frameId, NAME_CONFIRM_CHILD_EDIT),
                 FramePoint{0, size.y - line * 4}, FramePoint{size.x, line * 1.5f});
    const uint32_t buttons[2] = {NAME_CONFIRM_CHILD_OK, NAME_CONFIRM_CHILD_CANCEL};
    GmAppearButtonRow(m_frameId, buttons, 2, size.x, line * 2);
}

void CNameConfirm::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    const float line = std::max(FrameGetFontHeight(m_frameId), 1.0f);
    // The width is held between 240 and 300, so an offer of 1000 gives 300 and one of 100 gives
    // 240. The seven lines of height are what OnSize divides up, so change the two together.
    FrameAnswerMeasure(msg,
                       FramePoint{std::max(240.0f, std::min(rec->maxWidth, 300.0f)), line * 7});
    KeepFromBase();
}

int32_t NameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Creation, and messages without a bound object, go to the base, since the cases below read
    // the object.
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CNameConfirm>(hdr, msg, out);
    auto* confirm = UiCtlInstanceOf<CNameConfirm>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            // OK and Cancel close the box (and delete its object), so the
            // notices end here rather than in an operation.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == NAME_CONFIRM_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                NameConfirmCheck(*confirm);
            } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED &&
                       (rec->childCode == NAME_CONFIRM_CHILD_OK ||
                        rec->childCode == NAME_CONFIRM_CHILD_CANCEL)) {
                const bool ok = rec->childCode == NAME_CONFIRM_CHILD_OK;
                if (ok)
                    NameConfirmCheck(*confirm); // OK answers only for the right name
                // A click on OK with the wrong name ends here: no notice is sent and the dialog
                // stays open.
                if (ok && !FrameIsEnabled(rec->childId))
                    return 0;
                // The notice carries a pointer to this local, not to the dialog's own string. It
                // ends with this block, so the parent can use it only while handling the notice.
                const std::u16string name = confirm->m_expected;
                // The notice goes out while the dialog still exists; after FrameDestroy neither
                // the frame nor confirm may be used.
                FrameNotifyParent(hdr->frameId,
                                  ok ? NAME_CONFIRM_NOTIFY_CONFIRMED : NAME_CONFIRM_NOTIFY_CANCELLED,
                                  reinterpret_cast<uintptr_t>(name.c_str()), 0);
                FrameDestroy(hdr->frameId);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CNameConfirm>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- pictures

namespace {

const float MERCENARY_ICON = GM_DOLL_ICON_SIZE;
const float MERCENARY_ICON_GAP = 4;
// The chatter spinner: a small scroll bar whose arrows step the option.
const uint32_t MERCENARY_SPINNER_STYLES = CTL_SCROLL_STYLE_BUTTONS_ONLY;
const float MERCENARY_SPINNER_WIDTH = 16;
// The directions are crossed: the scroll bar's increase notice steps the chatter back by one and
// its decrease notice steps it on.
const uint32_t MERCENARY_SPINNER_PREVIOUS = CTLSCROLL_NOTIFY_LINE_INC,
               MERCENARY_SPINNER_NEXT = CTLSCROLL_NOTIFY_LINE_DEC;
// The widest the preview stands for its height.
const float MERCENARY_PREVIEW_ASPECT = 0.6f;
const unsigned MERCENARY_ICON_COLUMNS = 4;
// The equipment an empty slot's preview shows of the logged-in character:
// its armour (2 to 6), the costume and the headgear only while the
// character shows them in explorable maps; never its weapons.
const unsigned MERCENARY_ARMOUR_FIRST = 2;
// Slot 8 also ends the loop in MercenaryShowCharacter, so raising it would send further slots to
// the doll.
const unsigned MERCENARY_SLOT_COSTUME = 7, MERCENARY_SLOT_HEADGEAR = 8;
// The roster's least client size: the picker's two rows of four beside a
// preview as wide, above the lines of text and the buttons.
const float MERCENARY_MIN_WIDTH = 2 * MERCENARY_ICON_COLUMNS * (MERCENARY_ICON + MERCENARY_ICON_GAP);
// The six lines of 18 are two each for the information, the chatter row and the buttons in OnSize,
// and the 8 is the two gaps of 4 above and below the pictures.
const float MERCENARY_MIN_HEIGHT = 2 * (MERCENARY_ICON + MERCENARY_ICON_GAP) + 6 * 18 + 8;

// The range is tested here, so callers can pass any number and need only test for null.
const CharCliHeroData* MercenaryHero(uint32_t slot)
{
    return slot < CHAR_MERCENARY_SLOTS ? CharCliHeroGetById(ConstCharGetMercenaryHero(slot))
                                       : nullptr;
}

// A filled slot's hero in its stored look; false for an empty slot.
bool MercenaryShowHero(uint32_t doll, uint32_t slot)
{
    const CharCliHeroData* hero = MercenaryHero(slot);
    // The doll is left untouched on false, so the caller decides what an empty slot shows: the
    // preview puts the logged-in character there, the picker hides the renderer.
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
    // The character's appearance comes without stored looks, so its equipment is sent to the
    // renderer piece by piece below. Without a player record the appearance is 0.
    AgentDollShowLook(doll, rec ? rec->word[CHAR_CLASS_WORD_APPEARANCE] : 0, nullptr, nullptr);
    const uint32_t renderer = FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER);
    const uint32_t inventory = GmItemGetAgentInventory(CharCliAgentGetControlled());
    // Without a renderer or an inventory the doll keeps the bare look set above.
    if (!renderer || !inventory)
        return;
    const uint32_t shown = CharCliGetStoragePanes();
    for (unsigned slot = MERCENARY_ARMOUR_FIRST; slot <= MERCENARY_SLOT_HEADGEAR; ++slot) {
        // A slot that is switched off is passed over altogether: no message is sent for it.
        if ((slot == MERCENARY_SLOT_COSTUME && !(shown & CHAR_DISPLAY_COSTUME_EXPLORABLE)) ||
            (slot == MERCENARY_SLOT_HEADGEAR && !(shown & CHAR_DISPLAY_HEADGEAR_EXPLORABLE)))
            continue;
        bool visible = false;
        const uint32_t item = ItemCliGetEquipped(inventory, slot, &visible);
        // An item that is not visible is sent as 0, so the slot is still written rather than left
        // as it was.
        GmDollEquip equip = {visible ? item : 0, 0, 0};
        FrameSendMessage(renderer, GM_DOLL_MSG_EQUIP, &equip,
                         reinterpret_cast<void*>(uintptr_t(slot)));
    }
}

// The large picture of the selected slot. The roster sets m_slot by message,
// MercenaryPreviewRefresh fills the doll, and OnTimer then fades it in.
class CMercenaryPreview : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnTimer(void* msg) override;

    uint32_t m_slot = 0;
    GmDollIconFade m_fade;
};

// Also the way to show a change within the same slot, as after an assignment or a release. Each
// call starts the fade again.
void MercenaryPreviewRefresh(CMercenaryPreview* preview)
{
    const uint32_t doll = FrameGetChild(preview->m_frameId, MERCENARY_PREVIEW_CHILD_DOLL);
    if (!MercenaryShowHero(doll, preview->m_slot))
        MercenaryShowCharacter(doll);
    // The doll is made clear before the fade starts, so the new look is not seen at the old
    // opacity until the first timer step.
    GmDollIconSetOpacity(doll, 0);
    GmDollIconFadeStart(&preview->m_fade, preview->m_frameId);
}

// A grid with one icon per mercenary slot. The picker reports a click but does not move the
// selection itself: the roster answers with MERCENARY_PICKER_MSG_SELECT, which keeps picker and
// preview on the same slot.
class CMercenaryPicker : public UiCtlInstance
{
  public:
    void OnChildNotify(void* msg) override;
    void OnTimer(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // The marked slot. It outlives a rebuild and is then limited to the slots there are.
    uint32_t m_selected = 0;
    // The number of icons that exist, 0 until MERCENARY_PICKER_MSG_SET_COUNT arrives.
    uint32_t m_count = 0;
    GmDollIconFade m_fade;
};

uint32_t MercenaryPickerDoll(const CMercenaryPicker& picker, uint32_t slot)
{
    // An icon's child code is its slot number, as given in MercenaryPickerRebuild, so no separate
    // table of frames is kept.
    return FrameGetChild(picker.m_frameId, slot);
}

// Reads each slot's hero afresh, so it has to follow every assignment or release. Filled and empty
// icons alike start clear, and OnTimer raises only the filled ones.
void MercenaryPickerRefresh(CMercenaryPicker* picker)
{
    for (uint32_t slot = 0; slot < picker->m_count && slot < CHAR_MERCENARY_SLOTS; ++slot) {
        const uint32_t doll = MercenaryPickerDoll(*picker, slot);
        const bool filled = MercenaryShowHero(doll, slot);
        // An empty slot shows its background alone.
        FrameShow(FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER), filled);
        GmDollIconSetOpacity(doll, 0);
    }
    GmDollIconFadeStart(&picker->m_fade, picker->m_frameId);
}

// The selected slot stands on the bright background inside its border.
void MercenaryPickerSelect(CMercenaryPicker* picker, uint32_t slot)
{
    picker->m_selected = slot;
    // All icons are marked again, not just the old and the new one, so this also sets up icons
    // that have just been made.
    for (uint32_t s = 0; s < picker->m_count; ++s)
        GmDollIconMark(MercenaryPickerDoll(*picker, s), s == slot);
}

void MercenaryPickerRebuild(CMercenaryPicker* picker, uint32_t count)
{
    // The old icons go first, because the new ones use the same child codes.
    FrameDestroyChildren(picker->m_frameId);
    picker->m_count = std::min<uint32_t>(count, CHAR_MERCENARY_SLOTS);
    for (uint32_t slot = 0; slot < picker->m_count; ++slot)
        GmDollIconCreate(picker->m_frameId, slot, 0);
    // A selection past the end moves to the last icon: with slot 7 selected and a new count of 4,
    // slot 3 is marked.
    MercenaryPickerSelect(picker, std::min(picker->m_selected, picker->m_count - 1));
    MercenaryPickerRefresh(picker);
}

// Slots fill rows of four from the upper edge, and y is measured from the other side, so the row
// is counted from 1 and taken off the height. Slot 5 stands in column 1 of the second row, two
// icon steps below height.
void MercenaryPickerLayout(const CMercenaryPicker& picker, float height)
{
    for (uint32_t slot = 0; slot < picker.m_count; ++slot) {
        const float x = float(slot % MERCENARY_ICON_COLUMNS) * (MERCENARY_ICON + MERCENARY_ICON_GAP);
        const float row = float(slot / MERCENARY_ICON_COLUMNS) + 1;
        FrameSetRect(MercenaryPickerDoll(picker, slot),
                     FramePoint{x + MERCENARY_ICON_GAP,
                                height - row * (MERCENARY_ICON + MERCENARY_ICON_GAP)},
                     FramePoint{MERCENARY_ICON, MERCENARY_ICON});
    }
}

} // namespace

void CMercenaryPreview::OnCreate(void*)
{
    // The pin goes on the renderer inside the icon, not on the icon itself.
    GmDollSetPin(FrameGetChild(GmDollIconCreate(m_frameId, MERCENARY_PREVIEW_CHILD_DOLL,
                                                FRAME_STYLE_FILL_PARENT),
                               AGENT_DOLL_CHILD_RENDERER),
                 "mercenary preview");
    // An empty slot's preview wears the character's current equipment, so it has to follow items
    // being put on and taken off.
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_EQUIPPED);
    FrameRegisterMessage(m_frameId, ITEM_UI_MSG_ITEM_UNEQUIPPED);
    MercenaryPreviewRefresh(this);
}

void CMercenaryPreview::OnTimer(void* msg)
{
    float opacity = 0;
    // False means the message is not this fade's timer; returning without KeepFromBase leaves it
    // to the base.
    if (!GmDollIconFadeTimer(&m_fade, m_frameId, msg, &opacity))
        return;
    // A negative opacity is the fade's way of saying there is nothing to set, though the timer
    // message was its own.
    if (opacity >= 0)
        GmDollIconSetOpacity(FrameGetChild(m_frameId, MERCENARY_PREVIEW_CHILD_DOLL), opacity);
    KeepFromBase();
}

int32_t MercenaryPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CMercenaryPreview>(hdr, msg, out);
    auto* preview = UiCtlInstanceOf<CMercenaryPreview>(hdr);
    switch (hdr->msgId) {
        case MERCENARY_PREVIEW_MSG_SLOT: {
            const uint32_t slot = uint32_t(uintptr_t(msg));
            // A number out of range keeps the slot and the picture that are there.
            if (slot < CHAR_MERCENARY_SLOTS) {
                preview->m_slot = slot;
                MercenaryPreviewRefresh(preview);
            }
            return 0;
        }
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            // A refresh is right for a filled slot too: MercenaryShowHero comes first and shows
            // the stored look, so the changed equipment does not appear on it.
            MercenaryPreviewRefresh(preview);
            return 0;
        default:
            return UiCtlBoundProc<CMercenaryPreview>(hdr, msg, out);
    }
}

void CMercenaryPicker::OnChildNotify(void* msg)
{
    // The count tells the helper how many icon codes there are. The selection stays as it is until
    // the roster sends it back.
    GmDollIconOnNotify(m_frameId, msg, m_count, MERCENARY_PICKER_NOTIFY_PICKED);
    KeepFromBase();
}

void CMercenaryPicker::OnTimer(void* msg)
{
    float opacity = 0;
    if (!GmDollIconFadeTimer(&m_fade, m_frameId, msg, &opacity))
        return;
    // Empty slots stay clear.
    for (uint32_t slot = 0; opacity >= 0 && slot < m_count; ++slot) {
        const CharCliHeroData* hero = MercenaryHero(slot);
        // Skipping empty slots keeps them at the opacity of 0 that MercenaryPickerRefresh gave
        // them.
        if (hero && hero->customLook)
            GmDollIconSetOpacity(MercenaryPickerDoll(*this, slot), opacity);
    }
    KeepFromBase();
}

void CMercenaryPicker::OnSize(void* msg)
{
    MercenaryPickerLayout(*this, FrameRectChangedSize(msg).y);
}

void CMercenaryPicker::OnMeasure(void* msg)
{
    // Rounded up to whole rows: 8 icons need 2 rows, 5 also need 2, and none need 0. The width
    // stays at four columns whatever the count, which CMercenary::OnSize relies on when it places
    // the preview.
    const uint32_t rows = (m_count + MERCENARY_ICON_COLUMNS - 1) / MERCENARY_ICON_COLUMNS;
    FrameAnswerMeasure(msg,
                       FramePoint{MERCENARY_ICON_COLUMNS * (MERCENARY_ICON + MERCENARY_ICON_GAP) +
                                      MERCENARY_ICON_GAP,
                                  float(rows) * (MERCENARY_ICON + MERCENARY_ICON_GAP)});
    KeepFromBase(1);
}

int32_t MercenaryPickerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CMercenaryPicker>(hdr, msg, out);
    auto* picker = UiCtlInstanceOf<CMercenaryPicker>(hdr);
    switch (hdr->msgId) {
        case MERCENARY_PICKER_MSG_REFRESH:
        case MERCENARY_PICKER_MSG_REFRESH_ALL:
            MercenaryPickerRefresh(picker);
            return 0;
        case MERCENARY_PICKER_MSG_SELECT: {
            const uint32_t slot = uint32_t(uintptr_t(msg));
            // Slots without an icon are refused, so a selection sent before the count is set has
            // no effect.
            if (slot < picker->m_count)
                MercenaryPickerSelect(picker, slot);
            return 0;
        }
        case MERCENARY_PICKER_MSG_SET_COUNT: {
            MercenaryPickerRebuild(picker, uint32_t(uintptr_t(msg)));
            // The new icons have no place yet and the picker's own size has not changed, so they
            // are laid out here from its current height instead of in OnSize.
            FramePoint size{};
            FrameGetGeometry(hdr->frameId, nullptr, &size, nullptr, nullptr);
            MercenaryPickerLayout(*picker, size.y);
            return 0;
        }
        default:
            return UiCtlBoundProc<CMercenaryPicker>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- roster

namespace {

// The roster window joins picker, preview, texts and buttons around one selected slot. The
// children's notices reach MercenaryOnNotify, which changes the mercenary or the selection and
// then calls MercenarySelect, and that brings every child into line with the slot's state.
class CMercenary : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_slot = 0;
    // The chatter option, kept within the table by MercenaryChatterStep. It stays as it is when
    // another slot is selected and is sent only with an assignment.
    uint32_t m_chatter = 0;
    // The text id shown for the slot, 0 while the hero's name stands there;
    // MERCENARY_MSG_GET_STATE passes it on.
    uint32_t m_infoText = 0;
};

uint32_t MercenaryChild(const CMercenary& roster, uint32_t code)
{
    return FrameGetChild(roster.m_frameId, code);
}

void MercenaryShowChatter(const CMercenary& roster)
{
    CtlTextSetCoded(MercenaryChild(roster, MERCENARY_CHILD_CHATTER),
                    TextEncodeId(MercenaryChatterText(roster.m_chatter)));
}

// Call it again with the same slot after an assignment or a release: it asks for the slot's state
// anew and so renews the preview, the text and the buttons. The picker's pictures are not part of
// it and need MercenaryRefreshPictures.
void MercenarySelect(CMercenary* roster, uint32_t slot)
{
    if (slot >= CHAR_MERCENARY_SLOTS)
        return;
    roster->m_slot = slot;
    const auto slotValue = reinterpret_cast<void*>(uintptr_t(slot));
    FrameSendMessage(MercenaryChild(*roster, MERCENARY_CHILD_PREVIEW), MERCENARY_PREVIEW_MSG_SLOT,
                     slotValue, nullptr);
    FrameSendMessage(MercenaryChild(*roster, MERCENARY_CHILD_PICKER), MERCENARY_PICKER_MSG_SELECT,
                     slotValue, nullptr);
    const MercenarySlotView view = MercenaryGetSlotView(slot);
    roster->m_infoText = view.infoText;
    const uint32_t info = MercenaryChild(*roster, MERCENARY_CHILD_INFO);
    // A name is not a text id, so a filled slot's name goes through the literal text with the name
    // as its parameter. Without a hero record the parameter is empty.
    if (view.infoText) {
        CtlTextSetCoded(info, TextEncodeId(view.infoText));
    } else {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(slot));
        CtlTextSetCoded(info, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                         hero ? hero->name : u"", TEXT_PARAM_END));
    }
    // The chatter is chosen at assignment, so its arrows and text show only where one is possible.
    // The buttons stay in view and are merely disabled.
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_SPINNER), view.canAssign);
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_CHATTER), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_RANDOM), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_APPLY), view.canRelease);
}

void MercenaryRefreshPictures(const CMercenary& roster)
{
    FrameSendMessage(MercenaryChild(roster, MERCENARY_CHILD_PICKER), MERCENARY_PICKER_MSG_REFRESH,
                     nullptr, nullptr);
}

void MercenaryCreate(CMercenary* roster)
{
    const uint32_t frame = roster->m_frameId;
    // The codes do not match the labels: the APPLY child dismisses a mercenary and the RANDOM
    // child assigns one. Go by the texts when changing either.
    GmAppearButton(frame, MERCENARY_CHILD_APPLY, MERCENARY_TEXT_DISMISS, u"Apply");
    GmAppearButton(frame, MERCENARY_CHILD_CANCEL, UI_TEXT_CANCEL, u"Cancel");
    GmAppearButton(frame, MERCENARY_CHILD_RANDOM, MERCENARY_TEXT_ASSIGN, u"Random");
    // The chatter option's previous and next arrows.
    const uint32_t spinner = FrameCreate(frame, MERCENARY_SPINNER_STYLES, MERCENARY_CHILD_SPINNER,
                                         UiCtlScrollProc, nullptr, u"SpinnerChatter");
    CtlScrollRange range = {0, 1};
    // The roster works from the arrows' notices alone and never reads the bar's position; the
    // option itself lives in m_chatter.
    FrameSendMessage(spinner, CTLSCROLL_MSG_SET_RANGE, &range, nullptr);
    FrameCreate(frame, 0, MERCENARY_CHILD_CHATTER, CtlTextProc, nullptr, u"CostText");
    FrameCreate(frame, 0, MERCENARY_CHILD_INFO, CtlTextProc, nullptr, u"InfoText");
    FrameCreate(frame, 0, MERCENARY_CHILD_PREVIEW, MercenaryPreviewProc, nullptr, u"Preview");
    const uint32_t picker =
        FrameCreate(frame, 0, MERCENARY_CHILD_PICKER, MercenaryPickerProc, nullptr, u"RosterPicker");
    // The count must be sent before MercenarySelect below. The picker starts with no icons and
    // ignores a selection beyond its count, so slot 0 would not be marked the other way round.
    FrameSendMessage(picker, MERCENARY_PICKER_MSG_SET_COUNT,
                     reinterpret_cast<void*>(uintptr_t(CHAR_MERCENARY_SLOTS)), nullptr);
    // The window holds the picker's two rows beside the preview above the
    // texts and the buttons.
    const FrameRect margins = FrameGetMargins(frame);
    // The least client size has the frame's margins added, because the dimensions set here are
    // those of the whole frame.
    FrameSetDims16(frame, int16_t(MERCENARY_MIN_WIDTH + margins.left + margins.right),
                   int16_t(MERCENARY_MIN_HEIGHT + margins.bottom + margins.top));
    roster->m_chatter = 0;
    MercenaryShowChatter(*roster);
    // The last step, since it writes to nearly all the children made above.
    MercenarySelect(roster, 0);
}

void MercenaryOnNotify(CMercenary* roster, const FrameNotifyRec& rec)
{
    const uint32_t hero = ConstCharGetMercenaryHero(roster->m_slot);
    switch (rec.childCode) {
        case MERCENARY_CHILD_RANDOM:
            // The state is asked again at the click instead of trusting the button to be up to
            // date, so a slot that was filled meanwhile is not assigned a second time.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED &&
                MercenaryGetSlotView(roster->m_slot).canAssign) {
                CharCliMercenaryAssign(hero, roster->m_chatter);
                // The picker is refreshed on its own because MercenarySelect only moves its mark
                // and does not redraw its icons.
                MercenaryRefreshPictures(*roster);
                MercenarySelect(roster, roster->m_slot);
            }
            return;
        case MERCENARY_CHILD_APPLY: {
            const CharCliHeroData* data = CharCliHeroGetById(hero);
            // Nothing is released at this point. A filled slot only opens the name dialog, and the
            // release waits for the dialog's confirmed notice.
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED || !MercenaryFilled(data))
                return;
            // A second click replaces an open dialog, so at most one child has this code and its
            // notices cannot be mixed up.
            if (const uint32_t old = MercenaryChild(*roster, MERCENARY_CHILD_CONFIRM))
                FrameDestroy(old);
            const char16_t* name = data->name;
            FrameCreate(roster->m_frameId, 0, MERCENARY_CHILD_CONFIRM, NameConfirmProc,
                        const_cast<char16_t*>(name), nullptr);
            return;
        }
        case MERCENARY_CHILD_CONFIRM:
            // A cancelled notice needs no answer, because the dialog closes itself after sending
            // either one.
            if (rec.notifyId == NAME_CONFIRM_NOTIFY_CONFIRMED) {
                CharCliMercenaryRelease(hero);
                MercenaryRefreshPictures(*roster);
                MercenarySelect(roster, roster->m_slot);
            }
            return;
        case MERCENARY_CHILD_PICKER:
            // The slot comes in the notice's parameter, and MercenarySelect refuses it if it is
            // out of range.
            if (rec.notifyId == MERCENARY_PICKER_NOTIFY_PICKED)
                MercenarySelect(roster, uint32_t(rec.param));
            return;
        case MERCENARY_CHILD_SPINNER:
            if (rec.notifyId == MERCENARY_SPINNER_PREVIOUS ||
                rec.notifyId == MERCENARY_SPINNER_NEXT) {
                roster->m_chatter = MercenaryChatterStep(
                    roster->m_chatter, rec.notifyId == MERCENARY_SPINNER_NEXT ? 1 : -1);
                MercenaryShowChatter(*roster);
            }
            return;
        case MERCENARY_CHILD_CANCEL:
            // Destroying the frame deletes the roster object, so nothing may touch it after this
            // call.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(roster->m_frameId);
            return;
        default:
            return;
    }
}

} // namespace

void CMercenary::OnCreate(void*)
{
    MercenaryCreate(this);
}

void CMercenary::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const float line = std::max(FrameGetFontHeight(m_frameId), 1.0f);
    // Two lines each go to the information and, below it, the chatter row. With a line of 18 in a
    // height of 400 they start at 364 and 328.
    FrameSetRect(MercenaryChild(*this, MERCENARY_CHILD_INFO), FramePoint{0, size.y - line * 2},
                 FramePoint{size.x, line * 2});
    // The chatter row: the arrows, then the option's text.
    const float arrows = MERCENARY_SPINNER_WIDTH + MERCENARY_ICON_GAP;
    FrameSetRect(MercenaryChild(*this, MERCENARY_CHILD_SPINNER), FramePoint{0, size.y - line * 4},
                 FramePoint{MERCENARY_SPINNER_WIDTH, line * 2});
    FrameSetRect(MercenaryChild(*this, MERCENARY_CHILD_CHATTER),
                 FramePoint{arrows, size.y - line * 4},
                 FramePoint{std::max(size.x - arrows, 0.0f), line * 2});
    // The pictures fill what the lines leave between the chatter
    // row and the buttons: the picker at the left, the preview
    // beside it.
    const float bottom = line * 2 + MERCENARY_ICON_GAP;
    // What is left for the pictures, never below 0. With a height of 400, a line of 18 and the gap
    // of 4, bottom is 40 and 400 - 72 - 4 - 40 leaves 284.
    const float picturesH = std::max(size.y - line * 4 - MERCENARY_ICON_GAP - bottom, 0.0f);
    const uint32_t picker = MercenaryChild(*this, MERCENARY_CHILD_PICKER);
    // The picker gives its own width, four columns and a gap, and does not look at the size passed
    // in.
    const float pickerW = FrameMeasure(picker, FramePoint{0, 0}).x;
    FrameSetRect(picker, FramePoint{0, bottom}, FramePoint{pickerW, picturesH});
    // The figure stands upright: the preview no wider than its
    // height allows, in the middle of the space beside the picker.
    const float besideW = std::max(size.x - pickerW - MERCENARY_ICON_GAP, 0.0f);
    // With 284 of height the preview is at most 170.4 wide. If 200 are free beside the picker, the
    // other 29.6 are split and it starts 14.8 further in.
    const float previewW = std::min(besideW, picturesH * MERCENARY_PREVIEW_ASPECT);
    FrameSetRect(MercenaryChild(*this, MERCENARY_CHILD_PREVIEW),
                 FramePoint{pickerW + MERCENARY_ICON_GAP + (besideW - previewW) / 2, bottom},
                 FramePoint{previewW, picturesH});
    const uint32_t buttons[3] = {MERCENARY_CHILD_RANDOM, MERCENARY_CHILD_APPLY,
                                 MERCENARY_CHILD_CANCEL};
    GmAppearButtonRow(m_frameId, buttons, 3, size.x, line * 2);
    // An open name dialog is centred at the size it asks for; without one the child lookup gives 0
    // and the step is skipped.
    if (const uint32_t confirm = MercenaryChild(*this, MERCENARY_CHILD_CONFIRM)) {
        const FramePoint want = FrameMeasure(confirm, size);
        FrameSetRect(confirm, FramePoint{(size.x - want.x) / 2, (size.y - want.y) / 2}, want);
    }
}

void CMercenary::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Takes all the room offered but never less than the least size, so the grid and the preview
    // are not squeezed in a small offer.
    FrameAnswerMeasure(msg, FramePoint{std::max(rec->maxWidth, MERCENARY_MIN_WIDTH),
                                       std::max(rec->maxHeight, MERCENARY_MIN_HEIGHT)});
    KeepFromBase();
}

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CMercenary>(hdr, msg, out);
    auto* roster = UiCtlInstanceOf<CMercenary>(hdr);
    switch (hdr->msgId) {
        case MERCENARY_MSG_SELECT:
            MercenarySelect(roster, uint32_t(uintptr_t(msg)));
            return 0;
        case MERCENARY_MSG_CHATTER_STEP:
            // The step is signed and travels in the pointer, so it is read through intptr_t to
            // keep a value such as -1.
            roster->m_chatter = MercenaryChatterStep(roster->m_chatter, int32_t(intptr_t(msg)));
            MercenaryShowChatter(*roster);
            return 0;
        case MERCENARY_MSG_GET_STATE:
            // A snapshot made at the time of asking: the chatter's text id is looked up from the
            // option, and the information text is the one MercenarySelect stored last.
            FrameAnswerValue<MercenaryState>(
                out, MercenaryState{roster->m_slot, roster->m_chatter,
                                    MercenaryChatterText(roster->m_chatter), roster->m_infoText});
            return 0;
        case FRAME_MSG_NOTIFY:
            // Apply and Cancel close the window (and delete its object), so
            // the notices end here rather than in an operation.
            MercenaryOnNotify(roster, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CMercenary>(hdr, msg, out);
    }
}
