// Crash reports: the report buffer, its sections, the assertion and signal
// entries, thread dumps and the finishing steps (log file, dialog,
// minidump).
#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/errdump/eddialog.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osident.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "platform/dbghelp/dbghelp.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Builds a text report in one system-mapped buffer when the process fails, then logs it, shows it
// and writes a minidump. ErrReportInstall hooks assertions and fatal signals; both entries claim
// the single final report, collect registers and a stack walk, and call ReportMake before sections
// are appended at the used mark. Finish hands the text on and ReportRelease unmaps it.
// ErrDumpThreads fills the same buffer for a process that goes on running, holding one listed
// thread at a time with a signal, and stops at the log file. Appending works only between
// ReportMake and ReportRelease.
const char LOG_FILE_NAME[] = "Tallowin.log";
const char DUMP_FILE_NAME[] = "Crash.dmp";
const unsigned TRACE_FRAMES = 100;
// At 16 bytes a line this gives at most 64 lines.
const unsigned STACK_SHOW_BYTES = 1024;
// Must hold the whole report's work, local arrays included, because the signal handler runs on
// this stack after the normal one has run out.
const unsigned ALT_STACK_BYTES = 256 * 1024;
const unsigned MAX_RAW_RANGES = 256;
// The line that exception reports name as their place, in this module.
const unsigned EXCEPTION_REPORT_LINE = 1085;
// The signal that holds a thread while a thread dump reads it.
const int DUMP_SIGNAL_OFFSET = 3;
// Limits both sides of the capture: the dumper's wait for an answer and the held thread's wait for
// its release.
const unsigned DUMP_CAPTURE_WAIT_MS = 2000;

// The report buffer's layout.
const unsigned BUF_USED = 0;
// The path field has 524 - 4 = 520 bytes, room for 260 char16_t units; a larger
// ERR_REPORT_LOG_PATH_CHARS would run into the text.
const unsigned BUF_LOG_PATH = 4;
// The text takes ERR_REPORT_TEXT_CAPACITY bytes plus a terminator from here, so the block must be
// at least 524 + capacity + 1 bytes long.
const unsigned BUF_TEXT = 524;

// Both pointers are null outside a report; text points into block and is not freed on its own.
struct Report
{
    uint8_t* block;
    char* text;
    // Offsets of the pieces that hold raw memory; left out of the mail.
    unsigned rawStart[MAX_RAW_RANGES];
    // One past the piece's last byte. The pieces are in ascending order because the used mark only
    // grows, and MakeMailText relies on that.
    unsigned rawEnd[MAX_RAW_RANGES];
    unsigned rawCount;
    unsigned rawOpen; // start of a piece being written, or ~0u
};

Report s_report;
// Empty means the data directory.
char16_t s_reportFolder[MAX_PATH];
char* s_mailText; // a block of the same size, made at finish
std::atomic<bool> s_installed{false};
std::atomic<int> s_reporting{0}; // the tid that makes the one final report
std::atomic<ErrCrashSectionProc> s_crashSectionProc{nullptr};

// Added sections.
std::mutex s_sectionLock;
// All added sections, already formatted with their headings, so a crash has only to copy them.
TArray<char> s_sections;

// Thread dump capture slot, filled by the dumped thread's signal handler.
struct Capture
{
    // The thread being asked, 0 for none; a thread with another tid ignores the signal.
    std::atomic<int32_t> tid;
    std::atomic<int> state; // 0 asked, 1 captured, 2 released
    // The plain fields from here on are filled before state becomes 1 and read by the dumper only
    // after it has seen 1.
    DbgContext context;
    uint64_t frames[TRACE_FRAMES];
    unsigned frameCount;
};
Capture s_capture;

// Takes no size: dir must have room for MAX_PATH units.
void GetReportFolder(char16_t* dir)
{
    if (s_reportFolder[0])
        StrCopy(dir, s_reportFolder, MAX_PATH);
    else
        OsGetDataDir(dir, MAX_PATH);
}

// The kernel's thread id, the kind tgkill expects, and not a pthread_t.
int32_t CurrentTid()
{
    return int32_t(syscall(SYS_gettid));
}

// The mark lives in the block's first bytes and counts text bytes without the terminator; it can
// be read only while a block is mapped.
uint32_t GetUsed()
{
    uint32_t used;
    std::memcpy(&used, s_report.block + BUF_USED, 4);
    return used;
}

void SetUsed(uint32_t used)
{
    std::memcpy(s_report.block + BUF_USED, &used, 4);
}

