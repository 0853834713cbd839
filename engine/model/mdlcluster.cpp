// Cluster models: the ground cover that zones scatter and draw in batches.
// A zone asks for one geoset and one texture per model file; a file serves
// only when its geometry is a single geoset with a single plain material.
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlint.h"

#include <cstring>
#include <vector>

namespace {

// Cluster flags of a delivered geoset.
const uint32_t MDLCLUSTER_FLAG_SWAYS = 0x1;
const uint32_t MDLCLUSTER_FLAG_TEXCOORDS = 0x2;
// Vertex format bits of texture-coordinate sets 0 and 1.
const uint32_t MDLCLUSTER_FVF_TEXCOORDS = GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1);
// Offset of the material option in the runtime geometry chunk.
const unsigned MDLCLUSTER_OPTION_OFFSET = 32;

uint32_t MdlClusterRead32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

unsigned MdlClusterComponents(const CModelGeom* geom)
{
    const MdlGeomRecords* r = geom->m_records;
    if (!r)
        return 0;
    return unsigned(r->m_geosets.size()) + geom->m_cloudCount + r->m_clothCount +
           r->m_lightningCount + r->m_streakEmitterCount;
}

bool MdlClusterIsRelative(const char16_t* name)
{
    if (name[0] == u'\\' || name[0] == u'/')
        return false;
    return !(name[0] && name[1] == u':');
}

// Whether the geometry is one geoset drawn with one plain material.
bool MdlClusterQualifies(const CModelGeom* geom)
{
    const MdlGeomRecords* r = geom->m_records;
    if (!r || r->m_geosets.size() != 1 || geom->m_geoCount != 1)
        return false;
    if (geom->m_layeredMaterials.size() + geom->m_binaryMaterials.size() != 1)
        return false;
    if (r->m_chunk.size() < MDLCLUSTER_OPTION_OFFSET + 4 ||
        MdlClusterRead32(r->m_chunk.data() + MDLCLUSTER_OPTION_OFFSET))
        return false;
    // Ground cover draws with its own texture: the file must name one.
    if (!geom->m_textureNames.Count() || geom->m_textureNames.m_strings[0].empty())
        return false;
    if (geom->m_layeredMaterials.empty())
        return true;
    const MdlLayeredMaterial& material = geom->m_layeredMaterials[0];
    if (material.m_flags & ~GR_MATERIAL_DISABLE_CULLING)
        return false;
    if (!material.m_layerCount || material.m_firstLayer >= geom->m_layers.size())
        return false;
    const MdlLayer& stage = geom->m_layers[material.m_firstLayer];
    if ((stage.m_flags & ~GR_TEXFLAG_BLEND_AS_OPAQUE) || stage.m_op != GR_TEXOP_BLEND_ALPHA)
        return false;
    if (!(material.m_flags & GR_MATERIAL_DISABLE_CULLING)) {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        LogMsgW(1, u"ClusterModel '%s' doesn't use GR_MATERIAL_DISABLE_CULLING",
                FileGetDisplayName(geom->m_name.c_str(), display));
    }
    return true;
}

// The path a geometry's texture opens from: a relative name of a model read
// from a path lies in the model's folder.
std::u16string MdlClusterTexturePath(const CModelGeom* geom, const std::u16string& texture)
{
    if (FileIdFromName(geom->m_name.c_str()) || !MdlClusterIsRelative(texture.c_str()))
        return texture;
    char16_t folder[MAX_PATH];
    PathGetDir(folder, geom->m_name.c_str(), MAX_PATH);
    if (!folder[0])
        return texture;
    char16_t path[MAX_PATH];
    PathAddFilename(path, folder, texture.c_str(), MAX_PATH);
    StrLower(path, MAX_PATH);
    return path;
}

} // namespace

void GetClusterInfo(unsigned fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, unsigned* textureIndices, HGrTexture* textures,
                    uint32_t* clusterFlags)
{
    ASSERT_MSG(!fileNameCount || fileNames, "fileNames");
    ASSERT_MSG(!fileNameCount || geosets, "geosets");
    ASSERT_MSG(!fileNameCount || textureIndices, "textureIndices");
    ASSERT_MSG(!fileNameCount || textures, "textures");
    ASSERT_MSG(!fileNameCount || clusterFlags, "clusterFlags");
    ASSERT_MSG(textureCount, "textureCount");

    // 1. Only the geometry of each file, held for the call.
    std::vector<CModelGeom*> geoms(fileNameCount, nullptr);
    for (unsigned i = 0; i < fileNameCount; ++i) {
        if (!fileNames[i] || !fileNames[i][0])
            continue;
        CModelGeom* geom = nullptr;
        MdlLoadFile(fileNames[i], &geom, nullptr, nullptr);
        ModelObjectAddRef(geom);
        if (!MdlClusterComponents(geom)) {
            ModelObjectRelease(geom, true);
            continue;
        }
        geoms[i] = geom;
    }

    // 2. One geoset and one texture entry per qualifying file.
    std::vector<std::u16string> paths;
    unsigned distinct = 0;
    for (unsigned i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        CModelGeom* geom = geoms[i];
        if (!geom)
            continue;
        HGrGeoset level0 = nullptr;
        if (MdlClusterQualifies(geom)) {
            MdlBuildLodGeosets(geom);
            const MdlGeomRecords* r = geom->m_records;
            if (!r->m_lodGeosets.empty())
                level0 = r->m_lodGeosets[0];
        }
        if (!level0) {
            char16_t display[FILE_DISPLAY_NAME_CHARS];
            LogMsgW(2, u"Model: GetClusterInfo failed on '%s' (undefined)",
                    FileGetDisplayName(geom->m_name.c_str(), display));
            continue;
        }
        geosets[i] = HandleDuplicate(level0);

        const std::u16string& texture = geom->m_textureNames.m_strings[0];
        const std::u16string path = MdlClusterTexturePath(geom, texture);
        unsigned index = 0;
        while (index < distinct && StrCmpI(paths[index].c_str(), path.c_str()))
            ++index;
        if (index == distinct) {
            paths.push_back(path);
            textures[distinct++] = MdlTexLoadTexture(geom->m_name.c_str(), texture.c_str(), false,
                                                     GR_TEXTURE_BLIT_SOURCE);
        }
        textureIndices[i] = index;

        const uint32_t fvf =
            MdlConvertFileFvf(MdlClusterRead32(geom->m_records->m_geosets[0] + 20));
        uint32_t flags = 0;
        if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_CLUSTER)
            flags |= MDLCLUSTER_FLAG_SWAYS;
        if (fvf & MDLCLUSTER_FVF_TEXCOORDS)
            flags |= MDLCLUSTER_FLAG_TEXCOORDS;
        clusterFlags[i] = flags;
    }
    *textureCount = distinct;
    for (unsigned i = distinct; i < fileNameCount; ++i)
        textures[i] = nullptr;

    // 3. The geometries go at once unless something else holds them.
    for (CModelGeom* geom : geoms) {
        if (geom)
            ModelObjectRelease(geom, true);
    }
}
