// One cinematic script: the compiled statements the game server streamed,
// their scenes, the character and position tokens, the string pool, and the
// timeline that runs on the script's own clock. Camera statements become
// keyframes (cinecamera.h); all others wait in the timed list until the
// clock reaches them and then act on the agent views, sounds, the map,
// material effects and the cinematic UI.
#pragma once

#include "engine/sound/sndapi.h"
#include "game/cinematic/cinecamera.h"
#include "game/cinematic/cinecommand.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Script flags.
const uint32_t CINE_SCRIPT_CAMERA_SET = 0x1;
const uint32_t CINE_SCRIPT_LOOK_MOVING = 0x2;
const uint32_t CINE_SCRIPT_VOLUMES_CHANGED = 0x4;
const uint32_t CINE_SCRIPT_RUNNING = 0x8;
const uint32_t CINE_SCRIPT_END = 0x10;

// Sound categories of statement 13 (0..3 are sound types 0, 1, 3, 4).
const unsigned CINE_SOUND_CATEGORIES = 4;
// At most this many entries enter the timed list over a script's life;
// further ones (runaway repeats) are dropped with one log line.
const unsigned CINE_TIMED_MAX = 10000;
// At most this many camera keyframes wait at once (all three lists
// together); a scene played again and again adds no more.
const unsigned CINE_CAMERA_KEYS_MAX = 10000;
// At most this many token bindings change a script over its life; a binding
// that changes nothing is not counted.
const unsigned CINE_BINDS_MAX = 1024;
// Sound event and variable a script owns while it exists.
const uint32_t CINE_SOUND_EVENT_KEY = 0x9f04894d;
const uint32_t CINE_SOUND_VARIABLE = 0x302fd00d;
// How long a spoken line shows.
const uint32_t CINE_SPEECH_MS = 10000;
const uint32_t CINE_TEXT_SPEECH = 754;
// No token given to a sound.
const uint32_t CINE_NO_TOKEN = 0xffffffff;

// UI messages of the cinematic effects and their records.
const uint32_t CINE_UI_JITTER = 0x10000070;
const uint32_t CINE_UI_SHAKE = 0x10000071;
const uint32_t CINE_UI_SUBTITLE = 0x10000076;
const uint32_t CINE_UI_CAPTION = 0x10000077;
const uint32_t CINE_UI_OVERLAY_FADE = 0x1000007b;
const uint32_t CINE_UI_FADE = 0x1000007c;

struct CineUiSecondsRec
{
    float seconds;
};
struct CineUiFadeRec
{
    float seconds;
    uint32_t colour; // 0xAARRGGBB
    uint32_t style;
};
struct CineUiTextRec
{
    const char16_t* text; // valid during the broadcast
    uint32_t durationMs;
};
struct CineUiCaptionRec
{
    const char16_t* text1;
    const char16_t* text2;
    uint32_t durationMs;
};
struct CineUiJitterRec
{
    float value;
    float seconds;
};
struct CineUiShakeRec
{
    float value1;
    float value2;
    float seconds;
};

struct CineStatement
{
    uint32_t type;
    uint32_t group;
    uint32_t scene;
    float time;            // seconds from the scene start
    uint32_t a[CINE_ARGS]; // integers, or float bits for float fields
};

struct CineTimed
{
    float time; // script clock seconds
    uint32_t type;
    uint32_t group;
    uint32_t a[3];
};

struct CineScene
{
    uint32_t first = 0;
    uint32_t count = 0;
};

class CCineScript
{
  public:
    // Parses the received bytes (none: an empty script), registers the sound
    // event of spoken lines and sets the cinematic sound variable.
    CCineScript(unsigned dataSize, const uint8_t* data);
    // Stops the script's sounds, restores opacity of every bound character,
    // switches the material effect scale off and brings the sound types back.
    ~CCineScript();
    CCineScript(const CCineScript&) = delete;
    CCineScript& operator=(const CCineScript&) = delete;

    // Running flag, sound volumes saved and muted, the game camera's view
    // taken as the base camera.
    void Begin();
    // Restores the sound types' volumes if a statement changed them.
    void End();
    // End requested; keyframes and timed statements dropped; base camera.
    void Skip();
    // Places a scene's statements on the clock; an index past the scenes is
    // ignored.
    void PlayScene(unsigned index);
    void BindToken(uint32_t tokenId, uint32_t agentId, const char16_t* name);
    void Advance(float seconds);
    // The camera of this frame; adds 2 to *flags while the look-at point
    // moves between keyframes. False (logged) when the camera distance is 0:
    // the script is unusable.
    bool GetCamera(float position[3], float lookAt[3], float* fov, uint32_t* flags);
    void RequestEnd() { m_flags |= CINE_SCRIPT_END; }

