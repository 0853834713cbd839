// The district selector and its selection dialog.
#include "game/ui/controls/uictldistrict.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uitext.h"
#include "game/party/partycli.h"
#include "game/ui/uigame.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// The client's queries

unsigned DistrictNoStatus(uint32_t, int32_t)
{
    // With these defaults the controls run without a client: no counts, no compatible territory,
    // one language. Rebuild then lists the current language's entries and offers no other
    // territory.
    return DISTRICT_COUNTS_NONE;
}
uint32_t DistrictNoCount(uint32_t, int32_t, unsigned)
{
    return 0;
}
void DistrictNoRequest(uint32_t, int32_t) {}
bool DistrictNoTerritory(unsigned, int32_t)
{
    return false;
}
const unsigned* DistrictOneLanguage(int32_t, unsigned* count)
{
    // Static because the caller gets a pointer to it and reads it after this function has
    // returned.
    static const unsigned s_language = 0;
    *count = 1;
    return &s_language;
}
unsigned DistrictLanguageZero(int32_t, unsigned)
{
    return 0;
}
unsigned DistrictUnsignedZero()
{
    return 0;
}
District DistrictNoPlayer()
{
    return DISTRICT_NONE;
}
uint32_t DistrictNoPref(unsigned)
{
    return 0;
}
uint32_t DistrictNoName(unsigned)
{
    return 0;
}

// The initialisers are positional, so their order must follow the fields of UiCtlDistrictEnv. Two
// functions of the same signature swapped here would still compile.
const UiCtlDistrictEnv s_noEnv = {
    DistrictNoStatus,    DistrictNoCount,      DistrictNoRequest,    DistrictNoTerritory,
    DistrictOneLanguage, DistrictLanguageZero, DistrictUnsignedZero, DistrictNoPlayer,
    DistrictNoPref,      DistrictUnsignedZero, DistrictNoName,
};
// A full copy of the table in use. Both the selector and its dialog make their client queries
// through it, so replacing it affects controls that already exist.
UiCtlDistrictEnv s_env = s_noEnv;

// ---------------------------------------------------------------------------
// Territories, regions and languages

const unsigned DISTRICT_WAIT_COUNTS = 0;
// The wait values are bit positions in CUiCtlDistrict::m_wait, not masks: a travel wait is stored
// as 1 << 1 = 2. DISTRICT_WAIT_TYPES is their count and bounds the argument of SetWait.
const unsigned DISTRICT_WAIT_TRAVEL = 1;
const unsigned DISTRICT_WAIT_DIALOG = 2;
const unsigned DISTRICT_WAIT_CONFIRM = 3;
const unsigned DISTRICT_WAIT_TYPES = 4;

const uint32_t DISTRICT_LIST_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const float DISTRICT_LIST_WIDTH = 150;
// The low 12 bits of an entry value hold the district number, so a packed number runs from 0 to
// 4095. Numbers compared with a packed one must be masked the same way.
const uint32_t DISTRICT_NUMBER_MASK = 0xFFF;
// The mission display type of the maps whose district list offers no other
// territory to players who may enter the international districts.
const uint32_t DISTRICT_MAP_TYPE_SHARED = 19;
// Indices passed to prefValue; Rebuild reads the pair together to suggest a home district while
// the current one is international.
const uint32_t DISTRICT_PREF_HOME_LANGUAGE = 5;
const uint32_t DISTRICT_PREF_HOME_TERRITORY = 6;
// The territories in the order the list offers another district.
const int32_t s_otherOrder[] = {0, 2, 1, 4, 3, 6, 5, DISTRICT_TERRITORY_INTERNATIONAL};
// Regions in the order of the dialog's region list.
const unsigned s_regionOrder[] = {0, 4, 3, 1, 2, DISTRICT_REGION_INTERNATIONAL};

// The confirmation and the dialog's buttons.
// A style bit no dialog procedure reads; the confirmation has always carried it.
const uint32_t DISTRICT_CONFIRM_STYLE_SPARE = 0x200000;
const uint32_t DISTRICT_CONFIRM_STYLES =
    DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_ICON_1 | DISTRICT_CONFIRM_STYLE_SPARE;
const uint32_t DISTRICT_DLG_STYLES = FRAME_STYLE_MODAL;
const uint32_t DISTRICT_OK_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT |
                                    FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t DISTRICT_CANCEL_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL |
                                        FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t DISTRICT_BUTTON_PLACE =
    FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_WIDTH;
const uint32_t DISTRICT_COLUMN_PLACE =
    FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_WIDTH;
const uint32_t DISTRICT_REGION_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH;

// Tests the international territory apart from the range 0 to DISTRICT_TERRITORY_NONE - 1. Code
// that walks the plain range has to handle it separately too, as RebuildRegions does.
bool DistrictTerritoryValid(int32_t territory)
{
    return (territory >= 0 && territory < DISTRICT_TERRITORY_NONE) ||
           territory == DISTRICT_TERRITORY_INTERNATIONAL;
}

// The language a territory is shown with: its own for the single-language
// territories, else the given one.
uint32_t DistrictShownLanguage(int32_t territory, uint32_t language)
{
    // The dialog finds the territory back from region and shown language, so these numbers must
    // agree with DistrictTerritoryOf. Territory 4 shows language 8, and region 3 with language 8
    // gives territory 4 again.
    switch (territory) {
        case 1:
            return 1;
        case 3:
            return 6;
        case 4:
            return 8;
        case 5:
        case 6:
            return 7;
        default:
            return language;
    }
}

// The languages the dialog offers for a territory.
unsigned DistrictShownLanguages(int32_t territory, unsigned out[DISTRICT_LANGUAGE_NONE])
{
    // Territories 0 and 2 take their languages from the client. The others get exactly one, fixed
    // by DistrictShownLanguage whatever language is passed in.
    if (territory == 0 || territory == 2) {
        unsigned count = 0;
        const unsigned* languages = s_env.territoryLanguages(territory, &count);
        // The client decides the count, while out has room for DISTRICT_LANGUAGE_NONE entries; the
        // clamp keeps the copy inside the array.
        count = std::min<unsigned>(count, DISTRICT_LANGUAGE_NONE);
        std::copy(languages, languages + count, out);
        return count;
    }
    out[0] = DistrictShownLanguage(territory, 0);
    return 1;
}

// The territory of a region and a shown language (none when they name none).
int32_t DistrictTerritoryOf(unsigned region, uint32_t language)
{
    // Reverses UiCtlDistrictRegionOf. Region 3 covers three territories, so there the language
    // decides: 1 gives territory 1, 6 gives 3, 8 gives 4, and another language gives none.
    switch (region) {
        case 0:
            return 0;
        case 1:
            return 6;
        case 2:
            return 5;
        case 3:
            return language == 1   ? 1
                   : language == 6 ? 3
                   : language == 8 ? 4
                                   : DISTRICT_TERRITORY_NONE;
        case 4:
            return 2;
        case DISTRICT_REGION_INTERNATIONAL:
            return DISTRICT_TERRITORY_INTERNATIONAL;
        default:
            return DISTRICT_TERRITORY_NONE;
    }
}

