// The party window in the game view's test world, the party client fed
// through its receive stubs: the shared utilities, the window's title, size
// and tint, the roster's counters and selection, hero slots, the party
// buttons, the enter button, the invite box, the join panel and the refusal
// prompt, and the malformed messages that are logged and dropped.
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/party/partycli.h"
#include "game/party/partyclireset.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/game/gmmsgtest.h"
#include "tests/support/realm/realmrows.h"
#include "game/const/programmer/constkey.h"
#include "game/ui/uitext.h"
#include "tools/content/contentenglish.h"

#include <string>
#include <vector>

namespace {

// The party 5 of players 7 (the local player, leader) and 8.
const char* const PARTYTEST_OWN =
    "send 0x1d1 5\n"
    "send 0x1ca 5 7 2\n"
    "send 0x1ca 5 8 0\n"
    "send 0x1be 5 301 \"Merc\" 1 2\n"
    "send 0x1d2 5\n"
    "send 0x1b1 5 1\n";

// The part of a child's notification that the tests look at, copied out because the record is only
// at hand while the proc runs.
struct PartyTestNotified
{
    uint32_t childCode, notifyId;
    uintptr_t param;
};
// The one list that the parent proc fills and the tests read. SetUp clears it, and a test clears
// it again before a step whose notifications it wants to see alone.
std::vector<PartyTestNotified>& PartyTestNotes()
{
    static std::vector<PartyTestNotified> s_notes;
    return s_notes;
}

// Stands where the party window's owner would be, and records what its children report. A
// notification ends here with 0 and is not passed on.
int32_t PartyTestParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        PartyTestNotes().push_back({rec->childCode, rec->notifyId, rec->param});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The last caption given to a button.
std::u16string s_partyTestCaption;
// Laid over a button with FrameSubclass, it notes the caption and then hands the message on, so
// the button still takes its text as usual.
int32_t PartyTestCaptionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == CTLBTN_MSG_SET_CODED)
        s_partyTestCaption = UiTestCoded(static_cast<const char16_t*>(msg));
    return FrameCallBaseProc(hdr, msg, out);
}

// The time the party code sees, in milliseconds. It moves only when a test writes it, and SetUp
// does not reset it, so a test that depends on time must set it first.
uint32_t s_partyTestNow;
uint32_t PartyTestClock()
{
    return s_partyTestNow;
}

// Gives each test an empty party client, a clock under its control and a parent frame of 400 by
// 600 that hears notifications. Tests feed the client with Play, build the window or a single part
// of it below m_parent, and then read frames, the log and the requests sent.
class PartyWindowTest : public GmMsgTest
{
  protected:
    using Records = GmChanTest::Records;
    void SetUp() override
    {
        GmMsgTest::SetUp();
        PartyCliReset();
        PartyTestNotes().clear();
        PartySetClock(PartyTestClock);
        m_parent = FrameCreate(0, 0, 902, PartyTestParentProc, nullptr, u"PartyParent");
        FrameSetRect(m_parent, FramePoint{0, 0}, FramePoint{400, 600});
    }
    // The order matters: the parent goes first and takes the party frames with it, so that no
    // frame is left to react when the clients behind it are reset.
    void TearDown() override
    {
        FrameDestroy(m_parent);
        Step();
        PartySetClock(nullptr);
        PartyCliReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }

    // Runs the lines as if the server had sent them: an id and then its fields. Both receive
    // tables are given, because the tests mix party messages with character messages such as the
    // pet summaries.
    static void Play(const std::string& lines)
    {
        RealmRowsPlay(lines, {{PARTY_RECV_ROWS, PARTY_RECV_ROW_COUNT},
                              {CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT}});
    }

    // An outpost (or game map) whose row allows the party, the given
    // formation and at least the sizes the tests fill.
    static void EnterMap(uint32_t kind, bool formation = true)
    {
        // Besides the formation flag, the row must not be of a sort with rules of its own: types 4
        // and 15 have their own enter captions, and 0x100 without 0x80000 would ask before
        // entering with a small party. The type is checked against 16 before it is used as a shift
        // count.
        const uint32_t mapId = FindMap([formation](const ConstMissionClientData& row) {
            return ((row.flags & PT_UTIL_MAP_FLAG_NO_FORMATION) == 0) == formation &&
                   !(row.flags & (PT_UTIL_MAP_FLAG_NO_PARTY | 0x100000)) &&
                   (row.flags & 0x80100) != 0x100 && row.mapType < 16 &&
                   (PT_UTIL_PARTY_MAP_TYPES & (1u << row.mapType)) && row.mapType != 4 &&
                   row.mapType != 15 && row.values[1] >= 6 && row.values[2] >= 4;
        });
        // A failed ASSERT leaves this helper but not the test that called it; the mission context
        // then keeps its old map.
        ASSERT_LT(mapId, MISSIONS);
        MissionCliContext* mission = MissionCliGetContext();
        mission->map = kind;
        mission->mapId = mapId;
    }

    uint32_t OpenWindow()
    {
        return FrameCreate(m_parent, FRAME_STYLE_POPUP_ROOT, CONTROL_PARTY_MAIN, PartyFrameProc,
                           nullptr, u"Party");
    }
    // The roster is given the address of a party id, so the id has to outlive this call and is
    // static. Its value 0 stands for the own party, as in PtUtilGetPartySize(0).
    uint32_t MakeRoster(uint32_t styles = 0)
    {
        static uint32_t s_party;
        s_party = 0;
        return FrameCreate(m_parent, styles, 3, PartyRosterProc, &s_party, u"Roster");
    }
    static PtSelection Selection(uint32_t roster)
    {
        return FrameAsk<PtSelection>(roster, PT_ROSTER_MSG_GET_SELECTION);
    }
    // Items are found by their code: the player's number, the henchman's agent or the inviting
    // party, depending on the list. A code that is not listed gives 0, which the tests use to see
    // that an entry has gone.
    static uint32_t Item(uint32_t roster, uint32_t list, uint32_t code)
    {
        return CtlFrameListGetItemFrameId(FrameGetChild(roster, list), code);
    }
    static std::u16string Title(uint32_t frame)
    {
        return UiTestCoded(PartyFrameTitleText(frame));
    }

