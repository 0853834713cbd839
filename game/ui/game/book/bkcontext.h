// The book viewer's shared state: which book item is shown, its definition
// row and which pages are filled, and the page queries every book control
// uses. One context per client, alive exactly as long as the book window.
#pragma once

#include "game/const/constitem.h"

#include <cstdint>

const uint32_t BOOK_PAGE_INDEX_TOC = 0;
const uint32_t BOOK_TYPE_SPREAD = 0;
const uint32_t BOOK_TYPE_CIPHER = 1;
const uint32_t BOOK_TYPE_COLLECTION = 2;
const uint32_t BOOK_TYPE_LETTER = 3;
const uint32_t BOOK_TYPES = 4;
// Page definitions a book can hold: the item client takes positions below it.
const uint32_t BOOK_PAGE_DEFS_MAX = 18;
const uint32_t BOOK_TEXT_CONTENTS = 71972;
const uint32_t BOOK_TEXT_TAKE_OUT = 69950; // the button that takes a page out
// Book row flags and page definition flags.
const uint32_t BOOK_FLAG_REQUEST = 0x2;
const uint32_t BOOK_PAGE_FLAG_COMPOSITE = 0x1;
const uint32_t BOOK_PAGE_FLAG_SMALL = 0x2;
const uint32_t BOOK_PAGE_FLAG_REMOVABLE = 0x4;

// A page definition: four words of the book row's list.
struct BookPageDef
{
    uint32_t itemFileId; // 0xFFFFFFFF: the book's pages are not items
    uint32_t position;
    uint32_t flags; // BOOK_PAGE_FLAG_*
    uint32_t fileId;
};

struct BookDef
{
    uint32_t pageCount = 0; // page definitions + 1 (index 0 the contents)
    uint32_t pageMask = 0;  // bit n-1: page n is in the book
};

struct BookContext
{
    uint32_t itemId = 0;
    uint32_t book = ITEM_BOOKS;
    uint32_t flags = 0;
    uint32_t illustrationFileId = 0;
    uint32_t noteTextId = 0;
    uint32_t bookType = BOOK_TYPES;
    BookDef bookDef;
};

struct BookPageInfo
{
    uint32_t pageIndex = 0;
    uint32_t pageItem = 0;
    bool filled = false;
    const char16_t* title = nullptr;        // coded texts; null when none
    const char16_t* missingTitle = nullptr; // shown while the page is not filled
    const char16_t* body = nullptr;
    const char16_t* note = nullptr;
    const BookPageDef* pageDef = nullptr; // null for the contents
};

void BookContextCreate();
void BookContextDestroy();
BookContext* BookContextGet();
bool BookContextExists();

// Fills the context from a book item; false (the context unchanged, a log
// line written) when the item is no book, its row is not one the viewer can
// show or its page mask names more pages than the book has.
bool BookContextFill(uint32_t itemId);

// The page definitions of a book row (four words each); 0 for no book.
uint32_t BookRowPageDefCount(uint32_t book);
const BookPageDef* BookRowPageDef(uint32_t book, uint32_t position);

void BookGetPageInfo(uint32_t pageIndex, BookPageInfo* info);
uint32_t BookGetPageItem(uint32_t pageIndex);
bool BookIsPageFilled(uint32_t pageIndex);
const char16_t* BookGetPageTitle(const BookPageInfo& info);
const char16_t* BookGetName();
uint32_t BookGetPageDefCount();
// The page (position + 1) the item is a page of in the shown book; -1 when
// it is none (or has no file id).
int32_t BookPageOfItem(uint32_t itemId);
