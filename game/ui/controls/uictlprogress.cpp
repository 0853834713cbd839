// The game's progress bars: the shared bar textures, the sliding fill, the
// rate arrows and the four looks.
#include "game/ui/controls/uictlprogress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlease.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicolor.h"

namespace IUiCtlProgress {

// Layer masks.
const uint32_t LAYER_BACKGROUND = 0x1;
const uint32_t LAYER_FOREGROUND = 0x2;
const uint32_t LAYER_FILL = 0x10;
const uint32_t LAYER_OVERLAY = 0x20;
const uint32_t LAYER_6 = 0x40;
const uint32_t LAYER_8 = 0x100;
const uint32_t LAYER_9 = 0x200;

const uint32_t CHANGED_VALUE = 0x1;
const uint32_t CHANGED_MAX = 0x2;
const uint32_t CHANGED_TEXT = 0x4;

const unsigned ART_TEXOP = GR_TEXOP_BLEND_ALPHA;
const unsigned FLASH_TEXOP = GR_TEXOP_ADD_ALPHA;
const uint32_t ART_FLAGS = UI_CTL_IMAGE_FLAGS_TINTED;
const uint32_t TEXT_LAYOUT = 0x15;
const unsigned FILL_SORT = 6;

const float ACTION_FADE_SECONDS = 0.3f;
const float STAT_FADE_SECONDS = 0.2f;
const float COLOR_FADE_SECONDS = 0.5f;
const float FLASH_RISE_SECONDS = 0.2f;
const float FLASH_FALL_SECONDS = 1.0f;

// Action bar textures.
const unsigned ACTION_SOURCES = 4;
const unsigned ACTION_SOURCE_NONE = 4;
const uint32_t ACTION_FILE_IDS[ACTION_SOURCES] = {205419, 205420, 205421, 205422};
const uint32_t ACTION_FRAME_FILE_ID = UI_CTL_PROGRESS_HUD_FRAME_ART;
const uint32_t ACTION_FLASH_FILE_IDS[2] = {205423, 205425};

// Stat bar textures: ten skins, then eight team colours.
const unsigned FILL_SOURCE_INDICES = 18;
const unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10;
const unsigned FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18;
const unsigned STAT_SOURCE_NONE = 18;
const unsigned STAT_SOURCE_LOWERED_MAX = 7;
const uint32_t STAT_FILE_IDS[FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST] = {
    205426, 205427, 205428, 205429, 205430, 205431, 205432, 205433, 205434, 205436};
const uint32_t STAT_TEAM_FILE_ID = 205435;
const uint32_t STAT_BORDER_FILE_ID = 205438;
const uint32_t STAT_BORDER_LARGE_FILE_ID = 205437;
const uint32_t STAT_INDICATOR0_FILE_ID = 205439;
const uint32_t STAT_INDICATOR1_FILE_ID = 205440;
const uint32_t STAT_INDICATOR_BOTH_FILE_ID = 205441;
const unsigned STAT_DIM_ALPHA = 60;

// Colour bar textures.
const uint32_t COLOR_FILL_FILE_ID = 198581;
const uint32_t COLOR_MARKER_FILE_ID = 198582;
const uint32_t COLOR_BORDER_FILE_ID = 198583;

const uint32_t RATE_ARROW_FILE_ID = 31522;

// Class statics.
UiCtlProgressFillSource sm_actionFillSources[ACTION_SOURCES];
UiCtlProgressFillSource sm_statFillSources[FILL_SOURCE_INDICES];
UiCtlProgressFillSource sm_fillBaseFillSource;
UiCtlProgressFillSource sm_fillMarkerFillSource;
UiCtlSharedImages sm_rateArrows = {
    UiCtlBlendedArt(GR_FORMAT_DXT3, {10, 16}, {32, 16}, RATE_ARROW_FILE_ID, 2)};
HGrModel sm_whiteRectangleModel;

void ReleaseModels(TArray<HGrModel>* models)
{
    while (models->Count())
        HandleClose(models->Pop());
}

unsigned AlphaOf(float fraction)
{
    return unsigned(MathRound(std::clamp(fraction, 0.0f, 1.0f) * 255));
}

void Invalidate(uint32_t frameId, uint32_t mask)
{
    FrameInvalidateLayers(frameId, mask);
}

// ---------------------------------------------------------------------------
// Class statics

void ReleaseSources(UiCtlProgressFillSource* sources, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        HandleCloseSafe(sources[i].material);
        sources[i] = UiCtlProgressFillSource{};
    }
}

// The team-colour texture recoloured for a team colour id (id 0 shows team
// colour 7); a new texture, or null when the file has none.
HGrTexture TeamTexture(HGrTexture base, unsigned colorId)
{
    if (!base)
        return nullptr;
    HGrTexture texture = GrTextureDuplicate(base);
    const float* adjust = ConstColorTeamGetAdjust(colorId ? colorId : 7);
    GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    return texture;
}

// Packs the textures of a bar class into one image list and takes each
// image's material and place in its page. Rows from `fileCount` on are the
// team colours.
void BuildSources(UiCtlProgressFillSource* sources, unsigned count, const uint32_t* fileIds,
                  unsigned fileCount, GrDims imgDims, uint32_t edgeA, uint32_t edgeB)
{
    for (unsigned i = 0; i < count; ++i)
        ASSERT_MSG(!sources[i].material, "!fillSource.material");
    HFrameImageList list =
        FrameImageListCreate(GR_FORMAT_ARGB8888, GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS, imgDims);
    unsigned imageIndexToFillSourceIndexLut[FILL_SOURCE_INDICES];
    HGrTexture teamBase = nullptr;
    if (count > fileCount)
        teamBase = UiCtlArtTexture(STAT_TEAM_FILE_ID, GR_TEXTURE_ENABLE_MODIFICATION |
                                                          GR_TEXTURE_NO_MIP_LEVELS |
                                                          GR_TEXTURE_SINGLE_LEVEL);
    for (unsigned row = 0; row < count; ++row) {
        const unsigned index = FrameImageListAllocIndex(list);
        ASSERT_MSG(index == row, "imageIndex == row");
        imageIndexToFillSourceIndexLut[index] = row;
        HGrTexture texture =
            row < fileCount
                ? UiCtlArtTexture(fileIds[row], GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL)
                : TeamTexture(teamBase, row - fileCount);
        if (texture) {
            FrameImageListSetImage(list, index, texture, GrPos{0, 0}, 0, 0);
            HandleClose(texture);
        } else {
            LogMsgAt(1, __FILE__, __LINE__, "Progress bar texture %u is missing; drawn blank",
                     row < fileCount ? fileIds[row] : STAT_TEAM_FILE_ID);
        }
        UiCtlProgressFillSource& source = sources[row];
        source.texW = imgDims.x;
        source.texH = imgDims.y;
        source.edgeA = edgeA;
        source.edgeB = edgeB;
    }
    HandleCloseSafe(teamBase);
    for (unsigned index = 0; index < count; ++index) {
        UiCtlProgressFillSource& source = sources[imageIndexToFillSourceIndexLut[index]];
        FramePoint dims, pos;
        source.material = FrameImageListGetImage(list, index, &dims, &pos);
        source.uMin = pos.x;
        source.vMin = pos.y;
        source.uMax = pos.x + dims.x;
        source.vMax = pos.y + dims.y;
        ASSERT_MSG(source.material, "fillSource.material");
    }
    HandleClose(list);
}

