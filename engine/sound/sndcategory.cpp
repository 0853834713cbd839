// Sound categories, loaded from the category profile, and the packed name
// keys that name categories, variables, events and script parameters.
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndint.h"

#include <cmath>
#include <unordered_map>

namespace {

// Letter values: k shares j's, v shares q's, z shares x's.
const uint8_t LETTER_VALUE[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                  12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

std::unordered_map<uint32_t, SndCategory*> s_categories;
// True until a category file has loaded; while true, SndCategoryCreate gives new categories a
// working limit.
bool s_categoryFileMissing = true;
// Set once any loaded category is solo, and cleared only by SndCategoriesDestroy.
bool s_solo = false;

void LogLoadFailed(const char16_t* path)
{
    uint32_t fileId = FileIdFromName(path);
    if (fileId)
        LogMsg(2, "Sound: Failed to load category init file %#08x", fileId);
    else
        LogMsgW(2, u"Sound: Failed to load category init file %s", path);
}

} // namespace

// Packs up to seven letters as base-23 digits, the first letter lowest. For "ui", u is 19 and i is
// 8, so the key is 0x30000000 + 19 + 23 * 8 = 0x300000CB. Seven digits stay below 23^7, so the sum
// fits in 32 bits.
uint32_t SndNameToKey(const char* name)
{
    ASSERT(name);
    uint32_t digit[7] = {};
    uint32_t weight[7] = {1, 1, 1, 1, 1, 1, 1};
    bool ended = false;
    for (int i = 0; i < 7; ++i) {
        // Once the terminator is seen, name is not read again, so short strings are not overrun.
        char c = ended ? 0 : name[i];
        if (!c)
            ended = true;
        // Any other character keeps digit 0 and weight 1 and so adds nothing: "a1b" and "ab" give
        // the same key. Upper-case letters are skipped in the same way.
        if (c >= 'a' && c <= 'z') {
            digit[i] = LETTER_VALUE[c - 'a'];
            weight[i] = 23;
        }
    }
    uint32_t key = digit[6];
    for (int i = 5; i >= 0; --i)
        key = digit[i] + weight[i] * key;
    return 0x30000000u + key;
}

// Places the limit between the minimum and maximum by the load factor: with 4 and 12, a factor of
// 0.5 gives 8. A muted category, or one that is not solo while another is, gets 0.
void SndCategory::UpdateLimit()
{
    if ((s_solo && !m_solo) || m_mute) {
        m_limit = 0;
        return;
    }
    float target =
        float(m_minSounds) + (float(m_maxSounds) - float(m_minSounds)) * SndGetLoadFactor();
    int32_t rounded = int32_t(lroundf(target));
    if (rounded < 0)
        rounded = 0;
    // A difference of one is ignored, so the limit does not flicker with small load changes: at a
    // limit of 9, a target of 8 changes nothing, but 7 does.
    if (std::abs(rounded - int32_t(m_limit)) > 1)
        m_limit = uint32_t(rounded);
}

SndCategory* SndCategoryFind(uint32_t key)
{
    auto it = s_categories.find(key);
    return it == s_categories.end() ? nullptr : it->second;
}

SndCategory* SndCategoryCreate(uint32_t key)
{
    if (SndCategory* c = SndCategoryFind(key))
        return c;
    SndCategory* c = MEM_NEW(SndCategory);
    c->m_key = key;
    // Without a category file every category (and always the default one,
    // so that sounds naming no category play) gets a working limit.
    if (s_categoryFileMissing || key == SND_CATEGORY_DEFAULT) {
        c->m_minSounds = 4;
        c->m_limit = 8;
        c->m_maxSounds = 12;
    }
    s_categories[key] = c;
    return c;
}

// Never returns null for an unknown key: it falls back to the default category, which is created
// on first use.
SndCategory* SndCategoryGet(uint32_t key)
{
    if (SndCategory* c = SndCategoryFind(key))
        return c;
    return SndCategoryCreate(SND_CATEGORY_DEFAULT);
}

// An empty path selects the built-in limits for categories created later. A file that fails to
// load leaves the missing flag as it was.
void SndLoadCategories(const char16_t* path)
{
    if (!path || !*path) {
        s_categoryFileMissing = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        LogLoadFailed(path);
        HandleClose(profile);
        return;
    }
    s_categoryFileMissing = false;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (StrLen(section) >= 8) {
            LogMsgW(2, u"Sound: Category name '%s' is longer than seven characters", section);
            continue;
        }
        char name[8] = {};
        // The zero-filled array keeps the name terminated. A non-ASCII character becomes '?',
        // which adds nothing to the key.
        for (unsigned i = 0; section[i] && i < 7; ++i)
            name[i] = section[i] < 0x80 ? char(section[i]) : '?';
        // An existing category with this key is reused, so a later section or a second load
        // overwrites its settings.
        SndCategory* c = SndCategoryCreate(SndNameToKey(name));
        c->m_volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
        c->m_effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
        c->m_minSounds = uint32_t(ProfileGetInt(profile, section, u"MinSounds", 4, 0));
        c->m_maxSounds = uint32_t(ProfileGetInt(profile, section, u"MaxSounds", 8, 0));
        c->m_limit = c->m_maxSounds;
        c->m_soundType = uint32_t(ProfileGetInt(profile, section, u"SoundType", 0, 0));
        if (c->m_soundType >= SND_NUM_TYPES)
            c->m_soundType = 0;
        c->m_mode3d = uint32_t(ProfileGetInt(profile, section, u"3DMode", 0, 0));
        c->m_solo = uint32_t(ProfileGetInt(profile, section, u"Solo", 0, 0));
        c->m_mute = uint32_t(ProfileGetInt(profile, section, u"Mute", 0, 0));
        for (int i = 0; i < 8; ++i)
            c->m_name[i] = name[i];
        c->m_name[7] = 0;
        // Categories from earlier sections get their zero limit at the next
        // SndCategoriesUpdateLimits.
        if (c->m_solo)
            s_solo = true;
        c->UpdateLimit();
    }
    HandleClose(sections);
    HandleClose(profile);
}

void SndCategoriesUpdateLimits()
{
    for (auto& entry : s_categories)
        entry.second->UpdateLimit();
}

// Pointers obtained from the lookup functions are invalid after this. The flags return to their
// start-up state, so a new load begins afresh.
void SndCategoriesDestroy()
{
    for (auto& entry : s_categories)
        MEM_DELETE(entry.second);
    s_categories.clear();
    s_solo = false;
    s_categoryFileMissing = true;
}

// Mode 2 adds the moving flag to what mode 1 gives; any other value leaves the sound without 3-D
// flags.
uint32_t SndCategory3dFlags(uint32_t mode3d)
{
    if (mode3d == 1)
        return SND_FLAG_3D | SND_FLAG_RANGE;
    if (mode3d == 2)
        return SND_FLAG_3D | SND_FLAG_MOVING | SND_FLAG_RANGE;
    return 0;
}

bool SndCategoryFileMissing()
{
    return s_categoryFileMissing;
}
