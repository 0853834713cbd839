/*
 * Measures progress against a snapshot of the file client's counters, which DownloadTrackStart
 * takes and keeps in s_track beside the estimator and the speed samples. A DownloadTrack call
 * feeds the current counters through Estimate, which moves the bar forward and never back, and
 * Rate, which averages recent growth; DownloadTrackFormatStatus turns the result into texts.
 * DownloadTrackStart has to run first, because later differences are taken from its snapshot. The
 * connecting bar stands apart and needs the elapsed time alone.
 */
#include "game/download/dntrack.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlstr.h"
#include "game/const/consttxtemb.h"
#include "game/download/dnhooks.h"

namespace {

const uint32_t FLAG_HOLD = 0x1;
const uint32_t FLAG_LOADING_SCREEN = 0x2;

// Bytes a file counts for before any file was transferred.
const uint32_t DEFAULT_FILE_BYTES = 15360;
// Files transferred before the measured average stands alone (2^5).
const unsigned AVERAGE_SHIFT = 5;
// Bytes still expected while more files are to come.
const uint32_t PENDING_BYTES = 131072;
const uint32_t TICK_MS = 5000;
const unsigned SAMPLES = 8;

// Embedded texts of the status line.
const int DNTRACK_TEXT_CONNECTING = 14;
const int TEXT_DOWNLOADING_MB = 17;
const int TEXT_DOWNLOADING_KB = 18;
const int TEXT_DECOMPRESSING = 19;
const int TEXT_LOADING = 20;
const int TEXT_FAILED = 21;
const int TEXT_FILE_REMAINING = 22;
const int TEXT_FILES_REMAINING = 23;

struct Estimator
{
    uint32_t lastBloatIndex;
    uint32_t lastTime;
    // Files unpacked faster than one per 10 ms, summed over the calls; Estimate leaves them out of
    // the cap.
    uint32_t lag;
    // Bytes already spent on bar steps; what was received beyond this can still buy movement.
    uint32_t consumed;
    uint32_t position;
};

struct Sample
{
    // Running total since the start, not a difference; 0 marks an empty slot.
    uint32_t bytes;
    uint32_t time;
};

struct TrackState
{
    uint32_t flags;
    FileCliProgress base;
    Estimator est;
    uint32_t lastTick;
    Sample samples[SAMPLES];
    unsigned newest;
    unsigned next;
};

TrackState s_track;

uint32_t Estimate(const FileCliProgress& p, bool complete, uint32_t now)
{
    Estimator& e = s_track.est;
    const FileCliProgress& base = s_track.base;
    if ((s_track.flags & FLAG_HOLD) || p.countPending)
        return e.position;
    // No files counted yet means the list is still on its way, unless the
    // client says it has finished: only then is an empty set all done.
    if (!p.totalFileCount && !complete)
        return e.position;
    // Full is reached here alone: the loop below stops at 4095, so the last step waits for the
    // unpacking to catch up. Once full, the bar stays full until the next start.
    if (p.totalFileCount == p.bloatIndex)
        e.position = TRACK_POSITION_MAX;
    if (e.position == TRACK_POSITION_MAX)
        return e.position;

    const uint32_t transferred =
        (p.downloadIndex - base.downloadIndex) - (p.skippedCount - base.skippedCount);
    uint32_t avg = DEFAULT_FILE_BYTES;
    if (transferred)
        avg = (p.receivedBytes - base.receivedBytes - p.currentBytes) / transferred;
    // Early averages are blended with the default so that a few odd files cannot swing the bar: 8
    // files averaging 23552 bytes give (8 * 8192 + 491520) >> 5 = 17408. An average below the
    // default wraps in the subtraction, but the sum comes out right modulo 2^32.
    if (transferred < (1u << AVERAGE_SHIFT))
        avg = (transferred * (avg - DEFAULT_FILE_BYTES) + (DEFAULT_FILE_BYTES << AVERAGE_SHIFT)) >>
              AVERAGE_SHIFT;

    const uint32_t inTransfer =
        p.totalFileCount != p.downloadIndex && p.currentTotalBytes != 0 ? 1 : 0;
    if (p.downloadIndex + inTransfer > p.totalFileCount)
        return e.position; // counters not consistent yet: hold still

    // Eight files unpacked within 50 ms are 3 more than the 5 steps allow, so lag grows by 3.
    const uint32_t steps = (now - e.lastTime) / 10;
    const uint32_t added = p.bloatIndex - e.lastBloatIndex;
    if (steps < added)
        e.lag += added - steps;
    e.lastBloatIndex = p.bloatIndex;
    e.lastTime = now;

    // The bar may not run ahead of the unpacking: with 49 of 100 files done, no lag and a zero
    // base, the cap is (50 * 4096 + 50) / 100 = 2048.
    const uint32_t weight = p.totalFileCount - e.lag - base.bloatIndex;
    const uint32_t cap =
        weight ? ((p.bloatIndex - e.lag - base.bloatIndex + 1) * TRACK_POSITION_MAX + weight / 2) /
                     weight
               : TRACK_POSITION_MAX;

    // Also keeps the divisor in the loop from being zero.
    if (e.position == TRACK_POSITION_MAX - 1)
        return e.position;
    // A step costs the unspent and still expected bytes shared over the steps left to 4095,
    // rounded up. With 409500 such bytes at position 0 a step costs 100, so 1000 unspent bytes
    // move the bar by 10 if the cap allows.
    for (;;) {
        const uint32_t received = p.receivedBytes - base.receivedBytes;
        const uint32_t expected =
            received - e.consumed + (p.currentTotalBytes - p.currentBytes) +
            (p.totalFileCount - p.downloadIndex - inTransfer) * avg +
            (p.downloadIndex + inTransfer == p.totalFileCount ? 0 : PENDING_BYTES) +
            (TRACK_POSITION_MAX - 2) - e.position;
        const uint32_t step = expected / (TRACK_POSITION_MAX - 1 - e.position);
        if (received - e.consumed < step || e.position >= cap)
            break;
        ++e.position;
        e.consumed += step;
        if (e.position == TRACK_POSITION_MAX - 1)
            break;
    }
    return e.position;
}

uint32_t Rate(uint32_t bytes, uint32_t now)
{
    TrackState& t = s_track;
    if (bytes > t.samples[t.newest].bytes) {
        t.samples[t.next] = {bytes, now};
        t.newest = t.next;
        t.next = (t.next + 1) % SAMPLES;
    }
    // Pairs of consecutive samples, oldest first; an empty slot holds 0.
    uint64_t o = 0, f = 0;
    unsigned n = 0;
    for (unsigned k = 0; k + 1 < SAMPLES; ++k) {
        const Sample& older = t.samples[(t.next + k) % SAMPLES];
        const Sample& newer = t.samples[(t.next + k + 1) % SAMPLES];
        if (!older.bytes)
            continue;
        o += newer.time - older.time;
        f += newer.bytes - older.bytes;
        ++n;
    }
    if (!n)
        return 0;
    // A stall longer than twice the usual gap slows the figure down.
    const uint64_t usual = 2 * o / n;
    // Two samples 1000 ms and 20000 bytes apart give 20000 bytes per second; 3000 ms after the
    // newer one, the 1000 ms beyond twice the gap are added and the rate falls to 10000.
    const uint32_t since = now - t.samples[t.newest].time;
    if (since > usual)
        o += since - usual;
    return o ? uint32_t((f * 1000 + o / 2) / o) : 0;
}

} // namespace