void BuildColorSource(UiCtlProgressFillSource* source, uint32_t fileId)
{
    ASSERT_MSG(!source->material, "!fillSource.material");
    *source = UiCtlProgressFillSource{nullptr, 0, 0, 1, 1, 16, 16, 6, 5};
    HGrTexture texture =
        UiCtlArtTexture(fileId, GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL);
    if (!texture) {
        LogMsgAt(1, __FILE__, __LINE__, "Progress bar texture %u is missing; drawn plain", fileId);
        return;
    }
    const unsigned texOp = ART_TEXOP;
    const uint32_t layerFlags = UI_CTL_LAYER_FLAGS_TINTED;
    source->material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                        GR_MATERIAL_FLAGS_SCREEN, 0);
    HandleClose(texture);
}

// ---------------------------------------------------------------------------
// Drawing helpers

struct CVertex
{
    float x, y, z, u, v;
};

const uint16_t QUAD_STRIP_INDICES[18] = {0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3, 4, 6, 5, 6, 7, 5};

HGrModel MakeModel(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials)
{
    HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    for (unsigned i = 0; i < count; ++i)
        HandleClose(geosets[i]);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

float FractionOf(uint32_t value, uint32_t max)
{
    // A value beyond the maximum shows a full bar.
    return max ? std::min(float(value) / float(max), 1.0f) : 0.0f;
}

// Where a sliding fill's strip stands: the whole pixel its left end takes
// (the fraction itself without a source).
float FillStop(const FrameRect& rect, const UiCtlProgressFillSource* source, uint32_t value,
               uint32_t max)
{
    const float f = FractionOf(value, max);
    if (!source || !source->material)
        return f;
    const float d = float(source->edgeB) - float(source->edgeA);
    return MathRound((rect.right - rect.left - d) * f + rect.left);
}

void ApplyDimAlpha(const TArray<HGrModel>& models)
{
    for (unsigned i = 0; i < models.Count(); ++i)
        GrModelSetAlpha(models[i], STAT_DIM_ALPHA);
}

// A sliding fill (or the placeholder without a source) put into a layer; the
// caller gets its own handle.
HGrModel AddFill(uint32_t frameId, const FrameRect& rect, const UiCtlProgressFillSource* source,
                 uint32_t value, uint32_t max, unsigned layer)
{
    HGrModel model = source && source->material
                         ? UiCtlProgressBuildFill(rect, *source, value, max)
                         : UiCtlProgressBuildPlaceholderFill(rect, value, max);
    FrameSetLayerModels(frameId, 1, &model, layer);
    return model;
}

FrameRect Grown(const FrameRect& r, float left, float bottom, float right, float top)
{
    return FrameRect{r.left - left, r.bottom - bottom, r.right + right, r.top + top};
}

// The working rectangle of a bar: vertical bars are drawn lying down and
// stood up afterwards.
FrameRect WorkRect(const FrameRect& rect, bool vertical)
{
    FrameRect work = rect;
    if (vertical)
        CtlProgressRotateRect(&work);
    return work;
}

void Turn(bool vertical, unsigned count, const HGrModel* models)
{
    if (vertical && count)
        CtlProgressRotateModels(count, models);
}

void MeasureTextHigh(uint32_t frameId, void* msg)
{
    FrameAnswerMeasureRow(msg, FrameGetFontHeight(frameId) + 2);
}

// ---------------------------------------------------------------------------
// What every bar shares

class CBar : public UiCtlInstance
{
  public:
    explicit CBar(const FrameRect& border) : m_border(border) {}
    void OnGetBorder(void* out) override
    {
        ASSERT_MSG(out, "border");
        UiCtlSetBorder(out, m_border.left, m_border.bottom, m_border.right, m_border.top);
        KeepFromBase();
    }
    // As high as a line of text, as wide as it may be.
    void OnMeasure(void* msg) override
    {
        MeasureTextHigh(m_frameId, msg);
        KeepFromBase();
    }
    // Takes the frame's ticks for the bar's own fades.
    void StartTicks()
    {
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
        m_ticking = true;
    }

    bool m_ticking = false;

  private:
    FrameRect m_border;
};

// Moves a bar's fill to the source (of the bar's kind T, whose sources
// stop at none): the source it leaves fades out over the seconds, unless
// either is none or the move is instant.
template <class T>
void ChangeFillSource(T* bar, unsigned source, unsigned none, float seconds, bool instant)
{
    bar->m_previousFillSource = bar->m_fillSource;
    bar->m_fillSource = source;
    if (bar->m_previousFillSource == none || source == none || instant) {
        bar->m_crossFadeTimeLeft = 0;
    } else {
        bar->m_crossFadeTimeLeft = seconds;
        bar->StartTicks();
    }
    Invalidate(bar->m_frameId, LAYER_FILL | LAYER_OVERLAY);
}

// Steps a bar's fade between fill sources by dt seconds: true while it goes
// on; the bar draws its fill again when it ends.
template <class T>
bool StepFillFade(T* bar, float dt)
{
    if (bar->m_crossFadeTimeLeft <= 0)
        return false;
    bar->m_crossFadeTimeLeft = std::max(bar->m_crossFadeTimeLeft - dt, 0.0f);
    if (bar->m_crossFadeTimeLeft > 0)
        return true;
    Invalidate(bar->m_frameId, LAYER_FILL | LAYER_OVERLAY);
    return false;
}

// ---------------------------------------------------------------------------
// Action bar

class CAction : public CBar
{
  public:
    CAction() : CBar(FrameRect{4, 2, 4, 2}) {}
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    ~CAction() override
    {
        for (TArray<HGrModel>& list : m_layerModels)
            ReleaseModels(&list);
        UiCtlRelease(&m_crossFadeModel);
        UiCtlRelease(&m_flashModel);
    }
    void ApplyAlphas()
    {
        const unsigned alpha = AlphaOf(m_opacity);
        for (TArray<HGrModel>& list : m_layerModels) {
            for (unsigned i = 0; i < list.Count(); ++i)
                GrModelSetAlpha(list[i], alpha);
        }
        if (m_crossFadeModel)
            GrModelSetAlpha(m_crossFadeModel,
                            AlphaOf(m_opacity * (1 - UiCtlProgressEase(m_crossFadeTimeLeft,
                                                                       ACTION_FADE_SECONDS))));
        if (m_flashModel)
            GrModelSetAlpha(m_flashModel, AlphaOf(m_opacity * m_flashFactor));
    }

    TArray<HGrModel> m_layerModels[FRAME_CONTENT_LAYERS];
    float m_opacity = 1;
    float m_crossFadeTimeLeft = 0;
    unsigned m_previousFillSource = ACTION_SOURCE_NONE;
    HGrModel m_crossFadeModel = nullptr;
    unsigned m_fillSource = ACTION_SOURCE_NONE;
    float m_flashElapsed = 0;
    HGrModel m_flashModel = nullptr;
    float m_flashFactor = 0;
    unsigned m_flashKind = 2;
    unsigned m_requestedSkin = ACTION_SOURCE_NONE;
};

const UiCtlProgressFillSource* ActionSource(unsigned index)
{
    return index < ACTION_SOURCES ? &sm_actionFillSources[index] : nullptr;
}

void ActionDraw(CAction* a, const CtlProgressBarRec* rec)
{
    const uint32_t frameId = a->m_frameId;
    const uint32_t mask = rec->layerMask;
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
        if (mask >> layer & 1)
            ReleaseModels(&a->m_layerModels[layer]);
    }
    const bool vertical = CtlProgressRectIsVertical(rec->bar);
    const FrameRect r = WorkRect(rec->bar, vertical);
    HGrModel made[8];
    unsigned madeCount = 0;
    if (mask & LAYER_FILL) {
        HGrModel fill =
            AddFill(frameId, r, ActionSource(a->m_fillSource), rec->current, rec->maximum, 4);
        a->m_layerModels[4].Push(fill);
        made[madeCount++] = fill;
    }
    if (mask & LAYER_OVERLAY) {
        UiCtlRelease(&a->m_crossFadeModel);
        if (a->m_crossFadeTimeLeft > 0) {
            a->m_crossFadeModel = AddFill(frameId, r, ActionSource(a->m_previousFillSource),
                                          rec->current, rec->maximum, 5);
            made[madeCount++] = a->m_crossFadeModel;
        }
    }
    if ((mask & LAYER_6) && !vertical && rec->text &&
        0.85f * FrameGetFontHeight(frameId) <= r.top - r.bottom)
        FrameSetLayerText(frameId, rec->text, unsigned(StrLen(rec->text)),
                          FrameRect{r.left, r.bottom - 1, r.right, r.top - 1}, TEXT_LAYOUT, -1,
                          0x40, UI_COLOR_TEXT, nullptr, &a->m_layerModels[6], 6);
    const FrameRect enlarged = Grown(r, 3, 3, 4, 2);
    if (mask & LAYER_8) {
        HGrModel art = nullptr;
        UiCtlDrawSlicedArt(frameId, enlarged, FrameRect{16, 16, 16, 16}, ACTION_FRAME_FILE_ID,
                           GrDims{32, 32}, 8, &art, ART_TEXOP, ART_FLAGS);
        if (art) {
            a->m_layerModels[8].Push(art);
            made[madeCount++] = art;
        }
    }
    if (mask & LAYER_9) {
        UiCtlRelease(&a->m_flashModel);
        if (a->m_flashKind != 2) {
            ASSERT_MSG(a->m_flashKind < 2, "m_flashKind < 2");
            UiCtlDrawSlicedArt(frameId, enlarged, FrameRect{16, 16, 16, 16},
                               ACTION_FLASH_FILE_IDS[a->m_flashKind], GrDims{32, 32}, 9,
                               &a->m_flashModel, FLASH_TEXOP, ART_FLAGS);
            if (a->m_flashModel)
                made[madeCount++] = a->m_flashModel;
        }
    }
    Turn(vertical, madeCount, made);
    a->ApplyAlphas();
}

