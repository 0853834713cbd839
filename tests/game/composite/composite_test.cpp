// Player and monster composites over generated content: components chosen
// and substituted, textures painted into their rectangles and recoloured,
// costumes, linked items, pending downloads, monster skins, team and tabard
// painting, and the checks of server and file input.
#include "game/composite/composite.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/compositeconst.h"
#include "game/composite/compositedata.h"
#include "game/const/constmisc.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "tests/game/composite/compositetest.h"
#include "engine/gr/record/grddirecord.h"
#include "tests/support/model/mdltestarchive.h"
#include "tools/modeltool/modelwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Creates player and monster composites from a small generated archive and judges them by what
// they leave behind: a trace of components, files, blits, colour adjusts and geometry rebuilds,
// the log lines, and the getters. A typical test creates a composite, changes an item, slot or
// mask, calls CompositeProcessPending and then reads the trace, because the rebuild and the
// painting are done in that call. The trace, this log list and the item table are shared by the
// whole program. The fixture resets them around each test, and tests clear the trace or the log
// again just before a step they want to measure alone.
std::vector<std::u16string> s_logs;

void CompositeTestLog(int, const char16_t* text)
{
    s_logs.push_back(text);
}

// Counts log lines, not occurrences: a line that holds the part twice still counts once.
unsigned CompositeTestLogs(const std::u16string& part)
{
    return unsigned(std::count_if(s_logs.begin(), s_logs.end(), [&](const std::u16string& s) {
        return s.find(part) != std::u16string::npos;
    }));
}

const float ORIGIN[3] = {0, 0, 0};

class CompositeTest : public CMdlArchiveTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first because the content is written into its archive, and the
        // recording driver is installed before the device is created. The log is emptied only
        // after the content is written, so a test starts with no lines.
        CMdlArchiveTest::SetUp();
        DdiRecord::Install();
        DdiRecord::Reset();
        m_device = GrDeviceCreate(GR_INTERFACE_HARDWARE, nullptr, nullptr);
        GrDeviceSetDefault(m_device);
        CompositeTestWriteContent(m_archive);
        s_logs.clear();
        LogRepeatClear();
        LogAddSink(CompositeTestLog);
        CompositeTestGetTrace()->Start();
        ItemCliGetContext()->items.clear();
    }
    // Composites are closed before the shutdown, after which the count must be 0, so a composite
    // left open by the code under test fails here. The device they were created with is closed
    // later, and the log sink stays in place until the shutdown is over.
    void TearDown() override
    {
        CompositeTestGetTrace()->Stop();
        for (HComposite c : m_composites)
            CompositeClose(c);
        CompositeShutdown();
        EXPECT_EQ(CompositeGetCount(), 0u);
        LogRemoveSink(CompositeTestLog);
        CompositeDataClear();
        ItemCliGetContext()->items.clear();
        HandleClose(m_device);
        DdiRecord::Reset();
        CMdlArchiveTest::TearDown();
    }

    // Each handle goes into m_composites for TearDown to close, so a test must not close it
    // itself. Resolution 0 is full size and 1 is half.
    HComposite Player(uint32_t appearance, unsigned resolution = 0, float* scale = nullptr)
    {
        HComposite c = CompositePlayerCreate(0, resolution, appearance, ORIGIN, nullptr, scale);
        m_composites.push_back(c);
        return c;
    }
    // Returns the events of one kind since the last Clear, so an event from an earlier step still
    // shows up if the trace was not cleared in between.
    static std::vector<CompositeTrace> Events(CompositeTraceKind kind)
    {
        return CompositeTestGetTrace()->Of(kind);
    }
    static void Clear() { CompositeTestGetTrace()->Clear(); }
    // Item client ids: a composite item (flag 0x4) of a composite id.
    static void Item(uint32_t itemId, uint32_t fileId, uint8_t type, uint32_t flags,
                     uint16_t dye = 0)
    {
        // Writes straight into the item client's table, replacing an entry of the same id.
        // Composites are given itemId, while fileId names the composite item or model file behind
        // it.
        ItemCliItem& item = ItemCliGetContext()->items[itemId];
        item = {};
        item.itemId = itemId;
        item.data.fileId = fileId;
        item.data.type = type;
        item.data.flags = flags;
        item.data.word1 = dye;
        item.state = ITEM_STATE_DETAILED;
    }
    // The geometry count of the last rebuild.
    static unsigned LastGeometry()
    {
        // 0 also means that no rebuild was traced since the last Clear. A test that wants to prove
        // there was no rebuild therefore checks that the event list is empty.
        const auto g = Events(COMPOSITE_TRACE_GEOMETRY);
        return g.empty() ? 0 : g.back().a;
    }

    HGrDevice m_device = nullptr;
    std::vector<HComposite> m_composites;
};

} // namespace

