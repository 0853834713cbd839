// content: writes the test realm's content archive from fixed seeds: every
// version of every content file under its file id, the program file and the
// dependency table, with base ids 0x1001 and 0x1006 linked to the current
// table and program file. The same options give the same bytes every run.
//
//   content --out FILE [--files N] [--max-bytes N] [--seed N] [--manifest M] [--art]
//           [--portal-library FILE]
//
// With --manifest the content items take the base ids of the game's
// manifest M (0: the base set the program downloads first), at most N.
// With --art the archive also holds the game controls' neutral art under
// the file ids the controls draw. --portal-library puts the portal library
// (it must have the SHA-256 this build pins) under its base id, needed by
// the first content item, so that the base set brings it.
#include "base/crypt/cryptsha.h"
#include "game/const/constmisc.h"
#include "game/net/cli/gcportal.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"
#include "tools/realm/realmcontent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The library's bytes when it is the one this build pins.
bool ContentReadPortalLibrary(const char* path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        bytes->clear();
    if (bytes->empty()) {
        std::fprintf(stderr, "content: cannot read the portal library %s\n", path);
        return false;
    }
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES], pinned[32];
    CryptSha256State state;
    CryptSha256Init(&state);
    CryptSha256Update(&state, bytes->data(), bytes->size());
    CryptSha256Final(&state, digest);
    GcPortalGetLibraryHash(pinned);
    if (std::memcmp(digest, pinned, sizeof(pinned)) != 0) {
        std::fprintf(stderr, "content: %s is not the portal library this build pins\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    RealmContentOptions options;
    bool art = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--art") {
            art = true;
            continue;
        }
        if (arg == "--out" && value)
            out = value;
        else if (arg == "--files" && value)
            options.files = unsigned(std::strtoul(value, nullptr, 0));
        else if (arg == "--max-bytes" && value)
            options.maxBytes = unsigned(std::strtoul(value, nullptr, 0));
        else if (arg == "--portal-library" && value) {
            RealmContentFile library{GC_PORTAL_FILE_ID, {}};
            if (!ContentReadPortalLibrary(value, &library.bytes))
                return 1;
            options.realFiles.push_back(std::move(library));
        } else if (arg == "--seed" && value)
            options.seed = uint32_t(std::strtoul(value, nullptr, 0));
        else if (arg == "--manifest" && value && std::strtoul(value, nullptr, 0) <= 2) {
            unsigned count = 0;
            const uint32_t* ids =
                ConstManifestGet(unsigned(std::strtoul(value, nullptr, 0)), &count);
            options.baseIds.assign(ids, ids + count);
        } else {
            std::fprintf(stderr, "usage: content --out FILE [--files N] [--max-bytes N] "
                                 "[--seed N] [--manifest 0|1|2] [--art] "
                                 "[--portal-library FILE]\n");
            return 2;
        }
        ++i;
    }
    if (out.empty() || options.files > 8192 || options.maxBytes < 64 ||
        options.maxBytes > 0x1000000) {
        std::fprintf(stderr, "content: --out is needed; at most 8192 files of 64 B to 16 MB\n");
        return 2;
    }
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(out, true, &error);
    if (!archive) {
        std::fprintf(stderr, "content: cannot open %s (error %u)\n", out.c_str(), error);
        return 1;
    }
    const RealmContent content = RealmContentBuild(options);
    ArcLibSetBulk(archive, true); // the same bytes on every run
    uint64_t bytes = 0;
    for (const auto& file : content.files) {
        ArcLibPut(archive, file.first, 0, file.second.data(), uint32_t(file.second.size()), false);
        bytes += file.second.size();
    }
    if (art) {
        for (const ContentArtFile& file : ContentArtBuild()) {
            ArcLibPut(archive, file.fileId, 0, file.bytes.data(), uint32_t(file.bytes.size()),
                      false);
            bytes += file.bytes.size();
        }
    }
    ArcLibLink(archive, 0x1001, content.dependsFileId);
    ArcLibLink(archive, 0x1006, content.programFileId);
    ArcLibSetBulk(archive, false);
    ArcLibClose(archive);
    std::printf("content: %zu files, %llu bytes; table %#x, program %#x\n", content.files.size(),
                static_cast<unsigned long long>(bytes), content.dependsFileId,
                content.programFileId);
    return 0;
}
