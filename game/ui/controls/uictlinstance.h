// Object binding of the game's windows and controls: one object of a class
// derived from UiCtlInstance lives in the instance slot of its frame's class
// entry. The bound procedure (UiCtlBoundProc<T>) makes the object on
// FRAME_MSG_CREATE, turns the frame messages into calls of the object's
// operations, passes every message on to the base procedures afterwards and
// deletes the object on FRAME_MSG_DESTROY. The frame system sees only one more
// procedure in the frame's class chain.
//
// A bound class that answers UI messages or control messages of its own
// (ids from 70) does so in its own procedure before calling UiCtlBoundProc
// (UiCtlInstanceOf<T> finds its object there): the object's dispatch never
// sees them. An operation that answers a frame message in full, so that the
// base procedures must not see it, calls KeepFromBase.
#pragma once

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/frame/frame.h"

#include <cstdint>
#include <utility>

class UiCtlInstance
{
  public:
    virtual ~UiCtlInstance() = default;

    // The operations, each called for one frame message (in brackets) with
    // the message's msg or out. Every default is empty.
    virtual void OnFrameUpdate(void* /*msg*/) {}                // 60 (registered)
    virtual void OnFrameTime(void* /*msg*/) {}                  // 61 (registered)
    virtual void OnDraw(void* /*msg*/) {}                       // 1
    virtual void OnKey(void* /*msg*/) {}                        // 3
    virtual void OnCloseRequest(void* /*veto*/) {}              // 7; non-zero keeps the frame
    virtual void OnBuildContent(void* /*msg*/) {}               // 8
    virtual void OnCreate(void* /*msg*/) {}                     // 9; *msg: the create parameter
    virtual void Reserved7() {}                                 // never called
    virtual void OnDestroy() {}                                 // 11
    virtual void OnEnable(void* /*msg*/) {}                     // 12
    virtual void OnGetBorder(void* /*out*/) {}                  // 19; out: four floats
    virtual void Reserved11(uint32_t /*word*/) {}               // never called
    virtual void Reserved12(uint32_t /*word*/) {}               // never called
    virtual void OnHotkey(void* /*msg*/) {}                     // 30
    virtual void OnKeyRemap() {}                                // 63 (registered)
    virtual void OnLanguageChange(void* /*msg*/) {}             // 64 (registered)
    virtual void OnMouseDown(void* /*msg*/) {}                  // 34
    virtual void OnMouseHover(void* /*msg*/) {}                 // 35; 1 gained, 0 lost
    virtual void OnMouseMove(void* /*msg*/) {}                  // 42
    virtual void OnMouseUp(void* /*msg*/) {}                    // 44
    virtual void OnAppEvent(void* /*msg*/) {}                   // 66 (registered)
    virtual void OnChildNotify(void* /*msg*/) {}                // 46; FrameNotifyRec
    virtual void OnNotify(void* /*msg*/, void* /*handled*/) {}  // 47
    virtual void OnMove(void* /*msg*/) {}                       // 48
    virtual void OnFrameRender(void* /*msg*/) {}                // 67 (registered)
    virtual void OnRender(void* /*msg*/) {}                     // 49
    virtual void OnShow(void* /*msg*/) {}                       // 50
    virtual void OnSize(void* /*msg*/) {}                       // 51
    virtual void OnMeasure(void* /*msg*/) {}                    // 52; FrameMeasureRec
    virtual void OnTextDecoded(void* /*msg*/) {}                // 54
    virtual void OnTimer(void* /*msg*/) {}                      // 55

    // Calls the operation of the message, if it has one, and then hands
    // every message to the base procedures; their result is the result.
    int32_t OnMessage(const FrameMsgHdr* hdr, void* msg, void* out);

    // The frame the object is bound to (0 while it is being constructed).
    uint32_t m_frameId = 0;

  private:
    // Calls the operation of the message, if it has one.
    void Dispatch(const FrameMsgHdr* hdr, void* msg, void* out);

  protected:
    // Called from an operation: the message ends at this object (the base
    // procedures never see it) and the bound procedure returns result.
    static void KeepFromBase(int32_t result = 0);
};

// The object bound to the header's frame.
inline UiCtlInstance* UiCtlInstancePtr(const FrameMsgHdr* hdr)
{
    ASSERT_MSG(hdr->param, "hdr.param");
    ASSERT_MSG(*hdr->param, "ptr");
    return static_cast<UiCtlInstance*>(*hdr->param);
}

