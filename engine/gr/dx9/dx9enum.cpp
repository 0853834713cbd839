// Adapter enumeration: one record per adapter with a hardware device, its
// capability bits, video memory and anti-aliasing levels; the adapter, mode
// and vendor queries of the layer.
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Builds the list of usable adapters and answers queries from it. IDxEnumAdapters empties
// s_adapters and runs AddAdapter on each Direct3D ordinal; AddAdapter filters the device, lets the
// compatibility rules work on a zeroed record, then derives the capability bits from the device
// caps and those rules together. The adapter and mode commands look a record up by list index and
// go back to Direct3D with the ordinal stored in it, so enumeration has to come first. The video
// memory size is found once and shared by the records.
TArray<DxAdapterInfo> s_adapters;
bool s_videoMemoryKnown;
uint32_t s_videoMemory;

// Sample counts, tried in this order. Entry i belongs to levelBits[i] in AddAdapter, so the two
// arrays must stay in step.
const uint32_t s_aaTypes[4] = {2, 3, 4, 8};
// A record keeps a pointer to one of these two tables, not a copy, so they need static storage:
// copies made by IDxEnumCopyAdapter go on pointing here.
const uint32_t s_aaQualityNvidia[4] = {0, 1, 2, 2};
const uint32_t s_aaQualityOther[4] = {0, 0, 1, 1};
const uint32_t PCI_VENDOR_NVIDIA = 0x10DE;

} // namespace

// Returns bytes, or 0 if the size cannot be found. The compatibility flags override the hardware's
// answer; the 16 MB flag is tested first and wins if both are set.
uint32_t IDx9::IDxEnumQueryVideoMemory(ID3d9* d3d, uint32_t compatFlags)
{
    if (compatFlags & COMPAT_VIDMEM_16MB)
        return 0x1000000;
    if (compatFlags & COMPAT_VIDMEM_64MB)
        return 0x4000000;
    // The shift turns megabytes into bytes: 512 gives 0x20000000. A zero falls through to the
    // query for available memory.
    uint32_t bytes = uint32_t(uint64_t(d3d->GetDisplayMemoryMegabytes()) << 20);
    if (bytes)
        return bytes;
    uint32_t available = 0;
    if (D3d9Failed(d3d->GetAvailableVideoMemory(&available)))
        return 0;
    return available;
}

