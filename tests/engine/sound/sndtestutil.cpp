// Helpers of the sound engine tests.
#include "tests/engine/sound/sndtestutil.h"

#include "base/rtl/riff.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/sound/sndthread.h"
#include "tests/support/wait/testwait.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// Gives the sound tests a clock they move by hand, content files, captured log lines and a small
// script assembler. SetUp installs the clock before Start brings the engine up; after that Advance
// moves time, passes the listener on and updates, and WaitFor repeats this until a condition
// holds. TearDown shuts the engine down first and then restores the settings that would leak into
// the next test. Content files outlive single tests, so an MP3 is encoded once per run.
uint32_t SndTestClock::s_now = 1000;

std::u16string SndTestWide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Keeps the low byte alone, so text should be ASCII: U+0141 would come out as "A".
std::string SndTestNarrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += char(c);
    return out;
}

SndTestContent& SndTestContent::Get()
{
    static SndTestContent content;
    return content;
}

std::string SndTestContent::Dir() const
{
    return m_dir.File("");
}

// The path is the whole cache key. A second call with the same name returns the first file even if
// rate, length or header differ, so different content needs a different name.
std::u16string SndTestContent::Mp3(const std::string& name, uint32_t rate, uint32_t channels,
                                   double seconds, uint32_t kbps, const std::string& amp)
{
    std::u16string path = SndTestWide(m_dir.File(name.c_str()));
    if (m_files.count(path))
        return path;
    std::vector<int16_t> pcm = Mp3TestSignal(rate, channels, seconds);
    std::vector<uint8_t> mp3 =
        Mp3TestEncode(m_dir, pcm, rate, channels, {"-b", std::to_string(kbps), "--cbr"});
    if (!amp.empty())
        mp3.insert(mp3.begin(), amp.begin(), amp.end());
    Mp3TestWriteFile(m_dir.File(name.c_str()), mp3);
    m_files[path] = mp3;
    return path;
}

const std::vector<uint8_t>& SndTestContent::Bytes(const std::u16string& path)
{
    return m_files[path];
}

// Unlike Mp3, this replaces an existing file of that name along with its remembered bytes.
std::u16string SndTestContent::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    Mp3TestWriteFile(m_dir.File(name.c_str()), bytes);
    std::u16string path = SndTestWide(m_dir.File(name.c_str()));
    m_files[path] = bytes;
    return path;
}

std::u16string SndTestContent::WriteProfile(const std::string& name, const std::u16string& text)
{
    // The UTF-16 byte order mark for low byte first; "A" then follows as 41 00.
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t c : text) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    return WriteFile(name, bytes);
}

void SndEngineTest::SetUp()
{
    // Live output never reaches a sound card in tests (unless asked for).
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The 0 in the call above leaves a driver already set in the environment untouched.
    Mp3Startup(); // the tests decode reference data before the engine starts
    SndTestClock::s_now = 1000;
    SndSetClockProc(SndTestClock::Now);
    SndSetWindow(reinterpret_cast<void*>(1));
}

void SndEngineTest::TearDown()
{
    SndShutdown();
    SndResetOptions(); // volumes and options are the engine's and outlive a shutdown
    SndSetActive(true);
    SndSetClockProc(nullptr);
    SndSetDeviceKind(SND_DEVICE_AUTO);
    SndSetWindow(nullptr);
    SndSetPluginFolder(nullptr);
    // Back to 64 MiB, since the eviction test lowers the budget.
    SndCacheSetBudget(0x4000000);
}

bool SndEngineTest::Start(unsigned kind)
{
    SndSetDeviceKind(kind);
    m_started = SndInit(1);
    SndSetLoadFactor(1.0f);
    return m_started;
}

// Time moves in whole steps, so 250 ms in steps of 20 becomes 260. The step must not be zero, or
// the loop would not end.
void SndEngineTest::Advance(uint32_t ms, uint32_t step)
{
    for (uint32_t done = 0; done < ms; done += step) {
        SndTestClock::s_now += step;
        SndSetListener(m_listener, m_forward);
        SndUpdate();
    }
}

