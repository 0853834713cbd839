// Selection and targeting: the manual and automatic targets with their
// markers, the highlight, the automatic target's scoring, suspension,
// target cycling, the ring overlays and the click-to-move cursor.
#include "game/agentview/avselect.h"

#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "game/agentview/avapiint.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avmgr.h"
#include "game/char/cli/charcliapi.h"

#include <cmath>

namespace {

const uint32_t SELECT_TEX_RING = 9089;
const uint32_t SELECT_TEX_RING_DASHED = 9091;
const uint32_t SELECT_CURSOR_FILE = 9097;
const uint32_t SELECT_TEX_FLAGS = 32;
// While this time runs down after a change of automatic target, SelectEvaluate favours the current
// one.
const float SELECT_STICKY_SECONDS = 0.2f;
const float SELECT_NEAR = 168.0f;
const float SELECT_FAR = 12499.997f;
const float SELECT_HOSTILE_RANGE2 = 1562500.0f; // 1,250 squared
const float SELECT_INTERACT_RANGE2 = 40000.0f;  // 200 squared
const float SELECT_CYCLE_LIMIT = 4500.0f;
// This is 10 / pi, so a view directly behind (an angle of pi) scores only 10 more than one
// straight ahead, as much as 10 units of distance. In cycling, the angle mostly separates views at
// similar distances.
const float SELECT_ANGLE_WEIGHT = 3.1830988f;
// One unit of the penalty from MatchMask counts as much as 750 units of distance.
const float SELECT_PENALTY_WEIGHT = 750.0f;
const float SELECT_TWO_PI = 6.2831855f;
const float SELECT_PI = 3.1415927f;

struct SelectState
{
    // Agent ids here use 0 for none. Views are looked up again by id when needed, so an id may
    // outlive its view.
    uint32_t autoTarget = 0;
    uint32_t manual = 0;
    // The manual target lost when its character view was removed. AvSelectOnCreate selects it
    // again if the view returns; setting any nonzero manual target drops it.
    uint32_t pending = 0;
    uint32_t highlight = 0;
    // Filled by AvSelectSuspend(true) and emptied by AvSelectSuspend(false).
    uint32_t savedManual = 0;
    uint32_t savedHighlight = 0;
    float sticky = 0;
    // Counts steps down to the next evaluation, see AvSelectStep.
    unsigned counter = 0;
    bool modeA = false;
    bool modeB = false;
    HGrTexture texSelect = nullptr;
    HGrTexture texDashed = nullptr;
    AvGhost* cursor = nullptr;
    float eye[3] = {};
    float target[3] = {};
    float dir[3] = {1, 0, 0};
    // The camera direction on the ground plane, unit length; SelectEvaluate takes its dot product
    // with the offset to a view as the cosine of the angle.
    float flatDir[2] = {1, 0};
    // Target cycling.
    AvAgent* current = nullptr;
    // The mask of the running cycle. CycleBegin starts over when it changes, so views visited
    // under one mask do not count as visited under another.
    uint32_t cycleMask = 0;
    // Position and heading (0 to 2 pi) of the controlled view as of the last CycleBegin;
    // CycleScore measures from these.
    float focus[2] = {};
    float facing = 0;
};

SelectState s_sel;
// The views already visited, in cycling order: forward steps add at the tail, backward steps at
// the head. Being linked here is what marks a view as visited.
LIST_DECLARE(AvAgent, m_selectLink) s_visited;

// The primary target is the manual one, with the automatic one as fallback.
uint32_t SelectPrimary(uint32_t manual, uint32_t automatic)
{
    return manual ? manual : automatic;
}

// The automatic target becomes secondary only when a different manual target has taken the primary
// place, and not if that manual target is a character with m_relation 3. Manual 5 and automatic 7
// give 7; manual 0 or 7 with automatic 7 gives 0.
uint32_t SelectSecondary(uint32_t manual, uint32_t automatic)
{
    if (!manual || manual == automatic)
        return 0;
    AvAgent* view = ManagerFindChar(manual);
    if (view && static_cast<AvChar*>(view)->m_relation == 3)
        return 0;
    return automatic;
}

// Ids without a view are skipped, so callers can pass an old or new target without checking it
// first.
void SelectMark(uint32_t agentId, bool primary, bool on)
{
    AvAgent* view = ManagerFindAgent(agentId);
    if (!view)
        return;
    if (primary)
        view->SetTargetMarker(on);
    else
        view->SetSecondaryMarker(on);
}

// Only characters can refuse selection; a missing view is not selectable, which lets callers use
// this before AvSelectSetTargets and its asserts.
bool SelectIsSelectable(uint32_t agentId)
{
    AvAgent* view = ManagerFindAgent(agentId);
    if (!view)
        return false;
    return view->m_type != AV_TYPE_CHAR || static_cast<AvChar*>(view)->IsSelectable();
}

// Picks the automatic target: mode A looks for the best scoring hostile match, mode B for the
// closest interact match when mode A gave none. With both modes off or nothing in range the
// candidate stays 0, which clears the automatic target.
void SelectEvaluate()
{
    uint32_t candidate = 0;
    if (ManagerIsActive()) {
        float focus[3];
        ManagerGetFocusPoint(focus);
        if (s_sel.modeA) {
            // Falls from 1.1 just after a change of target to 1.0 once the sticky time is used up.
            const float factor =
                s_sel.sticky > 0 ? 1 + 0.1f * (s_sel.sticky / SELECT_STICKY_SECONDS) : 1.0f;
            float best = 0;
            for (unsigned i = 0; i < ManagerTableCount(); ++i) {
                AvAgent* view = ManagerTableAt(i);
                float penalty = 0;
                if (!view || !view->MatchMask(SELECT_MASK_HOSTILE, &penalty))
                    continue;
                const float dx = view->m_pos[0] - focus[0], dy = view->m_pos[1] - focus[1];
                const float h2 = dx * dx + dy * dy;
                if (h2 > SELECT_HOSTILE_RANGE2)
                    continue;
                const float h = std::sqrt(h2);
                // Both terms fall linearly from 1 at distance 0: the near one reaches 0 at 168,
                // the far one is still about 0.9 at the 1,250 range limit.
                const float nearTerm = std::fmax(0.0f, (SELECT_NEAR - h) / SELECT_NEAR);
                const float farTerm = std::fmax(0.0f, (SELECT_FAR - h) / SELECT_FAR);
                // A view exactly at the focus counts as straight ahead, which also avoids dividing
                // by zero.
                float facing = 1;
                if (h > 0)
                    facing = (s_sel.flatDir[0] * dx + s_sel.flatDir[1] * dy) / h;
                // Zero at 60 degrees or more off the camera direction, 1 straight ahead; the cube
                // below narrows it further, so a cosine of 0.75 gives 0.5 and then 0.125.
                const float f = facing <= 0.5f ? 0.0f : (facing - 0.5f) * 2;
                const float front = f * f * f;
                // The score runs from 0 to 1. Distance 0 gives (0.2 + 1) / 1.2 = 1; distance 84
                // behind the camera gives (0.15 + 0.5) / 1.2, about 0.54; distance 500 straight
                // ahead gives 0.96 / 1.2 = 0.8. Beyond 168 and outside the 60 degree cone it is 0,
                // which never wins.
                const float score = ((1 - (1 - nearTerm) * (1 - nearTerm)) * 0.2f + nearTerm +
                                     (farTerm - nearTerm) * front) /
                                    1.2f;
                // The current target's advantage works in either table order. At factor 1.1 and a
                // best of 0.55, the current target needs only more than 0.5 to take over; once it
                // leads with 0.51, a later view needs more than 0.561.
                float adjusted = best;
                if (view->m_agentId == s_sel.autoTarget)
                    adjusted = best / factor;
                else if (candidate && candidate == s_sel.autoTarget)
                    adjusted = best * factor;
                if (score > adjusted) {
                    best = score;
                    candidate = view->m_agentId;
                }
            }
            // Holds because a winner must score above a bar that is never negative, so a candidate
            // always comes with a positive best.
            ASSERT_MSG((!candidate && !best) || (candidate && best),
                       "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
        }
        if (!candidate && s_sel.modeB) {
            float best = SELECT_INTERACT_RANGE2;
            bool found = false;
            for (unsigned i = 0; i < ManagerTableCount(); ++i) {
                AvAgent* view = ManagerTableAt(i);
                float penalty = 0;
                if (!view || !view->MatchMask(SELECT_MASK_INTERACT, &penalty))
                    continue;
                const float dx = view->m_pos[0] - focus[0], dy = view->m_pos[1] - focus[1],
                            dz = view->m_pos[2] - focus[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                // The second test lets the first match in at exactly 200 units; after that only a
                // strictly closer view wins, so ties keep the earlier one.
                if (d2 < best || (!found && d2 <= best)) {
                    best = d2;
                    found = true;
                    candidate = view->m_agentId;
                }
            }
        }
    }
    if (candidate == s_sel.autoTarget)
        return;
    // Restarted only when the choice changes, so a target that stays chosen loses its advantage
    // over time.
    s_sel.sticky = SELECT_STICKY_SECONDS;
    AvSelectSetTargets(s_sel.manual, candidate);
}

// Target cycling.

void CycleForget()
{
    // Unlinking also makes every view count as unvisited again.
    s_visited.UnlinkAll();
    s_sel.current = nullptr;
}

// Lower is better: distance from the focus plus weighted angle and penalty. A view 1,000 away at a
// right angle with no penalty scores 1,000 + 5 = 1,005. The score is left unwritten when the mask
// does not match, so callers must test the result before reading it.
bool CycleScore(AvAgent* view, float* score)
{
    float penalty = 0;
    if (!view->MatchMask(s_sel.cycleMask, &penalty))
        return false;
    const float dx = view->m_pos[0] - s_sel.focus[0], dy = view->m_pos[1] - s_sel.focus[1];
    float bearing = std::atan2(dy, dx);
    if (bearing < 0)
        bearing += SELECT_TWO_PI;
    // Takes the shorter way round: headings 0.1 and 6.2 differ by 6.1, which becomes about 0.18.
    float delta = std::fmod(std::fabs(s_sel.facing - bearing), SELECT_TWO_PI);
    if (delta > SELECT_PI)
        delta = SELECT_TWO_PI - delta;
    *score = delta * SELECT_ANGLE_WEIGHT + std::sqrt(dx * dx + dy * dy) +
             penalty * SELECT_PENALTY_WEIGHT;
    return *score <= SELECT_CYCLE_LIMIT;
}

bool CycleQualifies(AvAgent* view)
{
    float score;
    return CycleScore(view, &score);
}

// Starts a cycling operation: a new mask resets the cycle; the controlled
// view is the focus. False without a controlled view.
bool CycleBegin(uint32_t mask)
{
    // With the same mask the visited list and current view carry over, which is what lets repeated
    // calls step onward.
    if (mask != s_sel.cycleMask) {
        CycleForget();
        s_sel.cycleMask = mask;
    }
    AvAgent* controlled = ManagerFindAgent(ManagerGetControlledAgent());
    if (!controlled)
        return false;
    s_sel.focus[0] = controlled->m_pos[0];
    s_sel.focus[1] = controlled->m_pos[1];
    float facing = std::atan2(controlled->m_dir[1], controlled->m_dir[0]);
    if (facing < 0)
        facing += SELECT_TWO_PI;
    s_sel.facing = facing;
    return true;
}

// Every cycling operation ends here, so the current view and the manual target change together;
// null clears both but leaves the visited list alone.
uint32_t CycleFinish(AvAgent* chosen)
{
    s_sel.current = chosen;
    const uint32_t id = chosen ? chosen->m_agentId : 0;
    AvSelectSetTargets(id, s_sel.autoTarget);
    return id;
}

// The first still-qualifying view walking from `from` (exclusive) in one
// direction of the visited list, dropping those that no longer qualify.
AvAgent* CycleWalk(AvAgent* from, bool forward)
{
    AvAgent* view = forward ? s_visited.Next(from) : s_visited.Prev(from);
    while (view) {
        // Read before the view may be unlinked, since unlinking loses its neighbours.
        AvAgent* next = forward ? s_visited.Next(view) : s_visited.Prev(view);
        if (CycleQualifies(view))
            return view;
        s_visited.Unlink(view);
        view = next;
    }
    return nullptr;
}

// The unvisited qualifying view with the lowest (or highest) score; ties go
// to the later one in id order.
AvAgent* CycleBestUnvisited(bool lowest)
{
    AvAgent* best = nullptr;
    float bestScore = 0;
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        float score;
        // The linked test comes first to skip visited views; score is only read after CycleScore
        // returned true.
        if (!view || view->m_selectLink.IsLinked() || !CycleScore(view, &score))
            continue;
        if (!best || (lowest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

// Steps in three stages: retrace the visited list from the current view, else extend it with an
// unvisited view, else wrap round to its other end. With A B C visited and B current, forward
// gives C and backward gives A without scoring new views.
uint32_t CycleStep(bool forward)
{
    if (s_sel.current && s_sel.current->m_selectLink.IsLinked()) {
        if (AvAgent* view = CycleWalk(s_sel.current, forward))
            return CycleFinish(view);
    }
    // Forward takes the lowest score and adds it at the tail, backward the highest and adds it at
    // the head, so a later step the other way returns to where it came from.
    if (AvAgent* view = CycleBestUnvisited(forward)) {
        if (forward)
            s_visited.LinkTail(view);
        else
            s_visited.LinkHead(view);
        return CycleFinish(view);
    }
    // Everything that qualifies has been visited, so start again from the far end, dropping views
    // that no longer qualify on the way.
    if (s_sel.current && !s_visited.Empty()) {
        AvAgent* view = forward ? s_visited.Head() : s_visited.Tail();
        while (view && !CycleQualifies(view)) {
            AvAgent* next = forward ? s_visited.Next(view) : s_visited.Prev(view);
            s_visited.Unlink(view);
            view = next;
        }
        // Moving the view to the other end rotates the list: A B C with C current becomes B C A,
        // and the next forward step finds nothing after A and goes on to B.
        if (view) {
            if (forward)
                s_visited.LinkTail(view);
            else
                s_visited.LinkHead(view);
            return CycleFinish(view);
        }
    }
    return CycleFinish(nullptr);
}

// The screen x of a view, false when it is behind the camera or off the
// screen square.
bool CycleProject(const AvAgent* view, float* x)
{
    const GrMatrix* viewMatrix = GrTransformGetTop(GR_TRANSFORM_VIEW);
    const GrVec3 v =
        GrMatrixTransformPoint(*viewMatrix, {view->m_pos[0], view->m_pos[1], view->m_pos[2]});
    float point[1][4] = {{v.x, v.y, v.z, 1}};
    GrTransformProjectPoints(1, point);
    // Tested before the division, since a point behind the camera would otherwise project to a
    // mirrored position.
    if (point[0][3] <= 0)
        return false;
    *x = point[0][0] / point[0][3];
    const float y = point[0][1] / point[0][3];
    return *x >= -1 && *x <= 1 && y >= -1 && y <= 1;
}

uint32_t CycleSide(bool right)
{
    float reference = 0;
    // CycleProject may have written an off-screen x before failing, so the reference is set back
    // to the screen centre.
    if (s_sel.current && !CycleProject(s_sel.current, &reference))
        reference = 0;
    AvAgent* beyond = nullptr;
    AvAgent* wrap = nullptr;
    float beyondX = 0, wrapX = 0;
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        float x;
        if (!view || view == s_sel.current || !CycleQualifies(view) || !CycleProject(view, &x))
            continue;
        // A view at exactly the reference x is not ahead and can only be chosen by wrapping.
        const bool ahead = right ? x > reference : x < reference;
        if (ahead) {
            if (!beyond || (right ? x < beyondX : x > beyondX)) {
                beyond = view;
                beyondX = x;
            }
        } else if (!wrap || (right ? x < wrapX : x > wrapX)) {
            wrap = view;
            wrapX = x;
        }
    }
    // With no other view on screen the current one is kept.
    AvAgent* chosen = beyond ? beyond : wrap;
    if (!chosen)
        chosen = s_sel.current;
    if (chosen)
        s_visited.LinkTail(chosen);
    return CycleFinish(chosen);
}

// Starts the cycle over even when the mask is unchanged, so following next or previous steps build
// outward from this view.
uint32_t CycleNearest()
{
    CycleForget();
    AvAgent* best = nullptr;
    // Starting at the limit with a strict comparison leaves out a score of exactly 4,500, which
    // the other operations accept; ties go to the earlier view.
    float bestScore = SELECT_CYCLE_LIMIT;
    for (unsigned i = 0; i < ManagerTableCount(); ++i) {
        AvAgent* view = ManagerTableAt(i);
        float score;
        if (view && CycleScore(view, &score) && score < bestScore) {
            best = view;
            bestScore = score;
        }
    }
    if (best)
        s_visited.LinkTail(best);
    return CycleFinish(best);
}

// A cycling operation: without a controlled view its result is none (which
// clears the manual target).
uint32_t CycleRun(uint32_t mask, uint32_t (*step)())
{
    if (!CycleBegin(mask))
        return CycleFinish(nullptr);
    return step();
}

// The ghost ended by itself, so the pointer is dropped before AvSetTargetCursor could use it
// again.
void SelectCursorEnded(AvGhost* ghost)
{
    ASSERT_MSG(ghost == s_sel.cursor, "ghost == s_targetCursor");
    s_sel.cursor = nullptr;
}

HGrTexture SelectTexture(uint32_t fileId)
{
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, name);
    return GrTextureCreateFromFile(name, SELECT_TEX_FLAGS);
}

} // namespace

void AvSelectInit()
{
    CycleForget();
    const float eye[3] = {}, target[3] = {1, 0, 0};
    // Overwrites the texture handles and the cursor without releasing them, so AvSelectShutdown
    // must run before a second init; the textures are loaded after this for the same reason.
    s_sel = SelectState();
    AvSelectSetCamera(eye, target);
    s_sel.texSelect = SelectTexture(SELECT_TEX_RING);
    s_sel.texDashed = SelectTexture(SELECT_TEX_RING_DASHED);
}

void AvSelectShutdown()
{
    CycleForget();
    if (s_sel.texSelect)
        HandleClose(s_sel.texSelect);
    if (s_sel.texDashed)
        HandleClose(s_sel.texDashed);
    s_sel.texSelect = s_sel.texDashed = nullptr;
    s_sel.cursor = nullptr;
}

// All changes of either target pass through here. Markers and the sent pair follow the primary and
// secondary roles, while the broadcast reports any change of the ids. Nonzero ids must have a
// view.
void AvSelectSetTargets(uint32_t manual, uint32_t automatic)
{
    ASSERT_MSG(!(manual && !ManagerFindAgent(manual)),
               "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_MSG(!(automatic && !ManagerFindAgent(automatic)),
               "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    // Done even while the manager is inactive: a new manual choice overrides the wish to get a
    // removed one back.
    if (manual)
        s_sel.pending = 0;
    if (!ManagerIsActive())
        return;
    if (manual == s_sel.manual && automatic == s_sel.autoTarget)
        return;
    const uint32_t oldPrimary = SelectPrimary(s_sel.manual, s_sel.autoTarget);
    const uint32_t newPrimary = SelectPrimary(manual, automatic);
    // Making the automatic target 7 manual as well leaves 7 primary and no secondary, so no marker
    // changes and no pair is sent, yet the broadcast still goes out.
    if (oldPrimary != newPrimary) {
        SelectMark(oldPrimary, true, false);
        SelectMark(newPrimary, true, true);
    }
    const uint32_t oldSecondary = SelectSecondary(s_sel.manual, s_sel.autoTarget);
    const uint32_t newSecondary = SelectSecondary(manual, automatic);
    if (oldSecondary != newSecondary) {
        SelectMark(oldSecondary, false, false);
        SelectMark(newSecondary, false, true);
    }
    if (oldSecondary != newSecondary || oldPrimary != newPrimary)
        CharCliSendTargetPair(newPrimary, newSecondary);
    // Built while the state still holds the old ids, which the changed flags compare against. The
    // state is stored before the broadcast, so a receiver that queries the targets gets the new
    // ones.
    AvTargetMsg msg = {newPrimary,          oldPrimary != newPrimary, automatic,
                       automatic != s_sel.autoTarget, manual,       manual != s_sel.manual};
    s_sel.manual = manual;
    s_sel.autoTarget = automatic;
    AvBroadcast(AV_MSG_TARGETS, &msg, sizeof(msg));
}

void AvSelectSetManual(uint32_t agentId)
{
    AvSelectSetTargets(agentId, s_sel.autoTarget);
}

void AvSelectSetHighlight(uint32_t agentId)
{
    ASSERT_MSG(!(agentId && !ManagerFindAgent(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    if (!ManagerIsActive() || agentId == s_sel.highlight)
        return;
    if (AvAgent* old = ManagerFindAgent(s_sel.highlight))
        old->SetHighlight(false);
    if (AvAgent* view = ManagerFindAgent(agentId))
        view->SetHighlight(true);
    s_sel.highlight = agentId;
}

// Call this while the view can still be found: the markers and the highlight are switched off
// through it, and AvSelectSetTargets asserts that the target it keeps has a view.
void AvSelectOnRemove(uint32_t agentId, bool wasChar)
{
    if (agentId == s_sel.manual || agentId == s_sel.autoTarget) {
        const bool wasManual = agentId == s_sel.manual;
        AvSelectSetTargets(wasManual ? 0 : s_sel.manual,
                           agentId == s_sel.autoTarget ? 0 : s_sel.autoTarget);
        // Only a manual character target is remembered for reselection.
        if (wasManual && wasChar)
            s_sel.pending = agentId;
    }
    if (agentId == s_sel.highlight && ManagerIsActive()) {
        if (AvAgent* view = ManagerFindAgent(agentId))
            view->SetHighlight(false);
        s_sel.highlight = 0;
    }
}

// Reselects the remembered manual target when its view is created again, except on outpost maps.
// If it is not selectable yet, pending stays set for a later creation.
void AvSelectOnCreate(uint32_t agentId)
{
    ASSERT_MSG(agentId, "agentId");
    if (agentId != s_sel.pending || AvMapGetKind() == AV_MAP_OUTPOST)
        return;
    if (SelectIsSelectable(agentId))
        AvSelectSetTargets(agentId, s_sel.autoTarget);
}

// Setting an unchanged id returns early, so each role the agent holds is cleared and set again to
// get past that check.
void AvSelectRefresh(uint32_t agentId)
{
    if (!agentId)
        return;
    if (agentId == s_sel.autoTarget) {
        AvSelectSetTargets(s_sel.manual, 0);
        AvSelectSetTargets(s_sel.manual, agentId);
    }
    if (agentId == s_sel.manual) {
        AvSelectSetTargets(0, s_sel.autoTarget);
        AvSelectSetTargets(agentId, s_sel.autoTarget);
    }
    if (agentId == s_sel.highlight) {
        AvSelectSetHighlight(0);
        AvSelectSetHighlight(agentId);
    }
}

// Saves do not nest: a second save replaces the stored ids with whatever is set by then. The
// automatic target is not saved, since SelectEvaluate finds one anew.
void AvSelectSuspend(bool saving)
{
    if (saving) {
        s_sel.savedManual = s_sel.manual;
        s_sel.savedHighlight = s_sel.highlight;
        AvSelectSetTargets(0, 0);
        if (ManagerIsActive())
            AvSelectSetHighlight(0);
        return;
    }
    // On an outpost map the saved ids are simply discarded. Elsewhere the selectable test also
    // filters out agents whose view is gone, which the setters would assert on.
    if (AvMapGetKind() != AV_MAP_OUTPOST) {
        if (s_sel.savedManual && SelectIsSelectable(s_sel.savedManual))
            AvSelectSetTargets(s_sel.savedManual, 0);
        if (s_sel.savedHighlight && SelectIsSelectable(s_sel.savedHighlight))
            AvSelectSetHighlight(s_sel.savedHighlight);
    }
    s_sel.savedManual = s_sel.savedHighlight = 0;
}

void AvSelectStep(float seconds)
{
    s_sel.sticky = std::fmax(0.0f, s_sel.sticky - seconds);
    // Evaluates on every second step: the counter goes 0 to 2 with an evaluation, then to 1
    // without, then back to 2 with one. The sticky time runs down on each step regardless.
    if (s_sel.counter <= 1) {
        s_sel.counter = 2;
        SelectEvaluate();
    } else {
        --s_sel.counter;
    }
}

// Uses the textures loaded by AvSelectInit, and returns null without a map, so callers must accept
// a missing ring.
HMapOverlay AvSelectCreateRing(float radius, uint32_t art)
{
    ASSERT_MSG(art < SELECT_ART, "art < SELECT_ART");
    // Rings lie on the map's ground: none without a map.
    if (!MapIsCreated())
        return nullptr;
    switch (art) {
        case 0: {
            const uint32_t words[1] = {18};
            HMapOverlay ring = MapOverlayCreate(radius, 1, &s_sel.texDashed, words);
            const MapOverlayParam params[1] = {{0, 6, 0.7853982f}};
            MapOverlaySetParams(ring, 1, params);
            return ring;
        }
        case 1: {
            // The counts passed below must match these arrays: two textures with two words, and
            // five parameters.
            const HGrTexture textures[2] = {s_sel.texSelect, s_sel.texSelect};
            const uint32_t words[2] = {6, 6};
            HMapOverlay ring = MapOverlayCreate(radius, 2, textures, words);
            const MapOverlayParam params[5] = {
                {0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}};
            MapOverlaySetParams(ring, 5, params);
            return ring;
        }
        default: {
            const uint32_t words[1] = {2};
            return MapOverlayCreate(radius, 1, &s_sel.texSelect, words);
        }
    }
}

// Must run before a view goes away, as the cycle keeps raw pointers. The current view moves to the
// nearest qualifying neighbour, later ones first, or to null; the manual target is not touched.
void AvSelectCycleRemove(AvAgent* view)
{
    if (view == s_sel.current) {
        AvAgent* next = CycleWalk(view, true);
        if (!next)
            next = CycleWalk(view, false);
        s_sel.current = next;
    }
    // Comes last because CycleWalk needs the view's links to find its neighbours.
    s_visited.Unlink(view);
}

void AvSelectSetCamera(const float eye[3], const float target[3])
{
    float d[3];
    float length2 = 0;
    for (unsigned i = 0; i < 3; ++i) {
        s_sel.eye[i] = eye[i];
        s_sel.target[i] = target[i];
        d[i] = target[i] - eye[i];
        length2 += d[i] * d[i];
    }
    // With eye and target at the same point the previous direction is kept instead of dividing by
    // zero.
    if (length2 > 0) {
        const float inv = 1 / std::sqrt(length2);
        for (unsigned i = 0; i < 3; ++i)
            s_sel.dir[i] = d[i] * inv;
    }
    // Normalized separately, so looking straight up or down keeps the last ground direction for
    // target scoring.
    const float flat2 = d[0] * d[0] + d[1] * d[1];
    if (flat2 > 0) {
        const float inv = 1 / std::sqrt(flat2);
        s_sel.flatDir[0] = d[0] * inv;
        s_sel.flatDir[1] = d[1] * inv;
    }
}

const float* AvSelectGetEye()
{
    // Points into the live state, so the values change with the next AvSelectSetCamera.
    return s_sel.eye;
}

uint32_t AvSelectGetPending()
{
    return s_sel.pending;
}

float AvSelectGetStickyTime()
{
    return s_sel.sticky;
}

// The player's operations.

uint32_t AvGetTarget()
{
    return SelectPrimary(s_sel.manual, s_sel.autoTarget);
}

uint32_t AvGetAutoTarget()
{
    return s_sel.autoTarget;
}

uint32_t AvGetManualTarget()
{
    return s_sel.manual;
}

uint32_t AvGetHighlight()
{
    return s_sel.highlight;
}

void AvSetManualTarget(uint32_t agent)
{
    AvSelectSetManual(agent);
}

void AvSetHighlight(uint32_t agent)
{
    AvSelectSetHighlight(agent);
}

void AvSelectSetModeA(uint32_t mode)
{
    if ((mode != 0) == s_sel.modeA)
        return;
    s_sel.modeA = mode != 0;
    // Evaluates at once instead of waiting for AvSelectStep, so switching a mode off can drop its
    // target immediately.
    SelectEvaluate();
}

void AvSelectSetModeB(uint32_t mode)
{
    if ((mode != 0) == s_sel.modeB)
        return;
    s_sel.modeB = mode != 0;
    SelectEvaluate();
}

void AvSetTargetCursor(float x, float y, uint32_t plane)
{
    if (s_sel.cursor) {
        // Cleared first so that destroying the old ghost cannot call SelectCursorEnded.
        AvGhostSetEndCallback(s_sel.cursor, nullptr);
        AvGhostDestroy(s_sel.cursor);
        s_sel.cursor = nullptr;
    }
    // While inactive the call only removes the old cursor.
    if (!ManagerIsActive())
        return;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(SELECT_CURSOR_FILE, name);
    // The height comes from the ground of the given plane, as the caller supplies only x and y.
    const float point[3] = {x, y, AvMapGround(x, y, plane)};
    s_sel.cursor = AvGhostCreateFromFile(name, 0, 0, point, GHOST_FLAG_NO_PRELOAD);
    if (s_sel.cursor)
        AvGhostSetEndCallback(s_sel.cursor, SelectCursorEnded);
}

uint32_t AvTargetNearest(uint32_t mask)
{
    return CycleRun(mask, CycleNearest);
}

uint32_t AvTargetNext(uint32_t mask)
{
    return CycleRun(mask, [] { return CycleStep(true); });
}

uint32_t AvTargetPrevious(uint32_t mask)
{
    return CycleRun(mask, [] { return CycleStep(false); });
}

uint32_t AvTargetRight(uint32_t mask)
{
    return CycleRun(mask, [] { return CycleSide(true); });
}

uint32_t AvTargetLeft(uint32_t mask)
{
    return CycleRun(mask, [] { return CycleSide(false); });
}

void AvTargetClear()
{
    CycleForget();
    // The automatic target stays, so AvGetTarget falls back to it.
    AvSelectSetTargets(0, s_sel.autoTarget);
    AvSelectSetHighlight(0);
}
