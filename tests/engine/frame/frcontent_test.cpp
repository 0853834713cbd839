// Content layers, frame models and the frame cache.
#include <algorithm>
#include <string>

#include "base/rtl/rtllog.h"
#include "tests/engine/frame/frtestutil.h"

using FrTest::g_handlers;
using FrTest::g_log;

namespace {

// Filled by LogSink, which is a plain function and so can't carry state of its own; SetUp empties
// it, so counts cover one test only.
std::vector<std::u16string> s_logLines;

void LogSink(int, const char16_t* text)
{
    s_logLines.push_back(text);
}

// Counts lines, not occurrences: a line holding the text twice counts once.
unsigned LinesContaining(const char16_t* part)
{
    unsigned n = 0;
    for (const std::u16string& line : s_logLines)
        n += line.find(part) != std::u16string::npos;
    return n;
}

// Null means that the layer holds no model at that index, so tests use it to check that a layer is
// empty. The pointer describes the model held at the time of the call; look it up again after a
// rebuild.
const GrRecord::ModelInfo* LayerModel(uint32_t frameId, unsigned layer, unsigned index = 0)
{
    unsigned count = 0;
    const HGrModel* models = FrContentGetLayer(FrameLookup(frameId), layer, &count);
    return index < count ? GrRecord::GetModel(models[index]) : nullptr;
}

// Every model serial drawn by the recorded commands, in order.
std::vector<unsigned> DrawnModels()
{
    std::vector<unsigned> drawn;
    for (const GrRecord::Command& cmd : GrRecord::Commands()) {
        if (cmd.kind == GrRecord::CMD_RENDER)
            drawn.insert(drawn.end(), cmd.models.begin(), cmd.models.end());
    }
    return drawn;
}

// The frame answers the background request with the default procedure's
// quad for another element, so that layer 0 holds a model of its own.
// Other messages go to the given handler, or to the base.
void DrawBackground(uint32_t frameId, Handler then = nullptr)
{
    g_handlers[frameId] = [then](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_DRAW && static_cast<FrameDrawRec*>(msg)->element == 0) {
            // The element is changed in a copy, so the sender's record still asks for element 0
            // after the call.
            FrameDrawRec background = *static_cast<FrameDrawRec*>(msg);
            background.element = 1;
            return FrameDefProc(hdr, &background, out);
        }
        return then ? then(hdr, msg, out) : FrameCallBaseProc(hdr, msg, out);
    };
}

// On message 8 the frame puts one art model into each of the given layers.
void FillLayers(uint32_t frameId, uint32_t layers)
{
    g_handlers[frameId] = [layers](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
            auto* built = static_cast<FrameContentBuiltRec*>(msg);
            for (unsigned layer = 1; layer < FRAME_CONTENT_LAYERS; ++layer) {
                // The shift binds tighter than the last &, so this tests one bit of the mask. With
                // layers = 1 << 7 and layer 7 invalid, 128 >> 7 & 1 is 1 for layer 7 and 0 for the
                // others. Layers that aren't invalid are skipped because adding to them stops the
                // program, as AddingOutsideARebuildIsRefused shows.
                if ((layers & built->invalidLayers) >> layer & 1)
                    FrameSetLayerArt(hdr->frameId, built->clientRect, u"ui\\art.tex",
                                     GrDims{64, 32}, GrPos{0, 0}, GrDims{64, 32}, 0, 0, layer,
                                     nullptr);
            }
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
}

// Adds log capture to the frame fixture. The sink is attached before the base set-up and removed
// after the base tear-down, so s_logLines also receives what those two log. The missing-file mark
// is cleared here too, since a failed ASSERT leaves a test before it reaches its own reset.
class FrameContentTest : public FrameTest {
protected:
    void SetUp() override
    {
        s_logLines.clear();
        LogRepeatClear();
        LogAddSink(LogSink);
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        LogRemoveSink(LogSink);
        GrRecord::SetMissingFile(u"ui\\late.tex", false);
    }
};

} // namespace

