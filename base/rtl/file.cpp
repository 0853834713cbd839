// Files and archives behind HFile and HArchive.
#include "base/rtl/file.h"
#include "base/rtl/fileid.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/exe/standalone.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"

#include <atomic>

namespace {

// The two characters of a file-id name are the digits of id - 1 in base 65280, low digit first,
// each raised by 0x100 so that neither can be mistaken for the terminator or an ASCII character.
// Id 65281 becomes 0x100, 0x101.
const uint32_t NAME_BASE = 0x100;
const uint32_t NAME_DIGITS = 65280;
// What the encoding adds in total: 0x100 on the low digit and 65280 * 0x100 for the high one, less
// the 1 taken off the id. For 0x100, 0x101 the sum 256 + 65280 * 257 is 16777216, and subtracting
// 0xFF00FF gives 65281 again.
const uint32_t NAME_OFFSET = 0xFF00FF;

// The object behind both handle types.
class CFileHandleObj : public CRefObj
{
  public:
    ~CFileHandleObj() override;

    // Three shapes share this object: an archive (m_archive with id 0), a file inside an archive
    // (m_archive with a nonzero id) and an operating-system file (m_standalone). The destructor
    // chooses its clean-up from these fields.
    CArcFileObj* m_archive = nullptr;
    CStandaloneFile* m_standalone = nullptr;
    uint32_t m_fileId = 0;
    uint8_t m_stream = 0;
    unsigned m_flags = 0;
    CArcStream* m_opened = nullptr; // the open stream the manager holds for this handle
    // Reads not yet given back: FileReadAll raises it, FileRelease lowers it. Duplicated handles
    // share the object and therefore the count.
    std::atomic<int> m_lockCount{0};
};

CFileHandleObj* s_defaultArchive = nullptr;

CFileHandleObj::~CFileHandleObj()
{
    ASSERT_MSG(!m_lockCount, "!m_lockCount");
    // s_defaultArchive holds no reference, so the object must clear it here; otherwise later calls
    // that name no archive would reach a deleted object.
    if (this == s_defaultArchive) {
        ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
        s_defaultArchive = nullptr;
    }
    if (m_fileId) {
        // The file is closed first because that call still needs m_archive; the second call gives
        // back the reference FileOpenStream took.
        ArchiveMgrCloseFile(m_archive, m_fileId, m_stream, &m_opened);
        ArchiveMgrCloseArchive(m_archive);
    } else if (m_archive) {
        ArchiveMgrCloseArchive(m_archive);
    } else if (m_standalone) {
        StandaloneClose(m_standalone);
    }
}

CFileHandleObj* Lookup(HandleRec* handle)
{
    return static_cast<CFileHandleObj*>(HandleLookup(handle, HANDLE_KEY_FILE));
}

CFileHandleObj* FileObj(HFile file)
{
    CFileHandleObj* obj = Lookup(reinterpret_cast<HandleRec*>(file));
    ASSERT_MSG(obj, "filePtr");
    // Exactly one of the two pointers is set, which lets callers test m_standalone and treat the
    // other case as an archive file.
    ASSERT_MSG((obj->m_archive != nullptr) != (obj->m_standalone != nullptr),
               "(m_archive != NULL) != (m_standalone != NULL)");
    return obj;
}

// The archive object a call names, or the default archive's.
CFileHandleObj* ArchiveObj(HArchive archive)
{
    // An HFile from an archive also passes here, since its object carries m_archive; the handle of
    // an operating-system file does not.
    CFileHandleObj* obj =
        archive ? Lookup(reinterpret_cast<HandleRec*>(archive)) : s_defaultArchive;
    ASSERT_MSG(obj && obj->m_archive, "archivePtr");
    return obj;
}

HFile WrapFile(CFileHandleObj* obj)
{
    // The new object has a count of 0 and the handle takes the first reference, so closing the
    // last handle deletes it. Callers hold no reference of their own.
    return HandleCreate<HFile>(obj, "HFile", HANDLE_KEY_FILE);
}

// Makes `path` a full path; false (error 3) when it cannot be.
bool FullPath(const char16_t* path, char16_t* full, unsigned* error)
{
    // The error is written on failure only, and through a pointer that must not be null, so
    // callers pass a local code instead of their own caller's pointer.
    if (PathFromString(full, path, MAX_PATH))
        return true;
    *error = FILE_ERROR_PATH;
    return false;
}

void SetError(unsigned* error, unsigned value)
{
    if (error)
        *error = value;
}

} // namespace

