// Small services of the UI: web pages, interface sounds, skill icon files,
// territory names, anchor sides, account unlock types and the lower-bound
// search.
#include "game/ui/uiurl.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "game/const/const.h"
#include "game/const/constskill.h"

#include <cmath>

namespace {

UiAlternateIconsFunc s_alternateIconsFunc;
UiAccountFeatureFunc s_accountFeatureFunc;

const unsigned UIURL_ADDRESS_CHARS = 256;
const uint32_t UIURL_SOUND_FLAGS = 0x2042;
const uint32_t UIURL_SOUND_POSITIONAL = 0x20;

// The record lives on this stack, and UiOpenUrlById and UiOpenUrlW release their address buffers
// afterwards, so a listener that needs the address later must copy it.
void UiUrlBroadcast(unsigned urlId, const char* url)
{
    UiOpenUrlRec rec{urlId, url};
    FrameBroadcastMessage(UI_MSG_OPEN_URL, &rec, nullptr);
}

// One row per unlock type: the feature whose name is shown, and the features whose instances are
// summed. A 0 in the second slot means there is no second feature.
struct UiUrlUnlock
{
    unsigned shown;
    unsigned counted[2];
};
// Indexed by unlock type. Types 3 and 4 show features 2 and 3 but also count 44 and 45.
const UiUrlUnlock s_unlocks[ACCOUNT_UNLOCK_TYPES] = {
    {5, {5, 0}}, {36, {36, 0}}, {4, {4, 0}}, {2, {44, 2}}, {3, {45, 3}},
};

} // namespace

void UiOpenUrlById(unsigned urlId)
{
    ASSERT_MSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_MSG(urlId < URL_ID_COUNT, "urlId < URL_IDS");
    char url[UIURL_ADDRESS_CHARS];
    UrlGet(urlId, "", UIURL_ADDRESS_CHARS, url);
    ASSERT_MSG(url[0], "url[0]");
    UiUrlBroadcast(urlId, url);
}

bool UiUrlIsWebAddress(const char* url)
{
    if (!url)
        return false;
    unsigned start;
    if (!StrCmpIA(url, "http://", 7))
        start = 7;
    else if (!StrCmpIA(url, "https://", 8))
        start = 8;
    else
        return false;
    // A host, and no control characters anywhere.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return url[start] != 0;
}

void UiOpenUrl(const char* url)
{
    if (!url || !url[0]) {
        LOG_AT(2, "Web page without an address dropped");
        return;
    }
    if (!UiUrlIsWebAddress(url)) {
        LOG_AT(2, "Web page refused: not an http or https address");
        return;
    }
    // An address that came as text has no id, so listeners get URL_ID_NONE with it.
    UiUrlBroadcast(URL_ID_NONE, url);
}

void UiOpenUrlW(const char16_t* url)
{
    if (!url || !url[0]) {
        LOG_AT(2, "Web page without an address dropped");
        return;
    }
    const unsigned bytes = StrUtf8Bytes(url) + 1;
    char* narrow = static_cast<char*>(MEM_ALLOC(bytes));
    StrToUtf8(narrow, url, bytes);
    // Going through UiOpenUrl gives wide addresses the same scheme and host check.
    UiOpenUrl(narrow);
    MEM_FREE(narrow);
}

bool UiUrlIsWiki(const char* url)
{
    ASSERT_MSG(url, "url");
    return StrStrA(url, "wiki.") != nullptr;
}

HSound UiPlaySound(const char16_t* fileName, bool positional)
{
    return SndPlay(fileName, UIURL_SOUND_FLAGS | (positional ? UIURL_SOUND_POSITIONAL : 0));
}

void UiPlaySoundFile(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    UiPlaySound(name, false);
}

void UiSetAlternateIconsFunc(UiAlternateIconsFunc func)
{
    s_alternateIconsFunc = func;
}

uint32_t UiGetSkillIconFile(unsigned skillId)
{
    // The range check comes before the table lookup, so an unknown id never reaches ConstSkillGet.
    if (skillId >= ConstSkillGetTable().count)
        return 0;
    const ConstSkill* skill = ConstSkillGet(skillId);
    // The installed function is asked only for skills that have a second icon; without a function
    // the normal icon is used.
    if (skill->image2 && s_alternateIconsFunc && s_alternateIconsFunc())
        return skill->image2;
    return skill->icon;
}

