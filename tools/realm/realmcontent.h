// The test realm's content: deterministic files (fixed seeds, the same
// bytes every run) with a previous version of each for delta downloads,
// the program file and the dependency table that ties them together.
#pragma once

#include "tools/realm/realmfile.h"

#include <cstdint>
#include <string>
#include <vector>

class CArcFileObj;

// A real file the program reads (a library, a form, a font...) under its
// base id.
struct RealmContentFile
{
    uint32_t baseId;
    std::string bytes;
};

// Appends the files of a folder named by decimal base ids (below 0x100000)
// in id order; false, with error saying what could not be read, when the
// folder or one of its files cannot.
bool RealmContentReadFolder(const std::string& path, std::vector<RealmContentFile>* files,
                            std::string* error);

// At most this many real files (more are left out).
const unsigned REALM_CONTENT_REAL_FILES_MAX = 2046;
// Real files' versions take file ids from here on; their base ids lie below.
const uint32_t REALM_CONTENT_REAL_FILE_ID_FIRST = 0x40000000;

struct RealmContentOptions
{
    unsigned files = 24;       // content items from base id 0x2000 on
    unsigned maxBytes = 65536; // largest file
    uint32_t seed = 1;
    // The items' base ids, in order (empty: 0x2000 and up); at most `files`
    // of them are used.
    std::vector<uint32_t> baseIds;
    // Real files: each takes the place of the generated item of its base id,
    // or else becomes an item that the first generated item needs, so that
    // whoever downloads the items gets it too. Their file ids follow their
    // bytes: a changed file is a new version.
    std::vector<RealmContentFile> realFiles;
    // The composite data file the client loads at start (base id 13290),
    // needed by the first item; a real file of that base id stands instead.
    bool compositeData = false;
};

struct RealmContentItem
{
    uint32_t baseId;
    uint32_t fileId;         // current version
    uint32_t previousFileId; // the version before (served for deltas)
    std::vector<uint32_t> needs;
};

struct RealmContent
{
    RealmFileContent files; // every version by file id
    uint32_t dependsFileId = 0;
    uint32_t programFileId = 0;
    std::vector<RealmContentItem> items; // depends table, program, content items
};

// Builds the content.
RealmContent RealmContentBuild(const RealmContentOptions& options);
// The dependency table file of a list of items.
std::string RealmContentDependsTable(const std::vector<RealmContentItem>& items);
// The realm's map: the map tool's sample map (6,144 units square, in the
// expanded stage, read under its file id's name) added to the content as an
// item of its own base id, current and previous version alike. The game
// server's map entries name the file id.
const uint32_t REALM_CONTENT_MAP_BASE_ID = 0x24680;
const uint32_t REALM_CONTENT_MAP_FILE_ID = 0x24690;
void RealmContentAddMap(RealmContent* content, uint32_t baseId = REALM_CONTENT_MAP_BASE_ID,
                        uint32_t fileId = REALM_CONTENT_MAP_FILE_ID);

// Writes a version of items into an archive as an installed client holds
// it: stream 0 of the file id, its base id linked to it. previous: the
// previous versions instead of the current ones.
void RealmContentInstall(CArcFileObj* archive, const RealmContent& content,
                         const std::vector<uint32_t>& baseIds, bool previous);
