/*
 * Compares the system record with what the processor, the kernel and the C library report
 * directly, then checks its byte form. Tests that just read the record share one cached copy. The
 * test that sets sound and display data runs in a child process, because those settings persist
 * for later records. The remaining tests feed fixed file versions, locale names and code pages to
 * the lookup functions and need no particular machine.
 */
#include "base/os/win32/ossysinfo.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <cstring>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Built once: measuring the clock takes 100 ms.
const OsSysInfo& Info()
{
    static OsSysInfo s_info = [] {
        OsSysInfo info;
        OsGetSystemInfo(&info);
        return info;
    }();
    return s_info;
}

} // namespace

TEST(OsSysInfo, DescribesThisMachine)
{
    const OsSysInfo& info = Info();
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.size, 92);
    // The count is capped at 255, so a machine with 300 processors online reports 255.
    EXPECT_EQ(info.processors, std::min<long>(255, sysconf(_SC_NPROCESSORS_ONLN)));

    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    // CPUID leaf 0 returns the vendor text in ebx, edx, ecx order, so ebx holds its first four
    // characters.
    EXPECT_EQ(std::memcmp(info.vendor, &ebx, 4), 0);
    __cpuid(1, eax, ebx, ecx, edx);
    // The low 12 bits of leaf 1 hold the stepping, model and family fields.
    EXPECT_EQ(info.signature, eax & 0xFFF);
    // Every x86-64 processor has these.
    const uint16_t baseline = OS_CPU_CMOV | OS_CPU_MMX | OS_CPU_SSE | OS_CPU_SSE2 | OS_CPU_TSC;
    EXPECT_EQ(info.features & baseline, baseline);
    EXPECT_GT(info.clockMhz, 100);

    utsname names;
    ASSERT_EQ(uname(&names), 0);
    // atoi stops at the first dot, so a release of "6.1.0" gives 6.
    EXPECT_EQ(unsigned(info.osMajor), unsigned(std::atoi(names.release)));

    struct sysinfo memory;
    ASSERT_EQ(sysinfo(&memory), 0);
    uint64_t bytes = uint64_t(memory.totalram) * memory.mem_unit;
    // Adding half a megabyte before the shift rounds to the nearest megabyte, and the cap keeps
    // the result within 16 bits.
    EXPECT_EQ(info.memoryMb, std::min<uint64_t>(0xFFFF, (bytes + 0x80000) >> 20));

    EXPECT_TRUE(info.flags & OS_SYSINFO_FLAG_CONNECTION_UNKNOWN);
    EXPECT_FALSE(info.flags & OS_SYSINFO_FLAG_MODEM);
    EXPECT_EQ(info.dxVersion, 0);
}

TEST(OsSysInfo, RecordBytesRoundTripFieldByField)
{
    OsSysInfo info = Info();
    uint8_t bytes[OS_SYSINFO_BYTES];
    OsSysInfoWrite(&info, bytes);
    EXPECT_EQ(bytes[0], 3);
    // Numbers of two bytes are stored low byte first.
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 92);
    EXPECT_EQ(std::memcmp(bytes + 12, info.vendor, 12), 0);
    EXPECT_EQ(bytes[26] | bytes[27] << 8, info.memoryMb);

    OsSysInfo back;
    ASSERT_TRUE(OsSysInfoRead(&back, bytes, sizeof(bytes)));
    uint8_t again[OS_SYSINFO_BYTES];
    OsSysInfoWrite(&back, again);
    // Comparing the two byte forms instead of the structs keeps padding out of the result.
    EXPECT_EQ(std::memcmp(bytes, again, sizeof(bytes)), 0);

    // One byte less than the 92 the record states is refused, and so is a version other than 3
    // below.
    EXPECT_FALSE(OsSysInfoRead(&back, bytes, 91));
    bytes[0] = 2;
    EXPECT_FALSE(OsSysInfoRead(&back, bytes, sizeof(bytes)));
}

