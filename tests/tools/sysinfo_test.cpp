// Runs the system information tool on records written by the platform layer.
#include "base/os/win32/ossysinfo.h"

#include "tests/tools/tooltest.h"

#include <cstring>
#include <string>

namespace {

class SysinfoTool : public CToolTest
{
};

} // namespace

TEST_F(SysinfoTool, PrintsARecordInHexAndDecoded)
{
    OsSysInfo info = {};
    info.version = OS_SYSINFO_VERSION;
    info.size = OS_SYSINFO_BYTES;
    info.processors = 4;
    info.features = OS_CPU_SSE | OS_CPU_TSC;
    info.clockMhz = 3200;
    std::memcpy(info.vendor, "AuthenticAMD", 12);
    info.osMajor = 6;
    info.osMinor = 1;
    info.memoryMb = 16384;
    std::strcpy(info.soundName, "Mixer");
    uint8_t bytes[OS_SYSINFO_BYTES];
    OsSysInfoWrite(&info, bytes);

    const std::string path = Path("record.bin");
    Write("record.bin", std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    ASSERT_EQ(Read("record.bin").size(), sizeof(bytes));

    std::string output;
    EXPECT_EQ(ToolRun("sysinfo", {path}, &output), 0);
    EXPECT_NE(output.find("00: 03 00 5c 00 04 00 40 02 80 0c"), std::string::npos) << output;
    EXPECT_NE(output.find("vendor          AuthenticAMD\n"), std::string::npos);
    EXPECT_NE(output.find("features        0x0240 sse tsc\n"), std::string::npos);
    EXPECT_NE(output.find("os version      6.1\n"), std::string::npos);
    EXPECT_NE(output.find("memory          16384 MB\n"), std::string::npos);
    EXPECT_NE(output.find("sound device    \"Mixer\"\n"), std::string::npos);

    // A record of another length or version is refused.
    bytes[0] = 2;
    Write("record.bin", std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    EXPECT_EQ(ToolRun("sysinfo", {path}, &output), 1);
    Write("record.bin", "short");
    EXPECT_EQ(ToolRun("sysinfo", {path}, &output), 1);
}

TEST_F(SysinfoTool, DescribesThisMachine)
{
    std::string output;
    ASSERT_EQ(ToolRun("sysinfo", {}, &output), 0);
    EXPECT_NE(output.find("version         3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("size            92\n"), std::string::npos);
}
