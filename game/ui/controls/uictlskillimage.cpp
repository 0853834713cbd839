// The skill image control: icon, frame cell, overlays and requirement
// markers of one skill.
#include "game/ui/controls/uictlskillimage.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskilleffect.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uiurl.h"
#include "game/item/itemcliinv.h"
#include "game/agentview/avselect.h"
#include "game/agentview/agentview.h"

#include <cmath>

namespace Controls {
namespace SkillImage {

// Shared by all skill images. It exists exactly while the count below is above zero:
// AddIconCacheRef creates it on the first reference and ReleaseIconCacheRef deletes it on the
// last.
GmCtlTextureCache* s_iconTextureCache;
uint32_t s_iconTextureCacheReferenceCount;

} // namespace SkillImage
} // namespace Controls

namespace {

using namespace Controls::SkillImage;

const unsigned ICON_SORT_GROUP = 6;
const uint32_t MATERIAL_FLAGS = 994;
const uint32_t FRAME_TEXTURE_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t DESATURATION_COLOR = 0xC0404040;
const uint32_t LAYER_ICON = 5;
const uint32_t LAYER_MASK_ICON = 1u << LAYER_ICON;
// Cell size and sheet size in texels. Dividing by the sheet size gives texture coordinates, so a
// cell at 56 starts at 56 / 256 = 0.21875.
const float CELL = 56, FRAMES_SIZE = 256;

// UI messages of the requirement markers.

const float CELL_ORIGIN[GM_CTL_SKILL_IMAGE_CELLS][2] = {
    {0, 56}, {56, 56}, {112, 56}, {168, 56}, {0, 112}, {56, 112},
    {112, 0}, {168, 0}, {0, 0}, {56, 0}, {112, 112}, {168, 112},
};

HGrTexture sm_framesTexture;
// Has two uses: it is the darkening layer over a desaturated icon, and it stands in for an icon
// whose texture could not be had.
HGrTexture sm_desaturationFallbackTexture;
// This and the next are shared by all images without a skill. Each image takes a duplicate handle,
// so releasing its own doesn't affect the others.
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
// One square per frame cell, because the cell is chosen by the texture coordinates in the
// vertices. GetFrameCell returns the index.
HGrGeoset sm_cellGeosets[GM_CTL_SKILL_IMAGE_CELLS];

// State of one skill picture. Icon and frame are one model that is built only when content is
// drawn or the model is asked for; setters just close the old handles and mark the layer invalid.
// Overlays are child frames, and for most of them the existence of the child is the state itself,
// so there is no flag to keep in step.
class CSkillImage : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_desaturated = 0;
    // Null means it must be built again. The model is made from it, so the two are closed
    // together.
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    uint32_t m_skillId = 0;
    // Nonzero exactly while this image holds a reference in the icon cache. SetSkill takes and
    // returns that reference, and OnDestroy returns the last one.
    uint32_t m_skillIconFileId = 0;
    uint32_t m_idleHighlight = 0;
    // With 0 there is no owner, and EvalRequirements then checks neither the target nor the
    // weapon.
    uint32_t m_ownerAgentId = 0;

  private:
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
};

// The unit square with two sets of UVs: the icon cropped by 1/16 on every
// side, and the frame cell, inset by half a texel.
HGrGeoset BuildCellGeoset(unsigned cell)
{
    struct CCellVertex
    {
        float x, y, z, u, v, frameU, frameV;
    };
    const float x = CELL_ORIGIN[cell][0], y = CELL_ORIGIN[cell][1];
    // Half a texel of the 256 wide sheet. Pulling the edges in by this much keeps filtering from
    // mixing in the neighbouring cell.
    const float half = 1.0f / 512;
    const float i0 = 1.0f / 16, i1 = 15.0f / 16;
    // For cell 1, with its origin at (56, 56), the coordinates run from 56 / 256 + 1 / 512 =
    // 0.2207 to 112 / 256 - 1 / 512 = 0.4355. The larger vertical value goes to the bottom
    // vertices, as textures count downwards and the square counts upwards.
    const float f0 = x / FRAMES_SIZE + half, g0 = y / FRAMES_SIZE + half;
    const float f1 = (x + CELL) / FRAMES_SIZE - half, g1 = (y + CELL) / FRAMES_SIZE - half;
    // Vertices 0 to 3: bottom left, bottom right, top left, top right.
    const CCellVertex vertices[4] = {
        {0, 0, 0, i0, i1, f0, g1},
        {1, 0, 0, i1, i1, f1, g1},
        {0, 1, 0, i0, i0, f0, g0},
        {1, 1, 0, i1, i0, f1, g0},
    };
    // Both triangles turn the same way, so neither is lost if back faces are culled.
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), vertices, 6, INDICES, 0);
}

