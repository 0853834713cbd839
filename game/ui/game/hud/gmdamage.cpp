// The damage monitor.
#include "game/ui/game/hud/gmdamage.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "game/ui/uiskillsvc.h"
#include "game/agentview/agentview.h"

#include <algorithm>
#include <cmath>

namespace {

const uint32_t GMDMG_NAME_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t GMDMG_COUNT_STYLES =
    CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_QUEUE | FRAME_STYLE_HIDDEN;
const uint32_t GMDMG_TEXT_COLOR = 0xFFFF8080;
const int32_t GMDMG_TEXT_STYLE = 7;
const uint32_t GMDMG_TEXT_COUNT = 55319;
const float GMDMG_ICON = 32, GMDMG_COUNT_WIDTH = 25, GMDMG_NAME_MIN_WIDTH = 100;
const float GMDMG_REFRESH_FADE = 0.25f;
const float GMDMG_ANNOUNCE_SECONDS = 0.5f;
// Below this opacity an entry counts as gone and can take another skill.
const float GMDMG_FREE_OPACITY = 0.05f;
// Entry messages.
enum : uint32_t
{
    GMDMG_ENTRY_MSG_RESET = 70,
    GMDMG_ENTRY_MSG_GET_STATE = 71, // out: GmDamageEntryState*
    GMDMG_ENTRY_MSG_HIT = 73,
    GMDMG_ENTRY_MSG_FILL = 74, // msg: const GmDamageHit*
};

class CGmDmgMonitor : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override;

    // Last usable size, set by GmdmgMonitorLayout and read by GmdmgAddHit to see whether another
    // entry fits.
    FramePoint m_size{0, 0};
    uint32_t m_counter = 1;
};

class CGmDmgEntry : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnFrameTime(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Seconds since the last hit. GmdmgFill sets it to 0; it picks both the time to fade and the
    // entry to replace.
    float m_age = 0;
    uint32_t m_hits = 1;
    uint32_t m_amount = 0;
    // 0 marks a free entry: it stays in the list, faded out, until another skill takes it.
    uint32_t m_skill = 0;
};

// The icon plus half a line of the frame's font; a font height of 16 gives 40. The monitor passes
// its own frame and an entry passes its own, so both need the same font height for the entries to
// fit as counted.
float GmdmgEntryHeight(uint32_t frame)
{
    return 0.5f * FrameGetFontHeight(frame) + GMDMG_ICON;
}

uint32_t GmdmgList(uint32_t monitor)
{
    return FrameGetChild(monitor, GM_DAMAGE_CHILD_LIST);
}

GmDamageEntryState GmdmgState(uint32_t entry)
{
    return FrameAsk<GmDamageEntryState>(entry, GMDMG_ENTRY_MSG_GET_STATE);
}

// Tests the entry's right edge against three quarters of the screen width. On a screen 1600 wide
// the border is 1200: an entry from 1000 to 1250 is on the right and gets the mirrored layout.
bool GmdmgIsRightSide(uint32_t entry)
{
    FramePoint pos, size;
    FrameGetGeometry(entry, &pos, &size, nullptr, nullptr);
    const FramePoint left = FrameConvertPoint(entry, FramePoint{0, 0}, 0);
    return size.x + left.x > 0.75f * FrameGetScreenSize().x;
}

void GmdmgShowCount(const CGmDmgEntry& entry)
{
    const uint32_t count = FrameGetChild(entry.m_frameId, GM_DAMAGE_ENTRY_CHILD_COUNT);
    FrameSendMessage(count, CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncode(GMDMG_TEXT_COUNT, TEXT_PARAM_NUMBER_1,
                                                      entry.m_hits, TEXT_PARAM_END)),
                     nullptr);
    // A single hit needs no number; the count appears from the second on.
    FrameShow(count, entry.m_hits > 1 ? 1 : 0);
}

