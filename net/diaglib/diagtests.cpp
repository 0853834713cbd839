// The diagnostics' tests and their report.
#include "net/diaglib/diaglib.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/utsname.h>
#include <thread>
#include <vector>

namespace {

// Runs the tests in row order and writes their text into one report file. NetDiagRunReport creates
// a Run, hands it to the tests and at the end converts the collected text to CRLF lines. Network
// steps are asynchronous: Resolve and Finish wait on Run's condition variable, while
// DiagtestsOnLookup and OnSocket fill in Lookup and Connection under Run's lock and signal it.
// Commands go through NetDiagExec with the same cancel flag. DefaultHosts fills in the host names
// under s_settingsLock, before the first test or the first override.
const char* const s_testUi[NETDIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Gathering system information",
};

const size_t REPLY_MAX_BYTES = 65536;     // the web check's reply is capped
const size_t COMMAND_MAX_BYTES = 1 << 20; // output of one command
const unsigned COMMAND_TIMEOUT_MS = 20000;
const unsigned TRACE_TIMEOUT_MS = 60000;

std::mutex s_settingsLock;
std::string s_echoHost;
std::string s_serverHosts[NETDIAG_SERVER_HOSTS];
std::string s_traceHost;
bool s_hostsSet;
unsigned s_ports[2] = {6112, 80};
unsigned s_echoPort = 80;
// Bounds look-ups and connections; commands have the fixed limits above.
unsigned s_timeoutMs = 10000;

// One run: the report, the cancel flag and the signal of asynchronous steps.
struct Run
{
    // Guards the report and also the Lookup and Connection fields that the callbacks write.
    std::mutex lock;
    std::condition_variable changed;
    std::string report;
    const volatile bool* cancel;

