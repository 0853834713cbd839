// Stack walks with backtrace and dladdr; memory reads that cannot fault; the
// minidump writer.
#include "platform/dbghelp/dbghelp.h"

#include "base/rtl/rtlstr.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Memory reads go through the kernel, which reports an unreadable range as
// an error instead of faulting. process_vm_readv on this process first; a
// pipe when the system refuses that call.
std::atomic<int> s_readMode{0}; // 0 untried, 1 process_vm_readv, 2 pipe
// Counts the holds now on, so nested holders need no knowledge of each other. Memory is private
// while the count is above zero.
std::atomic<int> s_privateHolds{0};
// The read end comes first, the write end second. A value of -1 means no pipe is open, and
// ReadByPipe then fails at once.
int s_pipe[2] = {-1, -1};

// Copies by letting the kernel read the source: write() from an unreadable address returns an
// error where a direct load would fault. Each piece is read back before the next is written, so
// the pipe is empty at the start of a piece and a piece of at most 4096 bytes fits without
// blocking. A request for 10000 bytes goes through as 4096, 4096 and 1808.
bool ReadByPipe(void* dest, uint64_t address, unsigned bytes)
{
    if (s_pipe[0] < 0)
        return false;
    uint8_t* out = static_cast<uint8_t*>(dest);
    while (bytes) {
        unsigned piece = bytes < 4096 ? bytes : 4096;
        ssize_t put = write(s_pipe[1], reinterpret_cast<const void*>(address), piece);
        if (put <= 0)
            return false;
        ssize_t got = 0;
        while (got < put) {
            ssize_t r = read(s_pipe[0], out + got, size_t(put - got));
            if (r <= 0)
                return false;
            got += r;
        }
        // The step is what the kernel accepted, which may be less than the piece asked for. The
        // rest goes into the next round.
        out += put;
        address += uint64_t(put);
        bytes -= unsigned(put);
    }
    return true;
}

bool ReadByKernel(void* dest, uint64_t address, unsigned bytes)
{
    iovec local = {dest, bytes};
    iovec remote = {reinterpret_cast<void*>(address), bytes};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == ssize_t(bytes))
        return true;
    // Only a refusal of the call itself changes the mode for later reads. An unreadable range
    // gives another error and leaves mode 1 in place, since the next address may be fine.
    if (got < 0 && (errno == ENOSYS || errno == EPERM))
        s_readMode = 2;
    return false;
}

// Modules found by dl_iterate_phdr, kept in static storage.
const unsigned MAX_MODULES = 256;
const unsigned MODULE_NAME_BYTES = 256;
struct Module
{
    uint64_t base;
    uint32_t size;
    char name[MODULE_NAME_BYTES];
};
Module s_modules[MAX_MODULES];
unsigned s_moduleCount;

// Callback of dl_iterate_phdr, called for each loaded object; a non-zero result ends the
// iteration, here when the table is full. The module's extent runs from the lowest to the highest
// address of its PT_LOAD segments. Segments at offsets 0 (0x1000 bytes) and 0x3000 (0x500 bytes)
// give a size of 0x3500, with the gap between them counted in.
int AddModule(dl_phdr_info* info, size_t, void*)
{
    if (s_moduleCount >= MAX_MODULES)
        return 1;
    uint64_t low = ~uint64_t(0), high = 0;
    for (unsigned i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < low)
            low = start;
        if (start + ph.p_memsz > high)
            high = start + ph.p_memsz;
    }
    // Without a PT_LOAD segment, low keeps its all-ones start value and high stays 0, so the
    // object takes no slot.
    if (high <= low)
        return 0;
    Module& module = s_modules[s_moduleCount++];
    module.base = low;
    module.size = uint32_t(high - low);
    const char* name = info->dlpi_name;
    // The main program is reported with an empty name, so its path comes from /proc. readlink
    // writes no terminator, hence the byte kept free for it; a failure (-1) leaves an empty name.
    if (!name || !name[0]) {
        ssize_t n = readlink("/proc/self/exe", module.name, MODULE_NAME_BYTES - 1);
        module.name[n > 0 ? n : 0] = 0;
    } else {
        StrCopyA(module.name, name, MODULE_NAME_BYTES);
    }
    return 0;
}

