// Adapters, video memory and the compatibility rules, from scripted
// capabilities and identifiers.
#include "tests/engine/gr/dx9/dx9testutil.h"

using namespace Dx9Test;
using namespace IDx9;

namespace {

// Packs a driver version into 64 bits, 16 for each part with the first part on top: EnumDriver(6,
// 14, 10, 5664) gives 0x0006000E000A1620. Each part must stay below 0x10000, or it spills into the
// one above it.
constexpr uint64_t EnumDriver(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}

const uint32_t OS_XP = 0x0105;
const uint32_t OS_VISTA = 0x0006;
const uint32_t OS_SEVEN = 0x0106;

class Dx9Enum : public Fixture
{
  protected:
    // The first adapter's record after loading with one scripted adapter.
    const DxAdapterInfo& Load(const D3d9Record::Adapter& adapter, uint32_t version)
    {
        // The script has to be in place before IDxBindGetDirect3D is called, as the record handed
        // back is expected to reflect this adapter and this version.
        D3d9Record::Adapters() = {adapter};
        D3d9Record::SetVersion(version);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns a reference.
        EXPECT_NE(IDxBindGetDirect3D(), nullptr);
        EXPECT_EQ(IDxEnumCount(), 1u);
        return *IDxEnumGetAdapter(0);
    }
};

// Calls the classifier directly with vendor and device numbers, so no adapter has to be scripted.
// An unlisted pair such as 0x1234:0x0001 gives 0 for both classes, while 0x1023:0x9850 keeps its
// vendor class 9 and only the device class falls to 0.
TEST_F(Dx9Enum, DeviceTableTakesTheFirstMatchingRow)
{
    struct Case
    {
        uint32_t vendor, device;
        unsigned vendorClass, deviceClass;
    } cases[] = {
        {0x1002, 0x4337, 3, 10}, // listed twice: the first row wins
        {0x10DE, 0x0324, 6, 47}, {0x10DE, 0x031A, 6, 46},
        {0x10DE, 0x0300, 6, 46}, {0x1023, 0x9850, 9, 0}, // the reversed range matches nothing
        {0x8086, 0x2582, 4, 30}, {0x1234, 0x0001, 0, 0},
    };
    for (const Case& c : cases) {
        unsigned vendorClass, deviceClass;
        IDxCompatClassify(c.vendor, c.device, &vendorClass, &deviceClass);
        EXPECT_EQ(vendorClass, c.vendorClass) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(deviceClass, c.deviceClass) << std::hex << c.vendor << ":" << c.device;
    }
}

TEST_F(Dx9Enum, CompatibilityFlagsFromDriverAndSystem)
{
    struct Case
    {
        const char* name;
        uint32_t vendor, device;
        uint64_t driver;
        uint32_t version;
        uint32_t expected;
    } cases[] = {
        // rows 20, 36, 61, 15 and the bit every adapter gets
        {"nvidia class 46 on XP", 0x10DE, 0x0300, EnumDriver(6, 14, 10, 5664), OS_XP, 0x1400209},
        {"nvidia on Vista", 0x10DE, 0x0300, EnumDriver(6, 14, 11, 0), OS_VISTA, 0x1002001},
        {"nvidia on 7", 0x10DE, 0x0300, EnumDriver(6, 14, 11, 0), OS_SEVEN, 0x1000001},
        {"trident", 0x1023, 0x9850, EnumDriver(6, 14, 10, 0), OS_XP, 0x1},
        {"ati class 13, old driver", 0x1002, 0x4237, EnumDriver(4, 14, 10, 6100), OS_XP, 0x400051},
        {"intel class 30", 0x8086, 0x2582, EnumDriver(6, 14, 10, 0), OS_XP, 0x140000C1},
        {"any vendor on 98", 0x1234, 0x1, 0, 0x0A04, 0x10801},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh load, so the fixture is cycled by hand. The framework has
        // already called SetUp before the body and calls TearDown after it, so both run twice in a
        // row at the ends of the loop and must tolerate that.
        SetUp();
        const DxAdapterInfo& info =
            Load(D3d9Record::MakeAdapter(c.vendor, c.device, c.driver), c.version);
        // Compares the whole word, so a flag too many fails just as a missing one does.
        EXPECT_EQ(info.compatFlags, c.expected) << c.name;
        TearDown();
    }
}

TEST_F(Dx9Enum, ClassValuesAndVendorNames)
{
    const DxAdapterInfo& ati = Load(D3d9Record::MakeAdapter(0x1002, 0x4237, 0), OS_SEVEN);
    EXPECT_EQ(ati.classValues[0], 1u); // class 13
    EXPECT_EQ(ati.classValues[1], 0u);
    EXPECT_EQ(std::u16string(ati.vendorName), u"ati");
    // The record behind `ati` belongs to the first load and is not read after this point; the
    // second adapter needs its own cycle.
    TearDown();
    SetUp();
    const DxAdapterInfo& other = Load(D3d9Record::MakeAdapter(0x1234, 0x1, 0), OS_SEVEN);
    EXPECT_EQ(other.classValues[0], 2u);
    EXPECT_EQ(other.classValues[1], 2u);
    // A vendor without a name yields an empty string, not a placeholder.
    EXPECT_EQ(other.vendorName[0], u'\0');
}

TEST_F(Dx9Enum, CapabilityBits)
{
    // Kept as a value and copied by the later parts, so each of them differs from this adapter
    // only in the fields it overrides.
    D3d9Record::Adapter full = D3d9Record::MakeAdapter(0x1234, 0x1, 0);
    const DxAdapterInfo& info = Load(full, OS_SEVEN);
    const uint32_t expected = DX_CAPS_ALWAYS | DX_CAPS_HAL | DX_CAPS_HW_RASTER | DX_CAPS_HW_TNL |
                              DX_CAPS_GAMMA | DX_CAPS_ANISOTROPY_4 | DX_CAPS_ANISOTROPY_8 |
                              DX_CAPS_ANISOTROPY_16 | DX_CAPS_TRILINEAR | DX_CAPS_CUBE_MIPMAP |
                              DX_CAPS_PS_11 | DX_CAPS_PS_14 | DX_CAPS_PS_20 | DX_CAPS_VS_11 |
                              DX_CAPS_VS_USABLE | DX_CAPS_NONPOW2 | DX_CAPS_AA_1 | DX_CAPS_AA_3;
    // An exact match: DX_CAPS_AA_2 and DX_CAPS_AA_4 are absent from the expected set and must stay
    // clear for this adapter.
    EXPECT_EQ(info.devCaps, expected);
    EXPECT_EQ(info.vsConstants, 256u);
    EXPECT_EQ(info.vsSecond, 128u);
    TearDown();

    // Vertex shaders without pixel shaders are not used; few constants are
    // raised to 96.
    SetUp();
    D3d9Record::Adapter noPs = full;
    noPs.caps.pixelShaderVersion = 0;
    noPs.caps.maxVertexShaderConst = 16;
    EXPECT_EQ(Load(noPs, OS_SEVEN).devCaps & (DX_CAPS_VS_11 | DX_CAPS_VS_USABLE), 0u);
    TearDown();
    SetUp();
    D3d9Record::Adapter fewConstants = full;
    fewConstants.caps.maxVertexShaderConst = 16;
    // 16 constants are reported as 96, while the 256 of the unchanged adapter above come through
    // as they are.
    EXPECT_EQ(Load(fewConstants, OS_SEVEN).vsConstants, 96u);
    TearDown();

    // Emulated vertex shaders (an Intel class 30 adapter) report vs_1_1 and
    // transform and lighting even without them in the hardware.
    SetUp();
    D3d9Record::Adapter intel = D3d9Record::MakeAdapter(0x8086, 0x2582, 0);
    intel.caps.vertexShaderVersion = 0;
    // Replaces the whole word, which removes hardware transform and lighting. The rasterisation
    // bit has to stay, because an adapter without it is left out of the enumeration and Load would
    // find none.
    intel.caps.devCaps = D3D9_DEVCAPS_HW_RASTERIZATION;
    const DxAdapterInfo& emulated = Load(intel, OS_SEVEN);
    EXPECT_EQ(emulated.vertexShaderVersion, D3d9VsVersion(1, 1));
    // Masks and compares instead of testing for non-zero, so all three bits must be present.
    EXPECT_EQ(emulated.devCaps & (DX_CAPS_VS_11 | DX_CAPS_HW_TNL | DX_CAPS_VS_USABLE),
              DX_CAPS_VS_11 | DX_CAPS_HW_TNL | DX_CAPS_VS_USABLE);
    TearDown();

    // No user clip planes: bit 0x1 of the compatibility flags.
    SetUp();
    D3d9Record::Adapter noPlanes = full;
    noPlanes.caps.maxUserClipPlanes = 0;
    EXPECT_TRUE(Load(noPlanes, OS_SEVEN).compatFlags & COMPAT_NO_CLIP_PLANES);
}

// The levels offered depend on the vendor as well as on the reported quality. For 0x10DE a quality
// of 2 gives levels 1 to 3 and a quality of 0 only level 1; for the unlisted vendor a quality of 1
// gives levels 1 and 3. Level 4 is in the mask too, so it must stay clear in every case.
TEST_F(Dx9Enum, NonMaskableAntiAliasing)
{
    struct Case
    {
        uint32_t vendor;
        uint32_t quality;
        uint32_t levels;
        uint32_t level4Quality;
    } cases[] = {
        {0x10DE, 2, DX_CAPS_AA_1 | DX_CAPS_AA_2 | DX_CAPS_AA_3, 2},
        {0x10DE, 0, DX_CAPS_AA_1, 2},
        {0x1234, 1, DX_CAPS_AA_1 | DX_CAPS_AA_3, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        D3d9Record::Adapter a = D3d9Record::MakeAdapter(c.vendor, 0x7FFF, 0);
        // With no maskable sample types scripted, the levels found can only come from the
        // non-maskable type.
        a.multisampleMask = 0;
        a.nonMaskable = true;
        a.nonMaskableQuality = c.quality;
        const DxAdapterInfo& info = Load(a, OS_SEVEN);
        EXPECT_EQ(info.devCaps & (DX_CAPS_AA_1 | DX_CAPS_AA_2 | DX_CAPS_AA_3 | DX_CAPS_AA_4),
                  c.levels)
            << std::hex << c.vendor;
        EXPECT_EQ(info.nonMaskableAa, 1u);
        // Index 3 is the entry for level 4. It is not simply the reported quality: both 0x10DE
        // cases expect 2, although the second reports 0.
        EXPECT_EQ(info.aaQualityTable[3], c.level4Quality);
        TearDown();
    }
}

TEST_F(Dx9Enum, AdaptersWithoutHardwareRasterisationAreLeftOut)
{
    D3d9Record::Adapter soft = D3d9Record::MakeAdapter(0x1234, 0x1, 0);
    soft.caps.devCaps = 0;
    D3d9Record::Adapters() = {soft, D3d9Record::MakeAdapter(0x1234, 0x2, 0)};
    ASSERT_NE(IDxBindGetDirect3D(), nullptr);
    // ASSERT, because the next line dereferences the record at index 0.
    ASSERT_EQ(IDxEnumCount(), 1u);
    // Table indices close up over a skipped adapter while the ordinal keeps the Direct3D number:
    // the second adapter is at index 0 with ordinal 1.
    EXPECT_EQ(IDxEnumGetAdapter(0)->ordinal, 1u);
    DdiCmdGetAdapter query = {};
    query.hdr = {sizeof(query), DDI_CMD_GET_ADAPTER};
    // Queries go by table index, not by ordinal, so 1 is past the end here even though the only
    // record has ordinal 1.
    query.adapter = 1;
    EXPECT_EQ(Run1(0, query), DDI_RESULT_NO_DEVICE);
}

// Checks the order of the sources: a compatibility flag fixes the size whatever the system
// reports, then comes the display memory figure, then the available memory, and 0 when none of
// them answers.
TEST_F(Dx9Enum, VideoMemorySources)
{
    ID3d9* d3d = IDxBindGetDirect3D();
    ASSERT_NE(d3d, nullptr);
    D3d9Record::SetDisplayMemoryMegabytes(128);
    D3d9Record::SetAvailableVideoMemory(100u << 20, true);
    EXPECT_EQ(IDxEnumQueryVideoMemory(d3d, COMPAT_VIDMEM_16MB), 0x1000000u);
    EXPECT_EQ(IDxEnumQueryVideoMemory(d3d, COMPAT_VIDMEM_64MB), 0x4000000u);
    EXPECT_EQ(IDxEnumQueryVideoMemory(d3d, 0), 128u << 20);
    // No display memory figure: the memory available to 3D surfaces.
    D3d9Record::SetDisplayMemoryMegabytes(0);
    EXPECT_EQ(IDxEnumQueryVideoMemory(d3d, 0), 100u << 20);
    D3d9Record::SetAvailableVideoMemory(0, false);
    EXPECT_EQ(IDxEnumQueryVideoMemory(d3d, 0), 0u);
}

TEST_F(Dx9Enum, AdapterAndModeQueries)
{
    char16_t name[64];
    uint32_t caps = 0;
    uint64_t memory = 0;
    DdiCmdGetAdapter query = {};
    query.hdr = {sizeof(query), DDI_CMD_GET_ADAPTER};
    query.name = name;
    query.caps = &caps;
    query.videoMemory = &memory;

    // Length 0: no description, but the capabilities and the memory.
    name[0] = u'x';
    EXPECT_EQ(Run1(0, query), DDI_RESULT_OK);
    EXPECT_EQ(name[0], u'x');
    EXPECT_TRUE(caps & DX_CAPS_HAL);
    EXPECT_EQ(memory, IDxEnumGetAdapter(0)->videoMemory);
    query.nameChars = 64;
    EXPECT_EQ(Run1(0, query), DDI_RESULT_OK);
    EXPECT_EQ(std::u16string(name), u"Recorder 1AF4:0100");
    // The length counts the terminator, so 5 leaves room for four characters and the name is cut
    // to "Reco".
    query.nameChars = 5;
    EXPECT_EQ(Run1(0, query), DDI_RESULT_OK);
    EXPECT_EQ(std::u16string(name), u"Reco");

    uint32_t w = 0, h = 0, bits = 0, rate = 0;
    // Asks for mode 1 of adapter 0; the mode index counts from 0.
    DdiCmdEnumModes modes = {{sizeof(modes), DDI_CMD_ENUM_MODES}, 0, 1, &w, &h, &bits, &rate};
    EXPECT_EQ(Run1(0, modes), DDI_RESULT_OK);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(rate, 60u);
    modes.modeIndex = 2; // the mode count
    EXPECT_EQ(Run1(0, modes), DDI_RESULT_NO_MODE);
    // The mode index is still out of range, so this also shows that the adapter is checked before
    // the mode.
    modes.adapter = 1;
    EXPECT_EQ(Run1(0, modes), DDI_RESULT_NO_DEVICE);
    Run1(0, DestroyCmd());
}

TEST_F(Dx9Enum, WithoutDirect3DQueriesAnswerFive)
{
    DdiCmdGetAdapter query = {};
    query.hdr = {sizeof(query), DDI_CMD_GET_ADAPTER};
    for (auto mode :
         {D3d9Record::FACTORY_NONE, D3d9Record::FACTORY_NULL, D3d9Record::FACTORY_THROWS}) {
        D3d9Record::SetFactoryMode(mode);
        EXPECT_EQ(Run1(0, query), DDI_RESULT_NO_DIRECT3D) << mode;
        uint32_t w, h, bits, rate;
        DdiCmdEnumModes modes = {{sizeof(modes), DDI_CMD_ENUM_MODES}, 0, 0, &w, &h, &bits, &rate};
        EXPECT_EQ(Run1(0, modes), DDI_RESULT_NO_DIRECT3D) << mode;
        // Creation takes its reference even so, and destruction drops it.
        EXPECT_EQ(Run1(1, CreateCmd()), DDI_RESULT_NO_DIRECT3D) << mode;
        // Exactly 1 after two failed queries and one failed creation: the queries leave no
        // reference behind.
        EXPECT_EQ(IDxBindRefCount(), 1u);
        Run1(1, DestroyCmd());
        EXPECT_EQ(IDxBindRefCount(), 0u);
    }
    // The loop ends with the throwing factory in place, so the working one is put back.
    D3d9Record::SetFactoryMode(D3d9Record::FACTORY_OK);
}

TEST_F(Dx9Enum, VendorQuery)
{
    D3d9Record::Adapters() = {D3d9Record::MakeAdapter(0x10DE, 0x0300, EnumDriver(6, 14, 10, 6000))};
    MakeDevice();
    char16_t name[32] = {};
    // Starts at a value that is neither 0 nor 1, so an answer that was never written would fail
    // the check below.
    uint32_t current = 7;
    DdiCmdGetVendor query = {{sizeof(query), DDI_CMD_GET_VENDOR}, &current, 32, name};
    EXPECT_EQ(Run1(1, query), DDI_RESULT_OK);
    EXPECT_EQ(current, 0u); // row 61: the driver is out of date
    EXPECT_EQ(std::u16string(name), u"nvidia");
    DestroyDevice();
}

} // namespace
