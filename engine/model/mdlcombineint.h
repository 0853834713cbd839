// The records of one combining pass, shared by its material, geometry and
// skeleton halves.
#pragma once

#include "base/rtl/rtlstr.h"
#include "engine/model/mdlcombine.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A vertex group blends at most this many bones.
const unsigned MDL_COMBINE_MAX_TRANSFORMS = 4;
// What the combined chunk can number: materials (a count of 255 marks a
// broken chunk), texture paths (7-bit indexes), layers (below 128), and
// texture slots, constants, uv animations and material files (bytes).
const size_t MC_MAX_COMBOS = 254;
const size_t MC_MAX_TEXTURE_PATHS = 127;
const size_t MC_MAX_LAYERS = 127;
const size_t MC_MAX_BYTE_COUNT = 255;

uint32_t McRotl3(uint32_t h);

// Paths in order of first use, found case-insensitively.
struct McPathTable
{
    struct Hash
    {
        size_t operator()(const std::u16string& s) const { return StrHashI(s.c_str()); }
    };
    struct Equal
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const
        {
            return !StrCmpI(a.c_str(), b.c_str());
        }
    };
    std::unordered_map<std::u16string, unsigned, Hash, Equal> m_index;
    std::vector<std::u16string> m_paths;
    size_t m_bytes = 0;
    unsigned Resolve(const std::u16string& path);
    void Truncate(size_t count);
};

// The constants (8-byte records and names) and uv animations of one binary
// material of a piece.
struct McBinaryData
{
    std::vector<std::array<uint8_t, 8>> m_constants;
    std::vector<std::string> m_constNames;
    std::vector<std::array<uint8_t, 8>> m_uvAnims;
};

struct McPiece
{
    const CModelGeom* m_geom = nullptr;
    const MdlGeomRecords* m_records = nullptr;
    std::vector<McBinaryData> m_binary;
};

// A piece's runtime geoset.
struct McGeosetView
{
    const uint8_t* m_head = nullptr;
    uint32_t m_counts[3] = {};
    const uint8_t* m_indices[3] = {};
    uint32_t m_vertexCount = 0;
    uint32_t m_fileFvf = 0, m_fvf = 0;
    unsigned m_stride = 0;
    uint32_t m_groupCount = 0, m_transformCount = 0, m_seamCount = 0;
    const uint8_t* m_vertices = nullptr;
    const uint8_t* m_groupCounts = nullptr;
    const uint8_t* m_transforms = nullptr;
    const uint8_t* m_seams = nullptr;
};

struct McCloud
{
    const uint8_t* m_record = nullptr;
    std::vector<const uint8_t*> m_emitters;
    const uint8_t* m_planes = nullptr;
    const uint8_t* m_drags = nullptr;
    const uint8_t* m_types = nullptr;
    uint32_t m_planeCount = 0;
};

struct McGroup;
struct McSeamVertex;
struct McCombo;

// A run of consecutive source vertices of one group.
struct McCopy
{
    unsigned m_count = 0;
    const uint8_t* m_first = nullptr;
    uint32_t m_sourceIndex = 0;
    unsigned m_geoset = 0;
    McSeamVertex* m_seam = nullptr;
    struct McSeamCopyCmd* m_command = nullptr; // the command that writes it
};

// Group flags: vertices are written through it; a cloth uses it.
const uint32_t MC_GROUP_VERTICES = 0x1;
const uint32_t MC_GROUP_CLOTH = 0x2;

struct McGroup
{
    uint32_t m_flags = 0;
    int32_t m_index = -1;
    unsigned m_count = 0;
    uint32_t m_transforms[MDL_COMBINE_MAX_TRANSFORMS] = {};
    std::vector<McCopy*> m_copies;
};

struct McSeamCopyCmd
{
    McCopy* m_written = nullptr;
    std::vector<McCopy*> m_verts;
    McGroup* m_group = nullptr;
    McCombo* m_combo = nullptr;
};

struct McSeamVertex
{
    uint32_t m_key[2] = {};
    float m_position[3] = {};
    float m_normal[3] = {};
    std::vector<McSeamCopyCmd*> m_commands;
    std::vector<McGroup*> m_groups;
};

