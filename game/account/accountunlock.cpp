/*
 * Applies decoded account records to the flag bits, skill bits and PvP unlock sets in the account
 * context, then broadcasts UI messages about the changes. A PvP set keeps its words in one shared
 * pool, which its entries address by start and count. Staged records gather in a second set until
 * a commit sorts it, drops duplicates and moves it over the live one, while single set and remove
 * records edit the live set directly. Lookups bisect the live entries, so every edit there has to
 * keep them sorted by id.
 */
#include "game/account/accountunlock.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/account/accountcliint.h"
#include "game/const/const.h"
#include "game/const/constitem.h"
#include "game/item/itemname.h"

#include <algorithm>
#include <cstring>

namespace {

// Decoded records: the id word, then the fields widened to 32 bits.
const uint32_t* AcUnlockFields(const void* record)
{
    return static_cast<const uint32_t*>(record) + 1;
}

// The index of the id's entry, or where it belongs.
unsigned AcUnlockFind(const TArray<AccountCliUnlockEntry>& entries, uint32_t id)
{
    // Needs entries sorted by id, which staging does not guarantee before the commit. With ids 3,
    // 7, 9, looking up 7 gives 1, 8 gives 2 and 10 gives 3, which equals the count; callers
    // therefore check the bound before they compare the id.
    const AccountCliUnlockEntry* first = entries.Ptr();
    const AccountCliUnlockEntry* at = std::lower_bound(
        first, first + entries.Count(), id,
        [](const AccountCliUnlockEntry& entry, uint32_t key) { return entry.id < key; });
    return unsigned(at - first);
}

const AccountCliUnlockEntry* AcUnlockEntry(const AccountCliPvpSetData& set, uint32_t id)
{
    const unsigned at = AcUnlockFind(set.entries, id);
    return at < set.entries.Count() && set.entries[at].id == id ? &set.entries[at] : nullptr;
}

void AcUnlockReplaceBits(CBitArray* bits, unsigned count, const uint32_t* words)
{
    // Append adds to what is there, so the old bits must go first for this to be a replacement
    // rather than an extension.
    bits->Clear();
    bits->Append(words, count);
    BitArrayTrim(bits);
}

// Copies the referenced words of the entries into a fresh pool, in entry
// order.
void AcUnlockCompact(AccountCliPvpSetData* set)
{
    TArray<uint32_t> pool;
    for (unsigned i = 0; i < set->entries.Count(); ++i) {
        AccountCliUnlockEntry& entry = set->entries[i];
        // The new start is taken before the append, and the old one is overwritten only after the
        // copy has used it. Word pointers obtained from the old pool do not survive this function.
        const uint32_t start = pool.Count();
        pool.Append(set->pool.Ptr() + entry.start, entry.count);
        entry.start = start;
    }
    set->pool = std::move(pool);
}

// Compacts when the unreferenced words outgrow the referenced ones.
void AcUnlockCompactIfWasteful(AccountCliPvpSetData* set)
{
    unsigned used = 0;
    for (unsigned i = 0; i < set->entries.Count(); ++i)
        used += set->entries[i].count;
    // With 10 words in the pool and 4 referenced, 6 exceeds 4 and the pool is compacted; with 5
    // referenced it is left alone. The subtraction cannot wrap as long as no two entries share
    // pool words.
    if (set->pool.Count() - used > used)
        AcUnlockCompact(set);
}

// Gives an entry of the set new words: in place when the count is the same,
// else at the pool's end.
void AcUnlockSetWords(AccountCliPvpSetData* set, AccountCliUnlockEntry* entry,
                      const uint32_t* words, uint32_t count)
{
    if (entry->count == count) {
        // Zero words need no copy, and the pool may have no storage to point into.
        if (count)
            std::memcpy(set->pool.Ptr() + entry->start, words, count * 4);
        return;
    }
    *entry = {entry->id, set->pool.Count(), count};
    // The entry already holds the pool's size from before this append, which is where the words
    // land. Its former words stay behind unreferenced until compaction.
    set->pool.Append(words, count);
    AcUnlockCompactIfWasteful(set);
}

bool AcUnlockIdValid(uint32_t id, const char* what)
{
    // The id later selects a table row, so the handlers test it before touching any set. A dropped
    // record still makes the handler return 1.
    if (id < ITEM_PVP_UNLOCK_COUNT)
        return true;
    LOG_AT(2, "Account: %s for unlock %u out of range dropped", what, id);
    return false;
}

bool AcUnlockSkillValid(uint32_t skill, const char* what)
{
    if (skill < SKILLS)
        return true;
    LOG_AT(2, "Account: %s for skill %u out of range dropped", what, skill);
    return false;
}

} // namespace

