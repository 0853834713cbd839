// The damage monitor.
#include "game/ui/game/gmdamage.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/gmeffectsvc.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <cmath>

namespace {

// Lists recent hits by skill, with an icon, a name and a hit count, in entries that fade and get
// reused. DamageMonitorProc takes hit messages to GmdmgAddHit, which picks the entry of the same
// skill, a free one, a new one if the height allows, or the oldest. It reads and changes entries
// through the entry messages, which DamageMonitorEntryProc answers. In an entry, time messages
// drive the fade and set the skill to 0 at its end, which marks the entry free while its frame
// stays in the list.
const uint32_t GMDMG_NAME_STYLES = 0x100, GMDMG_COUNT_STYLES = 0x8101;
const uint32_t GMDMG_TEXT_COLOR = 0xFFFF8080;
const int32_t GMDMG_TEXT_STYLE = 7;
const uint32_t GMDMG_TEXT_COUNT = 55319;
const float GMDMG_ICON = 32, GMDMG_COUNT_WIDTH = 25, GMDMG_NAME_MIN_WIDTH = 100;
const float GMDMG_REFRESH_FADE = 0.25f;
const float GMDMG_ANNOUNCE_SECONDS = 0.5f;
const float GMDMG_FREE_OPACITY = 0.05f;
const uint32_t GMDMG_HELP_SKILL_LIMIT = 3433;
// Entry messages.
enum : uint32_t
{
    GMDMG_ENTRY_MSG_RESET = 70,
    GMDMG_ENTRY_MSG_GET_STATE = 71, // out: GmDamageEntryState*
    GMDMG_ENTRY_MSG_HIT = 73,
    GMDMG_ENTRY_MSG_FILL = 74, // msg: const GmDamageHit*
};

struct GmDmgMonitor
{
    uint32_t frame = 0;
    // The last size laid out; GmdmgAddHit checks it for room.
    FramePoint size{0, 0};
    // Code of the next list item. It rises with each new entry, so the code of a removed entry is
    // not handed out again.
    uint32_t counter = 1;
};

struct GmDmgEntry
{
    uint32_t frame = 0;
    // Seconds since the last fill.
    float age = 0;
    // Starts at 1 because the hit that fills a new entry is not followed by a HIT message.
    uint32_t hits = 1;
    // Sum of the hits gathered for the current skill.
    uint32_t amount = 0;
    // 0 marks the entry as free.
    uint32_t skill = 0;
};

template <class T>
T* GmdmgGet(const FrameMsgHdr* hdr)
{
    return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
}

float GmdmgEntryHeight(uint32_t frame)
{
    // With a font height of 16 an entry is 8 + 32 = 40 high.
    return 0.5f * FrameGetFontHeight(frame) + GMDMG_ICON;
}

uint32_t GmdmgList(uint32_t monitor)
{
    return FrameGetChild(monitor, GM_DAMAGE_CHILD_LIST);
}

GmDamageEntryState GmdmgState(uint32_t entry)
{
    // Stays zero if the entry does not answer, which reads as a free entry.
    GmDamageEntryState state{0, 0, 0, 0};
    FrameSendMessage(entry, GMDMG_ENTRY_MSG_GET_STATE, nullptr, &state);
    return state;
}

bool GmdmgIsRightSide(uint32_t entry)
{
    FramePoint pos, size;
    FrameGetGeometry(entry, &pos, &size, nullptr, nullptr);
    const FramePoint left = FrameConvertPoint(entry, FramePoint{0, 0}, 0);
    // The right edge decides: an entry 200 wide at x 700 on a screen of 1000 ends at 900, beyond
    // 750, and counts as right.
    return size.x + left.x > 0.75f * FrameGetScreenSize().x;
}

void GmdmgShowCount(const GmDmgEntry& entry)
{
    const uint32_t count = FrameGetChild(entry.frame, GM_DAMAGE_ENTRY_CHILD_COUNT);
    FrameSendMessage(count, CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncode(GMDMG_TEXT_COUNT, TEXT_PARAM_NUMBER_1,
                                                      entry.hits, TEXT_PARAM_END)),
                     nullptr);
    // A single hit shows no number.
    FrameShow(count, entry.hits > 1 ? 1 : 0);
}

