// The guild registrar's pages in the game view's vendor window: the cape
// editors and the tabard page, the registration page, the guild services
// and the faction page, against the guild and character clients' state and
// the requests that go out on the game channel.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclitextint.h"
#include "game/comm/commcli.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/constcolor.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclinames.h"
#include "game/item/itemclireset.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/controls/uictlcolorpick.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/game/vendor/vnguildtabardedit.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tools/content/contentenglish.h"

#include <string>
#include <vector>

namespace {

const uint32_t VNGUILDTEST_GUILD = 5;

std::vector<std::u16string> s_vnGuildChat;

void VnGuildTestOnChat(uint32_t, const void* data)
{
    s_vnGuildChat.emplace_back(static_cast<const CommCliCodedTextRec*>(data)->codedText);
}

// A scripted random source: the values in turn, then the last again.
std::vector<uint32_t> s_vnGuildRand;
size_t s_vnGuildRandAt = 0;
uint32_t VnGuildTestRand()
{
    if (s_vnGuildRand.empty())
        return 0;
    const uint32_t v = s_vnGuildRand[std::min(s_vnGuildRandAt, s_vnGuildRand.size() - 1)];
    ++s_vnGuildRandAt;
    return v;
}

} // namespace

using Records = GmChanTest::Records;

class VnGuildTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        UiScreenRegister(u"VendorProc", VendorProc);
        Create();
        AddAgents();
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        GuildCliReset();
        *GuildCliGetContext() = GuildCliContext();
        s_vnGuildChat.clear();
        CommCliSetUiObserver(VnGuildTestOnChat);
        s_vnGuildRand.clear();
        s_vnGuildRandAt = 0;
        VnTabardSetRandom(VnGuildTestRand);
        SetGold(100000);
        Sent();
    }
    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        VnTabardSetRandom(nullptr);
        CommCliSetUiObserver(nullptr);
        GuildCliReset();
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        ItemCliReset();
        CharCliReset();
        CharCliTextReset();
        GmMsgTest::TearDown();
    }

    static void SetGold(uint32_t gold)
    {
        ItemCliAddGold(1, int32_t(gold) - int32_t(ItemCliGetGold()));
        const uint32_t rec[2] = {1, gold};
        FrameBroadcastMessage(ITEM_UI_MSG_GOLD, const_cast<uint32_t*>(rec), nullptr);
    }
    // The own guild with the player of the rank; a cape from status 20.
    static void Join(uint32_t rank, uint32_t status = GUILD_STATUS_CAPE)
    {
        GuildCliContext* context = GuildCliGetContext();
        GuildCliGuild& guild = context->guilds[VNGUILDTEST_GUILD];
        guild.id = VNGUILDTEST_GUILD;
        guild.name = u"Tallow Keepers";
        guild.tag = u"TK";
        guild.status = status;
        guild.cape = {0x12, 0x34, 0x56, 1, 1, 12, 3};
        context->playerGuildId = VNGUILDTEST_GUILD;
        context->playerRank = rank;
        context->loaded = 1;
        GuildCliOwnGuildRec rec = {};
        FrameBroadcastMessage(GUILD_UI_MSG_OWN_GUILD, &rec, nullptr);
    }
    static void Leave()
    {
        GuildCliGetContext()->playerGuildId = 0;
        FrameBroadcastMessage(GUILD_UI_MSG_OWN_GUILD_CLEARED, nullptr, nullptr);
    }
    static void SetRank(uint32_t rank)
    {
        GuildCliGetContext()->playerRank = rank;
        FrameBroadcastMessage(GUILD_UI_MSG_RANK, &rank, nullptr);
    }
    static void SetStat(unsigned stat, uint32_t value)
    {
        CharCliContextGet()->stat[stat].published = value;
        uint32_t index = stat;
        FrameBroadcastMessage(GM_MSG_STAT_CHANGED, &index, nullptr);
    }

    uint32_t Window(unsigned dialog = GM_DLG_VENDOR) { return Dialog(dialog); }
    uint32_t Page(unsigned dialog = GM_DLG_VENDOR)
    {
        const uint32_t window = Window(dialog);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    uint32_t Open(VendorServiceOffer offer, unsigned dialog = GM_DLG_VENDOR)
    {
        offer.agent = AGENT;
        offer.newInteraction = 1;
        GmViewOpenVendor(m_view, offer);
        return Page(dialog);
    }
    static VendorServiceOffer Offer(uint32_t kind, uint32_t value = 0)
    {
        VendorServiceOffer offer = {};
        offer.service = kind;
        offer.value = value;
        return offer;
    }
    static void Answer(uint32_t kind, uint32_t error = 0)
    {
        if (error) {
            VendorErrorUi ui = {0xc5, kind, error};
            FrameBroadcastMessage(VENDOR_UI_MSG_ERROR, &ui, nullptr);
        } else {
            VendorDoneUi ui = {0xcb, kind};
            FrameBroadcastMessage(VENDOR_UI_MSG_DONE, &ui, nullptr);
        }
    }
    static void Click(uint32_t parent, uint32_t button)
    {
        FrameNotifyParent(FrameGetChild(parent, button), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    static bool Enabled(uint32_t page, uint32_t child)
    {
        return FrameIsEnabled(FrameGetChild(page, child));
    }
    static uint32_t Mode(uint32_t page)
    {
        return FrameAsk<uint32_t>(page, VN_GUILD_MSG_GET_MODE, 99);
    }
    static GuildCliCape Design(uint32_t page)
    {
        return FrameAsk<GuildCliCape>(page, VN_GUILD_TABARD_MSG_GET_DESIGN);
    }
    // What an editor writes into a design of all ones.
    static GuildCliCape Written(uint32_t editor)
    {
        GuildCliCape design = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        FrameSendMessage(editor, VN_TABARD_MSG_WRITE, &design, nullptr);
        return design;
    }

    CharCliChar* m_controlled = nullptr;
};

// The editors on their own: the colours without a start design, the
// brightness of one colour, the pattern counters wrapping both ways, a
// random emblem that never repeats the current one.
TEST_F(VnGuildTest, TabardEditors)
{
    const uint32_t color = FrameCreate(0, 0, 1, VnGuildTabardColorProc, nullptr, nullptr);
    GuildCliCape d = Written(color);
    EXPECT_EQ(d.baseColour, 0x08u);
    EXPECT_EQ(d.secondColour, 0x08u);
    EXPECT_EQ(d.emblemColour, 0x08u);
    EXPECT_EQ(d.pattern, ~0u); // another editor's part is left alone
    // The background's brightness changes the background only.
    CtlBtnClick(FrameGetChild(color, VN_TABARD_COLOR_CHILD_BACKGROUND));
    FrameNotifyParent(FrameGetChild(color, VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                      CTLSLIDER_NOTIFY_CHANGED, 3, 0);
    FrameNotifyParent(FrameGetChild(color, VN_TABARD_COLOR_CHILD_PICK),
                      UI_CTL_COLOR_PICK_NOTIFY_SELECTED, 9, 0);
    d = Written(color);
    EXPECT_EQ(d.baseColour, ConstColorGuildPack({9, 3}));
    EXPECT_EQ(d.emblemColour, 0x08u);
    EXPECT_EQ(d.secondColour, 0x08u);
    // Back on the emblem colour the slider shows its own brightness.
    CtlBtnClick(FrameGetChild(color, VN_TABARD_COLOR_CHILD_EMBLEM));
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(color, VN_TABARD_COLOR_CHILD_BRIGHTNESS)), 8);
    FrameDestroy(color);

    const struct
    {
        VnTabardPatternPos from;
        int32_t step;
        bool large;
        VnTabardPatternPos to;
    } steps[] = {
        {{0, 0}, -1, false, {8, 31}}, {{8, 31}, 1, false, {0, 0}}, {{3, 31}, 1, false, {4, 0}},
        {{3, 5}, -1, false, {3, 4}},  {{0, 7}, -1, true, {8, 7}},  {{8, 7}, 1, true, {0, 7}},
    };
    for (const auto& s : steps) {
        const VnTabardPatternPos to = VnTabardPatternStep(s.from, s.step, s.large);
        EXPECT_EQ(to.pattern, s.to.pattern) << s.from.pattern << "/" << s.from.variant;
        EXPECT_EQ(to.variant, s.to.variant) << s.from.pattern << "/" << s.from.variant;
    }
    const uint32_t pattern = FrameCreate(0, 0, 2, VnGuildTabardPatternProc, nullptr, nullptr);
    Click(pattern, VN_TABARD_PATTERN_CHILD_LEFT);
    d = Written(pattern);
    EXPECT_EQ(d.pattern, 8u);
    EXPECT_EQ(d.layerImage, 31u);
    EXPECT_EQ(d.trim, 0u); // no guild, no cape flags
    FrameDestroy(pattern);

    const GuildCliCape start = {0, 0, 0, 0, 0, 40, 0};
    const uint32_t emblem =
        FrameCreate(0, 0, 3, VnGuildTabardEmblemProc, const_cast<GuildCliCape*>(&start), nullptr);
    EXPECT_EQ(Written(emblem).emblem, 40u);
    const uint32_t count = ConstEmblemCountUsable();
    // A draw of the current emblem takes the next one; the last wraps to 0.
    s_vnGuildRand = {40, count + 41, count - 1, 2 * count - 1};
    FrameSendMessage(emblem, VN_TABARD_MSG_RANDOM, nullptr, nullptr);
    EXPECT_EQ(Written(emblem).emblem, 41u);
    FrameSendMessage(emblem, VN_TABARD_MSG_RANDOM, nullptr, nullptr);
    EXPECT_EQ(Written(emblem).emblem, 42u);
    FrameSendMessage(emblem, VN_TABARD_MSG_RANDOM, nullptr, nullptr);
    EXPECT_EQ(Written(emblem).emblem, count - 1);
    FrameSendMessage(emblem, VN_TABARD_MSG_RANDOM, nullptr, nullptr);
    EXPECT_EQ(Written(emblem).emblem, 0u);
    FrameDestroy(emblem);
}

// The tabard page: the designer starts from the guild's cape, Accept waits
// for a changed design, rank 5 and the gold; zoom alternates the views;
// leaving and joining a guild switch the content; the purchase closes the
// window.
TEST_F(VnGuildTest, TabardPageFollowsGuildRankAndDesign)
{
    Join(4);
    const uint32_t page = Open(Offer(CHAR_TRANSACTION_GUILD_TABARD, 500));
    ASSERT_TRUE(page);
    EXPECT_EQ(Mode(page), uint32_t(VN_GUILD_MODE_DESIGNER));
    EXPECT_TRUE(VnTabardEqual(Design(page), *GuildCliGetCape(VNGUILDTEST_GUILD)));
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT)); // rank 4, same design
    SetRank(5);
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT)); // same design
    const uint32_t pattern = FrameGetChild(page, VN_GUILD_TABARD_PATTERN);
    Click(pattern, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE);
    EXPECT_EQ(Design(page).pattern, 2u);
    EXPECT_TRUE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    SetGold(499);
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    SetGold(500);
    SetRank(4);
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    SetRank(5);
    // Stepping back to the guild's design disables Accept again.
    Click(pattern, VN_TABARD_PATTERN_CHILD_LEFT_LARGE);
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));

    uint32_t view = 0;
    for (uint32_t expected :
         {VN_GUILD_TABARD_VIEW_CAPE, VN_GUILD_TABARD_VIEW_BODY, VN_GUILD_TABARD_VIEW_CAPE}) {
        Click(page, VN_GUILD_TABARD_BTN_ZOOM);
        view = FrameAsk<uint32_t>(page, VN_GUILD_TABARD_MSG_GET_VIEW, view);
        EXPECT_EQ(view, expected);
    }

    Leave();
    EXPECT_EQ(Mode(page), uint32_t(VN_GUILD_MODE_NO_GUILD));
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_TABARD_DOLL));
    Join(5, 0); // a guild without a cape: the design is random
    EXPECT_EQ(Mode(page), uint32_t(VN_GUILD_MODE_DESIGNER));
    EXPECT_TRUE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));

    Click(page, VN_GUILD_TABARD_BTN_ACCEPT);
    Click(page, VN_GUILD_TABARD_BTN_ACCEPT);
    // The fee and the seven words of the design the draws of 0 make.
    EXPECT_EQ(Sent(), (Records{Rec(0x36, 500, std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 0})}));
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    Answer(CHAR_TRANSACTION_GUILD_TABARD, 12);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_TABARD_ERROR));
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_TABARD_TXT_HELP)); // not replaced by the box
    EXPECT_TRUE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    Click(page, VN_GUILD_TABARD_BTN_ACCEPT);
    Sent();
    Answer(CHAR_TRANSACTION_GUILD_TABARD);
    Step();
    EXPECT_FALSE(Window());
}

