// The game view frame: creation, the HUD, hide reasons, per-agent children,
// the per-frame order of the game's services and the view's input basics.
#include "game/ui/game/view/gmview.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlrandom.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtinput.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avchar.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctchatedit.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constkey.h"
#include "game/download/dnapi.h"
#include "game/guild/guildclihall.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclock.h"
#include "game/mission/missionconfig.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/agenttext.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/missions/gmmissionprogress.h"
#include "game/ui/game/missions/gmmissionstatus.h"
#include "game/ui/game/hud/gmperf.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/observe/obselect.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/hud/gmlevel.h"
#include "game/ui/game/missions/gmmatch.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/hud/gmblurb.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/view/gmcinematic.h"
#include "game/ui/game/hud/gmdamage.h"
#include "game/ui/game/hud/gmeffect.h"
#include "game/ui/game/dev/gmdev.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/party/party.h"
#include "game/ui/uigame.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uitext.h"

#include <cmath>

// Runs the game view frame: GmViewProc takes the frame's messages and passes them to the camera,
// walking, agent view, HUD and key code. Creation resets the shared state in s_gmView, builds the
// HUD children, places them by a form and the saved window preferences, and then registers
// messages and keys. Time messages advance walking and agents, while update messages fetch the
// camera and hand it on. Visibility of directly mapped controls goes through a mask of hide
// reasons kept per control code, so that independent reasons can overlap. Destruction shuts the
// services down and clears the stored view id last.
GmViewState s_gmView;