void ActionTick(CAction* a, float dt)
{
    const uint32_t frameId = a->m_frameId;
    StepFillFade(a, dt);
    switch (a->m_flashKind) {
        case 0:
        case 1:
            a->m_flashElapsed += dt;
            if (a->m_flashElapsed < FLASH_RISE_SECONDS) {
                a->m_flashFactor =
                    UiCtlProgressEase(FLASH_RISE_SECONDS - a->m_flashElapsed, FLASH_RISE_SECONDS);
            } else if (a->m_flashElapsed < FLASH_RISE_SECONDS + FLASH_FALL_SECONDS) {
                a->m_flashFactor =
                    UiCtlProgressEase(a->m_flashElapsed - FLASH_RISE_SECONDS, FLASH_FALL_SECONDS);
            } else {
                a->m_flashKind = 2;
                a->m_flashFactor = 0;
                Invalidate(frameId, LAYER_9);
            }
            break;
        case 2:
            break;
            DEFAULT_FATAL(m_flashKind);
    }
    a->ApplyAlphas();
}

// ---------------------------------------------------------------------------
// Colour bar

class CColor : public CBar
{
  public:
    CColor() : CBar(FrameRect{2, 2, 2, 2}) {}
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    ~CColor() override
    {
        UiCtlRelease(&m_borderModel);
        UiCtlRelease(&m_fillModel);
    }
    uint32_t BorderColor() const
    {
        return UiCtlProgressLerpColor(m_borderFadeTimeLeft, m_borderColorFrom, m_borderColorTo);
    }
    uint32_t FillColor() const
    {
        return UiCtlProgressLerpColor(m_fillFadeTimeLeft, m_fillColorFrom, m_fillColorTo);
    }
    void Recolor()
    {
        if (m_borderModel)
            GrModelSetColor(m_borderModel, BorderColor());
        if (m_fillModel)
            GrModelSetColor(m_fillModel, FillColor());
    }

    int32_t m_arrows = 0;
    HGrModel m_borderModel = nullptr;
    float m_borderFadeTimeLeft = 0;
    uint32_t m_borderColorFrom = 0xFFFFFFFF;
    uint32_t m_borderColorTo = 0xFFFFFFFF;
    HGrModel m_fillModel = nullptr;
    float m_fillFadeTimeLeft = 0;
    uint32_t m_fillColorFrom = 0xFFFFFFFF;
    uint32_t m_fillColorTo = 0xFFFFFFFF;
};

