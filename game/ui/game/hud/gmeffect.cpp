// The effect monitors: the strip, its sort groups and layout, and the five
// kinds of icon (skill effect, maintained buff, mission status, status text
// and morale) with their countdowns, blinking, tooltips and clicks.
#include "game/ui/game/hud/gmeffect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charclibuff.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/game/hud/gmeffectsvc.h"
#include "game/ui/game/dialogue/gmhelpguide.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/tips/gmupkeepinfo.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/char/charcliexplore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

const uint32_t GMEFFECT_MORALE_NEUTRAL = 100;

// The agent's morale; neutral until the server has reported one.
uint32_t GmeffectMorale(uint32_t agent)
{
    const uint32_t morale = CharCliMoraleGet(agent);
    // Zero is read as "not reported yet" and not as a morale of zero. Without this,
    // GmeffectRefreshMorale would show an agent the server has said nothing about as -100%, where
    // now it takes the neutral path and shows no icon.
    return morale ? morale : GMEFFECT_MORALE_NEUTRAL;
}
const uint32_t GMEFFECT_SKILL_ANNOUNCE_TARGET = 2854;
const uint32_t GMEFFECT_SKILL_TYPE_NO_GUIDE = 8;
const uint32_t GMEFFECT_ICON_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
// 0x1000 (what GM_EFFECT_STYLE_ICON_FLAG adds): the icon has no class bits of
// its own; only a dialog's focus walk reads it, as CTL_STYLE_FOCUSABLE.
const uint32_t GMEFFECT_ICON_STYLES_FLAGGED = 0x1000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t GMEFFECT_IMAGE_STYLES =
    GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME | FRAME_STYLE_FILL_PARENT;
const uint32_t GMEFFECT_FLOATER_STYLES = EFFECT_FLOATER_STYLE_RELATIVE | FRAME_STYLE_FILL_PARENT;
const uint32_t GMEFFECT_MOUSE_CLICKS = 17;
const uint32_t GMEFFECT_MOUSE_ALL = 0xFFFFFFFF;
const uint32_t GMEFFECT_TIP_STYLES = UI_TIP_STYLE_NARROW;

const float GMEFFECT_DIM = 0.25f;
// Bounds in seconds for the step between two blinks. GmeffectBlink takes an eighth of the time
// left as the step, so the upper bound holds while more than about 2.66 seconds are left and the
// lower one once less than half a second is.
const float GMEFFECT_BLINK_MIN = 0.0625f;
const float GMEFFECT_BLINK_MAX = 0.333f;

// An icon's answer: its object (out: CGmeffectIcon*).
const uint32_t GMEFFECT_ICON_MSG_GET_OBJECT = 79;

// Children of an icon.
const uint32_t GMEFFECT_CHILD_IMAGE = 0;
const uint32_t GMEFFECT_CHILD_TEXT = 1;
const uint32_t GMEFFECT_CHILD_COUNTER = 2;
const uint32_t GMEFFECT_CHILD_FLOATER = 3;

// The mission icon's total is drawn in text style 0; the other icons' texts
// keep the monitor's style.
const int32_t GMEFFECT_MISSION_TEXT_STYLE = 0;

// The mission row flag of a map whose status reads as the count of its
// objectives done out of their total.
const uint32_t GMEFFECT_MAP_FLAG_COUNTED = 0x10000000;

// Art and texts.
const uint32_t GMEFFECT_MISSION_ART = 293028;
const uint32_t GMEFFECT_STATUS_ICON = 193167;
const uint32_t GMEFFECT_MORALE_ICONS[2] = {32745, 32746};
const uint32_t GMEFFECT_TEXT_MORALE_OWN_UP = 50501, GMEFFECT_TEXT_MORALE_OWN_DOWN = 50503;
const uint32_t GMEFFECT_TEXT_MORALE_UP = 50500, GMEFFECT_TEXT_MORALE_DOWN = 50502;
const uint32_t GMEFFECT_TEXT_STATUS_OWN = 50499, GMEFFECT_TEXT_STATUS = 50498;

// Sort groups of the skill types.
struct GmeffectTypeGroup
{
    uint32_t type, group;
};
// A smaller group stands earlier in the strip. Groups 0 to 3 belong to the mission, morale, status
// text and upkeep icons (see GmEffectGetSortGroup), so the skill types start at 4. A skill of type
// 5, for example, lands in group 7, behind one of type 22 in group 6.
const GmeffectTypeGroup GMEFFECT_TYPE_GROUPS[] = {{8, 4}, {4, 5},   {22, 6},  {5, 7}, {10, 8},
                                                  {3, 9}, {19, 10}, {12, 11}, {6, 12}};
const uint32_t GMEFFECT_GROUP_OTHER_TYPE = 13;
const uint32_t GMEFFECT_GROUP_UPKEEP = 3;

// Null means the real timer. The clock is read just once in an effect's life, to work out how much
// of it has run off when its record arrives; from then on the countdown advances by frame time.
GmEffectClock s_clock;

uint32_t GmeffectNowMs()
{
    return s_clock ? s_clock() : TimeGetMs();
}

bool GmeffectTipsOff()
{
    return PrefGetFlag(GM_EFFECT_PREF_NO_TIPS) != 0;
}

// The skill's type, or 0 when the skill lies outside the table.
uint32_t GmeffectSkillType(uint32_t skill)
{
    // The bounds check matters because skill numbers here come from server records and from child
    // codes, which can reach past the table. The 0 returned then matches no row of
    // GMEFFECT_TYPE_GROUPS.
    return skill < SKILLS ? ConstSkillGet(skill)->type : 0;
}

bool GmeffectIsIconCode(uint32_t code)
{
    // Code 0 is not an icon, and codes from CTL_EFFECT_UPKEEP_TERM on are left for other children
    // of the monitor. The list of icons and the handling of child notices both go through this
    // test, so a new kind of icon needs a code inside the range.
    return code && code < CTL_EFFECT_UPKEEP_TERM;
}

// ---------------------------------------------------------------------------
// Icons

enum class EGmeffectKind
{
    // Mission, AgentText and Morale draw their picture through GmeffectArtImageProc and have a
    // text child on top. Skill and Upkeep use the shared skill image control and have no text
    // child, so the refresh functions that set texts must not be called on them.
    Mission,
    AgentText,
    Morale,
    Skill,
    Upkeep,
};

// One running application of the icon's skill. Several can share an icon, for example when two
// casters put the same effect on the agent, and the icon stays until the last of them has gone.
struct GmeffectEntry
{
    uint32_t buffId, caster, level;
};

// The state of one icon frame. The kind is fixed in GmeffectIconBuild and decides which fields
// below are used and which messages the frame listens to. The icon does not sort or destroy
// itself: it notifies the monitor, which does both.
class CGmeffectIcon : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMouseDown(void* msg) override;

    EGmeffectKind m_kind = EGmeffectKind::Mission;
    uint32_t m_agent = 0;
    uint32_t m_quadrant = 0;
    // Skill icons.
    uint32_t m_skill = 0;
    // GmeffectAddEntry puts a new entry before the first one whose level is not lower, and refuses
    // a buffId it already holds. The last entry supplies the level shown and is the first one a
    // click tries for a caster to select.
    std::vector<GmeffectEntry> m_entries;
    uint32_t m_level = 0;
    GmEffectCountdown m_countdown = {};
    // Upkeep icons.
    CharCliBuffSource m_source = {};
    // Mission icons: the counter's last value.
    uint32_t m_counterValue = 0;
};

// The create record of an icon.
struct GmeffectIconCreate
{
    // AddIcon passes this record by pointer to the frame's creation, and GmeffectIconBuild copies
    // what it needs. Only Skill icons read the skill field; Upkeep icons take their skill from
    // source.
    EGmeffectKind kind;
    uint32_t agent;
    uint32_t skill;
    CharCliBuffSource source;
};

CGmeffectIcon* GmeffectIconOf(uint32_t frame);

void GmeffectNotify(const CGmeffectIcon& icon, uint32_t notify)
{
    // SORT asks the monitor to check the icon's place, REMOVE asks it to destroy the icon. After a
    // REMOVE the frame and its object may be gone, so callers return without touching the icon
    // again.
    FrameNotifyParent(icon.m_frameId, notify, 0, 0);
}

uint32_t GmeffectChild(const CGmeffectIcon& icon, uint32_t code)
{
    return FrameGetChild(icon.m_frameId, code);
}

