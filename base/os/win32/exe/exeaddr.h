// Network addresses and host-name look-ups.
//
// The address record is the 24-byte form every socket and look-up uses:
// {family 2, port (network order), IPv4 address (network order), 16 zero
// bytes}. Whoever sends it writes it field by field.
//
// Host names are resolved on the "ExeLookup" thread, which hands the
// addresses to the asker's procedure; the resolving itself goes through the
// operation table's resolver slot (getaddrinfo here), which tests replace. A
// hosts-override setting maps generated server names to loopback addresses,
// so that whole server sets can run on 127.0.0.x.
#pragma once

#include "base/os/win32/exe/exeapi.h"

#include <cstdint>

const uint16_t EXE_ADDR_FAMILY_INET = 2;

struct ExeAddr
{
    uint16_t family; // EXE_ADDR_FAMILY_INET
    uint16_t port;   // network byte order
    uint32_t ip;     // network byte order
    uint8_t zero[16];
};
static_assert(sizeof(ExeAddr) == 24);

// Address texts: 0 the dotted address, 1 the address and ":" and the port.
const unsigned EXE_ADDR_FORMAT_IP = 0;
const unsigned EXE_ADDR_FORMAT_IP_PORT = 1;

// Parses "a.b.c.d[:port]" after leading blanks: up to four numbers (decimal,
// "0x" hexadecimal or leading-0 octal), each at most 255, the first the most
// significant; missing bytes are 0 ("10.5" is 10.5.0.0). The text may end
// after any number (end, blank or ":"). The port after ":" follows the same
// rules, else the default port is taken; ports 0 and above 65,535, an
// address of 0, a fifth part or any other character give false. The record
// is cleared first in every case.
bool ExeAddrFromString(ExeAddr* addr, const char16_t* text, unsigned defaultPort);
// Prints the address in a format; returns the characters written.
unsigned ExeAddrToString(const ExeAddr* addr, char16_t* text, unsigned chars, unsigned format);
// Builds a record from an IPv4 address and a port, both in host order.
void ExeAddrSet(ExeAddr* addr, uint32_t ip, unsigned port);

unsigned ExeAddrGetPort(const ExeAddr* addr); // host order
void ExeAddrSetPort(unsigned port, ExeAddr* addr);
bool ExeAddrEqualIp(const ExeAddr* a, const ExeAddr* b);
// Orders by the stored address word as an unsigned number, then by the
// difference of the stored port words.
int ExeAddrCompare(const ExeAddr* a, const ExeAddr* b);

// (caller's value, host name as given, address count, addresses). Called
// exactly once per look-up, on the "ExeLookup" thread; the array lives only
// during the call. A name that does not resolve, a cancelled look-up and one
// pending at shutdown all report 0 addresses.
typedef void (*ExeAddrLookupProc)(void* param, const char16_t* name, unsigned addrCount,
                                  const ExeAddr* addrs);

// Starts a look-up of a host name (at most 127 characters are used). A ":"
// with a port other than 0 after the name replaces the default port. The
// cancel id (odd, never 0) is stored through cancelId.
void ExeAddrLookup(unsigned* cancelId, ExeAddrLookupProc lookupProc, const char16_t* name,
                   unsigned defaultPort, void* param);
// Cancels the procedure's pending look-ups with that cancel id (0: all of
// them); each still reports, with 0 addresses.
void ExeAddrLookupCancel(ExeAddrLookupProc lookupProc, unsigned cancelId);
// Stops the look-up thread, waiting at most ms; look-ups still pending
// report 0 addresses first. Called by the layer's shutdown.
void ExeLookupStop(unsigned ms);

// The hosts override: "name=address" entries separated by blanks, "," or
// ";" (for example "Auth1.game.example=127.0.0.2"). Names match ignoring
// case and a final "."; addresses must be loopback (127.x.x.x). A malformed
// entry refuses the whole text (logged; the previous override stays).
// An empty text clears the override.
bool ExeLookupSetHostOverride(const char* text);
// The overridden address of a name (host order), or 0.
uint32_t ExeLookupFindHostOverride(const char* name);
