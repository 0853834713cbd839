// The guild client's own helpers, shared by its files.
#pragma once

#include "game/guild/guildcli.h"

#include <cstdint>
#include <initializer_list>

// The record of a guild id (0: the own guild); null when unknown.
GuildCliGuild* GuildCliFindGuild(uint32_t guildId);
GuildCliGuild* GuildCliFindGuildByKey(const GuildCliKey& key);
// Broadcasts a UI message and hands the observer the words that stand for
// its record.
void GuildCliBroadcast(uint32_t msgId, void* data, std::initializer_list<uint32_t> words);
// Copies a text into a field of chars characters, terminator included.
void GuildCliCopyText(char16_t* field, unsigned chars, const char16_t* text);
// Sends a request record on the guild connection.
void GuildCliSend(const void* record, unsigned bytes);
// The character name the mission client holds, into the context.
void GuildCliRefreshPlayerName();

// Invitations, members and events.
void GuildCliInviteAdd(const GuildCliKey& key, const char16_t* guildName, const char16_t* tag,
                       const char16_t* inviter, uint32_t valueA, uint32_t valueB, uint32_t kind);
void GuildCliInviteRemove(const GuildCliKey& key, uint32_t kind);
// Frees every invitation of a kind, each with UI message 0x100000d4 when
// notify is set.
void GuildCliInviteDropKind(uint32_t kind, bool notify);
void GuildCliInvitesClear();
void GuildCliMemberAdd(const char16_t* name, const char16_t* secondName,
                       const char16_t* thirdName, const char16_t* note, uint32_t minutes,
                       uint32_t valueB, uint32_t online, uint32_t rank);
void GuildCliMemberRemove(const char16_t* name);
GuildCliMemberUpdate* GuildCliMemberStage();
void GuildCliMemberApply(const char16_t* name);
void GuildCliMembersClear();
void GuildCliEventAdd(uint32_t value, const char16_t* text);
void GuildCliEventsClear();

// Alliance and locations.
void GuildCliAllianceAdd(uint32_t guildId, const GuildCliKey& key, uint32_t role,
                         uint32_t value);
void GuildCliAllianceRemove(const GuildCliKey& key);
// The own entry for the own guild (0x117).
void GuildCliAllianceSetOwn(uint32_t guildId, const GuildCliKey& key);
// A guild record arrived: the entry with its key takes its id.
void GuildCliAllianceOnRecord(GuildCliGuild* guild);
// Destroys every entry and the own entry; UI message 0x100000c8 when
// notify is set.
void GuildCliAllianceClear(bool notify);
void GuildCliAllianceForgetIds();
void GuildCliLocationAdd(const GuildCliLocation& location);
void GuildCliLocationsComplete(uint32_t word, uint32_t value);
void GuildCliLocationsClear();
