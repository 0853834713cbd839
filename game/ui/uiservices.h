// The UI root's services to the game controls: opening web pages, the shared
// highlight art, the anchor sides of a placed window, the tip procedures and
// the player's preference flags as the controls read them. The pages are
// opened by whoever listens to UI_MSG_OPEN_URL; the UI root connects the
// browser to it.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Broadcast to open a web page; msg: const UiOpenUrlRec*.
const uint32_t UI_MSG_OPEN_URL = 0x1000017B;

struct UiOpenUrlRec
{
    unsigned urlId;  // 0 when the address is given
    const char* url; // null when the URL id is given
};

void UiOpenUrlById(unsigned urlId);
void UiOpenUrl(const char* url);

// The highlight art around a rect (a border of 2 units outside it).
void UiArtDrawHighlight(uint32_t frameId, const FrameRect& rect, unsigned layer, bool selected,
                        bool hot, HGrModel* modelOut);

// Anchor flags of a window at `pos` of `size` in its parent's client rect:
// FRAME_PLACE_LEFT or FRAME_PLACE_RIGHT for the nearer side, and
// FRAME_PLACE_BOTTOM or FRAME_PLACE_TOP likewise; none on an axis where the
// centre is nearer and centring is allowed.
uint32_t UiComputeAnchorFlags(FramePoint pos, FramePoint size, const FrameRect& parentClient,
                              bool noCentring);

// The plain text tip: its create record is a coded text (terminated).
int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The factory tip: its create record is a UiTipFactoryRec; the factory's
// object gives the coded text and is destroyed (flag 1) at once.
class IUiTipText
{
  public:
    virtual void Destroy(uint32_t flags) = 0;
    virtual const char16_t* GetCodedText() = 0;

  protected:
    ~IUiTipText() = default;
};
typedef IUiTipText* (*UiTipFactory)(uintptr_t word0, uintptr_t word1);
struct UiTipFactoryRec
{
    UiTipFactory factory;
    uintptr_t words[2];
};
int32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The tip procedure the controls give their tooltips: UiTipTextProc unless
// another was set (null restores it).
FrameProc UiGetTipProc();
void UiSetTipProc(FrameProc proc);

// The player's preference flags as the controls read them: through the
// reader that the UI root installs at its start (every flag reads 0 while
// none is installed). A change of a flag reaches the frames registered for
// PREF_MSG_FLAG_CHANGED.
typedef int (*UiPrefFlagFunc)(unsigned pref);
void UiSetPrefFlagFunc(UiPrefFlagFunc func);
int UiPrefGetFlag(unsigned pref);