void SleepMs(unsigned ms)
{
    // 2500 ms becomes 2 s and 500000000 ns. On a signal nanosleep stores the time left in t, so
    // the loop sleeps just the remainder.
    timespec t = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The report buffer comes straight from the system, so a report can be made
// when the heap is exhausted.
bool ReportMake()
{
    void* block = mmap(nullptr, ERR_REPORT_BUFFER_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    s_report.block = static_cast<uint8_t*>(block);
    s_report.text = reinterpret_cast<char*>(s_report.block + BUF_TEXT);
    s_report.rawCount = 0;
    s_report.rawOpen = ~0u;
    SetUsed(0);
    // The byte after the last usable one, so even a full text ends in a zero.
    s_report.text[ERR_REPORT_TEXT_CAPACITY] = 0;
    // The log path is fixed when the report starts; a later change of folder does not move this
    // report.
    char16_t logPath[ERR_REPORT_LOG_PATH_CHARS];
    ErrGetLogPath(logPath, ERR_REPORT_LOG_PATH_CHARS);
    std::memcpy(s_report.block + BUF_LOG_PATH, logPath, sizeof(logPath));
    return true;
}

// The sizes must match those of the two mappings. Pointers handed out for the report or the mail
// text end here.
void ReportRelease()
{
    if (s_report.block)
        munmap(s_report.block, ERR_REPORT_BUFFER_BYTES);
    s_report.block = nullptr;
    s_report.text = nullptr;
    if (s_mailText)
        munmap(s_mailText, ERR_REPORT_TEXT_CAPACITY + 1);
    s_mailText = nullptr;
}

// Appends formatted text at the used mark, bounded by the capacity; a line
// feed that does not follow a carriage return becomes a space.
void AppendV(const char* format, va_list args)
{
    uint32_t used = GetUsed();
    // Once the buffer is full, further text is dropped without an error.
    if (used >= ERR_REPORT_TEXT_CAPACITY)
        return;
    char* at = s_report.text + used;
    // The extra 1 is the terminator's place: with one byte of capacity left the size is 2, one
    // character and the zero.
    int written = StrPrintfVA(at, ERR_REPORT_TEXT_CAPACITY - used + 1, format, args);
    if (written <= 0)
        return;
    for (int i = 0; i < written; ++i) {
        // Keeps a message with bare line feeds on one report line: "a\nb" becomes "a b", while
        // "a\r\nb" stays. For the first character the preceding one may come from an earlier
        // Append; with used 0 there is none, and at[-1] would be a byte of the path field.
        if (at[i] == '\n' && (i == 0 ? used == 0 || at[-1] != '\r' : at[i - 1] != '\r'))
            at[i] = ' ';
    }
    SetUsed(used + uint32_t(written));
}

// The runtime's printf engine: %S is a wide string here.
void Append(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
}

void AppendHeading(const char* name)
{
    // ErrShowCrashDialogOnStderr looks for the end of this pattern to find the report's first
    // lines, so the pattern and "Crash" as the first heading belong together.
    Append("*--> %s <--*\r\n", name);
}

// 16 bytes as characters, only when all of them fit.
void AppendChars(const uint8_t* bytes)
{
    uint32_t used = GetUsed();
    // With exactly 16 bytes left the terminator still lands on text[capacity], the reserved byte.
    if (ERR_REPORT_TEXT_CAPACITY - used < 16)
        return;
    // Bytes outside 32 to 126 become dots: 0x41 shows as "A", 0x0a as ".". No zero or line end
    // from memory can cut the text or break the line.
    for (unsigned i = 0; i < 16; ++i)
        s_report.text[used + i] = bytes[i] >= 32 && bytes[i] <= 126 ? char(bytes[i]) : '.';
    s_report.text[used + 16] = 0;
    SetUsed(used + 16);
}

void RawBegin()
{
    // Pieces do not nest: a second RawBegin before RawEnd would forget the first start.
    s_report.rawOpen = GetUsed();
}

void RawEnd()
{
    // A final report has one thread section with at most three raw pieces, far below the table's
    // 256. Only a dump of many threads can fill the table, and it makes no mail text.
    if (s_report.rawOpen == ~0u || s_report.rawCount == MAX_RAW_RANGES)
        return;
    s_report.rawStart[s_report.rawCount] = s_report.rawOpen;
    s_report.rawEnd[s_report.rawCount] = GetUsed();
    ++s_report.rawCount;
    s_report.rawOpen = ~0u;
}

void ProgramFileName(char* dest, unsigned bytes)
{
    char16_t path[MAX_PATH], name[MAX_PATH];
    // The report and the dialog caption then show "?" in place of a name.
    if (!OsGetModuleFileName(nullptr, path, MAX_PATH)) {
        StrCopyA(dest, "?", bytes);
        return;
    }
    PathGetFilename(name, path, MAX_PATH);
    StrToUtf8(dest, name, bytes);
}

uint64_t ProgramBase()
{
    Dl_info info;
    // The function's own address identifies the module that contains it. With that base, a trace
    // address becomes an offset that does not change with the load address: 0x555555556234 -
    // 0x555555554000 = 0x2234.
    void* probe = reinterpret_cast<void*>(&ProgramBase);
    if (dladdr(probe, &info) && info.dli_fbase)
        return reinterpret_cast<uint64_t>(info.dli_fbase);
    return 0;
}

void AppendIpAddresses(char* dest, unsigned bytes)
{
    dest[0] = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family. Only IPv4 entries are kept.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
            continue;
        if (dest[0])
            StrCatA(dest, " ", bytes);
        StrCatA(dest, text, bytes);
    }
    freeifaddrs(list);
}

// The system block and the "System" section.
void AppendSystem()
{
    char program[MAX_PATH];
    ProgramFileName(program, sizeof(program));
    time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    // "App: " must stay the first thing after the heading lines, since ErrShowCrashDialogOnStderr
    // stops there. tm_mon counts from 0 and tm_year from 1900, hence the additions.
    Append("App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d "
           "%02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
           program, reinterpret_cast<void*>(ProgramBase()), unsigned(ProductGetProgramId()),
           unsigned(ProductGetBuild()), local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
           local.tm_hour, local.tm_min, local.tm_sec, OsGetAppFlags() ? 1u : 0u);

    char16_t computer[OS_COMPUTER_NAME_CHARS];
    OsGetComputerName(computer, OS_COMPUTER_NAME_CHARS);
    char name[129];
    StrToUtf8(name, computer, sizeof(name));
    if (!name[0])
        StrCopyA(name, "*unknown*", sizeof(name));
    char addresses[257];
    AppendIpAddresses(addresses, sizeof(addresses));
    OsSysInfo info;
    OsGetSystemInfo(&info);
    AppendHeading("System");
    // The signature prints as its three lowest hex digits: 0x6a7 gives 6:10:7. The vendor is
    // printed with a length limit, so it needs no terminator.
    Append("Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s "
           "bit)\r\n\r\n",
           name, addresses, unsigned(info.processors), int(OS_SYSINFO_VENDOR_CHARS), info.vendor,
           (info.signature >> 8) & 15, (info.signature >> 4) & 15, info.signature & 15,
           info.osMajor, info.osMinor, "64");
}

// A thread's section: registers, memory near them, code, trace and stack.
// The first frame is the thread's instruction pointer when exactFirst, else
// a return address like the others.
void AppendThread(const char16_t* label, int32_t tid, const DbgContext& c, const uint64_t* frames,
                  unsigned frameCount, bool neighbourhoods, bool exactFirst = true)
{
    Append("*--> %SThread %#x <--*\r\n", label ? label : u"", unsigned(tid));
    Append("rax=%016llx rbx=%016llx rcx=%016llx\r\nrdx=%016llx rsi=%016llx rdi=%016llx\r\n"
           "r8=%016llx r9=%016llx r10=%016llx\r\nr11=%016llx r12=%016llx r13=%016llx\r\n"
           "r14=%016llx r15=%016llx\r\nrip=%016llx rsp=%016llx rbp=%016llx\r\n"
           "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08x\r\n\r\n",
           (unsigned long long)c.rax, (unsigned long long)c.rbx, (unsigned long long)c.rcx,
           (unsigned long long)c.rdx, (unsigned long long)c.rsi, (unsigned long long)c.rdi,
           (unsigned long long)c.r8, (unsigned long long)c.r9, (unsigned long long)c.r10,
           (unsigned long long)c.r11, (unsigned long long)c.r12, (unsigned long long)c.r13,
           (unsigned long long)c.r14, (unsigned long long)c.r15, (unsigned long long)c.rip,
           (unsigned long long)c.rsp, (unsigned long long)c.rbp, unsigned(c.cs), unsigned(c.ss),
           unsigned(c.ds), unsigned(c.es), unsigned(c.fs), unsigned(c.gs), unsigned(c.eflags));

    // While typed secrets are held, only the trace says where the thread was.
    const bool held = DbgPrivateMemoryHeld();
    // Each of the six registers is treated as a possible pointer. A stack overflow report passes
    // false for neighbourhoods and leaves this block out.
    if (neighbourhoods && !held) {
        RawBegin();
        const struct
        {
            const char* name;
            uint64_t value;
        } regs[] = {{"rax", c.rax}, {"rbx", c.rbx}, {"rcx", c.rcx},
                    {"rdx", c.rdx}, {"rsi", c.rsi}, {"rdi", c.rdi}};
        for (const auto& reg : regs) {
            // Rounded down to a multiple of 4. For rax = 0x1003 the base is 0x1000, and the six
            // lines start at 0xfe0 and go up to 0x1030.
            uint64_t base = reg.value & ~uint64_t(3);
            for (int offset = -32; offset <= 48; offset += 16) {
                uint32_t words[4];
                // A register often holds no address at all, so an unreadable line is skipped and
                // the next one tried.
                if (!DbgReadMemory(words, base + uint64_t(int64_t(offset)), sizeof(words)))
                    continue;
                Append("%s%+ 3d %p  %08x %08x %08x %08x \r\n", reg.name, offset,
                       reinterpret_cast<void*>(base + uint64_t(int64_t(offset))), words[0],
                       words[1], words[2], words[3]);
            }
        }
        Append("\r\n");
        RawEnd();
    }

    RawBegin();
    AppendHeading("Code");
    for (int line = 0; line < 6; ++line) {
        // Six lines cover rip - 32 to rip + 63, and the third begins at rip itself. For rip =
        // 0x401020 they run from 0x401000 to 0x401050.
        uint64_t at = c.rip - 32 + uint64_t(line * 16);
        uint8_t b[16];
        if (!DbgReadMemory(b, at, sizeof(b)))
            continue;
        Append("%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
               reinterpret_cast<void*>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
               b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        AppendChars(b);
        Append("\r\n");
    }
    Append("\r\n");
    RawEnd();

    AppendHeading("Trace");
    for (unsigned i = 0; i < frameCount; ++i) {
        char where[256];
        // A return address points after its call: describe the call itself.
        DbgDescribeAddress(i || !exactFirst ? frames[i] - 1 : frames[i], where, sizeof(where));
        Append("Pc:%016llx %s\r\n", (unsigned long long)frames[i], where);
    }
    Append("\r\n");

    if (held)
        return;
    RawBegin();
    AppendHeading("Stack");
    for (unsigned offset = 0; offset < STACK_SHOW_BYTES; offset += 16) {
        uint8_t b[16];
        // Reading goes upwards from rsp, so the first unreadable piece ends the section, unlike
        // the code lines above, where later ones are still tried.
        if (!DbgReadMemory(b, c.rsp + offset, sizeof(b)))
            break;
        uint32_t w[4];
        // The words appear as little-endian values: bytes 01 02 03 04 print as 04030201. The
        // characters beside them keep memory order.
        std::memcpy(w, b, sizeof(w));
        Append("%p  %08x %08x %08x %08x ", reinterpret_cast<void*>(c.rsp + offset), w[0], w[1],
               w[2], w[3]);
        AppendChars(b);
        Append("\r\n");
    }
    Append("\r\n");
    RawEnd();
}

// The "Error Logs" section: the messages still in the log queue.
void AppendErrorLogs()
{
    AppendHeading("Error Logs");
    if (LogQueueReader* reader = LogQueueOpen(LOG_QUEUE_FROM_HEAD)) {
        // A message is dropped when its text equals one of the last four printed, whatever its
        // severity. A B A C prints A B C, but in A B C D E A the last A prints again because E
        // took its slot. The ring starts out as empty strings, so an empty message is not printed.
        const unsigned RING = 4;
        char recent[RING][LOG_MSG_CHARS] = {};
        unsigned next = 0;
        int severity;
        while (const char16_t* text = LogQueueRead(reader, &severity)) {
            char narrow[LOG_MSG_CHARS];
            StrToUtf8(narrow, text, sizeof(narrow));
            bool repeated = false;
            for (unsigned i = 0; i < RING; ++i)
                repeated |= StrCmpA(recent[i], narrow) == 0;
            if (repeated)
                continue;
            StrCopyA(recent[next], narrow, LOG_MSG_CHARS);
            next = (next + 1) % RING;
            Append("(%u) %s\r\n", unsigned(severity), narrow);
        }
        LogQueueClose(reader);
    }
    Append("\r\n");
}

void AppendAddedSections()
{
    // A thread that failed while adding a section holds the lock: the report
    // then goes without the sections.
    for (int tries = 0; tries < 100; ++tries) {
        // try_lock, because lock() would wait forever if this very thread already held the mutex.
        // 100 tries 10 ms apart give up after about a second.
        if (s_sectionLock.try_lock()) {
            // The text goes in as an argument, not as the format, so a percent sign in it prints
            // as it is.
            if (s_sections.Count())
                Append("%s", s_sections.Ptr());
            s_sectionLock.unlock();
            return;
        }
        SleepMs(10);
    }
}

void AppendToFile(const char16_t* path, const char* text, unsigned bytes)
{
    char posix[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(posix, path, sizeof(posix)))
        return;
    // The report holds memory contents: readable by the user alone.
    int fd = open(posix, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Failure is silent. O_NOFOLLOW makes the open fail when the last part of the path is a
    // symbolic link.
    if (fd < 0)
        return;
    unsigned done = 0;
    // Continues after partial writes: if 4096 of 5000 bytes went out, the next call offers the
    // remaining 904. An interrupted write is repeated; another error leaves the file with what was
    // written.
    while (done < bytes) {
        ssize_t put = write(fd, text + done, bytes - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += unsigned(put);
    }
    close(fd);
}

void AppendReportToLog()
{
    char16_t path[ERR_REPORT_LOG_PATH_CHARS];
    // Uses the path stored by ReportMake and does not work it out again.
    std::memcpy(path, s_report.block + BUF_LOG_PATH, sizeof(path));
    AppendToFile(path, s_report.text, GetUsed());
}

void MakeMailText()
{
    void* block = mmap(nullptr, ERR_REPORT_TEXT_CAPACITY + 1, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // s_mailText stays null then, and Finish passes an empty mail text.
    if (block == MAP_FAILED)
        return;
    s_mailText = static_cast<char*>(block);
    uint32_t used = GetUsed();
    unsigned out = 0, range = 0;
    for (uint32_t i = 0; i < used;) {
        // Jumps over each raw piece: with one at 1000 to 1800, byte 999 is copied and the next
        // byte taken is 1800. The result is never longer than the report, so the terminator fits.
        if (range < s_report.rawCount && i >= s_report.rawStart[range]) {
            i = s_report.rawEnd[range++];
            continue;
        }
        s_mailText[out++] = s_report.text[i++];
    }
    s_mailText[out] = 0;
}

void WriteMiniDump(const DbgContext* context, const DbgException* exception)
{
    char16_t dir[MAX_PATH], path[MAX_PATH];
    GetReportFolder(dir);
    char16_t name[16];
    StrFromUtf8(name, DUMP_FILE_NAME, 16);
    PathAddFilename(path, dir, name, MAX_PATH);
    char posix[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(posix, path, sizeof(posix)))
        return;
    unlink(posix); // always replaced
    // O_EXCL insists on a new file, so if the old one could not be removed, no dump is written. A
    // new file also gets the mode given here.
    int fd = open(posix, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    DbgWriteMiniDump(fd, uint32_t(CurrentTid()), context, exception);
    close(fd);
}

// Log, dialog, minidump.
void Finish(const char* kind, const char* path, unsigned line, const DbgContext* context,
            const DbgException* exception)
{
    // The log comes first: the dialog may stay open for a long time or fail, and by then the
    // report has been written out.
    AppendReportToLog();
    ExeDropTopmost();
    MakeMailText();
    ErrCrashDialog dialog = {};
    // A local buffer, so the dialog's pointers hold only for the duration of ErrShowCrashDialog.
    char caption[MAX_PATH];
    ProgramFileName(caption, sizeof(caption));
    dialog.caption = caption;
    dialog.kind = kind;
    dialog.path = path;
    dialog.line = line;
    dialog.capacity = ERR_REPORT_TEXT_CAPACITY;
    dialog.text = s_report.text;
    dialog.mailText = s_mailText ? s_mailText : "";
    dialog.mailEnabled = ErrMailGetServer() != nullptr;
    ErrShowCrashDialog(&dialog);
    WriteMiniDump(context, exception);
}

// Only one thread makes the final report; any other that fails meanwhile
// waits for the process to end. A failure inside the report itself makes no
// second report: false, and the caller ends the process.
bool ClaimReport()
{
    int expected = 0;
    int32_t self = CurrentTid();
    if (s_reporting.compare_exchange_strong(expected, self))
        return true;
    // A failed exchange stores the owner's tid in expected, which tells a failure inside the
    // report from one on another thread. The claim is never given back, so a process makes at most
    // one final report.
    if (expected == self)
        return false;
    for (;;)
        SleepMs(1000);
}

// Records the registers as they are inside this call: rsp and rbp belong to its own frame, a
// little below the caller's. rip is left at 0 for ReportAssertion to fill in.
__attribute__((noinline)) void CaptureRegisters(DbgContext* c)
{
    std::memset(c, 0, sizeof(*c));
    __asm__ volatile("mov %%rax, %0\n\tmov %%rbx, %1\n\tmov %%rcx, %2\n\tmov %%rdx, %3\n\t"
                     "mov %%rsi, %4\n\tmov %%rdi, %5\n\tmov %%rbp, %6\n\tmov %%rsp, %7"
                     : "=m"(c->rax), "=m"(c->rbx), "=m"(c->rcx), "=m"(c->rdx), "=m"(c->rsi),
                       "=m"(c->rdi), "=m"(c->rbp), "=m"(c->rsp));
    __asm__ volatile("mov %%r8, %0\n\tmov %%r9, %1\n\tmov %%r10, %2\n\tmov %%r11, %3\n\t"
                     "mov %%r12, %4\n\tmov %%r13, %5\n\tmov %%r14, %6\n\tmov %%r15, %7"
                     : "=m"(c->r8), "=m"(c->r9), "=m"(c->r10), "=m"(c->r11), "=m"(c->r12),
                       "=m"(c->r13), "=m"(c->r14), "=m"(c->r15));
    uint16_t cs, ss, ds, es, fs, gs;
    uint64_t flags;
    __asm__ volatile("mov %%cs, %0\n\tmov %%ss, %1\n\tmov %%ds, %2\n\tmov %%es, %3\n\t"
                     "mov %%fs, %4\n\tmov %%gs, %5\n\tpushfq\n\tpopq %6"
                     : "=r"(cs), "=r"(ss), "=r"(ds), "=r"(es), "=r"(fs), "=r"(gs), "=r"(flags));
    c->cs = cs;
    c->ss = ss;
    c->ds = ds;
    c->es = es;
    c->fs = fs;
    c->gs = gs;
    c->eflags = flags;
}

// The report for a failed assertion; ErrAssert calls it and then ends the
// process. Frame 0 of the walk is ErrAssert's caller: the failing site.
__attribute__((noinline)) void ReportAssertion(const char* kind, const char* expression,
                                               const char* path, unsigned line)
{
    if (!ClaimReport())
        return;
    uint64_t walk[TRACE_FRAMES + 8];
    // The walk has 8 entries to spare, so a full 100 frames can remain after the reporting frames
    // are cut off.
    unsigned walked = DbgStackWalk(walk, TRACE_FRAMES + 8, 0);
    // The trace starts after ErrAssert's own frame.
    unsigned first = walked > 2 ? 2 : walked;
    // Looks for ErrAssert among the innermost 8 frames by the start address of the function around
    // each call. Found at index 1, it makes the trace start at 2. When dladdr cannot name it, the
    // default of 2 stands.
    for (unsigned i = 0; i < walked && i < 8; ++i) {
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(walk[i] - 1), &info) &&
            info.dli_saddr == reinterpret_cast<void*>(&ErrAssert)) {
            first = i + 1;
            break;
        }
    }
    uint64_t frames[TRACE_FRAMES];
    unsigned frameCount = 0;
    for (unsigned i = first; i < walked && frameCount < TRACE_FRAMES; ++i)
        frames[frameCount++] = walk[i];
    DbgContext context;
    CaptureRegisters(&context);
    // Points the Code section at the failing function and not at the reporting code. It is a
    // return address, which is why AppendThread gets false for exactFirst below.
    if (frameCount)
        context.rip = frames[0];
    if (!ReportMake())
        return;
    AppendHeading("Crash");
    Append("%s: %s\r\n%s(%d)\r\n", "Assertion", expression ? expression : "", path, int(line));
    AppendSystem();
    AppendThread(u"", CurrentTid(), context, frames, frameCount, true, false);
    AppendErrorLogs();
    AppendAddedSections();
    Finish(kind, path, line, &context, nullptr);
    ReportRelease();
}

uint32_t ExceptionCode(int signal, const siginfo_t* info, const DbgContext& c)
{
    switch (signal) {
        case SIGSEGV: {
            // The window reaches from 256 KB below rsp to 4 KB above it: with rsp = 0x100000,
            // faults from 0xc0000 to 0x101000 count as overflow. Address 0 is excluded and stays
            // an access violation.
            uint64_t address = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
            // A fault just below the stack pointer is the stack running out.
            if (address && address <= c.rsp + 4096 && address + 256 * 1024 >= c.rsp)
                return DBG_EXCEPTION_STACK_OVERFLOW;
            return DBG_EXCEPTION_ACCESS_VIOLATION;
        }
        case SIGBUS:
            return DBG_EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return DBG_EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            // Only an integer division by zero has its own code; other arithmetic faults share
            // one.
            return info && info->si_code == FPE_INTDIV ? DBG_EXCEPTION_INT_DIVIDE_BY_ZERO
                                                       : DBG_EXCEPTION_FLT_INVALID;
        case SIGTRAP:
            return DBG_EXCEPTION_BREAKPOINT;
        default:
            return DBG_EXCEPTION_ABORT;
    }
}

// Whether the faulting access was a write (the page-fault error code's
// bit 1), for access violations.
bool FaultWasWrite(const void* ucontext)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
    // An error code of 6 has the bit set and means a write; 4 does not and means a read.
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
}

void FatalSignalHandler(int signal, siginfo_t* info, void* ucontext)
{
    if (signal == SIGTRAP) {
        // The trap instruction has already been stepped over: go on.
        return;
    }
    // Runs before the report is claimed and built, so a section it adds is still included.
    if (ErrCrashSectionProc proc = s_crashSectionProc.load())
        proc();
    ErrExceptionRecordReport(signal, info, ucontext);
    HeapCliSetExiting();
    // End the way the signal ends a process.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // A signal is blocked while its handler runs. Without the unblocking, raise would only leave
    // it pending and the process would not die by it.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    // Reached only if raise returns; the code follows the shell's convention, 139 for signal 11.
    _exit(128 + signal);
}

// A thread dump's signal: the thread records its registers and its stack
// walk, then waits until the dumper has read its memory.
void CaptureSignalHandler(int, siginfo_t*, void* ucontext)
{
    // The interrupted code may be about to read errno, so the handler must leave it as it was.
    int savedErrno = errno;
    // Rejects a signal that arrives after the dumper gave up, when tid and state no longer match.
    if (s_capture.tid.load() == CurrentTid() && s_capture.state.load() == 0) {
        DbgContextFromSignal(&s_capture.context, ucontext);
        uint64_t frames[TRACE_FRAMES + 8];
        unsigned count = DbgStackWalk(frames, TRACE_FRAMES + 8, 0);
        // Start the trace at the interrupted instruction.
        unsigned first = 0;
        // Skips the handler's own frames. If the interrupted address is not in the walk, first
        // stays 0 and they remain in the trace.
        for (unsigned i = 0; i < count; ++i) {
            if (frames[i] == s_capture.context.rip) {
                first = i;
                break;
            }
        }
        s_capture.frameCount = 0;
        for (unsigned i = first; i < count && s_capture.frameCount < TRACE_FRAMES; ++i)
            s_capture.frames[s_capture.frameCount++] = frames[i];
        // Publishes the capture. The thread then stays here with its stack unchanged while
        // AppendThread reads it, for about two seconds at most if no release comes.
        s_capture.state = 1;
        for (unsigned waited = 0; s_capture.state.load() == 1 && waited < DUMP_CAPTURE_WAIT_MS;
             ++waited)
            SleepMs(1);
    }
    errno = savedErrno;
}

std::atomic<bool> s_captureInstalled{false};

void InstallCaptureHandler()
{
    // Both ErrReportInstall and ErrDumpThreads come here; the exchange lets only the first one
    // install the handler.
    if (s_captureInstalled.exchange(true))
        return;
    DbgPrepare();
    struct sigaction capture = {};
    capture.sa_sigaction = CaptureSignalHandler;
    // SA_RESTART lets many interrupted system calls resume, so a dump disturbs the thread less.
    capture.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&capture.sa_mask);
    sigaction(SIGRTMIN + DUMP_SIGNAL_OFFSET, &capture, nullptr);
}

void InstallAltStack()
{
    // The record is dropped on return, so the calling thread keeps this stack for good.
    ErrThreadAltStack stack;
    ErrThreadAltStackInstall(&stack);
}

} // namespace

void ErrThreadAltStackInstall(ErrThreadAltStack* stack)
{
    ASSERT(stack);
    *stack = ErrThreadAltStack{};
    // Alternate stacks belong to a thread: install and removal must both run on the thread
    // concerned. Without one, a stack overflow leaves the handler no room to run.
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0)
        return;
    // An alternate stack as big as the report needs stays (the sanitizers
    // give every thread a small one of their own: it is set aside).
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= ALT_STACK_BYTES)
        return;
    void* memory =
        mmap(nullptr, ALT_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t ss = {};
    ss.ss_sp = memory;
    ss.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(memory, ALT_STACK_BYTES);
        return;
    }
    // Set only on success; a null memory tells ErrThreadAltStackRemove that there is nothing to
    // undo.
    stack->memory = memory;
    stack->previous = current;
}

