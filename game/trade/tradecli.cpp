/*
 * Keeps the client's side of a trade: both offers, the state flags and the single request that
 * waits for the server's answer. A request function checks the state, records its request as
 * pending and sends a message; TradecliRecv1 later applies the request or takes it back according
 * to the reply. Other received messages open and close the trade or change the partner's offer,
 * and most changes are announced to the UI by broadcast. All of this works on one context kept in
 * a property slot and created on first use. The message tables must be registered on the game
 * channel for the handlers to be called.
 */
#include "game/trade/tradecli.h"

#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/frame/frame.h"
#include "game/char/cli/charmsgmodulesint.h"
#include "game/net/cli/gcsrv.h"
#include "game/trade/tradeclireset.h"
#include "net/msg/msgconn.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using charmsgmodules::Int;

namespace {

MsgConn* (*s_tradecliConnection)() = GcApiGetGameConnection;
TradeCliUiObserver s_tradecliObserver;

void* TradeCliCreate()
{
    return MEM_NEW(TradeCliContext);
}

void TradeCliDestroy(void* value)
{
    TradeCliContext* context = static_cast<TradeCliContext*>(value);
    MEM_DELETE(context);
}

// The static instance below registers the create and destroy functions during static
// initialization, so no other code has to call for it.
struct CTradeCliRegister
{
    CTradeCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_TRADE, TradeCliCreate);
        PropRegisterDestroy(PROP_SLOT_TRADE, TradeCliDestroy);
    }
} s_tradeCliRegister;

// Each layout starts with the message number, followed by one entry per field, in the order in
// which the senders list their words. The quantity in messages 2 and 5 is Int(1), and their
// senders mask it with 0xff.
const uint32_t DEF_TRADE_SEND_0[] = {0x0, Int(4)};
const uint32_t DEF_TRADE_SEND_1[] = {0x1};
const uint32_t DEF_TRADE_SEND_2[] = {0x2, Int(4), Int(1)};
const uint32_t DEF_TRADE_SEND_3[] = {0x3, Int(4)};
const uint32_t DEF_TRADE_SEND_4[] = {0x4};
const uint32_t DEF_TRADE_SEND_5[] = {0x5, Int(4), Int(1)};
const uint32_t DEF_TRADE_SEND_6[] = {0x6};
const uint32_t DEF_TRADE_SEND_7[] = {0x7};

// The handlers read these fields by position with TradecliWord, so a change to a layout needs the
// matching change in its handler.
const uint32_t DEF_TRADE_RECV_0[] = {0x0, Int(4)};
const uint32_t DEF_TRADE_RECV_1[] = {0x1, Int(1)};
const uint32_t DEF_TRADE_RECV_2[] = {0x2, Int(1), Int(4)};
const uint32_t DEF_TRADE_RECV_3[] = {0x3, Int(4)};
const uint32_t DEF_TRADE_RECV_4[] = {0x4, Int(4), Int(1)};
const uint32_t DEF_TRADE_RECV_5[] = {0x5, Int(4)};
const uint32_t DEF_TRADE_RECV_6[] = {0x6};
const uint32_t DEF_TRADE_RECV_7[] = {0x7};
const uint32_t DEF_TRADE_RECV_8[] = {0x8};
const uint32_t DEF_TRADE_RECV_9[] = {0x9};

// Broadcasts a UI message whose record is the words (none: no record).
void TradecliBroadcast(uint32_t msgId, std::initializer_list<uint32_t> words)
{
    // Room for two words, the most that any caller passes; a longer list would write past the end.
    uint32_t record[2] = {};
    std::copy(words.begin(), words.end(), record);
    FrameBroadcastMessage(msgId, words.size() ? record : nullptr, nullptr);
    // The observer runs after the broadcast and always gets the record's address, so it must go by
    // the count, which is 0 for a message without a record.
    if (s_tradecliObserver)
        s_tradecliObserver(msgId, record, unsigned(words.size()));
}

void TradecliSend(std::initializer_list<uint32_t> words)
{
    // The first word is the message number. With no connection the message is dropped, and the
    // caller is not told.
    if (MsgConn* conn = s_tradecliConnection())
        MsgConnSend(conn, unsigned(words.size() * sizeof(uint32_t)), words.begin());
}

// A request may go out only while none is pending.
bool TradecliStart(TradeCliContext* context, ETradeRequest kind, uint32_t value1 = 0,
                   uint32_t value2 = 0)
{
    // Leaves the waiting request as it is and reports false, so a caller must start its request
    // before it changes flags or sends.
    if (context->pending != TRADE_REQUEST_NONE)
        return false;
    context->pending = kind;
    context->pendingValue1 = value1;
    context->pendingValue2 = value2;
    return true;
}

