// Upgrades of versioned records: a table of converters indexed by version,
// each turning a record of version i into one of version i + 1.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// (bytes, data, out converted record) -> false when the record cannot be
// converted.
typedef bool (*RecordConvertProc)(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out);

// Runs the converters of fromVersion, fromVersion + 1, ... until toVersion
// is reached or a converter is missing (null, or past the table) or fails.
// out holds the last record reached (the input when nothing ran); returns
// its version.
unsigned RecordUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                       const RecordConvertProc* converters, unsigned converterCount,
                       TArray<uint8_t>* out);
