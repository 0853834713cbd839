// Frame records, creation and destruction, relations and depth order.
#include "base/rtl/rtlstr.h"
#include "tests/engine/frame/frtestutil.h"

using FrTest::g_handlers;
using FrTest::g_log;

namespace {

// Starts with 0 as the reference frame, then feeds each id back in to get the one after it. Id 0
// is the answer when the list ends, so an empty list gives an empty vector. The two relations must
// name the same list.
std::vector<uint32_t> Children(uint32_t parent, unsigned first, unsigned next)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = FrameGetRelative(parent, first, 0); id;
         id = FrameGetRelative(parent, next, id))
        ids.push_back(id);
    return ids;
}

// Lists the children from the lowest to the topmost, so the last entry is the one drawn above the
// others.
std::vector<uint32_t> DepthOrder(uint32_t parent)
{
    return Children(parent, FRAME_REL_FIRST_DEPTH, FRAME_REL_NEXT_DEPTH);
}

// (frame, msg value) of every FRAME_MSG_POPUP_ACTIVATE.
std::vector<std::pair<uint32_t, uintptr_t>> Activations()
{
    // Entries stay in log order, so a test can check that one popup is told 0 before another is
    // told 1.
    std::vector<std::pair<uint32_t, uintptr_t>> seen;
    for (const LoggedMsg& m : g_log) {
        if (m.msgId == FRAME_MSG_POPUP_ACTIVATE)
            seen.push_back({m.frameId, m.msg});
    }
    return seen;
}

} // namespace

// The alias gives these tests a suite name of their own while they run on the FrameTest fixture.
typedef FrameTest FrameTreeTest;

TEST_F(FrameTreeTest, CreationSendsCreateThenNotificationThenCreated)
{
    uint32_t parent = Create(0);
    g_log.clear();
    uint32_t child = Create(parent, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED, 5);
    std::vector<uint32_t> seq;
    for (const LoggedMsg& m : g_log) {
        // Frame id 0 is the root, whose messages are left out. Only the message id is kept, so the
        // check below fixes the order of the messages, not which frame got each one.
        if (m.frameId)
            seq.push_back(m.msgId);
    }
    EXPECT_EQ(seq, (std::vector<uint32_t>{FRAME_MSG_CREATE, FRAME_MSG_NOTIFY_SELF, FRAME_MSG_NOTIFY,
                                          FRAME_MSG_CREATED}));
    Frame* frame = FrameLookup(child);
    // The whole state word is compared, so an extra bit fails too. FRAME_STATE_HIDEABLE is
    // expected although no style passed here bears that name.
    EXPECT_EQ(frame->state.Get(), FRAME_STATE_HIDEABLE | FRAME_STATE_HIDDEN |
                                      FRAME_STATE_DISABLED | FRAME_STATE_CREATED);
    EXPECT_EQ(FrameGetParent(child), parent);
    EXPECT_EQ(FrameGetCode(child), 5u);
    EXPECT_EQ(FrameGetParent(parent), 0u);
}

TEST_F(FrameTreeTest, StyleBitsAreSetBeforeTheFirstCreateMessage)
{
    uint32_t seen = 0;
    // The handler of the new frame is installed by id before creation: the
    // next free id is the one after the root's children.
    uint32_t next = Create(0);
    // The frame was made only to learn its id. Destroying it and stepping once frees that id for
    // the next creation.
    FrameDestroy(next);
    Step(); // recycle
    g_handlers[next] = [&seen](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CREATE)
            seen = FrameLookup(hdr->frameId)->state.Get();
        return FrameCallBaseProc(hdr, msg, out);
    };
    // If another id came back, the handler would never run and the state check below would look at
    // the initial 0.
    EXPECT_EQ(Create(0, FRAME_STYLE_HIDDEN), next);
    EXPECT_TRUE(seen & FRAME_STATE_HIDDEN);
    EXPECT_FALSE(seen & FRAME_STATE_CREATED);
}