    uint32_t m_parent = 0;
};

} // namespace

TEST(PartyUtil, KeysCategoriesAndMessages)
{
    uint32_t key = 1, player = 0, hero = 0;
    EXPECT_TRUE(PtUtilMakeHeroKey(7, 300, &key));
    // The player takes the upper 16 bits and the hero the lower: 7 becomes 0x70000, 300 is 0x12C,
    // and together they are 0x7012C.
    EXPECT_EQ(key, 0x7012Cu);
    PtUtilSplitHeroKey(key, &player, &hero);
    EXPECT_EQ(player, 7u);
    EXPECT_EQ(hero, 300u);
    PtUtilSplitHeroKey(key, nullptr, &hero); // either half may be skipped
    // Ids that do not fit a half are refused, never truncated.
    EXPECT_FALSE(PtUtilMakeHeroKey(0xFFFF, 1, &key));
    // A refusal also clears the output, so the earlier key cannot be used by mistake. The player
    // 0xFFFF is refused although it would fit in 16 bits; the hero 0x10000 is one too large.
    EXPECT_EQ(key, 0u);
    EXPECT_FALSE(PtUtilMakeHeroKey(1, 0x10000, &key));

    // The categories are shown in another order than they are numbered, and the two functions must
    // stay each other's inverse: position 3 shows category 4, and category 4 is found at position
    // 3.
    const uint32_t order[] = {1, 2, 0, 4, 3};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(PtUtilGetSearchCategory(i), order[i]);
        EXPECT_EQ(PtUtilFindSearchCategory(order[i]), int(i));
    }
    EXPECT_EQ(PtUtilGetSearchCategory(5), PT_UTIL_SEARCH_CATEGORY_END);
    EXPECT_EQ(PtUtilFindSearchCategory(5), -1);
    // There are six texts for five positions: category 5 has a text, yet the search above answers
    // -1 for it.
    const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833, 100298};
    for (uint32_t c = 0; c < 6; ++c)
        EXPECT_EQ(PtUtilGetCategoryTextId(c), texts[c]);

    // Walks the range id by id, starting one before the first member and ending one after the
    // last, so that the gaps between members are checked too.
    for (uint32_t id = 0x10000118; id <= 0x10000131; ++id) {
        const bool member = id == 0x10000119 || id == 0x1000011A || id == 0x1000011B ||
                            id == 0x1000011C || id == 0x1000011D || id == 0x10000121 ||
                            id == 0x10000126 || id == 0x10000130;
        EXPECT_EQ(PtUtilIsPartyMessage(id), member) << std::hex << id;
    }
    // The map types that have a party.
    uint32_t mask = 0;
    // Builds the mask from the listed types, one bit each, so that a type added to the constant or
    // lost from it fails here.
    for (uint32_t type : {0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 15})
        mask |= 1u << type;
    EXPECT_EQ(mask, PT_UTIL_PARTY_MAP_TYPES);
    EXPECT_EQ(PartyTintOf(0), 0u);
    EXPECT_EQ(PartyTintOf(3) >> 24, PARTY_TINT_ALPHA);
}

TEST_F(PartyWindowTest, TitleSizeAndTint)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    const uint32_t window = OpenWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(FrameGetChild(window, PARTY_CHILD_FORMATION));
    // Players, heroes and henchmen against the map's limit.
    EXPECT_EQ(PtUtilGetPartySize(0), 3u);
    EXPECT_EQ(Title(window), std::u16string(TextEncode(52068, TEXT_PARAM_NUMBER_1, 3,
                                                       TEXT_PARAM_NUMBER_2,
                                                       PtUtilGetMapPartyLimit(), TEXT_PARAM_END)));
    uint32_t minWidth = 0, minHeight = 0;
    FrameGetMinSize(window, &minWidth, &minHeight);
    EXPECT_EQ(minWidth, 200u);
    const uint32_t formation = FrameGetChild(window, PARTY_CHILD_FORMATION);
    const float scroll = FrameAsk<float>(formation, PT_FORM_MSG_INVITE_HEIGHT);
    // The invite area can scroll, so its height does not count in full towards the minimum: it is
    // taken off the formation's measured height and a fixed 100 is put in its place.
    EXPECT_EQ(minHeight, uint32_t(std::lround(FrameMeasureUnbounded(formation).y - scroll + 100)));

    // A henchman of another party resizes but never retitles; one of ours
    // does.
    const std::u16string before = Title(window);
    // Builds party 9 from start to end: opened, given player 20 and henchman 310, and closed. The
    // own party still has three members, so the title must stay as it was.
    Play("send 0x1d1 9\nsend 0x1ca 9 20 0\nsend 0x1be 9 310 \"Far\" 1 2\nsend 0x1d2 9\n");
    EXPECT_EQ(Title(window), before);
    Play("send 0x1be 5 302 \"Merc\" 1 2\n");
    EXPECT_NE(Title(window), before);
    FrameDestroy(window);

    // An outpost without formation (where the table has one): the fixed
    // narrow window, plain title.
    const uint32_t narrowMap = FindMap([](const ConstMissionClientData& row) {
        return (row.flags & PT_UTIL_MAP_FLAG_NO_FORMATION) != 0;
    });
    // The table may have no such map; FindMap then gives MISSIONS and this part is skipped.
    if (narrowMap < MISSIONS) {
        MissionCliGetContext()->mapId = narrowMap;
        const uint32_t narrow = OpenWindow();
        FrameGetMinSize(narrow, &minWidth, &minHeight);
        EXPECT_EQ(minWidth, 150u);
        EXPECT_EQ(Title(narrow), UiTestCoded(TextEncodeId(1207)));
        FrameDestroy(narrow);
    }

    // A game map window without an own party is made untinted and logged.
    PartyCliReset();
    // The reset took the own party away, so the window opens with nothing to take a tint from. It
    // must still come up with its roster, and write one log line.
    EnterMap(MISSION_MAP_GAME);
    const uint32_t lone = OpenWindow();
    EXPECT_TRUE(lone && FrameIsValid(lone));
    EXPECT_TRUE(FrameGetChild(lone, PARTY_CHILD_ROSTER));
    EXPECT_EQ(Logged("without an own party"), 1u);
}