AccountCliUnlocks* AccountCliGetUnlocks()
{
    return &AccountCliGetContext()->unlocks;
}

bool AccountCliUnlockGetName(uint32_t unlockId, uint32_t detail, const char16_t** name,
                             const char16_t** description)
{
    *name = u"";
    *description = u"";
    if (unlockId >= ITEM_PVP_UNLOCK_COUNT)
        return false;
    uint32_t count = 0;
    const uint32_t* words = AccountCliUnlockGetWords(unlockId, &count);
    // Null means not unlocked, so the table row's words stand in. An unlock stored with zero words
    // yields a non-null pointer and keeps its empty list.
    if (!words) {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockId);
        count = row->count;
        words = row->list;
    }
    return ItemNamePvpUnlock(unlockId, detail, count, words, name, description);
}

const uint32_t* AccountCliUnlockGetWords(uint32_t unlockId, uint32_t* count)
{
    const AccountCliPvpSetData& live = AccountCliGetUnlocks()->live;
    *count = 0;
    if (!BitArrayTest(live.ids, unlockId))
        return nullptr;
    const AccountCliUnlockEntry* entry = AcUnlockEntry(live, unlockId);
    if (!entry)
        return nullptr;
    // Gives an unlocked id with no words a valid address, to keep it distinct from the null of a
    // locked one.
    static const uint32_t s_noWords = 0;
    *count = entry->count;
    // The pointer goes straight into the live pool, so it must not be kept across a later change
    // to the live set.
    return entry->count ? live.pool.Ptr() + entry->start : &s_noWords;
}

void AccountCliGetPvpUnlocks(const CBitArray** bits)
{
    *bits = &AccountCliGetUnlocks()->live.ids;
}

bool AccountCliPvpUnlocksReady()
{
    // Only the commit raises this bit; single set records fill the live set without making it
    // ready.
    return AccountCliGetUnlocks()->state & 1;
}

void AccountCliGetUnlockState(const CBitArray** bits)
{
    *bits = &AccountCliGetUnlocks()->skills;
}

void AccountCliUnlocksReset()
{
    // The three parts are emptied together because the staging handler uses the id bits to decide
    // whether to look for an existing entry. The live set is untouched.
    AccountCliPvpSetData& staging = AccountCliGetUnlocks()->staging;
    staging.pool.Clear();
    staging.entries.Clear();
    staging.ids.Clear();
}

int AccountCliRecvFlagClear(const void* record, void*)
{
    const uint32_t flag = AcUnlockFields(record)[0];
    BitArrayClearBit(&AccountCliGetUnlocks()->flags, flag);
    AccountCliBroadcast(ACCOUNT_UI_MSG_FLAG_CLEARED, &flag);
    return 1;
}

int AccountCliRecvFlagSet(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    // Eight words of 32 bits allow flags 0 to 255; a higher id is ignored without a broadcast.
    if (f[0] >= ACCOUNT_FLAG_WORDS * 32)
        return 1;
    BitArraySet(&AccountCliGetUnlocks()->flags, f[0]);
    // A non-zero fifth field makes the change silent: the bit is set all the same.
    if (!f[4]) {
        const AccountCliFlagSet rec = {f[0], f[1], f[2], f[3]};
        AccountCliBroadcast(ACCOUNT_UI_MSG_FLAG_SET, &rec);
    }
    return 1;
}