void ErrThreadAltStackRemove(ErrThreadAltStack* stack)
{
    ASSERT(stack);
    if (!stack->memory)
        return;
    // The stack that was there before comes back (or none), so whoever
    // installed it frees its own.
    stack_t previous = stack->previous;
    if (previous.ss_flags & SS_DISABLE) {
        previous = {};
        previous.ss_flags = SS_DISABLE;
    }
    // The switch comes before the unmapping, so the thread is never registered with a stack that
    // is gone.
    sigaltstack(&previous, nullptr);
    munmap(stack->memory, ALT_STACK_BYTES);
    stack->memory = nullptr;
}

unsigned ErrThreadAltStackBytes()
{
    return ALT_STACK_BYTES;
}

void ErrSetReportFolder(const char16_t* folder)
{
    // Copies the path; null or empty goes back to the data directory.
    StrCopy(s_reportFolder, folder ? folder : u"", MAX_PATH);
}

void ErrGetLogPath(char16_t* dest, unsigned chars)
{
    char16_t dir[MAX_PATH];
    GetReportFolder(dir);
    char16_t name[32];
    StrFromUtf8(name, LOG_FILE_NAME, 32);
    PathAddFilename(dest, dir, name, chars);
}

void ErrReportInstall()
{
    if (s_installed.exchange(true))
        return;
    DbgPrepare();
    // Covers the calling thread only. Other threads need their own ErrThreadAltStackInstall.
    InstallAltStack();
    struct sigaction action = {};
    action.sa_sigaction = FatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask a different fatal signal can still arrive during a report; ClaimReport
    // then refuses the same thread and the process ends. The signal being handled stays blocked.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP})
        sigaction(signal, &action, nullptr);

    InstallCaptureHandler();
    ErrSetReportProc(ReportAssertion);
}

