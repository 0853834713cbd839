/*
 * Gives each control test a fresh frame system and drives it by hand: SetUp empties the records,
 * creates the root and adds one font, and Step then does one frame's work in a fixed order. The
 * input helpers turn screen units into the fractions of the 1024 x 768 screen that mouse events
 * carry. Results come back through shared globals, the notices stored by ParentProc and the build
 * counts kept by CountingProc, and through models read from content layers. TearDown takes it all
 * down and then checks that no graphics object is left.
 */
#include "tests/engine/controls/ctltestutil.h"

#include "base/rtl/handle.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frrecord.h"

#include <algorithm>
#include <map>

namespace CtlTest {

std::vector<Notice> g_notices;
// Keyed by frame id, so SetUp has to empty it, or a count from an earlier test would carry over to
// a frame with the same id.
std::map<uint32_t, unsigned> s_builds;

int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            g_notices.push_back(Notice{rec->childId, rec->notifyId, rec->param});
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t CountingProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT)
        ++s_builds[hdr->frameId];
    return FrameCallBaseProc(hdr, msg, out);
}

unsigned Builds(uint32_t frameId)
{
    // A frame that was never counted gets an entry of 0 here.
    return s_builds[frameId];
}

std::string NoticesOf(uint32_t childId)
{
    std::string out;
    for (const Notice& n : g_notices) {
        // Lower ids stay in g_notices but are left out of the text. Nothing is cleared, so the
        // text grows through a test: "8", later "8 6".
        if (n.childId != childId || n.notifyId < FRAME_NOTIFY_EX)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::to_string(n.notifyId);
    }
    return out;
}

} // namespace CtlTest

namespace {
const char16_t* const CTLTEST_FONT_FILE[] = {u"font"};
const uint32_t CTLTEST_FONT_RANGE[][2] = {{33, 127}};
} // namespace

void CtlFixture::SetUp()
{
    CtlTest::g_notices.clear();
    CtlTest::s_builds.clear();
    GrRecord::ClearCommands();
    FrFontResetTable();
    FrTextStyleReset();
    FrRootCreate();
    FrRectComputeScale(1024, 768);
    FrRectResolveAll();
    FrFontAdd(0, 0, 0, 0, GrDims{10, 20}, 1, CTLTEST_FONT_FILE, CTLTEST_FONT_RANGE);
    Step();
}

void CtlFixture::TearDown()
{
    if (m_held) {
        // Buttons a test left down are released while the frames still exist; Release clears each
        // bit of m_held.
        for (int b = 0; b < 3; ++b) {
            if (m_held & (1u << b))
                Release(0, 0, b);
        }
    }
    FrameSetFocus(0);
    FrRootDestroy();
    FrMsgRecycleIds();
    FrModelFlushCache();
    FrFontResetTable();
    FrTextStyleReset();
    EXPECT_EQ(GrRecord::LiveObjects(), 0u) << "graphics objects leaked";
    EXPECT_TRUE(GrRecord::Errors().empty()) << GrRecord::Errors().front();
}

void CtlFixture::Step(float seconds)
{
    // Decoded text and timers come before placement and content, so what they change can be laid
    // out and drawn in the same Step.
    FrMsgRecycleIds();
    FrTextDeliverLiteral();
    float time[2] = {seconds, seconds};
    FrMsgBroadcast(FRAME_MSG_TIME, time, nullptr);
    FrTimersAdvance(seconds);
    FrRectUpdatePass();
    FrContentUpdate(seconds);
    FrCacheRender(seconds);
}

uint32_t CtlFixture::Make(uint32_t parent, FrameProc proc, uint32_t styles, float x, float y,
                          float w, float h, uint32_t code, void* createParam)
{
    const uint32_t id = FrameCreate(parent, styles, code, proc, createParam, nullptr);
    FrameSetRect(id, FramePoint{x, y}, FramePoint{w, h});
    return id;
}

uint32_t CtlFixture::Parent(float x, float y, float w, float h)
{
    return Make(0, CtlTest::ParentProc, 0, x, y, w, h);
}

void CtlFixture::Key(uint32_t key, uint32_t modifiers)
{
    FrameOnKeyDown(FrameKeyRec{key, 0, modifiers});
    FrameOnKeyUp(FrameKeyRec{key, 0, modifiers});
}

void CtlFixture::Press(float x, float y, int button)
{
    m_held |= 1u << button;
    // The move comes first and carries the buttons without the new one, so a control sees the
    // pointer arrive before the press.
    FrameOnMouseMove(FrameMouseEvent{0, 0, x / 1024, y / 768, m_held & ~(1u << button), 0});
    FrameOnMouseDown(FrameMouseEvent{button, 0, x / 1024, y / 768, m_held, 0});
}

void CtlFixture::Move(float x, float y, uint32_t buttons)
{
    FrameOnMouseMove(FrameMouseEvent{0, 0, x / 1024, y / 768, buttons, 0});
}

void CtlFixture::Release(float x, float y, int button)
{
    m_held &= ~(1u << button);
    FrameOnMouseUp(FrameMouseEvent{button, 0, x / 1024, y / 768, m_held, 0});
}

FrameRect CtlFixture::Rect(uint32_t frameId)
{
    return FrameLookup(frameId)->rect.m_frame;
}

std::vector<HGrModel> CtlFixture::Layer(uint32_t frameId, unsigned layer)
{
    unsigned count = 0;
    const HGrModel* models = FrContentGetLayer(FrameLookup(frameId), layer, &count);
    return std::vector<HGrModel>(models, models + count);
}

FrameRect CtlFixture::Bounds(HGrModel model, bool uv)
{
    const GrRecord::ModelInfo* info = GrRecord::GetModel(model);
    // Starts inside out, so the first vertex sets all four sides; a model without vertices comes
    // back inverted.
    FrameRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GrRecord::Vertex& v : info->vertices) {
        const float a = uv ? v.u : v.x;
        const float b = uv ? v.v : v.y;
        r.left = std::min(r.left, a);
        r.bottom = std::min(r.bottom, b);
        r.right = std::max(r.right, a);
        r.top = std::max(r.top, b);
    }
    return r;
}
