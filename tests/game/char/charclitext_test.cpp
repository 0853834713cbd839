// The server's texts played from the realm's scripts into the character
// client: chat from fragments, the ignore list, dialog texts and events,
// reward rows and notes; and an agent's offer of a window (0x82), which
// reaches the interface by its kind, an unknown kind dropped.
#include "game/char/charclitext.h"
#include "game/char/cli/charclitextint.h"
#include "game/char/cli/charcliapi.h"
#include "game/gadget/gadgetcli.h"
#include "game/friend/friendignore.h"
#include "tests/game/char/charcliplay.h"

#include "engine/text/text.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/view/gmview.h"

namespace {

std::u16string CharclitextTestText(const char16_t* text)
{
    return text ? text : u"(null)";
}

// The texts and lists of the records the tests read.
void CharclitextTestCapture(CCharCliPlayUi* ui, const void* data)
{
    switch (ui->id) {
        case 0x1000007e:
            ui->texts = {static_cast<const CharCliChatUi*>(data)->text};
            break;
        case 0x1000007f: {
            const auto* r = static_cast<const CharCliChatAgentUi*>(data);
            ui->texts = {r->codedName, r->text};
            break;
        }
        case 0x10000081:
            ui->texts = {static_cast<const CharCliChatPlayerUi*>(data)->text};
            break;
        case GADGET_CLI_UI_DIALOG:
            ui->texts = {CharclitextTestText(static_cast<const CharCliDialogTextUi*>(data)->text)};
            break;
        case 0x100000b3: {
            const auto* r = static_cast<const VendorServiceOffer*>(data);
            switch (r->service) {
                case CHAR_TRANSACTION_COLLECT:
                    ui->texts = {r->collect.text};
                    ui->values = {r->collect.trophyItem};
                    ui->values.insert(ui->values.end(), r->collect.rewards,
                                      r->collect.rewards + r->collect.rewardCount);
                    break;
                case CHAR_TRANSACTION_BUY:
                case CHAR_TRANSACTION_CRAFT:
                    ui->values.assign(r->goods.items, r->goods.items + r->goods.itemCount);
                    break;
                case CHAR_TRANSACTION_LEARN_SKILL:
                    for (uint32_t i = 0; i < r->skills.skillCount; ++i)
                        ui->values.insert(ui->values.end(),
                                          {r->skills.skills[i][0], r->skills.skills[i][1]});
                    break;
                default:
                    break;
            }
            break;
        }
        // The game view's readers of the NPC line and the speech.
        case 0x1000000c: {
            const auto* r = static_cast<const GmMsgNpcLineRec*>(data);
            ui->texts = {r->codedName, r->codedText};
            ui->values = {r->agent, r->queue};
            break;
        }
        case 0x10000017: {
            const auto* r = static_cast<const GmViewMonologueRec*>(data);
            ui->texts = {r->text};
            ui->values = {r->agent, r->durationMs, r->kind};
            break;
        }
        case 0x10000150:
        case 0x10000151:
        case 0x10000152:
        case 0x10000153: {
            const auto* r = static_cast<const CharCliCompletionUi*>(data);
            ui->texts = {CharclitextTestText(r->notes)};
            ui->values = {r->had, r->gained};
            for (unsigned i = 0; i < r->rewardCount; ++i)
                ui->values.insert(ui->values.end(), {r->rewards[i].kind, r->rewards[i].a,
                                                     r->rewards[i].b, r->rewards[i].c});
            break;
        }
        default:
            break;
    }
}

void CharclitextTestReset()
{
    CharCliReset();
    CharCliTextReset();
    FriendIgnoreClear();
}

class CharCliText : public CCharCliPlayTest
{
  protected:
    CharCliText() : CCharCliPlayTest(CharclitextTestReset) {}
    void SetUp() override
    {
        CCharCliPlayTest::SetUp();
        ASSERT_TRUE(FriendIgnoreAdd(u"Mallory"));
        CharCliPlayCaptureProc() = CharclitextTestCapture;
    }
};

} // namespace

