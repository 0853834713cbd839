// The object binding: which operation each frame message reaches, the
// object's life with its frame, the base procedures after the object, and
// the close veto.
#include "game/ui/controls/uictlinstance.h"

#include "tests/engine/controls/ctltestutil.h"

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_bindCalls;
std::vector<uint32_t> s_bindBaseSeen;
unsigned s_bindLive;
uint32_t s_bindCreatedFrame;
uint32_t s_bindVeto;

class CBindRecorder : public UiCtlInstance
{
  public:
    CBindRecorder() { ++s_bindLive; }
    ~CBindRecorder() override { --s_bindLive; }
    void OnFrameUpdate(void*) override { s_bindCalls.push_back("FrameUpdate"); }
    void OnFrameTime(void*) override { s_bindCalls.push_back("FrameTime"); }
    void OnDraw(void*) override { s_bindCalls.push_back("Draw"); }
    void OnKey(void*) override { s_bindCalls.push_back("Key"); }
    void OnCloseRequest(void* veto) override
    {
        s_bindCalls.push_back("CloseRequest");
        if (veto)
            *static_cast<uint32_t*>(veto) = s_bindVeto;
    }
    void OnBuildContent(void*) override { s_bindCalls.push_back("BuildContent"); }
    void OnCreate(void*) override
    {
        s_bindCalls.push_back("Create");
        s_bindCreatedFrame = m_frameId;
    }
    void Reserved7() override { s_bindCalls.push_back("Reserved7"); }
    void OnDestroy() override { s_bindCalls.push_back("Destroy"); }
    void OnEnable(void*) override { s_bindCalls.push_back("Enable"); }
    void OnGetBorder(void*) override { s_bindCalls.push_back("GetBorder"); }
    void Reserved11(uint32_t) override { s_bindCalls.push_back("Reserved11"); }
    void Reserved12(uint32_t) override { s_bindCalls.push_back("Reserved12"); }
    void OnHotkey(void*) override { s_bindCalls.push_back("Hotkey"); }
    void OnKeyRemap() override { s_bindCalls.push_back("KeyRemap"); }
    void OnLanguageChange(void*) override { s_bindCalls.push_back("LanguageChange"); }
    void OnMouseDown(void*) override { s_bindCalls.push_back("MouseDown"); }
    void OnMouseHover(void*) override { s_bindCalls.push_back("MouseHover"); }
    void OnMouseMove(void*) override { s_bindCalls.push_back("MouseMove"); }
    void OnMouseUp(void*) override { s_bindCalls.push_back("MouseUp"); }
    void OnAppEvent(void*) override { s_bindCalls.push_back("AppEvent"); }
    void OnChildNotify(void*) override { s_bindCalls.push_back("ChildNotify"); }
    void OnNotify(void*, void*) override { s_bindCalls.push_back("Notify"); }
    void OnMove(void*) override { s_bindCalls.push_back("Move"); }
    void OnFrameRender(void*) override { s_bindCalls.push_back("FrameRender"); }
    void OnRender(void*) override { s_bindCalls.push_back("Render"); }
    void OnShow(void*) override { s_bindCalls.push_back("Show"); }
    void OnSize(void*) override { s_bindCalls.push_back("Size"); }
    void OnMeasure(void*) override { s_bindCalls.push_back("Measure"); }
    void OnTextDecoded(void*) override { s_bindCalls.push_back("TextDecoded"); }
    void OnTimer(void*) override { s_bindCalls.push_back("Timer"); }
};

const uint32_t BIND_BASE_MSG_ANSWER = 70; // answered by the base procedure alone, with 1234

int32_t BindBaseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    s_bindBaseSeen.push_back(hdr->msgId);
    if (hdr->msgId == BIND_BASE_MSG_ANSWER)
        return 1234;
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t BindRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CBindRecorder, BindBaseProc>(hdr, msg, out);
}

class UiCtlInstanceTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_bindCalls.clear();
        s_bindBaseSeen.clear();
        s_bindCreatedFrame = 0;
        s_bindVeto = 0;
    }
};

} // namespace

