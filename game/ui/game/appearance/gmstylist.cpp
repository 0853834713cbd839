// The stylist window and its option pickers.
#include "game/ui/game/appearance/gmstylist.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmappearbtn.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/appearance/gmdollicon.h"
#include "game/ui/game/appearance/gmdye.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <random>

namespace {

// Text ids for the window's own buttons, boxes and questions. StylistCreate hands the first three
// to GmAppearButton, and StylistConfirm picks one of the last two by whether the sex is being
// changed.
const uint32_t STYLIST_TEXT_APPLY = 87740, STYLIST_TEXT_GENDER = 84439, STYLIST_TEXT_HELM = 84440,
               STYLIST_TEXT_CONFIRM = 87543, STYLIST_TEXT_CONFIRM_SEX = 87544;
// Pairs of child code and text id. StylistCreate makes a text frame under the first number and
// gives it the second as its coded text. The same codes are written out again in the rows of
// CStylist::OnSize, so a code changed here must be changed there too, or the label is not placed.
const uint32_t STYLIST_LABELS[5][2] = {{6, 84434}, {5, 84435}, {9, 84436}, {8, 84438}, {7, 84437}};
const uint32_t STYLIST_SOUND_APPLY = 0x01023876;
// The window counts height from 0 to 15, while the appearance word holds it as a four-bit number
// shifted by 8. StylistComposeAppearance and StylistCurrentValues convert in opposite directions
// and must use the same bias.
const uint32_t STYLIST_HEIGHT_MAX = 15, STYLIST_HEIGHT_BIAS = 8;
// 0x200000: a bit the message dialog does not read.
const uint32_t STYLIST_CHECK_STYLES = CTLBTN_STYLE_RADIO | FRAME_STYLE_PARENT_RELAYOUT,
               STYLIST_CONFIRM_STYLES =
                   0x200000 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4;
// 0x1000: a class bit the preview does not read.
const uint32_t STYLIST_PREVIEW_STYLES = 0x1000 | FRAME_STYLE_OWN_PROJECTION;
const float STYLIST_PREVIEW_WIDTH = 220, STYLIST_GAP = 8;
// How far a selected icon's border stands out around it.
const float STYLIST_ICON_BORDER = 4;
// The floor for the size answered in OnMeasure. A larger offer from the parent is taken whole, a
// smaller one is raised to this.
const float STYLIST_MIN_WIDTH = 600, STYLIST_MIN_HEIGHT = 560;
const unsigned STYLIST_CHAPTERS = 3;

uint32_t StylistField(uint32_t word, unsigned field)
{
    return CharCliAppearanceGet(field, word);
}

// Encoding all ones yields the bits that belong to the field; these are cleared and refilled, and
// the rest of the word stays. With a mask of 0xF0, word 0x1234 and a value encoded as 0x50, the
// result is 0x1254. The value is masked as well, so an oversized one cannot spill into
// neighbouring fields.
uint32_t StylistSetField(uint32_t word, unsigned field, uint32_t value)
{
    const uint32_t mask = CharCliAppearanceEncode(field, ~0u);
    return (word & ~mask) | (CharCliAppearanceEncode(field, value) & mask);
}

// A look comes from the server: a profession the tables do not know offers
// only the current option.
bool StylistKnownProfession(uint32_t profession)
{
    // Profession 0 is refused along with numbers past the end of the tables, so callers must be
    // ready for a false answer and not look anything up.
    if (profession >= 1 && profession < CHAR_PROFESSIONS)
        return true;
    LOG_AT_W(2, u"CStylist: appearance of profession %u", profession);
    return false;
}

// The number of options of a field, added up over the chapters, not the highest index. Chapters
// offering 5, 3 and 4 looks give 12, which means indices 0 to 11. An unknown profession gives 0,
// so callers must handle an empty range.
uint32_t StylistLimitSum(unsigned field, uint32_t profession, uint32_t sex)
{
    if (!StylistKnownProfession(profession))
        return 0;
    uint32_t sum = 0;
    for (unsigned chapter = 0; chapter < STYLIST_CHAPTERS; ++chapter)
        sum += ConstCharGetAppearanceLimit(field, chapter, profession, sex);
    return sum;
}

uint32_t StylistDefaultRandom()
{
    // Seeded once, on the first call, and shared by all later ones. The engine's numbers run from
    // 1 to 2147483646, and callers reduce them to their own range with a remainder.
    static std::minstd_rand s_random{std::random_device{}()};
    return uint32_t(s_random());
}

} // namespace

// One step past the end wraps to the first option, while anything further out stops at the last.
// With a highest index of 7, the value 8 becomes 0, 9 becomes 7 and 7 stays. StylistSet runs every
// value through this, including those left over from the other sex's limits.
uint32_t StylistClamp(uint32_t value, uint32_t highest)
{
    if (value == highest + 1)
        return 0;
    return value > highest ? highest : value;
}

StylistValues StylistGetLimits(uint32_t profession, uint32_t sex)
{
    // Turns a count into the highest index. A count of 0 must not be decremented: it would wrap to
    // 4294967295 and make every index look valid.
    const auto highest = [](uint32_t count) { return count ? count - 1 : 0; };
    StylistValues limits{};
    // Height does not depend on the profession tables, so it is set before the check below and the
    // full range of 0 to 15 is offered even for an unknown profession, whose other limits stay 0.
    limits.height = STYLIST_HEIGHT_MAX;
    if (!StylistKnownProfession(profession))
        return limits;
    limits.face = highest(StylistLimitSum(CHAR_APPEARANCE_FACE, profession, sex));
    limits.hairStyle = highest(ConstCharCountHairStyles(profession, sex));
    limits.hairColor = highest(ConstCharCountHairColors(profession));
    limits.skinColor = highest(ConstCharCountSkinColors(profession));
    return limits;
}

