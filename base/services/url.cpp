// Web page addresses per language, and server host names.
#include "base/services/url.h"

#include "base/os/win32/osshell.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

namespace {

// How a row's address is composed.
enum UrlKind
{
    URL_KIND_PRODUCT_PAGE,  // product site "/" data "/" language
    URL_KIND_ACCOUNT_PAGE,  // account site "/" data
    URL_KIND_NEWS,          // product site's news page by number
    URL_KIND_FIXED,         // a site's base address and the data as it is
    URL_KIND_HELP_ARTICLE,  // help centre "/hc/" language "/" data
    URL_KIND_WIKI,          // wiki "/wiki/" page
    URL_KIND_PASSWORD_HELP, // the publisher's password help for the language
    URL_KIND_NEWS_EX,       // as URL_KIND_NEWS
};

// A row has no id of its own. The URL id is its position in s_urls, so a row put in the middle
// would shift every later page, including URL_ID_PRODUCT_HOME (4) and URL_ID_WIKI (20).
struct UrlData
{
    UrlKind type;
    UrlSite site; // URL_KIND_FIXED only
    // Read according to type: a path piece, a wiki page or a news number kept as text. Only
    // URL_KIND_FIXED data brings its own leading "/", because that format puts nothing between the
    // base and the data.
    const char* data;
};

// clang-format off
const UrlData s_urls[URL_ID_COUNT] = {
    /*  0 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, ""}, // URL_ID_NONE, never built
    /*  1 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "3d-init-failure"},
    /*  2 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "unsupported-hardware"},
    /*  3 */ {URL_KIND_WIKI, URL_SITE_WIKI, "List_of_fansites"},
    /*  4 */ {URL_KIND_PRODUCT_PAGE, URL_SITE_PRODUCT, ""},
    /*  5 */ {URL_KIND_WIKI, URL_SITE_WIKI, "Category:Guides"},
    /*  6 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "graphics-driver-failure"},
    /*  7 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "hardware-failure"},
    /*  8 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "networknews"},
    /*  9 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "new-player-faq"},
    /* 10 */ {URL_KIND_FIXED, URL_SITE_ACCOUNT, ""},
    /* 11 */ {URL_KIND_ACCOUNT_PAGE, URL_SITE_ACCOUNT, "password-reset"},
    /* 12 */ {URL_KIND_FIXED, URL_SITE_ACCOUNT, "/modals/change-pw"},
    /* 13 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "blocked-region"},
    /* 14 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "gold-buying"},
    /* 15 */ {URL_KIND_FIXED, URL_SITE_HELP, "/hc/en-us/articles/100000000015"},
    /* 16 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "open-proxy"},
    /* 17 */ {URL_KIND_FIXED, URL_SITE_HELP, "/hc"},
    /* 18 */ {URL_KIND_PASSWORD_HELP, URL_SITE_PUBLISHER_HELP, ""},
    /* 19 */ {URL_KIND_WIKI, URL_SITE_WIKI, "Game_updates"},
    /* 20 */ {URL_KIND_WIKI, URL_SITE_WIKI, ""},
    /* 21 */ {URL_KIND_NEWS, URL_SITE_PRODUCT, "2"},
    /* 22 */ {URL_KIND_NEWS, URL_SITE_PRODUCT, "4"},
    /* 23 */ {URL_KIND_NEWS, URL_SITE_PRODUCT, "5"},
    /* 24 */ {URL_KIND_NEWS, URL_SITE_PRODUCT, "1"},
    /* 25 */ {URL_KIND_NEWS, URL_SITE_PRODUCT, "3"},
    /* 26 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_create-chs.html"},
    /* 27 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_create-jpn.html"},
    /* 28 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_create-kr.html"},
    /* 29 */ {URL_KIND_FIXED, URL_SITE_STORE, ""},
    /* 30 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_create-cht.html"},
    /* 31 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_edit-chs.html"},
    /* 32 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_edit-jpn.html"},
    /* 33 */ {URL_KIND_FIXED, URL_SITE_PUBLISHER, "/cgi-bin/accountManagement.pl"},
    /* 34 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_edit-portal.html"},
    /* 35 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_edit-cht.html"},
    /* 36 */ {URL_KIND_FIXED, URL_SITE_PRODUCT, "/support/account_edit_password-cht.html"},
    /* 37 */ {URL_KIND_FIXED, URL_SITE_PUBLISHER, "/login"},
    /* 38 */ {URL_KIND_FIXED, URL_SITE_SECOND_PRODUCT, ""},
    /* 39 */ {URL_KIND_HELP_ARTICLE, URL_SITE_HELP, "articles/100000000045-Error-Code-45"},
    /* 40 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "11"},
    /* 41 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "12"},
    /* 42 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "13"},
    /* 43 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "14"},
    /* 44 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "15"},
    /* 45 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "16"},
    /* 46 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "17"},
    /* 47 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "18"},
    /* 48 */ {URL_KIND_FIXED, URL_SITE_STORE, ""},
    /* 49 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "20"},
    /* 50 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "21"},
    /* 51 */ {URL_KIND_NEWS_EX, URL_SITE_PRODUCT, "23"},
};
// clang-format on

const char* const s_languageAbbrev[URL_LANGUAGES] = {"en",  "kr",  "fr",  "de", "it", "es",
                                                     "cht", "chs", "jpn", "pl", "ru"};

// The publisher's password help pages: French, German, Italian, Spanish,
// Japanese, and every other language.
const int s_passwordHelpLanguages[] = {2, 3, 4, 5, 8};
// Runs parallel to s_passwordHelpLanguages, with one more entry at the end for the languages not
// listed there. Language 4 stands at index 2 of that list and so gets "/it/password".
const char* const s_passwordHelpPaths[] = {"/fr/password", "/de/password", "/it/password",
                                           "/es/password", "/ja/password", "/password"};

// Stays invalid until the first UrlSetLanguage, so building an address that needs a language
// before then trips the assertion in LanguageAbbrev.
int s_language = LANGUAGE_INVALID;

// Indexed by UrlSite, so the order must follow that enum. UrlGetSiteBase hands out pointers into
// this table, and a later UrlSetSiteBase changes the text behind them.
char s_siteBase[URL_SITES][URL_SETTING_CHARS] = {
    "https://www.tallowin.invalid",   "https://account.tallowin.invalid",
    "https://help.tallowin.invalid",  "https://wiki.tallowin.invalid",
    "https://www.publisher.invalid",  "https://support.publisher.invalid",
    "https://store.tallowin.invalid", "https://www.platform.invalid",
};

char s_dnsBaseNames[DNS_DOMAINS][URL_SETTING_CHARS] = {"game.example", "platform.example"};

// The counts limit the comparison to the scheme. What follows it, even nothing at all, is not
// looked at here.
bool IsWebAddress(const char* text)
{
    return !StrCmpIA(text, "http://", 7) || !StrCmpIA(text, "https://", 8);
}

const char* LanguageAbbrev()
{
    // Tested apart from the range below so that a language that was never set gets its own
    // message.
    ASSERT_MSG(LANGUAGE_INVALID != s_language, "LANGUAGE_INVALID != language");
    // As an unsigned number a negative language is very large, so one comparison covers both ends
    // of the table.
    ASSERT_MSG((unsigned)s_language < arrsize(s_languageAbbrev),
               "(unsigned)language < arrsize(s_languageAbbrev)");
    return s_languageAbbrev[s_language];
}

// Language 8 is found at index 4 and gives "/ja/password"; language 9 (pl) is not listed and gives
// the last entry, "/password".
const char* PasswordHelpPath()
{
    LanguageAbbrev(); // checks the language
    for (unsigned i = 0; i < arrsize(s_passwordHelpLanguages); ++i) {
        if (s_passwordHelpLanguages[i] == s_language)
            return s_passwordHelpPaths[i];
    }
    return s_passwordHelpPaths[arrsize(s_passwordHelpPaths) - 1];
}

// The UTF-8 form of a wide text in a tracked block the caller frees.
char* DupUtf8(const char16_t* text)
{
    // The extra byte is for the terminator, and the same size is then the limit of the conversion.
    unsigned bytes = StrWideToAnsiBytes(text) + 1;
    char* utf8 = static_cast<char*>(MEM_ALLOC(bytes));
    StrWideToAnsi(utf8, text, bytes);
    return utf8;
}

} // namespace