// The icon (first UVs), then the cell's frame blended over it (second
// UVs): one submodel, so the frame always lies over the icon whatever order
// the renderer gives the models of a draw group. The frame layer takes no
// GR_TEXFLAG_NEW_PASS: the back end draws a pass that flag starts as a
// wireframe overlay.
HGrMaterial CreateIconMaterial(HGrTexture icon, bool desaturated)
{
    // Three is the most that can occur: icon, darkening layer and frame. A fourth layer needs all
    // four arrays made larger.
    HGrTexture textures[3];
    unsigned texOps[3];
    uint32_t texFlags[3];
    int texArrays[3];
    unsigned layers = 0;
    // The icon and its darkening layer are blended by their alpha, as the
    // item icons are: added, a bright icon over a bright sky came out white.
    auto add = [&](HGrTexture texture, uint32_t flags, int uvSet) {
        textures[layers] = texture;
        texOps[layers] = GR_TEXOP_BLEND_ALPHA;
        texFlags[layers] = flags;
        texArrays[layers] = uvSet;
        ++layers;
    };
    // A missing icon gets the plain colour texture, so the material has at least one layer. A
    // missing frame sheet only leaves the frame out.
    add(icon ? icon : sm_desaturationFallbackTexture, UI_CTL_LAYER_FLAGS_TINTED, 0);
    if (desaturated)
        add(sm_desaturationFallbackTexture, UI_CTL_LAYER_FLAGS_TINTED | GR_TEXFLAG_MODULATE_ARG, 0);
    if (sm_framesTexture)
        add(sm_framesTexture, UI_CTL_LAYER_FLAGS_TINTED, 1);
    return GrMaterialCreate(layers, textures, texOps, texFlags, texArrays, nullptr,
                            MATERIAL_FLAGS, 0);
}