// The number of districts the list offers: the count of the language, or 1
// without counts or with a count of 0. known: the counts hold the language.
uint32_t DistrictCount(uint32_t mission, int32_t territory, uint32_t language,
                       bool* known = nullptr)
{
    uint32_t count = 0;
    const unsigned status = s_env.countsStatus(mission, territory);
    // Stale counts are still good enough to fill the list; OnListOpened is what insists on fresh
    // ones. The language test also stops a negative language, which is a huge value once unsigned,
    // from reaching countsGet.
    const bool has = (status == DISTRICT_COUNTS_FRESH || status == DISTRICT_COUNTS_STALE) &&
                     language < DISTRICT_LANGUAGES;
    if (has)
        count = s_env.countsGet(mission, territory, language);
    if (known)
        *known = has;
    // At least 1, so a list has a numbered entry beside the "any" entry. Callers that must tell a
    // real 1 from a missing or zero count use known.
    return count ? count : 1;
}

// The district as the travel request and the parent get it: the instance
// is 0 when the counts know the language has no district.
District DistrictOutgoing(District district)
{
    // DistrictCount hides a zero count by returning 1, so the list can offer district 1 of a
    // language that has none. Such a choice leaves here with instance 0, while without counts the
    // chosen number is kept.
    bool known = false;
    DistrictCount(district.mission, district.territory, district.language, &known);
    if (known && !s_env.countsGet(district.mission, district.territory, district.language))
        district.instance = 0;
    return district;
}

// ---------------------------------------------------------------------------
// Drop list entries

struct CDistrictEntry
{
    // The unpacked form of a drop list item's 32-bit value. For DISTRICT_ENTRY_ANY the number is
    // 0, and for DISTRICT_ENTRY_MORE the other fields are not used to pick a district.
    int32_t territory;
    uint32_t language;
    unsigned kind;
    uint32_t number;
};

CDistrictEntry DistrictDecode(uint32_t value)
{
    // Undoes UiCtlDistrictEntryValue. The two upper bytes are sign-extended so that negative
    // values survive the packing: a territory byte of 0xFE comes back as -2, and a language byte
    // of 0xFF as 0xFFFFFFFF.
    return CDistrictEntry{int8_t(value >> 24), uint32_t(int8_t(value >> 16)), (value >> 12) & 0xF,
                          value & DISTRICT_NUMBER_MASK};
}

const char16_t* DistrictNumberText(uint32_t number)
{
    return TextEncode(UI_CTL_DISTRICT_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, unsigned(number),
                      TEXT_PARAM_END);
}

// Number 0 stands for any district: it selects both the "any" text and the kind
// DISTRICT_ENTRY_ANY. Other numbers give an instance entry, so text and value cannot disagree.
void DistrictAddEntry(uint32_t list, int32_t territory, uint32_t language, uint32_t number)
{
    ASSERT_MSG(list, "dropList");
    const char16_t* district =
        number ? DistrictNumberText(number) : TextEncodeId(UI_CTL_DISTRICT_TEXT_ANY);
    const char16_t* text = TextEncode(UI_CTL_DISTRICT_TEXT_ENTRY, TEXT_PARAM_CODED_1,
                                      UiCtlDistrictRegionLanguageText(territory, language),
                                      TEXT_PARAM_CODED_2, district, TEXT_PARAM_END);
    CtlDropListAddItem(
        list, text,
        UiCtlDistrictEntryValue(territory, language,
                                number ? DISTRICT_ENTRY_INSTANCE : DISTRICT_ENTRY_ANY, number));
}

// Compares just the fields that matter for the kind. Two "more" entries match whatever territory
// they carry, and the number counts for instance entries alone.
bool DistrictEntryMatches(const CDistrictEntry& entry, const CDistrictEntry& wanted)
{
    if (entry.kind != wanted.kind)
        return false;
    switch (entry.kind) {
        case DISTRICT_ENTRY_MORE:
            return true;
        case DISTRICT_ENTRY_ANY:
            return entry.territory == wanted.territory && entry.language == wanted.language;
        default:
            return entry.territory == wanted.territory && entry.language == wanted.language &&
                   entry.number == wanted.number;
    }
}

// The last entry that matches; -1 for none.
uint32_t DistrictFindEntry(uint32_t list, const CDistrictEntry& wanted)
{
    // Counts down from the last item; the test runs before the decrement, so i is a valid index in
    // the body and an empty list is skipped. When a district is listed twice, the later entry
    // wins.
    for (uint32_t i = CtlDropListGetCount(list); i-- > 0;) {
        if (DistrictEntryMatches(DistrictDecode(CtlDropListGetItemData(list, i)), wanted))
            return i;
    }
    return 0xFFFFFFFF;
}

// Builds the search key for a stored district. The instance is masked because the number in an
// item value has just 12 bits; an unmasked larger number could not match.
CDistrictEntry DistrictEntryOf(const District& district)
{
    return CDistrictEntry{district.territory, district.language,
                          district.instance ? DISTRICT_ENTRY_INSTANCE : DISTRICT_ENTRY_ANY,
                          district.instance & DISTRICT_NUMBER_MASK};
}

// The drop list's selected value; false without a selection.
bool DistrictSelectedValue(uint32_t list, uint32_t* value)
{
    // A missing list counts as no selection. *value is left alone on failure, which the dialog's
    // Selected functions rely on: they preset it to an invalid value and return that.
    const uint32_t index = list ? CtlDropListGetSelection(list) : 0xFFFFFFFF;
    if (index == 0xFFFFFFFF)
        return false;
    *value = CtlDropListGetItemData(list, index);
    return true;
}

// Selects the first entry of the value; false when there is none.
bool DistrictSelectValue(uint32_t list, uint32_t value)
{
    // Compares the packed or plain value as a whole, unlike DistrictFindEntry. On failure the
    // current selection stays as it was, so callers can try one value after another.
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return true;
        }
    }
    return false;
}

// Places a modal child centred on the screen.
void DistrictCentre(uint32_t frameId)
{
    // The frame needs its content before this call, since the size is measured here and fixed by
    // FrameSetRect.
    const FramePoint size = FrameMeasure(frameId, FramePoint{0, 0});
    const FramePoint screen = FrameGetScreenSize();
    // Worked out in screen coordinates: a frame 400 wide on a screen 1000 wide starts at x = 300.
    // The point is then converted, because the rectangle is set relative to the parent.
    const FramePoint onScreen{(screen.x - size.x) / 2, (screen.y - size.y) / 2};
    const FramePoint pos = FrameConvertPoint(0, onScreen, FrameGetParent(frameId));
    FrameSetRect(frameId, pos, size);
}

// ---------------------------------------------------------------------------
// The control