TEST_F(CompositeTest, PlayerPaintsEachComponentIntoItsRectanglesHalvedAtHalfResolution)
{
    // The trace is cleared on each pass, or the full-size blits of the first would be checked
    // against the halved rectangles of the second.
    for (unsigned resolution : {0u, 1u}) {
        Clear();
        HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION), resolution);
        CompositeProcessPending();
        EXPECT_EQ(CompositeGetPendingCount(), 0u);
        // Face, hair and the four body parts: six geometries.
        EXPECT_EQ(LastGeometry(), 6u);
        std::vector<uint32_t> ids;
        for (const CompositeTrace& e : Events(COMPOSITE_TRACE_COMPONENT))
            ids.push_back(e.b);
        for (uint32_t id : {COMPOSITE_TEST_FACE, COMPOSITE_TEST_HAIR, COMPOSITE_TEST_BODY[0],
                            COMPOSITE_TEST_BODY[3]})
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
        // Every blit lands at a rectangle of the table, divided by 1 or 2.
        const auto blits = Events(COMPOSITE_TRACE_BLIT);
        ASSERT_FALSE(blits.empty());
        const uint32_t s = resolution ? 2 : 1;
        // Both edges are divided before the width is taken, because integer division of the width
        // alone can differ. With x = 3, width = 3 and s = 2 the edges are 3 / 2 = 1 and 6 / 2 = 3,
        // so the painted width is 2, while 3 / 2 would give 1.
        for (const CompositeTrace& b : blits) {
            unsigned count = 0;
            const CompositeConstRect* rects =
                CompositeConstGetBlit(COMPOSITE_TEST_PROFESSION, 0, b.a, b.b, &count);
            bool found = false;
            for (unsigned i = 0; i < count; ++i)
                found |=
                    rects[i].x / s == b.rect[0] && rects[i].y / s == b.rect[1] &&
                    b.rect[4] - b.rect[2] == (rects[i].x + rects[i].width) / s - rects[i].x / s;
            EXPECT_TRUE(found) << "blit " << b.a << " component " << b.b << " at " << b.rect[0];
        }
        // Skin and hair colours recolour through the masks.
        EXPECT_FALSE(Events(COMPOSITE_TRACE_ADJUST).empty());
        // The getter hands out a handle that the test closes itself. The armour texture is 512
        // wide at full size and 256 at half.
        HGrTexture armour = CompositeGetBlitTexture(c, COMPOSITE_BLIT_ARMOR);
        ASSERT_TRUE(armour);
        GrDims dims = {};
        unsigned levels = 0, format = 0;
        GrTextureGetInfo(armour, &dims, &levels, &format);
        EXPECT_EQ(dims.x, 512u / s);
        HandleClose(armour);
    }
}

