// District counts: how many players are in each language district of a map
// in a territory, asked of the log-in server for the district selector,
// kept for a short while and cleared when the account changes. Also the
// district a map is entered in by default.
#pragma once

#include "game/net/cli/gcapi.h"

#include <cstdint>

const unsigned DISTRICT_LANGUAGES = GC_DISTRICT_LANGUAGES;
// An answer younger than this is fresh; a trim drops records older than
// DISTRICT_COUNTS_KEEP_MS.
const uint32_t DISTRICT_COUNTS_FRESH_MS = 31000;
const uint32_t DISTRICT_COUNTS_KEEP_MS = 300999;

// Broadcast when counts arrived; msg: const DistrictCountsKey*.
const uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016e;
struct DistrictCountsKey
{
    uint32_t map;
    uint32_t territory;
};

// The log-in client's answer (notification 27): result, map, territory and
// the counts of languages 0 to 10.
const uint32_t DISTRICT_COUNTS_NOTIFY = GC_NOTIFY_DISTRICT_COUNTS;
using DistrictCountsReply = GcDistrictCounts;

// Statuses of DistrictCountsGetStatus.
enum : unsigned
{
    DISTRICT_COUNTS_NONE = 0,  // never asked
    DISTRICT_COUNTS_FRESH = 1, // answered less than 31 s ago, or the answer is awaited
    DISTRICT_COUNTS_STALE = 2, // answered 31 s ago or earlier
};

// What the counts need of the rest of the client; missing functions: the
// log-in server counts as connected, server kind 0, the millisecond clock,
// the query goes to the log-in client (GcApiDistrictQuery) and a missing
// connection is started without credentials (GcApiLogin).
struct DistrictCountsEnv
{
    bool (*isAuthConnected)();
    unsigned (*selectServerKind)(uint32_t map);
    uint32_t (*getTimeMs)();
    void (*sendQuery)(uint32_t serverKind, uint32_t map, uint32_t territory);
    void (*connect)();
};
void DistrictCountsSetEnv(const DistrictCountsEnv& env);

void DistrictCountsCreate();
void DistrictCountsDestroy();
void DistrictCountsRequest(uint32_t map, uint32_t territory);
unsigned DistrictCountsGetStatus(uint32_t map, uint32_t territory);
uint32_t DistrictCountsGet(uint32_t map, uint32_t territory, unsigned language);
void DistrictCountsClear();
void DistrictCountsTrim();
// The reply handler (event 35); the tests hand it replies directly.
void DistrictCountsOnReply(const DistrictCountsReply& reply);

// The district a map is entered in by default: the last visited district's
// territory and language when they fit, else the current territory's.
// Territory -2 is the international districts.
struct UiDistrictEnv
{
    uint32_t (*getDistrictRegion)(); // the current map instance's district region (none: 0)
};
void UiDistrictSetEnv(const UiDistrictEnv& env);
void UiGetPreferredDistrict(uint32_t map, int* territory, unsigned* language);
