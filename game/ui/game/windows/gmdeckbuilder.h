// The deck builder: the window in which the player builds the skill bar of
// the controlled character or of one of its heroes. It shows the agent's
// attributes, lets the player pick the secondary profession, and shows
// either the eight bar skills with their descriptions or the skill bar with
// a list of the skills the agent may use. In PvP maps only the skills show.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/cli/charcliapi.h"

#include <cstdint>
#include <vector>

// Children of the window.
enum : uint32_t
{
    DECK_BUILDER_CHILD_ATTRIBS = 0,
    DECK_BUILDER_CHILD_PROFESSIONS = 1,
    DECK_BUILDER_CHILD_DECORATION = 2,
    DECK_BUILDER_CHILD_LABEL = 3,
    DECK_BUILDER_CHILD_ROSTER = 4,
    DECK_BUILDER_CHILD_DECK = 5,
    DECK_BUILDER_CHILD_STORAGE = 6,
};
// Children of the skill panel.
enum : uint32_t
{
    DECK_PANEL_CHILD_TOGGLE = 0,
    DECK_PANEL_CHILD_VIEW = 1,
    DECK_PANEL_CHILD_SKILL_BAR = 2,
    DECK_PANEL_CHILD_SKILL_LIST = 3,
    DECK_PANEL_CHILD_NOTE = 4,
    DECK_PANEL_CHILD_QUIET = 5,
};
// Children of the description view: the texts of bar slots 0 to 7.
const uint32_t DECK_DESCRIPTIONS_CHILD_TEXT_FIRST = 8;

// Control message of the window and its panels: the agent to show (msg:
// the agent id as a value).
const uint32_t DECK_BUILDER_MSG_SET_AGENT = 70;
// UI messages: the agent shown (0 when the window goes), the question for
// it (out: uint32_t); the character client's seed of a sealed deck assigned
// is DECK_BUILDER_UI_MSG_SEALED_ASSIGNED.
const uint32_t DECK_BUILDER_UI_MSG_AGENT = 0x1000018B;
const uint32_t DECK_BUILDER_UI_MSG_QUERY_AGENT = 0x1000018C;

// Preferences.
const unsigned DECK_BUILDER_PREF_ATTRIBS_OPEN = 11;
const unsigned DECK_BUILDER_PREF_LIST_MODE = 12;
const unsigned DECK_BUILDER_PREF_CONCISE = 50;
const unsigned DECK_BUILDER_PREF_SEALED_SEED = 34;
const unsigned DECK_BUILDER_PREF_SEALED_SIZE = 35;
const unsigned DECK_BUILDER_PREF_SEALED_FLAG_FIRST = 73;

// A sealed deck: seed 0 is none.
const unsigned DECK_BUILDER_SEALED_FLAGS = 5;
struct DeckBuilderSealed
{
    uint32_t seed;
    uint32_t size;
    uint32_t flags[DECK_BUILDER_SEALED_FLAGS];
    uint32_t showAll;
};
// A pool of at most this many skills lists every skill when all are asked for.
const unsigned DECK_BUILDER_SHOW_ALL_MAX = 1000;

// Whether a skill of a sealed pool of poolCount skills is listed.
bool DeckBuilderSealedShows(uint32_t skill, unsigned poolCount, bool showAll, uint32_t primary,
                            uint32_t secondary);
// The skill as the current map lists it: its PvP version where the map asks
// for those.
uint32_t DeckBuilderListedSkill(uint32_t skill);
// The skills the list offers the agent, in order, a skill once per copy.
// Empty for an agent that is neither the controlled character nor a hero.
std::vector<uint32_t> DeckBuilderGetSkills(uint32_t agent, const DeckBuilderSealed& sealed);
// The secondary professions offered, in order; the agent's own first when
// it is set. An agent whose two professions are the same gets it once.
std::vector<uint32_t> DeckBuilderGetProfessions(uint32_t agent);
// The game-UI context's slot that keeps the agent's list position: the
// controlled character, or one of its first seven heroes; null for others.
uint32_t* DeckBuilderGetStateSlot(uint32_t agent);

// Create parameter: const uint32_t* agent, or null.
int32_t DeckBuilderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DeckBuilderAttribPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DeckBuilderDeckPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t DeckBuilderDescriptionsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The mode toggle: a game check button drawn with one of four images.
int32_t DeckBuilderToggleProc(const FrameMsgHdr* hdr, void* msg, void* out);
