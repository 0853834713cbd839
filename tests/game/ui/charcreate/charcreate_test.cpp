// The creation frame and its pages: the walk through the states, the
// buttons' rules, the slot order of a new character, the game server's
// answers, the pickers' grid and keys, the doll's head item, the body
// scale slider's rules and the sex cards with and without render targets.
#include "game/ui/game/charcreate/charcreate.h"

#include "engine/controls/ctlbutton.h"
#include "game/mission/missionmsg.h"
#include "game/ui/game/charcreate/crappear.h"
#include "game/ui/game/charcreate/crbody.h"
#include "game/ui/game/charcreate/crpages.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uigame.h"
#include "game/ui/uiart.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/charcreate/crtest.h"

#include <utility>
#include <vector>

namespace {

struct CharcreateTestWorld
{
    uint32_t slotIndex = 2;
    std::vector<uint32_t> presets;
    std::vector<uint32_t> notifications;
    std::vector<uint32_t> appearances;
};

CharcreateTestWorld& Charcreate()
{
    static CharcreateTestWorld s_world;
    return s_world;
}

// The pre-game scene as creation sees it.
int32_t CharcreateTestSceneProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case UI_PREGAME_MSG_GET_CREATE_SLOT:
            *static_cast<uint32_t*>(out) = Charcreate().slotIndex;
            return 0;
        case UI_PREGAME_MSG_SET_PRESET:
            Charcreate().presets.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case UI_PREGAME_MSG_SET_APPEARANCE:
            Charcreate().appearances.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case UI_PREGAME_MSG_GET_SCREEN_SPAN: {
            float* span = static_cast<float*>(out);
            span[0] = -0.5f;
            span[1] = 0.5f;
            return 0;
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
                return 0;
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// "Game": records what creation tells it.
int32_t CharcreateTestGameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_NOTIFY: {
            const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
            if (rec.childCode == CONTROL_CHAR_CREATE && rec.notifyId >= FRAME_NOTIFY_EX)
                Charcreate().notifications.push_back(rec.notifyId);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class CharCreateTest : public CrTestBase
{
  protected:
    void SetUp() override
    {
        CrTestBase::SetUp();
        Charcreate() = CharcreateTestWorld();
        m_game =
            FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, CharcreateTestGameProc, nullptr, u"Game");
        m_scene = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, CONTROL_PREGAME,
                              CharcreateTestSceneProc, nullptr, u"Pregame");
    }

    void TearDown() override
    {
        FrameDestroy(m_game);
        Step();
        CrTestBase::TearDown();
    }

    void Make(bool pvp = false)
    {
        CharCreateParam param{pvp ? 1u : 0u, m_scene};
        m_create = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, CONTROL_CHAR_CREATE, CharCreateProc,
                               &param, u"CharCreate");
        ASSERT_TRUE(m_create);
        m_context = CharCreateGetContext(m_create);
        ASSERT_TRUE(m_context);
        Step();
    }

    uint32_t Page(uint32_t code) const
    {
        const uint32_t page = FrameGetChild(m_create, code);
        return page && !FrameIsDestroying(page) ? page : 0;
    }

    void Click(uint32_t code)
    {
        ASSERT_TRUE(Page(code)) << "page " << code;
        FrameNotifyParent(Page(code), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Step();
    }

    // Answers the profession request the context has in flight.
    void AnswerProfession()
    {
        if (m_context->IsRequestPending())
            m_context->OnProfessionChanged(m_context->GetProfession());
    }

    // A step with the render broadcast of a real frame.
    void RenderStep()
    {
        float seconds = 1.0f / 60;
        FrMsgBroadcast(FRAME_MSG_RENDER, &seconds, nullptr);
        Step(seconds);
    }

    uint32_t m_game = 0, m_scene = 0, m_create = 0;
    CrContext* m_context = nullptr;
};

TEST_F(CharCreateTest, WalksThroughTheStatesAndBack)
{
    Make();
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_CHAPTER);
    EXPECT_TRUE(Page(CR_PAGE_CHAPTER) && FrameIsShown(Page(CR_PAGE_CHAPTER)));
    EXPECT_TRUE(Page(CR_PAGE_DOLL));
    EXPECT_FALSE(Page(CR_PAGE_PROFESSION));
    // The chapter page offers chapter 3 first: its profession request went.
    EXPECT_EQ(m_context->GetChapter(), 3u);
    ASSERT_EQ(Sent('p').size(), 1u);
    AnswerProfession();