// Clears the values only; the caller resets the request kind itself.
void TradecliClearPending(TradeCliContext* context)
{
    context->pendingValue1 = 0;
    context->pendingValue2 = 0;
}

// The trade is over (ended or cancelled): the own items go back to the
// inventory's view, then the closing UI message; everything is emptied.
void TradecliClose(TradeCliContext* context, uint32_t msgId)
{
    // The items are announced while the offer still holds them, and the state is emptied after the
    // closing message. A listener that reads the offer during these broadcasts still sees the old
    // one.
    for (const TradeCliItem& item : context->own.items)
        TradecliBroadcast(TRADE_UI_MSG_ITEM_REMOVED, {item.itemId});
    TradecliBroadcast(msgId, {});
    context->flags = 0;
    context->pending = TRADE_REQUEST_NONE;
    context->own = {};
    context->partner = {};
}

void TradecliGetOfferOf(const TradeCliOffer& offer, uint32_t* gold, uint32_t* itemCount,
                        const TradeCliItem** items)
{
    // Callers may pass null for any result they don't need.
    if (gold)
        *gold = offer.gold;
    if (itemCount)
        *itemCount = uint32_t(offer.items.size());
    // Points into the offer's own vector, so it is valid only until that offer next changes. An
    // empty offer gives null.
    if (items)
        *items = offer.items.empty() ? nullptr : offer.items.data();
}

uint32_t TradecliWord(const void* record, unsigned index)
{
    uint32_t value;
    // Index 0 is the first field after the message number, at bytes 4 to 7. Copying the bytes puts
    // no alignment demand on the record.
    std::memcpy(&value, static_cast<const uint8_t*>(record) + (index + 1) * sizeof(value),
                sizeof(value));
    return value;
}

// The reply to the pending request.
void TradecliOnGranted(TradeCliContext* context)
{
    switch (context->pending) {
        case TRADE_REQUEST_ADD_ITEM:
            // An own item enters the offer only here, once granted, from the values kept when the
            // request was sent.
            context->own.items.push_back({context->pendingValue1, context->pendingValue2});
            TradecliBroadcast(TRADE_UI_MSG_ITEM_ADDED, {context->pendingValue1});
            TradecliClearPending(context);
            break;
        case TRADE_REQUEST_REVOKE_ACCEPT:
            // Taking back the acceptance also takes back the submitted offer, so
            // TradeCliSubmitOffer can be used again.
            context->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
            context->pendingValue1 = 0;
            break;
        case TRADE_REQUEST_REMOVE_ITEM: {
            std::vector<TradeCliItem>& items = context->own.items;
            // Both id and quantity must match the values TradeCliRemoveItem saved. If nothing
            // matches, the offer stays as it is and the request still ends.
            auto found = std::find_if(items.begin(), items.end(), [&](const TradeCliItem& item) {
                return item.itemId == context->pendingValue1 &&
                       item.quantity == context->pendingValue2;
            });
            if (found != items.end()) {
                // Saved before the erase, which invalidates the iterator.
                const uint32_t itemId = found->itemId;
                items.erase(found);
                TradecliBroadcast(TRADE_UI_MSG_ITEM_REMOVED, {itemId});
            }
            TradecliClearPending(context);
            break;
        }
        case TRADE_REQUEST_WITHDRAW_OFFER:
            context->flags &= ~TRADE_FLAG_SUBMITTED;
            context->pendingValue1 = 0;
            break;
        case TRADE_REQUEST_SUBMIT_OFFER:
            // The submitted flag was set when the request went out; only the gold waits for the
            // grant.
            context->own.gold = context->pendingValue1;
            context->pendingValue1 = 0;
            break;
        // An accept request needs nothing more here, because its flag was set when it was sent.
        default:
            break;
    }
    // Cleared before the broadcast, so a listener can start its next request from this message.
    // During the item messages above, the request still counts as pending.
    context->pending = TRADE_REQUEST_NONE;
    TradecliBroadcast(TRADE_UI_MSG_GRANTED, {});
}

// Takes back the flags that accept and submit set early. Items need no undoing, since they change
// only on a grant, and a refused revoke or withdraw leaves the flags as they were.
void TradecliOnRefused(TradeCliContext* context)
{
    switch (context->pending) {
        case TRADE_REQUEST_ACCEPT:
            context->flags &= ~TRADE_FLAG_ACCEPTED;
            break;
        case TRADE_REQUEST_ADD_ITEM:
        case TRADE_REQUEST_REMOVE_ITEM:
            TradecliClearPending(context);
            break;
        case TRADE_REQUEST_SUBMIT_OFFER:
            context->flags &= ~TRADE_FLAG_SUBMITTED;
            context->pendingValue1 = 0;
            break;
        default:
            break;
    }
    context->pending = TRADE_REQUEST_NONE;
    TradecliBroadcast(TRADE_UI_MSG_REFUSED, {});
}

