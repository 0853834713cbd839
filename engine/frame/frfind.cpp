// Frames by name: a walk over the tree that compares each shown frame's name
// hash; hidden frames and their children are passed over.
#include "engine/frame/frfind.h"

#include "base/rtl/rtlstr.h"
#include "engine/frame/frparts.h"
#include "engine/frame/frrecord.h"

namespace {

void FrfindWalk(Frame* parent, uint32_t hash, unsigned* count, uint32_t* first)
{
    for (Frame* child = FrRelationGetRelative(parent, FRAME_REL_FIRST_DEPTH, nullptr); child;
         child = FrRelationGetRelative(parent, FRAME_REL_NEXT_DEPTH, child)) {
        if (child->state.Test(FRAME_STATE_INVISIBLE) || child->state.Test(FRAME_STATE_DESTROYING))
            continue;
        if (child->relation.m_named && child->relation.m_keyName.m_value == hash) {
            if (!*count)
                *first = child->msg.m_frameId;
            ++*count;
        }
        FrfindWalk(child, hash, count, first);
    }
}

} // namespace

unsigned FrameFindShownByName(const char16_t* name, uint32_t* frameId)
{
    unsigned count = 0;
    uint32_t first = 0;
    if (name && name[0])
        FrfindWalk(FrGetRoot(), StrHashI(name), &count, &first);
    if (frameId)
        *frameId = first;
    return count;
}
