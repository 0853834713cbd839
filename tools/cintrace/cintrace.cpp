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
#include "tools/cinscript/cinworld.h"

#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

bool CinTraceAgentAt(uint32_t agent, AvPoint3* p)
{
    const auto it = s_agents.find(agent);
    if (it == s_agents.end())
        return false;
    const CinTraceAgent& a = it->second;
    *p = {a.x + a.vx * s_time, a.y + a.vy * s_time, a.z};
    return true;
}

void CinTraceBroadcast(uint32_t msgId, void* record)
{
    if (msgId == CINE_UI_CAMERA_VIEW) {
        CinWorldServices()->broadcast(msgId, record);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "ui 0x%08x", msgId);
    CinTraceNote(text);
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

HSound CinTracePlay(const char16_t*, uint32_t, const float*)
{
    CinTraceNote("sound");
    return nullptr;
}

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
    std::vector<uint8_t> bytes;
    std::string error;
    if (!CinScriptAssembleFile(input, &bytes, &error)) {
        std::fprintf(stderr, "cintrace: %s\n", error.c_str());
        return 1;
    }
    CineServices services = *CinWorldServices();
    services.broadcast = CinTraceBroadcast;
    services.avSetOpacity = CinTraceOpacity;
    services.avPlayAnimation = CinTraceAnimate;
    services.sndPlay = CinTracePlay;
    CinWorldSetAgents(CinTraceAgentAt);
    CinWorldSetCamera(s_camera, s_camera + 3);
    CineSvcSet(&services);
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
                        frame, double(script.GetClock()), double(position[0]), double(position[1]),
                        double(position[2]), double(look[0]), double(look[1]), double(look[2]),
                        double(fov * 180.0f / 3.14159265f), unsigned(flags),
                        s_events.empty() ? "" : " | ", s_events.c_str());
        }
    }
    CineSvcSet(nullptr);
    return 0;
}