// -- Received messages --------------------------------------------------------

// A trade starts empty. A start while another trade is open (the server
// never closed it) drops what that one left: the own items are released in
// the inventory's view, the offers, flags and the pending request go.
void TradecliOpen(TradeCliContext* context)
{
    if (context->flags || context->pending != TRADE_REQUEST_NONE || !context->own.items.empty() ||
        !context->partner.items.empty()) {
        LOG_AT(2, "Trade: a trade started while another was open; the previous one is dropped");
        for (const TradeCliItem& item : context->own.items)
            TradecliBroadcast(TRADE_UI_MSG_ITEM_REMOVED, {item.itemId});
    }
    context->pending = TRADE_REQUEST_NONE;
    TradecliClearPending(context);
    context->own = {};
    context->partner = {};
    // Assigned, not added, so that submitted and accepted flags of an earlier trade don't carry
    // over.
    context->flags = TRADE_FLAG_OPEN;
}

// Opens the trade and answers the server with the same id. The UI message carries 1 here and 0 in
// TradecliRecv5, which opens a trade without sending an answer.
int TradecliRecv0(const void* record, void*)
{
    const uint32_t id = TradecliWord(record, 0);
    TradecliOpen(TradeCliGetContext());
    TradecliSend({0x0, id});
    TradecliBroadcast(TRADE_UI_MSG_OPENED, {1, id});
    return 1;
}

int TradecliRecv5(const void* record, void*)
{
    TradecliOpen(TradeCliGetContext());
    TradecliBroadcast(TRADE_UI_MSG_OPENED, {0, TradecliWord(record, 0)});
    return 1;
}

int TradecliRecv1(const void* record, void*)
{
    TradeCliContext* context = TradeCliGetContext();
    // A reply can come in after the trade has closed; it must not act on a request that no longer
    // exists.
    if (!(context->flags & TRADE_FLAG_OPEN)) {
        LOG_AT(1, "Trade: reply without an open trade dropped");
        return 1;
    }
    switch (TradecliWord(record, 0)) {
        case TRADE_RESULT_GRANTED:
            TradecliOnGranted(context);
            break;
        case TRADE_RESULT_REFUSED:
            TradecliOnRefused(context);
            break;
        case TRADE_RESULT_CANCELLED:
            TradecliClose(context, TRADE_UI_MSG_CANCELLED);
            break;
        // Only tells the UI: the pending request and the offers stay as they are.
        case TRADE_RESULT_3:
            TradecliBroadcast(TRADE_UI_MSG_RESULT_3, {});
            break;
        default:
            break;
    }
    return 1;
}

int TradecliRecv3(const void* record, void*)
{
    // Replaces the partner's gold; the amounts are not summed.
    TradeCliGetContext()->partner.gold = TradecliWord(record, 0);
    TradecliBroadcast(TRADE_UI_MSG_PARTNER_GOLD, {});
    return 1;
}

int TradecliRecv4(const void* record, void*)
{
    std::vector<TradeCliItem>& items = TradeCliGetContext()->partner.items;
    // Tested before the item is added, so the list never grows past the limit. No UI message is
    // sent for a single item; TradecliRecv2 announces the offer with its count.
    if (items.size() >= TRADE_PARTNER_ITEMS_MAX) {
        LOG_AT(1, "Trade: more than %u items offered by the partner; dropped",
               TRADE_PARTNER_ITEMS_MAX);
        return 1;
    }
    items.push_back({TradecliWord(record, 0), TradecliWord(record, 1)});
    return 1;
}

int TradecliRecv2(const void* record, void*)
{
    const uint32_t status = TradecliWord(record, 0);
    if (status != TRADE_STATUS_OFFER_COUNT) {
        LOG_AT(1, "Trade: offer status %u dropped", status);
        return 1;
    }
    TradecliBroadcast(TRADE_UI_MSG_PARTNER_COMPLETE, {TradecliWord(record, 1)});
    return 1;
}

int TradecliRecv7(const void*, void*)
{
    TradeCliContext* context = TradeCliGetContext();
    context->partner = {};
    // This is the difference from TradecliRecv8: the player's own acceptance is withdrawn too,
    // while a submitted offer stays submitted.
    context->flags &= ~TRADE_FLAG_ACCEPTED;
    TradecliBroadcast(TRADE_UI_MSG_PARTNER_EMPTIED, {});
    return 1;
}