bool UrlSetSiteBase(UrlSite site, const char* base)
{
    ASSERT((unsigned)site < URL_SITES);
    ASSERT(base);
    unsigned length = StrLenA(base);
    // The order matters: an empty text already fails IsWebAddress, so base[length - 1] is not read
    // with a length of 0. The longest base is 127 characters plus terminator. A closing "/" is
    // refused because the page formats add their own; it would give "//wiki/" in a wiki address.
    if (!IsWebAddress(base) || length >= URL_SETTING_CHARS || base[length - 1] == '/') {
        LOG_AT(2, "Url: Refusing site base address \"%s\"", base);
        return false;
    }
    StrCopyA(s_siteBase[site], base, URL_SETTING_CHARS);
    return true;
}

const char* UrlGetSiteBase(UrlSite site)
{
    ASSERT((unsigned)site < URL_SITES);
    return s_siteBase[site];
}

void UrlSetLanguage(int language)
{
    // Every call leaves a valid index for s_languageAbbrev; even LANGUAGE_INVALID becomes 0, so
    // the unset state cannot be brought back.
    s_language = (language < 0 || language >= URL_LANGUAGES) ? 0 : language;
}

int UrlGetLanguage()
{
    return s_language;
}

// The row's type picks the format, and the bases and the language are read at the time of the
// call, so a changed setting shows in the next address built. pageName may be empty but not null.
void UrlGet(unsigned urlId, const char* pageName, unsigned chars, char* buffer)
{
    ASSERT_MSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_MSG(urlId < arrsize(s_urls), "urlId < arrsize(s_urls)");
    ASSERT(pageName);
    ASSERT(buffer);
    ASSERT(chars);
    const UrlData& urlData = s_urls[urlId];
    const char* product = s_siteBase[URL_SITE_PRODUCT];
    switch (urlData.type) {
        case URL_KIND_PRODUCT_PAGE:
            // The test keeps an empty data text from leaving a double "/". Row 4 takes the second
            // form and, for language 2, gives the product base and "/fr".
            if (urlData.data[0])
                StrPrintfA(buffer, chars, "%s/%s/%s", product, urlData.data, LanguageAbbrev());
            else
                StrPrintfA(buffer, chars, "%s/%s", product, LanguageAbbrev());
            break;
        case URL_KIND_ACCOUNT_PAGE:
            // No language goes into this address, so it can be built before UrlSetLanguage.
            StrPrintfA(buffer, chars, "%s/%s", s_siteBase[URL_SITE_ACCOUNT], urlData.data);
            break;
        case URL_KIND_NEWS:
        case URL_KIND_NEWS_EX:
            // The news format has no place for a page name, so a caller passing one is stopped
            // instead of having it dropped. Row 21 in language 2 ends in "?id=2&lang=fr".
            ASSERT_MSG(!pageName[0], "!pageName[0]");
            StrPrintfA(buffer, chars, "%s/news/default.php?id=%s&lang=%s", product, urlData.data,
                       LanguageAbbrev());
            break;
        case URL_KIND_FIXED:
            ASSERT_MSG(!pageName[0], "!pageName[0]");
            // The one kind that looks at the row's site; the other kinds name their site in the
            // code. Row 17 gives the help centre's base and "/hc".
            StrPrintfA(buffer, chars, "%s%s", s_siteBase[urlData.site], urlData.data);
            break;
        case URL_KIND_HELP_ARTICLE:
            ASSERT_MSG(!pageName[0], "!pageName[0]");
            // English is "en-us" in these paths, not the "en" of the table; the other languages
            // use their table entry. Row 9 in language 3 ends in "/hc/de/new-player-faq".
            StrPrintfA(buffer, chars, "%s/hc/%s/%s", s_siteBase[URL_SITE_HELP],
                       s_language == 0 ? "en-us" : LanguageAbbrev(), urlData.data);
            break;
        case URL_KIND_WIKI:
            // The caller's page wins over the row's, and "Main_Page" is the last resort. With an
            // empty pageName, row 3 gives "List_of_fansites" and row 20 gives "Main_Page".
            StrPrintfA(buffer, chars, "%s/wiki/%s", s_siteBase[URL_SITE_WIKI],
                       pageName[0]       ? pageName
                       : urlData.data[0] ? urlData.data
                                         : "Main_Page");
            break;
        case URL_KIND_PASSWORD_HELP:
            StrPrintfA(buffer, chars, "%s%s", s_siteBase[URL_SITE_PUBLISHER_HELP],
                       PasswordHelpPath());
            break;
            DEFAULT_FATAL(urlData.type);
    }
}

