// The fuzz targets' driver in the test build, which has no libFuzzer: it
// runs the empty input, then every input it is given (a file, or every file
// of a folder, in name order), then a fixed number of mutations of them
// drawn from a fixed seed. A run does the same work on every machine, and
// a slow machine takes longer rather than trying less.
//
//   fuzz_NAME [-mutations=N] [-seed=S] [-dict=FILE] [-max_len=BYTES]
//             [-timeout=SECONDS] [-malloc_limit_mb=MB] [-detect_leaks=0|1]
//             [-artifact_prefix=P] [target flags...] PATH...
//
// The flags the targets share with libFuzzer mean the same, so that a
// reproducer replays with the same command under either driver; any other
// flag is the target's (LLVMFuzzerInitialize sees them all). A crash, a
// sanitizer report, a failed check or assertion, a leak, a time-out or an
// allocation over the limit ends the run with its report, the input written
// to P{crash,leak,timeout,oom}-HASH (an input read from a file is named
// instead) and the command that replays it.
#include "fuzz/fuzzmutate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZREPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZREPLAY_ASAN 1
#endif
#endif

#if FUZZREPLAY_ASAN
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
// Not in every compiler's header, but in every runtime.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

// Undefined behaviour ends the process by abort(), which the driver reports:
// GCC's runtime of that sanitizer does not call the death callback set
// through the address sanitizer's.
extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The input running now, for the handlers that report it.
const uint8_t* s_current = nullptr;
size_t s_currentBytes = 0;
const char* s_currentFile = nullptr; // the file it was read from, if any
std::string s_artifactPrefix = "./";
std::string s_replay; // the command that replays an input, up to its path
std::atomic<bool> s_reported{false};
size_t s_mallocLimit = size_t(2560) << 20;
unsigned s_timeout = 1200;

#if FUZZREPLAY_ASAN
std::atomic<uint64_t> s_mallocs{0};
std::atomic<uint64_t> s_frees{0};
std::atomic<bool> s_countAllocations{false};
#endif
// 0: no leak check; 1: one at the end; 2: also after every input that
// allocated more than it freed.
uint64_t s_detectLeaks = 1;

// The handlers may run in a signal: they write with write(2) alone.
void Say(const char* text)
{
    size_t left = strlen(text);
    while (left) {
        const ssize_t done = write(STDERR_FILENO, text, left);
        if (done <= 0)
            return;
        text += done;
        left -= size_t(done);
    }
}

// Writes the input running now as a reproducer of KIND (an input from a
// file is its own reproducer) and says how to replay it.
void ReportInput(const char* kind)
{
    if (s_reported.exchange(true))
        return;
    if (!s_current) {
        Say("==FUZZ REPLAY== the failure happened outside any input\n");
        return;
    }
    char path[4096];
    if (s_currentFile) {
        snprintf(path, sizeof(path), "%s", s_currentFile);
    } else {
        snprintf(path, sizeof(path), "%s%s-%016llx", s_artifactPrefix.c_str(), kind,
                 (unsigned long long)FuzzHash(s_current, s_currentBytes));
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool written = fd >= 0;
        for (size_t at = 0; written && at < s_currentBytes;) {
            const ssize_t done = write(fd, s_current + at, s_currentBytes - at);
            written = done > 0;
            at += written ? size_t(done) : 0;
        }
        if (fd >= 0)
            close(fd);
        if (!written) {
            Say("==FUZZ REPLAY== cannot write the reproducer ");
            Say(path);
            Say("\n");
            return;
        }
    }
    Say("==FUZZ REPLAY== reproducer: ");
    Say(path);
    Say("\n  replay: ");
    Say(s_replay.c_str());
    Say(path);
    Say("\n");
}

void PrintStack()
{
#if FUZZREPLAY_ASAN
    __sanitizer_print_stack_trace();
#endif
}

#if FUZZREPLAY_ASAN
// A sanitizer's report ends the process here.
void OnSanitizerDeath()
{
    ReportInput("crash");
}
#endif

