// Typed handles: objects that one module hands to another travel as the
// address of a record in the process-wide handle table. The record names the
// object, a type name and a four-character access key; every look-up checks
// the key the using module expects, so a handle of the wrong type or a stale
// handle stops the program at once. A handle holds one reference on its
// object, and closing the last handle destroys it.
//
//     HANDLE_DECLARE(HFile);
//     HFile file = HandleCreate<HFile>(object, "HFile", HANDLE_KEY_FILE);
//     CFile* f = static_cast<CFile*>(HandleLookup(file, HANDLE_KEY_FILE));
//     HandleClose(file);
#pragma once

#include "base/rtl/rtlcore.h"

#include <atomic>
#include <type_traits>

// The base of every object behind a handle. The count changes only by atomic
// increments and decrements, so an object may be released from any thread;
// releasing the last reference destroys the object through its virtual
// destructor. Objects are allocated through the tracked allocator, with
// `new` or MEM_NEW alike.
class CRefObj
{
  public:
    CRefObj() = default;
    CRefObj(const CRefObj&) {}
    CRefObj& operator=(const CRefObj&) { return *this; }
    virtual ~CRefObj();

    void IncRef();
    // Drops one reference; the last one destroys the object.
    void DecRef();
    uint32_t GetRefCount() const { return m_refCount.load(); }

    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, void* place) noexcept { return (void)bytes, place; }
    static void operator delete(void* block);
    static void operator delete(void*, void*) noexcept {}

  private:
    std::atomic<uint32_t> m_refCount{0};
};

struct HandleRec;
// Called with the record when the handle is closed.
typedef void (*HandleCloseProc)(HandleRec* rec);
// Called with (old record, new handle) when the handle is duplicated.
typedef void (*HandleDuplicateProc)(HandleRec* oldRec, HandleRec* newHandle);

// One handle; the handle value is the record's address.
struct HandleRec
{
    CRefObj* object;      // 0 while the record is free
    const char* typeName; // a static narrow string; links the free list while free
    uint32_t accessKey;   // 0 accepts any key; all bits set while free
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

// Four-character access keys, most significant character first.
template <size_t N>
constexpr uint32_t HandleMakeKey(const char (&text)[N])
{
    static_assert(N >= 2 && N <= 5, "one to four characters");
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < N; ++i)
        key = (key << 8) | uint8_t(text[i]);
    return key;
}

const uint32_t HANDLE_KEY_ANY = 0;                      // HProfile, HProfKeyEnum, HProfSectionEnum,
                                                        // HFrameImageList, HRiff, HStreak, HShadow
const uint32_t HANDLE_KEY_FILE = HandleMakeKey("file"); // HFile, HArchive
const uint32_t HANDLE_KEY_CMD = HandleMakeKey("cmd");   // HCmdParser
const uint32_t HANDLE_KEY_GR_DEVICE = HandleMakeKey("grdv");
const uint32_t HANDLE_KEY_GR_PERF_GRAPH = HandleMakeKey("grpg");
// HGrGeoset, HGrCloth, HGrDynaset, HGrCloud, HGrLightning, HGrStreak
const uint32_t HANDLE_KEY_GR_GEOMETRY = HandleMakeKey("grgm");
const uint32_t HANDLE_KEY_GR_MATERIAL = HandleMakeKey("grmt");
const uint32_t HANDLE_KEY_GR_MATERIAL_PROGRAM = HandleMakeKey("grmp");
const uint32_t HANDLE_KEY_GR_MODEL = HandleMakeKey("grmd");
const uint32_t HANDLE_KEY_GR_TEXTURE = HandleMakeKey("grtx"); // HGrTexture, HGrTextureCube
const uint32_t HANDLE_KEY_GR_TEXTURE_SHEET = HandleMakeKey("grts");
const uint32_t HANDLE_KEY_GR_FONT = HandleMakeKey("grfo");
const uint32_t HANDLE_KEY_GR_LIGHT = HandleMakeKey("grlt");
const uint32_t HANDLE_KEY_GR_LIGHT_ZONE = HandleMakeKey("grlz");
const uint32_t HANDLE_KEY_MAP_OVERLAY = HandleMakeKey("ovrl");
const uint32_t HANDLE_KEY_MODEL = HandleMakeKey("mdl ");
const uint32_t HANDLE_KEY_SOUND = HandleMakeKey("asnd");
const uint32_t HANDLE_KEY_SND_SCRIPT_CONTEXT = HandleMakeKey("sctx");
const uint32_t HANDLE_KEY_SND_SCRIPT_CODE = HandleMakeKey("scod");
const uint32_t HANDLE_KEY_DECODE_TASK = HandleMakeKey("sdec");
const uint32_t HANDLE_KEY_MUSIC = HandleMakeKey("amus");
const uint32_t HANDLE_KEY_COMPOSITE_PLAYER = HandleMakeKey("comp");
const uint32_t HANDLE_KEY_CRYPT_KEY = HandleMakeKey("cryp");

// Records per chunk of the handle table.
const unsigned HANDLE_CHUNK_RECORDS = 256;

// A new handle for `object` (not null), adding one reference to it.
HandleRec* HandleCreate(CRefObj* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeProc = nullptr,
                        HandleDuplicateProc duplicateProc = nullptr);
// The object of a handle, or null for a null handle. A free record or a key
// other than the record's (unless the record's key is 0) is fatal. The
// reference count is not changed; no lock is taken.
CRefObj* HandleLookup(HandleRec* handle, uint32_t accessKey);
// Releases the handle and its reference; the handle must not be null.
void HandleClose(HandleRec* handle);
// The same; a null handle is ignored.
void HandleCloseSafe(HandleRec* handle);
// A new handle for the same object with the same name, key and procedures,
// holding its own reference; then the duplicate procedure, when set.
HandleRec* HandleDuplicate(HandleRec* handle);

// Chunks allocated and records in use (diagnostics).
void HandleGetCounts(unsigned* chunkCount, unsigned* allocCount);

// A typed handle: a distinct pointer type per handle type.
#define HANDLE_DECLARE(name)                                                                       \
    struct name##__                                                                                \
    {                                                                                              \
        static constexpr bool IS_HANDLE = true;                                                    \
    };                                                                                             \
    typedef name##__* name

template <class H>
concept HandleType = std::is_pointer_v<H> && std::remove_pointer_t<H>::IS_HANDLE;

template <HandleType H>
H HandleCreate(CRefObj* object, const char* typeName, uint32_t accessKey,
               HandleCloseProc closeProc = nullptr, HandleDuplicateProc duplicateProc = nullptr)
{
    return reinterpret_cast<H>(HandleCreate(object, typeName, accessKey, closeProc, duplicateProc));
}

template <HandleType H>
CRefObj* HandleLookup(H handle, uint32_t accessKey)
{
    return HandleLookup(reinterpret_cast<HandleRec*>(handle), accessKey);
}

template <HandleType H>
void HandleClose(H handle)
{
    HandleClose(reinterpret_cast<HandleRec*>(handle));
}

template <HandleType H>
void HandleCloseSafe(H handle)
{
    HandleCloseSafe(reinterpret_cast<HandleRec*>(handle));
}

template <HandleType H>
H HandleDuplicate(H handle)
{
    return reinterpret_cast<H>(HandleDuplicate(reinterpret_cast<HandleRec*>(handle)));
}
