// Notify texts: one-line notices (UI message 0x100000a0) shown one after
// another in the HUD's "NotifyText" frame queue. Each fades in, stays its
// reading time plus a second (at least 4 s) and fades out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The record of the UI message.
struct GmNotifyTextRec
{
    const char16_t* codedText;
};

const float GM_NOTIFY_TEXT_MIN_SECONDS = 4.0f;
const float GM_NOTIFY_TEXT_FADE_SECONDS = 1.0f;

// Whether a notice can be shown (a valid, non-empty coded text); what cannot
// is logged and dropped.
bool GmNotifyTextIsValid(const GmNotifyTextRec* rec);

// The queue item; create parameter: const GmNotifyTextRec*.
int32_t NotifyTextItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Tests: the seconds the notice stays once shown (0 until its text is known).
float GmNotifyTextGetLifetime(uint32_t frame);
