/*
 * Unpacks a shared library from the content archive, checks its SHA-256, writes it to the user's
 * runtime folder, opens it and forwards calls through a table of resolved functions. The state is
 * shared by the whole process, and the forwarding calls reach the library only while s_module is
 * set, which takes a successful GcPortalLoad. Notifications go from Trampoline, as a posted event,
 * to OnEvent, which runs the registered callback on the event context captured at registration. A
 * hash meant to replace the built-in one has to be set before the load. GcPortalUnload takes down
 * the library, the event handler and the written file.
 */
#include "game/net/cli/gcportal.h"

#include "base/crypt/cryptsha.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlproduct.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/event.h"
#include "game/net/cli/gcauth.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef TL_PORTAL_SHA256
#define TL_PORTAL_SHA256 ""
#endif

namespace {

typedef int (*InitializeFn)(unsigned port);
typedef int (*InitializeWithParamsFn)(unsigned programId, unsigned zero, uint32_t ip, unsigned port,
                                      const char16_t* product);
typedef void (*VoidFn)();
typedef void (*RegisterNotifyFn)(PortalNotifyProc callback, void* param);
typedef int (*LoginFn)(const char16_t* user, const char16_t* password, const char* language);
typedef int (*SecondaryAuthFn)(const void* record, uint32_t value);
typedef void (*GetUserIdFn)(uint8_t userId[16]);
typedef int (*TextFn)(const char16_t* text);
typedef int (*GetListFn)(PortalAccountList* list);

// The position of a name here is the index passed to Fn, and GcPortalLoad fills s_fns in the same
// order. Reordering or inserting a name means changing the indexes in the wrappers too, for
// example 5 for PortalLogin.
const char* const EXPORTS[] = {
    "PortalInitialize",         "PortalInitializeWithParams",
    "PortalStartCleanup",       "PortalDestroy",
    "PortalRegisterNotify",     "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts",   "PortalRequestGameToken",
    "PortalCancelLogin",        "PortalGetGameAccountList",
};
const unsigned EXPORT_COUNT = 12;

void* s_module;
void* s_fns[EXPORT_COUNT];
char s_path[512];
uint8_t s_hash[32];
bool s_hashSet;
EventContext* s_context;
PortalNotifyProc s_callback;
void* s_callbackParam;

const char* const LANGUAGE_TAGS[GC_LANGUAGES] = {"en",      "ko",      "fr", "de", "it", "es",
                                                 "zh-Hant", "zh-Hans", "ja", "pl", "ru"};

// The cast checks nothing: the caller pairs the index with the function type of that export. The
// entry is usable only while s_module is set.
template <class T>
T Fn(unsigned index)
{
    return reinterpret_cast<T>(s_fns[index]);
}

// Decodes the build's hex text once. A hash already given through GcPortalSetLibraryHash sets
// s_hashSet and so is kept.
void LoadDefaultHash()
{
    if (s_hashSet)
        return;
    const char* hex = TL_PORTAL_SHA256;
    std::memset(s_hash, 0, sizeof(s_hash));
    // Two digits make one byte: "3F" gives 3 << 4 | 15 = 63, and OR with 0x20 lets upper and lower
    // case letters decode alike. Text shorter than 64 digits leaves the remaining bytes zero.
    for (unsigned i = 0; i < 64 && hex[i] && hex[i + 1]; i += 2) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        s_hash[i / 2] = uint8_t(digit(hex[i]) << 4 | digit(hex[i + 1]));
    }
    s_hashSet = true;
}

// An all-zero pinned hash stands for no hash at all and matches nothing, so the load is refused
// instead of going ahead unchecked.
bool HashMatches(const void* data, uint32_t bytes)
{
    LoadDefaultHash();
    uint8_t digest[32];
    CryptSha256State state;
    CryptSha256Init(&state);
    CryptSha256Update(&state, data, bytes);
    CryptSha256Final(&state, digest);
    uint8_t zero[32] = {};
    return std::memcmp(s_hash, zero, 32) != 0 && std::memcmp(digest, s_hash, 32) == 0;
}

bool FileHasBytes(const char* path, const uint8_t* data, uint32_t bytes)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than expected is asked for, so that a longer file shows up: with 100 bytes
    // expected, a file of 101 or more reads as 101 and is rejected, though its first 100 may
    // agree.
    std::vector<uint8_t> have(bytes + 1);
    ssize_t n = read(fd, have.data(), have.size());
    close(fd);
    return n == ssize_t(bytes) && std::memcmp(have.data(), data, bytes) == 0;
}

