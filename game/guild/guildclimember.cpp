// The guild client's invitations, the own guild's members with their staged
// update, and the guild's event history.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "game/guild/guildcliint.h"

#include <cstring>

namespace {

// A new record at the most recently freed index, else at the end.
template <class T>
T* GuildmemberTake(GuildCliSparseTable<T>& table, uint32_t* index)
{
    // Slot 0 stays reserved, so a table that has been set up hands out indices from 1. The last
    // index freed is the first one reused, which keeps the table compact.
    if (!table.freed.empty()) {
        *index = table.freed.back();
        table.freed.pop_back();
    } else {
        *index = uint32_t(table.slots.size());
        table.slots.emplace_back();
    }
    // A fresh value-initialised record replaces whatever the slot held, so a reused index carries
    // nothing over from its former owner.
    table.slots[*index] = std::make_unique<T>();
    return table.slots[*index].get();
}

template <class T>
void GuildmemberFree(GuildCliSparseTable<T>& table, uint32_t index)
{
    // The record is destroyed here, so callers copy its index and use its fields beforehand. The
    // index must be live: freeing it twice would list it twice and later give two records the same
    // slot.
    table.slots[index].reset();
    table.freed.push_back(index);
}

template <class T>
T* GuildmemberAt(GuildCliSparseTable<T>& table, uint32_t index)
{
    // Null covers an index past the end as well as an empty slot.
    return index < table.slots.size() ? table.slots[index].get() : nullptr;
}

template <class T>
T* GuildmemberNext(GuildCliSparseTable<T>& table, uint32_t* index)
{
    // Walks the live records from *index and leaves *index just past the one returned, so a caller
    // starts at 0 and repeats until null. With slots {empty, A, empty, B} the calls give A with
    // index 2, B with index 4, then null with index 4.
    for (uint32_t i = *index; i < table.slots.size(); ++i)
        if (table.slots[i]) {
            *index = i + 1;
            return table.slots[i].get();
        }
    *index = uint32_t(table.slots.size());
    return nullptr;
}

template <class T>
uint32_t GuildmemberLive(const GuildCliSparseTable<T>& table)
{
    // Leaves out the reserved slot 0 and the freed ones: 5 slots with 1 freed are 3 live records.
    // Slot 0 must exist, or the unsigned subtraction wraps.
    return uint32_t(table.slots.size() - 1 - table.freed.size());
}

template <class T>
void GuildmemberClear(GuildCliSparseTable<T>& table)
{
    // Shrinking to one slot destroys the records and keeps the reserved slot 0. The freed list has
    // to go too, since its indices now lie past the end.
    table.slots.resize(1);
    table.freed.clear();
}

// Frees a member: the counts fall with the rank it has now.
void GuildmemberFreeMember(GuildCliContext* context, GuildCliMember* member)
{
    // Copied first because the member is gone by the time the broadcast needs its index. The name
    // and the rank are likewise used before the record is freed.
    uint32_t index = member->index;
    context->memberNames.erase(member->name);
    --context->memberCount;
    --context->rankCounts[member->rank];
    GuildmemberFree(context->members, index);
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_REMOVED, &index, {index});
}

GuildCliMember* GuildmemberFind(GuildCliContext* context, const char16_t* name)
{
    // An unknown name gives null, so callers need no separate check of the name index.
    auto found = context->memberNames.find(name);
    return found == context->memberNames.end() ? nullptr
                                               : GuildmemberAt(context->members, found->second);
}

} // namespace

// ---------------------------------------------------------------------------
// Invitations

void GuildCliInviteAdd(const GuildCliKey& key, const char16_t* guildName, const char16_t* tag,
                       const char16_t* inviter, uint32_t valueA, uint32_t valueB, uint32_t kind)
{
    GuildCliContext* context = GuildCliGetContext();
    // Checked before anything is stored, since the kind indexes inviteCounts.
    if (kind >= GUILD_INVITE_KINDS) {
        LOG_AT(1, "Guild: invitation of kind %u dropped", kind);
        return;
    }
    // The limit counts live invitations over all kinds together, and a dropped one takes no slot.
    if (GuildmemberLive(context->invites) >= GUILD_INVITES_MAX) {
        LOG_AT(1, "Guild: more than %u invitations; the new one dropped", GUILD_INVITES_MAX);
        return;
    }
    uint32_t index = 0;
    GuildCliInvitation* invite = GuildmemberTake(context->invites, &index);
    GuildCliCopyText(invite->guildName, GUILD_NAME_CHARS, guildName);
    GuildCliCopyText(invite->tag, GUILD_TAG_CHARS, tag);
    GuildCliCopyText(invite->inviter, GUILD_PLAYER_NAME_CHARS, inviter);
    invite->valueA = valueA;
    invite->valueB = valueB;
    invite->received = TimeGetMs();
    invite->index = index;
    invite->kind = kind;
    invite->key = key;
    ++context->inviteCounts[kind];
    // The data handed out is the address of the invitation pointer, not the record itself as with
    // an added member.
    GuildCliBroadcast(GUILD_UI_MSG_INVITE_ADDED, &invite, {index, kind});
}