// Creates what all images share, once for the class. The cache reference comes first because the
// empty icon is fetched from it, and both textures must exist before CreateIconMaterial reads
// them.
void StaticInit()
{
    AddIconCacheRef();
    ASSERT_MSG(!sm_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
    sm_desaturationFallbackTexture = GrBuildColorTextureEx(DESATURATION_COLOR, 0);
    ASSERT_MSG(!sm_framesTexture, "!sm_framesTexture");
    sm_framesTexture = UiCtlArtTexture(GM_CTL_SKILL_IMAGE_ART_FRAMES, FRAME_TEXTURE_FLAGS);
    const UiSkillEnv& env = UiSkillGetEnv();
    const uint32_t caps = env.deviceCaps ? env.deviceCaps() : 0;
    // The conversion is left out only when bit 0x8000 is set and bit 0x200 is clear. Without a
    // deviceCaps function the caps are 0 and the conversion is used.
    if (!((caps & 0x8000) && !(caps & 0x200))) {
        const GmCtlTextureCache::Conversion conversion{15, 64, 64};
        s_iconTextureCache->SetConversion(&conversion);
    }
    HGrTexture empty = nullptr;
    s_iconTextureCache->Acquire(GM_CTL_SKILL_IMAGE_ART_EMPTY_SKILL, &empty);
    ASSERT_MSG(!sm_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
    sm_emptySkillDesaturatedMaterial = CreateIconMaterial(empty, true);
    ASSERT_MSG(!sm_emptySkillMaterial, "!sm_emptySkillMaterial");
    sm_emptySkillMaterial = CreateIconMaterial(empty, false);
    // Closes only the local handle. The cache reference taken by Acquire is kept until
    // StaticRelease, so the empty icon stays loaded for the life of the class.
    HandleCloseSafe(empty);
    for (unsigned cell = 0; cell < GM_CTL_SKILL_IMAGE_CELLS; ++cell) {
        ASSERT_MSG(!sm_cellGeosets[cell], "!sm_cellGeosets[geosetIndex]");
        sm_cellGeosets[cell] = BuildCellGeoset(cell);
    }
}

void StaticRelease()
{
    ASSERT_MSG(sm_framesTexture || sm_desaturationFallbackTexture, "sm_framesTexture");
    UiCtlRelease(&sm_desaturationFallbackTexture);
    s_iconTextureCache->Release(GM_CTL_SKILL_IMAGE_ART_EMPTY_SKILL);
    UiCtlRelease(&sm_emptySkillMaterial);
    UiCtlRelease(&sm_emptySkillDesaturatedMaterial);
    UiCtlRelease(&sm_framesTexture);
    for (HGrGeoset& geoset : sm_cellGeosets)
        UiCtlRelease(&geoset);
    // Has to be last: this may delete the cache, and the Release call above still needs it.
    ReleaseIconCacheRef();
}

void CloseModel(CSkillImage* image)
{
    UiCtlRelease(&image->m_model);
}

// Also marks the icon layer invalid, which brings OnBuildContent back to build a new one. Close
// the model as well, because BuildIconModel keeps an existing model and with it the old material.
void CloseMaterial(CSkillImage* image)
{
    UiCtlRelease(&image->m_material);
    FrameInvalidateLayers(image->m_frameId, LAYER_MASK_ICON);
}

// Builds whatever is missing and keeps the rest, so repeated calls cost little. Both drawing and
// GET_ICON_MODEL come through here, whichever is first.
void BuildIconModel(CSkillImage* image, uint32_t styles)
{
    if (!image->m_material) {
        if (image->m_skillId) {
            // Holds because SetSkill falls back to the empty skill's art when a skill has no icon
            // file of its own.
            ASSERT_MSG(image->m_skillIconFileId, "m_skillIconFileId");
            HGrTexture texture = nullptr;
            // May leave the texture null, in which case CreateIconMaterial uses the plain colour.
            // The handle is closed after the material is made, while the cache reference from
            // SetSkill stays.
            s_iconTextureCache->Get(image->m_skillIconFileId, &texture);
            image->m_material = CreateIconMaterial(texture, image->m_desaturated != 0);
            HandleCloseSafe(texture);
        } else {
            HGrMaterial shared =
                image->m_desaturated ? sm_emptySkillDesaturatedMaterial : sm_emptySkillMaterial;
            image->m_material = shared ? HandleDuplicate(shared) : nullptr;
        }
    }
    if (!image->m_model) {
        const unsigned cell = GetFrameCell(image->m_skillId, styles);
        image->m_model =
            GrModelCreate(1, &sm_cellGeosets[cell], &image->m_material, nullptr, nullptr);
        if (image->m_model)
            GrModelSetSort(image->m_model, ICON_SORT_GROUP);
    }
}

// Creates the overlay child of the code unless it exists.
uint32_t EnsureChild(uint32_t frameId, uint32_t code, int32_t depth, uint32_t styles,
                     void* createParam = nullptr)
{
    // An existing child is returned as it is: depth, styles and createParam count only when it is
    // first made. Children of this kind get no mouse flags, so the overlays don't take the mouse
    // from the image.
    uint32_t child = FrameGetChild(frameId, code);
    if (!child) {
        child = FrameCreate(frameId, styles, code, GmCtlSkillEffectGetProc(code), createParam,
                            nullptr);
        FrameSetDepth(child, depth);
        FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    }
    return child;
}

void DestroyChild(uint32_t frameId, uint32_t code)
{
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

// Doesn't choose the highlight again. The overlays that take part in that choice, unusable and
// pending, need a call to UpdateHighlight afterwards.
void ToggleChild(uint32_t frameId, uint32_t code, int32_t depth, bool on)
{
    if (on)
        EnsureChild(frameId, code, depth, FRAME_STYLE_FILL_PARENT);
    else
        DestroyChild(frameId, code);
}

// Shows at most one of unusable, recharge dial and pending (in that
// priority); the adrenaline fill goes with the dial but not with the other
// two; the idle highlight only when nothing else shows or fails.
void UpdateHighlight(CSkillImage* image)
{
    const uint32_t frameId = image->m_frameId;
    bool anyShown = false, unusableShown = false, pendingShown = false;
    if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_UNUSABLE)) {
        FrameShow(child, 1);
        anyShown = unusableShown = true;
    }
    if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) {
        // Hidden rather than destroyed, so the dial can return when the unusable overlay goes.
        // With unusable, dial and fill all present, only unusable shows; with dial, pending and
        // fill, the dial and the fill show.
        FrameShow(child, anyShown ? 0 : 1);
        anyShown = true;
    }
    if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_PENDING)) {
        pendingShown = !anyShown;
        FrameShow(child, pendingShown ? 1 : 0);
        anyShown = true;
    }
    if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE)) {
        const bool show = !unusableShown && !pendingShown;
        FrameShow(child, show ? 1 : 0);
        anyShown = anyShown || show;
    }
    bool failing = false;
    if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS)) {
        // Asks the marker child for its stored result instead of evaluating the requirements
        // again, so it must have been given its values before this runs.
        failing = FrameAsk<uint32_t>(child, GM_CTL_SKILL_EFFECT_REQ_MSG_GET_FAILED) != 0;
    }
    // Unlike the overlays above, the idle highlight is created and destroyed here and not just
    // hidden, as nothing else holds a reason for it to exist.
    if (image->m_idleHighlight && !anyShown && !failing)
        EnsureChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_IDLE, 7, FRAME_STYLE_FILL_PARENT);
    else
        DestroyChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_IDLE);
}

