/*
 * Checks what a file write does on a full disk by making a tiny one. A child process mounts a 16
 * KB file system over the test folder, writes 64 KB to a file there and sends the message box it
 * would show through a pipe. The parent then judges the exit code and the box text; codes 77, 3
 * and 4 mark the ways the child can miss the expected end.
 */
#include "base/os/win32/exe/errdump/eddialog.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osansi.h"

#include "tests/base/os/win32/exe/errdump/crashtest.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace {

const int DISKFULL_NO_NAMESPACE = 77;
int s_diskFullBoxFd = -1;

// Sends the text in a single write, because the kernel takes a user id map in one piece and only
// once.
bool DiskFullWriteMap(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Puts the calling (single-threaded) process in namespaces of its own with a
// 16 KB memory file system on folder.
bool DiskFullMountSmallDisk(const std::string& folder)
{
    // Both ids are read before unshare, since in the new user namespace they are unmapped until
    // the maps below are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Without privileges the kernel refuses gid_map until setgroups is denied, so this comes
    // first. Its result is not checked; a refusal would show up in the gid_map write.
    DiskFullWriteMap("/proc/self/setgroups", "deny");
    if (!DiskFullWriteMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !DiskFullWriteMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    // Keeps the new mount from spreading to the mount namespace the process came from.
    mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
}

} // namespace

// A write that finds the disk full shows the system-modal "Disk full!" box
// and ends the process: nothing more can be written safely.
TEST(W9xDiskFull, FullDiskShowsTheBoxAndEnds)
{
    CTestDir dir;
    int box[2];
    ASSERT_EQ(pipe(box), 0);
    int status = RunChild([&] {
        close(box[0]);
        if (!DiskFullMountSmallDisk(dir.Posix()))
            _exit(DISKFULL_NO_NAMESPACE);
        // The box procedure is a lambda without captures, so it finds the pipe through a global.
        s_diskFullBoxFd = box[1];
        ErrSetMessageBoxProc([](const char* text, const char* caption, unsigned flags) {
            char line[256];
            int n = snprintf(line, sizeof(line), "%s|%s|%#x\n", caption, text, flags);
            (void)!write(s_diskFullBoxFd, line, size_t(n));
        });
        char16_t path[MAX_PATH];
        OsPathFromPosix(path, (dir.Posix() + "/big.bin").c_str(), MAX_PATH);
        unsigned error = 0;
        ExeFile* file = ExeFileOpen(
            path, [](ExeFile*, unsigned, ExeIoCompletion*, void**) {}, &error, EXE_FILE_OPEN_CREATE,
            nullptr, nullptr, nullptr);
        if (!file)
            _exit(3);
        std::vector<char> data(64 * 1024, 'x');
        ExeFileWrite(file, data.data(), 0, unsigned(data.size()), EXE_FILE_IO_NOW, nullptr);
        _exit(4); // the write came back
    });
    // The parent's own write end has to be closed, or the read loop below would never see the end
    // of the pipe.
    close(box[1]);
    std::string shown;
    char buffer[256];
    for (ssize_t got; (got = read(box[0], buffer, sizeof(buffer))) > 0;)
        shown.append(buffer, size_t(got));
    close(box[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == DISKFULL_NO_NAMESPACE)
        GTEST_SKIP() << "no user namespaces here: cannot make a small disk";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(shown, "Error|Disk full!|0x1010\n");
}