namespace {

uint32_t OsVersion()
{
    ID3d9WindowSystem* windows = D3d9GetWindowSystem();
    return windows ? windows->GetVersion() : 0;
}

// Appends one record, or leaves the list as it was if the caps query fails or the device does not
// fit its type. The compatibility rules run before the capability bits because many of the bits
// depend on both.
void AddAdapter(ID3d9* d3d, unsigned ordinal, uint32_t deviceType)
{
    D3d9Caps caps = {};
    if (D3d9Failed(d3d->GetDeviceCaps(ordinal, deviceType, &caps)))
        return;
    bool hal = deviceType == D3D9_DEVTYPE_HAL;
    // A HAL device must rasterize in hardware and another type must not. A rejected adapter leaves
    // no gap, so index and ordinal can differ: if ordinal 0 is dropped, ordinal 1 becomes index 0.
    if (hal != ((caps.devCaps & D3D9_DEVCAPS_HW_RASTERIZATION) != 0))
        return;

    DxAdapterInfo* info = s_adapters.New();
    MemZero(info, sizeof(*info));
    info->ordinal = ordinal;
    info->deviceType = deviceType;
    info->maxClipPlanes = caps.maxUserClipPlanes;
    info->pixelShaderVersion = caps.pixelShaderVersion;
    // The smaller limit counts: 8 blend stages with 4 simultaneous textures give 4 usable stages.
    info->textureStages = caps.maxTextureBlendStages < caps.maxSimultaneousTextures
                              ? caps.maxTextureBlendStages
                              : caps.maxSimultaneousTextures;
    info->vertexShaderVersion = caps.vertexShaderVersion;

    // Nothing above writes compatFlags or vendorId, so the tests below see what this call leaves
    // in the zeroed record. It must therefore stay ahead of them.
    IDxCompatApplyRules(d3d, info, OsVersion());
    if (!info->maxClipPlanes)
        info->compatFlags |= COMPAT_NO_CLIP_PLANES;

    // The first accepted adapter decides for the whole process. Its compatFlags steer the query,
    // and later adapters and repeated enumerations reuse the result, since IDxEnumFree does not
    // reset the flag.
    if (!s_videoMemoryKnown) {
        s_videoMemory = IDxEnumQueryVideoMemory(d3d, info->compatFlags);
        s_videoMemoryKnown = true;
        D3d9AdapterIdentifier id = {};
        if (hal && !D3d9Failed(d3d->GetAdapterIdentifier(ordinal, 0, &id)))
            OsSetDisplayInfo(id.vendorId, id.deviceId, uint32_t(id.driverVersion & 0xFFFF),
                             s_videoMemory);
    }
    info->videoMemory = s_videoMemory;

    uint32_t devCaps = DX_CAPS_ALWAYS;
    if (hal) {
        devCaps |= DX_CAPS_HAL;
        if (caps.devCaps & D3D9_DEVCAPS_HW_RASTERIZATION)
            devCaps |= DX_CAPS_HW_RASTER;
        if (caps.devCaps & D3D9_DEVCAPS_HW_TRANSFORM_AND_LIGHT)
            devCaps |= DX_CAPS_HW_TNL;
    } else if (deviceType == D3D9_DEVTYPE_REF) {
        devCaps |= DX_CAPS_REF;
    }
    if (caps.caps2 & D3D9_CAPS2_FULLSCREEN_GAMMA)
        devCaps |= DX_CAPS_GAMMA;
    if ((caps.textureFilterCaps & D3D9_FILTERCAPS_MIN_ANISOTROPIC) &&
        !(info->compatFlags & COMPAT_NO_ANISOTROPY)) {
        // The levels accumulate: a maximum of 8 sets the bits for 4 and 8 but not the one for 16.
        if (caps.maxAnisotropy >= 4)
            devCaps |= DX_CAPS_ANISOTROPY_4;
        if (caps.maxAnisotropy >= 8)
            devCaps |= DX_CAPS_ANISOTROPY_8;
        if (caps.maxAnisotropy >= 16)
            devCaps |= DX_CAPS_ANISOTROPY_16;
    }
    if (caps.textureFilterCaps & D3D9_FILTERCAPS_MIP_LINEAR)
        devCaps |= DX_CAPS_TRILINEAR;
    if (caps.cubeTextureFilterCaps & D3D9_FILTERCAPS_MIP_POINT)
        devCaps |= DX_CAPS_CUBE_MIPMAP;
    if (caps.pixelShaderVersion >= D3d9PsVersion(1, 1))
        devCaps |= DX_CAPS_PS_11;
    if (caps.pixelShaderVersion >= D3d9PsVersion(1, 4))
        devCaps |= DX_CAPS_PS_14;
    if (caps.pixelShaderVersion >= D3d9PsVersion(2, 0))
        devCaps |= DX_CAPS_PS_20;
    if (caps.vertexShaderVersion >= D3d9VsVersion(1, 1))
        devCaps |= DX_CAPS_VS_11;
    // Conditional support is enough for this bit, as is the absence of the power-of-two
    // restriction.
    if ((caps.textureCaps & D3D9_TEXCAPS_NONPOW2_CONDITIONAL) ||
        !(caps.textureCaps & D3D9_TEXCAPS_POW2))
        devCaps |= DX_CAPS_NONPOW2;

    // Emulation runs in software, so the rules must also have turned hardware vertex processing
    // off. The reported version and bits then replace what the caps said.
    if (info->compatFlags & COMPAT_EMULATE_VERTEX_SHADERS) {
        ASSERT_MSG(info->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                   "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        info->vertexShaderVersion = D3d9VsVersion(1, 1);
        devCaps |= DX_CAPS_VS_11 | DX_CAPS_HW_TNL;
    }
    // Vertex shaders are offered only together with pixel shaders, and this holds for emulated
    // ones too, which is why the test follows the emulation step.
    if ((devCaps & DX_CAPS_VS_11) && !(devCaps & DX_CAPS_PS_11))
        devCaps &= ~DX_CAPS_VS_11;
    if (info->compatFlags & COMPAT_NO_PIXEL_SHADERS)
        devCaps &= ~DX_CAPS_PS_11;
    if (info->compatFlags & COMPAT_NO_VERTEX_SHADERS)
        devCaps &= ~DX_CAPS_VS_11;
    if (devCaps & DX_CAPS_VS_11) {
        devCaps |= DX_CAPS_VS_USABLE;
        info->vsSecond = 128;
        uint32_t constants = caps.maxVertexShaderConst;
        // Clamped to 96..256: a device reporting 0 gets 96, one reporting 1024 gets 256.
        info->vsConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    }

    if (!(info->compatFlags & COMPAT_NO_ANTIALIAS)) {
        const uint32_t levelBits[4] = {DX_CAPS_AA_1, DX_CAPS_AA_2, DX_CAPS_AA_3, DX_CAPS_AA_4};
        for (unsigned i = 0; i < 4; ++i)
            if (!D3d9Failed(d3d->CheckDeviceMultiSampleType(ordinal, deviceType, D3D9_FMT_X8R8G8B8,
                                                            false, s_aaTypes[i], nullptr)))
                devCaps |= levelBits[i];
        // The non-maskable type is a fallback for when 2, 3 and 4 samples are all refused; support
        // for 8 samples alone does not prevent it.
        if (!(devCaps & (DX_CAPS_AA_1 | DX_CAPS_AA_2 | DX_CAPS_AA_3))) {
            uint32_t quality = 0;
            if (!D3d9Failed(d3d->CheckDeviceMultiSampleType(ordinal, deviceType, D3D9_FMT_X8R8G8B8,
                                                            false, D3D9_MULTISAMPLE_NONMASKABLE,
                                                            &quality))) {
                devCaps |= DX_CAPS_AA_1;
                info->nonMaskableAa = 1;
                if (info->vendorId == PCI_VENDOR_NVIDIA) {
                    info->aaQualityTable = s_aaQualityNvidia;
                    if (quality >= 1)
                        devCaps |= DX_CAPS_AA_2;
                    if (quality >= 2)
                        devCaps |= DX_CAPS_AA_3;
                } else {
                    info->aaQualityTable = s_aaQualityOther;
                    if (quality >= 1)
                        devCaps |= DX_CAPS_AA_3;
                }
            }
        }
    }
    info->devCaps = devCaps;
}

} // namespace

void IDx9::IDxEnumAdapters(ID3d9* d3d)
{
    ASSERT_MSG(d3d, "d3d");
    // Starting from an empty list keeps a second enumeration from adding duplicates.
    s_adapters.Truncate(0);
    unsigned count = d3d->GetAdapterCount();
    for (unsigned ordinal = 0; ordinal < count; ++ordinal)
        AddAdapter(d3d, ordinal, D3D9_DEVTYPE_HAL);
}

void IDx9::IDxEnumFree()
{
    s_adapters.Clear();
}

unsigned IDx9::IDxEnumCount()
{
    return s_adapters.Count();
}

// The pointer leads into s_adapters and must not be kept across another enumeration or
// IDxEnumFree; IDxEnumCopyAdapter gives a copy for that. An index past the end yields null.
const DxAdapterInfo* IDx9::IDxEnumGetAdapter(unsigned index)
{
    return index < s_adapters.Count() ? &s_adapters[index] : nullptr;
}

bool IDx9::IDxEnumCopyAdapter(unsigned index, DxAdapterInfo* dest)
{
    if (index >= s_adapters.Count())
        return false;
    *dest = s_adapters[index];
    return true;
}

unsigned IDx9::DxCmdGetAdapter(const DdiCmdGetAdapter& cmd)
{
    ID3d9* d3d = IDxBindGetDirect3D();
    if (!d3d)
        return DDI_RESULT_NO_DIRECT3D;
    const DxAdapterInfo* info = IDxEnumGetAdapter(cmd.adapter);
    if (!info)
        return DDI_RESULT_NO_DEVICE;
    D3d9AdapterIdentifier id = {};
    DX_CHECK(d3d->GetAdapterIdentifier(info->ordinal, 0, &id));
    if (cmd.name && cmd.nameChars) {
        // Forces a terminator so that the conversion cannot run past the array.
        id.description[sizeof(id.description) - 1] = 0;
        StrFromUtf8(cmd.name, id.description, cmd.nameChars);
    }
    if (cmd.caps)
        *cmd.caps = info->devCaps;
    if (cmd.videoMemory)
        *cmd.videoMemory = info->videoMemory;
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdEnumModes(const DdiCmdEnumModes& cmd)
{
    ID3d9* d3d = IDxBindGetDirect3D();
    if (!d3d)
        return DDI_RESULT_NO_DIRECT3D;
    const DxAdapterInfo* info = IDxEnumGetAdapter(cmd.adapter);
    if (!info)
        return DDI_RESULT_NO_DEVICE;
    // Callers can raise modeIndex from 0 until this result ends the list.
    if (cmd.modeIndex >= d3d->GetAdapterModeCount(info->ordinal, D3D9_FMT_X8R8G8B8))
        return DDI_RESULT_NO_MODE;
    D3d9DisplayMode mode = {};
    DX_CHECK(d3d->EnumAdapterModes(info->ordinal, D3D9_FMT_X8R8G8B8, cmd.modeIndex, &mode));
    *cmd.width = mode.width;
    *cmd.height = mode.height;
    // The 32-bit formats report 24 as well, since their top byte carries no colour; other formats
    // count as 16.
    bool wide = mode.format == D3D9_FMT_R8G8B8 || mode.format == D3D9_FMT_A8R8G8B8 ||
                mode.format == D3D9_FMT_X8R8G8B8;
    *cmd.colorBits = wide ? 24 : 16;
    *cmd.refreshRate = mode.refreshRate;
    return DDI_RESULT_OK;
}

unsigned IDx9::DxCmdGetVendor(DxContext* context, const DdiCmdGetVendor& cmd)
{
    if (cmd.driverCurrent)
        *cmd.driverCurrent = (context->adapter.compatFlags & COMPAT_DRIVER_OUT_OF_DATE) ? 0 : 1;
    if (cmd.name && cmd.nameChars)
        StrCopy(cmd.name, context->adapter.vendorName, cmd.nameChars);
    return DDI_RESULT_OK;
}
