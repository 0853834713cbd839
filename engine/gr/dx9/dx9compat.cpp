// The table of known hardware and driver problems: which vendor and device
// class an adapter belongs to, which compatibility bits its driver and
// operating system earn, its two quality recommendations and vendor name.
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// One span of PCI device ids from one vendor and the classes it maps to. Rows are tried in table
// order and the first span holding the id wins, so a new row that overlaps an older one takes
// effect only if it stands above it.
struct DxDeviceRow
{
    uint16_t vendorId;
    // Both ends are inclusive, so a single device repeats its id in both fields.
    uint16_t first, last;
    // Rules test this class rather than the raw vendor id, which lets two ids share them: 0x12D2
    // and 0x10DE are both class 6.
    uint8_t vendorClass;
    // Numbered across all vendors, not per vendor: no two vendor classes share a value. That is
    // why DxClassRow can be keyed by this number alone.
    uint8_t deviceClass;
};

// Driver versions are product.version.sub-version.build, 16 bits each.
constexpr uint64_t DxDriver(unsigned product, unsigned version, unsigned sub, unsigned build)
{
    // The casts must come before the shifts, since shifting a 32-bit unsigned by 32 or 48 bits is
    // undefined. Packing the product highest makes plain integer comparison order versions part by
    // part: 6.14.10.5664 becomes 0x0006000E000A1620 and sorts above every 4.x driver. The parts
    // are not masked, so one above 65535 would spill into its neighbour.
    return uint64_t(product) << 48 | uint64_t(version) << 32 | uint64_t(sub) << 16 | build;
}
// Serves as an open upper end in driverBelow. That bound is exclusive, so the all-ones value
// itself is the one version it leaves out.
const uint64_t DX_DRIVER_ANY_ABOVE = ~uint64_t(0);

// One condition and the bits it earns. All the tests in a row must hold together, so an
// alternative, such as a second operating system class, needs a row of its own.
struct DxRuleRow
{
    uint8_t vendorClass; // 0 matches any
    // 0 matches any device class here, including devices the device table does not list.
    uint8_t deviceClass;
    // A value from s_osClasses, or 0 for any system, including unrecognised ones.
    uint8_t osClass;
    // Inclusive lower end; 0 leaves the range open downwards.
    uint64_t driverFrom;
    // Exclusive upper end. Row 4 runs from build 1240 to below 1241 and so picks out exactly one
    // driver build.
    uint64_t driverBelow;
    uint32_t flags;
};

// The pair of values that replaces the default of 2, 2 for one device class. A class without a row
// keeps that default.
struct DxClassRow
{
    uint8_t deviceClass;
    uint8_t first, second;
};

// Classes 1, 7 and 9 have no entry, so their adapters end up with an empty vendor name.
struct DxVendorName
{
    unsigned vendorClass;
    const char16_t* name;
};

