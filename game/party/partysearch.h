// Party search: the listings the server publishes for the party search
// window (one per party looking for members), the local player's own
// listing, and which listings the own listing asked to join or was asked
// by. It lives inside the party client's context.
#pragma once

#include <cstdint>
#include <vector>

// UI messages of party search.
const uint32_t PARTY_UI_MSG_LISTING_ADD = 0x10000131;    // PartySearchListing*
const uint32_t PARTY_UI_MSG_LISTING_OWN = 0x10000132;    // uint32 id
const uint32_t PARTY_UI_MSG_LISTING_REMOVE = 0x10000133; // uint32 id
const uint32_t PARTY_UI_MSG_LISTING_CHANGE = 0x10000134; // PartySearchChangeRec
const uint32_t PARTY_UI_MSG_LISTING_ASKING = 0x10000135; // PartySearchPairRec {from, to}
const uint32_t PARTY_UI_MSG_LISTING_UNASK = 0x10000136;  // uint32 id
const uint32_t PARTY_UI_MSG_LISTING_ASKED = 0x10000137;  // uint32 id

// Change masks of PARTY_UI_MSG_LISTING_CHANGE.
const uint32_t PARTY_LISTING_CHANGE_ALL = 0;
const uint32_t PARTY_LISTING_CHANGE_VALUES = 1;
const uint32_t PARTY_LISTING_CHANGE_COUNT_B = 2;
const uint32_t PARTY_LISTING_CHANGE_COUNT_A = 4;

const unsigned PARTY_LISTING_NAME_CHARS = 32;
const unsigned PARTY_LISTING_TEXT_CHARS = 20;

struct PartySearchListing
{
    uint32_t id;
    uint32_t countA;
    uint32_t countB;
    uint32_t kind;
    uint32_t valueC;
    uint32_t valueD;
    uint32_t valueE;
    char16_t name[PARTY_LISTING_NAME_CHARS];
    char16_t text[PARTY_LISTING_TEXT_CHARS];
    uint32_t valueF;
    uint32_t valueG;
    uint32_t valueH;
    uint32_t valueI;
};

struct PartySearchChangeRec
{
    const PartySearchListing* listing;
    uint32_t mask;
};

struct PartySearchPairRec
{
    uint32_t from;
    uint32_t to;
};

struct PartySearch
{
    uint32_t ownId = 0;
    std::vector<bool> asked;                   // bit n: the own listing asked listing n
    std::vector<bool> asking;                  // bit n: listing n asked the own listing
    std::vector<PartySearchListing*> listings; // by id; null slots

    // Deletes every listing; keeps the own id and both bit sets.
    void Clear();
    ~PartySearch() { Clear(); }
};

uint32_t PartyCliGetSearchId();
const PartySearchListing* PartyCliGetListing(uint32_t id);
// The next listing from *index on; *index moves past it; null at the end.
const PartySearchListing* PartyCliEnumListings(unsigned* index);
bool PartyCliListingIsAsked(uint32_t id);
bool PartyCliListingIsAsking(uint32_t id);
bool PartyCliListingRequest(uint32_t id);
bool PartyCliListingAnswer(uint32_t id);
bool PartyCliListingPost(uint32_t value);