class CUiCtlDistrict : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnEnable(void* /*msg*/) override { ApplyEnabled(); }
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    // OnSet gives the district the control stands for. A pick from the list or a change in the
    // dialog goes through Select, and OnTravelEnded brings the selection back to the current
    // district.
    void OnSet(const District& district);
    void OnCounts(const DistrictCountsKey& key);
    void OnTravelEnded();

  private:
    uint32_t List() const { return FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_LIST); }
    bool HasStyle(uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }
    // The list is usable while the control itself is enabled and nothing is being waited for; both
    // SetWait and OnEnable lead here.
    void ApplyEnabled();
    void SetWait(unsigned type, bool on);
    void Rebuild();
    void Select(const District& district);
    void Travel(const District& district);
    void Chosen(const District& district);
    void OnListSelection(uint32_t index);
    void OnListOpened();
    void OpenDialog(const District& district);
    void Confirm();

    // The district last given by OnSet. The entries of the list are built around it, and cancelled
    // choices return to it.
    District m_current = DISTRICT_NONE;
    // The district the list shows as picked, which may differ from m_current while a dialog,
    // confirmation or travel is pending. Travel after a confirmation uses this value.
    District m_chosen = DISTRICT_NONE;
    // One bit for each DISTRICT_WAIT_ position; the list is disabled while any bit is set.
    uint32_t m_wait = 0;
};

void CUiCtlDistrict::OnCreate(void* /*msg*/)
{
    KeepFromBase();
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    // The list must exist before its width is set and before ApplyEnabled looks it up by its child
    // code.
    const uint32_t list = FrameCreate(m_frameId, DISTRICT_LIST_STYLES, UI_CTL_DISTRICT_CHILD_LIST,
                                      UiCtlDropListProc, nullptr, nullptr);
    CtlDropListSetWidth(list, DISTRICT_LIST_WIDTH);
    ApplyEnabled();
    // These four broadcasts are handled in UiCtlDistrictProc: three can end a travel wait, and the
    // counts message reopens a list that waited for it.
    FrameRegisterMessage(m_frameId, PARTY_UI_MSG_REQUEST_STATUS);
    FrameRegisterMessage(m_frameId, PARTY_UI_MSG_GAME_STATE);
    FrameRegisterMessage(m_frameId, UI_MSG_DISTRICT_COUNTS);
    FrameRegisterMessage(m_frameId, UI_MSG_TRAVEL_CANCELLED);
}

void CUiCtlDistrict::ApplyEnabled()
{
    // Looks the list up on each call and does nothing while there is none.
    if (const uint32_t list = List())
        FrameEnable(list, FrameIsEnabled(m_frameId) && !m_wait);
}

void CUiCtlDistrict::SetWait(unsigned type, bool on)
{
    // The bound keeps the shift on a defined wait bit.
    ASSERT_MSG(type < DISTRICT_WAIT_TYPES, "type < WAIT_TYPES");
    const uint32_t wait = on ? (m_wait | (1u << type)) : (m_wait & ~(1u << type));
    // Reacts just when the mask changes between empty and non-empty. With the travel wait set (2),
    // adding the counts wait (3) and then clearing travel (1) leaves the list disabled throughout;
    // clearing the last bit enables it.
    const bool changed = !wait != !m_wait;
    m_wait = wait;
    if (changed)
        ApplyEnabled();
}

void CUiCtlDistrict::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const uint32_t list = List();
    // The height comes from measuring the list at the control's width. The measured width is kept
    // too, unless the fill style stretches the list over the control.
    FramePoint measured = FrameMeasure(list, FramePoint{size.x, 0});
    if (HasStyle(UI_CTL_DISTRICT_STYLE_FILL_WIDTH))
        measured.x = size.x;
    FrameSetRect(list, FramePoint{0, 0}, measured);
}

void CUiCtlDistrict::OnMeasure(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // The control is as high as its list, measured at the width limit of the request.
    FrameAnswerMeasureRow(msg, FrameMeasure(List(), FramePoint{rec->maxWidth, 0}).y);
}

// Refills the list from m_current, m_chosen and the client's counts. The order is: any district,
// the numbered ones, the current and chosen districts where not yet covered, other languages, then
// one suggestion and "more". It finally restores the selection.
void CUiCtlDistrict::Rebuild()
{
    const uint32_t list = List();
    ASSERT_MSG(list, "dropList");
    uint32_t rememberedValue = 0;
    // Read before the clear, which removes the item that holds the value.
    const bool remembered = DistrictSelectedValue(list, &rememberedValue);
    CtlDropListClear(list);

    const District& c = m_current;
    const District& h = m_chosen;
    const uint32_t n = DistrictCount(c.mission, c.territory, c.language);
    DistrictAddEntry(list, c.territory, c.language, 0);
    for (uint32_t i = 1; i <= n; ++i)
        DistrictAddEntry(list, c.territory, c.language, i);
    // The counts can lag behind the player. With n = 3 and a current district 5 the entries are
    // any, 1, 2, 3 and 5, so the current one can still be selected.
    if (c.instance != DISTRICT_INSTANCE_NONE && c.instance > n)
        DistrictAddEntry(list, c.territory, c.language, c.instance);

    // Select asserts that the chosen district is in the list. This adds it when it lies in another
    // territory or language, or when its number is above n and was not just added as the current
    // one.
    if (h.mission != DISTRICT_MISSION_NONE && h.instance != DISTRICT_INSTANCE_NONE &&
        (h.territory != c.territory || h.language != c.language ||
         (h.instance > n && h.instance != c.instance)))
        DistrictAddEntry(list, h.territory, h.language, h.instance);

    // Of the territory's other languages, language 0 and the interface language are offered here;
    // the rest are reached through the dialog.
    const unsigned primary = s_env.uiLanguage();
    unsigned languageCount = 0;
    const unsigned* languages = s_env.territoryLanguages(c.territory, &languageCount);
    for (unsigned i = 0; i < languageCount; ++i) {
        const unsigned language = languages[i];
        if (language != c.language && (language == 0 || language == primary))
            DistrictAddEntry(list, c.territory, language, 0);
    }

    const unsigned account = s_env.accountTerritory();
    const bool international = s_env.territoryCompatible(account, DISTRICT_TERRITORY_INTERNATIONAL);
    // The mission is checked first so that the constant table is not read with the "none" value.
    const bool shared = c.mission < DISTRICT_MISSION_NONE &&
                        ConstMissionGetClientData(c.mission)->mapType == DISTRICT_MAP_TYPE_SHARED;
    // Starting with added set skips the whole loop below, and with it both the suggestion and the
    // "more" entry.
    bool added = shared && international;
    // Searches for the first compatible territory and language that differ from the current pair.
    // The pair found is not itself listed; it proves that there is somewhere else to go, and the
    // entries added depend on where the player is now.
    for (const int32_t territory : s_otherOrder) {
        if (added)
            break;
        if (!s_env.territoryCompatible(account, territory))
            continue;
        unsigned count = 0;
        const unsigned* others = s_env.territoryLanguages(territory, &count);
        for (unsigned i = 0; i < count && !added; ++i) {
            // The current pair is no alternative. If it is the one pair the account can use, the
            // loop ends without adding "more".
            if (territory == c.territory && others[i] == c.language)
                continue;
            if (c.territory == DISTRICT_TERRITORY_INTERNATIONAL) {
                // From the international districts the player is offered
                // the home district last visited.
                int32_t home = int32_t(s_env.prefValue(DISTRICT_PREF_HOME_TERRITORY));
                // Signed, like the territory, so that both stored values can be compared with the
                // signed limits and with the mapped language.
                int32_t language = int32_t(s_env.prefValue(DISTRICT_PREF_HOME_LANGUAGE));
                // The stored pair is used when it is in range, open to the account, and its
                // language maps to itself in that territory. Otherwise the account's own territory
                // with the interface language takes its place.
                if (home >= DISTRICT_TERRITORY_NONE || language >= int32_t(DISTRICT_LANGUAGES) ||
                    !s_env.territoryCompatible(account, home) ||
                    int32_t(s_env.districtLanguage(home, unsigned(language))) != language) {
                    home = int32_t(account);
                    language = int32_t(s_env.districtLanguage(home, primary));
                }
                // Offered without a number, since the counts at hand are those of the current
                // territory.
                DistrictAddEntry(list, home, uint32_t(language), 0);
            } else if (international) {
                DistrictAddEntry(list, DISTRICT_TERRITORY_INTERNATIONAL,
                                 s_env.districtLanguage(DISTRICT_TERRITORY_INTERNATIONAL, 0), 0);
            }
            // Reached even if neither branch above added an entry: an account without
            // international access still gets the way into the dialog.
            CtlDropListAddItem(list, TextEncodeId(UI_CTL_DISTRICT_TEXT_MORE),
                               DISTRICT_ENTRY_MORE_VALUE);
            // Ends both loops, so at most one suggestion and one "more" entry are added.
            added = true;
        }
    }

    // First tries what was selected before the refill, compared by fields. If that entry is gone,
    // for example because the count fell from 4 to 2 while 4 was selected, the chosen district is
    // looked up instead.
    uint32_t index =
        remembered ? DistrictFindEntry(list, DistrictDecode(rememberedValue)) : 0xFFFFFFFF;
    if (index == 0xFFFFFFFF)
        index = DistrictFindEntry(list, DistrictEntryOf(h));
    // Before the first choice nothing matches: the list shows no selection.
    if (index != 0xFFFFFFFF)
        CtlDropListSetSelection(list, index);
}

