// The file client's requests: tasks of callers, the requests shared by
// them, the scheduler that sends them to the file server in batches, the
// completion check that signals callers, cancel, progress and the
// dependency-table load.
#include "net/filecli/fcapi.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/event.h"
#include "net/filecli/fcint.h"

#include <cstring>

namespace {

// Scheduler sends nothing while this is clear. FileCliOnServerInfo sets it with a nonzero program
// id and clears it with a zero one.
const uint32_t CLI_CONNECTED = 0x1;
// Stays set when the connection drops, so a later FileCliRequest can still start the table load
// from the ids already learned.
const uint32_t CLI_HELLO_KNOWN = 0x2;
const uint32_t CLI_REQUESTED = 0x4;
// Guards against starting the load twice. It stays set after a successful load; DependsCorrupt
// clears it and sets it again for the one retry.
const uint32_t CLI_DEPENDS_LOADING = 0x8;
// Opens the gate in Expand: until it is set, tasks other than single files have no request list.
const uint32_t CLI_DEPENDS_READY = 0x10;
const uint32_t CLI_DEPENDS_PARSED = 0x40;

const uint32_t TASK_NO_DEPENDENCIES = 0x1;
const uint32_t TASK_NOTIFY = 0x2;
const uint32_t TASK_ALL_FILES = 0x4;
const uint32_t TASK_SINGLE = 0x8; // one {file id, base id} entry, no expansion

// The file's data has arrived or lies saved in the archive, so Scheduler must not ask for it
// again. A failed file loses the bit and becomes eligible for sending.
const uint32_t REQ_IN_HAND = 0x80000000u;
// Set after a first failure. The next request then names no previous version, and a second failure
// also calls FileSrvDropCurrent.
const uint32_t REQ_DELTA_REFUSED = 0x40000000u;

// Limits the files on order at the server. Cancel markers in s_sent do not count towards it.
const unsigned SENT_MAX = 32;
const unsigned BATCH = FILESRV_MAX_REQUESTS;
const unsigned LIMIT_ALL = 0xFFFFFFFFu;

// One wanted file, keyed by file id and shared by the tasks that need it. A request with id 0 is a
// cancel marker: it lives in s_sent alone and is never added to s_reqs.
struct FileCliReq : THashKeyVal<uint32_t>
{
    // One reference for each slot in a task's m_requests, plus one while the request is linked in
    // s_sent.
    uint32_t m_refCount;
    CHashLink m_hashLink;
    TLink<FileCliReq> m_reqLink;
    uint32_t m_baseId;
    // The previous version named to the server when the request was sent. FcArchiveStore needs the
    // same id, because the received data may be a difference against that version.
    uint32_t m_deltaId;
    uint32_t m_flags;
};

// One call for content. It lives in s_tasks until its request list runs empty, it is cancelled, or
// its property context is destroyed.
struct FileCliTask
{
    uint32_t m_priority;
    // Unique only among the tasks of one property context, which is why TaskFind compares the
    // context as well.
    uint32_t m_sequence;
    // Requests before this index have been looked at by Scheduler. Setting it to 0 makes Scheduler
    // consider the whole list again, as is done after a lost connection, a cancel or a failed
    // file.
    uint32_t m_scanIndex;
    EventContext* m_eventContext;
    PropContext* m_propContext;
    uint32_t m_flags;
    // Tells an empty request list that means "nothing missing" from one that has not been built
    // yet.
    bool m_expanded;
    TArray<uint32_t> m_baseIds;
    TArray<FcDepEntry> m_single;
    TArray<FileCliReq*> m_requests;
};

// Guards the state below. It is taken before the archive worker's own lock, never after it: the
// worker releases its lock before it calls back into this side.
CritSect s_lock;
bool s_lockInit = [] {
    CritSectInit(&s_lock);
    return true;
}();
uint32_t s_cliFlags;
// Sorted by falling priority, and by age within one priority; CreateTask keeps this order.
TArray<FileCliTask*> s_tasks;
HASHTABLE_DECLARE(FileCliReq, THashKeyVal<uint32_t>, m_hashLink) s_reqs;
// Requests in the order they were sent, mixed with cancel markers. FileCliOnCancelAck relies on
// this order to tell what a cancel covered.
LIST_DECLARE(FileCliReq, m_reqLink) s_sent;
unsigned s_sentCount;
uint32_t s_programFileId, s_dependsFileId, s_helloThird;
uint32_t s_indexTotal, s_downloadIndex, s_skippedCount, s_bloatIndex;
PropContext* s_background;
CArcFileObj* s_archive;
ExeTimer* s_dependsTimer;
// Working state handed by address to FcDepSort and freed in FileCliShutdown.
FcDepSortContext* s_sort;
unsigned s_fcapiPort;
unsigned s_dependsFailures;
// Once set, Scheduler stops sending until FileCliStartup clears it.
unsigned s_error;
bool s_fcapiStarted;
bool s_pumping;

void Scheduler();
void CompletionCheck(unsigned limit);

// Drops one reference and deletes the request with the last one. A file released without ever
// being in hand is counted as downloaded and skipped, so the progress index still moves: one such
// file adds 1 to the download, skipped and bloat counts. Markers have id 0 and touch neither table
// nor counters.
void ReleaseReq(FileCliReq* req)
{
    ASSERT(req->m_refCount);
    if (--req->m_refCount)
        return;
    ASSERT_MSG(!req->m_reqLink.IsLinked(), "!reqLink.IsLinked()");
    if (req->GetValue()) {
        s_reqs.Remove(req);
        ++s_bloatIndex;
        if (!(req->m_flags & REQ_IN_HAND)) {
            ++s_downloadIndex;
            ++s_skippedCount;
        }
    }
    MEM_DELETE(req);
}

// Takes a request off the sent list together with the reference that list held. The request may be
// gone afterwards, so callers must read its successor first.
void UnlinkSent(FileCliReq* req)
{
    req->m_reqLink.Unlink();
    if (req->GetValue() && s_sentCount && --s_sentCount == 0)
        FileSrvSetBusy(false);
    ReleaseReq(req);
}

void UnlinkAllSent()
{
    // The head is read afresh in each round because UnlinkSent may delete the request.
    while (FileCliReq* req = s_sent.Head())
        UnlinkSent(req);
}

// Frees a task without signalling its caller. Requests still on the sent list outlive it through
// their own reference, so a late answer still finds them.
void FreeTask(unsigned index)
{
    FileCliTask* task = s_tasks[index];
    s_tasks.RemoveAt(index);
    for (unsigned i = 0; i < task->m_requests.Count(); ++i)
        ReleaseReq(task->m_requests[i]);
    MEM_DELETE(task);
}

// Looks only among the tasks of the calling property context. A sequence from another context is
// not found, so it cannot be cancelled from here and reads as complete.
FileCliTask* TaskFind(uint32_t sequence)
{
    PropContext* context = PropContextGet();
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        if (s_tasks[i]->m_sequence == sequence && s_tasks[i]->m_propContext == context)
            return s_tasks[i];
    return nullptr;
}

// The counter is kept in the context's property slot itself, stored as a pointer value. Zero is
// skipped because FileCliGetState takes it to mean any task: after 0xFFFFFFFF the next sequence is
// 1.
uint32_t NextSequence()
{
    uint32_t next = uint32_t(uintptr_t(PropContextGetSlot(PROP_SLOT_FILECLI))) + 1;
    if (!next)
        next = 1;
    PropContextSetSlot(PROP_SLOT_FILECLI, reinterpret_cast<void*>(uintptr_t(next)));
    return next;
}

FileCliTask* CreateTask(uint32_t priority, uint32_t taskFlags)
{
    FileCliTask* task = MEM_NEW(FileCliTask);
    task->m_priority = priority;
    // After a wrap a sequence may still be held by a long-lived task.
    uint32_t sequence = NextSequence();
    while (TaskFind(sequence))
        sequence = NextSequence();
    task->m_sequence = sequence;
    task->m_scanIndex = 0;
    // The caller's contexts are captured here, since the task may finish later on a timer. The
    // event context may be null; FinishTask then signals nobody.
    task->m_eventContext = EventContextGetActive();
    task->m_propContext = PropContextGet();
    task->m_flags = taskFlags;
    task->m_expanded = false;
    // Goes behind tasks of equal priority. With priorities 2, 1, 1, 0 in the list, a new task of
    // priority 1 is inserted at index 3.
    unsigned at = 0;
    while (at < s_tasks.Count() && s_tasks[at]->m_priority >= priority)
        ++at;
    s_tasks.Insert(at, task);
    return task;
}

// Leaves the work to OnDependsTimer, so the caller, who holds s_lock, does not read and parse the
// table itself.
void StartDependsLoad()
{
    if (s_dependsTimer)
        ExeTimerSet(s_dependsTimer, 0, 0);
}

// Turns the expanded entries into requests and leaves out files the archive already has. Tasks
// that want the same file share one request. An entry listed twice takes two slots and two
// references, which are released slot by slot.
void AddRequests(FileCliTask* task, const TArray<FcDepEntry>& entries)
{
    for (unsigned i = 0; i < entries.Count(); ++i) {
        const FcDepEntry& entry = entries[i];
        if (!entry.fileId)
            continue;
        // The archive keeps a base id as the lowest id linked with its file:
        // a version below its base id would never count as present, and the
        // request would wait for it for ever.
        if (entry.fileId < entry.baseId) {
            LOG_AT(2, "File client: file %#x lies below its base id %#x; not fetched", entry.fileId,
                   entry.baseId);
            continue;
        }
        uint32_t deltaId = 0;
        unsigned inHand = 0;
        // For a missing file this call also creates the archive worker's record, without which
        // received data would have no place to go.
        if (FcArchiveCheck(&s_sort, task->m_priority, entry.fileId, entry.baseId, &deltaId,
                           &inHand))
            continue;
        FileCliReq* req = s_reqs.Find(THashKeyVal<uint32_t>(entry.fileId));
        if (!req) {
            req = MEM_NEW(FileCliReq);
            req->SetValue(entry.fileId);
            req->m_refCount = 0;
            req->m_baseId = entry.baseId;
            req->m_deltaId = 0;
            req->m_flags = 0;
            s_reqs.Add(req);
            ++s_indexTotal;
            // Data left from an earlier run counts as downloaded without a transfer.
            if (inHand) {
                req->m_flags |= REQ_IN_HAND;
                ++s_downloadIndex;
                ++s_skippedCount;
            }
        }
        ++req->m_refCount;
        task->m_requests.Push(req);
    }
}

// A corrupt dependency table: both ids are removed, the table is fetched
// once more; a second failure is the download error.
void DependsCorrupt(unsigned code)
{
    LOG_AT(2, "File %#x:%#x corrupt (%u)", s_dependsFileId, BASE_ID_FILE_DEPENDS, code);
    FcDepFree();
    if (s_archive) {
        ArchiveMgrDeleteFile(s_archive, s_dependsFileId);
        ArchiveMgrDeleteFile(s_archive, BASE_ID_FILE_DEPENDS);
        ArchiveMgrSetOption(s_archive, true);
    }
    // With READY cleared, unexpanded tasks wait in Expand until the table has been loaded again.
    s_cliFlags &= ~(CLI_DEPENDS_READY | CLI_DEPENDS_PARSED | CLI_DEPENDS_LOADING);
    // The count is reset only in FileCliStartup, so two failures end the downloads even when a
    // good load lies between them.
    if (++s_dependsFailures >= 2) {
        s_error = FILECLI_ERROR_CORRUPT_DEPENDS;
        return;
    }
    s_cliFlags |= CLI_DEPENDS_LOADING;
    StartDependsLoad();
}

// Builds the task's request list once. False means the task must wait, either because the table is
// not ready or because it has just proved corrupt.
bool Expand(FileCliTask* task)
{
    if (task->m_expanded)
        return true;
    // Single files do not consult the table; otherwise the table could never be fetched through a
    // task.
    if (task->m_flags & TASK_SINGLE) {
        AddRequests(task, task->m_single);
        task->m_expanded = true;
        return true;
    }
    if (!(s_cliFlags & CLI_DEPENDS_READY))
        return false;
    TArray<FcDepEntry> entries;
    if (task->m_flags & TASK_ALL_FILES) {
        FcDepGetAll(&entries);
    } else {
        for (unsigned i = 0; i < task->m_baseIds.Count(); ++i) {
            ASSERT_MSG(task->m_baseIds[i], "task->baseIds[i]");
            // The entry starts with file id 0, as only the base id is known; AddRequests skips
            // entries whose file id is still 0 after the sort.
            entries.Push({0, task->m_baseIds[i]});
        }
    }
    const unsigned result = FcDepSort(&entries, &s_sort, task->m_flags & TASK_NO_DEPENDENCIES);
    if (result != FCDEP_OK) {
        DependsCorrupt(result);
        return false;
    }
    AddRequests(task, entries);
    task->m_baseIds.Clear();
    task->m_expanded = true;
    return true;
}

// Sends what the tasks still lack, highest priority first, and must run under s_lock. Without a
// connection it does not expand tasks either, so they stay pending even if their files are
// present.
void Scheduler()
{
    if (!(s_cliFlags & CLI_CONNECTED) || s_error)
        return;
    FileSrvEntry batch[BATCH];
    unsigned count = 0;
    bool stop = false;
    bool blocked = false;
    for (unsigned t = 0; t < s_tasks.Count() && !stop; ++t) {
        FileCliTask* task = s_tasks[t];
        // A task that cannot be expanded yet holds back the later ones,
        // except single files: the dependency table itself is one of them.
        if (blocked && !(task->m_flags & TASK_SINGLE))
            continue;
        if (!Expand(task)) {
            blocked = true;
            continue;
        }
        if (t >= s_tasks.Count() || s_tasks[t] != task)
            break; // the task list changed under a corrupt table
        // The index survives between calls. When the sent list is full the loop stops with the
        // index on the first unsent request, and the next call goes on from there.
        for (; task->m_scanIndex < task->m_requests.Count(); ++task->m_scanIndex) {
            FileCliReq* req = task->m_requests[task->m_scanIndex];
            uint32_t deltaId = 0;
            unsigned inHand = 0;
            // The state may have changed since expansion: the file may be present, in hand, or
            // already sent for another task. The call also raises the archive record to this
            // task's priority.
            if (FcArchiveCheck(&s_sort, task->m_priority, req->GetValue(), req->m_baseId, &deltaId,
                               &inHand) ||
                inHand || (req->m_flags & REQ_IN_HAND) || req->m_reqLink.IsLinked())
                continue;
            // A new batch is begun only when a whole one fits. If BATCH were 8, 24 files on order
            // would leave room for one, while 25 would leave 7 slots and nothing would be sent
            // until more answers arrive.
            if (s_sentCount >= SENT_MAX || (!count && SENT_MAX - s_sentCount < BATCH)) {
                stop = true;
                break;
            }
            req->m_deltaId = (req->m_flags & REQ_DELTA_REFUSED) ? 0 : deltaId;
            batch[count++] = {req->GetValue(), req->m_deltaId};
            s_sent.LinkTail(req);
            // The sent list needs its own reference because the task can be cancelled while the
            // answer is on its way.
            ++req->m_refCount;
            if (++s_sentCount == 1)
                FileSrvSetBusy(true);
            if (count == BATCH) {
                FileSrvSendRequests(count, batch);
                count = 0;
            }
        }
    }
    if (count)
        FileSrvSendRequests(count, batch);
}

// Signals before freeing, because the message data points at the task's own sequence field.
void FinishTask(unsigned index)
{
    FileCliTask* task = s_tasks[index];
    if (task->m_eventContext) {
        EventSignal(task->m_eventContext, task->m_sequence);
        if (task->m_flags & TASK_NOTIFY)
            EventPostMessage(task->m_eventContext, 0, FILECLI_MSG_REQUEST_DONE, &task->m_sequence,
                             4);
    }
    FreeTask(index);
}

// Drops the requests whose files are present and finishes tasks with none left. By default it
// looks only at requests Scheduler has passed; a larger limit widens that. With scan index 5 and 8
// requests, limit 0 checks 5 and LIMIT_ALL checks 8. An expanded task that lacked nothing finishes
// here at once.
void CompletionCheck(unsigned limit)
{
    for (unsigned t = 0; t < s_tasks.Count();) {
        FileCliTask* task = s_tasks[t];
        if (!task->m_expanded) {
            ++t;
            continue;
        }
        unsigned end = limit > task->m_scanIndex ? limit : task->m_scanIndex;
        if (end > task->m_requests.Count())
            end = task->m_requests.Count();
        for (unsigned i = 0; i < end;) {
            FileCliReq* req = task->m_requests[i];
            uint32_t deltaId = 0;
            unsigned inHand = 0;
            if (!FcArchiveCheck(&s_sort, task->m_priority, req->GetValue(), req->m_baseId, &deltaId,
                                &inHand)) {
                ++i;
                continue;
            }
            task->m_requests.RemoveAt(i);
            --end;
            // Keeps the index on the same request after the list closes up: with index 3 and slot
            // 1 removed, the old slot 3 is now slot 2.
            if (task->m_scanIndex > i)
                --task->m_scanIndex;
            ReleaseReq(req);
        }
        // FinishTask removes the entry at t, so the next task moves into this position and t must
        // not advance.
        if (!task->m_requests.Count())
            FinishTask(t);
        else
            ++t;
    }
}

// Replaces the parsed table and aligns the archive with it before READY lets tasks expand. It does
// not run Scheduler; the callers' later steps do.
void LoadDependsData(uint32_t bytes, const void* data)
{
    FcDepFree();
    const unsigned result = FcDepLoad(bytes, data);
    if (result != FCDEP_OK) {
        DependsCorrupt(result);
        return;
    }
    s_cliFlags |= CLI_DEPENDS_PARSED;
    FcArchiveReconcile();
    s_cliFlags |= CLI_DEPENDS_READY | CLI_DEPENDS_PARSED;
}

// Loads the table from the archive, or orders it when stream 0 is absent. A table already loaded
// is left alone.
void LoadDependsLocked()
{
    if (!s_archive || !s_dependsFileId || (s_cliFlags & CLI_DEPENDS_READY))
        return;
    if (!ArchiveMgrQueryStream(s_archive, s_dependsFileId, 0)) {
        // Fetched as a single file; its arrival loads it.
        if (FileCliReq* req = s_reqs.Find(THashKeyVal<uint32_t>(s_dependsFileId)))
            req->m_flags &= ~REQ_IN_HAND;
        // Priority 2 puts the table ahead of lower tasks, and TASK_SINGLE lets Scheduler reach it
        // past tasks that are waiting for it.
        FileCliTask* task = CreateTask(2, TASK_SINGLE);
        task->m_single.Push({s_dependsFileId, BASE_ID_FILE_DEPENDS});
        return;
    }
    uint32_t bytes = 0;
    CArcStream* opened = nullptr;
    void* data = nullptr;
    if (ArchiveMgrOpenFile(s_archive, s_dependsFileId, 0, FILE_OPEN_READ, &opened) && opened)
        data = ArchiveMgrReadFile(s_archive, s_dependsFileId, 0, &bytes, opened);
    else
        data = ArchiveMgrNoData(&bytes);
    LoadDependsData(bytes, data);
    // The data is released before its stream is closed, the order the archive worker keeps too.
    ArchiveMgrReleaseData(data);
    ArchiveMgrCloseFile(s_archive, s_dependsFileId, 0, &opened);
}

// One-shot: it stops itself after each run and runs again when StartDependsLoad sets it.
int32_t OnDependsTimer(void*)
{
    CCritSectLock lock(&s_lock);
    LoadDependsLocked();
    Scheduler();
    CompletionCheck(0);
    return EXE_TIMER_STOP;
}

// Runs when a property context ends and frees that context's tasks without a signal, so none is
// left that refers to it.
void DestroySlot(void*)
{
    CCritSectLock lock(&s_lock);
    PropContext* context = PropContextGet();
    for (unsigned i = 0; i < s_tasks.Count();) {
        if (s_tasks[i]->m_propContext == context)
            FreeTask(i);
        else
            ++i;
    }
}

bool s_slotRegistered = [] {
    PropRegisterDestroy(PROP_SLOT_FILECLI, DestroySlot);
    return true;
}();

} // namespace