struct McCombo
{
    bool m_binary = false;
    uint32_t m_visibility = 0;
    uint32_t m_hash = 0;
    int32_t m_index = -1;
    // Layered: the record and its layers; binary: the record, its slots and
    // its constants; the output texture index of each layer or slot.
    MdlLayeredMaterial m_layered = {};
    std::vector<MdlLayer> m_layers;
    MdlBinaryMaterial m_binaryRec = {};
    std::vector<MdlTextureSlot> m_slots;
    McBinaryData m_data;
    uint32_t m_effectIndex = 0;
    uint32_t m_texIndex[MDL_MAX_MATERIAL_LAYERS] = {};
    // Geometry.
    uint32_t m_fvf = 0, m_fileFvf = 0;
    unsigned m_stride = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexCounts[3] = {};
    std::vector<McGeosetView> m_geosets;
    std::vector<McCloud> m_clouds;
    std::vector<const uint8_t*> m_cloths; // expanded cloth records
    std::vector<MdlClothBoneLists> m_clothBones;
    // Groups, found by their hash and walked in the order they were made.
    std::unordered_multimap<uint32_t, McGroup*> m_groupHash;
    std::vector<McGroup*> m_groupOrder;
    std::vector<std::vector<McGroup*>> m_geosetGroups;
    std::vector<std::vector<uint32_t>> m_vertexMaps;
    std::vector<uint8_t> m_verts;
    std::vector<uint16_t> m_tris[3];
};

// Per skeleton geo-anim: how the bone is kept.
const uint32_t MC_BONE_UNUSED = 0;
const uint32_t MC_BONE_USED = 1;
const uint32_t MC_BONE_KEPT = 2;

struct McTransformRemap
{
    uint32_t m_boneFlags = MC_BONE_UNUSED;
    uint32_t m_newFlags = 0;
    int32_t m_newIndex = -1;
    int32_t m_transform = -1;
    uint32_t m_actionPointCount = 0;
};

struct McPass
{
    CModelGeom* m_geom = nullptr;
    CModelSkel* m_skel = nullptr;
    const HGrTexture* m_blitTextures = nullptr;
    uint32_t* m_outFlags = nullptr;
    uint32_t m_geoAnimCount = 0;

    // Material side.
    std::vector<std::unique_ptr<McCombo>> m_combos; // creation order
    std::vector<McCombo*> m_ordered;                // output order
    std::unordered_multimap<uint32_t, McCombo*> m_comboHash;
    McPathTable m_textures, m_effects;
    std::array<int32_t, MODEL_NUM_TEX_BLITIDS> m_blitBound = {-1, -1, -1, -1, -1, -1};
    std::array<bool, MODEL_NUM_TEX_BLITIDS> m_blitUsed = {};
    unsigned m_blitIdsUsed = 0;

    // Geometry side (records live as long as the pass).
    std::deque<McGroup> m_groupPool;
    std::deque<McCopy> m_copyPool;
    std::deque<McSeamVertex> m_seamPool;
    std::deque<McSeamCopyCmd> m_commandPool;
    std::unordered_multimap<uint64_t, McSeamVertex*> m_seamHash;
    std::vector<McSeamVertex*> m_seamVertices; // creation order
    unsigned m_welded = 0;
    bool m_tooManyGroups = false;

    // Skeleton side.
    std::vector<McTransformRemap> m_remap;
    unsigned m_keptCount = 0, m_matrixCount = 0;
    std::vector<uint32_t> m_skelPointPositions; // by skeleton action point
    std::vector<uint32_t> m_emitterActionPoints; // by emitter running number
    std::vector<std::vector<std::array<uint32_t, 2>>> m_visLists;

    unsigned ResolveTexture(const McPiece& piece, uint8_t textureWord, uint8_t blitWord);
    bool DropsBlit(uint8_t blitWord) const;
    McCombo* FindCombo(const McPiece& piece, unsigned material, uint32_t visibility,
                       bool* error);
    bool CollectPiece(McPiece* piece, unsigned pieceIndex);

    McGroup* GetGroup(McCombo* combo, unsigned count, const uint32_t* transforms);
    void MarkUsed(uint32_t geoAnim);
    void BuildClothGroups();
    void BuildGroups();
    void CollectVertices();
    void MergeSeamGroups();
    void NumberGroups();
    void WriteGeosets(std::vector<uint8_t>* out, uint8_t header[84]);
    void WriteClouds(std::vector<uint8_t>* out, uint8_t header[84]);
    void WriteCloths(std::vector<uint8_t>* out);

    void BuildActionPoints();
    void BuildVisibilityLists();
    void RemapTransforms();
    void FilterTexAnims();

    void WriteMaterials(std::vector<uint8_t>* out, uint8_t header[84]);
    void WriteChunk();
};