TEST_F(PartyWindowTest, RosterCountsSelectsAndDropsWhatDoesNotFit)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    const uint32_t roster = MakeRoster();
    ASSERT_TRUE(roster);
    // The first member told the parent the roster is not empty.
    ASSERT_FALSE(PartyTestNotes().empty());
    // The roster reports whether it has members, not how many: 1 with the first one here, and 0
    // further down when the last has gone.
    EXPECT_EQ(PartyTestNotes()[0].notifyId, PT_NOTIFY_COUNT);
    EXPECT_EQ(PartyTestNotes()[0].param, 1u);
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_PLAYERS, 7));
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_PLAYERS, 8));
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_HENCHMEN, 301));

    // A click on player 8's bar selects it; its leaving clears the selection.
    FrameNotifyParent(FrameGetChild(Item(roster, PT_ROSTER_CHILD_PLAYERS, 8), PT_PLAYER_CHILD_BAR),
                      6, 0, 0);
    PtSelection sel = Selection(roster);
    EXPECT_EQ(sel.memberType, PT_MEMBER_PLAYER);
    EXPECT_EQ(sel.selected, 1u);
    EXPECT_EQ(sel.code, 8u);
    Play("send 0x1cf 5 8\n");
    EXPECT_FALSE(Item(roster, PT_ROSTER_CHILD_PLAYERS, 8));
    sel = Selection(roster);
    // Type and code are both cleared, so no stale 8 is left for a button to act on.
    EXPECT_EQ(sel.memberType, 0u);
    EXPECT_EQ(sel.code, 0u);

    // The henchmen cleared and the last player gone: empty again.
    PartyTestNotes().clear();
    // Removes the henchmen first and the local player last. The final notification counts, as the
    // roster becomes empty only with the second message.
    Play("send 0x1c0 5\nsend 0x1cf 5 7\n");
    ASSERT_FALSE(PartyTestNotes().empty());
    EXPECT_EQ(PartyTestNotes().back().notifyId, PT_NOTIFY_COUNT);
    EXPECT_EQ(PartyTestNotes().back().param, 0u);

    // What does not fit the lists is logged and dropped; the roster stays.
    const PartyCliHenchman henchman = {301, u"Merc", 1, 2};
    const PartyCliEntryRec add = {0, &henchman};
    // Broadcast straight to the frames, past the party client, which is how the roster can be
    // offered an entry twice. The first copy is listed and must survive the second.
    FrameBroadcastMessage(PARTY_UI_MSG_HENCHMAN_ADD, const_cast<PartyCliEntryRec*>(&add), nullptr);
    FrameBroadcastMessage(PARTY_UI_MSG_HENCHMAN_ADD, const_cast<PartyCliEntryRec*>(&add), nullptr);
    EXPECT_EQ(Logged("henchman 301 listed twice"), 1u);
    PartyCliIdRec gone = {0, 999};
    FrameBroadcastMessage(PARTY_UI_MSG_HENCHMAN_REMOVE, &gone, nullptr);
    FrameBroadcastMessage(PARTY_UI_MSG_MINION_REMOVE, &gone, nullptr);
    // One henchman and one minion with the unknown id 999: each removal logs its own line, and
    // both lines contain this phrase.
    EXPECT_EQ(Logged("that is not listed"), 2u);
    PtSelection odd = {7, 1, 301};
    FrameNotifyParent(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN), CTLFRAMELIST_NOTIFY_ITEM,
                      0, 0); // no record: ignored
    // A list reports an item's notification by wrapping it: the outer one names the list, and its
    // parameter points to this record with the item's code and the selection. The call before
    // passes no record at all and must be ignored without a log line.
    FrameNotifyRec inner = {0, 301, PT_NOTIFY_SELECTION, uintptr_t(&odd), 0, 0};
    FrameNotifyParent(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN), CTLFRAMELIST_NOTIFY_ITEM,
                      uintptr_t(&inner), 0);
    EXPECT_EQ(Logged("unknown member type 7"), 1u);
    EXPECT_TRUE(FrameIsValid(roster));
    EXPECT_TRUE(Item(roster, PT_ROSTER_CHILD_HENCHMEN, 301));
}