uint32_t UiTerritoryNameTextId(int territory)
{
    switch (territory) {
        case -2:
            return 2575;
        case 0:
            return 2576;
        case 1:
            return 2580;
        case 2:
            return 2578;
        case 3:
            return 2581;
        case 4:
            return 2579;
        case 5:
        case 6:
            return 2577;
        default:
            return CONST_TEXT_NONE;
    }
}

uint32_t UiComputeAnchorFlags(FramePoint pos, FramePoint size, const FrameRect& parentClient,
                              bool noCentring)
{
    // Works on one axis with three distances: low edges, high edges and centres. With offset 340,
    // extent 100 and parent 800 they are 340, 360 and 10, so the result is 0, or the low flag when
    // noCentring is set.
    auto axis = [noCentring](float offset, float extent, float parentExtent, uint32_t lowFlag,
                             uint32_t highFlag) -> uint32_t {
        const float toLow = std::fabs(offset);
        const float toHigh = std::fabs(offset + extent - parentExtent);
        const float toCentre = std::fabs(offset + extent * 0.5f - parentExtent * 0.5f);
        if (!noCentring && toCentre < toLow && toCentre < toHigh)
            return 0;
        return toLow > toHigh ? highFlag : lowFlag;
    };
    // The vertical extent is top minus bottom, as y grows upwards here; the low side is therefore
    // the bottom.
    return axis(pos.x, size.x, parentClient.right - parentClient.left, FRAME_PLACE_LEFT,
                FRAME_PLACE_RIGHT) |
           axis(pos.y, size.y, parentClient.top - parentClient.bottom, FRAME_PLACE_BOTTOM,
                FRAME_PLACE_TOP);
}

unsigned UiAccountUnlockGetFeature(unsigned unlockType)
{
    if (unlockType >= ACCOUNT_UNLOCK_TYPES)
        FATAL("No valid case for switch variable 'unlockType'");
    return s_unlocks[unlockType].shown;
}

void UiAccountUnlockGetCounted(unsigned unlockType, unsigned features[2])
{
    if (unlockType >= ACCOUNT_UNLOCK_TYPES)
        FATAL("No valid case for switch variable 'unlockType'");
    features[0] = s_unlocks[unlockType].counted[0];
    features[1] = s_unlocks[unlockType].counted[1];
}

// Searches the counted features, not the shown one: both 44 and 2 give type 3. Zero slots are
// skipped, so feature 0 matches no type.
unsigned UiAccountUnlockTypeOfFeature(unsigned feature)
{
    for (unsigned type = 0; type < ACCOUNT_UNLOCK_TYPES; ++type)
        for (unsigned counted : s_unlocks[type].counted)
            if (counted && counted == feature)
                return type;
    return ACCOUNT_UNLOCK_TYPES;
}

void UiSetAccountFeatureFunc(UiAccountFeatureFunc func)
{
    s_accountFeatureFunc = func;
}

// An unlock type outside the table is fatal in UiAccountUnlockGetCounted, before anything is
// summed.
unsigned UiAccountFeatureIsUnlocked(unsigned unlockType)
{
    unsigned features[2];
    UiAccountUnlockGetCounted(unlockType, features);
    unsigned sum = 0;
    for (unsigned feature : features)
        if (feature && s_accountFeatureFunc)
            sum += s_accountFeatureFunc(feature);
    return sum;
}

const uint32_t* ArrayU32LowerBound(const uint32_t* array, unsigned count, uint32_t value,
                                   unsigned* index)
{
    // Elements before low are below the value and those from high on are not. For 7 in {3, 7, 7,
    // 9} high drops to 2 and 1, then low rises to 1, the first of the equal elements.
    unsigned low = 0, high = count;
    while (low < high) {
        // Written this way because low + high could overflow for very large arrays.
        const unsigned mid = low + (high - low) / 2;
        if (array[mid] < value)
            low = mid + 1;
        else
            high = mid;
    }
    if (index)
        *index = low;
    // The bound is tested first because low equals count when every element is below the value or
    // the array is empty.
    return low < count && array[low] == value ? &array[low] : nullptr;
}