namespace {

// Preference flags the view reads.
const unsigned GMVIEW_PREF_SKILL_TEXT = 17;
const unsigned GMVIEW_PREF_FULL_DETAIL = 82; // every character at full resolution
const unsigned GMVIEW_PREF_SELECT_A = 57;
const unsigned GMVIEW_PREF_SELECT_B = 58;
const unsigned GMVIEW_PREF_NAME_LABELS = 59;
const unsigned GMVIEW_PREF_DOUBLE_CLICK_ACTIONS = 21;
const unsigned GMVIEW_PREF_INVERT_Y = 22;
const unsigned GMVIEW_PREF_CLICK_WALK = 23;
const unsigned GMVIEW_PREF_DIRECTOR_CAMERA = 24;
const unsigned GMVIEW_PREF_DOUBLE_TAP = 66;
const unsigned GMVIEW_PREF_GAMEPAD = 93;

const uint32_t GMVIEW_MAP_FLAG_AGENTS_TO_MAP = 0x20000;
// Agents whose name label shows: the usual few, or every kind on challenge
// maps that ask for it.
const uint32_t GMVIEW_LABEL_MASK = 0x404;
const uint32_t GMVIEW_LABEL_MASK_CHALLENGE = 0xa00249f;
// Both challenge masks contain the two bits of the usual 0x404; the played one adds bit 0x2000000
// to the observed one.
const uint32_t GMVIEW_LABEL_MASK_CHALLENGE_OBSERVED = 0x800249f;
// Two bits in one constant: a map with either of them set takes no party markers.
const uint32_t GMVIEW_MAP_FLAG_NO_MARKERS = 0x80010;
const uint32_t GMVIEW_MAP_TYPE_NO_HELP = 14;
const uint32_t GMVIEW_AGENT_MASK_PLAYERS = 0x2000100;
const uint32_t GMVIEW_AGENT_MASK_OBSERVED = 0x100;
// Size of the id array GmViewCreate keeps on the stack, 1024 ids of 4 bytes, or 4 KB.
const unsigned GMVIEW_AGENTS_MAX = 1024;
const uint32_t GMVIEW_MARKER_COLOR_LINKED = 0xffffffff;
const uint32_t GMVIEW_MARKER_COLOR_OTHER = 0xff00ffff;
const int32_t GMVIEW_FLOATING_DEPTH = -7;
const int32_t GMVIEW_CINEMATIC_DEPTH = 5;
const uint32_t GMVIEW_CINEMATIC_STYLES_PENDING =
    GM_CINEMATIC_STYLE_OPENING | FRAME_STYLE_FILL_PARENT;
const uint32_t GMVIEW_CINEMATIC_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t GMVIEW_LEAVE_SOUND = 265626;
// Default for the "MsgQueueFlushMs" mission property, which GmviewOnUpdate looks up at each
// update.
const int32_t GMVIEW_FLUSH_MS = 16;
const uint32_t GMVIEW_TIMER_ERROR_FADE = 0;
const uint32_t GMVIEW_TIMER_WORLD_MAP = 1;
const float GMVIEW_ERROR_FADE_SECONDS = 1.5f;
const uint32_t GMVIEW_ERROR_FADE_FLAGS = 1;
const float GMVIEW_WHEEL_STEP = 120;

// The heroes' notices at map entry.
const int32_t GMVIEW_CHANNEL_NPC = 11;
const uint32_t GMVIEW_TEXT_TRADE = 1094; // the trade button
const uint32_t GMVIEW_TEXT_HERO_POINTS = 56362;
const uint32_t GMVIEW_TEXT_HERO_NO_SKILLS = 56560;
const uint32_t GMVIEW_TEXT_HERO_NO_WEAPON = 56561;
const uint32_t GMVIEW_TEXT_HERO_CHALLENGE = 82876;
const uint32_t GMVIEW_TEXT_HERO_CHALLENGE_ARG = 82779;
// The guild hall's texts a town prints on entry, in the order printed.
const struct
{
    uint32_t kind;
    uint32_t text;
} GMVIEW_HALL_TEXTS[] = {{2, 32923}, {0, 32921}, {1, 32922}};
const uint32_t GMVIEW_KEY_HERO_PANEL = 143;
const uint32_t GMVIEW_KEY_INVENTORY = 139;
const uint32_t GMVIEW_HERO_CHALLENGE = 16;
const unsigned GMVIEW_HERO_SKILL_SLOTS = 8;
// The limit itself is still quiet: 9 unspent points give no notice, 10 may give one.
const unsigned GMVIEW_HERO_POINTS_QUIET = 9;

// Codes the two blanket hide reasons cover.
const uint32_t GMVIEW_CINEMATIC_FIRST = 10, GMVIEW_CINEMATIC_LAST = 133;
// Both ranges include their ends. The world map's is the narrower one, so codes 10, 132 and 133
// are hidden for a cinematic but stay up under the world map.
const uint32_t GMVIEW_WORLD_MAP_FIRST = 11, GMVIEW_WORLD_MAP_LAST = 131;

// One row of the HUD tables, turned into a child frame by GmviewCreateChild. A title of 0 means
// that no title is set.
struct GmviewHudChild
{
    uint32_t code;
    const char16_t* name;
    // Handed to GmBarsCreateHudChild or to the control's own procedure; the empty fallback frame
    // does not receive them.
    uint32_t styles; // the owner's control styles
    uint32_t title;  // coded text id
    int32_t depth;   // 0: none given
};

// Children of every map, in creation order (observer ones first).
const GmviewHudChild GMVIEW_HUD_OBSERVER[] = {
    {GM_CONTROL_OBSERVE_AUTO, u"ObserveAuto", 0, 743, 0},
    {GM_CONTROL_OBSERVED_PARTIES, u"ObservedPartiesHud", 0, 744, -3},
};
// Created after the observer or the play children. The district window has no row here, because
// GmviewCreateHud adds it right after the download status when the map calls for it.
const GmviewHudChild GMVIEW_HUD_COMMON[] = {
    {GM_CONTROL_BLURB, u"Blurb", 0, 733, 0},
    {GM_CONTROL_CHAT, u"Chat", 0, 845, 0},
    {GM_CONTROL_DAMAGE_MONITOR, u"DamageMonitor", 0, 51742, 1},
    {GM_CONTROL_DOWNLOAD_STATUS, u"DnStat", 0, 57883, 0},
    // 0x800: a frame bit frame.h does not name; nothing reads it.
    {GM_CONTROL_CLOCK, u"StClock", 0x800, 78872, 9},
    {GM_CONTROL_MISSION_STATUS, u"MissionStatus", 0, 59866, 4},
    {GM_CONTROL_NOTIFY_TEXT, u"NotifyText", 0, 51771, 0},
    {GM_CONTROL_SKILL_MONITOR, u"SkillMonitor", 0, 746, 1},
    {GM_CONTROL_START_MENU_BAR, u"StartMenuBar", FRAME_STYLE_POPUP_ROOT, 749, 7},
    {GM_CONTROL_TARGET, u"Target", 0, 750, 0},
};
// 0x2000: a class bit of the district window to come; its stand-in reads none.
const GmviewHudChild GMVIEW_HUD_DISTRICT = {GM_CONTROL_DISTRICT, u"District", 0x2000, 736, 0};
const GmviewHudChild GMVIEW_HUD_PERF = {GM_CONTROL_PERF, u"Perf", 0, 0, 8};
// Children of played maps.
const GmviewHudChild GMVIEW_HUD_PLAY[] = {
    {GM_CONTROL_NPC_DIALOGUE_1, u"NpcDialogue1", 0, 731, 0},
    {GM_CONTROL_NPC_DIALOGUE_2, u"NpcDialogue2", 0, 732, 0},
    {GM_CONTROL_BUNDLE, u"Bundle", 0, 734, 2},
    {GM_CONTROL_COMPASS, u"Compass", 0, 735, -1},
    {GM_CONTROL_EFFECTS, u"Effects", GM_EFFECT_STYLE_KEEP_SIZE, 737, -2},
    {GM_CONTROL_HINT, u"Hint", 0, 741, 0},
    {GM_CONTROL_LEVEL_PROGRESS, u"LevelProgress", 0, 739, 0},
    {GM_CONTROL_MISSION_PROGRESS, u"MissionProgress", 0, 742, 0},
    {GM_CONTROL_SKILL_BAR, u"SkillBar",
     SKILL_BAR_STYLE_BORDER | SKILL_SLOT_STYLE_ACTIVATE | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON, 745,
     0},
    {GM_CONTROL_SKILL_WARMUP, u"SkillWarmup", 0, 747, 1},
    {GM_CONTROL_SKILL_UPKEEP, u"SkillUpkeep", GM_EFFECT_STYLE_UPKEEP | GM_EFFECT_STYLE_KEEP_SIZE,
     748, 0},
    {GM_CONTROL_STAT_ENERGY, u"StatEnergy",
     AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_HUD_GEOMETRY, 738,
     1},
    {GM_CONTROL_STAT_HEALTH, u"StatHealth",
     AGENT_STATUS_STYLE_HUD | AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HUD_GEOMETRY, 740,
     1},
    {GM_CONTROL_BTN_TRADE, u"BtnTrade", UI_CTL_BTN_STYLE_BACKGROUND, 39368, 0},
};
// Kept out of the play table because GmviewCreatePlayHud leaves it out on PvP game maps.
const GmviewHudChild GMVIEW_HUD_WEAPON_BAR = {GM_CONTROL_WEAPON_BAR, u"WeaponBar", 0, 752, 0};

// The form that places the HUD (1024 x 768 design, y from the top).
const uint32_t GMVIEW_L = FRAME_FORM_LEFT, GMVIEW_R = FRAME_FORM_RIGHT, GMVIEW_T = FRAME_FORM_TOP,
               GMVIEW_B = FRAME_FORM_BOTTOM;
// Each row gives a control code, x, y, width, height and the edges it is tied to. The compass at x
// 864 and 152 wide ends at 1016, 8 short of the right edge it is tied to. The skill bar at 262 and
// 500 wide ends at 762, which leaves 262 on both sides, and so it names no side edge.
const FrameFormControl GMVIEW_FORM[] = {
    {GM_CONTROL_DOWNLOAD_STATUS, 8, 8, 200, 20, GMVIEW_L | GMVIEW_T, 0, 0},
    {GM_CONTROL_DISTRICT, 8, 32, 200, 20, GMVIEW_L | GMVIEW_T, 0, 0},
    {GM_CONTROL_SKILL_MONITOR, 8, 180, 200, 80, GMVIEW_L | GMVIEW_T, 0, 0},
    {GM_CONTROL_DAMAGE_MONITOR, 8, 270, 200, 100, GMVIEW_L | GMVIEW_T, 0, 0},
    {GM_CONTROL_CHAT, 8, 520, 360, 180, GMVIEW_L | GMVIEW_B, 0, 0},
    {GM_CONTROL_START_MENU_BAR, 0, 740, 300, 28, GMVIEW_L | GMVIEW_B, 0, 0},
    {GM_CONTROL_TARGET, 362, 8, 300, 36, GMVIEW_T, 0, 0},
    {GM_CONTROL_EFFECTS, 362, 48, 300, 28, GMVIEW_T, 0, 0},
    {GM_CONTROL_BLURB, 312, 80, 400, 40, GMVIEW_T, 0, 0},
    {GM_CONTROL_MISSION_PROGRESS, 412, 124, 200, 20, GMVIEW_T, 0, 0},
    {GM_CONTROL_NOTIFY_TEXT, 312, 150, 400, 40, GMVIEW_T, 0, 0},
    {GM_CONTROL_CLOCK, 904, 8, 112, 20, GMVIEW_R | GMVIEW_T, 0, 0},
    {GM_CONTROL_COMPASS, 864, 32, 152, 152, GMVIEW_R | GMVIEW_T, 0, 0},
    {GM_CONTROL_MISSION_STATUS, 816, 190, 200, 80, GMVIEW_R | GMVIEW_T, 0, 0},
    {GM_CONTROL_OBSERVE_AUTO, 816, 280, 200, 24, GMVIEW_R | GMVIEW_T, 0, 0},
    {GM_CONTROL_OBSERVED_PARTIES, 456, 310, 560, 240, GMVIEW_R | GMVIEW_T, 0, 0},
    {GM_CONTROL_NPC_DIALOGUE_1, 716, 300, 300, 80, GMVIEW_R, 0, 0},
    {GM_CONTROL_NPC_DIALOGUE_2, 716, 390, 300, 80, GMVIEW_R, 0, 0},
    {GM_CONTROL_HINT, 716, 480, 300, 60, GMVIEW_R, 0, 0},
    {GM_CONTROL_BTN_TRADE, 916, 620, 100, 24, GMVIEW_R | GMVIEW_B, 0, 0},
    {GM_CONTROL_BUNDLE, 792, 650, 100, 40, GMVIEW_B, 0, 0},
    {GM_CONTROL_WEAPON_BAR, 204, 650, 56, 50, GMVIEW_B, 0, 0},
    {GM_CONTROL_SKILL_UPKEEP, 262, 592, 500, 24, GMVIEW_B, 0, 0},
    {GM_CONTROL_SKILL_WARMUP, 412, 620, 200, 24, GMVIEW_B, 0, 0},
    {GM_CONTROL_SKILL_BAR, 262, 650, 500, 50, GMVIEW_B, 0, 0},
    {GM_CONTROL_STAT_ENERGY, 262, 704, 248, 16, GMVIEW_B, 0, 0},
    {GM_CONTROL_STAT_HEALTH, 514, 704, 248, 16, GMVIEW_B, 0, 0},
    {GM_CONTROL_LEVEL_PROGRESS, 262, 724, 500, 10, GMVIEW_B, 0, 0},
    {GM_CONTROL_PERF, 8, 380, 200, 100, GMVIEW_L, 0, 0},
    // The book window at its book's own size, in the middle.
    {GM_CONTROL_BOOK, 512, 384, 0, 0, 0, 0, 0},
};
const GrDims GMVIEW_FORM_SIZE = {1024, 768};

// The HUD customisation lists.
const uint32_t GMVIEW_CUSTOMIZE_PLAYED_CODES[GM_VIEW_CUSTOMIZE_PLAYED] = {
    11, 12, 13, 14,  15,  76,  77,  75,  79,  84,  85,  92,  93,
    94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
// The code, always-shown and preference tables are parallel and must be edited together. Index 10,
// for example, is control 85, always shown, saved in window preference 15; the other two
// always-shown rows are index 0 (control 11) and index 20 (control 110).
const uint8_t GMVIEW_CUSTOMIZE_PLAYED_ALWAYS[GM_VIEW_CUSTOMIZE_PLAYED] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
const uint32_t GMVIEW_CUSTOMIZE_PLAYED_PREFS[GM_VIEW_CUSTOMIZE_PLAYED] = {
    3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1, 2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
const uint32_t GMVIEW_CUSTOMIZE_OBSERVER_CODES[GM_VIEW_CUSTOMIZE_OBSERVER] = {12,  14,  85,  86, 88,
                                                                              102, 104, 110, 111};
// Index 7, control 110, is the one row that an observer cannot switch off. Control 85 is always
// shown in play but follows its saved setting here.
const uint8_t GMVIEW_CUSTOMIZE_OBSERVER_ALWAYS[GM_VIEW_CUSTOMIZE_OBSERVER] = {0, 0, 0, 0, 0,
                                                                              0, 0, 1, 0};
// No number here occurs in the played list, so a control found in both modes keeps two separate
// placements: control 12 uses preference 4 in play and 5 when observing.
const uint32_t GMVIEW_CUSTOMIZE_OBSERVER_PREFS[GM_VIEW_CUSTOMIZE_OBSERVER] = {5,  9,  16, 18, 19,
                                                                              22, 25, 27, 32};

bool GmviewFlag(unsigned pref)
{
    return PrefGetFlag(pref) != 0;
}

// The HUD children whose modules have landed, with their create parameters.
FrameProc GmviewHudProc(uint32_t code, void** createParam)
{
    *createParam = nullptr;
    // The create parameter stays null except for the trade button, whose parameter is its coded
    // caption.
    switch (code) {
        case GM_CONTROL_CHAT:
            return ChatProc;
        case GM_CONTROL_COMPASS:
            return CompassProc;
        case GM_CONTROL_OBSERVE_AUTO:
            return ObserveAutoProc;
        case GM_CONTROL_OBSERVED_PARTIES:
            return ObservedPartiesHudProc;
        case GM_CONTROL_HINT:
        case GM_CONTROL_NPC_DIALOGUE_1:
        case GM_CONTROL_NPC_DIALOGUE_2:
        case GM_CONTROL_BLURB:
        case GM_CONTROL_NOTIFY_TEXT:
            return UiFrameQueueProc; // priority 0
        case GM_CONTROL_LEVEL_PROGRESS:
            return LevelProgressProc;
        case GM_CONTROL_SKILL_BAR:
            return SkillBarProc;
        case GM_CONTROL_WEAPON_BAR:
            return WeaponBarProc;
        case GM_CONTROL_BUNDLE:
            return BundleProc;
        case GM_CONTROL_DAMAGE_MONITOR:
            return DamageMonitorProc;
        case GM_CONTROL_MISSION_PROGRESS:
            return MissionProgressProc;
        case GM_CONTROL_MISSION_STATUS:
            return UiPlacementContainerProc;
        case GM_CONTROL_PERF:
            return PerfProc;
        case GM_CONTROL_BTN_TRADE:
            *createParam = const_cast<char16_t*>(TextEncodeId(GMVIEW_TEXT_TRADE));
            return UiCtlBtnProc;
        // Null makes GmviewCreateChild put an empty frame under the code, so the control still
        // gets its title and depth and can be found by its code.
        default:
            return nullptr;
    }
}

// Tries three sources in turn: GmBarsCreateHudChild, then the procedure from GmviewHudProc, then
// an empty screen frame. The steps after that apply to whichever source answered, and each tests
// the frame first because creation can yield 0.
void GmviewCreateChild(uint32_t view, const GmviewHudChild& child)
{
    // The HUD's windows come with their modules; until then each stands in
    // as an empty frame with its name, placed by the view's form.
    uint32_t frame = GmBarsCreateHudChild(view, child.code, child.styles, child.name);
    if (!frame) {
        void* createParam = nullptr;
        const FrameProc proc = GmviewHudProc(child.code, &createParam);
        frame = proc ? FrameCreate(view, child.styles, child.code, proc, createParam, child.name)
                     : UiScreenCreate(view, 0, child.code, child.name, nullptr);
    }
    // The blurb queue holds its one entry from the start.
    if (frame && child.code == GM_CONTROL_BLURB)
        UiFrameQueueEnqueue(frame, 0, 0, BlurbEntryProc, nullptr);
    // The mission status container holds its content from the start.
    if (frame && child.code == GM_CONTROL_MISSION_STATUS)
        UiPlacementContainerAddItem(frame, FRAME_STYLE_FILL_PARENT, 0, MissionStatusProc, nullptr);
    if (frame && child.title)
        FrameSetTitle(frame, TextEncodeId(child.title));
    if (frame && child.depth)
        FrameSetDepth(frame, child.depth);
}

void GmviewCreatePlayHud(uint32_t view)
{
    // The row is copied by value because the skill bar's styles may be changed for this map; the
    // table itself has to stay as it is for later views.
    for (GmviewHudChild child : GMVIEW_HUD_PLAY) {
        // The skill bar opens the deck builder only in an outpost.
        if (child.code == GM_CONTROL_SKILL_BAR && MissionCliGetMap() != MISSION_MAP_OUTPOST)
            child.styles = SKILL_BAR_STYLE_BORDER | SKILL_SLOT_STYLE_ACTIVATE;
        GmviewCreateChild(view, child);
    }
    // The agent id travels in the pointer argument itself, not as an address, so the receiver must
    // convert it back and must not dereference it.
    if (const uint32_t bar = FrameGetChild(view, GM_CONTROL_SKILL_BAR))
        FrameSendMessage(bar, SKILL_BAR_MSG_SET_AGENT,
                         reinterpret_cast<void*>(uintptr_t(CharCliAgentGetControlled())), nullptr);
    // A PvP game map gets no weapon bar; outposts and other game maps do.
    if (!(MissionCliGetMap() == MISSION_MAP_GAME && MissionCliIsMapPvp()))
        GmviewCreateChild(view, GMVIEW_HUD_WEAPON_BAR);
    // The third argument is "shown", so 0 hides the trade button. It stays hidden until the
    // SHOW_TYPE_STATE reason is taken back and no other reason is set.
    GmViewSetChildHidden(view, GM_CONTROL_BTN_TRADE, 0, SHOW_TYPE_STATE);
}

void GmviewCreateStartMenuIcons(uint32_t view)
{
    // Counts down from 16 to 0. The test reads the value before the decrement, so the unsigned
    // counter does not wrap inside the loop body. Items that already have an icon frame are
    // skipped, which allows repeated calls.
    for (uint32_t item = 17; item-- > 0;) {
        if (StartMenuItemIsShown(item) && StartMenuHasIcon(item) &&
            !FrameGetChild(view, GM_CONTROL_START_MENU_ICON_FIRST + item))
            StartMenuCreateIcon(view, item);
    }
}

// Creates the mode's own children first, then the common ones, then the optional performance
// window, and the start menu icons last.
void GmviewCreateHud(uint32_t view)
{
    const bool observer = MissionCliIsObserver();
    if (observer) {
        for (const GmviewHudChild& child : GMVIEW_HUD_OBSERVER)
            GmviewCreateChild(view, child);
    } else {
        GmviewCreatePlayHud(view);
    }
    for (const GmviewHudChild& child : GMVIEW_HUD_COMMON) {
        GmviewCreateChild(view, child);
        // The district window comes directly after the download status, and just in an outpost
        // whose district number is above 0.
        if (child.code == GM_CONTROL_DOWNLOAD_STATUS && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
            MissionCliGetDistrict() > 0)
            GmviewCreateChild(view, GMVIEW_HUD_DISTRICT);
    }
    if (ParamGetFlag(PARAM_FLAG_PERF))
        GmviewCreateChild(view, GMVIEW_HUD_PERF);
    GmviewCreateStartMenuIcons(view);
}

// Party markers need an outpost whose region type is not 1, whose map type is neither 13 nor 19,
// and which has neither of the no-marker flag bits. GmViewCreate asks this before listing agents,
// and GmViewAddAgent asks it again for its other callers.
bool GmviewMapTakesMarkers()
{
    const uint32_t type = MissionCliGetMapType();
    return MissionCliGetMapRegionType() != 1 && MissionCliGetMap() == MISSION_MAP_OUTPOST &&
           type != 19 && type != 13 && !(MissionCliGetMapFlags() & GMVIEW_MAP_FLAG_NO_MARKERS);
}

void GmviewResetState(uint32_t view)
{
    (void)view;
    // Must come before anything is stored in s_gmView. It clears the flags, the hide masks and the
    // camera, so a value set earlier would be lost.
    MemZero(&s_gmView, sizeof(s_gmView));
    // Set back by one full notice interval, so that the interval counts as over from the moment
    // the view opens.
    s_gmView.lastTradeNotice = TimeGetMs() - GM_TRADE_NOTICE_MS;
    AvSelectSetModeA(GmviewFlag(GMVIEW_PREF_SELECT_A));
    AvSelectSetModeB(GmviewFlag(GMVIEW_PREF_SELECT_B));
    AvSetSkillTextPref(GmviewFlag(GMVIEW_PREF_SKILL_TEXT));
    AvCharSetFullDetail(GmviewFlag(GMVIEW_PREF_FULL_DETAIL));
    GmViewApplyLabelMask();
    // A hidden interface keeps the new map's floating texts and effects
    // quiet until it shows again.
    if (!FrameIsInterfaceShown())
        AvSuspend();
    UiIconInitialize();

    const bool observer = MissionCliIsObserver();
    // The reset first: it would forget the agent set before it.
    GmCamReset();
    GmCamSetAgent(CharCliAgentGetControlled());
    GmCamSetMode(GMCAM_MODE_OBSERVE, observer);
    // The director mode needs both an observer and the preference; a player who has the preference
    // on still gets the mode switched off.
    GmCamSetMode(GMCAM_MODE_DIRECTOR, observer && GmviewFlag(GMVIEW_PREF_DIRECTOR_CAMERA));
    GmCamSetMode(GMCAM_MODE_OUTPOST, MissionCliGetMap() == MISSION_MAP_OUTPOST);
    // Walking ends what the last map left before it takes the new player.
    GmWalkEnd();
    if (!observer)
        GmWalkBegin(MissionCliGetPlayerId());
    GmCamSetInvertY(GmviewFlag(GMVIEW_PREF_INVERT_Y));
    SkillListContextRefresh();
    GmWalkSetDoubleTap(GmviewFlag(GMVIEW_PREF_DOUBLE_TAP));
    // The flag is the preference turned round. State is zero after the reset, which means click
    // walking is allowed, so a bit is set just when the preference is off. The double-click flag
    // below works the same way.
    if (!GmviewFlag(GMVIEW_PREF_CLICK_WALK))
        s_gmView.flags |= GM_VIEW_FLAG_NO_CLICK_WALK;
    if (!GmviewFlag(GMVIEW_PREF_DOUBLE_CLICK_ACTIONS))
        s_gmView.flags |= GM_VIEW_FLAG_NO_DOUBLE_CLICK_ACTION;
    if (MissionCliGetMap() == MISSION_MAP_GAME &&
        (MissionCliGetMapFlags() & GMVIEW_MAP_FLAG_AGENTS_TO_MAP))
        s_gmView.flags |= GM_VIEW_FLAG_AGENTS_TO_MAP;
}

// The name of the key bound to the key action, or the action's own name
// when no key is bound.
const char16_t* GmviewKeyName(uint32_t action)
{
    unsigned index = 0;
    uint32_t key = 0;
    return ConstKeyGetName(FrameEnumKeyRemap(action, &index, &key) ? key : action);
}

// Adds a chat line built from a coded text id. The key name goes in as coded text, not as literal
// characters, so callers pass what GmviewKeyName returns.
void GmviewChat(int32_t channel, uint32_t text, const char16_t* keyName)
{
    ChatLogAdd(TextEncode(text, TEXT_PARAM_CODED_1, keyName, TEXT_PARAM_END), channel);
}

// Heroes on a game map with an empty skill bar or without a weapon are
// pointed at the panels that fix it.
void GmviewNoteHeroGear(const CharCliHeroActive& hero)
{
    bool anySkill = false;
    // Looks at slots 7 down to 0 and stops at the first one that holds a skill, since a single
    // skill is enough to keep the notice away.
    for (unsigned slot = GMVIEW_HERO_SKILL_SLOTS; slot-- > 0 && !anySkill;) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKey(hero.agent, slot, &skill, &copy);
        anySkill = skill != 0;
    }
    if (!anySkill)
        GmviewChat(CHAT_COMM_TYPE_NOTICE, GMVIEW_TEXT_HERO_NO_SKILLS,
                   GmviewKeyName(GMVIEW_KEY_HERO_PANEL));
    bool visible = false;
    // Equipment slot 0 decides whether the hero counts as armed. The call needs the visible
    // argument, but its value is not used.
    if (!ItemCliGetEquipped(hero.inventory, 0, &visible))
        GmviewChat(CHAT_COMM_TYPE_NOTICE, GMVIEW_TEXT_HERO_NO_WEAPON,
                   GmviewKeyName(GMVIEW_KEY_INVENTORY));
}

void GmviewNoteHeroes(uint32_t view)
{
    unsigned cursor = 0;
    // The cursor starts at 0 and is carried by the enumerator from call to call; null ends the
    // list. Unspent points and the challenge note are looked at on any map, the gear on game maps
    // alone.
    while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor)) {
        GmViewNoteHeroAttributes(view, hero->hero, hero->agent);
        if (MissionCliGetMap() == MISSION_MAP_GAME)
            GmviewNoteHeroGear(*hero);
        GmViewNoteHeroChallenge(hero->hero);
    }
}