//===========================================================================
// File-id names.
//===========================================================================

bool FileIdIsValid(uint32_t fileId)
{
    return fileId && fileId <= FILE_ID_NAME_MAX;
}

void FileIdToName(uint32_t fileId, char16_t name[FILE_ID_NAME_CHARS])
{
    ASSERT_MSG(fileId, "fileId");
    // At the limit both digits are 65279 and both characters 0xFFFF; a larger id would overflow
    // the second character.
    ASSERT(fileId <= FILE_ID_NAME_MAX);
    name[0] = char16_t(NAME_BASE + (fileId - 1) % NAME_DIGITS);
    name[1] = char16_t(NAME_BASE + (fileId - 1) / NAME_DIGITS);
    name[2] = 0;
}

void FileIdStreamToName(uint32_t fileId, unsigned stream, char16_t name[FILE_ID_STREAM_NAME_CHARS])
{
    // Decoding keeps the low 8 bits of the third character: stream 5 travels as 0x105 and comes
    // back as 5, while 256 would come back as 0.
    ASSERT(stream < 256);
    FileIdToName(fileId, name);
    if (stream) {
        name[2] = char16_t(NAME_BASE + stream);
        name[3] = 0;
    }
}

uint32_t FileIdStreamFromName(const char16_t* name, unsigned* stream)
{
    if (stream)
        *stream = 0;
    // The tests stop at the first failure, so a short string is not read past its end: a
    // terminator in either place is below 0x100.
    if (!name || name[0] < NAME_BASE || name[1] < NAME_BASE)
        return 0;
    if (name[2] && (name[2] < NAME_BASE || name[3]))
        return 0;
    if (stream && name[2])
        *stream = name[2] & 0xFF;
    // The smallest name, 0x100 twice, gives 1 and the largest, 0xFFFF twice, gives 4261478400. So
    // 0 is free to mean that the string is no file-id name, and the sum stays within 32 bits.
    return uint32_t(name[0]) + NAME_DIGITS * uint32_t(name[1]) - NAME_OFFSET;
}

uint32_t FileIdFromName(const char16_t* name)
{
    return FileIdStreamFromName(name, nullptr);
}

const char16_t* FileGetDisplayName(const char16_t* path, char16_t buffer[FILE_DISPLAY_NAME_CHARS])
{
    // An ordinary path comes back as the caller's own pointer with the buffer untouched, so use
    // the return value, not the buffer.
    uint32_t fileId = FileIdFromName(path);
    if (!fileId)
        return path;
    StrPrintf(buffer, FILE_DISPLAY_NAME_CHARS, u"%#08x", fileId);
    return buffer;
}

//===========================================================================
// Opening.
//===========================================================================

