// Checks of what composites read from outside: tabard records from the
// guild messages and the interface image chunk of model files.
#include "game/composite/compositecheck.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/const/constmisc.h"
#include "game/guild/guildcli.h"

#include <cstring>

namespace {

const uint32_t COMPOSITECHECK_TRIMS = 13;
const uint32_t COMPOSITECHECK_COLORS = 256; // packed guild colours
const unsigned COMPOSITECHECK_LOG_EVERY = 64;

unsigned s_badTabards = 0;

} // namespace

bool CompositeTabardCheck(GuildCliCape* tabard)
{
    ASSERT(tabard);
    bool sound = true;
    auto check = [&sound](uint32_t* value, bool bad, uint32_t none) {
        if (bad) {
            *value = none;
            sound = false;
        }
    };
    check(&tabard->trim, tabard->trim > COMPOSITECHECK_TRIMS, 0);
    check(&tabard->emblem,
          tabard->emblem != COMPOSITE_TABARD_NONE && tabard->emblem >= ConstEmblemCount(),
          COMPOSITE_TABARD_NONE);
    check(&tabard->layerImage,
          tabard->layerImage != COMPOSITE_TABARD_NONE && tabard->layerImage >= ConstEmblemBgCount(),
          COMPOSITE_TABARD_NONE);
    check(&tabard->pattern, tabard->pattern >= ConstPatternCount(), 0);
    check(&tabard->baseColour, tabard->baseColour >= COMPOSITECHECK_COLORS, 0);
    check(&tabard->secondColour, tabard->secondColour >= COMPOSITECHECK_COLORS, 0);
    check(&tabard->emblemColour, tabard->emblemColour >= COMPOSITECHECK_COLORS, 0);
    if (!sound && s_badTabards++ % COMPOSITECHECK_LOG_EVERY == 0)
        LogMsg(1, "Composite: a tabard record with parts out of range; they draw as none (%u)",
               s_badTabards);
    return sound;
}

bool CompositeUiImageFind(const void* chunk, unsigned bytes, unsigned* offset, unsigned* length)
{
    if (!chunk || bytes < 16)
        return false;
    uint32_t header[4];
    std::memcpy(header, chunk, sizeof(header));
    if (header[0] != 1 || header[2] != 1 || header[3] < 16 || header[3] >= bytes)
        return false;
    // The image begins at the header's own offset word, which must lie
    // inside the chunk.
    *offset = header[3];
    *length = bytes - header[3];
    return true;
}

