// Three message-box pieces of the screens: the net-wait dialog shown while
// the client waits for a server (it appears, focused, three seconds after
// its creation, offering a cancel button), the time-out dialog (a question with a visible countdown
// that answers itself when the time runs out) and the key capture field of
// the key-binding page (it shows the name of the next key pressed instead
// of typing it). UI thread only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The net-wait dialog: create it hidden under the waiting screen; the
// screen receives the message box's notifications (7: cancel).
const float DLG_NET_WAIT_SECONDS = 3;
const uint32_t DLG_NET_WAIT_NOTIFY_CANCEL = 7;
int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The net-wait dialog's notification as its waiting screen reads it: true
// for the cancel, whose button greys at once (it is pressed once); the
// screen then cancels the server requests it waits for.
bool DlgNetWaitCancelPressed(const FrameNotifyRec& rec);

// The time-out dialog: its create parameter is the question (coded text);
// the creator sets the buttons. DlgTimeoutStart counts the seconds down
// once a second; at 0 the parent is notified DLG_TIMEOUT_NOTIFY_EXPIRED
// (as by the message box's button that notifies 9) and the dialog goes.
const uint32_t DLG_TIMEOUT_NOTIFY_EXPIRED = 9;
// The body's text: the question and the seconds left.
const uint32_t DLG_TIMEOUT_TEXT_ID = 1416;
int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, void* msg, void* out);
void DlgTimeoutStart(uint32_t dialogId, unsigned seconds);

// The key capture field (a game edit box underneath). Notifies the parent
// DLG_KEY_CAPTURE_NOTIFY_KEY with the key pressed, or with -1 when the
// field was cleared (key 18 while it shows a key).
const uint32_t DLG_KEY_CAPTURE_NOTIFY_KEY = 12;
int32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);
