// Guild tabard images: the shared table of painted tabards and the control
// that shows one.
#include "game/ui/uitabard.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/rtlcore.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/composite/composite.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uimaterial.h"

#include <cstring>
#include <unordered_map>

namespace {

// Four bytes of team, four of flags, then the cape's bytes.
const unsigned UITABARD_KEY_BYTES = 8 + UI_TABARD_CAPE_BYTES;
const unsigned UITABARD_LAYER = 5;
const float UITABARD_WIDTH = 64;
const float UITABARD_HEIGHT = 128;
const uint32_t UITABARD_OVERLAY_FLAGS = 0;

// One painted tabard, shared by every holder of an equal key. It lives while m_refCount is above
// zero and owns one handle on its material, which stays null until UiTabardGetMaterial first
// paints it.
struct CUiTabardEntry
{
    UiTabardKey key;
    uint32_t hash = 0;
    unsigned m_refCount = 0;
    HGrMaterial material = nullptr;
    uint32_t tabardId = 0;
};

// The table: entries by key hash, and their ids.
struct CUiTabardTable
{
    // A multimap because different keys can have the same hash; lookups therefore compare the
    // whole key as well.
    std::unordered_multimap<uint32_t, CUiTabardEntry*> byHash;
    TIdManager<CUiTabardEntry> m_idMgr;
};

CUiTabardTable& UitabardTable()
{
    static CUiTabardTable s_table;
    return s_table;
}

// The key's 36 bytes in their stored order.
void UitabardKeyBytes(const UiTabardKey& key, uint8_t out[UITABARD_KEY_BYTES])
{
    // Written out byte by byte, low byte first, so the hash depends on neither the machine's byte
    // order nor any padding in the struct.
    for (unsigned i = 0; i < 4; ++i) {
        out[i] = uint8_t(key.team >> (8 * i));
        out[4 + i] = uint8_t(key.flags >> (8 * i));
    }
    std::memcpy(out + 8, key.cape, UI_TABARD_CAPE_BYTES);
}

bool UitabardKeyEqual(const UiTabardKey& a, const UiTabardKey& b)
{
    return a.team == b.team && a.flags == b.flags &&
           !std::memcmp(a.cape, b.cape, UI_TABARD_CAPE_BYTES);
}

CUiTabardEntry* UitabardGet(uint32_t tabardId)
{
    CUiTabardTable& table = UitabardTable();
    // Id 0 stands for no tabard and fails here, as does an id whose entry has been released.
    ASSERT_MSG(tabardId && table.m_idMgr.Validate(tabardId), "m_idMgr.Validate(tabardId)");
    return table.m_idMgr.Get(tabardId);
}

GuildCliCape UitabardCape(const UiTabardKey& key)
{
    uint32_t words[7];
    for (unsigned w = 0; w < 7; ++w) {
        // Reverses the packing in UiTabardMakeKey, low byte first: bytes 11 22 33 44 (hex) become
        // 0x44332211. The word order has to stay the same in both functions.
        words[w] = 0;
        for (unsigned b = 0; b < 4; ++b)
            words[w] |= uint32_t(key.cape[4 * w + b]) << (8 * b);
    }
    return {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
}

// Paints the key's tabard into a new material; null when the key names
// neither a cape nor a team.
HGrMaterial UitabardPaint(const UiTabardKey& key)
{
    // A team without a cape is still painted; only a key with neither gives up.
    const bool hasCape = !(key.flags & UI_TABARD_KEY_NO_CAPE);
    if (!hasCape && !key.team)
        return nullptr;
    // The texture is created and painted at this one resolution, so both calls must be given the
    // same value.
    const unsigned resolution =
        (key.flags & UI_TABARD_KEY_FULL) ? COMPOSITE_RES_FULL : COMPOSITE_RES_HALF;
    HGrTexture team = CompositeCreateEmblemTexture(resolution);
    if (!team)
        return nullptr;
    const GuildCliCape cape = UitabardCape(key);
    CompositeApplyTeamTexture(team, resolution, hasCape ? &cape : nullptr, key.team);
    GrTextureUnpack(team, 0);

    HGrTexture overlay = nullptr;
    if (key.flags & UI_TABARD_KEY_OVERLAY) {
        overlay = UiCtlArtTexture(UI_TABARD_OVERLAY_FILE, UITABARD_OVERLAY_FLAGS);
    }
    HGrMaterial material = nullptr;
    if (overlay) {
        // The team texture with the overlay blended over it, when the
        // device can draw that; else the team texture alone.
        const HGrTexture textures[2] = {team, overlay};
        const unsigned texOps[2] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND_ALPHA};
        const uint32_t texFlags[2] = {0, 0};
        const int texArray[2] = {0, 0};
        const int texTransform[2] = {0, -1};
        material = GrMaterialCreate(2, textures, texOps, texFlags, texArray, texTransform,
                                    GR_MATERIAL_DISABLE_CULLING, GR_SORT_DEFAULT);
        // A material the device rejects is closed and set to null, which sends it to the same
        // plain fallback as a missing overlay or a failed create.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            HandleClose(material);
            material = nullptr;
        }
        HandleClose(overlay);
    }
    if (!material)
        material = UiMaterialFromTexture(team);
    ASSERT_MSG(material, "material");
    HandleClose(team);
    return material;
}