TEST_F(FrameTreeTest, DestructionTakesTheLastChildFirst)
{
    uint32_t parent = Create(0);
    // The codes 1 to 3 follow creation order, and b gets a child of its own, so the test sees both
    // the order among siblings and the order between levels.
    uint32_t a = Create(parent, 0, 1), b = Create(parent, 0, 2), c = Create(parent, 0, 3);
    uint32_t d = Create(b, 0, 4);
    // While a child's classes are destroyed it is still found by its code.
    bool foundWhileDestroying = false;
    g_handlers[c] = [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        // Code 3 belongs to c itself, so this asks the parent for the very frame that is handling
        // its destruction.
        if (hdr->msgId == FRAME_MSG_DESTROY)
            foundWhileDestroying = FrameGetChild(parent, 3) == c;
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameDestroy(parent);
    std::vector<uint32_t> destroyed = FrTest::FramesThatGot(FRAME_MSG_DESTROY);
    // The entries are indexed below, so a wrong count has to end the test here. The order expected
    // is c, then d before its parent b, then a, and the parent last.
    ASSERT_EQ(destroyed.size(), 5u);
    EXPECT_EQ(destroyed[0], c);
    EXPECT_EQ(destroyed[1], d);
    EXPECT_EQ(destroyed[2], b);
    EXPECT_EQ(destroyed[3], a);
    EXPECT_EQ(destroyed[4], parent);
    EXPECT_TRUE(foundWhileDestroying);
    for (uint32_t id : {parent, a, b, c})
        EXPECT_FALSE(FrameIsValid(id));
    FrameDestroy(parent); // a stale id is ignored
    FrameDestroyChildren(parent);
}

TEST_F(FrameTreeTest, ParentDestroyedFromTheDestroyedNotificationStopsCleanly)
{
    uint32_t parent = Create(0);
    uint32_t child = Create(parent);
    g_handlers[parent] = [parent](const FrameMsgHdr* hdr, void* msg, void* out) {
        auto* rec = static_cast<FrameNotifyRec*>(msg);
        // The record is read only after the message id has matched, because msg points to other
        // data for other messages. The call then destroys the parent while the child's own
        // FrameDestroy is still running.
        if (hdr->msgId == FRAME_MSG_NOTIFY && rec->notifyId == FRAME_NOTIFY_DESTROYED)
            FrameDestroy(parent);
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameDestroy(child);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_FALSE(FrameIsValid(parent));
    EXPECT_EQ(FrTest::Count(child, FRAME_MSG_DESTROY), 1u) << "not torn down twice";
    EXPECT_EQ(FrTest::Count(parent, FRAME_MSG_DESTROY), 1u);
}

TEST_F(FrameTreeTest, ADestroyHandlerThatDestroysTheParentTearsTheFrameDownOnce)
{
    uint32_t parent = Create(0);
    uint32_t first = Create(parent);
    uint32_t child = Create(parent);
    uint32_t last = Create(parent);
    uint32_t grandchild = Create(child);
    g_handlers[child] = [parent](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_DESTROY) {
            // This asks for the parent's destruction from inside that of its child, which the
            // outer FrameDestroy(child) has already begun.
            FrameDestroy(parent);
            // The parent waits until this frame is torn down.
            EXPECT_TRUE(FrameIsValid(parent));
            // A second way to reach the frame being torn down: it is still among the parent's
            // children, yet must not get another destroy message.
            FrameDestroyChildren(parent);
        }
        return FrameCallBaseProc(hdr, msg, out);
    };
    g_log.clear();
    FrameDestroy(child);
    // Only the child was destroyed from outside. The parent and the siblings go because of the
    // request made in the handler, and the grandchild goes with the child.
    for (uint32_t id : {parent, first, child, last, grandchild}) {
        EXPECT_FALSE(FrameIsValid(id));
        EXPECT_EQ(FrTest::Count(id, FRAME_MSG_DESTROY), 1u) << id;
    }
    g_handlers.erase(child);
}

TEST_F(FrameTreeTest, DestroyChildrenKeepsTheFrame)
{
    uint32_t parent = Create(0);
    Create(parent);
    Create(parent);
    FrameDestroyChildren(parent);
    EXPECT_TRUE(FrameIsValid(parent));
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0), 0u);
}