namespace {

void GuildmemberFreeInvite(GuildCliContext* context, GuildCliInvitation* invite, bool notify)
{
    // The index and the kind are read while the invitation still exists; the slot is freed before
    // the broadcast, so a listener finds the index already empty.
    uint32_t index = invite->index;
    --context->inviteCounts[invite->kind];
    GuildmemberFree(context->invites, index);
    if (notify)
        GuildCliBroadcast(GUILD_UI_MSG_INVITE_REMOVED, &index, {index});
}

} // namespace

void GuildCliInviteRemove(const GuildCliKey& key, uint32_t kind)
{
    GuildCliContext* context = GuildCliGetContext();
    // Key and kind must both match, because one guild key can appear with different kinds. At most
    // one invitation goes, the first in slot order; without a match nothing is broadcast.
    for (auto& slot : context->invites.slots)
        if (slot && slot->key == key && slot->kind == kind) {
            GuildmemberFreeInvite(context, slot.get(), true);
            return;
        }
}

void GuildCliInviteDropKind(uint32_t kind, bool notify)
{
    GuildCliContext* context = GuildCliGetContext();
    // Freeing inside the loop does not disturb it: a freed slot is emptied in place and the slot
    // vector keeps its size.
    for (auto& slot : context->invites.slots)
        if (slot && slot->kind == kind)
            GuildmemberFreeInvite(context, slot.get(), notify);
}

void GuildCliInvitesClear()
{
    GuildCliContext* context = GuildCliGetContext();
    // Drops everything without a UI message per invitation, so the counts that
    // GuildmemberFreeInvite would have lowered are zeroed by hand.
    GuildmemberClear(context->invites);
    std::memset(context->inviteCounts, 0, sizeof(context->inviteCounts));
}

const GuildCliInvitation* GuildCliGetInvite(uint32_t index)
{
    return GuildmemberAt(GuildCliGetContext()->invites, index);
}

const GuildCliKey* GuildCliGetInviteKey(uint32_t index)
{
    const GuildCliInvitation* invite = GuildCliGetInvite(index);
    // Points into the invitation, so it lasts no longer than that record.
    return invite ? &invite->key : nullptr;
}

uint32_t GuildCliGetInviteCount(uint32_t kind)
{
    // A kind out of range reads as 0 instead of indexing past the counts.
    return kind < GUILD_INVITE_KINDS ? GuildCliGetContext()->inviteCounts[kind] : 0;
}

const GuildCliInvitation* GuildCliNextInvite(uint32_t* index)
{
    // Start with *index at 0; invitations of all kinds come back in slot order.
    return GuildmemberNext(GuildCliGetContext()->invites, index);
}

// ---------------------------------------------------------------------------
// Members

void GuildCliMemberAdd(const char16_t* name, const char16_t* secondName,
                       const char16_t* thirdName, const char16_t* note, uint32_t minutes,
                       uint32_t valueB, uint32_t online, uint32_t rank)
{
    GuildCliContext* context = GuildCliGetContext();
    // Tested before the old record is looked up, so a bad rank leaves an existing member of that
    // name untouched.
    if (rank >= GUILD_RANKS) {
        LOG_AT(1, "Guild: member of rank %u dropped", rank);
        return;
    }
    // A known name is replaced, not updated: listeners get a removal and then an addition. Doing
    // this before the limit check lets a full table still refresh one of its members, and the
    // freed index is the next one taken.
    if (GuildCliMember* old = GuildmemberFind(context, name))
        GuildmemberFreeMember(context, old);
    if (context->memberCount >= GUILD_MEMBERS_MAX) {
        LOG_AT(1, "Guild: more than %u members; the new one dropped", GUILD_MEMBERS_MAX);
        return;
    }
    uint32_t index = 0;
    GuildCliMember* member = GuildmemberTake(context->members, &index);
    GuildCliCopyText(member->name, GUILD_PLAYER_NAME_CHARS, name);
    // An empty second name falls back to the first, so the field shows something. The argument
    // itself must not be null.
    GuildCliCopyText(member->secondName, GUILD_PLAYER_NAME_CHARS,
                     secondName[0] ? secondName : name);
    GuildCliCopyText(member->thirdName, GUILD_PLAYER_NAME_CHARS, thirdName);
    GuildCliCopyText(member->note, GUILD_NOTE_CHARS, note);
    member->minutesOffline = minutes;
    // Stamps when minutesOffline was received, so the two belong together and are renewed together
    // in GuildCliMemberApply.
    member->received = TimeGetMs();
    member->valueB = valueB;
    member->rank = rank;
    member->online = online;
    member->index = index;
    ++context->memberCount;
    ++context->rankCounts[rank];
    // Indexed by the stored copy of the name, the same text that GuildmemberFreeMember later
    // erases by.
    context->memberNames.emplace(member->name, index);
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_ADDED, member, {index, rank, online});
}

