// A character shown outside the game: appearance, equipment, fade and idle.
#include "game/ui/uicharview.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrandom.h"
#include "game/char/cli/charcliapi.h"
#include "game/composite/composite.h"
#include "game/const/programmer/constchar.h"
#include "game/const/constitem.h"
#include "game/ui/uicharmodel.h"

#include <cmath>

namespace {

// The views' player composites take the alternate skeleton and model flag
// 0x10.
const uint32_t UICHARVIEW_COMPOSITE_FLAGS =
    COMPOSITE_CREATE_ALT_SKELETON | COMPOSITE_CREATE_MODEL_FLAG;
// Builds a player composite and its model from an appearance word, dresses it, and draws it with a
// fade and a randomly chosen idle. SetAppearance comes first, since equipment, linking and
// playback work on the composite or model it makes. Update then moves the opacity, advances the
// animation and collects the drawn submodels, which GatherModels and GetHeightRange use
// afterwards. One static pointer names the current view, and replacing or destroying that view's
// composite also updates the composite system.
const uint32_t UICHARVIEW_DEFAULT_KEYS[CUiCharModel::SEQUENCE_SETS] = {
    0, UI_CHARVIEW_IDLE_KEY, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4, 0x372E7A83};
const uint32_t UICHARVIEW_LINK_FLAGS = 0;
const uint32_t UICHARVIEW_LOAD_FLAGS = 0x22;
// The opacity moves 4 a second: a full fade takes a quarter second.
const float UICHARVIEW_FADE_RATE = 4;
// Starter items: the eight colours and the four item types.
const uint32_t UICHARVIEW_STARTER_COLORS[] = {9, 2, 3, 4, 5, 6, 7, 8};
const unsigned UICHARVIEW_STARTER_TYPES = 4;
// Body height values the range is measured at.
const int32_t UICHARVIEW_HEIGHT_LOW = -8;
const int32_t UICHARVIEW_HEIGHT_HIGH = 7;
const uint32_t UICHARVIEW_PLAY_REPLACE = 2;

CUiCharModel* s_currentView = nullptr;

// Replaces only the body scale field of the appearance word. Encoding all ones yields the mask of
// that field, and the height goes in as a four-bit two's complement number: -8 becomes 0x8 and 7
// stays 0x7.
uint32_t UicharviewWithHeight(uint32_t appearance, int32_t height)
{
    const uint32_t mask = CharCliAppearanceEncode(CHAR_APPEARANCE_BODY_SCALE, uint32_t(-1));
    return (appearance & ~mask) |
           (CharCliAppearanceEncode(CHAR_APPEARANCE_BODY_SCALE, uint32_t(height) & 0xf) & mask);
}

} // namespace

CUiCharModel* CUiCharModel::Create()
{
    return MEM_NEW(CUiCharModel);
}

CUiCharModel::CUiCharModel()
{
    RandLcgSeed(&m_random, UiCharModelSeed());
    // A zero key leaves its set empty, here sets 0 and 2; PlaySequence falls back to the key of
    // set 1 for them.
    for (unsigned set = 0; set < SEQUENCE_SETS; ++set) {
        if (UICHARVIEW_DEFAULT_KEYS[set])
            m_sequence[set].Push(UICHARVIEW_DEFAULT_KEYS[set]);
    }
}

CUiCharModel::~CUiCharModel()
{
    ASSERT_MSG(!m_refCount, "!m_refCount");
    // The current pointer and the composite system let go first, so neither still names the
    // composite when it is closed below.
    if (s_currentView == this) {
        s_currentView = nullptr;
        CompositeSetCurrent(nullptr);
    }
    UnlinkModel();
    HandleCloseSafe(m_model);
    CompositeClose(m_composite);
}

void CUiCharModel::AddRef()
{
    ++m_refCount;
}

void CUiCharModel::Release()
{
    ASSERT_MSG(m_refCount, "m_refCount");
    if (--m_refCount)
        return;
    CUiCharModel* self = this;
    MEM_DELETE(self);
}

CUiCharModel* CUiCharModel::GetCurrent()
{
    return s_currentView;
}

void CUiCharModel::SetAppearance(uint32_t appearance)
{
    m_appearance = appearance;
    // A composite that takes the new appearance in place keeps its model; only a refusal leads to
    // the rebuild below.
    if (m_composite && CompositeSetAppearance(m_composite, appearance, nullptr))
        return;
    // The linked model hangs on the old skeleton.
    UnlinkModel();
    CompositeClose(m_composite);
    HModel model = nullptr;
    m_composite = CompositePlayerCreate(UICHARVIEW_COMPOSITE_FLAGS, COMPOSITE_RES_FULL, appearance,
                                        m_position, &model, nullptr);
    // The old composite is closed by now, so the current view has to hand over its new one at
    // once.
    if (s_currentView == this)
        CompositeSetCurrent(m_composite);
    if (m_model) {
        HandleClose(m_model);
        m_model = model;
        m_shown = false;
        PlaySequence(1, UICHARVIEW_PLAY_REPLACE);
        // PlaySequence has just set m_animTime to 0, so this render puts the new model at the
        // start of its sequence. It collects no submodels.
        ModelRender(m_model, m_animTime, nullptr, 0);
    } else {
        m_model = model;
        PlaySequence(1, 0);
    }
    ModelSetPosition(m_model, m_position, m_forward);
    // These handles came from the previous model; the next Update that draws fills the list again.
    m_submodels.SetCount(0);
}