// Gives the entry a skill and an amount and makes it fresh again. The amount replaces the old one,
// so the caller has to add up, and m_hits is only displayed, so the caller also resets or raises
// it.
void GmdmgFill(CGmDmgEntry* entry, const GmDamageHit& hit)
{
    // Both ends are 1: this replaces a fade-out that may be running and brings the entry back to
    // full opacity.
    FrameFadeOpacity(entry->m_frameId, 1, 1, GMDMG_REFRESH_FADE, FRAME_FADE_FROM_SOURCE);
    entry->m_age = 0;
    entry->m_amount = hit.amount;
    entry->m_skill = hit.skill;
    FrameSendMessage(FrameGetChild(entry->m_frameId, GM_DAMAGE_ENTRY_CHILD_ICON),
                     GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(hit.skill)), nullptr);
    const ConstSkill* row = ConstSkillGet(hit.skill);
    // A skill without a table row gets text id 0 as its name.
    FrameSendMessage(FrameGetChild(entry->m_frameId, GM_DAMAGE_ENTRY_CHILD_NAME),
                     CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(row ? row->name : 0)), nullptr);
    const bool right = GmdmgIsRightSide(entry->m_frameId);
    TipSkillMsgCreate tip{hit.skill, 0, TipSkillMsgCreate::POWER_RANGES, 0, 0};
    const uint32_t icon = FrameGetChild(entry->m_frameId, GM_DAMAGE_ENTRY_CHILD_ICON);
    FrameSetTooltip(icon, 0, SkillTipProc, &tip, sizeof(tip));
    // The two placement values swap with the side of the screen. The side is looked up at each
    // fill, so the tooltip follows a moved monitor with the next hit.
    FrameSetTooltipPlacement(icon, right ? 12 : 10, right ? 10 : 12, FramePoint{0, 0});
    GmdmgShowCount(*entry);
}

uint32_t GmdmgCreateText(uint32_t frame, uint32_t styles, uint32_t code)
{
    const uint32_t text = FrameCreate(frame, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, GMDMG_TEXT_STYLE);
    uint32_t colour = GMDMG_TEXT_COLOR;
    FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    return text;
}

void GmdmgEntryCreate(CGmDmgEntry* entry)
{
    const uint32_t icon = FrameCreate(entry->m_frameId, 0, GM_DAMAGE_ENTRY_CHILD_ICON,
                                      GmCtlSkillImageProc, nullptr, nullptr);
    (void)icon;
    GmdmgCreateText(entry->m_frameId, GMDMG_NAME_STYLES, GM_DAMAGE_ENTRY_CHILD_NAME);
    FrameShow(GmdmgCreateText(entry->m_frameId, GMDMG_COUNT_STYLES, GM_DAMAGE_ENTRY_CHILD_COUNT),
              0);
    FrameRegisterMessage(entry->m_frameId, FRAME_MSG_TIME);
}

// Runs each frame: ages the entry, fades it out after the quiet time and frees it once it is
// nearly invisible.
void GmdmgEntryOnTime(CGmDmgEntry* entry, float seconds)
{
    entry->m_age += seconds;
    if (!entry->m_skill)
        return;
    // Once, when the first entry has stood half a second, its name and icon
    // in place (sessions wait for it).
    static bool s_announced;
    if (!s_announced && entry->m_age >= GMDMG_ANNOUNCE_SECONDS) {
        s_announced = true;
        LogMsg(0, "Damage monitor: an entry shows");
    }
    const uint32_t icon = FrameGetChild(entry->m_frameId, GM_DAMAGE_ENTRY_CHILD_ICON);
    // While the pointer is on the icon no fade starts and the entry is not freed, so its tooltip
    // can be read. The age still grows, so an overdue entry fades soon after the pointer leaves.
    if (FrameHasMouseFocus(icon))
        return;
    const float opacity = FrameGetOpacity(entry->m_frameId);
    // Asking for full opacity starts the fade once; on the following frames it is already below 1
    // and the running fade is left alone.
    if (entry->m_age > GM_DAMAGE_QUIET_SECONDS && opacity >= 1)
        FrameFadeOpacity(entry->m_frameId, 1, 0, GMDMG_REFRESH_FADE, FRAME_FADE_FROM_SOURCE);
    if (opacity < GMDMG_FREE_OPACITY)
        entry->m_skill = 0;
}

