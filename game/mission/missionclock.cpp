/*
 * Applies the server's messages about the match clock, the progress bars and server text to the
 * hud record in the mission context, and broadcasts UI messages about them. Bars sit in slots
 * indexed by id, with barList naming the slots in use, so creation, removal and reset change both
 * together. Server text collects in a buffer until a chat or box message takes it out. Match
 * notices become chat lines, with text and colour chosen from a table by the notice's kind and the
 * viewer's relation to the team.
 */
#include "game/mission/missionclock.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmatch.h"

namespace {

// The table is not copied, so it must stay alive while it is set here.
const MissionCliPartyQueries* s_partyQueries;

MissionCliHudState* MissionclockHud()
{
    return &MissionCliGetContext()->hud;
}

void MissionclockBroadcastClock(const MissionCliClock& clock)
{
    // The two low flag bits go out as separate 0 or 1 values: flags of 2 give 0 and 1. The caption
    // pointer is borrowed from the clock and holds only until the caption changes or the clock
    // goes.
    const MissionCliClockRec rec = {clock.flags & 1, (clock.flags >> 1) & 1, clock.caption.c_str()};
    MissionCliBroadcast(MISSION_UI_MSG_CLOCK, &rec, sizeof(rec));
}

// Only the id is sent; a receiver fetches the bar through MissionCliGetProgressBar.
void MissionclockBroadcastBar(uint32_t msgId, uint32_t id)
{
    MissionCliBroadcast(msgId, &id, sizeof(id));
}

// The bar of an id from the server, or null (logged) when there is none.
MissionCliProgressBar* MissionclockBar(uint32_t id, const char* what)
{
    MissionCliProgressBar* bar =
        id < MISSION_PROGRESS_BARS ? MissionclockHud()->progressBars[id].get() : nullptr;
    if (!bar)
        LOG_AT(2, "Mission: %s of progress bar %u, which does not exist, dropped", what, id);
    return bar;
}

void MissionclockChatLine(const char16_t* text, const char16_t* text2, uint32_t colour)
{
    const MissionCliChatLineRec rec = {text, text2, 0, -1.0f, colour};
    MissionCliBroadcast(MISSION_UI_MSG_CHAT_LINE, &rec, sizeof(rec));
}

uint32_t MissionclockPlayerPartyId()
{
    // Without a table, or with this entry left null, the party id is 0.
    return s_partyQueries && s_partyQueries->playerPartyId ? s_partyQueries->playerPartyId() : 0;
}

// One cell of the notice table: the text (0: nothing is posted), whether the
// team name goes into it, and a colour in place of the team colour (0: none).
struct NoticeCell
{
    uint32_t text;
    bool named;
    uint32_t colour;
};
// These are the column numbers of NOTICES, so their order must match the order of its cells.
enum
{
    NOTICE_OBSERVER,
    NOTICE_OWN,
    NOTICE_OTHER,
};
const uint32_t RED = MISSION_COLOUR_RED;
const uint32_t WHITE = MISSION_COLOUR_WHITE;
// The row number is the notice's kind, 0 to 17. The empty row 13 has to stay: without it the later
// rows would move up and no longer fit the kinds that MissionCliOnMatchNotice tests by number.
const NoticeCell NOTICES[][3] = {
    {{0, false, 0}, {2628, false, RED}, {0, false, 0}},
    {{0, false, 0}, {2629, false, RED}, {0, false, 0}},
    {{2632, true, 0}, {2630, false, 0}, {2631, false, 0}},
    {{54520, true, 0}, {37712, false, 0}, {54519, false, 0}},
    {{0, false, 0}, {2636, false, 0}, {2638, true, 0}}, // the observer reads own or other
    {{2635, true, 0}, {2633, false, 0}, {2634, false, 0}},
    {{2640, true, 0}, {2639, false, RED}, {0, false, 0}},
    {{2641, false, WHITE}, {2641, false, WHITE}, {2641, false, WHITE}},
    {{2642, false, WHITE}, {2642, false, WHITE}, {2642, false, WHITE}},
    {{2645, true, 0}, {2643, false, 0}, {2644, false, 0}},
    {{28139, false, 0}, {28139, false, 0}, {28139, false, 0}},
    {{54747, true, 0}, {54746, false, 0}, {54745, false, 0}},
    {{58608, false, 0}, {58608, false, 0}, {58608, false, 0}},
    {{0, false, 0}, {0, false, 0}, {0, false, 0}},
    {{2646, false, WHITE}, {2646, false, WHITE}, {2646, false, WHITE}},
    {{2647, false, WHITE}, {2647, false, WHITE}, {2647, false, WHITE}},
    {{2649, true, 0}, {2648, false, 0}, {0, false, 0}},
    {{2651, true, 0}, {2650, false, 0}, {0, false, 0}},
};
const uint32_t NOTICE_TEXT_NO_TEAM = 3;
const uint32_t NOTICE_TEXT_SECOND_14 = 2653;
const uint32_t NOTICE_TEXT_CONFIG = 2652;

} // namespace

