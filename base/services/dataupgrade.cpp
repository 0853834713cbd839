// The upgrade chain: two arrays take turns as the step's input and output.
#include "base/services/dataupgrade.h"

namespace {

const unsigned UPGRADE_GROW_STEP = 256;

} // namespace

unsigned DataUpgradeChain(unsigned bytes, const void* data, unsigned fromVersion,
                          unsigned toVersion, const DataUpgradeStep* steps, unsigned stepCount,
                          void* context, TArray<uint8_t>* out)
{
    ASSERT(out);
    ASSERT(!bytes || data);
    ASSERT(!stepCount || steps);
    TArray<uint8_t> spareArray(UPGRADE_GROW_STEP);
    TArray<uint8_t>* spare = out;       // the array the next step writes
    TArray<uint8_t>* current = nullptr; // the array holding the current record, if any
    unsigned version = fromVersion;
    while (version < toVersion && version < stepCount && steps[version]) {
        spare->Truncate(0);
        if (!steps[version](bytes, data, context, spare))
            break;
        ++version;
        current = spare;
        data = spare->Ptr();
        bytes = spare->Count();
        spare = current == out ? &spareArray : out;
    }
    if (current == &spareArray) {
        out->Swap(spareArray);
    } else if (!current) {
        // No step succeeded: the output holds the unchanged record.
        out->Truncate(0);
        out->Append(static_cast<const uint8_t*>(data), bytes);
    }
    return version;
}