void ErrReportAddSection(const char* name, const char* text)
{
    ASSERT(name && text);
    // Sections keep the order in which they were added, and a repeated name gives a second
    // section. Lines in the text need "\r\n", since the report turns a lone line feed into a
    // space.
    std::lock_guard<std::mutex> lock(s_sectionLock);
    StrBufPrintfA(&s_sections, "*--> %s <--*\r\n", name);
    StrBufPrintfA(&s_sections, "%s\r\n", text);
}

void ErrReportClearSections()
{
    std::lock_guard<std::mutex> lock(s_sectionLock);
    s_sections.Clear();
}

void ErrSetCrashSectionProc(ErrCrashSectionProc proc)
{
    // Null removes it. Only fatal signals call the procedure; a failed assertion does not.
    s_crashSectionProc.store(proc);
}

const char* ErrReportGetMailText()
{
    // Empty except between MakeMailText and ReportRelease.
    return s_mailText ? s_mailText : "";
}

void ErrExceptionRecordReport(int signal, const siginfo_t* info, void* ucontext)
{
    if (!ClaimReport())
        return;
    DbgContext context;
    DbgContextFromSignal(&context, ucontext);
    DbgException exception = {};
    exception.code = ExceptionCode(signal, info, context);
    exception.address = context.rip;
    bool overflow = exception.code == DBG_EXCEPTION_STACK_OVERFLOW;
    uint64_t faultAddress = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
    bool write = false;
    if (exception.code == DBG_EXCEPTION_ACCESS_VIOLATION || overflow) {
        write = FaultWasWrite(ucontext);
        // Follows the Windows record of an access violation: first 0 for a read or 1 for a write,
        // then the address.
        exception.infoCount = 2;
        exception.info[0] = write ? 1 : 0;
        exception.info[1] = faultAddress;
    }

    // The stack walk starts at the interrupted instruction.
    uint64_t walk[TRACE_FRAMES + 16];
    unsigned walked = DbgStackWalk(walk, TRACE_FRAMES + 16, 0);
    // first == walked means the interrupted instruction was not found. The trace is then rip
    // alone, and the copying loop below does nothing.
    unsigned first = walked;
    for (unsigned i = 0; i < walked; ++i) {
        if (walk[i] == context.rip) {
            first = i;
            break;
        }
    }
    uint64_t frames[TRACE_FRAMES];
    unsigned frameCount = 0;
    if (first == walked)
        frames[frameCount++] = context.rip; // the walk did not pass the signal frame
    for (unsigned i = first; i < walked && frameCount < TRACE_FRAMES; ++i)
        frames[frameCount++] = walk[i];

    if (!ReportMake())
        return;
    AppendHeading("Crash");
    Append("%s: %08x %s\r\n", "Exception", unsigned(exception.code), "");
    if (exception.code == DBG_EXCEPTION_ACCESS_VIOLATION)
        Append("Memory at address %08llx could not be %s\r\n", (unsigned long long)faultAddress,
               write ? "written" : "read");
    AppendSystem();
    // frames[0] is the interrupted instruction itself, so exactFirst keeps its default of true.
    AppendThread(u"", CurrentTid(), context, frames, frameCount, !overflow);
    AppendErrorLogs();
    AppendAddedSections();
    Finish("Exception", __FILE__, EXCEPTION_REPORT_LINE, &context, &exception);
    ReportRelease();
}