void CUiCharModel::SetItem(uint32_t compositeId, uint32_t dye, uint32_t flags)
{
    ASSERT_MSG(m_composite, "m_composite");
    CompositeSetItem(m_composite, compositeId, dye, flags);
}

// Keeps a colour from the starter list and otherwise draws one: a random value of 10 gives 10 % 8
// = 2, the third entry, colour 3. The draw comes before the composite check, so it advances the
// view's generator even when nothing is equipped.
void CUiCharModel::EquipStarterItems(unsigned chapter, uint32_t color)
{
    bool starter = false;
    for (uint32_t c : UICHARVIEW_STARTER_COLORS)
        starter |= c == color;
    if (!starter)
        color = UICHARVIEW_STARTER_COLORS[RandLcgGet(&m_random) % arrsize(UICHARVIEW_STARTER_COLORS)];
    if (!m_composite)
        return;
    const uint32_t profession = CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, m_appearance);
    // The appearance and the chapter come from the server's summary.
    if (!chapter || chapter > MISSION_CHAPTER_COUNT || profession >= CHAR_PROFESSIONS) {
        LogMsg(1, "Character model: no starter items for chapter %u, profession %u", chapter,
               profession);
        return;
    }
    for (unsigned type = 0; type < UICHARVIEW_STARTER_TYPES; ++type) {
        if (const uint32_t item = ConstItemGetStarter(chapter, profession, type, nullptr))
            CompositeSetItem(m_composite, item, color, 0);
    }
}

void CUiCharModel::RefreshComposite()
{
    if (m_composite)
        CompositeRefresh(m_composite);
}

void CUiCharModel::GatherModels(TArray<HGrModel>* list) const
{
    ASSERT(list);
    list->Append(m_submodels.Ptr(), m_submodels.Count());
}

void CUiCharModel::GetKeyedPoints(uint32_t key, TArray<float>* positions,
                                  TArray<float>* directions) const
{
    ASSERT(positions && directions);
    if (m_model && ModelIsLoaded(m_model))
        ModelGetKeyedTransforms(m_model, key, positions, directions);
}

// Measures the figure at both ends of the body height field by giving the composite each
// appearance in turn. It needs submodels from the latest Update; without them the outputs stay 0.
void CUiCharModel::GetHeightRange(float heights[2], float* span)
{
    ASSERT(heights);
    heights[0] = heights[1] = 0;
    if (span)
        *span = 0;
    if (!m_composite || !m_model || !ModelIsLoaded(m_model) || !m_submodels.Count())
        return;
    float radius = 0, low = 0, high = 0;
    ModelGetBoundingCylinder(m_model, 0, &radius, &low, &high);
    const float scale = GetScale();
    const float height = std::fabs(high - low) * scale;
    if (span)
        *span = height;
    float measure[2] = {0, 0};
    CompositeSetAppearance(m_composite, UicharviewWithHeight(m_appearance, UICHARVIEW_HEIGHT_LOW),
                           &measure[0]);
    CompositeSetAppearance(m_composite, UicharviewWithHeight(m_appearance, UICHARVIEW_HEIGHT_HIGH),
                           &measure[1]);
    // Puts the view's own appearance back after the two measurements changed the composite.
    CompositeSetAppearance(m_composite, m_appearance, nullptr);
    // The height already includes the scale, so the division takes it out again: bounds of 0 to 70
    // at scale 0.5 give height 35, and a measure of 1.1 gives 1.1 * 35 / 0.5 = 77.
    for (unsigned i = 0; i < 2; ++i)
        heights[i] = scale > 0 ? measure[i] * height / scale : 0;
}

float CUiCharModel::GetScale() const
{
    return m_model ? ModelGetScale(m_model) : 1.0f;
}

bool CUiCharModel::LinkModel(uint32_t fileId)
{
    if (m_linked) {
        LogMsg(1, "Character model: file %u not linked, a model is linked already", fileId);
        return false;
    }
    if (!m_model)
        return false;
    const float origin[3] = {0, 0, 0};
    HModel linked = CompositeLoadModelFile(fileId, origin, UICHARVIEW_LOAD_FLAGS);
    if (!ModelIsLoaded(linked)) {
        HandleClose(linked);
        return false;
    }
    ModelLink(m_model, COMPOSITE_ITEM_POINT_KEY, linked, UICHARVIEW_LINK_FLAGS);
    m_linked = linked;
    return true;
}

void CUiCharModel::UnlinkModel()
{
    if (!m_linked)
        return;
    // Detaches the linked model while its handle is still open; the view owns that handle and
    // closes it next.
    if (m_model)
        ModelUnlink(m_model, COMPOSITE_ITEM_POINT_KEY, m_linked);
    HandleClose(m_linked);
    m_linked = nullptr;
}