TEST_F(FrameContentTest, NewFrameBuildsItsBackgroundThenItsLayers)
{
    uint32_t frame = CreateAt(0, 10, 20, 100, 50);
    DrawBackground(frame);
    g_log.clear();
    Step();
    std::vector<uint32_t> seq;
    for (const LoggedMsg& m : g_log) {
        if (m.frameId == frame &&
            (m.msgId == FRAME_MSG_DRAW || m.msgId == FRAME_MSG_CONTENT_BUILT))
            seq.push_back(m.msgId);
    }
    EXPECT_EQ(seq, (std::vector<uint32_t>{FRAME_MSG_DRAW, FRAME_MSG_CONTENT_BUILT}));
    // This pointer is used again after the second step. That works because nothing is invalid by
    // then, so the layer keeps the same model.
    const GrRecord::ModelInfo* background = LayerModel(frame, 0);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->tag, FRAME_MODEL_TAG);
    EXPECT_EQ(background->sortGroup, FRAME_MODEL_SORT);
    EXPECT_EQ(GrRecord::GetMaterialBySerial(background->materialSerial)->color, 0xff000000u);
    EXPECT_TRUE(background->captured);
    // The model's bounds come out in screen units: the left edge is the frame's x of 10, and y1 is
    // 20 + 50 = 70.
    const GrRect onScreen = GrRecord::ModelScreenBounds(*background);
    EXPECT_FLOAT_EQ(onScreen.x0, 10);
    EXPECT_FLOAT_EQ(onScreen.y1, 70);

    // Nothing invalid: nothing rebuilt, and the command list is replayed.
    g_log.clear();
    // The build count is taken after the first step, so it tells a replay of the old command list
    // from a new build that happens to draw the same models.
    const unsigned builds = FrCacheGetBuildCount();
    GrRecord::ClearCommands();
    Step();
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_CONTENT_BUILT), 0u);
    EXPECT_EQ(FrCacheGetBuildCount(), builds);
    std::vector<unsigned> drawn = DrawnModels();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), background->serial), drawn.end());
}

TEST_F(FrameContentTest, FrameDrawingNoBackgroundLeavesLayerZeroEmpty)
{
    // Nothing in the chain answers the background request: what lies behind
    // the frame shows through. Other elements still get the layer's colour.
    uint32_t frame = CreateAt(0, 10, 20, 100, 50);
    // Starts as a non-null dummy, so that the check below can tell a handle that was cleared from
    // one that was never written.
    HGrModel made = reinterpret_cast<HGrModel>(uintptr_t(1));
    g_handlers[frame] = [&made](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
            FrameSendDraw(hdr->frameId, 0, 0, FrameRect{0, 0, 10, 10}, 0, &made);
            FrameSendDraw(hdr->frameId, 2, 0, FrameRect{0, 0, 10, 10}, 4, nullptr);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    // The count reaches up to the highest layer in use: the element went into layer 4, which gives
    // 5 although layer 0 is empty.
    EXPECT_EQ(FrContentGetLayerCount(FrameLookup(frame)), 5u);
    EXPECT_EQ(LayerModel(frame, 0), nullptr);
    EXPECT_EQ(made, nullptr) << "the caller's handle is cleared, not left dangling";
    const GrRecord::ModelInfo* element = LayerModel(frame, 4);
    ASSERT_TRUE(element);
    EXPECT_EQ(GrRecord::GetMaterialBySerial(element->materialSerial)->color, 0xff808080u);
}

TEST_F(FrameContentTest, HiddenAndShownAgainRebuildsTheSubtree)
{
    uint32_t parent = CreateAt(0, 0, 0, 100, 100);
    uint32_t child = CreateAt(parent, 0, 0, 10, 10);
    DrawBackground(child);
    Step();
    // Only the parent is hidden. The child loses its model through its ancestor, and its layer
    // count stays at 1 with nothing in layer 0.
    FrameShow(parent, 0);
    Step();
    EXPECT_EQ(FrContentGetLayerCount(FrameLookup(child)), 1u);
    EXPECT_EQ(LayerModel(child, 0), nullptr) << "an invisible frame keeps no models";
    // Cleared after the hiding step, so the counts below cover only the rebuild caused by showing
    // the parent again.
    g_log.clear();
    FrameShow(parent, 1);
    Step();
    EXPECT_EQ(FrTest::Count(parent, FRAME_MSG_CONTENT_BUILT), 1u);
    EXPECT_EQ(FrTest::Count(child, FRAME_MSG_CONTENT_BUILT), 1u);
    EXPECT_TRUE(LayerModel(child, 0));
}

TEST_F(FrameContentTest, FrameInvalidatingItselfWhileBuildingIsLoggedAndBuiltAgain)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    Step();
    // Each build makes layer 3 invalid again, which is the cycle to be detected; 1 << 3 is the 8
    // that appears in the logged message.
    g_handlers[frame] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
            FrameInvalidateLayers(hdr->frameId, 1 << 3);
        return FrameCallBaseProc(hdr, msg, out);
    };
    // The first step has already built the frame without this handler, so the content must be
    // invalidated to start the cycle.
    FrameInvalidateContent(frame);
    g_log.clear();
    Step();
    Step();
    // One build per step: the invalidation made during a build is served by the next step, not by
    // a loop inside the same one. Otherwise the count would pass 2.
    EXPECT_EQ(FrTest::Count(frame, FRAME_MSG_CONTENT_BUILT), 2u);
    // A cycle repeats every frame; the log says so once.
    EXPECT_EQ(LinesContaining(u"Frame: Cyclical model invalidation detected (layers:8)"), 1u);
    g_handlers.erase(frame);
}