// Failed checks and assertions abort (fuzzcommon.cpp).
void OnAbort(int)
{
    if (!s_reported.load()) {
        PrintStack();
        ReportInput("crash");
    }
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

#if !FUZZREPLAY_ASAN
void OnDeadlySignal(int number)
{
    Say("==FUZZ REPLAY== deadly signal\n");
    ReportInput("crash");
    signal(number, SIG_DFL);
    raise(number);
}
#endif

void OnTimeout(int)
{
    Say("==FUZZ REPLAY== an input ran over its time limit\n");
    PrintStack();
    ReportInput("timeout");
    _exit(1);
}

#if FUZZREPLAY_ASAN
void OnMalloc(const volatile void*, size_t bytes)
{
    if (!s_countAllocations.load(std::memory_order_relaxed))
        return;
    s_mallocs.fetch_add(1, std::memory_order_relaxed);
    if (bytes > s_mallocLimit) {
        s_countAllocations = false;
        char text[128];
        snprintf(text, sizeof(text), "==FUZZ REPLAY== out of memory: malloc(%zu) over the limit\n",
                 bytes);
        Say(text);
        PrintStack();
        ReportInput("oom");
        _exit(1);
    }
}

void OnFree(const volatile void* p)
{
    if (p && s_countAllocations.load(std::memory_order_relaxed))
        s_frees.fetch_add(1, std::memory_order_relaxed);
}
#endif

// Runs one input in a buffer of exactly its size, so that a read past its
// end shows. With checkLeaks, an input that allocated more than it freed is
// checked for leaks while it is still known.
void Run(const std::vector<uint8_t>& input, const char* file, [[maybe_unused]] bool checkLeaks)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size()]);
    if (!input.empty())
        memcpy(copy.get(), input.data(), input.size());
    s_current = copy.get();
    s_currentBytes = input.size();
    s_currentFile = file;
#if FUZZREPLAY_ASAN
    s_mallocs = 0;
    s_frees = 0;
    s_countAllocations = true;
#endif
    alarm(s_timeout);
    LLVMFuzzerTestOneInput(copy.get(), input.size());
    alarm(0);
#if FUZZREPLAY_ASAN
    s_countAllocations = false;
    if (checkLeaks && s_mallocs.load() > s_frees.load() && __lsan_do_recoverable_leak_check()) {
        Say("==FUZZ REPLAY== the input leaked memory\n");
        ReportInput("leak");
        // Reported: the check at exit would report the same again.
        __lsan_disable();
        _exit(1);
    }
#endif
    s_current = nullptr;
    s_currentFile = nullptr;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

struct SInputFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// The files of a path: the file itself, or a folder's regular files in
// name order (not below it, as libFuzzer reads a corpus).
bool ReadInputs(const std::string& path, std::vector<SInputFile>* out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "fuzz: cannot read %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    std::vector<std::string> files;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            fprintf(stderr, "fuzz: cannot read %s: %s\n", path.c_str(), strerror(errno));
            return false;
        }
        while (dirent* e = readdir(dir)) {
            const std::string file = path + "/" + e->d_name;
            struct stat fileStat;
            if (e->d_name[0] != '.' && stat(file.c_str(), &fileStat) == 0 &&
                S_ISREG(fileStat.st_mode))
                files.push_back(file);
        }
        closedir(dir);
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const std::string& file : files) {
        SInputFile input{file, {}};
        if (!ReadFile(file, &input.bytes)) {
            fprintf(stderr, "fuzz: cannot read %s\n", file.c_str());
            return false;
        }
        out->push_back(std::move(input));
    }
    return true;
}

bool FlagValue(const char* arg, const char* name, const char** value)
{
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = arg + n + 1;
    return true;
}

bool ParseCount(const char* flag, const char* text, uint64_t* out)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(text, &end, 10);
    if (!*text || *end || errno || text[0] == '-') {
        fprintf(stderr, "fuzz: %s wants a whole number, not \"%s\"\n", flag, text);
        return false;
    }
    *out = value;
    return true;
}