// Three fragments make one line; a line of an ignored player or named sender
// is dropped; player 4's line of the first form is followed by a text.
TEST_F(CharCliText, ChatLinesJoinTheirFragments)
{
    CharCliPlayFile("char-text-chat.txt");
    const std::u16string abcde = u"\u0105\u0107abcde\u0001";
    ASSERT_TRUE(TextValidateCoded(abcde.c_str()));
    const std::vector<CCharCliPlayUi> second = CharCliPlayUiOf(0x10000081);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].As<CharCliChatPlayerUi>().player, 4u);
    EXPECT_EQ(second[0].texts[0], abcde);

    const std::vector<CCharCliPlayUi> lines = CharCliPlayUiOf(0x1000007e);
    ASSERT_EQ(lines.size(), 1u); // player 3's is dropped
    const CharCliChatUi line = lines[0].As<CharCliChatUi>();
    EXPECT_EQ(line.channel, 1);
    EXPECT_EQ(lines[0].texts[0], TextEncodeAppendId(u"\u0105\u0107hey\u0001", 11));

    const std::vector<CCharCliPlayUi> agent = CharCliPlayUiOf(0x1000007f);
    ASSERT_EQ(agent.size(), 1u);
    EXPECT_EQ(agent[0].As<CharCliChatAgentUi>().agent, 9u);
    EXPECT_EQ(agent[0].texts, (std::vector<std::u16string>{u"\u0106", u"\u0105\u0107yo\u0001"}));
    EXPECT_TRUE(CharCliPlayUiOf(0x10000080).empty()); // Mallory again
}

// Dialog texts and service offers: the speaker is the offering agent and
// opens a new interaction once; each kind's fields come from its message
// (0xc4's first collected value is the item collected); a kind that does
// not fit its message is dropped; 0xca of kind 11 only empties the list.
TEST_F(CharCliText, DialogRecords)
{
    CharCliPlayFile("char-text-chat.txt");
    const std::vector<CCharCliPlayUi> texts = CharCliPlayUiOf(GADGET_CLI_UI_DIALOG);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].texts[0], u"\u0105\u0107hello\u0001");
    EXPECT_EQ(texts[1].texts[0], u"(null)");

    const std::vector<CCharCliPlayUi> events = CharCliPlayUiOf(0x100000b3);
    ASSERT_EQ(events.size(), 5u);
    const auto e = [&](size_t i) { return events[i].As<VendorServiceOffer>(); };
    EXPECT_EQ(e(0).service, CHAR_TRANSACTION_CUSTOMIZE);
    EXPECT_EQ(e(0).agent, 5u);
    EXPECT_EQ(e(0).value, 77u);
    EXPECT_EQ(e(0).newInteraction, 1u);
    EXPECT_EQ(e(1).service, CHAR_TRANSACTION_GUILD_REGISTER);
    EXPECT_EQ(e(1).value, 78u);
    EXPECT_EQ(e(1).newInteraction, 0u);
    EXPECT_EQ(e(2).service, CHAR_TRANSACTION_COLLECT);
    EXPECT_EQ(e(2).collect.one, 1.0f);
    EXPECT_EQ(events[2].texts[0], u"Pick");
    EXPECT_EQ(events[2].values, (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(e(3).service, CHAR_TRANSACTION_LEARN_SKILL);
    EXPECT_EQ(events[3].values, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(e(4).service, CHAR_TRANSACTION_TRADE_BUY);
    EXPECT_EQ(e(4).value, 0u);
    EXPECT_EQ(e(4).trader.traderKind, 5u);
    EXPECT_EQ(e(4).trader.option, 6u);
    EXPECT_EQ(e(4).trader.more, 7u);
    EXPECT_EQ(CharCliDialogGetSpeaker(), 5u);
}

// An NPC's line, a speech and the completions go out as the records their
// readers take: texts by pointer, the simple reward as an entry of kind 4
// (0x4d: a quest, 0x6b: a quest of the second kind).
TEST_F(CharCliText, LinesSpeechAndCompletionsAreRecords)
{
    CharCliPlay("send 0x9d 7 \"Gwen\" 3 \"\u0105hello\"\n"
                "send 0xa4 8 \"\u0107hi\"\n"
                "send 0x6b 10 20 30\n"
                "send 0x6b 0 0 0\n"
                "send 0x95 1 2 40 50 60\n"
                "send 0x95 1 2 0 50 0\n"
                "send 0x4d 11 21 31\n"
                "send 0x4d 0 0 0\n");
    const std::vector<CCharCliPlayUi> lines = CharCliPlayUiOf(0x1000000c);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].texts, (std::vector<std::u16string>{u"Gwen", u"\u0105hello"}));
    EXPECT_EQ(lines[0].values, (std::vector<uint32_t>{7, 3}));
    const std::vector<CCharCliPlayUi> speech = CharCliPlayUiOf(0x10000017);
    ASSERT_EQ(speech.size(), 1u);
    EXPECT_EQ(speech[0].texts, std::vector<std::u16string>{u"\u0107hi"});
    EXPECT_EQ(speech[0].values, (std::vector<uint32_t>{8, 0, 0}));

    const std::vector<CCharCliPlayUi> quests = CharCliPlayUiOf(0x10000151);
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_EQ(quests[0].texts[0], u"(null)");
    EXPECT_EQ(quests[0].values, (std::vector<uint32_t>{0, 0, CHAR_REWARD_SIMPLE, 10, 20, 30}));
    EXPECT_EQ(quests[1].values, (std::vector<uint32_t>{0, 0}));
    const std::vector<CCharCliPlayUi> missions = CharCliPlayUiOf(0x10000153);
    ASSERT_EQ(missions.size(), 2u);
    EXPECT_EQ(missions[0].values, (std::vector<uint32_t>{1, 2, CHAR_REWARD_SIMPLE, 40, 50, 60}));
    EXPECT_EQ(missions[1].values, (std::vector<uint32_t>{1, 2}));
    const std::vector<CCharCliPlayUi> offers = CharCliPlayUiOf(0x10000150);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].values, (std::vector<uint32_t>{0, 0, CHAR_REWARD_SIMPLE, 11, 21, 31}));
    EXPECT_EQ(offers[1].values, (std::vector<uint32_t>{0, 0}));
}