// The tooltip text of the mission, status-text and morale icons.
class CGmeffectTipText final : public IUiTipText
{
  public:
    CGmeffectTipText(EGmeffectKind kind, uint32_t agent) : m_kind(kind), m_agent(agent) {}
    void Destroy(uint32_t) override
    {
        CGmeffectTipText* self = this;
        MEM_DELETE(self);
    }
    const char16_t* GetCodedText() override
    {
        // The own agent gets a text without a name; for others the name is inserted as a coded
        // text. An agent with no name or an empty one gets an encoded empty literal instead, so
        // that the outer text still receives a valid coded parameter.
        const bool own = m_agent == AvGetControlledAgent();
        const char16_t* name = CharCliAgentGetName(m_agent);
        const char16_t* coded = name && name[0] ? name
                                                : TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                             u"", TEXT_PARAM_END);
        switch (m_kind) {
            case EGmeffectKind::Morale: {
                const bool up = GmeffectMorale(m_agent) > GMEFFECT_MORALE_NEUTRAL;
                if (own)
                    return TextEncodeId(up ? GMEFFECT_TEXT_MORALE_OWN_UP
                                           : GMEFFECT_TEXT_MORALE_OWN_DOWN);
                return TextEncode(up ? GMEFFECT_TEXT_MORALE_UP : GMEFFECT_TEXT_MORALE_DOWN,
                                  TEXT_PARAM_CODED_1, coded, TEXT_PARAM_END);
            }
            case EGmeffectKind::AgentText: {
                const char16_t* text = CharCliAgentGetText(m_agent);
                if (!text)
                    return TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"", TEXT_PARAM_END);
                if (own)
                    return TextEncode(GMEFFECT_TEXT_STATUS_OWN, TEXT_PARAM_CODED_1, text,
                                      TEXT_PARAM_END);
                return TextEncode(GMEFFECT_TEXT_STATUS, TEXT_PARAM_CODED_1, text,
                                  TEXT_PARAM_CODED_2, coded, TEXT_PARAM_END);
            }
            // Only Mission icons reach this branch, since GmeffectApplyTip gives Skill and Upkeep
            // icons tooltips of their own.
            default: {
                const uint32_t count = CharCliMissionCount(), total = CharCliMissionTotal();
                bool canComplete, medals, complete;
                GmEffectGetMissionStatus(&canComplete, &medals, &complete);
                const uint32_t mapId = MissionCliGetMapId();
                const ConstMissionClientData* row =
                    mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
                // A counted map is settled here, before the completion flags are looked at: its
                // text carries the total, and a count of zero picks a different text from a
                // nonzero one.
                if (row && (row->flags & GMEFFECT_MAP_FLAG_COUNTED))
                    return TextEncode(count ? 64880 : 64879, TEXT_PARAM_NUMBER_1, total,
                                      TEXT_PARAM_END);
                const uint32_t id = !canComplete ? 64878
                                    : medals     ? 64875
                                    : complete   ? 64876
                                                 : 64877;
                return TextEncodeId(id);
            }
        }
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        // The mission messages are accepted whoever they concern, because the mission text does
        // not depend on the agent. The other kinds accept a message only when its first word is
        // the agent the tooltip describes.
        if (m_kind == EGmeffectKind::Mission)
            return true;
        return msg && *static_cast<const uint32_t*>(msg) == m_agent && hdr;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override
    {
        // These are the same messages the icon of that kind registers for in GmeffectIconBuild, so
        // the tooltip's text and the icon react to the same events. Keep the two lists in step.
        switch (m_kind) {
            case EGmeffectKind::Mission:
                msgIds->Push(CHAR_UI_MSG_MISSION_COUNTERS);
                msgIds->Push(CHAR_UI_MSG_FACTION);
                break;
            case EGmeffectKind::AgentText:
                msgIds->Push(CHAR_UI_MSG_AGENT_LINK);
                break;
            default:
                msgIds->Push(CHAR_UI_MSG_MORALE);
                break;
        }
    }

    ~CGmeffectTipText() = default;

  private:
    EGmeffectKind m_kind;
    uint32_t m_agent;
};

IUiTipText* GmeffectTipFactory(uintptr_t kind, uintptr_t agent)
{
    // The two words come from the UiTipFactoryRec filled in GmeffectApplyTip, in the order kind,
    // agent. The object made here is released through its Destroy method.
    return MEM_NEW(CGmeffectTipText, EGmeffectKind(kind), uint32_t(agent));
}

// Sets the tooltip anew from the icon's present state. It has to run again whenever something
// copied into the tooltip's record or placement changes: the level, the monitor's quadrant or the
// player's preference. The other contents of the icon do not need it.
void GmeffectApplyTip(CGmeffectIcon* icon)
{
    // With tips turned off the old tooltip is cleared, not just left unset, since the preference
    // can change while the icon is on screen.
    if (GmeffectTipsOff()) {
        FrameClearTooltip(icon->m_frameId);
        return;
    }
    switch (icon->m_kind) {
        case EGmeffectKind::Skill: {
            // {skill, flags 0, power type 2, agent 0, rank = the effect's level}.
            TipSkillMsgCreate rec = {icon->m_skill, 0, 2, 0, icon->m_level};
            FrameSetTooltip(icon->m_frameId, 0, SkillTipProc, &rec, sizeof(rec));
            break;
        }
        case EGmeffectKind::Upkeep: {
            UpkeepInfoCreateParam rec = {icon->m_source.buffId, icon->m_source.skill,
                                         icon->m_source.otherAgent};
            FrameSetTooltip(icon->m_frameId, 0, UpkeepInfoProc, &rec, sizeof(rec));
            break;
        }
        default: {
            UiTipFactoryRec rec = {GmeffectTipFactory,
                                   {uintptr_t(icon->m_kind), uintptr_t(icon->m_agent)}};
            FrameSetTooltip(icon->m_frameId, GMEFFECT_TIP_STYLES, UiTipFactoryProc, &rec,
                            sizeof(rec));
            break;
        }
    }
    uint32_t anchor, side;
    GmEffectTipPlacement(icon->m_quadrant, &anchor, &side);
    FrameSetTooltipPlacement(icon->m_frameId, anchor, side, FramePoint{0, 0});
}

// Skill icons: the level shown is that of the last entry, less 100 above 99.
void GmeffectRecomputeLevel(CGmeffectIcon* icon)
{
    // An icon without entries shows level 0. A stored level of 112 shows as 12, one of 99 stays 99
    // and one of 100 becomes 0. The tooltip carries the level, so it is rebuilt, but only when the
    // shown number really changes.
    uint32_t level = 0;
    if (!icon->m_entries.empty()) {
        level = icon->m_entries.back().level;
        if (level > 99)
            level -= 100;
    }
    if (level != icon->m_level) {
        icon->m_level = level;
        GmeffectApplyTip(icon);
    }
}

// Starts or prolongs the countdown of a Skill icon. An icon has a single countdown for all its
// entries, and the one that lasts longest wins: a new time counts only when it is greater than
// what is left. With 12 seconds left, a new effect of 10 seconds changes nothing, while one of 20
// restarts the countdown at 20.
void GmeffectStartCountdown(CGmeffectIcon* icon, float seconds)
{
    GmEffectCountdown& c = icon->m_countdown;
    if (!(seconds > c.duration - c.elapsed))
        return;
    // The longest time is kept over restarts and goes to the image as the full length of its
    // countdown bar. After a 30 second effect, a restart at 10 seconds sends 10 of 30, so the bar
    // does not jump back to full.
    c.longest = std::max(c.longest, seconds);
    c.elapsed = 0;
    c.duration = seconds;
    c.opacity = 1;
    // Blinking starts a fifth of the time before the end, but at least 2 and at most 4 seconds
    // before it. A 10 second effect blinks from second 8, one of 15 from second 12 and one of 60
    // from second 56. Below 2 seconds the difference would be negative, so it is raised to 0 and
    // blinking starts at once.
    const float warning = std::clamp(0.2f * seconds, 2.0f, 4.0f);
    c.nextBlink = std::max(seconds - warning, 0.0f);
    c.running = true;
    const uint32_t image = GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE);
    // A restart can come while the image is dimmed, either in mid-blink or after an earlier
    // countdown ran out, so full opacity has to be restored on the frame as well as in the record.
    FrameSetOpacity(image, 1);
    GmCtlSkillCountdown sweep = {seconds, c.longest};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR, &sweep, nullptr);
    // Frame time is asked for only while a countdown runs; GmeffectBlink gives it up again when
    // the time is over.
    FrameRegisterMessage(icon->m_frameId, FRAME_MSG_TIME);
}

