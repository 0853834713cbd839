// Feat lists: server-kept lists of notable results, grouped by a 16-bit
// category and an 8-bit sub-key. The server sends a group's entries one
// message each (0x191) and then closes the group (0x192); a closed group is
// kept for a minute, so that asking for it again within that time answers
// from the cache. The table is the mission client context's member `feats`;
// everything runs on the client context's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

const unsigned MISSION_FEAT_NAMES = 8;
const unsigned MISSION_FEAT_TEXT_CHARS = 64; // text[64] of message 0x191
const unsigned MISSION_FEAT_NAME_CHARS = 20; // text[20] of each name
// A closed group answers requests from the cache for this long.
const uint32_t MISSION_FEAT_CACHE_MS = 60000;
// At most this many groups are kept; entries of further groups are dropped.
const unsigned MISSION_FEAT_GROUPS_MAX = 1024;

// UI message: a group is complete and may be read {category, sub-key}.
const uint32_t MISSION_UI_MSG_FEAT_GROUP_COMPLETE = 0x10000084;

// One entry of a group, as the UI reads it.
struct MissionCliFeatEntry
{
    uint32_t category = 0;
    uint32_t value = 0; // 8-bit
    uint32_t subKey = 0;
    uint32_t index = 0; // place in the list, 0 = first
    uint32_t score = 0;
    const char16_t* text = nullptr;                 // into buffer
    uint32_t nameCount = 0;                         // 0..8
    const char16_t* names[MISSION_FEAT_NAMES] = {}; // into buffer; null beyond nameCount
    std::vector<char16_t> buffer;                   // the text and the names, each zero-terminated
};

struct MissionCliFeatGroup
{
    uint32_t key = 0; // (category << 16) | sub-key
    uint32_t category = 0;
    uint32_t subKey = 0;
    std::vector<std::unique_ptr<MissionCliFeatEntry>> entries; // by index; empty slots null
    uint32_t completeTime = 0; // TimeGetMs of the last close; 0 never
    uint32_t complete = 0;     // 1 after the close, 0 once a new entry arrives
};

// The feat table of the mission client context.
struct MissionCliFeats
{
    std::unordered_map<uint32_t, std::unique_ptr<MissionCliFeatGroup>> groups;
};

// Frees every group with its entries (the disconnect reset).
void MissionCliFeatsReset(MissionCliFeats* feats);

// 0x191: an entry. text and names are zero-terminated (cut to their field
// widths); nameCount above 8 is taken as 8.
void MissionCliFeatOnEntry(MissionCliFeats* feats, uint32_t category, uint32_t value,
                           uint32_t subKey, uint32_t index, uint32_t score, const char16_t* text,
                           unsigned nameCount, const char16_t* const* names);
// 0x192: the group is closed; broadcasts MISSION_UI_MSG_FEAT_GROUP_COMPLETE.
void MissionCliFeatOnClosed(MissionCliFeats* feats, uint32_t category, uint32_t subKey);

// Asks for a group: answers from the cache while the group closed less than
// a minute ago, otherwise sends 0x8b {category, sub-key}.
void MissionCliFeatRequest(MissionCliFeats* feats, uint32_t category, uint32_t subKey);
// The entry, or null when the group or the index does not exist.
const MissionCliFeatEntry* MissionCliFeatGetEntry(const MissionCliFeats* feats, uint32_t category,
                                                  uint32_t subKey, uint32_t index);

// Where the table lives: the mission client sets a procedure that answers
// its context's member; without one a table of the thread is used. The
// forms without a table work on that one (the UI's calls).
void MissionCliFeatSetLocator(MissionCliFeats* (*locator)());
MissionCliFeats* MissionCliFeatGet();
void MissionCliFeatRequest(uint32_t category, uint32_t subKey);
const MissionCliFeatEntry* MissionCliFeatGetEntry(uint32_t category, uint32_t subKey,
                                                  uint32_t index);
