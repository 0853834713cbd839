// The system information record from cpuid, the time-stamp counter,
// uname, sysinfo and the kernel's device lists.
#include "base/os/win32/ossysinfo.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define OS_HAS_CPUID 1
#endif

namespace {

const unsigned CLOCK_MEASURE_MS = 100;

// Guards the sound and display values below, which the OsSet functions store and OsGetSystemInfo
// copies out.
constinit CritSect s_ossysinfoLock;
char s_soundName[OS_SYSINFO_SOUND_NAME_BYTES];
char s_soundVendor[OS_SYSINFO_SOUND_VENDOR_BYTES];
uint32_t s_soundNumbers;
// Set once display values have been supplied; from then on ReadDisplay takes them and does not
// look at the kernel's devices.
bool s_displaySet;
uint32_t s_displayVendorId, s_displayDeviceId, s_displayDriverBuild;
uint64_t s_videoMemoryBytes;

// Clamps instead of truncating, so an oversized amount reads as 65535 and not as a small
// remainder.
uint16_t Saturate16(uint64_t v)
{
    return v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

// Adding half a megabyte before the shift rounds to the nearest: 0x180000 bytes (1.5 MB) become
// 0x200000 >> 20 = 2.
uint16_t RoundToMb(uint64_t bytes)
{
    return Saturate16((bytes + 0x80000) >> 20);
}

#ifdef OS_HAS_CPUID
void ReadProcessor(OsSysInfo* info)
{
    unsigned eax, ebx, ecx, edx;
    unsigned highest = __get_cpuid_max(0, nullptr);
    if (!highest)
        return; // no identification instruction
    __cpuid(0, eax, ebx, ecx, edx);
    // Leaf 0 returns the vendor text in the order ebx, edx, ecx, hence the swapped registers.
    std::memcpy(info->vendor, &ebx, 4);
    std::memcpy(info->vendor + 4, &edx, 4);
    std::memcpy(info->vendor + 8, &ecx, 4);
    uint16_t features = 0;
    if (highest >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        // Keeps the stepping, base model and base family, four bits each. The extended fields
        // above them are dropped; OsGetProcessorSignature returns the full value.
        info->signature = uint16_t(eax & 0xFFF);
        if (edx & (1u << 15))
            features |= OS_CPU_CMOV;
        if (ecx & (1u << 7))
            features |= OS_CPU_EST;
        if (edx & (1u << 28))
            features |= OS_CPU_HTT;
        if (edx & (1u << 23))
            features |= OS_CPU_MMX;
        if (edx & (1u << 18))
            features |= OS_CPU_PSN;
        if (edx & (1u << 25))
            features |= OS_CPU_SSE;
        if (edx & (1u << 26))
            features |= OS_CPU_SSE2;
        if (ecx & (1u << 0))
            features |= OS_CPU_SSE3;
        if (edx & (1u << 4))
            features |= OS_CPU_TSC;
    }
    // Extended leaves have a range of their own, so its highest leaf is asked for before
    // 0x80000001 is read.
    if (unsigned(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000001u) {
        __cpuid(0x80000001, eax, ebx, ecx, edx);
        // The bit counts only for this vendor, which is why the vendor text must be filled in
        // first.
        if (!std::memcmp(info->vendor, "AuthenticAMD", 12) && (edx & (1u << 31)))
            features |= OS_CPU_3DNOW;
    }
    info->features = features;
}

// The time-stamp counter's rate against the platform clock: from one tick of
// the millisecond clock until at least 100 ms later.
uint16_t MeasureClockMhz()
{
    uint32_t start = ExeTimeGetMs();
    uint32_t tick;
    // Starting right at a change of the millisecond clock keeps a partly elapsed millisecond out
    // of the measurement.
    while ((tick = ExeTimeGetMs()) == start) {
    }
    uint64_t first = __rdtsc();
    // Sleeps through most of the interval and leaves the end to the loop below, which catches the
    // tick closely. A late wake-up does no harm, since the division uses the time that really
    // passed.
    ExeSleep(CLOCK_MEASURE_MS - 1);
    uint32_t now;
    // The unsigned difference stays right when the 32-bit millisecond counter wraps between the
    // two readings.
    while (uint32_t((now = ExeTimeGetMs()) - tick) < CLOCK_MEASURE_MS) {
    }
    uint64_t counts = __rdtsc() - first;
    uint64_t ms = uint32_t(now - tick);
    // Counts per millisecond divided by 1000 are MHz. The added tenth lifts only fractions of 0.9
    // and more: over 100 ms, 299990000 counts (2999.9 MHz) give 3000, while 299950000 (2999.5 MHz)
    // give 2999.
    return Saturate16((counts + 100 * ms) / (1000 * ms));
}
#else
// Leaves the features at 0, so OsGetSystemInfo does not measure the clock on such processors
// either.
void ReadProcessor(OsSysInfo*) {}

uint16_t MeasureClockMhz()
{
    return 0;
}
#endif

void ReadOsVersion(OsSysInfo* info)
{
    utsname names;
    unsigned major = 0, minor = 0;
    // Takes the leading numbers of the release text, so "6.1.0-13" gives 6 and 1. A release with
    // one number keeps minor 0, and on failure both fields stay 0.
    if (uname(&names) == 0 && std::sscanf(names.release, "%u.%u", &major, &minor) >= 1) {
        info->osMajor = uint8_t(major > 255 ? 255 : major);
        info->osMinor = uint8_t(minor > 255 ? 255 : minor);
    }
}

// The kernel's optical drive list: any drive that can read DVDs.
void ReadDrives(OsSysInfo* info)
{
    FILE* file = std::fopen("/proc/sys/dev/cdrom/info", "re");
    if (!file) {
        // Tells "could not look" apart from "no drive reads DVDs", where neither flag is set.
        info->flags |= OS_SYSINFO_FLAG_DRIVES_UNKNOWN;
        return;
    }
    char line[512];
    const char key[] = "Can read DVD:";
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, key, sizeof(key) - 1))
            continue;
        // The line holds one 0 or 1 per drive after the key, so a single 1 anywhere is enough.
        for (const char* p = line + sizeof(key) - 1; *p; ++p) {
            if (*p == '1')
                info->flags |= OS_SYSINFO_FLAG_DVD;
        }
    }
    std::fclose(file);
}