// Sequential writer with a small buffer of its own.
struct Writer
{
    int fd;
    // Bytes accepted so far, including those still in the buffer. It goes on counting after a
    // failed write, so sizes derived from it stay right.
    uint32_t offset;
    unsigned used;
    bool ok;
    uint8_t buffer[4096];

    // After a failure the buffered bytes are dropped and later calls write nothing, so callers
    // need to test ok just once, at the end.
    void Flush()
    {
        unsigned done = 0;
        while (ok && done < used) {
            ssize_t put = write(fd, buffer + done, used - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                ok = false;
            else
                done += unsigned(put);
        }
        // Emptied after a failure too: Bytes counts on finding room after a flush and would
        // otherwise loop forever on pieces of zero bytes.
        used = 0;
    }
    void Bytes(const void* data, unsigned bytes)
    {
        const uint8_t* in = static_cast<const uint8_t*>(data);
        offset += bytes;
        while (bytes) {
            // The buffer is flushed when more data meets a full one, not when it fills up, so the
            // last bytes need a closing Flush.
            if (used == sizeof(buffer))
                Flush();
            unsigned piece = sizeof(buffer) - used;
            if (piece > bytes)
                piece = bytes;
            std::memcpy(buffer + used, in, piece);
            used += piece;
            in += piece;
            bytes -= piece;
        }
    }
    void Zero(unsigned bytes)
    {
        static const uint8_t zero[64] = {};
        while (bytes) {
            unsigned piece = bytes < sizeof(zero) ? bytes : unsigned(sizeof(zero));
            Bytes(zero, piece);
            bytes -= piece;
        }
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v)
    {
        // Splitting the value by shifts puts the low byte first whatever the byte order of the
        // processor.
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    // A string record: its length in bytes, then UTF-16 with a terminator.
    // Module names are ASCII in practice; other bytes pass through as
    // single characters.
    void String(const char* text)
    {
        // The stored length leaves out the terminator. "ab" gives the length 4, two characters of
        // 2 bytes and a 2-byte zero: 10 bytes in all, which StringBytes must predict exactly.
        unsigned length = StrLenA(text);
        U32(length * 2);
        for (unsigned i = 0; i < length; ++i)
            U16(uint8_t(text[i]));
        U16(0);
    }
};

// Must match Writer::String byte for byte, because the positions of all later records are summed
// from it.
uint32_t StringBytes(const char* text)
{
    return 4 + 2 * StrLenA(text) + 2;
}

// One range of memory for the memory list.
struct Range
{
    uint64_t start;
    uint32_t bytes;
};

const unsigned STACK_DUMP_BYTES = 32 * 1024;
const unsigned POINTER_DUMP_BYTES = 256;
// One for the stack and the rest for registers. DbgWriteMiniDump offers 15 registers, so the table
// has room for all of them.
const unsigned MAX_RANGES = 1 + 16;
const unsigned CSD_BYTES = 65;

// The readable length of memory from start, in steps of at most `step`.
uint32_t ReadableBytes(uint64_t start, uint32_t limit, uint32_t step)
{
    // The bytes read are thrown away; only success counts. The buffer limits step to 4096. A step
    // equal to the limit makes the answer all or nothing, while 4096 within 32768 returns 12288
    // when the fourth piece is the first to fail.
    static uint8_t probe[4096];
    uint32_t bytes = 0;
    while (bytes < limit) {
        uint32_t piece = limit - bytes < step ? limit - bytes : step;
        if (!DbgReadMemory(probe, start + bytes, piece))
            break;
        bytes += piece;
    }
    return bytes;
}

// Lays out the processor context by position, so no field may be moved or left out: the flags
// stand at 0x30, the segment registers from 0x38, eflags at 0x44 and the 17 registers from 0x78.
// DbgContext holds no mxcsr, so a fixed value stands in its place.
void WriteContext(Writer* w, const DbgContext& c)
{
    uint32_t start = w->offset;
    w->Zero(0x30);                   // parameter home addresses
    w->U32(DBG_CONTEXT_AMD64_FLAGS); // 0x30
    w->U32(0x1f80);                  // mxcsr
    w->U16(c.cs);
    w->U16(c.ds);
    w->U16(c.es);
    w->U16(c.fs);
    w->U16(c.gs);
    w->U16(c.ss);
    w->U32(uint32_t(c.eflags)); // 0x44
    w->Zero(6 * 8);             // debug registers
    // The order is that of the record (rax, rcx, rdx, rbx), not that of the fields in DbgContext.
    const uint64_t regs[] = {c.rax, c.rcx, c.rdx, c.rbx, c.rsp, c.rbp, c.rsi, c.rdi, c.r8,
                             c.r9,  c.r10, c.r11, c.r12, c.r13, c.r14, c.r15, c.rip};
    for (uint64_t reg : regs) // 0x78 to 0xff
        w->U64(reg);
    // Fills up from 0x100 to the full size, 976 bytes of zeros, so that the thread list behind it
    // starts where it was planned.
    w->Zero(DBG_CONTEXT_AMD64_BYTES - (w->offset - start));
}

} // namespace

void DbgPrepare()
{
    void* frames[2];
    backtrace(frames, 2);
    // Tries the kernel call on a local variable, which is known to be readable, so a failure tells
    // that the call is refused and not that the address is bad.
    if (s_readMode.load() == 0) {
        uint64_t probe = 0;
        uint64_t self = reinterpret_cast<uint64_t>(&probe);
        iovec local = {&probe, sizeof(probe)};
        iovec remote = {reinterpret_cast<void*>(self), sizeof(probe)};
        bool kernel =
            process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof(probe));
        if (!kernel && s_pipe[0] < 0 && pipe2(s_pipe, O_CLOEXEC) != 0)
            s_pipe[0] = s_pipe[1] = -1;
        // Set last, after the pipe's descriptors are stored, so a thread that reads mode 2 from
        // here finds them in place.
        s_readMode = kernel ? 1 : 2;
    }
}