// Read once in FileCliStartup, so a later call has no effect on a running file client.
void FileCliSetPort(unsigned port)
{
    s_fcapiPort = port;
}

void FileCliStartup(CArcFileObj* archive, unsigned hostOption)
{
    {
        CCritSectLock lock(&s_lock);
        ASSERT(!s_fcapiStarted);
        s_fcapiStarted = true;
        s_archive = archive;
        s_cliFlags = 0;
        s_error = 0;
        s_dependsFailures = 0;
        s_indexTotal = s_downloadIndex = s_skippedCount = s_bloatIndex = 0;
        s_background = PropContextCreate(PROP_CREATE_NO_SLOTS);
        FcArchiveSetClientContext();
        FcArchiveStartup(archive, s_background);
        // Created stopped; the table is loaded only after a request and the server's ids are both
        // there.
        ExeTimerCreate(&s_dependsTimer, OnDependsTimer, EXE_TIMER_STOP, nullptr, s_background);
    }
    // Started last, outside s_lock, when the archive worker can already take data.
    FileSrvStartup(hostOption, s_fcapiPort, s_background, archive);
}

// Order matters: the server link stops first so no new files arrive, then the table timer, then
// the tasks, and last the archive worker, which still saves what it holds.
void FileCliShutdown()
{
    if (!s_fcapiStarted)
        return;
    FileSrvShutdown();
    if (s_dependsTimer) {
        // Waits for a running callback, so s_lock must not be held here: OnDependsTimer takes it.
        ExeTimerDelete(s_dependsTimer, EXE_TIMER_DELETE_WAIT);
        s_dependsTimer = nullptr;
    }
    {
        CCritSectLock lock(&s_lock);
        UnlinkAllSent();
        while (s_tasks.Count())
            FreeTask(s_tasks.Count() - 1);
    }
    // Called without s_lock, because it waits for the worker's timer, whose callback enters this
    // side through FileCliKick.
    FcArchiveShutdown();
    CCritSectLock lock(&s_lock);
    FcDepSortFree(s_sort);
    s_sort = nullptr;
    PropContextDestroy(s_background);
    s_background = nullptr;
    s_archive = nullptr;
    s_programFileId = s_dependsFileId = s_helloThird = 0;
    s_cliFlags = 0;
    s_sentCount = 0;
    FcDepFree();
    s_fcapiStarted = false;
}

