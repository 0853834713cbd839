// The chapter, profession, sex and name pages.
#include "game/ui/game/charcreate/crpages.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crframe.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uicharmodel.h"
#include "game/ui/uicharview.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"
#include "game/mission/missionmsg.h"

#include <cmath>
#include <vector>

namespace {

// Builds the card pages for chapter, profession and sex and the page for the name, which all write
// their choices into the CrContext received at creation. A picked card arrives as a picker
// notification and becomes a context change; a nonzero param in it also asks the parent for the
// next page. Context events come back through OnPageMessage, where the profession page renews its
// cards or texts and the sex page its models. The sex page renders two models into textures held
// at file scope, so its count of users must rise and fall in pairs.
const uint32_t s_crProfessionArt[CR_PROFESSIONS] = {164455, 164451, 164447, 164449, 164445,
                                                    164443, 164441, 164453, 205464, 205462};
// Indexed by profession - 1, like the art and label tables, so profession 9 reads entry 8, 31546.
// The order must stay the same in all three.
const uint32_t s_crProfessionDescription[CR_PROFESSIONS] = {425, 428, 429, 430,   431,
                                                            432, 426, 427, 31546, 31547};
const uint32_t s_crProfessionLabel[CR_PROFESSIONS] = {2059, 2060, 2061, 2062,  2063,
                                                      2064, 2065, 2066, 31556, 34524};
// Indexed by sex, which is also the index of the card.
const uint32_t CRPAGES_TEXT_SEX[2] = {421, 420};
const uint32_t CRPAGES_PICKER_STYLES = FRAME_STYLE_FILL_PARENT;
const int32_t CRPAGES_PICKER_TEXT_STYLE = 9;
const uint32_t CRPAGES_CHAPTER_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t CRPAGES_PROFESSION_TEXTURE_FLAGS = GR_TEXTURE_NO_MIP_LEVELS;
const uint32_t CRPAGES_NAME_TEXT = 359;
const uint32_t CRPAGES_NAME_SOUND = 175334;
const float CRPAGES_NAME_GAP = 4;
// Height of the description's lower edge above the bottom of the page, as y grows upwards in these
// layouts.
const float CRPAGES_DESCRIPTION_BOTTOM = 68;
// The sex cards: capability bit of render targets, the keyed point the
// camera looks at, the camera and the background of the card.
const uint32_t CRPAGES_CAPS_RENDER_TARGETS = 0x80000;
const uint32_t CRPAGES_SEX_KEY = 36543;
const float CRPAGES_SEX_EYE_Y = 67.06707f;
const float CRPAGES_SEX_EYE_Z = 1.401402f;
const float CRPAGES_SEX_TARGET_Z = 0.700701f;
const float CRPAGES_SEX_DEPTH = 1000;
// At the eye's distance of about 67 units this angle shows about 67 * tan(0.1563) = 10.6 units to
// either side of the centre.
const float CRPAGES_SEX_HALF_ANGLE = 0.1563035f;
const uint32_t CRPAGES_SEX_CLEAR = 0xFF101420;

const UiCardSelectParams s_crChapterParams = {0.5f, 0.5f, 0, 0.5f, 1, 5};
const UiCardSelectParams s_crSexParams = {0.4f, 0.4f * 512 / 256, -0.2f, 0, 1, 4};

// A new picker as child 0 (the old one goes).
uint32_t CrpagesNewPicker(uint32_t page, const UiCardSelectParams* params)
{
    // Both pickers would use the same child code, so the old one has to go before the new one is
    // created. This is what lets a page call Build again.
    if (const uint32_t old = FrameGetChild(page, CR_CARD_PICKER))
        FrameDestroy(old);
    const uint32_t picker =
        FrameCreate(page, CRPAGES_PICKER_STYLES, CR_CARD_PICKER, UiCardSelectProc,
                    const_cast<UiCardSelectParams*>(params), nullptr);
    FrameSetDepth(picker, -1);
    FrameSetTextStyle(picker, CRPAGES_PICKER_TEXT_STYLE);
    return picker;
}

// A page with a picker shown again: its cards fade in anew.
void CrpagesPickerShown(uint32_t page, void* showMsg)
{
    // The message pointer is itself the flag: zero means the page is being hidden, and the cards
    // are left alone.
    if (uintptr_t(showMsg))
        FrameSendMessage(FrameGetChild(page, CR_CARD_PICKER), UI_CARDSELECT_MSG_RESTART_FADE,
                         nullptr, nullptr);
}

// The label is addressed by index, not by the card just added, so the caller must pass the number
// of cards already in the picker. The chapter and profession pages close their own material handle
// straight after this call.
void CrpagesAddCard(uint32_t picker, uint32_t index, HGrMaterial material, const float uv[4],
                    uint32_t labelFlags, const char16_t* coded)
{
    UiCardSelectAddRec card{1, material, {uv[0], uv[1], uv[2], uv[3]}};
    FrameSendMessage(picker, UI_CARDSELECT_MSG_ADD, &card, nullptr);
    UiCardSelectLabelRec label{index, labelFlags, 0, coded};
    FrameSendMessage(picker, UI_CARDSELECT_MSG_SET_LABEL, &label, nullptr);
}

// The index travels by value in the pointer. Callers do not count on a notification in return:
// CCrChapter::Build sets the chapter in the context itself.
void CrpagesSelect(uint32_t picker, uint32_t index)
{
    FrameSendMessage(picker, UI_CARDSELECT_MSG_SELECT_QUIET,
                     reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

//============================================================================
// Chapter
//============================================================================

class CCrChapter : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        // The context has to be in place before Build, which writes the initial chapter into it.
        m_context = CrContextFromCreate(msg);
        Build();
        FrameRegisterMessage(m_frameId, MISSION_UI_MSG_ACCOUNT_VALUES);
    }
    void OnShow(void* msg) override { CrpagesPickerShown(m_frameId, msg); }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != CR_CARD_PICKER || rec.notifyId != UI_CARDSELECT_NOTIFY_SELECT)
            return;
        ASSERT_MSG(int32_t(rec.data) >= 0 && rec.data < CR_CHAPTERS, "chapter");
        // Cards count from 0 and chapters from 1, so card 2 is chapter 3.
        m_context->SetChapter(uint32_t(rec.data) + 1);
        if (rec.param)
            FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_NEXT, 0, 0);
    }
    // Runs at creation and again whenever the account values arrive. Each run makes a new picker
    // and ends on the last chapter, in the picker and in the context alike, replacing an earlier
    // choice.
    void Build()
    {
        const uint32_t picker = CrpagesNewPicker(m_frameId, &s_crChapterParams);
        static const float s_uv[4] = {0, 0, 1, 1};
        for (uint32_t chapter = 1; chapter <= CR_CHAPTERS; ++chapter) {
            HGrMaterial material =
                UiMaterialFromArt(CR_ART_CHAPTER[chapter - 1], CRPAGES_CHAPTER_TEXTURE_FLAGS);
            CrpagesAddCard(picker, chapter - 1, material, s_uv, 0,
                           TextEncodeId(ConstChapterGetA(chapter)));
            HandleCloseSafe(material);
        }
        CrpagesSelect(picker, CR_CHAPTERS - 1);
        m_context->SetChapter(CR_CHAPTERS);
    }

    CrContext* m_context = nullptr;
};

