// The book controls' art: the paper, page corner, fold shading and cipher
// panels, loaded per book type; and the controls that only fix a text style.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum : uint32_t
{
    BOOK_ART_CIPHER_PAPER = 0,
    BOOK_ART_CIPHER_PANEL = 1,
    BOOK_ART_CIPHER_SLOT = 2,
    BOOK_ART_LEFT_PICTURE = 3,
    BOOK_ART_LEFT_PLAIN = 4,
    BOOK_ART_MISSING_PAGE = 5,
    BOOK_ART_RIGHT = 6,
    BOOK_ART_LETTER = 7,
    BOOK_ART_FOLD_BEFORE = 8,
    BOOK_ART_FOLD_AFTER = 9,
    BOOK_ART_CORNER = 10,
    ART_FILES = 11,
};

struct BookArtFile
{
    uint32_t width, height;
    uint32_t typeMask; // bit t: loaded for book type t
    uint32_t fileId;
};

const BookArtFile* BookArtGetFile(uint32_t file);
// Loads the set of the book type, releasing the one loaded before.
void BookArtLoad(uint32_t bookType);
void BookArtFree();
bool BookArtIsLoaded(uint32_t file);
void BookArtGetDims(uint32_t file, uint32_t* width, uint32_t* height);
// Draws the art over the rect (mirrored when its left lies right of its
// right), the `used` part of the art's width and height; nothing, with a
// log line, when the set has not loaded the file.
void BookArtDraw(uint32_t frameId, const FrameRect& rect, uint32_t file, float usedWidth,
                 float usedHeight, unsigned layer);
// A one-layer material of an art file blended by its alpha (null for an id
// that names no file); the caller closes it.
HGrMaterial BookArtMaterial(uint32_t fileId);
// Draws the material's texture part {u, v, du, dv} over the rect, mirrored
// when the rect runs right to left.
void BookArtDrawMaterial(uint32_t frameId, FrameRect rect, HGrMaterial material, float u, float v,
                         float du, float dv, unsigned layer);
// The page corner into content layer 1 of the frame, at the rect's left
// (mirrored) or right.
void BookArtDrawCorner(uint32_t frameId, bool atLeft, const FrameRect& rect);

// Text controls that fix a text style on creation.
const int32_t BOOK_TEXT_STYLE_SMALL = 12;
const int32_t BOOK_TEXT_STYLE_TITLE = 13;
const int32_t BOOK_TEXT_STYLE_HEADING = 14;
int32_t BookTextTitleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookTextHeadingProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookTextSmallProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookTextMarkupProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The book's scrolling view (the engine's view wearing the book's scroll
// bars) and that scroll bar: 16 x 16 buttons, a plain track and a sliced
// thumb from the book's own art.
const uint32_t BOOK_SCROLL_ART_BUTTONS = 0x5082A; // 64 x 16: four 16 x 16 buttons
const uint32_t BOOK_SCROLL_ART_TRACK = 0x5082B;
const uint32_t BOOK_SCROLL_ART_THUMB = 0x5082C;
int32_t BookViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookScrollBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Creates a book scrolling view holding a page of the procedure.
uint32_t BookViewCreate(uint32_t parent, uint32_t styles, uint32_t code, uint32_t pageStyles,
                        FrameProc pageProc, const char16_t* name);
// Creates a page's borderless button, placed by its parent's queue, with the
// caption of the text id.
uint32_t BookTextButtonCreate(uint32_t parent, uint32_t code, uint32_t textId,
                              const char16_t* name);
