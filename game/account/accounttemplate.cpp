// The template store: the template files of the user-data folder, their
// folders and ids, lazy reads, saves, renames and deletes.
#include "game/account/accountcliint.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Indexed by template type, so the order must follow ACCOUNT_TEMPLATE_TYPE_SKILL and
// ACCOUNT_TEMPLATE_TYPE_EQUIP.
const char16_t* const s_directory[ACCOUNT_TEMPLATE_TYPES] = {u"Templates\\Skills",
                                                             u"Templates\\Equipment"};
const char16_t ACCOUNTTEMPLATE_EXT[] = u".txt";
// Must equal the length of the extension above: the scan cuts this many characters off a file's
// path to get the template's name.
const unsigned ACCOUNTTEMPLATE_EXT_CHARS = 4;

AccountCliTemplateStore* AccounttemplateStore()
{
    return &AccountCliGetContext()->templates;
}

// Lets every operation report through an error pointer that the caller may leave null.
void AccounttemplateSetError(unsigned* error, unsigned value)
{
    if (error)
        *error = value;
}

// The hash key of a name or path: the type, then the name in lower case.
std::u16string AccounttemplateKey(unsigned type, const char16_t* name)
{
    // The leading digit keeps the types apart in the shared maps: "Fire\Bow" of type 1 becomes
    // "1fire\bow". Only A to Z are folded, so names that differ in the case of other letters stay
    // distinct.
    std::u16string key(1, char16_t(u'0' + type));
    for (const char16_t* c = name; *c; ++c)
        key.push_back(*c >= u'A' && *c <= u'Z' ? char16_t(*c + 32) : *c);
    return key;
}

// The id must belong to a living template. The returned record is owned by the store and is freed
// by AccounttemplateRemove, so it must not be kept across a delete or an unload.
AccountCliTemplate* AccounttemplateGet(unsigned templateId)
{
    AccountCliTemplateStore* store = AccounttemplateStore();
    ASSERT_MSG(store->m_templateIdManager.Validate(templateId),
               "m_templateIdManager.Validate(templateId)");
    return store->m_templateIdManager.Get(templateId);
}

AccountCliTemplate* AccounttemplateFind(unsigned type, const char16_t* name)
{
    AccountCliTemplateStore* store = AccounttemplateStore();
    auto found = store->m_templates.find(AccounttemplateKey(type, name));
    return found == store->m_templates.end() ? nullptr : found->second;
}