TEST_F(FrameContentTest, AddingOutsideARebuildIsRefused)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    Step();
    // A death test runs its statement in a child process, so the failed assertion doesn't disturb
    // the frames of this one. The frame was built by the step before, so layer 2 is no longer
    // invalid and refuses the draw.
    EXPECT_DEATH(FrameSendDraw(frame, 0, 0, FrameRect{0, 0, 1, 1}, 2, nullptr),
                 "s_layerInvalid & 1 << layer");
    // Layer 10 is outside the range of layers, so the range assertion is the one that must stop
    // this call.
    EXPECT_DEATH(FrameSetLayerModels(frame, 0, nullptr, 10), "layer < FRAME_CONTENT_LAYERS");
}

TEST_F(FrameContentTest, FadesRunOnRenderTime)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    DrawBackground(frame);
    Step();
    FrameSetOpacity(frame, 0.5f);
    // Opacity is scaled to 255 and rounded to nearest: 0.5 * 255 = 127.5 gives 128.
    EXPECT_EQ(LayerModel(frame, 0)->alpha, 128u);
    // Going from 0 to 1 in 2 seconds is a rate of 0.5 per second. The fade picks up at the current
    // 0.5, so half a second later the opacity is 0.5 + 0.25 = 0.75.
    FrameFadeOpacity(frame, 0, 1, 2, 0);
    Step(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 0.75f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 1.0f) << "started halfway, ends one second later";
    EXPECT_EQ(LayerModel(frame, 0)->alpha, 255u);

    // A fade of no time ends at the next update; with the destroy flag the
    // frame goes one update later.
    FrameFadeOpacity(frame, 1, 0, 0, FRAME_FADE_DESTROY);
    Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 0);
    EXPECT_TRUE(FrameIsValid(frame));
    Step();
    EXPECT_FALSE(FrameIsValid(frame));
}

TEST_F(FrameContentTest, CustomOpacityReachesTheFrameInsteadOfItsModels)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    std::vector<float> told;
    // DrawBackground passes on the messages it doesn't answer itself, so this handler sees the
    // opacity message while the frame still has a model in layer 0 to compare with.
    DrawBackground(frame, [&told](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_OPACITY)
            told.push_back(*static_cast<const float*>(msg));
        return FrameCallBaseProc(hdr, msg, out);
    });
    Step();
    FrameSetCustomOpacity(frame, true);
    FrameSetOpacity(frame, 0.5f);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FLOAT_EQ(told[0], 0.5f);
    // With custom opacity on, the new value goes only to the frame's handler, and the model keeps
    // its full alpha.
    EXPECT_EQ(LayerModel(frame, 0)->alpha, 255u) << "the frame sets its models' alpha itself";

    FrameSetCustomOpacity(frame, false);
    FrameSetOpacity(frame, 0.25f);
    EXPECT_EQ(told.size(), 1u);
    // Back in the normal mode the value goes to the model and no message is sent: 0.25 * 255 =
    // 63.75 gives 64.
    EXPECT_EQ(LayerModel(frame, 0)->alpha, 64u);
}

