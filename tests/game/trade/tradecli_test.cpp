// The trade client fed decoded records through its receive rows: a trade
// opened, offers made, accepted and ended, one pending request at a time,
// the replies to each request, and server messages that do not fit.
#include "game/trade/tradecli.h"
#include "game/trade/tradeclireset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One message as the observer saw it. The defaulted comparison checks the id and the whole word
// list, so a message with a word too many or too few does not match.
struct CTradeUi
{
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const CTradeUi&) const = default;
};
std::vector<CTradeUi> s_tradeUi;

// Copies the values into a vector, so a recorded message stays readable after the client's call
// has returned.
void TradeTestOnUi(uint32_t msgId, const uint32_t* values, unsigned count)
{
    s_tradeUi.push_back({msgId, std::vector<uint32_t>(values, values + count)});
}

// Feeds one record to the client as decoded words: word 0 is the id and the payload follows. The
// first row whose first command equals the id takes it and must answer 1. An id without a row
// fails the test instead of passing unnoticed.
void TradeRecv(uint32_t id, std::initializer_list<uint32_t> words = {})
{
    std::vector<uint32_t> record = {id};
    record.insert(record.end(), words.begin(), words.end());
    for (const MsgRecvRow& row : TRADE_RECV_ROWS)
        if (row.cmds[0] == id) {
            EXPECT_EQ(row.dispatch(record.data(), nullptr), 1);
            return;
        }
    ADD_FAILURE() << "no row for " << id;
}

// Reads the own offer without its gold and copies the items, so that a later change to the offer
// does not alter the list being compared. With a count of 0 the list is empty.
std::vector<TradeCliItem> TradeOwnItems()
{
    uint32_t count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetOffer(nullptr, &count, &items);
    return std::vector<TradeCliItem>(items, items + count);
}

class TradeCliTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The client's state outlives a test, so each one starts from a reset. The observer goes
        // in last, after the record list is cleared, so nothing from the set-up shows up among a
        // test's messages.
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        s_tradeUi.clear();
        TradeCliSetUiObserver(TradeTestOnUi);
    }
    void TearDown() override
    {
        // The observer goes before the reset, so the reset cannot add messages to the list.
        TradeCliSetUiObserver(nullptr);
        TradeCliReset();
    }
};

} // namespace

TEST_F(TradeCliTest, ATradeRunsFromOpeningToItsEnd)
{
    EXPECT_TRUE(TradeCliCancel()); // no trade: nothing to cancel
    EXPECT_FALSE(TradeCliIsRequestPending());
    TradeRecv(0x5, {42});
    // The record carried one word, but the message has two: 0 and then the 42.
    EXPECT_EQ(s_tradeUi.back(), (CTradeUi{TRADE_UI_MSG_OPENED, {0, 42}}));

    // Own offer: two items, one removed, then gold submitted.
    ASSERT_TRUE(TradeCliAddItem(7, 3));
    EXPECT_FALSE(TradeCliAddItem(8, 1)); // one request at a time
    // Result 0 grants the pending request and frees the client for the next one.
    TradeRecv(0x1, {0});
    ASSERT_TRUE(TradeCliAddItem(8, 1));
    TradeRecv(0x1, {0});
    EXPECT_EQ(TradeOwnItems(), (std::vector<TradeCliItem>{{7, 3}, {8, 1}}));
    EXPECT_FALSE(TradeCliRemoveItem(9)); // not offered
    ASSERT_TRUE(TradeCliRemoveItem(7));
    TradeRecv(0x1, {0});
    EXPECT_EQ(TradeOwnItems(), (std::vector<TradeCliItem>{{8, 1}}));
    EXPECT_FALSE(TradeCliWithdrawOffer()); // not submitted
    ASSERT_TRUE(TradeCliSubmitOffer(500));
    TradeRecv(0x1, {0});
    EXPECT_FALSE(TradeCliSubmitOffer(600)); // already submitted
    uint32_t gold = 0;
    TradeCliGetOffer(&gold, nullptr, nullptr);
    EXPECT_EQ(gold, 500u);

    // The partner's offer.
    TradeRecv(0x3, {1000});
    TradeRecv(0x4, {70, 2});
    // The leading 0 is the status that counts; a status of 1 produces no message in
    // ServerValuesThatDoNotFitAreDropped.
    TradeRecv(0x2, {0, 1});
    uint32_t count = 0;
    const TradeCliItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 1000u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].itemId, 70u);
    EXPECT_EQ(s_tradeUi.back(), (CTradeUi{TRADE_UI_MSG_PARTNER_COMPLETE, {1}}));

    ASSERT_TRUE(TradeCliAccept());
    TradeRecv(0x1, {0});
    // Compared as a whole, so a stray extra flag fails too.
    EXPECT_EQ(TradeCliGetContext()->flags,
              TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
    // Emptied so that the end of the trade can be checked as a complete list: the item still
    // offered is reported removed before the end itself.
    s_tradeUi.clear();
    TradeRecv(0x9);
    EXPECT_EQ(s_tradeUi, (std::vector<CTradeUi>{{TRADE_UI_MSG_ITEM_REMOVED, {8}},
                                                {TRADE_UI_MSG_ENDED, {}}}));
    EXPECT_EQ(TradeCliGetContext()->flags, 0u);
    EXPECT_TRUE(TradeOwnItems().empty());
    // The two variables still hold 1000 and 1 from the earlier read, so a sum of 0 shows that the
    // getter wrote both.
    TradeCliGetPartnerOffer(&gold, &count, nullptr);
    EXPECT_EQ(gold + count, 0u);
}