// The query travels as the page name of the wiki row. Searching for "red fox" gives the wiki base
// and "/wiki/?search=red+fox".
void UrlGetSearch(const char16_t* searchText, unsigned chars, char* buffer)
{
    ASSERT(searchText);
    ASSERT_MSG(searchText[0], "searchText[0]");
    char* utf8 = DupUtf8(searchText);
    // Sized for the worst case, so UrlEncode does not have to cut the text.
    unsigned encodedBytes = UrlEncodedSize(utf8);
    char* encoded = static_cast<char*>(MEM_ALLOC(encodedBytes));
    UrlEncode(encoded, utf8, encodedBytes);
    char page[256];
    StrPrintfA(page, sizeof(page), "?search=%s", encoded);
    // Both blocks can go before UrlGet, since page already holds the finished query.
    MEM_FREE(encoded);
    MEM_FREE(utf8);
    UrlGet(URL_ID_WIKI, page, chars, buffer);
}

void UrlEncode(char* buffer, const char* text, unsigned chars)
{
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars);
    char* out = buffer;
    // With chars 1 this equals buffer, so nothing but the terminator is written.
    char* const last = buffer + chars - 1; // room for the terminator
    // Bytes are read unsigned so that those of 0x80 and above, as in UTF-8 text, shift and compare
    // as positive values.
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        uint8_t ch = *p;
        bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                     (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ';
        if (plain) {
            if (out + 1 > last)
                break;
            *out++ = ch == ' ' ? '+' : char(ch);
        } else {
            // The three characters are written together or not at all, so no half escape is left
            // at the end. With chars 4, last is buffer + 3 and one escape just fits. Byte 0xC3
            // becomes "%C3", high half first.
            if (out + 3 > last)
                break;
            *out++ = '%';
            *out++ = StrHexDigit(ch >> 4);
            *out++ = StrHexDigit(ch);
        }
    }
    *out = 0;
}