TEST_F(PartyWindowTest, IncomingInvitesSelectANeighbourWhenOneGoes)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    // Two parties of one player each, and 0x1c4 turns each into an invitation received. The
    // outgoing kind, used further down, is 0x1c3.
    Play("send 0x1d1 6\nsend 0x1ca 6 9 0\nsend 0x1d2 6\nsend 0x1c4 6\n"
         "send 0x1d1 7\nsend 0x1ca 7 10 0\nsend 0x1d2 7\nsend 0x1c4 7\n");
    const uint32_t roster = MakeRoster(PT_ROSTER_STYLE_INCOMING_ONLY);
    EXPECT_FALSE(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS));
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_INVITES_IN, 6));
    // Nobody has clicked: a roster of incoming invitations selects one by itself, and the
    // selection's code is the inviting party.
    PtSelection sel = Selection(roster);
    EXPECT_EQ(sel.memberType, PT_MEMBER_INVITE_IN);
    EXPECT_EQ(sel.code, 6u);
    Play("send 0x1c6 6\n");
    sel = Selection(roster);
    EXPECT_EQ(sel.memberType, PT_MEMBER_INVITE_IN);
    EXPECT_EQ(sel.selected, 1u);
    // With 6 gone the selection moves on to 7, so that the join buttons still have something to
    // answer. Only when the last one leaves does it become empty.
    EXPECT_EQ(sel.code, 7u);
    Play("send 0x1c6 7\n");
    EXPECT_EQ(Selection(roster).selected, 0u);
}

TEST_F(PartyWindowTest, HeroSlotsShiftAndAnEighthHeroIsDropped)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    std::string heroes;
    for (unsigned i = 0; i < 8; ++i)
        heroes += "send 0x1c1 5 7 " + std::to_string(400 + i) + " 1 0\n";
    const uint32_t roster = MakeRoster();
    // Played after the roster exists, so the heroes arrive one at a time and take the slots 0 to 6
    // in that order; agent 407 finds none left.
    Play(heroes);
    const uint32_t entry = Item(roster, PT_ROSTER_CHILD_PLAYERS, 7);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Logged("an eighth hero (agent 407)"), 1u);
    EXPECT_FALSE(FrameGetChild(entry, 407 + PT_PLAYER_CHILD_HERO_FIRST));
    // A hero's frame is found by its agent id and not by its slot, so the same frames can be asked
    // again after they have moved up.
    auto slot = [entry](uint32_t agent) {
        return FrameAsk<int32_t>(FrameGetChild(entry, agent + PT_PLAYER_CHILD_HERO_FIRST),
                                 PT_HERO_MSG_GET_SLOT, -2);
    };
    EXPECT_EQ(slot(400), 0);
    EXPECT_EQ(slot(406), 6);

    // Selecting hero 400 and removing it deselects it in the roster first;
    // the others move up a slot.
    uint32_t key = 0;
    // Hero 400 of player 7 gets the key 0x70190. The selection uses this key because the hero's
    // agent alone would not name its owner.
    ASSERT_TRUE(PtUtilMakeHeroKey(7, 400, &key));
    FrameNotifyParent(
        FrameGetChild(FrameGetChild(entry, 400 + PT_PLAYER_CHILD_HERO_FIRST), PT_ENTRY_CHILD_BAR),
        AGENT_STATUS_NOTIFY_SELECTED, 0, 0);
    EXPECT_EQ(Selection(roster).memberType, PT_MEMBER_HERO);
    EXPECT_EQ(Selection(roster).code, key);
    Play("send 0x1c2 5 0 400\n");
    EXPECT_EQ(Selection(roster).selected, 0u);
    EXPECT_FALSE(FrameGetChild(entry, 400 + PT_PLAYER_CHILD_HERO_FIRST));
    // Agent 401 goes from slot 1 to 0, and so on up to 406, which goes from 6 to 5.
    for (uint32_t agent = 401; agent <= 406; ++agent)
        EXPECT_EQ(slot(agent), int32_t(agent - 401)) << agent;
}