// Starts from the current word and replaces just the fields whose value is in range, so an
// out-of-range value such as ~0u means "keep what the character has". Fields not named here, the
// profession among them, pass through unchanged. The preview and the request sent on confirmation
// both build their word here, so they agree for the same values.
uint32_t StylistComposeAppearance(uint32_t current, uint32_t hairStyle, uint32_t hairColor,
                                  uint32_t skinColor, uint32_t face, uint32_t height, bool flip)
{
    uint32_t word = current;
    if (hairStyle < 64)
        word = StylistSetField(word, CHAR_APPEARANCE_HAIR_STYLE, hairStyle);
    if (hairColor < 32)
        word = StylistSetField(word, CHAR_APPEARANCE_HAIR_COLOR, hairColor);
    if (skinColor < 32)
        word = StylistSetField(word, CHAR_APPEARANCE_SKIN_COLOR, skinColor);
    if (face < 32)
        word = StylistSetField(word, CHAR_APPEARANCE_FACE, face);
    // Height 8 is stored as 0, 15 as 7 and 0 as 8. Below 8 the subtraction wraps and the mask
    // keeps the low four bits: height 3 gives -5, stored as 11. StylistCurrentValues undoes it
    // with (11 + 8) & 15 = 3.
    if (height <= STYLIST_HEIGHT_MAX)
        word = StylistSetField(word, CHAR_APPEARANCE_BODY_SCALE,
                               (height - STYLIST_HEIGHT_BIAS) & 15);
    // The new sex is taken from the current word rather than from the word being built, so flip
    // means "the opposite of the character's own sex" however often the word is composed.
    if (flip)
        word = StylistSetField(word, CHAR_APPEARANCE_SEX,
                               1 - (StylistField(current, CHAR_APPEARANCE_SEX) & 1));
    return word;
}

// For the hair styles listed under a profession and sex, the icon is drawn with the row's shown
// style instead; other styles and combinations come back unchanged. For profession 3 and sex 0,
// style 17 is drawn as style 3, while style 2 stays. The colour and all other fields of the word
// are kept.
uint32_t StylistHairColorIconStyle(uint32_t word)
{
    static const struct
    {
        uint32_t profession, sex;
        uint32_t styles[9];
        // How many entries of styles are in use. The rest of the array is filled with zeros, and 0
        // is itself a listed style in some rows, so a search past the count would wrongly match
        // style 0 in every row.
        unsigned count;
        uint32_t shown;
    } ROWS[] = {
        {4, 0, {19}, 1, 15},
        {3, 0, {0, 4, 5, 6, 7, 8, 17, 18, 19}, 9, 3},
        {3, 1, {4}, 1, 3},
        {1, 0, {0, 1, 21}, 3, 3},
        {1, 1, {20}, 1, 10},
        {2, 0, {17, 20}, 2, 4},
        {2, 1, {22}, 1, 2},
        {10, 0, {1}, 1, 0},
        {10, 1, {6}, 1, 3},
        {8, 0, {2}, 1, 3},
        {9, 0, {3}, 1, 2},
    };
    const uint32_t profession = StylistField(word, CHAR_APPEARANCE_PROFESSION);
    const uint32_t sex = StylistField(word, CHAR_APPEARANCE_SEX);
    const uint32_t style = StylistField(word, CHAR_APPEARANCE_HAIR_STYLE);
    for (const auto& row : ROWS)
        if (row.profession == profession && row.sex == sex &&
            std::find(row.styles, row.styles + row.count, style) != row.styles + row.count)
            return StylistSetField(word, CHAR_APPEARANCE_HAIR_STYLE, row.shown);
    return word;
}

// The look of one icon: the base with a single field replaced. An index too large for the field
// leaves the base as it is, where masking would have shown some other option. The hair style is
// swapped in the hair colour picker alone; the hair style picker has to show the real styles.
uint32_t StylistPickerIconWord(uint32_t base, unsigned field, uint32_t index)
{
    const uint32_t limit = field == CHAR_APPEARANCE_HAIR_STYLE ? 64 : 32;
    uint32_t word = index < limit ? StylistSetField(base, field, index) : base;
    if (field == CHAR_APPEARANCE_HAIR_COLOR)
        word = StylistHairColorIconStyle(word);
    return word;
}

// Draws a face, hair colour, hair style and skin colour independently; the height is carried over
// from current. A null random uses the shared engine. The result is not yet checked against the
// window's limits: StylistSet clamps it before it is shown.
StylistValues StylistRandom(const StylistValues& current, uint32_t profession, uint32_t sex,
                            uint32_t (*random)())
{
    if (!random)
        random = StylistDefaultRandom;
    const auto pick = [&](unsigned field) {
        const uint32_t range = StylistLimitSum(field, profession, sex);
        // An empty range gives option 0, which also avoids a remainder by zero.
        return range ? random() % range : 0;
    };
    StylistValues values = current;
    values.face = pick(CHAR_APPEARANCE_FACE);
    values.hairColor = pick(CHAR_APPEARANCE_HAIR_COLOR);
    values.hairStyle = pick(CHAR_APPEARANCE_HAIR_STYLE);
    values.skinColor = pick(CHAR_APPEARANCE_SKIN_COLOR);
    return values;
}

// ---------------------------------------------------------------- picker

