// The icon caches and the composed skill icons.
#include "game/ui/uiicon.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/uiurl.h"

#include <list>
#include <unordered_map>

// Keeps icon textures in bounded caches and composes skill icons into image-list slots.
// UiIconCacheGet moves a found entry to the recent end or calls the cache's create function, which
// for the item-like caches goes through the installed UiIconEnv. The functions that return icon
// textures to windows hand out duplicates, so an entry can be dropped while a window still holds
// its own reference. UiIconInitialize must run before anything is composed, and UiIconDestroy
// releases the overlays and empties the program's caches.
struct UiIconCache
{
    // The key is stored here as well as in the map, so that an entry taken from the front of the
    // list can be removed from the map too.
    struct Entry
    {
        uint32_t key;
        HGrTexture texture;
    };
    unsigned maxCount;
    UiIconCreateFunc create;
    std::list<Entry> recency; // least recently shown first
    // Points straight at the list nodes. This works because std::list iterators stay valid while
    // other nodes are added, moved or erased.
    std::unordered_map<uint32_t, std::list<Entry>::iterator> entries;
};

namespace {

const uint32_t UIICON_SKILL_TEXTURE_FLAGS =
    GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
const GrPos UIICON_SKILL_OFFSET = {4, 4};
const uint32_t UIICON_SKILL_SIZE = 48;
// Overlay copy modes: the frame over the picture, the marks blended.
const uint32_t UIICON_COPY_FRAME = 2;
const uint32_t UIICON_COPY_MARK = 3;

UiIconEnv s_uiIconEnv;
// Null until UiIconInitialize has run; UiIconIsInitialized tests just this.
HFrameImageList s_overlaysSkills;
// Loaded when a special icon is first composed, then kept until UiIconDestroy.
HGrTexture s_uiIconSpecial;

// The list node is erased last, because both the texture and the map key are read through the
// iterator.
void UiIconDrop(UiIconCache* cache, std::list<UiIconCache::Entry>::iterator it)
{
    HandleCloseSafe(it->texture);
    cache->entries.erase(it->key);
    cache->recency.erase(it);
}

HGrTexture UiIconItem(uint32_t key)
{
    return s_uiIconEnv.itemIconTexture ? s_uiIconEnv.itemIconTexture(key) : nullptr;
}

HGrTexture UiIconPvpItem(uint32_t key)
{
    // Undoes the packing of UiIconGetPvpItemTexture: key 685 gives index 685 / 340 = 2 and variant
    // 685 % 340 = 5.
    return s_uiIconEnv.pvpItemIconTexture
               ? s_uiIconEnv.pvpItemIconTexture(key / UI_ICON_PVP_KEY_STRIDE,
                                                key % UI_ICON_PVP_KEY_STRIDE)
               : nullptr;
}

HGrTexture UiIconUnlock(uint32_t key)
{
    return s_uiIconEnv.unlockIconTexture ? s_uiIconEnv.unlockIconTexture(key) : nullptr;
}

HGrTexture UiIconFileTexture(uint32_t fileId)
{
    if (!fileId)
        return nullptr;
    return UiCtlArtTexture(fileId, UIICON_SKILL_TEXTURE_FLAGS);
}

HGrTexture UiIconSkill(uint32_t key)
{
    return UiIconFileTexture(UiGetSkillIconFile(key));
}

// The program's caches, made before the program starts and kept for the
// whole run.
UiIconCache s_uiIconCaches[4] = {
    {UI_ICON_ITEMS, UiIconItem, {}, {}},
    {UI_ICON_ITEMS, UiIconPvpItem, {}, {}},
    {UI_ICON_ITEMS, UiIconUnlock, {}, {}},
    {UI_ICON_SKILLS, UiIconSkill, {}, {}},
};

// The index is the position in the array above and is not checked, so it must be 0 to 3. The four
// getters rely on the order of the rows.
UiIconCache* UiIconProgramCache(unsigned which)
{
    return &s_uiIconCaches[which];
}

HGrTexture UiIconDuplicate(HGrTexture texture)
{
    return texture ? GrTextureDuplicate(texture) : nullptr;
}

void UiIconCopyOverlay(HFrameImageList list, unsigned slot, unsigned overlay)
{
    // Every overlay but the frame takes the mark mode, the empty-slot picture included.
    FrameImageListCopyImage(list, slot, s_overlaysSkills, overlay,
                            overlay == UI_ICON_OVERLAY_FRAME ? UIICON_COPY_FRAME
                                                             : UIICON_COPY_MARK);
}

} // namespace

