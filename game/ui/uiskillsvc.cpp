// The skill controls' view of the skill table, the client queries the game
// installs and the least of the skill texts and the skill tooltip.
#include "game/ui/uiskillsvc.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/const/constattrib.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitip.h"
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"

#include <cmath>
#include <cstring>

namespace {

// A text whose template is its first literal parameter.
const uint32_t SKILLSVC_LITERAL_TEXT = 8;
const uint32_t SKILLSVC_TEXT_NONE = 1;

UiSkillEnv s_env;
GmSkillRowSource s_rowSource;

// The table's rows: the fields the table names, and the unnamed words that
// carry the rest (link and weapon requirements, upkeep and recharge in the
// four extra flag words; the provided link, extra cost and health sacrifice
// in the small byte fields).
bool SkillsvcTableRow(unsigned skillId, GmSkillRow* row)
{
    const ConstSkill* s = ConstSkillGet(skillId);
    row->chapter = s->chapter;
    row->type = s->type;
    row->flags = s->flags;
    row->requiredLinks = s->flags2[0] & 0x1F;
    row->weaponReq = s->flags2[1];
    row->upkeep = s->flags2[2];
    row->recharge = s->flags2[3];
    row->profession = s->profession;
    row->attribute = s->attribute;
    row->title = s->title;
    row->providedLink = s->smallA[0];
    row->extraCost = s->smallB[0];
    row->energyIndex = s->smallB[1];
    row->healthSacrifice = s->smallB[2];
    row->adrenaline = s->adrenaline;
    row->activation = s->timing[0];
    row->iconFile = s->icon;
    row->iconFileAlt = s->image2;
    row->nameText = s->name;
    row->descriptionText = s->description;
    return true;
}

} // namespace

bool GmSkillGetRow(unsigned skillId, GmSkillRow* row)
{
    memset(row, 0, sizeof(*row));
    row->attribute = CHAR_ATTRIBS;
    row->title = 48;
    if (skillId >= SKILLS) {
        LOG_AT(1, "Skill id %u is outside the skill table; shown as no skill", skillId);
        return false;
    }
    return s_rowSource ? s_rowSource(skillId, row) : SkillsvcTableRow(skillId, row);
}

void GmSkillSetRowSource(GmSkillRowSource source)
{
    s_rowSource = source;
}

uint32_t GmSkillGetEnergyCost(const GmSkillRow& row)
{
    if (row.energyIndex >= SKILL_ENERGY_CODES)
        return 0;
    const int32_t energy = ConstSkillGetEnergy(row.energyIndex);
    return energy > 0 ? uint32_t(energy) : 0;
}

void UiSkillSetEnv(const UiSkillEnv* env)
{
    s_env = env ? *env : UiSkillEnv{};
}

const UiSkillEnv& UiSkillGetEnv()
{
    return s_env;
}

bool UiSkillFileInArchive(uint32_t fileId)
{
    return !s_env.fileInArchive || s_env.fileInArchive(fileId);
}

const char16_t* GmFormatFraction(float value)
{
    if (!(value > 0))
        value = 0;
    const unsigned quarters = unsigned(std::lround(value * 4));
    static const char16_t* const FRACTIONS[4] = {u"", u"\u00bc", u"\u00bd", u"\u00be"};
    char16_t text[32];
    const unsigned whole = quarters / 4;
    const char16_t* part = FRACTIONS[quarters % 4];
    unsigned n = 0;
    if (whole || !*part) {
        char digits[16];
        const int count = snprintf(digits, sizeof(digits), "%u", whole);
        for (int i = 0; i < count; ++i)
            text[n++] = char16_t(digits[i]);
    }
    for (; *part; ++part)
        text[n++] = *part;
    text[n] = 0;
    return TextEncode(SKILLSVC_LITERAL_TEXT, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END);
}

const char16_t* GmSkillGetAttributeName(unsigned skillId)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row) || row.attribute >= CHAR_ATTRIBS)
        return TextEncodeId(SKILLSVC_TEXT_NONE);
    return TextEncodeId(ConstAttribGetNameText(row.attribute));
}