TEST_F(CompositeTest, MissingAssetsAndOutOfRangeFieldsAreSubstituted)
{
    // The flag says whether a whole appearance has to be replaced. Taking single parts from race
    // 0, as race 1 does, does not count as a substitution and logs nothing.
    const struct
    {
        unsigned race, sex, profession;
        bool substituted;
    } cases[] = {
        {0, 0, COMPOSITE_TEST_PROFESSION, false},
        {1, 0, COMPOSITE_TEST_PROFESSION, false}, // its own face, the rest from race 0
        {0, 1, COMPOSITE_TEST_PROFESSION, true},  // no face for sex 1 anywhere
        {3, 0, COMPOSITE_TEST_PROFESSION, true},  // no race 3
        {0, 0, 12, true},                         // no profession 12
        {0, 0, 4, true},                          // nothing for profession 4
    };
    for (const auto& c : cases) {
        s_logs.clear();
        Clear();
        HComposite h = Player(CompositeTestAppearance(c.race, c.sex, c.profession));
        EXPECT_EQ(CompositeTestLogs(u"Substituting") != 0, c.substituted)
            << c.race << " " << c.sex << " " << c.profession;
        const auto sub = Events(COMPOSITE_TRACE_SUBSTITUTE);
        if (c.substituted) {
            // ASSERT rather than EXPECT, because the lines below index the first event.
            ASSERT_EQ(sub.size(), 1u);
            EXPECT_EQ(sub[0].b, 0u);                        // sex 0
            EXPECT_EQ(sub[0].c, COMPOSITE_TEST_PROFESSION); // the one with assets
            EXPECT_LT(sub[0].a, 3u);
        }
        CompositeProcessPending();
        // Whatever was asked for, the composite ends up complete, with the same six geometries as
        // the plain player.
        EXPECT_EQ(LastGeometry(), 6u);
        (void)h;
    }
}

TEST_F(CompositeTest, HeightGivesTheScaleBetweenItsBounds)
{
    float lo = 0, mid = 0, hi = 0;
    // -8 and 7 are the two ends of the height field. They give 1.05 - 0.08 = 0.97 and 1.05 + 0.08
    // = 1.13, and height 0 need only fall strictly between them.
    Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION, -8), 0, &lo);
    Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION, 0), 0, &mid);
    Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION, 7), 0, &hi);
    // Profession 1's base is 1.05.
    EXPECT_FLOAT_EQ(lo, 1.05f - 0.08f);
    EXPECT_FLOAT_EQ(hi, 1.05f + 0.08f);
    EXPECT_GT(mid, lo);
    EXPECT_LT(mid, hi);
}

TEST_F(CompositeTest, ItemsReplaceOrOverlayBasePartsAndBadItemsAreRefused)
{
    HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    CompositeProcessPending();
    ASSERT_EQ(LastGeometry(), 6u);
    // A chest on component 5 replaces the base part's geometry.
    CompositeSetItem(c, COMPOSITE_TEST_CHEST, 0, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 6u);
    // An overlay on component 1 adds its own (component 1 has no base part).
    CompositeSetItem(c, COMPOSITE_TEST_OVERLAY, 0, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 7u);
    // A dye recolours the item's armour texture with the decoded values.
    Clear();
    CompositeSetItem(c, COMPOSITE_TEST_CHEST, 3, 1);
    CompositeProcessPending();
    EXPECT_FALSE(Events(COMPOSITE_TRACE_ADJUST).empty());
    // Refused, leaving the composite as it was: another profession's item,
    // an id that is no item, an id beyond the rows.
    s_logs.clear();
    // With the trace emptied here, the check below proves that three refused items cause no
    // rebuild at all, not merely one with an unchanged count.
    Clear();
    CompositeSetItem(c, COMPOSITE_TEST_OTHER_PROF, 0, 0);
    CompositeSetItem(c, COMPOSITE_TEST_FACE, 0, 0);
    CompositeSetItem(c, 60000, 0, 0);
    EXPECT_EQ(CompositeTestLogs(u"not compatible"), 1u);
    EXPECT_EQ(CompositeTestLogs(u"not a known item"), 2u);
    CompositeProcessPending();
    EXPECT_TRUE(Events(COMPOSITE_TRACE_GEOMETRY).empty());
    // Takes off both the chest and the overlay: the base part of component 5 comes back and the
    // extra geometry goes, from 7 to 6.
    CompositeClearItems(c);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 6u);
    // A parts mask shows only its components: 4, 5 and 6 of the six.
    CompositeSetPartMask(c, 0xF0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 3u);
}

