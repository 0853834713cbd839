// Player composites: a skeleton chosen by race, sex and profession whose
// geometry is assembled from eight components (each the base part the
// character shows by nature, or the composite item worn over it) and whose
// skin, armour and emblem textures are painted from the components.
#include "game/composite/compositeint.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "game/char/chardata.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/compositeconst.h"
#include "game/composite/compositedata.h"
#include "game/const/programmer/constchar.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constcostume.h"

#include <algorithm>

namespace {

// Composite types of the data file.
const unsigned COMPOSITEPLAYER_TYPE_SKELETON = 1;
// The alternative skeleton type replaces type 1 when the creation flags hold
// COMPOSITE_CREATE_ALT_SKELETON. The asset check and Create must make the same choice, or a
// combination could pass the check and then yield no skeleton file.
const unsigned COMPOSITEPLAYER_TYPE_SKELETON_ALT = 2;
const unsigned COMPOSITEPLAYER_TYPE_EMBLEM = 9;
// This table and the hair table below are indexed by sex, so sex 0 reads type 11 for the face and
// 13 for the hair, sex 1 types 10 and 12. Sex has to be range checked before either is read.
const unsigned COMPOSITEPLAYER_TYPE_FACE[2] = {11, 10};
const unsigned COMPOSITEPLAYER_TYPE_HAIR[2] = {13, 12};
// The base body parts: components 3, 4, 5, 6 take the first id of these.
const unsigned COMPOSITEPLAYER_BASE_TYPES[4] = {3, 5, 6, 4};
const unsigned COMPOSITEPLAYER_EMBLEM_COMPONENT = 7;
const unsigned COMPOSITEPLAYER_FILE_GEOMETRY_SHARED = 10;

// Indexed by profession, as the middle of the scale range that ScaleOf spreads the body scale
// field over.
const float COMPOSITEPLAYER_SCALE_BASE[COMPOSITE_PROFESSIONS] = {
    1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};

// Costumes that hide parts of the character: a body that hides face, component
// 1 and hair, and headgear that hides the face.
const uint32_t COMPOSITEPLAYER_COSTUME_BODY_HIDING = 2801;
// These are file ids of the costume in the head slot. SetItem reaches the same hiding by another
// key, the set numbers in the two constants below, because it receives a composite id.
const uint32_t COMPOSITEPLAYER_COSTUME_HEADS_HIDING[] = {2784, 2795, 2804, 3548, 3668};
const unsigned COMPOSITEPLAYER_BODY_SET_HIDING = 15;
const unsigned COMPOSITEPLAYER_HEAD_SETS_HIDING[] = {10, 12, 13, 16, 17};
// Masks over component bits: 0x7 covers components 0, 1 and 2, and 0x1 covers component 0 alone.
const uint32_t COMPOSITEPLAYER_HIDE_BODY = 0x7;
const uint32_t COMPOSITEPLAYER_HIDE_FACE = 0x1;

// The order here is the order of the entries in a summary, and its length is the upper limit on
// how many entries GetSummary writes.
const unsigned COMPOSITEPLAYER_SUMMARY_SLOTS[5] = {4, 2, 6, 3, 5};
const uint32_t COMPOSITEPLAYER_SUMMARY_DYE_MODE = 43;
// Marks a component with no item geometry in the model. Zero cannot serve, since it is a valid
// position in the geometry list.
const uint8_t COMPOSITEPLAYER_NO_CLASS = 255;
const uint32_t COMPOSITEPLAYER_MODEL_FLAGS = 0x100;
const uint32_t COMPOSITEPLAYER_MODEL_FLAG_EXTRA = 0x10;

uint32_t CompositeplayerField(unsigned field, uint32_t appearance)
{
    return CharCliAppearanceGet(field, appearance);
}

bool CompositeplayerHeadHides(uint32_t id)
{
    return std::find(std::begin(COMPOSITEPLAYER_COSTUME_HEADS_HIDING),
                     std::end(COMPOSITEPLAYER_COSTUME_HEADS_HIDING),
                     id) != std::end(COMPOSITEPLAYER_COSTUME_HEADS_HIDING);
}

// The first id of a type, 0 when none.
uint32_t CompositeplayerFirst(unsigned type, unsigned race, unsigned profession)
{
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetIds(type, race, profession, &count);
    return count ? ids[0] : 0;
}

// The geometry of a composite for a sex, 0 when none or unknown.
uint32_t CompositeplayerGeometry(uint32_t id, unsigned sex)
{
    // The row count bounds the id before the row is read, and id 0 counts as no composite. Callers
    // can therefore pass the result of CompositeplayerFirst straight in, and an empty list ends as
    // geometry 0.
    unsigned rows = 0;
    CompositeDataGetItems(&rows);
    if (!id || id >= rows)
        return 0;
    // Column 0 holds the file for sex 0 and column 5 the file for any other sex.
    return CompositeDataGetItem(id)->file[sex ? 5 : 0];
}

void CompositeplayerLog(const char* what, unsigned race, unsigned sex, unsigned profession)
{
    LogMsg(1, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
}

// Whether a combination has every asset a player composite needs.
bool CompositeplayerHasAssets(uint32_t createFlags, unsigned race, unsigned sex,
                              unsigned profession, bool log)
{
    const char* missing = nullptr;
    unsigned count = 0;
    // The range test comes first because the later tests index two-entry tables by sex and pass
    // all three values to list lookups. A value out of range is reported as a missing skeleton.
    if (race >= CHAR_APPEARANCE_RACES || sex >= CHAR_APPEARANCE_SEXES ||
        profession >= COMPOSITE_PROFESSIONS) {
        missing = "Missing skeleton";
    } else {
        const unsigned skeletonType = (createFlags & COMPOSITE_CREATE_ALT_SKELETON)
                                          ? COMPOSITEPLAYER_TYPE_SKELETON_ALT
                                          : COMPOSITEPLAYER_TYPE_SKELETON;
        // The chain stops at the first gap, so one message names the first missing asset and not
        // all of them. The skeleton needs a geometry file for this sex, while face and hair are
        // accepted on having an id in their list.
        if (!CompositeplayerGeometry(CompositeplayerFirst(skeletonType, race, profession), sex))
            missing = "Missing skeleton";
        else if (!CompositeplayerFirst(COMPOSITEPLAYER_TYPE_FACE[sex], race, profession))
            missing = "Missing face";
        else if (!CompositeplayerFirst(COMPOSITEPLAYER_TYPE_HAIR[sex], race, profession))
            missing = "Missing hair";
        else if (!ConstColorSkinGetInfo(race, sex, profession, &count) || !count)
            missing = "Missing skin color";
        else if (!ConstColorHairGetInfo(race, sex, profession, &count) || !count)
            missing = "Missing hair color";
        // Types 3 to 6 are the same four that COMPOSITEPLAYER_BASE_TYPES assigns to components 3
        // to 6. Order does not matter here, since each of them must have both an id and a geometry
        // for this sex.
        for (unsigned i = 0; !missing && i < 4; ++i) {
            const unsigned type = 3 + i;
            const uint32_t id = CompositeplayerFirst(type, race, profession);
            if (!id)
                missing = "Missing base composite";
            else if (!CompositeplayerGeometry(id, sex))
                missing = "Missing base geometry";
        }
    }
    // Create logs for the combination the appearance asked for and passes false while it searches,
    // so a long search does not fill the log.
    if (missing && log)
        CompositeplayerLog(missing, race, sex, profession);
    return !missing;
}

// An id of a list, the index taken modulo its length; the fallback race's
// list when the chosen race has none.
uint32_t CompositeplayerPick(unsigned type, unsigned race, unsigned fallbackRace,
                             unsigned profession, unsigned index)
{
    unsigned count = 0;
    // For example, index 7 in a list of five ids gives entry 2. The fallback list has to be
    // non-empty, because a count of zero would make the modulo divide by zero; Create secures this
    // by accepting a race that passed the asset check.
    const uint16_t* ids = CompositeDataGetIds(type, race, profession, &count);
    if (!count)
        ids = CompositeDataGetIds(type, fallbackRace, profession, &count);
    ASSERT_MSG(count, "count");
    return ids[index % count];
}

// A colour record of a list, with the same fallback.
const uint8_t* CompositeplayerColor(bool hair, unsigned race, unsigned fallbackRace, unsigned sex,
                                    unsigned profession, unsigned index)
{
    unsigned count = 0;
    const uint8_t* records = hair ? ConstColorHairGetInfo(race, sex, profession, &count)
                                  : ConstColorSkinGetInfo(race, sex, profession, &count);
    if (!records || !count)
        records = hair ? ConstColorHairGetInfo(fallbackRace, sex, profession, &count)
                       : ConstColorSkinGetInfo(fallbackRace, sex, profession, &count);
    ASSERT_MSG(records && count, "count");
    // A record is five bytes long. With eight records, index 9 wraps to 1 and the result points at
    // byte 5 of the table. The pointer leads into the constant table, so the caller neither owns
    // nor frees it.
    return records + 5 * (index % count);
}

CICompositePlayer* CompositeplayerGet(HComposite composite)
{
    CIComposite* c = CompositeLookupOrCurrent(composite);
    if (!c || c->IsStandIn() || c->GetProfession() == COMPOSITE_PROFESSION_NONE)
        return nullptr;
    return static_cast<CICompositePlayer*>(c);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and appearance

CICompositePlayer::CICompositePlayer(uint32_t flags, unsigned resolution, uint32_t appearance)
    : m_appearance(appearance), m_createFlags(flags), m_resolution(resolution)
{
    // No item has geometry in the model yet, so GetItemClassFlags must find the none mark until an
    // Update has built the list.
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex),
              COMPOSITEPLAYER_NO_CLASS);
}

CICompositePlayer::~CICompositePlayer()
{
    // Base parts and worn items are separate sets, and both have to be cleared for each component.
    for (unsigned i = 0; i < COMPOSITE_COMPONENT_COUNT; ++i) {
        m_componentBase[i].Clear();
        m_componentItem[i].Clear();
    }
}

float CICompositePlayer::ScaleOf(uint32_t appearance) const
{
    // The low four bits are a signed number: 0 to 7 stand for themselves, and 8 to 15 become -8 to
    // -1.
    int32_t height = int32_t(CompositeplayerField(CHAR_APPEARANCE_BODY_SCALE, appearance) & 0xF);
    if (height >= 8)
        height -= 16;
    const float base = COMPOSITEPLAYER_SCALE_BASE[m_profession];
    const float shift = m_sex ? 0.06f : 0.0f;
    const float lo = base - 0.08f - shift;
    const float hi = base + 0.08f - shift;
    // Maps -8 to 7 evenly onto lo to hi. With base 1.0 and sex 0 the range is 0.92 to 1.08: field
    // 8 gives 0.92, field 7 gives 1.08, and field 0 gives 0.92 + 8 * 0.16 / 15, about 1.005. For
    // sex 1 the whole range lies 0.06 lower.
    return lo + float(height + 8) * (hi - lo) / 15.0f;
}

// Settles race, sex and profession, then builds the model and the base parts. On false no model
// exists and the object is of no use, so CompositePlayerCreate deletes it. On true the parts are
// marked dirty, and their geometry and textures reach the model in Update.
bool CICompositePlayer::Create(const float position[3], float* scale)
{
    const unsigned race0 = CompositeplayerField(CHAR_APPEARANCE_RACE, m_appearance);
    const unsigned sex0 = CompositeplayerField(CHAR_APPEARANCE_SEX, m_appearance);
    const unsigned prof0 = CompositeplayerField(CHAR_APPEARANCE_PROFESSION, m_appearance);
    // The appearance's own combination first, then the other races, the
    // other sex, then the next professions.
    bool found = CompositeplayerHasAssets(m_createFlags, race0, sex0, prof0, true);
    unsigned race = race0, sex = sex0, profession = prof0;
    // Step 0 would be the combination already tried, so the count starts at 1. The step is read as
    // a mixed number with race turning fastest, then sex, then profession. With three races and
    // two sexes, step 4 means next race and other sex, and step 6 means own race and sex with the
    // next profession.
    for (unsigned step = 1;
         !found && step < CHAR_APPEARANCE_RACES * CHAR_APPEARANCE_SEXES * COMPOSITE_PROFESSIONS + 1;
         ++step) {
        const unsigned r = step % CHAR_APPEARANCE_RACES;
        const unsigned s = (step / CHAR_APPEARANCE_RACES) % CHAR_APPEARANCE_SEXES;
        const unsigned p = step / (CHAR_APPEARANCE_RACES * CHAR_APPEARANCE_SEXES);
        // The modulo on the starting value brings an out-of-range field of the appearance into
        // range before the offset is added, so the search covers valid combinations even when the
        // appearance itself is not valid.
        race = (race0 % CHAR_APPEARANCE_RACES + r) % CHAR_APPEARANCE_RACES;
        sex = (sex0 % CHAR_APPEARANCE_SEXES + s) % CHAR_APPEARANCE_SEXES;
        profession = (prof0 % COMPOSITE_PROFESSIONS + p) % COMPOSITE_PROFESSIONS;
        found = CompositeplayerHasAssets(m_createFlags, race, sex, profession, false);
    }
    if (!found)
        return false;
    if (race != race0 || sex != sex0 || profession != prof0) {
        CompositeplayerLog("Substituting", race, sex, profession);
        CompositeTrace trace = {COMPOSITE_TRACE_SUBSTITUTE, race, sex, profession, {}, {}};
        CompositeTraceEmit(trace);
    }
    // These three must be set before ScaleOf and SetBaseComponents run, as both read them. They
    // can differ from the fields in m_appearance after a substitution, so later code takes race,
    // sex and profession from here.
    m_race = race;
    m_sex = sex;
    m_profession = profession;

    const unsigned skeletonType = (m_createFlags & COMPOSITE_CREATE_ALT_SKELETON)
                                      ? COMPOSITEPLAYER_TYPE_SKELETON_ALT
                                      : COMPOSITEPLAYER_TYPE_SKELETON;
    const uint32_t skeleton =
        CompositeplayerGeometry(CompositeplayerFirst(skeletonType, race, profession), sex);
    uint32_t modelFlags = COMPOSITEPLAYER_MODEL_FLAGS;
    if (m_createFlags & COMPOSITE_CREATE_MODEL_FLAG)
        modelFlags |= COMPOSITEPLAYER_MODEL_FLAG_EXTRA;
    // The blit textures handed over here are the targets that Update paints into and that
    // SetEmblem uses for the emblem.
    m_model = CompositeModelCreate(skeleton, m_resolution, position, modelFlags, m_blitTextures);
    ASSERT_MSG(m_model, "model");
    const float s = ScaleOf(m_appearance);
    ModelSetScale(m_model, s);
    if (scale)
        *scale = s;
    // Recording what is still pending lets Update mark these components dirty again once their
    // data has arrived.
    SetBaseComponents(true);
    MarkDirty();
    return true;
}

// Chooses the face of component 0 and gives it both the hair and the skin colour, which is why a
// change of either colour comes back here.
void CICompositePlayer::SetFace(bool recordPending)
{
    const unsigned v = CompositeplayerField(CHAR_APPEARANCE_FACE, m_appearance);
    unsigned race = m_race;
    unsigned index = v;
    // From profession 1 on, the face value runs through the lists of races 0, 1 and 2 laid end to
    // end. With limits 5, 4 and 3, value 7 passes the first list and becomes race 1, index 2. A
    // value past all three keeps the character's own race, and CompositeplayerPick wraps the
    // index.
    if (m_profession >= 1) {
        unsigned limit[CHAR_APPEARANCE_RACES];
        for (unsigned r = 0; r < CHAR_APPEARANCE_RACES; ++r)
            limit[r] = ConstCharGetAppearanceLimit(0, r, m_profession, m_sex);
        if (v < limit[0]) {
            race = 0;
        } else if (v < limit[0] + limit[1]) {
            race = 1;
            index = v - limit[0];
        } else if (v < limit[0] + limit[1] + limit[2]) {
            race = 2;
            index = v - limit[0] - limit[1];
        }
    }
    SetBase(
        0, CompositeplayerPick(COMPOSITEPLAYER_TYPE_FACE[m_sex], race, m_race, m_profession, index),
        recordPending);
    m_componentBase[0].SetColor1(ColorOf(true, m_appearance));
    m_componentBase[0].SetColor2(ColorOf(false, m_appearance));
}

void CICompositePlayer::SetBase(unsigned component, uint32_t id, bool recordPending)
{
    // The pending bit is added and never taken away here; Update clears it when neither the base
    // part nor the item of the component is waiting any more. With recordPending false the mask
    // stays as it was.
    bool pending = false;
    m_componentBase[component].SetId(id, m_sex, m_resolution, recordPending ? &pending : nullptr);
    if (pending)
        m_pendingMask |= 1u << component;
}

const uint8_t* CICompositePlayer::ColorOf(bool hair, uint32_t appearance) const
{
    // The stored colour value is decoded into an index and the race whose table it belongs to,
    // which need not be the character's race. If that race has no records for this sex and
    // profession, the character's own race is used.
    unsigned index = 0, race = m_race;
    const uint32_t value = CompositeplayerField(
        hair ? CHAR_APPEARANCE_HAIR_COLOR : CHAR_APPEARANCE_SKIN_COLOR, appearance);
    if (hair)
        ConstCharDecodeHairColor(value, m_profession, &index, &race);
    else
        ConstCharDecodeSkinColor(value, m_profession, &index, &race);
    return CompositeplayerColor(hair, race, m_race, m_sex, m_profession, index);
}

void CICompositePlayer::SetHair(bool recordPending)
{
    // As with colours, the style value yields both an index and a race, and the character's own
    // race is the fallback when that race has no hair list. The style is read from m_appearance,
    // so a new appearance must be stored before the call.
    unsigned index = 0, race = m_race;
    ConstCharDecodeHairStyle(CompositeplayerField(CHAR_APPEARANCE_HAIR_STYLE, m_appearance),
                             m_profession, &index, &race, m_sex);
    SetBase(
        2, CompositeplayerPick(COMPOSITEPLAYER_TYPE_HAIR[m_sex], race, m_race, m_profession, index),
        recordPending);
    m_componentBase[2].SetColor1(ColorOf(true, m_appearance));
}

void CICompositePlayer::SetBaseComponents(bool recordPending)
{
    SetFace(recordPending);
    SetHair(recordPending);
    const uint8_t* skin = ColorOf(false, m_appearance);
    for (unsigned i = 0; i < 4; ++i) {
        // Component and type numbers run in different orders: components 3, 4, 5 and 6 take types
        // 3, 5, 6 and 4.
        SetBase(3 + i, CompositeplayerFirst(COMPOSITEPLAYER_BASE_TYPES[i], m_race, m_profession),
                recordPending);
        m_componentBase[3 + i].SetColor2(skin);
    }
}

// Applies a new appearance to the existing model. It returns 1 when the appearance is in place,
// also when nothing differed, and 0 when race, sex or profession differ. The skeleton depends on
// those three, so such a change needs a new composite, and this one is left untouched.
int CICompositePlayer::SetAppearance(uint32_t appearance, float* scale)
{
    ASSERT_MSG(m_model, "m_model");
    // The current scale is written first so that the early returns also leave a valid value for
    // the caller.
    if (scale)
        *scale = ModelGetScale(m_model);
    uint32_t changed = 0;
    // Comparing field by field gives one bit per changed field, and the tests below use these bits
    // to redo just the parts that depend on them.
    for (unsigned f = 0; f < CHAR_APPEARANCES; ++f)
        if (CompositeplayerField(f, appearance) != CompositeplayerField(f, m_appearance))
            changed |= 1u << f;
    if (!changed)
        return 1;
    if (changed & ((1u << CHAR_APPEARANCE_PROFESSION) | (1u << CHAR_APPEARANCE_RACE) |
                   (1u << CHAR_APPEARANCE_SEX)))
        return 0;
    const float s = ScaleOf(appearance);
    if (changed & (1u << CHAR_APPEARANCE_BODY_SCALE))
        ModelSetScale(m_model, s);
    if (scale)
        *scale = s;
    // SetFace and SetHair read m_appearance, so it has to be replaced before they run.
    m_appearance = appearance;
    if (changed & (1u << CHAR_APPEARANCE_SKIN_COLOR)) {
        const uint8_t* skin = ColorOf(false, appearance);
        // These are the base components that take the skin colour: the face and the four body
        // parts. Hair is left out because it gets the hair colour alone.
        for (unsigned component : {0u, 3u, 4u, 5u, 6u})
            m_componentBase[component].SetColor2(skin);
        m_textureDirty = 0xFFFF;
    }
    // The face is painted with both colours, so either one forces a repaint of component 0. Its
    // geometry is marked only when the face itself changed.
    if (changed & ((1u << CHAR_APPEARANCE_FACE) | (1u << CHAR_APPEARANCE_HAIR_COLOR) |
                   (1u << CHAR_APPEARANCE_SKIN_COLOR))) {
        SetFace(false);
        m_textureDirty |= 1u << 0;
        if (changed & (1u << CHAR_APPEARANCE_FACE))
            m_geometryDirty |= 1u << 0;
    }
    if (changed & ((1u << CHAR_APPEARANCE_HAIR_COLOR) | (1u << CHAR_APPEARANCE_HAIR_STYLE))) {
        SetHair(false);
        m_textureDirty |= 1u << 2;
        if (changed & (1u << CHAR_APPEARANCE_HAIR_STYLE))
            m_geometryDirty |= 1u << 2;
    }
    // A change of body scale alone was already applied to the model above and needs no Update for
    // itself.
    if (m_textureDirty)
        MarkDirty();
    return 1;
}

// ---------------------------------------------------------------------------
// Items and visibility

void CICompositePlayer::SetItem(uint32_t id, uint32_t dye, uint32_t flags, uint32_t dyeMode)
{
    // Ids come from item files and the server: checked before a row is read.
    if (!CompositeIsItem(id)) {
        LogMsg(1, "Composite: composite id %u is not a known item; nothing is worn", id);
        return;
    }
    const uint32_t word = CompositeDataGetItem(id)->word;
    // An item row carries one profession and is worn only by a character of that same profession.
    const unsigned itemProfession =
        (word >> COMPOSITE_ROW_PROFESSION_SHIFT) & COMPOSITE_ROW_PROFESSION_MASK;
    if (itemProfession != m_profession) {
        LogMsg(1, "Composite item %u is not compatible with character profession %u", id,
               m_profession);
        return;
    }
    if (word & COMPOSITE_ROW_DEV) {
        LogMsg(1,
               "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in "
               "LIVE build",
               id);
        return;
    }
    // The component number indexes the arrays and gives the bit in all the masks, so it must be
    // below the none value before it is used.
    const unsigned component = CompositeConstGetComponent(CompositeGetType(id));
    if (component >= COMPOSITE_COMPONENT_NONE) {
        LogMsg(1, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    const uint32_t bit = 1u << component;
    CICompositeComponent& item = m_componentItem[component];
    // Wearing the same id again skips the reload and the geometry change but still goes on to the
    // dye and the repaint. That is how OnSlotUpdate can change a colour by calling SetItem.
    if (item.m_id != id) {
        bool pending = false;
        item.SetId(id, m_sex, m_resolution, &pending);
        if (pending)
            m_pendingMask |= bit;
        m_geometryDirty |= bit;
    }
    // An identity dye sets no colours, so the component keeps the ones it has at this point.
    if (!ConstItemColorIsIdentity(dye, flags)) {
        float values[5];
        ConstItemColorDecode(dye, flags, dyeMode, values);
        item.SetColors(values);
    }
    // The costume tables are asked with profession - 1, so profession 0 has to be left out or the
    // unsigned value would wrap. Hiding sets no bits back; the parts become visible again through
    // other SetVisibility calls, such as those for the costume slots.
    if (m_profession >= 1) {
        if (ConstCostumeGetProfessionA(id, m_profession - 1) == COMPOSITEPLAYER_BODY_SET_HIDING)
            SetVisibility(0, COMPOSITEPLAYER_HIDE_BODY, 0, COMPOSITEPLAYER_HIDE_BODY);
        const unsigned head = ConstCostumeGetProfessionB(id, m_profession - 1);
        if (std::find(std::begin(COMPOSITEPLAYER_HEAD_SETS_HIDING),
                      std::end(COMPOSITEPLAYER_HEAD_SETS_HIDING),
                      head) != std::end(COMPOSITEPLAYER_HEAD_SETS_HIDING))
            SetVisibility(0, COMPOSITEPLAYER_HIDE_FACE, 0, COMPOSITEPLAYER_HIDE_FACE);
    }
    m_textureDirty |= bit;
    MarkDirty();
}

// Components 1 and 2 are taken off together, whichever of them is named: both calls clear the two
// items and mark bits 0x6. The base parts stay, so Update shows them again where they are visible.
void CICompositePlayer::RemoveItemComponent(unsigned component)
{
    m_componentItem[component].Clear();
    uint32_t bits = 1u << component;
    if (component == 2) {
        m_componentItem[1].Clear();
        bits |= 1u << 1;
    } else if (component == 1) {
        m_componentItem[2].Clear();
        bits |= 1u << 2;
    }
    m_geometryDirty |= bits;
    m_textureDirty |= bits;
    MarkDirty();
}

void CICompositePlayer::ClearItems()
{
    for (unsigned component = 0; component < COMPOSITE_COMPONENT_COUNT; ++component) {
        // Empty components are passed over so that they are not marked for rebuilding.
        if (!m_componentItem[component].m_id)
            continue;
        m_componentItem[component].Clear();
        m_geometryDirty |= 1u << component;
        m_textureDirty |= 1u << component;
    }
    MarkDirty();
}

void CICompositePlayer::SetVisibility(uint32_t baseSet, uint32_t baseClear, uint32_t itemSet,
                                      uint32_t itemClear)
{
    // Clearing comes before setting, so a bit given in both masks ends up set.
    const uint16_t base = uint16_t((m_baseVisible & ~baseClear) | baseSet);
    const uint16_t item = uint16_t((m_itemVisible & ~itemClear) | itemSet);
    // Only bits that really flipped become dirty. If base visibility is 0xFF and 0x7 is cleared,
    // it becomes 0xF8 and 0x7 is marked; the same call again marks nothing.
    const uint16_t changed = uint16_t((base ^ m_baseVisible) | (item ^ m_itemVisible));
    m_baseVisible = base;
    m_itemVisible = item;
    m_geometryDirty |= changed;
    m_textureDirty |= changed;
    MarkDirty();
}

void CICompositePlayer::ApplyCostumeVisibility()
{
    // The slot's item id is tested before its data, since the data counts only while the slot is
    // filled.
    const bool body =
        m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY] &&
        m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COMPOSITEPLAYER_COSTUME_BODY_HIDING;
    if (body) {
        SetVisibility(0, COMPOSITEPLAYER_HIDE_BODY, 0, COMPOSITEPLAYER_HIDE_BODY);
        return;
    }
    // The parts are first shown and the face is then hidden again if the headgear asks for it.
    // After this, components 1 and 2 are visible and component 0 depends on the headgear. When the
    // body costume hides, the headgear makes no difference, because 0x7 already includes the face.
    SetVisibility(COMPOSITEPLAYER_HIDE_BODY, 0, COMPOSITEPLAYER_HIDE_BODY, 0);
    if (m_slotItemId[COMPOSITE_SLOT_COSTUME_HEAD] &&
        CompositeplayerHeadHides(m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId))
        SetVisibility(0, COMPOSITEPLAYER_HIDE_FACE, 0, COMPOSITEPLAYER_HIDE_FACE);
}

void CICompositePlayer::OnSlotAdd(unsigned slot)
{
    const ItemCliData& data = m_slotItemData[slot];
    // A head costume also takes off the items of components 1 and 2. Costume slots change
    // visibility here and never reach SetItem or the base class.
    if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        RemoveItemComponent(1);
        ApplyCostumeVisibility();
    } else if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        ApplyCostumeVisibility();
    } else if (!data.fileId) {
        return;
    } else if (data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE) {
        SetItem(data.fileId, data.word1, data.flags, data.byte1);
    } else {
        CIComposite::OnSlotAdd(slot);
    }
}

