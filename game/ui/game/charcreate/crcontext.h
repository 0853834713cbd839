// The creation context: every choice of the character being made (chapter,
// profession, sex, looks per race, sex and profession, equipment colours,
// name validity) and the only place that talks to the game server for it.
// Profession and colour requests are spaced out (50 ms and 500 ms), at most
// one is in flight, changes made meanwhile are remembered and coalesced, and
// every change is broadcast as a creation event to the creation frame and
// its pages.
#pragma once

#include "game/const/const.h"
#include "game/const/programmer/constchar.h"

#include <cstdint>

// Creation states; CR_STATES also stands for none.
enum : uint32_t
{
    CREATE_STATE_CHAPTER = 0,
    CREATE_STATE_PROFESSION = 1,
    CREATE_STATE_SEX = 2,
    CREATE_STATE_APPEARANCE = 3,
    CREATE_STATE_BODY = 4,
    CREATE_STATE_NAME = 5,
    CR_STATES = 6,
};

// Creation events (UI messages of the store's range, which is never active
// while a character is made).
const uint32_t CR_EVENT_APPEARANCE = 0x20000000; // msg: the property (by value)
const uint32_t CR_EVENT_SEX = 0x20000001;        // none
const uint32_t CR_EVENT_CHAPTER = 0x20000002;    // msg: the chapter (by value)
const uint32_t CR_EVENT_READY = 0x20000003;      // none
const uint32_t CR_EVENT_SLOT = 0x20000004;       // msg: the creation slot (by value)
const uint32_t CR_EVENT_FLAGS = 0x20000005;      // none
const uint32_t CR_EVENT_PROFESSION = 0x20000006; // none
const uint32_t CR_EVENT_STATE = 0x20000008;      // none

// Creation slots.
const unsigned EQUIPMENT_SLOTS = 9;
const unsigned CR_DYE_SLOTS = 5; // head, torso, legs, hands, feet
const unsigned CR_APPEARANCE_TABLE = 66;
const uint32_t CR_PROFESSIONS = CHAR_PROFESSIONS - 1; // professions 1 on (0 is none)
const uint32_t CR_PROFESSION_NONE = 11;
const uint32_t CR_CHAPTERS = 3;

// Display flags.
const uint32_t CR_FLAG_SHOW_HEAD = 0x1;
const uint32_t CR_FLAG_PVP = 0x2;

// Request spacing (milliseconds).
const uint32_t CR_PROFESSION_SPACING_MS = 50;
const uint32_t CR_SLOT_SPACING_MS = 500;

// Preference flags the context sets.
const unsigned CR_PREF_FLAG_CREATING = 13;
const unsigned CR_PREF_FLAG_PVP = 14;
const unsigned CR_PREF_FLAG_15 = 15;
const unsigned CR_PREF_FLAG_16 = 16;

class CrContext
{
  public:
    explicit CrContext(uint32_t modelFrame);

    // Queries.
    uint32_t GetState() const { return m_state; }
    uint32_t GetChapter() const { return m_chapter; }
    uint32_t GetProfession() const { return m_profession; }
    uint32_t GetSex() const { return m_sex; }
    uint32_t GetRace() const { return m_race; }
    uint32_t GetAppearance() const;
    uint32_t GetAppearanceBySex(uint32_t sex) const;
    uint32_t GetAppearanceProperty(unsigned property) const;
    uint32_t GetModelFrame() const { return m_modelFrame; }
    uint32_t GetSlotColor(unsigned slot) const;
    uint32_t GetSlotItem(unsigned slot) const;
    bool IsSlotBusy(unsigned slot) const;
    bool TestFlags(uint32_t mask) const { return (m_flags & mask) != 0; }
    bool IsPvp() const { return TestFlags(CR_FLAG_PVP); }
    bool IsReady() const;
    bool IsProfessionAvailable(uint32_t profession) const;
    bool IsCreateSent() const { return m_createSent; }
    bool IsRequestPending() const { return m_netRequestPending; }

    // Changes.
    void SetState(uint32_t state);
    void SetPve();
    void SetPvp();
    void SetChapter(uint32_t chapter);
    void SetSex(uint32_t sex);
    void SetAppearanceProperty(unsigned property, uint32_t index);
    void RequestProfession(uint32_t profession);
    void SetSlotColor(unsigned slot, uint32_t color);
    void SetNameValid(bool valid);
    void SetFlags(uint32_t mask);
    void ClearFlags(uint32_t mask);
    void SetCreateSent();

    // Server reports, handed on by the creation frame, and the per-frame tick.
    void OnProfessionChanged(uint32_t profession);
    void OnItemAdded(uint32_t item);
    void OnItemRemoved(uint32_t item);
    void OnTick();

  private:
    unsigned TableIndex(uint32_t race, uint32_t sex, uint32_t profession) const;
    uint32_t& CurrentWord();
    void SetMode(bool pvp);
    void SendProfession(uint32_t profession);
    void RequestSlot(unsigned slot);
    void SendSlot(unsigned slot);
    void BeginNetRequest();
    void EndNetRequest();
    void SetProfessionMusic() const;
    // Broadcasts the readiness when it differs from the last broadcast.
    void UpdateReady();

    uint32_t m_appearance[CR_APPEARANCE_TABLE];
    bool m_nameValid = false;
    bool m_createSent = false;
    bool m_netRequestPending = false;
    uint32_t m_flags = 0;
    uint32_t m_race = 0;
    uint32_t m_modelFrame = 0;
    uint32_t m_sex = 0;
    uint32_t m_state = CR_STATES;
    uint32_t m_slotItems[EQUIPMENT_SLOTS] = {};
    uint32_t m_slotColors[EQUIPMENT_SLOTS] = {};
    uint32_t m_slotsInFlight = 0;
    uint32_t m_slotsDeferred = 0;
    uint32_t m_slotTime = 0;
    uint32_t m_chapter = 0;
    uint32_t m_profession = 1;
    uint32_t m_professionTime = 0;
    uint32_t m_deferredProfession = CR_PROFESSION_NONE;
    bool m_lastReady = false;
};

// The equipment slot a creation slot stands for (ITEM_EQUIP_SLOT_NONE: none).
unsigned CrSlotGetEquipSlot(unsigned slot);
// The item the own inventory shows in the creation slot's equipment slot, 0
// when there is none, the slot maps to none or there is no inventory yet.
uint32_t CrSlotGetEquippedItem(unsigned slot);

// Looks: the stored value of a picker's choice index and back, the number of
// choices, and a random look of a race, profession and sex (0 when one of the
// lists is empty).
uint32_t CrAppearanceIndexToValue(unsigned property, uint32_t index, uint32_t race, uint32_t sex,
                                  uint32_t profession);
uint32_t CrAppearanceValueToIndex(unsigned property, uint32_t value, uint32_t race, uint32_t sex,
                                  uint32_t profession);
uint32_t CrAppearanceValueCount(uint32_t race, uint32_t sex, uint32_t profession,
                                unsigned property);
uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex);

// The starter colours (colour ids in picker order) and a random one.
const unsigned CR_STARTER_COLORS = 8;
uint32_t CrStarterColor(unsigned index);
// The swatch index of a colour id, CR_STARTER_COLORS when it is none.
unsigned CrStarterColorIndex(uint32_t color);
uint32_t CrItemColorRandom();