TEST_F(CompositeTest, WithoutPlayerAssetsThePlainPlayerModelStandsIn)
{
    // Throws away the content data that SetUp wrote, so that the creation below finds no assets
    // for any appearance.
    CompositeDataClear();
    HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION, 7));
    ASSERT_TRUE(c);
    EXPECT_EQ(CompositeTestLogs(u"Failed to find any composite assets"), 1u);
    CompositeSummary summary;
    EXPECT_FALSE(CompositeGetSummary(c, &summary));
    // It takes any appearance in place and keeps what its slots hold.
    float scale = 0;
    EXPECT_EQ(CompositeSetAppearance(c, CompositeTestAppearance(1, 1, 2, -8), &scale), 1);
    EXPECT_LT(scale, 1.0f);
    // Item 77 is not in the item table, yet the slot must still report it.
    CompositeSetSlotItem(c, 3, 77, 0);
    EXPECT_EQ(CompositeGetSlotItem(c, 3), 77u);
    // Nothing is checked after these two calls; they show only that a mask and a processing pass
    // are accepted without player assets.
    CompositeSetPartMask(c, 0xF0);
    CompositeProcessPending();
}

TEST_F(CompositeTest, EquipSlotsFollowItemsDyesAndTheCostumeThatHidesTheHead)
{
    HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    // Items 100 and 101 are the ids the slots take. The summary below reports the composite id
    // from fileId instead, which is why it is compared with COMPOSITE_TEST_CHEST.
    Item(100, COMPOSITE_TEST_CHEST, 0, COMPOSITE_ITEM_FLAG_COMPOSITE);
    Item(101, COMPOSITE_TEST_COSTUME, 0, COMPOSITE_ITEM_FLAG_COMPOSITE);
    CompositeSetSlotItem(c, 3, 100, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 6u);
    EXPECT_EQ(CompositeGetSlotItem(c, 3), 100u);
    CompositeSummary summary = {};
    ASSERT_TRUE(CompositeGetSummary(c, &summary));
    ASSERT_EQ(summary.count, 1u);
    EXPECT_EQ(summary.ids[0], COMPOSITE_TEST_CHEST);
    EXPECT_EQ(summary.dyeModes[0], 0u);
    // The same item again does nothing; a new dye only repaints.
    Clear();
    // Setting the same item and dye must not queue any work, so the processing pass that follows
    // paints nothing.
    CompositeSetSlotItem(c, 3, 100, 0);
    CompositeProcessPending();
    EXPECT_TRUE(Events(COMPOSITE_TRACE_BLIT).empty());
    // Only the dye differs from the call before, so the texture is adjusted again but no component
    // is set anew.
    CompositeSetSlotItem(c, 3, 100, 7);
    CompositeProcessPending();
    EXPECT_FALSE(Events(COMPOSITE_TRACE_ADJUST).empty());
    EXPECT_TRUE(Events(COMPOSITE_TRACE_COMPONENT).empty()); // not set again
    ASSERT_TRUE(CompositeGetSummary(c, &summary));
    EXPECT_EQ(summary.dyes[0], 7u);
    EXPECT_EQ(summary.dyeModes[0], 43u);
    // The costume body that hides face, component 1 and hair.
    CompositeSetSlotItem(c, 7, 101, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 4u);
    // Item id 0 empties the slot, and the hidden face and hair return.
    CompositeSetSlotItem(c, 7, 0, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 6u);
    // An item change reaches every composite that wears it.
    HComposite d = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    CompositeSetSlotItem(d, 3, 100, 0);
    CompositeProcessPending();
    Clear();
    // The dye is changed in the table directly, so the composites have to be told by
    // CompositeRefreshItem. Both wear item 100 in slot 3, hence two pending.
    ItemCliGetContext()->items[100].data.word1 = 9;
    CompositeRefreshItem(100);
    EXPECT_EQ(CompositeGetPendingCount(), 2u);
    CompositeProcessPending();
    EXPECT_EQ(CompositeGetPendingCount(), 0u);
    // An item the item client does not know leaves the slot without parts.
    s_logs.clear();
    // Item 555 was never put into the table. The log line comes from the slot call itself, with no
    // processing pass in between.
    CompositeSetSlotItem(c, 5, 555, 0);
    EXPECT_EQ(CompositeTestLogs(u"not known"), 1u);
}

