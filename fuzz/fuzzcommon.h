// Shared helpers of the fuzz targets: the switch that turns on the checks
// still waiting for known reader fixes, a private temporary folder, and a
// check that reports a broken property as a crash libFuzzer records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// TL_FUZZ_STRICT=1 lifts the guards that keep inputs away from faults known
// and tracked elsewhere (each guard says which), and makes every round-trip
// check exact.
bool FuzzStrict();

// A folder of this process, created on first use and removed at exit.
const std::string& FuzzTempDir();
// Writes the bytes to a file in that folder and returns its POSIX path.
std::string FuzzWriteTemp(const char* name, const void* data, size_t bytes);
// The same path in the form the file layer takes.
std::u16string FuzzSystemPath(const std::string& posixPath);

// A property of the reader failed: prints what and aborts.
[[noreturn]] void FuzzFail(const char* what);
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond))                                                                              \
            FuzzFail(#cond);                                                                      \
    } while (0)

// Takes values from the front of the fuzz input; past its end they read as 0.
class CFuzzInput
{
  public:
    CFuzzInput(const uint8_t* data, size_t bytes) : m_data(data), m_left(bytes) {}
    uint8_t Byte()
    {
        if (!m_left)
            return 0;
        --m_left;
        return *m_data++;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Up to `bytes` bytes.
    std::vector<uint8_t> Take(size_t bytes)
    {
        bytes = bytes < m_left ? bytes : m_left;
        std::vector<uint8_t> out(m_data, m_data + bytes);
        m_data += bytes;
        m_left -= bytes;
        return out;
    }
    std::vector<uint8_t> Rest() { return Take(m_left); }
    size_t Left() const { return m_left; }

  private:
    const uint8_t* m_data;
    size_t m_left;
};