void CICompositePlayer::OnSlotUpdate(unsigned slot)
{
    const ItemCliData& data = m_slotItemData[slot];
    // Updates in the costume slots fall through both branches and do nothing. Other slots go to
    // SetItem for composite items and to the base class for the rest, including records with no
    // file id.
    if (data.fileId && (data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE) &&
        slot < COMPOSITE_SLOT_COSTUME_BODY)
        SetItem(data.fileId, data.word1, data.flags, data.byte1);
    else if (slot < COMPOSITE_SLOT_COSTUME_BODY)
        CIComposite::OnSlotUpdate(slot);
}

void CICompositePlayer::OnSlotRemove(unsigned slot)
{
    // The record of the removed item must still be in the slot when this runs, as it tells what
    // was worn and so what has to be undone.
    const ItemCliData& data = m_slotItemData[slot];
    const uint32_t head = m_slotItemId[COMPOSITE_SLOT_COSTUME_HEAD]
                              ? m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId
                              : 0;
    const uint32_t body = m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY]
                              ? m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId
                              : 0;
    // The order matters: the parts hidden by the costume are shown first, and the headgear still
    // worn then hides the face again. The other way round, showing 0x7 would bring back a face
    // that should stay hidden.
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        if (data.fileId == COMPOSITEPLAYER_COSTUME_BODY_HIDING)
            SetVisibility(COMPOSITEPLAYER_HIDE_BODY, 0, COMPOSITEPLAYER_HIDE_BODY, 0);
        if (CompositeplayerHeadHides(head))
            SetVisibility(0, COMPOSITEPLAYER_HIDE_FACE, 0, COMPOSITEPLAYER_HIDE_FACE);
        return;
    }
    // The mirror case: the face is shown again, and a body costume that is still worn then hides
    // components 0 to 2.
    if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        if (CompositeplayerHeadHides(data.fileId))
            SetVisibility(COMPOSITEPLAYER_HIDE_FACE, 0, COMPOSITEPLAYER_HIDE_FACE, 0);
        if (body == COMPOSITEPLAYER_COSTUME_BODY_HIDING)
            SetVisibility(0, COMPOSITEPLAYER_HIDE_BODY, 0, COMPOSITEPLAYER_HIDE_BODY);
        return;
    }
    if (!(data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE)) {
        CIComposite::OnSlotRemove(slot);
        return;
    }
    if (!CompositeIsItem(data.fileId))
        return; // never worn: SetItem refused it
    // The component is worked out again from the item's type, by the same lookup SetItem used, so
    // the item is taken from the place where it was put.
    const unsigned component = CompositeConstGetComponent(CompositeGetType(data.fileId));
    if (component >= COMPOSITE_COMPONENT_NONE) {
        LogMsg(1, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
               data.fileId);
        return;
    }
    RemoveItemComponent(component);
}

