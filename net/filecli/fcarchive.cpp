// The archive worker of the file client: decides whether a wanted file is
// present in its current version, keeps one work record per file being
// fetched, and turns received data into archive content (saving raw data
// for later, decompression against the previous version, checksum test,
// expansion, writing, linking the base id to the new version, tidying
// previous versions). Work runs on the background timer and, for files
// that must be expanded there, on the client context.
#include "base/compress/cmpapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/event/event.h"
#include "net/filecli/fcint.h"

#include <cstring>

namespace {

// Marks a record whose data has not yet been shown to the expander, so its flags are asked for
// once and then kept.
const uint32_t BLOAT_FLAGS_UNKNOWN = 0x80000000u;
// Stream of the file's own id that holds received but unprocessed data. FcArchiveCheck looks for
// it, so the data survives a restart.
const unsigned SAVED_STREAM = 255;
// Three 32-bit words: checksum, output size and compressed size, in the order Save writes and
// LoadSaved reads.
const unsigned SAVED_TRAILER_BYTES = 12;
const unsigned FC_THREADS = 2;
// Files are stored as they will be read: compressing them again on the
// way into the archive would cost more than the download itself.
const bool FC_STORE_RAW = true;

// Process results.
const unsigned PROCESS_NOTHING = 0;
// The record is freed after this result, also when its data was only saved for later.
const unsigned PROCESS_DONE = 1;
const unsigned PROCESS_NOT_READY = 2;
// The record must move to the client context's list.
const unsigned PROCESS_CLIENT = 3;

// Work record of one file that is not yet present. FcArchiveCheck creates it before any data
// exists; it is then found through s_pending and ordered in one of the work lists. The same type
// serves for the list markers, which carry no file.
struct FcArchiveRec : THashKeyVal<uint32_t>
{
    CHashLink m_hashLink;
    TLink<FcArchiveRec> m_workLink;
    bool m_marker;
    bool m_busy; // a pass processes it with the lock released
    uint32_t m_priority;
    uint32_t m_baseId;
    uint32_t m_deltaId;
    // Can be 1 while m_data is set too: loading saved data leaves the stream in place until Write
    // replaces the file.
    uint32_t m_savedDataOnDisk;
    // The checksum covers the uncompressed data followed by the file id. A compressed size of 0
    // means the data is raw.
    uint32_t m_checksum, m_outputBytes, m_compressedBytes;
    void* m_incrementalBloat;
    // Owned by the record and released through FreeData.
    uint8_t* m_data;
    uint32_t m_dataBytes;
    uint32_t m_bloatFlags;
};

// Must not be held on a call into the file client, which takes its own lock first and this one
// second.
CritSect s_fcarchiveLock;
bool s_fcarchiveLockInit = [] {
    CritSectInit(&s_fcarchiveLock);
    return true;
}();
CArcFileObj* s_fcarchiveArchive;
ExeTimer* s_timer;
// Records of a lower priority are not processed; data that arrives for them goes to disk.
unsigned s_threshold;
bool s_defer;
// While null, data that must be expanded on the client context is saved instead.
EventContext* s_clientContext;
// Set before the file client starts; read by the archive workers.
const FileCliExpander* s_fcarchiveExpander;
// One pass at a time on each list. The flag is needed because a pass gives up the lock while it
// works.
bool s_passRunning[FC_THREADS];
HASHTABLE_DECLARE(FcArchiveRec, THashKeyVal<uint32_t>, m_hashLink) s_pending;
LIST_DECLARE(FcArchiveRec, m_workLink) s_lists[FC_THREADS];
// One marker closes each priority section. A list reads: records of priority 2, marker 2, records
// of 1, marker 1, records of 0, marker 0.
FcArchiveRec s_markers[FC_THREADS][FILECLI_NUM_PRIORITY];

uint32_t Word(const uint8_t* p)
{
    // Copied byte by byte because the address need not be aligned.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The dependency table's ids: their files are kept as they arrive.
bool FcarchiveIsDependsTable(const FcArchiveRec* rec)
{
    return rec->m_baseId == BASE_ID_FILE_DEPENDS_OLD || rec->m_baseId == BASE_ID_FILE_DEPENDS;
}

void Wake()
{
    if (s_timer)
        ExeTimerSet(s_timer, 0, 0);
}

// Reads a whole stream: opened receives the open stream, which the caller
// closes after releasing the data (ReleaseStream).
void* ReadStream(uint32_t fileId, unsigned stream, uint32_t* bytes, CArcStream** opened)
{
    *opened = nullptr;
    // A stream that cannot be opened yields the archive manager's no-data value, so callers can go
    // on to ReleaseStream either way.
    if (!ArchiveMgrOpenFile(s_fcarchiveArchive, fileId, stream, FILE_OPEN_READ, opened) || !*opened)
        return ArchiveMgrNoData(bytes);
    return ArchiveMgrReadFile(s_fcarchiveArchive, fileId, stream, bytes, *opened);
}

void ReleaseStream(uint32_t fileId, unsigned stream, void* data, CArcStream** opened)
{
    ArchiveMgrReleaseData(data);
    ArchiveMgrCloseFile(s_fcarchiveArchive, fileId, stream, opened);
}

bool StreamExists(uint32_t fileId, unsigned stream)
{
    return ArchiveMgrQueryStream(s_fcarchiveArchive, fileId, stream);
}

// Linking in front of the priority's marker places the record last in its section, so equal
// priorities are served in order of arrival. The record must not be linked anywhere yet.
void InsertWork(unsigned thread, FcArchiveRec* rec)
{
    s_lists[thread].Link(rec, LIST_LINK_BEFORE, &s_markers[thread][rec->m_priority]);
}

void FreeData(FcArchiveRec* rec)
{
    if (rec->m_data)
        MEM_FREE(rec->m_data);
    rec->m_data = nullptr;
    rec->m_dataBytes = 0;
}

void FreeRec(FcArchiveRec* rec)
{
    FreeData(rec);
    s_lists[0].Unlink(rec);
    s_pending.Remove(rec);
    MEM_DELETE(rec);
}

// Writes the data in memory to stream 255 (data, padding to 4, trailer) and
// frees it.
void Save(FcArchiveRec* rec)
{
    // Data that is already on disk is only dropped from memory.
    if (rec->m_data && !rec->m_savedDataOnDisk) {
        // Rounded up to a multiple of 4: 10 data bytes give 12, the trailer starts at offset 12
        // and the stream has 24 bytes.
        const uint32_t padded = (rec->m_dataBytes + 3) & ~3u;
        TArray<uint8_t> block;
        block.SetCount(padded + SAVED_TRAILER_BYTES);
        std::memset(block.Ptr(), 0, block.Count());
        std::memcpy(block.Ptr(), rec->m_data, rec->m_dataBytes);
        const uint32_t trailer[3] = {rec->m_checksum, rec->m_outputBytes, rec->m_compressedBytes};
        std::memcpy(block.Ptr() + padded, trailer, sizeof(trailer));
        CArcStream* opened = nullptr;
        ArchiveMgrWriteFile(s_fcarchiveArchive, rec->GetValue(), SAVED_STREAM, block.Ptr(),
                            block.Count(), true, &opened);
        ArchiveMgrCloseFile(s_fcarchiveArchive, rec->GetValue(), SAVED_STREAM, &opened);
        rec->m_savedDataOnDisk = 1;
    }
    FreeData(rec);
}

// Takes the file client's lock, so it must be called with the archive lock released, as it is
// inside Process.
void ReportFailed(FcArchiveRec* rec)
{
    FileCliOnFileFailed(rec->GetValue(), rec->m_baseId);
}

// Restores data and sizes from stream 255. False means the stream is missing or its sizes do not
// fit, and the record is left unchanged.
bool LoadSaved(FcArchiveRec* rec)
{
    uint32_t bytes = 0;
    CArcStream* opened = nullptr;
    void* data = ReadStream(rec->GetValue(), SAVED_STREAM, &bytes, &opened);
    bool valid = false;
    // The smallest usable stream has 13 bytes: one data byte and the trailer.
    if (bytes >= SAVED_TRAILER_BYTES + 1) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const uint8_t* trailer = p + bytes - SAVED_TRAILER_BYTES;
        const uint32_t checksum = Word(trailer);
        const uint32_t output = Word(trailer + 4);
        const uint32_t compressed = Word(trailer + 8);
        // The trailer tells the real length, so padding is dropped: in a 24-byte stream with
        // compressed size 10, the size 10 is within the 12 bytes before the trailer and is
        // accepted.
        const uint32_t size = compressed ? compressed : output;
        if (size && size <= bytes - SAVED_TRAILER_BYTES) {
            rec->m_checksum = checksum;
            rec->m_outputBytes = output;
            rec->m_compressedBytes = compressed;
            // Copied because the stream's buffer is released below, while the record keeps its
            // data.
            rec->m_data = static_cast<uint8_t*>(MEM_ALLOC_COPY(p, size));
            rec->m_dataBytes = size;
            valid = true;
        }
    }
    ReleaseStream(rec->GetValue(), SAVED_STREAM, data, &opened);
    return valid;
}

// Deletes the files of the old dependency table that the new one lacks.
void RemoveObsolete(const uint8_t* oldData, uint32_t oldBytes, const uint8_t* newData,
                    uint32_t newBytes)
{
    TArray<FcDepEntry> oldList, newList;
    if (FcDepReadIdList(oldBytes, oldData, &oldList) ||
        FcDepReadIdList(newBytes, newData, &newList))
        return; // an unreadable table removes nothing
    unsigned n = 0;
    // Both lists are walked in step, which needs ascending base ids. With old ids 0x10, 0x20, 0x30
    // and new ids 0x10, 0x30, the files of 0x20 are deleted. The last old entry is not examined.
    for (unsigned o = 0; o + 1 < oldList.Count(); ++o) {
        const FcDepEntry& entry = oldList[o];
        while (newList[n].baseId < entry.baseId)
            ++n;
        if (newList[n].baseId == entry.baseId)
            continue;
        // Content is reachable through the file id, the base id and their previous-version forms,
        // so all four are removed.
        ArchiveMgrDeleteFile(s_fcarchiveArchive, entry.fileId);
        ArchiveMgrDeleteFile(s_fcarchiveArchive, entry.baseId);
        ArchiveMgrDeleteFile(s_fcarchiveArchive, entry.fileId | FILE_ID_PREVIOUS);
        ArchiveMgrDeleteFile(s_fcarchiveArchive, entry.baseId | FILE_ID_PREVIOUS);
    }
}

// Replaces the compressed data by the checked output. On failure the record is left without data
// and without a saved mark, so the file can be requested again.
bool Decompress(FcArchiveRec* rec)
{
    uint32_t oldBytes = 0;
    void* oldData = nullptr;
    CArcStream* opened = nullptr;
    // FcArchiveCheck moves older versions into the previous space before it names one: version
    // 0x2345 is read as 0x80002345.
    const uint32_t deltaFileId = rec->m_deltaId | FILE_ID_PREVIOUS;
    if (rec->m_deltaId)
        oldData = ReadStream(deltaFileId, 0, &oldBytes, &opened);
    uint8_t* output = static_cast<uint8_t*>(MEM_ALLOC(rec->m_outputBytes ? rec->m_outputBytes : 1));
    bool good = CmpDecompress(output, rec->m_outputBytes, rec->m_data, rec->m_dataBytes,
                              oldBytes ? oldData : nullptr, oldBytes);
    if (good) {
        const uint32_t fileId = rec->GetValue();
        // Computed over the output and then the file id, so a wrong previous version or data meant
        // for another file fails here.
        uint32_t crc = CrcCompute(0, output, rec->m_outputBytes);
        crc = CrcCompute(crc, &fileId, 4);
        good = crc == rec->m_checksum;
    }
    // Runs only when the old table served as the source, and only after the new one has passed its
    // checksum.
    if (good && oldBytes && FcarchiveIsDependsTable(rec))
        RemoveObsolete(static_cast<const uint8_t*>(oldData), oldBytes, output, rec->m_outputBytes);
    if (oldData)
        ReleaseStream(deltaFileId, 0, oldData, &opened);
    rec->m_deltaId = 0;
    FreeData(rec);
    if (!good) {
        MEM_FREE(output);
        LOG_AT(2, "File client: file %#x failed its checksum", rec->GetValue());
        rec->m_savedDataOnDisk = 0;
        return false;
    }
    // The record now holds a raw file. If it is deferred and processed again later, Process sends
    // it through CheckRaw with the same checksum.
    rec->m_data = output;
    rec->m_dataBytes = rec->m_outputBytes;
    rec->m_compressedBytes = 0;
    return true;
}

// The raw counterpart of Decompress, with the same checksum rule. On failure it frees the data and
// clears the saved mark, so the record waits for a new transfer.
bool CheckRaw(FcArchiveRec* rec)
{
    const uint32_t fileId = rec->GetValue();
    uint32_t crc = CrcCompute(0, rec->m_data, rec->m_dataBytes);
    crc = CrcCompute(crc, &fileId, 4);
    if (crc == rec->m_checksum && rec->m_dataBytes == rec->m_outputBytes)
        return true;
    LOG_AT(2, "File client: file %#x failed its checksum", fileId);
    FreeData(rec);
    rec->m_savedDataOnDisk = 0;
    return false;
}

// Makes the checked data the current version: remove old content, expand, write, clear previous
// versions, link the base id. The previous versions go only now, since Decompress may have needed
// one.
unsigned Write(FcArchiveRec* rec)
{
    const uint32_t fileId = rec->GetValue();
    rec->m_deltaId = 0;
    rec->m_savedDataOnDisk = 0;
    ArchiveMgrDeleteFile(s_fcarchiveArchive, fileId); // older content, stream 255 included
    unsigned failed = 0;
    TArray<uint8_t> newData;
    // A dependency table is never expanded: data of an expandable kind
    // under its id is no table, and its load reports the table corrupt.
    if (!FcarchiveIsDependsTable(rec))
        if (s_fcarchiveExpander)
            s_fcarchiveExpander->expand(fileId, rec->m_dataBytes, rec->m_data, &failed, &newData,
                                        nullptr);
    // The record stays without data and is filled again when the file client repeats the request.
    if (failed) {
        FreeData(rec);
        ReportFailed(rec);
        return PROCESS_NOTHING;
    }
    CArcStream* opened = nullptr;
    // An empty result means the expander had nothing to change, so the data is stored as received.
    if (newData.Count())
        ArchiveMgrWriteFile(s_fcarchiveArchive, fileId, 0, newData.Ptr(), newData.Count(),
                            FC_STORE_RAW, &opened);
    else
        ArchiveMgrWriteFile(s_fcarchiveArchive, fileId, 0, rec->m_data, rec->m_dataBytes,
                            FC_STORE_RAW, &opened);
    ArchiveMgrCloseFile(s_fcarchiveArchive, fileId, 0, &opened);
    const uint32_t baseId = rec->m_baseId;
    uint32_t lo = 0, hi = 0;
    // Previous ids carry the top bit and so compare above a current file id, as 0x80002345 does
    // above 0x2400. The loop therefore deletes from the highest down until no previous version is
    // left.
    while (ArchiveMgrGetIdRange(s_fcarchiveArchive, baseId | FILE_ID_PREVIOUS, &lo, &hi) &&
           hi > fileId)
        ArchiveMgrDeleteFile(s_fcarchiveArchive, hi);
    // FcArchiveCheck counts a file as present only when its lowest linked id is the base id, so
    // the link completes the work. A file that is its own base id needs none.
    if (fileId != baseId) {
        ArchiveMgrDeleteFile(s_fcarchiveArchive, baseId);
        const bool result = ArchiveMgrLinkFile(s_fcarchiveArchive, baseId, fileId);
        ASSERT_MSG(result, "result");
    }
    // Called after the link is made, with the data still in memory, so the file client does not
    // read the table back.
    if (FcarchiveIsDependsTable(rec))
        FileCliOnDependsStored(fileId, rec->m_dataBytes, rec->m_data);
    FreeData(rec);
    return PROCESS_DONE;
}

// Takes one record as far as it can go, with the lock released and the record marked busy.
// PROCESS_NOTHING leaves the record listed outside a flush: either it failed and waits for new
// data, or it is deferred and keeps its data.
unsigned Process(FcArchiveRec* rec, bool deferOk, bool flush)
{
    // A flush neither checks nor expands; it puts the data on disk and lets the record go. The
    // next start finds it in stream 255.
    if (flush && !rec->m_incrementalBloat) {
        Save(rec);
        return PROCESS_DONE;
    }
    if (rec->m_savedDataOnDisk && !rec->m_data) {
        if (!LoadSaved(rec)) {
            LOG_AT(2, "File client: saved data of %#x is unusable", rec->GetValue());
            rec->m_savedDataOnDisk = 0;
            // Removes the whole file id, stream 255 included, so the unusable data is not found
            // again.
            ArchiveMgrDeleteFile(s_fcarchiveArchive, rec->GetValue());
            ReportFailed(rec);
            return PROCESS_NOTHING;
        }
    }
    if (rec->m_data && rec->m_compressedBytes) {
        if (!Decompress(rec)) {
            ReportFailed(rec);
            return PROCESS_NOTHING;
        }
    } else if (rec->m_data && !CheckRaw(rec)) {
        ReportFailed(rec);
        return PROCESS_NOTHING;
    }
    if (!rec->m_data)
        return PROCESS_NOTHING;
    // Asked only now because the expander must see the decompressed data.
    if (rec->m_bloatFlags == BLOAT_FLAGS_UNKNOWN)
        rec->m_bloatFlags =
            FcarchiveIsDependsTable(rec) || !s_fcarchiveExpander
                ? 0
                : s_fcarchiveExpander->flags(rec->m_dataBytes, rec->m_data);
    if (rec->m_bloatFlags & FILECLI_EXPAND_CLIENT) {
        // No context is left to expand the data on, so it is kept on disk.
        if (!s_clientContext) {
            Save(rec);
            return PROCESS_DONE;
        }
        if (EventContextGetActive() != s_clientContext)
            return PROCESS_CLIENT;
    }
    if (deferOk && (rec->m_bloatFlags & FILECLI_EXPAND_DEFER))
        return PROCESS_NOTHING;
    return Write(rec);
}

// Works through the background list in short turns. It goes on while records are being finished
// and stops when a pass finishes none; Wake starts it again.
int32_t OnTimer(void*)
{
    if (FcArchiveIsPassRunning())
        return 1;
    // Passes follow each other for a few milliseconds at most: the timer
    // thread serves other timers too.
    const uint32_t start = ExeTimeGetMs();
    unsigned result;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFFE to 3
    // it is 5. FileCliKick follows each pass so that finished files signal callers and failed ones
    // are ordered again.
    do {
        result = FcArchivePass(FC_THREAD_BG, false);
        FileCliKick(result == FC_PASS_FINISHED);
    } while (result == FC_PASS_FINISHED && ExeTimeGetMs() - start < 8);
    if (result == FC_PASS_FINISHED)
        return 0;
    if (result == FC_PASS_NOT_READY)
        return 1;
    return EXE_TIMER_STOP;
}

// Links before deleting: the content stays reachable under the previous id when the current one
// goes. The other order would lose it.
void Retire(uint32_t id)
{
    ArchiveMgrLinkFile(s_fcarchiveArchive, id | FILE_ID_PREVIOUS, id);
    ArchiveMgrDeleteFile(s_fcarchiveArchive, id);
}

} // namespace