void ColorDraw(CColor* c, const CtlProgressBarRec* rec)
{
    const uint32_t frameId = c->m_frameId;
    const uint32_t mask = rec->layerMask;
    const bool vertical = CtlProgressRectIsVertical(rec->bar);
    const FrameRect r = WorkRect(rec->bar, vertical);
    if (mask & LAYER_FILL) {
        UiCtlRelease(&c->m_fillModel);
        c->m_fillModel = AddFill(frameId, r, &sm_fillBaseFillSource, rec->current, rec->maximum, 4);
        GrModelSetColor(c->m_fillModel, c->FillColor());
        Turn(vertical, 1, &c->m_fillModel);
    }
    if (mask & LAYER_OVERLAY) {
        HGrModel marker =
            AddFill(frameId, r, &sm_fillMarkerFillSource, rec->current, rec->maximum, 5);
        Turn(vertical, 1, &marker);
        HandleClose(marker);
    }
    if ((mask & LAYER_6) && c->m_arrows) {
        TArray<HGrModel> arrows;
        UiCtlProgressDrawRateArrows(frameId, 6, r, c->m_arrows, FrameGetFontHeight(frameId), 0,
                                    vertical ? &arrows : nullptr);
        Turn(vertical, arrows.Count(), arrows.Ptr());
        ReleaseModels(&arrows);
    }
    if (mask & LAYER_8) {
        UiCtlRelease(&c->m_borderModel);
        UiCtlDrawBorderArt(frameId, Grown(r, 3, 3, 3, 3), COLOR_BORDER_FILE_ID, GrDims{16, 16}, 8,
                           &c->m_borderModel, ART_TEXOP, ART_FLAGS);
        if (c->m_borderModel) {
            GrModelSetColor(c->m_borderModel, c->BorderColor());
            Turn(vertical, 1, &c->m_borderModel);
        }
    }
}

void ColorStartFade(CColor* c, const void* msg, bool border)
{
    ASSERT_MSG(msg, "color");
    const uint32_t color = *static_cast<const uint32_t*>(msg);
    if (border) {
        c->m_borderColorFrom = c->BorderColor();
        c->m_borderColorTo = color;
        c->m_borderFadeTimeLeft = COLOR_FADE_SECONDS;
    } else {
        c->m_fillColorFrom = c->FillColor();
        c->m_fillColorTo = color;
        c->m_fillFadeTimeLeft = COLOR_FADE_SECONDS;
    }
    c->Recolor();
}

// ---------------------------------------------------------------------------
// Flat bar

class CFlat : public CBar
{
  public:
    CFlat() : CBar(FrameRect{0, 0, 0, 0}) {}
    void OnCreate(void* msg) override;
    // Three pixels high.
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, 3 * FrameGetPixelUnit());
        KeepFromBase();
    }
    void OnSize(void* /*msg*/) override { Layout(); }
    void OnFrameTime(void* msg) override
    {
        UiCtlSpringStep(&m_flash, m_smoothTime, *static_cast<const float*>(msg));
        Recolor();
    }
    ~CFlat() override
    {
        UiCtlRelease(&m_backgroundModel);
        UiCtlRelease(&m_foregroundModel);
    }
    void Recolor()
    {
        const unsigned alpha = unsigned(MathRound(m_opacity * m_opacity * 255));
        GrModelSetColor(m_backgroundModel, uint32_t(alpha) << 24);
        uint32_t color = uint32_t(alpha) << 24;
        for (unsigned shift = 0; shift < 24; shift += 8) {
            const float c = float(m_color >> shift & 0xFF);
            color |= uint32_t(MathRound(c + (255 - c) * m_flash.level)) << shift;
        }
        GrModelSetColor(m_foregroundModel, color);
    }
    void Layout()
    {
        FramePoint size{0, 0};
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        const float u = FrameGetPixelUnit();
        const float w = MathRound(size.x / u) * u;
        const float h = MathRound(size.y / u) * u;
        if (w <= 0 || h <= 0)
            return;
        const float f = FractionOf(CtlProgressGetCurrent(m_frameId), CtlProgressGetMax(m_frameId));
        UiCtlSetModelTransform(m_backgroundModel, GrVec3{w, h, 1});
        const float k = std::max(MathRound((w - 2 * u) * f / u), 0.001f);
        UiCtlSetModelTransform(m_foregroundModel, GrVec3{k * u, std::max(h - 2 * u, 0.001f), 1},
                               GrVec3{u, u, 0});
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }

    float m_smoothTime = 0.5f;
    UiCtlSpring m_flash;
    float m_opacity = 1;
    HGrModel m_backgroundModel = nullptr;
    HGrModel m_foregroundModel = nullptr;
    uint32_t m_color = 0xFFFFFFFF;
};

// ---------------------------------------------------------------------------
// Stat bar

class CStat : public CBar
{
  public:
    CStat() : CBar(FrameRect{2, 2, 2, 2}) {}
    // A large bar leaves the border as the base procedures found it.
    void OnGetBorder(void* out) override
    {
        if (!FrameTestStyles(m_frameId, UI_CTL_PROGRESS_STAT_STYLE_LARGE)) {
            CBar::OnGetBorder(out);
            return;
        }
        ASSERT_MSG(out, "border");
        KeepFromBase();
    }
    void OnFrameTime(void* msg) override;
    ~CStat() override
    {
        UiCtlRelease(&m_crossFadeModel);
        UiCtlRelease(&m_fillModel);
        ReleaseModels(&m_arrowModels);
    }
    void ApplyCrossFadeAlpha()
    {
        if (m_crossFadeModel)
            GrModelSetAlpha(m_crossFadeModel,
                            AlphaOf(1 - UiCtlProgressEase(m_crossFadeTimeLeft, STAT_FADE_SECONDS)));
    }

    float m_crossFadeTimeLeft = 0;
    unsigned m_previousFillSource = STAT_SOURCE_NONE;
    HGrModel m_crossFadeModel = nullptr;
    unsigned m_fillSource = STAT_SOURCE_NONE;
    uint32_t m_loweredMax = 0xFFFFFFFF;
    int32_t m_arrows = 0;
    unsigned m_skin = UI_CTL_PROGRESS_STAT_SKINS;
    unsigned m_teamColorId = UI_CTL_PROGRESS_STAT_COLOR_IDS;
    float m_textWidth = 0;
    uint32_t m_indicators = 0;
    // The rate arrows of the last draw, drawn again while they stand where
    // they stood (the text beside them redraws whenever the value changes).
    TArray<HGrModel> m_arrowModels;
    float m_arrowPlace[8] = {};
    // Likewise the fill, drawn again while its strip stands on the same
    // pixel (a refilling bar's value changes every frame).
    HGrModel m_fillModel = nullptr;
    HGrMaterial m_fillMaterial = nullptr;
    float m_fillPlace[7] = {};
};

const UiCtlProgressFillSource* StatSource(unsigned index)
{
    return index < FILL_SOURCE_INDICES ? &sm_statFillSources[index] : nullptr;
}

