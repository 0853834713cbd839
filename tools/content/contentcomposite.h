// A writer of composite data files (the file the client loads at start to
// know which files make up each face, hair style, body part and composite
// item), for the test realm's content, the tests, the fuzz seeds and the
// benchmarks. Besides good files it writes the broken forms the client must
// refuse.
#pragma once

#include "tools/modeltool/modelpregame.h"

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

// The realm's composite content: the plain figure of the model tool for
// every race, sex and profession. One skeleton (type 1, and the interface's
// alternate skeleton, type 2), a head for the faces of both sexes, hair, and
// the four base body parts (torso type 3, forearms 4, feet 5, legs 6), the
// torso and the legs in their profession's flat colour. Rows carry geometry only (both
// sexes' slots name one file); the parts wear textures of their own. The
// files are the models and textures under the ids the rows name.
struct ContentCompositeFigureContent
{
    ContentCompositeData data;
    std::vector<MwContentFile> files;
};
// The files' ids from here on: above the ids the constant tables' generated
// rows name (0x10000 to 0x7FFFF), so that no font, picture or map file of
// the content shares one.
const uint32_t CONTENT_COMPOSITE_FIGURE_FILES = 0x90000;
const unsigned CONTENT_COMPOSITE_FIGURE_RACES = 3;
const unsigned CONTENT_COMPOSITE_FIGURE_PROFESSIONS = 11;
// Composite ids of the figure's rows.
const uint16_t CONTENT_COMPOSITE_FIGURE_SKELETON = 1;
const uint16_t CONTENT_COMPOSITE_FIGURE_HEAD = 2;
const uint16_t CONTENT_COMPOSITE_FIGURE_HAIR = 3;
const uint16_t CONTENT_COMPOSITE_FIGURE_FEET = 4;
const uint16_t CONTENT_COMPOSITE_FIGURE_ARMS = 5;
// The torso of profession p is 6 + 2p, its legs 7 + 2p.
const uint16_t CONTENT_COMPOSITE_FIGURE_BODY = 6;
// The guild cape (type 9) that every profession wears with a guild's
// design, after the bodies.
const uint16_t CONTENT_COMPOSITE_FIGURE_CAPE =
    uint16_t(CONTENT_COMPOSITE_FIGURE_BODY + 2 * CONTENT_COMPOSITE_FIGURE_PROFESSIONS);
// The flat colour (0xRRGGBB) of a profession's torso.
uint32_t ContentCompositeFigureColor(unsigned profession);
ContentCompositeFigureContent ContentCompositeFigure();

// Broken forms of a good file's bytes.
enum ContentCompositeBreak
{
    CONTENT_COMPOSITE_EMPTY,    // no bytes at all
    CONTENT_COMPOSITE_LIST_CUT, // ends inside the type lists
    CONTENT_COMPOSITE_ROW_CUT,  // the last row's last file id cut short
};
std::string ContentCompositeBreakBytes(const std::string& good, ContentCompositeBreak kind);