void GmdmgFill(GmDmgEntry* entry, const GmDamageHit& hit)
{
    // Running from 1 to 1, this fade takes over from a fade-out, so an entry hit again is opaque
    // once more. With the age back at 0 the quiet period starts anew. The hit count is left alone;
    // RESET and HIT manage it.
    FrameFadeOpacity(entry->frame, 1, 1, GMDMG_REFRESH_FADE, FRAME_FADE_FROM_SOURCE);
    entry->age = 0;
    entry->amount = hit.amount;
    entry->skill = hit.skill;
    FrameSendMessage(FrameGetChild(entry->frame, GM_DAMAGE_ENTRY_CHILD_ICON),
                     GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(hit.skill)),
                     nullptr);
    const ConstSkill* row = ConstSkillGet(hit.skill);
    // A skill without a table row gets text id 0.
    FrameSendMessage(FrameGetChild(entry->frame, GM_DAMAGE_ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(row ? row->name : 0)), nullptr);
    const bool right = GmdmgIsRightSide(entry->frame);
    // The tooltip carries the skill id, so it must be set again whenever the entry changes skill.
    // Its placement is mirrored with the side of the screen.
    TipSkillMsgCreate tip{hit.skill, 0, TipSkillMsgCreate::POWER_RANGES, 0, 0};
    const uint32_t icon = FrameGetChild(entry->frame, GM_DAMAGE_ENTRY_CHILD_ICON);
    FrameSetTooltip(icon, 0, SkillTipProc, &tip, sizeof(tip));
    FrameSetTooltipPlacement(icon, right ? 12 : 10, right ? 10 : 12, FramePoint{0, 0});
    GmdmgShowCount(*entry);
}

uint32_t GmdmgCreateText(uint32_t frame, uint32_t styles, uint32_t code)
{
    const uint32_t text = FrameCreate(frame, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, GMDMG_TEXT_STYLE);
    uint32_t colour = GMDMG_TEXT_COLOR;
    FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    return text;
}

void GmdmgEntryCreate(GmDmgEntry* entry)
{
    const uint32_t icon = FrameCreate(entry->frame, 0, GM_DAMAGE_ENTRY_CHILD_ICON,
                                      GmCtlSkillImageProc, nullptr, nullptr);
    (void)icon;
    GmdmgCreateText(entry->frame, GMDMG_NAME_STYLES, GM_DAMAGE_ENTRY_CHILD_NAME);
    // Hidden at first, as a new entry stands at one hit.
    FrameShow(GmdmgCreateText(entry->frame, GMDMG_COUNT_STYLES, GM_DAMAGE_ENTRY_CHILD_COUNT), 0);
    FrameRegisterMessage(entry->frame, FRAME_MSG_TIME);
}

void GmdmgEntryOnTime(GmDmgEntry* entry, float seconds)
{
    entry->age += seconds;
    // A free entry goes on ageing but has nothing to fade.
    if (!entry->skill)
        return;
    // Once, when the first entry has stood half a second, its name and icon
    // in place (sessions wait for it).
    static bool s_announced;
    if (!s_announced && entry->age >= GMDMG_ANNOUNCE_SECONDS) {
        s_announced = true;
        LogMsg(0, "Damage monitor: an entry shows");
    }
    // The mouse over the icon keeps an entry from starting to fade and from being freed. Its age
    // still grows, so once the quiet time has passed the fade starts on the first tick after the
    // mouse leaves.
    const uint32_t icon = FrameGetChild(entry->frame, GM_DAMAGE_ENTRY_CHILD_ICON);
    if (FrameHasMouseFocus(icon))
        return;
    const float opacity = FrameGetOpacity(entry->frame);
    // The opacity test lets the fade start once. While it runs the opacity lies below 1, and
    // starting again on a later tick would take it back to 1.
    if (entry->age > GM_DAMAGE_QUIET_SECONDS && opacity >= 1)
        FrameFadeOpacity(entry->frame, 1, 0, GMDMG_REFRESH_FADE, FRAME_FADE_FROM_SOURCE);
    // Freed just short of full transparency; the frame stays in place, ready for GmdmgAddHit.
    if (opacity < GMDMG_FREE_OPACITY)
        entry->skill = 0;
}