// The notification arrives on a library thread: hand it to the client.
void Trampoline(unsigned code, const PortalNotify* record, void*)
{
    // The payload is the 32-bit code followed by a copy of the record, so OnEvent works without
    // the library's pointer. The library's own parameter is unused, since the client's one is kept
    // in s_callbackParam.
    uint8_t message[4 + sizeof(PortalNotify)];
    const uint32_t code32 = code;
    std::memcpy(message, &code32, 4);
    std::memcpy(message + 4, record, sizeof(PortalNotify));
    if (s_context)
        EventPostMessage(s_context, 0, GC_EVENT_PORTAL_NOTIFY, message, sizeof(message));
}

void OnEvent(const EventHdr* header, const void* data)
{
    // Twelve bytes of message head, the 4-byte notification code and the record must all be there
    // before anything is copied.
    if (header->bytes < 12 + 4 + sizeof(PortalNotify))
        return;
    // The words are the sender key, the message code, the payload size and the first payload word,
    // which is the notification code. The record therefore starts at byte 16.
    uint32_t head[4];
    std::memcpy(head, data, sizeof(head));
    if (head[1] != GC_EVENT_PORTAL_NOTIFY || !s_callback)
        return;
    PortalNotify record;
    std::memcpy(&record, static_cast<const uint8_t*>(data) + 16, sizeof(record));
    s_callback(head[3], &record, s_callbackParam);
}

void Fail(const char* what)
{
    LogMsg(2, "Portal library not loaded: %s", what);
}

} // namespace

bool GcPortalSetLibraryHash(const uint8_t sha256[32])
{
    uint8_t zero[32] = {};
    if (!std::memcmp(sha256, zero, 32)) {
        LogMsg(2, "Portal library hash refused");
        return false;
    }
    std::memcpy(s_hash, sha256, 32);
    // Keeps LoadDefaultHash from overwriting this value with the build's.
    s_hashSet = true;
    return true;
}

void GcPortalGetLibraryHash(uint8_t sha256[32])
{
    LoadDefaultHash();
    std::memcpy(sha256, s_hash, 32);
}

