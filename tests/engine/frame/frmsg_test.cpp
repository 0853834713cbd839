// Frame ids, class chains, sends, notifications and the UI message broadcast.
#include <algorithm>
#include <string>

#include "tests/engine/frame/frtestutil.h"

using FrTest::g_handlers;
using FrTest::g_log;

namespace {

// Each entry reads name:message:reserved, so one string comparison checks who was called, with
// what and at which class index. Tests clear it just before the step whose exact sequence they
// compare.
std::vector<std::string> s_frmsgTrace;
// ProcQ hands this out as its base class, so a test can change where the chain goes below ProcQ
// without another procedure.
FrameProc s_baseOfQ = nullptr;
// Starts at -1 so that the 0 expected later proves ProcP's create handler really ran and stored a
// result.
int32_t s_baseCallResult = -1;
uint32_t s_sendFromBasicCreate;

// Records only the class life-cycle messages and FRAME_MSG_EX. Everything else a frame receives is
// dropped, otherwise the whole-vector comparisons would break on unrelated traffic.
void FrmsgTrace(const char* name, const FrameMsgHdr* hdr)
{
    if (hdr->msgId == FRAME_MSG_CLASS_INIT || hdr->msgId == FRAME_MSG_GET_BASE ||
        hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN ||
        hdr->msgId == FRAME_MSG_EX)
        s_frmsgTrace.push_back(std::string(name) + ":" + std::to_string(hdr->msgId) + ":" +
                          std::to_string(hdr->reserved));
}

int32_t ProcR(const FrameMsgHdr* hdr, void* msg, void* out)
{
    FrmsgTrace("R", hdr);
    // Sends from inside the basic class's create handler, while ProcQ and ProcP have not yet had
    // their own create message. The trace call comes first, so the create entry precedes the entry
    // of this nested send.
    if (hdr->msgId == FRAME_MSG_CREATE && s_sendFromBasicCreate)
        FrameLookup(hdr->frameId)->msg.Send(FRAME_MSG_EX, nullptr, nullptr);
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ProcQ(const FrameMsgHdr* hdr, void* msg, void* out)
{
    FrmsgTrace("Q", hdr);
    // The answer goes through the pointer in the record, not through the return value or out. The
    // message is still passed on afterwards.
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        *static_cast<FrameGetBaseRec*>(msg)->baseProc = s_baseOfQ;
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t ProcP(const FrameMsgHdr* hdr, void* msg, void* out)
{
    FrmsgTrace("P", hdr);
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        *static_cast<FrameGetBaseRec*>(msg)->baseProc = ProcQ;
    // On create the base is called here and again by the last line. Each class still shows up only
    // once in the expected trace, because neither call reaches ProcQ.
    if (hdr->msgId == FRAME_MSG_CREATE)
        s_baseCallResult = FrameCallBaseProc(hdr, msg, out);
    // Returns without a base call, so a send that ProcP takes never gets to ProcQ or ProcR, and 7
    // identifies who answered.
    if (hdr->msgId == FRAME_MSG_EX)
        return 7;
    return FrameCallBaseProc(hdr, msg, out);
}

class FrameMsgTest : public FrameTest {
protected:
    void SetUp() override
    {
        // These variables are shared by every test in the process and one test leaves s_baseOfQ
        // null, so all four are put back before the base fixture starts.
        s_frmsgTrace.clear();
        s_baseOfQ = ProcR;
        s_baseCallResult = -1;
        s_sendFromBasicCreate = 0;
        FrameTest::SetUp();
    }
};

} // namespace

TEST_F(FrameMsgTest, ClassChainIsBuiltFromTheMostDerivedAndCreatedFromTheBasic)
{
    uint32_t a = FrameCreate(0, 0, 1, ProcP, nullptr, nullptr);
    // In these strings 5 is class init, 4 is the question for the base, 9 is create. Each class is
    // initialised and then asked for its base, which leads to the next one: P, Q, R. The create
    // messages then run the other way, R, Q, P, so a derived class is created on top of finished
    // bases.
    std::vector<std::string> expected = {"P:5:0", "P:4:0", "Q:5:0", "Q:4:0", "R:5:0", "R:4:0",
                                         "R:9:0", "Q:9:0", "P:9:0"};
    EXPECT_EQ(s_frmsgTrace, expected);
    EXPECT_EQ(s_baseCallResult, 0) << "a base call from a create handler reaches nothing";

    // The class indexes run from the basic class up; a send reaches P, whose
    // base call walks down the chain.
    s_frmsgTrace.clear();
    EXPECT_EQ(FrameSendMessage(a, FRAME_MSG_EX, nullptr, nullptr), 7);
    // The chain is R at index 0, Q at 1 and P at 2, hence the trailing 2. There is a single entry
    // because ProcP answers without calling its base.
    EXPECT_EQ(s_frmsgTrace, std::vector<std::string>{"P:70:2"});

    // A second frame of the same procedure gets no class-init message.
    s_frmsgTrace.clear();
    FrameCreate(0, 0, 2, ProcP, nullptr, nullptr);
    EXPECT_EQ(std::count(s_frmsgTrace.begin(), s_frmsgTrace.end(), "P:5:0"), 0);
    // Membership covers the bases found while the chain was built, not just the procedure given to
    // FrameCreate. FrameDefProc is no member, since this chain ends at ProcR.
    EXPECT_TRUE(FrameHasClass(a, ProcQ));
    EXPECT_FALSE(FrameHasClass(a, FrameDefProc));
}

TEST_F(FrameMsgTest, MessageFromTheBasicCreateHandlerReachesTheBasicClass)
{
    s_sendFromBasicCreate = 1;
    FrameCreate(0, 0, 1, ProcP, nullptr, nullptr);
    // The trailing 0 is the class index of ProcR: the nested send goes to the highest class
    // created so far, which at that moment is the basic one.
    auto r70 = std::find(s_frmsgTrace.begin(), s_frmsgTrace.end(), "R:70:0");
    EXPECT_NE(r70, s_frmsgTrace.end());
    // An entry with index 2 would mean ProcP got a message before its own create message.
    EXPECT_EQ(std::count(s_frmsgTrace.begin(), s_frmsgTrace.end(), "P:70:2"), 0);
}

TEST_F(FrameMsgTest, ShuttingDownTheLastFrameTellsEveryProcedureOnceByAddress)
{
    FrameCreate(0, 0, 1, ProcP, nullptr, nullptr);
    FrameCreate(0, 0, 2, ProcP, nullptr, nullptr);
    // Drops the init and create entries, leaving only what the shutdown of the root produces.
    s_frmsgTrace.clear();
    FrRootDestroy();
    std::vector<std::pair<uintptr_t, std::string>> procs = {
        {uintptr_t(ProcP), "P:6:0"}, {uintptr_t(ProcQ), "Q:6:0"}, {uintptr_t(ProcR), "R:6:0"}};
    // Where the linker puts the three procedures is not fixed, so the expected order is worked out
    // at run time: highest address first.
    std::sort(procs.begin(), procs.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<std::string> shutdown;
    for (auto& p : procs)
        shutdown.push_back(p.second);
    // Two frames used each procedure, yet three entries are expected in total, one for each
    // procedure.
    EXPECT_EQ(s_frmsgTrace, shutdown);
    FrRootCreate(); // for the fixture's teardown
}

TEST_F(FrameMsgTest, ReplacedAndRemovedClasses)
{
    uint32_t a = Create(0);
    unsigned top = FrameSubclass(a, ProcR, 0x5);
    EXPECT_EQ(top, 2u); // FrameDefProc, TestProc, ProcR
    s_frmsgTrace.clear();
    FrameSetSubclassFlags(a, ProcR, 0x2, 0x1);
    // The third argument is the bits to set and the fourth the bits to clear: 0x5 | 0x2 = 0x7, and
    // without 0x1 that leaves 0x6. The dispatchable bit sits beside the caller's flags and
    // survives the change.
    EXPECT_EQ(FrameLookup(a)->msg.m_classes[top].flags, 0x6u | CLASS_FLAG_DISPATCHABLE);

    // A null procedure leaves an empty slot that sends pass over...
    FrameSetClass(a, top, nullptr, 0);
    g_log.clear();
    FrameSendMessage(a, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(FrTest::Count(a, FRAME_MSG_EX), 1u) << "the class below takes the message";
    // ...until it is removed without any message.
    s_frmsgTrace.clear();
    // Only the highest class may be removed, and top (2) is Count() - 1 here.
    // MisuseFailsItsAssertion checks the refusal of a lower index.
    FrameUnsubclass(a, top);
    EXPECT_TRUE(s_frmsgTrace.empty());
    EXPECT_EQ(FrameLookup(a)->msg.m_classes.Count(), 2u);

    // Replacing the only class by null: sends reach nothing.
    uint32_t b = FrameCreate(0, 0, 3, ProcR, nullptr, nullptr);
    s_baseOfQ = nullptr;
    FrameSetClass(b, 0, nullptr, 0);
    // With no procedure left to take the message, the send returns 0 instead of failing.
    EXPECT_EQ(FrameSendMessage(b, FRAME_MSG_EX, nullptr, nullptr), 0);
}

TEST_F(FrameMsgTest, MisuseFailsItsAssertion)
{
    // EXPECT_DEATH runs its statement in a child process, so the frame is intact for each
    // following check. The second argument is a regular expression matched against the error
    // output, which is why parentheses are escaped.
    uint32_t a = Create(0);
    // FRAME_MSG_EX is 70, so 69 is the last id below the range open to this call.
    EXPECT_DEATH(FrameSendMessage(a, 69, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameLookup(a)->msg.Send(FRAME_MSG_CREATE, nullptr, nullptr),
                 "msgId != FRAME_MSG_CREATE");
    // A frame from Create has two classes, so index 0 is not the last one.
    EXPECT_DEATH(FrameUnsubclass(a, 0), "index == m_classes.Count\\(\\) - 1");
    EXPECT_DEATH(FrameLookup(12345), "Validate\\(id\\)");
}

TEST_F(FrameMsgTest, NotificationsGoToTheFrameItselfFirst)
{
    uint32_t parent = Create(0);
    uint32_t child = Create(parent, 0, 42);
    g_log.clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 1, 2);
    // Must be an ASSERT: the lines below index both entries and would read past the end of a
    // shorter log.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].frameId, child);
    EXPECT_EQ(g_log[0].msgId, uint32_t(FRAME_MSG_NOTIFY_SELF));
    EXPECT_EQ(g_log[1].frameId, parent);
    auto* rec = reinterpret_cast<FrameNotifyRec*>(g_log[1].msg);
    (void)rec; // only valid during the call

    // Handled by the child: the parent hears nothing.
    g_handlers[child] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        // A nonzero value in out marks the notification as handled, which stops it before the
        // parent.
        if (hdr->msgId == FRAME_MSG_NOTIFY_SELF)
            *static_cast<uint32_t*>(out) = 1;
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(FrTest::Count(parent, FRAME_MSG_NOTIFY), 0u);

    // A child destroyed while handling its own notification does not notify.
    g_handlers[child] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        // The frame vanishes between its own turn and its parent's, so the sender has to check
        // that it still exists before going on.
        if (hdr->msgId == FRAME_MSG_NOTIFY_SELF)
            FrameDestroy(hdr->frameId);
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameNotifyParent(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_EQ(FrTest::Count(parent, FRAME_MSG_NOTIFY), 0u);

    // The root has no parent: nothing happens.
    g_log.clear();
    // Id 0 is the root. The log stays completely empty, so the root does not even get the self
    // notification.
    FrameLookup(0)->msg.Notify(FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameMsgTest, CloseCanBeVetoedByTheFrameOrItsParent)
{
    uint32_t parent = Create(0);
    uint32_t child = Create(parent);
    g_handlers[child] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        // For a close request a nonzero out is a veto.
        if (hdr->msgId == FRAME_MSG_CLOSE)
            *static_cast<uint32_t*>(out) = 1;
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameClose(child);
    EXPECT_TRUE(FrameIsValid(child));
    // The frame is asked first; once it refuses, its parent is not asked at all.
    EXPECT_EQ(FrTest::Count(parent, FRAME_MSG_NOTIFY), 0u);

    // The child's veto has to go first, otherwise the parent would never be asked.
    g_handlers.erase(child);
    g_handlers[parent] = [](const FrameMsgHdr* hdr, void* msg, void* out) {
        auto* rec = static_cast<FrameNotifyRec*>(msg);
        // The notification carries the address of the answer as an integer in data, so the parent
        // vetoes by writing through it. The msgId test must come first, because msg is a
        // FrameNotifyRec only for FRAME_MSG_NOTIFY.
        if (hdr->msgId == FRAME_MSG_NOTIFY && rec->notifyId == FRAME_NOTIFY_CLOSE)
            *reinterpret_cast<uint32_t*>(rec->data) = 1;
        return FrameCallBaseProc(hdr, msg, out);
    };
    FrameClose(child);
    EXPECT_TRUE(FrameIsValid(child));

    g_handlers.erase(parent);
    FrameClose(child);
    EXPECT_FALSE(FrameIsValid(child));
}

TEST_F(FrameMsgTest, AQuestionReturnsTheAnswerOrTheValueGivenWhereNoneCame)
{
    const uint32_t msgId = 0x10000001;
    uint32_t a = Create(0), b = Create(0);
    // Answers FRAME_MSG_EX with twice the parameter, or 7 without one, and adds 1 to the running
    // answer of the broadcast. The out test matters because plain sends pass null there.
    g_handlers[a] = [msgId](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_EX && out)
            *static_cast<uint32_t*>(out) = msg ? *static_cast<uint32_t*>(msg) * 2 : 7;
        if (hdr->msgId == msgId && out)
            *static_cast<uint32_t*>(out) += 1;
        return FrameCallBaseProc(hdr, msg, out);
    };
    EXPECT_EQ(FrameAsk<uint32_t>(a, FRAME_MSG_EX), 7u);
    uint32_t param = 21;
    EXPECT_EQ(FrameAsk<uint32_t>(a, FRAME_MSG_EX, 0, &param), 42u);
    EXPECT_EQ(FrameAsk<uint32_t>(b, FRAME_MSG_EX, 5), 5u) << "no answer keeps the value given";

    // Every registered frame sees the answer so far.
    FrameRegisterMessage(a, msgId);
    EXPECT_EQ(FrameBroadcastAsk<uint32_t>(msgId, 10), 11u);
    g_handlers[b] = g_handlers[a];
    FrameRegisterMessage(b, msgId);
    // Starting from 0, both frames add 1 to the same value, giving 2. If each frame got a fresh
    // value the result would be 1.
    EXPECT_EQ(FrameBroadcastAsk<uint32_t>(msgId), 2u);
}

TEST(FrameAnswerValueTest, WritesTheNamedTypeOnlyWhenAsked)
{
    FrameAnswerValue<uint32_t>(nullptr, 5); // no out: nothing is written

    // The answer fills the named type and nothing past it.
    uint32_t words[2] = {0, 0xdeadbeef};
    // The type is named explicitly because true on its own would be deduced as bool and written as
    // one byte; here it is converted to a four-byte 1.
    FrameAnswerValue<uint32_t>(words, true);
    EXPECT_EQ(words[0], 1u);
    // The guard word next to the answer shows that no more than four bytes were written.
    EXPECT_EQ(words[1], 0xdeadbeefu);
    float height = 0;
    FrameAnswerValue<float>(&height, 12.5f);
    EXPECT_FLOAT_EQ(height, 12.5f);
    const char16_t* const party = u"Party";
    const char16_t* title = nullptr;
    FrameAnswerValue<const char16_t*>(&title, party);
    // Compares the pointers, not the text: the answer is the very address that was given.
    EXPECT_EQ(title, party);
}

TEST_F(FrameMsgTest, BroadcastCallsFramesInRegistrationOrder)
{
    const uint32_t msgId = 0x10000001;
    uint32_t a = Create(0), b = Create(0), c = Create(0), d = Create(0);
    FrameRegisterMessage(a, msgId);
    FrameRegisterMessage(b, msgId);
    FrameRegisterMessage(c, msgId);
    FrameRegisterMessage(a, msgId); // a second registration is ignored
    g_log.clear();
    FrameBroadcastMessage(msgId, nullptr, nullptr);
    EXPECT_EQ(FrTest::FramesThatGot(msgId), (std::vector<uint32_t>{a, b, c}));

    // During the broadcast b unregisters c and registers d.
    g_handlers[b] = [c, d, msgId](const FrameMsgHdr* hdr, void* msg, void* out) {
        // Runs during b's turn, before c's. The removal takes effect at once, so c is skipped,
        // while d joins too late for the current round and is first called in the next one.
        if (hdr->msgId == msgId) {
            FrameUnregisterMessage(c, msgId);
            FrameRegisterMessage(d, msgId);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameBroadcastMessage(msgId, nullptr, nullptr);
    EXPECT_EQ(FrTest::FramesThatGot(msgId), (std::vector<uint32_t>{a, b}));

    // Without this, b would unregister c again during the next broadcast.
    g_handlers.erase(b);
    FrameRegisterMessage(c, msgId);
    g_log.clear();
    FrameBroadcastMessage(msgId, nullptr, nullptr);
    // Registering c again puts it at the end, behind d, which joined during the earlier broadcast.
    EXPECT_EQ(FrTest::FramesThatGot(msgId), (std::vector<uint32_t>{a, b, d, c}));

    // A frame destroyed during the broadcast before its turn is not called,
    // and destroyed frames leave the registration.
    g_handlers[a] = [d, msgId](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == msgId)
            FrameDestroy(d);
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameBroadcastMessage(msgId, nullptr, nullptr);
    EXPECT_EQ(FrTest::FramesThatGot(msgId), (std::vector<uint32_t>{a, b, c}));
    // Frames can register for FRAME_MSG_SCREEN_SIZE, but this call refuses to send ids below
    // FRAME_MSG_EX.
    EXPECT_DEATH(FrameBroadcastMessage(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr),
                 "msgId >= FRAME_MSG_EX");
}

TEST_F(FrameMsgTest, IdsOfDestroyedFramesComeBackAtTheNextTimeStepMostRecentFirst)
{
    uint32_t a = Create(0);
    uint32_t b = Create(0);
    FrameDestroy(a);
    FrameDestroy(b);
    // No time step has passed since the two were destroyed, so a new id is handed out. Code that
    // still holds a or b in the same step cannot hit an unrelated frame by mistake.
    uint32_t c = Create(0);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_FALSE(FrameIsValid(a)) << "a stale id stays invalid";
    Step();
    // b was destroyed last and comes back first, as from a stack.
    EXPECT_EQ(Create(0), b);
    EXPECT_EQ(Create(0), a);
}