TEST_F(FrameContentTest, TransparentFramesAndTheirChildren)
{
    uint32_t parent = CreateAt(0, 0, 0, 100, 100);
    uint32_t child = CreateAt(parent, 0, 0, 10, 10);
    uint32_t popup = CreateAt(parent, 0, 0, 10, 10, FRAME_STYLE_POPUP_ROOT);
    Step();
    // An opacity of zero makes the parent invisible and marks its ordinary child transparent at
    // once, without a step in between.
    FrameSetOpacity(parent, 0);
    EXPECT_FALSE(FrameIsVisible(parent));
    EXPECT_TRUE(FrameLookup(child)->state.Test(FRAME_STATE_TRANSPARENT));
    EXPECT_FALSE(FrameLookup(popup)->state.Test(FRAME_STATE_TRANSPARENT))
        << "a popup root keeps its own opacity";
    FrameSetOpacity(parent, 1);
    EXPECT_TRUE(FrameIsVisible(child));
}

TEST_F(FrameContentTest, ModalBackdropFadesInBehindTheFrame)
{
    uint32_t modal = CreateAt(0, 100, 100, 200, 100, FRAME_STYLE_MODAL);
    DrawBackground(modal);
    Step(0.1f);
    HGrModel backdrop = FrContentGetBackdropModel(FrameLookup(modal));
    ASSERT_TRUE(backdrop);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(backdrop);
    // The frame is only 200 wide and starts at 100, so a right edge of 1024, the screen width,
    // shows that the backdrop isn't cut to the frame.
    EXPECT_FLOAT_EQ(GrRecord::ModelScreenBounds(*info).x1, 1024) << "covers the whole screen";
    // The black is translucent in itself: an opaque colour material draws
    // opaque whatever the model's alpha and would hide the screen behind.
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(info->materialSerial);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->color & 0xFFFFFF, 0u);
    // The top byte of the colour is its alpha: 20 % of 255 is 51.
    EXPECT_EQ(material->color >> 24, 51u) << "20 % black";
    // Two more steps of 0.1 make three in all, by which the fade has reached 51. The longer step
    // after them checks that it stays there and doesn't go on to 255.
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(info->alpha, 51u);
    Step(0.5f);
    EXPECT_EQ(info->alpha, 51u);
    // Drawn before the frame's own background.
    GrRecord::ClearCommands();
    Step();
    std::vector<unsigned> drawn = DrawnModels();
    auto at = std::find(drawn.begin(), drawn.end(), info->serial);
    ASSERT_NE(at, drawn.end());
    // Checked before the next element is read: if the backdrop were the last model drawn, at + 1
    // would be the end of the list.
    ASSERT_NE(at + 1, drawn.end());
    EXPECT_EQ(*(at + 1), LayerModel(modal, 0)->serial);
}

TEST_F(FrameContentTest, CaretLayerBlinksOnlyOnTheFocus)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    FillLayers(frame, 1 << 7);
    Step();
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 0u);
    // The second argument holds the states to set and the third those to clear, so this call gives
    // the focus and the one at the end of the test takes it away.
    FrameStateChange(FrameLookup(frame), FRAME_STATE_FOCUS, 0, 0);
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 1u);
    // Counted from gaining the focus, the caret is on at 0.3, off at 0.6 and on again at 1.2
    // seconds. The first lit phase therefore ends somewhere after 0.3 and no later than 0.6.
    Step(0.3f);
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 1u);
    Step(0.3f);
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 0u);
    Step(0.6f);
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 1u);
    FrameStateChange(FrameLookup(frame), 0, FRAME_STATE_FOCUS, 0);
    // Losing the focus turns the layer off at once, without a step, though the caret was in a lit
    // phase just before.
    EXPECT_EQ(LayerModel(frame, 7)->enabled, 0u);
}