uint32_t GmSkillGetAttributeRank(unsigned skillId, uint32_t agentId)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row) || row.attribute >= CHAR_ATTRIBS || !agentId ||
        !s_env.attributeRank)
        return 0;
    return s_env.attributeRank(agentId, row.attribute);
}

const char16_t* GmSkillGetDescriptionAtRank(unsigned skillId, uint32_t rank)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row) || !skillId)
        return TextEncodeId(SKILLSVC_TEXT_NONE);
    // The description with the rank the values are shown at.
    return TextEncode(row.descriptionText, TEXT_PARAM_NUMBER_1, rank, TEXT_PARAM_END);
}

const char16_t* GmSkillGetDescriptionShort(unsigned skillId)
{
    GmSkillRow row;
    if (!GmSkillGetRow(skillId, &row) || !skillId)
        return TextEncodeId(SKILLSVC_TEXT_NONE);
    const ConstSkill* s = ConstSkillGet(skillId);
    return TextEncodeId(UiPrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) ? s->shortDescription
                                                                       : row.descriptionText);
}

const char16_t* GmSkillGetTypeName(unsigned skillId)
{
    GmSkillRow row;
    GmSkillGetRow(skillId, &row);
    char16_t text[24];
    const char16_t prefix[] = u"Type ";
    unsigned n = 0;
    for (const char16_t* p = prefix; *p; ++p)
        text[n++] = *p;
    char digits[12];
    const int count = snprintf(digits, sizeof(digits), "%u", row.type);
    for (int i = 0; i < count; ++i)
        text[n++] = char16_t(digits[i]);
    text[n] = 0;
    return TextEncode(SKILLSVC_LITERAL_TEXT, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END);
}

bool GmSkillIsUsableHere(unsigned skillId)
{
    return !s_env.skillUsableHere || s_env.skillUsableHere(skillId);
}

// ---------------------------------------------------------------------------
// The skill tooltip: the skill's name and its description at the agent's
// rank (the concise one without an agent).

namespace {

class CSkillTip : public IUiTipText
{
  public:
    CSkillTip(const GmSkillTipRec& rec) : m_rec(rec) {}
    void Destroy(uint32_t flags) override
    {
        if (flags & 1)
            MEM_DELETE(this);
    }
    const char16_t* GetCodedText() override
    {
        GmSkillRow row;
        if (!GmSkillGetRow(m_rec.skillId, &row) || !m_rec.skillId)
            return TextEncodeId(SKILLSVC_TEXT_NONE);
        const char16_t* description =
            m_rec.noAgent ? GmSkillGetDescriptionShort(m_rec.skillId)
                          : GmSkillGetDescriptionAtRank(
                                m_rec.skillId, GmSkillGetAttributeRank(m_rec.skillId, m_rec.agentId));
        m_text.Clear();
        TextBufferAppendId(&m_text, row.nameText);
        TextBufferAppendCoded(&m_text, description);
        return m_text.Ptr();
    }

  private:
    GmSkillTipRec m_rec;
    CTextBuffer m_text;
};

IUiTipText* SkillsvcTipCreate(uintptr_t word0, uintptr_t word1)
{
    (void)word1;
    return MEM_NEW(CSkillTip, *reinterpret_cast<const GmSkillTipRec*>(word0));
}

} // namespace

int32_t GmSkillTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The factory tip over a record kept by this frame's create message.
        // The factory makes the content at once, while the record lives.
        const auto* rec = msg ? *static_cast<const GmSkillTipRec* const*>(msg) : nullptr;
        ASSERT_MSG(rec, "msg.createParam");
        const UiTipFactoryRec factory{SkillsvcTipCreate, {reinterpret_cast<uintptr_t>(rec), 0}};
        const UiTipFactoryRec* param = &factory;
        return UiTipFactoryProc(hdr, &param, out);
    }
    return UiTipFactoryProc(hdr, msg, out);
}
