// Page turning of the two-page book: the hit regions of the open book, the
// critically damped spring that moves the edge of the turning leaf, chained
// turns, dragging with its commit thresholds, and where the parts of a
// turning leaf lie. Kept apart from the frames so that it runs on an
// injected time step and clock.
#pragma once

#include <cstdint>

const float BOOK_WIDTH = 512;
const float BOOK_HEIGHT = 450;
const float BOOK_PAGE_WIDTH = 256;
const float BOOK_SMOOTH_DRAG = 0.15f;
const float BOOK_SMOOTH_TURN = 0.1f;
// A drag commits once the edge passes these (35 % and 65 % of the width).
const float BOOK_COMMIT_BACKWARD_X = 179.2f;
const float BOOK_COMMIT_FORWARD_X = 332.8f;
const uint32_t BOOK_QUICK_TURN_MS = 1000;
// A jump of this many spreads or more first leaps to three leaves away.
const uint32_t BOOK_JUMP_SPREADS = 4;
const uint32_t BOOK_JUMP_LEAVES = 3;

// Page elements, hit in this order.
enum : uint32_t
{
    BOOK_ELEMENT_CORNER_0 = 0,
    BOOK_ELEMENT_CORNER_1 = 1,
    BOOK_ELEMENT_CORNER_2 = 2,
    BOOK_ELEMENT_CORNER_3 = 3,
    BOOK_ELEMENT_LEFT = 4,
    BOOK_ELEMENT_RIGHT = 5,
    PAGE_ELEMENTS = 6,
};

enum : uint32_t
{
    BOOK_SIDE_BACKWARD = 0, // the edge moves from left to right
    BOOK_SIDE_FORWARD = 1,  // from right to left
    BOOK_SIDE_NONE = 2,
};

enum : uint32_t
{
    BOOK_SOUND_NONE = 0,
    BOOK_SOUND_TURN = 0x513F5,
    BOOK_SOUND_RIFFLE = 0x513F7,
    BOOK_SOUND_FALL_BACK = 0x513F1,
};

// The critically damped step of a value towards its target.
void BookSpringStep(float* x, float target, float* velocity, float smoothing, float dt);
uint32_t BookPageElementAt(float x, float y);

struct BookTurn
{
    float smoothing = BOOK_SMOOTH_DRAG;
    float x = 0;
    float targetX = 0;
    float velocity = 0;
    uint32_t flags = 0; // bit 0: a single-turn sound at each chained leaf
    uint32_t side = BOOK_SIDE_NONE;
    uint32_t pageElement = PAGE_ELEMENTS;
    float pressX = 0, pressY = 0;
    uint32_t pressTime = 0;
    int32_t nextPage = -1;
    int32_t m_pageCount = 0;
    int32_t m_pageFront = -1;
    int32_t m_pageTarget = -1;
    // Sounds asked for since the caller last took them.
    uint32_t sounds[8] = {};
    unsigned soundCount = 0;

    void Turn(int32_t page, bool instant);
    void TurnLimited(int32_t page);
    // One time step: the spring, then the next leaf of a chained turn.
    void Step(float dt);
    // Left button: press, move and release in book units; the clock in ms.
    void Press(float px, float py, uint32_t now);
    void Move(float px);
    void Release(float px, float py, uint32_t now);
    bool IsPressed() const { return pageElement != PAGE_ELEMENTS; }

  private:
    void Sound(uint32_t sound);
};

// Where the two parts of a leaf lie for an edge at x.
struct BookLeaf
{
    bool hidden = false; // neither part nor strip is shown
    bool leftShown = false, rightShown = false;
    float leftX = 0, rightX = 0; // the right part's x is the fold line
    float width = 0;             // of each part
    float contentShift = 0;      // the right part's content offset
    float opacity = 1;           // of the fold strips
    float stripWidth = 0;
};
BookLeaf BookLeafPlace(float x, bool resting, uint32_t side);