TEST_F(PartyWindowTest, RemoveButtonEnablingAndActions)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    Play("send 0x1c1 5 8 500 1 0\n");
    // The creation parameter is the kind of button itself, cast to a pointer, and not the address
    // of anything.
    const uint32_t button = FrameCreate(m_parent, 0, 1, PartyButtonProc,
                                        reinterpret_cast<void*>(uintptr_t(PT_BUTTON_REMOVE)), nullptr);
    ASSERT_TRUE(button);
    uint32_t ownHero = 0, otherHero = 0;
    // Hero 450 was never added to the party. What makes it the local player's own is the 7 in the
    // upper half of the key, while 500 carries player 8 and stays out of reach even for the
    // leader.
    PtUtilMakeHeroKey(7, 450, &ownHero);
    PtUtilMakeHeroKey(8, 500, &otherHero);
    struct Case
    {
        PtSelection sel;
        bool leader, pending, enabled;
        uint32_t sendId; // the request a press sends (with the member's code), 0 none
    } cases[] = {
        {{PT_MEMBER_HENCHMAN, 1, 301}, true, false, true, 0xa7},
        {{PT_MEMBER_HENCHMAN, 1, 301}, false, false, false, 0},
        {{PT_MEMBER_HENCHMAN, 0, 301}, true, false, false, 0},
        {{PT_MEMBER_PLAYER, 1, 7}, true, false, false, 0},  // never oneself
        {{PT_MEMBER_PLAYER, 1, 8}, true, false, true, 0},   // no request removes a player
        {{PT_MEMBER_HERO, 1, otherHero}, true, false, false, 0},
        {{PT_MEMBER_HERO, 1, ownHero}, false, false, true, 0},
        {{PT_MEMBER_INVITE_OUT, 1, 6}, true, false, true, 0},
        {{PT_MEMBER_HENCHMAN, 1, 301}, true, true, false, 0},
    };
    for (const Case& c : cases) {
        PartyClient& client = PartyCliGetContext()->party;
        // This sets the flags in the client without telling any frame; the selection sent next
        // makes the button work out its state again.
        client.flags = (c.leader ? PARTY_FLAG_LEADER : 0) | (c.pending ? PARTY_FLAG_A1_WAIT : 0);
        FrameSendMessage(button, PT_BUTTON_MSG_SET_SELECTION, const_cast<PtSelection*>(&c.sel),
                         nullptr);
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled)
            << c.sel.memberType << " " << c.sel.code << " " << c.leader << c.pending;
        EXPECT_EQ(FrameIsShown(button) != 0, !c.pending);
        // Reading the sent requests also empties them, so what is compared below comes from this
        // press alone.
        Sent();
        if (c.enabled) {
            FrameSendMessage(button, PT_BUTTON_MSG_PERFORM, nullptr, nullptr);
            // A henchman is the one kind here that sends a request. The other cases that enable
            // the button are pressed as well, and must send nothing.
            EXPECT_EQ(Sent(), c.sendId ? Records{Rec(c.sendId, c.sel.code)} : Records{})
                << c.sel.memberType;
            // The action clears the selection.
            EXPECT_FALSE(FrameIsEnabled(button));
        }
    }
    EXPECT_EQ(Logged("no request removes player 8"), 1u);

    // The leave button is hidden in a party of one.
    PartyCliGetContext()->party.flags = PARTY_FLAG_LEADER;
    const uint32_t leave = FrameCreate(m_parent, 0, 2, PartyButtonProc,
                                       reinterpret_cast<void*>(uintptr_t(PT_BUTTON_LEAVE)), nullptr);
    EXPECT_TRUE(FrameIsShown(leave));
    // Player 8, the henchmen and hero 500 all have to go before only the local player is left,
    // since each kind of member counts towards the party's size.
    Play("send 0x1cf 5 8\nsend 0x1c0 5\nsend 0x1c2 5 0 500\n");
    EXPECT_FALSE(FrameIsShown(leave));
}

TEST_F(PartyWindowTest, EnterCaptionsAndTheNotFullPrompt)
{
    MissionCliContext* mission = MissionCliGetContext();
    mission->map = MISSION_MAP_OUTPOST;
    struct Case
    {
        uint32_t flagsMask, flagsValue, type;
        uint32_t caption;
    } cases[] = {
        {0x100000, 0x100000, 99, 1214},
        {0x140000, 0x040000, 9, 36701},
        {0x140000, 0x040000, 99, 31436},
        {0x140000, 0x000000, 99, 31437},
        {0x100000, 0, 15, 61768},
        {0x100000, 0, 4, 61767},
    };
    for (const Case& c : cases) {
        const uint32_t mapId = FindMap([&c](const ConstMissionClientData& row) {
            // 99 is not a map type: it stands for any type except 4, 9 and 15, which have captions
            // of their own.
            const bool typeOk = c.type == 99 ? (row.mapType != 4 && row.mapType != 15 &&
                                                row.mapType != 9)
                                             : row.mapType == c.type;
            return (row.flags & c.flagsMask) == c.flagsValue && typeOk;
        });
        if (mapId == MISSIONS)
            continue; // the table has no such map
        mission->mapId = mapId;
        EXPECT_EQ(PartyEnterCaption(), c.caption) << mapId;
    }
    // Asking first: only where the row wants a full party (0x100 without
    // 0x80000), and only while the party is short of the threshold.
    const uint32_t asks = FindMap([](const ConstMissionClientData& row) {
        return (row.flags & 0x80100) == 0x100 && row.values[3] >= 2;
    });
    if (asks < MISSIONS) {
        mission->mapId = asks;
        const unsigned threshold = PtUtilGetMapPartyThreshold();
        // The two calls meet at the limit: one member short asks, and exactly enough does not.
        EXPECT_TRUE(PartyEnterNeedsConfirm(threshold - 1));
        EXPECT_FALSE(PartyEnterNeedsConfirm(threshold));
    }
    const uint32_t plain = FindMap([](const ConstMissionClientData& row) {
        return (row.flags & 0x80100) != 0x100;
    });
    mission->mapId = plain;
    // Even an empty party is not asked about, because this row does not want a full one.
    EXPECT_FALSE(PartyEnterNeedsConfirm(0));
}

TEST_F(PartyWindowTest, InviteBoxSendsOnceASecondAcrossAClockWrap)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    const uint32_t panel = FrameCreate(m_parent, 0, 8, PartyInvitePanelProc, nullptr, u"Invite");
    const uint32_t button = FrameGetChild(panel, PT_INVITE_PANEL_CHILD_BUTTON);
    const uint32_t edit = FrameGetChild(panel, PT_INVITE_PANEL_CHILD_EDIT);
    ASSERT_TRUE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsEnabled(button)); // nothing typed, nothing targeted
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(u"Tamsin"), nullptr);
    // The test reports the change itself, since the text was set by a message and not typed; this
    // notification is what lets the button look at the box again.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(button));

    s_partyTestNow = 0xFFFFFF00u;
    FrameSendMessage(button, PT_BUTTON_MSG_PERFORM, nullptr, nullptr);
    s_partyTestNow = 0x00000200u; // 768 ms later, past the wrap
    FrameSendMessage(button, PT_BUTTON_MSG_PERFORM, nullptr, nullptr);
    // Two presses gave one request. The clock ran from 0xFFFFFF00 past zero to 0x200, and the
    // unsigned difference is 0x300, or 768 ms, which is under a second although the later value is
    // smaller.
    EXPECT_EQ(Sent(), (Records{Rec(0x9f, u"Tamsin")}));
    s_partyTestNow = 0x00000300u; // a second after the first
    // The difference is now 0x400, or 1024 ms, so the press goes through. The refused press did
    // not start the second again, and the name is still in the box.
    FrameSendMessage(button, PT_BUTTON_MSG_PERFORM, nullptr, nullptr);
    EXPECT_EQ(Sent(), (Records{Rec(0x9f, u"Tamsin")}));

    // Not the leader: no invite box.
    PartyCliGetContext()->party.flags = 0;
    // Changing the flags alone reaches no frame; the leader message makes the panel look at them
    // again.
    FrameBroadcastMessage(PARTY_UI_MSG_LEADER, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_FALSE(FrameIsShown(edit));
}

