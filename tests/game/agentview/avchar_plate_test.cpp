// What a character shows over its head: the status bar drawn through the
// recording graphics back end, and the name plate's lines (guild tags, the
// dead, a player's title in outposts).
#include "engine/gr/grddi.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grimage.h"
#include "engine/text/text.h"
#include "game/agentview/avchar.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "tests/game/agentview/avchartest.h"
#include "tests/game/agentview/avdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// One submodel drawn by the recording back end.
struct AvCharDraw
{
    uint32_t type, geometry, colour;
};

std::vector<AvCharDraw> AvCharDrawModels(TArray<HGrModel>* models)
{
    DdiRecord::Reset();
    GrDeviceRenderModels(nullptr, models->Count(), models->Ptr(), 0);
    GrDeviceFlush(nullptr);
    std::vector<AvCharDraw> draws;
    for (const DdiRecord::Record& batch : DdiRecord::RecordsOfType(DDI_CMD_DRAW_BATCH))
        for (size_t at = 4; at < batch.words.size();) {
            const uint32_t bytes = batch.words[at];
            const uint32_t type = batch.words[at + 1];
            if (type == DDI_CMD_DRAW_STATIC || type == DDI_CMD_DRAW_DYNAMIC)
                draws.push_back({type, batch.words[at + 4], batch.words[at + 7]});
            at += bytes / 4;
        }
    models->SetCount(0); // the view's own handles
    return draws;
}

// The strip's vertices as the dynaset holds them for the next draw.
std::vector<float> AvCharBarVertices(HGrDynaset set)
{
    const unsigned count = AVCHAR_BAR_VERTICES * AVCHAR_BAR_FLOATS;
    const auto* v = static_cast<const float*>(GrDynasetLockVertices(set, AVCHAR_BAR_VERTICES));
    std::vector<float> out(v, v + count);
    GrDynasetUnlockVertices(set, {-13.5f, -0.5f, -1.5f}, {13.5f, 0.5f, 1.5f});
    return out;
}

class AvCharBarTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        m_device = std::make_unique<AvTestDevice>();
        SetRect(-3000, -3000, 3000, 3000);
        for (uint32_t file : {AVCHAR_BAR_TEXTURE_FILE, AVCHAR_MARKER_TEXTURE_FILE})
            Put(file, 0, WhiteImage());
        Start();
        // A camera 500 units south of the bar, looking north.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -500, -140}, {0, 0, -140}, {0, 0, -1});
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 5000.0f, 1.0f,
                                  GR_PERSPECTIVE_DIAGONAL);
    }
    static MapBytes WhiteImage()
    {
        const GrDims dims{8, 8};
        GrImageBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        auto* p = static_cast<uint32_t*>(bits[0]);
        std::fill(p, p + dims.x * dims.y, 0xFFFFFFFFu);
        TArray<uint8_t> bytes;
        EXPECT_TRUE(GrImageSaveToMemory(&bytes, u"white.tga", bits, nullptr, GR_FORMAT_ARGB8888,
                                        dims, 1));
        GrImageFree(bits);
        return MapBytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }
    void TearDown() override
    {
        AvTest::TearDown();
        m_device.reset();
    }
    std::unique_ptr<AvTestDevice> m_device;
};

TEST_F(AvCharBarTest, TheBarDrawsAsATwoLayerStripRewrittenWhenTheFillChanges)
{
    auto* view = static_cast<AvChar*>(MakeChar(1, 0, 0, 3));
    ASSERT_NE(view->m_statusBar.barModel, nullptr);
    AvCharChangeHealth(1, 2, -0.5f, 0, 0);
    view->Update(0);
    EXPECT_EQ(view->m_statusBar.fill, 0.5f);
    view->SetFlag(VIEW_FLAG_TARGET, true);
    TArray<HGrModel> models;
    view->RenderStatusBar(&models);
    ASSERT_EQ(models.Count(), 2u); // the bar and the target marker

    std::vector<AvCharDraw> draws = AvCharDrawModels(&models);
    ASSERT_EQ(draws.size(), 2u);
    const AvCharDraw& bar = draws[0].type == DDI_CMD_DRAW_DYNAMIC ? draws[0] : draws[1];
    const AvCharDraw& marker = &bar == &draws[0] ? draws[1] : draws[0];
    ASSERT_EQ(bar.type, uint32_t(DDI_CMD_DRAW_DYNAMIC));
    EXPECT_EQ(marker.type, uint32_t(DDI_CMD_DRAW_STATIC));
    EXPECT_EQ(bar.colour, view->GetRelationColor());
    EXPECT_EQ(DdiDynamicGetFvf(bar.geometry), AVCHAR_BAR_FVF);
    EXPECT_EQ(GrFvfGetStride(AVCHAR_BAR_FVF), AVCHAR_BAR_FLOATS * 4);
    EXPECT_EQ(DdiDynamicGetIndexCount(bar.geometry), AVCHAR_BAR_INDICES);
    EXPECT_EQ(bar.geometry, IGrDynasetFromHandle(view->m_statusBar.vertexSet)->GetId());
    EXPECT_EQ(DdiDynamicGetVertexCount(bar.geometry), AVCHAR_BAR_VERTICES);
    std::vector<float> v = AvCharBarVertices(view->m_statusBar.vertexSet);
    ASSERT_EQ(v.size(), AVCHAR_BAR_VERTICES * AVCHAR_BAR_FLOATS);
    // The right end of the fill closes at its fraction of the 27 units.
    EXPECT_NEAR(v[9 * AVCHAR_BAR_FLOATS], 0.0f, 1e-5);

    // A blow rewrites the same vertex set for the next frame.
    AvCharChangeHealth(1, 2, -0.25f, 0, 0);
    view->Update(0);
    view->RenderStatusBar(&models);
    draws = AvCharDrawModels(&models);
    ASSERT_FALSE(draws.empty());
    v = AvCharBarVertices(view->m_statusBar.vertexSet);
    EXPECT_NEAR(v[9 * AVCHAR_BAR_FLOATS], -13.5f + 27.0f * 0.25f, 1e-5);
}

