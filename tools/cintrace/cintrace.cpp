// cintrace: plays a cinematic script (text, tools/cinscript/cinscript.h) on
// its own clock without a map and prints the camera of every frame: the
// position, the look-at point and the field of view (degrees), with the
// timed statements that ran in that frame.
//
//   cintrace SCRIPT.txt [--frames N] [--dt SECONDS] [--scene FRAME INDEX]...
//            [--agent TOKEN X Y Z VX VY]... [--camera EX EY EZ TX TY TZ]
//
// --agent binds a character token to an agent that stands at (X, Y, Z), 100
// units tall, and walks VX, VY units a second. --camera is the game camera's
// view when the script begins (default: eye (600, 0, -300) onto the origin).
// Scene 1 plays at frame 0 unless --scene says otherwise.
#include "tools/cinscript/cinscript.h"

#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CinTraceAgent
{
    float x, y, z, vx, vy;
};

std::map<uint32_t, CinTraceAgent> s_agents; // by agent id (the token's number)
float s_time = 0;
float s_camera[6] = {600, 0, -300, 0, 0, 0};
std::string s_events;

void CinTraceNote(const std::string& text)
{
    s_events += s_events.empty() ? "" : "; ";
    s_events += text;
}

bool CinTraceValidate(uint32_t agent)
{
    return s_agents.count(agent) != 0;
}

void CinTracePosition(AvPoint3* p, uint32_t agent)
{
    const CinTraceAgent& a = s_agents[agent];
    *p = {a.x + a.vx * s_time, a.y + a.vy * s_time, a.z};
}

float CinTraceHeight(uint32_t)
{
    return 100.0f;
}

void CinTraceBroadcast(uint32_t msgId, void* record)
{
    if (msgId == CINE_UI_CAMERA_VIEW) {
        const auto* rec = static_cast<const CineCameraViewRec*>(record);
        for (unsigned i = 0; i < 3; ++i) {
            rec->position[i] = s_camera[i];
            rec->target[i] = s_camera[3 + i];
        }
        *rec->fov = 1.3089970f;
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "ui 0x%08x", msgId);
    CinTraceNote(text);
}

void CinTraceNone() {}
void CinTraceBool(bool) {}
void CinTraceFade(uint32_t, uint32_t, float) {}
float CinTraceAltitude(float, float)
{
    return 0.0f;
}
uint32_t CinTraceId()
{
    return 0;
}
void CinTraceOpacity(uint32_t agent, float opacity, uint32_t)
{
    CinTraceNote("opacity " + std::to_string(agent) + " " + std::to_string(opacity));
}
void CinTraceAnimate(uint32_t agent, uint32_t animation, bool loop, uint32_t)
{
    CinTraceNote("animate " + std::to_string(agent) + " " + std::to_string(animation) +
                 (loop ? " loop" : ""));
}
void CinTraceAgentOnly(uint32_t) {}
void CinTraceSequence(uint32_t, uint32_t, bool) {}
void CinTraceStop(uint32_t, uint32_t) {}
void CinTraceValue(uint32_t, uint32_t, float) {}
void CinTraceHeld(uint32_t, bool) {}
HSound CinTracePlay(const char16_t*, uint32_t, const float*)
{
    CinTraceNote("sound");
    return nullptr;
}
void CinTraceRelease(HSound, uint32_t) {}
void CinTraceHandleVolume(HSound, float) {}
void CinTraceSetPosition(HSound, const float*) {}
float CinTraceGetVolume(unsigned)
{
    return 1.0f;
}
void CinTraceSetVolume(unsigned, float) {}
void CinTraceScale(unsigned, float, uint32_t) {}
void CinTraceRegister(SndEventProc, uint32_t, int32_t) {}
void CinTraceUnregister(uint32_t) {}
void CinTraceVariable(uint32_t, int32_t) {}
void CinTraceSend(const void*, unsigned) {}

