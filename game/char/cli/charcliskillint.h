// The skill bar and unlocked-skill handlers of the character client.
#pragma once

#include <cstdint>

// 0x63, 0x64: a slot's disabled bit, all eight bits.
int CharCliOnSkillBarDisable(const void* record, void* param);
int CharCliOnSkillBarDisableMask(const void* record, void* param);
// 0x81: an agent offers a skill for the bar (UI_MSG_SKILL_PLACE_OPEN).
int CharCliOnSkillPlaceOffer(const void* record, void* param);
// 0x67, 0x68: the slot whose skill is being used.
int CharCliOnSkillBarActive(const void* record, void* param);
int CharCliOnSkillBarInactive(const void* record, void* param);
// 0xce, 0xcf, 0xd0, 0xd1: adrenaline gained, cleared, set and spent.
int CharCliOnSkillAdrenalineGain(const void* record, void* param);
int CharCliOnSkillAdrenalineClear(const void* record, void* param);
int CharCliOnSkillAdrenalineSet(const void* record, void* param);
int CharCliOnSkillAdrenalineSpend(const void* record, void* param);
// 0xd8, 0xd9: one slot, the whole bar.
int CharCliOnSkillBarSlot(const void* record, void* param);
int CharCliOnSkillBarLoad(const void* record, void* param);
// 0xe1 and 0xe2, 0xe3: a pending use released, added.
int CharCliOnSkillPendingRelease(const void* record, void* param);
int CharCliOnSkillPendingAdd(const void* record, void* param);
// 0xe4, 0xe5, 0xe6, 0xe7: recharge started, ended, disabled, fractional.
int CharCliOnSkillRecharge(const void* record, void* param);
int CharCliOnSkillReady(const void* record, void* param);
int CharCliOnSkillRechargeDisable(const void* record, void* param);
int CharCliOnSkillRechargeFraction(const void* record, void* param);
// 0xd2, 0xda, 0xdb, 0xdc, 0xdd, 0xd5: the unlocked skills and their copies.
int CharCliOnSkillSecondSet(const void* record, void* param);
int CharCliOnSkillInvSet(const void* record, void* param);
int CharCliOnSkillInvAdd(const void* record, void* param);
int CharCliOnSkillInvCopies(const void* record, void* param);
int CharCliOnSkillInvRemove(const void* record, void* param);
int CharCliOnSkillCopyReplace(const void* record, void* param);

// The character client's removal of an agent (0xf7) and its reset (of the
// bars and the unlocked skills).
void CharCliSkillBarForget(uint32_t agent);
void CharCliSkillReset();

// Shared by the bars and the unlocked skills: the controlled character's bar
// follows a copy replaced by another skill (the source's higher copies move
// down by one); the resets of each half.
void CharCliSkillBarReplaceCopy(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);
void CharCliSkillBarReset();
void CharCliSkillInvReset();
