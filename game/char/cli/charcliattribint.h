// The attribute handlers of the character client.
#pragma once

#include <cstdint>

// 0x36: the oldest predicted change acknowledged.
int CharCliOnAttribAck(const void* record, void* param);
// 0x37: the character's attributes begin.
int CharCliOnAttribCreate(const void* record, void* param);
// 0x38, 0x39: the points available, the second value.
int CharCliOnAttribPoints(const void* record, void* param);
int CharCliOnAttribLevel(const void* record, void* param);
// 0x3a: every entry replaced; 0x3b: one entry.
int CharCliOnAttribReplace(const void* record, void* param);
int CharCliOnAttribSet(const void* record, void* param);

// The shown attributes follow the character's professions (the profession
// store calls it after 0xb6).
void CharCliAttribRefreshShown(uint32_t agent);
// The character client's removal of an agent (0xf7) and its reset.
void CharCliAttribForget(uint32_t agent);
void CharCliAttribReset();
