// The controls of the two-page book: the book control that turns the
// leaves, the two sheets it moves, the page holders and page views they
// show, the table of contents and the book's buttons.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <initializer_list>

struct BookTurn;
struct BookPageDef;

// Sheet control messages.
const uint32_t BOOK_SHEET_MSG_PLACE = 70; // BookSheetPlaceRec
const uint32_t BOOK_SHEET_MSG_SHOW = 71;  // the spread (int32_t in the msg pointer), -1 none
struct BookSheetPlaceRec
{
    float x;
    uint32_t resting;
    uint32_t side;
};
// Page view control messages.
const uint32_t BOOK_PAGE_MSG_NO_PICTURE = 70;     // page background: the no-picture flag
const uint32_t BOOK_PAGE_MSG_SIDE = 71;           // page background: 0 left, 1 right
const uint32_t BOOK_PAGE_MSG_FILL = 72;           // page views: the page; contents: BookTocRange
const uint32_t BOOK_HOLDER_MSG_HOST = 0x7FFFFFFF; // BookHostRec
// Fold strip: msg non-null (a value) mirrors the fold art (forward turns).
const uint32_t BOOK_FOLD_MSG_MIRROR = 70;
// Picture: msg uint32_t[4] {is file, file id, size kind (1 large), grey},
// null shows none.
const uint32_t BOOK_PICTURE_MSG_SHOW = 70;
// Contents line, cipher symbol slot and collection thumbnail: the page
// (uint32_t in the msg pointer).
const uint32_t BOOK_TOC_ENTRY_MSG_PAGE = 70;
const uint32_t BOOK_CIPHER_SLOT_MSG_PAGE = 70;
const uint32_t BOOK_COLLECTION_SLOT_MSG_PAGE = 70;
// Collection grid: rebuild the thumbnails of the book's pages.
const uint32_t BOOK_COLLECTION_GRID_MSG_FILL = 70;
struct BookHostRec
{
    uint32_t styles;
    FrameProc proc;
    void* createParam;
};
struct BookTocRange
{
    uint32_t min, max; // pages min to max - 1
    uint32_t right;
};
// The two contents pages' ranges of a book with the page count (pages + 1).
BookTocRange BookTocLeftRange(uint32_t pageCount);
BookTocRange BookTocRightRange(uint32_t pageCount);

// Notifications inside the book (values: page indexes).
const uint32_t BOOK_PAGE_NOTIFY_INSERT = 6; // page views and contents lines
const uint32_t BOOK_PAGE_NOTIFY_REQUEST = 7;
const uint32_t BOOK_TOC_NOTIFY_TURN = 7;
const uint32_t BOOK_PAGE_NOTIFY_REMOVE = 8;
const uint32_t BOOK_SHEET_NOTIFY_REQUEST = 6;
const uint32_t BOOK_SHEET_NOTIFY_INSERT = 9;
const uint32_t BOOK_SHEET_NOTIFY_REMOVE = 10;
const uint32_t BOOK_SHEET_NOTIFY_TOC_INSERT = 12;
const uint32_t BOOK_SHEET_NOTIFY_TURN = 13;
const uint32_t BOOK_BUTTON_NOTIFY_CLICKED = 6;

// Children of the book control and of a sheet.
const uint32_t BOOK_SPREAD_SHEET_0 = 0;
const uint32_t BOOK_SPREAD_SHEET_1 = 1;
const uint32_t BOOK_SPREAD_CLOSE = 2;
const uint32_t BOOK_SPREAD_CONTENTS = 3;
const uint32_t BOOK_SHEET_LEFT = 0;
const uint32_t BOOK_SHEET_RIGHT = 1;
const uint32_t BOOK_SHEET_FOLD_BEFORE = 2;
const uint32_t BOOK_SHEET_FOLD_AFTER = 3;
const uint32_t BOOK_SHEET_TOC_LEFT = 4;
const uint32_t BOOK_SHEET_TOC_RIGHT = 5;

