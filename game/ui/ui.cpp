// The UI root's start and end. Until the screens exist the UI keeps the
// log-in record it is given, answers the frame-rate cap from the
// preferences and supplies the tables of the mapped preference values.
#include "game/ui/ui.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "engine/event/event.h"
#include "game/param/param.h"

namespace {

const unsigned LOGIN_RECORD_BYTES = 1140;

uint8_t s_loginRecord[LOGIN_RECORD_BYTES];
bool s_initialized;
bool s_rootCreated;
unsigned s_refreshRate = 60;

// Stored codes of the mapped values: the sort and view choices of the
// tournament and skill list windows.
const PrefMapping s_partySort[] = {{0, 0}, {1, 1}, {2, 2}};
const PrefMapping s_rarity[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
const PrefMapping s_sortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
const PrefMapping s_viewMode[] = {{0, 0}, {1, 1}, {2, 2}};

} // namespace

bool UiInitialize(LogQueueReader** startupLog, const void* loginRecord)
{
    (void)startupLog;
    MemCopy(s_loginRecord, loginRecord, LOGIN_RECORD_BYTES);
    s_initialized = true;
    LogMsg(0, "UI: initialised");
    return true;
}

const char* UiGetInitError()
{
    return "";
}

bool UiIsInitialized()
{
    return s_initialized;
}

void UiCreateRoot()
{
    s_rootCreated = true;
    LogMsg(0, "UI: root created");
}

void UiDestroy()
{
    if (!s_initialized)
        return;
    MemZero(s_loginRecord, sizeof(s_loginRecord));
    s_initialized = false;
    s_rootCreated = false;
    LogMsg(0, "UI: destroyed");
}

void UiSetFrameRateCap(unsigned rate)
{
    if (!rate)
        rate = 400;
    if (const uint32_t fps = ParamGetValue(PARAM_VALUE_FPS)) {
        if (fps < rate)
            rate = fps;
    } else if (s_initialized) {
        switch (PrefGetEnum(PREF_ENUM_FPS_LIMIT)) {
            case 1:
                rate = rate < 30 ? rate : 30;
                break;
            case 2:
                rate = rate < 60 ? rate : 60;
                break;
            case 3:
                rate = rate < s_refreshRate ? rate : s_refreshRate;
                break;
            default:
                break;
        }
    }
    if (rate < 15)
        rate = 15;
    if (rate > 400)
        rate = 400;
    if (s_initialized && rate >= s_refreshRate && PrefGetFlag(PREF_FLAG_VERTICAL_SYNC))
        rate = 0;
    EventSetFrameRate(rate);
}

bool UiPrefGetMapping(unsigned pref, const PrefMapping** table, unsigned* count)
{
    switch (pref) {
        case PREF_VALUE_AUTO_TOURN_PARTY_SORT:
            *table = s_partySort;
            *count = arrsize(s_partySort);
            return true;
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
            *table = s_rarity;
            *count = arrsize(s_rarity);
            return true;
        case PREF_VALUE_SKILL_LIST_SORT_METHOD:
            *table = s_sortMethod;
            *count = arrsize(s_sortMethod);
            return true;
        case PREF_VALUE_SKILL_LIST_VIEW_MODE:
            *table = s_viewMode;
            *count = arrsize(s_viewMode);
            return true;
        default:
            *table = nullptr;
            *count = 0;
            return false;
    }
}