unsigned UrlEncodedSize(const char* text)
{
    ASSERT(text);
    // Counts every byte as a three-character escape, plus the terminator: a text of 5 bytes needs
    // 16.
    return 3 * StrLenA(text) + 1;
}

bool UrlOpenById(unsigned urlId)
{
    // Large enough for every row: a base has at most 127 characters and the longest addition, row
    // 39 in English, has 45, which makes 172 and the terminator.
    char url[256];
    UrlGet(urlId, "", arrsize(url), url);
    return UrlOpenA(url);
}

bool UrlOpenA(const char* url)
{
    ASSERT(url);
    ASSERT_MSG(url[0], "url[0]");
    return OsOpenWebAddress(url);
}

bool UrlOpen(const char16_t* url)
{
    ASSERT(url);
    ASSERT_MSG(url[0], "url[0]");
    // OsOpenWebAddress takes narrow text, so it gets a UTF-8 copy. The result is kept in a
    // variable so that the copy can be freed before returning.
    char* narrow = DupUtf8(url);
    bool result = OsOpenWebAddress(narrow);
    MEM_FREE(narrow);
    return result;
}

// "Auth", number 3, sub-number 1 and no flags give "Auth3.game.example" with the default domain 0.
// Sub-number 2 with DNS_NAME_FQDN gives "Auth3.2.game.example.".
void DnsNameBuild(unsigned dnsBase, const char16_t* baseName, unsigned number, int subNumber,
                  unsigned chars, char16_t* buffer, unsigned flags)
{
    ASSERT_MSG(dnsBase < arrsize(s_dnsBaseNames), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(baseName);
    ASSERT(buffer);
    ASSERT(chars);
    // Room for a dot, two digits and the terminator. It starts empty, so a part that is left out
    // prints as nothing.
    char16_t sub[4] = {};
    if (subNumber != 1 || (flags & DNS_NAME_SUBNUMBER))
        StrPrintf(sub, arrsize(sub), u".%d", subNumber);
    // The domain is stored as char while the format is char16_t, hence "%S" for it and "%s" for
    // the wide pieces.
    StrPrintf(buffer, chars, u"%s%u%s.%S%s", baseName, number, sub, s_dnsBaseNames[dnsBase],
              (flags & DNS_NAME_FQDN) ? u"." : u"");
}

bool DnsSetDomain(unsigned dnsBase, const char* domain)
{
    ASSERT_MSG(dnsBase < arrsize(s_dnsBaseNames), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(domain);
    unsigned length = StrLenA(domain);
    // An empty text is ruled out here because the loop below would find nothing wrong with it.
    bool valid = length && length < URL_SETTING_CHARS;
    // Stops at the first character that is not allowed. "game.example:80" fails at the ":", so a
    // port or a path cannot slip into a host name.
    for (const char* p = domain; valid && *p; ++p) {
        char ch = *p;
        valid = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                ch == '-' || ch == '.';
    }
    if (!valid) {
        LOG_AT(2, "Dns: Refusing server domain \"%s\"", domain);
        return false;
    }
    StrCopyA(s_dnsBaseNames[dnsBase], domain, URL_SETTING_CHARS);
    return true;
}

const char* DnsGetDomain(unsigned dnsBase)
{
    ASSERT_MSG(dnsBase < arrsize(s_dnsBaseNames), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    // Points into the settings table, so the text changes with the next DnsSetDomain for this
    // entry.
    return s_dnsBaseNames[dnsBase];
}