void StatChooseFillSource(CStat* s, uint32_t styles)
{
    unsigned source = STAT_SOURCE_NONE;
    if (s->m_teamColorId == UI_CTL_PROGRESS_STAT_COLOR_IDS) {
        if (s->m_skin <= 6)
            source = s->m_skin;
        else if (s->m_skin == 7)
            source = 8;
        else if (s->m_skin == 8)
            source = 9;
    } else if (s->m_skin == 5) {
        ASSERT_MSG(s->m_teamColorId < UI_CTL_PROGRESS_STAT_COLOR_IDS, "m_teamColorId < COLOR_IDS");
        source = FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + s->m_teamColorId;
        ASSERT(source < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM);
    }
    ChangeFillSource(s, source, STAT_SOURCE_NONE, STAT_FADE_SECONDS,
                     (styles & UI_CTL_PROGRESS_STAT_STYLE_DIM) != 0);
}

void StatDraw(CStat* s, uint32_t styles, const CtlProgressBarRec* rec)
{
    const uint32_t frameId = s->m_frameId;
    const uint32_t mask = rec->layerMask;
    const bool vertical = CtlProgressRectIsVertical(rec->bar);
    const FrameRect r = WorkRect(rec->bar, vertical);
    TArray<HGrModel> turned; // made in this pass, stood up for a vertical bar
    TArray<HGrModel> text;
    // A kept model serves while it would be made the same way.
    const float look =
        float((vertical ? 1 : 0) | (styles & UI_CTL_PROGRESS_STAT_STYLE_DIM ? 2 : 0));
    if (mask & LAYER_FILL) {
        const UiCtlProgressFillSource* source = StatSource(s->m_fillSource);
        const float place[7] = {r.left,
                                r.bottom,
                                r.right,
                                r.top,
                                float(s->m_fillSource),
                                FillStop(r, source, rec->current, rec->maximum),
                                look};
        const HGrMaterial material = source ? source->material : nullptr;
        if (!s->m_fillModel || material != s->m_fillMaterial ||
            memcmp(place, s->m_fillPlace, sizeof place) != 0) {
            UiCtlRelease(&s->m_fillModel);
            memcpy(s->m_fillPlace, place, sizeof place);
            s->m_fillMaterial = material;
            s->m_fillModel = AddFill(frameId, r, source, rec->current, rec->maximum, 4);
            turned.Push(HandleDuplicate(s->m_fillModel));
        } else {
            FrameSetLayerModels(frameId, 1, &s->m_fillModel, 4);
        }
    }
    if (mask & LAYER_OVERLAY) {
        UiCtlRelease(&s->m_crossFadeModel);
        if (s->m_loweredMax < rec->maximum) {
            turned.Push(AddFill(frameId, r, StatSource(STAT_SOURCE_LOWERED_MAX), s->m_loweredMax,
                                rec->maximum, 5));
        } else if (s->m_crossFadeTimeLeft > 0) {
            s->m_crossFadeModel = AddFill(frameId, r, StatSource(s->m_previousFillSource),
                                          rec->current, rec->maximum, 5);
            turned.Push(HandleDuplicate(s->m_crossFadeModel));
            s->ApplyCrossFadeAlpha();
        }
    }
    if (mask & LAYER_6) {
        HGrModel border = nullptr;
        if (styles & UI_CTL_PROGRESS_STAT_STYLE_LARGE)
            UiCtlDrawBorderArt(frameId, Grown(r, 7, 2, 7, 2), STAT_BORDER_LARGE_FILE_ID,
                               GrDims{32, 32}, 6, &border, ART_TEXOP, ART_FLAGS);
        else
            UiCtlDrawBorderArt(frameId, Grown(r, 2, 2, 2, 2), STAT_BORDER_FILE_ID, GrDims{16, 16},
                               6, &border, ART_TEXOP, ART_FLAGS);
        if (border)
            turned.Push(border);
    }
    if (mask & LAYER_8) {
        const bool overflow = (styles & UI_CTL_PROGRESS_STAT_STYLE_TEXT_OVERFLOW) != 0;
        const FrameRect& upright = rec->bar;
        const bool drawText =
            rec->text && (overflow || (!vertical && 0.85f * FrameGetFontHeight(frameId) <=
                                                        upright.top - upright.bottom));
        if (drawText) {
            const float spill = overflow ? 5000.0f : 0.0f;
            FrameRect bounds{0, 0, 0, 0};
            FrameTextParams params{FRAME_TEXT_WANT_BOUNDS, &bounds, nullptr, nullptr, nullptr};
            FrameSetLayerText(frameId, rec->text, unsigned(StrLen(rec->text)),
                              FrameRect{upright.left - spill, upright.bottom - 1,
                                        upright.right + spill, upright.top - 1},
                              TEXT_LAYOUT, -1, 0x10, UI_COLOR_TEXT, &params, &text, 8);
            s->m_textWidth = std::max(s->m_textWidth, bounds.right - bounds.left);
        }
        const float height = FrameGetFontHeight(frameId), textWidth = drawText ? s->m_textWidth : 0;
        const float place[8] = {r.left,    r.bottom,           r.right, r.top, height,
                                textWidth, float(s->m_arrows), look};
        if (!s->m_arrows || memcmp(place, s->m_arrowPlace, sizeof place) != 0) {
            ReleaseModels(&s->m_arrowModels);
            memcpy(s->m_arrowPlace, place, sizeof place);
            if (s->m_arrows) {
                UiCtlProgressDrawRateArrows(frameId, 8, r, s->m_arrows, height, textWidth,
                                            &s->m_arrowModels);
                Turn(vertical, s->m_arrowModels.Count(), s->m_arrowModels.Ptr());
                if (styles & UI_CTL_PROGRESS_STAT_STYLE_DIM)
                    ApplyDimAlpha(s->m_arrowModels);
            }
        } else {
            FrameSetLayerModels(frameId, s->m_arrowModels.Count(), s->m_arrowModels.Ptr(), 8);
            if (styles & UI_CTL_PROGRESS_STAT_STYLE_DIM)
                ApplyDimAlpha(s->m_arrowModels);
        }
    }
    if ((mask & LAYER_9) && (s->m_indicators & 3)) {
        const uint32_t fileId =
            (s->m_indicators & 2)
                ? ((s->m_indicators & 1) ? STAT_INDICATOR_BOTH_FILE_ID : STAT_INDICATOR1_FILE_ID)
                : STAT_INDICATOR0_FILE_ID;
        HGrModel indicator = nullptr;
        UiCtlDrawBorderArt(frameId, Grown(r, 2, 2, 2, 2), fileId, GrDims{16, 16}, 9, &indicator,
                           ART_TEXOP, ART_FLAGS);
        if (indicator)
            turned.Push(indicator);
    }
    Turn(vertical, turned.Count(), turned.Ptr());
    if (styles & UI_CTL_PROGRESS_STAT_STYLE_DIM) {
        ApplyDimAlpha(turned);
        ApplyDimAlpha(text);
    }
    ReleaseModels(&turned);
    ReleaseModels(&text);
}

