// The game-UI API and the camera's program-wide settings.
#include "game/ui/game/gmapi.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/bitarray.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclilist.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/uiskillsvc.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <numbers>

namespace {

// Answers questions from the rest of the interface with small lookups over the character client,
// the mission tables and fixed text ids, and holds two camera settings. The setters store the
// field of view and the rotation speed in file-level variables, and the getters read them back
// from there. The other functions keep no state of their own; their answers follow the current map
// and character data.
const float GMAPI_DEFAULT_FOV_DEGREES = 75.0f;
const float GMAPI_MIN_ROTATION_SPEED = 0.001f;
// Kept in radians although the setter takes degrees: 75 becomes about 1.309.
float s_fov = GMAPI_DEFAULT_FOV_DEGREES * std::numbers::pi_v<float> / 180.0f;
float s_rotationSpeed = 1.0f;

// The map whose display depends on three challenge or marker bits.
const uint32_t GMAPI_MAP_CHALLENGE = 38;
const unsigned GMAPI_CHALLENGE_BITS[] = {116, 117, 118};
// A list counts only when it holds more than this many words.
const unsigned GMAPI_LIST_MIN_WORDS = 3;
const uint32_t GMAPI_MISSION_FLAG_HIDDEN = 0x100;
const uint32_t GMAPI_NAME_BIT_ALWAYS = 1440;

// The skill description form of skills without the plain kind.
const uint32_t GMAPI_SKILL_FORM_OTHER = 15;

const float GMAPI_TEXT_BASE_SECONDS = 1.0f;
const float GMAPI_TEXT_CHAR_SECONDS = 0.075f;

bool GmapiListHasBit(const CBitArray* list, unsigned bit)
{
    // With words of 32 bits, bits 116 to 118 lie in the fourth word, so a list of three words or
    // fewer is refused before the bit is tested. A null list counts as having no bit set.
    return list && list->Count() > GMAPI_LIST_MIN_WORDS && BitArrayTest(*list, bit);
}

struct GmapiItemTypeRow
{
    uint32_t type;
    uint32_t textA; // flag GM_ITEM_FLAG_TYPE_A; 0 none
    uint32_t textB; // flag GM_ITEM_FLAG_TYPE_B
};

const GmapiItemTypeRow GMAPI_ITEM_TYPES[] = {
    {2, 8624, 8636},    {5, 8625, 8637},    {12, 0, 39659},     {15, 8626, 8638},
    {22, 0, 39660},     {24, 0, 39661},     {26, 8627, 8639},   {27, 8628, 8640},
    {32, 21694, 21697}, {35, 39535, 39539}, {36, 39536, 39540},
};
const uint32_t GMAPI_ITEM_TEXT_WEAPON_A = 53717;
const uint32_t GMAPI_ITEM_TEXT_WEAPON = 8629;
const uint32_t GMAPI_ITEM_WEAPON_TYPES[] = {0, 4, 7, 13, 16, 19};

} // namespace

void GmSetCameraFov(float degrees)
{
    s_fov = degrees * std::numbers::pi_v<float> / 180.0f;
}

void GmSetCameraRotationSpeed(float speed)
{
    // Zero and negative speeds become 0.001, so the camera does not get a standstill or a reversed
    // turn.
    s_rotationSpeed = std::max(speed, GMAPI_MIN_ROTATION_SPEED);
}

float GmCamGetFov()
{
    return s_fov;
}

float GmCamGetRotationSpeed()
{
    return s_rotationSpeed;
}

void GmCamPlaceForTarget(const float point[3], float yaw, float outPosition[3], float outTarget[3])
{
    float target[3];
    // The third coordinate of point plays no part. The local buffer stands in for a null
    // outTarget, so GmCamPlaceAt gets a real array in both cases.
    GmCamPlaceAt(point[0], point[1], yaw, outPosition, outTarget ? outTarget : target);
}

