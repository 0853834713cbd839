// The score history of the current match: columns of time slices, each slice
// three values. 0x10000159 announces a new history, 0x1000015a {slice count}
// an appended slice.
#pragma once

#include <cstdint>
#include <vector>

// Limits of the server's values: slices and collected values past them are
// dropped (logged). A column mask has 32 bits, so there are at most 32
// columns.
const uint32_t CHAR_SCORE_SLICES_MAX = 4096;
const unsigned CHAR_SCORE_VALUES_MAX = 32 * 3 * 4096;
const unsigned CHAR_SCORE_COLUMNS = 32;
// The UI messages of the history.
const uint32_t CHAR_UI_MSG_SCORE_HISTORY = 0x10000159; // no record
const uint32_t CHAR_UI_MSG_SCORE_SLICE = 0x1000015a;   // {slice count}

// The next column at or above *cursor that holds a slice; the cursor moves
// past it. 0 when none is left (column 0 gives 0 too, with the cursor at 1).
uint32_t CharCliScoreEnumColumns(unsigned* cursor);
// Appends value (0..2) of every slice of the column, in slice order.
void CharCliScoreGetSeries(unsigned column, unsigned valueIndex, std::vector<uint32_t>* out);
uint32_t CharCliScoreGetSliceCount();
