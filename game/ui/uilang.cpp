// The text and audio languages: the allow rules, the stored choices, the
// temporary languages and whom a change is told.
#include "game/ui/uilang.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ossysinfo.h"
#include "base/services/url.h"
#include "engine/text/text.h"
#include "base/rtl/file.h"
#include "game/const/consttext.h"
#include "game/download/dnapi.h"
#include "game/lang/lang.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"

namespace {

// Top-level UI states the rules look at.
const unsigned UILANG_STATE_PREGAME_LOGIN = 1;
const unsigned UILANG_STATE_STORE = 6;
const unsigned UILANG_STATE_NONE = 10;
// Ids above this one are kept from both servers, and the searches for an allowed language stop
// here, so a language such as 17 is used only when something names it directly.
const unsigned UILANG_LAST_SERVER_LANGUAGE = 10;
const uint32_t UILANG_FRAME_TEMPORARY = 2;
const uint32_t UILANG_FRAME_KEEP_FONTS = 1;

UiLanguageEnv s_uiLangEnv;
uint32_t s_uiLangChosen[LANGUAGE_USES];
// Both entries need the explicit marker because 0 is itself a language; a zeroed table would put
// language 0 in force over the chosen one.
uint32_t s_uiLangTemporary[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};

bool UiLangValidate(unsigned language)
{
    return language < LANGUAGES;
}

void UiLangCheckUse(unsigned use)
{
    ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
}

// With no function installed the state reads as none, which UiLanguageIsAllowed handles like the
// log-in state: the installation's territory decides, not the account's.
unsigned UiLangState()
{
    return s_uiLangEnv.getUiState ? s_uiLangEnv.getUiState() : UILANG_STATE_NONE;
}

bool UiLangIsTerritoryOfSeven(int territory)
{
    return territory == 5 || territory == 6;
}

void UiLangTellFrames(unsigned language, uint32_t flags)
{
    if (s_uiLangEnv.setFrameLanguage)
        s_uiLangEnv.setFrameLanguage(language, flags);
}

// The temporary text language in force: the text module and the frames.
void UiLangShowTemporaryText(unsigned language)
{
    TextSetLanguage(language);
    // Language 0 is told with flags 2 | 1 = 3, so the frames keep their fonts; another language is
    // told with 2 alone.
    UiLangTellFrames(language, language == 0 ? UILANG_FRAME_TEMPORARY | UILANG_FRAME_KEEP_FONTS
                                             : UILANG_FRAME_TEMPORARY);
}

// Applies no allow rules, so callers check first or accept the language regardless, as
// UiLanguageReset does. A temporary audio language ends here.
void UiLangStoreAudio(unsigned language)
{
    s_uiLangChosen[LANGUAGE_USE_AUDIO] = language;
    s_uiLangTemporary[LANGUAGE_USE_AUDIO] = UI_LANGUAGE_NONE;
    if (s_uiLangEnv.setGameAudioLanguage)
        s_uiLangEnv.setGameAudioLanguage(language);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
}

// The audio language that goes with a text language.
unsigned UiLangAudioOf(unsigned textLanguage)
{
    // A text language that is no audio language falls back to the system's, then to 0. Text 8 on a
    // system of language 3 gives audio 3 if the tables have it.
    if (UiLanguageIsValidAlternate(textLanguage))
        return textLanguage;
    const int os = OsGetDefaultLanguage();
    return os >= 0 && UiLanguageIsValidAlternate(unsigned(os)) ? unsigned(os) : 0;
}

// A string file the text module misses is asked of the file servers.
const unsigned UILANG_STRINGS_PER_FILE = 1024;
const uint32_t UILANG_DOWNLOAD_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;

void UiLangDownloadText(uint32_t fileId)
{
    DownloadRequest(1, &fileId, UILANG_DOWNLOAD_FLAGS);
}

} // namespace