HFile FileOpenStream(HArchive archive, uint32_t fileId, unsigned stream, unsigned flags,
                     unsigned* error)
{
    CFileHandleObj* source = ArchiveObj(archive);
    ASSERT_MSG(fileId, "fileId");
    // A file may not ask for read or write access that its archive handle lacks. Other flag bits
    // are not checked here.
    ASSERT_MSG(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
               "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    CArcStream* opened = nullptr;
    if (!ArchiveMgrOpenFile(source->m_archive, fileId, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    CFileHandleObj* obj = new CFileHandleObj;
    // The handle keeps the archive object alive for as long as it lives.
    obj->m_archive = source->m_archive;
    // Balanced by ArchiveMgrCloseArchive in the destructor, so the archive's own handle may be
    // closed while files from it are still open.
    ArchiveMgrAddRef(obj->m_archive);
    obj->m_fileId = fileId;
    obj->m_stream = uint8_t(stream);
    obj->m_flags = flags;
    obj->m_opened = opened;
    SetError(error, FILE_ERROR_NONE);
    return WrapFile(obj);
}

HFile FileOpenById(uint32_t fileId, unsigned flags, unsigned* error)
{
    return FileOpenStream(nullptr, fileId, 0, flags, error);
}

HFile FileOpen(const char16_t* path, unsigned flags, unsigned* error)
{
    ASSERT_MSG(path, "path");
    unsigned stream;
    // An id of 0 means an ordinary path; the stream is used only when the id is nonzero.
    if (uint32_t fileId = FileIdStreamFromName(path, &stream))
        return FileOpenStream(nullptr, fileId, stream, flags, error);
    char16_t full[MAX_PATH];
    unsigned code = FILE_ERROR_NONE;
    if (!FullPath(path, full, &code)) {
        SetError(error, code);
        return nullptr;
    }
    CStandaloneFile* standalone = StandaloneOpen(full, flags, &code);
    SetError(error, code);
    if (!standalone)
        return nullptr;
    CFileHandleObj* obj = new CFileHandleObj;
    obj->m_standalone = standalone;
    obj->m_flags = flags;
    return WrapFile(obj);
}

HArchive FileOpenArchive(const char16_t* path, unsigned flags, unsigned* error,
                         ArchiveProgressProc progress)
{
    ASSERT_MSG(path, "path");
    // Archives are opened from the disk, so a file-id name is a caller's mistake here.
    ASSERT_MSG(!FileIdFromName(path), "!ExtractArchiveFileId(path, 0)");
    char16_t full[MAX_PATH];
    unsigned code = FILE_ERROR_NONE;
    if (!FullPath(path, full, &code)) {
        SetError(error, code);
        return nullptr;
    }
    CArcFileObj* archive = ArchiveMgrOpenArchive(full, flags, &code, progress);
    SetError(error, code);
    if (!archive)
        return nullptr;
    CFileHandleObj* obj = new CFileHandleObj;
    obj->m_archive = archive;
    // Read access is always added, so files can be opened for reading whatever flags the caller
    // gave; writing needs FILE_OPEN_WRITE here first.
    obj->m_flags = flags | FILE_OPEN_READ;
    return HandleCreate<HArchive>(obj, "HArchive", HANDLE_KEY_FILE);
}

void FileSetDefaultArchive(HArchive archive)
{
    ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
    // The object is remembered without a reference, so the caller must keep a handle to the
    // archive open for as long as it is the default.
    s_defaultArchive = archive ? ArchiveObj(archive) : nullptr;
}

bool FileHasDefaultArchive()
{
    return s_defaultArchive != nullptr;
}

CFileObj* FileGetArchive(HFile file)
{
    CFileHandleObj* obj = Lookup(reinterpret_cast<HandleRec*>(file));
    ASSERT_MSG(obj, "filePtr");
    if (obj->m_archive)
        return ArchiveMgrToFileObj(obj->m_archive);
    return StandaloneToFileObj(obj->m_standalone);
}

CFileObj* FileGetArchive(HArchive archive)
{
    return ArchiveMgrToFileObj(ArchiveObj(archive)->m_archive);
}

//===========================================================================
// Reading and writing.
//===========================================================================

bool FileIsReady(HFile file)
{
    CFileHandleObj* obj = FileObj(file);
    ASSERT_MSG(obj->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (obj->m_standalone)
        return StandaloneIsReady(obj->m_standalone);
    // With no open stream there is nothing to wait for, and FileReadAll answers at once through
    // ArchiveMgrNoData.
    return !obj->m_opened ||
           ArchiveMgrIsFileReady(obj->m_archive, obj->m_fileId, obj->m_stream, obj->m_opened);
}

void* FileReadAll(HFile file, uint32_t* bytes)
{
    CFileHandleObj* obj = FileObj(file);
    ASSERT_MSG(obj->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    ASSERT(bytes);
    // Counted before any of the returns below, so even a read that finds no data needs its
    // FileRelease; the destructor checks that the count is back to 0.
    ++obj->m_lockCount;
    if (obj->m_standalone)
        return StandaloneReadAll(obj->m_standalone, bytes);
    if (!obj->m_opened)
        return ArchiveMgrNoData(bytes); // opened for writing and not written yet
    return ArchiveMgrReadFile(obj->m_archive, obj->m_fileId, obj->m_stream, bytes, obj->m_opened);
}

void* FileReadAllEx(HFile file, uint32_t* bytes)
{
    uint32_t raw;
    void* data = FileReadAll(file, &raw);
    // The lock taken by FileReadAll is still held on return, so the text needs one FileRelease
    // too.
    return ArchiveMgrDataToText(data, raw, bytes);
}

void FileRelease(HFile file, const void* data)
{
    CFileHandleObj* obj = FileObj(file);
    ASSERT_MSG(obj->m_lockCount > 0, "m_lockCount");
    --obj->m_lockCount;
    ArchiveMgrReleaseData(data);
}

void FileWrite(HFile file, const void* data, uint32_t bytes)
{
    CFileHandleObj* obj = FileObj(file);
    ASSERT_MSG(obj->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    // FILE_OPEN_GROW_SAFE matters only for operating-system files. The archive branch passes
    // m_opened by address, so the manager can fill it in when the first write creates the stream.
    if (obj->m_standalone)
        StandaloneWrite(obj->m_standalone, data, bytes, (obj->m_flags & FILE_OPEN_GROW_SAFE) != 0);
    else
        ArchiveMgrWriteFile(obj->m_archive, obj->m_fileId, obj->m_stream, data, bytes, false,
                            &obj->m_opened);
}

uint64_t FileGetInfo(HFile file)
{
    CFileHandleObj* obj = FileObj(file);
    return obj->m_standalone ? StandaloneGetTime(obj->m_standalone)
                             : ArchiveMgrGetTime(obj->m_archive);
}

uint32_t FileGetSize(HFile file)
{
    CFileHandleObj* obj = FileObj(file);
    ASSERT_MSG(obj->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (obj->m_standalone)
        return StandaloneGetSize(obj->m_standalone);
    // Checked first so that asking for a size does not wait for the data; 0 can therefore mean
    // either empty or not yet arrived.
    if (!FileIsReady(file))
        return 0;
    uint32_t bytes;
    // The size of an archive file is found by reading it whole, and the release at once restores
    // the lock count.
    void* data = FileReadAll(file, &bytes);
    FileRelease(file, data);
    return bytes;
}

//===========================================================================
// Deleting and asking.
//===========================================================================

bool FileDelete(const char16_t* path, unsigned* error)
{
    ASSERT_MSG(path, "path");
    // A stream character in the name is accepted but dropped: the delete call takes the id alone.
    if (uint32_t fileId = FileIdFromName(path)) {
        if (ArchiveMgrDeleteFile(ArchiveObj(nullptr)->m_archive, fileId)) {
            SetError(error, FILE_ERROR_NONE);
            return true;
        }
        SetError(error, FILE_ERROR_NOT_FOUND);
        return false;
    }
    char16_t full[MAX_PATH];
    unsigned code = FILE_ERROR_NONE;
    // The delete runs only with a full path, and code carries the error of whichever step failed.
    bool deleted = FullPath(path, full, &code) && StandaloneDelete(full, &code);
    SetError(error, code);
    return deleted;
}

bool FileExists(const char16_t* path)
{
    ASSERT_MSG(path, "path");
    unsigned stream;
    if (uint32_t fileId = FileIdStreamFromName(path, &stream))
        return ArchiveMgrQueryStream(ArchiveObj(nullptr)->m_archive, fileId, stream);
    char16_t full[MAX_PATH];
    // Needed only because FullPath writes through its error pointer; the value is not read.
    unsigned code;
    return FullPath(path, full, &code) && PathFileExists(full);
}

bool FileArchiveDeleteFile(HArchive archive, uint32_t fileId)
{
    return ArchiveMgrDeleteFile(ArchiveObj(archive)->m_archive, fileId);
}

bool FileArchiveQueryStream(HArchive archive, uint32_t fileId, unsigned stream)
{
    return ArchiveMgrQueryStream(ArchiveObj(archive)->m_archive, fileId, stream);
}

bool FileArchiveQueryStreamByName(HArchive archive, const char16_t* name)
{
    unsigned stream;
    uint32_t fileId = FileIdStreamFromName(name, &stream);
    // A string that is not a file-id name answers false before the archive is looked up.
    return fileId && FileArchiveQueryStream(archive, fileId, stream);
}

bool FileArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest)
{
    // Both results are zeroed before the query, so they are defined even when it returns false.
    ASSERT(lowest && highest);
    *lowest = 0;
    *highest = 0;
    return ArchiveMgrGetIdRange(ArchiveObj(archive)->m_archive, fileId, lowest, highest);
}

void FileArchiveSetOption(HArchive archive, bool on)
{
    ArchiveMgrSetOption(ArchiveObj(archive)->m_archive, on);
}

void RtlMarkExiting()
{
    HeapCliSetExiting();
}