    for (uint32_t state = 1; state < CR_STATES; ++state) {
        Click(CR_PAGE_STATE_NEXT);
        EXPECT_EQ(m_context->GetState(), state);
    }
    EXPECT_TRUE(FrameIsShown(Page(CR_PAGE_NAME)));
    EXPECT_TRUE(FrameIsShown(Page(CR_PAGE_STATE_CREATE)));
    EXPECT_FALSE(FrameIsShown(Page(CR_PAGE_STATE_NEXT)));
    EXPECT_FALSE(FrameIsShown(Page(CR_PAGE_CHAPTER)));
    // Camera presets: 0 until the appearance, then 2, 1 and 3.
    ASSERT_FALSE(Charcreate().presets.empty());
    EXPECT_EQ(Charcreate().presets.back(), 3u);
    for (uint32_t state = CR_STATES - 1; state > 0; --state)
        Click(CR_PAGE_STATE_PREV);
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_CHAPTER);
    EXPECT_EQ(Charcreate().presets.back(), 3u); // the appearance was reached once

    uint32_t cancelled = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_CANCELLED);
    EXPECT_EQ(cancelled, 0u);
    Click(CR_PAGE_STATE_CANCEL);
    ASSERT_EQ(Charcreate().notifications.size(), 1u);
    EXPECT_EQ(Charcreate().notifications[0], CR_NOTIFY_CANCELLED);
    cancelled = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_CANCELLED, cancelled);
    EXPECT_EQ(cancelled, 1u);
}

TEST_F(CharCreateTest, BackToProfessionsAfterASexChangeRebuildsTheCards)
{
    Make();
    AnswerProfession();
    Click(CR_PAGE_STATE_NEXT);
    const uint32_t picker = FrameGetChild(Page(CR_PAGE_PROFESSION), CR_CARD_PICKER);
    ASSERT_TRUE(picker);
    // Another profession is chosen, then the sex page changes the sex.
    FrameNotifyParent(picker, UI_CARDSELECT_NOTIFY_SELECT, 0, 2);
    Click(CR_PAGE_STATE_NEXT);
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_SEX);
    m_context->SetSex(1 - m_context->GetSex());
    Click(CR_PAGE_STATE_PREV);
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_PROFESSION);
    const uint32_t rebuilt = FrameGetChild(Page(CR_PAGE_PROFESSION), CR_CARD_PICKER);
    EXPECT_NE(rebuilt, picker);
    const int32_t selected = FrameAsk<int32_t>(rebuilt, UI_CARDSELECT_MSG_GET_SELECTED, -1);
    EXPECT_EQ(selected, 0); // profession 1's card
}

TEST_F(CharCreateTest, CreateIsEnabledOnlyWhenTheContextIsReady)
{
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    const uint32_t create = Page(CR_PAGE_STATE_CREATE);
    ASSERT_TRUE(create);
    EXPECT_FALSE(FrameIsEnabled(create)); // no valid name yet
    m_context->SetNameValid(true);
    EXPECT_TRUE(FrameIsEnabled(create));
    CrTest().now += 100;
    m_context->RequestProfession(2); // in flight
    EXPECT_FALSE(FrameIsEnabled(create));
    m_context->OnProfessionChanged(2);
    EXPECT_TRUE(FrameIsEnabled(create));
    m_context->RequestProfession(3); // within 50 ms: deferred
    EXPECT_FALSE(FrameIsEnabled(create));
    CrTest().now += 100;
    m_context->OnTick();
    m_context->OnProfessionChanged(3);
    EXPECT_TRUE(FrameIsEnabled(create));
    m_context->SetSlotColor(1, CrStarterColor(6)); // held for the spacing
    EXPECT_FALSE(FrameIsEnabled(create));
}

TEST_F(CharCreateTest, SlotOrderTakesTheNewCharacterAtItsNamePlace)
{
    struct Case
    {
        std::u16string stored;
        unsigned count, position, slot;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"", 0, 0, 0, u"\x01"},                         // the only character
        {u"\x02\x01", 2, 0, 2, u"\x03\x02\x01"},         // sorts first
        {u"\x02\x01", 2, 2, 2, u"\x02\x01\x03"},         // sorts last
        {u"\x01\x03", 2, 1, 1, u"\x01\x02\x03"},         // between
        {u"\x02", 3, 2, 3, u"\x02\x04"},                 // stored order shorter than the count
        {u"\x02\x01\x03\x04", 2, 1, 4, u"\x02\x05\x01"}, // longer: only the count is kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharCreateInsertSlotOrder(c.stored, c.count, c.position, c.slot), c.expected);
    // Past 255 characters nothing overflows.
    const std::u16string longOrder(300, u'\x01');
    EXPECT_EQ(CharCreateInsertSlotOrder(longOrder, 300, 300, 7).size(), 301u);
}

