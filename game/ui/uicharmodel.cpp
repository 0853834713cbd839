// Character lights, idle stances and the dressing of equipment slots.
#include "game/ui/uicharmodel.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlrandom.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/param/param.h"
#include "game/ui/controls/uictldlg.h"

namespace {

// One row of the fixed light table. UiCharModelAddLights reorders both colours for the graphics
// layer and scales the intensity before a light is made from it.
struct UicharmodelLight
{
    uint8_t color[3]; // red, green, blue
    float intensity;
    float direction[3];
    uint8_t secondary[3];
};

// The row count is also written out in s_charLights and in the loop of UiCharModelAddLights, so a
// new light means changing all three.
const UicharmodelLight UICHARMODEL_LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};

// Shared by every user of the character lights: the zone and its lights are made when this leaves
// 0 and released when it returns there.
unsigned s_charLightRefCount = 0;
float s_charLightFactor = 1;
HGrLightZone s_charLightZone = nullptr;
HGrLight s_charLights[2] = {};

// The graphics layer takes colours in the order blue, green, red, alpha.
void UicharmodelGrColor(const uint8_t rgb[3], uint8_t out[4])
{
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
    out[3] = 0xff;
}

// Letters of the idle stances, by the kind of item held: the first whose
// key the model has plays.
struct UicharmodelStance
{
    uint32_t kind;
    // Seven letters and five zero bytes. UiCharModelFindStance reads all 12 bytes, so every letter
    // string it is given must fill an array of this size.
    char letters[12];
};

