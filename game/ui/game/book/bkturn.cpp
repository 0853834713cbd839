/*
 * Moves one edge position x across an open book and counts the leaves that have turned. Turn, or
 * Press followed by Release, sets m_pageTarget and targetX; Step then pulls x to targetX and moves
 * m_pageFront by one leaf each time it arrives. While the two page numbers differ a turn is under
 * way and Press is ignored. BookLeafPlace converts an edge position and a side into the places of
 * the leaf's parts.
 */
#include "game/ui/game/book/bkturn.h"

#include "base/os/win32/exe/errassert.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct BookElementRect
{
    float x0, y0, x1, y1;
};
// Corners come before the half pages that contain them, because the first hit wins: (10, 10) lies
// in elements 0 and 4 and must give 0.
const BookElementRect BOOK_ELEMENT_RECTS[PAGE_ELEMENTS] = {
    {0, 0, 64, 64},       {448, 0, 512, 64}, {0, 386, 64, 450},
    {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450},
};
const float BOOK_CORNER = 64;
const float BOOK_FOLD_REACH = 20;
const float BOOK_STRIP_MAX = 128;
const float BOOK_PART_MIN = 8;

bool BookturnIsLeft(uint32_t element)
{
    return element == BOOK_ELEMENT_CORNER_0 || element == BOOK_ELEMENT_CORNER_2 ||
           element == BOOK_ELEMENT_LEFT;
}

float BookturnClampX(float x)
{
    return std::clamp(x, 0.0f, BOOK_WIDTH);
}

} // namespace

void BookSpringStep(float* x, float target, float* velocity, float smoothing, float dt)
{
    if (*x == target)
        return;
    const float w = 2 / smoothing;
    const float k = w * dt;
    // Approximates exp(-k). With smoothing 0.1 and dt 0.05, k is 1 and f is 0.375, so a still edge
    // at 512 with target 0 moves to 384.
    const float f = 1 / (1 + k + k * k / 2 + k * k * k / 6);
    const float d = *x - target;
    const float g = dt * (*velocity + w * d);
    *x = target + f * (d + g);
    *velocity = f * (*velocity - w * g);
    // Snapping makes x exactly equal to the target, which is what Step waits for.
    if (std::fabs(*x - target) < 1)
        *x = target;
}

uint32_t BookPageElementAt(float x, float y)
{
    for (uint32_t e = 0; e < PAGE_ELEMENTS; ++e) {
        const BookElementRect& r = BOOK_ELEMENT_RECTS[e];
        if (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1)
            return e;
    }
    return PAGE_ELEMENTS;
}

void BookTurn::Sound(uint32_t sound)
{
    // With eight sounds waiting, further ones are dropped until the caller resets soundCount.
    if (soundCount < std::size(sounds))
        sounds[soundCount++] = sound;
}

void BookTurn::Turn(int32_t page, bool instant)
{
    ASSERT_MSG(page >= 0 && page < m_pageCount, "pageIndex < m_pageCount");
    m_pageTarget = page;
    pageElement = PAGE_ELEMENTS;
    // An edge already in motion keeps its place, so a new target does not make it jump.
    const bool moving = x != targetX;
    if (instant) {
        x = targetX = 0;
        m_pageFront = page;
        nextPage = -1;
        side = BOOK_SIDE_NONE;
    } else if (m_pageFront < page) {
        targetX = 0;
        if (!moving)
            x = BOOK_WIDTH;
        side = BOOK_SIDE_FORWARD;
        nextPage = m_pageFront + 1;
    } else if (page < m_pageFront) {
        targetX = BOOK_WIDTH;
        if (!moving)
            x = 0;
        side = BOOK_SIDE_BACKWARD;
        nextPage = m_pageFront - 1;
    }
    flags &= ~1u;
    if (!instant) {
        // One or two leaves sound singly, the first here and the next in Step; from three on, one
        // riffle covers them all.
        if (std::abs(page - m_pageFront) < int32_t(BOOK_JUMP_LEAVES)) {
            flags |= 1;
            Sound(BOOK_SOUND_TURN);
        } else {
            Sound(BOOK_SOUND_RIFFLE);
        }
    }
    smoothing = BOOK_SMOOTH_TURN;
}

void BookTurn::TurnLimited(int32_t page)
{
    // From 2 to 10 it leaps to 7 and turns the last three leaves. A front of -1 skips the leap.
    if (m_pageFront >= 0 && std::abs(page - m_pageFront) >= int32_t(BOOK_JUMP_SPREADS))
        Turn(page > m_pageFront ? page - int32_t(BOOK_JUMP_LEAVES)
                                : page + int32_t(BOOK_JUMP_LEAVES),
             true);
    Turn(page, false);
}

