// The cinematic tests' world: a table of services that writes every call the
// cinematic makes as one line, agents that stand or walk, and a game camera
// that answers with a fixed view. Log lines are collected as well.
#pragma once

#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinesvc.h"
#include "tools/cinscript/cinscript.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The hooks are plain functions in a table without a context argument, so they can reach only
// static members. That state outlives a single test, which is why SetUp has to empty it before the
// next one.
class CineTest : public testing::Test
{
  public:
    struct Agent
    {
        // x, y and z are where the agent stands at s_time 0; vx and vy are units per second. z
        // stays fixed while it walks. Tests fill this by position, so the field order matters.
        float x, y, z, vx, vy, height;
    };

    // Lines stand in call order, and tests compare whole lists, so renaming a line or reordering
    // its values in a hook breaks their expected strings.
    static inline std::vector<std::string> s_calls;
    static inline std::vector<std::string> s_log;
    static inline std::map<uint32_t, Agent> s_agents;
    // No hook advances this. A test sets it or adds its own frame time; otherwise agents with a
    // velocity stand still.
    static inline float s_time = 0; // seconds the agents have walked
    static inline float s_eye[3] = {600, 0, -300};
    static inline float s_target[3] = {0, 0, 0};
    static inline bool s_cameraAnswers = true;
    static inline unsigned s_sounds = 0;
    static inline std::vector<uint32_t> s_sent;

    // %g prints six significant digits without trailing zeros, which hides float rounding: 0.8f
    // widened to double still gives "0.8", and 1.0 gives "1". Integers above six digits lose
    // precision and turn to exponent form.
    static std::string Words(const char* name, std::initializer_list<double> values)
    {
        std::string line = name;
        char buffer[32];
        for (double v : values) {
            std::snprintf(buffer, sizeof(buffer), " %g", v);
            line += buffer;
        }
        return line;
    }
    static void Add(const char* name, std::initializer_list<double> values = {})
    {
        s_calls.push_back(Words(name, values));
    }

  protected:
    void SetUp() override
    {
        s_calls.clear();
        s_log.clear();
        s_agents.clear();
        s_sent.clear();
        s_time = 0;
        s_sounds = 0;
        s_cameraAnswers = true;
        s_eye[0] = 600;
        s_eye[1] = 0;
        s_eye[2] = -300;
        // The log drops repeats of a recent line, so without this a message already logged by an
        // earlier test could be missing from s_log.
        LogRepeatClear();
        LogAddSink(LogSink);
        m_saved = PropContextGet();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        // Located log lines read the context's clock.
        TimeSetContextTime(1, 0);
        // Comes last, so a derived fixture that calls this SetUp first can then install its own
        // copy of the table with single entries replaced.
        CineSvcSet(&SERVICES);
    }
    // A derived fixture calls this after its own cleanup, because ending a cinematic still makes
    // service calls.
    void TearDown() override
    {
        PropContextDestroy(m_context);
        PropContextSet(m_saved);
        CineSvcSet(nullptr);
        LogRemoveSink(LogSink);
    }

