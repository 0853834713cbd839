/*
 * Receives download manifests from the server, requests their files and records which missions
 * have current content. A manifest arrives as a phase start, data pieces and a completion, which
 * decodes the id lists and makes it the one in progress if its priority allows. Missions whose
 * announced version differs from the stored one are queued and requested one by one, each finished
 * update asking for the next; once the queue is empty the mission mask is sent instead. The mask
 * and versions are loaded from the archive on first use and written back when changed. State
 * belongs to the thread unless a locator supplies it.
 */
#include "game/mission/missioncontent.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/compositedata.h"
#include "game/const/constskill.h"
#include "game/download/dnapi.h"
#include "game/download/dntrack.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgconn.h"

#include <algorithm>
#include <cstring>

namespace {

// Messages sent.
const unsigned MISSION_MSG_MAP_CONTENT_DONE = 0x86;
const unsigned MISSION_MSG_MISSION_MASK = 0x90;
const unsigned MISSION_MSG_MANIFEST_REQUEST = 0x91;
const unsigned MISSION_MSG_TEXT_LANGUAGE = 0x92;
const unsigned MISSION_MSG_AUDIO_LANGUAGE = 0x93;

// The mission client's connected flag (player flags).
const uint32_t MISSION_CONTENT_CONNECTED = 0x02;
// Languages the server takes.
const uint32_t MISSION_CONTENT_LANGUAGE_MAX = 10;

// The stored record: chunk file type and chunk sizes.
const unsigned MISSION_VALUES_RIFF_TYPE = 4;
// Three 32-bit words: the low and high halves of the time, then the mission count.
const unsigned MISSION_VALUES_HEAD_BYTES = 12;

// How a manifest type is downloaded, and how it fares against one already in progress.
struct ManifestType
{
    uint32_t downloadFlags;
    unsigned priority; // larger is higher
    bool callback;
    // Passed inverted as the second argument when the completion callback is added.
    bool urgent;
};

// Indexed by the manifest type, so the row order is part of the protocol and there must be one row
// for each type.
const ManifestType s_manifestTypes[MANIFEST_TYPES] = {
    {0x03, 3, true, true},   // 0: the map being entered
    {0x11, 2, true, true},   // 1
    {0x01, 3, false, false}, // 2
    {0x09, 1, true, false},  // 3: a mission version update
};

MissionCliContent* (*s_contentLocator)();
MissionCliContentSendProc s_contentSendProc;

MissionCliContent* ContentOfThread()
{
    thread_local MissionCliContent content;
    return &content;
}

bool ContentIsConnected()
{
    return (MissionCliGetContext()->playerFlags & MISSION_CONTENT_CONNECTED) != 0;
}

// Loads the stored record on first use, so code that changes the values should come through here
// rather than take them from the content directly.
MissionCliMissionValues* ContentValues()
{
    MissionCliMissionValues* values = &MissionCliContentGet()->missionValues;
    if (!(values->flags & MISSION_VALUES_LOADED))
        MissionCliMissionValuesLoad(values);
    return values;
}

// Leaves the phase number alone; a caller that also wants further data refused sets it to
// MANIFEST_PHASE_NONE itself.
void ContentEmptyPhases(MissionCliDownload* download)
{
    download->phaseData[0].clear();
    download->phaseData[1].clear();
    download->overrun = false;
}

void ContentResetValues(MissionCliMissionValues* values)
{
    *values = MissionCliMissionValues();
}

// Only the bits go; the version values stay. A mission the server later announces with the same
// value is thus marked current again without a download. The time restarts, so the age limit is
// counted from here.
void ContentClearMask(MissionCliMissionValues* values)
{
    std::memset(values->mask, 0, sizeof(values->mask));
    values->time = TimeGet();
    values->flags |= MISSION_VALUES_DIRTY;
}

void ContentMarkCurrent(MissionCliMissionValues* values, uint32_t missionId, uint32_t value)
{
    if (missionId >= MISSIONS)
        return;
    // Mission 10 lies in byte 1 under bit 2, mask 0x04.
    uint8_t& byte = values->mask[missionId / 8];
    const uint8_t bit = uint8_t(1u << (missionId & 7));
    // Nothing changed, so the record is not marked dirty and the next save need not write the
    // file.
    if ((byte & bit) && values->values[missionId] == value)
        return;
    byte |= bit;
    values->values[missionId] = value;
    values->flags |= MISSION_VALUES_DIRTY;
}

// Ends the manifest in progress: its callback goes and its cancelable
// downloads stop.
void ContentStopManifest(MissionCliDownload* download);

// Runs when the requested files have arrived. It marks the mission current where the type calls
// for it, reports to the UI and the server, and frees the record for the next manifest. The type
// is copied first because the record is reset before the last step needs it.
void ContentOnDownloadComplete(unsigned)
{
    MissionCliDownload* download = &MissionCliContentGet()->download;
    const uint32_t type = download->type;
    const uint32_t map = MissionCliGetMap();
    // Types 1 and 2 never mark a mission, and type 0 does so only on a game map.
    if (type == 3 || (type == 0 && map == MISSION_MAP_GAME)) {
        MissionCliMissionValues* values = ContentValues();
        ContentMarkCurrent(values, download->missionId, download->value);
        MissionCliMissionValuesSave(values);
    }
    if (type == 0) {
        if (map == MISSION_MAP_GAME && !download->skillIcons.empty()) {
            struct
            {
                uint32_t count;
                const uint32_t* ids;
            } msg = {uint32_t(download->skillIcons.size()), download->skillIcons.data()};
            // The message points into skillIcons, so the list may be emptied only after the
            // broadcast.
            CharCliBroadcast(MISSION_UI_MSG_SKILL_ICONS, &msg, sizeof(msg));
            download->skillIcons.clear();
        }
        MissionCliContentSend({MISSION_MSG_MAP_CONTENT_DONE});
    }
    // MANIFEST_TYPES stands for no manifest in progress. It is set before the next one is
    // requested, so that one meets a free record.
    download->type = MANIFEST_TYPES;
    download->missionId = MISSIONS;
    download->value = 0;
    if (type == 3)
        MissionCliRequestNextManifest();
}

void ContentStopManifest(MissionCliDownload* download)
{
    // The callback goes first, so that stopping is not taken for a finished download; the mission
    // of the stopped manifest is not marked current.
    DownloadRemoveCallback(ContentOnDownloadComplete);
    DownloadCancelAll();
    download->type = MANIFEST_TYPES;
    download->missionId = MISSIONS;
    download->value = 0;
}

// Shared by the text and the audio language. Values above 10 are ignored altogether; without a
// connection nothing is sent, but the mask is still cleared and saved, as content in another
// language no longer counts as current.
void ContentSetLanguage(unsigned messageId, uint32_t language)
{
    if (language > MISSION_CONTENT_LANGUAGE_MAX)
        return;
    if (ContentIsConnected())
        MissionCliContentSend({messageId, language});
    MissionCliMissionValues* values = ContentValues();
    ContentClearMask(values);
    MissionCliMissionValuesSave(values);
}

} // namespace