// clang-format off
const DxDeviceRow s_deviceTable[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},
    {0x121A, 0x0005, 0x0005, 1, 2},
    {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5},
    {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},
    {0x3D3D, 0x0009, 0x0009, 2, 6},
    {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6},
    {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8},
    {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9},
    {0x1002, 0x4C46, 0x4C46, 3, 9},
    {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11},
    {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13},
    {0x1002, 0x4437, 0x4437, 3, 13},
    {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13},
    {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16},
    {0x1002, 0x5148, 0x5155, 3, 16},
    {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17},
    {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18},
    {0x1002, 0x5833, 0x5838, 3, 18},
    {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19},
    {0x1002, 0x5940, 0x5942, 3, 19},
    {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19},
    {0x1002, 0x5C43, 0x5C43, 3, 19},
    {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20},
    {0x1002, 0x4E44, 0x4E45, 3, 21},
    {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22},
    {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22},
    {0x1002, 0x4E4A, 0x4E4B, 3, 22},
    {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23},
    {0x1002, 0x5B70, 0x5B70, 3, 23},
    {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23},
    {0x1002, 0x3E50, 0x3E50, 3, 24},
    {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24},
    {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25},
    {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27},
    {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29},
    {0x8086, 0x2582, 0x2582, 4, 30},
    {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30},
    {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31},
    {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32},
    {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},
    {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36},
    {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37},
    {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40},
    {0x10DE, 0x00A0, 0x00A0, 6, 40},
    {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41},
    {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42},
    {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43},
    {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46},
    {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46},
    {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48},
    {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49},
    {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49},
    {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49},
    {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50},
    {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51},
    {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51},
    {0x10DE, 0x00C2, 0x00C2, 6, 51},
    {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51},
    {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54},
    {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},
    {0x1039, 0x6300, 0x6300, 8, 56},
    {0x1023, 0x9880, 0x9800, 9, 57},
};
// Row order has no effect on the result, because the bits of all matching rows are combined.
// Ranges that apply to both the 4.14 and the 6.14 driver lines appear twice, as in rows 35 and 36,
// since one range from 4.14 to 6.14 would also take in everything between.
const DxRuleRow s_ruleTable[] = {
    {3, 8, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000}, // 0
    {3, 9, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000}, // 1
    {6, 38, 0, 0, DX_DRIVER_ANY_ABOVE, 0x20}, // 2
    {6, 0, 0, 0, DxDriver(6, 0, 0, 0), 0x4000}, // 3
    {6, 0, 0, DxDriver(4, 13, 1, 1240), DxDriver(4, 13, 1, 1241), 0x100}, // 4
    {6, 0, 0, DxDriver(5, 13, 1, 1240), DxDriver(5, 13, 1, 1241), 0x100}, // 5
    {6, 0, 0, 0, DxDriver(6, 13, 10, 4072), 0x800000}, // 6
    {6, 41, 0, 0, DX_DRIVER_ANY_ABOVE, 0x200000}, // 7
    {6, 42, 0, 0, DX_DRIVER_ANY_ABOVE, 0x200000}, // 8
    {6, 43, 0, 0, DX_DRIVER_ANY_ABOVE, 0x200000}, // 9
    {6, 43, 0, 0, DX_DRIVER_ANY_ABOVE, 0x400}, // 10
    {6, 41, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1}, // 11
    {6, 42, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1}, // 12
    {6, 43, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1}, // 13
    {6, 44, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1}, // 14
    {6, 0, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1000000}, // 15
    {3, 13, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10}, // 16
    {3, 14, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10}, // 17
    {3, 15, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10}, // 18
    {6, 46, 0, DxDriver(4, 14, 10, 5664), DxDriver(4, 14, 10, 5673), 0x8}, // 19
    {6, 46, 0, DxDriver(6, 14, 10, 5664), DxDriver(6, 14, 10, 5673), 0x8}, // 20
    {6, 47, 0, DxDriver(4, 14, 10, 5664), DxDriver(4, 14, 10, 5673), 0x8}, // 21
    {6, 47, 0, DxDriver(6, 14, 10, 5664), DxDriver(6, 14, 10, 5673), 0x8}, // 22
    {6, 48, 0, DxDriver(4, 14, 10, 5664), DxDriver(4, 14, 10, 5673), 0x8}, // 23
    {6, 48, 0, DxDriver(6, 14, 10, 5664), DxDriver(6, 14, 10, 5673), 0x8}, // 24
    {4, 0, 0, 0, DX_DRIVER_ANY_ABOVE, 0x80}, // 25
    {6, 0, 2, 0, DX_DRIVER_ANY_ABOVE, 0x2}, // 26
    {6, 0, 3, 0, DX_DRIVER_ANY_ABOVE, 0x2}, // 27
    {3, 13, 0, DxDriver(4, 14, 10, 6094), DxDriver(4, 14, 10, 6497), 0x40}, // 28
    {3, 13, 0, DxDriver(6, 14, 10, 6094), DxDriver(6, 14, 10, 6497), 0x40}, // 29
    {3, 10, 0, DxDriver(4, 14, 10, 6094), DxDriver(4, 14, 10, 6497), 0x40}, // 30
    {3, 10, 0, DxDriver(6, 14, 10, 6094), DxDriver(6, 14, 10, 6497), 0x40}, // 31
    {4, 27, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1000}, // 32
    {6, 39, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1000}, // 33
    {6, 40, 0, 0, DX_DRIVER_ANY_ABOVE, 0x1000}, // 34
    {6, 0, 0, DxDriver(4, 14, 10, 5664), DxDriver(4, 14, 10, 5673), 0x200}, // 35
    {6, 0, 0, DxDriver(6, 14, 10, 5664), DxDriver(6, 14, 10, 5673), 0x200}, // 36
    {3, 16, 0, 0, DX_DRIVER_ANY_ABOVE, 0x20000}, // 37
    {3, 17, 0, 0, DX_DRIVER_ANY_ABOVE, 0x20000}, // 38
    {3, 18, 0, 0, DX_DRIVER_ANY_ABOVE, 0x20000}, // 39
    {3, 19, 0, 0, DX_DRIVER_ANY_ABOVE, 0x20000}, // 40
    {4, 30, 0, 0, DX_DRIVER_ANY_ABOVE, 0x4000040}, // 41
    {4, 31, 0, 0, DX_DRIVER_ANY_ABOVE, 0x4000040}, // 42
    {4, 32, 0, 0, DX_DRIVER_ANY_ABOVE, 0x4000040}, // 43
    {4, 26, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000000}, // 44
    {4, 27, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000000}, // 45
    {4, 28, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000000}, // 46
    {4, 29, 0, 0, DX_DRIVER_ANY_ABOVE, 0x8000000}, // 47
    {4, 30, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10000000}, // 48
    {4, 31, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10000000}, // 49
    {4, 32, 0, 0, DX_DRIVER_ANY_ABOVE, 0x10000000}, // 50
    {3, 0, 1, DxDriver(4, 14, 1, 512), DX_DRIVER_ANY_ABOVE, 0x10800}, // 51
    {3, 0, 2, DxDriver(4, 14, 1, 512), DX_DRIVER_ANY_ABOVE, 0x10800}, // 52
    {3, 0, 3, DxDriver(4, 14, 1, 512), DX_DRIVER_ANY_ABOVE, 0x10800}, // 53
    {0, 0, 1, 0, DX_DRIVER_ANY_ABOVE, 0x10800}, // 54
    {0, 0, 2, 0, DX_DRIVER_ANY_ABOVE, 0x10800}, // 55
    {0, 0, 3, 0, DX_DRIVER_ANY_ABOVE, 0x10800}, // 56
    {6, 0, 6, 0, DX_DRIVER_ANY_ABOVE, 0x2000}, // 57
    {3, 0, 0, DxDriver(4, 14, 10, 0), DxDriver(4, 14, 10, 9138), 0x400000}, // 58
    {3, 0, 0, DxDriver(6, 14, 10, 0), DxDriver(6, 14, 10, 6476), 0x400000}, // 59
    {6, 0, 0, DxDriver(4, 14, 10, 0), DxDriver(4, 14, 10, 6176), 0x400000}, // 60
    {6, 0, 0, DxDriver(6, 14, 10, 0), DxDriver(6, 14, 10, 6177), 0x400000}, // 61
};
// Keep one row per device class: the lookup does not stop at a match, so the last of two
// duplicates would win.
const DxClassRow s_classTable[] = {
    {13, 1, 0},
    {14, 1, 0},
    {15, 1, 0},
    {16, 1, 1},
    {17, 1, 1},
    {19, 1, 1},
    {20, 1, 1},
    {21, 1, 1},
    {22, 1, 1},
    {23, 1, 1},
    {24, 1, 1},
    {25, 2, 2},
    {26, 0, 0},
    {27, 0, 0},
    {28, 0, 0},
    {29, 0, 0},
    {30, 1, 1},
    {31, 1, 1},
    {32, 1, 1},
    {38, 0, 0},
    {39, 0, 0},
    {40, 0, 0},
    {41, 0, 0},
    {42, 0, 0},
    {43, 1, 1},
    {44, 1, 1},
    {45, 0, 1},
    {46, 1, 1},
    {47, 0, 1},
    {48, 0, 1},
    {49, 1, 1},
    {50, 2, 2},
    {51, 2, 2},
    {52, 2, 2},
};