// The styles of the control being created (its OnCreate reads them).
uint32_t s_createStyles;

// Holds one reference on the tabard it shows, with m_tabardId 0 while it shows none. Show takes
// and swaps that reference and OnDestroy gives it back; OnBuildContent only borrows the material
// for the layer.
class CUiTabard : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnBuildContent(void* msg) override;
    void OnMeasure(void* msg) override;

    void Show(const UiTabardRecord& record);
    void ShowOwnGuild();

    uint32_t m_styles = 0;
    uint32_t m_tabardId = 0;
};

void CUiTabard::Show(const UiTabardRecord& record)
{
    // The new tabard is acquired before the old one is released. When both have the same key the
    // count goes 1, 2, 1 and the painted material survives; the other order would drop it to 0 and
    // paint it again.
    const uint32_t id = UiTabardAcquire(UiTabardMakeKey(record, m_styles));
    // Painted now, not while the frame draws: the overlay's material is
    // checked with the device, which cannot answer in the middle of a frame.
    if (HGrMaterial material = UiTabardGetMaterial(id))
        HandleClose(material);
    if (m_tabardId)
        UiTabardRelease(m_tabardId);
    m_tabardId = id;
    FrameInvalidateContent(m_frameId);
}

void CUiTabard::ShowOwnGuild()
{
    // Without a guild cape the control keeps whatever it showed before. Team 0 means the cape
    // alone decides the image.
    if (const GuildCliCape* cape = GuildCliGetCape(GuildCliGetPlayerGuildId()))
        Show({0, cape});
}

void CUiTabard::OnCreate(void* msg)
{
    // Copied at once, since the next tabard control to be created overwrites the shared variable.
    m_styles = s_createStyles;
    if (m_styles & UI_CTL_TABARD_STYLE_OWN_GUILD) {
        // UiTabardProc answers this message by calling ShowOwnGuild again. OnDestroy unregisters
        // under the same style test.
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_DE);
        ShowOwnGuild();
    } else if (const UiTabardRecord* record = *static_cast<const UiTabardRecord* const*>(msg)) {
        // At creation msg points to a pointer to the record, while UI_CTL_TABARD_MSG_SET passes
        // the record itself. A null record leaves the control empty until one is set.
        Show(*record);
    }
}

void CUiTabard::OnDestroy()
{
    if (m_styles & UI_CTL_TABARD_STYLE_OWN_GUILD)
        FrameUnregisterMessage(m_frameId, GUILD_UI_MSG_DE);
    if (m_tabardId)
        UiTabardRelease(m_tabardId);
    m_tabardId = 0;
}

