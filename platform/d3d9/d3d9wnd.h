// The window layer under the Direct3D 9 back end: the device window with its
// message procedure, monitors and work area, cursors, the process's message
// loop and the input queue the window's messages feed. The layer for players
// implements it over SDL2 (the window and its GL context live on the
// renderer's thread); tests run against a recording implementation.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

typedef void* D3d9Window;
typedef void* D3d9Monitor;
typedef void* D3d9Cursor;

// Window messages delivered to the device window's procedure.
enum D3d9WindowMsg : unsigned
{
    D3D9_WM_CREATE = 1,      // lParam: the creation parameter
    D3D9_WM_DESTROY,         //
    D3D9_WM_MOVE,            // lParam: x in the low 16 bits, y in the high 16 bits
    D3D9_WM_SIZE,            // wParam: D3D9_SIZE_*; lParam: width low, height high
    D3D9_WM_ERASEBKGND,      //
    D3D9_WM_ACTIVATEAPP,     // wParam: 1 activated, 0 deactivated
    D3D9_WM_SETCURSOR,       //
    D3D9_WM_DISPLAYCHANGE,   //
    D3D9_WM_NCHITTEST,       //
    D3D9_WM_CHAR,            // wParam: the character
    D3D9_WM_SYSCHAR,         // wParam: the character
    D3D9_WM_SYSCOMMAND,      // wParam: D3D9_SC_*; lParam: the key for the key menu
    D3D9_WM_CLOSE,           //
    D3D9_WM_MOUSEMOVE,       //
    D3D9_WM_PRIVATE = 0x8000 // the back end's own messages from here
};
// A message of the window layer without a number above (keys, buttons,
// timers...): D3D9_WM_OS | its number. InputHandleMsg takes it back as is.
const unsigned D3D9_WM_OS = 0x10000;
const uintptr_t D3D9_SIZE_RESTORED = 0;
const uintptr_t D3D9_SIZE_MINIMIZED = 1;
const uintptr_t D3D9_SIZE_MAXIMIZED = 2;
const uintptr_t D3D9_SC_MAXIMIZE = 1;
const uintptr_t D3D9_SC_KEYMENU = 2;
const intptr_t D3D9_HT_CLIENT = 1;

// Commands of the input-method layer on a device window (ImeCommand).
enum D3d9ImeCommand : unsigned
{
    D3D9_IME_DISABLE = 0,
    D3D9_IME_ENABLE,
    D3D9_IME_CLOSE_CANDIDATES,     // arg0: the candidate list
    D3D9_IME_SELECT_CANDIDATE,     // arg0: the list, arg1: the candidate
    D3D9_IME_SELECT_CANDIDATE_IMM, // arg0: the list, arg1: the candidate
    D3D9_IME_CANCEL_COMPOSITION,
    D3D9_IME_COMPLETE_COMPOSITION,
    D3D9_IME_COMMANDS
};

// Window styles.
const uint32_t D3D9_WS_OVERLAPPEDWINDOW = 0x1;
const uint32_t D3D9_WS_POPUP = 0x2;
const uint32_t D3D9_WS_SYSMENU = 0x4;
const uint32_t D3D9_WS_CHILD = 0x8;
const uint32_t D3D9_WS_VISIBLE = 0x10;

typedef intptr_t (*D3d9WindowProc)(D3d9Window window, unsigned msg, uintptr_t wParam,
                                   intptr_t lParam);

