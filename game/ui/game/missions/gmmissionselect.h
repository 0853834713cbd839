// The mission select dialog: the player picks one mission of a list the
// party window supplies, or leaves it to chance, and one foe option (also
// possibly left to chance). The choice goes to the parent as notification
// 6 with a SelectMissionResult; select stays disabled until an entry is
// chosen.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

struct SelectMissionFoe
{
    uint32_t value;
    uint32_t nameText;
    uint32_t descriptionText;
};

// Create parameter: the record, copied by the window (both lists at least
// one long; mission ids below 877).
struct SelectMissionCreate
{
    const uint32_t* missions;
    unsigned missionCount;
    const SelectMissionFoe* foes;
    unsigned foeCount;
};

// Notification 6's data: the choice.
struct SelectMissionResult
{
    uint32_t mission;
    uint32_t foeValue;
};
const uint32_t SELECT_MISSION_NOTIFY_CHOSEN = 6;

enum : uint32_t
{
    SELECT_MISSION_CHILD_SELECT = 0,
    SELECT_MISSION_CHILD_CANCEL = 1,
    SELECT_MISSION_CHILD_LIST = 2,
    SELECT_MISSION_CHILD_FOES = 3,
};
// Entry codes: the random entry, then the mission ids.
const uint32_t SELECT_MISSION_ENTRY_RANDOM = 0;
// Foe panel children and messages.
enum : uint32_t
{
    SELECT_MISSION_FOE_CHILD_LIST = 0,
    SELECT_MISSION_FOE_CHILD_DESCRIPTION = 1,
    SELECT_MISSION_FOE_CHILD_LABEL = 2,
    SELECT_MISSION_FOE_CHILD_MISSION = 3,
};
const uint32_t SELECT_MISSION_FOE_MSG_GET_VALUE = 70;   // out: uint32_t (draws when random)
const uint32_t SELECT_MISSION_FOE_MSG_SET_MISSION = 71; // msg: the mission id itself

// The random numbers the draws use (the base runtime's by default).
typedef uint32_t (*SelectMissionRandFunc)();
void SelectMissionSetRandom(SelectMissionRandFunc func);

// The entry list (a selectable frame list inside the scrolling view).
uint32_t SelectMissionGetList(uint32_t frame);

int32_t SelectMissionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SelectMissionEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t SelectMissionFoeProc(const FrameMsgHdr* hdr, void* msg, void* out);