TEST_F(TradeCliTest, RefusalsUndoWhatTheRequestSetAndCancellationEndsTheTrade)
{
    TradeRecv(0x0, {9});
    ASSERT_TRUE(TradeCliAccept());
    // The flag is set as soon as the request is made, before the server has answered; the refusal
    // below has to take it back.
    EXPECT_TRUE(TradeCliGetContext()->flags & TRADE_FLAG_ACCEPTED);
    TradeRecv(0x1, {1});
    EXPECT_FALSE(TradeCliGetContext()->flags & TRADE_FLAG_ACCEPTED);
    EXPECT_FALSE(TradeCliRevokeAccept()); // nothing to revoke
    EXPECT_EQ(s_tradeUi.back().id, TRADE_UI_MSG_REFUSED);

    ASSERT_TRUE(TradeCliSubmitOffer(5));
    TradeRecv(0x1, {1});
    EXPECT_FALSE(TradeCliGetContext()->flags & TRADE_FLAG_SUBMITTED);
    ASSERT_TRUE(TradeCliAddItem(3, 1));
    TradeRecv(0x1, {1});
    EXPECT_TRUE(TradeOwnItems().empty());

    // Result 3 keeps the request pending.
    ASSERT_TRUE(TradeCliAddItem(3, 1));
    TradeRecv(0x1, {3});
    EXPECT_TRUE(TradeCliIsRequestPending());
    EXPECT_EQ(s_tradeUi.back().id, TRADE_UI_MSG_RESULT_3);
    // Grants the request that result 3 left waiting, which puts item 3 on offer; its removal is
    // reported further down.
    TradeRecv(0x1, {0});
    ASSERT_TRUE(TradeCliAccept());
    TradeRecv(0x7); // the partner changed the offer: the acceptance drops
    EXPECT_FALSE(TradeCliGetContext()->flags & TRADE_FLAG_ACCEPTED);
    s_tradeUi.clear();
    // The accept request is still unanswered here, although its flag has dropped. Result 2 answers
    // it by ending the trade: the items go first, then the cancellation is reported.
    TradeRecv(0x1, {2});
    EXPECT_EQ(s_tradeUi, (std::vector<CTradeUi>{{TRADE_UI_MSG_ITEM_REMOVED, {3}},
                                                {TRADE_UI_MSG_CANCELLED, {}}}));
    EXPECT_FALSE(TradeCliIsRequestPending());
    EXPECT_TRUE(TradeOwnItems().empty());

    // With no trade open a reply changes nothing.
    ASSERT_TRUE(TradeCliAddItem(4, 1));
    s_tradeUi.clear();
    TradeRecv(0x1, {0});
    EXPECT_TRUE(s_tradeUi.empty());
    // The request was taken without a trade, and the reply does not release it either.
    EXPECT_TRUE(TradeCliIsRequestPending());
    EXPECT_TRUE(TradeOwnItems().empty());
}

TEST_F(TradeCliTest, ServerValuesThatDoNotFitAreDropped)
{
    TradeRecv(0x0, {9});
    s_tradeUi.clear();
    TradeRecv(0x2, {1, 5}); // another status
    EXPECT_TRUE(s_tradeUi.empty());
    // Ten items more than fit, each with its own id, so that merging equal items cannot explain
    // the count staying at the limit.
    for (uint32_t i = 0; i < TRADE_PARTNER_ITEMS_MAX + 10; ++i)
        TradeRecv(0x4, {i, 1});
    uint32_t count = 0;
    TradeCliGetPartnerOffer(nullptr, &count, nullptr);
    EXPECT_EQ(count, TRADE_PARTNER_ITEMS_MAX);
}

TEST_F(TradeCliTest, PartnerNameIsComparedExactly)
{
    EXPECT_FALSE(TradeCliIsPartner(u"Ann"));
    TradeCliSetPartnerName(u"Ann");
    EXPECT_TRUE(TradeCliIsPartner(u"Ann"));
    EXPECT_FALSE(TradeCliIsPartner(u"ann"));
    EXPECT_FALSE(TradeCliIsPartner(nullptr));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(u"Ann"));
}
