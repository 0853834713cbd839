/*
 * Lets the user walk the folder tree and pick a folder, in a window that holds one current path
 * and the names of its sub-folders. A control's id arrives in Command, which changes the path or
 * the page. A new path goes through Load, which searches the disk and then calls Build; a page
 * change calls Build alone. Build discards the controls and makes them again from that state. OK
 * only raises a flag, which the modal loop in AlertBrowseForFolder picks up between message pumps
 * to run the installer's check.
 */
#include "game/alert/alertfolder.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "game/alert/alert.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned FOLDER_CHARS = MAX_PATH;
const uint32_t ALERTFOLDER_FACE = 0xFFECE9D8u;
const uint32_t ALERTFOLDER_BLACK = 0xFF000000u;
const uint32_t LINK = 0xFF003399u;
const uint32_t LINK_HOT = 0xFFFF3300u;
const int ROW_HEIGHT = 20;
const int LIST_TOP = 64;

// The fallback covers both a missing string and an empty one, so no caption is left blank.
const char* Text(unsigned index, const char* fallback)
{
    const char* text = InStrGet(index);
    return text && *text ? text : fallback;
}

class CFolderWindow : public KitWindow
{
  public:
    explicit CFolderWindow(const char16_t* folder)
        : KitWindow(Text(IN_TEXT_SELECT_FOLDER, "Select folder"), 480, 400, KIT_WINDOW_SYSMENU)
    {
        // A null folder becomes an empty path. The path must be set before Load, which searches
        // it.
        StrCopy(m_current, folder ? folder : u"", FOLDER_CHARS);
        Load();
    }

    bool AcceptsClose() const override { return true; }
    void CloseRequest() override
    {
        m_result = 0;
        m_done = true;
    }
    void Command(unsigned id) override
    {
        if (id == ALERT_FOLDER_ID_OK) {
            // m_done stays false here: the window must remain open if the check in the modal loop
            // turns the folder down.
            m_okPressed = true;
        } else if (id == ALERT_FOLDER_ID_CANCEL) {
            m_result = 0;
            m_done = true;
        } else if (id == ALERT_FOLDER_ID_PREVIOUS && m_page > 0) {
            --m_page;
            Build();
        } else if (id == ALERT_FOLDER_ID_NEXT &&
                   (m_page + 1) * ALERT_FOLDER_ROWS < m_names.Count()) {
            ++m_page;
            Build();
        } else if (id == ALERT_FOLDER_ID_UP) {
            char16_t parent[FOLDER_CHARS];
            PathGetDir(parent, m_current, FOLDER_CHARS);
            StripSeparator(parent);
            // At the top of the tree, where the parent is empty or the same path, nothing changes
            // and the disk is not searched again.
            if (parent[0] && StrCmp(parent, m_current)) {
                StrCopy(m_current, parent, FOLDER_CHARS);
                Load();
            }
        } else if (id >= ALERT_FOLDER_ID_FIRST_ROW &&
                   id < ALERT_FOLDER_ID_FIRST_ROW + ALERT_FOLDER_ROWS) {
            // Row ids count from the top of the page: id 102 on page 1 gives 1 * 12 + 2 = 14, the
            // fifteenth name.
            const unsigned index = m_page * ALERT_FOLDER_ROWS + (id - ALERT_FOLDER_ID_FIRST_ROW);
            if (index < m_names.Count()) {
                char16_t next[FOLDER_CHARS];
                // The longer path is built in its own buffer because m_current is still being read
                // as its first part.
                PathAddFilename(next, m_current, m_names[index].name, FOLDER_CHARS);
                StrCopy(m_current, next, FOLDER_CHARS);
                Load();
            }
        }
    }

    // The sub-folders of the folder shown, sorted by name.
    void Load()
    {
        m_names.Clear();
        // Back to the first page, since the new folder may have fewer pages than the one just
        // left.
        m_page = 0;
        char16_t pattern[FOLDER_CHARS];
        PathAddFilename(pattern, m_current, u"*", FOLDER_CHARS);
        TArray<PathFindEntry> entries;
        // An empty path is not searched, so the list stays empty.
        if (m_current[0])
            PathFindFiles(&entries, pattern, PATH_FIND_FOLDER);
        for (unsigned i = 0; i < entries.Count(); ++i) {
            Name* name = m_names.New();
            PathGetFilename(name->name, entries[i].path, FOLDER_CHARS);
        }
        std::sort(m_names.Ptr(), m_names.Term(),
                  [](const Name& a, const Name& b) { return StrCmpI(a.name, b.name) < 0; });
        Build();
    }

