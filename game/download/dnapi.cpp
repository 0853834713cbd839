// Download requests: flags to file-client requests, batches, the lists of
// cancelable requests, callbacks at the end of downloading, and the
// downloader's start-up and shut-down steps.
#include "game/download/dnapi.h"
#include "game/download/dnbloat.h"

#include "base/os/win32/install/ospatch.h"
#include "base/rtl/array.h"
#include "base/os/win32/osinstance.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlproduct.h"
#include "game/const/constmisc.h"
#include "game/const/consttxtemb.h"
#include "game/download/dnarchive.h"
#include "game/download/dnerror.h"
#include "game/download/dnhooks.h"
#include "game/download/dnsplash.h"

#include <algorithm>

namespace {

const int TEXT_ALREADY_RUNNING = 11;

// One kept request, owned by the list that holds it. It stores the ids and flags, not just the
// sequence, so that DownloadSuspend can submit the same request again.
struct DownloadRec
{
    TArray<uint32_t> baseIds{64};
    uint32_t flags = 0;
    uint32_t sequence = DOWNLOAD_NO_SEQUENCE;
};

const DownloadFileCliOps s_fileCliOps = {FileCliRequest,     FileCliCancel, FileCliGetState,
                                         FileCliGetProgress, FileCliPump,   FileCliSetOptions};
// Requests, cancels, state queries, pumping and options go through this pointer; FileCliStartup
// and FileCliShutdown are called directly and are not replaced with it.
const DownloadFileCliOps* s_ops = &s_fileCliOps;

bool s_disabled;
// Set by DownloadSubmit and cleared by Poll or DownloadShutdown, so it stays true after the last
// file until someone polls progress.
bool s_active;
bool s_suspended;
// 0 issues requests at once; any other mode gathers them in s_batch until DownloadFlush.
unsigned s_batchMode;
TArray<uint32_t> s_batch{64};
// The flags shared by every id in s_batch; DownloadRequest flushes before gathering ids with
// different flags.
uint32_t s_batchFlags;
TArray<DownloadRec*> s_cancelList;
TArray<DownloadRec*> s_extraList;
// Both callback arrays are kept sorted by address and free of duplicates by AddSorted.
TArray<DownloadCallback> s_downloadedCallbacks;
TArray<DownloadCallback> s_completeCallbacks;

// Only releases the records. Requests still running in the file client go on unless the caller
// cancels them first.
void FreeList(TArray<DownloadRec*>* list)
{
    for (unsigned i = 0; i < list->Count(); ++i)
        delete (*list)[i];
    list->Clear();
}

void FreeLists()
{
    FreeList(&s_cancelList);
    FreeList(&s_extraList);
}

// Keeps an issued request in its list.
void Keep(unsigned count, const uint32_t* baseIds, uint32_t flags, uint32_t sequence)
{
    TArray<DownloadRec*>* list = nullptr;
    // The extra flag wins when both cancelable flags are set, so a request is never in two lists.
    if (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA)
        list = &s_extraList;
    else if (flags & DOWNLOAD_FLAG_CANCELABLE)
        list = &s_cancelList;
    if (!list)
        return;
    DownloadRec* rec = new DownloadRec;
    rec->baseIds.Append(baseIds, count);
    rec->flags = flags;
    rec->sequence = sequence;
    list->Push(rec);
}

uint32_t Issue(unsigned count, const uint32_t* baseIds, uint32_t flags)
{
    const uint32_t sequence = DownloadSubmit(count, baseIds, flags);
    // Also keeps a request that DownloadSubmit held back while suspended. Its record has
    // DOWNLOAD_NO_SEQUENCE and is submitted on resume.
    Keep(count, baseIds, flags, sequence);
    if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        DownloadTrackReleaseHold();
    return sequence;
}

// Leaves the records in place; callers free the list afterwards. States below
// FILECLI_STATE_COMPLETE count as unfinished.
void CancelUnfinished(TArray<DownloadRec*>* list)
{
    for (unsigned i = 0; i < list->Count(); ++i) {
        DownloadRec* rec = (*list)[i];
        if (rec->sequence != DOWNLOAD_NO_SEQUENCE &&
            s_ops->getState(rec->sequence) < FILECLI_STATE_COMPLETE)
            s_ops->cancel(rec->sequence);
    }
}

void RequestManifest(unsigned manifest, uint32_t flags)
{
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(manifest, &count);
    DownloadRequest(count, ids, flags);
}

// Runs and removes the callbacks of an array, the last one first.
void RunCallbacks(TArray<DownloadCallback>* callbacks)
{
    while (unsigned count = callbacks->Count()) {
        const unsigned index = count - 1;
        DownloadCallback callback = (*callbacks)[index];
        // Removed before the call, so the callback may itself change the array; the count is read
        // afresh each round. Three callbacks receive 2, 1 and 0.
        callbacks->RemoveAt(index);
        callback(index);
    }
}

void AddSorted(TArray<DownloadCallback>* callbacks, DownloadCallback callback)
{
    unsigned at = 0;
    const uintptr_t key = reinterpret_cast<uintptr_t>(callback);
    while (at < callbacks->Count() && reinterpret_cast<uintptr_t>((*callbacks)[at]) < key)
        ++at;
    // In a sorted array an equal entry can only be at the insertion point, so this one comparison
    // is enough to ignore a repeated registration.
    if (at < callbacks->Count() && (*callbacks)[at] == callback)
        return;
    callbacks->Insert(at, callback);
}

// Stops at the first match because AddSorted admits no duplicates. An unknown callback is ignored.
void RemoveFrom(TArray<DownloadCallback>* callbacks, DownloadCallback callback)
{
    for (unsigned i = 0; i < callbacks->Count(); ++i) {
        if ((*callbacks)[i] == callback) {
            callbacks->RemoveAt(i);
            return;
        }
    }
}

// The polling of both progress getters.
void Poll(TrackOutput* out, uint32_t* speedBytes)
{
    // Gathered requests must reach the file client first, or the progress read below would not
    // count them.
    DownloadFlush();
    s_ops->pump();
    FileCliProgress progress = {};
    const EFileCliState state = s_ops->getProgress(&progress);
    if (out)
        DownloadTrack(state, progress, out);
    if (speedBytes)
        *speedBytes = DownloadTrackSpeedBytes(state, progress);
    // All files are through, for example 5 of 5. An idle client reporting 0 of 0 also passes, so
    // callbacks do not wait for a download that never started.
    if (progress.downloadIndex == progress.totalFileCount) {
        // Cleared before the callbacks run, so that a request made by one of them can set it
        // again.
        s_active = false;
        RunCallbacks(&s_downloadedCallbacks);
        // In any other state the complete callbacks and kept records stay for a later poll,
        // although the downloaded callbacks have already run.
        if (state == FILECLI_STATE_COMPLETE) {
            // While suspended, the records are the only memory of what to submit on resume.
            if (!s_suspended)
                FreeLists();
            RunCallbacks(&s_completeCallbacks);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

void DownloadSetFileCliOps(const DownloadFileCliOps* ops)
{
    s_ops = ops ? ops : &s_fileCliOps;
}

void DownloadInstallHooks()
{
    DownloadHooks hooks = {};
    hooks.isEnabled = DownloadIsEnabled;
    hooks.archiveSetOption = DownloadArchiveSetOption;
    hooks.seedFromDisc = DownloadSeedFromDisc;
    DownloadSetHooks(&hooks);
}

unsigned DownloadStartup()
{
    ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
    if (!OsPatchFinish()) {
        DownloadArchiveOpen(false);
        return 0;
    }
    unsigned timedOut = 0;
    // A zero result lets start-up continue. Otherwise another copy exists, and timedOut tells
    // whether the user must be shown a message or that copy's window was raised instead.
    if (!OsCheckSingleInstance(ProductGetName(), &timedOut))
        return DownloadArchiveOpen(true);
    if (timedOut) {
        LogMsg(2, "Another copy of the program holds the instance lock");
        DownloadShowError(ConstTxtEmbGet(TEXT_ALREADY_RUNNING));
    } else {
        LogMsg(1, "Another copy of the program runs: its window was raised");
    }
    DownloadArchiveOpen(false);
    return 0;
}

unsigned DownloadSetup(bool installMode, bool imageMode, bool repairOrUpdate, unsigned writerFlag,
                       unsigned hostOption)
{
    if (s_disabled)
        return 1;
    DownloadInstallExpander();
    FileCliStartup(DownloadArchiveGet(), hostOption);
    // Must follow FileCliStartup, since it hands requests gathered earlier to the file client.
    DownloadFlush();
    s_batchMode = 0;
    s_ops->setOptions(1);
    return DownloadUpdateDriver(installMode, imageMode, repairOrUpdate, writerFlag);
}

// The file client stops before the archive it was started with is released. The batch is then
// discarded, not flushed, because no client is left to take it.
void DownloadShutdown()
{
    DownloadCloseDialog();
    FileCliShutdown();
    DownloadArchiveRelease();
    FreeLists();
    s_batch.Clear();
    s_active = false;
}

// Disabling forgets the kept requests without canceling them. A gathered batch stays until
// DownloadFlush drops it.
void DownloadEnable(bool enable)
{
    s_disabled = !enable;
    if (s_disabled)
        FreeLists();
}

bool DownloadIsEnabled()
{
    return !s_disabled;
}

uint32_t DownloadRequest(unsigned count, const uint32_t* baseIds, uint32_t flags)
{
    if (!count || s_disabled) {
        // A request that downloads nothing must still release the hold its caller counts on.
        if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
            DownloadTrackReleaseHold();
        return DOWNLOAD_NO_SEQUENCE;
    }
    // Sends the older batch first when the flags differ or batching is off, which keeps request
    // order and one set of flags per batch.
    if (s_batch.Count() && (!s_batchMode || flags != s_batchFlags))
        DownloadFlush();
    if (s_batchMode) {
        s_batch.Append(baseIds, count);
        s_batchFlags = flags;
        return DOWNLOAD_NO_SEQUENCE;
    }
    return Issue(count, baseIds, flags);
}

// Translates download flags into file client flags and issues the request without keeping a
// record. Callers must filter out empty requests and the disabled state, as DownloadRequest and
// DownloadFlush do.
uint32_t DownloadSubmit(unsigned count, const uint32_t* baseIds, uint32_t flags)
{
    ASSERT_MSG(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERT_MSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                   (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)),
               "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
               "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERT_MSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive(),
               "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // Only cancelable requests are held back by a suspend; others are issued as usual.
    if (s_suspended && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return DOWNLOAD_NO_SEQUENCE;
    // Priority 2 is high, 1 normal and 0 low. High wins if both priority flags are set.
    uint32_t cliFlags = (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)  ? 2
                        : (flags & DOWNLOAD_FLAG_LOW_PRIORITY) ? 0
                                                               : 1;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        cliFlags |= FILECLI_FLAG_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL_FILES)
        cliFlags |= FILECLI_FLAG_ALL_FILES;
    const uint32_t sequence = s_ops->request(baseIds, count, cliFlags);
    s_active = true;
    return sequence;
}

void DownloadFlush()
{
    if (!s_batch.Count())
        return;
    // The ids move to a local array and s_batch is emptied before issuing, so the pointer passed
    // on stays valid and a nested flush finds nothing to send twice.
    TArray<uint32_t> batch{64};
    batch.Append(s_batch.Ptr(), s_batch.Count());
    s_batch.Clear();
    if (!s_disabled)
        Issue(batch.Count(), batch.Ptr(), s_batchFlags);
    else if (s_batchFlags & DOWNLOAD_FLAG_RELEASE_HOLD)
        DownloadTrackReleaseHold();
}

void DownloadCancelAll()
{
    // Turns a gathered cancelable batch into a kept record, so that it is canceled below with the
    // rest.
    DownloadFlush();
    for (TArray<DownloadRec*>* list : {&s_cancelList, &s_extraList}) {
        for (unsigned i = 0; i < list->Count(); ++i) {
            if ((*list)[i]->sequence != DOWNLOAD_NO_SEQUENCE)
                s_ops->cancel((*list)[i]->sequence);
        }
    }
    FreeLists();
}

void DownloadSetMode(unsigned mode)
{
    // Gathered requests go out under the old mode's options, before these change.
    DownloadFlush();
    switch (mode) {
        case 0:
        // Shares the options of mode 0 but still gathers batches, since s_batchMode becomes
        // nonzero.
        case 3:
            s_ops->setOptions(1);
            break;
        case 1:
        case 2:
            s_ops->setOptions(FILECLI_OPTION_DEFER | 2);
            break;
        case 4:
            s_ops->setOptions(FILECLI_OPTION_CLASS | FILECLI_OPTION_DEFER | 2);
            break;
            DEFAULT_FATAL(mode);
    }
    s_batchMode = mode;
}

// Replaces whatever the extra list held; the normal cancel list is untouched. Manifest 2 has low
// priority, which DownloadSubmit asserts against while a loading screen is active.
void DownloadPrefetchManifests()
{
    CancelUnfinished(&s_extraList);
    FreeList(&s_extraList);
    RequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    RequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestManifest()
{
    CancelUnfinished(&s_extraList);
    FreeList(&s_extraList);
    // With no flags the request is not kept, so later cancels and suspends do not affect it.
    RequestManifest(1, 0);
}

bool DownloadIsActive()
{
    return s_active;
}

void DownloadSuspend(bool suspend)
{
    // A repeated call must do nothing: a second resume would submit every kept request again.
    if (suspend == s_suspended)
        return;
    if (suspend) {
        for (TArray<DownloadRec*>* list : {&s_cancelList, &s_extraList}) {
            // Runs backward because removing entry i shifts the later ones, which have already
            // been visited.
            for (unsigned i = list->Count(); i-- > 0;) {
                DownloadRec* rec = (*list)[i];
                if (rec->sequence == DOWNLOAD_NO_SEQUENCE)
                    continue;
                if (s_ops->getState(rec->sequence) < FILECLI_STATE_COMPLETE) {
                    // The canceled record stays for the resume; finished requests are dropped
                    // instead, as they need no second download.
                    s_ops->cancel(rec->sequence);
                } else {
                    delete rec;
                    list->RemoveAt(i);
                }
            }
        }
        s_suspended = true;
        return;
    }
    // Must be cleared first, or DownloadSubmit would refuse these cancelable requests again.
    s_suspended = false;
    for (TArray<DownloadRec*>* list : {&s_cancelList, &s_extraList}) {
        for (unsigned i = 0; i < list->Count(); ++i) {
            DownloadRec* rec = (*list)[i];
            // Calls DownloadSubmit directly so the existing record gets the new sequence.
            // DownloadRequest could batch the ids or add a second record.
            rec->sequence = DownloadSubmit(rec->baseIds.Count(), rec->baseIds.Ptr(), rec->flags);
        }
    }
}

unsigned DownloadPump()
{
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    DownloadFlush();
    return s_ops->pump();
}

// Unlike DownloadPump, leaves a gathered batch waiting and has no context check.
unsigned DownloadStep()
{
    return s_ops->pump();
}

void DownloadAddCallback(DownloadCallback callback, bool complete)
{
    ASSERT(callback);
    // Gathered requests set s_active only once submitted; without the flush the callback could run
    // before they were downloaded.
    DownloadFlush();
    if (!s_active) {
        callback(0);
        return;
    }
    AddSorted(complete ? &s_completeCallbacks : &s_downloadedCallbacks, callback);
}

// The caller does not say which event it registered for, so both arrays are searched.
void DownloadRemoveCallback(DownloadCallback callback)
{
    DownloadFlush();
    RemoveFrom(&s_completeCallbacks, callback);
    RemoveFrom(&s_downloadedCallbacks, callback);
}

void DownloadTrackBegin(bool hold, bool loadingScreen)
{
    DownloadFlush();
    DownloadTrackStart(hold, loadingScreen);
}

void DownloadTrackEnd()
{
    DownloadTrackStop();
}

// Not a plain getter: Poll flushes, pumps the client and may run callbacks and free kept records.
void DownloadGetSpeedBytes(uint32_t* bytes)
{
    Poll(nullptr, bytes);
}

void DownloadGetLoadingProgress(TrackOutput* out)
{
    Poll(out, nullptr);
}

unsigned DownloadGetKeptCount(bool extra)
{
    return (extra ? s_extraList : s_cancelList).Count();
}

// Writes at most `max` entries, oldest request first. Requests held back by a suspend appear as
// DOWNLOAD_NO_SEQUENCE.
void DownloadGetKeptSequences(bool extra, uint32_t* sequences, unsigned max)
{
    const TArray<DownloadRec*>& list = extra ? s_extraList : s_cancelList;
    for (unsigned i = 0; i < list.Count() && i < max; ++i)
        sequences[i] = list[i]->sequence;
}