// Advances the countdown by dt seconds. Before the warning period only the elapsed time changes;
// inside it the image switches between full and dimmed opacity; at the end it stays dimmed.
// Running out does not remove the icon: that waits for the report that the buff was removed.
void GmeffectBlink(CGmeffectIcon* icon, float dt)
{
    GmEffectCountdown& c = icon->m_countdown;
    if (!c.running)
        return;
    const uint32_t image = GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE);
    c.elapsed += dt;
    if (c.elapsed > c.duration) {
        c.opacity = GMEFFECT_DIM;
        c.running = false;
        FrameSetOpacity(image, c.opacity);
        FrameUnregisterMessage(icon->m_frameId, FRAME_MSG_TIME);
        return;
    }
    // At most one switch is made in a frame, however long the frame was. The next moment is
    // counted from the previous one and not from the elapsed time, so the rhythm does not drift
    // with the frame rate.
    if (c.elapsed > c.nextBlink) {
        c.opacity = c.opacity <= GMEFFECT_DIM ? 1.0f : GMEFFECT_DIM;
        FrameSetOpacity(image, c.opacity);
        // The steps shorten as the end nears. With a duration of 10 and a blink due at 8, an
        // eighth of the 2 seconds left gives 0.25, so the next comes at 8.25; the one after
        // follows 0.21875 later. With 4 seconds left the eighth would be 0.5 and is cut to 0.333.
        c.nextBlink +=
            std::clamp((c.duration - c.nextBlink) * 0.125f, GMEFFECT_BLINK_MIN, GMEFFECT_BLINK_MAX);
    }
}

// Takes in one application of the skill: it is stored as an entry, may start or prolong the
// countdown, and may change the level shown. Records arrive both from the monitor, right after it
// has created the icon, and from the icon's own registration for added buffs.
void GmeffectAddEntry(CGmeffectIcon* icon, const GmEffectBuffRec& rec)
{
    if (rec.skill != icon->m_skill) {
        LOG_AT(2, "Effect of skill %u (buff %u) reached the icon of skill %u; dropped", rec.skill,
               rec.buffId, icon->m_skill);
        return;
    }
    for (const GmeffectEntry& e : icon->m_entries) {
        if (e.buffId == rec.buffId)
            return; // heard twice: by the monitor and by the icon
    }
    // Finds the first entry whose level is not below the new one. Added to entries of levels 3, 8
    // and 12, a new 8 goes between the 3 and the old 8; a new 15 finds none and goes to the end,
    // where it becomes the level shown.
    const auto at = std::find_if(icon->m_entries.begin(), icon->m_entries.end(),
                                 [&](const GmeffectEntry& e) { return !(e.level < rec.level); });
    icon->m_entries.insert(at, GmeffectEntry{rec.buffId, rec.caster, rec.level});
    // A duration of zero or less means no countdown: the entry counts, but the icon neither blinks
    // nor sweeps.
    if (rec.duration > 0) {
        // The effect may have started well before this record is handled, for instance when the
        // monitor switches to an agent that already carries it. With a duration of 20, a start at
        // 5000 ms and the clock at 12000 ms, 13 seconds remain. The subtraction is unsigned, so it
        // stays right when the millisecond counter wraps.
        const float remaining = rec.duration - float(GmeffectNowMs() - rec.startMs) / 1000.0f;
        if (remaining > 0)
            GmeffectStartCountdown(icon, remaining);
    }
    GmeffectRecomputeLevel(icon);
    GmeffectNotify(*icon, GM_EFFECT_NOTIFY_SORT);
}

GmEffectBuffRec GmeffectRecordOf(const CharCliBuffTarget& t)
{
    // The record is filled by position, so the order here must follow the fields of
    // GmEffectBuffRec. The buff's value becomes the effect's level and its source agent the
    // caster.
    return GmEffectBuffRec{t.skill, t.value, t.buffId, t.sourceAgent, t.duration, t.startMs};
}

// Handles the three buff messages a Skill icon listens to; msg must not be null, which
// GmeffectIconProc has checked. Added buffs are matched by agent and skill, while extended and
// removed ones name only a buffId and are matched against the entries, so those of other icons
// fall through without effect.
void GmeffectSkillOnUi(CGmeffectIcon* icon, uint32_t msgId, const void* msg)
{
    switch (msgId) {
        case CHAR_UI_MSG_BUFF_ADDED: {
            // This message carries pointer-sized words, the agent and then the address of the
            // buff. The extended and removed messages are read as 32-bit fields, so the layouts
            // cannot be swapped.
            const auto* rec = static_cast<const uintptr_t*>(msg);
            const auto* target = reinterpret_cast<const CharCliBuffTarget*>(rec[1]);
            if (uint32_t(rec[0]) == icon->m_agent && target && target->skill == icon->m_skill)
                GmeffectAddEntry(icon, GmeffectRecordOf(*target));
            return;
        }
        case CHAR_UI_MSG_BUFF_EXTENDED: {
            struct Extend
            {
                uint32_t buffId, level;
                float duration;
            };
            const auto* rec = static_cast<const Extend*>(msg);
            for (GmeffectEntry& e : icon->m_entries) {
                if (e.buffId != rec->buffId)
                    continue;
                e.level = rec->level;
                // The duration in this record is used as the time left from now, with no start
                // time to subtract. GmeffectStartCountdown ignores it when the running countdown
                // would last longer anyway, but the entry's level is replaced in either case.
                GmeffectStartCountdown(icon, rec->duration);
                GmeffectRecomputeLevel(icon);
                GmeffectNotify(*icon, GM_EFFECT_NOTIFY_SORT);
                return;
            }
            return;
        }
        case CHAR_UI_MSG_BUFF_REMOVED: {
            const uint32_t buffId = *static_cast<const uint32_t*>(msg);
            for (size_t i = icon->m_entries.size(); i-- > 0;) {
                if (icon->m_entries[i].buffId != buffId)
                    continue;
                icon->m_entries.erase(icon->m_entries.begin() + ptrdiff_t(i));
                GmeffectRecomputeLevel(icon);
                // Only the loss of the last entry removes the icon. While others are left, the
                // countdown goes on untouched and just the level is worked out again.
                if (icon->m_entries.empty())
                    GmeffectNotify(*icon, GM_EFFECT_NOTIFY_REMOVE);
                return;
            }
            return;
        }
        default:
            return;
    }
}

// Brings picture and text in line with the agent's morale. A return to neutral asks the monitor to
// remove the icon; GmeffectAddMorale makes a new one when the morale moves away from neutral
// again.
void GmeffectRefreshMorale(CGmeffectIcon* icon)
{
    const uint32_t morale = GmeffectMorale(icon->m_agent);
    if (morale == GMEFFECT_MORALE_NEUTRAL) {
        GmeffectNotify(*icon, GM_EFFECT_NOTIFY_REMOVE);
        return;
    }
    // The image keeps its picture number as user data: 0 for raised morale, 1 for lowered.
    // GmeffectArtImageProc reads it only when the content is built, so the change has to be
    // followed by the invalidation.
    FrameSetUserData(GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE),
                     morale > GMEFFECT_MORALE_NEUTRAL ? 0 : 1);
    FrameInvalidateContent(GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE));
    char16_t text[8];
    // Morale is shown as its signed distance from neutral: 110 gives "+10%" and 85 gives "-15%".
    StrPrintf(text, 7, u"%+i%%", int(morale) - int(GMEFFECT_MORALE_NEUTRAL));
    CtlTextSetText(GmeffectChild(*icon, GMEFFECT_CHILD_TEXT), text);
    GmeffectNotify(*icon, GM_EFFECT_NOTIFY_SORT);
}

void GmeffectRefreshAgentText(CGmeffectIcon* icon)
{
    // No text means no icon, so this is also how an icon goes away that GmeffectAddAgentText has
    // just created for an agent without a text.
    const char16_t* text = CharCliAgentGetText(icon->m_agent);
    if (!text) {
        GmeffectNotify(*icon, GM_EFFECT_NOTIFY_REMOVE);
        return;
    }
    CtlTextSetCoded(GmeffectChild(*icon, GMEFFECT_CHILD_TEXT), text);
    GmeffectNotify(*icon, GM_EFFECT_NOTIFY_SORT);
}