    // Must run after each change of m_current, m_names or m_page, as the controls hold only what
    // was true when they were made.
    void Build()
    {
        KitWindowClear(this);
        // One UTF-16 unit needs at most 3 bytes in UTF-8, so three times the characters always
        // suffices.
        char path[FOLDER_CHARS * 3];
        StrToUtf8(path, m_current, sizeof(path));
        KitAddControls(
            this, {KitCreatePanel(0, {0, 0, 480, 400}, ALERTFOLDER_FACE),
                   KitCreateText(0, {16, 12, 464, 56}, ALERTFOLDER_BLACK, KIT_TEXT_WRAP, path),
                   KitCreatePanel(0, {16, LIST_TOP - 4, 464, 324}, 0xFFFFFFFFu),
                   KitCreateFrame(0, {16, LIST_TOP - 4, 464, 324}, 0xFF808080u),
                   KitCreateLink(ALERT_FOLDER_ID_UP, {24, 40, 464, 56}, LINK, LINK_HOT, 0, "..")});
        for (unsigned row = 0; row < ALERT_FOLDER_ROWS; ++row) {
            const unsigned index = m_page * ALERT_FOLDER_ROWS + row;
            if (index >= m_names.Count())
                break;
            char name[FOLDER_CHARS * 3];
            StrToUtf8(name, m_names[index].name, sizeof(name));
            const int top = LIST_TOP + int(row) * ROW_HEIGHT;
            KitAddControls(this, {KitCreateLink(ALERT_FOLDER_ID_FIRST_ROW + row,
                                                {24, top, 456, top + ROW_HEIGHT - 2}, LINK,
                                                LINK_HOT, KIT_TEXT_VCENTER, name)});
        }
        // With 12 names page 0 gives 12 < 12, so there is no next page; with 13 there is.
        const bool more = (m_page + 1) * ALERT_FOLDER_ROWS < m_names.Count();
        KitAddControls(
            this, {m_page ? KitCreateButton(ALERT_FOLDER_ID_PREVIOUS, {16, 336, 56, 360},
                                            ALERTFOLDER_FACE, ALERTFOLDER_BLACK, 0, "<")
                          : nullptr,
                   more ? KitCreateButton(ALERT_FOLDER_ID_NEXT, {64, 336, 104, 360},
                                          ALERTFOLDER_FACE, ALERTFOLDER_BLACK, 0, ">")
                        : nullptr,
                   KitCreateButton(ALERT_FOLDER_ID_OK, {296, 336, 376, 360}, ALERTFOLDER_FACE,
                                   ALERTFOLDER_BLACK, KIT_STYLE_DEFAULT, Text(IN_TEXT_OK, "OK")),
                   KitCreateButton(ALERT_FOLDER_ID_CANCEL, {384, 336, 464, 360}, ALERTFOLDER_FACE,
                                   ALERTFOLDER_BLACK, KIT_STYLE_NO_DEFAULT,
                                   Text(IN_TEXT_CANCEL, "Cancel"))});
    }

    // Cuts trailing separators of either kind but keeps the first character, so a path that is
    // only a separator does not become empty.
    static void StripSeparator(char16_t* path)
    {
        unsigned n = StrLen(path);
        while (n > 1 && (path[n - 1] == u'\\' || path[n - 1] == u'/'))
            path[--n] = 0;
    }

    struct Name
    {
        char16_t name[FOLDER_CHARS];
    };
    char16_t m_current[FOLDER_CHARS];
    TArray<Name> m_names;
    unsigned m_page = 0;
    bool m_okPressed = false;
};

} // namespace

KitWindow* AlertFolderWindowCreate(const char16_t* folder)
{
    return MEM_NEW(CFolderWindow, folder);
}

void AlertFolderWindowDestroy(KitWindow* window)
{
    if (window)
        MEM_DELETE(window);
}

// The window must come from AlertFolderWindowCreate, as the cast is unchecked. The pointer is to
// the window's own buffer: its text changes as the user moves about, and it ends with the window.
const char16_t* AlertFolderWindowGetFolder(KitWindow* window)
{
    return static_cast<CFolderWindow*>(window)->m_current;
}

bool AlertBrowseForFolder(unsigned chars, char16_t* folder)
{
    CFolderWindow* window = MEM_NEW(CFolderWindow, folder);
    window->PaintIfDirty();
    bool chosen = false;
    while (!window->m_done && window->GetWindow()) {
        if (!OsWindowPumpMessages(1))
            break;
        if (window->m_okPressed) {
            // Cleared before the check, so each press of OK is checked once.
            window->m_okPressed = false;
            char16_t candidate[FOLDER_CHARS];
            // The check gets a copy, which keeps the path shown in the window out of its reach.
            StrCopy(candidate, window->m_current, FOLDER_CHARS);
            if (InShowInstallError(nullptr, FOLDER_CHARS, candidate)) {
                // The caller's buffer is written only here, so after Cancel or a close it still
                // holds the starting folder.
                StrCopy(folder, candidate, chars);
                chosen = true;
                break;
            }
        }
        window->PaintIfDirty();
    }
    MEM_DELETE(window);
    return chosen;
}

void AlertInstallFolderBrowser()
{
    InSetBrowseForFolderProc(AlertBrowseForFolder);
}
