// The coded-text module's per-context state.
#pragma once

#include "engine/text/text.h"

// One per property context, in slot 6.
struct TextContext
{
    TArray<CTextBuffer*> usedBuffers; // handed out since the last recycle
    TArray<CTextBuffer*> freeBuffers;
    uint32_t strCount = 0;
    TArray<uint32_t> encryptedBits;
    const char16_t* parserDebugDataStart = nullptr;
};

// The current property context's text context (made for the default context
// on first use).
TextContext* TextContextGet();
// A fresh, empty buffer of the thread's text context.
CTextBuffer* TextBufferGet();
