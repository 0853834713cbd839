// Developer commands of the game view.
#include "game/ui/game/dev/gmdev.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/map/locations/locations.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/uiskillsvc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Handles the game-master key commands of the game view. GmViewRegisterDevKeys claims the keys
// below as hotkeys, GmViewDevCommand turns a press into its action, and GmViewDevKeyRelease ends
// the one command that lasts only while its key is down. A new command therefore needs both an
// entry in this list and a case in the switch. The preset and the model switch are kept in file
// statics, while the marker index, the cursor and the toggle flags live in s_gmView, shared with
// the rest of the view.
const uint32_t GMDEV_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
// The quick toggle swaps its key between these two registrations, and each unregister call passes
// the flags that the matching register call used.
const uint32_t GMDEV_HOTKEY_FLAGS = 41, GMDEV_HOTKEY_FLAGS_HELD = 5;
const int32_t GMDEV_PRESETS = 9;
const uint32_t GMDEV_SOUND_STYLES = FRAME_STYLE_POPUP_ROOT;
const uint32_t GMDEV_MAP_PREF = 0;
// The developer windows' places: from the view's top-left corner.
const float GMDEV_MARGIN = 24, GMDEV_WINDOW_WIDTH = 404;
const float GMDEV_SOUND_X = 100, GMDEV_SOUND_HEIGHT = 720;

// Runs from -1, normal, through 0 to GMDEV_PRESETS - 1.
int32_t s_gmdevPreset = -1;
bool s_gmdevModelSwitches;

// The child frame itself is the open state: if one exists under the code it is destroyed,
// otherwise it is created, so no flag can get out of step.
void GmdevToggleDialog(uint32_t view, uint32_t code)
{
    if (const uint32_t open = FrameGetChild(view, code)) {
        FrameDestroy(open);
        return;
    }
    const bool sound = code == GM_DEV_CHILD_SOUND;
    const uint32_t dialog =
        FrameCreate(view, sound ? GMDEV_SOUND_STYLES : 0, code,
                    sound ? DlgDevSoundProc : DlgDevTextProc, nullptr,
                    sound ? u"DlgDevSound" : u"DlgDevText");
    if (!dialog)
        return;
    if (!sound) {
        // The text style window takes its place from the view's dialog form.
        DialogApplyForm(view);
        return;
    }
    // Below the view's top edge, no taller than the view leaves room for.
    FramePoint viewSize;
    FrameGetGeometry(view, nullptr, &viewSize, nullptr, nullptr);
    // A view 1000 high keeps the full 720, one 600 high gives 600 - 48 = 552, and below 72 the
    // outer max holds the height at 24 so it cannot turn negative.
    const float height =
        std::max(std::min(GMDEV_SOUND_HEIGHT, viewSize.y - 2 * GMDEV_MARGIN), GMDEV_MARGIN);
    // y grows upwards from the view's bottom edge. With a height of 720 in a view 1000 high, y is
    // 256 and the window's top edge lies at 976, one margin below the view's.
    FrameSetRect(dialog, FramePoint{GMDEV_SOUND_X, viewSize.y - GMDEV_MARGIN - height},
                 FramePoint{GMDEV_WINDOW_WIDTH, height});
}

// Ten presses make a full round: -1 steps to 0, on up to 8, and the next press goes back to -1 and
// broadcasts an intensity of 0.
void GmdevStepPreset()
{
    ++s_gmdevPreset;
    GmMsgScreenEffectRec rec{0, 1};
    if (s_gmdevPreset >= GMDEV_PRESETS) {
        s_gmdevPreset = -1;
        rec.intensity = 0; // normal post-processing
    } else {
        rec.kind = uint32_t(s_gmdevPreset);
    }
    FrameBroadcastMessage(GM_MSG_SCREEN_EFFECT, &rec, nullptr);
}

const float GMDEV_PROBE_LENGTH = 25000;

// The prop under the cursor: the ray from the near to the far plane, as far
// as the terrain lets it reach.
void GmdevProbeProp(float x, float y)
{
    GrVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, x, y, false);
    GrTransformUnproject(&farPoint, x, y, true);
    CVec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    unsigned prop = 0;
    bool hit = false;
    // A zero length would divide by zero below, and without a current map there is nothing to
    // query; both cases end as no hit.
    if (length > 0 && MapGetCurrent()) {
        dir = {dir.x / length, dir.y / length, dir.z / length};
        const CVec3 start = {nearPoint.x, nearPoint.y, nearPoint.z};
        // Both queries take the range by address, so the terrain has to be asked first for its
        // result to bound the prop search.
        float range = GMDEV_PROBE_LENGTH;
        if (MapHasTerrain())
            MapQueryTerrainIntersect(start, dir, &range);
        hit = MapPickProp(start, dir, &range, &prop);
    }
    if (!hit) {
        LOG_AT(1, "No prop intersection found");
        return;
    }
    const std::string text = GmViewDevDescribeProp(MapGetPropModelName(prop));
    LOG_AT(1, "%s", text.c_str());
}

// Steps the view's marker index through the map's developer marker list,
// wrapping, and walks the character to that marker.
void GmdevStepMarker(bool up)
{
    const unsigned count = MapGetMarkerCount(GM_WALK_DEV_MARKER_LIST);
    if (!count)
        return;
    // The stored index may exceed this map's marker count, so it is reduced first; index 7 with 3
    // markers becomes 1.
    const uint32_t index = s_gmView.devIndex % count;
    // Adding count before subtracting keeps the unsigned value from going below zero: with 5
    // markers, stepping down from 0 gives (0 + 5 - 1) % 5 = 4.
    s_gmView.devIndex = up ? (index + 1) % count : (index + count - 1) % count;
    GmWalkDevMoveToMapPoint(s_gmView.devIndex);
}

