// Mission content versions and manifests: the compact id lists, the stored
// record in a real archive with its 24-hour limit, the exchange of versions,
// manifest requests and the mask, manifest priorities over the real
// downloader (with a recording file client), and the language change.
#include "game/mission/missioncontent.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "game/char/cli/charcliapi.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncli.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/content/contentidlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A compact list written by the realm's writer.
std::vector<uint8_t> ContentTestList(const std::vector<uint32_t>& ids)
{
    // The writer hands back a std::string used as a byte buffer. It is copied into a uint8_t
    // vector because the decoder and the manifest calls take unsigned bytes.
    const std::string bytes = ContentIdListWrite(ids);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Copy of the time last put into the context clock, so that a test can compare stored times with
// it and step on from it.
uint64_t s_contentNow;
// The argument words of each message, id first. A pointer among them may be stale once the send
// procedure returns, so the mask bytes are copied separately below.
std::vector<std::vector<uintptr_t>> s_contentSent;
std::vector<std::vector<uint8_t>> s_contentMasks; // of each 0x90, in order
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_contentUi;

struct ContentIssued
{
    std::vector<uint32_t> ids;
    uint32_t flags;
};
// A download's sequence number is its position in this list plus one, as the first operation below
// returns the size after adding. The first download is therefore 1, the number the cancel list is
// checked against.
std::vector<ContentIssued> s_contentIssued;
std::vector<uint32_t> s_contentCancelled;
// What the recording file client reports when the downloader asks for progress. Tests move
// downloads forward by changing this pair, as no real transfer runs.
FileCliProgress s_contentProgress;
EFileCliState s_contentProgressState = FILECLI_STATE_CONNECTED;

const DownloadFileCliOps s_contentOps = {
    [](const uint32_t* ids, unsigned count, uint32_t flags) -> uint32_t {
        s_contentIssued.push_back({std::vector<uint32_t>(ids, ids + count), flags});
        return uint32_t(s_contentIssued.size());
    },
    [](uint32_t sequence) { s_contentCancelled.push_back(sequence); },
    [](uint32_t) { return FILECLI_STATE_CONNECTED; },
    [](FileCliProgress* progress) {
        *progress = s_contentProgress;
        return s_contentProgressState;
    },
    []() -> unsigned { return 0; },
    [](uint32_t) {},
};

// Points at the running test's m_content, because the locator lambda captures nothing and can
// reach only static data.
MissionCliContent* s_content;

// The context clock's system time.
void ContentSetNow(uint64_t now)
{
    s_contentNow = now;
    // The slot's pointer is used unchecked, so a time context must exist already. SetUp calls this
    // only after the base fixture's own SetUp.
    static_cast<TimeContext*>(PropContextGetSlot(PROP_SLOT_TIME))->realTime = now;
}

// Files downloaded of two.
void SetProgress(uint32_t done)
{
    // Clears the whole record first, so that no field from an earlier test leaks into the reported
    // progress.
    s_contentProgress = {};
    s_contentProgress.downloadIndex = done;
    s_contentProgress.totalFileCount = 2;
}

// Runs the mission content code against a test archive, with the server, the UI and the file
// client replaced by recorders. The recorders are statics that outlive a test, so SetUp empties
// them, while m_content is new for each test. Manifest plays the server's part, Finish completes
// the downloads, and Sent collects the replies.
class MissionContentTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        CMdlArchiveTest::SetUp();
        s_contentSent.clear();
        s_contentMasks.clear();
        s_contentUi.clear();
        s_contentIssued.clear();
        s_contentCancelled.clear();
        // One file of two with the state still connected keeps every new download running until a
        // test calls Finish.
        SetProgress(1);
        s_contentProgressState = FILECLI_STATE_CONNECTED;

        // A fixed start makes ages exact, and it is large enough to step back below it without
        // unsigned wrap.
        ContentSetNow(133000000000000000ull);

        s_content = &m_content;
        MissionCliContentSetLocator([] { return s_content; });
        MissionCliContentSetSendProc([](const uintptr_t* args, unsigned count) {
            s_contentSent.emplace_back(args, args + count);
            // For 0x90, word 1 is the mask's length in bytes and word 2 its address. The bytes are
            // copied during the call, since the mask can change or go away afterwards.
            if (args[0] == 0x90) {
                const uint8_t* mask = reinterpret_cast<const uint8_t*>(args[2]);
                s_contentMasks.emplace_back(mask, mask + args[1]);
            }
        });
        CharCliSetUiObserver([](uint32_t msgId, const void* data, unsigned) {
            if (msgId != MISSION_UI_MSG_SKILL_ICONS)
                return;
            // Mirrors the layout of the message's payload: a count followed by a pointer to the
            // ids. The ids are copied at once, so the record does not depend on the sender's
            // memory.
            struct Icons
            {
                uint32_t count;
                const uint32_t* ids;
            } icons;
            std::memcpy(&icons, data, sizeof(icons));
            s_contentUi.push_back(
                {msgId, std::vector<uint32_t>(icons.ids, icons.ids + icons.count)});
        });
        DownloadSetFileCliOps(&s_contentOps);
        DownloadEnable(true);
        DownloadSetMode(0);
        SetMap(MISSION_MAP_GAME);
    }
    void TearDown() override
    {
        // Cancelling and finishing come first, while the recording client, the locator and the
        // send procedure are still installed for whatever these calls trigger. The locator must be
        // removed before the fixture goes, because s_content points into it.
        DownloadCancelAll();
        Finish();
        DownloadSetFileCliOps(nullptr);
        MissionCliContentSetLocator(nullptr);
        MissionCliContentSetSendProc(nullptr);
        CharCliSetUiObserver(nullptr);
        CMdlArchiveTest::TearDown();
    }

    static void SetMap(uint32_t map) { MissionCliGetContext()->map = map; }
    // Every file of the downloads asked for so far arrived.
    static void Finish()
    {
        // Completion is seen by polling: the loading-progress call makes the downloader read two
        // files of two and the complete state. Afterwards the half-done values return, so that the
        // next manifest starts out as a running download.
        SetProgress(2);
        s_contentProgressState = FILECLI_STATE_COMPLETE;
        TrackOutput out = {};
        DownloadGetLoadingProgress(&out);
        SetProgress(1);
        s_contentProgressState = FILECLI_STATE_CONNECTED;
    }
    static void Manifest(uint32_t type, uint32_t missionId, uint32_t value,
                         const std::vector<uint32_t>& files,
                         const std::vector<uint32_t>& composites = {})
    {
        // Phase 0 carries the composites and phase 1 the files. Composites default to an empty
        // list, which is still sent as a valid list with count zero.
        const std::vector<uint8_t> lists[2] = {ContentTestList(composites), ContentTestList(files)};
        for (uint32_t phase = 0; phase < 2; ++phase) {
            MissionCliOnManifestPhase(phase);
            MissionCliOnManifestData(unsigned(lists[phase].size()), lists[phase].data());
        }
        MissionCliOnManifestComplete(type, missionId, value);
    }
    // The messages sent since the last look, by id and first field.
    static std::vector<std::pair<uintptr_t, uintptr_t>> Sent()
    {
        // Reading also empties the record, so each check sees only what was sent after the
        // previous one. A message without fields shows 0 as its first field, so {0x86, 0} does not
        // tell the two apart.
        std::vector<std::pair<uintptr_t, uintptr_t>> sent;
        for (const auto& args : s_contentSent)
            sent.push_back({args[0], args.size() > 1 ? args[1] : 0});
        s_contentSent.clear();
        return sent;
    }

    MissionCliContent m_content;
};

