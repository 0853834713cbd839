// The creation context.
#include "game/ui/game/charcreate/crcontext.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frame.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constcolor.h"
#include "game/item/itemcliinv.h"
#include "game/pref/pref.h"
#include "game/ui/game/charcreate/crservices.h"
#include "game/ui/uiicon.h"

namespace {

// Creation slot → equipment slot.
const unsigned s_crEquipSlot[EQUIPMENT_SLOTS] = {
    4, 2, 3, 6, 5, 0, 1, ITEM_EQUIP_SLOT_NONE, ITEM_EQUIP_SLOT_NONE};
// The starter dye colours in picker order.
const uint32_t s_crStarterColors[CR_STARTER_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};
// The music state 4 takes while a profession is looked at, by profession 1
// to 10.
const int32_t CRCONTEXT_MUSIC_STATE = 4;
const int32_t s_crProfessionMusic[CR_PROFESSIONS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The colour lists' flag tables end here.
const unsigned CRCONTEXT_HAIR_FLAGS = 243;
const unsigned CRCONTEXT_SKIN_FLAGS = 161;

uint32_t CrcontextNow()
{
    return CrGetServices().now();
}

// The value travels in the message pointer itself, so receivers must read it as a number and never
// follow it.
void CrcontextBroadcast(uint32_t id, uintptr_t value = 0)
{
    FrameBroadcastMessage(id, reinterpret_cast<void*>(value), nullptr);
}

bool CrcontextProfessionValid(uint32_t profession)
{
    return profession >= 1 && profession <= CR_PROFESSIONS;
}

// Encoding all ones gives the mask of the property's field. The field is cleared with it and the
// new value put in, so the other properties in the word stay as they were. This relies on the
// encoder cutting a value to its field.
uint32_t CrcontextReplace(uint32_t word, unsigned property, uint32_t value)
{
    return (word & ~CharCliAppearanceEncode(property, ~0u)) |
           CharCliAppearanceEncode(property, value);
}

// The face counts of races 0 to `race` - 1.
uint32_t CrcontextFaceBase(uint32_t race, uint32_t sex, uint32_t profession)
{
    uint32_t base = 0;
    for (uint32_t r = 0; r < race && r < CHAR_APPEARANCE_RACES; ++r)
        base += ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, r, profession, sex);
    return base;
}

// One of the colour list's indexes whose flags allow a random choice.
bool CrcontextPickColor(const uint8_t* list, unsigned count, unsigned flagCount,
                        uint32_t (*flags)(unsigned), uint32_t* index)
{
    if (!list || !count)
        return false;
    unsigned kept[256];
    unsigned n = 0;
    // The loop stops at the end of the list, of the flag table or of the buffer, whichever comes
    // first; an index past the flag table is therefore never drawn.
    for (unsigned i = 0; i < count && i < flagCount && n < 256; ++i) {
        if (flags(i) & 1)
            kept[n++] = i;
    }
    // With no index allowed there is nothing to draw from, and the remainder below would divide by
    // zero.
    if (!n)
        return false;
    *index = kept[CrGetServices().random() % n];
    return true;
}

} // namespace

//============================================================================
// Slots, colours and looks
//============================================================================

unsigned CrSlotGetEquipSlot(unsigned slot)
{
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return s_crEquipSlot[slot];
}

uint32_t CrSlotGetEquippedItem(unsigned slot)
{
    const unsigned equip = CrSlotGetEquipSlot(slot);
    if (equip == ITEM_EQUIP_SLOT_NONE)
        return 0;
    // Asks for what is equipped now, unlike CrContext::GetSlotItem, which answers from the ids
    // noted as items came and went.
    return CrGetServices().equippedItem(equip);
}

uint32_t CrStarterColor(unsigned index)
{
    // 0 stands for "no such colour"; it is not in the list, so CrStarterColorIndex does not find
    // it either.
    return index < CR_STARTER_COLORS ? s_crStarterColors[index] : 0;
}

unsigned CrStarterColorIndex(uint32_t color)
{
    for (unsigned i = 0; i < CR_STARTER_COLORS; ++i) {
        if (s_crStarterColors[i] == color)
            return i;
    }
    // The count serves as "not found", so callers must compare with it before using the result as
    // an index.
    return CR_STARTER_COLORS;
}

