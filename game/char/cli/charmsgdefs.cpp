// The character module's message tables: the definitions of the 86 messages
// the client sends and the 202 it receives, and their registration on the
// game channel.
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclichallengeint.h"
#include "game/char/cli/charcliexploreint.h"
#include "game/char/cli/charcliscoreint.h"
#include "game/char/cli/charclitextint.h"
#include "game/char/cli/charcliattribint.h"
#include "game/char/cli/charcliskillint.h"

#include "base/rtl/rtlcore.h"

namespace {

constexpr uint32_t F(unsigned type, unsigned shift, unsigned count)
{
    return MSG_FIELD(type, shift, count);
}

// agent; sequence; attribute
const uint32_t SEND_0C[] = {0x0c, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; sequence; attribute
const uint32_t SEND_0D[] = {0x0d, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; attribute count; attribute ids; value count; values
const uint32_t SEND_0E[] = {0x0e, F(0, 1, 0), F(11, 2, 16), F(6, 0, 0), F(11, 2, 16), F(6, 0, 0)};
// challenge id
const uint32_t SEND_0F[] = {0x0f, F(4, 0, 4)};
// challenge id
const uint32_t SEND_10[] = {0x10, F(4, 0, 4)};
// no fields
const uint32_t SEND_11[] = {0x11};
// challenge id; flag
const uint32_t SEND_12[] = {0x12, F(4, 0, 4), F(4, 0, 1)};
// agent; AI mode
const uint32_t SEND_13[] = {0x13, F(0, 1, 0), F(4, 0, 4)};
// agent; target agent
const uint32_t SEND_14[] = {0x14, F(0, 1, 0), F(0, 1, 0)};
// agent
const uint32_t SEND_15[] = {0x15, F(0, 1, 0)};
// value
const uint32_t SEND_16[] = {0x16, F(4, 0, 4)};
// agent; skill-bar slot
const uint32_t SEND_17[] = {0x17, F(0, 1, 0), F(4, 0, 4)};
// agent; point (x, y); plane
const uint32_t SEND_18[] = {0x18, F(0, 1, 0), F(2, 1, 0), F(4, 0, 4)};
// point (x, y); plane
const uint32_t SEND_19[] = {0x19, F(2, 1, 0), F(4, 0, 4)};
// agent; skill id; copy; target agent
const uint32_t SEND_1A[] = {0x1a, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(0, 1, 0)};
// agent; skill id; copy
const uint32_t SEND_1B[] = {0x1b, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// hero
const uint32_t SEND_1C[] = {0x1c, F(4, 0, 2)};
// hero
const uint32_t SEND_1D[] = {0x1d, F(4, 0, 2)};
// value
const uint32_t SEND_1E[] = {0x1e, F(4, 0, 1)};
// agent; value
const uint32_t SEND_1F[] = {0x1f, F(0, 1, 0), F(4, 0, 4)};
// agent; skill id
const uint32_t SEND_20[] = {0x20, F(0, 1, 0), F(4, 0, 4)};
// kind; agent
const uint32_t SEND_21[] = {0x21, F(4, 0, 1), F(0, 1, 0)};
// agent; value
const uint32_t SEND_22[] = {0x22, F(0, 1, 0), F(4, 0, 4)};
// agent; item; item
const uint32_t SEND_23[] = {0x23, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; call flag
const uint32_t SEND_24[] = {0x24, F(0, 1, 0), F(4, 0, 1)};
// skill id; copy; target agent; call flag
const uint32_t SEND_25[] = {0x25, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 1)};
// no fields
const uint32_t SEND_26[] = {0x26};
// value
const uint32_t SEND_27[] = {0x27, F(4, 0, 4)};
// value
const uint32_t SEND_28[] = {0x28, F(4, 0, 4)};
// value; knot count; knots
const uint32_t SEND_29[] = {0x29, F(4, 0, 4), F(11, 2, 16), F(6, 0, 0)};
// item; value
const uint32_t SEND_2A[] = {0x2a, F(4, 0, 4), F(4, 0, 1)};
// no fields
const uint32_t SEND_2C[] = {0x2c};
// value
const uint32_t SEND_2D[] = {0x2d, F(4, 0, 4)};
// item
const uint32_t SEND_2E[] = {0x2e, F(4, 0, 4)};
// agent; item
const uint32_t SEND_2F[] = {0x2f, F(0, 1, 0), F(4, 0, 4)};
// slot
const uint32_t SEND_30[] = {0x30, F(4, 0, 1)};
// agent
const uint32_t SEND_31[] = {0x31, F(0, 1, 0)};
// service; selection; item count; item ids
const uint32_t SEND_32[] = {0x32, F(4, 0, 4), F(4, 0, 1), F(11, 2, 4), F(6, 0, 0)};
// value; selection; value
const uint32_t SEND_33[] = {0x33, F(4, 0, 4), F(4, 0, 1), F(4, 0, 4)};
// value; guild name; guild tag
const uint32_t SEND_34[] = {0x34, F(4, 0, 4), F(7, 1, 32), F(7, 1, 6)};
// value; count; values
const uint32_t SEND_35[] = {0x35, F(4, 0, 4), F(11, 2, 4), F(6, 0, 0)};
// value; byte; byte; byte; byte; byte; 16-bit value; byte
const uint32_t SEND_36[] = {0x36,       F(4, 0, 4), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1),
                            F(4, 0, 1), F(4, 0, 1), F(4, 0, 2), F(4, 0, 1)};
// agent; call flag
const uint32_t SEND_37[] = {0x37, F(0, 1, 0), F(4, 0, 1)};
// value; count; values
const uint32_t SEND_38[] = {0x38, F(4, 0, 4), F(11, 2, 4), F(6, 0, 0)};
// value
const uint32_t SEND_39[] = {0x39, F(4, 0, 4)};
// value
const uint32_t SEND_3A[] = {0x3a, F(4, 0, 4)};
// point (x, y); plane; direction (x, y); direction code
const uint32_t SEND_3B[] = {0x3b, F(2, 1, 0), F(4, 0, 4), F(2, 1, 0), F(4, 0, 4)};
// point (x, y); plane
const uint32_t SEND_3C[] = {0x3c, F(2, 1, 0), F(4, 0, 4)};
// agent; call flag
const uint32_t SEND_3D[] = {0x3d, F(0, 1, 0), F(4, 0, 1)};
// target angle (float); rate (float)
const uint32_t SEND_3E[] = {0x3e, F(4, 0, 4), F(4, 0, 4)};
// agent; profession
const uint32_t SEND_3F[] = {0x3f, F(0, 1, 0), F(4, 0, 1)};
// agent
const uint32_t SEND_40[] = {0x40, F(0, 1, 0)};
// value
const uint32_t SEND_41[] = {0x41, F(4, 0, 1)};
// value
const uint32_t SEND_42[] = {0x42, F(4, 0, 4)};
// byte count; bytes
const uint32_t SEND_43[] = {0x43, F(11, 0, 256), F(6, 0, 0)};
// skill id; copy; target agent; call flag
const uint32_t SEND_44[] = {0x44, F(4, 0, 4), F(4, 0, 4), F(0, 1, 0), F(4, 0, 1)};
// position (x, y); plane
const uint32_t SEND_45[] = {0x45, F(2, 1, 0), F(4, 0, 4)};
// point (x, y); plane
const uint32_t SEND_46[] = {0x46, F(2, 1, 0), F(4, 0, 4)};
// agent
const uint32_t SEND_47[] = {0x47, F(0, 1, 0)};
// transaction kind; gold given; given item count; given item ids; gold received; received item
// count; received item ids
const uint32_t SEND_48[] = {0x48,       F(4, 0, 1), F(4, 0, 4),   F(11, 2, 16),
                            F(6, 0, 0), F(4, 0, 4), F(11, 2, 16), F(6, 0, 0)};
// transaction kind
const uint32_t SEND_49[] = {0x49, F(4, 0, 1)};
// transaction kind; flag; gold given; given item count; given item ids; gold received; received
// item count; received item ids
const uint32_t SEND_4A[] = {0x4a,       F(4, 0, 1), F(4, 0, 1),   F(4, 0, 4), F(11, 2, 16),
                            F(6, 0, 0), F(4, 0, 4), F(11, 2, 16), F(6, 0, 0)};
// transaction kind; gold given; given item count; given item ids; quantity count; quantities
// (bytes); gold received; received item count; received item ids; quantity count; quantities
// (bytes)
const uint32_t SEND_4B[] = {0x4b,         F(4, 0, 1),   F(4, 0, 4),   F(11, 2, 16),
                            F(6, 0, 0),   F(11, 0, 16), F(6, 0, 0),   F(4, 0, 4),
                            F(11, 2, 16), F(6, 0, 0),   F(11, 0, 16), F(6, 0, 0)};
// value; name
const uint32_t SEND_4C[] = {0x4c, F(4, 0, 1), F(7, 1, 122)};
// item; bag; slot
const uint32_t SEND_4D[] = {0x4d, F(4, 0, 1), F(4, 0, 2), F(4, 0, 1)};
// agent; item; bag; slot
const uint32_t SEND_4E[] = {0x4e, F(0, 1, 0), F(4, 0, 1), F(4, 0, 2), F(4, 0, 1)};
// agent; call flag
const uint32_t SEND_4F[] = {0x4f, F(0, 1, 0), F(4, 0, 1)};
// agent; value
const uint32_t SEND_50[] = {0x50, F(0, 1, 0), F(4, 0, 4)};
// value
const uint32_t SEND_51[] = {0x51, F(4, 0, 4)};
// value; value; byte; byte; byte; byte; byte
const uint32_t SEND_52[] = {0x52,       F(4, 0, 4), F(4, 0, 4), F(4, 0, 1),
                            F(4, 0, 1), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1)};
// value
const uint32_t SEND_53[] = {0x53, F(4, 0, 4)};
// hero; value
const uint32_t SEND_54[] = {0x54, F(4, 0, 2), F(4, 0, 4)};
// value; value
const uint32_t SEND_55[] = {0x55, F(4, 0, 4), F(4, 0, 4)};
// value
const uint32_t SEND_56[] = {0x56, F(4, 0, 4)};
// no fields
const uint32_t SEND_57[] = {0x57};
// no fields
const uint32_t SEND_58[] = {0x58};
// skill id
const uint32_t SEND_59[] = {0x59, F(4, 0, 4)};
// agent; skill-bar slot; skill id; copy
const uint32_t SEND_5A[] = {0x5a, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; count; skill ids
const uint32_t SEND_5B[] = {0x5b, F(0, 1, 0), F(11, 2, 8), F(6, 0, 0)};
// agent; first skill; first copy; second skill; second copy
const uint32_t SEND_5C[] = {0x5c, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; skill; copy; other slot
const uint32_t SEND_5D[] = {0x5d, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// value; value
const uint32_t SEND_5E[] = {0x5e, F(4, 0, 1), F(4, 0, 1)};
// name
const uint32_t SEND_5F[] = {0x5f, F(7, 1, 32)};
// name; vote kind
const uint32_t SEND_BE[] = {0xbe, F(7, 1, 32), F(4, 0, 1)};
// name; value
const uint32_t SEND_60[] = {0x60, F(7, 1, 32), F(4, 0, 1)};
// agent; agent
const uint32_t SEND_BF[] = {0xbf, F(0, 1, 0), F(0, 1, 0)};

// account name; value 1; value 2; value 3; value 4; value 5; value 6
const uint32_t RECV_30[] = {0x30,       F(7, 1, 32), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4),  F(4, 0, 4), F(4, 0, 4)};
// account name
const uint32_t RECV_31[] = {0x31, F(7, 1, 32)};
// value 1; value 2; value 3; value 4; value 5; value 6
const uint32_t RECV_32[] = {0x32,       F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// text
const uint32_t RECV_33[] = {0x33, F(7, 1, 64)};
// value; agent
const uint32_t RECV_34[] = {0x34, F(4, 0, 2), F(0, 1, 0)};
// agent; attack seconds (float); attack modifier (float)
const uint32_t RECV_35[] = {0x35, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; sequence
const uint32_t RECV_36[] = {0x36, F(0, 1, 0), F(4, 0, 4)};
// agent; points; second value
const uint32_t RECV_37[] = {0x37, F(0, 1, 0), F(4, 0, 1), F(4, 0, 1)};
// agent; points
const uint32_t RECV_38[] = {0x38, F(0, 1, 0), F(4, 0, 1)};
// agent; second value
const uint32_t RECV_39[] = {0x39, F(0, 1, 0), F(4, 0, 1)};
// agent; count (3 n); values: n attributes, then n bases, then n levels
const uint32_t RECV_3A[] = {0x3a, F(0, 1, 0), F(11, 2, 48), F(6, 0, 0)};
// agent; attribute; base; level
const uint32_t RECV_3B[] = {0x3b, F(0, 1, 0), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1)};
// coded text; text; byte; value
const uint32_t RECV_3C[] = {0x3c, F(7, 1, 8), F(7, 1, 128), F(4, 0, 1), F(4, 0, 4)};
// agent
const uint32_t RECV_3D[] = {0x3d, F(0, 1, 0)};
// other agent; agent; skill; value; buff id
const uint32_t RECV_3E[] = {0x3e, F(0, 1, 0), F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4)};
// agent; buff id
const uint32_t RECV_3F[] = {0x3f, F(0, 1, 0), F(4, 0, 4)};
// agent; source agent; skill; value; buff id
const uint32_t RECV_40[] = {0x40, F(0, 1, 0), F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4)};
// agent; skill; value; buff id; duration (float)
const uint32_t RECV_41[] = {0x41, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; value; buff id; duration (float)
const uint32_t RECV_42[] = {0x42, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; buff id
const uint32_t RECV_43[] = {0x43, F(0, 1, 0), F(4, 0, 4)};
// value (float); value (float)
const uint32_t RECV_44[] = {0x44, F(4, 0, 4), F(4, 0, 4)};
// value (float); value (float); agent
const uint32_t RECV_45[] = {0x45, F(4, 0, 4), F(4, 0, 4), F(0, 1, 0)};
// value (float); value (float); point (x, y); plane
const uint32_t RECV_46[] = {0x46, F(4, 0, 4), F(4, 0, 4), F(2, 1, 0), F(4, 0, 2)};
// agent; tint flag
const uint32_t RECV_47[] = {0x47, F(0, 1, 0), F(4, 0, 1)};
// challenge id; position (x, y); plane; map; flags; name; second name; third name; value
const uint32_t RECV_48[] = {0x48,       F(4, 0, 4), F(2, 1, 0), F(4, 0, 2), F(4, 0, 2),
                            F(4, 0, 4), F(7, 1, 8), F(7, 1, 8), F(7, 1, 8), F(4, 0, 2)};
// challenge id
const uint32_t RECV_49[] = {0x49, F(4, 0, 4)};
// count; done bits
const uint32_t RECV_4A[] = {0x4a, F(11, 2, 64), F(6, 0, 0)};
// challenge id; description; second description
const uint32_t RECV_4B[] = {0x4b, F(4, 0, 4), F(7, 1, 128), F(7, 1, 128)};
// challenge id; position (x, y); plane; map
const uint32_t RECV_4C[] = {0x4c, F(4, 0, 4), F(2, 1, 0), F(4, 0, 2), F(4, 0, 2)};
// flags; challenge id; name; second name; third name; map
const uint32_t RECV_4F[] = {0x4f,       F(4, 0, 4), F(4, 0, 4), F(7, 1, 8),
                            F(7, 1, 8), F(7, 1, 8), F(4, 0, 2)};
// value; value; value
const uint32_t RECV_4D[] = {0x4d, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// challenge id; position (x, y); plane; map
const uint32_t RECV_50[] = {0x50, F(4, 0, 4), F(2, 1, 0), F(4, 0, 2), F(4, 0, 2)};
// challenge id
const uint32_t RECV_51[] = {0x51, F(4, 0, 4)};
// challenge id; position (x, y); plane; map
const uint32_t RECV_52[] = {0x52, F(4, 0, 4), F(2, 1, 0), F(4, 0, 2), F(4, 0, 2)};
// challenge id; second description
const uint32_t RECV_53[] = {0x53, F(4, 0, 4), F(7, 1, 128)};
// class index; word 0; word 1; word 2; word 3; word 4; profession (byte); level (byte); coded name
const uint32_t RECV_55[] = {0x55,       F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 1), F(4, 0, 1), F(7, 1, 8)};
// class index; count; composite words
const uint32_t RECV_56[] = {0x56, F(4, 0, 4), F(11, 2, 8), F(6, 0, 0)};
// player id; name
const uint32_t RECV_57[] = {0x57, F(4, 0, 4), F(7, 1, 32)};
// player id; agent; packed appearance; byte; class flags; value; name
const uint32_t RECV_58[] = {0x58,       F(4, 0, 4), F(0, 1, 0), F(4, 0, 4),
                            F(4, 0, 1), F(4, 0, 4), F(4, 0, 4), F(7, 1, 32)};
// player id
const uint32_t RECV_59[] = {0x59, F(4, 0, 4)};
// player id
const uint32_t RECV_5A[] = {0x5a, F(4, 0, 4)};
// agent; agent; value
const uint32_t RECV_5B[] = {0x5b, F(0, 1, 0), F(0, 1, 0), F(4, 0, 4)};
// text fragment (below 122 characters)
const uint32_t RECV_5C[] = {0x5c, F(7, 1, 122)};
// player id; channel
const uint32_t RECV_5D[] = {0x5d, F(4, 0, 2), F(4, 0, 1)};
// agent; channel; coded name
const uint32_t RECV_5E[] = {0x5e, F(0, 1, 0), F(4, 0, 1), F(7, 1, 8)};
// channel; name; tag
const uint32_t RECV_5F[] = {0x5f, F(4, 0, 1), F(7, 1, 32), F(7, 1, 6)};
// player id; channel
const uint32_t RECV_60[] = {0x60, F(4, 0, 2), F(4, 0, 1)};
// agent; AI mode
const uint32_t RECV_61[] = {0x61, F(0, 1, 0), F(4, 0, 4)};
// agent; target agent
const uint32_t RECV_62[] = {0x62, F(0, 1, 0), F(0, 1, 0)};
// agent; slot; flag
const uint32_t RECV_63[] = {0x63, F(0, 1, 0), F(4, 0, 1), F(4, 0, 1)};
// agent; bit mask
const uint32_t RECV_64[] = {0x64, F(0, 1, 0), F(4, 0, 1)};
// agent; point (x, y); plane
const uint32_t RECV_65[] = {0x65, F(0, 1, 0), F(2, 1, 0), F(4, 0, 2)};
// point (x, y); plane
const uint32_t RECV_66[] = {0x66, F(2, 1, 0), F(4, 0, 2)};
// agent; skill; copy
const uint32_t RECV_67[] = {0x67, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent
const uint32_t RECV_68[] = {0x68, F(0, 1, 0)};
// file id
const uint32_t RECV_69[] = {0x69, F(4, 0, 4)};
// value; value
const uint32_t RECV_6A[] = {0x6a, F(4, 0, 1), F(4, 0, 4)};
// value; value; value
const uint32_t RECV_6B[] = {0x6b, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; item; item
const uint32_t RECV_6C[] = {0x6c, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; item (slot 0); item (slot 1); item (slot 2); item (slot 3); item (slot 4); item (slot 5);
// item (slot 6); item (slot 7); item (slot 8)
const uint32_t RECV_6D[] = {0x6d,       F(0, 1, 0), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent; slot (0..8); item
const uint32_t RECV_6E[] = {0x6e, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// value
const uint32_t RECV_CB[] = {0xcb, F(4, 0, 1)};
// value
const uint32_t RECV_6F[] = {0x6f, F(4, 0, 1)};
// agent
const uint32_t RECV_70[] = {0x70, F(0, 1, 0)};
// hero; agent; inventory id; AI mode
const uint32_t RECV_71[] = {0x71, F(4, 0, 2), F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// hero; byte; byte; byte; value; value; byte; byte
const uint32_t RECV_72[] = {0x72,       F(4, 0, 2), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 1), F(4, 0, 1)};
// hero; byte; byte; byte; value; value; byte; byte; value; value; value; value; value; value;
// value; value; value; value; value; name
const uint32_t RECV_73[] = {0x73,       F(4, 0, 2), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 1), F(4, 0, 1), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(7, 1, 32)};
// agent
const uint32_t RECV_74[] = {0x74, F(0, 1, 0)};
// hero
const uint32_t RECV_75[] = {0x75, F(4, 0, 2)};
// hero
const uint32_t RECV_76[] = {0x76, F(4, 0, 2)};
// value; group count; group: 16-bit value; group: byte; group: value; group: value; group: byte
const uint32_t RECV_77[] = {0x77,       F(4, 0, 1), F(12, 0, 32), F(4, 0, 2),
                            F(4, 0, 1), F(4, 0, 4), F(4, 0, 4),   F(4, 0, 1)};
// hero; value
const uint32_t RECV_78[] = {0x78, F(4, 0, 2), F(4, 0, 4)};
// hint id; coded text; seconds; value; value
const uint32_t RECV_79[] = {0x79, F(4, 0, 4), F(7, 1, 8), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// value
const uint32_t RECV_7A[] = {0x7a, F(4, 0, 4)};
// value
const uint32_t RECV_7B[] = {0x7b, F(4, 0, 4)};
// byte; text; value; value
const uint32_t RECV_7D[] = {0x7d, F(4, 0, 1), F(7, 1, 128), F(4, 0, 4), F(4, 0, 4)};
// text fragment (below 122 characters)
const uint32_t RECV_7F[] = {0x7f, F(7, 1, 122)};
// agent
const uint32_t RECV_80[] = {0x80, F(0, 1, 0)};
// agent; skill
const uint32_t RECV_81[] = {0x81, F(0, 1, 0), F(4, 0, 2)};
// agent; kind; value
const uint32_t RECV_82[] = {0x82, F(0, 1, 0), F(4, 0, 1), F(4, 0, 4)};
// value
const uint32_t RECV_7C[] = {0x7c, F(4, 0, 4)};
// count; values
const uint32_t RECV_83[] = {0x83, F(11, 2, 16), F(6, 0, 0)};
// byte
const uint32_t RECV_84[] = {0x84, F(4, 0, 1)};
// byte
const uint32_t RECV_85[] = {0x85, F(4, 0, 1)};
// byte; value; value; value; value; value; value; value; 16-bit value; 16-bit value; 16-bit value;
// 16-bit value; 16-bit value; byte; byte; byte; byte; byte
const uint32_t RECV_86[] = {0x86,       F(4, 0, 1), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 2),
                            F(4, 0, 2), F(4, 0, 2), F(4, 0, 2), F(4, 0, 2), F(4, 0, 1),
                            F(4, 0, 1), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1)};
// byte
const uint32_t RECV_87[] = {0x87, F(4, 0, 1)};
// byte; three words; two words
const uint32_t RECV_88[] = {0x88, F(4, 0, 1), F(3, 0, 0), F(2, 1, 0)};
// count; data
const uint32_t RECV_89[] = {0x89, F(11, 2, 64), F(6, 0, 0)};
// byte count; width; height
const uint32_t RECV_8A[] = {0x8a, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// x; y
const uint32_t RECV_8B[] = {0x8b, F(4, 0, 4), F(4, 0, 4)};
// marker id; point (x, y); plane; byte; value; value; coded name
const uint32_t RECV_8C[] = {0x8c,       F(4, 0, 4), F(2, 1, 0), F(4, 0, 2),
                            F(4, 0, 1), F(4, 0, 4), F(4, 0, 4), F(7, 1, 8)};
// marker id
const uint32_t RECV_8D[] = {0x8d, F(4, 0, 4)};
// marker id; byte
const uint32_t RECV_8E[] = {0x8e, F(4, 0, 4), F(4, 0, 1)};
// marker id; value
const uint32_t RECV_8F[] = {0x8f, F(4, 0, 4), F(4, 0, 4)};
// player id; value; knot count; knots
const uint32_t RECV_90[] = {0x90, F(4, 0, 2), F(4, 0, 4), F(11, 2, 16), F(6, 0, 0)};
// value; value
const uint32_t RECV_91[] = {0x91, F(4, 0, 4), F(4, 0, 4)};
// agent; value
const uint32_t RECV_92[] = {0x92, F(0, 1, 0), F(4, 0, 4)};
// count; bytes of set 0; count; bytes of set 1; count; bytes of set 2; count; bytes of set 3;
// count; bytes of set 4
const uint32_t RECV_93[] = {0x93,       F(11, 2, 32), F(6, 0, 0), F(11, 2, 32),
                            F(6, 0, 0), F(11, 2, 32), F(6, 0, 0), F(11, 2, 32),
                            F(6, 0, 0), F(11, 2, 32), F(6, 0, 0)};
// flags; map
const uint32_t RECV_94[] = {0x94, F(4, 0, 2), F(4, 0, 4)};
// flags; flags; value; value; value
const uint32_t RECV_95[] = {0x95, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// byte; text
const uint32_t RECV_96[] = {0x96, F(4, 0, 1), F(7, 1, 128)};
// byte; value; value; value
const uint32_t RECV_97[] = {0x97, F(4, 0, 1), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// index; byte
const uint32_t RECV_98[] = {0x98, F(4, 0, 2), F(4, 0, 1)};
// agent; value
const uint32_t RECV_99[] = {0x99, F(0, 1, 0), F(4, 0, 4)};
// agent; name
const uint32_t RECV_9A[] = {0x9a, F(0, 1, 0), F(7, 1, 32)};
// agent; value
const uint32_t RECV_9B[] = {0x9b, F(0, 1, 0), F(4, 0, 4)};
// agent; rate (float); rate (float)
const uint32_t RECV_9C[] = {0x9c, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// agent; text; byte; second text
const uint32_t RECV_9D[] = {0x9d, F(0, 1, 0), F(7, 1, 32), F(4, 0, 1), F(7, 1, 122)};
// event type; agent; value
const uint32_t RECV_9E[] = {0x9e, F(4, 0, 4), F(0, 1, 0), F(4, 0, 4)};
// event type; agent; source agent; value
const uint32_t RECV_9F[] = {0x9f, F(4, 0, 4), F(0, 1, 0), F(0, 1, 0), F(4, 0, 4)};
// point (x, y); 16-bit value; agent; 16-bit value; byte; byte
const uint32_t RECV_A0[] = {0xa0,       F(2, 1, 0), F(4, 0, 2), F(0, 1, 0),
                            F(4, 0, 2), F(4, 0, 1), F(4, 0, 1)};
// event type; agent; value (float)
const uint32_t RECV_A1[] = {0xa1, F(4, 0, 4), F(0, 1, 0), F(4, 0, 4)};
// event type; agent; source agent; value (float)
const uint32_t RECV_A2[] = {0xa2, F(4, 0, 4), F(0, 1, 0), F(0, 1, 0), F(4, 0, 4)};
// agent; point (x, y); 16-bit value; value; value; value; byte
const uint32_t RECV_A3[] = {0xa3,       F(0, 1, 0), F(2, 1, 0), F(4, 0, 2),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 1)};
// agent; text
const uint32_t RECV_A4[] = {0xa4, F(0, 1, 0), F(7, 1, 122)};
// agent; primary profession; secondary profession
const uint32_t RECV_A5[] = {0xa5, F(0, 1, 0), F(4, 0, 1), F(4, 0, 1)};
// agent; value; value
const uint32_t RECV_A6[] = {0xa6, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// point (x, y); plane; sound file id
const uint32_t RECV_A7[] = {0xa7, F(2, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; sound file id
const uint32_t RECV_A8[] = {0xa8, F(0, 1, 0), F(4, 0, 4)};
// agent; value; value
const uint32_t RECV_A9[] = {0xa9, F(0, 1, 0), F(4, 0, 4), F(4, 0, 4)};
// no fields
const uint32_t RECV_AA[] = {0xaa};
// agent; flag
const uint32_t RECV_AB[] = {0xab, F(0, 1, 0), F(4, 0, 1)};
// marker id; byte (not used)
const uint32_t RECV_AC[] = {0xac, F(4, 0, 4), F(4, 0, 1)};
// agent; monster class index
const uint32_t RECV_AD[] = {0xad, F(0, 1, 0), F(4, 0, 4)};
// name
const uint32_t RECV_AE[] = {0xae, F(7, 1, 32)};
// player id; byte
const uint32_t RECV_AF[] = {0xaf, F(4, 0, 2), F(4, 0, 1)};
// pet agent; owner agent; name; value; value; AI mode
const uint32_t RECV_B1[] = {0xb1,       F(0, 1, 0), F(0, 1, 0), F(7, 1, 32),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// agent
const uint32_t RECV_B2[] = {0xb2, F(0, 1, 0)};
// agent; name
const uint32_t RECV_B3[] = {0xb3, F(0, 1, 0), F(7, 1, 32)};
// player id; linked player id
const uint32_t RECV_B0[] = {0xb0, F(4, 0, 2), F(4, 0, 2)};
// count; bytes
const uint32_t RECV_B4[] = {0xb4, F(11, 0, 256), F(6, 0, 0)};
// agent; secondary profession bits
const uint32_t RECV_B5[] = {0xb5, F(0, 1, 0), F(4, 0, 4)};
// agent; primary profession; secondary profession; flag
const uint32_t RECV_B6[] = {0xb6, F(0, 1, 0), F(4, 0, 1), F(4, 0, 1), F(4, 0, 1)};
// no fields
const uint32_t RECV_B7[] = {0xb7};
// text; value
const uint32_t RECV_B8[] = {0xb8, F(7, 1, 128), F(4, 0, 4)};
// no fields
const uint32_t RECV_B9[] = {0xb9};
// key; value; text
const uint32_t RECV_BA[] = {0xba, F(4, 0, 4), F(4, 0, 4), F(7, 1, 128)};
// key
const uint32_t RECV_BB[] = {0xbb, F(4, 0, 4)};
// key; text
const uint32_t RECV_BC[] = {0xbc, F(4, 0, 4), F(7, 1, 128)};
// agent
const uint32_t RECV_BD[] = {0xbd, F(0, 1, 0)};
// count; values
const uint32_t RECV_BE[] = {0xbe, F(11, 2, 64), F(6, 0, 0)};
// value; value; value; text; second text
const uint32_t RECV_BF[] = {0xbf, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(7, 1, 128), F(7, 1, 128)};
// slice count; column mask
const uint32_t RECV_C0[] = {0xc0, F(4, 0, 4), F(4, 0, 4)};
// slice index; column mask
const uint32_t RECV_C1[] = {0xc1, F(4, 0, 4), F(4, 0, 4)};
// byte; value
const uint32_t RECV_C2[] = {0xc2, F(4, 0, 1), F(4, 0, 4)};
// agent
const uint32_t RECV_C3[] = {0xc3, F(0, 1, 0)};
// byte; text
const uint32_t RECV_C4[] = {0xc4, F(4, 0, 1), F(7, 1, 122)};
// byte; value
const uint32_t RECV_C5[] = {0xc5, F(4, 0, 1), F(4, 0, 4)};
// byte; value; value
const uint32_t RECV_C7[] = {0xc7, F(4, 0, 1), F(4, 0, 4), F(4, 0, 4)};
// byte; byte
const uint32_t RECV_C8[] = {0xc8, F(4, 0, 1), F(4, 0, 1)};
// byte; value; count; values
const uint32_t RECV_C6[] = {0xc6, F(4, 0, 1), F(4, 0, 4), F(11, 2, 16), F(6, 0, 0)};
// byte; value
const uint32_t RECV_C9[] = {0xc9, F(4, 0, 1), F(4, 0, 4)};
// kind
const uint32_t RECV_CA[] = {0xca, F(4, 0, 1)};
// kind; value; byte; byte
const uint32_t RECV_CC[] = {0xcc, F(4, 0, 1), F(4, 0, 4), F(4, 0, 1), F(4, 0, 1)};
// value; value
const uint32_t RECV_CD[] = {0xcd, F(4, 0, 4), F(4, 0, 4)};
// agent; amount
const uint32_t RECV_CE[] = {0xce, F(0, 1, 0), F(4, 0, 4)};
// agent
const uint32_t RECV_CF[] = {0xcf, F(0, 1, 0)};
// agent; skill; copy; value
const uint32_t RECV_D0[] = {0xd0, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4)};
// agent; skill; copy
const uint32_t RECV_D1[] = {0xd1, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// count; bit set bytes
const uint32_t RECV_D2[] = {0xd2, F(11, 2, 128), F(6, 0, 0)};
// no fields
const uint32_t RECV_D3[] = {0xd3};
// count; values
const uint32_t RECV_D7[] = {0xd7, F(11, 2, 4), F(6, 0, 0)};
// no fields
const uint32_t RECV_D4[] = {0xd4};
// target skill; source skill; source copy
const uint32_t RECV_D5[] = {0xd5, F(4, 0, 2), F(4, 0, 2), F(4, 0, 4)};
// count; values
const uint32_t RECV_D6[] = {0xd6, F(11, 2, 8), F(6, 0, 0)};
// agent; slot; skill; copy
const uint32_t RECV_D8[] = {0xd8, F(0, 1, 0), F(4, 0, 1), F(4, 0, 2), F(4, 0, 4)};
// agent; count; skills; count; copies; flag
const uint32_t RECV_D9[] = {0xd9,        F(0, 1, 0), F(11, 2, 8), F(6, 0, 0),
                            F(11, 2, 8), F(6, 0, 0), F(4, 0, 1)};
// count; bit set bytes
const uint32_t RECV_DA[] = {0xda, F(11, 2, 128), F(6, 0, 0)};
// skill; copies
const uint32_t RECV_DB[] = {0xdb, F(4, 0, 2), F(4, 0, 4)};
// skill; copies
const uint32_t RECV_DC[] = {0xdc, F(4, 0, 2), F(4, 0, 4)};
// skill
const uint32_t RECV_DD[] = {0xdd, F(4, 0, 2)};
// agent; value
const uint32_t RECV_DE[] = {0xde, F(0, 1, 0), F(4, 0, 4)};
// list selector; count; values
const uint32_t RECV_DF[] = {0xdf, F(4, 0, 1), F(11, 2, 16), F(6, 0, 0)};
// byte
const uint32_t RECV_E0[] = {0xe0, F(4, 0, 1)};
// agent; skill; copy
const uint32_t RECV_E1[] = {0xe1, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; skill; copy
const uint32_t RECV_E2[] = {0xe2, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; skill; copy
const uint32_t RECV_E3[] = {0xe3, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; skill; copy; seconds
const uint32_t RECV_E4[] = {0xe4, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4)};
// agent; skill; copy
const uint32_t RECV_E5[] = {0xe5, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; skill; copy
const uint32_t RECV_E6[] = {0xe6, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4)};
// agent; skill; copy; value; seconds (float)
const uint32_t RECV_E7[] = {0xe7, F(0, 1, 0), F(4, 0, 2), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// stat 0; stat 1; stat 2; stat 3; stat 4; stat 5; stat 6; stat 7; stat 8; stat 9; stat 10; stat 11;
// stat 12; stat 13; stat 14
const uint32_t RECV_E8[] = {0xe8,       F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4)};
// value
const uint32_t RECV_E9[] = {0xe9, F(4, 0, 4)};
// value
const uint32_t RECV_EA[] = {0xea, F(4, 0, 4)};
// value
const uint32_t RECV_EB[] = {0xeb, F(4, 0, 4)};
// value
const uint32_t RECV_EC[] = {0xec, F(4, 0, 4)};
// stat; delta
const uint32_t RECV_ED[] = {0xed, F(4, 0, 4), F(4, 0, 4)};
// bits; mask
const uint32_t RECV_EE[] = {0xee, F(4, 0, 4), F(4, 0, 4)};
// agent; flags
const uint32_t RECV_EF[] = {0xef, F(0, 1, 0), F(4, 0, 4)};
// agent; flags
const uint32_t RECV_F0[] = {0xf0, F(0, 1, 0), F(4, 0, 4)};
// team token
const uint32_t RECV_F1[] = {0xf1, F(4, 0, 4)};
// index; value; value; coded name
const uint32_t RECV_F2[] = {0xf2, F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(7, 1, 8)};
// player id; title
const uint32_t RECV_F3[] = {0xf3, F(4, 0, 2), F(4, 0, 4)};
// index; value
const uint32_t RECV_F4[] = {0xf4, F(4, 0, 4), F(4, 0, 4)};
// index; value 0; value 1; value 2; value 3; value 4; value 5; value 6; value 7; coded name; coded
// rank name
const uint32_t RECV_F5[] = {0xf5,       F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4),
                            F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(4, 0, 4), F(7, 1, 8), F(7, 1, 8)};
// value; value
const uint32_t RECV_F6[] = {0xf6, F(4, 0, 4), F(4, 0, 4)};
// agent
const uint32_t RECV_F7[] = {0xf7, F(0, 1, 0)};
// count; values
const uint32_t RECV_F8[] = {0xf8, F(11, 2, 16), F(6, 0, 0)};
// count; bytes
const uint32_t RECV_F9[] = {0xf9, F(11, 2, 32), F(6, 0, 0)};
// bit; value; value
const uint32_t RECV_FA[] = {0xfa, F(4, 0, 2), F(4, 0, 4), F(4, 0, 4)};
// value; value
const uint32_t RECV_FB[] = {0xfb, F(4, 0, 4), F(4, 0, 4)};
// name; byte
const uint32_t RECV_FC[] = {0xfc, F(7, 1, 32), F(4, 0, 1)};

} // namespace

const MsgSendRow CHAR_SEND_ROWS[CHAR_SEND_ROW_COUNT] = {
    {SEND_0C, arrsize(SEND_0C)}, {SEND_0D, arrsize(SEND_0D)}, {SEND_0E, arrsize(SEND_0E)},
    {SEND_0F, arrsize(SEND_0F)}, {SEND_10, arrsize(SEND_10)}, {SEND_11, arrsize(SEND_11)},
    {SEND_12, arrsize(SEND_12)}, {SEND_13, arrsize(SEND_13)}, {SEND_14, arrsize(SEND_14)},
    {SEND_15, arrsize(SEND_15)}, {SEND_16, arrsize(SEND_16)}, {SEND_17, arrsize(SEND_17)},
    {SEND_18, arrsize(SEND_18)}, {SEND_19, arrsize(SEND_19)}, {SEND_1A, arrsize(SEND_1A)},
    {SEND_1B, arrsize(SEND_1B)}, {SEND_1C, arrsize(SEND_1C)}, {SEND_1D, arrsize(SEND_1D)},
    {SEND_1E, arrsize(SEND_1E)}, {SEND_1F, arrsize(SEND_1F)}, {SEND_20, arrsize(SEND_20)},
    {SEND_21, arrsize(SEND_21)}, {SEND_22, arrsize(SEND_22)}, {SEND_23, arrsize(SEND_23)},
    {SEND_24, arrsize(SEND_24)}, {SEND_25, arrsize(SEND_25)}, {SEND_26, arrsize(SEND_26)},
    {SEND_27, arrsize(SEND_27)}, {SEND_28, arrsize(SEND_28)}, {SEND_29, arrsize(SEND_29)},
    {SEND_2A, arrsize(SEND_2A)}, {SEND_2C, arrsize(SEND_2C)}, {SEND_2D, arrsize(SEND_2D)},
    {SEND_2E, arrsize(SEND_2E)}, {SEND_2F, arrsize(SEND_2F)}, {SEND_30, arrsize(SEND_30)},
    {SEND_31, arrsize(SEND_31)}, {SEND_32, arrsize(SEND_32)}, {SEND_33, arrsize(SEND_33)},
    {SEND_34, arrsize(SEND_34)}, {SEND_35, arrsize(SEND_35)}, {SEND_36, arrsize(SEND_36)},
    {SEND_37, arrsize(SEND_37)}, {SEND_38, arrsize(SEND_38)}, {SEND_39, arrsize(SEND_39)},
    {SEND_3A, arrsize(SEND_3A)}, {SEND_3B, arrsize(SEND_3B)}, {SEND_3C, arrsize(SEND_3C)},
    {SEND_3D, arrsize(SEND_3D)}, {SEND_3E, arrsize(SEND_3E)}, {SEND_3F, arrsize(SEND_3F)},
    {SEND_40, arrsize(SEND_40)}, {SEND_41, arrsize(SEND_41)}, {SEND_42, arrsize(SEND_42)},
    {SEND_43, arrsize(SEND_43)}, {SEND_44, arrsize(SEND_44)}, {SEND_45, arrsize(SEND_45)},
    {SEND_46, arrsize(SEND_46)}, {SEND_47, arrsize(SEND_47)}, {SEND_48, arrsize(SEND_48)},
    {SEND_49, arrsize(SEND_49)}, {SEND_4A, arrsize(SEND_4A)}, {SEND_4B, arrsize(SEND_4B)},
    {SEND_4C, arrsize(SEND_4C)}, {SEND_4D, arrsize(SEND_4D)}, {SEND_4E, arrsize(SEND_4E)},
    {SEND_4F, arrsize(SEND_4F)}, {SEND_50, arrsize(SEND_50)}, {SEND_51, arrsize(SEND_51)},
    {SEND_52, arrsize(SEND_52)}, {SEND_53, arrsize(SEND_53)}, {SEND_54, arrsize(SEND_54)},
    {SEND_55, arrsize(SEND_55)}, {SEND_56, arrsize(SEND_56)}, {SEND_57, arrsize(SEND_57)},
    {SEND_58, arrsize(SEND_58)}, {SEND_59, arrsize(SEND_59)}, {SEND_5A, arrsize(SEND_5A)},
    {SEND_5B, arrsize(SEND_5B)}, {SEND_5C, arrsize(SEND_5C)}, {SEND_5D, arrsize(SEND_5D)},
    {SEND_5E, arrsize(SEND_5E)}, {SEND_5F, arrsize(SEND_5F)}, {SEND_60, arrsize(SEND_60)},
    {SEND_BE, arrsize(SEND_BE)}, {SEND_BF, arrsize(SEND_BF)},
};

const MsgRecvRow CHAR_RECV_ROWS[CHAR_RECV_ROW_COUNT] = {
    {RECV_30, arrsize(RECV_30), CharCliOnAccountCreate},
    {RECV_31, arrsize(RECV_31), CharCliOnAccountName},
    {RECV_32, arrsize(RECV_32), CharCliOnAccountValues},
    {RECV_33, arrsize(RECV_33), CharCliOnBroadcast},
    {RECV_34, arrsize(RECV_34), CharCliOnPartyMark},
    {RECV_35, arrsize(RECV_35), CharCliOnAttackSpeed},
    {RECV_36, arrsize(RECV_36), CharCliOnAttribAck},
    {RECV_37, arrsize(RECV_37), CharCliOnAttribCreate},
    {RECV_38, arrsize(RECV_38), CharCliOnAttribPoints},
    {RECV_39, arrsize(RECV_39), CharCliOnAttribLevel},
    {RECV_3A, arrsize(RECV_3A), CharCliOnAttribReplace},
    {RECV_3B, arrsize(RECV_3B), CharCliOnAttribSet},
    {RECV_3C, arrsize(RECV_3C), CharCliOnBroadcast},
    {RECV_3D, arrsize(RECV_3D), CharCliOnAgentGone},
    {RECV_3E, arrsize(RECV_3E), CharCliOnBuffSourceAdd},
    {RECV_3F, arrsize(RECV_3F), CharCliOnBuffSourceRemove},
    {RECV_40, arrsize(RECV_40), CharCliOnBuffTargetAdd},
    {RECV_41, arrsize(RECV_41), CharCliOnBuffTargetAdd},
    {RECV_42, arrsize(RECV_42), CharCliOnBuffTargetExtend},
    {RECV_43, arrsize(RECV_43), CharCliOnBuffTargetRemove},
    {RECV_44, arrsize(RECV_44), CharCliOnBroadcast},
    {RECV_45, arrsize(RECV_45), CharCliOnBroadcast},
    {RECV_46, arrsize(RECV_46), CharCliOnBroadcast},
    {RECV_47, arrsize(RECV_47), CharCliOnTint},
    {RECV_48, arrsize(RECV_48), CharCliOnChallengeAdd},
    {RECV_49, arrsize(RECV_49), CharCliOnChallengeDone},
    {RECV_4A, arrsize(RECV_4A), CharCliOnChallengeDoneBits},
    {RECV_4B, arrsize(RECV_4B), CharCliOnChallengeDesc},
    {RECV_4C, arrsize(RECV_4C), CharCliOnChallengeLocation},
    {RECV_4D, arrsize(RECV_4D), CharCliOnCompletion},
    {RECV_4F, arrsize(RECV_4F), CharCliOnChallengeAdd},
    {RECV_50, arrsize(RECV_50), CharCliOnChallengeLocation},
    {RECV_51, arrsize(RECV_51), CharCliOnChallengeRemove},
    {RECV_52, arrsize(RECV_52), CharCliOnChallengeLocation},
    {RECV_53, arrsize(RECV_53), CharCliOnChallengeDesc},
    {RECV_55, arrsize(RECV_55), CharCliOnMonsterClass},
    {RECV_56, arrsize(RECV_56), CharCliOnMonsterComposite},
    {RECV_57, arrsize(RECV_57), CharCliOnPlayerName},
    {RECV_58, arrsize(RECV_58), CharCliOnPlayerRecord},
    {RECV_59, arrsize(RECV_59), CharCliOnPlayerGone},
    {RECV_5A, arrsize(RECV_5A), CharCliOnLocalPlayer},
    {RECV_5B, arrsize(RECV_5B), CharCliOnStatusDot},
    {RECV_5C, arrsize(RECV_5C), CharCliOnChatFragment},
    {RECV_5D, arrsize(RECV_5D), CharCliOnChat},
    {RECV_5E, arrsize(RECV_5E), CharCliOnChat},
    {RECV_5F, arrsize(RECV_5F), CharCliOnChat},
    {RECV_60, arrsize(RECV_60), CharCliOnChat},
    {RECV_61, arrsize(RECV_61), CharCliOnAiMode},
    {RECV_62, arrsize(RECV_62), CharCliOnAiTarget},
    {RECV_63, arrsize(RECV_63), CharCliOnSkillBarDisable},
    {RECV_64, arrsize(RECV_64), CharCliOnSkillBarDisableMask},
    {RECV_65, arrsize(RECV_65), CharCliOnHeroFlagPoint},
    {RECV_66, arrsize(RECV_66), CharCliOnMapPoint},
    {RECV_67, arrsize(RECV_67), CharCliOnSkillBarActive},
    {RECV_68, arrsize(RECV_68), CharCliOnSkillBarInactive},
    {RECV_69, arrsize(RECV_69), CharCliOnFileRequest},
    {RECV_6A, arrsize(RECV_6A), CharCliOnBroadcast},
    {RECV_6B, arrsize(RECV_6B), CharCliOnCompletion},
    {RECV_6C, arrsize(RECV_6C), CharCliOnEquip},
    {RECV_6D, arrsize(RECV_6D), CharCliOnEquip},
    {RECV_6E, arrsize(RECV_6E), CharCliOnEquip},
    {RECV_6F, arrsize(RECV_6F), CharCliOnStoredValue},
    {RECV_70, arrsize(RECV_70), CharCliOnAgentWatch},
    {RECV_71, arrsize(RECV_71), CharCliOnHeroActivate},
    {RECV_72, arrsize(RECV_72), CharCliOnHeroDataAdd},
    {RECV_73, arrsize(RECV_73), CharCliOnHeroDataAdd},
    {RECV_74, arrsize(RECV_74), CharCliOnHeroDeactivate},
    {RECV_75, arrsize(RECV_75), CharCliOnHeroEnable},
    {RECV_76, arrsize(RECV_76), CharCliOnHeroEnable},
    {RECV_77, arrsize(RECV_77), CharCliOnHeroOffer},
    {RECV_78, arrsize(RECV_78), CharCliOnHeroValue},
    {RECV_79, arrsize(RECV_79), CharCliOnHint},
    {RECV_7A, arrsize(RECV_7A), CharCliOnBroadcast},
    {RECV_7B, arrsize(RECV_7B), CharCliOnStoredValue},
    {RECV_7C, arrsize(RECV_7C), CharCliOnStoredValue},
    {RECV_7D, arrsize(RECV_7D), CharCliOnBroadcast},
    {RECV_7F, arrsize(RECV_7F), CharCliOnDialogFragment},
    {RECV_80, arrsize(RECV_80), CharCliOnDialogText},
    {RECV_81, arrsize(RECV_81), CharCliOnSkillPlaceOffer},
    {RECV_82, arrsize(RECV_82), CharCliOnAgentOffer},
    {RECV_83, arrsize(RECV_83), CharCliOnAccumulate},
    {RECV_84, arrsize(RECV_84), CharCliOnAccumulated},
    {RECV_85, arrsize(RECV_85), CharCliOnAccumulated},
    {RECV_86, arrsize(RECV_86), CharCliOnMannequin},
    {RECV_87, arrsize(RECV_87), CharCliOnMannequinClear},
    {RECV_88, arrsize(RECV_88), CharCliOnMannequin},
    {RECV_89, arrsize(RECV_89), CharCliOnMapData},
    {RECV_8A, arrsize(RECV_8A), CharCliOnMapHeader},
    {RECV_8B, arrsize(RECV_8B), CharCliOnMapExplore},
    {RECV_8C, arrsize(RECV_8C), CharCliOnMarker},
    {RECV_8D, arrsize(RECV_8D), CharCliOnMarker},
    {RECV_8E, arrsize(RECV_8E), CharCliOnMarker},
    {RECV_8F, arrsize(RECV_8F), CharCliOnMarker},
    {RECV_90, arrsize(RECV_90), CharCliOnMinimapDraw},
    {RECV_91, arrsize(RECV_91), CharCliOnMinimapPoint},
    {RECV_92, arrsize(RECV_92), CharCliOnAgentLink},
    {RECV_93, arrsize(RECV_93), CharCliOnProgressSets},
    {RECV_94, arrsize(RECV_94), CharCliOnProgressBit},
    {RECV_95, arrsize(RECV_95), CharCliOnCompletion},
    {RECV_96, arrsize(RECV_96), CharCliOnRewards},
    {RECV_97, arrsize(RECV_97), CharCliOnRewardRow},
    {RECV_98, arrsize(RECV_98), CharCliOnProgressBit},
    {RECV_99, arrsize(RECV_99), CharCliOnCompositeOverride},
    {RECV_9A, arrsize(RECV_9A), CharCliOnAgentName},
    {RECV_9B, arrsize(RECV_9B), CharCliOnMorale},
    {RECV_9C, arrsize(RECV_9C), CharCliOnMeterCap},
    {RECV_9D, arrsize(RECV_9D), CharCliOnNpcLine},
    {RECV_9E, arrsize(RECV_9E), CharCliOnEvent},
    {RECV_9F, arrsize(RECV_9F), CharCliOnEvent},
    {RECV_A0, arrsize(RECV_A0), CharCliOnEffectAt},
    {RECV_A1, arrsize(RECV_A1), CharCliOnFloatEvent},
    {RECV_A2, arrsize(RECV_A2), CharCliOnFloatEvent},
    {RECV_A3, arrsize(RECV_A3), CharCliOnProjectile},
    {RECV_A4, arrsize(RECV_A4), CharCliOnSpeech},
    {RECV_A5, arrsize(RECV_A5), CharCliOnProfessions},
    {RECV_A6, arrsize(RECV_A6), CharCliOnProjectileHit},
    {RECV_A7, arrsize(RECV_A7), CharCliOnSoundAt},
    {RECV_A8, arrsize(RECV_A8), CharCliOnVoice},
    {RECV_A9, arrsize(RECV_A9), CharCliOnDisplayAdd},
    {RECV_AA, arrsize(RECV_AA), CharCliOnTextClear},
    {RECV_AB, arrsize(RECV_AB), CharCliOnObserveAgent},
    {RECV_AC, arrsize(RECV_AC), CharCliOnObserveMarker},
    {RECV_AD, arrsize(RECV_AD), CharCliOnClassOverride},
    {RECV_AE, arrsize(RECV_AE), CharCliOnControlledName},
    {RECV_AF, arrsize(RECV_AF), CharCliOnPlayerLinkSet},
    {RECV_B0, arrsize(RECV_B0), CharCliOnPlayerLink},
    {RECV_B1, arrsize(RECV_B1), CharCliOnPetAdd},
    {RECV_B2, arrsize(RECV_B2), CharCliOnPetRemove},
    {RECV_B3, arrsize(RECV_B3), CharCliOnPetRename},
    {RECV_B4, arrsize(RECV_B4), CharCliOnPrefBlock},
    {RECV_B5, arrsize(RECV_B5), CharCliOnProfessionBits},
    {RECV_B6, arrsize(RECV_B6), CharCliOnProfessionSet},
    {RECV_B7, arrsize(RECV_B7), CharCliOnBroadcast},
    {RECV_B8, arrsize(RECV_B8), CharCliOnInfoText},
    {RECV_B9, arrsize(RECV_B9), CharCliOnInfoText},
    {RECV_BA, arrsize(RECV_BA), CharCliOnNote},
    {RECV_BB, arrsize(RECV_BB), CharCliOnNote},
    {RECV_BC, arrsize(RECV_BC), CharCliOnNote},
    {RECV_BD, arrsize(RECV_BD), CharCliOnRefreshComposite},
    {RECV_BE, arrsize(RECV_BE), CharCliOnScoreValues},
    {RECV_BF, arrsize(RECV_BF), CharCliOnBroadcast},
    {RECV_C0, arrsize(RECV_C0), CharCliOnScores},
    {RECV_C1, arrsize(RECV_C1), CharCliOnScores},
    {RECV_C2, arrsize(RECV_C2), CharCliOnDialogEvent},
    {RECV_C3, arrsize(RECV_C3), CharCliOnDialogSpeaker},
    {RECV_C4, arrsize(RECV_C4), CharCliOnDialogEvent},
    {RECV_C5, arrsize(RECV_C5), CharCliOnBroadcast},
    {RECV_C6, arrsize(RECV_C6), CharCliOnDialogEvent},
    {RECV_C7, arrsize(RECV_C7), CharCliOnDialogEvent},
    {RECV_C8, arrsize(RECV_C8), CharCliOnDialogEvent},
    {RECV_C9, arrsize(RECV_C9), CharCliOnDialogEvent},
    {RECV_CA, arrsize(RECV_CA), CharCliOnDialogEvent},
    {RECV_CB, arrsize(RECV_CB), CharCliOnBroadcast},
    {RECV_CC, arrsize(RECV_CC), CharCliOnDialogEvent},
    {RECV_CD, arrsize(RECV_CD), CharCliOnBroadcast},
    {RECV_CE, arrsize(RECV_CE), CharCliOnSkillAdrenalineGain},
    {RECV_CF, arrsize(RECV_CF), CharCliOnSkillAdrenalineClear},
    {RECV_D0, arrsize(RECV_D0), CharCliOnSkillAdrenalineSet},
    {RECV_D1, arrsize(RECV_D1), CharCliOnSkillAdrenalineSpend},
    {RECV_D2, arrsize(RECV_D2), CharCliOnSkillSecondSet},
    {RECV_D3, arrsize(RECV_D3), CharCliOnAccumulated},
    {RECV_D4, arrsize(RECV_D4), CharCliOnBroadcast},
    {RECV_D5, arrsize(RECV_D5), CharCliOnSkillCopyReplace},
    {RECV_D6, arrsize(RECV_D6), CharCliOnAccumulate},
    {RECV_D7, arrsize(RECV_D7), CharCliOnAccumulate},
    {RECV_D8, arrsize(RECV_D8), CharCliOnSkillBarSlot},
    {RECV_D9, arrsize(RECV_D9), CharCliOnSkillBarLoad},
    {RECV_DA, arrsize(RECV_DA), CharCliOnSkillInvSet},
    {RECV_DB, arrsize(RECV_DB), CharCliOnSkillInvAdd},
    {RECV_DC, arrsize(RECV_DC), CharCliOnSkillInvCopies},
    {RECV_DD, arrsize(RECV_DD), CharCliOnSkillInvRemove},
    {RECV_DE, arrsize(RECV_DE), CharCliOnPrefValues},
    {RECV_DF, arrsize(RECV_DF), CharCliOnAccumulate},
    {RECV_E0, arrsize(RECV_E0), CharCliOnAccumulated},
    {RECV_E1, arrsize(RECV_E1), CharCliOnSkillPendingRelease},
    {RECV_E2, arrsize(RECV_E2), CharCliOnSkillPendingRelease},
    {RECV_E3, arrsize(RECV_E3), CharCliOnSkillPendingAdd},
    {RECV_E4, arrsize(RECV_E4), CharCliOnSkillRecharge},
    {RECV_E5, arrsize(RECV_E5), CharCliOnSkillReady},
    {RECV_E6, arrsize(RECV_E6), CharCliOnSkillRechargeDisable},
    {RECV_E7, arrsize(RECV_E7), CharCliOnSkillRechargeFraction},
    {RECV_E8, arrsize(RECV_E8), CharCliOnStats},
    {RECV_E9, arrsize(RECV_E9), CharCliOnFaction},
    {RECV_EA, arrsize(RECV_EA), CharCliOnFaction},
    {RECV_EB, arrsize(RECV_EB), CharCliOnFaction},
    {RECV_EC, arrsize(RECV_EC), CharCliOnFaction},
    {RECV_ED, arrsize(RECV_ED), CharCliOnStatDelta},
    {RECV_EE, arrsize(RECV_EE), CharCliOnStatVisible},
    {RECV_EF, arrsize(RECV_EF), CharCliOnMeterFlags},
    {RECV_F0, arrsize(RECV_F0), CharCliOnMeterFlags},
    {RECV_F1, arrsize(RECV_F1), CharCliOnTeamToken},
    {RECV_F2, arrsize(RECV_F2), CharCliOnTitle},
    {RECV_F3, arrsize(RECV_F3), CharCliOnPlayerTitle},
    {RECV_F4, arrsize(RECV_F4), CharCliOnTitle},
    {RECV_F5, arrsize(RECV_F5), CharCliOnTitle},
    {RECV_F6, arrsize(RECV_F6), CharCliOnBroadcast},
    {RECV_F7, arrsize(RECV_F7), CharCliOnAgentClear},
    {RECV_F8, arrsize(RECV_F8), CharCliOnAccumulate},
    {RECV_F9, arrsize(RECV_F9), CharCliOnFactionBits},
    {RECV_FA, arrsize(RECV_FA), CharCliOnFactionBits},
    {RECV_FB, arrsize(RECV_FB), CharCliOnStoredValue},
    {RECV_FC, arrsize(RECV_FC), CharCliOnBroadcast},
};

void CharCliRegisterTables()
{
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT,
                       CHAR_RECV_ROWS, CHAR_RECV_ROW_COUNT);
}

void CharCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch)
{
    MsgSendRow send[CHAR_RECV_ROW_COUNT];
    for (unsigned i = 0; i < CHAR_RECV_ROW_COUNT; ++i)
        send[i] = {CHAR_RECV_ROWS[i].cmds, CHAR_RECV_ROWS[i].count};
    MsgRecvRow recv[CHAR_SEND_ROW_COUNT];
    for (unsigned i = 0; i < CHAR_SEND_ROW_COUNT; ++i)
        recv[i] = {CHAR_SEND_ROWS[i].cmds, CHAR_SEND_ROWS[i].count, dispatch};
    MsgChannelRegister(channelKey, owner, send, CHAR_RECV_ROW_COUNT, recv, CHAR_SEND_ROW_COUNT);
}
