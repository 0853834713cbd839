/*
 * Parses a compiled cinematic script and plays it against its own clock. The constructor fills the
 * statement list, scene table, string pool and position tokens, and BindToken adds the character
 * tokens. PlayScene turns a scene's statements into camera keys or timed entries, and Advance
 * moves the clock and executes the entries that are due, mostly through CineServices. Begin saves
 * the sound volumes that End puts back, so it has to run first. A second spoken line waits in a
 * file-level string that Speak fills and SoundEvent broadcasts.
 */
#include "game/cinematic/cinescript.h"

#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/cinematic/cinesvc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

const char CINESCRIPT_INVALID[] = "Invalid cinematic script received";
// Sound types of the categories of statement 13.
const unsigned CINESCRIPT_CATEGORY_TYPES[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
const uint32_t CINESCRIPT_SOUND_BY_CHAR = 0x10000;
const uint32_t CINESCRIPT_SOUND_ALWAYS = 0x2000;
const uint32_t CINESCRIPT_SOUND_FADE_MS = 500;
const uint32_t CINESCRIPT_VOLUME_RESTORE_MS = 250;

// The line that statement 41 leaves for the dialogue sound to bring up.
std::u16string s_cineScriptPendingLine;

const CineServices* Svc()
{
    return CineSvcGet();
}

// Argument slots are 32-bit integers that may hold the bits of a float, for example 0x3f800000 for
// 1.0f. Copying the bytes avoids the undefined behaviour of reading through a cast pointer.
float ArgFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t FloatArg(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float DegreesToRadians(int32_t degrees)
{
    return CineCameraNormalize(float(degrees) * CINE_PI / 180.0f);
}

// An index past the table gives opaque black with style 7, the same as row 0. Otherwise the row is
// packed as alpha, red, green, blue: row 3, {40, 140, 255, 35, 4}, becomes 0x23288cff with style
// 4.
uint32_t FadeColour(uint32_t index, uint32_t* style)
{
    if (index >= CINE_FADE_COLOURS) {
        *style = 7;
        return 0xff000000;
    }
    const CineFadeColour& c = CINE_FADE_COLOUR_TABLE[index];
    *style = c.style;
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// A text that the coded-text layer takes as a parameter: the text itself
// when it is coded text, else the empty string (id 0) followed by the text
// as a literal run (control words dropped). Empty when nothing valid can be
// made of it.
std::u16string CodedParam(const char16_t* text)
{
    if (*text && TextValidateCoded(text))
        return text;
    std::u16string coded(1, WORD_VALUE_BASE);
    coded += CONCAT_LITERAL;
    for (const char16_t* c = text; *c; ++c)
        if (*c >= u' ')
            coded += *c;
    coded += TERM_INTERMEDIATE;
    // Validated once more, so a caller gets either text the coded layer accepts or an empty
    // string, which Speak takes as a reason to drop the line.
    return TextValidateCoded(coded.c_str()) ? coded : std::u16string();
}

// Statements that a repeat brings back.
bool Repeatable(uint32_t type)
{
    switch (type) {
        case CINE_ST_MARKER:
        case CINE_ST_OVERLAY_FADE:
        case CINE_ST_FADE_BLACK:
        case CINE_ST_FADE_COLOUR:
        case CINE_ST_SUBTITLE:
        case CINE_ST_SPEAK:
        case CINE_ST_SPEAK_TWO:
        case CINE_ST_ANIMATE:
        case CINE_ST_ANIMATE_LOOP:
        case CINE_ST_ANIMATE_LOOP_END:
        case CINE_ST_SEQUENCE_PLAY:
        case CINE_ST_SEQUENCE_STOP:
        case CINE_ST_SEQUENCE_VALUE:
        case CINE_ST_SEQUENCE_LOOP:
        case CINE_ST_CAPTION:
        case CINE_ST_TERRAIN_UPDATE:
        // The repeat statement is itself brought back, which is what carries a repetition on to
        // its next pass; Repeat lowers its count each time.
        case CINE_ST_REPEAT:
            return true;
        default:
            return false;
    }
}

// The two ranges rely on the statement numbers: 23 to 26 and 29 to 33 are camera statements, while
// 27 and 28, the height statements between them, go to the timed list. A new statement numbered
// inside a range would be taken for a camera statement.
bool IsCameraStatement(uint32_t type)
{
    return (type >= CINE_ST_ANGLE && type <= CINE_ST_FOV_BASE) ||
           (type >= CINE_ST_LOOK_CHAR && type <= CINE_ST_LOOK_FOLLOW);
}

} // namespace

// ---------------------------------------------------------------------------
// Life

CCineScript::CCineScript(unsigned dataSize, const uint8_t* data)
{
    // Parse reads the first byte without a check, so it must not be called for empty data.
    if (dataSize)
        Parse(dataSize, data);
    // The callback is registered without a script pointer, which is why the line it broadcasts
    // lives at file level. The destructor unregisters it under the same key.
    Svc()->sndRegisterEvent(SoundEvent, CINE_SOUND_EVENT_KEY, 0);
    Svc()->sndSetVariable(CINE_SOUND_VARIABLE, 1);
}

CCineScript::~CCineScript()
{
    const CineServices* svc = Svc();
    // Sounds attached to characters end with the script.
    m_attached.clear();
    m_soundAgents.clear();
    for (HSound sound : m_sounds)
        svc->sndRelease(sound, CINESCRIPT_SOUND_FADE_MS);
    m_sounds.clear();
    svc->sndSetVariable(CINE_SOUND_VARIABLE, 0);
    svc->sndUnregisterEvent(CINE_SOUND_EVENT_KEY);
    // Every character bound to a token is shown again, whatever the token's
    // number (a token bound twice shows both agents).
    std::vector<uint32_t> shown;
    // Several tokens may be bound to one agent, so the agents already handled are remembered and
    // the opacity call is made once for each agent.
    for (const auto& [token, agent] : m_bound) {
        if (std::find(shown.begin(), shown.end(), agent) != shown.end())
            continue;
        shown.push_back(agent);
        svc->avSetOpacity(agent, 1.0f, 0);
    }
    s_cineScriptPendingLine.clear();
    MatEffectSetScale(0.0f);
    // The scale returns to 1 over 250 ms for all sound types, whether or not a statement changed
    // it.
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        svc->sndScaleType(type, 1.0f, CINESCRIPT_VOLUME_RESTORE_MS);
}

void CCineScript::Begin()
{
    m_flags |= CINE_SCRIPT_RUNNING;
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        // The volumes have to be saved before any sound-scale statement runs, because End restores
        // these values.
        m_savedVolumes[type] = Svc()->sndGetVolume(type);
        Svc()->sndScaleType(type, 1.0f, 0);
    }
    TakeInitialCamera();
    MakeBaseCurrent();
}

void CCineScript::End()
{
    // The flag is set by the sound-scale statement. Without it the volumes are left alone, so a
    // change made elsewhere during the cinematic is not overwritten.
    if (!(m_flags & CINE_SCRIPT_VOLUMES_CHANGED))
        return;
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        Svc()->sndSetVolume(type, m_savedVolumes[type]);
        Svc()->sndScaleType(type, 1.0f, 0);
    }
}

