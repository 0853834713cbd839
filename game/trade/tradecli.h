// The trade client: the client's side of a trade between two players.
// Whether a trade is open, the player's own offer (gold and items), the
// partner's offer, and the one request that may be outstanding at a time.
// The trade window calls the requests and redraws on the UI messages; the
// server confirms or refuses each request with one reply (0x1). The state
// lives in a context record in slot 22 of the thread's property context;
// everything runs on the thread of the client's event context.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>
#include <string>
#include <vector>

struct MsgConn;

// Context flags.
const uint32_t TRADE_FLAG_OPEN = 0x1;
const uint32_t TRADE_FLAG_SUBMITTED = 0x2; // own offer submitted
const uint32_t TRADE_FLAG_ACCEPTED = 0x4;  // accepted by the player

// The request waiting for the server's reply.
enum ETradeRequest : uint32_t
{
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_ACCEPT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_REVOKE_ACCEPT = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_WITHDRAW_OFFER = 6,
    TRADE_REQUEST_SUBMIT_OFFER = 7,
};

// Results of the reply 0x1.
const uint32_t TRADE_RESULT_GRANTED = 0;
const uint32_t TRADE_RESULT_REFUSED = 1;
const uint32_t TRADE_RESULT_CANCELLED = 2;
const uint32_t TRADE_RESULT_3 = 3;

// Status of message 0x2 (the partner's offer is complete).
const uint32_t TRADE_STATUS_OFFER_COUNT = 0;

// The most items the partner's offer may hold; the server's further items
// are dropped.
const unsigned TRADE_PARTNER_ITEMS_MAX = 64;

// UI messages (records of 32-bit fields; none where not listed).
const uint32_t TRADE_UI_MSG_ITEM_ADDED = 0x10000102;    // {item id}
const uint32_t TRADE_UI_MSG_ITEM_REMOVED = 0x10000103;  // {item id}
const uint32_t TRADE_UI_MSG_CANCELLED = 0x1000015d;
const uint32_t TRADE_UI_MSG_PARTNER_GOLD = 0x1000015e;
const uint32_t TRADE_UI_MSG_ENDED = 0x1000015f;
const uint32_t TRADE_UI_MSG_OPENED = 0x10000160;        // {1 by the partner / 0 asked, id}
const uint32_t TRADE_UI_MSG_PARTNER_6 = 0x10000161;
const uint32_t TRADE_UI_MSG_PARTNER_EMPTIED = 0x10000162;
const uint32_t TRADE_UI_MSG_RESULT_3 = 0x10000163;
const uint32_t TRADE_UI_MSG_PARTNER_COMPLETE = 0x10000164; // {item count}
const uint32_t TRADE_UI_MSG_REFUSED = 0x10000165;
const uint32_t TRADE_UI_MSG_GRANTED = 0x10000166;

struct TradeCliItem
{
    uint32_t itemId;
    uint32_t quantity;
    bool operator==(const TradeCliItem&) const = default;
};

struct TradeCliOffer
{
    uint32_t gold = 0;
    std::vector<TradeCliItem> items;
};

struct TradeCliContext
{
    uint32_t flags = 0; // TRADE_FLAG_*
    ETradeRequest pending = TRADE_REQUEST_NONE;
    uint32_t pendingValue1 = 0; // item id, or the gold of a submit
    uint32_t pendingValue2 = 0; // quantity
    TradeCliOffer own;
    TradeCliOffer partner;
    std::u16string partnerName;
    bool hasPartnerName = false;
};

// The current thread's context, created on first use.
TradeCliContext* TradeCliGetContext();

// Requests: true when sent, false when refused locally (among others while
// another request is pending).
// Without an open trade true, and nothing is sent.
bool TradeCliCancel();
bool TradeCliAccept();
bool TradeCliAddItem(uint32_t itemId, uint32_t quantity);
// Only while the player's acceptance stands.
bool TradeCliRevokeAccept();
// Only an item of the own offer.
bool TradeCliRemoveItem(uint32_t itemId);
// Only while the own offer is submitted.
bool TradeCliWithdrawOffer();
// Not while the own offer is submitted.
bool TradeCliSubmitOffer(uint32_t gold);
bool TradeCliIsRequestPending();
// Whether the player's acceptance stands (asked for, and neither refused
// nor dropped by the partner's taking back the offer).
bool TradeCliIsAccepted();
// True unless a trade is open.
bool TradeCliIsIdle();
// The own or the partner's offer; the items stay valid until the offer
// changes. Any pointer may be null.
void TradeCliGetOffer(uint32_t* gold, uint32_t* itemCount, const TradeCliItem** items);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* itemCount, const TradeCliItem** items);
// Stores a copy of the partner's name; null forgets it.
void TradeCliSetPartnerName(const char16_t* name);
// True when a partner name is stored and equals name exactly.
bool TradeCliIsPartner(const char16_t* name);
// (TradeCliReset, in tradeclireset.h: empties both offers, flags and the
// pending request when the map is left.)

// Message tables: 0x0 to 0x7 sent, 0x0 to 0x9 received.
const unsigned TRADE_SEND_ROW_COUNT = 8;
const unsigned TRADE_RECV_ROW_COUNT = 10;
extern const MsgSendRow TRADE_SEND_ROWS[TRADE_SEND_ROW_COUNT];
extern const MsgRecvRow TRADE_RECV_ROWS[TRADE_RECV_ROW_COUNT];
// The trade messages on the client's game channel, once (a second call does
// nothing), and the other way round on a game server's channel.
void TradeCliRegisterTables();
void TradeCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);

// The connection requests go on (null: the game connection).
void TradeCliSetConnectionProc(MsgConn* (*connection)());
// Every UI message with its record's words (tests, tools).
typedef void (*TradeCliUiObserver)(uint32_t msgId, const uint32_t* values, unsigned count);
void TradeCliSetUiObserver(TradeCliUiObserver observer);