// Reads the number at the start of a one-line device file. Base 0 lets the prefix decide, so
// "0x10de" is read as hexadecimal and "1" as decimal. False when the file cannot be opened or read
// or starts with no number.
bool ReadHexFile(const char* folder, const char* name, uint64_t* value)
{
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", folder, name);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char text[64] = {};
    bool ok = std::fgets(text, sizeof(text), file) != nullptr;
    std::fclose(file);
    if (!ok)
        return false;
    char* end = nullptr;
    *value = std::strtoull(text, &end, 0);
    return end != text;
}

// The display adapter from the kernel's graphics devices: the one that
// booted the display, else the first.
void ReadDisplay(OsSysInfo* info)
{
    {
        // The block ends the lock before the device files are read, so slow file access does not
        // hold up the OsSet functions.
        CCritSectLock lock(&s_ossysinfoLock);
        if (s_displaySet) {
            info->displayVendorId = s_displayVendorId;
            info->displayDeviceId = s_displayDeviceId;
            info->displayDriverBuild = s_displayDriverBuild;
            info->videoMemoryMb = RoundToMb(s_videoMemoryBytes);
            return;
        }
    }
    DIR* dir = opendir("/sys/class/drm");
    if (!dir)
        return;
    char chosen[300] = {};
    while (dirent* entry = readdir(dir)) {
        // Names with a dash, such as "card0-HDMI-A-1", are connectors of a card and not cards.
        if (std::strncmp(entry->d_name, "card", 4) || std::strchr(entry->d_name, '-'))
            continue;
        // Large enough for the longest directory entry: 15 + 255 + 7 characters and the terminator
        // make 278.
        char device[300];
        std::snprintf(device, sizeof(device), "/sys/class/drm/%s/device", entry->d_name);
        uint64_t value;
        if (!ReadHexFile(device, "vendor", &value))
            continue;
        uint64_t bootVga = 0;
        // The first card with a vendor file is taken provisionally, and a later one replaces it
        // only when it reports boot_vga 1. "First" means the order of readdir, which is not
        // sorted.
        if (!chosen[0] || (ReadHexFile(device, "boot_vga", &bootVga) && bootVga == 1))
            StrCopyA(chosen, device, sizeof(chosen));
    }
    closedir(dir);
    if (!chosen[0])
        return;
    uint64_t value;
    if (ReadHexFile(chosen, "vendor", &value))
        info->displayVendorId = uint32_t(value);
    if (ReadHexFile(chosen, "device", &value))
        info->displayDeviceId = uint32_t(value);
    // Not every graphics driver offers this file; without it the video memory stays 0, as does the
    // driver build on this path.
    if (ReadHexFile(chosen, "mem_info_vram_total", &value))
        info->videoMemoryMb = RoundToMb(value);
}