UiIconCache* UiIconCacheCreate(unsigned capacity, UiIconCreateFunc create)
{
    // With a capacity of 0 the first insertion would try to drop an entry from an empty list.
    ASSERT_MSG(capacity, "maxCount");
    ASSERT(create);
    auto* cache = new UiIconCache;
    cache->maxCount = capacity;
    cache->create = create;
    cache->entries.reserve(capacity + 1);
    return cache;
}

void UiIconCacheDestroy(UiIconCache* cache)
{
    if (!cache)
        return;
    // The entries do not close their textures themselves, so deleting the cache alone would leak
    // them.
    UiIconCacheEmpty(cache);
    delete cache;
}

// The returned texture is borrowed. A later call may drop its entry and close it, so it must be
// used or duplicated before then.
HGrTexture UiIconCacheGet(UiIconCache* cache, uint32_t key)
{
    ASSERT_MSG(key, "id");
    auto found = cache->entries.find(key);
    if (found != cache->entries.end()) {
        // Splicing moves the node itself to the end, so the iterator held in the map stays right
        // and needs no update.
        cache->recency.splice(cache->recency.end(), cache->recency, found->second);
        return found->second->texture;
    }
    // The texture is made before anything is dropped, so a failed creation costs no cached icon.
    HGrTexture texture = cache->create(key);
    // A missing picture is asked for again next time.
    if (!texture)
        return nullptr;
    // Room is made before the insertion, so the count never passes maxCount: in a full cache of
    // 54, a new key first drops the front entry.
    if (cache->recency.size() >= cache->maxCount)
        UiIconDrop(cache, cache->recency.begin());
    cache->recency.push_back(UiIconCache::Entry{key, texture});
    cache->entries.emplace(key, std::prev(cache->recency.end()));
    return texture;
}

void UiIconCacheForget(UiIconCache* cache, uint32_t key)
{
    auto found = cache->entries.find(key);
    if (found != cache->entries.end())
        UiIconDrop(cache, found->second);
}

void UiIconCacheEmpty(UiIconCache* cache)
{
    // The map holds iterators into the list, so the two are cleared together once the textures are
    // closed.
    for (UiIconCache::Entry& entry : cache->recency)
        HandleCloseSafe(entry.texture);
    cache->recency.clear();
    cache->entries.clear();
}

unsigned UiIconCacheGetCount(const UiIconCache* cache)
{
    return unsigned(cache->recency.size());
}

void UiIconCacheGetKeys(const UiIconCache* cache, TArray<uint32_t>* keys)
{
    // Keys are added to whatever the array already holds; it is not cleared first.
    for (const UiIconCache::Entry& entry : cache->recency)
        keys->Push(entry.key);
}

UiIconCache* UiIconGetItemCache()
{
    return UiIconProgramCache(0);
}

UiIconCache* UiIconGetPvpItemCache()
{
    return UiIconProgramCache(1);
}

UiIconCache* UiIconGetUnlockCache()
{
    return UiIconProgramCache(2);
}

UiIconCache* UiIconGetSkillCache()
{
    return UiIconProgramCache(3);
}

void UiIconSetEnv(const UiIconEnv& env)
{
    // The functions are copied, but the caches are left alone: icons made through the earlier
    // functions stay until they are dropped.
    s_uiIconEnv = env;
}