// An empty read succeeds whatever the address, even null. The mode is loaded again after
// ReadByKernel because that call may have just changed it to the pipe.
bool DbgReadMemory(void* dest, uint64_t address, unsigned bytes)
{
    if (!bytes)
        return true;
    if (!address)
        return false;
    if (s_readMode.load() == 0)
        DbgPrepare();
    if (s_readMode.load() == 1 && ReadByKernel(dest, address, bytes))
        return true;
    if (s_readMode.load() == 2)
        return ReadByPipe(dest, address, bytes);
    return false;
}

void DbgContextFromSignal(DbgContext* context, const void* ucontext)
{
    std::memset(context, 0, sizeof(*context));
    const mcontext_t& m = static_cast<const ucontext_t*>(ucontext)->uc_mcontext;
    context->rax = uint64_t(m.gregs[REG_RAX]);
    context->rbx = uint64_t(m.gregs[REG_RBX]);
    context->rcx = uint64_t(m.gregs[REG_RCX]);
    context->rdx = uint64_t(m.gregs[REG_RDX]);
    context->rsi = uint64_t(m.gregs[REG_RSI]);
    context->rdi = uint64_t(m.gregs[REG_RDI]);
    context->rbp = uint64_t(m.gregs[REG_RBP]);
    context->rsp = uint64_t(m.gregs[REG_RSP]);
    context->r8 = uint64_t(m.gregs[REG_R8]);
    context->r9 = uint64_t(m.gregs[REG_R9]);
    context->r10 = uint64_t(m.gregs[REG_R10]);
    context->r11 = uint64_t(m.gregs[REG_R11]);
    context->r12 = uint64_t(m.gregs[REG_R12]);
    context->r13 = uint64_t(m.gregs[REG_R13]);
    context->r14 = uint64_t(m.gregs[REG_R14]);
    context->r15 = uint64_t(m.gregs[REG_R15]);
    context->rip = uint64_t(m.gregs[REG_RIP]);
    context->eflags = uint64_t(m.gregs[REG_EFL]);
    // cs, gs and fs share one word: cs in bits 0-15, gs 16-31, fs 32-47.
    uint64_t segments = uint64_t(m.gregs[REG_CSGSFS]);
    // Each cast keeps the low 16 bits of the shifted word. A word of 0x33 gives cs 0x33 and zero
    // for gs and fs.
    context->cs = uint16_t(segments);
    context->gs = uint16_t(segments >> 16);
    context->fs = uint16_t(segments >> 32);
    context->ss = 0x2b; // the user data selector of x86-64 Linux
    context->ds = context->es = 0;
}

