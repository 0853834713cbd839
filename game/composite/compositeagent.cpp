// What the character views ask of composites, in its least form.
#include "game/composite/composite.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/compositemodel.h"

#include <map>

namespace {

const unsigned COMPOSITEAGENT_SLOTS = 9;
const unsigned COMPOSITEAGENT_GEOMETRY_MAX = 8;
const uint32_t COMPOSITEAGENT_CLASS_GEOMETRY = 0x4;

CompositePlaceholders s_placeholders;
std::map<HComposite, CompositeApplied> s_applied;

CompositeApplied* CompositeagentApplied(HComposite composite)
{
    ASSERT_MSG(composite, "composite");
    return &s_applied[composite];
}

} // namespace

CompositePlaceholders* CompositeGetPlaceholders()
{
    return &s_placeholders;
}

const CompositeApplied* CompositeGetApplied(HComposite composite)
{
    return CompositeagentApplied(composite);
}

void CompositeAgentForget(HComposite composite)
{
    s_applied.erase(composite);
}

HComposite CompositeMonsterCreateForAgent(uint32_t agent, uint32_t classIndex,
                                          const float position[3], HModel* model, float* scale)
{
    ASSERT_MSG(agent, "agentId");
    const auto file = s_placeholders.classModelFile.find(classIndex);
    const uint32_t modelFile = file != s_placeholders.classModelFile.end()
                                   ? file->second
                                   : s_placeholders.monsterModelFile;
    HModel own = nullptr;
    HComposite composite = CompositeMonsterCreate(modelFile, 0, position, &own, nullptr);
    const auto percent = s_placeholders.agentScalePercent.find(agent);
    const uint32_t p = percent != s_placeholders.agentScalePercent.end() ? percent->second : 100;
    const float value = float(p) * 0.01f;
    if (p != 100)
        ModelSetScale(own, value);
    if (model)
        *model = own;
    else
        HandleClose(own);
    if (scale)
        *scale = value;
    return composite;
}

void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye)
{
    CompositeSetComponent(composite, slot, itemId, dye);
}

uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot)
{
    return CompositeGetComponent(composite, slot);
}

HModel CompositeGetEquipSlotModel(HComposite composite, unsigned slot)
{
    ASSERT_MSG(composite, "composite");
    ASSERT_MSG(slot < COMPOSITEAGENT_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return nullptr;
}

uint32_t CompositeGetSlotClassFlags(HComposite composite, unsigned slot)
{
    const uint32_t item = CompositeGetComponent(composite, slot);
    if (!item)
        return 0;
    const auto flags = s_placeholders.itemClassFlags.find(item);
    return flags != s_placeholders.itemClassFlags.end() ? flags->second : 0;
}

void CompositeApplyAgentGeometry(HComposite composite, uint32_t agentId)
{
    ASSERT_MSG(agentId, "agentId");
    CompositeApplied* applied = CompositeagentApplied(composite);
    const CharCliClassRec* rec = CharCliAgentGetClassRec(agentId);
    if (!rec || !(rec->word[CHAR_CLASS_WORD_FLAGS] & COMPOSITEAGENT_CLASS_GEOMETRY))
        return;
    unsigned count = 0;
    unsigned iter = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(agentId, &iter, &id)) {
        if (++count == COMPOSITEAGENT_GEOMETRY_MAX) {
            LogMsg(1,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and "
                   "the model geometry was truncated.",
                   COMPOSITEAGENT_GEOMETRY_MAX - 1);
            --count;
            break;
        }
    }
    if (count)
        applied->geometryCount = count;
}

void CompositeSetTeamColor(HComposite composite, uint32_t colour)
{
    CompositeagentApplied(composite)->teamColor = colour;
}

void CompositeSetGuildData(HComposite composite, const GuildCliCape* cape, uint32_t colour)
{
    CompositeApplied* applied = CompositeagentApplied(composite);
    applied->cape = cape;
    applied->capeColor = colour;
}

void CompositeRebuild(HComposite composite)
{
    ++CompositeagentApplied(composite)->rebuilds;
    CompositeRefresh(composite);
}