// Shows a dial overlay (the adrenaline fill, the recharge) or takes it away;
// the highlight is chosen again whenever one shows or goes. The overlay's
// frame while it shows, else 0.
uint32_t ShowDial(CSkillImage* image, uint32_t code, int32_t depth, bool show)
{
    const uint32_t frameId = image->m_frameId;
    if (!show) {
        // Taking away a dial that isn't there changes nothing, so the choice of highlight is
        // skipped.
        if (FrameGetChild(frameId, code)) {
            DestroyChild(frameId, code);
            UpdateHighlight(image);
        }
        return 0;
    }
    const uint32_t child = EnsureChild(frameId, code, depth, FRAME_STYLE_FILL_PARENT);
    UpdateHighlight(image);
    return child;
}

void UpdateRequirements(CSkillImage* image, uint32_t styles)
{
    const Requirements req = EvalRequirements(image->m_skillId, image->m_ownerAgentId, styles);
    const uint32_t frameId = image->m_frameId;
    // These are the values for nothing to show: 6 for either link and 9 for the weapon. The marker
    // child is removed then, and with it any failure UpdateHighlight would have seen.
    if (req.providedLink == 6 && req.requiredLink == 6 && req.weaponKind == 9) {
        if (FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS)) {
            DestroyChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
            UpdateHighlight(image);
        }
        return;
    }
    const uint32_t child =
        EnsureChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS, 1, FRAME_STYLE_FILL_PARENT);
    uint32_t values[4] = {req.providedLink, req.requiredLink, req.weaponKind, req.failed};
    // The child compares the four values with those it has and answers whether they changed, which
    // saves choosing the highlight again on every status message.
    const uint32_t changed = FrameAsk<uint32_t>(child, GM_CTL_SKILL_EFFECT_REQ_MSG_SET, 0, values);
    if (changed)
        UpdateHighlight(image);
}

// Changes the skill and everything that follows from it: icon, frame cell, download overlay,
// countdown colour and requirement markers. Recharge, adrenaline and the other overlays are not
// touched; their senders must set them for the new skill.
void SetSkill(CSkillImage* image, uint32_t skillId, uint32_t styles)
{
    if (skillId >= SKILLS) {
        // Ids from server data that lie outside the table show no skill.
        LOG_AT(1, "Skill image %u: skill id %u is outside the skill table", image->m_frameId,
               skillId);
        skillId = 0;
    }
    // A new image has skill 0, so setting 0 on it ends here too. An id outside the table has
    // become 0 by now and clears the picture.
    if (skillId == image->m_skillId)
        return;
    image->m_skillId = skillId;
    CloseModel(image);
    CloseMaterial(image);
    // This overlay was created for the old icon file. OnBuildContent makes a new one if the new
    // file isn't there yet either.
    DestroyChild(image->m_frameId, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD);
    // The field is cleared along with the release, so the reference can't be returned a second
    // time when the new skill is 0.
    if (image->m_skillIconFileId) {
        s_iconTextureCache->Release(image->m_skillIconFileId);
        image->m_skillIconFileId = 0;
    }
    if (skillId) {
        uint32_t iconFile = UiGetSkillIconFile(skillId);
        // Gives every skill a nonzero file, which BuildIconModel asserts and OnDestroy uses to
        // know whether there is a reference to return.
        if (!iconFile)
            iconFile = GM_CTL_SKILL_IMAGE_ART_EMPTY_SKILL;
        image->m_skillIconFileId = iconFile;
        s_iconTextureCache->Acquire(iconFile, nullptr);
    }
    // The bar gets its colour only when created and here, so without this it would keep the border
    // colour of the previous skill.
    if (const uint32_t bar = FrameGetChild(image->m_frameId, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN)) {
        uint32_t color = GetBorderColor(skillId, styles);
        FrameSendMessage(bar, GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COLOR, &color, nullptr);
    }
    UpdateRequirements(image, styles);
}

void CSkillImage::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (!(rec->invalidLayers & LAYER_MASK_ICON))
        return;
    BuildIconModel(this, Styles());
    if (m_model) {
        // The geometry is a unit square, so scaling it by the client size fills the frame.
        UiCtlSetModelTransform(m_model, GrVec3{rec->clientWidth, rec->clientHeight, 1});
        FrameSetLayerModels(m_frameId, 1, &m_model, LAYER_ICON);
    }
    // Covers the picture while its file is not in the archive. The check for an existing child
    // matters because content is built again many times during one download.
    if (m_skillIconFileId && !UiSkillFileInArchive(m_skillIconFileId) &&
        !FrameGetChild(m_frameId, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD)) {
        uint32_t fileId = m_skillIconFileId;
        const uint32_t child =
            FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD,
                        GmCtlSkillEffectDownloadProc, &fileId, nullptr);
        FrameSetDepth(child, 0);
        FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    }
}