void GmviewNoteGuildHall()
{
    // Prints in table order, so kind 2 comes first, then 0, then 1. A kind without text prints
    // nothing.
    for (const auto& hall : GMVIEW_HALL_TEXTS)
        if (const char16_t* text = GuildCliGetHallInfo(hall.kind))
            ChatLogAdd(TextEncode(hall.text, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END),
                       CHAT_COMM_TYPE_NOTICE);
}

// Builds the view in a fixed order: state, party markers, HUD children, form, saved placement,
// messages and keys, cinematic child, and last the chat notices and saved dialogs. Later steps
// look up frames or flags that earlier ones made. A null create parameter counts as no connect
// flags.
void GmViewCreate(uint32_t view, const uint32_t* createParam)
{
    const uint32_t connectFlags = createParam ? *createParam : 0;
    const uint32_t mapId = MissionCliGetMapId();
    const uint32_t mapKind = MissionCliGetMap();
    const uint32_t mapType = MissionCliGetMapType();
    ChatEditActivate();
    FrameSetStateFlag4000(view, 0);

    GmviewResetState(view);
    // Stored after the reset, which would otherwise wipe it.
    s_gmView.viewFrame = view;
    ASSERT_MSG(!FrameGetChild(view, CONTROL_PARTY_MAIN),
               "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");

    if (GmviewMapTakesMarkers()) {
        uint32_t agents[GMVIEW_AGENTS_MAX];
        const uint32_t mask =
            MissionCliIsObserver() ? GMVIEW_AGENT_MASK_OBSERVED : GMVIEW_AGENT_MASK_PLAYERS;
        const unsigned count = AvEnumAgents(mask, agents, GMVIEW_AGENTS_MAX);
        // The second bound keeps the loop inside the array even if the count returned is larger
        // than its capacity.
        for (unsigned i = 0; i < count && i < GMVIEW_AGENTS_MAX; ++i) {
            // The agent is turned into its player id here, and GmViewAddAgent finds the agent
            // again from the player. That way markers made at creation follow the same rules as
            // those added later.
            if (AvValidate(agents[i]))
                GmViewAddAgent(view, AvCharGetPlayerId(agents[i]));
        }
    }

    GmviewCreateHud(view);

    FrameDefineForm(view, u"GmView", GMVIEW_FORM_SIZE, sizeof(GMVIEW_FORM) / sizeof(GMVIEW_FORM[0]),
                    GMVIEW_FORM);
    GmViewCustomizeList list;
    GmViewGetCustomizeList(view, &list);
    // Has to follow both the HUD and the form. A control without a frame is skipped, and one
    // without saved anchoring keeps the place the form gave it.
    for (unsigned i = 0; i < list.codeCount; ++i)
        GmViewApplyCustomize(view, i);

    if (GmviewFlag(GMVIEW_PREF_GAMEPAD))
        FrameSetGamepadFlags(view, 2, 0);
    GmViewRegisterMessages(view);
    GmViewBindKeys(view);
    FrameSetMouseFlags(view, 47, 0);

    uint32_t cinematicStyles = GMVIEW_CINEMATIC_STYLES;
    if (mapType == MISSION_MAP_TYPE_GUILD_HALL)
        s_gmView.flags |= GM_VIEW_FLAG_LABEL_AFTER_GUILD;
    // With a cinematic to come, the controls are hidden under the cinematic reason, and neither
    // the match overlay nor the map name is put up here. Without one, the overlay is created at
    // once.
    if (connectFlags & GM_VIEW_CREATE_CINEMATIC) {
        s_gmView.flags |= GM_VIEW_FLAG_CINEMATIC_PENDING | GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        GmViewHideAllChildren(view, SHOW_TYPE_CINEMATIC, 0);
        cinematicStyles = GMVIEW_CINEMATIC_STYLES_PENDING;
    } else {
        s_gmView.flags &= ~GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        GmViewCreateMatchOverlay(view);
    }
    if (GmviewFlag(GM_VIEW_PREF_TARGET_MARKERS_A))
        s_gmView.flags |= GM_VIEW_FLAG_TARGET_MARKERS_A;
    if (GmviewFlag(GM_VIEW_PREF_TARGET_MARKERS_B))
        s_gmView.flags |= GM_VIEW_FLAG_TARGET_MARKERS_B;

    // After the view's own messages: the view hides the labels when a
    // cinematic starts, before the effects show theirs.
    if (const uint32_t cinematic = FrameCreate(view, cinematicStyles, GM_CONTROL_CINEMATIC,
                                               CinematicEffectsProc, nullptr, u"CinematicEffects"))
        FrameSetDepth(cinematic, GMVIEW_CINEMATIC_DEPTH);
    // Either flag holds the map name back: a pending cinematic or a guild hall map.
    if (!(s_gmView.flags & (GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC | GM_VIEW_FLAG_LABEL_AFTER_GUILD)))
        GmLabelShowMapName(view);
    if (mapKind == MISSION_MAP_OUTPOST)
        GmviewNoteGuildHall();
    GmviewNoteHeroes(view);
    if (mapType != GMVIEW_MAP_TYPE_NO_HELP)
        HelpGuideNoteMission(mapId, mapKind);
    AgentTextInit();
    // Comes last, so reopened dialogs find the HUD, the key bindings and the message registrations
    // in place.
    DialogReopenSaved(view);
}