TEST_F(FrameTreeTest, ChildLookupByCodeAndName)
{
    uint32_t p = Create(0), q = Create(0);
    // Both children share code 7 and a name that differs only in case, which StrHashI treats as
    // equal. The third has the same name under another parent, where it does not clash.
    uint32_t older = Create(p, 0, 7, u"Button");
    uint32_t newer = Create(p, 0, 7, u"button");
    uint32_t other = Create(q, 0, 7, u"BUTTON");
    EXPECT_EQ(FrameGetChild(p, 7), older);
    EXPECT_EQ(FrRelationFindByName(FrameLookup(p), StrHashI(u"BUTTON")), FrameLookup(older));
    EXPECT_EQ(FrRelationFindByName(FrameLookup(q), StrHashI(u"button")), FrameLookup(other));
    FrameDestroy(older);
    // Code look-up searches the children that are left, so the newer one takes over. Name look-up
    // does not: the name was taken when the newer one was created, and it is not registered
    // afterwards.
    EXPECT_EQ(FrameGetChild(p, 7), newer);
    EXPECT_EQ(FrRelationFindByName(FrameLookup(p), StrHashI(u"button")), nullptr)
        << "a second child of the same name is never registered";
    EXPECT_EQ(FrameGetChild(p, 8), 0u);
    EXPECT_EQ(FrRelationGetRoot(), FrameLookup(0));
}

TEST_F(FrameTreeTest, DepthOrderFollowsOrderValuesLaterOnesAbove)
{
    uint32_t p = Create(0);
    uint32_t a = Create(p), b = Create(p), c = Create(p);
    EXPECT_EQ(DepthOrder(p), (std::vector<uint32_t>{a, b, c}));
    FrameSetDepth(b, 5);
    EXPECT_EQ(DepthOrder(p), (std::vector<uint32_t>{a, c, b}));
    // Equal values are ordered by when they were set: b already has 5, so a goes above it and the
    // order turns from a, c, b into c, b, a.
    FrameSetDepth(a, 5);
    EXPECT_EQ(DepthOrder(p), (std::vector<uint32_t>{c, b, a}));
    EXPECT_EQ(FrameGetRelative(p, FRAME_REL_LAST_DEPTH, 0), a);
    EXPECT_EQ(FrameGetRelative(p, FRAME_REL_PREV_DEPTH, a), b);

    // Setting the same value changes nothing, not even the drawing order.
    Step();
    // The count is read after a step, so that a rebuild caused by the earlier depth changes is
    // already in it and only the repeated call could raise it.
    const unsigned builds = FrCacheGetBuildCount();
    FrameSetDepth(a, 5);
    Step();
    EXPECT_EQ(FrCacheGetBuildCount(), builds);
    EXPECT_EQ(DepthOrder(p), (std::vector<uint32_t>{c, b, a}));
}

TEST_F(FrameTreeTest, SiblingOrderMovesWithoutTouchingDepth)
{
    uint32_t p = Create(0);
    uint32_t a = Create(p), b = Create(p), c = Create(p);
    // With 0 as the second argument the frame goes right after the given sibling, or to the front
    // when that sibling is 0.
    FrameSetSiblingOrder(c, 0, 0);
    EXPECT_EQ(Children(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_SIBLING),
              (std::vector<uint32_t>{c, a, b}));
    // With 1 and no sibling given, the frame goes to the end of the list.
    FrameSetSiblingOrder(c, 1, 0);
    EXPECT_EQ(Children(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_SIBLING),
              (std::vector<uint32_t>{a, b, c}));
    FrameSetSiblingOrder(a, 0, b);
    EXPECT_EQ(Children(p, FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT_SIBLING),
              (std::vector<uint32_t>{b, a, c}));
    FrameSetSiblingOrder(a, 2, c); // does nothing
    EXPECT_EQ(FrameGetRelative(p, FRAME_REL_LAST_CHILD, 0), c);
    EXPECT_EQ(FrameGetRelative(p, FRAME_REL_NEXT_SIBLING, c), 0u);
    EXPECT_EQ(FrameGetRelative(p, FRAME_REL_PREV_SIBLING, a), b);
    // The siblings now stand as b, a, c, while the depth order is still that of creation.
    EXPECT_EQ(DepthOrder(p), (std::vector<uint32_t>{a, b, c}));
    // A next or previous relation needs a child to start from, unlike the first and last ones,
    // which take 0. Death checks run in a child process, so the tree here stays as it is.
    EXPECT_DEATH(FrameGetRelative(p, FRAME_REL_NEXT_DEPTH, 0), "node");
    EXPECT_DEATH(FrameGetRelative(p, 8, 0), "No valid case for switch variable 'relation'");
    EXPECT_TRUE(FrameIsAncestor(p, a));
    // A frame counts as its own ancestor, so callers that mean strictly above must compare the ids
    // themselves.
    EXPECT_TRUE(FrameIsAncestor(a, a));
    EXPECT_FALSE(FrameIsAncestor(a, p));
    EXPECT_FALSE(FrameIsAncestor(a, 0));
}