// An answer to another kind of request leaves the page's own outstanding:
// no error box, no closing, Accept still waiting.
TEST_F(VnGuildTest, TabardPageWaitsForItsOwnAnswer)
{
    Join(5, 0);
    const uint32_t page = Open(Offer(CHAR_TRANSACTION_GUILD_TABARD, 500));
    ASSERT_TRUE(page);
    Click(page, VN_GUILD_TABARD_BTN_ACCEPT);
    ASSERT_EQ(Sent().size(), 1u);
    for (uint32_t error : {12u, 0u})
        Answer(CHAR_TRANSACTION_GUILD_REGISTER, error);
    Step();
    ASSERT_TRUE(Window());
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_TABARD_ERROR));
    EXPECT_FALSE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
    Answer(CHAR_TRANSACTION_GUILD_TABARD, 12);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_TABARD_ERROR));
    EXPECT_TRUE(Enabled(page, VN_GUILD_TABARD_BTN_ACCEPT));
}

// Registration: a player in a guild is told so; a reset guild state brings
// the form; the register button waits for a valid name and tag and the
// fee, and for the answer; joining a guild closes the window.
TEST_F(VnGuildTest, RegistrationSwitchesWithTheGuild)
{
    Join(1);
    const uint32_t page = Open(Offer(CHAR_TRANSACTION_GUILD_REGISTER, 100));
    ASSERT_TRUE(page);
    EXPECT_EQ(Mode(page), uint32_t(VN_GUILD_MODE_IN_GUILD));
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_REGISTER_TXT_IN_GUILD));
    Leave();
    EXPECT_EQ(Mode(page), uint32_t(VN_GUILD_MODE_FORM));
    EXPECT_FALSE(FrameGetChild(page, VN_GUILD_REGISTER_TXT_IN_GUILD));
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_BTN_REGISTER)); // nothing typed
    Click(page, VN_GUILD_REGISTER_BTN_REGISTER);
    EXPECT_TRUE(Sent().empty());
    const uint32_t form = CtlViewGetPage(FrameGetChild(page, VN_GUILD_REGISTER_FORM));
    auto type = [&](uint32_t entry, const char16_t* text) {
        const uint32_t edit = FrameGetChild(FrameGetChild(form, entry), NAME_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    type(VN_GUILD_NAME_FORM_NAME, u"Ember Guard");
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_BTN_REGISTER)); // no tag yet
    type(VN_GUILD_NAME_FORM_TAG, u"EG");
    EXPECT_TRUE(Enabled(page, VN_GUILD_REGISTER_BTN_REGISTER));
    SetGold(99);
    EXPECT_FALSE(Enabled(page, VN_GUILD_REGISTER_BTN_REGISTER));
    SetGold(100);
    Click(page, VN_GUILD_REGISTER_BTN_REGISTER);
    Click(page, VN_GUILD_REGISTER_BTN_REGISTER);
    // The fee with the name and tag as typed.
    EXPECT_EQ(Sent(), (Records{Rec(0x34, 100, u"Ember Guard", u"EG")}));
    Answer(CHAR_TRANSACTION_GUILD_REGISTER, 2);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_REGISTER_ERROR));
    EXPECT_TRUE(Enabled(page, VN_GUILD_REGISTER_BTN_REGISTER));
    Join(1);
    Step();
    EXPECT_FALSE(Window());
}