TEST_F(CharCreateTest, OversizedCreationAnswerIsRefusedAndTheNameKeptOutOfTheLog)
{
    Make();
    AnswerProfession();
    const uint8_t summary[80] = {};
    MissionCliCharCreatedRec rec = {{1, 2, 3, 4}, u"Secret Name", 9, 80, summary};
    FrameBroadcastMessage(MISSION_UI_MSG_CHAR_CREATED, &rec, nullptr);
    Step();
    EXPECT_EQ(Logged("summary of 80 bytes"), 1u);
    EXPECT_TRUE(FrameGetChild(m_create, CR_CHILD_CREATE_ERROR));
    EXPECT_FALSE(m_context->IsCreateSent());
    uint32_t waits = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_WAITS);
    EXPECT_EQ(waits, 0u);

    rec.summaryBytes = 64;
    FrameBroadcastMessage(MISSION_UI_MSG_CHAR_CREATED, &rec, nullptr);
    Step();
    EXPECT_TRUE(m_context->IsCreateSent());
    waits = FrameBroadcastAsk<uint32_t>(UI_MSG_CREATE_WAITS, waits);
    EXPECT_EQ(waits, 1u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Secret Name");
    EXPECT_EQ(Logged("Secret Name"), 0u);
}

TEST_F(CharCreateTest, RefusedCreationShowsTheErrorAndKeepsThePages)
{
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    const uint32_t code = 25;
    FrameBroadcastMessage(MISSION_UI_MSG_CREATE_FAILED, const_cast<uint32_t*>(&code), nullptr);
    Step();
    EXPECT_TRUE(FrameGetChild(m_create, CR_CHILD_CREATE_ERROR));
    EXPECT_EQ(m_context->GetState(), CREATE_STATE_NAME);
    EXPECT_TRUE(FrameIsEnabled(Page(CR_PAGE_NAME)));
}