// Tells whether the mission icon shows its finished look. On a counted map a count other than zero
// always means unfinished. In the remaining cases the mission is done when it cannot be completed
// at all or when it is complete.
bool GmeffectMissionDone()
{
    bool canComplete, medals, complete;
    GmEffectGetMissionStatus(&canComplete, &medals, &complete);
    const uint32_t mapId = MissionCliGetMapId();
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    const bool counted = row && (row->flags & GMEFFECT_MAP_FLAG_COUNTED) && CharCliMissionCount();
    return !counted && (!canComplete || complete);
}

// Fills both texts of the mission icon and picks its picture. The centred text holds the total and
// is shown only when the count is not zero; the counter holds count plus total and is hidden when
// that sum is zero. With a count of 3 and a total of 5 they read 5 and 8.
void GmeffectRefreshMission(CGmeffectIcon* icon)
{
    const uint32_t count = CharCliMissionCount(), total = CharCliMissionTotal();
    const bool done = GmeffectMissionDone();
    const uint32_t text = GmeffectChild(*icon, GMEFFECT_CHILD_TEXT);
    FrameShow(text, count != 0);
    if (count) {
        char16_t digits[16];
        StrPrintf(digits, 16, u"%u", total);
        CtlTextSetText(text, digits);
    }
    const uint32_t counter = GmeffectChild(*icon, GMEFFECT_CHILD_COUNTER);
    const uint32_t sum = count + total;
    FrameShow(counter, sum != 0);
    char16_t digits[16];
    StrPrintf(digits, 16, u"%u", sum);
    CtlTextSetText(counter, digits);
    CtlTextSetColor(counter, done ? 0xFFCCAA00 : 0xFFCC0000);
    icon->m_counterValue = sum;
    // The finished and unfinished pictures lie side by side in one sheet, and this number selects
    // which of them GmeffectArtImageProc draws.
    FrameSetUserData(GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE), done ? 1 : 0);
    FrameInvalidateContent(GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE));
}

// Carries out a click by the icon's kind. The announcements are made only while the chat input is
// active. Bit 0 of the modifiers changes the result just for Skill and Upkeep icons.
void GmeffectOnClick(CGmeffectIcon* icon, const FrameMouseRec& rec)
{
    const bool modifier = rec.modifiers & 1;
    switch (icon->m_kind) {
        case EGmeffectKind::Skill: {
            // Goes backwards, so the last entry's caster is tried first, and stops at the first
            // one that still exists. Entries without a caster, or whose caster is no longer valid,
            // are passed over. When none is left nothing is selected, but the announcement below
            // still happens.
            for (size_t i = icon->m_entries.size(); i-- > 0;) {
                const uint32_t caster = icon->m_entries[i].caster;
                if (!caster || !AvValidate(caster))
                    continue;
                GmMsgSelectRec select = {modifier ? 7u : 6u, caster};
                FrameBroadcastMessage(GM_MSG_SELECT_AGENT, &select, nullptr);
                break;
            }
            if (GmChatIsInputActive()) {
                if (icon->m_skill == GMEFFECT_SKILL_ANNOUNCE_TARGET)
                    CharCliSendTarget(8, icon->m_agent);
                else
                    CharCliAnnounceEffect(icon->m_agent, icon->m_skill);
            }
            return;
        }
        case EGmeffectKind::Upkeep:
            // With the modifier the click sends a request about the maintained buff itself and
            // leaves the target alone. Without it the click targets the agent the buff is
            // maintained on, and an announcement is made only if that agent still exists.
            if (modifier) {
                CharCliEffectRequest(icon->m_source.buffId);
                return;
            }
            if (icon->m_source.otherAgent && AvValidate(icon->m_source.otherAgent)) {
                AvSetManualTarget(icon->m_source.otherAgent);
                if (GmChatIsInputActive())
                    CharCliAnnounceBuff(icon->m_agent, icon->m_source.buffId);
            }
            return;
        case EGmeffectKind::Mission:
            if (GmChatIsInputActive())
                CharCliSendTarget(4, icon->m_agent);
            return;
        case EGmeffectKind::AgentText:
            if (GmChatIsInputActive())
                CharCliSendTarget(6, icon->m_agent);
            return;
        case EGmeffectKind::Morale:
            if (GmChatIsInputActive())
                CharCliSendTarget(7, icon->m_agent);
            return;
    }
}

// The arrival animation: a floater grows the icon's picture out of a
// larger, faint copy while the image child is hidden. Positions and sizes
// are fractions of the icon.
const EffectKeyScalar GMEFFECT_ARRIVE_OPACITY[] = {{0, 0, 0.0f}, {0.25f, EFFECT_KEY_LINEAR, 1.0f}};
// The single position key keeps the floater at the middle of the icon, 0.5 being half its width
// and height.
const EffectKeyPoint GMEFFECT_ARRIVE_POSITION[] = {{0, 0, 0.5f, 0.5f}};
// The picture starts at twice the icon's size and reaches its own at 0.4, after the opacity is
// already full at 0.25, so the last part of the shrinking is seen at full strength.
const EffectKeyScalar GMEFFECT_ARRIVE_SCALE[] = {{0, 0, 2.0f}, {0.4f, EFFECT_KEY_EASE_OUT, 1.0f}};

// A quad of the icon's picture (the skill's image, else plain white).
HGrModel GmeffectArriveModel(const CGmeffectIcon& icon)
{
    // The function closes its texture handle at the end, so it must own one. The skill's texture
    // belongs to the icon service and is therefore duplicated first; the plain colour texture is
    // made here and needs no duplicate.
    HGrTexture texture = nullptr;
    if (icon.m_kind == EGmeffectKind::Skill) {
        texture = UiIconGetSkillTexture(icon.m_skill);
        if (texture)
            texture = HandleDuplicate(texture);
    }
    if (!texture)
        texture = GrBuildColorTexture(0xffffffff);
    if (!texture)
        return nullptr;
    const unsigned op = GR_TEXOP_BLEND_ALPHA;
    const uint32_t stage = UI_CTL_IMAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, GR_MATERIAL_FLAGS_SCREEN, 9);
    // The texture is closed before the material is checked, so it is released on the failure path
    // too. The material is treated the same way below, and the caller gets a model it has to
    // close, or null.
    HandleClose(texture);
    if (!material)
        return nullptr;
    const float rect[4] = {0, 0, 1, 1}, uvOrigin[2] = {0, 0}, uvSize[2] = {1, 1};
    HGrModel model = Controls::SkillImage::CreateQuadModel(rect, material, uvOrigin, uvSize);
    HandleClose(material);
    return model;
}

// Plays the arrival animation. While a floater is still there a further request is dropped, so
// quick repeats do not stack. If no model can be made the function returns before hiding the
// image, and the icon simply appears without animation.
void GmeffectArrive(CGmeffectIcon* icon)
{
    if (GmeffectChild(*icon, GMEFFECT_CHILD_FLOATER))
        return;
    HGrModel model = GmeffectArriveModel(*icon);
    if (!model)
        return;
    // The image is hidden only for as long as the floater stands in for it.
    // CGmeffectIcon::OnChildNotify shows it again when the floater reports that it is done;
    // without that notice the icon would stay empty.
    FrameShow(GmeffectChild(*icon, GMEFFECT_CHILD_IMAGE), 0);
    EffectFloaterCreateParam create = {model,
                                       {0, 0, 1, 1},
                                       {1, 1},
                                       GMEFFECT_ARRIVE_OPACITY,
                                       unsigned(std::size(GMEFFECT_ARRIVE_OPACITY)),
                                       GMEFFECT_ARRIVE_POSITION,
                                       unsigned(std::size(GMEFFECT_ARRIVE_POSITION)),
                                       GMEFFECT_ARRIVE_SCALE,
                                       unsigned(std::size(GMEFFECT_ARRIVE_SCALE))};
    FrameCreate(icon->m_frameId, GMEFFECT_FLOATER_STYLES, GMEFFECT_CHILD_FLOATER, EffectFloaterProc,
                &create, u"Floater");
    HandleClose(model);
}