// A locale name of the user for a category: LC_ALL, the category, LANG.
const char* UserLocaleName(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0])
            return value;
    }
    return "C";
}

// The language and territory parts of "ll_TT.codeset@modifier".
void SplitLocaleName(const char* name, char* language, char* territory)
{
    ASSERT(name);
    unsigned i = 0;
    for (; name[i] && name[i] != '_' && name[i] != '.' && name[i] != '@' && i < 7; ++i)
        language[i] = CharToLowerAscii(name[i]);
    language[i] = 0;
    territory[0] = 0;
    // Also ends here when the language was cut at 7 characters before its underscore, leaving the
    // territory empty.
    if (name[i] != '_')
        return;
    const char* t = name + i + 1;
    unsigned j = 0;
    for (; t[j] && t[j] != '.' && t[j] != '@' && j < 7; ++j)
        territory[j] = CharToUpperAscii(t[j]);
    territory[j] = 0;
}

} // namespace

void OsGetSystemInfo(OsSysInfo* info)
{
    ASSERT(info);
    // The readers below store only what they find, so whatever they cannot determine stays 0.
    std::memset(info, 0, sizeof(*info));
    info->version = OS_SYSINFO_VERSION;
    info->size = OS_SYSINFO_BYTES;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->processors = uint8_t(processors < 1 ? 1 : processors > 255 ? 255 : processors);

    ReadProcessor(info);
    // Must follow ReadProcessor, which sets the feature bit. The measurement makes each call take
    // at least about 100 ms where the counter exists.
    if (info->features & OS_CPU_TSC)
        info->clockMhz = MeasureClockMhz();
    ReadOsVersion(info);

    struct sysinfo memory;
    // totalram is counted in units of mem_unit bytes; a unit of 0 is taken as 1.
    if (sysinfo(&memory) == 0)
        info->memoryMb =
            RoundToMb(uint64_t(memory.totalram) * (memory.mem_unit ? memory.mem_unit : 1));

    info->flags |= OS_SYSINFO_FLAG_CONNECTION_UNKNOWN;
    ReadDrives(info);
    ReadDisplay(info);
    info->dxVersion = OsDxGeneration(0, 0, 0);

    // Taken only now because ReadDisplay acquires the same lock itself, and because the clock
    // measurement should not block the OsSet functions.
    CCritSectLock lock(&s_ossysinfoLock);
    std::memcpy(info->soundName, s_soundName, sizeof(info->soundName));
    std::memcpy(info->soundVendor, s_soundVendor, sizeof(info->soundVendor));
    info->soundNumbers = s_soundNumbers;
}

// Stores each field at a fixed offset in little-endian order, so the bytes do not depend on the
// compiler's struct layout or the host's byte order. The buffer must hold OS_SYSINFO_BYTES.
// OsSysInfoRead uses the same offsets; a change to one must be made in both.
void OsSysInfoWrite(const OsSysInfo* info, uint8_t* bytes)
{
    ASSERT(info && bytes);
    // Also gives the unused bytes, such as 1 and 5, a fixed value.
    std::memset(bytes, 0, OS_SYSINFO_BYTES);
    bytes[0] = info->version;
    ByteStoreLe16(bytes + 2, info->size);
    bytes[4] = info->processors;
    ByteStoreLe16(bytes + 6, info->features);
    ByteStoreLe16(bytes + 8, info->clockMhz);
    ByteStoreLe16(bytes + 10, info->signature);
    std::memcpy(bytes + 12, info->vendor, OS_SYSINFO_VENDOR_CHARS);
    bytes[24] = info->osMajor;
    bytes[25] = info->osMinor;
    ByteStoreLe16(bytes + 26, info->memoryMb);
    ByteStoreLe32(bytes + 28, info->flags);
    ByteStoreLe32(bytes + 32, info->displayDeviceId);
    ByteStoreLe32(bytes + 36, info->displayDriverBuild);
    ByteStoreLe32(bytes + 40, info->displayVendorId);
    ByteStoreLe16(bytes + 44, info->videoMemoryMb);
    ByteStoreLe16(bytes + 46, info->dxVersion);
    std::memcpy(bytes + 48, info->soundName, OS_SYSINFO_SOUND_NAME_BYTES);
    std::memcpy(bytes + 72, info->soundVendor, OS_SYSINFO_SOUND_VENDOR_BYTES);
    ByteStoreLe32(bytes + 88, info->soundNumbers);
}

