/*
 * Supplies a table of services with which cinematic code can run without a game world, and loads
 * script files for the assembler. Most entries do nothing or return a constant. The exceptions
 * answer from file-wide state: agent queries go to the callback from CinWorldSetAgents, and camera
 * view requests get the eye and target from CinWorldSetCamera. That state is read at each call, so
 * a setter takes effect even after the table was handed out.
 */
#include "tools/cinscript/cinworld.h"
#include "tools/cinscript/cinscript.h"

#include "game/cinematic/cinecamera.h"

#include <fstream>
#include <sstream>

namespace {

CinWorldAgentProc s_cinWorldAgents;
float s_cinWorldEye[3] = {600, 0, -300};
float s_cinWorldTarget[3] = {0, 0, 0};

// Only the callback's result counts here; the point is dropped. With no callback set, no agent is
// valid.
bool CinWorldValidate(uint32_t agent)
{
    AvPoint3 point;
    return s_cinWorldAgents && s_cinWorldAgents(agent, &point);
}
void CinWorldPosition(AvPoint3* point, uint32_t agent)
{
    *point = {0, 0, 0};
    if (s_cinWorldAgents)
        s_cinWorldAgents(agent, point);
}
float CinWorldHeight(uint32_t)
{
    return 100.0f;
}
// The answer goes out through the pointers in the record, which is why a const record is enough.
// Other messages leave their record untouched.
void CinWorldBroadcast(uint32_t msgId, void* record)
{
    if (msgId != CINE_UI_CAMERA_VIEW)
        return;
    const auto* rec = static_cast<const CineCameraViewRec*>(record);
    for (unsigned i = 0; i < 3; ++i) {
        rec->position[i] = s_cinWorldEye[i];
        rec->target[i] = s_cinWorldTarget[i];
    }
    *rec->fov = CINE_FOV_BASE;
}
void CinWorldNone() {}
void CinWorldBool(bool) {}
void CinWorldFade(uint32_t, uint32_t, float) {}
float CinWorldAltitude(float, float)
{
    return 0.0f;
}
uint32_t CinWorldId()
{
    return 0;
}
void CinWorldOpacity(uint32_t, float, uint32_t) {}
void CinWorldAnimate(uint32_t, uint32_t, bool, uint32_t) {}
void CinWorldAgent(uint32_t) {}
void CinWorldSequence(uint32_t, uint32_t, bool) {}
void CinWorldStop(uint32_t, uint32_t) {}
void CinWorldValue(uint32_t, uint32_t, float) {}
void CinWorldHeld(uint32_t, bool) {}
HSound CinWorldPlay(const char16_t*, uint32_t, const float*)
{
    return nullptr;
}
void CinWorldRelease(HSound, uint32_t) {}
void CinWorldHandleVolume(HSound, float) {}
void CinWorldSetPosition(HSound, const float*) {}
float CinWorldGetVolume(unsigned)
{
    return 1.0f;
}
void CinWorldSetVolume(unsigned, float) {}
void CinWorldScale(unsigned, float, uint32_t) {}
void CinWorldRegister(SndEventProc, uint32_t, int32_t) {}
void CinWorldUnregister(uint32_t) {}
void CinWorldVariable(uint32_t, int32_t) {}
void CinWorldSend(const void*, unsigned) {}

// Entries are matched to the members of CineServices by position alone. Several share a signature,
// such as CinWorldAgent and CinWorldUnregister, so the compiler would not notice if two of those
// were swapped.
const CineServices s_cinWorldServices = {
    CinWorldNone,      CinWorldNone,         CinWorldBool,        CinWorldFade,
    CinWorldAltitude,  CinWorldId,           CinWorldId,          CinWorldValidate,
    CinWorldPosition,  CinWorldHeight,       CinWorldNone,        CinWorldNone,
    CinWorldOpacity,   CinWorldAnimate,      CinWorldAgent,       CinWorldSequence,
    CinWorldStop,      CinWorldValue,        CinWorldHeld,        CinWorldPlay,
    CinWorldRelease,   CinWorldHandleVolume, CinWorldSetPosition, CinWorldGetVolume,
    CinWorldSetVolume, CinWorldScale,        CinWorldRegister,    CinWorldUnregister,
    CinWorldVariable,  CinWorldBroadcast,    CinWorldBool,        CinWorldSend,
};

} // namespace

const CineServices* CinWorldServices()
{
    return &s_cinWorldServices;
}

void CinWorldSetAgents(CinWorldAgentProc proc)
{
    s_cinWorldAgents = proc;
}

// The values are copied, so the caller's arrays may go away afterwards.
void CinWorldSetCamera(const float eye[3], const float target[3])
{
    for (unsigned i = 0; i < 3; ++i) {
        s_cinWorldEye[i] = eye[i];
        s_cinWorldTarget[i] = target[i];
    }
}

// Binary mode passes line ends through unchanged; CinScriptSplit skips a carriage return as a
// blank. If the file cannot be opened, *out keeps its old contents.
bool CinScriptAssembleFile(const char* path, std::vector<uint8_t>* out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The cut of five characters relies on each assembler message starting with "line ", so that
    // prefix and this offset must change together.
    if (CinScriptAssemble(text.str(), out, error))
        return true;
    // "line N: what" becomes "PATH:N: what".
    *error = std::string(path) + ":" + error->substr(5);
    return false;
}
