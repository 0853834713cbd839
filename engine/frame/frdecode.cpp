// The seam between the frame system and the coded-text decoder. Until the
// coded-text module installs its decoder, a coded string is its own display
// text; like the real decoder, the literal one answers at the next step of
// the frame system, never inside the call that asked.
#include "base/rtl/list.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frame.h"
#include "engine/frame/frparts.h"

namespace {

struct CLiteralDecode
{
    FrameTextResultFunc m_func;
    void* m_param;
    char16_t* m_text;
    TLink<CLiteralDecode> m_link;
};

LIST_DECLARE(CLiteralDecode, m_link) s_pending;

void FreeDecode(CLiteralDecode* decode)
{
    MEM_FREE(decode->m_text);
    MEM_DELETE(decode);
}

void LiteralDecode(const char16_t* codedString, FrameTextResultFunc resultFunc, void* param)
{
    ASSERT(codedString);
    ASSERT(resultFunc);
    CLiteralDecode* decode = MEM_NEW(CLiteralDecode);
    decode->m_func = resultFunc;
    decode->m_param = param;
    decode->m_text = StrDup(codedString);
    s_pending.LinkTail(decode);
}

void LiteralCancel(FrameTextResultFunc resultFunc, void* param)
{
    for (CLiteralDecode* decode = s_pending.Head(); decode;) {
        CLiteralDecode* next = s_pending.Next(decode);
        if (decode->m_func == resultFunc && decode->m_param == param) {
            s_pending.Unlink(decode);
            FreeDecode(decode);
        }
        decode = next;
    }
}

FrameTextDecodeFunc s_decode = LiteralDecode;
FrameTextCancelFunc s_cancel = LiteralCancel;

} // namespace

void FrameSetTextDecoder(FrameTextDecodeFunc decode, FrameTextCancelFunc cancel)
{
    ASSERT_MSG(!decode == !cancel, "!decode == !cancel");
    s_decode = decode ? decode : LiteralDecode;
    s_cancel = cancel ? cancel : LiteralCancel;
}

void FrTextDecode(const char16_t* codedString, FrameTextResultFunc resultFunc, void* param)
{
    s_decode(codedString, resultFunc, param);
}

void FrTextDecodeCancel(FrameTextResultFunc resultFunc, void* param)
{
    s_cancel(resultFunc, param);
}

void FrTextDeliverLiteral()
{
    // Answers queued by the callbacks themselves wait for the next step.
    CLiteralDecode* last = s_pending.Tail();
    while (CLiteralDecode* decode = s_pending.Head()) {
        s_pending.Unlink(decode);
        decode->m_func(decode->m_param, decode->m_text);
        const bool done = decode == last;
        FreeDecode(decode);
        if (done)
            break;
    }
}