void GuildCliMemberRemove(const char16_t* name)
{
    GuildCliContext* context = GuildCliGetContext();
    if (GuildCliMember* member = GuildmemberFind(context, name))
        GuildmemberFreeMember(context, member);
}

GuildCliMemberUpdate* GuildCliMemberStage()
{
    GuildCliContext* context = GuildCliGetContext();
    // The first part to arrive creates the staged record and later parts add to it. It names no
    // member; the name comes with GuildCliMemberApply.
    if (!context->memberUpdate)
        context->memberUpdate = std::make_unique<GuildCliMemberUpdate>();
    return context->memberUpdate.get();
}

void GuildCliMemberApply(const char16_t* name)
{
    GuildCliContext* context = GuildCliGetContext();
    GuildCliMember* member = GuildmemberFind(context, name);
    if (!member)
        return; // the staged parts wait for the next 0x129
    const GuildCliMemberUpdate* update = context->memberUpdate.get();
    if (!update) {
        LOG_AT(1, "Guild: member update without staged parts dropped");
        return;
    }
    // Saves the old time and online state before the minutes part can overwrite them, so listeners
    // can tell a member who just came online from one who already was.
    GuildCliMemberChangeRec rec = {member, member->received, member->online};
    if (update->flags & GUILD_UPDATE_SECOND_NAME)
        GuildCliCopyText(member->secondName, GUILD_PLAYER_NAME_CHARS, update->secondName);
    if (update->flags & GUILD_UPDATE_NOTE)
        GuildCliCopyText(member->note, GUILD_NOTE_CHARS, update->note);
    if (update->flags & GUILD_UPDATE_MINUTES) {
        member->minutesOffline = update->minutes;
        member->online = update->online;
        member->received = TimeGetMs();
    }
    // Going from rank 3 to 4 lowers rankCounts[3] and raises rankCounts[4]. The staged rank
    // indexes the array unchecked here; the 0x12c handler has already refused ranks out of range.
    if (update->flags & GUILD_UPDATE_RANK) {
        // The per-rank counts follow the member's rank.
        --context->rankCounts[member->rank];
        member->rank = update->rank;
        ++context->rankCounts[member->rank];
    }
    // Dropped once applied, so its flags cannot leak into the next member's update.
    context->memberUpdate.reset();
    GuildCliBroadcast(GUILD_UI_MSG_MEMBER_CHANGED, &rec,
                      {member->index, member->rank, member->online, rec.previousOnline});
}

void GuildCliMembersClear()
{
    GuildCliContext* context = GuildCliGetContext();
    // The table, the name index, the counts and the staged update describe the same members and
    // are emptied together, without a removal message for each member.
    GuildmemberClear(context->members);
    context->memberNames.clear();
    context->memberCount = 0;
    std::memset(context->rankCounts, 0, sizeof(context->rankCounts));
    context->memberUpdate.reset();
}

const GuildCliMember* GuildCliGetMember(uint32_t index)
{
    // Takes the index carried by the member messages; null once that member is freed.
    return GuildmemberAt(GuildCliGetContext()->members, index);
}

const GuildCliMember* GuildCliNextMember(uint32_t* index)
{
    return GuildmemberNext(GuildCliGetContext()->members, index);
}

uint32_t GuildCliGetMemberCount()
{
    return GuildCliGetContext()->memberCount;
}

uint32_t GuildCliGetOfficerCount()
{
    const GuildCliContext* context = GuildCliGetContext();
    uint32_t count = 0;
    // Sums the counts from GUILD_RANK_OFFICER up to the highest rank, so higher ranks count as
    // officers too.
    for (uint32_t rank = GUILD_RANK_OFFICER; rank < GUILD_RANKS; ++rank)
        count += context->rankCounts[rank];
    return count;
}

uint32_t GuildCliGetRankCount(uint32_t rank)
{
    return rank < GUILD_RANKS ? GuildCliGetContext()->rankCounts[rank] : 0;
}

// ---------------------------------------------------------------------------
// Events

void GuildCliEventAdd(uint32_t value, const char16_t* text)
{
    GuildCliContext* context = GuildCliGetContext();
    // A full history keeps its old events and refuses the new one; there is no wrap-around.
    if (context->events.size() >= GUILD_EVENTS_MAX) {
        LOG_AT(1, "Guild: more than %u events; the new one dropped", GUILD_EVENTS_MAX);
        return;
    }
    GuildCliEvent& event = context->events.emplace_back();
    event.value = value;
    GuildCliCopyText(event.text, GUILD_EVENT_TEXT_CHARS, text);
    // Equals the position in the history, which stays true because events are dropped only all at
    // once. GuildCliGetEvent looks them up by it.
    event.index = uint32_t(context->events.size() - 1);
    GuildCliBroadcast(GUILD_UI_MSG_EVENT, &event, {event.index, value});
}

void GuildCliEventsClear()
{
    GuildCliGetContext()->events.clear();
}

const GuildCliEvent* GuildCliGetEvent(uint32_t index)
{
    const GuildCliContext* context = GuildCliGetContext();
    return index < context->events.size() ? &context->events[index] : nullptr;
}
