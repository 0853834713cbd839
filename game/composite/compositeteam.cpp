// Team colours and guild tabards painted into a composite's emblem texture,
// and the check of tabard records that come from the server.
#include "game/composite/compositeint.h"

#include "game/composite/compositeconst.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grtexture.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"
#include "game/guild/guildcli.h"

namespace {

const unsigned COMPOSITETEAM_TRIMS = 13;
// Row n belongs to trim n + 1, since CompositeApplyTeamTexture indexes with trim - 1. Each row
// holds the five numbers in the order CompositeColor::FromValues takes them.
const float COMPOSITETEAM_TRIM[COMPOSITETEAM_TRIMS][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f},
    {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},  {0.15f, 0.9f, 0.0f, 0.9f, 0.35f},
    {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},
    {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},  {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},
    {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};
const uint32_t COMPOSITETEAM_COLORS = 256; // packed guild colours
const uint32_t COMPOSITETEAM_BLT_MASK = 4;
const uint32_t COMPOSITETEAM_BLT_OVER = 3;
const uint32_t COMPOSITETEAM_BLT_TRIM = 5;
const unsigned COMPOSITETEAM_LOG_EVERY = 64;

// Counts rejected records since program start and paces the log in CompositeTabardCheck.
unsigned s_badTabards = 0;

// Changes the texture in place, so a texture that came from the cache has to be duplicated before
// it is passed here.
void CompositeteamAdjust(HGrTexture texture, const float* values)
{
    CompositeColor color;
    color.FromValues(values);
    color.Apply(texture);
}

// A packed colour of 256 or more falls back to colour 0 instead of being unpacked. The shift is
// added to the first of the five values in a local array.
void CompositeteamGuildAdjust(HGrTexture texture, uint32_t packed, float shift)
{
    float values[5];
    ConstColorGuildUnpackAdjust(packed < COMPOSITETEAM_COLORS ? packed : 0, values);
    values[0] += shift;
    CompositeteamAdjust(texture, values);
}

} // namespace

// Repairs the record in place and returns false when at least one field had to be replaced. A bad
// field doesn't stop the check, so after the call every field tested here is in range, whatever
// the result.
bool CompositeTabardCheck(GuildCliCape* tabard)
{
    ASSERT(tabard);
    bool sound = true;
    // The condition is worked out by the caller before the lambda runs; the lambda only writes the
    // replacement and clears the shared result.
    auto check = [&sound](uint32_t* value, bool bad, uint32_t none) {
        if (bad) {
            *value = none;
            sound = false;
        }
    };
    // Trim counts from 1 and 0 means no trim, hence > and not >=: 13 is valid and picks row 12,
    // the last one. The fields below count from 0 and use >=.
    check(&tabard->trim, tabard->trim > COMPOSITETEAM_TRIMS, 0);
    check(&tabard->emblem,
          tabard->emblem != COMPOSITE_TABARD_NONE && tabard->emblem >= ConstEmblemCount(),
          COMPOSITE_TABARD_NONE);
    check(&tabard->layerImage,
          tabard->layerImage != COMPOSITE_TABARD_NONE && tabard->layerImage >= ConstEmblemBgCount(),
          COMPOSITE_TABARD_NONE);
    // Pattern and colours have no value for none, so a bad one becomes entry 0.
    check(&tabard->pattern, tabard->pattern >= ConstPatternCount(), 0);
    check(&tabard->baseColour, tabard->baseColour >= COMPOSITETEAM_COLORS, 0);
    check(&tabard->secondColour, tabard->secondColour >= COMPOSITETEAM_COLORS, 0);
    check(&tabard->emblemColour, tabard->emblemColour >= COMPOSITETEAM_COLORS, 0);
    // Logs the 1st, 65th, 129th bad record and so on, so that a stream of them can't flood the
    // log. The counter moves only for bad records, and the number printed is already raised by
    // one.
    if (!sound && s_badTabards++ % COMPOSITETEAM_LOG_EVERY == 0)
        LogMsg(1, "Composite: a tabard record with parts out of range; they draw as none (%u)",
               s_badTabards);
    return sound;
}

