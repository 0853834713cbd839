// File dependencies: the table that gives, for every base id of the
// content, the file id of its current version and the base ids it needs;
// and the sort that turns a list of base ids into the files to fetch, each
// after the files it depends on.
//
// Table file (little-endian u32 words): word 0 the format version (0), then
// records {fileId, baseId, dependency base ids..., 0} to the end.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// One entry of the lists passed to and from the sort.
struct FcDepEntry
{
    uint32_t fileId;
    uint32_t baseId;
};

// Load results.
const unsigned FCDEP_OK = 0;
const unsigned FCDEP_ERROR_SHORT = 1;      // under 4 bytes, or a record under 8
const unsigned FCDEP_ERROR_VERSION = 2;    // version word not 0
const unsigned FCDEP_ERROR_FILE_ID = 3;    // a file id of 0
const unsigned FCDEP_ERROR_BASE_ID = 4;    // a base id of 0
const unsigned FCDEP_ERROR_TERMINATOR = 5; // a record without its 0
const unsigned FCDEP_ERROR_DUPLICATE = 6;  // a base id twice
const unsigned FCDEP_ERROR_MISSING = 7;    // a dependency without a record
const unsigned FCDEP_ERROR_CYCLE = 8;      // a base id that needs itself

struct FcDepSortContext;

// Adds every record of a table file. On an error the records added so far
// stay: callers treat any error as a corrupt file and start over.
unsigned FcDepLoad(uint32_t bytes, const void* data);
// Orders entries (only their base ids are read) with their dependencies
// first, each base id once; entries without a record are dropped. With
// noDependencies the entries keep their order and nothing is added. The
// context is created when null and reused by later calls. Returns
// FCDEP_OK, or FCDEP_ERROR_MISSING / FCDEP_ERROR_CYCLE for a corrupt table
// (the list is then empty).
unsigned FcDepSort(TArray<FcDepEntry>* entries, FcDepSortContext** context, bool noDependencies);
void FcDepSortFree(FcDepSortContext* context);
// Appends {fileId, baseId} of every record in load order.
void FcDepGetAll(TArray<FcDepEntry>* entries);
// Whether a table is loaded (at least one record).
bool FcDepIsEmpty();
// Reads a table file as {fileId, baseId} pairs without storing it, sorted
// by base id and ended with {0xFFFFFFFF, 0xFFFFFFFF}. Returns a load
// result; on an error the list is empty.
unsigned FcDepReadIdList(uint32_t bytes, const void* data, TArray<FcDepEntry>* entries);
// Sorts entries by base id.
void FcDepSortIdList(FcDepEntry* entries, unsigned count);
// Forgets every record.
void FcDepFree();