// Every message id below the control range reaches the operation of the
// table, or none; the reserved slots are never called.
TEST(UiCtlInstanceDispatch, MessagesReachTheirOperations)
{
    const std::map<uint32_t, std::string> expected = {
        {1, "Draw"},          {3, "Key"},           {7, "CloseRequest"}, {8, "BuildContent"},
        {9, "Create"},        {11, "Destroy"},      {12, "Enable"},      {19, "GetBorder"},
        {30, "Hotkey"},       {34, "MouseDown"},    {35, "MouseHover"},  {42, "MouseMove"},
        {44, "MouseUp"},      {46, "ChildNotify"},  {47, "Notify"},      {48, "Move"},
        {49, "Render"},       {50, "Show"},         {51, "Size"},        {52, "Measure"},
        {54, "TextDecoded"},  {55, "Timer"},        {60, "FrameUpdate"}, {61, "FrameTime"},
        {63, "KeyRemap"},     {64, "LanguageChange"}, {66, "AppEvent"},  {67, "FrameRender"},
    };
    CBindRecorder object;
    void* slot = &object;
    uint32_t word = 0;
    for (uint32_t id = 0; id < 72; ++id) {
        s_bindCalls.clear();
        // Frame id 0: the base call that follows every message reaches nothing.
        const FrameMsgHdr hdr{0, id, &slot, 0, 0, 0};
        EXPECT_EQ(object.OnMessage(&hdr, &word, &word), 0);
        const auto it = expected.find(id);
        if (it == expected.end()) {
            EXPECT_TRUE(s_bindCalls.empty()) << "message " << id << " reached "
                                             << s_bindCalls.front();
        } else {
            ASSERT_EQ(s_bindCalls.size(), 1u) << "message " << id;
            EXPECT_EQ(s_bindCalls[0], it->second) << "message " << id;
        }
    }
}

TEST_F(UiCtlInstanceTest, TheObjectLivesWithItsFrameAndPrecedesTheBase)
{
    const uint32_t parent = Parent();
    const uint32_t frame = Make(parent, BindRecorderProc, 0, 10, 10, 100, 50);
    EXPECT_EQ(s_bindLive, 1u);
    EXPECT_EQ(s_bindCreatedFrame, frame);
    Step();
    s_bindCalls.clear();
    s_bindBaseSeen.clear();

    // A control message without an operation still reaches the base.
    EXPECT_EQ(FrameSendMessage(frame, BIND_BASE_MSG_ANSWER, nullptr, nullptr), 1234);
    EXPECT_TRUE(s_bindCalls.empty());
    ASSERT_EQ(s_bindBaseSeen.size(), 1u);
    EXPECT_EQ(s_bindBaseSeen[0], BIND_BASE_MSG_ANSWER);

    // A dispatched message reaches the object, then the base.
    s_bindBaseSeen.clear();
    FrameShow(frame, 0);
    ASSERT_FALSE(s_bindCalls.empty());
    EXPECT_EQ(s_bindCalls.back(), "Show");
    EXPECT_NE(std::find(s_bindBaseSeen.begin(), s_bindBaseSeen.end(), uint32_t(FRAME_MSG_SHOW)),
              s_bindBaseSeen.end());

    s_bindCalls.clear();
    FrameDestroy(frame);
    EXPECT_EQ(s_bindLive, 0u);
    ASSERT_FALSE(s_bindCalls.empty());
    EXPECT_EQ(s_bindCalls.back(), "Destroy");
}

// An operation that answers a message in full keeps it from the base
// procedures and gives the bound procedure its result; the next message
// reaches the base again.
class CBindKeeper : public UiCtlInstance
{
  public:
    void OnMeasure(void*) override { KeepFromBase(7); }
};

const uint32_t BIND_KEEPER_MSG_OWN = 71; // answered with 55 when the frame's object is bound to it

// This one names its base in its own procedure, before the binding.
int32_t BindKeeperProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, BindBaseProc);
    if (hdr->msgId == BIND_KEEPER_MSG_OWN) // the window's own message, answered before the binding
        return UiCtlInstanceOf<CBindKeeper>(hdr)->m_frameId == hdr->frameId ? 55 : -1;
    return UiCtlBoundProc<CBindKeeper>(hdr, msg, out);
}

