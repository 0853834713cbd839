// The observer screens' windows that lay out their children themselves: the
// object places them whenever the frame's rectangle changes (the base
// procedures run after it) and answers a measure in full, without the base.
// Called on the UI thread only, as every frame message.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

class CObLaidOut : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Layout(size.x, size.y);
    }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, Measure(*static_cast<const FrameMeasureRec*>(msg)));
        KeepFromBase();
    }

    // Places the children in a client of the size.
    virtual void Layout(float width, float height) = 0;
    // The size the window wants of what the measure offers.
    virtual FramePoint Measure(const FrameMeasureRec& rec) = 0;
};