namespace {

// Hair styles are the widest field: below 64.
const uint32_t STYLIST_PICKER_ICONS = 64;
const uint32_t STYLIST_ICON_ROTATE_VIEW = 14;

// A row of doll icons, one per value of a single appearance field. The stylist drives it with
// messages: the field first, then the highest index, which builds the icons, then the base look,
// which redraws them. A click is reported upwards, and the selection moves when the stylist
// answers with a select message, so the stylist's values stay the authority.
class CStylistPicker : public UiCtlInstance
{
  public:
    void OnChildNotify(void* msg) override;
    void OnTimer(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_base = 0;
    uint32_t m_selected = 0;
    // Starting at ~0u also makes the first rebuild go through: StylistPickerRebuild caps the index
    // at 63 before comparing, so no real value can equal it.
    uint32_t m_highest = ~0u; // no icons until the stylist gives the highest index
    uint32_t m_count = 0;
    unsigned m_field = 0;
    uint32_t m_first = 0; // the first icon in view
    // The look last sent to each icon, kept so that STYLIST_PICKER_MSG_ICON_WORD can be answered
    // without asking the doll. Its size is the reason the rebuild caps the number of icons.
    uint32_t m_words[STYLIST_PICKER_ICONS] = {};
    GmDollIconFade m_fade;
};

uint32_t StylistPickerIcon(const CStylistPicker& picker, uint32_t index)
{
    return FrameGetChild(picker.m_frameId, index);
}

// Icon n shows the base look with the picker's field set to n; the figures
// fade in together. (The icons were turned to the head's view when they
// were made: asked again, the doll would take it as a request to zoom in.)
void StylistPickerRefresh(CStylistPicker* picker)
{
    for (uint32_t index = 0; index < picker->m_count; ++index) {
        const uint32_t icon = StylistPickerIcon(*picker, index);
        picker->m_words[index] = StylistPickerIconWord(picker->m_base, picker->m_field, index);
        AgentDollShowLook(icon, picker->m_words[index], nullptr, nullptr);
        // Each icon is made clear before the fade starts, so the old figure does not stay visible
        // at full strength while the new look comes in.
        GmDollIconSetOpacity(icon, 0);
    }
    GmDollIconFadeStart(&picker->m_fade, picker->m_frameId);
}

// One row from the left along the top, as many icons as the width holds,
// scrolled so that the selection is in view.
void StylistPickerLayout(CStylistPicker* picker)
{
    FramePoint size{};
    FrameGetGeometry(picker->m_frameId, nullptr, &size, nullptr, nullptr);
    // Icons are square and as high as the picker, up to the standard icon size. The lower bound of
    // 1 keeps the division below defined while the frame still has no height.
    const float side = std::clamp(size.y, 1.0f, GM_DOLL_ICON_SIZE);
    // At least one icon counts as shown, even in a frame narrower than an icon. A width of 220
    // with a side of 50 holds 4.
    const uint32_t shown = std::max(uint32_t(size.x / side), 1u);
    // Scrolls by the least amount that brings the selection into view. With 4 icons shown from
    // index 2, selecting 7 moves the first to 4, so 4 to 7 are seen; selecting 1 then moves it to
    // 1. When all icons fit, the row returns to the start.
    if (picker->m_selected < picker->m_first)
        picker->m_first = picker->m_selected;
    else if (picker->m_selected >= picker->m_first + shown)
        picker->m_first = picker->m_selected + 1 - shown;
    if (picker->m_count <= shown)
        picker->m_first = 0;
    for (uint32_t index = 0; index < picker->m_count; ++index) {
        const uint32_t icon = StylistPickerIcon(*picker, index);
        const bool inView = index >= picker->m_first && index < picker->m_first + shown;
        // Icons outside the window of view are hidden rather than destroyed, so scrolling needs no
        // new dolls. Only those in view get a rectangle; y grows upwards, so size.y - side puts
        // them against the top edge.
        FrameShow(icon, inView);
        if (inView)
            FrameSetRect(icon, FramePoint{float(index - picker->m_first) * side, size.y - side},
                         FramePoint{side, side});
    }
}

void StylistPickerSelect(CStylistPicker* picker, uint32_t index)
{
    // An index past the icons is logged and ignored, and the old selection stays marked. This also
    // covers a select message that arrives before any icon has been made.
    if (index >= picker->m_count) {
        LOG_AT_W(2, u"CStylist: option %u of %u", index, picker->m_count);
        return;
    }
    // The mark is moved rather than redrawn for the whole row: the old icon loses it, the new one
    // gains it, and the layout then scrolls to it. Selecting the same icon again ends with it
    // marked.
    if (picker->m_selected < picker->m_count)
        GmDollIconMark(StylistPickerIcon(*picker, picker->m_selected), false);
    picker->m_selected = index;
    GmDollIconMark(StylistPickerIcon(*picker, index), true);
    StylistPickerLayout(picker);
}

void StylistPickerRebuild(CStylistPicker* picker, uint32_t highest)
{
    if (highest >= STYLIST_PICKER_ICONS) {
        LOG_AT_W(2, u"CStylist: %u options, %u shown", highest + 1, STYLIST_PICKER_ICONS);
        highest = STYLIST_PICKER_ICONS - 1;
    }
    // With the same number of options the icons are kept, because making the dolls anew is costly
    // and would restart them for nothing. A change of base look still reaches them through its own
    // message.
    if (highest == picker->m_highest)
        return;
    picker->m_highest = highest;
    // The old icons must go first, since the new ones reuse the same child codes, 0 up to the
    // highest index.
    FrameDestroyChildren(picker->m_frameId);
    picker->m_count = highest + 1;
    const GmDollRotate rotate{0, 0, STYLIST_ICON_ROTATE_VIEW};
    const AgentDollView head{3, 1};
    for (uint32_t index = 0; index < picker->m_count; ++index) {
        const uint32_t icon = GmDollIconCreate(picker->m_frameId, index, 0);
        FrameSendMessage(icon, AGENT_DOLL_MSG_ROTATE, const_cast<GmDollRotate*>(&rotate), nullptr);
        FrameSendMessage(icon, AGENT_DOLL_MSG_VIEW, const_cast<AgentDollView*>(&head), nullptr);
        GmDollIconMark(icon, false);
    }
    // A shorter list can leave the selection past its end: with 12 options cut to 8, selection 11
    // becomes 7. This corrects the picker alone; the stylist clamps its own values in StylistSet
    // and sends the selection again.
    picker->m_selected = std::min(picker->m_selected, highest);
    GmDollIconMark(StylistPickerIcon(*picker, picker->m_selected), true);
    StylistPickerRefresh(picker);
    StylistPickerLayout(picker);
}

} // namespace

void CStylistPicker::OnChildNotify(void* msg)
{
    // The icon count goes along because the icons' child codes are their indices.
    // STYLIST_NOTIFY_PICKED is the notice StylistOnNotify waits for, with the index in its
    // parameter.
    GmDollIconOnNotify(m_frameId, msg, m_count, STYLIST_NOTIFY_PICKED);
    KeepFromBase();
}

void CStylistPicker::OnTimer(void* msg)
{
    float opacity = 0;
    // A timer message that does not belong to the fade is left for the base. A negative opacity
    // applies nothing to the icons, though the message still counts as handled.
    if (!GmDollIconFadeTimer(&m_fade, m_frameId, msg, &opacity))
        return;
    for (uint32_t index = 0; opacity >= 0 && index < m_count; ++index)
        GmDollIconSetOpacity(StylistPickerIcon(*this, index), opacity);
    KeepFromBase();
}

void CStylistPicker::OnSize(void*)
{
    StylistPickerLayout(this);
}

void CStylistPicker::OnMeasure(void* msg)
{
    FrameAnswerMeasureRow(msg, GM_DOLL_ICON_SIZE);
    KeepFromBase();
}

int32_t StylistPickerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Before creation, and whenever no object is attached to the frame, there is no picker to
    // read, so the message goes straight to the bound procedure, which handles creation. The same
    // guard opens the other two procedures.
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CStylistPicker>(hdr, msg, out);
    auto* picker = UiCtlInstanceOf<CStylistPicker>(hdr);
    // These messages carry their number in the pointer itself, so msg must not be dereferenced for
    // them.
    const uint32_t word = uint32_t(uintptr_t(msg));
    switch (hdr->msgId) {
        case STYLIST_PICKER_MSG_BASE:
            picker->m_base = word;
            StylistPickerRefresh(picker);
            return 0;
        case STYLIST_PICKER_MSG_SELECT:
            StylistPickerSelect(picker, word);
            return 0;
        case STYLIST_PICKER_MSG_HIGHEST:
            StylistPickerRebuild(picker, word);
            return 0;
        case STYLIST_PICKER_MSG_FIELD:
            // Nothing is redrawn here. The field must therefore be set before the highest index or
            // the base look is sent, or the icons would vary field 0.
            picker->m_field = word;
            return 0;
        case STYLIST_PICKER_MSG_REFRESH:
            StylistPickerRefresh(picker);
            StylistPickerLayout(picker);
            return 0;
        case STYLIST_PICKER_MSG_ICON_WORD:
            // An index without an icon answers 0.
            FrameAnswerValue<uint32_t>(out, word < picker->m_count ? picker->m_words[word] : 0);
            return 0;
        default:
            return UiCtlBoundProc<CStylistPicker>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------- preview

namespace {

const uint32_t STYLIST_PREVIEW_CHILD_DOLL = 0;
const uint32_t STYLIST_PREVIEW_TIMER = 1;
const float STYLIST_PREVIEW_STEP = 1.0f / 60, STYLIST_PREVIEW_FADE = 1;
const uint32_t STYLIST_PREVIEW_VIEW = 3; // the whole figure, fitted to its height
// Items worn on the head, taken off unless the helm box is ticked.
const uint8_t STYLIST_HEAD_ITEM_TYPES[] = {45, 16};

// The figure at the side of the window. It keeps its own copy of the chosen values, fed by
// messages, and composes the look from them on demand. It knows nothing of limits: the stylist
// clamps before sending. m_progress is the seconds since the last fade began, advanced by the
// timer.
class CStylistPreview : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnTimer(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_current = 0;
    // Out of range until the stylist sets them: the current look's own.
    StylistValues m_values{~0u, ~0u, ~0u, ~0u, ~0u};
    // Relative to m_current: true shows the opposite sex, false the character's own.
    bool m_flip = false;
    bool m_headItems = false;
    float m_progress = 0;
};

uint32_t StylistPreviewWord(const CStylistPreview& preview)
{
    const StylistValues& v = preview.m_values;
    return StylistComposeAppearance(preview.m_current, v.hairStyle, v.hairColor, v.skinColor,
                                    v.face, v.height, preview.m_flip);
}

void StylistPreviewAlpha(const CStylistPreview& preview)
{
    // Progress is capped at 1, since the last tick usually overshoots the fade's length. A quarter
    // of a second into the one-second fade gives 0.25.
    float alpha = std::min(preview.m_progress / STYLIST_PREVIEW_FADE, 1.0f);
    FrameSendMessage(FrameGetChild(preview.m_frameId, STYLIST_PREVIEW_CHILD_DOLL),
                     GM_DOLL_MSG_ALPHA, &alpha, nullptr);
}

// The character in its visible equipment with the chosen look; a full
// update fades the figure in again.
void StylistPreviewUpdate(CStylistPreview* preview, bool full)
{
    const uint32_t doll = FrameGetChild(preview->m_frameId, STYLIST_PREVIEW_CHILD_DOLL);
    uint32_t items[ITEM_EQUIP_SLOTS];
    DyeGetVisibleEquipment(items);
    if (!preview->m_headItems)
        for (uint8_t type : STYLIST_HEAD_ITEM_TYPES) {
            const uint32_t slot = ItemTypeGetEquipSlot(type);
            // A type without an equipment slot may give a number outside the array, so it is
            // checked before the write.
            if (slot < ITEM_EQUIP_SLOTS)
                items[slot] = 0;
        }
    // Every slot is sent, empty ones included, so that an item taken off since the last update, or
    // a hidden head item, leaves the doll too. The slot number travels by value in the last
    // argument.
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        GmDollEquip rec{items[slot], 0, 0};
        FrameSendMessage(doll, GM_DOLL_MSG_EQUIP, &rec, reinterpret_cast<void*>(uintptr_t(slot)));
    }
    uint32_t word = StylistPreviewWord(*preview);
    FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, &word, nullptr);
    if (!full)
        return;
    // The fade begins again from nothing. The running timer is killed before a new one is set, so
    // that several changes in a row leave a single timer and the figure does not fade in faster
    // than intended.
    preview->m_progress = 0;
    StylistPreviewAlpha(*preview);
    FrameKillTimer(preview->m_frameId, STYLIST_PREVIEW_TIMER);
    FrameSetTimer(preview->m_frameId, STYLIST_PREVIEW_TIMER, STYLIST_PREVIEW_STEP);
}

void StylistPreviewCreate(CStylistPreview* preview)
{
    const uint32_t doll = FrameCreate(preview->m_frameId, DOLL_STYLE_BACKGROUND,
                                      STYLIST_PREVIEW_CHILD_DOLL, GmDollProc, nullptr, u"Doll");
    GmDollSetPin(doll, "stylist preview");
    const GmDollColor tint{0x80, 0x80, 0x80, 0xFF};
    FrameSendMessage(doll, GM_DOLL_MSG_BACK_COLOR, const_cast<GmDollColor*>(&tint),
                     reinterpret_cast<void*>(1));
    GmDollRotate rotate{1, 1, STYLIST_PREVIEW_VIEW};
    FrameSendMessage(doll, GM_DOLL_MSG_ROTATE, &rotate, nullptr);
    GmDollViewRequest view{STYLIST_PREVIEW_VIEW, 1};
    FrameSendMessage(doll, GM_DOLL_MSG_VIEW, &view, nullptr);
    // Equipment changes are subscribed to here and arrive in StylistPreviewAnimProc, which dresses
    // the doll afresh. The first update comes last, as it needs the doll to exist.
    FrameRegisterMessage(preview->m_frameId, ITEM_UI_MSG_ITEM_EQUIPPED);
    FrameRegisterMessage(preview->m_frameId, ITEM_UI_MSG_ITEM_UNEQUIPPED);
    StylistPreviewUpdate(preview, true);
}

} // namespace