TEST_F(PartyWindowTest, AcceptDisablesBothJoinButtons)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    Play("send 0x1d1 6\nsend 0x1ca 6 9 0\nsend 0x1d2 6\nsend 0x1c4 6\n");
    const uint32_t join = FrameCreate(m_parent, 0, 9, PartyJoinProc, nullptr, u"Join");
    const uint32_t accept = FrameGetChild(join, PT_JOIN_CHILD_ACCEPT);
    const uint32_t decline = FrameGetChild(join, PT_JOIN_CHILD_DECLINE);
    ASSERT_TRUE(FrameIsEnabled(accept));
    ASSERT_TRUE(FrameIsEnabled(decline));
    Sent();
    CtlBtnClick(accept);
    // The request names party 6 although the test selected nothing: the panel acts on the
    // invitation its roster chose by itself.
    EXPECT_EQ(Sent(), (Records{Rec(0x9a, 6)}));
    // Both buttons go, not just the one pressed, so that the same invitation cannot be accepted
    // and then declined.
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));
    // The invitation of party 6 is still there after the accept, so the window opened next finds
    // it waiting from the start.
    FrameDestroy(join);

    // The window opened while the invitation waits shows the join panel
    // and its rule at once.
    const uint32_t window = OpenWindow();
    const uint32_t formation = FrameGetChild(window, PARTY_CHILD_FORMATION);
    ASSERT_TRUE(formation);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_JOIN)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(formation, PT_FORM_CHILD_RULE)));
}

TEST_F(PartyWindowTest, RefusalPromptAndMalformedMissionChoice)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    const uint32_t window = OpenWindow();
    const uint32_t formation = FrameGetChild(window, PARTY_CHILD_FORMATION);
    ASSERT_TRUE(formation);
    const uint32_t enter = FrameGetChild(formation, PT_FORM_CHILD_ENTER);
    ASSERT_TRUE(enter);
    EXPECT_TRUE(FrameIsShown(enter));
    EXPECT_TRUE(FrameIsEnabled(enter));

    // A refusal with its text opens prompt 10 and the button works again.
    CtlBtnClick(enter);
    // After the press the button waits for an answer, so that the request cannot be sent twice.
    EXPECT_FALSE(FrameIsEnabled(enter));
    // The record below only points to the text, so a local string keeps it alive through the
    // broadcasts.
    const std::u16string text = TextEncodeId(2599);
    PartyCliJoinStatusRec refused = {42, 0, text.c_str()};
    FrameBroadcastMessage(PARTY_UI_MSG_JOIN_STATUS, &refused, nullptr);
    EXPECT_TRUE(FrameGetChild(formation, PT_FORM_CHILD_PROMPT_REFUSED));
    EXPECT_TRUE(FrameIsEnabled(enter));

    // Without its text: no prompt, logged; of kind 8: no prompt.
    FrameDestroy(FrameGetChild(formation, PT_FORM_CHILD_PROMPT_REFUSED));
    PartyCliJoinStatusRec empty = {42, 0, u""};
    FrameBroadcastMessage(PARTY_UI_MSG_JOIN_STATUS, &empty, nullptr);
    PartyCliJoinStatusRec quiet = {42, 8, text.c_str()};
    FrameBroadcastMessage(PARTY_UI_MSG_JOIN_STATUS, &quiet, nullptr);
    EXPECT_FALSE(FrameGetChild(formation, PT_FORM_CHILD_PROMPT_REFUSED));
    // One line for two broadcasts: the refusal of kind 8 has a text and is passed over in silence.
    EXPECT_EQ(Logged("without its text"), 1u);

    // A mission choice outside the table sends nothing and leaves the
    // button usable.
    Sent();
    PartyCliGetContext()->party.flags = PARTY_FLAG_LEADER; // the enter request answered
    // MISSIONS is the first number past the end of the table, the smallest choice that must be
    // refused.
    const uint32_t choice[2] = {MISSIONS, 0};
    FrameSendMessage(window, PARTY_MSG_MISSION_CHOSEN, const_cast<uint32_t*>(choice), nullptr);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsEnabled(enter));
    EXPECT_EQ(Logged("outside the mission table"), 1u);
    const uint32_t good[2] = {3, 1};
    FrameSendMessage(window, PARTY_MSG_MISSION_CHOSEN, const_cast<uint32_t*>(good), nullptr);
    // Choice 3 with 1 goes out as request 0xa4 with both values, followed by a 0.
    EXPECT_EQ(Sent(), (Records{Rec(0xa4, 3, 1, 0)}));
}

