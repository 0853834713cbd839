// Stack walks, safe memory reads and minidumps of this process.
//
// Stack walks use the C library's backtrace and dladdr. Minidumps follow the
// public minidump layout (x86-64 processor context, little-endian, written
// field by field): a header, a stream directory and the streams for the
// system, the failing thread with its context and stack, the loaded modules,
// the exception and the memory that the registers point at.
//
// The calls that crash handling makes (DbgReadMemory, DbgStackWalk,
// DbgWriteMiniDump) allocate nothing from the heap, so that they can run in
// a signal handler after the heap has failed.
#pragma once

#include <cstdint>

// The integer registers of an x86-64 thread.
struct DbgContext
{
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, ss, ds, es, fs, gs;
};

// Fills the context from a signal handler's ucontext_t.
void DbgContextFromSignal(DbgContext* context, const void* ucontext);

// Copies bytes of this process's memory; false (nothing copied) when any of
// them cannot be read. Never faults.
bool DbgReadMemory(void* dest, uint64_t address, unsigned bytes);

// The return addresses of the calling thread, innermost first, after
// skipping the given number of innermost frames. At most maxFrames.
unsigned DbgStackWalk(uint64_t* frames, unsigned maxFrames, unsigned skip);

// Loads the unwinder before any crash needs it (backtrace loads it on first
// use, which allocates).
void DbgPrepare();

// Describes a code address as "module+0xoffset symbol+0xoffset" (the symbol
// when the module exports one), or "?" when no module holds it.
void DbgDescribeAddress(uint64_t address, char* dest, unsigned bytes);

// Exception codes of the minidump's exception stream for the signals that
// end the process.
const uint32_t DBG_EXCEPTION_ACCESS_VIOLATION = 0xc0000005u;
const uint32_t DBG_EXCEPTION_IN_PAGE_ERROR = 0xc0000006u;
const uint32_t DBG_EXCEPTION_ILLEGAL_INSTRUCTION = 0xc000001du;
const uint32_t DBG_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xc0000094u;
const uint32_t DBG_EXCEPTION_FLT_INVALID = 0xc0000090u;
const uint32_t DBG_EXCEPTION_STACK_OVERFLOW = 0xc00000fdu;
const uint32_t DBG_EXCEPTION_BREAKPOINT = 0x80000003u;
const uint32_t DBG_EXCEPTION_ABORT = 0x40000015u; // an abort() of the C library

struct DbgException
{
    uint32_t code;
    uint64_t address;   // the faulting instruction
    unsigned infoCount; // 0 to 2
    uint64_t info[2];   // access violations: 0 read / 1 write, the data address
};

// Minidump layout constants, shared with the readers in tests.
const uint32_t DBG_MINIDUMP_SIGNATURE = 0x504d444du; // "MDMP"
const uint32_t DBG_MINIDUMP_VERSION = 0xa793u;
const uint32_t DBG_STREAM_THREAD_LIST = 3;
const uint32_t DBG_STREAM_MODULE_LIST = 4;
const uint32_t DBG_STREAM_MEMORY_LIST = 5;
const uint32_t DBG_STREAM_EXCEPTION = 6;
const uint32_t DBG_STREAM_SYSTEM_INFO = 7;
const uint32_t DBG_CONTEXT_AMD64_BYTES = 1232;
const uint32_t DBG_CONTEXT_AMD64_FLAGS = 0x100007u; // control, integer, segments
const uint16_t DBG_PROCESSOR_AMD64 = 9;
const uint32_t DBG_PLATFORM_LINUX = 0x8201u;

// Writes a minidump of the calling process into an open file (from its
// current position 0): the thread's context and stack, the modules, the
// memory near each register and, when given, the exception. True when every
// byte was written.
bool DbgWriteMiniDump(int fd, uint32_t threadId, const DbgContext* context,
                      const DbgException* exception);

// While a hold is on (a window holds what the player typed: card numbers,
// passwords), minidumps and crash reports carry no memory beyond the stack
// that a walk needs: nothing near the registers. Holds nest.
void DbgHoldPrivateMemory(bool hold);
bool DbgPrivateMemoryHeld();