// The type's folder below the user-data folder.
bool AccounttemplateFolder(unsigned type, char16_t* path, unsigned chars)
{
    char16_t userData[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    if (!userData[0])
        return false;
    PathAddFilename(path, userData, s_directory[type], chars);
    // Fails when the path fills the buffer, which also catches one that was cut short. With 260
    // characters the longest accepted path has 258.
    return StrLen(path) + 1 < chars;
}

// Every level between the type's folder and the file is a real folder (no
// symbolic link leads the file elsewhere). The file itself is opened without
// following a link.
bool AccounttemplateLinkFree(const char16_t* folder, const std::u16string& file)
{
    const unsigned folderChars = StrLen(folder);
    // The search starts behind the backslash that follows the type's folder, so that folder itself
    // is not examined. For "Fire\Ice\Bow.txt" below it, the levels ending in "Fire" and "Fire\Ice"
    // are checked, and the file is not.
    for (size_t at = file.find(u'\\', folderChars + 1); at != std::u16string::npos;
         at = file.find(u'\\', at + 1)) {
        const std::u16string level = file.substr(0, at);
        const uint32_t attributes = OsGetFileAttributes(level.c_str());
        // A level whose attributes cannot be had passes, which a save needs: the folders of a new
        // name are only created later, in AccounttemplateWriteFile.
        if (attributes != OS_INVALID_FILE_ATTRIBUTES &&
            (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
    }
    return true;
}

// The file of a name: folder, name, extension.
bool AccounttemplateFilePath(unsigned type, const char16_t* name, std::u16string* file)
{
    char16_t folder[MAX_PATH];
    if (!AccounttemplateFolder(type, folder, MAX_PATH))
        return false;
    *file = std::u16string(folder) + u"\\" + name + ACCOUNTTEMPLATE_EXT;
    // The length limit leaves room for the terminator in MAX_PATH buffers, such as the one used to
    // find the file's folder when writing.
    return file->size() < MAX_PATH && AccounttemplateLinkFree(folder, *file);
}

// The whole file when it is a regular file of at most the size limit.
bool AccounttemplateReadFile(const AccountCliTemplate& record, TArray<char>* text)
{
    // The levels are checked again at each read, since the folders may have changed after the scan
    // recorded the path.
    char16_t folder[MAX_PATH];
    if (!AccounttemplateFolder(record.type, folder, MAX_PATH) ||
        !AccounttemplateLinkFree(folder, record.file))
        return false;
    const int fd =
        OsOpenFile(record.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st;
    // Asked of the open descriptor rather than the path, so the file tested is the one that is
    // read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_size <= off_t(ACCOUNT_TEMPLATE_FILE_MAX_BYTES);
    if (!ok) {
        LOG_AT(2, "Account: template file %s refused (not a file of at most %u bytes)",
               OsPosixPathText(record.file.c_str()).c_str(), ACCOUNT_TEMPLATE_FILE_MAX_BYTES);
    } else {
        // One byte more than allowed shows a file that grew meanwhile.
        text->SetCount(ACCOUNT_TEMPLATE_FILE_MAX_BYTES + 1);
        unsigned got = 0;
        ssize_t n = 0;
        // A read may deliver less than asked for, so it is repeated until the end of the file (0),
        // an error (below 0) or a full buffer. A file that has grown to 5000 bytes stops at 4097
        // and is refused by the check after the loop.
        while (got < text->Count() && (n = read(fd, text->Ptr() + got, text->Count() - got)) > 0)
            got += unsigned(n);
        ok = n >= 0 && got <= ACCOUNT_TEMPLATE_FILE_MAX_BYTES;
        text->SetCount(got);
    }
    close(fd);
    return ok;
}

bool AccounttemplateWriteFile(const std::u16string& file, const TArray<uint8_t>& bits,
                              bool overwrite)
{
    TArray<char> text;
    // The text is made in full before the file is opened, and it is written without a terminator
    // or line end.
    AccountCodeBitsToText(bits, &text);
    char16_t dir[MAX_PATH];
    PathGetDir(dir, file.c_str(), MAX_PATH);
    if (PathCreateDirectory(dir, PATH_CREATE_ALL) != PATH_CREATE_OK)
        return false;
    // Without overwriting, O_EXCL makes the open fail if the file exists, even if the store has no
    // record of it. With overwriting, O_TRUNC removes the old text so that a shorter code leaves
    // no tail behind.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = OsOpenFile(file.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    // A partial write counts as a failure.
    const bool ok = write(fd, text.Ptr(), text.Count()) == ssize_t(text.Count());
    // The close stands first in the condition so that it happens whether or not the write
    // succeeded; an error it reports also fails the save.
    return close(fd) == 0 && ok;
}

// Turns the file's text into the record's data.
bool AccounttemplateDecode(AccountCliTemplate* record, const TArray<char>& text)
{
    TArray<uint8_t> bits;
    BitReader reader;
    bool valid =
        AccountCodeTextToBits(text.Ptr(), text.Count(), ACCOUNT_TEMPLATE_CODE_MAX_CHARS, &bits);
    BitReaderInitArray(&reader, bits);
    if (record->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        // Passing false lets a file with skills that are no longer usable still decode. The loop
        // after it empties those slots, so the rest of the build survives.
        valid = valid && AccountCodeDecodeSkill(&reader, &record->skill, false);
        for (uint32_t& skill : record->skill.skill)
            if (!AccountCliTemplateSkillIsUsable(skill))
                skill = 0;
    } else {
        valid = valid && AccountCodeDecodeEquip(&reader, &record->equip, false);
    }
    if (!valid)
        MemZero(&record->equip, sizeof(record->equip));
    // Set only on success, so a corrupt file is read again at the next request and can be picked
    // up once it has been repaired.
    record->read = valid;
    return valid;
}

// Serves both types through an untyped buffer: the two union members start at the same address, so
// copying the given number of bytes from there yields either record. The first successful call
// keeps the data in the record, and later ones do not touch the file.
bool AccounttemplateRead(unsigned templateId, unsigned type, void* data, unsigned bytes,
                         unsigned* error)
{
    AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    ASSERT_MSG(data, "data");
    AccountCliTemplate* record = AccounttemplateGet(templateId);
    ASSERT_MSG(record->type == type, "recordBase->type == type");
    // Cleared up front, so the caller gets an all-zero record on every failure.
    MemZero(data, bytes);
    if (!record->read) {
        ASSERT_MSG(record->store == ACCOUNT_TEMPLATE_STORE_LOCAL,
                   "store == ACCOUNT_TEMPLATE_STORE_LOCAL");
        TArray<char> text;
        if (!AccounttemplateReadFile(*record, &text)) {
            AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
            return false;
        }
        if (!AccounttemplateDecode(record, text)) {
            AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_CORRUPT);
            return false;
        }
    }
    MemCopy(data, &record->equip, bytes);
    return true;
}

// The caller must have made sure that the name is free: the map entry would otherwise be replaced
// and the earlier record lost from it. Nothing is broadcast here, because a scan announces all its
// templates with one message while a save reports its own.
AccountCliTemplate* AccounttemplateAdd(unsigned type, const char16_t* name,
                                       const std::u16string& file)
{
    AccountCliTemplateStore* store = AccounttemplateStore();
    AccountCliTemplate* record = MEM_NEW(AccountCliTemplate);
    record->name = name;
    record->file = file;
    record->store = ACCOUNT_TEMPLATE_STORE_LOCAL;
    record->type = type;
    record->read = false;
    MemZero(&record->equip, sizeof(record->equip));
    record->id = store->m_templateIdManager.Add(record);
    store->m_templates[AccounttemplateKey(type, name)] = record;
    return record;
}

// Takes the template out of the store without touching its file. The map entry goes first, as its
// key is built from the record's name, and the id is kept aside for the message. Listeners are
// told last, when the id no longer finds anything.
void AccounttemplateRemove(AccountCliTemplate* record)
{
    AccountCliTemplateStore* store = AccounttemplateStore();
    const unsigned id = record->id;
    store->m_templates.erase(AccounttemplateKey(record->type, record->name.c_str()));
    store->m_templateIdManager.Release(id);
    MEM_DELETE(record);
    AccountCliBroadcast(ACCOUNT_UI_MSG_TEMPLATE_REMOVED, reinterpret_cast<void*>(uintptr_t(id)));
}

// The data must be the record that matches the type. The file is written before the store is
// changed, so a failed save leaves the records as they were and sends no message.
bool AccounttemplateSave(unsigned type, unsigned store, const char16_t* name, const void* data,
                         unsigned bytes, bool overwrite, unsigned* error)
{
    AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    ASSERT_MSG(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERT_MSG(name, "name");
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    if (!AccountCliTemplateCleanName(name, clean, ACCOUNT_TEMPLATE_NAME_CHARS)) {
        AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_NAME);
        return false;
    }
    // Without overwriting (a rename) the name must be free: on a file system
    // that tells case apart, a name of another case would make a second file
    // for the same record.
    AccountCliTemplate* record = AccounttemplateFind(type, clean);
    TArray<uint8_t> bits;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        AccountCodeEncodeSkill(*static_cast<const AccountTemplateDataSkill*>(data), &bits);
    else
        AccountCodeEncodeEquip(*static_cast<const AccountTemplateDataEquip*>(data), &bits);
    // A template keeps its file (the name may differ from it in case, or in
    // characters the cleaning drops).
    std::u16string file;
    char16_t folder[MAX_PATH];
    // An existing record's path is assigned to `file` within the call and checked for links there;
    // only a new template gets a path built from its cleaned name.
    const bool named = record ? AccounttemplateFolder(type, folder, MAX_PATH) &&
                                    AccounttemplateLinkFree(folder, file = record->file)
                              : AccounttemplateFilePath(type, clean, &file);
    // A taken name without permission to overwrite is reported as a file error, not as a name
    // error, and is stopped before anything is written.
    if ((record && !overwrite) || !named || !AccounttemplateWriteFile(file, bits, overwrite)) {
        AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return false;
    }
    const bool added = !record;
    if (added)
        record = AccounttemplateAdd(type, clean, file);
    // What was just written becomes the record's data, so a later get answers from memory.
    MemCopy(&record->equip, data, bytes);
    record->read = true;
    AccountCliBroadcast(added ? ACCOUNT_UI_MSG_TEMPLATE_ADDED : ACCOUNT_UI_MSG_TEMPLATE_CHANGED,
                        reinterpret_cast<void*>(uintptr_t(record->id)));
    return true;
}

// The folders and the template files below a folder (a full path ending in
// a backslash), each as its path relative to `top`: every folder is read
// once, its own entries first, then its sub-folders in the order listed.
// Hidden entries are passed over, and symbolic links are neither listed nor
// followed.
void AccounttemplateWalk(std::u16string* folder, size_t top, std::vector<std::u16string>* dirs,
                         std::vector<std::u16string>* files)
{
    // One string serves as the path for the whole recursion. Each level appends a sub-folder's
    // name and cuts back to this length afterwards, so the caller finds its path unchanged.
    const size_t length = folder->size();
    OsFindData data;
    OsFind* find = OsFindFirstFile((*folder + u"*").c_str(), &data);
    // Sub-folders are collected and entered only after the search is closed, so a deep tree holds
    // no more than one search open at a time.
    std::vector<std::u16string> below;
    for (bool more = find != nullptr; more; more = OsFindNextFile(find, &data)) {
        const uint32_t attributes = data.attributes;
        if (!StrCmp(data.name, u".") || !StrCmp(data.name, u"..") ||
            (attributes & (OS_FILE_ATTRIBUTE_HIDDEN | OS_FILE_ATTRIBUTE_SYSTEM)) ||
            length + StrLen(data.name) >= MAX_PATH)
            continue;
        const bool isDir = attributes & OS_FILE_ATTRIBUTE_DIRECTORY;
        if (!isDir && !OsMatchWildcard(data.name, u"*.txt"))
            continue;
        if (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        std::u16string relative = folder->substr(top) + data.name;
        if (isDir) {
            dirs->push_back(relative);
            // The extra character is the backslash added on the way down. A folder whose path has
            // no room for it is still listed, but its contents are not.
            if (length + StrLen(data.name) + 1 < MAX_PATH)
                below.push_back(data.name);
        } else if (relative.size() >= ACCOUNTTEMPLATE_EXT_CHARS) {
            files->push_back(relative);
        }
    }
    OsFindClose(find);
    for (const std::u16string& name : below) {
        *folder += name + u"\\";
        AccounttemplateWalk(folder, top, dirs, files);
        folder->resize(length);
    }
}

void AccounttemplateScan(unsigned type)
{
    AccountCliTemplateStore* store = AccounttemplateStore();
    char16_t folder[MAX_PATH];
    if (!AccounttemplateFolder(type, folder, MAX_PATH))
        return;
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    std::vector<std::u16string> dirs, files;
    // The closing backslash is counted in `top`, so the relative paths begin directly with a name.
    std::u16string walk = std::u16string(folder) + u"\\";
    AccounttemplateWalk(&walk, walk.size(), &dirs, &files);
    for (const std::u16string& relative : dirs) {
        if (!AccountCliTemplateCleanName(relative.c_str(), clean, ACCOUNT_TEMPLATE_NAME_CHARS))
            continue;
        std::u16string key = AccounttemplateKey(type, clean);
        // Folders whose cleaned paths differ only in the case of A to Z, or not at all, share one
        // entry, and the first one listed is kept.
        if (store->m_dirs.count(key))
            continue;
        AccountCliTemplateDir* dir = MEM_NEW(AccountCliTemplateDir);
        dir->path = clean;
        dir->type = type;
        dir->id = store->m_templateDirIdManager.Add(dir);
        store->m_dirs[key] = dir;
    }
    for (const std::u16string& relative : files) {
        // The walk lists only files at least as long as the extension, so the subtraction cannot
        // wrap around.
        const std::u16string name = relative.substr(0, relative.size() - ACCOUNTTEMPLATE_EXT_CHARS);
        // The name is cleaned but the real path is kept for access: "Fire\v1.2.txt" is listed as
        // "Fire\v12" while its file stays "v1.2.txt". A name already in the store is skipped,
        // which also preserves a template saved before its type was loaded.
        if (AccountCliTemplateCleanName(name.c_str(), clean, ACCOUNT_TEMPLATE_NAME_CHARS) &&
            !AccounttemplateFind(type, clean))
            AccounttemplateAdd(type, clean, std::u16string(folder) + u"\\" + relative);
    }
}

// The path has the filter as its head and no deeper level after it.
bool AccounttemplateInFolder(const std::u16string& path, const char16_t* filter)
{
    // With the filter "Fire\" of five characters, "fire\Bow" matches, while "Fire\Ice\Bow" has
    // another backslash after the fifth character and does not. An empty filter matches just the
    // paths without any backslash.
    const unsigned chars = StrLen(filter);
    return path.size() >= chars && !StrCmpI(path.c_str(), filter, chars) &&
           path.find(u'\\', chars) == std::u16string::npos;
}

} // namespace

// Since dots are dropped wherever they stand, no ".." level can remain. For example,
// "..\Fire\\Bow: " loses its leading dots and the backslash after them, then the doubled backslash
// and the colon, and last the trailing blank, leaving "Fire\Bow".
bool AccountCliTemplateCleanName(const char16_t* name, char16_t* out, unsigned chars)
{
    ASSERT_MSG(name && out && chars, "name && out && chars");
    while (*name && (*name <= 32 || *name == u'.'))
        ++name;
    unsigned length = 0;
    // Stops one short of the buffer to leave room for the terminator; a longer name is cut without
    // an error.
    for (; *name && length + 1 < chars; ++name) {
        const char16_t c = *name;
        if (c < 32 || StrChr(u".*:/<>|\"?", c))
            continue;
        // No empty folder levels: a name stays below its folder.
        if (c == u'\\' && (!length || out[length - 1] == u'\\'))
            continue;
        out[length++] = c;
    }
    // Runs after the copy because dropped characters or the length limit can leave a blank or
    // backslash at the end.
    while (length && (out[length - 1] <= 32 || out[length - 1] == u'\\'))
        --length;
    out[length] = 0;
    return length != 0;
}

// Frees the records through the maps, which hold each of them once. It sends no messages and does
// not release the ids, so none may be looked up afterwards.
void AccountCliTemplatesDestroy(AccountCliTemplateStore* store)
{
    for (auto& entry : store->m_dirs)
        MEM_DELETE(entry.second);
    for (auto& entry : store->m_templates)
        MEM_DELETE(entry.second);
    store->m_dirs.clear();
    store->m_templates.clear();
}

void AccountCliTemplatesLoad(unsigned type)
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountCliTemplateStore* store = AccounttemplateStore();
    if (store->m_state[type])
        return;
    // Set before the scan, so a further call for the type returns at once. The ready state is set
    // before the broadcast, so that a listener asking AccountCliTemplateIsReady gets true. A
    // missing user-data folder also ends in the ready state, with nothing found.
    store->m_state[type] = 1;
    AccounttemplateScan(type);
    store->m_state[type] = 2;
    AccountCliBroadcast(ACCOUNT_UI_MSG_TEMPLATES_READY, reinterpret_cast<void*>(uintptr_t(type)));
}

void AccountCliTemplatesUnload(unsigned type)
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountCliTemplateStore* store = AccounttemplateStore();
    // Walks the ids rather than the maps, as entries are erased on the way. Ids start at 1, since
    // 0 means none, and released ones leave gaps that Validate passes over.
    for (unsigned id = 1; id < store->m_templateDirIdManager.Limit(); ++id) {
        if (!store->m_templateDirIdManager.Validate(id))
            continue;
        AccountCliTemplateDir* dir = store->m_templateDirIdManager.Get(id);
        if (dir->type != type)
            continue;
        // The key needs the folder's path, so the map entry has to go before the record is freed.
        // Folders are dropped without a message.
        store->m_dirs.erase(AccounttemplateKey(type, dir->path.c_str()));
        store->m_templateDirIdManager.Release(id);
        MEM_DELETE(dir);
    }
    for (unsigned id = 1; id < store->m_templateIdManager.Limit(); ++id) {
        if (!store->m_templateIdManager.Validate(id))
            continue;
        AccountCliTemplate* record = store->m_templateIdManager.Get(id);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL)
            AccounttemplateRemove(record);
    }
    // Reset last: during the removal messages the type still counts as ready, and a load requested
    // from a listener does nothing. From here on a load scans the folder anew.
    store->m_state[type] = 0;
}

