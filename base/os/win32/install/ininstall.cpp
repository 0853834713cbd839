// Installer and uninstaller: install parameters, the action list, the
// installation's registry values and the desktop launchers.
#include "base/os/win32/install/ininstall.h"

#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/install/ospatch.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Installs and uninstalls the program through one list of reversible actions, and reads and writes
// the installation's registry values. BuildList describes the whole installation; RunList does the
// actions in order and rolls back on failure, while InUninstall builds the same list with no data
// and only undoes it, last action first. Actions flagged for the machine or the user are
// alternatives, and the first registry key that can be made decides which side is used.
// InSetRegistryFolder has to run before nearly everything else, because the key, product name and
// texts are shared globals. Registry access goes through the table given to InSetRegStore.
const unsigned IN_FLAG_MACHINE = 0x1;
const unsigned IN_FLAG_USER = 0x2;
const unsigned IN_FLAG_OPTIONAL = 0x4;
const unsigned IN_FLAG_NOTIFY = 0x8;
// The two bits that exclude each other. An action with neither belongs to both kinds of
// installation.
const unsigned IN_ALTERNATIVES = IN_FLAG_MACHINE | IN_FLAG_USER;

const char16_t TALLOWIN_KEY[] = u"Software\\Tallowin\\";
// Used in the registry keys in place of the product name from the string table, so the keys stay
// the same when that text differs by language.
const char16_t PRODUCT_FIXED_NAME[] = u"Embervale";
const char16_t UNINSTALL_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char16_t GAME_EXPLORER_KEY[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games\\";
const char16_t UPGRADE_MACHINE_KEY[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\";
const char16_t UPGRADE_USER_KEY[] = u"Software\\Classes\\Software\\Microsoft\\Windows\\"
                                    u"CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade\\";

// Holds the caller's pointers, not copies, so the strings given to InSetRegistryFolder have to
// outlive their use here.
const char* s_installStrings[IN_STRINGS];
char16_t s_productName[MAX_PATH];
char16_t s_guidText[40];
char16_t s_registryFolder[MAX_PATH];
char16_t s_desktopFolder[MAX_PATH];
// Tells an empty override, which means no desktop launcher, from no override at all, which means
// the default folder.
bool s_desktopFolderSet;
std::atomic<const InRegStore*> s_store{nullptr};

// Null until InSetRegStore is called. Reads then find nothing, and an installation fails and is
// rolled back, because neither registry key can be made.
const InRegStore* Store()
{
    return s_store.load();
}

// Paths of the desktop entries are POSIX-side files too, written here.
bool WriteTextFile(const char16_t* path, const char* text, unsigned bytes, unsigned mode)
{
    int fd = OsOpenFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // write may take only part of the text, so the loop goes on from done; an interrupted call is
    // repeated.
    unsigned done = 0;
    while (done < bytes) {
        ssize_t put = write(fd, text + done, bytes - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += unsigned(put);
    }
    // The file counts as written only after fsync succeeds. Otherwise it is deleted, so no
    // half-written entry is left behind.
    bool ok = done == bytes && fsync(fd) == 0;
    close(fd);
    if (!ok)
        OsDeleteFile(path);
    return ok;
}

// Text for a value of a desktop entry: backslash, line breaks and tabs
// escaped as the format wants.
void AppendEntryValue(TArray<char>* out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\\':
                StrBufPrintfA(out, "\\\\");
                break;
            case '\n':
                StrBufPrintfA(out, "\\n");
                break;
            case '\r':
                StrBufPrintfA(out, "\\r");
                break;
            case '\t':
                StrBufPrintfA(out, "\\t");
                break;
            default:
                StrBufPrintfA(out, "%c", *p);
        }
    }
}

// A program path as one quoted argument of an Exec key: '"', '`', '$' and
// '\' are escaped inside the quotes and '%' is doubled; then the value
// escapes apply on top.
void AppendExecArgument(TArray<char>* out, const char* path)
{
    // Two passes, because the entry format unescapes the value before the quoting is read. The
    // path /a$b first becomes "/a\$b" and then "/a\\$b"; a single backslash ends up as four.
    TArray<char> quoted;
    StrBufPrintfA(&quoted, "\"");
    for (const char* p = path; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\')
            StrBufPrintfA(&quoted, "\\%c", *p);
        else if (*p == '%')
            StrBufPrintfA(&quoted, "%%%%");
        else
            StrBufPrintfA(&quoted, "%c", *p);
    }
    StrBufPrintfA(&quoted, "\"");
    AppendEntryValue(out, quoted.Ptr());
}

// One install action: do and undo.
class CInAction
{
  public:
    explicit CInAction(unsigned flags) : m_flags(flags) {}
    // Virtual because DestroyList deletes the actions through base pointers, and CInWriteFile has
    // text to free.
    virtual ~CInAction() = default;
    virtual bool Do() = 0;
    // May be called after a failed Do, since RunList also undoes the action that stopped it, and
    // without any Do during an uninstall. Each action has to cope with both.
    virtual void Undo() = 0;
    unsigned m_flags;
};

// undoRemoves is false for folders that belong to the user, such as the desktop: they are made
// when missing but never taken away.
class CInCreateFolder : public CInAction
{
  public:
    CInCreateFolder(unsigned flags, const char16_t* path, bool undoRemoves)
        : CInAction(flags), m_undoRemoves(undoRemoves)
    {
        StrCopy(m_path, path, MAX_PATH);
        // Without a trailing separator, so that the parents are found.
        for (unsigned length = StrLen(m_path); length > 1 && m_path[length - 1] == u'\\';)
            m_path[--length] = 0;
        m_created[0] = 0;
    }
    bool Do() override
    {
        // Remember the outermost folder this action makes, so that undoing
        // removes no folder that was there before.
        char16_t probe[MAX_PATH];
        StrCopy(probe, m_path, MAX_PATH);
        for (;;) {
            uint32_t attributes = OsGetFileAttributes(probe);
            if (attributes != OS_INVALID_FILE_ATTRIBUTES)
                break;
            // Overwritten on each step up, so the last missing folder wins. With only C:\a
            // present, C:\a\b\c ends with C:\a\b, and Undo removes c, then b, and stops.
            StrCopy(m_created, probe, MAX_PATH);
            char16_t* slash = StrRChr(probe, u'\\');
            if (!slash || slash == probe)
                break;
            *slash = 0;
        }
        return PathCreateDirectory(m_path, PATH_CREATE_ALL) == PATH_CREATE_OK;
    }
    void Undo() override
    {
        if (!m_undoRemoves)
            return;
        // From the folder up to the outermost one made here (or only the
        // folder itself when this run made none), while they are empty.
        char16_t path[MAX_PATH];
        StrCopy(path, m_path, MAX_PATH);
        for (;;) {
            if (!PathRemoveDirectory(path, 0))
                return;
            // m_created is empty during an uninstall, as Do never ran, so the parents stay even
            // when they are empty.
            if (!m_created[0] || !StrCmp(path, m_created))
                return;
            char16_t* slash = StrRChr(path, u'\\');
            if (!slash || slash == path)
                return;
            *slash = 0;
        }
    }

  private:
    char16_t m_path[MAX_PATH];
    char16_t m_created[MAX_PATH];
    bool m_undoRemoves;
};

// Does nothing on install; the files matching the pattern, which the program may have made later,
// are deleted on undo.
class CInDeleteFiles : public CInAction
{
  public:
    CInDeleteFiles(unsigned flags, const char16_t* pattern) : CInAction(flags)
    {
        StrCopy(m_pattern, pattern, MAX_PATH);
    }
    bool Do() override { return true; }
    void Undo() override
    {
        // The search yields bare names, so the folder is cut from the pattern to build full paths.
        char16_t folder[MAX_PATH];
        StrCopy(folder, m_pattern, MAX_PATH);
        if (char16_t* slash = StrRChr(folder, u'\\'))
            *slash = 0;
        OsFindData data;
        OsFind* find = OsFindFirstFile(m_pattern, &data);
        if (!find)
            return;
        do {
            // continue jumps to the loop condition, so the search still moves on to the next
            // match.
            if (data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY)
                continue;
            char16_t path[MAX_PATH];
            PathAddFilename(path, folder, data.name, MAX_PATH);
            OsDeleteFile(path);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }

  private:
    char16_t m_pattern[MAX_PATH];
};

// A text file the action owns (desktop entries).
class CInWriteFile : public CInAction
{
  public:
    CInWriteFile(unsigned flags, const char16_t* path, const char* text, unsigned mode)
        : CInAction(flags), m_mode(mode)
    {
        StrCopy(m_path, path, MAX_PATH);
        // Copied because the callers build the text in a local array that is gone before the list
        // runs.
        m_text = StrDupA(text);
    }
    ~CInWriteFile() override { MEM_FREE(m_text); }
    bool Do() override
    {
        if (WriteTextFile(m_path, m_text, StrLenA(m_text), m_mode))
            return true;
        // RunList undoes failed actions too, and the cleared path turns that Undo into a no-op.
        m_path[0] = 0; // nothing of ours to remove
        return false;
    }
    void Undo() override
    {
        if (m_path[0])
            OsDeleteFile(m_path);
    }

  private:
    char16_t m_path[MAX_PATH];
    char* m_text;
    unsigned m_mode;
};

// Keeps only the pointer to the program's bytes, so the data has to stay valid until the list has
// run. For an uninstall it is null, which is harmless because only Undo is called.
class CInWriteProgram : public CInAction
{
  public:
    CInWriteProgram(unsigned flags, const char16_t* path, const void* data, unsigned bytes)
        : CInAction(flags), m_data(data), m_bytes(bytes)
    {
        StrCopy(m_path, path, MAX_PATH);
    }
    bool Do() override
    {
        // Moving a file in use aside, writing, truncating and flushing are
        // the self-patch's writing.
        if (OsPatch(m_path, m_data, m_bytes, 0))
            return true;
        // Cleared so that a rollback doesn't delete a file this action failed to replace.
        m_path[0] = 0;
        return false;
    }
    void Undo() override
    {
        // A running program file can be deleted here: the process keeps
        // its image until it ends.
        if (m_path[0])
            OsDeleteFile(m_path);
    }

  private:
    char16_t m_path[MAX_PATH];
    const void* m_data;
    unsigned m_bytes;
};

// Sets one string or number value, making its key first. An empty name means the key alone, which
// is how BuildList makes the keys before their values.
class CInRegValue : public CInAction
{
  public:
    CInRegValue(unsigned flags, unsigned root, const char16_t* key, const char16_t* name,
                const char16_t* text, uint32_t number, bool isNumber)
        : CInAction(flags), m_root(root), m_number(number), m_isNumber(isNumber)
    {
        StrCopy(m_key, key, MAX_PATH);
        StrCopy(m_name, name, arrsize(m_name));
        // A null text is stored as an empty string, so callers that want only a key or a number
        // can pass nullptr.
        StrCopy(m_text, text ? text : u"", MAX_PATH);
    }
    bool Do() override
    {
        const InRegStore* store = Store();
        if (!store || !store->createKey(m_root, m_key)) {
            // An empty key marks that nothing was made, so Undo leaves the registry alone. If only
            // setting the value fails, the key is kept and Undo still cleans up.
            m_key[0] = 0;
            return false;
        }
        if (!m_name[0])
            return true;
        return m_isNumber ? store->setNumber(m_root, m_key, m_name, m_number)
                          : store->setString(m_root, m_key, m_name, m_text);
    }
    void Undo() override
    {
        const InRegStore* store = Store();
        if (!store || !m_key[0])
            return;
        // The value goes before its key. During an uninstall this runs once for each value under
        // the same key.
        if (m_name[0])
            store->deleteValue(m_root, m_key, m_name);
        store->deleteKey(m_root, m_key);
    }

  private:
    unsigned m_root;
    char16_t m_key[MAX_PATH];
    char16_t m_name[64];
    char16_t m_text[MAX_PATH];
    uint32_t m_number;
    bool m_isNumber;
};

// A key that only an uninstall removes (the Game Explorer's records).
class CInRegKeyRemoval : public CInAction
{
  public:
    CInRegKeyRemoval(unsigned flags, unsigned root, const char16_t* key)
        : CInAction(flags), m_root(root)
    {
        StrCopy(m_key, key, MAX_PATH);
    }
    bool Do() override { return true; }
    void Undo() override
    {
        if (const InRegStore* store = Store())
            store->deleteKey(m_root, m_key);
    }

  private:
    unsigned m_root;
    char16_t m_key[MAX_PATH];
};

// Holds raw pointers that the list owns by convention: whoever builds one has to end with
// DestroyList.
typedef TArray<CInAction*> CInActionList;

void AddRegString(CInActionList* list, unsigned flags, unsigned root, const char16_t* key,
                  const char16_t* name, const char16_t* text)
{
    list->Push(MEM_NEW(CInRegValue, flags, root, key, name, text, 0, false));
}

// Queues the same value for both roots. Once RunList has settled on a side, the other entry is
// skipped, so one of the two is written.
void AddRegStringBoth(CInActionList* list, const char16_t* key, const char16_t* name,
                      const char16_t* text)
{
    AddRegString(list, IN_FLAG_MACHINE, IN_ROOT_MACHINE, key, name, text);
    AddRegString(list, IN_FLAG_USER, IN_ROOT_USER, key, name, text);
}

void Narrow(char* dest, const char16_t* text, unsigned bytes)
{
    StrToUtf8(dest, text, bytes);
}

// A launcher: a desktop entry that starts the program.
void AddLauncher(CInActionList* list, unsigned flags, const char16_t* folder,
                 const char16_t* target, const char* arguments)
{
    // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor of 3 for the name.
    char name[MAX_PATH * 3], targetUtf8[OS_POSIX_PATH_BYTES];
    Narrow(name, s_productName, sizeof(name));
    // A path that can't be converted adds no launcher and reports nothing; the rest of the
    // installation goes ahead.
    if (!OsPathToPosix(targetUtf8, target, sizeof(targetUtf8)))
        return;
    TArray<char> text;
    StrBufPrintfA(&text, "[Desktop Entry]\nType=Application\nName=");
    AppendEntryValue(&text, name);
    StrBufPrintfA(&text, "\nExec=");
    AppendExecArgument(&text, targetUtf8);
    // Appended as given, without quoting or escaping, so a caller has to pass text already fit for
    // an Exec line. Both calls in BuildList pass null.
    if (arguments)
        StrBufPrintfA(&text, " %s", arguments);
    char16_t dir[MAX_PATH];
    PathGetDir(dir, target, MAX_PATH);
    char dirUtf8[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(dirUtf8, dir, sizeof(dirUtf8)))
        return;
    StrBufPrintfA(&text, "\nPath=");
    AppendEntryValue(&text, dirUtf8);
    StrBufPrintfA(&text, "\nTerminal=false\nCategories=Game;\n");
    char16_t file[MAX_PATH], path[MAX_PATH];
    StrPrintf(file, MAX_PATH, u"%s.desktop", s_productName);
    PathAddFilename(path, folder, file, MAX_PATH);
    // The execute bits matter because some desktops refuse to start an entry without them.
    list->Push(MEM_NEW(CInWriteFile, flags, path, text.Ptr(), 0755));
}

// A web link: a desktop entry of the link type.
void AddWebLink(CInActionList* list, unsigned flags, const char16_t* folder, unsigned nameIndex,
                unsigned addressIndex)
{
    const char* address = InStrGet(addressIndex);
    // Without an address there is no link, which lets a product leave out either web site.
    if (!address[0])
        return;
    TArray<char> text;
    StrBufPrintfA(&text, "[Desktop Entry]\nType=Link\nName=");
    AppendEntryValue(&text, InStrGet(nameIndex));
    StrBufPrintfA(&text, "\nURL=");
    AppendEntryValue(&text, address);
    StrBufPrintfA(&text, "\n");
    char16_t name[MAX_PATH], file[MAX_PATH], path[MAX_PATH];
    // The same text is both the shown name and the file name, so two links in one folder need
    // different names.
    InStrGetW(nameIndex, MAX_PATH, name);
    StrPrintf(file, MAX_PATH, u"%s.desktop", name);
    PathAddFilename(path, folder, file, MAX_PATH);
    list->Push(MEM_NEW(CInWriteFile, flags, path, text.Ptr(), 0644));
}

// The applications folder below the user's data folder is where desktops look for menu entries.
// False leaves out the whole menu part of the list.
bool GetMenuFolder(char16_t* dest)
{
    char16_t data[MAX_PATH];
    if (!OsGetUserFolder(OS_FOLDER_DATA, data, MAX_PATH, false))
        return false;
    PathAddFilename(dest, data, u"applications", MAX_PATH);
    return true;
}

// An override is taken without looking at the disk, and the list creates it if needed. The
// default, Desktop below HOME, has to exist already as a folder; otherwise no desktop launcher is
// planned.
bool GetDesktopFolder(char16_t* dest)
{
    if (s_desktopFolderSet) {
        StrCopy(dest, s_desktopFolder, MAX_PATH);
        return dest[0] != 0;
    }
    const char* home = getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    char16_t homeW[MAX_PATH];
    OsPathFromPosix(homeW, home, MAX_PATH);
    PathAddFilename(dest, homeW, u"Desktop", MAX_PATH);
    uint32_t attributes = OsGetFileAttributes(dest);
    return attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

// The list of actions for a program at target whose data goes to file.
void BuildList(CInActionList* list, const char16_t* target, const char16_t* file, const void* data,
               unsigned bytes)
{
    // Order matters here. The folder precedes the program written into it, and since undoing runs
    // backwards, it is removed after its files. target is the final path for the registry and
    // launchers, while file is where the bytes go now.
    char16_t folder[MAX_PATH];
    PathGetDir(folder, target, MAX_PATH);
    list->Push(MEM_NEW(CInCreateFolder, 0, folder, true));
    list->Push(MEM_NEW(CInWriteProgram, 0, file, data, bytes));

    // This pair picks the side. If the machine key can be made, user actions are skipped from here
    // on; if not, the user key is tried. It has to stand before all other actions flagged for one
    // side.
    AddRegString(list, IN_FLAG_MACHINE, IN_ROOT_MACHINE, TALLOWIN_KEY, u"", nullptr);
    AddRegString(list, IN_FLAG_USER, IN_ROOT_USER, TALLOWIN_KEY, u"", nullptr);
    AddRegStringBoth(list, s_registryFolder, u"Path", target);
    char16_t running[MAX_PATH];
    if (!OsGetModuleFileName(nullptr, running, MAX_PATH))
        running[0] = 0;
    // Records where the program that ran this installation was; the text is empty if that path
    // can't be had.
    AddRegStringBoth(list, s_registryFolder, u"Src", running);

    // Zero bytes is the sign of an uninstall, so these removals aren't part of an installation or
    // its rollback.
    if (!bytes) {
        // The Game Explorer's records exist only in the registry store; an
        // uninstall removes them.
        char16_t key[MAX_PATH];
        StrPrintf(key, MAX_PATH, u"%s%s", GAME_EXPLORER_KEY, s_guidText);
        list->Push(MEM_NEW(CInRegKeyRemoval, IN_FLAG_MACHINE, IN_ROOT_MACHINE, key));
        list->Push(MEM_NEW(CInRegKeyRemoval, IN_FLAG_USER, IN_ROOT_USER, key));
        StrPrintf(key, MAX_PATH, u"%s%s", UPGRADE_MACHINE_KEY, s_guidText);
        list->Push(MEM_NEW(CInRegKeyRemoval, IN_FLAG_MACHINE, IN_ROOT_MACHINE, key));
        StrPrintf(key, MAX_PATH, u"%s%s", UPGRADE_USER_KEY, s_guidText);
        list->Push(MEM_NEW(CInRegKeyRemoval, IN_FLAG_USER, IN_ROOT_USER, key));
    }

    // The user's program menu (a folder of the product with the launcher
    // and the web links) and desktop (the launcher). Machine-wide menus
    // need rights the program never asks for.
    char16_t menu[MAX_PATH], productMenu[MAX_PATH];
    if (GetMenuFolder(menu)) {
        PathAddFilename(productMenu, menu, s_productName, MAX_PATH);
        // Optional, so a failed menu entry doesn't undo an otherwise good installation.
        unsigned flags = IN_FLAG_USER | IN_FLAG_OPTIONAL;
        list->Push(MEM_NEW(CInCreateFolder, flags, productMenu, true));
        AddLauncher(list, flags, productMenu, target, nullptr);
        AddWebLink(list, flags, productMenu, IN_TEXT_WEB_SITE_NAME, IN_TEXT_WEB_SITE);
        AddWebLink(list, flags, productMenu, IN_TEXT_SUPPORT_SITE_NAME, IN_TEXT_SUPPORT_SITE);
    }
    char16_t desktop[MAX_PATH];
    if (GetDesktopFolder(desktop)) {
        unsigned flags = IN_FLAG_USER | IN_FLAG_OPTIONAL | IN_FLAG_NOTIFY;
        // The false keeps the user's desktop folder on undo, even if it is empty.
        list->Push(MEM_NEW(CInCreateFolder, flags, desktop, false));
        AddLauncher(list, flags, desktop, target, nullptr);
    }

    char16_t uninstallKey[MAX_PATH];
    StrPrintf(uninstallKey, MAX_PATH, u"%s%s", UNINSTALL_KEY, PRODUCT_FIXED_NAME);
    AddRegStringBoth(list, uninstallKey, u"", nullptr);
    AddRegStringBoth(list, uninstallKey, u"DisplayName", s_productName);
    char16_t command[MAX_PATH + 16];
    StrPrintf(command, arrsize(command), u"\"%s\" -uninstall", target);
    AddRegStringBoth(list, uninstallKey, u"UninstallString", command);

    // At the end of the list, so an uninstall deletes these leftovers first and the install folder
    // can be empty when its own turn comes.
    if (!bytes) {
        char16_t path[MAX_PATH];
        StrPrintf(path, MAX_PATH, u"%s.dat", target);
        list->Push(MEM_NEW(CInDeleteFiles, 0, path));
        StrPrintf(path, MAX_PATH, u"%s.tmp", target);
        list->Push(MEM_NEW(CInDeleteFiles, 0, path));
        PathAddFilename(path, folder, u"*.log", MAX_PATH);
        list->Push(MEM_NEW(CInDeleteFiles, 0, path));
    }
}

// True when the action belongs to the side not chosen. With mode 2 (user), flags 1 are skipped
// while 2 and 0 run; with mode 0 nothing is skipped.
bool Skipped(unsigned mode, unsigned flags)
{
    return ((mode & IN_FLAG_MACHINE) && (flags & IN_FLAG_USER)) ||
           ((mode & IN_FLAG_USER) && (flags & IN_FLAG_MACHINE));
}

// Does the list in order; on a failure that stops it, undoes what was done.
bool RunList(CInActionList* list)
{
    // Stays 0 until the first action flagged for a side runs. Its success fixes that side, and its
    // failure fixes the other one.
    unsigned mode = 0;
    unsigned count = list->Count();
    unsigned stoppedAt = count;
    for (unsigned i = 0; i < count; ++i) {
        CInAction* action = (*list)[i];
        if (Skipped(mode, action->m_flags))
            continue;
        if (action->Do()) {
            mode |= action->m_flags & IN_ALTERNATIVES;
            continue;
        }
        unsigned alternative = action->m_flags & IN_ALTERNATIVES;
        // With no alternative, or with the side already fixed, a failure is final unless the
        // action is optional. If the machine key fails at mode 0, mode becomes user; if the user
        // key then fails too, the run stops there.
        if (!alternative || mode) {
            if (action->m_flags & IN_FLAG_OPTIONAL)
                continue;
            stoppedAt = i;
            break;
        }
        mode = alternative == IN_FLAG_MACHINE ? IN_FLAG_USER : IN_FLAG_MACHINE;
    }
    if (stoppedAt < count) {
        // Starts with the action that failed, as it may have done part of its work, and goes down
        // to 0. Actions of the other side are skipped, since they never took effect.
        for (unsigned i = stoppedAt + 1; i-- > 0;) {
            CInAction* action = (*list)[i];
            if (!Skipped(mode, action->m_flags))
                action->Undo();
        }
    }
    return stoppedAt == count;
}

void DestroyList(CInActionList* list)
{
    for (unsigned i = 0; i < list->Count(); ++i)
        MEM_DELETE((*list)[i]);
    list->Clear();
}

// s_registryFolder is the last thing InSetRegistryFolder fills, so it serves as the mark that the
// strings are set as well.
void CheckParams()
{
    ASSERT_MSG(s_registryFolder[0], "s_registryFolder[0]");
}

// A value of the installation: the user's record first, then the
// machine's; where says which (2 user, 1 machine, 0 none).
bool RegReadString(const char16_t* name, char16_t* dest, unsigned chars, unsigned* where)
{
    CheckParams();
    dest[0] = 0;
    if (where)
        *where = 0;
    const InRegStore* store = Store();
    if (!store)
        return false;
    for (unsigned root : {IN_ROOT_USER, IN_ROOT_MACHINE}) {
        // An empty value counts as missing, so an empty user record doesn't hide the machine's.
        if (store->getString(root, s_registryFolder, name, dest, chars) && dest[0]) {
            if (where)
                *where = root == IN_ROOT_USER ? IN_FLAG_USER : IN_FLAG_MACHINE;
            return true;
        }
        dest[0] = 0;
    }
    return false;
}

// The recorded program path when it is a valid full path.
bool ReadInstallPath(char16_t* dest, unsigned chars, unsigned* where)
{
    dest[0] = 0; // empty when nothing is recorded
    char16_t value[MAX_PATH];
    // where is filled as soon as a value is found, even if the path is then rejected, so it means
    // something only when this returns true.
    if (!RegReadString(u"Path", value, MAX_PATH, where))
        return false;
    if (PathIsRelative(value) || !OsGetFullPathName(dest, value, chars)) {
        dest[0] = 0;
        return false;
    }
    return true;
}

} // namespace

// Stores the pointer only, so the table has to stay alive while it is set.
void InSetRegStore(const InRegStore* store)
{
    s_store.store(store);
}

// Call once; setting it again asserts unless InResetRegistryFolder came between.
void InSetRegistryFolder(const char* const strings[IN_STRINGS], const uint8_t guid[16])
{
    ASSERT(strings && guid);
    ASSERT_MSG(!s_registryFolder[0], "!s_registryFolder[0]");
    // Null entries become empty strings, so InStrGet never hands out null after this.
    for (unsigned i = 0; i < IN_STRINGS; ++i)
        s_installStrings[i] = strings[i] ? strings[i] : "";
    StrFromUtf8(s_productName, s_installStrings[IN_TEXT_PRODUCT], MAX_PATH);
    // The first three groups are stored low byte first, so their bytes are printed in reverse.
    // Bytes 00 to 0F give {03020100-0504-0706-0809-0A0B0C0D0E0F}, 38 characters, which fit the 40
    // of s_guidText with the terminator.
    StrPrintf(s_guidText, arrsize(s_guidText),
              u"{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid[3],
              guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9],
              guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
    StrPrintf(s_registryFolder, MAX_PATH, u"%s%s", TALLOWIN_KEY, PRODUCT_FIXED_NAME);
}

// Clears just what guards a new InSetRegistryFolder call, plus the product name. Until that call,
// functions that go through CheckParams assert.
void InResetRegistryFolder()
{
    s_registryFolder[0] = 0;
    s_productName[0] = 0;
}

const char16_t* IInStrGetLocalizedGameName()
{
    return s_productName;
}

const char* InStrGet(unsigned index)
{
    ASSERT_MSG(index < IN_STRINGS, "index < arrsize(s_installStrings)");
    CheckParams();
    return s_installStrings[index];
}

void InStrGetW(unsigned index, unsigned chars, char16_t* dest)
{
    StrFromUtf8(dest, InStrGet(index), chars);
}

// Null returns to the default folder, while an empty string turns the desktop launcher off.
void InSetDesktopFolder(const char16_t* folder)
{
    s_desktopFolderSet = folder != nullptr;
    StrCopy(s_desktopFolder, folder ? folder : u"", MAX_PATH);
}

// dest is left empty when no usable path is recorded; InGetDefaultInstallDir relies on that to try
// its other choices.
void InGetInstallPath(unsigned chars, char16_t* dest)
{
    ASSERT(dest && chars);
    ReadInstallPath(dest, chars, nullptr);
}

void InGetCdPath(char16_t* dest, unsigned chars)
{
    ASSERT(dest && chars);
    RegReadString(u"CD", dest, chars, nullptr);
}

int InGetTerritory()
{
    CheckParams();
    const InRegStore* store = Store();
    uint32_t value;
    for (unsigned root : {IN_ROOT_USER, IN_ROOT_MACHINE}) {
        // value is read only after a successful getNumber. The user's record wins over the
        // machine's, and -1 means neither has one.
        if (store && store->getNumber(root, s_registryFolder, u"Territory", &value))
            return int(value);
    }
    return -1;
}

// Writes to the root that holds the installation record, and does nothing when there is none, so a
// program that was never installed leaves no values behind.
static void WriteInstallValue(const char16_t* name, const char16_t* text, uint32_t number,
                              bool isNumber)
{
    char16_t path[MAX_PATH];
    unsigned where;
    if (!ReadInstallPath(path, MAX_PATH, &where))
        return;
    for (unsigned root : {IN_ROOT_MACHINE, IN_ROOT_USER}) {
        // where holds IN_FLAG bits, so this test depends on each IN_ROOT value being the same bit
        // as its flag.
        if (!(where & root))
            continue;
        // Used on its own, outside a list: it makes the key if needed, sets the value and is never
        // undone.
        CInRegValue action(root, root, s_registryFolder, name, text, number, isNumber);
        action.Do();
    }
}

void InWriteChapter(unsigned chapter)
{
    char16_t name[32];
    // Each chapter gets its own value, so 3 writes "1" under the name "Chapter 3" and leaves the
    // other chapters alone.
    StrPrintf(name, arrsize(name), u"%s %d", u"Chapter", int(chapter));
    WriteInstallValue(name, u"1", 0, false);
}

void InWriteTerritory(unsigned territory)
{
    WriteInstallValue(u"Territory", nullptr, territory, true);
}

void InGetUserDataPath(char16_t* dest, unsigned chars)
{
    char16_t documents[MAX_PATH];
    // Without a documents folder the data goes straight to the program's folder, with no product
    // folder below it.
    if (!OsGetPersonalFolder(documents, MAX_PATH)) {
        PathGetProgramDir(dest, chars);
        return;
    }
    PathAddFilename(dest, documents, IInStrGetLocalizedGameName(), chars);
}

// False on every call, and InRelaunchElevated does nothing. An installation instead tries the
// machine key and falls back to the user's.
bool InIsUserAdmin()
{
    return false;
}

void InRelaunchElevated() {}

bool InInstallProgramTo(const void* data, unsigned bytes, const char16_t* target, bool image)
{
    CheckParams();
    // bytes must not be 0, because BuildList would take that for an uninstall and add its removal
    // actions.
    ASSERT(target && data && bytes);
    char16_t running[MAX_PATH], file[MAX_PATH];
    StrCopy(file, target, MAX_PATH);
    // When the target is the running program itself, the bytes go to a .tmp beside it. The
    // registry and launchers still name target, and an uninstall deletes a leftover .tmp.
    if (OsGetModuleFileName(nullptr, running, MAX_PATH) && !StrCmpI(running, target))
        StrPrintf(file, MAX_PATH, u"%s.tmp", target);

    CInActionList list;
    BuildList(&list, target, file, data, bytes);
    bool ok = RunList(&list);
    DestroyList(&list);
    if (!ok)
        return false;
    // The written copy is started by the self-patch; nothing downloaded is
    // started here: this is the running program's own image.
    OsPatchWrite(nullptr, 0, nullptr, 0, file, image);
    return true;
}

// Without a valid recorded path nothing is removed and no message appears, since the list can't be
// built without its target.
void InUninstall()
{
    char16_t target[MAX_PATH];
    unsigned where;
    if (!ReadInstallPath(target, MAX_PATH, &where))
        return;
    CInActionList list;
    BuildList(&list, target, target, nullptr, 0);
    // Backwards, so files go before the folders that hold them. where stands in for the mode
    // RunList would have found, which keeps it to the recorded side.
    for (unsigned i = list.Count(); i-- > 0;) {
        CInAction* action = list[i];
        if (!Skipped(where, action->m_flags))
            action->Undo();
    }
    DestroyList(&list);
    // Last, after the actions that work below the same key. Both roots are cleared, whichever side
    // held the installation.
    if (const InRegStore* store = Store()) {
        store->deleteKey(IN_ROOT_MACHINE, s_registryFolder);
        store->deleteKey(IN_ROOT_USER, s_registryFolder);
    }
    ErrMessageBox(InStrGet(IN_TEXT_UNINSTALLED), InStrGet(IN_TEXT_PRODUCT), ERR_MB_OK);
}