// The image child's drawing for the icons with a class image (mission:
// art sheet; status text and morale: single icon files).
int32_t GmeffectArtImageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
        if (rec->invalidLayers & 1) {
            // The image does not know its icon's object: it takes the picture number from its own
            // user data and the kind from its parent's child code. It must therefore stay a direct
            // child of the icon.
            const uint32_t index = FrameGetUserData(hdr->frameId);
            const uint32_t kind = FrameGetCode(FrameGetParent(hdr->frameId));
            if (kind == CTL_EFFECT_MISSION)
                UiCtlDrawArt(hdr->frameId, rec->clientRect, GMEFFECT_MISSION_ART, GrDims{128, 64},
                             GrPos{56 * index, 0}, GrDims{56, 56}, 0, nullptr);
            else if (kind == CTL_EFFECT_MORALE)
                UiCtlDrawArt(hdr->frameId, rec->clientRect, GMEFFECT_MORALE_ICONS[index & 1],
                             GrDims{64, 64}, GrPos{0, 0}, GrDims{56, 56}, 0, nullptr);
            else
                UiCtlDrawArt(hdr->frameId, rec->clientRect, GMEFFECT_STATUS_ICON, GrDims{64, 64},
                             GrPos{0, 0}, GrDims{56, 56}, 0, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Builds the children of an icon and registers its messages by kind. Kind, agent, skill and source
// have to be stored before GmeffectApplyTip is called, since the tooltip is made from them. The
// quadrant is still 0 here; the monitor sends the real one right after creation, which places the
// tooltip again.
void GmeffectIconBuild(uint32_t frame, CGmeffectIcon* icon, const GmeffectIconCreate& create)
{
    icon->m_kind = create.kind;
    icon->m_agent = create.agent;
    FrameSetMouseFlags(frame, GMEFFECT_MOUSE_CLICKS, 0);
    switch (create.kind) {
        case EGmeffectKind::Skill:
        case EGmeffectKind::Upkeep: {
            ASSERT_MSG(create.agent, "agentId");
            const uint32_t skill =
                create.kind == EGmeffectKind::Skill ? create.skill : create.source.skill;
            icon->m_skill = skill;
            icon->m_source = create.source;
            const uint32_t image =
                FrameCreate(frame,
                            create.kind == EGmeffectKind::Skill ? GMEFFECT_IMAGE_STYLES
                                                                : FRAME_STYLE_FILL_PARENT,
                            GMEFFECT_CHILD_IMAGE, GmCtlSkillImageProc, nullptr, u"Image");
            // The icon frame is the one that handles clicks, so the child gives up the mouse and
            // does not stand in the way. The other children made below are treated alike, and a
            // new child covering the icon would need the same.
            FrameSetMouseFlags(image, 0, GMEFFECT_MOUSE_ALL);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
            if (create.kind == EGmeffectKind::Skill) {
                for (uint32_t id : {CHAR_UI_MSG_BUFF_ADDED, CHAR_UI_MSG_BUFF_EXTENDED,
                                    CHAR_UI_MSG_BUFF_REMOVED, PREF_MSG_FLAG_CHANGED})
                    FrameRegisterMessage(frame, id);
            } else {
                // An Upkeep icon only has to learn of the end of its one buff. It shows no level
                // and no countdown, so it keeps no entries and does not listen to the messages
                // about effects on the agent.
                FrameRegisterMessage(frame, CHAR_UI_MSG_BUFF_SOURCE_REMOVED);
                FrameRegisterMessage(frame, PREF_MSG_FLAG_CHANGED);
            }
            GmeffectApplyTip(icon);
            return;
        }
        default:
            break;
    }
    const uint32_t image = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, GMEFFECT_CHILD_IMAGE,
                                       GmeffectArtImageProc, nullptr, u"Image");
    FrameSetMouseFlags(image, 0, GMEFFECT_MOUSE_ALL);
    const uint32_t text =
        FrameCreate(frame, FRAME_STYLE_FILL_PARENT | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER,
                    GMEFFECT_CHILD_TEXT, CtlTextProc, nullptr, u"Text");
    FrameSetMouseFlags(text, 0, GMEFFECT_MOUSE_ALL);
    CtlTextSetColor(text, 0xFFFFFFFF);
    FrameRegisterMessage(frame, PREF_MSG_FLAG_CHANGED);
    switch (create.kind) {
        case EGmeffectKind::Mission: {
            FrameSetTextStyle(text, GMEFFECT_MISSION_TEXT_STYLE);
            const uint32_t counter =
                FrameCreate(frame, FRAME_STYLE_FILL_PARENT | CTLTEXT_STYLE_RIGHT,
                            GMEFFECT_CHILD_COUNTER, CtlTextProc, nullptr, u"Counter");
            FrameSetMouseFlags(counter, 0, GMEFFECT_MOUSE_ALL);
            FrameRegisterMessage(frame, CHAR_UI_MSG_MISSION_COUNTERS);
            FrameRegisterMessage(frame, CHAR_UI_MSG_FACTION);
            // This refresh writes to image, text and counter, so it has to come after all three
            // were created. Morale and status text icons are filled later, by the monitor, because
            // their refresh sends notices that the monitor should get only once the icon is fully
            // set up.
            GmeffectRefreshMission(icon);
            break;
        }
        case EGmeffectKind::AgentText:
            FrameRegisterMessage(frame, CHAR_UI_MSG_AGENT_LINK);
            break;
        default:
            FrameRegisterMessage(frame, CHAR_UI_MSG_MORALE);
            break;
    }
    GmeffectApplyTip(icon);
}

void CGmeffectIcon::OnCreate(void* msg)
{
    // The message holds a pointer to the create record, hence the double indirection.
    const auto* create = *static_cast<const GmeffectIconCreate* const*>(msg);
    GmeffectIconBuild(m_frameId, this, *create);
    KeepFromBase();
}

void CGmeffectIcon::OnFrameTime(void* msg)
{
    GmeffectBlink(this, static_cast<const float*>(msg)[0]);
    KeepFromBase();
}

void CGmeffectIcon::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Destroying the floater here also frees its child code, which is what allows GmeffectArrive
    // to play the animation again when the icon is moved later.
    if (rec->childCode == GMEFFECT_CHILD_FLOATER && rec->notifyId == EFFECT_FLOATER_NOTIFY_DONE) {
        FrameShow(GmeffectChild(*this, GMEFFECT_CHILD_IMAGE), 1);
        FrameDestroy(rec->childId);
        KeepFromBase();
    }
}

void CGmeffectIcon::OnMouseDown(void* msg)
{
    if (msg)
        GmeffectOnClick(this, *static_cast<const FrameMouseRec*>(msg));
}

// The messages listed first need the icon's object and are handled below; the rest go to the bound
// handlers of the class, such as OnCreate and OnFrameTime. A new message has to be added to both
// lists: if it is missing from the first one, the second is not reached for it.
int32_t GmeffectIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GMEFFECT_ICON_MSG_GET_OBJECT:
        case GM_EFFECT_ICON_MSG_ARRIVE:
        case GM_EFFECT_ICON_MSG_QUADRANT:
        case GM_EFFECT_ICON_MSG_ADD_BUFF:
        case PREF_MSG_FLAG_CHANGED:
        case CHAR_UI_MSG_BUFF_ADDED:
        case CHAR_UI_MSG_BUFF_EXTENDED:
        case CHAR_UI_MSG_BUFF_REMOVED:
        case CHAR_UI_MSG_BUFF_SOURCE_REMOVED:
        case CHAR_UI_MSG_MORALE:
        case CHAR_UI_MSG_AGENT_LINK:
        case CHAR_UI_MSG_MISSION_COUNTERS:
        case CHAR_UI_MSG_FACTION:
            break;
        default:
            return UiCtlBoundProc<CGmeffectIcon>(hdr, msg, out);
    }
    CGmeffectIcon* icon = UiCtlInstanceOf<CGmeffectIcon>(hdr);
    switch (hdr->msgId) {
        case GMEFFECT_ICON_MSG_GET_OBJECT:
            *static_cast<CGmeffectIcon**>(out) = icon;
            return 0;
        case GM_EFFECT_ICON_MSG_ARRIVE:
            GmeffectArrive(icon);
            return 0;
        case GM_EFFECT_ICON_MSG_QUADRANT:
            icon->m_quadrant = uint32_t(uintptr_t(msg));
            GmeffectApplyTip(icon);
            return 0;
        case GM_EFFECT_ICON_MSG_ADD_BUFF:
            // Only Skill icons keep entries, so the record is ignored by the other kinds.
            if (icon->m_kind == EGmeffectKind::Skill)
                GmeffectAddEntry(icon, *static_cast<const GmEffectBuffRec*>(msg));
            return 0;
        case PREF_MSG_FLAG_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (rec && rec[0] == GM_EFFECT_PREF_NO_TIPS)
                GmeffectApplyTip(icon);
            return 0;
        }
        case CHAR_UI_MSG_BUFF_ADDED:
        case CHAR_UI_MSG_BUFF_EXTENDED:
        case CHAR_UI_MSG_BUFF_REMOVED:
            if (msg)
                GmeffectSkillOnUi(icon, hdr->msgId, msg);
            return 0;
        case CHAR_UI_MSG_BUFF_SOURCE_REMOVED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The report names the agent and then the buff. Both are compared, and no other
            // message ends an Upkeep icon short of a change of the monitor's agent.
            if (rec && rec[1] == icon->m_source.buffId && rec[0] == icon->m_agent)
                GmeffectNotify(*icon, GM_EFFECT_NOTIFY_REMOVE);
            return 0;
        }
        case CHAR_UI_MSG_MORALE:
            if (msg && *static_cast<const uint32_t*>(msg) == icon->m_agent)
                GmeffectRefreshMorale(icon);
            return 0;
        case CHAR_UI_MSG_AGENT_LINK:
            if (msg && *static_cast<const uint32_t*>(msg) == icon->m_agent)
                GmeffectRefreshAgentText(icon);
            return 0;
        case CHAR_UI_MSG_MISSION_COUNTERS:
        case CHAR_UI_MSG_FACTION:
            GmeffectRefreshMission(icon);
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