TEST(OsSysInfo, SoundAndDisplayDescriptionsAreKeptForLaterRecords)
{
    // In this style the child starts the binary again and runs just this test, instead of forking
    // from the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The name is cut to 23 characters so that byte 71, the last of its 24 byte field, stays zero.
    // The sound numbers pack to 3 + ((64 + 8192) << 4) = 132099. Of the driver build 0x56789 the
    // low 16 bits remain, and 256 << 20 bytes become 256 megabytes.
    EXPECT_EXIT(
        {
            OsSysInfo info;
            OsGetSystemInfo(&info);
            bool ok = !info.soundName[0] && !info.soundVendor[0] && !info.soundNumbers;
            OsSetSoundDeviceInfo("A very long sound device name indeed", "Unknown Vendor", 3, 64,
                                 2);
            OsSetDisplayInfo(0x10de, 0x1234, 0x56789, 256ull << 20);
            OsGetSystemInfo(&info);
            uint8_t bytes[OS_SYSINFO_BYTES];
            OsSysInfoWrite(&info, bytes);
            ok = ok && !std::strcmp(info.soundName, "A very long sound devic") &&
                 !std::strcmp(info.soundVendor, "Unknown Vendor") &&
                 info.soundNumbers == 3 + ((64 + (2 << 12)) << 4) && bytes[48 + 23] == 0 &&
                 info.displayVendorId == 0x10de && info.displayDeviceId == 0x1234 &&
                 info.displayDriverBuild == 0x6789 && info.videoMemoryMb == 256;
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OsSysInfo, DirectXGenerationFromFileVersions)
{
    const uint64_t none = 0;
    EXPECT_EQ(OsDxGeneration(OsFileVersion(5, 3, 1, 0), none, none), 0x9020);
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(4, 9, 0, 0), none), 0x8161);
    // Build 2600.901 is enough for 0x8161, while 2600.900 on the next line drops to 0x8120.
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(5, 1, 2600, 901), none), 0x8161);
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(5, 1, 2600, 900), none), 0x8120);
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(4, 8, 1, 880), none), 0);
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(6, 0, 0, 0), none), 0);
    // The second version decides nothing here, as the line above shows, so the third one supplies
    // the answer.
    EXPECT_EQ(OsDxGeneration(none, OsFileVersion(6, 0, 0, 0), OsFileVersion(4, 8, 0, 400)), 0x8020);
    EXPECT_EQ(OsDxGeneration(none, none, OsFileVersion(5, 1, 2258, 399)), 0);
    // Not a plain numeric order: a higher major number does not satisfy a minimum from a lower
    // one.
    EXPECT_FALSE(OsFileVersionAtLeast(OsFileVersion(5, 0, 0, 0), OsFileVersion(4, 8, 0, 0)));
}

TEST(OsSysInfo, LocaleClasses)
{
    struct Case
    {
        const char* name;
        int language;
        int region;
    };
    // Unrecognised names fall back to language 0 and region -1. Catalan, Basque and Galician
    // locales share the class of Spain, and Chinese needs a country to be told apart.
    for (const Case& c : {Case{"en_US.UTF-8", 0, 0}, Case{"ko_KR.UTF-8", 1, 1}, Case{"fr_CA", 2, 0},
                          Case{"de_DE@euro", 3, -1}, Case{"it", 4, -1}, Case{"ca_ES.UTF-8", 5, -1},
                          Case{"eu_ES", 5, -1}, Case{"gl_ES", 5, -1}, Case{"zh_TW.UTF-8", 6, -1},
                          Case{"zh_HK", 6, -1}, Case{"zh_CN", 7, -1}, Case{"zh_SG", 7, -1},
                          Case{"zh", 0, -1}, Case{"ja_JP", 8, -1}, Case{"pl_PL", 9, -1},
                          Case{"ru_RU", 10, -1}, Case{"C", 0, -1}, Case{"", 0, -1}}) {
        EXPECT_EQ(OsLanguageFromLocaleName(c.name), c.language) << c.name;
        EXPECT_EQ(OsRegionFromLocaleName(c.name), c.region) << c.name;
    }
    // Code pages use a different numbering from locale names: 949 gives 2 here, while ko_KR gives
    // 1 above.
    EXPECT_EQ(OsLanguageFromCodePage(949), 2);
    EXPECT_EQ(OsLanguageFromCodePage(1251), 7);
    EXPECT_EQ(OsGetCodePageLanguage(), 0);

    // LC_ALL would outrank the other two variables, so it is removed first. The language then
    // follows LC_MESSAGES, while region 1 can come from ko_KR alone, since ja_JP would give -1.
    CEnvOverride all("LC_ALL", nullptr);
    CEnvOverride messages("LC_MESSAGES", "ja_JP.UTF-8");
    CEnvOverride lang("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(OsGetDefaultLanguage(), 8);
    EXPECT_EQ(OsGetDefaultRegion(), 1);
}
