/*
 * Keeps the single shared record of the open book and answers questions about its pages.
 * BookContextCreate has to run first; BookContextFill then checks an item's book row and page mask
 * and stores ids, type, page count and mask. The page lookups combine that record with the item
 * tables and the inventory at each call, so their answers follow the latest fill. Page indexes put
 * the contents page apart and count real pages from 1, while definitions and book entries count
 * from 0, hence the repeated pageIndex - 1.
 */
#include "game/ui/game/book/bkcontext.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemfile.h"

namespace {

BookContext* s_bookContext = nullptr;

const BookPageDef* BookcontextFirstDef(const ConstItemBook* row)
{
    // A definition is four 32-bit values, which the division by 4 in BookRowPageDefCount depends
    // on; changing the struct means changing both.
    static_assert(sizeof(BookPageDef) == 4 * sizeof(uint32_t));
    return reinterpret_cast<const BookPageDef*>(row->listStart);
}

// Empty coded texts stand for none.
const char16_t* BookcontextText(const char16_t* text)
{
    return text && text[0] ? text : nullptr;
}

} // namespace

void BookContextCreate()
{
    ASSERT_MSG(!s_bookContext, "!s_context");
    s_bookContext = MEM_NEW(BookContext);
}

void BookContextDestroy()
{
    MEM_DELETE(s_bookContext);
    // Resetting the pointer makes BookContextExists false again and lets a later BookContextCreate
    // pass its assert.
    s_bookContext = nullptr;
}

BookContext* BookContextGet()
{
    ASSERT_MSG(s_bookContext, "s_context");
    return s_bookContext;
}

bool BookContextExists()
{
    return s_bookContext != nullptr;
}

// An unknown book, a missing list or a reversed range all count as 0 definitions. Otherwise four
// list elements make one definition, so a range of 20 gives 5.
uint32_t BookRowPageDefCount(uint32_t book)
{
    const ConstItemBook* row = book < ITEM_BOOKS ? ConstItemGetBook(book) : nullptr;
    if (!row || !row->listStart || row->listEnd < row->listStart)
        return 0;
    return uint32_t(row->listEnd - row->listStart) / 4;
}

const BookPageDef* BookRowPageDef(uint32_t book, uint32_t position)
{
    if (position >= BookRowPageDefCount(book))
        return nullptr;
    // The check above also protects this line: a book without a valid row has 0 definitions, so
    // every position has already been refused.
    return BookcontextFirstDef(ConstItemGetBook(book)) + position;
}

// All checks come before the first write to the context, so a refused item returns false and
// leaves the previous book's data whole.
bool BookContextFill(uint32_t itemId)
{
    BookContext* context = BookContextGet();
    const uint32_t book = ItemCliGetBookIndex(itemId);
    if (book >= ITEM_BOOKS) {
        LOG_AT(2, "Book: item %u is not a book; window closed", itemId);
        return false;
    }
    const ConstItemBook* row = ConstItemGetBook(book);
    const uint32_t defs = BookRowPageDefCount(book);
    if (row->value >= BOOK_TYPES || defs > BOOK_PAGE_DEFS_MAX) {
        LOG_AT(2, "Book: row %u (type %u, %u pages) cannot be shown; window closed", book,
               row->value, defs);
        return false;
    }
    const uint32_t mask = ItemCliGetBookValue(itemId);
    // More set bits than definitions means the mask cannot fit this row: 0x7 names 3 pages and is
    // refused for a book with 2.
    if (MathBitCount(mask) > defs) {
        LOG_AT(2, "Book: page mask 0x%x of item %u names more than its %u pages; window closed",
               mask, itemId, defs);
        return false;
    }
    context->itemId = itemId;
    context->book = book;
    context->flags = row->value2;
    context->illustrationFileId = row->value3;
    context->noteTextId = row->text;
    context->bookType = row->value;
    // The extra one is the contents page, so 7 definitions give a count of 8.
    context->bookDef.pageCount = defs + 1;
    context->bookDef.pageMask = mask;
    return true;
}

uint32_t BookGetPageDefCount()
{
    return BookRowPageDefCount(BookContextGet()->book);
}

// Finds the inventory item for a page of the open book by its file id. The contents page has no
// item and gives 0; an index past the last page trips the assert.
uint32_t BookGetPageItem(uint32_t pageIndex)
{
    if (pageIndex == BOOK_PAGE_INDEX_TOC)
        return 0;
    const BookContext* context = BookContextGet();
    const BookPageDef* def = BookRowPageDef(context->book, pageIndex - 1);
    ASSERT_MSG(def, "pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    return ItemCliFindInventoryItem(def->itemFileId, 0);
}

bool BookIsPageFilled(uint32_t pageIndex)
{
    const BookContext* context = BookContextGet();
    if (pageIndex == BOOK_PAGE_INDEX_TOC)
        return context->bookDef.pageCount != 0;
    // Page n is bit n - 1, so a mask of 0x5 means pages 1 and 3 are filled. The limit of 32 keeps
    // the shift within the mask's width, as a larger shift would be undefined.
    return pageIndex <= 32 && (context->bookDef.pageMask >> (pageIndex - 1)) & 1;
}

void BookGetPageInfo(uint32_t pageIndex, BookPageInfo* info)
{
    *info = BookPageInfo();
    info->pageIndex = pageIndex;
    info->filled = BookIsPageFilled(pageIndex);
    // The contents page has no definition, item or texts, so it leaves with only its index and
    // filled state set.
    if (pageIndex == BOOK_PAGE_INDEX_TOC)
        return;
    const BookContext* context = BookContextGet();
    info->pageDef = BookRowPageDef(context->book, pageIndex - 1);
    ASSERT_MSG(info->pageDef, "pageIndexConst + bookDef.pageStart < bookDef.pageTerm");
    info->pageItem = ItemCliFindInventoryItem(info->pageDef->itemFileId, 0);
    const char16_t* texts[4] = {};
    if (ItemCliGetBookEntry(context->itemId, pageIndex - 1, texts)) {
        info->title = BookcontextText(texts[0]);
        info->missingTitle = BookcontextText(texts[1]);
        info->body = BookcontextText(texts[2]);
        info->note = BookcontextText(texts[3]);
    }
}

// A missing page prefers its own title for that state and falls back to the normal one. The result
// can be null when the book entry has no text.
const char16_t* BookGetPageTitle(const BookPageInfo& info)
{
    if (info.pageIndex == BOOK_PAGE_INDEX_TOC)
        return TextEncodeId(BOOK_TEXT_CONTENTS);
    if (!info.filled && info.missingTitle)
        return info.missingTitle;
    return info.title;
}

const char16_t* BookGetName()
{
    return ItemCliGetName(BookContextGet()->itemId, 0, 0);
}

// Matches by file id, so any item made from the same file counts as the page. The first match wins
// and is returned counting from 1; -1 means no item data, no file id or no such page in the open
// book.
int32_t BookPageOfItem(uint32_t itemId)
{
    const uint32_t fileId = ItemCliGetData(itemId) ? ItemCliGetData(itemId)->fileId : 0;
    if (!fileId)
        return -1;
    const uint32_t book = BookContextGet()->book;
    const uint32_t defs = BookRowPageDefCount(book);
    for (uint32_t position = 0; position < defs; ++position)
        if (BookRowPageDef(book, position)->itemFileId == fileId)
            return int32_t(position + 1);
    return -1;
}
