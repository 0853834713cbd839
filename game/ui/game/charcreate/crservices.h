// What character creation needs of other modules, gathered in one table so
// that tests can stand in for the servers and the clock: the time in
// milliseconds, the profession and colour requests of the game connection,
// the creation request, the number of looks a face or hair-style picker
// offers and the random numbers of the random looks. The defaults call the
// real modules.
#pragma once

#include <cstdint>

struct CrServices
{
    // The clock that spaces the requests (milliseconds).
    uint32_t (*now)();
    // Game message 94 {chapter (0 for a PvP character), profession}.
    void (*sendProfession)(uint32_t chapter, uint32_t profession);
    // Game message 130 {equipment slot, colour}.
    void (*sendSlotColor)(uint32_t equipSlot, uint32_t color);
    // Game message 0x89 {name, appearance word, second word}.
    void (*sendCreate)(const char16_t* name, uint32_t appearance, uint32_t second);
    // The number of looks of a composite choice kind: 10/11 faces of sex 1/0,
    // 12/13 hair styles of sex 1/0.
    unsigned (*choiceCount)(unsigned kind, unsigned race, unsigned profession);
    // A random 32-bit number.
    uint32_t (*random)();
    // The equipment slot of an item (9: not equipped) and the item the own
    // inventory shows in an equipment slot (0: none or no inventory).
    uint32_t (*itemEquipSlot)(uint32_t item);
    uint32_t (*equippedItem)(unsigned equipSlot);
    // The log-in server's play request for the new character; its result
    // comes back as the log-in server's event 35.
    void (*playCharacter)(const char16_t* name);
};

// Composite choice kinds.
const unsigned CR_CHOICE_FACE_SEX1 = 10;
const unsigned CR_CHOICE_FACE_SEX0 = 11;
const unsigned CR_CHOICE_HAIR_SEX1 = 12;
const unsigned CR_CHOICE_HAIR_SEX0 = 13;

// The table in use.
const CrServices& CrGetServices();
// Replaces the table (null: the defaults again).
void CrSetServices(const CrServices* services);
// The default table.
const CrServices& CrDefaultServices();
// Seeds the default table's random numbers for a new creation: from the
// -seed option when given (a scripted run's looks are the same every run),
// else from the run's random numbers.
void CrSeedRandom();
