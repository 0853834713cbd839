// The base procedures of every control and dialog: keyboard focus by click
// and by Tab inside the enclosing dialog, focus handed to a dialog's first
// focusable control, and a dialog's enabled state carried to its contents.
// Also the forwarders that several controls share.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Frame style: the control takes keyboard focus by click and by Tab. Control
// styles of their own start above it.
const uint32_t CTL_STYLE_FOCUSABLE = 0x1000;

// Flags of the focus walk.
const uint32_t CTL_NAV_BACKWARD = 0x1;  // walk in reverse order
const uint32_t CTL_NAV_SKIP_SELF = 0x2; // do not search the start frame's subtree first

const uint32_t CTL_KEY_TAB = 22;
const uint32_t CTL_MOD_ALT = 1;
const uint32_t CTL_MOD_CONTROL = 2;
const uint32_t CTL_MOD_SHIFT = 4;

// The modifiers' own key codes and the keys the controls react to.
const uint32_t CTL_KEY_ESCAPE = 9;
const uint32_t CTL_KEY_BACKSPACE = 18;
const uint32_t CTL_KEY_DELETE = 19;
const uint32_t CTL_KEY_ENTER = 20;
const uint32_t CTL_KEY_SPACE = 21;
const uint32_t CTL_KEY_END = 23;
const uint32_t CTL_KEY_HOME = 24;
const uint32_t CTL_KEY_PAGE_DOWN = 26;
const uint32_t CTL_KEY_PAGE_UP = 27;
const uint32_t CTL_KEY_DOWN = 28;
const uint32_t CTL_KEY_LEFT = 29;
const uint32_t CTL_KEY_RIGHT = 30;
const uint32_t CTL_KEY_UP = 31;
const uint32_t CTL_KEY_PAD_ENTER = 105;

// The text style argument that means the frame's own style.
const int32_t CTL_TEXT_STYLE_OWN = -1;

int32_t CtlDefProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t CtlDefDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);

typedef bool (*CtlNavPredicate)(uint32_t frameId, void* userData);

// Walks the focusable frames from `frameId` in Tab order, wrapping inside the
// innermost dialog, until the predicate accepts one.
void CtlNavigateFocus(uint32_t frameId, uint32_t flags, CtlNavPredicate predicate, void* userData);
// Gives the frame focus when it has CTL_STYLE_FOCUSABLE.
bool CtlFocusIfFocusable(uint32_t frameId, void* userData);
// The recursive enable of a dialog's descendants.
void CtlEnableDescendants(uint32_t frameId, uint32_t enabled);

// A quad of one solid colour over the rectangle, in the layer.
void CtlDrawSolid(uint32_t frameId, const FrameRect& rect, uint32_t color, unsigned layer,
                  HGrModel* modelOut);

// Forwarders shared by the controls whose messages have the same shape.
void CtlSendValue(uint32_t frameId, uint32_t msgId, uintptr_t value);
uint32_t CtlGetValue(uint32_t frameId, uint32_t msgId);