// Guild services: listed in increasing order without the bits from 15 up;
// the buy tooltip names the missing gold or the ownership; a purchase
// marks the service owned and writes one chat line.
TEST_F(VnGuildTest, ServicesListBuyAndOwn)
{
    uint32_t services[VN_GUILD_SERVICE_NONE];
    ASSERT_EQ(VnGuildServiceList((1u << 14) | (1u << 10) | (1u << 2) | 0xF8000u, services), 3u);
    EXPECT_EQ(services[0], 2u);
    EXPECT_EQ(services[1], 10u);
    EXPECT_EQ(services[2], 14u); // bit 15 and up dropped
    EXPECT_GE(Logged("past 14"), 1u);
    for (uint32_t s = 1; s < VN_GUILD_SERVICE_NONE; ++s)
        EXPECT_NE(ContentEnglishText(VnGuildServiceGetInfo(s).name), nullptr) << s;

    uint32_t price = 0;
    uint32_t second = 0;
    ConstGuildGetServicePrice(10, &price, &second);
    ASSERT_GE(price, 1000u);
    SetGold(price - 1000);
    VendorServiceOffer offer = Offer(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    offer.guild = {(1u << 10) | (1u << 2) | (1u << 20), 1u << 2};
    const uint32_t page = Open(offer);
    ASSERT_TRUE(page);
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, VN_GUILD_SERVICE_LIST));
    std::vector<uint32_t> codes;
    for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        codes.push_back(FrameGetCode(item));
    EXPECT_EQ(codes, (std::vector<uint32_t>{2, 10}));
    const uint32_t owned = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(owned, VN_GUILD_SERVICE_ENTRY_OWNED)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(owned, VN_GUILD_SERVICE_ENTRY_GOLD)));
    const uint32_t ten = CtlFrameListGetItemFrameId(list, 10);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(ten, VN_GUILD_SERVICE_ENTRY_OWNED)));

    auto tip = [&]() {
        const char16_t* coded = FrameAsk<const char16_t*>(page, VN_GUILD_SERVICE_MSG_GET_TIP);
        return coded ? std::u16string(coded) : std::u16string();
    };
    // The first service is selected at once: owned, so not for sale.
    const std::u16string ownedName = TextEncodeId(VnGuildServiceGetInfo(2).name);
    EXPECT_EQ(tip(), std::u16string(
                         TextEncode(984, TEXT_PARAM_CODED_1, ownedName.c_str(), TEXT_PARAM_END)));
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    CtlFrameListSelect(list, 10);
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    const std::u16string name = TextEncodeId(VnGuildServiceGetInfo(10).name);
    EXPECT_EQ(tip(),
              std::u16string(TextEncode(983, TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_CODED_2,
                                        ItemCliFormatGold(1000, false), TEXT_PARAM_END)));
    SetGold(price);
    EXPECT_TRUE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    EXPECT_EQ(tip(), u"");
    Click(page, VN_GUILD_SERVICE_BTN_BUY);
    Click(page, VN_GUILD_SERVICE_BTN_BUY);
    // The price, the service chosen and no items.
    EXPECT_EQ(Sent(), (Records{Rec(0x32, price, 10, List{})}));
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    Answer(CHAR_TRANSACTION_GUILD_ADD_SERVICE, 3);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_SERVICE_ERROR));
    EXPECT_TRUE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    EXPECT_TRUE(s_vnGuildChat.empty());
    Click(page, VN_GUILD_SERVICE_BTN_BUY);
    Answer(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    ASSERT_EQ(s_vnGuildChat.size(), 1u);
    EXPECT_EQ(s_vnGuildChat[0],
              std::u16string(TextEncode(1834, TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_END)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(ten, VN_GUILD_SERVICE_ENTRY_OWNED)));
    const uint32_t info = FrameGetChild(page, VN_GUILD_SERVICE_INFO);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(info, VN_GUILD_SERVICE_ENTRY_OWNED)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(info, VN_GUILD_SERVICE_ENTRY_GOLD)));
    EXPECT_FALSE(Enabled(page, VN_GUILD_SERVICE_BTN_BUY));
    EXPECT_EQ(tip(),
              std::u16string(TextEncode(984, TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_END)));
    Answer(CHAR_TRANSACTION_GUILD_ADD_SERVICE); // nothing outstanding
    EXPECT_EQ(s_vnGuildChat.size(), 1u);
}