void FileCliSetExpander(const FileCliExpander* expander)
{
    ASSERT_MSG(!s_fcarchiveArchive, "!s_fcarchiveArchive");
    s_fcarchiveExpander = expander;
}

// Links the markers from priority 2 down to 0, the order InsertWork depends on. The timer is
// created once the lists are ready.
void FcArchiveStartup(CArcFileObj* archive, PropContext* background)
{
    {
        CCritSectLock lock(&s_fcarchiveLock);
        s_fcarchiveArchive = archive;
        for (unsigned t = 0; t < FC_THREADS; ++t) {
            for (unsigned p = 0; p < FILECLI_NUM_PRIORITY; ++p) {
                s_markers[t][p].m_marker = true;
                s_markers[t][p].m_priority = p;
            }
            s_lists[t].LinkTail(&s_markers[t][2]);
            s_lists[t].LinkTail(&s_markers[t][1]);
            s_lists[t].LinkTail(&s_markers[t][0]);
        }
    }
    ExeTimerCreate(&s_timer, OnTimer, 0, nullptr, background);
}

namespace {

// The client context's last event: the work that must run there is done
// now; what arrives later is saved for the next start.
void OnClientShutdown(const EventHdr*, const void*)
{
    {
        CCritSectLock lock(&s_fcarchiveLock);
        if (!s_clientContext || s_clientContext != EventContextGetActive())
            return;
    }
    // Each pass handles one record, and the lock is free between them because FcArchivePass takes
    // and releases it itself.
    while (FcArchivePass(FC_THREAD_CLIENT, true) == FC_PASS_FINISHED) {
    }
    CCritSectLock lock(&s_fcarchiveLock);
    // From now on Process saves data that needs the client context instead of passing it on.
    s_clientContext = nullptr;
}

} // namespace