TEST_F(CompositeTest, LinkedItemsHangAtTheirPointsScaledToTheCharacter)
{
    // The scale does not follow the height in proportion: 60 and 72 both give 1.0, while 40 gives
    // 0.8 and 100 gives 1.2.
    const struct
    {
        unsigned height;
        float scale;
    } cases[] = {{40, 0.8f}, {100, 1.2f}, {72, 1.0f}, {60, 1.0f}};
    for (const auto& k : cases) {
        // A monster composite whose own model is the link height's skeleton.
        const uint32_t file = CompositeTestWriteLink(m_archive, k.height);
        // The same file serves twice, as the model of the monster and as the item hung on it.
        HComposite c = CompositeMonsterCreate(file, 0, ORIGIN, nullptr, nullptr);
        m_composites.push_back(c);
        // The flags are 0, without COMPOSITE_ITEM_FLAG_COMPOSITE, so the item is hung as a model
        // of its own instead of replacing parts.
        Item(200, file, 32, 0); // type 32: links 0 and 1
        CompositeSetSlotItem(c, 0, 200, 0);
        CompositeProcessPending();
        // The getter returns a handle that the test has to close, and a null one once the slot is
        // empty.
        HModel link = CompositeGetEquipSlotModel(c, 0);
        ASSERT_TRUE(link) << k.height;
        EXPECT_FLOAT_EQ(ModelGetScale(link), k.scale) << k.height;
        HandleClose(link);
        CompositeSetSlotItem(c, 0, 0, 0);
        CompositeProcessPending();
        EXPECT_FALSE(CompositeGetEquipSlotModel(c, 0));
    }
    // A file not in the archive leaves the link empty.
    HComposite c = m_composites.back();
    Item(201, 0x7FFF00, 5, 0);
    // Slot 1 has not been used before, so a model found there could only come from this item. The
    // slot keeps the item id even though its file could not be loaded.
    CompositeSetSlotItem(c, 1, 201, 0);
    CompositeProcessPending();
    EXPECT_FALSE(CompositeGetEquipSlotModel(c, 1));
    EXPECT_EQ(CompositeGetSlotItem(c, 1), 201u);
}

TEST_F(CompositeTest, AComponentWaitsForItsTextureAndRepaintsWhenItArrives)
{
    HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    CompositeProcessPending();
    Clear();
    CompositeSetItem(c, COMPOSITE_TEST_LATE, 0, 0);
    const auto files = Events(COMPOSITE_TRACE_FILE);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].c, 1u); // a placeholder from the half-size file
    // Two passes without the file leave the composite pending, so an unsuccessful try neither
    // drops the wait nor counts as done.
    CompositeProcessPending();
    CompositeProcessPending();
    EXPECT_EQ(CompositeGetPendingCount(), 1u);
    // Adds the missing file to the archive. The next pass finds it without the item being set
    // again, and the blits show that the finished texture replaces the placeholder.
    CompositeTestWriteLate(m_archive);
    Clear();
    CompositeProcessPending();
    EXPECT_EQ(CompositeGetPendingCount(), 0u);
    EXPECT_FALSE(Events(COMPOSITE_TRACE_BLIT).empty());
    // Half-resolution composites never take placeholders.
    Clear();
    HComposite half = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION), 1);
    CompositeSetItem(half, COMPOSITE_TEST_CHEST, 0, 0);
    for (const CompositeTrace& e : Events(COMPOSITE_TRACE_FILE))
        EXPECT_EQ(e.c, 0u);
}

