// The archive container: the in-memory object behind one open archive file
// (format: arcformat.h). It keeps the header, the master file table, the
// directory with its index from file id to table entry, and the free space;
// it opens, creates, repairs and commits the file and performs changes.
//
// The container does no I/O and takes no lock: it calls the procedures its
// owner supplies, and the owner makes every call (the completions that drive
// a commit included) under its own lock.
//
// Commits: a change marks the header "modification in progress", writes its
// stream data into free space only, and (with automatic commit on) starts a
// commit, which writes a new directory and table into free space, flushes,
// writes the header's table place, flushes again and waits for a marker.
// Space freed by a change becomes reusable only after the commit that records
// it has completed, so the file opens as the last or the previous committed
// state after a crash at any point. A write or flush that fails keeps the
// commit from landing (see ArchiveIoFailed).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/exe/arcformat.h"

struct ArchiveContext;

// The owner's procedures; each receives the owner's user value first.
struct ArchiveProcs
{
    // Reads at once; bytes past the end of the file read as zeros.
    void (*readNow)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    // Starts the read of a stream's stored bytes into the owner's active buffer.
    void (*readStream)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    // Writes at once (a new archive's header).
    void (*writeNow)(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    // Queues a write; the owner copies the bytes unless they are its active
    // buffer.
    void (*write)(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    // Queues a flush of the file's buffers to the disk, performed after every
    // earlier request; its completion is ArchiveCommitStep(context, 0).
    void (*flush)(void* user);
    // Queues a marker that does no I/O; its completion, after every earlier
    // request, is ArchiveCommitStep(context, 2).
    void (*marker)(void* user);
    // Optional, called only while ArchiveOpen runs: maps `bytes` of the file
    // from `offset` into memory, private and writable (changing the memory
    // changes no file), and gives back the address of the byte at `offset`,
    // or null (the container then reads with read now). Until the container
    // lets go of it with unmap (at the latest before its first change to the
    // file), nothing but the container writes to the file.
    void* (*map)(void* user, uint64_t offset, uint32_t bytes);
    void (*unmap)(void* user, void* address, uint32_t bytes);
};

// Completion codes of ArchiveCommitStep.
const unsigned ARCHIVE_STEP_FLUSHED = 0;
const unsigned ARCHIVE_STEP_MARKER = 2;

// Progress of a repair: (numerator, denominator).
typedef void (*ArchiveProgressProc)(unsigned numerator, unsigned denominator);

// One stored stream, as ArchiveListFiles reports it.
struct ArchiveFileRec
{
    uint64_t offset; // of the stream's extent
    uint32_t bytes;  // for progress: stored size plus extra bytes
    uint8_t stream;
    uint8_t copyFlags; // written 0; used by the copy of the file manager
    uint16_t zero;
    uint32_t lowestId; // lowest and highest file id naming the file's data
    uint32_t highestId;
};

const uint8_t ARCHIVE_COPY_FLAG_COPY = 0x1;
const uint8_t ARCHIVE_COPY_FLAG_LAST_STREAM = 0x2;

// Opens the archive in a file of `fileSize` bytes: validates and loads it,
// repairing it when its tables are damaged or repair was requested. A file
// that holds no archive (or none repair can rebuild) becomes a new empty
// archive when writable; read-only, the open fails with null. Without the
// writable flag the write procedures may be null.
ArchiveContext* ArchiveOpen(uint64_t fileSize, bool writable, const ArchiveProcs& procs, void* user,
                            ArchiveProgressProc progress);
// Frees the context without committing; returns the end of the highest
// allocated extent (the file's useful size).
uint64_t ArchiveClose(ArchiveContext* context);

// True and the stream's unique stream id (its MFT index) when the stream
// exists; else false and 0.
bool ArchiveQueryStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                        uint32_t* uniqueStreamId);
// The same, with the stored size and the trailer length.
bool ArchiveFindStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                       uint32_t* uniqueStreamId, uint32_t* size, uint32_t* extraBytes);
// True while the unique stream id names a stored stream (it stops when the
// stream's file goes with its last name).
bool ArchiveIsStreamUsed(ArchiveContext* context, uint32_t uniqueStreamId);
// Where a stream's stored bytes start.
uint64_t ArchiveGetStreamOffset(ArchiveContext* context, uint32_t uniqueStreamId);
// Starts the read of a stream with a nonzero size through the read-stream
// procedure; returns the entry's CRC (0: not to be verified).
uint32_t ArchiveReadStream(ArchiveContext* context, uint32_t uniqueStreamId, void* buffer);
// Stores a stream's bytes (trailer included) and returns its unique stream id.
uint32_t ArchiveWriteStream(ArchiveContext* context, uint32_t fileId, unsigned stream,
                            const void* bytes, uint32_t size, uint32_t extraBytes);
// Makes linkFileId name the data of existingFileId; false when that is absent.
bool ArchiveLinkFile(ArchiveContext* context, uint32_t linkFileId, uint32_t existingFileId);
// False when the id is absent; the data goes with its last name.
bool ArchiveDeleteFile(ArchiveContext* context, uint32_t fileId);
// The lowest and highest file id naming the same data as `fileId`.
bool ArchiveGetIdRange(ArchiveContext* context, uint32_t fileId, uint32_t* lowest,
                       uint32_t* highest);
// Automatic commit (on at open); turning it either way commits pending changes.
void ArchiveSetAutoCommit(ArchiveContext* context, bool on);
// Appends one record per stored stream.
void ArchiveListFiles(ArchiveContext* context, TArray<ArchiveFileRec>* list);
// Asks the next open to verify every stream.
void ArchiveRequestRepair(ArchiveContext* context);
// Drives a running commit: the completion of a flush (0) or a marker (2).
void ArchiveCommitStep(ArchiveContext* context, unsigned code);
// The owner reports a queued write or flush of this archive that failed. The
// commit that would record it does not land: the header keeps naming the last
// committed table, repair is requested, and the failure is logged.
void ArchiveIoFailed(ArchiveContext* context);

// State for tools and diagnostics.
bool ArchiveIsCommitting(const ArchiveContext* context);
bool ArchiveIsDirty(const ArchiveContext* context);
uint32_t ArchiveGetGeneration(const ArchiveContext* context);
uint64_t ArchiveGetTop(const ArchiveContext* context);