void GmdmgEntryLayout(const GmDmgEntry& entry, FramePoint size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    const bool right = GmdmgIsRightSide(entry.frame);
    const float half = 0.5f * FrameGetFontHeight(entry.frame);
    const uint32_t icon = FrameGetChild(entry.frame, GM_DAMAGE_ENTRY_CHILD_ICON);
    const uint32_t name = FrameGetChild(entry.frame, GM_DAMAGE_ENTRY_CHILD_NAME);
    const uint32_t count = FrameGetChild(entry.frame, GM_DAMAGE_ENTRY_CHILD_COUNT);
    const float top = size.y - half;
    const float iconX = right ? size.x - GMDMG_ICON : 0;
    FrameSetRect(icon, FramePoint{iconX, top - GMDMG_ICON}, FramePoint{GMDMG_ICON, GMDMG_ICON});
    // The distance used up from the icon's side. With a font height of 16 the count starts at 40
    // and the name at 40 + 16 + 25 = 81. On the right side the order is mirrored: at 200 wide the
    // icon sits at 168, the count at 135 and the name runs from 0 to 119.
    float inner = half + GMDMG_ICON;
    const float countX = right ? size.x - inner - GMDMG_COUNT_WIDTH : inner;
    FrameSetRect(count, FramePoint{countX, top - GMDMG_ICON}, FramePoint{GMDMG_COUNT_WIDTH, GMDMG_ICON});
    inner += 2 * half + GMDMG_COUNT_WIDTH;
    const float rest = size.x - inner;
    // At 200 wide 119 remain and the name shows; at 180 it is 99 and the name hides, leaving the
    // icon and the count.
    FrameShow(name, rest >= GMDMG_NAME_MIN_WIDTH ? 1 : 0);
    FrameSetRect(name, FramePoint{right ? 0 : inner, top - GMDMG_ICON},
                 FramePoint{std::max(0.0f, rest), GMDMG_ICON});
}

// The entries of the list, first to last.
template <class F>
void GmdmgEachEntry(uint32_t monitor, F&& f)
{
    // The next entry is found from the current one's code, so f must not remove the entry it is
    // given. It returns false to end the walk.
    const uint32_t list = GmdmgList(monitor);
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code)) {
        if (!f(item))
            break;
    }
}

void GmdmgAddHit(GmDmgMonitor* monitor, const GmDamageHit& hit)
{
    if (!hit.skill)
        return;
    // Skills with ids from 3433 up are listed too, but not noted in the help guide.
    if (hit.skill < GMDMG_HELP_SKILL_LIMIT)
        HelpGuideNoteSkill(hit.skill);
    uint32_t same = 0, free = 0, oldest = 0;
    unsigned entries = 0;
    // Starts below 0 so that an entry of age 0 can still become the oldest.
    float oldestAge = -1;
    // One pass gathers the first free entry, the oldest entry and the number of entries. It stops
    // early at a matching skill, where those results are not needed. With equal ages the earlier
    // entry counts as the oldest.
    GmdmgEachEntry(monitor->frame, [&](uint32_t item) {
        const GmDamageEntryState state = GmdmgState(item);
        ++entries;
        // An entry that is fading out still matches until its skill is cleared.
        if (state.skill == hit.skill) {
            same = item;
            return false;
        }
        if (!state.skill && !free)
            free = item;
        if (state.age > oldestAge) {
            oldestAge = state.age;
            oldest = item;
        }
        return true;
    });
    if (same) {
        // The sum is taken before FILL overwrites the amount: 30 on record and 20 new give 50. HIT
        // then raises the count, which FILL does not change.
        GmDamageHit sum{GmdmgState(same).amount + hit.amount, hit.skill};
        FrameSendMessage(same, GMDMG_ENTRY_MSG_FILL, &sum, nullptr);
        FrameSendMessage(same, GMDMG_ENTRY_MSG_HIT, nullptr, nullptr);
        return;
    }
    GmDamageHit fill = hit;
    uint32_t target = free;
    if (!target) {
        const float height = GmdmgEntryHeight(monitor->frame);
        // The new entry is included in the height needed: with three entries of 40, a fourth needs
        // 160.
        if (monitor->size.y >= height * float(entries + 1)) {
            CtlFrameListAddItem(GmdmgList(monitor->frame), 0, monitor->counter++,
                                DamageMonitorEntryProc, &fill);
            return;
        }
        ASSERT_MSG(oldest, "oldest");
        target = oldest;
    }
    // RESET goes first because FILL redraws the count from the stored hits; an old value of 4
    // would otherwise show beside the new skill.
    FrameSendMessage(target, GMDMG_ENTRY_MSG_RESET, nullptr, nullptr);
    FrameSendMessage(target, GMDMG_ENTRY_MSG_FILL, &fill, nullptr);
}