// Page state button rows and the close button's style.
const uint32_t BOOK_STATE_ROW_INSERT_CIPHER = 2;
const uint32_t BOOK_STATE_ROW_FILLED = 3;
const uint32_t BOOK_STATE_ROW_INSERT = 4;
const uint32_t BOOK_STATE_ROW_MISSING = 5;
const uint32_t BOOK_STATE_COLUMN_STATE = 3; // follows the button's state
const uint32_t BOOK_STATE_MSG_COLUMN = 81;
const uint32_t BOOK_STATE_MSG_ROW = 82;
const uint32_t BOOK_BUTTON_STYLE_CLOSE = 0x800000;
const uint32_t BOOK_BUTTON_STYLE_CONTENTS = 0x1000000;
// The image a page state button shows (column, row and its state); above 14
// nothing.
uint32_t BookPageButtonImage(uint32_t column, uint32_t row, bool disabled, bool pushed, bool hover);

// Shows or hides the parent's child of the code (if it has one), redrawing
// the parent when that changes.
void BookShowChild(uint32_t parent, uint32_t code, bool show);

// The page layouts' stack: the shown children of the codes, in that order,
// from the top of a client area of the size {width, height} down, each a
// row across the whole width at its own height (BOOK_STACK_ROW) and
// BOOK_STACK_GAP below the one before; the child of code `own` is placed
// with ownFlags instead (BOOK_STACK_FILL_REST: all the room left). The
// margins left below the stack.
const uint32_t BOOK_STACK_ROW =
    FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
const uint32_t BOOK_STACK_FILL_REST = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT;
const float BOOK_STACK_GAP = 4;
FrameRect BookStackChildren(uint32_t frameId, FramePoint size,
                            std::initializer_list<uint32_t> codes, uint32_t own, uint32_t ownFlags);

// Shows the page's picture in a picture frame (BookPictureProc), large
// (240 x 330) or small (64 x 64); grey for a page the book lacks.
void BookPictureShowPage(uint32_t picture, const BookPageDef& def, bool large, bool grey);

int32_t BookSpreadProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookSheetProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookPageHolderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookFoldProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookPictureProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookLeftPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookRightPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookTocPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookTocEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookPageButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A press that may become a drag out of the book: armed by a left press
// where something can be dragged, it fires once on a move of 3 units.
struct BookPress
{
    bool pressed = false;
    FramePoint at{0, 0};
};
void BookPressDown(BookPress* press, const FrameMouseRec* mouse, bool draggable);
bool BookPressMoved(const BookPress* press, const FrameMouseRec* mouse);
// The cursor over a drop target while a page or item is dragged out of the
// book, and the end of such a drag.
void BookDragFeedback(uint32_t frameId, const FrameDragRec* drag);
void BookDragEnd(uint32_t frameId);
// The item an inventory drag carries, 0 for any other drag.
uint32_t BookDraggedItem(const FrameDragRec* drag);

// The page collection and the letter.
int32_t BookCollectionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookCollectionGridProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookCollectionSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookLetterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookLetterPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Rows of the collection's grid, the place of thumbnail k (from 0) in a grid
// of the height, and the drop code of an item dragged onto the collection
// (3 for a missing page of the book, else 0).
uint32_t BookCollectionRows(uint32_t pageCount);
FramePoint BookCollectionCell(uint32_t k, float listHeight);
int32_t BookCollectionDropCode(uint32_t itemId);

// The cipher book.
int32_t BookCipherProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookCipherTocProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookCipherSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t BookCipherPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Drop code of an item on the cipher book with the page mask and the item
// dropped before (-1 none): 3 for a missing page of this book while the book
// holds no page.
int32_t BookCipherDropCode(uint32_t mask, int32_t dropped, uint32_t itemId);
// Whether the closed book opens again: closed far enough, and the book's
// state caught up with the request (a page shown exactly when one is in).
bool BookCipherShouldReopen(bool opened, float value, uint32_t page, uint32_t mask);
// Whether the cipher contents list the page for the dropped item (0: every
// page, -1: none).
bool BookCipherListsPage(uint32_t page, int32_t dropped);
struct BookCipherState
{
    bool opened;
    int32_t dropped;
    uint32_t page;
    float value;
};
const uint32_t BOOK_CIPHER_MSG_GET_STATE = 79; // out: BookCipherState

// The book control's turning state (tests), and the clock its presses read.
const BookTurn* BookSpreadGetTurn(uint32_t frameId);
using BookClock = uint32_t (*)();
void BookSetClock(BookClock clock);
