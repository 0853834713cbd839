// The preference store against a real archive and a real event context with
// a replaced clock: records round trip and upgrade, clamp rules, the local
// profile, and the delayed writes of each location.
#include "game/pref/pref.h"
#include "game/pref/prefint.h"

#include "base/os/win32/exe/exeapi.h"
#include "base/os/win32/exe/exetime.h"
#include "base/rtl/bitstream.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtint.h"
#include "game/param/param.h"
#include "tests/base/os/win32/ostestdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

uint32_t s_fakeMs;
uint32_t FakeTimeGetMs()
{
    return s_fakeMs;
}

struct Upload
{
    unsigned location;
    uint32_t at;
    std::vector<uint8_t> record;
};
std::vector<Upload> s_uploads;

bool UploadAccount(unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_uploads.push_back({PREF_LOCATION_ACCT, s_fakeMs, std::vector<uint8_t>(p, p + bytes)});
    return true;
}
void UploadCharacter(unsigned bytes, const void* data)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_uploads.push_back({PREF_LOCATION_CHAR, s_fakeMs, std::vector<uint8_t>(p, p + bytes)});
}
const PrefUploadHooks s_testHooks = {UploadAccount, UploadCharacter};

void OnStart(const EventHdr*, const void*) {}

ExeApi FakeClockApi()
{
    ExeApi api = ExeApiGet();
    api.timeGetMs = FakeTimeGetMs;
    return api;
}

class PrefTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_uploads.clear();
        s_fakeMs = 1000000;
        ParamParseLine(u"");
        unsigned error = 0;
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        m_context =
            EventContextInit(EVENT_CONTEXT_INTERACTIVE, OnStart, 0, nullptr, nullptr, nullptr);
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        PrefResetForTest();
        PrefSetUploadHooks(&s_testHooks);
        PrefLoad();
    }
    void TearDown() override
    {
        PrefResetForTest();
        EventContextPostQuit();
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
    }
    // Moves the clock forward in steps of the context.
    void Advance(uint32_t ms)
    {
        while (ms) {
            const uint32_t step = ms < 50 ? ms : 50;
            s_fakeMs += step;
            ms -= step;
            EventContextStep(m_context, ExeTimeGetMs());
        }
    }
    std::vector<uint32_t> UploadTimes(unsigned location) const
    {
        std::vector<uint32_t> times;
        for (const Upload& u : s_uploads)
            if (u.location == location)
                times.push_back(u.at - m_start);
        return times;
    }

    CExeApiOverride m_clock{FakeClockApi()};
    CTestDir m_dir;
    HArchive m_archive = nullptr;
    EventContext* m_context = nullptr;
    uint32_t m_start = 0;
};

// The body of a record's section, or empty when absent.
std::vector<uint8_t> Section(const std::vector<uint8_t>& record, char letter)
{
    size_t at = 2;
    while (at + 3 <= record.size()) {
        const size_t length = record[at + 1] | (record[at + 2] << 8);
        if (record[at] == uint8_t(letter))
            return std::vector<uint8_t>(record.begin() + at + 3, record.begin() + at + 3 + length);
        at += 3 + length;
    }
    return {};
}

