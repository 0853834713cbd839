// Layout of the quest log's frames: on a new size the base procedures place
// the frame first and its children follow (QuestPlacedProc). CQuestPlaced is
// the frame that stacks its children itself (a group of the list, a task
// line, a quest's detail): Place(width, apply) measures the children for a
// width and, when asked, sets their rects; the frame measures as high as
// they stack. Runs on the event context's thread, as every frame.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

class CQuestPlaced : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        FrameAnswerMeasureRow(msg, Place(rec->maxWidth, false));
    }

    // The frame's new size (width, height), once the base has placed it.
    virtual void Placed(FramePoint size) { Place(size.x, true); }

    // The height the children stack to at the width; apply sets their rects.
    virtual float Place(float width, bool apply) = 0;
};

// The bound procedure of a class T with Placed(size) (every frame of the log
// that lays out its children), after the frame's own messages: a new size
// reaches the children after the base procedures.
template <class T>
int32_t QuestPlacedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const int32_t result = UiCtlBoundProc<T>(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_RECT_CHANGED && UiCtlBoundOrNull(hdr))
        UiCtlInstanceOf<T>(hdr)->Placed(FrameRectChangedSize(msg));
    return result;
}