using SentList = std::vector<std::pair<uintptr_t, uintptr_t>>;

} // namespace

// The list is a 16-bit count, a 32-bit first id, then steps. A step byte b below 254 adds b + 1,
// 254 adds 255 plus a 16-bit value, and 255 adds a 32-bit value as it stands. In the first case 10
// goes to 11 by byte 0, to 267 by 254 with value 1 (255 + 1), and to 272 by 255 with value 5. The
// second case says 3 but yields four ids: beyond zero or not, the bytes decide the length.
TEST(MissionIdList, DecodesStepsAndRefusesShortLists)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> ids;
    } cases[] = {
        {{4, 0, 10, 0, 0, 0, 0, 254, 1, 0, 255, 5, 0, 0, 0}, true, {10, 11, 267, 272}},
        {{3, 0, 10, 0, 0, 0, 0, 254, 1, 0, 255, 5, 0, 0, 0}, true, {10, 11, 267, 272}},
        {{0, 0}, true, {}},
        {{0, 0, 1, 2, 3}, true, {}}, // the count says empty
        {{}, false, {}},
        {{1}, false, {}},
        {{1, 0, 10, 0, 0}, false, {}},                  // the first id cut short
        {{2, 0, 10, 0, 0, 0, 254, 1}, false, {}},       // a 16-bit step cut short
        {{2, 0, 10, 0, 0, 0, 255, 1, 0, 0}, false, {}}, // a 32-bit step cut short
        {{0xff, 0xff, 1, 0, 0, 0, 0}, true, {1, 2}},    // a count far beyond the bytes
    };
    for (const auto& c : cases) {
        // The 99 already in the vector shows that decoding appends to it, and that a refused list
        // leaves it as it was, without the ids read before the cut.
        std::vector<uint32_t> ids = {99};
        EXPECT_EQ(MissionCliDecodeIdList(c.bytes.data(), c.bytes.size(), &ids), c.ok);
        std::vector<uint32_t> expected = {99};
        if (c.ok)
            expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected) << testing::PrintToString(c.bytes);
    }
    // Wrapping steps stay within 32 bits.
    const std::vector<uint32_t> wide = {0xfffffff0u, 5, 0x10000, 0x10100};
    // Going from 0xfffffff0 to 5 is a step of 21 modulo 2^32, so a list need not be in ascending
    // order.
    std::vector<uint32_t> ids;
    const std::vector<uint8_t> bytes = ContentTestList(wide);
    ASSERT_TRUE(MissionCliDecodeIdList(bytes.data(), bytes.size(), &ids));
    EXPECT_EQ(ids, wide);
}