std::vector<uint8_t> Record(unsigned location)
{
    TArray<uint8_t> out;
    PrefWriteRecord(location, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The width code and value of a key in a values section (99 when absent).
unsigned ValueWidth(const std::vector<uint8_t>& v, unsigned wanted, uint32_t* value)
{
    if (v.empty())
        return 99;
    const unsigned n = v[0];
    BitReader bits;
    BitReaderInit(&bits, v.data() + 1 + n, unsigned(v.size() - 1 - n));
    for (unsigned key = 0; key < n * 8; ++key) {
        if (!((v[1 + key / 8] >> (key % 8)) & 1))
            continue;
        const unsigned width = BitReaderRead(&bits, 2);
        *value = BitReaderRead(&bits, 4u << width);
        if (key == wanted)
            return width;
    }
    return 99;
}

void Apply(unsigned location, const std::vector<uint8_t>& record)
{
    PrefReadRecord(location, unsigned(record.size()), record.data());
}

PrefWindow Window(uint32_t flags, float a, float b, float c, float d)
{
    return PrefWindow{flags, a, b, c, d};
}

} // namespace

TEST_F(PrefTest, AccountAndCharacterRecordsRoundTrip)
{
    PrefSetFlag(0, 1);  // account, key 72
    PrefSetFlag(18, 0); // account, default 1
    PrefSetFlag(11, 0); // character
    PrefSetString(PREF_STRING_SLOT_ORDER, u"Ann,Bob");
    PrefSetValue(PREF_VALUE_VOTE, 70000);
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    PrefSetWindow(5, Window(0x4 | 0x8, 100, 40, 300, 90));
    PrefSetWindow(60, Window(0x10 | 0x20, -30, 2000, -900, 1200));
    PrefSetWindow(93, Window(0x1, 12, 13, 14, 15)); // character window
    uint32_t keys[PREF_KEYS];
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        keys[i] = PrefGetKeys()[i];
    keys[7] = 60000;
    keys[116] = 3;
    PrefSetKeys(PREF_KEYS, keys);

    const std::vector<uint8_t> account = Record(PREF_LOCATION_ACCT);
    const std::vector<uint8_t> character = Record(PREF_LOCATION_CHAR);
    EXPECT_EQ(account[0] | (account[1] << 8), 8);
    EXPECT_EQ(character[0] | (character[1] << 8), 5);
    EXPECT_TRUE(Section(character, 'K').empty());

    PrefResetAccount();
    EXPECT_EQ(PrefGetFlag(0), 0);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 70000u); // no defaults routine resets it
    PrefSetValue(PREF_VALUE_VOTE, 1);
    EXPECT_EQ(PrefGetString(PREF_STRING_SLOT_ORDER), std::u16string(u""));
    EXPECT_NE(PrefGetKeys()[7], 60000u);

    Apply(PREF_LOCATION_ACCT, account);
    Apply(PREF_LOCATION_CHAR, character);
    EXPECT_EQ(PrefGetFlag(0), 1);
    EXPECT_EQ(PrefGetFlag(18), 0);
    EXPECT_EQ(PrefGetFlag(11), 0);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"Ann,Bob");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 70000u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
    EXPECT_EQ(PrefGetKeys()[7], 60000u);
    EXPECT_EQ(PrefGetKeys()[116], 3u);
    for (unsigned id : {5u, 60u, 93u}) {
        PrefWindow expected = {}, got = {};
        if (id == 5)
            expected = Window(0x4 | 0x8, 100, 40, 300, 90);
        else if (id == 60)
            expected = Window(0x10 | 0x20, -30, 2000, -900, 1200);
        else
            expected = Window(0x1, 12, 13, 14, 15);
        PrefGetWindow(id, &got);
        EXPECT_TRUE(PrefWindowEqual(got, expected)) << id;
    }
    // Records written again are the same bytes.
    EXPECT_EQ(Record(PREF_LOCATION_ACCT), account);
    EXPECT_EQ(Record(PREF_LOCATION_CHAR), character);
}

TEST_F(PrefTest, ValuesTakeTheNarrowestWidthCodeOfTheirHighestBit)
{
    struct Case
    {
        uint32_t value;
        unsigned width;
    } cases[] = {{5, 0}, {7, 0}, {8, 1}, {127, 1}, {128, 2}, {255, 2}, {70000, 3}};
    for (const Case& c : cases) {
        PrefSetValue(PREF_VALUE_VOTE, c.value); // key 33
        uint32_t read = 0;
        EXPECT_EQ(ValueWidth(Section(Record(PREF_LOCATION_ACCT), 'v'), 33, &read), c.width)
            << c.value;
        EXPECT_EQ(read, c.value);
    }
}

TEST_F(PrefTest, WindowPlacementsPackInBytesOnlyWhenTheyFit)
{
    PrefSetWindow(5, Window(0x4, 100, 0, 300, 0)); // X 100, W 200: one byte each
    PrefSetWindow(6, Window(0x4, 127, 0, 140, 0)); // X 127: two bytes each
    const std::vector<uint8_t> w = Section(Record(PREF_LOCATION_ACCT), 'w');
    ASSERT_FALSE(w.empty());
    const unsigned n = w[0];
    // Window 5 has key 58, window 6 key 103: both come after every window of
    // a default record (flags 2 only, hidden: written as flags byte 0 and
    // four short bytes).
    size_t at = 1 + n;
    for (unsigned key = 0; key < n * 8; ++key) {
        if (!((w[1 + key / 8] >> (key % 8)) & 1))
            continue;
        const uint8_t flags = w[at];
        if (key == 58) {
            EXPECT_EQ(flags & 0x60, 0x60);
            EXPECT_EQ(w[at + 1], 100);
            EXPECT_EQ(w[at + 2], 200);
        }
        if (key == 103) {
            EXPECT_EQ(flags & 0x20, 0);
            EXPECT_EQ(w[at + 1] | (w[at + 2] << 8), 127);
            EXPECT_EQ(w[at + 3] | (w[at + 4] << 8), 13);
        }
        at += 1 + ((flags & 0x20) ? 2 : 4) + ((flags & 0x40) ? 2 : 4);
    }
    EXPECT_EQ(at, w.size());
}