void CStylistPreview::OnCreate(void* msg)
{
    const auto* current = FrameCreateParam<uint32_t>(msg);
    // The word is copied, so a later change to the creator's variable does not reach the preview.
    // Without a parameter it shows the logged-in character's own appearance.
    m_current = current ? *current : DyeGetPlayerAppearance();
    StylistPreviewCreate(this);
}

void CStylistPreview::OnDestroy()
{
    FrameKillTimer(m_frameId, STYLIST_PREVIEW_TIMER);
}

void CStylistPreview::OnTimer(void* msg)
{
    if (static_cast<const FrameTimerRec*>(msg)->timerId != STYLIST_PREVIEW_TIMER)
        return;
    m_progress += static_cast<const FrameTimerRec*>(msg)->elapsed;
    // The opacity is sent before the end is tested, so the last tick still sets it to exactly 1
    // and the timer stops with the figure fully visible.
    StylistPreviewAlpha(*this);
    if (m_progress >= STYLIST_PREVIEW_FADE)
        FrameKillTimer(m_frameId, STYLIST_PREVIEW_TIMER);
    KeepFromBase();
}

void CStylistPreview::OnSize(void* msg)
{
    FrameSetRect(FrameGetChild(m_frameId, STYLIST_PREVIEW_CHILD_DOLL), FramePoint{0, 0},
                 FrameRectChangedSize(msg));
}