TEST_F(MissionContentTest, TheStoredMaskLastsTwentyFourHours)
{
    MissionCliMissionValues values;
    values.flags = MISSION_VALUES_LOADED | MISSION_VALUES_DIRTY;
    values.time = s_contentNow;
    // One bit per mission, lowest bit first: mission 5 is bit 5 of byte 0. The mask says which
    // missions are current, while values holds their versions.
    values.mask[5 / 8] = 1 << 5;
    values.values[5] = 42;
    MissionCliMissionValuesSave(&values);
    EXPECT_FALSE(values.flags & MISSION_VALUES_DIRTY);

    const struct
    {
        uint64_t age;
        // The limit itself still counts as valid, and one unit more does not. Expiry clears only
        // the mask: version 42 stays, the start time becomes the current time, and the record
        // turns dirty because it now differs from the file.
        bool kept;
    } cases[] = {{0, true}, {MISSION_VALUES_MAX_AGE, true}, {MISSION_VALUES_MAX_AGE + 1, false}};
    const uint64_t written = s_contentNow;
    for (const auto& c : cases) {
        ContentSetNow(written + c.age);
        MissionCliMissionValues loaded;
        MissionCliMissionValuesLoad(&loaded);
        EXPECT_TRUE(loaded.flags & MISSION_VALUES_LOADED);
        EXPECT_EQ(MissionCliMissionIsCurrent(&loaded, 5), c.kept) << c.age;
        EXPECT_EQ((loaded.flags & MISSION_VALUES_DIRTY) == 0, c.kept) << c.age;
        EXPECT_EQ(loaded.values[5], 42u) << c.age;
        EXPECT_EQ(loaded.time, c.kept ? written : s_contentNow) << c.age;
    }
    // A record from the future (the clock ran backwards) is not trusted.
    ContentSetNow(written - 1);
    MissionCliMissionValues loaded;
    MissionCliMissionValuesLoad(&loaded);
    EXPECT_FALSE(MissionCliMissionIsCurrent(&loaded, 5));

    // A foreign file gives an empty record.
    unsigned error = 0;
    // The 12 bytes are four letters, the byte 4 and seven letters; the hex escape ends before "g",
    // which is no hex digit. The handle is closed before the load, so that the load finds the
    // finished file.
    HFile file = FileOpenById(MISSION_VALUES_FILE_ID, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "fflt\x04garbage", 12);
    HandleClose(file);
    MissionCliMissionValuesLoad(&loaded);
    // This record still held 42 from the load before, so a zero proves that a failed load resets
    // it instead of leaving old values.
    EXPECT_EQ(loaded.values[5], 0u);
    EXPECT_TRUE(loaded.flags & MISSION_VALUES_DIRTY);
}