TEST_F(CompositeTest, TabardRecordsAreCheckedAndEveryTrimIsPainted)
{
    // Each case holds a record, whether it is sound, and what the check turns it into. The limits
    // themselves are the first bad values: trim 13 passes and 14 does not, and CONST_EMBLEMS is
    // already one too many. A bad trim, pattern or colour becomes 0, a bad emblem or background
    // becomes COMPOSITE_TABARD_NONE. The last case shows two bad fields mended in one call while
    // the good ones stay.
    const struct
    {
        GuildCliCape cape;
        bool sound;
        GuildCliCape after;
    } cases[] = {
        {{1, 2, 3, 1, 4, 5, 13}, true, {1, 2, 3, 1, 4, 5, 13}},
        {{1, 2, 3, 1, 4, 5, 14}, false, {1, 2, 3, 1, 4, 5, 0}},
        {{1, 2, 3, 1, 4, CONST_EMBLEMS, 1}, false, {1, 2, 3, 1, 4, COMPOSITE_TABARD_NONE, 1}},
        {{1, 2, 3, 1, CONST_EMBLEM_BGS, 5, 1}, false, {1, 2, 3, 1, COMPOSITE_TABARD_NONE, 5, 1}},
        {{1, 2, 3, CONST_PATTERNS, 4, 5, 1}, false, {1, 2, 3, 0, 4, 5, 1}},
        {{256, 2, 999, 1, 4, 5, 1}, false, {0, 2, 0, 1, 4, 5, 1}},
    };
    for (const auto& k : cases) {
        // The check writes into the record, so it gets a copy and the table stays as it is.
        GuildCliCape cape = k.cape;
        EXPECT_EQ(CompositeTabardCheck(&cape), k.sound);
        EXPECT_EQ(cape.trim, k.after.trim);
        EXPECT_EQ(cape.emblem, k.after.emblem);
        EXPECT_EQ(cape.layerImage, k.after.layerImage);
        EXPECT_EQ(cape.pattern, k.after.pattern);
        EXPECT_EQ(cape.baseColour, k.after.baseColour);
        EXPECT_EQ(cape.emblemColour, k.after.emblemColour);
    }
    // Each trim kind adjusts the trim image by its own values; a bad trim
    // draws no trim and never stops the program.
    HGrTexture target = CompositeCreateEmblemTexture(0);
    // Runs from 0 to 14 to include the value just outside each end of the valid range 1 to 13.
    for (uint32_t trim = 0; trim <= 14; ++trim) {
        Clear();
        // Emblem and background are left out, so the base colour gives one adjust and the trim, if
        // there is one, the second.
        GuildCliCape cape = {0x12, 0x34, 0x56, 0, COMPOSITE_TABARD_NONE, COMPOSITE_TABARD_NONE,
                             trim};
        CompositeApplyTeamTexture(target, 0, &cape, 0);
        const auto adjusts = Events(COMPOSITE_TRACE_ADJUST);
        const bool painted = trim >= 1 && trim <= 13;
        // ASSERT stops the test on a wrong count, so adjusts[1] below is read only when it exists.
        ASSERT_EQ(adjusts.size(), painted ? 2u : 1u) << trim;
        if (trim == 13) {
            EXPECT_FLOAT_EQ(adjusts[1].values[0], 0.9f);
        }
        if (trim == 9) {
            EXPECT_FLOAT_EQ(adjusts[1].values[1], 0.0f);
        }
    }
    // A team colour alone.
    Clear();
    // Without a cape record only the team colour is applied, which makes a single adjust.
    CompositeApplyTeamTexture(target, 1, nullptr, 2);
    EXPECT_EQ(Events(COMPOSITE_TRACE_ADJUST).size(), 1u);
    HandleClose(target);
    // On a player composite: the emblem component joins the geometry.
    HComposite c = Player(CompositeTestAppearance(0, 0, COMPOSITE_TEST_PROFESSION));
    // Unlike the loop above, this record has a pattern, a background, an emblem and a trim. The
    // emblem brings one geometry of its own, 6 + 1 = 7, and clearing it takes that one away again.
    GuildCliCape cape = {0x12, 0x34, 0x56, 1, 2, 3, 4};
    CompositeSetGuildData(c, &cape, 0);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 7u);
    CompositeClearEmblem(c);
    CompositeProcessPending();
    EXPECT_EQ(LastGeometry(), 6u);
}