TEST_F(PrefTest, StringsOfTwoHundredFiftyFiveCharactersAreWrittenWithTwoHundredFiftyFour)
{
    std::u16string longest(255, u'x');
    PrefSetString(PREF_STRING_SLOT_ORDER, longest.c_str());
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), longest);
    std::vector<uint8_t> s = Section(Record(PREF_LOCATION_ACCT), 's');
    ASSERT_EQ(s.size(), 1u + 255 * 2);
    EXPECT_EQ(s[0], 255);
    PrefSetString(PREF_STRING_SLOT_ORDER, std::u16string(254, u'y').c_str());
    s = Section(Record(PREF_LOCATION_ACCT), 's');
    EXPECT_EQ(s[0], 255);
}

TEST_F(PrefTest, DamagedAndNewerRecordsApplyNothingPastTheDamage)
{
    PrefSetFlag(0, 1);
    PrefSetValue(PREF_VALUE_VOTE, 9);
    const std::vector<uint8_t> good = Record(PREF_LOCATION_ACCT);
    PrefResetAccount();
    PrefSetValue(PREF_VALUE_VOTE, 1);

    std::vector<uint8_t> newer = good;
    newer[0] = 9;
    Apply(PREF_LOCATION_ACCT, newer);
    EXPECT_EQ(PrefGetFlag(0), 0);

    // Cut inside the values section: the flags before it stay applied.
    const size_t vAt = good.size() - Section(good, 'w').size() - 3 - Section(good, 'v').size() - 3;
    std::vector<uint8_t> cut(good.begin(), good.begin() + vAt + 4);
    Apply(PREF_LOCATION_ACCT, cut);
    EXPECT_EQ(PrefGetFlag(0), 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 1u);

    // Every prefix of a record is read without reading past it.
    for (size_t bytes = 0; bytes <= good.size(); ++bytes) {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + bytes);
        PrefReadRecord(PREF_LOCATION_ACCT, unsigned(bytes), bytes ? prefix.data() : nullptr);
    }
    // An unknown section is skipped by its length; a flag key of another
    // location is left alone.
    std::vector<uint8_t> odd = {8, 0, 'z', 2,    0,    0xff, 0xff, 'f',
                                5, 0, 2,   0x00, 0x10, 0x00, 0x10}; // key 12: character flag 15
    PrefSetFlag(15, 0);
    PrefSetFlag(0, 0);
    Apply(PREF_LOCATION_ACCT, odd);
    EXPECT_EQ(PrefGetFlag(15), 0);
}

