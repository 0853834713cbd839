// Runs the system information tool on records written by the platform layer.
#include "base/os/win32/ossysinfo.h"

#include "tests/tools/tooltest.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Checks the sysinfo tool in two ways. With a path it must decode a record that OsSysInfoWrite
// serialised from a filled OsSysInfo, and with no arguments it must describe the running machine.
// The signature decoder is also called directly on fixed values, and its result for the real
// processor is compared, through the tool's output, with what the Linux kernel reports.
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
    // The explicit length matters because the record holds zero bytes: its second byte is already
    // 0, where a plain C string would end.
    Write("record.bin", std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    ASSERT_EQ(Read("record.bin").size(), sizeof(bytes));

    std::string output;
    EXPECT_EQ(ToolRun("sysinfo", {path}, &output), 0);
    // The leading fields are 16-bit, low byte first: version 3, size 0x5c (92), 4 processors,
    // features 0x0240, and clock 3200, which is 0x0c80 and so appears as 80 0c.
    EXPECT_NE(output.find("00: 03 00 5c 00 04 00 40 02 80 0c"), std::string::npos) << output;
    EXPECT_NE(output.find("vendor          AuthenticAMD\n"), std::string::npos);
    EXPECT_NE(output.find("features        0x0240 sse tsc\n"), std::string::npos);
    EXPECT_NE(output.find("os version      6.1\n"), std::string::npos);
    EXPECT_NE(output.find("memory          16384 MB\n"), std::string::npos);
    EXPECT_NE(output.find("sound device    \"Mixer\"\n"), std::string::npos);

    // A record of another length or version is refused.
    bytes[0] = 2;
    // Only the low byte of the version changed, so the length is still right and the version alone
    // causes the refusal.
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

// The family and model as the processor manuals decode them: the extended
// family counts for family 15, the extended model for families 6 and 15.
TEST(SysinfoSignature, ExtendedFamilyAndModelAreDecoded)
{
    // For 0x00A20F12 the base family 15 plus extended family 10 gives 25, extended model 2 placed
    // above model 1 gives 0x21, and the lowest digit is stepping 2.
    const struct
    {
        uint32_t signature;
        unsigned family, model, stepping;
    } cases[] = {
        {0x00B40F40, 26, 0x44, 0}, // extended family 11 on 15
        {0x00A20F12, 25, 0x21, 2}, {0x000506E3, 6, 0x5E, 3}, {0x00000F29, 15, 2, 9},
        {0x0000045B, 4, 5, 11},    {0x00010676, 6, 0x17, 6},
        {0x00010520, 5, 2, 0}, // no extended model below family 6
    };
    for (const auto& c : cases) {
        unsigned family = 0, model = 0, stepping = 0;
        OsDecodeProcessorSignature(c.signature, &family, &model, &stepping);
        EXPECT_EQ(family, c.family) << std::hex << c.signature;
        EXPECT_EQ(model, c.model) << std::hex << c.signature;
        EXPECT_EQ(stepping, c.stepping) << std::hex << c.signature;
    }
}

TEST_F(SysinfoTool, DecodesThisProcessorAsTheKernelDoes)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    int family = -1, model = -1;
    while (std::getline(cpuinfo, line) && (family < 0 || model < 0)) {
        // The loop ends once both values are found, so they come from the first processor listed.
        // The tab after "model" keeps the "model name" line from matching.
        if (line.rfind("cpu family", 0) == 0)
            family = std::stoi(line.substr(line.find(':') + 1));
        else if (line.rfind("model\t", 0) == 0)
            model = std::stoi(line.substr(line.find(':') + 1));
    }
    if (family < 0 || model < 0 || !OsGetProcessorSignature())
        GTEST_SKIP() << "no processor family in /proc/cpuinfo";
    std::string output;
    ASSERT_EQ(ToolRun("sysinfo", {}, &output), 0);
    // The closing comma stops a model such as 5 from matching the start of 58.
    const std::string expected =
        "processor       family " + std::to_string(family) + ", model " + std::to_string(model) + ",";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}