bool AccountCliTemplateIsReady(unsigned type)
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    return AccounttemplateStore()->m_state[type] == 2;
}

bool AccountCliTemplateDirEnum(unsigned type, const char16_t* filter, unsigned* dirId)
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_MSG(filter && dirId, "filter && dirId");
    const TIdManager<AccountCliTemplateDir>& ids = AccounttemplateStore()->m_templateDirIdManager;
    // The previous id must still be valid when the search resumes, so a caller that removes
    // entries has to fetch the next one first or start again from 0.
    ASSERT_MSG(!*dirId || ids.Validate(*dirId), "m_templateDirIdManager.Validate(dirId)");
    for (unsigned id = *dirId + 1; id < ids.Limit(); ++id) {
        if (!ids.Validate(id))
            continue;
        const AccountCliTemplateDir* dir = ids.Get(id);
        if (dir->type == type && AccounttemplateInFolder(dir->path, filter)) {
            *dirId = id;
            return true;
        }
    }
    *dirId = 0;
    return false;
}

// Results come in order of id, not by name. A template saved during an enumeration turns up in it
// only if its id lies above the current one.
bool AccountCliTemplateEnum(unsigned type, const char16_t* filter, unsigned* templateId)
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_MSG(filter && templateId, "filter && templateId");
    const TIdManager<AccountCliTemplate>& ids = AccounttemplateStore()->m_templateIdManager;
    ASSERT_MSG(!*templateId || ids.Validate(*templateId),
               "m_templateIdManager.Validate(templateId)");
    for (unsigned id = *templateId + 1; id < ids.Limit(); ++id) {
        if (!ids.Validate(id))
            continue;
        const AccountCliTemplate* record = ids.Get(id);
        if (record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            AccounttemplateInFolder(record->name, filter)) {
            *templateId = id;
            return true;
        }
    }
    *templateId = 0;
    return false;
}