void FcArchiveSetClientContext()
{
    CCritSectLock lock(&s_fcarchiveLock);
    // The caller's context becomes the client context. Without an active one no quit handler is
    // set, and client-only data will be saved.
    s_clientContext = EventContextGetActive();
    if (s_clientContext)
        EventSetHandler(EVENT_QUIT, OnClientShutdown, FC_SHUTDOWN_PRIORITY);
}

bool FcArchiveHasClientContext()
{
    CCritSectLock lock(&s_fcarchiveLock);
    return s_clientContext != nullptr;
}

// Returns 1 when the file is present in the wanted version. Otherwise it returns 0, makes sure a
// work record exists, names a held version to decompress against (0 for none) and tells whether
// the data is already in hand. Callers rely on these side effects, so it is more than a query.
unsigned FcArchiveCheck(FcDepSortContext**, unsigned priority, uint32_t fileId, uint32_t baseId,
                        uint32_t* deltaId, unsigned* inHand)
{
    ASSERT(priority < FILECLI_NUM_PRIORITY && fileId && baseId);
    *deltaId = 0;
    *inHand = 0;
    CCritSectLock lock(&s_fcarchiveLock);
    if (FcArchiveRec* rec = s_pending.Find(THashKeyVal<uint32_t>(fileId))) {
        // A pass works on a busy record with the lock released: its data is
        // in hand, and its fields are the pass's until it is done.
        if (rec->m_busy) {
            *inHand = 1;
            return 0;
        }
        // Priority is only raised here; FcArchiveDemote lowers it. The record goes to the
        // background list even if it was on the client list, and a background pass hands it over
        // again if needed.
        if (rec->m_priority < priority) {
            rec->m_priority = priority;
            rec->m_workLink.Unlink();
            InsertWork(FC_THREAD_BG, rec);
            Wake();
        }
        *deltaId = rec->m_deltaId;
        *inHand = rec->m_data ? 1 : rec->m_savedDataOnDisk;
        return 0;
    }
    uint32_t lo = 0, hi = 0;
    // The linked ids must run exactly from the base id to the wanted file. For base 0x2000 and
    // file 0x2345, a highest id of 0x2400 means another version is held and the file is not
    // present.
    if (StreamExists(fileId, 0) && ArchiveMgrGetIdRange(s_fcarchiveArchive, fileId, &lo, &hi) &&
        lo == (fileId == baseId ? fileId : baseId) && hi == fileId)
        return 1;
    // Tidy up and find a decompression source among the held versions.
    uint32_t c = 0;
    // A round deletes or retires an id, moves on to the previous space, or ends the search. The
    // limit of 64 ends it even if the archive does not change as asked.
    for (unsigned guard = 0; guard < 64; ++guard) {
        // Current ids are searched first, then the previous space. Nothing in either leaves the
        // delta id at 0.
        if (!ArchiveMgrGetIdRange(s_fcarchiveArchive, baseId | c, &lo, &hi)) {
            if (c)
                break;
            c = FILE_ID_PREVIOUS;
            continue;
        }
        if ((lo & ~FILE_ID_PREVIOUS) < baseId) {
            ArchiveMgrDeleteFile(s_fcarchiveArchive, lo);
            continue;
        }
        // A version newer than the wanted one is no source for it and is dropped.
        if ((hi & ~FILE_ID_PREVIOUS) > fileId) {
            ArchiveMgrDeleteFile(s_fcarchiveArchive, hi);
            continue;
        }
        bool retired = false;
        // Older current versions move to the previous space, where Decompress looks for them; the
        // range is then read again.
        if (lo != fileId && !(lo & FILE_ID_PREVIOUS)) {
            Retire(lo);
            retired = true;
        }
        if (hi != fileId && hi != lo && !(hi & FILE_ID_PREVIOUS)) {
            Retire(hi);
            retired = true;
        }
        if (retired)
            continue;
        if (hi == fileId)
            break;
        if (StreamExists(hi, 0)) {
            // The top bit is removed before comparing. With 0x80002345 held and 0x2400 wanted, the
            // delta id is 0x2345. If the highest is not older than the wanted file, the lowest is
            // tried.
            const uint32_t h = hi & ~FILE_ID_PREVIOUS, l = lo & ~FILE_ID_PREVIOUS;
            *deltaId = h < fileId ? h : (l < fileId ? l : 0);
            break;
        }
        ArchiveMgrDeleteFile(s_fcarchiveArchive, hi);
    }
    FcArchiveRec* rec = MEM_NEW(FcArchiveRec);
    rec->SetValue(fileId);
    rec->m_marker = false;
    rec->m_busy = false;
    rec->m_priority = priority;
    rec->m_baseId = baseId;
    rec->m_deltaId = *deltaId;
    rec->m_savedDataOnDisk = 0;
    rec->m_checksum = rec->m_outputBytes = rec->m_compressedBytes = 0;
    rec->m_incrementalBloat = nullptr;
    rec->m_data = nullptr;
    rec->m_dataBytes = 0;
    rec->m_bloatFlags = BLOAT_FLAGS_UNKNOWN;
    // The record is listed even without data, because FcArchiveStore accepts only files that have
    // one.
    s_pending.Add(rec);
    InsertWork(FC_THREAD_BG, rec);
    // Data saved by an earlier run spares the transfer. Below the threshold it stays on disk and
    // the worker is not woken.
    if (StreamExists(fileId, SAVED_STREAM)) {
        rec->m_savedDataOnDisk = 1;
        *inHand = 1;
        if (priority >= s_threshold)
            Wake();
    }
    return 0;
}