void DownloadTrackStart(bool hold, bool loadingScreen)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    hooks.archiveSetOption(0);
    s_track = TrackState{};
    s_track.flags = (hold ? FLAG_HOLD : 0) | (loadingScreen ? FLAG_LOADING_SCREEN : 0);
    hooks.pump();
    hooks.getProgress(&s_track.base);
    const uint32_t now = ExeTimeGetMs();
    // Files unpacked before the start must not count as a burst in the first estimate.
    s_track.est.lastBloatIndex = s_track.base.bloatIndex;
    s_track.est.lastTime = now;
    s_track.lastTick = now;
    s_track.newest = SAMPLES - 1;
    s_track.next = 0;
}

void DownloadTrackStop()
{
    DownloadGetHooks().archiveSetOption(1);
    s_track.flags = 0;
}

void DownloadTrackReleaseHold()
{
    s_track.flags &= ~FLAG_HOLD;
}

bool ITrackIsLoadingScreenActive()
{
    return (s_track.flags & FLAG_LOADING_SCREEN) != 0;
}

void DownloadTrack(EFileCliState state, const FileCliProgress& progress, TrackOutput* out)
{
    const DownloadHooks& hooks = DownloadGetHooks();
    *out = TrackOutput{};
    const bool hold = (s_track.flags & FLAG_HOLD) != 0;
    if (!hooks.isEnabled()) {
        out->percent = hold ? 0 : 100;
        out->position = hold ? 0 : TRACK_POSITION_MAX;
        out->changeValue = out->percent;
        out->kind = TRACK_KIND_LOADING;
        out->filesRemaining = -1;
        return;
    }
    const uint32_t now = ExeTimeGetMs();
    if (now - s_track.lastTick > TICK_MS - 1) {
        hooks.archiveSetOption(0);
        s_track.lastTick = now;
    }
    out->position = Estimate(progress, state == FILECLI_STATE_COMPLETE, now);
    // Rounds down, so 4095 shows as 99 and 100 needs the full position.
    out->percent = (out->position * 100) >> 12;
    const uint32_t bytes = progress.receivedBytes - s_track.base.receivedBytes;
    const uint32_t rate = Rate(bytes, now);
    out->filesRemaining = -1;
    if (state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE) {
        if (progress.downloadIndex < progress.totalFileCount)
            out->kind = TRACK_KIND_DOWNLOADING;
        else if (progress.bloatIndex < progress.totalFileCount)
            out->kind = TRACK_KIND_DECOMPRESSING;
        else if (out->position == TRACK_POSITION_MAX)
            out->kind = TRACK_KIND_LOADING;
        else
            out->kind = TRACK_KIND_CONNECTING;
        out->bytes = bytes;
        out->rate = rate;
        // No count before the first files are counted (the client is still
        // asking for the program's own file).
        if (!hold && !progress.countPending &&
            (progress.totalFileCount || state == FILECLI_STATE_COMPLETE))
            out->filesRemaining = int(progress.totalFileCount - progress.bloatIndex);
    } else if (state == FILECLI_STATE_CONNECT_FAILURE) {
        out->kind = TRACK_KIND_FAILED;
    } else {
        out->kind = TRACK_KIND_CONNECTING;
    }
    // The mask keeps multiples of 2^25; at 819200 per position that is one change per 40.96
    // positions, so the bar's part moves once per percent.
    out->changeValue = uint32_t(out->kind) * 0x400000u + ((out->position * 819200u) & 0xFE000000u) +
                       out->bytes + out->rate + uint32_t(out->filesRemaining);
}

