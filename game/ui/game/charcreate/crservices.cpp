// The services of character creation and their defaults.
#include "game/ui/game/charcreate/crservices.h"

#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtltime.h"
#include "game/char/cli/charmsg.h"
#include "game/const/programmer/constchar.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missionmsg.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uicharmodel.h"

namespace {

void CrservicesSendProfession(uint32_t chapter, uint32_t profession)
{
    CharMsgSend5e(chapter, profession);
}

void CrservicesSendSlotColor(uint32_t equipSlot, uint32_t color)
{
    ItemCliSetSlotColor(equipSlot, color);
}

// The two words go out as eight bytes, low byte first: value[0] to value[3] from appearance,
// value[4] to value[7] from second. An appearance of 0x11223344 becomes 44 33 22 11, whatever the
// byte order of the machine.
void CrservicesSendCreate(const char16_t* name, uint32_t appearance, uint32_t second)
{
    uint8_t value[8];
    for (unsigned i = 0; i < 4; ++i) {
        value[i] = uint8_t(appearance >> (8 * i));
        value[4 + i] = uint8_t(second >> (8 * i));
    }
    MissionCliCharCreateSend(name, value);
}

// The composite data holds one look per picker entry, so the pickers' limits
// are the counts of the composite's choices.
unsigned CrservicesChoiceCount(unsigned kind, unsigned race, unsigned profession)
{
    // Race and profession are checked before the lookup, so a profession of 0 gets 0 looks, as
    // does an unknown kind.
    if (race >= CHAR_APPEARANCE_RACES || profession < 1 || profession > 10)
        return 0;
    switch (kind) {
        case CR_CHOICE_FACE_SEX0:
        case CR_CHOICE_FACE_SEX1:
            return ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, race, profession,
                                               kind == CR_CHOICE_FACE_SEX1);
        case CR_CHOICE_HAIR_SEX0:
        case CR_CHOICE_HAIR_SEX1:
            return ConstCharGetAppearanceLimit(CHAR_APPEARANCE_HAIR_STYLE, race, profession,
                                               kind == CR_CHOICE_HAIR_SEX1);
        default:
            return 0;
    }
}

uint32_t CrservicesEquippedItem(unsigned equipSlot)
{
    const uint32_t inventory = ItemCliGetInventoryId();
    if (!inventory)
        return 0;
    bool visible = false;
    const uint32_t item = ItemCliGetEquipped(inventory, equipSlot, &visible);
    // An item that is equipped but not visible counts as an empty slot.
    return visible ? item : 0;
}

RandLcg s_crRandom;

uint32_t CrservicesRandom()
{
    return RandLcgGet(&s_crRandom);
}

// The entries fill CrServices by position, so they must keep the order of its fields. TimeGetMs
// and CrservicesRandom fit the same pointer type: swapped, they would still compile.
const CrServices s_crDefaults = {
    TimeGetMs,
    CrservicesSendProfession,
    CrservicesSendSlotColor,
    CrservicesSendCreate,
    CrservicesChoiceCount,
    CrservicesRandom,
    ItemCliGetEquipSlot,
    CrservicesEquippedItem,
    GcApiCharacterPlay,
};

const CrServices* s_crServices = &s_crDefaults;

} // namespace

const CrServices& CrGetServices()
{
    return *s_crServices;
}

void CrSetServices(const CrServices* services)
{
    // Only the pointer is kept, so a replacement table must outlive its use. Null restores the
    // defaults, which lets CrGetServices dereference without a test.
    s_crServices = services ? services : &s_crDefaults;
}

const CrServices& CrDefaultServices()
{
    return s_crDefaults;
}

void CrSeedRandom()
{
    // Seeds s_crRandom alone; a replacement table with its own random function is not affected.
    RandLcgSeed(&s_crRandom, UiCharModelSeed());
}
