// The two tooltip procedures the windows give FrameSetTooltip: a plain
// coded text, and a text made by a content object that a factory creates
// and that keeps the text current by listening to UI messages. Both show
// their text in a mark-up text child inside the game's tip frame.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Tip frame styles that narrow the text: at most 200 wide (else 400).
const uint32_t UI_TIP_STYLE_NARROW = 0x1000;
// ... and at most 600 wide.
const uint32_t UI_TIP_STYLE_WIDE = 0x2000;
const float UI_TIP_WIDTH_NARROW = 200;
const float UI_TIP_WIDTH_NORMAL = 400;
const float UI_TIP_WIDTH_WIDE = 600;

// The plain text tip: its create record is the coded text (terminated).
int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The content object of a factory tip.
class IUiTipText
{
  public:
    virtual void Destroy(uint32_t flags) = 0;
    // The coded text to show.
    virtual const char16_t* GetCodedText() = 0;
    // A message the tip received; true when the text must be shown again.
    virtual bool OnMessage(const FrameMsgHdr* /*hdr*/, void* /*msg*/, void* /*out*/)
    {
        return false;
    }
    // The UI messages the tip must receive (appended).
    virtual void GetMessages(TArray<uint32_t>* /*msgIds*/) {}

  protected:
    ~IUiTipText() = default;
};
// The factory gets the record's two words.
typedef IUiTipText* (*UiTipFactory)(uintptr_t word0, uintptr_t word1);
// The factory tip's create record (copied with its size by FrameSetTooltip).
// The object lives as long as the tip and is destroyed with flag 1.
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
// Gives the frame a tip of the coded text (copied) through UiGetTipProc.
void UiTipSetText(uint32_t frameId, const char16_t* coded, uint32_t styles = 0);
// Hangs the frame's tooltip below it, towards the middle of the screen: to its
// left when its centre (centreX, in screen units) is right of the middle, else
// to its right.
void UiTipPlaceTowardsMiddle(uint32_t frameId, float centreX);
