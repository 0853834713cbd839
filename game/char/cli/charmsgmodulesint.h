// Field descriptors of the client-state modules' message definitions.
#pragma once

#include "base/rtl/rtlcore.h"
#include "game/char/cli/charmsgmodules.h"

namespace charmsgmodules {

// An integer of 1, 2 or 4 bytes.
constexpr uint32_t Int(unsigned bytes)
{
    return MSG_FIELD(MSG_FIELD_INT, 0, bytes);
}
// A fixed block of bytes.
constexpr uint32_t Bytes(unsigned bytes)
{
    return MSG_FIELD(MSG_FIELD_BYTES, 0, bytes);
}
// A UTF-16 text shorter than chars characters.
constexpr uint32_t Text(unsigned chars)
{
    return MSG_FIELD(MSG_FIELD_STRING, 1, chars);
}
// The element count of the array that follows: at most max elements of
// 2^shift bytes.
constexpr uint32_t ArrayCount(unsigned max, unsigned shift)
{
    return MSG_FIELD(MSG_FIELD_VAR_COUNT, shift, max);
}
// A repeated group of at most max elements: the fields up to the end of the
// definition, once per element.
constexpr uint32_t Group(unsigned max)
{
    return MSG_FIELD(MSG_FIELD_STRUCT, 0, max);
}
const uint32_t ARRAY_DATA = MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0);
const uint32_t AGENT_ID = MSG_FIELD(MSG_FIELD_DWORD, 1, 0);
const uint32_t PLAYER_ID = MSG_FIELD(MSG_FIELD_DWORD, 5, 0);
const uint32_t POINT = MSG_FIELD(MSG_FIELD_DWORD2, 1, 0); // x, y

} // namespace charmsgmodules