void MissionCliSetPartyQueries(const MissionCliPartyQueries* queries)
{
    s_partyQueries = queries;
}

const MissionCliPartyQueries* MissionCliGetPartyQueries()
{
    return s_partyQueries;
}

// Slots and list are emptied together because MissionCliAdvanceProgress uses each listed slot
// without a null test. No UI message is sent.
void MissionCliHudReset()
{
    MissionCliHudState* hud = MissionclockHud();
    hud->clock.reset();
    for (auto& bar : hud->progressBars)
        bar.reset();
    hud->barList.clear();
    hud->textBuffer.clear();
}

// Without a clock this returns false and sets the time to 0, so the output is written either way.
bool MissionCliGetClock(uint32_t* ms)
{
    const MissionCliClock* clock = MissionclockHud()->clock.get();
    *ms = clock ? MissionCliTimerShown((clock->flags & MISSION_CLOCK_RUNNING) != 0, clock->time,
                                       clock->duration)
                : 0;
    return clock != nullptr;
}

// The output is cleared first, so a failed look-up leaves an empty record; unlike MissionclockBar
// it logs nothing. Empty captions come out as null, and the others point into the bar, valid until
// its captions change or it is removed.
bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBarRec* out)
{
    *out = {};
    const MissionCliProgressBar* bar =
        id < MISSION_PROGRESS_BARS ? MissionclockHud()->progressBars[id].get() : nullptr;
    if (!bar)
        return false;
    *out = {bar->id,
            bar->title.empty() ? nullptr : bar->title.c_str(),
            bar->subtitle.empty() ? nullptr : bar->subtitle.c_str(),
            bar->style,
            bar->rate,
            bar->position,
            bar->valueA,
            bar->valueB};
    return true;
}

void MissionCliAdvanceProgress(float seconds)
{
    MissionCliHudState* hud = MissionclockHud();
    for (uint32_t id : hud->barList) {
        MissionCliProgressBar* bar = hud->progressBars[id].get();
        // The rate is per second and may be negative. From 0.9 at rate 0.25, one second gives
        // 1.15, which is held at 1.
        float position = bar->position + seconds * bar->rate;
        if (position > 1.0f)
            position = 1.0f;
        if (position < 0.0f)
            position = 0.0f;
        bar->position = position;
    }
}

void MissionCliOnClockStart(const char16_t* caption, uint32_t flags, uint32_t elapsed,
                            uint32_t duration)
{
    MissionCliHudState* hud = MissionclockHud();
    if (hud->clock) {
        // Sent before the old clock goes, so receivers can still read it at this point.
        MissionCliBroadcast(MISSION_UI_MSG_CLOCK_REMOVED, nullptr, 0);
        hud->clock.reset();
    }
    hud->clock = std::make_unique<MissionCliClock>();
    hud->clock->duration = duration;
    hud->clock->flags = flags | MISSION_CLOCK_RUNNING;
    // A running clock stores its start, not its elapsed time. At 50000 ms with 8000 elapsed that
    // is 42000, so at 53000 the elapsed time is 11000.
    hud->clock->time = TimeGetMs() - elapsed;
    hud->clock->caption = caption ? caption : u"";
    MissionclockBroadcastClock(*hud->clock);
}

void MissionCliOnClockRemove()
{
    MissionCliHudState* hud = MissionclockHud();
    if (!hud->clock)
        return;
    hud->clock.reset();
    MissionCliBroadcast(MISSION_UI_MSG_CLOCK_REMOVED, nullptr, 0);
}

