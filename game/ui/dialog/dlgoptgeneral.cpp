// The general page of the options dialog.
#include "game/ui/dialog/dlgoptgeneral.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/lang/lang.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uierror.h"
#include "game/ui/uilang.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Builds a page of option controls from the tables below and writes accepted changes to the
// preferences as the controls report them. OnCreate makes the children with their current values
// and asks for each language's own name; the answers come back through OnTextDecoded, which
// enables and refills the two language lists once the set is complete. OnControl routes
// notifications by child code, and language choices go on to ChooseText and ChooseAudio, which
// correct the list and show an error when a language is refused. DlgoptgenLayout walks the same
// tables, so the order of their rows is also the order on screen.
const uint32_t DLGOPTGEN_TEXT_HEADER = 38702;
const uint32_t DLGOPTGEN_TEXT_AUDIO_SAME = 56291;
const uint32_t DLGOPTGEN_TEXT_LANGUAGE_SEVEN = 2573;
const uint32_t DLGOPTGEN_TEXT_NATIVE = 71289;
const uint32_t DLGOPTGEN_TEXT_REFUSED_SEVEN = 1382;
const uint32_t DLGOPTGEN_ERROR_CODE = 100;
const unsigned DLGOPTGEN_KOREAN_TERRITORY = 1;
// The last index of both three-entry item arrays below, and the highest value shown or accepted
// for the clock and filter lists. Adding an item to either array needs this limit changed as well.
const unsigned DLGOPTGEN_MAX_LEVEL = 2;
// A language's own name counts as arrived from two characters on. A shorter or empty one keeps the
// language lists disabled and is left out of the entries.
const size_t DLGOPTGEN_NATIVE_MIN_CHARS = 2;
const uint32_t DLGOPTGEN_TIMER_LAYOUT = 1;
const float DLGOPTGEN_CHECK_GAP = 3;
const float DLGOPTGEN_ROW_GAP = 6;

// One row drives a box's creation, its lookup by child code, the saving of its flag and its place
// in the layout.
struct DlgoptgenCheck
{
    uint32_t code;
    const char16_t* name;
    uint32_t text;
    unsigned flag;
    // The box shows the opposite of the stored flag. The DLG_OPT_GEN_CHECK_MOUSE_WALK box is
    // unchecked while flag 23 is set, and checking it stores 0. OnCreate and OnControl both apply
    // the inversion and must stay in step.
    bool inverted;
};

