// Instance binding of the controls: a control keeps its state object in the
// instance slot of its class (hdr.param). The object is made on
// FRAME_MSG_CREATE, found again through Ptr on every later message and
// destroyed on FRAME_MSG_DESTROY.
#pragma once

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/frame/frame.h"

template <class T>
class CtlInstance
{
  public:
    virtual ~CtlInstance() = default;

    // Called once the object sits in its slot; createParam is the class's
    // creation parameter (null when none).
    virtual void OnCreate(const FrameMsgHdr* /*hdr*/, void* /*createParam*/) {}

    static T* Ptr(const FrameMsgHdr* hdr)
    {
        ASSERT_MSG(hdr->param, "hdr.param");
        ASSERT_MSG(*hdr->param, "*hdr.param");
        return static_cast<T*>(*hdr->param);
    }

    // FRAME_MSG_CREATE: makes the object and stores it in the slot.
    static T* Create(const FrameMsgHdr* hdr, void* msg)
    {
        ASSERT_MSG(hdr->param, "hdr.param");
        ASSERT_MSG(!*hdr->param, "!*hdr.param");
        T* ptr = MEM_NEW(T);
        *hdr->param = ptr;
        ASSERT_MSG(Ptr(hdr) == ptr, "Ptr(hdr) == ptr");
        ptr->m_frameId = hdr->frameId;
        ptr->OnCreate(hdr, msg ? *static_cast<void**>(msg) : nullptr);
        return ptr;
    }

    // The whole answer of a procedure to FRAME_MSG_CREATE and
    // FRAME_MSG_DESTROY: makes or destroys the object and returns true (the
    // procedure returns 0); false for every other message.
    static bool Lifetime(const FrameMsgHdr* hdr, void* msg)
    {
        if (hdr->msgId == FRAME_MSG_CREATE)
            Create(hdr, msg);
        else if (hdr->msgId == FRAME_MSG_DESTROY)
            Destroy(hdr);
        else
            return false;
        return true;
    }

    // The object, or null before it is made and after it is gone.
    static T* Find(const FrameMsgHdr* hdr)
    {
        return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
    }

    // FRAME_MSG_DESTROY: destroys the object and clears the slot.
    static void Destroy(const FrameMsgHdr* hdr)
    {
        ASSERT_MSG(hdr->param, "hdr.param");
        T* ptr = static_cast<T*>(*hdr->param);
        *hdr->param = nullptr;
        MEM_DELETE(ptr);
    }

    uint32_t m_frameId = 0;
};
