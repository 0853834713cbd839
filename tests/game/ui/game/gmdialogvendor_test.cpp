// The vendor window of the game view: the offers the character client makes
// of the server's NPC dialog events reach the window, and a window (the
// vendor's or the party's) that cannot be created leaves nothing behind.
#include "game/char/cli/charclitextint.h"
#include "game/party/partycliint.h"
#include "game/party/partyclireset.h"
#include "game/pref/pref.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/vendor/vendor.h"
#include "tests/game/char/charcliplay.h"
#include "tests/game/ui/game/gmmsgtest.h"

namespace {

// A vendor window that refuses every record it is opened with: it closes
// itself as soon as it is created.
int32_t GmDialogRefusingVendorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATED)
        FrameDestroy(hdr->frameId);
    return FrameCallBaseProc(hdr, msg, out);
}

// What a vendor window read of one offer while it was delivered.
struct CGmdialogvendorOffer
{
    uint32_t frame;
    VendorServiceOffer offer;
    std::vector<uint32_t> values;
    std::u16string text;
};

std::vector<CGmdialogvendorOffer>& GmdialogvendorOffers()
{
    static std::vector<CGmdialogvendorOffer> s_offers;
    return s_offers;
}

unsigned& GmdialogvendorCreated()
{
    static unsigned s_created;
    return s_created;
}

// A vendor window that reads each offer as its pages do: the kind's own
// fields, lists and text copied while the message is delivered.
int32_t GmdialogvendorReadingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE)
        ++GmdialogvendorCreated();
    if (hdr->msgId != VENDOR_MSG_OFFER || !msg)
        return FrameCallBaseProc(hdr, msg, out);
    const auto& o = *static_cast<const VendorServiceOffer*>(msg);
    CGmdialogvendorOffer read = {hdr->frameId, o, {}, {}};
    switch (o.service) {
        case CHAR_TRANSACTION_BUY:
        case CHAR_TRANSACTION_CRAFT:
            read.values.assign(o.goods.items, o.goods.items + o.goods.itemCount);
            break;
        case CHAR_TRANSACTION_COLLECT:
            read.values.assign(o.collect.rewards, o.collect.rewards + o.collect.rewardCount);
            read.text = o.collect.text;
            break;
        case CHAR_TRANSACTION_LEARN_SKILL:
            for (uint32_t i = 0; i < o.skills.skillCount; ++i)
                read.values.insert(read.values.end(), {o.skills.skills[i][0], o.skills.skills[i][1]});
            break;
        default:
            break;
    }
    GmdialogvendorOffers().push_back(read);
    return 1;
}

} // namespace

class GmDialogVendorTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        Create();
        UiScreenRegister(u"VendorProc", GmDialogRefusingVendorProc);
    }

    void TearDown() override
    {
        UiScreenRegister(u"VendorProc", nullptr);
        GmMsgTest::TearDown();
    }
};

TEST_F(GmDialogVendorTest, AVendorWindowThatFailsToOpenLeavesNothingBehind)
{
    VendorServiceOffer offer = {};
    offer.service = CHAR_TRANSACTION_BUY;
    offer.agent = AGENT;
    offer.newInteraction = 1;
    EXPECT_EQ(DialogShow(m_view, GM_DLG_VENDOR, 1, &offer), 0u);
    for (const uint32_t kind : {CHAR_TRANSACTION_BUY, CHAR_TRANSACTION_GUILD_REGISTER}) {
        offer.service = kind;
        GmViewOpenVendor(m_view, offer);
        Step();
        EXPECT_FALSE(Dialog(GM_DLG_VENDOR)) << kind;
    }
    EXPECT_GE(Logged("could not be created"), 1u);
}

// The party window opens through the screen table: one that refuses its
// creation is neither hidden, placed nor counted.
TEST_F(GmDialogVendorTest, APartyWindowThatFailsToOpenLeavesNothingBehind)
{
    UiScreenRegister(u"Party", GmDialogRefusingVendorProc);
    PartyCliOnDescribeStart(3);
    PartyCliOnPlayerAdd(3, PLAYER, 0);
    PartyCliOnDescribeEnd(3);
    PartyCliOnOwnParty(3, 1);
    PrefSetWindow(GM_DLG_PREF_PARTY, PrefWindow{0x2 | 0x4, 10, 20, 110, 220});
    GmViewOpenParty(m_view, true);
    Step();
    EXPECT_FALSE(FrameGetChild(m_view, CONTROL_PARTY_MAIN));
    EXPECT_EQ(Logged("Party could not be created"), 1u);
    UiScreenRegister(u"Party", PartyFrameProc);
    PartyCliReset();
}

