// cmptool: compresses and decompresses a file with the compressed stream
// format, optionally as a delta against an old version of the file.
//
//   cmptool compress   <input> <output> [<old version>]
//   cmptool decompress <input> <output> [<old version>]
//
// The output of "compress" is a 16-byte header {"TCMP", format 1, the
// original size, the CRC-32 of the original}, all 32-bit little-endian,
// followed by the stream. "decompress" checks the sizes and the CRC, so a
// damaged file or the wrong old version is reported, never written out.
#include "base/compress/cmpapi.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlcrc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Each run handles one file wholly in memory: main picks a command, ReadFile loads the input and
// the optional old version, the codec fills a third buffer, and WriteFile stores the result.
// Compress and Decompress must agree on the header layout, with the magic at byte 0, the format at
// 4, the size at 8 and the CRC at 12. Both return the process exit code, and errors go to stderr
// where they are found.
const uint8_t FILE_MAGIC[4] = {'T', 'C', 'M', 'P'};
const uint32_t FILE_FORMAT = 1;
const unsigned HEADER_BYTES = 16;

// Owns its block and frees it on every return path. Pass it by pointer, since a copy would free
// the same block twice.
struct Buffer
{
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    ~Buffer() { MEM_FREE(data); }
};

bool ReadFile(const char* path, Buffer* buffer)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "cmptool: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    bool ok = fseeko(file, 0, SEEK_END) == 0;
    const off_t size = ok ? ftello(file) : -1;
    // The upper limit keeps the size within 32 bits, so the cast below loses nothing. A failed
    // seek also arrives here, as -1.
    if (size < 0 || size >= 0x7fffffff) {
        fprintf(stderr, "cmptool: %s: %s\n", path,
                size < 0 ? strerror(errno) : "files of 2 GiB and more are not supported");
        fclose(file);
        return false;
    }
    buffer->bytes = uint32_t(size);
    // An empty file still asks for one byte, while bytes stays 0.
    buffer->data = (uint8_t*)MEM_ALLOC(buffer->bytes ? buffer->bytes : 1);
    ok = fseeko(file, 0, SEEK_SET) == 0 &&
         fread(buffer->data, 1, buffer->bytes, file) == buffer->bytes;
    if (!ok)
        fprintf(stderr, "cmptool: cannot read %s\n", path);
    fclose(file);
    return ok;
}

bool WriteFile(const char* path, const void* header, unsigned headerBytes, const void* data,
               uint32_t bytes)
{
    FILE* file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "cmptool: cannot create %s: %s\n", path, strerror(errno));
        return false;
    }
    // With no bytes the second write is skipped, so data may then be null.
    bool ok = fwrite(header, 1, headerBytes, file) == headerBytes &&
              (!bytes || fwrite(data, 1, bytes, file) == bytes);
    // Closing comes first in the expression so that it happens even after a failed write. It also
    // flushes buffered data, so a full disk may show only here.
    ok = (fclose(file) == 0) && ok;
    if (!ok) {
        fprintf(stderr, "cmptool: cannot write %s\n", path);
        remove(path);
    }
    return ok;
}

int Compress(const char* inPath, const char* outPath, const char* oldPath)
{
    Buffer in, old, out;
    if (!ReadFile(inPath, &in) || (oldPath && !ReadFile(oldPath, &old)))
        return 1;
    // The output gets only as much room as the input, and CmpCompress is not told this size, so
    // the stream must never outgrow the original.
    out.data = (uint8_t*)MEM_ALLOC(in.bytes ? in.bytes : 1);
    uint32_t streamBytes = 0;
    CmpCompress(out.data, &streamBytes, in.data, in.bytes, old.data, old.bytes, 0);

    uint8_t header[HEADER_BYTES];
    memcpy(header, FILE_MAGIC, 4);
    ByteStoreLe32(header + 4, FILE_FORMAT);
    ByteStoreLe32(header + 8, in.bytes);
    ByteStoreLe32(header + 12, CrcCompute(0, in.data, in.bytes));
    if (!WriteFile(outPath, header, HEADER_BYTES, out.data, streamBytes))
        return 1;
    // The total includes the header: a 300-byte stream is reported as 316 bytes.
    printf("%s: %u bytes -> %u bytes%s\n", inPath, in.bytes, streamBytes + HEADER_BYTES,
           streamBytes == in.bytes ? " (stored)" : "");
    return 0;
}

int Decompress(const char* inPath, const char* outPath, const char* oldPath)
{
    Buffer in, old, out;
    if (!ReadFile(inPath, &in) || (oldPath && !ReadFile(oldPath, &old)))
        return 1;
    // The length test must come first: it guards the header loads and keeps the subtraction below
    // from wrapping.
    if (in.bytes < HEADER_BYTES || memcmp(in.data, FILE_MAGIC, 4) != 0 ||
        ByteLoadLe32(in.data + 4) != FILE_FORMAT) {
        fprintf(stderr, "cmptool: %s is not a compressed file\n", inPath);
        return 1;
    }
    const uint32_t size = ByteLoadLe32(in.data + 8);
    const uint32_t crc = ByteLoadLe32(in.data + 12);
    const uint32_t streamBytes = in.bytes - HEADER_BYTES;
    // Checked before allocating, because size comes from the file. Compress leaves room for no
    // stream longer than the original, and ReadFile accepts no larger original.
    if (streamBytes > size || size >= 0x7fffffff) {
        fprintf(stderr, "cmptool: %s is damaged (sizes do not agree)\n", inPath);
        return 1;
    }
    out.data = (uint8_t*)MEM_ALLOC(size ? size : 1);
    if (!CmpDecompress(out.data, size, in.data + HEADER_BYTES, streamBytes, old.data, old.bytes) ||
        CrcCompute(0, out.data, size) != crc) {
        fprintf(stderr, "cmptool: %s is damaged%s\n", inPath,
                oldPath ? " or was not made against this old version" : "");
        return 1;
    }
    // The restored data goes in the header argument, as there is nothing to put before it.
    return WriteFile(outPath, out.data, size, nullptr, 0) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 || argc == 5) {
        const char* oldPath = argc == 5 ? argv[4] : nullptr;
        if (!strcmp(argv[1], "compress"))
            return Compress(argv[2], argv[3], oldPath);
        if (!strcmp(argv[1], "decompress"))
            return Decompress(argv[2], argv[3], oldPath);
    }
    // Reached on a wrong argument count or an unknown command; 2 sets this apart from the 1 of a
    // failed run.
    fprintf(stderr, "usage: cmptool compress <input> <output> [<old version>]\n"
                    "       cmptool decompress <input> <output> [<old version>]\n");
    return 2;
}