void CSkillImage::OnCreate(void*)
{
    const uint32_t styles = Styles();
    UpdateRequirements(this, styles);
    // Only images with this style follow the game's state. OnUiMessage asserts the same style, so
    // both must be changed together.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        for (uint32_t id : {AV_MSG_CHAR_STATUS, AV_MSG_STATUS_DOT, AV_MSG_TARGETS,
                            ITEM_UI_MSG_ITEM_EQUIPPED, ITEM_UI_MSG_ITEM_UNEQUIPPED})
            FrameRegisterMessage(m_frameId, id);
    }
}

void CSkillImage::OnDestroy()
{
    // The model goes before its material. CloseMaterial isn't used here, as it would also mark a
    // layer of the frame that is being destroyed.
    CloseModel(this);
    UiCtlRelease(&m_material);
    if (m_skillIconFileId && s_iconTextureCache)
        s_iconTextureCache->Release(m_skillIconFileId);
}

void CSkillImage::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // A finished dial is removed at once and the highlight chosen again, so a pending or idle
    // overlay it had kept hidden can appear.
    if (rec->childCode == GM_CTL_SKILL_IMAGE_CHILD_RECHARGE &&
        rec->notifyId == GM_CTL_SKILL_EFFECT_RECHARGE_NOTIFY_DONE) {
        FrameDestroy(rec->childId);
        UpdateHighlight(this);
    }
}

void CSkillImage::OnSize(void* msg)
{
    if (const uint32_t key = FrameGetChild(m_frameId, GM_CTL_SKILL_IMAGE_CHILD_KEY)) {
        FrameRect margins = FrameRectChangedClient(msg);
        FramePlace(key, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &margins);
    }
}

// Evaluates the requirements again when something they depend on may have changed. Status and
// equipment messages are filtered down to the current target and the owner's inventory; the other
// messages have no filter and cause an evaluation each time.
void OnUiMessage(CSkillImage* image, const FrameMsgHdr* hdr, const void* msg)
{
    ASSERT_MSG(FrameTestStyles(hdr->frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS),
               "FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
    const UiSkillEnv& env = UiSkillGetEnv();
    const uint32_t* words = static_cast<const uint32_t*>(msg);
    switch (hdr->msgId) {
        case AV_MSG_CHAR_STATUS:
            if (words && env.target && words[0] == env.target())
                UpdateRequirements(image, hdr->styles);
            break;
        case ITEM_UI_MSG_ITEM_EQUIPPED:
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            if (words && image->m_ownerAgentId && env.agentInventory &&
                words[0] == env.agentInventory(image->m_ownerAgentId) && words[2] == 0)
                UpdateRequirements(image, hdr->styles);
            break;
        default:
            UpdateRequirements(image, hdr->styles);
            break;
    }
}

} // namespace