int32_t StylistPreviewAnimProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CStylistPreview>(hdr, msg, out);
    auto* preview = UiCtlInstanceOf<CStylistPreview>(hdr);
    const uint32_t value = uint32_t(uintptr_t(msg));
    StylistValues& v = preview->m_values;
    // Cases that break fall through to a full update with a fade; those that return have either
    // updated already or changed nothing.
    switch (hdr->msgId) {
        case STYLIST_PREVIEW_MSG_FACE:
            v.face = value;
            break;
        case STYLIST_PREVIEW_MSG_GENDER:
            preview->m_flip = value != 0;
            break;
        case STYLIST_PREVIEW_MSG_HAIR_COLOR:
            v.hairColor = value;
            break;
        case STYLIST_PREVIEW_MSG_HAIR_STYLE:
            v.hairStyle = value;
            break;
        case STYLIST_PREVIEW_MSG_SKIN_COLOR:
            v.skinColor = value;
            break;
        case STYLIST_PREVIEW_MSG_HEAD_ITEMS:
            preview->m_headItems = value != 0;
            break;
        case STYLIST_PREVIEW_MSG_HEIGHT:
            // A new height shows at once, without fading the doll in again.
            v.height = value;
            StylistPreviewUpdate(preview, false);
            return 0;
        case STYLIST_PREVIEW_MSG_GET_WORD:
            // Composed afresh from the stored values, so the answer reflects the latest messages
            // even while the figure is still fading in.
            FrameAnswerValue<uint32_t>(out, StylistPreviewWord(*preview));
            return 0;
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            break;
        default:
            return UiCtlBoundProc<CStylistPreview>(hdr, msg, out);
    }
    // Every other change of the look fades the doll in again.
    StylistPreviewUpdate(preview, true);
    return 0;
}

// ---------------------------------------------------------------- window

namespace {

// The window that owns the choice. m_values is the master copy, kept within m_limits by
// StylistSet, and the pickers, slider and preview are told of each change. m_current stays the
// look at opening and is what changes are measured against; the flip is kept apart from it.
class CStylist : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    uint32_t m_current = 0; // the character's word
    // Starting out of range makes the first StylistSet see a changed height, so the slider and the
    // preview receive it even when the character's height is 0.
    StylistValues m_values{~0u, ~0u, ~0u, ~0u, ~0u};
    StylistValues m_limits{};
    bool m_flip = false;
};

uint32_t StylistChild(const CStylist& stylist, uint32_t code)
{
    return FrameGetChild(stylist.m_frameId, code);
}

