// arctool: makes and changes content archives.
//
//   arctool create <archive>
//   arctool put    <archive> <id> <file> [--stream <n>] [--raw]
//   arctool get    <archive> <id> <file> [--stream <n>]
//   arctool list   <archive>
//   arctool remove <archive> <id>
//   arctool link   <archive> <new id> <existing id>
//   arctool verify <archive>
//   arctool repair <archive>
//   arctool copy   <source archive> <destination archive> [<id>...]
//
// Ids are decimal or 0x-prefixed hexadecimal. "verify" exits with status 1
// when a stream is corrupt; "repair" removes the files with corrupt streams.
#include "tools/arctool/arclib.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns the exit status 2 so that callers can return it directly; failed operations give 1
// instead.
int Usage()
{
    fputs("usage: arctool create <archive>\n"
          "       arctool put <archive> <id> <file> [--stream <n>] [--raw]\n"
          "       arctool get <archive> <id> <file> [--stream <n>]\n"
          "       arctool list <archive>\n"
          "       arctool remove <archive> <id>\n"
          "       arctool link <archive> <new id> <existing id>\n"
          "       arctool verify <archive>\n"
          "       arctool repair <archive>\n"
          "       arctool copy <source> <destination> [<id>...]\n",
          stderr);
    return 2;
}

// Base 0 lets the prefix choose the radix, so 0x10 is 16. On failure the message is already
// printed and *value is untouched.
bool ParseNumber(const char* text, uint32_t max, uint32_t* value)
{
    const char* end = nullptr;
    uint32_t v = StrToUnsignedA(text, &end, 0);
    // Each test catches a different input: empty text, trailing characters as in 12x, a minus
    // sign, which an unsigned result could not show, and a value over the caller's limit, such as
    // 256 for a stream.
    if (!*text || *end || *text == '-' || v > max) {
        fprintf(stderr, "arctool: bad number %s\n", text);
        return false;
    }
    *value = v;
    return true;
}

// The limit is the whole 32-bit range, so zero is the one value refused here beyond what
// ParseNumber rejects.
bool ParseId(const char* text, uint32_t* id)
{
    if (!ParseNumber(text, 0xFFFFFFFFu, id))
        return false;
    if (!*id) {
        fputs("arctool: file id 0 names nothing\n", stderr);
        return false;
    }
    return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* data)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "arctool: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    data->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        data->insert(data->end(), chunk, chunk + got);
        // The size is later passed on as a uint32_t. Checking after each chunk lets the vector
        // overshoot by at most 0x10000 bytes, to 0x80000000, which still fits.
        if (data->size() > 0x7FFF0000u) {
            fprintf(stderr, "arctool: %s is too large\n", path);
            fclose(file);
            return false;
        }
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    // An empty file succeeds with empty data.
    bool ok = !ferror(file);
    fclose(file);
    if (!ok)
        fprintf(stderr, "arctool: cannot read %s\n", path);
    return ok;
}

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& data)
{
    FILE* file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "arctool: cannot create %s: %s\n", path, strerror(errno));
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may fail to reach the disk only at that point.
    ok = fclose(file) == 0 && ok;
    if (!ok)
        fprintf(stderr, "arctool: cannot write %s\n", path);
    return ok;
}

// Prints the failure itself, so callers only have to return 1 on null.
CArcFileObj* Open(const char* path, bool writable)
{
    unsigned error;
    CArcFileObj* archive = ArcLibOpen(path, writable, &error);
    if (!archive)
        fprintf(stderr, "arctool: cannot open the archive %s (error %u)\n", path, error);
    return archive;
}