// Queues a task and returns its sequence. If everything is already present, the context is
// signalled before this call returns.
uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, uint32_t flags)
{
    ASSERT(baseIds || !count);
    CCritSectLock lock(&s_lock);
    s_cliFlags |= CLI_REQUESTED;
    if ((s_cliFlags & CLI_HELLO_KNOWN) && !(s_cliFlags & CLI_DEPENDS_LOADING)) {
        s_cliFlags |= CLI_DEPENDS_LOADING;
        StartDependsLoad();
    }
    uint32_t taskFlags = 0;
    if (flags & FILECLI_FLAG_NO_DEPENDENCIES)
        taskFlags |= TASK_NO_DEPENDENCIES;
    if (flags & FILECLI_FLAG_NOTIFY)
        taskFlags |= TASK_NOTIFY;
    if (flags & FILECLI_FLAG_ALL_FILES)
        taskFlags |= TASK_ALL_FILES;
    // The two priority bits can hold 3, which is lowered to 2, the highest valid priority.
    uint32_t priority = flags & FILECLI_FLAG_PRIORITY_MASK;
    if (priority >= FILECLI_NUM_PRIORITY)
        priority = FILECLI_NUM_PRIORITY - 1;
    FileCliTask* task = CreateTask(priority, taskFlags);
    for (unsigned i = 0; i < count; ++i)
        if (baseIds[i])
            task->m_baseIds.Push(baseIds[i]);
    // Copied first: CompletionCheck may finish and free the task.
    const uint32_t sequence = task->m_sequence;
    Scheduler();
    CompletionCheck(0);
    return sequence;
}

