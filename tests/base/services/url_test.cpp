/*
 * Tests how web addresses and server host names are built from configured sites and domains, how
 * text is percent-encoded, and how an address is handed to an external opener program. Sites,
 * domains, the language and the opener are settings that outlast a single call, so each test sets
 * the ones it depends on first. The opener tests replace the real program with a script that
 * writes its arguments to a file, which the test then waits for.
 */
#include "base/services/url.h"
#include "base/os/win32/osshell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// An empty page name selects the default page of the id.
std::string Get(unsigned id, const char* page = "")
{
    char buffer[256];
    UrlGet(id, page, sizeof(buffer), buffer);
    return buffer;
}

std::string Encode(const char* text, unsigned chars)
{
    // The caller's chars must not exceed these 64 bytes, since it is passed on as the size of the
    // buffer.
    char buffer[64];
    UrlEncode(buffer, text, chars);
    return buffer;
}

std::u16string Dns(unsigned base, const char16_t* name, unsigned number, int sub, unsigned flags)
{
    char16_t buffer[128];
    DnsNameBuild(base, name, number, sub, 128, buffer, flags);
    return buffer;
}

} // namespace

TEST(Url, PagesAreComposedPerLanguageFromTheSiteSettings)
{
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_PRODUCT, "https://product.test"));
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_HELP, "https://help.test"));
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_WIKI, "http://wiki.test"));
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_ACCOUNT, "https://account.test"));
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_STORE, "https://store.test"));
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_PUBLISHER_HELP, "https://support.test"));

    UrlSetLanguage(0);
    EXPECT_EQ(Get(4), "https://product.test/en");
    // The same language is spelled differently per site: language 0 is "en" on the product site
    // and "en-us" on the help site.
    EXPECT_EQ(Get(1), "https://help.test/hc/en-us/3d-init-failure");
    EXPECT_EQ(Get(20), "http://wiki.test/wiki/Main_Page");
    EXPECT_EQ(Get(3), "http://wiki.test/wiki/List_of_fansites");
    // A given page name takes the place of the default page, List_of_fansites.
    EXPECT_EQ(Get(3, "Some_Page"), "http://wiki.test/wiki/Some_Page");
    EXPECT_EQ(Get(11), "https://account.test/password-reset");
    EXPECT_EQ(Get(12), "https://account.test/modals/change-pw");
    EXPECT_EQ(Get(21), "https://product.test/news/default.php?id=2&lang=en");
    EXPECT_EQ(Get(51), "https://product.test/news/default.php?id=23&lang=en");
    EXPECT_EQ(Get(29), "https://store.test");
    // This site has no language part for English, while French adds "/fr" below.
    EXPECT_EQ(Get(18), "https://support.test/password");

    UrlSetLanguage(9);
    EXPECT_EQ(Get(4), "https://product.test/pl");
    UrlSetLanguage(2);
    EXPECT_EQ(Get(1), "https://help.test/hc/fr/3d-init-failure");
    EXPECT_EQ(Get(18), "https://support.test/fr/password");
    UrlSetLanguage(11); // out of range: English
    EXPECT_EQ(UrlGetLanguage(), 0);

    // Every id builds an http or https address.
    for (unsigned id = 1; id < URL_ID_COUNT; ++id)
        EXPECT_EQ(Get(id).rfind("http", 0), 0u) << id;

    char small[10];
    // The size counts the terminator, so 10 bytes hold the first nine characters.
    UrlGet(4, "", sizeof(small), small);
    EXPECT_EQ(std::string(small), "https://p");
}

TEST(Url, MisuseFailsItsChecks)
{
    UrlSetLanguage(0);
    EXPECT_DEATH(Get(0), "urlId != URL_ID_NONE");
    EXPECT_DEATH(Get(52), "urlId < arrsize");
    // The address of id 21 has no place for a page name, so giving one is an error, not something
    // to ignore.
    EXPECT_DEATH(Get(21, "page"), "!pageName\\[0\\]");
    EXPECT_DEATH(UrlOpenA(""), "url\\[0\\]");
}

TEST(Url, PagesThatNeedALanguageAssertBeforeOneIsSet)
{
    // A re-executed child runs only this test: no language was ever set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Get(4), "LANGUAGE_INVALID != language");
}

TEST(Url, SiteSettingsAcceptOnlyWebAddresses)
{
    std::string before = UrlGetSiteBase(URL_SITE_STORE);
    EXPECT_FALSE(UrlSetSiteBase(URL_SITE_STORE, "file:///etc"));
    EXPECT_FALSE(UrlSetSiteBase(URL_SITE_STORE, ""));
    // The pages bring their own leading slash, so a base that ends in one is refused.
    EXPECT_FALSE(UrlSetSiteBase(URL_SITE_STORE, "https://store.test/"));
    EXPECT_EQ(UrlGetSiteBase(URL_SITE_STORE), before);
}

TEST(Url, EncodeKeepsWordCharactersAndEscapesTheRestWhole)
{
    EXPECT_EQ(Encode("a b/c", 64), "a+b%2Fc");
    EXPECT_EQ(Encode("Az09_\xC3\xA9", 64), "Az09_%C3%A9");
    // Four bytes leave three for text: "ab" takes two and the escape needs three, so it is dropped
    // whole.
    EXPECT_EQ(Encode("ab/c", 4), "ab");    // "%2F" does not fit after "ab"
    EXPECT_EQ(Encode("ab/c", 6), "ab%2F"); // but "c" does not either
    EXPECT_EQ(Encode("abc", 1), "");
    // The worst case is three characters for each input byte plus the terminator: 3 * 3 + 1 = 10.
    EXPECT_EQ(UrlEncodedSize("abc"), 10u);
}

