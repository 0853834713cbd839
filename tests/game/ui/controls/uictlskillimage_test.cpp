// The skill image and its overlays over an injected frame clock: frame
// cells, requirement markers, highlight priority, the animations, the
// countdown bar, the recharge dial and the icon cache references.
#include "game/ui/controls/uictlskillimage.h"

#include "base/rtl/file.h"
#include "engine/controls/ctlprogress.h"
#include "game/ui/controls/uictlskilleffect.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictlskilltest.h"
#include "engine/gr/record/grrecord.h"

#include <cmath>

namespace {

using namespace Controls::SkillImage;

// Fixture for the image tests: every test starts with a parent frame, two skill rows (100 plain,
// 101 elite) and one reference on the icon cache. Tests add further rows under their own ids
// before they use them.
class UiCtlSkillImageTest : public CtlFixture
{
  protected:
    // The base fixture comes up first because Parent() makes a frame. The cache reference is taken
    // before any image exists, so the tests can read s_iconTextureCache directly.
    void SetUp() override
    {
        CtlFixture::SetUp();
        SkillTest::Install();
        SkillTest::Rows()[100] = SkillTest::Row(4);
        SkillTest::Rows()[101] = SkillTest::Row(6, SKILL_FLAG_ELITE, 10);
        AddIconCacheRef(); // the "Game" frame's reference
        m_parent = Parent();
    }
    // The children are destroyed and a step is run while the cache reference is still held, so the
    // images can give up their icons before the last reference goes. The skill table is reset at
    // the very end, after the frames that read it.
    void TearDown() override
    {
        FrameDestroyChildren(m_parent);
        Step();
        ReleaseIconCacheRef();
        CtlFixture::TearDown();
        SkillTest::Reset();
    }
    // Makes a 56 by 56 image at (100, 100) and runs one step, so that frame work due after
    // creation is done before the test sends its first message.
    uint32_t Image(uint32_t styles = 0)
    {
        const uint32_t image = Make(m_parent, GmCtlSkillImageProc, styles, 100, 100, 56, 56);
        Step();
        return image;
    }
    // Passes a plain number in the message pointer itself. Messages that take a struct must go
    // through FrameSendMessage with the struct's address instead.
    static void Send(uint32_t frameId, uint32_t msgId, uintptr_t value)
    {
        FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(value), nullptr);
    }
    // False for a child that is hidden and also for one that does not exist. Where a test must
    // prove that an overlay was destroyed, it asks FrameGetChild instead.
    static bool Shown(uint32_t image, uint32_t code)
    {
        const uint32_t child = FrameGetChild(image, code);
        return child && FrameIsShown(child);
    }
    uint32_t m_parent = 0;
};

} // namespace

TEST_F(UiCtlSkillImageTest, FrameCellAndBorderColourFollowTypeEliteAndStyle)
{
    SkillTest::Rows()[102] = SkillTest::Row(8, SKILL_FLAG_ELITE);
    SkillTest::Rows()[103] = SkillTest::Row(6, 0, 3);
    SkillTest::Rows()[104] = SkillTest::Row(12);
    const uint32_t typed = GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME;
    // Each case gives skill, styles, expected cell and expected border colour. Skill 0 shows cell
    // 8 in white even with the typed style. Without that style the type no longer matters to the
    // colour: 101 (type 6) and 104 (type 12) share one, while the elite 101 takes cell 9 and the
    // plain 104 cell 8.
    const struct
    {
        unsigned skill;
        uint32_t styles;
        unsigned cell;
        uint32_t color;
    } cases[] = {
        {0, typed, 8, 0xFFFFFFFF},      {100, typed, 4, 0xFFE93DB5}, {101, typed, 11, 0xFFBE9F49},
        {101, 0, 9, 0xFFC3C1BB},        {102, typed, 1, 0xFFDFB13E}, {103, typed, 2, 0xFFA8D438},
        {104, typed, 6, 0xFF4E9C49},    {104, 0, 8, 0xFFC3C1BB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFrameCell(c.skill, c.styles), c.cell) << c.skill;
        EXPECT_EQ(GetBorderColor(c.skill, c.styles), c.color) << c.skill;
    }
}