uint32_t CrItemColorRandom()
{
    return s_crStarterColors[CrGetServices().random() % CR_STARTER_COLORS];
}

// Pickers count choices from 0, while the appearance word stores values that depend on race, sex
// and profession. An argument out of range gives the index back unchanged instead of reading a
// table with it.
uint32_t CrAppearanceIndexToValue(unsigned property, uint32_t index, uint32_t race, uint32_t sex,
                                  uint32_t profession)
{
    if (race >= CHAR_APPEARANCE_RACES || !CrcontextProfessionValid(profession) || sex > 1)
        return index;
    switch (property) {
        case CHAR_APPEARANCE_FACE:
            return index + CrcontextFaceBase(race, sex, profession);
        case CHAR_APPEARANCE_HAIR_STYLE:
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_SKIN_COLOR:
            // Race 0's lists store the index itself; an index past a list
            // keeps its own value rather than reading past the list.
            if (!race || index >= ConstCharGetAppearanceLimit(property, race, profession, sex))
                return index;
            if (property == CHAR_APPEARANCE_HAIR_STYLE)
                return ConstCharEncodeHairStyle(index, race, profession, sex);
            if (property == CHAR_APPEARANCE_HAIR_COLOR)
                return ConstCharEncodeHairColor(index, race, profession);
            return ConstCharEncodeSkinColor(index, race, profession);
        default:
            return index;
    }
}

// The reverse of CrAppearanceIndexToValue. A value that matches no choice is returned as it is, so
// a caller cannot tell it from an index and has to check it against the number of choices.
uint32_t CrAppearanceValueToIndex(unsigned property, uint32_t value, uint32_t race, uint32_t sex,
                                  uint32_t profession)
{
    if (race >= CHAR_APPEARANCE_RACES || !CrcontextProfessionValid(profession) || sex > 1)
        return value;
    switch (property) {
        case CHAR_APPEARANCE_FACE: {
            uint32_t base = 0;
            // The race is found from the value, not from the argument. With 5 and 4 faces in races
            // 0 and 1, value 7 lies in 5 to 8 and gives index 2. Race 0 needs no match: its base
            // is 0, so the value returned after the loop is already the index.
            for (uint32_t r = 0; r < CHAR_APPEARANCE_RACES; ++r) {
                const uint32_t count =
                    ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, r, profession, sex);
                if (r > 0 && value >= base && value < base + count)
                    return value - base;
                base += count;
            }
            return value;
        }
        case CHAR_APPEARANCE_HAIR_STYLE:
        case CHAR_APPEARANCE_HAIR_COLOR:
        case CHAR_APPEARANCE_SKIN_COLOR: {
            if (property != CHAR_APPEARANCE_HAIR_STYLE && !race)
                return value;
            const uint32_t limit = ConstCharGetAppearanceLimit(property, race, profession, sex);
            // There is no reverse table, so each index is encoded until one gives the value. If
            // two choices share a value, the lower index wins.
            for (uint32_t i = 0; i < limit; ++i) {
                if (CrAppearanceIndexToValue(property, i, race, sex, profession) == value)
                    return i;
            }
            return value;
        }
        default:
            return value;
    }
}

uint32_t CrAppearanceValueCount(uint32_t race, uint32_t sex, uint32_t profession, unsigned property)
{
    if (race >= CHAR_APPEARANCE_RACES || !CrcontextProfessionValid(profession) || sex > 1)
        return 0;
    unsigned count = 0;
    switch (property) {
        case CHAR_APPEARANCE_FACE:
            // The sex is used as an offset to choose the list, which is why anything above 1 is
            // turned away first.
            return CrGetServices().choiceCount(CR_CHOICE_FACE_SEX0 - sex, race, profession);
        case CHAR_APPEARANCE_HAIR_STYLE:
            return CrGetServices().choiceCount(CR_CHOICE_HAIR_SEX0 - sex, race, profession);
        case CHAR_APPEARANCE_HAIR_COLOR:
            ConstColorHairGetInfo(race, sex, profession, &count);
            return count;
        case CHAR_APPEARANCE_SKIN_COLOR:
            ConstColorSkinGetInfo(race, sex, profession, &count);
            return count;
        default:
            return 0;
    }
}

