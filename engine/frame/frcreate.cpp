// The frame record as a whole: creation, destruction and closing of frames,
// and the root frame.
#include <cstring>

#include "engine/frame/frhooks.h"
#include "engine/frame/frparts.h"

namespace {

// Function pointers the parts fill in. An entry may be null, so callers test it before use.
FrPartHooks s_partHooks;

// The source that frame records are charged to in the allocator's reports.
const char* const FRAME_ALLOC_SOURCE = "engine/frame/frapi";

// Frame records start on a cache line, which the allocator does not promise:
// the block is over-allocated and its start kept just before the record.
const size_t RECORD_ALIGN = alignof(Frame);
// The gap before a record must have room for the pointer to its block.
static_assert(RECORD_ALIGN >= sizeof(void*));

Frame* NewRecord(unsigned line, Frame* parent, uint32_t styles, uint32_t childCode,
                 const char16_t* name)
{
    char* block = static_cast<char*>(
        MemAlloc(sizeof(Frame) + RECORD_ALIGN, 0, FRAME_ALLOC_SOURCE, line));
    // Adding the full alignment before masking leaves a gap even when the block is already
    // aligned. With 64, a block at 0x1000 puts the record at 0x1040, and so does one at 0x1038,
    // whose gap of 8 just holds a pointer.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + RECORD_ALIGN) & ~(RECORD_ALIGN - 1);
    void* record = reinterpret_cast<void*>(at);
    std::memcpy(static_cast<char*>(record) - sizeof(void*), &block, sizeof(void*));
    return new (record) Frame(parent, styles, childCode, name);
}

// The record's address is not the one the allocator gave out, so a plain delete would free the
// wrong pointer. The real one is read from just before the record.
void DeleteRecord(Frame* frame)
{
    void* block;
    std::memcpy(&block, reinterpret_cast<char*>(frame) - sizeof(void*), sizeof(void*));
    frame->~Frame();
    MemFree(block);
}

} // namespace

FrPartHooks* FrGetPartHooks()
{
    return &s_partHooks;
}

void FrInstallPartHooks()
{
    FrFontInstallHooks();
    FrTextInstallHooks();
    FrTooltipInstallHooks();
    FrNonClientInstallHooks();
    FrCursorInstallHooks();
    FrFormInstallHooks();
    FrGamepadInstallHooks();
}

// The parts receive a pointer to a frame still under construction. The cache and the cursor are
// told in the body, when all members exist. The text style is copied from the parent once, at
// creation.
Frame::Frame(Frame* parent, uint32_t styles_, uint32_t childCode, const char16_t* name)
    : rect(this),
      styles(styles_),
      msg(this, childCode),
      content(this),
      relation(this, parent ? &parent->relation : nullptr, childCode, name),
      textStyle(parent ? parent->textStyle : 0),
      timers(this)
{
    FrCacheAddFrame(this);
    FrCursorCreate(this);
}

Frame::~Frame() = default;

// ---------------------------------------------------------------------------
// Creation

void FrPartsClassChainBuilt(Frame* frame)
{
    FrContentClassChainBuilt(frame);
    if (s_partHooks.keyboardCreate)
        s_partHooks.keyboardCreate(frame);
    if (s_partHooks.mouseCreate)
        s_partHooks.mouseCreate(frame);
    FrRectParentStep(frame);
    FrRelationRegisterTopLevel(frame);
    // Written directly: no part is told about these first bits.
    if (frame->styles & FRAME_STYLE_HIDDEN)
        frame->state.m_bits |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        frame->state.m_bits |= FRAME_STATE_DISABLED;
}

// The id is returned even if a handler has already destroyed the new frame, so callers who go on
// using it should check it.
uint32_t FrameCreateInternal(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc,
                             void* createParam, const char16_t* name)
{
    ASSERT(parent);
    Frame* frame = NewRecord(__LINE__, parent, styles, childCode, name);
    const uint32_t frameId = frame->msg.m_frameId;
    frame->msg.AddClass(frame, proc, createParam);
    // FrameFree asserts this state, so it is set before the notification and the message whose
    // handlers may destroy the frame.
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);
    frame->msg.Notify(FRAME_NOTIFY_CREATED, 0, 0);
    if (FrameIsValid(frameId))
        frame->msg.Send(FRAME_MSG_CREATED, nullptr, nullptr);
    return frameId;
}

uint32_t FrameCreate(uint32_t parentId, uint32_t styles, uint32_t childCode, FrameProc proc,
                     void* createParam, const char16_t* name)
{
    // Parent id 0 is the root, so it is a valid argument here.
    return FrameCreateInternal(FrameLookup(parentId), styles, childCode, proc, createParam,
                               name);
}

