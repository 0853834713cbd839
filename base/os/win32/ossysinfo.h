// The system information record: one fixed 92-byte description of the
// machine (processors, clock, operating-system version, memory, drives,
// display adapter, sound device), sent byte for byte by the log-in client
// and printed by crash reports. Beside it, the locale classes that start-up
// and the text layers use to pick a language.
//
// Record layout (little-endian, zero-filled):
//    0  1  version, 3             26  2  physical memory, MB (rounded)
//    1  1  reserved               28  4  flags (OS_SYSINFO_FLAG_*)
//    2  2  size, 92               32  4  display adapter's device id
//    4  1  processors             36  4  display driver's build number
//    5  1  reserved               40  4  display adapter's vendor id
//    6  2  processor features     44  2  local video memory, MB (rounded)
//    8  2  processor clock, MHz   46  2  DirectX generation code
//   10  2  processor signature    48 24  sound device name (terminated)
//   12 12  processor vendor id    72 16  sound device vendor (terminated)
//   24  1  OS major version       88  4  sound device numbers, packed
//   25  1  OS minor version
//
// Fields that only the original platform can answer keep their "unknown"
// values here: the connection state is never asked (flag 0x2) and the
// DirectX generation is 0.
#pragma once

#include <cstdint>

const uint8_t OS_SYSINFO_VERSION = 3;
const unsigned OS_SYSINFO_BYTES = 92;
const unsigned OS_SYSINFO_VENDOR_CHARS = 12;
const unsigned OS_SYSINFO_SOUND_NAME_BYTES = 24;
const unsigned OS_SYSINFO_SOUND_VENDOR_BYTES = 16;

// Processor feature bits.
const uint16_t OS_CPU_3DNOW = 0x1;  // "AuthenticAMD" and extended leaf EDX bit 31
const uint16_t OS_CPU_CMOV = 0x2;   // leaf 1 EDX bit 15
const uint16_t OS_CPU_EST = 0x4;    // leaf 1 ECX bit 7
const uint16_t OS_CPU_HTT = 0x8;    // leaf 1 EDX bit 28
const uint16_t OS_CPU_MMX = 0x10;   // leaf 1 EDX bit 23
const uint16_t OS_CPU_PSN = 0x20;   // leaf 1 EDX bit 18
const uint16_t OS_CPU_SSE = 0x40;   // leaf 1 EDX bit 25
const uint16_t OS_CPU_SSE2 = 0x80;  // leaf 1 EDX bit 26
const uint16_t OS_CPU_SSE3 = 0x100; // leaf 1 ECX bit 0
const uint16_t OS_CPU_TSC = 0x200;  // leaf 1 EDX bit 4

// Flags.
const uint32_t OS_SYSINFO_FLAG_MODEM = 0x1;              // connected through a modem
const uint32_t OS_SYSINFO_FLAG_CONNECTION_UNKNOWN = 0x2; // the connection state was not asked
const uint32_t OS_SYSINFO_FLAG_DVD = 0x4;                // a DVD drive exists
const uint32_t OS_SYSINFO_FLAG_DRIVES_UNKNOWN = 0x8;     // the drives could not be asked

struct OsSysInfo
{
    uint8_t version;
    uint16_t size;
    uint8_t processors;
    uint16_t features;
    uint16_t clockMhz;
    uint16_t signature;                   // stepping bits 0-3, model 4-7, family 8-11
    char vendor[OS_SYSINFO_VENDOR_CHARS]; // not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;
    uint32_t flags;
    uint32_t displayDeviceId;
    uint32_t displayDriverBuild;
    uint32_t displayVendorId;
    uint16_t videoMemoryMb;
    uint16_t dxVersion;
    char soundName[OS_SYSINFO_SOUND_NAME_BYTES];
    char soundVendor[OS_SYSINFO_SOUND_VENDOR_BYTES];
    uint32_t soundNumbers;
};

// Fills every field. Measuring the processor clock blocks the caller for
// about 100 ms: callers build the record once and keep it.
void OsGetSystemInfo(OsSysInfo* info);

// The processor's full signature (leaf 1 EAX of the identification
// instruction; 0 without one): the record keeps only its low 12 bits.
uint32_t OsGetProcessorSignature();
// Family, model and stepping as the processor manuals decode them: the
// extended family is added to a family of 15, and the extended model is
// the high half of the model for families 6 and 15 and above.
void OsDecodeProcessorSignature(uint32_t signature, unsigned* family, unsigned* model,
                                unsigned* stepping);

// The record's bytes, field by field; and back (false unless the bytes are a
// version-3 record of 92 bytes).
void OsSysInfoWrite(const OsSysInfo* info, uint8_t* bytes);
bool OsSysInfoRead(OsSysInfo* info, const uint8_t* bytes, unsigned count);

// The sound system describes its device once it has started; every later
// record carries the name, the vendor and the numbers packed as
// first + ((second + (third << 12)) << 4).
void OsSetSoundDeviceInfo(const char* name, const char* vendor, unsigned first, unsigned second,
                          unsigned third);
inline void OsSetCpuInfo(const char* name, const char* vendor, unsigned first, unsigned second,
                         unsigned third)
{
    OsSetSoundDeviceInfo(name, vendor, first, second, third);
}

// The renderer describes the display adapter when it knows more than the
// system's device list (ids, driver build, local video memory in bytes).
void OsSetDisplayInfo(uint32_t vendorId, uint32_t deviceId, uint32_t driverBuild,
                      uint64_t videoMemoryBytes);

// A four-part file version a.b.c.d as a << 48 | b << 32 | c << 16 | d; 0 for
// a file without version information.
constexpr uint64_t OsFileVersion(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}
// True when version is at least a.b.c.d within the same major version a.
bool OsFileVersionAtLeast(uint64_t version, uint64_t least);
// The DirectX generation code from the versions of the three libraries
// (0x9020, 0x8161, 0x8120, 0x8020 or 0).
uint16_t OsDxGeneration(uint64_t d3d9, uint64_t d3d8, uint64_t ddraw);

// Locale classes.
// 1 for 1252, 2 for 949, 3 for 950, 4 for 936, 5 for 932, 6 for 1250, 7
// for 1251, else 0. The system's code page is UTF-8 here, so this is 0.
int OsGetCodePageLanguage();
int OsLanguageFromCodePage(unsigned codePage);
// The user's language (LC_ALL, LC_MESSAGES, LANG): 0 English and any other,
// 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish (also Catalan, Basque,
// Galician), 6 Traditional Chinese (Taiwan, Hong Kong, Macau), 7 Simplified
// Chinese (China, Singapore), 8 Japanese, 9 Polish, 10 Russian.
int OsGetDefaultLanguage();
int OsLanguageFromLocaleName(const char* name);
// The user's region: 0 for the United States and Canada, 1 for Korea, -1
// for any other.
int OsGetDefaultRegion();
int OsRegionFromLocaleName(const char* name);
