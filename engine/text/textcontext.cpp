// The text context of each property context: the pool of thread text
// buffers and the table of protected strings.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/os/win32/exe/exetime.h"
#include "engine/text/textint.h"

// Free buffers kept across a recycle.
static const unsigned TEXT_FREE_BUFFERS_KEPT = 16;
static const unsigned TEXT_BUFFER_GROW_STEP = 128;

static void* TextCreateSlot()
{
    return MEM_NEW(TextContext);
}

static void TextDestroySlot(void* value)
{
    MEM_DELETE(static_cast<TextContext*>(value));
}

static bool TextStaticInit()
{
    PropRegisterCreate(PROP_SLOT_TEXT, TextCreateSlot);
    PropRegisterDestroy(PROP_SLOT_TEXT, TextDestroySlot);
    return true;
}

static const bool s_textInit = TextStaticInit();

TextContext* TextContextGet()
{
    (void)s_textInit;
    TextContext* context = static_cast<TextContext*>(PropContextGetSlot(PROP_SLOT_TEXT));
    // The default property context gets its text context here on first use; any other context has
    // to have one already, or the assertion fails.
    if (!context && PropIsDefault()) {
        context = static_cast<TextContext*>(TextCreateSlot());
        PropContextSetSlot(PROP_SLOT_TEXT, context);
    }
    ASSERT(context);
    return context;
}

// A reused buffer is emptied first. The buffer stays on usedBuffers until TextBufferRecycle.
CTextBuffer* TextBufferGet()
{
    TextContext* context = TextContextGet();
    CTextBuffer* buffer;
    if (context->freeBuffers.Count()) {
        buffer = context->freeBuffers.Pop();
        buffer->Truncate(0);
    } else {
        buffer = MEM_NEW(CTextBuffer, TEXT_BUFFER_GROW_STEP);
    }
    context->usedBuffers.Push(buffer);
    return buffer;
}

// Ends the life of the texts handed out from the pool since the last call. With 20 buffers used
// and none free, 16 are kept and 4 deleted.
void TextBufferRecycle()
{
    TextContext* context = TextContextGet();
    while (context->usedBuffers.Count()) {
        CTextBuffer* buffer = context->usedBuffers.Pop();
        if (context->freeBuffers.Count() < TEXT_FREE_BUFFERS_KEPT)
            context->freeBuffers.Push(buffer);
        else
            MEM_DELETE(buffer);
    }
}

// The count may not change once set. The division rounds up to whole words: 33 strings take 2.
void TextSetEncryptedStrings(uint32_t count, const uint32_t* bits)
{
    TextContext* context = TextContextGet();
    ASSERT(!context->strCount || context->strCount == count);
    ASSERT(bits || !count);
    context->strCount = count;
    context->encryptedBits.Assign(bits, (count + 31) / 32);
}

// Reports of bad strings a window, and the window's length.
static const unsigned TEXT_LOG_PER_WINDOW = 16;
static const uint32_t TEXT_LOG_WINDOW_MS = 10000;

// Call this only when a report will follow, as a true result uses up one of the window's 16. A
// window starts with a report, not at fixed times. The signed difference keeps working when the
// millisecond count wraps. Suppressed reports are summed up at the first call after the window.
bool TextLogAllowed(TextContext* context)
{
    const uint32_t now = ExeTimeGetMs(); // the wall clock, not a context's
    if (!context->logCount ||
        int32_t(now - context->logWindowStart) >= int32_t(TEXT_LOG_WINDOW_MS)) {
        if (context->logSuppressed)
            LogMsg(2, "Text: %u reports of bad strings were not logged", context->logSuppressed);
        context->logWindowStart = now;
        context->logCount = 0;
        context->logSuppressed = 0;
    }
    if (context->logCount >= TEXT_LOG_PER_WINDOW) {
        ++context->logSuppressed;
        return false;
    }
    ++context->logCount;
    return true;
}