void CUiCtlDistrict::Select(const District& district)
{
    // An unchanged choice needs no refill.
    if (district == m_chosen)
        return;
    // Stored before Rebuild, which reads m_chosen to add an entry for it when the list would lack
    // one.
    m_chosen = district;
    Rebuild();
    const uint32_t list = List();
    // Rebuild prefers the earlier selection when it is still listed, so the new district has to be
    // looked up and selected explicitly.
    const uint32_t index = DistrictFindEntry(list, DistrictEntryOf(district));
    ASSERT_MSG(index != 0xFFFFFFFF, "index != -1");
    CtlDropListSetSelection(list, index);
}

void CUiCtlDistrict::Travel(const District& district)
{
    // A local copy that lives for the length of the broadcast; receivers that need the district
    // later have to copy it.
    District outgoing = DistrictOutgoing(district);
    // The wait starts first: the travel may end during the broadcast.
    SetWait(DISTRICT_WAIT_TRAVEL, true);
    FrameBroadcastMessage(UI_MSG_DISTRICT_TRAVEL, &outgoing, nullptr);
}

void CUiCtlDistrict::Chosen(const District& district)
{
    // The parent gets a pointer to this local, valid during the notification. It must copy the
    // district to keep it.
    const District outgoing = DistrictOutgoing(district);
    FrameNotifyParent(m_frameId, UI_CTL_DISTRICT_NOTIFY_CHOSEN,
                      reinterpret_cast<uintptr_t>(&outgoing), 0);
}

void CUiCtlDistrict::OnSet(const District& district)
{
    // Setting the same district again leaves an open list and a pending choice untouched.
    if (district == m_current)
        return;
    m_current = district;
    // Closed before the refill, as the open list still shows the entries of the old district.
    CtlDropListClose(List());
    Rebuild();
    // While a wait disables the list, a pending choice is not overwritten. When the travel ends,
    // OnTravelEnded selects the m_current stored above.
    if (FrameIsEnabled(List()))
        Select(district);
}

void CUiCtlDistrict::OnTravelEnded()
{
    // Clears the travel bit alone; an open dialog or a counts request keeps the list disabled. The
    // selection then falls back to where the player is, whether the travel succeeded or not.
    SetWait(DISTRICT_WAIT_TRAVEL, false);
    Select(m_current);
}

void CUiCtlDistrict::OnCounts(const DistrictCountsKey& key)
{
    // The broadcast goes to every registered control, so counts for another map or territory are
    // dropped. Counts that this control did not wait for do not open its list either.
    if (key.map != m_current.mission || int32_t(key.territory) != m_current.territory ||
        !(m_wait & (1u << DISTRICT_WAIT_COUNTS)))
        return;
    // The wait ends before the list is opened, because the list is disabled until then.
    SetWait(DISTRICT_WAIT_COUNTS, false);
    Rebuild();
    CtlDropListOpen(List());
}

void CUiCtlDistrict::OpenDialog(const District& district)
{
    // One dialog at a time: the children are found by code, and a second dialog would use the same
    // one.
    ASSERT_MSG(!FrameGetChild(m_frameId, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG),
               "!FrameGetChild(frameId, CHILD_SELECTION_DIALOG)");
    // The travel style is passed on so that the dialog labels its OK button for travelling instead
    // of accepting.
    const uint32_t styles =
        DISTRICT_DLG_STYLES |
        (HasStyle(UI_CTL_DISTRICT_STYLE_TRAVEL) ? UI_CTL_DISTRICT_DLG_STYLE_TRAVEL : 0);
    const uint32_t dialog = FrameCreate(m_frameId, styles, UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG,
                                        UiCtlDistrictDlgProc, nullptr, nullptr);
    District set = district;
    // Filled before it is centred, since its lists determine the size that DistrictCentre
    // measures.
    FrameSendMessage(dialog, UI_CTL_DISTRICT_DLG_MSG_SET, &set, nullptr);
    DistrictCentre(dialog);
    SetWait(DISTRICT_WAIT_DIALOG, true);
}

void CUiCtlDistrict::Confirm()
{
    const uint32_t confirm =
        UiCtlQuestionCreate(m_frameId, DISTRICT_CONFIRM_STYLES, UI_CTL_DISTRICT_CHILD_CONFIRM,
                            TextEncodeId(UI_CTL_DISTRICT_TEXT_CONFIRM));
    DistrictCentre(confirm);
    // Keeps the list disabled until one of the two buttons answers, so m_chosen still is the
    // district the question was asked about.
    SetWait(DISTRICT_WAIT_CONFIRM, true);
}

void CUiCtlDistrict::OnListSelection(uint32_t index)
{
    const uint32_t list = List();
    // Covers both "no selection" and an index past the end of the list.
    if (index == 0xFFFFFFFF || index >= CtlDropListGetCount(list))
        return;
    // Decoded into a copy before Select, which may clear and refill the list the index refers to.
    const CDistrictEntry entry = DistrictDecode(CtlDropListGetItemData(list, index));
    District district{m_current.mission, entry.territory, entry.language, 0};
    // "More" names no district of its own, so the dialog starts from any district of the current
    // territory and language.
    if (entry.kind == DISTRICT_ENTRY_MORE) {
        district.territory = m_current.territory;
        district.language = m_current.language;
    } else if (entry.kind == DISTRICT_ENTRY_INSTANCE) {
        district.instance = entry.number;
    }
    // Comes before the branches because Confirm passes no district: its OK button travels to
    // m_chosen, which is stored here.
    Select(district);
    if (entry.kind == DISTRICT_ENTRY_MORE) {
        OpenDialog(district);
    } else if (HasStyle(UI_CTL_DISTRICT_STYLE_TRAVEL)) {
        // Picking the district the player is already in asks nothing and starts no travel.
        if (!(district == s_env.playerDistrict()))
            Confirm();
    } else {
        Chosen(district);
    }
}