//============================================================================
// Profession
//============================================================================

const uint32_t CRPAGES_PROFESSION_LANGUAGES = (1u << 1) | (1u << 6) | (1u << 7) | (1u << 8);

// Offers one card for each profession the context reports as available, with the name and
// description of the current one. Unavailable professions leave gaps in the numbering, so
// m_professions translates a card index into a profession.
class CCrProfession : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        const uint32_t description = FrameCreate(
            m_frameId, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_QUEUE,
            CR_PROF_CHILD_DESCRIPTION, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(description, 7);
        const uint32_t name = FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER,
                                          CR_PROF_CHILD_NAME, CtlTextProc, nullptr, u"Name");
        FrameSetTextStyle(name, 8);
        // The text children must exist by now, because UpdateTexts looks them up by their child
        // codes.
        Build();
        UpdateTexts();
        // The mask holds one bit per language id: 1, 6, 7 and 8, together 450. Language 6 gives
        // 450 >> 6 = 7, whose low bit shows the name; language 2 gives 112, whose low bit hides
        // it.
        FrameShow(name, (CRPAGES_PROFESSION_LANGUAGES >> TextGetLanguage()) & 1);
        for (uint32_t id : {CR_EVENT_CHAPTER, CR_EVENT_PROFESSION, CR_EVENT_SEX})
            FrameRegisterMessage(m_frameId, id);
        FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    }
    void OnShow(void* msg) override { CrpagesPickerShown(m_frameId, msg); }
    void OnLanguageChange(void* msg) override
    {
        // Without a message the language counts as 0, whose bit is clear, so the name is hidden.
        const uint32_t language = msg ? *static_cast<const uint32_t*>(msg) : 0;
        // Shifting a 32-bit value by 32 or more is undefined, hence the bound before the shift.
        FrameShow(FrameGetChild(m_frameId, CR_PROF_CHILD_NAME),
                  language < 32 && ((CRPAGES_PROFESSION_LANGUAGES >> language) & 1));
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != CR_CARD_PICKER || rec.notifyId != UI_CARDSELECT_NOTIFY_SELECT ||
            rec.data >= m_professions.size())
            return;
        // This is only a request. The texts are not touched here but follow when
        // CR_EVENT_PROFESSION arrives.
        m_context->RequestProfession(m_professions[rec.data]);
        if (rec.param)
            FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_NEXT, 0, 0);
    }
    void OnSize(void* msg) override
    {
        const FramePoint client = FrameRectChangedSize(msg);
        const uint32_t description = FrameGetChild(m_frameId, CR_PROF_CHILD_DESCRIPTION);
        // Measuring against half the page width limits the line length; the resulting width is
        // then centred. On a page 800 wide, a text measured at 300 starts at (800 - 300) / 2 =
        // 250.
        const FramePoint size = FrameMeasure(description, FramePoint{client.x / 2, client.y});
        FrameSetRect(description, FramePoint{(client.x - size.x) / 2, CRPAGES_DESCRIPTION_BOTTOM},
                     size);
    }
    void Build()
    {
        const UiCardSelectParams params = {
            0.33296216f, 1.3f, 0, 0.988989f, 1, m_context->GetChapter() == 1 ? 8 : 10};
        // The picker receives a pointer to its parameters, so they are kept in a member that
        // outlives this call.
        m_params = params;
        const uint32_t picker = CrpagesNewPicker(m_frameId, &m_params);
        // The list must be rebuilt together with the cards, or a card index would lead to a
        // profession of the previous set.
        m_professions.clear();
        // Only part of the texture is shown: on a side of 512 texels, 460 across and 449 down.
        static const float s_uv[4] = {0, 0, 0.8984375f, 0.876953125f};
        for (uint32_t profession = 1; profession <= CR_PROFESSIONS; ++profession) {
            if (!m_context->IsProfessionAvailable(profession))
                continue;
            HGrMaterial material =
                UiMaterialFromArt(CrProfessionArt(profession), CRPAGES_PROFESSION_TEXTURE_FLAGS);
            // The list size before the push is the index of the new card. If only professions 1
            // and 3 were available, they would become cards 0 and 1 and the list would hold 1, 3.
            CrpagesAddCard(picker, uint32_t(m_professions.size()), material, s_uv,
                           UI_CARDSELECT_LABEL_VERTICAL,
                           TextEncodeId(CrProfessionLabel(profession)));
            HandleCloseSafe(material);
            m_professions.push_back(profession);
        }
        CrpagesSelect(picker, 0);
    }
    void UpdateTexts()
    {
        const uint32_t profession = m_context->GetProfession();
        // A value outside the tables, such as 0 or CR_PROFESSION_NONE, leaves the previous texts
        // standing.
        if (profession < 1 || profession > CR_PROFESSIONS)
            return;
        const uint32_t nameId = ConstCharGetProfessionText(profession);
        CtlTextSetCoded(FrameGetChild(m_frameId, CR_PROF_CHILD_NAME), TextEncodeId(nameId));
        // The description is itself a coded text that takes the profession's name as its first
        // coded parameter.
        CtlTextSetCoded(FrameGetChild(m_frameId, CR_PROF_CHILD_DESCRIPTION),
                        TextEncode(CrProfessionDescription(profession), TEXT_PARAM_CODED_1,
                                   TextEncodeId(nameId), TEXT_PARAM_END));
    }

    CrContext* m_context = nullptr;
    std::vector<uint32_t> m_professions;
    UiCardSelectParams m_params = {};
};