// The condition is tested before any step, so no engine time passes if it already holds. Each
// round sleeps 1 ms of real time for the decode thread, then moves the engine clock by `step`; a
// step of 1 keeps the two roughly together.
bool SndEngineTest::WaitFor(const std::function<bool()>& done, uint32_t step)
{
    auto limit = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Advance(step, step);
    }
    return true;
}

// The handle must still be open. The result can be null, so callers test it before reading
// members.
CSoundImp* SndEngineTest::Sound(HSound handle)
{
    return static_cast<CSoundHandle*>(HandleLookup(handle, HANDLE_KEY_SOUND))->m_sound;
}

namespace {
std::mutex s_logLock;
// Shared by all SndTestLog objects, because the static Sink is not told which one it serves.
// Constructing another clears what was collected so far.
std::vector<std::string> s_logLines;
} // namespace

SndTestLog::SndTestLog()
{
    std::lock_guard<std::mutex> guard(s_logLock);
    s_logLines.clear();
    LogAddSink(Sink);
}

SndTestLog::~SndTestLog()
{
    LogRemoveSink(Sink);
}

void SndTestLog::Sink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> guard(s_logLock);
    s_logLines.push_back(SndTestNarrow(text));
}

bool SndTestLog::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> guard(s_logLock);
    for (const std::string& line : s_logLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

SndScriptAsm& SndScriptAsm::Op(uint8_t op)
{
    m_code.push_back(op);
    return *this;
}

// Stores the operand low byte first: 258 becomes 02 01 00 00. The unsigned cast makes -1 come out
// as four FF bytes.
SndScriptAsm& SndScriptAsm::Push(int32_t value)
{
    m_code.push_back(SOP_PUSH);
    for (int i = 0; i < 4; ++i)
        m_code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
}

SndScriptAsm& SndScriptAsm::Reg(uint8_t op, uint8_t reg)
{
    m_code.push_back(op);
    m_code.push_back(reg);
    return *this;
}

// Leaves two zero bytes and remembers their offset, so a jump may name a label that is defined
// later.
SndScriptAsm& SndScriptAsm::Jump(uint8_t op, const std::string& label)
{
    m_code.push_back(op);
    m_fixups.emplace_back(m_code.size(), label);
    m_code.push_back(0);
    m_code.push_back(0);
    return *this;
}

// A label is a 16-bit offset from the start of the code, which limits targets to 65535. Reusing a
// name moves the label for earlier jumps too.
SndScriptAsm& SndScriptAsm::Label(const std::string& label)
{
    m_labels[label] = uint16_t(m_code.size());
    return *this;
}

SndScriptAsm& SndScriptAsm::Raw(std::vector<uint8_t> bytes)
{
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

SndScriptAsm& SndScriptAsm::File(const std::u16string& name)
{
    m_files.push_back(name);
    return *this;
}

// Patches a copy, so assembling can go on afterwards. A jump to an undefined label throws
// std::out_of_range from at().
std::vector<uint8_t> SndScriptAsm::Code() const
{
    std::vector<uint8_t> code = m_code;
    for (const auto& fix : m_fixups) {
        uint16_t target = m_labels.at(fix.second);
        code[fix.first] = uint8_t(target);
        code[fix.first + 1] = uint8_t(target >> 8);
    }
    return code;
}

std::vector<uint8_t> SndScriptAsm::Image() const
{
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    std::vector<uint8_t> table;
    for (const std::u16string& f : m_files) {
        for (char16_t c : f) {
            table.push_back(uint8_t(c));
            table.push_back(uint8_t(c >> 8));
        }
        // Two zero bytes end each UTF-16 name: "ab" is stored as 61 00 62 00 00 00.
        table.push_back(0);
        table.push_back(0);
    }
    // Without file names the chunk is left out altogether, while the code chunk is written even
    // when empty.
    if (!table.empty()) {
        TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_FILES);
        chunk->Append(table.data(), unsigned(table.size()));
        RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_FILES);
    }
    std::vector<uint8_t> code = Code();
    TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
    chunk->Append(code.data(), unsigned(code.size()));
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffSerialize(riff, &out);
    HandleClose(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}
