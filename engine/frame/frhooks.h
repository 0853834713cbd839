// The shares of frame creation, destruction, state changes and placement that
// belong to the frame parts living in modules of their own: keyboard focus and
// modal stack, mouse, gamepad, text styles, tooltips, non-client area, cursors,
// forms and UI fonts. Each of those modules fills its entries when it starts;
// an empty entry does nothing (or answers the neutral value noted below), so
// the frame core runs without them.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct Frame;

struct FrPartHooks {
    // Creation, after the class chain is built (the keyboard part pushes a
    // modal frame on the modal stack).
    void (*keyboardCreate)(Frame* frame);
    void (*mouseCreate)(Frame* frame);

    // Teardown, in the order the record is taken down.
    void (*keyboardRelease)(Frame* frame);  // modal stack, focus, hotkeys, held keys
    void (*mouseRelease)(Frame* frame);
    void (*textCancel)(Frame* frame);       // pending text decodes
    void (*tooltipRelease)(Frame* frame);
    void (*nonClientRelease)(Frame* frame);
    void (*mouseDestroy)(Frame* frame);
    void (*keyboardDestroy)(Frame* frame);
    void (*gamepadDestroy)(Frame* frame);
    void (*cursorDestroy)(Frame* frame);

    // State changes (new state, changed bits), after the cache and content.
    void (*gamepadState)(Frame* frame, uint32_t newState, uint32_t changed);
    void (*keyboardState)(Frame* frame, uint32_t newState, uint32_t changed);
    void (*mouseState)(Frame* frame, uint32_t newState, uint32_t changed);
    void (*textState)(Frame* frame, uint32_t newState, uint32_t changed);

    // The mouse part re-evaluates the hover frame at its next chance.
    void (*requestHoverUpdate)();
    // Gives the keyboard focus (the end of a fade with FRAME_FADE_FOCUS).
    void (*setFocus)(Frame* frame);
    // The non-client part lays out its elements before a content rebuild.
    void (*nonClientLayout)(Frame* frame);

    // UI fonts: the font scale factor (1 when absent).
    float (*fontScale)();
    // Text styles: the height of a text style's font (0 when absent).
    float (*textStyleHeight)(int32_t textStyle);

    // Forms: the minimum and default sizes for the frame (0 when absent), and
    // the placement of a form-placed frame. `parentTopLeft` is the parent's
    // client top-left measured from the screen's top-left, `parentSize` its
    // client size and `size` the frame's size, all in whole units; the answer
    // is the frame's top-left measured from the parent's client top-left.
    // False when the frame has no form control.
    bool (*formMinSize)(Frame* frame, FramePoint* size);
    bool (*formDefaultSize)(Frame* frame, FramePoint parentSize, FramePoint* size);
    bool (*formPlace)(Frame* frame, FramePoint parentTopLeft, FramePoint parentSize,
                      FramePoint size, FramePoint* topLeft);
};

FrPartHooks* FrGetPartHooks();