//============================================================================
// Sex
//============================================================================

HGrTexture s_crSexTargets[2];
// Entry i wraps render target i. Both arrays are shared by all sex pages and freed when the last
// one is destroyed.
HGrMaterial s_material[2];
// The device epoch at the last successful creation; OnFrameRender compares it to notice that the
// device has changed.
uint32_t s_crSexDevice;
unsigned s_crSexUsers;
// Counts rendered cards, not frames: a frame that draws the page adds two.
unsigned s_crSexRenders;

void CrSexReleaseTargets()
{
    for (unsigned i = 0; i < 2; ++i) {
        // The material goes before the texture it wraps.
        UiCtlRelease(&s_material[i]);
        UiCtlRelease(&s_crSexTargets[i]);
    }
}

// Makes both targets; false (and none kept) when the device cannot draw
// into them.
bool CrSexCreateTargets()
{
    if (!GrDeviceExists())
        return false;
    HGrDevice device = FrameGetDevice(); // null: the default device
    for (unsigned i = 0; i < 2; ++i) {
        // Targets that are still held are kept and only tested again, so a second page or a
        // changed epoch can call this without making duplicates.
        if (!s_crSexTargets[i])
            s_crSexTargets[i] = GrTextureCreateRenderTarget(
                GrDims{CR_SEX_TARGET_WIDTH, CR_SEX_TARGET_HEIGHT}, true);
        if (!s_crSexTargets[i]) {
            CrSexReleaseTargets();
            return false;
        }
        // Work already queued is sent out before the target is switched, so that it does not end
        // up in the card's texture.
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, s_crSexTargets[i], true);
        GrDeviceClear(device, 3, &CRPAGES_SEX_CLEAR);
        // The clear serves as a trial draw, and the flush reports whether it worked. On failure
        // the device is taken off the texture before the textures are released, and neither card
        // keeps a target.
        if (!GrDeviceFlush(device)) {
            GrDeviceSetRenderTarget(device, nullptr, true);
            CrSexReleaseTargets();
            return false;
        }
        GrDeviceSetRenderTarget(device, nullptr, true);
        if (!s_material[i])
            s_material[i] = UiMaterialFromTexture(s_crSexTargets[i]);
        ASSERT_MSG(s_material[i] && GrDeviceValidateMaterial(nullptr, s_material[i]),
                   "GrDeviceValidateMaterial(NULL, s_material[i])");
    }
    GrDeviceSetRenderTarget(device, nullptr, true);
    GrDeviceFlush(device);
    ASSERT_MSG(GrDeviceValidate(nullptr), "GrDeviceValidate(NULL)");
    // Recorded only once both targets have passed, so a failed attempt does not count as current.
    s_crSexDevice = GrDeviceGetEpoch(device);
    return true;
}