// Reward rows go out with their closing message; notes keep their first
// text for a known key, take flag 2 and a new text.
TEST_F(CharCliText, RewardRowsAndNotes)
{
    CharCliPlayFile("char-text-chat.txt");
    const std::vector<CCharCliPlayUi> rewards = CharCliPlayUiOf(0x10000152);
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(rewards[0].texts[0], u"Rewards");
    // The medal, then each row as an entry {kind, a, b, c}.
    EXPECT_EQ(rewards[0].values, (std::vector<uint32_t>{2, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(CharCliPlayUiOf(0x10000155).size(), 2u);
    EXPECT_EQ(CharCliPlayUiOf(0x10000156).size(), 1u);

    unsigned iter = 0;
    EXPECT_EQ(CharCliNoteEnum(&iter), 2u);
    EXPECT_EQ(CharCliNoteEnum(&iter), 5u);
    EXPECT_EQ(CharCliNoteEnum(&iter), uint32_t(-1));
    CharCliNote note;
    CharCliNoteGet(5, &note);
    EXPECT_EQ(std::u16string(note.text), u"New");
    EXPECT_EQ(note.flags, 2u);
    CharCliPlay("send 0xaa");
    iter = 0;
    EXPECT_EQ(CharCliNoteEnum(&iter), uint32_t(-1));
}

// An invalid text, a dialog event without its list, and collections past
// their caps are dropped; the last line still arrives.
TEST_F(CharCliText, BadTextsAreDropped)
{
    CharCliPlayFile("char-text-bad.txt");
    EXPECT_TRUE(CharCliPlayUiOf(0x1000007e).empty());
    EXPECT_TRUE(CharCliPlayUiOf(0x100000b3).empty());
    EXPECT_TRUE(CharCliPlayUiOf(0x100000b7).empty());
    EXPECT_TRUE(CharCliPlayUiOf(0x10000152).empty());
    const std::vector<CCharCliPlayUi> last = CharCliPlayUiOf(0x10000081);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].texts[0], u"\u0105\u0107last\u0001");
}

// An agent's offer of a window by its kind.
namespace {

void CharCliOfferReset() {}

std::vector<uint32_t> CharCliOfferWords(const CCharCliPlayUi& ui)
{
    std::vector<uint32_t> words(ui.bytes.size() / 4);
    std::memcpy(words.data(), ui.bytes.data(), words.size() * 4);
    return words;
}

} // namespace

class CharCliOffer : public CCharCliPlayTest
{
  protected:
    CharCliOffer() : CCharCliPlayTest(CharCliOfferReset) {}
};

TEST_F(CharCliOffer, EachKindOpensItsWindowWithItsRecord)
{
    CharCliPlay("send 0x82 5 0 3\n"
                "send 0x82 5 1 0\n"
                "send 0x82 5 2 9\n"
                "send 0x82 5 4 0\n"
                "send 0x82 5 7 0\n");
    const std::vector<CCharCliPlayUi>& ui = CharCliPlayUi();
    ASSERT_EQ(ui.size(), 4u);
    EXPECT_EQ(ui[0].id, CHAR_UI_MSG_OFFER_STORAGE);
    EXPECT_EQ(CharCliOfferWords(ui[0]), (std::vector<uint32_t>{5, 1, 1}));
    EXPECT_EQ(ui[1].id, CHAR_UI_MSG_OFFER_TOURNAMENTS);
    EXPECT_EQ(CharCliOfferWords(ui[1]), std::vector<uint32_t>{5});
    EXPECT_EQ(ui[2].id, CHAR_UI_MSG_OFFER_FEAT_BOARD);
    EXPECT_EQ(CharCliOfferWords(ui[2]), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(ui[3].id, CHAR_UI_MSG_OFFER_MERCENARIES);
    EXPECT_TRUE(ui[3].bytes.empty());
}
