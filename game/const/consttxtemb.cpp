// The embedded start-up texts. Every column holds the English text until
// translations are supplied; rows share their strings between columns.
#include "game/const/consttxtemb.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtlcore.h"

// Supplies the start-up texts without reading any file. A text id is the position in this array,
// from which a table with one column per language is built on the first request. A lookup turns
// the system's code page and language into a column, then returns the pointer stored at that row
// and column. Inserting or moving a string shifts the ids after it, and a missing string would
// leave a null pointer at the end. Placeholders such as %u are returned unfilled, so their number
// and order matter to whoever formats the text.
static const char* const s_english[TEXTEMBS] = {
    "Embervale is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Embervale from its current location",
    "> Reinstall Embervale to its current location",
    "> Uninstall Embervale",
    "> Patch Embervale",
    "Repairing data archive...",
    "Unable To Connect\n\nEmbervale is unable to connect to the Tallowin network. Please verify "
    "that your Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Embervale to the specified directory. "
    "Please check that you have administrative access, that you have permission to install "
    "programs in the specified directory, and that there is sufficient space available on the "
    "drive.",
    "Unable To Open Archive File\n\nEmbervale is unable to access its archive file %S. Please "
    "verify that this file is accessible and writeable, and that no other program is currently "
    "using it.",
    "Already Running\n\nEmbervale is unable to start because another copy is already running on "
    "this computer, or because the application has insufficient rights to successfully detect "
    "whether another copy is already running on this computer.",
    "Change...",
    "OK",
    "Connecting to Tallowin",
    "Connecting to Tallowin...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Embervale",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Embervale Web Site",
    "Embervale Support Web Site",
    "https://www.embervale.example/",
    "https://support.embervale.example/",
    "The location you've chosen to install Embervale is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or "
    "free additional disk space to proceed with installation.",
    "Uninstall Successful",
    "&Send report to Tallowin",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Tallowin. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tallowin. Your help is appreciated!",
    "An error prevented your email from being sent to Tallowin!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Embervale",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    "Embervale has detected that your System\u2019s Video Card is an unsupported hardware device. "
    "Please be certain that your Video Card meets the minimum system requirements to play "
    "Embervale as intended.",
    "Embervale has encountered an unrecoverable graphics driver error and must terminate.\n\n"
    "Clicking on the URL below will open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an "
    "updated video driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to revert to previous video settings. Please verify that you have installed DirectX "
    "8 and an updated video driver.\n\nClick the URL below to open a web page with more "
    "information.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};

// One row of the language table. The pointers refer to string literals, so nothing here is owned
// or freed.
struct ConstTxtEmb
{
    // Equals the row index; the lookup goes by position and does not read it.
    uint32_t id;
    // Indexed by the column that ConstTxtEmbGetColumn returns, with 0 for English.
    const char* text[TEXTEMB_LANGUAGES];
};

// The rows, built on first use (the crash window may ask before the main
// function runs).
static const ConstTxtEmb* ConstTxtEmbRows()
{
    // A local static is constructed when control first reaches it, so a call made during the
    // static initialisation of another file still finds filled rows. The source array needs no
    // run-time initialisation, which makes it usable that early. Later calls return the same
    // table.
    static const struct CRows
    {
        ConstTxtEmb rows[TEXTEMBS];
        CRows()
        {
            for (int i = 0; i < TEXTEMBS; ++i) {
                rows[i].id = uint32_t(i);
                for (unsigned column = 0; column < TEXTEMB_LANGUAGES; ++column)
                    rows[i].text[column] = s_english[i];
            }
        }
    } s_rows;
    return s_rows.rows;
}

// Picks a language only if its code page is active as well, since the two settings can differ. The
// column number equals the language class: code page class 1 with language class 3 gives column 3,
// while class 1 with language class 7 gives 0, the English column.
unsigned ConstTxtEmbGetColumn(int codePageClass, int languageClass)
{
    switch (codePageClass) {
        case 1: // 1252: French, German, Italian, Spanish
            // This code page class serves four languages, so it tests a range; the other classes
            // accept a single language.
            return languageClass >= 2 && languageClass <= 5 ? unsigned(languageClass) : 0;
        case 2: // 949
            return languageClass == 1 ? 1 : 0;
        case 3: // 950
            return languageClass == 6 ? 6 : 0;
        case 4: // 936
            return languageClass == 7 ? 7 : 0;
        case 5: // 932
            return languageClass == 8 ? 8 : 0;
        case 6: // 1250
            return languageClass == 9 ? 9 : 0;
        case 7: // 1251
            return languageClass == 10 ? 10 : 0;
        // Unlisted code page classes fall back to English, whatever the language class.
        default:
            return 0;
    }
}

// Lets a caller choose the column itself instead of following the system settings. The returned
// literal lives as long as the program and must not be modified or freed.
const char* ConstTxtEmbGetIn(int textEmb, unsigned column)
{
    // Unsigned: a negative id is out of range too.
    ASSERT_MSG(unsigned(textEmb) < unsigned(TEXTEMBS), "textEmb < TEXTEMBS");
    // Checked apart from the id, because a column past the end would read into the next row.
    ASSERT(column < TEXTEMB_LANGUAGES);
    return ConstTxtEmbRows()[textEmb].text[column];
}

const char* ConstTxtEmbGet(int textEmb)
{
    // The settings are queried on each call and no column is cached. The column choice yields 0 to
    // 10, which fits the 11 columns, so of the two checks in ConstTxtEmbGetIn only the one on the
    // id can fail here.
    return ConstTxtEmbGetIn(textEmb,
                            ConstTxtEmbGetColumn(OsGetCodePageLanguage(), OsGetDefaultLanguage()));
}