TEST_F(FrameContentTest, ArtTexturesAreSharedByCaseInsensitiveName)
{
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    g_handlers[frame] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
            // Three requests go to the same layer: two spellings of one name, then a rectangle
            // whose left and right edges are both 5 and which therefore has no width.
            FrameSetLayerArt(hdr->frameId, FrameRect{0, 0, 64, 32}, u"ui\\Panel.tex",
                             GrDims{64, 32}, GrPos{0, 0}, GrDims{64, 32}, 0, 0, 1, nullptr);
            FrameSetLayerArt(hdr->frameId, FrameRect{0, 0, 64, 32}, u"UI\\PANEL.TEX",
                             GrDims{64, 32}, GrPos{0, 0}, GrDims{64, 32}, 0, 0, 1, nullptr);
            FrameSetLayerArt(hdr->frameId, FrameRect{5, 5, 5, 20}, u"ui\\Panel.tex",
                             GrDims{64, 32}, GrPos{0, 0}, GrDims{64, 32}, 0, 0, 1, nullptr);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    EXPECT_EQ(GrRecord::FileTextureCount(u"ui\\Panel.tex"), 1u);
    // The texture is loaded under the spelling that was asked for first. The second spelling finds
    // that entry, so no file is loaded under the upper-case name.
    EXPECT_EQ(GrRecord::FileTextureCount(u"UI\\PANEL.TEX"), 0u);
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(frame), 1, &count);
    EXPECT_EQ(count, 2u) << "an empty rectangle makes no model";

    // The whole art samples from the first to the last texel centre.
    const GrRecord::ModelInfo* art = LayerModel(frame, 1);
    // The coordinates are pulled in by half a texel at each edge, so filtering doesn't reach past
    // the art: across 64 texels u runs from 0.5 / 64 to 63.5 / 64. Vertex 0 has the smallest u but
    // the largest v.
    EXPECT_FLOAT_EQ(art->vertices[0].u, 0.5f / 64);
    EXPECT_FLOAT_EQ(art->vertices[1].u, 63.5f / 64);
    EXPECT_FLOAT_EQ(art->vertices[2].v, 0.5f / 32);
    EXPECT_FLOAT_EQ(art->vertices[0].v, 31.5f / 32);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(art->materialSerial);
    EXPECT_EQ(material->layerFlags[0], 0x180u | 0x12u);
    EXPECT_EQ(material->flags, 992u);
    unsigned missing = 0;
    EXPECT_EQ(FrModelGetCacheCount(&missing), 1u);
    EXPECT_EQ(missing, 0u);
}

TEST_F(FrameContentTest, MissingArtIsDrawnBlankAndPickedUpWhenItArrives)
{
    // Marked missing before the frame exists, so that its very first build meets the missing file.
    GrRecord::SetMissingFile(u"ui\\late.tex", true);
    uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    g_handlers[frame] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
            FrameSetLayerArt(hdr->frameId, FrameRect{0, 0, 64, 64}, u"ui\\late.tex",
                             GrDims{64, 64}, GrPos{0, 0}, GrDims{64, 64}, 0, 0, 2, nullptr);
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    const GrRecord::ModelInfo* art = LayerModel(frame, 2);
    ASSERT_TRUE(art);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(art->materialSerial);
    const GrRecord::TextureInfo* placeholder =
        GrRecord::GetTextureBySerial(material->textureSerials[0]);
    // The model exists even though the file doesn't. Its texture is told apart from a loaded one
    // by the empty file name and the width of 4.
    EXPECT_TRUE(placeholder->fileName.empty()) << "a transparent placeholder";
    EXPECT_EQ(placeholder->dims.x, 4u);
    // A second build asks for the same file again, which shows that the log line isn't repeated
    // for each request.
    FrameInvalidateContent(frame);
    Step();
    EXPECT_EQ(LinesContaining(u"ui\\late.tex"), 1u) << "reported once";

    // The file arrives (downloaded or repaired): the next rebuild uses it.
    GrRecord::SetMissingFile(u"ui\\late.tex", false);
    FrameInvalidateContent(frame);
    Step();
    // The rebuild can replace the layer's models, so the model and its material are looked up
    // again instead of reusing the earlier pointers.
    art = LayerModel(frame, 2);
    material = GrRecord::GetMaterialBySerial(art->materialSerial);
    EXPECT_EQ(GrRecord::GetTextureBySerial(material->textureSerials[0])->fileName,
              u"ui\\late.tex");
}