// Takes ownership of data in every case: it is kept in the record or freed.
void FcArchiveStore(uint32_t fileId, uint32_t deltaId, uint32_t checksum, uint32_t outputBytes,
                    uint32_t compressedBytes, void* data)
{
    CCritSectLock lock(&s_fcarchiveLock);
    FcArchiveRec* rec =
        s_fcarchiveArchive ? s_pending.Find(THashKeyVal<uint32_t>(fileId)) : nullptr;
    if (!rec || rec->m_data || rec->m_savedDataOnDisk || rec->m_busy) {
        // The file client only stores files it has a request for and no data
        // in hand; anything else is dropped.
        LOG_AT(2, "File client: data for %#x without a place to go", fileId);
        MEM_FREE(data);
        return;
    }
    // The id that was really sent to the server replaces the one found by FcArchiveCheck, since
    // the data was made for that request.
    rec->m_deltaId = deltaId;
    rec->m_checksum = checksum;
    rec->m_outputBytes = outputBytes;
    rec->m_compressedBytes = compressedBytes;
    rec->m_data = static_cast<uint8_t*>(data);
    rec->m_dataBytes = compressedBytes ? compressedBytes : outputBytes;
    // Below the threshold the data would only wait in memory, so it goes to disk at once.
    if (rec->m_priority < s_threshold)
        Save(rec);
    else
        Wake();
}