TEST_F(CompositeTest, TheInterfaceImageOfAModelIsReadAtItsOwnOffset)
{
    // Builds a chunk of the wanted size with a 16-byte header of four words, the second always 0.
    // The copy is cut to the chunk, so a 12-byte one ends before its offset word.
    auto chunk = [](uint32_t w0, uint32_t w2, uint32_t offset, unsigned bytes) {
        std::vector<uint8_t> c(bytes, 0xAB);
        const uint32_t header[4] = {w0, 0, w2, offset};
        std::memcpy(c.data(), header, std::min<size_t>(bytes, 16));
        return c;
    };
    // The image runs from its offset to the end of the chunk, so the length is 64 - 16 = 48 or 64
    // - 40 = 24. An offset below 16 or at or past the end is refused, as is a chunk whose first or
    // third word is not 1.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool found;
        unsigned offset, length;
    } cases[] = {
        {chunk(1, 1, 16, 64), true, 16, 48},
        {chunk(1, 1, 40, 64), true, 40, 24}, // past the header: its own offset
        {chunk(1, 1, 64, 64), false, 0, 0},  // at the end
        {chunk(1, 1, 9999, 64), false, 0, 0},
        {chunk(1, 1, 8, 64), false, 0, 0}, // inside the header
        {chunk(2, 1, 16, 64), false, 0, 0},
        {chunk(1, 0, 16, 64), false, 0, 0},
        {chunk(1, 1, 16, 12), false, 0, 0}, // shorter than the header
    };
    for (const auto& k : cases) {
        unsigned offset = 0, length = 0;
        EXPECT_EQ(CompositeUiImageFind(k.bytes.data(), unsigned(k.bytes.size()), &offset, &length),
                  k.found);
        if (k.found) {
            EXPECT_EQ(offset, k.offset);
            EXPECT_EQ(length, k.length);
        }
    }
}

TEST_F(CompositeTest, MonstersOfAClassShareTheFirstAgentsHueShiftedSkin)
{
    // The low part of the index selects the entry of monsterClasses, so 0 needs just the one
    // record made below.
    const uint32_t classIndex = CHAR_CLASS_MONSTER_BASE | 0;
    const uint32_t skinFile = 0x63000;
    CompositeTestWriteImage(m_archive, skinFile, 32);
    CharCliContext* context = CharCliContextGet();
    context->monsterClasses.resize(1);
    CharCliClassRec& rec = context->monsterClasses[0].rec;
    rec = {};
    rec.word[COMPOSITE_CLASS_WORD_MODEL] = CompositeTestWriteLink(m_archive, 72);
    rec.word[COMPOSITE_CLASS_WORD_SKIN] = skinFile;
    CompositePlaceholders* p = CompositeGetPlaceholders();
    // Hue 10 then hue -20; the second agent's scale byte is 0 (never a
    // size: taken as 100) and the third's 150.
    p->agentAppearance[31] = 0x6400000A;
    p->agentAppearance[32] = 0x000000EC;
    p->agentAppearance[33] = 0x96000000;
    float scale = 0;
    for (uint32_t agent : {31u, 32u, 33u}) {
        Clear();
        HModel model = nullptr;
        m_composites.push_back(
            CompositeMonsterCreateForAgent(agent, classIndex, ORIGIN, &model, &scale));
        const auto adjusts = Events(COMPOSITE_TRACE_ADJUST);
        // Only the first agent of the class causes an adjust, and its hue 10 becomes 10 * 0.0628 =
        // 0.628. The second agent's hue of -20 has no effect, because the skin is already made.
        if (agent == 31) {
            ASSERT_EQ(adjusts.size(), 1u);
            EXPECT_FLOAT_EQ(adjusts[0].values[2], 10 * 0.0628f);
        } else {
            EXPECT_TRUE(adjusts.empty()); // the cached skin of the first
        }
        // The scale is not shared with the skin: the third agent still gets its own 150 / 100 =
        // 1.5.
        EXPECT_FLOAT_EQ(scale, agent == 33 ? 1.5f : 1.0f);
        EXPECT_FLOAT_EQ(ModelGetScale(model), agent == 33 ? 1.5f : 1.0f);
        HandleClose(model);
    }
    *p = CompositePlaceholders();
    context->monsterClasses.clear();
}