// Needs the program's file id, so the server must have answered before; the dependency table is
// not needed.
uint32_t FileCliRequestProgram()
{
    CCritSectLock lock(&s_lock);
    ASSERT_MSG(s_programFileId, "s_programFileId");
    FileCliTask* task = CreateTask(2, TASK_SINGLE);
    task->m_single.Push({s_programFileId, BASE_ID_PROGRAM});
    const uint32_t sequence = task->m_sequence;
    Scheduler();
    CompletionCheck(0);
    return sequence;
}

// Drops the task without a signal. The server is told to stop only when no task of any context is
// left; otherwise files on order keep arriving.
void FileCliCancel(uint32_t sequence)
{
    CCritSectLock lock(&s_lock);
    FileCliTask* task = TaskFind(sequence);
    if (!task)
        return;
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        if (s_tasks[i] == task) {
            FreeTask(i);
            break;
        }
    if (!s_tasks.Count()) {
        // The marker records where the cancel falls in the sending order, so files ordered after
        // it are not taken for cancelled ones.
        FileCliReq* marker = MEM_NEW(FileCliReq);
        marker->SetValue(0);
        marker->m_refCount = 1;
        marker->m_baseId = marker->m_deltaId = marker->m_flags = 0;
        s_sent.LinkTail(marker);
        FileSrvSendCancel();
    }
    FcArchiveDemote();
    // Demotion lowered all archive records. Checking each request of the remaining expanded tasks
    // raises those still needed back to their tasks' priority.
    CompletionCheck(LIMIT_ALL);
}

