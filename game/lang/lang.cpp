/*
 * Derives an offered order from a fixed language table, with the system default moved to the
 * front. LangStartup fills that order and the default; LangEnumGet, LangGetDefault and LangResolve
 * read this shared state. The text id lookups and the primary check search the fixed table
 * instead.
 */
#include "game/lang/lang.h"

#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlcore.h"

namespace {

const unsigned LANG_OFFERED = 12;

struct LangNames
{
    unsigned language;
    uint32_t nameTextId;
    uint32_t labelTextId;
};

// The offered languages in their fixed order.
const LangNames s_langNames[LANG_OFFERED] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

struct LangEnumEntry
{
    unsigned language;
    uint32_t nameTextId;
};

LangEnumEntry s_langEnumLUT[LANG_OFFERED];
unsigned s_langDefault;

// Searches by id because the ids have a gap: 17 sits at index 11, so an id cannot index the table.
const LangNames* LangFind(unsigned language)
{
    for (const LangNames& names : s_langNames)
        if (names.language == language)
            return &names;
    return nullptr;
}

// Built before main, as the order is read by static tables' users at once.
[[maybe_unused]] const bool s_langBuilt = (LangStartup(), true);

} // namespace

void LangStartup()
{
    const int system = OsGetDefaultLanguage();
    // A negative or unlisted result becomes 0, which the table holds, so the default is a listed
    // language.
    s_langDefault = system >= 0 && LangFind(unsigned(system)) ? unsigned(system) : 0;
    unsigned count = 0;
    s_langEnumLUT[count++] = {s_langDefault, LangGetNameTextId(s_langDefault)};
    // Skipping the default makes the entries come to exactly LANG_OFFERED: default 3 gives 3, 0,
    // 1, 2, 4 and so on.
    for (const LangNames& names : s_langNames)
        if (names.language != s_langDefault)
            s_langEnumLUT[count++] = {names.language, names.nameTextId};
}

unsigned LangGetCount()
{
    return LANG_OFFERED;
}

unsigned LangEnumGet(unsigned index)
{
    ASSERT_MSG(index < arrsize(s_langEnumLUT), "index < arrsize(s_langEnumLUT)");
    return s_langEnumLUT[index].language;
}

uint32_t LangGetNameTextId(unsigned language)
{
    const LangNames* names = LangFind(language);
    return names ? names->nameTextId : LANG_TEXT_ID_UNKNOWN;
}

uint32_t LangGetLabelTextId(unsigned language)
{
    const LangNames* names = LangFind(language);
    return names ? names->labelTextId : LANG_TEXT_ID_UNKNOWN;
}

bool LangIsValidPrimary(unsigned language)
{
    return language != 7 && LangFind(language);
}

bool LangIsValidAlternate(unsigned language)
{
    return language <= 5 || language == 7;
}

unsigned LangResolve(unsigned language)
{
    if (LangIsValidAlternate(language))
        return language;
    // For a request of 8, default 3 gives 3, but default 9 gives 0.
    return LangIsValidAlternate(s_langDefault) ? s_langDefault : 0;
}

unsigned LangGetDefault()
{
    return s_langDefault;
}
