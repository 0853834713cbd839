// The realm's trace of client messages: one line of text a message, its id
// and its fields in definition order, readable and the same from run to run.
// Secrets never appear: byte fields (keys, tickets, hashes, hardware ids)
// show only their size; digests, the matrix card's answer and the text
// fields of payment messages are hidden; the machine's and the build's
// values are named, not shown; and a record that does not fit its
// definition says so.
#pragma once

#include "net/msg/msgchannel.h"

#include <string>

// "{1, "demo", <16 bytes>, <hidden>}": the fields of a record of the given
// definition (the id word first, as the message layer hands records over).
std::string RealmTraceFields(const MsgSendRow& def, const void* record, unsigned bytes);
// The same for a record the client sent the game server: the log-in
// channel's labels and payment ids stand for nothing there; the frame rate
// a ping is answered with reads "<frame rate>".
std::string RealmTraceGameFields(const MsgSendRow& def, const void* record, unsigned bytes);
