// Template checks and actions.
#include "game/ui/game/templates/tplcheck.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/const/programmer/constchar.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/templates/tplshared.h"
#include "game/ui/uitext.h"

namespace {

const uint32_t TPLCHECK_TEXT_MISMATCH = 47356, TPLCHECK_TEXT_SECONDARY = 47352;
const uint32_t TPLCHECK_TEXT_TYPE_SKILL = 54246, TPLCHECK_TEXT_TYPE_EQUIP = 54245;
const uint8_t TPLCHECK_PVP_ITEM_LAST = 255;

bool TplcheckIsControlled(uint32_t agent)
{
    // Agent 0 is refused first, so it can't match when no agent is controlled and that id is 0
    // too.
    return agent && agent == CharCliAgentGetControlled();
}

// A row's profession binds the armour to it; 0 (none) and 11 (the tables'
// no-profession) bind nothing.
bool TplcheckBinds(uint32_t profession)
{
    return profession != 0 && profession < CHAR_PROFESSIONS;
}

// The profession a PvP item row or unlock row binds an armour piece to.
uint32_t TplcheckEntryProfession(const AccountTemplateItem& entry, uint32_t current)
{
    // An entry that names a PvP item is judged by that item's row alone, and its unlocks are not
    // looked at. A missing row, or one that binds nothing, hands back the caller's value.
    if (entry.pvpItem) {
        const ConstItemPvpItem* row = ConstItemPvpGetItem(entry.pvpItem);
        return row && TplcheckBinds(row->profession) ? row->profession : current;
    }
    const unsigned count = std::min<unsigned>(entry.unlockCount, ACCOUNT_TEMPLATE_ITEM_UNLOCKS);
    // Walks from the last unlock to the first, so the lowest index that binds wins: if unlock 0
    // binds to 1 and unlock 1 to 3, the value goes to 3 and then to 1. A count of 0 skips the
    // loop.
    for (unsigned i = count; i-- > 0;) {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(entry.unlock[i]);
        if (row && TplcheckBinds(row->profession))
            current = row->profession;
    }
    return current;
}

} // namespace

// Collects every reason that applies, so a wrong primary together with a locked secondary gives
// 0x12. Observing is the exception: it reports the place alone and skips the other tests. The
// secondary is tested only for the controlled agent and only when the template uses it, and the
// limit of 32 keeps the shift within the mask.
bool TemplatesSkillsCanApply(uint32_t targetAgentId, const AccountTemplateDataSkill& templateData,
                             uint32_t* errorFlags)
{
    uint32_t flags = 0;
    if (MissionCliIsObserver()) {
        flags = TEMPLATES_ERROR_PLACE;
    } else {
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
            flags |= TEMPLATES_ERROR_PLACE;
        if (CharCliAgentGetProfPrimary(targetAgentId) != templateData.profPrimary)
            flags |= TEMPLATES_ERROR_PROFESSION;
        // Heroes have every secondary profession they are given.
        if (AccountCliTemplateSkillUsesSecondary(templateData) &&
            TplcheckIsControlled(targetAgentId) && templateData.profSecondary < 32 &&
            !(CharCliAgentGetProfUnlocked(targetAgentId) & (1u << templateData.profSecondary)))
            flags |= TEMPLATES_ERROR_SECONDARY;
    }
    // Written on success too, as 0, so the caller need not clear it beforehand.
    if (errorFlags)
        *errorFlags = flags;
    return flags == 0;
}