void CStat::OnFrameTime(void* msg)
{
    if (StepFillFade(this, *static_cast<const float*>(msg)))
        ApplyCrossFadeAlpha();
}

void StatSetBit(CStat* s, uint32_t bit, bool on)
{
    const uint32_t bits = on ? s->m_indicators | bit : s->m_indicators & ~bit;
    if (bits == s->m_indicators)
        return;
    s->m_indicators = bits;
    Invalidate(s->m_frameId, LAYER_9);
}

void ActionInit()
{
    BuildSources(sm_actionFillSources, ACTION_SOURCES, ACTION_FILE_IDS, ACTION_SOURCES,
                 GrDims{256, 16}, 180, 186);
}

void ActionShutdown()
{
    ReleaseSources(sm_actionFillSources, ACTION_SOURCES);
}

void ColorInit()
{
    BuildColorSource(&sm_fillBaseFillSource, COLOR_FILL_FILE_ID);
    BuildColorSource(&sm_fillMarkerFillSource, COLOR_MARKER_FILE_ID);
    UiCtlSharedImagesAcquire(&sm_rateArrows);
}

void ColorShutdown()
{
    ReleaseSources(&sm_fillBaseFillSource, 1);
    ReleaseSources(&sm_fillMarkerFillSource, 1);
    UiCtlSharedImagesRelease(&sm_rateArrows);
}

void FlatInit()
{
    ASSERT_MSG(!sm_whiteRectangleModel, "!sm_whiteRectangleModel");
    HGrTexture white = GrBuildColorTextureEx(0xFFFFFFFF, 0);
    const unsigned texOp = ART_TEXOP;
    const uint32_t layerFlags = ART_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &white, &texOp, &layerFlags, nullptr, nullptr, 0, 0);
    HandleClose(white);
    sm_whiteRectangleModel = GrBuildQuadModel(GrRect{0, 0, 1, 1}, 0, GR_BUILD_MAP_UNIT, material);
    HandleClose(material);
}

void FlatShutdown()
{
    UiCtlRelease(&sm_whiteRectangleModel);
}

void StatInit()
{
    BuildSources(sm_statFillSources, FILL_SOURCE_INDICES, STAT_FILE_IDS,
                 FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST, GrDims{16, 16}, 5, 4);
    UiCtlSharedImagesAcquire(&sm_rateArrows);
}

void StatShutdown()
{
    ReleaseSources(sm_statFillSources, FILL_SOURCE_INDICES);
    UiCtlSharedImagesRelease(&sm_rateArrows);
}

// ---------------------------------------------------------------------------
// Building blocks

uint32_t ImplProgressLerpColor(float t, uint32_t from, uint32_t to)
{
    if (t <= 0)
        return to;
    if (t >= COLOR_FADE_SECONDS)
        return from;
    const float s = UiCtlProgressEase(t, COLOR_FADE_SECONDS);
    uint32_t color = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const float a = float(from >> shift & 0xFF);
        const float b = float(to >> shift & 0xFF);
        color |= uint32_t(std::floor(a + (b - a) * s)) << shift;
    }
    return color;
}

HGrModel ImplProgressBuildFill(const FrameRect& rect, const UiCtlProgressFillSource& source,
                               uint32_t value, uint32_t max)
{
    ASSERT_MSG(source.material, "fillSource.material");
    ASSERT_MSG(source.texW, "fillSource.texW");
    const float d = float(source.edgeB) - float(source.edgeA);
    const float x = FillStop(rect, &source, value, max);
    float a = x, b = x + d;
    if (d < 0)
        std::swap(a, b);
    const float texW = float(source.texW);
    const float stripStart = a - float(source.edgeA);
    const float stripEnd = b + (texW - float(source.edgeB));
    const float clipL = std::max(stripStart, rect.left);
    const float clipR = std::min(stripEnd, rect.right);
    const float du = source.uMax - source.uMin;
    const float uL = source.uMin + du * (clipL - stripStart) / texW;
    const float uR = source.uMax - du * (stripEnd - clipR) / texW;
    const CVertex vertices[8] = {
        {rect.left, rect.top, 0, source.uMin, source.vMin},
        {rect.left, rect.bottom, 0, source.uMin, source.vMax},
        {clipL, rect.top, 0, uL, source.vMin},
        {clipL, rect.bottom, 0, uL, source.vMax},
        {clipR, rect.top, 0, uR, source.vMin},
        {clipR, rect.bottom, 0, uR, source.vMax},
        {rect.right, rect.top, 0, source.uMax, source.vMin},
        {rect.right, rect.bottom, 0, source.uMax, source.vMax},
    };
    const bool first = stripStart > rect.left;
    const bool last = stripEnd < rect.right;
    const unsigned start = first ? 0 : 2;
    const unsigned quads = 1 + unsigned(first) + unsigned(last);
    HGrGeoset geoset = GrGeosetCreate(2 * quads + 2, GR_FVF_POSITION_TEX1, vertices + start,
                                      6 * quads, QUAD_STRIP_INDICES, 0);
    HGrModel model = MakeModel(1, &geoset, &source.material);
    GrModelSetSort(model, FILL_SORT);
    return model;
}

HGrModel ImplProgressBuildPlaceholderFill(const FrameRect& rect, uint32_t value, uint32_t max)
{
    const float split = rect.left + (rect.right - rect.left) * FractionOf(value, max);
    const float spans[2][2] = {{rect.left, split}, {split, rect.right}};
    const uint32_t colors[2] = {0xFFFF00FF, 0xFF800080};
    HGrGeoset geosets[2];
    HGrMaterial materials[2];
    for (unsigned i = 0; i < 2; ++i) {
        const float l = spans[i][0], r = spans[i][1];
        const CVertex quad[4] = {{l, rect.top, 0, 0, 0},
                                 {l, rect.bottom, 0, 0, 1},
                                 {r, rect.top, 0, 1, 0},
                                 {r, rect.bottom, 0, 1, 1}};
        geosets[i] = GrGeosetCreate(4, GR_FVF_POSITION_TEX1, quad, 6, QUAD_STRIP_INDICES, 0);
        materials[i] = GrBuildColorMaterialEx(colors[i], GR_MATERIAL_FLAGS_SCREEN, 0);
    }
    HGrModel model = MakeModel(2, geosets, materials);
    HandleClose(materials[0]);
    HandleClose(materials[1]);
    return model;
}