TEST_F(PrefTest, OlderAccountRecordsUpgradeToTheCurrentVersion)
{
    // Version 1: {f, 16-bit flag word}, {k, count, byte pairs}.
    const std::vector<uint8_t> v1 = {1, 0, 'f', 0x08, 0x00, 'k', 1, 5, 9};
    PrefSetFlag(23, 0); // key 3
    PrefSetFlag(47, 1); // key 4
    Apply(PREF_LOCATION_ACCT, v1);
    EXPECT_EQ(PrefGetFlag(23), 1);
    EXPECT_EQ(PrefGetFlag(47), 0);
    EXPECT_EQ(PrefGetKeys()[5], 9u);

    // Version 2: {f, present word, on word}.
    const std::vector<uint8_t> v2 = {2, 0, 'f', 0x30, 0x00, 0x10, 0x00};
    Apply(PREF_LOCATION_ACCT, v2);
    EXPECT_EQ(PrefGetFlag(47), 1); // key 4 on
    EXPECT_EQ(PrefGetFlag(22), 0); // key 5 present, off
    EXPECT_EQ(PrefGetFlag(23), 1); // key 3 not present

    // Version 3: sections without lengths; windows 44 to 72 come hidden.
    // Window 44 has key 23, window 0 key 49.
    std::vector<uint8_t> v3 = {3, 0, 's', 2, 'A', 0, 0, 0, 'w', 7};
    std::vector<uint8_t> map(7, 0);
    map[23 / 8] |= 1 << (23 % 8);
    map[49 / 8] |= 1 << (49 % 8);
    v3.insert(v3.end(), map.begin(), map.end());
    for (int i = 0; i < 2; ++i) {
        v3.push_back(0x01 | 0x20 | 0x40); // shown, short
        v3.insert(v3.end(), {10, 20, 30, 40});
    }
    Apply(PREF_LOCATION_ACCT, v3);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"A");
    EXPECT_FALSE(PrefGetWindowVisible(44));
    EXPECT_TRUE(PrefGetWindowVisible(0));

    // Version 4 to 7: the windows whose layout changed since return to their
    // defaults; version 8 keeps them.
    struct Case
    {
        unsigned version;
        std::vector<unsigned> reset;
    } cases[] = {{4, {18, 56}}, {5, {7}}, {6, {73}}, {7, {55}}, {8, {}}};
    for (const Case& c : cases) {
        for (unsigned id : {18u, 56u, 7u, 73u, 55u})
            PrefSetWindow(id, Window(0x4, 1, 2, 3, 4));
        std::vector<uint8_t> record = {uint8_t(c.version), 0, 'f', 1, 0, 0};
        Apply(PREF_LOCATION_ACCT, record);
        for (unsigned id : {18u, 56u, 7u, 73u, 55u}) {
            const bool expected = std::find(c.reset.begin(), c.reset.end(), id) != c.reset.end();
            EXPECT_EQ(PrefIsWindowDefault(id), expected) << c.version << " " << id;
        }
    }
    // Version 0 has no upgrade: ignored.
    PrefSetFlag(23, 0);
    Apply(PREF_LOCATION_ACCT, {0, 0, 'f', 0x08, 0x00});
    EXPECT_EQ(PrefGetFlag(23), 0);
}

TEST_F(PrefTest, OlderCharacterRecordsUpgradeToTheCurrentVersion)
{
    // The character's old flags lie on keys 3 to 5, which no character row
    // uses now; each version is accepted and changes no character flag.
    const std::vector<std::vector<uint8_t>> records = {
        {2, 0, 0x07, 1, 2},
        {3, 0, 'f', 0x38, 0x00, 'k', 1, 1, 2},
        {4, 0, 'f', 0x38, 0x00, 0x38, 0x00, 'k', 1, 1, 2, 'w', 1, 0x00},
    };
    PrefSetFlag(11, 0);
    for (const auto& record : records) {
        const uint32_t key1 = PrefGetKeys()[1];
        Apply(PREF_LOCATION_CHAR, record);
        EXPECT_EQ(PrefGetFlag(11), 0);
        EXPECT_EQ(PrefGetKeys()[1], key1); // character key pairs never apply
    }
    // Applied after the upgrade: a character record of version 5 with flag
    // key 36 (flag 11) on.
    std::vector<uint8_t> v5 = {5, 0, 'f', 17, 0, 8};
    for (int map = 0; map < 2; ++map)
        v5.insert(v5.end(), {0, 0, 0, 0, 0x10, 0, 0, 0});
    Apply(PREF_LOCATION_CHAR, v5);
    EXPECT_EQ(PrefGetFlag(11), 1);
}

TEST_F(PrefTest, ValuesFromStorageAreClampedAndStrictSettersRefuseThem)
{
    HProfile profile = ProfileCreate();
    struct Case
    {
        const char16_t* name;
        unsigned pref;
        uint32_t stored, expected;
    } cases[] = {
        {u"VolMusic", PREF_VALUE_VOL_MUSIC, 150, 0},
        {u"ScreenSizeX", PREF_VALUE_SCREEN_SIZE_X, 600, 640},
        {u"CameraFov", PREF_VALUE_CAMERA_FOV, 120, 50},
        {u"CameraFov", PREF_VALUE_CAMERA_FOV, 49, 50},
        {u"CameraRotationSpeed", PREF_VALUE_CAMERA_ROTATION_SPEED, 175, 175},
        {u"WindowPosX", PREF_VALUE_WINDOW_POS_X, 0x80000000u, 0},
        {u"Territory", PREF_VALUE_TERRITORY, 7, 0},
        {u"Language", PREF_VALUE_LANGUAGE, 17, 17}, // a language of the tables
        {u"Language", PREF_VALUE_LANGUAGE, 7, 0},   // never a text language
        {u"TexFilterMode", PREF_VALUE_TEX_FILTER_MODE, 0xffffffffu, 0xffffffffu},
    };
    for (const Case& c : cases) {
        ProfileSetUnsigned(profile, u"Prefs", c.name, c.stored, 0);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(PREF_LOCAL_FILE_ID, name);
        ASSERT_TRUE(ProfileSave(profile, name));
        PrefLoadLocal();
        EXPECT_EQ(PrefGetValue(c.pref), c.expected) << std::string(c.name, c.name + 3);
    }
    HandleClose(profile);

    // Setters of non-strict rows clamp; strict ones stop the program.
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 100);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 480u);
    EXPECT_DEATH(PrefSetValue(PREF_VALUE_VOL_MUSIC, 150), "clampedValue == clientValue");
    // Through a record too: the account's clock mode (key 40, 0..2) read
    // as 4 (width code 1) becomes 0.
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 1);
    const std::vector<uint8_t> record = {8, 0, 'v', 11, 0, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0x11, 0x00};
    Apply(PREF_LOCATION_ACCT, record);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 0u);
}