HGrTexture UiIconGetItemTexture(uint32_t itemId)
{
    ASSERT_MSG(itemId, "itemId");
    return UiIconDuplicate(UiIconCacheGet(UiIconGetItemCache(), itemId));
}

HGrTexture UiIconGetPvpItemTexture(unsigned pvpIndex, unsigned variant)
{
    ASSERT_MSG(pvpIndex, "pvpIndex");
    // The limit keeps keys unique: variant 340 of index 1 would give 680, the key of variant 0 of
    // index 2. The non-zero index above keeps the key itself non-zero, as UiIconCacheGet demands.
    ASSERT_MSG(variant < UI_ICON_PVP_KEY_STRIDE, "variant < UI_ICON_PVP_KEY_STRIDE");
    return UiIconDuplicate(
        UiIconCacheGet(UiIconGetPvpItemCache(), variant + pvpIndex * UI_ICON_PVP_KEY_STRIDE));
}

HGrTexture UiIconGetUnlockTexture(unsigned unlockIndex)
{
    ASSERT_MSG(unlockIndex, "unlockIndex");
    return UiIconDuplicate(UiIconCacheGet(UiIconGetUnlockCache(), unlockIndex));
}

HGrTexture UiIconGetSkillTexture(unsigned skillId)
{
    // Skill 0 is allowed and yields null, unlike the item getters, which assert on 0.
    return skillId ? UiIconDuplicate(UiIconCacheGet(UiIconGetSkillCache(), skillId)) : nullptr;
}

void UiIconItemChanged(uint32_t itemId)
{
    // The old icon must go before the message is sent, so that a window asking for the icon while
    // handling it gets a new one.
    UiIconForgetItem(itemId);
    FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, &itemId, nullptr);
}

void UiIconForgetItem(uint32_t itemId)
{
    UiIconCacheForget(UiIconGetItemCache(), itemId);
}

void UiIconTrimSkills()
{
    UiIconCacheEmpty(UiIconGetSkillCache());
}

void UiIconInitialize()
{
    // A second call without UiIconDestroy in between would lose the first list.
    ASSERT_MSG(!s_overlaysSkills, "!s_overlaysSkills");
    s_overlaysSkills = UiCtlImageListFromArt(GR_FORMAT_ARGB8888, GR_TEXOP_BLEND_ALPHA,
                                             UI_CTL_IMAGE_FLAGS, GrDims{56, 56}, GrDims{256, 128},
                                             UI_ICON_ART_OVERLAYS, UI_ICON_OVERLAYS);
}

void UiIconDestroy()
{
    UiCtlRelease(&s_overlaysSkills);
    UiCtlRelease(&s_uiIconSpecial);
    // The caches are emptied but not deleted, so they can fill again after another
    // UiIconInitialize.
    for (unsigned which = 0; which < 4; ++which)
        UiIconCacheEmpty(UiIconProgramCache(which));
}

bool UiIconIsInitialized()
{
    return s_overlaysSkills != nullptr;
}

HFrameImageList UiIconCreateImage(uint32_t flags)
{
    const bool blended = flags & 1;
    const uint32_t blendFlags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_ALPHA_CONSTANT;
    HFrameImageList list = FrameImageListCreate(
        blended ? GR_FORMAT_DXT1 : GR_FORMAT_DXTL, blended ? GR_TEXOP_BLEND_ALPHA : GR_TEXOP_LOAD,
        blended ? blendFlags : GR_TEXFLAG_DXTL, GrDims{56, 56});
    FrameImageListAdd(list, GR_FORMAT_ARGB8888, GR_TEXOP_BLEND_ALPHA, blended ? blendFlags : 0);
    return list;
}