// The own party's window, never moved by the player, opens at the upper
// left, its top 64 units below the view's; a place the player saved wins.
TEST_F(GmDialogVendorTest, ThePartyWindowOpensUpperLeftUntilThePlayerMovesIt)
{
    PartyCliOnDescribeStart(3);
    PartyCliOnPlayerAdd(3, PLAYER, 0);
    PartyCliOnDescribeEnd(3);
    PartyCliOnOwnParty(3, 1);
    PrefResetWindow(GM_DLG_PREF_PARTY);
    GmViewOpenParty(m_view, true);
    Step();
    uint32_t party = FrameGetChild(m_view, CONTROL_PARTY_MAIN);
    ASSERT_TRUE(party);
    FramePoint pos{}, size{}, viewSize{};
    FrameGetGeometry(party, &pos, &size, &viewSize, nullptr);
    EXPECT_EQ(pos.y + size.y, viewSize.y - 64);
    EXPECT_GT(size.y, 0);
    // Held by the view's left and top edges, 8 units from the left.
    FramePosition place{};
    FrameGetPosition(party, &place);
    EXPECT_EQ(place.flags, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
    EXPECT_EQ(place.left, 8);

    GmViewOpenParty(m_view, false);
    PrefSetWindow(GM_DLG_PREF_PARTY, PrefWindow{0x2 | 0x4, 10, 20, 110, 220});
    GmViewOpenParty(m_view, true);
    Step();
    party = FrameGetChild(m_view, CONTROL_PARTY_MAIN);
    ASSERT_TRUE(party);
    FrameGetPosition(party, &place);
    EXPECT_NE(place.flags, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
    GmViewOpenParty(m_view, false);
    PrefResetWindow(GM_DLG_PREF_PARTY);
    PartyCliReset();
}

// The server's NPC dialog events, through the character client's receive
// rows and its broadcast, reach the game view's vendor window as offers:
// the speaker as agent, a new interaction only after it was named (which
// replaces the window), each kind's fields readable by its page; the guild
// faction offer goes to its own window; an offer whose kind does not fit
// its message never reaches a window.
TEST_F(GmDialogVendorTest, TheServersOffersReachTheWindowAsItsPagesReadThem)
{
    UiScreenRegister(u"VendorProc", GmdialogvendorReadingProc);
    GmdialogvendorOffers().clear();
    GmdialogvendorCreated() = 0;
    CharCliReset();
    CharCliTextReset();
    CharCliPlay("send 0xc3 21\n"
                "send 0xc2 4 150\n"                      // customize, fee 150
                "send 0x83 070000000800000009000000\n"   // items 7, 8, 9
                "send 0xc9 1 1.5\n"                      // buy at 1.5
                "send 0x83 0500000006000000\n"           // collect item 5, reward 6
                "send 0xc4 2 \"Bring\"\n"
                "send 0xc7 5 3 1\n"                      // services 3, owned 1
                "send 0x83 2a000080\n"                   // skill 42, flag set
                "send 0xca 10\n"
                "send 0xcc 13 14 3 9\n"                  // trade sell: kind 14, stack 3
                "send 0xc2 1 5\n"                        // buy by 0xc2: dropped
                "send 0xc8 6 1\n"                        // faction 1: its own window
                "send 0xc3 21\n"
                "send 0xc2 0 0\n");                      // a new conversation
    Step();
    const auto& offers = GmdialogvendorOffers();
    ASSERT_EQ(offers.size(), 8u);
    for (const CGmdialogvendorOffer& o : offers)
        EXPECT_EQ(o.offer.agent, uint32_t(AGENT));
    EXPECT_EQ(offers[0].offer.service, CHAR_TRANSACTION_CUSTOMIZE);
    EXPECT_EQ(offers[0].offer.value, 150u);
    EXPECT_EQ(offers[0].offer.newInteraction, 1u);
    EXPECT_EQ(offers[1].offer.service, CHAR_TRANSACTION_BUY);
    EXPECT_EQ(offers[1].offer.newInteraction, 0u);
    EXPECT_EQ(offers[1].offer.goods.priceFactor, 1.5f);
    EXPECT_EQ(offers[1].values, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(offers[2].offer.collect.trophyItem, 5u);
    EXPECT_EQ(offers[2].values, std::vector<uint32_t>{6});
    EXPECT_EQ(offers[2].text, u"Bring");
    EXPECT_EQ(offers[3].offer.guild.offered, 3u);
    EXPECT_EQ(offers[3].offer.guild.owned, 1u);
    EXPECT_EQ(offers[4].values, (std::vector<uint32_t>{42, 1}));
    EXPECT_EQ(offers[5].offer.trader.traderKind, 14u);
    EXPECT_EQ(offers[5].offer.trader.option, 3u);
    EXPECT_EQ(offers[5].offer.trader.more, 0u);
    // One window took the first six offers; the faction offer opened the
    // other; the new conversation replaced the first.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(offers[i].frame, offers[0].frame) << i;
    EXPECT_EQ(offers[6].offer.service, CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
    EXPECT_EQ(offers[6].offer.faction.faction, 1u);
    EXPECT_NE(offers[6].frame, offers[0].frame);
    EXPECT_EQ(offers[7].offer.service, CHAR_TRANSACTION_ACCOUNT_NAME);
    EXPECT_EQ(offers[7].offer.newInteraction, 1u);
    EXPECT_EQ(GmdialogvendorCreated(), 3u);
    EXPECT_EQ(Dialog(GM_DLG_VENDOR), offers[7].frame);
    EXPECT_EQ(Logged("does not come by it"), 1u);
    CharCliReset();
    CharCliTextReset();
}