TEST_F(FrameContentTest, BorderAndPatternModels)
{
    FrameRect narrow{0, 0, 30, 100};
    // The side margins of 20 and 40 need 60 units but the rectangle is only 30 wide, so they
    // shrink in proportion: the left gets 30 * 20 / 60 = 10 and the right 20. The middle column
    // then has no width, which is why vertices 1 and 2 share x = 10. The height of 100 has room
    // for both margins of 10, giving 10 and 90.
    HGrModel border = FrModelBorder(narrow, FrameRect{20, 10, 40, 10}, u"ui\\border.tex",
                                    GrDims{64, 64}, 0, 0);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(border);
    // The border is a grid of 4 by 4 vertices with 9 cells, and each cell takes two triangles: 9 *
    // 6 = 54 indices.
    ASSERT_EQ(info->vertices.size(), 16u);
    EXPECT_EQ(info->indices.size(), 54u);
    EXPECT_FLOAT_EQ(info->vertices[1].x, 10) << "split in the ratio 20 : 40";
    EXPECT_FLOAT_EQ(info->vertices[2].x, 10);
    EXPECT_FLOAT_EQ(info->vertices[4].y, 10);
    EXPECT_FLOAT_EQ(info->vertices[8].y, 90);
    // A model made directly, not through a layer, belongs to the caller, who must close its
    // handle. info still refers to it and is set anew before the next use.
    HandleClose(border);

    HGrModel pattern = FrModelPattern(FrameRect{0, 0, 64, 32}, 0xffff0000, 0x55555555);
    info = GrRecord::GetModel(pattern);
    ASSERT_EQ(info->vertices.size(), 8u);
    // The width of 64 divided by the repeat of 32 gives u = 2 at the right edge.
    EXPECT_FLOAT_EQ(info->vertices[1].u, 2) << "the pattern repeats every 32 units";
    EXPECT_FLOAT_EQ(info->vertices[5].u, 1);
    HandleClose(pattern);
}

TEST_F(FrameContentTest, DrawingOrderGroupsSiblingsByOrderValue)
{
    uint32_t a = CreateAt(0, 0, 0, 100, 100);
    uint32_t a1 = CreateAt(a, 0, 0, 10, 10);
    uint32_t b = CreateAt(0, 50, 50, 100, 100);
    uint32_t b1 = CreateAt(b, 0, 0, 10, 10);
    Step();
    // Siblings with the same order value are drawn level by level: a and b first, then the
    // children of both. Once b has a higher value, a is finished with its whole subtree before b
    // starts.
    EXPECT_EQ(DrawOrder(), (std::vector<uint32_t>{0, a, b, a1, b1}));
    FrameSetDepth(b, 1);
    EXPECT_EQ(DrawOrder(), (std::vector<uint32_t>{0, a, a1, b, b1}));

    // Popups and overlays draw above the tree; hidden frames leave the order
    // at once.
    uint32_t popup = CreateAt(0, 0, 0, 10, 10, FRAME_STYLE_POPUP_ROOT);
    uint32_t overlay = CreateAt(0, 0, 0, 10, 10, FRAME_STYLE_OVERLAY_ROOT);
    FrameShow(a1, 0);
    // No step runs between these changes and the check, so the order must already reflect them
    // when it is asked for.
    EXPECT_EQ(DrawOrder(), (std::vector<uint32_t>{0, a, b, b1, popup, overlay}));
    EXPECT_GT(FrCacheGetZLevel(FrameLookup(overlay)), FrCacheGetZLevel(FrameLookup(popup)));

    // While the interface is hidden, hideable frames are left out but their
    // children are drawn.
    FrameSetStateFlag4000(b1, 0);
    // Zero hides the interface. Only b1 had its flag cleared above, so it alone stays in the order
    // while its parent b, the popup and the overlay drop out.
    FrameSetSuspended(0);
    EXPECT_FALSE(FrameIsInterfaceShown());
    EXPECT_EQ(DrawOrder(), (std::vector<uint32_t>{b1}));
    FrameSetSuspended(1);
    EXPECT_EQ(DrawOrder().size(), 6u);
}

