/*
 * Keeps a table of feat groups keyed by category and sub-key, fills it from server messages and
 * answers the UI from it. Entries build up in a group until its close marks it complete, stamps
 * the time and broadcasts that it can be read. A request either repeats that broadcast while the
 * stamp is fresh or goes to the server, whose answer comes back through the entry and close
 * handlers. A new entry after a close empties the group first, so two deliveries never mix in one
 * list.
 */
#include "game/mission/missionfeat.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "game/char/cli/charcliint.h"
#include "game/mission/missioncontent.h"

#include <algorithm>

namespace {

const unsigned MISSION_MSG_FEAT_REQUEST = 0x8b;

MissionCliFeats* (*s_featLocator)();

// Expects a sub-key below 0x10000, so that the two parts cannot overlap; category 2 with sub-key 5
// gives 0x20005. The entry and close handlers cut both values to their widths before they look a
// group up.
uint32_t FeatKey(uint32_t category, uint32_t subKey)
{
    return (category << 16) | subKey;
}

MissionCliFeatGroup* FeatFind(const MissionCliFeats* feats, uint32_t category, uint32_t subKey)
{
    auto it = feats->groups.find(FeatKey(category, subKey));
    return it == feats->groups.end() ? nullptr : it->second.get();
}

void FeatBroadcastComplete(uint32_t category, uint32_t subKey)
{
    const uint32_t msg[2] = {category, subKey};
    CharCliBroadcast(MISSION_UI_MSG_FEAT_GROUP_COMPLETE, msg, sizeof(msg));
}

// Appends a zero-terminated text of at most chars - 1 characters.
void FeatAppend(std::vector<char16_t>* buffer, const char16_t* text, unsigned chars)
{
    // The i + 1 keeps room for the terminator: with chars 20, at most 19 characters are copied. A
    // null text appends just the terminator, so it reads as an empty string.
    for (unsigned i = 0; text && i + 1 < chars && text[i]; ++i)
        buffer->push_back(text[i]);
    buffer->push_back(0);
}

} // namespace

void MissionCliFeatsReset(MissionCliFeats* feats)
{
    feats->groups.clear();
}

void MissionCliFeatOnEntry(MissionCliFeats* feats, uint32_t category, uint32_t value,
                           uint32_t subKey, uint32_t index, uint32_t score, const char16_t* text,
                           unsigned nameCount, const char16_t* const* names)
{
    category &= 0xffff;
    subKey &= 0xff;
    index &= 0xff;
    MissionCliFeatGroup* group = FeatFind(feats, category, subKey);
    if (!group) {
        // The limit applies to new groups only; entries for a group already in the table are still
        // taken.
        if (feats->groups.size() >= MISSION_FEAT_GROUPS_MAX) {
            LOG_AT(2, "Feat group %u/%u dropped: %u groups kept already", category, subKey,
                   MISSION_FEAT_GROUPS_MAX);
            return;
        }
        auto created = std::make_unique<MissionCliFeatGroup>();
        created->key = FeatKey(category, subKey);
        created->category = category;
        created->subKey = subKey;
        group = created.get();
        feats->groups.emplace(group->key, std::move(created));
    } else if (group->complete) {
        // A new entry after the close starts a new list.
        group->entries.clear();
        group->complete = 0;
    }

    auto entry = std::make_unique<MissionCliFeatEntry>();
    entry->category = category;
    entry->value = value & 0xff;
    entry->subKey = subKey;
    entry->index = index;
    entry->score = score;
    entry->nameCount = std::min(nameCount, MISSION_FEAT_NAMES);
    entry->buffer.reserve(MISSION_FEAT_NAME_CHARS * entry->nameCount + 32);
    // The buffer is filled completely before any pointer is taken into it.
    FeatAppend(&entry->buffer, text, MISSION_FEAT_TEXT_CHARS);
    // Offsets stay right if an append outgrows the reserved room and moves the buffer. A text of
    // "Win" takes four units, so the first name starts at 4; if that is "Ann", the second starts
    // at 8.
    size_t offsets[MISSION_FEAT_NAMES];
    for (unsigned i = 0; i < entry->nameCount; ++i) {
        offsets[i] = entry->buffer.size();
        FeatAppend(&entry->buffer, names ? names[i] : nullptr, MISSION_FEAT_NAME_CHARS);
    }
    entry->text = entry->buffer.data();
    for (unsigned i = 0; i < entry->nameCount; ++i)
        entry->names[i] = entry->buffer.data() + offsets[i];

    // The index was cut to 8 bits, so a group has at most 256 slots. Entries may arrive in any
    // order: index 3 in an empty group makes four slots, the first three null until filled.
    if (group->entries.size() <= index)
        group->entries.resize(index + 1);
    // An entry for a filled slot replaces and frees the old one, so pointers from
    // MissionCliFeatGetEntry must not be held across messages.
    group->entries[index] = std::move(entry);
}

void MissionCliFeatOnClosed(MissionCliFeats* feats, uint32_t category, uint32_t subKey)
{
    category &= 0xffff;
    subKey &= 0xff;
    MissionCliFeatGroup* group = FeatFind(feats, category, subKey);
    if (!group)
        return;
    // Two closes with no entry between them mean that the newer list is empty, so the entries of
    // the older one go.
    if (group->complete)
        group->entries.clear();
    group->complete = 1;
    const uint32_t now = TimeGetMs();
    group->completeTime = now ? now : 1; // 0 stands for never
    FeatBroadcastComplete(category, subKey);
}

void MissionCliFeatRequest(MissionCliFeats* feats, uint32_t category, uint32_t subKey)
{
    const MissionCliFeatGroup* group = FeatFind(feats, category, subKey);
    // The unsigned difference stays right when the millisecond clock wraps: closed at 0xFFFFFF00
    // and asked for at 0x100 gives 512 ms.
    if (group && group->completeTime && TimeGetMs() - group->completeTime < MISSION_FEAT_CACHE_MS) {
        FeatBroadcastComplete(category, subKey);
        return;
    }
    MissionCliContentSend({MISSION_MSG_FEAT_REQUEST, category & 0xffff, subKey & 0xff});
}

const MissionCliFeatEntry* MissionCliFeatGetEntry(const MissionCliFeats* feats, uint32_t category,
                                                  uint32_t subKey, uint32_t index)
{
    const MissionCliFeatGroup* group = FeatFind(feats, category, subKey);
    if (!group || index >= group->entries.size())
        return nullptr;
    return group->entries[index].get();
}

void MissionCliFeatSetLocator(MissionCliFeats* (*locator)())
{
    s_featLocator = locator;
}

MissionCliFeats* MissionCliFeatGet()
{
    if (s_featLocator)
        return s_featLocator();
    thread_local MissionCliFeats feats;
    return &feats;
}

void MissionCliFeatRequest(uint32_t category, uint32_t subKey)
{
    MissionCliFeatRequest(MissionCliFeatGet(), category, subKey);
}

const MissionCliFeatEntry* MissionCliFeatGetEntry(uint32_t category, uint32_t subKey,
                                                  uint32_t index)
{
    return MissionCliFeatGetEntry(MissionCliFeatGet(), category, subKey, index);
}