int AccountCliRecvFlagsReplace(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    // The first field is the word count and the words follow it. Words past the cap are ignored,
    // and a count of zero leaves no flags set.
    AcUnlockReplaceBits(&AccountCliGetUnlocks()->flags, std::min<uint32_t>(f[0], ACCOUNT_FLAG_WORDS),
                        f + 1);
    AccountCliBroadcast(ACCOUNT_UI_MSG_FLAGS_REPLACED, nullptr);
    return 1;
}

int AccountCliRecvSkillSet(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    if (!AcUnlockSkillValid(f[0], "set"))
        return 1;
    BitArraySet(&AccountCliGetUnlocks()->skills, f[0]);
    if (!f[1]) {
        const uint32_t rec[2] = {f[0], 0};
        AccountCliBroadcast(ACCOUNT_UI_MSG_SKILL_SET, rec);
    }
    return 1;
}

int AccountCliRecvSkillClear(const void* record, void*)
{
    const uint32_t skill = AcUnlockFields(record)[0];
    if (!AcUnlockSkillValid(skill, "clear"))
        return 1;
    BitArrayClearBit(&AccountCliGetUnlocks()->skills, skill);
    AccountCliBroadcast(ACCOUNT_UI_MSG_SKILL_CLEARED, &skill);
    return 1;
}

int AccountCliRecvSkillsReplace(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    AcUnlockReplaceBits(&AccountCliGetUnlocks()->skills,
                        std::min<uint32_t>(f[0], ACCOUNT_SKILL_WORDS), f + 1);
    AccountCliBroadcast(ACCOUNT_UI_MSG_SKILLS_REPLACED, nullptr);
    return 1;
}

int AccountCliRecvPvpSet(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    const uint32_t id = f[0];
    const bool silent = f[1] != 0;
    const uint32_t count = std::min<uint32_t>(f[2], ACCOUNT_UNLOCK_WORDS_MAX);
    const uint32_t* words = f + 3;
    if (!AcUnlockIdValid(id, "data"))
        return 1;
    AccountCliPvpSetData& live = AccountCliGetUnlocks()->live;
    BitArraySet(&live.ids, id);
    // Gives either the existing entry or the slot where a new one keeps the order.
    const unsigned at = AcUnlockFind(live.entries, id);
    if (at < live.entries.Count() && live.entries[at].id == id) {
        AcUnlockSetWords(&live, &live.entries[at], words, count);
    } else {
        live.entries.Push({});
        // Shifts from the end down, so no entry is overwritten before it has moved. Inserting 7
        // into 3, 9 gives slot 1, and 9 moves to slot 2. The new words still go at the pool's end,
        // so pool order need not follow id order.
        for (unsigned i = live.entries.Count() - 1; i > at; --i)
            live.entries[i] = live.entries[i - 1];
        live.entries[at] = {id, live.pool.Count(), count};
        live.pool.Append(words, count);
    }
    if (!silent) {
        AccountCliPvpSet rec = {id, nullptr, nullptr, ConstItemPvpGetUnlock(id)->key};
        // Runs after the words are stored, so the text is built from them and not from the table
        // row.
        AccountCliUnlockGetName(id, 1, &rec.name, &rec.description);
        AccountCliBroadcast(ACCOUNT_UI_MSG_PVP_SET, &rec);
    }
    return 1;
}

