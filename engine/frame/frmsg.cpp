// Frame ids, class chains, sends, base calls, notifications and the UI
// message broadcast. All of it is synchronous and runs on the frame system's
// thread; the only deferred step is the recycling of the ids of destroyed
// frames.
#include "engine/frame/frrecord.h"
#include "engine/frame/frparts.h"

namespace {

// The frame-id table. An entry holds the frame, the destroyed marker (the
// frame is gone, its id not yet free) or nothing (the id is free).
Frame* const DESTROYED = reinterpret_cast<Frame*>(uintptr_t(1));

// The index is the frame id. The first frame built finds the table empty and takes slot 0, so id 0
// is the root's.
TArray<Frame*> s_frames{64};
TArray<uint32_t> s_freeIds{64};    // a stack: the most recently freed id on top
TArray<uint32_t> s_pendingIds{64}; // released this tick, in release order
// Frames constructed and not yet through CMsg::Destroy. When it falls to zero, the class registry
// and the three id tables are emptied.
unsigned s_liveCount;

// Every procedure ever placed in a class array, sorted by address.
TArray<FrameProc> s_classRegistry{64};

// The broadcast table: per message id, the registrations in the order made.
struct CFrBroadcastEntry : THashKeyVal<uint32_t> {
    explicit CFrBroadcastEntry(uint32_t msgId);
    CHashLink m_hashLink;
    // The list links nodes without owning them: each belongs to the CMsg that registered it. An
    // entry whose list runs empty stays in the table, so FrMsgBroadcast can hold its pointer
    // across handler calls.
    TList<CFrBroadcastNode> m_nodes;
};

} // namespace

struct CFrBroadcastNode {
    CMsg* m_msg;
    uint32_t m_id;
    // Sits in the entry's m_nodes or, during a broadcast, in that broadcast's private list.
    TLink<CFrBroadcastNode> m_idLink;
    // Sits in the registering CMsg's m_registrations, where Destroy finds the nodes it has to
    // free.
    TLink<CFrBroadcastNode> m_frameLink;
};