// Draws one choice per property and packs them with the race, profession and sex into one word. It
// returns 0 if a list is empty or allows no colour, so 0 means that no look could be made.
uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex)
{
    const CrServices& services = CrGetServices();
    const unsigned faces =
        services.choiceCount(sex ? CR_CHOICE_FACE_SEX1 : CR_CHOICE_FACE_SEX0, race, profession);
    const unsigned styles =
        services.choiceCount(sex ? CR_CHOICE_HAIR_SEX1 : CR_CHOICE_HAIR_SEX0, race, profession);
    unsigned hairCount = 0, skinCount = 0;
    const uint8_t* hair = ConstColorHairGetInfo(race, sex, profession, &hairCount);
    const uint8_t* skin = ConstColorSkinGetInfo(race, sex, profession, &skinCount);
    if (!faces || !styles)
        return 0;
    const uint32_t face = services.random() % faces;
    const uint32_t style = services.random() % styles;
    uint32_t hairIndex = 0, skinIndex = 0;
    if (!CrcontextPickColor(hair, hairCount, CRCONTEXT_HAIR_FLAGS, ConstColorHairGetFlags,
                            &hairIndex) ||
        !CrcontextPickColor(skin, skinCount, CRCONTEXT_SKIN_FLAGS, ConstColorSkinGetFlags,
                            &skinIndex))
        return 0;
    // The subtraction wraps below zero on purpose: 3 gives 0xFFFFFFFB, which is -5, and its low
    // four bits, 11, are read back as -5 by the body scale page. The range is -8 to 7.
    const uint32_t scale = (services.random() & 15) - 8;
    return CharCliAppearanceEncode(CHAR_APPEARANCE_BODY_SCALE, scale) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_SKIN_COLOR,
                                   CrAppearanceIndexToValue(CHAR_APPEARANCE_SKIN_COLOR, skinIndex,
                                                            race, sex, profession)) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_HAIR_COLOR,
                                   CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_COLOR, hairIndex,
                                                            race, sex, profession)) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_HAIR_STYLE,
               CrAppearanceIndexToValue(CHAR_APPEARANCE_HAIR_STYLE, style, race, sex, profession)) |
           CharCliAppearanceEncode(
               CHAR_APPEARANCE_FACE,
               CrAppearanceIndexToValue(CHAR_APPEARANCE_FACE, face, race, sex, profession)) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, race) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
}

//============================================================================
// CrContext
//============================================================================

CrContext::CrContext(uint32_t modelFrame) : m_modelFrame(modelFrame)
{
    PrefSetFlag(CR_PREF_FLAG_CREATING, 1);
    PrefSetFlag(CR_PREF_FLAG_15, 0);
    PrefSetFlag(CR_PREF_FLAG_16, 0);
    // Seeding has to come before the first draw, which is the sex two lines below.
    CrSeedRandom();
    const CrServices& services = CrGetServices();
    m_sex = services.random() & 1;
    TextSetGender(m_sex);
    // Each combination gets its look now, so going back to an earlier race, sex or profession
    // shows the same character again, with the changes made to it. Profession 0 has no choices to
    // draw from, so its entries hold just the race and the sex.
    for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t profession = 0; profession <= CR_PROFESSIONS; ++profession) {
                m_appearance[TableIndex(race, sex, profession)] =
                    CrcontextProfessionValid(profession)
                        ? CrRandomAppearance(race, profession, sex)
                        : CharCliAppearanceEncode(CHAR_APPEARANCE_RACE, race) |
                              CharCliAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
            }
        }
    }
    // One colour is drawn for all slots, so the starting outfit matches.
    const uint32_t color = CrItemColorRandom();
    for (uint32_t& slotColor : m_slotColors)
        slotColor = color;
    // Nothing was requested yet: the first profession request is not held
    // back by the spacing.
    const uint32_t now = CrcontextNow();
    // The difference is taken without sign, so this holds even if the clock is below the spacing:
    // now minus this time is exactly the spacing, which is not less than it.
    m_professionTime = now - CR_PROFESSION_SPACING_MS;
    m_slotTime = now;
    // Sets the baseline for UpdateReady without a broadcast. It comes last because IsReady looks
    // at the other members.
    m_lastReady = IsReady();
}

// Eleven professions (0 to 10) per sex and 22 entries per race: race 2, sex 1, profession 10 is 44
// + 11 + 10 = 65, the last entry.
unsigned CrContext::TableIndex(uint32_t race, uint32_t sex, uint32_t profession) const
{
    ASSERT_MSG(race < CHAR_APPEARANCE_RACES && sex < 2 && profession <= CR_PROFESSIONS,
               "race < 3 && sex < 2 && profession <= 10");
    return race * 22 + sex * 11 + profession;
}

