/*
 * Carries a record's bytes forward one version at a time, each converter reading the bytes the
 * previous one produced.
 */
#include "base/rtl/rtlrecord.h"

unsigned RecordUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                       const RecordConvertProc* converters, unsigned converterCount,
                       TArray<uint8_t>* out)
{
    ASSERT(out);
    out->Assign(static_cast<const uint8_t*>(data), bytes);
    unsigned version = fromVersion;
    while (version < toVersion && version < converterCount && converters[version]) {
        TArray<uint8_t> next;
        if (!converters[version](out->Count(), out->Ptr(), &next))
            break;
        *out = static_cast<TArray<uint8_t>&&>(next);
        // Counted only after a successful conversion, so version matches the bytes in out however
        // the loop ends.
        ++version;
    }
    return version;
}