void GmdmgMonitorLayout(GmDmgMonitor* monitor, FramePoint size)
{
    monitor->size = size;
    const uint32_t list = GmdmgList(monitor->frame);
    FrameSetRect(list, FramePoint{0, 0}, size);
    // The number of whole entries that fit: a height of 170 with entries of 40 gives 4. Those
    // further down the list are removed, whatever their age.
    const unsigned capacity = unsigned(std::floor(size.y / GmdmgEntryHeight(monitor->frame)));
    unsigned index = 0;
    // Codes are collected first and removed after the walk, because the walk steps on from the
    // current entry's code.
    std::vector<uint32_t> extra;
    GmdmgEachEntry(monitor->frame, [&](uint32_t item) {
        if (index++ >= capacity)
            extra.push_back(FrameGetCode(item));
        return true;
    });
    for (uint32_t code : extra)
        CtlFrameListRemoveItem(list, code);
}

} // namespace

float GmDamageGetEntryHeight(uint32_t monitor)
{
    return GmdmgEntryHeight(monitor);
}

unsigned GmDamageGetEntries(uint32_t monitor, GmDamageEntryState* out, unsigned max)
{
    unsigned count = 0;
    GmdmgEachEntry(monitor, [&](uint32_t item) {
        // Writing stops at max but counting goes on, so a result above max tells the caller that
        // entries were left out.
        if (count < max)
            out[count] = GmdmgState(item);
        ++count;
        return true;
    });
    return count;
}

int32_t DamageMonitorEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            GmDmgEntry* entry = new GmDmgEntry;
            entry->frame = hdr->frameId;
            *hdr->param = entry;
            // The children must exist before GmdmgFill sends the icon and the name their contents.
            GmdmgEntryCreate(entry);
            // The create message holds the address of the pointer given to CtlFrameListAddItem,
            // hence the double indirection. Without a hit the entry starts out free.
            if (const auto* hit = msg ? *static_cast<const GmDamageHit* const*>(msg) : nullptr)
                GmdmgFill(entry, *hit);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete GmdmgGet<GmDmgEntry>(hdr);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    GmDmgEntry* entry = GmdmgGet<GmDmgEntry>(hdr);
    if (!entry)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case GMDMG_ENTRY_MSG_RESET:
            entry->hits = 1;
            FrameShow(FrameGetChild(entry->frame, GM_DAMAGE_ENTRY_CHILD_COUNT), 0);
            return 0;
        case GMDMG_ENTRY_MSG_GET_STATE:
            if (out)
                *static_cast<GmDamageEntryState*>(out) =
                    GmDamageEntryState{entry->skill, entry->amount, entry->hits, entry->age};
            return 0;
        case GMDMG_ENTRY_MSG_HIT:
            ++entry->hits;
            GmdmgShowCount(*entry);
            return 0;
        case GMDMG_ENTRY_MSG_FILL:
            if (msg)
                GmdmgFill(entry, *static_cast<const GmDamageHit*>(msg));
            return 0;
        case FRAME_MSG_TIME:
            if (msg)
                GmdmgEntryOnTime(entry, static_cast<const float*>(msg)[0]);
            break;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* rect = static_cast<const float*>(msg);
            GmdmgEntryLayout(*entry, FramePoint{rect[0], rect[1]});
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            // Falls back to a width of 200 when the limit is not positive.
            if (rec && rec->size)
                *rec->size = FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 200,
                                        GmdmgEntryHeight(entry->frame)};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t DamageMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // Catches a second create, which would lose the first monitor.
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            GmDmgMonitor* monitor = new GmDmgMonitor;
            monitor->frame = hdr->frameId;
            *hdr->param = monitor;
            const uint32_t list = FrameCreate(hdr->frameId, 0, GM_DAMAGE_CHILD_LIST,
                                              CtlFrameListProc, nullptr, u"List");
            FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
            FrameRegisterMessage(hdr->frameId, GM_DAMAGE_UI_HIT);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete GmdmgGet<GmDmgMonitor>(hdr);
            *hdr->param = nullptr;
            return 0;
        default:
            break;
    }
    GmDmgMonitor* monitor = GmdmgGet<GmDmgMonitor>(hdr);
    if (!monitor)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case GM_DAMAGE_UI_HIT:
            if (msg)
                GmdmgAddHit(monitor, *static_cast<const GmDamageHit*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* rect = static_cast<const float*>(msg);
            // A rect without width or height leaves the entries and the last size alone; a height
            // of 0 would give a capacity of 0 and empty the list.
            if (rect[0] > 0 && rect[1] > 0)
                GmdmgMonitorLayout(monitor, FramePoint{rect[0], rect[1]});
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