uint32_t& CrContext::CurrentWord()
{
    return m_appearance[TableIndex(m_race, m_sex, m_profession)];
}

uint32_t CrContext::GetAppearance() const
{
    return m_appearance[TableIndex(m_race, m_sex, m_profession)];
}

// The look the other sex would have with the current race and profession, read without switching
// to it.
uint32_t CrContext::GetAppearanceBySex(uint32_t sex) const
{
    return m_appearance[TableIndex(m_race, sex ? 1 : 0, m_profession)];
}

uint32_t CrContext::GetAppearanceProperty(unsigned property) const
{
    ASSERT_MSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    return CharCliAppearanceGet(property, GetAppearance());
}

uint32_t CrContext::GetSlotColor(unsigned slot) const
{
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_slotColors[slot];
}

uint32_t CrContext::GetSlotItem(unsigned slot) const
{
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_slotItems[slot];
}

// Busy covers both a colour still waiting to be sent and one sent but not answered.
bool CrContext::IsSlotBusy(unsigned slot) const
{
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return ((m_slotsInFlight | m_slotsDeferred) >> slot) & 1;
}

// The character can be created only when the name is accepted and nothing is on its way or
// waiting. A slot being sent counts through m_netRequestPending, which SendSlot raises.
bool CrContext::IsReady() const
{
    return m_nameValid && !m_netRequestPending && !m_slotsDeferred &&
           m_deferredProfession == CR_PROFESSION_NONE;
}

bool CrContext::IsProfessionAvailable(uint32_t profession) const
{
    if (!CrcontextProfessionValid(profession))
        return false;
    // Chapter 0 marks a profession that every chapter offers; otherwise it must be that of the
    // chosen chapter.
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return chapter == 0 || chapter == m_chapter;
}

// Broadcasts only when the answer flips. A method that changes one of the things IsReady looks at
// has to call this, or listeners keep the old state.
void CrContext::UpdateReady()
{
    const bool ready = IsReady();
    if (ready == m_lastReady)
        return;
    m_lastReady = ready;
    CrcontextBroadcast(CR_EVENT_READY);
}

void CrContext::SetProfessionMusic() const
{
    if (CrcontextProfessionValid(m_profession))
        SndSetMusicState(CRCONTEXT_MUSIC_STATE, s_crProfessionMusic[m_profession - 1]);
}

void CrContext::SetState(uint32_t state)
{
    ASSERT_MSG(state < CR_STATES, "state < CREATE_STATES");
    if (state == m_state)
        return;
    // Stored before the broadcast, because the event carries no value and listeners ask the
    // context for the new state.
    m_state = state;
    if (state == CREATE_STATE_PROFESSION)
        SetProfessionMusic();
    CrcontextBroadcast(CR_EVENT_STATE);
}

void CrContext::SetMode(bool pvp)
{
    m_flags = pvp ? (m_flags | CR_FLAG_PVP) : (m_flags & ~CR_FLAG_PVP);
    PrefSetFlag(CR_PREF_FLAG_PVP, pvp ? 1 : 0);
    SetState(CREATE_STATE_CHAPTER);
}

void CrContext::SetPve()
{
    SetMode(false);
}

void CrContext::SetPvp()
{
    SetMode(true);
}

void CrContext::SetChapter(uint32_t chapter)
{
    ASSERT_MSG(chapter <= CR_CHAPTERS, "chapter != CHAPTER_4");
    m_chapter = chapter;
    if (chapter) {
        // Chapters 1 to 3 stand for races 0 to 2. The race must change before CurrentWord is
        // taken, or the word of the old race would be edited.
        m_race = chapter - 1;
        uint32_t& word = CurrentWord();
        word = CrcontextReplace(word, CHAR_APPEARANCE_RACE, m_race);
        // The current profession is kept only if it belongs to just this chapter; otherwise, also
        // for one that every chapter offers, the choice goes to profession 1.
        const uint32_t profession =
            ConstCharGetProfessionChapter(m_profession) == chapter ? m_profession : 1;
        // Only one request may be out at a time: SendProfession asserts that. While one is pending
        // the choice is parked for OnTick.
        if (m_netRequestPending || m_createSent) {
            m_deferredProfession = profession;
            m_professionTime = CrcontextNow();
        } else {
            SendProfession(profession);
        }
    } else {
        // With no chapter chosen, a parked profession no longer applies and must not be sent
        // later.
        m_deferredProfession = CR_PROFESSION_NONE;
    }
    UpdateReady();
    CrcontextBroadcast(CR_EVENT_CHAPTER, chapter);
}