// Takes at most 128 frames, its own among them, so no more than 127 - skip come back. With skip 1
// the direct caller is left out as well and the copy starts at walk[2]. A stack shallower than
// that gives 0.
unsigned DbgStackWalk(uint64_t* frames, unsigned maxFrames, unsigned skip)
{
    const unsigned MAX_WALK = 128;
    void* walk[MAX_WALK];
    int got = backtrace(walk, int(MAX_WALK));
    unsigned count = 0;
    // Frame 0 is this function.
    for (int i = int(skip) + 1; i < got && count < maxFrames; ++i)
        frames[count++] = reinterpret_cast<uint64_t>(walk[i]);
    return count;
}

void DbgDescribeAddress(uint64_t address, char* dest, unsigned bytes)
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_fname) {
        StrCopyA(dest, "?", bytes);
        return;
    }
    const char* module = StrRChrA(info.dli_fname, '/');
    module = module ? module + 1 : info.dli_fname;
    // Offsets are counted from the load address, so they stay the same when the system loads the
    // module elsewhere. With the base at 0x10000 and a symbol at 0x11200, address 0x11234 reads as
    // +0x1234 in the module and +0x34 in the symbol.
    uint64_t base = reinterpret_cast<uint64_t>(info.dli_fbase);
    if (info.dli_sname && info.dli_saddr) {
        uint64_t symbol = reinterpret_cast<uint64_t>(info.dli_saddr);
        StrPrintfA(dest, bytes, "%s+0x%llx %s+0x%llx", module, (unsigned long long)(address - base),
                   info.dli_sname, (unsigned long long)(address - symbol));
    } else {
        StrPrintfA(dest, bytes, "%s+0x%llx", module, (unsigned long long)(address - base));
    }
}

// Each call with true needs its own call with false: after two holds and one release the count is
// 1 and memory is still held back.
void DbgHoldPrivateMemory(bool hold)
{
    s_privateHolds += hold ? 1 : -1;
}

bool DbgPrivateMemoryHeld()
{
    return s_privateHolds.load() > 0;
}