// Icon, count and name run inwards from the screen edge, mirrored on the right. With size 300 by
// 40 and a font height of 16, the left layout has the icon at 0, the count at 40 and the name at
// 81 with 219 left. On the right the icon is at 268, the count at 235 and the name at 0.
void GmdmgEntryLayout(const CGmDmgEntry& entry, FramePoint size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    const bool right = GmdmgIsRightSide(entry.m_frameId);
    const float half = 0.5f * FrameGetFontHeight(entry.m_frameId);
    const uint32_t icon = FrameGetChild(entry.m_frameId, GM_DAMAGE_ENTRY_CHILD_ICON);
    const uint32_t name = FrameGetChild(entry.m_frameId, GM_DAMAGE_ENTRY_CHILD_NAME);
    const uint32_t count = FrameGetChild(entry.m_frameId, GM_DAMAGE_ENTRY_CHILD_COUNT);
    const float top = size.y - half;
    const float iconX = right ? size.x - GMDMG_ICON : 0;
    FrameSetRect(icon, FramePoint{iconX, top - GMDMG_ICON}, FramePoint{GMDMG_ICON, GMDMG_ICON});
    float inner = half + GMDMG_ICON;
    const float countX = right ? size.x - inner - GMDMG_COUNT_WIDTH : inner;
    FrameSetRect(count, FramePoint{countX, top - GMDMG_ICON},
                 FramePoint{GMDMG_COUNT_WIDTH, GMDMG_ICON});
    inner += 2 * half + GMDMG_COUNT_WIDTH;
    const float rest = size.x - inner;
    // In a narrow monitor the name is dropped and only icon and count remain.
    FrameShow(name, rest >= GMDMG_NAME_MIN_WIDTH ? 1 : 0);
    FrameSetRect(name, FramePoint{right ? 0 : inner, top - GMDMG_ICON},
                 FramePoint{std::max(0.0f, rest), GMDMG_ICON});
}

// The entries of the list, first to last.
template <class F>
void GmdmgEachEntry(uint32_t monitor, F&& f)
{
    const uint32_t list = GmdmgList(monitor);
    uint32_t code = 0;
    for (uint32_t item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTLFRAMELIST_AFTER, code, &code)) {
        if (!f(item))
            break;
    }
}

// Finds a place for a hit, in this order: the entry that shows the same skill, the first free
// entry, a new entry if the height allows, and last the entry that was hit longest ago.
void GmdmgAddHit(CGmDmgMonitor* monitor, const GmDamageHit& hit)
{
    if (!hit.skill)
        return;
    // Skill ids outside the table are still listed, but not passed to the guide.
    if (hit.skill < SKILLS)
        HelpGuideNoteSkill(hit.skill);
    uint32_t same = 0, free = 0, oldest = 0;
    unsigned entries = 0;
    // Below any real age, so an entry just hit, at age 0, can still be chosen. On equal ages the
    // earlier entry wins.
    float oldestAge = -1;
    GmdmgEachEntry(monitor->m_frameId, [&](uint32_t item) {
        const GmDamageEntryState state = GmdmgState(item);
        ++entries;
        if (state.skill == hit.skill) {
            same = item;
            return false;
        }
        // The walk goes on after a free entry is found, since a later one may already show this
        // skill.
        if (!state.skill && !free)
            free = item;
        if (state.age > oldestAge) {
            oldestAge = state.age;
            oldest = item;
        }
        return true;
    });
    if (same) {
        // FILL overwrites the amount, so the sum is made here; HIT then raises the count. Hits of
        // 30 and 20 leave one entry with amount 50 and 2 hits.
        GmDamageHit sum{GmdmgState(same).amount + hit.amount, hit.skill};
        FrameSendMessage(same, GMDMG_ENTRY_MSG_FILL, &sum, nullptr);
        FrameSendMessage(same, GMDMG_ENTRY_MSG_HIT, nullptr, nullptr);
        return;
    }
    GmDamageHit fill = hit;
    uint32_t target = free;
    if (!target) {
        const float height = GmdmgEntryHeight(monitor->m_frameId);
        // Room for one more is needed. At 40 per entry a height of 120 takes a third entry beside
        // two, but no fourth.
        if (monitor->m_size.y >= height * float(entries + 1)) {
            CtlFrameListAddItem(GmdmgList(monitor->m_frameId), 0, monitor->m_counter++,
                                DamageMonitorEntryProc, &fill);
            return;
        }
        ASSERT_MSG(oldest, "oldest");
        target = oldest;
    }
    // RESET comes first because FILL displays the hit count as it stands; the new skill would
    // otherwise take over the old one's hits.
    FrameSendMessage(target, GMDMG_ENTRY_MSG_RESET, nullptr, nullptr);
    FrameSendMessage(target, GMDMG_ENTRY_MSG_FILL, &fill, nullptr);
}