void CrContext::SetSex(uint32_t sex)
{
    sex = sex ? 1 : 0;
    if (sex == m_sex)
        return;
    // Nothing goes to the server here. The change selects the other sex's entry in the table, so
    // listeners have to read the whole appearance again.
    m_sex = sex;
    TextSetGender(sex);
    CrcontextBroadcast(CR_EVENT_SEX);
}

void CrContext::SetAppearanceProperty(unsigned property, uint32_t index)
{
    ASSERT_MSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    // Profession, sex and race choose the entry in m_appearance. Changing them inside a word would
    // make it disagree with its place in the table, so they have their own methods.
    ASSERT_MSG(property != CHAR_APPEARANCE_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION");
    ASSERT_MSG(property != CHAR_APPEARANCE_SEX, "property != CHAR_APPEARANCE_SEX");
    ASSERT_MSG(property != CHAR_APPEARANCE_RACE, "property != CHAR_APPEARANCE_RACE");
    uint32_t& word = CurrentWord();
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word);
    const uint32_t value = CrAppearanceIndexToValue(property, index, race, m_sex, m_profession);
    // Words are compared rather than indexes, so a choice that encodes to the stored value causes
    // no event.
    const uint32_t changed = CrcontextReplace(word, property, value);
    if (changed == word)
        return;
    word = changed;
    CrcontextBroadcast(CR_EVENT_APPEARANCE, property);
}

void CrContext::RequestProfession(uint32_t profession)
{
    if (!CrcontextProfessionValid(profession))
        return;
    // A request within the spacing is parked and restarts the wait, so someone flicking through
    // the professions sends only the last one. The difference is unsigned and stays right when the
    // clock wraps.
    if (m_netRequestPending || m_createSent ||
        CrcontextNow() - m_professionTime < CR_PROFESSION_SPACING_MS) {
        m_deferredProfession = profession;
        m_professionTime = CrcontextNow();
        UpdateReady();
        return;
    }
    SendProfession(profession);
}

void CrContext::SendProfession(uint32_t profession)
{
    // Cleared before BeginNetRequest, whose UpdateReady then sees the request as pending and no
    // longer as parked.
    m_deferredProfession = CR_PROFESSION_NONE;
    m_professionTime = CrcontextNow();
    BeginNetRequest();
    const CrServices& services = CrGetServices();
    services.sendProfession(IsPvp() ? 0 : m_chapter, profession);
    // The colours follow under the same request. SendSlot cannot be used here: it would begin a
    // second request while this one is pending and hit the assert.
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        const unsigned equip = s_crEquipSlot[slot];
        if (equip != ITEM_EQUIP_SLOT_NONE)
            services.sendSlotColor(equip, m_slotColors[slot]);
    }
}

void CrContext::SetSlotColor(unsigned slot, uint32_t color)
{
    ASSERT_MSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // This also stops the echo of a picker that reports a colour it was just told to select.
    if (m_slotColors[slot] == color)
        return;
    m_slotColors[slot] = color;
    RequestSlot(slot);
}

void CrContext::RequestSlot(unsigned slot)
{
    const uint32_t bit = 1u << slot;
    // A slot without an item has nothing to colour in this mode, so a waiting request is dropped
    // too. The colour stays in m_slotColors and goes out with the next profession.
    if (IsPvp() && !m_slotItems[slot]) {
        m_slotsDeferred &= ~bit;
        UpdateReady();
        return;
    }
    // A colour change is held until no change came for the spacing: a drag
    // through the swatches sends only its last colour. OnTick sends it.
    m_slotsDeferred |= bit;
    m_slotTime = CrcontextNow();
    UpdateReady();
}

void CrContext::SendSlot(unsigned slot)
{
    m_slotsInFlight |= 1u << slot;
    m_slotTime = CrcontextNow();
    BeginNetRequest();
    CrGetServices().sendSlotColor(s_crEquipSlot[slot], m_slotColors[slot]);
}