TEST_F(FrameContentTest, CommandListIsRebuiltOnlyAfterAChange)
{
    uint32_t a = CreateAt(0, 0, 0, 100, 100);
    // An x of 2000 lies beyond the screen width of 1024, so no part of this frame can be seen.
    uint32_t offScreen = CreateAt(0, 2000, 0, 100, 100);
    FillLayers(a, 1 << 4);
    Step();
    const unsigned builds = FrCacheGetBuildCount();
    GrRecord::ClearCommands();
    Step();
    Step();
    EXPECT_EQ(FrCacheGetBuildCount(), builds);
    const std::vector<unsigned> drawn = DrawnModels();
    // Two steps ran since the commands were cleared, and each replays the single model that a has
    // in layer 4.
    EXPECT_EQ(drawn.size(), 1u * 2) << "root has no models; a has one, twice";
    EXPECT_EQ(LayerModel(offScreen, 0), nullptr) << "off screen: nothing built or drawn";

    // New content in one frame rebuilds the commands but not the order.
    FrameInvalidateLayers(a, 1 << 4);
    Step();
    EXPECT_EQ(FrCacheGetBuildCount(), builds + 1);
    EXPECT_TRUE(GrRecord::Errors().empty());
}

TEST_F(FrameContentTest, EachPassIsDrawnInTheViewportItsProjectionCovers)
{
    // A frame inside a smaller clipping parent, with models in a frame-rect
    // layer and a client-rect layer: the viewport of every run is the
    // rectangle its models' projection maps onto the device's square, so a
    // frame unit is a frame unit on the screen.
    uint32_t clipper = CreateAt(0, 100, 100, 300, 200, FRAME_STYLE_OWN_PROJECTION);
    uint32_t inner = CreateAt(clipper, 10, 10, 50, 20);
    uint32_t plain = CreateAt(0, 500, 400, 60, 30);
    FillLayers(inner, 1 << 1 | 1 << 4);
    FillLayers(plain, 1 << 1 | 1 << 4);
    GrRecord::ClearCommands();
    Step();
    const FramePoint screen = FrameGetScreenSize();
    std::vector<std::pair<unsigned, GrRect>> viewportOf; // model serial, viewport
    GrRect current{0, 0, 1, 1};
    for (const GrRecord::Command& cmd : GrRecord::Commands()) {
        // A viewport stays in force until the next viewport command, so each drawn model is paired
        // with the last one seen before it.
        if (cmd.kind == GrRecord::CMD_VIEWPORT)
            current = cmd.viewport;
        else if (cmd.kind == GrRecord::CMD_RENDER)
            for (unsigned serial : cmd.models)
                viewportOf.push_back({serial, current});
    }
    unsigned checked = 0;
    for (uint32_t frame : {inner, plain}) {
        for (unsigned layer : {1u, 4u}) {
            const GrRecord::ModelInfo* model = LayerModel(frame, layer);
            ASSERT_TRUE(model);
            const GrRecord::Matrix& p = model->projection;
            // The projection maps x to m[0][0] * x + m[0][3]. Solving that for -1 and 1 gives the
            // edges of the covered area in frame units. For a full width of 1024 the factors would
            // be 2 / 1024 and -1, which gives 0 and 1024.
            const float x0 = (-1 - p.m[0][3]) / p.m[0][0], x1 = (1 - p.m[0][3]) / p.m[0][0];
            const float y0 = (-1 - p.m[1][3]) / p.m[1][1], y1 = (1 - p.m[1][3]) / p.m[1][1];
            for (const auto& [serial, v] : viewportOf) {
                if (serial != model->serial)
                    continue;
                // Viewports are fractions of the screen, so they are multiplied by its size to
                // compare them with the edges in frame units.
                EXPECT_NEAR(v.x0 * screen.x, x0, 0.01f) << frame << " layer " << layer;
                EXPECT_NEAR(v.x1 * screen.x, x1, 0.01f) << frame << " layer " << layer;
                EXPECT_NEAR(v.y0 * screen.y, y0, 0.01f) << frame << " layer " << layer;
                EXPECT_NEAR(v.y1 * screen.y, y1, 0.01f) << frame << " layer " << layer;
                ++checked;
            }
        }
    }
    // Two frames with two layers each, every model drawn once. Without this check a model missing
    // from the commands would pass, since the loop above would find nothing to compare.
    EXPECT_EQ(checked, 4u);
    // The clipping parent's client area bounds its child's drawing.
    const GrRecord::ModelInfo* clipped = LayerModel(inner, 1);
    // The right edge is that of the clipping parent, 100 + 300 = 400, not that of the inner frame
    // itself, which ends at 100 + 10 + 50 = 160.
    EXPECT_NEAR((1 - clipped->projection.m[0][3]) / clipped->projection.m[0][0], 400, 0.01f);
}

