// Monster composites of agents, agent geometry, team colours and guild capes
// of any composite, and the content the tests and tools stand in.
#include "game/composite/composite.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/compositeint.h"

#include <map>

namespace {

const unsigned COMPOSITEAGENT_GEOMETRY_MAX = 8;
const uint32_t COMPOSITEAGENT_CLASS_GEOMETRY = 0x4;
const uint32_t COMPOSITEAGENT_SCALE_UNIT = 100;

CompositePlaceholders s_placeholders;

} // namespace

// Hands out the live static record, so an edit applies from the next lookup on; composites already
// created keep what they read.
CompositePlaceholders* CompositeGetPlaceholders()
{
    return &s_placeholders;
}

// The record is a member of the composite object, so the pointer is good only while that composite
// lives.
const CompositeApplied* CompositeGetApplied(HComposite composite)
{
    return &CompositeLookup(composite)->m_applied;
}

void CompositeAgentForget(HComposite composite)
{
    (void)composite;
}

// A listed scale percentage wins over the character client and fills byte 3 alone: 150 gives
// 0x96000000, with the three lower bytes zero. The shift keeps only the low 8 bits, so 256 comes
// out as 0. An agent the character client does not know gives 0.
uint32_t CompositeAgentGetAppearance(uint32_t agent)
{
    const auto listed = s_placeholders.agentScalePercent.find(agent);
    if (listed != s_placeholders.agentScalePercent.end())
        return listed->second << 24;
    return CharCliCharGet(agent) ? CharCliAgentGetCompositeBase(agent) : 0;
}

const CharCliClassRec* CompositeAgentGetClass(uint32_t classIndex)
{
    return CharCliClassFind(CharCliContextGet(), classIndex);
}

// Tries the listed file, then the class record's model word, then the common monster file. A
// missing record and a zero word take the same last step, but a listed 0 is returned as it stands.
uint32_t CompositeAgentGetModelFile(uint32_t classIndex)
{
    const auto listed = s_placeholders.classModelFile.find(classIndex);
    if (listed != s_placeholders.classModelFile.end())
        return listed->second;
    const CharCliClassRec* rec = CompositeAgentGetClass(classIndex);
    const uint32_t file = rec ? rec->word[COMPOSITE_CLASS_WORD_MODEL] : 0;
    return file ? file : s_placeholders.monsterModelFile;
}

unsigned CompositeAgentGetGeometry(uint32_t agent, uint32_t ids[COMPOSITE_AGENT_GEOMETRY_MAX])
{
    if (!CharCliCharGet(agent))
        return 0;
    unsigned count = 0;
    unsigned iter = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(agent, &iter, &id)) {
        // The test runs before the store, so with seven ids held the eighth one enumerated (7 + 1
        // == 8) ends the loop and is dropped. Exactly seven ids pass without the log line.
        if (count + 1 == COMPOSITEAGENT_GEOMETRY_MAX) {
            LogMsg(1,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and "
                   "the model geometry was truncated.",
                   COMPOSITEAGENT_GEOMETRY_MAX - 1);
            break;
        }
        ids[count++] = id;
    }
    return count;
}

HComposite CompositeMonsterCreateForAgent(uint32_t agent, uint32_t classIndex,
                                          const float position[3], HModel* model, float* scale)
{
    ASSERT_MSG(agent, "agentId");
    CIComposite* c = new CIComposite;
    c->m_model = CompositeMonsterModelCreate(agent, classIndex, position);
    // Byte 3 is the scale in percent; 0 (never a size) is taken as 100.
    uint32_t percent = CompositeAgentGetAppearance(agent) >> 24;
    if (!percent)
        percent = COMPOSITEAGENT_SCALE_UNIT;
    const float value = float(percent) * 0.01f;
    // At 100 percent the model is left untouched, while the caller still gets 1.0 in *scale; 150
    // percent scales the model by 1.5.
    if (percent != COMPOSITEAGENT_SCALE_UNIT)
        ModelSetScale(c->m_model, value);
    // The composite keeps its own handle in m_model, so the caller gets a duplicate that it has to
    // close itself.
    if (model)
        *model = HandleDuplicate(c->m_model);
    if (scale)
        *scale = value;
    return CompositeCreateHandle(c, false);
}

// An unknown agent, a class without the geometry flag or an empty id list returns early and leaves
// the model's present geometry and the recorded count as they were.
void CompositeApplyAgentGeometry(HComposite composite, uint32_t agentId)
{
    ASSERT_MSG(agentId, "agentId");
    CIComposite* c = CompositeLookup(composite);
    if (!CharCliCharGet(agentId))
        return;
    const CharCliClassRec* rec = CharCliAgentGetClassRec(agentId);
    if (!rec || !(rec->word[CHAR_CLASS_WORD_FLAGS] & COMPOSITEAGENT_CLASS_GEOMETRY))
        return;
    uint32_t ids[COMPOSITE_AGENT_GEOMETRY_MAX];
    const unsigned count = CompositeAgentGetGeometry(agentId, ids);
    if (!count)
        return;
    c->m_applied.geometryCount = count;
    ModelSetGeometryIds(c->m_model, count, ids, nullptr);
}

void CompositeSetTeamColor(HComposite composite, uint32_t colour)
{
    CIComposite* c = CompositeLookup(composite);
    c->m_applied.teamColor = colour;
    if (!c->IsStandIn() && c->GetProfession() != COMPOSITE_PROFESSION_NONE && colour)
        static_cast<CICompositePlayer*>(c)->SetEmblem(colour, nullptr);
}

void CompositeSetGuildData(HComposite composite, const GuildCliCape* cape, uint32_t colour)
{
    CIComposite* c = CompositeLookup(composite);
    // Just the pointer is stored, so the caller's cape record must outlive later reads of
    // m_applied.cape.
    c->m_applied.cape = cape;
    c->m_applied.capeColor = colour;
    if (!c->IsStandIn() && c->GetProfession() != COMPOSITE_PROFESSION_NONE && (cape || colour))
        static_cast<CICompositePlayer*>(c)->SetEmblem(colour, cape);
}

void CompositeRebuild(HComposite composite)
{
    CIComposite* c = CompositeLookup(composite);
    ++c->m_applied.rebuilds;
    CompositeRefresh(composite);
}