TEST_F(CharCreateTest, PickerGridAndKeyMoves)
{
    EXPECT_FLOAT_EQ(CrPickHeight(5), 173);
    EXPECT_FLOAT_EQ(CrPickHeight(16), 73 * 4 + 27);
    // Five choices: four cells in the top row, one under the first.
    const float h = CrPickHeight(5);
    EXPECT_FLOAT_EQ(CrPickCellPos(h, 0).x, 8);
    EXPECT_FLOAT_EQ(CrPickCellPos(h, 0).y, h - 73 - 23);
    EXPECT_FLOAT_EQ(CrPickCellPos(h, 3).x, 3 * 73 + 8);
    EXPECT_FLOAT_EQ(CrPickCellPos(h, 4).x, 8);
    EXPECT_FLOAT_EQ(CrPickCellPos(h, 4).y, h - 2 * 73 - 23);

    struct Case
    {
        uint32_t action;
        int32_t index, choices, expected;
    };
    const Case cases[] = {
        {CTL_KEY_UP, 1, 5, 1},    {CTL_KEY_UP, 0, 5, 4},   {CTL_KEY_UP, 4, 5, 0},
        {CTL_KEY_DOWN, 1, 5, 1},  {CTL_KEY_DOWN, 0, 5, 4}, {CTL_KEY_DOWN, 4, 5, 0},
        {CTL_KEY_LEFT, 0, 5, 4},  {CTL_KEY_LEFT, 3, 5, 2}, {CTL_KEY_RIGHT, 4, 5, 0},
        {CTL_KEY_RIGHT, 2, 5, 3}, {CTL_KEY_UP, 2, 16, 14}, {CTL_KEY_DOWN, 13, 16, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrPickKeyMove(c.action, c.index, c.choices), c.expected)
            << "action " << c.action << " from " << c.index << " of " << c.choices;
}

// A column of pickers on the 608-unit page of a 1,024 x 768 screen: short
// ones keep their margin and gap; nine hair styles over sixteen hair colours
// squeeze both so that the colours end at the page's bottom (on the step
// bar), their label plate (8 over the top) clear of the styles and the
// styles' plate inside the page; two of four rows each stop there too.
TEST_F(CharCreateTest, APickerColumnFitsItsPage)
{
    struct Case
    {
        float upper, lower, upperY, lowerY;
    };
    const Case cases[] = {
        {CrPickHeight(9), CrPickHeight(8), 608 - 246 - 36, 608 - 246 - 36 - 40 - 173},
        {CrPickHeight(9), CrPickHeight(16), 608 - 246 - 27, 608 - 246 - 27 - 16 - 319},
        {CrPickHeight(16), CrPickHeight(16), 608 - 319 - 8, 0},
    };
    for (const Case& c : cases) {
        const CrPickColumn column = CrPickColumnLayout(608, c.upper, c.lower);
        EXPECT_FLOAT_EQ(column.upperY, c.upperY) << c.upper << " over " << c.lower;
        EXPECT_FLOAT_EQ(column.lowerY, c.lowerY) << c.upper << " over " << c.lower;
    }
}

TEST_F(CharCreateTest, PickersLieBetweenTheTitleAndTheSteps)
{
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_APPEARANCE);
    Step();
    ASSERT_TRUE(Page(CR_PAGE_APPEARANCE));
    // Each frame's bottom and top edges on the screen (y grows upwards).
    auto edges = [](uint32_t frameId) {
        FramePoint size{};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        const FramePoint bottom = FrameConvertPoint(frameId, FramePoint{0, 0}, 0);
        return std::pair<float, float>{bottom.y, bottom.y + size.y};
    };
    const float titleBottom = edges(Page(CR_PAGE_STATE_TITLE)).first;
    // The step indicator holds the bottom bar it draws.
    const auto [stepsBottom, stepsTop] = edges(Page(CR_PAGE_STATE));
    EXPECT_GE(stepsTop - stepsBottom, UI_ART_BOTTOM_BAR_HEIGHT);
    for (uint32_t code = 0; code < CR_PICKS; ++code) {
        const uint32_t picker = FrameGetChild(Page(CR_PAGE_APPEARANCE), code);
        const auto [bottom, top] = edges(picker);
        EXPECT_GT(top - bottom, 0) << "picker " << code;
        // The label's plate sticks out 8 pixels over the picker's top.
        const auto plate = edges(FrameGetChild(picker, CR_PICK_CHILD_LABEL_PLATE));
        EXPECT_FLOAT_EQ(plate.second, edges(FrameGetChild(picker, CR_PICK_CHILD_LABEL)).second + 8);
        EXPECT_LE(plate.second, titleBottom) << "picker " << code;
        EXPECT_GE(bottom, stepsTop) << "picker " << code;
    }
}

// The pickers' labels and the camera help take shadow render flags and keep
// their page's text style.
TEST_F(CharCreateTest, TheLabelsAndTheCameraHelpKeepTheirPagesTextStyle)
{
    const CUiTestTextStyles styles(16);
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_APPEARANCE);
    Step();
    ASSERT_TRUE(Page(CR_PAGE_APPEARANCE));
    std::vector<std::pair<uint32_t, uint32_t>> texts;
    for (uint32_t code = 0; code < CR_PICKS; ++code) {
        const uint32_t picker = FrameGetChild(Page(CR_PAGE_APPEARANCE), code);
        texts.push_back({picker, FrameGetChild(picker, CR_PICK_CHILD_LABEL)});
    }
    m_context->SetState(CREATE_STATE_NAME);
    Step();
    ASSERT_TRUE(Page(CR_PAGE_CAMERA_HELP));
    texts.push_back({Page(CR_PAGE_CAMERA_HELP), FrameGetChild(Page(CR_PAGE_CAMERA_HELP), 0)});
    for (const auto& [page, text] : texts) {
        ASSERT_TRUE(text) << page;
        EXPECT_EQ(FrameGetFontHeight(text), FrameGetFontHeight(page)) << page;
    }
    FrameDestroy(m_create);
    Step();
}