void ImplProgressDrawRateArrows(uint32_t frameId, unsigned layer, const FrameRect& rect,
                                int32_t arrows, float arrowHeight, float textWidth,
                                TArray<HGrModel>* models)
{
    ASSERT(frameId);
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERT_MSG(rect.left <= rect.right && rect.bottom <= rect.top, "MathRectIsValid(rect)");
    ASSERT_MSG(arrows != 0, "arrows");
    ASSERT_MSG(arrowHeight > 0, "arrowHeight > 0");
    ASSERT_MSG(textWidth >= 0, "textWidth >= 0");
    ASSERT_MSG(sm_rateArrows.list, "sm_rateArrows.list");
    const FramePoint img = FrameImageListGetDims(sm_rateArrows.list);
    const unsigned n = unsigned(std::abs(arrows));
    const float w = arrowHeight * img.x / img.y;
    const float run = float(n) * w + w;
    const float gap = textWidth > 0 ? 2 * w + textWidth : 3 * w;
    const float cx = (rect.left + rect.right) / 2, cy = (rect.bottom + rect.top) / 2;
    const bool left = arrows < 0;
    float x0 = left ? std::max(rect.left + run, cx - gap / 2) - w
                    : std::min(rect.right - run, cx + gap / 2);
    const float step = left ? -w : w;
    for (unsigned i = 0; i < n; ++i, x0 += step) {
        if (x0 < rect.left || x0 + w > rect.right)
            break;
        HGrModel model = nullptr;
        FrameSetLayerImage(frameId,
                           FrameRect{x0, cy - arrowHeight / 2, x0 + w, cy + arrowHeight / 2},
                           sm_rateArrows.list, left ? 0 : 1, layer, models ? &model : nullptr);
        if (models && model)
            models->Push(model);
    }
}

const UiCtlProgressFillSource& ImplProgressGetActionFillSource(unsigned index)
{
    ASSERT_MSG(index < ACTION_SOURCES, "index < ACTION_SOURCES");
    return sm_actionFillSources[index];
}

const UiCtlProgressFillSource& ImplProgressGetStatFillSource(unsigned index)
{
    ASSERT_MSG(index < FILL_SOURCE_INDICES, "index < FILL_SOURCE_INDICES");
    return sm_statFillSources[index];
}

// ---------------------------------------------------------------------------
// Procedures

void CAction::OnCreate(void* /*msg*/)
{
    FrameSetCustomOpacity(m_frameId, true);
}

void CAction::OnFrameTime(void* msg)
{
    ActionTick(this, *static_cast<const float*>(msg));
}

void CColor::OnCreate(void* /*msg*/)
{
    StartTicks();
}

void CColor::OnFrameTime(void* msg)
{
    const float dt = *static_cast<const float*>(msg);
    m_borderFadeTimeLeft = std::max(m_borderFadeTimeLeft - dt, 0.0f);
    m_fillFadeTimeLeft = std::max(m_fillFadeTimeLeft - dt, 0.0f);
    Recolor();
}

void CFlat::OnCreate(void* /*msg*/)
{
    m_backgroundModel = GrModelDuplicate(sm_whiteRectangleModel);
    m_foregroundModel = GrModelDuplicate(sm_whiteRectangleModel);
    FrameSetCustomOpacity(m_frameId, true);
    Layout();
    Recolor();
}

// The messages every bar answers alike: its class's (they come without a
// frame), the rate, and the frame messages its object of class T answers.
template <class T>
int32_t BarProc(const FrameMsgHdr* hdr, void* msg, void* out, void (*init)(), void (*shutdown)())
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlProgressProc);
        case FRAME_MSG_CLASS_INIT:
            init();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            shutdown();
            return 0;
        case CTLPROGRESS_MSG_SET_RATE: {
            // The engine control stops its ticks when its rate is set to 0; a
            // bar that ticks for its own fades takes them again.
            const bool ticking = UiCtlInstanceOf<T>(hdr)->m_ticking;
            const int32_t result = UiCtlBoundProc<T>(hdr, msg, out);
            if (ticking && FrameIsValid(hdr->frameId))
                FrameRegisterMessage(hdr->frameId, FRAME_MSG_TIME);
            return result;
        }
        default:
            return UiCtlBoundProc<T>(hdr, msg, out);
    }
}

int32_t ImplProgressActionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_OPACITY: {
            CAction* a = UiCtlInstanceOf<CAction>(hdr);
            const float opacity = *static_cast<const float*>(msg);
            if (UiCtlChange(&a->m_opacity, opacity))
                a->ApplyAlphas();
            return 0;
        }
        case CTLPROGRESS_MSG_DRAW_BAR:
            ActionDraw(UiCtlInstanceOf<CAction>(hdr), static_cast<const CtlProgressBarRec*>(msg));
            return 0;
        case CTLPROGRESS_MSG_INVALIDATE: {
            const uint32_t bits = uint32_t(uintptr_t(msg));
            Invalidate(frameId,
                       ((bits & (CHANGED_VALUE | CHANGED_MAX)) ? LAYER_FILL | LAYER_OVERLAY : 0) |
                           ((bits & CHANGED_TEXT) ? LAYER_6 : 0));
            return 0;
        }
        case UI_CTL_PROGRESS_ACTION_MSG_FLASH0:
        case UI_CTL_PROGRESS_ACTION_MSG_FLASH1: {
            CAction* a = UiCtlInstanceOf<CAction>(hdr);
            a->m_flashKind = hdr->msgId - UI_CTL_PROGRESS_ACTION_MSG_FLASH0;
            a->m_flashElapsed = 0;
            a->m_flashFactor = 0;
            a->StartTicks();
            Invalidate(frameId, LAYER_9);
            return 0;
        }
        case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN: {
            CAction* a = UiCtlInstanceOf<CAction>(hdr);
            const unsigned skin = unsigned(uintptr_t(msg));
            ASSERT_MSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS,
                       "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
            if (skin == a->m_requestedSkin)
                return 0;
            a->m_requestedSkin = skin;
            ChangeFillSource(a, skin < ACTION_SOURCES ? skin : ACTION_SOURCE_NONE,
                             ACTION_SOURCE_NONE, ACTION_FADE_SECONDS, false);
            return 0;
        }
        default:
            return BarProc<CAction>(hdr, msg, out, ActionInit, ActionShutdown);
    }
}