TEST_F(UiCtlSkillImageTest, RequirementMarkersAndFailures)
{
    SkillTest::World& w = SkillTest::W();
    // Owner 7 in the cases below is this controlled character. Owners 0 and 8 are not, so their
    // required links are left out of the result.
    w.controlled = 7;
    w.target = 9;
    // Starts from a stock row of the type and sets just the fields that the requirement check
    // depends on, so that each case varies one condition at a time.
    auto row = [](uint32_t type, uint32_t provided, uint32_t required, uint32_t weapon) {
        GmSkillRow r = SkillTest::Row(type);
        r.providedLink = provided;
        r.requiredLinks = required;
        r.weaponReq = weapon;
        return r;
    };
    const uint32_t warn = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    // The expected values are provided link, required link, weapon kind and the failed flag. 6
    // means no link and 9 no weapon kind, so {6, 6, 9, 0} is an image without markers. A weapon
    // requirement that is met shows no marker either: bit 0x1 with type 2 held gives 9, with type
    // 5 held it gives kind 0 and a failure.
    const struct
    {
        GmSkillRow row;
        uint32_t owner, styles, action, heldType;
        bool held;
        Requirements expected;
    } cases[] = {
        // Provided links by the row, else by the type.
        {row(0, 3, 0, 0), 7, warn, 0, 0, false, {0, 6, 9, 0}},
        {row(6, 0, 0, 0), 7, warn, 0, 0, false, {3, 6, 9, 0}},
        {row(25, 0, 0, 0), 0, 0, 0, 0, false, {5, 6, 9, 0}},
        // A required link the target meets (action 1 gives bit 0x2) and one it does not.
        {row(0, 0, 0x2, 0), 7, warn, 1, 0, false, {6, 6, 9, 0}},
        {row(0, 0, 0x2, 0), 7, warn, 3, 0, false, {6, 1, 9, 1}},
        // Without the style the link shows and nothing fails.
        {row(0, 0, 0x4, 0), 7, 0, 0, 0, false, {6, 2, 9, 0}},
        // Only the controlled character's links count.
        {row(0, 0, 0x2, 0), 8, warn, 3, 0, false, {6, 6, 9, 0}},
        // Weapons: held, not held, and a requirement of bit 0x4 alone (kind none).
        {row(0, 0, 0, 0x1), 7, warn, 0, 2, true, {6, 6, 9, 0}},
        {row(0, 0, 0, 0x1), 7, warn, 0, 5, true, {6, 6, 0, 1}},
        {row(0, 0, 0, 0xB9), 7, warn, 0, 0, false, {6, 6, 4, 1}},
        {row(0, 0, 0, 0x4), 7, warn, 0, 0, false, {6, 6, 9, 0}},
        // Two requirement bits: the first matching kind shows; a weapon meeting either holds.
        {row(0, 0, 0, 0x18), 7, warn, 0, 0, false, {6, 6, 2, 1}},
        {row(0, 0, 0, 0x46), 7, warn, 0, 26, true, {6, 6, 9, 0}},
        {row(0, 0, 0, 0x46), 7, warn, 0, 32, true, {6, 6, 5, 1}},
    };
    // The cases share row 200 and one world, so the row, the action state and the held weapon are
    // all written before each evaluation. The index i in the output names the failing case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SkillTest::Rows()[200] = c.row;
        w.actionState = c.action;
        w.hasWeapon = c.held;
        w.weaponType = c.heldType;
        const Requirements r = EvalRequirements(200, c.owner, c.styles);
        EXPECT_EQ(r.providedLink, c.expected.providedLink) << i;
        EXPECT_EQ(r.requiredLink, c.expected.requiredLink) << i;
        EXPECT_EQ(r.weaponKind, c.expected.weaponKind) << i;
        EXPECT_EQ(r.failed, c.expected.failed) << i;
    }
    // An observer's weapon never fails.
    w.observer = true;
    // Nothing is held, the owner is the controlled character and the warn style is on, which is
    // how the unarmed cases above fail. The observer flag alone has to bring the result to 0.
    w.hasWeapon = false;
    SkillTest::Rows()[200] = row(0, 0, 0, 0x1);
    EXPECT_EQ(EvalRequirements(200, 7, warn).failed, 0u);
}