class ID3d9WindowSystem
{
  public:
    // Windows. Creation sends D3D9_WM_CREATE with `param` before it returns;
    // destruction sends D3D9_WM_DESTROY. A null window means creation failed.
    virtual D3d9Window CreateDeviceWindow(const char* title, uint32_t style, const D3d9Rect& rect,
                                          D3d9WindowProc proc, void* param) = 0;
    virtual void DestroyWindow(D3d9Window window) = 0;
    // A pointer the window keeps for its procedure.
    virtual void SetUserData(D3d9Window window, void* data) = 0;
    virtual void* GetUserData(D3d9Window window) = 0;
    virtual bool IsWindow(D3d9Window window) = 0;
    virtual bool IsWindowVisible(D3d9Window window) = 0;
    virtual bool IsIconic(D3d9Window window) = 0;
    virtual void ShowWindow(D3d9Window window, bool show) = 0;
    virtual void SetWindowText(D3d9Window window, const char* title) = 0;
    virtual uint32_t GetWindowStyle(D3d9Window window) = 0;
    // Applies the style; `topmost` keeps the window above all others.
    virtual void SetWindowStyle(D3d9Window window, uint32_t style, bool topmost) = 0;
    virtual void SetParent(D3d9Window window, D3d9Window parent) = 0;
    virtual void MoveWindow(D3d9Window window, int32_t x, int32_t y, int32_t width,
                            int32_t height) = 0;
    // The client area in screen coordinates and the whole window's rectangle.
    virtual void GetClientScreenRect(D3d9Window window, D3d9Rect* rect) = 0;
    virtual void GetWindowRect(D3d9Window window, D3d9Rect* rect) = 0;
    virtual intptr_t SendMessage(D3d9Window window, unsigned msg, uintptr_t wParam,
                                 intptr_t lParam) = 0;
    // The default processing of a message the procedure does not handle.
    virtual intptr_t DefWindowProc(D3d9Window window, unsigned msg, uintptr_t wParam,
                                   intptr_t lParam) = 0;
    // Ends the message loop once the last visible device window is gone, and
    // gives the process its normal scheduling priority back.
    virtual void PostQuitMessage() = 0;
    virtual void SetNormalPriority() = 0;

    // Desktop and monitors. A null monitor: the monitor functions are missing
    // and the whole screen counts as one monitor.
    virtual void GetWorkArea(D3d9Rect* rect) = 0;
    virtual D3d9Monitor MonitorFromWindow(D3d9Window window) = 0;
    virtual bool GetMonitorInfo(D3d9Monitor monitor, D3d9Rect* rect, D3d9Rect* workArea) = 0;

    // Cursors.
    virtual D3d9Cursor CreateTransparentCursor() = 0;
    virtual void DestroyCursor(D3d9Cursor cursor) = 0;
    virtual void SetCursor(D3d9Cursor cursor) = 0;
    // Confines the cursor to `rect` in screen coordinates; null frees it.
    virtual void ClipCursor(const D3d9Rect* rect) = 0;

    // The operating system's version word: Windows 9x by the high bit, the
    // major version in the low byte and the minor one in the next byte.
    virtual uint32_t GetVersion() = 0;

    // The game's input queue and the input-method layer. Every message of the
    // device window passes through InputHandleMsg (non-zero: handled); the
    // back end also queues its private messages through it.
    virtual intptr_t InputHandleMsg(D3d9Window window, unsigned msg, uintptr_t wParam,
                                    intptr_t lParam) = 0;
    virtual void InputSwapBuffers(D3d9Window window) = 0;
    virtual void ImeInit() = 0;
    virtual void ImeAttachWindow(D3d9Window window) = 0;
    virtual void ImeRestoreContext(D3d9Window window) = 0;
    virtual void ImeSetFocus(bool fullScreen) = 0;

    // A colour cursor from 32 x 32 ARGB pixels (rows from the top; alpha 0
    // is transparent) with its hot spot; null when the layer cannot make one.
    virtual D3d9Cursor CreateColorCursor(const uint32_t* /*argb*/, int32_t /*hotX*/,
                                         int32_t /*hotY*/)
    {
        return nullptr;
    }
    // Runs an input-method command (D3d9ImeCommand) on the window.
    virtual void ImeCommand(D3d9Window /*window*/, unsigned /*command*/, uint32_t /*arg0*/,
                            uint32_t /*arg1*/)
    {
    }
    // Whether a Shift key is held, as the window's key messages left it.
    virtual bool IsShiftHeld() { return false; }

  protected:
    ~ID3d9WindowSystem() = default;
};

// Installs the window layer (null removes it); the back end cannot create a
// device window without one.
void D3d9SetWindowSystem(ID3d9WindowSystem* system);
ID3d9WindowSystem* D3d9GetWindowSystem();
