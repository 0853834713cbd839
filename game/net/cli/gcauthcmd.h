// The log-in server's channel (key 3): the messages the client sends and
// those it accepts. The definitions are shared with the test realm's log-in
// server, which registers them the other way round.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

// Client to server.
const unsigned GC_AUTH_SEND_KEEPALIVE = 0;
const unsigned GC_AUTH_SEND_CLIENT_NAMES = 1;
const unsigned GC_AUTH_SEND_CLIENT_ID = 2;
const unsigned GC_AUTH_SEND_ACCOUNT_CREATE = 3;
const unsigned GC_AUTH_SEND_EMAIL_CHANGE = 5;
const unsigned GC_AUTH_SEND_CHAR_DELETE = 7;
const unsigned GC_AUTH_SEND_CHAR_CREATE = 9;
const unsigned GC_AUTH_SEND_CHAR_PLAY = 10;
const unsigned GC_AUTH_SEND_LOGOUT = 13;
const unsigned GC_AUTH_SEND_ONLINE_STATUS = 14;
const unsigned GC_AUTH_SEND_SYSTEM_INFO = 15;
const unsigned GC_AUTH_SEND_LANGUAGE = 22;
const unsigned GC_AUTH_SEND_PASSWORD_CHANGE = 25;
const unsigned GC_AUTH_SEND_PREFS_CHUNK = 32;
const unsigned GC_AUTH_SEND_PREFS_START = 33;
const unsigned GC_AUTH_SEND_FRIEND_BY_ID = 12;
const unsigned GC_AUTH_SEND_FRIEND_BY_NAMES = 26;
const unsigned GC_AUTH_SEND_STORE_BILLING = 31;
const unsigned GC_AUTH_SEND_DATA_CRC = 35;
const unsigned GC_AUTH_SEND_STORE_LOGIN = 36;
const unsigned GC_AUTH_SEND_PRICE_QUERY = 43;
const unsigned GC_AUTH_SEND_STORE_OPEN_NO_ACCOUNT = 48;
const unsigned GC_AUTH_SEND_PHONE_PAY = 51;
const unsigned GC_AUTH_SEND_PHONE_QUERY = 52;
const unsigned GC_AUTH_SEND_STORE_OPEN = 39;
const unsigned GC_AUTH_SEND_CHAR_RENAME = 42;
const unsigned GC_AUTH_SEND_STORE_PURCHASE = 54;
const unsigned GC_AUTH_SEND_CHAR_RENAME_PAID = 55;
const unsigned GC_AUTH_SEND_PORTAL_LOGIN = 56;

// Server to client.
const unsigned GC_AUTH_RECV_PING = 0;
const unsigned GC_AUTH_RECV_SESSION = 1;
const unsigned GC_AUTH_RECV_RESULT = 3;
const unsigned GC_AUTH_RECV_LOG = 4;
const unsigned GC_AUTH_RECV_CHARACTER = 7;
const unsigned GC_AUTH_RECV_GAME_ADDRESS = 8;
const unsigned GC_AUTH_RECV_TRAVEL = 9;
const unsigned GC_AUTH_RECV_NOTICE_TEXTS = 13;
const unsigned GC_AUTH_RECV_FRIEND = 16;
const unsigned GC_AUTH_RECV_LOGIN_REPLY = 17;
const unsigned GC_AUTH_RECV_FRIEND_ADDED = 18;
const unsigned GC_AUTH_RECV_FRIENDS_END = 19;
const unsigned GC_AUTH_RECV_REGION = 20;
const unsigned GC_AUTH_RECV_ACCOUNT_PREFS = 22;
const unsigned GC_AUTH_RECV_SERVER_DATA = 23;
const unsigned GC_AUTH_RECV_ACCOUNT_VALUES = 24;
const unsigned GC_AUTH_RECV_DISTRICT_COUNTS = 26;
const unsigned GC_AUTH_RECV_LOGIN_VALUES = 27;
const unsigned GC_AUTH_RECV_STORE_VALUE = 28;
const unsigned GC_AUTH_RECV_STORE_SESSION = 29;
const unsigned GC_AUTH_RECV_PURCHASE_VALUES = 30;
const unsigned GC_AUTH_RECV_PRICE_LIST = 31;
const unsigned GC_AUTH_RECV_LOGIN_EXTRA = 34;
const unsigned GC_AUTH_RECV_CATALOGUE_ROW = 35;
const unsigned GC_AUTH_RECV_PHONE_INFO = 36;

const unsigned GC_AUTH_SEND_ROWS = 51;
const unsigned GC_AUTH_RECV_ROWS = 33;

const unsigned GC_AUTH_PREFS_CHUNK_BYTES = 512;
const unsigned GC_AUTH_SERVER_DATA_CHUNK_BYTES = 4096;

// The definitions in table order; the receive handlers are the client's.
extern const MsgSendRow GC_AUTH_SEND_DEFS[GC_AUTH_SEND_ROWS];
extern const MsgSendRow GC_AUTH_RECV_DEFS[GC_AUTH_RECV_ROWS];
// The definition of a message id of one direction, or null.
const MsgSendRow* GcAuthFindDef(bool clientSends, unsigned id);
// A field of a received record (field 0 is the first after the id word);
// byte areas and texts point into the record. *bytes receives the field's
// size; for an array's data, the bytes in use.
const uint8_t* GcAuthRecordField(bool clientSends, const void* record, unsigned field,
                                 unsigned* bytes = nullptr);
uint32_t GcAuthRecordWord(bool clientSends, const void* record, unsigned field);
// The same for a record of the definition row (the record starts with its
// id word).
const uint8_t* GcAuthRowField(const MsgSendRow& row, const void* record, unsigned field,
                              unsigned* bytes = nullptr);
