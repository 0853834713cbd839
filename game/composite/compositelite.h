// The composite data file's queries in their least form, until the data
// file module provides them: a small table of rows that tests fill.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// A row of the least table.
struct CompositeLiteRow
{
    uint32_t id;
    uint32_t type;        // 14 and up: an item composite
    uint32_t professions; // profession bits
    uint32_t fileId;      // the model file; 0 none
};

// Replaces the table (null and 0 empty it).
void CompositeLiteSetRows(const CompositeLiteRow* rows, unsigned count);

uint32_t CompositeGetType(uint32_t compositeId);
bool CompositeIsItem(uint32_t compositeId);
bool CompositeMatches(uint32_t compositeId, uint32_t profession, uint32_t type);
void CompositeEnumFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