void MissionCliOnClockCorrect(uint32_t elapsed)
{
    MissionCliClock* clock = MissionclockHud()->clock.get();
    if (!clock)
        return;
    if (clock->flags & MISSION_CLOCK_RUNNING) {
        // Only ever moved back towards fewer elapsed milliseconds.
        const uint32_t start = TimeGetMs() - elapsed;
        // The signed difference keeps the order right when the millisecond counter wraps. With a
        // stored start of 42000 at time 53000, an elapsed 10000 gives 43000 and is taken; 12000
        // gives 41000 and is ignored.
        if (int32_t(start - clock->time) <= 0)
            return;
        clock->time = start;
    } else {
        // A stopped clock holds elapsed milliseconds, so the value is compared directly and may
        // move either way.
        if (clock->time == elapsed)
            return;
        clock->time = elapsed;
    }
    MissionclockBroadcastClock(*clock);
}

void MissionCliOnClockStop(uint32_t elapsed)
{
    MissionCliClock* clock = MissionclockHud()->clock.get();
    if (!clock)
        return;
    // Clearing the bit changes the meaning of time from start to elapsed milliseconds, so the two
    // lines belong together. No message is broadcast here.
    clock->flags &= ~MISSION_CLOCK_RUNNING;
    clock->time = elapsed;
}

void MissionCliOnClockCaption(const char16_t* caption, uint32_t flag)
{
    MissionCliClock* clock = MissionclockHud()->clock.get();
    if (!clock)
        return;
    // Only bit 0 is replaced; the other flag bits and the time stay.
    clock->flags = (clock->flags & ~1u) | (flag ? 1u : 0u);
    clock->caption = caption ? caption : u"";
    MissionclockBroadcastClock(*clock);
}

void MissionCliOnBarCreate(uint32_t id, const char16_t* title, const char16_t* subtitle,
                           uint32_t style, float rate, float position, uint32_t valueA,
                           uint32_t valueB)
{
    MissionCliHudState* hud = MissionclockHud();
    // A taken id is refused and the existing bar stays unchanged; the server has to remove it
    // first. The range test guards the index.
    if (id >= MISSION_PROGRESS_BARS || hud->progressBars[id]) {
        LOG_AT(2, "Mission: progress bar %u not created (out of range or taken)", id);
        return;
    }
    auto bar = std::make_unique<MissionCliProgressBar>();
    bar->id = id;
    bar->title = title ? title : u"";
    bar->subtitle = subtitle ? subtitle : u"";
    // Only the low byte counts, read as signed: 0xff becomes -1.
    bar->style = int8_t(style & 0xff);
    bar->rate = rate;
    bar->position = position;
    bar->valueA = valueA;
    bar->valueB = valueB;
    // Stored and listed before the broadcast, so that a receiver can already look the bar up.
    hud->progressBars[id] = std::move(bar);
    hud->barList.push_back(id);
    MissionclockBroadcastBar(MISSION_UI_MSG_BAR_ADDED, id);
}

void MissionCliOnBarRemove(uint32_t id)
{
    if (!MissionclockBar(id, "the removal"))
        return;
    // Sent while the bar still exists, so receivers can read it one last time.
    MissionclockBroadcastBar(MISSION_UI_MSG_BAR_REMOVING, id);
    MissionCliHudState* hud = MissionclockHud();
    hud->progressBars[id].reset();
    std::erase(hud->barList, id);
}

void MissionCliOnBarUpdate(uint32_t id, uint32_t style, float rate, float position, uint32_t valueA,
                           uint32_t valueB)
{
    MissionCliProgressBar* bar = MissionclockBar(id, "an update");
    if (!bar)
        return;
    bar->style = int8_t(style & 0xff);
    bar->rate = rate;
    // Stored as sent; the next MissionCliAdvanceProgress continues from here and brings it within
    // 0 to 1.
    bar->position = position;
    bar->valueA = valueA;
    bar->valueB = valueB;
    MissionclockBroadcastBar(MISSION_UI_MSG_BAR_CHANGED, id);
}

void MissionCliOnBarCaptions(uint32_t id, const char16_t* title, const char16_t* subtitle)
{
    MissionCliProgressBar* bar = MissionclockBar(id, "the captions");
    if (!bar)
        return;
    bar->title = title ? title : u"";
    bar->subtitle = subtitle ? subtitle : u"";
    MissionclockBroadcastBar(MISSION_UI_MSG_BAR_CHANGED, id);
}