CGmeffectIcon* GmeffectIconOf(uint32_t frame)
{
    // A frame id may be zero, stale or belong to another class. The class check has to come before
    // the question, as the answer is read as a pointer to an icon. The public GmEffectIcon
    // functions rely on the null returned here.
    if (frame && FrameIsValid(frame) && FrameHasClass(frame, GmeffectIconProc))
        return FrameAsk<CGmeffectIcon*>(frame, GMEFFECT_ICON_MSG_GET_OBJECT);
    return nullptr;
}

// ---------------------------------------------------------------------------
// The monitor

class CGmEffectMonitor : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnMove(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnSize(void* msg) override;

    uint32_t m_agent = 0;
    // Grows with each icon that is created, arrives or moves, so the icon that changed last has
    // the greatest depth number.
    int32_t m_nextDepth = 0;
    // The upper limit for an icon's edge. Until a size is set it is no limit at all, and the icons
    // take the full length of the monitor's shorter side.
    float m_iconSize = FLT_MAX;
    uint32_t m_quadrant = 0;
};

bool GmeffectUpkeepMode(uint32_t styles)
{
    return styles & GM_EFFECT_STYLE_UPKEEP;
}

// Whether a report about the agent is the monitor's: about its agent (none
// before one is set), and of its kind (upkeeps for an upkeep monitor, the
// other effects for the rest).
bool GmeffectIsOwnReport(const CGmEffectMonitor& m, uint32_t styles, bool upkeep, uint32_t agent)
{
    return GmeffectUpkeepMode(styles) == upkeep && m.m_agent && agent == m.m_agent;
}