int AccountCliRecvPvpStage(const void* record, void*)
{
    const uint32_t* f = AcUnlockFields(record);
    const uint32_t id = f[0];
    const uint32_t count = std::min<uint32_t>(f[1], ACCOUNT_UNLOCK_WORDS_MAX);
    if (!AcUnlockIdValid(id, "staging"))
        return 1;
    AccountCliPvpSetData& staging = AccountCliGetUnlocks()->staging;
    // An id staged again replaces its entry (the last arrival wins, as at
    // the commit), so the staging holds at most one entry per unlock.
    if (BitArrayTest(staging.ids, id)) {
        LOG_AT(2, "Account: unlock %u staged again; the earlier words dropped", id);
        // Staging entries lie in arrival order, so they are searched one by one instead of
        // bisected.
        for (unsigned i = 0; i < staging.entries.Count(); ++i)
            if (staging.entries[i].id == id) {
                AcUnlockSetWords(&staging, &staging.entries[i], f + 2, count);
                return 1;
            }
    }
    BitArraySet(&staging.ids, id);
    staging.entries.Push({id, staging.pool.Count(), count});
    staging.pool.Append(f + 2, count);
    return 1;
}

int AccountCliRecvPvpCommit(const void*, void*)
{
    AccountCliUnlocks* unlocks = AccountCliGetUnlocks();
    AccountCliPvpSetData& staging = unlocks->staging;
    // The entries arrive in any order and an id may come twice: sort them
    // (the last arrival of an id wins) so that the bisection holds.
    AccountCliUnlockEntry* first = staging.entries.Ptr();
    AccountCliUnlockEntry* last = first + staging.entries.Count();
    // The sort must be stable: among equal ids the later arrival then stays last, which the loop
    // below relies on.
    std::stable_sort(first, last, [](const AccountCliUnlockEntry& a,
                                     const AccountCliUnlockEntry& b) { return a.id < b.id; });
    unsigned kept = 0;
    for (unsigned i = 0; i < staging.entries.Count(); ++i) {
        // Steps back so that the later entry overwrites the earlier one. For ids 3, 5, 5, 8 kept
        // runs 1, 2, 2, 3, leaving 3, the second 5, and 8.
        if (kept && staging.entries[kept - 1].id == staging.entries[i].id)
            --kept;
        staging.entries[kept++] = staging.entries[i];
    }
    if (kept < staging.entries.Count())
        staging.entries.Truncate(kept);
    // Must follow the truncation, so that words of dropped entries are left out, and precede the
    // moves, since it rewrites starts and pool together.
    AcUnlockCompact(&staging);
    unlocks->live.pool = std::move(staging.pool);
    unlocks->live.entries = std::move(staging.entries);
    // Clearing before the swap hands staging an empty bit set for the next list.
    unlocks->live.ids.Clear();
    unlocks->live.ids.Swap(staging.ids);
    // Raised before the broadcast, so a receiver that asks finds the list ready. A commit with
    // nothing staged also counts, as an empty list.
    unlocks->state |= 1;
    AccountCliBroadcast(ACCOUNT_UI_MSG_PVP_COMMITTED, nullptr);
    return 1;
}

int AccountCliRecvPvpRemove(const void* record, void*)
{
    const uint32_t id = AcUnlockFields(record)[0];
    if (!AcUnlockIdValid(id, "removal"))
        return 1;
    AccountCliPvpSetData& live = AccountCliGetUnlocks()->live;
    // Removing an id that is not unlocked changes nothing and sends no message.
    if (!BitArrayTest(live.ids, id))
        return 1;
    BitArrayClearBit(&live.ids, id);
    const unsigned at = AcUnlockFind(live.entries, id);
    if (at < live.entries.Count() && live.entries[at].id == id) {
        for (unsigned i = at + 1; i < live.entries.Count(); ++i)
            live.entries[i - 1] = live.entries[i];
        live.entries.Truncate(live.entries.Count() - 1);
        // The removed words remain in the pool until they outweigh the rest. When the last entry
        // goes, any leftover words exceed zero used ones and the pool is emptied.
        AcUnlockCompactIfWasteful(&live);
    }
    AccountCliBroadcast(ACCOUNT_UI_MSG_PVP_REMOVED, &id);
    return 1;
}