void CUiCharModel::UpdateTextureFlag()
{
    // The model system keeps its textures itself; the view only follows
    // which state was asked for.
    m_textureHeld = m_textureFlag;
}

void CUiCharModel::RestartIdle()
{
    // Only marks the request. The bit stays set until an Update finds the model loaded and the
    // opacity above 0.
    m_flags |= 1;
}

void CUiCharModel::MakeCurrent()
{
    // The view may have no composite yet; SetAppearance passes the new one on later, because the
    // pointer already names this view.
    s_currentView = this;
    CompositeSetCurrent(m_composite);
}

void CUiCharModel::SetComponent(uint32_t value, unsigned component)
{
    ASSERT_MSG(component < COMPONENTS, "component < COMPONENTS");
    m_components[component] = value;
    if (m_composite)
        CompositeSetSlotItem(m_composite, component, value, 0);
}

void CUiCharModel::SetPosition(const float position[3], const float forward[3])
{
    ASSERT(position && forward);
    for (unsigned i = 0; i < 3; ++i) {
        m_position[i] = position[i];
        m_forward[i] = forward[i];
    }
    if (m_model)
        ModelSetPosition(m_model, m_position, m_forward);
}

// Picks a random key of the set, then one of the consecutive sequences the model has for it: with
// first 10, count 4 and a random value of 6 the index is 10 + 6 % 4 = 12. If the model has none,
// index 0 is started and the length stays 0. Without a model only the sequence fields are reset.
void CUiCharModel::PlaySequence(unsigned set, uint32_t flags)
{
    ASSERT_MSG(set < SEQUENCE_SETS, "set < SEQUENCE_SETS");
    const TArray<uint32_t>& keys = m_sequence[set];
    const uint32_t key =
        keys.Count() ? keys[RandLcgGet(&m_random) % keys.Count()] : UICHARVIEW_DEFAULT_KEYS[1];
    m_sequenceIndex = 0;
    m_sequenceLength = 0;
    m_animTime = 0;
    if (!m_model)
        return;
    uint32_t count = 0, first = 0;
    ModelGetSequences(m_model, key, &count, &first);
    m_sequenceIndex = count ? first + RandLcgGet(&m_random) % count : 0;
    if (count) {
        ModelSequenceInfo info = {};
        ModelQuerySequence(m_model, m_sequenceIndex, &info);
        m_sequenceLength = info.seconds;
    }
    ModelStartSequenceIndex(m_model, m_sequenceIndex, flags);
}

void CUiCharModel::SetSequenceSet(unsigned set, unsigned count, const uint32_t* keys)
{
    ASSERT_MSG(set < SEQUENCE_SETS, "set < 7");
    ASSERT(keys || !count);
    // An empty list is allowed and makes PlaySequence use its default key. The sequence now
    // playing is not touched.
    m_sequence[set].Assign(keys, count);
}

void CUiCharModel::Update(float seconds, TArray<HGrModel>* list)
{
    // Cleared before the early returns, so a frame that draws nothing leaves no handles from the
    // frame before.
    m_submodels.SetCount(0);
    if (!m_model)
        return;
    if (m_opacity != m_targetOpacity) {
        const float step = UICHARVIEW_FADE_RATE * seconds;
        // The clamp assigns the target itself, so the inequality test above ends the fade exactly.
        // In 0.1 seconds the step is 0.4, and 0.8 on its way to 1 lands on 1, not 1.2.
        if (m_opacity < m_targetOpacity)
            m_opacity = m_opacity + step < m_targetOpacity ? m_opacity + step : m_targetOpacity;
        else
            m_opacity = m_opacity - step > m_targetOpacity ? m_opacity - step : m_targetOpacity;
        ModelSetTargetAlpha(m_model, uint8_t(std::lround(m_opacity * 255)));
    }
    // The idle's time starts on the frame the model shows, however long its
    // file took to load.
    if (!ModelIsLoaded(m_model))
        return;
    float advance = seconds;
    m_animTime += seconds;
    if (m_opacity == 0)
        return; // nothing is drawn
    if (m_flags & 1) {
        // The idle starts somewhere in its first half.
        m_flags &= ~1u;
        // A random value of 125 gives 125 % 50 = 25, a quarter of the length, or 1 second into a 4
        // second sequence. The restart begins the sequence anew, so the whole offset goes in as
        // this frame's advance.
        m_animTime = float(RandLcgGet(&m_random) % 50) * 0.01f * m_sequenceLength;
        ModelStartSequenceIndex(m_model, m_sequenceIndex, 0);
        advance = m_animTime;
    }
    ModelRender(m_model, advance, &m_submodels, 0);
    // A render without submodels does not count as shown, so the log line waits for the first real
    // drawing and comes once per model.
    if (!m_shown && m_submodels.Count()) {
        m_shown = true;
        if (m_pin)
            LogMsg(0, "Figure shown: %s", m_pin);
    }
    if (list)
        list->Append(m_submodels.Ptr(), m_submodels.Count());
}