TEST_F(PartyWindowTest, TeamAgentsAreNumberedAfterTheHeroes)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    // Three active heroes, two commandable pets; agent 40 is no pet yet.
    Play("send 0x72 1 20 1 2 0 0 0 0\nsend 0x72 2 20 3 4 0 0 0 0\nsend 0x72 3 20 5 6 0 0 0 0\n"
         "send 0x71 1 50 0 0\nsend 0x71 2 51 0 0\nsend 0x71 3 52 0 0\n"
         "send 0xb1 30 7 \"Wolf\" 0 0 0\nsend 0xb1 31 7 \"Hawk\" 0 0 0\n");
    const uint32_t roster = MakeRoster();
    // Pets 30 and 31 have their summaries already and go to the commanded group. Agent 40 has none
    // and is put with the others.
    for (uint32_t agent : {30u, 31u, 40u})
        PartyCliMinionAdd(5, agent);
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_AGENTS, 31));
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_OTHERS, 40));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS_HEADER)));
    // The question is broadcast and the entry that knows the agent writes its number into the
    // record. If none does, the 0 set here remains.
    auto number = [](uint32_t agent) {
        PtAgentQueryRec query = {agent, 0};
        FrameBroadcastMessage(PET_COMMANDER_UI_MSG_GET_NUMBER, &query, nullptr);
        return query.answer;
    };
    // The three active heroes hold 1 to 3, so the first pet is 4 and the second 5. Agent 40
    // becomes 6 once its summary arrives.
    EXPECT_EQ(number(30), 4u);
    EXPECT_EQ(number(31), 5u);
    EXPECT_EQ(number(40), 0u); // no summary, no number
    EXPECT_FALSE(FrameIsShown(
        FrameGetChild(Item(roster, PT_ROSTER_CHILD_OTHERS, 40), PT_ENTRY_CHILD_COMMANDER)));

    // Its summary arrives: it moves to the commanded group, the other
    // group's header goes with its last agent.
    Play("send 0xb1 40 7 \"Bear\" 0 0 0\n");
    EXPECT_FALSE(Item(roster, PT_ROSTER_CHILD_OTHERS, 40));
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_AGENTS, 40));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS_HEADER)));
    EXPECT_EQ(number(40), 6u);

    // Checking one agent's button opens that agent's commander only.
    Listen(GM_MSG_PET_COMMANDER_OPEN);
    CtlBtnClick(FrameGetChild(Item(roster, PT_ROSTER_CHILD_AGENTS, 31), PT_ENTRY_CHILD_COMMANDER));
    EXPECT_EQ(Heard(GM_MSG_PET_COMMANDER_OPEN), 1u);
    // The commander's closing is told by the agent's id, and agent 31's entry must then release
    // its button.
    uint32_t closed = 31;
    FrameBroadcastMessage(PET_COMMANDER_UI_MSG_CLOSED, &closed, nullptr);
    EXPECT_FALSE(
        CtlBtnGetChecked(FrameGetChild(Item(roster, PT_ROSTER_CHILD_AGENTS, 31), PT_ENTRY_CHILD_COMMANDER)));
}

TEST_F(PartyWindowTest, AGroupHeaderFoldsItsListAndDisablingReachesEveryEntry)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    Play("send 0xb1 30 7 \"Wolf\" 0 0 0\n");
    const uint32_t roster = MakeRoster();
    PartyCliMinionAdd(5, 30);
    const uint32_t agents = FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS);
    ASSERT_TRUE(Item(roster, PT_ROSTER_CHILD_AGENTS, 30));
    // Asking takes the mark away, so two calls in a row give 1 and then 0.
    auto takeChanged = [roster]() {
        return FrameAsk<uint32_t>(roster, PT_ROSTER_MSG_TAKE_DIRTY, 2);
    };
    // Throws away the changes from building the roster and adding the pet, so that the clicks
    // below start from a clean mark.
    takeChanged();
    EXPECT_EQ(takeChanged(), 0u);

    // The header's open check folds the list and unfolds it again; each is
    // a change the owner takes once.
    const uint32_t open = FrameGetChild(FrameGetChild(roster, PT_ROSTER_CHILD_AGENTS_HEADER),
                                        UI_CTL_GROUP_HEADER_CHECK_OPEN);
    CtlBtnClick(open);
    EXPECT_FALSE(FrameIsShown(agents));
    EXPECT_EQ(takeChanged(), 1u);
    EXPECT_EQ(takeChanged(), 0u);
    CtlBtnClick(open);
    EXPECT_TRUE(FrameIsShown(agents));
    EXPECT_EQ(takeChanged(), 1u);

    // Disabled, the roster passes it on to the entries of every list.
    const uint32_t entries[] = {Item(roster, PT_ROSTER_CHILD_PLAYERS, 7),
                                Item(roster, PT_ROSTER_CHILD_PLAYERS, 8),
                                Item(roster, PT_ROSTER_CHILD_HENCHMEN, 301),
                                Item(roster, PT_ROSTER_CHILD_AGENTS, 30)};
    // The entries were looked up beforehand, so the same frames are checked disabled here and
    // enabled again below.
    FrameEnable(roster, 0);
    for (uint32_t entry : entries) {
        ASSERT_TRUE(entry);
        EXPECT_FALSE(FrameIsEnabled(entry));
    }
    FrameEnable(roster, 1);
    for (uint32_t entry : entries)
        EXPECT_TRUE(FrameIsEnabled(entry));
}