class AvCharPlateTest : public AvCharTest
{
  protected:
    void TearDown() override
    {
        GuildCliReset();
        MissionCliGetContext()->map = MISSION_MAPS;
        AvCharTest::TearDown();
    }
    // A player's view of its own, not the fixture's named stand-in.
    static AvChar* Player(uint32_t agent, uint32_t player)
    {
        MakeAgent(agent, 0, 0);
        auto* view = new AvChar(agent, 0, 3, player);
        ManagerAddAgent(view);
        return view;
    }
    static std::u16string Expected(uint32_t text, const char16_t* name, const char16_t* tag)
    {
        return tag ? TextEncode(text, TEXT_PARAM_CODED_1, name, TEXT_PARAM_LITERAL_2, tag,
                                TEXT_PARAM_END)
                   : TextEncode(text, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
    }
};

TEST_F(AvCharPlateTest, GuildTagsAndTheDead)
{
    GuildCliContext* guilds = GuildCliGetContext();
    guilds->playerGuildId = 5;
    guilds->guilds[5].tag = u"OWN";
    guilds->guilds[6].tag = u"FLG";
    guilds->guilds[6].flags = 1;
    guilds->guilds[6].memberFlags = 2;
    guilds->guilds[7].tag = u"OTH";
    guilds->guilds[7].flags = 1;
    guilds->guilds[7].memberFlags = 1;
    AvChar* view = Player(1, 9);
    const std::u16string name = CharCliAgentGetName(1);
    struct
    {
        uint32_t mapKind, guild, text;
        const char16_t* tag;
    } cases[] = {
        {AV_MAP_GAME, 5, 2067, u"OWN"},    // outside outposts every tag reads alike
        {AV_MAP_OUTPOST, 5, 2068, u"OWN"}, // the player's own guild
        {AV_MAP_OUTPOST, 6, 32577, u"FLG"},
        {AV_MAP_OUTPOST, 7, 2067, u"OTH"}, // flagged, but member flags of 1
        {AV_MAP_OUTPOST, 8, 0, nullptr},   // a guild without a known tag
        {AV_MAP_OUTPOST, 0, 0, nullptr},   // no guild (not the player's own)
    };
    for (const auto& c : cases) {
        MissionCliGetContext()->map = c.mapKind;
        AvShutdown();
        AvInit();
        view = Player(1, 9);
        view->m_dataVisible.guildId = uint16_t(c.guild);
        const std::u16string shown = view->GetDisplayName();
        if (c.tag)
            EXPECT_EQ(shown, Expected(c.text, name.c_str(), c.tag)) << c.guild;
        else
            EXPECT_EQ(shown, name) << c.guild;
    }
    // A name as the server spelt it (no coded text) is shown as it is.
    CharCliContextGet()->agentRecs.resize(2);
    CharCliContextGet()->agentRecs[1].name = u"Bob";
    CharCliContextGet()->agentRecs[1].named = true;
    view->m_dataVisible.guildId = 5;
    EXPECT_EQ(std::u16string(view->GetDisplayName()), u"Bob");
    // A dead non-player is named as dead; a living one plainly.
    AvChar* npc = View(2);
    EXPECT_EQ(std::u16string(npc->GetDisplayName()), std::u16string(CharCliAgentGetName(2)));
    npc->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_EQ(std::u16string(npc->AvChar::GetDisplayName()),
              Expected(2027, CharCliAgentGetName(2), nullptr));
}

TEST_F(AvCharPlateTest, ATitleOutsideTheTitleTableShowsNoLine)
{
    // The server's title number indexes the client's table: one past it is
    // logged and shows nothing, on any map.
    CharCliContextGet()->players.resize(4);
    CharCliContextGet()->players[3].title = CharCliTitleGetEntryCount() + 1;
    for (uint32_t mapKind : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        MissionCliGetContext()->map = mapKind;
        AvChar* view = Player(1, 3);
        AvPlateInfo plate, second;
        view->GetUiInfo(&plate, &second);
        EXPECT_EQ(second.text, nullptr) << mapKind;
        EXPECT_EQ(plate.passiveColour, (plate.colour & 0xFFFFFF) | 0xC0000000);
        AvRemoveChar(1);
    }
}

} // namespace
