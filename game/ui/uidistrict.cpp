// District counts and the district a map is entered in by default.
#include "game/ui/uidistrict.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/pref.h"
#include "net/gamelib/gmchattext.h"

#include <cstring>
#include <vector>

namespace DistrictCounts {

// Caches the district counts of the maps and territories asked for, and works out the territory
// and language a map is entered in by default. A request adds a record, marks it pending and sends
// the query; the answer arrives as an event, fills the record and is broadcast to the frames.
// These functions share one context, which DistrictCountsCreate must make before the first
// request. Optional environment functions can replace the clock, the connection and the query. The
// default choice rests on preferences and account data, not on the counts.
struct QueryRecord
{
    uint32_t map;
    uint32_t territory;
    uint32_t districtCounts[DISTRICT_LANGUAGES];
    bool valid;
    bool pending;
    uint32_t received;
};

struct Context
{
    // Adding or erasing records can move them, so a pointer from Find is good only until the next
    // such change.
    std::vector<QueryRecord> records; // newest last
};

Context* s_context;
DistrictCountsEnv s_env;

uint32_t Now()
{
    return s_env.getTimeMs ? s_env.getTimeMs() : ExeTimeGetMs();
}

QueryRecord* Find(uint32_t map, uint32_t territory)
{
    ASSERT_MSG(s_context, "DistrictCounts::s_context");
    for (QueryRecord& record : s_context->records)
        if (record.map == map && record.territory == territory)
            return &record;
    return nullptr;
}

bool IsFresh(const QueryRecord& record, uint32_t now)
{
    // The unsigned subtraction gives the right age even when the clock wraps: received 0xFFFFFFF0
    // and now 0x10 give 0x20, which is 32 ms. An unanswered record has no real receive time, hence
    // the test of valid.
    return record.valid && now - record.received < DISTRICT_COUNTS_FRESH_MS;
}

void OnEvent(const EventHdr*, const void* data)
{
    uint32_t head[3];
    // The event data begins with three words: the first two select the message, the third is the
    // byte length of the payload after them.
    std::memcpy(head, data, sizeof(head));
    if (head[0] != 0 || head[1] != DISTRICT_COUNTS_NOTIFY || !s_context)
        return;
    DistrictCountsReply reply = {};
    // Copies no more than the reply can hold; after a shorter payload the remaining fields keep
    // their zeroes.
    std::memcpy(&reply, static_cast<const uint8_t*>(data) + sizeof(head),
                head[2] < sizeof(reply) ? head[2] : sizeof(reply));
    DistrictCountsOnReply(reply);
}

} // namespace DistrictCounts

void DistrictCountsSetEnv(const DistrictCountsEnv& env)
{
    DistrictCounts::s_env = env;
}

void DistrictCountsCreate()
{
    ASSERT_MSG(!DistrictCounts::s_context, "!DistrictCounts::s_context");
    DistrictCounts::s_context = new DistrictCounts::Context;
    EventSetHandler(EVENT_MESSAGE, DistrictCounts::OnEvent, 0);
}

void DistrictCountsDestroy()
{
    // The handler goes first, so no event can reach the context while it is being freed.
    EventClearHandler(EVENT_MESSAGE, DistrictCounts::OnEvent);
    ASSERT_MSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    delete DistrictCounts::s_context;
    DistrictCounts::s_context = nullptr;
}

// Lets one query at a time run for a record, and sends none while its counts are fresh. During a
// repeated query the earlier counts stay readable.
void DistrictCountsRequest(uint32_t map, uint32_t territory)
{
    DistrictCounts::QueryRecord* record = DistrictCounts::Find(map, territory);
    if (!record) {
        DistrictCounts::s_context->records.push_back(
            DistrictCounts::QueryRecord{map, territory, {}, false, false, 0xFFFFFFFF});
        record = &DistrictCounts::s_context->records.back();
    }
    if (record->pending || DistrictCounts::IsFresh(*record, DistrictCounts::Now()))
        return;
    if (DistrictCounts::s_env.isAuthConnected && !DistrictCounts::s_env.isAuthConnected()) {
        if (DistrictCounts::s_env.connect)
            DistrictCounts::s_env.connect();
        else
            GcApiLogin(nullptr, nullptr, nullptr);
    }
    const unsigned kind =
        DistrictCounts::s_env.selectServerKind ? DistrictCounts::s_env.selectServerKind(map) : 0;
    // Set before sending, because an answer delivered inside the send call clears the flag;
    // setting it afterwards would leave the record waiting and block later requests.
    record->pending = true;
    if (DistrictCounts::s_env.sendQuery)
        DistrictCounts::s_env.sendQuery(kind, map, territory);
    else
        GcApiDistrictQuery(kind, map, territory);
}

unsigned DistrictCountsGetStatus(uint32_t map, uint32_t territory)
{
    const DistrictCounts::QueryRecord* record = DistrictCounts::Find(map, territory);
    if (!record)
        return DISTRICT_COUNTS_NONE;
    // The limit matches IsFresh: at exactly DISTRICT_COUNTS_FRESH_MS the counts are stale and a
    // request asks again. A record without its first answer is not reported as stale.
    if (record->valid && DistrictCounts::Now() - record->received >= DISTRICT_COUNTS_FRESH_MS)
        return DISTRICT_COUNTS_STALE;
    return DISTRICT_COUNTS_FRESH;
}