// Kinds missing here, the empty hand's 46 among them, fall back to UICHARMODEL_STANCE_OTHER.
const UicharmodelStance UICHARMODEL_STANCES[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},
    {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"},
    {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
};
const char UICHARMODEL_STANCE_OTHER[12] = "usthbcr";

// Offsets of the letters a to z from the first stance key.
const uint8_t UICHARMODEL_LETTER_OFFSETS[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
const uint32_t UICHARMODEL_KEY_FIRST = 0x8985FC25;
const uint32_t UICHARMODEL_STANCE_FLAGS = 16;
const uint32_t UICHARMODEL_STANCE_FLAGS_VARIANT = 18;
const unsigned UICHARMODEL_HAND_MAIN = 0;
const unsigned UICHARMODEL_HAND_OFF = 1;

// Turns an unknown item into 0, so later code has to test only for 0. An empty slot skips the
// validation call.
uint32_t UicharmodelKnown(uint32_t item)
{
    return item && ItemCliValidate(item) ? item : 0;
}

uint32_t UicharmodelColor(const uint32_t* colors, unsigned slot)
{
    return colors ? colors[slot] : 0;
}

} // namespace

// A seed option of 0 counts as not given and yields a random number.
uint32_t UiCharModelSeed()
{
    const uint32_t seed = ParamGetValue(PARAM_VALUE_SEED);
    return seed ? seed : RandGet();
}

void UiCharModelAddLights()
{
    s_charLightFactor = ModelGetTextureDetail() ? 0.5f : 1.0f;
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(0);
    for (unsigned i = 0; i < 2; ++i) {
        const UicharmodelLight& l = UICHARMODEL_LIGHTS[i];
        uint8_t color[4], secondary[4];
        UicharmodelGrColor(l.color, color);
        UicharmodelGrColor(l.secondary, secondary);
        // With texture detail on, the factor is 0.5, so the first light gets 0.347 * 0.5 = 0.1735.
        s_charLights[i] = GrLightZoneCreateLight(s_charLightZone, GR_LIGHT_DIRECTIONAL, color,
                                                 l.intensity * s_charLightFactor);
        GrLightSetSecondaryColor(s_charLights[i], secondary, s_charLightFactor);
        GrLightSetDirection(s_charLights[i], GrVec3{l.direction[0], l.direction[1], l.direction[2]},
                            false);
    }
}

void UiCharModelReleaseLights()
{
    // Checked before the decrement because the count is unsigned: 0 would wrap to a huge value
    // instead of reaching 0.
    ASSERT_MSG(s_charLightRefCount, "s_charLightRefCount");
    if (--s_charLightRefCount)
        return;
    // The lights go first, then the zone they were created in.
    for (HGrLight& light : s_charLights)
        UiCtlRelease(&light);
    UiCtlRelease(&s_charLightZone);
}

unsigned UiCharModelGetLightRefs()
{
    return s_charLightRefCount;
}

void UiCharModelApplyLights(unsigned count, const HGrModel* models)
{
    ASSERT_MSG(s_charLightZone, "s_charLightZone");
    ASSERT_MSG(count && models, "count && models");
    GrModelSetLightZone(count, models, s_charLightZone);
}

// The key is the base plus the letter's offset: 's' has offset 17, giving 0x8985FC25 + 17 =
// 0x8985FC36.
uint32_t UiCharModelStanceKey(uint8_t letter)
{
    if (letter < 'a' || letter > 'z')
        return UI_CHARMODEL_KEY_NONE;
    return UICHARMODEL_KEY_FIRST + UICHARMODEL_LETTER_OFFSETS[letter - 'a'];
}

// The result points into a static table, so it stays valid and must not be freed.
const char* UiCharModelStanceLetters(uint32_t itemKind)
{
    for (const UicharmodelStance& stance : UICHARMODEL_STANCES) {
        if (stance.kind == itemKind)
            return stance.letters;
    }
    return UICHARMODEL_STANCE_OTHER;
}

// Letter order is preference order. For kind 6, "phbuscr", a model that has only the keys of 'b'
// and 'u' gets the sequence of 'b'.
uint32_t UiCharModelFindStance(HModel model, uint32_t item)
{
    ASSERT_MSG(model, "model");
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    // An item without client data is treated like an empty hand.
    const char* letters = UiCharModelStanceLetters(data ? data->type : UI_CHARMODEL_KIND_NONE);
    uint32_t index = 0;
    // Every byte of the 12-byte slot is asked in order, the padding too.
    for (unsigned i = 0; i < 12; ++i) {
        uint32_t count = 0, first = 0;
        // A zero padding byte becomes UI_CHARMODEL_KEY_NONE here, so it is looked up like any
        // other key.
        ModelGetSequences(model, UiCharModelStanceKey(uint8_t(letters[i])), &count, &first);
        if (count) {
            index = first;
            break;
        }
    }
    return index;
}

void UiCharModelSetStance(HModel model, uint32_t item, bool variant)
{
    ASSERT_MSG(model, "model");
    ModelStartSequenceIndex(model, UiCharModelFindStance(model, item),
                            variant ? UICHARMODEL_STANCE_FLAGS_VARIANT : UICHARMODEL_STANCE_FLAGS);
}

// Hidden slots are emptied and slots above the hands are set alone; neither touches the stance.
// Either hand slot sets both hands from items, so the entries of both must be current whichever
// one is passed. The items array itself is never changed.
void UiCharModelSetEquipment(HComposite composite, HModel model, const uint32_t* items,
                             const uint32_t* colors, unsigned slot, uint32_t flags)
{
    ASSERT(composite && items);
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    const bool hidden = (slot == 4 && (flags & UI_CHARMODEL_HIDE_SLOT4)) ||
                        (slot == 7 && (flags & UI_CHARMODEL_HIDE_SLOT7)) ||
                        (slot == 8 && (flags & UI_CHARMODEL_HIDE_SLOT8));
    if (hidden) {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return;
    }
    if (slot > UICHARMODEL_HAND_OFF) {
        CompositeSetSlotItem(composite, slot, UicharmodelKnown(items[slot]),
                             UicharmodelColor(colors, slot));
        return;
    }
    // The hands are set together: a two-handed weapon empties the off hand.
    const bool variant = (flags & UI_CHARMODEL_STANCE_VARIANT) != 0;
    const uint32_t main = UicharmodelKnown(items[UICHARMODEL_HAND_MAIN]);
    const uint32_t off = UicharmodelKnown(items[UICHARMODEL_HAND_OFF]);
    const ItemCliData* mainData = main ? ItemCliGetData(main) : nullptr;
    uint32_t stanceItem;
    // The off hand is cleared before the two-handed weapon goes in, whatever items holds for it,
    // and the weapon alone decides the stance.
    if (mainData && (mainData->flags & ITEM_FLAG_TWO_HANDED)) {
        CompositeSetSlotItem(composite, UICHARMODEL_HAND_OFF, 0, 0);
        CompositeSetSlotItem(composite, UICHARMODEL_HAND_MAIN, main,
                             UicharmodelColor(colors, UICHARMODEL_HAND_MAIN));
        stanceItem = main;
    } else {
        CompositeSetSlotItem(composite, UICHARMODEL_HAND_OFF, off,
                             UicharmodelColor(colors, UICHARMODEL_HAND_OFF));
        CompositeSetSlotItem(composite, UICHARMODEL_HAND_MAIN, main,
                             UicharmodelColor(colors, UICHARMODEL_HAND_MAIN));
        // The main hand's item decides the stance, with one exception: when slot is the off hand
        // and the main hand is empty, the off hand's item does. With main 0 and an off-hand item,
        // slot 0 gives the empty-hand stance and slot 1 the off-hand item's.
        stanceItem = slot == UICHARMODEL_HAND_MAIN ? main : off;
        if (slot == UICHARMODEL_HAND_OFF && main)
            stanceItem = main;
    }
    // A null model is allowed: the composite is still dressed, and just the stance is skipped.
    if (model)
        UiCharModelSetStance(model, stanceItem, variant);
}
