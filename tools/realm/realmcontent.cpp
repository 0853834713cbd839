#include "tools/realm/realmcontent.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlrandom.h"
#include "net/filecli/fcapi.h"
#include "base/rtl/file.h"
#include "engine/map/services/mstag.h"
#include "tools/arctool/arclib.h"
#include "tools/content/contentcomposite.h"
#include "tools/mapfile/mapfilelib.h"

namespace {

const uint32_t CONTENT_FILE_ID_BASE = 0x100000;
// Real files: 0x40000000 + a 4,096-id block chosen by the bytes' checksum +
// two ids (current and previous) per file. The archive keeps a base id as
// the lowest id linked with its file, so a version's file id is never below
// its base id: real files bear the program's own ids (art from 0x1000000 on
// among them), and their versions lie above all of those.
const uint32_t CONTENT_REAL_FILE_ID_BASE = REALM_CONTENT_REAL_FILE_ID_FIRST;
const unsigned CONTENT_REAL_FILES_MAX = REALM_CONTENT_REAL_FILES_MAX;
// The dependency table with real files: 0x300002 + two ids per checksum.
const uint32_t CONTENT_TABLE_FILE_ID_BASE = 0x300002;

// Text-like bytes: words from a small vocabulary, so that files compress.
std::string MakeData(RandLcg* random, unsigned bytes)
{
    static const char* WORDS[] = {"tallow", "wick",    "ember", "grove", "stone", "river",
                                  "ash",    "lantern", "moss",  "vale",  "spire", "quill"};
    std::string data;
    data.reserve(bytes);
    while (data.size() < bytes) {
        data += WORDS[RandLcgGet(random) % 12];
        data += char(' ' + RandLcgGet(random) % 3);
        if (RandLcgGet(random) % 16 == 0)
            data += char(RandLcgGet(random) & 0xFF);
    }
    data.resize(bytes);
    return data;
}

// The next version of a file: most bytes kept, some runs changed.
std::string NextVersion(RandLcg* random, const std::string& old)
{
    std::string data = old;
    const unsigned edits = 1 + unsigned(data.size() / 4096);
    for (unsigned i = 0; i < edits && !data.empty(); ++i) {
        const size_t at = RandLcgGet(random) % data.size();
        data.replace(at, std::min<size_t>(32, data.size() - at), MakeData(random, 32));
    }
    data += MakeData(random, 64);
    return data;
}

// The composite data file the client loads at start, when asked for, as
// base id 13290 at fixed file ids, needed by the first item so that the base
// set brings it; the models and textures its rows name join as real files.
// A real file of that base id (a test's broken one) stands instead.
const uint32_t CONTENT_COMPOSITE_BASE_ID = 13290;
const uint32_t CONTENT_COMPOSITE_FILE_ID = 0x200022;

bool RealmContentWantsComposite(const RealmContentOptions& options)
{
    if (!options.compositeData)
        return false;
    for (const RealmContentFile& real : options.realFiles)
        if (real.baseId == CONTENT_COMPOSITE_BASE_ID)
            return false;
    return true;
}

void RealmContentAddComposite(const std::string& bytes, RealmContent* content,
                              std::vector<RealmContentItem>* items)
{
    content->files[CONTENT_COMPOSITE_FILE_ID] = bytes;
    content->files[CONTENT_COMPOSITE_FILE_ID - 1] = bytes;
    // The program's base set names the file's base id: its generated item
    // takes the real file's bytes.
    for (RealmContentItem& item : *items) {
        if (item.baseId == CONTENT_COMPOSITE_BASE_ID) {
            content->files.erase(item.fileId);
            content->files.erase(item.previousFileId);
            item.fileId = CONTENT_COMPOSITE_FILE_ID;
            item.previousFileId = CONTENT_COMPOSITE_FILE_ID - 1;
            return;
        }
    }
    if (!items->empty())
        (*items)[0].needs.push_back(CONTENT_COMPOSITE_BASE_ID);
    items->push_back(
        {CONTENT_COMPOSITE_BASE_ID, CONTENT_COMPOSITE_FILE_ID, CONTENT_COMPOSITE_FILE_ID - 1, {}});
}

} // namespace

std::string RealmContentDependsTable(const std::vector<RealmContentItem>& items)
{
    std::string table(4, '\0');
    auto put = [&table](uint32_t v) { table.append(reinterpret_cast<const char*>(&v), 4); };
    for (const RealmContentItem& item : items) {
        put(item.fileId);
        put(item.baseId);
        for (uint32_t need : item.needs)
            put(need);
        put(0);
    }
    return table;
}

