// Debug render modes: the replacement materials of modes 2 to 5 (overdraw,
// a grey two-pass view, a colour per material class) and the clear of the
// additive modes.
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"

namespace {

// Builds small sets of flat-colour materials that replace whatever a draw asked for.
// IGrDebugMakeOverride fills a set with two or six entries, each keeping its material's shader and
// flag words, and GetDrawInfo later picks an entry from the draw's own flags. The order in which
// entries are added is the index scheme of GetDrawInfo, so the two must change together.
struct Layer
{
    unsigned op;
    uint32_t flags;
    uint32_t color; // 0xRRGGBB
};

HGrTexture ColorTexture(uint32_t rgb)
{
    return GrBuildColorTextureEx(0xFF000000 | rgb, 0);
}

void AddEntry(CIGrDebugOverride* o, unsigned layerCount, const Layer* layers, uint32_t flags)
{
    // Room for two layers, the largest count IGrDebugMakeOverride passes.
    HGrTexture textures[2];
    unsigned ops[2];
    uint32_t texFlags[2];
    int texArray[2] = {-1, -1};
    for (unsigned i = 0; i < layerCount; ++i) {
        textures[i] = ColorTexture(layers[i].color);
        ops[i] = layers[i].op;
        texFlags[i] = layers[i].flags;
    }
    CIGrMaterial* material =
        IGrMaterialCreate(layerCount, textures, ops, texFlags, texArray, nullptr, flags, 0);
    ASSERT_MSG(material, "material");
    for (unsigned i = 0; i < layerCount; ++i)
        HandleClose(textures[i]);
    CIGrDebugOverride::Entry entry;
    // No reference is added here although the destructor drops one per entry: the entry takes over
    // the one from creation.
    entry.m_material = material;
    GrMaterialDrawInfo info = {};
    IGrMaterialGetDrawInfo(material, &info);
    entry.collageId = info.collageId;
    entry.shaderId = info.shaderId;
    entry.shaderFlags = info.shaderFlags;
    entry.materialFlags = info.materialFlags;
    o->m_entries.push_back(entry);
}

} // namespace

CIGrDebugOverride::~CIGrDebugOverride()
{
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].m_material)
            m_entries[i].m_material->DecRef();
}

// The caller owns the one reference of the result, which is null for modes other than 2 to 5.
CIGrDebugOverride* GrDebugCreateOverride(unsigned mode)
{
    CIGrDebugOverride* o = IGrDebugMakeOverride(mode);
    if (CGrDevice* device = IGrDeviceFromHandle(nullptr)) {
        auto* cmd = static_cast<DdiCmdSetDebug*>(
            IGrDeviceAllocCommand(device, GR_QUEUE_RESOURCE, sizeof(DdiCmdSetDebug)));
        cmd->hdr.type = DDI_CMD_SET_DEBUG;
        // Sent for every mode, so that leaving mode 1 switches it off again.
        cmd->perfDisplay = mode == 1;
    }
    return o;
}

void IGrDebugSetDeviceOverride(CGrDevice* device, unsigned mode)
{
    // Mode 0 makes no override, so passing it just drops the old one.
    if (device->m_debugOverride)
        device->m_debugOverride->DecRef();
    device->m_debugOverride = IGrDebugMakeOverride(mode);
}

CIGrDebugOverride* IGrDebugMakeOverride(unsigned mode)
{
    CIGrDebugOverride* o = nullptr;
    const uint32_t vertexArg = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX;
    if (mode >= 2 && mode <= 5) {
        o = new CIGrDebugOverride;
        o->IncRef();
        o->m_additive = mode == 2 || mode == 3;
        for (unsigned pair = 0; pair < (mode == 5 ? 3u : 1u); ++pair) {
            // The two words differ in bit 0x80, which GetDrawInfo tests; the entry without it must
            // come first.
            for (uint32_t flags : {0x100u, 0x180u}) {
                if (mode == 2) {
                    const Layer l[1] = {{GR_TEXOP_ADD, 0, 0x202020}};
                    AddEntry(o, 1, l, flags);
                } else if (mode == 3) {
                    const Layer l[2] = {{GR_TEXOP_ADD, 0, 0x202020},
                                        {GR_TEXOP_ADD, GR_TEXFLAG_NEW_PASS, 0x202020}};
                    AddEntry(o, 2, l, flags);
                } else if (mode == 4) {
                    const Layer l[2] = {{GR_TEXOP_LOAD, vertexArg, 0xE0E0FF},
                                        {GR_TEXOP_LOAD, GR_TEXFLAG_NEW_PASS, 0x303040}};
                    AddEntry(o, 2, l, flags);
                } else {
                    // Two colours per pair, without and with bit 0x80: pair 1 with 0x180 takes
                    // colors[3], 0xFF0000.
                    static const uint32_t colors[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000,
                                                       0xFF0000, 0xE000E0, 0xE000E0};
                    const Layer l[1] = {
                        {GR_TEXOP_LOAD, vertexArg, colors[pair * 2 + (flags == 0x180u)]}};
                    AddEntry(o, 1, l, flags);
                }
            }
        }
    }
    return o;
}

void CIGrDebugOverride::GetDrawInfo(uint32_t* shaderId, uint32_t* shaderFlags, uint32_t* collageId,
                                    uint32_t* materialFlags) const
{
    unsigned index;
    // Read before the outputs are written, since the same words bring the draw's flags in and
    // carry the override's out.
    const bool second = (*materialFlags & 0x80) != 0;
    if (m_entries.size() == 2) {
        index = second;
    } else {
        // The 0xE0000 bits win over translucency. Material flags 0x20080 give pair 2 with second
        // set, thus index 5.
        unsigned pair = (*materialFlags & 0xE0000)               ? 2
                        : (*shaderFlags & GR_SHADER_TRANSLUCENT) ? 1
                                                                 : 0;
        index = pair * 2 + second;
    }
    const Entry& e = m_entries[index];
    ASSERT_MSG(e.m_material, "m_material");
    *shaderId = e.shaderId;
    *shaderFlags = e.shaderFlags;
    *collageId = e.collageId;
    *materialFlags = e.materialFlags;
}

// Additive drawing needs a fixed starting colour, so bit 0x1 is forced on and the caller's colour
// replaced.
void IGrDebugAdjustClear(const CIGrDebugOverride* override, uint32_t* clearFlags,
                         uint32_t* clearColor)
{
    if (!override || !override->m_additive)
        return;
    *clearFlags |= 0x1;
    *clearColor = 0x00000080;
}