// The pair must have been requested before, or the assertion fails. Until the first answer the
// counts read 0.
uint32_t DistrictCountsGet(uint32_t map, uint32_t territory, unsigned language)
{
    const DistrictCounts::QueryRecord* queryRecord = DistrictCounts::Find(map, territory);
    ASSERT_MSG(queryRecord, "queryRecord");
    ASSERT_MSG(language < DISTRICT_LANGUAGES,
               "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return queryRecord->districtCounts[language];
}

void DistrictCountsClear()
{
    ASSERT_MSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    // An answer still on its way finds no record afterwards and is dropped.
    DistrictCounts::s_context->records.clear();
}

void DistrictCountsTrim()
{
    ASSERT_MSG(DistrictCounts::s_context, "DistrictCounts::s_context");
    const uint32_t now = DistrictCounts::Now();
    std::erase_if(DistrictCounts::s_context->records,
                  [now](const DistrictCounts::QueryRecord& record) {
                      // Records never answered stay, since they have no receive time to judge by.
                      return record.valid && now - record.received > DISTRICT_COUNTS_KEEP_MS;
                  });
}

void DistrictCountsOnReply(const DistrictCountsReply& reply)
{
    // Find asserts that the context exists, so a reply without one has to stop here.
    if (!DistrictCounts::s_context)
        return;
    if (reply.error) {
        // A failed query frees its record for the next request. The reply of
        // a failed query may not name its map: then every awaited record is
        // asked again on its next request (a late answer is still taken).
        LOG_AT(2, "District counts not answered (error %u)", reply.error);
        DistrictCounts::QueryRecord* record = DistrictCounts::Find(reply.map, reply.territory);
        if (record && record->pending) {
            record->pending = false;
            return;
        }
        for (DistrictCounts::QueryRecord& each : DistrictCounts::s_context->records)
            each.pending = false;
        return;
    }
    DistrictCounts::QueryRecord* record = DistrictCounts::Find(reply.map, reply.territory);
    if (!record)
        return;
    std::memcpy(record->districtCounts, reply.counts, sizeof(record->districtCounts));
    record->valid = true;
    record->pending = false;
    record->received = DistrictCounts::Now();
    DistrictCountsKey key{reply.map, reply.territory};
    // Sent last, so a receiver that reads the counts gets the new ones. The key is a local
    // variable, so a receiver must copy what it wants to keep.
    FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, &key, nullptr);
}

namespace {

UiDistrictEnv s_uiDistrictEnv;

const int UIDISTRICT_INTERNATIONAL = -2;
const unsigned UIDISTRICT_MAP_TYPE_INTERNATIONAL = 19;

// Only territory 2 offers a choice of language; the others use language 0.
unsigned UiDistrictFitLanguage(int territory, unsigned language)
{
    return territory == 2 ? TerritoryGetLanguage(2, language) : 0;
}

} // namespace

void UiDistrictSetEnv(const UiDistrictEnv& env)
{
    s_uiDistrictEnv = env;
}

void UiGetPreferredDistrict(uint32_t map, int* territory, unsigned* language)
{
    ASSERT_MSG(MISSIONS != map, "MISSIONS != mission");
    ASSERT_MSG(territory, "preferredTerritory");
    ASSERT_MSG(language, "preferredLanguage");
    uint32_t chosen = PrefGetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE2);
    // The stored choice counts only from 0 to 6. Otherwise the current territory is tried, then
    // the account's. The value is unsigned, so a negative one fails the test too.
    if (chosen > 6) {
        chosen = GcApiGetTerritory();
        if (chosen > 6)
            chosen = GcApiGetAccountTerritory();
    }
    *territory = int(chosen);
    const uint32_t last = PrefGetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE);
    // The stored language is taken only if fitting it to the territory leaves it unchanged. For
    // territory 0 a stored 3 fits to 0, so the region is used instead and also gives 0.
    if (last <= 10 && UiDistrictFitLanguage(*territory, last) == last) {
        *language = last;
    } else {
        const uint32_t region =
            s_uiDistrictEnv.getDistrictRegion ? s_uiDistrictEnv.getDistrictRegion() : 0;
        *language = UiDistrictFitLanguage(*territory, region);
    }
    // Comes last because it overrides the choice above. The range test guards the row lookup, and
    // as -2 is not territory 2, the language becomes 0.
    if (map < MISSIONS &&
        ConstMissionGetClientData(map)->mapType == UIDISTRICT_MAP_TYPE_INTERNATIONAL &&
        TerritoryIsCompatible(GcApiGetAccountTerritory(), UIDISTRICT_INTERNATIONAL)) {
        *territory = UIDISTRICT_INTERNATIONAL;
        *language = UiDistrictFitLanguage(UIDISTRICT_INTERNATIONAL, *language);
    }
}