TEST_F(CompositeTest, AModelFilesInterfaceImageIsReadFromItsOwnOffsetOrFallsBack)
{
    // A 16 x 16 image after a header whose offset word leaves 8 spare bytes.
    const GrDims dims = {16, 16};
    GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    std::memset(bits[0], 0x7F, 16 * 16 * 4);
    TArray<uint8_t> image;
    ASSERT_TRUE(GrImageSaveToMemory(&image, u"ui.dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
    // The encoded file now stands in image, so the raw pixels are no longer needed.
    GrImageFree(bits);
    // Writes a model file whose interface chunk is the 16-byte header, 8 filler bytes and then the
    // image, which therefore starts at byte 24 whatever the header says. Returns the path in the
    // wide form the loader takes.
    auto write = [&](const char* name, uint32_t offset) {
        MwFile file;
        file.m_type = 5;
        file.m_hasGeometry = true;
        file.m_geometry.m_geosets.push_back(MwMakeGrid(1, 10.0f));
        const uint32_t header[4] = {1, 0, 1, offset};
        file.m_uiImage.assign(reinterpret_cast<const uint8_t*>(header),
                              reinterpret_cast<const uint8_t*>(header) + 16);
        // Fills bytes 16 to 23 with 0xEE, so a reader that starts right after the header finds no
        // image there.
        file.m_uiImage.resize(24, 0xEE);
        file.m_uiImage.insert(file.m_uiImage.end(), image.Ptr(), image.Ptr() + image.Count());
        const MwBytes bytes = MwBuildFile(file);
        FILE* out = std::fopen(m_dir.Posix(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return m_dir.Path(std::u16string(name, name + std::strlen(name)));
    };
    // The size tells which texture came back: 16 for the stored image, 4 for the default. The
    // offset 1 << 20 lies far beyond the chunk; both fallbacks log one line.
    const struct
    {
        const char* name;
        uint32_t offset;
        uint32_t size; // of the texture made
        unsigned logs;
    } cases[] = {
        {"good.mdl", 24, 16, 0},
        {"byte16.mdl", 16, 4, 1}, // the image is not at byte 16: the default texture
        {"beyond.mdl", 1 << 20, 4, 1},
    };
    for (const auto& k : cases) {
        s_logs.clear();
        const std::u16string path = write(k.name, k.offset);
        HGrTexture texture = nullptr;
        UiTextureLoadFromModel(path.c_str(), &texture, 0, nullptr, 0);
        // A texture must come back in the failing cases too, since the default one stands in for
        // the image.
        ASSERT_TRUE(texture) << k.name;
        GrDims got = {};
        unsigned levels = 0, format = 0;
        GrTextureGetInfo(texture, &got, &levels, &format);
        EXPECT_EQ(got.x, k.size) << k.name;
        EXPECT_EQ(CompositeTestLogs(u"interface image"), k.logs) << k.name;
        HandleClose(texture);
    }
}
