// Sound scripts: compiled once per cache entry, run by one context per
// playing instance. Faults inside an instruction are absorbed; only the end,
// running past the code, a bad opcode, a truncated instruction, the
// instruction limit and a bad wait end a script.
#include "engine/sound/sndscript.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/artistry/sndplugin.h"
#include "engine/sound/sndmusic.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Unpacks a script's bytecode and file names from RIFF data into a shared code object and
// interprets it in a context. Instructions gather settings in m_request, and a play instruction
// turns these into a child sound or a music held by the context. SndScriptRun continues from m_pc
// until the script waits, ends or reaches a limit, and returns the wait in milliseconds, 0 when
// nothing is left. Stopping, resetting or destroying the context closes what it started.
const unsigned STACK_SIZE = 32;
const unsigned REGISTERS = 32;

// Filled by SndScriptCodeCreate and only read afterwards, so several contexts can share it.
class CScriptCode : public CRefObj
{
  public:
    std::vector<uint8_t> m_code; // with a final `end`
    std::vector<std::u16string> m_files;
    std::u16string m_folder;
    uint32_t m_bytes = 0;
};

// The state of one running instance. It persists between calls of SndScriptRun, which is how a
// script resumes after a wait.
class CScriptContext : public CRefObj
{
  public:
    ~CScriptContext() override;
    void CloseChildren();

    // Borrowed: m_codeHandle is what keeps this object alive.
    CScriptCode* m_code = nullptr;
    HSndScriptCode m_codeHandle = nullptr;
    // Settings for the next sound, built up by the instructions before SOP_PLAY.
    SndInfo m_request;
    std::vector<HSound> m_children;
    HMusic m_music = nullptr;
    bool m_signalled = false;
    int32_t m_reverbIndex = -1;
    // What the request's flags return to after each SOP_PLAY.
    uint32_t m_initialFlags = 0;
    // A 3 means not chosen yet; Play then takes the mode from the sound's category.
    uint32_t m_mode3d = 3;
    // Byte offset into the code; negative once the script has ended.
    int32_t m_pc = 0;
    int32_t m_stack[STACK_SIZE] = {};
    unsigned m_depth = 0;
    int32_t m_registers[REGISTERS] = {};
    // Written by SndScriptSetParam as well as by the script.
    std::unordered_map<uint32_t, int32_t> m_params;

    // An empty stack yields slot 0 instead of reading below the array.
    int32_t Pop()
    {
        if (!m_depth)
            return m_stack[0];
        return m_stack[--m_depth];
    }
    // A value out of range becomes the lower bound, not the nearer one: 150 for a range of 0 to
    // 100 gives 0.
    int32_t PopWithin(int32_t lo, int32_t hi)
    {
        int32_t v = Pop();
        return v < lo || v > hi ? lo : v;
    }
    // On a full stack the value is dropped.
    void Push(int32_t v)
    {
        if (m_depth < STACK_SIZE)
            m_stack[m_depth++] = v;
    }
    // Makes an empty stack one deep, so that an operator always has a slot to write its result to.
    int32_t& Top()
    {
        if (!m_depth)
            m_depth = 1;
        return m_stack[m_depth - 1];
    }
    // A register number past the end falls back to register 0.
    int32_t& Register(uint8_t r) { return m_registers[r < REGISTERS ? r : 0]; }
    // Handles of finished sounds count too, until SndScriptRun removes them.
    bool HasChildren() const { return !m_children.empty() || m_music; }
    bool Play(int32_t n);
    void PlayMusic(int32_t n);
    bool ResolveName(int32_t n, char16_t* name);
};

CScriptContext* LookupContext(HSndScriptContext context)
{
    ASSERT_MSG(context, "context");
    return static_cast<CScriptContext*>(HandleLookup(context, HANDLE_KEY_SND_SCRIPT_CONTEXT));
}

