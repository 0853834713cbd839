// The loader hook through which content replaces built-in rows.
#include "game/const/constattrib.h"
#include "game/const/constint.h"
#include "game/const/constmisc.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "base/rtl/rtlmem.h"

#include <cstddef>

namespace {

// Describes one replaceable table to the loader hook: its row count, row size, where a row keeps
// its own id, and the function that copies rows in. ConstTableLoad picks the entry by table
// number, checks size, range and ids against it, and only then hands the rows to that function,
// which does no checking of its own.
struct ConstTableInfo
{
    unsigned rows;
    unsigned rowBytes;
    unsigned idOffset; // byte offset of the row's own id, or ~0 for none
    void (*load)(unsigned first, unsigned count, const void* rows);
};

// Indexed directly by EConstTable, so the entries must stay in the enum's order.
const ConstTableInfo s_tableInfo[CONST_TABLES] = {
    {SKILLS, sizeof(ConstSkill), offsetof(ConstSkill, skillId), ConstSkillLoadRows},
    {MISSIONS, sizeof(ConstMissionClientData), ~0u, ConstMissionLoadRows},
    {STORE_ENTRIES, sizeof(ConstStoreEntry), offsetof(ConstStoreEntry, entryId),
     ConstStoreLoadRows},
    {CHAR_ATTRIBS, sizeof(ConstAttrib), offsetof(ConstAttrib, attribId), ConstAttribLoadRows},
    {EFFECTS, sizeof(ConstEffect), offsetof(ConstEffect, effectId), ConstEffectLoadRows},
    {TITLES, sizeof(ConstTitle), offsetof(ConstTitle, titleId), ConstTitleLoadRows},
    {CONST_HEROES, sizeof(ConstHero), offsetof(ConstHero, heroId), ConstHeroLoadRows},
};

} // namespace

void ConstTableLoad(EConstTable table, unsigned first, unsigned count, const void* rows,
                    unsigned rowBytes)
{
    ASSERT_MSG(unsigned(table) < CONST_TABLES, "table < CONST_TABLES");
    const ConstTableInfo& info = s_tableInfo[table];
    ASSERT_MSG(rowBytes == info.rowBytes, "rowBytes == sizeof(row)");
    // Written as a subtraction because first + count could wrap. With 10 rows and first 8, a count
    // of 2 passes and 3 does not.
    ASSERT_MSG(first <= info.rows && count <= info.rows - first, "first + count <= rows");
    ASSERT(rows || !count);
    if (info.idOffset != ~0u) {
        const uint8_t* bytes = static_cast<const uint8_t*>(rows);
        for (unsigned i = 0; i < count; ++i) {
            uint32_t id;
            // Copied out bytewise, since the untyped rows carry no promise of alignment.
            MemCopy(&id, bytes + size_t(i) * rowBytes + info.idOffset, sizeof(id));
            ASSERT_MSG(id == first + i, "row id == row index");
        }
    }
    if (count)
        info.load(first, count, rows);
}