TEST_F(UiCtlSkillImageTest, UnusableHidesDialPendingAndAdrenalineUntilItGoes)
{
    const uint32_t image = Image();
    const GmCtlSkillCountdown recharge{5, 10};
    const GmCtlSkillAdrenaline charge{1, 4};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmCtlSkillCountdown*>(&recharge), nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, const_cast<GmCtlSkillAdrenaline*>(&charge), nullptr);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 1);
    // The dial wins over pending; the fill goes with the dial.
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    // Pending was sent while the dial was up, so it is remembered but not shown.
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE, 1);
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_UNUSABLE));
    // Unusable covers the dial and the fill without clearing their state: both come back below
    // with no new recharge or adrenaline message.
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNUSABLE, 0);
    // The overlay has to be gone, not just hidden, so the child itself is looked up.
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_UNUSABLE));
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    // Without the dial the pending overlay shows and hides the fill.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, nullptr, nullptr);
    // No second pending message is sent. The flag set under the dial takes effect as soon as the
    // null recharge removes the dial.
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    // The idle highlight only when nothing else shows.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT, 1);
    // Pending is still on, so the request for the idle highlight is kept without making a child.
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 0);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr, nullptr); // {0, 0}: full
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
    // The highlight appears from the earlier request once pending is off and the adrenaline is
    // full, which leaves no overlay in its way.
    EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE));
}

TEST_F(UiCtlSkillImageTest, SkillIdsHoldIconReferencesAndOutOfTableIdsShowNoSkill)
{
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 100);
    Step();
    // The cache is keyed by icon file id, which for skill 100 is 0x80064.
    const uint32_t icon100 = 0x80000 + 100;
    ASSERT_TRUE(s_iconTextureCache->Find(icon100));
    EXPECT_EQ(s_iconTextureCache->Find(icon100)->GetReferenceCount(), 1u);
    // The build count is taken after the first step has settled. The step after the repeated
    // message gives a needless rebuild the chance to run and be counted.
    const unsigned builds = CtlTest::Builds(image);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 100); // the same skill: nothing
    Step();
    EXPECT_EQ(CtlTest::Builds(image), builds);
    // An id beyond the table (from a server's skill bar) shows no skill.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILLS);
    Step();
    // The entry stays in the cache at zero references, so Find still returns it here. Dropping the
    // last reference does not evict an icon.
    EXPECT_EQ(s_iconTextureCache->Find(icon100)->GetReferenceCount(), 0u);
    const GmCtlSkillIconModel model =
        FrameAsk<GmCtlSkillIconModel>(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL);
    // Even with no skill the image hands out a model, and the caller has to close it.
    ASSERT_TRUE(model.model);
    HandleClose(model.model);
    FrameDestroy(image);
    Step();
}

TEST_F(UiCtlSkillImageTest, AnimationStepsSixteenImagesASecondAndFlashEndsSolid)
{
    // Starts on image 15, the last of the sixteen, with no time gathered.
    GmCtlSkillAnim anim{15, 0};
    EXPECT_FALSE(anim.Step(0.03f));
    // One image lasts 1/16 s, or 0.0625 s. The first 0.03 s is too short, but it is carried over:
    // 0.03 + 0.04 = 0.07 s passes the mark, and the index goes from 15 back to 0.
    EXPECT_TRUE(anim.Step(0.04f));
    EXPECT_EQ(anim.imageIndex, 0u); // wraps
    // Never flashes before a timer; a timer of 0 neither flashes nor turns solid.
    GmCtlSkillFlash flash;
    EXPECT_FALSE(flash.Step(100));
    flash.SetTimer(0);
    EXPECT_FALSE(flash.Step(0.1f));
    EXPECT_FALSE(flash.solid);
    // 6 s: quiet for the first 2 s, then toggling ever faster, solid at the end.
    flash.SetTimer(6);
    // 1.9 s of the 6 s leaves 4.1 s, just before the flashing may begin.
    EXPECT_FALSE(flash.Step(1.9f));
    unsigned toggles = 0;
    // The remaining 4.1 s takes about 246 steps of 1/60 s, so the timer ends the loop. The limit
    // of 500 keeps the test from hanging if the timer never runs out.
    for (int i = 0; i < 500 && flash.timeLeft > 0; ++i)
        toggles += flash.Step(1.0f / 60) ? 1 : 0;
    EXPECT_TRUE(flash.solid);
    EXPECT_GT(toggles, 8u);
}