void GmdmgMonitorLayout(CGmDmgMonitor* monitor, FramePoint size)
{
    monitor->m_size = size;
    const uint32_t list = GmdmgList(monitor->m_frameId);
    FrameSetRect(list, FramePoint{0, 0}, size);
    // Whole entries only: a height of 130 at 40 each holds 3, and entries from the fourth on are
    // removed.
    const unsigned capacity = unsigned(std::floor(size.y / GmdmgEntryHeight(monitor->m_frameId)));
    unsigned index = 0;
    // Codes are collected first and removed after the walk, as the walk steps from one code to the
    // next.
    std::vector<uint32_t> extra;
    GmdmgEachEntry(monitor->m_frameId, [&](uint32_t item) {
        if (index++ >= capacity)
            extra.push_back(FrameGetCode(item));
        return true;
    });
    for (uint32_t code : extra)
        CtlFrameListRemoveItem(list, code);
}

void CGmDmgEntry::OnCreate(void* msg)
{
    GmdmgEntryCreate(this);
    // GmdmgFill needs the icon and text children, so they are made before the first hit is shown.
    // m_hits is already 1.
    if (const auto* hit = FrameCreateParam<GmDamageHit>(msg))
        GmdmgFill(this, *hit);
    KeepFromBase();
}

void CGmDmgEntry::OnFrameTime(void* msg)
{
    if (msg)
        GmdmgEntryOnTime(this, static_cast<const float*>(msg)[0]);
}

void CGmDmgEntry::OnSize(void* msg)
{
    GmdmgEntryLayout(*this, FrameRectChangedSize(msg));
}

void CGmDmgEntry::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    // Takes the full width on offer, or 200 if there is no limit.
    if (rec)
        FrameAnswerMeasure(
            msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 200, GmdmgEntryHeight(m_frameId)});
    KeepFromBase();
}

void CGmDmgMonitor::OnCreate(void* /*msg*/)
{
    const uint32_t list =
        FrameCreate(m_frameId, 0, GM_DAMAGE_CHILD_LIST, CtlFrameListProc, nullptr, u"List");
    FrameSetMouseFlags(list, 0, UI_CTL_MOUSE_ALL);
    FrameRegisterMessage(m_frameId, AV_MSG_PERSONAL_DAMAGE);
    KeepFromBase();
}

void CGmDmgMonitor::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    // An empty size is skipped: it would give a capacity of 0 and remove the entries.
    if (size.x > 0 && size.y > 0)
        GmdmgMonitorLayout(this, size);
}

} // namespace

float GmDamageGetEntryHeight(uint32_t monitor)
{
    return GmdmgEntryHeight(monitor);
}

// Writes at most max states but returns the number of entries in the list, free ones included. The
// result can exceed max, so a caller must not use it unchecked as the number written.
unsigned GmDamageGetEntries(uint32_t monitor, GmDamageEntryState* out, unsigned max)
{
    unsigned count = 0;
    GmdmgEachEntry(monitor, [&](uint32_t item) {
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
        case GMDMG_ENTRY_MSG_RESET: {
            CGmDmgEntry* entry = UiCtlInstanceOf<CGmDmgEntry>(hdr);
            entry->m_hits = 1;
            // Hidden directly, without a new text; the FILL that follows writes the text for 1
            // hit.
            FrameShow(FrameGetChild(entry->m_frameId, GM_DAMAGE_ENTRY_CHILD_COUNT), 0);
            return 0;
        }
        case GMDMG_ENTRY_MSG_GET_STATE:
            if (out) {
                const CGmDmgEntry* entry = UiCtlInstanceOf<CGmDmgEntry>(hdr);
                *static_cast<GmDamageEntryState*>(out) = GmDamageEntryState{
                    entry->m_skill, entry->m_amount, entry->m_hits, entry->m_age};
            }
            return 0;
        case GMDMG_ENTRY_MSG_HIT: {
            CGmDmgEntry* entry = UiCtlInstanceOf<CGmDmgEntry>(hdr);
            ++entry->m_hits;
            GmdmgShowCount(*entry);
            return 0;
        }
        case GMDMG_ENTRY_MSG_FILL:
            if (msg)
                GmdmgFill(UiCtlInstanceOf<CGmDmgEntry>(hdr), *static_cast<const GmDamageHit*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CGmDmgEntry>(hdr, msg, out);
    }
}

int32_t DamageMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == AV_MSG_PERSONAL_DAMAGE) {
        // The message data is read as a GmDamageHit, so the sender's record has to keep that
        // layout.
        if (msg)
            GmdmgAddHit(UiCtlInstanceOf<CGmDmgMonitor>(hdr), *static_cast<const GmDamageHit*>(msg));
        return 0;
    }
    return UiCtlBoundProc<CGmDmgMonitor>(hdr, msg, out);
}