void CUiCtlDistrict::OnListOpened()
{
    const uint32_t list = List();
    // The list opens with whatever it held before. Fresh counts allow an immediate refill; every
    // other status sends a request, and OnCounts opens the list again when the answer arrives.
    switch (s_env.countsStatus(m_current.mission, m_current.territory)) {
        case DISTRICT_COUNTS_FRESH:
            // The list is closed around the refill so that it opens with the new entries.
            CtlDropListClose(list);
            Rebuild();
            CtlDropListOpen(list);
            break;
        default:
            CtlDropListClose(list);
            s_env.countsRequest(m_current.mission, m_current.territory);
            // OnCounts ignores the answer unless this bit is set; it also disables the list in the
            // meantime.
            SetWait(DISTRICT_WAIT_COUNTS, true);
            break;
    }
}

void CUiCtlDistrict::OnChildNotify(void* msg)
{
    KeepFromBase();
    const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
    // A pointer just for the dialog's OK and selection notifications. The drop list sends an index
    // in the same field and the dialog's cancel sends null, so it must not be read outside those
    // two cases.
    const auto* district = reinterpret_cast<const District*>(rec.param);
    switch (rec.childCode) {
        case UI_CTL_DISTRICT_CHILD_LIST:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                OnListSelection(uint32_t(rec.param));
            else if (rec.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                OnListOpened();
            break;
        case UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG:
            if (rec.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_OK) {
                // The dialog wait is cleared first; Travel then sets its own wait, which keeps the
                // list disabled until the travel ends.
                SetWait(DISTRICT_WAIT_DIALOG, false);
                if (HasStyle(UI_CTL_DISTRICT_STYLE_TRAVEL))
                    Travel(*district);
                else
                    Chosen(*district);
            } else if (rec.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL) {
                SetWait(DISTRICT_WAIT_DIALOG, false);
                // The list followed the dialog's changes, so cancelling has to put the current
                // district back.
                Select(m_current);
            } else if (rec.notifyId == UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION) {
                // Each change in the dialog is mirrored in the list behind it, without notifying
                // the parent or travelling.
                Select(*district);
            }
            break;
        case UI_CTL_DISTRICT_CHILD_CONFIRM:
            if (rec.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                SetWait(DISTRICT_WAIT_CONFIRM, false);
                // Declining drops the picked entry and shows the current district again.
                Select(m_current);
            } else if (rec.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                SetWait(DISTRICT_WAIT_CONFIRM, false);
                // The district picked in the list, stored by Select before the question was shown.
                Travel(m_chosen);
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// The selection dialog

class CUiCtlDistrictDlg : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSet(const District& district);
    void OnCounts(const DistrictCountsKey& key);

  private:
    enum : unsigned
    {
        // Indices into m_columns, in the order in which OnMeasure lists the child codes and OnSize
        // places the lists from the right.
        COLUMN_INSTANCES,
        COLUMN_LANGUAGES,
        COLUMN_REGIONS,
        COLUMNS,
    };
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    unsigned SelectedRegion() const;
    uint32_t SelectedLanguage() const;
    int32_t SelectedTerritory() const;
    // Builds a district from the three selections. On false the output must not be used, although
    // it may already have been written.
    bool Read(District* district) const;
    void ApplyEnabled();
    void RebuildRegions(bool keep);
    void RebuildLanguages();
    void RebuildInstances(uint32_t instance);
    void UpdateLanguageShown();
    void NotifySelection();
    void Finish(uint32_t notifyId, const District* district);
    void OnInstancesOpened();

    // The widest width each list has measured so far. OnMeasure fills it and OnSize uses it for
    // the instance and language columns.
    float m_columns[COLUMNS] = {};
    // Comes from OnSet; until then Read fails, because a mission of "none" is rejected.
    uint32_t m_mission = DISTRICT_MISSION_NONE;
    // Set from a counts request until its answer. It disables all three lists, so the selected
    // territory stays the one that was asked for.
    bool m_waitingForDistrictCountUpdate = false;
};

void CUiCtlDistrictDlg::OnCreate(void* /*msg*/)
{
    KeepFromBase();
    const bool travel = FrameTestStyles(m_frameId, UI_CTL_DISTRICT_DLG_STYLE_TRAVEL) != 0;
    const uint32_t ok = FrameCreate(
        m_frameId, DISTRICT_OK_STYLES, UI_CTL_DISTRICT_DLG_CHILD_OK, UiCtlBtnProc,
        const_cast<char16_t*>(TextEncodeId(travel ? UI_TEXT_TRAVEL : UI_TEXT_ACCEPT)), nullptr);
    const uint32_t cancel =
        FrameCreate(m_frameId, DISTRICT_CANCEL_STYLES, UI_CTL_DISTRICT_DLG_CHILD_CANCEL,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(UI_TEXT_CANCEL)), nullptr);
    for (const uint32_t button : {ok, cancel})
        FrameSetSubclassFlags(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_WIDTH_100, 0);
    // Walks the child codes from instances to regions, so the codes of the three lists must stay
    // consecutive, here and in ApplyEnabled.
    for (uint32_t code = UI_CTL_DISTRICT_DLG_CHILD_INSTANCES;
         code <= UI_CTL_DISTRICT_DLG_CHILD_REGIONS; ++code)
        FrameCreate(m_frameId, DISTRICT_LIST_STYLES, code, UiCtlDropListProc, nullptr, nullptr);
    CtlDropListSetWidth(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), DISTRICT_LIST_WIDTH);
    // The lists are still empty and therefore all start disabled; OnSet fills them.
    ApplyEnabled();
    FrameRegisterMessage(m_frameId, UI_MSG_DISTRICT_COUNTS);
}

unsigned CUiCtlDistrictDlg::SelectedRegion() const
{
    // DISTRICT_REGIONS means nothing is selected. DistrictTerritoryOf turns it into "no
    // territory", which stops Read and RebuildInstances.
    uint32_t region = DISTRICT_REGIONS;
    DistrictSelectedValue(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), &region);
    return region;
}

uint32_t CUiCtlDistrictDlg::SelectedLanguage() const
{
    // Stays at "none" without a selection. The value is the language as shown, which
    // districtLanguage still has to map to the one the district uses.
    uint32_t language = DISTRICT_LANGUAGE_NONE;
    DistrictSelectedValue(Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), &language);
    return language;
}

int32_t CUiCtlDistrictDlg::SelectedTerritory() const
{
    return DistrictTerritoryOf(SelectedRegion(), SelectedLanguage());
}