namespace {

CFrBroadcastEntry::CFrBroadcastEntry(uint32_t msgId)
    : THashKeyVal<uint32_t>(msgId), m_nodes(LINK_OFFSET(CFrBroadcastNode, m_idLink))
{
}

// Entries live until the process ends.
struct CFrBroadcastTable : HASHTABLE_DECLARE(CFrBroadcastEntry, THashKeyVal<uint32_t>, m_hashLink) {
    ~CFrBroadcastTable()
    {
        while (CFrBroadcastEntry* entry = Head()) {
            Remove(entry);
            MEM_DELETE(entry);
        }
    }
} s_broadcastTable;

bool Validate(uint32_t id)
{
    // An id past the table, a free one and one awaiting recycling all fail. A recycled id may name
    // a different frame later, which this test cannot tell.
    return id < s_frames.Count() && s_frames[id] && s_frames[id] != DESTROYED;
}

uintptr_t ProcKey(FrameProc proc)
{
    // The < operator gives no dependable order for unrelated function pointers, so the registry
    // compares them as integers.
    return reinterpret_cast<uintptr_t>(proc);
}

// Finds a procedure in the class registry; adds it and sends it
// FRAME_MSG_CLASS_INIT when it is new.
void RegisterProc(FrameProc proc)
{
    ASSERT(proc);
    // Lower-bound search: lo ends at the first entry not below proc, which is also where a new one
    // belongs. With keys 10, 30, 50 and proc 40, mid 1 moves lo to 2, mid 2 moves hi to 2, and 40
    // goes in at index 2.
    unsigned lo = 0, hi = s_classRegistry.Count();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (ProcKey(s_classRegistry[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_classRegistry.Count() && s_classRegistry[lo] == proc)
        return;
    // Inserted before the message goes out, so a procedure that leads back here from its own
    // initialization is found and not initialized twice.
    s_classRegistry.Insert(lo, proc);
    FrameMsgHdr hdr{0, FRAME_MSG_CLASS_INIT, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

void ShutdownClasses()
{
    // Descending address order; each procedure once.
    while (s_classRegistry.Count()) {
        // Popped before the call, so the loop ends whatever the procedure does. A class used again
        // under a later root is registered afresh and gets FRAME_MSG_CLASS_INIT again.
        FrameProc proc = s_classRegistry.Pop();
        FrameMsgHdr hdr{0, FRAME_MSG_CLASS_SHUTDOWN, nullptr, 0, 0, 0};
        proc(&hdr, nullptr, nullptr);
    }
    s_classRegistry.Clear();
}

CFrBroadcastNode* FindRegistration(CMsg* msg, uint32_t msgId)
{
    for (auto* node = static_cast<CFrBroadcastNode*>(msg->m_registrations.HeadNode()); node;
         node = static_cast<CFrBroadcastNode*>(msg->m_registrations.NextNode(node))) {
        if (node->m_id == msgId)
            return node;
    }
    return nullptr;
}

void FreeNode(CFrBroadcastNode* node)
{
    // The node must leave both lists before its memory goes. Because this unlinks it from
    // whichever list holds m_idLink, it also works in the middle of a broadcast.
    node->m_idLink.Unlink();
    node->m_frameLink.Unlink();
    MEM_DELETE(node);
}

} // namespace

// ---------------------------------------------------------------------------
// Frame ids

bool FrameIsValid(uint32_t frameId)
{
    return Validate(frameId);
}

Frame* FrameLookup(uint32_t frameId)
{
    // Id 0 passes while the root lives; the public functions that refuse the root assert a nonzero
    // id themselves.
    ASSERT_MSG(Validate(frameId), "Validate(id)");
    return s_frames[frameId];
}

void FrMsgRecycleIds()
{
    // Until this runs, a stale id finds the destroyed marker instead of a new frame. Pending ids 5
    // and 9 are pushed in that order, so the next frame gets 9 and the one after it 5.
    for (unsigned i = 0; i < s_pendingIds.Count(); ++i) {
        uint32_t id = s_pendingIds[i];
        ASSERT(s_frames[id] == DESTROYED);
        s_frames[id] = nullptr;
        s_freeIds.Push(id);
    }
    s_pendingIds.Truncate(0);
}

unsigned FrMsgGetLiveCount()
{
    return s_liveCount;
}

// ---------------------------------------------------------------------------
// Construction and destruction of the message part

CMsg::CMsg(Frame* frame, uint32_t childCode) : m_childCode(childCode)
{
    m_registrations.SetLinkOffset(LINK_OFFSET(CFrBroadcastNode, m_frameLink));
    // Recycled ids go first; otherwise the table grows, and with three entries the new id is 3.
    // The id validates from here on, before AddClass has given the frame any class.
    if (s_freeIds.Count()) {
        m_frameId = s_freeIds.Pop();
        ASSERT(!s_frames[m_frameId]);
        s_frames[m_frameId] = frame;
    } else {
        m_frameId = s_frames.Count();
        s_frames.Push(frame);
    }
    ++s_liveCount;
}

void CMsg::Destroy()
{
    // DestroyClasses has to run before this, as it reads the frame through the table entry
    // overwritten here. Id 0 skips the pending list: it comes free only when the whole table is
    // cleared.
    if (m_frameId) {
        s_frames[m_frameId] = DESTROYED;
        s_pendingIds.Push(m_frameId);
    } else {
        s_frames[0] = DESTROYED;
    }
    // FreeNode unlinks the head, which moves the loop on. It also takes the frame out of a
    // broadcast that is still running, so no m_msg pointer outlives this object.
    while (auto* node = static_cast<CFrBroadcastNode*>(m_registrations.HeadNode()))
        FreeNode(node);
    ASSERT(s_liveCount);
    // The classes shut down while the tables still stand, but by then no id validates, so the
    // procedures can reach no frame.
    if (!--s_liveCount) {
        ShutdownClasses();
        // With the root gone every id is free again; the next root takes id 0.
        s_frames.Clear();
        s_freeIds.Clear();
        s_pendingIds.Clear();
    }
    m_classes.Clear();
}

// ---------------------------------------------------------------------------
// Class chains

void CMsg::AddClass(Frame* frame, FrameProc proc, void* createParam)
{
    Frame* parent = FrGetParent(frame);
    FrameProc baseProc = nullptr;
    uint32_t baseFlags = 0;
    void* baseCreateParam = createParam;
    // The record points at the locals above, and each procedure answers by writing through it. It
    // also carries the address of the frame's styles, which is why they are read for the create
    // messages only after this loop.
    FrameGetBaseRec rec{parent ? parent->msg.m_frameId : 0u, &frame->styles, createParam,
                        &baseProc, &baseFlags, &baseCreateParam};
    uint32_t pendingFlags = 0;
    TArray<void*> params{16};

    while (proc) {
        RegisterProc(proc);
        // The flags belong to the class being pushed but were named by the class derived from it,
        // one round earlier; the given class starts with 0.
        m_classes.Push(FrameClass{proc, nullptr, pendingFlags});
        params.Push(rec.createParam);
        pendingFlags = 0;
        // A class that leaves the base parameter alone passes its own on to its base.
        baseCreateParam = rec.createParam;

        FrameMsgHdr hdr{0, FRAME_MSG_GET_BASE, nullptr, 0, 0, 0};
        proc(&hdr, &rec, nullptr);
        ASSERT_MSG(!(baseFlags & CLASS_FLAG_DISPATCHABLE),
                   "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        // A procedure naming itself as its base would keep the loop running for ever.
        ASSERT_MSG(baseProc != proc, "baseProc != proc");

        proc = baseProc;
        pendingFlags = baseFlags;
        rec.createParam = baseCreateParam;
        baseProc = nullptr;
        baseFlags = 0;
    }

    // Index 0 becomes the most basic class, the last index the given one.
    const unsigned count = m_classes.Count();
    // For a class C on B on A, both arrays hold C, B, A. Only m_classes is turned round to A, B,
    // C; params stays as it is, because popping it below already yields A's parameter first.
    for (unsigned i = 0; i < count / 2; ++i) {
        FrameClass tmp = m_classes[i];
        m_classes[i] = m_classes[count - 1 - i];
        m_classes[count - 1 - i] = tmp;
    }

    // The chain is complete but no class is dispatchable yet, so a message sent to the frame from
    // here reaches none and returns 0.
    FrPartsClassChainBuilt(frame);

    // Each class gets its own create message, the basic ones first; the class
    // index in the header is 0, so a base call made there reaches nothing.
    const uint32_t styles = frame->styles;
    for (unsigned i = 0; i < count; ++i) {
        FrameClass& entry = m_classes[i];
        // Copied first, so the create header shows the flags without the dispatchable bit. Setting
        // the bit one class at a time means that a message sent during creation goes to the class
        // being created, not to a derived one still waiting.
        const uint32_t flags = entry.flags;
        entry.flags |= CLASS_FLAG_DISPATCHABLE;
        void* param = params.Pop();
        FrameMsgHdr hdr{m_frameId, FRAME_MSG_CREATE, &entry.param, styles, flags, 0};
        entry.proc(&hdr, &param, nullptr);
    }
}

int32_t CMsg::Send(uint32_t msgId, void* msg, void* out)
{
    ASSERT_MSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERT_MSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    // Counts down from the last index and does nothing for an empty chain. Only the topmost
    // dispatchable class is called; the ones below see the message if that procedure passes it on
    // with FrameCallBaseProc.
    for (unsigned i = m_classes.Count(); i--;) {
        const FrameClass& entry = m_classes[i];
        if (entry.proc && (entry.flags & CLASS_FLAG_DISPATCHABLE))
            return CallClass(i, msgId, msg, out);
    }
    return 0;
}

// Leaves the dispatchable bit unchecked and accepts the create and destroy ids, which
// FrameSetClass sends through here. The index travels in the header's reserved field, where
// FrameCallBaseProc reads how far down the chain the call has come.
int32_t CMsg::CallClass(unsigned index, uint32_t msgId, void* msg, void* out)
{
    FrameClass* curr = index < m_classes.Count() ? &m_classes[index] : nullptr;
    ASSERT(curr);
    ASSERT(curr->proc);
    Frame* frame = s_frames[m_frameId];
    FrameMsgHdr hdr{m_frameId, msgId, &curr->param, frame->styles, curr->flags, index};
    return curr->proc(&hdr, msg, out);
}

void CMsg::DestroyClasses()
{
    Frame* frame = s_frames[m_frameId];
    for (unsigned i = m_classes.Count(); i--;) {
        // A destroy handler may shorten the chain, so the bound is tested anew in each round and
        // again after the call.
        if (i >= m_classes.Count() || !m_classes[i].proc)
            continue;
        FrameMsgHdr hdr{m_frameId, FRAME_MSG_DESTROY, &m_classes[i].param, frame->styles,
                        m_classes[i].flags, 0};
        m_classes[i].proc(&hdr, nullptr, nullptr);
        // Cleared only after the handler returns: what it sends to its own frame still reaches it,
        // and later messages go to the next class down.
        if (i < m_classes.Count())
            m_classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    m_classes.Clear();
}

int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The first class has no base; most messages end here.
    if (!hdr->reserved || !hdr->frameId || !Validate(hdr->frameId))
        return 0;
    // Needed for classes placed by FrameSetClass, whose create and destroy headers carry their
    // real index and so pass the test above.
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    Frame* frame = s_frames[hdr->frameId];
    ASSERT_MSG(hdr->reserved < frame->msg.m_classes.Count(),
               "hdr.reserved < frame->msg.m_classes.Count()");
    // Slots emptied by FrameSetClass are stepped over. In a chain A, B, C a base call from C
    // (index 2) reaches B with index 1, one from B reaches A with index 0, and one from A returns
    // 0.
    for (unsigned i = hdr->reserved; i--;) {
        FrameClass& base = frame->msg.m_classes[i];
        if (!base.proc)
            continue;
        FrameMsgHdr baseHdr = *hdr;
        baseHdr.param = &base.param;
        baseHdr.flags = base.flags;
        baseHdr.reserved = i;
        return base.proc(&baseHdr, msg, out);
    }
    return 0;
}

unsigned FrameSubclass(uint32_t frameId, FrameProc proc, uint32_t flags)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    // The new slot starts without procedure or instance, so FrameSetClass sends no destroy message
    // and only fills it. The index returned is what FrameSetClass and FrameUnsubclass take later.
    unsigned index = frame->msg.m_classes.Push(FrameClass{nullptr, nullptr, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameSetClass(uint32_t frameId, unsigned index, FrameProc proc, uint32_t flags)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    CMsg& msg = frame->msg;
    ASSERT_MSG(index < msg.m_classes.Count(), "index < m_classes.Count()");
    ASSERT_MSG(!msg.m_classes[index].param, "!m_classes[index].param");
    if (msg.m_classes[index].proc) {
        msg.CallClass(index, FRAME_MSG_DESTROY, nullptr, nullptr);
        // The destroy handler may have destroyed the frame, and msg with it, so the id is tested
        // before msg is touched again.
        if (!Validate(frameId))
            return;
    }
    // A null procedure leaves an empty slot that sends and base calls skip, while the other
    // classes keep their indices.
    msg.m_classes[index].proc = proc;
    msg.m_classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    if (proc) {
        // Registered first, so that FRAME_MSG_CLASS_INIT comes before the first FRAME_MSG_CREATE.
        // The creation parameter of a class placed this way is null.
        RegisterProc(proc);
        void* param = nullptr;
        msg.CallClass(index, FRAME_MSG_CREATE, &param, nullptr);
    }
}

void FrameUnsubclass(uint32_t frameId, unsigned index)
{
    ASSERT(frameId);
    CMsg& msg = FrameLookup(frameId)->msg;
    // Only the topmost class can go, which keeps the remaining indices unchanged. The procedure is
    // sent nothing.
    ASSERT_MSG(index == msg.m_classes.Count() - 1, "index == m_classes.Count() - 1");
    msg.m_classes.Truncate(index);
}

void FrameSetSubclassFlags(uint32_t frameId, FrameProc proc, uint32_t setFlags,
                           uint32_t clearFlags)
{
    ASSERT(frameId);
    ASSERT_MSG(proc, "subclassFrameProc");
    ASSERT_MSG(!(setFlags & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)");
    ASSERT_MSG(!(clearFlags & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    CMsg& msg = FrameLookup(frameId)->msg;
    for (unsigned i = 0; i < msg.m_classes.Count(); ++i) {
        FrameClass& entry = msg.m_classes[i];
        // Applies to every slot with this procedure. Clearing comes before setting, so a bit in
        // both masks ends up set: flags 6, clear 2 and set 8 give 12.
        if (entry.proc == proc)
            entry.flags = (entry.flags & ~clearFlags) | setFlags;
    }
}

bool FrameHasClass(uint32_t frameId, FrameProc proc)
{
    ASSERT(frameId);
    CMsg& msg = FrameLookup(frameId)->msg;
    for (unsigned i = 0; i < msg.m_classes.Count(); ++i) {
        if (msg.m_classes[i].proc == proc)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Sends and notifications

int32_t FrameSendMessage(uint32_t frameId, uint32_t msgId, void* msg, void* out)
{
    ASSERT(frameId);
    ASSERT_MSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    return FrameLookup(frameId)->msg.Send(msgId, msg, out);
}

void CMsg::Notify(uint32_t notifyId, uintptr_t param, uintptr_t data)
{
    Frame* parent = FrGetParent(s_frames[m_frameId]);
    if (!parent)
        return;
    // Both ids are copied before the first send, since its handler may destroy this object or the
    // parent. A handler that reparents the frame does not redirect the notification.
    const uint32_t frameId = m_frameId;
    const uint32_t parentId = parent->msg.m_frameId;
    FrameNotifyRec rec{frameId, m_childCode, notifyId, param, data, 0};
    Send(FRAME_MSG_NOTIFY_SELF, &rec, &rec.handled);
    // The parent is told only if the frame survived its own handler and left the notification
    // unhandled; it is then looked up again by id.
    if (Validate(frameId) && !rec.handled && Validate(parentId))
        s_frames[parentId]->msg.Send(FRAME_MSG_NOTIFY, &rec, nullptr);
}

void FrameNotifyParent(uint32_t childId, uint32_t notifyId, uintptr_t param, uintptr_t data)
{
    ASSERT(childId);
    ASSERT_MSG(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX");
    FrameLookup(childId)->msg.Notify(notifyId, param, data);
}

// ---------------------------------------------------------------------------
// Broadcast

void CMsg::RegisterMessage(uint32_t msgId)
{
    // A repeated registration is ignored, so a broadcast reaches a frame once for each id.
    if (FindRegistration(this, msgId))
        return;
    CFrBroadcastEntry* entry = s_broadcastTable.Find(THashKeyVal<uint32_t>(msgId));
    if (!entry) {
        entry = MEM_NEW(CFrBroadcastEntry, msgId);
        s_broadcastTable.Add(entry);
    }
    auto* node = MEM_NEW(CFrBroadcastNode);
    node->m_msg = this;
    node->m_id = msgId;
    entry->m_nodes.LinkTail(node);
    ListLinkBase(&m_registrations, node, LIST_LINK_BEFORE, nullptr);
}

void CMsg::UnregisterMessage(uint32_t msgId)
{
    if (CFrBroadcastNode* node = FindRegistration(this, msgId))
        FreeNode(node);
}

void FrMsgBroadcast(uint32_t msgId, void* msg, void* out)
{
    CFrBroadcastEntry* entry = s_broadcastTable.Find(THashKeyVal<uint32_t>(msgId));
    if (!entry)
        return;
    // The frames registered now are called in order; a frame registering during
    // the broadcast joins behind them and waits for the next one, and a node
    // unregistered or destroyed meanwhile simply leaves the private list.
    TList<CFrBroadcastNode> pending(LINK_OFFSET(CFrBroadcastNode, m_idLink));
    // Moves the whole list across, leaving the entry's own list empty to collect nodes as they are
    // called.
    ListSplice<CFrBroadcastNode>(&pending, &entry->m_nodes, nullptr, nullptr, LIST_LINK_BEFORE,
                                 nullptr);
    while (CFrBroadcastNode* node = pending.Head()) {
        // Put back before the send, because the handler may free the node; the loop then takes a
        // new head instead of following it. With A, B, C registered and D joining during A's call,
        // the list ends as A, D, B, C. A nested broadcast of the same id reaches only the nodes
        // already put back.
        entry->m_nodes.LinkTail(node);
        ASSERT_MSG(node->m_id == entry->GetValue(), "node->id == GetValue()");
        ASSERT(msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY);
        node->m_msg->Send(msgId, msg, out);
    }
}

void FrameBroadcastMessage(uint32_t msgId, void* msg, void* out)
{
    // System broadcasts such as FRAME_MSG_UPDATE lie below this limit and have to use
    // FrMsgBroadcast.
    ASSERT_MSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    FrMsgBroadcast(msgId, msg, out);
}

void FrameRegisterMessage(uint32_t frameId, uint32_t msgId)
{
    ASSERT(frameId);
    FrameLookup(frameId)->msg.RegisterMessage(msgId);
}

void FrameUnregisterMessage(uint32_t frameId, uint32_t msgId)
{
    ASSERT(frameId);
    FrameLookup(frameId)->msg.UnregisterMessage(msgId);
}
