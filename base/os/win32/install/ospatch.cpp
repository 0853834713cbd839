// Self-patch: writing and starting program images, their signatures and
// the lock that orders the processes.
#include "base/os/win32/install/ospatch.h"

#include "base/crypt/bignum.h"
#include "base/crypt/cryptsha.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osident.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Replaces a program file on disk and passes control from one process to the next. OsPatchWrite
// checks the signature, takes the lock, writes the image beside the program and starts it. In the
// new process OsPatchFinish copies the image over the real path and starts that, or, in the real
// program, deletes the leftovers and releases the lock. Both write through OsPatch, which gets its
// descriptor from OpenForPatch. A process that has started its successor keeps the lock until it
// ends, because that end is what the successor waits for in TakeLock.
extern char** environ;

namespace {

const unsigned PATCH_PIECE_BYTES = 65536;
const unsigned PATCH_WAIT_STEP_MS = 50;
const unsigned PATCH_FINISH_WAIT_MS = 2000;
const unsigned PATCH_MOVE_ASIDE_TRIES = 100;
// Numbers 000 to 999: the three digits that IsTemporaryImage recognises, so every numbered copy
// written by OsPatchWrite knows what it is when it starts.
const unsigned PATCH_NUMBERED_COPIES = 1000;
const unsigned MAX_KEY_BYTES = 1024;
const unsigned MIN_KEY_BYTES = 128;
const unsigned MAX_ARGS = 64;
const unsigned CMDLINE_BYTES = 4096;

// DER prefix of the SHA-256 DigestInfo in a PKCS #1 v1.5 signature.
const uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// Guards the modulus, its length and the exponent as one unit; a verification holds it throughout,
// so the key cannot change halfway.
std::mutex s_keyLock;
uint8_t s_modulus[MAX_KEY_BYTES]; // big-endian
// 0 means that no key is set, and every verification then fails.
unsigned s_modulusBytes;
uint32_t s_exponent;

// -1 while this process does not hold the self-patch lock.
int s_lockFd = -1;

// Converts between the big-endian bytes of keys and signatures and the little-endian bytes the
// bignum calls take. The two buffers must not overlap.
void Reverse(uint8_t* dest, const uint8_t* source, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        dest[i] = source[bytes - 1 - i];
}

// The position of the extension's dot in the file-name part, or null.
const char16_t* FindExt(const char16_t* path)
{
    const char16_t* slash = StrRChr(path, u'\\');
    const char16_t* dot = StrRChr(path, u'.');
    // A dot in a folder name does not count: in "\a.b\client" the last dot lies before the last
    // backslash, so the result is null.
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

// A temporary image ends in ".tmp" or a three-digit number.
bool IsTemporaryImage(const char16_t* path)
{
    const char16_t* ext = FindExt(path);
    if (!ext)
        return false;
    if (!StrCmpI(ext, u".tmp"))
        return true;
    // The length includes the dot: ".007" is temporary, ".07" and ".0007" are not.
    return StrLen(ext) == 4 && ext[1] >= u'0' && ext[1] <= u'9' && ext[2] >= u'0' &&
           ext[2] <= u'9' && ext[3] >= u'0' && ext[3] <= u'9';
}

// The real program's path: the path without a temporary image's extension.
void RealProgramPath(char16_t* dest, const char16_t* path, unsigned chars)
{
    // "client.tmp" and "client.012" both become "client", while "client.bin" stays as it is. The
    // copy is cut in place at the dot FindExt returns.
    StrCopy(dest, path, chars);
    if (IsTemporaryImage(dest))
        *const_cast<char16_t*>(FindExt(dest)) = 0;
}

// The real program's path with another extension (".tmp", ".000", ...).
void SiblingPath(char16_t* dest, const char16_t* path, const char16_t* ext, unsigned chars)
{
    RealProgramPath(dest, path, chars);
    StrCat(dest, ext, chars);
}

void NumberedExt(char16_t* ext, unsigned number)
{
    // Number 7 gives ".007". Callers pass a buffer of 8 characters and numbers up to 999.
    StrPrintf(ext, 8, u".%03u", number);
}

bool FileExists(const char16_t* path)
{
    return OsGetFileAttributes(path) != OS_INVALID_FILE_ATTRIBUTES;
}

bool DeletePath(const char16_t* path)
{
    return OsDeleteFile(path);
}

// Moves an existing file aside to the first numbered copy that can be made.
void MoveAside(const char16_t* path)
{
    // OsMoveFile refuses to replace a file, so an older copy with the same number is deleted
    // first. A running program survives the rename because its process keeps the file itself, not
    // the name; the path is then free for a new file. If every number fails, the file stays where
    // it is and the caller's next open fails again.
    for (unsigned i = 0; i < PATCH_MOVE_ASIDE_TRIES; ++i) {
        char16_t ext[8], aside[MAX_PATH];
        NumberedExt(ext, i);
        SiblingPath(aside, path, ext, MAX_PATH);
        DeletePath(aside);
        if (OsMoveFile(path, aside))
            return;
    }
}

// Opens for the self-patch: reading shared, writing held alone (a lock that
// another writer of the same file respects). -1 on failure.
int OpenForPatch(const char16_t* path, bool write, unsigned waitMs)
{
    // Moving aside is tried once, after the first failure; later rounds only wait.
    bool movedAside = false;
    for (;;) {
        // O_TRUNC is left out on purpose: it would empty the file before the lock below shows
        // whether another writer holds it. OsPatch cuts the length after writing. Mode 0700 lets
        // the owner run a newly created image.
        int fd = write ? OsOpenFile(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0700)
                       : OsOpenFile(path, O_RDONLY | O_CLOEXEC, 0);
        int error = errno;
        bool sharing = false;
        if (fd >= 0) {
            // LOCK_NB makes a held lock fail at once, so that the waiting is done by this loop and
            // bounded by waitMs.
            if (flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
                return fd;
            close(fd);
            fd = -1;
            sharing = true;
        } else {
            // A program file that runs cannot be opened for writing.
            sharing = error == ETXTBSY;
        }
        if (!movedAside) {
            movedAside = true;
            if (write && FileExists(path))
                MoveAside(path);
            // The second attempt follows without a sleep, for reading as well as writing.
            continue;
        }
        // Errors other than a file in use do not pass with time, so they end the loop. With waitMs
        // 120 the sleeps are 50, 50 and 20 ms, which makes five attempts in all; with 0 there are
        // two.
        if (!sharing || !waitMs)
            return -1;
        unsigned sleep = waitMs < PATCH_WAIT_STEP_MS ? waitMs : PATCH_WAIT_STEP_MS;
        ExeSleep(sleep);
        waitMs -= sleep;
    }
}

// The self-patch lock: waits for the process that started this one.
void TakeLock()
{
    // Safe to call again: a process that already holds the lock returns at once instead of opening
    // a second descriptor and blocking on itself.
    if (s_lockFd >= 0)
        return;
    char16_t folder[MAX_PATH], path[MAX_PATH];
    bool ok = OsGetUserFolder(OS_FOLDER_RUNTIME, folder, MAX_PATH, true);
    if (ok) {
        PathAddFilename(path, folder, u"TL-Mutex-OsPatch", MAX_PATH);
        // O_CLOEXEC is essential. The lock belongs to the open file, so a started copy that
        // inherited the descriptor would keep it locked after this process ended, and would then
        // wait for itself.
        s_lockFd = OsOpenFile(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    ASSERT_MSG(s_lockFd >= 0, "s_mutex");
    // A process that ends releases the lock with it (an abandoned mutex).
    while (flock(s_lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// The current arguments after the program's own name.
unsigned CurrentArgs(char* storage, unsigned bytes, char** args, unsigned maxArgs)
{
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The kernel gives the arguments one after another, each ended by a zero byte. One byte of the
    // buffer is kept for the terminator added below.
    ssize_t got = read(fd, storage, bytes - 1);
    close(fd);
    if (got <= 0)
        return 0;
    storage[got] = 0;
    unsigned count = 0;
    char* p = storage + StrLenA(storage) + 1; // skip the program's name
    // The pointers lead into storage, which must outlive args. The test is on position, not on an
    // empty string, so an empty argument is kept as an argument.
    while (p < storage + got && count < maxArgs) {
        args[count++] = p;
        p += StrLenA(p) + 1;
    }
    return count;
}

// Starts a program with the current arguments (and "-image"); no shell.
bool OspatchStartProgram(const char16_t* path, bool image)
{
    char posix[OS_POSIX_PATH_BYTES];
    if (!OsPathToPosix(posix, path, sizeof(posix)))
        return false;
    static char storage[CMDLINE_BYTES];
    char* current[MAX_ARGS];
    unsigned count = CurrentArgs(storage, sizeof(storage), current, MAX_ARGS);
    // The path, up to 64 current arguments, "-image" and the closing null: 67 entries. An "-image"
    // given to the temporary copy reaches the real program too, as one of that copy's current
    // arguments.
    char* argv[MAX_ARGS + 3];
    unsigned argc = 0;
    argv[argc++] = posix;
    for (unsigned i = 0; i < count; ++i)
        argv[argc++] = current[i];
    char imageArg[] = "-image";
    if (image)
        argv[argc++] = imageArg;
    argv[argc] = nullptr;
    pid_t pid;
    // The child is not waited for: in the self-patch this process is about to end, and the child
    // waits for it through the lock.
    int error = posix_spawn(&pid, posix, nullptr, nullptr, argv, environ);
    if (error) {
        LogMsg(2, "CreateProcess(%s) failed [%u]", posix, unsigned(error));
        return false;
    }
    return true;
}

bool ReadWholeFile(const char16_t* path, uint8_t** data, unsigned* size)
{
    int fd = OpenForPatch(path, false, 0);
    if (fd < 0)
        return false;
    struct stat info;
    // An empty file counts as a failure, so an empty temporary image is never copied over the real
    // program. The upper bound keeps the size within unsigned.
    if (fstat(fd, &info) != 0 || info.st_size <= 0 || info.st_size > 0x7fffffff) {
        close(fd);
        return false;
    }
    *size = unsigned(info.st_size);
    *data = static_cast<uint8_t*>(MEM_ALLOC(*size));
    unsigned done = 0;
    // A read may return less than asked. End of file before the full size means the file shrank
    // meanwhile, and the partial copy is freed.
    while (done < *size) {
        ssize_t got = read(fd, *data + done, *size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += unsigned(got);
    }
    close(fd);
    if (done != *size) {
        MEM_FREE(*data);
        *data = nullptr;
        return false;
    }
    return true;
}

} // namespace

bool OsPatchSetPublicKey(const uint8_t* modulus, unsigned modulusBytes, uint32_t exponent)
{
    ASSERT(modulus || !modulusBytes);
    // Leading zero bytes are dropped so that s_modulusBytes is the true key length, which
    // signatures must match: a 257-byte modulus with a zero in front is stored as 256 bytes.
    while (modulusBytes && !modulus[0]) {
        ++modulus;
        --modulusBytes;
    }
    // An RSA modulus is a product of odd primes, so an even last byte cannot belong to a valid
    // key. The upper bound protects s_modulus.
    if (modulusBytes < MIN_KEY_BYTES || modulusBytes > MAX_KEY_BYTES || exponent < 3 ||
        !(exponent & 1) || !(modulus[modulusBytes - 1] & 1))
        return false;
    std::lock_guard<std::mutex> lock(s_keyLock);
    std::memcpy(s_modulus, modulus, modulusBytes);
    s_modulusBytes = modulusBytes;
    s_exponent = exponent;
    return true;
}

void OsPatchClearPublicKey()
{
    std::lock_guard<std::mutex> lock(s_keyLock);
    s_modulusBytes = 0;
    s_exponent = 0;
}

bool OsPatchVerifySignature(const void* image, unsigned bytes, const uint8_t* signature,
                            unsigned signatureBytes)
{
    std::lock_guard<std::mutex> lock(s_keyLock);
    const unsigned k = s_modulusBytes;
    // A signature has exactly the modulus length; a shorter one is not padded.
    if (!k || !signature || signatureBytes != k || (!image && bytes))
        return false;

    uint8_t little[MAX_KEY_BYTES];
    Bignum n, s, e, m;
    BignumInit(&n);
    BignumInit(&s);
    BignumInit(&e);
    BignumInit(&m);
    Reverse(little, s_modulus, k);
    BignumSetBytes(&n, k, little);
    Reverse(little, signature, k);
    BignumSetBytes(&s, k, little);
    BignumFromInt(&e, s_exponent);

    bool ok = false;
    // A signature value must be below the modulus. Without this test, adding the modulus to a
    // valid signature could give a second one that also verifies.
    if (BignumCompare(s, n) < 0) {
        BignumModExp(&m, s, e, n);
        unsigned mBytes;
        const uint8_t* mData = static_cast<const uint8_t*>(BignumGetData(m, &mBytes));
        // The encoded message, big-endian, k bytes.
        uint8_t em[MAX_KEY_BYTES] = {};
        bool fits = true;
        for (unsigned i = 0; i < mBytes; ++i) {
            // The bignum may carry more bytes than the key. They must be zero, since a value that
            // does not fit in k bytes cannot be the expected message.
            if (i >= k) {
                fits &= mData[i] == 0;
                continue;
            }
            em[k - 1 - i] = mData[i];
        }
        // 00 01 FF..FF 00 DigestInfo digest
        uint8_t expected[MAX_KEY_BYTES];
        // The tail is 19 + 32 = 51 bytes. For a 128-byte key there are 128 - 51 - 3 = 74 bytes of
        // FF at 2 to 75, the zero at 76, the DigestInfo at 77 to 95 and the digest at 96 to 127.
        // MIN_KEY_BYTES keeps the padding length positive.
        const unsigned tail = sizeof(SHA256_DIGEST_INFO) + CRYPT_SHA256_DIGEST_BYTES;
        expected[0] = 0x00;
        expected[1] = 0x01;
        std::memset(expected + 2, 0xff, k - tail - 3);
        expected[k - tail - 1] = 0x00;
        std::memcpy(expected + k - tail, SHA256_DIGEST_INFO, sizeof(SHA256_DIGEST_INFO));
        CryptSha256State state;
        CryptSha256Init(&state);
        CryptSha256Update(&state, image, bytes);
        CryptSha256Final(&state, expected + k - CRYPT_SHA256_DIGEST_BYTES);
        // The whole expected block is built and compared, padding included, rather than parsing
        // the digest out of the decrypted one. Differences are gathered over all k bytes, without
        // an early exit.
        uint8_t diff = 0;
        for (unsigned i = 0; i < k; ++i)
            diff |= uint8_t(em[i] ^ expected[i]);
        ok = fits && diff == 0;
    }
    BignumDestroy(&n);
    BignumDestroy(&s);
    BignumDestroy(&e);
    BignumDestroy(&m);
    return ok;
}

bool OsPatch(const char16_t* path, const void* bytes, unsigned size, unsigned waitMs)
{
    ASSERT(path && (bytes || !size));
    uint32_t attributes = OsGetFileAttributes(path);
    // A read-only file could not be opened for writing, so the mark is taken off before
    // OpenForPatch.
    if (attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~OS_FILE_ATTRIBUTE_READONLY);
    int fd = OpenForPatch(path, true, waitMs);
    if (fd < 0)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    bool ok = true;
    unsigned done = 0;
    while (done < size) {
        unsigned piece = size - done < PATCH_PIECE_BYTES ? size - done : PATCH_PIECE_BYTES;
        ssize_t put = write(fd, data + done, piece);
        if (put < 0 && errno == EINTR)
            continue;
        // A short count without an error is treated as a full disk, and the file is left partly
        // written; the caller learns of it from the result.
        if (put != ssize_t(piece)) {
            LogMsg(2, "OsPatch: write failed [%u]", unsigned(put < 0 ? errno : ENOSPC));
            ok = false;
            break;
        }
        done += piece;
    }
    // Cuts what remains of a longer old file: 900 bytes written over 1000 would otherwise keep the
    // last 100.
    if (ok && ftruncate(fd, off_t(size)) != 0)
        ok = false;
    // A program image: its owner may run it.
    struct stat info;
    // An existing file keeps its old mode when opened, so the owner's rights are added here; other
    // permission bits stay.
    if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    if (close(fd) != 0)
        LogMsg(2, "OsPatch: close failed [%u]", unsigned(errno));
    OsSetFileOpenSecurity(path);
    return ok;
}

bool OsPatchWrite(const void* bytes, unsigned size, const uint8_t* signature,
                  unsigned signatureBytes, const char16_t* target, bool image)
{
    // With size 0 there is no image to check or write, and the existing file at the path is
    // started below.
    if (size && !OsPatchVerifySignature(bytes, size, signature, signatureBytes)) {
        LogMsg(1, "An update of the program is available, but its signature does not verify; "
                  "it was not started");
        return false;
    }
    TakeLock();

    char16_t path[MAX_PATH];
    if (target && FileExists(target))
        StrCopy(path, target, MAX_PATH);
    else
        ASSERT_MSG(OsGetModuleFileName(nullptr, path, MAX_PATH), "program path");

    char16_t written[MAX_PATH];
    StrCopy(written, path, MAX_PATH);
    if (size) {
        // Tries ".tmp", then ".000" for i = 1, up to ".999" for i = 1000. Each name gets no
        // waiting time, since the next one is tried instead.
        for (unsigned i = 0;; ++i) {
            char16_t ext[8];
            if (i == 0)
                StrCopy(ext, u".tmp", 8);
            else
                NumberedExt(ext, i - 1);
            SiblingPath(written, path, ext, MAX_PATH);
            if (OsPatch(written, bytes, size, 0))
                break;
            // If the name does not exist even after the failed write, the file could not be
            // created at all, and another number would not help. An existing file suggests it is
            // in use, so the loop goes on.
            if (!FileExists(written) || i == PATCH_NUMBERED_COPIES) {
                char name[MAX_PATH * 3];
                StrToUtf8(name, written, sizeof(name));
                char text[sizeof(name) + 64];
                StrPrintfA(text, sizeof(text), "Unable to write patch file '%s'", name);
                FATAL(text);
            }
        }
    }
    if (!OspatchStartProgram(written, image)) {
        char name[MAX_PATH * 3];
        StrToUtf8(name, written, sizeof(name));
        char text[sizeof(name) + 64];
        StrPrintfA(text, sizeof(text), "Unable to execute patch file '%s'", name);
        FATAL(text);
    }
    // The lock stays held until this process ends.
    return true;
}

unsigned OsPatchFinishFor(const char16_t* programPath)
{
    ASSERT(programPath);
    // Blocks until the process that started this one has ended, so the real program file is no
    // longer being run by it when OsPatch writes there.
    TakeLock();
    if (IsTemporaryImage(programPath)) {
        uint8_t* data = nullptr;
        unsigned size = 0;
        char16_t real[MAX_PATH];
        RealProgramPath(real, programPath, MAX_PATH);
        // This process runs from the temporary image, so reading its own file gives the complete
        // new program. If reading, writing or starting fails, the lock is released and the
        // start-up continues from the temporary image.
        if (ReadWholeFile(programPath, &data, &size)) {
            bool ok =
                OsPatch(real, data, size, PATCH_FINISH_WAIT_MS) && OspatchStartProgram(real, false);
            MEM_FREE(data);
            if (ok)
                return 0; // the lock stays held until this process ends
        }
    } else {
        // Clean up after a self-patch: no temporary image (a running image
        // may be removed here, so none is left behind, not even an empty
        // one), no numbered copies before the first missing one.
        char16_t path[MAX_PATH];
        SiblingPath(path, programPath, u".tmp", MAX_PATH);
        DeletePath(path);
        // Copies are numbered from 000 upwards, so the first one that cannot be deleted ends the
        // search.
        for (unsigned i = 0; i < PATCH_MOVE_ASIDE_TRIES; ++i) {
            char16_t ext[8];
            NumberedExt(ext, i);
            SiblingPath(path, programPath, ext, MAX_PATH);
            if (!DeletePath(path))
                break;
        }
    }
    // Here this process goes on running as the program, so it must let go of the lock; otherwise
    // the next process to call TakeLock would wait for its whole lifetime.
    OsPatchReleaseLock();
    return 1;
}

unsigned OsPatchFinish()
{
    char16_t program[MAX_PATH];
    // Without a program path nothing is cleaned up or locked, and the start-up continues.
    if (!OsGetModuleFileName(nullptr, program, MAX_PATH))
        return 1;
    return OsPatchFinishFor(program);
}

void OsPatchReleaseLock()
{
    if (s_lockFd < 0)
        return;
    ASSERT_MSG(flock(s_lockFd, LOCK_UN) == 0, "result");
    close(s_lockFd);
    s_lockFd = -1;
}