// Entries still waiting are thrown away, not executed. With the end flag set and the timed list
// empty, the next CinematicCliUpdate ends the cinematic.
void CCineScript::Skip()
{
    m_flags |= CINE_SCRIPT_END;
    ClearCamera();
    m_timed.clear();
    MakeBaseCurrent();
}

// ---------------------------------------------------------------------------
// Parsing

void CCineScript::Parse(unsigned dataSize, const uint8_t* data)
{
    // Byte 0 is the format flag and statements start at byte 1. A nonzero flag means that each
    // statement header carries a group byte after its type.
    const uint8_t* at = data + 1;
    const uint8_t* const end = data + dataSize;
    const bool grouped = data[0] != 0;
    bool failed = false;
    // Reads `bytes` little-endian bytes; false at the end of the data.
    auto read = [&](unsigned bytes, uint32_t* value) {
        // Compares the bytes that remain, so the pointer never moves past the end of the data.
        if (unsigned(end - at) < bytes)
            return false;
        // Built byte by byte, so neither alignment nor the byte order of the machine matters: e8
        // 03 00 00 gives 1000.
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= uint32_t(at[i]) << (8 * i);
        at += bytes;
        *value = v;
        return true;
    };
    while (at < end && !failed) {
        const uint8_t type = *at++;
        // The range test comes first because CineCommandGetDef asserts it. An unknown type stops
        // the parse, since its length is unknown and the next statement cannot be found.
        const CineCommandDef* def = type < CINE_STATEMENTS ? CineCommandGetDef(type) : nullptr;
        if (!def) {
            failed = true;
            break;
        }
        // Zeroed, so the group is 0 in an ungrouped script and unused argument slots hold 0.
        CineStatement st = {};
        st.type = type;
        if (def->header) {
            uint32_t value = 0;
            if (grouped) {
                if (!read(1, &value)) {
                    failed = true;
                    break;
                }
                st.group = value;
            }
            uint32_t ms = 0;
            if (!read(1, &value) || !read(4, &ms)) {
                failed = true;
                break;
            }
            st.scene = value;
            // The wire carries milliseconds from the start of the scene: 1500 becomes 1.5 seconds.
            st.time = float(ms) / 1000.0f;
        }
        for (unsigned f = 0; f < def->argCount && !failed; ++f) {
            const CineField& field = def->args[f];
            uint32_t value = 0;
            if (field.wire == CINE_WIRE_TEXT) {
                // UTF-16 units up to a terminating 0 inside the data.
                const uint8_t* start = at;
                bool terminated = false;
                // A unit needs two bytes, so a single byte left at the end counts as a missing
                // terminator and fails the parse.
                while (unsigned(end - at) >= 2) {
                    const char16_t unit = char16_t(at[0] | at[1] << 8);
                    at += 2;
                    if (!unit) {
                        terminated = true;
                        break;
                    }
                }
                if (!terminated) {
                    failed = true;
                    break;
                }
                std::u16string text;
                // `at` already stands behind the terminator, and the strict comparison leaves the
                // terminator out. A text of two units takes 6 bytes: offsets 0 and 2 are copied,
                // and at 4 the test 4 + 2 < 6 ends the loop.
                for (const uint8_t* p = start; p + 2 < at; p += 2)
                    text += char16_t(p[0] | p[1] << 8);
                st.a[field.arg] = AddString(text.data(), text.size());
                continue;
            }
            if (!read(field.wire, &value)) {
                failed = true;
                break;
            }
            switch (field.conv) {
                case CINE_CONV_INT:
                    st.a[field.arg] = value;
                    break;
                case CINE_CONV_FLOAT:
                    // A 32-bit field is signed and a narrower one is not: 0xffffff9c becomes
                    // -100.0f, while a 16-bit 0xffff becomes 65535.0f. The slot keeps the float's
                    // bits, to be read back with ArgFloat.
                    st.a[field.arg] =
                        FloatArg(field.wire == CINE_WIRE_32 ? float(int32_t(value)) : float(value));
                    break;
                case CINE_CONV_DEG16:
                    // The narrowing cast restores the sign that the unsigned read dropped: 0xffa6
                    // is -90 degrees. The 8-bit case below works the same way.
                    st.a[field.arg] = FloatArg(DegreesToRadians(int16_t(value)));
                    break;
                case CINE_CONV_DEG8:
                    st.a[field.arg] = FloatArg(DegreesToRadians(int8_t(value)));
                    break;
                default:
                    ASSERT_MSG(false, "No valid case for switch variable 'field.conv'");
            }
        }
        // Leaves before the statement is stored, so a half-read statement never enters the list.
        if (failed)
            break;
        if (type == CINE_ST_POSITION || type == CINE_ST_POSITION_GROUND) {
            CineVec3 point;
            point.x = ArgFloat(st.a[1]);
            point.y = ArgFloat(st.a[2]);
            // The ground form has no height on the wire and takes the terrain altitude now, while
            // parsing; it is not looked up again when the token is used.
            point.z = type == CINE_ST_POSITION ? ArgFloat(st.a[3])
                                               : Svc()->mapTerrainAltitude(point.x, point.y);
            // Position statements define tokens and do not enter the statement list. A later
            // definition of the same token replaces the earlier one.
            m_posTokens[st.a[0]] = point;
            continue;
        }
        if (m_scenes.size() <= st.scene)
            m_scenes.resize(st.scene + 1);
        m_statements.push_back(st);
    }
    // The statements read before the fault are kept and still get their scene entries below.
    if (failed) {
        m_parseFailed = true;
        LOG_AT(2, "%s", CINESCRIPT_INVALID);
    }
    // Scene table: each run of one scene number opens and closes its entry.
    uint32_t scene = 0;
    for (uint32_t i = 0; i < m_statements.size(); ++i) {
        // Statements of a scene must be adjacent, because an entry is just a first index and a
        // count. For scenes 0, 0, 1, 1, 1 the change at index 2 gives scene 0 a count of 2 and
        // starts scene 1 at 2.
        if (i == 0 || m_statements[i].scene != scene) {
            if (i)
                m_scenes[scene].count = i - m_scenes[scene].first;
            scene = m_statements[i].scene;
            m_scenes[scene].first = i;
        }
    }
    // The last run has no change of scene after it, so it is closed here; in the example above
    // scene 1 gets 5 - 2 = 3.
    if (!m_statements.empty())
        m_scenes[scene].count = uint32_t(m_statements.size()) - m_scenes[scene].first;
}

