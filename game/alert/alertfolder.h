// The folder browser of the installer, drawn with the window kit: the
// folder shown at the top, its sub-folders as a list of links (".." goes
// up), pages of twelve, and OK and Cancel. OK checks the folder with the
// installer (InShowInstallError) and ends only when it can be used.
//
// Runs modally on the thread of the kit's windows.
#pragma once

// Shows the browser starting at folder (in/out, chars characters); true
// and the chosen folder on OK, false on Cancel or when the window closes.
bool AlertBrowseForFolder(unsigned chars, char16_t* folder);
// Makes it the installer's folder browser (InSetBrowseForFolderProc).
void AlertInstallFolderBrowser();

// The browser's window without its modal loop (tests): shows folder.
class KitWindow;
KitWindow* AlertFolderWindowCreate(const char16_t* folder);
void AlertFolderWindowDestroy(KitWindow* window);
// The folder shown now.
const char16_t* AlertFolderWindowGetFolder(KitWindow* window);

// Control ids.
const unsigned ALERT_FOLDER_ID_OK = 1;
const unsigned ALERT_FOLDER_ID_CANCEL = 2;
const unsigned ALERT_FOLDER_ID_PREVIOUS = 3;
const unsigned ALERT_FOLDER_ID_NEXT = 4;
const unsigned ALERT_FOLDER_ID_UP = 99;
const unsigned ALERT_FOLDER_ID_FIRST_ROW = 100; // + row on the page
const unsigned ALERT_FOLDER_ROWS = 12;