const CineServices s_cinTraceServices = {
    CinTraceNone,        CinTraceNone,       CinTraceBool,        CinTraceFade,
    CinTraceAltitude,    CinTraceId,         CinTraceId,          CinTraceValidate,
    CinTracePosition,    CinTraceHeight,     CinTraceNone,        CinTraceNone,
    CinTraceOpacity,     CinTraceAnimate,    CinTraceAgentOnly,   CinTraceSequence,
    CinTraceStop,        CinTraceValue,      CinTraceHeld,        CinTracePlay,
    CinTraceRelease,     CinTraceHandleVolume, CinTraceSetPosition, CinTraceGetVolume,
    CinTraceSetVolume,   CinTraceScale,      CinTraceRegister,    CinTraceUnregister,
    CinTraceVariable,    CinTraceBroadcast,  CinTraceBool,        CinTraceSend,
};

int CinTraceUsage()
{
    std::fprintf(stderr, "usage: cintrace SCRIPT.txt [--frames N] [--dt S] [--scene FRAME INDEX]"
                         " [--agent TOKEN X Y Z VX VY] [--camera EX EY EZ TX TY TZ]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* input = nullptr;
    unsigned frames = 60;
    float dt = 1.0f / 30.0f;
    std::multimap<unsigned, unsigned> scenes;
    for (int i = 1; i < argc; ++i) {
        auto more = [&](int n) { return i + n < argc; };
        if (!std::strcmp(argv[i], "--frames") && more(1)) {
            frames = unsigned(std::strtoul(argv[++i], nullptr, 0));
        } else if (!std::strcmp(argv[i], "--dt") && more(1)) {
            dt = std::strtof(argv[++i], nullptr);
        } else if (!std::strcmp(argv[i], "--scene") && more(2)) {
            const unsigned frame = unsigned(std::strtoul(argv[++i], nullptr, 0));
            scenes.emplace(frame, unsigned(std::strtoul(argv[++i], nullptr, 0)));
        } else if (!std::strcmp(argv[i], "--agent") && more(6)) {
            const uint32_t token = uint32_t(std::strtoul(argv[++i], nullptr, 0));
            CinTraceAgent a = {};
            for (float* v : {&a.x, &a.y, &a.z, &a.vx, &a.vy})
                *v = std::strtof(argv[++i], nullptr);
            s_agents[token] = a;
        } else if (!std::strcmp(argv[i], "--camera") && more(6)) {
            for (float& v : s_camera)
                v = std::strtof(argv[++i], nullptr);
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return CinTraceUsage();
        }
    }
    if (!input || !(dt > 0))
        return CinTraceUsage();
    if (scenes.empty())
        scenes.emplace(0, 1);
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cintrace: cannot read %s\n", input);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!CinScriptAssemble(text.str(), &bytes, &error)) {
        std::fprintf(stderr, "%s:%s\n", input, error.c_str() + 4);
        return 1;
    }
    CineSvcSet(&s_cinTraceServices);
    {
        CCineScript script(unsigned(bytes.size()), bytes.data());
        for (const auto& [agent, a] : s_agents)
            script.BindToken(agent, agent, u"Actor");
        script.Begin();
        std::printf("# frame clock position look-at fov flags events\n");
        for (unsigned frame = 0; frame < frames; ++frame) {
            s_events.clear();
            const auto range = scenes.equal_range(frame);
            for (auto it = range.first; it != range.second; ++it)
                script.PlayScene(it->second);
            s_time = frame * dt;
            script.Advance(frame ? dt : 0.0f);
            float position[3], look[3], fov = 0;
            uint32_t flags = 0;
            if (!script.GetCamera(position, look, &fov, &flags)) {
                std::printf("%u camera distance 0: the script ends\n", frame);
                break;
            }
            std::printf("%u %.3f pos %.1f %.1f %.1f look %.1f %.1f %.1f fov %.1f flags %u%s%s\n",
                        frame, double(script.GetClock()), double(position[0]),
                        double(position[1]), double(position[2]), double(look[0]),
                        double(look[1]), double(look[2]), double(fov * 180.0f / 3.14159265f),
                        unsigned(flags), s_events.empty() ? "" : " | ", s_events.c_str());
        }
    }
    CineSvcSet(nullptr);
    return 0;
}