CScriptContext::~CScriptContext()
{
    CloseChildren();
    HandleCloseSafe(m_codeHandle);
}

void CScriptContext::CloseChildren()
{
    // The members are emptied before the handles are closed, so the context never holds a handle
    // that is already closed.
    std::vector<HSound> children;
    children.swap(m_children);
    for (HSound child : children)
        HandleClose(child);
    HMusic music = m_music;
    m_music = nullptr;
    HandleCloseSafe(music);
}

// The buffer must hold MAX_PATH characters. A number outside the file table gives false and leaves
// it untouched.
bool CScriptContext::ResolveName(int32_t n, char16_t* name)
{
    if (n < 0 || size_t(n) >= m_code->m_files.size())
        return false;
    const std::u16string& file = m_code->m_files[size_t(n)];
    if (m_code->m_folder.empty())
        StrCopy(name, file.c_str(), MAX_PATH);
    else
        PathAddFilename(name, m_code->m_folder.c_str(), file.c_str(), MAX_PATH);
    return true;
}

void CScriptContext::PlayMusic(int32_t n)
{
    char16_t name[MAX_PATH];
    if (!ResolveName(n, name))
        return;
    // Works on a copy, so the type and flag changes do not stay in m_request. SND_FLAG_NO_HANDLE
    // has to go because SndMusicPlay asserts that it is absent.
    SndInfo request = m_request;
    request.flags =
        (request.flags & ~(SND_FLAG_TYPE_MASK | SND_FLAG_NO_HANDLE | SND_FLAG_HANDLELESS)) |
        SND_TYPE_MUSIC;
    // Closing the handle stops this context's former music even if it carries the keep flag.
    HandleCloseSafe(m_music);
    m_music = SndMusicPlay(name, request);
}

bool CScriptContext::Play(int32_t n)
{
    if ((m_request.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        // Music started by SOP_PLAY comes from the file alone; SOP_MUSIC is the way to the
        // plug-in.
        m_request.flags |= SND_FLAG_NO_PLUGIN;
        uint32_t* params = SndPluginParams();
        params[3] = params[4] = params[5] = 0;
        PlayMusic(n);
        return true;
    }
    uint32_t category =
        (m_request.flags & SND_FLAG_CATEGORY) ? m_request.category : SND_CATEGORY_DEFAULT;
    if (m_mode3d == 3)
        m_mode3d = SndCategoryGet(category)->m_mode3d;
    // An explicit pan excludes 3D placement.
    if (!(m_request.flags & SND_FLAG_PAN))
        m_request.flags |= SndCategory3dFlags(m_mode3d);
    char16_t name[MAX_PATH];
    if (!ResolveName(n, name))
        return false;
    HSound child = SndCreate(name, m_request);
    // A sound that could not be created is left out, so the list holds no null handles.
    if (child)
        m_children.push_back(child);
    return true;
}

uint32_t ReadU32(const uint8_t* p)
{
    // Assembled byte by byte because operands follow a one-byte opcode and may be unaligned. The
    // bytes 10 27 00 00 give 10000.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The opcode plus its operand: one byte for a register, four for a constant, two for a jump
// target.
unsigned InstructionBytes(uint8_t op)
{
    switch (op) {
        case SOP_LOAD:
        case SOP_STORE:
            return 2;
        case SOP_PUSH:
            return 5;
        case SOP_JZ:
        case SOP_JNZ:
        case SOP_JMP:
            return 3;
        default:
            return 1;
    }
}

// Takes its bounds in either order. The unsigned span holds even the full range from -2147483648
// to 2147483647, where a signed difference would overflow.
int32_t RandomBetween(int32_t a, int32_t b)
{
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    uint32_t span = uint32_t(hi) - uint32_t(lo);
    return int32_t(uint32_t(lo) + SndRandRange(0, span));
}

} // namespace

// Returns null for data that is not RIFF or has no code chunk. A missing file table is accepted
// and leaves a script whose file numbers do not resolve.
HSndScriptCode SndScriptCodeCreate(const char16_t* path, const void* data, uint32_t bytes)
{
    // The RIFF object reads the caller's memory directly, so code and names are copied before it
    // is closed.
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
    if (!riff)
        return nullptr;
    unsigned codeBytes = 0;
    const uint8_t* code =
        static_cast<const uint8_t*>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes));
    if (!code) {
        HandleClose(riff);
        return nullptr;
    }
    CScriptCode* object = new CScriptCode;
    object->m_code.assign(code, code + codeBytes);
    // Stops code that runs off its own end.
    object->m_code.push_back(SOP_END);
    RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    unsigned tableBytes = 0;
    const uint8_t* table =
        static_cast<const uint8_t*>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_FILES, &tableBytes));
    if (table) {
        std::u16string name;
        // Names are 16-bit, low byte first, each ended by a zero. An empty name is stored too,
        // which keeps later numbers in place; text after the last zero and an odd last byte are
        // dropped.
        for (unsigned i = 0; i + 1 < tableBytes; i += 2) {
            char16_t c = char16_t(table[i] | table[i + 1] << 8);
            if (c) {
                // Characters beyond MAX_PATH - 1 are cut, leaving room for the terminator.
                if (name.size() < MAX_PATH - 1)
                    name += c;
                continue;
            }
            object->m_files.push_back(name);
            name.clear();
        }
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_FILES);
    }
    HandleClose(riff);
    // A path that stands for a file id has no folder, and the table's names are then used as they
    // are.
    if (path && !FileIdFromName(path)) {
        char16_t folder[MAX_PATH];
        PathGetDir(folder, path, arrsize(folder));
        object->m_folder = folder;
    }
    // Code bytes plus two per character and terminator: a name of 3 characters adds 8.
    object->m_bytes = uint32_t(object->m_code.size());
    for (const std::u16string& f : object->m_files)
        object->m_bytes += uint32_t(2 * (f.size() + 1));
    return HandleCreate<HSndScriptCode>(object, "HSndScriptCode", HANDLE_KEY_SND_SCRIPT_CODE);
}