TEST_F(UiCtlSkillImageTest, CountdownBarRunsDownAndInfinityStaysFull)
{
    const uint32_t image = Image();
    const GmCtlSkillCountdown half{5, 10};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR, const_cast<GmCtlSkillCountdown*>(&half), nullptr);
    // The progress bar is child 0 of the countdown overlay, not a direct child of the image.
    const uint32_t bar = FrameGetChild(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN), 0);
    ASSERT_TRUE(bar);
    // 5 of 10 seconds is half, or 5000 on the bar. The value is there without a step, so the
    // message itself must set it.
    EXPECT_EQ(CtlProgressGetCurrent(bar), 5000u);
    const GmCtlSkillCountdown forever{INFINITY, 10};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR, const_cast<GmCtlSkillCountdown*>(&forever), nullptr);
    Step(0.5f);
    // The bar found earlier is read again, so the new countdown has to reuse it. After half a
    // second an infinite time is still at the maximum.
    EXPECT_EQ(CtlProgressGetCurrent(bar), GM_CTL_SKILL_EFFECT_BAR_MAX);
    const GmCtlSkillCountdown done{0, 10};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_COUNTDOWN_BAR, const_cast<GmCtlSkillCountdown*>(&done), nullptr);
    // No time left removes the overlay within the message, without waiting for a step.
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN));
}

TEST_F(UiCtlSkillImageTest, RechargeDialRunsOutAndGoes)
{
    const uint32_t image = Image();
    const GmCtlSkillCountdown recharge{0.5f, 0.5f};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmCtlSkillCountdown*>(&recharge), nullptr);
    ASSERT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    // Up to 3 s of steps for a 0.5 s recharge. The loop stops as soon as the dial is gone, and the
    // limit ends it if the dial stays.
    for (int i = 0; i < 60 && FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE); ++i)
        Step(0.05f);
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));

    // A long recharge keeps its dial while the sweep's edge stands on the
    // same unit, and draws it again once the edge moved on.
    const GmCtlSkillCountdown slow{60, 60};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE,
                     const_cast<GmCtlSkillCountdown*>(&slow), nullptr);
    const uint32_t dial = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    ASSERT_TRUE(dial);
    Step(0.01f);
    // Serial of the one model in the dial's layer 0, which tells a redrawn dial from a kept one.
    // It is 0 when the layer does not hold exactly one recorded model.
    auto serial = [&] {
        const std::vector<HGrModel> models = Layer(dial, 0);
        const GrRecord::ModelInfo* info =
            models.size() == 1 ? GrRecord::GetModel(models[0]) : nullptr;
        return info ? info->serial : 0u;
    };
    const unsigned first = serial();
    // Rules out the 0 of a missing model, which would let the equality below pass without any dial
    // drawn.
    ASSERT_NE(first, 0u);
    Step(0.01f);
    Step(0.01f);
    // The two steps add 0.02 s of 60 s, about 0.12 degrees of the turn, too little to move the
    // edge to another unit.
    EXPECT_EQ(serial(), first);
    // 5 s of 60 s is 30 degrees, far enough that the old model can no longer stand.
    Step(5);
    EXPECT_NE(serial(), first);
}

TEST_F(UiCtlSkillImageTest, KeyLabelsCaptureAndRequirementChanges)
{
    // Several codes can share an image: 49 and 96 both give 0, 48 and 95 both give 9. Codes
    // without an image give -1.
    const struct
    {
        uint32_t key;
        int image;
    } keys[] = {{49, 0}, {57, 8}, {96, 0}, {48, 9}, {95, 9}, {32, 10}, {43, 21}, {44, -1}, {116, -1}};
    for (const auto& k : keys)
        EXPECT_EQ(GmCtlSkillEffectKeyImage(k.key), k.image) << k.key;
    const uint32_t image = Image();
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 49);
    EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY));
    // KEYS itself is a valid value and means no key, so it removes the label. One more breaks the
    // assertion checked next.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, KEYS);
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY));
    EXPECT_DEATH(Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, KEYS + 1), "key <= KEYS");
    // The capture spin is gone after its 3 seconds.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
    // Forty rounds make 4 s. Round 25 ends at 2.6 s, when the spin must still be there, and the
    // last one lies a full second past its end. Each round sends the render time as well as
    // stepping the frames.
    for (int i = 0; i < 40; ++i) {
        float render = 0.1f; // the render step the frame system broadcasts
        FrMsgBroadcast(FRAME_MSG_RENDER, &render, nullptr);
        Step(0.1f);
        if (i == 25) {
            EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
        }
    }
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
    // The requirements overlay reports a change only once.
    const uint32_t req = Make(image, GmCtlSkillEffectRequirementsProc, 0, 0, 0, 56, 56, 50);
    uint32_t values[4] = {1, 6, 9, 0};
    // The third argument differs from the expected answer in both calls, 9 against 1 and then 1
    // against 0, so an answer that merely echoed it would fail.
    uint32_t changed = FrameAsk<uint32_t>(req, GM_CTL_SKILL_EFFECT_REQ_MSG_SET, 9, values);
    EXPECT_EQ(changed, 1u);
    changed = FrameAsk<uint32_t>(req, GM_CTL_SKILL_EFFECT_REQ_MSG_SET, changed, values);
    EXPECT_EQ(changed, 0u);
}

