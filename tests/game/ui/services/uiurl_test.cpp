// The small UI services: web pages reach the root's listener only as http
// or https addresses, URL ids become their addresses, the anchor sides of a
// placed window, the account unlock types and the lower-bound search.
#include "game/ui/uiurl.h"

#include "base/services/url.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>
#include <vector>

namespace {

// Each entry is the URL id, a space and the address, in the order of arrival.
std::vector<std::string> s_urlOpened;

// Stands in for the root frame's browser connection.
int32_t UiUrlTestOpenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The message is recorded and goes no further; the rest is handled by the fixture's usual
    // parent procedure.
    if (hdr->msgId == UI_MSG_OPEN_URL) {
        const auto* rec = static_cast<const UiOpenUrlRec*>(msg);
        s_urlOpened.push_back(std::to_string(rec->urlId) + " " + rec->url);
        return 0;
    }
    return CtlTest::ParentProc(hdr, msg, out);
}

unsigned UiUrlTestFeatureCount(unsigned feature)
{
    // Only features 44 and 2 have counts, 2 and 3, which makes the sum of 5 checked for unlock
    // type 3.
    return feature == 44 ? 2 : feature == 2 ? 3 : 0;
}

class UiUrlTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_urlOpened.clear();
        // Set for each test so that an address looked up by id does not depend on a language
        // chosen earlier.
        UrlSetLanguage(0);
        m_opener = Make(0, UiUrlTestOpenerProc, 0, 0, 0, 10, 10);
        // Registration needs the frame's id, so it follows the creation of the frame.
        FrameRegisterMessage(m_opener, UI_MSG_OPEN_URL);
    }
    uint32_t m_opener = 0;
};

} // namespace

TEST_F(UiUrlTest, OnlyWebAddressesReachTheBrowser)
{
    UiOpenUrl("https://wiki.example.com/wiki/Main_Page");
    UiOpenUrl("http://www.example.com/");
    UiOpenUrlW(u"https://www.example.com/\u00e9");
    // Besides other schemes, the list has an https prefix with no host, one with a single slash
    // and an address with a line break in it.
    for (const char* refused :
         {"", "file:///etc/passwd", "javascript:alert(1)", "tallowin://x", "https://", "HTTPS:/x",
          "https://a.example\n--x", "ftp://example.com/"})
        UiOpenUrl(refused);
    UiOpenUrl(nullptr);
    UiOpenUrlW(u"");
    UiOpenUrlW(u"file:///tmp/x");
    EXPECT_EQ(s_urlOpened, (std::vector<std::string>{"0 https://wiki.example.com/wiki/Main_Page",
                                                     "0 http://www.example.com/",
                                                     "0 https://www.example.com/\xc3\xa9"}));
    EXPECT_TRUE(UiUrlIsWiki("https://wiki.example.com/wiki/Main_Page"));
    EXPECT_FALSE(UiUrlIsWiki("https://www.example.com/"));
}

TEST_F(UiUrlTest, UrlIdsOpenTheirAddresses)
{
    char news[256];
    // The expected address comes from the same lookup, so the test holds no copy of it; the
    // leading 8 below is the id.
    UrlGet(UI_URL_NEWS, "", sizeof(news), news);
    UiOpenUrlById(UI_URL_NEWS);
    EXPECT_EQ(s_urlOpened, (std::vector<std::string>{"8 " + std::string(news)}));
    // A death test runs its statement in a child process, so these failing asserts leave this
    // process and its list alone.
    EXPECT_DEATH(UiOpenUrlById(URL_ID_NONE), "urlId != URL_ID_NONE");
    EXPECT_DEATH(UiOpenUrlById(URL_ID_COUNT), "urlId < URL_IDS");
}

TEST_F(UiUrlTest, AnchorSides)
{
    struct Case
    {
        FramePoint pos, size;
        bool noCentring;
        uint32_t flags;
    };
    const FrameRect parent{0, 0, 1000, 800};
    // The smaller gap picks the side. At {420, 580} the side gaps are 420 and 380, near enough to
    // centred to give no side, while 20 above against 580 below gives the top.
    const Case cases[] = {
        // Exactly centred: no side without forcing; left and bottom when forced.
        {{400, 300}, {200, 200}, false, 0},
        {{400, 300}, {200, 200}, true, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM},
        {{10, 20}, {200, 200}, false, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM},
        {{790, 590}, {200, 200}, false, FRAME_PLACE_RIGHT | FRAME_PLACE_TOP},
        {{420, 580}, {200, 200}, false, FRAME_PLACE_TOP},
        {{780, 310}, {200, 200}, false, FRAME_PLACE_RIGHT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiComputeAnchorFlags(c.pos, c.size, parent, c.noCentring), c.flags)
            << c.pos.x << "," << c.pos.y << " " << c.noCentring;
}

TEST_F(UiUrlTest, AccountUnlockTypes)
{
    UiSetAccountFeatureFunc(UiUrlTestFeatureCount);
    // Type 3 counts features 44 and 2 together.
    EXPECT_EQ(UiAccountFeatureIsUnlocked(3), 5u);
    EXPECT_EQ(UiAccountFeatureIsUnlocked(0), 0u);
    // Clearing the function keeps it from later tests and shows that without one the count is 0.
    UiSetAccountFeatureFunc(nullptr);
    EXPECT_EQ(UiAccountFeatureIsUnlocked(3), 0u);
    // Paired by index with the types below. Feature 7 belongs to no type and gets
    // ACCOUNT_UNLOCK_TYPES as the answer for none.
    const unsigned features[] = {2, 44, 3, 45, 4, 5, 36, 7};
    const unsigned types[] = {3, 3, 4, 4, 2, 0, 1, ACCOUNT_UNLOCK_TYPES};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(UiAccountUnlockTypeOfFeature(features[i]), types[i]) << features[i];
    // Type 3 covers two features, 2 and 44; this call answers with 2.
    EXPECT_EQ(UiAccountUnlockGetFeature(3), 2u);
    EXPECT_EQ(UiTerritoryNameTextId(-2), 2575u);
    EXPECT_EQ(UiTerritoryNameTextId(6), 2577u);
    EXPECT_EQ(UiTerritoryNameTextId(7), 100298u);
}

TEST_F(UiUrlTest, LowerBound)
{
    const uint32_t sorted[] = {2, 4, 4, 9};
    struct Case
    {
        uint32_t value;
        unsigned index;
        bool found;
    };
    // The index is that of the first element not below the value: 4 gives 1, the first of its
    // duplicates, 5 gives 3, and 10 gives 4, one past the end.
    const Case cases[] = {{1, 0, false}, {2, 0, true}, {4, 1, true},
                          {5, 3, false}, {9, 3, true}, {10, 4, false}};
    for (const Case& c : cases) {
        // No case expects 99, so an index left unwritten is noticed.
        unsigned index = 99;
        const uint32_t* found = ArrayU32LowerBound(sorted, 4, c.value, &index);
        EXPECT_EQ(index, c.index) << c.value;
        EXPECT_EQ(found != nullptr, c.found) << c.value;
        if (found) {
            EXPECT_EQ(*found, c.value);
        }
    }
    unsigned index = 99;
    // With a count of 0 the elements must not be looked at, and the index is still written.
    EXPECT_EQ(ArrayU32LowerBound(sorted, 0, 3, &index), nullptr);
    EXPECT_EQ(index, 0u);
}