void GmdevSendChat(const char16_t* command)
{
    CommCliSendText(command, 0);
}

} // namespace

std::string GmViewDevDescribeProp(const char16_t* fileName)
{
    // A null name counts as id 0 and falls through to the quoted form with an empty name.
    if (const uint32_t id = fileName ? FileIdFromName(fileName) : 0) {
        char text[64];
        snprintf(text, sizeof(text), "Intersection with prop file 0x%x found", id);
        return text;
    }
    const char16_t* wide = fileName ? fileName : u"";
    // One byte more than the UTF-8 length leaves room for the terminator; the resize below then
    // cuts the string at the first zero byte so no padding ends up in the text.
    std::string name(StrUtf8Bytes(wide) + 1, '\0');
    StrToUtf8(name.data(), wide, unsigned(name.size()));
    name.resize(std::strlen(name.c_str()));
    return "Intersection with prop file \"" + name + "\" found";
}

int32_t GmViewDevGetPreset()
{
    return s_gmdevPreset;
}

void GmViewRegisterDevKeys(uint32_t view)
{
    ASSERT_MSG(MissionCliIsGameMaster(), "MissionCliIsGameMaster()");
    for (uint32_t key : GMDEV_KEYS)
        FrameRegisterHotkey(view, key, GMDEV_HOTKEY_FLAGS);
}

bool GmViewDevCommand(uint32_t view, uint32_t key, uint32_t modifiers)
{
    // The modifiers must match exactly, so an additional one rejects the key. Game-master status
    // is tested again on each press, since the hotkeys outlive the check made at registration.
    if (modifiers != GM_DEV_MODIFIERS || !MissionCliIsGameMaster())
        return false;
    switch (key) {
        case 26:
        case 27:
            GmdevStepMarker(key == 27);
            return true;
        case 33:
        case 35:
        case 39:
        case 40:
        case 75:
        case 79:
        case 80:
            // Debug displays of the map, model and graphics layers: none in
            // this build; the key is taken.
            return true;
        case 34:
            s_gmdevModelSwitches = !s_gmdevModelSwitches;
            // Off is passed as -1, not 0, and both calls follow the one switch so that they change
            // together.
            ModelForceHighDetail(s_gmdevModelSwitches ? 1 : -1);
            ModelSetNoCull(s_gmdevModelSwitches ? 1 : -1);
            return true;
        case 36:
            GmdevToggleDialog(view, GM_DEV_CHILD_SOUND);
            return true;
        case 37:
            GmdevToggleDialog(view, GM_DEV_CHILD_TEXT);
            return true;
        case GM_DEV_KEY_PRESET:
            GmdevStepPreset();
            return true;
        case 41:
            GmdevSendChat(u"/.write");
            return true;
        case 42:
            GmdevProbeProp(s_gmView.cursor[0], s_gmView.cursor[1]);
            return true;
        case 65:
            LOG_AT(1, "AgentView log saved to disk");
            return true;
        case GM_DEV_KEY_QUICK_CONCISE:
            // The flag lets only the first press through. Without it, a repeated press while the
            // key is held would flip the preference back.
            if (!(s_gmView.flags & GM_VIEW_FLAG_CONCISE_TOGGLE)) {
                LOG_AT(1, "Engaging quick-toggle of concise skill descriptions.");
                PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, PrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) ? 0 : 1);
                s_gmView.flags |= GM_VIEW_FLAG_CONCISE_TOGGLE;
                FrameUnregisterHotkey(view, key, GMDEV_HOTKEY_FLAGS);
                FrameRegisterHotkey(view, key, GMDEV_HOTKEY_FLAGS_HELD);
            }
            return true;
        case 69:
            return true;
        case 70:
            GmCamSetMode(GMCAM_MODE_FLY, GmCamGetMode(GMCAM_MODE_FLY) ? 0 : 1);
            // The mode is switched first, then the view's hotkeys are dropped and bound anew, so
            // GmViewBindKeys runs with the new camera mode in force and no old binding left.
            FrameClearHotkeys(view);
            GmViewBindKeys(view);
            return true;
        case 76:
            GmViewSetSkillLog(view, !(s_gmView.flags & GM_VIEW_FLAG_SKILL_LOG));
            return true;
        case 83:
            AgentResyncAll();
            return true;
        case 84:
            GmWalkDevMoveToCursor(s_gmView.cursor[0], s_gmView.cursor[1]);
            return true;
        case 86:
            MapSetPref(GMDEV_MAP_PREF, MapGetPref(GMDEV_MAP_PREF) ? 0 : 1);
            MapLogStats();
            return true;
        case 90:
            GmdevSendChat(u"/.hotkey 1 4");
            return true;
        default:
            return false;
    }
}

// Modifiers are not looked at, so letting go of control or shift before the key still ends the
// toggle.
bool GmViewDevKeyRelease(uint32_t view, uint32_t key)
{
    if (key != GM_DEV_KEY_QUICK_CONCISE || !(s_gmView.flags & GM_VIEW_FLAG_CONCISE_TOGGLE))
        return false;
    LOG_AT(1, "Disengaging quick-toggle of concise skill descriptions.");
    // Inverts the present value instead of restoring a saved one, so a change made elsewhere while
    // the key was held is inverted too.
    PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, PrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) ? 0 : 1);
    s_gmView.flags &= ~GM_VIEW_FLAG_CONCISE_TOGGLE;
    FrameUnregisterHotkey(view, key, GMDEV_HOTKEY_FLAGS_HELD);
    FrameRegisterHotkey(view, key, GMDEV_HOTKEY_FLAGS);
    return true;
}
