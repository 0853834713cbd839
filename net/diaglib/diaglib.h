// Network diagnostics: a small window lists six tests that a worker thread
// runs one after the other (adapter settings, open connections, the
// external address, server connectivity, network paths, system
// information), writing everything into a text report, NetworkDiag.log.
// Outside programs are started only with argument lists, never through a
// shell; works before (and without) the 3D device, and without a display.
#pragma once

#include <cstdint>
#include <string>

const unsigned NETDIAG_TESTS = 6;
const unsigned NETDIAG_SERVER_HOSTS = 4;

// A row's state.
const unsigned NETDIAG_ROW_TESTING = 1;
const unsigned NETDIAG_ROW_COMPLETE = 2;
const unsigned NETDIAG_ROW_FAILED = 3; // a look-up, a connection or a command failed

// Runs the tests with their window (when a display exists) and writes the
// report to reportPath, replacing it. Returns when the window is closed or,
// without a window, when the tests have ended; a quit request (see
// NetDiagSetQuitProc) cancels the run and closes the window at any time.
void NetDiagRun(const char16_t* reportPath);
// Polled while the diagnostics run: true asks them to end (the program's
// SIGINT and SIGTERM). Null: nothing asks.
void NetDiagSetQuitProc(bool (*asked)());
const char16_t* NetDiagGetLogName(); // "NetworkDiag.log"

// The hosts the tests use (settings): the web service that echoes the
// caller's address, the four hosts of the connectivity test (the
// diagnostic host, the first file server, the first log-in server, the
// portal gateway) and the host whose route is traced. Null keeps a value;
// an empty text leaves the test without that host. The defaults are names
// of the server domains (DnsGetDomain).
void NetDiagSetHosts(const char* echoHost, const char* const serverHosts[NETDIAG_SERVER_HOSTS],
                     const char* traceHost);

// Ports of the connectivity test, in order: the file servers' configured
// port and the other one the file client tries (0: none).
void NetDiagSetPorts(unsigned first, unsigned second);
// The echo service's port (80 by default).
void NetDiagSetEchoPort(unsigned port);
// Every wait for a look-up, connect or reply ends after this many ms.
void NetDiagSetTimeout(unsigned ms);

// The report as the tests write it, without any window (tests): cancel,
// when given, is polled between and inside the tests.
struct NetDiagRunOptions
{
    const volatile bool* cancel = nullptr;
    // Called with (row, state) as rows start and end.
    void (*progress)(void* param, unsigned row, unsigned state) = nullptr;
    void* param = nullptr;
};
bool NetDiagRunReport(const char16_t* reportPath, const NetDiagRunOptions& options);

// Runs a program with an argument list (argv[0] looked up in PATH), adding
// its standard output and error to text; the line "'%s' exit code %d" for a
// non-zero exit, "'%s' failed to end" when it outran the time-out (it is
// then ended), or "Exec() failed %u\n%s" when it cannot start. Output
// beyond maxBytes is dropped. True when the program ran and exited with 0.
bool NetDiagExec(const char* const* argv, unsigned timeoutMs, const volatile bool* cancel,
                 std::string* text, size_t maxBytes);