// Sequence 0 asks about the tasks of all contexts. A sequence that is not found counts as
// complete, whether it finished or was cancelled.
EFileCliState FileCliGetState(uint32_t sequence)
{
    CCritSectLock lock(&s_lock);
    if (sequence ? !TaskFind(sequence) : !s_tasks.Count())
        return FILECLI_STATE_COMPLETE;
    return FileSrvGetState();
}

EFileCliState FileCliGetProgramFileId(uint32_t* fileId)
{
    CCritSectLock lock(&s_lock);
    *fileId = s_programFileId;
    return s_programFileId ? FILECLI_STATE_COMPLETE : FileSrvGetState();
}

EFileCliState FileCliGetProgress(FileCliProgress* progress)
{
    ASSERT(progress);
    CCritSectLock lock(&s_lock);
    FileSrvGetProgress(progress);
    progress->downloadIndex = s_downloadIndex;
    progress->skippedCount = s_skippedCount;
    progress->bloatIndex = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    // The totals can still grow while the program id is unknown or a task has no request list yet.
    bool pending = !s_programFileId;
    for (unsigned i = 0; i < s_tasks.Count() && !pending; ++i)
        pending = !s_tasks[i]->m_expanded;
    progress->countPending = pending ? 1 : 0;
    // An unanswered cancel marker also keeps the sent list from being empty, so completion waits
    // for its acknowledgement.
    if (s_programFileId && !s_tasks.Count() && s_sent.Empty())
        return FILECLI_STATE_COMPLETE;
    return FileSrvGetState();
}