void CUiTabard::OnMeasure(void* msg)
{
    const auto* measure = static_cast<const FrameMeasureRec*>(msg);
    FramePoint size{0, 0};
    UiTabardMeasure(measure->maxWidth, measure->maxHeight, &size.x, &size.y);
    FrameAnswerMeasure(msg, size);
}

void CUiTabard::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    // Rebuilds only when bit 5 of the mask (0x20), this control's layer, is marked invalid.
    if (!(built->invalidLayers & (1u << UITABARD_LAYER)) || !m_tabardId)
        return;
    const float w = built->clientWidth, h = built->clientHeight;
    // Also keeps the divisions by h and ratio below away from zero.
    if (w <= 0 || h <= 0)
        return;
    HGrMaterial material = UiTabardGetMaterial(m_tabardId);
    if (!material)
        return;
    // The image keeps 1 : 2, centred.
    const float ratio = w / h;
    // A 200 x 100 area has ratio 2, so the image is 50 x 100 with 75 free on the left. A 50 x 200
    // area has ratio 0.25, so it is 50 x 100 with 50 free below.
    float iw = w, ih = h;
    if (ratio > 0.5f)
        iw = w * 0.5f / ratio;
    else
        ih = h * 2.0f * ratio;
    const float left = (w - iw) * 0.5f, bottom = (h - ih) * 0.5f;
    const FrameRect rect = {left, bottom, left + iw, bottom + ih};
    HGrModel model = nullptr;
    FrameSetLayerMaterial(m_frameId, rect, material, FramePoint{1, 1}, FramePoint{0, 0},
                          UITABARD_LAYER, &model);
    if (model) {
        // The painted texture is upside down for the quad: v becomes 1 - v.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        // The model has to take the transform before the pop; the push and pop keep the flip from
        // reaching later users of the texture transform.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, GrVec3{0, 1, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, GrVec3{1, -1, 1});
        GrModelSetTextureTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        HandleClose(model);
    }
    HandleClose(material);
}

} // namespace

// The styles go into the key, so the same cape at full and at half resolution, or with and without
// the overlay, makes separate entries.
UiTabardKey UiTabardMakeKey(const UiTabardRecord& record, uint32_t styles)
{
    UiTabardKey key;
    key.team = record.team;
    if (!record.cape)
        key.flags |= UI_TABARD_KEY_NO_CAPE;
    if (styles & UI_CTL_TABARD_STYLE_FULL)
        key.flags |= UI_TABARD_KEY_FULL;
    if (styles & UI_CTL_TABARD_STYLE_OVERLAY)
        key.flags |= UI_TABARD_KEY_OVERLAY;
    if (record.cape) {
        const uint32_t words[7] = {record.cape->baseColour,   record.cape->secondColour,
                                   record.cape->emblemColour, record.cape->pattern,
                                   record.cape->layerImage,   record.cape->emblem,
                                   record.cape->trim};
        for (unsigned w = 0; w < 7; ++w)
            for (unsigned b = 0; b < 4; ++b)
                key.cape[4 * w + b] = uint8_t(words[w] >> (8 * b));
    }
    return key;
}

uint32_t UiTabardHashKey(const UiTabardKey& key)
{
    uint8_t bytes[UITABARD_KEY_BYTES];
    UitabardKeyBytes(key, bytes);
    return HashBuffer(bytes, sizeof(bytes));
}

// Adds a reference for the caller, who must pair it with one UiTabardRelease. A new entry costs no
// painting here; that waits for UiTabardGetMaterial.
uint32_t UiTabardAcquire(const UiTabardKey& key)
{
    CUiTabardTable& table = UitabardTable();
    const uint32_t hash = UiTabardHashKey(key);
    auto [first, last] = table.byHash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (UitabardKeyEqual(it->second->key, key)) {
            ++it->second->m_refCount;
            return it->second->tabardId;
        }
    }
    CUiTabardEntry* entry = MEM_NEW(CUiTabardEntry);
    entry->key = key;
    entry->hash = hash;
    entry->m_refCount = 1;
    entry->tabardId = table.m_idMgr.Add(entry);
    table.byHash.emplace(hash, entry);
    return entry->tabardId;
}

