// Installer and uninstaller. The client installs and uninstalls itself: it
// writes its program file into the folder the player chooses and records
// the installation in the registry store (install path, source, uninstall
// entry) and on the desktop (".desktop" launchers in the XDG data folder's
// menu and on the user's desktop, with the web links); uninstalling undoes
// those records and deletes the program, its archive and its logs. Both run
// one list of install actions: each knows how to do and undo itself;
// installing does the list in order and rolls back on failure, uninstalling
// only undoes it. Installation is per user: nothing is ever elevated.
//
// The registry store and the message box belong to the window layer, which
// installs them (InSetRegStore, ErrSetMessageBoxProc); tests put an
// in-memory store here.
#pragma once

#include <cstdint>

// Roots of the registry store: the machine's and the current user's.
const unsigned IN_ROOT_MACHINE = 1;
const unsigned IN_ROOT_USER = 2;

// The registry store: keys are backslash paths under a root; values are
// named strings or 32-bit numbers ("" names a key's default value). Every
// call returns false on failure (the machine root may refuse writes).
struct InRegStore
{
    bool (*createKey)(unsigned root, const char16_t* key);
    bool (*setString)(unsigned root, const char16_t* key, const char16_t* name,
                      const char16_t* value);
    bool (*setNumber)(unsigned root, const char16_t* key, const char16_t* name, uint32_t value);
    bool (*getString)(unsigned root, const char16_t* key, const char16_t* name, char16_t* dest,
                      unsigned chars);
    bool (*getNumber)(unsigned root, const char16_t* key, const char16_t* name, uint32_t* value);
    bool (*deleteValue)(unsigned root, const char16_t* key, const char16_t* name);
    // Deletes the key with its values and the keys below it.
    bool (*deleteKey)(unsigned root, const char16_t* key);
};
// Null: no store (every registry action fails).
void InSetRegStore(const InRegStore* store);

// Install texts, indexes 0 to 14 (the embedded start-up texts 27 to 41).
const unsigned IN_STRINGS = 15;
const unsigned IN_TEXT_PRODUCT = 0;
const unsigned IN_TEXT_LOCATION = 1;
const unsigned IN_TEXT_FOLDERS = 2;
const unsigned IN_TEXT_SELECT_FOLDER = 3;
const unsigned IN_TEXT_INVALID_FOLDER = 4;
const unsigned IN_TEXT_CANNOT_CREATE = 5;
const unsigned IN_TEXT_OK = 6;
const unsigned IN_TEXT_CANCEL = 7;
const unsigned IN_TEXT_DEFAULT_ROOT = 8;
const unsigned IN_TEXT_WEB_SITE_NAME = 9;
const unsigned IN_TEXT_SUPPORT_SITE_NAME = 10;
const unsigned IN_TEXT_WEB_SITE = 11;
const unsigned IN_TEXT_SUPPORT_SITE = 12;
const unsigned IN_TEXT_NO_SPACE = 13; // two %u: required and available MB
const unsigned IN_TEXT_UNINSTALLED = 14;

// Sets the install texts and the Game Explorer instance GUID (16 bytes);
// once per process.
void InSetRegistryFolder(const char* const strings[IN_STRINGS], const uint8_t guid[16]);
// Forgets the install parameters (tests).
void InResetRegistryFolder();

const char16_t* IInStrGetLocalizedGameName();
const char* InStrGet(unsigned index);
void InStrGetW(unsigned index, unsigned chars, char16_t* dest);

// The installation's values.
void InGetInstallPath(unsigned chars, char16_t* dest); // empty when none
void InGetCdPath(char16_t* dest, unsigned chars);
int InGetTerritory(); // -1 when recorded nowhere
void InWriteChapter(unsigned chapter);
void InWriteTerritory(unsigned territory);
void InGetUserDataPath(char16_t* dest, unsigned chars);

// Installation is per user here: false, and nothing is armed.
bool InIsUserAdmin();
// Nothing to relaunch: the program never elevates itself.
void InRelaunchElevated();

// Installs the program file at the target and starts the installed copy
// (through the self-patch); true when every action succeeded.
bool InInstallProgramTo(const void* data, unsigned bytes, const char16_t* target, bool image);
// Uninstalls the recorded installation.
void InUninstall();
inline void InWriteInstallPath()
{
    InUninstall();
}

// The folder of launchers on the desktop (the XDG desktop folder); tests
// point it elsewhere. Empty: none.
void InSetDesktopFolder(const char16_t* folder);

// Install folder checks (the folder dialog).
const unsigned IN_ERROR_INVALID_FOLDER = 3;
// 0 when the folder can be created and written (folder becomes its full
// path), else an error code; created receives the first folder the check
// made (empty when none), for the caller to remove.
unsigned InCheckFolder(unsigned chars, char16_t* folder, char16_t* created);
// Checks the folder and its free space; shows the reason in a message box
// and returns false when it cannot be used.
bool InShowInstallError(void* owner, unsigned chars, char16_t* folder);
// The proposed install folder.
void InGetDefaultInstallDir(unsigned chars, char16_t* dest);
// The free space an installation needs, in decimal megabytes.
const unsigned IN_REQUIRED_MB = 3600;

// The folder browser of the window layer: shows the dialog with the folder
// as start, checks the choice with InShowInstallError on OK; true and the
// folder on OK, false on Cancel.
typedef bool (*InBrowseForFolderProc)(unsigned chars, char16_t* folder);
void InSetBrowseForFolderProc(InBrowseForFolderProc proc);
// Without a browser: false (cancelled).
bool InBrowseForFolder(unsigned chars, char16_t* folder);

// Sets the texts of a dialog's controls to install texts: ids[i] (0 names
// the dialog's own caption) gets install text indexes[i]. The window layer
// that owns the dialog installs how a control's text is set; without it
// nothing changes.
typedef void (*InDlgItemTextProc)(void* dialog, unsigned id, const char* text);
void InSetDlgItemTextProc(InDlgItemTextProc proc);
void InStrSetDlgTexts(void* dialog, unsigned count, const unsigned* ids, const unsigned* indexes);

// Starting programs and opening web pages for the installer. Nothing goes
// through a shell, so no text given here can change what is run:
// - an http:// or https:// address is handed to the desktop's opener as its
//   one argument (OsOpenWebAddress);
// - a program is given by its full path and started directly, each of its
//   arguments passed as one argument, in the given folder;
// - anything else (other kinds of addresses, documents, relative names) and
//   every verb but "open" (there is no elevation) is refused and logged.
const uint32_t IN_SEE_MASK_NOCLOSEPROCESS = 0x40;
const uint32_t IN_SEE_MASK_UNICODE = 0x4000;
struct InShellExecuteInfo
{
    uint32_t mask;                    // IN_SEE_MASK_UNICODE must be set
    const char16_t* verb;             // "open"
    const char16_t* file;             // a web address or a program's full path
    const char16_t* const* arguments; // the program's arguments, ended by null; may be null
    const char16_t* directory;        // the program's working folder; null: the current one
    int32_t process; // out, with IN_SEE_MASK_NOCLOSEPROCESS: the program's process id, which
                     // the caller waits for; otherwise collected here
};
bool InShellExecute(InShellExecuteInfo* info);