void ErrDumpThreads(const ErrDumpThread* threads, unsigned count)
{
    // Lets a dump work without ErrReportInstall. The final report is not claimed here, since the
    // process goes on.
    InstallCaptureHandler();
    if (!ReportMake())
        return;
    AppendHeading("Crash");
    Append("%s\r\n", "Check Deadlock");
    AppendSystem();
    int32_t self = CurrentTid();
    for (unsigned i = 0; i < count; ++i) {
        // The calling thread cannot both hold still and read itself, so it is left out.
        if (threads[i].tid == self || threads[i].tid <= 0)
            continue;
        // The request must be complete before the signal goes out, because the handler checks both
        // fields.
        s_capture.state = 0;
        s_capture.tid = threads[i].tid;
        // A thread that has already ended makes the call fail and gets no section.
        if (syscall(SYS_tgkill, getpid(), threads[i].tid, SIGRTMIN + DUMP_SIGNAL_OFFSET) != 0)
            continue;
        unsigned waited = 0;
        while (s_capture.state.load() != 1 && waited < DUMP_CAPTURE_WAIT_MS) {
            SleepMs(1);
            ++waited;
        }
        // Tested again because the wait also ends on timeout. A thread that blocks the signal, for
        // example, is listed with "(no answer)".
        if (s_capture.state.load() == 1) {
            AppendThread(threads[i].name, threads[i].tid, s_capture.context, s_capture.frames,
                         s_capture.frameCount, true);
        } else {
            Append("*--> %SThread %#x <--*\r\n(no answer)\r\n\r\n", threads[i].name,
                   unsigned(threads[i].tid));
        }
        // With tid cleared, a signal delivered late finds no request; state 2 then lets the held
        // thread go on.
        s_capture.tid = 0;
        s_capture.state = 2;
    }
    AppendReportToLog();
    ReportRelease();
}