// Takes down what creation set up. The leaving message is broadcast after the services are closed
// but while viewFrame still holds the id, so its receivers can still read the view's frame but
// should not count on those services.
void GmviewDestroy(uint32_t view)
{
    (void)view;
    // An observer leaves without the sound.
    if (!MissionCliIsObserver())
        GmViewPlaySound(GMVIEW_LEAVE_SOUND);
    ChatEditDeactivate();
    GmViewReleaseRender();
    GmWalkEnd();
    GmCamReset();
    AgentTextDestroy();
    UiIconDestroy();
    UiGameLeavingRec leaving{0, 0};
    FrameBroadcastMessage(UI_MSG_GAME_LEAVING, &leaving, nullptr);
    s_gmView.size = {0, 0};
    s_gmView.viewFrame = 0;
}

// msg: {smoothed seconds, raw seconds}.
void GmviewOnTime(const float* seconds)
{
    // Walking is updated before the agents, so AvUpdate runs after this step's walking input has
    // been applied. Walking, agents and select pressure use the smoothed time, mission progress
    // the raw time.
    if (!MissionCliIsObserver())
        GmWalkUpdate(seconds[0]);
    AvUpdate(seconds[0]);
    MissionCliAdvanceProgress(seconds[1]);
    // Drains by 1 per second and stops at 0: 0.5 after a step of 0.2 s is 0.3, and 0.1 after the
    // same step is 0.
    s_gmView.selectPressure = std::max(0.0f, s_gmView.selectPressure - seconds[0]);
}

