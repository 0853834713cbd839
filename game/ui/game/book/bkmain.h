// The book window ("Book", child 10 of the game view): a thin shell around
// one book control chosen by the book's type. It keeps the book context and
// turns the book control's notifications into item-client requests.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Window control message: open a book; record uint32_t {item id, voice file id}.
const uint32_t BOOK_MSG_OPEN = 70;
// Control messages of every book control.
const uint32_t BOOK_CTL_MSG_OPENED = 70;  // the book was opened: start at its first page
const uint32_t BOOK_CTL_MSG_CHANGED = 71; // the book changed: keep the page, re-read all
const uint32_t BOOK_CTL_MSG_REFRESH = 72; // the inventory changed
// Notifications of a book control to the window (value in the param).
const uint32_t BOOK_NOTIFY_CLOSE = 6;
const uint32_t BOOK_NOTIFY_REQUEST = 7;     // the whole-book request
const uint32_t BOOK_NOTIFY_REMOVE_PAGE = 8; // take page n out
const uint32_t BOOK_NOTIFY_INSERT_PAGE = 9; // insert page n from the inventory

const uint32_t BOOK_VOICE_KIND = 4;

int32_t BookProc(const FrameMsgHdr* hdr, void* msg, void* out);