void UiTabardRelease(uint32_t tabardId)
{
    CUiTabardEntry* entry = UitabardGet(tabardId);
    ASSERT_MSG(entry->m_refCount, "m_refCount");
    if (--entry->m_refCount)
        return;
    CUiTabardTable& table = UitabardTable();
    // The last reference is gone: the entry leaves both the id table and the hash table before it
    // is deleted, so neither keeps a dangling pointer.
    table.m_idMgr.Release(tabardId);
    auto [first, last] = table.byHash.equal_range(entry->hash);
    for (auto it = first; it != last; ++it) {
        // Matched by pointer, because other entries in the range may merely share the hash.
        if (it->second == entry) {
            table.byHash.erase(it);
            break;
        }
    }
    // Still null if nobody asked for the material or there was nothing to paint.
    HandleCloseSafe(entry->material);
    MEM_DELETE(entry);
}

// Unlike the other lookups this accepts 0 or a released id and answers 0 for it.
unsigned UiTabardGetRefCount(uint32_t tabardId)
{
    CUiTabardTable& table = UitabardTable();
    return tabardId && table.m_idMgr.Validate(tabardId) ? table.m_idMgr.Get(tabardId)->m_refCount
                                                        : 0;
}

// Paints on first use and keeps the result in the entry. The caller gets a duplicate handle and
// must close it. A null result is not remembered, so the next call tries to paint again.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId)
{
    ASSERT_MSG(tabardId, "m_tabardId");
    CUiTabardEntry* entry = UitabardGet(tabardId);
    if (!entry->material)
        entry->material = UitabardPaint(entry->key);
    return entry->material ? HGrMaterial(HandleDuplicate(entry->material)) : nullptr;
}

// Fits 64 x 128 into the given space at 1 : 2, shrinking but never enlarging. Width 32 and height
// 100 give 32 x 64; width 100 and height 32 give 16 x 32.
void UiTabardMeasure(float width, float height, float* outWidth, float* outHeight)
{
    float w = UITABARD_WIDTH, h = UITABARD_HEIGHT;
    if (width < w) {
        w = width;
        h = width / UITABARD_WIDTH * UITABARD_HEIGHT;
    }
    if (h > height) {
        // The width is scaled first, while h still holds the old height.
        w = w * height / h;
        h = height;
    }
    *outWidth = w;
    *outHeight = h;
}

int32_t UiTabardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            // Stored before the bound proc below runs, because OnCreate picks the styles up from
            // here.
            s_createStyles = hdr->styles;
            break;
        case FRAME_MSG_HIT_FRAME:
            // Never hit by the mouse.
            if (auto* hit = static_cast<const FrameHitRec*>(msg); hit && hit->result)
                *hit->result = 0;
            return 0;
        case UI_CTL_TABARD_MSG_SET:
            if (msg)
                UiCtlInstanceOf<CUiTabard>(hdr)->Show(*static_cast<const UiTabardRecord*>(msg));
            return 0;
        case UI_CTL_TABARD_MSG_GET_ID:
            // The id comes without a reference of its own, so it holds only as long as the control
            // or another holder keeps the tabard.
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CUiTabard>(hdr)->m_tabardId);
            return 0;
        case GUILD_UI_MSG_DE:
            UiCtlInstanceOf<CUiTabard>(hdr)->ShowOwnGuild();
            return 0;
        default:
            break;
    }
    return UiCtlBoundProc<CUiTabard>(hdr, msg, out);
}

uint32_t UiTabardGetId(uint32_t frameId)
{
    return FrameAsk<uint32_t>(frameId, UI_CTL_TABARD_MSG_GET_ID);
}
