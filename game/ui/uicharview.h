// One character shown outside the game: the model a player composite
// builds from a packed appearance word and its equipment, placed in the
// pre-game scene or in character creation, fading in and out, playing a
// random idle and carrying at most one linked model. Its idle and its
// random choices come from a generator of its own (UiCharModelSeed), and
// its time starts on the frame its model has loaded and shows. Shared by reference
// count: the select page and the scene hold the same view.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/rtlrandom.h"
#include "engine/gr/grtypes.h"
#include "engine/model/model.h"
#include "game/composite/compositemodel.h"

#include <cstdint>

// The idle sequence of a view's set 1.
const uint32_t UI_CHARVIEW_IDLE_KEY = 0x8985FC38;

class CUiCharModel
{
  public:
    static const unsigned SEQUENCE_SETS = 7;
    static const unsigned COMPONENTS = 9;

    // The creator holds the first reference.
    static CUiCharModel* Create();
    void AddRef();
    // Destroys the view when the last reference goes.
    void Release();
    unsigned GetRefCount() const { return m_refCount; }

    void SetAppearance(uint32_t appearance);
    uint32_t GetAppearance() const { return m_appearance; }
    void SetItem(uint32_t compositeId, uint32_t dye, uint32_t flags);
    void EquipStarterItems(unsigned chapter, uint32_t color);
    void RefreshComposite();
    void GatherModels(TArray<HGrModel>* list) const;
    void GetKeyedPoints(uint32_t key, TArray<float>* positions, TArray<float>* directions) const;
    // (height at the smallest, at the largest body size); zeroes before the
    // first render.
    void GetHeightRange(float heights[2], float* span);
    float GetScale() const;
    // False (nothing linked) when a model is linked already or the file
    // does not load.
    bool LinkModel(uint32_t fileId);
    void UnlinkModel();
    bool HasLinkedModel() const { return m_linked != nullptr; }
    void UpdateTextureFlag();
    void RestartIdle();
    void MakeCurrent();
    void SetComponent(uint32_t value, unsigned component);
    void SetPosition(const float position[3], const float forward[3]);
    void PlaySequence(unsigned set, uint32_t flags);
    void SetSequenceSet(unsigned set, unsigned count, const uint32_t* keys);
    void Update(float seconds, TArray<HGrModel>* list);

    // Each time a model of the view has loaded and is drawn for the first
    // time the log says "Figure shown: LABEL" (a script waits for it before
    // it looks at the figure). The label must outlive the view; null: no
    // line.
    void SetPin(const char* label) { m_pin = label; }
    // The model on show has been drawn.
    bool HasShown() const { return m_shown; }

    void SetTargetOpacity(float opacity) { m_targetOpacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    float GetAnimTime() const { return m_animTime; }
    float GetSequenceLength() const { return m_sequenceLength; }
    HModel GetModel() const { return m_model; }
    HComposite GetComposite() const { return m_composite; }
    void SetTextureFlag(bool on) { m_textureFlag = on; }

    // The view whose composite is the current player composite, or null.
    static CUiCharModel* GetCurrent();

    // Use Create and Release; the destructor asserts no reference is left.
    CUiCharModel();
    ~CUiCharModel();

  private:
    unsigned m_refCount = 1;
    uint32_t m_appearance = 0;
    HComposite m_composite = nullptr;
    uint32_t m_flags = 0;
    float m_forward[3] = {0, 1, 0};
    TArray<HGrModel> m_submodels{64};
    bool m_textureFlag = false;
    bool m_textureHeld = false;
    uint32_t m_components[COMPONENTS] = {};
    HModel m_linked = nullptr;
    HModel m_model = nullptr;
    float m_targetOpacity = 1;
    float m_opacity = 1;
    float m_position[3] = {};
    TArray<uint32_t> m_sequence[SEQUENCE_SETS];
    float m_animTime = 0;
    float m_sequenceLength = 0;
    uint32_t m_sequenceIndex = 0;
    RandLcg m_random;
    const char* m_pin = nullptr;
    bool m_shown = false; // the model on show has been drawn
};