// The array's four places are just enough: an elite skill with both marks gives frame, elite, mark
// B, mark A, that is 0, 2, 4, 3. The special flag wins over the skill id and leaves out the elite
// overlay.
unsigned UiIconSkillOverlays(unsigned skillId, uint32_t flags, unsigned overlays[4])
{
    unsigned count = 0;
    if (flags & UI_ICON_SPECIAL) {
        overlays[count++] = UI_ICON_OVERLAY_FRAME;
    } else if (skillId) {
        overlays[count++] = UI_ICON_OVERLAY_FRAME;
        // An id beyond the skill table is not looked up; it gets the plain frame.
        const ConstSkill* skill =
            skillId < ConstSkillGetTable().count ? ConstSkillGet(skillId) : nullptr;
        if (skill && (skill->flags & SKILL_FLAG_ELITE))
            overlays[count++] = UI_ICON_OVERLAY_ELITE;
    } else {
        overlays[count++] = UI_ICON_OVERLAY_EMPTY;
    }
    if (flags & UI_ICON_MARK_B)
        overlays[count++] = UI_ICON_OVERLAY_MARK_B;
    if (flags & UI_ICON_MARK_A)
        overlays[count++] = UI_ICON_OVERLAY_MARK_A;
    return count;
}

void UiIconComposeSkill(HFrameImageList list, unsigned slot, unsigned skillId, uint32_t flags)
{
    ASSERT_MSG(s_overlaysSkills, "s_overlaysSkills");
    if (flags & UI_ICON_SPECIAL) {
        // If loading fails the pointer stays null, so the next special icon tries again and this
        // one shows its overlays alone.
        if (!s_uiIconSpecial)
            s_uiIconSpecial = UiIconFileTexture(UI_ICON_ART_SPECIAL);
        if (s_uiIconSpecial)
            FrameImageListSetImage(list, slot, s_uiIconSpecial, GrPos{0, 0}, 0, 0);
    } else if (skillId) {
        // The cache owns this texture, so it is used at once and not closed here. The 48 x 48
        // picture placed at 4, 4 leaves a border of 4 on each side of the 56 x 56 slot.
        if (HGrTexture texture = UiIconCacheGet(UiIconGetSkillCache(), skillId))
            FrameImageListSetImageArt(list, slot, UIICON_SKILL_OFFSET, texture,
                                      GrTexRect{0, 0, UIICON_SKILL_SIZE, UIICON_SKILL_SIZE}, 0, 0);
    }
    unsigned overlays[4];
    const unsigned count = UiIconSkillOverlays(skillId, flags, overlays);
    // The overlays go on in array order, after the picture they cover.
    for (unsigned i = 0; i < count; ++i)
        UiIconCopyOverlay(list, slot, overlays[i]);
    // Dimming comes last because it reads back the finished slot, adjusts it and writes it over
    // itself, so the overlays fade along with the picture.
    if (flags & UI_ICON_DIMMED) {
        FramePoint dims, pos;
        if (HGrTexture argb = FrameImageListGetImageArgb(list, slot, &dims, &pos)) {
            GrTextureAdjust(argb, 0, 1, 0, 0.25f, 1);
            FrameImageListSetImageArt(list, slot, GrPos{0, 0}, argb, GrTexRect{0, 0, 56, 56}, 0, 0);
            HandleClose(argb);
        }
    }
}

void UiIconSetFile(HFrameImageList list, unsigned slot, const char16_t* fileName)
{
    ASSERT_MSG(fileName && fileName[0], "filename && filename[0]");
    ASSERT_MSG(s_overlaysSkills, "s_overlaysSkills");
    if (HGrTexture texture = GrTextureCreateFromFile(fileName, UIICON_SKILL_TEXTURE_FLAGS)) {
        FrameImageListSetImage(list, slot, texture, GrPos{0, 0}, 0, 0);
        HandleClose(texture);
    }
    // The frame is copied even when the file could not be loaded.
    UiIconCopyOverlay(list, slot, UI_ICON_OVERLAY_FRAME);
}
