// What the game server shows on the HUD without logic of the client's own:
// the mission clock, up to 32 progress bars, free server texts (a chat line
// or a text box) and the match notices worded for the player's team, the
// other team or an observer. Kept in the mission context; everything runs on
// the thread of the client's event context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

const unsigned MISSION_PROGRESS_BARS = 32;
// The server text buffer keeps at most this many units; the rest is dropped.
const unsigned MISSION_TEXT_BUFFER_MAX = 4096;

const uint32_t MISSION_CLOCK_RUNNING = 0x4;

// UI messages.
const uint32_t MISSION_UI_MSG_CLOCK_REMOVED = 0x10000091; // none
const uint32_t MISSION_UI_MSG_CLOCK = 0x10000092;         // MissionCliClockRec
const uint32_t MISSION_UI_MSG_BAR_ADDED = 0x100000ac;     // {bar id}
const uint32_t MISSION_UI_MSG_BAR_REMOVING = 0x100000ad;  // {bar id}
const uint32_t MISSION_UI_MSG_BAR_CHANGED = 0x100000ae;   // {bar id}
const uint32_t MISSION_UI_MSG_CHAT_LINE = 0x10000029;     // MissionCliChatLineRec
const uint32_t MISSION_UI_MSG_TEXT_BOX = 0x100000a0;      // {const char16_t*}

const uint32_t MISSION_COLOUR_GREEN = 0xff00ff00;
const uint32_t MISSION_COLOUR_RED = 0xffff0000;
const uint32_t MISSION_COLOUR_WHITE = 0xffffffff;

struct MissionCliClock
{
    uint32_t duration = 0; // of a countdown; 0 counts up
    uint32_t time = 0;     // running: when it stood at 0; stopped: the elapsed ms
    uint32_t flags = 0;    // bits 0, 1: display flags; MISSION_CLOCK_RUNNING
    std::u16string caption;
};

struct MissionCliProgressBar
{
    int32_t style = 0;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    std::u16string title; // empty: none
    std::u16string subtitle;
    uint32_t id = 0;
    float rate = 0.0f;     // change of position per second
    float position = 0.0f; // 0.0..1.0
};

struct MissionCliHudState
{
    std::unique_ptr<MissionCliClock> clock;
    std::unique_ptr<MissionCliProgressBar> progressBars[MISSION_PROGRESS_BARS];
    std::vector<uint32_t> barList; // ids in creation order
    std::u16string textBuffer;
};

struct MissionCliClockRec
{
    uint32_t flag0;
    uint32_t flag1;
    const char16_t* caption;
};

struct MissionCliChatLineRec
{
    const char16_t* text;
    const char16_t* text2; // or null
    uint32_t zero;
    float minusOne;
    uint32_t colour;
};

// What MissionCliGetProgressBar answers (the captions stay the bar's; null
// when it has none).
struct MissionCliProgressBarRec
{
    uint32_t id;
    const char16_t* title;
    const char16_t* subtitle;
    int32_t style;
    float rate;
    float position;
    uint32_t valueA;
    uint32_t valueB;
};

// What the notices ask of the party client; installed by it (tests install
// their own). Without them the player has no party and is not busy.
struct MissionCliPartyQueries
{
    uint32_t (*playerPartyId)();
    bool (*isBusy)();
    bool (*hasGameState)();
    bool (*isLeader)();
};
void MissionCliSetPartyQueries(const MissionCliPartyQueries* queries);
const MissionCliPartyQueries* MissionCliGetPartyQueries();

// The disconnect reset: the clock (without a UI message), bars and buffer go.
void MissionCliHudReset();

// False and 0 without a clock; otherwise the shown milliseconds.
bool MissionCliGetClock(uint32_t* ms);
bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBarRec* out);
// Called by the game view once per frame with the elapsed seconds.
void MissionCliAdvanceProgress(float seconds);

// The messages (their handlers take the decoded fields). Bar ids of 32 or
// more, a create on a taken id and changes of a missing bar are dropped
// with a log line.
void MissionCliOnClockStart(const char16_t* caption, uint32_t flags, uint32_t elapsed,
                            uint32_t duration);
void MissionCliOnClockRemove();
void MissionCliOnClockCorrect(uint32_t elapsed);
void MissionCliOnClockStop(uint32_t elapsed);
void MissionCliOnClockCaption(const char16_t* caption, uint32_t flag);
void MissionCliOnBarCreate(uint32_t id, const char16_t* title, const char16_t* subtitle,
                           uint32_t style, float rate, float position, uint32_t valueA,
                           uint32_t valueB);
void MissionCliOnBarRemove(uint32_t id);
void MissionCliOnBarUpdate(uint32_t id, uint32_t style, float rate, float position, uint32_t valueA,
                           uint32_t valueB);
void MissionCliOnBarCaptions(uint32_t id, const char16_t* title, const char16_t* subtitle);
void MissionCliOnServerText(const char16_t* text);
void MissionCliOnServerTextChat(uint32_t green);
void MissionCliOnServerTextBox();
void MissionCliOnMatchNotice(uint32_t kind, uint32_t teamToken);