// Shows both sexes as cards with the looks chosen so far. Where render targets work, the models
// are drawn afresh on each render message; otherwise the cards carry fixed pictures and
// OnFrameRender returns at once.
class CCrSex : public UiCtlInstance
{
  public:
    bool OnPageMessage(uint32_t msgId, void* msg); // from CrPageProc
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        // Paired with UiCharModelReleaseLights in OnDestroy.
        UiCharModelAddLights();
        for (unsigned i = 0; i < 2; ++i) {
            m_views[i] = CUiCharModel::Create();
            m_views[i]->SetPin("sex card");
            m_fallback[i] = UiMaterialFromArt(CR_ART_SEX_FALLBACK[i], 0);
        }
        // Counted whether or not the targets can be made, since OnDestroy takes the count down in
        // either case.
        ++s_crSexUsers;
        // The order matters: the device must exist before its capabilities are asked for, and
        // targets are made only if the capability bit is set. One failed test selects the fallback
        // pictures.
        m_targets =
            GrDeviceExists() &&
            (GrDeviceGetMetric(FrameGetDevice(), GR_METRIC_CAPS) & CRPAGES_CAPS_RENDER_TARGETS) &&
            CrSexCreateTargets();
        const uint32_t picker = CrpagesNewPicker(m_frameId, &s_crSexParams);
        static const float s_uv[4] = {0, 0, 1, 1};
        for (unsigned i = 0; i < 2; ++i)
            CrpagesAddCard(picker, i, m_targets ? s_material[i] : m_fallback[i], s_uv, 0,
                           TextEncodeId(CRPAGES_TEXT_SEX[i]));
        CrpagesSelect(picker, m_context->GetSex());
        // Needs the picker and its cards, because it sends an enable message for each of them.
        UpdateModels();
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        FrameRegisterMessage(m_frameId, CR_EVENT_PROFESSION);
    }
    void OnDestroy() override
    {
        // With two pages alive the first to go lowers the count from 2 to 1 and the targets stay;
        // the second reaches 0 and frees them.
        if (s_crSexUsers && !--s_crSexUsers)
            CrSexReleaseTargets();
        UiCharModelReleaseLights();
        for (unsigned i = 0; i < 2; ++i) {
            if (m_views[i])
                m_views[i]->Release();
            m_views[i] = nullptr;
            UiCtlRelease(&m_fallback[i]);
        }
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != CR_CARD_PICKER || rec.notifyId != UI_CARDSELECT_NOTIFY_SELECT ||
            rec.data > 1)
            return;
        m_context->SetSex(uint32_t(rec.data));
        if (rec.param)
            FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_NEXT, 0, 0);
    }
    void OnFrameRender(void* msg) override
    {
        // A hidden page neither draws nor advances its models.
        if (!m_targets || !FrameIsVisible(m_frameId))
            return;
        const float seconds = msg ? *static_cast<const float*>(msg) : 0;
        HGrDevice device = FrameGetDevice();
        if (GrDeviceGetEpoch(device) != s_crSexDevice) {
            // A changed epoch means the targets must be proven again on the present device. If
            // that fails, m_targets stays false and this page stops rendering.
            m_targets = CrSexCreateTargets();
            if (!m_targets)
                return;
            for (unsigned i = 0; i < 2; ++i) {
                // The call above may have made new materials, so the picker is given both again.
                UiCardSelectMaterialRec rec{i, s_material[i]};
                FrameSendMessage(FrameGetChild(m_frameId, CR_CARD_PICKER),
                                 UI_CARDSELECT_MSG_SET_MATERIAL, &rec, nullptr);
            }
        }
        for (unsigned i = 0; i < 2; ++i)
            Render(i, seconds);
    }
    // Advances one model and draws it into its own target under a private camera. Both transform
    // stacks and the device's render target are put back before returning, so the scene drawn
    // around the page is not affected.
    void Render(unsigned sex, float seconds)
    {
        HGrDevice device = FrameGetDevice();
        CUiCharModel* view = m_views[sex];
        m_points.Clear();
        TArray<float> directions{21};
        view->GetKeyedPoints(CRPAGES_SEX_KEY, &m_points, &directions);
        // The first three floats are the keyed point. With fewer than three the base stays at the
        // origin, which is treated below as not yet placed.
        GrVec3 base{0, 0, 0};
        if (m_points.Count() >= 3)
            base = GrVec3{m_points[0], m_points[1], m_points[2]};
        // The eye sits along +y from the point and slightly offset in z. A point at (10, 20, 30)
        // gives an eye near (10, 87.07, 31.40) and a target near (10, 20, 30.70).
        const GrVec3 eye{base.x, base.y + CRPAGES_SEX_EYE_Y, base.z + CRPAGES_SEX_EYE_Z};
        const GrVec3 target{base.x, base.y, base.z + CRPAGES_SEX_TARGET_Z};
        const float aspect = float(CR_SEX_TARGET_WIDTH) / CR_SEX_TARGET_HEIGHT;
        // Half the width of the view at the frustum's depth: 1000 * tan(0.1563) is about 157.6.
        // Dividing by the aspect gives the half-height, so the figure is not stretched on the
        // card.
        const float half = CRPAGES_SEX_DEPTH * std::tan(CRPAGES_SEX_HALF_ANGLE);
        // The card's own camera, not composed with the scene's.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // A narrow perspective (half-angle CRPAGES_SEX_HALF_ANGLE across) from
        // close in front of the keyed point: the card frames the figure's
        // upper body.
        GrTransformSetFrustum(GR_TRANSFORM_PROJECTION,
                              GrRect{-half, -half / aspect, half, half / aspect},
                              CRPAGES_SEX_DEPTH);
        // Up is negative z in this world.
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, GrVec3{0, 0, -1});
        m_models.Clear();
        view->Update(seconds, &m_models);
        // A base of exactly zero means no point was found. The model list is then emptied and the
        // card shows just the clear colour, though Update has already advanced the model.
        const bool placed = base.x != 0 || base.y != 0 || base.z != 0;
        if (!placed)
            m_models.Clear();
        if (m_models.Count()) {
            // Must happen while the card's camera is still set, since the pops below bring back
            // the earlier transforms.
            GrModelsCaptureTransforms(m_models.Count(), m_models.Ptr());
            UiCharModelApplyLights(m_models.Count(), m_models.Ptr());
        }
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, s_crSexTargets[sex], true);
        GrDeviceClear(device, 3, &CRPAGES_SEX_CLEAR);
        if (m_models.Count())
            GrDeviceRenderModels(device, m_models.Count(), m_models.Ptr(), 0);
        // Sends the card's drawing out while its texture is still the target; switching first
        // could let it land elsewhere.
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, nullptr, true);
        // These match the two pushes above and are reached even when there was no model to draw.
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        ++s_crSexRenders;
    }
    void UpdateModels()
    {
        // A PvP character takes the chapter from its race, race 0 giving chapter 1. Otherwise the
        // chosen chapter is used, and 0 is replaced by 1, so the starter items always get a
        // chapter of at least 1.
        uint32_t chapter = m_context->IsPvp() ? m_context->GetRace() + 1 : m_context->GetChapter();
        if (!chapter)
            chapter = 1;
        const uint32_t picker = FrameGetChild(m_frameId, CR_CARD_PICKER);
        for (unsigned i = 0; i < 2; ++i) {
            m_views[i]->SetAppearance(m_context->GetAppearanceBySex(i));
            // Both figures wear the colour of creation slot 0, the head.
            m_views[i]->EquipStarterItems(chapter, m_context->GetSlotColor(0));
            FrameSendMessage(picker, UI_CARDSELECT_MSG_ENABLE,
                             reinterpret_cast<void*>(uintptr_t(i)), nullptr);
        }
    }

    CrContext* m_context = nullptr;
    CUiCharModel* m_views[2] = {};
    // Owned by this page and released in OnDestroy, unlike the shared s_material.
    HGrMaterial m_fallback[2] = {};
    // Refilled by each Render call, so the contents belong to the card drawn last.
    TArray<HGrModel> m_models{64};
    TArray<float> m_points{21};
    bool m_targets = false;
};