Frame* FrRootCreate()
{
    ASSERT_MSG(!FrMsgGetLiveCount(), "!s_root");
    // The hooks go in before the first record is made, so the parts are ready for the root as
    // well.
    FrInstallPartHooks();
    Frame* root = NewRecord(__LINE__, nullptr, 0u, 0u, nullptr);
    // The rest of the code finds the root by id 0, which is why no other frame may be alive at
    // this point.
    ASSERT(root->msg.m_frameId == 0);
    FrameStateChange(root, FRAME_STATE_CREATED, 0, 0);
    return root;
}

void FrRootDestroy()
{
    if (FrameIsValid(0))
        FrameFree(FrameLookup(0));
}

Frame* FrGetRoot()
{
    return FrameLookup(0);
}

// ---------------------------------------------------------------------------
// Destruction

void FrameFree(Frame* frame)
{
    ASSERT(frame);
    ASSERT_MSG(frame->state.Test(FRAME_STATE_CREATED), "frame->state.Test(FRAME_STATE_CREATED)");
    // A destroy handler destroyed an ancestor: the outer call finishes this
    // frame.
    if (frame->tearingDown)
        return;
    const uint32_t frameId = frame->msg.m_frameId;

    // FrameFree can be entered again for a frame whose destruction was put off; the notification
    // goes out the first time only.
    const bool wasDestroying = frame->state.Test(FRAME_STATE_DESTROYING) != 0;
    FrameStateChange(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying)
        frame->msg.Notify(FRAME_NOTIFY_DESTROYED, 0, 0);
    if (!FrameIsValid(frameId))
        return;

    // Children die first, last child first; a handler may take this frame
    // down meanwhile.
    while (Frame* child = FrRelationLastChild(frame)) {
        // The child is being freed further up the call stack, and its own FrameFree must finish
        // first. That call sees destroyPending at its end and resumes this frame.
        if (child->tearingDown) {
            frame->destroyPending = true;
            return;
        }
        FrameFree(child);
        if (!FrameIsValid(frameId))
            return;
    }

    // Set once the children are gone; from here on, nested calls for this frame return at the top.
    frame->tearingDown = true;
    Frame* parent = FrGetParent(frame);
    // Read now because the record is gone by the time the parent is looked at.
    const uint32_t parentId = parent ? parent->msg.m_frameId : 0;
    FrRelationRemoveTopLevel(frame);
    // The classes go first, while the frame's parts still exist for their handlers.
    frame->msg.DestroyClasses();
    if (s_partHooks.keyboardRelease)
        s_partHooks.keyboardRelease(frame);
    if (s_partHooks.mouseRelease)
        s_partHooks.mouseRelease(frame);
    if (s_partHooks.textCancel)
        s_partHooks.textCancel(frame);
    if (s_partHooks.tooltipRelease)
        s_partHooks.tooltipRelease(frame);
    frame->timers.Release();
    FrRelationDestroy(frame);
    FrRectDestroy(frame);
    if (s_partHooks.nonClientRelease)
        s_partHooks.nonClientRelease(frame);
    frame->msg.Destroy();
    if (s_partHooks.mouseDestroy)
        s_partHooks.mouseDestroy(frame);
    FrLayoutDestroy(frame);
    if (s_partHooks.keyboardDestroy)
        s_partHooks.keyboardDestroy(frame);
    if (s_partHooks.gamepadDestroy)
        s_partHooks.gamepadDestroy(frame);
    if (s_partHooks.cursorDestroy)
        s_partHooks.cursorDestroy(frame);
    // Closing the models tells the draw cache first, so this precedes removing the frame from the
    // cache.
    FrContentDestroy(frame);
    FrCacheRemoveFrame(frame);
    DeleteRecord(frame);

    // The id is checked before the pointer is followed, as handlers may have freed the parent. The
    // null test is needed too: a frame without a parent has parentId 0, which is also the root's
    // id.
    if (parent && FrameIsValid(parentId) && parent->destroyPending)
        FrameFree(parent);
}

void FrameDestroy(uint32_t frameId)
{
    ASSERT(frameId);
    if (FrameIsValid(frameId))
        FrameFree(FrameLookup(frameId));
}

void FrameDestroyChildren(uint32_t frameId)
{
    ASSERT(frameId);
    while (FrameIsValid(frameId)) {
        Frame* child = FrRelationLastChild(FrameLookup(frameId));
        // FrameFree does nothing for a child already being torn down, so without this break the
        // loop would spin on it forever.
        if (!child || child->tearingDown)
            break;
        FrameFree(child);
    }
}

// Asks the frame itself first, then those notified, who get the address of the same veto. A
// non-zero veto from either keeps the frame open, and either may also have destroyed it already.
void FrameClose(uint32_t frameId)
{
    ASSERT(frameId);
    Frame* frame = FrameLookup(frameId);
    uint32_t veto = 0;
    frame->msg.Send(FRAME_MSG_CLOSE, nullptr, &veto);
    if (!FrameIsValid(frameId) || veto)
        return;
    frame->msg.Notify(FRAME_NOTIFY_CLOSE, 0, uintptr_t(&veto));
    if (!FrameIsValid(frameId) || veto)
        return;
    FrameFree(frame);
}