int32_t ImplProgressColorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTLPROGRESS_MSG_DRAW_BAR:
            ColorDraw(UiCtlInstanceOf<CColor>(hdr), static_cast<const CtlProgressBarRec*>(msg));
            return 0;
        case CTLPROGRESS_MSG_INVALIDATE:
            if (uint32_t(uintptr_t(msg)) & (CHANGED_VALUE | CHANGED_MAX))
                Invalidate(frameId, LAYER_FILL | LAYER_OVERLAY);
            return 0;
        case UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR:
        case UI_CTL_PROGRESS_COLOR_MSG_SET_FILL_COLOR:
            ColorStartFade(UiCtlInstanceOf<CColor>(hdr), msg,
                           hdr->msgId == UI_CTL_PROGRESS_COLOR_MSG_SET_BORDER_COLOR);
            return 0;
        case UI_CTL_PROGRESS_COLOR_MSG_SET_ARROWS: {
            CColor* c = UiCtlInstanceOf<CColor>(hdr);
            const int32_t arrows = int32_t(intptr_t(msg));
            if (UiCtlChange(&c->m_arrows, arrows))
                Invalidate(frameId, LAYER_6);
            return 0;
        }
        default:
            return BarProc<CColor>(hdr, msg, out, ColorInit, ColorShutdown);
    }
}

int32_t ImplProgressFlatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_OPACITY: {
            CFlat* f = UiCtlInstanceOf<CFlat>(hdr);
            const float opacity = *static_cast<const float*>(msg);
            if (UiCtlChange(&f->m_opacity, opacity))
                f->Recolor();
            return 0;
        }
        case CTLPROGRESS_MSG_DRAW_BAR: {
            CFlat* f = UiCtlInstanceOf<CFlat>(hdr);
            const auto* rec = static_cast<const CtlProgressBarRec*>(msg);
            if (rec->layerMask & LAYER_BACKGROUND)
                FrameSetLayerModels(frameId, 1, &f->m_backgroundModel, 0);
            if (rec->layerMask & LAYER_FOREGROUND)
                FrameSetLayerModels(frameId, 1, &f->m_foregroundModel, 1);
            return 0;
        }
        case CTLPROGRESS_MSG_INVALIDATE:
            if (uint32_t(uintptr_t(msg)) & (CHANGED_VALUE | CHANGED_MAX))
                UiCtlInstanceOf<CFlat>(hdr)->Layout();
            return 0;
        case UI_CTL_PROGRESS_FLAT_MSG_FLASH: {
            CFlat* f = UiCtlInstanceOf<CFlat>(hdr);
            f->m_flash.level = 1;
            f->Recolor();
            f->StartTicks();
            return 0;
        }
        case UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR: {
            ASSERT_MSG(msg, "color");
            CFlat* f = UiCtlInstanceOf<CFlat>(hdr);
            const uint32_t color = *static_cast<const uint32_t*>(msg);
            if (UiCtlChange(&f->m_color, color))
                f->Recolor();
            return 0;
        }
        default:
            return BarProc<CFlat>(hdr, msg, out, FlatInit, FlatShutdown);
    }
}

int32_t ImplProgressStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTLPROGRESS_MSG_DRAW_BAR:
            StatDraw(UiCtlInstanceOf<CStat>(hdr), hdr->styles,
                     static_cast<const CtlProgressBarRec*>(msg));
            return 0;
        case CTLPROGRESS_MSG_INVALIDATE: {
            const uint32_t bits = uint32_t(uintptr_t(msg));
            uint32_t mask = (bits & CHANGED_MAX)     ? LAYER_FILL | LAYER_OVERLAY
                            : (bits & CHANGED_VALUE) ? LAYER_FILL
                                                     : 0;
            if (bits & CHANGED_TEXT)
                mask |= LAYER_8;
            Invalidate(frameId, mask);
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR0:
            StatSetBit(UiCtlInstanceOf<CStat>(hdr), 1, uintptr_t(msg) != 0);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_INDICATOR1:
            StatSetBit(UiCtlInstanceOf<CStat>(hdr), 2, uintptr_t(msg) != 0);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_LOWERED_MAX: {
            CStat* s = UiCtlInstanceOf<CStat>(hdr);
            const uint32_t value = uint32_t(uintptr_t(msg));
            if (UiCtlChange(&s->m_loweredMax, value))
                Invalidate(frameId, LAYER_OVERLAY);
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS: {
            CStat* s = UiCtlInstanceOf<CStat>(hdr);
            const int32_t arrows = int32_t(intptr_t(msg));
            if (UiCtlChange(&s->m_arrows, arrows))
                Invalidate(frameId, LAYER_8);
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_SKIN: {
            CStat* s = UiCtlInstanceOf<CStat>(hdr);
            const unsigned skin = unsigned(uintptr_t(msg));
            ASSERT_MSG(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
            if (UiCtlChange(&s->m_skin, skin))
                StatChooseFillSource(s, hdr->styles);
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_COLOR: {
            CStat* s = UiCtlInstanceOf<CStat>(hdr);
            const unsigned colorId = unsigned(uintptr_t(msg));
            ASSERT_MSG(colorId <= UI_CTL_PROGRESS_STAT_COLOR_IDS, "colorId <= COLOR_IDS");
            if (UiCtlChange(&s->m_teamColorId, colorId))
                StatChooseFillSource(s, hdr->styles);
            return 0;
        }
        default:
            return BarProc<CStat>(hdr, msg, out, StatInit, StatShutdown);
    }
}

} // namespace IUiCtlProgress

// ---------------------------------------------------------------------------
// The controls' entries

uint32_t UiCtlProgressLerpColor(float t, uint32_t from, uint32_t to)
{
    return IUiCtlProgress::ImplProgressLerpColor(t, from, to);
}

HGrModel UiCtlProgressBuildFill(const FrameRect& rect, const UiCtlProgressFillSource& source,
                                uint32_t value, uint32_t max)
{
    return IUiCtlProgress::ImplProgressBuildFill(rect, source, value, max);
}

HGrModel UiCtlProgressBuildPlaceholderFill(const FrameRect& rect, uint32_t value, uint32_t max)
{
    return IUiCtlProgress::ImplProgressBuildPlaceholderFill(rect, value, max);
}

void UiCtlProgressDrawRateArrows(uint32_t frameId, unsigned layer, const FrameRect& rect,
                                 int32_t arrows, float arrowHeight, float textWidth,
                                 TArray<HGrModel>* models)
{
    IUiCtlProgress::ImplProgressDrawRateArrows(frameId, layer, rect, arrows, arrowHeight, textWidth,
                                               models);
}

const UiCtlProgressFillSource& UiCtlProgressGetActionFillSource(unsigned index)
{
    return IUiCtlProgress::ImplProgressGetActionFillSource(index);
}

const UiCtlProgressFillSource& UiCtlProgressGetStatFillSource(unsigned index)
{
    return IUiCtlProgress::ImplProgressGetStatFillSource(index);
}

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlProgress::ImplProgressActionProc(hdr, msg, out);
}

int32_t UiCtlProgressColorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlProgress::ImplProgressColorProc(hdr, msg, out);
}

int32_t UiCtlProgressFlatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlProgress::ImplProgressFlatProc(hdr, msg, out);
}

int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return IUiCtlProgress::ImplProgressStatProc(hdr, msg, out);
}