TEST_F(FrameContentTest, OwnProjectionFramesDrawThemselvesUnlessSuppressed)
{
    uint32_t view = CreateAt(0, 0, 0, 100, 100, FRAME_STYLE_OWN_PROJECTION);
    DrawBackground(view);
    Step();
    EXPECT_EQ(FrTest::Count(view, FRAME_MSG_CACHE_LAYER), 1u);
    // Suppressing the drawing stops the message that asks the frame to draw itself, but not the
    // models already in its layers.
    FrameSetNoDraw(view, true);
    g_log.clear();
    GrRecord::ClearCommands();
    Step();
    EXPECT_EQ(FrTest::Count(view, FRAME_MSG_CACHE_LAYER), 0u);
    EXPECT_FALSE(DrawnModels().empty()) << "its layers are still drawn";
}

TEST_F(FrameContentTest, APatternLayerRepeatsItsTextureEveryThirtyTwoUnits)
{
    const uint32_t frame = CreateAt(0, 0, 0, 100, 100);
    HGrModel model = nullptr;
    g_handlers[frame] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
            FrameSetLayerPattern(frame, FrameRect{0, 0, 64, 32}, 0xFFFF0000, 0x0F0F0F0F, 2,
                                 &model);
        return FrameCallBaseProc(hdr, msg, out);
    };
    Step();
    ASSERT_NE(model, nullptr);
    const GrRecord::ModelInfo* info = GrRecord::GetModel(model);
    float maxU = 0, maxV = 0;
    for (const GrRecord::Vertex& v : info->vertices) {
        maxU = std::max(maxU, v.u);
        maxV = std::max(maxV, v.v);
    }
    // The largest coordinates show the number of repeats: 64 / 32 = 2 across and 32 / 32 = 1 along
    // the other axis.
    EXPECT_EQ(maxU, 2.0f);
    EXPECT_EQ(maxV, 1.0f);
    const GrRecord::MaterialInfo* material = GrRecord::GetMaterialBySerial(info->materialSerial);
    ASSERT_EQ(material->textureSerials.size(), 1u);
    EXPECT_EQ(GrRecord::GetTextureBySerial(material->textureSerials[0])->dims.x, 32u);
    unsigned count = 0;
    FrContentGetLayer(FrameLookup(frame), 2, &count);
    EXPECT_EQ(count, 1u);
    // The handle received through the last argument is the test's to close. A caller that passes
    // null there, as FillLayers does for art, has nothing to close.
    HandleClose(model);
    // The handler holds references to local variables of this test, so it is removed before they
    // go out of scope.
    g_handlers.erase(frame);
}