TEST_F(UiCtlInstanceTest, AKeptMessageEndsAtTheObject)
{
    CBindKeeper object;
    void* slot = &object;
    FrameMeasureRec rec{};
    const FrameMsgHdr measure{0, FRAME_MSG_MEASURE, &slot, 0, 0, 0};
    EXPECT_EQ(object.OnMessage(&measure, &rec, nullptr), 7);
    const FrameMsgHdr show{0, FRAME_MSG_SHOW, &slot, 0, 0, 0};
    EXPECT_EQ(object.OnMessage(&show, nullptr, nullptr), 0);

    // In a frame: the window's own message finds the object; a control
    // message without an operation still reaches the base.
    const uint32_t frame = Make(Parent(), BindKeeperProc, 0, 10, 10, 100, 50);
    Step();
    s_bindBaseSeen.clear();
    EXPECT_EQ(FrameSendMessage(frame, BIND_KEEPER_MSG_OWN, nullptr, nullptr), 55);
    EXPECT_EQ(FrameSendMessage(frame, BIND_BASE_MSG_ANSWER, nullptr, nullptr), 1234);
    EXPECT_EQ(s_bindBaseSeen, std::vector<uint32_t>{BIND_BASE_MSG_ANSWER});
    FrameDestroy(frame);
}

// An operation may destroy its own frame, and so its object: the binding
// touches the object no more (the sanitizer build sees any use after free).
class CBindSelfDestroyer : public UiCtlInstance
{
  public:
    CBindSelfDestroyer() { ++s_bindLive; }
    ~CBindSelfDestroyer() override { --s_bindLive; }
    void OnShow(void*) override { FrameDestroy(m_frameId); }
    void OnMeasure(void*) override
    {
        FrameDestroy(m_frameId);
        KeepFromBase(3);
    }
};

int32_t BindSelfDestroyerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CBindSelfDestroyer>(hdr, msg, out);
}

TEST_F(UiCtlInstanceTest, AnOperationMayDestroyItsOwnFrame)
{
    const uint32_t shown = Make(Parent(), BindSelfDestroyerProc, 0, 10, 10, 100, 50);
    Step();
    FrameShow(shown, 0);
    EXPECT_FALSE(FrameIsValid(shown));
    EXPECT_EQ(s_bindLive, 0u);

    // Kept from the base by an operation that destroyed its frame.
    auto* object = MEM_NEW(CBindSelfDestroyer);
    void* slot = object;
    const uint32_t measured = Make(Parent(), BindSelfDestroyerProc, 0, 10, 10, 100, 50);
    object->m_frameId = measured;
    FrameMeasureRec rec{};
    const FrameMsgHdr hdr{0, FRAME_MSG_MEASURE, &slot, 0, 0, 0};
    EXPECT_EQ(object->OnMessage(&hdr, &rec, nullptr), 3);
    EXPECT_FALSE(FrameIsValid(measured));
    MEM_DELETE(object);
    EXPECT_EQ(s_bindLive, 0u);
}

TEST_F(UiCtlInstanceTest, ACloseVetoKeepsTheFrame)
{
    const uint32_t parent = Parent();
    const uint32_t frame = Make(parent, BindRecorderProc, 0, 10, 10, 100, 50);
    s_bindVeto = 1;
    FrameClose(frame);
    EXPECT_TRUE(FrameIsValid(frame));
    for (const CtlTest::Notice& n : CtlTest::g_notices)
        EXPECT_NE(n.notifyId, uint32_t(FRAME_NOTIFY_CLOSE));
    s_bindVeto = 0;
    FrameClose(frame);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_EQ(s_bindLive, 0u);
}

// A window whose child's notice closes it (a log-out button destroying its
// page): the object goes with its frame, and nothing after the operation
// reads it or passes the notice on to the base of a frame that is gone.
class CBindCloser : public UiCtlInstance
{
  public:
    CBindCloser() { ++s_bindLive; }
    ~CBindCloser() override { --s_bindLive; }
    void OnChildNotify(void* msg) override
    {
        if (static_cast<const FrameNotifyRec*>(msg)->notifyId == FRAME_NOTIFY_EX)
            FrameDestroy(m_frameId);
    }
};

int32_t BindCloserProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CBindCloser, BindBaseProc>(hdr, msg, out);
}

TEST_F(UiCtlInstanceTest, AnOperationThatDestroysItsFrameEndsTheMessage)
{
    const uint32_t frame = Make(Parent(), BindCloserProc, 0, 10, 10, 100, 50);
    const uint32_t child = Make(frame, BindBaseProc, 0, 0, 0, 10, 10);
    Step();
    EXPECT_EQ(s_bindLive, 1u);
    // The address sanitizer stops the test at a read of the freed object.
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_EQ(s_bindLive, 0u);
}

TEST(UiCtlInstanceDeath, ASecondCreateStops)
{
    CBindRecorder object;
    void* slot = &object;
    const FrameMsgHdr hdr{1, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    EXPECT_DEATH(UiCtlBoundProc<CBindRecorder>(&hdr, nullptr, nullptr), "!\\*hdr.param");
}
