// Helpers of the sound engine tests: a hand-driven clock, the engine started
// on a chosen device, waiting for the decode thread, MP3 content made with the
// outside encoder (cached per run), UTF-16 profiles and a script assembler.
#pragma once

#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"
#include "tests/engine/sound/mp3/mp3testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The engine's clock, moved by the tests.
struct SndTestClock
{
    static uint32_t s_now;
    static uint32_t Now() { return s_now; }
};

// A folder shared by the tests of one run, with content files.
class SndTestContent
{
  public:
    static SndTestContent& Get();
    // An MP3 file of the test signal; `minBytes` pads the length with
    // further seconds until the file is at least that big.
    std::u16string Mp3(const std::string& name, uint32_t rate, uint32_t channels, double seconds,
                       uint32_t kbps, const std::string& amp = "");
    const std::vector<uint8_t>& Bytes(const std::u16string& path);
    std::u16string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    std::u16string WriteProfile(const std::string& name, const std::u16string& text);
    std::string Dir() const;

  private:
    CMp3TestDir m_dir;
    std::map<std::u16string, std::vector<uint8_t>> m_files;
};

std::u16string SndTestWide(const std::string& s);
std::string SndTestNarrow(const std::u16string& s);

// The engine on a device kind with the test clock; shut down at the end.
class SndEngineTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the engine; false when SndInit failed.
    bool Start(unsigned kind);
    // Moves the clock by `ms` in steps, setting the listener and updating.
    void Advance(uint32_t ms, uint32_t step = 20);
    // Updates (moving the clock by `step` each time) until `done` holds;
    // false after 20 s of real time.
    bool WaitFor(const std::function<bool()>& done, uint32_t step = 20);
    CSoundImp* Sound(HSound handle);

    float m_listener[3] = {0, 0, 0};
    float m_forward[3] = {0, 1, 0};
    bool m_started = false;
};

// Collects log lines while it lives.
class SndTestLog
{
  public:
    SndTestLog();
    ~SndTestLog();
    bool Contains(const std::string& text) const;

  private:
    static void Sink(int severity, const char16_t* text);
};

// Script assembler: builds byte code with labels and writes the chunk file.
class SndScriptAsm
{
  public:
    SndScriptAsm& Op(uint8_t op);
    SndScriptAsm& Push(int32_t value);
    SndScriptAsm& Reg(uint8_t op, uint8_t reg);
    SndScriptAsm& Jump(uint8_t op, const std::string& label);
    SndScriptAsm& Label(const std::string& label);
    SndScriptAsm& Raw(std::vector<uint8_t> bytes);
    SndScriptAsm& File(const std::u16string& name);
    std::vector<uint8_t> Code() const;
    std::vector<uint8_t> Image() const;

  private:
    std::vector<uint8_t> m_code;
    std::map<std::string, uint16_t> m_labels;
    std::vector<std::pair<size_t, std::string>> m_fixups;
    std::vector<std::u16string> m_files;
};