int TradecliRecv8(const void*, void*)
{
    TradeCliGetContext()->partner = {};
    TradecliBroadcast(TRADE_UI_MSG_PARTNER_EMPTIED, {});
    return 1;
}

int TradecliRecv6(const void*, void*)
{
    TradecliBroadcast(TRADE_UI_MSG_PARTNER_6, {});
    return 1;
}

int TradecliRecv9(const void*, void*)
{
    TradecliClose(TradeCliGetContext(), TRADE_UI_MSG_ENDED);
    return 1;
}

} // namespace

// The count is taken from the array itself, so a layout can gain a field without a change here.
#define TRADECLI_SEND(id) {DEF_TRADE_SEND_##id, arrsize(DEF_TRADE_SEND_##id)}
const MsgSendRow TRADE_SEND_ROWS[TRADE_SEND_ROW_COUNT] = {
    TRADECLI_SEND(0), TRADECLI_SEND(1), TRADECLI_SEND(2), TRADECLI_SEND(3),
    TRADECLI_SEND(4), TRADECLI_SEND(5), TRADECLI_SEND(6), TRADECLI_SEND(7),
};
#undef TRADECLI_SEND

// The number picks both the layout and the handler, so the two stay paired even though the rows
// are not in numeric order.
#define TRADECLI_RECV(id) {DEF_TRADE_RECV_##id, arrsize(DEF_TRADE_RECV_##id), TradecliRecv##id}
const MsgRecvRow TRADE_RECV_ROWS[TRADE_RECV_ROW_COUNT] = {
    TRADECLI_RECV(0), TRADECLI_RECV(5), TRADECLI_RECV(1), TRADECLI_RECV(3), TRADECLI_RECV(4),
    TRADECLI_RECV(2), TRADECLI_RECV(7), TRADECLI_RECV(8), TRADECLI_RECV(6), TRADECLI_RECV(9),
};
#undef TRADECLI_RECV

// Creates the context on first use and puts it in the slot, so later calls return the same one. It
// belongs to the slot, whose registered destroy function deletes it.
TradeCliContext* TradeCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_TRADE);
    if (!context) {
        context = TradeCliCreate();
        PropContextSetSlot(PROP_SLOT_TRADE, context);
    }
    return static_cast<TradeCliContext*>(context);
}

// -- Requests -----------------------------------------------------------------

bool TradeCliCancel()
{
    TradeCliContext* context = TradeCliGetContext();
    // With no trade open there is nothing to cancel, which counts as success; false means that
    // another request is pending. After the send, the trade stays open until the server's message
    // closes it.
    if (!(context->flags & TRADE_FLAG_OPEN))
        return true;
    if (!TradecliStart(context, TRADE_REQUEST_CANCEL))
        return false;
    TradecliSend({0x1});
    return true;
}

bool TradeCliAccept()
{
    TradeCliContext* context = TradeCliGetContext();
    if (!TradecliStart(context, TRADE_REQUEST_ACCEPT))
        return false;
    // Set before the server answers, so TradeCliIsAccepted is true at once; a refusal clears it
    // again.
    context->flags |= TRADE_FLAG_ACCEPTED;
    TradecliSend({0x7});
    return true;
}

bool TradeCliAddItem(uint32_t itemId, uint32_t quantity)
{
    TradeCliContext* context = TradeCliGetContext();
    if (!TradecliStart(context, TRADE_REQUEST_ADD_ITEM, itemId, quantity))
        return false;
    // The quantity field holds one byte, so callers must keep it within 0 to 255: 300 would go out
    // as 44.
    TradecliSend({0x2, itemId, quantity & 0xff});
    return true;
}

bool TradeCliRevokeAccept()
{
    TradeCliContext* context = TradeCliGetContext();
    // The flag is tested first, so a call that doesn't apply never occupies the pending slot.
    if (!(context->flags & TRADE_FLAG_ACCEPTED) ||
        !TradecliStart(context, TRADE_REQUEST_REVOKE_ACCEPT))
        return false;
    TradecliSend({0x4});
    return true;
}

bool TradeCliRemoveItem(uint32_t itemId)
{
    TradeCliContext* context = TradeCliGetContext();
    const std::vector<TradeCliItem>& items = context->own.items;
    auto found = std::find_if(items.begin(), items.end(),
                              [&](const TradeCliItem& item) { return item.itemId == itemId; });
    // The search result is checked before its quantity is read. That quantity is kept with the
    // request, so the grant can find the same entry; if an id occurs twice, the first entry is
    // used.
    if (found == items.end() ||
        !TradecliStart(context, TRADE_REQUEST_REMOVE_ITEM, itemId, found->quantity))
        return false;
    TradecliSend({0x5, itemId, found->quantity & 0xff});
    return true;
}