unsigned FileCliGetError()
{
    CCritSectLock lock(&s_lock);
    return s_error;
}

void FileCliSetOptions(uint32_t options)
{
    CCritSectLock lock(&s_lock);
    FcArchiveSetOptions(options & FILECLI_OPTION_THRESHOLD_MASK, options & FILECLI_OPTION_DEFER);
    FileSrvSetClass(options & FILECLI_OPTION_CLASS ? 1 : 0);
}

// Must run on the client context: elsewhere a client record would come back as PROCESS_CLIENT,
// which the pass accepts only on the background list. s_pumping turns a nested call into a no-op.
unsigned FileCliPump()
{
    if (!s_fcapiStarted || s_pumping)
        return 0;
    s_pumping = true;
    const unsigned result = FcArchivePass(FC_THREAD_CLIENT, false);
    FileCliKick(result == FC_PASS_FINISHED);
    s_pumping = false;
    return result == FC_PASS_FINISHED ? 1 : 0;
}

unsigned FileCliGetPort()
{
    return FileSrvGetPort();
}

// A nonzero program id means connected; zero means the connection is lost. The ids of the first
// answer are kept until shutdown, even if a reconnect brings others.
void FileCliOnServerInfo(uint32_t programId, uint32_t dependsId, uint32_t third)
{
    CCritSectLock lock(&s_lock);
    if (programId) {
        if (!s_programFileId) {
            s_programFileId = programId;
            s_dependsFileId = dependsId;
            s_helloThird = third;
        }
        s_cliFlags |= CLI_CONNECTED | CLI_HELLO_KNOWN;
        if ((s_cliFlags & CLI_REQUESTED) && !(s_cliFlags & CLI_DEPENDS_LOADING)) {
            s_cliFlags |= CLI_DEPENDS_LOADING;
            StartDependsLoad();
        }
        Scheduler();
        CompletionCheck(0);
        return;
    }
    // Answers to earlier requests will not come any more. The sent list is emptied and the scan
    // restarted, so the next connection orders the missing files again.
    s_cliFlags &= ~CLI_CONNECTED;
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        s_tasks[i]->m_scanIndex = 0;
    UnlinkAllSent();
}

