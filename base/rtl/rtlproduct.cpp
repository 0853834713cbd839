/*
 * Returns compiled-in constants; the strings have static storage, so callers must not free them.
 */
#include "base/rtl/rtlproduct.h"

uint32_t ProductGetProgramId()
{
    return 1;
}

const char16_t* ProductGetShortId()
{
    return u"zv1";
}

const char16_t* ProductGetShortName()
{
    return u"Zv";
}

const char16_t* ProductGetName()
{
    return u"Embervale";
}

uint32_t ProductGetBuild()
{
    return 37440;
}