void MissionCliOnServerText(const char16_t* text)
{
    std::u16string& buffer = MissionclockHud()->textBuffer;
    const std::u16string_view add(text ? text : u"");
    // The append below never takes the buffer past the maximum, which keeps this unsigned
    // subtraction from wrapping. With 10 units of room, a text of 15 loses its last 5.
    const size_t room = MISSION_TEXT_BUFFER_MAX - buffer.size();
    if (add.size() > room)
        LOG_AT(2, "Mission: server text over %u units, %zu units dropped", MISSION_TEXT_BUFFER_MAX,
               add.size() - room);
    buffer.append(add.substr(0, room));
}

void MissionCliOnServerTextChat(uint32_t green)
{
    std::u16string text;
    // The swap empties the buffer before the broadcast, so text arriving afterwards starts a new
    // message, while the local string keeps this one alive during the call.
    text.swap(MissionclockHud()->textBuffer);
    MissionclockChatLine(text.c_str(), nullptr, green ? MISSION_COLOUR_GREEN : MISSION_COLOUR_RED);
}

void MissionCliOnServerTextBox()
{
    std::u16string text;
    text.swap(MissionclockHud()->textBuffer);
    const char16_t* pointer = text.c_str();
    // The data is the address of the text pointer. The text is freed on return, so a receiver that
    // keeps it must copy it.
    MissionCliBroadcast(MISSION_UI_MSG_TEXT_BOX, &pointer, sizeof(pointer));
}

void MissionCliOnMatchNotice(uint32_t kind, uint32_t teamToken)
{
    if (kind >= std::size(NOTICES))
        return;
    const MissionCliTeam* team = nullptr;
    // Token 0 means a notice without a team. Any other token must name a known team, or nothing is
    // posted.
    if (teamToken) {
        team = MissionCliFindTeamByToken(teamToken);
        if (!team)
            return;
    }
    const bool observer = MissionCliIsObserver();
    const MissionCliTeam* own = MissionCliFindTeam(MissionclockPlayerPartyId());
    // False when either team is missing, so a notice without a team never counts as the player's
    // own.
    const bool same = team && own && team->token == own->token;

    uint32_t colour;
    if (observer && team) {
        // Green stays for a team whose colour is 0.
        colour = MISSION_COLOUR_GREEN;
        if (team->colour)
            ConstColorTeamGetAlt(&colour, team->colour);
    } else {
        colour = same || observer ? MISSION_COLOUR_GREEN : MISSION_COLOUR_RED;
    }
    const char16_t* teamName = TextEncodeId(
        team && team->colour ? ConstColorTeamGetText(team->colour) : NOTICE_TEXT_NO_TEAM);

    // Kind 4 has no observer text, so an observer is treated there as own or other; one who
    // belongs to no team gets text 2638 with the team's name.
    const unsigned column = observer && kind != 4 ? NOTICE_OBSERVER
                            : same                ? NOTICE_OWN
                                                  : NOTICE_OTHER;
    const NoticeCell& cell = NOTICES[kind][column];
    if (!cell.text)
        return;
    if (cell.colour)
        colour = cell.colour;
    // The usual colours are reversed for these two kinds: red for the own team and green for
    // another, with white for an observer of another team.
    if (kind == 11 || kind == 12)
        colour = same ? MISSION_COLOUR_RED : observer ? WHITE : MISSION_COLOUR_GREEN;
    const char16_t* text = cell.named
                               ? TextEncode(cell.text, TEXT_PARAM_CODED_1, teamName, TEXT_PARAM_END)
                               : TextEncodeId(cell.text);
    const char16_t* text2 = nullptr;
    if (kind == 14) {
        text2 = TextEncodeId(NOTICE_TEXT_SECOND_14);
    } else if ((kind == 16 || kind == 17) && column == NOTICE_OWN) {
        const uint32_t type = MissionCliGetMapType();
        // MissionCliGetMapType also returns 0 without a map, so the second text is left out then
        // too.
        if (type != 0 && type != 3 && type != 16)
            text2 = TextEncode(NOTICE_TEXT_CONFIG, TEXT_PARAM_NUMBER_1,
                               MissionCliGetContext()->config.word, TEXT_PARAM_END);
    }
    MissionclockChatLine(text, text2, colour);
}