uint32_t SndScriptCodeBytes(HSndScriptCode code)
{
    return static_cast<CScriptCode*>(HandleLookup(code, HANDLE_KEY_SND_SCRIPT_CODE))->m_bytes;
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float range,
                                         uint32_t parentFlags)
{
    ASSERT(code);
    CScriptContext* c = new CScriptContext;
    // The context has its own handle, so the caller may close theirs while the script runs.
    c->m_codeHandle = HandleDuplicate(code);
    c->m_code = static_cast<CScriptCode*>(HandleLookup(code, HANDLE_KEY_SND_SCRIPT_CODE));
    // Only the masked bits pass down from the parent; the type starts as an effect.
    c->m_initialFlags = (parentFlags & 0x8001A000) | SND_TYPE_EFFECT;
    c->m_request.flags = c->m_initialFlags;
    for (int i = 0; i < 3; ++i)
        c->m_request.position[i] = position[i];
    c->m_request.range = range;
    return HandleCreate<HSndScriptContext>(c, "HSndScriptContext", HANDLE_KEY_SND_SCRIPT_CONTEXT);
}

// Returns the script's own wait, 500 while SOP_SYNC holds, 1 after a bad wait, 100 when the code
// has ended but sounds remain, and 0 when all is over.
uint32_t SndScriptRun(HSndScriptContext context)
{
    CScriptContext* c = LookupContext(context);
    // Closes finished children first, so that SOP_SYNC and the result count those still playing.
    // After an erase the index stays, as the next child has moved into its place.
    for (size_t i = 0; i < c->m_children.size();) {
        if (!SndIsPlaying(c->m_children[i])) {
            HandleClose(c->m_children[i]);
            c->m_children.erase(c->m_children.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (c->m_music && !SndMusicIsAlive(c->m_music)) {
        HandleClose(c->m_music);
        c->m_music = nullptr;
    }

    const std::vector<uint8_t>& code = c->m_code->m_code;
    const int32_t size = int32_t(code.size());
    SndInfo& req = c->m_request;
    // The steps are counted afresh in each call, so the limit applies between waits and not to the
    // script's whole life.
    for (unsigned steps = 0; c->m_pc >= 0;) {
        // Jump targets are not checked when taken; a bad one is caught here.
        if (c->m_pc >= size || code[size_t(c->m_pc)] >= SOP_COUNT) {
            c->m_pc = -1;
            break;
        }
        const uint8_t* at = &code[size_t(c->m_pc)];
        uint8_t op = at[0];
        int32_t len = int32_t(InstructionBytes(op));
        // Without this the operand reads below could pass the end of the code.
        if (c->m_pc + len > size) {
            c->m_pc = -1;
            break;
        }
        int32_t next = c->m_pc + len;
        switch (op) {
            case SOP_LOAD:
                c->Push(c->Register(at[1]));
                break;
            case SOP_STORE:
                // Copies without popping, so the value stays on the stack until something takes
                // it.
                c->Register(at[1]) = c->Top();
                break;
            case SOP_PUSH:
                c->Push(int32_t(ReadU32(at + 1)));
                break;
            case SOP_DROP:
                c->Pop();
                break;
            case SOP_ADD: {
                int32_t a = c->Pop();
                int32_t& t = c->Top();
                // Unsigned arithmetic wraps, where signed overflow would be undefined.
                t = int32_t(uint32_t(t) + uint32_t(a));
                break;
            }
            case SOP_SUB: {
                // The last value pushed is subtracted: pushing 5 and then 3 leaves 2.
                int32_t a = c->Pop();
                int32_t& t = c->Top();
                t = int32_t(uint32_t(t) - uint32_t(a));
                break;
            }
            case SOP_LESS: {
                // The earlier value is compared with the last one: pushing 2 and then 5 leaves 1.
                int32_t a = c->Pop();
                int32_t& t = c->Top();
                t = t < a ? 1 : 0;
                break;
            }
            case SOP_JZ:
            case SOP_JNZ: {
                int32_t a = c->Pop();
                // True for SOP_JZ with zero and for SOP_JNZ with anything else. The value is
                // popped whether or not the jump is taken.
                if ((op == SOP_JZ) == (a == 0))
                    next = int32_t(at[1] | at[2] << 8);
                break;
            }
            case SOP_JMP:
                // Targets are absolute 16-bit offsets from the start of the code, so none can lie
                // past 65535.
                next = int32_t(at[1] | at[2] << 8);
                break;
            case SOP_END:
                next = -1;
                break;
            case SOP_WAIT: {
                int32_t t = c->Pop();
                if (t < 1 || t > 300000) {
                    // A wait outside 1 to 300000 ends the script. The short wait of 1 makes the
                    // next run report whether any sounds remain.
                    c->m_pc = -1;
                    return 1;
                }
                // Stored before returning, so the next run continues after the wait.
                c->m_pc = next;
                return uint32_t(t);
            }
            case SOP_RANDOM: {
                int32_t a = c->Pop();
                int32_t b = c->Pop();
                c->Push(RandomBetween(a, b));
                break;
            }
            case SOP_PLAY:
                c->Play(c->Pop());
                // Flags and envelope keys start over for the next sound, while plain values such
                // as the volume and range stay in the request.
                req.flags = c->m_initialFlags;
                req.volumeKeys.clear();
                req.pitchKeys.clear();
                req.panKeys.clear();
                break;
            case SOP_PAN:
                req.pan = float(c->PopWithin(-100, 100)) / 100.0f;
                req.flags |= SND_FLAG_PAN;
                break;
            case SOP_VOLUME:
                req.volume = SndVolumeToMillibels(float(c->PopWithin(0, 100)) / 100.0f);
                req.flags |= SND_FLAG_VOLUME;
                break;
            case SOP_PITCH:
                // Percent to a factor of 0.2 to 2. A value out of range gives the lowest, 0.2.
                req.pitch = float(c->PopWithin(20, 200)) / 100.0f;
                req.flags |= SND_FLAG_PITCH;
                break;
            case SOP_MODE3D: {
                int32_t m = c->Pop();
                // Ignored once a pan is set, and for modes other than 1 and 2.
                if (!(req.flags & SND_FLAG_PAN) && (m == 1 || m == 2))
                    req.flags |= SndCategory3dFlags(uint32_t(m));
                break;
            }
            case SOP_CHECK:
                // Takes its operand off the stack and has no other effect.
                c->PopWithin(0, 4);
                break;
            case SOP_DURATION: {
                int32_t t = c->Pop();
                req.timeLimit = uint32_t(t);
                // Positive is a time limit. Zero loops the sound unless the script was started
                // handleless, and a negative value sets neither flag.
                if (t > 0)
                    req.flags |= SND_FLAG_TIMED;
                else if (t == 0 && !(c->m_initialFlags & SND_FLAG_HANDLELESS))
                    req.flags |= SND_FLAG_LOOPING;
                break;
            }
            case SOP_VOLUME_KEY: {
                // The value is on top of the stack with its time below, as for the pan and pitch
                // keys. A negative time counts as 0.
                int32_t v = c->PopWithin(-10000, 0);
                int32_t t = c->Pop();
                SndEnvKeysAppend(&req.volumeKeys, float(v), uint32_t(t < 0 ? 0 : t));
                req.flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENV;
                break;
            }
            case SOP_PAN_KEY: {
                float v = float(c->PopWithin(-100, 100)) / 100.0f;
                int32_t t = c->Pop();
                SndEnvKeysAppend(&req.panKeys, v, uint32_t(t < 0 ? 0 : t));
                req.flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENV;
                break;
            }
            case SOP_PITCH_KEY: {
                float v = float(c->PopWithin(20, 200)) / 100.0f;
                int32_t t = c->Pop();
                SndEnvKeysAppend(&req.pitchKeys, v, uint32_t(t < 0 ? 0 : t));
                req.flags |= SND_FLAG_PITCH | SND_FLAG_PITCH_ENV;
                break;
            }
            case SOP_VOLUME_MB:
                req.volume = c->PopWithin(-10000, 0);
                req.flags |= SND_FLAG_VOLUME;
                break;
            case SOP_CATEGORY: {
                uint32_t k = uint32_t(c->Pop());
                req.flags &= ~SND_FLAG_TYPE_MASK;
                req.category = k;
                // The category also decides the type, so choosing a music category sends the next
                // SOP_PLAY down the music path.
                req.flags |=
                    SND_FLAG_CATEGORY | (SndCategoryGet(k)->m_soundType & SND_FLAG_TYPE_MASK);
                break;
            }
            case SOP_MUSIC_STATE:
                c->Push(SndGetMusicState());
                break;
            case SOP_MUSIC: {
                // The file number is on top, followed by the three parameters in order. They go
                // into the plug-in's shared block, which is read when the music is opened in a
                // later update.
                int32_t n = c->Pop();
                uint32_t* params = SndPluginParams();
                params[3] = uint32_t(c->Pop());
                params[4] = uint32_t(c->Pop());
                params[5] = uint32_t(c->Pop());
                c->PlayMusic(n);
                break;
            }
            case SOP_SYNC:
                if (c->HasChildren())
                    return 500; // this instruction runs again next time
                break;
            case SOP_EQUAL: {
                int32_t a = c->Pop();
                int32_t& t = c->Top();
                t = t == a ? 1 : 0;
                break;
            }
            case SOP_REVERB:
                // The script only records the request; its owner collects it through
                // SndScriptTakeSignal and SndScriptGetReverbIndex.
                c->m_reverbIndex = c->Pop();
                c->m_signalled = true;
                break;
            case SOP_MUSIC_ALIVE:
                c->Push(c->m_music && SndMusicIsAlive(c->m_music) ? 1 : 0);
                break;
            case SOP_STOP_MUSIC:
                // Reaches the whole music list, not just the music of this context.
                SndMusicStopAll();
                break;
            case SOP_SET_MUSIC_STATE:
                SndSetMusicState(c->Pop(), 0);
                break;
            case SOP_PRIORITY:
                c->Push(int32_t(req.flags & SND_FLAG_PRIORITY));
                break;
            case SOP_MUSIC_TRACK:
                c->Push(SndGetVariable(SND_VAR_MUSIC_TRACK));
                break;
            case SOP_MUSIC_TRACK_BIT: {
                uint32_t b = uint32_t(c->Pop());
                // Pushes the bit itself, not 1: with a variable of 5, bit 2 gives 4. The bit
                // number is taken modulo 32 to keep the shift defined.
                c->Push(int32_t((1u << (b % 32)) & uint32_t(SndGetVariable(SND_VAR_MUSIC_TRACK))));
                break;
            }
            case SOP_LEVEL:
                req.flags |= SND_FLAG_LEVEL;
                break;
            case SOP_FIRE_EVENT:
                SndFireEvent(uint32_t(c->Pop()));
                break;
            case SOP_FADE_MUSIC: {
                int32_t ms = c->Pop();
                SndMusicFadeAll(uint32_t(ms < 0 ? 0 : ms));
                break;
            }
            case SOP_RANDOM_OTHER: {
                // Draws a number between the two bounds that should differ from the third operand.
                // If the range holds a single value, that value is returned even when it equals x.
                int32_t a = c->Pop();
                int32_t b = c->Pop();
                int32_t x = c->Pop();
                int32_t lo = a < b ? a : b;
                int32_t hi = a < b ? b : a;
                int64_t r = RandomBetween(lo, hi);
                if (r == x) {
                    int64_t span = int64_t(hi) - lo - 1;
                    r = int64_t(x) +
                        RandomBetween(
                            1, int32_t(span > 1 ? (span < INT32_MAX ? span : INT32_MAX) : 1));
                    // Steps past the top wrap to the bottom: with bounds 1 and 4, x = 3 and a step
                    // of 2, the sum 5 becomes 5 + 1 - 4 - 1 = 1. The sum is 64-bit so that it
                    // cannot overflow first.
                    if (r > hi)
                        r = r + lo - hi - 1;
                }
                c->Push(int32_t(r));
                break;
            }
            case SOP_NOT_EQUAL: {
                int32_t a = c->Pop();
                int32_t& t = c->Top();
                t = t != a ? 1 : 0;
                break;
            }
            case SOP_SCALE_TYPE: {
                // All three operands are popped before the type is checked, so the stack stays
                // balanced even if nothing is scaled.
                int32_t type = c->Pop();
                float s = float(c->Pop()) / 100.0f;
                int32_t ms = c->Pop();
                // Script data cannot stop the program: out-of-range values are
                // clamped or the instruction does nothing.
                if (type >= 0 && type < int32_t(SND_NUM_TYPES))
                    SndScaleType(unsigned(type),
                                 s < 0   ? 0
                                 : s > 1 ? 1
                                         : s,
                                 uint32_t(ms < 0 ? 0 : ms));
                break;
            }
            case SOP_SCALE_REVERB: {
                float s = float(c->Pop()) / 100.0f;
                int32_t ms = c->Pop();
                // SndReverbScale clamps the factor itself.
                SndReverbScale(s, uint32_t(ms < 0 ? 0 : ms));
                break;
            }
            case SOP_RANGE:
                req.range = float(c->Pop()) * 12.0f;
                break;
            case SOP_SET_PARAM: {
                // The key is on top and the value below it.
                uint32_t k = uint32_t(c->Pop());
                c->m_params[k] = c->Pop();
                break;
            }
            case SOP_GET_PARAM: {
                auto it = c->m_params.find(uint32_t(c->Pop()));
                // A key that was never set reads as 0, and looking it up does not create an entry.
                c->Push(it == c->m_params.end() ? 0 : it->second);
                break;
            }
            case SOP_SET_VARIABLE: {
                uint32_t k = uint32_t(c->Pop());
                SndSetVariable(k, c->Pop());
                break;
            }
            case SOP_GET_VARIABLE:
                c->Push(SndGetVariable(uint32_t(c->Pop())));
                break;
        }
        c->m_pc = next;
        // Ends a script that loops without waiting. It stays ended until SndScriptReset.
        if (++steps >= SND_SCRIPT_MAX_STEPS && c->m_pc >= 0) {
            c->m_pc = -1;
            break;
        }
    }
    return c->HasChildren() ? 100 : 0;
}

void SndScriptStop(HSndScriptContext context, uint32_t fadeMs)
{
    CScriptContext* c = LookupContext(context);
    // The script cannot go on after this unless it is reset.
    c->m_pc = -1;
    std::vector<HSound> children;
    children.swap(c->m_children);
    for (HSound child : children) {
        // The given fade applies to the sounds; a music fades by its own setting when its handle
        // is closed below.
        SndStop(child, fadeMs);
        HandleClose(child);
    }
    HMusic music = c->m_music;
    c->m_music = nullptr;
    HandleCloseSafe(music);
}

// Makes the script start again from its first instruction with stack and registers cleared. The
// request, the parameters and the reverb signal are kept.
void SndScriptReset(HSndScriptContext context)
{
    CScriptContext* c = LookupContext(context);
    c->CloseChildren();
    c->m_pc = 0;
    c->m_depth = 0;
    for (int32_t& r : c->m_registers)
        r = 0;
    for (int32_t& s : c->m_stack)
        s = 0;
}

void SndScriptSetPosition(HSndScriptContext context, const float position[3])
{
    CScriptContext* c = LookupContext(context);
    // Stored for sounds still to come, then passed to those already playing.
    for (int i = 0; i < 3; ++i)
        c->m_request.position[i] = position[i];
    for (HSound child : c->m_children)
        SndSetPosition(child, position);
}

// Applies to the sounds and music held at this moment; nothing is stored in the context.
void SndScriptSetVolume(HSndScriptContext context, float v)
{
    CScriptContext* c = LookupContext(context);
    for (HSound child : c->m_children)
        SndSetHandleVolume(child, v);
    if (c->m_music)
        SndMusicSetVolume(c->m_music, v);
}

float SndScriptGetLevel(HSndScriptContext context)
{
    CScriptContext* c = LookupContext(context);
    // The first child with a level other than 0 decides, in the order they were started.
    for (HSound child : c->m_children) {
        float level = SndGetHandleLevel(child);
        if (level != 0)
            return level;
    }
    return 0;
}

// Reading clears the signal, so it is reported once. Several SOP_REVERB instructions before that
// merge into one, and the last index stands.
bool SndScriptTakeSignal(HSndScriptContext context)
{
    CScriptContext* c = LookupContext(context);
    bool signalled = c->m_signalled;
    c->m_signalled = false;
    return signalled;
}

int32_t SndScriptGetReverbIndex(HSndScriptContext context)
{
    return LookupContext(context)->m_reverbIndex;
}

void SndScriptSetParam(HSndScriptContext context, uint32_t key, int32_t value)
{
    LookupContext(context)->m_params[key] = value;
}

bool SndScriptHasChildren(HSndScriptContext context)
{
    return LookupContext(context)->HasChildren();
}
