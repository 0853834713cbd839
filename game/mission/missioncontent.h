// Mission content versions and manifests. The game server tells the client
// the content version of missions (0x19e); the client asks for the manifest
// of each one that is out of date (0x91), receives it in two phases of
// compact id lists (0x197, 0x195: composite ids, then file ids), hands the
// files to the downloader on the manifest's completion (0x196) and, when
// the download ends, records the mission's version and asks for the next.
// At the end it sends the mask of the missions whose content is current
// (0x90). The versions and the mask survive restarts in archive file 5 (a
// chunk file) and are cleared when the game language changes.
//
// The state lives in the mission client context (its members `download`,
// `missionValues` and `skillFileIds`, here one record); everything runs on
// the client context's thread.
#pragma once

#include "game/const/const.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <unordered_set>
#include <vector>

const uint32_t MANIFEST_PHASE_NONE = 2;
const uint32_t MANIFEST_TYPES = 4; // also: no manifest in progress
const unsigned MISSION_MASK_BYTES = 112;
// Archive file of the stored versions and mask.
const uint32_t MISSION_VALUES_FILE_ID = 5;
// A manifest phase holds at most this many bytes; a longer one is dropped.
const unsigned MANIFEST_PHASE_MAX_BYTES = 4u << 20;
// The stored mask is cleared when it is older than this (100 ns units).
const uint64_t MISSION_VALUES_MAX_AGE = 864000000000ull;

// missionValues.flags
const uint32_t MISSION_VALUES_DIRTY = 0x2;
const uint32_t MISSION_VALUES_LOADED = 0x4;

// UI message: skill icon files that arrived with a game map's content
// {uint32 count, const uint32_t* ids}.
const uint32_t MISSION_UI_MSG_SKILL_ICONS = 0x10000111;

// The manifest being received and downloaded.
struct MissionCliDownload
{
    std::vector<uint8_t> phaseData[2];
    uint32_t value = 0;
    uint32_t missionId = MISSIONS;
    uint32_t phase = MANIFEST_PHASE_NONE;
    bool overrun = false;         // a phase passed MANIFEST_PHASE_MAX_BYTES: drop the manifest
    std::deque<uint32_t> pending; // missions whose manifest is still to be asked for, each once
    std::vector<uint32_t> skillIcons;
    uint32_t type = MANIFEST_TYPES;
};

// The last completed content version of each mission and the mask.
struct MissionCliMissionValues
{
    uint32_t values[MISSIONS] = {};
    uint32_t flags = MISSION_VALUES_DIRTY;
    uint64_t time = 0;
    uint8_t mask[MISSION_MASK_BYTES] = {};
};

// The content state of the mission client context.
struct MissionCliContent
{
    MissionCliDownload download;
    MissionCliMissionValues missionValues;
    std::unordered_set<uint32_t> skillFileIds; // icon files of every skill
};

// Where the content state lives: the mission client sets a procedure that
// answers its context's record; without one a record of the thread is used.
void MissionCliContentSetLocator(MissionCliContent* (*locator)());
MissionCliContent* MissionCliContentGet();

// Sends a message of the content and feat requests on the game connection
// (MsgConnSendArgs' form: the id, then the fields); nothing without one.
void MissionCliContentSend(std::initializer_list<uintptr_t> args);
// Where those messages go instead (tests); null: the game connection.
typedef void (*MissionCliContentSendProc)(const uintptr_t* args, unsigned count);
void MissionCliContentSetSendProc(MissionCliContentSendProc proc);

// Decodes a compact id list: a 16-bit count (only a size hint; 0: empty),
// the first id as 32 bits, then one step per further id (a byte c below 254
// adds c + 1; 254 and a 16-bit d add d + 255; 255 and a 32-bit d add d).
// False, with out left as it was, when the bytes are too short for the
// count word, the first id or any step; never reads past bytes.
bool MissionCliDecodeIdList(const uint8_t* data, size_t bytes, std::vector<uint32_t>* out);

// 0x197: a manifest phase begins (0 composite ids, 1 file ids).
void MissionCliOnManifestPhase(uint32_t phase);
// 0x195: bytes of the current phase.
void MissionCliOnManifestData(unsigned bytes, const void* data);
// 0x196: the manifest is complete; its files are requested.
void MissionCliOnManifestComplete(uint32_t type, uint32_t missionId, uint32_t value);
// 0x19e: the current content versions, count pairs {mission id, value}.
void MissionCliOnMissionVersions(unsigned count, const uint32_t (*items)[2]);

// Sends 0x91 for the oldest pending mission, or 0x90 with the mask.
void MissionCliRequestNextManifest();
// The disconnect reset: stops a manifest in progress, saves the record and
// forgets it until it is needed again.
void MissionCliStopDownload();
// Fills the skill icon file-id set once (on the first successful connect).
void MissionCliBuildSkillFileIds();
// The game's text and audio language changed: tells the server when
// connected, and clears the mask (localized content differs).
void MissionCliSetLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);

// The stored record: loaded on first need, saved when dirty.
void MissionCliMissionValuesLoad(MissionCliMissionValues* values);
void MissionCliMissionValuesSave(MissionCliMissionValues* values);
// Whether mission m's content is current (its mask bit).
bool MissionCliMissionIsCurrent(const MissionCliMissionValues* values, uint32_t missionId);