// clang-format on

const DxVendorName s_vendorNames[] = {
    {2, u"3dlabs"}, {3, u"ati"}, {4, u"intel"}, {5, u"matrox"}, {6, u"nvidia"}, {8, u"sis"},
};

// Pairs the low 16 bits of a system version with the small class number that the rules test.
struct DxOsRow
{
    uint16_t versionWord;
    unsigned osClass;
};

// Matched exactly, not as minimums: a version word absent from this list gets class 0, even if it
// is higher than those listed.
const DxOsRow s_osClasses[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// Adding or removing a device row breaks the build until this count is changed too, which catches
// accidental edits to the long table.
static_assert(arrsize(s_deviceTable) == 129);
// The trailing numbers on the rule rows run from 0 to 61; they are only comments, so renumber them
// by hand when this count changes.
static_assert(arrsize(s_ruleTable) == 62);
static_assert(arrsize(s_classTable) == 34);

} // namespace

// Returns 0 for an unlisted version. Rules that name a system class then fail, while those with
// osClass 0 still apply.
unsigned IDx9::IDxCompatOsClass(uint32_t version)
{
    // Only the low word takes part; the upper half is dropped. For example 0x0A280105 is looked up
    // as 0x0105 and gives class 5.
    uint16_t low = uint16_t(version);
    for (const DxOsRow& row : s_osClasses)
        if (row.versionWord == low)
            return row.osClass;
    return 0;
}