bool TradeCliWithdrawOffer()
{
    TradeCliContext* context = TradeCliGetContext();
    if (!(context->flags & TRADE_FLAG_SUBMITTED) ||
        !TradecliStart(context, TRADE_REQUEST_WITHDRAW_OFFER))
        return false;
    TradecliSend({0x6});
    return true;
}

bool TradeCliSubmitOffer(uint32_t gold)
{
    TradeCliContext* context = TradeCliGetContext();
    // A second submit fails until the first is refused, withdrawn or revoked with the acceptance.
    if ((context->flags & TRADE_FLAG_SUBMITTED) ||
        !TradecliStart(context, TRADE_REQUEST_SUBMIT_OFFER, gold))
        return false;
    context->flags |= TRADE_FLAG_SUBMITTED;
    TradecliSend({0x3, gold});
    return true;
}

bool TradeCliIsRequestPending()
{
    return TradeCliGetContext()->pending != TRADE_REQUEST_NONE;
}

bool TradeCliIsAccepted()
{
    return (TradeCliGetContext()->flags & TRADE_FLAG_ACCEPTED) != 0;
}

bool TradeCliIsIdle()
{
    // Looks at the open flag alone; a pending request does not count.
    return !(TradeCliGetContext()->flags & TRADE_FLAG_OPEN);
}

void TradeCliGetOffer(uint32_t* gold, uint32_t* itemCount, const TradeCliItem** items)
{
    TradecliGetOfferOf(TradeCliGetContext()->own, gold, itemCount, items);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* itemCount, const TradeCliItem** items)
{
    TradecliGetOfferOf(TradeCliGetContext()->partner, gold, itemCount, items);
}

void TradeCliSetPartnerName(const char16_t* name)
{
    TradeCliContext* context = TradeCliGetContext();
    // The flag keeps "no partner" apart from a partner with an empty name.
    context->hasPartnerName = name != nullptr;
    context->partnerName = name ? name : u"";
}

bool TradeCliIsPartner(const char16_t* name)
{
    const TradeCliContext* context = TradeCliGetContext();
    // The name must match exactly, including case. A null name, or no partner set, never matches.
    return context->hasPartnerName && name && context->partnerName == name;
}

void TradeCliReset()
{
    TradeCliContext* context = TradeCliGetContext();
    // Empties the trade without any broadcast, so the UI is not told that items were released. The
    // partner's name is kept.
    context->own = {};
    context->partner = {};
    context->flags = 0;
    context->pending = TRADE_REQUEST_NONE;
    context->pendingValue1 = 0;
}

// -- Tables and hooks -----------------------------------------------------------

void TradeCliRegisterTables()
{
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    // Message 9 is one of the rows registered below, so finding it means the tables are already in
    // place and must not be registered twice. The channel is released before registering.
    const bool registered = channel && MsgChannelGetRecvDef(channel, 0x9);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, TRADE_SEND_ROWS, TRADE_SEND_ROW_COUNT,
                           TRADE_RECV_ROWS, TRADE_RECV_ROW_COUNT);
}

void TradeCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    // Builds the other end of the channel by swapping directions: what the client receives, the
    // peer sends, and the other way round. The row arrays last only for this call, while the
    // layouts they point to are static.
    MsgSendRow send[TRADE_RECV_ROW_COUNT];
    for (unsigned i = 0; i < TRADE_RECV_ROW_COUNT; ++i)
        send[i] = {TRADE_RECV_ROWS[i].cmds, TRADE_RECV_ROWS[i].count};
    MsgRecvRow recv[TRADE_SEND_ROW_COUNT];
    // Every message from the client goes to the one dispatch proc, in place of a handler for each
    // number.
    for (unsigned i = 0; i < TRADE_SEND_ROW_COUNT; ++i)
        recv[i] = {TRADE_SEND_ROWS[i].cmds, TRADE_SEND_ROWS[i].count, dispatch};
    MsgChannelRegister(channelKey, owner, send, TRADE_RECV_ROW_COUNT, recv, TRADE_SEND_ROW_COUNT);
}

void TradeCliSetConnectionProc(MsgConn* (*connection)())
{
    // Null restores the game connection, so TradecliSend always has a function to call.
    s_tradecliConnection = connection ? connection : GcApiGetGameConnection;
}

void TradeCliSetUiObserver(TradeCliUiObserver observer)
{
    // Null turns the observer off.
    s_tradecliObserver = observer;
}