TEST(VnGuildFactionTexts, DescriptionByPointsLeaningAndAlliance)
{
    const struct
    {
        VnGuildFactionState state;
        uint32_t text;
        bool eligible;
    } cases[] = {
        {{0, 4, true, 0, 4999}, 1016, true},   {{0, 4, true, 0, 5000}, 1011, true},
        {{0, 4, true, 0, 2499}, 1014, true},   {{0, 0, true, 0, 2500}, 1016, true},
        {{0, 1, true, 0, 9000}, 1013, false},  {{0, 4, true, 1, 9000}, 1015, false},
        {{1, 4, true, 0, 9000}, 31193, false}, {{1, 1, true, 1, 5000}, 31190, true},
        {{0, 4, false, 4, 9000}, 1017, false}, {{1, 0, false, 4, 0}, 31191, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VnGuildFactionDescription(c.state), c.text) << c.text;
        EXPECT_EQ(VnGuildFactionEligible(c.state), c.eligible) << c.text;
    }
}

// The faction page: the panel and the contribute button appear at 5,000
// points; the name must be typed in its own letter case; a faction other
// than 0 or 1 shows only Exit.
TEST_F(VnGuildTest, FactionPageAsksForTheExactName)
{
    CharCliContext* context = CharCliContextGet();
    context->localPlayerId = PLAYER;
    // The test world's decoder hands texts on as they are.
    context->controlledName = u"  Ann Bell (Guest)";
    Join(1);
    GuildCliGetContext()->guilds[VNGUILDTEST_GUILD].faction = 0;
    GuildCliAllianceSetOwn(VNGUILDTEST_GUILD, GuildCliKey{});
    SetStat(1, 4999);
    VendorServiceOffer offer = Offer(CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
    offer.faction.faction = 0;
    const uint32_t page = Open(offer, GM_DLG_VENDOR_NPC);
    ASSERT_TRUE(page);
    Step();
    const uint32_t panel = FrameGetChild(page, VN_GUILD_FACTION_CONFIRM);
    const uint32_t button = FrameGetChild(page, VN_GUILD_FACTION_BTN_CONTRIBUTE);
    EXPECT_FALSE(FrameIsShown(panel));
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_GUILD_FACTION_TXT_REQUIREMENT)));
    SetStat(1, 5000);
    EXPECT_TRUE(FrameIsShown(panel));
    EXPECT_TRUE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button));

    const uint32_t edit = FrameGetChild(panel, VN_FACTION_CONFIRM_EDIT);
    auto type = [&](const char16_t* text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    type(u"ann bell");
    EXPECT_FALSE(FrameIsEnabled(button));
    type(u"Ann Bell");
    EXPECT_TRUE(FrameIsEnabled(button));
    CtlBtnClick(button);
    CtlBtnClick(button);
    // Faction 0, no selection, the 5000 points contributed.
    EXPECT_EQ(Sent(), (Records{Rec(0x33, 0, 0, 5000)}));
    EXPECT_FALSE(FrameIsEnabled(button));
    Answer(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 7);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_FACTION_ERROR));
    EXPECT_TRUE(FrameIsEnabled(button));
    // Leaning to the other side hides the requirement and the panel.
    SetStat(3, 6000);
    EXPECT_FALSE(FrameIsShown(panel));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_GUILD_FACTION_TXT_REQUIREMENT)));

    offer.faction.faction = 2;
    const uint32_t odd = Open(offer, GM_DLG_VENDOR_NPC);
    ASSERT_TRUE(odd);
    EXPECT_TRUE(FrameGetChild(odd, VN_GUILD_FACTION_BTN_EXIT));
    EXPECT_FALSE(FrameGetChild(odd, VN_GUILD_FACTION_TXT_DESC));
    EXPECT_FALSE(FrameGetChild(odd, VN_GUILD_FACTION_BTN_CONTRIBUTE));
    EXPECT_GE(Logged("only Exit"), 1u);
}