// The check boxes in their layout order.
const DlgoptgenCheck DLGOPTGEN_CHECKS[] = {
    {DLG_OPT_GEN_CHECK_COMPASS_LOCK, u"CheckCompassLock", 78871, 92, false},
    {DLG_OPT_GEN_CHECK_MOUSE_WALK, u"CheckMouseDisableWalk", 1393, 23, true},
    {DLG_OPT_GEN_CHECK_INVERT_VERTICAL, u"CheckMouseInvertVertical", 1394, 22, false},
    {DLG_OPT_GEN_CHECK_DOUBLE_TAP, u"CheckWalkDoubleTap", 1415, 66, false},
    {DLG_OPT_GEN_CHECK_MOUSE_ACTION, u"CheckMouseDisableAction", 1392, 21, true},
    {DLG_OPT_GEN_CHECK_TARGET_HIGHLIGHT, u"CheckTargetHighlight", 1405, 59, false},
    {DLG_OPT_GEN_CHECK_WINDOW_CLOSE, u"CheckWindowDisableClose", 55111, 69, false},
    {DLG_OPT_GEN_CHECK_HOTKEY_TIP, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {DLG_OPT_GEN_CHECK_EFFECT_TIP, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {DLG_OPT_GEN_CHECK_FLOATER_TEXT, u"CheckFloaterSkillShowText", 56289, 17, false},
    {DLG_OPT_GEN_CHECK_AUTO_TARGET_COMBAT, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {DLG_OPT_GEN_CHECK_AUTO_TARGET_OTHER, u"CheckTargetEnableAutoForNonCombat", 73530, 58,
     false},
    {DLG_OPT_GEN_CHECK_TAG_FADE, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {DLG_OPT_GEN_CHECK_CONCISE_TEXT, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {DLG_OPT_GEN_CHECK_NON_FRIEND_WHISPERS, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {DLG_OPT_GEN_CHECK_CHAT_TIMESTAMPS, u"CheckChatTimestamps", 100271, 86, false},
    {DLG_OPT_GEN_CHECK_COLLAPSE_BAGS, u"CheckInventoryCollapseBags", 100286, 87, false},
    {DLG_OPT_GEN_CHECK_SHOW_RARITY, u"CheckInventoryShowRarity", 100287, 88, false},
    {DLG_OPT_GEN_CHECK_NAMEPLATES_OTHER, u"CheckNameplatesShowOther", 1476, 89, false},
    {DLG_OPT_GEN_CHECK_NAMEPLATES_TARGETS, u"CheckNameplatesShowTargets", 1478, 90, false},
    {DLG_OPT_GEN_CHECK_KOREAN_RATINGS, u"CheckShowKoreanRatings", 73953, 18, false},
};

struct DlgoptgenSlider
{
    uint32_t label, slider;
    const char16_t* labelName;
    const char16_t* sliderName;
    uint32_t text;
    unsigned value;
    // Both the range of the control and the clamp applied before storing, so a camera value of 120
    // would be saved as 100.
    int32_t min, max;
};

const DlgoptgenSlider DLGOPTGEN_SLIDERS[] = {
    {DLG_OPT_GEN_FLOATER_LABEL, DLG_OPT_GEN_FLOATER_SLIDER, u"FloaterScaleLabel",
     u"FloaterScaleSlider", 31686, PREF_VALUE_FLOATER_SCALE, 0, 100},
    {DLG_OPT_GEN_FOV_LABEL, DLG_OPT_GEN_FOV_SLIDER, u"CameraFovLabel", u"CameraFovSlider", 100272,
     PREF_VALUE_CAMERA_FOV, 50, 100},
    {DLG_OPT_GEN_ROTATE_LABEL, DLG_OPT_GEN_ROTATE_SLIDER, u"CameraRotateLabel",
     u"CameraRotateSlider", 100273, PREF_VALUE_CAMERA_ROTATION_SPEED, 25, 175},
};

// The labelled drop lists.
const DlgOptListRow DLGOPTGEN_LISTS[] = {
    {DLG_OPT_GEN_LANGUAGE_TEXT, DLG_OPT_GEN_LANGUAGE_LIST, u"LanguagesText", u"LanguagesDropList",
     1377},
    {DLG_OPT_GEN_AUDIO_TEXT, DLG_OPT_GEN_AUDIO_LIST, u"LanguagesAudioText",
     u"LanguagesAudioDropList", 56290},
    {DLG_OPT_GEN_FILTER_TEXT, DLG_OPT_GEN_FILTER_LIST, u"FilterText", u"FilterDropList", 1378},
    {DLG_OPT_GEN_CLOCK_TEXT, DLG_OPT_GEN_CLOCK_LIST, u"ClockText", u"ClockDropList", 78873},
};

const uint32_t DLGOPTGEN_CLOCK_ITEMS[] = {78874, 78875, 78876};
const uint32_t DLGOPTGEN_FILTER_ITEMS[] = {1379, 1380, 1381};

// Shared by all instances of the page. It is read while a page is being created, so a change
// affects the pages created afterwards.
DlgOptTerritoryFunc s_territoryFunc = nullptr;

unsigned DlgoptgenTerritory()
{
    return s_territoryFunc ? s_territoryFunc() : GcApiGetAccountTerritory();
}

// Returns null for a code that belongs to no check box; OnControl relies on that to go on to the
// sliders and lists.
const DlgoptgenCheck* DlgoptgenFindCheck(uint32_t code)
{
    for (const DlgoptgenCheck& check : DLGOPTGEN_CHECKS) {
        if (check.code == code)
            return &check;
    }
    return nullptr;
}

// Declared ahead of the class because the constructor hands it to the base page.
FramePoint DlgoptgenLayout(uint32_t page, FramePoint client, bool place);

// The language lists hold no state of their own: FillLanguages rebuilds them from the language
// settings and m_native whenever either the names or the fonts change.
class CDlgOptGeneral : public CDlgOptPage
{
  public:
    CDlgOptGeneral() : CDlgOptPage(DlgoptgenLayout) {}
    void OnCreate(void* msg) override;
    void OnControl(const FrameNotifyRec& rec) override;
    // A language's own name, decoded; the base procedures never see it.
    void OnTextDecoded(void* msg) override;
    // The layout timer; the base procedures never see it.
    void OnTimer(void* msg) override;
    void FillLanguages();
    const char16_t* LanguageEntry(unsigned language) const;
    void ChooseText(uint32_t language);
    void ChooseAudio(uint32_t value);
    void ShowRefusal(unsigned reason, unsigned language);

    // Indexed by language number. An entry stays empty until its name has been decoded, which is
    // how OnTextDecoded tells that the set is incomplete.
    std::u16string m_native[DLG_OPT_GEN_NATIVE_NAMES];
    // Set from the moment the layout timer is started until it has been handled, so that a burst
    // of size notifications leads to one new layout.
    bool m_layoutPending = false;
};

void CDlgOptGeneral::OnCreate(void*)
{
    const uint32_t page = m_frameId;
    DlgOptMakeHeader(page, DLG_OPT_GEN_HEADER, DLGOPTGEN_TEXT_HEADER, u"HeaderText");
    for (const DlgOptListRow& list : DLGOPTGEN_LISTS)
        DlgOptMakeListRow(page, list);
    for (const DlgoptgenCheck& check : DLGOPTGEN_CHECKS) {
        // The box exists in one territory alone. DlgoptgenLayout does not repeat this test and
        // passes a row for it in every case.
        if (check.code == DLG_OPT_GEN_CHECK_KOREAN_RATINGS &&
            DlgoptgenTerritory() != DLGOPTGEN_KOREAN_TERRITORY)
            continue;
        const bool on = PrefGetFlag(check.flag) != 0;
        DlgOptMakeCheck(page, check.code, check.text, check.inverted ? !on : on, check.name);
    }
    for (const DlgoptgenSlider& slider : DLGOPTGEN_SLIDERS) {
        DlgOptMakeText(page, slider.label, DLG_OPT_LABEL_STYLES, TextEncodeId(slider.text),
                       slider.labelName);
        DlgOptMakeSlider(page, slider.slider, slider.min, slider.max,
                         int32_t(PrefGetValue(slider.value)), slider.sliderName);
    }

    // Each language's own name, decoded in that language. The language lists
    // wait for all of them; names already at hand arrive at once, within
    // this loop.
    FrameEnable(FrameGetChild(page, DLG_OPT_GEN_LANGUAGE_LIST), 0);
    FrameEnable(FrameGetChild(page, DLG_OPT_GEN_AUDIO_LIST), 0);
    const unsigned current = TextGetLanguage();
    // Runs from 10 down to 0: the test happens before the decrement, so the unsigned counter never
    // wraps inside the body.
    for (unsigned language = DLG_OPT_GEN_NATIVE_NAMES; language-- > 0;) {
        // The language is switched for each request so that the name is decoded in that language
        // and not in the current one.
        TextSetLanguage(language);
        // The language number travels as the key and returns in the decoded record, where it picks
        // the slot of m_native.
        FrTextDecodeCoded(page, TextEncodeId(LangGetNameTextId(language)), language);
    }
    // Without this the text system would stay in language 0, the last one the loop sets.
    TextSetLanguage(current);

    const uint32_t clock = FrameGetChild(page, DLG_OPT_GEN_CLOCK_LIST);
    for (uint32_t i = 0; i < std::size(DLGOPTGEN_CLOCK_ITEMS); ++i)
        DlgOptAddItem(clock, DLGOPTGEN_CLOCK_ITEMS[i], i);
    // A stored value beyond the last item is shown as the last item: 7 selects 2. The preference
    // itself is not rewritten here.
    DlgOptSelectValue(clock, std::min(PrefGetValue(PREF_VALUE_CLOCK_MODE), DLGOPTGEN_MAX_LEVEL));

    const uint32_t filter = FrameGetChild(page, DLG_OPT_GEN_FILTER_LIST);
    for (uint32_t i = 0; i < std::size(DLGOPTGEN_FILTER_ITEMS); ++i)
        DlgOptAddItem(filter, DLGOPTGEN_FILTER_ITEMS[i], i);
    DlgOptSelectValue(filter, std::min(PrefGetChatFilterLevel(), DLGOPTGEN_MAX_LEVEL));
    const unsigned territory = DlgoptgenTerritory();
    // In these two territories the list still shows the stored level but cannot be changed.
    if (territory == 5 || territory == 6)
        FrameEnable(filter, 0);

    // If names are still outstanding, this fills the lists while they are disabled, and
    // OnTextDecoded fills them again later. The lists are cleared first, so a repeated fill adds
    // no duplicates.
    FillLanguages();
    // DlgOptGeneralProc answers this message by refilling the language lists.
    FrameRegisterMessage(page, FRAME_MSG_FONTS);
}

// Builds the label in layers: the translated name, then for UI_LANGUAGE_SEVEN a text that takes
// this name as its parameter, then a text that joins the result with the language's own name.
const char16_t* CDlgOptGeneral::LanguageEntry(unsigned language) const
{
    const char16_t* name = TextEncodeId(LangGetNameTextId(language));
    if (language == UI_LANGUAGE_SEVEN)
        name = TextEncode(DLGOPTGEN_TEXT_LANGUAGE_SEVEN, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
    // The current text language gets no second name. The range test has to come before m_native is
    // indexed, because the languages listed come from LangEnumGet and not from the array's bounds.
    if (language != UiLanguageGet(LANGUAGE_USE_TEXT) && language < DLG_OPT_GEN_NATIVE_NAMES &&
        m_native[language].size() >= DLGOPTGEN_NATIVE_MIN_CHARS)
        name = TextEncode(DLGOPTGEN_TEXT_NATIVE, TEXT_PARAM_CODED_1, name, TEXT_PARAM_LITERAL_1,
                          m_native[language].c_str(), TEXT_PARAM_END);
    return name;
}

// Rebuilds both lists from nothing and then restores their selections from the settings, so it can
// be called at any time after the lists exist.
void CDlgOptGeneral::FillLanguages()
{
    const uint32_t textList = FrameGetChild(m_frameId, DLG_OPT_GEN_LANGUAGE_LIST);
    const uint32_t audioList = FrameGetChild(m_frameId, DLG_OPT_GEN_AUDIO_LIST);
    CtlDropListClear(textList);
    CtlDropListClear(audioList);
    // Must be added first: the code that selects this entry does so by index 0, not by its value.
    CtlDropListAddItem(audioList, TextEncodeId(DLGOPTGEN_TEXT_AUDIO_SAME), DLG_OPT_GEN_AUDIO_SAME);
    for (unsigned i = 0; i < LangGetCount(); ++i) {
        const unsigned language = LangEnumGet(i);
        if (!UiLanguageIsValidPrimary(language))
            continue;
        // Filled by the checks below but not used here; a language that is not allowed is simply
        // left out of the list.
        unsigned reason = 0;
        if (UiLanguageIsAllowed(language, LANGUAGE_USE_TEXT, &reason))
            CtlDropListAddItem(textList, LanguageEntry(language), language);
        // The audio list has one condition more than the text list, so a language can appear in
        // the first list and be absent from this one.
        if (UiLanguageIsValidAlternate(language) &&
            UiLanguageIsAllowed(language, LANGUAGE_USE_AUDIO, &reason))
            CtlDropListAddItem(audioList, LanguageEntry(language), language);
    }
    DlgOptSelectValue(textList, UiLanguageGet(LANGUAGE_USE_TEXT));
    // While the audio follows the text, the first entry is selected and not the language that is
    // actually playing.
    if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
        CtlDropListSetSelection(audioList, 0);
    else
        DlgOptSelectValue(audioList, UiLanguageGet(LANGUAGE_USE_AUDIO));
}

void CDlgOptGeneral::OnTextDecoded(void* msg)
{
    KeepFromBase();
    const auto& rec = *static_cast<const FrameTextDecodedRec*>(msg);
    // Keys outside the array belong to no language name and are ignored.
    if (rec.key >= DLG_OPT_GEN_NATIVE_NAMES)
        return;
    // A null text is stored as empty, so a failed decoding leaves the lists waiting.
    m_native[rec.key] = rec.text ? rec.text : u"";
    // The lists open when the last name is in. If languages 10 to 1 have arrived and 0 is still
    // empty, the loop returns at its first element.
    for (const std::u16string& name : m_native) {
        if (name.size() < DLGOPTGEN_NATIVE_MIN_CHARS)
            return;
    }
    FrameEnable(FrameGetChild(m_frameId, DLG_OPT_GEN_LANGUAGE_LIST), 1);
    FrameEnable(FrameGetChild(m_frameId, DLG_OPT_GEN_AUDIO_LIST), 1);
    FillLanguages();
}

// Shows a message for the two known reasons. Any other reason, 0 included, ends without a box.
void CDlgOptGeneral::ShowRefusal(unsigned reason, unsigned language)
{
    uint32_t text = 0;
    if (reason == UI_LANGUAGE_REFUSED_SEVEN)
        text = DLGOPTGEN_TEXT_REFUSED_SEVEN;
    else if (reason == UI_LANGUAGE_REFUSED_STORE)
        text = UI_TEXT_LANGUAGE_NEEDS_STORE;
    if (!text)
        return;
    UiErrorCreateFrame(m_frameId, DLGOPTGEN_ERROR_CODE,
                       TextEncode(text, TEXT_PARAM_CODED_1,
                                  TextEncodeId(LangGetNameTextId(language)), TEXT_PARAM_END),
                       false, true);
}

void CDlgOptGeneral::ChooseText(uint32_t language)
{
    const uint32_t textList = FrameGetChild(m_frameId, DLG_OPT_GEN_LANGUAGE_LIST);
    // Choosing the language already in use does nothing, so selecting the current entry again
    // cannot start another change.
    if (language == DLG_OPT_NONE || language == UiLanguageGet(LANGUAGE_USE_TEXT))
        return;
    unsigned reason = 0;
    // The text language comes first; if the audio is set to follow, it is then moved to the same
    // language.
    if (UiLanguageSet(language, LANGUAGE_USE_TEXT, &reason)) {
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            UiLanguageSet(language, LANGUAGE_USE_AUDIO, &reason);
        return;
    }
    // The list already shows the refused choice, so it is put back to the language still in use
    // before the message appears.
    DlgOptSelectValue(textList, UiLanguageGet(LANGUAGE_USE_TEXT));
    ShowRefusal(reason, language);
}

// The first entry turns following on and aims for the text language; a real language turns
// following off and aims for itself.
void CDlgOptGeneral::ChooseAudio(uint32_t value)
{
    if (value == DLG_OPT_NONE)
        return;
    const uint32_t audioList = FrameGetChild(m_frameId, DLG_OPT_GEN_AUDIO_LIST);
    const int same = value == DLG_OPT_GEN_AUDIO_SAME ? 1 : 0;
    const int before = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT);
    // The write is skipped when following was on and stays on.
    if (!(before && same))
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, same);
    const unsigned wanted = same ? UiLanguageGet(LANGUAGE_USE_TEXT) : value;
    // Often the flag is the whole change: if text and audio are both language 2, picking the first
    // entry sets the flag and stops here.
    if (wanted == UiLanguageGet(LANGUAGE_USE_AUDIO))
        return;
    unsigned reason = 0;
    if (UiLanguageSet(wanted, LANGUAGE_USE_AUDIO, &reason))
        return;
    if (before) {
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
        CtlDropListSetSelection(audioList, 0);
    } else {
        DlgOptSelectValue(audioList, UiLanguageGet(LANGUAGE_USE_AUDIO));
    }
    ShowRefusal(reason, wanted);
}

void CDlgOptGeneral::OnControl(const FrameNotifyRec& rec)
{
    // Tested before the child code, since a child of any kind can report a new size. The layout is
    // left to a timer and not run inside the notification.
    if (rec.notifyId == FRAME_NOTIFY_RECT) {
        if (!m_layoutPending) {
            m_layoutPending = true;
            FrameSetTimer(m_frameId, DLGOPTGEN_TIMER_LAYOUT, 0);
        }
        return;
    }
    // Every notification from a check box ends in this branch, including those that change
    // nothing.
    if (const DlgoptgenCheck* check = DlgoptgenFindCheck(rec.childCode)) {
        if (rec.notifyId == CTLBTN_NOTIFY_CHECKED || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
            const bool checked = rec.notifyId == CTLBTN_NOTIFY_CHECKED;
            PrefSetFlag(check->flag, check->inverted ? !checked : checked);
        }
        return;
    }
    // Sliders are saved on the ended notification, so intermediate positions are not written to
    // the preferences.
    if (rec.notifyId == CTLSLIDER_NOTIFY_ENDED) {
        const int32_t value = int32_t(intptr_t(rec.param));
        for (const DlgoptgenSlider& slider : DLGOPTGEN_SLIDERS) {
            if (slider.slider != rec.childCode)
                continue;
            // Clamped while still signed: a value of -5 becomes the minimum, where an earlier cast
            // to unsigned would have made it huge.
            const uint32_t stored = uint32_t(std::clamp(value, slider.min, slider.max));
            PrefSetValue(slider.value, stored);
            // The two camera values also go to the game at once. Rotation speed is stored as a
            // percentage and passed as a factor, so 175 becomes 1.75.
            if (slider.value == PREF_VALUE_CAMERA_FOV)
                GmSetCameraFov(float(stored));
            else if (slider.value == PREF_VALUE_CAMERA_ROTATION_SPEED)
                GmSetCameraRotationSpeed(float(stored) / 100);
        }
        return;
    }
    // Texts report their decoding with the same id as a list's selection.
    const bool list = rec.childCode == DLG_OPT_GEN_LANGUAGE_LIST ||
                      rec.childCode == DLG_OPT_GEN_AUDIO_LIST ||
                      rec.childCode == DLG_OPT_GEN_CLOCK_LIST ||
                      rec.childCode == DLG_OPT_GEN_FILTER_LIST;
    if (!list || rec.notifyId != CTL_DROPLIST_NOTIFY_SELECTION)
        return;
    // The value is read through the child's frame id, while the switch works on its code within
    // the page.
    const uint32_t value = DlgOptSelectedValue(rec.childId);
    switch (rec.childCode) {
        case DLG_OPT_GEN_LANGUAGE_LIST:
            ChooseText(value);
            return;
        case DLG_OPT_GEN_AUDIO_LIST:
            ChooseAudio(value);
            return;
        case DLG_OPT_GEN_CLOCK_LIST:
            if (value <= DLGOPTGEN_MAX_LEVEL)
                PrefSetValue(PREF_VALUE_CLOCK_MODE, value);
            return;
        case DLG_OPT_GEN_FILTER_LIST:
            if (value <= DLGOPTGEN_MAX_LEVEL) {
                PrefSetChatFilterLevel(value);
                uint32_t level = value;
                // The message carries the address of a local variable, so a receiver has to copy
                // the level and must not keep the pointer.
                FrameBroadcastMessage(DLG_OPT_MSG_CHAT_FILTER, &level, nullptr);
            }
            return;
        default:
            return;
    }
}

void CDlgOptGeneral::OnTimer(void*)
{
    KeepFromBase();
    // Stopped first, which makes the timer fire once for each request.
    FrameKillTimer(m_frameId, DLGOPTGEN_TIMER_LAYOUT);
    FrameInvalidate(m_frameId);
    FrameUpdateRect(m_frameId);
    // Cleared last: size notifications that arrive during FrameUpdateRect still find it set and
    // start no further timer. Cleared earlier, the layout could keep triggering itself.
    m_layoutPending = false;
}

// Lists the header, drop lists, sliders and check boxes from top to bottom and leaves the
// measuring or placing to DlgOptLayoutRows. The row array lives for this call alone.
FramePoint DlgoptgenLayout(uint32_t page, FramePoint client, bool place)
{
    TArray<DlgOptRow> rows;
    rows.Push(DlgOptRow{DLG_OPT_NONE, DLG_OPT_GEN_HEADER, 0, 0, DLGOPTGEN_ROW_GAP});
    for (const DlgOptListRow& list : DLGOPTGEN_LISTS)
        rows.Push(DlgOptRow{list.label, list.list, 0, 0, DLGOPTGEN_ROW_GAP});
    for (const DlgoptgenSlider& slider : DLGOPTGEN_SLIDERS)
        rows.Push(DlgOptRow{slider.label, slider.slider, 0, 0, DLGOPTGEN_ROW_GAP});
    for (const DlgoptgenCheck& check : DLGOPTGEN_CHECKS)
        rows.Push(DlgOptRow{DLG_OPT_NONE, check.code, 0, 0, DLGOPTGEN_CHECK_GAP});
    return DlgOptLayoutRows(page, rows.Ptr(), rows.Count(), client, place);
}

} // namespace

void DlgOptGeneralSetTerritoryFunc(DlgOptTerritoryFunc func)
{
    s_territoryFunc = func;
}

int32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The language lists are refilled after the base has handled the font change, and the page's
    // rectangle is updated once they have their new content.
    if (hdr->msgId == FRAME_MSG_FONTS)
        return DlgOptPageAfterBase<CDlgOptGeneral>(hdr, msg, out, [](CDlgOptGeneral& page) {
            page.FillLanguages();
            FrameUpdateRect(page.m_frameId);
        });
    return DlgOptPageProc<CDlgOptGeneral>(hdr, msg, out);
}
