// Agent-driven music: once a second the threat around the camera is rated
// from the characters nearby; with the manager's alert and the time since the
// last blow it switches the combat flag, which the music engine follows.
#include "game/agentview/avmusic.h"

#include "engine/sound/sndapi.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmgr.h"
#include "game/const/constmisc.h"

#include <cmath>

namespace {

// Decides from the levels of nearby characters, the manager's alert and the time since a blow
// whether combat music should play. AvMusicUpdate drives it: it has Rate refresh the threat, moves
// the combat flag, then asks the sound engine for a new state when flag and playing state
// disagree. Combat needs a threat of 0.5 to start but ends for lack of threat at 0.1, which stops
// it flickering in between. The sound event registered by AvMusicInit can end combat too.
const uint32_t MUSIC_EVENT_CALM = 0x4F262824;
const uint32_t MUSIC_VAR_COMBAT = 0x8F249BB0;
const uint32_t MUSIC_VAR_FOURFOLD = 0xCCBDD8BD;
const uint32_t MUSIC_VAR_THREAT = 0x44F40CE5;
const uint32_t MUSIC_FILTER_SIDE = 0x1F981;
const uint32_t MUSIC_FILTER_DANGER = 0x1F808;
const int32_t MUSIC_STATE_CALM = 0;
const int32_t MUSIC_STATE_COMBAT = 2;
const float MUSIC_RATE_SECONDS = 1.0f;
const float MUSIC_NEAR = 1200.0f;
const float MUSIC_FAR = 2400.0f;
const float MUSIC_ALERT_SECONDS = 30.0f;
const float MUSIC_QUIET_SECONDS = 5.0f;

struct AvMusicState
{
    float rateClock = 0;
    float threat = 0;
    bool combat = false;
    bool fourfoldNear = false;
    // Starts at the limit, so combat cannot begin until AvMusicResetCombatClock reports a blow.
    float sinceBlow = MUSIC_ALERT_SECONDS;
    // Scratch list shared by the two queries in Rate; it is emptied after each rating.
    TArray<uint32_t> agents;
};

AvMusicState s_music;

float DistanceFromEye(const AvAgent* view)
{
    const float* eye = ManagerGetEye();
    const float dx = view->m_pos[0] - eye[0], dy = view->m_pos[1] - eye[1],
                dz = view->m_pos[2] - eye[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

uint32_t LevelOf(const AvChar* view)
{
    return view->m_dataVisible.level;
}

void Rate()
{
    TArray<uint32_t>& agents = s_music.agents;
    uint32_t strength = 0;
    agents.Truncate(0);
    ManagerEnumAgents(MUSIC_FILTER_SIDE, &agents);
    for (unsigned i = 0; i < agents.Count(); ++i)
        if (const AvChar* view = AvCharFind(agents[i]))
            if (view->m_charFlags & CHAR_FLAG_TRACKED)
                strength += LevelOf(view);
    // Keeps the divisor at 1 or more when no tracked character is found.
    if (strength <= 1)
        strength = 1;

    uint32_t danger = 0;
    s_music.fourfoldNear = false;
    agents.Truncate(0);
    ManagerEnumAgents(MUSIC_FILTER_DANGER, &agents);
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const AvChar* view = AvCharFind(agents[i]);
        if (!view)
            continue;
        const float distance = DistanceFromEye(view);
        // Written as a negated less-than so that a NaN distance is skipped too.
        if (!(distance < MUSIC_FAR))
            continue;
        uint32_t weight = LevelOf(view);
        if (view->m_charFlags & CHAR_FLAG_GLOW) {
            weight *= 4;
            s_music.fourfoldNear = true;
        }
        // A glowing character of level 20 at 1500 units weighs 20 * 4 / 3 = 26; against a strength
        // of 40 that is a threat of 0.65. The division is in integers, so a weight below 3 adds
        // nothing here.
        if (distance > MUSIC_NEAR)
            weight /= 3;
        danger += weight;
    }
    agents.Truncate(0);
    s_music.threat = float(danger) / float(strength);
}

void OnSoundEvent(int32_t)
{
    // Accepts a threat of 0.2, where AvMusicUpdate waits for 0.1 and a quiet time.
    if (s_music.combat && SndGetMusicState() == MUSIC_STATE_COMBAT && s_music.threat <= 0.2f) {
        s_music.combat = false;
        SndSetMusicState(MUSIC_STATE_CALM, 0);
    }
}

} // namespace

void AvMusicInit()
{
    s_music.rateClock = 0;
    s_music.threat = 0;
    s_music.combat = false;
    s_music.fourfoldNear = false;
    s_music.sinceBlow = MUSIC_ALERT_SECONDS;
    s_music.agents.Reserve(64);
    SndRegisterEvent(OnSoundEvent, MUSIC_EVENT_CALM, 0);
}

void AvMusicShutdown()
{
    SndUnregisterEvent(MUSIC_EVENT_CALM);
    s_music.agents.Clear();
}

void AvMusicUpdate(float seconds)
{
    s_music.rateClock += seconds;
    // The rate clock keeps running in an outpost, so the first update on another map can rate at
    // once.
    if (AvMapGetKind() == AV_MAP_OUTPOST) {
        s_music.threat = 0;
        s_music.fourfoldNear = false;
    } else if (s_music.rateClock >= MUSIC_RATE_SECONDS) {
        s_music.rateClock = 0;
        Rate();
    }
    s_music.sinceBlow += seconds;

    const bool alert = ManagerIsAlert();
    if (s_music.combat) {
        // Two ways out: no alert and 30 seconds without a blow, or hardly any threat and 5 seconds
        // without one.
        if ((!alert && s_music.sinceBlow >= MUSIC_ALERT_SECONDS) ||
            (s_music.threat <= 0.1f && s_music.sinceBlow >= MUSIC_QUIET_SECONDS))
            s_music.combat = false;
    } else if (alert && s_music.sinceBlow < MUSIC_ALERT_SECONDS && s_music.threat >= 0.5f) {
        s_music.combat = true;
    }

    const int32_t state = SndGetMusicState();
    // Switches between the calm and combat states only; another state that AvMusicSelectTheme has
    // set is left playing.
    if (s_music.combat && state == MUSIC_STATE_CALM) {
        SndSetVariable(MUSIC_VAR_FOURFOLD, 0);
        SndSetVariable(MUSIC_VAR_THREAT, 0);
        SndSetMusicState(MUSIC_STATE_COMBAT, 0);
    } else if (!s_music.combat && state == MUSIC_STATE_COMBAT) {
        SndSetVariable(MUSIC_VAR_FOURFOLD, s_music.fourfoldNear);
        SndSetVariable(MUSIC_VAR_THREAT, s_music.threat >= 1.5f);
        SndSetMusicState(MUSIC_STATE_CALM, 0);
    }
    SndSetVariable(MUSIC_VAR_COMBAT, s_music.combat);
}

void AvMusicResetCombatClock()
{
    s_music.sinceBlow = 0;
}

void AvMusicSelectTheme(uint32_t theme, uint32_t)
{
    if (theme >= AV_MUSIC_THEMES)
        return;
    uint32_t state = 0, track = 0;
    ConstMusicGet(theme, &state, &track);
    SndSetMusicState(int32_t(state), int32_t(track));
}

bool AvMusicInCombat()
{
    return s_music.combat;
}

float AvMusicGetThreat()
{
    return s_music.threat;
}