bool FcArchiveHasData(uint32_t fileId)
{
    CCritSectLock lock(&s_fcarchiveLock);
    FcArchiveRec* rec = s_pending.Find(THashKeyVal<uint32_t>(fileId));
    // A busy record counts as having data, because the pass may be changing its fields at this
    // moment.
    return rec && (rec->m_data || rec->m_savedDataOnDisk || rec->m_busy);
}

void FcArchiveDemote()
{
    CCritSectLock lock(&s_fcarchiveLock);
    for (unsigned t = 0; t < FC_THREADS; ++t) {
        for (FcArchiveRec* rec = s_lists[t].Head(); rec; rec = s_lists[t].Next(rec))
            if (!rec->m_marker)
                rec->m_priority = 0;
        // Both upper markers move to the head, so the list reads marker 2, marker 1, all records,
        // marker 0. The records thus lie in section 0, matching their new priority, without being
        // moved.
        s_lists[t].Unlink(&s_markers[t][2]);
        s_lists[t].Unlink(&s_markers[t][1]);
        s_lists[t].LinkHead(&s_markers[t][1]);
        s_lists[t].LinkHead(&s_markers[t][2]);
    }
}

// Has no effect before FcArchiveStartup has made the timer.
void FcArchiveSetOptions(unsigned threshold, bool defer)
{
    CCritSectLock lock(&s_fcarchiveLock);
    if (!s_timer)
        return;
    s_threshold = threshold & 3;
    s_defer = defer;
    // A lower threshold or a lifted deferral may release records that were held back.
    Wake();
}