void MissionCliContentSetLocator(MissionCliContent* (*locator)())
{
    s_contentLocator = locator;
}

MissionCliContent* MissionCliContentGet()
{
    return s_contentLocator ? s_contentLocator() : ContentOfThread();
}

// The first argument is the message id. The list's array lives only until the end of the caller's
// expression, so a send procedure must not keep the pointer. With neither a procedure nor a game
// connection the message is dropped.
void MissionCliContentSend(std::initializer_list<uintptr_t> args)
{
    if (s_contentSendProc) {
        s_contentSendProc(args.begin(), unsigned(args.size()));
        return;
    }
    if (MsgConn* conn = GcApiGetGameConnection())
        MsgConnSendArgs(conn, args.begin(), unsigned(args.size()));
}

void MissionCliContentSetSendProc(MissionCliContentSendProc proc)
{
    s_contentSendProc = proc;
}

void MissionCliOnManifestPhase(uint32_t phase)
{
    MissionCliDownload* download = &MissionCliContentGet()->download;
    if (phase > 1) {
        LOG_AT(2, "Manifest phase %u dropped", phase);
        return;
    }
    // Starting a phase again discards what it had gathered; the other phase and the overrun mark
    // are untouched.
    download->phaseData[phase].clear();
    download->phase = phase;
}