// Takes ownership of data: it is handed to the archive worker or freed. Returns 1 when the file
// was taken.
int FileCliOnFileReceived(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                          uint32_t compressedBytes, void* data)
{
    CCritSectLock lock(&s_lock);
    FileCliReq* req = fileId ? s_reqs.Find(THashKeyVal<uint32_t>(fileId)) : nullptr;
    if (!req || (req->m_flags & REQ_IN_HAND) || FcArchiveHasData(fileId)) {
        // Cancelled meanwhile, never asked for, or already in hand.
        MEM_FREE(data);
        return 0;
    }
    FcArchiveStore(fileId, req->m_deltaId, checksum, outputBytes, compressedBytes, data);
    // Set before UnlinkSent, which may drop the last reference; ReleaseReq would otherwise count
    // the file as downloaded a second time.
    req->m_flags |= REQ_IN_HAND;
    ++s_downloadIndex;
    if (req->m_reqLink.IsLinked())
        UnlinkSent(req);
    Scheduler();
    CompletionCheck(0);
    return 1;
}

// Clears the sent requests that the cancel covered, up to and including its marker. For A, B, C,
// marker, D, an acknowledgement naming B removes C and the marker; one naming no listed file
// removes A, B, C and the marker. D stays on order.
void FileCliOnCancelAck(uint32_t fileId)
{
    CCritSectLock lock(&s_lock);
    FileCliReq* found = nullptr;
    for (FileCliReq* req = s_sent.Head(); req && req->GetValue(); req = s_sent.Next(req))
        if (req->GetValue() == fileId) {
            found = req;
            break;
        }
    FileCliReq* from = found ? s_sent.Next(found) : s_sent.Head();
    while (from) {
        FileCliReq* next = s_sent.Next(from);
        const bool marker = !from->GetValue();
        UnlinkSent(from);
        if (marker)
            break;
        from = next;
    }
    // A task made after the cancel may have passed over a request because it was still linked; a
    // fresh scan sends it.
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        s_tasks[i]->m_scanIndex = 0;
    Scheduler();
}