bool CUiCtlDistrictDlg::Read(District* district) const
{
    const int32_t territory = SelectedTerritory();
    uint32_t instance = DISTRICT_INSTANCE_NONE;
    DistrictSelectedValue(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), &instance);
    // An empty instance list leaves the number at "none" and fails here, whereas 0, any district,
    // is a valid choice.
    if (m_mission >= DISTRICT_MISSION_NONE || !DistrictTerritoryValid(territory) ||
        instance == DISTRICT_INSTANCE_NONE)
        return false;
    *district = District{m_mission, territory,
                         s_env.districtLanguage(territory, SelectedLanguage()), instance};
    // The client's mapping can also yield no usable language, which is checked after the output
    // has been filled.
    return district->language < DISTRICT_LANGUAGE_NONE;
}

void CUiCtlDistrictDlg::ApplyEnabled()
{
    for (uint32_t code = UI_CTL_DISTRICT_DLG_CHILD_INSTANCES;
         code <= UI_CTL_DISTRICT_DLG_CHILD_REGIONS; ++code) {
        const uint32_t list = Child(code);
        // A list with fewer than two entries leaves nothing to choose and is disabled. Each
        // rebuild therefore ends here, as the count may have changed.
        FrameEnable(list, !m_waitingForDistrictCountUpdate && CtlDropListGetCount(list) >= 2);
    }
}

// With keep set the previous region is tried first; OnSet passes false because it selects a region
// itself right after.
void CUiCtlDistrictDlg::RebuildRegions(bool keep)
{
    const uint32_t list = Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    uint32_t previous = DISTRICT_REGIONS;
    const bool hadPrevious = keep && DistrictSelectedValue(list, &previous);
    CtlDropListClear(list);
    const unsigned account = s_env.accountTerritory();
    // Several territories can share a region, so they are collected as flags first and each region
    // is listed once: territories 1, 3 and 4 all set entry 3.
    bool present[DISTRICT_REGIONS] = {};
    for (int32_t territory = DISTRICT_TERRITORY_NONE - 1; territory >= 0; --territory) {
        if (s_env.territoryCompatible(account, territory)) {
            const unsigned region = UiCtlDistrictRegionOf(territory);
            if (region < DISTRICT_REGIONS)
                present[region] = true;
        }
    }
    // The loop above covers the plain territories alone, so the international one is asked for
    // separately.
    if (s_env.territoryCompatible(account, DISTRICT_TERRITORY_INTERNATIONAL))
        present[DISTRICT_REGION_INTERNATIONAL] = true;
    // The list follows this order, not the region numbers; the number travels as the item's value.
    for (const unsigned region : s_regionOrder) {
        if (present[region])
            CtlDropListAddItem(list, TextEncodeId(UiCtlDistrictRegionNameText(region)), region);
    }
    // Each DistrictSelectValue selects as it tests, so the chain stops at the first that succeeds:
    // the previous region, then the player's, then the first entry. An empty list is left without
    // a selection.
    if ((!hadPrevious || !DistrictSelectValue(list, previous)) &&
        !DistrictSelectValue(list, UiCtlDistrictRegionOf(s_env.playerDistrict().territory)) &&
        CtlDropListGetCount(list)) {
        LOG_AT(2, "District dialog: the player's region is not offered");
        CtlDropListSetSelection(list, 0);
    }
    ApplyEnabled();
}

void CUiCtlDistrictDlg::RebuildLanguages()
{
    const uint32_t list = Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    uint32_t previous = DISTRICT_LANGUAGE_NONE;
    const bool hadPrevious = DistrictSelectedValue(list, &previous);
    CtlDropListClear(list);
    // Read from the region list, so that list must hold its new selection before this runs.
    const unsigned region = SelectedRegion();
    if (region == DISTRICT_REGION_INTERNATIONAL) {
        unsigned count = 0;
        const unsigned* languages =
            s_env.territoryLanguages(DISTRICT_TERRITORY_INTERNATIONAL, &count);
        ASSERT_MSG(count, "languageCount");
        // International districts have no language choice. One entry is still added so that
        // SelectedLanguage returns a usable value while UpdateLanguageShown hides the list.
        CtlDropListAddItem(list, TextEncodeId(UI_TEXT_NONE), languages[0]);
    } else if (region < DISTRICT_REGIONS) {
        const unsigned account = s_env.accountTerritory();
        // Merges the languages of the region's territories without duplicates. In region 3, with
        // all three territories open to the account, languages 1, 6 and 8 are set and listed in
        // rising order.
        bool shown[DISTRICT_LANGUAGE_NONE] = {};
        for (int32_t territory = 0; territory < DISTRICT_TERRITORY_NONE; ++territory) {
            if (UiCtlDistrictRegionOf(territory) != region ||
                !s_env.territoryCompatible(account, territory))
                continue;
            unsigned languages[DISTRICT_LANGUAGE_NONE];
            const unsigned count = DistrictShownLanguages(territory, languages);
            for (unsigned i = 0; i < count; ++i) {
                if (languages[i] < DISTRICT_LANGUAGE_NONE)
                    shown[languages[i]] = true;
            }
        }
        for (unsigned language = 0; language < DISTRICT_LANGUAGE_NONE; ++language) {
            if (shown[language])
                CtlDropListAddItem(list, TextEncodeId(s_env.languageNameText(language)), language);
        }
    }
    // Keeps the language across a change of region if the new region has it too; otherwise the
    // first one is taken.
    if ((!hadPrevious || !DistrictSelectValue(list, previous)) && CtlDropListGetCount(list))
        CtlDropListSetSelection(list, 0);
    ApplyEnabled();
}

// Lists "any" and the numbers 1 to n for the selected region and language. The instance argument
// adds one number above n; pass 0 when there is none to keep.
void CUiCtlDistrictDlg::RebuildInstances(uint32_t instance)
{
    const uint32_t list = Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    uint32_t previous = 0;
    const bool hadPrevious = DistrictSelectedValue(list, &previous);
    CtlDropListClear(list);
    const int32_t territory = SelectedTerritory();
    // Leaves the list empty and disabled, so Read fails until a valid pair is selected.
    if (!DistrictTerritoryValid(territory)) {
        LOG_AT(2, "District dialog: region %u and language %u name no territory", SelectedRegion(),
               SelectedLanguage());
        ApplyEnabled();
        return;
    }
    // Counts are kept by the district's language, so the shown one is mapped first.
    const uint32_t language = s_env.districtLanguage(territory, SelectedLanguage());
    const uint32_t n = DistrictCount(m_mission, territory, language);
    // Item values here are plain numbers, not packed entries, with 0 for any district as in
    // District::instance.
    CtlDropListAddItem(list, TextEncodeId(UI_CTL_DISTRICT_TEXT_ANY), 0);
    for (uint32_t i = 1; i <= n; ++i)
        CtlDropListAddItem(list, DistrictNumberText(i), i);
    if (instance != DISTRICT_INSTANCE_NONE && instance > n)
        CtlDropListAddItem(list, DistrictNumberText(instance), instance);
    // The number survives a refill if it is still offered: 2 stays 2 with three districts, but 4
    // falls back to "any".
    if (!hadPrevious || !DistrictSelectValue(list, previous))
        CtlDropListSetSelection(list, 0);
    ApplyEnabled();
}