void MissionCliOnManifestData(unsigned bytes, const void* data)
{
    MissionCliDownload* download = &MissionCliContentGet()->download;
    if (download->phase == MANIFEST_PHASE_NONE) {
        LOG_AT(2, "Manifest data outside a phase dropped");
        return;
    }
    std::vector<uint8_t>& phaseData = download->phaseData[download->phase];
    // The limit holds for each phase separately, but one overrun makes the whole manifest refuse
    // data until its completion or a stop clears the mark.
    if (download->overrun || phaseData.size() + bytes > MANIFEST_PHASE_MAX_BYTES) {
        if (!download->overrun)
            LOG_AT(2, "Manifest phase %u passes %u bytes: the manifest is dropped", download->phase,
                   MANIFEST_PHASE_MAX_BYTES);
        download->overrun = true;
        phaseData.clear();
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    phaseData.insert(phaseData.end(), p, p + bytes);
}

// Decides whether the gathered manifest is used. It passes the range checks, the loading screen
// check, the contest with the one in progress and the decoding of both lists; failing at any step
// empties the phases and requests nothing.
void MissionCliOnManifestComplete(uint32_t type, uint32_t missionId, uint32_t value)
{
    MissionCliDownload* download = &MissionCliContentGet()->download;
    const uint32_t map = MissionCliGetMap();
    if (map == MISSION_MAPS || type >= MANIFEST_TYPES || missionId >= MISSIONS ||
        download->overrun) {
        LOG_AT(2, "Manifest of type %u for mission %u dropped (map kind %u%s)", type, missionId,
               map, download->overrun ? ", too long" : "");
        ContentEmptyPhases(download);
        download->phase = MANIFEST_PHASE_NONE;
        return;
    }
    const ManifestType& info = s_manifestTypes[type];
    // Such a manifest is dropped, not kept until the loading screen ends.
    if ((info.downloadFlags & DOWNLOAD_FLAG_LOW_PRIORITY) && ITrackIsLoadingScreenActive()) {
        ContentEmptyPhases(download);
        return;
    }
    if (download->type != MANIFEST_TYPES) {
        const unsigned running = s_manifestTypes[download->type].priority;
        // Type 0 (priority 3) stops a running type 3 (priority 1), while type 1 (priority 2)
        // arriving during type 0 is dropped.
        if (info.priority > running) {
            ContentStopManifest(download);
        } else if (info.priority < running) {
            ContentEmptyPhases(download);
            return;
        }
        // Equal priority: this manifest takes over the running record; the
        // downloads already asked for go on.
    }

    std::vector<uint32_t> files, composites;
    // Phase 1 carries plain file ids, phase 0 composite ids that still have to be turned into
    // files.
    if (!MissionCliDecodeIdList(download->phaseData[1].data(), download->phaseData[1].size(),
                                &files) ||
        !MissionCliDecodeIdList(download->phaseData[0].data(), download->phaseData[0].size(),
                                &composites)) {
        LOG_AT(2, "Manifest of type %u for mission %u has a broken id list: dropped", type,
               missionId);
        ContentEmptyPhases(download);
        download->phase = MANIFEST_PHASE_NONE;
        return;
    }
    if (type == 0 && map == MISSION_MAP_OUTPOST)
        CompositeEnumAllFiles(&files);
    CompositeEnumFiles(unsigned(composites.size()), composites.data(), &files);

    // Notes which requested files are skill images, for the broadcast at completion. The set is
    // empty until MissionCliBuildSkillFileIds has run, and then nothing is noted.
    if (type != 2 && map == MISSION_MAP_GAME) {
        const std::unordered_set<uint32_t>& skillFiles = MissionCliContentGet()->skillFileIds;
        for (uint32_t file : files)
            if (skillFiles.count(file))
                download->skillIcons.push_back(file);
    }
    // The record is filled before the request and the callback, because the completion handler
    // reads type, mission and value from it.
    download->value = value;
    download->missionId = missionId;
    download->phase = MANIFEST_PHASE_NONE;
    download->type = type;
    DownloadRequest(unsigned(files.size()), files.data(), info.downloadFlags);
    ContentEmptyPhases(download);
    // Type 2 alone registers no callback, so its end is not reported here.
    if (info.callback)
        DownloadAddCallback(ContentOnDownloadComplete, !info.urgent);
}

// Each item is a mission id and its version. With 5 stored, an announced 5 marks the mission
// current at once, while a 6 queues it for a manifest request.
void MissionCliOnMissionVersions(unsigned count, const uint32_t (*items)[2])
{
    MissionCliContent* content = MissionCliContentGet();
    MissionCliMissionValues* values = ContentValues();
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t missionId = items[i][0];
        const uint32_t value = items[i][1];
        if (missionId >= MISSIONS) {
            LOG_AT(2, "Content version of mission %u dropped", missionId);
            continue;
        }
        if (value == values->values[missionId]) {
            ContentMarkCurrent(values, missionId, value);
            continue;
        }
        std::deque<uint32_t>& pending = content->download.pending;
        // A mission already waiting is not queued twice when the server repeats its versions.
        if (std::find(pending.begin(), pending.end(), missionId) == pending.end())
            pending.push_back(missionId);
    }
    MissionCliMissionValuesSave(values);
    // Also needed when nothing was queued: the call then sends the mask.
    MissionCliRequestNextManifest();
}