    bool Canceled() const { return cancel && *cancel; }
    // Takes the lock itself, so a caller already holding it would deadlock: the mutex is not
    // recursive.
    void Add(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        report += text;
    }
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Text beyond 1023 characters is cut, so this suits short lines; command output and the web
    // reply go to Add without passing through here.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

std::u16string Wide(const std::string& text)
{
    // One unit per byte plus the terminator is enough: a three-byte UTF-8 character becomes one
    // UTF-16 unit, a four-byte one becomes two.
    std::vector<char16_t> wide(text.size() + 1);
    StrFromUtf8(wide.data(), text.c_str(), unsigned(wide.size()));
    return wide.data();
}

std::string AddressText(const ExeAddr& address)
{
    char16_t wide[32];
    ExeAddrToString(&address, wide, 32, EXE_ADDR_FORMAT_IP);
    char text[64];
    StrToUtf8(text, wide, sizeof(text));
    return text;
}

// Waits until done() or the time-out; false on the time-out or a cancel.
template <class Done>
bool Wait(Run* run, std::unique_lock<std::mutex>* guard, unsigned ms, Done done)
{
    // The steady clock keeps the deadline right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The result is tested before the cancel and the deadline, so a step that has just ended still
    // counts as done. The caller must hold the guard, since done() reads shared fields.
    while (!done()) {
        if (run->Canceled() || std::chrono::steady_clock::now() >= end)
            return false;
        // Setting the cancel flag does not signal the condition variable, so the wait wakes every
        // 50 ms to look at it.
        run->changed.wait_for(*guard, std::chrono::milliseconds(50));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Host look-ups

struct Lookup
{
    Run* run;
    bool done = false;
    std::vector<ExeAddr> addresses;
};

void DiagtestsOnLookup(void* param, const char16_t*, unsigned count, const ExeAddr* addrs)
{
    Lookup* lookup = static_cast<Lookup*>(param);
    std::lock_guard<std::mutex> guard(lookup->run->lock);
    lookup->addresses.assign(addrs, addrs + count);
    lookup->done = true;
    // Signalled under the lock on purpose: Resolve cannot wake and destroy its Lookup while this
    // function still reads it.
    lookup->run->changed.notify_all();
}

std::vector<ExeAddr> Resolve(Run* run, const std::string& host, unsigned port)
{
    Lookup lookup;
    lookup.run = run;
    unsigned id = 0;
    // The lock is taken only after this call, because the callback takes it too.
    ExeAddrLookup(&id, DiagtestsOnLookup, Wide(host).c_str(), port, &lookup);
    std::unique_lock<std::mutex> guard(run->lock);
    if (!Wait(run, &guard, s_timeoutMs, [&] { return lookup.done; })) {
        // The callback needs the lock to report, so it is released around the cancel. Resolve then
        // has to wait for that report, since the callback writes into the Lookup on this stack
        // frame.
        guard.unlock();
        ExeAddrLookupCancel(DiagtestsOnLookup, id);
        guard.lock();
        // A cancelled look-up still reports, with no addresses.
        while (!lookup.done)
            run->changed.wait_for(guard, std::chrono::seconds(1));
        // Addresses that arrive after the time-out are dropped, so callers see an empty list and
        // treat it as a failed look-up.
        lookup.addresses.clear();
    }
    return lookup.addresses;
}

// ---------------------------------------------------------------------------
// Connections

struct Connection
{
    Run* run;
    bool collect = false; // keep the reply (the web check)
    unsigned socketId = 0;
    bool started = false;
    // Stays set after the disconnect, so the tests can tell success from failure once Finish has
    // returned.
    bool connected = false;
    bool finished = false; // failed, or disconnected and released
    std::string reply;
};

int OnSocket(ExeSocket* socket, unsigned event, void* record, void** userData)
{
    switch (event) {
        case EXE_SOCKET_CONNECT_FAILED: {
            // Before a connection exists the Connection comes from the connect record; on success
            // it is stored in the user data, where the later events find it.
            Connection* c =
                static_cast<Connection*>(static_cast<ExeSocketConnectRecord*>(record)->param);
            std::lock_guard<std::mutex> guard(c->run->lock);
            c->finished = true;
            c->run->changed.notify_all();
            return 0;
        }
        case EXE_SOCKET_CONNECTED: {
            Connection* c =
                static_cast<Connection*>(static_cast<ExeSocketConnectRecord*>(record)->param);
            *userData = c;
            std::lock_guard<std::mutex> guard(c->run->lock);
            c->connected = true;
            c->run->changed.notify_all();
            return c->collect ? 1 : 0; // a connect test ends here
        }
        case EXE_SOCKET_DATA: {
            Connection* c = static_cast<Connection*>(*userData);
            ExeSocketDataRecord* data = static_cast<ExeSocketDataRecord*>(record);
            // The whole piece is marked as consumed even when only part of it fits into the reply.
            data->consumed = data->bytes;
            std::lock_guard<std::mutex> guard(c->run->lock);
            // With 65000 bytes held, a piece of 1000 has room for 536; the reply then reaches the
            // cap and 0 is returned, which ends the connection.
            const size_t room = REPLY_MAX_BYTES - c->reply.size();
            c->reply.append(reinterpret_cast<const char*>(data->data),
                            data->bytes < room ? data->bytes : room);
            return c->reply.size() < REPLY_MAX_BYTES ? 1 : 0;
        }
        case EXE_SOCKET_DISCONNECTED: {
            Connection* c = static_cast<Connection*>(*userData);
            // Released before finished is set, so a waiter that sees finished knows the socket has
            // been let go.
            ExeSocketRelease(socket);
            if (c) {
                std::lock_guard<std::mutex> guard(c->run->lock);
                c->finished = true;
                c->run->changed.notify_all();
            }
            return 0;
        }
        default:
            return 1;
    }
}

void DiagtestsConnect(Connection* c, const ExeAddr& address, const std::string& initial)
{
    c->started = ExeSocketConnect(&c->socketId, &address, OnSocket, 0, c, initial.data(),
                                  unsigned(initial.size()), 0, 0, 0xffff, 0xffff) != 0;
    // Finish waits for finished on every connection, so one that could not start has to be marked
    // here.
    if (!c->started) {
        std::lock_guard<std::mutex> guard(c->run->lock);
        c->finished = true;
    }
}

// Waits for every connection to finish; after the time-out the ones left
// are cancelled and waited for in steps of a second.
void Finish(Run* run, std::vector<std::unique_ptr<Connection>>* connections)
{
    std::unique_lock<std::mutex> guard(run->lock);
    // Reads fields the callbacks write, so it must be called with the guard held. An empty list
    // counts as finished at once.
    auto all = [&] {
        for (const auto& c : *connections)
            if (!c->finished)
                return false;
        return true;
    };
    if (Wait(run, &guard, s_timeoutMs, all))
        return;
    // The socket callbacks take the same lock, so it is not held while cancelling. A user's cancel
    // gets here as well as the time-out, because Wait returns false for both.
    guard.unlock();
    for (const auto& c : *connections)
        if (c->started)
            ExeSocketCancel(OnSocket, c->socketId);
    guard.lock();
    for (unsigned i = 0; i < 30 && !all(); ++i)
        run->changed.wait_for(guard, std::chrono::seconds(1));
}

// ---------------------------------------------------------------------------
// Tests

// Each test returns false when a look-up, a connection or a command of it
// failed.
bool TestCommand(Run* run, std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    // posix_spawnp finds the end of the arguments by a null pointer.
    argv.push_back(nullptr);
    std::string out;
    // The output is gathered locally and added even when the command failed, so the report keeps
    // its error text.
    const bool ran = NetDiagExec(argv.data(), COMMAND_TIMEOUT_MS, run->cancel, &out, COMMAND_MAX_BYTES);
    run->Add(out);
    return ran;
}

bool TestExternalAddress(Run* run)
{
    // A host left empty turns the test off, and the row counts as complete.
    if (s_echoHost.empty())
        return true;
    const std::vector<ExeAddr> addresses = Resolve(run, s_echoHost, s_echoPort);
    if (addresses.empty()) {
        run->Add(Format("%s - address lookup failed\n", s_echoHost.c_str()));
        return false;
    }
    std::vector<std::unique_ptr<Connection>> connections;
    connections.push_back(std::make_unique<Connection>());
    Connection* c = connections.back().get();
    c->run = run;
    c->collect = true;
    // Asking the server to close lets Finish return as soon as the reply is over. A server that
    // keeps the connection open costs the full time-out, but what it sent is still used.
    const std::string request = Format(
        "GET /index.html HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n", s_echoHost.c_str());
    DiagtestsConnect(c, addresses[0], request);
    Finish(run, &connections);
    std::string reply;
    bool connected;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        reply = c->reply;
        connected = c->connected;
    }
    if (!connected) {
        run->Add("Connect failed\n");
        return false;
    }
    const size_t begin = reply.find("<body>");
    // Without an opening tag, end takes npos as well, so one check covers both missing tags. The
    // search starts after the 6 characters of the opening tag.
    const size_t end = begin == std::string::npos ? begin : reply.find("</body>", begin + 6);
    if (end == std::string::npos) {
        run->Add("Invalid http response\n");
        return false;
    }
    // For "<body>abc</body>" begin is 0 and end is 9, so 3 characters from position 6 are added.
    run->Add(reply.substr(begin + 6, end - begin - 6) + "\n\n");
    return true;
}

bool TestConnectivity(Run* run)
{
    bool ok = true;
    for (const std::string& host : s_serverHosts) {
        if (run->Canceled())
            return ok;
        if (host.empty())
            continue;
        // The port given here is only a start: each address is copied once per configured port
        // below.
        const std::vector<ExeAddr> addresses = Resolve(run, host, s_ports[0]);
        if (addresses.empty()) {
            run->Add(Format("%s - address lookup failed\n", host.c_str()));
            ok = false;
            // A host that cannot be resolved fails the row, but the other hosts are still tried.
            continue;
        }
        run->Add(host + "\n");
        std::vector<std::unique_ptr<Connection>> connections;
        std::vector<ExeAddr> targets;
        // Two addresses with ports 6112 and 80 give four targets. connections[i] belongs to
        // targets[i], and the result lines rely on that.
        for (unsigned port : s_ports) {
            if (!port)
                continue;
            for (ExeAddr address : addresses) {
                ExeAddrSetPort(port, &address);
                targets.push_back(address);
                // The callbacks keep a raw pointer to the Connection; held by unique_ptr, it does
                // not move when the vector grows.
                connections.push_back(std::make_unique<Connection>());
                connections.back()->run = run;
            }
        }
        // All connects of a host are started before the wait, so together they share one time-out.
        for (size_t i = 0; i < targets.size(); ++i)
            DiagtestsConnect(connections[i].get(), targets[i], "");
        Finish(run, &connections);
        // The lines are collected apart from the report because Add would take the lock that is
        // held while reading the results.
        std::string lines;
        {
            std::lock_guard<std::mutex> guard(run->lock);
            for (size_t i = 0; i < targets.size(); ++i) {
                char16_t text[32];
                ExeAddrToString(&targets[i], text, 32, EXE_ADDR_FORMAT_IP_PORT);
                char narrow[64];
                StrToUtf8(narrow, text, sizeof(narrow));
                lines += Format("%20s - connect %s\n", narrow,
                                connections[i]->connected ? "succeeded" : "failed");
                // One failed target is enough to fail the row, even if the host answered on
                // another port.
                ok = ok && connections[i]->connected;
            }
        }
        run->Add(lines + "\n");
    }
    return ok;
}

bool TestRoutes(Run* run)
{
    if (s_traceHost.empty())
        return true;
    const std::vector<ExeAddr> addresses = Resolve(run, s_traceHost, 80);
    if (addresses.empty()) {
        run->Add(Format("%s - address lookup failed\n", s_traceHost.c_str()));
        return false;
    }
    // Both vectors get their full size before the threads start, so the references the threads
    // hold stay valid.
    std::vector<std::string> outputs(addresses.size());
    // char instead of bool: vector<bool> packs its elements into shared bytes, which threads must
    // not write at the same time.
    std::vector<char> ran(addresses.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < addresses.size(); ++i) {
        // The index is captured by value, since the loop changes it while the threads run. Each
        // thread writes only its own two elements.
        threads.emplace_back([run, &outputs, &ran, &addresses, i] {
            pthread_setname_np(pthread_self(), "Exec");
            const std::string target = AddressText(addresses[i]);
            const char* argv[] = {"tracepath", "-n", target.c_str(), nullptr};
            ran[i] = NetDiagExec(argv, TRACE_TIMEOUT_MS, run->cancel, &outputs[i],
                                 COMMAND_MAX_BYTES);
        });
    }
    // The traces run side by side, but their output is added after the joins, in address order, so
    // it does not mix.
    for (std::thread& t : threads)
        t.join();
    bool ok = true;
    for (size_t i = 0; i < outputs.size(); ++i) {
        run->Add(outputs[i]);
        ok = ok && ran[i];
    }
    return ok;
}

bool TestSystem(Run* run)
{
    OsSysInfo info = {};
    OsGetSystemInfo(&info);
    unsigned family = 0, model = 0, stepping = 0;
    OsDecodeProcessorSignature(OsGetProcessorSignature(), &family, &model, &stepping);
    // The vendor text is bounded by the size of its array, so it needs no terminator.
    run->Add(Format("Processors: %u\nProcessor: %.*s family %u model %u stepping %u, %u MHz\n"
                    "Memory: %u MB\n",
                    unsigned(info.processors), int(sizeof(info.vendor)), info.vendor, family, model,
                    stepping, unsigned(info.clockMhz), unsigned(info.memoryMb)));
    // The adapter as the system's graphics devices (or the renderer, once it
    // ran) describe it; nothing made up where neither tells.
    if (!info.displayVendorId)
        run->Add("Display: not known\n");
    else if (!info.videoMemoryMb)
        run->Add(Format("Display: vendor %04x device %04x, memory not known\n",
                        unsigned(info.displayVendorId), unsigned(info.displayDeviceId)));
    else
        run->Add(Format("Display: vendor %04x device %04x, %u MB\n",
                        unsigned(info.displayVendorId), unsigned(info.displayDeviceId),
                        unsigned(info.videoMemoryMb)));
    // Unknown values are reported as such and not as a failure, so this row cannot fail.
    return true;
}

// The caller must hold s_settingsLock. The names are filled in only once, so later calls do not
// undo what NetDiagSetHosts has set.
void DefaultHosts()
{
    if (s_hostsSet)
        return;
    s_hostsSet = true;
    const std::string domain = DnsGetDomain(0);
    const std::string portal = DnsGetDomain(1);
    char16_t name[128];
    char narrow[128];
    s_echoHost = "Ip." + domain;
    s_serverHosts[0] = "Diag." + domain;
    DnsNameBuild(0, u"File", 1, 1, 128, name, 0);
    StrToUtf8(narrow, name, sizeof(narrow));
    s_serverHosts[1] = narrow;
    DnsNameBuild(0, u"Auth", 1, 1, 128, name, 0);
    StrToUtf8(narrow, name, sizeof(narrow));
    s_serverHosts[2] = narrow;
    s_serverHosts[3] = "Gateway." + portal;
    s_traceHost = "Ping." + domain;
}

const std::string RULE = std::string(78, '=') + "\n";

} // namespace

void NetDiagSetHosts(const char* echoHost, const char* const serverHosts[NETDIAG_SERVER_HOSTS],
                     const char* traceHost)
{
    std::lock_guard<std::mutex> guard(s_settingsLock);
    // The defaults must come first: filled in later, they would overwrite the hosts given here.
    DefaultHosts();
    if (echoHost)
        s_echoHost = echoHost;
    // A null array keeps all four hosts, a null entry keeps its own; an empty text is stored and
    // makes the test skip that host.
    for (unsigned i = 0; serverHosts && i < NETDIAG_SERVER_HOSTS; ++i)
        if (serverHosts[i])
            s_serverHosts[i] = serverHosts[i];
    if (traceHost)
        s_traceHost = traceHost;
}

void NetDiagSetPorts(unsigned first, unsigned second)
{
    // TestConnectivity passes over a port of 0; with both at 0 it reports only the host names and
    // does not fail.
    s_ports[0] = first;
    s_ports[1] = second;
}

void NetDiagSetEchoPort(unsigned port)
{
    s_echoPort = port;
}

void NetDiagSetTimeout(unsigned ms)
{
    s_timeoutMs = ms;
}

const char16_t* NetDiagGetLogName()
{
    return u"NetworkDiag.log";
}

bool NetDiagRunReport(const char16_t* reportPath, const NetDiagRunOptions& options)
{
    {
        std::lock_guard<std::mutex> guard(s_settingsLock);
        DefaultHosts();
    }
    Run run;
    run.cancel = options.cancel;
    utsname system = {};
    uname(&system);
    run.Add(Format("Tallowin diagnostic utility [%u]\n\n", ProductGetBuild()));
    run.Add(Format("System: %s %s\n%s\n%s\n\n", system.sysname, system.release, system.version,
                   system.machine));
    std::string failed;
    // A cancel is looked at between rows here; a row already begun still gets its result line and
    // its final state.
    for (unsigned row = 0; row < NETDIAG_TESTS && !run.Canceled(); ++row) {
        if (options.progress)
            options.progress(options.param, row, NETDIAG_ROW_TESTING);
        run.Add("\n" + RULE + Format("= %s\n", s_testUi[row]) + RULE);
        const uint32_t start = ExeTimeGetMs();
        bool ok = true;
        // The cases must keep the order of s_testUi and of the window's labels, since the row
        // number selects all three.
        switch (row) {
            case 0:
                ok = TestCommand(&run, {"ip", "addr"});
                break;
            case 1:
                ok = TestCommand(&run, {"ss", "-tn"});
                break;
            case 2:
                ok = TestExternalAddress(&run);
                break;
            case 3:
                ok = TestConnectivity(&run);
                break;
            case 4:
                ok = TestRoutes(&run);
                break;
            default:
                ok = TestSystem(&run);
                break;
        }
        const double seconds = double(ExeTimeGetMs() - start) / 1000.0;
        if (ok) {
            run.Add(Format("Completed in %3.2f seconds\n\n", seconds));
        } else {
            run.Add(Format("Failed in %3.2f seconds\n\n", seconds));
            // Builds a comma-separated list, with the separator only before the second and later
            // names.
            failed += failed.empty() ? s_testUi[row] : std::string(", ") + s_testUi[row];
        }
        if (options.progress)
            options.progress(options.param, row, ok ? NETDIAG_ROW_COMPLETE : NETDIAG_ROW_FAILED);
    }
    if (!failed.empty())
        run.Add("\nFailed: " + failed + "\n");
    // The flag is read again here, so a cancel during the last row also gives "canceled".
    // "complete" says only that the run was not cancelled; failed rows are named in the line
    // before.
    run.Add("\n" + RULE + "= Result\n" + RULE +
            Format("Test %s\n<EOF>\n", run.Canceled() ? "canceled" : "complete"));

    std::string text;
    {
        std::lock_guard<std::mutex> guard(run.lock);
        // The extra sixteenth leaves room for the added carriage returns: 1600 bytes reserve 1700.
        // More of them only make the string grow.
        text.reserve(run.report.size() + run.report.size() / 16);
        // Existing carriage returns are dropped first, so mixed line ends come out alike:
        // "a\r\nb\n" becomes "a\r\nb\r\n". Zero bytes from command output or a web reply are
        // dropped too.
        for (char c : run.report) {
            if (c == '\r' || c == '\0')
                continue;
            if (c == '\n')
                text += '\r';
            text += c;
        }
    }
    // Written at once (the caller may open it right away), replacing it.
    char posix[MAX_PATH * 3];
    // A path that cannot be converted gives a null file and takes the same error path as a failed
    // open.
    FILE* file =
        OsPathToPosix(posix, reportPath, sizeof(posix)) ? std::fopen(posix, "wb") : nullptr;
    if (!file) {
        LogMsgW(2, u"Unable to write %s", reportPath);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports errors that show up only when the buffer is flushed.
    if (std::fclose(file) != 0 || !written) {
        LogMsgW(2, u"Unable to write %s", reportPath);
        return false;
    }
    return true;
}
