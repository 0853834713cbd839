// Web pages the game opens in the player's browser, and the host names of
// the servers.
//
// Web addresses are composed per language from the base address of the site
// each page lives on. The base addresses of the sites and the two server
// domains are settings: start-up sets the real ones; the defaults are
// neutral placeholders under the reserved "example" names.
#pragma once

#include <cstdint>

// Languages of the web pages (UrlSetLanguage).
const int LANGUAGE_INVALID = -1;
const int URL_LANGUAGES = 11; // en kr fr de it es cht chs jpn pl ru

// URL ids: 1 to URL_ID_COUNT - 1; 0 names nothing.
const unsigned URL_ID_NONE = 0;
const unsigned URL_ID_COUNT = 52;
const unsigned URL_ID_PRODUCT_HOME = 4;
const unsigned URL_ID_WIKI = 20;

// The sites whose base addresses are settings. A base address has no
// closing "/".
enum UrlSite
{
    URL_SITE_PRODUCT,        // the product web site (home, news, account pages)
    URL_SITE_ACCOUNT,        // the maker's account site
    URL_SITE_HELP,           // the maker's help centre
    URL_SITE_WIKI,           // the product wiki
    URL_SITE_PUBLISHER,      // the publisher's account management and log-in
    URL_SITE_PUBLISHER_HELP, // the publisher's support site (password help)
    URL_SITE_STORE,          // the store
    URL_SITE_SECOND_PRODUCT, // the maker's second product site
    URL_SITES
};

// Characters a base address or a domain setting may hold, terminator included.
const unsigned URL_SETTING_CHARS = 128;

// Sets a site's base address; false (nothing changed, logged) unless it is
// an http:// or https:// address that fits.
bool UrlSetSiteBase(UrlSite site, const char* base);
const char* UrlGetSiteBase(UrlSite site);

// Sets the language of the pages; a number outside 0 to 10 selects 0
// (English).
void UrlSetLanguage(int language);
int UrlGetLanguage();

// The address of a page (pageName is used by the wiki pages only and must
// be empty for the news, fixed and help-centre pages), cut to the buffer.
void UrlGet(unsigned urlId, const char* pageName, unsigned chars, char* buffer);
// The wiki's search for a text (not empty).
void UrlGetSearch(const char16_t* searchText, unsigned chars, char* buffer);
// Letters, digits and "_" stay, a space becomes "+", every other byte "%XX"
// (upper-case hexadecimal). A piece that does not fit is not written; the
// text ends before it.
void UrlEncode(char* buffer, const char* text, unsigned chars);
// The buffer size UrlEncode may need for a text: 3 times its length plus 1.
unsigned UrlEncodedSize(const char* text);

// Opens an address in the user's browser. Only http:// and https://
// addresses are opened; anything else is refused and logged. True when the
// browser was started.
bool UrlOpenById(unsigned urlId);
bool UrlOpenA(const char* url);
bool UrlOpen(const char16_t* url);

// Server host names: "%s%u%s.%S%s" of the base name ("Auth" for log-in
// servers, "File" for file servers), the number, the sub-number part (".n",
// when the sub-number is not 1 or DNS_NAME_SUBNUMBER is set; at most a dot
// and two digits), the domain and a final "." with DNS_NAME_FQDN.
const unsigned DNS_NAME_FQDN = 0x1;
const unsigned DNS_NAME_SUBNUMBER = 0x2;
const unsigned DNS_DOMAINS = 2; // 0 the maker's server domain, 1 the publisher platform's

void DnsNameBuild(unsigned dnsBase, const char16_t* baseName, unsigned number, int subNumber,
                  unsigned chars, char16_t* buffer, unsigned flags);
// The domains are settings; false (nothing changed, logged) for a text that
// is empty, does not fit or holds characters other than letters, digits,
// "-" and ".".
bool DnsSetDomain(unsigned dnsBase, const char* domain);
const char* DnsGetDomain(unsigned dnsBase);