// Options after the positional arguments: --stream <n>, --raw.
bool ParseOptions(int argc, char** argv, int first, bool allowRaw, unsigned* stream, bool* raw)
{
    *stream = 0;
    *raw = false;
    // The last use of a repeated option wins. A --stream with no value after it fails the first
    // test and is reported as an unknown option.
    for (int i = first; i < argc; ++i) {
        if (!strcmp(argv[i], "--stream") && i + 1 < argc) {
            uint32_t value;
            if (!ParseNumber(argv[++i], 255, &value))
                return false;
            *stream = value;
        } else if (allowRaw && !strcmp(argv[i], "--raw")) {
            *raw = true;
        } else {
            // With allowRaw false, as for get, --raw ends up here as well.
            fprintf(stderr, "arctool: unknown option %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

// Each command is matched together with its argument count, so a known command with the wrong
// number of arguments falls through to the usage text at the end.
int Run(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const char* path = argv[2];

    // Opening for writing already makes the archive, so closing it is all that remains.
    if (command == "create" && argc == 3) {
        CArcFileObj* archive = Open(path, true);
        if (!archive)
            return 1;
        ArcLibClose(archive);
        return 0;
    }
    if (command == "put" && argc >= 5) {
        uint32_t id;
        unsigned stream;
        bool raw;
        std::vector<uint8_t> data;
        // The id, the options and the input file are checked before the archive is opened, since
        // opening for writing would create a missing one even when the input is bad. Options start
        // at index 5, after the id at 3 and the file at 4.
        if (!ParseId(argv[3], &id) || !ParseOptions(argc, argv, 5, true, &stream, &raw) ||
            !ReadWholeFile(argv[4], &data))
            return 1;
        CArcFileObj* archive = Open(path, true);
        if (!archive)
            return 1;
        ArcLibPut(archive, id, stream, data, raw);
        ArcLibClose(archive);
        return 0;
    }
    if (command == "get" && argc >= 5) {
        uint32_t id;
        unsigned stream;
        bool raw;
        if (!ParseId(argv[3], &id) || !ParseOptions(argc, argv, 5, false, &stream, &raw))
            return 1;
        CArcFileObj* archive = Open(path, false);
        if (!archive)
            return 1;
        std::vector<uint8_t> data;
        // The data is a copy, so the archive can be closed before the result is looked at. The
        // output file is not touched until the stream was found, so a failed get leaves an
        // existing file as it was.
        bool found = ArcLibGet(archive, id, stream, &data);
        ArcLibClose(archive);
        if (!found) {
            fprintf(stderr, "arctool: file 0x%x stream %u is absent or corrupt\n", id, stream);
            return 1;
        }
        return WriteWholeFile(argv[4], data) ? 0 : 1;
    }
    if (command == "list" && argc == 3) {
        CArcFileObj* archive = Open(path, false);
        if (!archive)
            return 1;
        printf("%-10s %-10s %6s %10s %12s\n", "lowest", "highest", "stream", "bytes", "offset");
        for (const ArchiveFileRec& rec : ArcLibList(archive))
            printf("0x%08x 0x%08x %6u %10u %12llu\n", rec.lowestId, rec.highestId,
                   unsigned(rec.stream), rec.bytes, (unsigned long long)rec.offset);
        ArcLibClose(archive);
        return 0;
    }
    if (command == "remove" && argc == 4) {
        uint32_t id;
        if (!ParseId(argv[3], &id))
            return 1;
        CArcFileObj* archive = Open(path, true);
        if (!archive)
            return 1;
        bool removed = ArcLibRemove(archive, id);
        ArcLibClose(archive);
        if (!removed)
            fprintf(stderr, "arctool: file 0x%x is not in the archive\n", id);
        return removed ? 0 : 1;
    }
    if (command == "link" && argc == 5) {
        uint32_t link, existing;
        if (!ParseId(argv[3], &link) || !ParseId(argv[4], &existing))
            return 1;
        CArcFileObj* archive = Open(path, true);
        if (!archive)
            return 1;
        bool linked = ArcLibLink(archive, link, existing);
        ArcLibClose(archive);
        if (!linked)
            fprintf(stderr, "arctool: file 0x%x is not in the archive\n", existing);
        return linked ? 0 : 1;
    }
    if (command == "verify" && argc == 3) {
        // Opened read-only, so corrupt streams are only reported; in a writable archive, reading
        // them would also ask the next open for a repair.
        CArcFileObj* archive = Open(path, false);
        if (!archive)
            return 1;
        auto corrupt = ArcLibVerify(archive);
        ArcLibClose(archive);
        for (auto& c : corrupt)
            printf("corrupt: file 0x%08x stream %u\n", c.first, c.second);
        if (corrupt.empty())
            puts("ok");
        return corrupt.empty() ? 0 : 1;
    }
    if (command == "repair" && argc == 3) {
        std::vector<std::pair<uint32_t, unsigned>> removed;
        unsigned error;
        // ArcLibRepair opens and closes the archive itself, twice, so the path is passed on rather
        // than an open archive.
        if (!ArcLibRepair(path, &removed, &error)) {
            fprintf(stderr, "arctool: cannot open the archive %s (error %u)\n", path, error);
            return 1;
        }
        // One line per corrupt stream, so a file with two of them is listed twice under the same
        // id, although the whole file is removed.
        for (auto& r : removed)
            printf("removed: file 0x%08x (stream %u was corrupt)\n", r.first, r.second);
        return 0;
    }
    if (command == "copy" && argc >= 4) {
        // The ids are all parsed before either archive is opened, so a bad one creates no
        // destination. With none given the list stays empty, which ArcLibCopy takes as every file.
        std::vector<uint32_t> ids;
        for (int i = 4; i < argc; ++i) {
            uint32_t id;
            if (!ParseId(argv[i], &id))
                return 1;
            ids.push_back(id);
        }
        CArcFileObj* source = Open(path, false);
        if (!source)
            return 1;
        CArcFileObj* destination = Open(argv[3], true);
        if (!destination) {
            // The source is already open at this point and has to be closed on this path too.
            ArcLibClose(source);
            return 1;
        }
        ArcLibCopy(source, destination, ids);
        ArcLibClose(destination);
        ArcLibClose(source);
        return 0;
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    return Run(argc, argv);
}