namespace Controls {
namespace SkillImage {

// Creates the cache on the first reference. Each call needs one ReleaseIconCacheRef, whether it
// comes from StaticInit or from another user of the cache.
void AddIconCacheRef()
{
    if (!s_iconTextureCacheReferenceCount) {
        ASSERT_MSG(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
        s_iconTextureCache = MEM_NEW(GmCtlTextureCache);
        s_iconTextureCache->Create();
    }
    ++s_iconTextureCacheReferenceCount;
}

void ReleaseIconCacheRef()
{
    ASSERT_MSG(s_iconTextureCacheReferenceCount, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    // Earlier releases only count down. The last one destroys the cache and clears the pointer,
    // which the next AddIconCacheRef asserts and OnDestroy tests.
    if (--s_iconTextureCacheReferenceCount)
        return;
    ASSERT_MSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache->Destroy();
    MEM_DELETE(s_iconTextureCache);
    s_iconTextureCache = nullptr;
}

void TrimIconCache()
{
    ASSERT_MSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache->Trim(ICON_CACHE_TRIM_LIMIT);
}

// Touches every file of the list and then trims the cache. The caller must hold a cache reference;
// a count of 0 is allowed and then the pointer may be null.
void PrefetchIcons(unsigned count, const uint32_t* fileIdFirst)
{
    ASSERT_MSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    if (!count)
        return;
    ASSERT_MSG(fileIdFirst, "iconFileIdFirst");
    for (unsigned i = 0; i < count; ++i)
        s_iconTextureCache->Touch(fileIdFirst[i]);
    // A manifest may name any number of files: the unreferenced ones beyond
    // the limit go again at once, least recently used first.
    s_iconTextureCache->Trim(ICON_CACHE_TRIM_LIMIT);
}

// Makes a textured rectangle that sorts with the skill icons. The caller owns the returned model,
// which is null if it could not be created, and keeps its own material handle.
HGrModel CreateQuadModel(const float rect[4], HGrMaterial material, const float uvOrigin[2],
                         const float uvSize[2])
{
    ASSERT_MSG(material, "material");
    const float u = uvOrigin[0], v = uvOrigin[1], du = uvSize[0], dv = uvSize[1];
    // The larger v value belongs to the bottom edge: origin (0, 0) with size (1, 1) gives the
    // rectangle 0, 1, 1, 0, which shows the texture upright.
    HGrGeoset geoset = UiCtlQuadGeoset(FrameRect{rect[0], rect[1], rect[2], rect[3]},
                                       FrameRect{u, v + dv, u + du, v});
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model)
        GrModelSetSort(model, ICON_SORT_GROUP);
    HandleCloseSafe(geoset);
    return model;
}

// Returns an index into the cell table, always 0 to 11. Cells come in pairs with the elite one
// second, so an elite skill of type 6 and profession 10 gets 10 + 1 = 11. No skill, or an unknown
// one, gets 8, the plain frame.
unsigned GetFrameCell(unsigned skillId, uint32_t styles)
{
    GmSkillRow row;
    if (!skillId || !GmSkillGetRow(skillId, &row))
        return 8;
    const unsigned elite = (row.flags & SKILL_FLAG_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return 8 + elite;
    switch (row.type) {
        case 4:
            return 4 + elite;
        case 6:
            return (row.profession == 10 ? 10 : 2) + elite;
        case 8:
            return 0 + elite;
        default:
            return 6 + elite;
    }
}

// Chooses by the same types as GetFrameCell, so a new typed frame needs a case in both. Elite
// makes no difference here, and no skill gives opaque white.
uint32_t GetBorderColor(unsigned skillId, uint32_t styles)
{
    GmSkillRow row;
    if (!skillId || !GmSkillGetRow(skillId, &row))
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return 0xFFC3C1BB;
    switch (row.type) {
        case 4:
            return 0xFFE93DB5;
        case 6:
            return row.profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8:
            return 0xFFDFB13E;
        default:
            return 0xFF4E9C49;
    }
}

// The weapon kind a skill's weapon requirement shows: the first row whose
// bits the requirement holds all of (9 when none does).
struct WeaponKindRow
{
    uint32_t bits;
    uint32_t kind;
};
// The order matters: the rows with several bits come first, as the first match wins. A requirement
// of 0x46 gives kind 5, while 0x42 lacks bit 0x4, falls through to the row for 0x2 and gives kind
// 1.
const WeaponKindRow WEAPON_KINDS[] = {{0xB9, 4}, {0x46, 5}, {0x1, 0},  {0x2, 1}, {0x8, 2},
                                      {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};

// The requirement bit the weapon of each item type meets.
struct HeldWeaponRow
{
    uint32_t itemType;
    uint32_t bit;
};
// Two item types share bit 0x4. A type that isn't listed meets no requirement, since it leaves the
// held bit at 0.
const HeldWeaponRow HELD_WEAPONS[] = {{2, 0x1},   {5, 0x2},   {22, 0x4},  {26, 0x4}, {32, 0x8},
                                      {15, 0x10}, {35, 0x20}, {36, 0x40}, {27, 0x80}};

// Works out which markers a skill shows for an owner, and whether a requirement fails. It starts
// from the values for nothing to show and keeps no state. Functions in the environment may be
// unset, and each is tested before it is called.
Requirements EvalRequirements(unsigned skillId, uint32_t ownerAgentId, uint32_t styles)
{
    Requirements req{6, 6, 9, 0};
    GmSkillRow row;
    if (!skillId || !GmSkillGetRow(skillId, &row))
        return req;
    const UiSkillEnv& env = UiSkillGetEnv();
    switch (row.providedLink) {
        case 1:
            req.providedLink = 1;
            break;
        case 2:
            req.providedLink = 2;
            break;
        case 3:
            req.providedLink = 0;
            break;
        default:
            // A skill without a link value of its own is judged by its type, and 6 means it
            // provides none.
            req.providedLink = row.type == 4 ? 4 : row.type == 6 ? 3 : row.type == 25 ? 5 : 6;
            break;
    }
    // The combo requirement against the current target.
    bool comboFailed = false;
    const uint32_t required = row.requiredLinks & 0x1F;
    // Only the controlled agent's own skills are compared with the target. For another owner the
    // combo neither shows nor fails.
    if (ownerAgentId && env.controlledAgent && ownerAgentId == env.controlledAgent() && required) {
        uint32_t satisfied = 0;
        const uint32_t target = env.target ? env.target() : 0;
        if (target && env.targetHasView && env.targetHasView(target) && env.relation) {
            const uint32_t relation = env.relation(target);
            // For any other relation satisfied stays 0, so a required combo fails just as it does
            // without a target.
            if (relation == 2 || relation == 3) {
                const uint32_t action = env.actionState ? env.actionState(target) : 0;
                const uint32_t flags = env.charFlags ? env.charFlags(target) : 0;
                satisfied |= action == 3 ? 0x1 : action == 1 ? 0x2 : action == 2 ? 0x4 : 0;
                satisfied |= (flags & 0x80) ? 0x8 : 0;
                satisfied |= (flags & 0x800) ? 0x10 : 0;
            }
        }
        // There is room for one marker, so when several bits are required the first in this order
        // is shown: 0x2, 0x4, 0x1, 0x8, 0x10.
        req.requiredLink = (required & 0x2)   ? 1
                           : (required & 0x4) ? 2
                           : (required & 0x1) ? 0
                           : (required & 0x8) ? 3
                                              : 4;
        // Every required bit must be met: with 0x9 required and 0x8 satisfied, 0x1 is left over
        // and the combo fails.
        comboFailed = (required & ~satisfied) != 0;
    }
    // The weapon requirement against the owner's held weapon.
    bool weaponFailed = false;
    uint32_t weaponKind = 9;
    if (ownerAgentId && row.weaponReq) {
        const uint32_t w = row.weaponReq;
        for (const WeaponKindRow& kind : WEAPON_KINDS) {
            if ((w & kind.bits) == kind.bits) {
                weaponKind = kind.kind;
                break;
            }
        }
        // An observer is never shown a failed weapon, and neither is a skill whose requirement
        // matched no row.
        if (weaponKind != 9 && !(env.isObserver && env.isObserver())) {
            uint32_t held = 0, itemType = 0;
            if (env.equippedWeaponType && env.equippedWeaponType(ownerAgentId, &itemType)) {
                for (const HeldWeaponRow& weapon : HELD_WEAPONS) {
                    if (weapon.itemType == itemType)
                        held = weapon.bit;
                }
            }
            // One common bit is enough here, unlike the combo: a requirement of 0x46 is met by a
            // held weapon with bit 0x4. With no weapon held stays 0 and the requirement fails.
            weaponFailed = (row.weaponReq & held) == 0;
        }
    }
    // With this style only failed requirements keep their markers. Without it the combo marker
    // stays whether it is met or not, while the weapon marker and the failure are dropped.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        if (!comboFailed)
            req.requiredLink = 6;
        req.weaponKind = weaponFailed ? weaponKind : 9;
        req.failed = comboFailed || weaponFailed;
    } else {
        req.weaponKind = 9;
        req.failed = 0;
    }
    return req;
}

} // namespace SkillImage
} // namespace Controls

// Class messages are answered first, since they concern the shared art and not one image. Other
// frame messages go to the object, the control's own to the second switch, and UI messages reach
// OnUiMessage from its default case.
int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            StaticInit();
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            StaticRelease();
            return 0;
        case FRAME_MSG_GET_BASE:
            return 0;
        default:
            break;
    }
    // The image has no base: its object answers every frame message.
    if (hdr->msgId < FRAME_MSG_EX)
        return UiCtlBoundProc<CSkillImage>(hdr, msg, out);
    CSkillImage* image = UiCtlInstanceOf<CSkillImage>(hdr);
    const uint32_t frameId = hdr->frameId;
    const uintptr_t word = reinterpret_cast<uintptr_t>(msg);
    switch (hdr->msgId) {
        case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE: {
            const uint32_t child = FrameCreate(frameId, FRAME_STYLE_FILL_PARENT,
                                               GM_CTL_SKILL_IMAGE_CHILD_CAPTURE,
                                               GmCtlSkillCaptureProc, nullptr, nullptr);
            // Above every other overlay of the image, the highest of which is hover at 13.
            FrameSetDepth(child, 14);
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: {
            ASSERT_MSG(out, "iconModel");
            // Built here if need be, because the image may not have been drawn yet. The caller
            // gets a duplicate handle of its own to release.
            BuildIconModel(image, hdr->styles);
            *static_cast<GmCtlSkillIconModel*>(out) = GmCtlSkillIconModel{
                image->m_model ? GrModelDuplicate(image->m_model) : nullptr, 0, 0, 1, 1};
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
            if (UiCtlChange(&image->m_ownerAgentId, uint32_t(word)))
                UpdateRequirements(image, hdr->styles);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE: {
            const auto* rec = static_cast<const GmCtlSkillAdrenaline*>(msg);
            // A null record counts as 0 of 0, which isn't below the requirement, so it takes the
            // fill away.
            const GmCtlSkillAdrenaline a = rec ? *rec : GmCtlSkillAdrenaline{0, 0};
            if (const uint32_t child = ShowDial(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE, 3,
                                                a.current < a.required)) {
                // Reached only while current is below required, so 0 of 0 never gets to the
                // division. 2 of 8 gives a fill of 0.25.
                float fill = float(a.current) / float(a.required);
                FrameSendMessage(child, GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_FILL, &fill,
                                 nullptr);
            }
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
            ASSERT_MSG(msg, "msg");
            if (const uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE))
                FrameSendMessage(child, GM_CTL_SKILL_EFFECT_ADRENALINE_MSG_SET_TIMER, msg, nullptr);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_DISABLED, 8, word != 0);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
            // Reduced to 0 or 1 before the comparison, because senders may pass a bare flag bit.
            // The icon is rebuilt only on a real change.
            if (UiCtlChange(&image->m_desaturated, word != 0)) {
                CloseModel(image);
                CloseMaterial(image);
            }
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR: {
            const auto* rec = static_cast<const GmCtlSkillCountdown*>(msg);
            GmCtlSkillCountdown c = rec ? *rec : GmCtlSkillCountdown{0, 0};
            // Zero, a negative value and a null record all end the countdown, and so does a value
            // that is not a number.
            if (!(c.remaining > 0)) {
                DestroyChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN);
                return 0;
            }
            uint32_t child = FrameGetChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN);
            // The colour is sent once, when the bar is made. Later changes of skill send it again
            // from SetSkill, so ticking the countdown needs only the time.
            if (!child) {
                child = EnsureChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN, 2,
                                    FRAME_STYLE_FILL_PARENT);
                uint32_t color = GetBorderColor(image->m_skillId, hdr->styles);
                FrameSendMessage(child, GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COLOR, &color, nullptr);
            }
            FrameSendMessage(child, GM_CTL_SKILL_EFFECT_BAR_MSG_SET_COUNTDOWN, &c, nullptr);
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE:
            // The overlay's existence is what UpdateHighlight reads, so it must be created or
            // destroyed before that call. Pending below follows the same order.
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_UNUSABLE, 11, word != 0);
            UpdateHighlight(image);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_FRAME_OVERLAY:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_FRAME, 12, word != 0);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_KEY: {
            const uint32_t key = uint32_t(word);
            ASSERT_MSG(key <= KEYS, "key <= KEYS");
            // One past the last key means no key and removes the label.
            if (key == KEYS) {
                DestroyChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_KEY);
                return 0;
            }
            const uint32_t child =
                EnsureChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_KEY, 10, FRAME_STYLE_PARENT_QUEUE);
            FrameSendMessage(child, GM_CTL_SKILL_EFFECT_KEY_MSG_SET_KEY, msg, nullptr);
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_HOVER:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_HOVER, 13, word != 0);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_PENDING:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_PENDING, 6, word != 0);
            UpdateHighlight(image);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_IN_USE:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_IN_USE, 9, word != 0);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE: {
            const auto* rec = static_cast<const GmCtlSkillCountdown*>(msg);
            GmCtlSkillCountdown c = rec ? *rec : GmCtlSkillCountdown{0, 0};
            // With no time left the dial is taken away and 0 comes back, so there is no child to
            // send the time to. A dial that runs out by itself is removed in OnChildNotify.
            if (const uint32_t child =
                    ShowDial(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, 4, c.remaining > 0))
                FrameSendMessage(child, GM_CTL_SKILL_EFFECT_RECHARGE_MSG_SET, &c, nullptr);
            return 0;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED:
            ToggleChild(frameId, GM_CTL_SKILL_IMAGE_CHILD_SELECTED, 5, word != 0);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT:
            if (UiCtlChange(&image->m_idleHighlight, word != 0))
                UpdateHighlight(image);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
            SetSkill(image, uint32_t(word), hdr->styles);
            return 0;
        case GM_CTL_SKILL_IMAGE_MSG_GET_SKILL:
            FrameAnswerValue<uint32_t>(out, image->m_skillId);
            return 0;
        default:
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST)
                OnUiMessage(image, hdr, msg);
            return 0;
    }
}
