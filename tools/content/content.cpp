// content: writes the test realm's content archive from fixed seeds: every
// version of every content file under its file id, the program file and the
// dependency table, with base ids 0x1001 and 0x1006 linked to the current
// table and program file. The same options give the same bytes every run.
//
//   content --out FILE [--files N] [--max-bytes N] [--seed N] [--manifest M] [--art]
//           [--ui] [--portal-library FILE] [--strings] [--files-from DIR]
//           [--composite good|none|empty|lists|rows] [--world] [--map] [--sounds]
//
// With --manifest the content items take the base ids of the game's
// manifest M (0: the base set the program downloads first), at most N.
// The real files the program reads join the content under their base ids,
// needed by the first content item, so that the base set brings them:
// --art the game controls' neutral art under the ids the controls draw;
// --ui the UI's forms file, the mark-up text's icon sheet and the cursors;
// --portal-library the portal library (it must have the SHA-256 this build
// pins); --strings the English string files: the English text of every
// string the program names, a placeholder ("Text 1234") for every other id; --files-from every file
// of DIR named by a decimal base id (the UI's fonts that fontbake uifonts bakes).
// --world the run command's world: its map under the map file of the map
// the realm's world scenario enters, with the models and textures it places
// and the water effects a character makes (tools/content/contenteffect.h).
// --map the map windows' test content: the test world's world-map images,
// a map image, a marker icon and the map windows' art (tools/content/contentmap.h).
// --sounds the sounds the screens and the world play: plain tones and noise
// bursts (tools/content/contentsound.h).
// --composite: the composite data file the client loads at start: a good
// one (the default), none, or a broken one (no bytes, type lists cut
// short, the last row cut short) to see the client refuse it.
#include "base/crypt/cryptsha.h"
#include "base/rtl/rtlstr.h"
#include "game/const/constmisc.h"
#include "game/const/consttext.h"
#include "game/net/cli/gcportal.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentart.h"
#include "tools/content/contentcharsel.h"
#include "tools/content/contentcomposite.h"
#include "tools/content/contenteffect.h"
#include "tools/content/contentitemart.h"
#include "tools/content/contentlang.h"
#include "tools/content/contentmap.h"
#include "tools/content/contentskillart.h"
#include "tools/content/contentsound.h"
#include "tools/content/contentstartmenu.h"
#include "tools/content/contentstore.h"
#include "tools/content/contentbook.h"
#include "tools/content/contenttrophy.h"
#include "tools/content/contentstrings.h"
#include "tools/content/contentui.h"
#include "tools/modeltool/modelpregame.h"
#include "tools/realm/realmcontent.h"
#include "tools/realm/realmworld.h"
#include "tools/strfile/strfilelib.h"


#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

// The English string files: every string id with its English text
// (tools/content/contentenglish.cpp) or a placeholder, the records of file j
// being the ids from j * 1,024 on; for each other
// language the file that holds its own name, written in that language (the
// options page shows it beside the English name); and the licence texts.
void ContentAddStrings(std::vector<RealmContentFile>* files)
{
    for (const ContentArtFile& file : ContentEnglishStringFiles())
        files->push_back({file.fileId, std::string(file.bytes.begin(), file.bytes.end())});
    for (const ContentLanguageName& language : ContentLanguageNames()) {
        const unsigned j = language.nameId / STRFILE_STRINGS_PER_FILE;
        const uint32_t file = ConstTextGetFileIds(language.language)[j].file;
        const bool taken = std::any_of(files->begin(), files->end(),
                                       [&](const RealmContentFile& f) { return f.baseId == file; });
        if (file && !taken) {
            const std::vector<uint8_t> bytes =
                ContentStringFile(j * STRFILE_STRINGS_PER_FILE, language.nameId, language.name);
            files->push_back({file, std::string(bytes.begin(), bytes.end())});
        }
    }
    // The licence texts the log-in shows before a first game (UTF-16 with
    // its byte-order mark): one for French, German and Spanish each, the
    // first for every other language.
    const struct
    {
        uint32_t file;
        const char* language;
    } licences[] = {
        {381417, "English"}, {381418, "French"}, {381419, "German"}, {381420, "Spanish"}};
    for (const auto& licence : licences) {
        std::string text = "Tallowin test realm: licence agreement (";
        text += licence.language;
        text += ")\r\n\r\n";
        for (unsigned n = 1; n <= 40; ++n)
            text += "Clause " + std::to_string(n) +
                    ": this realm is for testing the client; it holds no player's data.\r\n";
        std::string bytes = "\xFF\xFE";
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
        files->push_back({licence.file, std::move(bytes)});
    }
}

// Written art (or other made files) under their ids.
void ContentAddArt(const std::vector<ContentArtFile>& art, std::vector<RealmContentFile>* files)
{
    for (const ContentArtFile& file : art)
        files->push_back({file.fileId, std::string(file.bytes.begin(), file.bytes.end())});
}