// True when the eye and the target differ in at least one coordinate, which means there is a
// direction to look in. It does not compare with an earlier frame. After a reset both are zero, so
// the result is false until a camera has been stored.
bool GmviewCameraMoved()
{
    return s_gmView.eye[0] != s_gmView.target[0] || s_gmView.eye[1] != s_gmView.target[1] ||
           s_gmView.eye[2] != s_gmView.target[2];
}

// Runs the per-update services in order. The camera is fetched before the frustum check and before
// AvSetCamera, so both work with this update's eye and target and not the previous ones.
void GmviewOnUpdate(uint32_t view, const FrameUpdateRec& rec)
{
    if (DownloadIsEnabled())
        DownloadPump();
    // The cache takes whole milliseconds, so the seconds are scaled and rounded to the nearest:
    // 0.0166 s becomes 17.
    TextCacheUpdate(uint32_t(std::lround(rec.smoothed * 1000)));
    GcApiSetFlushDelay(unsigned(MissionCliPropGet("MsgQueueFlushMs", GMVIEW_FLUSH_MS)));
    // Without a view of its own this frame the camera's last one stands.
    if (!GmCamUpdate(rec.smoothed, s_gmView.eye, s_gmView.target, &s_gmView.fov))
        GmCamGetView(s_gmView.eye, s_gmView.target, &s_gmView.fov);
    // A field of view of 0, or an eye that sits on its target, gives no usable frustum, so the
    // check is left out.
    if (GmviewCameraMoved() && s_gmView.fov != 0)
        GmViewCheckFrustum(view, s_gmView.eye, s_gmView.target, s_gmView.fov);
    AvSetCamera(AvPoint3{s_gmView.eye[0], s_gmView.eye[1], s_gmView.eye[2]},
                AvPoint3{s_gmView.target[0], s_gmView.target[1], s_gmView.target[2]});
    AgentTextAvoidUpdate();
    PersonUpdate(rec.smoothed);
    // The caller may leave stepResult null. When given, it must have room for two 32-bit words: a
    // fresh random number and a zero.
    if (uint32_t* seed = static_cast<uint32_t*>(rec.stepResult)) {
        seed[0] = RandGet();
        seed[1] = 0;
    }
}