void MissionCliRequestNextManifest()
{
    MissionCliContent* content = MissionCliContentGet();
    MissionCliMissionValues* values = ContentValues();
    std::deque<uint32_t>& pending = content->download.pending;
    if (!pending.empty()) {
        const uint32_t missionId = pending.front();
        // Taken off before sending; the following mission waits until a type 3 download completes
        // and calls this again.
        pending.pop_front();
        MissionCliContentSend({MISSION_MSG_MANIFEST_REQUEST, missionId});
        return;
    }
    // The mask travels as a byte count and a pointer.
    MissionCliContentSend({MISSION_MSG_MISSION_MASK, MISSION_MASK_BYTES, uintptr_t(values->mask)});
}

void MissionCliStopDownload()
{
    MissionCliContent* content = MissionCliContentGet();
    MissionCliDownload* download = &content->download;
    if (download->type != MANIFEST_TYPES)
        ContentStopManifest(download);
    ContentEmptyPhases(download);
    download->phase = MANIFEST_PHASE_NONE;
    download->pending.clear();
    download->skillIcons.clear();
    // Saved before the reset discards the values. They are taken directly, not through
    // ContentValues, so a record that was never loaded is not read just for this; the save skips
    // it.
    MissionCliMissionValuesSave(&content->missionValues);
    ContentResetValues(&content->missionValues);
}

void MissionCliBuildSkillFileIds()
{
    std::unordered_set<uint32_t>& ids = MissionCliContentGet()->skillFileIds;
    // Built once; later calls keep the existing set.
    if (!ids.empty())
        return;
    ids.reserve(SKILLS);
    for (unsigned skill = 0; skill < SKILLS; ++skill) {
        const ConstSkill* row = ConstSkillGet(skill);
        // An id of 0 means no image and must stay out of the set.
        if (row->icon)
            ids.insert(row->icon);
        if (row->image2)
            ids.insert(row->image2);
    }
}

void MissionCliSetLanguage(uint32_t language)
{
    ContentSetLanguage(MISSION_MSG_TEXT_LANGUAGE, language);
}

void MissionCliSetAudioLanguage(uint32_t language)
{
    ContentSetLanguage(MISSION_MSG_AUDIO_LANGUAGE, language);
}