    uint32_t GetFlags() const { return m_flags; }
    unsigned GetSceneCount() const { return unsigned(m_scenes.size()); }
    unsigned GetStatementCount() const { return unsigned(m_statements.size()); }
    const CineStatement& GetStatement(unsigned index) const { return m_statements[index]; }
    const CineScene& GetScene(unsigned index) const { return m_scenes[index]; }
    unsigned GetTimedCount() const { return unsigned(m_timed.size()); }
    bool HasTimed() const { return !m_timed.empty(); }
    unsigned GetCameraKeyCount() const
    {
        return unsigned(m_angleKeys.size() + m_fovKeys.size() + m_lookKeys.size());
    }
    unsigned GetBoundCount() const { return unsigned(m_bound.size()); }
    float GetClock() const { return m_clock; }
    float GetHeightOffset() const { return m_heightOffset; }
    // The string at a pool index (empty past the pool).
    const char16_t* GetString(uint32_t index) const;
    // The agent bound to a character token; false when the token is unbound.
    bool GetTokenAgent(uint32_t tokenId, uint32_t* agent) const;
    // A position token's point; false when it is undefined.
    bool GetPositionToken(uint32_t tokenId, CineVec3* point) const;
    // Whether the parse stopped at bad data.
    bool ParseFailed() const { return m_parseFailed; }

    // The pending line of statement 41 goes up when the dialogue sound says so.
    static void SoundEvent(int32_t value);

  private:
    struct CharToken
    {
        uint32_t agent;
        uint32_t name; // string pool index
    };

    void Parse(unsigned dataSize, const uint8_t* data);
    uint32_t AddString(const char16_t* text, size_t length);
    void AddTimed(const CineTimed& timed, bool ordered);
    void Execute(const CineTimed& timed);
    void Repeat(const CineTimed& timed);
    void PlaySound(uint32_t flags, uint32_t charToken, uint32_t posToken, uint32_t fileId,
                   uint32_t volume, bool attach);
    void Speak(uint32_t agentToken, uint32_t text, bool pending);
    void UpdateAttachedSounds();
    bool CharAgent(uint32_t token, uint32_t* agent) const;

    // Camera half (cinecamera.cpp).
    void TakeInitialCamera();
    void MakeBaseCurrent();
    void AddSceneCameraStart();
    void AddCameraStatement(const CineStatement& st, float time);
    void ProcessAngle();
    void ProcessFov();
    void ProcessLookAt();
    void ResolveLookAt(CineLookKey* key);
    void ResolveAnglePair(CineAngleKey* current, CineAngleKey* next);
    void ClearCamera();
    bool CameraKeyRoom(unsigned keys);

    float m_heightOffset = 0;
    CineAngle m_angle;
    CineAngle m_baseAngle;
    float m_fov = CINE_FOV_BASE;
    float m_baseFov = CINE_FOV_BASE;
    CineVec3 m_lookAt;
    CineVec3 m_baseLookAt;
    std::vector<CineScene> m_scenes;
    std::vector<std::pair<uint32_t, uint32_t>> m_bound; // {token, agent}
    std::vector<CineStatement> m_statements;
    // The front of each list is its current keyframe.
    std::deque<CineAngleKey> m_angleKeys;
    std::deque<CineFovKey> m_fovKeys;
    std::deque<CineLookKey> m_lookKeys;
    std::deque<CineTimed> m_timed;
    unsigned m_timedInserted = 0;
    bool m_timedCapLogged = false;
    unsigned m_binds = 0;
    uint32_t m_flags = 0;
    std::vector<uint32_t> m_soundAgents;
    std::vector<std::pair<HSound, uint32_t>> m_attached; // {sound, agent}
    std::vector<HSound> m_sounds;
    float m_savedVolumes[SND_NUM_TYPES] = {};
    std::u16string m_pool;
    float m_clock = 0;
    std::unordered_map<uint32_t, CharToken> m_charTokens;
    std::unordered_map<uint32_t, CineVec3> m_posTokens;
    bool m_parseFailed = false;
};