// The archive worker calls this with its own lock released. It queues the file as a single task of
// priority 2 but sends nothing; the FileCliKick after the worker's pass does.
void FileCliOnFileFailed(uint32_t fileId, uint32_t baseId)
{
    CCritSectLock lock(&s_lock);
    if (!s_fcapiStarted)
        return;
    FileCliReq* req = s_reqs.Find(THashKeyVal<uint32_t>(fileId));
    if (req) {
        if (req->m_flags & REQ_DELTA_REFUSED)
            FileSrvDropCurrent();
        req->m_flags |= REQ_DELTA_REFUSED;
        req->m_flags &= ~REQ_IN_HAND;
    }
    FileCliTask* task = CreateTask(2, TASK_SINGLE);
    task->m_single.Push({fileId, baseId});
    for (unsigned i = 0; i < s_tasks.Count(); ++i)
        s_tasks[i]->m_scanIndex = 0;
}

// Called after an archive pass. Completion is worth checking only if a record was finished, as
// that is when a file can become present.
void FileCliKick(bool checkCompletion)
{
    CCritSectLock lock(&s_lock);
    Scheduler();
    if (checkCompletion)
        CompletionCheck(0);
}

// Gets the table straight from the worker's memory once it is written. Waiting tasks expand at the
// next Scheduler run.
void FileCliOnDependsStored(uint32_t fileId, uint32_t bytes, const void* data)
{
    CCritSectLock lock(&s_lock);
    if (fileId != s_dependsFileId || (s_cliFlags & CLI_DEPENDS_READY))
        return;
    LoadDependsData(bytes, data);
}