uint32_t DownloadTrackSpeedBytes(EFileCliState state, const FileCliProgress& progress)
{
    if (state != FILECLI_STATE_CONNECTED && state != FILECLI_STATE_COMPLETE)
        return 0;
    return progress.receivedBytes - s_track.base.receivedBytes;
}

void DownloadTrackFormatStatus(const TrackOutput& out, char status[TRACK_TEXT_CHARS],
                               char files[TRACK_TEXT_CHARS])
{
    const unsigned kbRate = (out.rate + 512) / 1024;
    switch (out.kind) {
        case TRACK_KIND_DOWNLOADING:
            // From 1024000 bytes on, 999 KB turns into 1.0 MB; 1500000 bytes give the parts 1 and
            // 4.
            if (out.bytes < 1024000)
                StrPrintfA(status, TRACK_TEXT_CHARS, ConstTxtEmbGet(TEXT_DOWNLOADING_KB),
                           out.bytes / 1024, kbRate);
            else
                StrPrintfA(status, TRACK_TEXT_CHARS, ConstTxtEmbGet(TEXT_DOWNLOADING_MB),
                           out.bytes / 1024000, out.bytes / 102400 % 10, kbRate);
            break;
        case TRACK_KIND_DECOMPRESSING:
            StrCopyA(status, ConstTxtEmbGet(TEXT_DECOMPRESSING), TRACK_TEXT_CHARS);
            break;
        case TRACK_KIND_LOADING:
            StrCopyA(status, ConstTxtEmbGet(TEXT_LOADING), TRACK_TEXT_CHARS);
            break;
        case TRACK_KIND_FAILED:
            StrCopyA(status, ConstTxtEmbGet(TEXT_FAILED), TRACK_TEXT_CHARS);
            break;
        default:
            StrCopyA(status, ConstTxtEmbGet(DNTRACK_TEXT_CONNECTING), TRACK_TEXT_CHARS);
            break;
    }
    if (out.filesRemaining < 0)
        files[0] = 0;
    else
        StrPrintfA(
            files, TRACK_TEXT_CHARS,
            ConstTxtEmbGet(out.filesRemaining == 1 ? TEXT_FILE_REMAINING : TEXT_FILES_REMAINING),
            unsigned(out.filesRemaining));
}

uint32_t DownloadTrackConnectingBar(uint32_t elapsedMs)
{
    uint64_t b = elapsedMs, c = 4000;
    uint32_t i = 0;
    if (b * 4096 < c)
        return 0;
    // Each step takes c / 4096 ms off the time and makes later steps dearer. That price is 0 until
    // c reaches 4096, which takes 32 steps, so 1 ms already gives 33. The comparison with b keeps
    // the unsigned time from wrapping below zero.
    do {
        b -= c / 4096 <= b ? c / 4096 : b;
        c += c / 1024;
        ++i;
    } while (b * 4096 / c != 0 && i != TRACK_POSITION_MAX);
    return i;
}
