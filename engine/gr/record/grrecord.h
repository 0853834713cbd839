// A recording implementation of the graphics layer for tests and tools. It
// keeps every object behind a real typed handle with its reference count, so
// leaked or over-released handles show up as live objects or recorded errors,
// and it records the device commands (viewports, model draws, clears) instead
// of drawing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/gr/gr.h"

namespace GrRecord {

struct Vertex {
    float x, y, z, u, v;
};

// A 3 x 4 affine matrix, rows of (x, y, z, translation).
struct Matrix {
    float m[3][4];
};

struct MaterialInfo {
    unsigned serial;
    unsigned layerCount;
    std::vector<unsigned> texOps;
    std::vector<uint32_t> layerFlags;
    std::vector<unsigned> textureSerials;
    std::vector<int> texSets; // the texture set each layer reads
    uint32_t flags;
    unsigned sortOrder;
    uint32_t color; // colour materials; 0 otherwise
};

struct TextureInfo {
    unsigned serial;
    std::u16string fileName; // textures made from a file
    unsigned format;
    GrDims dims;
    uint32_t color; // colour textures
    unsigned blits; // blits and copies into it
    std::vector<std::array<float, 5>> adjusts; // GrTextureAdjust calls, in order
};

// A GrTextureAdjust call: the file of the texture (or of the texture it
// duplicates) and the five parameters.
struct TextureAdjust {
    std::u16string fileName;
    std::array<float, 5> params;
};
// Every adjust since the recorder started (never cleared).
const std::vector<TextureAdjust>& TextureAdjusts();

struct ModelInfo {
    unsigned serial;
    uint32_t tag;
    unsigned sortGroup;
    unsigned alpha;
    unsigned enabled;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    unsigned materialSerial;                 // of the first submodel
    std::vector<unsigned> submodelMaterials; // one per submodel
    std::vector<unsigned> submodelIndexCounts;
    bool captured;           // transforms captured at least once
    Matrix projection;       // at the last capture
    Matrix view;             // at the last capture
    Matrix world;            // transform 0
    int cacheCount;
    uint32_t color = 0xffffffff;          // GrModelSetColor
    std::vector<Matrix> texTransforms;    // GrModelSetTextureTransform, by stage
};

enum CommandKind {
    CMD_VIEWPORT,
    CMD_RENDER,
    CMD_CLEAR,
    CMD_PRESENT,
};

struct Command {
    CommandKind kind;
    GrRect viewport;                // CMD_VIEWPORT
    std::vector<unsigned> models;   // CMD_RENDER: model serials in order
};

// Forgets the recorded commands and errors; objects stay.
void ClearCommands();
// With recording off, draws, viewports, clears and presents are still checked
// (Errors) but not kept, so a replay allocates nothing here; on by default.
void SetRecording(bool on);
const std::vector<Command>& Commands();

// Input-method commands queued with GrDeviceImeCommand, in order (cleared by
// ClearCommands).
struct ImeCommand {
    unsigned subCommand;
    uint32_t arg0;
    uint32_t arg1;
};
const std::vector<ImeCommand>& ImeCommands();
// Misuse seen by the recorder (closing a cached model, releasing a cache count
// below zero, drawing a released model).
const std::vector<std::string>& Errors();

// Live objects by kind, and all of them.
unsigned LiveTextures();
unsigned LiveMaterials();
unsigned LiveGeosets();
unsigned LiveModels();
unsigned LiveFonts();
unsigned LiveObjects();

// Files that GrTextureCreateFromFile cannot make into a texture.
void SetMissingFile(const char16_t* fileName, bool missing);
// How many textures were made from files (file name compared exactly).
unsigned FileTextureCount(const char16_t* fileName);

const ModelInfo* GetModel(HGrModel model);
const ModelInfo* GetModelBySerial(unsigned serial);
const MaterialInfo* GetMaterial(HGrMaterial material);
const MaterialInfo* GetMaterialBySerial(unsigned serial);
const TextureInfo* GetTexture(HGrTexture texture);
const TextureInfo* GetTextureBySerial(unsigned serial);

// The screen rectangle (in the units of the projection's source rectangle) of
// a captured model's vertices: view translation applied, projection undone.
GrRect ModelScreenBounds(const ModelInfo& model);

// The hardware cursor as the device was last told: how many times it was
// set, whether a texture shows and its hot spot.
struct CursorState {
    unsigned sets;
    bool shown;
    GrPos hotSpot;
};
const CursorState& Cursor();

// The recorded commands as text, one per line.
std::string FormatCommands();

} // namespace GrRecord