uint32_t CICompositePlayer::GetItemClassFlags(unsigned slot)
{
    if (!m_slotItemId[slot])
        return 0;
    const ItemCliData& data = m_slotItemData[slot];
    if (!(data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE))
        return CIComposite::GetItemClassFlags(slot);
    const unsigned component = CompositeIsItem(data.fileId)
                                   ? CompositeConstGetComponent(CompositeGetType(data.fileId))
                                   : COMPOSITE_COMPONENT_NONE;
    if (component >= COMPOSITE_COMPONENT_NONE) {
        LogMsg(1,
               "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item "
               "%u.",
               data.fileId);
        return 0;
    }
    // The class index is the item's position in the geometry list of the last rebuild, and
    // m_classFlags was passed to the model along with that same list. An item that is hidden or
    // has no geometry has no position and gives 0.
    const uint8_t index = m_componentClassIndex[component];
    return index == COMPOSITEPLAYER_NO_CLASS ? 0 : m_classFlags[index];
}

bool CICompositePlayer::AcceptLinkModel(HModel model)
{
    // Without the wait flag any model is accepted at once; with it, a model is accepted only after
    // it has loaded.
    return !(m_createFlags & COMPOSITE_CREATE_WAIT_LINKS) || ModelIsLoaded(model);
}

