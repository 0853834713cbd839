/*
 * Keeps the integers the server sends under names, and builds the observable-game list in two
 * stages. Games gather in a pending list while the shown list stays as it was; completion moves
 * them across in one step, rebuilds the key index and then tells the UI. The index holds plain
 * pointers to games owned by the shown list, so the two must be emptied and filled together. A
 * single flag links an observe request to its answer.
 */
#include "game/mission/missionconfig.h"

#include "base/os/win32/osstr.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "game/mission/missionmsg.h"

#include <memory>

void MissionCliPropSet(const char16_t* name, int32_t value)
{
    // Zero-filled and terminated again after the conversion, so the name is cut at 127 characters.
    // Two longer names that agree in those characters share one value.
    char narrow[MISSION_CONFIG_NAME_CHARS + 1] = {};
    StrWideToAnsi(narrow, name ? name : u"", MISSION_CONFIG_NAME_CHARS + 1);
    narrow[MISSION_CONFIG_NAME_CHARS] = 0;
    auto& values = MissionCliGetContext()->config.values;
    // Looked up before the limit is checked, so a known name can still be updated when 1024 names
    // are stored.
    auto it = values.find(narrow);
    if (it != values.end()) {
        it->second = value;
        return;
    }
    if (values.size() >= MISSION_CONFIG_NAMES_MAX) {
        LOG_AT(2, "Mission: configuration value %s dropped; %u names are kept", narrow,
               MISSION_CONFIG_NAMES_MAX);
        return;
    }
    values.emplace(narrow, value);
}

int32_t MissionCliPropGet(const char* name, int32_t defaultValue)
{
    const auto& values = MissionCliGetContext()->config.values;
    auto it = values.find(name);
    return it != values.end() ? it->second : defaultValue;
}

void MissionCliConfigSetWord(uint32_t word)
{
    MissionCliGetContext()->config.word = word;
}

uint32_t MissionCliConfigGetWord()
{
    return MissionCliGetContext()->config.word;
}

void MissionCliObserveOnGame(uint32_t gameKey, uint32_t mapId, uint32_t minutes,
                             const uint32_t bytes[3], unsigned teamCount,
                             const MissionCliObserveTeamIn* teams)
{
    MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    // The limit counts the pending games only; those on the shown list take no room here.
    if (table.pending.size() >= MISSION_OBSERVE_GAMES_MAX) {
        LOG_AT(2, "Mission: observable game %u dropped; %u games are kept", gameKey,
               MISSION_OBSERVE_GAMES_MAX);
        return;
    }
    // Both the offsets array and the game's team slots are filled by this count, so it must not
    // pass 2.
    if (teamCount > 2)
        teamCount = 2;
    auto game = std::make_unique<MissionCliObservedGame>();
    *game = MissionCliObservedGame{};
    game->key = gameKey;
    game->gameKey = gameKey;
    game->mapId = mapId;
    game->minutes = minutes;
    game->byte1 = bytes[0];
    game->byte2 = bytes[1];
    game->byte3 = bytes[2];
    game->teamCount = teamCount;
    // Offsets, not pointers, are noted while the string grows, because appending the second name
    // may move its buffer. Names "Red" and "Blue" are stored as Red, 0, Blue, 0 with offsets 0 and
    // 4.
    size_t offsets[2] = {};
    for (unsigned i = 0; i < teamCount; ++i) {
        MissionCliObserveTeam& team = game->teams[i];
        team.colour = teams[i].colour & 0xff;
        // Flags of 2 give bit0 = 0 and hasEmblem = 1.
        team.bit0 = teams[i].flags & 1;
        team.hasEmblem = (teams[i].flags >> 1) & 1;
        MemCopy(team.emblem, teams[i].emblem, sizeof(team.emblem));
        offsets[i] = game->names.size();
        const char16_t* name = teams[i].name ? teams[i].name : u"";
        // Takes at most 47 units, leaving the 48th for the terminator; a null name becomes an
        // empty one.
        for (unsigned n = 0; n < MISSION_OBSERVE_NAME_CHARS - 1 && name[n]; ++n)
            game->names += name[n];
        game->names += u'\0';
    }
    // The names are in place: the teams point into them.
    for (unsigned i = 0; i < teamCount; ++i)
        game->teams[i].name = game->names.data() + offsets[i];
    // Only the owning pointer moves; the game stays where it is, so the teams' name pointers
    // remain good.
    table.pending.push_back(std::move(game));
}

void MissionCliObserveOnComplete()
{
    MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    table.shown.clear();
    table.byKey.clear();
    for (auto& game : table.pending) {
        // Must come before the move, which leaves the pending entry null. If a key occurs twice,
        // the index finds the later game while both stay listed.
        table.byKey[game->key] = game.get();
        table.shown.push_back(std::move(game));
    }
    table.pending.clear();
    // Sent last, so a listener that reads the list at once sees the new one.
    MissionCliBroadcast(MISSION_UI_MSG_OBSERVE_LIST, nullptr, 0);
}

unsigned MissionCliObserveCount()
{
    return unsigned(MissionCliGetContext()->observeTable.shown.size());
}

// The pointer leads into a game owned by the shown list and dies at the next completion or clear.
const uint32_t* MissionCliObserveGetAt(unsigned index)
{
    const MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    return index < table.shown.size() ? &table.shown[index]->gameKey : nullptr;
}

const uint32_t* MissionCliObserveGetGame(uint32_t gameKey)
{
    const MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    auto it = table.byKey.find(gameKey);
    return it != table.byKey.end() ? &it->second->gameKey : nullptr;
}

void MissionCliObserveRefresh()
{
    MissionCliContext* context = MissionCliGetContext();
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction survives the wrap of the millisecond counter: from 0xffffff00 to
    // 0x00000100 is 512 ms.
    if (context->observeRefreshTime &&
        now - context->observeRefreshTime < MISSION_OBSERVE_REFRESH_MS) {
        MissionCliBroadcast(MISSION_UI_MSG_OBSERVE_LIST, nullptr, 0);
        return;
    }
    const uint32_t msg = MISSION_MSG_OBSERVE_LIST;
    MissionCliSend(&msg, sizeof(msg));
    // 0 means "never": a request at time 0 is recorded as 1.
    context->observeRefreshTime = now ? now : 1;
}

void MissionCliObserveGame(uint32_t gameKey)
{
    ASSERT_MSG(MissionCliObserveGetGame(gameKey), "context->observeTable.Find(gameKey)");
    const uint32_t msg[2] = {MISSION_MSG_OBSERVE, gameKey};
    MissionCliSend(msg, sizeof(msg));
    MissionCliGetContext()->observePending = true;
}

void MissionCliObserveOnAnswer()
{
    MissionCliContext* context = MissionCliGetContext();
    if (!context->observePending)
        return;
    // Cleared before the broadcast, so a listener that asks for another game at once keeps its new
    // request waiting.
    context->observePending = false;
    MissionCliBroadcast(MISSION_UI_MSG_OBSERVE_ANSWERED, nullptr, 0);
}

void MissionCliObserveClear()
{
    MissionCliObserveTable& table = MissionCliGetContext()->observeTable;
    table.shown.clear();
    table.byKey.clear();
    table.pending.clear();
    MissionCliGetContext()->observePending = false;
}