// A frame of 0, as when the child does not exist, is skipped. The value is packed into the message
// pointer, which is how the picker and preview procedures read it.
void StylistSend(uint32_t frame, uint32_t msgId, uint32_t value)
{
    if (frame)
        FrameSendMessage(frame, msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// The sex being shown, after the flip, as opposed to the one in m_current. Limits, icons and
// random picks depend on it, so m_flip must be set before any of them is worked out.
uint32_t StylistSex(const CStylist& stylist)
{
    const uint32_t sex = StylistField(stylist.m_current, CHAR_APPEARANCE_SEX) & 1;
    return stylist.m_flip ? 1 - sex : sex;
}

uint32_t StylistProfession(const CStylist& stylist)
{
    return StylistField(stylist.m_current, CHAR_APPEARANCE_PROFESSION);
}

// Needed whenever the sex shown changes, since the number of faces and hair styles depends on it.
// It does not touch m_values, so a StylistSet must follow to bring them within the new limits.
void StylistUpdateLimits(CStylist* stylist)
{
    stylist->m_limits = StylistGetLimits(StylistProfession(*stylist), StylistSex(*stylist));
    // The icons take their other fields from the character's own look, not from the choices made
    // so far; just the sex follows the gender box.
    const uint32_t base =
        StylistSetField(stylist->m_current, CHAR_APPEARANCE_SEX, StylistSex(*stylist));
    const struct
    {
        uint32_t code, highest;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE, stylist->m_limits.hairStyle},
                   {STYLIST_CHILD_HAIR_COLOR, stylist->m_limits.hairColor},
                   {STYLIST_CHILD_FACE, stylist->m_limits.face},
                   {STYLIST_CHILD_SKIN_COLOR, stylist->m_limits.skinColor}};
    for (const auto& p : pickers) {
        StylistSend(StylistChild(*stylist, p.code), STYLIST_PICKER_MSG_HIGHEST, p.highest);
        // Sent after the highest index because a picker with an unchanged count ignores that
        // message; the base is then what redraws its icons for the other sex.
        StylistSend(StylistChild(*stylist, p.code), STYLIST_PICKER_MSG_BASE, base);
    }
}

// The one way by which choices change: it clamps the wanted values, stores them and tells the
// preview and the pickers. The wanted values may be m_values itself, as after a gender change;
// that works because each field is read before it is overwritten.
void StylistSet(CStylist* stylist, const StylistValues& wanted)
{
    StylistValues& v = stylist->m_values;
    const StylistValues& l = stylist->m_limits;
    v.face = StylistClamp(wanted.face, l.face);
    v.hairColor = StylistClamp(wanted.hairColor, l.hairColor);
    v.hairStyle = StylistClamp(wanted.hairStyle, l.hairStyle);
    v.skinColor = StylistClamp(wanted.skinColor, l.skinColor);
    const uint32_t height = StylistClamp(wanted.height, l.height);
    const uint32_t preview = StylistChild(*stylist, STYLIST_CHILD_PREVIEW);
    if (height != v.height) {
        // Stored before the slider is moved. If moving it brings a change notice back, the height
        // then compares equal and the exchange ends there.
        v.height = height;
        StylistSend(preview, STYLIST_PREVIEW_MSG_HEIGHT, height);
        if (const uint32_t slider = StylistChild(*stylist, STYLIST_CHILD_SIZE))
            CtlSliderSetValue(slider, int32_t(height));
    }
    StylistSend(preview, STYLIST_PREVIEW_MSG_FACE, v.face);
    StylistSend(preview, STYLIST_PREVIEW_MSG_HAIR_COLOR, v.hairColor);
    StylistSend(preview, STYLIST_PREVIEW_MSG_HAIR_STYLE, v.hairStyle);
    StylistSend(preview, STYLIST_PREVIEW_MSG_SKIN_COLOR, v.skinColor);
    // The pickers are told after clamping, so their mark shows the value really kept, for example
    // option 0 after a step past the end.
    StylistSend(StylistChild(*stylist, STYLIST_CHILD_FACE), STYLIST_PICKER_MSG_SELECT, v.face);
    StylistSend(StylistChild(*stylist, STYLIST_CHILD_HAIR_COLOR), STYLIST_PICKER_MSG_SELECT,
                v.hairColor);
    StylistSend(StylistChild(*stylist, STYLIST_CHILD_HAIR_STYLE), STYLIST_PICKER_MSG_SELECT,
                v.hairStyle);
    StylistSend(StylistChild(*stylist, STYLIST_CHILD_SKIN_COLOR), STYLIST_PICKER_MSG_SELECT,
                v.skinColor);
}

// Splits a word into the values the window works with. The order follows the members of
// StylistValues, and the height is turned back from its stored form: stored 0 is 8, stored 7 is 15
// and stored 8 is 0.
StylistValues StylistCurrentValues(uint32_t word)
{
    return StylistValues{StylistField(word, CHAR_APPEARANCE_FACE),
                         StylistField(word, CHAR_APPEARANCE_HAIR_COLOR),
                         StylistField(word, CHAR_APPEARANCE_HAIR_STYLE),
                         StylistField(word, CHAR_APPEARANCE_SKIN_COLOR),
                         (StylistField(word, CHAR_APPEARANCE_BODY_SCALE) + STYLIST_HEIGHT_BIAS) & 15};
}

void StylistUpdateApply(const CStylist& stylist)
{
    const StylistValues now = StylistCurrentValues(stylist.m_current);
    const StylistValues& v = stylist.m_values;
    // Apply is enabled just while the choice differs from the look at opening, so going back to
    // the old values by hand disables it again. The flip counts as a change by itself.
    const bool changed = stylist.m_flip || v.face != now.face || v.hairColor != now.hairColor ||
                         v.hairStyle != now.hairStyle || v.skinColor != now.skinColor ||
                         v.height != now.height;
    FrameEnable(StylistChild(stylist, STYLIST_CHILD_APPLY), changed);
}

void StylistCreate(CStylist* stylist)
{
    const uint32_t frame = stylist->m_frameId;
    // Read before any child is made, since the preview is given this word as its create parameter
    // and the limits are worked out from it.
    stylist->m_current = DyeGetPlayerAppearance();
    GmAppearButton(frame, STYLIST_CHILD_APPLY, STYLIST_TEXT_APPLY, u"Apply");
    GmAppearButton(frame, STYLIST_CHILD_CANCEL, UI_TEXT_CANCEL, u"Cancel");
    GmAppearButton(frame, STYLIST_CHILD_RANDOM, UI_TEXT_RANDOM, u"Random");
    for (const auto& label : STYLIST_LABELS) {
        const uint32_t text = FrameCreate(frame, 0, label[0], CtlTextProc, nullptr, nullptr);
        CtlTextSetCoded(text, TextEncodeId(label[1]));
    }
    GmAppearButton(frame, STYLIST_CHILD_GENDER, STYLIST_TEXT_GENDER, u"CheckboxGender",
                   STYLIST_CHECK_STYLES);
    GmAppearButton(frame, STYLIST_CHILD_HELM, STYLIST_TEXT_HELM, u"CheckboxHelm",
                   STYLIST_CHECK_STYLES);
    const struct
    {
        uint32_t code, field;
        const char16_t* name;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE, CHAR_APPEARANCE_HAIR_STYLE, u"HairStylePicker"},
                   {STYLIST_CHILD_HAIR_COLOR, CHAR_APPEARANCE_HAIR_COLOR, u"HairColorPicker"},
                   {STYLIST_CHILD_FACE, CHAR_APPEARANCE_FACE, u"FacePicker"},
                   {STYLIST_CHILD_SKIN_COLOR, CHAR_APPEARANCE_SKIN_COLOR, u"SkinColorPicker"}};
    // Each picker learns its field at birth, before StylistUpdateLimits below makes it build icons
    // that depend on it.
    for (const auto& p : pickers)
        StylistSend(FrameCreate(frame, 0, p.code, StylistPickerProc, nullptr, p.name),
                    STYLIST_PICKER_MSG_FIELD, p.field);
    const uint32_t slider =
        FrameCreate(frame, 0, STYLIST_CHILD_SIZE, CtlSliderProc, nullptr, u"SizeSlider");
    CtlSliderSetRange(slider, 0, int32_t(STYLIST_HEIGHT_MAX));
    const uint32_t preview = FrameCreate(frame, STYLIST_PREVIEW_STYLES, STYLIST_CHILD_PREVIEW,
                                         StylistPreviewAnimProc, &stylist->m_current, u"Preview");
    stylist->m_flip = false;
    StylistSend(preview, STYLIST_PREVIEW_MSG_GENDER, 0);
    // The limits must come before the values: m_limits starts at zero, and clamping against that
    // would throw away the character's own options.
    StylistUpdateLimits(stylist);
    StylistSet(stylist, StylistCurrentValues(stylist->m_current));
    for (const auto& p : pickers)
        StylistSend(StylistChild(*stylist, p.code), STYLIST_PICKER_MSG_REFRESH, 0);
    StylistUpdateApply(*stylist);
}