// Returns the icons in sibling order, which is the order in which they are laid out. Because it is
// a copy, callers can destroy or reorder the frames while they go through the list.
std::vector<uint32_t> GmeffectIcons(uint32_t monitor)
{
    std::vector<uint32_t> icons;
    for (uint32_t child = FrameGetRelative(monitor, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(monitor, FRAME_REL_NEXT_SIBLING, child)) {
        if (GmeffectIsIconCode(FrameGetCode(child)))
            icons.push_back(child);
    }
    return icons;
}

// Gives an icon its place in the strip. It runs once from GmeffectAddIcon and again on each SORT
// notice. A new icon gets its group and an arrival animation even if it already stands right; a
// known one is left alone unless it has to move.
void GmeffectActivate(CGmEffectMonitor* m, uint32_t icon)
{
    const uint32_t code = FrameGetCode(icon);
    ASSERT_MSG(code, "effectCode");
    uint32_t group = FrameGetUserData(icon);
    const bool wasAssigned = group != GM_EFFECT_GROUP_UNSET;
    if (!wasAssigned) {
        group = GmEffectGetSortGroup(code);
        FrameSetUserData(icon, group);
    }
    // In place while no icon of a greater group stands before it and none
    // of a smaller group after it: icons of one group keep their arrival
    // order. Otherwise it goes before the first icon of a greater group
    // (after those of its own).
    const std::vector<uint32_t> icons = GmeffectIcons(m->m_frameId);
    bool inPlace = true, seen = false;
    uint32_t before = 0;
    for (uint32_t other : icons) {
        if (other == icon) {
            seen = true;
            continue;
        }
        const uint32_t otherGroup = FrameGetUserData(other);
        // Keeps the first icon of a greater group as the place to insert at. If an icon of group 5
        // stands behind icons of groups 4, 5 and 12, the 12 is kept and marks the icon as
        // misplaced, and it then goes between the 5 and the 12.
        if (!before && otherGroup > group)
            before = other;
        if (seen ? otherGroup < group : otherGroup > group)
            inPlace = false;
    }
    if (!inPlace) {
        FrameSetSiblingOrder(icon, 1, before);
        FrameUpdateRect(m->m_frameId);
    } else if (wasAssigned) {
        return;
    }
    FrameSendMessage(icon, GM_EFFECT_ICON_MSG_ARRIVE, nullptr, nullptr);
    FrameSetDepth(icon, m->m_nextDepth++);
}

// Creates an icon and puts it in its place. The caller must have made sure that the code is still
// free, because the code is how the monitor finds an icon again. The create record is only needed
// during the call, so temporaries can be passed.
uint32_t GmeffectAddIcon(CGmEffectMonitor* m, uint32_t styles, uint32_t code,
                         const GmeffectIconCreate& create)
{
    ASSERT_MSG(!FrameGetChild(m->m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
    const uint32_t icon = FrameCreate(
        m->m_frameId,
        (styles & GM_EFFECT_STYLE_ICON_FLAG) ? GMEFFECT_ICON_STYLES_FLAGGED : GMEFFECT_ICON_STYLES,
        code, GmeffectIconProc, const_cast<GmeffectIconCreate*>(&create), u"Effect");
    FrameSetDepth(icon, m->m_nextDepth++);
    FrameSendMessage(icon, GM_EFFECT_ICON_MSG_QUADRANT,
                     reinterpret_cast<void*>(uintptr_t(m->m_quadrant)), nullptr);
    // The group must be marked unset before GmeffectActivate runs, for that is how it recognises a
    // new icon and plays the arrival animation.
    FrameSetUserData(icon, GM_EFFECT_GROUP_UNSET);
    FrameSetSiblingOrder(icon, 1, 0);
    GmeffectActivate(m, icon);
    return icon;
}

void GmeffectAddSkillEffect(CGmEffectMonitor* m, uint32_t styles, const GmEffectBuffRec& rec)
{
    // The mission icon is reported as an effect with a special skill number. It is caught before
    // the range check and keeps no entries, so a repeated report finds the icon there and does
    // nothing.
    if (rec.skill == GM_EFFECT_SKILL_MISSION) {
        if (!FrameGetChild(m->m_frameId, CTL_EFFECT_MISSION))
            GmeffectAddIcon(m, styles, CTL_EFFECT_MISSION,
                            {EGmeffectKind::Mission, m->m_agent, 0, {}});
        return;
    }
    // The record comes from the server.
    if (rec.skill == 0 || rec.skill >= CTL_EFFECT_SKILL_TERM - CTL_EFFECT_SKILL_FIRST) {
        LOG_AT(2, "Effect of skill %u (buff %u) on agent %u has no icon code; dropped", rec.skill,
               rec.buffId, m->m_agent);
        return;
    }
    // The check above keeps skill codes inside their own range. Without it a large skill number
    // from a record would give the code of an upkeep or another kind of icon.
    const uint32_t code = rec.skill + CTL_EFFECT_SKILL_FIRST;
    if (!FrameGetChild(m->m_frameId, code)) {
        const uint32_t icon =
            GmeffectAddIcon(m, styles, code, {EGmeffectKind::Skill, m->m_agent, rec.skill, {}});
        FrameSendMessage(icon, GM_EFFECT_ICON_MSG_ADD_BUFF, const_cast<GmEffectBuffRec*>(&rec),
                         nullptr);
    }
    // Reported even when the icon is already there. The explicit bounds check is needed because an
    // unknown skill has type 0, which would pass the comparison of types.
    if (rec.skill < SKILLS &&
        GmeffectSkillType(rec.skill) != GMEFFECT_SKILL_TYPE_NO_GUIDE)
        HelpGuideNoteSkill(rec.skill);
}

// One icon stands for one maintained buff, with the buffId as part of its code, so two buffs of
// the same skill get two icons. That differs from skill effects, which share an icon per skill.
void GmeffectAddUpkeep(CGmEffectMonitor* m, uint32_t styles, const CharCliBuffSource& buff)
{
    if (buff.buffId == 0 || buff.buffId >= CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST) {
        LOG_AT(2, "Maintained buff %u of agent %u has no icon code; dropped", buff.buffId,
               m->m_agent);
        return;
    }
    const uint32_t code = buff.buffId + CTL_EFFECT_UPKEEP_FIRST;
    if (FrameGetChild(m->m_frameId, code)) {
        LOG_AT(2, "Maintained buff %u of agent %u is shown already", buff.buffId, m->m_agent);
        return;
    }
    GmeffectAddIcon(m, styles, code, {EGmeffectKind::Upkeep, m->m_agent, 0, buff});
}

// Adds the icon only if there is something to show. If it is already present, the icon hears the
// morale message itself and refreshes on its own.
void GmeffectAddMorale(CGmEffectMonitor* m, uint32_t styles)
{
    if (FrameGetChild(m->m_frameId, CTL_EFFECT_MORALE) ||
        GmeffectMorale(m->m_agent) == GMEFFECT_MORALE_NEUTRAL)
        return;
    const uint32_t icon =
        GmeffectAddIcon(m, styles, CTL_EFFECT_MORALE, {EGmeffectKind::Morale, m->m_agent, 0, {}});
    // The icon is filled only now, when it has its group. The SORT notice sent by the refresh then
    // finds it in place and starts no second animation.
    if (CGmeffectIcon* obj = GmeffectIconOf(icon))
        GmeffectRefreshMorale(obj);
}

void GmeffectAddAgentText(CGmEffectMonitor* m, uint32_t styles)
{
    if (FrameGetChild(m->m_frameId, CTL_EFFECT_AGENT_TEXT))
        return;
    const uint32_t icon = GmeffectAddIcon(m, styles, CTL_EFFECT_AGENT_TEXT,
                                          {EGmeffectKind::AgentText, m->m_agent, 0, {}});
    if (CGmeffectIcon* obj = GmeffectIconOf(icon))
        GmeffectRefreshAgentText(obj);
}

// Switches the monitor to another agent, with 0 for none. The old icons are destroyed and new ones
// are made from what the client already knows about the agent; later changes arrive as messages.
// Setting the same agent again changes nothing.
void GmeffectSetAgent(CGmEffectMonitor* m, uint32_t styles, uint32_t agent)
{
    if (agent == m->m_agent)
        return;
    m->m_agent = agent;
    for (uint32_t icon : GmeffectIcons(m->m_frameId))
        FrameDestroy(icon);
    if (!agent)
        return;
    unsigned cursor = 0;
    if (GmeffectUpkeepMode(styles)) {
        while (const CharCliBuffSource* buff = CharCliBuffEnumSources(agent, &cursor))
            GmeffectAddUpkeep(m, styles, *buff);
        // An upkeep monitor shows maintained buffs and nothing else, so it stops before the text,
        // morale and effects. GmeffectIsOwnReport makes the same split for the messages that come
        // later.
        return;
    }
    if (CharCliAgentGetText(agent))
        GmeffectAddAgentText(m, styles);
    GmeffectAddMorale(m, styles);
    while (const CharCliBuffTarget* buff = CharCliBuffEnumTargets(agent, &cursor))
        GmeffectAddSkillEffect(m, styles, GmeffectRecordOf(*buff));
}

// Where the monitor stands in its parent (the HUD's parent covers the
// screen): bit 0 the right half, bit 1 the lower half, bit 2 taller than wide.
uint32_t GmeffectQuadrant(uint32_t frame)
{
    // The test uses the centre of the monitor. In a parent of 1000 by 800, a monitor of 200 by 100
    // at (700, 600) has its centre at (800, 650) and gets 1: right half, upper half, wider than
    // tall. A centre exactly in the middle counts as right and upper.
    FramePoint pos, size, parentSize;
    FrameGetGeometry(frame, &pos, &size, &parentSize, nullptr);
    uint32_t q = 0;
    if (pos.x + size.x / 2 >= parentSize.x / 2)
        q |= 1;
    if (pos.y + size.y / 2 < parentSize.y / 2)
        q |= 2;
    if (size.y > size.x)
        q |= 4;
    return q;
}

void GmeffectUpdateQuadrant(CGmEffectMonitor* m)
{
    const uint32_t q = GmeffectQuadrant(m->m_frameId);
    if (q == m->m_quadrant)
        return;
    m->m_quadrant = q;
    // The icons place their tooltips by the quadrant, and the layout starts from a corner chosen
    // by it, so both are renewed. This is done only on a change, which keeps dragging the monitor
    // about cheap.
    for (uint32_t icon : GmeffectIcons(m->m_frameId))
        FrameSendMessage(icon, GM_EFFECT_ICON_MSG_QUADRANT, reinterpret_cast<void*>(uintptr_t(q)),
                         nullptr);
    FrameUpdateRect(m->m_frameId);
}

float GmeffectEdge(const CGmEffectMonitor& m, float width, float height)
{
    // The edge of a square icon: as large as both sides and the set size allow. The lower bound of
    // 1 keeps the divisions by the edge valid when a side is zero.
    return std::max(1.0f, std::min({width, height, m.m_iconSize}));
}

// Answers how much room the icons need. With room for 300 by 100, an icon size of 50 and 9 icons,
// the shorter side holds 2 icons per line, which gives 5 lines and an answer of 250 by 100.
// Without icons both lengths come out as 0 when more than one line would fit.
void GmeffectMeasure(const CGmEffectMonitor& m, uint32_t styles, FrameMeasureRec* rec)
{
    if (styles & GM_EFFECT_STYLE_KEEP_SIZE) {
        FrameAnswerMeasureAll(rec);
        return;
    }
    const float e = GmeffectEdge(m, rec->maxWidth, rec->maxHeight);
    const unsigned n = unsigned(GmeffectIcons(m.m_frameId).size());
    const bool tall = rec->maxHeight > rec->maxWidth;
    const float shorter = tall ? rec->maxWidth : rec->maxHeight;
    const float longer = tall ? rec->maxHeight : rec->maxWidth;
    const unsigned k = std::max(1u, unsigned(std::floor(shorter / e)));
    const unsigned lines = std::floor(longer / e) > 1 ? (n + k - 1) / k : 1;
    const float across = float(std::min(n, k)) * e, along = float(lines) * e;
    FrameAnswerMeasure(rec, tall ? FramePoint{across, along} : FramePoint{along, across});
}

// Must use the same edge, direction and icons per line as GmeffectMeasure, or the icons would not
// fit the size that was asked for. A size without area is skipped, as there is nothing to place.
void GmeffectLayout(const CGmEffectMonitor& m, FramePoint size)
{
    const float w = size.x, h = size.y;
    if (w <= 0 || h <= 0)
        return;
    const float e = GmeffectEdge(m, w, h);
    const bool tall = h > w;
    const float shorter = tall ? w : h;
    const unsigned k = std::max(1u, unsigned(std::floor(shorter / e)));
    // From the corner nearest the screen's edges (y grows upwards): the
    // right when the monitor stands in the right half, the bottom when in
    // the lower half.
    const bool right = m.m_quadrant & 1, low = m.m_quadrant & 2;
    // With a size of 300 by 100, an edge of 50 and the monitor at the lower right, the first icon
    // goes to (250, 0), the second above it to (250, 50) and the third starts the next line at
    // (200, 0).
    const float x0 = right ? w - e : 0, dx = right ? -e : e;
    const float y0 = low ? 0 : h - e, dy = low ? e : -e;
    unsigned i = 0;
    for (uint32_t icon : GmeffectIcons(m.m_frameId)) {
        const unsigned line = i / k, across = i % k;
        // Lines run along the shorter side, k icons each; the next line is
        // one edge further along the longer side.
        const float x = tall ? x0 + dx * float(across) : x0 + dx * float(line);
        const float y = tall ? y0 + dy * float(line) : y0 + dy * float(across);
        FrameSetRect(icon, FramePoint{x, y}, FramePoint{e, e});
        ++i;
    }
}

} // namespace

uint32_t GmEffectGetSortGroup(uint32_t code)
{
    ASSERT_MSG(code, "effectCode");
    if (code == CTL_EFFECT_MISSION)
        return 0;
    if (code == CTL_EFFECT_MORALE)
        return 1;
    if (code == CTL_EFFECT_AGENT_TEXT)
        return 2;
    // Upkeep codes lie above the skill codes and have to be sorted out first; otherwise the
    // subtraction below would turn them into skill numbers.
    if (code >= CTL_EFFECT_UPKEEP_FIRST)
        return GMEFFECT_GROUP_UPKEEP;
    const uint32_t skill = code - CTL_EFFECT_SKILL_FIRST;
    const uint32_t type = GmeffectSkillType(skill);
    for (const GmeffectTypeGroup& row : GMEFFECT_TYPE_GROUPS) {
        if (row.type == type)
            return row.group;
    }
    // Types from 1 to 29 without a row in the table share the last group. Type 0, which is also
    // what a skill outside the table yields, is logged and leaves the group unset, so
    // GmeffectActivate looks it up again at the next notice.
    if (type >= 1 && type < 30)
        return GMEFFECT_GROUP_OTHER_TYPE;
    LOG_AT(2,
           "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort "
           "group. (Skill: %u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
           type, skill);
    return GM_EFFECT_GROUP_UNSET;
}

void GmEffectGetMissionStatus(bool* missionCanBeCompleted, bool* missionUsesMedals,
                              bool* missionIsComplete)
{
    ASSERT_MSG(missionCanBeCompleted, "missionCanBeCompleted");
    ASSERT_MSG(missionUsesMedals, "missionUsesMedals");
    ASSERT_MSG(missionIsComplete, "missionIsComplete");
    // The mission client keeps no completion lists or medal ranks yet: a
    // mission counts as one that cannot be completed.
    *missionCanBeCompleted = false;
    *missionUsesMedals = false;
    *missionIsComplete = false;
}

// Turns the quadrant bits into two bit masks for the tooltip. The anchor depends on the half of
// the screen alone; the side also depends on the monitor's shape. Quadrant 3 (right, low, wide)
// gives anchor 10 and side 3, while 7, the same place but tall, gives anchor 10 and side 12.
void GmEffectTipPlacement(uint32_t quadrant, uint32_t* anchor, uint32_t* side)
{
    const bool right = quadrant & 1, low = quadrant & 2, tall = quadrant & 4;
    *anchor = (right ? 2u : 4u) | (low ? 8u : 1u);
    *side = tall ? ((right ? 4u : 2u) | (low ? 8u : 1u)) : ((right ? 2u : 4u) | (low ? 1u : 8u));
}

void CGmEffectMonitor::OnCreate(void* /*msg*/)
{
    // A monitor listens to all four messages whatever its style and picks out its own in
    // GmEffectProc. Only additions matter here, since changes and removals are heard by the icons
    // and come back as notices from the child.
    for (uint32_t id : {CHAR_UI_MSG_AGENT_LINK, CHAR_UI_MSG_MORALE, CHAR_UI_MSG_BUFF_ADDED,
                        CHAR_UI_MSG_BUFF_SOURCE_ADDED})
        FrameRegisterMessage(m_frameId, id);
    KeepFromBase();
}

void CGmEffectMonitor::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Notices from children that are not icons are left to the base handling.
    if (!GmeffectIsIconCode(rec->childCode))
        return;
    if (rec->notifyId == GM_EFFECT_NOTIFY_SORT)
        GmeffectActivate(this, rec->childId);
    else if (rec->notifyId == GM_EFFECT_NOTIFY_REMOVE)
        FrameDestroy(rec->childId);
    KeepFromBase();
}

void CGmEffectMonitor::OnMove(void* /*msg*/)
{
    GmeffectUpdateQuadrant(this);
}

void CGmEffectMonitor::OnMeasure(void* msg)
{
    GmeffectMeasure(*this, FrameTestStyles(m_frameId, 0xFFFFFFFF),
                    static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

void CGmEffectMonitor::OnSize(void* msg)
{
    // The quadrant comes first because the layout below starts from the corner it names. A resize
    // can change it too, through the centre or through the proportions.
    GmeffectUpdateQuadrant(this);
    GmeffectLayout(*this, FrameRectChangedSize(msg));
    KeepFromBase();
}

// Works like GmeffectIconProc: messages that need the monitor's object are listed in both
// switches, the others go to the bound handlers of the class.
int32_t GmEffectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    const uint32_t styles = hdr->styles;
    switch (hdr->msgId) {
        case GM_EFFECT_MSG_SET_AGENT:
        case GM_EFFECT_MSG_SET_ICON_SIZE:
        case CHAR_UI_MSG_AGENT_LINK:
        case CHAR_UI_MSG_MORALE:
        case CHAR_UI_MSG_BUFF_ADDED:
        case CHAR_UI_MSG_BUFF_SOURCE_ADDED:
            break;
        default:
            return UiCtlBoundProc<CGmEffectMonitor>(hdr, msg, out);
    }
    CGmEffectMonitor* m = UiCtlInstanceOf<CGmEffectMonitor>(hdr);
    switch (hdr->msgId) {
        case GM_EFFECT_MSG_SET_AGENT:
            GmeffectSetAgent(m, styles, uint32_t(uintptr_t(msg)));
            return 0;
        case GM_EFFECT_MSG_SET_ICON_SIZE:
            // Without a size the old one is kept, but the monitor is still measured and drawn
            // again.
            if (msg)
                m->m_iconSize = *static_cast<const float*>(msg);
            FrameUpdateRect(frameId);
            FrameInvalidate(frameId);
            return 0;
        case CHAR_UI_MSG_AGENT_LINK:
            if (msg && GmeffectIsOwnReport(*m, styles, false, *static_cast<const uint32_t*>(msg)))
                GmeffectAddAgentText(m, styles);
            return 0;
        case CHAR_UI_MSG_MORALE:
            if (msg && GmeffectIsOwnReport(*m, styles, false, *static_cast<const uint32_t*>(msg)))
                GmeffectAddMorale(m, styles);
            return 0;
        case CHAR_UI_MSG_BUFF_ADDED: {
            const auto* rec = static_cast<const uintptr_t*>(msg);
            const auto* target = rec ? reinterpret_cast<const CharCliBuffTarget*>(rec[1]) : nullptr;
            if (target && GmeffectIsOwnReport(*m, styles, false, uint32_t(rec[0])))
                GmeffectAddSkillEffect(m, styles, GmeffectRecordOf(*target));
            // Reached as well when the buff belongs to another agent or the monitor shows upkeeps;
            // such reports are dropped without a log entry, because each monitor hears the reports
            // about every agent.
            return 0;
        }
        case CHAR_UI_MSG_BUFF_SOURCE_ADDED: {
            const auto* rec = static_cast<const uintptr_t*>(msg);
            const auto* source = rec ? reinterpret_cast<const CharCliBuffSource*>(rec[1]) : nullptr;
            if (source && GmeffectIsOwnReport(*m, styles, true, uint32_t(rec[0])))
                GmeffectAddUpkeep(m, styles, *source);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

const GmEffectCountdown* GmEffectIconGetCountdown(uint32_t icon)
{
    const CGmeffectIcon* obj = GmeffectIconOf(icon);
    // The pointer leads into the icon's own object, so it is valid only as long as the icon exists
    // and should not be kept across messages. Icons of other kinds have no countdown and yield
    // null.
    return obj && obj->m_kind == EGmeffectKind::Skill ? &obj->m_countdown : nullptr;
}

uint32_t GmEffectIconGetLevel(uint32_t icon)
{
    const CGmeffectIcon* obj = GmeffectIconOf(icon);
    return obj ? obj->m_level : 0;
}

unsigned GmEffectIconGetEntryCount(uint32_t icon)
{
    const CGmeffectIcon* obj = GmeffectIconOf(icon);
    return obj ? unsigned(obj->m_entries.size()) : 0;
}

void GmEffectSetClock(GmEffectClock clock)
{
    // Passing null goes back to the real timer. Countdowns already running are not affected, as
    // they no longer ask the clock.
    s_clock = clock;
}