// Works in two passes: the first collects modules and ranges and sums up every position, the
// second writes the records in exactly that order. The module table, the writer and the copy
// buffers are static, so calls must not overlap.
bool DbgWriteMiniDump(int fd, uint32_t threadId, const DbgContext* context,
                      const DbgException* exception)
{
    if (fd < 0 || !context)
        return false;

    // Everything is measured first so that each record's place is known
    // before it is written.
    s_moduleCount = 0;
    dl_iterate_phdr(AddModule, nullptr);

    Range ranges[MAX_RANGES];
    unsigned rangeCount = 0;
    // Starts 128 bytes below rsp, because x86-64 Linux code may keep data in that red zone. A
    // smaller rsp gives 0, not a wrapped address, and reading address 0 is refused, so the dump
    // then has no stack.
    uint64_t stackStart = context->rsp >= 128 ? context->rsp - 128 : 0;
    uint32_t stackBytes = ReadableBytes(stackStart, STACK_DUMP_BYTES, 4096);
    if (stackBytes)
        ranges[rangeCount++] = {stackStart, stackBytes};
    // rsp is missing because the stack range covers it.
    const uint64_t pointers[] = {context->rax, context->rbx, context->rcx, context->rdx,
                                 context->rsi, context->rdi, context->rbp, context->r8,
                                 context->r9,  context->r10, context->r11, context->r12,
                                 context->r13, context->r14, context->r15};
    const bool stackOnly = DbgPrivateMemoryHeld();
    for (uint64_t pointer : pointers) {
        // Centres 256 bytes on the pointer rounded down to 16: 0x5012 gives 0x4f90 to 0x5090. For
        // tiny values the subtraction wraps, but the test below skips pointers under 256 before
        // start is used.
        uint64_t start = (pointer & ~uint64_t(15)) - POINTER_DUMP_BYTES / 2;
        if (stackOnly || pointer < POINTER_DUMP_BYTES || rangeCount == MAX_RANGES)
            continue;
        bool inside = false; // already covered by an earlier range
        for (unsigned i = 0; i < rangeCount; ++i)
            inside |= start >= ranges[i].start &&
                      start + POINTER_DUMP_BYTES <= ranges[i].start + ranges[i].bytes;
        // The step equals the limit, so a range is taken whole or not at all.
        if (!inside && ReadableBytes(start, POINTER_DUMP_BYTES, POINTER_DUMP_BYTES))
            ranges[rangeCount++] = {start, POINTER_DUMP_BYTES};
    }

    char csd[CSD_BYTES] = {};
    utsname name;
    if (uname(&name) == 0)
        StrPrintfA(csd, sizeof(csd), "%s %s", name.release, name.machine);

    // Must equal the number of directory entries written below. It also moves everything behind
    // the directory: the system record starts at 80 with four streams and at 92 with five.
    const uint32_t streams = exception ? 5 : 4;
    const uint32_t headerBytes = 32, directoryBytes = 12 * streams;
    const uint32_t systemBytes = 56, threadListBytes = 4 + 48, exceptionBytes = 168;
    // The running file position of the next record. The additions below must follow the order in
    // which the records are written.
    uint32_t at = headerBytes + directoryBytes;
    const uint32_t systemRva = at;
    at += systemBytes;
    const uint32_t csdRva = at;
    at += StringBytes(csd);
    const uint32_t contextRva = at;
    at += DBG_CONTEXT_AMD64_BYTES;
    const uint32_t threadListRva = at;
    at += threadListBytes;
    const uint32_t exceptionRva = at;
    if (exception)
        at += exceptionBytes;
    const uint32_t moduleListRva = at;
    const uint32_t moduleListBytes = 4 + 108 * s_moduleCount;
    at += moduleListBytes;
    uint32_t namesRva = at;
    for (unsigned i = 0; i < s_moduleCount; ++i)
        at += StringBytes(s_modules[i].name);
    const uint32_t memoryListRva = at;
    const uint32_t memoryListBytes = 4 + 16 * rangeCount;
    at += memoryListBytes;
    uint32_t memoryRva = at;

    // Static, so its 4096-byte buffer stays off the caller's stack. It keeps the values of the
    // last dump, hence the reset of all its fields.
    static Writer s_writer;
    Writer* w = &s_writer;
    w->fd = fd;
    w->offset = 0;
    w->used = 0;
    w->ok = true;

    // Header.
    w->U32(DBG_MINIDUMP_SIGNATURE);
    w->U32(DBG_MINIDUMP_VERSION);
    w->U32(streams);
    w->U32(headerBytes);
    w->U32(0); // checksum
    w->U32(uint32_t(time(nullptr)));
    w->U64(0x40); // indirectly referenced memory

    // Directory.
    w->U32(DBG_STREAM_SYSTEM_INFO);
    w->U32(systemBytes);
    w->U32(systemRva);
    w->U32(DBG_STREAM_THREAD_LIST);
    w->U32(threadListBytes);
    w->U32(threadListRva);
    if (exception) {
        w->U32(DBG_STREAM_EXCEPTION);
        w->U32(exceptionBytes);
        w->U32(exceptionRva);
    }
    w->U32(DBG_STREAM_MODULE_LIST);
    w->U32(moduleListBytes);
    w->U32(moduleListRva);
    w->U32(DBG_STREAM_MEMORY_LIST);
    w->U32(memoryListBytes);
    w->U32(memoryListRva);

    // System information.
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    unsigned major = 0, minor = 0, build = 0;
    // Reads the version from the start of the kernel release: "6.8.0-45" gives 6, 8 and 0. Parts
    // that are absent stay 0, as they all do when uname failed.
    if (csd[0]) {
        const char* p = csd;
        major = StrToUnsignedA(p, &p, 10);
        if (*p == '.')
            minor = StrToUnsignedA(p + 1, &p, 10);
        if (*p == '.')
            build = StrToUnsignedA(p + 1, &p, 10);
    }
    w->U16(DBG_PROCESSOR_AMD64);
    w->U16(6); // processor level
    w->U16(0); // processor revision
    // The field is one byte wide, so a failed query or a count above 255 is written as 1.
    w->U8(uint8_t(processors > 0 && processors < 256 ? processors : 1));
    w->U8(1); // a workstation
    w->U32(major);
    w->U32(minor);
    w->U32(build);
    w->U32(DBG_PLATFORM_LINUX);
    w->U32(csdRva);
    w->U16(0); // suite mask
    w->U16(0);
    w->Zero(24); // processor details
    w->String(csd);

    WriteContext(w, *context);

    // Thread list: the thread that failed.
    w->U32(1);
    w->U32(threadId);
    w->U32(0); // suspend count
    w->U32(0); // priority class
    w->U32(0); // priority
    w->U64(0); // thread environment block
    // Relies on the stack being added to ranges first: when it is there it is ranges[0], and its
    // bytes open the memory block at memoryRva.
    w->U64(stackBytes ? ranges[0].start : 0);
    w->U32(stackBytes);
    w->U32(stackBytes ? memoryRva : 0);
    w->U32(DBG_CONTEXT_AMD64_BYTES);
    w->U32(contextRva);

    if (exception) {
        w->U32(threadId);
        w->U32(0);
        w->U32(exception->code);
        w->U32(0); // flags
        w->U64(0); // nested record
        w->U64(exception->address);
        unsigned count = exception->infoCount < 2 ? exception->infoCount : 2;
        w->U32(count);
        w->U32(0);
        // The record has 15 fixed slots; unused ones are written as zero to keep its 168 bytes.
        for (unsigned i = 0; i < 15; ++i)
            w->U64(i < count ? exception->info[i] : 0);
        w->U32(DBG_CONTEXT_AMD64_BYTES);
        w->U32(contextRva);
    }

    // Modules.
    w->U32(s_moduleCount);
    for (unsigned i = 0; i < s_moduleCount; ++i) {
        w->U64(s_modules[i].base);
        w->U32(s_modules[i].size);
        w->U32(0); // checksum
        w->U32(0); // time stamp
        // Points at the name that the next loop writes. The position moves on by each string's
        // size, so both loops must go through the modules in the same order.
        w->U32(namesRva);
        namesRva += StringBytes(s_modules[i].name);
        w->Zero(52 + 8 + 8 + 16); // version, records and reserved words
    }
    for (unsigned i = 0; i < s_moduleCount; ++i)
        w->String(s_modules[i].name);

    // Memory list and the memory itself.
    w->U32(rangeCount);
    // Ranges lie one after another: with a stack of 32768 bytes the second range starts at
    // memoryRva + 32768.
    uint32_t rva = memoryRva;
    for (unsigned i = 0; i < rangeCount; ++i) {
        w->U64(ranges[i].start);
        w->U32(ranges[i].bytes);
        w->U32(rva);
        rva += ranges[i].bytes;
    }
    static uint8_t chunk[4096];
    for (unsigned i = 0; i < rangeCount; ++i) {
        for (uint32_t done = 0; done < ranges[i].bytes;) {
            uint32_t piece = ranges[i].bytes - done < sizeof(chunk) ? ranges[i].bytes - done
                                                                    : uint32_t(sizeof(chunk));
            // Zeros keep the length as announced; skipping the piece would shift every range
            // behind it.
            if (!DbgReadMemory(chunk, ranges[i].start + done, piece))
                std::memset(chunk, 0, piece); // changed since it was measured
            w->Bytes(chunk, piece);
            done += piece;
        }
    }
    w->Flush();
    return w->ok;
}