TEST_F(PrefTest, EnumerationsOutsideTheirChoices)
{
    PrefSetEnum(PREF_ENUM_UI_SCALE, 5);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), -1); // the first choice
    PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2);
    // An index from the profile beyond the choices gives the row's default.
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"Prefs", u"ShaderQuality", 4000000000u, 0);
    ProfileSetUnsigned(profile, u"Prefs", u"UiScale", 4, 0);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(PREF_LOCAL_FILE_ID, name);
    ASSERT_TRUE(ProfileSave(profile, name));
    HandleClose(profile);
    PrefLoadLocal();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0);
}

TEST_F(PrefTest, LocalProfileRoundTripsAndIsWrittenAtShutdown)
{
    PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 2);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 33);
    PrefSetString(PREF_STRING_EMAIL, u"ann@example.org");
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(PREF_LOCAL_FILE_ID, name);
    EXPECT_FALSE(FileExists(name));
    PrefFlush(); // written now, not at the timer
    EXPECT_TRUE(FileExists(name));

    PrefResetForTest();
    PrefSetUploadHooks(&s_testHooks);
    PrefLoad();
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 2);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 33u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"ann@example.org");

    // Option prefresetlocal ignores the stored profile.
    PrefResetForTest();
    ParamParseLine(u"-prefresetlocal");
    PrefLoad();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 75u);
    ParamParseLine(u"");
}

TEST_F(PrefTest, EachLocationIsWrittenAtMostItsDelayAfterItsFirstChange)
{
    m_start = s_fakeMs;
    // Three account changes at 0, 1 and 2 s: one upload at 3 s; a fourth at
    // 4 s starts a new period written at 7 s.
    PrefSetFlag(0, 1);
    Advance(1000);
    PrefSetFlag(1, 1);
    Advance(1000);
    PrefSetFlag(0, 0);
    Advance(950);
    EXPECT_TRUE(UploadTimes(PREF_LOCATION_ACCT).empty());
    Advance(100);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT), (std::vector<uint32_t>{3000}));
    Advance(950);
    PrefSetFlag(0, 1);
    Advance(3100);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT), (std::vector<uint32_t>{3000, 7000}));
    // The uploaded record holds the last value.
    PrefResetAccount();
    Apply(PREF_LOCATION_ACCT, s_uploads.back().record);
    EXPECT_EQ(PrefGetFlag(0), 1);

    // A window moved twice within 30 s is written once, 30 s after the
    // first move.
    s_uploads.clear();
    m_start = s_fakeMs;
    PrefSetWindow(3, Window(0x4, 1, 1, 5, 5));
    Advance(10000);
    PrefSetWindow(3, Window(0x4, 2, 1, 5, 5));
    Advance(19900);
    EXPECT_TRUE(UploadTimes(PREF_LOCATION_ACCT).empty());
    Advance(200);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT), (std::vector<uint32_t>{30000}));

    // A window moved at 0 and a flag of the location changed 10 s later:
    // written at once at the flag change.
    s_uploads.clear();
    m_start = s_fakeMs;
    PrefSetWindow(3, Window(0x4, 3, 1, 5, 5));
    Advance(10000);
    PrefSetFlag(0, 0);
    Advance(50);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT), (std::vector<uint32_t>{10050}));
    Advance(40000);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT).size(), 1u);

    // Character changes go to the character client; local ones to the
    // archive, not through either upload.
    s_uploads.clear();
    PrefSetFlag(11, 0);
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    Advance(3100);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_CHAR).size(), 1u);
    EXPECT_EQ(UploadTimes(PREF_LOCATION_ACCT).size(), 0u);

    // PrefResetAccount drops unwritten account changes.
    s_uploads.clear();
    PrefSetFlag(0, 1);
    PrefResetAccount();
    Advance(5000);
    EXPECT_TRUE(s_uploads.empty());
}