void InstallHandlers()
{
    signal(SIGABRT, OnAbort);
    signal(SIGALRM, OnTimeout);
#if FUZZREPLAY_ASAN
    // The sanitizers report faults and deadly signals themselves.
    __sanitizer_set_death_callback(OnSanitizerDeath);
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#else
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        signal(number, OnDeadlySignal);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t mutations = 0;
    uint64_t seed = 1;
    uint64_t maxLen = 0;
    std::string dictPath;
    std::vector<std::string> paths;
    std::string targetFlags;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        uint64_t number = 0;
        if (FlagValue(arg, "-mutations", &value)) {
            if (!ParseCount("-mutations", value, &mutations))
                return 2;
        } else if (FlagValue(arg, "-seed", &value)) {
            if (!ParseCount("-seed", value, &seed))
                return 2;
        } else if (FlagValue(arg, "-max_len", &value)) {
            if (!ParseCount("-max_len", value, &maxLen))
                return 2;
        } else if (FlagValue(arg, "-timeout", &value)) {
            if (!ParseCount("-timeout", value, &number))
                return 2;
            s_timeout = unsigned(std::min<uint64_t>(number, 1u << 30));
        } else if (FlagValue(arg, "-malloc_limit_mb", &value)) {
            if (!ParseCount("-malloc_limit_mb", value, &number))
                return 2;
            s_mallocLimit = size_t(std::min<uint64_t>(number, 1u << 30)) << 20;
        } else if (FlagValue(arg, "-detect_leaks", &value)) {
            if (!ParseCount("-detect_leaks", value, &s_detectLeaks))
                return 2;
        } else if (FlagValue(arg, "-dict", &value)) {
            dictPath = value;
        } else if (FlagValue(arg, "-artifact_prefix", &value)) {
            s_artifactPrefix = value;
        } else if (arg[0] == '-') {
            targetFlags += std::string(arg) + " ";
        } else {
            paths.push_back(arg);
        }
    }

    const char* strict = getenv("TL_FUZZ_STRICT");
    s_replay = (strict && *strict ? std::string("TL_FUZZ_STRICT=") + strict + " " : std::string()) +
               argv[0] + " " + targetFlags;

    std::vector<SInputFile> inputs;
    for (const std::string& path : paths)
        if (!ReadInputs(path, &inputs))
            return 2;
    std::vector<std::vector<uint8_t>> dict;
    if (!dictPath.empty()) {
        std::string error;
        if (!FuzzReadDict(dictPath.c_str(), &dict, &error)) {
            fprintf(stderr, "fuzz: %s: %s\n", dictPath.c_str(), error.c_str());
            return 2;
        }
    }
    // Mutations stay within twice the largest input (at least 4 KiB), as
    // libFuzzer's do within the largest unless told otherwise.
    if (!maxLen) {
        size_t largest = 0;
        for (const SInputFile& input : inputs)
            largest = std::max(largest, input.bytes.size());
        maxLen = std::min<uint64_t>(std::max<uint64_t>(4096, 2 * largest), 1u << 20);
    }
    // The folder for the reproducers (a prefix that ends in a folder's
    // name and a slash).
    const size_t slash = s_artifactPrefix.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string dir = s_artifactPrefix.substr(0, slash);
        for (size_t at = 1; at <= dir.size(); ++at)
            if (at == dir.size() || dir[at] == '/')
                mkdir(dir.substr(0, at).c_str(), 0755);
    }

    InstallHandlers();
    const std::vector<char*> arguments(argv, argv + argc);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::vector<uint8_t>> seeds;
    for (const SInputFile& input : inputs)
        seeds.push_back(input.bytes);
    // The empty input, the files, then the mutations. Every input run goes
    // into a digest, which two runs with the same inputs and seed share.
    auto runAll = [&](bool checkLeaks) {
        uint64_t digest = FuzzHash(nullptr, 0);
        auto runOne = [&](const std::vector<uint8_t>& input, const char* file) {
            digest = FuzzHash(&digest, sizeof(digest)) ^ FuzzHash(input.data(), input.size());
            Run(input, file, checkLeaks);
        };
        runOne({}, nullptr);
        for (const SInputFile& input : inputs)
            runOne(input.bytes, input.path.c_str());
        CFuzzMutator mutator(seed, seeds, dict, size_t(maxLen));
        std::vector<uint8_t> input;
        for (uint64_t i = 0; i < mutations; ++i) {
            mutator.Next(&input);
            runOne(input, nullptr);
        }
        return digest;
    };
    const uint64_t digest = runAll(s_detectLeaks >= 2);

#if FUZZREPLAY_ASAN
    // A leak check after every input would cost more than the inputs: one
    // check at the end, and when it finds a leak, the same run again in a
    // fresh process, each input checked, to name the one that leaks.
    // Checked while every library is loaded (the check at exit is then
    // skipped).
    if (s_detectLeaks && __lsan_do_recoverable_leak_check()) {
        __lsan_disable();
        if (s_detectLeaks >= 2) {
            Say("==FUZZ REPLAY== the inputs leaked memory, no single one of them\n");
            return 1;
        }
        Say("==FUZZ REPLAY== the inputs leaked memory: running them again to find which\n");
        std::vector<char*> again(arguments);
        char each[] = "-detect_leaks=2";
        again.push_back(each);
        again.push_back(nullptr);
        execv("/proc/self/exe", again.data());
        Say("==FUZZ REPLAY== cannot run again\n");
        return 1;
    }
    __lsan_disable();
#endif
    printf("fuzz: ok: %zu inputs replayed, %llu mutations (seed %llu), digest %016llx\n",
           inputs.size() + 1, (unsigned long long)mutations, (unsigned long long)seed,
           (unsigned long long)digest);
    return 0;
}