bool GcPortalLoad(const char16_t* portalAddress, bool* accessDenied)
{
    if (accessDenied)
        *accessDenied = false;
    if (s_module)
        return true;
    if (!FileHasDefaultArchive()) {
        Fail("no content archive");
        return false;
    }
    unsigned error = 0;
    HFile file = FileOpenById(GC_PORTAL_FILE_ID, 0, &error);
    if (!file) {
        Fail("not in the archive");
        return false;
    }
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    const uint8_t* library = static_cast<const uint8_t*>(data);
    // The check is made on the bytes in memory, before anything is written or opened. An empty
    // read fails without being hashed.
    bool ok = bytes && HashMatches(library, bytes);
    if (!ok)
        Fail("its SHA-256 does not match the pinned value");

    // The user's private runtime folder, never a shared temporary one.
    char16_t folder[400];
    if (ok && !OsGetUserFolder(OS_FOLDER_RUNTIME, folder, arrsize(folder), true)) {
        Fail("no private runtime folder");
        ok = false;
    }
    if (ok) {
        char16_t path16[512];
        StrPrintf(path16, arrsize(path16), u"%s/%s", folder, GC_PORTAL_FILE_NAME);
        StrToUtf8(s_path, path16, sizeof(s_path));
        // A file from an earlier run is reused only if it is byte for byte the same. Otherwise it
        // is removed first, because O_EXCL makes the open fail when the name already exists, and
        // O_NOFOLLOW refuses a symbolic link.
        if (!FileHasBytes(s_path, library, bytes)) {
            unlink(s_path);
            int fd = open(s_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
            if (fd < 0) {
                if (errno == EACCES && accessDenied)
                    *accessDenied = true;
                Fail("cannot be written");
                ok = false;
            } else {
                // A short write counts as a failure. A partial file fails the comparison above on
                // the next load and is then replaced.
                ok = write(fd, library, bytes) == ssize_t(bytes);
                close(fd);
                if (!ok)
                    Fail("cannot be written");
            }
        }
    }
    // The library pointer refers to this buffer, so it is released only after the comparing and
    // writing are done.
    FileRelease(file, data);
    if (!ok) {
        s_path[0] = 0;
        return false;
    }

    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
    // later call. When this fails s_path stays set, which lets GcPortalUnload delete the file.
    s_module = dlopen(s_path, RTLD_NOW | RTLD_LOCAL);
    if (!s_module) {
        LogMsg(2, "Failed to load Portal .dll '%s' err=%s", s_path, dlerror());
        return false;
    }
    // Every export is required. One missing name closes the library and clears s_module, which is
    // why the wrappers test s_module alone and not their own table entry.
    for (unsigned i = 0; i < EXPORT_COUNT; ++i) {
        s_fns[i] = dlsym(s_module, EXPORTS[i]);
        if (!s_fns[i]) {
            LogMsg(2, "Portal function %s not found in DLL", EXPORTS[i]);
            dlclose(s_module);
            s_module = nullptr;
            return false;
        }
    }
    ExeAddr address;
    if (portalAddress && portalAddress[0] &&
        ExeAddrFromString(&address, portalAddress, GC_PORTAL_DEFAULT_PORT)) {
        LogMsg(1, "Using Portal DLL %s with %u, %u, %S", s_path, unsigned(ProductGetProgramId()),
               0u, portalAddress);
        Fn<InitializeWithParamsFn>(1)(unsigned(ProductGetProgramId()), 0, ntohl(address.ip),
                                      ExeAddrGetPort(&address), ProductGetShortName());
    } else {
        Fn<InitializeFn>(0)(6112);
    }
    return true;
}

// The order matters: the library's destroy function runs while its code is still mapped, and the
// table is cleared once it is not. The file is deleted last, also when the library was written but
// could not be opened.
void GcPortalUnload()
{
    if (s_module) {
        Fn<VoidFn>(3)();
        dlclose(s_module);
        s_module = nullptr;
        std::memset(s_fns, 0, sizeof(s_fns));
    }
    if (s_context) {
        EventClearHandler(EVENT_MESSAGE, OnEvent);
        s_context = nullptr;
    }
    s_callback = nullptr;
    if (s_path[0]) {
        unlink(s_path);
        s_path[0] = 0;
    }
}

bool GcPortalIsLoaded()
{
    return s_module != nullptr;
}

void GcPortalStartCleanup()
{
    if (s_module)
        Fn<VoidFn>(2)();
}

void GcPortalRegisterNotify(PortalNotifyProc callback, void* param)
{
    if (!s_module)
        return;
    // Stored before the library learns of Trampoline, so a notification that comes at once finds
    // its callback. A later call replaces the callback, but the context and handler of the first
    // call stay until GcPortalUnload.
    s_callback = callback;
    s_callbackParam = param;
    if (!s_context) {
        s_context = EventContextGetActive();
        EventSetHandler(EVENT_MESSAGE, OnEvent, 0);
    }
    Fn<RegisterNotifyFn>(4)(Trampoline, nullptr);
}

int GcApiPortalLogin(const char16_t* user, const char16_t* password)
{
    if (!s_module)
        return 0;
    // A language index outside the table passes a null tag instead of reading past its end.
    const unsigned language = GcApiGetLanguage();
    return Fn<LoginFn>(5)(user, password,
                          language < GC_LANGUAGES ? LANGUAGE_TAGS[language] : nullptr);
}

int GcApiPortalSecondaryAuth(const void* record, uint32_t value)
{
    return s_module ? Fn<SecondaryAuthFn>(6)(record, value) : 0;
}

void GcPortalGetUserId(uint8_t userId[16])
{
    // Cleared first, so without a library the caller gets sixteen zero bytes and not stale data.
    std::memset(userId, 0, 16);
    if (s_module)
        Fn<GetUserIdFn>(7)(userId);
}

int GcPortalListGameAccounts(const char16_t* product)
{
    return s_module ? Fn<TextFn>(8)(product) : 0;
}

int GcPortalRequestGameToken(const char16_t* accountName)
{
    return s_module ? Fn<TextFn>(9)(accountName) : 0;
}

void GcPortalCancelLogin()
{
    if (s_module)
        Fn<VoidFn>(10)();
}

int GcPortalGetGameAccountList(PortalAccountList* list)
{
    // Emptied first, so the caller can walk the list even when no library is loaded.
    list->count = 0;
    list->names = nullptr;
    return s_module ? Fn<GetListFn>(11)(list) : 0;
}
