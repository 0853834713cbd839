#include "fuzz/fuzzcommon.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/osansi.h"

#include <cerrno>
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string s_tempDir;

void RemoveTempDir()
{
    if (s_tempDir.empty())
        return;
    nftw(
        s_tempDir.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// An assertion ends the process at once, which the fuzzer would not see as
// a crash: report it, then abort, so that the input is kept and the stack
// printed.
void ReportAndAbort(const char* kind, const char* expression, const char* path, unsigned line)
{
    fprintf(stderr, "==FUZZ %s FAILED== %s\n  %s(%u)\n", kind, expression ? expression : "",
            path ? path : "", line);
    fflush(stderr);
    abort();
}

[[maybe_unused]] const bool s_reportInstalled = (ErrSetReportProc(ReportAndAbort), true);

} // namespace

bool FuzzStrict()
{
    static const bool strict = [] {
        const char* text = getenv("TL_FUZZ_STRICT");
        return text && *text && *text != '0';
    }();
    return strict;
}

// libFuzzer ends a run without running exit handlers, so a folder may stay
// behind: those of processes that are gone are removed when the next one is
// made.
void RemoveStaleTempDirs(const std::string& parent)
{
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        int pid = 0;
        if (sscanf(e->d_name, "tl-fuzz-%d", &pid) == 1 && pid > 0 && kill(pid, 0) != 0 &&
            errno == ESRCH) {
            const std::string path = parent + "/" + e->d_name;
            nftw(
                path.c_str(),
                [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    closedir(dir);
}

const std::string& FuzzTempDir()
{
    if (s_tempDir.empty()) {
        // Memory-backed when there is such a folder: the archive manager
        // flushes to the disk.
        const char* parent = getenv("TL_FUZZ_TMPDIR");
        if (!parent || !*parent)
            parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
        const std::string base = parent && *parent ? parent : "/tmp";
        RemoveStaleTempDirs(base);
        const std::string dir = base + "/tl-fuzz-" + std::to_string(getpid());
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            FuzzFail("cannot make a temporary folder");
        s_tempDir = dir;
        atexit(RemoveTempDir);
    }
    return s_tempDir;
}

std::string FuzzWriteTemp(const char* name, const void* data, size_t bytes)
{
    std::string path = FuzzTempDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        FuzzFail("cannot write a temporary file");
    if (bytes && fwrite(data, 1, bytes, f) != bytes)
        FuzzFail("cannot write a temporary file");
    fclose(f);
    return path;
}

std::u16string FuzzSystemPath(const std::string& posixPath)
{
    char16_t wide[MAX_PATH];
    OsPathFromPosix(wide, posixPath.c_str(), MAX_PATH);
    return wide;
}

void FuzzFail(const char* what)
{
    fprintf(stderr, "==FUZZ CHECK FAILED== %s\n", what);
    fflush(stderr);
    abort();
}
