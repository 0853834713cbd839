// The draws inside a draw batch the recording back end kept: each
// DDI_CMD_DRAW_STATIC or DDI_CMD_DRAW_DYNAMIC record behind the batch's
// header, with the snapshot of the transforms it names (its fourth word
// after the header).
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/record/grddirecord.h"

namespace DdiRecord {

template <class Proc>
void ForEachDraw(const Record& batch, Proc proc)
{
    if (batch.type != DDI_CMD_DRAW_BATCH)
        return;
    for (size_t at = sizeof(DdiCmdDrawBatch) / 4; at + 1 < batch.words.size();) {
        const uint32_t size = batch.Word(unsigned(at)) / 4, type = batch.Word(unsigned(at + 1));
        if (!size)
            break;
        if (type == DDI_CMD_DRAW_STATIC || type == DDI_CMD_DRAW_DYNAMIC)
            proc(batch.Word(unsigned(at + 5)));
        at += size;
    }
}

} // namespace DdiRecord