TEST_F(MissionContentTest, OutOfDateMissionsAreFetchedBeforeTheMaskGoesOut)
{
    // Each pair is a mission id and its version. An empty record holds version 0 for every
    // mission, so both are current at once and the mask goes out without a request. Mission 800
    // lands in byte 100, bit 0.
    const uint32_t current[][2] = {{3, 0}, {800, 0}};
    MissionCliOnMissionVersions(2, current);
    EXPECT_EQ(Sent(), (SentList{{0x90, MISSION_MASK_BYTES}}));
    ASSERT_EQ(s_contentMasks.size(), 1u);
    EXPECT_EQ(s_contentMasks[0][0], 1 << 3);
    EXPECT_EQ(s_contentMasks[0][100], 1 << 0);

    // Mission 7 twice, out of date: asked for once; 900 is no mission.
    const uint32_t stale[][2] = {{7, 5}, {900, 1}, {7, 5}, {3, 0}};
    MissionCliOnMissionVersions(4, stale);
    EXPECT_EQ(Sent(), (SentList{{0x91, 7}}));
    Manifest(3, 7, 5, {0x5000, 0x5001});
    ASSERT_EQ(s_contentIssued.size(), 1u);
    EXPECT_EQ(s_contentIssued[0].ids, (std::vector<uint32_t>{0x5000, 0x5001}));
    // The mask is held back while the files are still loading; only the finished download marks
    // mission 7 and lets it go out.
    EXPECT_TRUE(Sent().empty());
    Finish();
    EXPECT_EQ(Sent(), (SentList{{0x90, MISSION_MASK_BYTES}}));
    EXPECT_EQ(s_contentMasks.back()[0], (1 << 3) | (1 << 7));
    // MANIFEST_TYPES, one past the last type, means that no manifest is being worked on.
    EXPECT_EQ(m_content.download.type, MANIFEST_TYPES);

    // The versions survive the disconnect in the archive. The mask of a
    // record that began empty has no start time: it starts now.
    MissionCliStopDownload();
    // Stopping unloads the record, and the next request for a manifest reads it back from the
    // archive. The version 5 therefore has to come from the file and not from memory.
    EXPECT_FALSE(m_content.missionValues.flags & MISSION_VALUES_LOADED);
    MissionCliRequestNextManifest();
    EXPECT_EQ(m_content.missionValues.values[7], 5u);
    EXPECT_EQ(m_content.missionValues.time, s_contentNow);
    EXPECT_EQ(s_contentMasks.back()[0], 0);
}