bool OsSysInfoRead(OsSysInfo* info, const uint8_t* bytes, unsigned count)
{
    ASSERT(info && bytes);
    std::memset(info, 0, sizeof(*info));
    // The count is tested first, so a short buffer is never indexed. On refusal the record is left
    // all zero.
    if (count != OS_SYSINFO_BYTES || bytes[0] != OS_SYSINFO_VERSION ||
        ByteLoadLe16(bytes + 2) != OS_SYSINFO_BYTES)
        return false;
    info->version = bytes[0];
    info->size = ByteLoadLe16(bytes + 2);
    info->processors = bytes[4];
    info->features = ByteLoadLe16(bytes + 6);
    info->clockMhz = ByteLoadLe16(bytes + 8);
    info->signature = ByteLoadLe16(bytes + 10);
    std::memcpy(info->vendor, bytes + 12, OS_SYSINFO_VENDOR_CHARS);
    info->osMajor = bytes[24];
    info->osMinor = bytes[25];
    info->memoryMb = ByteLoadLe16(bytes + 26);
    info->flags = ByteLoadLe32(bytes + 28);
    info->displayDeviceId = ByteLoadLe32(bytes + 32);
    info->displayDriverBuild = ByteLoadLe32(bytes + 36);
    info->displayVendorId = ByteLoadLe32(bytes + 40);
    info->videoMemoryMb = ByteLoadLe16(bytes + 44);
    info->dxVersion = ByteLoadLe16(bytes + 46);
    std::memcpy(info->soundName, bytes + 48, OS_SYSINFO_SOUND_NAME_BYTES);
    std::memcpy(info->soundVendor, bytes + 72, OS_SYSINFO_SOUND_VENDOR_BYTES);
    // Texts from outside stay terminated.
    info->soundName[OS_SYSINFO_SOUND_NAME_BYTES - 1] = 0;
    info->soundVendor[OS_SYSINFO_SOUND_VENDOR_BYTES - 1] = 0;
    info->soundNumbers = ByteLoadLe32(bytes + 88);
    return true;
}

void OsSetSoundDeviceInfo(const char* name, const char* vendor, unsigned first, unsigned second,
                          unsigned third)
{
    ASSERT(name && vendor);
    CCritSectLock lock(&s_ossysinfoLock);
    StrCopyA(s_soundName, name, sizeof(s_soundName));
    StrCopyA(s_soundVendor, vendor, sizeof(s_soundVendor));
    // Packs first from bit 0, second from bit 4 and third from bit 16: 1, 2, 3 give ((2 + 0x3000)
    // << 4) + 1 = 0x30021. A first above 15 or a second above 4095 would spill into the next
    // field.
    s_soundNumbers = first + ((second + (third << 12)) << 4);
}

void OsSetDisplayInfo(uint32_t vendorId, uint32_t deviceId, uint32_t driverBuild,
                      uint64_t videoMemoryBytes)
{
    CCritSectLock lock(&s_ossysinfoLock);
    s_displaySet = true;
    s_displayVendorId = vendorId;
    s_displayDeviceId = deviceId;
    s_displayDriverBuild = driverBuild & 0xFFFF;
    s_videoMemoryBytes = videoMemoryBytes;
}

// Versions compare only within one major number: 5.1 is not "at least" 4.8. With equal majors a
// higher minor decides at once, and the lower 32 bits count only when the minors match too.
bool OsFileVersionAtLeast(uint64_t version, uint64_t least)
{
    if (version >> 48 != least >> 48)
        return false;
    uint32_t versionMinor = uint32_t(version >> 32) & 0xFFFF;
    uint32_t leastMinor = uint32_t(least >> 32) & 0xFFFF;
    if (versionMinor != leastMinor)
        return versionMinor > leastMinor;
    return uint32_t(version) >= uint32_t(least);
}