TEST(Url, SearchEncodesTheTextAsUtf8)
{
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_WIKI, "https://wiki.test"));
    char buffer[512];
    // The space becomes a plus sign, and the single UTF-16 unit 00E9 becomes two UTF-8 bytes, each
    // with its own escape.
    UrlGetSearch(u"fire ball\u00e9", sizeof(buffer), buffer);
    EXPECT_EQ(std::string(buffer), "https://wiki.test/wiki/?search=fire+ball%C3%A9");

    // The page is cut at 255 characters.
    std::u16string longText(200, u'/');
    UrlGetSearch(longText.c_str(), sizeof(buffer), buffer);
    EXPECT_EQ(std::string(buffer).size(), std::string("https://wiki.test/wiki/").size() + 255);
    EXPECT_DEATH(UrlGetSearch(u"", sizeof(buffer), buffer), "searchText\\[0\\]");
}

TEST(Dns, HostNamesFromBaseNameNumberSubNumberAndDomain)
{
    ASSERT_TRUE(DnsSetDomain(0, "servers.test"));
    ASSERT_TRUE(DnsSetDomain(1, "platform.test"));
    EXPECT_EQ(Dns(0, u"Auth", 1, 1, 0), u"Auth1.servers.test");
    EXPECT_EQ(Dns(0, u"Auth", 1, 1, DNS_NAME_FQDN), u"Auth1.servers.test.");
    // With base 0 a sub-number of 1 appears only when the flag asks for it; the sub-number 2 below
    // is written without the flag.
    EXPECT_EQ(Dns(0, u"Auth", 1, 1, DNS_NAME_SUBNUMBER), u"Auth1.1.servers.test");
    EXPECT_EQ(Dns(1, u"File", 12, 2, 0), u"File12.2.platform.test");
    EXPECT_EQ(Dns(0, u"File", 3, 123, 0), u"File3.12.servers.test"); // cut to a dot and two digits
    EXPECT_DEATH(Dns(2, u"Auth", 1, 1, 0), "dnsBase");

    EXPECT_FALSE(DnsSetDomain(0, ""));
    EXPECT_FALSE(DnsSetDomain(0, "bad domain"));
    EXPECT_FALSE(DnsSetDomain(0, "x;rm"));
    // The refused domains above must leave the earlier one in place.
    EXPECT_STREQ(DnsGetDomain(0), "servers.test");
}

namespace {

// A stand-in for the desktop's opener that records its arguments.
class RecordingOpener
{
  public:
    RecordingOpener()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/tl-url-XXXXXX";
        m_dir = mkdtemp(dir);
        m_script = m_dir + "/opener";
        m_record = m_dir + "/args";
        // The script writes one argument per line to a temporary file and then renames it. The
        // record thus appears complete, and Wait cannot read half of it.
        std::ofstream(m_script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                << m_record << ".tmp\nmv " << m_record << ".tmp " << m_record
                                << "\n";
        chmod(m_script.c_str(), 0700);
        OsSetWebOpenProgram(m_script.c_str());
    }
    ~RecordingOpener()
    {
        // The setting outlives this object, so it is put back before the script it names is
        // deleted.
        OsSetWebOpenProgram("xdg-open");
        std::remove(m_record.c_str());
        std::remove(m_script.c_str());
        // rmdir removes only an empty directory, so the files have to go first.
        rmdir(m_dir.c_str());
    }
    // The arguments of the last run, waiting up to 5 seconds for it.
    std::string Wait()
    {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(m_record);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                // Removing the record makes the next Wait wait for the next run instead of reading
                // this one again.
                std::remove(m_record.c_str());
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // No recorded argument list looks like this, so a timeout shows up as a failed comparison.
        return "<not run>";
    }

    std::string m_dir, m_script, m_record;
};

} // namespace

TEST(Url, OpenStartsTheOpenerWithTheAddressAsOneArgument)
{
    RecordingOpener opener;
    // Shell characters reach the opener untouched, as one argument.
    EXPECT_TRUE(UrlOpenA("https://a.test/x?q=1&r=$(id);`id` 'x'"));
    EXPECT_EQ(opener.Wait(), "https://a.test/x?q=1&r=$(id);`id` 'x'\n");
    // The scheme is matched without regard to case, and the address is passed on with its capitals
    // kept and its text as UTF-8.
    EXPECT_TRUE(UrlOpen(u"HTTP://b.test/\u00e9"));
    EXPECT_EQ(opener.Wait(), "HTTP://b.test/\xC3\xA9\n");

    UrlSetLanguage(0);
    ASSERT_TRUE(UrlSetSiteBase(URL_SITE_PRODUCT, "https://product.test"));
    EXPECT_TRUE(UrlOpenById(4));
    EXPECT_EQ(opener.Wait(), "https://product.test/en\n");
}

TEST(Url, OpenRefusesEverythingButWebAddresses)
{
    RecordingOpener opener;
    // Besides other schemes, the list has a text that would look like an option to the opener, a
    // bare path, a scheme that merely begins with "http", and a web address with a line break in
    // it.
    for (const char* url : {"file:///etc/passwd", "-help", "javascript:alert(1)", "/bin/sh",
                            "httpx://a", "https://a.test/\nb"})
        EXPECT_FALSE(UrlOpenA(url)) << url;
    EXPECT_FALSE(OsOpenWebAddress("ftp://a.test"));
    // The opener never ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // access returns 0 only if the record exists. The pause before it gives an opener started by
    // mistake time to write one.
    EXPECT_NE(access(opener.m_record.c_str(), F_OK), 0);

    OsSetWebOpenProgram("/nonexistent/opener");
    // A program that cannot be started is reported to the caller as a failure, even though the
    // address itself is acceptable.
    EXPECT_FALSE(UrlOpenA("https://a.test"));
}