//============================================================================
// Name
//============================================================================

class CCrName : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        m_context = CrContextFromCreate(msg);
        FrameSubclass(m_frameId, CtlDefProc, 0);
        const uint32_t text = FrameCreate(
            m_frameId, FRAME_STYLE_PARENT_RELAYOUT, CR_NAME_CHILD_TEXT,
            CtlTextProc, const_cast<char16_t*>(TextEncodeId(CRPAGES_NAME_TEXT)), nullptr);
        FrameSetTextStyle(text, 7);
        CtlTextSetColor(text, UI_COLOR_LABEL);
        const uint32_t entry = FrameCreate(
            m_frameId, FRAME_STYLE_PARENT_RELAYOUT, CR_NAME_CHILD_ENTRY,
            UiNameCreatorProc, reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHARACTER)), nullptr);
        // Lets the player type the name as soon as the page appears.
        FrameSetFocus(entry);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode != CR_NAME_CHILD_ENTRY || rec.notifyId != NAME_NOTIFY_CHANGED)
            return;
        UiPlaySoundFile(CRPAGES_NAME_SOUND);
        // The entry decides what a valid name is; the page only passes the verdict on to the
        // context, where it counts towards readiness.
        const uint32_t valid = FrameAsk<uint32_t>(rec.childId, NAME_MSG_IS_VALID);
        m_context->SetNameValid(valid != 0);
    }
    void OnMeasure(void* msg) override
    {
        auto* measure = static_cast<FrameMeasureRec*>(msg);
        const FramePoint text = FrameMeasure(FrameGetChild(m_frameId, CR_NAME_CHILD_TEXT),
                                             FramePoint{measure->maxWidth, measure->maxHeight});
        const FramePoint entry = FrameMeasure(FrameGetChild(m_frameId, CR_NAME_CHILD_ENTRY),
                                              FramePoint{measure->maxWidth, measure->maxHeight});
        // The page claims the full width on offer and goes beyond it only if a child is wider:
        // children of 120 and 200 give 300 when 300 is offered, but 200 when 150 is.
        float width = text.x > entry.x ? text.x : entry.x;
        if (width < measure->maxWidth)
            width = measure->maxWidth;
        // The heights add up with the gap between them, so 20 and 30 give 54. CrNameProc divides
        // the panel using the same gap.
        FrameAnswerMeasure(msg, FramePoint{width, text.y + CRPAGES_NAME_GAP + entry.y});
        // Keeps the base procedure from handling the message after it has been answered here.
        KeepFromBase();
    }

    CrContext* m_context = nullptr;
};

} // namespace