    // Assembles script text (the test fails on an error).
    static std::vector<uint8_t> Assemble(const std::string& text)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After an error
        // the test therefore goes on with whatever bytes were produced.
        EXPECT_TRUE(CinScriptAssemble(text, &bytes, &error)) << error;
        return bytes;
    }
    static bool Logged(const std::string& part)
    {
        return std::any_of(s_log.begin(), s_log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Counts lines, not occurrences: a line that holds the part twice counts once.
    static size_t CountLogged(const std::string& part)
    {
        return size_t(std::count_if(s_log.begin(), s_log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }
    // Matches by prefix, so "SndPlay" also returns the "SndPlayAt" lines; add a trailing space to
    // keep them out. The result is a copy and survives clearing s_calls.
    static std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : s_calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    // Each code unit from 128 up becomes one '?', so a surrogate pair gives two. Tests can search
    // only for ASCII parts.
    static void LogSink(int, const char16_t* text)
    {
        std::string narrow;
        for (const char16_t* c = text; *c; ++c)
            narrow += char(*c < 128 ? *c : '?');
        s_log.push_back(narrow);
    }
    static void MapBegin() { Add("MapBeginCinematic"); }
    static void MapEnd() { Add("MapEndCinematic"); }
    static void TerrainUpdate(bool on) { Add("MapEnableTerrainUpdate", {double(on)}); }
    static void EnvFade(uint32_t a, uint32_t b, float s)
    {
        Add("MapEnvFade", {double(a), double(b), s});
    }
    // A slope instead of a flat plane, so that a result shows the coordinates were used: (10, 20)
    // gives 30.
    static float Altitude(float x, float y) { return x + y; }
    static uint32_t MapId() { return 100; }
    static bool Validate(uint32_t agent) { return s_agents.count(agent) != 0; }
    // at() throws for an unknown agent, here and in Height, so the caller has to ask Validate
    // first. With x 100 and vx 10, s_time 1 gives 110.
    static void Position(AvPoint3* p, uint32_t agent)
    {
        const Agent& a = s_agents.at(agent);
        *p = {a.x + a.vx * s_time, a.y + a.vy * s_time, a.z};
    }
    static float Height(uint32_t agent) { return s_agents.at(agent).height; }
    static void AvBegin() { Add("AvCinematicBegin"); }
    static void AvEnd() { Add("AvCinematicEnd"); }
    static void Opacity(uint32_t agent, float o, uint32_t ms)
    {
        Add("AvSetOpacity", {double(agent), o, double(ms)});
    }
    static void Animate(uint32_t agent, uint32_t anim, bool loop, uint32_t offset)
    {
        Add("AvPlayAnimation", {double(agent), double(anim), double(loop), double(offset)});
    }
    static void AnimEnd(uint32_t agent) { Add("AvEndAnimationLoop", {double(agent)}); }
    static void SeqPlay(uint32_t agent, uint32_t seq, bool loop)
    {
        Add("AvPlaySequence", {double(agent), double(seq), double(loop)});
    }
    static void SeqStop(uint32_t agent, uint32_t seq)
    {
        Add("AvStopSequence", {double(agent), double(seq)});
    }
    static void SeqValue(uint32_t agent, uint32_t seq, float v)
    {
        Add("AvSetSequenceValue", {double(agent), double(seq), v});
    }
    static void Held(uint32_t agent, bool stow)
    {
        Add("AvSetHeldItems", {double(agent), double(stow)});
    }
    static HSound Play(const char16_t*, uint32_t flags, const float* p)
    {
        // Counted before use, so the first handle is 1 and none is null. Handles follow play
        // order: the fifth sound played is the 5 in "SndSetPosition 5 ...".
        ++s_sounds;
        if (p)
            Add("SndPlayAt", {double(flags), p[0], p[1], p[2]});
        else
            Add("SndPlay", {double(flags)});
        return reinterpret_cast<HSound>(uintptr_t(s_sounds));
    }
    static void Release(HSound s, uint32_t ms)
    {
        Add("SndRelease", {double(uintptr_t(s)), double(ms)});
    }
    static void HandleVolume(HSound s, float v)
    {
        Add("SndSetHandleVolume", {double(uintptr_t(s)), v});
    }
    static void SetPosition(HSound s, const float p[3])
    {
        Add("SndSetPosition", {double(uintptr_t(s)), p[0], p[1], p[2]});
    }
    // Differs by type (0.5 for type 0, 0.8 for type 3), so volumes mixed up between types show in
    // the recorded lines.
    static float GetVolume(unsigned type) { return 0.5f + 0.1f * float(type); }
    static void SetVolume(unsigned type, float v) { Add("SndSetVolume", {double(type), v}); }
    static void Scale(unsigned type, float s, uint32_t ms)
    {
        Add("SndScaleType", {double(type), s, double(ms)});
    }
    // The callback is dropped, so no sound event arrives by itself; a test calls
    // CCineScript::SoundEvent directly.
    static void Register(SndEventProc, uint32_t key, int32_t)
    {
        Add("SndRegisterEvent", {double(key)});
    }
    static void Unregister(uint32_t key) { Add("SndUnregisterEvent", {double(key)}); }
    static void Variable(uint32_t key, int32_t v)
    {
        Add("SndSetVariable", {double(key), double(v)});
    }
    // The camera view is a question answered in place through the record's pointers. It adds no
    // line to s_calls, so repeated queries don't disturb the exact lists. With s_cameraAnswers
    // false the record is left untouched.
    static void Broadcast(uint32_t msgId, void* record)
    {
        if (msgId == CINE_UI_CAMERA_VIEW) {
            if (!s_cameraAnswers)
                return;
            const auto* rec = static_cast<const CineCameraViewRec*>(record);
            for (unsigned i = 0; i < 3; ++i) {
                rec->position[i] = s_eye[i];
                rec->target[i] = s_target[i];
            }
            *rec->fov = 1.0f;
            return;
        }
        char text[24];
        std::snprintf(text, sizeof(text), "ui 0x%08x", msgId);
        std::string line = text;
        // The start message carries a number in the pointer itself, so it can be printed, as in
        // "ui 0x10000075 1". Other messages show only their id.
        if (msgId == CINEMATIC_UI_START)
            line += " " + std::to_string(uintptr_t(record));
        s_calls.push_back(line);
    }
    static void Suspend(bool on) { Add("DownloadSuspend", {double(on)}); }
    // Keeps just the leading four bytes, the message id, and ignores the length, so a record must
    // have at least four. memcpy avoids assuming its type or alignment.
    static void Send(const void* record, unsigned)
    {
        uint32_t id;
        std::memcpy(&id, record, 4);
        s_sent.push_back(id);
    }

    // Filled by position, so the order must match CineServices. Neighbours with the same
    // signature, such as MapBegin and MapEnd, would swap without a compile error. MapId serves two
    // entries.
    static inline const CineServices SERVICES = {
        MapBegin,     MapEnd,      TerrainUpdate, EnvFade,   Altitude, MapId,    MapId,
        Validate,     Position,    Height,        AvBegin,   AvEnd,    Opacity,  Animate,
        AnimEnd,      SeqPlay,     SeqStop,       SeqValue,  Held,     Play,     Release,
        HandleVolume, SetPosition, GetVolume,     SetVolume, Scale,    Register, Unregister,
        Variable,     Broadcast,   Suspend,       Send,
    };

    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};
