/*
 * Holds the tournament list in two tables, so that a batch can build a new list while queries go
 * on reading the old one. Messages write the receiving table and queries read the current one;
 * outside a batch both are the same table, and a change shows at once. Matches queue up without an
 * owner until a list message names their tournament and instance and takes them all. Registrations
 * sit in one list outside the tables. Changes are broadcast to the UI and mostly followed by a
 * refresh of the notice, which picks the registered tournament with the nearest next event.
 */
#include "game/mission/missiontourn.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclock.h"

#include <iterator>

namespace {

// Matches queued for one instance list at most.
const size_t PENDING_MATCHES_MAX = 4096;
// Registration statuses that the notice counts down for.
const uint32_t NOTICE_STATUS_MASK = 0x1fd2;
// A tournament of type 1 gets a notice only on the first of these map types, one of type 0 only on
// the second; a tournament of another type may on either.
const uint32_t MISSION_TYPE_TOURNAMENT_1 = 4;
const uint32_t MISSION_TYPE_TOURNAMENT_0 = 15;

const uint32_t TEXT_NOTICE_REGISTERED = 63053;
const uint32_t TEXT_NOTICE_BUSY = 59885;
const uint32_t TEXT_NOTICE_FREE = 61782;
const uint32_t TEXT_NOTICE_PERIOD_3 = 59901;
const uint32_t TEXT_NOTICE_PERIOD_1 = 59884;

MissionCliTournaments* MissiontournState()
{
    return &MissionCliGetContext()->tournaments;
}

MissionCliTournTable& MissiontournCurrent()
{
    MissionCliTournaments* t = MissiontournState();
    return t->tables[t->current];
}

// Differs from the current table only during a batch. Message handlers must go through this one,
// or a batch would change the list while it is shown.
MissionCliTournTable& MissiontournReceiving()
{
    MissionCliTournaments* t = MissiontournState();
    return t->tables[t->receiving];
}

MissionCliTournament* MissiontournFind(MissionCliTournTable& table, uint32_t id)
{
    auto it = table.find(id);
    return it == table.end() ? nullptr : it->second.get();
}

// The tournament of an id in the receiving table, or null (logged).
MissionCliTournament* MissiontournKnown(uint32_t id, const char* what)
{
    MissionCliTournament* tourn = MissiontournFind(MissiontournReceiving(), id);
    if (!tourn)
        LOG_AT(2, "Mission: %s of tournament %u, which does not exist, dropped", what, id);
    return tourn;
}

// Silent during a batch, because the shown table has not changed yet; the batch end sends one
// broadcast for the whole list.
void MissiontournListChanged()
{
    if (!MissiontournState()->IsBatching())
        MissionCliBroadcast(MISSION_UI_MSG_TOURN_LIST, nullptr, 0);
}

// Puts a new entry in place of one with the same id. The old entry is freed with its instance
// lists, so pointers from earlier queries must not be kept across messages.
void MissiontournStore(const MissionCliTournFields& fields)
{
    auto tourn = std::make_unique<MissionCliTournament>();
    static_cast<MissionCliTournFields&>(*tourn) = fields;
    // With local time 1000 and server time 400 the offset is 600, so a nextTime of 460 falls at
    // local 1060. The unsigned arithmetic wraps and still comes out right when the server's clock
    // is ahead.
    tourn->clockOffset = TimeGetSeconds() - fields.serverTime;
    MissiontournReceiving()[fields.tournamentId] = std::move(tourn);
}

// The first registration for a tournament (and instance, when non-zero).
size_t MissiontournFindReg(uint32_t tournamentId, uint32_t instance)
{
    // Returns the size of the list when nothing matches, so callers compare with size() before
    // they index.
    const auto& regs = MissiontournState()->registrations;
    for (size_t i = 0; i < regs.size(); ++i)
        if (regs[i]->tournamentId == tournamentId && (!instance || regs[i]->instance == instance))
            return i;
    return regs.size();
}

const MissionCliTournRegistration* MissiontournFirstReg(uint32_t tournamentId)
{
    const auto& regs = MissiontournState()->registrations;
    const size_t i = MissiontournFindReg(tournamentId, 0);
    return i < regs.size() ? regs[i].get() : nullptr;
}

// Broadcasts even during a batch, whereas the refresh then returns early and is made up for at the
// batch end.
void MissiontournRegsChanged()
{
    MissionCliBroadcast(MISSION_UI_MSG_TOURN_REGISTRATIONS, nullptr, 0);
    MissionCliTournamentRefreshNotice();
}

const MissionCliTournInstance* MissiontournInstance(uint32_t tournamentId, uint32_t instance)
{
    const MissionCliTournament* tourn = MissionCliGetTournament(tournamentId);
    if (!tourn)
        return nullptr;
    auto it = tourn->instances.find(instance);
    return it == tourn->instances.end() ? nullptr : it->second.get();
}

// Both the table of queries and the single function pointer may be null; either counts as a plain
// no.
bool MissiontournPartyCall(bool (*MissionCliPartyQueries::*query)())
{
    const MissionCliPartyQueries* queries = MissionCliGetPartyQueries();
    return queries && queries->*query && (queries->*query)();
}

// The notice text of a tournament for its registration, or null when its
// period has none; *kind takes the notice kind.
const char16_t* MissiontournNoticeText(const MissionCliTournament& tourn,
                                       const MissionCliTournRegistration& reg, uint32_t* kind)
{
    const char16_t* name = TextEncodeId(tourn.nameTextId);
    switch (tourn.period) {
        case 2: {
            // Status 1 keeps this text and kind 4. For other statuses the party decides: not busy
            // gives kind 5, busy gives kind 6 when there is a game state and the player leads, and
            // otherwise 4.
            uint32_t text = TEXT_NOTICE_REGISTERED;
            *kind = 4;
            if (reg.status != 1) {
                if (MissiontournPartyCall(&MissionCliPartyQueries::isBusy)) {
                    text = TEXT_NOTICE_BUSY;
                    const bool leads =
                        MissiontournPartyCall(&MissionCliPartyQueries::hasGameState) &&
                        MissiontournPartyCall(&MissionCliPartyQueries::isLeader);
                    *kind = leads ? 6 : 4;
                } else {
                    text = TEXT_NOTICE_FREE;
                    *kind = 5;
                }
            }
            const char16_t* format =
                ConstTournamentFormatText(tourn.format, tourn.param1, tourn.param2);
            return TextEncode(text, TEXT_PARAM_NUMBER_1, tourn.param1, TEXT_PARAM_NUMBER_2,
                              tourn.param2, TEXT_PARAM_CODED_1, name, TEXT_PARAM_LITERAL_2,
                              reg.name, TEXT_PARAM_CODED_3, format, TEXT_PARAM_END);
        }
        case 3: {
            *kind = 4;
            const char16_t* format =
                ConstTournamentFormatText(tourn.format, tourn.param1, tourn.param2);
            return TextEncode(TEXT_NOTICE_PERIOD_3, TEXT_PARAM_CODED_1, name, TEXT_PARAM_CODED_3,
                              format, TEXT_PARAM_NUMBER_1, tourn.param1, TEXT_PARAM_NUMBER_2,
                              tourn.param2, TEXT_PARAM_END);
        }
        case 1:
            *kind = 4;
            return TextEncode(TEXT_NOTICE_PERIOD_1, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
        default:
            // Null makes the refresh pass over this tournament, so one with a later event can
            // still supply the notice.
            return nullptr;
    }
}

} // namespace

void MissionCliTournReset()
{
    MissionCliTournaments* t = MissiontournState();
    t->tables[0].clear();
    t->tables[1].clear();
    // Equal indexes also end a batch that was under way; a batch end that arrives afterwards is
    // dropped as unbalanced.
    t->current = t->receiving = 0;
    t->noticeShown = false;
    t->registrations.clear();
    t->pendingMatches.clear();
}

const MissionCliTournament* MissionCliGetTournament(uint32_t id)
{
    return MissiontournFind(MissiontournCurrent(), id);
}

const MissionCliTournament* MissionCliNextTournament(uint64_t* index)
{
    MissionCliTournTable& table = MissiontournCurrent();
    // After the id 4294967295 the index is 4294967296. Without this test the cast below would turn
    // it into 0 and the walk would start over.
    if (*index > UINT32_MAX)
        return nullptr;
    // With ids 5 and 9, a start at 0 finds 5 and leaves the index at 6, the next call finds 9 and
    // leaves 10, and the third returns null. No iterator is kept, so the table may change between
    // calls.
    auto it = table.lower_bound(uint32_t(*index));
    if (it == table.end())
        return nullptr;
    *index = uint64_t(it->first) + 1;
    return it->second.get();
}

unsigned MissionCliGetTournamentCount()
{
    return unsigned(MissiontournCurrent().size());
}

// 0 can mean no registration as well as a registration whose instance is 0.
uint32_t MissionCliGetRegisteredInstance(uint32_t tournamentId)
{
    const MissionCliTournRegistration* reg = MissiontournFirstReg(tournamentId);
    return reg ? reg->instance : 0;
}

// Does not look at the instance's value, unlike the party count, so it can return a match while
// that count is 0. The pointer lasts until the next list for the instance or the end of its
// tournament entry.
const MissionCliTournMatch* MissionCliGetTournamentMatch(uint32_t tournamentId, uint32_t instance,
                                                         unsigned index)
{
    const MissionCliTournInstance* list = MissiontournInstance(tournamentId, instance);
    return list && index < list->matches.size() ? list->matches[index].get() : nullptr;
}

unsigned MissionCliGetTournamentPartyCount(uint32_t tournamentId, uint32_t instance)
{
    const MissionCliTournInstance* list = MissiontournInstance(tournamentId, instance);
    return list && list->value ? unsigned(list->matches.size()) : 0;
}

uint32_t MissionCliGetInstanceValue(uint32_t tournamentId, uint32_t instance)
{
    const MissionCliTournInstance* list = MissiontournInstance(tournamentId, instance);
    return list ? list->value : 0;
}

uint32_t MissionCliTournamentRequestInstance(uint32_t tournamentId, uint32_t instance)
{
    MissionCliTournament* tourn = MissiontournFind(MissiontournCurrent(), tournamentId);
    if (!tourn)
        return 0;
    uint32_t value = 0;
    // An instance without an entry is asked for with value 0 and no waiting time, since the time
    // of the last ask is kept in the entry.
    auto it = tourn->instances.find(instance);
    if (it != tourn->instances.end()) {
        MissionCliTournInstance* list = it->second.get();
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction stays right when the millisecond counter wraps. A list from 10000
        // asked for again at 11500 gives 1500, which is returned and nothing is sent.
        const uint32_t elapsed = now - list->time;
        if (list->time && elapsed < MISSION_TOURN_REQUEST_MS)
            return elapsed;
        // The age counts from the last list or the last ask, whichever came later. Asking every 30
        // seconds therefore keeps naming the same value, while a pause of 60001 ms or more sends
        // 0.
        value = elapsed >= MISSION_TOURN_STALE_MS ? 0 : list->value;
        list->time = now;
    }
    // The message carries 16 bits of the instance and 8 bits of the value; higher bits are cut
    // off.
    const uint32_t msg[4] = {MISSION_MSG_TOURN_INSTANCE, tournamentId, instance & 0xffff,
                             value & 0xff};
    MissionCliSend(msg, sizeof(msg));
    return 0;
}

void MissionCliTournamentRefreshNotice()
{
    MissionCliTournaments* t = MissiontournState();
    const uint32_t missionType = MissionCliGetMapType();
    // During a batch the registrations have already been cleared while the old table is still
    // shown, so a refresh would take the notice away for no reason. The early return broadcasts
    // nothing and leaves noticeShown as it is.
    if (t->IsBatching() || MissiontournCurrent().empty() ||
        (missionType != MISSION_TYPE_TOURNAMENT_1 && missionType != MISSION_TYPE_TOURNAMENT_0))
        return;
    const uint32_t now = TimeGetSeconds();
    uint32_t best = UINT32_MAX;
    uint32_t bestId = 0;
    uint32_t bestKind = 0;
    std::u16string bestText;
    for (const auto& [id, tourn] : MissiontournCurrent()) {
        const MissionCliTournRegistration* reg = MissiontournFirstReg(id);
        if (!reg)
            continue;
        if ((tourn->type == 1 && missionType != MISSION_TYPE_TOURNAMENT_1) ||
            (tourn->type == 0 && missionType != MISSION_TYPE_TOURNAMENT_0))
            continue;
        // With offset 600, nextTime 460 and now 1000 this is 60. At now 1100 it is -40, which the
        // next line turns into 0, so an event whose time has passed still competes and comes
        // first.
        const int32_t left = int32_t(tourn->clockOffset + tourn->nextTime - now);
        const uint32_t remaining = left > 0 ? uint32_t(left) : 0;
        // The table runs in id order and only a smaller time wins, so of two equal times the lower
        // id is kept. The range test must come before the shift, which is undefined for 32 or
        // more. Status 4 passes, as bit 4 of the mask is set; status 5 does not.
        if (remaining >= best || reg->status >= 32 || !((NOTICE_STATUS_MASK >> reg->status) & 1))
            continue;
        uint32_t kind = 0;
        const char16_t* text = MissiontournNoticeText(*tourn, *reg, &kind);
        if (!text)
            continue;
        best = remaining;
        bestId = id;
        bestKind = kind;
        // Copied, so the winning text does not depend on what encoding the next candidate does to
        // the returned buffer.
        bestText = text;
    }
    if (!bestText.empty()) {
        // The record points into bestText, which dies with this function; a receiver that keeps
        // the text has to copy it.
        const MissionCliTournNoticeRec rec = {bestText.c_str(), bestKind, bestId, best};
        MissionCliBroadcast(MISSION_UI_MSG_TOURN_NOTICE, &rec, sizeof(rec));
        t->noticeShown = true;
    } else if (t->noticeShown) {
        // A null text tells the UI to take the notice down. The flag limits this to once per shown
        // notice, while a winning notice is sent again at each refresh.
        const MissionCliTournNoticeRec rec = {};
        MissionCliBroadcast(MISSION_UI_MSG_TOURN_NOTICE, &rec, sizeof(rec));
        t->noticeShown = false;
    }
}

void MissionCliOnTournBatchBegin()
{
    MissionCliTournaments* t = MissiontournState();
    if (t->IsBatching()) {
        LOG_AT(2, "Mission: a tournament batch begun inside a batch dropped");
        return;
    }
    // Turns 0 into 1 and 1 into 0; the two indexes being different is what marks a batch.
    t->receiving = 1 - t->current;
    t->tables[t->receiving].clear();
    // Registrations have no second copy, so queries find none from here until the messages of the
    // batch add them again.
    t->registrations.clear();
}

void MissionCliOnTournBatchEnd()
{
    MissionCliTournaments* t = MissiontournState();
    if (!t->IsBatching()) {
        LOG_AT(2, "Mission: a tournament batch end without a begin dropped");
        return;
    }
    // The old table has to be emptied while current still names it. The broadcasts come after the
    // switch, so a listener that queries the list at once reads the new one.
    t->tables[t->current].clear();
    t->current = t->receiving;
    MissionCliBroadcast(MISSION_UI_MSG_TOURN_REGISTRATIONS, nullptr, 0);
    MissionCliBroadcast(MISSION_UI_MSG_TOURN_LIST, nullptr, 0);
    MissionCliTournamentRefreshNotice();
}

void MissionCliOnTournAdd(const MissionCliTournFields& fields)
{
    MissiontournStore(fields);
    MissiontournListChanged();
    MissionCliTournamentRefreshNotice();
}

void MissionCliOnTournReplace(const MissionCliTournFields& fields)
{
    // During a batch this looks only at what the batch has brought so far, not at the list on
    // show.
    if (!MissiontournKnown(fields.tournamentId, "a replacement"))
        return;
    MissiontournStore(fields);
    MissiontournListChanged();
    MissionCliTournamentRefreshNotice();
}

void MissionCliOnTournRemove(uint32_t id)
{
    if (!MissiontournKnown(id, "the removal"))
        return;
    // Instance 0 matches the tournament's first registration whatever its instance is. When there
    // is one, this call also broadcasts and refreshes the notice.
    MissionCliOnTournRegRemove(id, 0);
    MissiontournReceiving().erase(id);
    MissiontournListChanged();
}

void MissionCliOnTournClear(uint32_t id)
{
    MissionCliTournament* tourn = MissiontournKnown(id, "the clearing");
    if (!tourn)
        return;
    // The tournament itself and its times stay. With the entries gone, the next request for an
    // instance goes out at once with value 0.
    tourn->instances.clear();
    MissionCliOnTournRegRemove(id, 0);
    MissiontournListChanged();
    MissionCliTournamentRefreshNotice();
}

// The tournament need not be known yet, and a second registration for it is added beside the
// first; lookups by tournament take whichever stands first.
void MissionCliOnTournRegAdd(uint32_t tournamentId, uint32_t instance, uint32_t status,
                             const char16_t* name)
{
    auto reg = std::make_unique<MissionCliTournRegistration>();
    reg->tournamentId = tournamentId;
    reg->instance = instance;
    reg->status = status;
    StrCopy(reg->name, name ? name : u"", MISSION_TOURN_NAME_CHARS);
    MissiontournState()->registrations.push_back(std::move(reg));
    MissiontournRegsChanged();
}

void MissionCliOnTournRegRemove(uint32_t tournamentId, uint32_t instance)
{
    auto& regs = MissiontournState()->registrations;
    const size_t i = MissiontournFindReg(tournamentId, instance);
    if (i == regs.size())
        return;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    // When the entry is itself the last, the self-move leaves the pointer intact and the pop frees
    // it.
    regs[i] = std::move(regs.back());
    regs.pop_back();
    MissiontournRegsChanged();
}

void MissionCliOnTournRegChange(uint32_t tournamentId, uint32_t instance, uint32_t status,
                                const char16_t* name)
{
    auto& regs = MissiontournState()->registrations;
    // Looks up by tournament alone, because the instance passed in is the new one and a
    // registration that moves would not be found by it.
    const size_t i = MissiontournFindReg(tournamentId, 0);
    if (i == regs.size())
        return;
    regs[i]->instance = instance;
    regs[i]->status = status;
    StrCopy(regs[i]->name, name ? name : u"", MISSION_TOURN_NAME_CHARS);
    MissiontournRegsChanged();
}

// A match arrives without its tournament or instance, so it waits here for the next
// MissionCliOnTournMatches.
void MissionCliOnTournMatch(MissionCliTournMatch match, const char16_t* name, const char16_t* tag)
{
    auto& pending = MissiontournState()->pendingMatches;
    if (pending.size() >= PENDING_MATCHES_MAX) {
        LOG_AT(2, "Mission: more than %zu queued tournament matches, one dropped",
               PENDING_MATCHES_MAX);
        return;
    }
    StrCopy(match.name, name ? name : u"", MISSION_TOURN_NAME_CHARS);
    StrCopy(match.tag, tag ? tag : u"", MISSION_TOURN_TAG_CHARS);
    pending.push_back(std::make_unique<MissionCliTournMatch>(match));
}

void MissionCliOnTournMatches(uint32_t tournamentId, uint32_t instance, uint32_t value)
{
    MissionCliTournaments* t = MissiontournState();
    MissionCliTournament* tourn = MissiontournFind(MissiontournReceiving(), tournamentId);
    if (!tourn) {
        // The queue belongs to the list just announced; left in place, it would be mixed into the
        // next tournament's list.
        t->pendingMatches.clear();
        return;
    }
    auto& list = tourn->instances[instance];
    if (!list)
        list = std::make_unique<MissionCliTournInstance>();
    // Receiving a list counts like an ask, so a request within the next two seconds is held back.
    list->time = TimeGetMs();
    list->value = value;
    // Replaces the instance's earlier matches as a whole and frees them.
    list->matches = std::move(t->pendingMatches);
    // A moved-from vector is only promised to be valid, not empty, so it is cleared before the
    // next matches queue up.
    t->pendingMatches.clear();
    // Numbers the matches from 1 in order of arrival.
    uint32_t sequence = 0;
    for (auto& match : list->matches)
        match->sequence = ++sequence;
    const uint32_t rec[2] = {tournamentId, instance};
    MissionCliBroadcast(MISSION_UI_MSG_TOURN_MATCHES, rec, sizeof(rec));
}