uint32_t CrProfessionArt(uint32_t profession)
{
    // The range check comes before the subtraction is used as an index; 0 or a number past the
    // last profession yields 0.
    return profession >= 1 && profession <= CR_PROFESSIONS ? s_crProfessionArt[profession - 1] : 0;
}

uint32_t CrProfessionDescription(uint32_t profession)
{
    return profession >= 1 && profession <= CR_PROFESSIONS
               ? s_crProfessionDescription[profession - 1]
               : 0;
}

uint32_t CrProfessionLabel(uint32_t profession)
{
    return profession >= 1 && profession <= CR_PROFESSIONS ? s_crProfessionLabel[profession - 1]
                                                           : 0;
}

bool CrSexHasTargets()
{
    // Relies on release leaving the handles null; a single remaining target does not count.
    return s_crSexTargets[0] && s_crSexTargets[1];
}

unsigned CrSexRenderCount()
{
    return s_crSexRenders;
}

bool CCrChapter::OnPageMessage(uint32_t msgId, void* /*msg*/)
{
    if (msgId != MISSION_UI_MSG_ACCOUNT_VALUES)
        return false;
    Build();
    return true;
}

int32_t CrChapterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrChapter>(hdr, msg, out);
}

bool CCrProfession::OnPageMessage(uint32_t msgId, void* /*msg*/)
{
    switch (msgId) {
        case CR_EVENT_CHAPTER:
        case CR_EVENT_SEX:
            // Either change may alter which professions are on offer, so the cards are made anew
            // and the texts follow.
            Build();
            UpdateTexts();
            return true;
        case CR_EVENT_PROFESSION:
            // The set of cards is unchanged here, so the picker and its selection are left alone.
            UpdateTexts();
            return true;
        default:
            return false;
    }
}

