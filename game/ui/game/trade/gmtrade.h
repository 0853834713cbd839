// The player trade window (dialog "DlgTrade"): first, when the partner
// offered the trade, a prompt asking whether to look at it; then the trade
// view with the partner's offer (a read-only cart and gold) above the
// player's own (a cart and a gold edit), a main button that submits or
// takes the offer back, Cancel and Accept. Every action is one request of
// the trade client; while it is out the window's controls are disabled, and
// the answer's broadcast moves the window on. Withdrawals of something
// already offered wait in a queue: the offer (or the acceptance) is taken
// back first.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t DlgTradeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Control messages of the game view.
enum : uint32_t
{
    TRADE_DLG_MSG_VIEW = 70,       // opens the trade view while the prompt shows
    TRADE_DLG_MSG_IS_VIEW = 71,    // out: uint32_t, 1 once the trade view shows
    TRADE_DLG_MSG_PARTNER = 72,    // out: uint32_t, the partner's player id
    TRADE_DLG_MSG_GET_STATE = 73,  // out: uint32_t, the state (ETradeState)
};
// Notifications to the game view: the trade ended after the trade view
// showed; the prompt became the trade view.
const uint32_t TRADE_DLG_NOTIFY_ENDED = 6;
const uint32_t TRADE_DLG_NOTIFY_VIEW = 7;

enum ETradeState : uint32_t
{
    TRADE_STATE_NONE = 0, // the prompt shows
    TRADE_STATE_EDIT = 1,
    TRADE_STATE_OFFERED = 2,
    TRADE_STATE_ACCEPTED = 3,
    TRADE_STATE_FINAL = 4,
    TRADE_STATE_CLOSED = 5,
};

enum ETradeTransaction : uint32_t
{
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_UNACCEPT = 3,
    TRADE_TRANSACT_ADD_ITEM = 4,
    TRADE_TRANSACT_REMOVE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_WITHDRAW = 7,
};

// Children.
enum : uint32_t
{
    TRADE_DLG_BTN_MODIFY = 0,
    TRADE_DLG_BTN_CANCEL = 1,
    TRADE_DLG_BTN_ACCEPT = 2,
    TRADE_DLG_TXT_PARTNER_OFFER = 3,
    TRADE_DLG_TXT_PARTNER_STATUS = 4,
    TRADE_DLG_TXT_WARN_MODIFIED = 5,
    TRADE_DLG_TXT_PLAYER_OFFER = 6,
    TRADE_DLG_CART_PARTNER = 7,
    TRADE_DLG_CART_PLAYER = 8,
    TRADE_DLG_GOLD_PARTNER = 9,
    TRADE_DLG_GOLD_EDIT = 10,
    TRADE_DLG_CONFIRM = 11,
    TRADE_DLG_TXT_PROMPT = 12,
    TRADE_DLG_BTN_DECLINE = 13,
    TRADE_DLG_BTN_VIEW = 14,
};

// Texts and sounds.
const uint32_t TRADE_DLG_TEXT_RECEIVED = 1100; // {partner, list}
const uint32_t TRADE_DLG_TEXT_GIVEN = 1101;    // {partner, list}
const uint32_t TRADE_DLG_TEXT_NOTICE = 1103;   // {partner}
const uint32_t TRADE_DLG_TEXT_CANCELLED = 1113;
const uint32_t TRADE_DLG_SOUND_CANCELLED = 134907;
const uint32_t TRADE_DLG_SOUND_COMPLETED = 134909;