RealmContent RealmContentBuild(const RealmContentOptions& options)
{
    RealmContent content;
    RandLcg random;
    RandLcgSeed(&random, options.seed ? options.seed : 1);
    std::vector<RealmContentItem> items;
    const unsigned files = options.baseIds.empty()
                               ? options.files
                               : std::min(options.files, unsigned(options.baseIds.size()));
    auto baseIdOf = [&options](unsigned i) {
        return options.baseIds.empty() ? BASE_ID_FIRST_CONTENT + i : options.baseIds[i];
    };
    for (unsigned i = 0; i < files; ++i) {
        RealmContentItem item;
        item.baseId = baseIdOf(i);
        item.previousFileId = CONTENT_FILE_ID_BASE + i * 16 + 1;
        item.fileId = item.previousFileId + 1;
        if (i >= 1)
            item.needs.push_back(baseIdOf((i - 1) / 2));
        if (i >= 3 && i % 3 == 0)
            item.needs.push_back(baseIdOf(i - 2));
        const unsigned bytes =
            64 + RandLcgGet(&random) % (options.maxBytes > 64 ? options.maxBytes - 64 : 1);
        std::string previous = MakeData(&random, bytes);
        content.files[item.fileId] = NextVersion(&random, previous);
        content.files[item.previousFileId] = previous;
        items.push_back(item);
    }
    // Real files replace the generated item of their base id or join the
    // set, needed by its first item.
    std::vector<RealmContentFile> realFiles = options.realFiles;
    const bool composite = RealmContentWantsComposite(options);
    ContentCompositeFigureContent figure;
    if (composite) {
        figure = ContentCompositeFigure();
        for (const MwContentFile& file : figure.files)
            realFiles.push_back({file.fileId, std::string(file.bytes.begin(), file.bytes.end())});
    }
    const size_t generated = items.size();
    for (size_t r = 0; r < realFiles.size() && r < CONTENT_REAL_FILES_MAX; ++r) {
        const RealmContentFile& real = realFiles[r];
        const uint32_t crc = CrcCompute(0, real.bytes.data(), unsigned(real.bytes.size()));
        const uint32_t fileId = CONTENT_REAL_FILE_ID_BASE + (crc & 0x3FF) * 0x1000 +
                                uint32_t(r) * 2 + 2;
        RealmContentItem* item = nullptr;
        for (size_t i = 0; i < generated && !item; ++i)
            if (items[i].baseId == real.baseId)
                item = &items[i];
        if (!item) {
            items.push_back({real.baseId, 0, 0, {}});
            item = &items.back();
            if (generated)
                items[0].needs.push_back(real.baseId);
        } else {
            content.files.erase(item->fileId);
            content.files.erase(item->previousFileId);
        }
        item->fileId = fileId;
        item->previousFileId = fileId - 1;
        content.files[fileId] = real.bytes;
        content.files[fileId - 1] = real.bytes;
    }
    if (composite)
        RealmContentAddComposite(ContentCompositeWrite(figure.data), &content, &items);
    // The program file.
    RealmContentItem program;
    program.baseId = BASE_ID_PROGRAM;
    program.previousFileId = 0x200011;
    program.fileId = 0x200012;
    content.files[program.fileId] = "TALLOWIN PROGRAM " + MakeData(&random, 4000);
    content.programFileId = program.fileId;

    RealmContentItem depends;
    depends.baseId = BASE_ID_FILE_DEPENDS;
    depends.previousFileId = 0x200001;
    depends.fileId = 0x200002;
    content.items.push_back(depends);
    content.items.push_back(program);
    content.items.insert(content.items.end(), items.begin(), items.end());
    // The previous table lacks nothing; the current one is over all items.
    std::vector<RealmContentItem> tableItems(content.items.begin() + 1, content.items.end());
    const std::string table = RealmContentDependsTable(tableItems);
    // With real files the table changes with them: its file id follows its
    // bytes, so that a client holding an earlier table fetches this one.
    if (!realFiles.empty())
        depends.fileId =
            CONTENT_TABLE_FILE_ID_BASE + (CrcCompute(0, table.data(), table.size()) & 0xFFFF) * 2;
    content.items[0].fileId = depends.fileId;
    content.files[depends.fileId] = table;
    std::vector<RealmContentItem> previousItems = tableItems;
    for (RealmContentItem& item : previousItems)
        item.fileId = item.previousFileId;
    content.files[depends.previousFileId] = RealmContentDependsTable(previousItems);
    content.dependsFileId = depends.fileId;
    return content;
}

void RealmContentAddMap(RealmContent* content, uint32_t baseId, uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    const MapBytes map = MapFileSample(MAP_STAGE_BLOAT, 6144, 6144, 3, name).Serialize();
    content->files[fileId] = std::string(map.begin(), map.end());
    content->files[fileId - 1] = content->files[fileId];
    content->items.push_back({baseId, fileId, fileId - 1, {}});
}

void RealmContentInstall(CArcFileObj* archive, const RealmContent& content,
                         const std::vector<uint32_t>& baseIds, bool previous)
{
    for (uint32_t baseId : baseIds) {
        for (const RealmContentItem& item : content.items) {
            if (item.baseId != baseId)
                continue;
            const uint32_t fileId = previous ? item.previousFileId : item.fileId;
            auto found = content.files.find(fileId);
            if (found == content.files.end())
                continue;
            ArcLibPut(archive, fileId, 0, found->second.data(), uint32_t(found->second.size()),
                      false);
            ArcLibRemove(archive, baseId);
            ArcLibLink(archive, baseId, fileId);
        }
    }
}

bool RealmContentReadFolder(const std::string& path, std::vector<RealmContentFile>* files,
                            std::string* error)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        *error = "cannot read the folder " + path;
        return false;
    }
    std::vector<uint32_t> ids;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && !*end && id && id < 0x100000)
            ids.push_back(uint32_t(id));
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) {
        const std::string name = path + "/" + std::to_string(id);
        std::ifstream in(name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            *error = "cannot read " + name;
            return false;
        }
        files->push_back({id, std::move(bytes)});
    }
    return true;
}