// Finds both classes in one pass and writes both outputs in every case. An unknown vendor gives 0,
// 0. A known vendor with an unlisted device gives the vendor class and device class 0: 0x10DE with
// 0x9999 yields 6, 0, so vendor-wide rules such as row 15 still apply to it.
void IDx9::IDxCompatClassify(uint32_t vendorId, uint32_t deviceId, unsigned* vendorClass,
                             unsigned* deviceClass)
{
    *vendorClass = 0;
    *deviceClass = 0;
    for (const DxDeviceRow& row : s_deviceTable) {
        // The 16-bit field is widened for the comparison, so an id above 0xFFFF matches no row
        // instead of being cut down to a false match.
        if (row.vendorId != vendorId)
            continue;
        *vendorClass = row.vendorClass;
        // The vendor class is stored before this test so that it survives when no span holds the
        // device.
        if (row.first <= deviceId && deviceId <= row.last) {
            *deviceClass = row.deviceClass;
            // Stopping here is what gives earlier rows priority: 0x10DE with 0x0324 lies in two
            // spans and gets class 47 from the first, not 48.
            return;
        }
    }
}

// Combines the flags of every matching rule. Vendor class 6, device class 43, system class 5 and
// driver 6.14.10.5670 match rows 9, 10, 13, 15, 36 and 61, which gives 0x01600601.
uint32_t IDx9::IDxCompatRuleFlags(unsigned vendorClass, unsigned deviceClass, unsigned osClass,
                                  uint64_t driverVersion)
{
    uint32_t flags = 0;
    for (const DxRuleRow& rule : s_ruleTable) {
        // Zero is a wildcard only on the rule's side. An adapter with vendor class 0 passes just
        // the rules that name no vendor, rows 54 to 56.
        if (rule.vendorClass && rule.vendorClass != vendorClass)
            continue;
        if (rule.deviceClass && rule.deviceClass != deviceClass)
            continue;
        if (rule.osClass && rule.osClass != osClass)
            continue;
        // Half-open test: for row 36, build 5672 matches and build 5673 does not.
        if (driverVersion < rule.driverFrom || driverVersion >= rule.driverBelow)
            continue;
        flags |= rule.flags;
    }
    return flags;
}

// Fills in the compatibility part of info. The caller must have set deviceType and ordinal
// beforehand, since both are read here.
void IDx9::IDxCompatApplyRules(ID3d9* d3d, DxAdapterInfo* info, uint32_t osVersion)
{
    // The defaults are set before the early return, so a non-HAL device leaves with no flags and
    // the values 2, 2. Its ids and vendor name are not touched.
    info->compatFlags = 0;
    info->classValues[0] = info->classValues[1] = 2;
    if (info->deviceType != D3D9_DEVTYPE_HAL)
        return;
    // Zeroed so that a field the call does not write reads as 0; vendor id 0 matches no device
    // row.
    D3d9AdapterIdentifier id = {};
    DX_CHECK(d3d->GetAdapterIdentifier(info->ordinal, 0, &id));
    info->deviceId = id.deviceId;
    info->vendorId = id.vendorId;

    unsigned vendorClass, deviceClass;
    IDxCompatClassify(id.vendorId, id.deviceId, &vendorClass, &deviceClass);
    unsigned osClass = IDxCompatOsClass(osVersion);
    // This assigns rather than adds, so bits that hold for all HAL adapters have to be added after
    // it.
    info->compatFlags = IDxCompatRuleFlags(vendorClass, deviceClass, osClass, id.driverVersion);
    // Set for every HAL adapter, whatever the rule table says.
    info->compatFlags |= COMPAT_NO_CLIP_PLANES;

    // Device class 0 has no row, so an unrecognised device keeps 2, 2, the same pair as class 52.
    // Class 45 would get 0, 1.
    for (const DxClassRow& row : s_classTable) {
        if (row.deviceClass == deviceClass) {
            info->classValues[0] = row.first;
            info->classValues[1] = row.second;
        }
    }
    // Cleared first because the loop writes nothing for a vendor without a name, and an old name
    // would otherwise remain.
    info->vendorName[0] = 0;
    for (const DxVendorName& row : s_vendorNames)
        if (row.vendorClass == vendorClass)
            StrCopy(info->vendorName, row.name, arrsize(info->vendorName));
}
