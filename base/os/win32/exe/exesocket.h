// Socket notifications: the events a socket's notification procedure
// receives on the "W9xSock" thread, and their records. The socket calls
// themselves are ExeSocketConnect, ExeSocketSend, ... (exeio.h).
//
// A socket goes connecting -> connected (EXE_SOCKET_CONNECTED) ->
// disconnected (EXE_SOCKET_DISCONNECTED, once) -> released by its owner; or
// connecting -> failed (EXE_SOCKET_CONNECT_FAILED, with a null socket: the
// layer has already destroyed it). The owner stores its own pointer in the
// user data word at EXE_SOCKET_CONNECTED and releases the socket after
// EXE_SOCKET_DISCONNECTED.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <cstdint>

const unsigned EXE_SOCKET_CONNECT_FAILED = 0; // record: ExeSocketConnectRecord
const unsigned EXE_SOCKET_CONNECTED = 1;      // record: ExeSocketConnectRecord
const unsigned EXE_SOCKET_DISCONNECTED = 2;   // no record
const unsigned EXE_SOCKET_DATA = 4;           // record: ExeSocketDataRecord
const unsigned EXE_SOCKET_COMMAND = 5;        // record: ExeSocketDataRecord

// For EXE_SOCKET_CONNECTED, EXE_SOCKET_DATA and EXE_SOCKET_COMMAND a
// procedure result of 0 shuts the connection down.

struct ExeSocketConnectRecord
{
    void* param;        // the caller's value given to connect
    uint32_t reserved0; // 0
    uint8_t reserved1[24];
    ExeAddr peer;       // zeros when the system cannot tell the peer
    uint32_t firstByte; // the first byte of the initial data, 0 when none
};

struct ExeSocketDataRecord
{
    void* param;        // the command's value; null for data
    uint32_t reserved0; // 0
    const uint8_t* data;
    unsigned bytes;
    // EXE_SOCKET_DATA: set by the procedure to the bytes it used; the rest is
    // presented again, ahead of the next data received.
    unsigned consumed;
};

// Bytes of the receive buffer: a procedure that leaves it full without
// consuming anything ends the connection.
const unsigned EXE_SOCKET_RECEIVE_BYTES = 2920;

// Stops the socket thread, waiting at most ms. Called by the layer's
// shutdown; sockets still open are logged.
void ExeSocketStop(unsigned ms);