void CUiCtlDistrictDlg::UpdateLanguageShown()
{
    const uint32_t list = Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    const bool shown = SelectedRegion() != DISTRICT_REGION_INTERNATIONAL;
    // Nothing to lay out again unless the visibility really changes.
    if (FrameIsShown(list) == shown)
        return;
    // OnSize skips the column while the list is hidden, so the dialog is invalidated along with
    // the change.
    FrameShow(list, shown);
    FrameInvalidate(m_frameId);
}

void CUiCtlDistrictDlg::OnSet(const District& district)
{
    m_mission = district.mission;
    // The three lists are filled from region to language to number, because each refill reads the
    // selections made before it. Changing this order would fill a list for the wrong territory.
    RebuildRegions(false);
    const uint32_t regions = Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
    // If the region is not in the list, the one RebuildRegions picked stays selected and the
    // dialog goes on from there.
    if (!DistrictSelectValue(regions, UiCtlDistrictRegionOf(district.territory)))
        LOG_AT(2, "District dialog: territory %d is not offered", district.territory);
    RebuildLanguages();
    // The list holds shown languages, so the district's language is converted first: territory 4
    // selects language 8 whatever its own language field says.
    DistrictSelectValue(Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES),
                        DistrictShownLanguage(district.territory, district.language));
    RebuildInstances(district.instance);
    // Selected explicitly, because RebuildInstances prefers a number left over from before. It
    // also added this number if it lies above the count.
    DistrictSelectValue(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), district.instance);
    UpdateLanguageShown();
}

void CUiCtlDistrictDlg::NotifySelection()
{
    // Nothing is sent for an incomplete choice. The pointer refers to this local and holds just
    // during the notification.
    District district;
    if (Read(&district))
        FrameNotifyParent(m_frameId, UI_CTL_DISTRICT_DLG_NOTIFY_SELECTION,
                          reinterpret_cast<uintptr_t>(&district), 0);
}

void CUiCtlDistrictDlg::Finish(uint32_t notifyId, const District* district)
{
    // Taken before the notification so that the destroy call does not read a member after the
    // parent's handler has run.
    const uint32_t frameId = m_frameId;
    // The parent is told first, while the dialog and the district pointed to still exist. Callers
    // must not touch a member once Finish returns.
    FrameNotifyParent(frameId, notifyId, reinterpret_cast<uintptr_t>(district), 0);
    FrameDestroy(frameId);
}

void CUiCtlDistrictDlg::OnInstancesOpened()
{
    const uint32_t list = Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
    // Closed in every case; it is opened again with new entries, either below or in OnCounts.
    CtlDropListClose(list);
    if (m_waitingForDistrictCountUpdate)
        return;
    const int32_t territory = SelectedTerritory();
    // The number 0 keeps no extra entry: with fresh counts, a district above the count is no
    // longer offered.
    if (s_env.countsStatus(m_mission, territory) == DISTRICT_COUNTS_FRESH) {
        RebuildInstances(0);
        CtlDropListOpen(list);
        return;
    }
    s_env.countsRequest(m_mission, territory);
    // Disables all three lists until OnCounts gets the counts of this mission and territory.
    m_waitingForDistrictCountUpdate = true;
    ApplyEnabled();
}

// A click of OK or Cancel destroys the dialog, and this object with it.
void CUiCtlDistrictDlg::OnChildNotify(void* msg)
{
    KeepFromBase();
    const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case UI_CTL_DISTRICT_DLG_CHILD_OK:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                District district;
                // OK with an incomplete choice ends like Cancel, so the owner gets no unusable
                // district and its dialog wait is still released.
                if (Read(&district)) {
                    Finish(UI_CTL_DISTRICT_DLG_NOTIFY_OK, &district);
                } else {
                    LOG_AT(2, "District dialog: no valid district chosen");
                    Finish(UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL, nullptr);
                }
            }
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Finish(UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL, nullptr);
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_INSTANCES:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                NotifySelection();
            else if (rec.notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                OnInstancesOpened();
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                // Another language means another territory or other counts, so the numbers are
                // refilled before the parent hears of the change.
                RebuildInstances(0);
                NotifySelection();
            }
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_REGIONS:
            if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                // A new region invalidates the lists that depend on it, in this order: the numbers
                // need the new language. The parent is notified last, when all three selections
                // fit together.
                RebuildLanguages();
                RebuildInstances(0);
                UpdateLanguageShown();
                NotifySelection();
            }
            break;
        default:
            break;
    }
}

void CUiCtlDistrictDlg::OnCounts(const DistrictCountsKey& key)
{
    // Drops counts that were not asked for or that belong to another map or territory.
    if (!m_waitingForDistrictCountUpdate || key.map != m_mission ||
        int32_t(key.territory) != SelectedTerritory())
        return;
    // Cleared first, as ApplyEnabled keeps the lists disabled while it is set. The refilled list
    // has at least "any" and 1, enough entries to stay enabled for the opening below.
    m_waitingForDistrictCountUpdate = false;
    ApplyEnabled();
    RebuildInstances(0);
    CtlDropListOpen(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES));
}

void CUiCtlDistrictDlg::OnMeasure(void* msg)
{
    KeepFromBase();
    const uint32_t columns[COLUMNS] = {UI_CTL_DISTRICT_DLG_CHILD_INSTANCES,
                                       UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES,
                                       UI_CTL_DISTRICT_DLG_CHILD_REGIONS};
    float listHeight = 0, width = 0;
    for (unsigned i = 0; i < COLUMNS; ++i) {
        const FramePoint measured = FrameMeasure(Child(columns[i]), FramePoint{0, 0});
        // A column grows but does not shrink, so the dialog keeps its layout when a shorter set of
        // entries replaces a longer one.
        m_columns[i] = std::max(m_columns[i], measured.x);
        listHeight = std::max(listHeight, measured.y);
        // The language column counts even while hidden, so the width does not change when the
        // international region is picked.
        width += m_columns[i];
    }
    float buttonsWidth = 0, buttonHeight = 0;
    for (const uint32_t code : {UI_CTL_DISTRICT_DLG_CHILD_OK, UI_CTL_DISTRICT_DLG_CHILD_CANCEL}) {
        const FramePoint measured = FrameMeasure(Child(code), FramePoint{0, 0});
        buttonsWidth += measured.x;
        buttonHeight = std::max(buttonHeight, measured.y);
    }
    // Columns of 150, 100 and 120 above buttons of 100 each need max(370, 200) = 370; the height
    // is the tallest list plus the tallest button.
    FrameAnswerMeasure(msg, FramePoint{std::max(width, buttonsWidth), listHeight + buttonHeight});
}