void GmviewOnRectChanged(uint32_t view, FramePoint size)
{
    // This copy is what GmViewGetSize returns; GmviewDestroy sets it back to 0 x 0.
    s_gmView.size = {size.x, size.y};
    FrameSetForm(view, PrefGetFlag(PREF_FLAG_WINDOWED) ? u"GmView-Windowed" : u"GmView-FullScreen");
}

bool GmviewWorldMapOpen()
{
    return (s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_OPEN) != 0;
}

// Decides whether a button press may start turning the camera. An open world map or a running
// cinematic rules it out. Otherwise button 1 qualifies while the right bit of the button state is
// clear, and button 2 while the middle bit is clear.
bool GmviewTurnsCamera(const FrameMouseRec& rec)
{
    if (GmviewWorldMapOpen() || AvIsCinematic())
        return false;
    return (rec.button == 1 && !(rec.buttonState & FRAME_MOUSE_RIGHT)) ||
           (rec.button == 2 && !(rec.buttonState & FRAME_MOUSE_MIDDLE));
}

} // namespace

// Turns a range and an offset into a child code. A range spans 0x01000000 codes, so the largest
// offset is 0xffffff, and the lower comparison also catches a sum that wraps past 32 bits.
uint32_t GmViewMakeCode(uint32_t rangeBegin, uint32_t n)
{
    const uint32_t code = rangeBegin + n;
    ASSERT_MSG(code >= rangeBegin && code < rangeBegin + 0x01000000,
               "code >= rangeBegin && code < rangeBegin + 0x01000000");
    return code;
}