void UiLanguageRegisterTextFiles()
{
    TextSetDownloadFunc(UiLangDownloadText, UILANG_STRINGS_PER_FILE);
    static const unsigned s_order[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    for (unsigned language : s_order) {
        const ConstFileRef* refs = ConstTextGetFileIds(language);
        char16_t names[CONST_TEXT_FILES][FILE_ID_NAME_CHARS];
        const char16_t* pointers[CONST_TEXT_FILES];
        unsigned count = 0;
        // A language's files run up to its first empty slot.
        while (count < CONST_TEXT_FILES && refs[count].file) {
            FileIdToName(refs[count].file, names[count]);
            // The pointers lead into names, which lives for one pass of the outer loop, so the
            // files must be registered inside that pass.
            pointers[count] = names[count];
            ++count;
        }
        if (count)
            TextSetLanguageFiles(language, count, pointers);
    }
}

void UiLanguageSetEnv(const UiLanguageEnv& env)
{
    // Replaces the whole set: a function left null in env goes back to its fallback even if an
    // earlier call had supplied it.
    s_uiLangEnv = env;
}

// Of the ids 0 to 17, the text use takes every one but 7 and the audio use
// 0 to 5 and 7, as far as the language tables have the language at all.
bool UiLanguageIsValidPrimary(unsigned language)
{
    return LangIsValidPrimary(language);
}

bool UiLanguageIsValidAlternate(unsigned language)
{
    return LangIsValidAlternate(language);
}

unsigned UiLanguageGet(unsigned use)
{
    UiLangCheckUse(use);
    return s_uiLangChosen[use];
}

unsigned UiLanguageGetEffective(unsigned use)
{
    UiLangCheckUse(use);
    return s_uiLangTemporary[use] != UI_LANGUAGE_NONE ? s_uiLangTemporary[use]
                                                      : s_uiLangChosen[use];
}

bool UiLanguageIsSeven(unsigned language)
{
    return language == UI_LANGUAGE_SEVEN;
}

// The rules run in a fixed order and the first that applies decides: validity for the use, the
// installation before log-in, game master, store, then the account's territory.
bool UiLanguageIsAllowed(unsigned language, unsigned use, unsigned* reason)
{
    unsigned ignored;
    // Lets the rules below write a reason without testing for null each time.
    if (!reason)
        reason = &ignored;
    *reason = UI_LANGUAGE_REFUSED_NONE;
    const bool valid = use == LANGUAGE_USE_TEXT    ? UiLanguageIsValidPrimary(language)
                       : use == LANGUAGE_USE_AUDIO ? UiLanguageIsValidAlternate(language)
                                                   : false;
    if (!valid) {
        *reason = UI_LANGUAGE_REFUSED_INVALID;
        return false;
    }
    const unsigned state = UiLangState();
    if (state == UILANG_STATE_PREGAME_LOGIN || state == UILANG_STATE_NONE) {
        const int install =
            s_uiLangEnv.getInstallTerritory ? s_uiLangEnv.getInstallTerritory() : InGetTerritory();
        if (!UiLangIsTerritoryOfSeven(install))
            return true;
        // A refusal at this point leaves the reason at UI_LANGUAGE_REFUSED_NONE, so callers must
        // go by the return value and not by the reason.
        return language == UI_LANGUAGE_SEVEN || (use == LANGUAGE_USE_AUDIO && language == 0);
    }
    // A game master skips the store and account rules, but not the validity check above.
    if (s_uiLangEnv.isGameMaster && s_uiLangEnv.isGameMaster())
        return true;
    // In the store 10 passes this test while 6, 11 and 17 are refused, before the account's
    // territory is looked at.
    if (state == UILANG_STATE_STORE && (language >= 11 || language == 6)) {
        *reason = UI_LANGUAGE_REFUSED_STORE;
        return false;
    }
    const unsigned account = s_uiLangEnv.getAccountTerritory ? s_uiLangEnv.getAccountTerritory()
                                                             : GcApiGetAccountTerritory();
    // For an account of territory 5, audio 0 and 7 pass, while text 0 is refused with
    // UI_LANGUAGE_REFUSED_TERRITORY_ONLY.
    if (UiLangIsTerritoryOfSeven(int(account))) {
        if (language == UI_LANGUAGE_SEVEN || (use == LANGUAGE_USE_AUDIO && language == 0))
            return true;
        *reason = UI_LANGUAGE_REFUSED_TERRITORY_ONLY;
        return false;
    }
    if (language == UI_LANGUAGE_SEVEN) {
        *reason = UI_LANGUAGE_REFUSED_SEVEN;
        return false;
    }
    return true;
}

bool UiLanguageSet(unsigned language, unsigned use, unsigned* reason)
{
    if (!UiLanguageIsAllowed(language, use, reason))
        return false;
    UiLanguageStore(language, use);
    return true;
}

// Applies a language without asking the allow rules; UiLanguageSet is the checked way in. An id
// outside the language range asserts.
void UiLanguageStore(unsigned language, unsigned use)
{
    ASSERT_MSG(UiLangValidate(language), "ValidateLanguage(language)");
    UiLangCheckUse(use);
    // An unchanged choice tells nobody and leaves a temporary language in force.
    // UiLanguageChooseAtStart therefore sets the choices to UI_LANGUAGE_NONE first, which differs
    // from each real id.
    if (s_uiLangChosen[use] == language)
        return;
    if (use == LANGUAGE_USE_AUDIO) {
        UiLangStoreAudio(language);
        return;
    }
    // Both tables change before anyone is told, so a function called below that asks UiLanguageGet
    // or UiLanguageGetEffective gets the new language.
    s_uiLangChosen[use] = language;
    s_uiLangTemporary[use] = UI_LANGUAGE_NONE;
    PrefSetValue(PREF_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    if (language <= UILANG_LAST_SERVER_LANGUAGE && s_uiLangEnv.setServerTextLanguage)
        s_uiLangEnv.setServerTextLanguage(language);
    UrlSetLanguage(int(language));
    if (language <= UILANG_LAST_SERVER_LANGUAGE && s_uiLangEnv.setGameTextLanguage)
        s_uiLangEnv.setGameTextLanguage(language);
    // Flags 0 mark a lasting change, unlike the temporary ones told by UiLangShowTemporaryText.
    UiLangTellFrames(language, 0);
}

// Tries the system's language, then the first allowed of 0 to 10. If none is allowed it still
// returns the system's, or 0 when that is negative, so callers that need an allowed language must
// check again.
unsigned UiLanguageGetDefault()
{
    const int os = OsGetDefaultLanguage();
    if (os >= 0 && UiLanguageIsAllowed(unsigned(os), LANGUAGE_USE_TEXT, nullptr))
        return unsigned(os);
    for (unsigned language = 0; language <= UILANG_LAST_SERVER_LANGUAGE; ++language)
        if (UiLanguageIsAllowed(language, LANGUAGE_USE_TEXT, nullptr))
            return language;
    return os >= 0 ? unsigned(os) : 0;
}

void UiLanguageReset()
{
    const unsigned language = UiLanguageGetDefault();
    ASSERT_MSG(UiLangValidate(language), "ValidateLanguage(language)");
    if (language != s_uiLangChosen[LANGUAGE_USE_TEXT])
        UiLanguageStore(language, LANGUAGE_USE_TEXT);
    // Read after the text was stored, so the audio follows the new text language.
    const unsigned audio = UiLangAudioOf(s_uiLangChosen[LANGUAGE_USE_TEXT]);
    if (audio != s_uiLangChosen[LANGUAGE_USE_AUDIO])
        UiLangStoreAudio(audio);
}

void UiLanguageOverrideToggle()
{
    const unsigned alternateLanguage = UiLanguageGetDefault();
    ASSERT_MSG(UiLangValidate(alternateLanguage), "ValidateLanguage(alternateLanguage)");
    // Any language but 0 switches to 0, and 0 switches to the default. With 2 chosen and 3 the
    // default, two calls go from 2 to 0 to 3, not back to 2.
    const unsigned target = UiLanguageGetEffective(LANGUAGE_USE_TEXT) != 0 ? 0 : alternateLanguage;
    if (target == UiLanguageGetEffective(LANGUAGE_USE_TEXT) ||
        !UiLanguageIsAllowed(target, LANGUAGE_USE_TEXT, nullptr))
        return;
    s_uiLangTemporary[LANGUAGE_USE_TEXT] = target;
    UiLangShowTemporaryText(target);
}

void UiLanguageOverrideRestore()
{
    const uint32_t text = s_uiLangTemporary[LANGUAGE_USE_TEXT];
    const unsigned chosen = s_uiLangChosen[LANGUAGE_USE_TEXT];
    // The temporary text language stays in force while the chosen one is not allowed in the
    // present state; a later call can still end it.
    if (text != UI_LANGUAGE_NONE && UiLangValidate(text) &&
        UiLanguageIsAllowed(chosen, LANGUAGE_USE_TEXT, nullptr)) {
        s_uiLangTemporary[LANGUAGE_USE_TEXT] = UI_LANGUAGE_NONE;
        TextSetLanguage(chosen);
        UiLangTellFrames(chosen, UILANG_FRAME_TEMPORARY);
    }
    // No one is told about the audio, just as UiLanguageOverrideCycle tells no one when it sets
    // it; only UiLanguageGetEffective changes its answer.
    if (s_uiLangTemporary[LANGUAGE_USE_AUDIO] != UI_LANGUAGE_NONE &&
        UiLanguageIsAllowed(s_uiLangChosen[LANGUAGE_USE_AUDIO], LANGUAGE_USE_AUDIO, nullptr))
        s_uiLangTemporary[LANGUAGE_USE_AUDIO] = UI_LANGUAGE_NONE;
}

void UiLanguageOverrideCycle(unsigned primary, unsigned alternate, unsigned use)
{
    ASSERT_MSG(UiLangValidate(primary), "ValidateLanguage(primaryLanguage)");
    ASSERT_MSG(UiLangValidate(alternate), "ValidateLanguage(alternateLanguage)");
    UiLangCheckUse(use);
    const unsigned effective = UiLanguageGetEffective(use);
    // With primary 2 and alternate 0, an effective 2 gives 0, and 0 or any other language gives 2.
    const unsigned target = primary == effective ? alternate : primary;
    if (target == effective || !UiLanguageIsAllowed(target, use, nullptr))
        return;
    s_uiLangTemporary[use] = target;
    if (use == LANGUAGE_USE_TEXT)
        UiLangShowTemporaryText(target);
}

void UiLanguageOverrideDefault()
{
    const unsigned language = UiLanguageGetDefault();
    // With the same language twice, the cycle can only switch to the default; if that is already
    // in effect, nothing happens.
    UiLanguageOverrideCycle(language, language, LANGUAGE_USE_TEXT);
}

void UiLanguageChooseAtStart()
{
    auto choose = [](unsigned stored, unsigned use) {
        if (stored < LANGUAGES && UiLanguageSet(stored, use, nullptr))
            return;
        for (unsigned language = 0; language <= UILANG_LAST_SERVER_LANGUAGE; ++language)
            if (UiLanguageSet(language, use, nullptr))
                return;
        // Nothing is allowed (an installation whose territory speaks only
        // language 7 has no text language): the stored one stays in force.
        const bool valid = use == LANGUAGE_USE_TEXT ? UiLanguageIsValidPrimary(stored)
                                                    : UiLanguageIsValidAlternate(stored);
        // UiLanguageStore skips the allow rules, so a use always ends with a real language and not
        // with UI_LANGUAGE_NONE.
        UiLanguageStore(valid ? stored : 0, use);
    };
    // The stored values are what the choice starts from: a language kept
    // from an earlier run is told again.
    s_uiLangChosen[LANGUAGE_USE_TEXT] = UI_LANGUAGE_NONE;
    s_uiLangChosen[LANGUAGE_USE_AUDIO] = UI_LANGUAGE_NONE;
    // Read once, before the text is chosen: a fallback overwrites this preference through
    // UiLanguageStore, and audio that matches the text must start from the value the user had
    // stored.
    const unsigned text = PrefGetValue(PREF_VALUE_LANGUAGE);
    choose(text, LANGUAGE_USE_TEXT);
    choose(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
               ? text
               : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO),
           LANGUAGE_USE_AUDIO);
}

// The choices go back to 0, their value at program start, not to UI_LANGUAGE_NONE. The stored
// preferences and the installed functions are left as they are.
void UiLanguageShutdown()
{
    for (unsigned use = 0; use < LANGUAGE_USES; ++use) {
        s_uiLangChosen[use] = 0;
        s_uiLangTemporary[use] = UI_LANGUAGE_NONE;
    }
}