// The question before anything is sent: yes (button 6) or no (button 4).
void StylistConfirm(const CStylist& stylist)
{
    // A question still open is destroyed first, so that one dialog at most uses this child code
    // and its text fits the present state of the gender box.
    if (const uint32_t old = StylistChild(stylist, STYLIST_CHILD_CONFIRM))
        FrameDestroy(old);
    UiCtlQuestionCreate(
        stylist.m_frameId, STYLIST_CONFIRM_STYLES, STYLIST_CHILD_CONFIRM,
        TextEncodeId(stylist.m_flip ? STYLIST_TEXT_CONFIRM_SEX : STYLIST_TEXT_CONFIRM));
}

// Cases that change the choice break and reach StylistUpdateApply at the end. Those that close the
// window must return: the object is gone once its frame is destroyed, and touching it afterwards
// would read freed memory.
void StylistOnNotify(CStylist* stylist, const FrameNotifyRec& rec)
{
    switch (rec.childCode) {
        case STYLIST_CHILD_APPLY:
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            StylistConfirm(*stylist);
            return;
        case STYLIST_CHILD_CONFIRM:
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                const StylistValues& v = stylist->m_values;
                // The word is composed and sent before the frame is destroyed, as the values live
                // in the window's object.
                CharCliChangeAppearance(StylistComposeAppearance(stylist->m_current, v.hairStyle,
                                                                 v.hairColor, v.skinColor, v.face,
                                                                 v.height, stylist->m_flip));
                UiPlaySoundFile(STYLIST_SOUND_APPLY);
                FrameDestroy(stylist->m_frameId);
            }
            return;
        case STYLIST_CHILD_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(stylist->m_frameId);
            return;
        case STYLIST_CHILD_RANDOM:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                StylistSet(stylist, StylistRandom(stylist->m_values, StylistProfession(*stylist),
                                                  StylistSex(*stylist), nullptr));
            break;
        case STYLIST_CHILD_GENDER:
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            // The flag is read from the box rather than toggled, so it cannot drift from what is
            // displayed. It is stored before the limits are updated, and the values are then
            // clamped again: with a new highest hair style of 20, style 25 becomes 20 and style 21
            // becomes 0.
            stylist->m_flip = CtlBtnGetChecked(rec.childId);
            StylistSend(StylistChild(*stylist, STYLIST_CHILD_PREVIEW), STYLIST_PREVIEW_MSG_GENDER,
                        stylist->m_flip);
            StylistUpdateLimits(stylist);
            StylistSet(stylist, stylist->m_values);
            break;
        case STYLIST_CHILD_HELM:
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
                return;
            StylistSend(StylistChild(*stylist, STYLIST_CHILD_PREVIEW),
                        STYLIST_PREVIEW_MSG_HEAD_ITEMS, CtlBtnGetChecked(rec.childId));
            break;
        case STYLIST_CHILD_HAIR_STYLE:
        case STYLIST_CHILD_HAIR_COLOR:
        case STYLIST_CHILD_FACE:
        case STYLIST_CHILD_SKIN_COLOR: {
            if (rec.notifyId != STYLIST_NOTIFY_PICKED)
                return;
            // Works on a copy with one member replaced, then lets StylistSet clamp and distribute
            // it. That also sends the picker its select message, which is what moves the mark to
            // the clicked icon.
            StylistValues wanted = stylist->m_values;
            const uint32_t index = uint32_t(rec.param);
            (rec.childCode == STYLIST_CHILD_HAIR_STYLE   ? wanted.hairStyle
             : rec.childCode == STYLIST_CHILD_HAIR_COLOR ? wanted.hairColor
             : rec.childCode == STYLIST_CHILD_FACE       ? wanted.face
                                                         : wanted.skinColor) = index;
            StylistSet(stylist, wanted);
            break;
        }
        case STYLIST_CHILD_SIZE:
            // Both the moves during a drag and its end are taken, so the figure follows the
            // slider; an unchanged height is filtered out in StylistSet.
            if (rec.notifyId == CTLSLIDER_NOTIFY_CHANGED ||
                rec.notifyId == CTLSLIDER_NOTIFY_ENDED) {
                StylistValues wanted = stylist->m_values;
                wanted.height = uint32_t(CtlSliderGetValue(rec.childId));
                StylistSet(stylist, wanted);
            }
            break;
        default:
            return;
    }
    StylistUpdateApply(*stylist);
}

} // namespace