// Sets or clears one reason for hiding a control; a nonzero "shown" clears it. The control is
// visible while no reason is left: with reasons 0 and 2 set the mask is 5, and clearing reason 0
// leaves 4, so it stays hidden. Returns 1 if the child exists and 0 if not, but the mask is
// updated in both cases.
uint32_t GmViewSetChildHidden(uint32_t view, uint32_t controlCode, uint32_t shown,
                              uint32_t showType)
{
    ASSERT_MSG(controlCode < CONTROL_DIRECTLY_MAPPED_TERM,
               "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERT_MSG(showType < SHOW_TYPES, "showType < SHOW_TYPES");
    // One bit per reason in a byte, so SHOW_TYPES must not grow beyond 8 without widening the
    // mask.
    uint8_t& hide = s_gmView.hideMask[controlCode];
    if (shown)
        hide &= uint8_t(~(1u << showType));
    else
        hide |= uint8_t(1u << showType);
    const uint32_t child = FrameGetChild(view, controlCode);
    if (!child)
        return 0;
    FrameShow(child, hide == 0);
    return 1;
}

// Applies one reason to a whole range of control codes. As in GmViewSetChildHidden, a "shown" of 0
// hides and any other value takes the reason back.
void GmViewHideAllChildren(uint32_t view, uint32_t showType, uint32_t shown)
{
    uint32_t first, last;
    // Just the cinematic and the world map have a range. Another reason is a fatal error, since
    // first and last would have no value.
    switch (showType) {
        case SHOW_TYPE_CINEMATIC:
            first = GMVIEW_CINEMATIC_FIRST;
            last = GMVIEW_CINEMATIC_LAST;
            break;
        case SHOW_TYPE_WORLD_MAP:
            first = GMVIEW_WORLD_MAP_FIRST;
            last = GMVIEW_WORLD_MAP_LAST;
            break;
            DEFAULT_FATAL(showType);
            return;
    }
    // Codes without a frame are visited too, so their masks carry the reason even though there is
    // nothing to hide yet.
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetChildHidden(view, code, shown, showType);
    // For an observer, several children may carry the spawned party code, so the siblings are
    // walked instead of asking for one child. They have no mask handling of their own here and
    // follow the main party window, whose mask the loop above may just have changed.
    if (MissionCliIsObserver()) {
        const bool partyShown = s_gmView.hideMask[CONTROL_PARTY_MAIN] == 0;
        for (uint32_t child = FrameGetRelative(view, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(view, FRAME_REL_NEXT_SIBLING, child)) {
            if (FrameGetCode(child) == CONTROL_PARTY_SPAWNED)
                FrameShow(child, partyShown);
        }
    }
}

uint32_t GmViewDestroyChild(uint32_t view, uint32_t code)
{
    const uint32_t child = FrameGetChild(view, code);
    if (!child)
        return 0;
    FrameDestroy(child);
    return 1;
}

// Removes all children with the code, one per pass. The loop ends when the lookup finds none, so
// it relies on a destroyed frame no longer being found.
void GmViewRemoveChildren(uint32_t view, uint32_t code)
{
    while (GmViewDestroyChild(view, code)) {
    }
}

// Renews the party marker of one player, and can be called again for the same player. The old
// marker goes before the remaining checks, so a player who no longer qualifies is left without
// one.
void GmViewAddAgent(uint32_t view, uint32_t playerId)
{
    if (!GmviewMapTakesMarkers())
        return;
    const uint32_t agent = CharCliPlayerGetAgent(playerId);
    // The agent id becomes the offset within the marker range, so it has to be below the limit
    // before a code is made from it.
    if (agent >= GM_AGENT_ID_LIMIT) {
        LOG_AT(2, "Player %u: agent id %u is out of range; no party marker", playerId, agent);
        return;
    }
    const uint32_t code = GmViewMakeCode(GM_RANGE_PARTY_MARKER, agent);
    GmViewRemoveChildren(view, code);
    const CharCliClassRec* linked = CharCliPlayerGetRecord(playerId);
    // No marker for a missing or invalid agent, for a player without a record, for a record whose
    // first word is not this player's id, or for the local player.
    if (!agent || !AvValidate(agent) || !linked || linked->word[0] != playerId ||
        playerId == MissionCliGetPlayerId())
        return;
    const uint32_t link = linked->word[1];
    // The record lives on this function's stack and its address is passed on as the create
    // parameter, so that address must not be used after this function returns. A link value of 1
    // picks white, 0xffffffff; other values pick 0xff00ffff.
    AgentTextMarkerRec rec{playerId, link,
                           link == 1 ? GMVIEW_MARKER_COLOR_LINKED : GMVIEW_MARKER_COLOR_OTHER};
    const uint32_t marker =
        FrameCreate(view, FRAME_STYLE_PARENT_QUEUE, code, AtPartyProc, &rec, nullptr);
    if (marker)
        FrameSetDepth(marker, GMVIEW_FLOATING_DEPTH);
}

void GmViewShowMonologue(uint32_t view, const GmViewMonologueRec& rec)
{
    if (rec.agent >= GM_AGENT_ID_LIMIT) {
        LOG_AT(2, "A speech bubble for agent id %u (out of range) was dropped", rec.agent);
        return;
    }
    const uint32_t code = GmViewMakeCode(GM_RANGE_MONOLOGUE, rec.agent);
    // The code is made from the agent id, so an agent has one bubble at a time and a new line
    // replaces the one still showing.
    GmViewDestroyChild(view, code);
    const uint32_t bubble =
        FrameCreate(view, 0, code, AtMonologProc, const_cast<GmViewMonologueRec*>(&rec), nullptr);
    if (bubble)
        FrameSetDepth(bubble, GMVIEW_FLOATING_DEPTH);
}

// Describes which controls can be customised in the current mode. The pointers lead to constant
// tables with codeCount entries each, so the caller neither frees nor changes them.
void GmViewGetCustomizeList(uint32_t view, GmViewCustomizeList* out)
{
    ASSERT_MSG(out, "create");
    const bool observer = MissionCliIsObserver();
    out->viewFrame = view;
    out->codeCount = observer ? GM_VIEW_CUSTOMIZE_OBSERVER : GM_VIEW_CUSTOMIZE_PLAYED;
    out->codes = observer ? GMVIEW_CUSTOMIZE_OBSERVER_CODES : GMVIEW_CUSTOMIZE_PLAYED_CODES;
    out->alwaysShown = observer ? GMVIEW_CUSTOMIZE_OBSERVER_ALWAYS : GMVIEW_CUSTOMIZE_PLAYED_ALWAYS;
    out->windowPrefs = observer ? GMVIEW_CUSTOMIZE_OBSERVER_PREFS : GMVIEW_CUSTOMIZE_PLAYED_PREFS;
    out->term = CONTROL_DIRECTLY_MAPPED_TERM + 1;
}

// Applies the saved placement and visibility of one control. The index is a position in the
// current mode's list, not a control code. If the control has no frame, nothing is done and its
// hide mask stays as it was.
void GmViewApplyCustomize(uint32_t view, unsigned index)
{
    GmViewCustomizeList list;
    GmViewGetCustomizeList(view, &list);
    ASSERT_MSG(index < list.codeCount, "customizeIndex < create.codeCount");
    const uint32_t code = list.codes[index];
    if (!FrameGetChild(view, code))
        return;
    PrefWindow window;
    PrefGetWindow(list.windowPrefs[index], &window);
    // Saved anchoring bits 1..5 as placement flags.
    static const uint32_t s_placement[5] = {FRAME_PLACE_FORM, FRAME_PLACE_LEFT, FRAME_PLACE_TOP,
                                            FRAME_PLACE_RIGHT, FRAME_PLACE_BOTTOM};
    // The saved fields go in as first, fourth, third, second, which is not their numbered order;
    // swapping them would exchange the offsets of different edges.
    FramePosition position{0, window.first, window.fourth, window.third, window.second};
    // 2u << bit runs through 2, 4, 8, 16 and 32. Saved flags of 6 therefore give FRAME_PLACE_FORM
    // and FRAME_PLACE_LEFT.
    for (unsigned bit = 0; bit < 5; ++bit) {
        if (window.flags & (2u << bit))
            position.flags |= s_placement[bit];
    }
    // A record without any anchoring leaves the form's place.
    if (position.flags)
        FrameSetPosition(FrameGetChild(view, code), position);
    // An always-shown row overrides the saved choice. This touches the customise reason alone, so
    // a control hidden for another reason stays hidden.
    GmViewSetChildHidden(view, code, list.alwaysShown[index] || (window.flags & PREF_WINDOW_SHOWN),
                         SHOW_TYPE_CUSTOMIZE);
}

void GmViewPlaySound(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    SndPlay(name, SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE);
}

void GmViewApplyLabelMask()
{
    // The wider label masks need all three: a game map, the challenge flag and the player's
    // preference. If one is missing, the usual mask is set, so calling this again also undoes the
    // wide one.
    const bool challenge = MissionCliGetMap() == MISSION_MAP_GAME &&
                           (MissionCliGetMapFlags() & MISSION_FLAG_40000) &&
                           GmviewFlag(GMVIEW_PREF_NAME_LABELS);
    AvSetFilterB(!challenge               ? GMVIEW_LABEL_MASK
                 : MissionCliIsObserver() ? GMVIEW_LABEL_MASK_CHALLENGE_OBSERVED
                                          : GMVIEW_LABEL_MASK_CHALLENGE);
}

// May be called more than once for a view. ScoreBoxesCreate runs on each call, while the flag lets
// GmMatchCreate run once until the state is reset.
void GmViewCreateMatchOverlay(uint32_t view)
{
    ScoreBoxesCreate(view);
    if (s_gmView.flags & GM_VIEW_FLAG_MATCH_OVERLAY)
        return;
    GmMatchCreate(view);
    s_gmView.flags |= GM_VIEW_FLAG_MATCH_OVERLAY;
}

void GmViewNoteHeroChallenge(uint32_t hero)
{
    if (hero == GMVIEW_HERO_CHALLENGE && (MissionCliGetMapFlags() & MISSION_FLAG_40000))
        ChatLogAdd(TextEncode(GMVIEW_TEXT_HERO_CHALLENGE, TEXT_PARAM_CODED_1,
                              TextEncodeId(GMVIEW_TEXT_HERO_CHALLENGE_ARG), TEXT_PARAM_END),
                   CHAT_COMM_TYPE_NOTICE);
}

void GmViewNoteHeroAttributes(uint32_t view, uint32_t hero, uint32_t agent)
{
    (void)view;
    const uint32_t points = CharCliAttribGetPointsAvail(agent);
    const uint32_t level = CharCliAgentGetLevel(agent);
    // Silent up to 9 points, and also while half the level, rounded down, covers the points. At
    // level 20 the half is 10, so 10 points stay quiet and 11 are reported.
    if (points <= GMVIEW_HERO_POINTS_QUIET || level / 2 >= points)
        return;
    const char16_t* advice =
        TextEncode(GMVIEW_TEXT_HERO_POINTS, TEXT_PARAM_NUMBER_1, points, TEXT_PARAM_CODED_1,
                   GmviewKeyName(GMVIEW_KEY_HERO_PANEL), TEXT_PARAM_END);
    // The hero table's own name as literal text, else the agent's coded one.
    const CharCliHeroData* data = CharCliHeroGetById(hero);
    const char16_t* line = nullptr;
    if (data && data->name[0]) {
        line = TextEncode(UI_TEXT_CHAT_LINE, TEXT_PARAM_LITERAL_1, data->name, TEXT_PARAM_CODED_2,
                          advice, TEXT_PARAM_END);
    } else {
        const char16_t* name = CharCliAgentGetName(agent);
        // A missing name or one that is not valid coded text is replaced, because it is about to
        // be inserted as a coded parameter.
        if (!name || !TextValidateCoded(name))
            name = TextEncodeId(UI_TEXT_NONE);
        line = TextEncode(UI_TEXT_CHAT_LINE, TEXT_PARAM_CODED_1, name, TEXT_PARAM_CODED_2, advice,
                          TEXT_PARAM_END);
    }
    ChatLogAdd(line, GMVIEW_CHANNEL_NPC);
}

GmViewSize GmViewGetSize()
{
    return s_gmView.size;
}

// Tests a single reason, so false does not mean that the control is visible. Values out of range
// give false here, while GmViewSetChildHidden asserts on them.
bool GmViewIsHiddenFor(uint32_t controlCode, uint32_t showType)
{
    return controlCode < CONTROL_DIRECTLY_MAPPED_TERM && showType < SHOW_TYPES &&
           (s_gmView.hideMask[controlCode] & (1u << showType));
}

// The view's message procedure. Most messages are answered here with 0, while creation,
// destruction and size changes are handled first and then passed to the base procedure as well.
int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t view = hdr->frameId;
    // Runs ahead of each message with the camera stored by the last update, so that the handlers
    // below work with a frustum checked against it.
    if (view && GmviewCameraMoved() && s_gmView.fov != 0)
        GmViewCheckFrustum(view, s_gmView.eye, s_gmView.target, s_gmView.fov);
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // The view draws the world itself, in its place among the frames.
            return FrameAnswerBase(msg, FrameDefProc, FRAME_STYLE_OWN_PROJECTION);
        case FRAME_MSG_CREATE:
            GmViewCreate(view, FrameCreateParam<uint32_t>(msg));
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            return 0; // the world is drawn in the view's own layer
        case FRAME_MSG_DESTROY:
            GmviewDestroy(view);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // The position, button state and flags are only stored here, for other parts of the
            // view to read from s_gmView.
            s_gmView.cursor[0] = rec->x;
            s_gmView.cursor[1] = rec->y;
            s_gmView.flags |= GM_VIEW_FLAG_CURSOR_MOVED;
            s_gmView.mouseButtons = rec->buttonState;
            if (rec->over)
                s_gmView.flags |= GM_VIEW_FLAG_CURSOR_INSIDE;
            else
                s_gmView.flags &= ~GM_VIEW_FLAG_CURSOR_INSIDE;
            // A plain mouse move ends the dragging state.
            s_gmView.flags &= ~GM_VIEW_FLAG_DRAGGING;
            if (!MissionCliIsObserver())
                GmWalkMouseMove(rec->x, rec->y);
            return 0;
        }
        case FRAME_MSG_MOUSE_DELTA: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const float delta[2] = {rec->x, rec->y};
            // Relative movement goes to the camera alone; the stored cursor position is left as it
            // is.
            GmCamOnMouseMove(rec->buttonState, delta);
            return 0;
        }
        case FRAME_MSG_BUTTON_UP: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            const bool observer = MissionCliIsObserver();
            s_gmView.mouseButtons = rec->buttonState;
            // Button 0 belongs to walking, which an observer does not have. Letting go of button 1
            // or 2 ends the camera's capture mode for players and observers alike.
            if (rec->button == 0 && !observer)
                GmWalkMouseButton(*rec);
            else if (rec->button == 1 || rec->button == 2)
                GmCamSetMode(GMCAM_MODE_CAPTURE, 0);
            if (!observer)
                GmWalkMouseUpdate(rec->buttonState, 0);
            return 0;
        }
        case FRAME_MSG_WHEEL: {
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // For this message the button field holds the wheel travel. 240 / 120 gives 2 steps
            // and -120 gives -1; the cast cuts toward zero, so a travel of 60 does not zoom.
            if (!GmviewWorldMapOpen() && !AvIsCinematic())
                GmCamZoom(int(float(rec->button) / GMVIEW_WHEEL_STEP));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED:
            GmviewOnRectChanged(view, FrameRectChangedSize(msg));
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_TIMER: {
            const uint32_t timer = static_cast<const FrameTimerRec*>(msg)->timerId;
            if (timer == GMVIEW_TIMER_WORLD_MAP) {
                GmViewOnWorldMapOpened(view);
            } else if (timer == GMVIEW_TIMER_ERROR_FADE) {
                // The error line may be gone by the time the timer fires, so it is looked up again
                // instead of being remembered.
                if (const uint32_t line = FrameGetChild(view, GM_CONTROL_ERROR_TEXT))
                    FrameFadeOpacity(line, 1, 0, GMVIEW_ERROR_FADE_SECONDS,
                                     GMVIEW_ERROR_FADE_FLAGS);
            }
            return 0;
        }
        case FRAME_MSG_GAMEPAD_FIRST + 1: {
            // {pad, left x, left y, right x, right y, triggers}: the left
            // stick walks, the right one turns the camera.
            const auto* axes = static_cast<const EventPadAxesData*>(msg);
            if (axes) {
                // Each call gets a pointer into the array and reads its stick from there: index 2
                // for the right stick, index 0 for the left. The triggers are not used.
                GmCamSetStickRate(&axes->axes[2]);
                GmWalkSetAnalog(&axes->axes[0]);
            }
            return 0;
        }
        case FRAME_MSG_TIME:
            if (msg)
                GmviewOnTime(static_cast<const float*>(msg));
            return 0;
        case FRAME_MSG_UPDATE:
            if (msg)
                GmviewOnUpdate(view, *static_cast<const FrameUpdateRec*>(msg));
            return 0;
        case FRAME_MSG_RENDER:
            // Without a message body the elapsed time counts as 0 and the view is still rendered.
            GmViewRender(view, msg ? *static_cast<const float*>(msg) : 0);
            return 0;
        case FRAME_MSG_CACHE_LAYER:
            GmViewPostRender(view);
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const auto& rec = *static_cast<const FrameKeyRec*>(msg);
            // Developer commands get the key first, and the normal action runs just when they
            // decline it. Key releases are offered in the same order, so a press and its release
            // can be taken by the same side.
            if (!GmViewDevCommand(view, rec.key, rec.modifiers))
                GmViewOnKeyAction(view, rec);
            return 0;
        }
        case FRAME_MSG_KEY_UP: {
            const auto& rec = *static_cast<const FrameKeyRec*>(msg);
            if (!GmViewDevKeyRelease(view, rec.key))
                GmViewOnKeyRelease(view, rec);
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const auto& rec = *static_cast<const FrameMouseRec*>(msg);
            // The click is handled before the camera test, so a click that opens the world map
            // also keeps the camera from being captured. The button is then asked for again, since
            // it may have been released in the meantime.
            GmViewOnClick(view, rec);
            // The right or the middle button alone turns the camera: the
            // view holds the cursor and takes its relative movement until
            // the button goes up.
            if (GmviewTurnsCamera(rec) && EventIsButtonDown(rec.button))
                EventCaptureMouse(rec.button);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER:
            GmViewOnDragQuery(view, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_DROP:
            GmViewOnDrop(view, *static_cast<const FrameDragRec*>(msg));
            return 0;
        case FRAME_MSG_NOTIFY:
            GmViewOnNotify(view, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_KEY_REMAP:
            DialogRefreshTexts(view);
            return 0;
        case FRAME_MSG_TEXT_DECODED:
            GmViewOnChallengeNameDecoded(view, static_cast<const FrameTextDecodedRec*>(msg));
            return 0;
        default:
            // A message in the UI range ends here just when GmViewOnUiMessage reports it as
            // handled; otherwise it goes on to the base procedure like any unknown message.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST &&
                GmViewOnUiMessage(view, hdr->msgId, msg, out))
                return 0;
            return FrameCallBaseProc(hdr, msg, out);
    }
}