// The object of class T bound to the header's frame: for the messages a
// window answers in its own procedure before UiCtlBoundProc<T>.
template <class T>
T* UiCtlInstanceOf(const FrameMsgHdr* hdr)
{
    return static_cast<T*>(UiCtlInstancePtr(hdr));
}

// The bound procedure of class T (a UiCtlInstance with a default constructor).
template <class T>
int32_t UiCtlBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERT_MSG(hdr->param, "hdr.param");
        ASSERT_MSG(!*hdr->param, "!*hdr.param");
        T* object = MEM_NEW(T);
        *hdr->param = static_cast<UiCtlInstance*>(object);
        UiCtlInstancePtr(hdr)->m_frameId = hdr->frameId;
    }
    int32_t result = 0;
    if (hdr->param && *hdr->param)
        result = UiCtlInstancePtr(hdr)->OnMessage(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_DESTROY && hdr->param && *hdr->param) {
        T* object = static_cast<T*>(UiCtlInstancePtr(hdr));
        *hdr->param = nullptr;
        MEM_DELETE(object);
    }
    return result;
}

// The bound procedure of class T whose base class has the procedure Base:
// the binding names Base when the frame system builds the class chain
// (FRAME_MSG_GET_BASE).
template <class T, FrameProc Base>
int32_t UiCtlBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, Base);
    return UiCtlBoundProc<T>(hdr, msg, out);
}

// For a class whose constructor needs its frame, and whose procedure answers
// the frame's messages itself: binds an object made with the constructor's
// arguments on FRAME_MSG_CREATE. UiCtlUnbind deletes it on FRAME_MSG_DESTROY.
template <class T, class... Args>
T* UiCtlBind(const FrameMsgHdr* hdr, Args&&... args)
{
    ASSERT_MSG(hdr->param, "hdr.param");
    ASSERT_MSG(!*hdr->param, "!*hdr.param");
    T* object = MEM_NEW(T, std::forward<Args>(args)...);
    *hdr->param = static_cast<UiCtlInstance*>(object);
    object->m_frameId = hdr->frameId;
    return object;
}

// The object bound to the header's frame, or null (before FRAME_MSG_CREATE
// and after FRAME_MSG_DESTROY, or in the messages that carry no slot).
inline UiCtlInstance* UiCtlBoundOrNull(const FrameMsgHdr* hdr)
{
    return hdr->param ? static_cast<UiCtlInstance*>(*hdr->param) : nullptr;
}

// The object of class T bound to the header's frame, or null where none is
// (UiCtlBoundOrNull): for a procedure's own messages that may come before
// FRAME_MSG_CREATE or after FRAME_MSG_DESTROY.
template <class T>
T* UiCtlBoundAs(const FrameMsgHdr* hdr)
{
    return static_cast<T*>(UiCtlBoundOrNull(hdr));
}

// The object query, for code outside a window that reads its object: the
// window's procedure answers UI_CTL_MSG_GET_OBJECT with UiCtlAnswerObject
// (before UiCtlBoundProc), and UiCtlObjectOf<T> asks a frame for it. The
// class is checked: a frame of another class, a frame that is gone or not
// yet bound gives null.
const uint32_t UI_CTL_MSG_GET_OBJECT = 0x7ffffffe; // out: UiCtlInstance**

// True when hdr is the object query, which it then answers.
inline bool UiCtlAnswerObject(const FrameMsgHdr* hdr, void* out)
{
    if (hdr->msgId != UI_CTL_MSG_GET_OBJECT || !UiCtlBoundOrNull(hdr))
        return false;
    FrameAnswerValue<UiCtlInstance*>(out, UiCtlBoundOrNull(hdr));
    return true;
}

template <class T>
T* UiCtlObjectOf(uint32_t frameId)
{
    if (!frameId || !FrameIsValid(frameId))
        return nullptr;
    return dynamic_cast<T*>(FrameAsk<UiCtlInstance*>(frameId, UI_CTL_MSG_GET_OBJECT));
}

// Deletes the object bound to the header's frame and empties the slot.
inline void UiCtlUnbind(const FrameMsgHdr* hdr)
{
    UiCtlInstance* object = UiCtlBoundOrNull(hdr);
    if (!object)
        return;
    *hdr->param = nullptr;
    MEM_DELETE(object);
}