// The text belongs to the folder's record and ends with it when the type is unloaded.
const char16_t* AccountCliTemplateDirGetPath(unsigned dirId)
{
    const TIdManager<AccountCliTemplateDir>& ids = AccounttemplateStore()->m_templateDirIdManager;
    ASSERT_MSG(ids.Validate(dirId), "m_templateDirIdManager.Validate(dirId)");
    return ids.Get(dirId)->path.c_str();
}

const char16_t* AccountCliTemplateGetName(unsigned templateId)
{
    const std::u16string& name = AccounttemplateGet(templateId)->name;
    const size_t slash = name.rfind(u'\\');
    // Points into the stored name rather than at a copy: for "Fire\Bow" the backslash is at 4, so
    // the result starts at 5 with "Bow".
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

const char16_t* AccountCliTemplateGetFullName(unsigned templateId)
{
    return AccounttemplateGet(templateId)->name.c_str();
}

unsigned AccountCliTemplateGetStore(unsigned templateId)
{
    return AccounttemplateGet(templateId)->store;
}

unsigned AccountCliTemplateGetType(unsigned templateId)
{
    return AccounttemplateGet(templateId)->type;
}

void AccountCliTemplateGetFolder(unsigned type, unsigned,
                                 char16_t path[ACCOUNT_TEMPLATE_NAME_CHARS])
{
    ASSERT_MSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    ASSERT_MSG(path, "path");
    // On failure the caller gets an empty path, the only sign of it, as there is no return value.
    if (!AccounttemplateFolder(type, path, ACCOUNT_TEMPLATE_NAME_CHARS))
        path[0] = 0;
}

bool AccountCliTemplateGetSkill(unsigned templateId, AccountTemplateDataSkill* data,
                                unsigned* error)
{
    return AccounttemplateRead(templateId, ACCOUNT_TEMPLATE_TYPE_SKILL, data, sizeof(*data), error);
}

bool AccountCliTemplateGetEquip(unsigned templateId, AccountTemplateDataEquip* data,
                                unsigned* error)
{
    return AccounttemplateRead(templateId, ACCOUNT_TEMPLATE_TYPE_EQUIP, data, sizeof(*data), error);
}

bool AccountCliTemplateSaveSkill(unsigned store, const char16_t* name,
                                 const AccountTemplateDataSkill& data, unsigned* error)
{
    return AccounttemplateSave(ACCOUNT_TEMPLATE_TYPE_SKILL, store, name, &data, sizeof(data), true,
                               error);
}

bool AccountCliTemplateSaveEquip(unsigned store, const char16_t* name,
                                 const AccountTemplateDataEquip& data, unsigned* error)
{
    return AccounttemplateSave(ACCOUNT_TEMPLATE_TYPE_EQUIP, store, name, &data, sizeof(data), true,
                               error);
}

// The new template is saved before the old one is deleted, so a failure on the way never loses the
// contents; if only the delete fails, both remain and false is returned. A successful rename
// yields a new id, announced as added, before the old id is announced as removed. A change of case
// alone is refused, because the name finds the template itself.
bool AccountCliTemplateRename(unsigned templateId, const char16_t* newName, unsigned* error)
{
    ASSERT_MSG(templateId, "templateId");
    ASSERT_MSG(newName, "newName");
    const AccountCliTemplate* record = AccounttemplateGet(templateId);
    // The contents come from the file first, so that they move with the name.
    AccountTemplateDataEquip data = {};
    // The equipment record serves as a buffer for either type, being the larger of the two, and
    // the whole union is carried over.
    if (!AccounttemplateRead(templateId, record->type, &data, sizeof(data), error))
        return false;
    if (!AccounttemplateSave(record->type, record->store, newName, &data, sizeof(data), false,
                             error))
        return false;
    return AccountCliTemplateDelete(templateId, error);
}

bool AccountCliTemplateDelete(unsigned templateId, unsigned* error)
{
    AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    AccountCliTemplate* record = AccounttemplateGet(templateId);
    if (record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        char16_t folder[MAX_PATH];
        // The file goes first; if that fails, the record stays in the store and the template
        // remains usable under its id.
        if (!AccounttemplateFolder(record->type, folder, MAX_PATH) ||
            !AccounttemplateLinkFree(folder, record->file) ||
            !FileDelete(record->file.c_str(), nullptr)) {
            AccounttemplateSetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
            return false;
        }
    }
    AccounttemplateRemove(record);
    return true;
}