TEST_F(MissionContentTest, AHigherManifestStopsTheRunningOneAndALowerOneIsDropped)
{
    Manifest(3, 10, 1, {0x6000});
    ASSERT_EQ(s_contentIssued.size(), 1u);
    EXPECT_EQ(s_contentIssued[0].flags, 0u); // low priority
    // Type 1 (priority 2) over type 3 (priority 1): the download stops.
    Manifest(1, 11, 2, {0x6001});
    // Sequence 1 is the number the recording client gave to the type 3 download.
    EXPECT_EQ(s_contentCancelled, (std::vector<uint32_t>{1}));
    ASSERT_EQ(s_contentIssued.size(), 2u);
    EXPECT_EQ(s_contentIssued[1].flags, 2u); // high priority
    EXPECT_EQ(m_content.download.type, 1u);
    EXPECT_EQ(m_content.download.missionId, 11u);
    // Type 3 below it: dropped without a request.
    Manifest(3, 12, 3, {0x6002});
    EXPECT_EQ(s_contentIssued.size(), 2u);
    EXPECT_EQ(m_content.download.missionId, 11u);
    // Another type 1: takes the record over, the first one goes on.
    s_contentCancelled.clear();
    Manifest(1, 13, 4, {0x6003});
    EXPECT_TRUE(s_contentCancelled.empty());
    EXPECT_EQ(s_contentIssued.size(), 3u);
    EXPECT_EQ(m_content.download.missionId, 13u);
    // Completes both type 1 downloads together. The record then returns to its idle values, with
    // MISSIONS standing for no mission.
    Finish();
    EXPECT_EQ(m_content.download.type, MANIFEST_TYPES);
    EXPECT_EQ(m_content.download.missionId, MISSIONS);
    // Type 1 marks nothing and asks for nothing more.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MissionContentTest, MapContentAnnouncesSkillIconsOnlyInAGame)
{
    // Filled by hand so that the expected icons are known; a set that is not empty is not built
    // again.
    m_content.skillFileIds = {0x7001, 0x7003};
    SetMap(MISSION_MAP_OUTPOST);
    Manifest(0, 20, 9, {0x7000, 0x7001});
    Finish();
    EXPECT_EQ(Sent(), (SentList{{0x86, 0}}));
    EXPECT_TRUE(s_contentUi.empty());
    MissionCliRequestNextManifest();
    // Outside a game the finished map content is reported with 0x86, but the mission is not marked
    // current and no icons are announced, although 0x7001 is one.
    EXPECT_FALSE(MissionCliMissionIsCurrent(&m_content.missionValues, 20));
    // Discards what the request above sent, so that the next check sees only the second manifest's
    // messages.
    Sent();

    SetMap(MISSION_MAP_GAME);
    Manifest(0, 21, 9, {0x7001, 0x7002, 0x7003});
    Finish();
    EXPECT_EQ(Sent(), (SentList{{0x86, 0}}));
    ASSERT_EQ(s_contentUi.size(), 1u);
    // Only files that are both in the manifest and in the icon set are announced, so 0x7002 is
    // left out.
    EXPECT_EQ(s_contentUi[0].second, (std::vector<uint32_t>{0x7001, 0x7003}));
    EXPECT_TRUE(m_content.download.skillIcons.empty());
    EXPECT_TRUE(MissionCliMissionIsCurrent(&m_content.missionValues, 21));
    EXPECT_EQ(m_content.missionValues.values[21], 9u);
}

TEST_F(MissionContentTest, BrokenManifestsAreDropped)
{
    // Dropped means no download, an idle type and both phase buffers empty. The issued list is not
    // cleared between the cases, so each check also covers the cases before it.
    const auto dropped = [this](const char* name) {
        EXPECT_TRUE(s_contentIssued.empty()) << name;
        EXPECT_EQ(m_content.download.type, MANIFEST_TYPES) << name;
        EXPECT_TRUE(m_content.download.phaseData[0].empty()) << name;
        EXPECT_TRUE(m_content.download.phaseData[1].empty()) << name;
    };
    Manifest(4, 1, 1, {0x100});
    dropped("type 4");
    Manifest(1, MISSIONS, 1, {0x100});
    dropped("mission 877");
    // MISSION_MAPS is the value for having no map; a manifest of a valid type and mission is still
    // refused then.
    SetMap(MISSION_MAPS);
    Manifest(1, 1, 1, {0x100});
    dropped("no map");
    SetMap(MISSION_MAP_GAME);

    // A phase other than 0 and 1 and data outside a phase change nothing.
    MissionCliOnManifestPhase(2);
    EXPECT_EQ(m_content.download.phase, MANIFEST_PHASE_NONE);
    MissionCliOnManifestData(3, "abc");
    dropped("data outside a phase");

    // A list that runs past its bytes.
    MissionCliOnManifestPhase(1);
    // The count is 2 and the first id is 1, then 255 announces a 32-bit step of which only one
    // byte follows.
    const uint8_t cut[] = {2, 0, 1, 0, 0, 0, 255, 1};
    MissionCliOnManifestData(sizeof(cut), cut);
    MissionCliOnManifestComplete(1, 1, 1);
    dropped("cut list");

    // A phase beyond its cap drops the whole manifest.
    MissionCliOnManifestPhase(1);
    const std::vector<uint8_t> block(1024, 0);
    // The loop sends one block more than the whole blocks that fit in the cap, so the total
    // exceeds it whatever the cap's remainder. The overrun is remembered until the manifest
    // completes, which drops it and clears the flag for the next one.
    for (unsigned i = 0; i <= MANIFEST_PHASE_MAX_BYTES / 1024; ++i)
        MissionCliOnManifestData(1024, block.data());
    EXPECT_TRUE(m_content.download.overrun);
    MissionCliOnManifestComplete(1, 1, 1);
    dropped("too long");
    EXPECT_FALSE(m_content.download.overrun);
    // The next manifest goes through.
    Manifest(1, 1, 1, {0x100});
    EXPECT_EQ(s_contentIssued.size(), 1u);
}

TEST_F(MissionContentTest, ALanguageChangeClearsTheMask)
{
    const uint32_t current[][2] = {{3, 0}};
    MissionCliOnMissionVersions(1, current);
    Sent();
    ASSERT_TRUE(MissionCliMissionIsCurrent(&m_content.missionValues, 3));

    // The text language leaves the mask alone; only the audio language clears it. Without the
    // connected flag neither call sends a message.
    MissionCliSetLanguage(11);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(MissionCliMissionIsCurrent(&m_content.missionValues, 3));

    MissionCliSetAudioLanguage(2); // not connected: nothing sent, the mask goes
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(MissionCliMissionIsCurrent(&m_content.missionValues, 3));

    // With bit 0x02 set, the same two calls now report their languages, as 0x92 for text and 0x93
    // for audio.
    MissionCliGetContext()->playerFlags |= 0x02;
    MissionCliSetLanguage(8);
    MissionCliSetAudioLanguage(5);
    EXPECT_EQ(Sent(), (SentList{{0x92, 8}, {0x93, 5}}));
    // Saved: a fresh load sees the cleared mask.
    MissionCliMissionValues loaded;
    MissionCliMissionValuesLoad(&loaded);
    EXPECT_FALSE(MissionCliMissionIsCurrent(&loaded, 3));
    EXPECT_EQ(loaded.time, s_contentNow);
}

TEST_F(MissionContentTest, SkillIconSetIsBuiltOnce)
{
    MissionCliBuildSkillFileIds();
    const size_t built = m_content.skillFileIds.size();
    EXPECT_GT(built, 0u);
    // A marker id added by hand: a second build that started afresh would lose it, and the size
    // would fall back to the first count.
    m_content.skillFileIds.insert(0xabcdef);
    MissionCliBuildSkillFileIds();
    EXPECT_EQ(m_content.skillFileIds.size(), built + 1);
}