// Returns an offset and not a pointer, because the pool may move when it grows. A text of 2 units
// added at offset 10 takes 3 units with its terminator, so the next one starts at 13.
uint32_t CCineScript::AddString(const char16_t* text, size_t length)
{
    const uint32_t index = uint32_t(m_pool.size());
    m_pool.append(text, length);
    m_pool += u'\0';
    return index;
}

const char16_t* CCineScript::GetString(uint32_t index) const
{
    // An index outside the pool gives an empty text. The returned pointer is good until the next
    // AddString, which may move the pool.
    return index < m_pool.size() ? m_pool.c_str() + index : u"";
}

bool CCineScript::GetTokenAgent(uint32_t tokenId, uint32_t* agent) const
{
    const auto it = m_charTokens.find(tokenId);
    if (it == m_charTokens.end())
        return false;
    *agent = it->second.agent;
    return true;
}

bool CCineScript::GetPositionToken(uint32_t tokenId, CineVec3* point) const
{
    const auto it = m_posTokens.find(tokenId);
    if (it == m_posTokens.end())
        return false;
    *point = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// Tokens and scenes

void CCineScript::BindToken(uint32_t tokenId, uint32_t agentId, const char16_t* name)
{
    const size_t length = std::char_traits<char16_t>::length(name);
    const auto it = m_charTokens.find(tokenId);
    // Repeating an identical binding costs neither pool space nor one of the limited bindings.
    if (it != m_charTokens.end() && it->second.agent == agentId &&
        GetString(it->second.name) == std::u16string_view(name, length))
        return; // bound so already
    // An accepted binding appends its name to the pool even when it replaces an older one, so this
    // limit also bounds the growth of the pool.
    if (m_binds >= CINE_BINDS_MAX) {
        LOG_AT(2, "Cinematic: more than %u token bindings; the rest are dropped", CINE_BINDS_MAX);
        return;
    }
    ++m_binds;
    // Rebinding a token redirects later statements to the new agent. The old pair stays in
    // m_bound, so the destructor makes both agents visible again.
    m_charTokens[tokenId] = {agentId, AddString(name, length)};
    const std::pair<uint32_t, uint32_t> bound(tokenId, agentId);
    if (std::find(m_bound.begin(), m_bound.end(), bound) == m_bound.end())
        m_bound.push_back(bound);
}

void CCineScript::PlayScene(unsigned index)
{
    if (index >= m_scenes.size())
        return;
    // Scene 1 restarts the clock at 0 and sets the camera up afresh; other scenes carry on from
    // the present clock.
    if (index == 1) {
        m_clock = 0;
        TakeInitialCamera();
        MakeBaseCurrent();
        m_flags |= CINE_SCRIPT_CAMERA_SET;
    }
    if (index != 0)
        AddSceneCameraStart();
    const CineScene& scene = m_scenes[index];
    for (uint32_t i = scene.first; i < scene.first + scene.count; ++i) {
        const CineStatement& st = m_statements[i];
        // Statement times count from the start of the scene: at clock 12.0 a statement with time
        // 1.5 falls due at 13.5.
        const float time = m_clock + st.time;
        if (IsCameraStatement(st.type)) {
            AddCameraStatement(st, time);
            continue;
        }
        // Three arguments are enough, since only the position and angle statements have four and
        // neither gets here. Entries are appended in script order, and as Advance looks only at
        // the front, an entry waits for those before it.
        AddTimed({time, st.type, st.group, {st.a[0], st.a[1], st.a[2]}}, false);
    }
}

void CCineScript::AddTimed(const CineTimed& timed, bool ordered)
{
    // Counts insertions over the life of the script, not the present length, so repeats cannot add
    // entries without end. The message is logged once.
    if (m_timedInserted >= CINE_TIMED_MAX) {
        if (!m_timedCapLogged) {
            m_timedCapLogged = true;
            LOG_AT(2, "Cinematic: more than %u timed statements; the rest are dropped",
                   CINE_TIMED_MAX);
        }
        return;
    }
    ++m_timedInserted;
    if (!ordered) {
        m_timed.push_back(timed);
        return;
    }
    // After every entry of the same time (searched from the back, where
    // repeats mostly land).
    auto it = m_timed.end();
    while (it != m_timed.begin() && std::prev(it)->time > timed.time)
        --it;
    // With times 1, 2, 2, 3 in the list, a new 2 goes in front of the 3, so entries of equal time
    // run in the order they were added.
    m_timed.insert(it, timed);
}

// ---------------------------------------------------------------------------
// Running

void CCineScript::Advance(float seconds)
{
    m_clock += seconds;
    if (!m_angleKeys.empty() && m_angleKeys.front().time <= m_clock)
        ProcessAngle();
    if (!m_fovKeys.empty() && m_fovKeys.front().time <= m_clock)
        ProcessFov();
    if (!m_lookKeys.empty() && m_lookKeys.front().time <= m_clock)
        ProcessLookAt();
    while (!m_timed.empty() && m_timed.front().time <= m_clock) {
        // Copied and removed before it runs, because a repeat statement inserts into this same
        // list while executing. The loop goes on until nothing is due, so a long frame catches up
        // on all it missed.
        const CineTimed timed = m_timed.front();
        m_timed.pop_front();
        Execute(timed);
    }
    // Comes after the statements, so a sound attached in this frame is placed at its character at
    // once.
    UpdateAttachedSounds();
}

bool CCineScript::CharAgent(uint32_t token, uint32_t* agent) const
{
    return GetTokenAgent(token, agent);
}

void CCineScript::Execute(const CineTimed& t)
{
    const CineServices* svc = Svc();
    uint32_t agent = 0;
    switch (t.type) {
        case CINE_ST_MARKER:
            // A marker has no effect of its own, but its entry stays in the timed list until its
            // time comes and so can hold back the end of the cinematic.
            break;
        case CINE_ST_OVERLAY_FADE: {
            CineUiSecondsRec rec = {float(t.a[0]) / 1000.0f};
            svc->broadcast(CINE_UI_OVERLAY_FADE, &rec);
            break;
        }
        case CINE_ST_FADE_BLACK: {
            CineUiFadeRec rec = {float(t.a[0]) * 0.001f, 0xff000000, 7};
            svc->broadcast(CINE_UI_FADE, &rec);
            break;
        }
        case CINE_ST_FADE_COLOUR: {
            CineUiFadeRec rec = {float(t.a[0]) * 0.001f, 0, 0};
            rec.colour = FadeColour(t.a[1], &rec.style);
            svc->broadcast(CINE_UI_FADE, &rec);
            break;
        }
        case CINE_ST_SOUND_SCALE: {
            // A category past the table is skipped; a volume above 100 is 100.
            if (t.a[0] >= CINE_SOUND_CATEGORIES) {
                LOG_AT(2, "Cinematic: sound category %u out of range", t.a[0]);
                break;
            }
            const uint32_t percent = t.a[1] > 100 ? 100 : t.a[1];
            svc->sndScaleType(CINESCRIPT_CATEGORY_TYPES[t.a[0]], float(percent) / 100.0f, t.a[2]);
            // Tells End that the saved volumes have to be put back.
            m_flags |= CINE_SCRIPT_VOLUMES_CHANGED;
            break;
        }
        case CINE_ST_SOUND:
            PlaySound(1, CINE_NO_TOKEN, CINE_NO_TOKEN, t.a[0], t.a[1], false);
            break;
        case CINE_ST_SOUND_AT_CHAR:
            PlaySound(1, t.a[0], CINE_NO_TOKEN, t.a[1], t.a[2], false);
            break;
        case CINE_ST_SOUND_2:
            PlaySound(3, CINE_NO_TOKEN, CINE_NO_TOKEN, t.a[0], t.a[1], false);
            break;
        case CINE_ST_SOUND_AT_POSITION:
            PlaySound(1, CINE_NO_TOKEN, t.a[0], t.a[1], t.a[2], false);
            break;
        case CINE_ST_SOUND_4:
            PlaySound(4, CINE_NO_TOKEN, CINE_NO_TOKEN, t.a[0], t.a[1], false);
            break;
        case CINE_ST_SOUND_ATTACHED:
            PlaySound(4, t.a[0], CINE_NO_TOKEN, t.a[1], t.a[2], true);
            break;
        case CINE_ST_ENV_FADE:
            svc->mapEnvFade(t.a[0], t.a[1], float(t.a[2]) / 1000.0f);
            break;
        case CINE_ST_JITTER: {
            // The first argument is a percentage of 32: 50 gives an amplitude of 16. The second
            // turns from milliseconds into seconds.
            CineUiJitterRec rec = {float(t.a[0]) * 0.01f * 32.0f, float(t.a[1]) / 1000.0f};
            svc->broadcast(CINE_UI_JITTER, &rec);
            break;
        }
        case CINE_ST_SHAKE: {
            CineUiShakeRec rec = {float(t.a[0]), float(t.a[1]) * 0.01f, float(t.a[2]) / 1000.0f};
            svc->broadcast(CINE_UI_SHAKE, &rec);
            break;
        }
        case CINE_ST_HEIGHT_CHAR:
            if (!CharAgent(t.a[0], &agent))
                break;
            // The offset is the agent's height relative to 80, so a height of 95 gives 15. It
            // stays in force until another height statement changes it.
            if (svc->avValidate(agent))
                m_heightOffset = svc->avGetHeight(agent) - 80.0f;
            else
                LOG_AT(2, "Character token %d invalid agent", int(t.a[0]));
            break;
        case CINE_ST_HEIGHT_RESET:
            m_heightOffset = 0;
            break;
        case CINE_ST_SUBTITLE: {
            // The script gives whole seconds and the record takes milliseconds, so 4 becomes 4000.
            CineUiTextRec rec = {GetString(t.a[0]), t.a[1] * 1000};
            svc->broadcast(CINE_UI_SUBTITLE, &rec);
            break;
        }
        case CINE_ST_OPACITY:
            if (CharAgent(t.a[0], &agent))
                svc->avSetOpacity(agent, float(t.a[1]) / 100.0f, t.a[2]);
            break;
        case CINE_ST_SPEAK:
            Speak(t.a[0], t.a[1], false);
            break;
        case CINE_ST_SPEAK_TWO:
            // Without a bound character neither line is spoken. Otherwise the first is shown now
            // and the second is held until SoundEvent runs.
            if (!CharAgent(t.a[0], &agent))
                break;
            Speak(t.a[0], t.a[1], false);
            Speak(t.a[0], t.a[2], true);
            break;
        case CINE_ST_HELD_ITEMS:
            if (CharAgent(t.a[0], &agent))
                svc->avSetHeldItems(agent, t.a[1] != 0);
            break;
        case CINE_ST_ANIMATE:
        case CINE_ST_ANIMATE_LOOP:
            if (CharAgent(t.a[0], &agent))
                svc->avPlayAnimation(agent, t.a[1], t.type == CINE_ST_ANIMATE_LOOP, 0);
            break;
        case CINE_ST_ANIMATE_OFFSET:
        case CINE_ST_ANIMATE_LOOP_OFFSET: {
            const bool loop = t.type == CINE_ST_ANIMATE_LOOP_OFFSET;
            // Only logged: the animation is still requested with offset 0.
            if (!t.a[2])
                LOG_AT(2, "%s will choose a random animation if offset is 0!",
                       loop ? "CharacterAnimateLoopBeginOffset" : "CharacterAnimateOffset");
            if (CharAgent(t.a[0], &agent))
                svc->avPlayAnimation(agent, t.a[1], loop, t.a[2]);
            break;
        }
        case CINE_ST_ANIMATE_LOOP_END:
            if (CharAgent(t.a[0], &agent))
                svc->avEndAnimationLoop(agent);
            break;
        case CINE_ST_SEQUENCE_PLAY:
        case CINE_ST_SEQUENCE_LOOP:
            if (CharAgent(t.a[0], &agent))
                svc->avPlaySequence(agent, t.a[1], t.type == CINE_ST_SEQUENCE_LOOP);
            break;
        case CINE_ST_SEQUENCE_STOP:
            if (CharAgent(t.a[0], &agent))
                svc->avStopSequence(agent, t.a[1]);
            break;
        case CINE_ST_SEQUENCE_VALUE:
            if (CharAgent(t.a[0], &agent))
                svc->avSetSequenceValue(agent, t.a[1], float(t.a[2]) / 100.0f);
            break;
        case CINE_ST_CAPTION: {
            CineUiCaptionRec rec = {GetString(t.a[0]), GetString(t.a[1]), t.a[2]};
            svc->broadcast(CINE_UI_CAPTION, &rec);
            break;
        }
        case CINE_ST_EFFECT_FADE_TIME:
            MatEffectSetFadeTime(float(t.a[0]) / 1000.0f);
            break;
        case CINE_ST_EFFECT_AMOUNT:
            MatEffectSetAmount(float(t.a[0]) / 100.0f);
            break;
        case CINE_ST_EFFECT_PAIR:
            MatEffectSetPair(float(t.a[0]) / 100.0f, float(t.a[1]) / 100.0f);
            break;
        case CINE_ST_EFFECT_SCALE:
            MatEffectSetScale(float(t.a[0]) / 1000.0f);
            break;
        case CINE_ST_EFFECT_TINT: {
            uint8_t rgb[3] = {0, 0, 0};
            // An index past the table leaves the tint black. Alpha and style of the row are not
            // used here.
            if (t.a[2] < CINE_FADE_COLOURS) {
                const CineFadeColour& c = CINE_FADE_COLOUR_TABLE[t.a[2]];
                rgb[0] = c.r;
                rgb[1] = c.g;
                rgb[2] = c.b;
            }
            MatEffectSetTint(float(t.a[0]) / 100.0f, rgb, float(t.a[1]) / 100.0f);
            break;
        }
        case CINE_ST_TERRAIN_UPDATE:
            svc->mapEnableTerrainUpdate(t.a[0] != 0);
            break;
        case CINE_ST_REPEAT:
            Repeat(t);
            break;
        default:
            // Camera statements never enter the timed list, and the parser keeps
            // only defined statements.
            ASSERT_MSG(false, "No valid case for switch variable 't.type'");
    }
}

// Schedules the repeatable statements of the same group again, whichever scene they belong to,
// counting from the time of the repeat. If it fires at 10.0, a statement with time 1.5 comes back
// at 11.5.
void CCineScript::Repeat(const CineTimed& timed)
{
    const uint32_t count = timed.a[0];
    if (!count)
        return;
    for (const CineStatement& st : m_statements) {
        if (st.group != timed.group || !Repeatable(st.type))
            continue;
        CineTimed copy = {timed.time + st.time, st.type, st.group, {st.a[0], st.a[1], st.a[2]}};
        // The copy carries the lowered count in place of the script's own value, or the repetition
        // would not stop. A count of 3 brings the group back three times, with repeats of 2, 1 and
        // 0, and the last returns at once.
        if (st.type == CINE_ST_REPEAT)
            copy.a[0] = count - 1;
        // Inserted by time, because the list may already hold entries that fall due later than
        // this copy.
        AddTimed(copy, true);
    }
}

void CCineScript::PlaySound(uint32_t flags, uint32_t charToken, uint32_t posToken, uint32_t fileId,
                            uint32_t volume, bool attach)
{
    if (!fileId)
        return;
    if (!FileIdIsValid(fileId)) {
        LOG_AT(2, "Cinematic: sound file id %u has no name", fileId);
        return;
    }
    const CineServices* svc = Svc();
    float point[3];
    const float* position = nullptr;
    uint32_t agent = 0;
    bool haveAgent = false;
    // A bound character takes precedence over a position token. If its agent is not valid, the
    // position stays null and the sound is played without one; the position token is not tried.
    if (charToken != CINE_NO_TOKEN && GetTokenAgent(charToken, &agent)) {
        haveAgent = true;
        if (svc->avValidate(agent)) {
            AvPoint3 p;
            svc->avGetPosition(&p, agent);
            point[0] = p.x;
            point[1] = p.y;
            point[2] = p.z;
            position = point;
        }
    } else if (posToken != CINE_NO_TOKEN) {
        CineVec3 p;
        if (GetPositionToken(posToken, &p)) {
            point[0] = p.x;
            point[1] = p.y;
            point[2] = p.z;
            position = point;
        }
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    // Of the calls in Execute only the attached sound meets this condition: it passes flags 4 with
    // a character, while the sound at a character passes 1.
    if (charToken != CINE_NO_TOKEN && !(flags & 3))
        flags |= CINESCRIPT_SOUND_BY_CHAR;
    flags |= CINESCRIPT_SOUND_ALWAYS;
    HSound sound = svc->sndPlay(name, flags, position);
    if (!sound)
        return;
    // Volumes of 100 and above leave the handle as it was created; 40 sets it to 0.4.
    if (volume < 100)
        svc->sndSetHandleVolume(sound, float(volume) / 100.0f);
    // Kept so the destructor can release the handle.
    m_sounds.push_back(sound);
    if (attach && haveAgent) {
        // The sound follows the character until the script ends.
        m_attached.emplace_back(sound, agent);
        bool known = false;
        // One agent may carry several sounds, so m_attached can name it repeatedly while
        // m_soundAgents lists it once.
        for (uint32_t a : m_soundAgents)
            known = known || a == agent;
        if (!known)
            m_soundAgents.push_back(agent);
    }
}

void CCineScript::UpdateAttachedSounds()
{
    const CineServices* svc = Svc();
    for (const auto& [sound, agent] : m_attached) {
        // The entry is kept and the sound stays where it last was, so it follows again if the
        // agent becomes valid later.
        if (!svc->avValidate(agent))
            continue;
        AvPoint3 p;
        svc->avGetPosition(&p, agent);
        const float point[3] = {p.x, p.y, p.z};
        svc->sndSetPosition(sound, point);
    }
}

// Builds the spoken line from the name bound to the token and the text, and either broadcasts it
// or holds it back. An unbound token is ignored without a message, while text that cannot be
// encoded is logged.
void CCineScript::Speak(uint32_t token, uint32_t text, bool pending)
{
    const auto it = m_charTokens.find(token);
    if (it == m_charTokens.end())
        return;
    const std::u16string name = CodedParam(GetString(it->second.name));
    const std::u16string line = CodedParam(GetString(text));
    if (name.empty() || line.empty()) {
        LOG_AT(2, "Cinematic: line of token %u is no valid text", token);
        return;
    }
    const char16_t* coded = TextEncode(CINE_TEXT_SPEECH, TEXT_PARAM_CODED_1, name.c_str(),
                                       TEXT_PARAM_CODED_2, line.c_str(), TEXT_PARAM_END);
    if (pending) {
        // The assignment copies the text, so the held line does not depend on the encoder's
        // buffer. There is room for one line: a new one replaces a line still waiting.
        s_cineScriptPendingLine = coded;
        return;
    }
    CineUiTextRec rec = {coded, CINE_SPEECH_MS};
    Svc()->broadcast(CINE_UI_SUBTITLE, &rec);
}

// Broadcasts the held line when the sound event arrives. The line is not cleared here, so another
// event shows it again until a new line replaces it or the script is destroyed.
void CCineScript::SoundEvent(int32_t)
{
    if (s_cineScriptPendingLine.empty())
        return;
    CineUiTextRec rec = {s_cineScriptPendingLine.c_str(), CINE_SPEECH_MS};
    Svc()->broadcast(CINE_UI_SUBTITLE, &rec);
}
