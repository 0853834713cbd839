// Pictures of the catalogue: content files the store asks the downloader for
// once per file id (a table of downloaded files, uidownloaded.h) and then
// polls every frame until they are in the archive. A file that became
// available is announced with STORE_MSG_FILE_READY.
//
// Everything runs on the client context's thread.
#pragma once

#include "game/const/conststore.h"
#include "game/ui/uidownloaded.h"

#include <cstdint>

// The store's pictures: false for file id 0 and while the file is not
// downloaded or cannot be opened; true once it is (the first true
// broadcasts STORE_MSG_FILE_READY).
bool StoreFileRequest(uint32_t fileId, bool closeWhenReady);
bool StoreFileRequestAndClose(uint32_t fileId);
// Every content file of the category's rows of the current region kind (the
// files stay open).
void StoreFileRequestCategory(const ConstStoreCategory* category);
void StoreFileReleaseAll();
// How many file records exist (tests and benchmarks).
unsigned StoreFileCount();
