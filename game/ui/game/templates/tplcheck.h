// Template checks and actions: whether a stored skill or equipment build
// fits an agent, applying it, capturing an agent's build, and the names of
// template types and failures. Templates are applied only in outposts; a
// skill template needs the agent's primary profession, and an equipment
// template's profession-bound armour must match it. Everything runs on the
// client's event thread.
#pragma once

#include "game/account/accountcode.h"

#include <cstdint>

// Error flags of the checks.
const uint32_t TEMPLATES_ERROR_PLACE = 0x1;       // observing, or not in an outpost
const uint32_t TEMPLATES_ERROR_SECONDARY = 0x2;   // secondary profession not unlocked
const uint32_t TEMPLATES_ERROR_PROFESSION = 0x10; // primary profession mismatch

// True when the skill template may be applied to the agent; the flags (may
// be null) name the reasons otherwise.
bool TemplatesSkillsCanApply(uint32_t targetAgentId, const AccountTemplateDataSkill& templateData,
                             uint32_t* errorFlags);
// Only PvP characters and heroes take equipment templates. The profession
// (may be null) is the one the template's armour requires, CHAR_PROFESSIONS
// when none.
bool TemplatesEquipmentCanApply(uint32_t targetAgentId,
                                const AccountTemplateDataEquip& templateData, uint32_t* errorFlags,
                                uint32_t* profession);
// The requests that apply a template that passed its check: for skills the
// secondary profession (when used), the attributes, then the skill bar; for
// equipment one PvP item request per entry. A template that fails its check
// is refused (logged) and nothing is sent: false.
bool TemplatesSkillsApply(uint32_t targetAgentId, const AccountTemplateDataSkill& templateData);
bool TemplatesEquipmentApply(uint32_t targetAgentId, const AccountTemplateDataEquip& templateData);
// The agent's current professions, attributes and skill bar as a template.
void TemplatesSkillsFromAgent(uint32_t agentId, AccountTemplateDataSkill* templateData);
// The skill a template stores for a skill of the bar: the variant of a
// skill that names one, 411 for 3068.
uint32_t TemplatesSkillNormalize(uint32_t skill);
// Coded text explaining a failure of 0x10 or 0x2; null for other flags.
const char16_t* TemplatesGetErrorText(uint32_t targetAgentId, uint32_t errorFlags,
                                      uint32_t templatePrimaryProfession,
                                      uint32_t templateSecondaryProfession);
// Coded name of a template type of the local store.
const char16_t* TemplatesGetTypeText(unsigned store, unsigned templateType);