// Builds the emblem texture from the bottom up: pattern base, background layer, trim, emblem. Each
// layer is blended over what is already in target, so the order of the blocks decides what covers
// what. A team colour replaces the guild colours of the base and the background layer, while the
// trim and the emblem keep those of the tabard.
void CompositeApplyTeamTexture(HGrTexture target, unsigned resolution, const GuildCliCape* tabard,
                               uint32_t teamColorId)
{
    ASSERT_MSG(teamColorId || tabard, "teamColorId || tabard");
    ASSERT_MSG(resolution < 2, "resolution < 2");
    // The record is checked again here: a caller may hand one that was never
    // stored by the guild client.
    GuildCliCape cape;
    // Works on a copy because the caller's record is const. The result of the check can be
    // ignored, as bad fields have been replaced by then.
    if (tabard) {
        cape = *tabard;
        CompositeTabardCheck(&cape);
    }
    const uint32_t cache = resolution == COMPOSITE_RES_HALF ? 3 : 0;
    const uint32_t* files = ConstPatternGetFiles(tabard ? cape.pattern : 0);
    HGrTexture base = CompositeTextureGet(files[0], cache, nullptr);
    GrTextureCopy(target, GrPos{0, 0}, base, 0);
    // Tints target itself, which must happen while it holds nothing but the base; later it would
    // recolour the other layers too.
    if (teamColorId)
        CompositeteamAdjust(target, ConstColorTeamGetAdjust(teamColorId));
    else
        CompositeteamGuildAdjust(target, cape.baseColour, 0.0f);
    if (tabard) {
        const uint32_t layer =
            cape.layerImage == COMPOSITE_TABARD_NONE ? 0 : ConstEmblemBgGetFile(cape.layerImage);
        if (layer) {
            HGrTexture image = CompositeTextureGet(layer, cache, nullptr);
            // The layer starts as the untinted base pattern. The masked copy keeps those colours
            // and brings in only the alpha of the layer image, so the pattern shows through in a
            // second tint where the image is opaque.
            HGrTexture copy = GrTextureDuplicate(base);
            GrTextureCopy(copy, GrPos{0, 0}, image, COMPOSITETEAM_BLT_MASK);
            if (teamColorId) {
                float values[5];
                const float* team = ConstColorTeamGetAdjust(teamColorId);
                std::copy(team, team + 5, values);
                // The base was tinted with the same team values, so the layer gets a lower first
                // value to stand out from it. The local array keeps the shared team values
                // unchanged.
                values[0] -= 0.25f;
                CompositeteamAdjust(copy, values);
            } else {
                CompositeteamGuildAdjust(copy, cape.secondColour, 0.0f);
            }
            GrTextureCopy(target, GrPos{0, 0}, copy, COMPOSITETEAM_BLT_OVER);
            HandleClose(copy);
            HandleClose(image);
        }
        if (cape.trim) {
            HGrTexture trim = CompositeTextureGet(files[1], cache, nullptr);
            HGrTexture copy = GrTextureDuplicate(trim);
            // The first pass needs the untinted pixels, so it has to come before the adjustment,
            // which changes this same copy. The tinted result is then laid over it.
            GrTextureCopy(target, GrPos{0, 0}, copy, COMPOSITETEAM_BLT_TRIM);
            CompositeteamAdjust(copy, COMPOSITETEAM_TRIM[cape.trim - 1]);
            GrTextureUnpack(copy, 1);
            GrTextureCopy(target, GrPos{0, 0}, copy, COMPOSITETEAM_BLT_OVER);
            HandleClose(copy);
            HandleClose(trim);
        }
        const uint32_t emblem =
            cape.emblem == COMPOSITE_TABARD_NONE ? 0 : ConstEmblemGetFile(cape.emblem);
        if (emblem) {
            uint32_t width = 0, height = 0;
            CompositeConstGetDims(COMPOSITE_BLIT_EMBLEM, &width, &height);
            // Two thirds of the width, rounded down to a multiple of 4, less 64, then scaled. A
            // width of 1024 gives 682, 680 and 616; a scale of 2 makes that 308. The arithmetic is
            // unsigned, so the width must be at least 96.
            const GrPos at = {(((2 * width) / 3 & ~3u) - 64) / COMPOSITE_SCALE_R[resolution], 0};
            HGrTexture image = CompositeTextureGet(emblem, cache, nullptr);
            HGrTexture copy = GrTextureDuplicate(image);
            GrTextureCopy(target, at, copy, COMPOSITETEAM_BLT_TRIM);
            CompositeteamGuildAdjust(copy, cape.emblemColour, 0.0f);
            GrTextureUnpack(copy, 1);
            GrTextureCopy(target, at, copy, COMPOSITETEAM_BLT_OVER);
            HandleClose(copy);
            HandleClose(image);
        }
    }
    // Kept open until here because the background layer is built from a duplicate of it.
    HandleClose(base);
}