bool FcArchiveIsPassRunning()
{
    CCritSectLock lock(&s_fcarchiveLock);
    return s_passRunning[FC_THREAD_BG];
}

// Finishes at most one record per call, so callers repeat it while it returns FC_PASS_FINISHED.
// Records that only wait or change lists do not end the pass.
unsigned FcArchivePass(unsigned thread, bool flush)
{
    CCritSectLock lock(&s_fcarchiveLock);
    if (s_passRunning[thread] || !s_fcarchiveArchive)
        return FC_PASS_NONE;
    s_passRunning[thread] = true;
    unsigned result = FC_PASS_NONE;
    FcArchiveRec* rec = s_lists[thread].Head();
    while (rec) {
        if (rec->m_marker || rec->m_busy) {
            rec = s_lists[thread].Next(rec);
            continue;
        }
        if (!flush) {
            if (s_defer && rec->m_bloatFlags != BLOAT_FLAGS_UNKNOWN &&
                (rec->m_bloatFlags & FILECLI_EXPAND_DEFER))
                break;
            // The list is sorted by priority, so the records after this one are no higher and the
            // pass can end here.
            if (rec->m_priority < s_threshold)
                break;
        }
        if (!flush && !rec->m_data && !rec->m_savedDataOnDisk) {
            // Nothing to do until its data arrives; later records may have theirs.
            rec = s_lists[thread].Next(rec);
            continue;
        }
        // Set before the lock is released. Until it is cleared, other callers leave the record's
        // fields, list position and lifetime alone.
        rec->m_busy = true;
        CritSectLeave(&s_fcarchiveLock);
        const unsigned processed = Process(rec, s_defer && !flush, flush);
        CritSectEnter(&s_fcarchiveLock);
        rec->m_busy = false;
        // Kept for its next data or for the end of the deferral; during a flush it is freed below
        // instead.
        if (processed == PROCESS_NOTHING && !flush) {
            rec = s_lists[thread].Next(rec);
            continue;
        }
        if (processed == PROCESS_NOTHING || processed == PROCESS_DONE) {
            FreeRec(rec);
            result = FC_PASS_FINISHED;
            break;
        }
        if (processed == PROCESS_NOT_READY) {
            result = FC_PASS_NOT_READY;
            break;
        }
        ASSERT_MSG(thread == FC_THREAD_BG, "thread == THREAD_BG");
        // Read before the record is relinked, because its link then belongs to the client list.
        FcArchiveRec* next = s_lists[thread].Next(rec);
        rec->m_workLink.Unlink();
        InsertWork(FC_THREAD_CLIENT, rec);
        rec = next;
    }
    s_passRunning[thread] = false;
    return result;
}

