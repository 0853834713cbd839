// Version upgrades of stored records (preferences, account data): a chain of
// steps, step k turning a version-k record into a version-k+1 record.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// (bytes, data, context, output) -> false when the record cannot be
// upgraded. The output array arrives empty.
typedef bool (*DataUpgradeStep)(unsigned bytes, const void* data, void* context,
                                TArray<uint8_t>* out);

// Runs the steps from `fromVersion` while the version is below `toVersion`
// and steps[version] exists (version < stepCount, not null); a failed step
// stops the chain. The output then holds the last record reached (the
// unchanged record when no step ran). Returns the version reached, which the
// caller compares with its target.
unsigned DataUpgradeChain(unsigned bytes, const void* data, unsigned fromVersion,
                          unsigned toVersion, const DataUpgradeStep* steps, unsigned stepCount,
                          void* context, TArray<uint8_t>* out);