void BookTurn::Step(float dt)
{
    BookSpringStep(&x, targetX, &velocity, smoothing, dt);
    if (m_pageTarget == m_pageFront || IsPressed() || x != targetX)
        return;
    const bool forward = m_pageFront < m_pageTarget;
    // One leaf has landed. Going from 3 to 5, page 4 comes to the front and x returns to 512 for
    // the next leaf.
    m_pageFront += forward ? 1 : -1;
    if (m_pageFront == m_pageTarget) {
        nextPage = -1;
    } else {
        x = forward ? BOOK_WIDTH : 0;
        targetX = forward ? 0 : BOOK_WIDTH;
        nextPage = m_pageFront + (forward ? 1 : -1);
        if (flags & 1)
            Sound(BOOK_SOUND_TURN);
    }
    ASSERT_MSG(m_pageFront < m_pageCount, "m_pageFront < m_pageCount");
}

void BookTurn::Press(float px, float py, uint32_t now)
{
    if (m_pageTarget != m_pageFront)
        return;
    const uint32_t e = BookPageElementAt(px, py);
    if (e == PAGE_ELEMENTS)
        return;
    if (!BookturnIsLeft(e)) {
        if (m_pageFront + 1 >= m_pageCount)
            return;
        // The edge starts where the leaf rests, and the spring carries it to the pointer.
        x = BOOK_WIDTH;
        nextPage = m_pageFront + 1;
        side = BOOK_SIDE_FORWARD;
    } else {
        if (m_pageFront <= 0)
            return;
        x = 0;
        nextPage = m_pageFront - 1;
        side = BOOK_SIDE_BACKWARD;
    }
    smoothing = BOOK_SMOOTH_DRAG;
    targetX = BookturnClampX(px);
    pageElement = e;
    pressX = px;
    pressY = py;
    pressTime = now;
}

void BookTurn::Move(float px)
{
    if (IsPressed())
        targetX = BookturnClampX(px);
}

void BookTurn::Release(float px, float py, uint32_t now)
{
    if (!IsPressed())
        return;
    uint32_t r = BookPageElementAt(px, py);
    if (r == PAGE_ELEMENTS)
        r = px < BOOK_PAGE_WIDTH ? BOOK_ELEMENT_LEFT : BOOK_ELEMENT_RIGHT;
    // Only corners count as clicks, and a click commits at any distance: pressing and releasing at
    // 500 turns forward although 500 is above 332.8.
    const bool click = pageElement < BOOK_ELEMENT_LEFT && r == pageElement;
    const bool commit = click || (side == BOOK_SIDE_BACKWARD && px > BOOK_COMMIT_BACKWARD_X) ||
                        (side == BOOK_SIDE_FORWARD && px < BOOK_COMMIT_FORWARD_X);
    if (commit) {
        targetX = side == BOOK_SIDE_BACKWARD ? BOOK_WIDTH : 0;
        m_pageTarget = m_pageFront + (side == BOOK_SIDE_BACKWARD ? -1 : 1);
    } else {
        m_pageTarget = m_pageFront;
        targetX = side == BOOK_SIDE_BACKWARD ? 0 : BOOK_WIDTH;
    }
    ASSERT_MSG(m_pageTarget < m_pageCount, "m_pageTarget < m_pageCount");
    // The unsigned difference stays right when the clock wraps. A slow commit gets the fall-back
    // sound too.
    Sound(commit && now - pressTime < BOOK_QUICK_TURN_MS ? BOOK_SOUND_TURN : BOOK_SOUND_FALL_BACK);
    pageElement = PAGE_ELEMENTS;
}

BookLeaf BookLeafPlace(float x, bool resting, uint32_t side)
{
    BookLeaf leaf;
    if (resting) {
        leaf.leftShown = leaf.rightShown = true;
        leaf.leftX = 0;
        leaf.rightX = BOOK_PAGE_WIDTH;
        leaf.width = BOOK_PAGE_WIDTH;
        return leaf;
    }
    if (side == BOOK_SIDE_NONE) {
        leaf.hidden = true;
        return leaf;
    }
    float w;
    if (side == BOOK_SIDE_FORWARD) {
        // Both parts share the space right of the edge: at x 256 each is 128 wide, and they start
        // at 256 and 384.
        w = (BOOK_WIDTH - x) / 2;
        leaf.leftX = x;
        leaf.rightX = x + w;
    } else {
        w = x / 2;
        leaf.leftX = 0;
        leaf.rightX = w;
    }
    leaf.width = w;
    leaf.contentShift = w - BOOK_PAGE_WIDTH;
    leaf.leftShown = leaf.rightShown = w > BOOK_PART_MIN;
    const float a = x + BOOK_FOLD_REACH;
    const float b = x - BOOK_FOLD_REACH;
    float t = 1;
    // The strips fade near both outer edges: at x 476, a is 496 and the opacity 16 / 64 = 0.25.
    if (a > BOOK_WIDTH - BOOK_CORNER)
        t = (BOOK_WIDTH - a) / BOOK_CORNER;
    else if (b < BOOK_CORNER)
        t = b / BOOK_CORNER;
    leaf.opacity = std::clamp(t, 0.0f, 1.0f);
    leaf.stripWidth = std::min(w, BOOK_STRIP_MAX);
    return leaf;
}
