// sysinfo: prints this machine's system information record, as the log-in
// client sends it, in hexadecimal and decoded field by field.
//
//     sysinfo            build the record of this machine
//     sysinfo FILE       decode a 92-byte record read from FILE
#include "base/os/win32/ossysinfo.h"

#include <cstdio>
#include <cstring>

namespace {

// Prints 16 bytes a row after a hexadecimal offset. The second test in the inner loop cuts the
// last row short: 92 bytes make five full rows and one of 12 bytes at offset 50.
void PrintHex(const uint8_t* bytes)
{
    for (unsigned i = 0; i < OS_SYSINFO_BYTES; i += 16) {
        std::printf("%02x:", i);
        for (unsigned j = i; j < i + 16 && j < OS_SYSINFO_BYTES; ++j)
            std::printf(" %02x", bytes[j]);
        std::printf("\n");
    }
}

// Shows the raw value first, so a bit without an entry in the table is still visible in the
// hexadecimal number. Names follow in table order, not in bit order.
void PrintFeatures(uint16_t features)
{
    static const struct
    {
        uint16_t bit;
        const char* name;
    } s_names[] = {
        {OS_CPU_3DNOW, "3dnow"}, {OS_CPU_CMOV, "cmov"}, {OS_CPU_EST, "est"}, {OS_CPU_HTT, "htt"},
        {OS_CPU_MMX, "mmx"},     {OS_CPU_PSN, "psn"},   {OS_CPU_SSE, "sse"}, {OS_CPU_SSE2, "sse2"},
        {OS_CPU_SSE3, "sse3"},   {OS_CPU_TSC, "tsc"},
    };
    std::printf("features        0x%04x", features);
    for (const auto& entry : s_names) {
        if (features & entry.bit)
            std::printf(" %s", entry.name);
    }
    std::printf("\n");
}

// Prints from the decoded structure, not from the bytes, so the values shown are those that
// OsSysInfoRead or OsGetSystemInfo put there.
void PrintDecoded(const OsSysInfo& info)
{
    std::printf("version         %u\n", info.version);
    std::printf("size            %u\n", info.size);
    std::printf("processors      %u\n", info.processors);
    PrintFeatures(info.features);
    std::printf("clock           %u MHz\n", info.clockMhz);
    // The signature holds three 4-bit fields: 0xf29 reads as family 15, model 2, stepping 9.
    std::printf("signature       0x%03x (family %u, model %u, stepping %u)\n", info.signature,
                (info.signature >> 8) & 15, (info.signature >> 4) & 15, info.signature & 15);
    // The precision stops the output after 12 characters, so a vendor name that fills them all
    // needs no closing zero.
    std::printf("vendor          %.12s\n", info.vendor);
    std::printf("os version      %u.%u\n", info.osMajor, info.osMinor);
    std::printf("memory          %u MB\n", info.memoryMb);
    // Flags are named only when set, and the hexadecimal value also shows bits that have no name
    // here.
    std::printf("flags           0x%x%s%s%s%s\n", info.flags,
                info.flags & OS_SYSINFO_FLAG_MODEM ? " modem" : "",
                info.flags & OS_SYSINFO_FLAG_CONNECTION_UNKNOWN ? " connection-unknown" : "",
                info.flags & OS_SYSINFO_FLAG_DVD ? " dvd" : "",
                info.flags & OS_SYSINFO_FLAG_DRIVES_UNKNOWN ? " drives-unknown" : "");
    std::printf("display device  0x%04x\n", info.displayDeviceId);
    std::printf("driver build    %u\n", info.displayDriverBuild);
    std::printf("display vendor  0x%04x\n", info.displayVendorId);
    std::printf("video memory    %u MB\n", info.videoMemoryMb);
    std::printf("directx         0x%04x\n", info.dxVersion);
    // The field widths are passed as the precision, so a name that fills its whole field is not
    // read past its end. The cast is needed because printf expects an int for the star.
    std::printf("sound device    \"%.*s\"\n", int(OS_SYSINFO_SOUND_NAME_BYTES), info.soundName);
    std::printf("sound vendor    \"%.*s\"\n", int(OS_SYSINFO_SOUND_VENDOR_BYTES), info.soundVendor);
    std::printf("sound numbers   0x%08x\n", info.soundNumbers);
}

} // namespace

// Both ways of running fill bytes and info with the same record, one by decoding a file and the
// other by encoding this machine's data, so the printing below is shared. Returns 1 for a bad file
// and 2 for wrong arguments.
int main(int argc, char** argv)
{
    uint8_t bytes[OS_SYSINFO_BYTES];
    OsSysInfo info;
    if (argc == 2) {
        // Binary mode matters on Windows, where text mode would turn 0D 0A into 0A and could take
        // a 1A byte as the end of the file.
        FILE* file = std::fopen(argv[1], "rb");
        if (!file) {
            std::fprintf(stderr, "sysinfo: cannot open %s\n", argv[1]);
            return 1;
        }
        uint8_t extra;
        size_t count = std::fread(bytes, 1, sizeof(bytes), file);
        // The first read stops at the size of the buffer, so one more byte is tried to find out
        // whether the file goes on. Without it a longer file would pass for a record.
        bool longer = std::fread(&extra, 1, 1, file) == 1;
        std::fclose(file);
        // The count passed on is what was actually read, because after a short read the rest of
        // bytes is not set. The hexadecimal print comes only after this check.
        if (longer || !OsSysInfoRead(&info, bytes, unsigned(count))) {
            std::fprintf(stderr, "sysinfo: %s is not a version-3 record of 92 bytes\n", argv[1]);
            return 1;
        }
    } else if (argc == 1) {
        OsGetSystemInfo(&info);
        OsSysInfoWrite(&info, bytes);
    } else {
        std::fprintf(stderr, "usage: sysinfo [FILE]\n");
        return 2;
    }
    PrintHex(bytes);
    std::printf("\n");
    PrintDecoded(info);
    // Left out for a record from a file, which may come from another machine whose processor this
    // one cannot describe.
    if (argc == 1) {
        // The record keeps 12 bits of the signature; this machine's whole
        // signature gives the extended family and model.
        const uint32_t signature = OsGetProcessorSignature();
        unsigned family = 0, model = 0, stepping = 0;
        OsDecodeProcessorSignature(signature, &family, &model, &stepping);
        std::printf("processor       family %u, model %u, stepping %u (0x%08x)\n", family, model,
                    stepping, signature);
    }
    return 0;
}
