// The one entry through which every module reports a failed check.
// Assertions are always on, in every build.
#pragma once

// Reports a failed check and ends the process with exit code 1. A null path
// stands for this module's own source path.
[[noreturn]] void ErrAssert(const char* expression, const char* path, unsigned line);

// Hook through which the crash report takes over the reporting step once it
// exists; until then the failure is printed to standard error.
typedef void (*ErrReportProc)(const char* kind, const char* expression, const char* path,
                              unsigned line);
void ErrSetReportProc(ErrReportProc proc);

#define ASSERT(expr)                                                                   \
    do {                                                                               \
        if (!(expr))                                                                   \
            ErrAssert(#expr, __FILE__, __LINE__);                                      \
    } while (0)

// Asserts with a message of its own in place of the expression text.
#define ASSERT_MSG(expr, text)                                                         \
    do {                                                                               \
        if (!(expr))                                                                   \
            ErrAssert(text, __FILE__, __LINE__);                                       \
    } while (0)

#define FATAL(text) ErrAssert(text, __FILE__, __LINE__)

// The default case of a switch over an enumeration.
#define DEFAULT_FATAL(var)                                                             \
    default:                                                                           \
        ErrAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)
