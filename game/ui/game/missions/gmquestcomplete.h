// The quest-complete window: when a quest, a mission or a mission bonus is
// completed it plays an animated trophy chosen by the kind of completion and
// the medal, shows the completion notes at the top and the rewards at the
// bottom, writes them to the chat log, and removes itself when all three
// have ended.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charclitext.h"

#include <cstdint>

// The window takes the character client's completion messages,
// QUEST_COMPLETE_UI_*.

const uint32_t COMPLETION_FLAG_PRIMARY = 1;
const uint32_t COMPLETION_FLAG_SECONDARY = 2;
const uint32_t QUEST_COMPLETE_MEDALS = 4; // 0 none, 1 to 3

// The game view's child.
const uint32_t QUEST_COMPLETE_CHILD = 8;
const uint32_t QUEST_COMPLETE_STYLES = FRAME_STYLE_FILL_PARENT;
const int32_t QUEST_COMPLETE_DEPTH = 6;
// Children and timers of the window.
const uint32_t QUEST_COMPLETE_CHILD_NOTES = 0;
const uint32_t QUEST_COMPLETE_CHILD_REWARDS = 1;
const float QUEST_COMPLETE_TEXT_SECONDS = 7.0f;

// The situation a completion is judged in.
struct QuestCompleteCase
{
    uint32_t msgId;
    uint32_t missionKind; // the current map's game kind
    bool partyMission;    // the party's mission flag
    uint32_t medal;       // 0x10000152
    uint32_t had;         // 0x10000153: completion flags already had
    uint32_t gained;      // 0x10000153: completion flags gained
};
// The trophy of a completion: its model file and sequence key; false (and
// logged) for a combination the window has no trophy for.
bool QuestCompleteChooseModel(const QuestCompleteCase& c, uint32_t* modelFile,
                              uint32_t* sequence);

int32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Creates the window under the view when missing and hands it the message.
void QuestCompleteShow(uint32_t view, uint32_t msgId, void* msg);

// Tests: what the window plays (0 when no model).
struct QuestCompleteState
{
    uint32_t modelFile, sequence;
    bool hasModel, hasLight;
};
bool QuestCompleteGetState(uint32_t frameId, QuestCompleteState* state);