void CStylist::OnCreate(void*)
{
    StylistCreate(this);
}

void CStylist::OnSize(void* msg)
{
    // The buttons along the bottom; above them, rows from the top at
    // the left (each picker with its label, the slider, the check
    // boxes) and the preview at the right.
    const FramePoint size = FrameRectChangedSize(msg);
    // All heights derive from the font's line, kept at 1 or more so that the rows do not collapse
    // onto each other when no font height is known.
    const float line = std::max(FrameGetFontHeight(m_frameId), 1.0f);
    const float buttons = line * 2;
    const float previewWidth = std::min(STYLIST_PREVIEW_WIDTH, size.x / 2);
    // At a width of 600 the preview takes 220 and the gap 8, leaving 372 for the rows at the left.
    // In a narrow window the preview yields, to half the width.
    const float left = std::max(size.x - previewWidth - STYLIST_GAP, 0.0f);
    // The pickers share what the labels, slider and boxes leave.
    // Each picker keeps clear of its label and of the next one by
    // the selected icon's border, which stands out around it.
    const float border = STYLIST_ICON_BORDER;
    // Six lines for the five labels and the slider, one and a half for the check boxes, the button
    // row, and two borders for each of the four pickers. With a line of 16 this is 96 + 24 + 32 +
    // 32 = 184, so a height of 560 leaves 94 per picker before the cap at the icon size.
    const float fixed = line * 6 + line * 1.5f + buttons + border * 8;
    const float icons = std::clamp((size.y - fixed) / 4, 0.0f, GM_DOLL_ICON_SIZE);
    // y grows upwards: the rows start at the top edge and each step subtracts the height of the
    // next piece before placing it.
    float y = size.y;
    const uint32_t rows[][2] = {{6, STYLIST_CHILD_HAIR_STYLE},
                                {5, STYLIST_CHILD_HAIR_COLOR},
                                {9, STYLIST_CHILD_FACE},
                                {7, STYLIST_CHILD_SKIN_COLOR},
                                {8, STYLIST_CHILD_SIZE}};
    for (const auto& row : rows) {
        y -= line;
        FrameSetRect(FrameGetChild(m_frameId, row[0]), FramePoint{0, y}, FramePoint{left, line});
        const bool slider = row[1] == STYLIST_CHILD_SIZE;
        const float h = slider ? line : icons;
        y -= h + (slider ? 0 : border);
        // A picker is moved in by the border at the left and its width shortened to match, so that
        // the right edge stays at left. The slider has no such border and takes the full width.
        FrameSetRect(FrameGetChild(m_frameId, row[1]), FramePoint{slider ? 0 : border, y},
                     FramePoint{slider ? left : left - border, h});
        if (!slider)
            y -= border;
    }
    y -= line * 1.5f;
    FrameSetRect(FrameGetChild(m_frameId, STYLIST_CHILD_GENDER), FramePoint{0, y},
                 FramePoint{left / 2, line * 1.5f});
    FrameSetRect(FrameGetChild(m_frameId, STYLIST_CHILD_HELM), FramePoint{left / 2, y},
                 FramePoint{left / 2, line * 1.5f});
    // The preview starts just above the button row and takes the whole remaining height; the bound
    // at 0 covers a window lower than the buttons.
    const float previewBottom = buttons + STYLIST_GAP;
    FrameSetRect(FrameGetChild(m_frameId, STYLIST_CHILD_PREVIEW),
                 FramePoint{size.x - previewWidth, previewBottom},
                 FramePoint{previewWidth, std::max(size.y - previewBottom, 0.0f)});
    const uint32_t row[3] = {STYLIST_CHILD_RANDOM, STYLIST_CHILD_APPLY, STYLIST_CHILD_CANCEL};
    GmAppearButtonRow(m_frameId, row, 3, size.x, buttons);
}

void CStylist::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, FramePoint{std::max(rec->maxWidth, STYLIST_MIN_WIDTH),
                                       std::max(rec->maxHeight, STYLIST_MIN_HEIGHT)});
    KeepFromBase();
}

int32_t HairStyleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE || !hdr->param || !*hdr->param)
        return UiCtlBoundProc<CStylist>(hdr, msg, out);
    auto* stylist = UiCtlInstanceOf<CStylist>(hdr);
    switch (hdr->msgId) {
        case STYLIST_MSG_GET_VALUES:
            // Answers the clamped choice held by the window, not the character's present look; the
            // height is in the window's 0 to 15 form.
            FrameAnswerValue<StylistValues>(out, stylist->m_values);
            return 0;
        case STYLIST_MSG_GET_LIMITS:
            FrameAnswerValue<StylistValues>(out, stylist->m_limits);
            return 0;
        case FRAME_MSG_NOTIFY:
            // Apply and Cancel close the window (and delete its object), so
            // the notices end here rather than in an operation.
            StylistOnNotify(stylist, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CStylist>(hdr, msg, out);
    }
}