TEST_F(PrefTest, HardwareDefaults)
{
    struct Case
    {
        uint32_t caps;
        uint64_t memory;
        uint32_t vertex, pixel;
        PrefHardwareDefaults expected;
    } cases[] = {
        {0, 256u << 20, 1, 1, {0, 1, 2, 0, 0, 0}},
        {0x100, 16u << 20, 1, 1, {0, 2, 1, 0, 1, 0}},
        {0x808100, 256u << 20, 2, 2, {3, 3, 2, 1, 0, 1}},
        {0x100, 64u << 20, 0, 0, {1, 1, 1, 0, 0, 0}},
        {0x100, 8u << 20, 1, 0, {0, 1, 1, 0, 2, 0}},
        // What the GL layer reports (hardware transform, pixel shaders 1.1 to
        // 2.0, vertex shaders, 256 MB): with its device (levels 2), and from
        // the adapter before the device exists (levels taken as 1).
        {0x2C3C1FF, 256u << 20, 2, 2, {3, 3, 2, 1, 0, 1}},
        {0x2C3C1FF, 256u << 20, 1, 1, {2, 3, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        PrefHardwareDefaults got = {};
        PrefHardwareDefaultsFrom(c.caps, c.memory, c.vertex, c.pixel, &got);
        EXPECT_EQ(got.reflections, c.expected.reflections);
        EXPECT_EQ(got.terrainQuality, c.expected.terrainQuality);
        EXPECT_EQ(got.shadowQuality, c.expected.shadowQuality);
        EXPECT_EQ(got.postProcess, c.expected.postProcess);
        EXPECT_EQ(got.textureLod, c.expected.textureLod);
        EXPECT_EQ(got.shaderOption, c.expected.shaderOption);
    }
}

namespace {
std::vector<std::pair<uint32_t, uint32_t>> s_broadcasts;
void RecordBroadcast(uint32_t msgId, void* msg, void*)
{
    s_broadcasts.push_back({msgId, *static_cast<uint32_t*>(msg)});
}
unsigned s_keyTables;
void RecordKeys(unsigned count, const uint32_t*)
{
    EXPECT_EQ(count, PREF_KEYS);
    ++s_keyTables;
}
} // namespace

TEST_F(PrefTest, ChangesReachTheFramesOncePerChange)
{
    const PrefFrameProcs procs = {RecordBroadcast, RecordKeys};
    PrefSetFrameProcs(&procs);
    s_broadcasts.clear();
    s_keyTables = 0;
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 3);
    PrefSetValue(PREF_VALUE_CHAT_TAB, 4);
    PrefSetValue(PREF_VALUE_CHAT_TAB, 4); // values are told every time
    PrefSetString(PREF_STRING_EMAIL, u"x@example.org");
    PrefSetWindowVisible(60, true);
    EXPECT_EQ(s_broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{
                                {PREF_MSG_FLAG_CHANGED, PREF_FLAG_NO_LOD},
                                {PREF_MSG_ENUM_CHANGED, PREF_ENUM_FPS_LIMIT},
                                {PREF_MSG_VALUE_CHANGED, PREF_VALUE_CHAT_TAB},
                                {PREF_MSG_VALUE_CHANGED, PREF_VALUE_CHAT_TAB},
                                {PREF_MSG_WINDOW_CHANGED, 60}}));
    uint32_t keys[PREF_KEYS];
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        keys[i] = PrefGetKeys()[i];
    PrefSetKeys(PREF_KEYS, keys);
    EXPECT_EQ(s_keyTables, 0u);
    keys[0] ^= 1;
    PrefSetKeys(PREF_KEYS, keys);
    EXPECT_EQ(s_keyTables, 1u);
    PrefSetFrameProcs(nullptr);
}

TEST(PrefNotLoaded, GettersStopTheProgram)
{
    PrefResetForTest();
    EXPECT_DEATH(PrefGetFlag(0), "s_initialized");
}