// The composite data file of --composite: the realm's own, none, or a
// broken one under its base id.
bool ContentAddComposite(const std::string& kind, RealmContentOptions* options)
{
    const ContentCompositeBreak* broken = nullptr;
    static const std::pair<const char*, ContentCompositeBreak> s_kinds[] = {
        {"empty", CONTENT_COMPOSITE_EMPTY},
        {"lists", CONTENT_COMPOSITE_LIST_CUT},
        {"rows", CONTENT_COMPOSITE_ROW_CUT},
    };
    for (const auto& k : s_kinds)
        if (kind == k.first)
            broken = &k.second;
    options->compositeData = kind == "good";
    if (broken) {
        const std::string good = ContentCompositeWrite(ContentCompositeSample(64, options->seed));
        options->realFiles.push_back({13290, ContentCompositeBreakBytes(good, *broken)});
    }
    if (!broken && kind != "good" && kind != "none") {
        std::fprintf(stderr, "content: --composite takes good, none, empty, lists or rows\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    RealmContentOptions options;
    options.compositeData = true;
    bool art = false;
    bool sounds = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--art") {
            art = true;
            continue;
        }
        if (arg == "--ui") {
            ContentAddArt(ContentUiBuild(), &options.realFiles);
            continue;
        }
        if (arg == "--strings") {
            ContentAddStrings(&options.realFiles);
            continue;
        }
        if (arg == "--map") {
            ContentAddArt(ContentMapBuild(), &options.realFiles);
            continue;
        }
        if (arg == "--sounds") {
            ContentAddArt(ContentSoundBuild(), &options.realFiles);
            sounds = true;
            continue;
        }
        if (arg == "--world") {
            for (RealmContentFile& file : RealmWorldContent())
                options.realFiles.push_back(std::move(file));
            ContentAddArt(ContentEffectBuild(), &options.realFiles);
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
        } else if (arg == "--files-from" && value) {
            std::string error;
            if (!RealmContentReadFolder(value, &options.realFiles, &error)) {
                std::fprintf(stderr, "content: %s\n", error.c_str());
                return 1;
            }
        } else if (arg == "--composite" && value) {
            if (!ContentAddComposite(value, &options))
                return 2;
        } else if (arg == "--seed" && value)
            options.seed = uint32_t(std::strtoul(value, nullptr, 0));
        else if (arg == "--manifest" && value && std::strtoul(value, nullptr, 0) <= 2) {
            unsigned count = 0;
            const uint32_t* ids =
                ConstManifestGet(unsigned(std::strtoul(value, nullptr, 0)), &count);
            options.baseIds.assign(ids, ids + count);
        } else {
            std::fprintf(stderr, "usage: content --out FILE [--files N] [--max-bytes N] "
                                 "[--seed N] [--manifest 0|1|2] [--art] [--ui] "
                                 "[--portal-library FILE] [--strings] [--files-from DIR] "
                                 "[--composite good|none|empty|lists|rows] [--world] [--map] "
                                 "[--sounds]\n");
            return 2;
        }
        ++i;
    }
    if (art) {
        ContentAddArt(ContentArtBuild(), &options.realFiles);
        ContentAddArt(ContentCharSelArtBuild(), &options.realFiles);
        ContentAddArt(ContentItemArtBuild(), &options.realFiles);
        ContentAddArt(ContentSkillArtBuild(), &options.realFiles);
        ContentAddArt(ContentStartMenuBuild(), &options.realFiles);
        ContentAddArt(ContentStoreBuild(), &options.realFiles);
        ContentAddArt(ContentTrophyBuild(), &options.realFiles);
        ContentAddArt(ContentBookBuild(), &options.realFiles);
        // The pre-game scene's placeholder models.
        for (const MwContentFile& file : MwMakePregameContent())
            options.realFiles.push_back(
                {file.fileId, std::string(file.bytes.begin(), file.bytes.end())});
    }
    // The compass's flag sound rides in the agents' arrow picture, the one
    // file both name.
    if (sounds) {
        for (RealmContentFile& file : options.realFiles) {
            if (file.baseId != CONTENT_SOUND_FLAG)
                continue;
            const std::vector<uint8_t> joined =
                ContentSoundJoinFlag(std::vector<uint8_t>(file.bytes.begin(), file.bytes.end()));
            if (joined.empty()) {
                std::fprintf(stderr, "content: the flag sound finds no picture to ride in\n");
                return 2;
            }
            file.bytes.assign(joined.begin(), joined.end());
        }
    }
    // Two real files under one base id would give the dependency table a
    // base id twice, which the program refuses as corrupt.
    std::vector<uint32_t> realIds;
    for (const RealmContentFile& file : options.realFiles)
        realIds.push_back(file.baseId);
    std::sort(realIds.begin(), realIds.end());
    const auto twice = std::adjacent_find(realIds.begin(), realIds.end());
    if (twice != realIds.end()) {
        std::fprintf(stderr, "content: two real files under base id %u\n", *twice);
        return 2;
    }
    if (options.realFiles.size() > REALM_CONTENT_REAL_FILES_MAX) {
        std::fprintf(stderr, "content: at most %u real files\n", REALM_CONTENT_REAL_FILES_MAX);
        return 2;
    }
    if (out.empty() || options.files > 8192 || options.maxBytes < 64 ||
        options.maxBytes > 0x1000000) {
        std::fprintf(stderr, "content: --out is needed; at most 8192 files of 64 B to 16 MB\n");
        return 2;
    }
    const RealmContent content = RealmContentBuild(options);
    // A version below its base id can never become that base id's current
    // file in the program's archive: its download would never finish.
    for (const RealmContentItem& item : content.items) {
        if (item.fileId < item.baseId) {
            std::fprintf(stderr, "content: base id %#x gets file id %#x, below it\n", item.baseId,
                         item.fileId);
            return 2;
        }
    }
    unsigned error = 0;
    CArcFileObj* archive = ArcLibOpen(out, true, &error);
    if (!archive) {
        std::fprintf(stderr, "content: cannot open %s (error %u)\n", out.c_str(), error);
        return 1;
    }
    ArcLibSetBulk(archive, true); // the same bytes on every run
    uint64_t bytes = 0;
    for (const auto& file : content.files) {
        ArcLibPut(archive, file.first, 0, file.second.data(), uint32_t(file.second.size()), false);
        bytes += file.second.size();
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
