// The small controls the game windows share: the bullet, the toggle base of
// selectable entries, the game page (tab) look, the text line in text style
// 8, the game list look, the expand button, the hover-fading panel and the
// observer's hide-UI toggle.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// Bullet: sets image 0 (true) or 1 (false); msg: the boolean.
const uint32_t UI_CTL_BULLET_MSG_SET = 74;

// Toggle messages (msg: the value).
enum : uint32_t
{
    UI_CTL_TOGGLE_MSG_HIGHLIGHT = 70,
    UI_CTL_TOGGLE_MSG_SET_VALUE = 71,
    UI_CTL_TOGGLE_MSG_CHECK = 72,
};
// Toggle draw kinds requested from the looks of the frame's chain.
enum : uint32_t
{
    UI_CTL_TOGGLE_DRAW_BACK_CHECKED = 1,
    UI_CTL_TOGGLE_DRAW_BACK = 2,
    UI_CTL_TOGGLE_DRAW_HOVER = 3,
    UI_CTL_TOGGLE_DRAW_CONTENT_CHECKED = 4,
    UI_CTL_TOGGLE_DRAW_CONTENT = 5,
};
// Toggle notifications: a press checked or unchecked it.
const uint32_t UI_CTL_TOGGLE_NOTIFY_UNCHECKED = 6;
const uint32_t UI_CTL_TOGGLE_NOTIFY_CHECKED = 7;
// Toggle frame style: no background, no mouse input.
const uint32_t UI_CTL_TOGGLE_STYLE_PASSIVE = 0x1000;

// The toggle base of selectable entries (a bound object).
class UiCtlToggle : public UiCtlInstance
{
  public:
    static const uint32_t FLAG_HIGHLIGHTED = 0x1;
    static const uint32_t FLAG_CHECKED = 0x2;

    void OnBuildContent(void* msg) override;
    void OnCreate(void* msg) override;
    void OnMouseDown(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnMeasure(void* msg) override;

    void SetFlag(uint32_t flag, bool on);

    uint32_t m_flags = 0;
    uint32_t m_value = 0;
};

int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlToggleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlTextStyle8Proc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlFadePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The hide-UI toggle's countdown timer.
const uint32_t TIMER_COUNTDOWN_DELAY = 1;
// True while a hide-UI toggle keeps the UI hidden.
bool UiCtlHideUiIsHiding();