// ---------------------------------------------------------------------------
// Emblem

void CICompositePlayer::SetEmblem(uint32_t teamColorId, const GuildCliCape* tabard)
{
    const uint32_t id = CompositeplayerFirst(COMPOSITEPLAYER_TYPE_EMBLEM, m_race, m_profession);
    if (!id) {
        LogMsg(1, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    if (!m_blitTextures[COMPOSITE_BLIT_EMBLEM])
        LogMsg(1, "Composite: emblem texture not found in model for profession %u", m_profession);
    else
        CompositeApplyTeamTexture(m_blitTextures[COMPOSITE_BLIT_EMBLEM], m_resolution, tabard,
                                  teamColorId);
    if (teamColorId) {
        uint32_t packed = 0;
        ConstColorTeamGet(&packed, teamColorId);
        // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. For
        // instance 0x336699 becomes 0.2, 0.4 and 0.6. A team colour id of 0 leaves the material
        // parameter as it is.
        const float rgb[4] = {float((packed >> 16) & 0xFF) / 255.0f,
                              float((packed >> 8) & 0xFF) / 255.0f, float(packed & 0xFF) / 255.0f,
                              0.0f};
        ModelSetMaterialParam(m_model, 3, rgb);
    }
    const uint32_t bit = 1u << COMPOSITEPLAYER_EMBLEM_COMPONENT;
    CICompositeComponent& emblem = m_componentBase[COMPOSITEPLAYER_EMBLEM_COMPONENT];
    // The comparison must come before SetId overwrites the old id. A new colour or cape on the
    // same emblem then repaints without a geometry change.
    if (emblem.m_id != id)
        m_geometryDirty |= bit;
    emblem.SetId(id, m_sex, m_resolution, nullptr);
    m_textureDirty |= bit;
    MarkDirty();
}

void CICompositePlayer::ClearEmblem()
{
    m_componentBase[COMPOSITEPLAYER_EMBLEM_COMPONENT].Clear();
    m_geometryDirty |= 1u << COMPOSITEPLAYER_EMBLEM_COMPONENT;
    m_textureDirty |= 1u << COMPOSITEPLAYER_EMBLEM_COMPONENT;
    MarkDirty();
}

// ---------------------------------------------------------------------------
// Update

bool CICompositePlayer::Update()
{
    // Components 0, 1 and 2 are repainted as a group: if one of them is dirty, all three are
    // painted again in component order.
    if (m_textureDirty & 0x7)
        m_textureDirty |= 0x7;
    const bool rv = CIComposite::Update();
    ASSERT_MSG(rv, "rv");
    for (unsigned component = 0; component < COMPOSITE_COMPONENT_COUNT; ++component) {
        const uint32_t bit = 1u << component;
        if (!(m_pendingMask & bit))
            continue;
        // Both calls are made before the test, so that a waiting base part does not keep the item
        // from being resolved. The component is marked dirty once neither is waiting, since its
        // geometry and textures can now be used in full.
        const bool base = m_componentBase[component].ResolvePending();
        const bool item = m_componentItem[component].ResolvePending();
        if (!base && !item) {
            m_pendingMask &= ~bit;
            m_geometryDirty |= bit;
            m_textureDirty |= bit;
        }
    }
    // This return comes before the class indices are reset, so they keep matching the geometry
    // list that the model holds. The result tells whether everything has arrived, not whether
    // something was rebuilt.
    if (!m_geometryDirty && !m_textureDirty)
        return m_pendingMask == 0;

    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex),
              COMPOSITEPLAYER_NO_CLASS);
    // A component can add both its base part and an overlay item, hence two places for each.
    uint32_t geometry[2 * COMPOSITE_COMPONENT_COUNT];
    unsigned count = 0;
    for (unsigned component = 0; component < COMPOSITE_COMPONENT_COUNT; ++component) {
        const uint32_t bit = 1u << component;
        const CICompositeComponent& base = m_componentBase[component];
        const CICompositeComponent& item = m_componentItem[component];
        const bool baseCounts = (m_baseVisible & bit) && base.m_id;
        const bool itemCounts = (m_itemVisible & bit) && item.m_id;
        const bool paint = (m_textureDirty & bit) != 0;
        if (baseCounts) {
            // A visible item with geometry takes the place of the base part, unless it is an
            // overlay, in which case both are drawn. An item without geometry leaves the base
            // geometry in place and adds only its textures.
            const bool replaced = itemCounts && item.m_geometry &&
                                  !(item.m_flags & CICompositeComponent::FLAG_OVERLAY);
            if (!replaced && base.m_geometry)
                geometry[count++] = base.m_geometry;
            // The base part is painted even when its geometry is replaced, and it must come before
            // the item so that the item's paint lies on top.
            if (paint)
                base.Blit(m_blitTextures, m_profession, m_sex, component, m_resolution);
        }
        if (itemCounts) {
            if (item.m_geometry) {
                // The index is taken before the count goes up and so names the item's own entry.
                // If component 0 adds a base part and component 1 then adds a base part and an
                // overlay, the overlay gets index 2.
                m_componentClassIndex[component] = uint8_t(count);
                geometry[count++] = item.m_geometry;
            }
            if (paint)
                item.Blit(m_blitTextures, m_profession, m_sex, component, m_resolution);
        }
    }
    // A repaint alone leaves the model's geometry untouched. The class indices were rebuilt above
    // all the same, which is why the loop gathers the list even when only textures are dirty.
    if (count && m_geometryDirty) {
        ModelSetGeometryIds(m_model, count, geometry, m_classFlags);
        CompositeTrace trace = {COMPOSITE_TRACE_GEOMETRY, count, 0, 0, {}, {}};
        CompositeTraceEmit(trace);
    }
    m_geometryDirty = 0;
    m_textureDirty = 0;
    return m_pendingMask == 0;
}