const char16_t* GmGetSkillDescription(uint32_t skill, uint32_t concise)
{
    // The skill table keeps no kind character yet: every skill takes the
    // general form.
    return GmSkillGetDescription(skill, 0, GMAPI_SKILL_FORM_OTHER, concise != 0);
}

void GmGetContentTable(uint32_t kind, const uint32_t** outTable, unsigned* outCount)
{
    *outTable = nullptr;
    *outCount = 0;
    // The outputs are already cleared here, so a lookup that writes nothing leaves an empty table.
    if (kind == 0)
        AtnGetPreloadTable(0, outTable, outCount);
    else
        SkillImageGetOverlayTable(kind, outTable, outCount);
}

bool GmMapUsesPvpSkills()
{
    return (MissionCliGetMapFlags() & MISSION_FLAG_40000) ||
           MissionCliGetMapType() == MISSION_MAP_TYPE_GUILD_HALL;
}

uint32_t GmMissionGetDisplayType(uint32_t mapId)
{
    if (mapId == GMAPI_MAP_CHALLENGE) {
        const CBitArray* challenges = CharCliGetChallengeList();
        const CBitArray* markers = CharCliGetMarkerList();
        // The three bits may be spread over both lists: 116 among the challenges with 117 and 118
        // among the markers passes, while one bit missing from both hides the map.
        for (unsigned bit : GMAPI_CHALLENGE_BITS) {
            if (!GmapiListHasBit(challenges, bit) && !GmapiListHasBit(markers, bit))
                return GM_MISSION_DISPLAY_HIDDEN;
        }
        return GM_MISSION_DISPLAY_CHALLENGE_DONE;
    }
    const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
    if (!row)
        return GM_MISSION_DISPLAY_HIDDEN;
    // A flagged map of world 4 or 5 stays hidden until it was visited or its name bit is set in
    // the character's name list; a missing list counts as not set. Name 1440 skips this check.
    if ((row->world == 4 || row->world == 5) && (row->flags & GMAPI_MISSION_FLAG_HIDDEN) &&
        !CharCliMapTestVisited(mapId) && row->name != GMAPI_NAME_BIT_ALWAYS) {
        const CBitArray* names = CharCliGetNameList();
        if (!names || !BitArrayTest(*names, row->name))
            return GM_MISSION_DISPLAY_HIDDEN;
    }
    return row->mapType;
}

uint32_t GmItemGetTypeTextId(uint32_t itemType, uint32_t itemFlags)
{
    if (itemFlags & GM_ITEM_FLAG_NAMED)
        return UI_TEXT_ANY_NAMED_ITEM;
    // These types are tried before the table and look at flag A alone: type 4 gives 53717 with it
    // and 8629 without it, even when flag B is set.
    for (uint32_t type : GMAPI_ITEM_WEAPON_TYPES) {
        if (type == itemType)
            return (itemFlags & GM_ITEM_FLAG_TYPE_A) ? GMAPI_ITEM_TEXT_WEAPON_A
                                                     : GMAPI_ITEM_TEXT_WEAPON;
    }
    for (const GmapiItemTypeRow& row : GMAPI_ITEM_TYPES) {
        if (row.type != itemType)
            continue;
        // Flag A wins when both are set, and its zero entry does not fall back to B: type 12 with
        // both flags gives CONST_TEXT_NONE, with B alone 39659.
        uint32_t text = 0;
        if (itemFlags & GM_ITEM_FLAG_TYPE_A)
            text = row.textA;
        else if (itemFlags & GM_ITEM_FLAG_TYPE_B)
            text = row.textB;
        return text ? text : CONST_TEXT_NONE;
    }
    return CONST_TEXT_NONE;
}

float GmTextDisplaySeconds(const char16_t* text)
{
    ASSERT_MSG(text, "text");
    size_t chars = 0;
    while (text[chars])
        ++chars;
    // Counts UTF-16 units without the terminator: 20 of them give 1 + 0.075 * 20 = 2.5 seconds,
    // and an empty text gives 1.
    return GMAPI_TEXT_BASE_SECONDS + GMAPI_TEXT_CHAR_SECONDS * float(chars);
}
