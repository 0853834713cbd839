// Runs the system information tool on records written by the platform layer.
#include "base/os/win32/ossysinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Runs the tool with one argument (or none); returns its exit code and
// standard output.
int RunSysinfo(const std::string& argument, std::string* output)
{
    std::string command = TL_BINARY_DIR "/tools/sysinfo";
    if (!argument.empty())
        command += " '" + argument + "'"; // a path made by the test, without quotes
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    output->clear();
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SysinfoTool, PrintsARecordInHexAndDecoded)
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

    char path[] = "/tmp/tl-sysinfo-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes, sizeof(bytes)), ssize_t(sizeof(bytes)));
    close(fd);

    std::string output;
    EXPECT_EQ(RunSysinfo(path, &output), 0);
    EXPECT_NE(output.find("00: 03 00 5c 00 04 00 40 02 80 0c"), std::string::npos) << output;
    EXPECT_NE(output.find("vendor          AuthenticAMD\n"), std::string::npos);
    EXPECT_NE(output.find("features        0x0240 sse tsc\n"), std::string::npos);
    EXPECT_NE(output.find("os version      6.1\n"), std::string::npos);
    EXPECT_NE(output.find("memory          16384 MB\n"), std::string::npos);
    EXPECT_NE(output.find("sound device    \"Mixer\"\n"), std::string::npos);

    // A record of another length or version is refused.
    bytes[0] = 2;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes), sizeof(bytes));
    EXPECT_EQ(RunSysinfo(path, &output), 1);
    std::ofstream(path, std::ios::binary).write("short", 5);
    EXPECT_EQ(RunSysinfo(path, &output), 1);
    unlink(path);
}

TEST(SysinfoTool, DescribesThisMachine)
{
    std::string output;
    ASSERT_EQ(RunSysinfo("", &output), 0);
    EXPECT_NE(output.find("version         3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("size            92\n"), std::string::npos);
}
