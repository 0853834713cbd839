// A writer of composite data files (the file the client loads at start to
// know which files make up each face, hair style, body part and composite
// item), for the test realm's content, the tests, the fuzz seeds and the
// benchmarks. Besides good files it writes the broken forms the client must
// refuse.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct ContentCompositeRow
{
    uint32_t word = 0;
    // The file ids of the set slot bits (word bits 0 to 10), lowest first;
    // missing ones are written as 0, extra ones are ignored.
    std::vector<uint32_t> files;
};

struct ContentCompositeData
{
    unsigned sets = 0;
    // Composite ids by (set, profession, type); absent lists are empty.
    std::map<std::tuple<unsigned, unsigned, unsigned>, std::vector<uint16_t>> lists;
    std::vector<ContentCompositeRow> rows; // row n is composite id n
};

// A row word: type, item profession, slot bits and the other flag bits.
uint32_t ContentCompositeWord(unsigned type, unsigned profession, uint32_t slots,
                              uint32_t flags = 0);
// The file's bytes.
std::string ContentCompositeWrite(const ContentCompositeData& data);

// A file of item composites only (type 14, no profession), each with its
// model file as its one geometry: composite id -> model file id.
ContentCompositeData ContentCompositeItems(const std::map<unsigned, uint32_t>& models);

// A deterministic file of the given number of rows (at least 2): three
// sets, every profession with a face, a hair style and a body for some of
// the sets, items of every item type with all slot kinds, a few development
// rows. Row 0 is an empty placeholder.
ContentCompositeData ContentCompositeSample(unsigned rows, uint32_t seed);

// Broken forms of a good file's bytes.
enum ContentCompositeBreak
{
    CONTENT_COMPOSITE_EMPTY,    // no bytes at all
    CONTENT_COMPOSITE_LIST_CUT, // ends inside the type lists
    CONTENT_COMPOSITE_ROW_CUT,  // the last row's last file id cut short
};
std::string ContentCompositeBreakBytes(const std::string& good, ContentCompositeBreak kind);
