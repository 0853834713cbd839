/*
 * Keeps the client's table of party search listings, a vector indexed by listing id with null
 * slots for ids not in use. The PartySearchOn functions change this state and tell the UI by
 * broadcast; the PartyCli functions read it or send a message to the server and leave the table as
 * it is. Two bit sets, also indexed by listing id, record asks from and to the own listing, and an
 * own id of 0 means there is none. All of them share the one PartySearch inside the party client's
 * context.
 */
#include "game/party/partysearch.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/party/partycliint.h"
#include "game/party/partymsg.h"

namespace {

PartySearch* PartySearchGet()
{
    return &PartyCliGetContext()->search;
}

PartySearchListing* PartySearchFind(uint32_t id)
{
    const std::vector<PartySearchListing*>& listings = PartySearchGet()->listings;
    return id < listings.size() ? listings[id] : nullptr;
}

bool PartySearchBit(const std::vector<bool>& bits, uint32_t id)
{
    return id < bits.size() && bits[id];
}

void PartySearchSetBit(std::vector<bool>* bits, uint32_t id, bool on)
{
    if (bits->size() <= id) {
        // A bit past the end already reads as false, so clearing it needs no growth.
        if (!on)
            return;
        bits->resize(id + 1);
    }
    (*bits)[id] = on;
}

void PartySearchBroadcastChange(const PartySearchListing* listing, uint32_t mask)
{
    const PartySearchChangeRec rec{listing, mask};
    PartyCliBroadcast(PARTY_UI_MSG_LISTING_CHANGE, &rec, sizeof(rec));
}

} // namespace

void PartySearch::Clear()
{
    for (PartySearchListing*& listing : listings) {
        MEM_DELETE(listing);
        listing = nullptr;
    }
    listings.clear();
}

uint32_t PartyCliGetSearchId()
{
    return PartySearchGet()->ownId;
}

const PartySearchListing* PartyCliGetListing(uint32_t id)
{
    return PartySearchFind(id);
}

const PartySearchListing* PartyCliEnumListings(unsigned* index)
{
    const std::vector<PartySearchListing*>& listings = PartySearchGet()->listings;
    while (*index < listings.size()) {
        // The index advances before the null test, so empty slots are skipped and the next call
        // starts behind the returned listing. With slots {null, A, null, B} and index 0, the first
        // call returns A and leaves 2, the second returns B and leaves 4.
        const PartySearchListing* listing = listings[(*index)++];
        if (listing)
            return listing;
    }
    return nullptr;
}

bool PartyCliListingIsAsked(uint32_t id)
{
    return PartySearchBit(PartySearchGet()->asked, id);
}

bool PartyCliListingIsAsking(uint32_t id)
{
    return PartySearchBit(PartySearchGet()->asking, id);
}

bool PartyCliListingRequest(uint32_t id)
{
    if (!PartySearchFind(id))
        return false;
    PartyMsgSendListingRequest(id);
    return true;
}

bool PartyCliListingAnswer(uint32_t id)
{
    if (!PartySearchFind(id))
        return false;
    PartyMsgSendListingAnswer(id);
    return true;
}

bool PartyCliListingPost(uint32_t value)
{
    if (!PartySearchGet()->ownId)
        return false;
    PartyMsgSendListingPost(value);
    return true;
}

void PartySearchOnListing(const PartySearchListing& listing)
{
    std::vector<PartySearchListing*>& listings = PartySearchGet()->listings;
    if (listings.size() <= listing.id)
        listings.resize(listing.id + 1);
    PartySearchListing*& slot = listings[listing.id];
    // A known id is overwritten in place, so pointers to its listing stay valid until it is
    // removed; only a new id allocates.
    const bool added = !slot;
    if (added)
        slot = MEM_NEW(PartySearchListing);
    *slot = listing;
    if (added)
        PartyCliBroadcast(PARTY_UI_MSG_LISTING_ADD, slot, sizeof(*slot));
    else
        PartySearchBroadcastChange(slot, PARTY_LISTING_CHANGE_ALL);
}

void PartySearchOnOwnListing(uint32_t id)
{
    PartySearch* search = PartySearchGet();
    search->ownId = id;
    // Both sets describe asks from and to the previous own listing, so they are emptied even when
    // the new id is 0.
    search->asked.clear();
    search->asking.clear();
    PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_OWN, id);
}

void PartySearchOnListingRemove(uint32_t id)
{
    PartySearch* search = PartySearchGet();
    PartySearchListing* listing = PartySearchFind(id);
    if (!listing) {
        LOG_AT(1, "Party: removal of unknown listing %u dropped", id);
        return;
    }
    // UNASK goes out while the listing can still be looked up; REMOVE follows once the slot is
    // null.
    if (PartySearchBit(search->asked, id) || PartySearchBit(search->asking, id)) {
        PartySearchSetBit(&search->asked, id, false);
        PartySearchSetBit(&search->asking, id, false);
        PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_UNASK, id);
    }
    MEM_DELETE(listing);
    search->listings[id] = nullptr;
    PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_REMOVE, id);
}

void PartySearchOnListingValues(uint32_t id, uint32_t d, uint32_t e)
{
    PartySearchListing* listing = PartySearchFind(id);
    if (!listing)
        return;
    listing->valueD = d;
    listing->valueE = e;
    PartySearchBroadcastChange(listing, PARTY_LISTING_CHANGE_VALUES);
}

void PartySearchOnListingCounts(uint32_t id, uint32_t a, uint32_t b)
{
    PartySearchListing* listing = PartySearchFind(id);
    if (!listing)
        return;
    uint32_t mask = 0;
    if (listing->countA != a)
        mask |= PARTY_LISTING_CHANGE_COUNT_A;
    if (listing->countB != b)
        mask |= PARTY_LISTING_CHANGE_COUNT_B;
    listing->countA = a;
    listing->countB = b;
    // A mask of 0 equals PARTY_LISTING_CHANGE_ALL and would announce a full change, so unchanged
    // counts send nothing. Counts going from 3 and 4 to 3 and 5 send mask 2.
    if (mask)
        PartySearchBroadcastChange(listing, mask);
}

void PartySearchOnAsk(uint32_t from, uint32_t to)
{
    PartySearch* search = PartySearchGet();
    if (!PartySearchFind(from) || !PartySearchFind(to))
        return;
    // Without the test of ownId, a listing with id 0 would pass for the own one. Asks between two
    // other listings change nothing.
    if (search->ownId && from == search->ownId) {
        PartySearchSetBit(&search->asked, to, true);
        PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_ASKED, to);
    } else if (search->ownId && to == search->ownId) {
        PartySearchSetBit(&search->asking, from, true);
        const PartySearchPairRec rec{from, to};
        PartyCliBroadcast(PARTY_UI_MSG_LISTING_ASKING, &rec, sizeof(rec));
    }
}

void PartySearchOnUnask(uint32_t from, uint32_t to)
{
    PartySearch* search = PartySearchGet();
    if (!PartySearchFind(from) || !PartySearchFind(to))
        return;
    if (search->ownId && from == search->ownId) {
        PartySearchSetBit(&search->asked, to, false);
        PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_UNASK, to);
    } else if (search->ownId && to == search->ownId) {
        PartySearchSetBit(&search->asking, from, false);
        PartyCliBroadcastValue(PARTY_UI_MSG_LISTING_UNASK, from);
    }
}