void CrContext::SetNameValid(bool valid)
{
    m_nameValid = valid;
    UpdateReady();
}

void CrContext::SetFlags(uint32_t mask)
{
    const uint32_t flags = m_flags | mask;
    if (flags == m_flags)
        return;
    m_flags = flags;
    CrcontextBroadcast(CR_EVENT_FLAGS);
}

void CrContext::ClearFlags(uint32_t mask)
{
    const uint32_t flags = m_flags & ~mask;
    if (flags == m_flags)
        return;
    m_flags = flags;
    CrcontextBroadcast(CR_EVENT_FLAGS);
}

void CrContext::SetCreateSent()
{
    // From now on OnTick sends nothing, and new profession choices are only parked.
    m_createSent = true;
}

void CrContext::BeginNetRequest()
{
    // Callers must have checked that nothing is pending. The answers carry no request number, so
    // two requests at once could not be told apart.
    ASSERT_MSG(!m_netRequestPending, "!m_netRequestPending");
    m_netRequestPending = true;
    UpdateReady();
}

void CrContext::EndNetRequest()
{
    m_netRequestPending = false;
    UpdateReady();
}

void CrContext::OnProfessionChanged(uint32_t profession)
{
    if (!CrcontextProfessionValid(profession)) {
        LOG_AT(2, "Character creation: profession %u reported; not one of 1 to 10", profession);
        // The request is over even if the answer is unusable; otherwise the pending flag would
        // stay up and block everything after it.
        EndNetRequest();
        return;
    }
    // The chosen profession takes effect here, on the server's answer, and not when it is
    // requested. From this line on the current word is that profession's.
    m_profession = profession;
    CrcontextBroadcast(CR_EVENT_PROFESSION);
    CrcontextBroadcast(CR_EVENT_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
    EndNetRequest();
    if (m_state == CREATE_STATE_PROFESSION)
        SetProfessionMusic();
}

void CrContext::OnItemAdded(uint32_t item)
{
    UiIconForgetItem(item);
    const uint32_t equip = CrGetServices().itemEquipSlot(item);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // The unused creation slots hold ITEM_EQUIP_SLOT_NONE and must not match an item that has
        // no slot either. An item for equipment slot 6 lands in creation slot 3.
        if (s_crEquipSlot[slot] != ITEM_EQUIP_SLOT_NONE && s_crEquipSlot[slot] == equip) {
            m_slotItems[slot] = item;
            m_slotsInFlight &= ~(1u << slot);
            CrcontextBroadcast(CR_EVENT_SLOT, slot);
            break;
        }
    }
    // Done whether or not a slot matched, so an item that the creation screen does not track
    // cannot leave the request pending.
    EndNetRequest();
}

void CrContext::OnItemRemoved(uint32_t item)
{
    UiIconForgetItem(item);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // The slot is found by the stored id. Empty slots hold 0, so item 0 is excluded, or it
        // would match the first empty slot.
        if (item && m_slotItems[slot] == item) {
            m_slotItems[slot] = 0;
            m_slotsInFlight &= ~(1u << slot);
            CrcontextBroadcast(CR_EVENT_SLOT, slot);
            break;
        }
    }
    EndNetRequest();
}

// Sends at most one thing per call, and only when nothing is pending. A parked profession goes
// before the colours and holds them back even while its own spacing is still running.
void CrContext::OnTick()
{
    if (m_netRequestPending || m_createSent)
        return;
    const uint32_t now = CrcontextNow();
    if (m_deferredProfession != CR_PROFESSION_NONE) {
        if (now - m_professionTime >= CR_PROFESSION_SPACING_MS)
            SendProfession(m_deferredProfession);
        return;
    }
    if (m_slotsDeferred && now - m_slotTime >= CR_SLOT_SPACING_MS) {
        unsigned slot = 0;
        // Takes the lowest waiting slot; the test for a nonzero mask above makes sure that the
        // loop ends. With slots 2 and 4 waiting (binary 10100), slot 2 goes now and slot 4 waits
        // for the answer and another spacing, because SendSlot restarts the time.
        while (!((m_slotsDeferred >> slot) & 1))
            ++slot;
        m_slotsDeferred &= ~(1u << slot);
        SendSlot(slot);
    }
}