// Reads the record into fresh values. A missing archive, file or valid record is no error: the
// values then stay at their defaults and still count as loaded.
void MissionCliMissionValuesLoad(MissionCliMissionValues* values)
{
    ContentResetValues(values);
    uint32_t bytes = 0;
    void* data = nullptr;
    unsigned error = 0;
    HFile file = FileHasDefaultArchive()
                     ? FileOpenById(MISSION_VALUES_FILE_ID, FILE_OPEN_READ, &error)
                     : HFile();
    if (file)
        data = FileReadAll(file, &bytes);
    // When nothing was read, bytes is still 0 and the data pointer is not looked at.
    HRiff riff = bytes && RiffGetType(bytes, data) == MISSION_VALUES_RIFF_TYPE
                     ? RiffOpen(0, bytes, data)
                     : HRiff();
    if (riff) {
        unsigned headBytes = 0, maskBytes = 0, valueBytes = 0;
        const uint8_t* head = static_cast<const uint8_t*>(RiffChunkLock(riff, 0, &headBytes));
        const void* mask = RiffChunkLock(riff, 1, &maskBytes);
        const void* stored = RiffChunkLock(riff, 2, &valueBytes);
        // Stays zero when the head chunk is absent or of the wrong size, so the mission count test
        // below rejects the record.
        uint32_t words[3] = {};
        if (head && headBytes == MISSION_VALUES_HEAD_BYTES)
            std::memcpy(words, head, sizeof(words));
        if (words[2] == MISSIONS && maskBytes == MISSION_MASK_BYTES &&
            valueBytes == sizeof(values->values)) {
            values->time = uint64_t(words[0]) | (uint64_t(words[1]) << 32);
            std::memcpy(values->mask, mask, MISSION_MASK_BYTES);
            std::memcpy(values->values, stored, sizeof(values->values));
            const uint64_t now = TimeGet();
            // The first test turns away a time in the future and keeps the unsigned subtraction
            // from wrapping. A record that is too old loses its mask but keeps its versions.
            if (values->time <= now && now - values->time <= MISSION_VALUES_MAX_AGE)
                values->flags &= ~MISSION_VALUES_DIRTY;
            else
                ContentClearMask(values);
        } else {
            LOG_AT(2, "The stored mission content versions are not ours: started afresh");
        }
        // The position in this array is the chunk number to unlock, so the order must follow the
        // locks above.
        const void* locked[] = {head, mask, stored};
        for (uint32_t chunk = 0; chunk < arrsize(locked); ++chunk)
            if (locked[chunk])
                RiffChunkUnlock(riff, chunk);
        HandleClose(riff);
    }
    // The riff was opened over this data, so it is closed before the data is released.
    if (file) {
        FileRelease(file, data);
        HandleClose(file);
    }
    // Set even after a failed read, or each later use would try the file again.
    values->flags |= MISSION_VALUES_LOADED;
}

void MissionCliMissionValuesSave(MissionCliMissionValues* values)
{
    // Writes only values that were both loaded and changed; defaults that were never loaded must
    // not replace the stored record.
    if ((values->flags & (MISSION_VALUES_LOADED | MISSION_VALUES_DIRTY)) !=
        (MISSION_VALUES_LOADED | MISSION_VALUES_DIRTY))
        return;
    // Cleared before the file is opened, so if that fails the change stays in memory and the next
    // attempt waits for another change.
    values->flags &= ~MISSION_VALUES_DIRTY;
    if (!FileHasDefaultArchive())
        return;
    unsigned error = 0;
    HFile file = FileOpenById(MISSION_VALUES_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    HRiff riff = RiffCreate(MISSION_VALUES_RIFF_TYPE);
    const uint32_t head[3] = {uint32_t(values->time), uint32_t(values->time >> 32), MISSIONS};
    const std::pair<const void*, unsigned> chunks[] = {{head, sizeof(head)},
                                                       {values->mask, MISSION_MASK_BYTES},
                                                       {values->values, sizeof(values->values)}};
    // The array position becomes the chunk id. The loader locks 0, 1 and 2 as head, mask and
    // versions, so reordering the array changes the file format.
    for (uint32_t id = 0; id < arrsize(chunks); ++id) {
        RiffChunkBeginWrite(riff, id)->Append(static_cast<const uint8_t*>(chunks[id].first),
                                              chunks[id].second);
        RiffChunkEndWrite(riff, id);
    }
    TArray<uint8_t> image;
    RiffSerialize(riff, &image);
    HandleClose(riff);
    FileWrite(file, image.Ptr(), image.Count());
    HandleClose(file);
}

// Tests the values as given without loading them. The range check comes first because it guards
// the mask index; mission 10 reads byte 1 shifted right by 2.
bool MissionCliMissionIsCurrent(const MissionCliMissionValues* values, uint32_t missionId)
{
    return missionId < MISSIONS && (values->mask[missionId / 8] >> (missionId & 7)) & 1;
}
