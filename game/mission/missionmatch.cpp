/*
 * Holds the teams and score lines of a match in the mission context: message handlers write them,
 * and queries read them for display. A team is added first; account or guild details attach to it
 * later and are refused if the team is missing or lacks the matching flag. The team list owns the
 * teams, while the party id table points into it, so both must change together. Score lines sit in
 * slots by index, and a line's timer field holds a start time while it runs and an elapsed time
 * while it is stopped.
 */
#include "game/mission/missionmatch.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"

#include <utility>

namespace {

const uint32_t TEXT_NO_TEAM = 3;
const uint32_t TEXT_ACCOUNT_TEAM = 8;
const uint32_t TEXT_GUILD_TEAM = 2654;
const uint32_t TEXT_NAMED_TEAM = 2656;

MissionCliTeams* MissionmatchTeams()
{
    return &MissionCliGetContext()->teams;
}

// The teams, asked for on a game map only.
MissionCliTeams* MissionmatchGameTeams()
{
    MissionCliContext* context = MissionCliGetContext();
    ASSERT_MSG(context->map == MISSION_MAP_GAME, "context->map == MISSION_MAP_GAME");
    return &context->teams;
}

const MissionCliTeam* MissionmatchGameTeam(uint32_t partyId)
{
    // Called only for its map check; the lookup itself works on any map kind.
    MissionmatchGameTeams();
    return MissionCliFindTeam(partyId);
}

// The rank and rating of the account or guild a team stands for; zeros
// without a team or before the server sent that record.
std::pair<uint32_t, uint32_t> MissionmatchRankRating(uint32_t partyId)
{
    const MissionCliTeam* team = MissionmatchGameTeam(partyId);
    // The account flag decides alone: a team with both flags whose account record has not arrived
    // gets zeros, even if its guild record is there. MissionCliGetPartyName, by contrast, goes on
    // to the guild in that case.
    if (team && (team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->accountInfo)
        return {team->accountInfo->rank, team->accountInfo->rating};
    if (team && !(team->flags & TEAM_PARTY_FLAG_ACCOUNT) && (team->flags & TEAM_PARTY_FLAG_GUILD) &&
        team->guildInfo)
        return {team->guildInfo->rank, team->guildInfo->rating};
    return {0, 0};
}

// Finds the team that an account or guild message belongs to and checks that it carries the flag.
// The kind is used only in the log lines. There is no map check here, so these messages are taken
// on any map kind.
MissionCliTeam* MissionmatchTeamOfKind(uint32_t partyId, uint32_t flag, const char* kind)
{
    MissionCliTeams* teams = MissionmatchTeams();
    auto it = teams->m_tableByPartyId.find(partyId);
    if (it == teams->m_tableByPartyId.end()) {
        LOG_AT(2, "Mission: %s data for party %u without a team dropped", kind, partyId);
        return nullptr;
    }
    if (!(it->second->flags & flag)) {
        LOG_AT(2, "Mission: %s data for party %u whose team is of another kind dropped", kind,
               partyId);
        return nullptr;
    }
    return it->second;
}

// Null stands both for an index past the end and for a slot that was removed or skipped, so
// callers need one test only.
MissionCliScoreLine* MissionmatchScore(unsigned index)
{
    MissionCliScores& scores = MissionCliGetContext()->scores;
    return index < scores.size() ? scores[index].get() : nullptr;
}

} // namespace

void MissionCliMatchReset()
{
    MissionCliContext* context = MissionCliGetContext();
    // The table goes first because its pointers lead into the teams that clearing the list frees.
    // Team and score line pointers handed out earlier are dead after this.
    context->teams.m_tableByPartyId.clear();
    context->teams.list.clear();
    context->scores.clear();
}

const MissionCliTeam* MissionCliFindTeam(uint32_t partyId)
{
    const MissionCliTeams* teams = MissionmatchTeams();
    auto it = teams->m_tableByPartyId.find(partyId);
    return it == teams->m_tableByPartyId.end() ? nullptr : it->second;
}

const MissionCliTeam* MissionCliFindTeamByToken(uint32_t teamToken)
{
    for (const auto& team : MissionmatchTeams()->list)
        if (team->token == teamToken)
            return team.get();
    return nullptr;
}

uint32_t MissionCliGetGameAgent(uint32_t teamToken, unsigned n)
{
    for (const auto& team : MissionmatchGameTeams()->list)
        if (team->token == teamToken && !n--)
            return team->partyId;
    return 0;
}

unsigned MissionCliGetGameEntityCount()
{
    return unsigned(MissionmatchGameTeams()->list.size());
}

// Appends in arrival order without clearing the vector; a token shared by several teams appears
// once per team.
void MissionCliCollectEntities(std::vector<uint32_t>* tokens)
{
    for (const auto& team : MissionmatchGameTeams()->list)
        tokens->push_back(team->token);
}

const char16_t* MissionCliGetPartyName(uint32_t partyId)
{
    const MissionCliTeam* team = MissionmatchGameTeam(partyId);
    if (!team)
        return TextEncodeId(TEXT_NO_TEAM);
    // A record that has not arrived yet is passed over, so the name falls back from account to
    // guild to the team's own name, and may change as messages come in.
    if ((team->flags & TEAM_PARTY_FLAG_ACCOUNT) && team->accountInfo)
        return TextEncode(TEXT_ACCOUNT_TEAM, TEXT_PARAM_LITERAL_1, team->accountInfo->name,
                          TEXT_PARAM_END);
    if ((team->flags & TEAM_PARTY_FLAG_GUILD) && team->guildInfo)
        return TextEncode(TEXT_GUILD_TEAM, TEXT_PARAM_LITERAL_1, team->guildInfo->name,
                          TEXT_PARAM_LITERAL_2, team->guildInfo->tag, TEXT_PARAM_END);
    return TextEncode(TEXT_NAMED_TEAM, TEXT_PARAM_LITERAL_1, team->name, TEXT_PARAM_END);
}

uint32_t MissionCliGetGameEntityValue(uint32_t partyId)
{
    const MissionCliTeam* team = MissionmatchGameTeam(partyId);
    return team ? team->colour : 0;
}

uint32_t MissionCliGetPartyInfo(uint32_t partyId)
{
    return MissionmatchRankRating(partyId).first;
}

uint32_t MissionCliGetPartyInfo2(uint32_t partyId)
{
    return MissionmatchRankRating(partyId).second;
}

// The pointer leads into the team's guild record. A later guild message overwrites the words in
// place, and MissionCliMatchReset frees them.
const void* MissionCliGetGameEntityData(uint32_t partyId)
{
    const MissionCliTeam* team = MissionmatchGameTeam(partyId);
    if (!team || !(team->flags & TEAM_PARTY_FLAG_EMBLEM) || !team->guildInfo)
        return nullptr;
    return team->guildInfo->emblem;
}

uint32_t MissionCliGetPartyTerritory(uint32_t partyId)
{
    const MissionCliTeam* team = MissionmatchGameTeam(partyId);
    return team ? team->territory : MISSION_TEAM_NO_TERRITORY;
}

bool MissionCliValidateTeam(uint32_t teamToken)
{
    return MissionCliFindTeamByToken(teamToken) != nullptr;
}

uint32_t MissionCliTimerShown(bool running, uint32_t stamp, uint32_t countdown)
{
    // Started at 1000 and read at 4500, a running timer has 3500 elapsed; a stopped one stores
    // that 3500 directly. A countdown of 10000 then shows 6500, and one of 3000 shows 0. The
    // unsigned subtraction also holds across a wrap of the clock.
    const uint32_t elapsed = running ? TimeGetMs() - stamp : stamp;
    if (!countdown)
        return elapsed;
    return elapsed >= countdown ? 0 : countdown - elapsed;
}

uint32_t MissionCliGetScoreTime(unsigned index)
{
    const MissionCliScoreLine* line = MissionmatchScore(index);
    if (!line || !(line->flags & SCORE_FLAG_TIMER))
        return 0;
    // On a timer line, value is the countdown length; 0 makes the timer count up.
    return MissionCliTimerShown((line->flags & SCORE_FLAG_RUNNING) != 0, line->timer, line->value);
}

const MissionCliScoreLine* MissionCliGetScoreLine(unsigned index)
{
    return MissionmatchScore(index);
}

void MissionCliOnTeamAdd(uint32_t partyId, uint32_t token, uint32_t flags, uint32_t colour,
                         uint32_t territory, const char16_t* name)
{
    MissionCliTeams* teams = MissionmatchTeams();
    // Checked before anything is built, so the first team keeps its place and each party id has
    // one team in both containers.
    if (teams->m_tableByPartyId.count(partyId)) {
        LOG_AT(2, "Mission: a second team for party %u dropped", partyId);
        return;
    }
    auto team = std::make_unique<MissionCliTeam>();
    team->token = token;
    team->partyId = partyId;
    team->flags = flags;
    team->colour = colour;
    team->territory = territory;
    StrCopy(team->name, name ? name : u"", MISSION_TEAM_NAME_CHARS);
    // The raw pointer must be taken before the move below empties team. It stays valid as the list
    // grows, because only the owning pointers move and not the teams.
    teams->m_tableByPartyId[partyId] = team.get();
    teams->list.push_back(std::move(team));
}

void MissionCliOnTeamAccount(uint32_t partyId, uint32_t rank, uint32_t rating, const char16_t* name)
{
    MissionCliTeam* team = MissionmatchTeamOfKind(partyId, TEAM_PARTY_FLAG_ACCOUNT, "account");
    if (!team)
        return;
    // Created on the first message and then reused, so a repeat updates the record in place.
    if (!team->accountInfo)
        team->accountInfo = std::make_unique<MissionCliTeamAccount>();
    team->accountInfo->rank = rank;
    team->accountInfo->rating = rating;
    StrCopy(team->accountInfo->name, name ? name : u"", MISSION_TEAM_NAME_CHARS);
}

void MissionCliOnTeamGuild(uint32_t partyId, const uint32_t emblem[MISSION_EMBLEM_WORDS],
                           uint32_t rank, uint32_t rating, const char16_t* name,
                           const char16_t* tag)
{
    MissionCliTeam* team = MissionmatchTeamOfKind(partyId, TEAM_PARTY_FLAG_GUILD, "guild");
    if (!team)
        return;
    if (!team->guildInfo)
        team->guildInfo = std::make_unique<MissionCliTeamGuild>();
    MissionCliTeamGuild* guild = team->guildInfo.get();
    guild->rank = rank;
    guild->rating = rating;
    // Copied without a null check: emblem must point to MISSION_EMBLEM_WORDS words even for a team
    // without the emblem flag.
    for (unsigned i = 0; i < MISSION_EMBLEM_WORDS; ++i)
        guild->emblem[i] = emblem[i];
    StrCopy(guild->name, name ? name : u"", MISSION_GUILD_NAME_CHARS);
    StrCopy(guild->tag, tag ? tag : u"", MISSION_GUILD_TAG_CHARS);
}

// Replaces the whole line, so setting a timer line again restarts its timer from 0. The texts are
// copied into the line, since the pointers in values belong to the caller.
void MissionCliOnScoreSet(unsigned index, const MissionCliScoreValues& values)
{
    MissionCliScores& scores = MissionCliGetContext()->scores;
    // Setting index 2 in an empty table makes three slots, of which 0 and 1 stay null.
    if (index >= scores.size())
        scores.resize(index + 1);
    auto line = std::make_unique<MissionCliScoreLine>();
    line->flags = values.flags;
    line->value = values.value;
    line->text1 = values.text1 ? values.text1 : u"";
    line->text1Colour = values.text1Colour;
    line->text2 = values.text2 ? values.text2 : u"";
    line->text2Colour = values.text2Colour;
    line->icon = values.icon;
    line->iconColour = values.iconColour;
    if (line->flags & SCORE_FLAG_TIMER) {
        line->flags |= SCORE_FLAG_RUNNING;
        line->timer = TimeGetMs();
    }
    // Stored before the broadcast, so a listener that asks for the line by index finds the new
    // one. The broadcast carries the caller's values, without the running flag added to the stored
    // line.
    scores[index] = std::move(line);
    const MissionCliScoreRec rec = {index, &values};
    MissionCliBroadcast(MISSION_UI_MSG_SCORE_SET, &rec, sizeof(rec));
}

void MissionCliOnScoreRemove(unsigned index)
{
    MissionCliScores& scores = MissionCliGetContext()->scores;
    // The slot is emptied but not erased, because erasing would shift the later lines to other
    // indices. The broadcast goes out even if there was no line.
    if (index < scores.size())
        scores[index].reset();
    const uint32_t rec = index;
    MissionCliBroadcast(MISSION_UI_MSG_SCORE_REMOVE, &rec, sizeof(rec));
}

void MissionCliOnScoreStart(unsigned index)
{
    MissionCliScoreLine* line = MissionmatchScore(index);
    // A line already running is left alone: its timer holds a start time, which the subtraction
    // below would wrongly treat as elapsed time.
    if (!line || !(line->flags & SCORE_FLAG_TIMER) || (line->flags & SCORE_FLAG_RUNNING))
        return;
    // Moves the start back by the time already elapsed, so the timer goes on from where it stood.
    // Stopped at 3500 and started at 20000, it gets the start 16500.
    line->timer = TimeGetMs() - line->timer;
    line->flags |= SCORE_FLAG_RUNNING;
}

void MissionCliOnScoreStop(unsigned index, uint32_t elapsed)
{
    MissionCliScoreLine* line = MissionmatchScore(index);
    const uint32_t running = SCORE_FLAG_TIMER | SCORE_FLAG_RUNNING;
    if (!line || (line->flags & running) != running)
        return;
    // The elapsed time comes from the message and not from the local clock. Timer and flag must
    // change together, as the flag decides how the timer is read.
    line->timer = elapsed;
    line->flags &= ~SCORE_FLAG_RUNNING;
}