TEST_F(FrameTreeTest, MarkerWalkVisitsEveryChildOnceWhileChildrenDie)
{
    uint32_t p = Create(0);
    std::vector<uint32_t> kids;
    for (int i = 0; i < 5; ++i)
        kids.push_back(Create(p));
    Frame* parent = FrameLookup(p);
    // The marker keeps the walk's place in the parent's child list, so the next step does not
    // depend on the frame just returned, which the loop destroys.
    CFrRelation marker;
    std::vector<uint32_t> visited;
    for (Frame* f = FrRelationStepMarker(parent, FRAME_REL_FIRST_CHILD, &marker); f;
         f = FrRelationStepMarker(parent, FRAME_REL_NEXT_SIBLING, &marker)) {
        // The id is copied first because f must not be used once FrameDestroy has been called.
        const uint32_t id = f->msg.m_frameId;
        visited.push_back(id);
        FrameDestroy(id);
        if (id == kids[1])
            FrameDestroy(kids[3]); // a later sibling dies too
    }
    // The marker is no frame, so its link is taken out of the child list once the walk is over.
    marker.m_childLink.Unlink();
    EXPECT_EQ(visited, (std::vector<uint32_t>{kids[0], kids[1], kids[2], kids[4]}));
}

TEST_F(FrameTreeTest, PopupsActivateInTurn)
{
    // A new popup is activated while its class chain is set up, before its
    // classes are created: it does not hear its own activation, the popup
    // below hears that it is no longer on top.
    uint32_t a = Create(0, FRAME_STYLE_POPUP_ROOT);
    EXPECT_TRUE(Activations().empty());
    g_log.clear();
    uint32_t b = Create(0, FRAME_STYLE_POPUP_ROOT);
    EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{a, 0}}));
    TArray<Frame*> popups;
    FrRelationGetPopups(&popups);
    EXPECT_EQ(popups.Top(), FrameLookup(b));

    // Destroying the top popup makes the one below active.
    g_log.clear();
    FrameDestroy(b);
    // The dying popup is told first that it is no longer active, and only then does the one below
    // hear that it is.
    EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{b, 0}, {a, 1}}));

    // A frame without a popup ancestor only deactivates the top.
    uint32_t plain = Create(0);
    g_log.clear();
    // This is more than a query: it also activates the popup that holds the frame. Here there is
    // none, so a is told 0 and no popup hears 1.
    FrameGetTopLevel(plain);
    EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{a, 0}}));
}

TEST_F(FrameTreeTest, ActivatedPopupStaysBelowTheTooltip)
{
    uint32_t a = Create(0, FRAME_STYLE_POPUP_ROOT);
    uint32_t inner = Create(a);
    uint32_t b = Create(0, FRAME_STYLE_POPUP_ROOT);
    uint32_t tip = Create(0, FRAME_STYLE_POPUP_ROOT, FRAME_CODE_TOOLTIP);
    TArray<Frame*> popups;
    FrRelationGetPopups(&popups);
    ASSERT_EQ(popups.Count(), 3u);
    EXPECT_EQ(popups[2], FrameLookup(tip));

    // The frame lies inside a, so a is raised above b but stops under the tooltip: a, b, tip
    // becomes b, a, tip.
    FrameGetTopLevel(inner);
    // Emptied before reuse, so that the entries checked below come from the new call alone.
    popups.Truncate(0);
    FrRelationGetPopups(&popups);
    EXPECT_EQ(popups[0], FrameLookup(b));
    EXPECT_EQ(popups[1], FrameLookup(a));
    EXPECT_EQ(popups[2], FrameLookup(tip));
    EXPECT_DEATH(Create(0, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_OVERLAY_ROOT),
                 "A frame cannot be both a popup and an overlay.");
}