void CICompositePlayer::GetSummary(CompositeSummary* summary) const
{
    *summary = {};
    // This is the appearance as it was given, so after a substitution in Create its race, sex or
    // profession can differ from those of the model.
    summary->appearance = m_appearance;
    for (unsigned slot : COMPOSITEPLAYER_SUMMARY_SLOTS) {
        const ItemCliData& data = m_slotItemData[slot];
        if (!(data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE) || !data.fileId)
            continue;
        // Entries are packed without gaps: slots that are empty or hold no composite item are
        // skipped, so an entry's position does not tell its slot. An entry without the dye flag
        // keeps mode 0, and a dyed one whose own mode is 0 gets the default of 43.
        const unsigned i = summary->count++;
        summary->ids[i] = data.fileId;
        summary->dyes[i] = data.word1;
        if (data.flags & COMPOSITE_ITEM_FLAG_DYE)
            summary->dyeModes[i] = data.byte1 ? data.byte1 : COMPOSITEPLAYER_SUMMARY_DYE_MODE;
    }
}

// ---------------------------------------------------------------------------
// Item models and geometry

uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t id, const CICompositePlayer* composite)
{
    if (!CompositeIsItem(id)) {
        LogMsg(1, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    const CompositeDataItem* row = CompositeDataGetItem(id);
    // The shared geometry column wins over the columns chosen by sex. Without a composite to ask,
    // sex 0 is assumed. The result is 0 when the chosen column is empty.
    uint32_t file = row->file[COMPOSITEPLAYER_FILE_GEOMETRY_SHARED];
    if (!file)
        file = row->file[composite && composite->m_sex ? 5 : 0];
    if (!file)
        LogMsg(1,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a "
               "geometry file.",
               id);
    return file;
}

HModel CICompositePlayer::CreateItemModel(const CICompositePlayer* composite, uint32_t itemId,
                                          const float position[3])
{
    const float origin[3] = {0, 0, 0};
    const ItemCliData* data = ItemCliGetData(itemId);
    const uint32_t id = data ? data->fileId : 0;
    if (!data || !(data->flags & COMPOSITE_ITEM_FLAG_COMPOSITE)) {
        LogMsg(1, "Composite: item %u is not a composite item", itemId);
    } else if (!CompositeIsItem(id)) {
        LogMsg(1, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
    } else {
        const CompositeDataItem* row = CompositeDataGetItem(id);
        // An item with shared geometry is loaded as a model of its own, with no skeleton and no
        // painting of components.
        if (const uint32_t shared = row->file[COMPOSITEPLAYER_FILE_GEOMETRY_SHARED]) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(shared, name);
            return ModelLoadDefault(name, origin);
        }
        unsigned sex = composite ? composite->m_sex : 0;
        uint32_t geometry = row->file[sex ? 5 : 0];
        // If the item has no geometry for the wanted sex, the other one is tried. The sex variable
        // changes along with it, so that the skeleton and the textures below match the geometry.
        if (!geometry) {
            sex = 1 - sex;
            geometry = row->file[sex ? 5 : 0];
        }
        const unsigned profession =
            (row->word >> COMPOSITE_ROW_PROFESSION_SHIFT) & COMPOSITE_ROW_PROFESSION_MASK;
        const uint32_t chapter =
            profession < COMPOSITE_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 0;
        // The skeleton's race comes from the item's profession, not from the player: chapter
        // numbers start at 1, so chapter 2 gives race 1, and chapter 0 falls back to race 0.
        const unsigned race = chapter ? chapter - 1 : 0;
        const uint32_t skeleton =
            geometry && profession < COMPOSITE_PROFESSIONS && race < CompositeDataGetSetCount()
                ? CompositeplayerGeometry(
                      CompositeplayerFirst(COMPOSITEPLAYER_TYPE_SKELETON, race, profession), sex)
                : 0;
        if (!geometry) {
            LogMsg(1,
                   "CICompositePlayer::CreateItemModel(): No geometry defined for composite id "
                   "%u.",
                   id);
        } else if (!skeleton) {
            LogMsg(1, "Composite: Failed to find skeleton for composite item %u", id);
        } else {
            HGrTexture targets[3] = {};
            HModel model = CompositeModelCreate(skeleton, COMPOSITE_RES_HALF, position, 1, targets);
            ModelSetGeometryIds(model, 1, &geometry, nullptr);
            // A temporary component loads and paints the item once. Nothing calls Update for this
            // model, so the colours have to be set before the Blit.
            CICompositeComponent part;
            part.SetId(id, sex, COMPOSITE_RES_HALF, nullptr);
            if (!ConstItemColorIsIdentity(data->word1, data->flags)) {
                float values[5];
                ConstItemColorDecode(data->word1, data->flags, data->byte1, values);
                part.SetColors(values);
            }
            part.Blit(targets, profession, sex, CompositeConstGetComponent(CompositeGetType(id)),
                      COMPOSITE_RES_HALF);
            // The texture handles were needed for painting alone and are closed here. The model
            // handle goes to the caller.
            for (HGrTexture target : targets)
                HandleCloseSafe(target);
            return model;
        }
    }
    // The failing branches above that log a message all end here, with a model loaded from an
    // empty name in place of the item.
    return ModelLoadDefault(u"", origin);
}

// ---------------------------------------------------------------------------
// Public functions

HCompositePlayer CompositePlayerCreate(uint32_t flags, unsigned resolution, uint32_t appearance,
                                       const float position[3], HModel* model, float* scale)
{
    ASSERT_MSG(resolution < 2, "resolution < 2");
    CICompositePlayer* c = new CICompositePlayer(flags, resolution, appearance);
    float s = 1.0f;
    if (!c->Create(position, &s)) {
        // The composite data file comes with the content: one without any
        // player assets is logged and the plain player model stands in.
        delete c;
        LOG_AT(2, "Composite: Failed to find any composite assets; the plain player model "
                  "stands in");
        return CompositeStandInCreate(appearance, position, model, scale);
    }
    // The caller gets a duplicate handle of its own, while the composite keeps the one it uses for
    // later updates.
    if (model)
        *model = HandleDuplicate(c->m_model);
    if (scale)
        *scale = s;
    return CompositeCreateHandle(c, true);
}

void CompositePlayerSetItem(HComposite composite, uint32_t compositeId, uint32_t dye,
                            uint32_t dyeMode)
{
    ASSERT_MSG(compositeId, "compositeId");
    // SetItem reads the dye mode through the flags, so a non-zero mode has to raise the dye flag
    // as well.
    if (CICompositePlayer* c = CompositeplayerGet(composite))
        c->SetItem(compositeId, dye, dyeMode ? COMPOSITE_ITEM_FLAG_DYE : 0, dyeMode);
}

void CompositeClearItems(HComposite composite)
{
    if (CICompositePlayer* c = CompositeplayerGet(composite))
        c->ClearItems();
}

void CompositeSetVisibility(HComposite composite, uint32_t baseSet, uint32_t baseClear,
                            uint32_t itemSet, uint32_t itemClear)
{
    ASSERT_MSG(composite, "composite");
    if (CICompositePlayer* c = CompositeplayerGet(composite))
        c->SetVisibility(baseSet, baseClear, itemSet, itemClear);
}

int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale)
{
    if (composite) {
        const int standIn = CompositeStandInSetAppearance(composite, appearance, scale);
        if (standIn >= 0)
            return standIn;
    }
    CICompositePlayer* c = CompositeplayerGet(composite);
    return c ? c->SetAppearance(appearance, scale) : 0;
}

void CompositeSetPartMask(HComposite composite, uint32_t mask)
{
    ASSERT_MSG(composite, "composite");
    // Each component bit lands in either the set or the clear mask, so the call fixes the
    // visibility of all components whatever it was before. With eight components, mask 0x05 sets
    // 0x05 and clears 0xFA, for base parts and items alike.
    const uint32_t all = (1u << COMPOSITE_COMPONENT_COUNT) - 1;
    CompositeSetVisibility(composite, mask & all, ~mask & all, mask & all, ~mask & all);
}

void CompositePlayerGetItems(HComposite composite, TArray<uint32_t>* ids)
{
    CICompositePlayer* c = CompositeplayerGet(composite);
    // Ids are added in component order behind whatever the array already holds. Hidden items are
    // listed too, since visibility is not asked.
    for (unsigned i = 0; c && i < COMPOSITE_COMPONENT_COUNT; ++i)
        if (c->m_componentItem[i].m_id)
            ids->Push(c->m_componentItem[i].m_id);
}

void CompositeClearEmblem(HComposite composite)
{
    ASSERT_MSG(composite, "composite");
    if (CICompositePlayer* c = CompositeplayerGet(composite))
        c->ClearEmblem();
}

bool CompositeGetSummary(HComposite composite, CompositeSummary* summary)
{
    ASSERT(summary);
    CICompositePlayer* c = CompositeplayerGet(composite);
    // The summary is emptied on failure, so the caller never reads old contents.
    if (!c) {
        *summary = {};
        return false;
    }
    c->GetSummary(summary);
    return true;
}

HModel CompositeCreateItemModel(uint32_t itemId, const float position[3])
{
    ASSERT_MSG(itemId, "itemId");
    // The current player supplies the sex for items that have no shared geometry; without one, sex
    // 0 is tried first.
    return CICompositePlayer::CreateItemModel(CompositeCurrentPlayer(), itemId, position);
}

uint32_t CompositeGetItemGeometry(uint32_t compositeId)
{
    return CICompositePlayer::GetCompositeGeometry(compositeId, CompositeCurrentPlayer());
}