TEST_F(CharCreateTest, HeadItemShowsOnlyInTheBodyStateWithShowHead)
{
    struct Case
    {
        unsigned equip;
        uint32_t state;
        bool showHead, shown;
    };
    const Case cases[] = {
        {4, CREATE_STATE_APPEARANCE, true, false}, {4, CREATE_STATE_BODY, false, false},
        {4, CREATE_STATE_BODY, true, true},        {4, CREATE_STATE_NAME, true, false},
        {0, CREATE_STATE_APPEARANCE, true, false}, {1, CREATE_STATE_BODY, false, true},
        {2, CREATE_STATE_APPEARANCE, false, true}, {6, CREATE_STATE_NAME, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrDollSlotShown(c.equip, c.state, c.showHead), c.shown)
            << "slot " << c.equip << " state " << c.state;
    EXPECT_EQ(CrColorSlotHighlighted(6), 1u);
    EXPECT_EQ(CrColorSlotHighlighted(1), 0u);
}

TEST_F(CharCreateTest, BodyScaleSliderFollowsTheModel)
{
    // Off the screen: the slider fades out.
    EXPECT_EQ(CrBodyFollow(-0.5f, 1.2f, 0.5f, 1), CR_SPAN_OFFSCREEN);
    EXPECT_EQ(CrBodyFollow(-1.1f, 0.5f, 0.5f, 1), CR_SPAN_OFFSCREEN);
    EXPECT_EQ(CrBodyFollow(0, 0, 0.5f, 1), CR_SPAN_OFFSCREEN);
    // Ten per cent of the last high end or less keeps it; more moves it.
    EXPECT_EQ(CrBodyFollow(-0.5f, 0.54f, 0.5f, 1), CR_SPAN_KEEP);
    EXPECT_EQ(CrBodyFollow(-0.5f, 0.46f, 0.5f, 1), CR_SPAN_KEEP);
    EXPECT_EQ(CrBodyFollow(-0.5f, 0.56f, 0.5f, 1), CR_SPAN_RELAYOUT);
    EXPECT_EQ(CrBodyFollow(-0.5f, 0.44f, 0.5f, 1), CR_SPAN_RELAYOUT);
    // A faded slider comes back at once.
    EXPECT_EQ(CrBodyFollow(-0.5f, 0.5f, 0.5f, 0.1f), CR_SPAN_RELAYOUT);

    // The slider's thumb is half the screen wide, and its texture shimmers
    // a little to either side.
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_BODY);
    RenderStep();
    ASSERT_TRUE(Page(CR_PAGE_BODY_SCALE));
    const uint32_t slider = FrameGetChild(Page(CR_PAGE_BODY_SCALE), CR_BODY_CHILD_SLIDER);
    ASSERT_TRUE(slider);
    const CtlSliderMetrics metrics = FrameAsk<CtlSliderMetrics>(slider, CTLSLIDER_MSG_GET_METRICS);
    EXPECT_EQ(metrics.trackThickness, 16.0f);
    EXPECT_EQ(metrics.thumbHeight, 32.0f);
    EXPECT_EQ(metrics.thumbWidth, FrameGetScreenSize().x / 2);
    EXPECT_EQ(CrBodyThumbShimmer(0), 0.0f);
    EXPECT_NEAR(CrBodyThumbShimmer(3.14159265f / 2 / 5.737337f), 0.011021f, 1e-6f);
}

TEST_F(CharCreateTest, SexCardsFallBackWithoutRenderTargets)
{
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_SEX);
    Step();
    ASSERT_TRUE(Page(CR_PAGE_SEX));
    EXPECT_FALSE(CrSexHasTargets());
    const unsigned before = CrSexRenderCount();
    for (int i = 0; i < 3; ++i)
        RenderStep();
    EXPECT_EQ(CrSexRenderCount(), before);
}

class CharCreateTargetTest : public CharCreateTest
{
  protected:
    void SetUp() override
    {
        DdiRecord::SetAdapter(0x40 | 0x8000 | 0x80000 | 0x400000 | 0x800000, 256u << 20,
                              u"Recording adapter");
        CharCreateTest::SetUp();
        // A device in a mode answers its capabilities.
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
    }
    void TearDown() override
    {
        CharCreateTest::TearDown();
        DdiRecord::SetAdapter(0x40 | 0x8000 | 0x400000 | 0x800000, 256u << 20,
                              u"Recording adapter");
    }
};

TEST_F(CharCreateTargetTest, SexCardsRenderLiveIntoTwoTargets)
{
    Make();
    AnswerProfession();
    m_context->SetState(CREATE_STATE_SEX);
    Step();
    ASSERT_TRUE(Page(CR_PAGE_SEX));
    EXPECT_TRUE(CrSexHasTargets());
    const unsigned before = CrSexRenderCount();
    for (int i = 0; i < 3; ++i)
        RenderStep();
    EXPECT_EQ(CrSexRenderCount(), before + 6); // two cards a frame
    // Hidden in another state: nothing is rendered.
    m_context->SetState(CREATE_STATE_APPEARANCE);
    RenderStep();
    const unsigned hidden = CrSexRenderCount();
    RenderStep();
    EXPECT_EQ(CrSexRenderCount(), hidden);
}

} // namespace