uint16_t OsDxGeneration(uint64_t d3d9, uint64_t d3d8, uint64_t ddraw)
{
    if (d3d9)
        return 0x9020;
    // The 4.x and 5.x file lines have separate thresholds, and passing the one with the same major
    // number is enough.
    auto atLeast = [](uint64_t version, uint64_t in4, uint64_t in5) {
        return OsFileVersionAtLeast(version, in4) || OsFileVersionAtLeast(version, in5);
    };
    // The thresholds run from high to low, as a file that passes 901 passes 881 as well. Version
    // 5.1.2600.890 fails here and gets 0x8120 from the next test.
    if (atLeast(d3d8, OsFileVersion(4, 8, 1, 901), OsFileVersion(5, 1, 2600, 901)))
        return 0x8161;
    if (atLeast(d3d8, OsFileVersion(4, 8, 1, 881), OsFileVersion(5, 1, 2600, 881)))
        return 0x8120;
    if (atLeast(ddraw, OsFileVersion(4, 8, 0, 400), OsFileVersion(5, 1, 2258, 400)))
        return 0x8020;
    return 0;
}

// These numbers are not those of OsLanguageFromLocaleName: Korean is 2 here (code page 949) and 1
// there, so results of the two must not be mixed.
int OsLanguageFromCodePage(unsigned codePage)
{
    switch (codePage) {
        case 1252:
            return 1;
        case 949:
            return 2;
        case 950:
            return 3;
        case 936:
            return 4;
        case 932:
            return 5;
        case 1250:
            return 6;
        case 1251:
            return 7;
        default:
            return 0;
    }
}

int OsGetCodePageLanguage()
{
    // 65001 has no case in the switch, so the result is 0.
    return OsLanguageFromCodePage(65001); // UTF-8
}

int OsLanguageFromLocaleName(const char* name)
{
    char language[8], territory[8];
    SplitLocaleName(name, language, territory);
    struct Entry
    {
        const char* language;
        int value;
    };
    // Catalan, Basque and Galician share the value of Spanish. A language not in the table,
    // English included, falls through to 0.
    static const Entry s_languages[] = {
        {"ko", 1}, {"fr", 2}, {"de", 3}, {"it", 4}, {"es", 5},  {"ca", 5},
        {"eu", 5}, {"gl", 5}, {"ja", 8}, {"pl", 9}, {"ru", 10},
    };
    for (const Entry& entry : s_languages) {
        if (!StrCmpA(language, entry.language))
            return entry.value;
    }
    // Chinese depends on the territory, which picks between two values; "zh" alone or with another
    // territory gives 0.
    if (!StrCmpA(language, "zh")) {
        if (!StrCmpA(territory, "TW") || !StrCmpA(territory, "HK") || !StrCmpA(territory, "MO"))
            return 6;
        if (!StrCmpA(territory, "CN") || !StrCmpA(territory, "SG"))
            return 7;
    }
    return 0;
}

int OsGetDefaultLanguage()
{
    return OsLanguageFromLocaleName(UserLocaleName("LC_MESSAGES"));
}

// Only the territory counts, so "fr_CA" gives 0 just like "en_US". As 0 is a real region, an
// unknown or absent territory gives -1.
int OsRegionFromLocaleName(const char* name)
{
    char language[8], territory[8];
    SplitLocaleName(name, language, territory);
    if (!StrCmpA(territory, "US") || !StrCmpA(territory, "CA"))
        return 0;
    if (!StrCmpA(territory, "KR"))
        return 1;
    return -1;
}

int OsGetDefaultRegion()
{
    // The telephone category can differ from the language: LC_TELEPHONE=ko_KR with LANG=en_US
    // gives region 1, unless LC_ALL overrides both.
    return OsRegionFromLocaleName(UserLocaleName("LC_TELEPHONE"));
}

// Returns all 32 bits of leaf 1's eax, which OsDecodeProcessorSignature needs for the extended
// fields, or 0 when the leaf is not available.
uint32_t OsGetProcessorSignature()
{
#ifdef OS_HAS_CPUID
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 1)
        return 0;
    __cpuid(1, eax, ebx, ecx, edx);
    return eax;
#else
    return 0;
#endif
}

void OsDecodeProcessorSignature(uint32_t signature, unsigned* family, unsigned* model,
                                unsigned* stepping)
{
    // The extended family is added only to base family 0xF, the extended model only to families 6
    // and 0xF. 0x000906EA gives family 6, model 0x9E, stepping 10; 0x00A20F10 gives family 15 + 10
    // = 25, model 0x21, stepping 0.
    const unsigned baseFamily = (signature >> 8) & 0xF;
    const unsigned baseModel = (signature >> 4) & 0xF;
    *stepping = signature & 0xF;
    *family = baseFamily == 0xF ? baseFamily + ((signature >> 20) & 0xFF) : baseFamily;
    *model = baseFamily == 0x6 || baseFamily == 0xF ? baseModel + (((signature >> 16) & 0xF) << 4)
                                                     : baseModel;
}
