// The world as the camera sees it: the agent views, the controlled
// character, the mission and the preferences, behind one table that tests
// replace.
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/cinematic/cinematiccli.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/pref/pref.h"
#include "game/ui/game/camera/gmcamint.h"

#include <string>

namespace {

// Forwards the camera's questions about agents, the mission and preferences to the client modules
// through a table of function pointers. The camera code fetches the table with GmCamGetServices at
// each use, so a replacement given to GmCamSetServices takes effect at the next call. Where the
// controlled character is gone, its facing has a fixed fallback, so the camera still gets a usable
// direction.
bool GmCamSvcValidate(uint32_t agent)
{
    return AvValidate(agent);
}

void GmCamSvcPosition(uint32_t agent, CVec3* out)
{
    AvPoint3 p;
    AvGetPosition(&p, agent);
    *out = {p.x, p.y, p.z};
}

void GmCamSvcFacing(uint32_t agent, CVec2* out)
{
    AvGetFacing(&out->x, &out->y, agent);
}

float GmCamSvcHeight(uint32_t agent)
{
    return AvGetHeight(agent);
}

uint32_t GmCamSvcCharFlags(uint32_t agent)
{
    return AvCharGetFlags(agent);
}

uint32_t GmCamSvcStatFlags(uint32_t agent)
{
    // Cleared first, so the flags read as 0 if the call fills in nothing.
    AvCharStat stat = {};
    AvCharGetStat(agent, &stat);
    return stat.flags;
}

uint32_t GmCamSvcTeam(uint32_t agent)
{
    return AgentGetTeamToken(agent);
}

uint32_t GmCamSvcControlled()
{
    return AvGetControlledAgent();
}

void GmCamSvcOpacity(uint32_t agent, uint8_t alpha)
{
    AvSetAlphaMax(agent, alpha);
}

// The character client keeps no camera-hidden state yet: the opacity alone
// hides the character.
void GmCamSvcCameraHidden(bool) {}

// Falls back to (1, 0), a yaw of 0, when no character is controlled or its agent is no longer
// valid.
void GmCamSvcCharFacing(CVec2* out)
{
    const uint32_t agent = AvGetControlledAgent();
    if (agent && AvValidate(agent)) {
        AvGetFacing(&out->x, &out->y, agent);
        return;
    }
    *out = {1.0f, 0.0f};
}

void GmCamSvcSetCharFacing(const CVec2& facing)
{
    const float direction[2] = {facing.x, facing.y};
    CharCliSetControlledAim(direction);
}

bool GmCamSvcActed()
{
    return CharCliControlledActedRecently();
}

// Map markers are not kept by the character client yet.
bool GmCamSvcMarker(uint32_t, CVec2*)
{
    return false;
}

// The running cinematic's camera, from the cinematic client.
bool GmCamSvcCinematic(float dt, CVec3* position, CVec3* target, float* fov, uint32_t* flags)
{
    // Passes the vectors as arrays of floats, which relies on x, y and z lying next to each other
    // in CVec3.
    return CinematicCliUpdate(dt, &position->x, &target->x, fov, flags);
}

uint32_t GmCamSvcMapId()
{
    return MissionCliGetMapId();
}

bool GmCamSvcPref(unsigned id)
{
    return PrefGetFlag(id) != 0;
}

// A null rect means no limit on place: the agents are then selected by mask alone.
unsigned GmCamSvcEnum(const float* rect, uint32_t mask, uint32_t* out, unsigned max)
{
    return rect ? AvQueryRect(rect, mask, out, max) : AvEnumAgents(mask, out, max);
}

void GmCamSvcShowText(const char16_t* text)
{
    // Wraps plain text as a literal in the coded text format, which CommCliShowCodedText takes.
    std::u16string coded;
    coded += CONCAT_LITERAL;
    coded += text;
    coded += TERM_INTERMEDIATE;
    CommCliShowCodedText(10, coded.c_str());
}

// Filled by position, so the order must match the members of GmCamServices.
const GmCamServices s_gmCamProgramServices = {
    GmCamSvcValidate,  GmCamSvcPosition,     GmCamSvcFacing,     GmCamSvcHeight,
    GmCamSvcCharFlags, GmCamSvcStatFlags,    GmCamSvcTeam,       GmCamSvcControlled,
    GmCamSvcOpacity,   GmCamSvcCameraHidden, GmCamSvcCharFacing, GmCamSvcSetCharFacing,
    GmCamSvcActed,     GmCamSvcMarker,       GmCamSvcCinematic,  GmCamSvcMapId,
    GmCamSvcPref,      GmCamSvcEnum,         GmCamSvcShowText,
};

const GmCamServices* s_gmCamServices = &s_gmCamProgramServices;

} // namespace

const GmCamServices* GmCamGetServices()
{
    return s_gmCamServices;
}

// Returns the table used before, so that a caller can put it back. Null selects the program's own
// table. The pointer is kept, not the contents, so the table must outlive its use.
const GmCamServices* GmCamSetServices(const GmCamServices* services)
{
    const GmCamServices* previous = s_gmCamServices;
    s_gmCamServices = services ? services : &s_gmCamProgramServices;
    return previous;
}