void CUiCtlDistrictDlg::OnSize(void* msg)
{
    FrameRect margins = FrameRectChangedClient(msg);
    // A copy, because placing the buttons consumes width from it while the lists need the full
    // width above.
    FrameRect buttons = margins;
    float buttonHeight = 0;
    // Placed from the right edge inwards: Cancel takes the corner and OK goes to its left.
    for (const uint32_t code : {UI_CTL_DISTRICT_DLG_CHILD_CANCEL, UI_CTL_DISTRICT_DLG_CHILD_OK}) {
        FrameMarginsParams params;
        FramePlace(Child(code), DISTRICT_BUTTON_PLACE, &buttons, &params);
        buttonHeight = std::max(buttonHeight, params.outHeight);
    }
    // Takes the button row off the bottom before the lists are placed, so that they cannot overlap
    // it.
    FrameMarginsInset(buttonHeight, FRAME_MARGINS_BOTTOM, &margins);
    FrameMarginsParams instances;
    instances.inputMask = FrameMarginsParams::WIDTH_EXACT;
    // The width OnMeasure recorded, so a measure has to come before this layout.
    instances.width = m_columns[COLUMN_INSTANCES];
    FramePlace(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), DISTRICT_COLUMN_PLACE, &margins,
               &instances);
    const uint32_t languages = Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
    // While the language list is hidden its width is not consumed, and the region list fills that
    // space as well.
    if (FrameIsShown(languages)) {
        FrameMarginsParams params;
        params.inputMask = FrameMarginsParams::WIDTH_EXACT;
        params.width = m_columns[COLUMN_LANGUAGES];
        FramePlace(languages, DISTRICT_COLUMN_PLACE, &margins, &params);
    }
    FramePlace(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), DISTRICT_REGION_PLACE, &margins);
}

// A broadcast of fresh district counts to the object of class T.
template <class T>
void DistrictCountsTo(const FrameMsgHdr* hdr, const void* msg)
{
    // A broadcast without a record is ignored instead of being read.
    if (msg)
        UiCtlInstanceOf<T>(hdr)->OnCounts(*static_cast<const DistrictCountsKey*>(msg));
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions

void UiCtlDistrictSetEnv(const UiCtlDistrictEnv* env)
{
    // Copies the table, so the caller's struct may go away afterwards; null brings the defaults
    // back.
    s_env = env ? *env : s_noEnv;
}

const UiCtlDistrictEnv& UiCtlDistrictGetEnv()
{
    // Refers to the live table, so its contents change with the next UiCtlDistrictSetEnv. Copy it
    // to restore it later.
    return s_env;
}

uint32_t UiCtlDistrictEntryValue(int32_t territory, uint32_t language, unsigned kind,
                                 uint32_t number)
{
    // Territory in bits 24 to 31, language in 16 to 23, kind in 12 to 15, number below. Territory
    // 2, language 1, number 5 gives 0x02010005 plus the kind bits. The byte casts keep negative
    // values from spilling over, and a number of 5000 would be cut to 904.
    return (uint32_t(uint8_t(territory)) << 24) | (uint32_t(uint8_t(language)) << 16) |
           ((kind & 0xF) << 12) | (number & DISTRICT_NUMBER_MASK);
}

unsigned UiCtlDistrictRegionOf(int32_t territory)
{
    // Territories 1, 3 and 4 share region 3 and are told apart by language in DistrictTerritoryOf;
    // keep the two functions in step.
    switch (territory) {
        case 0:
            return 0;
        case 1:
        case 3:
        case 4:
            return 3;
        case 2:
            return 4;
        case 5:
            return 2;
        case 6:
            return 1;
        case DISTRICT_TERRITORY_INTERNATIONAL:
            return DISTRICT_REGION_INTERNATIONAL;
        default:
            // Territories come from the log-in server.
            LOG_AT(2, "District selector: territory %d has no region", territory);
            // One past the last region, so callers that index by region must check it first, as
            // RebuildRegions does.
            return DISTRICT_REGIONS;
    }
}

uint32_t UiCtlDistrictRegionNameText(unsigned region)
{
    // Regions 1 to 3 share one text; in the entries of the selector the language name beside it
    // tells them apart.
    switch (region) {
        case 0:
            return 68161;
        case 1:
        case 2:
        case 3:
            return 68162;
        case 4:
            return 68163;
        case DISTRICT_REGION_INTERNATIONAL:
            return 68164;
        default:
            LOG_AT(2, "District selector: region %u has no name", region);
            return 0;
    }
}

const char16_t* UiCtlDistrictRegionLanguageText(int32_t territory, uint32_t language)
{
    // International districts are named by region alone, as their language is not a choice. Others
    // combine the region name with the shown language, so a single-language territory reads the
    // same whatever language is passed.
    const unsigned region = UiCtlDistrictRegionOf(territory);
    if (region == DISTRICT_REGION_INTERNATIONAL)
        return TextEncodeId(UiCtlDistrictRegionNameText(region));
    const char16_t* languageName =
        TextEncodeId(s_env.languageNameText(DistrictShownLanguage(territory, language)));
    // A territory outside the tables is shown with an empty region name.
    if (region >= DISTRICT_REGIONS)
        return TextEncode(UI_CTL_DISTRICT_TEXT_PLACE, TEXT_PARAM_LITERAL_1, u"", TEXT_PARAM_CODED_2,
                          languageName, TEXT_PARAM_END);
    return TextEncode(UI_CTL_DISTRICT_TEXT_PLACE, TEXT_PARAM_CODED_1,
                      TextEncodeId(UiCtlDistrictRegionNameText(region)), TEXT_PARAM_CODED_2,
                      languageName, TEXT_PARAM_END);
}

int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Handles the messages specific to this control; the rest go to UiCtlBoundProc with the same
    // class.
    switch (hdr->msgId) {
        case UI_CTL_DISTRICT_MSG_SET:
            ASSERT_MSG(msg, "district");
            UiCtlInstanceOf<CUiCtlDistrict>(hdr)->OnSet(*static_cast<const District*>(msg));
            return 0;
        case PARTY_UI_MSG_REQUEST_STATUS:
        case UI_MSG_TRAVEL_CANCELLED:
            UiCtlInstanceOf<CUiCtlDistrict>(hdr)->OnTravelEnded();
            return 0;
        case PARTY_UI_MSG_GAME_STATE:
            // A missing record or a state of 0 ends the travel wait; other states leave it
            // running.
            if (!msg || !*static_cast<const uint32_t*>(msg))
                UiCtlInstanceOf<CUiCtlDistrict>(hdr)->OnTravelEnded();
            return 0;
        case UI_MSG_DISTRICT_COUNTS:
            DistrictCountsTo<CUiCtlDistrict>(hdr, msg);
            return 0;
        default:
            return UiCtlBoundProc<CUiCtlDistrict>(hdr, msg, out);
    }
}

int32_t UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            // Names the dialog procedure this one builds on and adds the thin flag to the flags it
            // was given.
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlDlgProc;
            *rec->baseFlags = hdr->flags | UI_CTL_DLG_FLAG_THIN;
            return 0;
        }
        case UI_CTL_DISTRICT_DLG_MSG_SET:
            ASSERT_MSG(msg, "district");
            UiCtlInstanceOf<CUiCtlDistrictDlg>(hdr)->OnSet(*static_cast<const District*>(msg));
            return 0;
        case UI_MSG_DISTRICT_COUNTS:
            // Arrives because OnCreate registered for it; OnCounts decides whether the counts are
            // the ones it waits for.
            DistrictCountsTo<CUiCtlDistrictDlg>(hdr, msg);
            return 0;
        default:
            return UiCtlBoundProc<CUiCtlDistrictDlg>(hdr, msg, out);
    }
}