int32_t CrProfessionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrProfession>(hdr, msg, out);
}

bool CCrSex::OnPageMessage(uint32_t msgId, void* /*msg*/)
{
    if (msgId != CR_EVENT_PROFESSION)
        return false;
    // The picker stays; only the figures' looks and starter items are renewed.
    UpdateModels();
    return true;
}

int32_t CrSexProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return CrPageProc<CCrSex>(hdr, msg, out);
}

int32_t CrNameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case NAME_MSG_GET_TEXT:
            // Forwarded unchanged, so the page can be asked for the name without the caller
            // knowing about its entry child.
            return FrameSendMessage(FrameGetChild(hdr->frameId, CR_NAME_CHILD_ENTRY),
                                    NAME_MSG_GET_TEXT, msg, out);
        case FRAME_MSG_RECT_CHANGED: {
            // The panel places itself first; the text and the entry follow.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const FramePoint size = FrameRectChangedSize(msg);
            const uint32_t text = FrameGetChild(hdr->frameId, CR_NAME_CHILD_TEXT);
            const uint32_t entry = FrameGetChild(hdr->frameId, CR_NAME_CHILD_ENTRY);
            const FramePoint textSize = FrameMeasure(text, size);
            // The text takes the top and the entry what remains below the gap. In a panel 60 high
            // with a text of 20, the text starts at 40 and the entry runs from 0 to 36.
            const float textBottom = size.y - textSize.y;
            FrameSetRect(text, FramePoint{0, textBottom}, textSize);
            const float entryTop = textBottom - CRPAGES_NAME_GAP;
            // A panel too low for the text and the gap would give a negative height, so the entry
            // shrinks to 0 instead.
            FrameSetRect(entry, FramePoint{0, 0}, FramePoint{size.x, entryTop > 0 ? entryTop : 0});
            return result;
        }
        default:
            return UiCtlBoundProc<CCrName, UiArtPanelProc>(hdr, msg, out);
    }
}
