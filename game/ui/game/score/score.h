// The match's score display on the head-up display: the container of up to
// six score boxes the server sets and removes (team scores, counters, a
// running clock) and the score summary line with one text per team.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Box ids the container lays out (the server's score indexes).
const uint32_t SCORE_BOXES = 6;
// The icons of the box icon sheet; 18 and above mean no icon.
const uint32_t SCORE_BOX_ICONS = 18;

// Box children.
enum : uint32_t
{
    SCORE_BOX_CHILD_FLASH = 0,
    SCORE_BOX_CHILD_ICON = 1,
    SCORE_BOX_CHILD_CLOCK = 2,
    SCORE_BOX_CHILD_MAIN = 3,
    SCORE_BOX_CHILD_SECOND = 4,
};

// Container layout flags.
const uint32_t SCORE_BOXES_RIGHT = 0x1; // centre right of the screen's centre
const uint32_t SCORE_BOXES_UPPER = 0x2; // centre above the screen's centre
const uint32_t SCORE_BOXES_TALL = 0x4;  // taller than wide

// Summary children: the two team texts, their flashes, the one-line text.
enum : uint32_t
{
    SCORE_SUMMARY_CHILD_A = 0,
    SCORE_SUMMARY_CHILD_B = 1,
    SCORE_SUMMARY_CHILD_FLASH_A = 2,
    SCORE_SUMMARY_CHILD_FLASH_B = 3,
    SCORE_SUMMARY_CHILD_LINE = 4,
};

// The character client's summary record (UI message 0x10000158 carries it as
// the server sent it): two team colour ids, a spare value, the two coded
// texts.
const unsigned SCORE_SUMMARY_TEXT_CHARS = 128;
struct ScoreSummaryRec
{
    uint32_t id;
    uint32_t colorA;
    uint32_t colorB;
    uint32_t spare;
    char16_t textA[SCORE_SUMMARY_TEXT_CHARS];
    char16_t textB[SCORE_SUMMARY_TEXT_CHARS];
};

// The container's child code in the game view.
const uint32_t SCORE_BOXES_CONTROL = 272;

// Creates the container over the top of the game view on a game map (once).
uint32_t ScoreBoxesCreate(uint32_t view);
// The container ("ScoreBoxes"); create it with no parameter.
const uint32_t SCORE_BOXES_MSG_GET_LAYOUT = 70; // out: uint32_t, the layout flags
int32_t ScoreBoxesProc(const FrameMsgHdr* hdr, void* msg, void* out);
// One box; created by the container with the mission client's score record.
const uint32_t SCORE_BOX_MSG_SET = 70; // msg: const MissionCliScoreRec*, the box's score anew
int32_t ScoreBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The container's layout flags (0 for a frame that is no container).
uint32_t ScoreBoxesGetLayout(uint32_t frameId);
// The summary ("ScoreSummary"); create parameter a ScoreSummaryRec.
const uint32_t SCORE_SUMMARY_MSG_UPDATE = 70; // msg: const ScoreSummaryRec*, the texts shown anew
int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out);