// Retires held content whose version differs from the new table, so it can serve as a
// decompression source. Base ids missing from the table are left as they are.
void FcArchiveReconcile()
{
    CCritSectLock lock(&s_fcarchiveLock);
    ArchiveMgrSetOption(s_fcarchiveArchive, false);
    TArray<FcDepEntry> table;
    FcDepGetAll(&table);
    // The binary search below needs the table in ascending order of base id.
    FcDepSortIdList(table.Ptr(), table.Count());
    TArray<ArchiveFileRec> files;
    ArchiveMgrListFiles(s_fcarchiveArchive, &files);
    uint32_t previous = 0;
    for (unsigned i = 0; i < files.Count(); ++i) {
        const uint32_t lowest = files[i].lowestId, highest = files[i].highestId;
        // Passes over system files, previous versions, and a further entry of the group just
        // handled.
        if (lowest < BASE_ID_FIRST_CONTENT || lowest >= FILE_ID_PREVIOUS || lowest == previous)
            continue;
        previous = lowest;
        // Binary search of the table by base id.
        unsigned a = 0, b = table.Count();
        while (a < b) {
            const unsigned m = (a + b) / 2;
            if (table[m].baseId < lowest)
                a = m + 1;
            else
                b = m;
        }
        // If the table names 0x2400 for base 0x2000 and the archive's highest is 0x2345, both
        // 0x2000 and 0x2345 are retired. An equal lowest and highest id is retired once.
        if (a < table.Count() && table[a].baseId == lowest && table[a].fileId != highest) {
            Retire(lowest);
            if (highest != lowest)
                Retire(highest);
        }
    }
    ArchiveMgrSetOption(s_fcarchiveArchive, true);
}

void FcArchiveShutdown()
{
    {
        // Shut down before its client context ended (tools and tests): the
        // handler of its end goes with it.
        CCritSectLock lock(&s_fcarchiveLock);
        if (s_clientContext && s_clientContext == EventContextGetActive())
            EventClearHandler(EVENT_QUIT, OnClientShutdown);
    }
    if (s_timer) {
        // Waits for a running OnTimer, which takes the lock, so the lock must be free here.
        ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
        s_timer = nullptr;
    }
    // A flushing pass saves and frees one record, with or without data, so repeating it until
    // FC_PASS_NONE empties each list.
    for (unsigned t = FC_THREADS; t-- > 0;)
        while (FcArchivePass(t, true) != FC_PASS_NONE) {
        }
    CCritSectLock lock(&s_fcarchiveLock);
    ASSERT_MSG(!s_pending.Head(), "!s_pending.Head()");
    // The markers are static and stay in the lists until here. Unlinking them lets
    // FcArchiveStartup link them again.
    for (unsigned t = 0; t < FC_THREADS; ++t)
        s_lists[t].UnlinkAll();
    s_clientContext = nullptr;
    s_fcarchiveArchive = nullptr;
    s_threshold = 0;
    s_defer = false;
}