// A false result can come with flags of 0: that is the controlled character failing the flag 11
// test, which has no error flag of its own. The profession is written only when the entries were
// examined; the early returns leave the caller's variable as it was.
bool TemplatesEquipmentCanApply(uint32_t targetAgentId,
                                const AccountTemplateDataEquip& templateData, uint32_t* errorFlags,
                                uint32_t* profession)
{
    if (errorFlags)
        *errorFlags = 0;
    if (MissionCliIsObserver()) {
        if (errorFlags)
            *errorFlags = TEMPLATES_ERROR_PLACE;
        return false;
    }
    if (TplcheckIsControlled(targetAgentId) && !CharCliIsPlayerFlag11())
        return false;
    uint32_t flags = 0;
    // CHAR_PROFESSIONS stands for "nothing bound" and stays if no entry binds.
    uint32_t required = CHAR_PROFESSIONS;
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        flags |= TEMPLATES_ERROR_PLACE;
    const uint32_t primary = CharCliAgentGetProfPrimary(targetAgentId);
    const unsigned count = std::min<unsigned>(templateData.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    for (unsigned i = 0; i < count; ++i) {
        const AccountTemplateItem& entry = templateData.item[i];
        // The range test must come before the shift, which is undefined for a 32-bit value from 32
        // on. Entries in slots that aren't equipment have no say in the profession.
        if (entry.slot >= 32 || !GmItemEquipMaskIsEquipment(1u << entry.slot))
            continue;
        const uint32_t bound = TplcheckEntryProfession(entry, CHAR_PROFESSIONS);
        if (bound == CHAR_PROFESSIONS)
            continue;
        // The last bound entry sets the reported profession, while the mismatch flag stays once
        // any entry differs from the primary.
        required = bound;
        if (bound != primary)
            flags |= TEMPLATES_ERROR_PROFESSION;
    }
    if (errorFlags)
        *errorFlags = flags;
    if (profession)
        *profession = required;
    return flags == 0;
}

bool TemplatesSkillsApply(uint32_t targetAgentId, const AccountTemplateDataSkill& templateData)
{
    // The window's check may be a moment old: the state it passed on can
    // have changed since (a map change, a lost profession).
    uint32_t flags = 0;
    if (!TemplatesSkillsCanApply(targetAgentId, templateData, &flags)) {
        LOG_AT(2, "Skill template for agent %u refused (flags 0x%x)", targetAgentId, flags);
        return false;
    }
    if (AccountCliTemplateSkillUsesSecondary(templateData))
        CharCliSetProfSecondary(targetAgentId, templateData.profSecondary);
    // The stored count is capped at the arrays' size before it is passed on with them.
    const unsigned count = std::min<unsigned>(templateData.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    CharCliAttribSetAll(targetAgentId, count, templateData.attrib, templateData.attribValue);
    // The full bar is loaded, so slots the template leaves at 0 are passed on as well.
    CharCliSkillBarLoad(targetAgentId, ACCOUNT_TEMPLATE_SKILLS, templateData.skill);
    return true;
}

// Works entry by entry and may skip some, so true means the template was accepted, not that each
// entry led to a request.
bool TemplatesEquipmentApply(uint32_t targetAgentId, const AccountTemplateDataEquip& templateData)
{
    uint32_t flags = 0;
    if (!TemplatesEquipmentCanApply(targetAgentId, templateData, &flags, nullptr)) {
        LOG_AT(2, "Equipment template for agent %u refused (flags 0x%x)", targetAgentId, flags);
        return false;
    }
    const uint32_t inventory = GmItemGetAgentInventory(targetAgentId);
    const bool controlled = TplcheckIsControlled(targetAgentId);
    const unsigned count = std::min<unsigned>(templateData.itemCount, ACCOUNT_TEMPLATE_ITEMS);
    for (unsigned i = 0; i < count; ++i) {
        const AccountTemplateItem& entry = templateData.item[i];
        // An empty slot passes this test and can still be filled; a worn item whose record can't
        // be found is left alone like an ordinary one.
        const uint32_t held = ItemCliGetEquipped(inventory, entry.slot, nullptr);
        if (held) {
            const ItemCliItem* item = ItemCliFindItem(held);
            if (!item || !(item->data.flags & ITEM_FLAG_PVP))
                continue; // an ordinary item stays where it is
        }
        // Row 0 means the entry names no item. For the controlled character the worn PvP item's
        // row takes its place, and with an empty slot the entry is skipped for want of one. For
        // other agents the request goes out with row 0.
        uint32_t row = entry.pvpItem;
        // Only the unlocks change on the PvP item already worn.
        if (!row && held && controlled)
            row = ItemCliGetPvpItem(held);
        if (!row && controlled)
            continue;
        const unsigned unlocks =
            std::min<unsigned>(entry.unlockCount, ACCOUNT_TEMPLATE_ITEM_UNLOCKS);
        ItemCliRequestPvpItem(inventory, row, unlocks, entry.unlock, uint8_t(entry.color),
                              entry.slot, TPLCHECK_PVP_ITEM_LAST);
    }
    return true;
}

// The variant is replaced first and the sealed skill second, so a variant that leads to the shown
// id is still converted. Only one variant step is taken, a variant equal to SKILLS counts as none,
// and an id without a table row passes the first step unchanged.
uint32_t TemplatesSkillNormalize(uint32_t skill)
{
    if (const ConstSkill* row = ConstSkillGet(skill))
        if ((row->flags & SKILL_FLAG_VARIANT) && row->variantSkill != SKILLS)
            skill = row->variantSkill;
    return skill == TEMPLATES_SKILL_SEALED_SHOWN ? TEMPLATES_SKILL_SEALED : skill;
}

// The template is cleared first because attribCount serves as the write index below and has to
// start at 0.
void TemplatesSkillsFromAgent(uint32_t agentId, AccountTemplateDataSkill* templateData)
{
    *templateData = {};
    templateData->profPrimary = CharCliAgentGetProfPrimary(agentId);
    templateData->profSecondary = CharCliAgentGetProfSecondary(agentId);
    // The agent's professions may be unknown (11): a template holds none.
    if (templateData->profPrimary >= CHAR_PROFESSIONS)
        templateData->profPrimary = 0;
    if (templateData->profSecondary >= CHAR_PROFESSIONS)
        templateData->profSecondary = 0;
    unsigned cursor = 0;
    while (const CharCliAttrib* entry = CharCliAttribEnumShown(agentId, &cursor)) {
        // Tested before the write, so a full template ends the loop and further attributes are
        // left out.
        if (templateData->attribCount == ACCOUNT_TEMPLATE_ATTRIBS)
            break;
        // Attributes without base points take up no place in the template, which keeps the stored
        // ones contiguous.
        if (entry->baseValue < 1)
            continue;
        templateData->attrib[templateData->attribCount] = entry->attrib;
        templateData->attribValue[templateData->attribCount] = entry->baseValue;
        ++templateData->attribCount;
    }
    for (unsigned n = 0; n < ACCOUNT_TEMPLATE_SKILLS; ++n) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKey(agentId, n, &skill, &copy);
        // Each skill keeps its position on the bar; an id outside the table is stored as 0, an
        // empty slot.
        templateData->skill[n] = skill < SKILLS ? TemplatesSkillNormalize(skill) : 0;
    }
    // Comes last, so that it works on the finished template with its attributes and skills in
    // place.
    AccountCliTemplateSkillClearSecondary(templateData);
}

// One text is returned even when several flags are set, and the primary mismatch goes first: 0x12
// yields the mismatch text, 0x1 alone yields null.
const char16_t* TemplatesGetErrorText(uint32_t targetAgentId, uint32_t errorFlags,
                                      uint32_t templatePrimaryProfession,
                                      uint32_t templateSecondaryProfession)
{
    if (errorFlags & TEMPLATES_ERROR_PROFESSION) {
        const uint32_t own = CharCliAgentGetProfPrimary(targetAgentId);
        const char16_t* name = CharCliAgentGetName(targetAgentId);
        // Professions outside the table fall back to the text of profession 0, and an agent
        // without a name gets the "none" text, so each coded parameter is filled.
        return TextEncode(
            TPLCHECK_TEXT_MISMATCH, TEXT_PARAM_CODED_1,
            TextEncodeId(ConstCharGetProfessionText(
                templatePrimaryProfession < CHAR_PROFESSIONS ? templatePrimaryProfession : 0)),
            TEXT_PARAM_CODED_2,
            TextEncodeId(ConstCharGetProfessionText(own < CHAR_PROFESSIONS ? own : 0)),
            TEXT_PARAM_CODED_3, name ? name : TextEncodeId(UI_TEXT_NONE), TEXT_PARAM_END);
    }
    // A secondary of 0 or out of range has no name to show, so the flag alone does not produce a
    // text.
    if ((errorFlags & TEMPLATES_ERROR_SECONDARY) && templateSecondaryProfession &&
        templateSecondaryProfession < CHAR_PROFESSIONS)
        return TextEncode(TPLCHECK_TEXT_SECONDARY, TEXT_PARAM_CODED_1,
                          TextEncodeId(ConstCharGetProfessionText(templateSecondaryProfession)),
                          TEXT_PARAM_END);
    return nullptr;
}

// Another store is only logged and still gets a name. Any type other than the skill type is named
// as equipment.
const char16_t* TemplatesGetTypeText(unsigned store, unsigned templateType)
{
    if (store != ACCOUNT_TEMPLATE_STORE_LOCAL)
        LOG_AT(2, "Template store %u is not the local one", store);
    return TextEncodeId(templateType == ACCOUNT_TEMPLATE_TYPE_SKILL ? TPLCHECK_TEXT_TYPE_SKILL
                                                                    : TPLCHECK_TEXT_TYPE_EQUIP);
}
