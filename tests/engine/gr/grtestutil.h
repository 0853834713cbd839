// Shared fixture of the graphics layer tests: the recording back end stands in
// for the hardware one, and every device a test makes is closed after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grxform.h"
#include "engine/gr/record/grddirecord.h"

class CGrTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        DdiRecord::Install();
        DdiRecord::Reset();
        IGrTransformResetStacks();
    }

    void TearDown() override
    {
        for (HGrDevice device : m_devices)
            HandleClose(device);
        m_devices.clear();
        EXPECT_EQ(IGrDeviceGetCount(), 0u);
        EXPECT_EQ(DdiRecord::LiveDevices(), 0u);
        EXPECT_TRUE(DdiRecord::Errors().empty()) << DdiRecord::Errors().front();
    }

    // A device on the recording back end, closed by the fixture.
    HGrDevice MakeDevice(HGrDevice source = nullptr)
    {
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, source);
        if (device)
            m_devices.push_back(device);
        return device;
    }

    void CloseDevice(HGrDevice device)
    {
        std::erase(m_devices, device);
        HandleClose(device);
    }

    static uint32_t IdOf(HGrDevice device) { return IGrDeviceFromHandle(device)->m_id; }

    std::vector<HGrDevice> m_devices;
};

// Collects the log's messages while it lives (the repeat filter is cleared so
// that every test sees its own messages).
class CGrLogCapture
{
  public:
    CGrLogCapture()
    {
        s_lines.clear();
        LogRepeatClear();
        LogAddSink(Sink);
    }
    ~CGrLogCapture() { LogRemoveSink(Sink); }
    CGrLogCapture(const CGrLogCapture&) = delete;
    CGrLogCapture& operator=(const CGrLogCapture&) = delete;

    // Lines holding `text`.
    static unsigned Count(const std::string& text)
    {
        unsigned n = 0;
        for (const std::string& line : s_lines)
            n += line.find(text) != std::string::npos;
        return n;
    }
    static const std::vector<std::string>& Lines() { return s_lines; }

  private:
    static void Sink(int, const char16_t* text)
    {
        char line[2048];
        StrToUtf8(line, text, sizeof(line));
        s_lines.push_back(line);
    }
    static inline std::vector<std::string> s_lines;
};

// A temporary folder removed with its files at the end of the test.
class CGrTempDir
{
  public:
    CGrTempDir()
    {
        char tmpl[] = "/tmp/tlgrXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~CGrTempDir()
    {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (system(cmd.c_str()) != 0)
            perror("rm");
    }
    std::u16string Path(const std::string& name) const
    {
        std::string full = m_path + "/" + name;
        return std::u16string(full.begin(), full.end());
    }

  private:
    std::string m_path;
};
