/*
 * Sends the player's lines to the game server and remembers slash commands in a ring of slots, so
 * that a later server message naming a slot can have that command forwarded. CommCliSendText fills
 * the ring, CommCliHandleMessage reads it, and CommCliClear and CommCliReset empty it. The code
 * also passes coded texts to the UI, looks up text ids for numeric codes and registers the message
 * tables for both ends.
 */
#include "game/comm/commcli.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charmsgmodulesint.h"
#include "game/comm/commclireset.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgconn.h"

#include <cstring>

namespace {

// The sent lines by slot: a slash command's copy, or null.
char16_t* s_commLines[COMM_SAVED_LINES];
unsigned s_commNextSlot;
CommCliUiObserver s_commObserver;

const uint32_t DEF_COMM_SEND_62[] = {COMM_MSG_SEND_TEXT, charmsgmodules::AGENT_ID,
                                     charmsgmodules::Text(COMM_TEXT_CHARS)};
const uint32_t DEF_COMM_RECV_105[] = {COMM_MSG_FORWARD_LINE, charmsgmodules::Int(4)};

int CommcliRecv105(const void* record, void*)
{
    // Word 0 is the message id and word 1 the slot, which CommCliHandleMessage checks against the
    // ring's size.
    uint32_t words[2];
    std::memcpy(words, record, sizeof(words));
    CommCliHandleMessage(words[1]);
    return 1;
}

void CommcliFreeLines()
{
    for (char16_t*& line : s_commLines) {
        MEM_FREE(line);
        // Null marks the slot as empty for CommCliHandleMessage and keeps a later free from
        // releasing the same copy twice.
        line = nullptr;
    }
}

struct CommcliCode
{
    uint32_t code;
    uint32_t textId;
};
// Searched from the front, so the order is free but a repeated code would hide its later entry.
// Codes may share a text: 2 and 118 both give 1646.
const CommcliCode COMMCLI_CODES[] = {
    {2, 1646},  {23, 501},   {28, 715},   {31, 1275},  {36, 499},    {37, 500},
    {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},   {65, 1924},
    {91, 502},  {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
};

} // namespace

const MsgSendRow COMM_SEND_ROWS[1] = {{DEF_COMM_SEND_62, arrsize(DEF_COMM_SEND_62)}};
const MsgRecvRow COMM_RECV_ROWS[1] = {
    {DEF_COMM_RECV_105, arrsize(DEF_COMM_RECV_105), CommcliRecv105}};

void CommCliSendText(const char16_t* text, uint32_t targetAgentId)
{
    ASSERT_MSG(text, "text");
    // Every line counts for the server's numbering, but only slash commands
    // are kept: chat text and whispers never go on to the log-in server.
    char16_t*& line = s_commLines[s_commNextSlot];
    // The slot's former command goes even when the new line is chat, so an old command can't be
    // forwarded under a newer line's number.
    MEM_FREE(line);
    line = text[0] == u'/' ? StrDup(text) : nullptr;
    s_commNextSlot = s_commNextSlot + 1 < COMM_SAVED_LINES ? s_commNextSlot + 1 : 0;

    CommMsgSendText msg = {};
    msg.id = COMM_MSG_SEND_TEXT;
    msg.targetAgentId = targetAgentId;
    StrCopy(msg.text, text, COMM_TEXT_CHARS);
    if (MsgConn* conn = GcApiGetGameConnection())
        MsgConnSend(conn, sizeof(msg), &msg);
}

void CommCliHandleMessage(uint32_t slot)
{
    // The slot comes from the server, so its range is checked before the array is read. A
    // forwarded line stays in its slot, and a repeated message forwards it again.
    if (slot >= COMM_SAVED_LINES || !s_commLines[slot]) {
        LOG_AT(1, "Comm: no command in slot %u to forward; ignored", slot);
        return;
    }
    GcApiSendTextCheck(s_commLines[slot]);
}

void CommCliClear()
{
    // s_commNextSlot stays as it is, so the numbering of later lines carries on; CommCliReset
    // restarts it at 0.
    CommcliFreeLines();
}

void CommCliReset()
{
    s_commNextSlot = 0;
    CommcliFreeLines();
}

void CommCliShowCodedText(int32_t commType, const char16_t* codedText)
{
    ASSERT_MSG(codedText, "codedText");
    // The text is validated before TextResolveParams works on it.
    if (commType < 0 || commType >= COMM_TYPES || !TextValidateCoded(codedText)) {
        LOG_AT(2, "Comm: an invalid coded text of comm type %d dropped", commType);
        return;
    }
    // The record lives on the stack, so the observer must not keep its address.
    CommCliCodedTextRec rec = {commType,
                               TextResolveParams(codedText, TEXT_PARAM_RESOLVE_1,
                                                 TEXT_PARAM_RESOLVE_3, CharCliPlayerGetName)};
    FrameBroadcastMessage(COMM_UI_MSG_CODED_TEXT, &rec, nullptr);
    if (s_commObserver)
        s_commObserver(COMM_UI_MSG_CODED_TEXT, &rec);
}

uint32_t CommCliGetCodeTextId(uint32_t code)
{
    for (const CommcliCode& entry : COMMCLI_CODES)
        if (entry.code == code)
            return entry.textId;
    // 0 means the code has no text; code 3, for example, ends here.
    return 0;
}

void CommCliRegisterTables()
{
    CMsgChannel* channel = MsgChannelAcquire(MSG_CHANNEL_GAME, nullptr, nullptr);
    // The receive definition of the forward message shows that the tables are already in place, so
    // a repeated call registers nothing twice.
    const bool registered = channel && MsgChannelGetRecvDef(channel, COMM_MSG_FORWARD_LINE);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, COMM_SEND_ROWS, arrsize(COMM_SEND_ROWS),
                           COMM_RECV_ROWS, arrsize(COMM_RECV_ROWS));
}

void CommCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    // The roles are mirrored: the peer sends what the client receives, and the client's lines go
    // to the given dispatch. Both ends share the same definition arrays, so a changed layout
    // reaches both.
    const MsgSendRow send[] = {{DEF_COMM_RECV_105, arrsize(DEF_COMM_RECV_105)}};
    const MsgRecvRow recv[] = {{DEF_COMM_SEND_62, arrsize(DEF_COMM_SEND_62), dispatch}};
    MsgChannelRegister(channelKey, owner, send, arrsize(send), recv, arrsize(recv));
}

void CommCliSetUiObserver(CommCliUiObserver observer)
{
    // There is one observer at a time; a new one replaces the last, and null turns it off.
    s_commObserver = observer;
}