TEST_F(UiCtlSkillImageTest, PrefetchTrimsTheCacheToItsLimit)
{
    // 300 different ids, starting at 0x90000 to stay clear of the skill icons at 0x80000. No image
    // uses them, so nothing holds them in the cache against trimming.
    std::vector<uint32_t> files(300);
    for (uint32_t i = 0; i < files.size(); ++i)
        files[i] = 0x90000 + i;
    PrefetchIcons(unsigned(files.size()), files.data());
    EXPECT_LE(s_iconTextureCache->GetCount(), ICON_CACHE_TRIM_LIMIT);
    EXPECT_TRUE(s_iconTextureCache->Find(files.back())); // the newest stay
    // An empty list may come with a null pointer.
    PrefetchIcons(0, nullptr);
}

// Icon and frame cell are one submodel whose material blends the frame cell
// (second texture set) over the icon (first set) in its last layer, so no
// ordering of the draw group's submodels can hide the frame; the icon's
// UVs crop it by 1/16, the frame's pick the cell (cell 4 at 0, 112 here).
TEST_F(UiCtlSkillImageTest, FrameCellLiesOverTheIconInOneSubmodel)
{
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    // One image goes through all four combinations, so each also checks the change from the state
    // before it. Skill 0 has to be built the same way as a real skill.
    for (const uintptr_t skill : {uintptr_t(0), uintptr_t(100)})
        for (const uintptr_t desaturated : {uintptr_t(0), uintptr_t(1)}) {
            SCOPED_TRACE(testing::Message() << "skill " << skill << " desaturated " << desaturated);
            Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
            Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, desaturated);
            // The new skill and desaturation are given a step to take effect before the model is
            // asked for.
            Step();
            const GmCtlSkillIconModel icon =
                FrameAsk<GmCtlSkillIconModel>(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL);
            ASSERT_TRUE(icon.model);
            const GrRecord::ModelInfo* model = GrRecord::GetModel(icon.model);
            ASSERT_TRUE(model);
            ASSERT_EQ(model->submodelMaterials.size(), 1u);
            EXPECT_EQ(model->sortGroup, 6u);
            const GrRecord::MaterialInfo* material =
                GrRecord::GetMaterialBySerial(model->submodelMaterials[0]);
            ASSERT_TRUE(material);
            // Desaturation adds one layer below the frame cell, so the frame's index is taken from
            // the layer count and not fixed at 1.
            ASSERT_EQ(material->layerCount, desaturated ? 3u : 2u);
            const unsigned last = material->layerCount - 1;
            const GrRecord::TextureInfo* frames =
                GrRecord::GetTextureBySerial(material->textureSerials[last]);
            ASSERT_TRUE(frames);
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(GM_CTL_SKILL_IMAGE_ART_FRAMES, name);
            EXPECT_EQ(frames->fileName, name);
            EXPECT_EQ(material->texOps[last], GR_TEXOP_BLEND_ALPHA);
            // The frame has to blend in the same pass as the icon. With a new pass it would no
            // longer be a plain layer over the icon's result.
            EXPECT_EQ(material->layerFlags[last] & GR_TEXFLAG_NEW_PASS, 0u);
            for (unsigned layer = 0; layer < material->layerCount; ++layer)
                EXPECT_EQ(material->texSets[layer], layer == last ? 1 : 0) << layer;
            ASSERT_EQ(model->vertices.size(), 4u);
            // Vertices 0 and 3 lie on opposite sides of the quad, so their first-set u values show
            // the crop at both edges: 1/16 and 15/16.
            EXPECT_FLOAT_EQ(model->vertices[0].u, 1.0f / 16);
            EXPECT_FLOAT_EQ(model->vertices[3].u, 15.0f / 16);
            HandleClose(icon.model);
        }
    FrameDestroy(image);
    Step();
}
