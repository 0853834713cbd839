// The log-in server's account events: the codes of the FRAME_MSG_EVENT_MESSAGE
// records (sender 0) that the log-in page, its dialogs, the account dialogs
// and the message of the day follow. Constants only; any thread.
#pragma once

#include <cstdint>

// The client's territory (payload: the territory word).
const uint32_t ACT_SERVER_EVENT_TERRITORY = 10;
// The answer to a log-in request (payload: the result word, then the error).
const uint32_t ACT_SERVER_EVENT_LOGIN = 14;
// The account's e-mail validation status (payload: the status word).
const uint32_t ACT_SERVER_EVENT_EMAIL_STATUS = 15;
// The account's address was changed (payload: a word, then the old and the
// new address).
const uint32_t ACT_SERVER_EVENT_EMAIL_CHANGED = 16;
// The answer to a request to send the validation mail again (payload: the
// result word).
const uint32_t ACT_SERVER_EVENT_EMAIL_RESENT = 17;
// The message-of-the-day file arrived.
const uint32_t ACT_SERVER_EVENT_MOTD = 51;
// The answer to a matrix card challenge (payload: the result word).
const uint32_t ACT_SERVER_EVENT_MATRIX = 191;
// The account asks for a second authentication (payload: the reason word).
const uint32_t ACT_SERVER_EVENT_SECOND_AUTH = 205;