TEST_F(PartyWindowTest, AssistButtonSitsOnTheSideTowardsTheScreensMiddle)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    const uint32_t roster = MakeRoster();
    FrameSetRect(roster, FramePoint{0, 0}, FramePoint{200, 300});
    // Gives player 8 a called target, agent 20, which is what brings up the assist button.
    PartyCliSetMark(8, 20);
    Step();
    const uint32_t entry = Item(roster, PT_ROSTER_CHILD_PLAYERS, 8);
    const uint32_t assist = FrameGetChild(entry, PT_PLAYER_CHILD_ASSIST);
    ASSERT_TRUE(FrameIsShown(assist));
    FramePoint pos = {0, 0}, entrySize = {0, 0};
    FrameGetGeometry(entry, nullptr, &entrySize, nullptr, nullptr);
    FrameGetGeometry(assist, &pos, nullptr, nullptr, nullptr);
    // The position is relative to the entry, so a value of at least the entry's width means that
    // the button stands outside its right edge, and a negative one outside its left.
    EXPECT_GE(pos.x, entrySize.x); // left half of the screen: to the right

    // Moves the parent to x 800, and the roster with it, so that the entry is in the right half of
    // the screen.
    FrameSetRect(m_parent, FramePoint{800, 0}, FramePoint{200, 600});
    Step();
    Step();
    FrameGetGeometry(assist, &pos, nullptr, nullptr, nullptr);
    EXPECT_LT(pos.x, 0.0f);

    // The call ended for this player: the button goes.
    PartyCliSetMark(8, 0);
    EXPECT_FALSE(FrameIsShown(assist));
}

TEST_F(PartyWindowTest, TheAssistButtonIsCaptionedWithItsKeysName)
{
    EnterMap(MISSION_MAP_GAME);
    Play(PARTYTEST_OWN);
    const uint32_t roster = MakeRoster();
    PartyCliSetMark(8, 20);
    Step();
    const uint32_t assist =
        FrameGetChild(Item(roster, PT_ROSTER_CHILD_PLAYERS, 8), PT_PLAYER_CHILD_ASSIST);
    ASSERT_TRUE(assist);
    FrameSubclass(assist, PartyTestCaptionProc, 0);

    // Mapping the assist action to a key captions the button with the key's
    // name alone.
    const uint32_t key = 0x46;
    uint32_t table[FRAME_KEY_CODES];
    FrameGetKeyRemapTable(FRAME_KEY_CODES, table);
    // Takes action 159 off whatever keys had it, so that 0x46 is the only key left to name on the
    // button.
    for (uint32_t& action : table)
        action = action == 159 ? 0 : action;
    table[key] = 159;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    EXPECT_EQ(s_partyTestCaption, UiTestCoded(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                         ConstKeyGetName(key), TEXT_PARAM_END)));
    // The literal text is its parameter and nothing more, so no word or bracket can surround the
    // key's name.
    EXPECT_STREQ(ContentEnglishText(UI_TEXT_LITERAL), "%str1%");

    // With no key for it the caption is empty.
    table[key] = 0;
    FrameSetKeyRemapTable(FRAME_KEY_CODES, table);
    EXPECT_EQ(s_partyTestCaption, UiTestCoded(TextEncodeId(UI_TEXT_EMPTY)));
}

TEST_F(PartyWindowTest, TheWindowGrowsWithItsRoster)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    const uint32_t window = OpenWindow();
    // The height of 150 is too small on purpose: the window must correct it by itself, while the
    // width of 300 is kept to the end.
    FrameSetRect(window, FramePoint{100, 100}, FramePoint{300, 150});
    Step();
    FramePoint before = {0, 0}, after = {0, 0}, position = {0, 0};
    FrameGetGeometry(window, nullptr, &before, nullptr, nullptr);
    EXPECT_GT(before.y, 150.0f); // grown to what it holds
    // An invitation sent: its row makes the window taller where it stands.
    Play("send 0x1d1 7\nsend 0x1ca 7 10 0\nsend 0x1d2 7\nsend 0x1c3 7\n");
    Step();
    FrameGetGeometry(window, &position, &after, nullptr, nullptr);
    EXPECT_GT(after.y, before.y);
    EXPECT_EQ(after.x, 300.0f);
    // The way to the roster runs from the window through the formation and the invite panel to a
    // scrolling view, whose page it is.
    const uint32_t invite =
        FrameGetChild(FrameGetChild(window, PARTY_CHILD_FORMATION), PT_FORM_CHILD_INVITE);
    const uint32_t roster = CtlViewGetPage(FrameGetChild(invite, PT_INVITE_PANEL_CHILD_ROSTER));
    EXPECT_TRUE(Item(roster, PT_ROSTER_CHILD_INVITES_OUT, 7));
}

TEST_F(PartyWindowTest, RedirectNoticeAnswersOnlyForTheLeader)
{
    EnterMap(MISSION_MAP_OUTPOST);
    Play(PARTYTEST_OWN);
    // Written straight into the client before the notice is made, so the notice finds the offer
    // there and shows itself, but keeps its button from a member who does not lead.
    PartyCliGetContext()->party.flags = PARTY_FLAG_OBSERVE; // an offer, not the leader
    const uint32_t notice = FrameCreate(m_parent, 0, 90, PartyRedirectProc, nullptr, u"Notice");
    const uint32_t button = FrameGetChild(notice, PARTY_REDIRECT_CHILD_BUTTON);
    EXPECT_TRUE(FrameIsShown(notice));
    EXPECT_FALSE(FrameIsShown(button));
    PartyCliGetContext()->party.flags = PARTY_FLAG_OBSERVE | PARTY_FLAG_LEADER;
    FrameBroadcastMessage(PARTY_UI_MSG_LEADER, nullptr, nullptr);
    ASSERT_TRUE(FrameIsShown(button));
    Sent();
    CtlBtnClick(button);
    // The request carries no fields: it answers the one offer that is open.
    EXPECT_EQ(Sent(), (Records{Rec(0xa5)}));
    // Answered: a second press sends nothing more.
    CtlBtnClick(button);
    EXPECT_TRUE(Sent().empty());
}
